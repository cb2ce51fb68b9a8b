#pragma once
// Table descriptors from the navigator tree and back: a table's or view's field items (image 8
// switched off, 9 on, 10 on and in the ORDER BY list; item data the ordinal position) become
// the descriptor's fields and ORDER BY list, and a descriptor's fields become field items.
// Every comparison, synchronization and pane rebuilds its descriptor this way.

#include "controls/treemodel.h"
#include "kqdbaccess_export.h"

#include <QString>

#include <cstdint>

class KQTableInfo;

// Empties the descriptor's fields and ORDER BY list; for kinds 7, 8, 13, 14 and 18 adds one
// field per child of the object item in tree order and takes the item's sort mode (an item
// without children leaves the fields empty and the sort mode as it was). The descriptor's kind
// is not changed.
KQDBACCESS_EXPORT void KQTableInfoFromTreeItem(std::int32_t kind, const KQTreeModel* tree,
                                               KQTreeItem* item, KQTableInfo* table);
// Finds the named object in the group of the tree's selected item (the group is chosen by the
// descriptor's own kind: the "Tables" group at or above the selection for 7 and 13, the
// "Virtual Tables" group for 18, else the selected item itself) and, for kind 7 or 8, fills
// the descriptor's fields from it. 0 without a selection or when the object is missing (the
// descriptor unchanged), and 0 for a table or view without field items; else 1.
KQDBACCESS_EXPORT int KQTableInfoFromSelection(std::int32_t kind, const KQTreeModel* tree,
                                               const QString& objectName, KQTableInfo* table);
// Appends one field item per descriptor field in the descriptor's order: image 10 when its name
// is in the ORDER BY list, else 9 when enabled, else 8; item data the ordinal.
KQDBACCESS_EXPORT void KQTreeInsertFieldItems(KQTreeModel* tree, KQTreeItem* item,
                                              const KQTableInfo* table);
// Re-creates the object item's field items ordered by name (sort mode 2) or by position (any
// other mode), keeping their states, and stores the mode as the item's data. scratch is
// rebuilt from the item.
KQDBACCESS_EXPORT void KQTreeResortFieldItems(KQTreeModel* tree, KQTreeItem* item,
                                              KQTableInfo* scratch, std::int64_t sortMode);
// Re-sorts the field items of every object of the group whose sort mode differs from sortMode.
KQDBACCESS_EXPORT void KQTreeApplySortMode(KQTreeModel* tree, KQTreeItem* group,
                                           KQTableInfo* scratch, std::int64_t sortMode);
