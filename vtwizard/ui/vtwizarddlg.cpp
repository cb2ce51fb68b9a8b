/*
 * Runs the window in which the user picks table fields from the program's tree, orders and filters
 * them in a grid and saves the resulting SELECT as a virtual table. The grid's rows are the
 * working data: handlers change them and call Rebuild, which turns them into m_sql, the text that
 * Show SQL, Test and Save use. In a mode other than 0 the constructor loads a stored statement and
 * keeps its text and rows, so an unchanged grid gives back that very text. An open cell editor is
 * committed before its row is moved, removed or saved.
 */
#include "vtwizard/ui/vtwizarddlg.h"

#include "controls/treectrlex.h"
#include "core/programinfo.h"
#include "platform/writefailure.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "tools/ui/iconpainter.h"
#include "vtwizard/data/vtstore.h"
#include "vtwizard/fellwick.h"
#include "vtwizard/ui/celleditlistctrl.h"
#include "vtwizard/ui/flaticonbutton.h"
#include "vtwizard/ui/vtsmalldlgs.h"
#include "vtwizard/vtwstate.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Always the first entry of a filled field list. OnAdd recognises it by its position 0 and
// OnFieldDoubleClicked by this text, and AddAllColumns starts at 1 to skip it.
const QString kAllColumns = QStringLiteral("* <All table columns>");

// Both %1 marks take the size and %2 the name, so "go-up" at 16 loads
// :/kqtools/16x16/actions/go-up.png.
QIcon ToolsIcon(const char* name)
{
    QIcon icon;
    for (int size : {16, 24, 32})
        icon.addFile(QStringLiteral(":/kqtools/%1x%1/actions/%2.png")
                         .arg(size)
                         .arg(QString::fromLatin1(name)));
    return icon;
}

// Reads back the tree item that FillTableList stored as an integer. No entry, or an entry without
// that data, gives null.
KQTreeItem* TreeItemOf(const QListWidgetItem* entry)
{
    return entry ? reinterpret_cast<KQTreeItem*>(entry->data(Qt::UserRole).value<quintptr>())
                 : nullptr;
}

} // namespace

// The order of the steps matters: BuildWindow creates the lists and connects them, FillTableList
// relies on those connections to fill the field list, and the grid is filled before its
// itemChanged signal is connected.
CVirtualTableWizardDlg::CVirtualTableWizardDlg(const KQVTWShowInfo& info, QWidget* parent)
    : QDialog(parent), m_dataSource(info.dataSourceName), m_owner(info.owner),
      m_mode(info.mode), m_connection(info.connection), m_dialect(info.dialect), m_tree(info.tree)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    m_delimiters = KQVtDelimitersFor(m_connection, info.startDelimiter, info.endDelimiter);
    if (m_tree && info.treeItem) {
        // Mode 0 is started on the group that will receive the new table, so the item itself is
        // the group. In other modes the item is the virtual table, which supplies the name, and
        // its parent is the group.
        m_group = m_mode == 0 ? info.treeItem : m_tree->GetParentItem(info.treeItem);
        if (m_mode != 0)
            m_name = m_tree->GetItemName(info.treeItem);
    }

    BuildWindow();

    QIcon icon;
    for (int size : {16, 32})
        icon.addPixmap(KQIconPainter::Render(KQGlyph::VirtualTable, KQBadge::None, size));
    setWindowIcon(icon);
    if (m_mode == 0) {
        setWindowTitle(QStringLiteral("Virtual Table Wizard: New Virtual Table"));
    } else {
        setWindowTitle(QStringLiteral("Virtual Table Wizard: ") + m_name);
        m_sql = KQVtDefinitions(m_dataSource).Read(m_name);
    }

    FillTableList();
    if (m_mode != 0) {
        // The stored statement stays as it is until the grid is changed; each row keeps the
        // owner the statement gives its table.
        m_stored = m_sql;
        m_storedRows = KQParseVirtualTableSelect(m_stored);
        // Remembers whether the grid can represent the whole stored statement; Save asks before
        // replacing one that it cannot. An empty statement counts as held, since there is nothing
        // to lose.
        m_holdsStored = m_stored.trimmed().isEmpty() ||
                        KQVtGridHoldsSelect(m_stored, m_storedRows, m_delimiters);
        // setItem emits itemChanged for each cell. Were the signal connected before this call,
        // Rebuild would run on half-filled rows, find them different from m_storedRows and mark an
        // untouched table as modified.
        m_grid->SetRows(m_storedRows);
    }
    // From here on every change of a cell rebuilds the statement.
    connect(m_grid, &QTableWidget::itemChanged, this, &CVirtualTableWizardDlg::Rebuild);
}

