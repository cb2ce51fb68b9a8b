// The table backup against the DBMS's own dump of the same table, per data source of the test
// servers (SQLite, PostgreSQL and MariaDB, the left ones):
//   (b) KQBackupTableData of the table into a command file (a new file each run);
//   (f) the floor: the DBMS's own dump of that table into a file (pg_dump -t, mariadb-dump,
//       sqlite3 .dump).
// The table (an id, a name of non-ASCII text, a decimal, a time stamp, a double, a text NULL in
// every tenth row) is made once per size. Each phase runs three times, alternating with its
// floor; the medians of the wall times are printed with their ratio. With two sizes the ratio of
// the backup's times shows whether it grows linearly. Exit code 1 when a backup fails or writes
// another count of records, or when a backup takes more than 2 times its floor.
//
// Run: scripts/testdb start build/release/testdb; source build/release/testdb/env;
//      build/release/bin/backup_bench [rows [sqlite|postgresql|mariadb]]
// (rows: 1,000,000 by default, and a tenth of that for the linearity).

#include "core/records/commandfile.h"
#include "core/sqlite/sqlitedb.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "tools/brimlet.h"
#include "sync/restore/tablebackup.h"

#include "bench/support/dbclient.h"
#include "bench/support/sqlexec.h"
#include "bench/support/timing.h"
#include "tests/support/serverclient.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using kqbench::Median;
using kqbench::Seconds;

constexpr int kRuns = 3;

QString TableName(long long rows)
{
    return QStringLiteral("kq117_backup_%1").arg(rows);
}

using kqbench::Exec;
using kqbench::TableRows;

// The table of that many rows, made by the DBMS itself when it is missing or of another size.
bool MakeTable(KQConnection& c, const QString& dbms, long long rows)
{
    const QString t = TableName(rows);
    if (TableRows(c, t) == rows)
        return true;
    std::printf("making the %s table of %lld rows\n", qPrintable(dbms), rows);
    c.ExecDirect(QStringLiteral("DROP TABLE ") + t, nullptr);
    const bool maria = dbms == QLatin1String("MariaDB");
    const bool pg = dbms == QLatin1String("PostgreSQL");
    if (!Exec(c, QStringLiteral("CREATE TABLE %1 (id BIGINT NOT NULL PRIMARY KEY, name "
                                "VARCHAR(40), amount NUMERIC(12,2), ts %2, val DOUBLE "
                                "PRECISION, note TEXT)%3")
                     .arg(t, maria ? QStringLiteral("DATETIME(6)") : QStringLiteral("TIMESTAMP"),
                          maria ? QStringLiteral(" ENGINE=InnoDB CHARACTER SET utf8mb4")
                                : QString())))
        return false;
    if (maria)
        return Exec(c, QStringLiteral("INSERT INTO %1 SELECT seq, CONCAT('n\xC3\xA4me ', seq), "
                                      "(seq % 10000) / 100.0, TIMESTAMP'2020-01-01 00:00:00' + "
                                      "INTERVAL seq SECOND, seq * 0.5, CASE WHEN seq % 10 = 0 "
                                      "THEN NULL ELSE CONCAT('note ', seq) END FROM seq_1_to_%2")
                           .arg(t)
                           .arg(rows));
    if (pg)
        return Exec(c, QStringLiteral("INSERT INTO %1 SELECT x, 'n\xC3\xA4me ' || x, (x % 10000) "
                                      "/ 100.0, TIMESTAMP '2020-01-01' + x * INTERVAL '1 second', "
                                      "x * 0.5, CASE WHEN x % 10 = 0 THEN NULL ELSE 'note ' || x "
                                      "END FROM generate_series(1, %2) x")
                           .arg(t)
                           .arg(rows));
    return Exec(c, QStringLiteral("INSERT INTO %1 WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                                  "SELECT x + 1 FROM c WHERE x < %2) SELECT x, 'n\xC3\xA4me ' || "
                                  "x, (x % 10000) / 100.0, datetime('2020-01-01', '+' || x || ' "
                                  "seconds'), x * 0.5, CASE WHEN x % 10 = 0 THEN NULL ELSE "
                                  "'note ' || x END FROM c")
                       .arg(t)
                       .arg(rows));
}

