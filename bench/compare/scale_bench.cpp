// The display comparison at scale: a SQLite pair of `rows` rows a side (default 10,000,000; 7
// columns, every third row differing, 1% of the rows missing on each side), made once in the
// test servers' SQLite data sources, compared in two child processes:
//   (d) the display run, every row kept (identical ones too), the rows past the row store's
//       threshold going to its file;
//   (l) the run that keeps no identical rows.
// Each child prints its time and its peak resident memory; the program prints the figures and
// the ratios d / l and exits 1 when the memory ratio is above 3 or the time ratio above 1.3 (or
// a run failed or counted wrongly). The machine's load (/proc/loadavg) is printed beside them.
//
// Run: scripts/testdb start build/release/testdb;
//      build/release/bin/scale_bench [rows]        (scale_bench 100000000 for the big pair)
// The tables take about 70 bytes a row a side on disk; the rows' file of the display run about
// 150 bytes a row a side, in the user's cache folder unless KQ_ROWS_FOLDER names another.

#include "bench/support/childprocess.h"
#include "bench/support/comparepair.h"
#include "bench/support/procmemory.h"
#include "bench/support/timing.h"
#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "controls/recordgridmodel.h"
#include "controls/rowstore.h"
#include "core/sqlite/sqlitedb.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/schema/tableinfo.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using kqbench::StatusKb;

const QString kTable = QStringLiteral("kq66_scale");

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string line;
    std::getline(in, line);
    return line;
}

using kqbench::Count;
using kqbench::Exec;

// The rows x of a side: the left side lacks x % 100 == 1, the right side x % 100 == 2; the
// right side's amount differs where x % 3 == 0.
struct Expected
{
    long long left = 0, right = 0, different = 0, leftOnly = 0, rightOnly = 0;
    explicit Expected(long long rows)
    {
        for (long long x = 1; x <= rows; ++x) {
            const bool l = x % 100 != 1, r = x % 100 != 2;
            left += l;
            right += r;
            leftOnly += l && !r;
            rightOnly += r && !l;
            different += l && r && x % 3 == 0;
        }
    }
};

bool MakeTable(KQConnection& c, bool leftSide, long long rows, long long expected)
{
    if (Count(c, QStringLiteral("SELECT COUNT(*) FROM ") + kTable) == expected &&
        Count(c, QStringLiteral("SELECT MAX(id) FROM ") + kTable) <= rows)
        return true;
    std::printf("making the %s table of %lld rows\n", leftSide ? "left" : "right", expected);
    std::fflush(stdout);
    QString error;
    c.ExecDirect(QStringLiteral("DROP TABLE ") + kTable, &error);
    if (!Exec(c, QStringLiteral("CREATE TABLE %1 (id BIGINT PRIMARY KEY, name VARCHAR(40), amount "
                                "NUMERIC(12,2), ts TIMESTAMP, val DOUBLE PRECISION, big BIGINT, "
                                "code VARCHAR(10))")
                     .arg(kTable)))
        return false;
    const QString missing = leftSide ? QStringLiteral("1") : QStringLiteral("2");
    const QString extra =
        leftSide ? QStringLiteral("0") : QStringLiteral("CASE WHEN x % 3 = 0 THEN 1 ELSE 0 END");
    return Exec(c, QStringLiteral("INSERT INTO %1 WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                                  "SELECT x + 1 FROM c WHERE x < %3) SELECT x, 'name ' || x, "
                                  "(x % 10000) / 100.0 + %2, datetime('2020-01-01', '+' || x || "
                                  "' seconds'), x * 0.5, x * 1000, 'c' || (x % 100) FROM c "
                                  "WHERE x % 100 <> %4")
                       .arg(kTable, extra)
                       .arg(rows)
                       .arg(missing));
}

