#include "dbaccess/tree/groupwizard.h"

#include "dbaccess/connection.h"
#include "dbaccess/dbms/tablelayout.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/groupnames.h"
#include "dbaccess/tree/treehelpers.h"

bool KQRunGroupWizard(KQTableInfo* left, KQTableInfo* right, KQTreeModel* leftTree,
                      KQTreeModel* rightTree,
                      const std::function<void(const KQGroupWizardInput&)>& run)
{
    if (!left || !right || !leftTree || !rightTree || !run)
        return false;

    // The copies switch their connections to the group's kind; each connection's kind is put
    // back when the wizard returns, so later catalog reads are not read as the group's.
    const KQCatalogKindScope kindBack[2] = {
        {left->m_connection, left->m_connection ? left->m_connection->m_currentObjectKind : 0},
        {right->m_connection, right->m_connection ? right->m_connection->m_currentObjectKind : 0}};
    KQTreeModel* trees[2] = {leftTree, rightTree};
    KQTableInfo* callers[2] = {left, right};
    KQTreeItem* remembered[2] = {nullptr, nullptr};
    KQTreeItem* groups[2] = {nullptr, nullptr};
    QStringList names[2];
    KQTableInfo copies[2];
    for (int side = 0; side < 2; ++side) {
        KQTreeModel* tree = trees[side];
        remembered[side] = tree->GetSelectedItem();
        const int category = KQTreeGetItemCategory(tree, remembered[side]);
        KQGetGroupObjectNames(tree, &names[side], category);
        // A partition is read through its partitioned table: a list of both would take its
        // rows twice.
        for (const QString& partition :
             KQPartitionsOfListed(callers[side]->m_connection, names[side]))
            names[side].removeAll(partition);
        copies[side] = *callers[side];
        copies[side].SetKind(category);
        copies[side].m_name.clear();
        groups[side] = KQTreeFindAncestorOfKind(tree, remembered[side], category);
    }
    if (!groups[0] || !groups[1])
        return false;

    for (int side = 0; side < 2; ++side)
        trees[side]->SelectItem(groups[side]);
    KQGroupWizardInput input;
    input.leftNames = names[0];
    input.rightNames = names[1];
    input.left = &copies[0];
    input.right = &copies[1];
    struct Reselect
    {
        KQTreeModel** trees;
        KQTreeItem** items;
        ~Reselect()
        {
            for (int side = 0; side < 2; ++side)
                trees[side]->SelectItem(items[side]);
        }
    } reselect{trees, remembered};
    run(input);
    return true;
}
