#pragma once
// Copy of data rows from one result list to the other side's table: the executor of one row
// pair (UPDATE, INSERT or DELETE by the pair's marks), the script that takes the statements in
// SQL-only mode, the copy of every marked row in one transaction, and the list change after a
// copy. Data code: the copy runs on a worker and touches no list; the caller applies the lists'
// changes on the user-interface thread afterwards.

#include "controls/recordgridmodel.h"
#include "core/lists/rowmark.h"
#include "core/runoutcome.h"
#include "kqsync_export.h"
#include "sync/rows/rowchange.h"

#include <QTemporaryFile>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class KQLongOperationContext;

// The temporary script of SQL-only copies.
inline constexpr char KQ_SYNC_SCRIPT_NAME[] = "~VYMSQLSynTemp.txt";
// The script's path in the folder (a "/" between them when the folder has none at its end).
KQSYNC_EXPORT QString KQSyncScriptPath(const QString& folder);

// The script of an SQL-only copy: each statement followed by ";\r\n", UTF-8, every write
// checked. The statements go to a new temporary file beside the script's name; Close puts that
// file in the name's place (rename, so a symbolic link there is replaced, never followed, and a
// reader never sees half a script) once a statement was written. A copy that wrote nothing
// leaves the file at the name as it was. With a target DBMS set, the script is for that DBMS's
// own client: the head of KQClientScriptHead before the first statement, its tail at Close.
class KQSYNC_EXPORT KQScriptSink
{
public:
    KQScriptSink();
    virtual ~KQScriptSink();
    KQScriptSink(const KQScriptSink&) = delete;
    KQScriptSink& operator=(const KQScriptSink&) = delete;

    // Makes the temporary file beside the path; false with the system's error text (also for
    // a path that names a folder). Nothing is written at the path yet.
    bool Open(const QString& path);
    // Ends the script: after at least one statement, and when every write went through, the
    // script takes the path's place; false only when that failed (error text set). A script
    // that failed to write or wrote nothing leaves the path as it was. The temporary file goes.
    bool Close();
    // The DBMS the script is for (KQ_DB_...), set before the first statement (the statement
    // writers that fill a sink write their values with KQLiteralFor::Client).
    void SetTarget(int dbType) { m_dbType = dbType; }
    // The run that writes the script failed: Close leaves the path as it was.
    void Abandon() { m_failed = true; }
    // The script's path (also before it was made).
    QString Path() const { return m_path; }
    // True once Close put a script at the path.
    bool Written() const { return m_written; }
    // The error of the last step that failed.
    const QString& ErrorText() const { return m_error; }
    // The statement and ";\r\n" (";\r\n" alone for an empty statement); false when the write
    // failed, with the error text set.
    virtual bool WriteStatement(const QString& statement);
    // The text as it stands and "\r\n" (statements that end in ";" already); false when the
    // write failed, with the error text set.
    bool WriteLine(const QString& text);

protected:
    // Writes the bytes whole; false with the error text set.
    virtual bool Write(const QByteArray& bytes);
    QString m_error;

private:
    // The head before the first statement (a text that starts with CREATE, ALTER or DROP
    // makes it a script of definitions).
    bool WriteHead(const QString& first);
    int m_dbType = 0;
    std::unique_ptr<QTemporaryFile> m_file;
    QString m_path;
    int m_statements = 0;
    bool m_failed = false;
    bool m_written = false;
};

// What one row pair's copy did.
struct KQSYNC_EXPORT KQRowSyncResult
{
    int ok = 0;           // 1 handled (or nothing differed), 0 failed, refused or skipped
    bool refused = false; // the user said No (or cancelled the preview): not an error
    bool skipped = false; // the marks call for no statement: nothing ran, the pair is not copied
    bool executed = false;
    KQRowChangeKind kind = KQRowChangeKind::None;
    QString statement; // the statement built (literals in a script, "?" markers executed)
    QString errorText; // the failure's text
    QString errorSql;  // the failing statement (or "Can not find row ...")
};

// Builds and runs (or writes to the script) the statement of args.row by the two rows' marks:
// source 111000 or 111 against 111000 an UPDATE, 222000 or 222 against 333000 an INSERT,
// 333000 or 333 against 222000 a DELETE, 999000 or 999 (a pair edited in the record details
// that still differs) against 999000 an UPDATE; any other pair is skipped, not copied. An
// executed statement must change exactly the rows the builder confirmed. No list changes here.
KQSYNC_EXPORT KQRowSyncResult KQSynchronizeDataRows(const KQRowChangeArgs& args,
                                                    KQScriptSink* script);

