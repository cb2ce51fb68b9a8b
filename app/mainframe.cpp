/*
 * Builds the main window, shares its services with the rest of the program and takes it down
 * again. The constructor runs one fixed sequence, in which pictures, forms, menus, toolbars,
 * status bar and log exist before the options are applied and the forms do their initial update.
 * On the way it registers the window, its workspace pointer, its trace log and its status-pane
 * service globally, and closeEvent and the destructor give these back. Status texts and icons may
 * come from any thread and are passed to the window's own thread before they touch the status bar.
 * The active side follows the focus and decides when the command states are computed again.
 */
#include "app/mainframe.h"

#include "app/aboutdlg.h"
#include "app/commandregistry.h"
#include "app/comparisonengine.h"
#include "app/data/applicationoptions.h"
#include "app/data/commandids.h"
#include "app/data/commandtables.h"
#include "app/data/startup.h"
#include "app/mainformdlg.h"
#include "app/tiplibrary.h"
#include "compare/compactpath.h"
#include "compare/merge/comparevalues.h"
#include "compare/ui/comparedialogs.h"
#include "compare/ui/editoptions.h"
#include "controls/colorref.h"
#include "controls/colorstatusbar.h"
#include "controls/gridoptions.h"
#include "controls/toolbarex.h"
#include "core/appcontext.h"
#include "core/documents/workspace.h"
#include "core/programinfo.h"
#include "core/settings/settings.h"
#include "platform/writefailure.h"
#include "dbaccess/connection.h"
#include "navigator/navigatortreedlg.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/wintypes.h"
#include "tools/brimlet.h"
#include "tools/imagelists.h"
#include "vtwizard/fellwick.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QShortcut>
#include <QSplitter>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <exception>

namespace {

// Set at the start of the constructor and cleared by the destructor, but only if it still points
// to the window being destroyed.
CMainFrame* g_mainFrame = nullptr;

const QString kApplication = QStringLiteral("Application");
const QString kViewOptions = QString::fromLatin1(KQ_VIEW_SECTION);

// Registry Application\WP: 3 maximised, 1 otherwise.
constexpr std::uint32_t kPlacementMaximised = 3;
// Also the default when no WP value is stored; a value other than 3 opens the window unmaximised.
constexpr std::uint32_t kPlacementNormal = 1;
// Applies only while alternate rows are switched on and no EvenBkColor is stored.
constexpr std::uint32_t kDefaultEvenRowColour = 0xFFF9F2;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// The room a status pane leaves for its text: its width less the margins and the picture.
int textRoom(QWidget* pane, QLabel* text)
{
    // A pane 200 wide with margins of 4 on both sides and a picture of 16 with a spacing of 6
    // leaves 200 - 8 - 22 = 170. The loop asks isHidden and not isVisible, because before the
    // window is shown no child is visible and the picture would be left out. In a very narrow pane
    // the result can fall below zero.
    int room = pane->width();
    if (QLayout* layout = pane->layout()) {
        const QMargins margins = layout->contentsMargins();
        room -= margins.left() + margins.right();
        for (int i = 0; i < layout->count(); ++i) {
            QWidget* w = layout->itemAt(i)->widget();
            if (w && w != text && !w->isHidden())
                room -= w->width() + layout->spacing();
        }
    }
    return room;
}

} // namespace

CMainFrame* KQMainFrame()
{
    // Null before the window is constructed and after it is destroyed, so callers have to check
    // it.
    return g_mainFrame;
}

