// The main window's command states, the command lock, and the View and Help commands: the two
// sides, the Go to commands, grid lines, toolbars, pane layout, user guide and About.

#include "app/commandregistry.h"
#include "app/comparisonengine.h"
#include "app/data/commandtables.h"
#include "app/data/panelayout.h"
#include "app/mainformdlg.h"
#include "app/mainframe.h"
#include "controls/colorstatusbar.h"
#include "controls/recordlistctrl.h"
#include "controls/toolbarex.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "navigator/navigatortreedlg.h"
#include "navigator/navigatorvirtual.h"
#include "navigator/sqlconsoledlg.h"

#include <QAction>
#include <QMenu>
#include <QSplitter>

// Works out which commands are available and carries out the view commands. UpdateCommandStates
// gathers facts from both forms, KQComputeCommandStates turns them into one flag per command
// group, and ApplyCommandStates pushes those flags to the actions together with m_sideCommand and
// m_goToEnabled. While the command lock is held no recomputation takes place, so the states set by
// SetCommandLock stand until the release. The pane commands keep the button marks, the menu marks
// and m_sideCommand, and leave the sizing to ArrangePanes. Grid lines, hidden data sources and
// toolbars share one stored settings word, changed one bit at a time.
static_assert(KQ_STATE_DB_ACCESS == KQ_DB_ACCESS && KQ_STATE_DB_NONE == KQ_DB_OTHER,
              "the command states take the connection's DBMS codes");

namespace {

const QString kViewSection = QString::fromLatin1(KQ_VIEW_SECTION);
const QString kViewKey = QString::fromLatin1(KQ_VIEW_KEY);

int sideButton(int side)
{
    return side == 0 ? KQ_CMD_VIEW_LEFT_SIDE : KQ_CMD_VIEW_RIGHT_SIDE;
}

int showPaneItem(int side)
{
    return side == 0 ? KQ_CMD_SHOW_LEFT_PANE : KQ_CMD_SHOW_RIGHT_PANE;
}

// The actions of a menu and its sub-menus with the command id.
void forEachAction(const QMenu* menu, int id, const std::function<void(QAction*)>& f)
{
    const QList<QAction*> actions = menu->actions();
    for (QAction* a : actions) {
        // An action that opens a sub-menu is searched through and never tested itself, even if it
        // carries the id. The match is on the action's data, and an action without data reads as
        // id 0.
        if (a->menu())
            forEachAction(a->menu(), id, f);
        else if (!a->isSeparator() && a->data().toInt() == id)
            f(a);
    }
}

} // namespace

// -------------------------------------------------------------------------------- commands

void CMainFrame::SetCommandHandler(int commandId, std::function<void()> handler)
{
    m_commands->SetHandler(commandId, std::move(handler));
}

bool CMainFrame::ExecuteCommand(int commandId)
{
    return m_commands->Execute(commandId);
}

void CMainFrame::ConnectViewCommands()
{
    SetCommandHandler(KQ_CMD_VIEW_LEFT_SIDE, [this] { OnViewSide(0); });
    SetCommandHandler(KQ_CMD_VIEW_RIGHT_SIDE, [this] { OnViewSide(1); });
    SetCommandHandler(KQ_CMD_SHOW_LEFT_PANE, [this] { OnShowPane(0); });
    SetCommandHandler(KQ_CMD_SHOW_RIGHT_PANE, [this] { OnShowPane(1); });
    for (int id : KQGoToCommands()) {
        // The handler runs long after this loop has ended, so it holds its tab number by value.
        const int tab = KQGoToTab(id);
        SetCommandHandler(id, [this, tab] { OnGoToTab(tab); });
    }
    SetCommandHandler(KQ_CMD_GRID_LINES, [this] { OnGridLines(); });
    SetCommandHandler(KQ_CMD_HIDDEN_DATA_SOURCES, [this] { OnHiddenDataSources(); });
    for (const KQToolBarToggle& t : KQToolBarToggles()) {
        // Only the command id is kept in the handler; OnToggleToolbar looks the table entry up
        // again when it runs.
        const int command = t.command;
        SetCommandHandler(command, [this, command] { OnToggleToolbar(command); });
    }
    SetCommandHandler(KQ_CMD_USER_GUIDE, [this] { OnHelp(); });
    SetCommandHandler(KQ_CMD_ABOUT, [this] { ShowAbout(); });
    SetCommandHandler(KQ_CMD_TIP_OF_THE_DAY, [this] { ShowTip(1, false); });
}

