// The navigator's commands on what lies below a connected data source, on the test servers:
// the refreshes of a data source, a schema, a group and a table's columns; Delete all Records,
// Drop Table, Drop Store Procedure and Rename Table with their questions and failures; names
// that must reach exactly the confirmed object; the drops of virtual table definitions.

#include "../dbaccess/dbtestutil.h"
#include "navpane.h"

#include "controls/kqmenu.h"
#include "controls/treectrlex.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/connectioninfodlg.h"
#include "navigator/navigatortreedlg.h"
#include "navigator/navigatorvirtual.h"
#include "navigator/renametabledlg.h"
#include "platform/wintypes.h"
#include "tools/ui/backupdlg.h"
#include "tools/ui/selectschemasdlg.h"

#include "support/recordingstatus.h"
#include "support/screenshot.h"
#include "support/scriptedboxes.h"
#include "support/testenv.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <optional>

using navpane::Host;
using navpane::Place;

namespace {

// Expected texts, captions and SQL all pass through this UTF-8 conversion, so a literal compares
// equal to what the tree and the boxes hold whatever the locale's encoding.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Follows the sibling chain from the first child, so the list has the tree's display order and
// holds direct children only. Cases that compare it with a whole list therefore check the order
// too, while those using contains() do not.
QStringList ChildTexts(CTreeCtrlEx* tree, KQTreeItem* parent)
{
    QStringList out;
    for (KQTreeItem* c = tree->GetChildItem(parent); c; c = tree->GetNextSiblingItem(c))
        out << tree->GetItemName(c);
    return out;
}

// The form as the main window's form keeps it: selecting an item gives the selection's
// connection the item's schema as its owner.
class FormHost : public Host
{
public:
    // Called with the owner that belongs to the selected item. The base class gets the value
    // first, then it is copied into the connection, so SQL that depends on the owner sees the same
    // schema as the form.
    void SetSelectionOwner(const QString& owner) override
    {
        Host::SetSelectionOwner(owner);
        // An item may have no connection behind it, such as a data source not yet opened, and then
        // there is nothing to update. The data source refresh case depends on this write: it moves
        // the owner by selecting items and later compares it with m_openedOwner.
        if (selection.m_connection)
            selection.m_connection->m_owner = owner.isNull() ? S("") : owner;
    }
};

// Counts the connection loading dialogs shown while it lives.
class LoadingDialogs : public QObject
{
public:
    // A filter on the application object sees the events of every widget in its thread. That lets
    // a dialog be counted although the command creates and closes it inside one call and never
    // hands it out.
    LoadingDialogs() { qApp->installEventFilter(this); }
    ~LoadingDialogs() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Child widgets of a dialog receive Show events as well; the cast keeps those from being
        // counted. A dialog hidden and shown again would count twice.
        if (event->type() == QEvent::Show && qobject_cast<CConnectionInfoDlg*>(watched))
            ++shown;
        // Returning false passes the event on, so the dialog still appears and the load runs as it
        // would without the counter.
        return false;
    }
    int shown = 0;
};

// Counts the rename dialogs shown while it lives, and cancels each.
class RenameDialogs : public QObject
{
public:
    RenameDialogs() { qApp->installEventFilter(this); }
    ~RenameDialogs() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* d = qobject_cast<CRenameTableDlg*>(watched)) {
                ++shown;
                // The reject is queued because the Show event comes before the dialog's own event
                // loop has started; it runs once control is back in that loop. Passing d as the
                // context drops the call if the dialog is destroyed first.
                QTimer::singleShot(0, d, [d] { d->reject(); });
            }
        return false;
    }
    int shown = 0;
};

// A shown pane over a workspace listing the data source.
struct Pane
{
    // The host receives its workspace before the pane is built on it, and the pane is shown before
    // the tree is filled. The Place must outlive this object, because only raw pointers to its
    // workspace are passed on.
    explicit Pane(const Place& place)
    {
        host.workspace = place.workspace.get();
        pane = std::make_unique<CNavigatorTreeDlg>(&host, 0);
        pane->resize(420, 500);
        pane->show();
        pane->FillWorkspaceTree(place.workspace.get());
    }
    CTreeCtrlEx* Tree() const { return pane->GetTreeCtrl(); }
    KQTreeModel* Model() const { return Tree()->GetTreeModel(); }
    // The data sources hang below the root's first child, so this is the parent that Source()
    // searches. It is read afresh on each call rather than kept.
    KQTreeItem* Folder() const { return Tree()->GetChildItem(Tree()->GetRootItem()); }
    KQTreeItem* Source(const QString& dsn) const
    {
        return KQTreeFindChildByText(Model(), Folder(), dsn);
    }
    // Connects the way a user does, by selecting the data source and double-clicking it. The
    // result is the first entry of the pane's connection map, which is the right one because a
    // case here opens one data source. It is null when no connection was registered, and the
    // pointer is owned by the pane.
    KQConnection* Connect(const QString& dsn)
    {
        Tree()->SelectItem(Source(dsn));
        pane->OnDblClk();
        return pane->Connections().empty() ? nullptr : pane->Connections().begin()->second.get();
    }
    // The item the groups lie below: the connection's schema on PostgreSQL, else the data source.
    KQTreeItem* GroupParent(const QString& dsn) const
    {
        // The level is told from the image of the first child, not from the DBMS name. A data
        // source without children yields itself. With several schemas loaded this gives just the
        // first, so the cases with two schemas look theirs up by name instead.
        KQTreeItem* source = Source(dsn);
        KQTreeItem* first = Tree()->GetChildItem(source);
        if (first && Tree()->GetItemImage(first) == KQ_IMG_SCHEMA)
            return first;
        return source;
    }
    KQTreeItem* Group(const QString& dsn, const QString& name) const
    {
        return KQTreeFindChildByText(Model(), GroupParent(dsn), name);
    }
    // Goes down three levels by text: group parent, group, object. The item pointer belongs to the
    // tree, so callers fetch it again after a refresh or a drop instead of keeping it.
    KQTreeItem* Object(const QString& dsn, const QString& group, const QString& name) const
    {
        return KQTreeFindChildByText(Model(), Group(dsn, group), name);
    }
    // Commands act on the current selection, so the item is selected first. The result is no sign
    // that data changed: cases answered No and a refresh without a connection also expect 1.
    int Run(KQTreeItem* item, int command)
    {
        Tree()->SelectItem(item);
        return pane->ExecuteCommand(command);
    }

    // Declared before the pane so that it is destroyed after it; the pane was given this object's
    // address and must not outlive it.
    FormHost host;
    std::unique_ptr<CNavigatorTreeDlg> pane;
};

