#pragma once
// A comparison's read of one side through its DBMS's own client library, beside the ODBC
// connection: SQLite from its file (KQSqliteFile), PostgreSQL through libpq (KQPgRead) and
// MariaDB/MySQL through Connector/C (KQMariaDbRead), each in one statement streamed from the
// server on a session of its own, opened from the data source's own settings with the session
// settings the ODBC connection has (UTC, the data source's post-connection commands).
//
// The rows' cells are handed out as the ODBC cursor of the same query hands them
// (odbc::Cursor::view) for the columns that cursor described: the recordset reads them through
// the same code as the driver's (KQRecordset::SetNativeRead), so that both routes give the
// merge the same cells. A data source the route cannot serve is read through ODBC, and
// KQNativeRead::Open tells why.

#include "core/lists/rowmark.h"
#include "dbaccess/odbc/cursor.h"
#include "kqdbaccess_export.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class KQConnection;

// The rows of one query on a native session.
class KQDBACCESS_EXPORT KQNativeRows
{
public:
    virtual ~KQNativeRows() = default;
    // The next row; false at the end. Throws odbc::DbError (an interrupted read too).
    virtual bool next() = 0;
    virtual int columnCount() const = 0;
    // The current row's cell, valid until the next view of the same cell or the next row.
    virtual odbc::Cursor::CellView view(int index, const char** data, qsizetype* bytes) const = 0;
    // The server's type of a column (a PostgreSQL type number, a MariaDB field type); -1 where
    // the route has none.
    virtual int ServerType(int index) const { return -1; }
    // The current row's value's SQLite storage class where its cell does not tell it (a column
    // of BLOB affinity); None on every other route.
    virtual KQStorageClass StorageClass(int index) const { return KQStorageClass::None; }
};

// One side's native session: open, rows, count, stop, close (the destructor), why not.
class KQDBACCESS_EXPORT KQNativeRead
{
public:
    virtual ~KQNativeRead() = default;

    // The session for the connection's DBMS (SQLite, PostgreSQL, MariaDB/MySQL); null with the
    // reason in *whyNot when the route cannot serve the connection (switched off, a data source
    // setting without a counterpart, a session inside a transaction, a failing connection).
    static std::unique_ptr<KQNativeRead> Open(KQConnection* connection, QString* whyNot);

    // The query's rows, its cells handed out as the ODBC cursor described by columns would hand
    // them. Throws odbc::DbError when the query fails or reads other columns, or when a column
    // has a type the route does not read exactly as the driver does.
    virtual std::unique_ptr<KQNativeRows> Rows(const QString& sql,
                                               std::vector<odbc::ColumnInfo> columns) = 0;
    // The first column of the query's first row as a number; -1 when it fails or is no number.
    // stopRequested, when given, may end the query (then *stopped is set).
    virtual std::int64_t Count(const QString& sql, QString* error = nullptr,
                               const std::function<bool()>& stopRequested = {},
                               bool* stopped = nullptr) = 0;
    // Ends the session's running statement (any thread, within a second): its read fails as
    // interrupted and nothing of it keeps running on the server.
    virtual void Interrupt() = 0;
    // Runs a statement of the session's own settings (a sort length raised for the read).
    virtual bool Exec(const QString& sql, QString* error) = 0;
    // The suffix that makes the query a description of its columns without rows: the ODBC
    // cursor reads "query + suffix" to describe the columns (SQLite's driver needs a row).
    virtual QString DescribeSuffix() const = 0;
    // What the trace calls the route ("the SQLite file '...'", "libpq", ...).
    virtual QString RouteName() const = 0;
    // The server types (ServerType) whose columns the route reads itself; a query with a column
    // of any other type is refused (KQNativeTypeRefused) and read through ODBC.
    virtual std::vector<int> ReadTypes() const { return {}; }

    // Tests: false makes the server routes (PostgreSQL, MariaDB) refuse every connection
    // ("switched off"), so that the comparison reads through ODBC; the previous setting. The
    // environment variable KQ_NATIVE_READ (KQNativeReadSwitch) sets it for a whole process.
    static bool SetServersEnabled(bool enabled);
    static bool ServersEnabled();
};

// The switch of a native route in the environment variable: unset, empty, "native", "on", "1",
// "yes" or "true" (any case) keep the route; "odbc", "off", "0", "no" or "false" switch it off
// (the side is read through ODBC); any other value switches it off too, and the trace says so.
KQDBACCESS_EXPORT bool KQNativeReadSwitch(const char* variable);

// A native route's switch: the environment variable's (KQNativeReadSwitch) until a test sets it.
class KQDBACCESS_EXPORT KQNativeSwitch
{
public:
    explicit KQNativeSwitch(const char* variable) : m_variable(variable) {}
    bool Enabled();
    // The setting before.
    bool Set(bool enabled);

private:
    const char* m_variable;
    std::atomic<int> m_state{-1}; // -1 until the variable is read
};

// A cell from the server's text of a column the ODBC cursor described as c: bytes for a column
// read as bytes (text holds them already decoded), the typed value in fixed (16 bytes) where
// the column has a C type and the text its canonical form, the text otherwise. A double's text is
// the server's exact one: any number, and "NaN", "Infinity" and "-Infinity", is the double the
// driver reads.
KQDBACCESS_EXPORT odbc::Cursor::CellView KQNativeTextCell(const odbc::ColumnInfo& c,
                                                          const char* text, qsizetype length,
                                                          char* fixed, const char** data,
                                                          qsizetype* bytes);
// The rows' failure for a column whose type the route does not read as the driver does: the
// recordset then reads the query through ODBC (the message tells why).
KQDBACCESS_EXPORT odbc::DbError KQNativeTypeRefused(const QString& sql, const QString& why);
KQDBACCESS_EXPORT bool KQIsNativeTypeRefusal(const odbc::DbError& e);
// Whether the route refuses a column of a query, asked before it is read (where a refusal would
// send the read to a driver that holds the whole result): select without rows
// (DescribeSuffix) described by the connection's driver with the read's cursor options
// (KQRecordset::CursorOptionsFor its DBMS), then readSql, the text the route runs, opened on the
// session without rows as described. True with the route's reason in *why; throws what the
// driver or the session throws otherwise.
KQDBACCESS_EXPORT bool KQNativeRefuses(KQConnection* connection, KQNativeRead* native,
                                       const QString& select, const QString& readSql,
                                       const odbc::CursorOptions& options, QString* why);

// The settings of a data source (odbc.ini, user definition first) by lower-case key, for a
// native session: keys in used go to *out, keys in passed (the ODBC driver's own options, which
// change nothing the route reads) are left out; any other key makes the answer false with
// *whyNot naming it, as does a definition that cannot be read.
KQDBACCESS_EXPORT bool KQReadNativeSettings(const QString& dsn, const QStringList& used,
                                            const QStringList& passed,
                                            QHash<QString, QString>* out, QString* whyNot);
// The value of the first of the keys (lower-case) the settings hold, as UTF-8; empty: none.
KQDBACCESS_EXPORT QByteArray KQFirstSetting(const QHash<QString, QString>& settings,
                                            std::initializer_list<const char*> keys);