CMainFrame::CMainFrame(const Options& options, QWidget* parent)
    : QMainWindow(parent), m_tipLibrary(std::make_unique<KQTipLibrary>()),
      m_pendingWorkspace(options.pendingWorkspace), m_tipLibraryFolder(options.tipLibraryFolder),
      m_clock(options.clock), m_splashDelayMs(options.splashDelayMs), m_makeForm(options.makeForm),
      m_engine(options.engine ? options.engine
                              : std::shared_ptr<KQComparisonEngine>(KQMakeComparisonEngine()))
{
    // Set first, so that code run by the steps below already finds the window through KQMainFrame.
    g_mainFrame = this;
    // Hands over the address of the member, not its value, so a workspace opened or closed later
    // is seen without another call. The address dies with the window, which is why the destructor
    // takes it back.
    KQSetCurrentWorkspaceHolder(&m_pWorkspace);
    setWindowTitle(KQGetProductTitleText());
    setMinimumSize(660, 401);
    resize(1024, 700);

    m_commands = new KQCommandRegistry(this);
    // The window's menus and toolbars are its own; no menu of toolbars on a right click.
    setContextMenuPolicy(Qt::NoContextMenu);
    for (int t = 0; t < KQ_TOOLBAR_COUNT; ++t) {
        const KQToolBarDef& def = KQToolBar(t);
        m_toolBars[t] = new CToolBarEx(QString::fromUtf8(def.title), this);
        m_toolBars[t]->setObjectName(QString::fromLatin1(def.objectName));
    }

    // The splash stays up while the rest is built. The first showEvent starts the timer that
    // closes it, and the destructor closes it if that has not happened by then.
    ShowSplash();
    CreateImageLists();
    CreateForms();
    BuildMenuBar();
    FillRecentWorkspaceMenu();
    // ArrangePanes further down reads these two checks back, so they have to be set before it
    // runs.
    m_commands->SetChecked(KQ_CMD_SHOW_LEFT_PANE, true);
    m_commands->SetChecked(KQ_CMD_SHOW_RIGHT_PANE, true);
    CreateToolBars();
    CreateStatusBar();
    // Has to come before BindVirtualTableWizard, which passes this log to the wizard as its host.
    BeginTraceLog();
    BindVirtualTableWizard();
    LoadOptions();
    ConnectViewCommands();
    ConnectWorkspaceCommands();
    ConnectCompareCommands();
    ConnectSyncCommands();
    ConnectToolCommands();
    ConnectScriptCommands();
    ConnectMigrationCommands();
    ApplyViewOptions();
    ReadMailSettings();
    LocateHelpFile();
    // Needs the image lists and the status bar from the steps above, since each form makes its
    // tabs and lays its progress bar over a status pane here.
    for (CMainFormDlg* form : m_forms)
        form->InitialUpdate(this);
    // Both forms start on their start page; the sides wait for a workspace.
    ArrangePanes(0, m_commands->IsChecked(KQ_CMD_SHOW_LEFT_PANE),
                 m_commands->IsChecked(KQ_CMD_SHOW_RIGHT_PANE));
    m_sideCommand = {false, false};
    m_goToEnabled = false;
    UpdateCommandStates();
    // A null folder means that none was given and selects the program's own directory; an empty
    // but non-null string is passed on as it is.
    m_tipLibrary->Load(m_tipLibraryFolder.isNull() ? QCoreApplication::applicationDirPath()
                                                   : m_tipLibraryFolder);
    CreateShortcuts();
    // The service that was there before is kept, so that closeEvent or the destructor can put it
    // back.
    m_previousStatusService = KQSetStatusPaneService(this);
    // A failed write of a setting anywhere is told here; from another thread it comes to this
    // window's thread without holding up the writer.
    m_previousSettingsListener = KQSetSettingsWriteListener(
        [frame = QPointer<CMainFrame>(this)](const QString& file, const QString& reason) {
            // Holds copies of the texts and a QPointer to the window, so a queued call that runs
            // after the window is gone finds null and does nothing.
            const auto tell = [frame, file, reason] {
                if (frame)
                    frame->TellSettingsNotSaved(file, reason);
            };
            // The queued call is posted to qApp and not to the window, so the check for a live
            // window runs in the GUI thread.
            if (QThread::currentThread() == qApp->thread())
                tell();
            else
                QMetaObject::invokeMethod(qApp, tell, Qt::QueuedConnection);
        });
    // The differences dialogs offer the frame's tips before a single row is copied.
    KQSetCompareDialogTip([this](int tip) { return ShowTip(tip, true); }, this);
    // Queued, so the workspace is opened from the event loop, after the constructor has finished.
    if (!m_pendingWorkspace.isEmpty())
        QMetaObject::invokeMethod(this, &CMainFrame::OnStartOpenWorkspace, Qt::QueuedConnection);
}

