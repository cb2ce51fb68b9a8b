/*
 * Holds a table's columns and rows in two vectors and serves them through Qt's table model
 * interface. A row may hold fewer or more cells than there are columns: a missing cell reads as an
 * empty text, and SetItemText pads the row up to the cell it writes. Changes to the vectors'
 * length sit between Qt's matching begin and end calls, and changes within a row emit dataChanged,
 * which keeps attached views in step. Edits from a view arrive in setData, which passes them by
 * role to the same setters that code calls directly.
 */
#include "core/lists/itemlistmodel.h"

#include <algorithm>
#include <iterator>

KQItemListModel::KQItemListModel(QObject* parent) : QAbstractTableModel(parent) {}

int KQItemListModel::InsertColumn(int index, const QString& caption, Qt::Alignment alignment,
                                  int widthHint)
{
    const int count = GetColumnCount();
    // A negative index appends too; the index returned is the place really used.
    if (index < 0 || index > count)
        index = count;
    beginInsertColumns(QModelIndex(), index, index);
    m_columns.insert(m_columns.begin() + index, Column{caption, alignment, widthHint});
    // Cells move with their columns: inserting at 1 turns "a", "b" into "a", "", "b". A row with
    // no cell at the index is left alone, since what it lacks reads as empty anyway.
    for (Row& r : m_rows)
        if (index < r.cells.size())
            r.cells.insert(index, QString());
    endInsertColumns();
    return index;
}

bool KQItemListModel::DeleteColumn(int index)
{
    if (index < 0 || index >= GetColumnCount())
        return false;
    beginRemoveColumns(QModelIndex(), index, index);
    m_columns.erase(m_columns.begin() + index);
    // The cells after the deleted one shift left with their columns; a row too short to reach the
    // index has nothing to remove.
    for (Row& r : m_rows)
        if (index < r.cells.size())
            r.cells.removeAt(index);
    endRemoveColumns();
    return true;
}

const KQItemListModel::Column* KQItemListModel::GetColumn(int index) const
{
    // The pointer leads into the vector, so inserting or deleting a column may leave it dangling.
    return index >= 0 && index < GetColumnCount() ? &m_columns[static_cast<size_t>(index)]
                                                  : nullptr;
}

QString KQItemListModel::GetColumnCaption(int index) const
{
    const Column* c = GetColumn(index);
    return c ? c->caption : QString();
}

bool KQItemListModel::SetColumnCaption(int index, const QString& caption)
{
    if (index < 0 || index >= GetColumnCount())
        return false;
    m_columns[static_cast<size_t>(index)].caption = caption;
    emit headerDataChanged(Qt::Horizontal, index, index);
    return true;
}

int KQItemListModel::InsertItem(int index, const QString& text, int image, KQRowMark mark)
{
    const int count = GetItemCount();
    if (index < 0 || index > count)
        index = count;
    // Qt needs the begin call before m_rows changes and the end call after it, so that views and
    // persistent indexes move with the rows.
    beginInsertRows(QModelIndex(), index, index);
    Row r;
    r.cells << text;
    r.mark = mark;
    r.image = image;
    m_rows.insert(m_rows.begin() + index, std::move(r));
    endInsertRows();
    return index;
}

int KQItemListModel::AppendRow(const QStringList& cells, KQRowMark mark, int image)
{
    const int index = GetItemCount();
    beginInsertRows(QModelIndex(), index, index);
    // The cells are taken as given, whatever the number of columns; the final 0 leaves the row
    // unchecked.
    m_rows.push_back(Row{cells, mark, image, 0});
    endInsertRows();
    return index;
}

int KQItemListModel::AppendRows(std::vector<Row>&& rows)
{
    const int index = GetItemCount();
    if (rows.empty())
        return index;
    // Both ends are inclusive: three rows added to five are announced as 5 to 7. An empty batch
    // would put the last row before the first, so it has returned already.
    beginInsertRows(QModelIndex(), index, index + static_cast<int>(rows.size()) - 1);
    // Grows as push_back does, so that a list filled in many batches moves its rows a few
    // times only.
    m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()),
                  std::make_move_iterator(rows.end()));
    endInsertRows();
    return index;
}

bool KQItemListModel::DeleteItem(int row)
{
    if (row < 0 || row >= GetItemCount())
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    return true;
}

void KQItemListModel::DeleteAllItems()
{
    // The returned rows are dropped here, so they are destroyed after the reset has ended.
    TakeAllItems();
}

std::vector<KQItemListModel::Row> KQItemListModel::TakeAllItems()
{
    std::vector<Row> rows;
    // An already empty list spares its views a reset, which would drop their selection.
    if (m_rows.empty())
        return rows;
    beginResetModel();
    // The swap moves no row and must come before endResetModel, when views read the model again
    // and have to find it empty.
    rows.swap(m_rows);
    endResetModel();
    return rows;
}

void KQItemListModel::DeleteAll()
{
    // One reset covers both vectors, so views are not told of a state where only the rows are
    // gone.
    beginResetModel();
    m_rows.clear();
    m_columns.clear();
    endResetModel();
}

const KQItemListModel::Row* KQItemListModel::GetRow(int row) const
{
    // As with GetColumn, the pointer holds only until rows are added or removed.
    return row >= 0 && row < GetItemCount() ? &m_rows[static_cast<size_t>(row)] : nullptr;
}

QString KQItemListModel::GetItemText(int row, int column) const
{
    const Row* r = GetRow(row);
    if (!r || column < 0 || column >= r->cells.size())
        return QString();
    return r->cells[column];
}

