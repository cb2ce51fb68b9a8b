#pragma once
// One run of the SQL console: the editor's text cut into statements and each run in turn on the
// console's own session of the side's data source, optionally inside one transaction. On
// PostgreSQL the statements go through the connection's console session (libpq,
// KQConnection::ConsoleSession) exactly as they were cut, not through the driver, which would
// read them again by rules of its own; elsewhere through a companion ODBC connection
// (KQConnection::ConsoleConnection). Either way a transaction the user opens stays the
// console's: the grid's writes on the data source run on the connection's own session. The text is
// cut one statement at a time by the session's rules, read again after each statement on PostgreSQL and MariaDB (a SET of
// standard_conforming_strings or sql_mode counts for the rest of the script); a SQLite
// statement goes with its comments blanked. Every statement goes the same way: it
// is executed, and the result columns it describes decide whether rows are read (any statement
// that answers rows, whatever its first word) or its count of changed rows is shown. Rows go to
// the console in batches (up to 1000 rows or 50 ms each, at most four waiting to be taken),
// every cell exactly as read with its kind. After an error the console is asked whether to go
// on; the run waits for the answer, which Stop gives as No.
//
// Stop (any thread) cancels the running statement where the driver survives it and otherwise
// lets it end; the run then stops before the next statement, and a transaction of the run is
// rolled back, so nothing of a script the user asked to run as one transaction is committed.
// No widget is touched here: the sink's functions run on the run's thread and must only queue
// their work for the user interface.
#include "core/sqltext/sqldialect.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/undo.h"
#include "kqnavdata_export.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

class KQConnection;
class KQPgConsoleSession;
class KQRowStore;
class KQTableInfo;

// The console's prefilled query of a table or view: "SELECT", CR LF, its enabled fields quoted
// and joined by ", " (a CR LF after the field at index 3, 6, ... of the whole field list unless
// it is the last one; a view's "a.b" as two quoted names), CR LF, "FROM", CR LF, the qualified
// name; then CR LF and " ORDER BY <list> " with the connection's order suffix when the
// descriptor has ORDER BY fields or, with automatic set, a primary key or unique index made of
// enabled fields. Empty without an open connection or a name.
KQNAVDATA_EXPORT QString KQBuildDefaultConsoleQuery(const KQTableInfo& table, int automatic);

class KQNAVDATA_EXPORT KQConsoleRun
{
public:
    static constexpr int kMaxInFlight = 4;
    static constexpr int kBatchRows = 1000;
    static constexpr int kBatchMilliseconds = 50;
    static constexpr int kStatusMilliseconds = 100;

    // How the run ended.
    enum class End
    {
        Finished, // every statement was run (some may have failed and been passed over)
        Declined, // No to the question after an error
        Stopped   // Stop (or closing)
    };

    // What the run hands to its console, on the run's thread.
    struct Sink
    {
        // A statement with result columns starts: the list is emptied and gets these columns.
        std::function<void(const std::vector<KQFieldInfo>& columns)> columns;
        // A batch of its rows; the console appends it and then calls BatchTaken.
        std::function<void(KQRowStore&& batch)> rows;
        // The status text changed.
        std::function<void(const QString& status)> status;
        // A statement failed: the console asks "<error>\r\n Continue?" and calls Answer. The
        // run waits for the answer (or a Stop).
        std::function<void(const QString& error)> question;
    };

    // The text, the connection and the transaction choice are taken when the run is made.
    KQConsoleRun(KQConnection* connection, QString text, bool transaction);
    ~KQConsoleRun();
    KQConsoleRun(const KQConsoleRun&) = delete;
    KQConsoleRun& operator=(const KQConsoleRun&) = delete;

    void SetSink(Sink sink) { m_sink = std::move(sink); }

    // Runs every statement (on the worker thread); once only.
    void Run();
    // Asks the run to end (any thread): the running statement is cancelled where the driver
    // survives it, a waiting question is answered No.
    void Stop();
    bool StopRequested() const { return m_stop.load(); }
    // The answer to the question after an error: true goes on with the next statement.
    void Answer(bool goOn);
    // One batch handed over has been appended by the console.
    void BatchTaken();