CMainFrame::~CMainFrame()
{
    // The tip callback captured this window, so it has to go before the window does.
    KQRemoveCompareDialogTip(this);
    // closeEvent may already have put the previous service back, or another one may have been set
    // since; only this window's own registration is undone.
    if (KQGetStatusPaneService() == this)
        KQSetStatusPaneService(m_previousStatusService);
    KQSetSettingsWriteListener(std::move(m_previousSettingsListener));
    if (m_bSplashShown)
        CloseSplash();
    // The workspace goes while the window's members and child widgets still exist. Deleting null
    // does nothing, which covers a window without a workspace. The pointer is cleared before the
    // holder is withdrawn, so that nobody reads a deleted workspace through it.
    delete m_pWorkspace;
    m_pWorkspace = nullptr;
    KQSetCurrentWorkspaceHolder(nullptr);
    // The log is a member of this window, so the global pointer must not outlive it.
    if (KQGetTraceLog() == &m_TraceLog)
        KQSetTraceLog(nullptr);
    if (g_mainFrame == this) {
        KQSetReportModeListener({});
        g_mainFrame = nullptr;
    }
}

// ---- creation

void CMainFrame::ShowSplash()
{
    const QByteArray line = KQMakeSplashLine(KQProductVersion(), KQSpecialBuild()).toUtf8();
    VYM_ShowSplash(line.constData());
    m_bSplashShown = 1;
}

// Reached from the timer of the first showEvent or from the destructor. Clearing the flag keeps
// the destructor from closing the splash a second time.
void CMainFrame::CloseSplash()
{
    VYM_CloseSplash();
    m_bSplashShown = 0;
}

void CMainFrame::CreateImageLists()
{
    // SetStatusPaneIcon takes its pictures from m_ilStatus, so the lists have to be filled before
    // the first icon is set.
    KQCreateMenuImageList(m_ilMenu);
    KQCreateStatusBarImageList(m_ilStatus);
    KQCreateTrademarkImageList(m_ilTrademark);
}

void CMainFrame::CreateStatusBar()
{
    m_wndStatusBar = new CColorStatusBar(this);
    m_wndStatusBar->setObjectName(QStringLiteral("StatusBar"));
    m_wndStatusBar->setSizeGripEnabled(true);
    // Panes 0 to 3, two for each side, with the progress bars over 0 and 2; the range check in
    // SetStatusPaneText relies on this count.
    m_wndStatusBar->SetIndicators(4);
    // The data source panes may show a file's path: shortened in its middle.
    m_wndStatusBar->SetPaneElideMode(0, Qt::ElideMiddle);
    m_wndStatusBar->SetPaneElideMode(2, Qt::ElideMiddle);
    setStatusBar(m_wndStatusBar);
}

void CMainFrame::BeginTraceLog()
{
    // A clock from the options is set before the log begins, and the file name below uses the same
    // clock.
    if (m_clock)
        m_TraceLog.SetClock(m_clock);
    // The log is registered even when logging is off; an ENABLE value of 0, which is also the
    // default, only skips opening a file.
    KQSetTraceLog(&m_TraceLog);
    if (KQGetRegDword(QStringLiteral("LogFile"), QStringLiteral("ENABLE"), 0, 1) == 0)
        return;
    const QString folder = KQGetRegString(QStringLiteral("LogFile"), QStringLiteral("PATH"),
                                          KQGetUserDataDirectory(), 1);
    const KQTraceLog::LocalTime now = m_clock ? m_clock() : KQTraceLog::CurrentLocalTime();
    // The C time structure counts years from 1900 and months from 0, so March 2024 arrives as 124
    // and 2 and becomes 2024 and 3.
    const QString file =
        KQMakeLogFileName(now.tm.tm_year + 1900, now.tm.tm_mon + 1, now.tm.tm_mday);
    // The name is made from the date and OPEN_ALWAYS opens an existing file or creates a missing
    // one, so a second start on the same day uses the same file.
    m_TraceLog.Begin(KQJoinFolderAndFile(folder, file), kq::OPEN_ALWAYS);
}

