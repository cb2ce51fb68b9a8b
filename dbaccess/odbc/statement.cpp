/*
 * Wraps an ODBC statement handle: it runs SQL, feeds parameters, lists catalog data and reads
 * column values of any length. Methods return the driver's plain return code, or
 * SQL_INVALID_HANDLE without a handle, and the caller turns a failure into a DbError with error()
 * before making another call on the handle. Calls that execute, send parameter data or fetch go
 * through CallScope, so that another thread can stop them with interrupt(). The connection decides
 * whether SQL and catalog names go to the wide functions or, as UTF-8, to the narrow ones. Long
 * values are put together from pieces by ReadWhole, which getText and getRaw share.
 */
#include "dbaccess/odbc/statement.h"

#include "dbaccess/odbc/connection.h"
#include "dbaccess/odbc/wide.h"

#include <cstring>
#include <utility>
#include <vector>

namespace odbc {

namespace {

// One driver call of a statement, bracketed on its connection for a stop from another thread
// (Connection::interruptCall). ok() is false when the statement was interrupted before the
// call started: the call is not made and fails.
class CallScope
{
public:
    // The connection is kept only when it can interrupt calls; otherwise nothing is entered or
    // left and the statement's own flag alone decides.
    CallScope(const Connection* connection, const Statement* statement)
        : m_connection(connection && connection->interruptsCalls() ? connection : nullptr)
    {
        m_ok = m_connection ? m_connection->enterCall(statement) : !statement->interrupted();
    }
    ~CallScope()
    {
        // Runs also when enterCall refused the call, so each enterCall is paired with one
        // leaveCall.
        if (m_connection)
            m_connection->leaveCall();
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
    bool ok() const { return m_ok; }

private:
    const Connection* m_connection;
    bool m_ok = true;
};

} // namespace

// A failure does not throw: it stays in allocRc_, and the null handle makes later calls return
// SQL_INVALID_HANDLE. The results of setting the attributes are not looked at, so a driver that
// refuses one still leaves a usable statement.
Statement::Statement(const Connection& connection) : connection_(&connection)
{
    if (!connection.handle()) {
        allocRc_ = SQL_INVALID_HANDLE;
        return;
    }
    allocRc_ = SQLAllocHandle(SQL_HANDLE_STMT, connection.handle(), &stmt_);
    if (!Succeeded(allocRc_)) {
        // The null handle is what the other methods test for, and it keeps free() from releasing a
        // handle that was never made.
        stmt_ = SQL_NULL_HSTMT;
        return;
    }
    // Without a positive timeout the attribute is left alone and the driver's own default holds.
    if (connection.queryTimeout() > 0)
        SQLSetStmtAttrW(stmt_, SQL_ATTR_QUERY_TIMEOUT,
                        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(connection.queryTimeout())),
                        SQL_IS_UINTEGER);
    // Where forward-only results stream, a statement's result is kept whole in the client
    // (MariaDB Connector/ODBC: a static cursor), so a short statement never holds its
    // connection; the long reads (Cursor) ask for forward-only results themselves.
    if (connection.streamsResults())
        SQLSetStmtAttrW(stmt_, SQL_ATTR_CURSOR_TYPE,
                        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_CURSOR_STATIC)),
                        SQL_IS_UINTEGER);
}

// Wraps a handle that someone else owns: with owned_ false, free() only forgets it. The handle and
// the connection must outlive the result, since only pointers to them are kept.
Statement Statement::Borrow(const Connection& connection, SQLHSTMT handle)
{
    Statement s;
    s.connection_ = &connection;
    s.stmt_ = handle;
    s.allocRc_ = handle ? SQL_SUCCESS : SQL_INVALID_HANDLE;
    s.owned_ = false;
    return s;
}

Statement::~Statement()
{
    free();
}

// The source is left with a null handle, so just one of the two objects frees it. The interrupted
// flag goes along by value, and a stopped statement stays stopped after the move.
Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_), stmt_(std::exchange(other.stmt_, SQLHSTMT{})),
      allocRc_(other.allocRc_), owned_(other.owned_), interrupted_(other.interrupted_.load())
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    // Assigning an object to itself would otherwise free the very handle it is about to take over.
    if (this != &other) {
        free();
        connection_ = other.connection_;
        stmt_ = std::exchange(other.stmt_, SQLHSTMT{});
        allocRc_ = other.allocRc_;
        owned_ = other.owned_;
        interrupted_.store(other.interrupted_.load());
    }
    return *this;
}

