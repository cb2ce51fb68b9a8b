// The Script menu of the main window on tables of the test servers connected in the left pane:
// which selections each command takes, the "not found" messages, the viewer's caption and text,
// the aggregate script without the key's own index, and the Table Group script.

#include "../navigator/navframe.h"

#include "app/commandregistry.h"
#include "app/data/commandids.h"
#include "controls/sqleditctrl.h"
#include "controls/treectrlex.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/tree/treehelpers.h"
#include "platform/wintypes.h"
#include "sync/ui/scriptdialogs.h"
#include "navigator/navigatorvirtual.h"
#include "vtwizard/data/vtstore.h"
#include "vtwizard/ui/vtwizarddlg.h"

#include "support/screenshot.h"
#include "support/scriptbody.h"
#include "support/scriptedboxes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

namespace {

// Builds known tables on a live DBMS through a connection of its own, then connects the same data
// source in the navigator of a real frame and compares what script commands show with expected
// captions, messages and text. The objects must exist before the navigator connects, so the
// fixture creates them first and drops them after the frame is torn down. A test picks a tree item
// with Select, which also lets the form's record catch up, and then calls Run, where a timer
// answers the modal viewer from inside its own event loop. The tests share the fixture's borrowed
// connection and its list of message boxes.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

using navtest::Dbms;

// The order is a contract: entry i of a case's expect vector belongs to command i here, so adding
// or moving a command means changing each expectation list in the same way.
const int kCommands[] = {KQ_CMD_SCRIPT_TABLE_STRUCTURE, KQ_CMD_SCRIPT_PRIMARY_KEY,
                         KQ_CMD_SCRIPT_INDEXES,         KQ_CMD_SCRIPT_FOREIGN_KEY,
                         KQ_CMD_SCRIPT_AGGREGATE,       KQ_CMD_SCRIPT_TABLE_GROUP};

// What a command showed: the viewer's caption and text, or the boxes' texts.
struct Shown
{
    // Stays empty when no viewer opened, which is how a command that shows nothing is told apart.
    QString caption;
    QString script;
    QStringList boxes;
    // Also false when no viewer opened, so it only says something together with a caption.
    bool cursorDuringViewer = false;
};

class ScriptInFrame : public navtest::FrameTest, public testing::WithParamInterface<const char*>
{
protected:
    // A failed ASSERT here returns at once and the test body is skipped, but TearDown still runs,
    // so it has to cope with objects that were never created.
    void SetUp() override
    {
        navtest::FrameTest::SetUp();
        const kqtest::TestDbms& dbms = Dbms(GetParam());
        dsn = QString::fromStdString(dbms.leftDsn);
        ASSERT_EQ(own.Open(dsn), 1);
        // Clears what an interrupted earlier run may have left, since the CREATE statements below
        // would fail on existing names.
        Drop();
        const bool maria = dbms.name == "MariaDB";
        // InnoDB keeps foreign keys, while some other engines accept the clause and drop it, which
        // would leave s54_child without a key to script.
        const QString engine = maria ? S(" ENGINE=InnoDB") : QString();
        // The order matters: s54_parent comes before the index, the foreign key and the view that
        // refer to it.
        for (const QString& sql :
             {S("CREATE TABLE s54_parent (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20))") +
                  engine,
              S("CREATE INDEX s54_parent_name ON s54_parent (name)"),
              S("CREATE TABLE s54_child (id INTEGER NOT NULL PRIMARY KEY, parent_id INTEGER, "
                "FOREIGN KEY (parent_id) REFERENCES s54_parent (id))") +
                  engine,
              S("CREATE TABLE s54_off (id INTEGER)") + engine,
              S("CREATE VIEW s54_view AS SELECT id, name FROM s54_parent")})
            ASSERT_EQ(own.ExecDirect(sql), 1) << sql.toStdString();
        // SQLite has no stored procedures, so neither branch runs for it and the procedure case is
        // left out of the selection test as well.
        if (dbms.name == "PostgreSQL") {
            ASSERT_EQ(own.ExecDirect(S("CREATE PROCEDURE s54_proc() LANGUAGE plpgsql AS "
                                       "$$\nBEGIN\nEND;\n$$")),
                      1);
        } else if (maria) {
            ASSERT_EQ(own.ExecDirect(S("CREATE PROCEDURE s54_proc() SELECT 1")), 1);
        }
        Open({dsn});
        CTreeCtrlEx* tree = Navigator(0)->GetTreeCtrl();
        // Data source items are looked up by name below the root's first child.
        KQTreeItem* item = KQTreeFindChildByText(tree->GetTreeModel(),
                                                 tree->GetChildItem(tree->GetRootItem()), dsn);
        ASSERT_TRUE(item);
        tree->SelectItem(item);
        // The double click acts on the selected item and connects it; the boxes' texts are printed
        // if that does not give exactly one connection.
        Navigator(0)->OnDblClk();
        ASSERT_EQ(Navigator(0)->Connections().size(), 1u) << boxes.Texts().join(S("\n")).toStdString();
        // Borrowed from the navigator's own map, so it must not be used once the frame has been
        // torn down.
        connection = Navigator(0)->Connections().begin()->second.get();
        // Only this test's enabled tables make up the group: the others are switched off.
        KQTreeItem* tables = Group(S("Tables"));
        ASSERT_TRUE(tables);
        // Leaves s54_child and s54_parent on. The first test catches s54_off, the second any table
        // already in the database, so the group script has the same content whatever else the
        // server holds.
        for (KQTreeItem* t = tree->GetChildItem(tables); t; t = tree->GetNextSiblingItem(t))
            if (tree->GetItemName(t) == S("s54_off") || !tree->GetItemName(t).startsWith(S("s54_")))
                tree->SetItemImage(t, KQ_IMG_TABLE_OFF, KQ_IMG_TABLE_OFF);
    }
    void TearDown() override
    {
        // The frame goes first, then the objects are dropped; own has to stay open until Drop is
        // done.
        navtest::FrameTest::TearDown();
        Drop();
        own.Close();
    }
    // Results are ignored on purpose: on a fresh database, or after a set-up that stopped halfway,
    // some of these objects do not exist. The view goes before the table it reads.
    void Drop()
    {
        own.ExecDirect(S("DROP VIEW s54_view"));
        // PostgreSQL takes the argument list in parentheses, MariaDB only the bare name; on SQLite
        // the statement simply fails.
        own.ExecDirect(std::string(GetParam()) == "PostgreSQL" ? S("DROP PROCEDURE s54_proc()")
                                                                : S("DROP PROCEDURE s54_proc"));
        // DROP PROCEDURE does not remove a function, and a leftover function with the same name
        // and arguments would block CREATE PROCEDURE.
        if (std::string(GetParam()) == "PostgreSQL")
            own.ExecDirect(S("DROP FUNCTION IF EXISTS s54_proc()"));
        // The child goes before the parent, because its foreign key would otherwise hold the
        // parent in place.
        for (const char* t : {"s54_child", "s54_off", "s54_parent"})
            own.ExecDirect(S("DROP TABLE ") + S(t));
    }
    // Walks from the connection's own tree item through the schema level, if the connection has an
    // owner and that item exists, to the named group. Gives null when there is no such group, and
    // needs connection to be set.
    KQTreeItem* Group(const QString& name) const
    {
        CTreeCtrlEx* tree = Navigator(0)->GetTreeCtrl();
        KQTreeModel* model = tree->GetTreeModel();
        auto* top = static_cast<KQTreeItem*>(connection->m_navigatorItem);
        KQTreeItem* schema = connection->m_owner.isEmpty()
                                 ? nullptr
                                 : KQTreeFindChildByText(model, top, connection->m_owner);
        return KQTreeFindChildByText(model, schema ? schema : top, name);
    }
    // Selects the group, one of its objects, or a field of that object.
    bool Select(const QString& group, const QString& object = QString(),
                const QString& field = QString())
    {
        CTreeCtrlEx* tree = Navigator(0)->GetTreeCtrl();
        KQTreeModel* model = tree->GetTreeModel();
        KQTreeItem* item = Group(group);
        if (item && !object.isEmpty()) {
            // Expanded before the lookup, so that children filled in only on expansion can be
            // found; the same goes for the fields below.
            tree->Expand(item, 2);
            item = KQTreeFindChildByText(model, item, object);
        }
        if (item && !field.isEmpty()) {
            tree->Expand(item, 2);
            item = KQTreeFindChildByText(model, item, field);
        }
        // A miss at any level ends up here, because each step is skipped once item is null; the
        // previous selection then stays as it was.
        if (!item)
            return false;
        tree->SelectItem(item);
        // Lets queued selection handling finish, so that the next command sees the form's record
        // for this item and not for the one before.
        QApplication::processEvents();
        return true;
    }
    // Runs the command (enabled for the run whatever the states say), answering the viewer.
    Shown Run(int command, const QString& picture = QString())
    {
        Shown shown;
        // Drops the boxes of earlier runs, so that shown.boxes holds this command's messages only.
        boxes.boxes.clear();
        // Declared after shown, which its handler writes to, so it is destroyed first. That also
        // ends the ticking when a command opens no viewer.
        QTimer timer;
        timer.setInterval(5);
        // ExecuteCommand does not return while the viewer is modal, so the answer has to come from
        // a timer running in the viewer's event loop. Ticks before the viewer is visible do
        // nothing.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* viewer = qobject_cast<CSqlScriptDlg*>(QApplication::activeModalWidget());
            if (!viewer || !viewer->isVisible())
                return;
            // Stopped before the rest, so that events handled while the picture is saved cannot
            // enter this handler again.
            timer.stop();
            shown.cursorDuringViewer = QApplication::overrideCursor() != nullptr;
            shown.caption = viewer->windowTitle();
            // Everything is copied before reject, which ends the modal loop and hands control back
            // to the command.
            shown.script = viewer->m_script;
            if (!picture.isEmpty())
                kqtest::SaveScreenshot(viewer, picture);
            viewer->reject();
        });
        timer.start();
        frame->Commands().SetEnabled(command, true);
        EXPECT_TRUE(frame->ExecuteCommand(command));
        shown.boxes = boxes.Texts();
        // Whatever wait cursor the command sets has to be gone again by the time it returns, with
        // or without a viewer.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        return shown;
    }

    QString dsn;
    // Used only to create and drop the test's objects, independent of the navigator's connection.
    KQConnection own;
    KQConnection* connection = nullptr;
    kqtest::ScriptedBoxes boxes;
};

