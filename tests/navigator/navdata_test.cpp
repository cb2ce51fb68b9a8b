// The connection loading work apart from any window and any database: the progress scaling,
// the display label, the relay's ranges and steps, the workspace check on a settings file the
// test writes, and a job that throws; which object the properties panes show on which tab.

#include "core/documents/workspace.h"
#include "core/settings/idbfile.h"
#include "core/settings/settingsstore.h"
#include "dbaccess/connection.h"
#include "dbaccess/loading/loadprogress.h"
#include "navigator/data/connectioninfo.h"
#include "navigator/data/connectionprogress.h"
#include "navigator/data/objectproperties.h"
#include "dbaccess/schema/objectkinds.h"
#include "navigator/data/progressscale.h"
#include "navigator/data/tablecommands.h"

#include "support/testenv.h"
#include "support/tracecapture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kqtest;

namespace {

// The labels and settings sections under test are compared as QString, so each literal passes
// through this one UTF-8 conversion.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// ---- progress scaling -----------------------------------------------------------------------

TEST(ProgressScale, RangeAndDivisorOfACount)
{
    // A row gives a step count with the bar range and the divisor expected for it: the range is
    // the count divided by the divisor, rounded down.
    struct Case
    {
        std::int64_t count;
        int range;
        int divisor;
    };
    // The rows sit on both sides of each change of divisor. 513 / 2 is 256 and still fits, while
    // 514 / 2 is 257, so the divisor becomes 3 and the range 514 / 3 = 171. For 100000, 389 would
    // give 257 and 390 gives 256. A negative count is treated like zero: range 0, divisor 1.
    const Case cases[] = {
        {0, 0, 1},      {1, 1, 1},          {255, 255, 1}, {256, 256, 1},
        {257, 128, 2},  {300, 150, 2},      {513, 256, 2}, {514, 171, 3},
        {1000, 250, 4}, {100000, 256, 390}, {-5, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const KQProgressScale scale = KQScaleProgress(c.count);
        EXPECT_EQ(scale.range, c.range);
        EXPECT_EQ(scale.divisor, c.divisor);
        // The divisor is the smallest that keeps the bar within 256 positions.
        EXPECT_LE(c.count / scale.divisor, 256);
        // A divisor of 1 has no smaller one to try, and the check below would divide by zero.
        if (scale.divisor > 1) {
            EXPECT_GT(c.count / (scale.divisor - 1), 256);
        }
    }
}

// Feeds single steps and predicts each return value, so a move that comes early, late or twice
// fails at its exact step. With 257 steps the divisor is 2 and the range 128: the bar moves on
// steps 2, 4 and so on to 256, and step 258 would be position 129, so it reports no move.
TEST(ProgressScale, BarMovesOncePerDivisorStepsNeverPastTheRange)
{
    for (std::int64_t count : {0, 1, 256, 257, 300, 1000, 100000}) {
        SCOPED_TRACE(count);
        KQScaledProgress bar;
        bar.SetRange(count);
        // Read after SetRange, since the divisor depends on the count. It is at least 1 even for a
        // count of 0, which keeps the modulo below valid.
        const int d = bar.Divisor();
        std::int64_t moves = 0;
        // More steps than announced: the bar stops at its range.
        for (std::int64_t step = 1; step <= count + 3 * d; ++step) {
            const bool moved = bar.Step();
            const bool expected = step % d == 0 && step / d <= bar.Range();
            ASSERT_EQ(moved, expected) << "step " << step;
            moves += moved ? 1 : 0;
        }
        // The moves add up to the range exactly, so rounding loses no position. For 100000 steps
        // the last of the 256 moves comes at step 256 * 390 = 99840, and the remaining steps
        // change nothing.
        EXPECT_EQ(moves, bar.Range());
        EXPECT_EQ(bar.Position(), bar.Range());
    }
}

TEST(ProgressScale, PolledStepsAndTheEndOfAGroup)
{
    // Here the caller hands over a running total instead of single steps, so one call may jump
    // several positions: 3 / 4 is 0 and does not move the bar, 41 / 4 is 10 and does.
    KQScaledProgress bar;
    bar.SetRange(1000); // divisor 4, range 250
    EXPECT_FALSE(bar.SetSteps(3));
    EXPECT_TRUE(bar.SetSteps(41));
    EXPECT_EQ(bar.Position(), 10);
    EXPECT_TRUE(bar.ToEnd());
    EXPECT_EQ(bar.Position(), 249); // one below the range
    // 50 steps stand for position 12, which is behind 249, so the call reports no move and the
    // position stays.
    EXPECT_FALSE(bar.SetSteps(50)); // never back
    EXPECT_EQ(bar.Position(), 249);
    // ToEnd left one position free, so the full count still produces a visible move, from 249 to
    // 250.
    EXPECT_TRUE(bar.SetSteps(1000));
    EXPECT_EQ(bar.Position(), 250);
    // A new range starts the bar at 0 again. With a range of 0 there is no position one below it,
    // so ToEnd must report no move and must not go to -1.
    bar.SetRange(0);
    EXPECT_FALSE(bar.ToEnd());
    EXPECT_EQ(bar.Position(), 0);
}

// ---- display label --------------------------------------------------------------------------

TEST(ConnectionLabel, PartsOfTheLabel)
{
    struct Case
    {
        const char* label;
        const char* dsn;
        const char* server;
        const char* database;
        const char* owner;
        int dbType;
        const char* expected;
    };
    // With an owner the label shows server.database.owner. A server that is empty or equal to the
    // database is left out, but its dot stays, as in (.db.own). Without an owner the database
    // stands alone, a path being cut to its last separator and what follows. The server takes its
    // place for MySQL or when the database is empty.
    const Case cases[] = {
        {"all parts", "SALES", "SRV1", "salesdb", "dbo", KQ_DB_SQLSERVER,
         "SALES  (SRV1.salesdb.dbo)"},
        {"server equal to the database", "D", "db", "db", "own", KQ_DB_POSTGRESQL, "D  (.db.own)"},
        {"owner without a server", "D", "", "db", "own", KQ_DB_ORACLE, "D  (.db.own)"},
        {"no owner, a path with backslashes", "D", "", "C:\\data\\sales.mdb", "", KQ_DB_ACCESS,
         "D  (...\\sales.mdb)"},
        {"no owner, a path with slashes", "D", "x", "/home/u/sales.db", "", KQ_DB_SQLITE,
         "D  (.../sales.db)"},
        {"no owner, mixed separators: the last one", "D", "", "C:\\data/x\\y.db", "", KQ_DB_ACCESS,
         "D  (...\\y.db)"},
        {"no owner, a plain database name", "D", "srv", "kq_left", "", KQ_DB_POSTGRESQL,
         "D  (kq_left)"},
        {"MySQL shows the server", "D", "127.0.0.1", "kq_left", "", KQ_DB_MYSQL, "D  (127.0.0.1)"},
        {"no owner, no database", "D", "srv", "", "", KQ_DB_SQLSERVER, "D  (srv)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            KQBuildConnectionLabel(S(c.dsn), S(c.server), S(c.database), S(c.owner), c.dbType),
            S(c.expected))
            << c.label;
}

// ---- relay ----------------------------------------------------------------------------------

TEST(ProgressRelay, StepsAreCountedUnderTheirRange)
{
    KQConnectionProgressRelay relay;
    // The spies are connected before the first call, because a spy records only what is emitted
    // after it was created.
    QSignalSpy ranges(&relay, &KQConnectionProgressRelay::rangeSet);
    QSignalSpy ends(&relay, &KQConnectionProgressRelay::progressToEnd);
    QSignalSpy texts(&relay, &KQConnectionProgressRelay::statusText);

    // A step that comes before any range is still counted, under generation 0. That number belongs
    // to no range, as the first one announced gets generation 1.
    relay.StepConProgress(); // before any range: generation 0
    EXPECT_EQ(relay.ReadSteps().generation, 0u);
    EXPECT_EQ(relay.ReadSteps().steps, 1u);

    relay.CommonConnectionInfo(S("Loading the information about schema public"));
    relay.SetTablesCount(3);
    for (int i = 0; i < 3; ++i)
        relay.StepConProgress();
    // Called while the tables range is still the latest one, so the signal must carry generation
    // 1. A receiver can then tell which group has ended even if a later range has been set
    // meanwhile.
    relay.SetConProgressToEnd();
    relay.SetViewsCount(2);
    relay.StepConProgress();
    relay.SetStoreProcCount(500);
    relay.SetConProgressRange(7);
    // Neither of these two calls may open a range or count a step: the checks below still find
    // generation 4 with 0 steps.
    relay.CompletedLoaded(4, 1);
    relay.Finished();

    // Four ranges were set, and each one starts the step count at 0 again. The three table steps
    // and the single view step therefore do not show up under the last range, which received none.
    EXPECT_EQ(relay.ReadSteps().generation, 4u);
    EXPECT_EQ(relay.ReadSteps().steps, 0u);
    // The size checks are ASSERTs because the lines after them index into the spies, which would
    // be out of bounds if a signal had not been emitted.
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts.at(0).at(0).toString(), S("Loading the information about schema public"));
    ASSERT_EQ(ranges.size(), 4);
    // Range, group and generation in the order of the signal's arguments. A range set through
    // SetConProgressRange belongs to no group and carries None.
    const std::vector<std::tuple<int, KQLoadGroupText, quint32>> expected = {
        {3, KQLoadGroupText::Tables, 1},
        {2, KQLoadGroupText::Views, 2},
        {500, KQLoadGroupText::Procedures, 3},
        {7, KQLoadGroupText::None, 4},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ranges.at(i).at(0).toInt(), std::get<0>(expected[i]));
        EXPECT_EQ(ranges.at(i).at(1).value<KQLoadGroupText>(), std::get<1>(expected[i]));
        EXPECT_EQ(ranges.at(i).at(2).toUInt(), std::get<2>(expected[i]));
    }
    ASSERT_EQ(ends.size(), 1);
    EXPECT_EQ(ends.at(0).at(0).toUInt(), 1u);

    // Tables and views put the count into the text, with the plural kept for 1. Procedures leave
    // the count out, and None gives an empty text.
    EXPECT_EQ(KQLoadGroupTextOf(KQLoadGroupText::Tables, 12), S("Loading tables info (12 tables)"));
    EXPECT_EQ(KQLoadGroupTextOf(KQLoadGroupText::Views, 1), S("Loading views info (1 views)"));
    EXPECT_EQ(KQLoadGroupTextOf(KQLoadGroupText::Procedures, 500),
              S("Loading store procedures info"));
    EXPECT_EQ(KQLoadGroupTextOf(KQLoadGroupText::None, 3), QString());
}

// ---- workspace check ------------------------------------------------------------------------

// A workspace file listing data sources, and its settings file with values the test writes.
class WorkspaceCheck : public testing::Test
{
protected:
    // Builds the state each test starts from: a saved descriptor listing three data sources, and a
    // settings file that also holds values of a fourth, Gone. The ASSERTs matter here, since a
    // fatal failure in SetUp keeps the test body from running on half-made files.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        KQWorkspace made(dir.path(), S("Check"));
        for (const char* dsn : {"MyDSN", "MY_CUSTOMTABLE_X", "Orders"})
            made.AddConnection(KQConnectionEntry(S(dsn), QString(), 0));
        ASSERT_EQ(made.Save(), 1);
        // The tests use the descriptor as read back from disk, not the object that wrote it.
        ASSERT_EQ(workspace.Load(made.GetFilePath()), 1);
        idb = KQMakeWorkspaceIdbPath(dir.path(), S("Check"));

