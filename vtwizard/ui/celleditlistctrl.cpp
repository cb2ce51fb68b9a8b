/*
 * Shows the columns of a virtual table as rows of a grid and lets three of the five cells be
 * edited in place. A press on a cell first commits the editor still open, then marks the row and
 * opens an editor through the delegate. The delegate and the grid share m_editor: the delegate
 * sets it when it creates an editor, and closeEditor clears it. A committed text goes into the
 * cell first and is announced by cellCommitted afterwards, so a listener reads the new value.
 */
#include "vtwizard/ui/celleditlistctrl.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace {

// The empty choice has to stay first, because setEditorData falls back to index 0. The loop in
// createEditor counts these three entries by hand, so a new choice needs its bound changed too.
const char* const kOrderChoices[] = {"", "Ascending", "Descending"};

} // namespace

// The in-place editors: a choice list for "Order", a line editor for alias and criteria.
class KQVtCellDelegate : public QStyledItemDelegate
{
public:
    explicit KQVtCellDelegate(CCellEditListCtrl* grid) : QStyledItemDelegate(grid), m_grid(grid)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = nullptr;
        if (index.column() == CCellEditListCtrl::kOrder) {
            auto* combo = new QComboBox(parent);
            for (int i = 0; i < 3; ++i)
                combo->addItem(QString::fromLatin1(kOrderChoices[i]), i);
            editor = combo;
        } else {
            auto* edit = new QLineEdit(parent);
            edit->setFrame(true);
            editor = edit;
        }
        editor->setFont(option.font);
        // Recorded so that CommitOpenEditor can find the editor later. m_editor is a QPointer and
        // turns null by itself if the widget is destroyed some other way.
        m_grid->m_editor = editor;
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        const QString text = index.data(Qt::EditRole).toString();
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // Text that matches no choice selects the empty entry. Case is ignored, so "ascending"
            // finds index 1, and a commit then writes it back as "Ascending".
            int found = 0;
            for (int i = 0; i < combo->count(); ++i) {
                if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
                    found = i;
            }
            combo->setCurrentIndex(found);
            return;
        }
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(text);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override
    {
        QString text;
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            text = combo->currentText();
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            text = edit->text();
        // The cell is written before the signal goes out, because a slot on cellCommitted reads
        // the rows back from the grid.
        model->setData(index, text, Qt::EditRole);
        emit m_grid->cellCommitted();
    }

private:
    CCellEditListCtrl* m_grid;
};

CCellEditListCtrl::CCellEditListCtrl(QWidget* parent) : QTableWidget(0, kColumnCount, parent)
{
    setHorizontalHeaderLabels({QStringLiteral("Table Name"), QStringLiteral("Field Name"),
                               QStringLiteral("Field Alias"), QStringLiteral("Order"),
                               QStringLiteral("Criteria")});
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Editors open on a click (below), never on their own.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // setItemDelegate does not take ownership; the grid frees the delegate because it is passed as
    // its parent.
    setItemDelegate(new KQVtCellDelegate(this));
}

CCellEditListCtrl::~CCellEditListCtrl() = default;

// Builds each row from the cell texts alone, so text still in an open editor is not included until
// it is committed. A cell without an item reads as an empty string.
QList<KQVtGridRow> CCellEditListCtrl::Rows() const
{
    QList<KQVtGridRow> rows;
    for (int r = 0; r < rowCount(); ++r) {
        auto cell = [this, r](int c) {
            const QTableWidgetItem* i = item(r, c);
            return i ? i->text() : QString();
        };
        KQVtGridRow row{cell(kTable), cell(kField), cell(kAlias), cell(kOrder), cell(kCriteria)};
        // The owner a stored statement gave the row's table travels with its table cell.
        if (const QTableWidgetItem* t = item(r, kTable); t && t->data(kOwnerRole).isValid()) {
            row.owner = t->data(kOwnerRole).toString();
            row.ownOwner = true;
        }
        rows.append(row);
    }
    return rows;
}

void CCellEditListCtrl::SetRows(const QList<KQVtGridRow>& rows)
{
    // Dropping all rows also drops the current row, so a caller that wants to keep the mark sets
    // it again afterwards.
    setRowCount(0);
    for (const KQVtGridRow& row : rows)
        AppendRow(row);
}

void CCellEditListCtrl::AppendRow(const KQVtGridRow& row)
{
    const int r = rowCount();
    insertRow(r);
    const QString texts[kColumnCount] = {row.table, row.field, row.alias, row.order,
                                         row.criteria};
    for (int c = 0; c < kColumnCount; ++c) {
        auto* cell = new QTableWidgetItem(texts[c]);
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (c != kTable && c != kField)
            flags |= Qt::ItemIsEditable;
        cell->setFlags(flags);
        // The role is set only for a row with its own owner, even an empty one, and Rows() tells
        // the two cases apart by whether the data is valid. It is set before setItem, whose
        // itemChanged signal may already lead to a read of the row.
        if (c == kTable && row.ownOwner)
            cell->setData(kOwnerRole, row.owner);
        setItem(r, c, cell);
    }
}

int CCellEditListCtrl::MarkedRow() const
{
    const int row = currentRow();
    return row >= 0 && row < rowCount() ? row : -1;
}

void CCellEditListCtrl::MarkRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void CCellEditListCtrl::CommitOpenEditor()
{
    if (!m_editor)
        return;
    // The local copy keeps both calls on the same widget, since closeEditor resets m_editor. The
    // commit comes first because closing gives the editor up.
    QWidget* editor = m_editor;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// Enter, Esc and a loss of focus also end here through the delegate's closeEditor signal, so
// m_editor is cleared however an edit ends. The comparison keeps the close of an older editor from
// clearing a newer one.
void CCellEditListCtrl::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (editor == m_editor)
        m_editor = nullptr;
    QTableWidget::closeEditor(editor, hint);
}

void CCellEditListCtrl::mousePressEvent(QMouseEvent* event)
{
    // The open editor writes its text before anything else happens.
    CommitOpenEditor();
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        // Below the last row: the last row becomes the mark.
        if (rowCount() > 0)
            MarkRow(rowCount() - 1);
        event->accept();
        return;
    }
    QTableWidget::mousePressEvent(event);
    // The mark is set before edit() is called, since a change of the current cell ends an open
    // editor. The direct call to edit() works in spite of NoEditTriggers.
    MarkRow(index.row());
    if (index.column() == kAlias || index.column() == kOrder || index.column() == kCriteria)
        edit(index);
}

void CCellEditListCtrl::keyPressEvent(QKeyEvent* event)
{
    // While a cell is being edited, Delete belongs to the editor's text. Otherwise the key is
    // consumed here, even when no row is marked.
    if (event->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState) {
        if (MarkedRow() >= 0)
            emit removeRequested();
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void CCellEditListCtrl::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    SetColumnWidths();
}

void CCellEditListCtrl::SetColumnWidths()
{
    // A sixth of the width for table, field, alias and order, a third for the criteria.
    const int width = viewport()->width();
    const int sixth = width / 6;
    for (int c = kTable; c <= kOrder; ++c)
        setColumnWidth(c, sixth);
    // The criteria column takes the rounding remainder so the columns fill the viewport exactly: a
    // width of 605 gives four columns of 100 and 205 for the criteria.
    setColumnWidth(kCriteria, width - 4 * sixth);
}
