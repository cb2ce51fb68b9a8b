// The connection loading dialog offscreen over the test servers: connecting each test data
// source and staging its tree, a data source that cannot be opened, the schema question of a
// data source with several schemas, Cancel, Escape and the close button during a slow load (a
// private SQLite database of 5,000 tables), and the workspace check on a real settings file.

#include "../loading/loading_support.h"
#include "navtest.h"

#include "core/documents/workspace.h"
#include "core/settings/idbfile.h"
#include "core/settings/settings.h"
#include "core/settings/settingsstore.h"
#include "dbaccess/conditions/conditionnode.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "navigator/connectioninfodlg.h"
#include "tools/ui/selectschemasdlg.h"

#include "support/recordingboxes.h"
#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

using namespace kqtest;
using namespace loadtest;

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Calls the function every 10 ms while a modal loop runs.
class Poll
{
public:
    // The connection has no context object, so it lasts as long as the timer. Destroying the Poll
    // therefore ends the calls. Tests declare the Poll after the variables its function captures
    // by reference, so it dies before them.
    explicit Poll(std::function<void()> f)
    {
        QObject::connect(&m_timer, &QTimer::timeout, std::move(f));
        m_timer.start(10);
    }

private:
    QTimer m_timer;
};

// A dialog in connect mode for a data source (kind: a data source item).
void Prepare(CConnectionInfoDlg& dialog, KQConnection& connection, KQConditionNode& root,
             const QString& dsn)
{
    connection.m_schemaSource = 2; // the ODBC catalog, as the navigator settles it
    // The job keeps plain addresses. The connection and the root node have to outlive the dialog
    // and its worker, which is why the tests declare both before the dialog.
    KQConnectionInfoJob& job = dialog.Job();
    job.connection = &connection;
    job.root = &root;
    job.objectKind = KQ_OBJ_DSN;
    job.dataSourceName = dsn;
}

class ConnectionInfoDlg : public testing::TestWithParam<TestDbms>
{
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so without configured servers the
    // test fails at once instead of failing on each connect.
    void SetUp() override { ASSERT_TRUE(TestDatabasesConfigured()); }

    SettingsPlace place;
    // Each test gets its own fixture object, so the recorded texts start empty and the tests can
    // compare their number directly.
    RecordingBoxes boxes;
};

TEST_P(ConnectionInfoDlg, ConnectsAndStagesTheTree)
{
    const QString dsn = QString::fromStdString(GetParam().leftDsn);
    navtest::Objects objects(GetParam().name, dsn);
    ASSERT_TRUE(objects.ok());
    KQConnection connection;
    KQConditionNode root;
    CConnectionInfoDlg dialog;
    Prepare(dialog, connection, root, dsn);
    bool pictured = false;
    // exec() blocks until the load has ended, so the visible dialog can only be looked at from a
    // timer running inside its modal loop. The flag keeps it to one look. A load that ends before
    // the first tick just leaves no picture.
    Poll poll([&] {
        if (!pictured && dialog.isVisible()) {
            pictured = true;
            EXPECT_TRUE(dialog.windowTitle().isEmpty());
            EXPECT_EQ(dialog.CancelButton()->text(), S("Cancel"));
            SaveScreenshot(&dialog, S("connect-") + QString::fromStdString(GetParam().name));
        }
    });
    EXPECT_EQ(dialog.exec(), 1);
    EXPECT_EQ(dialog.GetResult(), 1);
    // This has to hold before the tree and the connection are read below, because the worker fills
    // both from its own thread.
    EXPECT_FALSE(dialog.WorkerRunning());
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(S("\n")).toStdString();
    EXPECT_EQ(connection.IsOpen(), 1);
    EXPECT_TRUE(connection.m_displayName.startsWith(dsn + S("  (")));
    // With PostgreSQL the groups hang one level deeper, below a node named after the connection's
    // owner. With the other servers they are direct children of the root.
    const KQConditionNode* groups =
        GetParam().name == "PostgreSQL" ? Child(&root, connection.m_owner) : &root;
    EXPECT_EQ(Fields(Child(Child(groups, S("Tables")), S("kq29_orders"))),
              (QStringList{S("id:9:1"), S("name:9:2")}));
    EXPECT_TRUE(Child(Child(groups, S("Views")), S("kq29_order_ids")));
    // The last range is the stored procedure group's (always 500 steps: 250 positions of 2),
    // which ends one position below its range.
    EXPECT_EQ(dialog.CounterLabel()->text(), S("0"));
    EXPECT_EQ(dialog.GroupLabel()->text(), S("Loading store procedures info"));
    EXPECT_EQ(dialog.ProgressBar()->maximum(), 250);
    EXPECT_EQ(dialog.ProgressBar()->value(), 249);
}

