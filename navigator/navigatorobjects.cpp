// The navigator's commands on what lies below a data source: the refreshes (6013, 9003, 9006,
// 9020, 7010), the table and procedure commands (7101, 7102, 9023, 7103) and the drops of
// virtual table definitions (9032, 9033).

#include "controls/kqmenu.h"
#include "controls/treectrlex.h"
#include "core/appcontext.h"
#include "core/settings/settings.h"
#include "core/statuspane.h"
#include "dbaccess/conditions/conditionnode.h"
#include "dbaccess/connection.h"
#include "dbaccess/loading/objecttree.h"
#include "dbaccess/odbc/connection.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/treehelpers.h"
#include "dbaccess/tree/treetableinfo.h"
#include "navigator/connectioninfodlg.h"
#include "navigator/data/datasourcecommands.h"
#include "navigator/data/tablecommands.h"
#include "navigator/navigatorhost.h"
#include "navigator/navigatorinternal.h"
#include "navigator/navigatortreedlg.h"

#include "core/statuspane.h"
#include "navigator/renametabledlg.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "sync/structure/renametable.h"
#include "sync/restore/restorecheck.h"

#include <QPointer>

#include <vector>

using namespace kqnav;

namespace {

const QString kAttention = QStringLiteral("VYM       Attention");
const QString kSqlError = QStringLiteral("VYM       SQL ERROR");

// No is the default button, so a stray Enter does not confirm. Any result other than Yes counts as
// a refusal.
bool Ask(QWidget* owner, const QString& text)
{
    return KQMessageBox(owner, kAttention, text, kq::KQ_IDR_MAINFRAME,
                        kq::MB_YESNO | kq::MB_DEFBUTTON2) == kq::IDYES;
}

void ShowError(QWidget* owner, const QString& text)
{
    KQMessageBox(owner, kSqlError, text, kq::KQ_IDR_MAINFRAME, kq::MB_OK);
}

QString ErrorText(const odbc::DbError& e)
{
    return KQFormatOdbcErrorText(e.sqlState(), e.message());
}

// The program has no transaction open and the connection does not commit by itself.
bool OpenTransactionNotOurs(KQConnection* connection)
{
    // Each doubtful case answers false: no database, a transaction of the program's own, or an
    // attribute that cannot be read. The caller then does not commit.
    if (!connection || !connection->Database() || connection->m_inTransaction)
        return false;
    // Starts as on, so a value the driver leaves unwritten does not look like an open transaction.
    SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
    if (!odbc::Succeeded(connection->Database()->getAttr(SQL_ATTR_AUTOCOMMIT, &autocommit)))
        return false;
    return autocommit == SQL_AUTOCOMMIT_OFF;
}

// Covers the normal and the OFF kinds alike; RefreshColumns does nothing for an item of another
// kind.
bool IsTableOrView(int kind)
{
    return kind == KQ_OBJ_TABLE || kind == KQ_OBJ_TABLE_OFF || kind == KQ_OBJ_VIEW ||
           kind == KQ_OBJ_VIEW_OFF;
}

// The group kind each group refresh works on.
int GroupKindOf(int command)
{
    // RefreshGroup compares the result with the kind of the clicked item, so a refresh of views
    // sent to the Tables group does nothing.
    switch (command) {
    case KQ_NAV_REFRESH_TABLES:
        return KQ_OBJ_TABLES;
    case KQ_NAV_REFRESH_VIEWS:
        return KQ_OBJ_VIEWS;
    case KQ_NAV_REFRESH_PROCEDURES:
        return KQ_OBJ_PROCEDURES;
    default:
        return KQ_OBJ_NONE;
    }
}

} // namespace

// ------------------------------------------------------------------------------- refresh

int CNavigatorTreeDlg::LoadStaged(KQConnection* connection, KQConditionNode* root, int kind)
{
    // The job loads into the caller's root, away from the visible tree, so a load that fails or is
    // cancelled leaves the old items standing. Callers take 1 as success and replace the children
    // only then.
    CConnectionInfoDlg dialog;
    dialog.Job().mode = KQ_CONNECTIONINFO_CONNECT;
    dialog.Job().connection = connection;
    dialog.Job().root = root;
    dialog.Job().objectKind = kind;
    dialog.Job().dataSourceName = connection->m_dataSourceName;
    dialog.Job().owner = m_host ? m_host->MessageOwner() : nullptr;
    dialog.exec();
    return dialog.GetResult();
}

