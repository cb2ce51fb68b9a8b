/*
 * Holds one table column's catalog description as texts, compares two such columns within one DBMS
 * or between two, and writes the result into a detail list. AttributeRows serves both verdict and
 * display: IsEqual fails when one of its rows differs, and FillCompareList shows the same rows
 * below the seven fixed properties. IsAlike builds on IsEqual by comparing again with a copy in
 * which equivalent texts are made identical. AttributeRows and NamesByCase take their rules from
 * each column's m_dbType, while IsAlike is also given the types by its caller, so the two should
 * agree. The column array owns two independent lists, items and raw records.
 */
#include "dbaccess/schema/columnitems.h"

#include "dbaccess/connection.h"
#include "dbaccess/dbms/dbmsrules.h"
#include "dbaccess/dbms/equivalences.h"

// The 7 counts the fixed properties, index 0 to 6. The attributes from the DBMS's own catalog are
// not counted; they reach the list through AttributeRows.
KQColumnItem::KQColumnItem() : KQPropertyItem(7, KQ_ITEM_COLUMN) {}

// The index has the same meaning here as in GetPropertyValue, and an index outside 0 to 6 gives a
// null text.
QString KQColumnItem::GetPropertyName(int index) const
{
    return index >= 0 && index < 7 ? KQGetPropertyTableName(index) : QString();
}

// This order is also the order of the list columns and of the rows in FillCompareList: precision
// is 3 and scale 4, although the members are declared the other way round. A change must be made
// in all of these places.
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

// Empties every text and resets the types, the row id mark and the DBMS; the ordinal keeps its
// value. A new field has to be added here and in CopyFrom.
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
    for (QString* s : {&m_nativeType, &m_collation, &m_characterSet, &m_comment, &m_generated,
                       &m_generationExpression, &m_identity, &m_onUpdate, &m_members,
                       &m_timePrecision, &m_checks, &m_identityOptions, &m_invisible,
                       &m_versioning})
        s->clear();
    m_rowIdKey = false;
    m_dbType = 0;
}

// Covers the fixed properties except the name. The attributes from the DBMS's own catalog stay as
// they were read.
void KQColumnItem::TrimValues()
{
    // The name stays whole: a column's name may begin or end in blanks or line ends, and is
    // that column's only where it keeps them (the raw columns keep them too).
    for (QString* s : {&m_dataType, &m_length, &m_scale, &m_precision,
                       &m_allowNulls, &m_defaultValue})
        *s = TrimRight(*s);
}

// Copies field by field, the ordinal and the DBMS included. IsAlike compares against a copy made
// here, so a field left out would hold its default there and distort the result.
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
        m_nativeType = other.m_nativeType;
        m_collation = other.m_collation;
        m_characterSet = other.m_characterSet;
        m_comment = other.m_comment;
        m_generated = other.m_generated;
        m_generationExpression = other.m_generationExpression;
        m_identity = other.m_identity;
        m_onUpdate = other.m_onUpdate;
        m_members = other.m_members;
        m_timePrecision = other.m_timePrecision;
        m_checks = other.m_checks;
        m_identityOptions = other.m_identityOptions;
        m_invisible = other.m_invisible;
        m_versioning = other.m_versioning;
        m_rowIdKey = other.m_rowIdKey;
        m_dbType = other.m_dbType;
    }
    return *this;
}

// A null source leaves the item as it is.
void KQColumnItem::Assign(const KQColumnItem* other)
{
    if (other)
        CopyFrom(*other);
}

namespace {

// Allow-nulls as the detail list shows it: "N" for "N" or a placeholder without a name.
QString shownNullable(const KQColumnItem& c)
{
    // For a named column, any text other than "N" counts as "Y", an empty one included.
    return c.m_allowNulls == QLatin1String("N") || c.m_columnName.isEmpty()
               ? QStringLiteral("N")
               : QStringLiteral("Y");
}

} // namespace

// Both DBMSs must tell names apart by case. If only one does, the case option decides.
bool KQColumnItem::NamesByCase(const KQColumnItem& other) const
{
    return KQRulesOf(m_dbType).ColumnNamesByCase() && KQRulesOf(other.m_dbType).ColumnNamesByCase();
}