void Statement::free()
{
    if (stmt_ != SQL_NULL_HSTMT) {
        if (owned_)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
        // Cleared for borrowed handles too, so a second free() does nothing.
        stmt_ = SQL_NULL_HSTMT;
    }
}

// Looks for the reason at the statement first, and at the connection only when there is no
// statement handle, as after a failed allocation. With neither, the error carries just the return
// code and the text.
DbError Statement::error(SQLRETURN rc, const QString& statementText) const
{
    if (stmt_ != SQL_NULL_HSTMT) {
        DbError e = DbError::FromHandle(SQL_HANDLE_STMT, stmt_, rc, statementText, narrow());
        // A call an interruption kept from starting left no diagnostics of its own.
        if (interrupted() && e.records().empty())
            return DbError(rc, {{QStringLiteral("HY008"), 0, QStringLiteral("Operation canceled")}},
                           statementText);
        return e;
    }
    if (connection_)
        return connection_->error(rc, statementText);
    return DbError(rc, {}, statementText);
}

// A call refused by CallScope returns SQL_ERROR although the driver was never asked; error() then
// supplies the HY008 record.
SQLRETURN Statement::execDirect(const QString& sql)
{
    if (!stmt_)
        return SQL_INVALID_HANDLE;
    const CallScope call(connection_, this);
    if (!call.ok())
        return SQL_ERROR;
    if (connection_ && connection_->sqlTextAsUtf8()) {
        // A local copy gives the writable pointer the ODBC signature wants, and it lives through
        // the call. The length counts UTF-8 bytes here, not characters.
        QByteArray text = sql.toUtf8();
        return SQLExecDirect(stmt_, reinterpret_cast<SQLCHAR*>(text.data()),
                             static_cast<SQLINTEGER>(text.size()));
    }
    QString text = sql;
    return SQLExecDirectW(stmt_, Wide(text), WideLen32(text));
}

// Not bracketed by a CallScope: an interruption is only looked at when the prepared statement is
// executed.
SQLRETURN Statement::prepare(const QString& sql)
{
    if (!stmt_)
        return SQL_INVALID_HANDLE;
    if (connection_ && connection_->sqlTextAsUtf8()) {
        QByteArray text = sql.toUtf8();
        return SQLPrepare(stmt_, reinterpret_cast<SQLCHAR*>(text.data()),
                          static_cast<SQLINTEGER>(text.size()));
    }
    QString text = sql;
    return SQLPrepareW(stmt_, Wide(text), WideLen32(text));
}

// With parameters bound by bindParameterAtExec the driver answers SQL_NEED_DATA, which Succeeded()
// does not accept. The caller then goes on with paramData and putData.
SQLRETURN Statement::execute()
{
    if (!stmt_)
        return SQL_INVALID_HANDLE;
    const CallScope call(connection_, this);
    return call.ok() ? SQLExecute(stmt_) : SQL_ERROR;
}

// Binds a parameter whose value is sent during execution. The token takes the place of a buffer
// and comes back from paramData to tell which parameter is wanted. The indicator must hold a
// data-at-execution value such as SQL_DATA_AT_EXEC and still exist when execute() runs, because
// the driver reads it then.
SQLRETURN Statement::bindParameterAtExec(SQLUSMALLINT number, SQLSMALLINT cType,
                                         SQLSMALLINT sqlType, SQLULEN columnSize,
                                         SQLPOINTER token, SQLLEN* indicator)
{
    if (!stmt_)
        return SQL_INVALID_HANDLE;
    return SQLBindParameter(stmt_, number, SQL_PARAM_INPUT, cType, sqlType, columnSize, 0, token,
                            0, indicator);
}

// The driver keeps the addresses and reads buffer and indicator at execution, so both must stay in
// place until then; values changed in between are the ones sent.
SQLRETURN Statement::bindParameter(SQLUSMALLINT number, SQLSMALLINT cType, SQLSMALLINT sqlType,
                                   SQLULEN columnSize, SQLSMALLINT decimalDigits, SQLPOINTER buffer,
                                   SQLLEN bufferLength, SQLLEN* indicator)
{
    if (!stmt_)
        return SQL_INVALID_HANDLE;
    return SQLBindParameter(stmt_, number, SQL_PARAM_INPUT, cType, sqlType, columnSize,
                            decimalDigits, buffer, bufferLength, indicator);
}

