// The connect mode of the connection loading work against the real SQLite, PostgreSQL and
// MariaDB drivers: opening with the display label, the staged tree, a connection that is open
// already, the object kinds, and a data source that cannot be opened.

#include "../dbaccess/dbtestutil.h"
#include "../loading/loading_support.h"
#include "navtest.h"

#include "dbaccess/conditions/conditionnode.h"
#include "dbaccess/connection.h"
#include "dbaccess/loading/loadprogress.h"
#include "dbaccess/schema/objectkinds.h"
#include "navigator/data/connectioninfo.h"

#include "support/recordingboxes.h"

#include <gtest/gtest.h>

using namespace kqtest;
using namespace loadtest;
using navtest::ConnectJob;
using navtest::Objects;

namespace {

// Runs the connection loading job against real databases and checks what it leaves behind: the
// open connection with its label, the staged node tree, the recorded progress lines and the
// message box texts. One suite repeats the full connect for each configured database, and the
// other uses the first one for the special cases. In most tests the database objects come first
// and must report ok, then a job is built from a data source name and an object kind, run, and its
// tree read through the shared node helpers.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Members are initialised in declaration order, so dsn has to stand before run, which is built
// from it. The two references are shorthands into run and follow it for the same reason.
class ConnectMode : public testing::TestWithParam<TestDbms>
{
protected:
    void SetUp() override { ASSERT_TRUE(TestDatabasesConfigured()); }

    SettingsPlace place;
    RecordingBoxes boxes;
    const QString dsn = QString::fromStdString(GetParam().leftDsn);
    ConnectJob run{dsn, KQ_OBJ_DSN};
    KQConnection& connection = run.connection;
    RecordingConnectionLoadProgress& progress = run.progress;
};

TEST_P(ConnectMode, OpensLabelsAndStagesTheTree)
{
    Objects objects(GetParam().name, dsn);
    ASSERT_TRUE(objects.ok());
    ASSERT_EQ(run.Run(), 1) << boxes.texts.join(S("\n")).toStdString();
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_EQ(connection.IsOpen(), 1);
    ASSERT_FALSE(progress.calls.empty());
    // The connecting message must be the very first progress call, ahead of anything reported
    // while loading.
    EXPECT_EQ(progress.calls.front(),
              S("CommonConnectionInfo Connecting to database. Please wait"));
    EXPECT_EQ(progress.finished, 1);

    // The label of each driver: SQLite names its database by the file path, PostgreSQL has an
    // owner, MariaDB (MySQL) shows the server.
    const std::string& dbms = GetParam().name;
    const QString label = connection.m_displayName;
    if (dbms == "SQLite") {
        EXPECT_EQ(label, dsn + S("  (.../sqlite_left.db)"));
    } else if (dbms == "PostgreSQL") {
        // With data source D, server s, database d and owner o the label reads "D  (s.d.o)", with
        // two spaces before the bracket.
        EXPECT_EQ(label, dsn + S("  (") + connection.m_serverName + S(".") + kqtest::ServerDatabaseName(true) + S(".") +
                             connection.m_owner + S(")"));
        EXPECT_FALSE(connection.m_owner.isEmpty());
    } else {
        EXPECT_TRUE(connection.m_owner.isEmpty());
        EXPECT_EQ(label, dsn + S("  (") + connection.m_serverName + S(")"));
    }
    EXPECT_FALSE(connection.m_serverName.isEmpty());

    // PostgreSQL's groups are below its schema node.
    const KQConditionNode* groups =
        dbms == "PostgreSQL" ? Child(&run.root, connection.m_owner) : &run.root;
    // A schema node that was not found gives a null groups pointer. Names and Child accept null,
    // so the checks below then fail without a crash.
    const QStringList names = Names(groups);
    EXPECT_TRUE(names.contains(S("Tables"))) << names.join(S(",")).toStdString();
    EXPECT_TRUE(names.contains(S("Views")));
    EXPECT_TRUE(names.contains(S("Virtual Tables")));
    // Each entry is name:image:data, so "name:9:2" is the second column with image 9. The match is
    // exact, so an extra, absent or reordered column fails.
    EXPECT_EQ(Fields(Child(Child(groups, S("Tables")), S("kq29_orders"))),
              (QStringList{S("id:9:1"), S("name:9:2")}));
    EXPECT_TRUE(Child(Child(groups, S("Views")), S("kq29_order_ids")));
}

INSTANTIATE_TEST_SUITE_P(Drivers, ConnectMode, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

// Takes the first configured database as the SQLite one, so the list must keep it in front. The
// name is read only after the configuration check, because front() on an empty list is undefined.
class ConnectModeSqlite : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        dsn = QString::fromStdString(TestDatabases().front().leftDsn);
    }

    SettingsPlace place;
    RecordingBoxes boxes;
    QString dsn;
};

