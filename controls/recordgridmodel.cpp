/*
 * Holds the columns and rows of the record grid and serves them to a Qt view. The content sits in
 * one KQGridData, which adoptData and takeData exchange as a whole. The store may hold more rows
 * than the view knows of: AddRow fills it silently, while m_published counts the rows announced,
 * and rowCount, data and the change signals go by that count. ResetItemCount closes the gap, and
 * appendBatch calls it after taking over a batch. Structural changes belong to the thread the
 * model lives in.
 */
#include "controls/recordgridmodel.h"

#include <QThread>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// State image bits of a row's state word: 1 an empty box, 2 a ticked one.
constexpr std::uint32_t STATE_IMAGE_MASK = 0xF000;
// Bits 12 to 15 hold the image number, so 2 in that place is 0x2000 and 1 is 0x1000.
constexpr std::uint32_t STATE_CHECKED = 0x2000;
constexpr std::uint32_t STATE_UNCHECKED = 0x1000;

// A character takes at least one byte, so the byte count rules out short cells before the
// characters are counted. A missing cell is not too long.
bool IsTooLong(const KQRow* r, int column)
{
    std::string_view bytes;
    if (!r->GetCellBytes(column, &bytes) || bytes.size() < KQ_TOO_LONG_LIMIT)
        return false; // fewer bytes than the limit: fewer characters too
    return r->GetCellLength(column) >= KQ_TOO_LONG_LIMIT;
}

} // namespace

QString KQGridTooLongText()
{
    return QString::fromLatin1(KQ_GRID_TOO_LONG_TEXT);
}

// An index below 0 or beyond the end appends. No signal is sent, which suits data still being
// prepared; for a shown grid RecordGridModel::InsertColumn wraps this call.
void KQGridData::InsertColumn(int index, const QString& caption, Qt::Alignment alignment,
                              int widthHint)
{
    const int count = static_cast<int>(columns.size());
    if (index < 0 || index > count)
        index = count;
    columns.insert(columns.begin() + index, KQItemListModel::Column{caption, alignment, widthHint, 0});
}

// m_data is set here and replaced only by another object, so the other methods use it without a
// null check.
RecordGridModel::RecordGridModel(QObject* parent)
    : QAbstractTableModel(parent), m_data(std::make_unique<KQGridData>())
{
}

RecordGridModel::~RecordGridModel() = default;

void RecordGridModel::AssertOwnerThread() const
{
    // Q_ASSERT_X is compiled out where Qt's assertions are off, so callers have to keep to the
    // rule themselves.
    Q_ASSERT_X(QThread::currentThread() == thread(), "RecordGridModel",
               "a shown grid is changed only by its own thread; hand rows over with appendBatch");
}

void RecordGridModel::SetCheckBoxes(bool on)
{
    m_data->checkBoxes = on;
    // Only column 0 carries check boxes. Without rows or columns there is no valid index to
    // announce.
    if (m_published > 0 && GetColumnCount() > 0)
        emit dataChanged(index(0, 0), index(m_published - 1, 0), {Qt::CheckStateRole});
}

int RecordGridModel::InsertColumn(int index, const QString& caption, Qt::Alignment alignment,
                                  int widthHint)
{
    AssertOwnerThread();
    const int count = GetColumnCount();
    // The same clamping as in KQGridData is needed here because beginInsertColumns must name the
    // real position before the column exists.
    if (index < 0 || index > count)
        index = count;
    beginInsertColumns(QModelIndex(), index, index);
    m_data->InsertColumn(index, caption, alignment, widthHint);
    endInsertColumns();
    return index;
}

bool RecordGridModel::DeleteColumn(int index)
{
    return removeColumns(index, 1);
}

void RecordGridModel::DeleteAllColumns()
{
    // Without columns the count is 0 and removeColumns refuses it, so no signal is sent.
    removeColumns(0, GetColumnCount());
}

// 0 stands both for a column that does not exist and for one whose type was not set, since
// InsertColumn starts with 0.
int RecordGridModel::GetColumnSqlType(int column) const
{
    return column >= 0 && column < GetColumnCount()
               ? m_data->columns[static_cast<std::size_t>(column)].sqlType
               : 0;
}

bool RecordGridModel::SetColumnSqlType(int column, int sqlType)
{
    if (column < 0 || column >= GetColumnCount())
        return false;
    m_data->columns[static_cast<std::size_t>(column)].sqlType = sqlType;
    return true;
}

