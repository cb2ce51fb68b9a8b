// The row reader against a plain block-cursor read of the same statement on the same data
// source: rows per second (median of three runs each, alternating) and peak memory, every read
// in a fresh child process. Run by hand with the test servers running and their ODBC files in
// the environment (scripts/testdb start build/dev/testdb; then the variables of
// build/dev/testdb/env):
//
//   row_reader_bench [data source ...]
//       default: KQ_SQLite_Left KQ_PostgreSQL_Left KQ_MariaDB_Left
//
// Tables kq9bench_1000000 and kq9bench_100000 are made once when missing. Exits 1 when the
// reader reads fewer than 0.8 times the plain rows per second on a data source, or when the
// 1,000,000-row read's peak memory exceeds the 100,000-row read's by more than 10 % (or 4 MB,
// whichever is larger); not on MariaDB, whose driver holds the whole result.
//
// Long values: the reader on kq16bench_text (1,000,000 rows, id and a TEXT column of 10 to 100
// characters, every hundredth value 2,000 characters) against kq16bench_varchar (the same with a
// VARCHAR(100) column and the short values only). Exits 1 when the TEXT table reads at fewer
// than 0.6 times the VARCHAR(100) table's rows per second.

#include "core/sqlite/sqlitedb.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/schema/tableinfo.h"

#include "bench/support/timing.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The two ratios are lower bounds and main compares with a strict less-than, so a ratio of exactly
// 0.8 or 0.6 still passes.
constexpr double kMinRatio = 0.8;
constexpr double kMinTextRatio = 0.6;
constexpr long long kTextRows = 1000000;

// VmHWM is the kernel's high-water mark for this process's resident memory. It does not fall when
// memory is freed, so one process can measure only one read. A line such as "VmHWM:   51200 kB"
// loses its six-character label, is trimmed to "51200 kB", and its first word gives 51200. The
// result is -1 when the file cannot be opened or has no such line.
long long PeakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QString TableName(long long rows)
{
    // The row count is part of the name, so the two sizes live side by side and MakeTable and
    // Child find the same table from the number alone.
    return QStringLiteral("kq9bench_%1").arg(rows);
}

// The reader's own SELECT of the table, ordered by its key.
QString Statement(KQConnection* conn, long long rows)
{
    // The table description is filled in by hand, so the column names here must match the CREATE
    // TABLE in MakeTable. id has to stay first because Child names column 0 as the key for the
    // order guard.
    KQTableInfo table;
    table.m_connection = conn;
    table.m_kind = 7;
    table.m_name = TableName(rows);
    for (const char* f : {"id", "name", "amount", "ts", "val", "big", "code"})
        table.AddField(KQTableField{QString::fromLatin1(f), 1, 0, 0});
    KQOrderByList keys;
    keys.Add(QStringLiteral("id"), 0);
    // The key's type is given as BIGINT to agree with how MakeTable declares id; change both
    // together.
    KQMergeOrder order;
    order.keys = {KQOrderKeyColumn{SQL_BIGINT, false, QStringLiteral("BIGINT")}};
    return KQBuildTableSelect(&table, &keys, nullptr, nullptr, &order);
}

// Also serves as the test for whether a table exists: a database error, such as a missing table,
// gives -1, which never equals a wanted row count, so the callers go on to make the table.
long long CountRows(KQConnection* conn, const QString& table)
{
    try {
        KQRecordset rs(conn);
        rs.Open(QStringLiteral("SELECT COUNT(*) FROM ") + table);
        return rs.IsEOF() ? -1 : rs.GetValue(0).text().toLongLong();
    } catch (const odbc::DbError&) {
        return -1;
    }
}