TEST_F(ConnectModeSqlite, AnOpenConnectionIsNotOpenedAgainAndKeepsItsLabel)
{
    Objects objects("SQLite", dsn);
    ASSERT_TRUE(objects.ok());
    ConnectJob run(dsn, KQ_OBJ_DSN);
    ASSERT_EQ(run.connection.Open(dsn), 1);
    // The label and the emptied server name act as markers: a fresh connect fills both, so finding
    // them unchanged shows that the opening step was passed over.
    run.connection.m_displayName = S("kept label");
    run.connection.m_serverName.clear();
    EXPECT_EQ(run.Run(), 1);
    EXPECT_EQ(run.connection.m_displayName, S("kept label"));
    EXPECT_TRUE(run.connection.m_serverName.isEmpty());
    EXPECT_TRUE(run.progress.CallsStartingWith(S("CommonConnectionInfo Connecting")).empty());
    // Skipping the open must not skip the load, so the tables are still staged.
    EXPECT_TRUE(Child(Child(&run.root, S("Tables")), S("kq29_orders")));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(S("\n")).toStdString();
}

TEST_F(ConnectModeSqlite, WhatIsLoadedFollowsTheObjectKind)
{
    Objects objects("SQLite", dsn);
    ASSERT_TRUE(objects.ok());
    struct Case
    {
        const char* label;
        int kind;
        // The expected return value of the run. The last two kinds give 0 and no children, yet
        // their connection is still opened.
        int result;
        QStringList children;
    };
    // The stored procedure group goes again when it stays empty (SQLite has none).
    const Case cases[] = {
        {"the data sources folder",
         KQ_OBJ_DATASOURCES,
         1,
         {S("Tables"), S("Views"), S("Virtual Tables")}},
        {"a schema", KQ_OBJ_SCHEMA, 1, {S("Tables"), S("Views"), S("Virtual Tables")}},
        {"the tables group", KQ_OBJ_TABLES, 1, {S("kq29_orders")}},
        {"the views group", KQ_OBJ_VIEWS, 1, {S("kq29_order_ids")}},
        {"the stored procedure group", KQ_OBJ_PROCEDURES, 1, {}},
        {"a stored procedure", KQ_OBJ_PROCEDURE, 0, {}},
        {"a table", KQ_OBJ_TABLE, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new job for each case, so no nodes, open connection or progress lines carry over from
        // the previous kind.
        ConnectJob run(dsn, c.kind);
        EXPECT_EQ(run.Run(), c.result);
        EXPECT_EQ(run.connection.IsOpen(), 1);
        // Tests that run beside this one may have tables of their own in the database.
        QStringList children = Names(&run.root);
        // "Tables" and "kq29_orders" stay, while a name such as "kq30_x" is dropped. The
        // comparison after it covers order as well as content.
        children.removeIf([](const QString& name) {
            return name.startsWith(S("kq")) && !name.startsWith(S("kq29_"));
        });
        EXPECT_EQ(children, c.children);
        if (c.kind == KQ_OBJ_SCHEMA || c.kind == KQ_OBJ_TABLES) {
            EXPECT_EQ(run.progress.CallsStartingWith(S("CommonConnectionInfo Loading")).size(), 1u);
        }
    }
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(S("\n")).toStdString();
}

TEST_F(ConnectModeSqlite, StopEndsTheLoadWithZero)
{
    Objects objects("SQLite", dsn);
    ASSERT_TRUE(objects.ok());
    ConnectJob run(dsn, KQ_OBJ_DSN);
    // The stop is requested from inside the job's own progress call, at the table count, so it
    // lands at a fixed point of the load without needing a second thread or timing.
    run.progress.onCall = [&](const QString& line) {
        if (line.startsWith(S("SetTablesCount")))
            run.job.stop.request();
    };
    EXPECT_EQ(run.Run(), 0);
    // A completed connect counts one finish; a stopped one must not report any.
    EXPECT_EQ(run.progress.finished, 0);
    EXPECT_FALSE(Child(&run.root, S("Views")));
}

TEST_F(ConnectModeSqlite, ADataSourceThatCannotBeOpenedIsToldOnce)
{
    // A MariaDB data source on a port nothing listens on.
    PrivateDataSources sources;
    ASSERT_TRUE(sources.ok());
    ASSERT_TRUE(sources.Add(S("KQ_Closed"), S("KQ_MariaDB_Left"), {S("PORT=1")}));
    ConnectJob run(S("KQ_Closed"), KQ_OBJ_DSN);
    // Calls the job function directly to see the whole outcome: the failure has to arrive as
    // result 0, not as an exception.
    const KQConnectionInfoOutcome outcome = KQRunConnectionInfoJob(run.job);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_FALSE(outcome.threw);
    EXPECT_EQ(run.connection.IsOpen(), 0);
    EXPECT_TRUE(run.connection.m_displayName.isEmpty());
    EXPECT_EQ(run.root.GetChildCount(), 0);
    EXPECT_EQ(boxes.texts.size(), 1) << boxes.texts.join(S("\n")).toStdString();
}

TEST_F(ConnectModeSqlite, WithoutAConnectionNothingRuns)
{
    KQConditionNode root;
    KQConnectionInfoJob job;
    // Only the root and the kind are set. Unlike a failed open, this gives 0 without showing a
    // message box.
    job.root = &root;
    job.objectKind = KQ_OBJ_DSN;
    EXPECT_EQ(KQRunConnectionInfoJob(job).result, 0);
    EXPECT_EQ(root.GetChildCount(), 0);
    EXPECT_TRUE(boxes.texts.isEmpty());
}

} // namespace
