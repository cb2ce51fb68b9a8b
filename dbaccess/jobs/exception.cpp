/*
 * Builds the KQException of a failed database call from the driver's error and judges, by that
 * error first and the connection handle second, whether the session is gone.
 */
#include "dbaccess/jobs/exception.h"

#include "dbaccess/connection.h"
#include "dbaccess/odbc/dberror.h"

#include <sql.h>
#include <sqlext.h>

// m_what is made from m_text, as the parameter is already moved from; m_text must stay declared
// before it.
KQException::KQException(QString text, int code, int side)
    : m_text(std::move(text)), m_code(code), m_side(side), m_what(m_text.toUtf8())
{
}

bool KQIsConnectionLost(const KQConnection* connection, const QString& sqlState, long nativeCode)
{
    // The diagnostic first: psqlODBC answers "alive" to the dead-connection question after the
    // server ended its session.
    if (KQIsSessionGone(sqlState, nativeCode))
        return true;
    SQLHDBC handle = connection ? connection->Handle() : nullptr;
    if (!handle)
        return false;
    SQLUINTEGER dead = SQL_CD_FALSE;
    const SQLRETURN rc = SQLGetConnectAttr(handle, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
    // If the driver cannot answer, the connection counts as alive.
    return SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE;
}

KQException KQMakeDbException(const odbc::DbError& error, int side, const KQConnection* connection)
{
    KQException e(QString::fromLatin1(KQ_COMMON_DB_ERROR_TEXT), 1, side);
    QString message = error.message();
    if (message.isEmpty())
        message = QStringLiteral("Database ERROR");
    // With one arg call, a "%2" in the driver's message stays as it is.
    e.SetDetail(QStringLiteral("%1. Last command:'%2'").arg(message, error.statement()));
    e.SetSqlState(error.sqlState());
    e.SetConnectionLost(KQIsConnectionLost(connection, error.sqlState(), error.nativeCode()));
    return e;
}
