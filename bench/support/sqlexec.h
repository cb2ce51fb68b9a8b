#pragma once
// Statements the benchmarks run on their data sources to make and check their tables.

#include "dbaccess/connection.h"
#include "dbaccess/odbc/cursor.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <exception>

namespace kqbench {

// Runs the statement; false, with its beginning and the driver's message printed, when it
// fails. A statement that changed no rows (SQL_NO_DATA) did not fail.
inline bool Exec(KQConnection& c, const QString& sql)
{
    QString error;
    std::int64_t changed = -1;
    if (c.ExecDirect(sql, &changed, &error) == 1)
        return true;
    std::fprintf(stderr, "failed: %s\n%s\n", qPrintable(sql.left(300)), qPrintable(error));
    return false;
}

// The first value of the query's first row as a whole number; -1 when the query fails or
// gives no row.
inline long long Count(KQConnection& c, const QString& sql)
{
    try {
        odbc::Cursor cursor(*c.Database(), sql);
        if (cursor.next())
            return cursor.text(0).value_or(QString()).toLongLong();
    } catch (const std::exception&) {
    }
    return -1;
}

// The rows of the table; -1 when it cannot be counted (no such table).
inline long long TableRows(KQConnection& c, const QString& table)
{
    return Count(c, QStringLiteral("SELECT COUNT(*) FROM ") + table);
}

} // namespace kqbench
