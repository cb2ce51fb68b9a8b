/*
 * Collects the names of the enabled objects in the group around the tree's selection, judging each
 * child by its image.
 */
#include "dbaccess/tree/groupnames.h"

#include "dbaccess/tree/treehelpers.h"

int KQGetGroupObjectNames(const KQTreeModel* tree, QStringList* names, std::int32_t groupKind)
{
    if (!tree || !names)
        return 0;
    KQTreeItem* group = KQTreeFindAncestorOfKind(tree, tree->GetSelectedItem(), groupKind);
    // The result counts the whole list, not the names added: a list that came with two names gives
    // 2 here.
    if (!group)
        return static_cast<int>(names->size());
    for (KQTreeItem* child = tree->GetChildItem(group); child;
         child = tree->GetNextSiblingItem(child)) {
        const int image = tree->GetItemImage(child);
        if (image != KQ_IMG_TABLE && image != KQ_IMG_VIEW && image != KQ_IMG_PROCEDURE &&
            image != KQ_IMG_VIRTUALTABLE)
            continue;
        const QString name = tree->GetItemName(child);
        if (!name.isEmpty())
            names->append(name);
    }
    return static_cast<int>(names->size());
}
