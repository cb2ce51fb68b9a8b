#include "dbaccess/odbc/dberror.h"

#include "dbaccess/odbc/wide.h"

#include <climits>
#include <utility>

namespace odbc {

std::vector<DiagRecord> ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
    std::vector<DiagRecord> all;
    if (!handle)
        return all;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT needed = 0;
        std::vector<SQLWCHAR> text(1024);
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, i, state, &native, text.data(),
                                      static_cast<SQLSMALLINT>(text.size()), &needed);
        if (rc == SQL_SUCCESS_WITH_INFO && needed >= static_cast<SQLSMALLINT>(text.size())) {
            text.assign(static_cast<size_t>(needed) + 1, 0);
            rc = SQLGetDiagRecW(handleType, handle, i, state, &native, text.data(),
                                static_cast<SQLSMALLINT>(text.size()), &needed);
        }
        if (!Succeeded(rc))
            break;
        all.push_back({FromWide(state), native, FromWide(text.data())});
        if (i == SHRT_MAX)
            break;
    }
    return all;
}

DbError::DbError(SQLRETURN rc, std::vector<DiagRecord> records, QString statement)
    : rc_(rc), records_(std::move(records)), statement_(std::move(statement))
{
    makeWhat();
}

DbError DbError::FromHandle(SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc,
                            const QString& statement)
{
    return DbError(rc, ReadDiagnostics(handleType, handle), statement);
}

void DbError::setStatement(const QString& statement)
{
    statement_ = statement;
    makeWhat();
}

QString DbError::sqlState() const
{
    return records_.empty() ? QString() : records_.front().sqlState;
}

SQLINTEGER DbError::nativeCode() const
{
    return records_.empty() ? 0 : records_.front().nativeCode;
}

QString DbError::message() const
{
    if (!records_.empty())
        return records_.front().message;
    return QStringLiteral("ODBC call failed (return code %1)").arg(rc_);
}

QString DbError::fullText() const
{
    if (records_.empty())
        return message();
    QString text;
    for (const DiagRecord& r : records_) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QLatin1Char('[') + r.sqlState + QStringLiteral("] ") + r.message;
    }
    return text;
}

const char* DbError::what() const noexcept
{
    return what_.constData();
}

void DbError::makeWhat()
{
    QString text = fullText();
    if (!statement_.isEmpty())
        text += QStringLiteral("\nStatement: ") + statement_;
    what_ = text.toUtf8();
}

} // namespace odbc