bool MakeTable(KQConnection* conn, long long rows)
{
    const QString table = TableName(rows);
    // The row count is the only thing compared. After changing the columns or the fill expressions
    // below, drop the old tables by hand, or they are taken as they are.
    if (CountRows(conn, table) == rows)
        return true;
    std::printf("making %s ...\n", table.toUtf8().constData());
    std::fflush(stdout);
    const bool pg = conn->m_dbType == KQ_DB_POSTGRESQL;
    const bool maria = conn->m_dbType == KQ_DB_MYSQL;
    try {
        // The return code is not looked at, because on a first run there is no table to drop.
        odbc::Statement drop(*conn->Database());
        drop.execDirect(QStringLiteral("DROP TABLE ") + table);
        // PostgreSQL and MariaDB are asked for six fractional digits on the timestamp, while
        // SQLite gets a bare TIMESTAMP.
        conn->ExecuteSQL(
            QStringLiteral(
                "CREATE TABLE %1 (id BIGINT PRIMARY KEY, name VARCHAR(40), amount DECIMAL(12,2), "
                "ts TIMESTAMP%2, val %3, big BIGINT, code VARCHAR(8))")
                .arg(table, pg || maria ? QStringLiteral("(6)") : QString(),
                     pg ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("DOUBLE")));
        // Each branch fills the table inside the server from a generated number series: row 1234
        // gets amount 12.34, val 617.25, big 1234003702 and code C234, and every tenth row has a
        // NULL code. QString::arg does not treat a doubled percent sign as an escape, so the
        // replace after the last arg turns it into the single modulo sign. The bigint cast for
        // PostgreSQL is needed because g is a 32-bit integer there and g * 1000003 would overflow
        // from g = 2148 on.
        if (pg)
            conn->ExecuteSQL(
                QStringLiteral(
                    "INSERT INTO %1 SELECT g, 'Zürich Straße ' || g, (g %% 100000) / 100.0, "
                    "TIMESTAMP '2024-01-01 00:00:00' + g * INTERVAL '1.000001 second', g * 0.5 + "
                    "0.25, "
                    "g::bigint * 1000003, CASE WHEN g %% 10 = 0 THEN NULL ELSE 'C' || (g %% 1000) "
                    "END "
                    "FROM generate_series(1, %2) AS g")
                    .arg(table)
                    .arg(rows)
                    .replace(QStringLiteral("%%"), QStringLiteral("%")));
        else if (maria)
            conn->ExecuteSQL(
                QStringLiteral(
                    "INSERT INTO %1 SELECT seq, CONCAT('Zürich Straße ', seq), (seq %% "
                    "100000) / 100.0, TIMESTAMP '2024-01-01 00:00:00' + INTERVAL seq "
                    "SECOND + INTERVAL seq MICROSECOND, seq * 0.5 + 0.25, seq * 1000003, "
                    "CASE WHEN seq %% 10 = 0 THEN NULL ELSE CONCAT('C', seq %% 1000) END "
                    "FROM seq_1_to_%2")
                    .arg(table)
                    .arg(rows)
                    .replace(QStringLiteral("%%"), QStringLiteral("%")));
        else
            conn->ExecuteSQL(
                QStringLiteral(
                    "INSERT INTO %1 WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s "
                    "WHERE g < %2) "
                    "SELECT g, 'Zürich Straße ' || g, (g %% 100000) / 100.0, "
                    "strftime('%Y-%m-%d %H:%M:%f', '2024-01-01', '+' || g || ' seconds') || '123', "
                    "g * 0.5 + 0.25, g * 1000003, CASE WHEN g %% 10 = 0 THEN NULL ELSE 'C' || (g "
                    "%% 1000) END "
                    "FROM s")
                    .arg(table)
                    .arg(rows)
                    .replace(QStringLiteral("%%"), QStringLiteral("%")));
        conn->Database()->endTran(SQL_COMMIT); // when the connection does not commit by itself
    } catch (const odbc::DbError& e) {
        std::fprintf(stderr, "cannot make %s: %s\n", table.toUtf8().constData(), e.what());
        return false;
    }
    // The table is counted again after the fill, so a table of the wrong size stops the run before
    // anything is timed.
    const long long made = CountRows(conn, table);
    if (made != rows)
        std::fprintf(stderr, "%s holds %lld rows\n", table.toUtf8().constData(), made);
    return made == rows;
}

