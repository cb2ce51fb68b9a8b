#pragma once
// The failure of a comparison run: what the user reads, which side failed, and what the driver
// said about it.

#include "kqdbaccess_export.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace odbc {
class DbError;
}
class KQConnection;

class KQDBACCESS_EXPORT KQException : public std::exception
{
public:
    KQException() = default;
    KQException(QString text, int code, int side);

    const QString& GetText() const { return m_text; }
    int GetCode() const { return m_code; }
    // 0 the left side, 1 the right side.
    int GetSide() const { return m_side; }
    // The driver's text with the statement ("%s. Last command:'%s'"), when a driver failed.
    const QString& GetDetail() const { return m_detail; }
    const QString& GetSqlState() const { return m_sqlState; }
    // True only when the session is gone (KQIsConnectionLost). Key and order errors never set
    // it.
    bool IsConnectionLost() const { return m_connectionLost; }

    void SetDetail(const QString& detail) { m_detail = detail; }
    void SetSqlState(const QString& state) { m_sqlState = state; }
    void SetConnectionLost(bool lost) { m_connectionLost = lost; }

    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_text;
    int m_code = 1;
    int m_side = 0;
    QString m_detail;
    QString m_sqlState;
    bool m_connectionLost = false;
    QByteArray m_what;
};

inline constexpr const char* KQ_COMMON_DB_ERROR_TEXT = "Common Error into Database Operation";

// The exception of a failed driver call on one side: the common text, code 1, the driver's text
// and SQLSTATE, and whether the side's connection is gone.
KQDBACCESS_EXPORT KQException KQMakeDbException(const odbc::DbError& error, int side,
                                               const KQConnection* connection);
// True when the diagnostic says the session is gone (KQIsSessionGone) or the driver says the
// connection is dead.
KQDBACCESS_EXPORT bool KQIsConnectionLost(const KQConnection* connection, const QString& sqlState,
                                         long nativeCode = 0);
