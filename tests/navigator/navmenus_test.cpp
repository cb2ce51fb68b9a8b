// The navigator pane's context menus, keys, label editor and command frame on a tree of its
// own, without a database: what a right click, a key or a command does to the items, the
// selection record and the form.

#include "navpane.h"

#include "controls/kqmenu.h"
#include "controls/treectrlex.h"
#include "core/documents/workspace.h"
#include "core/settings/settings.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/navigatortreedlg.h"
#include "platform/wintypes.h"

#include "support/screenshot.h"
#include "support/whenshown.h"
#include "tools/ui/deleteconnectiondlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

using navpane::Host;
using navpane::Place;

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// The form as the pane sees it: a widget that holds the pane and takes the focus.
class FormHost : public QWidget, public Host
{
public:
    // StrongFocus admits focus by Tab and by click. EnterRightAndUpMoveThroughTheTree expects the
    // form itself to hold the focus after Up on the root.
    FormHost() { setFocusPolicy(Qt::StrongFocus); }
};

// Workspace W, data source D with schema dbo: "Tables" with Customers (by name; b on, a in
// the ORDER BY list), Archive (off; x on) and Orders (by position; id on, name off, code on),
// "Views" with V (x on, y off), "Stored Procedures" with P (on) and Q (off), "Virtual Tables"
// with VT (field f); and the hidden data source H.
struct Fixture
{
    // Passing &form here relies on the member order: place and form are declared before pane, so
    // both are already constructed when the pane gets its pointers.
    Fixture() : pane(new CNavigatorTreeDlg(&form, 0, &form))
    {
        auto* layout = new QVBoxLayout(&form);
        layout->setContentsMargins(0, 0, 0, 0);
        // addWidget makes the pane a child of the form, so from here on the form would delete it
        // too; the destructor gets there first.
        layout->addWidget(pane);
        // The form borrows the workspace and place keeps owning it, so place has to outlive the
        // form.
        form.workspace = place.workspace.get();
        // The height has to leave empty space under the 22 rows visible after the expansion below,
        // because the first context menu test clicks 40 pixels under the last one.
        form.resize(420, 620);
        form.move(0, 0);
        KQTreeModel* m = pane->GetTreeModel();
        // Appends an item as the last child of parent, with the same picture for the normal and
        // the selected state. The number is stored with KQ_TREE_DATA_OFFSET added, while the tests
        // compare GetItemData with the bare number, so Customers is entered as 2 and expected as
        // 2.
        auto add = [m](const char* text, int image, std::int64_t data, KQTreeItem* parent) {
            return KQTreeInsertItem(m, S(text), data + KQ_TREE_DATA_OFFSET, image, image, parent,
                                    kq::TVI_LAST);
        };
        root = add("Workspace 'W'", KQ_IMG_ROOT, 0, nullptr);
        folder = add("Data Sources", KQ_IMG_DATASOURCES, 0, root);
        dsn = add("D", KQ_IMG_DSN, 0, folder);
        schema = add("dbo", KQ_IMG_SCHEMA, 0, dsn);
        tables = add("Tables", KQ_IMG_GROUP, 0, schema);
        // On a table the number is its sort order, 1 by position and 2 by name; the sort tests
        // read it back after each command. On a field it is the position. Customers starts with b
        // (position 2) in front of a (position 1), so either sort visibly changes the order to a,
        // b.
        customers = add("Customers", KQ_IMG_TABLE, 2, tables);
        add("b", KQ_IMG_FIELD, 2, customers);
        add("a", KQ_IMG_FIELD_ORDERBY, 1, customers);
        // Archive covers the disabled table: its one field keeps the enabled picture, so tests can
        // tell the state of the table from that of the field. It is also left out of the expansion
        // below.
        archive = add("Archive", KQ_IMG_TABLE_OFF, 1, tables);
        archiveField = add("x", KQ_IMG_FIELD, 1, archive);
        orders = add("Orders", KQ_IMG_TABLE, 1, tables);
        ordersId = add("id", KQ_IMG_FIELD, 1, orders);
        add("name", KQ_IMG_FIELD_OFF, 2, orders);
        add("code", KQ_IMG_FIELD, 3, orders);
        views = add("Views", KQ_IMG_GROUP, 0, schema);
        view = add("V", KQ_IMG_VIEW, 1, views);
        add("x", KQ_IMG_FIELD, 1, view);
        add("y", KQ_IMG_FIELD_OFF, 2, view);
        procedures = add("Stored Procedures", KQ_IMG_PROCEDURES, 0, schema);
        procedure = add("P", KQ_IMG_PROCEDURE, 0, procedures);
        add("Q", KQ_IMG_PROCEDURE_OFF, 0, procedures);
        virtuals = add("Virtual Tables", KQ_IMG_GROUP, 0, schema);
        virtualTable = add("VT", KQ_IMG_VIRTUALTABLE, 1, virtuals);
        virtualField = add("f", KQ_IMG_FIELD, 1, virtualTable);
        // H is added last and has no children, so its row is the bottom one in the tree.
        hidden = add("H", KQ_IMG_DSN_FLAGGED, 0, folder);
        for (KQTreeItem* open : {root, folder, dsn, schema, tables, customers, orders, views,
                                 procedures, virtuals, virtualTable})
            m->Expand(open, kq::TVE_EXPAND);
        // The key and focus checks need an active window. The wait is checked with EXPECT because
        // a fatal ASSERT returns from the function and cannot be used in a constructor.
        form.show();
        QApplication::setActiveWindow(&form);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    ~Fixture()
    {
        // Deletes the pane while the form and the workspace it was given still exist. As a child
        // it takes itself off the form's list, so the form does not delete it a second time when
        // the members are destroyed.
        delete pane;
    }
    CTreeCtrlEx* Tree() const { return pane->GetTreeCtrl(); }
    KQTreeModel* Model() const { return pane->GetTreeModel(); }
    // Selects through the tree control and then runs pending events, so that a test which
    // overwrites the selection record or notes a counter afterwards starts from a settled state. A
    // null item clears the selection.
    void Select(KQTreeItem* item)
    {
        Tree()->SelectItem(item);
        QApplication::processEvents();
    }
    int Image(KQTreeItem* item) const { return Tree()->GetItemImage(item); }
    // Lists the direct children in sibling order as "text:picture", for example "id:9". One
    // comparison of the list therefore checks the names, the pictures and the sort order together.
    QStringList ChildImages(KQTreeItem* item) const
    {
        QStringList out;
        for (KQTreeItem* c = Tree()->GetChildItem(item); c; c = Tree()->GetNextSiblingItem(c))
            out << Tree()->GetItemText(c) + S(":") + QString::number(Image(c));
        return out;
    }
    // Lists the fields the selection record holds, in the record's own order, with + for an
    // enabled and - for a disabled one, as in "name-". This order can differ from the tree's:
    // after 7003 on Customers the tree shows b, a and the record a, b.
    QStringList RecordFields() const
    {
        QStringList out;
        for (const KQTableField& f : form.selection.Fields())
            out << f.name + (f.enabled ? S("+") : S("-"));
        return out;
    }
    // Sends the key to the tree whichever widget has the focus, then runs the events it queued.
    // Keys meant for the label editor have to be sent to the editor directly.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(Tree(), static_cast<Qt::Key>(key), modifiers);
        QApplication::processEvents();
    }
    // Sends the tree the context menu event of a right click at the viewport point.
    void RightClick(const QPoint& at)
    {
        // The point is in viewport coordinates and the event carries the matching global position.
        // No mouse press is sent, so a changed selection comes from the handling of the context
        // menu event alone. A Chooser has to exist before this call if a menu is expected.
        QWidget* viewport = Tree()->viewport();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        QApplication::processEvents();
    }
    QPoint Centre(KQTreeItem* item) const { return Tree()->GetItemTextRect(item).center(); }

