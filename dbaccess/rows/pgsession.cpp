/*
 * Turns libpq's failures into the ODBC layer's errors and waits for results in a way that a stop
 * can interrupt. A caller sends a statement, takes its results from WaitResult until null, and
 * hands a failed one to ResultError before clearing it. Nothing is kept between calls; all state
 * is in the PGconn.
 */
#include "dbaccess/rows/pgsession.h"

#include <sys/select.h>

#include <cerrno>
#include <cstring>

namespace kqpg {

QString ConnError(PGconn* conn)
{
    return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}

odbc::DbError ResultError(PGconn* conn, const PGresult* result, const QString& sql)
{
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QString message = result && *PQresultErrorMessage(result)
                                ? QString::fromUtf8(PQresultErrorMessage(result)).trimmed()
                                : ConnError(conn);
    // A cancelled statement answers as the ODBC drivers do ("Operation canceled"), a session
    // the server ended as a lost connection.
    QString sqlState = QString::fromLatin1(state ? state : "HY000");
    // A FATAL error ends the session (its socket closes just after).
    const char* severity =
        result ? PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED) : nullptr;
    const bool fatal =
        severity && (std::strcmp(severity, "FATAL") == 0 || std::strcmp(severity, "PANIC") == 0);
    // The lost session is tested before the cancel, so it wins over the statement's own code: a
    // FATAL 57P01 becomes 08S01.
    if (PQstatus(conn) == CONNECTION_BAD || fatal)
        sqlState = QStringLiteral("08S01");
    else if (sqlState == QLatin1String("57014"))
        sqlState = QStringLiteral("HY008");
    return odbc::DbError(SQL_ERROR, {{sqlState, 0, message}}, sql);
}

PGresult* WaitResult(PGconn* conn, PGcancel* cancel, const std::function<bool()>& stopRequested,
                     bool* stopped)
{
    bool cancelled = false;
    while (PQisBusy(conn)) {
        // A stop sends one cancel only; the loop then goes on until the server has answered the
        // statement.
        if (stopRequested && !cancelled && stopRequested()) {
            char error[256];
            PQcancel(cancel, error, sizeof error);
            cancelled = true;
            if (stopped)
                *stopped = true;
        }
        const int socket = PQsocket(conn);
        if (socket < 0)
            break;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(socket, &readable);
        // select may change both the set and the timeout, so each pass builds them anew.
        timeval wait{0, 100000};
        if (select(socket + 1, &readable, nullptr, nullptr, &wait) < 0 && errno != EINTR)
            break;
        if (!PQconsumeInput(conn))
            break;
    }
    return PQgetResult(conn);
}

void DrainResults(PGconn* conn)
{
    while (PGresult* r = PQgetResult(conn))
        PQclear(r);
}

} // namespace kqpg
