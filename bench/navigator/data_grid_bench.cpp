// The data grid's reading on the test servers' PostgreSQL: a table of 5,000,000 rows (id BIGINT
// primary key, name VARCHAR(40) with non-ASCII text, amount NUMERIC(12,2), ts TIMESTAMP(6), val
// DOUBLE PRECISION, big BIGINT, code VARCHAR(8) NULL in every tenth row) and one of 50,000 rows
// of the same shape, made once when missing. Through the grid's loader, its reader thread and
// the grid model, each measure in a fresh child process, median of three runs:
//   (1) "show this table" to 20 rows in the model (the count included) against Read all Rows
//       to the end of the same table in the same process: at most 0.1 times;
//   (2) the peak resident growth while the first 20 rows of the big table are shown: at most
//       that of the small table + 4 MB;
//   (3) after Read all Rows of the big table, the resident growth: at most 1.25 times the row
//       store's own bytes + 32 MB (no second copy of the rows in batches, queues or the driver).
//       The store's own bytes are measured, not counted: the resident memory it gives back when
//       the grid lets its rows go (the store's own count, KQRowStore::GetKeptBytes, takes every
//       block it adopted from a batch as full and is printed only for information).
// Prints each ratio; exit code 1 when a limit is missed. Run by hand:
//     scripts/testdb start build/release/testdb
//     build/release/bin/data_grid_bench [bigRows [smallRows]]

#include "bench/support/childprocess.h"
#include "bench/support/procmemory.h"
#include "bench/support/sqlexec.h"
#include "bench/support/timing.h"
#include "controls/recordgridmodel.h"
#include "controls/rowstore.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "navigator/data/gridloader.h"
#include "navigator/data/gridreader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using kqbench::PeakMemory;
using kqbench::Resident;
using kqbench::StartMemory;
using kqbench::StatusKb;

const QString kDsn = QStringLiteral("KQ_PostgreSQL_Left");
constexpr int kRuns = 3;

QString TableName(long long rows)
{
    return QStringLiteral("kq59_grid_%1").arg(rows);
}

using kqbench::Exec;

// Makes the table when it is missing or holds another number of rows.
bool EnsureTable(KQConnection& c, long long rows)
{
    const QString table = TableName(rows);
    std::int64_t changed = -1;
    QString error;
    std::optional<std::int64_t> count;
    if (c.ExecBound(QStringLiteral("SELECT COUNT(*) FROM ") + table, {}, &changed, &error,
                    &count) == 1 &&
        count && *count == rows)
        return true;
    std::printf("making %s (%lld rows)...\n", qPrintable(table), rows);
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    // The rows in steps of a million (each statement well inside the connection's time-out on a
    // busy machine), the key's index built once at the end.
    bool made = Exec(c, QStringLiteral("DROP TABLE IF EXISTS ") + table) &&
                Exec(c, QStringLiteral("CREATE TABLE %1 (id BIGINT NOT NULL, name VARCHAR(40), "
                                       "amount NUMERIC(12,2), ts TIMESTAMP(6), val DOUBLE "
                                       "PRECISION, big BIGINT, code VARCHAR(8))")
                            .arg(table));
    constexpr long long kStep = 1000000;
    for (long long from = 1; made && from <= rows; from += kStep) {
        const long long to = std::min(rows, from + kStep - 1);
        made = Exec(c, QStringLiteral("INSERT INTO %1 SELECT g, 'Grüße Nº ' || g, (g % 100000) / "
                                      "100.0, TIMESTAMP '2024-01-01 00:00:00' + g * INTERVAL "
                                      "'1 second', g / 7.0, g::BIGINT * 1000003, CASE WHEN g % 10 "
                                      "= 0 THEN NULL ELSE 'c' || (g % 1000) END FROM "
                                      "generate_series(%2::BIGINT, %3) AS g")
                           .arg(table)
                           .arg(from)
                           .arg(to));
    }
    made = made && Exec(c, QStringLiteral("ALTER TABLE %1 ADD PRIMARY KEY (id)").arg(table)) &&
           Exec(c, QStringLiteral("ANALYZE ") + table);
    std::printf("made in %.1f s\n", static_cast<double>(timer.elapsed()) / 1000.0);
    return made;
}

KQTableInfo Describe(KQConnection* c, const QString& table)
{
    KQTableInfo t;
    t.m_connection = c;
    t.m_name = table;
    t.SetKind(KQ_OBJ_TABLE);
    std::int16_t i = 0;
    for (const char* name : {"id", "name", "amount", "ts", "val", "big", "code"}) {
        KQTableField f;
        f.name = QString::fromLatin1(name);
        f.selectIndex = i;
        f.ordinal = static_cast<std::int16_t>(++i);
        t.AddField(f);
    }
    t.m_orderBy.Add(QStringLiteral("id"), 0);
    return t;
}

