// The navigators' context menus and keys in the main window on the test servers' SQLite data
// sources: the Compare popups run the main window's comparisons as its Compare menu does, and
// Enter, File > Connect and the Connect command connect a data source.

#include "../dbaccess/dbtestutil.h"
#include "navframe.h"
#include "navtest.h"

#include "app/commandregistry.h"
#include "app/comparisonengine.h"
#include "app/data/commandids.h"
#include "app/mainformdlg.h"
#include "app/mainframe.h"
#include "controls/kqmenu.h"
#include "controls/treectrlex.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/navigatortreedlg.h"

#include "support/screenshot.h"
#include "support/scriptedboxes.h"
#include "support/testenv.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

using navtest::Dbms;

// What one comparison was started with.
struct Call
{
    // The label the override passes to Record, for example "Data" from CompareData, so a test can
    // tell which engine method a command reached.
    QString entry;
    QString left;
    QString right;
    int leftKind = 0;
    int rightKind = 0;
    int orderFieldChoice = -1;
};

// Starts no real comparison: each comparison or wizard override notes its call under its own label
// and reports 1. The same command can therefore be run once from the main window and once from a
// navigator popup, and the two notes compared field by field.
class RecordingEngine : public KQComparisonEngine
{
public:
    // Grows in call order and is never emptied here. The test clears it before each command, so a
    // size of 1 afterwards means that command started exactly one comparison.
    std::vector<Call> calls;
    // The answer of HasComparisonWizard. After changing it the test calls UpdateCommandStates, so
    // that the command states are worked out from the new value.
    bool wizard = true;

    int CompareColumnProperties(const KQCompareCall& c) override { return Record("Columns", c); }
    int CompareStructures(const KQCompareCall& c) override { return Record("Structures", c); }
    int ComparePrimaryKeys(const KQCompareCall& c) override { return Record("PrimaryKeys", c); }
    int CompareIndexes(const KQCompareCall& c) override { return Record("Indexes", c); }
    int CompareForeignKeys(const KQCompareCall& c) override { return Record("ForeignKeys", c); }
    int CompareData(const KQCompareCall& c) override { return Record("Data", c); }
    int CompareStoreProcedures(const KQCompareCall& c) override
    {
        return Record("StoreProcedures", c);
    }
    // The four extra strings are dropped; only what the KQCompareCall holds is recorded.
    int CompareSingleIndex(const KQCompareCall& c, const QString&, const QString&, const QString&,
                           const QString&) override
    {
        return Record("SingleIndex", c);
    }
    int CompareSqlQueryResults(const KQCompareCall& c, const CRecordListCtrl*,
                               const CRecordListCtrl*) override
    {
        return Record("Sql", c);
    }
    int RunComparisonWizard(const KQCompareCall& c, KQTreeModel*, KQTreeModel*, QWidget*) override
    {
        return Record("Wizard", c);
    }
    int RunCompareToFile(const KQCompareCall& c, KQCompareToFileInfo&, QWidget*) override
    {
        return Record("ToFile", c);
    }
    bool HasComparisonWizard() const override { return wizard; }
    bool CanCompareToFile() const override { return true; }

private:
    // Copies the names and kinds out of the call instead of keeping its pointers, so a record can
    // be read after the comparison has returned. Both c.left and c.right must be set, as they are
    // dereferenced unchecked.
    int Record(const char* entry, const KQCompareCall& c)
    {
        Call call;
        call.entry = QString::fromLatin1(entry);
        call.left = c.left->m_name;
        call.right = c.right->m_name;
        call.leftKind = c.left->GetKind();
        call.rightKind = c.right->GetKind();
        call.orderFieldChoice = c.orderFieldChoice;
        calls.push_back(call);
        return 1;
    }
};

class NavigatorMenusInFrame : public navtest::FrameTest
{
protected:
    CTreeCtrlEx* Tree(int side) const { return Navigator(side)->GetTreeCtrl(); }
    // Data sources sit two levels down, under the first child of the root. The search goes by
    // label, and a connected data source is labelled with its connection's display name, so the
    // tests look an item up before connecting it and keep the pointer.
    KQTreeItem* Item(int side, const QString& name) const
    {
        return KQTreeFindChildByText(Tree(side)->GetTreeModel(),
                                     Tree(side)->GetChildItem(Tree(side)->GetRootItem()), name);
    }
    // Null with no connection and also with two or more, so a test that connects both data sources
    // in one pane has to look at the size of Connections() instead. The map owns the connection;
    // the pointer ends with it.
    KQConnection* OnlyConnection(int side) const
    {
        const KQConnectionMap& map = Navigator(side)->Connections();
        return map.size() == 1 ? map.begin()->second.get() : nullptr;
    }
    // Walks from the connection's own item to the schema named by m_owner, then "Tables", then the
    // table. Where no such schema item exists, "Tables" is looked for directly under the data
    // source. Null unless the side has exactly one connection.
    KQTreeItem* Table(int side, const QString& name) const
    {
        KQConnection* c = OnlyConnection(side);
        if (!c)
            return nullptr;
        KQTreeModel* model = Tree(side)->GetTreeModel();
        auto* top = static_cast<KQTreeItem*>(c->m_navigatorItem);
        KQTreeItem* schema = KQTreeFindChildByText(model, top, c->m_owner);
        KQTreeItem* tables = KQTreeFindChildByText(model, schema ? schema : top, S("Tables"));
        return KQTreeFindChildByText(model, tables, name);
    }
    // The item is scrolled into view before its rectangle is read, because the click position is
    // in viewport coordinates. sendEvent delivers the event before it returns, so a caller must
    // arm WhenPoppedUp first and can check the outcome straight afterwards.
    void RightClick(int side, KQTreeItem* item)
    {
        QWidget* viewport = Tree(side)->viewport();
        Tree(side)->EnsureVisible(item);
        const QPoint at = Tree(side)->GetItemTextRect(item).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        QApplication::processEvents();
    }

