#pragma once
// One ODBC connection handle: connect without prompting, driver information, attributes and
// transactions.

#include "kqdbaccess_export.h"
#include "dbaccess/odbc/dberror.h"

#include <QString>

#include <sql.h>
#include <sqlext.h>

#include <optional>
#include <vector>

namespace odbc {

class KQDBACCESS_EXPORT Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Allocates the handle and connects with SQLDriverConnectW (SQL_DRIVER_NOPROMPT, no window).
    // Returns the completed connection string. Throws DbError; the handle is freed then.
    QString connect(const QString& connectionString);
    // Disconnects and frees the handle (nothing when there is none).
    void disconnect();
    bool isConnected() const { return connected_; }
    // The raw handle for callers that need it; null while not connected.
    SQLHDBC handle() const { return dbc_; }

    // SQLGetInfoW: text, 16-bit and 32-bit answers. The output keeps its value on failure
    // (texts become empty).
    SQLRETURN getInfoText(SQLUSMALLINT infoType, QString* out) const;
    SQLRETURN getInfo16(SQLUSMALLINT infoType, SQLUSMALLINT* out) const;
    SQLRETURN getInfo32(SQLUSMALLINT infoType, SQLUINTEGER* out) const;

    SQLRETURN setAttr(SQLINTEGER attribute, SQLULEN value);
    SQLRETURN getAttr(SQLINTEGER attribute, SQLULEN* value) const;
    // SQLEndTran on this connection (SQL_COMMIT or SQL_ROLLBACK).
    SQLRETURN endTran(SQLSMALLINT completionType);
    // SQLGetFunctions: true when the call works and reports the function as supported.
    bool hasFunction(SQLUSMALLINT functionId) const;

    // SQL_ATTR_CURRENT_CATALOG; empty when the driver has none.
    QString currentCatalog() const;
    // SQL_TXN_CAPABLE is not SQL_TC_NONE.
    bool canTransact() const;
    // SQL_SEARCH_PATTERN_ESCAPE (asked once); empty when the driver has none.
    QString searchPatternEscape() const;
    // A name as a catalog pattern that matches only itself: "_", "%" and the escape itself
    // get the escape in front. Unchanged when the driver has no escape.
    QString escapePattern(const QString& name) const;
    // SQLGetInfo SQL_GETDATA_EXTENSIONS (asked once), without SQL_GD_BLOCK for a driver
    // whose SQLGetData inside a block is known not to work.
    SQLUINTEGER getDataExtensions() const;

    // True when the driver survives SQLCancel from another thread while a call on the statement
    // is running (psqlODBC: it asks the server to cancel the query). The SQLite driver frees the
    // statement's result under a running fetch and MariaDB Connector/ODBC crashes in it; drivers
    // not known to survive it are not cancelled either. Decided by the driver library at connect.
    bool cancelsDuringCall() const { return cancelsDuringCall_; }

    // True when the driver has no wide SQLExecDirectW: the driver manager would then squeeze
    // wide statement texts through UCS-2 and the locale's character set, so statement texts
    // go to such a driver as UTF-8 through the narrow functions instead.
    bool sqlTextAsUtf8() const { return sqlTextAsUtf8_; }
    // Whether a text value longer than its bound cell comes back as a proper cut cell. MariaDB
    // Connector/ODBC 3.1 (the driver whose SQL_GD_BLOCK is not trusted either) reports a cut
    // wide cell's length in characters and fails the fetch ("Ansi to Unicode conversion error")
    // where the cut falls inside a character.
    bool cutsBoundCells() const { return !noBlockGetData_; }

    // Whether a text fetched as SQL_C_CHAR is UTF-8: the SQLite driver, and MariaDB Connector/ODBC
    // on a session whose results come in utf8mb4 (asked at connect). Reading UTF-8 there spares
    // the driver its conversion to UTF-16 (MariaDB Connector/ODBC opens an iconv converter for
    // every value).
    bool textIsUtf8() const { return textIsUtf8_; }

    // Query timeout in seconds that every statement of this connection gets (0: none).
    void setQueryTimeout(int seconds) { timeout_ = seconds; }
    int queryTimeout() const { return timeout_; }

    std::vector<DiagRecord> diagnostics() const;
    DbError error(SQLRETURN rc, const QString& statement = {}) const;

private:
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
    int timeout_ = 0;
    bool sqlTextAsUtf8_ = false;
    bool noBlockGetData_ = false;
    bool cancelsDuringCall_ = false;
    bool textIsUtf8_ = false;
    mutable std::optional<QString> escape_;
    mutable std::optional<SQLUINTEGER> getDataExtensions_;
};

// Executes text once on a connection handle the caller owns (another module's), the way a
// Connection sends statement text: UTF-8 through SQLExecDirect when the driver library exports
// no wide functions, UTF-16 through SQLExecDirectW otherwise. No row is fetched and the statement
// is freed on every path; the handle's attributes and transaction stay as they are. True on
// success (with information too); otherwise *error (when given) receives the first diagnostic
// record (an empty record when the driver gives none).
KQDBACCESS_EXPORT bool ExecuteOnForeignHandle(SQLHDBC dbc, const QString& text,
                                              DiagRecord* error = nullptr);

} // namespace odbc