// The long-value tables: kq16bench_text and kq16bench_varchar.
bool MakeTextTables(KQConnection* conn)
{
    const QString text = QStringLiteral("kq16bench_text");
    const QString varchar = QStringLiteral("kq16bench_varchar");
    // Both tables are rebuilt when either has the wrong count, since the TEXT table is filled from
    // the VARCHAR one and they must hold matching rows.
    if (CountRows(conn, text) == kTextRows && CountRows(conn, varchar) == kTextRows)
        return true;
    std::printf("making %s and %s ...\n", text.toUtf8().constData(), varchar.toUtf8().constData());
    std::fflush(stdout);
    const int db = conn->m_dbType;
    // 10 + id % 91 characters of a fixed text; every hundredth TEXT value 2,000 characters.
    const QString words = QStringLiteral(
        "'Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
        "incididunt ut labore et dolore magna aliqua'");
    // Only the first place marker is filled here; the second waits for the name of the number
    // column, given when the fill statement is put together. Lengths run from 10 to 100: id 91
    // gives 10 characters, id 50 gives 60 and id 90 gives 100. The fixed text must therefore stay
    // at least 100 characters long, and the VARCHAR(100) column just fits the longest value.
    const QString shortValue = QStringLiteral("substr(%1, 1, 10 + %2 %% 91)").arg(words);
    const QString ids =
        db == KQ_DB_POSTGRESQL ? QStringLiteral("SELECT g FROM generate_series(1, %1) AS g")
        : db == KQ_DB_MYSQL    ? QStringLiteral("SELECT seq AS g FROM seq_1_to_%1")
                               : QStringLiteral("WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL "
                                                   "SELECT g + 1 FROM s WHERE g < %1) SELECT g FROM s");
    // SQLite has no repeat function; in its printf the precision of a %c conversion is the number
    // of times the character is repeated.
    const QString repeat = db == KQ_DB_SQLITE ? QStringLiteral("printf('%.2000c', 'x')")
                                              : QStringLiteral("repeat('x', 2000)");
    try {
        for (const QString& t : {text, varchar}) {
            odbc::Statement drop(*conn->Database());
            drop.execDirect(QStringLiteral("DROP TABLE ") + t);
        }
        conn->ExecuteSQL(QStringLiteral("CREATE TABLE %1 (id BIGINT PRIMARY KEY, txt VARCHAR(100))")
                             .arg(varchar));
        conn->ExecuteSQL(
            QStringLiteral("CREATE TABLE %1 (id BIGINT PRIMARY KEY, txt TEXT)").arg(text));
        // The series is wrapped as a derived table with an alias so that one INSERT serves all
        // three databases, each supplying a column called g.
        QString fill = QStringLiteral("INSERT INTO %1 (id, txt) SELECT g, %2 FROM (%3) AS n")
                           .arg(varchar, shortValue.arg(QStringLiteral("g")), ids.arg(kTextRows));
        conn->ExecuteSQL(fill.replace(QStringLiteral("%%"), QStringLiteral("%")));
        // Copying from the VARCHAR table keeps the other 99 % of the values identical, so a
        // difference in speed comes from the column type and the long values. Ids 50, 150, 250 and
        // so on get the long value, 10,000 rows in all, spread evenly over the read.
        conn->ExecuteSQL(
            QStringLiteral("INSERT INTO %1 (id, txt) SELECT id, CASE WHEN id %% 100 = 50 "
                           "THEN %2 ELSE txt END FROM %3")
                .arg(text, repeat, varchar)
                .replace(QStringLiteral("%%"), QStringLiteral("%")));
        conn->Database()->endTran(SQL_COMMIT);
    } catch (const odbc::DbError& e) {
        std::fprintf(stderr, "cannot make the long-value tables: %s\n", e.what());
        return false;
    }
    return CountRows(conn, text) == kTextRows && CountRows(conn, varchar) == kTextRows;
}

