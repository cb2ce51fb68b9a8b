#pragma once
// The names of the switched-on objects of a group of the navigator tree, for the object
// choosers of the panes and the batch comparison.

#include "controls/treemodel.h"
#include "kqdbaccess_export.h"

#include <QStringList>

#include <cstdint>

// From the tree's selected item, the nearest item of the group kind (itself or an ancestor;
// KQ_OBJ_TABLES, KQ_OBJ_VIEWS, KQ_OBJ_PROCEDURES or KQ_OBJ_VIRTUALTABLES): the whole name of each
// direct child showing an enabled table, view, stored procedure or virtual table (images 4, 5, 6,
// 15) with a non-empty name is appended to names, in tree order. The list is not emptied first.
// The number of names in the list afterwards; 0 when the tree or the list is missing.
KQDBACCESS_EXPORT int KQGetGroupObjectNames(const KQTreeModel* tree, QStringList* names,
                                            std::int32_t groupKind);