// Runs each case once per configured DBMS. The member "own" is a second connection beside the
// pane's, so what it reads is what the command has really committed, and what it changes happens
// without the tree being told.
class NavObjects : public testing::TestWithParam<kqtest::TestDbms>
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the case body from running, so a missing configuration or an
        // unreachable server shows up as this one failure. TearDown still runs, with an empty list
        // of tables.
        ASSERT_TRUE(kqtest::TestDatabasesConfigured());
        ASSERT_EQ(own.Open(dsn), 1);
    }
    void TearDown() override
    {
        // By now the body's locals, the pane and its connection among them, are gone. Results are
        // ignored because a case may have dropped or renamed a table already. The list is worked
        // through in order, so a table with a foreign key must be added before the one it refers
        // to.
        for (const QString& t : made)
            Exec(S("DROP TABLE ") + Quoted(t));
        own.Close();
    }

    bool Is(const char* dbms) const { return GetParam().name == dbms; }
    // Gives one identifier whatever the name contains: the quote character inside it is doubled,
    // then the whole is enclosed. On PostgreSQL kq57_odd"name becomes "kq57_odd""name". A schema
    // and table joined by a dot would become a single name here, so such pairs are written out by
    // hand.
    QString Quoted(const QString& name) const
    {
        const QString q = Is("MariaDB") ? S("`") : S("\"");
        QString inner = name;
        inner.replace(q, q + q);
        return q + inner + q;
    }
    // True only for the return code 1. Cleanup calls ignore the result, since dropping something
    // that is not there is expected to fail; set-up calls assert it.
    bool Exec(const QString& sql) { return own.ExecDirect(sql) == 1; }
    // A table of its own (id, name) with rows 1..rows, dropped at the end of the case.
    void Make(const QString& name, int rows = 2)
    {
        // A table left by an earlier run or an earlier loop step goes first. Its failure is
        // ignored, as normally nothing is there.
        Exec(S("DROP TABLE ") + Quoted(name));
        // A fatal assertion inside a helper returns from the helper alone; the calling case goes
        // on and then fails at its own checks.
        ASSERT_TRUE(Exec(S("CREATE TABLE %1 (id INTEGER, name VARCHAR(20))").arg(Quoted(name))))
            << name.toStdString();
        // Both %2 places are filled by the second arg(), so the first row is (1, 'n1') and the
        // second (2, 'n2').
        for (int i = 1; i <= rows; ++i)
            ASSERT_TRUE(Exec(S("INSERT INTO %1 VALUES (%2, 'n%2')").arg(Quoted(name)).arg(i)));
        // Cases call this repeatedly for the same name; the test keeps the name in the list once.
        if (!made.contains(name))
            made << name;
    }
    // The rows of the table seen from another connection; -1 when it is not there.
    std::int64_t Rows(const QString& table)
    {
        // The count arrives in this optional, which stays empty if there is no value. Three
        // outcomes can so be told apart by the caller: a number of rows, 0 for an emptied table
        // and -1 for one that cannot be queried.
        std::optional<std::int64_t> n;
        std::int64_t count = 0;
        QString error;
        if (own.ExecBound(S("SELECT COUNT(*) FROM ") + Quoted(table), {}, &count, &error, &n) != 1)
            return -1;
        return n ? *n : -1;
    }

    // Can be initialised here because googletest sets the parameter before it constructs the
    // fixture.
    const QString dsn = Q(GetParam().leftDsn);
    KQConnection own;
    QStringList made;
};

// ---- table commands -------------------------------------------------------------------------

TEST_P(NavObjects, TableCommandsChangeOnlyWhatTheAnswerAllows)
{
    struct Case
    {
        const char* label;
        int command;
        int answer; // 0: the box's default button
        // Expected result of Rows(): 2 means untouched, 0 emptied, -1 dropped.
        std::int64_t rowsAfter;
        bool itemAfter;
    };
    // Four steps must change nothing and two must act. The steps with answer 0 prove that pressing
    // the default button equals No, which is what guards against a hasty Enter.
    const Case cases[] = {
        {"delete, No", KQ_NAV_DELETE_ALL_RECORDS, kq::IDNO, 2, true},
        {"delete, default button", KQ_NAV_DELETE_ALL_RECORDS, 0, 2, true},
        {"drop, No", KQ_NAV_DROP_TABLE, kq::IDNO, 2, true},
        {"drop, default button", KQ_NAV_DROP_TABLE, 0, 2, true},
        {"delete, Yes", KQ_NAV_DELETE_ALL_RECORDS, kq::IDYES, 0, true},
        {"drop, Yes", KQ_NAV_DROP_TABLE, kq::IDYES, -1, false},
    };
    // Declared before the pane, so it is destroyed after it; the pane works on this object's
    // workspace.
    Place place({dsn});
    Pane p(place);
    Make(S("kq57_tc_a"));
    // The neighbour has two jobs: its row count shows that a command did not reach past its
    // target, and it is the sibling that must take the selection after the drop.
    Make(S("kq57_tc_b"));
    KQConnection* connection = p.Connect(dsn);
    ASSERT_NE(connection, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Made again behind the program's back: the group's refresh shows it.
        Make(S("kq57_tc_a"));
        LoadingDialogs dialogs;
        // Two things are expected of the group refresh: one loading dialog, and a group left
        // collapsed. The counter is read at once, so dialogs of the later command do not enter
        // into it.
        EXPECT_EQ(p.Run(p.Group(dsn, S("Tables")), KQ_NAV_REFRESH_TABLES), 1);
        EXPECT_EQ(dialogs.shown, 1);
        EXPECT_FALSE(p.Tree()->IsItemExpanded(p.Group(dsn, S("Tables"))));
        // Looked up after the refresh, because the refresh reloads the items below the group and
        // an earlier pointer could be stale.
        KQTreeItem* item = p.Object(dsn, S("Tables"), S("kq57_tc_a"));
        ASSERT_NE(item, nullptr) << ChildTexts(p.Tree(), p.Group(dsn, S("Tables")))
                                        .join(S(","))
                                        .toStdString();
        kqtest::ScriptedBoxes boxes;
        // Without an answer function the scripted box takes its default button, which is what the
        // value 0 in the table stands for.
        if (c.answer)
            boxes.answer = [&c](const kqtest::ScriptedBoxes::Box&) { return c.answer; };
        // The main window's status bar, where a command that succeeded says so.
        kqtest::RecordingStatusMessages messages;
        EXPECT_EQ(p.Run(item, c.command), 1);
        if (c.command == KQ_NAV_DELETE_ALL_RECORDS) {
            // The message reports the 2 rows that Make inserted. After a refusal the list must be
            // empty, so the status bar cannot claim a deletion that did not happen.
            EXPECT_EQ(messages.shown,
                      c.rowsAfter == 0
                          ? QStringList{S("All records of table 'kq57_tc_a' deleted: 2 rows")}
                          : QStringList{});
        }
        // Fatal, because the following lines index the first box. More than one box would mean a
        // second question or an error message.
        ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(S("\n")).toStdString();
        EXPECT_EQ(boxes.boxes[0].caption, S("VYM       Attention"));
        // The exact style matters: MB_DEFBUTTON2 puts the default on the second button of a Yes/No
        // box, which is No.
        EXPECT_EQ(boxes.boxes[0].style, unsigned(kq::MB_YESNO | kq::MB_DEFBUTTON2));
        EXPECT_EQ(boxes.boxes[0].text,
                  c.command == KQ_NAV_DROP_TABLE
                      ? S("Are you sure you want to drop the table 'kq57_tc_a'")
                      : S("Are you sure you want to delete all records from table 'kq57_tc_a' "
                          "of data source '") +
                            dsn + S("'"));
        // Seen from another connection: committed (SQLite included).
        EXPECT_EQ(Rows(S("kq57_tc_a")), c.rowsAfter);
        EXPECT_EQ(Rows(S("kq57_tc_b")), 2);
        KQTreeItem* after = p.Object(dsn, S("Tables"), S("kq57_tc_a"));
        EXPECT_EQ(after != nullptr, c.itemAfter);
        if (!c.itemAfter) {
            // The next sibling took the selection, and the form its kind.
            EXPECT_EQ(p.Tree()->GetSelectedItem(), p.Object(dsn, S("Tables"), S("kq57_tc_b")));
            EXPECT_EQ(p.host.selection.GetKind(), KQ_OBJ_TABLE);
        }
        // Neither a refusal nor a successful command may cost the data source its connection.
        EXPECT_EQ(p.pane->Connections().size(), 1u);
    }
}