// Each SQL_NEED_DATA names the next parameter through its token. The call after the last
// parameter's data runs the statement itself and can take as long as execute(), hence the bracket.
SQLRETURN Statement::paramData(SQLPOINTER* token)
{
    if (!stmt_)
        return SQL_INVALID_HANDLE;
    const CallScope call(connection_, this);
    return call.ok() ? SQLParamData(stmt_, token) : SQL_ERROR;
}

// Sends one piece for the parameter paramData named last; repeated calls add to the same value.
// The const_cast only serves the ODBC signature, as the data is input.
SQLRETURN Statement::putData(const void* data, SQLLEN length)
{
    if (!stmt_)
        return SQL_INVALID_HANDLE;
    const CallScope call(connection_, this);
    return call.ok() ? SQLPutData(stmt_, const_cast<void*>(data), length) : SQL_ERROR;
}

// Resets one aspect of the statement, such as the open cursor with SQL_CLOSE or the bound
// parameters with SQL_RESET_PARAMS. The handle itself stays allocated for reuse.
SQLRETURN Statement::freeStmt(SQLUSMALLINT option)
{
    return stmt_ ? SQLFreeStmt(stmt_, option) : SQL_INVALID_HANDLE;
}

// Has no CallScope, as it is meant to reach a call still running in another thread. Unlike
// interrupt() it leaves the interrupted flag alone, so later calls are not held back by it.
SQLRETURN Statement::cancel()
{
    return stmt_ ? SQLCancel(stmt_) : SQL_INVALID_HANDLE;
}

bool Statement::interrupt()
{
    if (!stmt_ || !connection_ || !connection_->interruptsCalls())
        return false;
    // Set before the connection is asked, so that a call about to start in the other thread can
    // already see the flag.
    interrupted_.store(true);
    return connection_->interruptCall(*this);
}

// SQL_NO_DATA after the last row is returned as it is; Succeeded() is false for it, so callers
// must tell it from an error.
SQLRETURN Statement::fetch()
{
    if (!stmt_)
        return SQL_INVALID_HANDLE;
    const CallScope call(connection_, this);
    return call.ok() ? SQLFetch(stmt_) : SQL_ERROR;
}

SQLRETURN Statement::numResultCols(SQLSMALLINT* count)
{
    return stmt_ ? SQLNumResultCols(stmt_, count) : SQL_INVALID_HANDLE;
}

SQLRETURN Statement::rowCount(SQLLEN* count)
{
    return stmt_ ? SQLRowCount(stmt_, count) : SQL_INVALID_HANDLE;
}

// Gives SQL_NO_DATA when no further result is left, which is not a failure.
SQLRETURN Statement::moreResults()
{
    return stmt_ ? SQLMoreResults(stmt_) : SQL_INVALID_HANDLE;
}

// For attributes with an integer value only: the number itself travels in the pointer argument, so
// an attribute that expects an address or a text cannot be set this way.
SQLRETURN Statement::setAttr(SQLINTEGER attribute, SQLULEN value)
{
    if (!stmt_)
        return SQL_INVALID_HANDLE;
    return SQLSetStmtAttrW(stmt_, attribute, reinterpret_cast<SQLPOINTER>(value), SQL_IS_UINTEGER);
}

// Prepares a plain name for a catalog argument that ODBC reads as a search pattern, where "_"
// stands for any one character: "my_table" unescaped would also match "myXtable". An empty name
// passes unchanged, so it can still become a null argument, that is, no restriction.
QString Statement::pattern(const QString& name) const
{
    if (name.isEmpty() || !connection_)
        return name;
    return connection_->escapePattern(name);
}

