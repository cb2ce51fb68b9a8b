// The table backup and the apply of a command file against their floors, per data source of the
// test servers (SQLite and PostgreSQL, the left ones):
//   (r) a plain read of the backup's own SELECT through the row reader (the backup's cursor
//       options: its column types, the next rows fetched on the cursor's thread),
//       each row's values serialized (kind, length, UTF-16 or bytes) into a memory block that
//       is reused;
//   (b) the backup of the same table into a command file (1,000,000 rows by default; a new file
//       each time: replacing one of that size adds the file system's time to free the old one);
//   (p) the INSERT statements of a command file (100,000 records, one binary parameter each),
//       decoded beforehand, prepared, bound and executed one by one with bare unixODBC calls in
//       one transaction;
//   (a) the apply of that command file (as a restore: one transaction, every row counted).
// Each phase runs three times, alternating with its floor; the medians of wall and CPU time
// are printed, the wall times judged. The program exits 1 when
//   (b) takes more than 1.3 times (r), or
//   (a) takes more than 1.2 times (p), or
//   a phase fails or leaves other rows than it should.
//
// Run: scripts/testdb start build/release/testdb;
//      build/release/bin/command_file_bench [rows [sqlite|postgresql [backup|apply]]]
// (the apply uses a tenth of the rows, at least 1,000; a phase named last runs alone).

#include "core/records/commandfile.h"
#include "core/sqlite/sqlitedb.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/schema/value.h"
#include "sync/restore/applysaved.h"
#include "sync/restore/tablebackup.h"
#include "tools/brimlet.h"

#include "bench/support/childprocess.h"
#include "bench/support/sqlexec.h"
#include "bench/support/timing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

const QString kBackupTable = QStringLiteral("kq48_backup_bench");
const QString kApplySource = QStringLiteral("kq48_apply_source");
const QString kApplyTarget = QStringLiteral("kq48_apply_target");

using kqbench::Exec;
using kqbench::TableRows;

// Rows 1..n made by the DBMS itself: PostgreSQL's generate_series, SQLite's recursive WITH.
QString Numbers(bool postgres, int rows)
{
    return postgres ? QStringLiteral("generate_series(1, %1) x").arg(rows)
                    : QStringLiteral("(WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                     "FROM c WHERE x < %1) SELECT x FROM c)")
                          .arg(rows);
}

// The backup's table (the data comparison benchmark's mix of columns) and the apply's source
// and empty target (an integer key, a text and 32 bytes), made once.
bool MakeTables(KQConnection& c, bool postgres, int backupRows, int applyRows)
{
    if (TableRows(c, kBackupTable) != backupRows) {
        std::printf("making a %s table of %d rows\n", postgres ? "PostgreSQL" : "SQLite",
                    backupRows);
        QString error;
        c.ExecDirect(QStringLiteral("DROP TABLE ") + kBackupTable, &error);
        if (!Exec(c, QStringLiteral("CREATE TABLE %1 (id BIGINT PRIMARY KEY, name VARCHAR(40), "
                                    "amount NUMERIC(12,2), ts TIMESTAMP, val DOUBLE PRECISION, "
                                    "big BIGINT, code VARCHAR(10))")
                         .arg(kBackupTable)))
            return false;
        const QString ts = postgres
                               ? QStringLiteral("TIMESTAMP '2020-01-01' + x * INTERVAL '1 second'")
                               : QStringLiteral("datetime('2020-01-01', '+' || x || ' seconds')");
        if (!Exec(c, QStringLiteral("INSERT INTO %1 SELECT x, 'name ' || x, (x % 10000) / 100.0, "
                                    "%2, x * 0.5, x * 1000, 'c' || (x % 100) FROM %3")
                         .arg(kBackupTable, ts, Numbers(postgres, backupRows))))
            return false;
    }
    if (TableRows(c, kApplySource) != applyRows) {
        QString error;
        c.ExecDirect(QStringLiteral("DROP TABLE ") + kApplySource, &error);
        const QString blob = postgres ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
        const QString bytes = postgres ? QStringLiteral("convert_to(lpad(x::text, 32, '0'), 'UTF8')")
                                       : QStringLiteral("CAST(printf('%032d', x) AS BLOB)");
        if (!Exec(c, QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, name "
                                    "VARCHAR(40), bin %2)")
                         .arg(kApplySource, blob)) ||
            !Exec(c, QStringLiteral("INSERT INTO %1 SELECT x, 'name ' || x, %2 FROM %3")
                         .arg(kApplySource, bytes, Numbers(postgres, applyRows))))
            return false;
    }
    QString error;
    c.ExecDirect(QStringLiteral("DROP TABLE ") + kApplyTarget, &error);
    return Exec(c, QStringLiteral("CREATE TABLE %1 AS SELECT * FROM %2 WHERE 1 = 0")
                       .arg(kApplyTarget, kApplySource)) &&
           Exec(c, QStringLiteral("CREATE UNIQUE INDEX %1_id ON %1 (id)").arg(kApplyTarget));
}