TEST_P(NavObjects, DroppingATableGoneBehindTheProgramsBackShowsTheDriversText)
{
    Place place({dsn});
    Pane p(place);
    Make(S("kq57_gone"));
    Make(S("kq57_gone_next"));
    ASSERT_NE(p.Connect(dsn), nullptr);
    KQTreeItem* item = p.Object(dsn, S("Tables"), S("kq57_gone"));
    ASSERT_NE(item, nullptr);
    // Dropped through the fixture's connection after the tree was loaded, so the item is still
    // there for a table that no longer exists.
    ASSERT_TRUE(Exec(S("DROP TABLE ") + Quoted(S("kq57_gone"))));
    // The low four bits of a box style hold its button set. With the Win32 values the question is
    // 0x104 and 0x104 & 0xF is 4, MB_YESNO, so it gets Yes; the error box that follows has another
    // set and gets OK.
    const auto yes = [](const kqtest::ScriptedBoxes::Box& b) {
        return (b.style & 0xF) == kq::MB_YESNO ? kq::IDYES : kq::IDOK;
    };
    {
        // The DELETE the server refuses: its diagnostic, the tree and connection as they were.
        kqtest::ScriptedBoxes boxes;
        boxes.answer = yes;
        p.Run(item, KQ_NAV_DELETE_ALL_RECORDS);
        ASSERT_EQ(boxes.boxes.size(), 2u) << boxes.Texts().join(S("\n")).toStdString();
        EXPECT_EQ(boxes.boxes[1].caption, S("VYM       SQL ERROR"));
        EXPECT_TRUE(boxes.boxes[1].text.startsWith(S("["))) << boxes.boxes[1].text.toStdString();
        // A lone bracket would pass the line above; the length makes sure that some diagnostic
        // text follows it.
        EXPECT_GT(boxes.boxes[1].text.size(), 10);
        EXPECT_EQ(p.pane->Connections().size(), 1u);
        // Comparing the pointer, not just the name, shows that the failed delete did not rebuild
        // the group. The same item is then used for the drop below.
        EXPECT_EQ(p.Object(dsn, S("Tables"), S("kq57_gone")), item);
        EXPECT_EQ(Rows(S("kq57_gone_next")), 2);
    }
    kqtest::ScriptedBoxes boxes;
    boxes.answer = yes;
    p.Run(item, KQ_NAV_DROP_TABLE);
    ASSERT_EQ(boxes.boxes.size(), 2u) << boxes.Texts().join(S("\n")).toStdString();
    EXPECT_EQ(boxes.boxes[1].caption, S("VYM       SQL ERROR"));
    EXPECT_TRUE(boxes.boxes[1].text.startsWith(S("Drop table 'kq57_gone' - failed. \n[")))
        << boxes.boxes[1].text.toStdString();
    // Requires more than eight characters after the fixed prefix, so a box with an empty
    // diagnostic fails. The wording itself differs per driver and is not compared.
    EXPECT_GT(boxes.boxes[1].text.size(), S("Drop table 'kq57_gone' - failed. \n[").size() + 8);
    EXPECT_EQ(Rows(S("kq57_gone_next")), 2);
    // The outcome of a failed drop differs by DBMS. On SQLite the connection is gone, the item
    // shows the bare data source name and has no children; elsewhere both the connection and the
    // stale item remain.
    if (Is("SQLite")) {
        // The data source is shown as not connected.
        EXPECT_TRUE(p.pane->Connections().empty());
        EXPECT_EQ(p.Tree()->GetItemText(p.Source(dsn)), dsn);
        EXPECT_EQ(p.Tree()->GetChildItem(p.Source(dsn)), nullptr);
    } else {
        EXPECT_EQ(p.pane->Connections().size(), 1u);
        EXPECT_NE(p.Object(dsn, S("Tables"), S("kq57_gone")), nullptr);
    }
}

// Delete all Records of a table others refer to: the server's refusal, then the tables whose
// rows go first.
TEST_P(NavObjects, DeleteAllOfATableOthersReferToNamesThem)
{
    if (Is("SQLite"))
        GTEST_SKIP() << "the program's SQLite sessions do not enforce foreign keys";
    Place place({dsn});
    Pane p(place);
    // The child goes first: its foreign key would make the server refuse to drop the parent.
    Exec(S("DROP TABLE kq128_child"));
    Exec(S("DROP TABLE kq128_parent"));
    // Registered before the tables are created, so a failure halfway still leaves them to
    // TearDown, and in the order that the foreign key demands.
    made << S("kq128_child") << S("kq128_parent");
    ASSERT_TRUE(Exec(S("CREATE TABLE kq128_parent (id INTEGER NOT NULL PRIMARY KEY)")));
    ASSERT_TRUE(Exec(S("CREATE TABLE kq128_child (id INTEGER NOT NULL PRIMARY KEY, pid INTEGER, "
                       "FOREIGN KEY (pid) REFERENCES kq128_parent (id))")));
    ASSERT_TRUE(Exec(S("INSERT INTO kq128_parent VALUES (1)")));
    ASSERT_TRUE(Exec(S("INSERT INTO kq128_child VALUES (1, 1)")));
    ASSERT_NE(p.Connect(dsn), nullptr);
    KQTreeItem* item = p.Object(dsn, S("Tables"), S("kq128_parent"));
    ASSERT_NE(item, nullptr);
    kqtest::ScriptedBoxes boxes;
    boxes.answer = [](const kqtest::ScriptedBoxes::Box& b) {
        return (b.style & 0xF) == kq::MB_YESNO ? kq::IDYES : kq::IDOK;
    };
    p.Run(item, KQ_NAV_DELETE_ALL_RECORDS);
    ASSERT_EQ(boxes.boxes.size(), 2u) << boxes.Texts().join(S("\n")).toStdString();
    // The driver's own refusal comes first and differs per server, so just the end of the text,
    // which the program adds, is compared.
    EXPECT_TRUE(boxes.boxes[1].text.endsWith(
        S("\r\n\r\nTable 'kq128_parent' is referred to by the foreign keys of 'kq128_child', so "
          "its rows go only together with the rows that refer to them. Delete the records of "
          "'kq128_child' first (after a Data Backup of it to keep them), then those of "
          "'kq128_parent'.")))
        << boxes.boxes[1].text.toStdString();
    // The referenced row has survived, so the refused delete removed nothing.
    EXPECT_EQ(Rows(S("kq128_parent")), 1);
}

TEST_P(NavObjects, AGroupSelectedRunsNoneOfTheObjectCommands)
{
    Place place({dsn});
    Pane p(place);
    Make(S("kq57_grp"));
    ASSERT_NE(p.Connect(dsn), nullptr);
    kqtest::ScriptedBoxes boxes;
    // Any question would be answered Yes. Should a command wrongly take the group for a table, it
    // would go ahead and show up in the box list or in the row count at the end.
    boxes.answer = [](const kqtest::ScriptedBoxes::Box&) { return kq::IDYES; };
    RenameDialogs renames;
    // The group has no table or procedure name to act on, so each command must end without a box,
    // a dialog or a change, while still returning 1.
    for (int command : {KQ_NAV_DELETE_ALL_RECORDS, KQ_NAV_DROP_TABLE, KQ_NAV_RENAME_TABLE,
                        KQ_NAV_DROP_PROCEDURE}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(p.Run(p.Group(dsn, S("Tables")), command), 1);
    }
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(S("\n")).toStdString();
    EXPECT_EQ(renames.shown, 0);
    EXPECT_EQ(Rows(S("kq57_grp")), 2);
}

// ---- rename ---------------------------------------------------------------------------------