    // After Run.
    End GetEnd() const { return m_end; }
    int GetCompleted() const { return m_completed; }
    // Statements sent to the server (failed ones included).
    int GetExecuted() const { return m_executed.load(); }
    // Whether the run's transaction was begun, and how it ended.
    bool TransactionBegun() const { return m_transactionBegun; }
    bool Committed() const { return m_committed; }
    bool RolledBack() const { return m_rolledBack; }
    // Whether the console's session was left inside a transaction (a BEGIN of the user's).
    bool TransactionOpen() const { return m_transactionOpen; }
    QString GetStatus() const;
    // PostgreSQL: the server's notices and warnings of the run ("NOTICE: text"), which end its
    // status.
    const QStringList& GetNotices() const { return m_notices; }

    // The statements of a text: comment lines blanked, cut at ';' outside quotes, comments and
    // BEGIN ... END blocks as the session's server reads them (the connection's dialect),
    // trimmed, empty ones left out.
    static QStringList Statements(const QString& text, const KQSqlDialect& dialect);
    // "%d rows affected" ("1 row affected"), or "execution was successful" for an unknown count
    // (-1).
    static QString AffectedText(long long count);
    // "%d rows" ("1 row"): the rows a result set has shown.
    static QString RowsText(long long count);
    // "%d commands completed" ("1 command completed").
    static QString CompletedText(int completed);
    // Said after the status of a run that leaves the console's session inside a transaction.
    static QString OpenTransactionText();
    // Said before the status of a run whose lost PostgreSQL console session was opened again.
    static QString ReopenedText();
    static QString RolledBackText();
    // The status after the run's transaction was rolled back (stopped, or No after an error):
    // standing commands the server had committed at the statement committedAt (MariaDB commits
    // at DDL; a COMMIT of the user's) are named as standing.
    static QString RolledBackText(bool stopped, int standing, const QString& committedAt);
    // A run Stop ended outside a transaction: how many commands had completed (their changes
    // stay) and, for a query stopped while its rows were read, how many it showed.
    static QString StoppedText(int completed, long long rowsShown = -1);
    // The status after a rollback that did not undo everything (a table without transactions
    // kept its changes, or the rollback failed).
    static QString NotUndoneText(KQRollback how);

    class RowSource; // the rows of one answer (a recordset or the libpq session)

private:
    void RunStatements();
    // Whether the session is still inside the run's transaction (PostgreSQL as libpq tells,
    // MariaDB/MySQL by @@in_transaction, SQLite by its database handle; true where it cannot be
    // told).
    bool SessionInTransaction();
    void SettleDriverTransaction();
    // 1 done; 0 failed with the error text; -1 stopped.
    int Execute(const QString& statement, QString* error);
    // The same on the PostgreSQL console's own session.
    int ExecutePg(const QString& statement, QString* error);
    // Runs one statement's body: a failure becomes its error text (0), a Stop during it -1.
    int Guarded(QString* error, const std::function<int()>& body);
    int ReadRows(const std::vector<KQFieldInfo>& columns, RowSource& source, QString* error);
    // The session's rules for the text, read again (the driver's session or the console's).
    KQSqlDialect ReadDialect();
    bool BeginTransaction();
    bool CommitTransaction();
    KQRollback RollbackTransaction();
    bool Ask(const QString& error);
    void SetStatus(const QString& text);
    void Deliver(KQRowStore&& batch);

    KQConnection* m_connection = nullptr;
    // PostgreSQL: the console's libpq session (the connection's), null for the ODBC route.
    KQPgConsoleSession* m_pg = nullptr;
    // Otherwise the console's own ODBC session (KQConnection::ConsoleConnection).
    KQConnection* m_db = nullptr;
    QString m_text;
    bool m_transaction = false;
    Sink m_sink;

    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock; // the running recordset, the answer, batches, the status
    std::condition_variable m_wake;
    KQRecordset* m_running = nullptr;
    bool m_pgRunning = false; // a statement runs on m_pg
    int m_answer = -1; // -1 none yet, 0 No, 1 Yes
    int m_inFlight = 0;
    QString m_status;

    End m_end = End::Finished;
    int m_completed = 0;
    long long m_stoppedRows = -1; // the rows a query Stop ended had shown, when it had any
    std::atomic<int> m_executed{0};
    bool m_transactionBegun = false;
    bool m_committed = false;
    bool m_rolledBack = false;
    bool m_transactionOpen = false;
    bool m_answeredRows = false; // the last statement answered rows
    // The commands the server committed inside the run's transaction, and where.
    QString m_note; // said before the run's status (a session opened again)
    QStringList m_notices;
    int m_standing = 0;
    bool m_wasInTransaction = false;
    QString m_committedAt;
};
