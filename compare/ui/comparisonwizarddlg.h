#pragma once
// The batch comparison wizard: the objects of the group selected on each side paired by name in
// a checked list; the user re-pairs names through the cells' drop-downs, picks the aspects and
// either writes one XML report of every checked pair or opens the package differences dialog.
// Each pair's verdict lands in the Status column either way.
//
// A schedule runs the batch at a chosen date and time: the wizard and the main window wait
// hidden behind a tray icon while a one-second timer keeps both connections alive; with an XML
// report and a frequency the batch repeats at the end of each run plus the frequency. A
// scheduled run is unattended: nothing in it waits for an answer.

#include "compare/reports/comparetofilejob.h"
#include "compare/comparisonstrategy.h"
#include "compare/ui/comparisonwizard.h"
#include "kqcompareui_export.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class CCheckGroupBox;
class CElidedLabel;
class CKQMenu;
class KQSessionKeeper;
class KQTrayIcon;
class QEventLoop;
class CRecordListCtrl;
class KQPairObjectResolver;
class KQPairStatusSink;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTimeEdit;

class KQCOMPAREUI_EXPORT CComparisonWizardDlg : public QDialog
{
    Q_OBJECT
public:
    CComparisonWizardDlg(const KQComparisonWizardInput& input, QWidget* parent = nullptr);
    ~CComparisonWizardDlg() override;

    CRecordListCtrl* GetPairList() const { return m_pairList; }
    // A control by its template id (1181 ... 1212).
    QWidget* GetControl(int id) const;

    // ---- the pair list
    // A click on a cell of the pair list (row -1: below the rows).
    void OnPairListClick(int row, int column);
    // An in-place choice ended in row's column 1 or 2.
    void OnEndEditSubItem(int row, int column);
    void OnSelectAll();
    // The checked pairs in list order with their rows (Start sends these).
    std::vector<KQComparePair> CheckedPairs() const;

    // ---- the options and the report mode
    void SetReportMode(bool on);
    void OnAspectClicked(int id);
    void OnOptions();
    void OnBrowse();
    // Start...: 1 a run was made, 0 nothing ran (no file name, no pair).
    int OnStart();
    void UpdateButtons();

    // The resolver snapshot of the checked pairs' names, from the two navigator trees.
    std::shared_ptr<const KQPairObjectResolver>
    MakeResolver(const std::vector<KQComparePair>& pairs) const;

    bool BothProcedureGroups() const;

    // ---- comparison strategies
    // The wizard's aspects, report settings and pairs as a strategy.
    KQComparisonStrategy CurrentStrategy() const;
    // Save (1196): asks for a file and writes the strategy; false when nothing was written.
    bool OnSaveStrategy();
    // Writes the strategy to path; false (after its message box) when it could not.
    bool SaveStrategyTo(const QString& path);
    // Load (1197): asks for a file and applies it.
    void OnLoadStrategy();
    // Reads the file and applies it; false (after its message box) when it cannot be read.
    bool LoadStrategyFrom(const QString& path);

    // ---- scheduling
    // Runs the wizard modally until it ends, also across the times it waits behind the tray
    // icon. The dialog's result.
    int RunModal();
    // The wizard's clock (local time; the desktop's clock unless one is set).
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    QDateTime Now() const;
    // Keeps both sides' sessions alive while a schedule waits.
    KQSessionKeeper& Keeper();
    // What the last scheduled run did and where its report went, as the wizard shows it beside
    // its buttons (also on a desktop without a tray); empty before the first scheduled run.
    QString LastRunNote() const;
    // "Run Scheduling..." (1206): arms a schedule, or ends the armed one.
    void OnRunScheduling();
    // One tick of the scheduler's timer: keeps the connections alive before the start, runs
    // the batch once the start has passed.
    void OnSchedulerTick();
    // "Return to Wizard" (9401): the main window and the wizard shown again, the icon removed;
    // the schedule stays armed.
    void OnReturnToWizard();
    // "Stop Scheduling" (9403): "Return to Wizard", and the schedule ends.
    void OnStopScheduling();
    // The tray icon was activated (KQTrayIcon::Reason): a click or double-click returns.
    void OnTrayActivated(int reason);
    // "Open..." (1224): asks for a report and opens it with the desktop's viewer.
    void OnOpenReport();
    // "Close"/"Continue" (1201): while a schedule is armed the wizard goes to the tray.
    void OnClose();
    const KQComparisonScheduler& Scheduler() const { return m_scheduler; }
    bool IsArmed() const { return m_scheduler.armed(); }
    bool IsSchedulerTimerActive() const { return m_schedulerTimer.isActive(); }
    int SchedulerTimerInterval() const { return m_schedulerTimer.interval(); }
    // The wizard and the main window are hidden behind the tray icon.
    bool IsHiddenInTray() const { return m_hidden; }
    CKQMenu* GetTrayMenu() const { return m_trayMenu; }
    // The menu's item that shows the next start (9406) updated, as when the menu opens.
    void UpdateTrayMenu();

