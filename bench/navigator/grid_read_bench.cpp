// The data grid's Read all Rows and Save As against the DBMS's own client reading the same rows
// into a file, per data source of the test servers (SQLite, PostgreSQL and MariaDB, the left
// ones):
//   (g) the grid's loader reads every row of the table, ordered by its key, into the grid's row
//       store, and Save As writes them into a text file (the default options: captions, double
//       quotation marks, commas); the read alone is printed too;
//   (f) the floor: the client writes the same rows into a file (psql COPY (SELECT ...) TO
//       STDOUT, mariadb --batch, sqlite3 -csv);
//   (p) the pane's Read all Rows: the grid's reader thread (KQGridReader) hands its batches over
//       to the main thread, which appends each to the grid's model as the data pane does; set
//       beside the loader's own read of (g), which it should take no more than 1.5 times.
// The table is the backup benchmark's (backup_bench makes it: an id, a name of non-ASCII text, a
// decimal, a time stamp, a double, a text NULL in every tenth row). Each phase runs three times,
// alternating with its floor; the medians of the wall times are printed with their ratio, and
// with two sizes the ratio of the grid's times. Exit code 1 when a read or a save fails or
// misses rows.
//
// Run: scripts/testdb start build/release/testdb; source build/release/testdb/env;
//      build/release/bin/backup_bench [rows]   (once, to make the tables)
//      build/release/bin/grid_read_bench [rows [sqlite|postgresql|mariadb]]

#include "bench/support/dbclient.h"
#include "bench/support/timing.h"
#include "compare/reports/listexport.h"
#include "controls/recordgridmodel.h"
#include "controls/rowstore.h"
#include "core/sqlite/sqlitedb.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "navigator/data/gridloader.h"
#include "navigator/data/gridreader.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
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

long long Count(KQConnection& c, const QString& table)
{
    try {
        odbc::Cursor cursor(*c.Database(), QStringLiteral("SELECT COUNT(*) FROM ") + table);
        if (cursor.next())
            return cursor.text(0).value_or(QString()).toLongLong();
    } catch (const std::exception&) {
    }
    return -1;
}

KQTableInfo Describe(KQConnection* c, const QString& table)
{
    KQTableInfo t;
    t.m_connection = c;
    t.m_name = table;
    t.SetKind(KQ_OBJ_TABLE);
    int i = 0;
    for (const char* f : {"id", "name", "amount", "ts", "val", "note"}) {
        KQTableField field;
        field.name = QString::fromLatin1(f);
        field.selectIndex = static_cast<std::int16_t>(i);
        field.ordinal = static_cast<std::int16_t>(i + 1);
        t.AddField(field);
        ++i;
    }
    t.m_orderBy.Add(QStringLiteral("id"), 0);
    return t;
}

