/*
 * Runs one side of the main window: a start page of links and a work page of tabbed panes, which
 * SwitchMode swaps. The constructor builds only the frame of both pages; InitialUpdate ties the
 * form to the main window and has CreatePanes fill in the panes. Tab changes, whether by
 * SwitchToTab or a click, meet in OnTabChanged, and the kind held in m_Selection decides which
 * tabs are enabled. The navigator pane calls back into this form, which hands workspace and
 * compare work to the main window. The two forms reach each other through the main window's
 * GetForm(1 - m_nSide).
 */
#include "app/mainformdlg.h"

#include "app/data/applicationoptions.h"
#include "app/data/commandids.h"
#include "app/data/commandtables.h"
#include "app/mainframe.h"
#include "app/startpage.h"
#include "controls/colorstatusbar.h"
#include "controls/colortabctrl.h"
#include "controls/kqmenu.h"
#include "controls/recordlistctrl.h"
#include "controls/staticlink.h"
#include "dbaccess/connection.h"
#include "navigator/navigatortreedlg.h"
#include "navigator/objectpropertiesdlg.h"
#include "navigator/sqlconsoledlg.h"
#include "navigator/tabledatadlg.h"
#include "platform/wintypes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <initializer_list>

namespace {

// Listed in tab order, as are kPaneNames and the members in PaneMembers: one index picks the text,
// the object name and the pointer, so a change of order must be made in all three.
const char* const kTabTexts[KQ_FORM_TAB_COUNT] = {
    "Connections", "Table/View Structure", "Table/View Data", "Primary Keys",
    "Indexes",     "Foreign Keys",         "Store Procedure", "SQL"};
const char* const kPaneNames[KQ_FORM_TAB_COUNT] = {
    "NavigatorPane", "StructurePane",  "DataPane",      "PrimaryKeyPane",
    "IndexPane",     "ForeignKeyPane", "ProcedurePane", "SqlPane"};

// The selected tab's text: blue.
constexpr std::uint32_t kSelectedTabColour = 0xFF0000;
constexpr int kPictureUserGuide = 32;
constexpr int kJumpDelayMs = 100;

// Linear search in a short list of kinds; EnableTabsForKind uses it for its sets.
bool oneOf(int kind, std::initializer_list<int> kinds)
{
    for (int k : kinds)
        if (k == kind)
            return true;
    return false;
}

} // namespace

CMainFormDlg::CMainFormDlg(int side, QWidget* parent) : QWidget(parent), m_nSide(side)
{
    setObjectName(side == 0 ? QStringLiteral("LeftForm") : QStringLiteral("RightForm"));
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    m_crBackTop = Qt::white;
    m_crBackBottom = side == 0 ? palette().color(QPalette::Button)
                               : palette().color(QPalette::Disabled, QPalette::WindowText);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);
    m_startPage = new KQStartPage(this);
    m_pages->addWidget(m_startPage);

    m_workPage = new QWidget(m_pages);
    m_workPage->setObjectName(QStringLiteral("WorkPage"));
    auto* work = new QVBoxLayout(m_workPage);
    work->setContentsMargins(1, 1, 1, 1);
    work->setSpacing(0);
    m_wndTabs = new CColorTabCtrl(m_workPage);
    m_wndTabs->setObjectName(QStringLiteral("Tabs"));
    m_wndTabs->setExpanding(false);
    m_wndTabs->setFocusPolicy(Qt::NoFocus);
    work->addWidget(m_wndTabs);
    m_paneStack = new QStackedWidget(m_workPage);
    work->addWidget(m_paneStack, 1);
    m_pages->addWidget(m_workPage);
    m_pages->setCurrentWidget(m_startPage);
    // Connected before there are tabs. A QTabBar selects its first tab on insertion, so
    // OnTabChanged can run inside CreatePanes before that tab has its pane; GetPane then answers
    // null and nothing is shown or focused.
    connect(m_wndTabs, &QTabBar::currentChanged, this, &CMainFormDlg::OnTabChanged);

    // Keys of the form's children are seen before the children get them.
    qApp->installEventFilter(this);
    // Commands are refreshed here only when the focus goes from inside the form to outside it;
    // moves between the form's own children are passed over.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        auto inForm = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
        if (inForm(old) && !inForm(now))
            UpdateCommands();
    });
}

// Left to the QWidget destructor, the navigator would be deleted as a child only after this
// class's own members, m_Selection among them, had been destroyed. Deleting it here keeps them
// alive for its last calls.
CMainFormDlg::~CMainFormDlg()
{
    // The navigator still reaches this form while it goes (its connections leave the record).
    delete m_pNavigator;
    m_pNavigator = nullptr;
}

