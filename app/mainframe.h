#pragma once
// The program's one main window: it owns what outlives a workspace (the comparison options,
// the trace log, the image lists, the menu bar, the four toolbars, the status bar with its four
// panes, the splitter with the two form panes, the open workspace, the tip library) and is what
// every other window of the program reaches as the main window. It implements the status-pane
// service of the data code.
//
// Commands: every menu item, toolbar button and drop-down item sends a command id (KQ_CMD_* of
// app/data/commandids.h). A command's handler is connected with one call,
//
//     frame->SetCommandHandler(KQ_CMD_OPEN_WORKSPACE, [frame] { ... });
//
// and runs for each of its actions (the menu item and the toolbar button of the same id), or
// through ExecuteCommand(id) for commands without an action. Which commands are enabled follows
// from the two forms' selections (UpdateCommandStates, run after every change of a selection,
// tab, connection or workspace); menu check marks are set by the handlers (see
// app/commandregistry.h). The View and Help commands are connected here, the File commands in
// app/mainframeworkspace.cpp.
//
// Workspace: the window owns the one open workspace (m_pWorkspace). Opening one loads the new
// descriptor first, then closes the open one (asking to save its changes), checks the new one's
// settings file against its descriptor and shows both forms in work mode. Nothing unsaved is
// dropped without the user's word: Cancel in the save prompt, or a save that fails, keeps the
// open workspace and stops what asked for the close (open, new, close, exit).

#include "app/data/commandids.h"
#include "app/data/commandstates.h"
#include "controls/imagelist.h"
#include "core/options/comparisonoptions.h"
#include "core/statuspane.h"
#include "core/tracelog.h"
#include "dbaccess/conditions/conditionnode.h"
#include "kqapp_export.h"

