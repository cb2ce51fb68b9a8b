#pragma once
// The batch (package) comparison from the main window: the switched-on objects of the group
// selected in each navigator tree are handed to the batch comparison wizard. The wizard's dialog
// is made by a factory that the program registers; until one is registered there is no wizard.

#include "kqcompareui_export.h"

#include <QStringList>

#include <functional>
#include <memory>

class KQTableInfo;
class KQTreeModel;
class QWidget;

// What the wizard is given before it runs: the names of both groups' switched-on objects, the
// two descriptors (copies with the group's kind and no name, alive while it runs) and the two
// navigator trees.
struct KQCOMPAREUI_EXPORT KQComparisonWizardInput
{
    QStringList leftNames;
    QStringList rightNames;
    KQTableInfo* left = nullptr;
    KQTableInfo* right = nullptr;
    KQTreeModel* leftTree = nullptr;
    KQTreeModel* rightTree = nullptr;
    // The wizard's parent: the main window.
    QWidget* owner = nullptr;
};

// The wizard's dialog as KQRunComparisonWizard runs it.
class KQCOMPAREUI_EXPORT KQComparisonWizardDialog
{
public:
    virtual ~KQComparisonWizardDialog();
    // Runs the wizard modally; its answer is not used.
    virtual int Run(const KQComparisonWizardInput& input) = 0;
};

using KQComparisonWizardFactory = std::function<std::unique_ptr<KQComparisonWizardDialog>()>;

// Registers the wizard (an empty function removes it).
KQCOMPAREUI_EXPORT void KQSetComparisonWizardFactory(KQComparisonWizardFactory factory);
KQCOMPAREUI_EXPORT bool KQHasComparisonWizard();

// Collects the names of the switched-on objects of the group selected in each tree (a selected
// object or field gives its group), selects both group items, runs the wizard on copies of the
// descriptors set to the group's kind with an empty name, then selects the items selected
// before again. Nothing is shown when a descriptor, a tree or the wizard is missing, or when a
// side has no group at or above its selection. The caller's descriptors are not changed. 1.
KQCOMPAREUI_EXPORT int KQRunComparisonWizard(KQTableInfo* left, KQTableInfo* right,
                                             KQTreeModel* leftTree, KQTreeModel* rightTree,
                                             QWidget* owner = nullptr);