QString RecordGridModel::GetColumnCaption(int column) const
{
    return column >= 0 && column < GetColumnCount()
               ? m_data->columns[static_cast<std::size_t>(column)].caption
               : QString();
}

bool RecordGridModel::SetColumnCaption(int column, const QString& caption)
{
    if (column < 0 || column >= GetColumnCount())
        return false;
    m_data->columns[static_cast<std::size_t>(column)].caption = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
    return true;
}

// Takes a snapshot: captions changed or columns removed later do not alter the saved names, which
// keep the positions of this moment.
void RecordGridModel::LoadColumnNames()
{
    m_data->savedColumnNames.clear();
    for (const KQItemListModel::Column& c : m_data->columns)
        m_data->savedColumnNames << c.caption;
}

QString RecordGridModel::GetSavedColumnName(int column) const
{
    return column >= 0 && column < m_data->savedColumnNames.size()
               ? m_data->savedColumnNames[column]
               : QString();
}

// The row stays unseen by the view until ResetItemCount announces it, so many rows can be added
// for one signal.
int RecordGridModel::AddRow(const QStringList* cells, int number, KQRowMark data,
                            std::uint32_t state)
{
    AssertOwnerThread();
    return m_data->store.AddRow(cells, number, data, state);
}

int RecordGridModel::AddRowW(const KQWStringList* cells, int number, KQRowMark data,
                             std::uint32_t state)
{
    AssertOwnerThread();
    return m_data->store.AddRowW(cells, number, data, state);
}

// The row gets a null text for each column, and one cell even when there are no columns. Its
// number is the row count before it was added: after 5 rows it is 5, the same as its index. Rows
// added earlier and not yet announced appear with it.
int RecordGridModel::AddBlankRow(KQRowMark data, std::uint32_t state)
{
    AssertOwnerThread();
    const int columns = std::max(GetColumnCount(), 1);
    std::vector<QStringView> cells(static_cast<std::size_t>(columns));
    if (!m_data->store.AddRowCells(cells.data(), columns, GetRowCount(), data, state))
        return 0;
    ResetItemCount();
    return 1;
}

// Announces growth only: with 100 rows published and 130 stored it inserts rows 100 to 129. The
// rows are already in the store, but rowCount reports m_published, so between the begin and end
// calls the view sees the step Qt expects.
void RecordGridModel::ResetItemCount()
{
    AssertOwnerThread();
    const int count = GetRowCount();
    if (count > m_published) {
        beginInsertRows(QModelIndex(), m_published, count - 1);
        m_published = count;
        endInsertRows();
    }
}

void RecordGridModel::appendBatch(KQRowStore&& batch)
{
    AssertOwnerThread();
    // The row index grows by doubling: an append that made room for exactly its own rows would
    // copy the whole index once per batch, which over a read of millions of rows costs far more
    // than the read.
    const std::int64_t needed =
        std::int64_t(m_data->store.GetRowCount()) + std::int64_t(batch.GetRowCount());
    // 3000 rows needed give 1024, 2048, 4096. The result is capped at INT_MAX because Reserve is
    // given an int.
    std::int64_t room = 1024;
    while (room < needed)
        room *= 2;
    m_data->store.Reserve(static_cast<int>(std::min<std::int64_t>(room, INT_MAX)));
    m_data->store.Append(std::move(batch));
    ResetItemCount();
}

// Takes over columns, rows and settings together; null gives an empty grid. All rows of the new
// store count as published at once.
void RecordGridModel::adoptData(std::unique_ptr<KQGridData> data)
{
    AssertOwnerThread();
    if (!data)
        data = std::make_unique<KQGridData>();
    beginResetModel();
    // The old data lives until the function returns, so it is freed after the views have been
    // reset.
    std::unique_ptr<KQGridData> old = std::exchange(m_data, std::move(data));
    m_published = m_data->store.GetRowCount();
    endResetModel();
}

// The caller gets everything, rows not yet announced included. The grid stays behind without
// columns and rows, but keeps its kind and its check box setting for the next filling.
std::unique_ptr<KQGridData> RecordGridModel::takeData()
{
    AssertOwnerThread();
    beginResetModel();
    std::unique_ptr<KQGridData> old = std::exchange(m_data, std::make_unique<KQGridData>());
    m_data->kind = old->kind;
    m_data->checkBoxes = old->checkBoxes;
    m_published = 0;
    endResetModel();
    return old;
}