#include <QHash>
#include <QMainWindow>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class CColorStatusBar;
class CKQMenu;
class CMainFormDlg;
class CRecordListCtrl;
class CToolBarEx;
class KQCommandRegistry;
class KQComparisonEngine;
class KQTableInfo;
class KQTipLibrary;
class KQTreeModel;
class KQWorkspace;
struct KQCompareCall;
class QMenu;
class QSplitter;
class QToolBar;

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
    // Makes the form pane of a side (0 left, 1 right) in the splitter; null: a CMainFormDlg.
    std::function<CMainFormDlg*(int side, QWidget* parent)> makeForm;
    // What the comparison commands start; null: the program's (KQMakeComparisonEngine).
    std::shared_ptr<KQComparisonEngine> engine;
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
    // Once the window was first shown: sizes the four panes to the two forms (two under each
    // form) and shows each side's open connection's database name in its first pane.
    void LayoutStatusPanes();

    // ---- commands
    // Connects the handler of a command (KQ_CMD_*): it runs whenever one of the command's menu
    // items, toolbar buttons or drop-down items is chosen while the command is enabled. One
    // handler per id; a later call replaces it, an empty function removes it.
    void SetCommandHandler(int commandId, std::function<void()> handler);
    // Runs the command's handler as if it were chosen (nothing while it is disabled); whether
    // it ran.
    bool ExecuteCommand(int commandId);
    KQCommandRegistry& Commands() const { return *m_commands; }

    // Recomputes which commands are enabled from the two forms' selection records
    // (m_Selection), their tabs and the open workspace. While the command lock is held nothing
    // changes and the side holding it is answered (0 or 1); otherwise 2.
    int UpdateCommandStates();
    const KQCommandStates& GetCommandStates() const { return m_states; }
    // Enables or greys the nine compare items (32787, 32789, 32790, 32791, 32921, 32938,
    // 32801, 32803, 32809) of a navigator context menu by the same states.
    void EnableComparePopupItems(QMenu* popup) const;
    // Workspace closed (false): both sides shown, the side and Go to commands disabled.
    // Workspace opened (true): the side and Go to commands enabled.
    void ResetSideCommands(bool enable);
    bool IsCommandLocked() const { return m_lock.IsLocked(); }

    // ---- menus and toolbars
    // The menus KQ_MENU_FILE to KQ_MENU_DROPDOWN_FOREIGN_KEY (null for the bar and others).
    CKQMenu* GetMenu(int index) const;
    // KQ_TOOLBAR_NAVIGATION to KQ_TOOLBAR_SYNC.
    CToolBarEx* GetToolBar(int toolbar) const;
    // The drop-down menu of a comparison toolbar button (null for a button without one).
    QMenu* GetDropDownMenu(int button) const;
    // The button whose arrow last opened a drop-down (KQ_MENU_DROPDOWN_*); 0 before any.
    int GetDropDownButton(int menu) const;
    // The path of a Recent Workspaces item (32956 + slot); empty for an empty slot.
    QString GetRecentWorkspacePath(int commandId) const;
    // Sets the check marks of a drop-down menu from the settings its button shows.
    void PrepareDropDownMenu(int menu, int button);
    // Shows each toolbar button whose bit is set in its toolbar's button mask (ViewOptions;
    // defaults written back), then docks the toolbars again.
    void ApplyToolbarProfiles();
    // Docks the toolbars in one row at the top in their order, each shown by its VIEW bit.
    void DockToolBars();
    // Puts the bar directly right of the other one, in the other one's dock area.
    void DockBarLeftOf(QToolBar* bar, QToolBar* other);
    // The toolbars docked at the top, in their order, wrapped into as many rows as the
    // window's width needs, so that every button shows (none behind an overflow arrow).
    void WrapToolBarRows();
    // Sets the XML report button (32916) and runs its command (its own handler while the
    // button is disabled).
    void SetSaveReportToXml(bool on);
    // The pictures of a toolbar's buttons (KQ_TOOLBAR_*), in button order.
    const KQImageList& GetToolBarImages(int toolbar) const;

    // ---- comparison commands (mainframecompare.cpp)
    // Each runs for its toolbar button, its Compare menu item and the navigators' Compare
    // popups: the tip of the command, then the comparison of the left form's selection against
    // the right one's, on screen or, with "Save report to XML", as a report job.
    void OnCompareColumns();
    void OnCompareStructure();
    void OnComparePrimaryKeys();
    void OnCompareIndexes();
    void OnCompareForeignKeys();
    // Asks about missing order fields first (unless "Automatic sort" is on).
    void OnCompareData();
    void OnCompareStoreProcedures();
    void OnCompareSql();
    void OnBatchComparisonWizard();
    // Button 32916 was clicked (it has flipped itself): its picture, "Save report to XML",
    // and the options reloaded.
    void OnToggleSaveReportToXml();
    // A drop-down item (9201-9205, 9301-9304, 9501-9506): flips its bit in the setting its
    // menu shows (for 9301-9304 the mask of the button that opened the menu) and reloads the
    // options; only the check mark when no such button opened it.
    void OnToggleProfileItem(int item);
    // Tools > Comparison Options...
    void EditComparisonOptions();
    // The comparison options from the settings into m_ComparisonOptions, the program's current
    // record, the replacement character and the grids' comparison flags.
    void LoadComparisonOptions();
    KQComparisonEngine& Engine() const { return *m_engine; }

    // ---- view
    // Sizes the two splitter columns: both shown (halves; one third and two thirds while a
    // form shows its start page), the side alone, or the side hidden. Hiding the side while
    // the other is hidden too changes nothing and checks the side's toolbar button again.
    void ArrangePanes(int side, bool show, bool otherShown);

    // The tip of the day through the tip library: 1 without the library (callers go on when
    // the low word is 1).
    virtual int ShowTip(int tip, bool onlyIfEnabled);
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

    // ---- workspace
    // Opens the descriptor: a missing file ("%s \nCannot open file. Bad path.") or one that
    // does not load ("Workspace file %s is corrupted") leaves everything as it was; so does the
    // user's keeping the open workspace. Then the workspace check and, when it succeeds, both
    // forms in work mode; the path goes into the recent list. 1 when the workspace was opened;
    // an empty path opens nothing (0) and only refreshes the commands and the panes.
    virtual int OpenWorkspace(const QString& path);
    // Saves the open workspace; a failure is reported ("Cannot save the workspace file %s.").
    // 1 when saved, 0 otherwise (also without a workspace).
    int SaveWorkspace();
    // Close Workspace: asks to save a modified workspace (Yes, No, Cancel), closes every
    // connection of both navigators and puts both forms on their start page (these also when
    // no workspace is open). false when the user kept the workspace open.
    bool CloseWorkspace();
    // New Workspace: the Create New Workspace dialog, then the new file is opened.
    void OnNewWorkspace();
    // Open Workspace...: the file chosen among "Workspaces (*.vym)".
    void OnOpenWorkspace();
    // The recent workspace of slot 0 to 3 as the registry holds it now; nothing for an empty
    // slot or another index.
    void OpenRecentWorkspace(int index);
    // "Open...": any file chosen, opened by the desktop.
    void OnOpenFile();

    // What other parts of the program read.
    KQComparisonOptions m_ComparisonOptions;
    KQTraceLog m_TraceLog;
    KQWorkspace* m_pWorkspace = nullptr;
    KQImageList m_ilMenu;
    KQImageList m_ilStatus;
    KQImageList m_ilTrademark;
    // The settings clipboard of both navigators: a copied condition tree (kind attribute 0:
    // empty).
    KQConditionNode m_settingsClipboard;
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
    virtual void OnFatalDbError();
    // A tip asked for from elsewhere: shown only while it is enabled.
    int OnShowTip(int tip);
    // F1 and Help > User Guide: the help file, when there is one.
    void OnHelp();
    // A pane's long read or statement run takes (release false) or gives back (release true)
    // the command lock for its side (0, 1; 2 releases every side). Posted from other threads
    // with a queued call.
    void SetCommandLock(bool release, int side);

