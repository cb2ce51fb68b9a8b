#pragma once
// One ODBC statement handle, freed on every path: execution, data-at-execution parameters,
// catalog calls and whole-value reads.

#include "dbaccess/odbc/dberror.h"
#include "kqdbaccess_export.h"

#include <QByteArray>
#include <QString>

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <optional>

namespace odbc {

class Connection;

class KQDBACCESS_EXPORT Statement
{
public:
    Statement() = default;
    // Allocates a statement on the connection and gives it the connection's query timeout.
    // ok() tells whether that worked; error() then has the connection's diagnostics.
    explicit Statement(const Connection& connection);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // A statement handle the caller owns: used here, never freed here.
    static Statement Borrow(const Connection& connection, SQLHSTMT handle);

    bool ok() const { return stmt_ != SQL_NULL_HSTMT; }
    SQLRETURN allocResult() const { return allocRc_; }
    SQLHSTMT handle() const { return stmt_; }
    const Connection* connection() const { return connection_; }
    // Frees the handle now (SQLFreeHandle); the object is empty afterwards.
    void free();

    // The diagnostics of the statement, or of the connection when no statement was allocated.
    DbError error(SQLRETURN rc, const QString& statementText = {}) const;

    SQLRETURN execDirect(const QString& sql);
    SQLRETURN prepare(const QString& sql);
    SQLRETURN execute();
    // An input parameter whose data is sent at execution (SQLParamData/SQLPutData); the token
    // comes back from paramData().
    SQLRETURN bindParameterAtExec(SQLUSMALLINT number, SQLSMALLINT cType, SQLSMALLINT sqlType,
                                  SQLULEN columnSize, SQLPOINTER token, SQLLEN* indicator);
    // An input parameter read from the buffer at execution (SQLBindParameter).
    SQLRETURN bindParameter(SQLUSMALLINT number, SQLSMALLINT cType, SQLSMALLINT sqlType,
                            SQLULEN columnSize, SQLSMALLINT decimalDigits, SQLPOINTER buffer,
                            SQLLEN bufferLength, SQLLEN* indicator);
    SQLRETURN paramData(SQLPOINTER* token);
    SQLRETURN putData(const void* data, SQLLEN length);
    // SQLFreeStmt: SQL_CLOSE, SQL_UNBIND or SQL_RESET_PARAMS.
    SQLRETURN freeStmt(SQLUSMALLINT option);
    // SQLCancel on the calling thread (ends a data-at-execution exchange).
    SQLRETURN cancel();
    // Ends the statement's running call from another thread, or its next call, by the route its
    // connection's driver survives (Connection::interruptsCalls); the call then fails. The mark
    // holds for every later call: an interrupted statement runs nothing more. False where the
    // driver has no such route (the call then ends as it would).
    bool interrupt();
    bool interrupted() const { return interrupted_.load(); }
    SQLRETURN fetch();
    SQLRETURN numResultCols(SQLSMALLINT* count);
    SQLRETURN rowCount(SQLLEN* count);
    // SQLMoreResults: SQL_NO_DATA when the text held no further statement.
    SQLRETURN moreResults();
    SQLRETURN setAttr(SQLINTEGER attribute, SQLULEN value);

    // Catalog calls. Names are plain names (never patterns): the pattern arguments get the
    // driver's search pattern escape before "_", "%" and the escape itself. An empty catalog
    // or schema, and an empty pattern, is not passed (null).
    SQLRETURN tables(const QString& catalog, const QString& schema, const QString& table,
                     const QString& tableTypes);
    // SQLTables with the four arguments exactly as given: nothing escaped, a null QString
    // passed as null and an empty one as an empty string. For the listings that are not name
    // lookups: the schema and catalog enumerations ("%" with the other arguments empty) and
    // the catalog pattern "%".
    SQLRETURN tablesAsGiven(const QString& catalog, const QString& schema, const QString& table,
                            const QString& tableTypes);
    SQLRETURN columns(const QString& catalog, const QString& schema, const QString& table,
                      const QString& column);
    // SQLColumns with the names taken as identifiers (SQL_ATTR_METADATA_ID on, nothing
    // escaped, an empty name passed as null): for a driver that compares them exactly
    // (psqlODBC; MariaDB Connector/ODBC refuses the attribute's catalog calls).
    SQLRETURN columnsExact(const QString& catalog, const QString& schema, const QString& table,
                           const QString& column);
    // SQLColumns with the schema, table and column arguments as patterns written by the caller
    // (nothing escaped here, an empty one passed as null).
    SQLRETURN columnsLike(const QString& catalog, const QString& schemaPattern,
                          const QString& tablePattern, const QString& columnPattern);
    SQLRETURN primaryKeys(const QString& catalog, const QString& schema, const QString& table);
    SQLRETURN statistics(const QString& catalog, const QString& schema, const QString& table,
                         SQLUSMALLINT unique, SQLUSMALLINT reserved);
    SQLRETURN foreignKeys(const QString& pkCatalog, const QString& pkSchema, const QString& pkTable,
                          const QString& fkCatalog, const QString& fkSchema,
                          const QString& fkTable);
    SQLRETURN procedures(const QString& catalog, const QString& schema, const QString& procedure);
    SQLRETURN specialColumns(SQLUSMALLINT identifierType, const QString& catalog,
                             const QString& schema, const QString& table, SQLUSMALLINT scope,
                             SQLUSMALLINT nullable);
    SQLRETURN typeInfo(SQLSMALLINT dataType);

    // Whole value of a column of the current row through SQLGetData, read in pieces of
    // pieceBytes: text as SQL_C_WCHAR, bytes as SQL_C_BINARY. An empty optional is NULL.
    SQLRETURN getText(SQLUSMALLINT column, std::optional<QString>* out, SQLLEN pieceBytes = 16000);
    // Text as SQL_C_CHAR, for drivers whose narrow text is UTF-8 (Connection::textIsUtf8).
    SQLRETURN getUtf8(SQLUSMALLINT column, std::optional<QByteArray>* out,
                      SQLLEN pieceBytes = 16000);
    SQLRETURN getBytes(SQLUSMALLINT column, std::optional<QByteArray>* out,
                       SQLLEN pieceBytes = 16000);

    // Whether texts go to this statement's driver as UTF-8 through the narrow functions.
    bool narrow() const;

private:
    QString pattern(const QString& name) const;
    // The whole value's bytes as the C type gives them (SQL_C_CHAR without terminators).
    SQLRETURN getRaw(SQLUSMALLINT column, SQLSMALLINT cType, std::optional<QByteArray>* out,
                     SQLLEN pieceBytes);

    const Connection* connection_ = nullptr;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    SQLRETURN allocRc_ = SQL_INVALID_HANDLE;
    bool owned_ = true;
    std::atomic<bool> interrupted_{false};
};

// Whether an SQL data type holds characters (CHAR, VARCHAR, LONGVARCHAR and their wide forms).
inline bool IsCharacterSqlType(int sqlType)
{
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return true;
    default:
        return false;
    }
}

} // namespace odbc
