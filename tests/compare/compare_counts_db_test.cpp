// Row counts read beside the read (KQMergeSetup::countsBesideRead): where a side's count runs on
// a connection of its own, the cursors open and the rows are merged while it runs, and the
// progress sink and the trace still get what they got when the counts came first, in the same
// order. Where the sides share one connection, or the DBMS counts before the read, the run is
// the one it was. A Stop while a count runs ends the run stopped and leaves the connections
// answering.

#include "../dbaccess/dbtestutil.h"
#include "describe.h"

#include "compare/merge/datamerge.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/tableinfo.h"

#include "support/recordingboxes.h"
#include "support/tracecapture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <thread>

using namespace kqtest;

namespace {

constexpr int kRows = 2500;

struct CountsCase
{
    std::string name;
    TestDbms dbms;
    bool oneConnection;
    bool streams; // the connections treat their results as streaming (reads of their own)
};

void PrintTo(const CountsCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<CountsCase> Cases()
{
    std::vector<CountsCase> cases;
    for (const TestDbms& d : TestDatabases()) {
        for (const bool one : {false, true})
            cases.push_back({d.name + (one ? "_OneConnection" : "_TwoConnections"), d, one, false});
        if (d.name == "MariaDB")
            cases.push_back({d.name + "_OneConnectionStreaming", d, true, true});
        if (d.name == "PostgreSQL")
            cases.push_back({d.name + "_TwoConnectionsStreaming", d, false, true});
    }
    return cases;
}

// What the count hook (a plain function) shares with the test.
struct HookState
{
    std::atomic<bool> waitForRow{false};  // a count waits until the merge has a row
    std::atomic<bool> waitForStop{false}; // a count waits until a stop is requested
    std::atomic<bool> rowSeen{false};
    std::atomic<bool> readBeforeCount{false}; // a row was merged before a count was known
    std::atomic<int> counted{0};              // counts that reached the hook
    std::atomic<int> progressCalls{0};
    std::atomic<int> callsAtCount{0}; // the most progress calls made before a count was known
    KQCompareStop* stop = nullptr;
};
HookState g_hook;

bool WaitFor(const std::atomic<bool>& flag)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!flag.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag.load();
}

std::int64_t CountHook(int, std::int64_t counted)
{
    ++g_hook.counted;
    if (g_hook.waitForRow)
        WaitFor(g_hook.rowSeen);
    if (g_hook.waitForStop) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!g_hook.stop->requested() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (g_hook.rowSeen)
        g_hook.readBeforeCount = true;
    int seen = g_hook.progressCalls.load();
    int most = g_hook.callsAtCount.load();
    while (seen > most && !g_hook.callsAtCount.compare_exchange_weak(most, seen)) {
    }
    return counted;
}

class CountingProgress : public RecordingCompareProgress
{
public:
    void OnCall(const QString&) override { ++g_hook.progressCalls; }
};

// Counts the merge's steps; may ask for a stop at its first row.
class Tally : public KQDataMergeSink
{
public:
    void Pair(int result, const KQMergeRow&, const KQMergeRow&, KQMergeStepReport&) override
    {
        ++(result == 0 ? identical : different);
        Seen();
    }
    void LeftOnly(const KQMergeRow&, const KQMergeRow*, KQMergeStepReport& report) override
    {
        ++leftOnly;
        report.missingShown = 1;
        Seen();
    }
    void RightOnly(const KQMergeRow&, const KQMergeRow*, KQMergeStepReport& report) override
    {
        ++rightOnly;
        report.missingShown = 1;
        Seen();
    }
    KQCompareStop* stopAtFirstRow = nullptr;
    int identical = 0, different = 0, leftOnly = 0, rightOnly = 0;

private:
    void Seen()
    {
        const bool first = !g_hook.rowSeen.exchange(true);
        if (stopAtFirstRow && first) {
            // Once both counts have their numbers (a first row read natively may come before
            // a count's statement ends, which the stop would cancel).
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (g_hook.counted.load() < 2 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stopAtFirstRow->request(KQCompareStop::Stop);
        }
    }
};

struct Outcome
{
    KQMergeEnd end = KQMergeEnd::Complete;
    std::vector<QString> calls;
    QStringList trace; // the merge's own lines, without their time
    std::int64_t expected[2] = {-1, -1};
    int identical = 0, different = 0, leftOnly = 0, rightOnly = 0;
    bool readBeforeCount = false;
    int callsAtCount = 0;
};

class CountsBesideDb : public testing::TestWithParam<CountsCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        const CountsCase& c = GetParam();
        ASSERT_EQ(left.Open(QString::fromStdString(c.dbms.leftDsn)), 1)
            << boxes.texts.join('\n').toStdString();
        if (!c.oneConnection) {
            ASSERT_EQ(right.Open(QString::fromStdString(c.dbms.rightDsn)), 1)
                << boxes.texts.join('\n').toStdString();
        }
        if (c.streams) {
            left.Database()->setStreamsResults(true);
            if (!c.oneConnection)
                right.Database()->setStreamsResults(true);
        }
        before = KQSetMergeCountHook(&CountHook);
    }
    void TearDown() override { KQSetMergeCountHook(before); }

