/*
 * Collects what ODBC says about a failed call and keeps it as an exception. ReadDiagnostics walks
 * the handle's records, FromHandle joins them with the return code and the statement text, and
 * makeWhat renders the whole as UTF-8. A handle's records last only until the next ODBC call on
 * it, so they have to be read right after the failure. The accessors for a single value answer
 * from the first record, and message() falls back to the return code when there is none.
 */
#include "dbaccess/odbc/dberror.h"

#include "dbaccess/odbc/wide.h"

#include <langinfo.h>

#include <climits>
#include <utility>

namespace odbc {

std::vector<DiagRecord> ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle, bool utf8)
{
    std::vector<DiagRecord> all;
    if (!handle)
        return all;
    // The driver manager keeps the messages of a driver without wide functions in UCS-2,
    // converted with the locale's character set: in a UTF-8 locale the wide read gives them
    // back (characters outside the BMP are lost there); in a single-byte locale the bytes
    // survive only the narrow read, which hands back the driver's UTF-8.
    if (utf8 && QByteArray(nl_langinfo(CODESET)) != "UTF-8") {
        // Records are numbered from 1; the first number past the last one gives SQL_NO_DATA, which
        // ends the loop.
        for (SQLSMALLINT i = 1; i < SHRT_MAX; ++i) {
            SQLCHAR state[6] = {};
            SQLINTEGER native = 0;
            SQLSMALLINT needed = 0;
            // The driver is told of one byte less than there is, so the zero in the last byte ends
            // the text even when a long message is cut.
            std::vector<SQLCHAR> text(4096, 0);
            const SQLRETURN rc = SQLGetDiagRec(handleType, handle, i, state, &native, text.data(),
                                               static_cast<SQLSMALLINT>(text.size() - 1), &needed);
            if (!Succeeded(rc))
                break;
            all.push_back({QString::fromUtf8(reinterpret_cast<const char*>(state)), native,
                           QString::fromUtf8(reinterpret_cast<const char*>(text.data()))});
        }
        return all;
    }
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT needed = 0;
        std::vector<SQLWCHAR> text(1024);
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, i, state, &native, text.data(),
                                      static_cast<SQLSMALLINT>(text.size()), &needed);
        // The needed length excludes the terminator: 1023 units fit in 1024, while 1500 mean a cut
        // message, and the same record is read again into 1501.
        if (rc == SQL_SUCCESS_WITH_INFO && needed >= static_cast<SQLSMALLINT>(text.size())) {
            text.assign(static_cast<size_t>(needed) + 1, 0);
            rc = SQLGetDiagRecW(handleType, handle, i, state, &native, text.data(),
                                static_cast<SQLSMALLINT>(text.size()), &needed);
        }
        if (!Succeeded(rc))
            break;
        all.push_back({FromWide(state), native, FromWide(text.data())});
        // The next increment would leave the range of SQLSMALLINT.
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
                            const QString& statement, bool utf8)
{
    return DbError(rc, ReadDiagnostics(handleType, handle, utf8), statement);
}

void DbError::setStatement(const QString& statement)
{
    statement_ = statement;
    // The text of what() includes the statement, so it is built anew; a pointer taken from what()
    // before this call must not be used afterwards.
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
    // Only hands out the text made in advance, as nothing may be thrown here; the pointer lives no
    // longer than this object.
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