// The change the pair of row marks asks of the target (the statement KQSynchronizeDataRows
// builds): Update, Insert (the target gains the row), Delete (it loses it) or None.
KQSYNC_EXPORT KQRowChangeKind KQCopyRowChange(const KQGridData* sourceList,
                                              const KQGridData* targetList, int row);

// The target row takes the source row's cells with their kinds (the common columns when the
// counts differ); both rows are marked 0, or 111000 when the column counts differ.
KQSYNC_EXPORT void KQCopyRowToTarget(KQGridData* sourceList, KQGridData* targetList, int row);

// The rows a copy works on, taken out of the two lists before the copy starts, so that the
// copy's worker reads none of the lists the user interface shows.
struct KQSYNC_EXPORT KQRowsSnapshot
{
    KQGridData left;
    KQGridData right;
    std::vector<int> rows; // the lists' row of each snapshot row
};
// Copies the columns, key names and the given rows (cells with their kinds, marks, key values)
// of both lists; rows outside either list are left out.
KQSYNC_EXPORT std::unique_ptr<KQRowsSnapshot>
KQTakeRowsSnapshot(const KQGridData& left, const KQGridData& right, const std::vector<int>& rows);

// A copy of marked rows to one side.
struct KQSYNC_EXPORT KQCopyRowsJob
{
    KQTableInfo* left = nullptr;
    KQTableInfo* right = nullptr;
    const KQGridData* leftList = nullptr;
    const KQGridData* rightList = nullptr;
    int direction = 2;              // 1 to the left (from the right list), 2 to the right
    std::vector<int> rows;          // the rows to copy, ascending
    KQScriptSink* script = nullptr; // null: executed on the target
    // Progress and stop; may be null. The statements the copy runs are registered with it, so
    // that a stop cancels a statement that waits, where the target's driver allows it.
    KQLongOperationContext* context = nullptr;
    // On a MariaDB target (its driver cannot cancel a running statement): the longest wait for
    // a lock held by another session, in seconds, set for the run's session and put back
    // afterwards; such a wait ends as the row's error. 0 leaves the session's own. (The SQLite
    // driver ends such a wait itself after its data source's Timeout.)
    int lockWaitSeconds = 20;
    // Passed to the builders (tests, the delete preview).
    std::function<void()> afterCount;
    std::function<bool(QString*)> deletePreview;
};

struct KQSYNC_EXPORT KQCopyRowsResult
{
    int result = 1;        // 0: a row failed
    std::vector<int> done; // the rows whose change holds (committed, autocommitted or written),
                           // ascending
    int marked = 0;        // the rows asked for
    int failingRow = -1;
    QString errorText;
    QString statement;
    bool rolledBack = false; // the run's changes were rolled back (the server undid them)
    // After a failure whose rollback did not undo the rows that ran (a table without
    // transactions): why they stay ("the table 'x' keeps each change at once (engine Aria), so
    // they stay."); those rows are in done. After a rollback that undid them but not what the
    // table's triggers wrote into tables without transactions: what those keep.
    QString keptText;
    // The session was lost during the COMMIT: the rows that ran (none is in done), else -1.
    int ranNotKnown = -1;
    bool stopped = false;    // Stop, or No to a confirmation
    bool userStop = false;   // the context's stop was seen (not a No)
    // How the run ended, in rows: finished, stopped (Stop or a No) or failed; the marked rows
    // planned, the rows that stand in the target (or in the script); what the target holds.
    // Filled where the run ends; the lists, the status line and the messages follow it.
    KQRunOutcome outcome;
    // The error dialog's text: the error, then how far the copy got.
    QString Message() const;
};

// Copies the rows, every DELETE first, then every UPDATE, then every INSERT (each kind in list
// order; a script gets them so too), so that a key a row gives up is free before another row
// takes it. Executed in one transaction on the target where the target's connection gives one:
// a failing row rolls it back (nothing done; where the target table keeps each change at once,
// KQGetTableUndo, the rows that ran stay and are done, keptText says so), a stop or a No between rows commits what ran, a
// stop that cancelled a running statement rolls back. Without a transaction each row commits on
// its own. Every way out of the run (also an exception, which becomes the
// run's error) ends the transaction. The catalog columns of both tables are read once for the
// run.
KQSYNC_EXPORT KQCopyRowsResult KQCopyMarkedRows(const KQCopyRowsJob& job);