    KQConnection& RightConnection() { return GetParam().oneConnection ? left : right; }

    // The rows 1..kRows; the right side misses every 7th and has every 100th changed.
    static void Make(KQConnection& c, const QString& table, bool rightSide)
    {
        ExecQuiet(*c.Database(), QStringLiteral("DROP TABLE ") + table);
        Exec(*c.Database(),
             QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(20))")
                 .arg(table));
        QStringList rows;
        for (int id = 1; id <= kRows; ++id) {
            if (rightSide && id % 7 == 0)
                continue;
            rows << QStringLiteral("%1, 'v%2'").arg(id).arg(rightSide && id % 100 == 0 ? -id : id);
        }
        for (qsizetype from = 0; from < rows.size(); from += 500)
            Exec(*c.Database(), QStringLiteral("INSERT INTO %1 VALUES (%2)")
                                    .arg(table, rows.mid(from, 500).join(QStringLiteral("), ("))));
    }

    Outcome Compare(bool beside, bool stopWhileCounting)
    {
        const QStringList fields{QStringLiteral("id"), QStringLiteral("v")};
        KQTableInfo lt, rt;
        DescribeTable(lt, &left, leftTable, fields, QStringLiteral("id"));
        DescribeTable(rt, &RightConnection(), rightTable, fields, QStringLiteral("id"));
        KQMergeSetup setup;
        setup.left = &lt;
        setup.right = &rt;
        setup.rowIdentifiers = true;
        setup.countsBesideRead = beside;
        KQCompareStop stop;
        CountingProgress progress;
        Tally sink;
        if (stopWhileCounting)
            sink.stopAtFirstRow = &stop;
        g_hook.stop = &stop;
        g_hook.waitForRow = beside && expectBeside && !stopWhileCounting;
        g_hook.waitForStop = stopWhileCounting;
        g_hook.rowSeen = false;
        g_hook.readBeforeCount = false;
        g_hook.counted = 0;
        g_hook.progressCalls = 0;
        g_hook.callsAtCount = 0;
        Outcome o;
        TraceCapture trace;
        {
            KQDataMerge merge(setup, &progress, &stop);
            try {
                merge.Prepare();
                o.end = merge.Open() ? merge.Run(sink) : KQMergeEnd::Stopped;
            } catch (const KQException& e) {
                ADD_FAILURE() << e.GetText().toStdString() << " " << e.GetDetail().toStdString();
            }
            merge.Close();
            for (int s = 0; s < 2; ++s)
                o.expected[s] = merge.Side(s).expected;
        }
        g_hook.waitForRow = g_hook.waitForStop = false;
        o.calls = progress.calls;
        static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
        for (const QString& line : QString::fromStdString(trace.Text()).split(QStringLiteral("\r\n")))
            if (line.contains(QLatin1String("Data Compare")))
                o.trace << QString(line).remove(time);
        o.identical = sink.identical;
        o.different = sink.different;
        o.leftOnly = sink.leftOnly;
        o.rightOnly = sink.rightOnly;
        o.readBeforeCount = g_hook.readBeforeCount;
        o.callsAtCount = g_hook.callsAtCount;
        return o;
    }

    RecordingBoxes boxes;
    KQConnection left;
    KQConnection right;
    KQMergeCountHook before = nullptr;
    QString leftTable, rightTable;
    bool expectBeside = false;
};

