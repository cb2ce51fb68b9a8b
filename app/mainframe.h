#pragma once
// The program's one main window: it owns what outlives a workspace (the comparison options,
// the trace log, the image lists, the status bar with its four panes, the splitter with the two
// form panes, the open workspace, the tip library) and is what every other window of the
// program reaches as the main window. It implements the status-pane service of the data code.
//
// Its menus, toolbars, command states and commands come with their own work; this class holds
// the frame they are added to.

#include "controls/imagelist.h"
#include "core/options/comparisonoptions.h"
#include "core/statuspane.h"
#include "core/tracelog.h"
#include "kqapp_export.h"

#include <QMainWindow>
#include <QString>

#include <atomic>
#include <memory>

class CColorStatusBar;
class CMainFormDlg;
class KQTipLibrary;
class KQWorkspace;
class QSplitter;

// What the main window takes from its program (and tests inject).
struct CMainFrameOptions
{
    // The workspace named on the command line, opened once the window is up.
    QString pendingWorkspace;
    // How long the splash stays after the window is first shown.
    int splashDelayMs = 2000;
    // The local time for the trace log's file name and lines; null: the system's.
    KQTraceLog::Clock clock;
    // Where the tip library is looked for; null: the program's own folder.
    QString tipLibraryFolder;
};

class KQAPP_EXPORT CMainFrame : public QMainWindow, private KQStatusPaneService
{
    Q_OBJECT
public:
    using Options = CMainFrameOptions;

    explicit CMainFrame(const Options& options = Options(), QWidget* parent = nullptr);
    ~CMainFrame() override;

    CColorStatusBar* GetStatusBar() const { return m_wndStatusBar; }
    // Panes 0 to 3: the text, its leading folders replaced by "..." until it fits the pane;
    // answers 1. Any other pane: 1 and nothing shown. A null bar: 0.
    int SetStatusPaneText(CColorStatusBar* bar, int pane, const QString& text);
    // The status bar picture of an object kind (KQ_OBJ_*); a kind outside 1 to 19 clears it.
    void SetStatusPaneIcon(CColorStatusBar* bar, int pane, int objectKind);
    // Sizes the four panes to the two forms: two panes under each form.
    void LayoutStatusPanes();

    // The tip of the day through the tip library: 1 without the library (callers go on when
    // the low word is 1).
    int ShowTip(int tip, bool onlyIfEnabled);
    // Restores a maximised window and maximises any other.
    void ToggleMaximize();
    // The answer data comparisons use when a table has no order columns: 0 sort
    // automatically, 1 compare without sorting.
    void SetOrderFieldChoice(bool automaticSort);

    CMainFormDlg* GetForm(int side) const;
    QSplitter* GetSplitter() const { return m_wndSplitter; }
    // The side of the form that last held the focus: 0 left (also at start), 1 right.
    int GetActiveFormSide() const { return m_activeSide.load(); }
    const QString& GetPendingWorkspace() const { return m_pendingWorkspace; }
    bool IsSplashShown() const { return m_bSplashShown != 0; }
    bool IsTipLibraryLoaded() const;
    // Runs the About box.
    void ShowAbout();

    // What other parts of the program read.
    KQComparisonOptions m_ComparisonOptions;
    KQTraceLog m_TraceLog;
    KQWorkspace* m_pWorkspace = nullptr;
    KQImageList m_ilMenu;
    KQImageList m_ilStatus;
    KQImageList m_ilTrademark;
    int m_bMailConfigured = 0;
    int m_bHelpAvailable = 0;
    QString m_strHelpFile;
    // ViewOptions\VIEW as read at start.
    int m_nViewOptions = 0;

signals:
    // The grid lines of the list panes were switched on or off.
    void gridLinesChanged(bool show);

public slots:
    // Opens the workspace named on the command line when its file exists.
    void OnStartOpenWorkspace();
    // A comparison failed on a lost connection: the navigators close the connections that
    // keep their handles and show their trees (the navigator's work fills this in).
    void OnFatalDbError();
    // A tip asked for from elsewhere: shown only while it is enabled.
    int OnShowTip(int tip);
    // F1: the help file, when there is one.
    void OnHelp();

protected:
    // Opens a workspace (the workspace commands fill this in; nothing is opened yet).
    virtual int OpenWorkspace(const QString& path);
    // Asked before the window closes while a workspace is open; false keeps the program open.
    virtual bool QueryCloseWorkspace();
    // Closes the open workspace; with KQAppClosing() set the panes are not reset.
    virtual void CloseWorkspace();

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // KQStatusPaneService (calls from other threads come to this window's thread).
    void SetPaneText(int pane, const QString& text) override;
    void SetPaneIcon(int pane, int objectKind) override;
    int GetActiveSide() override;

    void ShowSplash();
    void CloseSplash();
    void CreateImageLists();
    void CreateStatusBar();
    void BeginTraceLog();
    void BindVirtualTableWizard();
    void LoadOptions();
    void ReadMailSettings();
    void LocateHelpFile();
    void CreateForms();
    void CreateShortcuts();
    void ShowVersionBox();

    CColorStatusBar* m_wndStatusBar = nullptr;
    QSplitter* m_wndSplitter = nullptr;
    CMainFormDlg* m_forms[2] = {nullptr, nullptr};
    std::unique_ptr<KQTipLibrary> m_tipLibrary;
    QString m_pendingWorkspace;
    QString m_tipLibraryFolder;
    KQTraceLog::Clock m_clock;
    int m_splashDelayMs = 2000;
    int m_bSplashShown = 0;
    bool m_firstShowDone = false;
    std::atomic<int> m_activeSide{0};
    KQStatusPaneService* m_previousStatusService = nullptr;
};

// The program's main window while it exists (null otherwise).
KQAPP_EXPORT CMainFrame* KQMainFrame();