// ------------------------------------------------------------------------- command states

int CMainFrame::SqlResultColumnCount(int side) const
{
    // A side without a form, a console or a result list counts as having no columns.
    const CRecordListCtrl* list = SqlResultList(side);
    return list ? list->GetColumnCount() : 0;
}

// Returns 2 after a full update. While the lock is held it returns the lock's owner and recomputes
// nothing: a fresh computation would bring back the groups that SetCommandLock has switched off.
int CMainFrame::UpdateCommandStates()
{
    if (m_lock.IsLocked())
        return m_lock.Owner();
    KQCommandInputs inputs;
    inputs.workspaceOpen = m_pWorkspace != nullptr;
    inputs.activeSide = GetActiveFormSide();
    inputs.comparisonWizard = m_engine->HasComparisonWizard();
    for (int side = 0; side < 2; ++side) {
        const CMainFormDlg* form = m_forms[side];
        // A side without a form leaves its inputs as they were constructed.
        if (!form)
            continue;
        const KQTableInfo& selection = form->m_Selection;
        KQSideInputs& s = inputs.side[side];
        s.kind = selection.GetKind();
        s.parentKind = selection.m_parentKind;
        s.hasConnection = selection.m_connection != nullptr;
        // The order matters: hasConnection guards the pointer that the second half follows.
        s.connectionOpen = s.hasConnection && selection.m_connection->IsOpen();
        // The connection's code is passed on unconverted, which holds only as long as the
        // assertion at the top of the file does. Without a connection the side gets KQ_DB_OTHER,
        // the same value as KQ_STATE_DB_NONE.
        s.dbms = s.hasConnection ? selection.m_connection->m_dbType : KQ_DB_OTHER;
        s.tab = form->m_nCurrentTab;
        s.sqlResultColumns = SqlResultColumnCount(side);
    }
    // What the commands call: the active form's console and its navigator's commands.
    const CMainFormDlg* active = GetForm(inputs.activeSide);
    // Answers false for every command when there is no active form, so the wizard, backup and
    // restore inputs below all come out false.
    const auto navigatorRuns = [active](int command) {
        return active && active->CanExecuteNavigatorCommand(command);
    };
    inputs.sqlConsole = active && HasSqlConsole(inputs.activeSide);
    inputs.customSchemaWizard = navigatorRuns(KQ_NAV_CUSTOM_SCHEMA_WIZARD);
    // Both commands are required because OnVirtualTableWizard picks one or the other from the
    // selection only when it runs.
    inputs.virtualTableWizard =
        navigatorRuns(KQ_NAV_NEW_VIRTUAL_TABLE) && navigatorRuns(KQ_NAV_EDIT_VIRTUAL_TABLE);
    inputs.dataBackup = navigatorRuns(KQ_NAV_DATA_BACKUP);
    inputs.dataRestore = navigatorRuns(KQ_NAV_DATA_RESTORE);
    m_states = KQComputeCommandStates(inputs);
    ApplyCommandStates();
    return 2;
}

// Pushes every state to the actions: Qt has no update handlers that ask.
void CMainFrame::ApplyCommandStates()
{
    // The groups go first and the commands with rules of their own follow, so for an id that
    // appears in both the later call decides.
    for (int g = 0; g < KQ_GROUP_COUNT; ++g)
        for (int id : KQCommandGroupCommands(g))
            m_commands->SetEnabled(id, m_states[static_cast<std::size_t>(g)]);
    m_commands->SetEnabled(KQ_CMD_SHOW_LEFT_PANE, m_sideCommand[0]);
    m_commands->SetEnabled(KQ_CMD_SHOW_RIGHT_PANE, m_sideCommand[1]);
    // The two side buttons are switched together. With m_sideCommand at {true, false}, as after
    // hiding the left pane from the menu, both buttons stay enabled; only {false, false}, set by
    // ResetSideCommands(false), disables them.
    const bool eitherSide = m_sideCommand[0] || m_sideCommand[1];
    m_commands->SetEnabled(KQ_CMD_VIEW_LEFT_SIDE, eitherSide);
    m_commands->SetEnabled(KQ_CMD_VIEW_RIGHT_SIDE, eitherSide);
    for (int id : KQGoToCommands())
        m_commands->SetEnabled(id, m_goToEnabled);
    m_commands->SetEnabled(KQ_CMD_USER_GUIDE, m_bHelpAvailable != 0);
    // Exit and the migration options depend on no state, so they stay enabled while the lock is
    // held too.
    m_commands->SetEnabled(KQ_CMD_EXIT, true);
    m_commands->SetEnabled(KQ_CMD_MIGRATION_OPTIONS, true);
    // Without a report writer the comparisons are shown on screen whatever the button says.
    m_commands->SetEnabled(KQ_CMD_SAVE_REPORT_XML, m_engine->CanCompareToFile());
}

