#pragma once
// The apply of a saved command file (a table backup or a saved synchronization) on one target
// connection: every record is run as a prepared statement with its binary parameters, inside
// one transaction where the connection has one.
//
// Rules of a run:
// - a record that does not decode (a damaged or cut file) or that is not one data statement
//   (INSERT INTO, UPDATE or DELETE FROM) ends the run: everything is rolled back, result 0;
// - every INSERT, UPDATE and DELETE must change exactly one row, else it has failed;
// - without options, and with error mode 2, the first failure ends the run and rolls back;
//   with mode 1 the run goes on and commits what succeeded; with mode 3 it goes on and commits
//   only when nothing failed; a failure that found the session gone ends the run in every mode
//   (the server rolled back what the lost session left open);
// - a stop ends the run after the current record under the same end rule;
// - synchronizedCount grows by the commands that stand at the end (without a transaction, and
//   where the rollback could not undo them, a table without transactions, the executed ones
//   stay); a session lost before COMMIT was sent was rolled back by the server (nothing
//   stands); one lost during the COMMIT leaves what stands not known, and nothing is counted;
// - a failure text ends with a line that says how far the run got: "Nothing was applied: the
//   run was rolled back.", "Nothing was applied.", "%d commands were applied.", "%d commands
//   were applied and stay applied (no transaction).", "Whether the %d commands that ran stay is
//   not known: the session was lost during the COMMIT." or "%d commands were applied; the table
//   'x' keeps each change at once (engine Aria), so they stay." (also a report line).

#include "core/sqltext/sqldialect.h"
#include "kqsync_export.h"
#include "sync/longoperation.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class KQConnection;
class KQTableInfo;
struct KQRunOutcome;
struct KQSyncOptions;

// What a command file holds, for the question before a restore.
struct KQSYNC_EXPORT KQCommandFileSummary
{
    std::int64_t commands = 0;
    std::int64_t inserts = 0;
    std::int64_t updates = 0;
    std::int64_t deletes = 0;
    QStringList tables; // as the statements name them, in order of first appearance
};

// The kind of one command text: 'I', 'U' or 'D' when the restore's strict reader takes it for
// one INSERT INTO, UPDATE or DELETE FROM of one table as the target's session reads it
// (KQReadSavedRecord; dialect: the target connection's), else 0. The table as the statement
// names it goes to *table.
KQSYNC_EXPORT int KQDataCommandKind(const QString& text, const KQSqlDialect& dialect,
                                    QString* table = nullptr);

// Reads the whole file before a restore: 1 when every record decodes and is one data command
// as the target's session reads it (its settings read again first; KQReadSavedRecord, with one
// "?" marker for each parameter; the counts in *summary); 0 with the reason in *error (a file
// that cannot be read, a damaged record, or "The file '%s' cannot be restored: record %d is not
// a data command of one table: <its first words>"). A restore runs each record as the
// statement built again from its parts, so no record can change the session's rules for the
// records after it.
KQSYNC_EXPORT int KQScanCommandFile(const QString& path, KQConnection& target,
                                    KQCommandFileSummary* summary, QString* error);

// The apply of a file on the target's connection: withProgress 1 runs it under the installed
// long-operation dialog (kind 22; on this thread without one). 1 when the whole file was
// applied (or a stop ended it: *outcome tells which); 0 with the reason in *errorText and the
// failed statement (binary parameters written in as literals) in *errorSql. *outcome (may be
// null) gets how the run ended and how many commands stand; its planned count is the caller's.
KQSYNC_EXPORT int KQApplySavedSql(KQTableInfo* target, const QString& fileName, int withProgress,
                                  QString* errorText, QString* errorSql, KQSyncOptions* options,
                                  KQRunOutcome* outcome = nullptr);

// The work: args.firstTable is the target, args.file the open file (read from its position),
// args.stop, args.errorText and args.errorStatement as given. The context (may be null) gets
// the percent progress, may stop the run and cancel a long statement, and gets the error.
// *outcome (may be null) gets how the run ended, what stands and why.
KQSYNC_EXPORT int KQApplySavedSqlProcedure(const KQAutoCopyArgs& args, KQSyncOptions* options,
                                           KQLongOperationContext* context,
                                           KQRunOutcome* outcome = nullptr);

// The job of kind 22 over KQApplySavedSqlProcedure.
class KQSYNC_EXPORT KQApplyJob : public KQLongOperation
{
public:
    explicit KQApplyJob(KQSyncOptions* options, KQRunOutcome* outcome = nullptr)
        : m_options(options), m_outcome(outcome)
    {
    }
    int run(KQLongOperationContext& context) override;

private:
    KQSyncOptions* m_options;
    KQRunOutcome* m_outcome;
};

// The statement as a reader sees it: each "?" marker outside a literal replaced by its
// parameter as the connection's binary literal (NULL for a parameter without a value).
KQSYNC_EXPORT QString KQShowCommandText(const QString& text,
                                        const std::vector<class KQFldDataBinaryInfo>& params,
                                        const KQConnection& connection);
