#pragma once
// A run of writes on a PostgreSQL data source through libpq: a session of its own, opened as the
// comparison's native read opens its own, then made to read statements as the connection's
// ODBC session reads them (every setting that session set or was given by its driver, and the
// ones that change how a value is read). It stands in for the ODBC session only where nothing
// of that session's own state could change what a statement means or would block it: not while
// that session is inside a transaction, holds temporary tables or runs under another role; and
// not while the native routes are switched off (KQNativeRead::SetServersEnabled).
//
// One thread uses the session at a time; Cancel may come from any thread.

#include "kqdbaccess_export.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class KQConnection;
class KQNativeRead;

class KQDBACCESS_EXPORT KQPgWriteSession
{
public:
    // A statement's parameter: a text of no type of its own (read by the place it stands in),
    // or bytes of the given type in binary form.
    struct Param
    {
        QByteArray bytes;
        bool null = false;
        bool binary = false;
        unsigned int type = 0; // 0: unknown
    };

    // The session for the connection (PostgreSQL, open); null with the reason in *whyNot.
    static std::unique_ptr<KQPgWriteSession> Open(KQConnection* connection, QString* whyNot);
    ~KQPgWriteSession();
    KQPgWriteSession(const KQPgWriteSession&) = delete;
    KQPgWriteSession& operator=(const KQPgWriteSession&) = delete;

    // A command of the program's own (BEGIN, a savepoint, COMMIT): true when the server took
    // it, with its command tag in *tag (a COMMIT of a failed transaction answers ROLLBACK).
    bool Exec(const QString& sql, QString* error, QString* tag = nullptr);
    // One statement with its parameters ($1, $2, ...): 1 with the rows it changed in *rows (-1
    // when the server names none), 0 with the error's text in *error, -1 when the text holds
    // more than one statement (it did not run).
    int Run(const QString& sql, const std::vector<Param>& params, QString* error,
            std::int64_t* rows);
    // COPY ... FROM STDIN with its data (text form), made a piece at a time by next (it
    // appends the next piece to the buffer and answers false after the last one), each piece
    // sent while the next is made: as Run.
    int Copy(const QString& sql, const std::function<bool(QByteArray&)>& next, QString* error,
             std::int64_t* rows);
    // Cancels the running statement (any thread).
    void Cancel();
    bool InTransaction() const;
    // Whether the connection to the server was lost.
    bool Lost() const;

private:
    KQPgWriteSession() = default;
    std::unique_ptr<KQNativeRead> m_session;
};
