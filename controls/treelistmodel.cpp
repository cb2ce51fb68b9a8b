/*
 * Turns rows appended in tree order into a tree and serves it to Qt views. The data class derives
 * a new row's parent from its level with a stack of open rows, and records parent, position and
 * children in vectors that run parallel to the rows. The model puts its begin and end
 * notifications around changes to that data, so it must work out where a row or column will land
 * before the data changes. Its indexes carry the row's place in the vector as internal id, which
 * leads straight back to the row and from there to its parent.
 */
#include "controls/treelistmodel.h"

#include <QThread>

#include <algorithm>
#include <utility>

KQRowMark KQTreeListMark(int image)
{
    switch (image) {
    case 0:
        return KQ_MARK_THIS_SIDE_ONLY;
    case 2:
    case 5:
    case 7:
    case 9:
    case 11:
    case 13:
        return KQ_MARK_DIFFERENT;
    case 3:
        return KQ_MARK_PLACEHOLDER;
    default:
        return KQ_MARK_IDENTICAL;
    }
}

// ------------------------------------------------------------------------------------ data

void KQTreeListData::InsertColumn(int index, const QString& caption, Qt::Alignment alignment,
                                  int widthHint)
{
    const int count = GetColumnCount();
    if (index < 0 || index > count)
        index = count;
    // Touches the header only. AddRow sizes a row's cells from the columns present at that moment,
    // so columns go in before the rows that need cells for them.
    columns.insert(columns.begin() + index, KQItemListModel::Column{caption, alignment, widthHint, 0});
}

int KQTreeListData::ParentForNewRow(int level) const
{
    // Searches from the innermost open row outwards and changes nothing, so the model can ask for
    // the parent before it announces the insertion. With rows of levels 0, 1 and 2 open, a new
    // level 1 row skips the last two and gets the level 0 row.
    for (auto it = m_open.rbegin(); it != m_open.rend(); ++it)
        if (m_rows[static_cast<std::size_t>(*it)].level < level)
            return *it;
    return -1;
}

int KQTreeListData::AddRow(const QString& text, int image, int level, bool hasChildren)
{
    const int row = GetRowCount();
    const int parent = ParentForNewRow(level);
    // Closes the rows that can take no more children, which keeps the levels in m_open strictly
    // rising. With levels 0, 1 and 2 open, a level 1 row removes the 2 and the 1, and the push
    // below leaves 0, 1.
    while (!m_open.empty() && m_rows[static_cast<std::size_t>(m_open.back())].level >= level)
        m_open.pop_back();

    KQTreeListRow r;
    r.level = level;
    r.image = image;
    // At least one cell, so the row's text has a place even while there are no columns.
    const int cells = std::max(GetColumnCount(), 1);
    r.cells.reserve(cells);
    r.cells.append(text);
    for (int c = 1; c < cells; ++c)
        r.cells.append(QString());
    r.collapsed = hasChildren ? 1 : 0;
    r.hasChildren = hasChildren ? 1 : 0;
    m_rows.push_back(std::move(r));

    // For a child row this refers to an element inside m_children, so it holds only until that
    // vector grows.
    std::vector<int>& siblings = parent < 0 ? m_top : m_children[static_cast<std::size_t>(parent)];
    m_parent.push_back(parent);
    m_position.push_back(static_cast<int>(siblings.size()));
    siblings.push_back(row);
    // Must follow the last use of siblings: growing m_children may move its elements and leave
    // that reference dangling.
    m_children.emplace_back();
    m_open.push_back(row);
    return row;
}

bool KQTreeListData::SetCellText(int row, int column, const QString& text)
{
    KQTreeListRow* r = GetRow(row);
    // The limit is the row's own number of cells, which can differ from the number of columns.
    if (!r || column < 0 || column >= r->cells.size())
        return false;
    r->cells[column] = text;
    return true;
}

void KQTreeListData::Clear()
{
    // The six containers describe the same rows and are emptied together; the columns stay.
    m_rows.clear();
    m_parent.clear();
    m_position.clear();
    m_children.clear();
    m_top.clear();
    m_open.clear();
}

