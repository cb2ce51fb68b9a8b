// What the user waits for in the differences window: the time from the Compare Data command
// (KQCompareData with the window shown, as the main window's command calls it) to the end of
// the run (the window's runFinished) and to the first rows painted in its twin lists, against
// the engine's own run of the same pair (the window's job, KQDiffJob, run to its end without a
// window), on the 1,000,000-row pairs data_compare_bench makes (SQLite, PostgreSQL, MariaDB),
// with the default comparison options (every row kept, as the window shows them).
//
// Each run is a fresh child process (offscreen), the two kinds alternating, `runs` of each
// (five by default); each kind prints its median and best time and its median peak resident
// memory (the whole child's, and above its start). The program exits non-zero when the window's
// median time to its first painted rows is more than 1.15 times the engine's median run, a
// child fails, or a run's counts differ from the pair's.
//
// Run: scripts/testdb start build/release/testdb;
//      build/release/bin/window_bench [rows [sqlite|postgresql|mariadb [runs]]]
// KQ_BENCH_TRACE=file writes one child's trace log there (window_bench --child window|engine
// sqlite|postgresql|mariadb rows).

#include "bench/support/childprocess.h"
#include "bench/support/comparepair.h"
#include "bench/support/procmemory.h"
#include "compare/merge/comparevalues.h"
#include "compare/merge/datacompare.h"
#include "compare/jobs/diffjob.h"
#include "compare/diffkind.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "compare/ui/comparedialogs.h"
#include "compare/ui/diffdlg.h"
#include "core/documents/workspace.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/storecontext.h"
#include "core/sqlite/sqlitedb.h"
#include "core/appcontext.h"
#include "core/tracelog.h"
#include "platform/wintypes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using kqbench::Dbms;
using Clock = std::chrono::steady_clock;

constexpr double kWindowRatio = 1.15;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The pair's expected counts (kqbench::MakeTable): the right side lacks x % 300 == 100, the
// left x % 300 == 200, and they differ where x % 300 == 0.
struct Expected
{
    long long different = 0, leftOnly = 0, rightOnly = 0;
};

Expected ExpectedOf(int rows)
{
    Expected e;
    for (int x = 1; x <= rows; ++x) {
        const int m = x % 300;
        e.different += m == 0;
        e.leftOnly += m == 100;
        e.rightOnly += m == 200;
    }
    return e;
}

bool CountsRight(const KQDataCompareResult& r, int rows)
{
    const Expected e = ExpectedOf(rows);
    return r.different == e.different && r.leftOnly == e.leftOnly && r.rightOnly == e.rightOnly;
}