bool KQItemListModel::SetItemText(int row, int column, const QString& text)
{
    if (row < 0 || row >= GetItemCount() || column < 0)
        return false;
    Row& r = m_rows[static_cast<size_t>(row)];
    // Setting column 3 in a row of one cell grows it to four cells, with 1 and 2 empty.
    while (r.cells.size() <= column)
        r.cells << QString();
    r.cells[column] = text;
    const QModelIndex i = index(row, column);
    // For a column beyond the existing ones index() is invalid: the text is stored and the call
    // succeeds, but there is no cell to announce.
    if (i.isValid())
        emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

KQRowMark KQItemListModel::GetItemData(int row) const
{
    const Row* r = GetRow(row);
    return r ? r->mark : 0;
}

void KQItemListModel::EmitRowChanged(int row)
{
    // Without columns there is no valid index to name, so nothing is emitted. Leaving out the role
    // list tells views that any role may have changed, which covers mark, image and check.
    const int last = GetColumnCount() - 1;
    if (last >= 0)
        emit dataChanged(index(row, 0), index(row, last));
}

bool KQItemListModel::SetItemData(int row, KQRowMark mark)
{
    if (row < 0 || row >= GetItemCount())
        return false;
    m_rows[static_cast<size_t>(row)].mark = mark;
    EmitRowChanged(row);
    return true;
}

int KQItemListModel::GetItemImage(int row) const
{
    const Row* r = GetRow(row);
    return r ? r->image : -1;
}

bool KQItemListModel::SetItemImage(int row, int image)
{
    if (row < 0 || row >= GetItemCount())
        return false;
    m_rows[static_cast<size_t>(row)].image = image;
    EmitRowChanged(row);
    return true;
}

int KQItemListModel::GetCheck(int row) const
{
    const Row* r = GetRow(row);
    return r ? r->check : 0;
}

bool KQItemListModel::SetCheck(int row, int check)
{
    if (row < 0 || row >= GetItemCount())
        return false;
    // Any nonzero value is stored as 1.
    m_rows[static_cast<size_t>(row)].check = check ? 1 : 0;
    EmitRowChanged(row);
    return true;
}

void KQItemListModel::SetChecks(const std::vector<int>& rows, int check)
{
    int first = -1;
    int last = -1;
    for (int row : rows) {
        if (row < 0 || row >= GetItemCount())
            continue;
        m_rows[static_cast<size_t>(row)].check = check ? 1 : 0;
        // In a list of ten rows, {7, 2, 40} gives first 7, then 2, while last stays 7 and 40 is
        // skipped. The notice spans 2 to 7, including rows between them that were not listed.
        first = first < 0 ? row : std::min(first, row);
        last = std::max(last, row);
    }
    if (first >= 0 && GetColumnCount() > 0)
        emit dataChanged(index(first, 0), index(last, GetColumnCount() - 1));
}

int KQItemListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children; otherwise a tree view would find the
    // whole table again under each cell.
    return parent.isValid() ? 0 : GetItemCount();
}

int KQItemListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : GetColumnCount();
}

QVariant KQItemListModel::data(const QModelIndex& idx, int role) const
{
    const Row* r = idx.isValid() ? GetRow(idx.row()) : nullptr;
    // GetRow has checked the row; the column check guards the access to m_columns below.
    if (!r || idx.column() >= GetColumnCount())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return idx.column() < r->cells.size() ? r->cells[idx.column()] : QString();
    case Qt::TextAlignmentRole:
        // AlignLeft, the default, has no vertical part, so the centring is added here and in the
        // header alike.
        return QVariant::fromValue(m_columns[static_cast<size_t>(idx.column())].alignment |
                                   Qt::AlignVCenter);
    case KQ_ROLE_MARK:
        return r->mark;
    case KQ_ROLE_IMAGE:
        return r->image;
    case KQ_ROLE_CHECK:
        return r->check;
    default:
        return QVariant();
    }
}

bool KQItemListModel::setData(const QModelIndex& idx, const QVariant& value, int role)
{
    if (!idx.isValid() || idx.row() >= GetItemCount())
        return false;
    // Only the text belongs to a single cell: mark, image and check are kept per row, so setting
    // them through one cell changes the whole row.
    switch (role) {
    case Qt::EditRole:
        return SetItemText(idx.row(), idx.column(), value.toString());
    case KQ_ROLE_MARK:
        return SetItemData(idx.row(), value.toInt());
    case KQ_ROLE_IMAGE:
        return SetItemImage(idx.row(), value.toInt());
    case KQ_ROLE_CHECK:
        return SetCheck(idx.row(), value.toInt());
    default:
        return false;
    }
}

QVariant KQItemListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers get nothing, so the base class's row numbers do not appear.
    if (orientation != Qt::Horizontal || section < 0 || section >= GetColumnCount())
        return QVariant();
    return ColumnHeaderData(m_columns[static_cast<size_t>(section)], role);
}

QVariant KQItemListModel::ColumnHeaderData(const Column& c, int role)
{
    switch (role) {
    case Qt::DisplayRole:
        return c.caption;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(c.alignment | Qt::AlignVCenter);
    case KQ_ROLE_WIDTH_HINT:
        return c.widthHint;
    default:
        return QVariant();
    }
}

Qt::ItemFlags KQItemListModel::flags(const QModelIndex& idx) const
{
    // Editing is switched for the whole table, not per column. setData does not look at the
    // switch, so code can still write cells while it is off.
    Qt::ItemFlags f = QAbstractTableModel::flags(idx);
    if (m_cellsEditable && idx.isValid())
        f |= Qt::ItemIsEditable;
    return f;
}