// A zero hint lets the form be squeezed down to nothing beside the other one; focusNextPrevChild
// treats a form of width 1 or less as not there.
QSize CMainFormDlg::minimumSizeHint() const
{
    return QSize(0, 0);
}

QString CMainFormDlg::OnlineAddress()
{
    return QStringLiteral("https://www.zotremont.example/");
}

QString CMainFormDlg::NewsAddress()
{
    return QStringLiteral("https://www.zotremont.example/news/");
}

// Does its work once: when a main window is already stored, a further call returns at once, so no
// link is connected twice. It must run before anything that relies on the panes, the menu or the
// progress bar.
void CMainFormDlg::InitialUpdate(CMainFrame* frame)
{
    if (m_frame)
        return;
    m_frame = frame;
    m_statusBar = frame ? frame->GetStatusBar() : nullptr;

    // The links post their work to the form: it runs once the click is over.
    m_startPage->CreateLinks(frame ? &frame->m_ilMenu : nullptr);
    connect(GetLink(KQ_LINK_GETTING_STARTED), &CStaticLink::notifyClicked, this,
            &CMainFormDlg::OnGettingStarted, Qt::QueuedConnection);
    // The recent links have consecutive ids, so slot 2 is KQ_LINK_RECENT_FIRST + 2. The lambda
    // takes its own copy of slot, because the loop variable is gone by the time a link is clicked.
    for (int slot = 0; slot < KQ_RECENT_WORKSPACE_SLOTS; ++slot)
        connect(
            GetLink(KQ_LINK_RECENT_FIRST + slot), &CStaticLink::notifyClicked, this,
            [this, slot] { OpenRecentWorkspace(slot); }, Qt::QueuedConnection);
    connect(
        GetLink(KQ_LINK_MORE), &CStaticLink::notifyClicked, this,
        [this] {
            // Tested when the queued call runs, not when the link was connected.
            if (m_frame)
                m_frame->OnOpenWorkspace();
        },
        Qt::QueuedConnection);
    connect(
        GetLink(KQ_LINK_CREATE), &CStaticLink::notifyClicked, this,
        [this] {
            if (m_frame)
                m_frame->OnNewWorkspace();
        },
        Qt::QueuedConnection);

    m_GettingStartedMenu = new CKQMenu(this);
    m_GettingStartedMenu->setObjectName(QStringLiteral("GettingStartedMenu"));
    // A null text marks a separator; its id of 0 is also what the popup answers when nothing was
    // chosen, so no real entry may use 0.
    const std::pair<int, const char*> items[] = {{KQ_CMD_USER_GUIDE, "User Guide"},
                                                 {0, nullptr},
                                                 {KQ_CMD_NEW_WORKSPACE, "New Workspace"},
                                                 {KQ_CMD_OPEN_WORKSPACE, "Open Workspace..."},
                                                 {0, nullptr},
                                                 {KQ_CMD_EXIT, "Exit"}};
    for (const auto& [id, text] : items) {
        CKQMenuItem item;
        item.commandId = id;
        if (!text) {
            item.separator = 1;
            m_GettingStartedMenu->AppendItem(kq::MF_SEPARATOR, item);
            continue;
        }
        item.text = QString::fromUtf8(text);
        if (id == KQ_CMD_USER_GUIDE && frame)
            item.icon = frame->m_ilMenu.Icon(kPictureUserGuide);
        m_GettingStartedMenu->AppendItem(0, item);
    }

    // Comes after m_frame and m_statusBar are set: the panes are connected to the main window's
    // grid line signal, and CreatePanes clears a status text through both.
    CreatePanes();
    // Grid lines of the view options: the data grid follows them.
    if (frame)
        if (CTableDataDlg* grid = GetDataPane())
            connect(frame, &CMainFrame::gridLinesChanged, grid->GetGrid(),
                    &CRecordListCtrl::SetGridLines);

    if (m_statusBar) {
        // The bar is a child of the status bar, not of this form, so that it can lie over a status
        // pane. No layout is given charge of it here; MoveProgressBar places it.
        m_pProgress = new QProgressBar(m_statusBar);
        m_pProgress->setObjectName(m_nSide == 0 ? QStringLiteral("LeftProgress")
                                                : QStringLiteral("RightProgress"));
        m_pProgress->setTextVisible(false);
        m_pProgress->setRange(0, 1);
        m_pProgress->setValue(0);
        m_pProgress->hide();
        MoveProgressBar();
    }

    // Only the left form asks for the focus at the start. The zero timer waits for the event loop,
    // since FocusPane ignores a pane that is not visible yet.
    if (m_nSide == 0)
        QTimer::singleShot(0, this, [this] { FocusPane(m_nCurrentTab); });
}

