#pragma once
// The synchronization wizard: the objects of the group selected on each side paired by name in
// a checked list; the user re-pairs names through the cells' drop-downs, picks the direction,
// the row actions, execution, script saving and error handling, and synchronizes every checked
// pair on a run thread, at once or on a schedule that repeats while the program waits behind a
// tray icon. Settings and pairs can be saved to and loaded from strategy files.

#include "dbaccess/jobs/progress.h"
#include "kqflowsui_export.h"
#include "flows/syncschedule.h"
#include "flows/syncstrategy.h"
#include "flows/syncwizardrun.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include <thread>

class CCheckGroupBox;
class CElidedLabel;
class KQSessionKeeper;
class CKQMenu;
class CRecordListCtrl;
class KQTableInfo;
class KQTrayIcon;
class KQTreeModel;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;

// What the wizard is given: the names of both groups' switched-on objects, the two descriptors
// (copies with the group's kind and no name, alive while it runs), the two navigator trees and
// its owner (the main window, hidden with the wizard while a schedule waits).
struct KQFLOWSUI_EXPORT KQSyncWizardInput
{
    QStringList leftNames;
    QStringList rightNames;
    KQTableInfo* left = nullptr;
    KQTableInfo* right = nullptr;
    KQTreeModel* leftTree = nullptr;
    KQTreeModel* rightTree = nullptr;
    QWidget* owner = nullptr;
};

class KQFLOWSUI_EXPORT CSyncWizardDlg : public QDialog
{
    Q_OBJECT
public:
    // The tray menu's commands.
    enum
    {
        kReturnToWizard = 9401,
        kStopScheduling = 9403,
        kNextStart = 9406,
    };

    CSyncWizardDlg(const KQSyncWizardInput& input, QWidget* parent = nullptr);
    ~CSyncWizardDlg() override;

    // Runs the wizard modally. Unlike exec(), hiding the wizard behind the tray does not end it.
    int RunModal();

    CRecordListCtrl* GetPairList() const { return m_pairList; }
    // A control by its template id (1373 ... 1425; 871 the wizard).
    QWidget* GetControl(int id) const;
    KQSyncSchedule& Schedule() { return m_schedule; }
    KQTrayIcon* TrayIcon() const;
    CKQMenu* TrayMenu() const { return m_trayMenu; }
    bool IsRunning() const { return m_thread.joinable(); }
    bool InTray() const { return m_inTray; }
    // Keeps both sides' sessions alive while a schedule waits.
    KQSessionKeeper& Keeper();
    // What the last scheduled run did and where its report went, as the wizard shows it under
    // its list (also on a desktop without a tray); empty before the first scheduled run.
    QString LastRunNote() const;
    // The report "Open Report" opens: the last run's.
    QString ReportPath() const;

    // ---- the pair list
    void OnPairListClick(int row, int column);
    void OnEndEditSubItem(int row, int column);
    void OnSelectAll();
    void UpdateStartState();

    // ---- buttons
    void OnBrowseBackup();
    void OnOpenReport();
    // Start...: false when nothing was started (a run in progress, no descriptors).
    bool OnStart();
    void OnCancelOperation();

    // ---- scheduling
    void OnRunScheduling();
    // One tick of the scheduler's timer.
    void OnSchedulerTick();
    void ReturnToWizard();
    void StopScheduling();
    // Close / Continue: to the tray with an armed schedule, else the wizard ends.
    void OnCloseButton();

    // ---- synchronization strategies
    KQSyncStrategy CurrentStrategy() const;
    bool OnSaveStrategy();
    // Writes the strategy; false (after its message box) when nothing was written.
    bool SaveStrategyTo(const QString& path);
    void OnLoadStrategy();
    // Reads the file and applies it; false (after its message box) when it cannot be read or
    // is no synchronization strategy.
    bool LoadStrategyFrom(const QString& path);
    // The data sources of both sides as a strategy names them.
    QString SideSource(int side) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class StrategyLoader;
    class QueuedSink;
    void BuildControls();
    void FillPairs();
    void ReadStoredOptions();
    void ApplyDirectionTargets();
    void ApplyState();
    void UpdateBackupEdit();
    void StartRun(bool scheduled);
    void OnRunFinished();
    void ShowProgress();
    void GoToTray();
    // Stops the scheduler's timer unless a keep-alive round is still to be taken back.
    void StopSchedulerTimer();
    // After a scheduled run: the note under the list and, with a failed pair, the tray message.
    void TellScheduledRun(const KQSyncRunSummary& summary);
    bool CanBeTarget(int side) const;
    // Shows the data sources a strategy is for (sources.named false: a file that names none).
    void ShowStrategySources(const KQSyncStrategySources& sources);
    void UncheckRowIfNotRunnable(int row);
    std::vector<KQSyncWizardPair> SnapshotPairs() const;

