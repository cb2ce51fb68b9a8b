#pragma once
// One of the main window's two form panes (side 0 left, side 1 right). A form has two modes:
// its start page (the left one painted with links to the online pages, the four recent
// workspaces, "More..." and "Create a new workspace..."; the right one an empty grey area with
// the maker's name), and the work mode: a row of eight tabs over the child pane of the tab
// shown (navigator, structure, data, primary keys, indexes, foreign keys, stored procedure,
// SQL). The form keeps its side's selection record, which the navigator fills through the
// setters and the main window's commands read, and a progress bar laid over its half of the
// status bar.
//
// Keys anywhere in the form: Ctrl+Tab and Ctrl+Shift+Tab show the next and previous tab, Down
// gives the current pane the focus (the key still goes on), and a Tab that no child uses makes
// the other form the active side.
//
// The pane of tab 0 is the navigator (CNavigatorTreeDlg), which reaches the form and the main
// window through the form (KQNavigatorHost); tab 2 holds the data grid (CTableDataDlg), tabs 1
// and 3 to 6 the object properties panes (CObjectPropertiesDlg); the SQL pane is empty until
// its own work lands.

#include "dbaccess/schema/tableinfo.h"
#include "kqapp_export.h"
#include "navigator/data/progressscale.h"
#include "navigator/navigatorhost.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>

class CColorStatusBar;
class CColorTabCtrl;
class CKQMenu;
class CTableDataDlg;
class CMainFrame;
class CNavigatorTreeDlg;
class CSqlConsoleDlg;
class CStaticLink;
class KQConnection;
class KQStartPage;
class KQWorkspace;
class QProgressBar;
class QStackedWidget;

// The tabs of the work mode.
inline constexpr int KQ_FORM_TAB_COUNT = 8;
inline constexpr int KQ_TAB_CONNECTIONS = 0;
inline constexpr int KQ_TAB_DATA = 2;
inline constexpr int KQ_TAB_SQL = 7;

// The links of the start page.
inline constexpr int KQ_LINK_GETTING_STARTED = 1299;
inline constexpr int KQ_LINK_ONLINE = 1291;
inline constexpr int KQ_LINK_NEWS = 1292;
inline constexpr int KQ_LINK_RECENT_FIRST = 1294; // to 1297, the recent slots 0 to 3
inline constexpr int KQ_LINK_MORE = 1298;
inline constexpr int KQ_LINK_CREATE = 1301;

class KQAPP_EXPORT CMainFormDlg : public QWidget, public KQNavigatorHost
{
    Q_OBJECT
public:
    explicit CMainFormDlg(int side, QWidget* parent = nullptr);
    ~CMainFormDlg() override;

    // Once the main window has its pictures and status bar: the start page links, the
    // Getting Started popup, the tabs with their panes, the progress bar; then the current
    // mode is shown. The left form then gives its current pane the focus.
    void InitialUpdate(CMainFrame* frame);

    int GetSide() const { return m_nSide; }

    // ---- modes
    // 0 start page: the navigator's connections closed, tab 0 current, the tabs hidden; the
    // left form shows its links with the recent workspaces read again. 1 work mode: the
    // navigator filled with the main window's workspace, tab 0 shown. Both clear this side's
    // two status panes.
    void SwitchMode(int mode);

    // ---- tabs
    // Tab 0 always; tabs 1 and 2 for kinds 7, 8, 11, 12, 18; tabs 3 to 5 for 7, 11, 12; tab 6
    // for 9; tab 7 for every kind but 1, 2, 3, 15. A negative kind changes nothing.
    void EnableTabsForKind(int kind) override;
    void EnableTab(int index, bool enable) override;
    // Shows the tab: nothing for a negative index, one past the tabs or a disabled tab.
    // Otherwise the tab becomes current (and the selection's tab), its pane gets the focus,
    // the tabs are enabled for the selection's kind and the commands recomputed. Leaving the
    // data grid's tab asks it first (new records not yet saved): refused, the form stays.
    // True when the tab is current afterwards.
    bool SwitchToTab(int index);
    CColorTabCtrl* GetTabCtrl() const { return m_wndTabs; }
    // The pane of a tab; null outside the tabs and after DestroyPanes.
    QWidget* GetPane(int tab) const;
    QWidget* GetNavigator() const { return m_pNavigator; }
    // The navigator of tab 0 (null before the panes exist and after DestroyPanes).
    CNavigatorTreeDlg* GetNavigatorTree() const;
    // Stops this side's data grid reader and SQL console run and joins their threads.
    void StopReaders();
    // The SQL console of tab 7 (null before the panes exist and after DestroyPanes).
    CSqlConsoleDlg* GetSqlConsole() const;
    // Deletes the eight child panes (when the main window closes).
    void DestroyPanes();

    // ---- the selection record (written by the navigator)
    // Values below -1 are ignored; the tabs follow the kind.
    void SetSelectionKind(int kind) override;
    void SetSelectionParentKind(int kind) override;
    void SetSelectionConnection(KQConnection* connection) override;
    void SetSelectionName(const QString& name) override;
    void SetSelectionEnabled(int enabled) override;
    void SetSelectionFieldName(const QString& name) override;
    void SetSelectionSortMode(int mode) override;
    // The owner text of the selection's connection; nothing without a connection.
    void SetSelectionOwner(const QString& owner) override;

    // ---- progress over status pane 0 (left) or 2 (right)
    // A range of count steps, at most 256 bar positions (see KQScaleProgress); position 0.
    void SetProgressRange(std::int64_t count);
    // One step: the bar moves once per divisor steps, never past its range.
    void StepProgress();
    void ShowProgress(bool show);
    // Lays the bar over its status pane (the main window calls it after sizing the panes).
    void MoveProgressBar();
    QProgressBar* GetProgressBar() const { return m_pProgress; }