void CMainFormDlg::CreatePanes()
{
    // The navigator pointer stands for the whole set: while it is set, the panes count as created.
    if (m_pNavigator)
        return;
    // Addresses of the member pointers, so that the loop can fill each member by its tab index.
    const std::array<QWidget**, KQ_FORM_TAB_COUNT> panes = PaneMembers();
    for (int tab = 0; tab < KQ_FORM_TAB_COUNT; ++tab) {
        m_wndTabs->InsertItem(tab, QString::fromUtf8(kTabTexts[tab]));
        QWidget* pane = nullptr;
        // Three tabs have a class of their own; the other five share CObjectPropertiesDlg.
        if (tab == KQ_TAB_CONNECTIONS)
            pane = new CNavigatorTreeDlg(this, m_nSide, m_paneStack);
        else if (tab == KQ_TAB_DATA)
            pane = new CTableDataDlg(this, m_nSide, m_paneStack);
        else if (tab == KQ_TAB_SQL)
            pane = new CSqlConsoleDlg(this, m_nSide, m_paneStack);
        else
            pane = new CObjectPropertiesDlg(this, m_nSide, m_paneStack);
        pane->setObjectName(QString::fromLatin1(kPaneNames[tab]));
        pane->setFocusPolicy(Qt::StrongFocus);
        m_paneStack->addWidget(pane);
        *panes[static_cast<std::size_t>(tab)] = pane;
        // The tab itself carries its pane, stored as QObject*, which is the type GetPane reads
        // back.
        m_wndTabs->setTabData(tab, QVariant::fromValue(static_cast<QObject*>(pane)));
    }
    // The panes let a connection go by themselves when the navigator closes it
    // (KQConnectionUsers); the commands that close one ask the data grid first about its new
    // records.
    const int view = KQLoadViewWord();
    for (QWidget* pane :
         {m_pStructurePane, m_pPrimaryKeyPane, m_pIndexPane, m_pForeignKeyPane, m_pProcedurePane})
        if (auto* p = qobject_cast<CObjectPropertiesDlg*>(pane)) {
            // The navigator exists by now, as the loop above has created every pane.
            p->SetNavigator(qobject_cast<CNavigatorTreeDlg*>(m_pNavigator));
            // The stored view word gives the state at the start; later changes arrive by the
            // signal connected below.
            p->SetGridLines((view & static_cast<int>(KQ_VIEW_GRID_LINES)) != 0);
            if (m_frame)
                connect(m_frame, &CMainFrame::gridLinesChanged, p,
                        &CObjectPropertiesDlg::SetGridLines);
        }
    if (auto* navigator = qobject_cast<CNavigatorTreeDlg*>(m_pNavigator)) {
        // The hook is kept by the navigator and may be called when the grid is already deleted.
        // The QPointer is null then, and the hook agrees to the release.
        QPointer<CTableDataDlg> grid = qobject_cast<CTableDataDlg*>(m_pDataPane);
        // True means the connection may be closed. The tests run in order, so the grid is asked
        // only when the table it shows belongs to this very connection; a table of another
        // connection does not hold up the closing.
        navigator->SetReleaseQueryHook([grid](KQConnection* connection) {
            return !grid || grid->GetShownTable().m_connection != connection ||
                   grid->QueryRelease();
        });
    }
    ConnectSqlConsole();
    m_paneStack->setCurrentWidget(m_pNavigator);
    // A tab bar that gets its tabs while hidden does not tell its layout its new height.
    m_wndTabs->updateGeometry();
    // The colour value has blue in its high byte and red in its low one, the reverse of Qt's own
    // RGB order.
    m_wndTabs->SetSelectedTextColor(kSelectedTabColour);
    if (m_frame)
        m_frame->SetStatusPaneText(m_statusBar, m_nSide * 2 + 1, QString());
    // Applies the current mode again now that the panes exist: in work mode this fills the tree,
    // which an earlier call could not do without a navigator.
    SwitchMode(m_bWorkMode);
}

std::array<QWidget**, KQ_FORM_TAB_COUNT> CMainFormDlg::PaneMembers()
{
    return {&m_pNavigator, &m_pStructurePane,  &m_pDataPane,      &m_pPrimaryKeyPane,
            &m_pIndexPane, &m_pForeignKeyPane, &m_pProcedurePane, &m_pSqlPane};
}

QWidget* CMainFormDlg::GetPane(int tab) const
{
    // An index outside the bar gives null, as does a tab whose data is empty, so callers test the
    // result and not the index.
    if (!m_wndTabs || tab < 0 || tab >= m_wndTabs->count())
        return nullptr;
    return qobject_cast<QWidget*>(m_wndTabs->tabData(tab).value<QObject*>());
}