// The columns stay; rows not yet announced go as well.
void RecordGridModel::DeleteAllRows()
{
    AssertOwnerThread();
    beginResetModel();
    m_data->store.Clear();
    m_published = 0;
    endResetModel();
}

// A null QString means that the row does not exist. A missing cell in an existing row gives an
// empty, non-null text.
QString RecordGridModel::GetItemText(int row, int column) const
{
    const KQRow* r = GetRow(row);
    if (!r)
        return QString();
    QString text = r->GetCell(column);
    return text.isNull() ? QStringLiteral("") : text;
}

// The limit concerns the display alone: GetItemText and Qt::EditRole still give the whole value.
QString RecordGridModel::GetItemDisplayText(int row, int column) const
{
    const KQRow* r = GetRow(row);
    if (r && IsTooLong(r, column))
        return KQGridTooLongText();
    return GetItemText(row, column);
}

KQRowCellKind RecordGridModel::GetItemKind(int row, int column) const
{
    const KQRow* r = GetRow(row);
    return r ? r->GetCellKind(column) : KQRowCellKind::Text;
}

// Tells apart what the texts cannot: a NULL is a valid QVariant holding a null pointer, while a
// value not read gives an invalid one, as a missing cell does.
QVariant RecordGridModel::GetItemValue(int row, int column) const
{
    const KQRow* r = GetRow(row);
    std::string_view bytes;
    if (!r || !r->GetCellBytes(column, &bytes))
        return QVariant();
    switch (r->GetCellKind(column)) {
    case KQRowCellKind::Null:
        return QVariant::fromValue(nullptr);
    case KQRowCellKind::Bytes:
        // Bytes are stored as hexadecimal, so "4142" gives the two bytes of "AB". fromRawData does
        // not copy, but fromHex builds a new array, so the result does not depend on the row's
        // memory.
        return QByteArray::fromHex(
            QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    case KQRowCellKind::NotRead:
        return QVariant();
    case KQRowCellKind::Text:
        break;
    }
    return GetItemText(row, column);
}

int RecordGridModel::GetItemTextLength(int row, int column) const
{
    const KQRow* r = GetRow(row);
    return r ? r->GetCellLength(column) : 0;
}

// Rows that are not yet announced can be written too; they just send no signal. Fails for a
// missing row, a negative column or when the row refuses the cell.
bool RecordGridModel::SetItemText(int row, int column, const QString& text)
{
    AssertOwnerThread();
    KQRow* r = GetRow(row);
    if (!r || column < 0)
        return false;
    // The text of bytes is their hexadecimal: edited, they stay bytes. Any other cell written
    // is a text (a NULL typed over, a value not read set).
    const KQRowCellKind kind =
        r->GetCellKind(column) == KQRowCellKind::Bytes ? KQRowCellKind::Bytes : KQRowCellKind::Text;
    if (!r->SetCell(text, column, kind))
        return false;
    if (row < m_published && column < GetColumnCount()) {
        const QModelIndex i = index(row, column);
        emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole});
    }
    return true;
}

bool RecordGridModel::SetRowCells(int row, const KQRow* cells)
{
    KQRow* r = GetRow(row);
    if (!r || !cells || !r->CopyCells(cells))
        return false;
    RedrawRows(row, row);
    return true;
}

// The list is emptied first, so after a failure it holds no texts of an earlier row.
bool RecordGridModel::GetRowTexts(int row, QStringList* texts) const
{
    if (!texts)
        return false;
    texts->clear();
    const KQRow* r = GetRow(row);
    if (!r)
        return false;
    r->GetCells(texts);
    return true;
}

// A missing original comes back as an empty text here; KQ_ROLE_ORIGINAL_VALUE gives an invalid
// QVariant for it instead.
QString RecordGridModel::GetOriginalText(int row, int column) const
{
    const KQRow* r = GetRow(row);
    if (!r)
        return QString();
    QString text = r->GetOriginalCell(column);
    return text.isNull() ? QStringLiteral("") : text;
}

// Sends no change signal, unlike the setters of cells, mark and image.
bool RecordGridModel::SetRowOriginalValues(const KQWStringList* values, int row)
{
    return m_data->store.SetOriginalValues(values, row) != 0;
}

