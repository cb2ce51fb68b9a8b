#pragma once
// The descriptor of the object one side works on: the table, view, virtual table, stored
// procedure, group or field selected in a pane, the connection it belongs to, which fields
// take part and in which order, and which fields order the rows.

#include "dbaccess/schema/objectkinds.h"
#include "kqdbaccess_export.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class KQConnection;
class KQColumnArray;

struct KQDBACCESS_EXPORT KQTableField
{
    QString name;
    std::int32_t enabled = 1;        // 1 takes part, 0 switched off
    std::int16_t selectIndex = 0;    // place among the enabled fields (select-list position)
    std::int16_t ordinal = 0;        // ordinal position of the column in its table
    bool operator==(const KQTableField&) const = default;
};

// The fields that order the rows: parallel lists of select-list positions and names.
class KQDBACCESS_EXPORT KQOrderByList
{
public:
    void Add(const QString& name, std::uint32_t index);
    void Clear();
    int GetCount() const { return static_cast<int>(m_names.size()); }
    bool IsEmpty() const { return m_names.isEmpty(); }
    const QString& GetName(int i) const { return m_names[i]; }
    std::uint32_t GetIndex(int i) const { return m_indexes[static_cast<size_t>(i)]; }
    const QStringList& GetNames() const { return m_names; }
    const std::vector<std::uint32_t>& GetIndexes() const { return m_indexes; }
    // 1 when the counts differ or a name (case-sensitive) or index differs at some place.
    int Differs(const KQOrderByList& other) const;
    // 1 when the name is in the list (exact, case-sensitive), else 0.
    int Contains(const QString& name) const { return m_names.contains(name) ? 1 : 0; }

private:
    std::vector<std::uint32_t> m_indexes;
    QStringList m_names;
};

class KQDBACCESS_EXPORT KQTableInfo
{
public:
    KQTableInfo() = default;
    KQTableInfo(const KQTableInfo& other) { CopyFrom(other); }
    KQTableInfo& operator=(const KQTableInfo& other) { return CopyFrom(other); }
    ~KQTableInfo() = default;

    // Stores the kind and, with a connection, makes it the connection's current object kind
    // (the catalog readers read virtual-table definitions for kinds 17 to 19). Returns it.
    std::int32_t SetKind(std::int32_t kind);
    std::int32_t GetKind() const { return m_kind; }
    void ClearFields() { m_fields.clear(); }
    // Deep copy; the kind is not written into the connection.
    KQTableInfo& CopyFrom(const KQTableInfo& other);
    // 0 when both describe the same selection (active tab, column cache and select indexes are
    // not compared), 1 otherwise.
    int Differs(const KQTableInfo& other) const;
    // 1 for every name for a virtual table (kinds 17, 18); else the enabled flag of the first
    // field of that name (case-sensitive), 0 when none has it.
    int GetFieldEnabled(const QString& name) const;
    void SortFieldsByName();       // without case, stable
    void SortFieldsByPosition();   // by ordinal, stable
    void SortFields();             // by the sort mode
    // Null outside the fields.
    KQTableField* GetField(int index);
    const KQTableField* GetField(int index) const;
    int GetFieldCount() const { return static_cast<int>(m_fields.size()); }
    void AddField(const KQTableField& field) { m_fields.push_back(field); }
    std::vector<KQTableField>& Fields() { return m_fields; }
    const std::vector<KQTableField>& Fields() const { return m_fields; }

    std::int32_t m_kind = KQ_OBJ_ROOT;
    KQConnection* m_connection = nullptr;    // borrowed
    std::int32_t m_parentKind = 0;
    QString m_name;
    std::int32_t m_enabled = 1;
    QString m_fieldName;                     // the selected field, for kinds 11, 12 and 19
    std::int32_t m_sortMode = 1;             // 1 by position, otherwise by name
    KQOrderByList m_orderBy;
    std::int32_t m_activeTab = 0;
    KQColumnArray* m_columnCache = nullptr;  // borrowed, while a copy of differences runs

private:
    std::vector<KQTableField> m_fields;
};

// Sorts raw column records by the descriptor's sort mode and removes the columns it has
// switched off.
KQDBACCESS_EXPORT void KQApplyFieldSelection(const KQTableInfo* table, KQColumnArray* columns);