// A cast of a null pane gives null, so this may also be called before the panes exist or after
// DestroyPanes.
void CMainFormDlg::StopReaders()
{
    if (auto* grid = qobject_cast<CTableDataDlg*>(m_pDataPane))
        grid->StopReaderThread();
    if (CSqlConsoleDlg* console = GetSqlConsole())
        console->StopRun();
}

CSqlConsoleDlg* CMainFormDlg::GetSqlConsole() const
{
    return qobject_cast<CSqlConsoleDlg*>(m_pSqlPane);
}

void CMainFormDlg::ConnectSqlConsole()
{
    CSqlConsoleDlg* console = GetSqlConsole();
    if (!console)
        return;
    // Both signals lead to one handler, so whatever is locked at the start of a run is undone in
    // the same place at its end.
    connect(console, &CSqlConsoleDlg::runStarted, this, [this] { OnSqlConsoleRun(true); });
    connect(console, &CSqlConsoleDlg::runEnded, this, [this] { OnSqlConsoleRun(false); });
    if (m_frame)
        connect(m_frame, &CMainFrame::gridLinesChanged, console, &CSqlConsoleDlg::SetGridLines);
}

void CMainFormDlg::OnSqlConsoleRun(bool started)
{
    // While the console runs, its form stays on tab 7 and the commands of its side are locked;
    // the other side's Exec SQL waits for the end.
    if (started) {
        // Tabs 0 to 6 are switched off. SwitchToTab then refuses them, and OnTabChanged turns a
        // click on one back to the current tab.
        for (int tab = 0; tab < KQ_TAB_SQL; ++tab)
            EnableTab(tab, false);
    } else {
        // The flags are not restored from a copy but worked out again from the kind selected now,
        // which may have changed during the run.
        EnableTabsForKind(m_Selection.GetKind());
    }
    if (!m_frame)
        return;
    // The argument means release, so the start of a run passes false to lock and its end passes
    // true.
    m_frame->SetCommandLock(!started, m_nSide);
    if (CMainFormDlg* other = m_frame->GetForm(1 - m_nSide))
        if (CSqlConsoleDlg* console = other->GetSqlConsole())
            console->SetOtherSideRunning(started);
    m_frame->UpdateCommandStates();
}

void CMainFormDlg::DestroyPanes()
{
    // The tab data goes first, so that GetPane answers null while the panes are being deleted
    // instead of handing out a dead pointer.
    for (int tab = 0; tab < m_wndTabs->count(); ++tab)
        m_wndTabs->setTabData(tab, QVariant());
    // Runs in tab order, so the navigator goes while the other panes still exist. Each member is
    // set to null after its pane is gone, which is what the null tests elsewhere in the form rely
    // on.
    for (QWidget** pane : PaneMembers()) {
        delete *pane;
        *pane = nullptr;
    }
}

// ------------------------------------------------------------------------------------ modes

void CMainFormDlg::SwitchMode(int mode)
{
    // Painting is held back until the page, links and tree have all changed, so no half-switched
    // form is seen.
    setUpdatesEnabled(false);
    if (mode == 0) {
        // Null when the mode is set before CreatePanes; there are no connections to close and no
        // tabs to select then.
        if (m_pNavigator) {
            CloseAllConnections();
            SwitchToTab(KQ_TAB_CONNECTIONS);
        }
        m_bWorkMode = 0;
        m_pages->setCurrentWidget(m_startPage);
        // Only the left form offers the links; the right one shows its start page without them.
        if (m_nSide == 0) {
            m_startPage->ShowLinks(true);
            m_startPage->RefreshRecentLinks();
            m_startPage->PlaceLinks();
        } else {
            m_startPage->ShowLinks(false);
        }
    } else {
        // Without a main window the tree is filled from a null workspace.
        FillWorkspaceTree(m_frame ? m_frame->m_pWorkspace : nullptr);
        m_pages->setCurrentWidget(m_workPage);
        m_bWorkMode = 1;
        m_startPage->ShowLinks(false);
        // Comes after the work page is made current: on a hidden page the pane is not visible and
        // FocusPane would leave the focus where it was.
        SwitchToTab(KQ_TAB_CONNECTIONS);
    }
    setUpdatesEnabled(true);
    ClearStatusPanes();
    update();
}

void CMainFormDlg::ClearStatusPanes()
{
    if (!m_frame || !m_statusBar)
        return;
    // Each form owns two neighbouring status panes: side 0 has panes 0 and 1, side 1 has panes 2
    // and 3. The progress bar lies over the first of the two.
    for (int pane = m_nSide * 2; pane <= m_nSide * 2 + 1; ++pane) {
        m_frame->SetStatusPaneIcon(m_statusBar, pane, 0);
        m_frame->SetStatusPaneText(m_statusBar, pane, QString());
    }
}