        KQSettingsStore store(KQ_SCOPE_CONNECTION, idb);
        ASSERT_TRUE(store.IsOpen()) << store.GetErrorText().toStdString();
        // A listed data source: its own value differs from the default and stays.
        ASSERT_TRUE(store.SetInt(S("MyDSN"), S("Timeout"), 30));
        // A data source owns more than the section bearing its name: two further sections add a
        // suffix to the name, and the virtual tables use a prefix. The check has to assign all
        // four forms to the right data source.
        ASSERT_TRUE(store.SetString(S("MyDSN_PostConnectCommand_"), S("Command1"), S("SET x = 1")));
        ASSERT_TRUE(store.SetString(S("MyDSN_PersonalSchema_"), S("File"), S("/w/s.xml")));
        ASSERT_TRUE(store.SetString(S("CUSTOMTABLE_MyDSN"), S("vt1"), S("SELECT 1")));
        // The same data source written in other letter case.
        ASSERT_TRUE(store.SetString(S("mydsn"), S("Note"), S("same source")));
        // A listed name that holds one of the markers.
        ASSERT_TRUE(store.SetInt(S("MY_CUSTOMTABLE_X"), S("Timeout"), 5));
        // A data source the descriptor no longer lists.
        ASSERT_TRUE(store.SetInt(S("Gone"), S("Timeout"), 9));
        ASSERT_TRUE(store.SetString(S("Gone_PostConnectCommand_"), S("Command1"), S("SET y")));
        ASSERT_TRUE(store.SetString(S("Gone_PersonalSchema_"), S("File"), S("/w/g.xml")));
        ASSERT_TRUE(store.SetString(S("CUSTOMTABLE_Gone"), S("vt2"), S("SELECT 2")));
    }