    // The order of these members matters: they are built from the top and destroyed from the
    // bottom, so the form goes before the workspace it points to. The pane is a plain pointer
    // which the destructor deletes.
    Place place;
    FormHost form;
    CNavigatorTreeDlg* pane;
    KQTreeItem* root = nullptr;
    KQTreeItem* folder = nullptr;
    KQTreeItem* dsn = nullptr;
    KQTreeItem* schema = nullptr;
    KQTreeItem* tables = nullptr;
    KQTreeItem* customers = nullptr;
    KQTreeItem* archive = nullptr;
    KQTreeItem* archiveField = nullptr;
    KQTreeItem* orders = nullptr;
    KQTreeItem* ordersId = nullptr;
    KQTreeItem* views = nullptr;
    KQTreeItem* view = nullptr;
    KQTreeItem* procedures = nullptr;
    KQTreeItem* procedure = nullptr;
    KQTreeItem* virtuals = nullptr;
    KQTreeItem* virtualTable = nullptr;
    KQTreeItem* virtualField = nullptr;
    KQTreeItem* hidden = nullptr;
};

// Chooses the item of that id in the menu once it is up and remembers the menu and where it
// opened; 0 closes it without a choice.
struct Chooser
{
    // Create the chooser before the event that opens the menu. The callback keeps this, so the
    // object must stay alive and in place until the menu has come up. An id the menu does not
    // contain closes it just as 0 does.
    explicit Chooser(int id)
    {
        kqtest::WhenPoppedUp<CKQMenu>([this, id](CKQMenu* menu) {
            shown = menu;
            // The position is read while the menu is still up, before the click or close below
            // ends it.
            at = menu->pos();
            // onShow is looked up only when the menu appears, so a test can set it after
            // constructing the chooser. It runs before the choice and sees the menu as the user
            // would, not as the command leaves it.
            if (onShow)
                onShow(menu);
            QAction* action = id ? menu->FindAction(id) : nullptr;
            // A real click at the action's place is used rather than a trigger call, so the menu
            // closes and the action fires the way they do for a user.
            if (action)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            else
                menu->close();
        });
    }
    // Stays null if no menu came up, which is what the tests check before they use the other
    // members.
    CKQMenu* shown = nullptr;
    QPoint at;
    std::function<void(CKQMenu*)> onShow;
};

// --------------------------------------------------------------------------- context menus

