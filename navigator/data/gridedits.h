#pragma once
// The new records of a data grid that are not in the table yet (row mark 999990). The grid
// appends them; every path that would discard the rows (a tab change, Refresh, another object,
// a connection closing, the workspace closing, the program ending) first asks about each of
// them in row order, so that no typed record is lost without a word.

#include "core/runoutcome.h"
#include "kqnavdata_export.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class KQConnection;

class KQNAVDATA_EXPORT KQGridEditLedger
{
public:
    // A new record being edited at the row.
    void Add(int row);
    // The record left the ledger: written to the table, or discarded by the user.
    void Remove(int row);
    bool IsPending(int row) const;
    // The pending records' rows in row order.
    const std::vector<int>& Pending() const { return m_rows; }
    bool IsEmpty() const { return m_rows.empty(); }
    void Clear() { m_rows.clear(); }

private:
    std::vector<int> m_rows;
};

// The answer to "Do you want to save the new record?".
enum class KQPendingAnswer
{
    Save,
    Discard,
    Cancel
};

// Asks about every pending record in row order: Save writes it (insert true: it leaves the
// ledger; false: the action stops with it and the later records still pending), Discard drops
// it (discard is told, no second question), Cancel stops. True when no record is left pending.
KQNAVDATA_EXPORT bool KQReleasePendingRecords(KQGridEditLedger& ledger,
                                              const std::function<KQPendingAnswer(int row)>& ask,
                                              const std::function<bool(int row)>& insert,
                                              const std::function<void(int row)>& discard);

// How one write of the grid ended (a new record's INSERT, a row's DELETE).
struct KQNAVDATA_EXPORT KQGridWrite
{
    bool ok = false;
    QString error;   // the driver's text, then what the table holds after a failure
    QString details; // the statement (and the row count's sentence)
    // Finished or failed; the rows planned (the rows the statement was built for) and those that
    // stand in the table; what it holds.
    KQRunOutcome outcome;
};

// Runs one statement of the grid through run (true when it ran, with the rows it changed, or
// false with the error) in a transaction where the connection gives one, with values a column
// cannot hold refused. A changed-row count other than expectedRows (-1: one row, not checked)
// fails it, and so does a failed COMMIT. A failure before the COMMIT was sent is rolled back (a
// session lost then was rolled back by the server: nothing of it stands); only a session lost
// during the COMMIT leaves the change not known. A table that keeps each change at once keeps
// what the statement changed, counted as standing. A wait for another session's lock ends after
// KQGridLockWaitMs (PostgreSQL lock_timeout, MariaDB innodb_lock_wait_timeout for the write); on
// SQLite, where a write waits for every other transaction of the file, a write while the SQL
// console holds a transaction open is refused at once, with the reason.
KQNAVDATA_EXPORT KQGridWrite
KQRunGridWrite(KQConnection* connection, const QString& sql, std::int64_t expectedRows,
               const std::function<bool(std::int64_t* affected, QString* error)>& run);

// The longest a grid write waits for another session's lock before it fails (10 s unless set).
KQNAVDATA_EXPORT void KQSetGridLockWaitMs(int milliseconds);
KQNAVDATA_EXPORT int KQGridLockWaitMs();
// Why a write is refused, or waited in vain, while the SQL console holds a transaction open.
KQNAVDATA_EXPORT QString KQConsoleTransactionText();