    // Every stored value as "section|name|value", sorted.
    QStringList Stored() const
    {
        // Opens the settings file anew on each call, so a test compares what was really written
        // and not values held by an earlier store.
        KQSettingsStore store(KQ_SCOPE_CONNECTION, idb);
        store.LoadEntries(KQSqlWhere{});
        QStringList out;
        for (int i = 0; i < store.GetEntryCount(); ++i) {
            const KQSettingEntry* e = store.GetEntry(static_cast<unsigned>(i));
            out << e->GetSection() + S("|") + e->GetName() + S("|") + e->GetValue();
        }
        // Sorting makes the comparison independent of the order in which the store returns its
        // entries. Expected lists must be sorted the same way.
        out.sort();
        return out;
    }

    // The six values the check gives to a listed data source that has none of its own. They are
    // compared as whole lines, so an empty value ends in the bar, and a changed default in the
    // code must be changed here too.
    static QStringList Defaults(const char* dsn)
    {
        const QString n = S(dsn);
        return {n + S("|Auto Save/Load Condition|0"),
                n + S("|Default Condition File|"),
                n + S("|Post Order Param|ASC"),
                n + S("|Timeout|600"),
                n + S("|UsegeFlags|0"),
                n + S("_PostConnectCommand_|Command1|")};
    }

