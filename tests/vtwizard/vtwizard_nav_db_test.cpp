// The virtual table wizard end to end on the test servers: the navigator connects a data source
// holding "Order Items", Create new Virtual Table (9030) runs the wizard on its tree and
// connection, the user picks columns, types criteria through the grid's editors, tests and
// saves; the group then lists the new virtual table, its statement selects only the rows the
// grid describes, and Edit Virtual Table (9031) shows the same grid again.

#include "../dbaccess/dbtestutil.h"
#include "../navigator/navpane.h"

#include "controls/treectrlex.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/navigatortreedlg.h"
#include "navigator/navigatorvirtual.h"
#include "platform/wintypes.h"
#include "support/screenshot.h"
#include "support/scriptedboxes.h"
#include "support/whenshown.h"
#include "vtwizard/data/vtselect.h"
#include "vtwizard/data/vtstore.h"
#include "vtwizard/ui/celleditlistctrl.h"
#include "vtwizard/ui/vtsmalldlgs.h"
#include "vtwizard/ui/vtwizarddlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

// An empty literal gives an empty QString that is not null, as fromUtf8 makes a null one only from
// a null pointer.
QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Walks the direct children by their sibling links, so the names come in tree order and
// grandchildren are left out. A parent without children gives an empty list.
QStringList ChildNames(CTreeCtrlEx* tree, KQTreeItem* parent)
{
    QStringList out;
    for (KQTreeItem* c = tree->GetChildItem(parent); c; c = tree->GetNextSiblingItem(c))
        out << tree->GetItemName(c);
    return out;
}

// visualRect answers in viewport coordinates, so the click has to go to the viewport and not to
// the grid widget itself.
void ClickCell(CCellEditListCtrl* grid, int row, int column)
{
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(row, column)).center());
}

// Runs once per configured test database. The fixture's own connection creates, reads and drops
// the table, while the wizard works on the separate connection that the navigator pane opens in
// Connect.
class WizardOnServer : public testing::TestWithParam<kqtest::TestDbms>
{
protected:
    // An ASSERT that fails here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(kqtest::TestDatabasesConfigured());
        dsn = QString::fromStdString(GetParam().leftDsn);
        ASSERT_EQ(conn.Open(dsn), 1);
        // Has to be filled before the first call of Quote, which builds the quoted names from it.
        delimiters = {conn.m_startDelimiter, conn.m_endDelimiter, conn.m_identifierQuote};
        const QString table = Quote(S("Order Items"));
        // The result is not checked, because the statement fails whenever no earlier run left the
        // table behind.
        conn.ExecDirect(S("DROP TABLE ") + table);
        // "Order" is a reserved word and "Unit Price" holds a blank, so the statement is valid
        // only with quoted names. The same two columns later make the wizard quote its own
        // statement correctly.
        ASSERT_EQ(conn.ExecDirect(S("CREATE TABLE ") + table + S(" (") + Quote(S("A")) +
                                  S(" INTEGER, ") + Quote(S("B")) + S(" INTEGER, ") +
                                  Quote(S("Unit Price")) + S(" INTEGER, ") + Quote(S("Order")) +
                                  S(" INTEGER)")),
                  1);
        // The pairs are A and B; the other two columns stay NULL. With the criteria typed later, A
        // = 1 or 2 and B > 3, the pair 1, 0 fails on B, 3, 9 fails on A, and 2, 5 is the one row
        // left.
        for (const char* values : {"1, 0", "2, 5", "3, 9"})
            ASSERT_EQ(conn.ExecDirect(S("INSERT INTO ") + table + S(" (") + Quote(S("A")) +
                                      S(", ") + Quote(S("B")) + S(") VALUES (") +
                                      S(values) + S(")")),
                      1);
    }
    // Also reached when SetUp stopped early, so the connection may not be open.
    void TearDown() override
    {
        if (conn.IsOpen())
            conn.ExecDirect(S("DROP TABLE ") + Quote(S("Order Items")));
    }
    QString Quote(const QString& name) const { return KQVtQuoteName(name, delimiters); }

    // Connects the pane's data source; answers its "Virtual Tables" group (null on failure) and
    // its connection.
    KQTreeItem* Connect(CNavigatorTreeDlg& pane, navpane::Host& host, kqtest::ScriptedBoxes& boxes,
                        KQConnection** connection)
    {
        pane.resize(420, 500);
        pane.show();
        pane.FillWorkspaceTree(host.workspace);
        CTreeCtrlEx* tree = pane.GetTreeCtrl();
        // The data sources are looked for below the root's first child, not below the root itself.
        KQTreeItem* source = KQTreeFindChildByText(
            tree->GetTreeModel(), tree->GetChildItem(tree->GetRootItem()), dsn);
        if (!source)
            return nullptr;
        // OnDblClk is called directly and takes no item, so the selection has to be made first.
        tree->SelectItem(source);
        pane.OnDblClk();
        // EXPECT records the failure but goes on, and ASSERT cannot be used in a function that
        // returns a value. The check is therefore repeated below to leave with null before begin()
        // is read.
        EXPECT_EQ(pane.Connections().size(), 1u) << boxes.Texts().join(S("\n")).toStdString();
        if (pane.Connections().size() != 1u)
            return nullptr;
        *connection = pane.Connections().begin()->second.get();
        // On PostgreSQL the groups sit one level deeper, under an item named after the
        // connection's owner; on the other databases they are direct children of the data source.
        // The connection handed out above is a plain pointer into the pane's own map, so it must
        // not be used after the pane is gone.
        KQTreeItem* groups = source;
        if (GetParam().name == "PostgreSQL")
            groups = KQTreeFindChildByText(tree->GetTreeModel(), source, (*connection)->m_owner);
        return groups ? KQTreeFindChildByText(tree->GetTreeModel(), groups, S("Virtual Tables"))
                      : nullptr;
    }

    QString dsn;
    KQConnection conn;
    KQVtDelimiters delimiters;
};