// Every selection kind against the six commands: the viewer's caption, the message, or nothing.
TEST_P(ScriptInFrame, EachSelectionAgainstEachCommand)
{
    const bool sqlite = std::string(GetParam()) == "SQLite";
    const QString pk = S("Primary key for this table is not found.");
    const QString ix = S("Indexes for this table was not found.");
    const QString fk = S("Foreign key for this table is not found.");
    // With an owner of public the caption reads "SQL Script for Table/View Package. Schema
    // 'public'"; without an owner the suffix is left off.
    QString package = S("SQL Script for Table/View Package");
    if (!connection->m_owner.isEmpty())
        package += S(". Schema '%1'").arg(connection->m_owner);
    struct Case
    {
        const char* name;
        // Run for its side effect on the tree; false means the item was not found, and the test
        // stops there.
        std::function<bool()> select;
        // Per command of kCommands: the caption shown, or "!" and the message, or "" nothing.
        std::vector<QString> expect;
    };
    // Expectations for s54_parent, which has a key and an index. It is only the target of a
    // foreign key, which belongs to s54_child, so the foreign key command answers with its
    // message.
    const auto table = [&](const char* name) {
        const QString n = S(name);
        return std::vector<QString>{
            S("SQL Script of Structure for Table '%1'").arg(n),
            // SQLite keeps the key inside CREATE TABLE.
            sqlite ? S("!") + pk : S("SQL Script of Primary Key for Table '%1'").arg(n),
            S("SQL Script of Indexes for Table '%1'").arg(n),
            S("!") + fk,
            S("SQL Script for Table '%1'").arg(n),
            package};
    };
    // Structure, aggregate and group show nothing for a view, while the three key and index
    // commands still answer with their messages.
    const std::vector<QString> view = {QString(), S("!") + pk, S("!") + ix, S("!") + fk,
                                       QString(), QString()};
    // A virtual table over s54_parent, stored for the data source and listed in its group.
    // (The text as the wizard writes it, with the data source's delimiters.)
    const QString q0 = connection->m_startDelimiter;
    const QString q1 = connection->m_endDelimiter;
    const QString t = q0 + S("s54_parent") + q1;
    // With a double quote as both delimiters, the first column becomes "s54_parent"."id" AS "id".
    // All the markers are filled by one arg call, so inserted text is not searched for markers
    // again.
    const QString select = S("SELECT \r\n%1.%2id%3 AS %2id%3,\r\n%1.%2name%3 AS %2name%3\r\n "
                             "FROM \r\n%1\r\n\r\n")
                               .arg(t, q0, q1);
    // The definition goes straight into the store, behind the back of a navigator that is already
    // connected, so the group has to be selected and refreshed before s54_vt can be found in the
    // tree.
    ASSERT_EQ(KQVtDefinitions(dsn).Save(S("s54_vt"), select, false),
              KQVtDefinitions::SaveResult::Saved);
    ASSERT_TRUE(Select(S("Virtual Tables")));
    ASSERT_EQ(Navigator(0)->ExecuteCommand(KQ_NAV_REFRESH_VIRTUAL_TABLES), 1);
    const std::vector<QString> virtualTable = {
        S("SQL Script of Structure for Table 's54_vt'"), S("!") + pk, S("!") + ix, S("!") + fk,
        QString(), QString()};
    // A field is expected to behave exactly like the table, view or virtual table it belongs to,
    // hence the shared expectation lists.
    std::vector<Case> cases = {
        {"table", [&] { return Select(S("Tables"), S("s54_parent")); }, table("s54_parent")},
        {"virtual table", [&] { return Select(S("Virtual Tables"), S("s54_vt")); }, virtualTable},
        {"field of a virtual table",
         [&] { return Select(S("Virtual Tables"), S("s54_vt"), S("name")); }, virtualTable},
        {"field of a table", [&] { return Select(S("Tables"), S("s54_parent"), S("name")); },
         table("s54_parent")},
        {"view", [&] { return Select(S("Views"), S("s54_view")); }, view},
        {"field of a view", [&] { return Select(S("Views"), S("s54_view"), S("name")); }, view},
        {"Tables group", [&] { return Select(S("Tables")); },
         {QString(), S("!") + pk, S("!") + ix, S("!") + fk, QString(), package}},
    };
    if (!sqlite) {
        // (Its item's name may carry the DBMS's suffix, ";1" or the arguments.)
        cases.push_back({"stored procedure",
                         [&] {
                             CTreeCtrlEx* tree = Navigator(0)->GetTreeCtrl();
                             KQTreeItem* group = Group(S("Stored Procedures"));
                             if (!group)
                                 return false;
                             tree->Expand(group, 2);
                             for (KQTreeItem* p = tree->GetChildItem(group); p;
                                  p = tree->GetNextSiblingItem(p))
                                 if (tree->GetItemName(p).startsWith(S("s54_proc"))) {
                                     tree->SelectItem(p);
                                     QApplication::processEvents();
                                     // Confirms that the form's record really describes a
                                     // procedure; otherwise the case could pass on a stale
                                     // selection.
                                     return frame->GetForm(0)->m_Selection.GetKind() ==
                                            KQ_OBJ_PROCEDURE;
                                 }
                             return false;
                         },
                         view});
    }
    // The item is selected once for all six commands, so a command that disturbed the selection
    // would show up in the ones after it.
    for (const Case& c : cases) {
        ASSERT_TRUE(c.select()) << c.name;
        for (std::size_t i = 0; i < std::size(kCommands); ++i) {
            SCOPED_TRACE(testing::Message() << c.name << ", command " << kCommands[i]);
            const Shown shown = Run(kCommands[i]);
            const QString& e = c.expect[i];
            // The mark is only a tag: "!Indexes for this table was not found." expects one box
            // with the text after the exclamation mark, and no viewer.
            if (e.startsWith(QLatin1Char('!'))) {
                EXPECT_EQ(shown.boxes, QStringList{e.mid(1)});
                // Fatal, because the next lines index the first box.
                ASSERT_EQ(boxes.boxes.size(), 1u);
                EXPECT_EQ(boxes.boxes[0].caption, S("SQL Script"));
                EXPECT_EQ(boxes.boxes[0].icon, kq::KQ_IDR_MAINFRAME);
                EXPECT_TRUE(shown.caption.isEmpty());
            } else {
                // Covers the "nothing" case too: an empty expectation matches the caption that
                // stays empty when no viewer opens.
                EXPECT_EQ(shown.caption, e);
                EXPECT_TRUE(shown.boxes.isEmpty()) << shown.boxes.join(S("\n")).toStdString();
                EXPECT_FALSE(shown.cursorDuringViewer);
                if (!e.isEmpty()) {
                    EXPECT_FALSE(shown.script.isEmpty());
                }
                // A MariaDB script runs in whatever database the client is in: it never names
                // the one it was read from.
                const QString database = KQGetQualifier(connection);
                // An empty name is skipped, since the search would then be for two bare backticks.
                if (std::string(GetParam()) == "MariaDB" && !database.isEmpty()) {
                    EXPECT_FALSE(shown.script.contains(S("`") + database + S("`")))
                        << shown.script.toStdString();
                }
            }
        }
    }
}