void CMainFrame::BindVirtualTableWizard()
{
    // The info record holds bare pointers into these three arrays. They are named variables so
    // that the bytes live until VTW_InitializeDLL has returned; pointers into temporaries would
    // already dangle.
    const QByteArray path = KQAppDirectory().toUtf8();
    const QByteArray version = KQProductVersion().toUtf8();
    const QByteArray build = KQSpecialBuild().toUtf8();
    KQVTWInitInfo info;
    info.host = &m_TraceLog;
    info.applicationPath = path.constData();
    info.productVersion = version.constData();
    info.build = build.constData();
    VTW_InitializeDLL(&info);
}

void CMainFrame::LoadOptions()
{
    // Read first, because the alternate-row flag tested below is a bit of this word.
    m_nViewOptions = KQLoadViewWord();

    LoadComparisonOptions();
    SetOrderFieldChoice(m_ComparisonOptions.nDataAutoSort != 0);

    // The record grids' row colours and comparison flags.
    const bool alternate = (m_nViewOptions & static_cast<int>(KQ_VIEW_ALTERNATE_ROWS)) != 0;
    // With alternate rows off, both colours stay white and the stored ones are not read.
    std::uint32_t even = kWhite;
    std::uint32_t odd = kWhite;
    if (alternate) {
        even =
            static_cast<std::uint32_t>(KQGetSettingInt(kViewOptions, QStringLiteral("EvenBkColor"),
                                                       static_cast<int>(kDefaultEvenRowColour), 1));
        odd = static_cast<std::uint32_t>(KQGetSettingInt(
            kViewOptions, QStringLiteral("NoEvenBkColor"), static_cast<int>(kWhite), 1));
    }
    // The comparison flags are stored before ApplyGridColours is called, because that function
    // reads the global options again and writes them back. Storing this copy afterwards would undo
    // the colours.
    KQGridViewOptions grid = KQGetGridViewOptions();
    grid.TakeComparisonFlags(m_ComparisonOptions);
    KQSetGridViewOptions(grid);
    ApplyGridColours(alternate, even, odd);
}

void CMainFrame::ApplyGridColours(bool alternate, std::uint32_t even, std::uint32_t odd)
{
    // Starts from the current options and changes only the three colour fields, so the comparison
    // flags survive. With alternate off, both rows become white whatever colours were passed.
    KQGridViewOptions grid = KQGetGridViewOptions();
    grid.evenRowColour = KQColorFromRef(alternate ? even : kWhite);
    grid.oddRowColour = KQColorFromRef(alternate ? odd : kWhite);
    grid.listColourOn = alternate;
    KQSetGridViewOptions(grid);
}

void CMainFrame::ReadMailSettings()
{
    const QString section = QStringLiteral("EMail");
    const QString server = KQGetRegString(section, QStringLiteral("SMTPServerName"), QString(), 1);
    const QString address =
        KQGetRegString(section, QStringLiteral("LocalEmailAddress"), QString(), 1);
    // Mail counts as configured only when both the server and the local address are present.
    m_bMailConfigured = !server.isEmpty() && !address.isEmpty();
    KQSetMailConfigured(m_bMailConfigured != 0);
}

void CMainFrame::LocateHelpFile()
{
    const QString path = KQMakeHelpFilePath(KQAppDirectory());
    // A folder of that name does not count. The path is emptied when there is no file, so the flag
    // and the path agree.
    m_bHelpAvailable = !path.isEmpty() && QFileInfo(path).isFile();
    m_strHelpFile = m_bHelpAvailable ? path : QString();
}

