// The data-only migration of one table between two DBMSs against the target DBMS's own bulk load
// of the same rows, per direction (SQLite to PostgreSQL, PostgreSQL to MariaDB, MariaDB to
// SQLite of the test servers; every direction with "all"):
//   (a) KQMigrateTable of a data-only job with a long-operation context, as the progress dialog
//       runs it: the rows read from the source and written through the target's bulk route (or
//       one INSERT a row through ODBC with the route "rows"), one transaction, Stop polled after
//       every row;
//   (b) the target's own client loading the same rows from a file in one statement: psql
//       "\copy ... FROM", mariadb "LOAD DATA LOCAL INFILE", sqlite3 ".import" (the file is what
//       the target's client writes of the rows (a) copied; the binary column travels as
//       hexadecimal, which LOAD DATA turns back into bytes and sqlite3 keeps as text).
// The table has 1,000,000 rows by default (id BIGINT key, VARCHAR(40), DECIMAL(12,2), a time
// stamp with milliseconds, DOUBLE and 64 bytes of binary). Each phase runs three times,
// alternating, into the emptied target table; after each run the target must hold every row. The
// medians are compared: (a) within 2 times (b).
//
// Run: scripts/testdb start build/<preset>/testdb;
//      build/<preset>/bin/migration_bench [rows [direction|all [runs [bulk|rows]]]]
// direction: sqlite-postgresql, postgresql-mariadb, mariadb-sqlite, or any other pair so named.

#include "core/sqlite/sqlitedb.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/longoperation.h"
#include "sync/migration/migration.h"

#include "bench/support/childprocess.h"
#include "bench/support/dbclient.h"
#include "bench/support/sqlexec.h"
#include "bench/support/timing.h"
#include "tests/support/serverclient.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kTable = QStringLiteral("kq96_bench");

using kqbench::Exec;

// Empties the target table (a DELETE of no rows answers SQL_NO_DATA). PostgreSQL's DELETE
// would leave every row of the run before in the file, dead, until a vacuum: the next run would
// then write into a table grown by a million rows a run, beside the vacuum the server starts on
// it. TRUNCATE gives every run the same empty table.
bool Empty(KQConnection& c)
{
    std::int64_t deleted = 0;
    QString error;
    const QString sql = c.m_dbType == KQ_DB_POSTGRESQL ? QStringLiteral("TRUNCATE TABLE ")
                                                       : QStringLiteral("DELETE FROM ");
    if (c.ExecDirect(sql + kTable, &deleted, &error) == 1)
        return true;
    std::fprintf(stderr, "cannot empty the target: %s\n", qPrintable(error));
    return false;
}

QString Dsn(const QString& dbms, bool left)
{
    return QStringLiteral("KQ_%1_%2").arg(dbms, left ? QStringLiteral("Left") : QStringLiteral("Right"));
}

bool MakeTable(KQConnection& c, const QString& dbms, int rows)
{
    c.ExecDirect(QStringLiteral("DROP TABLE ") + kTable, nullptr);
    QString ddl;
    if (dbms == QLatin1String("PostgreSQL"))
        ddl = QStringLiteral("CREATE TABLE %1 (id bigint PRIMARY KEY, name varchar(40), amount "
                             "numeric(12,2), at timestamp(3), ratio double precision, bin bytea)");
    else if (dbms == QLatin1String("MariaDB"))
        ddl = QStringLiteral("CREATE TABLE %1 (id BIGINT PRIMARY KEY, name VARCHAR(40), amount "
                             "DECIMAL(12,2), at DATETIME(3), ratio DOUBLE, bin VARBINARY(64)) "
                             "ENGINE=InnoDB CHARACTER SET utf8mb4");
    else
        ddl = QStringLiteral("CREATE TABLE %1 (id BIGINT PRIMARY KEY, name VARCHAR(40), amount "
                             "DECIMAL(12,2), at TIMESTAMP, ratio DOUBLE, bin BLOB)");
    if (!Exec(c, ddl.arg(kTable)) || rows == 0)
        return true;
    if (dbms == QLatin1String("PostgreSQL"))
        return Exec(c, QStringLiteral("INSERT INTO %1 SELECT x, 'name ' || x, (x % 10000) / 100.0, "
                                      "timestamp '2024-01-01' + x * interval '1.001 second', "
                                      "x / 7.0, decode(repeat(md5(x::text), 2), 'hex') "
                                      "FROM generate_series(1, %2) x")
                           .arg(kTable)
                           .arg(rows));
    if (dbms == QLatin1String("MariaDB"))
        return Exec(c, QStringLiteral("INSERT INTO %1 SELECT seq, CONCAT('name ', seq), "
                                      "(seq % 10000) / 100.0, TIMESTAMP '2024-01-01 00:00:00' + "
                                      "INTERVAL seq * 1001000 MICROSECOND, seq / 7.0e0, "
                                      "UNHEX(REPEAT(MD5(seq), 2)) FROM seq_1_to_%2")
                           .arg(kTable)
                           .arg(rows));
    return Exec(c, QStringLiteral("INSERT INTO %1 WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                                  "SELECT x + 1 FROM c WHERE x < %2) SELECT x, 'name ' || x, "
                                  "(x % 10000) / 100.0, strftime('%Y-%m-%d %H:%M:%f', "
                                  "'2024-01-01', '+' || x || ' seconds'), x / 7.0, "
                                  "CAST(printf('%064d', x) AS BLOB) FROM c")
                       .arg(kTable)
                       .arg(rows));
}