    // Declared first and so destroyed last: the folder is removed only after the other members are
    // gone. The X characters are replaced with a unique part, which gives each test its own
    // folder.
    QTemporaryDir dir{ProcessTempDir() + S("/check-XXXXXX")};
    KQWorkspace workspace{QString(), QString()};
    QString idb;
};

TEST_F(WorkspaceCheck, DefaultsForListedSourcesAndNothingOfRemovedOnes)
{
    RecordingConnectionLoadProgress progress;
    KQLoadStop stop;
    EXPECT_EQ(KQUpdateWorkspaceConnectionSettings(&workspace, &stop, &progress), 1);

    // MyDSN keeps its own values, its other-case section, commands, custom schema file and
    // virtual table; MY_CUSTOMTABLE_X keeps its value; Orders gets the defaults; Gone loses all.
    QStringList expected = {
        S("CUSTOMTABLE_MyDSN|vt1|SELECT 1"),
        S("MY_CUSTOMTABLE_X|Auto Save/Load Condition|0"),
        S("MY_CUSTOMTABLE_X|Default Condition File|"),
        S("MY_CUSTOMTABLE_X|Post Order Param|ASC"),
        S("MY_CUSTOMTABLE_X|Timeout|5"),
        S("MY_CUSTOMTABLE_X|UsegeFlags|0"),
        S("MY_CUSTOMTABLE_X_PostConnectCommand_|Command1|"),
        S("MyDSN|Auto Save/Load Condition|0"),
        S("MyDSN|Default Condition File|"),
        S("MyDSN|Post Order Param|ASC"),
        S("MyDSN|Timeout|30"),
        S("MyDSN|UsegeFlags|0"),
        S("MyDSN_PersonalSchema_|File|/w/s.xml"),
        S("MyDSN_PostConnectCommand_|Command1|SET x = 1"),
        S("mydsn|Note|same source"),
    };
    // Orders had no stored value before the check, so its lines are exactly the default set, with
    // a Timeout of 600.
    expected << Defaults("Orders");
    expected.sort();
    EXPECT_EQ(Stored(), expected);
    // The range is the number of listed data sources, with one step for each. Gone is not counted,
    // although its values are removed in the same run.
    EXPECT_EQ(progress.calls,
              (std::vector<QString>{S("SetConProgressRange 3"), S("StepConProgress"),
                                    S("StepConProgress"), S("StepConProgress")}));

    // A second check changes nothing.
    EXPECT_EQ(KQUpdateWorkspaceConnectionSettings(&workspace, nullptr, nullptr), 1);
    EXPECT_EQ(Stored(), expected);
}

