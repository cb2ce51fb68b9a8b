#pragma once
// The pieces the single-row copy, the batched texts and the copy of marked rows share (inside
// the library).

#include "sync/rows/rowchange.h"

#include <QString>

#include <cstddef>
#include <vector>

class KQConnection;
struct KQRowSyncResult;

namespace kqrowsync {

extern const QString kCantExecute;

// Runs a built statement on the target (the executed half of KQSynchronizeDataRows): r.ok when
// it changed exactly the rows its builder confirmed, else r's error says why.
void RunBuilt(const KQRowChangeArgs& args, KQConnection* target, const KQRowStatement& st,
              KQRowSyncResult& r);

// Where the rows of a run go several a statement: in the run's transaction, on a base table
// whose changes a rollback undoes and where one statement of several rows answers with the rows
// the statements of each would have changed (KQRowCountsAddUp; MariaDB in a strict sql_mode,
// SQLite from the version that has UPDATE ... FROM). Each statement of a row must pin its row
// (an INSERT, or a condition on a unique key), so that the rows a statement of several changed
// say whether each row's own statement changed its row.
struct BatchRules
{
    bool inserts = false;
    bool deletes = false;
    bool updates = false;
    // UPDATEs joined on a table of their rows' values (UPDATE ... FROM; MariaDB a table of
    // several); PostgreSQL also takes the rows' own statements in one text, each answering on
    // its own: the form of the UPDATEs that cannot join.
    bool updateByJoin = false;
    bool updateInOneText = false;
    // SQLite (from 3.38, which has ->>): the joined rows' values go as one JSON text. A SQLite
    // DELETE joins its rows' values too, and deletes the rows found by their row id under this
    // name (one of its names no column of the table takes; empty: none is free, and the rows'
    // conditions go joined by OR).
    bool rowsAsJson = false;
    QString rowIdName;
};

// A row whose statement waits to go with others.
struct BatchRow
{
    int row = -1;
    KQRowStatement st;
};

// A statement of several rows takes up to this many rows, and as many markers as the target's
// driver can describe (KQMostStatementMarkers).
constexpr size_t kBatchRows = 1000;
// SQLite refuses an expression deeper than 1000 (its default SQLITE_MAX_EXPR_DEPTH); the rows
// of a DELETE joined by OR nest one deeper each.
constexpr size_t kSqliteOrRows = 500;

// The one statement of the rows (statements of one text, by BatchRules) and its values in
// order; empty where they cannot go together. *arrays keeps the values a PostgreSQL join binds.
QString JoinedText(const KQConnection& target, const QString& name, bool byJoin,
                   const BatchRules& rules, const std::vector<BatchRow>& rows,
                   std::vector<KQBoundValue>* bind, std::vector<KQValue>* arrays);

// Whether the UPDATE (or DELETE, on PostgreSQL and MariaDB) joins on the values of its rows.
// Each row's condition is then read before any row changes: a row that writes a column of a
// unique key could be found otherwise than by its own statement after the rows before it, so
// it never joins.
bool Joins(const BatchRules& rules, const KQRowChangeArgs& args, const KQRowStatement& st);

// Whether the row's statement may wait to go with the next rows' statements.
bool Joinable(const BatchRules& rules, const KQRowChangeArgs& args, const KQRowStatement& st);

} // namespace kqrowsync
