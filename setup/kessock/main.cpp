// Kessock, the uninstaller. It works on the installations of its scope only: run as root, the
// system-wide ones; otherwise the user's own.

#include "platform/widgets/widgetdesktopservices.h"
#include "platform/widgets/widgetmessagebox.h"
#include "setup/installlocations.h"
#include "setup/ui/uninstalldlg.h"
#include "setup/uninstaller.h"
#include "tools/ui/brandpictures.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setWindowIcon(KQDrawProgramIcon());
    KQInstallWidgetMessageBox();
    KQInstallWidgetDesktopServices();
    const KQUninstaller uninstaller(KQMakeInstallLocations(KQCurrentInstallScope()));
    CUninstallDlg dialog(uninstaller);
    dialog.exec();
    return 0;
}
