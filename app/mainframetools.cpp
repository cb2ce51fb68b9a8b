// The main window's Tools and Help commands beside the comparison and view ones: the custom
// schema wizard of the active form's navigator and the maker's web page.

#include "app/data/commandids.h"
#include "app/mainframe.h"
#include "core/programinfo.h"
#include "navigator/navigatortreedlg.h"
#include "platform/desktopservices.h"

#include <QUrl>

void CMainFrame::ConnectToolCommands()
{
    SetCommandHandler(KQ_CMD_CUSTOM_SCHEMA_WIZARD,
                      [this] { ForwardToNavigator(KQ_NAV_CUSTOM_SCHEMA_WIZARD); });
    SetCommandHandler(KQ_CMD_ONLINE, [] { KQOpenUrl(QUrl(KQGetMakerWebAddress())); });
}
