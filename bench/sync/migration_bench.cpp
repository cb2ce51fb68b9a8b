// The data-only migration of one table between two DBMSs against the same INSERTs sent by bare
// ODBC calls, per direction (SQLite to PostgreSQL and PostgreSQL to SQLite of the test servers):
//   (a) KQMigrateTable of a data-only job with a long-operation context, as the progress dialog
//       runs it: the rows read with the row reader, one INSERT prepared once, every value bound,
//       one transaction, the stop flag polled after every row;
//   (b) the same rows read into memory by the row reader, then the same INSERT prepared once with
//       SQLPrepareW and run for every row with SQLBindParameter and SQLExecute in one transaction.
// The table has 100,000 rows (id BIGINT key, VARCHAR(40), DECIMAL(12,2), TIMESTAMP, DOUBLE and 64
// bytes of binary). Each phase runs three times, alternating, into the emptied target table; the
// medians are compared (a within 1.3 times b), and after each run the target must hold every row.
//
// Run: scripts/testdb start build/dev/testdb; build/dev/bin/migration_bench [rows [direction]]
// where direction is sqlite or postgresql (the source; default: both).

#include "core/sqlite/sqlitedb.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/longoperation.h"
#include "sync/migration.h"

#include "bench/support/childprocess.h"
#include "bench/support/timing.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kTable = QStringLiteral("kq52_bench");

bool Exec(KQConnection& c, const QString& sql)
{
    QString error;
    if (c.ExecDirect(sql, &error) == 1)
        return true;
    std::fprintf(stderr, "failed: %s\n%s\n", qPrintable(sql.left(300)), qPrintable(error));
    return false;
}

// Empties the target table (a DELETE of no rows answers SQL_NO_DATA).
bool Empty(KQConnection& c)
{
    std::int64_t deleted = 0;
    QString error;
    if (c.ExecDirect(QStringLiteral("DELETE FROM ") + kTable, &deleted, &error) == 1)
        return true;
    std::fprintf(stderr, "cannot empty the target: %s\n", qPrintable(error));
    return false;
}

bool MakeTable(KQConnection& c, bool postgres, int rows)
{
    c.ExecDirect(QStringLiteral("DROP TABLE ") + kTable, nullptr);
    const QString ddl =
        postgres ? QStringLiteral("CREATE TABLE %1 (id bigint PRIMARY KEY, name varchar(40), amount "
                                  "numeric(12,2), at timestamp(3), ratio double precision, "
                                  "bin bytea)")
                 : QStringLiteral("CREATE TABLE %1 (id BIGINT PRIMARY KEY, name VARCHAR(40), amount "
                                  "DECIMAL(12,2), at TIMESTAMP, ratio DOUBLE, bin BLOB)");
    if (!Exec(c, ddl.arg(kTable)) || rows == 0)
        return true;
    if (postgres)
        return Exec(c, QStringLiteral("INSERT INTO %1 SELECT x, 'name ' || x, (x % 10000) / 100.0, "
                                      "timestamp '2024-01-01' + x * interval '1.001 second', "
                                      "x / 7.0, decode(repeat(md5(x::text), 2), 'hex') "
                                      "FROM generate_series(1, %2) x")
                           .arg(kTable)
                           .arg(rows));
    return Exec(c, QStringLiteral("INSERT INTO %1 WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                                  "SELECT x + 1 FROM c WHERE x < %2) SELECT x, 'name ' || x, "
                                  "(x % 10000) / 100.0, strftime('%Y-%m-%d %H:%M:%f', "
                                  "'2024-01-01', '+' || x || ' seconds'), x / 7.0, "
                                  "zeroblob(56) || CAST(printf('%08d', x) AS BLOB) FROM c")
                       .arg(kTable)
                       .arg(rows));
}

using kqbench::Median;
using kqbench::Seconds;

std::optional<std::int64_t> Count(KQConnection& c)
{
    std::optional<std::int64_t> n;
    std::int64_t changed = 0;
    QString error;
    c.ExecBound(QStringLiteral("SELECT COUNT(*) FROM ") + kTable, {}, &changed, &error, &n);
    return n;
}