// The CPU time of this process so far (every thread), in seconds.
double ProcessCpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Times
{
    std::vector<double> wall, cpu;
};

// Runs the phase; its wall and CPU seconds go to times.
void Measure(Times& times, const std::function<bool()>& phase, bool* ok)
{
    const double cpu = ProcessCpu();
    const auto start = kqbench::Clock::now();
    *ok = phase() && *ok;
    times.wall.push_back(kqbench::Seconds(start));
    times.cpu.push_back(ProcessCpu() - cpu);
}

using kqbench::Median;

// (r): the backup's SELECT read through the row reader, every value serialized (kind, length,
// its UTF-16 text or bytes) into a block that is emptied at the writer's block size.
bool PlainRead(KQConnection& c, long long rows)
{
    KQTableInfo t;
    t.m_connection = &c;
    t.m_name = kBackupTable;
    t.SetKind(KQ_OBJ_TABLE);
    std::vector<short> columnTypes;
    const QString select = KQBackupSelect(&t, QString(), &columnTypes);
    KQRecordset rs(&c);
    rs.SetCursorOptions(KQBackupCursorOptions(columnTypes));
    QString error;
    if (!KQOpenRecordset(&rs, select, c.m_dbType, nullptr, &error)) {
        std::fprintf(stderr, "read: %s\n", qPrintable(error));
        return false;
    }
    const int columns = rs.GetODBCFieldCount();
    std::vector<KQValue> values;
    QByteArray block;
    block.reserve(KQCommandFileWriter::kDefaultBufferSize + 4096);
    long long read = 0;
    while (!rs.IsEOF()) {
        if (!KQReadRowValues(&rs, &values, columns, 0, nullptr))
            return false;
        for (const KQValue& v : values) {
            const char kind = v.isNull() ? 0 : v.isBinary() ? 1 : 2;
            const char* bytes = v.isBinary() ? v.bytes().constData()
                                             : reinterpret_cast<const char*>(v.text().utf16());
            const qint32 size = static_cast<qint32>(v.isBinary() ? v.bytes().size()
                                                                 : v.text().size() * 2);
            block.append(kind);
            block.append(reinterpret_cast<const char*>(&size), sizeof size);
            block.append(bytes, size);
        }
        if (block.size() >= KQCommandFileWriter::kDefaultBufferSize)
            block.resize(0);
        ++read;
        rs.MoveNext();
    }
    return read == rows;
}

// (b): the backup into the file.
bool Backup(KQConnection& c, const QString& file, long long rows)
{
    KQTableInfo t;
    t.m_connection = &c;
    KQBackupRequestInfo request;
    request.fileName = file;
    request.objectKind = KQ_OBJ_TABLE;
    const QStringList names{kBackupTable};
    QString error;
    if (KQBackupTableData(&t, nullptr, &names, &request, &error, false) != 1) {
        std::fprintf(stderr, "backup: %s\n", qPrintable(error));
        return false;
    }
    return QFileInfo(file).size() > rows * 20;
}