const KQTreeListRow* KQTreeListData::GetRow(int row) const
{
    return row >= 0 && row < GetRowCount() ? &m_rows[static_cast<std::size_t>(row)] : nullptr;
}

KQTreeListRow* KQTreeListData::GetRow(int row)
{
    return row >= 0 && row < GetRowCount() ? &m_rows[static_cast<std::size_t>(row)] : nullptr;
}

int KQTreeListData::ParentOf(int row) const
{
    return row >= 0 && row < GetRowCount() ? m_parent[static_cast<std::size_t>(row)] : -1;
}

const std::vector<int>& KQTreeListData::ChildrenOf(int row) const
{
    // Gives a row outside the vector an empty list that outlives the call, since the result is a
    // reference.
    static const std::vector<int> none;
    if (row < 0)
        return m_top;
    return row < GetRowCount() ? m_children[static_cast<std::size_t>(row)] : none;
}

int KQTreeListData::ChildPosition(int row) const
{
    return row >= 0 && row < GetRowCount() ? m_position[static_cast<std::size_t>(row)] : -1;
}

int KQTreeListData::SubtreeEnd(int row) const
{
    const KQTreeListRow* r = GetRow(row);
    if (!r)
        return row;
    // Relies on the tree order: the subtree ends at the first later row that is not deeper. For
    // levels 0, 1, 2, 1, 0 the end is 4 for row 0 and 3 for row 1. The scan takes time in
    // proportion to the subtree's size.
    int end = row + 1;
    while (end < GetRowCount() && m_rows[static_cast<std::size_t>(end)].level > r->level)
        ++end;
    return end;
}

// ----------------------------------------------------------------------------------- model

KQTreeListModel::KQTreeListModel(QObject* parent)
    : QAbstractItemModel(parent), m_data(std::make_unique<KQTreeListData>())
{
}

KQTreeListModel::~KQTreeListModel() = default;

void KQTreeListModel::AssertOwnerThread() const
{
    // Q_ASSERT_X is compiled out when Qt's debug checks are off, so callers must keep to the
    // thread rule themselves.
    Q_ASSERT_X(
        QThread::currentThread() == thread(), "KQTreeListModel",
        "a shown tree list is changed only by its own thread; hand rows over with adoptData");
}

int KQTreeListModel::InsertColumn(int index, const QString& caption, Qt::Alignment alignment,
                                  int widthHint)
{
    AssertOwnerThread();
    const int count = GetColumnCount();
    // The same clamping as in the data class, needed here because the views must be told the real
    // position; the caller gets it back too.
    if (index < 0 || index > count)
        index = count;
    beginInsertColumns(QModelIndex(), index, index);
    m_data->InsertColumn(index, caption, alignment, widthHint);
    endInsertColumns();
    return index;
}

bool KQTreeListModel::DeleteColumn(int column)
{
    AssertOwnerThread();
    if (column < 0 || column >= GetColumnCount())
        return false;
    // The rows keep their cells; the header loses the column.
    beginRemoveColumns(QModelIndex(), column, column);
    m_data->columns.erase(m_data->columns.begin() + column);
    endRemoveColumns();
    return true;
}

QString KQTreeListModel::GetColumnCaption(int column) const
{
    return column >= 0 && column < GetColumnCount()
               ? m_data->columns[static_cast<std::size_t>(column)].caption
               : QString();
}

int KQTreeListModel::AddRow(const QString& text, int image, int level, bool hasChildren)
{
    AssertOwnerThread();
    // Asked before the row is added, as beginInsertRows must come before the change. AddRow below
    // starts from the same open rows and so finds the same parent, and the new row goes behind
    // that parent's present children.
    const int parent = m_data->ParentForNewRow(level);
    const int position = static_cast<int>(m_data->ChildrenOf(parent).size());
    beginInsertRows(parent < 0 ? QModelIndex() : IndexOfRow(parent), position, position);
    const int row = m_data->AddRow(text, image, level, hasChildren);
    endInsertRows();
    return row;
}

