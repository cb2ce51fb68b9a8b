// The main window's Tools and Help commands beside the comparison and view ones: the custom
// schema wizard of the active form's navigator, the data source administrator, Application
// Options and the maker's web page.

#include "app/applicationoptionsdlg.h"
#include "app/commandregistry.h"
#include "app/data/applicationoptions.h"
#include "app/data/commandids.h"
#include "app/data/startup.h"
#include "app/mainframe.h"
#include "controls/toolbarex.h"
#include "core/appcontext.h"
#include "core/programinfo.h"
#include "core/settings/settings.h"
#include "platform/writefailure.h"
#include "navigator/navigatortreedlg.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "platform/wintypes.h"
#include "tools/brimlet.h"
#include "tools/ui/datasourcemanagerdlg.h"

#include <QUrl>

void CMainFrame::ConnectToolCommands()
{
    SetCommandHandler(KQ_CMD_CUSTOM_SCHEMA_WIZARD,
                      [this] { ForwardToNavigator(KQ_NAV_CUSTOM_SCHEMA_WIZARD); });
    SetCommandHandler(KQ_CMD_APPLICATION_OPTIONS, [this] { OnApplicationOptions(); });
    SetCommandHandler(KQ_CMD_ODBC_ADMINISTRATOR, [this] {
        CDataSourceManagerDlg dialog(this);
        dialog.exec();
    });
    SetCommandHandler(KQ_CMD_ONLINE, [] { KQOpenUrl(QUrl(KQGetMakerWebAddress())); });
}

void CMainFrame::OnApplicationOptions()
{
    std::array<KQImageList, KQ_TOOLBAR_COUNT> images;
    for (int t = 0; t < KQ_TOOLBAR_COUNT; ++t)
        VYM_LoadToolBarImageList(&images[static_cast<std::size_t>(t)], 1, KQToolBar(t).imageKind);
    KQApplicationOptions options;
    {
        CApplicationOptionsDlg dialog(KQApplicationOptions::Load(), images, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        options = dialog.Options();
    }
    // An empty folder stands for the user's own log folder: the root folder is not one a user
    // can write to.
    if (options.logFolder.isEmpty())
        options.logFolder = KQGetUserDataDirectory();
    bool stored = false;
    {
        KQSettingsFailureToldHere told;   // said below in the options' own words
        stored = options.Store();
    }
    if (!stored) {
        // Said at once; the session goes on with what the files hold.
        KQMessageBox(this, QStringLiteral("Application Options"),
                     QStringLiteral("The application options could not be saved."),
                     kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONEXCLAMATION);
        options = KQApplicationOptions::Load();
        if (options.logFolder.isEmpty())
            options.logFolder = KQGetUserDataDirectory();
    }

    QString failedLog;
    if (!options.logEnabled) {
        m_TraceLog.End();
    } else if (!m_TraceLog.IsOpen()) {
        // A log that is open goes on in its file, whatever the folder now says.
        const KQTraceLog::LocalTime now = m_clock ? m_clock() : KQTraceLog::CurrentLocalTime();
        const QString file =
            KQMakeLogFileName(now.tm.tm_year + 1900, now.tm.tm_mon + 1, now.tm.tm_mday);
        const QString path = KQJoinFolderAndFile(options.logFolder, file);
        if (m_TraceLog.Begin(path, kq::OPEN_ALWAYS) == 0)
            failedLog = path;
    }

    m_commands->SetChecked(KQ_CMD_GRID_LINES, options.gridLines);
    emit gridLinesChanged(options.gridLines);
    for (int t = 0; t < KQ_TOOLBAR_COUNT; ++t) {
        CToolBarEx* bar = m_toolBars[static_cast<std::size_t>(t)];
        if (options.showToolBar[static_cast<std::size_t>(t)]) {
            bar->show();
            bar->setAllowedAreas(Qt::AllToolBarAreas);
        } else {
            bar->hide();
        }
    }
    m_nViewOptions = KQLoadViewWord();
    ApplyToolbarProfiles();
    ApplyGridColours(options.linesColor, options.firstLines, options.secondLines);
    m_bMailConfigured = options.MailConfigured() ? 1 : 0;
    KQSetMailConfigured(options.MailConfigured());
    update();

    // The log stays closed; the settings stay as the user chose them.
    if (!failedLog.isEmpty())
        KQMessageBox(this, QStringLiteral("Application Options"),
                     QStringLiteral("The trace log file '%1' cannot be opened.").arg(failedLog),
                     kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONERROR);
}