// The aggregate leaves out the index that carries the primary key; Indexes lists it.
TEST_P(ScriptInFrame, AggregateLeavesOutTheKeysOwnIndex)
{
    if (std::string(GetParam()) != "PostgreSQL")
        GTEST_SKIP() << "only PostgreSQL lists the key's own index among the indexes";
    ASSERT_TRUE(Select(S("Tables"), S("s54_parent")));
    const Shown indexes = Run(KQ_CMD_SCRIPT_INDEXES);
    // PostgreSQL itself names the index of an unnamed primary key after the table, with _pkey
    // added.
    EXPECT_TRUE(indexes.script.contains(S("s54_parent_pkey"))) << indexes.script.toStdString();
    EXPECT_TRUE(indexes.script.contains(S("s54_parent_name")));
    const Shown aggregate = Run(KQ_CMD_SCRIPT_AGGREGATE);
    // Only the body is compared, because the client script wrapped around the key statement need
    // not occur inside the aggregate.
    const QString key = kqtest::ScriptBody(Run(KQ_CMD_SCRIPT_PRIMARY_KEY).script);
    EXPECT_TRUE(aggregate.script.contains(key)) << aggregate.script.toStdString();
    // The aggregate may name the key as often as the key's own script does and no more: if that is
    // once, a second mention would mean the index was scripted as well.
    EXPECT_EQ(aggregate.script.count(S("s54_parent_pkey")), key.count(S("s54_parent_pkey")));
    EXPECT_TRUE(aggregate.script.contains(S("s54_parent_name")));
}