// ------------------------------------------------------------------------------------- tabs

void CMainFormDlg::EnableTabsForKind(int kind)
{
    // A negative kind leaves the tabs as they are.
    if (kind < 0)
        return;
    // Kind 8, for example, is in this set but not in the next, so tabs 0, 1, 2 and 7 are on and 3
    // to 6 off. Kind 9 is in neither and gets tabs 0, 6 and 7, while kind 1 keeps tab 0 alone.
    const bool objectWithData = oneOf(kind, {7, 8, 11, 12, 18});
    const bool tableOrField = oneOf(kind, {7, 11, 12});
    EnableTab(0, true);
    EnableTab(1, objectWithData);
    EnableTab(2, objectWithData);
    for (int tab = 3; tab <= 5; ++tab)
        EnableTab(tab, tableOrField);
    EnableTab(6, kind == 9);
    EnableTab(7, !oneOf(kind, {1, 2, 3, 15}));
}

void CMainFormDlg::EnableTab(int index, bool enable)
{
    if (m_wndTabs)
        m_wndTabs->EnableItem(index, enable);
}

bool CMainFormDlg::SwitchToTab(int index)
{
    // Refuses an index outside the bar as well as a disabled tab, so callers may pass a
    // neighbour's index without checking it.
    if (!m_wndTabs || index < 0 || index >= m_wndTabs->count() || !m_wndTabs->IsItemEnabled(index))
        return false;
    m_wndTabs->setUpdatesEnabled(false);
    // QTabBar sends no currentChanged when the index stays the same, so OnTabChanged is called
    // directly to show and focus the pane and to refresh the commands.
    if (m_wndTabs->currentIndex() != index)
        m_wndTabs->setCurrentIndex(index);
    else
        OnTabChanged(index);
    EnableTabsForKind(m_Selection.GetKind());
    m_wndTabs->setUpdatesEnabled(true);
    // Not simply true: the data grid may refuse to be left, and OnTabChanged has then gone back to
    // the earlier tab.
    return m_nCurrentTab == index;
}

// A tab was selected, by SwitchToTab or a click. A tab whose flag is off is left again at once.
void CMainFormDlg::OnTabChanged(int index)
{
    // The flag drops the nested call made by the setCurrentIndex further down. An index of -1 is
    // what the bar reports when it has no current tab.
    if (m_selectingTab || index < 0)
        return;
    // Leaving the data grid: its new records are asked about first; refused, it stays.
    const bool refused = m_nCurrentTab == KQ_TAB_DATA && index != KQ_TAB_DATA &&
                         GetDataPane() && GetDataPane()->isVisible() &&
                         !GetDataPane()->QueryRelease();
    if (m_wndTabs->IsItemEnabled(index) && !refused) {
        // The bar has already moved when this runs, so m_nCurrentTab still names the last accepted
        // tab. It is changed only here, on acceptance, which makes it the tab to return to
        // otherwise.
        m_nCurrentTab = index;
        m_Selection.m_activeTab = index;
        if (QWidget* pane = GetPane(index))
            m_paneStack->setCurrentWidget(pane);
        FocusPane(index);
    } else {
        m_selectingTab = true;
        m_wndTabs->setCurrentIndex(m_nCurrentTab);
        m_selectingTab = false;
        FocusPane(m_nCurrentTab);
    }
    UpdateCommands();
}

void CMainFormDlg::FocusPane(int tab)
{
    QWidget* pane = GetPane(tab);
    // Focus is not given to a pane on a hidden page or behind another tab.
    if (!pane || !pane->isVisible())
        return;
    QWidget* focus = QApplication::focusWidget();
    // When the focus is already somewhere inside the pane it stays there, so a child being edited
    // is not left for the pane itself.
    if (focus && (focus == pane || pane->isAncestorOf(focus)))
        return;
    pane->setFocus(Qt::OtherFocusReason);
}

void CMainFormDlg::JumpToTab(int tab)
{
    // With the form as context, the timer's call is dropped if the form is deleted first. Whether
    // the tab is enabled is tested when the delay ends, not now.
    QTimer::singleShot(kJumpDelayMs, this, [this, tab] { SwitchToTab(tab); });
}

void CMainFormDlg::UpdateCommands()
{
    if (m_frame)
        m_frame->UpdateCommandStates();
}

// ------------------------------------------------------------------------------------- keys