TEST_P(NavObjects, RenameKeepsTheRowsAndReloadsTheGroup)
{
    Place place({dsn});
    Pane p(place);
    Make(S("kq57_ren"), 3);
    KQConnection* connection = p.Connect(dsn);
    ASSERT_NE(connection, nullptr);
    // Both names come into being through the rename dialog and not through Make, so they are
    // registered by hand, ahead of the renames that create them.
    made << S("kq57_ren2") << S("KQ57_UPPER");

    QString offered;
    // Armed before Run, because the dialog opens and closes inside that call. The captured text is
    // therefore ready to be checked once Run returns.
    kqtest::WhenShown<CRenameTableDlg>([&](CRenameTableDlg* d) {
        offered = d->EditBox()->text();
        // Lets the pending paint events run, so that the screenshot shows a drawn dialog.
        QApplication::processEvents();
        if (Is("SQLite"))
            kqtest::SaveScreenshot(d, S("rename"));
        d->EditBox()->setText(S("kq57_ren2"));
        d->OkButton()->click();
    });
    // Kept for the whole case. Its list grows over all three renames: 0 boxes after the first, 1
    // after the failed second, and still 1 after the third.
    kqtest::ScriptedBoxes boxes;
    boxes.answer = [](const kqtest::ScriptedBoxes::Box&) { return kq::IDYES; };
    p.Run(p.Object(dsn, S("Tables"), S("kq57_ren")), KQ_NAV_RENAME_TABLE);
    EXPECT_EQ(offered, S("kq57_ren"));
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(S("\n")).toStdString();
    // Three rows under the new name and -1 for the old one: the table was moved with its contents,
    // not created anew or copied.
    EXPECT_EQ(Rows(S("kq57_ren2")), 3);
    EXPECT_EQ(Rows(S("kq57_ren")), -1);
    // The group is selected, reloaded with the new name and expanded.
    KQTreeItem* group = p.Group(dsn, S("Tables"));
    EXPECT_EQ(p.Tree()->GetSelectedItem(), group);
    EXPECT_EQ(p.host.selection.GetKind(), KQ_OBJ_TABLES);
    EXPECT_TRUE(p.Tree()->IsItemExpanded(group));
    const QStringList names = ChildTexts(p.Tree(), group);
    EXPECT_TRUE(names.contains(S("kq57_ren2"))) << names.join(S(",")).toStdString();
    EXPECT_FALSE(names.contains(S("kq57_ren")));

    // A name that is taken: the failure with the old name, nothing changed.
    Make(S("kq57_ren"), 1);
    // The table was created past the tree, so without this refresh there would be no item to
    // rename.
    p.Run(group, KQ_NAV_REFRESH_TABLES);
    kqtest::WhenShown<CRenameTableDlg>([&](CRenameTableDlg* d) {
        d->EditBox()->setText(S("kq57_ren2"));
        d->OkButton()->click();
    });
    p.Run(p.Object(dsn, S("Tables"), S("kq57_ren")), KQ_NAV_RENAME_TABLE);
    ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(S("\n")).toStdString();
    EXPECT_EQ(boxes.boxes[0].caption, S("VYM       SQL ERROR"));
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(S("Remane table 'kq57_ren' - failed. \n")))
        << boxes.boxes[0].text.toStdString();
    EXPECT_EQ(Rows(S("kq57_ren")), 1);
    EXPECT_EQ(Rows(S("kq57_ren2")), 3);
    if (Is("SQLite")) {
        EXPECT_TRUE(p.pane->Connections().empty());
        // On SQLite the failed rename has closed the connection, so the old pointer must not be
        // used any more. The new one replaces it for the flag that is set below.
        connection = p.Connect(dsn);
        ASSERT_NE(connection, nullptr);
    } else {
        EXPECT_EQ(p.pane->Connections().size(), 1u);
    }

    // With case-sensitive names the new name arrives in upper case.
    connection->m_caseSensitiveNames = 1;
    kqtest::WhenShown<CRenameTableDlg>([&](CRenameTableDlg* d) {
        d->EditBox()->setText(S("kq57_upper"));
        d->OkButton()->click();
    });
    p.Run(p.Object(dsn, S("Tables"), S("kq57_ren")), KQ_NAV_RENAME_TABLE);
    EXPECT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(S("\n")).toStdString();
    EXPECT_EQ(Rows(S("KQ57_UPPER")), 1);
    EXPECT_TRUE(ChildTexts(p.Tree(), p.Group(dsn, S("Tables"))).contains(S("KQ57_UPPER")));
}

// ---- refresh --------------------------------------------------------------------------------

TEST_P(NavObjects, ColumnsRefreshShowsANewColumnInCatalogOrder)
{
    Place place({dsn});
    Pane p(place);
    Exec(S("DROP TABLE ") + Quoted(S("kq57_cols")));
    // The two columns are created against the alphabet, so catalog order and name order differ and
    // the checks can tell them apart.
    ASSERT_TRUE(Exec(S("CREATE TABLE %1 (zeta INTEGER, alpha INTEGER)").arg(Quoted(S("kq57_cols")))));
    made << S("kq57_cols");
    ASSERT_NE(p.Connect(dsn), nullptr);
    KQTreeItem* table = p.Object(dsn, S("Tables"), S("kq57_cols"));
    ASSERT_NE(table, nullptr);
    // Starts from the sorted state, mode 2, so that the return to catalog order, mode 1, is the
    // work of the refresh.
    p.Run(table, KQ_NAV_SORT_BY_NAME);
    ASSERT_EQ(ChildTexts(p.Tree(), table), (QStringList{S("alpha"), S("zeta")}));
    ASSERT_EQ(KQTreeGetSortMode(p.Model(), table), 2);
    // The name is chosen to fall in the middle when sorted: by name the list would be alpha, mid,
    // zeta, while the catalog gives zeta, alpha, mid.
    ASSERT_TRUE(Exec(S("ALTER TABLE %1 ADD COLUMN mid INTEGER").arg(Quoted(S("kq57_cols")))));
    // Collapsed by hand, so that the expanded state checked at the end can come only from the
    // refresh.
    p.Tree()->Expand(table, kq::TVE_COLLAPSE);

    EXPECT_EQ(p.Run(table, KQ_NAV_REFRESH_OBJECT), 1);
    EXPECT_EQ(ChildTexts(p.Tree(), table), (QStringList{S("zeta"), S("alpha"), S("mid")}));
    EXPECT_EQ(KQTreeGetSortMode(p.Model(), table), 1);
    EXPECT_EQ(p.host.selection.m_sortMode, 1);
    // The selection must carry the reloaded columns as well, here 3 instead of the 2 read at
    // first; updating just the tree would fail this.
    EXPECT_EQ(p.host.selection.GetFieldCount(), 3);
    // The menu's check marks have to follow the reset of the sort mode, or the menu would show an
    // order that the tree no longer has.
    CKQMenu* menu = p.pane->GetContextMenu(KQ_NAVMENU_TABLE);
    EXPECT_TRUE(menu->FindAction(KQ_NAV_SORT_BY_POSITION)->isChecked());
    EXPECT_FALSE(menu->FindAction(KQ_NAV_SORT_BY_NAME)->isChecked());
    EXPECT_TRUE(p.Tree()->IsItemExpanded(table));
}

TEST_P(NavObjects, DataSourceRefreshNeedsAConnectionAndRebuildsTheSchemaTree)
{
    Place place({dsn});
    Pane p(place);
    Make(S("kq57_dsr"));
    // Not connected: no dialog, nothing below the item.
    {
        // Has its own block, so that this counter is removed before the second one is installed
        // for the connected refresh.
        LoadingDialogs dialogs;
        EXPECT_EQ(p.Run(p.Source(dsn), KQ_NAV_REFRESH), 1);
        EXPECT_EQ(dialogs.shown, 0);
        EXPECT_EQ(p.Tree()->GetChildItem(p.Source(dsn)), nullptr);
        EXPECT_TRUE(p.pane->Connections().empty());
    }
    KQConnection* connection = p.Connect(dsn);
    ASSERT_NE(connection, nullptr);
    // Holds the level right below the data source: schemas on PostgreSQL, groups elsewhere. The
    // new table sits deeper, so this list must come back unchanged, and the table is looked for
    // separately.
    const QStringList before = ChildTexts(p.Tree(), p.Source(dsn));
    // A table selected first: its schema becomes the owner, then the data source (none).
    p.Tree()->SelectItem(p.Object(dsn, S("Tables"), S("kq57_dsr")));
    Make(S("kq57_dsr_new"));
    LoadingDialogs dialogs;
    EXPECT_EQ(p.Run(p.Source(dsn), KQ_NAV_REFRESH), 1);
    EXPECT_EQ(dialogs.shown, 1);
    // The same schema and groups again (PostgreSQL: "public" with its groups), collapsed.
    EXPECT_EQ(ChildTexts(p.Tree(), p.Source(dsn)), before);
    EXPECT_FALSE(p.Tree()->IsItemExpanded(p.Source(dsn)));
    EXPECT_NE(p.Object(dsn, S("Tables"), S("kq57_dsr_new")), nullptr);
    // The selections above have moved the owner away through FormHost. A refresh that left it
    // there would make later commands work with the wrong schema.
    EXPECT_EQ(connection->m_owner, connection->m_openedOwner);
}