// Table Group: the enabled tables of the group in tree order, each with its own columns and
// three line breaks after it, from the group or from a field below it; the form's record stays.
TEST_P(ScriptInFrame, TableGroupScriptsTheEnabledTablesInTreeOrder)
{
    // What the group script should be, from each table's aggregate script in tree order.
    CTreeCtrlEx* tree = Navigator(0)->GetTreeCtrl();
    // Read from the tree by picture and not written down from the set-up, then checked: s54_child
    // comes first although it was created second.
    QStringList order;
    for (KQTreeItem* t = tree->GetChildItem(Group(S("Tables"))); t; t = tree->GetNextSiblingItem(t))
        if (tree->GetItemImage(t) == KQ_IMG_TABLE)
            order << tree->GetItemName(t);
    ASSERT_EQ(order, (QStringList{S("s54_child"), S("s54_parent")}));
    QString expected;
    for (const QString& name : order) {
        ASSERT_TRUE(Select(S("Tables"), name));
        const QString aggregate = Run(KQ_CMD_SCRIPT_AGGREGATE).script;
        // Each table with its own columns.
        EXPECT_TRUE(aggregate.contains(S("CREATE TABLE")));
        // Only the child has parent_id and only the parent's script contains "name", so columns
        // carried over from the table scripted before would be caught either way.
        EXPECT_EQ(aggregate.contains(S("parent_id")), name == S("s54_child"));
        EXPECT_EQ(aggregate.contains(S("name")), name == S("s54_parent"));
        // The group's script is one client script around the tables' statements.
        expected += kqtest::ScriptBody(aggregate) + S("\r\n\r\n\r\n");
    }
    // The bodies are joined first and wrapped once. The line breaks after the last table therefore
    // lie inside the wrapper too.
    expected = KQClientScript(frame->GetForm(0)->m_Selection.m_connection->m_dbType, expected,
                              true);

    // The second start selects a field of s54_child, yet the script must still cover s54_parent as
    // well.
    const std::vector<std::function<bool()>> starts = {
        [&] { return Select(S("Tables")); },
        [&] { return Select(S("Tables"), S("s54_child"), S("parent_id")); },
    };
    for (std::size_t k = 0; k < starts.size(); ++k) {
        SCOPED_TRACE(k == 0 ? "from the group" : "from a field");
        ASSERT_TRUE(starts[k]());
        // A copy taken after the selection has settled, to show that going through the group's
        // tables does not leave one of them in the form's record.
        const KQTableInfo before = frame->GetForm(0)->m_Selection;
        // One picture is enough, so it is taken only for PostgreSQL and only from the group.
        const Shown shown = Run(KQ_CMD_SCRIPT_TABLE_GROUP,
                                k == 0 && std::string(GetParam()) == "PostgreSQL"
                                    ? S("tablegroup")
                                    : QString());
        EXPECT_EQ(frame->GetForm(0)->m_Selection.Differs(before), 0);
        EXPECT_EQ(frame->GetForm(0)->m_Selection.GetFieldCount(), before.GetFieldCount());
        EXPECT_TRUE(shown.boxes.isEmpty()) << shown.boxes.join(S("\n")).toStdString();
        if (std::string(GetParam()) == "PostgreSQL") {
            EXPECT_TRUE(shown.caption.endsWith(S(". Schema 'public'")))
                << shown.caption.toStdString();
        }

        // The enabled tables' aggregate scripts in tree order, each followed by three line
        // breaks.
        EXPECT_EQ(shown.script, expected);
        EXPECT_FALSE(shown.script.contains(S("s54_off")));
    }
}

