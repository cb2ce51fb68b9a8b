#pragma once
// The data synchronization of one table pair: both tables are read in key order by the
// comparison's merge, and every row that must change in the target becomes one INSERT, UPDATE
// or DELETE command record in the command file at scriptPath (every DELETE first, then every
// UPDATE, then every INSERT, each kind in key order, so that a key a row gives up is free before
// another row takes it); each names the target as the read named it. The report gets its rows
// and the job record its counters. Nothing is executed here: the apply of the command file does
// that.

#include "compare/jobs/comparejob.h"
#include "core/options/comparisonoptions.h"
#include "kqflows_export.h"

struct KQSyncOptions;

// 1 when both tables were read to their end (or a Stop ended the read) and every record was
// written: the command file stays (scriptKept 1, an empty one too). 0 otherwise: scriptKept 0,
// the command file as it was before the run (a new one discarded, an appended one cut back to
// its size before), errorText says why; a failure of the read also counts an error, writes an
// "Error" row into the report and sets the stop request. A Cancel ends it like a failure
// without an error. options and orderFieldChoice decide the order key as the data comparison
// does; the plain form takes the current ones.
KQFLOWS_EXPORT int KQPrepareSingleSynchro(KQSyncOptions* job, const KQComparisonOptions& options,
                                         int orderFieldChoice);
KQFLOWS_EXPORT int KQPrepareSingleSynchro(KQSyncOptions* job);

// The synchronization as the comparison progress dialog runs it. The comparison options and the
// order-field answer are taken when the job is made (on the user-interface thread).
class KQFLOWS_EXPORT KQSyncJob : public KQCompareJob
{
public:
    explicit KQSyncJob(KQSyncOptions& options);
    KQCompareOutcome run(KQCompareProgress& progress, KQCompareStop& stop) override;
    // "Synchronization Error"; empty when the report is written (the failure is there).
    QString errorCaption() const override;
    // What KQPrepareSingleSynchro answered.
    int result() const { return m_result; }

private:
    KQSyncOptions& m_options;
    KQComparisonOptions m_compare;
    int m_orderFieldChoice = 0;
    int m_result = 0;
};