TEST_F(WorkspaceCheck, StopKeepsTheDefaultsSoFarAndRemovesNothing)
{
    RecordingConnectionLoadProgress progress;
    KQLoadStop stop;
    // Cancel as the first data source is done: the second gets its defaults, then the check ends.
    progress.onCall = [&](const QString& line) {
        if (line == S("StepConProgress"))
            stop.request();
    };
    const QStringList before = Stored();
    // A stopped check returns 0, unlike the 1 of a completed one.
    EXPECT_EQ(KQUpdateWorkspaceConnectionSettings(&workspace, &stop, &progress), 0);
    const QStringList after = Stored();
    for (const QString& value : before)
        EXPECT_TRUE(after.contains(value)) << value.toStdString();
    // Gone is not listed, yet its value survives: a check that was stopped must not go on to the
    // removal.
    EXPECT_TRUE(after.contains(S("Gone|Timeout|9")));
    EXPECT_TRUE(after.contains(S("MY_CUSTOMTABLE_X|UsegeFlags|0")));
    for (const QString& d : Defaults("Orders"))
        EXPECT_FALSE(after.contains(d)) << d.toStdString();
    // Two data sources have their defaults but only one step was reported, so the check ended
    // before the step of the second.
    EXPECT_EQ(progress.steps, 1);
}

