// Connecting, closing and hiding data sources in the navigator pane.

#include "controls/treectrlex.h"
#include "core/appcontext.h"
#include "core/documents/customschema.h"
#include "core/documents/workspace.h"
#include "core/settings/settings.h"
#include "dbaccess/conditions/conditionnode.h"
#include "dbaccess/connection.h"
#include "dbaccess/connectionusers.h"
#include "dbaccess/loading/objecttree.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/conditionwalks.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/connectioninfodlg.h"
#include "navigator/data/datasourcecommands.h"
#include "navigator/navigatorhost.h"
#include "navigator/navigatorinternal.h"
#include "navigator/navigatortreedlg.h"
#include "navigator/renametabledlg.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "platform/wintypes.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <memory>

using namespace kqnav;

namespace {

QByteArray U8(const QString& text)
{
    // Returned by value: in a trace call the temporary lives until the end of the full expression,
    // so constData() stays valid for the whole call.
    return text.toUtf8();
}

const QString kCustomSchemaCaption = QStringLiteral("Custom Schema File");
const QString kAttention = QStringLiteral("VYM       Attention");

// The custom schema question: traced, then Yes or No.
bool AskReconfigure(QWidget* owner, const QString& dataSource, const QString& text)
{
    KQTrace("Open connection - DSN '%s' - ERROR - %s\n", U8(dataSource).constData(),
            U8(text).constData());
    // Any answer other than Yes counts as a refusal, which the caller turns into a cancelled
    // connect.
    return KQMessageBox(owner, kCustomSchemaCaption, text, kq::KQ_IDR_MAINFRAME,
                        kq::MB_YESNO | kq::MB_ICONQUESTION) == kq::IDYES;
}

// The kinds whose items are recoloured after a double-click.
bool RecoloursOnDoubleClick(int kind)
{
    switch (kind) {
    case KQ_OBJ_TABLES:
    case KQ_OBJ_VIEWS:
    case KQ_OBJ_PROCEDURES:
    case KQ_OBJ_TABLE:
    case KQ_OBJ_VIEW:
    case KQ_OBJ_TABLE_OFF:
    case KQ_OBJ_VIEW_OFF:
    case KQ_OBJ_VIRTUALTABLES:
    case KQ_OBJ_VIRTUALTABLE:
        return true;
    default:
        return false;
    }
}

} // namespace

// ------------------------------------------------------------------------------ connecting

