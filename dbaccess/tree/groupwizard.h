#pragma once
// The start of the group wizards (batch comparison, synchronization): the switched-on objects
// of the group selected in each navigator tree, with copies of the two descriptors set to the
// group's kind, handed to the wizard while both group items are selected.

#include "controls/treemodel.h"
#include "kqdbaccess_export.h"

#include <QStringList>

#include <functional>

class KQTableInfo;

struct KQGroupWizardInput
{
    QStringList leftNames;
    QStringList rightNames;
    KQTableInfo* left = nullptr; // copies with the group's kind and no name
    KQTableInfo* right = nullptr;
};

// Collects the names of the switched-on objects of the group selected in each tree (a selected
// object or field gives its group), selects both group items, calls run with copies of the
// descriptors set to the group's kind with an empty name, then selects the items selected
// before again and puts each connection's object kind back. run is not called when a
// descriptor or a tree is missing, or when a side has no group at or above its selection. The
// caller's descriptors are not changed. Answers whether run was called.
KQDBACCESS_EXPORT bool
KQRunGroupWizard(KQTableInfo* left, KQTableInfo* right, KQTreeModel* leftTree,
                 KQTreeModel* rightTree, const std::function<void(const KQGroupWizardInput&)>& run);