class Direction
{
public:
    Direction(const QString& sourceDsn, const QString& targetDsn, bool sourcePg, int rows)
        : m_sourcePg(sourcePg), m_rows(rows)
    {
        m_ok = m_s.Open(sourceDsn) == 1 && m_t.Open(targetDsn) == 1 &&
               MakeTable(m_s, sourcePg, rows) && MakeTable(m_t, !sourcePg, 0);
        m_t.m_useDbTransaction = 1;
    }
    bool ok() const { return m_ok; }

    // (a)
    double Job(bool* ok)
    {
        *ok = Empty(m_t);
        KQTableInfo s;
        KQTableInfo t;
        s.m_connection = &m_s;
        s.m_kind = 7;
        s.m_name = kTable;
        t.m_connection = &m_t;
        t.m_kind = 7;
        t.m_name = kTable;
        KQLongOperationContext context;
        KQAutoCopyArgs args;
        args.firstTable = &s;
        args.secondTable = &t;
        args.data = 1;
        args.context = &context;
        const auto start = kqbench::Clock::now();
        const int r = KQMigrateTable(args);
        const double seconds = Seconds(start);
        if (r != 1)
            std::fprintf(stderr, "job failed: %s\n%s\n", qPrintable(context.errorText()),
                         qPrintable(context.errorStatement().left(300)));
        *ok = *ok && r == 1 && Count(m_t) == m_rows;
        return seconds;
    }

    // (b)
    double Plain(bool* ok)
    {
        *ok = Empty(m_t);
        KQColumnArray catalog;
        KQGetOrigColumns(&m_t, kTable, &catalog);
        const int n = catalog.GetOrigCount();
        QStringList names;
        QStringList markers;
        for (int i = 0; i < n; ++i) {
            names << KQQualifyName(QString(), catalog.GetOrigAt(i)->columnName, 1,
                                   m_s.m_startDelimiter, m_s.m_endDelimiter);
            markers << QStringLiteral("?");
        }
        const QString select = QStringLiteral("SELECT %1 FROM %2")
                                   .arg(names.join(QStringLiteral(", ")),
                                        KQGetQualifiedName(&m_s, kTable, 1));
        const QString insert = QStringLiteral("INSERT INTO %1 ( %2 ) VALUES (%3)")
                                   .arg(KQGetQualifiedName(&m_t, kTable, 1),
                                        names.join(QStringLiteral(", ")),
                                        markers.join(QStringLiteral(", ")));
        const bool targetSqlite = m_sourcePg;
        const auto start = kqbench::Clock::now();
        std::vector<std::vector<KQValue>> rows;
        {
            KQRecordset rs(&m_s);
            rs.SetCursorOptions(KQRecordset::CursorOptionsFor(m_s.m_dbType));
            rs.Open(select);
            while (!rs.IsEOF()) {
                std::vector<KQValue> row(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i)
                    rs.ReadValue(i, &row[static_cast<size_t>(i)]);
                rows.push_back(std::move(row));
                rs.MoveNext();
            }
        }
        SQLHDBC dbc = m_t.Handle();
        SQLSetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                           0);
        SQLHSTMT st = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        std::u16string sql = insert.toStdU16String();
        bool good = SQL_SUCCEEDED(SQLPrepareW(st, reinterpret_cast<SQLWCHAR*>(sql.data()), SQL_NTS));
        std::vector<QByteArray> buffers(static_cast<size_t>(n));
        std::vector<SQLLEN> lengths(static_cast<size_t>(n));
        std::vector<double> doubles(static_cast<size_t>(n));
        for (const std::vector<KQValue>& row : rows) {
            if (!good)
                break;
            for (int i = 0; i < n; ++i) {
                const auto at = static_cast<size_t>(i);
                const KQOrigColumn* c = catalog.GetOrigAt(i);
                const KQValue& v = row[at];
                SQLSMALLINT cType = SQL_C_CHAR;
                SQLSMALLINT sqlType = c->sqlType;
                SQLPOINTER data = nullptr;
                if (v.isNull()) {
                    lengths[at] = SQL_NULL_DATA;
                } else if (v.isBinary()) {
                    buffers[at] = v.bytes();
                    cType = SQL_C_BINARY;
                } else if (targetSqlite && (c->sqlType == SQL_DOUBLE || c->sqlType == SQL_FLOAT)) {
                    doubles[at] = v.text().toDouble();
                    cType = SQL_C_DOUBLE;
                    data = &doubles[at];
                    lengths[at] = 0;
                } else if (targetSqlite) {
                    buffers[at] = v.text().toUtf8();
                    if (c->sqlType == SQL_TYPE_TIMESTAMP)
                        sqlType = SQL_VARCHAR;
                } else {
                    const QString& text = v.text();
                    buffers[at] = QByteArray(reinterpret_cast<const char*>(text.utf16()),
                                             text.size() * 2);
                    cType = SQL_C_WCHAR;
                }
                if (!v.isNull() && !data) {
                    data = buffers[at].data();
                    lengths[at] = buffers[at].size();
                }
                const SQLULEN size = std::max<SQLULEN>(static_cast<SQLULEN>(c->columnSize), 1);
                good = good && SQL_SUCCEEDED(SQLBindParameter(
                                   st, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, cType,
                                   sqlType, size, c->decimalDigits, data, buffers[at].size(),
                                   &lengths[at]));
            }
            good = good && SQL_SUCCEEDED(SQLExecute(st));
            SQLFreeStmt(st, SQL_RESET_PARAMS);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        SQLEndTran(SQL_HANDLE_DBC, dbc, good ? SQL_COMMIT : SQL_ROLLBACK);
        SQLSetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                           0);
        const double seconds = Seconds(start);
        if (!good)
            std::fprintf(stderr, "plain inserts failed: %s\n",
                         qPrintable(KQGetOdbcErrorText(nullptr, &m_t)));
        *ok = *ok && good && Count(m_t) == m_rows;
        return seconds;
    }

