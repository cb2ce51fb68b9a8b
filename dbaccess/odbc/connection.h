#pragma once
// One ODBC connection handle: connect without prompting, driver information, attributes and
// transactions.

#include "kqdbaccess_export.h"
#include "dbaccess/odbc/dberror.h"

#include <QString>
#include <QStringList>

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace odbc {

class Statement;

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

    // Whether a running call of this connection's statements can be ended from another thread
    // (Statement::interrupt), each driver by the one route it survives: psqlODBC by SQLCancel;
    // MariaDB Connector/ODBC by KILL QUERY with the session's id (read once at connect) sent on
    // a second connection to the same data source; the SQLite driver by a progress handler of
    // ours on its database handle, which ends the statement inside SQLite as an interrupted
    // one. The SQLite driver's own SQLCancel is not used: it frees the statement's result while
    // the call still runs (a fetch ends in a corrupted heap). On SQLite a wait for another
    // connection's lock ends through a busy handler of ours (the data source's Timeout as the
    // driver's own, without the wait for a statement marked interrupted). Not ended on SQLite:
    // a statement that writes inside a transaction once it runs (SQLite would roll the whole
    // transaction back under the driver); it ends as it would.
    bool interruptsCalls() const { return route_ != Interrupt::None; }
    // SQLite: whether the driver's database handle is inside a transaction (a BEGIN, or a
    // write of a transaction the driver began); false elsewhere and without a handle.
    bool sqliteInTransaction() const;
    // Ends the statement's running call, or the next call it makes, from any thread
    // (Statement::interrupt calls it once the statement is marked interrupted). SQLCancel and
    // KILL QUERY are sent only while that statement is inside a driver call, and are sent again
    // every quarter second (at most eight times) while the same call goes on, since a request
    // may reach the server before the statement does; the call's end waits until a request on
    // its way has been answered, so that none reaches the session's next statement. False when
    // the connection has no route.
    bool interruptCall(const Statement& statement) const;
    // The brackets of one driver call of a statement (Statement's execute, fetch and data
    // calls). enterCall answers false when the statement was interrupted before its call
    // started: the call is then not made (leaveCall still ends the bracket).
    bool enterCall(const Statement* statement) const;
    void leaveCall() const;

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
    // Whether bound texts go narrow as UTF-8 (SQL_C_CHAR): to a driver without wide functions,
    // and to MariaDB Connector/ODBC on a session whose character sets are UTF-8 (textIsUtf8),
    // which sends narrow texts unchanged and opens an iconv converter for every wide one.
    bool textParamsAsUtf8() const { return sqlTextAsUtf8_ || (textIsUtf8_ && mariaDbDriver_); }
    // MariaDB Connector/ODBC: looks at the session's character sets again once commands of the
    // caller's have run (a data source's post-connect commands may change them). The driver
    // converts texts from, and sends statements in, the character set it connected with
    // (`driverCharacterSet`, "utf8mb4" unless the data source names another): a session whose
    // character_set_results or character_set_client differs gets both set back to it, since
    // neither read path can carry texts in another set (narrow reads would get its bytes, wide
    // reads fail with "Ansi to Unicode conversion error") and literals and bound texts would be
    // taken in the wrong set. textIsUtf8() then follows the session's character_set_results.
    // What was found and done is told in *note (empty when the session was as it connected).
    // Other drivers: nothing. Returns false when the session could not be read or set back
    // (textIsUtf8() is then false: texts are read wide).
    bool settleSessionCharacterSet(const QString& driverCharacterSet, QString* note = nullptr);

    // Whether a forward-only result streams: the driver reads its rows from the server as they
    // are fetched, and the connection can run no other statement until the result is read to
    // its end or closed, and closing a half-read result reads the rest of it. MariaDB
    // Connector/ODBC from 3.1.17 when the connection asked for it (OPTION bit 1048576, NO_CACHE
    // or STREAMRS); earlier versions keep every result whole in the client.
    bool streamsResults() const { return streams_; }
    // Makes the connection's forward-only results count as streaming whatever the driver does:
    // tests run the rules for streaming results on drivers that keep results whole.
    void setStreamsResults(bool streams) { streams_ = streams; }
    // The string the connection was opened with (for a second connection to the same place).
    const QString& connectString() const { return connectString_; }
    // MariaDB Connector/ODBC: ends the statement this connection's session is running (KILL
    // QUERY from a second connection to the same server): a streaming result that is closed
    // half-read then ends at once instead of being read to its end. False, with the reason in
    // *error, when it cannot.
    bool endRunningQuery(QString* error = nullptr) const;

    // Query timeout in seconds that every statement of this connection gets (0: none).
    void setQueryTimeout(int seconds) { timeout_ = seconds; }
    int queryTimeout() const { return timeout_; }
    // Seconds a connect (this one's and the second sessions it opens to end a query) waits for
    // the server before it fails (SQL_ATTR_LOGIN_TIMEOUT; 0: the driver's own rule).
    void setLoginTimeout(int seconds) { loginTimeout_ = seconds; }
    int loginTimeout() const { return loginTimeout_; }

    std::vector<DiagRecord> diagnostics() const;
    DbError error(SQLRETURN rc, const QString& statement = {}) const;

private:
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
    int timeout_ = 0;
    int loginTimeout_ = 0;
    bool sqlTextAsUtf8_ = false;
    bool noBlockGetData_ = false;
    bool cancelsDuringCall_ = false;
    bool textIsUtf8_ = false;
    // MariaDB Connector/ODBC.
    bool mariaDbDriver_ = false;
    QString driverName_; // SQL_DRIVER_NAME
    QString connectString_;
    long long sessionId_ = -1; // MariaDB: CONNECTION_ID()
    bool streams_ = false;

    enum class Interrupt
    {
        None,
        Cancel,    // SQLCancel on the statement (psqlODBC)
        KillQuery, // KILL QUERY from a second connection (MariaDB Connector/ODBC)
        Progress   // the SQLite progress handler
    };
    Interrupt route_ = Interrupt::None;
    // The SQLite driver's database handle (sqlite3*), caught as the driver opens it.
    void* sqliteDb_ = nullptr;
    // The statement inside a driver call (null between calls) and the number of calls begun.
    mutable std::atomic<const Statement*> callOf_{nullptr};
    mutable std::atomic<std::uint64_t> calls_{0};
    // Held while a cancel request or KILL QUERY is sent; the interruptions under way.
    mutable std::mutex interruptLock_;
    mutable std::condition_variable callLeft_;
    mutable std::atomic<int> interrupting_{0};
    // Called by the SQLite progress handler on the thread of the running call.
    static int SqliteProgress(void* connection);
    // The SQLite busy handler in place of the driver's: waits for another connection's lock up
    // to the data source's Timeout, and not at all for a statement marked interrupted.
    static int SqliteBusy(void* connection, int count);
    int sqliteBusyMs_ = 0;
    std::chrono::steady_clock::time_point busySince_;
    // The SQLite driver's own connection record whose flag ends its wait for a lock (null where
    // it is not known); the flag is set and cleared under the lock.
    void* sqliteDriverDbc_ = nullptr;
    mutable std::mutex driverFlagLock_;
    friend struct SqliteCapture;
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
// The same for a query: its rows, each the texts of its first `columns` columns (an empty text
// for NULL), read to the end of the result; at most maxRows are kept. True when the query ran
// and every row was read.
KQDBACCESS_EXPORT bool QueryOnForeignHandle(SQLHDBC dbc, const QString& text, int columns,
                                            std::vector<QStringList>* rows, int maxRows,
                                            DiagRecord* error = nullptr);

} // namespace odbc
