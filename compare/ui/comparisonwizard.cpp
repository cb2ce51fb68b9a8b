/*
 * Holds one wizard factory and runs the dialog it makes on the two groups that KQRunGroupWizard
 * collects. Setting, testing and running share the function-local static behind Factory().
 * KQRunComparisonWizard returns 1 whether or not a wizard ran.
 */
#include "compare/ui/comparisonwizard.h"

#include "dbaccess/tree/groupwizard.h"

namespace {

KQComparisonWizardFactory& Factory()
{
    static KQComparisonWizardFactory factory;
    return factory;
}

} // namespace

KQComparisonWizardDialog::~KQComparisonWizardDialog() = default;

void KQSetComparisonWizardFactory(KQComparisonWizardFactory factory)
{
    Factory() = std::move(factory);
}

bool KQHasComparisonWizard()
{
    return static_cast<bool>(Factory());
}

int KQRunComparisonWizard(KQTableInfo* left, KQTableInfo* right, KQTreeModel* leftTree,
                          KQTreeModel* rightTree, QWidget* owner)
{
    if (!Factory())
        return 1;
    // Made before the group wizard is called, so a factory that yields null ends the call with
    // nothing collected.
    std::unique_ptr<KQComparisonWizardDialog> wizard = Factory()();
    if (!wizard)
        return 1;
    KQRunGroupWizard(left, right, leftTree, rightTree, [&](const KQGroupWizardInput& group) {
        KQComparisonWizardInput input;
        input.leftNames = group.leftNames;
        input.rightNames = group.rightNames;
        input.left = group.left;
        input.right = group.right;
        input.leftTree = leftTree;
        input.rightTree = rightTree;
        input.owner = owner;
        wizard->Run(input);
    });
    return 1;
}