void CNavigatorTreeDlg::CloseAfterFailure(KQConnection* connection)
{
    // Callers hold just the pointer, while closing needs the label, so the map is searched by
    // value. After this call they must not use the connection again.
    for (const auto& entry : m_connections)
        if (entry.second.get() == connection) {
            // The label is copied and the loop left right after closing, so nothing here relies on
            // the map entry once CloseConnection has run.
            const QString label = entry.first;
            CloseConnection(label, static_cast<KQTreeItem*>(connection->m_navigatorItem), 0);
            return;
        }
}

// Reloads everything below a data source or a schema item. The new items are staged first, the old
// children are removed once the load has returned 1, and an exception closes the connection.
void CNavigatorTreeDlg::RefreshDataSource(Command& c)
{
    KQTreeModel* model = GetTreeModel();
    const int itemKind = KQTreeGetItemKind(model, c.item);
    if (itemKind != KQ_OBJ_DSN && itemKind != KQ_OBJ_SCHEMA)
        return;
    KQTreeItem* dsn = KQNavDataSourceItem(model, c.item);
    // Connections are found by the text of the data source item, even when the command was given
    // on a schema below it.
    KQConnection* connection = dsn ? FindConnection(m_tree->GetItemName(dsn)) : nullptr;
    if (!connection || !connection->IsOpen())
        return;
    // A data source loads the schemas of the owner it was opened with (the selection of one of
    // its items changes the connection's owner); a schema loads its own groups.
    connection->m_owner =
        itemKind == KQ_OBJ_DSN ? connection->m_openedOwner : m_tree->GetItemName(c.item);
    try {
        KQConditionNode root;
        if (LoadStaged(connection, &root, itemKind) != 1)
            return;
        // This order matters: the old children go before the staged ones come in, or the names
        // would be listed twice, and the table roles are marked last because they are set on the
        // new items.
        KQTreeDeleteChildItems(c.item, model);
        KQInsertStagedTree(model, c.item, &root);
        KQMarkTableRoles(model, c.item, connection);
        m_tree->Expand(c.item, kq::TVE_COLLAPSE);
    } catch (...) {
        KQTrace("Refresh - DSN '%s' - EXCEPTION\n", qUtf8Printable(connection->m_dataSourceName));
        CloseAfterFailure(connection);
        c.recolour = 0;
    }
}

// Reloads one group of tables, views or procedures. The connection comes from the host's
// selection, so that selection has to belong to the same data source as the command's item.
void CNavigatorTreeDlg::RefreshGroup(Command& c)
{
    KQTreeModel* model = GetTreeModel();
    KQConnection* connection = m_host ? m_host->Selection().m_connection : nullptr;
    const int groupKind = GroupKindOf(c.id);
    if (!connection || !connection->IsOpen() || !c.item ||
        KQTreeGetItemKind(model, c.item) != groupKind)
        return;
    // The group's schema, where the data source shows schemas.
    KQTreeItem* parent = m_tree->GetParentItem(c.item);
    if (KQTreeGetItemKind(model, parent) == KQ_OBJ_SCHEMA)
        connection->m_owner = m_tree->GetItemName(parent);
    try {
        KQConditionNode root;
        // On a result other than 1 the old children stay. The group is collapsed in both cases,
        // whereas RefreshDataSource leaves its item as it was.
        if (LoadStaged(connection, &root, groupKind) == 1) {
            KQTreeDeleteChildItems(c.item, model);
            KQInsertStagedTree(model, c.item, &root);
            KQMarkTableRoles(model, c.item, connection);
        }
        m_tree->Expand(c.item, kq::TVE_COLLAPSE);
    } catch (...) {
        KQTrace("Refresh group - DSN '%s' - EXCEPTION\n",
                qUtf8Printable(connection->m_dataSourceName));
        CloseAfterFailure(connection);
        c.recolour = 0;
    }
}

