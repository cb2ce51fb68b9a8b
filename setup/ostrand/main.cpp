// Ostrand, the setup program: one wizard, run from the folder of the setup medium.

#include "platform/widgets/widgetdesktopservices.h"
#include "platform/widgets/widgetmessagebox.h"
#include "setup/ui/setupwizarddlg.h"
#include "tools/ui/brandpictures.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    KQInstallWidgetMessageBox();
    KQInstallWidgetDesktopServices();
    QApplication::setWindowIcon(KQDrawProgramIcon());
    CSetupWizardDlg wizard(QCoreApplication::applicationDirPath());
    wizard.exec();
    return 0;
}
