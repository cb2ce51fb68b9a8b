// The navigator pane without a database: the workspace tree, the selection record and status
// panes for each kind of item, showing and hiding the pane, the sibling object names, and the
// name dialog.

#include "navpane.h"

#include "controls/treectrlex.h"
#include "core/settings/settings.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/navigatortreedlg.h"
#include "navigator/renametabledlg.h"
#include "platform/wintypes.h"

#include "support/screenshot.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using navpane::Host;
using navpane::Place;

namespace {

// Drives a navigator pane against a host that records what it is told, then compares the tree, the
// selection record and the status panes with expected values. The two workspace tests let the pane
// fill its tree from a workspace, while the selection and sibling tests insert items by hand, so
// no data source has to be opened. A Place comes first in each pane test, because the settings it
// makes current have to be there while the pane works. The dialog test differs: its dialog is
// modal, so the action that closes it is registered before the dialog runs.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Walks the sibling chain from the first child, so the result keeps the tree's order and comparing
// it checks sorting as well as content. Grandchildren are not visited, and a parent without
// children gives an empty list.
QStringList ChildTexts(CTreeCtrlEx* tree, KQTreeItem* parent)
{
    QStringList out;
    for (KQTreeItem* c = tree->GetChildItem(parent); c; c = tree->GetNextSiblingItem(c))
        out << tree->GetItemText(c);
    return out;
}

// Relies on the data sources folder being the first child of the root, so it only suits a tree
// that has been filled.
KQTreeItem* DataSourcesItem(CTreeCtrlEx* tree)
{
    return tree->GetChildItem(tree->GetRootItem());
}

// ----------------------------------------------------------------------------- the tree

TEST(NavigatorTree, FillsTheWorkspaceSortedOncePerName)
{
    // Five names go in and four are expected: the second "Sales" is dropped as an exact duplicate,
    // while "sales" stays because it differs in case. The expected order Audit, hr, Sales, sales
    // shows that sorting ignores case, since a case-sensitive sort would put hr after Sales.
    Place place({S("Sales"), S("hr"), S("Audit"), S("Sales"), S("sales")});
    Host host;
    CNavigatorTreeDlg pane(&host, 0);
    pane.resize(300, 300);
    pane.show();
    pane.FillWorkspaceTree(place.workspace.get());
    CTreeCtrlEx* tree = pane.GetTreeCtrl();

    KQTreeItem* root = tree->GetRootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(tree->GetItemText(root), S("Workspace 'W'"));
    EXPECT_EQ(tree->IsItemBold(root), 1);
    EXPECT_EQ(tree->GetItemTip(root), S("Local Computer Name"));
    EXPECT_EQ(tree->GetItemImage(root), KQ_IMG_ROOT);
    KQTreeItem* folder = DataSourcesItem(tree);
    EXPECT_EQ(tree->GetItemText(folder), S("Data Sources"));
    EXPECT_EQ(tree->IsItemBold(folder), 1);
    EXPECT_EQ(tree->GetItemTip(folder), S("Data Sources List"));
    // Filling the tree also leaves the folder selected and expanded, without any call from the
    // test.
    EXPECT_EQ(tree->GetSelectedItem(), folder);
    EXPECT_TRUE(tree->IsItemExpanded(folder));

    EXPECT_EQ(ChildTexts(tree, folder), (QStringList{S("Audit"), S("hr"), S("Sales"), S("sales")}));
    for (KQTreeItem* c = tree->GetChildItem(folder); c; c = tree->GetNextSiblingItem(c))
        EXPECT_EQ(tree->GetItemImage(c), KQ_IMG_DSN);
    kqtest::SaveScreenshot(&pane, S("workspace"));

    // No workspace: an empty tree.
    pane.FillWorkspaceTree(nullptr);
    // The same pane held items a moment ago, so this also checks that filling with null clears the
    // old tree.
    EXPECT_EQ(tree->GetCount(), 0);
}

TEST(NavigatorTree, HiddenDataSourcesFollowTheViewSetting)
{
    struct Case
    {
        int usageFlags;
        int view;
        int image; // -1: left out
    };
    // Usage flag 2 hides a data source unless the view setting has bit 0x20. View 0x1F sets the
    // five bits below it and still leaves the item out; with 0x20 the item appears with the
    // flagged image. Without flag 2 the plain image is expected, even when the view bit is set or
    // another flag such as 4 is present.
    const Case cases[] = {
        {2, 0, -1},         {2 | 1, 0x1F, -1}, {2, 0x20, KQ_IMG_DSN_FLAGGED}, {0, 0x20, KQ_IMG_DSN},
        {4, 0, KQ_IMG_DSN},
    };
    for (const Case& c : cases) {
        // Each case gets a new Place. The settings are written after it has made its context
        // current and before the tree is filled, so that the pane finds them when it decides what
        // to list.
        Place place({S("Hidden"), S("Shown")});
        ASSERT_TRUE(KQSetConSettingInt(S("Hidden"), S("UsegeFlags"), c.usageFlags));
        ASSERT_TRUE(KQSetSettingInt(S("ViewOptions"), S("VIEW"), c.view));
        Host host;
        CNavigatorTreeDlg pane(&host, 1);
        pane.FillWorkspaceTree(place.workspace.get());
        CTreeCtrlEx* tree = pane.GetTreeCtrl();
        KQTreeItem* hidden =
            KQTreeFindChildByText(tree->GetTreeModel(), DataSourcesItem(tree), S("Hidden"));
        SCOPED_TRACE(testing::Message() << c.usageFlags << " " << c.view);
        if (c.image < 0) {
            EXPECT_EQ(hidden, nullptr);
            EXPECT_EQ(ChildTexts(tree, DataSourcesItem(tree)), QStringList{S("Shown")});
        } else {
            ASSERT_NE(hidden, nullptr);
            EXPECT_EQ(tree->GetItemImage(hidden), c.image);
        }
    }
}

// ------------------------------------------------------------------------------ selection

// Workspace, data source D with schema dbo, holding a "Tables" group with table Customers
// (sort mode 2, fields b then a) and a "Views" group with view V (fields x, y); and data source
// E without schemas holding table T.
struct Tree
{
    // Inserts straight into the pane's model, so it expects a pane whose tree has not been filled.
    // The item pointers it keeps are not owned here and stay usable only as long as the pane keeps
    // those items.
    explicit Tree(CNavigatorTreeDlg& pane)
    {
        KQTreeModel* m = pane.GetTreeModel();
        // Callers pass the plain number and the offset is added here, in one place. For a table or
        // view that number is the sort mode the selection record is expected to show. Items are
        // appended, so the tree keeps the order of the calls.
        auto add = [m](const QString& text, int image, std::int64_t data, KQTreeItem* parent) {
            return KQTreeInsertItem(m, text, data + KQ_TREE_DATA_OFFSET, image, image, parent,
                                    kq::TVI_LAST);
        };
        KQTreeItem* root = add(S("Workspace 'W'"), KQ_IMG_ROOT, 0, nullptr);
        KQTreeItem* folder = add(S("Data Sources"), KQ_IMG_DATASOURCES, 0, root);
        dsn = add(S("D"), KQ_IMG_DSN, 0, folder);
        KQTreeItem* schema = add(S("dbo"), KQ_IMG_SCHEMA, 0, dsn);
        KQTreeItem* tables = add(S("Tables"), KQ_IMG_GROUP, 0, schema);
        table = add(S("Customers"), KQ_IMG_TABLE, 2, tables);
        // Field b goes in first with number 2 and a second with number 1, yet the selection test
        // expects a, b. The record's field order therefore can't simply be the order of the tree.
        add(S("b"), KQ_IMG_FIELD, 2, table);
        add(S("a"), KQ_IMG_FIELD_ORDERBY, 1, table);
        offTable = add(S("Archive"), KQ_IMG_TABLE_OFF, 1, tables);
        add(S("Orders"), KQ_IMG_TABLE, 1, tables);
        KQTreeItem* views = add(S("Views"), KQ_IMG_GROUP, 0, schema);
        view = add(S("V"), KQ_IMG_VIEW, 1, views);
        add(S("x"), KQ_IMG_FIELD, 1, view);
        viewField = add(S("y"), KQ_IMG_FIELD_OFF, 2, view);
        // The group hangs directly under the data source with no schema between, which is why
        // table T is expected to have an empty owner.
        KQTreeItem* other = add(S("E"), KQ_IMG_DSN, 0, folder);
        KQTreeItem* otherTables = add(S("Tables"), KQ_IMG_GROUP, 0, other);
        plainTable = add(S("T"), KQ_IMG_TABLE, 1, otherTables);
    }
    KQTreeItem* dsn = nullptr;
    KQTreeItem* table = nullptr;
    KQTreeItem* offTable = nullptr;
    KQTreeItem* view = nullptr;
    KQTreeItem* viewField = nullptr;
    KQTreeItem* plainTable = nullptr;
};

QStringList FieldNames(const KQTableInfo& table)
{
    QStringList out;
    for (const KQTableField& f : table.Fields())
        out << f.name;
    return out;
}

TEST(NavigatorSelection, FollowsEachKindOfItem)
{
    // The workspace is not handed to the pane or the host; the place is needed here for the
    // settings context it keeps current.
    Place place;
    Host host;
    CNavigatorTreeDlg pane(&host, 1);
    Tree t(pane);
    CTreeCtrlEx* tree = pane.GetTreeCtrl();

    struct Case
    {
        KQTreeItem* item;
        int kind;
        QString name;
        QString field;
        QString owner;
        QStringList fields;
        int sortMode;
        QString statusText;
    };
    // A field reports its parent's name, owner and full field list, plus its own name. The status
    // text is the name, three spaces and the owner in brackets, as in "V   [dbo]", or the name
    // alone without an owner. Order matters: T follows items owned by dbo, so a stale owner would
    // show, and the data source comes last because the menu checks after the loop need it
    // selected.
    const Case cases[] = {
        {t.viewField,
         KQ_OBJ_FIELD_OFF,
         S("V"),
         S("y"),
         S("dbo"),
         {S("x"), S("y")},
         1,
         S("V   [dbo]")},
        {t.table,
         KQ_OBJ_TABLE,
         S("Customers"),
         S(""),
         S("dbo"),
         {S("a"), S("b")},
         2,
         S("Customers   [dbo]")},
        {t.offTable, KQ_OBJ_TABLE_OFF, S("Archive"), S(""), S("dbo"), {}, 1, S("Archive   [dbo]")},
        {t.view, KQ_OBJ_VIEW, S("V"), S(""), S("dbo"), {S("x"), S("y")}, 1, S("V   [dbo]")},
        {t.plainTable, KQ_OBJ_TABLE, S("T"), S(""), S(""), {}, 1, S("T")},
        {t.dsn, KQ_OBJ_DSN, S(""), S(""), S(""), {}, 1, S("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tree->GetItemText(c.item).toStdString());
        // The counter runs on across cases, so its value before the selection is kept. The later
        // check asks only for growth, since one selection may refresh more than once.
        const int refreshes = host.refreshes;
        tree->SelectItem(c.item);
        EXPECT_EQ(host.selection.GetKind(), c.kind);
        EXPECT_EQ(host.selection.m_name, c.name);
        EXPECT_EQ(host.selection.m_fieldName, c.field);
        EXPECT_EQ(host.owner, c.owner);
        EXPECT_EQ(FieldNames(host.selection), c.fields);
        EXPECT_EQ(host.selection.m_sortMode, c.sortMode);
        // No data source is connected: no connection and an empty database pane.
        EXPECT_EQ(host.selection.m_connection, nullptr);
        EXPECT_EQ(host.icons[2], KQ_OBJ_DSN);
        EXPECT_EQ(host.texts[2], S(""));
        EXPECT_EQ(host.icons[3], c.kind);
        EXPECT_EQ(host.texts[3], c.statusText);
        EXPECT_GT(host.refreshes, refreshes);
    }
    // The data source menu of a data source without a connection.
    EXPECT_TRUE(pane.DataSourceMenu().connect);
    EXPECT_FALSE(pane.DataSourceMenu().disconnect);
    EXPECT_TRUE(pane.DataSourceMenu().properties);
}

TEST(NavigatorSelection, HidingThePaneMovesAFieldToItsObject)
{
    Place place;
    Host host;
    QWidget window;
    // The window is the Qt parent and deletes the pane. It is declared after the host, so it goes
    // first and the pane never outlives the host it points to.
    auto* pane = new CNavigatorTreeDlg(&host, 0, &window);
    Tree t(*pane);
    window.resize(300, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    pane->GetTreeCtrl()->Expand(t.view, kq::TVE_EXPAND);
    pane->GetTreeCtrl()->SelectItem(t.viewField);
    kqtest::SaveScreenshot(pane, S("field-selected"));

    pane->hide();
    // Hiding moves the selection from field y up to its view V, and the record follows, so its
    // kind changes from a switched-off field to a view.
    EXPECT_EQ(pane->GetTreeCtrl()->GetSelectedItem(), t.view);
    EXPECT_EQ(host.selection.GetKind(), KQ_OBJ_VIEW);

    // Shown again: status pane 1 shows the record's object.
    pane->show();
    EXPECT_EQ(host.texts[1], S("V"));

    // Hidden with another kind selected: the hint.
    pane->GetTreeCtrl()->SelectItem(t.dsn);
    pane->hide();
    EXPECT_EQ(host.texts[1], S("Choose a table to view."));
    // A table stays as it is.
    pane->show();
    pane->GetTreeCtrl()->SelectItem(t.table);
    // The marker is set after showing and selecting, which may write this pane themselves. If it
    // survives, hiding wrote nothing there for a table.
    host.texts[1] = S("kept");
    pane->hide();
    EXPECT_EQ(host.texts[1], S("kept"));
    EXPECT_EQ(pane->GetTreeCtrl()->GetSelectedItem(), t.table);
}

// ---------------------------------------------------------------------- sibling names

TEST(NavigatorSiblings, NamesOfTheGroupsSwitchedOnObjects)
{
    Place place;
    Host host;
    CNavigatorTreeDlg pane(&host, 0);
    Tree t(pane);
    CTreeCtrlEx* tree = pane.GetTreeCtrl();

    struct Case
    {
        KQTreeItem* selected;
        QStringList expected; // after "kept"
    };
    // Each list starts with "kept" because names are appended to what the caller passes in, not
    // put in its place. Archive is missing from the Customers group since it is switched off.
    const Case cases[] = {
        {t.table, {S("kept"), S("Customers"), S("Orders")}},
        // A field gives its table's group.
        {tree->GetChildItem(t.table), {S("kept"), S("Customers"), S("Orders")}},
        {t.viewField, {S("kept"), S("V")}},
        // A data source is no group member: the folder's children are no objects.
        {t.dsn, {S("kept")}},
    };
    for (const Case& c : cases) {
        tree->SelectItem(c.selected);
        QStringList names{S("kept")};
        EXPECT_EQ(pane.GetSiblingObjectNames(&names), 0);
        EXPECT_EQ(names, c.expected) << tree->GetItemText(c.selected).toStdString();
    }
    // A null list is accepted and gives the same result, 0, as the other calls.
    EXPECT_EQ(pane.GetSiblingObjectNames(nullptr), 0);

    // Selecting a sibling by name.
    tree->SelectItem(t.table);
    pane.SelectSiblingObject(S("Orders"));
    EXPECT_EQ(tree->GetItemText(tree->GetSelectedItem()), S("Orders"));
    EXPECT_EQ(host.selection.m_name, S("Orders"));
    // An unknown name leaves the selection on Orders instead of clearing it.
    pane.SelectSiblingObject(S("Nowhere"));
    EXPECT_EQ(tree->GetItemText(tree->GetSelectedItem()), S("Orders"));
}

// ----------------------------------------------------------------------- the name dialog

struct NameCase
{
    // Choice mode 0 shows an edit box and 1 a list. The action runs once the dialog is visible and
    // has to end in a closed dialog, or the modal loop would not return.
    const char* what;
    int choiceMode;
    QStringList choices;
    std::function<void(CRenameTableDlg*)> act;
    int result;
    QString text;
    QStringList shown; // choice mode: the list's entries
};

TEST(NameDialog, EditAndChoiceModes)
{
    // A dialog the keys left open is cancelled, so that the case fails rather than waits.
    auto cancelWhenOpen = [](CRenameTableDlg* d) {
        // An accepted dialog is already hidden, so the check keeps this call from turning its
        // result into a rejection.
        if (d->isVisible())
            d->reject();
    };
    auto typeAndEnter = [&](CRenameTableDlg* d, Qt::Key key) {
        // The box starts with "Old"; without clearing it the typed text would be mixed with that.
        d->EditBox()->clear();
        QTest::keyClicks(d->EditBox(), S("Renamed"));
        QTest::keyClick(d->EditBox(), key);
        cancelWhenOpen(d);
    };
    auto typeAndReturn = [&](CRenameTableDlg* d) { typeAndEnter(d, Qt::Key_Return); };
    auto typeAndKeypadEnter = [&](CRenameTableDlg* d) { typeAndEnter(d, Qt::Key_Enter); };
    auto typeAndEscape = [](CRenameTableDlg* d) {
        QTest::keyClicks(d->EditBox(), S("Typed"));
        QTest::keyClick(d->EditBox(), Qt::Key_Escape);
    };
    auto enterOnOk = [](CRenameTableDlg* d) {
        // Focus moves to the button so that the key acts there. The text is not touched, hence the
        // expected result "Old".
        d->OkButton()->setFocus();
        QTest::keyClick(d->OkButton(), Qt::Key_Return);
    };
    auto enterOnCancel = [](CRenameTableDlg* d) {
        d->CancelButton()->setFocus();
        QTest::keyClick(d->CancelButton(), Qt::Key_Return);
    };
    // Despite the name, no OK press is sent: Return on the list has to accept the dialog by
    // itself, otherwise it is cancelled and the case fails.
    auto listEnterThenOk = [&](CRenameTableDlg* d) {
        QTest::keyClick(d->ListBox(), Qt::Key_Return);
        cancelWhenOpen(d);
    };
    auto close = [](CRenameTableDlg* d) { d->close(); };

    // The list is shown sorted, but the preselected entry follows the order given: Sales, hr,
    // Audit appears as Audit, hr, Sales with Sales selected. Empty choices are passed over for the
    // selection yet still listed, and two empty ones both stay. A rejected dialog gives an empty
    // text, even though it was opened with "Old".
    const NameCase cases[] = {
        {"return in the box presses OK", 0, {}, typeAndReturn, QDialog::Accepted, S("Renamed"),
         {}},
        {"enter in the box presses OK", 0, {}, typeAndKeypadEnter, QDialog::Accepted,
         S("Renamed"), {}},
        {"escape after typing", 0, {}, typeAndEscape, QDialog::Rejected, S(""), {}},
        {"enter on OK", 0, {}, enterOnOk, QDialog::Accepted, S("Old"), {}},
        {"enter on Cancel", 0, {}, enterOnCancel, QDialog::Rejected, S(""), {}},
        {"close button", 0, {}, close, QDialog::Rejected, S(""), {}},
        {"sorted, first choice selected",
         1,
         {S("Sales"), S("hr"), S("Audit")},
         listEnterThenOk,
         QDialog::Accepted,
         S("Sales"),
         {S("Audit"), S("hr"), S("Sales")}},
        {"first non-empty selected",
         1,
         {S(""), S("hr"), S("Audit")},
         listEnterThenOk,
         QDialog::Accepted,
         S("hr"),
         {S(""), S("Audit"), S("hr")}},
        {"all empty", 1, {S(""), S("")}, listEnterThenOk, QDialog::Accepted, S(""), {S(""), S("")}},
        {"choice cancelled",
         1,
         {S("a"), S("b")},
         close,
         QDialog::Rejected,
         S(""),
         {S("a"), S("b")}},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        CRenameTableDlg dialog;
        dialog.m_strText = S("Old");
        dialog.m_nChoiceMode = c.choiceMode;
        dialog.m_choices = c.choices;
        if (c.choiceMode)
            dialog.m_strCaption = S("Custom Schema selection");
        QStringList shown;
        bool acted = false;
        // Has to be registered before exec, which blocks until the dialog closes. The entries are
        // read before the action runs, while the list is still on screen.
        kqtest::WhenShown<CRenameTableDlg>([&](CRenameTableDlg* d) {
            acted = true;
            // In edit mode there is no list box, so the collected entries stay empty and match the
            // empty list in those cases.
            if (d->ListBox()) {
                for (int i = 0; i < d->ListBox()->count(); ++i)
                    shown << d->ListBox()->itemText(i);
                kqtest::SaveScreenshot(d, S("choice"));
            } else {
                kqtest::SaveScreenshot(d, S("edit"));
            }
            c.act(d);
        });
        EXPECT_EQ(dialog.exec(), c.result);
        // Guards against a dialog that closed without the action having run, where the result
        // alone could look right.
        EXPECT_TRUE(acted);
        EXPECT_EQ(dialog.GetText(), c.text);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(dialog.windowTitle(),
                  c.choiceMode ? S("Custom Schema selection") : S("Rename Table"));
    }
}

} // namespace