void CMainFrame::CreateForms()
{
    m_wndSplitter = new QSplitter(Qt::Horizontal, this);
    m_wndSplitter->setObjectName(QStringLiteral("Splitter"));
    m_wndSplitter->setChildrenCollapsible(false);
    for (int side = 0; side < 2; ++side) {
        // A form factory from the options takes the place of the standard form. It must not return
        // null, because the form is used straight away.
        CMainFormDlg* form =
            m_makeForm ? m_makeForm(side, m_wndSplitter) : new CMainFormDlg(side, m_wndSplitter);
        m_forms[side] = form;
        // No stretch factors: a resize keeps the columns' proportions.
        m_wndSplitter->addWidget(form);
        // Lets eventFilter see the form's resizes, so the status panes are laid out again with it.
        form->installEventFilter(this);
    }
    m_forms[0]->m_bDrawTrademark = 0;
    m_forms[1]->m_bDrawMakerName = 1;
    setCentralWidget(m_wndSplitter);
    connect(m_wndSplitter, &QSplitter::splitterMoved, this, &CMainFrame::LayoutStatusPanes);
    // The active side follows the focus, and the commands follow the active side.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Focus that goes nowhere, or to a widget outside both forms, leaves the active side as it
        // was. The exchange stores the new side and returns the old one: with side 0 active, a
        // click into the right form returns 0 and updates the commands, while the next move inside
        // that form returns 1 and does nothing.
        for (int side = 0; side < 2; ++side)
            if (now && (now == m_forms[side] || m_forms[side]->isAncestorOf(now)) &&
                m_activeSide.exchange(side) != side)
                UpdateCommandStates();
    });
}

void CMainFrame::CreateShortcuts()
{
    // The slot may be a member function or a lambda. The window owns the shortcut, and it works
    // while the window or one of its children is active.
    auto key = [this](QKeySequence sequence, auto slot) {
        auto* shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, slot);
        return shortcut;
    };
    key(QKeySequence(Qt::Key_F11), &CMainFrame::ToggleMaximize);
    key(QKeySequence(Qt::CTRL | Qt::Key_F10), &CMainFrame::ToggleMaximize);
    key(QKeySequence(Qt::ALT | Qt::Key_F10), &CMainFrame::ToggleMaximize);
    key(QKeySequence(Qt::Key_F1), &CMainFrame::OnHelp);
    // The window handle is null until the native window has been created, hence the check here and
    // in the next shortcut.
    key(QKeySequence(Qt::CTRL | Qt::Key_F7), [this] {
        if (QWindow* w = windowHandle())
            w->startSystemMove();
    });
    key(QKeySequence(Qt::CTRL | Qt::Key_F8), [this] {
        if (QWindow* w = windowHandle())
            w->startSystemResize(Qt::RightEdge | Qt::BottomEdge);
    });
    // close() goes through closeEvent, so the questions about an open workspace are asked here
    // too.
    key(QKeySequence(Qt::ALT | Qt::Key_F4), [this] { close(); });
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), &CMainFrame::ShowVersionBox);
    // F4, F7 and F8 alone do nothing here.
    for (Qt::Key k : {Qt::Key_F4, Qt::Key_F7, Qt::Key_F8})
        key(QKeySequence(k), [] {});
}

// ---- operations

CMainFormDlg* CMainFrame::GetForm(int side) const
{
    return side == 0 || side == 1 ? m_forms[side] : nullptr;
}

bool CMainFrame::IsTipLibraryLoaded() const
{
    return m_tipLibrary->IsLoaded();
}

