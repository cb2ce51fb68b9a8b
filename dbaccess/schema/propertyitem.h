#pragma once
// The schema items: the comparable properties of one column, key column, index column,
// foreign-key column pair, data row or stored procedure of one side. Each item names its
// properties, gives their values, compares itself with the other side's item under the
// comparison options and writes its detail rows (one per property, marked 111000 where the
// two sides differ) into a list model.

#include "core/lists/itemlistmodel.h"
#include "core/options/comparisonoptions.h"
#include "kqdbaccess_export.h"

#include <QString>

#include <cstdint>

enum KQItemKind : std::int32_t
{
    KQ_ITEM_COLUMN = 0,
    KQ_ITEM_PRIMARY_KEY = 1,
    KQ_ITEM_INDEX = 2,
    KQ_ITEM_DATA_ROW = 3,
    KQ_ITEM_FOREIGN_KEY = 4,
    KQ_ITEM_PROCEDURE = 5,
};

// The 24 property names every item kind takes its slice of ("Column Name" ... "Store Procedure
// Body", then the index's "Condition"); "" outside the table.
KQDBACCESS_EXPORT QString KQGetPropertyTableName(int index);

// One property of two items as a comparison's details show it: its caption, the two texts and
// whether they differ under the options.
struct KQDetailRow
{
    QString caption;
    QString left;
    QString right;
    bool differs = false;
};

class KQDBACCESS_EXPORT KQPropertyItem
{
public:
    virtual ~KQPropertyItem();

    virtual void InitPropertyCount() = 0;
    virtual QString GetPropertyName(int index) const = 0;
    virtual QString GetPropertyValue(int index) const = 0;
    virtual void Clear() {}
    virtual void TrimValues() {}
    // Columns "Properties", " 'left'", " 'right'" of a detail list; 1 when all three were made.
    virtual int InsertCompareColumns(KQItemListModel* list, const QString& leftCaption,
                                     const QString& rightCaption) const;
    // This item is the left side, other the right; other of another kind counts as missing.
    virtual void FillCompareList(KQItemListModel* list, const KQPropertyItem* other,
                                 const KQComparisonOptions& options) const = 0;
    virtual void SetCompareCaptions(KQItemListModel* list, const KQPropertyItem* left,
                                    const KQPropertyItem* right) const = 0;
    virtual void InsertListColumns(KQItemListModel* list) const = 0;
    virtual void InsertMarkedListColumns(KQItemListModel* list) const = 0;

    std::int32_t GetPropertyCount() const { return m_propertyCount; }
    std::int32_t GetItemKind() const { return m_itemKind; }

protected:
    KQPropertyItem(std::int32_t propertyCount, std::int32_t itemKind)
        : m_propertyCount(propertyCount), m_itemKind(itemKind)
    {
    }
    KQPropertyItem(const KQPropertyItem&) = default;
    KQPropertyItem& operator=(const KQPropertyItem&) = default;

    // One detail row: name in column 0 with the mark, the two values in columns 1 and 2.
    static void AddDetailRow(KQItemListModel* list, int row, const QString& name,
                             const QString& left, const QString& right, bool marked);
    // The empty row after the property rows.
    static void AddEmptyRow(KQItemListModel* list, int row);
    // Texts equal under a case flag (1: exact, 0: without case).
    static bool TextsEqual(const QString& a, const QString& b, std::int32_t caseSensitive);
    static QString TrimRight(const QString& s);

    std::int32_t m_propertyCount;
    std::int32_t m_itemKind;
};

// Sets the captions of list columns 1 and 2 (nothing without a list).
KQDBACCESS_EXPORT void KQSetCompareColumnCaptions(KQItemListModel* list, const QString& left,
                                                  const QString& right);