// Tools > Virtual Table Wizard with a table selected: the "Virtual Tables" group of the table's
// schema or data source is selected, and the new virtual table starts once the command is over;
// without such a group nothing starts.
TEST_P(ScriptInFrame, VirtualTableWizardStartsInTheGroupOfTheSelection)
{
    CTreeCtrlEx* tree = Navigator(0)->GetTreeCtrl();
    int shown = 0;
    bool afterTheCommand = false;
    bool returned = false;
    QString title;
    QTimer watcher;
    watcher.setInterval(5);
    // Keeps ticking after the first wizard, so that a second one would be counted too. Cancelling
    // closes the wizard before it creates anything.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* wizard = qobject_cast<CVirtualTableWizardDlg*>(QApplication::activeModalWidget());
        if (!wizard || !wizard->isVisible())
            return;
        ++shown;
        // Still false if the wizard opened inside ExecuteCommand, which is what the later check
        // rules out.
        afterTheCommand = returned;
        title = wizard->windowTitle();
        wizard->CancelButton()->click();
    });
    watcher.start();

    ASSERT_TRUE(Select(S("Tables"), S("s54_parent")));
    // Unlike Run, this test does not enable the command itself: the selected table has to be
    // enough for the states to allow it.
    frame->UpdateCommandStates();
    ASSERT_TRUE(frame->Commands().IsEnabled(KQ_CMD_VIRTUAL_TABLE_WIZARD));
    KQTreeItem* group = Group(S("Virtual Tables"));
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(frame->ExecuteCommand(KQ_CMD_VIRTUAL_TABLE_WIZARD));
    returned = true;
    // The selection has already moved when the command returns, but the wizard has not appeared
    // yet; it needs the event loop that qWaitFor runs next.
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(tree->GetSelectedItem(), group);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 1; }, 5000));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(afterTheCommand);
    EXPECT_EQ(title, S("Virtual Table Wizard: New Virtual Table"));

    // Without the group: nothing starts.
    QApplication::processEvents();
    // The first run left the group selected, so the table is selected again before the group is
    // deleted.
    ASSERT_TRUE(Select(S("Tables"), S("s54_parent")));
    ASSERT_EQ(tree->DeleteItem(Group(S("Virtual Tables"))), 1);
    returned = false;
    ASSERT_TRUE(frame->ExecuteCommand(KQ_CMD_VIRTUAL_TABLE_WIZARD));
    // Gives a delayed start time to show itself; the count staying at 1 proves that no second
    // wizard came.
    QTest::qWait(100);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(S("\n")).toStdString();
}

// The strings are the names handed to Dbms and compared throughout the fixture, so they must match
// its spelling.
INSTANTIATE_TEST_SUITE_P(Dbms, ScriptInFrame, testing::Values("SQLite", "PostgreSQL", "MariaDB"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // Ends each test's name with the DBMS instead of a number; gtest
                             // accepts only letters, digits and underscores here.
                             return std::string(info.param);
                         });

} // namespace
