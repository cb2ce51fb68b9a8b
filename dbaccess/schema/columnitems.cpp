#include "dbaccess/schema/columnitems.h"

KQColumnItem::KQColumnItem() : KQPropertyItem(7, KQ_ITEM_COLUMN) {}

QString KQColumnItem::GetPropertyName(int index) const
{
    return index >= 0 && index < 7 ? KQGetPropertyTableName(index) : QString();
}

QString KQColumnItem::GetPropertyValue(int index) const
{
    switch (index) {
    case 0: return m_columnName;
    case 1: return m_dataType;
    case 2: return m_length;
    case 3: return m_precision;
    case 4: return m_scale;
    case 5: return m_allowNulls;
    case 6: return m_defaultValue;
    default: return QString();
    }
}

void KQColumnItem::Clear()
{
    m_columnName.clear();
    m_dataType.clear();
    m_length.clear();
    m_scale.clear();
    m_precision.clear();
    m_allowNulls.clear();
    m_defaultValue.clear();
    m_sqlType = 0;
    m_sqlDataType = 0;
}

void KQColumnItem::TrimValues()
{
    for (QString* s : {&m_columnName, &m_dataType, &m_length, &m_scale, &m_precision,
                       &m_allowNulls, &m_defaultValue})
        *s = TrimRight(*s);
}

KQColumnItem& KQColumnItem::CopyFrom(const KQColumnItem& other)
{
    if (this != &other) {
        m_ordinal = other.m_ordinal;
        m_columnName = other.m_columnName;
        m_dataType = other.m_dataType;
        m_length = other.m_length;
        m_scale = other.m_scale;
        m_precision = other.m_precision;
        m_allowNulls = other.m_allowNulls;
        m_defaultValue = other.m_defaultValue;
        m_sqlType = other.m_sqlType;
        m_sqlDataType = other.m_sqlDataType;
    }
    return *this;
}

void KQColumnItem::Assign(const KQColumnItem* other)
{
    if (other)
        CopyFrom(*other);
}

namespace {

// Allow-nulls as the detail list shows it: "N" for "N" or a placeholder without a name.
QString shownNullable(const KQColumnItem& c)
{
    return c.m_allowNulls == QLatin1String("N") || c.m_columnName.isEmpty()
               ? QStringLiteral("N")
               : QStringLiteral("Y");
}

} // namespace

int KQColumnItem::IsEqual(const KQColumnItem* other, int checkOrdinal,
                          const KQComparisonOptions& o) const
{
    if (!other)
        return 0;
    if (checkOrdinal == 1 && m_ordinal != other->m_ordinal)
        return 0;
    const std::int32_t cs = o.nColCaseSensitive;
    if (o.nColName && !TextsEqual(m_columnName, other->m_columnName, cs))
        return 0;
    if (o.nColType && !TextsEqual(m_dataType, other->m_dataType, cs))
        return 0;
    if (o.nColLength && !TextsEqual(m_length, other->m_length, cs))
        return 0;
    if (o.nColPrecision && !TextsEqual(m_precision, other->m_precision, cs))
        return 0;
    if (o.nColScale && !TextsEqual(m_scale, other->m_scale, cs))
        return 0;
    if (o.nColNullable && !TextsEqual(m_allowNulls, other->m_allowNulls, cs))
        return 0;
    if (o.nColDefault && !TextsEqual(m_defaultValue, other->m_defaultValue, cs))
        return 0;
    return 1;
}

void KQColumnItem::FillCompareList(KQItemListModel* list, const KQPropertyItem* other,
                                   const KQComparisonOptions& options) const
{
    FillCompareList(list, dynamic_cast<const KQColumnItem*>(other), options);
}

void KQColumnItem::FillCompareList(KQItemListModel* list, const KQColumnItem* other,
                                   const KQComparisonOptions& o) const
{
    if (!list)
        return;
    static const KQColumnItem empty;
    const KQColumnItem& r = other ? *other : empty;
    const std::int32_t cs = o.nColCaseSensitive;
    struct RowDef
    {
        const QString& left;
        const QString& right;
        std::int32_t flag;
    };
    const RowDef rows[5] = {{m_columnName, r.m_columnName, o.nColName},
                            {m_dataType, r.m_dataType, o.nColType},
                            {m_length, r.m_length, o.nColLength},
                            {m_precision, r.m_precision, o.nColPrecision},
                            {m_scale, r.m_scale, o.nColScale}};
    for (int i = 0; i < 5; ++i)
        AddDetailRow(list, i, GetPropertyName(i), rows[i].left, rows[i].right,
                     rows[i].flag && !TextsEqual(rows[i].left, rows[i].right, cs));
    const QString ln = shownNullable(*this);
    const QString rn = shownNullable(r);
    AddDetailRow(list, 5, GetPropertyName(5), ln, rn, o.nColNullable && ln != rn);
    AddDetailRow(list, 6, GetPropertyName(6), m_defaultValue, r.m_defaultValue,
                 o.nColDefault && !TextsEqual(m_defaultValue, r.m_defaultValue, cs));
    AddEmptyRow(list, 7);
}