CVirtualTableWizardDlg::~CVirtualTableWizardDlg() = default;

// Creates the controls, lays them out and connects them. It runs once, before anything is filled,
// since the other methods use these pointers without checking them.
void CVirtualTableWizardDlg::BuildWindow()
{
    m_frame = new QGroupBox(this);
    m_tableLabel = new QLabel(QStringLiteral("Select a Table:"), m_frame);
    m_fieldLabel = new QLabel(QStringLiteral("Select a Field:"), m_frame);
    m_tables = new QListWidget(m_frame);
    m_tables->setSelectionMode(QAbstractItemView::SingleSelection);
    m_fields = new QListWidget(m_frame);
    m_fields->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tableLabel->setBuddy(m_tables);
    m_fieldLabel->setBuddy(m_fields);
    // The lists keep their size; the grid takes what the window gains.
    const QSize list = KQVtDialogUnits(font(), 140, 92);
    m_tables->setFixedSize(list);
    m_fields->setFixedSize(list);

    m_add = new QPushButton(QStringLiteral("Add"), m_frame);
    m_remove = new QPushButton(QStringLiteral("Remove"), m_frame);
    m_showSql = new QPushButton(QStringLiteral("Show SQL"), m_frame);
    m_test = new QPushButton(QStringLiteral("Test"), m_frame);
    m_help = new QPushButton(QStringLiteral("Help"), m_frame);
    auto* commands = new QVBoxLayout;
    for (QPushButton* b : {m_add, m_remove, m_showSql, m_test, m_help}) {
        // Push buttons in a dialog are auto-default, so without this Enter could trigger a focused
        // command button instead of OK.
        b->setAutoDefault(false);
        b->setMinimumWidth(KQVtDialogUnits(font(), 60, 0).width());
        commands->addWidget(b);
    }
    commands->addStretch(1);

    m_columnsLabel = new QLabel(QStringLiteral("Virtual Table Columns"), m_frame);
    m_up = new CFlatIconButton(ToolsIcon("go-up"), QStringLiteral("Move Up"), m_frame);
    m_down = new CFlatIconButton(ToolsIcon("go-down"), QStringLiteral("Move Down"), m_frame);
    m_delete = new CFlatIconButton(ToolsIcon("edit-delete"), QStringLiteral("Delete"), m_frame);
    auto* columnsBar = new QHBoxLayout;
    columnsBar->addWidget(m_columnsLabel);
    columnsBar->addSpacing(KQVtDialogUnits(font(), 8, 0).width());
    columnsBar->addWidget(m_up);
    columnsBar->addWidget(m_down);
    columnsBar->addWidget(m_delete);
    columnsBar->addStretch(1);

    m_grid = new CCellEditListCtrl(m_frame);

    auto* grid = new QGridLayout(m_frame);
    grid->addWidget(m_tableLabel, 0, 0);
    grid->addWidget(m_fieldLabel, 0, 1);
    grid->addWidget(m_tables, 1, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(m_fields, 1, 1, Qt::AlignLeft | Qt::AlignTop);
    grid->addLayout(commands, 0, 3, 2, 1);
    grid->addLayout(columnsBar, 2, 0, 1, 4);
    grid->addWidget(m_grid, 3, 0, 1, 4);
    // Column 2 holds no control; its stretch takes the spare width and keeps the command buttons
    // at the right edge. Row 3 takes the spare height for the grid.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(3, 1);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_ok->setDefault(true);
    m_cancel->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_ok);
    bottom->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_frame, 1);
    layout->addLayout(bottom);

    // 442 x 299 dialog units, or what the controls need.
    resize(KQVtDialogUnits(font(), 442, 299).expandedTo(minimumSizeHint()));

    // The lambda drops the signal's second argument, the previous entry. The new entry may be null
    // when the list loses its current item, and FillFieldList then just empties the fields.
    connect(m_tables, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* entry) { FillFieldList(entry); });
    connect(m_tables, &QListWidget::itemDoubleClicked, this,
            &CVirtualTableWizardDlg::OnTableDoubleClicked);
    connect(m_fields, &QListWidget::itemSelectionChanged, this,
            &CVirtualTableWizardDlg::OnFieldSelectionChanged);
    connect(m_fields, &QListWidget::itemDoubleClicked, this,
            &CVirtualTableWizardDlg::OnFieldDoubleClicked);
    connect(m_add, &QPushButton::clicked, this, &CVirtualTableWizardDlg::OnAdd);
    connect(m_remove, &QPushButton::clicked, this, &CVirtualTableWizardDlg::OnRemove);
    connect(m_delete, &QToolButton::clicked, this, &CVirtualTableWizardDlg::OnRemove);
    connect(m_up, &QToolButton::clicked, this, &CVirtualTableWizardDlg::OnMoveUp);
    connect(m_down, &QToolButton::clicked, this, &CVirtualTableWizardDlg::OnMoveDown);
    connect(m_showSql, &QPushButton::clicked, this, &CVirtualTableWizardDlg::OnShowSql);
    connect(m_test, &QPushButton::clicked, this, &CVirtualTableWizardDlg::OnTest);
    connect(m_help, &QPushButton::clicked, this, &CVirtualTableWizardDlg::OnHelp);
    connect(m_ok, &QPushButton::clicked, this, &CVirtualTableWizardDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CVirtualTableWizardDlg::reject);
    connect(m_grid, &CCellEditListCtrl::removeRequested, this, &CVirtualTableWizardDlg::OnRemove);
    // An editor's text written into the grid, and a click on it, rebuild the statement.
    connect(m_grid, &CCellEditListCtrl::cellCommitted, this, &CVirtualTableWizardDlg::Rebuild);
    connect(m_grid, &QAbstractItemView::clicked, this, &CVirtualTableWizardDlg::Rebuild);
}