// The side's console: its form's tab 7 pane.
static CSqlConsoleDlg* SqlConsoleOf(const CMainFormDlg* form)
{
    return form ? form->GetSqlConsole() : nullptr;
}

const CRecordListCtrl* CMainFrame::SqlResultList(int side) const
{
    const CSqlConsoleDlg* console = SqlConsoleOf(GetForm(side));
    return console ? console->GetResultList() : nullptr;
}

bool CMainFrame::HasSqlConsole(int side) const
{
    return SqlConsoleOf(GetForm(side)) != nullptr;
}

QString CMainFrame::GetSqlConsoleText(int side) const
{
    const CSqlConsoleDlg* console = SqlConsoleOf(GetForm(side));
    // A side without a console reads as empty text, the same as an empty console; HasSqlConsole
    // tells the two apart.
    return console ? console->GetSqlText() : QString();
}

void CMainFrame::SetSqlConsoleText(int side, const QString& text)
{
    if (CSqlConsoleDlg* console = SqlConsoleOf(GetForm(side)))
        console->SetSqlText(text);
}

KQTreeModel* CMainFrame::NavigatorTree(int side) const
{
    const CMainFormDlg* form = GetForm(side);
    const CNavigatorTreeDlg* navigator = form ? form->GetNavigatorTree() : nullptr;
    return navigator ? navigator->GetTreeModel() : nullptr;
}

// Copies the group flags of the last computation onto the popup's own actions, found by the
// command id in their data, sub-menus included. It computes nothing itself, so m_states has to be
// current when the popup is prepared.
void CMainFrame::EnableComparePopupItems(QMenu* popup) const
{
    if (!popup)
        return;
    static const std::pair<int, int> items[] = {
        {KQ_CMD_COMPARE_COLUMNS, KQ_GROUP_COMPARE_COLUMNS},
        {KQ_CMD_COMPARE_STRUCTURE, KQ_GROUP_COMPARE_STRUCTURE},
        {KQ_CMD_COMPARE_PRIMARY_KEYS, KQ_GROUP_COMPARE_PRIMARY_KEYS},
        {KQ_CMD_COMPARE_INDEXES, KQ_GROUP_COMPARE_INDEXES},
        {KQ_CMD_COMPARE_FOREIGN_KEYS, KQ_GROUP_COMPARE_FOREIGN_KEYS},
        {KQ_CMD_COMPARE_PROCEDURES, KQ_GROUP_COMPARE_PROCEDURES},
        {KQ_CMD_COMPARE_DATA, KQ_GROUP_COMPARE_DATA},
        {KQ_CMD_COMPARE_SQL, KQ_GROUP_COMPARE_SQL},
        {KQ_CMD_PACKAGE_WIZARD, KQ_GROUP_PACKAGE},
    };
    for (const auto& [id, group] : items) {
        const bool on = m_states[static_cast<std::size_t>(group)];
        forEachAction(popup, id, [on](QAction* a) { a->setEnabled(on); });
    }
}

// Takes the lock for a side or, with release set, gives it back. m_lock decides whether the
// request counts, and an unchanged lock leaves every state alone. Only the groups that
// KQGroupLocked names are switched off, along with the Go to commands.
void CMainFrame::SetCommandLock(bool release, int side)
{
    switch (m_lock.Request(release, side)) {
    case KQCommandLock::Taken:
        m_goToEnabled = false;
        for (int g = 0; g < KQ_GROUP_COUNT; ++g)
            if (KQGroupLocked(g))
                m_states[static_cast<std::size_t>(g)] = false;
        // Pushed directly, since UpdateCommandStates returns early while the lock is held.
        ApplyCommandStates();
        break;
    case KQCommandLock::Released:
        m_goToEnabled = true;
        ApplyCommandStates();
        // The group flags cleared when the lock was taken were not kept anywhere, so they have to
        // be computed again from the forms.
        UpdateCommandStates();
        break;
    case KQCommandLock::Unchanged:
        break;
    }
}

