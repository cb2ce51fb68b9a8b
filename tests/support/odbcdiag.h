#pragma once
// Every diagnostic record of an ODBC handle as text, for test failure messages. Header-only:
// only the tests that link unixODBC include it.

#include <QString>

#include <sql.h>
#include <sqlext.h>

#include <string>

namespace kqtest {

inline std::string OdbcDiagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    std::string all;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[6] = {};
        SQLWCHAR text[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, i, state, &native, text, 1024, &len)))
            break;
        all += QString::fromUtf16(reinterpret_cast<const char16_t*>(state), 5).toStdString();
        all += ' ';
        all += QString::fromUtf16(reinterpret_cast<const char16_t*>(text), len).toStdString();
        all += '\n';
    }
    return all;
}

} // namespace kqtest
