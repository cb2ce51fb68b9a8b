#pragma once
// The connection loading dialog: a small modal window without a title that runs one connection
// job on a worker (connect a data source and stage its objects, or the workspace check) and
// shows its progress: a status line, a bar, a step counter, a group text and "Cancel".
//
// The caller sets the job's mode and inputs (Job()), runs exec() and reads GetResult() (exec()
// answers the same). The worker starts once the dialog is shown. Cancel, Escape and the close
// button ask it to stop ("Canceling connection. Please wait..."); the dialog closes only after the
// worker has returned (it is joined, never killed), on the worker's own report. An exception in the
// worker shows "Saving Process Error" before the dialog closes with result 0.

#include "kqnavigator_export.h"
#include "navigator/data/connectioninfo.h"
#include "navigator/data/progressscale.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

class KQConnectionProgressRelay;
class QLabel;
class QProgressBar;
class QPushButton;

class KQNAVIGATOR_EXPORT CConnectionInfoDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CConnectionInfoDlg(QWidget* parent = nullptr);
    ~CConnectionInfoDlg() override;

    // ---- Inputs, set before exec() --------------------------------------------------------------
    // The job: its mode (connect, the default, or the workspace check) and the inputs of that
    // mode (connection, staging root, object kind and data source name; or the workspace), all
    // borrowed. The dialog supplies the progress sink, the schema question, the message boxes'
    // window and the stop.
    KQConnectionInfoJob& Job() { return *m_job; }

    // ---- Output ---------------------------------------------------------------------------------
    // 1 success, 0 failure or cancel.
    int GetResult() const { return m_result; }

    // True while the worker runs (or has not been joined yet).
    bool WorkerRunning() const { return m_worker.joinable(); }

    QLabel* StatusLabel() const { return m_status; }    // the status line
    QProgressBar* ProgressBar() const { return m_bar; } // the smooth bar
    QLabel* CounterLabel() const { return m_counter; }  // the step counter
    QLabel* GroupLabel() const { return m_group; }      // the group text
    QPushButton* CancelButton() const { return m_cancel; }

    // Escape, the close button and Cancel: a stop while the worker runs.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Start();
    void Cancel();
    void Tick();
    void OnStatusText(const QString& text);
    void OnRange(int count, int group, quint32 generation);
    void OnProgressToEnd(quint32 generation);
    void OnWorkerDone(int result, bool threw);
    void ShowBar();
    // The schema question of a data source with several schemas, asked from the worker.
    std::optional<QStringList> AskSchemas(const QStringList& schemas);

    std::unique_ptr<KQConnectionInfoJob> m_job;
    KQConnectionProgressRelay* m_relay = nullptr;
    std::thread m_worker;
    std::atomic<bool> m_workerDone{false};
    QTimer m_timer;
    KQScaledProgress m_progress;
    quint32 m_generation = 0;
    std::uint32_t m_shownSteps = 0;
    bool m_started = false;
    bool m_cancelling = false;
    bool m_waitCursor = false;
    bool m_destroying = false;
    int m_result = 0;

    QLabel* m_status = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_counter = nullptr;
    QLabel* m_group = nullptr;
    QPushButton* m_cancel = nullptr;
};