// Reads the columns of one table or view anew. When the load does not return 1, the sort mode and
// the menu ticks are left as they were.
void CNavigatorTreeDlg::RefreshColumns(Command& c)
{
    KQTreeModel* model = GetTreeModel();
    KQConnection* connection = m_host ? m_host->Selection().m_connection : nullptr;
    const int kind = KQTreeGetItemKind(model, c.item);
    if (!connection || !connection->IsOpen() || !IsTableOrView(kind))
        return;
    try {
        if (KQLoadTableFieldItems(connection, model, c.item) != 1)
            return;
        // The item's data, the host's sort mode and the two menu ticks are changed together, so
        // that all of them say the columns stand in position order. Changing one alone would make
        // the menu disagree with the tree.
        KQTreeSetItemData(model, c.item, 1);
        if (m_host) {
            m_host->SetSelectionSortMode(1);
            // Comes after the load, because the host's field list is read from the tree items just
            // created. A view is read as a table too.
            KQTableInfoFromTreeItem(KQ_OBJ_TABLE, model, c.item, &m_host->SelectionFields());
        }
        CKQMenu* table = m_menus[KQ_NAVMENU_TABLE];
        table->CheckItem(KQ_NAV_SORT_BY_POSITION, true);
        table->CheckItem(KQ_NAV_SORT_BY_NAME, false);
        m_tree->Expand(c.item, kq::TVE_EXPAND);
    } catch (...) {
        KQTrace("Refresh columns - DSN '%s' - EXCEPTION\n",
                qUtf8Printable(connection->m_dataSourceName));
        CloseAfterFailure(connection);
        c.recolour = 0;
    }
}

// ------------------------------------------------------------------ tables and procedures

KQConnection* CNavigatorTreeDlg::CommandTarget(QString* name) const
{
    // Gives the object the table and procedure commands work on, taken from the host's selection
    // and not from the command's item. Null means there is nothing to do and callers return
    // without a message; the name is written only when a connection is returned.
    if (!m_host)
        return nullptr;
    const KQTableInfo& selection = m_host->Selection();
    KQConnection* connection = selection.m_connection;
    if (!connection || selection.m_name.isEmpty() || !connection->IsOpen())
        return nullptr;
    *name = selection.m_name;
    return connection;
}

QString CNavigatorTreeDlg::ShownObjectName(KQTreeItem* item, const QString& name) const
{
    // The display name is used when it is the plain name or ends in a dot and that name. For the
    // name Orders, the text dbo.Orders is shown as it is, while a text such as Orders [x] falls
    // back to Orders.
    const QString shown = KQNavObjectDisplayName(GetTreeModel(), item);
    return shown == name || shown.endsWith(QLatin1Char('.') + name) ? shown : name;
}

// Asks first, then builds and runs the statement, and reports the outcome in a message box or the
// status line. The tree is not changed, since the table itself remains.
void CNavigatorTreeDlg::DeleteAllRecords(Command& c)
{
    QString name;
    KQConnection* connection = CommandTarget(&name);
    if (!connection)
        return;
    QWidget* owner = m_host->MessageOwner();
    // The statement names the table through the connection's owner; the user is told the
    // schema too where another schema holds a table of that name, and the data source, as both
    // panes may hold a table of that name.
    const QString shown = ShownObjectName(c.item, name);
    if (!Ask(owner, QStringLiteral("Are you sure you want to delete all records from table '%1' "
                                   "of data source '%2'")
                        .arg(shown, connection->m_dataSourceName)))
        return;
    const QString failed = QStringLiteral("Deleting from table '%1' - failed. %2");
    try {
        QString sql;
        QString unsafe;
        // When the helper refuses to build a statement it gives the reason in the last argument.
        // The user sees that text and nothing is sent to the database.
        if (!KQTableCommandStatement(c.id, connection, name, &sql, &unsafe)) {
            ShowError(owner, unsafe);
            c.recolour = 0;
            return;
        }
        sql = sql.trimmed();
        {
            // Lives in a block of its own, so the statement handle is freed before the transaction
            // is ended further down.
            odbc::Statement statement(*connection->Database());
            if (!statement.ok()) {
                // There is no usable statement handle to ask here, so the error text is taken from
                // the connection alone.
                ShowError(owner, failed.arg(shown, KQGetOdbcErrorText(nullptr, connection)));
                c.recolour = 0;
                return;
            }
            KQTrace("Delete all records - '%s'\n", qUtf8Printable(sql));
            const SQLRETURN rc = statement.execDirect(sql);
            // ODBC keeps the diagnostics with the statement handle, so the error text is fetched
            // first, before the lookup of referring tables, and while the statement still exists.
            if (!odbc::Succeeded(rc)) {
                // A table others refer to: which tables go first.
                QString text = KQGetOdbcErrorText(statement.handle(), connection);
                const QString referring = KQReferringTablesText(connection, name, false);
                if (!referring.isEmpty())
                    text += QStringLiteral("\r\n\r\n") + referring;
                ShowError(owner, text);
            } else {
                // Done: the user is told, as after a backup.
                SQLLEN rows = -1;
                // ODBC drivers may also report -1 when they do not know the count. Both cases lead
                // to the message without a number, so 0 rows is shown only when it was really
                // reported.
                if (!odbc::Succeeded(statement.rowCount(&rows)))
                    rows = -1;
                KQShowStatusMessage(
                    rows >= 0 ? QStringLiteral("All records of table '%1' deleted: %2 rows")
                                    .arg(shown)
                                    .arg(static_cast<long long>(rows))
                              : QStringLiteral("All records of table '%1' deleted").arg(shown));
            }
        }
        // A SQLite connection that does not commit by itself holds its lock until it ends the
        // transaction, whether the statement ran or not.
        if (connection->m_dbType == KQ_DB_SQLITE && OpenTransactionNotOurs(connection))
            connection->Database()->endTran(SQL_COMMIT);
    } catch (const odbc::DbError& e) {
        // Multi-argument arg fills both places in one pass, so a percent sign and digit inside the
        // table name or the driver's text is not taken for a place to fill.
        ShowError(owner, failed.arg(shown, ErrorText(e)));
        c.recolour = 0;
    } catch (...) {
        ShowError(owner, QStringLiteral("Deleting from table '%1' - failed.").arg(shown));
        c.recolour = 0;
    }
}