bool RecordGridModel::SetRowOriginalValues(const QStringList* values, int row)
{
    return m_data->store.SetOriginalValues(values, row) != 0;
}

bool RecordGridModel::MarkEmptyCellsNull(int row)
{
    KQRow* r = GetRow(row);
    if (!r)
        return false;
    r->MarkNullCells();
    RedrawRows(row, row);
    return true;
}

// Kinds may be fewer than texts: with three texts and two kinds the third cell becomes a plain
// text. Cells beyond the given texts are not written.
bool RecordGridModel::SetRowCells(int row, const QStringList& texts,
                                  const std::vector<KQRowCellKind>& kinds)
{
    KQRow* r = GetRow(row);
    if (!r)
        return false;
    for (int c = 0; c < texts.size(); ++c)
        r->SetCell(texts[c], c,
                   static_cast<size_t>(c) < kinds.size() ? kinds[static_cast<size_t>(c)]
                                                         : KQRowCellKind::Text);
    RedrawRows(row, row);
    return true;
}

// Joins the stored values whole, however long, over all rows of the store and not just the
// announced ones. The separator follows each row, the last one and rows without such a cell
// included: "a" and "b" with "," give "a,b,".
QByteArray RecordGridModel::JoinColumnText(int column, const QString& separator) const
{
    QByteArray out;
    if (column < 0 || column >= GetColumnCount())
        return out;
    const QByteArray sep = separator.toUtf8();
    const int count = GetRowCount();
    for (int i = 0; i < count; ++i) {
        std::string_view bytes;
        if (GetRow(i)->GetCellBytes(column, &bytes))
            out.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
        out.append(sep);
    }
    return out;
}

// 0 for a row that does not exist.
KQRowMark RecordGridModel::GetItemData(int row) const
{
    const KQRow* r = GetRow(row);
    return r ? r->GetData() : 0;
}

bool RecordGridModel::SetItemData(int row, KQRowMark mark)
{
    KQRow* r = GetRow(row);
    if (!r)
        return false;
    r->SetData(mark);
    RedrawRows(row, row);
    return true;
}

// -1 for a row that does not exist.
int RecordGridModel::GetItemImage(int row) const
{
    const KQRow* r = GetRow(row);
    return r ? r->GetImage() : -1;
}

bool RecordGridModel::SetItemImage(int row, int image)
{
    KQRow* r = GetRow(row);
    if (!r || !r->SetImage(image))
        return false;
    RedrawRows(row, row);
    return true;
}

// A row whose state has no image bits at all counts as not ticked.
bool RecordGridModel::GetCheck(int row) const
{
    const KQRow* r = GetRow(row);
    return r && (r->GetState() & STATE_IMAGE_MASK) == STATE_CHECKED;
}

bool RecordGridModel::SetCheck(int row, bool check)
{
    KQRow* r = GetRow(row);
    if (!r)
        return false;
    // Clears the image bits before setting the new ones and leaves the rest of the word alone:
    // 0x1005 ticked becomes 0x2005.
    r->SetState((r->GetState() & ~STATE_IMAGE_MASK) | (check ? STATE_CHECKED : STATE_UNCHECKED));
    RedrawRows(row, row);
    return true;
}

// Limits the range to announced rows, because the view knows no others. With 10 rows published, a
// change to row 12 makes last 9 and nothing is sent; an empty grid makes it -1.
void RecordGridModel::RedrawRows(int first, int last)
{
    AssertOwnerThread();
    first = std::max(first, 0);
    last = std::min(last, m_published - 1);
    if (first > last || GetColumnCount() == 0)
        return;
    emit dataChanged(index(first, 0), index(last, GetColumnCount() - 1));
}

// The table is flat, so a valid parent has no rows.
int RecordGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_published;
}

int RecordGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : GetColumnCount();
}

// Counts from 1 for the reader: row 0 of 20 gives "Record 1 from 20".
QString RecordGridModel::RecordToolTip(int row, int count)
{
    return QStringLiteral("Record %1 from %2").arg(row + 1).arg(count).left(80);
}

