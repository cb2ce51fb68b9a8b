#pragma once
// The column item, the raw catalog column record, and the owning item arrays.

#include "dbaccess/schema/propertyitem.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

class KQDBACCESS_EXPORT KQColumnItem : public KQPropertyItem
{
public:
    KQColumnItem();

    void InitPropertyCount() override { m_propertyCount = 7; }
    QString GetPropertyName(int index) const override;
    QString GetPropertyValue(int index) const override;
    void Clear() override;
    void TrimValues() override;
    void FillCompareList(KQItemListModel* list, const KQPropertyItem* other,
                         const KQComparisonOptions& options) const override;
    void SetCompareCaptions(KQItemListModel* list, const KQPropertyItem* left,
                            const KQPropertyItem* right) const override;
    void InsertListColumns(KQItemListModel* list) const override;
    void InsertMarkedListColumns(KQItemListModel* list) const override;

    KQColumnItem& CopyFrom(const KQColumnItem& other);
    void Assign(const KQColumnItem* other);
    // 1 when every property whose flag is on is equal (and, with checkOrdinal 1, the ordinals).
    int IsEqual(const KQColumnItem* other, int checkOrdinal,
                const KQComparisonOptions& options) const;
    // 1 when the columns compare equal as the structure comparison counts them (ordinals
    // aside): IsEqual, or, between two DBMSs (the sides' KQ_DB_* types), a type, a default and a
    // nullability that mean the same in both.
    int IsAlike(const KQColumnItem* other, int dbType, int otherDbType,
                const KQComparisonOptions& options) const;
    void FillCompareList(KQItemListModel* list, const KQColumnItem* other,
                         const KQComparisonOptions& options) const;

    std::int16_t m_ordinal = 0;
    QString m_columnName;
    QString m_dataType;
    QString m_length;
    QString m_scale;
    QString m_precision;
    QString m_allowNulls;        // "Y" or "N"
    QString m_defaultValue;
    std::int16_t m_sqlType = 0;
    std::int32_t m_sqlDataType = 0;

    // What the DBMS's own catalog declares beyond the ODBC catalog's facts (SQLite, PostgreSQL,
    // MariaDB; empty elsewhere and where the DBMS has no such thing).
    QString m_nativeType;  // the whole type as the DBMS writes it ("enum('a','b')")
    QString m_collation;   // PostgreSQL: not the type's default; SQLite: upper case, not BINARY
    QString m_characterSet;
    QString m_comment;
    QString m_generated;   // "STORED" or "VIRTUAL" for a generated column
    QString m_generationExpression;
    QString m_identity;    // "ALWAYS", "BY DEFAULT", "AUTO_INCREMENT" or "AUTOINCREMENT" (SQLite)
    QString m_onUpdate;    // MariaDB's ON UPDATE expression
    QString m_members;     // ENUM / SET members (PostgreSQL: an enum type's labels), 'a','b'
    QString m_timePrecision; // fractional-second digits of a time or timestamp column
    QString m_checks;        // the CHECK constraints on the column, as the DBMS prints them
                             // (a table's CHECK that names no column bears on every column)
    QString m_identityOptions; // PostgreSQL: an identity's sequence ("START WITH 1000 ...")
    QString m_invisible;       // MariaDB: "INVISIBLE" for a column SELECT * leaves out
    QString m_versioning;      // MariaDB: "YES" for a column of a system-versioned table
                               // that keeps its history
    // SQLite: the column is the table's row id (the INTEGER PRIMARY KEY of a rowid table), which
    // takes the next number where a row gives none.
    bool m_rowIdKey = false;
    int m_dbType = 0;        // the DBMS the column was read from (KQ_DB_*), 0 unknown

    // The attributes above that differ between the two columns, by the rules of their DBMSs:
    // an attribute is compared only where both DBMSs hold it, and one that means the same in
    // both compares equal (MariaDB's AUTO_INCREMENT, a PostgreSQL serial or BY DEFAULT identity
    // between two DBMSs). Each entry: the property's caption, the two texts, and whether the
    // options compare it.
    using AttributeRow = KQDetailRow;
    std::vector<AttributeRow> AttributeRows(const KQColumnItem& other,
                                            const KQComparisonOptions& options) const;
    // Column names compare by case on both sides (PostgreSQL's quoted names), whatever the
    // options say.
    bool NamesByCase(const KQColumnItem& other) const;
};

// One raw row of the catalog's column list.
struct KQDBACCESS_EXPORT KQOrigColumn
{
    std::int16_t ordinal = 0;     // 1-based, set when added to an array
    QString columnName;
    QString typeName;
    std::int32_t columnSize = 0;
    std::int32_t bufferLength = 0;
    std::int16_t sqlType = 0;
    std::int16_t decimalDigits = 0;
    std::int16_t radix = 0;
    std::int16_t sqlDataType = 0;
};

// An owning array of items.
template <typename T>
class KQItemArray
{
public:
    KQItemArray() = default;
    KQItemArray(const KQItemArray&) = delete;
    KQItemArray& operator=(const KQItemArray&) = delete;
    KQItemArray(KQItemArray&&) noexcept = default;
    KQItemArray& operator=(KQItemArray&&) noexcept = default;
    virtual ~KQItemArray() = default;

    // Null outside the items.
    T* GetAt(int index) const
    {
        return index >= 0 && index < GetSize() ? m_items[static_cast<size_t>(index)].get()
                                               : nullptr;
    }
    int GetSize() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    void DeleteAll() { m_items.clear(); }
    T* Add(std::unique_ptr<T> item)
    {
        if (!item)
            return nullptr;
        m_items.push_back(std::move(item));
        return m_items.back().get();
    }
    void RemoveAt(int index)
    {
        if (index >= 0 && index < GetSize())
            m_items.erase(m_items.begin() + index);
    }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

protected:
    template <typename Less>
    void StableSort(Less less)
    {
        std::stable_sort(m_items.begin(), m_items.end(),
                         [&](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
                             return less(*a, *b);
                         });
    }
    std::vector<std::unique_ptr<T>> m_items;
};

// Column items or raw column records (one kind per array).
class KQDBACCESS_EXPORT KQColumnArray : public KQItemArray<KQColumnItem>
{
public:
    // A copy of the item, numbered with the new count.
    void AddColumn(const KQColumnItem* column);
    // The record, numbered with the new count.
    void AddOrigColumn(KQOrigColumn column);
    void DeleteAll();
    int GetOrigCount() const { return static_cast<int>(m_orig.size()); }
    KQOrigColumn* GetOrigAt(int index) const;
    void RemoveOrigAt(int index);
    // The last raw record with exactly that name (case-sensitive), or null.
    KQOrigColumn* FindOrigColumn(const QString& name) const;
    // Removes the last raw record with exactly that name; only one goes.
    void RemoveOrigColumn(const QString& name);
    // Mode 1 by ordinal, otherwise by name without case; stable. The overload sorts by name
    // with the given case rule (mode 1 still by ordinal), for a merge that matches names so.
    void SortColumns(int mode);
    void SortColumns(int mode, bool caseSensitive);
    void SortOrigColumns(int mode);

private:
    std::vector<std::unique_ptr<KQOrigColumn>> m_orig;
};