// (f): the DBMS's own dump of the table into the file.
bool Dump(const QString& dbms, const QString& dsn, const QString& table, const QString& file)
{
    return kqbench::DbClient(dbms, dsn).Dump(table, file);
}

// (b): the backup of the table into the file; false when it fails.
bool Backup(KQConnection& c, const QString& table, const QString& file)
{
    KQTableInfo t;
    t.m_connection = &c;
    KQBackupRequestInfo request;
    request.fileName = file;
    request.objectKind = KQ_OBJ_TABLE;
    const QStringList names{table};
    QString error;
    if (!KQBackupTableData(&t, nullptr, &names, &request, &error, false)) {
        std::fprintf(stderr, "backup: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

// Whether the file holds one record a row.
bool HoldsEveryRow(const QString& file, long long rows)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    KQCommandFileReader reader(&f);
    KQSqlCommandInfo command;
    long long records = 0;
    while (reader.ReadNext(command) == KQCommandFileReader::Result::Record)
        ++records;
    if (records != rows) {
        std::fprintf(stderr, "backup: %lld records of %lld rows\n", records, rows);
        return false;
    }
    return true;
}

struct Result
{
    double backup = 0;
    double floor = 0;
};

bool Run(const QString& dbms, long long rows, const QString& folder, Result* out)
{
    const QString dsn = QStringLiteral("KQ_%1_Left").arg(dbms);
    KQConnection c;
    if (c.Open(dsn) != 1) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(dsn));
        return false;
    }
    if (!MakeTable(c, dbms, rows))
        return false;
    const QString table = TableName(rows);
    std::vector<double> backup, floor;
    bool ok = true;
    for (int run = 0; run < kRuns && ok; ++run) {
        const QString file = QStringLiteral("%1/backup-%2.bsq").arg(folder).arg(run);
        auto start = kqbench::Clock::now();
        ok = Backup(c, table, file);
        backup.push_back(Seconds(start));
        ok = ok && HoldsEveryRow(file, rows);
        QFile::remove(file);
        const QString dump = QStringLiteral("%1/dump-%2.sql").arg(folder).arg(run);
        start = kqbench::Clock::now();
        ok = ok && Dump(dbms, dsn, table, dump);
        floor.push_back(Seconds(start));
        QFile::remove(dump);
    }
    out->backup = Median(backup);
    out->floor = Median(floor);
    std::printf("%-10s %9lld rows: backup %7.3f s, own dump %7.3f s, %.2fx\n", qPrintable(dbms),
                rows, out->backup, out->floor, out->floor > 0 ? out->backup / out->floor : 0.0);
    std::fflush(stdout);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // SQLite in the program's threading mode (no mutex per connection), as the program runs.
    KQSqliteStartup();
    QCoreApplication app(argc, argv);
    const long long rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const QString only = argc > 2 ? QString::fromLatin1(argv[2]).toLower() : QString();
    QTemporaryDir dir;
    if (rows <= 0 || !dir.isValid())
        return 2;
    int exit = 0;
    for (const char* name : {"SQLite", "PostgreSQL", "MariaDB"}) {
        const QString dbms = QLatin1String(name);
        if (!only.isEmpty() && dbms.toLower() != only)
            continue;
        Result large, small;
        const long long tenth = rows / 10;
        if (tenth > 0 && !Run(dbms, tenth, dir.path(), &small))
            exit = 1;
        if (!Run(dbms, rows, dir.path(), &large)) {
            exit = 1;
            continue;
        }
        if (small.backup > 0)
            std::printf("%-10s backup of %lld rows takes %.2f times that of %lld\n",
                        qPrintable(dbms), rows, large.backup / small.backup, tenth);
        if (large.floor > 0 && large.backup > 2 * large.floor)
            exit = 1;
    }
    return exit;
}
