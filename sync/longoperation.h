#pragma once
// The long operations the progress dialog runs on a worker thread (copies, migrations, backups,
// restores, list exports, condition files): the job interface, what a job gets from the dialog
// (progress, the stop flag, cancellable driver calls, the error text and statement, the prompt)
// and the runner that keeps one operation at a time and catches whatever a job throws.
//
// Threads: a job runs on the worker only and is the only one to touch its connections (a job
// that holds a transaction rolls it back itself when it sees the stop flag). The progress calls
// may come from any thread and never wait for the user interface; the dialog copies the state
// every 50 ms on its own thread.

#include "dbaccess/conditions/conditionprogress.h"
#include "kqsync_export.h"
#include "sync/progressstate.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class KQLongOperationContext;
class KQRecordset;
class KQTableInfo;
class QIODevice;
class QObject;
struct KQBackupRequestInfo;
struct KQRunOutcome;

namespace odbc {
class Statement;
}

// Operation kinds of the progress dialog (KQAutoCopyKind).
inline constexpr int KQ_AUTOCOPY_COPY = 1; // copy of differences
inline constexpr int KQ_AUTOCOPY_MIGRATE_DATA = 2;
inline constexpr int KQ_AUTOCOPY_MIGRATE_STRUCTURE = 3;
inline constexpr int KQ_AUTOCOPY_MIGRATE_TABLE = 4;
inline constexpr int KQ_AUTOCOPY_NO_WORK = 5; // fills its bar and closes
inline constexpr int KQ_AUTOCOPY_MIGRATE_PROCEDURES = 6;
inline constexpr int KQ_AUTOCOPY_DIFF_TO_FILE = 7;
inline constexpr int KQ_AUTOCOPY_LIST_FIRST = 8; // 8 to 13: list exports
inline constexpr int KQ_AUTOCOPY_LIST_LAST = 13;
inline constexpr int KQ_AUTOCOPY_LOAD_CONDITIONS = 14;
inline constexpr int KQ_AUTOCOPY_SAVE_CONDITIONS = 15;
inline constexpr int KQ_AUTOCOPY_BACKUP = 21;
inline constexpr int KQ_AUTOCOPY_APPLY = 22;

// The argument record of the general operations (migration, backup, apply), filled by the
// dialog before the worker starts. The worker may change it; the dialog reads it back after the
// worker has returned.
struct KQSYNC_EXPORT KQAutoCopyArgs
{
    KQTableInfo* firstTable = nullptr;  // migration and backup: the source; apply: the target
    KQTableInfo* secondTable = nullptr; // migration: the target
    int structure = 0;                  // 1: migrate the structure (kinds 3 and 4)
    int data = 0;                       // 1: migrate the data (kinds 2 and 4)
    int migrated = 0;                   // 1 after a successful table migration
    std::atomic<int>* stop = nullptr;   // the dialog's stop flag
    KQLongOperationContext* context = nullptr;
    QString name;                      // target table (migration), table (backup)
    QString* errorText = nullptr;      // the context's error text
    QString* errorStatement = nullptr; // the context's failing statement
    int total = 0;                     // the range set last
    int done = 0;                      // the steps done in it
    int option = 0;                    // migration: clear the target first; backup: 1
    int reserved = 1;
    int errorMode = 1;
    QString reportFile;                     // migration report
    QString notes;                          // migration: what the report adds about the job
    int result = 0;                         // 1 when the operation succeeded
    QIODevice* file = nullptr;              // backup and apply: the open command file
    QObject* window = nullptr;              // backup: the navigator tree
    KQBackupRequestInfo* request = nullptr; // backup: the request
    // Migration of a table: how the job ended, filled where it ends (may be null).
    KQRunOutcome* outcome = nullptr;
};

// What a job answers as the dialog opens.
enum class KQLongOperationStart
{
    Run,  // start the worker
    Wait, // nothing to run: the dialog stays open with an empty bar until it is closed
    Close // nothing to run: the dialog closes at once
};

