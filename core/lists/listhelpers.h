#pragma once
// Small operations on any list model that answers the row-mark and image roles.

#include "core/lists/rowmark.h"
#include "kqcore_export.h"

class QAbstractItemModel;

// Deletes all rows, then every column from the last to the first (KQItemListModel, or any
// model whose removeRows/removeColumns work).
KQCORE_EXPORT void KQListDeleteAll(QAbstractItemModel* list);
// Stores / reads the row mark (KQ_ROLE_MARK of column 0). The read gives 0 for a null list or a
// row that is not below the row count.
KQCORE_EXPORT bool KQListSetRowMark(QAbstractItemModel* list, int row, KQRowMark mark);
KQCORE_EXPORT KQRowMark KQListGetRowMark(const QAbstractItemModel* list, int row);
// The image index of a row; -1 for a null list, a row outside the rows or no image.
KQCORE_EXPORT int KQListGetItemImage(const QAbstractItemModel* list, int row);