private:
    bool m_sourcePg;
    int m_rows;
    bool m_ok = false;
    KQConnection m_s;
    KQConnection m_t;
};

bool Run(const char* title, const QString& sourceDsn, const QString& targetDsn, bool sourcePg,
         int rows)
{
    Direction d(sourceDsn, targetDsn, sourcePg, rows);
    if (!d.ok()) {
        std::fprintf(stderr, "%s: cannot open or make the tables\n", title);
        return false;
    }
    std::vector<double> job;
    std::vector<double> plain;
    bool ok = true;
    for (int run = 0; run < 3 && ok; ++run) {
        bool a = false;
        bool b = false;
        job.push_back(d.Job(&a));
        plain.push_back(d.Plain(&b));
        ok = a && b;
    }
    if (!ok) {
        std::fprintf(stderr, "%s: a run failed or left rows out\n", title);
        return false;
    }
    const double j = Median(job);
    const double p = Median(plain);
    std::printf("%s: %d rows: migration %.3f s, plain inserts %.3f s, ratio %.2f %s\n", title, rows,
                j, p, j / p, j <= 1.3 * p ? "ok" : "TOO SLOW");
    return j <= 1.3 * p;
}

} // namespace

int main(int argc, char** argv)
{
    KQSqliteStartup();
    kqbench::UseTestDataSources();
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
    if (!kqbench::HaveTestDataSources())
        return 2;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]).toLower() : QByteArray();
    bool ok = true;
    if (only.isEmpty() || only == "sqlite")
        ok = Run("SQLite to PostgreSQL", QStringLiteral("KQ_SQLite_Left"),
                 QStringLiteral("KQ_PostgreSQL_Right"), false, rows) &&
             ok;
    if (only.isEmpty() || only == "postgresql")
        ok = Run("PostgreSQL to SQLite", QStringLiteral("KQ_PostgreSQL_Left"),
                 QStringLiteral("KQ_SQLite_Right"), true, rows) &&
             ok;
    return ok ? 0 : 1;
}