// Serves both drop commands; c.id decides the wording and the statement. The tree item is removed
// only after the database has accepted the drop.
void CNavigatorTreeDlg::DropObject(Command& c)
{
    QString name;
    KQConnection* connection = CommandTarget(&name);
    if (!connection || !c.item)
        return;
    const bool table = c.id == KQ_NAV_DROP_TABLE;
    QWidget* owner = m_host->MessageOwner();
    const QString question =
        table ? QStringLiteral("Are you sure you want to drop the table '%1'")
              : QStringLiteral("Are you sure you want to drop the store procedure '%1'");
    const QString shown = ShownObjectName(c.item, name);
    if (!Ask(owner, question.arg(shown)))
        return;
    QString sql;
    // A dBASE table is a file, so the statement names it by a path built from the database name
    // and the table name. Other drops get their statement from the helper, which may refuse.
    if (table && connection->m_dbType == KQ_DB_DBASE) {
        sql = QStringLiteral("DROP TABLE %1")
                  .arg(KQDbaseTableFilePath(connection->m_databaseName, name));
    } else {
        QString unsafe;
        if (!KQTableCommandStatement(c.id, connection, name, &sql, &unsafe)) {
            ShowError(owner, unsafe);
            c.recolour = 0;
            return;
        }
    }
    const QString failed = table ? QStringLiteral("Drop table '%1' - failed. \n%2")
                                 : QStringLiteral("Drop Store Procedure '%1' - failed. \n%2");
    const QString failedPlain = table ? QStringLiteral("Drop table '%1' - failed.")
                                      : QStringLiteral("Drop Store Procedure '%1' - failed.");
    // Set after ExecuteSQL has returned. The tree is changed outside the try block, so trouble
    // there is not reported to the user as a failed drop.
    bool dropped = false;
    try {
        KQTrace("%s\n", qUtf8Printable(sql));
        connection->ExecuteSQL(sql);
        dropped = true;
    } catch (const odbc::DbError& e) {
        ShowError(owner, failed.arg(shown, ErrorText(e)));
    } catch (...) {
        ShowError(owner, failedPlain.arg(shown));
    }
    if (dropped) {
        m_tree->DeleteItem(c.item);
        // The item no longer exists, so the command must not carry its pointer back to whoever
        // runs after this handler.
        c.item = nullptr;
        return;
    }
    c.recolour = 0;
    // The SQLite driver's connection is not trusted after a failed DDL statement.
    if (connection->m_dbType == KQ_DB_SQLITE)
        CloseAfterFailure(connection);
}

