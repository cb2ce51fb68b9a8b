/*
 * Holds one row of a result list as texts and, where the list gives real values, as a row copy
 * that keeps NULL and bytes apart from text. LoadFromListRow or SetRow fills the item, and GetCell
 * and SetCell then work on the copy. InsertCompareColumns makes the four columns that
 * FillCompareList fills; the comparison reads the row copies, not the texts, so a side without a
 * copy shows empty cells. The procedure item offers the same interface for a single body text.
 */
#include "dbaccess/schema/datarowitem.h"

#include "dbaccess/rows/rowcompare.h"
#include "dbaccess/schema/numbertext.h"

#include <QAbstractItemModel>

#include <algorithm>
#include <cstddef>

KQDataRowItem::KQDataRowItem(const QString& tableName)
    : KQPropertyItem(0, KQ_ITEM_DATA_ROW), m_tableName(tableName)
{
}

QString KQDataRowItem::GetPropertyName(int index) const
{
    return index >= 0 && index < m_fieldNames.size() ? m_fieldNames[index] : QString();
}

QString KQDataRowItem::GetPropertyValue(int index) const
{
    return index >= 0 && index < m_values.size() ? m_values[index] : QString();
}

void KQDataRowItem::Clear()
{
    m_fieldNames.clear();
    m_values.clear();
}

void KQDataRowItem::TrimValues()
{
    for (QString& v : m_values)
        v = v.trimmed();
}

namespace {

// A cell's value as a list model answers KQ_ROLE_VALUE or KQ_ROLE_ORIGINAL_VALUE: a KQValue, or
// a QString, a QByteArray (bytes) or std::nullptr_t (NULL); fallback for no answer.
KQValue ValueOf(const QVariant& v, const KQValue& fallback)
{
    // The stored type is matched exactly instead of asking for a conversion: a QByteArray converts
    // to QString without complaint, and bytes would then pass for text. An invalid QVariant
    // matches none of the types and gets the fallback.
    const QMetaType type = v.metaType();
    if (type == QMetaType::fromType<KQValue>())
        return v.value<KQValue>();
    if (type == QMetaType::fromType<std::nullptr_t>())
        return KQValue::Null();
    if (type == QMetaType::fromType<QByteArray>())
        return KQValue::Binary(v.toByteArray());
    if (type == QMetaType::fromType<QString>())
        return KQValue::Text(v.toString());
    return fallback;
}

} // namespace

void KQDataRowItem::LoadFromListRow(const QAbstractItemModel* list, int row)
{
    if (!list || row < 0)
        return;
    const int columns = list->columnCount();
    std::vector<KQValue> cells;
    std::vector<KQValue> originals;
    std::vector<bool> notRead;
    // A row past the end still loads the field names from the header; it just gets no row copy.
    bool haveValues = row < list->rowCount();
    for (int c = 0; c < columns; ++c) {
        const QVariant caption = list->headerData(c, Qt::Horizontal, Qt::DisplayRole);
        // A column without a caption is left out of every list alike, so indexes count the
        // captioned columns and not the model's: with captions A, none, B, field 1 is B.
        if (!caption.isValid())
            continue;
        // Names and texts are appended to what the item holds, so an item used before needs Clear
        // first, or its fields would no longer line up with the new cells.
        m_fieldNames.append(caption.toString().left(255));
        const QModelIndex idx = list->index(row, c);
        // The edit text is the whole value; the display text may be a "[Too long data]" stand-in.
        const QString full = idx.data(Qt::EditRole).toString();
        m_values.append(full);
        // The value with its kind where the list keeps it: NULL and bytes stay apart from the
        // texts "[Null]" and hexadecimal digits they are shown as.
        cells.push_back(ValueOf(idx.data(KQ_ROLE_VALUE), KQValue::Text(full)));
        originals.push_back(ValueOf(idx.data(KQ_ROLE_ORIGINAL_VALUE), KQValue()));
        const QVariant kind = idx.data(KQ_ROLE_CELL_KIND);
        // An invalid QVariant turns into 0, so validity is tested first to keep a missing answer
        // from being read as a cell kind.
        notRead.push_back(kind.isValid() &&
                          kind.toInt() == static_cast<int>(KQRowCellKind::NotRead));
    }
    InitPropertyCount();
    // Dropped before the early returns below, so that a list without whole rows can't leave the
    // copy of an earlier row behind.
    m_rowCopy.reset();
    if (!haveValues)
        return;
    const QModelIndex first = list->index(row, 0);
    const QVariant number = first.data(KQ_ROLE_ROW_NUMBER);
    const bool wholeRows = number.isValid() || first.data(KQ_ROLE_VALUE).isValid();
    if (!wholeRows)
        return;
    KQDataRowCopy copy;
    copy.cells = std::move(cells);
    copy.originalValues = std::move(originals);
    // The flags are kept only if at least one is set, since an empty vector already means that
    // every cell was read.
    if (std::find(notRead.begin(), notRead.end(), true) != notRead.end())
        copy.notRead = std::move(notRead);
    // A list that gives values but no row number gets the model's own row as the number. Mark and
    // state fall back to 0 in the same case, as toInt does for an invalid QVariant.
    copy.rowNumber = number.isValid() ? number.toInt() : row;
    copy.mark = first.data(KQ_ROLE_MARK).toInt();
    copy.state = first.data(KQ_ROLE_ROW_STATE).toInt();
    m_rowCopy = std::move(copy);
}