// A record of the apply's file, decoded for the bare loop.
struct Statement
{
    std::vector<SQLWCHAR> text; // zero-terminated
    QByteArray parameter;
    SQLSMALLINT cType = SQL_C_BINARY;
    SQLSMALLINT sqlType = SQL_BINARY;
};

bool ReadStatements(const QString& path, std::vector<Statement>* out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    KQCommandFileReader reader(&f);
    KQSqlCommandInfo command;
    KQCommandFileReader::Result r;
    while ((r = reader.ReadNext(command)) == KQCommandFileReader::Result::Record) {
        if (command.GetParamCount() != 1)
            return false;
        Statement s;
        const QString text = command.GetText();
        s.text.resize(static_cast<size_t>(text.size()) + 1, 0);
        std::memcpy(s.text.data(), text.utf16(), static_cast<size_t>(text.size()) * 2);
        s.parameter = command.GetParam(0).GetData();
        s.cType = static_cast<SQLSMALLINT>(command.GetParam(0).GetCType());
        s.sqlType = static_cast<SQLSMALLINT>(command.GetParam(0).GetSqlType());
        out->push_back(std::move(s));
    }
    return r == KQCommandFileReader::Result::End;
}

// (p): prepare, bind, execute per statement in one transaction, bare unixODBC.
bool BareInserts(KQConnection& c, const std::vector<Statement>& statements)
{
    SQLHDBC dbc = c.Handle();
    if (!SQL_SUCCEEDED(SQLSetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT,
                                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
        return false;
    SQLHSTMT st = SQL_NULL_HSTMT;
    bool ok = SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st));
    for (size_t i = 0; ok && i < statements.size(); ++i) {
        const Statement& s = statements[i];
        SQLLEN length = s.parameter.size();
        ok = SQL_SUCCEEDED(SQLPrepareW(st, const_cast<SQLWCHAR*>(s.text.data()), SQL_NTS)) &&
             SQL_SUCCEEDED(SQLBindParameter(
                 st, 1, SQL_PARAM_INPUT, s.cType, s.sqlType,
                 static_cast<SQLULEN>(std::max<SQLLEN>(length, 1)), 0,
                 const_cast<char*>(s.parameter.constData()), length, &length)) &&
             SQL_SUCCEEDED(SQLExecute(st));
        SQLFreeStmt(st, SQL_CLOSE);
        SQLFreeStmt(st, SQL_RESET_PARAMS);
    }
    if (st)
        SQLFreeHandle(SQL_HANDLE_STMT, st);
    ok = SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, ok ? SQL_COMMIT : SQL_ROLLBACK)) && ok;
    SQLSetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                       0);
    if (!ok)
        std::fprintf(stderr, "the bare loop failed\n");
    return ok;
}

// (a): the apply of the file, as a restore.
bool Apply(KQConnection& c, const QString& file)
{
    KQTableInfo t;
    t.m_connection = &c;
    t.m_name = kApplyTarget;
    QString error, sql;
    if (KQApplySavedSql(&t, file, 0, &error, &sql, nullptr) != 1) {
        std::fprintf(stderr, "apply: %s\n%s\n", qPrintable(error), qPrintable(sql));
        return false;
    }
    return true;
}