TEST(NavigatorContextMenu, ARightClickSelectsTheItemAndOpensItsMenu)
{
    Fixture f;
    // Empty space below the last item: no selection, no menu.
    f.Select(f.customers);
    // H is the bottom row, so a point below its rectangle hits no item. Customers is selected
    // first to show that the click clears an existing selection.
    const QRect last = f.Tree()->visualRect(f.Model()->IndexFromItem(f.hidden));
    f.RightClick(QPoint(10, last.bottom() + 40));
    EXPECT_EQ(f.Tree()->GetSelectedItem(), nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // On Orders: the record follows it, the table menu opens 20 right and 3 below its text,
    // and Disable Table switches it off.
    Chooser chooser(KQ_NAV_DISABLE_TABLE);
    QStringList usable;
    // Collects what can be chosen directly, in menu order: separators, disabled entries and
    // entries that open a submenu are skipped. This happens before Disable Table is clicked.
    chooser.onShow = [&usable](CKQMenu* menu) {
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->isEnabled() && !a->menu())
                usable << a->text();
        kqtest::SaveScreenshot(menu, S("table"));
    };
    // The rectangle is taken before the click, since the expected menu position is worked out from
    // the item as it was when the menu opened.
    const QRect text = f.Tree()->GetItemTextRect(f.orders);
    f.RightClick(text.center());
    ASSERT_NE(chooser.shown, nullptr);
    EXPECT_EQ(chooser.shown, f.pane->GetContextMenu(KQ_NAVMENU_TABLE));
    EXPECT_EQ(chooser.at, f.Tree()->viewport()->mapToGlobal(
                              QPoint(text.left() + 20, text.bottom() + 3)));
    // Every item has its handler; Paste waits for a copy.
    EXPECT_EQ(usable, (QStringList{S("Enable Table"), S("Disable Table"), S("Enable all Columns"),
                                   S("Disable all Columns"), S("Sort Columns by Position"),
                                   S("Sort Columns by Name"), S("Copy   Settings"),
                                   S("Data Backup..."), S("Data Restore..."),
                                   S("Delete all Records"), S("Drop Table"), S("Rename Table"),
                                   S("Refresh")}));
    EXPECT_EQ(f.Tree()->GetSelectedItem(), f.orders);
    EXPECT_EQ(f.form.selection.m_name, S("Orders"));
    // The chosen command has to reach three places: the item's picture, the kind in the record and
    // its enabled value.
    EXPECT_EQ(f.Image(f.orders), KQ_IMG_TABLE_OFF);
    EXPECT_EQ(f.form.selection.GetKind(), KQ_OBJ_TABLE_OFF);
    EXPECT_EQ(f.form.selection.m_enabled, 0);
    EXPECT_GE(f.form.comparePopupStates, 1);

    // A field of a virtual table has no menu.
    f.RightClick(f.Centre(f.virtualField));
    // The item is still selected although it has no menu. No chooser is waiting here, so a menu
    // that did open would show up as the active popup.
    EXPECT_EQ(f.Tree()->GetSelectedItem(), f.virtualField);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST(NavigatorContextMenu, ShiftF10AndTheMenuKeyOpenTheSelectedItemsMenu)
{
    struct Case
    {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        // A pointer to member, because each case builds its own Fixture and the item exists only
        // then; f.*(c.item) resolves it.
        KQTreeItem* Fixture::*item;
        int menu;
        // How far right of the text's left edge the menu opens: 10 for a field, 20 for a
        // procedure, 40 for a data source or schema. The distance below the text is 3 in each
        // case.
        int offset;
    };
    const Case cases[] = {
        {"Shift+F10 on a field", Qt::Key_F10, Qt::ShiftModifier, &Fixture::ordersId,
         KQ_NAVMENU_FIELD, 10},
        {"Menu key on a data source", Qt::Key_Menu, Qt::NoModifier, &Fixture::dsn,
         KQ_NAVMENU_DATASOURCE, 40},
        {"Shift+F10 on a schema", Qt::Key_F10, Qt::ShiftModifier, &Fixture::schema,
         KQ_NAVMENU_SCHEMA, 40},
        {"Shift+F10 on a procedure", Qt::Key_F10, Qt::ShiftModifier, &Fixture::procedure,
         KQ_NAVMENU_PROCEDURE, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        KQTreeItem* item = f.*(c.item);
        f.Select(item);
        // Closes the menu without a choice, so no command can alter the tree before the position
        // and the selection are compared.
        Chooser chooser(0);
        f.Key(c.key, c.modifiers);
        ASSERT_EQ(chooser.shown, f.pane->GetContextMenu(c.menu));
        const QRect text = f.Tree()->GetItemTextRect(item);
        EXPECT_EQ(chooser.at, f.Tree()->viewport()->mapToGlobal(
                                  QPoint(text.left() + c.offset, text.bottom() + 3)));
        EXPECT_EQ(f.Tree()->GetSelectedItem(), item);
    }
    // F10 alone opens nothing.
    Fixture f;
    f.Select(f.orders);
    // Without Shift there is no chooser to close a menu, so one opened by mistake would still be
    // the active popup in the next check.
    f.Key(Qt::Key_F10);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST(NavigatorContextMenu, ACheckedItemReachesItsHandlerWithTheMarkAsShown)
{
    Fixture f;
    // The flags are stored before the menu opens, as its marks come from them. Bit 1 is All
    // Schemas and bit 2 the hidden state, so 1 | 2 = 3 should mark both entries in the list
    // checked below.
    ASSERT_TRUE(KQSetConSettingInt(S("H"), S("UsegeFlags"), 1 | 2));
    std::vector<bool> marks;
    // Qt flips the mark of a checkable action before it reports the click. The replacement handler
    // records the mark at the moment it runs, and the test expects it to be still set, as the user
    // saw it.
    f.pane->SetCommandHandler(KQ_NAV_ALL_SCHEMAS, [&](CNavigatorTreeDlg::Command&) {
        marks.push_back(f.pane->GetContextMenu(KQ_NAVMENU_DATASOURCE_OPTIONS)
                            ->FindAction(KQ_NAV_ALL_SCHEMAS)
                            ->isChecked());
    });
    QStringList checked;
    Chooser chooser(KQ_NAV_ALL_SCHEMAS);
    chooser.onShow = [&checked](CKQMenu* menu) {
        for (QAction* a : menu->actions())
            if (a->isChecked())
                checked << a->text();
    };
    f.RightClick(f.Centre(f.hidden));
    ASSERT_EQ(chooser.shown, f.pane->GetContextMenu(KQ_NAVMENU_DATASOURCE_OPTIONS));
    EXPECT_EQ(checked, (QStringList{S("Hide Connection"), S("All Schemas")}));
    // Comparing the whole vector also proves that one click ran the handler exactly once.
    EXPECT_EQ(marks, std::vector<bool>{true});
    // The data source menu shows the same actions.
    CKQMenu* dataSource = f.pane->GetContextMenu(KQ_NAVMENU_DATASOURCE);
    // The pointers are compared, not the texts: with a single shared action, a mark set for one
    // menu is the mark in the other as well.
    EXPECT_EQ(dataSource->FindAction(KQ_NAV_ALL_SCHEMAS),
              f.pane->GetContextMenu(KQ_NAVMENU_DATASOURCE_OPTIONS)
                  ->FindAction(KQ_NAV_ALL_SCHEMAS));
    // Nine menus find the one Compare submenu.
    CKQMenu* compare = f.pane->GetContextMenu(KQ_NAVMENU_COMPARE);
    // Counts the menus besides Compare itself in which a search for 32801 ends at the very same
    // action. Eight of them plus the Compare menu make the nine mentioned above.
    int holding = 0;
    for (int m = 0; m < KQ_NAVMENU_COUNT; ++m)
        if (m != KQ_NAVMENU_COMPARE &&
            f.pane->GetContextMenu(m)->FindAction(32801) == compare->FindAction(32801))
            ++holding;
    EXPECT_EQ(holding, 8);
}

// ------------------------------------------------------------------------- state commands

TEST(NavigatorCommands, StateCommandsSetPicturesKindsAndTheRecord)
{
    struct Case
    {
        int id;
        KQTreeItem* Fixture::*item;
        KQTreeItem* Fixture::*shown; // whose children are listed after (null: the item itself)
        QStringList children;        // "text:picture" after the command
        // Pictures 4, 5 and 6 are an enabled table, view and procedure, and 11, 12 and 7 the same
        // ones disabled. A field is 9 when on, 8 when off and 10 when in the ORDER BY list.
        int image;                   // the item's picture after, -1 not checked
        int kind;
        int enabled; // -1: unchanged (stays 7)
        // For a table this shows whether the sort order changed: 7004 turns Customers from 2 to 1
        // and 7005 turns Orders from 1 to 2, while 7002 and 7003 leave it alone.
        std::int64_t data;
        QStringList recordFields; // empty: not checked
    };
    // Some rows traced: 7007 turns Orders to picture 11 but its fields stay 9, 8, 9, so switching
    // a table off does not touch the field states. 7004 puts Customers' a (position 1) before b
    // (position 2), and a keeps its ORDER BY picture 10. 7005 sorts Orders to code, id, name, with
    // name still off at 8. 9001 and 9002 set every table in the group whatever its state was, and
    // leave the group's own kind at 4.
    const Case cases[] = {
        {7006, &Fixture::archive, nullptr, {S("x:9")}, KQ_IMG_TABLE, 7, 1, 1, {}},
        {7007, &Fixture::orders, nullptr, {S("id:9"), S("name:8"), S("code:9")}, 11, 13, 0, 1, {}},
        {7011, &Fixture::view, nullptr, {S("x:9"), S("y:8")}, KQ_IMG_VIEW, 8, 1, 1, {}},
        {7012, &Fixture::view, nullptr, {S("x:9"), S("y:8")}, KQ_IMG_VIEW_OFF, 14, 0, 1, {}},
        {9021, &Fixture::procedure, nullptr, {}, KQ_IMG_PROCEDURE, 9, 1, 0, {}},
        {9022, &Fixture::procedure, nullptr, {}, KQ_IMG_PROCEDURE_OFF, 10, 0, 0, {}},
        {8001, &Fixture::ordersId, nullptr, {}, KQ_IMG_FIELD, 11, -1, 1, {}},
        {8002, &Fixture::ordersId, nullptr, {}, KQ_IMG_FIELD_OFF, 11, -1, 1, {}},
        {8003, &Fixture::ordersId, nullptr, {}, KQ_IMG_FIELD_ORDERBY, 11, -1, 1, {}},
        {9001, &Fixture::tables, nullptr, {S("Customers:4"), S("Archive:4"), S("Orders:4")}, -1,
         4, -1, 0, {}},
        {9002, &Fixture::tables, nullptr, {S("Customers:11"), S("Archive:11"), S("Orders:11")},
         -1, 4, -1, 0, {}},
        {9004, &Fixture::views, nullptr, {S("V:5")}, -1, 5, -1, 0, {}},
        {9005, &Fixture::views, nullptr, {S("V:12")}, -1, 5, -1, 0, {}},
        {9018, &Fixture::procedures, nullptr, {S("P:6"), S("Q:6")}, -1, 6, -1, 0, {}},
        {9019, &Fixture::procedures, nullptr, {S("P:7"), S("Q:7")}, -1, 6, -1, 0, {}},
        {7002, &Fixture::orders, nullptr, {S("id:9"), S("name:9"), S("code:9")}, 4, 7, -1, 1,
         {S("id+"), S("name+"), S("code+")}},
        {7003, &Fixture::customers, nullptr, {S("b:8"), S("a:8")}, 4, 7, -1, 2,
         {S("a-"), S("b-")}},
        {7004, &Fixture::customers, nullptr, {S("a:10"), S("b:9")}, 4, 7, -1, 1,
         {S("a+"), S("b+")}},
        {7005, &Fixture::orders, nullptr, {S("code:9"), S("id:9"), S("name:8")}, 4, 7, -1, 2,
         {S("code+"), S("id+"), S("name-")}},
        // Given on an item of another kind: nothing changes.
        {7007, &Fixture::view, nullptr, {S("x:9"), S("y:8")}, KQ_IMG_VIEW, 8, -1, 1, {}},
        {9002, &Fixture::views, nullptr, {S("V:5")}, -1, 5, -1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.children.join(S(" ")).toStdString());
        // A new tree for each case, since the commands change pictures, order and record, and
        // sorting can replace field items.
        Fixture f;
        KQTreeItem* item = f.*(c.item);
        f.Select(item);
        // The commands write 0 or 1 here, so 7 shows whether the value was left alone. It must be
        // set after Select, which fills the record for the new item; the refresh counter is read
        // after it for the same reason.
        f.form.selection.m_enabled = 7;
        const int refreshes = f.form.refreshes;
        // The result is 1 whenever the id has a handler, even for the last two cases, where the
        // handler finds an item of the wrong kind and changes nothing.
        EXPECT_EQ(f.pane->ExecuteCommand(c.id), 1);
        EXPECT_EQ(f.ChildImages(c.shown ? f.*(c.shown) : item), c.children);
        if (c.image >= 0) {
            EXPECT_EQ(f.Image(item), c.image);
        }
        EXPECT_EQ(f.form.selection.GetKind(), c.kind);
        EXPECT_EQ(f.form.selection.m_enabled, c.enabled < 0 ? 7 : c.enabled);
        EXPECT_EQ(f.Tree()->GetItemData(item), c.data);
        if (!c.recordFields.isEmpty()) {
            EXPECT_EQ(f.RecordFields(), c.recordFields);
        }
        // Exactly one refresh per command, including the commands that change all children of a
        // group and those that change nothing.
        EXPECT_EQ(f.form.refreshes, refreshes + 1);
        // The disabled pictures draw grey, and so do the fields of a table or view that is off.
        const bool off = f.Image(item) == KQ_IMG_TABLE_OFF || f.Image(item) == KQ_IMG_VIEW_OFF;
        for (KQTreeItem* ch = f.Tree()->GetChildItem(item); ch;
             ch = f.Tree()->GetNextSiblingItem(ch)) {
            // Both directions are checked: a child that should not be grey fails if it is. After
            // 7007, for instance, id has the enabled picture 9 and must still be grey because
            // Orders is off; after 7006 x has the same picture and must not be.
            const int image = f.Image(ch);
            const bool grey = off || image == 7 || image == 8 || image == 11 || image == 12;
            EXPECT_EQ(f.Tree()->GetItemTextColour(ch) == QColor(160, 160, 160), grey)
                << f.Tree()->GetItemText(ch).toStdString();
        }
    }
}

TEST(NavigatorCommands, SortMarksAndSortForAll)
{
    Fixture f;
    CKQMenu* table = f.pane->GetContextMenu(KQ_NAVMENU_TABLE);
    f.Select(f.customers);
    f.pane->ExecuteCommand(KQ_NAV_SORT_BY_POSITION);
    // The two marks exclude each other, and they follow the command itself: the menu is not opened
    // in this test.
    EXPECT_TRUE(table->FindAction(KQ_NAV_SORT_BY_POSITION)->isChecked());
    EXPECT_FALSE(table->FindAction(KQ_NAV_SORT_BY_NAME)->isChecked());
    EXPECT_EQ(f.form.selection.m_sortMode, 1);
    f.pane->ExecuteCommand(KQ_NAV_SORT_BY_NAME);
    EXPECT_FALSE(table->FindAction(KQ_NAV_SORT_BY_POSITION)->isChecked());
    EXPECT_TRUE(table->FindAction(KQ_NAV_SORT_BY_NAME)->isChecked());
    EXPECT_EQ(f.Tree()->GetItemData(f.customers), 2);
    EXPECT_EQ(f.form.selection.m_sortMode, 2);

    // By position for all: the tables by position keep their very field items.
    f.Select(f.tables);
    // Keeps the item pointers, not the texts, so the comparison below fails if the fields are
    // deleted and made again, even in the same order. Orders is already by position and should be
    // skipped.
    std::vector<KQTreeItem*> ordersFields;
    for (KQTreeItem* c = f.Tree()->GetChildItem(f.orders); c; c = f.Tree()->GetNextSiblingItem(c))
        ordersFields.push_back(c);
    f.pane->ExecuteCommand(KQ_NAV_SORT_ALL_BY_POSITION);
    std::vector<KQTreeItem*> after;
    for (KQTreeItem* c = f.Tree()->GetChildItem(f.orders); c; c = f.Tree()->GetNextSiblingItem(c))
        after.push_back(c);
    EXPECT_EQ(after, ordersFields);
    // Customers was sorted by name above. Its positions and names give the same order, a before b,
    // so this line mainly shows that the pictures survive the change.
    EXPECT_EQ(f.ChildImages(f.customers), (QStringList{S("a:10"), S("b:9")}));
    // By name for all: every table by name, the states kept.
    f.pane->ExecuteCommand(KQ_NAV_SORT_ALL_BY_NAME);
    for (KQTreeItem* t : {f.customers, f.orders}) {
        // The fixture's pointers to the re-made field items are stale; the tables are not.
        EXPECT_EQ(f.Tree()->GetItemData(t), 2);
    }
    // The sort order is stored on each table; the number of the group on which the command was
    // given stays 0.
    EXPECT_EQ(f.Tree()->GetItemData(f.tables), 0);
    // By name the order is code, id, name, and each picture moves along with its field: name is
    // still the one that is off.
    EXPECT_EQ(f.ChildImages(f.orders), (QStringList{S("code:9"), S("id:9"), S("name:8")}));
    EXPECT_EQ(f.ChildImages(f.customers), (QStringList{S("a:10"), S("b:9")}));
    EXPECT_EQ(f.ChildImages(f.archive), QStringList{S("x:9")});
}

TEST(NavigatorCommands, AnIdWithoutAHandlerRunsOnlyTheCommonEnd)
{
    for (int id : {7104, 7105, 7106, 9007, 9024, 12345}) {
        SCOPED_TRACE(id);
        Fixture f;
        f.Select(f.orders);
        // The kind the record holds is set again and the commands recomputed once.
        f.form.selection.SetKind(KQ_OBJ_TABLE_OFF);
        const int refreshes = f.form.refreshes;
        // CanExecute and the result of ExecuteCommand have to agree: false and 0 for an id without
        // a handler.
        EXPECT_FALSE(f.pane->CanExecute(id));
        EXPECT_EQ(f.pane->ExecuteCommand(id), 0);
        // The record was set to a disabled table although Orders is enabled. Finding that value
        // again shows that the kind is taken from the record and not worked out from the item.
        EXPECT_EQ(f.form.selection.GetKind(), KQ_OBJ_TABLE_OFF);
        EXPECT_EQ(f.form.refreshes, refreshes + 1);
        // The picture has to stay enabled, so the kind planted in the record must not spread to
        // the tree.
        EXPECT_EQ(f.Image(f.orders), KQ_IMG_TABLE);
        EXPECT_EQ(f.Tree()->GetSelectedItem(), f.orders);
    }
}

TEST(NavigatorCommands, AHandlerThatDeletesTheSelectionLeavesTheNextOneSelected)
{
    struct Case
    {
        KQTreeItem* Fixture::*deleted;
        // Null means the item is not compared: the fixture keeps no pointer to Q, and the kind of
        // a disabled procedure identifies it well enough.
        KQTreeItem* Fixture::*selected;
        int kind;
    };
    // Customers has a next sibling, Archive, which takes over the selection. Orders is the last
    // table, so the selection goes to its parent, the Tables group, and not back to Archive.
    const Case cases[] = {
        {&Fixture::customers, &Fixture::archive, KQ_OBJ_TABLE_OFF},
        {&Fixture::orders, &Fixture::tables, KQ_OBJ_TABLES},
        {&Fixture::procedure, nullptr, KQ_OBJ_PROCEDURE_OFF},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.Select(f.*(c.deleted));
        // Replaces the command's own handler with a bare delete, so no database is needed and the
        // same id serves for the procedure too. The item pointer is dead once this returns, so
        // whatever runs after the handler has to start from the new selection.
        f.pane->SetCommandHandler(KQ_NAV_DROP_TABLE, [&f](CNavigatorTreeDlg::Command& command) {
            f.Tree()->DeleteItem(command.item);
        });
        EXPECT_EQ(f.pane->ExecuteCommand(KQ_NAV_DROP_TABLE), 1);
        if (c.selected) {
            EXPECT_EQ(f.Tree()->GetSelectedItem(), f.*(c.selected));
        }
        // The record has to describe the item selected after the deletion, not the one that is
        // gone.
        EXPECT_EQ(f.form.selection.GetKind(), c.kind);
    }
}

TEST(NavigatorCommands, HandOversReachTheMainWindowsHandlers)
{
    Fixture f;
    f.Select(f.customers);
    // Each id with the name the form is expected to note down when the command is handed over.
    const std::vector<std::pair<int, const char*>> ids = {
        {6020, "OnNewWorkspace"},       {6021, "OnOpenWorkspace"},
        {6022, "SaveWorkspace"},        {6023, "CloseWorkspace"},
        {32787, "OnCompareColumns"},    {32789, "OnCompareStructure"},
        {32790, "OnComparePrimaryKeys"}, {32791, "OnCompareIndexes"},
        {32801, "OnCompareData"},       {32803, "OnCompareSql"},
        {32809, "OnBatchComparisonWizard"}, {32921, "OnCompareForeignKeys"},
        {32938, "OnCompareStoreProcedures"}};
    std::vector<std::string> expected;
    for (const auto& [id, name] : ids) {
        EXPECT_TRUE(f.pane->CanExecute(id));
        EXPECT_EQ(f.pane->ExecuteCommand(id), 1);
        expected.push_back(name);
    }
    // Comparing the full list proves the order as well, and that no command was handed over twice.
    EXPECT_EQ(f.form.handedOver, expected);

    // The gates of the main window open with the handlers that exist.
    for (int id : {6012, 7107, 7108, 9030, 9031, 9034, 6011, 7006, 6101, 6102, 6103, 6018, 6001,
                   6013, 6014, 6015, 6016, 6017, 7008, 7009, 7010, 7101, 7102, 7103, 9003, 9006,
                   9020, 9023, 9032, 9033, 6019, 6104})
        EXPECT_TRUE(f.pane->CanExecute(id)) << id;
    // An id no menu of the navigator sends has no handler.
    for (int id : {6999})
        EXPECT_FALSE(f.pane->CanExecute(id)) << id;

    // Connect runs the Enter key's handling after the command: here the group opens and shuts.
    f.Select(f.views);
    ASSERT_TRUE(f.Tree()->IsItemExpanded(f.views));
    EXPECT_EQ(f.pane->ExecuteCommand(KQ_NAV_CONNECT), 1);
    // The Enter handling is queued rather than run inside ExecuteCommand: the group is still open
    // when the call returns and shuts only once the events have been processed.
    EXPECT_TRUE(f.Tree()->IsItemExpanded(f.views));
    QApplication::processEvents();
    EXPECT_FALSE(f.Tree()->IsItemExpanded(f.views));

    // Without a form nothing is handed over and nothing breaks.
    CNavigatorTreeDlg alone(nullptr, 0);
    // The result is still 1, because the handler exists and runs; it just has no form to pass the
    // command to.
    EXPECT_EQ(alone.ExecuteCommand(32801), 1);
    EXPECT_EQ(alone.ExecuteCommand(6022), 1);
}

TEST(NavigatorCommands, SchemaModeCommandsKeepTheOtherFlags)
{
    struct Case
    {
        // Sum of the stored bits: 1 for All Schemas, 2 for hidden, 4 for the custom schema.
        int flags;
        int command;
        int expected;
    };
    // The mark the menu shows is the stored bit.
    const Case cases[] = {
        {6, KQ_NAV_ALL_SCHEMAS, 3},  // unmarked: on, custom schema off, hidden kept
        {1, KQ_NAV_CUSTOM_SCHEMA, 4},
        {7, KQ_NAV_ALL_SCHEMAS, 6},  // marked: only its bit goes
        {5, KQ_NAV_CUSTOM_SCHEMA, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.command);
        Fixture f;
        ASSERT_TRUE(KQSetConSettingInt(S("D"), S("UsegeFlags"), c.flags));
        f.Select(f.dsn);
        EXPECT_EQ(f.pane->ExecuteCommand(c.command), 1);
        EXPECT_EQ(KQGetConSettingInt(S("D"), S("UsegeFlags"), -1, 0), c.expected);
        // Below the data source the options do nothing.
        f.Select(f.orders);
        // The handler runs and 1 comes back, but the flags must not move. In the first case a
        // second All Schemas on the data source would turn 3 into 2, so the unchanged 3 shows that
        // the selected item's kind is checked.
        EXPECT_EQ(f.pane->ExecuteCommand(c.command), 1);
        EXPECT_EQ(KQGetConSettingInt(S("D"), S("UsegeFlags"), -1, 0), c.expected);
    }
}

TEST(NavigatorCommands, HideConnectionFollowsTheHiddenRule)
{
    struct Case
    {
        const char* name;
        bool showHidden;
        bool onHidden; // the command runs on H (hidden) rather than on D
        // Only bit 2 changes: hiding D turns 1 into 3, and showing H again turns 3 into 1.
        int expectedFlags;
        int expectedImage; // -1: the item is gone
    };
    const Case cases[] = {
        {"hide, hidden ones left out", false, false, 2 | 1, -1},
        {"hide, hidden ones shown", true, false, 2 | 1, KQ_IMG_DSN_FLAGGED},
        {"show again", true, true, 1, KQ_IMG_DSN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // Written in both cases, 0x20 or 0, so that a case does not depend on what an earlier one
        // stored.
        ASSERT_TRUE(KQSetSettingInt(S("ViewOptions"), S("VIEW"), c.showHidden ? 0x20 : 0));
        const QString name = S(c.onHidden ? "H" : "D");
        ASSERT_TRUE(KQSetConSettingInt(name, S("UsegeFlags"), c.onHidden ? 3 : 1));
        KQTreeItem* item = c.onHidden ? f.hidden : f.dsn;
        f.Select(item);
        EXPECT_EQ(f.pane->ExecuteCommand(KQ_NAV_HIDE_CONNECTION), 1);
        EXPECT_EQ(KQGetConSettingInt(name, S("UsegeFlags"), -1, 0), c.expectedFlags);
        // Looked up by name because the old pointer may belong to a deleted item. Where the
        // connection remains, comparing it with that pointer shows that the item was changed in
        // place and not made again.
        KQTreeItem* now = KQTreeFindChildByText(f.Model(), f.folder, name);
        if (c.expectedImage < 0) {
            EXPECT_EQ(now, nullptr);
        } else {
            ASSERT_EQ(now, item);
            EXPECT_EQ(f.Image(now), c.expectedImage);
        }
    }
}

TEST(NavigatorCommands, DeleteConnectionRemovesTheDataSourceFromBothPanes)
{
    struct Case
    {
        const char* name;
        bool yes;
        bool otherSelected; // the other pane has a caret
        bool removed;
    };
    const Case cases[] = {
        {"Yes", true, true, true},
        {"Yes, the other pane without a caret", true, false, true},
        {"Escape", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before f so that it is destroyed after it: f's form holds a pointer to this
        // pane.
        Fixture other;
        Fixture f;
        f.form.other = other.pane;
        // The fixture puts D and H into the tree only. The workspace needs them as well, so that
        // the test can see the deletion there.
        f.place.workspace->AddConnection(KQConnectionEntry(S("D"), QString(), 0));
        f.place.workspace->AddConnection(KQConnectionEntry(S("H"), QString(), 0));
        if (c.otherSelected)
            other.Select(other.orders);
        else
            other.Tree()->SelectItem(nullptr);
        // Done after the other pane's selection is set, because the command works on the item
        // selected in this pane.
        f.Select(f.dsn);
        // The answer has to be arranged before the command, which shows the dialog and has
        // finished the deletion by the time it returns.
        kqtest::WhenShown<CDeleteConnectionDlg>([&c](CDeleteConnectionDlg* d) {
            if (c.yes)
                QTest::mouseClick(d->YesButton(), Qt::LeftButton);
            else
                QTest::keyClick(d, Qt::Key_Escape);
        });
        EXPECT_EQ(f.pane->ExecuteCommand(KQ_NAV_DELETE_DATA_SOURCE), 1);
        QStringList names;
        f.place.workspace->GetConnectionNames(&names);
        EXPECT_EQ(names, c.removed ? QStringList{S("H")} : (QStringList{S("D"), S("H")}));
        // Compares the absence of D with c.removed, so the Escape case also checks that D is still
        // in both trees.
        EXPECT_EQ(KQTreeFindChildByText(f.Model(), f.folder, S("D")) == nullptr, c.removed);
        EXPECT_EQ(KQTreeFindChildByText(other.Model(), other.folder, S("D")) == nullptr,
                  c.removed);
        // The hidden data source stays in both.
        EXPECT_NE(KQTreeFindChildByText(f.Model(), f.folder, S("H")), nullptr);
        EXPECT_NE(KQTreeFindChildByText(other.Model(), other.folder, S("H")), nullptr);
        if (c.removed) {
            // Deleting the selected data source must not leave the pane without a selection.
            EXPECT_NE(f.Tree()->GetSelectedItem(), nullptr);
        }
    }
}

// ------------------------------------------------------------------------------------ keys

TEST(NavigatorKeys, KeysSwitchObjectsAndFields)
{
    struct Step
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        int image;
        int kind;
        int enabled; // -1: not checked
    };
    struct Case
    {
        const char* what;
        KQTreeItem* Fixture::*item;
        // The steps run one after another on the same tree, so each starts from the state the one
        // before it left.
        std::vector<Step> steps;
        QStringList record; // the record's fields after the last step (empty: not checked)
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // Space flips a table, view or procedure: Orders goes to picture 11, kind 13, enabled 0 and
    // back to 4, 7, 1. Enter moves a field round three states, from on (9) to off (8) to ORDER BY
    // (10) and on again; kind 12 belongs to off and 11 to both others. Key_Enter, the keypad's
    // key, has to act like Key_Return. Ctrl+Space takes a disabled field straight to ORDER BY.
    // Fields of a disabled or a virtual table ignore the keys.
    const Case cases[] = {
        {"Space on a table and back",
         &Fixture::orders,
         {{Qt::Key_Space, none, 11, 13, 0}, {Qt::Key_Space, none, 4, 7, 1}},
         {}},
        {"Space on a view and back",
         &Fixture::view,
         {{Qt::Key_Space, none, 12, 14, 0}, {Qt::Key_Space, none, 5, 8, 1}},
         {}},
        {"Space on a procedure and back",
         &Fixture::procedure,
         {{Qt::Key_Space, none, 7, 10, 0}, {Qt::Key_Space, none, 6, 9, 1}},
         {}},
        {"Enter around a field",
         &Fixture::ordersId,
         {{Qt::Key_Return, none, 8, 12, -1},
          {Qt::Key_Return, none, 10, 11, -1},
          {Qt::Key_Return, none, 9, 11, -1}},
         {S("id+"), S("name-"), S("code+")}},
        {"Enter makes a field an ORDER BY field",
         &Fixture::ordersId,
         {{Qt::Key_Enter, none, 8, 12, -1}, {Qt::Key_Enter, none, 10, 11, -1}},
         {S("id+"), S("name-"), S("code+")}},
        {"Ctrl+Space on a disabled field",
         &Fixture::ordersId,
         {{Qt::Key_Return, none, 8, 12, -1}, {Qt::Key_Space, Qt::ControlModifier, 10, 11, -1}},
         {S("id+"), S("name-"), S("code+")}},
        {"a field of a disabled table",
         &Fixture::archiveField,
         {{Qt::Key_Space, none, 9, 11, -1}, {Qt::Key_Return, none, 9, 11, -1}},
         {}},
        {"a field of a virtual table",
         &Fixture::virtualField,
         {{Qt::Key_Space, none, 9, 19, -1}, {Qt::Key_Return, none, 9, 19, -1}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        KQTreeItem* item = f.*(c.item);
        f.Select(item);
        for (const Step& s : c.steps) {
            f.Key(s.key, s.modifiers);
            EXPECT_EQ(f.Image(item), s.image);
            EXPECT_EQ(f.form.selection.GetKind(), s.kind);
            if (s.enabled >= 0) {
                EXPECT_EQ(f.form.selection.m_enabled, s.enabled);
            }
            // The item stays selected (Ctrl+Space does not deselect it).
            EXPECT_EQ(f.Tree()->GetSelectedItem(), item);
            // The selection model is asked as well, because Ctrl+Space in a Qt item view can take
            // the current item out of the selection while it stays current.
            EXPECT_TRUE(f.Tree()->selectionModel()->isSelected(f.Model()->IndexFromItem(item)));
        }
        if (!c.record.isEmpty()) {
            EXPECT_EQ(f.RecordFields(), c.record);
        }
    }
}

TEST(NavigatorKeys, EnterRightAndUpMoveThroughTheTree)
{
    Fixture f;
    // Enter toggles the root and the groups.
    for (KQTreeItem* item : {f.root, f.tables, f.procedures, f.virtuals, f.orders}) {
        f.Select(item);
        // Compares with the state found at the start, so the check holds for open and closed items
        // alike. The second Enter has to restore it. Orders is in the list to show that a table
        // toggles in the same way.
        const bool open = f.Tree()->IsItemExpanded(item);
        f.Key(Qt::Key_Return);
        EXPECT_NE(f.Tree()->IsItemExpanded(item), open);
        f.Key(Qt::Key_Return);
        EXPECT_EQ(f.Tree()->IsItemExpanded(item), open);
    }
    // Right on a field selects its table and collapses it; on a table it collapses it.
    f.Select(f.ordersId);
    // This is not the usual behaviour of a tree view, where Right expands an item or moves into
    // it.
    f.Key(Qt::Key_Right);
    EXPECT_EQ(f.Tree()->GetSelectedItem(), f.orders);
    EXPECT_FALSE(f.Tree()->IsItemExpanded(f.orders));
    f.Select(f.customers);
    f.Key(Qt::Key_Right);
    EXPECT_EQ(f.Tree()->GetSelectedItem(), f.customers);
    EXPECT_FALSE(f.Tree()->IsItemExpanded(f.customers));
    // Right on a procedure asks for a table.
    f.Select(f.procedure);
    f.Key(Qt::Key_Right);
    EXPECT_EQ(f.form.texts[1], S("Choose a table to view."));
    // Up on the root gives the form the focus; on another item it moves up.
    f.Select(f.folder);
    // Key sends to the tree without giving it the focus, so the focus has to be placed here for
    // the two focus checks below to mean anything.
    f.Tree()->setFocus();
    f.Key(Qt::Key_Up);
    EXPECT_EQ(f.Tree()->GetSelectedItem(), f.root);
    EXPECT_TRUE(f.Tree()->hasFocus());
    f.Key(Qt::Key_Up);
    EXPECT_TRUE(f.form.hasFocus());
}

TEST(NavigatorKeys, KeysOnNoSelectionChangeNothing)
{
    Fixture f;
    f.Select(nullptr);
    // A kind that fits no selection serves as a marker: any key that rewrites the record would
    // replace it.
    f.form.selection.SetKind(KQ_OBJ_VIEW);
    const int refreshes = f.form.refreshes;
    for (int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_F2})
        f.Key(key);
    EXPECT_EQ(f.Tree()->GetSelectedItem(), nullptr);
    EXPECT_EQ(f.Tree()->GetLabelEditor(), nullptr);
    EXPECT_EQ(f.form.selection.GetKind(), KQ_OBJ_VIEW);
    // No refresh at all, unlike ExecuteCommand with an unknown id, which still causes one. The
    // keys have to stop before they reach the command frame.
    EXPECT_EQ(f.form.refreshes, refreshes);
    EXPECT_EQ(f.Image(f.orders), KQ_IMG_TABLE);
}

TEST(NavigatorKeys, ADoubleClickMovesAFieldOn)
{
    struct Case
    {
        const char* what;
        KQTreeItem* Fixture::*item;
        // The expected picture after each of three double clicks. On a field of an enabled table
        // they follow the same round as Enter: 9 to 8 to 10 to 9.
        std::vector<int> images;
    };
    const Case cases[] = {
        {"field of an enabled table", &Fixture::ordersId, {8, 10, 9}},
        {"field of a disabled table", &Fixture::archiveField, {9, 9, 9}},
        {"field of a virtual table", &Fixture::virtualField, {9, 9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        KQTreeItem* item = f.*(c.item);
        f.Select(item);
        for (int image : c.images) {
            // A double click: the first click, then the second one as the double click.
            QTest::mouseClick(f.Tree()->viewport(), Qt::LeftButton, {}, f.Centre(item));
            QTest::mouseDClick(f.Tree()->viewport(), Qt::LeftButton, {}, f.Centre(item));
            QApplication::processEvents();
            EXPECT_EQ(f.Image(item), image);
            EXPECT_EQ(f.Tree()->GetLabelEditor(), nullptr);
        }
        // No label editor opens later from the first click of a double click.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        EXPECT_EQ(f.Tree()->GetLabelEditor(), nullptr);
        if (c.item == &Fixture::ordersId) {
            // After the full round id is enabled in the record again, and the other fields are as
            // they were.
            EXPECT_EQ(f.RecordFields(), (QStringList{S("id+"), S("name-"), S("code+")}));
        }
    }
}

// ---------------------------------------------------------------------------- label editor

TEST(NavigatorLabelEdit, F2ShowsTheNameReadOnlyAndChangesNothing)
{
    Fixture f;
    // A table whose name contains brackets, to show that such a name reaches the editor and comes
    // back unaltered. It is added here because the other tests compare the exact children of
    // Tables.
    KQTreeItem* odd = KQTreeInsertItem(f.Model(), S("a[1]"), KQ_TREE_DATA_OFFSET + 1,
                                       KQ_IMG_TABLE, KQ_IMG_TABLE, f.tables, kq::TVI_LAST);
    for (KQTreeItem* item : {f.orders, odd}) {
        f.Select(item);
        const QString text = f.Tree()->GetItemText(item);
        const QColor colour = f.Tree()->GetItemTextColour(item);
        const bool open = f.Tree()->IsItemExpanded(item);
        f.Key(Qt::Key_F2);
        // The cast gives null both when there is no editor and when it is some other widget, so
        // the check that follows covers both.
        auto* editor = qobject_cast<QLineEdit*>(f.Tree()->GetLabelEditor());
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->isReadOnly());
        EXPECT_EQ(editor->text(), text);
        // Typing must not alter the text, and Down must neither close the editor nor move the
        // selection in the tree behind it.
        QTest::keyClicks(editor, S("zz"));
        QTest::keyClick(editor, Qt::Key_Down);
        EXPECT_EQ(f.Tree()->GetLabelEditor(), editor);
        EXPECT_EQ(f.Tree()->GetSelectedItem(), item);
        EXPECT_EQ(editor->text(), text);
        EXPECT_EQ(f.Image(item), KQ_IMG_TABLE);
        if (item == odd)
            kqtest::SaveScreenshot(f.pane, S("labeledit"));
        // Sent to the editor and not through Key, which would give it to the tree, where Enter
        // opens or shuts a table.
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(f.Tree()->GetLabelEditor(), nullptr);
        EXPECT_EQ(f.Tree()->GetItemText(item), text);
        // The name, the colour and the picture are compared with the state before F2, so opening
        // and closing the editor leaves no trace on the item.
        EXPECT_EQ(f.Tree()->GetItemTextColour(item), colour);
        EXPECT_EQ(f.Image(item), KQ_IMG_TABLE);
        // The editor's Enter is not the tree's.
        EXPECT_EQ(f.Tree()->IsItemExpanded(item), open);
    }
    // Escape closes it too.
    f.Select(f.view);
    f.Key(Qt::Key_F2);
    ASSERT_NE(f.Tree()->GetLabelEditor(), nullptr);
    // The editor is fetched from the tree again for this item, as the one used in the loop above
    // has been closed.
    QTest::keyClick(f.Tree()->GetLabelEditor(), Qt::Key_Escape);
    EXPECT_EQ(f.Tree()->GetLabelEditor(), nullptr);
    EXPECT_EQ(f.Tree()->GetItemText(f.view), S("V"));

    // The workspace, the data sources and the groups keep their names to themselves.
    for (KQTreeItem* item : {f.root, f.folder, f.dsn, f.tables, f.views, f.procedures}) {
        // F2 on these items has to be ignored, so no editor needs closing before the next one is
        // selected.
        f.Select(item);
        f.Key(Qt::Key_F2);
        EXPECT_EQ(f.Tree()->GetLabelEditor(), nullptr) << f.Tree()->GetItemText(item).toStdString();
    }
}

} // namespace
