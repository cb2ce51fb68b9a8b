#pragma once
// One run of the synchronization wizard over a snapshot of its checked pairs: the single-pair
// synchronization of every pair into its own command file, the apply of that file when the
// synchronization is to be executed at once, one HTML report for the run, and the pairs'
// command files collected in one backup command file. Runs on the wizard's run thread; it
// reaches the wizard only through its sink, its progress objects and its stop request.

#include "compare/progress.h"
#include "compare/stop.h"
#include "dbaccess/schema/tableinfo.h"
#include "kqsync_export.h"
#include "sync/longopservice.h"
#include "sync/syncoptions.h"

#include <QString>

#include <atomic>
#include <functional>
#include <vector>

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
    bool scheduled = false; // rows stay checked; message boxes are traced and answered at once
};

// A row of the pair list as the Start buttons see it.
struct KQSyncPairRow
{
    bool checked = false;
    QString left;
    QString right;
};

// Whether a pair can be synchronized: both names given and neither marked " (not exist)".
KQSYNC_EXPORT bool KQSyncPairRunnable(const QString& left, const QString& right);

struct KQSyncStartState
{
    bool start = false;         // "Start..."
    bool runScheduling = false; // "Run Scheduling..."
};

// "Start..." needs a checked runnable row and a direction; "Run Scheduling..." also the
// scheduling group checked.
KQSYNC_EXPORT KQSyncStartState KQSyncWizardStartState(const std::vector<KQSyncPairRow>& rows,
                                                      bool directionChosen,
                                                      bool schedulingChecked);

// What the run tells the wizard (from the run thread).
class KQSYNC_EXPORT KQSyncWizardSink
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
class KQSYNC_EXPORT KQAtomicApplyProgress : public KQApplyProgress
{
public:
    void commandExecuted() override { executed.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<long long> executed{0};
};

// Called on the run thread before each pair with its row (tests make a layer ask something
// there); null: nothing.
KQSYNC_EXPORT void KQSetSyncWizardPairHook(std::function<void(int row)> hook);

class KQSYNC_EXPORT KQSyncWizardRun
{
public:
    KQSyncWizardRun(KQSyncWizardSettings settings, std::vector<KQSyncWizardPair> pairs);

    // Runs every pair in order until a stop. Never throws: a pair that throws gets "Error".
    void Run(KQSyncWizardSink& sink, KQCompareProgress* progress, KQApplyProgress* apply);

    // Any thread: ends the run after the current row of the current pair.
    void Cancel();
    KQCompareStop& Stop() { return m_stop; }

    // The texts the run shows in a pair's status.
    static QString DifferencesText(int count);

private:
    void RunPair(KQSyncWizardPair& pair, bool first, KQSyncWizardSink& sink);
    void ReportError(KQSyncWizardPair& pair, const QString& text);
    bool AppendToBackup(KQSyncWizardPair& pair, const QString& script, QString* error);
    void BeginBackup();
    void EndBackup(KQSyncWizardSink& sink);

    KQSyncWizardSettings m_settings;
    std::vector<KQSyncWizardPair> m_pairs;
    KQCompareStop m_stop;
    std::atomic<bool> m_cancelled{false};
    // The job record, kept across pairs so that the report has one head.
    KQSyncOptions m_job;
    QString m_backupNew;   // the run's new backup file, renamed over the backup at the end
    QString m_backupError; // why it could not be made
    std::vector<KQSyncWizardPair*> m_backupRows; // the pairs whose commands it holds
    bool m_backupFailed = false;
};