INSTANTIATE_TEST_SUITE_P(Dbms, NavObjects, testing::ValuesIn(kqtest::TestDatabases()),
                         [](const testing::TestParamInfo<kqtest::TestDbms>& info) {
                             // Becomes the suffix of the test names. Googletest accepts only
                             // letters, digits and underscores here, and the names within one
                             // suite must differ.
                             return info.param.name;
                         });

// ---- one DBMS at a time ---------------------------------------------------------------------

const kqtest::TestDbms& Dbms(const char* name)
{
    // Looks the entry up by name. If it is not listed, the first entry is returned, so the list
    // must not be empty. The result refers into the list and is not a copy.
    for (const kqtest::TestDbms& d : kqtest::TestDatabases())
        if (d.name == name)
            return d;
    return kqtest::TestDatabases().front();
}

// An empty subclass inherits the set-up and the helpers but forms a suite of its own, so its cases
// can be given their own choice of DBMSs; here the two servers, as SQLite has no stored
// procedures.
class NavServer : public NavObjects
{
};

TEST_P(NavServer, DropStoreProcedureRemovesIt)
{
    const bool pg = Is("PostgreSQL");
    Exec(S("DROP PROCEDURE kq57_proc"));
    // The two servers need different bodies: PostgreSQL wants the language and a quoted body,
    // while MariaDB takes the statement directly.
    ASSERT_TRUE(Exec(pg ? S("CREATE PROCEDURE kq57_proc() LANGUAGE SQL AS $$ SELECT 1 $$")
                        : S("CREATE PROCEDURE kq57_proc() SELECT 1")));
    // Asks the server's catalog, not the tree. On MariaDB the count is limited to the current
    // database, because information_schema.routines also lists routines of other databases.
    const QString count =
        pg ? S("SELECT COUNT(*) FROM pg_proc WHERE proname = 'kq57_proc'")
           : S("SELECT COUNT(*) FROM information_schema.routines WHERE routine_name = "
               "'kq57_proc' AND routine_schema = DATABASE()");
    auto procedures = [&] {
        std::optional<std::int64_t> n;
        std::int64_t c = 0;
        QString error;
        own.ExecBound(count, {}, &c, &error, &n);
        return n ? *n : -1;
    };
    // Makes sure that the procedure exists before the command, so that 0 at the end proves the
    // drop.
    ASSERT_EQ(procedures(), 1);
    Place place({dsn});
    Pane p(place);
    ASSERT_NE(p.Connect(dsn), nullptr);
    KQTreeItem* item = p.Object(dsn, S("Stored Procedures"), S("kq57_proc"));
    ASSERT_NE(item, nullptr) << ChildTexts(p.Tree(), p.GroupParent(dsn)).join(S(",")).toStdString();
    kqtest::ScriptedBoxes boxes;
    boxes.answer = [](const kqtest::ScriptedBoxes::Box&) { return kq::IDYES; };
    p.Run(item, KQ_NAV_DROP_PROCEDURE);
    ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(S("\n")).toStdString();
    EXPECT_EQ(boxes.boxes[0].text,
              S("Are you sure you want to drop the store procedure 'kq57_proc'"));
    EXPECT_EQ(procedures(), 0);
    EXPECT_EQ(p.Object(dsn, S("Stored Procedures"), S("kq57_proc")), nullptr);
}

// Tables named so that a careless statement would reach others: each case drops (or empties)
// one and every other stays whole, with the data source's delimiters on and off.
TEST_P(NavServer, StatementsReachOnlyTheConfirmedTable)
{
    const QString q = Is("MariaDB") ? S("`") : S("\"");
    // Pasted in without quotes, the third name would read as a list of the first two tables, the
    // fourth would end the statement at its semicolon. The fifth contains the quote character, so
    // it would end its own quoting early unless that is doubled.
    const QStringList tables = {S("kq57_a"), S("kq57_b"), S("kq57_a, kq57_b"), S("kq57_x;y"),
                                S("kq57_odd") + q + S("name")};
    struct Case
    {
        int victim; // index into tables
        bool delimiters;
        int command;
    };
    // The three awkward names are each dropped with and without delimiters. The deletes are run
    // with delimiters off, where the quoting has to come from somewhere other than the setting.
    const Case cases[] = {
        {2, true, KQ_NAV_DROP_TABLE},         {2, false, KQ_NAV_DROP_TABLE},
        {3, true, KQ_NAV_DROP_TABLE},         {3, false, KQ_NAV_DROP_TABLE},
        {4, true, KQ_NAV_DROP_TABLE},         {4, false, KQ_NAV_DROP_TABLE},
        {2, false, KQ_NAV_DELETE_ALL_RECORDS}, {4, false, KQ_NAV_DELETE_ALL_RECORDS},
    };
    for (const Case& c : cases) {
        const QString victim = tables[c.victim];
        SCOPED_TRACE(victim.toStdString() + (c.delimiters ? " delimiters" : " bare") +
                     std::to_string(c.command));
        // Made again for every step, because the previous one has dropped or emptied its victim.
        for (const QString& t : tables)
            Make(t);
        Place place({dsn});
        // Written before the pane connects, since the connection takes its delimiters from this
        // setting; the assertion on m_startDelimiter confirms that it was picked up.
        KQSetConSettingInt(dsn, S("UseDelimiters"), c.delimiters ? 1 : 0);
        Pane p(place);
        KQConnection* connection = p.Connect(dsn);
        ASSERT_NE(connection, nullptr);
        ASSERT_EQ(connection->m_startDelimiter.isEmpty(), !c.delimiters);
        kqtest::ScriptedBoxes boxes;
        boxes.answer = [](const kqtest::ScriptedBoxes::Box&) { return kq::IDYES; };
        KQTreeItem* item = p.Object(dsn, S("Tables"), victim);
        ASSERT_NE(item, nullptr);
        p.Run(item, c.command);
        EXPECT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(S("\n")).toStdString();
        // Checks the victim and the bystanders in one pass. For victim 2 with the drop, "kq57_a,
        // kq57_b" must give -1 and both kq57_a and kq57_b still 2; with the delete the victim
        // gives 0.
        for (const QString& t : tables)
            EXPECT_EQ(Rows(t), t != victim ? 2 : c.command == KQ_NAV_DROP_TABLE ? -1 : 0)
                << t.toStdString();
    }

    // Delimiters off and no usable quote from the driver: refused, nothing run.
    for (const QString& t : tables)
        Make(t);
    Place place({dsn});
    KQSetConSettingInt(dsn, S("UseDelimiters"), 0);
    Pane p(place);
    KQConnection* connection = p.Connect(dsn);
    ASSERT_NE(connection, nullptr);
    // Overwritten after connecting, so it replaces the quote the connection had. With the
    // delimiters off as well, nothing is left to enclose the name with.
    connection->m_identifierQuote = S(" ");
    kqtest::ScriptedBoxes boxes;
    boxes.answer = [](const kqtest::ScriptedBoxes::Box& b) {
        return (b.style & 0xF) == kq::MB_YESNO ? kq::IDYES : kq::IDOK;
    };
    for (int command : {KQ_NAV_DROP_TABLE, KQ_NAV_DELETE_ALL_RECORDS})
        p.Run(p.Object(dsn, S("Tables"), tables[2]), command);
    // Two commands with two boxes each: question, refusal, question, refusal. The refusals are
    // therefore at the indexes 1 and 3.
    ASSERT_EQ(boxes.boxes.size(), 4u) << boxes.Texts().join(S("\n")).toStdString();
    for (int i : {1, 3}) {
        EXPECT_EQ(boxes.boxes[static_cast<std::size_t>(i)].caption, S("VYM       SQL ERROR"));
        EXPECT_EQ(boxes.boxes[static_cast<std::size_t>(i)].text,
                  S("'kq57_a, kq57_b' cannot be named safely on this data source."));
    }
    for (const QString& t : tables)
        EXPECT_EQ(Rows(t), 2) << t.toStdString();
}