// Runs every TEST_P above once for each entry of TestDatabases(). The test's suffix comes from the
// entry's name, and GoogleTest needs those suffixes to be unique.
INSTANTIATE_TEST_SUITE_P(Drivers, ConnectionInfoDlg, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

// For tests that name their own data source. It derives from plain testing::Test because these
// tests take no parameter.
class ConnectionInfoDlgOther : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(TestDatabasesConfigured()); }

    SettingsPlace place;
    RecordingBoxes boxes;
};

TEST_F(ConnectionInfoDlgOther, ADataSourceThatCannotBeOpenedIsToldOnceFromTheWorker)
{
    PrivateDataSources sources;
    ASSERT_TRUE(sources.ok());
    // The entry is modelled on the MariaDB one with only the port changed, so the failure comes
    // from opening the connection and not from an unknown data source name.
    ASSERT_TRUE(sources.Add(S("KQ_Closed"), S("KQ_MariaDB_Left"), {S("PORT=1")}));
    KQConnection connection;
    KQConditionNode root;
    CConnectionInfoDlg dialog;
    Prepare(dialog, connection, root, S("KQ_Closed"));
    EXPECT_EQ(dialog.exec(), 0);
    EXPECT_EQ(dialog.GetResult(), 0);
    // Exactly one box: none would mean a silent failure, and two would mean that both the worker
    // and the dialog reported it.
    EXPECT_EQ(boxes.texts.size(), 1) << boxes.texts.join(S("\n")).toStdString();
    EXPECT_EQ(connection.IsOpen(), 0);
    EXPECT_EQ(root.GetChildCount(), 0);
}

