/*
 * Copies, compares and orders the description of a selected database object, and applies its field
 * choice to a set of column records. The comparison goes member by member and leaves the row order
 * to the order-by list's own comparison. Field sequence counts: two descriptions holding the same
 * fields in a different order differ, so sort both alike before comparing them. The enabled flags
 * take effect in KQApplyFieldSelection, which asks for the removal of each column whose field is
 * off.
 */
#include "dbaccess/schema/tableinfo.h"

#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/connectionkind.h"

#include <algorithm>

void KQOrderByList::Add(const QString& name, std::uint32_t index)
{
    // Both lists grow and empty together, so one position addresses a name and its index. Differs
    // compares only the name counts and relies on this when it reads the indexes.
    m_names.append(name);
    m_indexes.push_back(index);
}

void KQOrderByList::Clear()
{
    m_names.clear();
    m_indexes.clear();
}

int KQOrderByList::Differs(const KQOrderByList& other) const
{
    if (m_names.size() != other.m_names.size())
        return 1;
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        if (m_names[i].compare(other.m_names[i], Qt::CaseSensitive) != 0)
            return 1;
        if (m_indexes[static_cast<size_t>(i)] != other.m_indexes[static_cast<size_t>(i)])
            return 1;
    }
    return 0;
}

std::int32_t KQTableInfo::SetKind(std::int32_t kind)
{
    m_kind = kind;
    // Without a connection the kind is only stored here; attaching a connection later does not
    // pass it on.
    if (m_connection)
        KQSetConnectionObjectKind(m_connection, kind);
    return kind;
}

KQTableInfo& KQTableInfo::CopyFrom(const KQTableInfo& other)
{
    if (this == &other)
        return *this;
    m_connection = other.m_connection;
    m_kind = other.m_kind;
    m_parentKind = other.m_parentKind;
    m_name = other.m_name;
    m_enabled = other.m_enabled;
    m_sortMode = other.m_sortMode;
    m_orderBy = other.m_orderBy;
    m_fieldName = other.m_fieldName;
    m_activeTab = other.m_activeTab;
    // Only the pointer is copied, so both descriptors then refer to the same column array.
    m_columnCache = other.m_columnCache;
    m_fields = other.m_fields;
    return *this;
}

int KQTableInfo::Differs(const KQTableInfo& other) const
{
    // The field counts are compared here, before the loop, which keeps other.m_fields[i] in range.
    if (m_connection != other.m_connection || m_kind != other.m_kind
        || m_parentKind != other.m_parentKind
        || m_name.compare(other.m_name, Qt::CaseSensitive) != 0 || m_enabled != other.m_enabled
        || m_fields.size() != other.m_fields.size() || m_sortMode != other.m_sortMode
        || m_orderBy.Differs(other.m_orderBy)
        || m_fieldName.compare(other.m_fieldName, Qt::CaseSensitive) != 0)
        return 1;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const KQTableField& a = m_fields[i];
        const KQTableField& b = other.m_fields[i];
        if (a.name.compare(b.name, Qt::CaseSensitive) != 0 || a.enabled != b.enabled
            || a.ordinal != b.ordinal)
            return 1;
    }
    return 0;
}

int KQTableInfo::GetFieldEnabled(const QString& name) const
{
    // Answered before the fields are looked at, so even a listed field with enabled 0 counts as
    // on.
    if (m_kind == KQ_OBJ_VIRTUALTABLES || m_kind == KQ_OBJ_VIRTUALTABLE)
        return 1;
    for (const KQTableField& f : m_fields)
        if (f.name.compare(name, Qt::CaseSensitive) == 0)
            return f.enabled;
    return 0;
}

void KQTableInfo::SortFieldsByName()
{
    // Names that differ only in case, such as "ID" and "id", compare equal and keep their earlier
    // order.
    std::stable_sort(m_fields.begin(), m_fields.end(),
                     [](const KQTableField& a, const KQTableField& b) {
                         return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
                     });
}

void KQTableInfo::SortFieldsByPosition()
{
    std::stable_sort(m_fields.begin(), m_fields.end(),
                     [](const KQTableField& a, const KQTableField& b) {
                         return a.ordinal < b.ordinal;
                     });
}

void KQTableInfo::SortFields()
{
    if (m_sortMode == 1)
        SortFieldsByPosition();
    else
        SortFieldsByName();
}

KQTableField* KQTableInfo::GetField(int index)
{
    // The pointer leads into the vector: adding or clearing fields can invalidate it, and sorting
    // can put another field behind it.
    return index >= 0 && index < GetFieldCount() ? &m_fields[static_cast<size_t>(index)] : nullptr;
}

const KQTableField* KQTableInfo::GetField(int index) const
{
    return index >= 0 && index < GetFieldCount() ? &m_fields[static_cast<size_t>(index)] : nullptr;
}

void KQApplyFieldSelection(const KQTableInfo* table, KQColumnArray* columns)
{
    if (!table || !columns)
        return;
    columns->SortOrigColumns(table->m_sortMode);
    // No removal is requested for a column the descriptor does not list, so an empty field list
    // switches nothing off.
    for (const KQTableField& f : table->Fields())
        if (f.enabled == 0)
            columns->RemoveOrigColumn(f.name);
}