// One read in this process; prints "rows seconds peak-kB".
int Child(const QString& dsn, long long rows, const std::string& mode)
{
    KQConnection conn;
    if (!conn.Open(dsn))
        return 2;
    // These two modes also go through the row reader, and the mode word doubles as the suffix of
    // the table to read. The other modes use the numbered tables.
    const bool longValues = mode == "text" || mode == "varchar";
    const QString sql = longValues ? QStringLiteral("SELECT id, txt FROM kq16bench_%1 ORDER BY id")
                                         .arg(QString::fromStdString(mode))
                                   : Statement(&conn, rows);
    // Timing starts after the connection is open and the SQL text is built, so it covers executing
    // the statement and fetching the rows.
    QElapsedTimer timer;
    long long read = 0;
    long long touched = 0;
    timer.start();
    if (mode == "reader" || longValues) {
        KQRecordset rs(&conn);
        // Column 0 is id, the first column and the sort key in every statement that reaches this
        // branch.
        rs.SetOrderGuard({0}, QStringLiteral("left"));
        QString error;
        if (!KQOpenRecordset(&rs, sql, conn.m_dbType, nullptr, &error)) {
            std::fprintf(stderr, "%s\n", error.toUtf8().constData());
            return 2;
        }
        // One vector is passed for every row, so it is declared outside the loop.
        std::vector<KQValue> values;
        const int count = rs.GetODBCFieldCount();
        try {
            while (!rs.IsEOF()) {
                KQReadRowValues(&rs, &values, count, 0, nullptr);
                touched += values.size();
                ++read;
                rs.MoveNext();
            }
        } catch (const odbc::DbError& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 2;
        }
    } else {
        odbc::Statement st(*conn.Database());
        constexpr SQLULEN kRows = 1000;
        SQLULEN fetched = 0;
        // Cursor type and block size are set before the statement is executed, as ODBC requires
        // for the cursor type.
        st.setAttr(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY);
        st.setAttr(SQL_ATTR_ROW_ARRAY_SIZE, kRows);
        // The driver writes the number of rows in each block to this variable during the fetch,
        // and it can be less than kRows in the last block.
        SQLSetStmtAttrW(st.handle(), SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        if (!odbc::Succeeded(st.execDirect(sql)))
            return 2;
        SQLSMALLINT columns = 0;
        st.numResultCols(&columns);
        // Both outer vectors get their final size before any column is bound. The driver keeps the
        // raw addresses passed to SQLBindCol, so no buffer may be resized or moved while fetching
        // goes on.
        std::vector<std::vector<char>> buffers(static_cast<size_t>(columns));
        std::vector<std::vector<SQLLEN>> indicators(static_cast<size_t>(columns),
                                                    std::vector<SQLLEN>(kRows));
        for (SQLSMALLINT c = 0; c < columns; ++c) {
            SQLSMALLINT type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            SQLDescribeColW(st.handle(), static_cast<SQLUSMALLINT>(c + 1), nullptr, 0, nullptr,
                            &type, &size, &digits, &nullable);
            const bool text = type == SQL_VARCHAR || type == SQL_WVARCHAR || type == SQL_CHAR ||
                              type == SQL_WCHAR;
            // A text column gets room for two UTF-16 units per character plus a terminator, at two
            // bytes a unit: VARCHAR(40) gives (40 * 2 + 1) * 2 = 162 bytes per row. Declared sizes
            // above 512 are capped to keep the block buffers small. Other types are fetched as
            // characters into 64 bytes.
            const SQLLEN width =
                text ? static_cast<SQLLEN>((std::min<SQLULEN>(size, 512) * 2 + 1) * 2) : 64;
            buffers[static_cast<size_t>(c)].assign(static_cast<size_t>(width) * kRows, 0);
            // This is column-wise binding: row r of the block lies at r * width in the buffer, so
            // the width passed here must be the one used to size it. The indicator array needs one
            // entry per row of the block.
            SQLBindCol(st.handle(), static_cast<SQLUSMALLINT>(c + 1),
                       text ? SQL_C_WCHAR : SQL_C_CHAR, buffers[static_cast<size_t>(c)].data(),
                       width, indicators[static_cast<size_t>(c)].data());
        }
        for (;;) {
            const SQLRETURN rc = st.fetch();
            if (rc == SQL_NO_DATA)
                break;
            if (!odbc::Succeeded(rc))
                return 2;
            // Only the first fetched entries belong to this block; those after them may be left
            // from an earlier one.
            for (SQLULEN r = 0; r < fetched; ++r)
                for (const auto& ind : indicators)
                    touched += ind[r] == SQL_NULL_DATA ? 0 : 1;
            read += static_cast<long long>(fetched);
        }
    }
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // RunChild parses these four numbers in this order, so both formats must change together.
    // Errors go to stderr to keep them out of that parse. The peak is taken last so that it covers
    // the whole read.
    std::printf("%lld %.6f %lld %lld\n", read, seconds, PeakRssKb(), touched);
    // A read that ends without an error but with the wrong number of rows exits with 3, which
    // RunChild treats as a failure like any other.
    return read == rows ? 0 : 3;
}

// The figures stay zero and mean nothing unless ok is true.
struct Run
{
    double rowsPerSecond = 0;
    long long peakKb = 0;
    bool ok = false;
};

// Starts this same program again with --child and reads its one line of results through a pipe.
Run RunChild(const char* self, const QString& dsn, long long rows, const char* mode)
{
    // popen hands the command to a shell, so the program path and data source name are quoted to
    // keep names with spaces in one piece. The argument order must match what main passes to
    // Child.
    const std::string command = std::string("'") + self + "' --child '" + dsn.toStdString() + "' " +
                                std::to_string(rows) + " " + mode;
    Run run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    long long read = 0, peak = 0, touched = 0;
    double seconds = 0;
    // A child that fails before printing leaves fewer than four fields. The last number is parsed
    // only to confirm that the line is complete.
    const int fields = std::fscanf(pipe, "%lld %lf %lld %lld", &read, &seconds, &peak, &touched);
    const int status = pclose(pipe);
    // A zero status from pclose means that the child exited with 0, so a full line followed by a
    // failing exit code is still rejected. The test on seconds also guards the division below.
    if (fields == 4 && status == 0 && seconds > 0) {
        run.ok = true;
        run.rowsPerSecond = static_cast<double>(read) / seconds;
        run.peakKb = peak;
    }
    return run;
}

using kqbench::Median;

} // namespace

