/*
 * Clears a list model and reads or writes the mark and image index that its rows carry on column
 * 0, with the null and row-range checks done here before the model is asked.
 */
#include "core/lists/listhelpers.h"

#include "core/lists/itemlistmodel.h"

#include <QAbstractItemModel>

void KQListDeleteAll(QAbstractItemModel* list)
{
    if (!list)
        return;
    if (auto* items = qobject_cast<KQItemListModel*>(list)) {
        items->DeleteAll();
        return;
    }
    if (list->rowCount() > 0)
        list->removeRows(0, list->rowCount());
    // Going down from the last column keeps the remaining indexes valid, and the counter ends the
    // loop even when a model refuses a removal.
    for (int c = list->columnCount() - 1; c >= 0; --c)
        list->removeColumns(c, 1);
}

bool KQListSetRowMark(QAbstractItemModel* list, int row, KQRowMark mark)
{
    if (!list || row < 0 || row >= list->rowCount())
        return false;
    return list->setData(list->index(row, 0), mark, KQ_ROLE_MARK);
}

KQRowMark KQListGetRowMark(const QAbstractItemModel* list, int row)
{
    if (!list || row < 0 || row >= list->rowCount())
        return 0;
    const QVariant v = list->index(row, 0).data(KQ_ROLE_MARK);
    return v.isValid() ? v.toInt() : 0;
}

int KQListGetItemImage(const QAbstractItemModel* list, int row)
{
    if (!list || row < 0 || row >= list->rowCount())
        return -1;
    const QVariant v = list->index(row, 0).data(KQ_ROLE_IMAGE);
    return v.isValid() ? v.toInt() : -1;
}