void KQDataRowItem::SetRow(const QStringList& fieldNames, const KQDataRowCopy& row)
{
    m_fieldNames = fieldNames;
    m_values.clear();
    // The texts are made from the cells, so their count follows row.cells and may differ from the
    // count of names; the getters check each list by its own size.
    for (const KQValue& v : row.cells)
        m_values.append(v.displayText());
    m_rowCopy = row;
    InitPropertyCount();
}

const KQValue* KQDataRowItem::GetCell(int index) const
{
    if (!m_rowCopy || index < 0 || index >= static_cast<int>(m_rowCopy->cells.size()))
        return nullptr;
    // The pointer leads into the row copy: SetCell changes the value behind it, and loading or
    // setting another row makes it dangle.
    return &m_rowCopy->cells[static_cast<size_t>(index)];
}

bool KQDataRowItem::IsNotRead(int index) const
{
    // With an empty notRead the size test fails and the answer is false, which is right for a
    // fully read row.
    return m_rowCopy && index >= 0 && index < static_cast<int>(m_rowCopy->notRead.size()) &&
           m_rowCopy->notRead[static_cast<size_t>(index)];
}

bool KQDataRowItem::SetCell(int index, const KQValue& value)
{
    if (!m_rowCopy || index < 0 || index >= static_cast<int>(m_rowCopy->cells.size()))
        return false;
    m_rowCopy->cells[static_cast<size_t>(index)] = value;
    // The texts can be shorter than the cells, for instance after Clear, which empties them but
    // not the row copy.
    if (index < m_values.size())
        m_values[index] = value.displayText();
    return true;
}

int KQDataRowItem::InsertCompareColumns(KQItemListModel* list, const QString& leftCaption,
                                        const QString& rightCaption) const
{
    if (!list)
        return 0;
    list->InsertColumn(0, QStringLiteral("Fields Names"), Qt::AlignLeft, 80);
    list->InsertColumn(1, QStringLiteral(" '%1'").arg(leftCaption), Qt::AlignLeft, 80);
    list->InsertColumn(2, QStringLiteral(" '%1'").arg(rightCaption), Qt::AlignLeft, 80);
    return list->InsertColumn(3, QStringLiteral("Fields Names"), Qt::AlignLeft, 80) == 3 ? 1 : 0;
}

bool KQDataCellsEqual(const KQValue& l, const KQValue& r, const KQComparisonOptions& o)
{
    return KQCompareValueTexts(l, r, nullptr, nullptr, o) == 0;
}

