#pragma once
// Whether a table's changes can be undone, asked before a run writes, and what a failed run's
// rollback left in it.
//
// On MariaDB/MySQL the table's engine decides: MyISAM, Aria, MEMORY, CSV and ARCHIVE tables keep
// every statement at once; a ROLLBACK afterwards succeeds, undoes nothing there and is answered
// with warning 1196. Every writer asks KQGetTableUndo before it writes and words its outcome
// with KQRollbackOutcome, so that nothing is reported as undone that the server kept.

#include "kqdbaccess_export.h"

#include <QString>

class KQConnection;

struct KQDBACCESS_EXPORT KQTableUndo
{
    enum State
    {
        Undoable,     // a rollback undoes the run's changes (engine with transactions)
        KeepsChanges, // every change holds at once (engine without transactions)
        Unknown       // cannot be told (a view whose base tables cannot be listed)
    };
    State state = Undoable;
    // The engine as the server names it ("Aria"); for a view the engines of its base tables
    // ("InnoDB, MyISAM"); empty where the DBMS has none.
    QString engine;
    // The table as the user knows it (the name given).
    QString table;

    bool CanUndo() const { return state == Undoable; }
    // "the table 'x' keeps each change at once (engine Aria)"; for Unknown "the table 'x' may
    // keep each change at once (engine unknown)"; empty when the table can undo.
    QString KeepsText() const;
};

// The undo ability of a table (or view) of the connection, named as the writers name it
// (unqualified; the connection's qualifier, KQGetQualifier, says where it lives). MariaDB/MySQL:
// information_schema.TABLES.ENGINE with information_schema.ENGINES.TRANSACTIONS; a view: the
// engines of its base tables (information_schema.VIEW_TABLE_USAGE), Unknown where the server
// cannot list them; a table it cannot find is Unknown. PostgreSQL and SQLite: Undoable. Other
// DBMSs: Undoable when the connection can run transactions, KeepsChanges otherwise. Traced.
KQDBACCESS_EXPORT KQTableUndo KQGetTableUndo(KQConnection* connection, const QString& table);

// How a rollback ended (KQConnection::RollbackWork).
enum class KQRollback
{
    Undone,        // the server undid the transaction's changes
    NotUndone,     // it answered that some tables could not be rolled back (warning 1196)
    NoTransaction, // no transaction was open: every statement had committed on its own
    Failed         // the rollback failed (a lost session): what holds is not known
};

// Whether the run's changes to the table are gone after the rollback: where the server undid
// them and the table can undo (an Unknown table counts as undone only when the server answered
// without warning 1196). A table with transactions is undone also where the warning came: the
// changes that stay are those of other tables without transactions (a trigger's log), which
// KQKeptElsewhereText names.
KQDBACCESS_EXPORT bool KQChangesUndone(const KQTableUndo& undo, KQRollback rollback);

// A rollback asked before COMMIT was sent: a session lost by then (Failed) took its transaction
// with it, since the server rolls back what a session leaves open, so nothing of it stands
// (Undone). Any other answer is given back as it is. After a COMMIT that failed, a lost session
// leaves the outcome not known, and the answer is not to be passed through here.
KQDBACCESS_EXPORT KQRollback KQRollbackBeforeCommit(KQRollback rollback);

// For a rollback answered with warning 1196 on a table that can undo (its own changes are gone):
// what stays, "the tables without transactions 'a', 'b' keep what the triggers of 'x' wrote"
// (MariaDB/MySQL: the tables of its database without transactions that its triggers name), or
// "tables without transactions keep what the run wrote into them" where none is found. Empty
// for any other rollback or table.
KQDBACCESS_EXPORT QString KQKeptElsewhereText(KQConnection* connection, const KQTableUndo& undo,
                                              KQRollback rollback);

// What a failed statement ended, asked right after it failed (its error read through
// KQGetOdbcErrorText, which keeps the driver's native code on the connection).
enum class KQFailureEnded
{
    Statement,  // the statement alone; the transaction goes on
    LockWait,   // its wait for another session's lock ran out (MariaDB 1205 where the transaction
                // goes on; SQLite's "database is locked"): the statement again would wait again
    Transaction // the server rolled the whole transaction back (MariaDB deadlock 1213; lock wait
                // 1205 under innodb_rollback_on_timeout): every earlier statement of it is undone
};
KQDBACCESS_EXPORT KQFailureEnded KQFailedStatementEnded(KQConnection* connection);