void KQTreeListModel::adoptData(std::unique_ptr<KQTreeListData> data)
{
    AssertOwnerThread();
    // Null stands for an empty list without columns, so m_data keeps pointing to an object; the
    // other methods use it unchecked.
    if (!data)
        data = std::make_unique<KQTreeListData>();
    beginResetModel();
    // The old rows live until the method returns, so they are released only after the views have
    // dropped their indexes in endResetModel.
    std::unique_ptr<KQTreeListData> old = std::exchange(m_data, std::move(data));
    endResetModel();
}

void KQTreeListModel::DeleteAllRows()
{
    AssertOwnerThread();
    beginResetModel();
    m_data->Clear();
    endResetModel();
}

bool KQTreeListModel::SetCellText(int row, int column, const QString& text)
{
    AssertOwnerThread();
    if (!m_data->SetCellText(row, column, text))
        return false;
    // After a column is deleted a row can have more cells than there are columns. Such a cell is
    // stored, but no index exists to report it with.
    if (column < GetColumnCount()) {
        const QModelIndex at = IndexOfRow(row, column);
        emit dataChanged(at, at, {Qt::DisplayRole});
    }
    return true;
}

bool KQTreeListModel::SetRowImage(int row, int image)
{
    AssertOwnerThread();
    KQTreeListRow* r = m_data->GetRow(row);
    if (!r)
        return false;
    r->image = image;
    // The mark follows from the image and belongs to the whole row, so the change is reported from
    // the first column to the last.
    if (GetColumnCount() > 0)
        emit dataChanged(IndexOfRow(row, 0), IndexOfRow(row, GetColumnCount() - 1),
                         {KQ_ROLE_IMAGE, KQ_ROLE_MARK});
    return true;
}

void KQTreeListModel::SetRowCollapsed(int row, bool collapsed)
{
    if (KQTreeListRow* r = m_data->GetRow(row))
        r->collapsed = collapsed ? 1 : 0;
}

QModelIndex KQTreeListModel::IndexOfRow(int row, int column) const
{
    if (row < 0 || row >= GetRowCount() || column < 0 || column >= GetColumnCount())
        return QModelIndex();
    // The index's row is the place among the siblings, while the internal id is the place in the
    // vector. For levels 0, 1, 1 the third row gets row 1 and id 2.
    return createIndex(m_data->ChildPosition(row), column, static_cast<quintptr>(row));
}

int KQTreeListModel::RowOfIndex(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return -1;
    return static_cast<int>(index.internalId());
}

QModelIndex KQTreeListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= GetColumnCount())
        return QModelIndex();
    // Children hang below column 0 only, the usual Qt convention; rowCount keeps to the same rule.
    if (parent.isValid() && parent.column() != 0)
        return QModelIndex();
    const std::vector<int>& children =
        m_data->ChildrenOf(parent.isValid() ? RowOfIndex(parent) : -1);
    if (row >= static_cast<int>(children.size()))
        return QModelIndex();
    return createIndex(row, column, static_cast<quintptr>(children[static_cast<std::size_t>(row)]));
}

QModelIndex KQTreeListModel::parent(const QModelIndex& child) const
{
    const int parent = m_data->ParentOf(RowOfIndex(child));
    return parent < 0 ? QModelIndex() : IndexOfRow(parent);
}

int KQTreeListModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return static_cast<int>(m_data->ChildrenOf(-1).size());
    if (parent.column() != 0)
        return 0;
    return static_cast<int>(m_data->ChildrenOf(RowOfIndex(parent)).size());
}

int KQTreeListModel::columnCount(const QModelIndex&) const
{
    return GetColumnCount();
}

QVariant KQTreeListModel::data(const QModelIndex& index, int role) const
{
    const KQTreeListRow* r = m_data->GetRow(RowOfIndex(index));
    if (!r)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        // A row added before a column was inserted may have no cell for it and shows an empty text
        // there.
        return index.column() < r->cells.size() ? r->cells[index.column()] : QString();
    case KQ_ROLE_MARK:
        return KQTreeListMark(r->image);
    case KQ_ROLE_IMAGE:
        return r->image;
    default:
        return QVariant();
    }
}

QVariant KQTreeListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= GetColumnCount())
        return QVariant();
    return KQItemListModel::ColumnHeaderData(m_data->columns[static_cast<std::size_t>(section)],
                                             role);
}

Qt::ItemFlags KQTreeListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
