// The virtual table wizard's windows offscreen over a navigator tree in the host's shape (a data
// source with "Tables", "Views", "Stored Procedures" and "Virtual Tables"), a workspace of its
// own and a connection to the SQLite test data source for Test: picking tables and columns,
// the grid's commands and editors, Show SQL, Test, Help, and every way the wizard ends through
// VTW_Show (OK and the save, Cancel, Escape, the close box), in new and edit mode.

#include "controls/treectrlex.h"
#include "core/documents/workspace.h"
#include "core/settings/idbfile.h"
#include "core/settings/settings.h"
#include "core/settings/settingsstore.h"
#include "core/settings/storecontext.h"
#include "core/sqlite/sqlitedb.h"
#include "dbaccess/connection.h"
#include "dbaccess/tree/treehelpers.h"
#include "platform/wintypes.h"
#include "support/recordingdesktop.h"
#include "support/screenshot.h"
#include "support/scriptedboxes.h"
#include "support/testenv.h"
#include "support/whenshown.h"
#include "vtwizard/data/vtselect.h"
#include "vtwizard/data/vtstore.h"
#include "vtwizard/fellwick.h"
#include "vtwizard/ui/celleditlistctrl.h"
#include "vtwizard/ui/flaticonbutton.h"
#include "vtwizard/ui/vtsmalldlgs.h"
#include "vtwizard/ui/vtwizarddlg.h"
#include "vtwizard/vtwstate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// The tests rely on S("") being empty but not null: a case can then tell "type an empty name" from
// a default QString, which means that no name is asked.
QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Also names the settings section under which the virtual tables of these tests are stored.
const QString kDsn = QStringLiteral("KQ_SQLite_Left");
const QString kAll = QStringLiteral("* <All table columns>");

// The tree, the workspace and the settings of one case, and the SQLite connection for Test.
class Wizard : public testing::Test
{
protected:
    // Builds the tree by hand, so the list tests need no database. The workspace comes before the
    // scope, which is given a pointer to it, and both come before VTW_InitializeDLL. The owner in
    // the block is left unset, which is why the expected statements name their tables without a
    // schema.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        workspace = std::make_unique<KQWorkspace>(dir.path(), QStringLiteral("W"));
        scope = std::make_unique<KQStoreContextScope>(
            KQStoreContext::VirtualTableWizard(QStringLiteral("4.0"), QStringLiteral("4.0.1"),
                                               workspace.get()));
        KQTreeModel* m = tree.GetTreeModel();
        KQTreeItem* root = m->InsertItem(S("Workspace 'W'"), KQ_IMG_ROOT, KQ_IMG_ROOT, 0);
        KQTreeItem* sources = m->InsertItem(S("Data Sources"), KQ_IMG_DATASOURCES,
                                            KQ_IMG_DATASOURCES, 0, root);
        // The item's text carries a suffix after the data source name, so the plain name reaches
        // the wizard through the block below and not through this text.
        dsn = m->InsertItem(kDsn + S("  (S.B.O)"), KQ_IMG_DSN, KQ_IMG_DSN, 0, sources);
        KQTreeItem* tables = Item(dsn, "Tables", KQ_IMG_GROUP);
        // The tree's order: by name without regard to case.
        Table(tables, "a", {"ID", "X"});
        Table(tables, "B", {"ID", "Y", "Z"});
        Table(tables, "c", {"ID"});
        Table(tables, "Five", {"F1", "F2", "F3", "F4", "F5"});
        Table(tables, "VtwDialog", {"ID", "Name"});
        Item(dsn, "Views", KQ_IMG_GROUP);
        Item(dsn, "Stored Procedures", KQ_IMG_PROCEDURES);
        // The group is the tree item for a new virtual table, and the item below it is the one for
        // edit mode; tests switch between them together with info.mode.
        virtualTables = Item(dsn, "Virtual Tables", KQ_IMG_GROUP);
        stored = Item(virtualTables, "Stored One", KQ_IMG_VIRTUALTABLE);

        info.dataSourceName = kDsn;
        info.startDelimiter = S("\"");
        info.endDelimiter = S("\"");
        info.treeItem = virtualTables;
        info.tree = &tree;
        info.workspace = workspace.get();
        VTW_InitializeDLL(&init);
    }
    // The path lives in state shared by the whole process and is set by the Help test, so it is
    // cleared for the tests that follow.
    void TearDown() override { KQVTWState().applicationPath.clear(); }

    // New items go to the end of their parent, so the children stand in the order of the calls.
    KQTreeItem* Item(KQTreeItem* parent, const char* name, int image)
    {
        return tree.GetTreeModel()->InsertItem(S(name), image, image, 0, parent, kq::TVI_LAST,
                                               S(name));
    }
    // The fields become children of the table's item, in the order given.
    void Table(KQTreeItem* group, const char* name, std::initializer_list<const char*> fields)
    {
        KQTreeItem* t = Item(group, name, KQ_IMG_TABLE);
        for (const char* f : fields)
            Item(t, f, KQ_IMG_FIELD);
    }

    // The stored statement under the name, or "<none>".
    QString Stored(const QString& name)
    {
        KQSettingsStore store(KQ_SCOPE_CONNECTION, IdbPath());
        QString text;
        if (store.ReadValue(KQVtSettingsSection(kDsn), name, KQSettingsStore::kTextValue,
                            &text) != KQValueRead::Found)
            return S("<none>");
        return text;
    }
    void Store(const QString& name, const QString& text)
    {
        ASSERT_EQ(KQVtDefinitions(kDsn).Save(name, text, false),
                  KQVtDefinitions::SaveResult::Saved);
    }
    // The directory and the name must be those SetUp gives the workspace, or Stored would look
    // into another file.
    QString IdbPath() const { return KQMakeWorkspaceIdbPath(dir.path(), QStringLiteral("W")); }

    // Members are destroyed from the last to the first, so the order matters: the scope goes
    // before the workspace it points to, and the directory goes after both.
    QTemporaryDir dir{kqtest::ProcessTempDir() + S("/vtwizard-XXXXXX")};
    std::unique_ptr<KQWorkspace> workspace;
    std::unique_ptr<KQStoreContextScope> scope;
    // The block points to this tree and to items in it, so it must outlive the dialogs built in
    // the tests.
    CTreeCtrlEx tree;
    KQTreeItem* dsn = nullptr;
    KQTreeItem* virtualTables = nullptr;
    KQTreeItem* stored = nullptr;
    KQVTWInitInfo init;
    KQVTWShowInfo info;
    kqtest::ScriptedBoxes boxes;
};