    kqtest::ScriptedBoxes boxes;
};

TEST_F(NavigatorMenusInFrame, ComparePopupsRunTheMainWindowsComparisons)
{
    const kqtest::TestDbms& sqlite = Dbms("SQLite");
    const QString left = Q(sqlite.leftDsn);
    const QString right = Q(sqlite.rightDsn);
    // Set up on both data sources before the workspace opens, since the loop below looks for
    // kq29_orders in each tree.
    navtest::Objects leftObjects(sqlite.name, left);
    navtest::Objects rightObjects(sqlite.name, right);
    ASSERT_TRUE(leftObjects.ok() && rightObjects.ok());
    // Shared with the frame, so the test can switch the wizard flag and read the calls while the
    // frame uses the same engine.
    auto engine = std::make_shared<RecordingEngine>();
    Open({left, right}, engine);
    for (int side = 0; side < 2; ++side) {
        Tree(side)->SelectItem(Item(side, side == 0 ? left : right));
        Navigator(side)->OnDblClk();
        ASSERT_NE(OnlyConnection(side), nullptr) << side;
        KQTreeItem* table = Table(side, S("kq29_orders"));
        ASSERT_NE(table, nullptr);
        // Selecting the table fills the selection of that side's form; a comparison takes its left
        // and right objects from the two sides.
        Tree(side)->SelectItem(table);
        QApplication::processEvents();
    }
    ASSERT_EQ(frame->GetForm(1)->m_Selection.m_name, S("kq29_orders"));

    CKQMenu* compare = Navigator(0)->GetContextMenu(KQ_NAVMENU_COMPARE);
    int compared = 0;
    for (bool wizard : {true, false}) {
        engine->wizard = wizard;
        frame->UpdateCommandStates();
        // What a right click on the left table shows in its Compare submenu.
        Tree(0)->SelectItem(Table(0, S("kq29_orders")));
        QApplication::processEvents();
        // The popup only has to open for its entries to get their enabled states, so it is closed
        // at once.
        kqtest::WhenPoppedUp<CKQMenu>([](CKQMenu* menu) { menu->close(); });
        RightClick(0, Table(0, S("kq29_orders")));
        for (int id : KQNavCompareIds()) {
            SCOPED_TRACE(testing::Message() << id << (wizard ? "" : " without a wizard"));
            // The main window's state is the expected value: the popup entry must agree with it,
            // and only enabled commands are run.
            const bool enabled = frame->Commands().IsEnabled(id);
            EXPECT_EQ(compare->FindAction(id)->isEnabled(), enabled);
            if (!enabled)
                continue;
            engine->calls.clear();
            ASSERT_TRUE(frame->ExecuteCommand(id));
            // A copy, because the list is cleared before the same command runs through the
            // navigator.
            const std::vector<Call> fromMenu = engine->calls;
            engine->calls.clear();
            EXPECT_EQ(Navigator(0)->ExecuteCommand(id), 1);
            const std::vector<Call> fromPopup = engine->calls;
            ASSERT_EQ(fromMenu.size(), 1u);
            ASSERT_EQ(fromPopup.size(), 1u);
            EXPECT_EQ(fromPopup[0].entry, fromMenu[0].entry);
            EXPECT_EQ(fromPopup[0].left, fromMenu[0].left);
            EXPECT_EQ(fromPopup[0].right, fromMenu[0].right);
            EXPECT_EQ(fromPopup[0].leftKind, fromMenu[0].leftKind);
            EXPECT_EQ(fromPopup[0].rightKind, fromMenu[0].rightKind);
            EXPECT_EQ(fromPopup[0].orderFieldChoice, fromMenu[0].orderFieldChoice);
            EXPECT_EQ(fromPopup[0].left, S("kq29_orders"));
            // Counts over both passes, so a command enabled with and without the wizard adds 2.
            ++compared;
        }
        // The one entry that must follow the flag: enabled in the first pass, disabled in the
        // second.
        EXPECT_EQ(compare->FindAction(32809)->isEnabled(), wizard);
    }
    // Structure, keys, indexes, data and the wizard at least.
    EXPECT_GE(compared, 6);

    // Compare > Data chosen in the left table's menu.
    engine->wizard = true;
    frame->UpdateCommandStates();
    engine->calls.clear();
    // Keys are sent to the open menu from inside this handler. Both loops stop after 20 presses,
    // so a missing entry ends in a failed check below and not in an endless loop.
    kqtest::WhenPoppedUp<CKQMenu>([compare](CKQMenu* menu) {
        kqtest::SaveScreenshot(menu, S("table"));
        // Down to " Compare", into it, down to "Data".
        for (int i = 0;
             i < 20 && (!menu->activeAction() || menu->activeAction()->menu() != compare); ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Right);
        // Delayed by 50 ms so that the submenu is open before it gets keys.
        QTimer::singleShot(50, [compare] {
            QAction* data = compare->FindAction(32801);
            for (int i = 0; i < 20 && compare->activeAction() != data; ++i)
                QTest::keyClick(compare, Qt::Key_Down);
            QTest::keyClick(compare, Qt::Key_Return);
        });
    });
    RightClick(0, Table(0, S("kq29_orders")));
    ASSERT_EQ(engine->calls.size(), 1u);
    EXPECT_EQ(engine->calls[0].entry, S("Data"));
    EXPECT_EQ(engine->calls[0].right, S("kq29_orders"));

    // The data source menu over the connected tree.
    auto* source = static_cast<KQTreeItem*>(OnlyConnection(1)->m_navigatorItem);
    // Filled in menu order, separators and disabled entries left out; the comparison below
    // therefore checks the order as well as the texts.
    QStringList usable;
    kqtest::WhenPoppedUp<CKQMenu>([&usable](CKQMenu* menu) {
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->isEnabled())
                usable << a->text();
        kqtest::SaveScreenshot(menu, S("datasource"));
        menu->close();
    });
    RightClick(1, source);
    // Paste waits for a copy.
    EXPECT_EQ(usable, (QStringList{S("Disconnect"), S("Custom Schema Wizard"), S("Save   Settings"),
                                   S("Load   Settings"), S("Copy   Settings"),
                                   S("Delete Connection"), S("Refresh"), S("Properties"),
                                   S("Hide Connection"), S("All Schemas"), S("Custom Schema")}));
}