// The statement is followed through three stages that must agree: the text the wizard shows before
// the save, the text found in the settings, and the text built from the rows that edit mode reads
// back.
TEST_P(WizardOnServer, NewVirtualTableIsTestedSavedListedAndEditedAgain)
{
    navpane::Place place({dsn});
    kqtest::ScriptedBoxes boxes;
    boxes.answer = [](const kqtest::ScriptedBoxes::Box&) { return kq::IDOK; };
    navpane::Host host;
    host.workspace = place.workspace.get();
    CNavigatorTreeDlg pane(&host, 0);
    KQConnection* connection = nullptr;
    KQTreeItem* virtualTables = Connect(pane, host, boxes, &connection);
    ASSERT_NE(virtualTables, nullptr);
    CTreeCtrlEx* tree = pane.GetTreeCtrl();
    tree->SelectItem(virtualTables);
    ASSERT_EQ(host.selection.GetKind(), KQ_OBJ_VIRTUALTABLES);
    // Drops whatever was shown while connecting, so that the later comparisons see the wizard's
    // boxes alone.
    boxes.boxes.clear();

    // Create new Virtual Table: A "= 1 OR = 2", B "> 3", "Unit Price" and "Order" under their
    // default aliases; Test, then OK and a name.
    QStringList testBoxes;
    QString built;
    // Registered before ExecuteCommand, which opens the wizard and comes back when it has closed.
    // The callback therefore has to end the dialog itself, and it hands its findings out through
    // the captured variables.
    kqtest::WhenShown<CVirtualTableWizardDlg>([&](CVirtualTableWizardDlg* d) {
        QListWidget* tables = d->TableList();
        const QList<QListWidgetItem*> found = tables->findItems(S("Order Items"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        tables->setCurrentItem(found.first());
        // Entry 0 stands for all columns of the table. Selecting it too would add the four columns
        // a second time, so the loop starts at 1 and the grid must end with 4 rows.
        for (int i = 1; i < d->FieldList()->count(); ++i)
            d->FieldList()->item(i)->setSelected(true);
        d->AddButton()->click();
        ASSERT_EQ(d->Grid()->rowCount(), 4);
        CCellEditListCtrl* grid = d->Grid();
        const QStringList criteria = {S("= 1 OR = 2"), S("> 3")};
        for (int row = 0; row < 2; ++row) {
            ClickCell(grid, row, CCellEditListCtrl::kCriteria);
            auto* edit = qobject_cast<QLineEdit*>(grid->OpenEditor());
            ASSERT_NE(edit, nullptr);
            QTest::keyClicks(edit, criteria.at(row));
        }
        // A table cell opens no editor of its own, so this click just closes the criteria editor
        // of row 1. Its "> 3" has to be in the cell before the statement is read.
        ClickCell(grid, 3, CCellEditListCtrl::kTable);
        built = d->SelectText();
        d->TestButton()->click();
        // Copied before the save, so that a box shown by the save cannot be mistaken for the
        // answer to Test.
        testBoxes = boxes.Texts();
        QApplication::processEvents();
        kqtest::SaveScreenshot(d, S("server-") + QString::fromStdString(GetParam().name));
        // Has to be in place before OK is clicked, because that click opens the name dialog and
        // returns after it has closed.
        kqtest::WhenShown<CSaveVirtualTableDlg>([](CSaveVirtualTableDlg* s) {
            s->NameEdit()->setText(S("Small Orders"));
            s->OkButton()->click();
        });
        d->OkButton()->click();
        // A save that did not go through leaves the wizard open; rejecting it lets ExecuteCommand
        // return and the test fail on its checks instead of waiting.
        if (d->isVisible())
            d->reject();
    });
    EXPECT_EQ(pane.ExecuteCommand(KQ_NAV_NEW_VIRTUAL_TABLE), 1);
    EXPECT_EQ(testBoxes, QStringList{S("The test succeeded.")}) << built.toStdString();

    // The group is refreshed once the wizard has closed and lists the new virtual table.
    QApplication::processEvents();
    EXPECT_EQ(ChildNames(tree, virtualTables), QStringList{S("Small Orders")});

    // The stored statement selects only the row the grid describes.
    const QString stored = KQGetConSettingString(KQVtSettingsSection(connection->m_dataSourceName),
                                                 S("Small Orders"), QString(), 0);
    EXPECT_EQ(stored, built);
    QStringList firstColumn;
    {
        // Runs on the fixture's connection, so the result does not depend on the state of the one
        // the wizard used.
        odbc::Cursor c(*conn.Database(), stored);
        while (c.next())
            firstColumn << c.text(0).value_or(QString());
    }
    // Shows that the OR is kept in parentheses. Written bare, A = 1 OR A = 2 AND B > 3 would bind
    // the AND first and let the row 1, 0 through as well, giving "1" and "2".
    EXPECT_EQ(firstColumn, QStringList{S("2")}) << stored.toStdString();

    // Edit Virtual Table shows the same grid again.
    KQTreeItem* item = tree->GetChildItem(virtualTables);
    ASSERT_NE(item, nullptr);
    tree->SelectItem(item);
    ASSERT_EQ(host.selection.GetKind(), KQ_OBJ_VIRTUALTABLE);
    QList<KQVtGridRow> rows;
    QString title;
    kqtest::WhenShown<CVirtualTableWizardDlg>([&](CVirtualTableWizardDlg* d) {
        rows = d->Grid()->Rows();
        title = d->windowTitle();
        d->CancelButton()->click();
    });
    // The command answers 1 although this wizard is cancelled, so its result does not tell whether
    // something was saved.
    EXPECT_EQ(pane.ExecuteCommand(KQ_NAV_EDIT_VIRTUAL_TABLE), 1);
    EXPECT_EQ(title, S("Virtual Table Wizard: Small Orders"));
    // The criteria come back with a leading blank that nobody typed. It does no harm: the
    // statement built from these rows below equals the stored one to the letter.
    const QList<KQVtGridRow> expected = {
        {S("Order Items"), S("A"), S("A"), QString(), S(" = 1 OR = 2")},
        {S("Order Items"), S("B"), S("B"), QString(), S(" > 3")},
        {S("Order Items"), S("Unit Price"), S("Unit Price"), QString(), QString()},
        {S("Order Items"), S("Order"), S("Order"), QString(), QString()},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(KQBuildVirtualTableSelect(rows, connection->m_owner,
                                        KQVtDelimitersFor(connection->Handle(),
                                                          connection->m_startDelimiter,
                                                          connection->m_endDelimiter)),
              stored);
    // The list was last cleared before the first wizard, so this also proves that neither the save
    // nor the edit showed a box.
    EXPECT_EQ(boxes.Texts(), QStringList{S("The test succeeded.")});
}

// Edit Virtual Table on stored statements, OK pressed with the grid as it opened or after an
// alias was changed: a statement is saved as it stands until the grid is changed; a statement
// the grid cannot hold whole (a join, an OR between two columns, a comment) is replaced only
// after the user said yes; a table keeps the owner its statement names, whatever schema the
// navigator shows.
TEST_P(WizardOnServer, EditModeKeepsTheStoredStatementAsWritten)
{
    // Just a part of the statement text: SetUp creates no such schema, and the test never clicks
    // Test.
    const QString owner = S("kq98_sales");
    const QString items = Quote(S("Order Items"));
    const QString a = items + S(".") + Quote(S("A"));
    const QString b = items + S(".") + Quote(S("B"));
    const KQVtGridRow rowA{S("Order Items"), S("A"), S("A"), S("Ascending"), S("> 0")};
    const KQVtGridRow rowB{S("Order Items"), S("B"), S("B"), QString(), QString()};
    struct Case
    {
        const char* name;
        QString stored;
        bool edit;     // the alias of the first row changed to "Key" before OK
        int answer;    // the answer to the question before the save (0: none asked)
        // The marker "<grid>" stands for the text the wizard itself reports after OK, for the case
        // whose statement is not spelled out here.
        QString saved; // "" for the stored statement unchanged
    };
    const QString ownWizard = KQBuildVirtualTableSelect({rowA, rowB}, owner, delimiters);
    // A criteria cell belongs to one column and the rows are joined by AND, so an OR across A and
    // B has no cell to go to.
    const QString orBetweenColumns =
        S("SELECT ") + a + S(" AS A, ") + b + S(" AS B FROM ") + items + S(" WHERE ") + a +
        S(" = 1 OR ") + b + S(" > 4");
    // The same table is joined to itself under the names x and y, so no second table is needed.
    const QString leftJoin = S("SELECT x.") + Quote(S("A")) + S(" AS A, y.") + Quote(S("B")) +
                             S(" AS B FROM ") + items + S(" x LEFT JOIN ") + items + S(" y ON y.") +
                             Quote(S("A")) + S(" = x.") + Quote(S("B"));
    // Without its last line this is a statement the grid holds completely; the comment alone makes
    // it one that it cannot.
    const QString commented = KQBuildVirtualTableSelect({rowA, rowB}, QString(), delimiters) +
                              S("-- the small ones\r\n");
    // The row as it looks after the callback has changed its alias, used to build the expected
    // text.
    KQVtGridRow keyA = rowA;
    keyA.alias = S("Key");
    const QString question =
        S("The grid cannot show the whole statement of the Virtual Table <Edited>");
    const Case cases[] = {
        {"the wizard's own statement in another schema", ownWizard, false, 0, {}},
        {"an OR between two columns", orBetweenColumns, false, 0, {}},
        {"a LEFT JOIN", leftJoin, false, 0, {}},
        {"a comment", commented, false, 0, {}},
        {"an edit keeps the schema the statement names", ownWizard, true, 0,
         KQBuildVirtualTableSelect({keyA, rowB}, owner, delimiters)},
        {"an edit of an OR between columns, refused", orBetweenColumns, true, kq::IDNO, {}},
        {"an edit of a LEFT JOIN, agreed", leftJoin, true, kq::IDYES, S("<grid>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        navpane::Place place({dsn});
        // Stored before Connect fills the tree, since the item "Edited" is looked up there
        // afterwards.
        ASSERT_TRUE(KQSetConSettingString(KQVtSettingsSection(dsn), S("Edited"), c.stored));
        kqtest::ScriptedBoxes boxes;
        boxes.answer = [&c](const kqtest::ScriptedBoxes::Box&) { return c.answer; };
        navpane::Host host;
        host.workspace = place.workspace.get();
        CNavigatorTreeDlg pane(&host, 0);
        KQConnection* connection = nullptr;
        KQTreeItem* virtualTables = Connect(pane, host, boxes, &connection);
        ASSERT_NE(virtualTables, nullptr);
        CTreeCtrlEx* tree = pane.GetTreeCtrl();
        KQTreeItem* item = KQTreeFindChildByText(tree->GetTreeModel(), virtualTables, S("Edited"));
        ASSERT_NE(item, nullptr);
        tree->SelectItem(item);
        boxes.boxes.clear();
        QString grid;
        bool stayedOpen = false;
        kqtest::WhenShown<CVirtualTableWizardDlg>([&](CVirtualTableWizardDlg* d) {
            // On opening, the wizard must report the stored text verbatim, even where the grid
            // shows just a part of it.
            EXPECT_EQ(d->SelectText(), c.stored);
            // Setting the cell's text counts as a change of the grid without an editor being
            // opened.
            if (c.edit)
                d->Grid()->item(0, CCellEditListCtrl::kAlias)->setText(S("Key"));
            d->OkButton()->click();
            // Both values are taken before reject, which would hide the dialog. After an agreed
            // question the text is the grid's own statement; after a refused one the wizard is
            // still open.
            stayedOpen = d->isVisible();
            grid = d->SelectText();
            if (d->isVisible())
                d->reject();
        });
        pane.ExecuteCommand(KQ_NAV_EDIT_VIRTUAL_TABLE);
        const QString stored = KQGetConSettingString(KQVtSettingsSection(dsn), S("Edited"),
                                                     QString(), 0);
        // An empty entry means the stored text must be untouched. This also covers the refused
        // edit, where the alias changed in the grid but nothing was written.
        const QString expected = c.saved.isEmpty()         ? c.stored
                                 : c.saved == S("<grid>") ? grid
                                                          : c.saved;
        EXPECT_EQ(stored, expected);
        EXPECT_EQ(stayedOpen, c.answer == kq::IDNO);
        EXPECT_EQ(boxes.Texts().size(), c.answer ? 1 : 0) << boxes.Texts().join(S("\n")).toStdString();
        if (c.answer) {
            EXPECT_TRUE(boxes.Texts().value(0).startsWith(question))
                << boxes.Texts().value(0).toStdString();
        }
    }
}

// The database's name becomes the end of the test's name, so it must be unique and made of
// letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Drivers, WizardOnServer, testing::ValuesIn(kqtest::TestDatabases()),
                         [](const auto& info) { return info.param.name; });

// The block the navigator hands the wizard: the connection's delimiters as they are (both
// empty with delimiters switched off), never a single quote character.
TEST(VirtualTableBlock, CarriesTheConnectionsDelimiters)
{
    struct Case
    {
        const char* name;
        const char* start;
        const char* end;
    };
    // The brackets are the one pair whose two sides differ, so they alone would show start and end
    // being swapped.
    for (const Case& c : {Case{"brackets", "[", "]"}, Case{"double quote", "\"", "\""},
                          Case{"backquote", "`", "`"}, Case{"switched off", "", ""}}) {
        // Never opened; its fields are set by hand. That is why the block is expected to carry a
        // null connection handle below.
        KQConnection connection;
        connection.m_dataSourceName = S("Sales");
        connection.m_owner = S("dbo");
        connection.m_startDelimiter = S(c.start);
        connection.m_endDelimiter = S(c.end);
        CTreeCtrlEx tree;
        KQTreeItem* item = tree.InsertItem(S("Virtual Tables"));
        navpane::Place place;
        const KQVTWShowInfo info =
            KQMakeVirtualTableShowInfo(connection, 1, item, &tree, place.workspace.get());
        EXPECT_EQ(info.dataSourceName, S("Sales")) << c.name;
        EXPECT_EQ(info.owner, S("dbo")) << c.name;
        EXPECT_EQ(info.mode, 1) << c.name;
        EXPECT_EQ(info.startDelimiter, S(c.start)) << c.name;
        EXPECT_EQ(info.endDelimiter, S(c.end)) << c.name;
        EXPECT_EQ(info.connection, nullptr) << c.name;
        EXPECT_EQ(info.treeItem, item) << c.name;
        EXPECT_EQ(info.tree, &tree) << c.name;
        EXPECT_EQ(info.workspace, place.workspace.get()) << c.name;
    }
}

} // namespace
