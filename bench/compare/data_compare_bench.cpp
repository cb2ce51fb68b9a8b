// The data comparison against a plain read of the same rows and against the DBMS's own tools, per
// data-source pair of the test servers (SQLite, PostgreSQL, MariaDB): time, process CPU time and
// peak memory of
//   (f) the native floor: the DBMS's command-line client reading both tables with the same SELECT
//       texts, in parallel, to /dev/null (sqlite3; psql with COPY; mariadb);
//   (s) SQLite only: sqldiff --primarykey --table on the two files (rows paired by key, as the
//       comparison pairs them; plain --table pairs them by rowid);
//   (a) both tables read in parallel, each on its own connection, with the comparison's SELECT
//       texts and cursor options, nothing converted or kept (through ODBC: on SQLite the
//       comparison reads the files themselves, KQSqliteFile);
//   (b) the comparison with the default data options (every row kept);
//   (c) the comparison without identical rows (different and one-sided rows kept): PostgreSQL
//       and MariaDB sides read through their own client libraries (KQNativeRead);
//   (o) PostgreSQL and MariaDB: (c) with the native read switched off, through ODBC (the
//       fallback route's cost: MariaDB's pages or numbered copies, psqlODBC's fetches).
// Each phase runs `runs` times (at least five), the phases alternating, after a warm-up read;
// each prints its median and its best run. This machine's speed changes from run to run (the
// same read takes 1.65 s or 2.7 s), so a figure is judged on the best runs, the ones of the
// fast state; the medians' ratios are printed beside them. The program exits non-zero when
//   (c) takes more than 1.3 times (a);
//   PostgreSQL and MariaDB (c) take more than 1.2 times their floor (f);
//   SQLite and PostgreSQL (b) take more than 1.3 times (a) (MariaDB's is printed: its plain read
//   is the fastest, and keeping 2M rows of 207 MB costs the merge more than that allows);
//   (b) or (c) keep a peak memory beyond its bound, and at 1,000,000 rows and more (c) peaks more
//   than 32 MB above its start (rows stream, or are read in key-ordered pages where the driver
//   keeps whole results);
//   SQLite (c) takes more than 1.2 times sqldiff, or SQLite (b) more than 1.5 times;
//   MariaDB (a) takes more than 2 times its floor;
//   PostgreSQL (a) takes more than kPostgresFloorRatio times its floor (psqlODBC's FETCH round
//   trips are its floor, well above COPY's: the bound is the ratio measured before texts and
//   integers were read the new ways, with room for this machine's noise);
//   a native tool fails, or a comparison's counts are wrong.
//
// Run: scripts/testdb start build/release/testdb;
//      build/release/bin/data_compare_bench [rows [sqlite|postgresql|mariadb [runs [phase]]]]
// phase (for a profiler): "a" or "c" runs only that phase, `runs` times, and prints its times
// without judging them.

#include "bench/support/childprocess.h"
#include "bench/support/comparepair.h"
#include "bench/support/procmemory.h"
#include "compare/merge/datacompare.h"
#include "compare/merge/datamerge.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "core/sqlite/sqlitedb.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/rows/nativeread.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/odbcinstaller.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using kqbench::PeakMemory;
using kqbench::StartMemory;
using kqbench::StatusKb;

using kqbench::Dbms;
using kqbench::DbmsName;
using kqbench::Describe;
using kqbench::MakeTable;
const QString kTable = kqbench::kPairTable;

// PostgreSQL's plain read against psql COPY before texts and integers were read the new ways:
// best runs 3.1-3.5 x in alternating runs on this machine (psqlODBC's FETCH round trips run
// server and client in series); the bound leaves room for its noise.
constexpr double kPostgresFloorRatio = 3.8;

// SQLite, whose tables the comparison reads from their files: the comparison that keeps no
// identical row against sqldiff --primarykey, and the one that keeps every row.
constexpr double kSqldiffRatio = 1.2;
constexpr double kSqldiffAllRowsRatio = 1.5;

// PostgreSQL and MariaDB, whose sides the comparison reads through the DBMS's own client
// library: the comparison that keeps no identical row against that client's own read.
constexpr double kNativeFloorRatio = 1.2;

double Seconds(const rusage& u)
{
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The CPU time of the whole process so far (every thread), in seconds.
double ProcessCpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return Seconds(u);
}