// A Tab that no child took for itself: the other form becomes the active side. Calls while
// the focus widget is being hidden or disabled (Exec SQL turns its own button off for the run)
// are Qt moving the focus, not a key: the focus stays on this side, which stays active.
bool CMainFormDlg::focusNextPrevChild(bool next)
{
    QWidget* focus = QApplication::focusWidget();
    const bool inForm = focus && (focus == this || isAncestorOf(focus));
    if (inForm && (!focus->isVisible() || !focus->isEnabled()) && isVisible()) {
        // The focus chain is a ring through the whole window, so widgets outside this form are
        // skipped and the walk ends on coming back to the start. It takes the first visible,
        // enabled widget that accepts Tab.
        for (QWidget* w = next ? focus->nextInFocusChain() : focus->previousInFocusChain();
             w && w != focus; w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
            if ((w == this || isAncestorOf(w)) && w->isVisible() && w->isEnabled() &&
                (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
        // No child could take the focus, so the form itself does, which still keeps this side
        // active.
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    // Without another form that is visible and wider than 1, Tab falls back to Qt's usual move.
    CMainFormDlg* other = m_frame ? m_frame->GetForm(1 - m_nSide) : nullptr;
    if (!focus || !focus->isVisible() || !inForm || !other || !other->isVisible() ||
        other->width() <= 1)
        return QWidget::focusNextPrevChild(next);
    // In work mode the other side's current pane gets the focus; on its start page there is no
    // pane to show, so the form itself does.
    if (other->m_bWorkMode)
        other->FocusPane(other->m_nCurrentTab);
    else
        other->setFocus(Qt::TabFocusReason);
    return true;
}

bool CMainFormDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Installed on the application, the filter sees the events of all its widgets, and both forms
    // look at each one; each branch therefore checks that the object concerns this side. The base
    // class answer lets the event go on to its receiver.
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress)
        HandleKey(watched, event);
    else if ((type == QEvent::Resize || type == QEvent::Move) && m_statusBar &&
             watched == m_statusBar->GetPane(m_nSide * 2))
        MoveProgressBar();
    return QWidget::eventFilter(watched, event);
}

// Ctrl+Tab, Ctrl+Shift+Tab and Down on their way to a widget of this form (seen once, as the
// focus widget gets them); the widget still gets the key.
void CMainFormDlg::HandleKey(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget != QApplication::focusWidget() ||
        !(widget == this || isAncestorOf(widget)))
        return;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    if (key->key() == Qt::Key_Down) {
        // Has an effect only while the focus is outside the current pane, on the form itself for
        // example; inside the pane FocusPane does nothing and Down keeps its usual meaning.
        FocusPane(m_nCurrentTab);
    } else if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
               (modifiers & Qt::ControlModifier)) {
        // Qt usually reports Shift+Tab as Key_Backtab, but Key_Tab with the Shift modifier is
        // accepted too.
        const bool back = key->key() == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
        // There is no wrapping and no skipping: going back from tab 0 asks for -1, which
        // SwitchToTab refuses, and a disabled neighbour is refused in the same way.
        SwitchToTab(m_nCurrentTab + (back ? -1 : 1));
    }
}

// -------------------------------------------------------------------------------- selection

void CMainFormDlg::SetSelectionKind(int kind)
{
    // Kinds below -1 are ignored and the old selection stays; SetSelectionParentKind has the same
    // limit.
    if (kind < -1)
        return;
    m_Selection.SetKind(kind);
    // The tabs follow what GetKind answers after the change, not the argument.
    EnableTabsForKind(m_Selection.GetKind());
}

void CMainFormDlg::SetSelectionParentKind(int kind)
{
    if (kind >= -1)
        m_Selection.m_parentKind = kind;
}

void CMainFormDlg::SetSelectionConnection(KQConnection* connection)
{
    m_Selection.m_connection = connection;
}

void CMainFormDlg::SetSelectionName(const QString& name)
{
    // A null text is stored as an empty, non-null one, so the record's name never becomes null
    // through this call.
    m_Selection.m_name = name.isNull() ? QString(QLatin1String("")) : name;
}

void CMainFormDlg::SetSelectionEnabled(int enabled)
{
    m_Selection.m_enabled = enabled;
}

void CMainFormDlg::SetSelectionFieldName(const QString& name)
{
    m_Selection.m_fieldName = name.isNull() ? QString(QLatin1String("")) : name;
}

void CMainFormDlg::SetSelectionSortMode(int mode)
{
    m_Selection.m_sortMode = mode;
}

void CMainFormDlg::SetSelectionOwner(const QString& owner)
{
    // The owner is kept in the connection, not in the selection record, so everything that uses
    // this connection sees the change. With no connection selected the call has no effect.
    if (m_Selection.m_connection)
        m_Selection.m_connection->m_owner = owner.isNull() ? QString(QLatin1String("")) : owner;
}

// --------------------------------------------------------------------------------- progress