TEST_F(ConnectionInfoDlgOther, SchemaQuestionOfADataSourceWithSeveralSchemas)
{
    // Every schema of the catalog (UsegeFlags bit 0): public and a schema of the test's own,
    // each with a table.
    const QString dsn = S("KQ_PostgreSQL_Left");
    navtest::Objects objects("PostgreSQL", dsn);
    ASSERT_TRUE(objects.ok());
    KQConnection maker;
    ASSERT_EQ(maker.Open(dsn), 1);
    // Removes what an interrupted earlier run may have left, as the CREATE SCHEMA below would fail
    // on an existing schema. The result is not checked because this is only preparation.
    maker.ExecDirect(S("DROP SCHEMA IF EXISTS kq29_s2 CASCADE"));
    ASSERT_EQ(maker.ExecDirect(S("CREATE SCHEMA kq29_s2")), 1);
    ASSERT_EQ(maker.ExecDirect(S("CREATE TABLE kq29_s2.kq29_other (a INTEGER)")), 1);
    // Drops the schema even when a later ASSERT returns from the test early. It is declared after
    // maker, so it is destroyed first and still has an open connection to use.
    struct DropSchema
    {
        KQConnection& c;
        ~DropSchema() { c.ExecDirect(S("DROP SCHEMA IF EXISTS kq29_s2 CASCADE")); }
    } dropSchema{maker};
    ASSERT_TRUE(KQSetConSettingInt(dsn, S("UsegeFlags"), 1));
    struct Case
    {
        const char* label;
        bool ok;
        int result;
        QStringList schemas;
    };
    // With only public ticked the load ends with 1 and the root holds just that schema. Cancelling
    // the question cancels the whole load: result 0 and an empty root.
    const Case cases[] = {
        {"only public kept", true, 1, {S("public")}},
        {"the question cancelled", false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KQConnection connection;
        KQConditionNode root;
        CConnectionInfoDlg dialog;
        Prepare(dialog, connection, root, dsn);
        QStringList offered;
        // A heap timer instead of a Poll, because it has to stop itself from inside its own
        // callback once the question is found. deleteLater() is used there since a sender must not
        // be deleted while its signal is being delivered.
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [&, timer] {
            // Until the question opens, the active modal widget is the connection dialog itself.
            // The cast then gives null and the next tick tries again.
            auto* question = qobject_cast<CSelectSchemasDlg*>(QApplication::activeModalWidget());
            if (!question)
                return;
            timer->stop();
            timer->deleteLater();
            EXPECT_EQ(question->parentWidget(), &dialog);
            for (int i = 0; i < question->List()->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = question->List()->topLevelItem(i);
                offered << item->text(0);
                // Sets every item explicitly, so the outcome does not depend on which schemas the
                // question ticks by itself.
                item->setCheckState(0, item->text(0) == S("public") ? Qt::Checked : Qt::Unchecked);
            }
            if (c.ok) {
                SaveScreenshot(question, S("postgresql"));
                QTest::mouseClick(question->OkButton(), Qt::LeftButton);
            } else {
                QTest::mouseClick(question->CancelButton(), Qt::LeftButton);
            }
        });
        timer->start();
        EXPECT_EQ(dialog.exec(), c.result);
        // Tested with contains() because the catalog may offer further schemas. The staged names
        // further down are compared exactly, so an unticked schema that was loaded anyway would
        // fail there.
        EXPECT_TRUE(offered.contains(S("public")));
        EXPECT_TRUE(offered.contains(S("kq29_s2")));
        EXPECT_EQ(Names(&root), c.schemas);
        if (c.ok) {
            EXPECT_TRUE(Child(Child(Child(&root, S("public")), S("Tables")), S("kq29_orders")));
        }
    }
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(S("\n")).toStdString();
}

// ---- a slow load ----------------------------------------------------------------------------

constexpr int kSlowTables = 5000;

// A private SQLite database of 5,000 tables, reached through a private data source. The tables
// are wide: the whole schema's columns come in one query, and the load must still be running
// when Cancel comes.
class SlowLoad : public testing::Test
{
protected:
    // Runs once for the suite, since building the database is expensive. Any failed step returns
    // with s_made still false, which SetUp() then turns into a failure of each test.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>(ProcessTempDir() + S("/slow-XXXXXX"));
        s_sources = std::make_unique<PrivateDataSources>();
        const QString file = s_dir->filePath(S("slow.db"));
        if (!s_sources->ok() ||
            !s_sources->Add(S("KQ_Slow"), S("KQ_SQLite_Left"), {S("Database=") + file}))
            return;
        KQConnection maker;
        // One transaction around all the CREATE TABLE statements. Without it SQLite would commit
        // each of them separately, which is far slower.
        if (maker.Open(S("KQ_Slow")) != 1 || maker.BeginTrans() != 1)
            return;
        QString columns = S("id INTEGER, name TEXT, amount NUMERIC");
        // Brings each table to 43 columns (3 + 40), so the column query returns 215,000 rows for
        // the 5,000 tables.
        for (int c = 0; c < 40; ++c)
            columns += S(", c%1 INTEGER").arg(c);
        // The number is padded to four digits, giving t0000 to t4999.
        for (int i = 0; i < kSlowTables; ++i)
            if (maker.ExecDirect(S("CREATE TABLE t%1 (%2)")
                                     .arg(i, 4, 10, QLatin1Char('0'))
                                     .arg(columns)) != 1)
                return;
        s_made = maker.CommitTrans() == 1;
    }
    static void TearDownTestSuite()
    {
        // The data source points to a file inside the directory, so it goes first, the reverse of
        // the order in which they were made.
        s_sources.reset();
        s_dir.reset();
    }
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        ASSERT_TRUE(s_made);
    }

    // Static because SetUpTestSuite() runs before any fixture object exists and both tests use the
    // same database.
    static std::unique_ptr<QTemporaryDir> s_dir;
    static std::unique_ptr<PrivateDataSources> s_sources;
    static bool s_made;

    SettingsPlace place;
    RecordingBoxes boxes;
};