void CMainFrame::ResetSideCommands(bool enable)
{
    if (!enable) {
        // Both buttons are checked before the first OnViewSide call because each call reads both
        // marks; a button still unchecked would make its side count as hidden.
        m_commands->SetChecked(KQ_CMD_VIEW_LEFT_SIDE, true);
        m_commands->SetChecked(KQ_CMD_VIEW_RIGHT_SIDE, true);
        OnViewSide(0);
        OnViewSide(1);
    }
    // Has to come after the OnViewSide calls, which write m_sideCommand themselves: with both
    // buttons checked they leave {true, true}, and for a reset with enable false this line turns
    // that into {false, false}.
    m_sideCommand = {enable, enable};
    m_goToEnabled = enable;
    ApplyCommandStates();
}

// ------------------------------------------------------------------------------ the sides

// Button 5001 (side 0) or 5002 (side 1) was clicked: it shows or hides its side.
void CMainFrame::OnViewSide(int side)
{
    // The button marks are taken as the state wanted, whereas OnShowPane reads its mark as the
    // present state and turns it round.
    const bool left = m_commands->IsChecked(KQ_CMD_VIEW_LEFT_SIDE);
    const bool right = m_commands->IsChecked(KQ_CMD_VIEW_RIGHT_SIDE);
    ArrangePanes(side, side == 0 ? left : right, side == 0 ? right : left);
    m_commands->SetChecked(showPaneItem(side), left && right);
    m_sideCommand[static_cast<std::size_t>(side)] = left && right;
    m_sideCommand[static_cast<std::size_t>(1 - side)] = true;
    ApplyCommandStates();
}

// View > Show Left Pane (side 0) or Show Right Pane (side 1).
void CMainFrame::OnShowPane(int side)
{
    const int item = showPaneItem(side);
    const int otherItem = showPaneItem(1 - side);
    const bool shown = m_commands->IsChecked(item);
    const bool otherShown = m_commands->IsChecked(otherItem) || !m_commands->IsEnabled(otherItem);
    if (shown && otherShown) {
        // Hidden now: the other pane cannot be hidden too.
        m_commands->SetChecked(item, false);
        m_commands->SetChecked(sideButton(side), false);
        // Hiding side 0 gives {true, false}: the left item stays enabled to bring the pane back,
        // while the right item is disabled.
        m_sideCommand[static_cast<std::size_t>(side)] = true;
        m_sideCommand[static_cast<std::size_t>(1 - side)] = false;
    } else {
        m_commands->SetChecked(item, true);
        m_commands->SetChecked(sideButton(side), true);
        m_sideCommand = {true, true};
    }
    ApplyCommandStates();
    ArrangePanes(side, !shown, otherShown);
}

// Gives the two panes their widths for a side that is to be shown or hidden, with the figures
// worked out by KQArrangePanes. Does nothing until the splitter and both forms exist, so callers
// may come here early.
void CMainFrame::ArrangePanes(int side, bool show, bool otherShown)
{
    if (!m_wndSplitter || !m_forms[0] || !m_forms[1])
        return;
    // One form outside work mode is enough to get the start page arrangement.
    const bool startPage = !m_forms[0]->m_bWorkMode || !m_forms[1]->m_bWorkMode;
    // Until the window is laid out the splitter has no width of its own yet.
    const int width = m_firstShowDone ? m_wndSplitter->width() : this->width();
    const KQPaneArrangement a = KQArrangePanes(width, side, show, otherShown, startPage);
    // When no change is to be made the side's button goes back to checked, so a pane that stays
    // visible does not keep an unchecked button.
    if (!a.change) {
        m_commands->SetChecked(sideButton(side), true);
        m_wndSplitter->update();
        return;
    }
    // The minimums are set before the sizes because the splitter respects its children's minimum
    // widths: an old, larger minimum would hold a pane wider than asked.
    for (int i = 0; i < 2; ++i)
        m_forms[i]->setMinimumWidth(a.minimums[static_cast<std::size_t>(i)]);
    m_wndSplitter->setSizes({a.widths[0], a.widths[1]});
    m_wndSplitter->update();
}