int CNavigatorTreeDlg::SettleCustomSchema(KQConnection* connection, const QString& dataSource)
{
    // Works in three steps: collect the candidate schema names, settle on one, then check that its
    // file can be read. It returns 0 when the user gives up, 1 when m_customSchemaFile is set and
    // the connect may go on, and 2 when the connection properties must be opened first.
    QWidget* owner = m_host ? m_host->MessageOwner() : nullptr;
    const QString section = kqcon::PersonalSchemaSection(dataSource);
    QStringList candidates;
    // With automatic loading off, the stored default name is the only possible candidate.
    // Otherwise the connection lists its personal schemas, and more than one leads to the choice
    // dialog below.
    if (KQGetConSettingInt(dataSource, kqcon::kAutoLoadPersonalSchema,
                           kqcon::kDefaultAutoLoadPersonalSchema, 0) == 0) {
        const QString only =
            KQGetConSettingString(dataSource, kqcon::kDefaultPersonalSchema, {}, 0);
        if (!only.isEmpty())
            candidates << only;
    } else {
        connection->GetPersonalSchemas(dataSource, &candidates);
    }

    bool refused = false;
    QString chosen;
    if (candidates.isEmpty()) {
        if (AskReconfigure(owner, dataSource,
                           QStringLiteral("No Custom Schema is found for this connection.\r\n Do "
                                          "you want to reconfigure the Connection Properties?")))
            connection->m_reconfigure = 1;
        else
            refused = true;
    } else if (candidates.size() > 1) {
        CRenameTableDlg choice(owner);
        choice.m_strCaption = QStringLiteral("Custom Schema selection");
        // The rename dialog serves as a picker here: it is given the list of candidates and
        // GetText() returns the chosen one.
        choice.m_nChoiceMode = 1;
        choice.m_choices = candidates;
        if (choice.exec() == QDialog::Accepted)
            chosen = choice.GetText();
        else
            refused = true;
    } else {
        chosen = candidates.front();
    }

    if (!refused) {
        // The name is only a key: the file path is stored under it in the data source's personal
        // schema section. An empty name skips the lookup and leaves the path empty.
        const QString path =
            chosen.isEmpty() ? QString() : KQGetConSettingString(section, chosen, {}, 0);
        const QFileInfo file(path);
        if (!path.isEmpty() && file.isFile() && file.isReadable()) {
            connection->m_customSchemaFile = path;
        } else if (!path.isEmpty()) {
            if (AskReconfigure(owner, dataSource,
                               QStringLiteral("The Custom Schema file %1 is not found or access "
                                              "denied.\r\nDo you want to reconfigure the "
                                              "Connection Properties?")
                                   .arg(path)))
                connection->m_reconfigure = 1;
            else
                refused = true;
        } else if (!connection->m_reconfigure) {
            // Asked only while m_reconfigure is still 0. When no candidate was found and the user
            // has already answered Yes, the path is empty too, but m_reconfigure is 1, so the user
            // does not get a second question about the same lack.
            if (AskReconfigure(owner, dataSource,
                               QStringLiteral("Custom Schema file is not specified.\r\nDo you "
                                              "want to reconfigure the Connection Properties?")))
                connection->m_reconfigure = 1;
            else
                refused = true;
        }
    }
    if (refused) {
        KQTrace("Cancel Open connection - DSN '%s' \n", U8(dataSource).constData());
        return 0;
    }
    // OnDblClk goes on to connect on 1 only; on 2 it ends this attempt and queues the properties
    // command.
    return connection->m_reconfigure ? 2 : 1;
}

