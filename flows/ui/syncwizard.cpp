// The synchronization wizard from the main window's command.

#include "dbaccess/tree/groupwizard.h"
#include "flows/ui/syncwizarddlg.h"

namespace {

// A function-local static is built on first use, so a runner can be set before anything else here
// has run.
KQSyncWizardRunner& Runner()
{
    static KQSyncWizardRunner runner;
    return runner;
}

} // namespace

void KQSetSyncWizardRunner(KQSyncWizardRunner runner)
{
    Runner() = std::move(runner);
}

// The lambda borrows its arguments by reference, so it must be called before KQRunGroupWizard
// returns.
int KQRunSyncWizard(KQTableInfo* left, KQTableInfo* right, KQTreeModel* leftTree,
                    KQTreeModel* rightTree, QWidget* owner)
{
    const bool ran =
        KQRunGroupWizard(left, right, leftTree, rightTree, [&](const KQGroupWizardInput& group) {
            KQSyncWizardInput input;
            input.leftNames = group.leftNames;
            input.rightNames = group.rightNames;
            input.left = group.left;
            input.right = group.right;
            input.leftTree = leftTree;
            input.rightTree = rightTree;
            input.owner = owner;
            // A set runner takes the input instead of the dialog and no window opens; an empty
            // std::function tests false.
            if (Runner()) {
                Runner()(input);
                return;
            }
            CSyncWizardDlg wizard(input, owner);
            wizard.RunModal();
        });
    return ran ? 1 : 0;
}
