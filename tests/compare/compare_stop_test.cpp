// Stop pressed at moments spread over whole comparisons of two 300,000-row tables, on each
// driver, with both sides on one connection (read in turn on the comparison's thread) and on two
// (each read on threads of its own): every run ends stopped, nothing crashes, and every
// connection still answers a query afterwards. The moments fall in every phase of a run: the
// counts, the opening of the cursors and the whole merge.
//
// One ctest case per driver and arrangement, each with tables of its own, so that the cases run
// side by side.

#include "../dbaccess/dbtestutil.h"
#include "describe.h"

#include "compare/datacompare.h"
#include "compare/progress.h"
#include "compare/stop.h"
#include "dbaccess/connection.h"

#include "support/recordingboxes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace kqtest;

namespace {

constexpr int kRows = 300000;
constexpr int kMoments = 30;
// The last moment comes at this share of a whole run, so that a stop is never late for the end.
constexpr double kLastMoment = 0.9;

struct StopCase
{
    std::string name;
    TestDbms dbms;
    bool oneConnection;
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<StopCase> Cases()
{
    std::vector<StopCase> cases;
    for (const TestDbms& d : TestDatabases())
        for (const bool one : {true, false})
            cases.push_back({d.name + (one ? "_OneConnection" : "_TwoConnections"), d, one});
    return cases;
}

class StopDb : public testing::TestWithParam<StopCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        ASSERT_TRUE(sources.ok());
        const StopCase& c = GetParam();
        ASSERT_EQ(left.Open(QString::fromStdString(c.dbms.leftDsn)), 1)
            << boxes.texts.join('\n').toStdString();
        if (!c.oneConnection) {
            ASSERT_EQ(right.Open(QString::fromStdString(c.dbms.rightDsn)), 1)
                << boxes.texts.join('\n').toStdString();
        }
    }

    KQConnection& RightConnection() { return GetParam().oneConnection ? left : right; }

    // A table (id INTEGER key, v VARCHAR(40)) with the rows 1..kRows.
    void Make(KQConnection& c, const QString& table)
    {
        const odbc::Connection& db = *c.Database();
        ExecQuiet(db, QStringLiteral("DROP TABLE ") + table);
        Exec(db, QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(40))")
                     .arg(table));
        const std::string& dbms = GetParam().dbms.name;
        if (dbms == "PostgreSQL")
            Exec(db, QStringLiteral("INSERT INTO %1 SELECT g, 'value ' || g FROM "
                                    "generate_series(1, %2) g")
                         .arg(table)
                         .arg(kRows));
        else if (dbms == "MariaDB")
            Exec(db, QStringLiteral("INSERT INTO %1 SELECT seq, CONCAT('value ', seq) "
                                    "FROM seq_1_to_%2")
                         .arg(table)
                         .arg(kRows));
        else
            Exec(db, QStringLiteral("INSERT INTO %1 WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                                    "SELECT x + 1 FROM c WHERE x < %2) SELECT x, 'value ' || x "
                                    "FROM c")
                         .arg(table)
                         .arg(kRows));
    }

    static bool Answers(KQConnection& c, QString* error)
    {
        return c.ExecDirect(QStringLiteral("SELECT 1"), error) == 1;
    }

    RecordingBoxes boxes;
    // Running beside other tests, the case reads a copy of the data sources that nobody rewrites.
    PrivateDataSources sources;
    KQConnection left;
    KQConnection right;
};

TEST_P(StopDb, EveryMomentEndsStoppedAndTheConnectionsStillAnswer)
{
    const bool one = GetParam().oneConnection;
    const QString leftTable = one ? QStringLiteral("kq16s_one_l") : QStringLiteral("kq16s_two");
    const QString rightTable = one ? QStringLiteral("kq16s_one_r") : QStringLiteral("kq16s_two");
    Make(left, leftTable);
    Make(RightConnection(), rightTable);
    KQTableInfo lt, rt;
    const QStringList fields{QStringLiteral("id"), QStringLiteral("v")};
    DescribeTable(lt, &left, leftTable, fields, QStringLiteral("id"));
    DescribeTable(rt, &RightConnection(), rightTable, fields, QStringLiteral("id"));
    KQComparisonOptions options;
    options.nDataShowIdentical = 0; // a stopped run keeps nothing it would not show
    const KQDataCompareJob job{&lt, &rt, options, 0};

    // A whole run measures the moments.
    using Clock = std::chrono::steady_clock;
    Clock::duration whole{};
    {
        AtomicCompareProgress progress;
        KQCompareStop stop;
        KQDataCompareResult result;
        const Clock::time_point start = Clock::now();
        KQRunDataComparison(job, progress, stop, result);
        whole = Clock::now() - start;
        ASSERT_EQ(result.outcome, KQCompareOutcome::Complete);
        ASSERT_EQ(result.side[0].rowsRead, kRows);
        ASSERT_EQ(result.side[1].rowsRead, kRows);
        ASSERT_EQ(result.identical, kRows);
    }

    for (int i = 0; i < kMoments; ++i) {
        SCOPED_TRACE(testing::Message() << "moment " << i);
        // The stop comes at a share of the whole run's time, or earlier when the rows read have
        // reached the same share (a quicker run than the measured one is never stopped late).
        const double share = kLastMoment * i / (kMoments - 1);
        const auto at = std::chrono::duration_cast<Clock::duration>(whole * share);
        const auto rows = static_cast<std::int64_t>(kRows * share);
        AtomicCompareProgress progress;
        KQCompareStop stop;
        KQDataCompareResult result;
        std::atomic<bool> over{false};
        const Clock::time_point start = Clock::now();
        // The stop comes from another thread, like the progress dialog's button.
        std::thread stopper([&] {
            while (!over.load() && Clock::now() - start < at &&
                   std::min(progress.leftDone.load(), progress.rightDone.load()) < rows)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            stop.request(KQCompareStop::Stop);
        });
        try {
            KQRunDataComparison(job, progress, stop, result);
        } catch (const KQException& e) {
            ADD_FAILURE() << e.GetText().toStdString() << " " << e.GetDetail().toStdString();
        }
        over = true;
        stopper.join();
        EXPECT_EQ(result.outcome, KQCompareOutcome::Stopped)
            << "rows read " << result.side[0].rowsRead << " / " << result.side[1].rowsRead;
        QString error;
        EXPECT_TRUE(Answers(left, &error)) << error.toStdString();
        if (!one) {
            EXPECT_TRUE(Answers(right, &error)) << error.toStdString();
        }
    }
    ExecQuiet(*left.Database(), QStringLiteral("DROP TABLE ") + leftTable);
    ExecQuiet(*RightConnection().Database(), QStringLiteral("DROP TABLE ") + rightTable);
}

INSTANTIATE_TEST_SUITE_P(Drivers, StopDb, testing::ValuesIn(Cases()),
                         KQ_PARAM_NAME(StopCase, name));

} // namespace