void CNavigatorTreeDlg::OnDblClk()
{
    // Handles two kinds of double-click in turn. An item with a grandparent updates the
    // selection's kind, a field moving to its next state. An item directly below the data sources
    // node is then connected. The first part does not return, so an item that meets both
    // conditions goes through both.
    KQTreeModel* model = GetTreeModel();
    KQTreeItem* item = m_tree->GetSelectedItem();
    if (!item)
        return;
    KQTreeItem* parent = m_tree->GetParentItem(item);
    KQTreeItem* grandparent = m_tree->GetParentItem(parent);
    if (grandparent) {
        if (m_host) {
            // Starts from the recorded kind, so for anything but a field of an enabled table or
            // view the same value is written back.
            int kind = m_host->Selection().GetKind();
            // A field of a table or view that is on moves to its next state.
            const int itemKind = KQTreeGetItemKind(model, item);
            const int parentKind = KQTreeGetItemKind(model, parent);
            if ((itemKind == KQ_OBJ_FIELD || itemKind == KQ_OBJ_FIELD_OFF) &&
                (parentKind == KQ_OBJ_TABLE || parentKind == KQ_OBJ_VIEW))
                kind = KQNavFieldStateStep(model, item, false, &m_host->SelectionFields(), kind);
            m_host->SetSelectionKind(kind);
            if (RecoloursOnDoubleClick(m_host->Selection().GetKind()))
                m_tree->UpdateItemColors(item);
        }
        RefreshCommandStates();
    }
    if (!parent || m_tree->GetItemText(parent) != kDataSources)
        return;
    // The item and the selection record must both say KQ_OBJ_DSN. Another kind, such as
    // KQ_OBJ_DSN_FLAGGED, is not connected from here.
    if (KQTreeGetItemKind(model, item) != KQ_OBJ_DSN ||
        (m_host && m_host->Selection().GetKind() != KQ_OBJ_DSN))
        return;

    WaitCursor wait;
    const QString itemName = m_tree->GetItemName(item);
    // Owns a new connection until it is filed in m_connections, so an early return destroys it
    // without further work. A connection that was already filed is reused instead, and created
    // then stays null; that is how the failure paths below tell the two cases apart.
    std::unique_ptr<KQConnection> created;
    KQConnection* connection = FindConnection(itemName);
    if (!connection) {
        created = std::make_unique<KQConnection>();
        connection = created.get();
    }
    if (connection->IsOpen()) {
        RefreshCommandStates();
        return;
    }
    const QString dataSource = itemName;

    // The dialog gets only a pointer to this node. The objects are staged in it and reach the
    // visible tree after a successful connect, so a failed one leaves the tree's items as they
    // were.
    KQConditionNode root;
    CConnectionInfoDlg dialog;
    dialog.Job().mode = KQ_CONNECTIONINFO_CONNECT;
    dialog.Job().connection = connection;
    dialog.Job().root = &root;
    dialog.Job().dataSourceName = dataSource;
    dialog.Job().objectKind = KQTreeGetItemKind(model, parent);
    dialog.Job().owner = m_host ? m_host->MessageOwner() : nullptr;

    connection->m_usageFlags =
        KQGetConSettingInt(dataSource, kqcon::kUsageFlags, kqcon::kDefaultUsageFlags, 1);
    // Must be cleared before SettleCustomSchema, which both sets and tests it; a reused connection
    // could still carry the 1 of an earlier attempt.
    connection->m_reconfigure = 0;
    // 1 stands for a custom schema file and 2 for every other case. Only 1 goes through
    // SettleCustomSchema and the later check for an unreadable schema file.
    connection->m_schemaSource = (connection->m_usageFlags & kqcon::kCustomSchemaBit) ? 1 : 2;
    if (connection->m_schemaSource == 1) {
        const int settled = SettleCustomSchema(connection, dataSource);
        if (settled != 1) {
            if (!created) {
                // The users of the connection must let go of it before the erase, which destroys
                // the object they point to.
                KQConnectionUsers::Release(connection);
                m_connections.erase(itemName);
            }
            if (settled == 2) {
                // The connection properties of the data source, once this handler has returned;
                // their OK goes on with the connect the user asked for.
                QPointer<CNavigatorTreeDlg> self = this;
                QMetaObject::invokeMethod(
                    this,
                    [self, itemName] {
                        if (!self)
                            return;
                        self->ExecuteCommand(KQ_NAV_PROPERTIES, 0);
                        // Tested again because the command may have run for a while and the pane
                        // may have gone away during it. Without accepted properties the connect is
                        // not resumed.
                        if (!self || !self->m_propertiesAccepted)
                            return;
                        // The selection may have moved since. The connect is repeated only if the
                        // same data source is selected and no connection has been filed for it,
                        // because OnDblClk acts on whatever is selected now.
                        KQTreeItem* again = self->m_tree->GetSelectedItem();
                        if (again && self->m_tree->GetItemName(again) == itemName &&
                            !self->FindConnection(itemName))
                            self->OnDblClk();
                    },
                    Qt::QueuedConnection);
            }
            RefreshCommandStates();
            return;
        }
    }

    dialog.exec();
    // Success is read from the dialog's own result, not from the value of exec().
    if (dialog.GetResult() != 1) {
        KQTrace("Connection  NOT SUCCESSFUL - DSN '%s' \n", U8(dataSource).constData());
        if (connection->m_schemaSource == 1)
            ReportUnreadableCustomSchema(dataSource, connection->m_customSchemaFile);
        if (!created) {
            KQConnectionUsers::Release(connection);
            m_connections.erase(itemName);
        }
        RefreshCommandStates();
        return;
    }

    // Connected: the label, blue, filed under the label.
    const QString label =
        connection->m_displayName.isEmpty() ? dataSource : connection->m_displayName;
    // The label is the display name if there is one: data source "db1" with display name "Sales"
    // is shown and filed as "Sales", and without a display name as "db1".
    m_tree->SetItemText(item, label);
    m_tree->SetItemColor(item, KQ_NAV_CONNECTED_COLOR);
    // The close paths start from the connection, not from the tree, and get back to the item
    // through this pointer.
    connection->m_navigatorItem = item;
    if (created) {
        m_connections[label] = std::move(created);
    } else if (label != itemName) {
        // Extracting the node changes the key without moving or destroying the connection, so the
        // raw pointer used below stays valid.
        auto node = m_connections.extract(itemName);
        node.key() = label;
        m_connections.insert(std::move(node));
    }
    RepaintNavigators();
    // The order matters: the table roles and the automatic condition are applied to items below
    // the data source, and this call puts them there.
    KQInsertStagedTree(model, item, &root);
    KQMarkTableRoles(model, item, connection);
    if (connection->m_dbType == KQ_DB_MYSQL && connection->m_catalog.isEmpty()) {
        // No database: the groups stay empty, and the data source and its groups say why.
        const QString why = KQNoDatabaseText(connection->m_dataSourceName);
        model->SetItemTip(item, why);
        for (int i = 0; i < item->ChildCount(); ++i)
            model->SetItemTip(item->Child(i), why);
    }
    // Runs once the tree is filled and before it is expanded, so the enabled and disabled states
    // are in place when the items are first shown.
    if (connection->m_autoCondition == 1)
        ApplyAutoCondition(connection, item);

    wait.End();
    m_tree->Expand(item, kq::TVE_TOGGLE);
    // Each side has its own pair of panes: m_nSide 0 writes to pane 0, and 1 to pane 2.
    if (m_host)
        m_host->SetStatusPaneText(2 * m_nSide,
                                  connection->IsOpen() ? connection->m_databaseName : dataSource);
    m_menuStates.SetConnected(true);
    if (m_host)
        m_host->SetSelectionConnection(connection);
    KQTrace("Connection SUCCESSFUL - DSN '%s'  DB Type - '%s'\n",
            U8(connection->m_databaseName).constData(), U8(connection->m_dbmsName).constData());
    RefreshCommandStates();
}