// On MariaDB a table of the left database named "<right database>.kq57_t" beside the table
// kq57_t of the right database: the drop reaches only the confirmed one.
class NavMariaDb : public NavObjects
{
};

TEST_P(NavMariaDb, ADottedNameStaysInItsDatabase)
{
    const QString rightDb = kqtest::ServerDatabaseName(false);
    ASSERT_FALSE(rightDb.isEmpty());
    // As one quoted identifier this is a table of the left database; split at the dot it is the
    // table in the right one. The two spellings differ only in where the backticks stand.
    const QString dotted = rightDb + S(".kq57_t");
    const QString other = S("`%1`.`kq57_t`").arg(rightDb);
    Exec(S("DROP TABLE ") + other);
    ASSERT_TRUE(Exec(S("CREATE TABLE %1 (id INTEGER)").arg(other)));
    ASSERT_TRUE(Exec(S("INSERT INTO %1 VALUES (1), (2)").arg(other)));
    // Does the work of Rows() for a two-part name. Rows() would quote the whole as a single
    // identifier and so count the dotted table instead.
    auto otherRows = [&] {
        std::optional<std::int64_t> n;
        std::int64_t count = 0;
        QString error;
        if (own.ExecBound(S("SELECT COUNT(*) FROM ") + other, {}, &count, &error, &n) != 1)
            return std::int64_t(-1);
        return n ? *n : -1;
    };
    // Both commands are run in each step: the delete first, which leaves the item in the tree,
    // then the drop on the item looked up again. That makes two questions per step.
    for (bool delimiters : {true, false}) {
        SCOPED_TRACE(delimiters ? "delimiters" : "bare");
        Make(dotted);
        Place place({dsn});
        KQSetConSettingInt(dsn, S("UseDelimiters"), delimiters ? 1 : 0);
        Pane p(place);
        ASSERT_NE(p.Connect(dsn), nullptr);
        kqtest::ScriptedBoxes boxes;
        boxes.answer = [](const kqtest::ScriptedBoxes::Box&) { return kq::IDYES; };
        KQTreeItem* item = p.Object(dsn, S("Tables"), dotted);
        ASSERT_NE(item, nullptr);
        p.Run(item, KQ_NAV_DELETE_ALL_RECORDS);
        EXPECT_EQ(Rows(dotted), 0);
        EXPECT_EQ(otherRows(), 2);
        p.Run(p.Object(dsn, S("Tables"), dotted), KQ_NAV_DROP_TABLE);
        EXPECT_EQ(boxes.boxes.size(), 2u) << boxes.Texts().join(S("\n")).toStdString();
        EXPECT_EQ(Rows(dotted), -1);
        EXPECT_EQ(otherRows(), 2);
    }
    // Not in the fixture's list, because TearDown would quote the pair as one name. If an
    // assertion ends the case early, the drop at its start removes the leftover on the next run.
    Exec(S("DROP TABLE ") + other);
}

INSTANTIATE_TEST_SUITE_P(Dbms, NavMariaDb, testing::Values(Dbms("MariaDB")),
                         [](const testing::TestParamInfo<kqtest::TestDbms>& info) {
                             return info.param.name;
                         });

INSTANTIATE_TEST_SUITE_P(Dbms, NavServer,
                         testing::Values(Dbms("PostgreSQL"), Dbms("MariaDB")),
                         [](const testing::TestParamInfo<kqtest::TestDbms>& info) {
                             return info.param.name;
                         });

// Schemas of their own.
class NavPostgres : public NavObjects
{
};

TEST_P(NavPostgres, SchemaRefreshReloadsOnlyThatSchema)
{
    // TearDown drops tables only, so the schema is removed here and again at the end; CASCADE
    // takes its table and function along.
    Exec(S("DROP SCHEMA kq57_s2 CASCADE"));
    ASSERT_TRUE(Exec(S("CREATE SCHEMA kq57_s2")));
    ASSERT_TRUE(Exec(S("CREATE TABLE kq57_s2.kq57_in_s2 (id INTEGER)")));
    // A schema of functions only has no stored procedure group.
    ASSERT_TRUE(Exec(S("CREATE FUNCTION kq57_s2.kq57_fn() RETURNS INTEGER LANGUAGE SQL AS "
                       "$$ SELECT 1 $$")));
    Make(S("kq57_in_public"));
    Place place({dsn});
    // With the value 1 every schema is listed, which makes the program ask for a choice while
    // connecting. It has to be set before that point.
    KQSetConSettingInt(dsn, S("UsegeFlags"), 1);
    Pane p(place);
    // The schemas to load, asked once while connecting: public and kq57_s2.
    QStringList offered;
    // Armed before Connect, because the question is shown within that call. The names are
    // collected along the way and checked afterwards.
    kqtest::WhenShown<CSelectSchemasDlg>([&](CSelectSchemasDlg* question) {
        for (int i = 0; i < question->List()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = question->List()->topLevelItem(i);
            offered << item->text(0);
            // Everything else is unticked, so schemas that happen to exist on the server do not
            // get into the tree.
            const bool keep = item->text(0) == S("public") || item->text(0) == S("kq57_s2");
            item->setCheckState(0, keep ? Qt::Checked : Qt::Unchecked);
        }
        QTest::mouseClick(question->OkButton(), Qt::LeftButton);
    });
    KQConnection* connection = p.Connect(dsn);
    EXPECT_TRUE(offered.contains(S("kq57_s2"))) << offered.join(S(",")).toStdString();
    ASSERT_NE(connection, nullptr);
    KQTreeItem* s2 = KQTreeFindChildByText(p.Model(), p.Source(dsn), S("kq57_s2"));
    ASSERT_NE(s2, nullptr) << ChildTexts(p.Tree(), p.Source(dsn)).join(S(",")).toStdString();
    EXPECT_FALSE(ChildTexts(p.Tree(), s2).contains(S("Stored Procedures")));

    ASSERT_TRUE(Exec(S("CREATE TABLE kq57_s2.kq57_new (id INTEGER)")));
    EXPECT_EQ(p.Run(s2, KQ_NAV_REFRESH), 1);
    // Fetched again instead of using the pointer across the refresh, which rebuilds what lies
    // below the schema.
    s2 = KQTreeFindChildByText(p.Model(), p.Source(dsn), S("kq57_s2"));
    const QStringList groups = ChildTexts(p.Tree(), s2);
    EXPECT_TRUE(groups.contains(S("Tables")) && groups.contains(S("Views")) &&
                groups.contains(S("Virtual Tables")))
        << groups.join(S(",")).toStdString();
    // The full list is compared: the new table has appeared, and kq57_in_public from the other
    // schema has not slipped in.
    EXPECT_EQ(ChildTexts(p.Tree(), KQTreeFindChildByText(p.Model(), s2, S("Tables"))),
              (QStringList{S("kq57_in_s2"), S("kq57_new")}));
    EXPECT_FALSE(p.Tree()->IsItemExpanded(s2));
    Exec(S("DROP SCHEMA kq57_s2 CASCADE"));
}