using kqbench::Median;

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
using kqbench::Seconds;

std::optional<std::int64_t> Count(KQConnection& c)
{
    std::optional<std::int64_t> n;
    std::int64_t changed = 0;
    QString error;
    c.ExecBound(QStringLiteral("SELECT COUNT(*) FROM ") + kTable, {}, &changed, &error, &n);
    return n;
}

// The target DBMS's own client, run on the data source's database.
class Client
{
public:
    Client(const QString& dbms, const QString& dsn) : m_dbms(dbms), m_client(dbms, dsn) {}

    // Writes the table's rows into the file in the form the load reads.
    bool Export(const QString& file)
    {
        if (m_dbms == QLatin1String("PostgreSQL"))
            return m_client.Run({QStringLiteral("-c"),
                        QStringLiteral("\\copy %1 TO '%2'").arg(kTable, file)});
        if (m_dbms == QLatin1String("MariaDB"))
            return m_client.Run({QStringLiteral("-N"), QStringLiteral("-B"), QStringLiteral("-e"),
                        QStringLiteral("SELECT id, name, amount, at, ratio, HEX(bin) FROM %1")
                            .arg(kTable)},
                       file);
        return m_client.Run({QStringLiteral(".mode tabs"), QStringLiteral(".output ") + file,
                    QStringLiteral("SELECT id, name, amount, at, ratio, hex(bin) FROM %1").arg(kTable)});
    }
    // Loads the file into the table in one statement; the seconds it took, negative on failure.
    double Load(const QString& file)
    {
        QStringList arguments;
        if (m_dbms == QLatin1String("PostgreSQL"))
            arguments = {QStringLiteral("-c"), QStringLiteral("\\copy %1 FROM '%2'").arg(kTable, file)};
        else if (m_dbms == QLatin1String("MariaDB"))
            arguments = {QStringLiteral("--local-infile=1"), QStringLiteral("-e"),
                         QStringLiteral("LOAD DATA LOCAL INFILE '%1' INTO TABLE %2 (id, name, "
                                        "amount, at, ratio, @b) SET bin = UNHEX(@b)")
                             .arg(file, kTable)};
        else
            arguments = {QStringLiteral(".mode tabs"),
                         QStringLiteral(".import %1 %2").arg(file, kTable)};
        const auto start = kqbench::Clock::now();
        return m_client.Run(arguments) ? Seconds(start) : -1;
    }

private:
    QString m_dbms;
    kqbench::DbClient m_client;
};

class Direction
{
public:
    Direction(const QString& source, const QString& target, int rows)
        : m_target(target), m_rows(rows), m_client(target, Dsn(target, false))
    {
        m_ok = m_s.Open(Dsn(source, true)) == 1 && m_t.Open(Dsn(target, false)) == 1 &&
               MakeTable(m_s, source, rows) && MakeTable(m_t, target, 0);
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
        const double cpu = CpuSeconds();
        const auto start = kqbench::Clock::now();
        const int r = KQMigrateTable(args);
        const double seconds = Seconds(start);
        m_cpu = CpuSeconds() - cpu;
        if (r != 1)
            std::fprintf(stderr, "job failed: %s\n%s\n", qPrintable(context.errorText()),
                         qPrintable(context.errorStatement().left(300)));
        *ok = *ok && r == 1 && Count(m_t) == m_rows;
        return seconds;
    }