protected:
    // Before the open workspace is closed (Close Workspace, another workspace, the window's
    // close): a modified workspace asks "You have made change to the '%s' workspace. ...";
    // Yes saves it. false keeps the workspace open (Cancel, or a save that failed).
    virtual bool QueryCloseWorkspace();
    // Columns of the result list of a side's SQL console (0 until the console exists).
    virtual int SqlResultColumnCount(int side) const;
    // The result list of a side's SQL console (null until the console exists).
    virtual const CRecordListCtrl* SqlResultList(int side) const;
    // The tree of a side's navigator (null without one).
    virtual KQTreeModel* NavigatorTree(int side) const;
    // Whether a side's form has its SQL console (false until the console exists).
    virtual bool HasSqlConsole(int side) const;
    // The text of a side's SQL console (empty without one).
    virtual QString GetSqlConsoleText(int side) const;
    // Replaces the text of a side's SQL console (nothing without one).
    virtual void SetSqlConsoleText(int side, const QString& text);

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // KQStatusPaneService (calls from other threads come to this window's thread).
    void SetPaneText(int pane, const QString& text) override;
    void SetPaneIcon(int pane, int objectKind) override;
    int GetActiveSide() override;
    void ShowMessage(const QString& text) override;

    // Tells the user once per failure episode that settings could not be saved (the settings
    // stores note every failed write): over the dialog in front, or over this window.
    void TellSettingsNotSaved(const QString& file, const QString& reason);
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

    // Workspace commands (mainframeworkspace.cpp).
    void ConnectWorkspaceCommands();
    // Closes both navigators' connections and deletes the open workspace; unless the program
    // is closing, both forms go to their start page and the commands follow.
    void ReleaseWorkspace();
    // The workspace check of the open workspace in the loading dialog; whether it succeeded.
    bool CheckWorkspace();
    // A navigator command of the active form (nothing without one or its navigator).
    void ForwardToNavigator(int navigatorCommand);
    // Tools > Virtual Table Wizard: edits the selected virtual table (or the one of the
    // selected field), else starts a new one in the "Virtual Tables" group of the selection's
    // schema or data source, through the active pane's navigator once this command is over.
    void OnVirtualTableWizard();
    void WorkspaceMessage(const QString& text);

    // Menus and toolbars (mainframemenus.cpp).
    void BuildMenuBar();
    void FillRecentWorkspaceMenu();
    void CreateToolBars();
    void CreateDropDowns();
    void ApplyViewOptions();
    void SyncToolbarChecks();
    // Comparison commands (mainframecompare.cpp).
    void ConnectCompareCommands();
    void RunCompareCommand(int aspect);
    // 5003: the selected indexes of both forms' Indexes lists, from the active form's tab 4.
    void CompareSingleIndex();
    // A comparison of the two tables (copies of the forms' records) with the frame's options.
    KQCompareCall CompareCall(KQTableInfo* left, KQTableInfo* right) const;
    // The order-field warning of Compare Data; false when the comparison is cancelled.
    bool AskOrderFields();
    void SetXmlButtonIcon(bool on);

    // Synchronization, backup and restore commands (mainframesync.cpp).
    void ConnectSyncCommands();
    void OnSynchronizeTableData();
    void OnSynchronizationWizard();
    // Tools and Help commands (mainframetools.cpp): the custom schema wizard, the data source
    // administrator, Application Options and the maker's web page.
    void ConnectToolCommands();
    // Tools > Application Options...: the dialog; on OK the values stored and applied.
    void OnApplicationOptions();
    // The record grids' row colours: the two colours, or white for both when alternate line
    // colours are off; the grids' comparison flags are kept.
    void ApplyGridColours(bool alternate, std::uint32_t even, std::uint32_t odd);
    // Script menu (mainframescript.cpp): the DDL of the active form's selection in the script
    // viewer, and the active form's SQL console text saved to and loaded from a file.
    void ConnectScriptCommands();
    void OnScriptCommand(int command);
    void OnScriptTableGroup();
    void OnSaveSqlClause();
    void OnLoadSqlClause();
    // Migration commands (mainframemigrate.cpp): the direction, then the wizard.
    void ConnectMigrationCommands();
    void OnMigrate(int kind);
    // After a migration that made objects: the target side's group (Tables, or Stored
    // Procedures) reloaded in its navigator.
    void ShowMigratedObjects(int side, bool procedures);

    // States and view commands (mainframeview.cpp).
    void ConnectViewCommands();
    void ApplyCommandStates();
    void OnViewSide(int side);
    void OnShowPane(int side);
    void OnGoToTab(int tab);
    // Flips the command's check mark and its bit of ViewOptions\VIEW; the new state.
    bool ToggleViewBit(int command, unsigned bit);
    void OnGridLines();
    void OnHiddenDataSources();
    void OnToggleToolbar(int command);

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
    bool m_wrapPending = false; // WrapToolBarRows posted
    std::function<CMainFormDlg*(int side, QWidget* parent)> m_makeForm;
    std::shared_ptr<KQComparisonEngine> m_engine;
    std::atomic<int> m_activeSide{0};
    KQStatusPaneService* m_previousStatusService = nullptr;
    std::function<void(const QString& file, const QString& reason)> m_previousSettingsListener;

    KQCommandRegistry* m_commands = nullptr;
    std::array<CKQMenu*, KQ_MENU_COUNT> m_menus{};
    std::array<CToolBarEx*, 4> m_toolBars{};
    std::array<KQImageList, 4> m_ilToolBar;
    QHash<int, QMenu*> m_dropDownMenus;
    std::array<int, 3> m_dropDownButton{};
    std::array<QString, 4> m_recentPaths;
    // The whole texts of status panes 0 to 3, fitted again when the panes change width.
    std::array<QString, 4> m_paneTexts;
    // Command states: the groups, the side commands (32792, 32793), the Go to commands.
    KQCommandStates m_states{};
    std::array<bool, 2> m_sideCommand{true, true};
    bool m_goToEnabled = true;
    KQCommandLock m_lock;
};

// The program's main window while it exists (null otherwise).
KQAPP_EXPORT CMainFrame* KQMainFrame();