bool RunSource(const char* title, bool postgres, const QString& dsn, int rows, bool runBackup,
               bool runApply)
{
    const int applyRows = std::max(1000, rows / 10);
    KQConnection c;
    if (c.Open(dsn) != 1 || !MakeTables(c, postgres, rows, applyRows)) {
        std::fprintf(stderr, "%s: the tables cannot be made\n", title);
        return false;
    }
    const QString folder = QDir::tempPath();
    const QString backupFile = folder + QStringLiteral("/kq_command_file_bench_%1.bsq").arg(getpid());
    const QString applyFile = folder + QStringLiteral("/kq_command_file_bench_%1_apply.bsq").arg(getpid());

    // The apply's file: a backup of the source written as INSERTs into the target.
    {
        KQTableInfo t;
        t.m_connection = &c;
        KQBackupRequestInfo request;
        request.fileName = applyFile;
        request.tableName = kApplyTarget;
        request.objectKind = KQ_OBJ_TABLE;
        const QStringList names{kApplySource};
        QString error;
        if (KQBackupTableData(&t, nullptr, &names, &request, &error, false) != 1) {
            std::fprintf(stderr, "%s: the apply's file cannot be written: %s\n", title,
                         qPrintable(error));
            return false;
        }
    }
    std::vector<Statement> statements;
    if (!ReadStatements(applyFile, &statements) ||
        statements.size() != static_cast<size_t>(applyRows)) {
        std::fprintf(stderr, "%s: the apply's file does not read back\n", title);
        return false;
    }

    bool ok = true;
    Times read, backup, bare, apply;
    PlainRead(c, rows); // warm-up
    const auto emptied = [&] {
        // (a DELETE of no row answers "no data")
        return TableRows(c, kApplyTarget) == 0 ||
               Exec(c, QStringLiteral("DELETE FROM ") + kApplyTarget);
    };
    const auto filled = [&] {
        const long long n = TableRows(c, kApplyTarget);
        if (n != applyRows)
            std::fprintf(stderr, "%s: %lld rows applied, %d expected\n", title, n, applyRows);
        return n == applyRows;
    };
    for (int run = 0; run < 3 && ok; ++run) {
        if (runBackup) {
            Measure(read, [&] { return PlainRead(c, rows); }, &ok);
            QFile::remove(backupFile);
            Measure(backup, [&] { return Backup(c, backupFile, rows); }, &ok);
        }
        if (runApply) {
            ok = emptied() && ok;
            Measure(bare, [&] { return BareInserts(c, statements); }, &ok);
            ok = filled() && emptied() && ok;
            Measure(apply, [&] { return Apply(c, applyFile); }, &ok);
            ok = filled() && ok;
        }
    }
    QFile::remove(backupFile);
    QFile::remove(applyFile);
    if (!ok) {
        std::fprintf(stderr, "%s: a phase failed\n", title);
        return false;
    }
    const double backupRatio = runBackup ? Median(backup.wall) / Median(read.wall) : 0;
    const double applyRatio = runApply ? Median(apply.wall) / Median(bare.wall) : 0;
    if (runBackup)
        std::printf("%s: backup of %d rows %.2f s (CPU %.2f s), plain read %.2f s (CPU %.2f s), "
                    "ratio %.2f (limit 1.3)\n",
                    title, rows, Median(backup.wall), Median(backup.cpu), Median(read.wall),
                    Median(read.cpu), backupRatio);
    if (runApply)
        std::printf("%s: apply of %d INSERTs %.2f s (CPU %.2f s), bare loop %.2f s (CPU %.2f s), "
                    "ratio %.2f (limit 1.2)\n",
                    title, applyRows, Median(apply.wall), Median(apply.cpu), Median(bare.wall),
                    Median(bare.cpu), applyRatio);
    std::fflush(stdout);
    return backupRatio <= 1.3 && applyRatio <= 1.2;
}

} // namespace

int main(int argc, char** argv)
{
    KQSqliteStartup();
    kqbench::UseTestDataSources();
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 1000000;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]).toLower() : QByteArray();
    const QByteArray phase = argc > 3 ? QByteArray(argv[3]).toLower() : QByteArray();
    const bool runBackup = phase.isEmpty() || phase == "backup";
    const bool runApply = phase.isEmpty() || phase == "apply";
    if (!kqbench::HaveTestDataSources())
        return 2;
    bool ok = true;
    if (only.isEmpty() || only == "sqlite")
        ok = RunSource("SQLite", false, QStringLiteral("KQ_SQLite_Left"), rows, runBackup,
                       runApply) &&
             ok;
    if (only.isEmpty() || only == "postgresql")
        ok = RunSource("PostgreSQL", true, QStringLiteral("KQ_PostgreSQL_Left"), rows, runBackup,
                       runApply) &&
             ok;
    return ok ? 0 : 1;
}