// A schema holding functions and procedures shows its "Stored Procedures" group, with the
// procedures (with and without parameters) and without the functions: listed as every schema,
// and as the owner's only schema.
TEST_P(NavPostgres, SchemaOfFunctionsAndProceduresShowsItsProcedures)
{
    struct Case
    {
        const char* name;
        int usageFlags;  // "UsegeFlags": 1 lists every schema
        const char* schema;
    };
    const Case cases[] = {{"every schema listed", 1, "kq88_sp"}, {"the owner's schema", 0, "public"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString schema = S(c.schema);
        if (schema != S("public")) {
            Exec(S("DROP SCHEMA kq88_sp CASCADE"));
            ASSERT_TRUE(Exec(S("CREATE SCHEMA kq88_sp")));
        }
        Make(S("kq88_tab"));
        // The drops use IF EXISTS, so they succeed with nothing to drop and can be asserted like
        // the CREATE statements after them. %1 takes the schema of the current step.
        for (const char* sql :
             {"DROP FUNCTION IF EXISTS %1.kq88_fn()", "DROP PROCEDURE IF EXISTS %1.kq88_p0()",
              "DROP PROCEDURE IF EXISTS %1.kq88_p2(INTEGER, TEXT)",
              "CREATE FUNCTION %1.kq88_fn() RETURNS INTEGER LANGUAGE SQL AS $$ SELECT 1 $$",
              "CREATE PROCEDURE %1.kq88_p0() LANGUAGE SQL AS $$ SELECT 1 $$",
              "CREATE PROCEDURE %1.kq88_p2(a INTEGER, b TEXT) LANGUAGE plpgsql AS $$ BEGIN "
              "NULL; END $$"})
            ASSERT_TRUE(Exec(S(sql).arg(schema))) << sql;
        if (schema != S("public")) {
            ASSERT_TRUE(Exec(S("CREATE TABLE kq88_sp.kq88_in (id INTEGER)")));
        }
        Place place({dsn});
        KQSetConSettingInt(dsn, S("UsegeFlags"), c.usageFlags);
        Pane p(place);
        // The schema question comes only where every schema is listed. A wait left pending
        // for it would answer the next test's question with this case's schemas.
        if (c.usageFlags == 1) {
            // The schema is captured by value, so the callback does not depend on the loop's
            // variable.
            kqtest::WhenShown<CSelectSchemasDlg>([schema](CSelectSchemasDlg* question) {
                for (int i = 0; i < question->List()->topLevelItemCount(); ++i) {
                    QTreeWidgetItem* item = question->List()->topLevelItem(i);
                    const bool keep = item->text(0) == S("public") || item->text(0) == schema;
                    item->setCheckState(0, keep ? Qt::Checked : Qt::Unchecked);
                }
                QTest::mouseClick(question->OkButton(), Qt::LeftButton);
            });
        }
        ASSERT_NE(p.Connect(dsn), nullptr);
        // Looked up by name, since with every schema listed the first child need not be the one
        // wanted.
        KQTreeItem* schemaItem = KQTreeFindChildByText(p.Model(), p.Source(dsn), schema);
        ASSERT_NE(schemaItem, nullptr) << ChildTexts(p.Tree(), p.Source(dsn)).join(S(",")).toStdString();
        KQTreeItem* group = KQTreeFindChildByText(p.Model(), schemaItem, S("Stored Procedures"));
        ASSERT_NE(group, nullptr) << ChildTexts(p.Tree(), schemaItem).join(S(",")).toStdString();
        const QStringList procedures = ChildTexts(p.Tree(), group);
        EXPECT_TRUE(procedures.contains(S("kq88_p0"))) << procedures.join(S(",")).toStdString();
        EXPECT_TRUE(procedures.contains(S("kq88_p2"))) << procedures.join(S(",")).toStdString();
        EXPECT_FALSE(procedures.contains(S("kq88_fn"))) << procedures.join(S(",")).toStdString();
        // PostgreSQL tells routines apart by their argument types, so the drop of kq88_p2 spells
        // them out. In "public" this is the only cleanup; the other schema is dropped as a whole.
        for (const char* sql : {"DROP FUNCTION %1.kq88_fn()", "DROP PROCEDURE %1.kq88_p0()",
                                "DROP PROCEDURE %1.kq88_p2(INTEGER, TEXT)"})
            Exec(S(sql).arg(schema));
        if (schema != S("public"))
            Exec(S("DROP SCHEMA kq88_sp CASCADE"));
    }
    // The setting is stored under the data source's name and would otherwise outlast the case,
    // bringing up the schema question in cases that expect none.
    KQSetConSettingInt(dsn, S("UsegeFlags"), 0);
}

// Where two schemas hold a table of one name, the questions and the Backup dialog name its
// schema too; a name only one schema holds stays as it is. Each question is answered No.
TEST_P(NavPostgres, TwoSchemasOfOneTableNameAreToldApart)
{
    Exec(S("DROP SCHEMA kq88_s2 CASCADE"));
    ASSERT_TRUE(Exec(S("CREATE SCHEMA kq88_s2")));
    ASSERT_TRUE(Exec(S("CREATE TABLE kq88_s2.kq88_same (id INTEGER)")));
    // One row, against two in the table of the same name in "public", so a count shows which of
    // the two was read.
    ASSERT_TRUE(Exec(S("INSERT INTO kq88_s2.kq88_same VALUES (1)")));
    Make(S("kq88_same"));
    Make(S("kq88_only"));
    Place place({dsn});
    KQSetConSettingInt(dsn, S("UsegeFlags"), 1);
    Pane p(place);
    kqtest::WhenShown<CSelectSchemasDlg>([&](CSelectSchemasDlg* question) {
        for (int i = 0; i < question->List()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = question->List()->topLevelItem(i);
            const bool keep = item->text(0) == S("public") || item->text(0) == S("kq88_s2");
            item->setCheckState(0, keep ? Qt::Checked : Qt::Unchecked);
        }
        QTest::mouseClick(question->OkButton(), Qt::LeftButton);
    });
    ASSERT_NE(p.Connect(dsn), nullptr);
    // Finds a table below a given schema. Object() cannot serve here, because it searches the
    // first schema only and both schemas hold a table of this name.
    const auto table = [&](const char* schema, const char* name) {
        KQTreeItem* s = KQTreeFindChildByText(p.Model(), p.Source(dsn), S(schema));
        return KQTreeFindChildByText(p.Model(), KQTreeFindChildByText(p.Model(), s, S("Tables")),
                                     S(name));
    };
    struct Case
    {
        const char* schema;
        const char* name;
        int command;
        const char* question;
    };
    // The third entry is the counter-check: kq88_only exists in one schema, so its question must
    // stay without the prefix. The others cover both schemas and both commands.
    const Case cases[] = {
        {"kq88_s2", "kq88_same", KQ_NAV_DELETE_ALL_RECORDS,
         "Are you sure you want to delete all records from table 'kq88_s2.kq88_same'"},
        {"public", "kq88_same", KQ_NAV_DELETE_ALL_RECORDS,
         "Are you sure you want to delete all records from table 'public.kq88_same'"},
        {"public", "kq88_only", KQ_NAV_DELETE_ALL_RECORDS,
         "Are you sure you want to delete all records from table 'kq88_only'"},
        {"kq88_s2", "kq88_same", KQ_NAV_DROP_TABLE,
         "Are you sure you want to drop the table 'kq88_s2.kq88_same'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        KQTreeItem* item = table(c.schema, c.name);
        ASSERT_NE(item, nullptr);
        // No answer function is set, so the default button, No, is taken. The tables stay as they
        // are, and the later steps and the backup can use them.
        kqtest::ScriptedBoxes boxes;
        EXPECT_EQ(p.Run(item, c.command), 1);
        ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(S("\n")).toStdString();
        // Both panes may hold a table of the name: the question names the data source too.
        EXPECT_EQ(boxes.boxes[0].text, S(c.question) + (c.command == KQ_NAV_DELETE_ALL_RECORDS
                                                            ? S(" of data source '") + dsn + S("'")
                                                            : QString()));
    }
    {
        std::optional<std::int64_t> n;
        std::int64_t count = 0;
        QString error;
        // Written out instead of calling Rows(), whose quoting would turn the schema and the table
        // into one name.
        ASSERT_EQ(own.ExecBound(S("SELECT COUNT(*) FROM kq88_s2.kq88_same"), {}, &count, &error,
                                &n),
                  1)
            << error.toStdString();
        EXPECT_EQ(n.value_or(-1), 1);
    }

    // The Backup dialog's title names the schema; its target table name stays the table's own.
    QString title;
    QString target;
    kqtest::WhenShown<CBackupDlg>([&](CBackupDlg* d) {
        title = d->windowTitle();
        target = d->TableEdit()->text();
        kqtest::SaveScreenshot(d, S("twoSchemas"));
        // Cancels the dialog once its texts have been read, so no backup is run.
        d->reject();
    });
    EXPECT_EQ(p.Run(table("kq88_s2", "kq88_same"), KQ_NAV_DATA_BACKUP), 1);
    EXPECT_EQ(title, S("Backup - kq88_s2.kq88_same"));
    EXPECT_EQ(target, S("kq88_same"));
    Exec(S("DROP SCHEMA kq88_s2 CASCADE"));
    KQSetConSettingInt(dsn, S("UsegeFlags"), 0);
}

INSTANTIATE_TEST_SUITE_P(Dbms, NavPostgres, testing::Values(Dbms("PostgreSQL")),
                         [](const testing::TestParamInfo<kqtest::TestDbms>& info) {
                             return info.param.name;
                         });

// ---- SQLite only ----------------------------------------------------------------------------

class NavSqlite : public NavObjects
{
};

TEST_P(NavSqlite, CancelDuringAGroupLoadKeepsTheItemsAndCollapsesTheGroup)
{
    Place place({dsn});
    Pane p(place);
    Make(S("kq57_keep"));
    ASSERT_NE(p.Connect(dsn), nullptr);
    KQTreeItem* group = p.Group(dsn, S("Tables"));
    // Opened beforehand, so that the collapsed state at the end is an effect of the cancelled
    // load.
    p.Tree()->Expand(group, kq::TVE_EXPAND);
    const QStringList before = ChildTexts(p.Tree(), group);
    // Enough tables and columns that the load is still running when Cancel comes (the whole
    // group's columns are read in one query).
    constexpr int kMany = 1500;
    QString columns = S("id INTEGER");
    for (int c = 0; c < 40; ++c)
        columns += S(", c%1 INTEGER").arg(c);
    // One transaction around all the CREATE statements. Outside one, SQLite commits each statement
    // by itself, which would be far slower for 1500 tables.
    ASSERT_TRUE(Exec(S("BEGIN")));
    for (int i = 0; i < kMany; ++i)
        ASSERT_TRUE(Exec(S("CREATE TABLE kq57_many%1 (%2)").arg(i).arg(columns)));
    ASSERT_TRUE(Exec(S("COMMIT")));
    bool cancelled = false;
    // Run does not return until the load has ended, so Cancel has to be pressed from inside it.
    // The timer fires while the loading dialog processes events.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* d = qobject_cast<CConnectionInfoDlg*>(QApplication::activeModalWidget());
        // The threshold makes sure that some items were already counted, so the cancel hits a load
        // in progress. A label without a number converts to 0 and simply waits for the next tick;
        // the flag keeps the click to a single one.
        if (cancelled || !d || d->CounterLabel()->text().toInt() < 20)
            return;
        QTest::mouseClick(d->CancelButton(), Qt::LeftButton);
        cancelled = true;
    });
    poll.start(5);
    p.Run(group, KQ_NAV_REFRESH_TABLES);
    poll.stop();
    // Without this check a load that finished before the click would not be noticed as such.
    EXPECT_TRUE(cancelled);
    // Just the items from before may remain: neither a part of the new tables nor an empty group.
    EXPECT_EQ(ChildTexts(p.Tree(), p.Group(dsn, S("Tables"))), before);
    EXPECT_FALSE(p.Tree()->IsItemExpanded(p.Group(dsn, S("Tables"))));
    Exec(S("BEGIN"));
    // Dropped here in one transaction because these tables were not registered with the fixture.
    for (int i = 0; i < kMany; ++i)
        Exec(S("DROP TABLE kq57_many%1").arg(i));
    Exec(S("COMMIT"));
}