// (g): every row through the grid's loader into the grid, then Save As into the file; the
// read's own seconds go to *read.
bool GridReadAndSave(KQConnection& c, const QString& table, long long rows, const QString& file,
                     double* read)
{
    const auto start = kqbench::Clock::now();
    const KQTableInfo info = Describe(&c, table);
    KQGridLoader loader;
    KQGridData grid;
    QString error;
    if (!loader.Load(info, -1, &grid.store, 0, &error)) {
        std::fprintf(stderr, "grid: %s\n", qPrintable(error));
        return false;
    }
    *read = Seconds(start);
    if (grid.store.GetRowCount() != rows) {
        std::fprintf(stderr, "grid: %d rows of %lld\n", grid.store.GetRowCount(), rows);
        return false;
    }
    for (const KQFieldInfo& column : loader.GetColumns())
        grid.InsertColumn(static_cast<int>(grid.columns.size()), column.m_strName);
    KQListExportInfo save;
    save.fileName = file;
    save.list = &grid;
    if (!KQSaveListToFile(&save, &error)) {
        std::fprintf(stderr, "save: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

// (p): the pane's way: the reader thread's batches appended to the model on this thread, each
// hand-over a queued call as in the pane; false when the read fails or misses rows.
bool PaneRead(KQConnection& c, const QString& table, long long rows)
{
    const KQTableInfo info = Describe(&c, table);
    KQGridLoader loader;
    RecordGridModel model;
    KQGridReader reader;
    QEventLoop loop;
    bool ok = false;
    QString error;
    const bool started = reader.Start(
        &loader, &info, 0,
        [&](KQRowStore&& batch) {
            auto* held = new KQRowStore(std::move(batch));
            QMetaObject::invokeMethod(
                &loop,
                [&, held] {
                    std::unique_ptr<KQRowStore> owned(held);
                    model.appendBatch(std::move(*owned));
                    reader.BatchTaken();
                },
                Qt::QueuedConnection);
        },
        [&](bool good, const QString& why) {
            QMetaObject::invokeMethod(
                &loop,
                [&, good, why] {
                    ok = good;
                    error = why;
                    loop.quit();
                },
                Qt::QueuedConnection);
        });
    if (!started)
        return false;
    loop.exec();
    reader.Join();
    if (!ok) {
        std::fprintf(stderr, "pane: %s\n", qPrintable(error));
        return false;
    }
    if (model.rowCount() != rows) {
        std::fprintf(stderr, "pane: %d rows of %lld\n", model.rowCount(), rows);
        return false;
    }
    return true;
}

// (f): the client's own read of the same rows into the file.
bool ClientRead(const kqbench::DbClient& client, const QString& table, const QString& file)
{
    const QString select =
        QStringLiteral("SELECT id, name, amount, ts, val, note FROM %1 ORDER BY id").arg(table);
    if (client.Dbms() == QLatin1String("PostgreSQL"))
        return client.Run({QStringLiteral("-c"),
                           QStringLiteral("COPY (%1) TO STDOUT WITH (FORMAT csv)").arg(select)},
                          file);
    if (client.Dbms() == QLatin1String("MariaDB"))
        return client.Run({QStringLiteral("--batch"), QStringLiteral("--quick"),
                           QStringLiteral("-e"), select},
                          file);
    return client.Run({QStringLiteral("-csv"), select}, file);
}

bool Run(const QString& dbms, long long rows, const QString& folder, double* grid)
{
    const QString dsn = QStringLiteral("KQ_%1_Left").arg(dbms);
    KQConnection c;
    if (c.Open(dsn) != 1) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(dsn));
        return false;
    }
    const QString table = TableName(rows);
    if (Count(c, table) != rows) {
        std::fprintf(stderr, "%s: no table %s of %lld rows (run backup_bench %lld first)\n",
                     qPrintable(dbms), qPrintable(table), rows, rows);
        return false;
    }
    const kqbench::DbClient client(dbms, dsn);
    std::vector<double> times, reads, floor, panes;
    bool ok = true;
    for (int run = 0; run < kRuns && ok; ++run) {
        auto paneStart = kqbench::Clock::now();
        ok = PaneRead(c, table, rows);
        panes.push_back(Seconds(paneStart));
        const QString saved = QStringLiteral("%1/grid-%2.txt").arg(folder).arg(run);
        auto start = kqbench::Clock::now();
        double read = 0;
        ok = GridReadAndSave(c, table, rows, saved, &read);
        times.push_back(Seconds(start));
        reads.push_back(read);
        QFile::remove(saved);
        const QString file = QStringLiteral("%1/client-%2.txt").arg(folder).arg(run);
        start = kqbench::Clock::now();
        ok = ok && ClientRead(client, table, file);
        floor.push_back(Seconds(start));
        QFile::remove(file);
    }
    *grid = Median(times);
    const double f = Median(floor);
    const double r = Median(reads);
    std::printf("%-10s %9lld rows: grid read and Save As %7.3f s (read %7.3f s), client %7.3f s, "
                "%.2fx (read %.2fx)\n",
                qPrintable(dbms), rows, *grid, r, f, f > 0 ? *grid / f : 0.0, f > 0 ? r / f : 0.0);
    const double p = Median(panes);
    std::printf("%-10s %9lld rows: pane's Read all Rows %7.3f s, %.2fx the loader's read\n",
                qPrintable(dbms), rows, p, r > 0 ? p / r : 0.0);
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
        double small = 0, large = 0;
        const long long tenth = rows / 10;
        if (tenth > 0 && !Run(dbms, tenth, dir.path(), &small))
            exit = 1;
        if (!Run(dbms, rows, dir.path(), &large)) {
            exit = 1;
            continue;
        }
        if (small > 0)
            std::printf("%-10s grid read and Save As of %lld rows takes %.2f times that of %lld\n",
                        qPrintable(dbms), rows, large / small, tenth);
    }
    return exit;
}