int CMainFrame::SetStatusPaneText(CColorStatusBar* bar, int pane, const QString& text)
{
    // Returns 0 when the bar, the pane or its label is missing. A pane number outside 0 to 3
    // changes nothing but still returns 1, as a success does.
    if (!bar)
        return 0;
    if (pane < 0 || pane > 3)
        return 1;
    // Keeps the full text, since the bar receives only the version shortened for its present
    // width; a wider pane can then be filled from the full text again.
    if (bar == m_wndStatusBar)
        m_paneTexts[static_cast<std::size_t>(pane)] = text;
    QWidget* paneWidget = bar->GetPane(pane);
    QLabel* label = bar->GetPaneLabel(pane);
    if (!paneWidget || !label)
        return 0;
    // Measured in the label's own font; the callback tells KQCompactPath whether a candidate fits
    // into the room left beside the picture.
    const QFontMetrics metrics(label->font());
    const int room = textRoom(paneWidget, label);
    bar->SetPaneText(pane, KQCompactPath(text, [&](const QString& t) {
                         return metrics.horizontalAdvance(t) <= room;
                     }));
    return 1;
}

void CMainFrame::SetStatusPaneIcon(CColorStatusBar* bar, int pane, int objectKind)
{
    if (!bar)
        return;
    // A negative image number means the kind has no picture, and the empty icon then replaces the
    // one shown before.
    const int image = KQStatusImageOfKind(objectKind);
    bar->SetPaneIcon(pane, image < 0 ? QIcon() : m_ilStatus.Icon(image));
}

int CMainFrame::ShowTip(int tip, bool onlyIfEnabled)
{
    return m_tipLibrary->ShowTip(tip, onlyIfEnabled);
}

void CMainFrame::ToggleMaximize()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void CMainFrame::SetOrderFieldChoice(bool automaticSort)
{
    // The stored choice is the reverse of the flag: automatic sorting gives 0, no automatic
    // sorting gives 1.
    KQSetOrderFieldChoice(automaticSort ? 0 : 1);
}

void CMainFrame::ShowAbout()
{
    CAboutDlg dialog(this);
    dialog.exec();
}

void CMainFrame::ShowVersionBox()
{
    KQMessageBox(this, QStringLiteral("VYM"),
                 QStringLiteral("%1\nBuild %2").arg(KQGetProductTitleText(), KQSpecialBuild()), 128,
                 kq::MB_OK);
}

// ---- status-pane service

void CMainFrame::SetPaneText(int pane, const QString& text)
{
    // From another thread the call is queued with copies of its arguments and returns before the
    // text is shown. The window is the context object, so Qt drops calls still waiting when it is
    // destroyed.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, pane, text] { SetStatusPaneText(m_wndStatusBar, pane, text); },
            Qt::QueuedConnection);
        return;
    }
    SetStatusPaneText(m_wndStatusBar, pane, text);
}

void CMainFrame::SetPaneIcon(int pane, int objectKind)
{
    // Posted in the same way as the texts, so the texts and icons one thread sends arrive in the
    // order it sent them.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, pane, objectKind] { SetStatusPaneIcon(m_wndStatusBar, pane, objectKind); },
            Qt::QueuedConnection);
        return;
    }
    SetStatusPaneIcon(m_wndStatusBar, pane, objectKind);
}

int CMainFrame::GetActiveSide()
{
    // The side is atomic, so other threads get their answer directly, without a detour through the
    // window's thread.
    return m_activeSide.load();
}

void CMainFrame::ShowMessage(const QString& text)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, text] { m_wndStatusBar->ShowMessage(text); }, Qt::QueuedConnection);
        return;
    }
    m_wndStatusBar->ShowMessage(text);
}

// ---- slots

void CMainFrame::OnStartOpenWorkspace()
{
    // The path was stored at construction, so the file is looked for only now; a missing file or a
    // folder is passed over without a message.
    if (!m_pendingWorkspace.isEmpty() && QFileInfo(m_pendingWorkspace).isFile())
        OpenWorkspace(m_pendingWorkspace);
}