// Runs either as the parent, which makes the tables and judges the figures, or as a child doing
// one read. The parent exits with 0 when all bounds hold, 1 when one is missed and 2 when a source
// cannot be opened, prepared or read. A missed bound does not stop the remaining measurements, but
// a failure does.
int main(int argc, char** argv)
{
    // As every program of the system does before anything touches SQLite.
    KQSqliteStartup();
    // This has to come before the arguments are taken as data source names, otherwise a child
    // would start a benchmark of its own.
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
        return Child(QString::fromLocal8Bit(argv[2]), std::atoll(argv[3]), argv[4]);

    QStringList dsns;
    for (int i = 1; i < argc; ++i)
        dsns << QString::fromLocal8Bit(argv[i]);
    if (dsns.isEmpty())
        dsns << QStringLiteral("KQ_SQLite_Left") << QStringLiteral("KQ_PostgreSQL_Left")
             << QStringLiteral("KQ_MariaDB_Left");

    bool pass = true;
    for (const QString& dsn : dsns) {
        // MariaDB Connector/ODBC holds the whole result in memory whatever the reader does.
        bool wholeResultHeld = false;
        {
            // The connection lives only in this block, which ends before the first child starts.
            KQConnection conn;
            if (!conn.Open(dsn)) {
                std::fprintf(stderr, "cannot open %s\n", dsn.toUtf8().constData());
                return 2;
            }
            wholeResultHeld = conn.m_dbType == KQ_DB_MYSQL;
            if (!MakeTable(&conn, 1000000) || !MakeTable(&conn, 100000) || !MakeTextTables(&conn))
                return 2;
        }
        {
            std::vector<double> text, varchar;
            // Taking the two reads in turn spreads drift in machine or server load over both, and
            // the median of three discards one outlier.
            for (int round = 0; round < 3; ++round) {
                const Run t = RunChild(argv[0], dsn, kTextRows, "text");
                const Run v = RunChild(argv[0], dsn, kTextRows, "varchar");
                if (!t.ok || !v.ok) {
                    std::fprintf(stderr, "%s: a long-value read failed\n",
                                 dsn.toUtf8().constData());
                    return 2;
                }
                text.push_back(t.rowsPerSecond);
                varchar.push_back(v.rowsPerSecond);
            }
            const double ratio = Median(text) / Median(varchar);
            std::printf(
                "%-20s %8lld rows: TEXT %10.0f rows/s, VARCHAR(100) %10.0f rows/s, ratio %.2f\n",
                dsn.toUtf8().constData(), kTextRows, Median(text), Median(varchar), ratio);
            if (ratio < kMinTextRatio) {
                std::printf("  MISSED: TEXT below %.2f times VARCHAR(100)\n", kMinTextRatio);
                pass = false;
            }
            std::fflush(stdout);
        }
        // Index 0 holds the peak for 1,000,000 rows and index 1 the one for 100,000.
        long long readerPeak[2] = {0, 0};
        for (const long long rows : {1000000LL, 100000LL}) {
            std::vector<double> reader, plain;
            long long peak = 0;
            for (int round = 0; round < 3; ++round) {
                const Run r = RunChild(argv[0], dsn, rows, "reader");
                const Run p = RunChild(argv[0], dsn, rows, "plain");
                if (!r.ok || !p.ok) {
                    std::fprintf(stderr, "%s: a read failed\n", dsn.toUtf8().constData());
                    return 2;
                }
                reader.push_back(r.rowsPerSecond);
                plain.push_back(p.rowsPerSecond);
                // For memory the worst of the three reader runs counts, not the median. The plain
                // read's peak is not used.
                peak = std::max(peak, r.peakKb);
            }
            readerPeak[rows == 1000000LL ? 0 : 1] = peak;
            const double ratio = Median(reader) / Median(plain);
            std::printf("%-20s %8lld rows: reader %10.0f rows/s, plain %10.0f rows/s, ratio %.2f, "
                        "reader peak %lld kB\n",
                        dsn.toUtf8().constData(), rows, Median(reader), Median(plain), ratio, peak);
            // The ratio for 100,000 rows is printed but not judged; that size is read for its
            // memory peak.
            if (rows == 1000000LL && ratio < kMinRatio) {
                std::printf("  MISSED: ratio below %.2f\n", kMinRatio);
                pass = false;
            }
        }
        // The allowance is a tenth of the smaller read's peak but at least 4096 kB: a peak of
        // 60,000 kB allows 6,000 more, while 30,000 kB would give 3,000 and is raised to 4,096. A
        // reader that kept its rows would grow with the tenfold row count and exceed this.
        const long long allowed = std::max(readerPeak[1] / 10, 4096LL);
        if (wholeResultHeld) {
            std::printf("  (peak not checked: the driver holds the whole result)\n");
        } else if (readerPeak[0] > readerPeak[1] + allowed) {
            std::printf("  MISSED: 1,000,000-row peak %lld kB exceeds the 100,000-row peak %lld kB "
                        "by more than %lld kB\n",
                        readerPeak[0], readerPeak[1], allowed);
            pass = false;
        }
    }
    std::fflush(stdout);
    return pass ? 0 : 1;
}
