#include "vtwizard/vtwstate.h"

#include "vtwizard/fellwick.h"
#include "vtwizard/ui/vtwizarddlg.h"

#include <QApplication>

KQVTWLibraryState& KQVTWState()
{
    static KQVTWLibraryState state;
    return state;
}

int KQRunVirtualTableWizard(const KQVTWShowInfo& info)
{
    // Windows need a widget application; a program without one gets 0 and nothing shown.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 0;
    CVirtualTableWizardDlg dialog(info);
    return dialog.exec() == 1 ? 1 : 0;
}
