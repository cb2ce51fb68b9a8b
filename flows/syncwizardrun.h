#pragma once
// One run of the synchronization wizard over a snapshot of its checked pairs: the single-pair
// synchronization of every pair into its own command file, the apply of that file when the
// synchronization is to be executed at once, one HTML report for the run, and the pairs'
// command files collected in one backup command file. Runs on the wizard's run thread; it
// reaches the wizard only through its sink, its progress objects and its stop request.

#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "dbaccess/schema/tableinfo.h"
#include "kqflows_export.h"
#include "sync/longopservice.h"
#include "sync/syncoptions.h"

#include <QString>

#include <atomic>
#include <functional>
#include <vector>

class QFile;

// A checked row of the pair list, its descriptors filled from the navigator trees before the
// run (a worker must not read the trees).
struct KQSyncWizardPair
{
    int row = -1;
    QString left;
    QString right;
    KQTableInfo leftTable;
    KQTableInfo rightTable;
};

struct KQSyncWizardSettings
{
    int direction = 0; // 1: the left table is the target, 2: the right
    int insertMissing = 0;
    int modifyDifferent = 0;
    int deleteSuperfluous = 0;
    int executeImmediately = 0;
    int saveScriptToFile = 0;
    int errorMode = 2;
    QString backupPath; // the backup command file; touched only with saveScriptToFile
    QString reportPath; // empty: no report
    // A time-stamped name another run may have taken: a file of that name is left as it is and
    // the report takes the name with the next free number.
    bool reportTakesNewName = false;
    bool scheduled = false; // rows stay checked; message boxes are traced and answered at once
};

// What a finished run did (the wizard's message after a scheduled run).
struct KQSyncRunSummary
{
    int pairs = 0;       // the checked pairs with a name
    int failed = 0;      // ended in "Error" or "Errors"
    int notRun = 0;      // ended in "Not run"
    QString lost;        // why sessions are lost (the pairs not run), empty when none
    QString report;      // the report the run wrote; empty when it wrote none
    QString reportError; // why the report is missing or not whole; empty when it is
};

// A row of the pair list as the Start buttons see it.
struct KQSyncPairRow
{
    bool checked = false;
    QString left;
    QString right;
};

// Whether a pair can be synchronized: both names given and neither marked " (not exist)".
KQFLOWS_EXPORT bool KQSyncPairRunnable(const QString& left, const QString& right);

struct KQSyncStartState
{
    bool start = false;         // "Start..."
    bool runScheduling = false; // "Run Scheduling..."
};

// "Start..." needs a checked runnable row and a direction; "Run Scheduling..." also the
// scheduling group checked.
KQFLOWS_EXPORT KQSyncStartState KQSyncWizardStartState(const std::vector<KQSyncPairRow>& rows,
                                                      bool directionChosen,
                                                      bool schedulingChecked);

// What the run tells the wizard (from the run thread).
class KQFLOWS_EXPORT KQSyncWizardSink
{
public:
    virtual ~KQSyncWizardSink();
    virtual void ShowRow(int row) = 0;
    virtual void SetStatus(int row, const QString& text) = 0;
    virtual void UncheckRow(int row) = 0;
    // Between pairs: the counters and the totals start again.
    virtual void ResetCounters() = 0;
};

// Counts the apply's executed commands for the wizard's display.
class KQFLOWS_EXPORT KQAtomicApplyProgress : public KQApplyProgress
{
public:
    void commandExecuted() override { executed.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<long long> executed{0};
};

// Called on the run thread before each pair with its row (tests make a layer ask something
// there); null: nothing.
KQFLOWS_EXPORT void KQSetSyncWizardPairHook(std::function<void(int row)> hook);

class KQFLOWS_EXPORT KQSyncWizardRun
{
public:
    KQSyncWizardRun(KQSyncWizardSettings settings, std::vector<KQSyncWizardPair> pairs);

    // Runs every pair in order. Never throws: a pair that throws gets "Error". A failure that
    // belongs to one pair (its table is gone) ends that pair only. A session the server ended
    // is opened again (on this thread) and the pair that found it gone runs once more on the new
    // one; when it cannot be opened, or after Cancel, every pair not run yet ends "Not run" with
    // a report line saying why.
    void Run(KQSyncWizardSink& sink, KQCompareProgress* progress, KQApplyProgress* apply);
    // After Run.
    const KQSyncRunSummary& Summary() const { return m_summary; }

    // Any thread: ends the run after the current row of the current pair.
    void Cancel();
    KQCompareStop& Stop() { return m_stop; }

    // The texts the run shows in a pair's status.
    static QString DifferencesText(int count);

private:
    // False when the pair ended in "Error" or "Errors".
    bool RunPair(KQSyncWizardPair& pair, bool first, KQSyncWizardSink& sink);
    bool RunPairGuarded(KQSyncWizardPair& pair, bool first, KQSyncWizardSink& sink);
    // The pair's two sessions: those found gone (or left closed by a reopen that failed) are
    // opened again. Empty when both are usable, else why not; *reopened tells whether one was
    // opened again. probe: ask the server (after a failure); else only closed sessions count.
    QString RecoverSessions(KQSyncWizardPair& pair, bool probe, bool* reopened);
    // Opens the report at the pair's table (its head first when it has none) for write.
    void WritePairReport(KQSyncWizardPair& pair, const std::function<void(QFile&)>& write);
    void ReportError(KQSyncWizardPair& pair, const QString& text);
    void ReportNotRun(KQSyncWizardPair& pair, const QString& why);
    bool AppendToBackup(KQSyncWizardPair& pair, const QString& script, QString* error);
    void BeginBackup();
    void EndBackup(KQSyncWizardSink& sink);
    // Whether the new backup's name still holds the file this run made (no link, no other file).
    bool BackupStillAtItsName() const;
    // The new backup's commands, read through its handle, saved as the backup file.
    bool SaveBackupFromHandle(QString* error);
    void CloseBackup();

    KQSyncWizardSettings m_settings;
    std::vector<KQSyncWizardPair> m_pairs;
    KQCompareStop m_stop;
    std::atomic<bool> m_cancelled{false};
    // The job record, kept across pairs so that the report has one head.
    KQSyncOptions m_job;
    QString m_backupNew;   // the run's new backup file, renamed over the backup at the end
    QString m_backupError; // why it could not be made
    int m_backupHandle = -1; // the new backup file, open for the run; commands go through it
    std::vector<KQSyncWizardPair*> m_backupRows; // the pairs whose commands it holds
    bool m_backupFailed = false;
    KQSyncRunSummary m_summary;
};