namespace {

// What an identity means between two DBMSs: values made where none is given, or always.
QString IdentityMeaning(const QString& identity)
{
    if (identity == QLatin1String("AUTO_INCREMENT") || identity == QLatin1String("SERIAL") ||
        identity == QLatin1String("AUTOINCREMENT") || identity == QLatin1String("ROWID"))
        return QStringLiteral("BY DEFAULT");
    // "ALWAYS", "BY DEFAULT" and the empty text pass through, so ALWAYS against AUTO_INCREMENT
    // still differs, and so does an identity against none.
    return identity;
}

// The identity shown: SQLite's row id key makes the next number where a row gives none, as an
// identity does (an INTEGER PRIMARY KEY DESC is no row id, and takes no number).
QString ShownIdentity(const KQColumnItem& c)
{
    // A declared identity takes precedence: a row id key declared AUTOINCREMENT shows that word
    // and not ROWID.
    if (c.m_identity.isEmpty() && c.m_rowIdKey)
        return QStringLiteral("ROWID");
    return c.m_identity;
}

} // namespace

std::vector<KQColumnItem::AttributeRow>
KQColumnItem::AttributeRows(const KQColumnItem& other, const KQComparisonOptions& o) const
{
    // An attribute that one of the two DBMSs does not hold drops out of this mask. Its row is
    // still listed, but never marked as different.
    const unsigned held = KQRulesOf(m_dbType).ColumnAttributes() &
                          KQRulesOf(other.m_dbType).ColumnAttributes();
    const bool sameDbms = m_dbType == other.m_dbType;
    // One attribute to list: a pointer to the member lets the same entry read the text from both
    // columns.
    struct Def
    {
        const char* caption;
        unsigned attribute;
        const QString KQColumnItem::*member;
        bool sameDbmsOnly; // names or texts of the DBMS's own
        bool flag;
    };
    // The options have no flag for each attribute: those that belong to the type follow nColType,
    // all others nColDefault. The order here is the order of the rows in the list.
    const Def defs[] = {
        // The type as the server prints it: sizes, arrays, fields and display widths the
        // driver's facts leave out (varchar against varchar(255), bit(3) against bit(5)).
        {"Declared Type", KQ_ATTR_DECLARED_TYPE, &KQColumnItem::m_nativeType, true,
         o.nColType != 0},
        {"Collation", KQ_ATTR_COLLATION, &KQColumnItem::m_collation, true, o.nColType != 0},
        {"Character Set", KQ_ATTR_CHARACTER_SET, &KQColumnItem::m_characterSet, true,
         o.nColType != 0},
        {"Members", KQ_ATTR_MEMBERS, &KQColumnItem::m_members, false, o.nColType != 0},
        {"Time Precision", KQ_ATTR_TIME_PRECISION, &KQColumnItem::m_timePrecision, false,
         o.nColType != 0},
        {"Identity", KQ_ATTR_IDENTITY, &KQColumnItem::m_identity, false, o.nColDefault != 0},
        {"Identity Options", KQ_ATTR_IDENTITY, &KQColumnItem::m_identityOptions, true,
         o.nColDefault != 0},
        {"Generated", KQ_ATTR_GENERATED, &KQColumnItem::m_generated, false, o.nColDefault != 0},
        {"Generation Expression", KQ_ATTR_GENERATED, &KQColumnItem::m_generationExpression, true,
         o.nColDefault != 0},
        {"On Update", KQ_ATTR_ON_UPDATE, &KQColumnItem::m_onUpdate, false, o.nColDefault != 0},
        {"Comment", KQ_ATTR_COMMENT, &KQColumnItem::m_comment, false, o.nColDefault != 0},
        {"Check", KQ_ATTR_CHECKS, &KQColumnItem::m_checks, false, o.nColDefault != 0},
        {"Invisible", KQ_ATTR_INVISIBLE, &KQColumnItem::m_invisible, false, o.nColDefault != 0},
        {"System Versioning", KQ_ATTR_VERSIONING, &KQColumnItem::m_versioning, false,
         o.nColDefault != 0},
    };
    std::vector<AttributeRow> rows;
    for (const Def& d : defs) {
        // Told by the member and not by the attribute bit, because Identity Options carries the
        // same bit and must show its own text.
        const bool identity = d.member == &KQColumnItem::m_identity;
        const QString left = identity ? ShownIdentity(*this) : this->*d.member;
        const QString right = identity ? ShownIdentity(other) : other.*d.member;
        // An attribute neither column has gives no row, so the number of rows varies from pair to
        // pair.
        if (left.isEmpty() && right.isEmpty())
            continue;
        // The row is kept even when it is not compared, so that both texts can be seen; differs
        // then stays false.
        AttributeRow row{QString::fromLatin1(d.caption), left, right, false};
        // A CHECK compares by its meaning, as each side's DBMS prints it.
        bool compared = (held & d.attribute) != 0 && (sameDbms || !d.sameDbmsOnly);
        // A time precision belongs to the time types: a type without one is told by its type.
        if (d.attribute == KQ_ATTR_TIME_PRECISION && (left.isEmpty() || right.isEmpty()))
            compared = false;
        // Texts must match exactly unless a branch below says otherwise. A SQLite ROWID against a
        // PostgreSQL SERIAL is equal, as both mean BY DEFAULT, while ROWID against AUTOINCREMENT
        // within SQLite differs. Identity Options never reaches the IdentityMeaning branch: it is
        // compared within one DBMS only, and that branch needs two.
        if (compared) {
            bool equal = left == right;
            if (d.attribute == KQ_ATTR_DECLARED_TYPE)
                equal = TextsEqual(left, right, o.nColCaseSensitive);
            else if (d.attribute == KQ_ATTR_IDENTITY && !sameDbms)
                equal = IdentityMeaning(left) == IdentityMeaning(right);
            else if (d.attribute == KQ_ATTR_CHECKS)
                equal = KQCheckConstraintsAlike(m_dbType, left, other.m_dbType, right);
            row.differs = d.flag && !equal;
        }
        rows.push_back(row);
    }
    return rows;
}