// Two descriptors of one workspace name in one folder: the copy without "Gone" and "Orders".
// Its check works on a settings file of its own, which starts as a copy of the shared one; the
// original's values stay whatever the copy's check removes, also over later runs.
TEST_F(WorkspaceCheck, ACopyOfTheDescriptorLeavesTheOriginalsSettings)
{
    const QStringList original = Stored();
    // The variant has the same workspace name as the original and differs only in its file name,
    // so the name alone cannot tell the two settings files apart.
    KQWorkspace variant(dir.path(), S("Check"));
    variant.AddConnection(KQConnectionEntry(S("MyDSN"), QString(), 0));
    ASSERT_EQ(variant.SaveToFile(dir.path() + S("/Check - variant.vym")), 1);
    KQWorkspace opened{QString(), QString()};
    ASSERT_EQ(opened.Load(dir.path() + S("/Check - variant.vym")), 1);

    // The settings path follows the descriptor's file name: "Check - variant.vym" leads to "Check
    // - variant.idb" beside it.
    const QString own = dir.path() + S("/Check - variant.idb");
    EXPECT_EQ(KQGetWorkspaceIdbPathOf(&opened), own);
    EXPECT_EQ(KQGetWorkspaceIdbPathOf(&workspace), idb);
    // The first run has to create the copy's own settings file, the second finds it already there.
    // The shared file must be unchanged after both.
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(KQUpdateWorkspaceConnectionSettings(&opened, nullptr, nullptr), 1);
        EXPECT_EQ(Stored(), original) << "run " << run;
    }
    // The copy keeps what it lists (carried over) and nothing of the others.
    KQSettingsStore copy(KQ_SCOPE_CONNECTION, own);
    EXPECT_EQ(copy.GetInt(S("MyDSN"), S("Timeout"), 0, 0), 30);
    EXPECT_EQ(copy.GetString(S("CUSTOMTABLE_MyDSN"), S("vt1"), QString(), 0), S("SELECT 1"));
    // The third argument is returned when the value is missing, so -1 shows that no Timeout is
    // stored for Gone, where the shared file holds 9.
    EXPECT_EQ(copy.GetInt(S("Gone"), S("Timeout"), -1, 0), -1);
    EXPECT_EQ(copy.Select(S("CUSTOMTABLE_Gone"), QString(), QString()), 0);
    // The original's own check afterwards still finds its values.
    EXPECT_EQ(KQUpdateWorkspaceConnectionSettings(&workspace, nullptr, nullptr), 1);
    KQSettingsStore shared(KQ_SCOPE_CONNECTION, idb);
    EXPECT_EQ(shared.GetString(S("CUSTOMTABLE_MyDSN"), S("vt1"), QString(), 0), S("SELECT 1"));
    // Only now does Orders get its default in the shared file. The earlier checks of the copy
    // wrote nothing there, not even for data sources the original lists.
    EXPECT_EQ(shared.GetInt(S("Orders"), S("Timeout"), 0, 0), 600);
}

// A missing workspace is an ordinary failure with result 0, both when the check is called directly
// and when it runs as a job whose workspace was not set.
TEST_F(WorkspaceCheck, WithoutAWorkspaceNothingIsDone)
{
    EXPECT_EQ(KQUpdateWorkspaceConnectionSettings(nullptr, nullptr, nullptr), 0);
    KQConnectionInfoJob job;
    job.mode = KQ_CONNECTIONINFO_CHECK;
    EXPECT_EQ(KQRunConnectionInfoJob(job).result, 0);
}

// ---- a job that throws ----------------------------------------------------------------------

class ThrowingProgress : public RecordingConnectionLoadProgress
{
public:
    void CommonConnectionInfo(QString) override { throw std::runtime_error("status lost"); }
    void SetConProgressRange(int) override { throw std::runtime_error("range lost"); }
};