// ---- working the dialog like a user

int EntryRow(QListWidget* list, const QString& text)
{
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() == text)
            return i;
    }
    return -1;
}

// Making the row current also fills the field list, which the callers depend on. A failed ASSERT
// leaves just this helper, not the test.
void ChooseTable(CVirtualTableWizardDlg* d, const char* table)
{
    const int row = EntryRow(d->TableList(), S(table));
    ASSERT_GE(row, 0) << table;
    d->TableList()->setCurrentRow(row);
}

// Selects the fields (only they) and clicks Add.
void AddFields(CVirtualTableWizardDlg* d, const char* table, QStringList fields)
{
    // The table has to be chosen first, because the rows below are looked up in the field list
    // that this choice fills.
    ChooseTable(d, table);
    d->FieldList()->clearSelection();
    for (const QString& f : fields) {
        const int row = EntryRow(d->FieldList(), f);
        ASSERT_GE(row, 0) << f.toStdString();
        d->FieldList()->item(row)->setSelected(true);
    }
    d->AddButton()->click();
}

// Emits the signal by hand, so it works on a dialog that was never shown. Unlike a real double
// click, it does not change the selection first.
void DoubleClickField(CVirtualTableWizardDlg* d, const char* table, const QString& field)
{
    ChooseTable(d, table);
    const int row = EntryRow(d->FieldList(), field);
    ASSERT_GE(row, 0);
    emit d->FieldList()->itemDoubleClicked(d->FieldList()->item(row));
}

QStringList Column(CCellEditListCtrl* grid, int column)
{
    QStringList out;
    for (const KQVtGridRow& r : grid->Rows()) {
        // The order must match the values of the grid's column constants, which are used as the
        // index here.
        const QString cells[] = {r.table, r.field, r.alias, r.order, r.criteria};
        out << cells[column];
    }
    return out;
}

// The point is in viewport coordinates, and it is meaningful just for a cell that is laid out.
QPoint CellCentre(CCellEditListCtrl* grid, int row, int column)
{
    return grid->visualRect(grid->model()->index(row, column)).center();
}

void ClickCell(CCellEditListCtrl* grid, int row, int column)
{
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCentre(grid, row, column));
}