TEST_P(CountsBesideDb, ProgressAndTraceKeepTheirOrderAndAStopEndsTheRun)
{
    const CountsCase& c = GetParam();
    const bool one = c.oneConnection;
    leftTable = one ? QStringLiteral("kq39c_one_l") : QStringLiteral("kq39c_two");
    rightTable = one ? QStringLiteral("kq39c_one_r") : QStringLiteral("kq39c_two");
    Make(left, leftTable, false);
    Make(RightConnection(), rightTable, true);
    // Sides on one connection share it unless their results stream (each then reads through a
    // connection of its own); counts run beside the read on MariaDB and on streaming
    // connections.
    const bool streams = left.Database()->streamsResults();
    expectBeside = (c.dbms.name == "MariaDB" || streams) && (!one || streams);

    const Outcome first = Compare(false, false);
    const Outcome beside = Compare(true, false);
    EXPECT_FALSE(first.readBeforeCount);
    EXPECT_EQ(beside.readBeforeCount, expectBeside);
    // While a count was not known, the sink had seen only the preparation.
    EXPECT_EQ(beside.callsAtCount, 1) << beside.calls.size();
    EXPECT_EQ(beside.calls, first.calls);
    EXPECT_EQ(beside.trace, first.trace) << beside.trace.join('\n').toStdString();
    for (const Outcome* o : {&first, &beside}) {
        EXPECT_EQ(o->end, KQMergeEnd::Complete);
        EXPECT_EQ(o->expected[0], kRows);
        EXPECT_EQ(o->expected[1], kRows - kRows / 7);
        EXPECT_EQ(o->leftOnly, kRows / 7);
        EXPECT_EQ(o->different, kRows / 100 - kRows / 700);
        EXPECT_EQ(o->identical, kRows - o->leftOnly - o->different);
        EXPECT_EQ(o->rightOnly, 0);
    }
    ASSERT_GE(first.calls.size(), 7u);
    EXPECT_EQ(first.calls[5], QStringLiteral("SetPogressRange %1 %2").arg(kRows).arg(kRows - kRows / 7));
    ASSERT_GE(first.trace.size(), 4);

    if (expectBeside) {
        // A stop while a count runs (here it waits for the stop): the run ends stopped, the
        // count is waited for and the held calls come out; the connections answer.
        const Outcome stopped = Compare(true, true);
        EXPECT_EQ(stopped.end, KQMergeEnd::Stopped);
        EXPECT_TRUE(stopped.readBeforeCount);
        EXPECT_EQ(stopped.callsAtCount, 1);
        ASSERT_GE(stopped.calls.size(), 6u);
        EXPECT_EQ(std::vector<QString>(stopped.calls.begin(), stopped.calls.begin() + 6),
                  std::vector<QString>(first.calls.begin(), first.calls.begin() + 6));
        QString error;
        EXPECT_EQ(left.ExecDirect(QStringLiteral("SELECT 1"), &error), 1) << error.toStdString();
        EXPECT_EQ(RightConnection().ExecDirect(QStringLiteral("SELECT 1"), &error), 1)
            << error.toStdString();
    }
    ExecQuiet(*left.Database(), QStringLiteral("DROP TABLE ") + leftTable);
    ExecQuiet(*RightConnection().Database(), QStringLiteral("DROP TABLE ") + rightTable);
}

INSTANTIATE_TEST_SUITE_P(Drivers, CountsBesideDb, testing::ValuesIn(Cases()),
                         KQ_PARAM_NAME(CountsCase, name));

} // namespace