std::unique_ptr<QTemporaryDir> SlowLoad::s_dir;
std::unique_ptr<PrivateDataSources> SlowLoad::s_sources;
bool SlowLoad::s_made = false;

TEST_F(SlowLoad, CancelEscapeAndCloseStopTheWorkerAndWaitForIt)
{
    struct Case
    {
        const char* label;
        std::function<void(CConnectionInfoDlg&)> cancel;
    };
    const Case cases[] = {
        {"Cancel",
         [](CConnectionInfoDlg& d) { QTest::mouseClick(d.CancelButton(), Qt::LeftButton); }},
        {"Escape", [](CConnectionInfoDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"the close button", [](CConnectionInfoDlg& d) { d.close(); }},
    };
    // Kept outside the loop, so only the first case saves the two pictures.
    bool pictured = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KQConnection connection;
        KQConditionNode root;
        CConnectionInfoDlg dialog;
        Prepare(dialog, connection, root, S("KQ_Slow"));
        bool cancelled = false;
        int stepsAtCancel = 0;
        Poll poll([&] {
            // An empty label converts to 0, so this also waits while nothing has been counted yet.
            // At 100 tables the bar stands at 100 / 20 = 5, the lower bound checked below.
            if (cancelled || !dialog.isVisible() || dialog.CounterLabel()->text().toInt() < 100)
                return;
            if (!pictured)
                SaveScreenshot(&dialog, S("loading"));
            // Read before cancelling, because cancelling empties the label.
            stepsAtCancel = dialog.CounterLabel()->text().toInt();
            EXPECT_EQ(dialog.GroupLabel()->text(), S("Loading tables info (5000 tables)"));
            EXPECT_EQ(dialog.ProgressBar()->maximum(), 250); // 5,000 steps by 20
            EXPECT_GE(dialog.ProgressBar()->value(), 5);
            // The click, the key and close() are delivered synchronously, so the checks that
            // follow see the dialog before its event loop runs again.
            c.cancel(dialog);
            cancelled = true;
            // The dialog stays, Cancel off, until the worker has returned.
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_TRUE(dialog.WorkerRunning());
            EXPECT_FALSE(dialog.CancelButton()->isEnabled());
            EXPECT_EQ(dialog.GroupLabel()->text(), S("Canceling connection. Please wait..."));
            EXPECT_TRUE(dialog.StatusLabel()->text().isEmpty());
            EXPECT_TRUE(dialog.CounterLabel()->text().isEmpty());
            if (!pictured)
                SaveScreenshot(&dialog, S("canceling"));
            pictured = true;
        });
        EXPECT_EQ(dialog.exec(), 0);
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(dialog.GetResult(), 0);
        EXPECT_FALSE(dialog.WorkerRunning());
        EXPECT_FALSE(dialog.isVisible());
        // The load ended early: far fewer tables than the database has.
        const KQConditionNode* tables = Child(&root, S("Tables"));
        ASSERT_NE(tables, nullptr);
        // A lower bound only: the worker may add some more tables between the cancel and the
        // moment it notices it.
        EXPECT_GE(tables->GetChildCount(), stepsAtCancel);
        EXPECT_LT(tables->GetChildCount(), kSlowTables);
        // Views are staged after the tables, so a load stopped among the tables must not have
        // begun them.
        EXPECT_FALSE(Child(&root, S("Views")));
        EXPECT_EQ(connection.IsOpen(), 1); // the caller closes it
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(S("\n")).toStdString();
    }
}