// The table items are the children of the "Tables" group, the first child of the group's
// parent; each entry keeps its item, so the list may show any order.
void CVirtualTableWizardDlg::FillTableList()
{
    m_tables->clear();
    if (!m_tree || !m_group)
        return;
    // If the first child is the virtual tables' own group, there is no separate group of tables
    // before it and the list stays empty.
    KQTreeItem* tablesGroup = m_tree->GetChildItem(m_tree->GetParentItem(m_group));
    if (!tablesGroup || tablesGroup == m_group)
        return;
    for (KQTreeItem* t = m_tree->GetChildItem(tablesGroup); t; t = m_tree->GetNextSiblingItem(t)) {
        auto* entry = new QListWidgetItem(m_tree->GetItemName(t), m_tables);
        // The entry holds a bare pointer and does not own the tree item, so the item has to
        // outlive the entry.
        entry->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(t)));
    }
    if (m_tables->count() > 0)
        m_tables->setCurrentRow(0);
}

void CVirtualTableWizardDlg::FillFieldList(QListWidgetItem* tableEntry)
{
    m_fields->clear();
    KQTreeItem* table = TreeItemOf(tableEntry);
    if (!table)
        return;
    m_fields->addItem(kAllColumns);
    for (KQTreeItem* f = m_tree->GetChildItem(table); f; f = m_tree->GetNextSiblingItem(f))
        m_fields->addItem(m_tree->GetItemName(f));
}

// KQVtAppendRow works on a copy of the grid's rows, and only the last row of the result goes into
// the grid, so the existing cells are not rewritten. The copy must not be empty by then, since
// last() needs an element.
void CVirtualTableWizardDlg::AppendField(const QString& table, const QString& field)
{
    QList<KQVtGridRow> rows = m_grid->Rows();
    KQVtAppendRow(&rows, table, field);
    m_grid->AppendRow(rows.last());
}

// Reads the names from the field list, not from the tree, so that list has to belong to the
// current table when this is called.
void CVirtualTableWizardDlg::AddAllColumns()
{
    QListWidgetItem* table = m_tables->currentItem();
    if (!table)
        return;
    for (int i = 1; i < m_fields->count(); ++i)
        AppendField(table->text(), m_fields->item(i)->text());
}

void CVirtualTableWizardDlg::OnTableDoubleClicked(QListWidgetItem* entry)
{
    // Making the entry current refills the field list for this table; otherwise AddAllColumns
    // would add the fields of the table shown before.
    if (entry != m_tables->currentItem())
        m_tables->setCurrentItem(entry);
    AddAllColumns();
    Rebuild();
}

void CVirtualTableWizardDlg::OnFieldDoubleClicked(QListWidgetItem* entry)
{
    QListWidgetItem* table = m_tables->currentItem();
    if (!entry || !table)
        return;
    if (entry->text().compare(kAllColumns, Qt::CaseInsensitive) == 0)
        AddAllColumns();
    else
        AppendField(table->text(), entry->text());
    Rebuild();
}

// Links the field list to the grid: a newly selected field that is already in use has its row
// marked there. With the fields id, name, id in the grid, selecting id marks row 2.
void CVirtualTableWizardDlg::OnFieldSelectionChanged()
{
    QListWidgetItem* field = m_fields->currentItem();
    // A Ctrl+click can leave the current entry deselected, and such a click must not move the
    // mark.
    if (!field || !field->isSelected())
        return;
    int last = -1;
    const QList<KQVtGridRow> rows = m_grid->Rows();
    for (int r = 0; r < rows.size(); ++r) {
        if (rows.at(r).field == field->text())
            last = r;
    }
    // The grid shows one marked row: the last one holding the field.
    if (last >= 0) {
        m_grid->MarkRow(last);
        m_grid->setFocus();
    }
}

