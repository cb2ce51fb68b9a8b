// The synchronization of one table pair against the data comparison it is built on, per
// data-source pair of the test servers (SQLite and PostgreSQL), on the tables of the data
// comparison benchmark (1,000,000 rows by default, about 1% differing, missing or extra):
//   (c) the comparison without identical rows;
//   (s) the synchronization with all three row actions into a command file (no report).
// Each phase runs in a child process of its own, three times, the phases alternating; the
// child's peak resident memory comes from wait4. Prints the medians and exits 1 when
//   (s) takes more than 1.3 times (c), or
//   (s) peaks more than 1.2 times (c)'s peak memory, or
//   a phase fails or finds other counts than the tables hold.
//
// Run: scripts/testdb start build/release/testdb;
//      build/release/bin/sync_bench [rows [sqlite|postgresql]]

#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "core/options/comparisonoptions.h"
#include "core/sqlite/sqlitedb.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/schema/tableinfo.h"
#include "flows/singlesynchro.h"
#include "sync/syncoptions.h"

#include "bench/support/childprocess.h"
#include "bench/support/comparepair.h"
#include "bench/support/timing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The data comparison benchmark's pair of tables, so that either program finds them made.
using kqbench::Describe;

struct Expected
{
    long long different = 0, leftOnly = 0, rightOnly = 0;
};

Expected Counts(int rows)
{
    Expected e;
    for (int x = 1; x <= rows; ++x) {
        e.different += x % 300 == 0;
        e.leftOnly += x % 300 == 100;
        e.rightOnly += x % 300 == 200;
    }
    return e;
}

// One phase in this (child) process: its seconds, or a negative number when it failed or
// found other counts.
double Phase(bool sync, const QString& leftDsn, const QString& rightDsn, int rows)
{
    KQConnection l, r;
    if (l.Open(leftDsn) != 1 || r.Open(rightDsn) != 1)
        return -1;
    KQTableInfo lt, rt;
    Describe(lt, &l);
    Describe(rt, &r);
    const Expected e = Counts(rows);
    const auto start = kqbench::Clock::now();
    bool right = false;
    if (sync) {
        const QString path = QDir::tempPath() + QStringLiteral("/kq_sync_bench_%1.bsq").arg(getpid());
        KQCompareStop stop;
        AtomicCompareProgress progress;
        KQSyncOptions o;
        o.direction = 2;
        o.insertMissing = o.modifyDifferent = o.deleteSuperfluous = 1;
        o.scriptPath = path;
        o.leftTable = &lt;
        o.rightTable = &rt;
        o.stopFlag = &stop;
        o.progressWnd = &progress;
        const int result = KQPrepareSingleSynchro(&o, KQComparisonOptions(), 0);
        right = result == 1 && o.differencesFound == e.different + e.leftOnly + e.rightOnly;
        if (!right)
            std::fprintf(stderr, "synchronization: %d, %d differences: %s\n", result,
                         o.differencesFound, qPrintable(o.errorText));
        QFile::remove(path);
    } else {
        KQDataCompareJob job;
        job.left = &lt;
        job.right = &rt;
        job.options.nDataShowIdentical = 0;
        AtomicCompareProgress progress;
        KQCompareStop stop;
        KQDataCompareResult result;
        KQRunDataComparison(job, progress, stop, result);
        right = result.outcome == KQCompareOutcome::Complete && result.different == e.different &&
                result.leftOnly == e.leftOnly && result.rightOnly == e.rightOnly;
    }
    const double seconds = kqbench::Seconds(start);
    return right ? seconds : -1;
}

struct Figures
{
    double seconds = -1;
    long long peakKb = 0;
};

// Runs a phase in a child process.
Figures InChild(bool sync, const QString& leftDsn, const QString& rightDsn, int rows)
{
    Figures f;
    double seconds = -1;
    long long peakKb = 0;
    if (kqbench::InForkedChild([&] { return Phase(sync, leftDsn, rightDsn, rows); }, &seconds,
                               &peakKb)) {
        f.seconds = seconds;
        f.peakKb = peakKb;
    }
    return f;
}

using kqbench::Median;

bool RunPair(const char* title, bool postgres, const QString& leftDsn, const QString& rightDsn,
             int rows)
{
    {
        const kqbench::Dbms dbms = postgres ? kqbench::Dbms::PostgreSQL : kqbench::Dbms::SQLite;
        KQConnection l, r;
        if (l.Open(leftDsn) != 1 || r.Open(rightDsn) != 1 ||
            !kqbench::MakeTable(l, dbms, true, rows) || !kqbench::MakeTable(r, dbms, false, rows)) {
            std::fprintf(stderr, "%s: the tables cannot be made\n", title);
            return false;
        }
    }
    std::vector<double> time[2], peak[2];
    for (int run = 0; run < 3; ++run)
        for (const bool sync : {false, true}) {
            const Figures f = InChild(sync, leftDsn, rightDsn, rows);
            if (f.seconds < 0) {
                std::fprintf(stderr, "%s: the %s failed\n", title,
                             sync ? "synchronization" : "comparison");
                return false;
            }
            time[sync].push_back(f.seconds);
            peak[sync].push_back(static_cast<double>(f.peakKb));
        }
    const double timeRatio = Median(time[1]) / Median(time[0]);
    const double peakRatio = Median(peak[1]) / Median(peak[0]);
    std::printf("%s, %d rows: comparison %.2f s, %.0f MB; synchronization %.2f s, %.0f MB; "
                "time %.2f (limit 1.3), peak memory %.2f (limit 1.2)\n",
                title, rows, Median(time[0]), Median(peak[0]) / 1024, Median(time[1]),
                Median(peak[1]) / 1024, timeRatio, peakRatio);
    return timeRatio <= 1.3 && peakRatio <= 1.2;
}

} // namespace

int main(int argc, char** argv)
{
    KQSqliteStartup();
    kqbench::UseTestDataSources();
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 1000000;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]).toLower() : QByteArray();
    if (!kqbench::HaveTestDataSources())
        return 2;
    bool ok = true;
    if (only.isEmpty() || only == "sqlite")
        ok = RunPair("SQLite", false, QStringLiteral("KQ_SQLite_Left"),
                     QStringLiteral("KQ_SQLite_Right"), rows) &&
             ok;
    if (only.isEmpty() || only == "postgresql")
        ok = RunPair("PostgreSQL", true, QStringLiteral("KQ_PostgreSQL_Left"),
                     QStringLiteral("KQ_PostgreSQL_Right"), rows) &&
             ok;
    return ok ? 0 : 1;
}
