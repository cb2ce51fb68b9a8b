#pragma once
// The error of the ODBC layer: the return code, every diagnostic record (SQLSTATE, native code,
// message) and the statement text that failed.

#include "kqdbaccess_export.h"

#include <QByteArray>
#include <QString>

#include <sql.h>
#include <sqlext.h>

#include <exception>
#include <vector>

namespace odbc {

struct DiagRecord
{
    QString sqlState;
    SQLINTEGER nativeCode = 0;
    QString message;
};

// All diagnostic records of a handle, in order: SQLGetDiagRecW, or with utf8 the narrow
// SQLGetDiagRec read as UTF-8 (a driver without wide functions).
KQDBACCESS_EXPORT std::vector<DiagRecord> ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle,
                                                          bool utf8 = false);

class KQDBACCESS_EXPORT DbError : public std::exception
{
public:
    DbError() = default;
    DbError(SQLRETURN rc, std::vector<DiagRecord> records, QString statement = {});
    // The diagnostics of a handle after a call that returned rc.
    static DbError FromHandle(SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc,
                              const QString& statement = {}, bool utf8 = false);

    SQLRETURN returnCode() const { return rc_; }
    const std::vector<DiagRecord>& records() const { return records_; }
    const QString& statement() const { return statement_; }
    void setStatement(const QString& statement);

    // Of the first record; empty (0) when the driver left none.
    QString sqlState() const;
    SQLINTEGER nativeCode() const;
    // The first record's message, or a text naming the return code when there is none.
    QString message() const;
    // Every record as "[SQLSTATE] message", one a line.
    QString fullText() const;

    const char* what() const noexcept override;

private:
    void makeWhat();

    SQLRETURN rc_ = SQL_ERROR;
    std::vector<DiagRecord> records_;
    QString statement_;
    QByteArray what_;
};

// True for SQL_SUCCESS and SQL_SUCCESS_WITH_INFO.
inline bool Succeeded(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

} // namespace odbc