    // ---- KQNavigatorHost (the rest)
    const KQTableInfo& Selection() const override { return m_Selection; }
    KQTableInfo& SelectionFields() override { return m_Selection; }
    void SetStatusPaneIcon(int pane, int objectKind) override;
    void SetStatusPaneText(int pane, const QString& text) override;
    void RefreshCommandStates() override;
    KQWorkspace* CurrentWorkspace() const override;
    CNavigatorTreeDlg* OtherNavigator() const override;
    QWidget* MessageOwner() const override;
    void SetActiveProgressRange(std::int64_t count) override;
    void StepActiveProgress() override;
    void ShowActiveProgress(bool show) override;
    // The main window's (each does nothing without one).
    void EnableComparePopupItems(QMenu* popup) override;
    KQConditionNode* SettingsClipboard() override;
    void OnNewWorkspace() override;
    void OnOpenWorkspace() override;
    void SaveWorkspace() override;
    void CloseWorkspace() override;
    void OnCompareColumns() override;
    void OnCompareStructure() override;
    void OnComparePrimaryKeys() override;
    void OnCompareIndexes() override;
    void OnCompareForeignKeys() override;
    void OnCompareData() override;
    void OnCompareStoreProcedures() override;
    void OnCompareSql() override;
    void OnBatchComparisonWizard() override;
    // What the object panes ask of their form.
    CNavigatorTreeDlg* OwnNavigator() const override { return GetNavigatorTree(); }
    int CurrentTab() const override { return m_nCurrentTab; }
    void SetCommandLock(bool release) override;
    CTableDataDlg* OtherDataPane() const override;
    // This side's data grid (null before the panes exist).
    CTableDataDlg* GetDataPane() const;
    // Whether this side's panes may give up their rows (the data grid asks about new records
    // not yet saved); false when the user refused.
    bool QueryReleasePanes();

    // ---- the navigator of tab 0
    virtual void FillWorkspaceTree(KQWorkspace* workspace);
    virtual void CloseAllConnections();
    // A navigator command (6001 add, 6012 disconnect, 6018 delete, 6019 properties, ...);
    // whether the navigator has a handler for it.
    virtual bool ExecuteNavigatorCommand(int command);
    // Whether the navigator has work for the command (false without a navigator).
    virtual bool CanExecuteNavigatorCommand(int command) const;
    // The names of the selected object's siblings; the answer is 0 (callers use the list).
    virtual int GetSiblingObjectNames(QStringList* names);
    // Selects the named sibling of the selected object; nothing for an empty name.
    virtual void SelectSiblingObject(const QString& name);

    // ---- start page
    // A link of the start page (KQ_LINK_*), null for another id or before InitialUpdate.
    CStaticLink* GetLink(int id) const;
    CKQMenu* GetGettingStartedMenu() const { return m_GettingStartedMenu; }
    // Opens the recent workspace of slot 0 to 3 (the main window's OpenRecentWorkspace).
    void OpenRecentWorkspace(int index);
    // The addresses behind the two online links.
    static QString OnlineAddress();
    static QString NewsAddress();

    // The object selected on this side.
    KQTableInfo m_Selection;
    int m_nSide = 0;
    int m_nCurrentTab = 0;
    // 0 start page, 1 work mode.
    int m_bWorkMode = 0;
    // Start page colours: white at the top, the button face at the bottom.
    QColor m_crBackTop;
    QColor m_crBackBottom;
    // Drawing switches the main window sets: the right pane draws the maker's name, no pane
    // draws the trademark picture.
    int m_bDrawMakerName = 0;
    int m_bDrawTrademark = 0;

public slots:
    // Switches to the tab 100 ms later (a child pane asks for it after a failure).
    void JumpToTab(int tab) override;

    // No minimum of its own: the main window may narrow a side to nothing.
    QSize minimumSizeHint() const override;

protected:
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreatePanes();
    // The SQL console's run start and end: tabs, the command lock, the other side's console.
    void ConnectSqlConsole();
    void OnSqlConsoleRun(bool started);
    // The pane members in tab order.
    std::array<QWidget**, KQ_FORM_TAB_COUNT> PaneMembers();
    void OnTabChanged(int index);
    // Gives the pane the focus unless it already holds it.
    void FocusPane(int tab);
    void OnGettingStarted();
    void ClearStatusPanes();
    // The form of the main window's active side (this one without a main window).
    CMainFormDlg* ActiveForm();
    void UpdateCommands();
    void HandleKey(QObject* watched, QEvent* event);

    CMainFrame* m_frame = nullptr;
    CColorStatusBar* m_statusBar = nullptr;
    QStackedWidget* m_pages = nullptr;
    KQStartPage* m_startPage = nullptr;
    QWidget* m_workPage = nullptr;
    CColorTabCtrl* m_wndTabs = nullptr;
    QStackedWidget* m_paneStack = nullptr;
    QWidget* m_pNavigator = nullptr;
    QWidget* m_pStructurePane = nullptr;
    QWidget* m_pDataPane = nullptr;
    QWidget* m_pPrimaryKeyPane = nullptr;
    QWidget* m_pIndexPane = nullptr;
    QWidget* m_pForeignKeyPane = nullptr;
    QWidget* m_pProcedurePane = nullptr;
    QWidget* m_pSqlPane = nullptr;
    CKQMenu* m_GettingStartedMenu = nullptr;
    QProgressBar* m_pProgress = nullptr;
    KQScaledProgress m_progress;
    // While the form itself selects a tab again (a click on a disabled tab).
    bool m_selectingTab = false;
};