void KQDataRowItem::FillCompareList(KQItemListModel* list, const KQPropertyItem* other,
                                    const KQComparisonOptions& o) const
{
    if (!list)
        return;
    const auto* right = dynamic_cast<const KQDataRowItem*>(other);
    const qsizetype rightNames = right ? right->m_fieldNames.size() : 0;
    // The longer side decides: 3 fields against 5 give five rows, the last two with an empty name
    // on the shorter side.
    const qsizetype count = std::max(m_fieldNames.size(), rightNames);
    auto cellAt = [](const KQDataRowItem* item, qsizetype i) -> const KQValue* {
        if (!item || !item->m_rowCopy || i >= static_cast<qsizetype>(item->m_rowCopy->cells.size()))
            return nullptr;
        return &item->m_rowCopy->cells[static_cast<size_t>(i)];
    };
    auto shown = [](const KQValue* v) {
        if (!v)
            return QString();
        const QString t = v->displayText();
        return t.size() > 511 ? QString::fromLatin1(KQ_TOO_LONG_TEXT) : t;
    };
    for (qsizetype i = 0; i < count; ++i) {
        const KQValue* lv = cellAt(this, i);
        const KQValue* rv = cellAt(right, i);
        bool equal;
        // A cell missing on both sides is no difference, a cell missing on one side is one,
        // whatever the options say.
        if (!lv || !rv)
            equal = !lv && !rv;
        else
            equal = KQCompareValueTexts(*lv, *rv, ColumnAt(i), right ? right->ColumnAt(i) : nullptr,
                                        o) == 0;
        const int row = list->InsertItem(static_cast<int>(i), GetPropertyName(static_cast<int>(i)),
                                         -1, equal ? 0 : KQ_MARK_DIFFERENT);
        list->SetItemText(row, 1, shown(lv));
        list->SetItemText(row, 2, shown(rv));
        list->SetItemText(row, 3, right ? right->GetPropertyName(static_cast<int>(i)) : QString());
    }
}

void KQDataRowItem::SetCompareCaptions(KQItemListModel* list, const KQPropertyItem* left,
                                       const KQPropertyItem* right) const
{
    // The captions are fixed texts, so it is enough that both items exist; their type doesn't
    // matter.
    if (list && left && right)
        KQSetCompareColumnCaptions(list, QStringLiteral("DATA"), QStringLiteral("DATA"));
}

void KQDataRowItem::InsertListColumns(KQItemListModel* list) const
{
    if (!list)
        return;
    for (qsizetype i = 0; i < m_fieldNames.size(); ++i)
        list->InsertColumn(static_cast<int>(i), m_fieldNames[i], Qt::AlignLeft, 80);
}

void KQDataRowItem::InsertMarkedListColumns(KQItemListModel* list) const
{
    if (!list)
        return;
    list->InsertColumn(0, QString(), Qt::AlignLeft, 80);
    // Column 0 is the blank one for the mark, so field i goes to column i + 1.
    for (qsizetype i = 0; i < m_fieldNames.size(); ++i)
        list->InsertColumn(static_cast<int>(i + 1), m_fieldNames[i], Qt::AlignLeft, 80);
}

// ---- stored procedure ----------------------------------------------------------------------

KQProcedureItem::KQProcedureItem() : KQPropertyItem(1, KQ_ITEM_PROCEDURE) {}

QString KQProcedureItem::GetPropertyName(int index) const
{
    return index == 0 ? KQGetPropertyTableName(22) : QString();
}

QString KQProcedureItem::GetPropertyValue(int index) const
{
    return index == 0 ? m_body : QString();
}

void KQProcedureItem::Clear()
{
    m_name.clear();
    m_body.clear();
}

void KQProcedureItem::TrimValues()
{
    m_name = TrimRight(m_name);
    m_body = TrimRight(m_body);
}

void KQProcedureItem::FillCompareList(KQItemListModel* list, const KQPropertyItem* other,
                                      const KQComparisonOptions& o) const
{
    const auto* r = dynamic_cast<const KQProcedureItem*>(other);
    if (!list || !r)
        return;
    // Only the body decides; the names of the two procedures may differ without a mark. The row
    // carries the caption and the mark, not the body texts.
    const bool differ = !TextsEqual(m_body, r->m_body, o.nProcCaseSensitive);
    list->InsertItem(0, GetPropertyName(0), -1, differ ? KQ_MARK_DIFFERENT : 0);
    AddEmptyRow(list, 1);
}

void KQProcedureItem::SetCompareCaptions(KQItemListModel* list, const KQPropertyItem* left,
                                         const KQPropertyItem* right) const
{
    const auto* l = dynamic_cast<const KQProcedureItem*>(left);
    const auto* r = dynamic_cast<const KQProcedureItem*>(right);
    if (list && l && r)
        KQSetCompareColumnCaptions(list, l->m_name, r->m_name);
}

void KQProcedureItem::InsertListColumns(KQItemListModel* list) const
{
    if (list)
        list->InsertColumn(0, GetPropertyName(0), Qt::AlignLeft, 80);
}

void KQProcedureItem::InsertMarkedListColumns(KQItemListModel* list) const
{
    if (!list)
        return;
    list->InsertColumn(0, QString(), Qt::AlignHCenter, 80);
    list->InsertColumn(1, GetPropertyName(0), Qt::AlignLeft, 80);
}