// Asks for the new name, lets KQRenameTable do the work and reloads the whole group, so that the
// new name comes from the database.
void CNavigatorTreeDlg::RenameTable(Command& c)
{
    // Cleared at the start, so it holds for every way out of the method, including a cancelled
    // dialog.
    c.recolour = 0;
    QString name;
    KQConnection* connection = CommandTarget(&name);
    if (!connection || !c.item)
        return;
    QWidget* owner = m_host->MessageOwner();
    CRenameTableDlg dialog;
    dialog.m_strText = m_tree->GetItemName(c.item);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Created after the dialog has closed, so the dialog shows its normal cursor. It lasts to the
    // end of the method and so covers the reload as well.
    WaitCursor wait;
    QString newName = dialog.GetText();
    // With this setting at 1 the typed name is folded to upper case, so orders is passed on as
    // ORDERS; with other values it goes through as typed.
    if (connection->m_caseSensitiveNames == 1)
        newName = newName.toUpper();
    if (newName.isEmpty())
        return;

    // A copy, so whatever the rename changes in it does not reach the host's selection record.
    KQTableInfo table = m_host->Selection();
    QString error;
    int renamed = 0;
    bool threw = false;
    try {
        renamed = KQRenameTable(&table, newName, &error);
    } catch (const odbc::DbError& e) {
        error = ErrorText(e);
        threw = true;
    } catch (...) {
        // An unknown exception has no text to show. The flag keeps the empty text from being read
        // below as the user's No.
        error.clear();
        threw = true;
    }
    if (renamed != 1) {
        // An empty text without an exception: the user answered No to the re-creation.
        if (!threw && error.isEmpty())
            return;
        // The message gives the old name, since the table has not been renamed as far as this code
        // can tell.
        ShowError(owner, QStringLiteral("Remane table '%1' - failed. \n%2").arg(name, error));
        if (connection->m_dbType == KQ_DB_SQLITE)
            CloseAfterFailure(connection);
        return;
    }

    // The group must be fetched while the item still exists: the reload deletes the group's
    // children, this item among them. From here on the command stands for the group, hence the
    // changed kind.
    KQTreeItem* group = m_tree->GetParentItem(c.item);
    c.item = nullptr;
    c.kind = KQ_OBJ_TABLES;
    ReloadObjectGroup(group, connection);
}

// Empties a group, loads it again and returns 1 on success, 0 otherwise. Unlike the refresh
// commands it does not stage the load, so after an exception the old items are already gone and
// the connection is closed.
int CNavigatorTreeDlg::ReloadObjectGroup(KQTreeItem* group, KQConnection* connection,
                                         const QString& reselect)
{
    KQTreeModel* model = GetTreeModel();
    const int kind = KQTreeGetItemKind(model, group);
    // An empty type marks an item that is not one of the three groups; the test below then returns
    // before anything is deleted.
    const QString type = kind == KQ_OBJ_TABLES       ? KQ_GROUP_TABLE
                         : kind == KQ_OBJ_VIEWS      ? KQ_GROUP_VIEW
                         : kind == KQ_OBJ_PROCEDURES ? KQ_GROUP_PROCEDURES
                                                     : QString();
    if (!group || !connection || !connection->IsOpen() || type.isEmpty())
        return 0;
    // The group's schema, where the data source shows schemas; else the connection's owner.
    KQTreeItem* parent = m_tree->GetParentItem(group);
    const QString schema = KQTreeGetItemKind(model, parent) == KQ_OBJ_SCHEMA
                               ? m_tree->GetItemName(parent)
                               : connection->m_owner;
    // The group is selected while its children go, so no selection points into them.
    m_tree->SelectItem(group);
    KQTreeDeleteChildItems(group, model);
    try {
        KQLoadGroupTreeItems(model, group, connection, type, schema, m_nSide);
    } catch (...) {
        KQTrace("Reload of a group - DSN '%s' - EXCEPTION\n",
                qUtf8Printable(connection->m_dataSourceName));
        CloseAfterFailure(connection);
        return 0;
    }
    m_tree->Expand(group, kq::TVE_EXPAND);
    // When no child has this text, the group selected above simply stays selected.
    if (!reselect.isEmpty())
        if (KQTreeItem* again = KQTreeFindChildByText(model, group, reselect))
            m_tree->SelectItem(again);
    return 1;
}

// --------------------------------------------------------------------------- virtual tables