void CNavigatorTreeDlg::ApplyAutoCondition(KQConnection* connection, KQTreeItem* item)
{
    // A stored path has to pass the workspace folder check; a refused one ends the method without
    // offering another file. An empty path, or an accepted one whose file does not exist, leads to
    // the question below.
    QString path = connection->m_conditionFile;
    if (!path.isEmpty()) {
        // The workspace may come from elsewhere: only a condition file in its folder is read.
        const KQAutoConditionFile file = KQCheckAutoConditionFile(Workspace(), path);
        if (file.use != KQAutoConditionFile::Use::Usable) {
            RefuseAutoCondition(file);
            return;
        }
        path = file.path;
    }
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        if (KQMessageBox(this, kAttention,
                         QStringLiteral("You have chosen automatic loading of a condition. But the "
                                        "condition file is not specified or is not found.\r\nDo "
                                        "you want to use for loading a condition other file?"),
                         kq::KQ_IDR_MAINFRAME, kq::MB_YESNO | kq::MB_ICONQUESTION) != kq::IDYES)
            return;
        // A file the user picks here is used as chosen; the folder check above applies only to the
        // stored path. Cancelling gives an empty path, and the connection stays open without a
        // condition.
        path = KQGetOpenFileName(this, QString(), path,
                                 QStringLiteral("Condition's Files (*.cst);;All Files (*)"));
    }
    if (path.isEmpty())
        return;
    KQTrace("Load Condition from file '%s'\n", U8(path).constData());
    KQConditionNode node;
    QString why;
    // Nothing is applied unless the whole file was read. The reason, if there is one, goes to
    // ReportUnreadableCondition, which also protects the file from being overwritten at close.
    if (KQLoadConditionTree(&node, path, &why) != 1) {
        if (!why.isEmpty())
            ReportUnreadableCondition(connection->m_dataSourceName, path, why);
        return;
    }
    KQTrace("Mapping Condition to tree\n");
    KQTableInfo scratch;
    if (m_host) {
        m_host->SetActiveProgressRange(node.CountNodes());
        m_host->ShowActiveProgress(true);
    }
    KQNavigatorHost* host = m_host;
    KQApplyConditionToTree(
        GetTreeModel(), item, &node, &scratch,
        [host](void*, int) {
            if (host)
                host->StepActiveProgress();
        },
        nullptr);
    if (m_host)
        m_host->ShowActiveProgress(false);
}