    KQSyncWizardInput m_input;
    QStringList m_leftChoices;
    QStringList m_rightChoices;
    QString m_workspaceFolder;

    // The run and its thread.
    std::thread m_thread;
    std::shared_ptr<KQSyncWizardRun> m_run;
    std::shared_ptr<AtomicCompareProgress> m_progress;
    std::shared_ptr<KQAtomicApplyProgress> m_applied;
    std::shared_ptr<QueuedSink> m_sink;
    bool m_closeAfterRun = false;
    bool m_runScheduled = false;
    bool m_settling = false; // a Start waits for a keep-alive round
    QString m_lastReport; // the report of the last run; empty: the workspace's fixed one

    // The schedule.
    KQSyncSchedule m_schedule;
    std::unique_ptr<KQSessionKeeper> m_keeper;
    QTimer m_schedulerTimer;
    QTimer m_progressTimer;
    std::unique_ptr<KQTrayIcon> m_tray;
    CKQMenu* m_trayMenu = nullptr;
    CKQMenu* m_nextStartMenu = nullptr;
    bool m_inTray = false;
    Qt::WindowStates m_ownerState;

    CRecordListCtrl* m_pairList = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QGroupBox* m_directionGroup = nullptr;
    QPushButton* m_toRight = nullptr;
    QPushButton* m_toLeft = nullptr;
    QPushButton* m_openReport = nullptr;
    QPushButton* m_cancel = nullptr;
    QGroupBox* m_progressGroup = nullptr;
    QLabel* m_leftRead = nullptr;
    QLabel* m_leftTotal = nullptr;
    QLabel* m_executed = nullptr;
    QLabel* m_rightRead = nullptr;
    QLabel* m_rightTotal = nullptr;
    QGroupBox* m_optionsGroup = nullptr;
    QCheckBox* m_actions[3] = {};
    QCheckBox* m_immediately = nullptr;
    QCheckBox* m_saveToFile = nullptr;
    QRadioButton* m_errorModes[3] = {};
    QLineEdit* m_backupEdit = nullptr;
    QPushButton* m_browse = nullptr;
    CCheckGroupBox* m_scheduling = nullptr;
    QGroupBox* m_startGroup = nullptr;
    QGroupBox* m_frequencyGroup = nullptr;
    QDateEdit* m_startDate = nullptr;
    QTimeEdit* m_startTime = nullptr;
    QTimeEdit* m_frequency = nullptr;
    QPushButton* m_runScheduling = nullptr;
    QGroupBox* m_strategyGroup = nullptr;
    QPushButton* m_saveStrategy = nullptr;
    QPushButton* m_loadStrategy = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_close = nullptr;
    CElidedLabel* m_lastRunNote = nullptr;
    CElidedLabel* m_strategySources = nullptr;
    // The pairs and direction of the last interactive run, which unchecks them as it goes: what
    // a save writes while the user has checked no row and chosen no direction since.
    std::optional<KQSyncStrategy> m_ranStrategy;
    // Per row, whether the loaded strategy checked a pair whose table was away ("(not exist)"):
    // the row cannot run and shows unchecked, but a save keeps the pair checked, so that it runs
    // again once its table is back.
    std::vector<bool> m_awayChecked;
};

// The wizard on the two groups selected in the navigator trees, as the main window's
// "Synchronization Wizard" runs it: nothing is shown when a descriptor or a tree is missing or
// a side has no group at or above its selection (0; the caller says what to select). The
// trees' selections and the connections' object kinds are put back afterwards. 1: the wizard
// ran.
KQFLOWSUI_EXPORT int KQRunSyncWizard(KQTableInfo* left, KQTableInfo* right, KQTreeModel* leftTree,
                                    KQTreeModel* rightTree, QWidget* owner);

// What KQRunSyncWizard runs (tests replace it; null: the wizard's dialog).
using KQSyncWizardRunner = std::function<void(const KQSyncWizardInput&)>;
KQFLOWSUI_EXPORT void KQSetSyncWizardRunner(KQSyncWizardRunner runner);