TEST_P(NavSqlite, VirtualTableDropsRemoveOnlyThisDataSourcesDefinitions)
{
    Place place({dsn});
    // Definitions are stored per data source, with the name in the section, so no table in the
    // database is involved.
    const QString section = S("CUSTOMTABLE_") + dsn;
    const QString other = S("CUSTOMTABLE_KQ_Other");
    // "v_1" and "v11" are chosen as a pair: in an SQL LIKE pattern the underscore matches any one
    // character, so "v_1" used as a pattern would hit "v11" as well.
    for (const char* name : {"v_1", "v11", "v2"})
        KQSetConSettingString(section, S(name), S("SELECT 1 AS one"));
    // Same name, other section and other text: it shows whether a drop stays within its own data
    // source.
    KQSetConSettingString(other, S("v_1"), S("SELECT 2 AS two"));
    Pane p(place);
    ASSERT_NE(p.Connect(dsn), nullptr);
    KQTreeItem* group = p.Group(dsn, S("Virtual Tables"));
    ASSERT_EQ(ChildTexts(p.Tree(), group).size(), 3)
        << ChildTexts(p.Tree(), group).join(S(",")).toStdString();
    kqtest::ScriptedBoxes boxes;

    // One: its value and its item; "v11" stays.
    p.Run(KQTreeFindChildByText(p.Model(), group, S("v_1")), KQ_NAV_DROP_VIRTUAL_TABLE);
    // The fallback text is returned when there is no value, which separates a removed definition
    // from one that was merely changed.
    EXPECT_EQ(KQGetConSettingString(section, S("v_1"), S("<none>"), 0), S("<none>"));
    EXPECT_EQ(KQGetConSettingString(section, S("v11"), S("<none>"), 0), S("SELECT 1 AS one"));
    EXPECT_EQ(ChildTexts(p.Tree(), group), (QStringList{S("v11"), S("v2")}));

    // A definition already gone: only the item goes.
    KQDeleteConSetting(section, S("v2"));
    p.Run(KQTreeFindChildByText(p.Model(), group, S("v2")), KQ_NAV_DROP_VIRTUAL_TABLE);
    EXPECT_EQ(ChildTexts(p.Tree(), group), QStringList{S("v11")});

    // All: this data source's values only.
    KQSetConSettingString(section, S("v3"), S("SELECT 3 AS three"));
    p.Run(group, KQ_NAV_REFRESH_VIRTUAL_TABLES);
    ASSERT_EQ(ChildTexts(p.Tree(), group), (QStringList{S("v11"), S("v3")}));
    p.Run(group, KQ_NAV_DROP_ALL_VIRTUAL_TABLES);
    EXPECT_TRUE(ChildTexts(p.Tree(), group).isEmpty());
    for (const char* name : {"v11", "v3"})
        EXPECT_EQ(KQGetConSettingString(section, S(name), S("<none>"), 0), S("<none>")) << name;
    EXPECT_EQ(KQGetConSettingString(other, S("v_1"), S("<none>"), 0), S("SELECT 2 AS two"));

    // The refresh of the empty group leaves it empty and collapsed.
    p.Tree()->Expand(group, kq::TVE_EXPAND);
    p.Run(group, KQ_NAV_REFRESH_VIRTUAL_TABLES);
    EXPECT_TRUE(ChildTexts(p.Tree(), group).isEmpty());
    EXPECT_FALSE(p.Tree()->IsItemExpanded(group));
    // The recorder has been active since the start, so this covers every command above: none of
    // the virtual table drops and refreshes puts up a box.
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(S("\n")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Dbms, NavSqlite, testing::Values(Dbms("SQLite")),
                         [](const testing::TestParamInfo<kqtest::TestDbms>& info) {
                             return info.param.name;
                         });

} // namespace