namespace {

// A text argument of a catalog call, wide or (for a driver without wide functions) UTF-8.
class TextArg
{
public:
    // With nullWhenEmpty an empty text becomes a null pointer, which the catalog functions take as
    // "not restricted".
    TextArg(const QString& text, bool narrow, bool nullWhenEmpty)
        : TextArg(text, narrow, nullWhenEmpty && text.isEmpty(), 0)
    {
    }
    // The text as given: null only for a null QString.
    static TextArg AsGiven(const QString& text, bool narrow)
    {
        return TextArg(text, narrow, text.isNull(), 0);
    }
    SQLWCHAR* w() { return null_ ? nullptr : Wide(wide_); }
    SQLCHAR* a() { return null_ ? nullptr : reinterpret_cast<SQLCHAR*>(bytes_.data()); }
    // Bytes for the narrow functions, UTF-16 units for the wide ones: "é" counts 2 in the first
    // case and 1 in the second.
    SQLSMALLINT len() const
    {
        if (null_)
            return 0;
        return static_cast<SQLSMALLINT>(narrow_ ? bytes_.size() : wide_.size());
    }

private:
    // The unnamed int only sets this constructor apart from the public one, whose first three
    // parameters have the same types.
    TextArg(const QString& text, bool narrow, bool null, int)
        : null_(null), narrow_(narrow), wide_(text.isNull() ? QString() : text)
    {
        // An empty argument that is not null must still point at a terminated text.
        if (!null_ && wide_.isEmpty())
            wide_ = QString(QLatin1String(""));
        if (narrow_)
            bytes_ = text.toUtf8();
        // A null QString converts to a null QByteArray; an argument that must not be null gets an
        // empty, terminated text instead.
        if (!null_ && bytes_.isNull())
            bytes_ = QByteArray("");
    }

    bool null_;
    bool narrow_;
    QString wide_;
    QByteArray bytes_;
};

} // namespace

bool Statement::narrow() const
{
    return connection_ && connection_->sqlTextAsUtf8();
}

// Schema and table are taken as literal names and escaped; catalog and table types go through
// without pattern(). Each empty argument is passed as null and does not filter.
SQLRETURN Statement::tables(const QString& catalog, const QString& schema, const QString& table,
                            const QString& tableTypes)
{
    if (!stmt_)
        return SQL_INVALID_HANDLE;
    const bool n = narrow();
    TextArg c(catalog, n, true), s(pattern(schema), n, true), t(pattern(table), n, true),
        y(tableTypes, n, true);
    if (n)
        return SQLTables(stmt_, c.a(), c.len(), s.a(), s.len(), t.a(), t.len(), y.a(), y.len());
    return SQLTablesW(stmt_, c.w(), c.len(), s.w(), s.len(), t.w(), t.len(), y.w(), y.len());
}

// Keeps the difference between null and empty and escapes nothing. SQLTables needs this for its
// special forms, for instance "%" as the catalog with empty schema and table, which lists the
// catalogs.
SQLRETURN Statement::tablesAsGiven(const QString& catalog, const QString& schema,
                                   const QString& table, const QString& tableTypes)
{
    if (!stmt_)
        return SQL_INVALID_HANDLE;
    const bool n = narrow();
    TextArg c = TextArg::AsGiven(catalog, n), s = TextArg::AsGiven(schema, n),
            t = TextArg::AsGiven(table, n), y = TextArg::AsGiven(tableTypes, n);
    if (n)
        return SQLTables(stmt_, c.a(), c.len(), s.a(), s.len(), t.a(), t.len(), y.a(), y.len());
    return SQLTablesW(stmt_, c.w(), c.len(), s.w(), s.len(), t.w(), t.len(), y.w(), y.len());
}

// Finds the columns of literally named tables: schema, table and column are escaped, so a wildcard
// character in a name matches itself. An empty column name asks for all columns.
SQLRETURN Statement::columns(const QString& catalog, const QString& schema, const QString& table,
                             const QString& column)
{
    if (!stmt_)
        return SQL_INVALID_HANDLE;
    const bool n = narrow();
    TextArg c(catalog, n, true), s(pattern(schema), n, true), t(pattern(table), n, true),
        k(pattern(column), n, true);
    if (n)
        return SQLColumns(stmt_, c.a(), c.len(), s.a(), s.len(), t.a(), t.len(), k.a(), k.len());
    return SQLColumnsW(stmt_, c.w(), c.len(), s.w(), s.len(), t.w(), t.len(), k.w(), k.len());
}

SQLRETURN Statement::columnsExact(const QString& catalog, const QString& schema,
                                  const QString& table, const QString& column)
{
    if (!stmt_)
        return SQL_INVALID_HANDLE;
    // With this attribute set the driver treats the arguments as identifiers, not patterns, so no
    // name is escaped below. It stays set on this statement and also governs later catalog calls
    // on it. If the driver refuses it, its return code goes back and no columns are asked for.
    const SQLRETURN set = setAttr(SQL_ATTR_METADATA_ID, SQL_TRUE);
    if (!odbc::Succeeded(set))
        return set;
    const bool n = narrow();
    TextArg c(catalog, n, true), s(schema, n, true), t(table, n, true), k(column, n, true);
    if (n)
        return SQLColumns(stmt_, c.a(), c.len(), s.a(), s.len(), t.a(), t.len(), k.a(), k.len());
    return SQLColumnsW(stmt_, c.w(), c.len(), s.w(), s.len(), t.w(), t.len(), k.w(), k.len());
}