// Stops at the first difference. A null column equals nothing, and a checkOrdinal other than 1
// leaves the ordinals out.
int KQColumnItem::IsEqual(const KQColumnItem* other, int checkOrdinal,
                          const KQComparisonOptions& o) const
{
    if (!other)
        return 0;
    if (checkOrdinal == 1 && m_ordinal != other->m_ordinal)
        return 0;
    // The case option applies to all fixed properties; the name is also compared by case when
    // NamesByCase holds, even with the option off.
    const std::int32_t cs = o.nColCaseSensitive;
    if (o.nColName &&
        !TextsEqual(m_columnName, other->m_columnName, cs || NamesByCase(*other) ? 1 : 0))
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
    // The attributes come last, so their rows are not built when a fixed property already differs.
    for (const AttributeRow& row : AttributeRows(*other, o))
        if (row.differs)
            return 0;
    return 1;
}

namespace {

// The type as declared: the catalog's type name with the sizes that belong to it.
QString DeclaredType(const KQColumnItem& c)
{
    // A type that already carries its sizes is taken whole, or they would be added twice.
    if (c.m_dataType.contains(QLatin1Char('(')))
        return c.m_dataType;
    const QString name = c.m_dataType.toLower();
    // Precision 10 with an empty scale gives "numeric(10,0)". Without a precision the bare name is
    // returned.
    if ((name == QLatin1String("numeric") || name == QLatin1String("decimal")) &&
        !c.m_precision.isEmpty())
        return c.m_dataType + QStringLiteral("(%1,%2)").arg(c.m_precision, c.m_scale.isEmpty()
                                                                               ? QStringLiteral("0")
                                                                               : c.m_scale);
    // Matches by ending, so char, varchar and nchar all take the length: "varchar" with length 20
    // gives "varchar(20)". Other types, such as integer, stay bare even when a length is known.
    if (name.endsWith(QLatin1String("char")) && !c.m_length.isEmpty())
        return c.m_dataType + QStringLiteral("(%1)").arg(c.m_length);
    return c.m_dataType;
}

} // namespace

