#pragma once
// The check state of a connection's objects between the navigator tree and a condition tree:
// copying an item's subtree into condition nodes, and applying a condition back onto the tree.
// Both run on the user-interface thread, as the navigator calls them.

#include "controls/treemodel.h"
#include "kqdbaccess_export.h"

#include <cstdint>
#include <functional>

class KQConditionNode;
class KQTableInfo;

// The state an item's image stands for: 1 off (images 7, 8, 11, 12), 2 in the ORDER BY list
// (10), else 0 on.
KQDBACCESS_EXPORT std::int32_t KQConditionStateOfImage(int image);
// The image an object of the kind takes in the state: tables (7, 13) 11 off / 4, views (8, 14)
// 12 / 5, stored procedures (9, 10) 7 / 6, fields (11, 12) 8 / 10 in the ORDER BY list / 9.
// -1 for any other kind.
KQDBACCESS_EXPORT int KQConditionImage(std::int32_t kind, std::int32_t state);

// Fills the node from the item (its whole name, kind, state, sort mode for kinds 7, 8, 13 and
// 14, else 1) and appends one filled child node per child item, recursively. 1, or the result
// of the last child; 0 for a null argument.
KQDBACCESS_EXPORT int KQTreeToConditionNode(const KQTreeModel* tree, KQTreeItem* item,
                                            KQConditionNode* node);

// Called once per node visited with the caller's argument and 0.
using KQConditionProgressCallback = std::function<void(void* argument, int value)>;

// Applies the node to the item: when the kinds match (KQConditionKindsMatch) the item gets the
// image of the node's state; then every child node is applied to the child item of the same
// name; a table whose sort mode differs from the node's (1 or 2) then gets its field items
// re-created in that order with their new states (table is the scratch descriptor; without one
// nothing is re-sorted). 1 when the kinds matched (or the last applied child's result); 0 for
// a null tree, item or node.
KQDBACCESS_EXPORT int KQApplyConditionToTree(KQTreeModel* tree, KQTreeItem* item,
                                             const KQConditionNode* node, KQTableInfo* table,
                                             const KQConditionProgressCallback& progress = {},
                                             void* argument = nullptr);
