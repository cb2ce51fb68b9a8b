/*
 * Gives the catalog readers their argument checks, driver error texts, the names a catalog call is
 * restricted to, and typed reads of a fetched row. A read starts with ResultColumns, whose count
 * tells RowReader which columns exist. After each fetch a RowReader pulls the values, and
 * RowMatches decides from the names whether the row belongs to the target. A failed read returns
 * false and leaves its code in rc().
 */
#include "dbaccess/catalog/catalogutil.h"

#include "core/appcontext.h"
#include "core/programinfo.h"
#include "dbaccess/names.h"
#include "platform/messagebox.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace kqcatalog {

QByteArray U8(const QString& s)
{
    return s.toUtf8();
}

QString ErrorText(const odbc::Statement& statement, const KQConnection* connection)
{
    return KQGetOdbcErrorText(statement.handle(), connection);
}

void ShowError(const QString& text)
{
    if (!text.isEmpty())
        KQMessageBox(nullptr, KQGetProductTitleText(), text, kq::KQ_IDR_MAINFRAME,
                     kq::MB_OK | kq::MB_ICONERROR);
}

bool Missing(const KQConnection* connection)
{
    return !connection || !connection->Database();
}

QString CatalogOf(const KQConnection* connection)
{
    return connection ? connection->m_catalog : QString();
}

QString SchemaOf(const KQConnection* connection, const QString& table)
{
    return KQGetOwnerName(connection, table);
}

KQCatalogTarget TargetOf(const KQConnection* connection, const QString& table,
                         const QString& column)
{
    return {table, SchemaOf(connection, table), column};
}

bool RowReader::Text(SQLUSMALLINT column, QString* out, bool* isNull)
{
    // A column past the count, as when a driver returns a shorter catalog result, is not an error:
    // out keeps what the caller put there and isNull says true. A NULL inside the result differs,
    // as it sets out to an empty string.
    if (column > m_count) {
        if (isNull)
            *isNull = true;
        return true;
    }
    std::optional<QString> value;
    const SQLRETURN rc = m_statement.getText(column, &value);
    if (!odbc::Succeeded(rc)) {
        m_rc = rc;
        return false;
    }
    if (isNull)
        *isNull = !value.has_value();
    *out = value.value_or(QString());
    return true;
}

bool RowReader::Number(SQLUSMALLINT column, SQLSMALLINT cType, void* out, bool* isNull)
{
    if (column > m_count) {
        if (isNull)
            *isNull = true;
        return true;
    }
    SQLLEN indicator = 0;
    // The buffer length is 0 because the C types used here have a fixed size and the driver
    // ignores it; out must point to a variable of exactly cType.
    const SQLRETURN rc = SQLGetData(m_statement.handle(), column, cType, out, 0, &indicator);
    if (!odbc::Succeeded(rc)) {
        m_rc = rc;
        return false;
    }
    if (isNull)
        *isNull = indicator == SQL_NULL_DATA;
    return true;
}

bool RowReader::Int16(SQLUSMALLINT column, std::int16_t* out, bool* isNull)
{
    SQLSMALLINT value = 0;
    bool null = false;
    if (!Number(column, SQL_C_SSHORT, &value, &null))
        return false;
    // NULL leaves out alone, so the value the caller initialised it with is the default; Int32 and
    // Int64 below do the same.
    if (!null)
        *out = value;
    if (isNull)
        *isNull = null;
    return true;
}

bool RowReader::Int32(SQLUSMALLINT column, std::int32_t* out, bool* isNull)
{
    SQLINTEGER value = 0;
    bool null = false;
    if (!Number(column, SQL_C_SLONG, &value, &null))
        return false;
    if (!null)
        *out = value;
    if (isNull)
        *isNull = null;
    return true;
}

bool RowReader::Int64(SQLUSMALLINT column, std::int64_t* out, bool* isNull)
{
    SQLBIGINT value = 0;
    bool null = false;
    if (!Number(column, SQL_C_SBIGINT, &value, &null))
        return false;
    if (!null)
        *out = value;
    if (isNull)
        *isNull = null;
    return true;
}

std::int32_t ClampInt32(std::int64_t value)
{
    // Example: 4294967295 becomes 2147483647 instead of wrapping to -1.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

SQLSMALLINT ResultColumns(odbc::Statement& statement, const char* prefix)
{
    // -1 stands for a count that could not be read; passed on to RowReader, it makes each column
    // read as NULL.
    SQLSMALLINT count = -1;
    if (!odbc::Succeeded(statement.numResultCols(&count)))
        count = -1;
    if (count <= 0)
        KQTrace("%s In result cursor -'%d' columns\n", prefix, static_cast<int>(count));
    return count;
}

bool RowMatches(const KQCatalogTarget* target, const QString& table, const QString& schema,
                const QString& column)
{
    if (!target)
        return true;
    if (!target->table.isEmpty() && target->table != table)
        return false;
    if (!target->schema.isEmpty() && target->schema != schema)
        return false;
    if (!target->column.isEmpty() && target->column != column)
        return false;
    return true;
}

} // namespace kqcatalog