// ------------------------------------------------------------------------- view commands

void CMainFrame::OnGoToTab(int tab)
{
    for (CMainFormDlg* form : m_forms)
        if (form)
            form->SwitchToTab(tab);
    // The current tab of each form is one of the inputs of the command states.
    UpdateCommandStates();
}

// Turns the command's mark round, stores the result in the command's bit of the view word and
// returns the new state. The mark decides, not the stored bit, so the two agree afterwards even if
// they differed before.
bool CMainFrame::ToggleViewBit(int command, unsigned bit)
{
    const bool on = !m_commands->IsChecked(command);
    m_commands->SetChecked(command, on);
    // A value that cannot be read counts as the default word, so the other bits survive.
    int view = KQGetSettingInt(kViewSection, kViewKey, KQ_VIEW_DEFAULT, 1);
    // Only the given bit changes: with bit 2, a word of 5 becomes 7 when switched on, and 7
    // becomes 5 again when switched off.
    view = on ? (view | static_cast<int>(bit)) : (view & ~static_cast<int>(bit));
    KQSetSettingInt(kViewSection, kViewKey, view);
    return on;
}

void CMainFrame::OnGridLines()
{
    emit gridLinesChanged(ToggleViewBit(KQ_CMD_GRID_LINES, KQ_VIEW_GRID_LINES));
}

void CMainFrame::OnHiddenDataSources()
{
    ToggleViewBit(KQ_CMD_HIDDEN_DATA_SOURCES, KQ_VIEW_FLAGGED_SOURCES);
    for (CMainFormDlg* form : m_forms)
        if (CNavigatorTreeDlg* navigator = form ? form->GetNavigatorTree() : nullptr)
            navigator->ShowHiddenDataSources(m_pWorkspace);
    UpdateCommandStates();
}

void CMainFrame::OnToggleToolbar(int command)
{
    // The first entry with the command ends the search; a command without an entry changes
    // nothing.
    for (const KQToolBarToggle& t : KQToolBarToggles()) {
        if (t.command != command)
            continue;
        CToolBarEx* bar = m_toolBars[t.toolbar];
        const int bit = static_cast<int>(KQToolBar(t.toolbar).viewBit);
        int view = KQGetSettingInt(kViewSection, kViewKey, KQ_VIEW_DEFAULT, 1);
        // The bar itself decides, not the command's mark. isHidden is true only for a bar that was
        // explicitly hidden, so a shown bar counts as shown even while its window is not on
        // screen.
        if (!bar->isHidden()) {
            m_commands->SetChecked(command, false);
            bar->hide();
            view &= ~bit;
        } else {
            m_commands->SetChecked(command, true);
            bar->show();
            bar->setAllowedAreas(Qt::AllToolBarAreas);
            DockBarLeftOf(bar, m_toolBars[t.neighbour]);
            view |= bit;
        }
        KQSetSettingInt(kViewSection, kViewKey, view);
        return;
    }
}

// ---------------------------------------------------------------------------- status panes

void CMainFrame::LayoutStatusPanes()
{
    // The pane widths are derived from the widths of the forms, which are not settled before the
    // first show.
    if (!m_firstShowDone || !m_wndStatusBar || !m_wndSplitter || !m_forms[0] || !m_forms[1])
        return;
    const std::array<int, 4> widths = KQStatusPaneWidths(m_forms[0]->width(), m_forms[1]->width());
    // A width of 0 would let the pane take what its text needs.
    for (int pane = 0; pane < 4; ++pane)
        m_wndStatusBar->SetPaneWidth(pane, std::max(widths[static_cast<std::size_t>(pane)], 1));

    for (int side = 0; side < 2; ++side) {
        // Side 0 writes to pane 0 and side 1 to pane 2; panes 1 and 3 get a width here but no
        // text.
        const int pane = side * 2;
        // The stored pane text is the fallback; an open connection replaces it with its database
        // name.
        QString text = m_paneTexts[static_cast<std::size_t>(pane)];
        const KQConnection* connection = m_forms[side]->m_Selection.m_connection;
        if (connection && connection->IsOpen())
            text = connection->m_databaseName;
        SetStatusPaneText(m_wndStatusBar, pane, text);
    }
    for (CMainFormDlg* form : m_forms)
        form->MoveProgressBar();
}