// Notes the end of the window's run and the first paint of a twin list that holds rows, then
// closes the window.
class WindowWatch : public QObject
{
public:
    explicit WindowWatch(Clock::time_point start) : m_start(start) {}
    double runEnd = -1;
    double firstPaint = -1;
    long long rows = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->inherits("CCompareProgressDlg") &&
            !m_connected) {
            // The progress dialog's parent is the window: its run ends with runFinished.
            if (auto* window = qobject_cast<CDiffDlg*>(watched->parent())) {
                m_connected = true;
                QObject::connect(window, &CDiffDlg::runFinished, this, [this] {
                    if (runEnd < 0)
                        runEnd = Since(m_start);
                });
            }
        }
        if (event->type() == QEvent::Paint && !m_painted) {
            auto* list = watched->parent() ? qobject_cast<QAbstractItemView*>(watched->parent())
                                           : nullptr;
            if (list && list->inherits("CDiffListCtrl") && list->model() &&
                list->model()->rowCount() > 0) {
                // The list paints once this returns; the time is taken after that paint, then
                // the window is closed.
                m_painted = true;
                rows = list->model()->rowCount();
                QTimer::singleShot(0, this, [this] {
                    firstPaint = Since(m_start);
                    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                        d->reject();
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    Clock::time_point m_start;
    bool m_connected = false;
    bool m_painted = false;
};

// A child's run: "window" (the Compare Data command with its window) or "engine" (the window's
// job alone); prints "name value" lines.
int Child(const QString& mode, Dbms dbms, int rows)
{
    QTemporaryDir dir;
    KQWorkspace workspace(dir.path(), QStringLiteral("Bench"));
    KQStoreContext context;
    context.productTitle = QStringLiteral("VYM: Tidewell 4.0");
    context.productVersion = QStringLiteral("4.0");
    context.appSettingsFolder = dir.path() + QStringLiteral("/app/");
    context.currentWorkspace = [&workspace] { return &workspace; };
    KQStoreContextScope scope(context);

    KQConnection left, right;
    if (left.Open(QString::fromLatin1(kqbench::LeftDsn(dbms))) != 1 ||
        right.Open(QString::fromLatin1(kqbench::RightDsn(dbms))) != 1)
        return 2;
    KQTableInfo lt, rt;
    kqbench::Describe(lt, &left);
    kqbench::Describe(rt, &right);
    const long long before = kqbench::StartMemory();
    const Clock::time_point start = Clock::now();
    bool counts = false;
    double end = -1, paint = -1;
    if (mode == QLatin1String("engine")) {
        KQDiffJob job(KQ_DIFF_DATA, &lt, &rt, KQCurrentComparisonOptions(), KQOrderFieldChoice());
        AtomicCompareProgress progress;
        KQCompareStop stop;
        const KQCompareOutcome outcome = job.run(progress, stop);
        end = Since(start);
        counts = outcome == KQCompareOutcome::Complete && CountsRight(job.DataResult(), rows);
    } else {
        KQInstallCompareDialogs();
        WindowWatch watch(start);
        qApp->installEventFilter(&watch);
        KQCompareData(&lt, &rt, 1, nullptr, nullptr, nullptr, nullptr);
        qApp->removeEventFilter(&watch);
        end = watch.runEnd;
        paint = watch.firstPaint;
        const Expected e = ExpectedOf(rows);
        // Every row is kept: the lists hold the rows of both sides, a pair on one line.
        counts = watch.rows > 0 && watch.rows >= e.different + e.leftOnly + e.rightOnly;
    }
    std::printf("end %.6f\npaint %.6f\npeak %lld\npeakabove %lld\ncounts %d\n", end, paint,
                kqbench::PeakMemory(), kqbench::PeakMemory() - before, counts ? 1 : 0);
    return 0;
}

struct Series
{
    std::vector<double> end, paint, peak, above;
    bool ok = true;
    static double Median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    static double Best(const std::vector<double>& v)
    {
        return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
    }
};

bool RunChild(const QString& mode, Dbms dbms, int rows, Series* s)
{
    QByteArray output;
    int exitCode = 0;
    const char* key = dbms == Dbms::SQLite ? "sqlite" : dbms == Dbms::PostgreSQL ? "postgresql" : "mariadb";
    if (!kqbench::RunSelf({QStringLiteral("--child"), mode, QString::fromLatin1(key),
                           QString::number(rows)},
                          &output, &exitCode) ||
        exitCode != 0) {
        std::printf("  the %s child failed (exit %d)\n", qPrintable(mode), exitCode);
        s->ok = false;
        return false;
    }
    const std::map<std::string, double> f = kqbench::NamedFigures(output);
    auto at = [&f](const char* k) {
        const auto i = f.find(k);
        return i == f.end() ? -1.0 : i->second;
    };
    s->end.push_back(at("end"));
    s->paint.push_back(at("paint"));
    s->peak.push_back(at("peak"));
    s->above.push_back(at("peakabove"));
    if (at("counts") != 1) {
        std::printf("  the %s run's counts are WRONG\n", qPrintable(mode));
        s->ok = false;
    }
    return true;
}

QString Load()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2)
                                       : QString();
}

bool RunPair(Dbms dbms, int rows, int runs)
{
    std::printf("== %s, %d rows a side, %d runs of each, load %s\n", kqbench::DbmsName(dbms),
                rows, runs, qPrintable(Load()));
    std::fflush(stdout);
    {
        KQConnection left, right;
        if (left.Open(QString::fromLatin1(kqbench::LeftDsn(dbms))) != 1 ||
            right.Open(QString::fromLatin1(kqbench::RightDsn(dbms))) != 1 ||
            !kqbench::MakeTable(left, dbms, true, rows) ||
            !kqbench::MakeTable(right, dbms, false, rows)) {
            std::printf("  cannot prepare the pair\n");
            return false;
        }
    }
    std::fflush(stdout);
    Series engine, window;
    RunChild(QStringLiteral("engine"), dbms, rows, &engine); // warm-up
    engine = Series();
    for (int r = 0; r < runs; ++r) {
        const bool windowFirst = r % 2 == 1;
        if (windowFirst)
            RunChild(QStringLiteral("window"), dbms, rows, &window);
        RunChild(QStringLiteral("engine"), dbms, rows, &engine);
        if (!windowFirst)
            RunChild(QStringLiteral("window"), dbms, rows, &window);
    }
    const double base = Series::Median(engine.end);
    std::printf("  engine run               %7.3f s median, %7.3f s best, peak %5.0f MB (+%.0f MB)\n",
                base, Series::Best(engine.end), Series::Median(engine.peak) / 1048576,
                Series::Median(engine.above) / 1048576);
    std::printf("  window: end of the run   %7.3f s median, %7.3f s best (%.2f x engine)\n",
                Series::Median(window.end), Series::Best(window.end),
                Series::Median(window.end) / base);
    const double paint = Series::Median(window.paint);
    const bool time = paint > 0 && paint <= kWindowRatio * base;
    std::printf("  window: first rows shown %7.3f s median, %7.3f s best (%.2f x engine, at most "
                "%.2f) %s, peak %5.0f MB (+%.0f MB)\n",
                paint, Series::Best(window.paint), paint / base, kWindowRatio,
                time ? "ok" : "SLOW", Series::Median(window.peak) / 1048576,
                Series::Median(window.above) / 1048576);
    std::printf("  counts %s, load %s\n", engine.ok && window.ok ? "ok" : "WRONG",
                qPrintable(Load()));
    std::fflush(stdout);
    return time && engine.ok && window.ok;
}

Dbms DbmsOf(const QByteArray& key)
{
    return key == "sqlite" ? Dbms::SQLite : key == "postgresql" ? Dbms::PostgreSQL : Dbms::MariaDB;
}

} // namespace

int main(int argc, char** argv)
{
    KQSqliteStartup();
    kqbench::UseTestDataSources();
    if (argc == 5 && QByteArray(argv[1]) == "--child") {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        KQTraceLog trace;
        if (qEnvironmentVariableIsSet("KQ_BENCH_TRACE")) {
            trace.Begin(QString::fromLocal8Bit(qgetenv("KQ_BENCH_TRACE")), kq::CREATE_ALWAYS);
            KQSetTraceLog(&trace);
        }
        return Child(QString::fromLatin1(argv[2]), DbmsOf(QByteArray(argv[3]).toLower()),
                     std::atoi(argv[4]));
    }
    QCoreApplication app(argc, argv);
    if (!kqbench::HaveTestDataSources())
        return 2;
    const int rows = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 1000000;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]).toLower() : QByteArray();
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    bool ok = true;
    for (const char* key : {"sqlite", "postgresql", "mariadb"})
        if (only.isEmpty() || only == "all" || only == key)
            ok = RunPair(DbmsOf(QByteArray(key)), rows, runs) && ok;
    return ok ? 0 : 1;
}
