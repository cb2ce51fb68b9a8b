// The XML comparison report's data pass against the comparison it is built on, per data-source
// pair of the test servers (SQLite and PostgreSQL): time and peak memory of
//   (a) the comparison's merge of the two tables with a sink that only counts;
//   (w) a buffer of the finished report's size written through QSaveFile in 1 MiB writes;
//   (b) the XML report of the same tables with the default data options (identical rows
//       written too).
// The phases alternate, `runs` times each (at least three). The program exits non-zero when
// (b)'s best run takes more than 1.3 times the best (a) plus the best (w), or when (b)'s peak
// memory growth exceeds (a)'s by more than 16 MiB (rows are streamed, never held).
//
// Run: scripts/testdb start build/release/testdb;
//      build/release/bin/xml_report_bench [rows [sqlite|postgresql [runs]]]

#include "bench/support/childprocess.h"
#include "bench/support/comparepair.h"
#include "bench/support/procmemory.h"
#include "bench/support/timing.h"
#include "compare/reports/comparetofilejob.h"
#include "compare/merge/datamerge.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "core/sqlite/sqlitedb.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/schema/tableinfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using kqbench::PeakMemory;
using kqbench::StartMemory;
using kqbench::StatusKb;

using kqbench::Describe;
using kqbench::MakeTable;

const QString kTable = QStringLiteral("kq42_bench");

class CountingSink : public KQDataMergeSink
{
public:
    void Pair(int result, const KQMergeRow&, const KQMergeRow&, KQMergeStepReport&) override
    {
        ++(result == 0 ? identical : different);
    }
    void LeftOnly(const KQMergeRow&, const KQMergeRow*, KQMergeStepReport&) override { ++missing; }
    void RightOnly(const KQMergeRow&, const KQMergeRow*, KQMergeStepReport&) override { ++missing; }
    long long identical = 0, different = 0, missing = 0;
};

struct Figures
{
    double seconds = 0;
    long long peakGrowth = 0;
};

template <class Work> Figures Measure(Work work)
{
    const long long base = StartMemory();
    const auto start = kqbench::Clock::now();
    work();
    Figures f;
    f.seconds = kqbench::Seconds(start);
    f.peakGrowth = PeakMemory() - base;
    return f;
}

double Best(const std::vector<Figures>& runs)
{
    double best = 1e300;
    for (const Figures& f : runs)
        best = std::min(best, f.seconds);
    return best;
}

long long Peak(const std::vector<Figures>& runs)
{
    long long peak = 0;
    for (const Figures& f : runs)
        peak = std::max(peak, f.peakGrowth);
    return peak;
}

bool RunPair(const char* name, bool postgres, const QString& leftDsn, const QString& rightDsn,
             int rows, int runs)
{
    std::printf("== %s, %d rows, %d runs of each phase\n", name, rows, runs);
    const kqbench::Dbms dbms = postgres ? kqbench::Dbms::PostgreSQL : kqbench::Dbms::SQLite;
    KQConnection left, right;
    if (left.Open(leftDsn) != 1 || right.Open(rightDsn) != 1 ||
        !MakeTable(left, dbms, true, rows, kTable) ||
        !MakeTable(right, dbms, false, rows, kTable)) {
        std::printf("  cannot prepare the pair\n");
        return false;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.xml"));
    std::vector<Figures> a, w, b;
    long long reportSize = 0;
    bool ok = true;
    for (int run = 0; run < runs; ++run) {
        KQTableInfo lt, rt;
        a.push_back(Measure([&] {
            Describe(lt, &left, kTable);
            Describe(rt, &right, kTable);
            KQMergeSetup setup;
            setup.left = &lt;
            setup.right = &rt;
            setup.rowIdentifiers = true;
            KQDataMerge merge(setup, nullptr, nullptr);
            merge.Prepare();
            CountingSink sink;
            if (!merge.Open() || merge.Run(sink) != KQMergeEnd::Complete)
                ok = false;
        }));
        b.push_back(Measure([&] {
            KQCompareToFileSetup setup;
            setup.type = KQ_REPORT_DATA;
            Describe(setup.left, &left, kTable);
            Describe(setup.right, &right, kTable);
            setup.path = path;
            KQCompareToFileJob job(setup);
            AtomicCompareProgress progress;
            if (job.execute(progress) != KQCompareOutcome::Complete)
                ok = false;
        }));
        reportSize = QFileInfo(path).size();
        w.push_back(Measure([&] {
            QSaveFile file(dir.filePath(QStringLiteral("plain.xml")));
            if (!file.open(QIODevice::WriteOnly))
                ok = false;
            const QByteArray block(1 << 20, 'x');
            for (long long written = 0; written < reportSize; written += block.size())
                file.write(block.constData(),
                           std::min<long long>(block.size(), reportSize - written));
            if (!file.flush() || !file.commit())
                ok = false;
        }));
    }
    const double ratio = Best(b) / (Best(a) + Best(w));
    const double memory =
        static_cast<double>(Peak(b)) / static_cast<double>(Peak(a) + (16LL << 20));
    std::printf("  (a) merge, counting   %7.3f s best, peak +%lld MB\n", Best(a), Peak(a) >> 20);
    std::printf("  (w) write %5lld MB     %7.3f s best\n", reportSize >> 20, Best(w));
    std::printf("  (b) XML data pass     %7.3f s best, peak +%lld MB\n", Best(b), Peak(b) >> 20);
    std::printf("  (b) / ((a) + (w)) = %.2f (at most 1.3) %s\n", ratio,
                ratio <= 1.3 ? "ok" : "SLOW");
    std::printf("  peak (b) / ((a) + 16 MB) = %.2f (at most 1) %s\n", memory,
                memory <= 1.0 ? "ok" : "OVER");
    if (!ok)
        std::printf("  a run FAILED\n");
    return ok && ratio <= 1.3 && memory <= 1.0;
}

} // namespace

int main(int argc, char** argv)
{
    KQSqliteStartup();
    kqbench::UseTestDataSources();
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 200000;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]).toLower() : QByteArray();
    const int runs = argc > 3 ? std::max(3, std::atoi(argv[3])) : 3;
    if (!kqbench::HaveTestDataSources())
        return 2;
    bool ok = true;
    if (only.isEmpty() || only == "sqlite")
        ok = RunPair("SQLite", false, QStringLiteral("KQ_SQLite_Left"),
                     QStringLiteral("KQ_SQLite_Right"), rows, runs) &&
             ok;
    if (only.isEmpty() || only == "postgresql")
        ok = RunPair("PostgreSQL", true, QStringLiteral("KQ_PostgreSQL_Left"),
                     QStringLiteral("KQ_PostgreSQL_Right"), rows, runs) &&
             ok;
    return ok ? 0 : 1;
}