    // Escape and the close box while a schedule is armed go to the tray as well.
    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class StrategyLoader;
    void BuildControls();
    void FillPairs();
    void ReadAspectBoxes();
    void ReadReportMode();
    void UncheckRowIfEmpty(int row);
    void BuildTrayMenu();
    // The controls' enabled states and texts for the schedule's state, the report mode and the
    // Scheduling group.
    void ApplySchedulingState();
    // Adds the tray icon and, when it could be added, hides the main window and the wizard.
    void HideToTray();
    // The windows back and the icon removed (showWizard: the wizard shown too).
    void ReturnFromTray(bool showWizard);
    void DisarmSchedule();
    void RunScheduledBatch();
    // After a scheduled run: the note beside the buttons and the tray message.
    void TellScheduledRun(const QString& lost);

    // What the last Start ran: its pairs, how many were not compared, the failure of a failed
    // run, the report file it wrote (empty: none).
    struct LastRun
    {
        int pairs = 0;
        int notCompared = 0;
        QString failure;
        QString report;
    };

    KQComparisonWizardInput m_input;
    QStringList m_leftChoices;
    QStringList m_rightChoices;
    // The scheduler's state (idle: no schedule is armed).
    KQComparisonScheduler m_scheduler;
    QTimer m_schedulerTimer;
    std::function<QDateTime()> m_clock;
    std::unique_ptr<KQTrayIcon> m_tray;
    CKQMenu* m_trayMenu = nullptr;
    CKQMenu* m_nextStartMenu = nullptr;
    bool m_hidden = false;            // the windows wait behind the tray icon
    QPointer<QWidget> m_hiddenOwner;  // the main window, hidden with the wizard
    bool m_mainWasMaximized = false;  // its state before it was hidden
    QEventLoop* m_trayLoop = nullptr; // RunModal's wait while the wizard is hidden
    LastRun m_lastRun;
    std::unique_ptr<KQSessionKeeper> m_keeper;
    bool m_settling = false; // a Start waits for a keep-alive round

    CRecordListCtrl* m_pairList = nullptr;
    QCheckBox* m_aspects[5] = {};
    QCheckBox* m_selectAll = nullptr;
    QCheckBox* m_reportXml = nullptr;
    QCheckBox* m_reportScreen = nullptr;
    QGroupBox* m_optionsGroup = nullptr;
    QGroupBox* m_reportGroup = nullptr;
    QLineEdit* m_fileEdit = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_options = nullptr;
    QPushButton* m_openReport = nullptr;
    QGroupBox* m_strategyGroup = nullptr;
    QPushButton* m_saveStrategy = nullptr;
    QPushButton* m_loadStrategy = nullptr;
    CCheckGroupBox* m_scheduling_box = nullptr;
    QGroupBox* m_startGroup = nullptr;
    QGroupBox* m_frequencyGroup = nullptr;
    QDateEdit* m_startDate = nullptr;
    QTimeEdit* m_startTime = nullptr;
    QTimeEdit* m_frequency = nullptr;
    QPushButton* m_runScheduling = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_close = nullptr;
    CElidedLabel* m_lastRunNote = nullptr;
    std::unique_ptr<KQPairStatusSink> m_status;
};

// Registers the wizard's dialog with KQSetComparisonWizardFactory.
KQCOMPAREUI_EXPORT void KQInstallComparisonWizard();