// Adds the selected fields in list order, whatever order they were clicked in. Entry 0 stands for
// all columns of the table.
void CVirtualTableWizardDlg::OnAdd()
{
    QListWidgetItem* table = m_tables->currentItem();
    if (!table || !table->isSelected())
        return;
    for (int i = 0; i < m_fields->count(); ++i) {
        QListWidgetItem* field = m_fields->item(i);
        if (!field->isSelected())
            continue;
        if (i == 0)
            AddAllColumns();
        else
            AppendField(table->text(), field->text());
    }
    Rebuild();
}

// Serves the Remove button, the small Delete button and the grid's Delete key.
void CVirtualTableWizardDlg::OnRemove()
{
    // The open editor is finished while its cell still exists; after removeRow it would have no
    // cell to write to.
    m_grid->CommitOpenEditor();
    const int row = m_grid->MarkedRow();
    if (row < 0)
        return;
    m_grid->removeRow(row);
    // The mark goes to the row above, so removing row 3 marks row 2. Removing row 0 marks the new
    // row 0, and repeated clicks go on removing rows until none is left.
    if (m_grid->rowCount() > 0)
        m_grid->MarkRow(row > 0 ? row - 1 : 0);
    // Taking out a row emits no itemChanged, so the statement has to be rebuilt explicitly.
    Rebuild();
}

// Moves the marked row by the given offset by reordering a copy of the rows and refilling the grid
// from it. At either end nothing moves.
void CVirtualTableWizardDlg::MoveMarkedRow(int by)
{
    m_grid->setFocus();
    m_grid->CommitOpenEditor();
    const int row = m_grid->MarkedRow();
    const int target = row + by;
    // The test of row is needed besides those of target: without a mark row is -1, and moving down
    // would give the valid-looking target 0.
    if (row < 0 || target < 0 || target >= m_grid->rowCount())
        return;
    QList<KQVtGridRow> rows = m_grid->Rows();
    rows.move(row, target);
    m_grid->SetRows(rows);
    // SetRows removed every row and the mark with them, so the moved row is marked again at its
    // new place. That lets repeated clicks carry the same row on.
    m_grid->MarkRow(target);
    // Refilling the grid already ran Rebuild on partly filled rows through itemChanged; this call
    // leaves m_sql built from the complete grid.
    Rebuild();
}

void CVirtualTableWizardDlg::OnMoveUp()
{
    MoveMarkedRow(-1);
}

void CVirtualTableWizardDlg::OnMoveDown()
{
    MoveMarkedRow(1);
}

// Brings m_sql in line with the grid. It may run many times for one action, as cell signals,
// clicks and handlers all call it, and each run starts from the whole grid, so the last one
// decides the text.
void CVirtualTableWizardDlg::Rebuild()
{
    const QList<KQVtGridRow> rows = m_grid->Rows();
    // The rows are compared, not the texts. Moving a row down and up again therefore brings back
    // the stored text with its own layout and with the parts the grid cannot show.
    if (m_mode != 0 && rows == m_storedRows) {
        // Nothing changed: the stored statement, as it was written.
        m_sql = m_stored;
        return;
    }
    // Without rows there is no statement, so m_sql is emptied and the builder is not called.
    if (rows.isEmpty()) {
        m_sql.clear();
        return;
    }
    m_sql = KQBuildVirtualTableSelect(rows, m_owner, m_delimiters);
    m_modified = true;
}

void CVirtualTableWizardDlg::OnShowSql()
{
    m_grid->CommitOpenEditor();
    Rebuild();
    CShowSqlDlg dialog(m_sql, this);
    dialog.exec();
}

void CVirtualTableWizardDlg::OnTest()
{
    // The commit emits cellCommitted, which runs Rebuild, so m_sql already contains the text just
    // typed when it is tested.
    m_grid->CommitOpenEditor();
    QString error;
    if (KQVtTestSelect(m_connection, m_sql, &error, m_dialect))
        KQMessageBox(this, KQGetProductTitleText(), QStringLiteral("The test succeeded."),
                     kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONINFORMATION);
    else
        KQMessageBox(this, KQGetProductTitleText(), error, kq::KQ_IDR_MAINFRAME,
                     kq::MB_OK | kq::MB_ICONERROR);
}