// An exception must not leave KQRunConnectionInfoJob: it becomes result 0 with threw set, plus a
// trace line naming the kind of job. Both kinds are run, the workspace check and the filling of a
// connection.
TEST_F(WorkspaceCheck, AnExceptionEndsTheJobWithZeroAndATraceLine)
{
    TraceCapture trace;
    ThrowingProgress progress;
    {
        KQConnectionInfoJob job;
        job.mode = KQ_CONNECTIONINFO_CHECK;
        job.workspace = &workspace;
        job.progress = &progress;
        const KQConnectionInfoOutcome outcome = KQRunConnectionInfoJob(job);
        EXPECT_EQ(outcome.result, 0);
        EXPECT_TRUE(outcome.threw);
    }
    {
        KQConnection connection;
        KQConnectionInfoJob job;
        job.connection = &connection;
        // The mode stays at its default here, which selects the filling of a connection, as the
        // second trace text below shows. That job reports its status text first, so "status lost"
        // is thrown and the connection remains closed.
        job.objectKind = 3;
        job.dataSourceName = S("KQ_Nowhere");
        job.progress = &progress;
        const KQConnectionInfoOutcome outcome = KQRunConnectionInfoJob(job);
        EXPECT_EQ(outcome.result, 0);
        EXPECT_TRUE(outcome.threw);
        EXPECT_EQ(connection.IsOpen(), 0);
    }
    const std::string text = trace.Text();
    EXPECT_NE(
        text.find("Check Workspace connections info thread Exception Last Error - range lost"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("Fill Connection info thread Exception Last Error - status lost"),
              std::string::npos)
        << text;
}

} // namespace

// The table and procedure commands change the user's database: the statement names exactly the
// object the question named, or nothing runs.
TEST(TableCommandStatements, NameExactlyTheConfirmedObject)
{
    struct Case
    {
        int command;
        QString owner, name, start, end, quote;
        bool ok;
        QString sql;
        // Defaults to empty, so only the rows that expect a message have to give one.
        QString error = QString();
    };
    const QString dq = QStringLiteral("\"");
    const QString bt = QStringLiteral("`");
    // The delimiters are put around owner and name separately, and a quote inside a name is
    // doubled: odd"name becomes "odd""name". Without delimiters a dot also forces quoting, because
    // a bare shop.orders would be read as table orders of owner shop. An empty name and the
    // unsupported command 7103 are refused without a message.
    const Case cases[] = {
        {7101, QStringLiteral("public"), QStringLiteral("orders"), dq, dq, dq, true,
         QStringLiteral("DELETE FROM \"public\".\"orders\"")},
        {7102, QStringLiteral("public"), QStringLiteral("odd\"name"), dq, dq, dq, true,
         QStringLiteral("DROP TABLE \"public\".\"odd\"\"name\"")},
        {9023, QString(), QStringLiteral("refresh_totals"), bt, bt, bt, true,
         QStringLiteral("DROP PROCEDURE `refresh_totals`")},
        // Delimiters off: plain names bare, the others with the driver's quote.
        {7102, QString(), QStringLiteral("orders"), {}, {}, bt, true, QStringLiteral("DROP TABLE orders")},
        {7102, QString(), QStringLiteral("a, b"), {}, {}, bt, true, QStringLiteral("DROP TABLE `a, b`")},
        {7101, QString(), QStringLiteral("x;y"), {}, {}, dq, true, QStringLiteral("DELETE FROM \"x;y\"")},
        {7102, QString(), QStringLiteral("shop.orders"), {}, {}, bt, true,
         QStringLiteral("DROP TABLE `shop.orders`")},
        // ... and nothing when the driver has no quote.
        {7102, QString(), QStringLiteral("a, b"), {}, {}, QStringLiteral(" "), false, QString(),
         QStringLiteral("'a, b' cannot be named safely on this data source.")},
        {7101, QStringLiteral("my db"), QStringLiteral("t"), {}, {}, QString(), false, QString(),
         QStringLiteral("'my db' cannot be named safely on this data source.")},
        {7102, QString(), QString(), dq, dq, dq, false, QString()},
        {7103, QString(), QStringLiteral("t"), dq, dq, dq, false, QString()},
    };
    for (const Case& c : cases) {
        // Both outputs start with a leftover text, which proves that the function overwrites them
        // in each case. A refused command must leave an empty statement, never an old one that
        // could still be run.
        QString sql = QStringLiteral("stale");
        QString error = QStringLiteral("stale");
        EXPECT_EQ(KQTableCommandStatement(c.command, c.owner, c.name, c.start, c.end, c.quote, &sql, &error),
                  c.ok)
            << c.name.toStdString();
        EXPECT_EQ(sql, c.sql) << c.name.toStdString();
        EXPECT_EQ(error, c.error) << c.name.toStdString();
    }
    // The overload that takes a connection must refuse when that connection is not open, even for
    // a plain name and a supported command.
    KQConnection closed;
    QString sql;
    QString error;
    EXPECT_FALSE(KQTableCommandStatement(7102, &closed, QStringLiteral("t"), &sql, &error));
}

