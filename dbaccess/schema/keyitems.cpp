/*
 * Compares primary keys, indexes and foreign keys property by property and lists them with the
 * differing rows marked. Each item type has a yes-or-no comparison and a FillCompareList that
 * apply the same tests under the same options, so a changed test has to change in both, or the
 * marks will contradict the verdict. Index parts and foreign key attributes come from one function
 * each, PartRows and AttributeRows, whose rows carry their own verdict for both callers.
 * Properties are reached by index, and names, values and option flags must keep the same order.
 * The arrays hold copies of the records added to them.
 */
#include "dbaccess/schema/keyitems.h"

#include "dbaccess/dbms/dbmsrules.h"

#include <array>

// ---- primary key ---------------------------------------------------------------------------

KQPrimaryKeyItem::KQPrimaryKeyItem() : KQPropertyItem(3, KQ_ITEM_PRIMARY_KEY) {}

QString KQPrimaryKeyItem::GetPropertyName(int index) const
{
    // The three captions are entries 7 to 9 of the shared name table, in the order of
    // GetPropertyValue.
    return index >= 0 && index < 3 ? KQGetPropertyTableName(7 + index) : QString();
}

QString KQPrimaryKeyItem::GetPropertyValue(int index) const
{
    switch (index) {
    case 0: return m_keySeq;
    case 1: return m_pkName;
    case 2: return m_columnName;
    default: return QString();
    }
}

void KQPrimaryKeyItem::Clear()
{
    m_keySeq.clear();
    m_pkName.clear();
    m_columnName.clear();
    m_tableName.clear();
}

void KQPrimaryKeyItem::TrimValues()
{
    for (QString* s : {&m_keySeq, &m_pkName, &m_columnName, &m_tableName})
        *s = TrimRight(*s);
}

void KQPrimaryKeyItem::CopyFrom(const KQPrimaryKeyItem& record)
{
    // The DBMS type is copied with the texts because NameOrder needs it to judge the names.
    m_keySeq = record.m_keySeq;
    m_pkName = record.m_pkName;
    m_columnName = record.m_columnName;
    m_tableName = record.m_tableName;
    m_dbType = record.m_dbType;
}

int KQPrimaryKeyItem::Differs(const KQPrimaryKeyItem* other, const KQComparisonOptions& o) const
{
    // The sense is the reverse of IsEqual in the index and foreign key items: 1 means different
    // here, and a missing other side counts as different.
    if (!other)
        return 1;
    const std::int32_t cs = o.nPkCaseSensitive;
    // The position in the key is compared under any options; name and column count only when their
    // option is on. The case option applies to all three.
    if (!TextsEqual(m_keySeq, other->m_keySeq, cs))
        return 1;
    if (o.nPkName && NameOrder(*other, cs != 0) != 0)
        return 1;
    if (o.nPkColumn && !TextsEqual(m_columnName, other->m_columnName, cs))
        return 1;
    return 0;
}

