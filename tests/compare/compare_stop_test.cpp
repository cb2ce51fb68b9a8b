// Stop pressed at moments spread over comparisons of two 300,000-row tables, on each driver, with
// both sides on one connection (read in turn on the comparison's thread) and on two (each read on
// threads of its own): every run ends stopped, nothing crashes, and every connection still
// answers a query afterwards. The moments fall in every phase of a run: the counts, the opening
// of the cursors and the whole merge.
//
// The tables are compared whole once; the thirty stopped runs compare views of their first
// 100,000 rows, so that a case takes a minute or two under the address sanitizer: each moment
// meets the same phases, statements and drivers as on the whole tables, only sooner. One ctest
// case per driver and arrangement, each with tables of its own, so that the cases run side by
// side.

#include "../dbaccess/dbtestutil.h"
#include "describe.h"
#include "stopatrows.h"

#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "dbaccess/connection.h"

#include "support/recordingboxes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <optional>
#include <thread>
#include <utility>

using namespace kqtest;

namespace {

constexpr int kRows = 300000;
constexpr int kMomentRows = 100000; // the rows of the views the stopped runs compare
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

    // A table (id INTEGER key, v VARCHAR(40)) with the rows 1..kRows, and the view table_v of
    // its first kMomentRows rows.
    void Make(KQConnection& c, const QString& table)
    {
        const odbc::Connection& db = *c.Database();
        Drop(c, table);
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
        Exec(db, QStringLiteral("CREATE VIEW %1_v AS SELECT id, v FROM %1 WHERE id <= %2")
                     .arg(table)
                     .arg(kMomentRows));
    }

    static void Drop(KQConnection& c, const QString& table)
    {
        ExecQuiet(*c.Database(), QStringLiteral("DROP VIEW %1_v").arg(table));
        ExecQuiet(*c.Database(), QStringLiteral("DROP TABLE ") + table);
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
    KQComparisonOptions options;
    options.nDataShowIdentical = 0; // a stopped run keeps nothing it would not show
    const QStringList fields{QStringLiteral("id"), QStringLiteral("v")};
    using Clock = std::chrono::steady_clock;
    // Runs the comparison of the tables (kind 7) or their views (kind 8), with a stop from
    // another thread, like the progress dialog's button, at the time `at` or when both sides
    // have read `rows` rows; none without `at`. The run's time goes to *took.
    auto run = [&](int kind, std::optional<Clock::duration> at, std::int64_t rows,
                   KQDataCompareResult& result, Clock::duration* took = nullptr) {
        const QString suffix = kind == 8 ? QStringLiteral("_v") : QString();
        KQTableInfo lt, rt;
        DescribeTable(lt, &left, leftTable + suffix, fields, QStringLiteral("id"), kind);
        DescribeTable(rt, &RightConnection(), rightTable + suffix, fields, QStringLiteral("id"),
                      kind);
        const KQDataCompareJob job{&lt, &rt, options, 0};
        KQCompareStop stop;
        // The rows' moment is seen on the run's own thread (a watching thread can come late
        // on a busy machine, after the last rows were read); the time's by the stopper.
        StopAtRows progress(stop, at ? rows : std::numeric_limits<std::int64_t>::max());
        std::atomic<bool> over{false};
        const Clock::time_point start = Clock::now();
        std::thread stopper;
        if (at)
            stopper = std::thread([&] {
                while (!over.load() && Clock::now() - start < *at && !stop.requested())
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                stop.request(KQCompareStop::Stop);
            });
        try {
            KQRunDataComparison(job, progress, stop, result);
        } catch (const KQException& e) {
            ADD_FAILURE() << e.GetText().toStdString() << " " << e.GetDetail().toStdString();
        }
        if (took)
            *took = Clock::now() - start;
        over = true;
        if (stopper.joinable())
            stopper.join();
    };

    // The whole tables, and the whole views, which measure the moments.
    Clock::duration whole{};
    for (const auto& [kind, count] : {std::pair{7, kRows}, std::pair{8, kMomentRows}}) {
        KQDataCompareResult result;
        run(kind, std::nullopt, 0, result, &whole);
        ASSERT_EQ(result.outcome, KQCompareOutcome::Complete);
        ASSERT_EQ(result.side[0].rowsRead, count);
        ASSERT_EQ(result.side[1].rowsRead, count);
        ASSERT_EQ(result.identical, count);
    }

    for (int i = 0; i < kMoments; ++i) {
        SCOPED_TRACE(testing::Message() << "moment " << i);
        // The stop comes at a share of the whole run's time, or earlier when the rows read have
        // reached the same share (a quicker run than the measured one is never stopped late).
        const double share = kLastMoment * i / (kMoments - 1);
        KQDataCompareResult result;
        run(8, std::chrono::duration_cast<Clock::duration>(whole * share),
            static_cast<std::int64_t>(kMomentRows * share), result);
        EXPECT_EQ(result.outcome, KQCompareOutcome::Stopped)
            << "rows read " << result.side[0].rowsRead << " / " << result.side[1].rowsRead;
        QString error;
        EXPECT_TRUE(Answers(left, &error)) << error.toStdString();
        if (!one) {
            EXPECT_TRUE(Answers(right, &error)) << error.toStdString();
        }
    }
    Drop(left, leftTable);
    Drop(RightConnection(), rightTable);
}

INSTANTIATE_TEST_SUITE_P(Drivers, StopDb, testing::ValuesIn(Cases()),
                         KQ_PARAM_NAME(StopCase, name));

} // namespace
