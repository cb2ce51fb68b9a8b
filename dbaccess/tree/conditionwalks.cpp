/*
 * Carries check states and sort modes between tree items and condition nodes. In the tree a state
 * exists only as an item's image, so one helper turns images into states and the other turns
 * states back into images. Both walks recurse over the children; saving copies every child, while
 * applying pairs children by name and passes over those without a partner.
 */
#include "dbaccess/tree/conditionwalks.h"

#include "dbaccess/conditions/conditionnode.h"
#include "dbaccess/tree/treehelpers.h"
#include "dbaccess/tree/treetableinfo.h"

#include <QHash>

std::int32_t KQConditionStateOfImage(int image)
{
    switch (image) {
    case KQ_IMG_PROCEDURE_OFF:
    case KQ_IMG_FIELD_OFF:
    case KQ_IMG_TABLE_OFF:
    case KQ_IMG_VIEW_OFF:
        return 1;
    case KQ_IMG_FIELD_ORDERBY:
        return 2;
    default:
        return 0;
    }
}

int KQConditionImage(std::int32_t kind, std::int32_t state)
{
    // State 2 changes the image of fields only; for the other kinds anything but 1 means on.
    const bool off = state == 1;
    switch (kind) {
    case KQ_OBJ_TABLE:
    case KQ_OBJ_TABLE_OFF:
        return off ? KQ_IMG_TABLE_OFF : KQ_IMG_TABLE;
    case KQ_OBJ_VIEW:
    case KQ_OBJ_VIEW_OFF:
        return off ? KQ_IMG_VIEW_OFF : KQ_IMG_VIEW;
    case KQ_OBJ_PROCEDURE:
    case KQ_OBJ_PROCEDURE_OFF:
        return off ? KQ_IMG_PROCEDURE_OFF : KQ_IMG_PROCEDURE;
    case KQ_OBJ_FIELD:
    case KQ_OBJ_FIELD_OFF:
        return off ? KQ_IMG_FIELD_OFF : state == 2 ? KQ_IMG_FIELD_ORDERBY : KQ_IMG_FIELD;
    default:
        return -1;
    }
}

int KQTreeToConditionNode(const KQTreeModel* tree, KQTreeItem* item, KQConditionNode* node)
{
    if (!tree || !item || !node)
        return 0;
    int image = -1;
    const std::int32_t kind = KQTreeGetItemKind(tree, item, &image);
    node->m_name = tree->GetItemName(item);
    node->m_first = kind;
    node->m_second = KQConditionStateOfImage(image);
    const bool sorted = kind == KQ_OBJ_TABLE || kind == KQ_OBJ_VIEW || kind == KQ_OBJ_TABLE_OFF ||
                        kind == KQ_OBJ_VIEW_OFF;
    node->m_third = sorted ? static_cast<std::int32_t>(KQTreeGetSortMode(tree, item)) : 1;
    int result = 1;
    for (KQTreeItem* c = tree->GetChildItem(item); c; c = tree->GetNextSiblingItem(c)) {
        // The child starts with placeholder values, which the recursive call overwrites from the
        // tree item.
        KQConditionNode* child = node->AddChild(QString(), 0, 0, node, 1);
        result = KQTreeToConditionNode(tree, c, child);
    }
    return result;
}

int KQApplyConditionToTree(KQTreeModel* tree, KQTreeItem* item, const KQConditionNode* node,
                           KQTableInfo* table, const KQConditionProgressCallback& progress,
                           void* argument)
{
    if (!tree || !item || !node)
        return 0;
    if (progress)
        progress(argument, 0);
    int result = 0;
    const std::int32_t kind = KQTreeGetItemKind(tree, item);
    // A mismatch leaves this item's image and sort order alone, but its children are still
    // visited.
    const bool kindsMatch = KQConditionKindsMatch(kind, node->m_first) != 0;
    if (kindsMatch) {
        const int image = KQConditionImage(kind, node->m_second);
        if (image >= 0 && image != tree->GetItemImage(item))
            tree->SetItemImage(item, image, image);
        result = 1;
    }

    if (node->GetChildCount() > 0) {
        // Child items by name; a later duplicate replaces an earlier one.
        QHash<QString, KQTreeItem*> children;
        // One hash per level avoids searching all siblings again for each child node.
        children.reserve(item->ChildCount());
        for (KQTreeItem* c = tree->GetChildItem(item); c; c = tree->GetNextSiblingItem(c))
            children.insert(tree->GetItemName(c), c);
        for (const auto& child : node->GetChildren())
            if (KQTreeItem* c = children.value(child->m_name))
                result = KQApplyConditionToTree(tree, c, child.get(), table, progress, argument);
    }

    // The fields carry their loaded states by now, so the re-created items keep them.
    const bool isTable = kind == KQ_OBJ_TABLE || kind == KQ_OBJ_TABLE_OFF;
    const std::int32_t mode = node->m_third;
    // Runs after the child loop, because it re-creates the field items that the hash points to.
    // Modes other than 1 and 2 leave the order as it is.
    if (isTable && kindsMatch && table && (mode == 1 || mode == 2) &&
        KQTreeGetSortMode(tree, item) != mode)
        KQTreeResortFieldItems(tree, item, table, mode);
    // A matched table returns 0 if the last child applied to it returned 0; child nodes without a
    // tree item do not affect the result.
    return result;
}