KQWorkspace* CNavigatorTreeDlg::Workspace() const
{
    return m_host ? m_host->CurrentWorkspace() : nullptr;
}

QString CNavigatorTreeDlg::ConditionFileToSave(const QString& dataSource) const
{
    // The stored setting wins, and the workspace's default path is used only when it is empty.
    // CloseConnection and ReportUnreadableCondition both ask here, so they agree on which file a
    // close would write.
    QString path = KQGetConSettingString(dataSource, kqcon::kConditionFile, QStringLiteral(""), 1);
    if (path.isEmpty())
        path = KQDefaultConditionFilePath(Workspace(), dataSource);
    return path;
}

void CNavigatorTreeDlg::RefuseAutoCondition(const KQAutoConditionFile& file)
{
    KQTrace("Condition file '%s' is not used automatically: %s\n", U8(file.path).constData(),
            file.use == KQAutoConditionFile::Use::Outside ? "outside the workspace folder"
                                                          : "not a condition file");
    // Reported once: the close of the connection leaves it alone without a second word.
    if (m_keptConditionFiles.contains(file.path))
        return;
    // The list holds paths as KQCheckAutoConditionFile returns them. CloseConnection looks up the
    // same form, so a refused file is recognised there and not saved over.
    m_keptConditionFiles << file.path;
    KQMessageBox(this, kAttention, KQAutoConditionRefusalText(file, Workspace()),
                 kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONEXCLAMATION);
}

void CNavigatorTreeDlg::ReportUnreadableCondition(const QString& dataSource, const QString& path,
                                                  const QString& why)
{
    KQTrace("Load Condition: file '%s' cannot be read - %s\n", U8(path).constData(),
            U8(why).constData());
    QString text = QStringLiteral("The condition file '%1' cannot be read: %2.").arg(path, why);
    // Made absolute so that it can be compared with the checked save path and with the entries of
    // m_keptConditionFiles.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString toSave = ConditionFileToSave(dataSource);
    // The file is moved only if closing this connection would write to it. If a.cst could not be
    // read but the connection saves to b.cst, a.cst stays in place and the message gives only the
    // reason.
    if (!toSave.isEmpty() &&
        KQCheckAutoConditionFile(Workspace(), toSave).path == absolute) {
        // The disconnect would write over it: it moves aside under a name of its own first.
        QString aside;
        // Looks for the first free name: for a.cst it tries a.cst.unreadable, then
        // a.cst.unreadable-2, and so on up to a.cst.unreadable-999. With none free, aside stays
        // empty and the file is kept instead.
        for (int n = 1; n <= 999; ++n) {
            const QString candidate =
                path + (n == 1 ? QStringLiteral(".unreadable")
                               : QStringLiteral(".unreadable-%1").arg(n));
            // exists() follows links and is false for one whose target is missing, so a link is
            // tested for separately; its name is taken all the same.
            if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) {
                aside = candidate;
                break;
            }
        }
        if (!aside.isEmpty() && QFile::rename(path, aside)) {
            KQTrace("Load Condition: file '%s' renamed '%s'\n", U8(path).constData(),
                    U8(aside).constData());
            text += QStringLiteral("\r\nIt has been renamed '%1'. The condition of this "
                                   "connection will be saved as '%2' when it closes.")
                        .arg(aside, path);
        } else {
            // With the rename impossible, the path goes on the kept list, and this is what makes
            // CloseConnection skip the save.
            if (!m_keptConditionFiles.contains(absolute))
                m_keptConditionFiles << absolute;
            text += QStringLiteral("\r\nIt is kept as it is: the condition of this connection "
                                   "will not be saved over it when the connection closes.");
        }
    }
    KQMessageBox(this, kAttention, text, kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONEXCLAMATION);
}