// Passes the patterns on untouched, so wildcards work; a caller who means a literal "_" or "%" has
// to escape it beforehand.
SQLRETURN Statement::columnsLike(const QString& catalog, const QString& schemaPattern,
                                 const QString& tablePattern, const QString& columnPattern)
{
    if (!stmt_)
        return SQL_INVALID_HANDLE;
    const bool n = narrow();
    TextArg c(catalog, n, true), s(schemaPattern, n, true), t(tablePattern, n, true),
        k(columnPattern, n, true);
    if (n)
        return SQLColumns(stmt_, c.a(), c.len(), s.a(), s.len(), t.a(), t.len(), k.a(), k.len());
    return SQLColumnsW(stmt_, c.w(), c.len(), s.w(), s.len(), t.w(), t.len(), k.w(), k.len());
}

// The arguments of SQLPrimaryKeys are plain names, where an escape character would count as part
// of the name, so pattern() is not used. The table is required by ODBC: an empty one is sent as an
// empty text, never as null.
SQLRETURN Statement::primaryKeys(const QString& catalog, const QString& schema,
                                 const QString& table)
{
    if (!stmt_)
        return SQL_INVALID_HANDLE;
    const bool n = narrow();
    TextArg c(catalog, n, true), s(schema, n, true), t(table, n, false);
    if (n)
        return SQLPrimaryKeys(stmt_, c.a(), c.len(), s.a(), s.len(), t.a(), t.len());
    return SQLPrimaryKeysW(stmt_, c.w(), c.len(), s.w(), s.len(), t.w(), t.len());
}

// Takes plain names like primaryKeys. The last two arguments go straight to the driver: unique
// chooses between unique and all indexes, reserved whether the page and row counts must be exact.
SQLRETURN Statement::statistics(const QString& catalog, const QString& schema,
                                const QString& table, SQLUSMALLINT unique, SQLUSMALLINT reserved)
{
    if (!stmt_)
        return SQL_INVALID_HANDLE;
    const bool n = narrow();
    TextArg c(catalog, n, true), s(schema, n, true), t(table, n, false);
    if (n)
        return SQLStatistics(stmt_, c.a(), c.len(), s.a(), s.len(), t.a(), t.len(), unique, reserved);
    return SQLStatisticsW(stmt_, c.w(), c.len(), s.w(), s.len(), t.w(), t.len(), unique, reserved);
}

// Which side is filled in decides the question: only the primary key table lists the foreign keys
// that refer to it, only the foreign key table lists the keys it holds, and both list the keys
// between the two. The side left empty must therefore arrive as null.
SQLRETURN Statement::foreignKeys(const QString& pkCatalog, const QString& pkSchema,
                                 const QString& pkTable, const QString& fkCatalog,
                                 const QString& fkSchema, const QString& fkTable)
{
    if (!stmt_)
        return SQL_INVALID_HANDLE;
    const bool n = narrow();
    TextArg pc(pkCatalog, n, true), ps(pkSchema, n, true), pt(pkTable, n, true),
        fc(fkCatalog, n, true), fs(fkSchema, n, true), ft(fkTable, n, true);
    if (n)
        return SQLForeignKeys(stmt_, pc.a(), pc.len(), ps.a(), ps.len(), pt.a(), pt.len(), fc.a(),
                              fc.len(), fs.a(), fs.len(), ft.a(), ft.len());
    return SQLForeignKeysW(stmt_, pc.w(), pc.len(), ps.w(), ps.len(), pt.w(), pt.len(), fc.w(),
                           fc.len(), fs.w(), fs.len(), ft.w(), ft.len());
}

// Schema and procedure are pattern arguments here, so both are escaped as in tables().
SQLRETURN Statement::procedures(const QString& catalog, const QString& schema,
                                const QString& procedure)
{
    if (!stmt_)
        return SQL_INVALID_HANDLE;
    const bool n = narrow();
    TextArg c(catalog, n, true), s(pattern(schema), n, true), p(pattern(procedure), n, true);
    if (n)
        return SQLProcedures(stmt_, c.a(), c.len(), s.a(), s.len(), p.a(), p.len());
    return SQLProceduresW(stmt_, c.w(), c.len(), s.w(), s.len(), p.w(), p.len());
}