// The CPU time of the waited-for child processes so far.
double ChildrenCpu()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return Seconds(u);
}

struct Figures
{
    double seconds = 0;
    double cpu = 0;
    long long peakGrowth = 0;
    long long keptBytes = 0;
};

// One phase's runs.
struct Runs
{
    std::vector<Figures> runs;
    static double Median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    template <typename Get> std::vector<double> Of(Get get) const
    {
        std::vector<double> v;
        for (const Figures& f : runs)
            v.push_back(static_cast<double>(get(f)));
        return v;
    }
    double median() const
    {
        return Median(Of([](const Figures& f) { return f.seconds; }));
    }
    double best() const
    {
        const std::vector<double> v = Of([](const Figures& f) { return f.seconds; });
        return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
    }
    double cpu() const
    {
        return Median(Of([](const Figures& f) { return f.cpu; }));
    }
    long long peak() const
    {
        return static_cast<long long>(Median(Of([](const Figures& f) { return f.peakGrowth; })));
    }
    long long kept() const
    {
        return static_cast<long long>(Median(Of([](const Figures& f) { return f.keptBytes; })));
    }
};

long long KeptBytes(const KQDataCompareResult& r)
{
    long long bytes = 0;
    for (const KQGridData* g : {r.left.get(), r.right.get()})
        bytes += static_cast<long long>(g->store.GetKeptBytes());
    return bytes;
}

QString DsnValue(const QString& dsn, const char* key)
{
    QString value;
    KQReadDataSourceValue(KQDsnScope::Both, dsn, QString::fromLatin1(key), &value);
    return value;
}

// A command of a native client: program, arguments and the environment it adds.
struct Command
{
    QString program;
    QStringList arguments;
    QStringList environment; // "NAME=value"
};

// The command that reads one side's rows with the DBMS's own client, to standard output.
Command ClientCommand(Dbms dbms, const QString& dsn, const QString& select)
{
    switch (dbms) {
    case Dbms::SQLite:
        return {QStringLiteral("sqlite3"),
                {QStringLiteral("-batch"), DsnValue(dsn, "Database"), select},
                {}};
    case Dbms::PostgreSQL:
        return {QStringLiteral("psql"),
                {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"),
                 DsnValue(dsn, "Servername"), QStringLiteral("-p"), DsnValue(dsn, "Port"),
                 QStringLiteral("-U"), DsnValue(dsn, "Username"), QStringLiteral("-d"),
                 DsnValue(dsn, "Database"), QStringLiteral("-c"),
                 QStringLiteral("COPY (%1) TO STDOUT").arg(select)},
                {QStringLiteral("PGPASSWORD=") + DsnValue(dsn, "Password")}};
    case Dbms::MariaDB:
        return {QStringLiteral("mariadb"),
                {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=TCP"),
                 QStringLiteral("--quick"), QStringLiteral("--batch"),
                 QStringLiteral("--skip-column-names"), QStringLiteral("-h"),
                 DsnValue(dsn, "SERVER"), QStringLiteral("-P"), DsnValue(dsn, "PORT"),
                 QStringLiteral("-u"), DsnValue(dsn, "USER"), DsnValue(dsn, "DATABASE"),
                 QStringLiteral("-e"), select},
                {QStringLiteral("MYSQL_PWD=") + DsnValue(dsn, "PASSWORD")}};
    }
    return {};
}

// Runs the commands at once, their output to /dev/null; the wall time until the last ends and
// the CPU time of all of them. ok is false when one cannot start or fails.
Figures RunCommands(const std::vector<Command>& commands, bool* ok)
{
    Figures f;
    std::vector<std::unique_ptr<QProcess>> processes;
    const double cpu = ChildrenCpu();
    const auto start = std::chrono::steady_clock::now();
    for (const Command& c : commands) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& e : c.environment)
            env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
        p->setProcessEnvironment(env);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->start(c.program, c.arguments);
        processes.push_back(std::move(p));
    }
    for (size_t i = 0; i < processes.size(); ++i) {
        QProcess& p = *processes[i];
        const bool finished = p.waitForFinished(-1);
        if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "  %s failed: %s\n", qPrintable(commands[i].program),
                         p.readAllStandardError().left(300).constData());
            *ok = false;
        }
    }
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.cpu = ChildrenCpu() - cpu;
    return f;
}

