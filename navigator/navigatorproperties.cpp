// The navigator's Properties command: the connection properties of a data source.

#include "dbaccess/connection.h"
#include "dbaccess/odbc/connection.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/connectionpropertiesdlg.h"
#include "navigator/data/connectionsettings.h"
#include "navigator/navigatorhost.h"
#include "navigator/navigatortreedlg.h"

#include <sql.h>
#include <sqlext.h>

void CNavigatorTreeDlg::ShowConnectionProperties(Command& c)
{
    // Reset first, so that an early return or a cancelled dialog does not leave the true of an
    // earlier call.
    m_propertiesAccepted = false;
    const QString text = KQTreeGetDataSourceName(GetTreeModel(), c.item, c.kind);
    if (text.isEmpty())
        return;
    KQConnection* connection = FindConnection(text);
    // The tree's text is the key for FindConnection but may differ from the data source name, so
    // an existing connection's own name is preferred.
    const QString dataSource = connection ? connection->m_dataSourceName : text;
    if (dataSource.isEmpty())
        return;

    CConnectionPropertiesDlg dialog;
    dialog.m_dataSourceName = dataSource;
    dialog.m_workspace = m_host ? m_host->CurrentWorkspace() : nullptr;
    // The driver version can be asked only over an open connection; otherwise the dialog keeps its
    // initial value.
    if (connection && connection->IsOpen() && connection->Database()) {
        QString version;
        if (SQL_SUCCEEDED(connection->Database()->getInfoText(SQL_DRIVER_VER, &version)))
            dialog.m_driverVersion = version;
    }
    dialog.SetCustomSchemaWizard(m_customSchemaWizard);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_propertiesAccepted = true;
    // The connection may have gone while the dialog was open.
    connection = FindConnection(text);
    // Settings accepted for a closed data source need no rereading here, because there is no open
    // connection holding older values.
    if (connection && connection->IsOpen())
        KQRereadConnectionSettings(connection);
}