void CMainFormDlg::SetProgressRange(std::int64_t count)
{
    if (!m_pProgress)
        return;
    // m_progress takes the 64-bit count and supplies the int range and position that QProgressBar
    // needs.
    m_progress.SetRange(count);
    // A range of 0 would make the bar a busy indicator.
    m_pProgress->setRange(0, m_progress.Range() > 0 ? m_progress.Range() : 1);
    m_pProgress->setValue(0);
}

void CMainFormDlg::StepProgress()
{
    // The bar is touched only when Step answers true, so a call may pass without any change on the
    // screen.
    if (m_pProgress && m_progress.Step())
        m_pProgress->setValue(m_progress.Position());
}

void CMainFormDlg::ShowProgress(bool show)
{
    if (m_pProgress)
        m_pProgress->setVisible(show);
}

void CMainFormDlg::MoveProgressBar()
{
    if (!m_pProgress || !m_statusBar)
        return;
    QWidget* pane = m_statusBar->GetPane(m_nSide * 2);
    if (!pane)
        return;
    // The pane's origin is mapped into the status bar, because the progress bar's geometry is
    // relative to that parent and the pane may be nested deeper.
    m_pProgress->setGeometry(QRect(pane->mapTo(m_statusBar, QPoint(0, 0)), pane->size()));
    // The bar and the pane share the same area, so the bar must be on top to be seen.
    m_pProgress->raise();
}

// -------------------------------------------------------------------------------- navigator

CTableDataDlg* CMainFormDlg::GetDataPane() const
{
    return qobject_cast<CTableDataDlg*>(m_pDataPane);
}

CTableDataDlg* CMainFormDlg::OtherDataPane() const
{
    CMainFormDlg* other = m_frame ? m_frame->GetForm(1 - m_nSide) : nullptr;
    return other && other != this ? other->GetDataPane() : nullptr;
}

bool CMainFormDlg::QueryReleasePanes()
{
    CTableDataDlg* grid = GetDataPane();
    // The grid is asked first; if it refuses, the navigator is not asked at all.
    if (grid && !grid->QueryRelease())
        return false;
    // A transaction a console holds open is named before its connection closes.
    CNavigatorTreeDlg* navigator = GetNavigatorTree();
    return !navigator || navigator->QueryReleaseAllConnections();
}

void CMainFormDlg::SetCommandLock(bool release)
{
    // Queued: the lock changes once the running command has returned.
    if (QPointer<CMainFrame> frame = m_frame) {
        // The queued call takes copies of the side and a guarded pointer to the main window, not
        // this form, so it still works if the form is gone by then.
        const int side = m_nSide;
        QMetaObject::invokeMethod(
            frame.data(),
            [frame, release, side] {
                if (frame)
                    frame->SetCommandLock(release, side);
            },
            Qt::QueuedConnection);
    }
}

CNavigatorTreeDlg* CMainFormDlg::GetNavigatorTree() const
{
    return qobject_cast<CNavigatorTreeDlg*>(m_pNavigator);
}

void CMainFormDlg::FillWorkspaceTree(KQWorkspace* workspace)
{
    if (CNavigatorTreeDlg* navigator = GetNavigatorTree())
        navigator->FillWorkspaceTree(workspace);
}

void CMainFormDlg::CloseAllConnections()
{
    if (CNavigatorTreeDlg* navigator = GetNavigatorTree())
        navigator->CloseAllConnections();
}

bool CMainFormDlg::ExecuteNavigatorCommand(int command)
{
    CNavigatorTreeDlg* navigator = GetNavigatorTree();
    // The navigator's int answer becomes a bool: any value but 0 is true, and a missing navigator
    // gives false.
    return navigator && navigator->ExecuteCommand(command, 0) != 0;
}

bool CMainFormDlg::CanExecuteNavigatorCommand(int command) const
{
    const CNavigatorTreeDlg* navigator = GetNavigatorTree();
    return navigator && navigator->CanExecute(command);
}

int CMainFormDlg::GetSiblingObjectNames(QStringList* names)
{
    if (CNavigatorTreeDlg* navigator = GetNavigatorTree())
        return navigator->GetSiblingObjectNames(names);
    // Without a navigator the list passed in is left as it was.
    return 0;
}

void CMainFormDlg::SelectSiblingObject(const QString& name)
{
    CNavigatorTreeDlg* navigator = GetNavigatorTree();
    if (navigator && !name.isEmpty())
        navigator->SelectSiblingObject(name);
}

// ------------------------------------------------------------------ what the navigator asks

void CMainFormDlg::SetStatusPaneIcon(int pane, int objectKind)
{
    if (m_frame)
        m_frame->SetStatusPaneIcon(m_statusBar, pane, objectKind);
}

void CMainFormDlg::SetStatusPaneText(int pane, const QString& text)
{
    if (m_frame)
        m_frame->SetStatusPaneText(m_statusBar, pane, text);
}