// Asks for the columns that identify a row best (SQL_BEST_ROWID) or that change with each update
// (SQL_ROWVER). The names are plain, and the table is never passed as null.
SQLRETURN Statement::specialColumns(SQLUSMALLINT identifierType, const QString& catalog,
                                    const QString& schema, const QString& table,
                                    SQLUSMALLINT scope, SQLUSMALLINT nullable)
{
    if (!stmt_)
        return SQL_INVALID_HANDLE;
    const bool n = narrow();
    TextArg c(catalog, n, true), s(schema, n, true), t(table, n, false);
    if (n)
        return SQLSpecialColumns(stmt_, identifierType, c.a(), c.len(), s.a(), s.len(), t.a(),
                                 t.len(), scope, nullable);
    return SQLSpecialColumnsW(stmt_, identifierType, c.w(), c.len(), s.w(), s.len(), t.w(),
                              t.len(), scope, nullable);
}

// There is no text argument to convert, so the wide function is called for either kind of driver.
SQLRETURN Statement::typeInfo(SQLSMALLINT dataType)
{
    return stmt_ ? SQLGetTypeInfoW(stmt_, dataType) : SQL_INVALID_HANDLE;
}

namespace {

// Reads a value piece by piece. Each piece that does not end the value is followed by the
// driver's terminator (for text) and reports the bytes still to come before the call; the
// bytes a piece delivered are the difference between two such reports. When a driver reports
// no total, a text piece ends at its terminator and a binary piece fills its buffer.
template <typename Append>
SQLRETURN ReadWhole(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLLEN pieceBytes,
                    bool* isNull, Append append)
{
    const SQLLEN terminator = cType == SQL_C_WCHAR  ? static_cast<SQLLEN>(sizeof(SQLWCHAR))
                              : cType == SQL_C_CHAR ? 1
                                                    : 0;
    // Whole UTF-16 units only, so that no piece ends in the middle of one.
    if (cType == SQL_C_WCHAR)
        pieceBytes -= pieceBytes % 2;
    // Leaves room for at least two bytes of value besides the terminator. A piece size of 0
    // becomes 4 for wide text; without this a call could deliver nothing and the loop would not
    // advance.
    if (pieceBytes < terminator + 2)
        pieceBytes = terminator + 2;
    const SQLLEN room = pieceBytes - terminator;
    // Reused from call to call on this thread: a short value costs no buffer of its own.
    thread_local std::vector<char> pieceBuffer;
    // The buffer only grows, so it may be larger than this call's pieces; pieceBytes, not the
    // vector's size, is what the driver is told.
    if (pieceBuffer.size() < static_cast<size_t>(pieceBytes))
        pieceBuffer.resize(static_cast<size_t>(pieceBytes));
    char* const buffer = pieceBuffer.data();
    std::vector<char> pending;        // a cut piece whose length the next report decides
    SQLLEN pendingReport = SQL_NO_TOTAL;
    *isNull = false;
    // A null report makes the value null only if no piece came before it.
    bool first = true;

    // Works out how many bytes of a cut piece belong to the value. With 4096-byte wide pieces room
    // is 4094, and reports of 10000 and then 5906 give 4094 delivered. A difference outside 1 to
    // room is not believed and the content decides. The difference goes first because it also
    // counts zero characters inside a value, where a scan would stop.
    auto pieceLength = [&](const std::vector<char>& piece, SQLLEN report, SQLLEN nextReport) {
        if (report != SQL_NO_TOTAL && nextReport != SQL_NO_TOTAL) {
            const SQLLEN delivered = report - nextReport;
            if (delivered > 0 && delivered <= room)
                return delivered;
        }
        if (terminator == 2) {
            const auto* w = reinterpret_cast<const SQLWCHAR*>(piece.data());
            // The scan stops at room at the latest, for a piece that has no terminator within it.
            SQLLEN n = 0;
            while (n < room / 2 && w[n])
                ++n;
            return n * 2;
        }
        if (terminator == 1) {
            const void* end = std::memchr(piece.data(), 0, static_cast<size_t>(room));
            return end ? static_cast<const char*>(end) - piece.data() : room;
        }
        return room;
    };

    for (;;) {
        SQLLEN indicator = 0;
        // Each call for the same column goes on where the last one stopped. ODBC lets a driver
        // demand that columns be read in ascending order.
        const SQLRETURN rc = SQLGetData(stmt, column, cType, buffer, pieceBytes, &indicator);
        // The piece held back was the last one. It was held because its report exceeded room or
        // gave no total, so the difference to 0 cannot apply and the terminator, or for bytes the
        // full room, sets its length. With nothing held back the value is empty, not null.
        if (rc == SQL_NO_DATA) {
            if (!pending.empty())
                append(pending.data(), pieceLength(pending, pendingReport, 0));
            return SQL_SUCCESS;
        }
        if (!Succeeded(rc))
            return rc;
        if (indicator == SQL_NULL_DATA) {
            *isNull = first;
            return SQL_SUCCESS;
        }
        first = false;
        // This call's report tells what was left after the previous piece, so that piece can now
        // be added, ahead of the new one.
        if (!pending.empty()) {
            append(pending.data(), pieceLength(pending, pendingReport, indicator));
            pending.clear();
        }
        // The report leaves out the terminator, so a value of exactly room bytes is complete: for
        // 4096-byte wide pieces 4094 fits and 4096 is cut.
        const bool cut = indicator == SQL_NO_TOTAL || indicator > room;
        if (!cut) {
            append(buffer, indicator);
            return SQL_SUCCESS;
        }
        // Copied because the next call overwrites the buffer, and only that call's report shows
        // how much of this piece counts.
        pending.assign(buffer, buffer + pieceBytes);
        pendingReport = indicator;
        if (rc == SQL_SUCCESS) {
            // The driver says the value is complete although the report exceeds the piece.
            append(pending.data(), pieceLength(pending, SQL_NO_TOTAL, SQL_NO_TOTAL));
            return SQL_SUCCESS;
        }
    }
}

} // namespace