void CNavigatorTreeDlg::ReportUnreadableCustomSchema(const QString& dataSource,
                                                     const QString& path)
{
    // Called after any failed connect that used a custom schema, so it first finds out whether the
    // file was the cause. A path that is empty or names no file is left without a message.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    // The file is loaded again just to learn whether it can be read. If it loads, the connect
    // failed for some other reason and nothing more is said here.
    const KQCustomSchema document(path);
    if (document.IsLoaded())
        return;
    KQTrace("Open connection - DSN '%s' - custom schema file '%s' cannot be read - %s\n",
            U8(dataSource).constData(), U8(path).constData(),
            U8(document.GetLoadError()).constData());
    KQMessageBox(m_host ? m_host->MessageOwner() : this, kCustomSchemaCaption,
                 QStringLiteral("The Custom Schema file '%1' cannot be read: %2.\r\nThe data "
                                "source '%3' is not opened. The file is kept as it is: repair "
                                "it, or choose another Custom Schema in the Connection "
                                "Properties.")
                     .arg(path, document.GetLoadError(), dataSource),
                 kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONEXCLAMATION);
}

// ------------------------------------------------------------------------------- closing

void CNavigatorTreeDlg::CloseConnection(const QString& label, KQTreeItem* item, int keepHandle)
{
    // This iterator is used again for the erase at the end, so the entry has to stay in the map
    // until then.
    const auto found = m_connections.find(label);
    if (found == m_connections.end())
        return;
    KQConnection* connection = found->second.get();
    const QString dataSource = connection->m_dataSourceName;
    // Both settings are read again, so a change made while the connection was open decides whether
    // and where the condition is saved.
    connection->m_autoCondition =
        KQGetConSettingInt(dataSource, kqcon::kAutoCondition, kqcon::kDefaultAutoCondition, 1);
    connection->m_conditionFile =
        KQGetConSettingString(dataSource, kqcon::kConditionFile, QStringLiteral(""), 1);

    // An empty path means no save. That is the case when automatic conditions are off, when there
    // is no tree item to read the states from, or when no path can be found.
    const QString path =
        connection->m_autoCondition == 1 && item ? ConditionFileToSave(dataSource) : QString();
    if (!path.isEmpty()) {
        const KQAutoConditionFile file = KQCheckAutoConditionFile(Workspace(), path);
        // Tested first, so a file that was already reported is passed over with a trace and no
        // second message.
        if (m_keptConditionFiles.contains(file.path)) {
            KQTrace("Save Condition: file '%s' could not be read or used, it is kept\n",
                    U8(path).constData());
        } else if (file.use != KQAutoConditionFile::Use::Usable) {
            RefuseAutoCondition(file);
        } else {
            KQTrace("Create Condition\n");
            KQConditionNode node;
            // The states are read from the items below the data source, so this has to come before
            // the child items are deleted at the end.
            if (KQTreeToConditionNode(GetTreeModel(), item, &node) == 1) {
                KQTrace("Save Condition to file '%s'\n", U8(file.path).constData());
                // The setting is updated only after a successful write, and with the path as it
                // was configured, not with the checked form used for writing.
                if (KQSaveConditionTree(&node, file.path) == 1)
                    KQSetConSettingString(dataSource, kqcon::kConditionFile, path);
            }
        }
    }

    // A connection given up as lost is closed too: its handle is freed (the failing rollback
    // and disconnect on a dead link do no harm). The workers see that it is lost.
    connection->m_connectionLost = keepHandle;
    // Every window that keeps the connection lets it go first (its workers stopped and joined).
    KQConnectionUsers::Release(connection);
    if (keepHandle)
        KQTrace("Close lost connection - DSN '%s' \n", U8(dataSource).constData());
    connection->Close();

    if (item) {
        m_tree->SetItemText(item, dataSource, dataSource);
        m_tree->SetItemColor(item, KQ_TREE_BLACK);
    }
    // The host's selection record may still point to this connection, so it is cleared before the
    // erase destroys the object.
    ClearSelectionConnectionIf(connection);
    // The label may be a reference to this entry's own key, as when ToggleHideConnection calls, so
    // neither it nor connection may be read after this line.
    m_connections.erase(found);
    m_menuStates.SetConnected(false);
    if (item)
        KQTreeDeleteChildItems(item, GetTreeModel());
}