int KQColumnItem::IsAlike(const KQColumnItem* other, int dbType, int otherDbType,
                          const KQComparisonOptions& o) const
{
    if (!other)
        return 0;
    if (IsEqual(other, 0, o) == 1)
        return 1;
    // Within one DBMS the strict comparison is final; equivalent spellings count only between two.
    if (dbType == otherDbType)
        return 0;
    // The changes go into a copy, so the other column stays untouched.
    KQColumnItem alike;
    alike.CopyFrom(*other);
    // Sizes are taken over together with the type, because the types were judged with their sizes.
    // Otherwise the length, precision or scale texts could still differ for types found alike.
    if (KQColumnTypesAlike(dbType, DeclaredType(*this), otherDbType, DeclaredType(*other))) {
        alike.m_dataType = m_dataType;
        alike.m_length = m_length;
        alike.m_precision = m_precision;
        alike.m_scale = m_scale;
    }
    if (KQColumnDefaultsAlike(dbType, m_defaultValue, otherDbType, other->m_defaultValue))
        alike.m_defaultValue = m_defaultValue;
    // SQLite's row id key never holds NULL (a NULL given becomes the next number), whatever its
    // declaration says.
    if ((m_rowIdKey && other->m_allowNulls == QLatin1String("N")) ||
        (other->m_rowIdKey && m_allowNulls == QLatin1String("N")))
        alike.m_allowNulls = m_allowNulls;
    // The copy keeps the other column's m_dbType and attributes, so these are still compared as
    // between two DBMSs. The name and whatever was not taken over above must match as well.
    return IsEqual(&alike, 0, o);
}

// A null item, or one that is not a column, arrives as null and is shown as a missing column.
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
    // Stands in for a missing column. It is static, so the references to its texts below stay
    // valid.
    static const KQColumnItem empty;
    const KQColumnItem& r = other ? *other : empty;
    const std::int32_t cs = o.nColCaseSensitive;
    struct RowDef
    {
        const QString& left;
        const QString& right;
        std::int32_t flag;
    };
    // The same name rule as in IsEqual, so that the mark in the list agrees with the verdict.
    const std::int32_t nameCase = cs || NamesByCase(r) ? 1 : 0;
    const RowDef rows[5] = {{m_columnName, r.m_columnName, o.nColName},
                            {m_dataType, r.m_dataType, o.nColType},
                            {m_length, r.m_length, o.nColLength},
                            {m_precision, r.m_precision, o.nColPrecision},
                            {m_scale, r.m_scale, o.nColScale}};
    for (int i = 0; i < 5; ++i)
        AddDetailRow(list, i, GetPropertyName(i), rows[i].left, rows[i].right,
                     rows[i].flag &&
                         !TextsEqual(rows[i].left, rows[i].right, i == 0 ? nameCase : cs));
    const QString ln = shownNullable(*this);
    const QString rn = shownNullable(r);
    // Compares the texts as shown. Against a missing column, a nullable one gives "Y" and "N" and
    // is marked, while one that is not nullable gives "N" twice and is not.
    AddDetailRow(list, 5, GetPropertyName(5), ln, rn, o.nColNullable && ln != rn);
    AddDetailRow(list, 6, GetPropertyName(6), m_defaultValue, r.m_defaultValue,
                 o.nColDefault && !TextsEqual(m_defaultValue, r.m_defaultValue, cs));
    // The attributes follow the fixed rows 0 to 6: with two of them, they take rows 7 and 8 and
    // the empty row is 9.
    int row = 7;
    for (const AttributeRow& a : AttributeRows(r, o))
        AddDetailRow(list, row++, a.caption, a.left, a.right, a.differs);
    AddEmptyRow(list, row);
}

// Uses the two names as captions; nothing changes unless the list is there and both items are
// columns.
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
    // Index 5 is the allow-nulls property, a single letter, and is centred.
    for (int i = 0; i < 7; ++i)
        list->InsertColumn(i, GetPropertyName(i), i == 5 ? Qt::AlignHCenter : Qt::AlignLeft, 80);
}

