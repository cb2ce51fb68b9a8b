#pragma once
// Rows of the result lists: appending a row of texts with its mark, storing a row's key values,
// reading a row's texts and a column's caption, finding a text in the rows. Each works on the list
// data of the row store (KQGridData, what a comparison fills off the user-interface thread) and on
// the plain item list (KQItemListModel).

#include "core/lists/rowmark.h"
#include "kqcompare_export.h"

#include <QString>
#include <QStringList>

struct KQGridData;
class KQItemListModel;
class KQWStringList;

// Appends the texts as a row with the mark; without texts one empty row (the plain list then
// keeps no mark). The new row's index (the row count before the call); -1 without a list.
KQCOMPARE_EXPORT int KQAppendListRow(KQGridData* list, const QStringList* texts, KQRowMark mark);
KQCOMPARE_EXPORT int KQAppendListRow(KQItemListModel* list, const QStringList* texts,
                                     KQRowMark mark);
KQCOMPARE_EXPORT int KQAppendListRowW(KQGridData* list, const KQWStringList* texts, KQRowMark mark);
KQCOMPARE_EXPORT int KQAppendListRowW(KQItemListModel* list, const KQWStringList* texts,
                                      KQRowMark mark);

// Stores the values as the row's key values before editing: 1, or 0 when an argument is
// missing, the values are empty or the row does not exist. The plain list keeps no key values
// (0).
KQCOMPARE_EXPORT int KQSetListRowKeyValues(KQGridData* list, const KQWStringList* values, int row);
KQCOMPARE_EXPORT int KQSetListRowKeyValues(KQItemListModel* list, const KQWStringList* values,
                                           int row);

// Empties the array and appends the whole text of every cell of the row: 1. 0 when an argument
// is missing or the row does not exist; the array is then untouched.
KQCOMPARE_EXPORT int KQGetListRowTexts(QStringList* texts, const KQGridData* list, int row);
KQCOMPARE_EXPORT int KQGetListRowTexts(QStringList* texts, const KQItemListModel* list, int row);

// The column's caption, at most 255 characters; "" without a list or for a missing column.
KQCOMPARE_EXPORT QString KQGetListColumnName(const KQGridData* list, int column);

// The first row from startRow on with a cell that contains the text, ignoring case (Unicode
// case folding); -1 when none does, when the text is empty, the list missing or startRow not a
// row of the list. The search does not wrap.
KQCOMPARE_EXPORT int KQFindTextInList(const QString& text, const KQGridData* list, int startRow);
KQCOMPARE_EXPORT int KQFindTextInList(const QString& text, const KQItemListModel* list,
                                      int startRow);