void CNavigatorTreeDlg::CloseAllConnections()
{
    // The labels and items are copied first because CloseConnection erases from m_connections,
    // which would break a loop over the map itself.
    std::vector<std::pair<QString, KQTreeItem*>> open;
    for (const auto& entry : m_connections)
        open.emplace_back(entry.first, static_cast<KQTreeItem*>(entry.second->m_navigatorItem));
    for (const auto& [label, item] : open)
        CloseConnection(label, item, 0);
    // CloseConnection clears the selection only for the connection it closes; this drops whatever
    // connection the record still holds.
    if (m_host && m_host->Selection().m_connection)
        m_host->SetSelectionConnection(nullptr);
}

void CNavigatorTreeDlg::ToggleHideConnection(const QString& dataSource, KQTreeItem** item,
                                             CNavigatorTreeDlg* other, KQTreeItem** otherItem,
                                             int* kind, KQConnection* connection,
                                             KQConnection* otherConnection)
{
    const int view = KQGetSettingInt(kViewSection, kViewKey, 0, 0);
    int flags = KQGetConSettingInt(dataSource, kqcon::kUsageFlags, kqcon::kDefaultUsageFlags, 0);
    const bool showHidden = (view & kShowHiddenBit) != 0;
    // Tolerates a missing pane, pointer or item, so both sides can be passed without tests, and
    // leaves an image alone that is already right.
    auto setImage = [](CNavigatorTreeDlg* pane, KQTreeItem** at, int image) {
        if (pane && at && *at && pane->GetTreeCtrl()->GetItemImage(*at) != image)
            pane->GetTreeCtrl()->SetItemImage(*at, image, image);
    };

    if (flags & kqcon::kHiddenBit) {
        // Hide Connection is checked: the data source is shown again.
        flags &= ~kqcon::kHiddenBit;
        if (showHidden) {
            setImage(this, item, KQ_IMG_DSN);
            setImage(other, otherItem, KQ_IMG_DSN);
        }
    } else {
        flags |= kqcon::kHiddenBit;
        // The map is keyed by label, which can differ from the data source name, so the entry is
        // found by comparing connection pointers.
        auto closeIn = [](CNavigatorTreeDlg* pane, KQConnection* open) {
            if (!pane || !open)
                return;
            for (const auto& entry : pane->Connections())
                if (entry.second.get() == open) {
                    pane->CloseConnection(entry.first,
                                          static_cast<KQTreeItem*>(open->m_navigatorItem), 0);
                    // Leaves at once because the close has erased the entry the loop stands on.
                    return;
                }
        };
        // Both panes close before any item is deleted below: CloseConnection still reads the
        // item's states, resets its text and colour and removes its children.
        closeIn(this, connection);
        closeIn(other, otherConnection);
        if (showHidden) {
            setImage(this, item, KQ_IMG_DSN_FLAGGED);
            setImage(other, otherItem, KQ_IMG_DSN_FLAGGED);
            if (kind)
                *kind = KQ_OBJ_DSN_FLAGGED;
        } else {
            // Hidden data sources are not displayed, so the items go from both panes. The callers'
            // pointers are set to null with them and must be tested before further use.
            if (item && *item) {
                m_tree->DeleteItem(*item);
                *item = nullptr;
            }
            if (other && otherItem && *otherItem) {
                other->GetTreeCtrl()->DeleteItem(*otherItem);
                *otherItem = nullptr;
            }
        }
    }
    // Only the hidden bit has changed; the other usage flags are written back as they were read.
    KQSetConSettingInt(dataSource, kqcon::kUsageFlags, flags);
}
