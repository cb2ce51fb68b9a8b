#pragma once
// One open ODBC connection of one side: opening a data source by name, recognising the DBMS
// behind it, its per-data-source settings and identifier delimiters, statements, transactions
// and type information. Used by one thread at a time.

#include "core/sqltext/sqldialect.h"
#include "dbaccess/odbc/connection.h"
#include "dbaccess/undo.h"
#include "kqdbaccess_export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class KQFldDataBinaryInfo;
class KQValue;
namespace odbc {
class Statement;
}
class QObject;

// DBMS type codes.
inline constexpr int KQ_DB_SQLSERVER = 1;
inline constexpr int KQ_DB_ORACLE = 2;
inline constexpr int KQ_DB_ACCESS = 3;
inline constexpr int KQ_DB_DBASE = 4;
inline constexpr int KQ_DB_EXCEL = 5;
inline constexpr int KQ_DB_FOXPRO = 6;
inline constexpr int KQ_DB_PARADOX = 7;
inline constexpr int KQ_DB_SQLITE = 8;
inline constexpr int KQ_DB_MYSQL = 9;
inline constexpr int KQ_DB_DB2 = 10;
inline constexpr int KQ_DB_POSTGRESQL = 11;
inline constexpr int KQ_DB_TEXT = 12;
inline constexpr int KQ_DB_SYBASE = 13;
inline constexpr int KQ_DB_INFORMIX = 14;
inline constexpr int KQ_DB_INTERBASE = 15;
inline constexpr int KQ_DB_SOLID = 16;
inline constexpr int KQ_DB_SQLBASE = 17;
inline constexpr int KQ_DB_ASA = 18;
inline constexpr int KQ_DB_OTHER = 19;

// The decimal separator of value texts: always "." (numbers in SQL and compared texts use the
// C locale whatever the user's locale is).
inline constexpr char KQDecimalSeparator = '.';

// The address the "driver is not correct" message points to.
KQDBACCESS_EXPORT QString KQSupportAddress();

// One data type of the data source.
struct KQDBACCESS_EXPORT KQTypeInfo
{
    QString typeName;
    QString localTypeName;
    qint16 dataType = 0;
    QString literalPrefix;
    QString literalSuffix;
};

// The identifier delimiters chosen from the settings and the driver's identifier quote.
struct KQDelimiters
{
    QString start;
    QString end;
};
// useDelimiters 0: none. useDbDelimiters non-zero: the quote on both sides. Otherwise the low
// byte of each code is the character; 0 stands for "[" (start) and "]" (end).
KQDBACCESS_EXPORT KQDelimiters KQChooseDelimiters(int useDelimiters, int useDbDelimiters,
                                                  int startCode, int endCode, const QString& quote);
// The same from the data source's settings (UseDelimiters, UseDbDelimiters, StartDelimiter,
// EndDelimiter; defaults written back).
KQDBACCESS_EXPORT KQDelimiters KQReadDelimiters(const QString& dataSourceName,
                                                const QString& quote);

// "[SQLSTATE] message" with the leading bracketed component names of the message dropped.
KQDBACCESS_EXPORT QString KQFormatOdbcErrorText(const QString& sqlState, const QString& message);

// Whether a driver's diagnostic says that the session is gone: the server ended it or cannot be
// reached any more (SQLSTATE class 08; PostgreSQL 57P01 and 57P02, "terminating connection";
// MariaDB/MySQL native codes 2006 "server has gone away", 2013 "lost connection" and 1927
// "connection was killed"). A statement that failed for any other reason leaves it alive.
KQDBACCESS_EXPORT bool KQIsSessionGone(const QString& sqlState, long nativeCode = 0);

// "The connection to the data source '<name>' is lost: <why>".
KQDBACCESS_EXPORT QString KQLostSessionText(const QString& dataSourceName, const QString& why);

// What one round trip to the server found (KQConnection::ProbeSession).
struct KQSessionProbe
{
    enum class State
    {
        NotOpen, // no session to ask
        Alive,
        Gone,   // the server ended the session or cannot be reached (KQIsSessionGone)
        Failed, // the statement failed for another reason
    };
    State state = State::NotOpen;
    // The driver's "[SQLSTATE] message" when the round trip failed.
    QString text;
};