// Types the text into the cell through its editor; the editor stays open.
void TypeIntoCell(CCellEditListCtrl* grid, int row, int column, const QString& text)
{
    ClickCell(grid, row, column);
    auto* edit = qobject_cast<QLineEdit*>(grid->OpenEditor());
    ASSERT_NE(edit, nullptr);
    // Selects the old content, so the typed text replaces it instead of being added to it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Shows the dialog as the active window, so that focus changes reach its editors.
void ShowActive(QWidget* w)
{
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// ---- picking tables and columns

TEST_F(Wizard, TheTableListShowsTheTreesTablesEachWithItsOwnFields)
{
    // Constructed directly and never shown; the lists must be filled by the constructor alone.
    CVirtualTableWizardDlg d(info);
    QStringList tables;
    for (int i = 0; i < d.TableList()->count(); ++i)
        tables << d.TableList()->item(i)->text();
    EXPECT_EQ(tables, (QStringList{S("a"), S("B"), S("c"), S("Five"), S("VtwDialog")}));
    // The first table is chosen at the start.
    EXPECT_EQ(d.TableList()->currentRow(), 0);
    // "B" lists B's fields (a list sorted by code unit would put "B" first and show a's).
    ChooseTable(&d, "B");
    QStringList fields;
    for (int i = 0; i < d.FieldList()->count(); ++i)
        fields << d.FieldList()->item(i)->text();
    EXPECT_EQ(fields, (QStringList{kAll, S("ID"), S("Y"), S("Z")}));
    EXPECT_EQ(d.windowTitle(), S("Virtual Table Wizard: New Virtual Table"));
}

// A column keeps its field name as alias while that is free; otherwise it gets "Expr" and its row
// number counted from 1. ID of "B" added as the second row becomes Expr2, and Y added after ID, Y
// and Z becomes Expr4. The entry for all columns is expanded before the single field beside it.
TEST_F(Wizard, AddingColumnsGivesTheDefaultAliases)
{
    struct Case
    {
        const char* name;
        std::function<void(CVirtualTableWizardDlg*)> act;
        QStringList fields;
        QStringList aliases;
    };
    const QList<Case> cases = {
        {"the same field of two tables",
         [](CVirtualTableWizardDlg* d) {
             AddFields(d, "a", {S("ID")});
             AddFields(d, "B", {S("ID")});
         },
         {S("ID"), S("ID")},
         {S("ID"), S("Expr2")}},
        {"all columns of a five-column table by a double click",
         [](CVirtualTableWizardDlg* d) { DoubleClickField(d, "Five", kAll); },
         {S("F1"), S("F2"), S("F3"), S("F4"), S("F5")},
         {S("F1"), S("F2"), S("F3"), S("F4"), S("F5")}},
        {"a double click on the table adds all its columns",
         [](CVirtualTableWizardDlg* d) {
             const int row = EntryRow(d->TableList(), S("B"));
             emit d->TableList()->itemDoubleClicked(d->TableList()->item(row));
         },
         {S("ID"), S("Y"), S("Z")},
         {S("ID"), S("Y"), S("Z")}},
        {"Add with all columns and one field selected",
         [](CVirtualTableWizardDlg* d) { AddFields(d, "B", {kAll, S("Y")}); },
         {S("ID"), S("Y"), S("Z"), S("Y")},
         {S("ID"), S("Y"), S("Z"), S("Expr4")}},
        {"a double click on a field appends it",
         [](CVirtualTableWizardDlg* d) {
             DoubleClickField(d, "a", S("X"));
             DoubleClickField(d, "a", S("X"));
         },
         {S("X"), S("X")},
         {S("X"), S("Expr2")}},
        {"Add without a selected table does nothing",
         [](CVirtualTableWizardDlg* d) {
             d->FieldList()->item(1)->setSelected(true);
             // Takes away the selection but leaves the current row, and the field list stays
             // filled with a field selected. Add must go by the table's selection.
             d->TableList()->clearSelection();
             d->AddButton()->click();
         },
         {},
         {}},
    };
    for (const Case& c : cases) {
        CVirtualTableWizardDlg d(info);
        c.act(&d);
        EXPECT_EQ(Column(d.Grid(), CCellEditListCtrl::kField), c.fields) << c.name;
        // Checked apart from the field names, since a repeated field shows up twice in one list
        // and under two aliases in the other.
        EXPECT_EQ(Column(d.Grid(), CCellEditListCtrl::kAlias), c.aliases) << c.name;
        // The statement follows the grid.
        EXPECT_EQ(d.SelectText(), KQBuildVirtualTableSelect(d.Grid()->Rows(), QString(),
                                                            {S("\""), S("\""), QString()}))
            << c.name;
        // A dialog whose action added nothing must still count as unchanged, or closing it would
        // ask about saving.
        EXPECT_EQ(d.IsModified(), !c.fields.isEmpty()) << c.name;
    }
}

// The grid holds ID of "a", X of "a" and ID of "B" in rows 0 to 2. Picking ID of "c", a table not
// in the grid, marks row 2, so the match goes by the field name alone and takes the last hit.
TEST_F(Wizard, SelectingAFieldMarksTheLastRowHoldingIt)
{
    CVirtualTableWizardDlg d(info);
    AddFields(&d, "a", {S("ID"), S("X")});
    AddFields(&d, "B", {S("ID")});
    // Puts the mark on a row that is not the answer, so the check below sees it move.
    d.Grid()->MarkRow(1);
    ChooseTable(&d, "c");
    d.FieldList()->setCurrentRow(EntryRow(d.FieldList(), S("ID")));
    EXPECT_EQ(d.Grid()->MarkedRow(), 2);
}

// ---- the grid's commands

TEST_F(Wizard, RemoveAndMoveActOnTheMarkedRow)
{
    struct Case
    {
        const char* name;
        int marked;
        std::function<void(CVirtualTableWizardDlg*)> act;
        QStringList fields;
        int markedAfter;
    };
    // After a removal the mark goes to the row above, or stays at 0: 2 becomes 1, 1 becomes 0, 0
    // stays 0. After a move it follows the moved row, and at either end nothing happens. With no
    // row marked, -1, Remove changes nothing.
    const QList<Case> cases = {
        {"Remove the first row", 0, [](auto* d) { d->RemoveButton()->click(); },
         {S("F2"), S("F3")}, 0},
        {"Remove the last row", 2, [](auto* d) { d->RemoveButton()->click(); },
         {S("F1"), S("F2")}, 1},
        {"Delete button on the middle row", 1, [](auto* d) { d->DeleteButton()->click(); },
         {S("F1"), S("F3")}, 0},
        {"Delete key in the grid", 1,
         [](auto* d) { QTest::keyClick(d->Grid(), Qt::Key_Delete); }, {S("F1"), S("F3")}, 0},
        {"Remove without a marked row", -1, [](auto* d) { d->RemoveButton()->click(); },
         {S("F1"), S("F2"), S("F3")}, -1},
        {"Move Up on the first row", 0, [](auto* d) { d->MoveUpButton()->click(); },
         {S("F1"), S("F2"), S("F3")}, 0},
        {"Move Down on the last row", 2, [](auto* d) { d->MoveDownButton()->click(); },
         {S("F1"), S("F2"), S("F3")}, 2},
        {"Move Up on the last row", 2, [](auto* d) { d->MoveUpButton()->click(); },
         {S("F1"), S("F3"), S("F2")}, 1},
        {"Move Down on the first row", 0, [](auto* d) { d->MoveDownButton()->click(); },
         {S("F2"), S("F1"), S("F3")}, 1},
    };
    for (const Case& c : cases) {
        CVirtualTableWizardDlg d(info);
        AddFields(&d, "Five", {S("F1"), S("F2"), S("F3")});
        // Gives F2 a cell of its own, by which the row can be recognised after it was moved.
        d.Grid()->item(1, CCellEditListCtrl::kCriteria)->setText(S("> 1"));
        // Newly added rows may leave a mark behind, so the case without one has to clear the
        // current cell explicitly.
        if (c.marked >= 0)
            d.Grid()->MarkRow(c.marked);
        else
            d.Grid()->setCurrentCell(-1, -1);
        c.act(&d);
        EXPECT_EQ(Column(d.Grid(), CCellEditListCtrl::kField), c.fields) << c.name;
        EXPECT_EQ(d.Grid()->MarkedRow(), c.markedAfter) << c.name;
        // A row moves with its cells, and the statement follows.
        const int f2 = static_cast<int>(c.fields.indexOf(S("F2")));
        // The index is -1 for a case that removed F2, and then there is no cell to look at.
        if (f2 >= 0) {
            EXPECT_EQ(d.Grid()->item(f2, CCellEditListCtrl::kCriteria)->text(), S("> 1"))
                << c.name;
        }
        EXPECT_EQ(d.SelectText(), KQBuildVirtualTableSelect(d.Grid()->Rows(), QString(),
                                                            {S("\""), S("\""), QString()}))
            << c.name;
    }
}

// ---- the in-place editors

TEST_F(Wizard, TheOrderChoiceShowsTheCellAndWritesTheChoice)
{
    CVirtualTableWizardDlg d(info);
    d.show();
    AddFields(&d, "a", {S("ID"), S("X")});
    // Written in small letters, yet the editor must show its entry "Descending": the cell is
    // matched to the choices without regard to case.
    d.Grid()->item(0, CCellEditListCtrl::kOrder)->setText(S("descending"));
    ClickCell(d.Grid(), 0, CCellEditListCtrl::kOrder);
    auto* combo = qobject_cast<QComboBox*>(d.Grid()->OpenEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), S(""));
    EXPECT_EQ(combo->currentText(), S("Descending"));
    // Entry 1 is "Ascending", between the blank entry and "Descending". Choosing it changes the
    // open editor; the cell is checked after the next click.
    combo->setCurrentIndex(1);
    // A click elsewhere writes the choice.
    ClickCell(d.Grid(), 1, CCellEditListCtrl::kTable);
    EXPECT_EQ(d.Grid()->OpenEditor(), nullptr);
    EXPECT_EQ(d.Grid()->item(0, CCellEditListCtrl::kOrder)->text(), S("Ascending"));
    // Ascending order is written without a keyword, so just the two blanks follow the column name.
    EXPECT_TRUE(d.SelectText().contains(S(" ORDER BY \r\n\"a\".\"ID\"  \r\n")))
        << d.SelectText().toStdString();
    // Table and field cells open no editor.
    ClickCell(d.Grid(), 1, CCellEditListCtrl::kField);
    EXPECT_EQ(d.Grid()->OpenEditor(), nullptr);
}

TEST_F(Wizard, ClickingAnotherCellCommitsTheOpenEditorFirst)
{
    CVirtualTableWizardDlg d(info);
    // Needs a truly active window, because the second half of the test depends on the editor
    // losing the focus.
    ShowActive(&d);
    AddFields(&d, "a", {S("ID"), S("X")});
    TypeIntoCell(d.Grid(), 0, CCellEditListCtrl::kAlias, S("Key"));
    ClickCell(d.Grid(), 1, CCellEditListCtrl::kCriteria);
    EXPECT_EQ(d.Grid()->item(0, CCellEditListCtrl::kAlias)->text(), S("Key"));
    // The one click does two things: it writes the alias back and opens the editor of the cell
    // that was clicked.
    EXPECT_NE(qobject_cast<QLineEdit*>(d.Grid()->OpenEditor()), nullptr);
    EXPECT_TRUE(d.SelectText().contains(S("\"a\".\"ID\" AS \"Key\"")))
        << d.SelectText().toStdString();
    // Losing the focus commits too.
    QTest::keyClicks(d.Grid()->OpenEditor(), S("> 5"));
    d.TableList()->setFocus();
    // Lets pending events run before the cell and the statement are read.
    QApplication::processEvents();
    EXPECT_EQ(d.Grid()->item(1, CCellEditListCtrl::kCriteria)->text(), S("> 5"));
    EXPECT_TRUE(d.SelectText().contains(S(" WHERE \r\n\"a\".\"X\" > 5\r\n")))
        << d.SelectText().toStdString();
}

// The click lands three pixels above the lower edge of the viewport, where two rows do not reach.
// No cell is hit there, and the mark must go from row 0 to row 1, the last one.
TEST_F(Wizard, ClickingBelowTheLastRowMarksIt)
{
    CVirtualTableWizardDlg d(info);
    d.show();
    AddFields(&d, "Five", {S("F1"), S("F2")});
    d.Grid()->MarkRow(0);
    QTest::mouseClick(d.Grid()->viewport(), Qt::LeftButton, {},
                      QPoint(10, d.Grid()->viewport()->height() - 3));
    EXPECT_EQ(d.Grid()->MarkedRow(), 1);
}

// ---- size, layout and the flat buttons

TEST_F(Wizard, EnlargingMovesTheButtonsAndGrowsTheGrid)
{
    CVirtualTableWizardDlg d(info);
    AddFields(&d, "a", {S("ID"), S("X")});
    d.show();
    QApplication::processEvents();
    // The dialog's size in dialog units, every button whole and inside.
    EXPECT_EQ(d.size(), KQVtDialogUnits(d.font(), 442, 299).expandedTo(d.minimumSizeHint()));
    // Maps to the dialog's coordinates, since a widget's own geometry is relative to its direct
    // parent.
    auto frame = [&d](QWidget* w) { return QRect(w->mapTo(&d, QPoint(0, 0)), w->size()); };
    QList<QWidget*> fixed = {d.OkButton(), d.CancelButton(), d.AddButton(), d.RemoveButton(),
                             d.ShowSqlButton(), d.TestButton(), d.HelpButton()};
    for (QWidget* w : fixed) {
        EXPECT_TRUE(d.rect().contains(frame(w))) << w->objectName().toStdString();
        // A button narrower than its size hint would cut off its caption.
        EXPECT_GE(w->width(), w->sizeHint().width());
    }
    const QRect ok = frame(d.OkButton()), cancel = frame(d.CancelButton());
    const QRect add = frame(d.AddButton()), help = frame(d.HelpButton());
    const QRect grid = frame(d.Grid()), tables = frame(d.TableList());
    const QRect up = frame(d.MoveUpButton());
    d.resize(d.size() + QSize(100, 100));
    QApplication::processEvents();
    EXPECT_EQ(frame(d.OkButton()), ok.translated(100, 100));
    EXPECT_EQ(frame(d.CancelButton()), cancel.translated(100, 100));
    EXPECT_EQ(frame(d.AddButton()), add.translated(100, 0));
    EXPECT_EQ(frame(d.HelpButton()), help.translated(100, 0));
    EXPECT_EQ(frame(d.Grid()), grid.adjusted(0, 0, 100, 100));
    EXPECT_EQ(frame(d.TableList()), tables);
    EXPECT_EQ(frame(d.MoveUpButton()), up);
    // The grid's columns: a sixth each, a third for the criteria.
    const int width = d.Grid()->viewport()->width();
    // Whole-number division leaves a remainder, and the criteria column takes it, so the columns
    // fill the viewport exactly. At a width of 400 the first four get 66 each and the last gets
    // 400 - 264 = 136.
    EXPECT_EQ(d.Grid()->columnWidth(0), width / 6);
    EXPECT_EQ(d.Grid()->columnWidth(4), width - 4 * (width / 6));
}

TEST_F(Wizard, AFlatButtonLosesItsRaisedEdgeWhenThePointerLeaves)
{
    CVirtualTableWizardDlg d(info);
    AddFields(&d, "Five", {S("F1"), S("F2")});
    d.show();
    QApplication::processEvents();
    CFlatIconButton* b = d.MoveUpButton();
    EXPECT_EQ(b->toolTip(), S("Move Up"));
    EXPECT_EQ(d.MoveDownButton()->toolTip(), S("Move Down"));
    EXPECT_EQ(d.DeleteButton()->toolTip(), S("Delete"));
    EXPECT_FALSE(b->icon().isNull());
    // Grabbed before the pointer is moved onto the button, as the picture it must return to in the
    // end.
    const QImage flat = b->grab().toImage();
    QTest::mouseMove(b, b->rect().center());
    QApplication::processEvents();
    EXPECT_TRUE(b->IsRaised());
    EXPECT_NE(b->grab().toImage(), flat);
    // A point in the dialog's lower left corner, away from the button, so that the pointer leaves
    // it while staying inside the window.
    QTest::mouseMove(&d, QPoint(2, d.height() - 2));
    QApplication::processEvents();
    EXPECT_FALSE(b->IsRaised());
    // Compares the pixels and not just the state, so an edge that was left unpainted after the
    // pointer went away would be noticed.
    EXPECT_EQ(b->grab().toImage(), flat);
}

// ---- Show SQL, Test and Help

TEST_F(Wizard, ShowSqlShowsTheRebuiltStatement)
{
    CVirtualTableWizardDlg d(info);
    d.show();
    AddFields(&d, "a", {S("ID"), S("X")});
    // Cells are set directly, without an editor, so the dialog must rebuild the statement from the
    // grid when it is asked for.
    d.Grid()->item(0, CCellEditListCtrl::kOrder)->setText(S("Descending"));
    d.Grid()->item(1, CCellEditListCtrl::kCriteria)->setText(S("= 1 OR = 2"));
    QString shown;
    bool readOnly = false;
    // Registered before the button is clicked, since the click opens the dialog and the callback
    // has to close it again.
    kqtest::WhenShown<CShowSqlDlg>([&](CShowSqlDlg* s) {
        shown = s->TextEdit()->toPlainText();
        readOnly = s->TextEdit()->isReadOnly();
        EXPECT_EQ(s->windowTitle(), S("Show SQL"));
        EXPECT_EQ(s->size(), KQVtDialogUnits(s->font(), 269, 217).expandedTo(s->sizeHint()));
        kqtest::SaveScreenshot(s, S("text"));
        s->OkButton()->click();
    });
    d.ShowSqlButton()->click();
    // The line ends are plain \n here, although the statement has \r\n, because the text control
    // gives its lines back that way. The column is repeated for both halves of the OR and the pair
    // put in parentheses, and descending order is written as DESC.
    const QString expected = S("SELECT \n\"a\".\"ID\" AS \"ID\"\n,\"a\".\"X\" AS \"X\"\n FROM \n"
                               "\"a\"\n WHERE \n(\"a\".\"X\" = 1 OR \"a\".\"X\" = 2)\n"
                               " ORDER BY \n\"a\".\"ID\"  DESC\n\n");
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(readOnly);
}

// Adds a real connection for Test. The base fixture supplies a tree that lists "VtwDialog", and
// this one creates the table behind that entry.
class WizardOnSqlite : public Wizard
{
protected:
    void SetUp() override
    {
        Wizard::SetUp();
        ASSERT_TRUE(kqtest::TestDatabasesConfigured());
        boxes.answer = [](const kqtest::ScriptedBoxes::Box&) { return kq::IDOK; };
        ASSERT_EQ(conn.Open(kDsn), 1);
        // Not checked, as it fails when there is no table left over from an earlier run.
        conn.ExecDirect(S("DROP TABLE \"VtwDialog\""));
        ASSERT_EQ(conn.ExecDirect(S("CREATE TABLE \"VtwDialog\" (\"ID\" INTEGER, \"Name\" TEXT)")),
                  1);
        // Taken after Open has succeeded, when there is a handle to give to the wizard.
        info.connection = conn.Handle();
        // The deliberately failing DROP may have left a box behind, and the tests count boxes from
        // zero.
        boxes.boxes.clear();
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp stopped before the connection was open.
        if (conn.IsOpen())
            conn.ExecDirect(S("DROP TABLE \"VtwDialog\""));
        Wizard::TearDown();
    }
    KQConnection conn;
};

// "VtwDialog" exists in the database, while "c" exists in the tree alone, so the same steps lead
// once to success and once to the driver's error.
TEST_F(WizardOnSqlite, TestRunsTheStatementAndShowsTheWholeDriverMessage)
{
    struct Case
    {
        const char* name;
        const char* table;
        QString text;
        unsigned icon;
    };
    const QList<Case> cases = {
        {"a table that exists", "VtwDialog", S("The test succeeded."), kq::MB_ICONINFORMATION},
        // The tree lists "c", which the database does not have.
        {"a table the database lacks", "c", S("[HY000] no such table: c (1)"),
         kq::MB_ICONERROR},
    };
    for (const Case& c : cases) {
        boxes.boxes.clear();
        CVirtualTableWizardDlg d(info);
        AddFields(&d, c.table, {S("ID")});
        d.TestButton()->click();
        ASSERT_EQ(boxes.boxes.size(), 1u) << c.name;
        QString expected = c.text;
        if (c.icon == kq::MB_ICONERROR) {
            // The driver's whole message as the layer formats it.
            QString error;
            // Runs the failing statement a second time on the same connection to get the text the
            // box must have shown. The parts of it that identify the error are then checked by
            // themselves.
            EXPECT_FALSE(KQVtTestSelect(conn.Handle(), d.SelectText(), &error));
            expected = error;
            EXPECT_TRUE(error.startsWith(S("[HY000] "))) << error.toStdString();
            EXPECT_TRUE(error.contains(S("no such table: c"))) << error.toStdString();
        }
        EXPECT_EQ(boxes.boxes[0].text, expected) << c.name;
        // The style also holds bits that are not about the icon, so it is masked before the
        // comparison.
        EXPECT_EQ(boxes.boxes[0].style & kq::MB_ICONMASK, c.icon) << c.name;
        // The connection is still usable.
        EXPECT_EQ(conn.ExecDirect(S("SELECT 1")), 1) << c.name;
    }
}

TEST_F(Wizard, HelpOpensTheWizardsPageWhenItIsThere)
{
    struct Case
    {
        const char* name;
        bool present;
        bool pathGiven;
    };
    for (const Case& c : {Case{"page present", true, true}, Case{"page missing", false, true},
                          Case{"no application path", false, false}}) {
        // A fresh directory for each case, so the page written for the first one is not found by
        // the second.
        QTemporaryDir app(kqtest::ProcessTempDir() + S("/vtwapp-XXXXXX"));
        if (c.present) {
            QDir(app.path()).mkpath(S("Help"));
            QFile page(app.path() + S("/Help/vt_wizard.htm"));
            ASSERT_TRUE(page.open(QIODevice::WriteOnly));
            page.write("<html></html>");
        }
        // Set before Help is clicked. The last case leaves the path null, and then nothing may be
        // opened.
        KQVTWState().applicationPath = c.pathGiven ? app.path() : QString();
        kqtest::RecordingDesktop desktop;
        CVirtualTableWizardDlg d(info);
        d.HelpButton()->click();
        // Stays empty for the two cases without the page: the click must then open nothing at all.
        QStringList expected;
        if (c.present)
            expected << QUrl::fromLocalFile(app.path() + S("/Help/vt_wizard.htm")).toString();
        EXPECT_EQ(desktop.opened, expected) << c.name;
    }
}

// ---- how the wizard ends, through VTW_Show

TEST_F(Wizard, EveryWayOfEndingTheWizard)
{
    // What the two columns added in each case must be stored as; neither has an order or criteria,
    // so the statement has just its column list and table.
    const QString expectedText = KQBuildVirtualTableSelect(
        {{S("a"), S("ID"), S("ID"), QString(), QString()},
         {S("a"), S("X"), S("X"), QString(), QString()}},
        QString(), {S("\""), S("\""), QString()});
    struct Case
    {
        const char* name;
        // Works the open wizard; the name to save under for the save dialog, if one is asked.
        std::function<void(CVirtualTableWizardDlg*)> act;
        // Null means that the save dialog is not expected, so no callback is set up for it; an
        // empty text that is not null means OK is clicked with no name typed.
        QString saveAs;      // the name typed into "Save Virtual Table As..."; "<cancel>" cancels
        int closeAnswer;     // the answer to the close box's question
        // 1 is expected just for a save through OK. Closing by the box and answering Yes also
        // saves, but ends with 0, so 0 does not mean that nothing was stored.
        int result;
        QString storedUnder; // the name the statement is expected under, "" for none
        QStringList texts;   // the boxes shown
        bool edit = false;   // the wizard edits "Stored One" (else it makes a new one)
    };
    const QString question =
        S("The new Virtual Table has been changed.\r\nDo you want to save the changes?");
    const QString named = S("The Virtual Table <Stored One> has been changed.\r\nDo you want to "
                            "save the changes?");
    // The cases in which the wizard has to stay open check this in their action and then cancel
    // it, which is why they end with 0 and nothing stored.
    const QList<Case> cases = {
        {"OK saves under a new name", [](auto* d) { d->OkButton()->click(); }, S("Mine"), 0, 1,
         S("Mine"), {}},
        {"Escape after changes", [](auto* d) { QTest::keyClick(d, Qt::Key_Escape); }, {}, 0, 0,
         {}, {}},
        {"Cancel after changes", [](auto* d) { d->CancelButton()->click(); }, {}, 0, 0, {}, {}},
        {"close box, No", [](auto* d) { d->close(); }, {}, kq::IDNO, 0, {}, {question}},
        {"close box of a stored one names it", [](auto* d) { d->close(); }, {}, kq::IDNO, 0, {},
         {named}, true},
        {"close box, Yes saves and closes with 0", [](auto* d) { d->close(); }, S("Closed"),
         kq::IDYES, 0, S("Closed"), {question}},
        {"close box, Cancel stays open",
         [](auto* d) {
             d->close();
             EXPECT_TRUE(d->isVisible());
             d->CancelButton()->click();
         },
         {}, kq::IDCANCEL, 0, {}, {question}},
        {"a name that exists in another letter case is refused",
         [](auto* d) {
             d->OkButton()->click();
             EXPECT_TRUE(d->isVisible());
             d->CancelButton()->click();
         },
         S("STORED ONE"), 0, 0, {},
         {KQVtNameTakenMessage(S("STORED ONE"))}},
        {"the save dialog cancelled keeps the wizard open",
         [](auto* d) {
             d->OkButton()->click();
             EXPECT_TRUE(d->isVisible());
             d->CancelButton()->click();
         },
         S("<cancel>"), 0, 0, {}, {}},
        {"an empty name is asked again",
         [](auto* d) {
             d->OkButton()->click();
             d->CancelButton()->click();
         },
         S(""), 0, 0, {}, {S("Please provide the virtual table name.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case saved. Without it "Mine" would still be found after the
        // first case. The file has to go before the next line writes the definition.
        QFile::remove(IdbPath());
        Store(S("Stored One"), S("SELECT 1"));
        boxes.boxes.clear();
        // The question about changes gets the case's own answer. Other boxes, such as the one for
        // a name already taken, are just acknowledged.
        boxes.answer = [&c](const kqtest::ScriptedBoxes::Box& b) {
            return b.text.contains(S(" has been changed.")) ? c.closeAnswer : kq::IDOK;
        };
        // The mode and the tree item belong together: 1 with the item of the stored definition, 0
        // with the group.
        info.mode = c.edit ? 1 : 0;
        info.treeItem = c.edit ? stored : virtualTables;
        bool shown = false;
        kqtest::WhenShown<CVirtualTableWizardDlg>([&](CVirtualTableWizardDlg* d) {
            shown = true;
            // Done in every case, so the wizard always has changes when the action ends it.
            AddFields(d, "a", {S("ID"), S("X")});
            // Tests for null and not for empty, because the case with an empty name must get as
            // far as the save dialog.
            if (!c.saveAs.isNull()) {
                // Has to be registered before the action runs, as the action is what opens the
                // save dialog.
                kqtest::WhenShown<CSaveVirtualTableDlg>([&](CSaveVirtualTableDlg* s) {
                    EXPECT_EQ(s->windowTitle(), S("Save Virtual Table As..."));
                    if (c.saveAs == S("<cancel>")) {
                        s->reject();
                        return;
                    }
                    s->NameEdit()->setText(c.saveAs);
                    s->OkButton()->click();
                    // An empty name keeps the dialog open.
                    if (s->isVisible())
                        s->reject();
                });
            }
            c.act(d);
            // Whatever the case left open ends here.
            if (d->isVisible())
                d->reject();
        });
        EXPECT_EQ(VTW_Show(&info), c.result);
        EXPECT_TRUE(shown);
        EXPECT_EQ(boxes.Texts(), c.texts);
        // No case may touch the definition that was there before, not even the one that edits it
        // and the one that offers its name in capitals.
        EXPECT_EQ(Stored(S("Stored One")), S("SELECT 1"));
        // These are the two names under which a case may save. An empty storedUnder equals
        // neither, so both must then be missing.
        for (const char* name : {"Mine", "Closed"}) {
            const QString n = S(name);
            EXPECT_EQ(Stored(n), n == c.storedUnder ? expectedText : S("<none>")) << name;
        }
    }
}

TEST_F(Wizard, AFailedWriteIsToldAndTheWizardStaysOpen)
{
    // A statement the grid holds whole, so that the save asks nothing first.
    const QString text = KQBuildVirtualTableSelect({{S("a"), S("X"), S("X"), QString(), QString()}},
                                                   QString(), {S("\""), S("\""), QString()});
    Store(S("Stored One"), text);
    info.mode = 1;
    info.treeItem = stored;
    // Lets the blocked save give up soon instead of after the usual wait. The setting applies to
    // the whole process, so it is put back after the wizard has ended.
    KQSqliteDb::SetDefaultBusyTimeout(100);
    int shownWhileLocked = 0;
    {
        // A second connection to the workspace's file, there to hold a lock against the wizard's
        // save.
        KQSqliteDb holder(IdbPath(), false);
        kqtest::WhenShown<CVirtualTableWizardDlg>([&](CVirtualTableWizardDlg* d) {
            AddFields(d, "a", {S("ID")});
            // Locked just now, when the wizard has already read its definition; an earlier lock
            // would stand in the way of opening it. The lock is released before Cancel, and Stored
            // can read the file again at the end.
            ASSERT_TRUE(holder.Exec(S("BEGIN EXCLUSIVE")));
            d->OkButton()->click();
            // Read before Cancel closes the dialog, and as a number, so that a callback that never
            // ran leaves 0 and fails the check.
            shownWhileLocked = d->isVisible() ? 1 : 0;
            holder.Exec(S("ROLLBACK"));
            d->CancelButton()->click();
        });
        EXPECT_EQ(VTW_Show(&info), 0);
    }
    KQSqliteDb::SetDefaultBusyTimeout(KQSqliteDb::kDefaultBusyTimeout);
    EXPECT_EQ(shownWhileLocked, 1);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(S("The Virtual Table <Stored One> could not be "
                                                 "saved.\r\n")))
        << boxes.boxes[0].text.toStdString();
    // The fixed first line with its line end is 52 characters long, so more than 60 leaves at
    // least nine for the reason that follows it.
    EXPECT_GT(boxes.boxes[0].text.size(), 60) << "the store's error is told";
    EXPECT_EQ(Stored(S("Stored One")), text);
}

// ---- edit mode

TEST_F(Wizard, EditModeReadsTheStoredStatementBackAndSavesUnderItsName)
{
    // The rows are chosen to be hard to read back: two tables in turn, an OR in one cell, both
    // sort orders, and an alias with umlauts, a blank and the delimiter itself. The criteria start
    // with a blank because that is how they are read back.
    const QList<KQVtGridRow> rows = {
        {S("a"), S("ID"), S("Key"), S("Ascending"), S(" = 1 OR = 2")},
        {S("B"), S("Y"), S("Y"), S("Descending"), S(" > 3")},
        {S("a"), S("X"), S("Größe \"x\""), QString(), QString()},
    };
    const QString text = KQBuildVirtualTableSelect(rows, QString(), {S("\""), S("\""), QString()});
    Store(S("Stored One"), text);
    info.mode = 1;
    info.treeItem = stored;
    QList<KQVtGridRow> shownRows;
    QString title;
    kqtest::WhenShown<CVirtualTableWizardDlg>([&](CVirtualTableWizardDlg* d) {
        shownRows = d->Grid()->Rows();
        title = d->windowTitle();
        QApplication::processEvents();
        kqtest::SaveScreenshot(d, S("edit"));
        // OK writes over the stored statement without asking for a name.
        d->Grid()->item(1, CCellEditListCtrl::kOrder)->setText(QString());
        // No callback waits for a name dialog here, since edit mode already knows the name.
        d->OkButton()->click();
    });
    EXPECT_EQ(VTW_Show(&info), 1);
    EXPECT_EQ(title, S("Virtual Table Wizard: Stored One"));
    EXPECT_EQ(shownRows, rows);
    // Just the order of the second row was cleared, so the rest of the saved statement must be
    // built as before.
    QList<KQVtGridRow> saved = rows;
    saved[1].order.clear();
    EXPECT_EQ(Stored(S("Stored One")),
              KQBuildVirtualTableSelect(saved, QString(), {S("\""), S("\""), QString()}));
    // The grid holds this statement whole, so the save has nothing to ask.
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(Wizard, EditingAMissingDefinitionWritesAnEmptyOne)
{
    info.mode = 1;
    info.treeItem = stored;
    // Starts at -1, so the 0 expected below proves that the callback ran.
    int rowsShown = -1;
    kqtest::WhenShown<CVirtualTableWizardDlg>([&](CVirtualTableWizardDlg* d) {
        rowsShown = d->Grid()->rowCount();
        d->CancelButton()->click();
    });
    EXPECT_EQ(VTW_Show(&info), 0);
    EXPECT_EQ(rowsShown, 0);
    EXPECT_EQ(Stored(S("Stored One")), S(""));
}

// ---- pictures

TEST_F(Wizard, Pictures)
{
    kqtest::WhenShown<CVirtualTableWizardDlg>([&](CVirtualTableWizardDlg* d) {
        AddFields(d, "a", {S("ID")});
        AddFields(d, "B", {S("Y")});
        d->Grid()->item(0, CCellEditListCtrl::kCriteria)->setText(S("> 100"));
        d->Grid()->item(0, CCellEditListCtrl::kOrder)->setText(S("Descending"));
        d->Grid()->MarkRow(1);
        QApplication::processEvents();
        kqtest::SaveScreenshot(d, S("new"));
        // Registered inside the wizard's callback, just before the OK click that opens the name
        // dialog.
        kqtest::WhenShown<CSaveVirtualTableDlg>([&](CSaveVirtualTableDlg* s) {
            s->NameEdit()->setText(S("Large Orders"));
            EXPECT_EQ(s->size(), KQVtDialogUnits(s->font(), 187, 60).expandedTo(s->sizeHint()));
            QApplication::processEvents();
            kqtest::SaveScreenshot(s, S("name"));
            s->OkButton()->click();
        });
        d->OkButton()->click();
    });
    EXPECT_EQ(VTW_Show(&info), 1);
    EXPECT_NE(Stored(S("Large Orders")), S("<none>"));
}

} // namespace