// A child's run: prints "seconds peak-bytes file-bytes kept-rows ok".
int Child(bool keepIdentical, long long rows)
{
    KQRowFileSettings settings;
    settings.folder = QString::fromLocal8Bit(qgetenv("KQ_ROWS_FOLDER"));
    KQRowStore::SetDefaultFileSettings(settings);
    KQConnection left, right;
    if (left.Open(QStringLiteral("KQ_SQLite_Left")) != 1 ||
        right.Open(QStringLiteral("KQ_SQLite_Right")) != 1)
        return 2;
    KQTableInfo lt, rt;
    kqbench::Describe(lt, &left, kTable);
    kqbench::Describe(rt, &right, kTable);
    const Expected expected(rows);
    const auto start = kqbench::Clock::now();
    KQDataCompareJob job;
    job.left = &lt;
    job.right = &rt;
    job.options.nDataShowIdentical = keepIdentical ? 1 : 0;
    job.options.nDataShowDifferent = 1;
    job.options.nDataShowMissing = 1;
    AtomicCompareProgress progress;
    KQCompareStop stop;
    KQDataCompareResult result;
    try {
        KQRunDataComparison(job, progress, stop, result);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the run failed: %s\n", e.what());
        return 3;
    }
    const double seconds = kqbench::Seconds(start);
    const long long peak = StatusKb("VmHWM") * 1024;
    const bool ok = result.outcome == KQCompareOutcome::Complete &&
                    result.different == expected.different &&
                    result.leftOnly == expected.leftOnly && result.rightOnly == expected.rightOnly;
    const unsigned long long fileBytes =
        result.left->store.GetFileBytes() + result.right->store.GetFileBytes();
    std::printf("%.3f %lld %llu %d %d\n", seconds, peak, fileBytes,
                result.left->store.GetRowCount(), ok ? 1 : 0);
    return ok ? 0 : 4;
}

struct Figures
{
    bool ok = false;
    double seconds = 0;
    long long peak = 0;
    unsigned long long fileBytes = 0;
    long long keptRows = 0;
};

Figures RunChild(bool keepIdentical, long long rows)
{
    Figures f;
    QByteArray output;
    int exitCode = 0;
    if (!kqbench::RunSelf({keepIdentical ? QStringLiteral("--display") : QStringLiteral("--lean"),
                           QString::number(rows)},
                          &output, &exitCode))
        return f;
    const QList<QByteArray> parts = output.trimmed().split(' ');
    if (parts.size() != 5)
        return f;
    f.seconds = parts[0].toDouble();
    f.peak = parts[1].toLongLong();
    f.fileBytes = parts[2].toULongLong();
    f.keptRows = parts[3].toLongLong();
    f.ok = exitCode == 0 && parts[4] == "1";
    return f;
}

void Print(const char* name, const Figures& f)
{
    std::printf("  %-34s %8.2f s  peak %8.1f MB  file %8.1f MB  rows kept a side %lld%s\n", name,
                f.seconds, static_cast<double>(f.peak) / 1048576.0,
                static_cast<double>(f.fileBytes) / 1048576.0, f.keptRows, f.ok ? "" : "  FAILED");
}

} // namespace

int main(int argc, char** argv)
{
    KQSqliteStartup();
    kqbench::UseTestDataSources();
    QCoreApplication app(argc, argv);
    if (argc == 3 && (std::string(argv[1]) == "--display" || std::string(argv[1]) == "--lean"))
        return Child(std::string(argv[1]) == "--display", std::atoll(argv[2]));
    const long long rows = argc > 1 ? std::max(1000LL, std::atoll(argv[1])) : 10000000LL;
    if (!kqbench::HaveTestDataSources())
        return 2;
    {
        const Expected expected(rows);
        KQConnection left, right;
        if (left.Open(QStringLiteral("KQ_SQLite_Left")) != 1 ||
            right.Open(QStringLiteral("KQ_SQLite_Right")) != 1)
            return 2;
        if (!MakeTable(left, true, rows, expected.left) ||
            !MakeTable(right, false, rows, expected.right))
            return 2;
    }
    std::printf("SQLite pair of %lld rows a side, load before: %s\n", rows, LoadAverage().c_str());
    std::fflush(stdout);
    const Figures lean = RunChild(false, rows);
    Print("without identical rows", lean);
    std::fflush(stdout);
    const Figures display = RunChild(true, rows);
    Print("display run (every row kept)", display);
    const double memory =
        lean.peak > 0 ? static_cast<double>(display.peak) / static_cast<double>(lean.peak) : 0;
    const double time = lean.seconds > 0 ? display.seconds / lean.seconds : 0;
    std::printf("  peak memory display / lean: %.2f (at most 3)\n", memory);
    std::printf("  time display / lean:        %.2f (at most 1.3)\n", time);
    std::printf("  load after: %s\n", LoadAverage().c_str());
    const bool pass = lean.ok && display.ok && memory <= 3.0 && time <= 1.3;
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