TEST(TableCommandStatements, DbaseFileHasOneSlash)
{
    const struct
    {
        QString folder, name, want;
    } cases[] = {
        {QStringLiteral("/data/dbf"), QStringLiteral("ORDERS"), QStringLiteral("/data/dbf/ORDERS.dbf")},
        {QStringLiteral("/data/dbf/"), QStringLiteral("ORDERS"), QStringLiteral("/data/dbf/ORDERS.dbf")},
        {QStringLiteral("/"), QStringLiteral("t"), QStringLiteral("/t.dbf")},
    };
    // The separator is added only where the folder does not already end in one. For the root
    // folder this gives /t.dbf and not //t.dbf.
    for (const auto& c : cases)
        EXPECT_EQ(KQDbaseTableFilePath(c.folder, c.name), c.want);
}

// Which selected object has content on which properties tab: a table or virtual table on tabs
// 1, 3, 4 and 5, a view on tab 1 only, a stored procedure on tab 6 only, anything else nowhere.
TEST(ObjectPropertiesShowRule, KindByTab)
{
    struct Case
    {
        int kind;
        const char* loadsOn; // tabs among 1, 3, 4, 5, 6 that load
    };
    // The _OFF kinds, the group nodes, fields and the invalid kind -1 have an empty list, so each
    // tab is cleared for them.
    const Case cases[] = {
        {KQ_OBJ_TABLE, "1345"},      {KQ_OBJ_VIRTUALTABLE, "1345"}, {KQ_OBJ_VIEW, "1"},
        {KQ_OBJ_PROCEDURE, "6"},     {KQ_OBJ_FIELD, ""},            {KQ_OBJ_FIELD_OFF, ""},
        {KQ_OBJ_TABLE_OFF, ""},      {KQ_OBJ_VIEW_OFF, ""},         {KQ_OBJ_PROCEDURE_OFF, ""},
        {KQ_OBJ_DSN, ""},            {KQ_OBJ_TABLES, ""},           {KQ_OBJ_PROCEDURES, ""},
        {KQ_OBJ_VIRTUALFIELD, ""},   {KQ_OBJ_ROOT, ""},             {-1, ""},
    };
    for (const Case& c : cases)
        for (int tab : {0, 1, 2, 3, 4, 5, 6, 7}) {
            // The tabs tried include 0, 2 and 7, which no row lists, so they must be cleared for
            // each kind.
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", tab " << tab);
            // Turns the tab number into its digit and looks it up in the row's list: tab 4 becomes
            // '4', which is found in "1345" and so loads, but not in "6". An empty list never
            // matches.
            const bool loads = std::string(c.loadsOn).find(char('0' + tab)) != std::string::npos;
            EXPECT_EQ(KQObjectPropertiesShowRule(c.kind, tab),
                      loads ? KQPropertiesShow::Load : KQPropertiesShow::Clear);
        }
}

// The list kind each tab's export hands the list writer.
TEST(ObjectPropertiesShowRule, ExportListKindByTab)
{
    // Tabs 0, 2 and 7, on which no object loads, give list kind 0. The other kinds do not follow
    // the tab order (tab 3 gives 10, tab 4 gives 9), so they cannot be computed from the tab
    // number.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 8}, {2, 0}, {3, 10},
                                         {4, 9}, {5, 11}, {6, 13}, {7, 0}};
    for (const auto& [tab, kind] : cases)
        EXPECT_EQ(KQObjectPropertiesListKind(tab), kind) << "tab " << tab;
}