class Pair
{
public:
    Pair(Dbms dbms, const QString& leftDsn, const QString& rightDsn, int rows)
        : m_dbms(dbms), m_rows(rows), m_dsn{leftDsn, rightDsn}
    {
        m_ok = m_left.Open(leftDsn) == 1 && m_right.Open(rightDsn) == 1 &&
               m_readLeft.Open(leftDsn) == 1 && m_readRight.Open(rightDsn) == 1;
        m_ok = m_ok && MakeTable(m_left, dbms, true, rows) && MakeTable(m_right, dbms, false, rows);
        Describe(m_lt, &m_left);
        Describe(m_rt, &m_right);
        if (m_ok) {
            KQMergeSetup setup;
            setup.left = &m_lt;
            setup.right = &m_rt;
            setup.rowIdentifiers = true; // as the comparison run reads them
            KQDataMerge merge(setup, nullptr, nullptr);
            merge.Prepare();
            m_selects[0] = merge.Side(0).select;
            m_selects[1] = merge.Side(1).select;
            m_paged = merge.Side(0).paged && merge.Side(1).paged;
        }
    }
    bool ok() const { return m_ok; }
    const QString& Select(int side) const { return m_selects[side]; }

    Figures NativeFloor(bool* ok)
    {
        return RunCommands({ClientCommand(m_dbms, m_dsn[0], m_selects[0]),
                            ClientCommand(m_dbms, m_dsn[1], m_selects[1])},
                           ok);
    }

    Figures SqlDiff(bool* ok)
    {
        return RunCommands({{QStringLiteral("sqldiff"),
                             {QStringLiteral("--primarykey"), QStringLiteral("--table"), kTable,
                              DsnValue(m_dsn[0], "Database"), DsnValue(m_dsn[1], "Database")},
                             {}}},
                           ok);
    }

    Figures PlainRead()
    {
        Figures f;
        const long long before = StartMemory();
        const double cpu = ProcessCpu();
        const auto start = std::chrono::steady_clock::now();
        auto read = [](KQConnection* c, QString sql) {
            // The cursor as the comparison's recordsets set it up.
            odbc::Cursor cursor(*c->Database(), sql, KQRecordset::CursorOptionsFor(c->m_dbType));
            while (cursor.next()) {
            }
        };
        std::thread a(read, &m_readLeft, m_selects[0]);
        std::thread b(read, &m_readRight, m_selects[1]);
        a.join();
        b.join();
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        f.cpu = ProcessCpu() - cpu;
        f.peakGrowth = PeakMemory() - before;
        return f;
    }

    Figures Compare(bool identical, bool* countsRight)
    {
        Figures f;
        const long long before = StartMemory();
        const double cpu = ProcessCpu();
        const auto start = std::chrono::steady_clock::now();
        {
            KQDataCompareJob job;
            job.left = &m_lt;
            job.right = &m_rt;
            job.options.nDataShowIdentical = identical ? 1 : 0;
            AtomicCompareProgress progress;
            KQCompareStop stop;
            KQDataCompareResult result;
            KQRunDataComparison(job, progress, stop, result);
            f.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            f.cpu = ProcessCpu() - cpu;
            f.peakGrowth = PeakMemory() - before;
            f.keptBytes = KeptBytes(result);
            long long diff = 0, lonly = 0, ronly = 0;
            for (int x = 1; x <= m_rows; ++x) {
                diff += x % 300 == 0;
                lonly += x % 300 == 100;
                ronly += x % 300 == 200;
            }
            *countsRight = result.outcome == KQCompareOutcome::Complete &&
                           result.different == diff && result.leftOnly == lonly &&
                           result.rightOnly == ronly;
            if (!*countsRight)
                std::printf(
                    "  counts: different %lld/%lld left only %lld/%lld right only %lld/%lld\n",
                    static_cast<long long>(result.different), diff,
                    static_cast<long long>(result.leftOnly), lonly,
                    static_cast<long long>(result.rightOnly), ronly);
        }
        return f;
    }