void CVirtualTableWizardDlg::OnHelp()
{
    // The wizard's page in the program's help folder; without it nothing happens.
    const QString folder = KQVTWState().applicationPath;
    // An empty folder would turn the path below into /Help/vt_wizard.htm at the root of the file
    // system.
    if (folder.isEmpty())
        return;
    const QFileInfo page(folder + QStringLiteral("/Help/vt_wizard.htm"));
    if (page.isFile())
        KQOpenUrl(QUrl::fromLocalFile(page.absoluteFilePath()));
}

// Stores m_sql as it stands, so callers commit the open editor and rebuild first. It answers false
// when the user backs out or the write does not succeed, and the callers then keep the window
// open.
bool CVirtualTableWizardDlg::Save()
{
    // Asks only if something would be lost: an existing table, a statement the grid shows in part,
    // and a text that differs from the stored one. The message box has No as its default button.
    if (m_mode != 0 && !m_holdsStored && m_sql != m_stored) {
        // The grid showed only part of the stored statement: saving the grid's statement drops
        // the rest, so the user says so first.
        const int answer = KQMessageBox(
            this, KQGetProductTitleText(),
            QStringLiteral("The grid cannot show the whole statement of the Virtual Table <%1>: "
                           "it holds more than the grid's columns, criteria and order (for "
                           "instance a join, an OR between columns or a comment).\r\nSaving "
                           "replaces it with the statement built from the grid (Show SQL shows "
                           "it). Do you want to replace it?")
                .arg(m_name),
            kq::KQ_IDR_MAINFRAME, kq::MB_YESNO | kq::MB_ICONQUESTION | kq::MB_DEFBUTTON2);
        if (answer != kq::IDYES)
            return false;
    }
    // A new table is asked for its name at each attempt, so after a name that is already taken the
    // next OK lets the user enter another.
    if (m_mode == 0) {
        CSaveVirtualTableDlg ask(this);
        if (ask.exec() != QDialog::Accepted)
            return false;
        m_name = ask.Name();
    }
    QString error;
    KQSettingsFailureToldHere told;   // said below in the wizard's own words
    // The third argument tells the store whether this is a new table.
    switch (KQVtDefinitions(m_dataSource).Save(m_name, m_sql, m_mode == 0, &error)) {
    case KQVtDefinitions::SaveResult::Saved:
        return true;
    case KQVtDefinitions::SaveResult::NameTaken:
        KQMessageBox(this, KQGetProductTitleText(), KQVtNameTakenMessage(m_name),
                     kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONINFORMATION);
        return false;
    case KQVtDefinitions::SaveResult::Failed:
        KQMessageBox(this, KQGetProductTitleText(),
                     QStringLiteral("The Virtual Table <%1> could not be saved.\r\n%2")
                         .arg(m_name, error),
                     kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONERROR);
        return false;
    }
    return false;
}

// Ends the dialog with 1 only after a successful save. Otherwise it stays open with the grid as it
// was.
void CVirtualTableWizardDlg::accept()
{
    m_grid->CommitOpenEditor();
    Rebuild();
    if (Save())
        done(1);
}

// Cancel ends the dialog with 0 and without the question about changes; that question belongs to
// closeEvent.
void CVirtualTableWizardDlg::reject()
{
    done(0);
}

void CVirtualTableWizardDlg::closeEvent(QCloseEvent* event)
{
    // Committed before m_modified is tested, because the commit can run Rebuild and set that flag.
    // Text typed just before the close box is clicked therefore still leads to the question.
    m_grid->CommitOpenEditor();
    if (m_modified) {
        // A new virtual table has no name until it is saved.
        const QString which = m_name.isEmpty()
                                  ? QStringLiteral("The new Virtual Table")
                                  : QStringLiteral("The Virtual Table <%1>").arg(m_name);
        const int answer = KQMessageBox(
            this, KQGetProductTitleText(),
            which + QStringLiteral(" has been changed.\r\nDo you want to save the changes?"),
            kq::KQ_IDR_MAINFRAME, kq::MB_YESNOCANCEL | kq::MB_ICONQUESTION);
        if (answer == kq::IDCANCEL) {
            event->ignore();
            return;
        }
        if (answer == kq::IDYES) {
            Rebuild();
            // A save that was refused, cancelled or failed keeps the window open, so the changes
            // are not lost with it.
            if (!Save()) {
                event->ignore();
                return;
            }
        }
    }
    // However it closes, the close box answers 0.
    event->accept();
    // Sets the result without calling the base class's closeEvent. Even after a Yes and a
    // successful save the caller gets 0, unlike with OK.
    done(0);
}