QVariant RecordGridModel::data(const QModelIndex& idx, int role) const
{
    // Rows in the store that are not yet announced are treated as absent.
    if (!idx.isValid() || idx.row() >= m_published || idx.column() >= GetColumnCount())
        return QVariant();
    const KQRow* r = GetRow(idx.row());
    if (!r)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return GetItemDisplayText(idx.row(), idx.column());
    case Qt::EditRole:
        return GetItemText(idx.row(), idx.column());
    case Qt::ToolTipRole:
        return RecordToolTip(idx.row(), m_published);
    case Qt::TextAlignmentRole:
        // Wrapped as Qt::Alignment because the delegate reads it back as that type.
        return QVariant::fromValue(
            m_data->columns[static_cast<std::size_t>(idx.column())].alignment | Qt::AlignVCenter);
    case Qt::CheckStateRole:
        // An invalid value tells a standard view to draw no box. KQ_ROLE_CHECK below answers for
        // every column and without regard to this setting.
        if (!m_data->checkBoxes || idx.column() != 0)
            return QVariant();
        return GetCheck(idx.row()) ? Qt::Checked : Qt::Unchecked;
    case KQ_ROLE_MARK:
        return r->GetData();
    case KQ_ROLE_ROW_NUMBER:
        return r->GetNumber();
    case KQ_ROLE_ROW_STATE:
        return static_cast<int>(r->GetState());
    case KQ_ROLE_ORIGINAL_VALUE: {
        // The original key value's text; nothing for a row without original values.
        const QString original = r->GetOriginalCell(idx.column());
        return original.isNull() ? QVariant() : QVariant(original);
    }
    case KQ_ROLE_VALUE:
        return GetItemValue(idx.row(), idx.column());
    case KQ_ROLE_CELL_KIND:
        return static_cast<int>(r->GetCellKind(idx.column()));
    case KQ_ROLE_IMAGE:
        return r->GetImage();
    case KQ_ROLE_CHECK:
        return GetCheck(idx.row()) ? 1 : 0;
    default:
        return QVariant();
    }
}

// The setters called here send the change signals themselves, so setData adds none.
bool RecordGridModel::setData(const QModelIndex& idx, const QVariant& value, int role)
{
    if (!idx.isValid() || idx.row() >= m_published)
        return false;
    switch (role) {
    case Qt::EditRole:
        return SetItemText(idx.row(), idx.column(), value.toString());
    case KQ_ROLE_MARK:
        return SetItemData(idx.row(), value.toInt());
    case KQ_ROLE_IMAGE:
        return SetItemImage(idx.row(), value.toInt());
    case Qt::CheckStateRole:
        // A partial check counts as not ticked.
        return SetCheck(idx.row(), value.toInt() == Qt::Checked);
    case KQ_ROLE_CHECK:
        return SetCheck(idx.row(), value.toInt() != 0);
    default:
        return false;
    }
}

QVariant RecordGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers get no data.
    if (orientation != Qt::Horizontal || section < 0 || section >= GetColumnCount())
        return QVariant();
    return KQItemListModel::ColumnHeaderData(m_data->columns[static_cast<std::size_t>(section)],
                                             role);
}

Qt::ItemFlags RecordGridModel::flags(const QModelIndex& idx) const
{
    if (!idx.isValid())
        return Qt::NoItemFlags;
    // Every cell opens in the cell editor; whether its text may change is the grid's decision.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    if (m_data->checkBoxes && idx.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

// Only announced rows can be removed. Rows still waiting in the store move down with the rest and
// stay unannounced, since m_published falls by the same count.
bool RecordGridModel::removeRows(int row, int count, const QModelIndex& parent)
{
    AssertOwnerThread();
    // Written as a subtraction because row + count could overflow. With 10 rows, row 8 and count
    // 3, 8 is more than 7 and the call is refused.
    if (parent.isValid() || row < 0 || count <= 0 || row > m_published - count)
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_data->store.RemoveRows(row, count);
    m_published -= count;
    endRemoveRows();
    return true;
}

// Erases the column descriptions only; the cells held in the rows are left as they are.
bool RecordGridModel::removeColumns(int column, int count, const QModelIndex& parent)
{
    AssertOwnerThread();
    if (parent.isValid() || column < 0 || count <= 0 || column > GetColumnCount() - count)
        return false;
    beginRemoveColumns(QModelIndex(), column, column + count - 1);
    m_data->columns.erase(m_data->columns.begin() + column,
                          m_data->columns.begin() + column + count);
    endRemoveColumns();
    return true;
}