// An untitled column comes first, so each property sits one place further right than in
// InsertListColumns: allow-nulls is at 6.
void KQColumnItem::InsertMarkedListColumns(KQItemListModel* list) const
{
    if (!list)
        return;
    list->InsertColumn(0, QString(), Qt::AlignHCenter, 80);
    for (int i = 0; i < 7; ++i)
        list->InsertColumn(i + 1, GetPropertyName(i), i == 5 ? Qt::AlignHCenter : Qt::AlignLeft,
                           80);
}

// The caller keeps its item. The copy's ordinal is replaced by its place in this array, whereas
// Add keeps the ordinal an item brings.
void KQColumnArray::AddColumn(const KQColumnItem* column)
{
    if (!column)
        return;
    auto item = std::make_unique<KQColumnItem>();
    item->CopyFrom(*column);
    item->m_ordinal = static_cast<std::int16_t>(GetSize() + 1);
    Add(std::move(item));
}

// The number is set before the record is stored, so the first one gets 1.
void KQColumnArray::AddOrigColumn(KQOrigColumn column)
{
    column.ordinal = static_cast<std::int16_t>(m_orig.size() + 1);
    m_orig.push_back(std::make_unique<KQOrigColumn>(std::move(column)));
}

// Hides the base method, which is not virtual: a call through a KQItemArray reference empties the
// items alone. Pointers handed out by GetAt or GetOrigAt are invalid afterwards.
void KQColumnArray::DeleteAll()
{
    KQItemArray<KQColumnItem>::DeleteAll();
    m_items.shrink_to_fit();
    m_orig.clear();
    m_orig.shrink_to_fit();
}

// The array keeps ownership. The pointer stays valid through sorting, which moves only the owning
// pointers, and ends with the record's removal.
KQOrigColumn* KQColumnArray::GetOrigAt(int index) const
{
    return index >= 0 && index < GetOrigCount() ? m_orig[static_cast<size_t>(index)].get()
                                                : nullptr;
}

// An index outside the records is ignored. The ordinals of the remaining records do not change.
void KQColumnArray::RemoveOrigAt(int index)
{
    if (index >= 0 && index < GetOrigCount())
        m_orig.erase(m_orig.begin() + index);
}

// Searches from the end, so the later of two records with one name is found.
KQOrigColumn* KQColumnArray::FindOrigColumn(const QString& name) const
{
    for (auto it = m_orig.rbegin(); it != m_orig.rend(); ++it)
        if ((*it)->columnName.compare(name, Qt::CaseSensitive) == 0)
            return it->get();
    return nullptr;
}

void KQColumnArray::RemoveOrigColumn(const QString& name)
{
    // Walks backwards like FindOrigColumn, so both pick the same record: with the name at 1 and 4,
    // the one at 4 goes and the next search finds 1.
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
    // Names alike but for their case ("Name", name) in one order on every side.
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Without case, "Name" and "name" compare equal; the second comparison then puts "Name" first,
    // as N has the lower code. Only names that are wholly identical keep their previous order.
    StableSort([cs](const KQColumnItem& a, const KQColumnItem& b) {
        const int order = a.m_columnName.compare(b.m_columnName, cs);
        return order != 0 ? order < 0
                          : a.m_columnName.compare(b.m_columnName, Qt::CaseSensitive) < 0;
    });
}

void KQColumnArray::SortOrigColumns(int mode)
{
    // The plus sign turns each lambda into a plain function pointer, which gives both branches one
    // type. Names alike but for their case have no second comparison here and keep their previous
    // order.
    auto less = mode == 1 ? +[](const KQOrigColumn& a, const KQOrigColumn& b) {
        return a.ordinal < b.ordinal;
    } : +[](const KQOrigColumn& a, const KQOrigColumn& b) {
        return a.columnName.compare(b.columnName, Qt::CaseInsensitive) < 0;
    };
    std::stable_sort(m_orig.begin(), m_orig.end(),
                     [&](const std::unique_ptr<KQOrigColumn>& a,
                         const std::unique_ptr<KQOrigColumn>& b) { return less(*a, *b); });
}
