#pragma once
// Primary-key, index and foreign-key items: one row of a key, index or foreign key (one per key
// column or column pair), and their owning arrays. A fetched catalog record has the item's own
// layout, so the items are filled from items.

#include "dbaccess/schema/columnitems.h"

class KQDBACCESS_EXPORT KQPrimaryKeyItem : public KQPropertyItem
{
public:
    KQPrimaryKeyItem();
    void InitPropertyCount() override { m_propertyCount = 3; }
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

    void CopyFrom(const KQPrimaryKeyItem& record);
    // 1 when different: the ordinal position always counts, name and column by their flags.
    // Key names that a DBMS gives keys itself compare equal (KQKeyNamesAlike).
    int Differs(const KQPrimaryKeyItem* other, const KQComparisonOptions& options) const;
    // The order of the two keys' names, 0 for names that compare equal.
    int NameOrder(const KQPrimaryKeyItem& other, bool caseSensitive) const;
    int IsEqual(const KQPrimaryKeyItem* other, const KQComparisonOptions& options) const
    {
        return Differs(other, options) ? 0 : 1;
    }

    QString m_keySeq;       // KEY_SEQ
    QString m_pkName;       // PK_NAME
    QString m_columnName;   // COLUMN_NAME
    QString m_tableName;    // TABLE_NAME
    int m_dbType = 0;       // the DBMS the key was read from (KQ_DB_*), 0 unknown
};

class KQDBACCESS_EXPORT KQIndexItem : public KQPropertyItem
{
public:
    KQIndexItem();
    void InitPropertyCount() override { m_propertyCount = 6; }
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

    void CopyFrom(const KQIndexItem& other);
    void Assign(const KQIndexItem* record);
    int IsEqual(const KQIndexItem* other, const KQComparisonOptions& options) const;

    QString m_indexName;    // INDEX_NAME
    QString m_indexOwner;   // INDEX_QUALIFIER
    QString m_unique;       // "YES" / "NO"
    QString m_columnName;   // COLUMN_NAME
    QString m_sortType;     // "DESC" for a descending column
    QString m_condition;    // the WHERE condition of a partial index, as its DBMS prints it
    int m_dbType = 0;       // the DBMS the index was read from (KQ_DB_*), 0 unknown
    // As the structure rules read an index (KQGetDeclaredIndexes): the name the DBMS's catalog
    // gives it when it is listed under another (empty: the index name), and whether it is the
    // index of a UNIQUE constraint, which goes with its constraint.
    QString m_catalogName;
    bool m_ofConstraint = false;
    // As the DBMS's own catalog reads an index (SQLite, PostgreSQL, MariaDB): an INCLUDE column,
    // which is carried but keys nothing (PostgreSQL); the index's method in upper case (BTREE,
    // HASH, GIN, FULLTEXT, SPATIAL, ...; empty: the DBMS's default, a B-tree); the key part's
    // prefix length (MariaDB).
    bool m_included = false;
    QString m_kind;
    QString m_prefixLength;
    // The part's collation where it is not the DBMS's default (PostgreSQL's "C", SQLite's
    // NOCASE: on a UNIQUE index it decides which rows are duplicates); where NULLs sort when
    // that is not the default for the part's order ("NULLS LAST" on a DESC part: PostgreSQL);
    // the index's "YES" for NULLs that count as equal (PostgreSQL's NULLS NOT DISTINCT); its
    // constraint's DEFERRABLE [INITIALLY DEFERRED] (PostgreSQL); "YES" for an index the
    // optimizer ignores (MariaDB's IGNORED).
    QString m_collation;
    QString m_nulls;
    QString m_nullsNotDistinct;
    QString m_deferrable;
    QString m_ignored;

    // Those facts of the two parts as the comparison shows them (only the ones either
    // side has), and whether they differ under the options: an index kind left unnamed is a
    // B-tree.
    using PartRow = KQDetailRow;
    std::vector<PartRow> PartRows(const KQIndexItem& other,
                                  const KQComparisonOptions& options) const;
};

class KQDBACCESS_EXPORT KQForeignKeyItem : public KQPropertyItem
{
public:
    KQForeignKeyItem();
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

    void Assign(const KQForeignKeyItem* record);
    // 1 when every property whose flag is on is equal; 0 for a missing other. Rules that mean
    // the same on either side's DBMS compare equal (KQForeignKeyRulesAlike).
    int IsEqual(const KQForeignKeyItem* other, const KQComparisonOptions& options) const;
    // Property `index` (GetPropertyValue) compares equal.
    bool PropertyAlike(int index, const KQForeignKeyItem& other,
                       const KQComparisonOptions& options) const;
    // 1 when all nine texts are exactly equal.
    int IsSameRow(const KQForeignKeyItem& other) const;
    // The referenced table's schema where it is not the key's own table's (empty: the same, or
    // the key's own schema is not known);
    // the referenced table as the lists show it, qualified by that schema.
    QString ReferencedSchema() const;
    QString ReferencedTableText() const;

    QString m_fkName;          // FK_NAME
    QString m_pkSchema;        // PKTABLE_SCHEM
    QString m_pkTable;         // PKTABLE_NAME
    QString m_pkColumn;        // PKCOLUMN_NAME
    QString m_fkSchema;        // FKTABLE_SCHEM
    QString m_fkTable;         // FKTABLE_NAME
    QString m_fkColumn;        // FKCOLUMN_NAME
    QString m_updateRule;
    QString m_deleteRule;
    int m_dbType = 0;          // the DBMS the key was read from (KQ_DB_*), 0 unknown
    // When the key is checked ("DEFERRABLE", "DEFERRABLE INITIALLY DEFERRED"; empty: at each
    // statement), how a key of several columns matches ("FULL", "PARTIAL"; empty: the default,
    // SIMPLE) and the columns ON DELETE SET NULL / SET DEFAULT sets where not all of the key's
    // (PostgreSQL's "SET NULL (b)").
    QString m_deferrable;
    QString m_match;
    QString m_deleteColumns;

    // Those facts of the two keys as the comparison shows them (only the ones either side has),
    // and whether they differ under the options: the columns a delete sets go with the delete
    // rule's flag; when and how the key is checked always count.
    using AttributeRow = KQDetailRow;
    std::vector<AttributeRow> AttributeRows(const KQForeignKeyItem& other,
                                            const KQComparisonOptions& options) const;
};

class KQDBACCESS_EXPORT KQPrimaryKeyArray : public KQItemArray<KQPrimaryKeyItem>
{
public:
    void AddPrimaryKey(const KQPrimaryKeyItem* record);
};

class KQDBACCESS_EXPORT KQIndexArray : public KQItemArray<KQIndexItem>
{
public:
    void AddIndex(const KQIndexItem* record);
    // The last item whose index name matches without case, or null.
    KQIndexItem* FindByName(const QString& name) const;
    // By index name without case (stable); the overload sorts by the given case rule.
    void SortByName();
    void SortByName(bool caseSensitive);
};

class KQDBACCESS_EXPORT KQForeignKeyArray : public KQItemArray<KQForeignKeyItem>
{
public:
    // Appends a copy unless an item holds exactly the same row (all nine texts): rows that
    // differ only in properties the options do not compare are still different rows of a key.
    void AddForeignKey(const KQForeignKeyItem* record);
    // 1 when some item equals the record under the options.
    int Contains(const KQForeignKeyItem* record, const KQComparisonOptions& options) const;
    // By foreign key name, byte for byte (stable); the overload by the given case rule.
    void SortByName();
    void SortByName(bool caseSensitive);
};