TEST_F(SlowLoad, ADialogDestroyedWhileLoadingStopsAndJoinsItsWorker)
{
    KQConnection connection;
    KQConditionNode root;
    // Held by pointer so the test can destroy the dialog in the middle of the load while the
    // connection and the tree live on.
    auto dialog = std::make_unique<CConnectionInfoDlg>();
    Prepare(*dialog, connection, root, S("KQ_Slow"));
    // Shown without exec(): the load starts without a modal loop, and the wait below runs the
    // events.
    dialog->show();
    // A busy machine may take its time over the first tables (the whole schema's columns come
    // first: over a minute under the sanitizers at twice as many tests as cores).
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dialog->CounterLabel()->text().toInt() >= 50; }, 240000));
    // Makes sure the load is still under way, otherwise the destruction below would test nothing.
    EXPECT_TRUE(dialog->WorkerRunning());
    // The destructor has to wait for the worker. If it did not, the worker would still be writing
    // to the tree that is read next.
    dialog.reset();
    const KQConditionNode* tables = Child(&root, S("Tables"));
    ASSERT_NE(tables, nullptr);
    EXPECT_LT(tables->GetChildCount(), kSlowTables);
    EXPECT_EQ(connection.IsOpen(), 1);
}

// ---- the workspace check --------------------------------------------------------------------

TEST(ConnectionInfoDlgCheck, BringsTheSettingsFileInLineWithTheDescriptor)
{
    RecordingBoxes boxes;
    QTemporaryDir dir(ProcessTempDir() + S("/check-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    KQWorkspace made(dir.path(), S("Sales"));
    for (const char* dsn : {"KQ_SQLite_Left", "KQ_PostgreSQL_Left"})
        made.AddConnection(KQConnectionEntry(S(dsn), QString(), 0));
    ASSERT_EQ(made.Save(), 1);
    // Braces are needed: with parentheses this line would declare a function taking two functions
    // that return QString.
    KQWorkspace workspace{QString(), QString()};
    ASSERT_EQ(workspace.Load(made.GetFilePath()), 1);
    const QString idb = KQMakeWorkspaceIdbPath(dir.path(), S("Sales"));
    {
        // The inner block closes this store before the dialog works on the same file. Timeout 45
        // belongs to a connection of the workspace and must survive. The two KQ_MariaDB_Left
        // sections belong to none and must go.
        KQSettingsStore store(KQ_SCOPE_CONNECTION, idb);
        ASSERT_TRUE(store.SetInt(S("KQ_SQLite_Left"), S("Timeout"), 45));
        ASSERT_TRUE(store.SetString(S("CUSTOMTABLE_KQ_MariaDB_Left"), S("vt"), S("SELECT 1")));
        ASSERT_TRUE(store.SetInt(S("KQ_MariaDB_Left"), S("UsegeFlags"), 1));
    }

    CConnectionInfoDlg dialog;
    dialog.Job().mode = KQ_CONNECTIONINFO_CHECK;
    dialog.Job().workspace = &workspace;
    QString status;
    Poll poll([&] {
        if (status.isEmpty() && dialog.isVisible()) {
            status = dialog.StatusLabel()->text();
            SaveScreenshot(&dialog, S("check"));
        }
    });
    EXPECT_EQ(dialog.exec(), 1);
    EXPECT_EQ(status, S("Loading connections informations. Please wait..."));
    // No wait cursor may be left behind once the dialog has closed.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Opened anew to read what the file holds after the check. The -1 and "?" fallbacks differ
    // from every expected value, so a missing setting cannot pass for a stored one.
    KQSettingsStore store(KQ_SCOPE_CONNECTION, idb);
    EXPECT_EQ(store.GetInt(S("KQ_SQLite_Left"), S("Timeout"), -1, 0), 45);
    // Nothing was stored for this connection above, so 600 and ASC are defaults the check itself
    // has written.
    EXPECT_EQ(store.GetInt(S("KQ_PostgreSQL_Left"), S("Timeout"), -1, 0), 600);
    EXPECT_EQ(store.GetString(S("KQ_PostgreSQL_Left"), S("Post Order Param"), S("?"), 0), S("ASC"));
    EXPECT_EQ(store.Select(S("KQ_MariaDB_Left"), QString(), QString()), 0);
    EXPECT_EQ(store.Select(S("CUSTOMTABLE_KQ_MariaDB_Left"), QString(), QString()), 0);
    EXPECT_TRUE(boxes.texts.isEmpty());
}

} // namespace
