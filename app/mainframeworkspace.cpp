// The main window's File commands: new, open, save and close a workspace, the recent
// workspaces, "Open...", Exit, and the data source commands handed to the active form's
// navigator, and Tools > Virtual Table Wizard.

#include "app/commandregistry.h"
#include "app/data/commandids.h"
#include "app/data/recentworkspaces.h"
#include "app/mainformdlg.h"
#include "app/mainframe.h"
#include "core/appcontext.h"
#include "core/documents/startfolder.h"
#include "core/documents/workspace.h"
#include "controls/colorstatusbar.h"
#include "controls/treectrlex.h"
#include "dbaccess/loading/objecttree.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/connectioninfodlg.h"
#include "navigator/navigatortreedlg.h"
#include "navigator/navigatorvirtual.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "tools/brimlet.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QUrl>

#include <climits>
#include <memory>

namespace {

const QString kCaption = QStringLiteral("Workspace");

// The navigator's own commands the File menu runs.
constexpr int kNavigatorAddDataSource = 6001;
constexpr int kNavigatorDisconnect = 6012;
constexpr int kNavigatorDeleteDataSource = 6018;
constexpr int kNavigatorProperties = 6019;

} // namespace

// The data source handlers look up the active form each time they run, so the same command follows
// the user from one side to the other. Connect and Disconnect are put in the event queue, while
// the commands that go through ForwardToNavigator run at once.
void CMainFrame::ConnectWorkspaceCommands()
{
    SetCommandHandler(KQ_CMD_OPEN, [this] { OnOpenFile(); });
    SetCommandHandler(KQ_CMD_NEW_WORKSPACE, [this] { OnNewWorkspace(); });
    SetCommandHandler(KQ_CMD_OPEN_WORKSPACE, [this] { OnOpenWorkspace(); });
    SetCommandHandler(KQ_CMD_SAVE_WORKSPACE, [this] { SaveWorkspace(); });
    SetCommandHandler(KQ_CMD_CLOSE_WORKSPACE, [this] { CloseWorkspace(); });
    SetCommandHandler(KQ_CMD_ADD_DATA_SOURCE,
                      [this] { ForwardToNavigator(kNavigatorAddDataSource); });
    SetCommandHandler(KQ_CMD_DELETE_DATA_SOURCE,
                      [this] { ForwardToNavigator(kNavigatorDeleteDataSource); });
    SetCommandHandler(KQ_CMD_DATA_SOURCE_PROPERTIES,
                      [this] { ForwardToNavigator(kNavigatorProperties); });
    // Connect: a Return key for the navigator, as if pressed on its selected data source.
    SetCommandHandler(KQ_CMD_CONNECT_DATA_SOURCE, [this] {
        CMainFormDlg* form = GetForm(GetActiveFormSide());
        // The event queue takes ownership of the key event, which is why it is created on the heap
        // and not deleted here.
        if (form && form->GetNavigator())
            QCoreApplication::postEvent(
                form->GetNavigator(),
                new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    });
    // Disconnect: the navigator's command, once this command is over.
    SetCommandHandler(KQ_CMD_DISCONNECT_DATA_SOURCE, [this] {
        // The form may be destroyed before the queued call runs. The QPointer then turns null, and
        // the call checks both the form and its navigator a second time.
        QPointer<CMainFormDlg> form = GetForm(GetActiveFormSide());
        if (!form || !form->GetNavigator())
            return;
        QMetaObject::invokeMethod(
            form,
            [form] {
                if (form && form->GetNavigator())
                    form->ExecuteNavigatorCommand(kNavigatorDisconnect);
            },
            Qt::QueuedConnection);
    });
    // A recent item opens the path it shows, wherever the list has moved it since.
    for (int slot = 0; slot < KQ_RECENT_WORKSPACE_SLOTS; ++slot) {
        // The ids of the recent items have to follow one another without gaps from
        // KQ_CMD_RECENT_WORKSPACE_FIRST.
        const int id = KQ_CMD_RECENT_WORKSPACE_FIRST + slot;
        SetCommandHandler(id, [this, id] {
            const QString path = GetRecentWorkspacePath(id);
            if (!path.isEmpty())
                OpenWorkspace(path);
        });
    }
    SetCommandHandler(KQ_CMD_VIRTUAL_TABLE_WIZARD, [this] { OnVirtualTableWizard(); });
    SetCommandHandler(KQ_CMD_EXIT, [this] { close(); });
}

void CMainFrame::WorkspaceMessage(const QString& text)
{
    KQMessageBox(this, kCaption, text, kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONEXCLAMATION);
}

// ------------------------------------------------------------------------------- opening

int CMainFrame::OpenWorkspace(const QString& path)
{
    // Becomes 1 only when a workspace was really opened. A path that does not exist, a file that
    // does not load and a close the user refused all return 0 early; an empty path also gives 0
    // but still goes through the refresh at the end.
    int opened = 0;
    if (!path.isEmpty()) {
        if (!QFileInfo::exists(path)) {
            WorkspaceMessage(QStringLiteral("%1 \nCannot open file. Bad path.").arg(path));
            return 0;
        }
        // The new descriptor first: a file that does not load changes nothing.
        const QString file = KQNormalizeWorkspacePath(path);
        auto loaded = std::make_unique<KQWorkspace>(QString(), QString());
        if (loaded->Load(file) != 1) {
            WorkspaceMessage(QStringLiteral("Workspace file %1 is corrupted").arg(path));
            return 0;
        }
        // The open workspace is closed only once the new one has loaded. If the user refuses, the
        // new descriptor is deleted by its unique_ptr and the old workspace stays open.
        if (m_pWorkspace && !CloseWorkspace())
            return 0;
        // Ownership passes to m_pWorkspace, and ReleaseWorkspace deletes it later. This has to
        // come before CheckWorkspace, which hands m_pWorkspace to its dialog.
        m_pWorkspace = loaded.release();
        // Right form first: the left one keeps the focus.
        if (m_forms[0] && CheckWorkspace())
            for (int side = 1; side >= 0; --side)
                if (m_forms[side])
                    m_forms[side]->SwitchMode(1);
        // Done whatever CheckWorkspace answered: the workspace is open even when the forms were
        // not switched to work mode.
        KQAddRecentWorkspace(file);
        KQRememberWorkspaceFolder(file);
        FillRecentWorkspaceMenu();
        ResetSideCommands(true);
        opened = 1;
    }
    if (m_forms[0] && m_forms[1]) {
        UpdateCommandStates();
        // Applies the marked pane layout again. ArrangePanes looks at the forms' work mode, so
        // this follows the SwitchMode calls.
        ArrangePanes(0, m_commands->IsChecked(KQ_CMD_SHOW_LEFT_PANE),
                     m_commands->IsChecked(KQ_CMD_SHOW_RIGHT_PANE));
    }
    return opened;
}

// Runs the connection dialog in its check mode on the open workspace. Only a result of 1 lets
// OpenWorkspace switch the forms to work mode; any other result leaves the workspace open without
// the switch.
bool CMainFrame::CheckWorkspace()
{
    CConnectionInfoDlg dialog(this);
    dialog.Job().mode = KQ_CONNECTIONINFO_CHECK;
    dialog.Job().workspace = m_pWorkspace;
    return dialog.exec() == 1;
}

void CMainFrame::OnNewWorkspace()
{
    char buffer[PATH_MAX] = {};
    // Any result other than 1 ends the command here, with no message from this method.
    if (VYM_CreateWorkSpace(buffer, static_cast<int>(sizeof buffer)) != 1)
        return;
    // Opening it closes the open workspace first; when the user keeps that one, the new file
    // stays on disk unopened.
    OpenWorkspace(QString::fromUtf8(buffer));
}

void CMainFrame::OnOpenWorkspace()
{
    const QString path = KQGetOpenFileName(this, QStringLiteral("Open"), KQWorkspaceStartFolder(),
                                           QStringLiteral("Workspaces (*.vym)"));
    if (!path.isEmpty())
        OpenWorkspace(path);
}

void CMainFrame::OpenRecentWorkspace(int index)
{
    const QString path = KQGetRecentWorkspace(index);
    if (!path.isEmpty())
        OpenWorkspace(path);
}

void CMainFrame::OnOpenFile()
{
    const QString path = KQGetOpenFileName(this, QStringLiteral("Open"), KQWorkspaceStartFolder(),
                                           QStringLiteral("All Files (*)"));
    // The chosen file goes to the desktop as a local file URL and is not loaded as a workspace,
    // whatever its type.
    if (!path.isEmpty())
        KQOpenUrl(QUrl::fromLocalFile(path));
}

// ------------------------------------------------------------------------ saving, closing

int CMainFrame::SaveWorkspace()
{
    // Returns 1 only after a successful save. QueryCloseWorkspace relies on this: a 0 stops the
    // close, so the changes are not lost with the descriptor.
    if (!m_pWorkspace)
        return 0;
    if (m_pWorkspace->Save() == 1) {
        // A saved workspace is in the recent list, as an opened one is.
        KQAddRecentWorkspace(KQNormalizeWorkspacePath(m_pWorkspace->GetFilePath()));
        FillRecentWorkspaceMenu();
        m_wndStatusBar->ShowMessage(QStringLiteral("Workspace saved: %1")
                                        .arg(KQNormalizeWorkspacePath(m_pWorkspace->GetFilePath())));
        return 1;
    }
    WorkspaceMessage(
        QStringLiteral("Cannot save the workspace file %1.").arg(m_pWorkspace->GetFilePath()));
    return 0;
}

// Asks whether the workspace may be closed and releases nothing itself. False means that the user,
// a form or a failed save has stopped the close.
bool CMainFrame::QueryCloseWorkspace()
{
    // New records in the data grids are asked about first, also for a workspace that is not
    // modified.
    for (CMainFormDlg* form : m_forms)
        if (form && !form->QueryReleasePanes())
            return false;
    if (!m_pWorkspace || !m_pWorkspace->IsModified())
        return true;
    const int answer = KQMessageBox(
        this, kCaption,
        QStringLiteral("You have made change to the '%1' workspace.\nDo you want to save your "
                       "changes?")
            .arg(m_pWorkspace->GetName()),
        kq::KQ_IDR_MAINFRAME, kq::MB_YESNOCANCEL | kq::MB_ICONQUESTION);
    // Yes allows the close only if the save succeeds. Of the other answers only No allows it, so
    // Cancel keeps the workspace open.
    if (answer == kq::IDYES)
        return SaveWorkspace() == 1;
    return answer == kq::IDNO;
}

// Without a workspace there is nothing to ask, yet ReleaseWorkspace still runs to put the forms
// and commands back to their start state, and the result is true.
bool CMainFrame::CloseWorkspace()
{
    if (m_pWorkspace && !QueryCloseWorkspace())
        return false;
    ReleaseWorkspace();
    return true;
}

// Asks nothing and saves nothing, so unsaved changes are gone afterwards; QueryCloseWorkspace has
// to come first where the user should have a say.
void CMainFrame::ReleaseWorkspace()
{
    if (m_pWorkspace) {
        // The connections are closed while the descriptor still exists. The pointer is then
        // cleared, so a second call deletes nothing and UpdateCommandStates sees no open
        // workspace.
        for (CMainFormDlg* form : m_forms)
            if (form)
                form->CloseAllConnections();
        delete m_pWorkspace;
        m_pWorkspace = nullptr;
    }
    // When the application is closing, the forms and commands are not reset any more.
    if (KQAppClosing())
        return;
    for (CMainFormDlg* form : m_forms)
        if (form)
            form->SwitchMode(0);
    ResetSideCommands(false);
    UpdateCommandStates();
    ArrangePanes(0, m_commands->IsChecked(KQ_CMD_SHOW_LEFT_PANE),
                 m_commands->IsChecked(KQ_CMD_SHOW_RIGHT_PANE));
}

// ----------------------------------------------------------------------------- navigator

void CMainFrame::OnVirtualTableWizard()
{
    // The navigator command receives only its number, so its target is passed through the tree's
    // selection. The code below first selects the right item, then queues New or Edit: a virtual
    // table or one of its fields leads to Edit, everything else to New.
    const int side = GetActiveFormSide();
    if (side != 0 && side != 1)
        return;
    QPointer<CMainFormDlg> form = GetForm(side);
    CNavigatorTreeDlg* navigator = form ? form->GetNavigatorTree() : nullptr;
    CTreeCtrlEx* tree = navigator ? navigator->GetTreeCtrl() : nullptr;
    KQTreeItem* selected = tree ? tree->GetSelectedItem() : nullptr;
    if (!selected)
        return;
    KQTreeModel* model = tree->GetTreeModel();
    int command = KQ_NAV_NEW_VIRTUAL_TABLE;
    switch (form->m_Selection.GetKind()) {
    case KQ_OBJ_VIRTUALFIELD: {
        KQTreeItem* table = KQTreeFindAncestorOfKind(model, selected, KQ_OBJ_VIRTUALTABLE);
        if (!table)
            return;
        // A field is edited through its table, so the selection moves up to the table first.
        tree->SelectItem(table);
        command = KQ_NAV_EDIT_VIRTUAL_TABLE;
        break;
    }
    case KQ_OBJ_VIRTUALTABLE:
        command = KQ_NAV_EDIT_VIRTUAL_TABLE;
        break;
    // The group is already the right target, and command keeps its initial value, New.
    case KQ_OBJ_VIRTUALTABLES:
        break;
    default: {
        // The schema above the selection is preferred; the data source serves when no schema lies
        // above it. With neither, nothing is selected or queued.
        KQTreeItem* parent = KQTreeFindAncestorOfKind(model, selected, KQ_OBJ_SCHEMA);
        if (!parent)
            parent = KQTreeFindAncestorOfKind(model, selected, KQ_OBJ_DSN);
        if (!parent)
            return;
        tree->SelectItem(parent);
        // If the parent has no such group the command ends here, with the parent left selected.
        KQTreeItem* group = KQTreeFindChildByText(model, parent, KQ_GROUP_VIRTUAL_TABLES);
        if (!group)
            return;
        tree->SelectItem(group);
        break;
    }
    }
    // Posted: the wizard runs after this command is over.
    QMetaObject::invokeMethod(
        form,
        [form, command] {
            // The form may have been destroyed while the call was waiting in the queue.
            if (form)
                form->ExecuteNavigatorCommand(command);
        },
        Qt::QueuedConnection);
}

// Runs the navigator command at once, inside the main window's own command. Without an active form
// or a navigator it does nothing and gives no message.
void CMainFrame::ForwardToNavigator(int navigatorCommand)
{
    CMainFormDlg* form = GetForm(GetActiveFormSide());
    if (form && form->GetNavigator())
        form->ExecuteNavigatorCommand(navigatorCommand);
}