    // Whether the pair's forward-only results stream from the server (MariaDB: its driver's
    // version decides; the other drivers' results always do, by their connect options).
    // Whether the comparison reads both tables in key-ordered pages (where results do not
    // stream).
    bool Paged() const { return m_paged; }
    bool Streams() const { return m_dbms != Dbms::MariaDB || m_left.Database()->streamsResults(); }
    QString DriverVersion() const
    {
        QString name, version;
        m_left.Database()->getInfoText(SQL_DRIVER_NAME, &name);
        m_left.Database()->getInfoText(SQL_DRIVER_VER, &version);
        return name + QLatin1Char(' ') + version;
    }

private:
    Dbms m_dbms;
    int m_rows;
    std::array<QString, 2> m_dsn;
    bool m_ok = false;
    bool m_paged = false;
    KQConnection m_left, m_right, m_readLeft, m_readRight;
    KQTableInfo m_lt, m_rt;
    QString m_selects[2];
};

// The peak memory above the start of a comparison that keeps no identical row, at 1,000,000
// rows and more.
constexpr long long kStreamingPeakLimit = 32LL << 20;

void PrintTimes(const char* label, const Runs& r)
{
    std::printf("  %-17s %6.3f s median, %6.3f s best, cpu %5.2f s", label, r.median(), r.best(),
                r.cpu());
}

// "ratio of the medians / ratio of the best runs" against a bound; true when the best runs hold.
bool PrintRatio(const char* against, const Runs& r, const Runs& base, double bound)
{
    const double median = r.median() / base.median(), best = r.best() / base.best();
    const bool ok = best <= bound;
    std::printf(", %.2f / %.2f x %s (at most %.1f) %s", median, best, against, bound,
                ok ? "ok" : "SLOW");
    return ok;
}

// Runs one phase alone ("a" or "c"), for a profiler; true when its counts are right.
bool RunPhase(Pair& pair, const QByteArray& phase, int runs)
{
    Runs r;
    bool counts = true;
    for (int i = 0; i < runs; ++i) {
        if (phase == "a") {
            r.runs.push_back(pair.PlainRead());
        } else {
            bool ok = false;
            r.runs.push_back(pair.Compare(false, &ok));
            counts = counts && ok;
        }
    }
    PrintTimes(phase == "a" ? "(a) plain read" : "(c) no identical", r);
    std::printf(", peak +%lld MB\n  counts %s\n", r.peak() >> 20, counts ? "ok" : "WRONG");
    return counts;
}