// One long operation. The caller makes it, gives it to the dialog before the dialog runs and
// owns it.
class KQSYNC_EXPORT KQLongOperation
{
public:
    virtual ~KQLongOperation();
    // On the user-interface thread as the dialog opens: the first range (the rows to copy, the
    // items of a list) and whether there is work.
    virtual KQLongOperationStart prepare(KQLongOperationContext& context);
    // The work, on the worker thread: 1 done (or stopped), 0 failed with the error text and
    // statement set in the context. An exception counts as a failure with its text.
    virtual int run(KQLongOperationContext& context) = 0;
};

// Kind 5: no work; the bar is filled.
class KQSYNC_EXPORT KQFillBarOperation : public KQLongOperation
{
public:
    int run(KQLongOperationContext& context) override;
};

class KQSYNC_EXPORT KQLongOperationContext : public KQConditionProgress
{
public:
    KQLongOperationContext();
    ~KQLongOperationContext() override;
    KQLongOperationContext(const KQLongOperationContext&) = delete;
    KQLongOperationContext& operator=(const KQLongOperationContext&) = delete;

    // ---- Progress (any thread) -------------------------------------------------------------
    void setRange(std::int64_t steps);
    void step(std::int64_t count = 1);
    void setRangePercents(std::int64_t total);
    void stepPercents(std::int64_t units);
    // The dialog's title by code (KQProgressBarState::ResetTitleText) and the progress text
    // style of the next ranges.
    void resetTitle(int code);
    // The condition files' progress messages, the same calls.
    void SetProgRange(std::int64_t steps) override { setRange(steps); }
    void StepAutoCopyDiff(std::int64_t steps) override { step(steps); }
    void ReSetTitle(int title) override { resetTitle(title); }
    void SetProgRangePercents(std::int64_t bytes) override { setRangePercents(bytes); }
    void StepAutoCopyPercents(std::int64_t bytes) override { stepPercents(bytes); }

    // The state to show, and the title code set last (0: none since the start). The version
    // changes with every call, so a display copies only what changed.
    KQProgressBarState progressState() const;
    int titleCode() const;
    std::uint64_t progressVersion() const { return m_version.load(std::memory_order_acquire); }
    // Before the worker starts: the state from the beginning, with the text style given.
    void resetProgress(int textStyle);

    // ---- Stop ------------------------------------------------------------------------------
    // 1 once the user asked to stop (Stop, closing the window); jobs read it between items.
    std::atomic<int>& stopFlag() { return m_stop; }
    bool stopRequested() const { return m_stop.load(std::memory_order_acquire) != 0; }
    // Sets the flag and cancels the driver calls that have run too long (any thread).
    void requestStop();
    // While a stop is requested: every registered statement that has been inside one driver
    // call for more than 250 ms is ended, once per call, by the route its driver survives
    // (odbc::Connection::interruptsCalls; a recordset applies that rule in its own Stop).
    // Elsewhere the call ends as it would and the job sees the flag afterwards. The dialog
    // calls this every 50 ms.
    void cancelLongCalls();

    // The statements of a job that a stop may cancel: registered while they exist, each driver
    // call on them bracketed by KQLongOperationCallScope.
    void registerStatement(odbc::Statement* statement);
    void registerRecordset(KQRecordset* recordset);
    // Any other call a stop may end: cancel ends the call that runs (from the dialog's thread).
    void registerCall(const void* key, std::function<void()> cancel);
    void unregisterStatement(const void* statement);
    void enterCall(const void* statement);
    void leaveCall(const void* statement);