    // The CPU the last job took in this process (its reads, forms and writes).
    double JobCpu() const { return m_cpu; }

    // (b)
    double Floor(bool* ok)
    {
        if (m_file.isEmpty()) {
            // The rows the job wrote, as the target's client writes them.
            m_file = m_dir.filePath(QStringLiteral("rows.tsv"));
            if (!m_client.Export(m_file)) {
                *ok = false;
                return 0;
            }
        }
        *ok = Empty(m_t);
        const double seconds = m_client.Load(m_file);
        *ok = *ok && seconds >= 0 && Count(m_t) == m_rows;
        return seconds;
    }

private:
    QString m_target;
    int m_rows;
    bool m_ok = false;
    KQConnection m_s;
    KQConnection m_t;
    Client m_client;
    QTemporaryDir m_dir;
    QString m_file;
    double m_cpu = 0;
};

bool Run(const QString& source, const QString& target, int rows, int runs, bool bulk)
{
    const QString title = QStringLiteral("%1 to %2").arg(source, target);
    KQSetMigrationBulkWrites(bulk);
    Direction d(source, target, rows);
    if (!d.ok()) {
        std::fprintf(stderr, "%s: cannot open or make the tables\n", qPrintable(title));
        return false;
    }
    std::vector<double> job;
    std::vector<double> floor;
    bool ok = true;
    for (int run = 0; run < runs && ok; ++run) {
        bool a = false;
        bool b = false;
        job.push_back(d.Job(&a));
        // The floor's file is what the first job wrote.
        floor.push_back(d.Floor(&b));
        ok = a && b;
        std::printf("  run %d: migration %.3f s (%.3f s CPU), the target's own load %.3f s\n",
                    run + 1, job.back(), d.JobCpu(), floor.back());
    }
    if (!ok) {
        std::fprintf(stderr, "%s: a run failed or left rows out\n", qPrintable(title));
        return false;
    }
    const double j = Median(job);
    const double f = Median(floor);
    std::printf("%s: %d rows: migration (%s) %.3f s, the target's own load %.3f s, ratio %.2f %s\n",
                qPrintable(title), rows, bulk ? "bulk route" : "one INSERT a row", j, f, j / f,
                j <= 2 * f ? "ok" : "TOO SLOW");
    std::fflush(stdout);
    return j <= 2 * f;
}

QString DbmsName(const QByteArray& s)
{
    if (s == "sqlite")
        return QStringLiteral("SQLite");
    if (s == "postgresql")
        return QStringLiteral("PostgreSQL");
    if (s == "mariadb")
        return QStringLiteral("MariaDB");
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    KQSqliteStartup();
    kqbench::UseTestDataSources();
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 1000000;
    if (!kqbench::HaveTestDataSources())
        return 2;
    const QByteArray which = argc > 2 ? QByteArray(argv[2]).toLower() : QByteArray();
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const bool bulk = argc <= 4 || QByteArray(argv[4]) != "rows";
    std::vector<std::pair<QString, QString>> directions;
    const QStringList all = {QStringLiteral("SQLite"), QStringLiteral("PostgreSQL"),
                             QStringLiteral("MariaDB")};
    if (which == "all") {
        for (const QString& s : all)
            for (const QString& t : all)
                if (s != t)
                    directions.emplace_back(s, t);
    } else if (which.contains('-')) {
        const QList<QByteArray> parts = which.split('-');
        if (parts.size() != 2 || DbmsName(parts[0]).isEmpty() || DbmsName(parts[1]).isEmpty()) {
            std::fprintf(stderr, "unknown direction %s\n", which.constData());
            return 2;
        }
        directions.emplace_back(DbmsName(parts[0]), DbmsName(parts[1]));
    } else {
        directions = {{all[0], all[1]}, {all[1], all[2]}, {all[2], all[0]}};
    }
    bool ok = true;
    for (const auto& [source, target] : directions)
        ok = Run(source, target, rows, runs, bulk) && ok;
    return ok ? 0 : 1;
}
