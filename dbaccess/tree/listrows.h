#pragma once
// Rows that describe a column or a primary-key column in a property list. Each works on the
// record grid's list data (KQGridData, the row store) and on the plain item list
// (KQItemListModel), so a comparison can fill a list that no widget shows yet.

#include "core/lists/rowmark.h"
#include "kqdbaccess_export.h"

struct KQGridData;
class KQItemListModel;
class KQColumnItem;
class KQPrimaryKeyItem;

// Appends Column Name, Data Type, Length, Precision, Scale, Allow Nulls and, when not empty,
// Default Value with the mark. The new row's index; -1 without a list or an item.
KQDBACCESS_EXPORT int KQListAddColumnRow(KQGridData* list, const KQColumnItem* column,
                                         KQRowMark mark);
KQDBACCESS_EXPORT int KQListAddColumnRow(KQItemListModel* list, const KQColumnItem* column,
                                         KQRowMark mark);
// Appends Ordinal Position, Primary Key Name and Column Name with the mark; as above.
KQDBACCESS_EXPORT int KQListAddPrimaryKeyRow(KQGridData* list, const KQPrimaryKeyItem* key,
                                             KQRowMark mark);
KQDBACCESS_EXPORT int KQListAddPrimaryKeyRow(KQItemListModel* list, const KQPrimaryKeyItem* key,
                                             KQRowMark mark);