    // ---- Errors ----------------------------------------------------------------------------
    // The failure of the job: its text and the statement that failed (worker; the dialog reads
    // them after the worker has returned).
    void setError(const QString& text, const QString& statement);
    // What a job that succeeded changed or could not carry (a migration's notes), for the list
    // that shows the job's result; empty when it carried everything as it was.
    void setNotes(const QString& text) { m_notes = text; }
    const QString& notes() const { return m_notes; }
    const QString& errorText() const { return m_errorText; }
    const QString& errorStatement() const { return m_errorStatement; }
    QString* errorTextField() { return &m_errorText; }
    QString* errorStatementField() { return &m_errorStatement; }
    // 1: a failure of the copy and migration kinds is shown in the error dialog.
    int errorMode() const { return m_errorMode; }
    void setErrorMode(int mode) { m_errorMode = mode; }

    // ---- Job inputs ------------------------------------------------------------------------
    int kind() const { return m_kind; }
    void setKind(int kind) { m_kind = kind; }
    // The general operations' argument record (filled by the dialog).
    KQAutoCopyArgs& args() { return m_args; }
    const KQAutoCopyArgs& args() const { return m_args; }

    // ---- Prompt ----------------------------------------------------------------------------
    // A message box of the program, from any thread (the worker waits for the answer).
    int messageBox(const QString& caption, const QString& text, unsigned style) const;
    // The window prompts belong to (the dialog).
    void setOwner(QObject* owner) { m_owner = owner; }
    QObject* owner() const { return m_owner; }

private:
    struct Entry
    {
        const void* key = nullptr;
        std::function<void()> cancel;
        bool busy = false;
        bool cancelled = false;
        std::chrono::steady_clock::time_point since;
    };
    void Register(const void* key, std::function<void()> cancel);
    // Changes the state under the lock and tells the display.
    void Update(const std::function<void(KQProgressBarState&)>& change);

    mutable std::mutex m_progressLock;
    KQProgressBarState m_state;
    int m_titleCode = 0;
    std::atomic<std::uint64_t> m_version{0};

    std::atomic<int> m_stop{0};
    std::mutex m_callLock;
    std::vector<Entry> m_entries;

    QString m_errorText;
    QString m_errorStatement;
    QString m_notes;
    int m_errorMode = 1;
    int m_kind = KQ_AUTOCOPY_COPY;
    KQAutoCopyArgs m_args;
    QObject* m_owner = nullptr;
};

// Brackets one driver call on a registered statement or recordset.
class KQLongOperationCallScope
{
public:
    KQLongOperationCallScope(KQLongOperationContext* context, const void* statement)
        : m_context(context), m_statement(statement)
    {
        if (m_context)
            m_context->enterCall(m_statement);
    }
    ~KQLongOperationCallScope()
    {
        if (m_context)
            m_context->leaveCall(m_statement);
    }
    KQLongOperationCallScope(const KQLongOperationCallScope&) = delete;
    KQLongOperationCallScope& operator=(const KQLongOperationCallScope&) = delete;

private:
    KQLongOperationContext* m_context;
    const void* m_statement;
};

// Runs one job on a worker thread (std::thread). One long operation runs at a time in the
// process: a worker waits for the one before to end (and gives up when its stop flag is set
// meanwhile). Whatever the job throws is caught: the job has failed, with the exception's text.
class KQSYNC_EXPORT KQLongOperationRunner
{
public:
    KQLongOperationRunner() = default;
    // Joins a worker still running (its stop flag should be set first).
    ~KQLongOperationRunner();
    KQLongOperationRunner(const KQLongOperationRunner&) = delete;
    KQLongOperationRunner& operator=(const KQLongOperationRunner&) = delete;

    void start(KQLongOperation* job, KQLongOperationContext* context);
    bool started() const { return m_thread.joinable() || m_finished.load(); }
    // True once the job has returned (or thrown).
    bool finished() const { return m_finished.load(std::memory_order_acquire); }
    // Waits for the worker; call after finished() to not wait at all.
    void join();

    // After the job returned: its result (1 done, 0 failed), and whether it threw.
    int result() const { return m_result; }
    bool threw() const { return m_threw; }

private:
    void Work(KQLongOperation* job, KQLongOperationContext* context);

    std::thread m_thread;
    std::atomic<bool> m_finished{false};
    int m_result = 0;
    bool m_threw = false;
};