void CMainFormDlg::RefreshCommandStates()
{
    UpdateCommands();
}

KQWorkspace* CMainFormDlg::CurrentWorkspace() const
{
    return m_frame ? m_frame->m_pWorkspace : nullptr;
}

CNavigatorTreeDlg* CMainFormDlg::OtherNavigator() const
{
    CMainFormDlg* other = m_frame ? m_frame->GetForm(1 - m_nSide) : nullptr;
    return other ? other->GetNavigatorTree() : nullptr;
}

QWidget* CMainFormDlg::MessageOwner() const
{
    // Before InitialUpdate there is no main window, so the window that holds the form is used.
    return m_frame ? static_cast<QWidget*>(m_frame) : window();
}

CMainFormDlg* CMainFormDlg::ActiveForm()
{
    // Falls back to this form when there is no main window or no form for the active side, so
    // callers can use the result without a null test. The progress calls below may therefore drive
    // the other form's bar.
    CMainFormDlg* active = m_frame ? m_frame->GetForm(m_frame->GetActiveFormSide()) : nullptr;
    return active ? active : this;
}

void CMainFormDlg::SetActiveProgressRange(std::int64_t count)
{
    ActiveForm()->SetProgressRange(count);
}

void CMainFormDlg::StepActiveProgress()
{
    ActiveForm()->StepProgress();
}

void CMainFormDlg::ShowActiveProgress(bool show)
{
    ActiveForm()->ShowProgress(show);
}

void CMainFormDlg::EnableComparePopupItems(QMenu* popup)
{
    if (m_frame)
        m_frame->EnableComparePopupItems(popup);
}

KQConditionNode* CMainFormDlg::SettingsClipboard()
{
    // Points into the main window's own object, so both sides work on the same clipboard and the
    // pointer must not be kept beyond the main window's life.
    return m_frame ? &m_frame->m_settingsClipboard : nullptr;
}

// The hand-overs of the navigator's workspace and Compare items: the main window's own handlers.
#define KQ_FORWARD_TO_FRAME(name)                                                              \
    void CMainFormDlg::name()                                                                  \
    {                                                                                          \
        if (m_frame)                                                                           \
            m_frame->name();                                                                   \
    }
// Each line defines a member that calls the main window's member of the same name directly, not
// queued, and does nothing without a main window.
KQ_FORWARD_TO_FRAME(OnNewWorkspace)
KQ_FORWARD_TO_FRAME(OnOpenWorkspace)
KQ_FORWARD_TO_FRAME(SaveWorkspace)
KQ_FORWARD_TO_FRAME(CloseWorkspace)
KQ_FORWARD_TO_FRAME(OnCompareColumns)
KQ_FORWARD_TO_FRAME(OnCompareStructure)
KQ_FORWARD_TO_FRAME(OnComparePrimaryKeys)
KQ_FORWARD_TO_FRAME(OnCompareIndexes)
KQ_FORWARD_TO_FRAME(OnCompareForeignKeys)
KQ_FORWARD_TO_FRAME(OnCompareData)
KQ_FORWARD_TO_FRAME(OnCompareStoreProcedures)
KQ_FORWARD_TO_FRAME(OnCompareSql)
KQ_FORWARD_TO_FRAME(OnBatchComparisonWizard)
#undef KQ_FORWARD_TO_FRAME

// ------------------------------------------------------------------------------- start page

CStaticLink* CMainFormDlg::GetLink(int id) const
{
    return m_startPage->Link(id);
}

void CMainFormDlg::OpenRecentWorkspace(int index)
{
    if (m_frame)
        m_frame->OpenRecentWorkspace(index);
}

// The Getting Started popup under its link; the command chosen goes to the main window.
void CMainFormDlg::OnGettingStarted()
{
    CStaticLink* link = GetLink(KQ_LINK_GETTING_STARTED);
    if (!link || !m_GettingStartedMenu)
        return;
    // The menu opens 3 pixels below the link: for a link 16 high the point is (0, 19) in its own
    // coordinates.
    const QPoint at = link->mapToGlobal(QPoint(0, link->height() + 3));
    // With TPM_RETURNCMD the chosen id comes back as the result instead of being sent as a
    // command; 0 means the menu was closed without a choice.
    const int command = m_GettingStartedMenu->TrackPopup(at, kq::TPM_RETURNCMD);
    if (command == 0 || !m_frame)
        return;
    // The command runs only after this handler has returned, since it may be Exit or open a
    // dialog. The guarded pointer covers a main window that has gone in the meantime.
    QPointer<CMainFrame> frame = m_frame;
    QMetaObject::invokeMethod(
        m_frame,
        [frame, command] {
            if (frame)
                frame->ExecuteCommand(command);
        },
        Qt::QueuedConnection);
}
