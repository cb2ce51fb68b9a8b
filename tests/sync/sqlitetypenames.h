#pragma once
// What the SQLite driver reports of test columns, for fixtures built without a connection.

#include "platform/wintypes.h"

#include <sql.h>
#include <sqlext.h>

#include <QString>

namespace kqtest {

// The type name the SQLite driver reports for a text column declared CHAR or VARCHAR.
inline QString DeclaredSqliteText(int sqlType)
{
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_WCHAR:
        return QStringLiteral("CHAR");
    case SQL_VARCHAR:
    case SQL_WVARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
        return QStringLiteral("VARCHAR");
    default:
        return {};
    }
}

} // namespace kqtest
