#pragma once
// The write-back of the rows edited in the record details: each edited side's one UPDATE run on
// that side's connection, in a transaction where the connection gives one, its changed rows
// checked against the rows the statement was built for, and the commits checked. Data code: it
// shows nothing and touches no list; it tells the caller which sides' changes are now in the
// database, so that only their list rows are rewritten.

#include "core/runoutcome.h"
#include "kqsync_export.h"
#include "sync/rows/rowchange.h"

#include <QString>

#include <cstdint>
#include <vector>

class KQConnection;
class KQRow;
class KQTableInfo;

// The edited row the UPDATE builder reads: one cell per value with its kind (NULL as NULL, bytes
// as their hexadecimal text), and a cell that was not read (notRead[i], where given) as not
// read, so that the builder leaves it out.
KQSYNC_EXPORT void KQMakeEditedRow(const std::vector<KQValue>& cells,
                                   const std::vector<bool>& notRead, KQRow* out);

// Runs one statement on the descriptor's connection: 1 when it ran and changed exactly
// expectedRows rows; 0 with the error text and the failing statement (for a wrong row count the
// statement and "%d rows were affected, %d expected.") otherwise, the trace line written. Also 0
// (and no error) without a descriptor, a connection, an open database or a statement.
KQSYNC_EXPORT int KQExecEditedStatement(KQTableInfo* table, const QString& sql,
                                        const std::vector<KQBoundValue>& bind,
                                        std::int64_t expectedRows, QString* errorText,
                                        QString* errorSql, KQConnection* on = nullptr);

// One side of a write-back.
struct KQSYNC_EXPORT KQEditedSide
{
    bool edited = false;
    KQTableInfo* table = nullptr;
    // The builder's statement (Ready): its text with "?" markers, values and expected rows.
    const KQRowStatement* statement = nullptr;
    // Set: the text the user edited in the preview, run as it stands with no parameters (the
    // statement's expected rows still hold).
    bool useText = false;
    QString text;
};

enum class KQEditOutcome
{
    NotRun,     // not edited, or not reached after a failure
    Applied,    // the change is in the database (committed or autocommitted)
    RolledBack, // it ran and was rolled back (the server undid it)
    Kept,       // it ran, and the rollback could not undo it (a table without transactions):
                // the change is in the database
    Failed      // it failed (and no transaction held it)
};

struct KQSYNC_EXPORT KQWriteEditedResult
{
    KQEditOutcome outcome[2] = {KQEditOutcome::NotRun, KQEditOutcome::NotRun};
    bool saved[2] = {false, false}; // the side's change is now in the database
    // A Kept side: why its change stays ("the table 'x' keeps each change at once (engine
    // Aria)").
    QString keptText[2];
    int failingSide = -1;           // -1: every edited side applied
    QString errorText;              // the driver's text, or "Application can not execute ..."
    QString statement;              // the failing statement (and the row count's sentence)
    // Whether both sides ran on the left connection (two tables of one SQLite file).
    bool sharedConnection = false;
    // The side's COMMIT lost its session: whether its change stays is not known.
    bool notKnown[2] = {false, false};
    // How the write-back ended, in changes (one an edited side): finished or failed, the edited
    // sides planned, the changes that stand, what each side that does not stand holds. Filled
    // where the write-back ends.
    KQRunOutcome run;
    bool Ok() const { return failingSide < 0; }
    // The error dialog's details: the statement, then which side stays saved.
    QString Details() const;
};

// Whether the two connections are SQLite connections to one file (canonical paths compared).
KQSYNC_EXPORT bool KQSameSqliteFile(const KQConnection* left, const KQConnection* right);

// The statement as the preview shows it: each "?" marker (outside string literals and quoted
// names) replaced by its value's literal in the target DBMS's own form.
KQSYNC_EXPORT QString KQStatementLiteralText(const KQRowStatement& statement,
                                             const KQConnection& target);

// Whether the column is the SQLite table's row id under another name (its one primary-key
// column, declared INTEGER): changing it changes the row's _ROWID_. False for other DBMSs.
KQSYNC_EXPORT bool KQIsSqliteRowIdAlias(KQConnection* connection, const QString& table,
                                        const QString& column);

// Runs the edited sides in order (left, then right), each in a transaction where its connection
// allows one, and stops at the first failure: the side that failed is rolled back, and so is
// every side that ran before it and is still in a transaction (a side whose table keeps each
// change at once, KQGetTableUndo, keeps it: Kept and saved); the other side is not run. When
// all ran, the transactions are committed in the same order and each commit is checked: a failed
// commit rolls that side back and every side not yet committed. Sides that autocommitted keep
// their change and are reported saved. Two SQLite tables of one file run on the left connection
// in its one transaction.
KQSYNC_EXPORT KQWriteEditedResult KQWriteEditedRows(const KQEditedSide& left,
                                                    const KQEditedSide& right);