// MariaDB Connector/ODBC's OPTION bit that lets one text hold several statements.
inline constexpr unsigned long long kMariaDbMultiStatements = 67108864;

// The connect string for a data source name: "DSN={name}" and the streaming options for the
// driver library (SQLite: StepAPI=1; psqlODBC: UseDeclareFetch=1;Fetch=1000 and
// UseServerSidePrepare=0; MariaDB Connector/ODBC: the found-rows bit OR-ed into the data
// source's OPTION value and its multi-statement bit taken off, and the character set utf8mb4
// unless the data source names another (characterSet, its CHARSET value; KQDriverCharacterSet)).
// With connectTimeout (seconds, above 0) a MariaDB data source that names no CONN_TIMEOUT of
// its own gets that one: the driver's wait for the server's first packet heeds it, not the
// login timeout.
KQDBACCESS_EXPORT QString KQBuildConnectString(const QString& dataSourceName,
                                               const QString& driverLibrary,
                                               const QString& characterSet = QString(),
                                               int connectTimeout = 0);
// Seconds a connect to the data source may wait for its server: its "ConnectTimeout" setting,
// 30 when it has none or one below 1 (a connect never waits without end).
KQDBACCESS_EXPORT int KQConnectTimeout(const QString& dataSourceName);
// The character set a MariaDB connection asks its driver for, given the data source's CHARSET:
// utf8mb4 for none and for utf8 (utf8mb3: the same bytes for each character it holds, but none
// beyond U+FFFF, which the server sends as '?'), the named one otherwise.
KQDBACCESS_EXPORT QString KQDriverCharacterSet(const QString& characterSet);
// The driver library of a data source: its Driver value (user definition first), resolved
// through odbcinst.ini when it names an installed driver.
KQDBACCESS_EXPORT QString KQDataSourceDriverLibrary(const QString& dataSourceName);

// One value a statement binds to a "?" marker, with the SQL type of the column it goes to
// (its size and digits for the driver's conversion; 0 when unknown).
struct KQBoundValue
{
    const KQValue* value = nullptr; // null: NULL
    int sqlType = SQL_VARCHAR;
    int columnSize = 0;
    int decimalDigits = 0;
    // A text of an integer bound as a 64-bit number (SQL_C_SBIGINT as SQL_BIGINT): MariaDB
    // reads a BIT value given as characters by their bytes ("1" is 0x31).
    bool asInteger = false;
    // A text of a number bound as a double (SQL_C_DOUBLE as SQL_DOUBLE), read with every digit
    // here: the SQLite driver's own reading of a number's text is not exact.
    bool asDouble = false;
};

// The values bound to a statement's "?" markers as ExecBound binds them (NULL as NULL, bytes as
// binary, a text as characters, the number forms when asked); the object keeps the buffers,
// which must live until the statement has run.
class KQDBACCESS_EXPORT KQBoundParameters
{
public:
    // Binds each value to its marker, in order: SQL_SUCCESS, or the driver's answer to the
    // first bind that failed (its diagnostics are on the statement).
    SQLRETURN Bind(odbc::Statement& statement, const std::vector<KQBoundValue>& values);

private:
    std::vector<QByteArray> m_buffers;
    std::vector<SQLLEN> m_indicators;
    std::vector<SQLBIGINT> m_numbers;
    std::vector<double> m_doubles;
};

class KQConnection;
class KQPgConsoleSession;

// One statement prepared once and run many times with other values bound each time, as
// ExecBound binds them (KQBoundParameters): for the same INSERT sent for every row of a table.
// The connection must outlive it.
class KQDBACCESS_EXPORT KQPreparedStatement
{
public:
    explicit KQPreparedStatement(KQConnection* connection);
    ~KQPreparedStatement();
    KQPreparedStatement(const KQPreparedStatement&) = delete;
    KQPreparedStatement& operator=(const KQPreparedStatement&) = delete;