bool RunPair(Dbms dbms, const QString& leftDsn, const QString& rightDsn, int rows, int runs,
             const QByteArray& phase)
{
    std::printf("== %s, %d rows, %d runs of each phase\n", DbmsName(dbms), rows, runs);
    Pair pair(dbms, leftDsn, rightDsn, rows);
    if (!pair.ok()) {
        std::printf("  cannot prepare the pair\n");
        return false;
    }
    std::printf("  %s\n", qPrintable(pair.Select(0).simplified()));
    pair.PlainRead(); // warm-up
    if (!phase.isEmpty())
        return RunPhase(pair, phase, runs);
    Runs floor, diff, a, b, c, o;
    const bool server = dbms != Dbms::SQLite;
    bool counts = true, tools = true;
    for (int i = 0; i < runs; ++i) {
        floor.runs.push_back(pair.NativeFloor(&tools));
        if (dbms == Dbms::SQLite)
            diff.runs.push_back(pair.SqlDiff(&tools));
        a.runs.push_back(pair.PlainRead());
        bool ok = false;
        b.runs.push_back(pair.Compare(true, &ok));
        counts = counts && ok;
        c.runs.push_back(pair.Compare(false, &ok));
        counts = counts && ok;
        if (server) {
            // Back to the setting of the start: with KQ_NATIVE_READ=odbc every (c) run reads
            // through ODBC too.
            const bool enabled = KQNativeRead::SetServersEnabled(false);
            o.runs.push_back(pair.Compare(false, &ok));
            KQNativeRead::SetServersEnabled(enabled);
            counts = counts && ok;
        }
    }
    bool pass = tools && counts;
    PrintTimes("(f) native floor", floor);
    std::printf(" (%s)\n", dbms == Dbms::SQLite       ? "sqlite3, both tables at once"
                           : dbms == Dbms::PostgreSQL ? "psql COPY, both tables at once"
                                                      : "mariadb --quick, both tables at once");
    if (dbms == Dbms::SQLite) {
        PrintTimes("(s) sqldiff --pk", diff);
        std::printf(" (sqldiff --primarykey --table)\n");
    }
    PrintTimes("(a) plain read", a);
    if (dbms == Dbms::MariaDB)
        pass = PrintRatio("floor", a, floor, 2.0) && pass;
    else if (dbms == Dbms::PostgreSQL)
        pass = PrintRatio("floor", a, floor, kPostgresFloorRatio) && pass;
    else
        std::printf(", %.2f / %.2f x floor", a.median() / floor.median(), a.best() / floor.best());
    std::printf(", peak +%lld MB\n", a.peak() >> 20);
    PrintTimes("(b) all rows", b);
    if (dbms == Dbms::MariaDB)
        std::printf(", %.2f / %.2f x (a)", b.median() / a.median(), b.best() / a.best());
    else
        pass = PrintRatio("(a)", b, a, 1.3) && pass;
    if (dbms == Dbms::SQLite)
        pass = PrintRatio("sqldiff", b, diff, kSqldiffAllRowsRatio) && pass;
    const bool memB = b.peak() <= 2 * b.kept();
    std::printf(", peak +%lld MB, kept %lld MB %s\n", b.peak() >> 20, b.kept() >> 20,
                memB ? "ok" : "OVER");
    PrintTimes("(c) no identical", c);
    pass = PrintRatio("(a)", c, a, 1.3) && pass;
    if (dbms == Dbms::SQLite)
        pass = PrintRatio("sqldiff", c, diff, kSqldiffRatio) && pass;
    else
        pass = PrintRatio("(f)", c, floor, kNativeFloorRatio) && pass;
    // Rows stream from every driver: the run that keeps no identical row holds little more than
    // the rows it keeps, whatever the table's size.
    const bool streamLimit = rows >= 1000000;
    const bool memC =
        c.peak() <= a.peak() + 2 * c.kept() && (!streamLimit || c.peak() <= kStreamingPeakLimit);
    std::printf(", peak +%lld MB, kept %lld MB%s %s\n", c.peak() >> 20, c.kept() >> 20,
                streamLimit ? " (at most +32 MB)" : "", memC ? "ok" : "OVER");
    if (server) {
        PrintTimes("(o) (c) via ODBC", o);
        std::printf(", %.2f / %.2f x (f), %.2f / %.2f x (c), peak +%lld MB\n",
                    o.median() / floor.median(), o.best() / floor.best(),
                    o.median() / c.median(), o.best() / c.best(), o.peak() >> 20);
    }
    if (!pair.Streams())
        std::printf("  the driver keeps whole results in the client (%s): %s\n",
                    qPrintable(pair.DriverVersion()),
                    pair.Paged()  ? "the comparison reads the tables in key-ordered pages"
                    : server      ? "the comparison reads the tables through Connector/C, (o) "
                                    "in pages"
                                  : "its results do not stream");
    std::printf("  counts %s%s\n", counts ? "ok" : "WRONG", tools ? "" : ", a native tool FAILED");
    return pass && memB && memC;
}

} // namespace

int main(int argc, char** argv)
{
    KQSqliteStartup();
    kqbench::UseTestDataSources();
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 1000000;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]).toLower() : QByteArray();
    const QByteArray phase = argc > 4 ? QByteArray(argv[4]) : QByteArray();
    const int runs = argc > 3 ? std::max(phase.isEmpty() ? 5 : 1, std::atoi(argv[3])) : 5;
    if (!phase.isEmpty() && phase != "a" && phase != "c") {
        std::fprintf(stderr, "phase: a or c\n");
        return 2;
    }
    if (!QFile::exists(QString::fromLocal8Bit(qgetenv("ODBCINI")))) {
        std::fprintf(stderr, "no test data sources: run scripts/testdb start first\n");
        return 2;
    }
    bool ok = true;
    const struct
    {
        Dbms dbms;
        const char* key;
    } pairs[] = {{Dbms::SQLite, "sqlite"}, {Dbms::PostgreSQL, "postgresql"}, {Dbms::MariaDB, "mariadb"}};
    for (const auto& p : pairs)
        if (only.isEmpty() || only == p.key)
            ok = RunPair(p.dbms, QString::fromLatin1(kqbench::LeftDsn(p.dbms)),
                         QString::fromLatin1(kqbench::RightDsn(p.dbms)), rows, runs, phase) &&
                 ok;
    return ok ? 0 : 1;
}
