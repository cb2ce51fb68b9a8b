/*
 * Gives the grid's row store and the plain item list the same set of row operations, so callers
 * can use either through overloads. The wide-list versions convert their texts first and then go
 * through the QStringList versions. Arguments are checked before anything is changed, and a bad
 * one is answered with -1, 0 or an empty string.
 */
#include "compare/listrows.h"

#include "controls/recordgridmodel.h"
#include "core/lists/itemlistmodel.h"
#include "core/wstringlist.h"

namespace {

// A missing list gives an empty one, so callers need no test before converting.
QStringList FromWide(const KQWStringList* texts)
{
    QStringList out;
    if (texts)
        for (int i = 0; i < texts->GetCount(); ++i)
            out << texts->GetAt(i);
    return out;
}

} // namespace

int KQAppendListRow(KQGridData* list, const QStringList* texts, KQRowMark mark)
{
    if (!list)
        return -1;
    // Rows go at the end, so the count before the append is the new row's index.
    const int row = list->store.GetRowCount();
    const QStringList empty{QString()};
    // Null and an empty list are treated alike: the row still gets one empty cell.
    const QStringList* cells = texts && !texts->isEmpty() ? texts : &empty;
    list->store.AddRow(cells, row, mark, 0);
    return row;
}

int KQAppendListRow(KQItemListModel* list, const QStringList* texts, KQRowMark mark)
{
    if (!list)
        return -1;
    const int row = list->GetItemCount();
    if (texts && !texts->isEmpty())
        list->AppendRow(*texts, mark);
    else
        list->AppendRow(QStringList{QString()});
    return row;
}

int KQAppendListRowW(KQGridData* list, const KQWStringList* texts, KQRowMark mark)
{
    const QStringList cells = FromWide(texts);
    // Passes null on as null, although an empty list would lead to the same single empty cell.
    return KQAppendListRow(list, texts ? &cells : nullptr, mark);
}

int KQAppendListRowW(KQItemListModel* list, const KQWStringList* texts, KQRowMark mark)
{
    const QStringList cells = FromWide(texts);
    return KQAppendListRow(list, texts ? &cells : nullptr, mark);
}

int KQSetListRowKeyValues(KQGridData* list, const KQWStringList* values, int row)
{
    if (!list || !values || row < 0 || row >= list->store.GetRowCount())
        return 0;
    return list->store.SetOriginalValues(values, row);
}

int KQSetListRowKeyValues(KQItemListModel* list, const KQWStringList* values, int row)
{
    (void)list;
    (void)values;
    (void)row;
    return 0;
}

int KQGetListRowTexts(QStringList* texts, const KQGridData* list, int row)
{
    if (!texts || !list || row < 0 || row >= list->store.GetRowCount())
        return 0;
    const KQRow* r = list->store.GetRow(row);
    // Tested before the clear, so that a failed call leaves the caller's texts as they were.
    if (!r)
        return 0;
    texts->clear();
    r->GetCells(texts);
    return 1;
}

int KQGetListRowTexts(QStringList* texts, const KQItemListModel* list, int row)
{
    if (!texts || !list || row < 0 || row >= list->GetItemCount())
        return 0;
    texts->clear();
    // Takes one text per column of the list, whereas the grid version takes the cells the row
    // itself holds.
    for (int c = 0; c < list->GetColumnCount(); ++c)
        texts->append(list->GetItemText(row, c));
    return 1;
}

QString KQGetListColumnName(const KQGridData* list, int column)
{
    if (!list || column < 0 || column >= static_cast<int>(list->columns.size()))
        return QString();
    return list->columns[static_cast<size_t>(column)].caption.left(255);
}
