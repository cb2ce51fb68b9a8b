// The restore of a table backup against the DBMS's own client loading its own dump of the same
// rows, per data source of the test servers (SQLite, PostgreSQL and MariaDB, the left ones):
//   (a) KQApplySavedSql of the backup's command file into the emptied table: one transaction,
//       every record run and counted (each record's form prepared once);
//   (f) the floor: the client reads the dump its DBMS's own dump tool wrote of the table
//       (sqlite3 .dump read by sqlite3, pg_dump -t read by psql -f, mariadb-dump read by
//       mariadb), the table dropped before; the dumps are written before the clock starts.
// The table has an id, a name, an amount, a code and a date-time (with microseconds where the
// DBMS keeps them); 100,000 rows by default. Each phase runs
// three times, alternating; the medians are printed with their ratio, and after each run the
// table must hold every row.
//
// Run: scripts/testdb start build/release/testdb;
//      build/release/bin/restore_bench [rows [sqlite|postgresql|mariadb]]

#include "core/sqlite/sqlitedb.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/restore/applysaved.h"
#include "sync/restore/tablebackup.h"
#include "tools/brimlet.h"

#include "bench/support/childprocess.h"
#include "bench/support/dbclient.h"
#include "bench/support/sqlexec.h"
#include "bench/support/timing.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

const QString kTable = QStringLiteral("kq117_restore_bench");

using kqbench::Exec;

std::int64_t Count(KQConnection& c)
{
    std::int64_t changed = 0;
    std::optional<std::int64_t> n;
    QString error;
    if (c.ExecBound(QStringLiteral("SELECT COUNT(*) FROM ") + kTable, {}, &changed, &error, &n) !=
            1 ||
        !n)
        return -1;
    return *n;
}

QString CreateText(const QString& dbms)
{
    const bool maria = dbms == QLatin1String("MariaDB");
    return QStringLiteral("CREATE TABLE %1 (id BIGINT NOT NULL PRIMARY KEY, name VARCHAR(40), "
                          "amount NUMERIC(12,2), code VARCHAR(10), stamp %2)%3")
        .arg(kTable,
             maria                                  ? QStringLiteral("DATETIME(6)")
             : dbms == QLatin1String("PostgreSQL") ? QStringLiteral("TIMESTAMP(6)")
                                                    : QStringLiteral("DATETIME"),
             maria ? QStringLiteral(" ENGINE=InnoDB CHARACTER SET utf8mb4") : QString());
}

bool MakeTable(KQConnection& c, const QString& dbms, int rows)
{
    c.ExecDirect(QStringLiteral("DROP TABLE ") + kTable, nullptr);
    if (!Exec(c, CreateText(dbms)))
        return false;
    if (dbms == QLatin1String("MariaDB"))
        return Exec(c, QStringLiteral("INSERT INTO %1 SELECT seq, CONCAT('name ', seq), "
                                      "(seq % 10000) / 100.0, CONCAT('c', seq % 100), "
                                      "TIMESTAMPADD(MICROSECOND, seq * 1000003, "
                                      "'2020-01-01 00:00:00') FROM seq_1_to_%2")
                           .arg(kTable)
                           .arg(rows));
    const QString values = QStringLiteral("x, 'name ' || x, (x % 10000) / 100.0, 'c' || (x % 100)");
    if (dbms == QLatin1String("PostgreSQL"))
        return Exec(c, QStringLiteral("INSERT INTO %1 SELECT %2, TIMESTAMP '2020-01-01' + x * "
                                      "INTERVAL '1.000003 second' FROM generate_series(1, %3) x")
                           .arg(kTable, values)
                           .arg(rows));
    return Exec(c, QStringLiteral("INSERT INTO %1 WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                                  "SELECT x + 1 FROM c WHERE x < %3) SELECT %2, strftime('%Y-%m-%d "
                                  "%H:%M:%f', '2020-01-01', '+' || x || ' seconds') FROM c")
                       .arg(kTable, values)
                       .arg(rows));
}

// The DBMS's own dump of the table into the file.
bool Dump(const QString& dbms, const QString& dsn, const QString& file)
{
    return kqbench::DbClient(dbms, dsn).Dump(kTable, file);
}

using kqbench::Median;
using kqbench::Seconds;

bool RunOne(const QString& dbms, const QString& dsn, int rows)
{
    QTemporaryDir dir;
    KQConnection c;
    if (!dir.isValid() || c.Open(dsn) != 1 || !MakeTable(c, dbms, rows)) {
        std::fprintf(stderr, "%s: cannot open or make the table\n", qPrintable(dbms));
        return false;
    }
    KQTableInfo table;
    table.m_connection = &c;
    table.m_name = kTable;
    const QString backup = dir.filePath(QStringLiteral("table.bsq"));
    const QString dump = dir.filePath(QStringLiteral("table.sql"));
    KQBackupRequestInfo request;
    request.fileName = backup;
    request.objectKind = KQ_OBJ_TABLE;
    const QStringList names{kTable};
    QString error;
    if (KQBackupTableData(&table, nullptr, &names, &request, &error) != 1 ||
        !Dump(dbms, dsn, dump)) {
        std::fprintf(stderr, "%s: the backup or the dump failed: %s\n", qPrintable(dbms),
                     qPrintable(error));
        return false;
    }
    const kqbench::DbClient client(dbms, dsn);
    std::vector<double> restore, floor;
    for (int run = 0; run < 3; ++run) {
        // Emptied as the floor's load finds its table: new, with no rows a DELETE just left
        // behind for the server to step over (SQLite's DELETE of every row empties the file's
        // table at once).
        if (!Exec(c, (dbms == QLatin1String("SQLite") ? QStringLiteral("DELETE FROM ")
                                                        : QStringLiteral("TRUNCATE TABLE ")) +
                         kTable))
            return false;
        QString sql;
        auto start = kqbench::Clock::now();
        const int applied = KQApplySavedSql(&table, backup, 0, &error, &sql, nullptr);
        restore.push_back(Seconds(start));
        if (applied != 1 || Count(c) != rows) {
            std::fprintf(stderr, "%s: the restore failed: %s\n%s\n", qPrintable(dbms),
                         qPrintable(error), qPrintable(sql.left(300)));
            return false;
        }
        if (!Exec(c, QStringLiteral("DROP TABLE ") + kTable))
            return false;
        start = kqbench::Clock::now();
        const bool loaded =
            dbms == QLatin1String("SQLite")
                ? client.Run({QStringLiteral(".read ") + dump})
                : dbms == QLatin1String("PostgreSQL")
                      ? client.Run({QStringLiteral("-f"), dump})
                      : client.Run({QStringLiteral("-e"), QStringLiteral("source ") + dump});
        floor.push_back(Seconds(start));
        if (!loaded || Count(c) != rows) {
            std::fprintf(stderr, "%s: the client's load failed\n", qPrintable(dbms));
            return false;
        }
    }
    const double a = Median(restore), f = Median(floor);
    std::printf("%s: %d rows: restore %.3f s, the client's own dump load %.3f s, "
                "restore/floor %.2f\n",
                qPrintable(dbms), rows, a, f, a / f);
    Exec(c, QStringLiteral("DROP TABLE ") + kTable);
    return true;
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
    for (const char* dbms : {"SQLite", "PostgreSQL", "MariaDB"})
        if (only.isEmpty() || only == QByteArray(dbms).toLower())
            ok = RunOne(QString::fromLatin1(dbms),
                        QStringLiteral("KQ_%1_Left").arg(QString::fromLatin1(dbms)), rows) &&
                 ok;
    return ok ? 0 : 1;
}