// Reads the column as UTF-16. SQL NULL empties the optional, while an empty text leaves it holding
// an empty string. A null out is allowed: the value is then read and dropped.
SQLRETURN Statement::getText(SQLUSMALLINT column, std::optional<QString>* out, SQLLEN pieceBytes)
{
    if (!stmt_)
        return SQL_INVALID_HANDLE;
    QString text;
    bool isNull = false;
    const SQLRETURN rc = ReadWhole(stmt_, column, SQL_C_WCHAR, pieceBytes, &isNull,
                                   [&text](const char* data, SQLLEN bytes) {
                                       // Pieces hold whole units, so half the bytes is the count
                                       // of QChars; a surrogate pair split between two pieces is
                                       // joined again by appending.
                                       text.append(reinterpret_cast<const QChar*>(data), bytes / 2);
                                   });
    // After a failure part of the value may already be in the local text, but out keeps what it
    // had.
    if (Succeeded(rc) && out) {
        if (isNull)
            out->reset();
        else
            *out = text;
    }
    return rc;
}

// The bytes are handed on as the driver gives them for SQL_C_CHAR; nothing here converts or checks
// their encoding.
SQLRETURN Statement::getUtf8(SQLUSMALLINT column, std::optional<QByteArray>* out, SQLLEN pieceBytes)
{
    return getRaw(column, SQL_C_CHAR, out, pieceBytes);
}

SQLRETURN Statement::getBytes(SQLUSMALLINT column, std::optional<QByteArray>* out,
                              SQLLEN pieceBytes)
{
    return getRaw(column, SQL_C_BINARY, out, pieceBytes);
}

// The common path of getUtf8 and getBytes; cType decides whether ReadWhole allows for a terminator
// of one byte or none.
SQLRETURN Statement::getRaw(SQLUSMALLINT column, SQLSMALLINT cType, std::optional<QByteArray>* out,
                            SQLLEN pieceBytes)
{
    if (!stmt_)
        return SQL_INVALID_HANDLE;
    QByteArray bytes;
    bool isNull = false;
    const SQLRETURN rc = ReadWhole(stmt_, column, cType, pieceBytes, &isNull,
                                   [&bytes](const char* data, SQLLEN n) { bytes.append(data, n); });
    // As in getText, out changes only on success. An empty value is stored as a non-null
    // QByteArray, so that isNull() on it does not suggest an SQL NULL.
    if (Succeeded(rc) && out) {
        if (isNull)
            out->reset();
        else
            *out = bytes.isNull() ? QByteArray("") : bytes;
    }
    return rc;
}

} // namespace odbc
