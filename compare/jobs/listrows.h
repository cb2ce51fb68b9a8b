#pragma once
// Rows of the result lists: appending a row of texts with its mark, storing a row's key values,
// reading a row's texts and a column's caption, finding a text in the rows. Each works on the list
// data of the row store (KQGridData, what a comparison fills off the user-interface thread) and on
// the plain item list (KQItemListModel). The rows of the schema comparisons (an index or foreign
// key column, a line of a stored procedure), the captions of a list copied onto another and the
// record details list's column pairs are made on the list data.

#include "core/lists/rowmark.h"
#include "kqcompare_export.h"

#include <QString>
#include <QStringList>

#include <vector>

struct KQGridData;
class KQForeignKeyItem;
class KQIndexItem;
class KQItemListModel;
class KQPropertyItem;
class KQValue;
class KQWStringList;

// Appends the texts as a row with the mark; without texts one empty row (the plain list then
// keeps no mark). The new row's index (the row count before the call); -1 without a list.
KQCOMPARE_EXPORT int KQAppendListRow(KQGridData* list, const QStringList* texts, KQRowMark mark);
KQCOMPARE_EXPORT int KQAppendListRow(KQItemListModel* list, const QStringList* texts,
                                     KQRowMark mark);
KQCOMPARE_EXPORT int KQAppendListRowW(KQGridData* list, const KQWStringList* texts, KQRowMark mark);
// The same from values: a NULL or binary value keeps its kind beside its shown text ("[Null]",
// the bytes in upper-case hexadecimal); no values make one empty row.
KQCOMPARE_EXPORT int KQAppendListRow(KQGridData* list, const std::vector<KQValue>& values,
                                     KQRowMark mark);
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

// A cell's whole text and (when kind is given) what it holds; a null text (kind Text) for a
// missing list, row or cell.
KQCOMPARE_EXPORT QString KQGetListItemText(const KQGridData* list, int row, int column,
                                           KQRowCellKind* kind = nullptr);
// A cell as the list shows it: KQ_GRID_TOO_LONG_TEXT ("[Too long data]") for a text of
// KQ_TOO_LONG_LIMIT characters or more, else its whole text.
KQCOMPARE_EXPORT QString KQGetListItemDisplayText(const KQGridData* list, int row, int column);

// The first row from startRow on with a cell that contains the text, ignoring case (Unicode
// case folding); -1 when none does, when the text is empty, the list missing or startRow not a
// row of the list. The search does not wrap.
KQCOMPARE_EXPORT int KQFindTextInList(const QString& text, const KQGridData* list, int startRow);
KQCOMPARE_EXPORT int KQFindTextInList(const QString& text, const KQItemListModel* list,
                                      int startRow);
// Appends the index column's five texts in property order (index name, column name, owner,
// unique, sort type). Mark 0 shades the row by its index: the previous row's shade when that row
// is shaded (444000 or 555000) and its first text is the same index name (exact), otherwise
// 555000 after a 444000 row and 444000 after any other row, so the first index is 444000.
// Nothing without a list or an item.
KQCOMPARE_EXPORT void KQAddIndexRowToList(KQGridData* list, const KQIndexItem* item,
                                          KQRowMark mark);
// Appends the foreign key column pair's seven texts in property order (key name, primary table,
// primary column, foreign table, foreign column, update rule, delete rule) with the mark.
// Nothing without a list or an item.
KQCOMPARE_EXPORT void KQAddForeignKeyRowToList(KQGridData* list, const KQForeignKeyItem* item,
                                               KQRowMark mark);
// Appends a row of one cell (a line of a stored procedure body) with the mark.
KQCOMPARE_EXPORT void KQAddTextRowToList(KQGridData* list, const QString& text, KQRowMark mark);

// Removes every row and column of the target, then gives it one column per caption of the
// source list, in order (at most 255 characters, 80 pixels, left aligned). The number of
// source columns; 0 without a target or with no source column.
KQCOMPARE_EXPORT int KQCopyListColumns(const QStringList& sourceCaptions, KQGridData* target);

// The record details list of two lists: an empty column 0, then "'left' | 'right'" per column
// position (KQColumnPairCaptions). Replaces the target's columns.
KQCOMPARE_EXPORT void KQFillColumnPairs(KQGridData* target, const QStringList& leftCaptions,
                                        const QStringList& rightCaptions);

// The columns a schema item gives the lists of a comparison, as list data: its list columns to
// both twin lists, its marked columns (a mark column first) to the record details list.
KQCOMPARE_EXPORT void KQInsertItemListColumns(const KQPropertyItem& item, KQGridData* left,
                                              KQGridData* right, KQGridData* details);
