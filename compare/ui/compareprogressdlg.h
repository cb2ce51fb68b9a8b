#pragma once
// The modal dialog every comparison job runs under. Once shown it starts the job on a worker
// thread and polls the job's progress every 100 ms: items done per side against their totals,
// the differences and missing counters, a clock while the job prepares and a remaining-time
// estimate once the bar moves. Stop keeps what was found, Cancel throws it away; both only ask
// the job to end (closing the window, Escape and Alt+F4 are Cancel). The dialog never waits for
// a running worker: the worker's last act is a queued call that joins it and ends the dialog,
// after a failed job's error box. One comparison runs at a time.
//
// Result after exec(): 1 finished or stopped, 2 cancelled or failed.

#include "compare/jobs/comparejob.h"
#include "dbaccess/jobs/progress.h"
#include "compare/jobs/progressdisplay.h"
#include "kqcompareui_export.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>
#include <thread>

class CColorStatusBar;
class QLabel;
class QProgressBar;
class QPushButton;

class KQCOMPAREUI_EXPORT CCompareProgressDlg : public QDialog
{
    Q_OBJECT
public:
    // The job is the caller's and outlives the dialog.
    explicit CCompareProgressDlg(KQCompareJob& job, QWidget* parent = nullptr);
    ~CCompareProgressDlg() override;

    // 0 until the worker has ended; then 1 (finished, stopped, or a request withdrawn) or 2
    // (failed, or a Cancel still pending).
    int GetResult() const { return m_result; }
    KQCompareOutcome GetOutcome() const { return m_outcome; }
    bool IsRunning() const { return m_state == State::Running; }
    KQCompareJob& GetJob() const { return m_job; }
    const AtomicCompareProgress& GetProgress() const { return m_progress; }

    // The buttons' commands.
    void OnStop();
    void OnCancel();

    // The controls (for the owner's tests and pictures).
    QProgressBar* GetProgressBar() const { return m_bar; }
    QPushButton* GetStopButton() const { return m_stopButton; }
    QPushButton* GetCancelButton() const { return m_cancelButton; }
    QLabel* GetStatusLabel() const { return m_status; }
    // side 0 left, 1 right.
    QLabel* GetDoneLabel(int side) const { return m_done[side ? 1 : 0]; }
    QLabel* GetTotalLabel(int side) const { return m_total[side ? 1 : 0]; }
    CColorStatusBar* GetStatusBar() const { return m_statusBar; }
    const KQCompareBarScale& GetScale() const { return m_scale; }
    // The clock of the preparation runs (from the preparation to the first step).
    bool IsClockRunning() const { return m_clockTimer.isActive(); }

    // Closing while the job runs asks it to cancel; the dialog stays until the worker ends.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class State
    {
        Waiting,
        Running,
        Finished
    };

    void BuildControls();
    // The window as large as its texts need (it widens for a range's counts, never narrows).
    void FitToContents();
    void StartCompar();
    void Worker();
    void Poll();
    void ShowClock();
    void StopClock();
    void Request(KQCompareStop::Kind kind);
    void OnWorkerFinished(KQCompareOutcome outcome);
    void FillBar();

    KQCompareJob& m_job;
    AtomicCompareProgress m_progress;
    std::thread m_worker;
    State m_state = State::Waiting;
    int m_result = 0;
    KQCompareOutcome m_outcome = KQCompareOutcome::Complete;
    bool m_started = false;

    // What the polls have shown.
    std::int64_t m_rangeGeneration = 0;
    std::int64_t m_packageGeneration = 0;
    KQCompareBarScale m_scale;
    std::int64_t m_totals[2] = {-1, -1};
    std::int64_t m_positionAtRange = 0; // the bar where the range was set (it stays there)
    std::int64_t m_lastAdvanceMs = -1;  // when the bar last moved; -1 not yet
    bool m_preparationSeen = false;
    bool m_stepSeen = false;
    bool m_fitted = false;

    QTimer m_pollTimer;
    QTimer m_clockTimer;
    QElapsedTimer m_elapsed;

    QWidget* m_group = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_done[2] = {nullptr, nullptr};
    QLabel* m_total[2] = {nullptr, nullptr};
    QLabel* m_status = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    CColorStatusBar* m_statusBar = nullptr;
};
