// Zendrel, the main program.

#include "app/data/startup.h"
#include "app/mainframe.h"
#include "compare/ui/comparedialogs.h"
#include "controls/imagelist.h"
#include "controls/rowstore.h"
#include "core/appcontext.h"
#include "core/settings/idbfile.h"
#include "core/sqlite/sqlitedb.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "platform/widgets/widgetdesktopservices.h"
#include "platform/widgets/widgetmessagebox.h"
#include "platform/wintypes.h"
#include "sync/ui/longopdialog.h"
#include "tools/brimlet.h"
#include "tools/comparepictures.h"
#include "tools/ui/brandpictures.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // SQLite's settings before the settings store or the SQLite ODBC driver start it.
    KQSqliteStartup();
    // The application folder, before anything reads it; then the process-wide values.
    KQApplyAppPathRule(KQGetAppDirectory());
    KQAppDirectory();
    KQProductVersion();
    KQSpecialBuild();

    QApplication app(argc, argv);
    // The program icon (picture 128): message boxes show it as the program's own.
    QApplication::setWindowIcon(KQDrawProgramIcon());
    KQInstallWidgetMessageBox();
    KQInstallWidgetDesktopServices();
    // The differences dialog as the comparisons' show mode, with the tools library's pictures.
    KQInstallCompareDialogs();
    KQInstallLongOperationDialog();
    KQSetCompareDialogPictures(KQBrimletCompareDialogPictures());
    // An old or foreign settings file is reported once, in a message box.
    KQSetIdbProblemReporter([](const QString& text) {
        KQMessageBox(nullptr, QStringLiteral("VYM       Attention"), text, 128,
                     kq::MB_OK | kq::MB_ICONEXCLAMATION);
    });

    // Where the rows of big comparisons go once they pass the threshold.
    KQRowStore::SetDefaultFileSettings(KQRowFileSettings::Read());

    CMainFrame::Options options;
    options.pendingWorkspace = KQPendingWorkspaceFromArguments(QCoreApplication::arguments());
    CMainFrame frame(options);
    frame.show();
    return app.exec();
}