int KQPrimaryKeyItem::NameOrder(const KQPrimaryKeyItem& other, bool caseSensitive) const
{
    // This test has to come first. Names that count as alike for the two DBMS may be spelled
    // differently, and the plain comparison below would return non-zero for them, which Differs
    // would report as a difference.
    if (KQKeyNamesAlike(m_dbType, m_tableName, m_pkName, other.m_dbType, other.m_tableName,
                        other.m_pkName, caseSensitive))
        return 0;
    return m_pkName.compare(other.m_pkName, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

void KQPrimaryKeyItem::FillCompareList(KQItemListModel* list, const KQPropertyItem* other,
                                       const KQComparisonOptions& o) const
{
    if (!list)
        return;
    // Stands in for a missing other side or one of another item type, so the rows are still made,
    // with blanks on the right: a sequence of "1" against "" is marked.
    static const KQPrimaryKeyItem empty;
    const auto* p = dynamic_cast<const KQPrimaryKeyItem*>(other);
    const KQPrimaryKeyItem& r = p ? *p : empty;
    const std::int32_t cs = o.nPkCaseSensitive;
    // These three rows repeat the tests of Differs one for one. A difference whose option is off
    // is still shown, only without a mark.
    AddDetailRow(list, 0, GetPropertyName(0), m_keySeq, r.m_keySeq,
                 !TextsEqual(m_keySeq, r.m_keySeq, cs));
    AddDetailRow(list, 1, GetPropertyName(1), m_pkName, r.m_pkName,
                 o.nPkName && NameOrder(r, cs != 0) != 0);
    AddDetailRow(list, 2, GetPropertyName(2), m_columnName, r.m_columnName,
                 o.nPkColumn && !TextsEqual(m_columnName, r.m_columnName, cs));
    AddEmptyRow(list, 3);
}

void KQPrimaryKeyItem::SetCompareCaptions(KQItemListModel* list, const KQPropertyItem* left,
                                          const KQPropertyItem* right) const
{
    const auto* l = dynamic_cast<const KQPrimaryKeyItem*>(left);
    const auto* r = dynamic_cast<const KQPrimaryKeyItem*>(right);
    if (list && l && r)
        KQSetCompareColumnCaptions(list, l->m_tableName, r->m_tableName);
}

void KQPrimaryKeyItem::InsertListColumns(KQItemListModel* list) const
{
    if (!list)
        return;
    for (int i = 0; i < 3; ++i)
        list->InsertColumn(i, GetPropertyName(i), Qt::AlignLeft, 80);
}

void KQPrimaryKeyItem::InsertMarkedListColumns(KQItemListModel* list) const
{
    if (!list)
        return;
    // The blank column for the mark comes first and moves each property one column to the right.
    list->InsertColumn(0, QString(), Qt::AlignLeft, 80);
    for (int i = 0; i < 3; ++i)
        list->InsertColumn(i + 1, GetPropertyName(i), Qt::AlignLeft, 80);
}

// ---- index ---------------------------------------------------------------------------------

KQIndexItem::KQIndexItem() : KQPropertyItem(5, KQ_ITEM_INDEX) {}

QString KQIndexItem::GetPropertyName(int index) const
{
    // The condition is a sixth property outside the run of 10 to 14 used for the first five.
    // Entries from 15 on belong to the foreign key, so it has an entry of its own.
    if (index == 5)
        return KQGetPropertyTableName(23);
    return index >= 0 && index < 5 ? KQGetPropertyTableName(10 + index) : QString();
}

QString KQIndexItem::GetPropertyValue(int index) const
{
    switch (index) {
    case 0: return m_indexName;
    case 1: return m_columnName;
    case 2: return m_indexOwner;
    case 3: return m_unique;
    case 4: return m_sortType;
    case 5: return m_condition;
    default: return QString();
    }
}

void KQIndexItem::Clear()
{
    m_indexName.clear();
    m_indexOwner.clear();
    m_unique.clear();
    m_columnName.clear();
    m_sortType.clear();
    m_condition.clear();
    m_catalogName.clear();
    m_ofConstraint = false;
    // The DBMS type is reset too, which the Clear of the other two key items doesn't do; a reused
    // index item needs its type set again before it is compared.
    m_dbType = 0;
    m_included = false;
    m_kind.clear();
    m_prefixLength.clear();
    for (QString* t : {&m_collation, &m_nulls, &m_nullsNotDistinct, &m_deferrable, &m_ignored})
        t->clear();
}

void KQIndexItem::TrimValues()
{
    for (QString* s : {&m_indexName, &m_indexOwner, &m_unique, &m_columnName, &m_sortType,
                       &m_condition})
        *s = TrimRight(*s);
}

void KQIndexItem::CopyFrom(const KQIndexItem& other)
{
    // Assign and KQIndexArray::AddIndex both copy through here, so a field added to the item must
    // be added to this list, or it will be lost on the way into an array.
    m_indexName = other.m_indexName;
    m_indexOwner = other.m_indexOwner;
    m_unique = other.m_unique;
    m_columnName = other.m_columnName;
    m_sortType = other.m_sortType;
    m_condition = other.m_condition;
    m_dbType = other.m_dbType;
    m_catalogName = other.m_catalogName;
    m_ofConstraint = other.m_ofConstraint;
    m_included = other.m_included;
    m_kind = other.m_kind;
    m_prefixLength = other.m_prefixLength;
    m_collation = other.m_collation;
    m_nulls = other.m_nulls;
    m_nullsNotDistinct = other.m_nullsNotDistinct;
    m_deferrable = other.m_deferrable;
    m_ignored = other.m_ignored;
}

void KQIndexItem::Assign(const KQIndexItem* record)
{
    // A null record leaves the item as it was; it isn't cleared.
    if (record)
        CopyFrom(*record);
}

int KQIndexItem::IsEqual(const KQIndexItem* other, const KQComparisonOptions& o) const
{
    // 1 means equal. A missing other index is never equal, even with all options off.
    if (!other)
        return 0;
    const KQIndexCompareFlags& f = o.IndexFlags;
    const std::int32_t cs = f.nCaseSensitive;
    // Both names go through KQNameBothHold with the same pair of DBMS types, so they are compared
    // in the form it gives for that pair and not as read. FillCompareList does the same for row 0.
    if (f.nName && !TextsEqual(KQNameBothHold(m_dbType, other->m_dbType, m_indexName),
                               KQNameBothHold(m_dbType, other->m_dbType, other->m_indexName), cs))
        return 0;
    if (f.nColumn && !TextsEqual(m_columnName, other->m_columnName, cs))
        return 0;
    if (f.nOwner && !KQIndexOwnersAlike(m_dbType, m_indexOwner, other->m_dbType,
                                        other->m_indexOwner, cs != 0))
        return 0;
    if (f.nUnique && !TextsEqual(m_unique, other->m_unique, cs))
        return 0;
    if (f.nSortType && !TextsEqual(m_sortType, other->m_sortType, cs))
        return 0;
    // A partial index is another index than a whole one.
    if (!KQIndexConditionsAlike(m_condition, other->m_condition))
        return 0;
    // The rows are the ones FillCompareList shows, so an index with a marked part can't come out
    // as equal here.
    for (const PartRow& row : PartRows(*other, o))
        if (row.differs)
            return 0;
    return 1;
}

namespace {

// A B-tree is what a DBMS makes when no kind is named.
QString KindMeaning(const QString& kind)
{
    // An empty kind, "btree" and "BTREE" all give "BTREE" and therefore compare equal.
    return kind.isEmpty() ? QStringLiteral("BTREE") : kind.toUpper();
}

} // namespace

std::vector<KQIndexItem::PartRow> KQIndexItem::PartRows(const KQIndexItem& other,
                                                        const KQComparisonOptions& o) const
{
    const KQIndexCompareFlags& f = o.IndexFlags;
    const QString yes = QStringLiteral("YES");
    std::vector<PartRow> rows;
    // The row appears as soon as one side is an included column. Two included sides give "YES" and
    // "YES" without a mark; one alone is marked if columns are compared.
    if (m_included || other.m_included)
        rows.push_back({QStringLiteral("Included"), m_included ? yes : QString(),
                        other.m_included ? yes : QString(),
                        f.nColumn != 0 && m_included != other.m_included});
    // The raw kinds are shown but their meanings are compared: "" against "btree" gives an
    // unmarked row, "" against "HASH" a marked one when the unique option is on.
    if (!m_kind.isEmpty() || !other.m_kind.isEmpty())
        rows.push_back({QStringLiteral("Kind"), m_kind, other.m_kind,
                        f.nUnique != 0 && KindMeaning(m_kind) != KindMeaning(other.m_kind)});
    // Compared as text and across different DBMS too, so "" against "10" is a difference when
    // columns are compared.
    if (!m_prefixLength.isEmpty() || !other.m_prefixLength.isEmpty())
        rows.push_back({QStringLiteral("Prefix Length"), m_prefixLength, other.m_prefixLength,
                        f.nColumn != 0 && m_prefixLength != other.m_prefixLength});
    // The facts a DBMS of its own holds: compared where both sides' DBMS is the same (another
    // DBMS has no such thing to be told apart by).
    const bool sameDbms = m_dbType == other.m_dbType;
    // One line of the table below: the caption, the field as a pointer to member, so one loop can
    // read it from both items, and the option that lets it count.
    struct Def
    {
        const char* caption;
        const QString KQIndexItem::*member;
        std::int32_t flag;
    };
    const Def defs[] = {
        {"Part Collation", &KQIndexItem::m_collation, f.nColumn},
        {"Nulls Order", &KQIndexItem::m_nulls, f.nSortType},
        {"Nulls Not Distinct", &KQIndexItem::m_nullsNotDistinct, f.nUnique},
        {"Deferrable", &KQIndexItem::m_deferrable, f.nUnique},
        {"Ignored", &KQIndexItem::m_ignored, f.nUnique},
    };
    for (const Def& d : defs) {
        const QString& left = this->*d.member;
        const QString& right = other.*d.member;
        // A fact that neither side holds gets no row, which keeps the list short and makes its
        // length vary.
        if (left.isEmpty() && right.isEmpty())
            continue;
        // Between items of one DBMS an empty text against a filled one is a difference. Between
        // two DBMS the row is shown for information and stays unmarked, even if both sides are
        // filled.
        rows.push_back({QString::fromLatin1(d.caption), left, right,
                        d.flag != 0 && sameDbms &&
                            left.compare(right, Qt::CaseInsensitive) != 0});
    }
    return rows;
}

void KQIndexItem::FillCompareList(KQItemListModel* list, const KQPropertyItem* other,
                                  const KQComparisonOptions& o) const
{
    if (!list)
        return;
    static const KQIndexItem empty;
    const auto* p = dynamic_cast<const KQIndexItem*>(other);
    const KQIndexItem& r = p ? *p : empty;
    const KQIndexCompareFlags& f = o.IndexFlags;
    // The order is that of GetPropertyValue, since the loop uses one index for both. The condition
    // has no flag and is handled after the loop.
    const std::int32_t flags[5] = {f.nName, f.nColumn, f.nOwner, f.nUnique, f.nSortType};
    for (int i = 0; i < 5; ++i) {
        const QString lv = GetPropertyValue(i);
        const QString rv = r.GetPropertyValue(i);
        // Owner and name have rules of their own, as in IsEqual; the other three properties are
        // compared as plain texts. Comparing them all as texts would mark rows of indexes that
        // IsEqual calls equal.
        const bool alike =
            i == 2   ? KQIndexOwnersAlike(m_dbType, lv, r.m_dbType, rv, f.nCaseSensitive != 0)
            : i == 0 ? TextsEqual(KQNameBothHold(m_dbType, r.m_dbType, lv),
                                  KQNameBothHold(m_dbType, r.m_dbType, rv), f.nCaseSensitive)
                     : TextsEqual(lv, rv, f.nCaseSensitive);
        AddDetailRow(list, i, GetPropertyName(i), lv, rv, flags[i] && !alike);
    }
    // This row is added even if both conditions are empty, so the part rows below can start at the
    // fixed row 6.
    AddDetailRow(list, 5, GetPropertyName(5), m_condition, r.m_condition,
                 !KQIndexConditionsAlike(m_condition, r.m_condition));
    int row = 6;
    // The number of parts varies, so the row is counted on: with Kind and Ignored present they
    // take rows 6 and 7, and the empty row becomes 8.
    for (const PartRow& part : PartRows(r, o))
        AddDetailRow(list, row++, part.caption, part.left, part.right, part.differs);
    AddEmptyRow(list, row);
}

void KQIndexItem::SetCompareCaptions(KQItemListModel* list, const KQPropertyItem* left,
                                     const KQPropertyItem* right) const
{
    const auto* l = dynamic_cast<const KQIndexItem*>(left);
    const auto* r = dynamic_cast<const KQIndexItem*>(right);
    if (list && l && r)
        KQSetCompareColumnCaptions(list, l->m_columnName, r->m_columnName);
}

void KQIndexItem::InsertListColumns(KQItemListModel* list) const
{
    if (!list)
        return;
    // Six columns, so that the condition is listed too, although the constructor passes a property
    // count of 5. Column 3, the unique flag, is centred.
    for (int i = 0; i < 6; ++i)
        list->InsertColumn(i, GetPropertyName(i), i == 3 ? Qt::AlignHCenter : Qt::AlignLeft, 80);
}

void KQIndexItem::InsertMarkedListColumns(KQItemListModel* list) const
{
    if (!list)
        return;
    list->InsertColumn(0, QString(), Qt::AlignHCenter, 80);
    // The alignment goes by the property index i, not by the column, so the unique flag is still
    // centred when it moves to column 4.
    for (int i = 0; i < 6; ++i)
        list->InsertColumn(i + 1, GetPropertyName(i), i == 3 ? Qt::AlignHCenter : Qt::AlignLeft,
                           80);
}

// ---- foreign key ---------------------------------------------------------------------------

KQForeignKeyItem::KQForeignKeyItem() : KQPropertyItem(7, KQ_ITEM_FOREIGN_KEY) {}

QString KQForeignKeyItem::GetPropertyName(int index) const
{
    // Entries 15 to 21 of the shared name table, in the order of GetPropertyValue.
    return index >= 0 && index < 7 ? KQGetPropertyTableName(15 + index) : QString();
}

QString KQForeignKeyItem::GetPropertyValue(int index) const
{
    switch (index) {
    case 0: return m_fkName;
    case 1: return m_pkTable;
    case 2: return m_pkColumn;
    case 3: return m_fkTable;
    case 4: return m_fkColumn;
    case 5: return m_updateRule;
    case 6: return m_deleteRule;
    default: return QString();
    }
}

void KQForeignKeyItem::Clear()
{
    for (QString* s : {&m_fkName, &m_pkSchema, &m_pkTable, &m_pkColumn, &m_fkSchema, &m_fkTable,
                       &m_fkColumn, &m_updateRule, &m_deleteRule, &m_deferrable, &m_match,
                       &m_deleteColumns})
        s->clear();
}

void KQForeignKeyItem::TrimValues()
{
    for (QString* s : {&m_fkName, &m_pkSchema, &m_pkTable, &m_pkColumn, &m_fkSchema, &m_fkTable,
                       &m_fkColumn, &m_updateRule, &m_deleteRule})
        *s = TrimRight(*s);
}

void KQForeignKeyItem::Assign(const KQForeignKeyItem* record)
{
    if (!record || record == this)
        return;
    // As with the index item, a new field must be added here to reach the array, because
    // AddForeignKey copies through this method.
    m_fkName = record->m_fkName;
    m_pkSchema = record->m_pkSchema;
    m_pkTable = record->m_pkTable;
    m_pkColumn = record->m_pkColumn;
    m_fkSchema = record->m_fkSchema;
    m_fkTable = record->m_fkTable;
    m_fkColumn = record->m_fkColumn;
    m_updateRule = record->m_updateRule;
    m_deleteRule = record->m_deleteRule;
    m_dbType = record->m_dbType;
    m_deferrable = record->m_deferrable;
    m_match = record->m_match;
    m_deleteColumns = record->m_deleteColumns;
}

namespace {
std::array<std::int32_t, 7> foreignKeyFlags(const KQForeignKeyCompareFlags& f)
{
    // The position of each flag is the property index in GetPropertyValue; IsEqual and
    // FillCompareList pair them by that index, so neither order may change alone.
    return {f.nName, f.nPrimaryTable, f.nPrimaryColumn, f.nForeignTable, f.nForeignColumn,
            f.nUpdateRule, f.nDeleteRule};
}
} // namespace

int KQForeignKeyItem::IsEqual(const KQForeignKeyItem* other, const KQComparisonOptions& o) const
{
    if (!other)
        return 0;
    const auto flags = foreignKeyFlags(o.ForeignKeyFlags);
    // A property whose option is off is skipped. The attribute rows after this loop can still make
    // the keys unequal.
    for (int i = 0; i < 7; ++i)
        if (flags[static_cast<size_t>(i)] && !PropertyAlike(i, *other, o))
            return 0;
    for (const AttributeRow& row : AttributeRows(*other, o))
        if (row.differs)
            return 0;
    return 1;
}

std::vector<KQForeignKeyItem::AttributeRow>
KQForeignKeyItem::AttributeRows(const KQForeignKeyItem& other, const KQComparisonOptions& o) const
{
    const bool sameDbms = m_dbType == other.m_dbType;
    struct Def
    {
        const char* caption;
        const QString KQForeignKeyItem::*member;
        bool flag;
    };
    // The first two attributes have no option and count under any settings; the columns that a
    // delete sets follow the option for the delete rule.
    const Def defs[] = {
        {"Deferrable", &KQForeignKeyItem::m_deferrable, true},
        {"Match", &KQForeignKeyItem::m_match, true},
        {"Delete Sets", &KQForeignKeyItem::m_deleteColumns, o.ForeignKeyFlags.nDeleteRule != 0},
    };
    std::vector<AttributeRow> rows;
    for (const Def& d : defs) {
        const QString& left = this->*d.member;
        const QString& right = other.*d.member;
        if (left.isEmpty() && right.isEmpty())
            continue;
        // A DBMS that has no such clause is not told apart by it (MariaDB parses MATCH and
        // keeps nothing of it; it checks every key at once).
        const bool held = sameDbms || (!left.isEmpty() && !right.isEmpty());
        rows.push_back({QString::fromLatin1(d.caption), left, right,
                        d.flag && held && left.compare(right, Qt::CaseInsensitive) != 0});
    }
    return rows;
}

bool KQForeignKeyItem::PropertyAlike(int index, const KQForeignKeyItem& other,
                                     const KQComparisonOptions& o) const
{
    const std::int32_t cs = o.ForeignKeyFlags.nCaseSensitive;
    // Rules that mean the same on the DBMS of either side compare equal.
    if (index == 5 || index == 6)
        return KQForeignKeyRulesAlike(m_dbType, GetPropertyValue(index), other.m_dbType,
                                      other.GetPropertyValue(index), cs != 0);
    // A key to a table of another schema is another key than one to the table of the same
    // name in the key's own schema.
    if (index == 1 && !TextsEqual(ReferencedSchema(), other.ReferencedSchema(), cs))
        return false;
    return TextsEqual(GetPropertyValue(index), other.GetPropertyValue(index), cs);
}

QString KQForeignKeyItem::ReferencedSchema() const
{
    // Without the key's own schema there is nothing to tell the referenced one from.
    return m_fkSchema.isEmpty() || m_pkSchema == m_fkSchema ? QString() : m_pkSchema;
}

QString KQForeignKeyItem::ReferencedTableText() const
{
    const QString schema = ReferencedSchema();
    // A table "staff" in another schema "hr" reads "hr.staff"; one in the key's own schema reads
    // just "staff".
    return schema.isEmpty() ? m_pkTable : schema + QLatin1Char('.') + m_pkTable;
}

int KQForeignKeyItem::IsSameRow(const KQForeignKeyItem& o) const
{
    // An exact comparison for finding repeated rows, with no options and no DBMS rules. The DBMS
    // type, deferrability, match and delete columns don't take part, so rows that differ only in
    // those count as the same.
    return m_fkName == o.m_fkName && m_pkSchema == o.m_pkSchema && m_pkTable == o.m_pkTable
                   && m_pkColumn == o.m_pkColumn && m_fkSchema == o.m_fkSchema
                   && m_fkTable == o.m_fkTable && m_fkColumn == o.m_fkColumn
                   && m_updateRule == o.m_updateRule && m_deleteRule == o.m_deleteRule
               ? 1
               : 0;
}

void KQForeignKeyItem::FillCompareList(KQItemListModel* list, const KQPropertyItem* other,
                                       const KQComparisonOptions& o) const
{
    if (!list)
        return;
    static const KQForeignKeyItem empty;
    const auto* p = dynamic_cast<const KQForeignKeyItem*>(other);
    const KQForeignKeyItem& r = p ? *p : empty;
    const auto flags = foreignKeyFlags(o.ForeignKeyFlags);
    for (int i = 0; i < 7; ++i) {
        // The referenced table is shown with its schema where that is another one. PropertyAlike
        // can mark the row for the schema alone, and two equal table names with a mark would make
        // no sense to the reader.
        const QString lv = i == 1 ? ReferencedTableText() : GetPropertyValue(i);
        const QString rv = i == 1 ? r.ReferencedTableText() : r.GetPropertyValue(i);
        AddDetailRow(list, i, GetPropertyName(i), lv, rv,
                     flags[static_cast<size_t>(i)] && !PropertyAlike(i, r, o));
    }
    // The seven properties fill rows 0 to 6, and the attributes follow in however many rows there
    // are.
    int row = 7;
    for (const AttributeRow& a : AttributeRows(r, o))
        AddDetailRow(list, row++, a.caption, a.left, a.right, a.differs);
    AddEmptyRow(list, row);
}

void KQForeignKeyItem::SetCompareCaptions(KQItemListModel* list, const KQPropertyItem* left,
                                          const KQPropertyItem* right) const
{
    const auto* l = dynamic_cast<const KQForeignKeyItem*>(left);
    const auto* r = dynamic_cast<const KQForeignKeyItem*>(right);
    if (list && l && r)
        KQSetCompareColumnCaptions(list, l->m_fkName, r->m_fkName);
}

void KQForeignKeyItem::InsertListColumns(KQItemListModel* list) const
{
    if (!list)
        return;
    for (int i = 0; i < 7; ++i)
        list->InsertColumn(i, GetPropertyName(i), i == 3 ? Qt::AlignHCenter : Qt::AlignLeft, 80);
}

void KQForeignKeyItem::InsertMarkedListColumns(KQItemListModel* list) const
{
    if (!list)
        return;
    list->InsertColumn(0, QString(), Qt::AlignHCenter, 80);
    for (int i = 0; i < 7; ++i)
        list->InsertColumn(i + 1, GetPropertyName(i), i == 3 ? Qt::AlignHCenter : Qt::AlignLeft,
                           80);
}

// ---- arrays --------------------------------------------------------------------------------

void KQPrimaryKeyArray::AddPrimaryKey(const KQPrimaryKeyItem* record)
{
    if (!record)
        return;
    // The array gets a copy of its own, so the caller may reuse or delete the record afterwards.
    auto item = std::make_unique<KQPrimaryKeyItem>();
    item->CopyFrom(*record);
    Add(std::move(item));
}

void KQIndexArray::AddIndex(const KQIndexItem* record)
{
    if (!record)
        return;
    auto item = std::make_unique<KQIndexItem>();
    item->Assign(record);
    Add(std::move(item));
}

KQIndexItem* KQIndexArray::FindByName(const QString& name) const
{
    // The search runs from the end, so of several items with the same name the last one is found:
    // among "A", "b", "a", the name "A" finds the third. The array keeps ownership of the item
    // returned.
    for (int i = GetSize() - 1; i >= 0; --i)
        if (GetAt(i)->m_indexName.compare(name, Qt::CaseInsensitive) == 0)
            return GetAt(i);
    return nullptr;
}

void KQIndexArray::SortByName()
{
    // Indexes ignore case unless told otherwise; the foreign key array's default is the opposite.
    SortByName(false);
}

void KQIndexArray::SortByName(bool caseSensitive)
{
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The name is the only key, so without case "IX_A" and "ix_a" tie, and their order is left to
    // StableSort.
    StableSort([cs](const KQIndexItem& a, const KQIndexItem& b) {
        return a.m_indexName.compare(b.m_indexName, cs) < 0;
    });
}

void KQForeignKeyArray::AddForeignKey(const KQForeignKeyItem* record)
{
    if (!record)
        return;
    // A row already held is dropped and the first one stays. Each addition looks through the whole
    // array, so the cost grows with its size.
    for (const auto& item : *this)
        if (item->IsSameRow(*record))
            return;
    auto item = std::make_unique<KQForeignKeyItem>();
    item->Assign(record);
    Add(std::move(item));
}

int KQForeignKeyArray::Contains(const KQForeignKeyItem* record,
                                const KQComparisonOptions& options) const
{
    if (!record)
        return 0;
    // Unlike the exact test in AddForeignKey, this one follows the options: with the name option
    // off, a key of another name can count as contained.
    for (const auto& item : *this)
        if (item->IsEqual(record, options))
            return 1;
    return 0;
}

void KQForeignKeyArray::SortByName()
{
    // With case regarded, "Z" sorts before "a"; without it, after. Two lists that are to be walked
    // side by side need the same setting.
    SortByName(true);
}

void KQForeignKeyArray::SortByName(bool caseSensitive)
{
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    StableSort([cs](const KQForeignKeyItem& a, const KQForeignKeyItem& b) {
        return a.m_fkName.compare(b.m_fkName, cs) < 0;
    });
}
