#pragma once
// The check every run of a virtual table's definition passes (the grid and its count, the
// comparison and its count, the backup, the migration, the wizard's Test). A definition comes
// with the workspace, which may have come from elsewhere, so before anything of it runs:
//   - it is one statement, read by the shared scanner as the connection's server reads it at
//     that moment (its string rules read again first); one that holds a second statement
//     (SELECT 1; DELETE FROM t) is never sent, whatever a driver would do with it;
//   - it is a query (SELECT, WITH or VALUES) that sends its rows nowhere (no INTO);
//   - the DBMS itself confirms that it only reads: SQLite's own library prepares it on the
//     connection's database file and answers that the one statement is read-only; PostgreSQL
//     and MariaDB run it inside a read-only transaction that is rolled back, and its session's
//     settings are the same afterwards.

#include "core/sqltext/sqldialect.h"
#include "dbaccess/odbc/dberror.h"
#include "kqdbaccess_export.h"

#include <QString>

#include <sql.h>

#include <memory>

class KQConnection;
struct sqlite3;

// True when the text is one statement in the dialect (blanks, comments and ';' may follow it);
// an empty text passes (the callers say there is no definition). Otherwise false with the
// message in *error, naming the virtual table when a name is given. The text alone: nothing is
// asked of a server.
KQDBACCESS_EXPORT bool KQCheckVirtualTableStatement(const QString& text,
                                                    const KQSqlDialect& dialect,
                                                    const QString& name, QString* error);
// The whole check on the connection: the text checked by the session's rules as they are now
// (KQConnection::ReadSqlDialect), then confirmed as a read (KQConfirmStatementReads).
KQDBACCESS_EXPORT bool KQCheckVirtualTableStatement(const QString& text, KQConnection* connection,
                                                    const QString& name, QString* error);

// What the DBMS answered about one statement.
struct KQReadConfirmation
{
    bool confirmed = false;
    // Why it is not run, as the end of a sentence ("it is not a query ..."); empty when
    // confirmed.
    QString why;
    // The driver's record when the server refused the statement or the check itself.
    odbc::DiagRecord driver;
};

// Asks the DBMS behind a connection handle whether the statement (one statement, as
// KQSingleStatement gives it) only reads, as the header says; on PostgreSQL and MariaDB it must
// also be one statement by every setting of their string rules. The handle must have no
// transaction open (it is refused otherwise); its attributes are as before afterwards. Without
// a handle, and on a DBMS other than SQLite, PostgreSQL and MariaDB/MySQL, only the text is
// looked at (a query that sends its rows nowhere).
KQDBACCESS_EXPORT KQReadConfirmation KQConfirmStatementReads(SQLHDBC handle,
                                                             const QString& statement,
                                                             const KQSqlDialect& dialect);

// The SQLite part of KQConfirmStatementReads, on a database open in SQLite's own library: the
// text checked alone, then prepared there; confirmed when it is one statement that reads.
KQDBACCESS_EXPORT KQReadConfirmation KQConfirmSqliteStatementReads(sqlite3* db,
                                                                   const QString& statement,
                                                                   const KQSqlDialect& dialect);

// Where a confirmed definition is then read: a session of its own on a PostgreSQL or MariaDB
// data source whose every transaction is read-only (a definition that would write only on a
// later run, or only outside a read-only transaction, writes nothing there either); the
// connection itself on another DBMS (*own stays null). False with the reason in *error when
// that session cannot be opened.
KQDBACCESS_EXPORT bool KQOpenVirtualTableSession(KQConnection* connection,
                                                 std::unique_ptr<KQConnection>* own,
                                                 QString* error);

// The sentence a refusal shows: "The virtual table '<name>' is not run: <why>" ("The statement"
// without a name), with the driver's record where there is one.
KQDBACCESS_EXPORT QString KQReadRefusalMessage(const QString& name,
                                               const KQReadConfirmation& answer);
