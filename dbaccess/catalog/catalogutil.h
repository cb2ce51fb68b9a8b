#pragma once
// What the catalog readers share: trace texts, whole-value reads of result columns, the
// catalog and schema arguments of a connection and the rows of another table.

#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace kqcatalog {

QByteArray U8(const QString& s);

// The driver's error text of the statement (of the connection when it has no handle).
QString ErrorText(const odbc::Statement& statement, const KQConnection* connection);
// Shows a non-empty text in the program's message box (OK, error icon).
void ShowError(const QString& text);

// Null connection, or one without its ODBC connection.
bool Missing(const KQConnection* connection);
// The catalog and schema arguments: the connection's catalog and owner.
QString CatalogOf(const KQConnection* connection);
QString SchemaOf(const KQConnection* connection, const QString& table);
// The target of a table read: the table and the owner that was passed.
KQCatalogTarget TargetOf(const KQConnection* connection, const QString& table,
                         const QString& column = QString());

// The result columns of a row, read whole and in increasing column order. A column beyond the
// result's count reads as NULL. Each call returns false after a failed read (rc set).
class RowReader
{
public:
    RowReader(odbc::Statement& statement, SQLSMALLINT columnCount)
        : m_statement(statement), m_count(columnCount)
    {
    }
    bool Text(SQLUSMALLINT column, QString* out, bool* isNull = nullptr);
    bool Int16(SQLUSMALLINT column, std::int16_t* out, bool* isNull = nullptr);
    bool Int32(SQLUSMALLINT column, std::int32_t* out, bool* isNull = nullptr);
    bool Int64(SQLUSMALLINT column, std::int64_t* out, bool* isNull = nullptr);
    SQLRETURN rc() const { return m_rc; }

private:
    bool Number(SQLUSMALLINT column, SQLSMALLINT cType, void* out, bool* isNull);

    odbc::Statement& m_statement;
    SQLSMALLINT m_count;
    SQLRETURN m_rc = SQL_SUCCESS;
};


// A 64-bit number cut into the 32-bit range.
std::int32_t ClampInt32(std::int64_t value);

// The number of result columns; traces "<prefix> In result cursor -'<n>' columns" when
// there are none.
SQLSMALLINT ResultColumns(odbc::Statement& statement, const char* prefix);

// True when the row belongs to the target (empty members match everything).
bool RowMatches(const KQCatalogTarget* target, const QString& table, const QString& schema,
                const QString& column = QString());

} // namespace kqcatalog