    // 1 prepared, 0 with the driver's text in *error.
    int Prepare(const QString& sql, QString* error);
    // Binds the values to the markers in order and runs the statement: 1 with the rows changed
    // in *rowCount (-1 unknown), 0 with the driver's text in *error. The parameters are reset
    // afterwards either way, so the next call binds anew.
    int Execute(const std::vector<KQBoundValue>& values, std::int64_t* rowCount, QString* error);
    // The statement handle (for a stop to cancel); null before a successful Prepare.
    odbc::Statement* Statement() const { return m_statement.get(); }
    const QString& Sql() const { return m_sql; }

private:
    KQConnection* m_connection;
    std::unique_ptr<odbc::Statement> m_statement;
    KQBoundParameters m_parameters;
    QString m_sql;
};

// Told of each statement a connection runs through ExecDirect and ExecBound while it is set: a
// long operation registers them, so that a stop can cancel the one that waits (on the thread
// that runs the statement; Begins before its first driver call, Ends before it is freed).
class KQDBACCESS_EXPORT KQStatementWatch
{
public:
    virtual ~KQStatementWatch();
    virtual void StatementBegins(odbc::Statement* statement) = 0;
    virtual void StatementEnds(odbc::Statement* statement) = 0;
};

class KQDBACCESS_EXPORT KQConnection
{
public:
    KQConnection();
    ~KQConnection();
    KQConnection(const KQConnection&) = delete;
    KQConnection& operator=(const KQConnection&) = delete;

    // Opens the data source and learns everything about it; 1 when it is open and prepared
    // (also when this object was open already), 0 otherwise (traced, and shown through the
    // message box service; a failure after connecting disconnects again). A PostgreSQL or
    // MariaDB/MySQL session is set to UTC (SetSessionTimeZoneUtc). owner: the window message
    // boxes belong to, or null.
    int Open(const QString& dataSourceName, QObject* owner = nullptr);
    // Disconnects (also a connection given up as lost, whose flag is cleared) and resets.
    void Close();
    int IsOpen() const;
    void Reset();
    int RecognizeDbmsType() const;
    static int RecognizeDbmsType(const QString& dbmsName, const QString& databaseName);

    // Statements.
    // Runs the trimmed text; throws odbc::DbError when it fails.
    void ExecuteSQL(const QString& sql);
    int ExecDirect(const QString& sql, QString* error = nullptr);
    // Prepares and runs the text with the entries that hold a value as data-at-execution
    // parameters, numbered without gaps.
    int ExecPrepared(const QString& sql, const std::vector<KQFldDataBinaryInfo>* params,
                     QString* error = nullptr, QString* failedStatement = nullptr);
    // The same on the caller's statement handle (closed, unbound and its parameters reset
    // afterwards, not freed), or on a statement of its own when the handle is null. With
    // rowCount: the rows the statement changed (SQLRowCount after the execute), -1 when the
    // driver does not tell or the statement failed. oneStatement: the text must have run as
    // one statement; a further result (a driver that ran a second statement of the text:
    // psqlODBC runs every one) answers -1 with "The command ran as more than one statement.",
    // and the caller rolls back what it did.
    int ExecPreparedW(SQLHSTMT statement, const QString& sql,
                      const std::vector<KQFldDataBinaryInfo>* params, QString* error = nullptr,
                      QString* failedStatement = nullptr, std::int64_t* rowCount = nullptr,
                      bool oneStatement = false);
    // The same with the number of rows the statement changed (SQLRowCount; -1 when the driver
    // does not tell) in *rowCount.
    int ExecDirect(const QString& sql, std::int64_t* rowCount, QString* error);
    // Prepares and runs the text with one value for each "?" marker, in order, each bound as
    // an input parameter of the given SQL type (NULL as NULL, bytes as binary, a text as
    // characters): 1 with the rows changed in *rowCount (-1 unknown), 0 with the driver's
    // text in *error. For a query (a count), *firstNumber gets the first column of its first
    // row as a number (empty for NULL or no row).
    int ExecBound(const QString& sql, const std::vector<KQBoundValue>& values,
                  std::int64_t* rowCount, QString* error,
                  std::optional<std::int64_t>* firstNumber = nullptr);
    // The watch of the statements run from now on (null: none); the one set before.
    KQStatementWatch* SetStatementWatch(KQStatementWatch* watch);
    SQLRETURN AllocStmt(SQLHSTMT* out);
    SQLRETURN FreeStmt(SQLHSTMT statement, SQLUSMALLINT option);
    int HasFunction(SQLUSMALLINT functionId) const;