void KQColumnItem::SetCompareCaptions(KQItemListModel* list, const KQPropertyItem* left,
                                      const KQPropertyItem* right) const
{
    const auto* l = dynamic_cast<const KQColumnItem*>(left);
    const auto* r = dynamic_cast<const KQColumnItem*>(right);
    if (list && l && r)
        KQSetCompareColumnCaptions(list, l->m_columnName, r->m_columnName);
}

void KQColumnItem::InsertListColumns(KQItemListModel* list) const
{
    if (!list)
        return;
    for (int i = 0; i < 7; ++i)
        list->InsertColumn(i, GetPropertyName(i), i == 5 ? Qt::AlignHCenter : Qt::AlignLeft, 80);
}

void KQColumnItem::InsertMarkedListColumns(KQItemListModel* list) const
{
    if (!list)
        return;
    list->InsertColumn(0, QString(), Qt::AlignHCenter, 80);
    for (int i = 0; i < 7; ++i)
        list->InsertColumn(i + 1, GetPropertyName(i), i == 5 ? Qt::AlignHCenter : Qt::AlignLeft,
                           80);
}

void KQColumnArray::AddColumn(const KQColumnItem* column)
{
    if (!column)
        return;
    auto item = std::make_unique<KQColumnItem>();
    item->CopyFrom(*column);
    item->m_ordinal = static_cast<std::int16_t>(GetSize() + 1);
    Add(std::move(item));
}

void KQColumnArray::AddOrigColumn(KQOrigColumn column)
{
    column.ordinal = static_cast<std::int16_t>(m_orig.size() + 1);
    m_orig.push_back(std::make_unique<KQOrigColumn>(std::move(column)));
}

void KQColumnArray::DeleteAll()
{
    KQItemArray<KQColumnItem>::DeleteAll();
    m_items.shrink_to_fit();
    m_orig.clear();
    m_orig.shrink_to_fit();
}

KQOrigColumn* KQColumnArray::GetOrigAt(int index) const
{
    return index >= 0 && index < GetOrigCount() ? m_orig[static_cast<size_t>(index)].get()
                                                : nullptr;
}

void KQColumnArray::RemoveOrigAt(int index)
{
    if (index >= 0 && index < GetOrigCount())
        m_orig.erase(m_orig.begin() + index);
}

KQOrigColumn* KQColumnArray::FindOrigColumn(const QString& name) const
{
    for (auto it = m_orig.rbegin(); it != m_orig.rend(); ++it)
        if ((*it)->columnName.compare(name, Qt::CaseSensitive) == 0)
            return it->get();
    return nullptr;
}

void KQColumnArray::RemoveOrigColumn(const QString& name)
{
    for (int i = GetOrigCount() - 1; i >= 0; --i)
        if (m_orig[static_cast<size_t>(i)]->columnName.compare(name, Qt::CaseSensitive) == 0) {
            RemoveOrigAt(i);
            return;
        }
}

void KQColumnArray::SortColumns(int mode)
{
    SortColumns(mode, false);
}

void KQColumnArray::SortColumns(int mode, bool caseSensitive)
{
    if (mode == 1) {
        StableSort([](const KQColumnItem& a, const KQColumnItem& b) {
            return a.m_ordinal < b.m_ordinal;
        });
        return;
    }
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    StableSort([cs](const KQColumnItem& a, const KQColumnItem& b) {
        return a.m_columnName.compare(b.m_columnName, cs) < 0;
    });
}

void KQColumnArray::SortOrigColumns(int mode)
{
    auto less = mode == 1 ? +[](const KQOrigColumn& a, const KQOrigColumn& b) {
        return a.ordinal < b.ordinal;
    } : +[](const KQOrigColumn& a, const KQOrigColumn& b) {
        return a.columnName.compare(b.columnName, Qt::CaseInsensitive) < 0;
    };
    std::stable_sort(m_orig.begin(), m_orig.end(),
                     [&](const std::unique_ptr<KQOrigColumn>& a,
                         const std::unique_ptr<KQOrigColumn>& b) { return less(*a, *b); });
}