void CNavigatorTreeDlg::DropVirtualTables(Command& c)
{
    // Handles both the drop of one definition and the drop of them all. Definitions are settings
    // and not database objects, so the connection is needed just for its data source name and need
    // not be open.
    KQConnection* connection = m_host ? m_host->Selection().m_connection : nullptr;
    if (!connection || !c.item)
        return;
    // Each data source has its own section: for one named Sales it is CUSTOMTABLE_Sales.
    const QString section = QStringLiteral("CUSTOMTABLE_") + connection->m_dataSourceName;
    KQTreeModel* model = GetTreeModel();
    if (c.id == KQ_NAV_DROP_VIRTUAL_TABLE) {
        const QString name = m_tree->GetItemName(c.item);
        if (name.isEmpty() || KQTreeGetItemKind(model, c.item) != KQ_OBJ_VIRTUALTABLE)
            return;
        // A definition already gone is simply not found; the item goes all the same.
        KQDeleteConSetting(section, name);
        // The setting is deleted first because its key is the item's text, read above; the command
        // then lets go of the deleted item.
        m_tree->DeleteItem(c.item);
        c.item = nullptr;
        return;
    }
    if (KQTreeGetItemKind(model, c.item) != KQ_OBJ_VIRTUALTABLES)
        return;
    // The walk asks each child for its next sibling, so the items are collected here and deleted
    // afterwards. Deleting inside the loop would leave it standing on a removed item.
    std::vector<KQTreeItem*> children;
    for (KQTreeItem* child = m_tree->GetChildItem(c.item); child;
         child = m_tree->GetNextSiblingItem(child)) {
        const QString name = m_tree->GetItemName(child);
        // A child without a name has no setting to delete, but it is still collected and leaves
        // the tree with the others.
        if (!name.isEmpty())
            KQDeleteConSetting(section, name);
        children.push_back(child);
    }
    for (KQTreeItem* child : children)
        m_tree->DeleteItem(child);
}

// ---------------------------------------------------------------------------- registration

void CNavigatorTreeDlg::RegisterObjectCommands()
{
    // Ties command ids to the methods above. The lambdas hold a plain this pointer, so the
    // handlers must not outlive the pane.
    SetCommandHandler(KQ_NAV_REFRESH, [this](Command& c) { RefreshDataSource(c); });
    // Related ids share one method, which tells them apart by c.id. A new id added to such a loop
    // also needs its case in that method; here that is GroupKindOf.
    for (int id : {KQ_NAV_REFRESH_TABLES, KQ_NAV_REFRESH_VIEWS, KQ_NAV_REFRESH_PROCEDURES})
        SetCommandHandler(id, [this](Command& c) { RefreshGroup(c); });
    SetCommandHandler(KQ_NAV_REFRESH_OBJECT, [this](Command& c) { RefreshColumns(c); });
    SetCommandHandler(KQ_NAV_DELETE_ALL_RECORDS, [this](Command& c) { DeleteAllRecords(c); });
    for (int id : {KQ_NAV_DROP_TABLE, KQ_NAV_DROP_PROCEDURE})
        SetCommandHandler(id, [this](Command& c) { DropObject(c); });
    SetCommandHandler(KQ_NAV_RENAME_TABLE, [this](Command& c) { RenameTable(c); });
    for (int id : {KQ_NAV_DROP_VIRTUAL_TABLE, KQ_NAV_DROP_ALL_VIRTUAL_TABLES})
        SetCommandHandler(id, [this](Command& c) { DropVirtualTables(c); });
    // Saving and loading take the same command argument, so the lambda itself picks the method by
    // id.
    for (int id : {KQ_NAV_SAVE_SETTINGS, KQ_NAV_LOAD_SETTINGS})
        SetCommandHandler(id, [this](Command& c) {
            if (c.id == KQ_NAV_SAVE_SETTINGS)
                SaveCondition(c);
            else
                LoadCondition(c);
        });
    for (int id : {KQ_NAV_COPY_SETTINGS, KQ_NAV_COPY_OBJECT_SETTINGS})
        SetCommandHandler(id, [this](Command& c) { CopyCondition(c); });
    for (int id : {KQ_NAV_PASTE_SETTINGS, KQ_NAV_PASTE_OBJECT_SETTINGS})
        SetCommandHandler(id, [this](Command& c) { PasteCondition(c); });
}