    // Transactions.
    int BeginTrans();
    int CommitTrans();
    int RollbackTrans();
    // Rolls the open transaction back and tells what the server undid: on MariaDB/MySQL a
    // ROLLBACK that changed tables without transactions succeeds and is answered with warning
    // 1196, and those changes stay (NotUndone). NoTransaction when none was open. Traced.
    KQRollback RollbackWork();
    // MariaDB/MySQL, right after a ROLLBACK or ROLLBACK TO SAVEPOINT: whether the server warned
    // that tables without transactions could not be rolled back (1196). False elsewhere.
    bool RollbackKeptChanges();

    // Type information.
    int LoadTypeInfo();
    void AddTypeInfo(std::unique_ptr<KQTypeInfo> info);
    const KQTypeInfo* FindTypeInfo(const QString& typeName) const;
    int HasTypeInfo(const QString& typeName) const;
    int GetTypeDataType(const QString& typeName) const;
    const std::map<QString, std::unique_ptr<KQTypeInfo>>& TypeInfos() const { return m_typeInfo; }

    // Post-connection commands and schemas.
    int RunPostConnectCommands();
    // The data source's post-connection commands Open ran (a native read's session runs them).
    const QStringList& PostConnectCommands() const { return m_postConnectCommands; }
    // MariaDB/MySQL, after the post-connect commands: the session's character_set_results and
    // character_set_client are set back to the set the driver connected with
    // (`dataSourceCharacterSet`, the data source's CHARSET, or utf8mb4 when it names none) where
    // the commands changed them, and whether texts are read as UTF-8 follows the session
    // (odbc::Connection::settleSessionCharacterSet). Traced. 1 done, 0 failed (texts then read
    // as UTF-16), -1 for other DBMSs.
    int SettleSessionCharacterSet(const QString& dataSourceCharacterSet);
    // Sets a PostgreSQL or MariaDB/MySQL session to UTC, so that time stamps with a zone
    // (TIMESTAMPTZ, MariaDB TIMESTAMP) are read, compared and written the same whatever zone
    // the server or the login gave the session; times without a zone are not touched. 1 set,
    // 0 when the statement failed (traced; the session keeps its zone), -1 for other DBMSs.
    int SetSessionTimeZoneUtc();
    // MySQL/MariaDB: whether the session reads a backslash in a string literal as an escape
    // (its sql_mode lacks NO_BACKSLASH_ESCAPES), asked once as the connection opens. Sets
    // m_backslashEscapes and returns it; 0 for other DBMSs. When the mode cannot be read the
    // server's default (escapes on) is assumed, so that literals never end early. Sets
    // m_ansiQuotes from the same mode (ANSI_QUOTES: "..." is a name).
    int ReadBackslashEscapes();
    // The rules by which this session's server reads SQL text (quotes, comments, blocks): the
    // DBMS's, with the session's settings as last read (m_backslashEscapes, m_ansiQuotes,
    // m_standardStrings). Every script, statement and command record sent to this connection
    // is cut into statements by them.
    KQSqlDialect SqlDialect() const;
    // Reads the session's settings that change how it reads SQL text again (MySQL/MariaDB
    // sql_mode, PostgreSQL standard_conforming_strings; a statement the user ran may have
    // changed them) and answers SqlDialect(). Traced; a sql_mode that cannot be read is taken
    // for the server's default, a standard_conforming_strings that cannot be read (a
    // transaction an error aborted) keeps the value last read.
    KQSqlDialect ReadSqlDialect();
    void GetPersonalSchemas(const QString& dataSourceName, QStringList* out) const;
    QString GetCurrentSchema();
    // Touches the server (ProbeSession) so that an idle session is not dropped: 1 when the
    // connection holds a handle, 0 otherwise. A failed round trip is traced.
    int KeepAlive();
    // One round trip to the server ("SELECT 1") on the calling thread, which must own the
    // connection meanwhile; a failure is traced ("<label> - DSN '..' - ERROR - text").
    KQSessionProbe ProbeSession(const char* traceLabel = "Keep alive");
    // Opens the data source again on a new session, as a worker may (no message box, no setting
    // read again): with the connect string Open used, the data source's post-connection commands
    // Open ran, the character sets, UTC and the SQL dialect read anew, and the query timeout of
    // the session before. The old session is closed first (a session given up as lost too).
    // 1 with the new session; 0 with the driver's text in *error, the connection then closed
    // with its learned fields kept, so that it can be reopened later. Traced.
    int Reopen(QString* error = nullptr);
    // Lends the session to a worker that is to use it alone (a keep-alive or a reopen): a
    // connection holding this one's session and what was learned of it. This one keeps a
    // closed handle and its fields until TakeSessionBack; should the worker's call never come
    // back, it stays closed and can be reopened.
    std::unique_ptr<KQConnection> LendSession();
    // The lent connection's session back (open or closed, perhaps a new one) with the
    // session's own settings; why its last reopen failed too.
    void TakeSessionBack(KQConnection& lent);
    // A second connection to the same data source with this one's session settings (the
    // post-connect commands this one ran, its character sets, UTC) and this one's learned
    // fields, without message boxes and without reading settings again (callable from a
    // worker). For long reads where this connection's results stream
    // (odbc::Connection::streamsResults): a streaming result holds its connection until it is
    // read to its end, so a read that runs beside other work (a comparison beside the
    // navigator, two sides of one connection) reads through a connection of its own. Null,
    // with the driver's text in *error, when it cannot connect.
    std::unique_ptr<KQConnection> OpenCompanion(QString* error = nullptr) const;