void CMainFrame::OnFatalDbError()
{
    // Each side has its own selected connection, so both are examined; only a connection marked as
    // lost is closed.
    for (CMainFormDlg* form : m_forms) {
        KQConnection* connection = form ? form->m_Selection.m_connection : nullptr;
        CNavigatorTreeDlg* navigator = form ? form->GetNavigatorTree() : nullptr;
        if (!connection || !connection->m_connectionLost || !navigator)
            continue;
        // CloseConnection needs the key of the entry, which is found by comparing pointers. The
        // loop ends right after the call, because closing may change the container being walked.
        for (const auto& entry : navigator->Connections())
            if (entry.second.get() == connection) {
                navigator->CloseConnection(
                    entry.first, static_cast<KQTreeItem*>(connection->m_navigatorItem), 1);
                break;
            }
    }
    // Runs whether or not a lost connection was found above.
    OnGoToTab(0);
}

int CMainFrame::OnShowTip(int tip)
{
    return ShowTip(tip, true);
}

void CMainFrame::OnHelp()
{
    if (m_bHelpAvailable && !m_strHelpFile.isEmpty())
        KQOpenUrl(QUrl::fromLocalFile(m_strHelpFile));
}

// ---- events

void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Qt sends a show event each time the window is shown again; the splash timer and the stored
    // placement belong to the first one only.
    if (m_firstShowDone)
        return;
    m_firstShowDone = true;
    if (m_bSplashShown)
        QTimer::singleShot(m_splashDelayMs, this, &CMainFrame::CloseSplash);
    // Adds the maximised flag to the present state, so other state flags are kept.
    if (KQGetRegDword(kApplication, QStringLiteral("WP"), kPlacementNormal, 1) ==
        kPlacementMaximised)
        setWindowState(windowState() | Qt::WindowMaximized);
    LayoutStatusPanes();
}

void CMainFrame::TellSettingsNotSaved(const QString& file, const QString& reason)
{
    // An open modal dialog is taken first, because a box owned by a window it blocks could end up
    // behind it; then the active window, and at last this one.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    QString why = reason;
    // The message adds its own full stop, so a reason such as "Access is denied." must lose its
    // own or the sentence would end in two.
    while (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    KQMessageBox(owner ? owner : this, KQGetProductTitleText(),
                 why.isEmpty() ? QStringLiteral("The settings could not be saved to %1.").arg(file)
                               : QStringLiteral("The settings could not be saved to %1: %2.")
                                     .arg(file, why),
                 kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONEXCLAMATION);
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    // The base class goes first, so that the toolbar rows are wrapped for the new size.
    QMainWindow::resizeEvent(event);
    WrapToolBarRows();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    try {
        // Written before the question about the workspace, so the placement is stored even if the
        // user then cancels the close.
        KQSetRegDword(kApplication, QStringLiteral("WP"),
                      isMaximized() ? kPlacementMaximised : kPlacementNormal);
        // A refusal leaves here before anything has been released, and the window goes on working.
        if (m_pWorkspace && !QueryCloseWorkspace()) {
            event->ignore();
            return;
        }
        // Only now is the program closing: a Cancel above keeps it running as it was.
        KQSetAppClosing(true);
        // The workspace is released first. Then the readers of both forms are stopped and joined
        // before the panes of either are deleted, in two separate loops, because the sides reach
        // each other's panes and no thread may still run when they go.
        ReleaseWorkspace();
        for (CMainFormDlg* form : m_forms)
            form->StopReaders();
        for (CMainFormDlg* form : m_forms)
            form->DestroyPanes();
    } catch (const std::exception& e) {
        // An exception is only traced and skips the remaining steps of the block; the window
        // closes all the same.
        KQTrace("CMainFrame::OnClose - exception '%s'\n", e.what());
    } catch (...) {
        KQTrace("CMainFrame::OnClose - unknown exception\n");
    }
    // From here on, status texts go to the previous service and no longer to the closing window.
    // The destructor makes the same check and then finds nothing left to do.
    if (KQGetStatusPaneService() == this)
        KQSetStatusPaneService(m_previousStatusService);
    event->accept();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The forms also change width without a splitter drag, for instance when the window is
    // resized, and the status panes have to follow. The event is not consumed.
    if (event->type() == QEvent::Resize && (watched == m_forms[0] || watched == m_forms[1]))
        LayoutStatusPanes();
    return QMainWindow::eventFilter(watched, event);
}