TEST_F(NavigatorMenusInFrame, EnterFileConnectAndConnectLeaveTheDataSourceLoadedAndShut)
{
    const kqtest::TestDbms& sqlite = Dbms("SQLite");
    const QString left = Q(sqlite.leftDsn);
    const QString right = Q(sqlite.rightDsn);
    Open({left, right});
    CTreeCtrlEx* tree = Tree(0);
    tree->setFocus();

    // Enter: connected (the connect opens the item, Enter shuts it again).
    KQTreeItem* item = Item(0, left);
    tree->SelectItem(item);
    QTest::keyClick(tree, Qt::Key_Return);
    // Read without waiting: Enter must have connected by the time the key event returns.
    KQConnection* c = OnlyConnection(0);
    ASSERT_NE(c, nullptr) << boxes.Texts().join(S("\n")).toStdString();
    // Having children while not expanded shows that the tree was loaded and then shut.
    EXPECT_TRUE(tree->ItemHasChildren(item));
    EXPECT_FALSE(tree->IsItemExpanded(item));
    // Enter on it again only opens it.
    QTest::keyClick(tree, Qt::Key_Return);
    // The same pointer as before, so the second Enter made no new connection.
    EXPECT_EQ(OnlyConnection(0), c);
    EXPECT_TRUE(tree->IsItemExpanded(item));

    // File > Connect Data Source on the other data source: the same.
    QApplication::setActiveWindow(frame.get());
    tree->setFocus();
    KQTreeItem* other = Item(0, right);
    tree->SelectItem(other);
    frame->UpdateCommandStates();
    ASSERT_TRUE(frame->ExecuteCommand(KQ_CMD_CONNECT_DATA_SOURCE));
    // Waits up to 200 times 10 ms, about two seconds, and stops as soon as the second connection
    // is there.
    for (int i = 0; i < 200 && Navigator(0)->Connections().size() < 2; ++i)
        QTest::qWait(10);
    ASSERT_EQ(Navigator(0)->Connections().size(), 2u);
    EXPECT_TRUE(tree->ItemHasChildren(other));
    EXPECT_FALSE(tree->IsItemExpanded(other));

    // Disconnect, then Connect: it connects once the command has returned.
    EXPECT_EQ(Navigator(0)->ExecuteCommand(KQ_NAV_DISCONNECT), 1);
    EXPECT_EQ(Navigator(0)->Connections().size(), 1u);
    EXPECT_EQ(Navigator(0)->ExecuteCommand(KQ_NAV_CONNECT), 1);
    // Must come before any event processing: it is the still unchanged count that shows the
    // connect was put off, and the wait below lets it happen.
    EXPECT_EQ(Navigator(0)->Connections().size(), 1u);
    for (int i = 0; i < 200 && Navigator(0)->Connections().size() < 2; ++i)
        QTest::qWait(10);
    EXPECT_EQ(Navigator(0)->Connections().size(), 2u);
    EXPECT_FALSE(tree->IsItemExpanded(other));
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(S("\n")).toStdString();
}

} // namespace