    // The SQL console's own libpq session on a PostgreSQL data source (dbaccess/rows/pgconsole.h),
    // opened at its first use and closed with the connection; null with the reason in *whyNot
    // for another DBMS, a closed connection or a data source libpq cannot reach the driver's
    // way.
    // A session libpq found lost (a server restart, an idle limit) is opened again, once for
    // each call, and *reopened (when given) says so.
    KQPgConsoleSession* ConsoleSession(QString* whyNot, bool* reopened = nullptr);
    // The SQL console's own ODBC session, where the console does not run through
    // ConsoleSession (MariaDB, SQLite, a PostgreSQL data source libpq cannot take): a companion
    // (OpenCompanion) opened at its first use and closed with the connection. What the console
    // begins, sets and locks is its own: the grid's COMMIT does not commit it, and the
    // console's open transaction does not make the grid's statements part of it. Null with the
    // driver's text in *error when it cannot connect.
    KQConnection* ConsoleConnection(QString* error);
    // Reads whether the console's session (either kind) holds a transaction the user opened or
    // a run left open: PostgreSQL as libpq reports it, MariaDB/MySQL by @@in_transaction, SQLite
    // by its database handle; false without a console session or where it cannot be told. On
    // the thread that owns the console's session (the run's, at its end). The answer is kept for
    // ConsoleTransactionOpen.
    bool ReadConsoleTransaction();
    // What ReadConsoleTransaction last found (any thread); false once the connection closed.
    bool ConsoleTransactionOpen() const { return m_consoleTransactionOpen.load(); }
    // Whether BeginTrans would begin a transaction: the comparison option "Transaction Mode
    // Enable", a DBMS that transacts and the data source's transaction setting.
    bool RunsTransactions() const;

    // The ODBC layer connection (null only after the connection was given up as lost and
    // destroyed).
    odbc::Connection* Database() const { return m_database.get(); }
    SQLHDBC Handle() const { return m_database ? m_database->handle() : nullptr; }

