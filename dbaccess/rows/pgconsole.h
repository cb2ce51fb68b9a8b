#pragma once
// The SQL console's session on a PostgreSQL data source, through libpq. psqlODBC reads every
// statement again before it sends it (parameter markers, escapes, where a statement ends) by
// rules of its own: an E'...' string continued after a line end, or a backslash after
// standard_conforming_strings changed, is read otherwise than the server reads it, and a '?' it
// takes for a parameter marker fails the statement or is rewritten. The console cuts its
// scripts as the server does; here each piece reaches the server as it was cut, through the
// extended protocol, which takes exactly one statement. Errors come back as the ODBC layer's,
// with their SQLSTATE.
//
// The session is opened as the comparison's native read opens its own (the data source's
// server, port, database, login and SSL mode, then its post-connection commands, in UTC with
// ISO dates) and lives as long as the connection, so that what a console run sets (SET, a
// temporary table, a transaction) stays for the next run, as it did on the driver's session.
// Inside a transaction each statement runs under a savepoint of its own that a failure rolls
// back, so that the transaction goes on after an error as it did through the driver.
//
// One thread uses the session at a time; Cancel may come from any thread.

#include "dbaccess/rows/recordset.h" // KQFieldInfo
#include "kqdbaccess_export.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class KQConnection;
class KQNativeRead;
struct pg_cancel;
struct pg_result;

class KQDBACCESS_EXPORT KQPgConsoleSession
{
public:
    // The session for the connection's data source; null with the reason in *whyNot (a data
    // source setting libpq cannot take the driver's way, or the connection failed).
    static std::unique_ptr<KQPgConsoleSession> Open(KQConnection* connection, QString* whyNot);
    ~KQPgConsoleSession();
    KQPgConsoleSession(const KQPgConsoleSession&) = delete;
    KQPgConsoleSession& operator=(const KQPgConsoleSession&) = delete;

    // Sends the statement as it stands and waits for its first answer: with columns when it
    // answers rows (read them with Next, then Finish), else with *affected (-1 when the server
    // names no count). A failure throws odbc::DbError with the server's SQLSTATE (HY008 when
    // stopRequested cancelled it).
    void Execute(const QString& statement, const std::function<bool()>& stopRequested,
                 std::vector<KQFieldInfo>* columns, long long* affected);
    // The next row of the answer; false after the last one. Throws as Execute.
    bool Next(const std::function<bool()>& stopRequested);
    // A cell of the current row: null, or its text as UTF-8 (a boolean as "1" or "0", a time
    // stamp with time zone without the session's "+00", as the driver reads them).
    bool IsNull(int column) const;
    std::string_view Text(int column) const;
    // A bytea cell's bytes (in either output form of the server) in upper-case hexadecimal,
    // appended to out; nothing for NULL.
    void AppendBytesHex(int column, std::string& out) const;
    // Ends the statement's answer (one not read to its end is cancelled).
    void Finish();
    // Cancels the running statement (any thread).
    void Cancel();

    // A command of the program's own (BEGIN, COMMIT, ROLLBACK): true when the server took it,
    // with its command tag in *tag (a COMMIT of a failed transaction answers ROLLBACK).
    bool Exec(const QString& sql, QString* error, QString* tag = nullptr);
    // The server's notices and warnings since the last call ("NOTICE: text"), in order: libpq
    // would print them to the program's standard error.
    QStringList TakeNotices();
    // Whether libpq found the session gone (the server ended it or cannot be reached).
    bool IsLost() const;
    // Whether the session is inside a transaction block (a failed one too).
    bool InTransaction() const;
    // The session's standard_conforming_strings, as the server last reported it.
    bool StandardConformingStrings() const;

private:
    KQPgConsoleSession() = default;
    void EndSavepoint(bool failed);
    void ClearRow();

    static void ReceiveNotice(void* session, const pg_result* notice);

    std::unique_ptr<KQNativeRead> m_session;
    QStringList m_notices;
    mutable std::string m_cell; // a cell's text changed from the server's (Text)
    QString m_statement;
    pg_cancel* m_cancel = nullptr;
    pg_result* m_row = nullptr; // the current row
    std::vector<unsigned int> m_types;
    bool m_rows = false;      // an answer of rows is being read
    bool m_pending = false;   // m_row is a row Next has not handed out yet
    bool m_end = false;       // the answer's last row has been read
    bool m_savepoint = false; // the running statement's savepoint is set
};