// One child: "first <table>" or "all <table>"; prints "key value" lines.
int Child(const QString& mode, const QString& table)
{
    KQConnection c;
    if (c.Open(kDsn) != 1) {
        std::fprintf(stderr, "cannot connect %s\n", qPrintable(kDsn));
        return 2;
    }
    KQTableInfo t = Describe(&c, table);
    RecordGridModel model;
    for (const KQTableField& f : t.Fields())
        model.InsertColumn(model.GetColumnCount(), f.name);
    KQGridLoader loader;
    const long long before = StartMemory();
    QElapsedTimer timer;
    timer.start();
    KQRowStore first;
    QString error;
    if (loader.Load(t, 19, &first, 0, &error) != 1) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    model.appendBatch(std::move(first));
    model.ResetItemCount();
    const double firstSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (model.GetRowCount() != 20) {
        std::fprintf(stderr, "%d rows shown, 20 expected\n", model.GetRowCount());
        return 2;
    }
    std::printf("first %.6f\nfirstpeak %lld\n", firstSeconds, PeakMemory() - before);
    if (mode == QLatin1String("first"))
        return 0;

    // Read all Rows: the reader thread hands batches to this thread's event loop.
    KQGridReader reader;
    timer.restart();
    bool ok = true;
    QObject receiver;
    reader.Start(
        &loader, &t, model.GetRowCount(),
        [&](KQRowStore&& batch) {
            auto* rows = new KQRowStore(std::move(batch));
            QMetaObject::invokeMethod(
                &receiver,
                [&, rows] {
                    std::unique_ptr<KQRowStore> owned(rows);
                    model.appendBatch(std::move(*owned));
                    reader.BatchTaken();
                },
                Qt::QueuedConnection);
        },
        [&](bool done, const QString& text) {
            QMetaObject::invokeMethod(
                &receiver,
                [&, done, text] {
                    ok = done;
                    if (!done)
                        std::fprintf(stderr, "%s\n", qPrintable(text));
                    QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        });
    QCoreApplication::exec();
    reader.Join();
    model.ResetItemCount();
    const double allSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const long long peak = PeakMemory() - before;
    malloc_trim(0);
    const long long full = Resident();
    const int rows = model.GetRowCount();
    const std::size_t counted = model.Data().store.GetKeptBytes();
    // The rows go as the grid lets them go: what comes back is the store's own.
    model.adoptData(nullptr);
    malloc_trim(0);
    const long long store = full - Resident();
    std::printf("all %.6f\nrows %d\nkept %lld\ncounted %zu\ngrowth %lld\nallpeak %lld\n",
                allSeconds, rows, store, counted, full - before, peak);
    return ok ? 0 : 2;
}

// Runs a child of this program and reads its "key value" lines.
bool RunChild(const QString& mode, const QString& table, std::map<std::string, double>* out)
{
    QByteArray output;
    int exitCode = 0;
    if (!kqbench::RunSelf({QStringLiteral("--child"), mode, table}, &output, &exitCode) ||
        exitCode != 0) {
        std::fprintf(stderr, "child %s %s failed\n", qPrintable(mode), qPrintable(table));
        return false;
    }
    for (const auto& [name, value] : kqbench::NamedFigures(output))
        (*out)[name] = value;
    return true;
}

using kqbench::Median;

} // namespace

int main(int argc, char** argv)
{
    kqbench::UseTestDataSources();
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--child")
        return Child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (!kqbench::HaveTestDataSources())
        return 2;
    const long long bigRows = argc > 1 ? std::max(1000LL, std::atoll(argv[1])) : 5000000LL;
    const long long smallRows = argc > 2 ? std::max(100LL, std::atoll(argv[2])) : 50000LL;
    {
        KQConnection c;
        if (c.Open(kDsn) != 1 || !EnsureTable(c, bigRows) || !EnsureTable(c, smallRows))
            return 2;
    }
    const QString big = TableName(bigRows);
    const QString small = TableName(smallRows);
    std::vector<double> ratio, bigPeak, smallPeak, growth, allowed;
    for (int run = 0; run < kRuns; ++run) {
        std::map<std::string, double> all, first;
        if (!RunChild(QStringLiteral("all"), big, &all) ||
            !RunChild(QStringLiteral("first"), small, &first))
            return 2;
        if (static_cast<long long>(all["rows"]) != bigRows) {
            std::fprintf(stderr, "%.0f rows read, %lld expected\n", all["rows"], bigRows);
            return 1;
        }
        ratio.push_back(all["first"] / all["all"]);
        bigPeak.push_back(all["firstpeak"]);
        smallPeak.push_back(first["firstpeak"]);
        growth.push_back(all["growth"]);
        allowed.push_back(1.25 * all["kept"] + 32.0 * 1024 * 1024);
        std::printf("run %d: first 20 rows %.4f s, all rows %.2f s; first-rows peak %.1f MB "
                    "(small %.1f MB); growth after all %.1f MB (peak %.1f MB), the store's own "
                    "%.1f MB (it counts %.1f MB)\n",
                    run + 1, all["first"], all["all"], all["firstpeak"] / 1048576.0,
                    first["firstpeak"] / 1048576.0, all["growth"] / 1048576.0,
                    all["allpeak"] / 1048576.0, all["kept"] / 1048576.0,
                    all["counted"] / 1048576.0);
        std::fflush(stdout);
    }
    const double r1 = Median(ratio);
    const double peakBig = Median(bigPeak);
    const double peakSmall = Median(smallPeak);
    const double g = Median(growth);
    const double limit = Median(allowed);
    const bool ok1 = r1 <= 0.1;
    const bool ok2 = peakBig <= peakSmall + 4.0 * 1024 * 1024;
    const bool ok3 = g <= limit;
    std::printf("(1) first 20 rows / all rows: %.4f (limit 0.1) %s\n", r1, ok1 ? "met" : "MISSED");
    std::printf("(2) first-rows peak growth, %lld rows vs %lld rows: %.1f MB vs %.1f MB "
                "(limit +4 MB) %s\n",
                bigRows, smallRows, peakBig / 1048576.0, peakSmall / 1048576.0,
                ok2 ? "met" : "MISSED");
    std::printf("(3) growth after all rows / allowed: %.1f MB / %.1f MB (ratio %.3f) %s\n",
                g / 1048576.0, limit / 1048576.0, limit > 0 ? g / limit : 0.0,
                ok3 ? "met" : "MISSED");
    return ok1 && ok2 && ok3 ? 0 : 1;
}
