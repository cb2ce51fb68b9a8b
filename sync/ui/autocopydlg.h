#pragma once
// The long-operation progress dialog: runs one operation (a KQLongOperation job) on a worker
// thread under a modal window with a progress bar, a counter, a progress text and "Stop".
//
// The caller sets the kind, the job and the inputs of its kind, then calls exec(). The work
// starts once the dialog is shown; Stop and closing the window set the stop flag and cancel a
// driver call that runs too long (where the driver survives it); the dialog stays until the
// worker has returned (it is joined, never killed) and then closes itself. When the job failed
// (copy and migration kinds, error mode 1) the error dialog shows its text and statement, and
// a report or list export that failed (kinds 7 to 13) shows its error text in a box; an
// exception from the job shows "Copying Process Error" ("Loading Process Error", "Saving
// Process Error" for the condition files).

#include "kqsyncui_export.h"
#include "sync/longoperation.h"

#include <QDialog>
#include <QString>
#include <QTimer>

class QLabel;
class QProgressBar;
class QPushButton;
struct KQSyncOptions;

class KQSYNCUI_EXPORT CAutoCopyDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAutoCopyDlg(QWidget* parent = nullptr);
    ~CAutoCopyDlg() override;

    // exec(): 0 when the work ended (done, failed or stopped), IDCANCEL when the window was
    // closed (also while the work ran: after its worker has returned).
    // ---- Inputs, set before exec() ------------------------------------------------------------
    int m_kind = KQ_AUTOCOPY_COPY;
    KQLongOperation* m_job = nullptr; // not owned; kind 5 needs none
    KQTableInfo* m_firstTable = nullptr;
    KQTableInfo* m_secondTable = nullptr;
    QString m_name;
    int m_option = 0;
    int m_errorMode = 1;
    QString m_reportFile;
    int m_textStyle = 1;
    QObject* m_window = nullptr;
    QIODevice* m_file = nullptr;
    KQBackupRequestInfo* m_request = nullptr;
    KQSyncOptions* m_jobRecord = nullptr; // kind 22 with a job record: a synchronization

    // ---- Outputs ------------------------------------------------------------------------------
    // 1 when the operation succeeded (kinds 2 to 4 and 22 read it), 0 otherwise.
    int GetSuccess() const { return m_success; }
    // The argument record as the worker left it.
    const KQAutoCopyArgs& GetArgs() const { return m_context.args(); }
    KQLongOperationContext& GetContext() { return m_context; }
    // True once the worker has returned and been joined (or none was started).
    bool WorkerJoined() const { return !m_running; }

    QProgressBar* ProgressBar() const { return m_bar; }      // 1105
    QLabel* CounterLabel() const { return m_counter; }       // 1110
    QLabel* ProgressLabel() const { return m_progressText; } // 1111
    QPushButton* StopButton() const { return m_stop; }       // 1104

    // Escape and the window's close button: with the work running, a stop; the dialog closes
    // when the worker has returned.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Prepare();
    void Start();
    void Tick();
    void ApplyProgress();
    void Finish();
    void Stop();

    KQLongOperationContext m_context;
    KQLongOperationRunner m_runner;
    KQFillBarOperation m_fillBar;
    KQLongOperation* m_running = nullptr;
    KQLongOperationStart m_start = KQLongOperationStart::Wait;
    QTimer m_timer;
    std::uint64_t m_shownVersion = ~std::uint64_t(0);
    int m_shownTitle = 0;
    bool m_prepared = false;
    bool m_closeAsked = false;
    bool m_waitCursor = false;
    int m_success = 1;

    QProgressBar* m_bar = nullptr;
    QLabel* m_counter = nullptr;
    QLabel* m_progressText = nullptr;
    QPushButton* m_stop = nullptr;
};