    // Fields.
    int m_currentObjectKind = 0;
    QString m_dbmsName;
    QString m_serverName;
    QString m_databaseName;
    QString m_catalog;
    QString m_owner;
    // The owner Open found; the navigator's selection changes m_owner, never this.
    QString m_openedOwner;
    QString m_identifierQuote;
    QString m_startDelimiter = QStringLiteral("\"");
    QString m_endDelimiter = QStringLiteral("\"");
    QString m_dataSourceName;
    QString m_displayName;
    int m_usageFlags = 0;
    void* m_navigatorItem = nullptr;
    char m_decimalSeparator = KQDecimalSeparator;
    int m_dbType = KQ_DB_OTHER;
    int m_connectionLost = 0;
    // Why the last Reopen failed (the driver's text); empty after a success or an Open.
    QString m_reopenError;
    // Seconds every connect of this data source waits for the server at most (Open, Reopen,
    // companions, native sessions): KQConnectTimeout, read by Open.
    int m_connectTimeout = 30;
    int m_reconfigure = 0;
    int m_useDbTransaction = 0;
    SQLUINTEGER m_defaultIsolation = 0;
    int m_canTransact = 0; // SQL_TXN_CAPABLE is not SQL_TC_NONE
    int m_inTransaction = 0;
    // The driver's native code of the last failure KQGetOdbcErrorText read for this connection
    // (a statement's or the connection's); what KQFailedStatementEnded looks at.
    mutable std::atomic<long> m_lastNativeError{0};
    int m_concatNullIsNull = 1;
    // MySQL/MariaDB only: a backslash in a string literal escapes the next character, so
    // literals written for this session double it (ReadBackslashEscapes).
    int m_backslashEscapes = 0;
    // MySQL/MariaDB only: the session's sql_mode holds ANSI_QUOTES ("..." is a name).
    int m_ansiQuotes = 0;
    // PostgreSQL only: the session's standard_conforming_strings (0: a backslash escapes in
    // '...').
    int m_standardStrings = 1;
    int m_caseSensitiveNames = 0;
    int m_schemaSource = 0;
    QString m_customSchemaFile;
    int m_openingAbandoned = 0;
    QString m_orderSuffix;
    int m_autoCondition = 0;
    QString m_conditionFile;
    // The connect string used, with the driver's completed string appended.
    QString m_connectString;

private:
    int EndTransaction(SQLSMALLINT completion, bool* keptChanges = nullptr);
    int ExecPreparedOn(SQLHSTMT given, const QString& sql,
                       const std::vector<KQFldDataBinaryInfo>* params, QString* error,
                       QString* failedStatement, std::int64_t* rowCount = nullptr,
                       bool oneStatement = false);
    void ShowMessage(QObject* owner, const QString& text) const;
    // PostgreSQL, before the post-connection commands (when some follow): the session's
    // client_encoding, the one the driver converts texts with; empty otherwise. Restore sets
    // it again after the commands (nothing for an empty name), traced when it fails.
    QString PgClientEncoding(bool commandsFollow);
    void RestorePgClientEncoding(const QString& encoding);
    // On a session just connected: the post-connection commands, the character sets and UTC of
    // the session it continues.
    void ResumeSession(const QStringList& postConnectCommands, const QString& characterSet);
    // What a second connection to the same data source shares with this one (not the session).
    void CopyLearnedFields(const KQConnection& from);
    QString OwnerForPostgreSql();
    // MariaDB/MySQL: the session's database (SELECT DATABASE()), empty when it has none.
    QString SessionDatabase();
    // Why the open session is not used: its data source asks for TLS (KQDataSourceTlsDemand)
    // and the session is not encrypted; empty when it is, or when nothing asks.
    QString SessionTlsRefusal();

    std::unique_ptr<odbc::Connection> m_database;
    // What Open ran and asked for, so that a companion gets the same session.
    QStringList m_postConnectCommands;
    QString m_dataSourceCharacterSet;
    // The string the session was connected with (Reopen connects with it again).
    QString m_openString;
    std::map<QString, std::unique_ptr<KQTypeInfo>> m_typeInfo;
    KQStatementWatch* m_statementWatch = nullptr;
    std::unique_ptr<KQPgConsoleSession> m_consoleSession;
    std::unique_ptr<KQConnection> m_consoleConnection;
    std::atomic<bool> m_consoleTransactionOpen{false};
};

// "The data source '<name>' names no database: ...": why a MariaDB/MySQL connection's tree lists
// no table, and what to do about it.
KQDBACCESS_EXPORT QString KQNoDatabaseText(const QString& dataSourceName);

// Runs a query on the statement and reads the first column of its first row (an empty optional
// for NULL): the ODBC code of the step that failed, SQL_NO_DATA for no row, else success. The
// statement's diagnostics tell why.
KQDBACCESS_EXPORT SQLRETURN KQQueryFirstText(odbc::Statement& statement, const QString& sql,
                                             std::optional<QString>* out);

// The ODBC error text "[SQLSTATE] message" of the statement's first diagnostic, or of the
// connection's when the statement is null.
KQDBACCESS_EXPORT QString KQGetOdbcErrorText(SQLHSTMT statement, const KQConnection* connection);
