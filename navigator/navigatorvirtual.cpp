// The navigator's virtual table commands (new, edit, refresh of the group).

#include "navigator/navigatorvirtual.h"

#include "controls/treectrlex.h"
#include "core/appcontext.h"
#include "dbaccess/conditions/conditionnode.h"
#include "dbaccess/connection.h"
#include "dbaccess/loading/objecttree.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/groupnames.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/navigatorhost.h"
#include "navigator/navigatorinternal.h"
#include "navigator/navigatortreedlg.h"

#include <QPointer>

// Fills the wizard's block from the connection and passes mode and item through unchecked;
// RunVirtualTableWizard matches the two before it calls this. The item, tree and workspace go in
// as plain pointers, so the block is only good while they exist.
KQVTWShowInfo KQMakeVirtualTableShowInfo(const KQConnection& connection, int mode,
                                         KQTreeItem* item, CTreeCtrlEx* tree,
                                         KQWorkspace* workspace)
{
    KQVTWShowInfo info;
    info.dataSourceName = connection.m_dataSourceName;
    info.owner = connection.m_owner;
    info.mode = mode;
    info.startDelimiter = connection.m_startDelimiter;
    info.endDelimiter = connection.m_endDelimiter;
    info.connection = connection.Handle();
    info.dialect = connection.SqlDialect();
    info.treeItem = item;
    info.tree = tree;
    info.workspace = workspace;
    return info;
}

int CNavigatorTreeDlg::RunVirtualTableWizard(int mode)
{
    KQConnection* connection = m_host ? m_host->Selection().m_connection : nullptr;
    KQTreeItem* item = m_tree->GetSelectedItem();
    // Without a host the connection is null too, so this return also covers the use of m_host
    // further down.
    if (!connection || !item)
        return 0;
    const int kind = KQTreeGetItemKind(GetTreeModel(), item);
    // Mode 0 needs the group and any other mode a single virtual table: mode 1 with the group
    // selected returns 0 and no wizard opens.
    if (kind != (mode == 0 ? KQ_OBJ_VIRTUALTABLES : KQ_OBJ_VIRTUALTABLE))
        return 0;
    const KQVTWShowInfo info = KQMakeVirtualTableShowInfo(*connection, mode, item, m_tree,
                                                          m_host->CurrentWorkspace());
    KQTrace("Virtual table wizard - DSN '%s', %s\n", qUtf8Printable(info.dataSourceName),
            mode == 0 ? "new" : "edit");
    VTW_Show(&info);
    if (mode == 0) {
        // The group shows what is stored now, saved or not, once the wizard has closed.
        QPointer<CNavigatorTreeDlg> self(this);
        // Queued, so the refresh starts from the event loop after the running command has unwound,
        // not nested inside it. It works on whatever is selected by then: if that is no longer the
        // group, RefreshVirtualTables returns 0 and reloads nothing.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->ExecuteCommand(KQ_NAV_REFRESH_VIRTUAL_TABLES);
            },
            Qt::QueuedConnection);
    }
    // 1 says that the wizard was called, not that a table was saved.
    return 1;
}

int CNavigatorTreeDlg::RefreshVirtualTables()
{
    KQConnection* connection = m_host ? m_host->Selection().m_connection : nullptr;
    KQTreeItem* group = m_tree->GetSelectedItem();
    if (!connection || !group ||
        KQTreeGetItemKind(GetTreeModel(), group) != KQ_OBJ_VIRTUALTABLES)
        return 0;
    kqnav::WaitCursor wait;
    // Staged first, so that the group is replaced whatever the loader answers.
    KQConditionNode root;
    KQLoadGroupNodes(&root, connection, KQ_GROUP_VIRTUAL_TABLES, connection->m_owner, nullptr,
                     nullptr);
    // The old children go only after the load has returned, so a load that throws leaves them in
    // place; without this step the staged nodes would be added beside them as duplicates.
    KQTreeDeleteChildItems(group, GetTreeModel());
    KQInsertStagedTree(GetTreeModel(), group, &root);
    m_tree->Expand(group, kq::TVE_COLLAPSE);
    return 1;
}
