// Statements of an open KQConnection: run directly, prepared with bound values, watched, and
// their errors' texts.

#include "dbaccess/connection.h"

#include "core/records/sqlcommandinfo.h"
#include "core/utf8text.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/value.h"
#include "dbaccess/texthelpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// A text that is an integer of 64 bits ("1", "-5"), as that number.
bool AsInteger(const QString& text, SQLBIGINT* out)
{
    // toLatin1 turns a character outside Latin-1 into a question mark, so such a text fails the
    // parse below instead of being read as a number.
    const QByteArray latin = text.toLatin1();
    // The longest 64-bit integer, "-9223372036854775808", has 20 characters; a longer text is
    // refused before parsing, even if it only has leading zeros.
    if (latin.isEmpty() || latin.size() > 20)
        return false;
    long long v = 0;
    const auto r = std::from_chars(latin.constData(), latin.constData() + latin.size(), v);
    // The whole text must be consumed: "12a" and "1.5" stop early and are refused, as are a
    // leading blank, a plus sign and a number out of range. On refusal *out keeps its value.
    if (r.ec != std::errc() || r.ptr != latin.constData() + latin.size())
        return false;
    *out = static_cast<SQLBIGINT>(v);
    return true;
}

// A text that is a number ("0.5", "-1e-300") or an infinity ("inf", "-Infinity"), as the
// nearest double; NaN is none (SQLite would keep it as NULL).
bool AsDouble(const QString& text, double* out)
{
    const QByteArray latin = text.toLatin1();
    if (latin.isEmpty() || latin.size() > 64)
        return false;
    double v = 0;
    const auto r = std::from_chars(latin.constData(), latin.constData() + latin.size(), v);
    // from_chars itself accepts "nan", hence the separate test. A number beyond the range of a
    // double sets r.ec and is refused too, so the caller goes on to bind it as text.
    if (r.ec != std::errc() || r.ptr != latin.constData() + latin.size() || std::isnan(v))
        return false;
    *out = v;
    return true;
}

} // namespace

// Takes the diagnostics of the statement if there is one, otherwise those of the connection. Call
// it straight after the failing call: the next ODBC call on the same handle replaces its
// diagnostics. Only the first record makes the text.
QString KQGetOdbcErrorText(SQLHSTMT statement, const KQConnection* connection)
{
    std::vector<odbc::DiagRecord> records;
    const bool utf8 =
        connection && connection->Database() && connection->Database()->sqlTextAsUtf8();
    if (statement)
        records = odbc::ReadDiagnostics(SQL_HANDLE_STMT, statement, utf8);
    else if (connection && connection->Handle())
        records = odbc::ReadDiagnostics(SQL_HANDLE_DBC, connection->Handle(), utf8);
    // Set even when there is no record, so that the code of an earlier error does not linger.
    if (connection)
        connection->m_lastNativeError = records.empty() ? 0 : records.front().nativeCode;
    if (records.empty())
        return KQFormatOdbcErrorText(QString(), QString());
    return KQFormatOdbcErrorText(records.front().sqlState, records.front().message);
}

// Unlike the Exec functions below, this one reports failure by throwing odbc::DbError with the
// statement's text. A blank text or a missing database object is silently ignored.
void KQConnection::ExecuteSQL(const QString& sql)
{
    const QString text = KQTrim(sql);
    if (text.isEmpty() || !m_database)
        return;
    if (!m_database->handle())
        throw odbc::DbError(
            SQL_INVALID_HANDLE,
            {{QStringLiteral("08003"), 0, QStringLiteral("The connection is not open")}}, text);
    odbc::Statement st(*m_database);
    if (!st.ok())
        throw st.error(st.allocResult(), text);
    const SQLRETURN rc = st.execDirect(text);
    // SQL_NO_DATA is the ODBC 3 answer to an UPDATE or DELETE that touched no row, so it is no
    // error.
    if (!odbc::Succeeded(rc) && rc != SQL_NO_DATA)
        throw st.error(rc, text);
}

namespace {

// Brackets a statement's run for the connection's statement watch.
class WatchedStatement
{
public:
    // Declare it after the statement it brackets: locals are destroyed in reverse order, so
    // StatementEnds still receives a living statement, on early returns too. The watch may be
    // null. Its pointer is kept here, so both calls reach the same watch even if SetStatementWatch
    // changes the connection's in between.
    WatchedStatement(KQStatementWatch* watch, odbc::Statement* statement)
        : m_watch(watch), m_statement(statement)
    {
        if (m_watch)
            m_watch->StatementBegins(m_statement);
    }
    ~WatchedStatement()
    {
        if (m_watch)
            m_watch->StatementEnds(m_statement);
    }
    WatchedStatement(const WatchedStatement&) = delete;
    WatchedStatement& operator=(const WatchedStatement&) = delete;

private:
    KQStatementWatch* m_watch;
    odbc::Statement* m_statement;
};

} // namespace

KQStatementWatch::~KQStatementWatch() = default;

// Returns the earlier watch so that the caller can put it back. Neither is deleted here, and null
// switches watching off for statements started later.
KQStatementWatch* KQConnection::SetStatementWatch(KQStatementWatch* watch)
{
    KQStatementWatch* before = m_statementWatch;
    m_statementWatch = watch;
    return before;
}

int KQConnection::ExecDirect(const QString& sql, QString* error)
{
    if (!m_database)
        return 0;
    odbc::Statement st(*m_database);
    if (!st.ok()) {
        // Without a statement handle the reason can only be read from the connection's
        // diagnostics.
        if (error)
            *error = KQGetOdbcErrorText(nullptr, this);
        return 0;
    }
    const WatchedStatement watched(m_statementWatch, &st);
    const SQLRETURN rc = st.execDirect(sql);
    if (odbc::Succeeded(rc))
        return 1;
    if (error)
        *error = KQGetOdbcErrorText(st.handle(), this);
    return 0;
}

// Runs on a statement of its own, freed on return; the row count is not asked for.
int KQConnection::ExecPrepared(const QString& sql, const std::vector<KQFldDataBinaryInfo>* params,
                               QString* error, QString* failedStatement)
{
    return ExecPreparedOn(nullptr, sql, params, error, failedStatement);
}

// Runs on the caller's statement. A null handle makes it work like ExecPrepared, on a temporary
// statement.
int KQConnection::ExecPreparedW(SQLHSTMT statement, const QString& sql,
                                const std::vector<KQFldDataBinaryInfo>* params, QString* error,
                                QString* failedStatement, std::int64_t* rowCount,
                                bool oneStatement)
{
    return ExecPreparedOn(statement, sql, params, error, failedStatement, rowCount, oneStatement);
}

// Prepares, binds and runs in one call. Returns 1 on success, 0 on failure and -1 when
// oneStatement is set and the command turned out to have further results. *rowCount stays -1
// unless the driver gives a count. The early returns for missing input or an unusable statement
// leave error and failedStatement untouched.
int KQConnection::ExecPreparedOn(SQLHSTMT given, const QString& sql,
                                 const std::vector<KQFldDataBinaryInfo>* params, QString* error,
                                 QString* failedStatement, std::int64_t* rowCount,
                                 bool oneStatement)
{
    if (rowCount)
        *rowCount = -1;
    if (sql.isEmpty() || !params || !m_database)
        return 0;
    odbc::Statement st =
        given ? odbc::Statement::Borrow(*m_database, given) : odbc::Statement(*m_database);
    if (!st.ok())
        return 0;
    // Reads the diagnostics at once, so it must be called before another ODBC call on the handle.
    // Its result, 0, is the function's result for a failure.
    auto fail = [&](SQLHSTMT h) {
        if (error)
            *error = KQGetOdbcErrorText(h, this);
        if (failedStatement)
            *failedStatement = sql;
        return 0;
    };
    SQLRETURN rc = st.prepare(sql);
    if (!odbc::Succeeded(rc))
        return fail(st.handle());

    // Each value is read from its own bytes at execution, its length in its indicator (bound
    // from the value's buffer: no SQLParamData/SQLPutData round of calls per value).
    std::vector<SQLLEN> indicators(params->size(), 0);
    // The bind loop leaves by break rather than return, so that the clean-up at the end also runs
    // after a failed binding.
    int result = 1;
    SQLUSMALLINT number = 0;
    for (size_t i = 0; i < params->size(); ++i) {
        const KQFldDataBinaryInfo& p = (*params)[i];
        // A parameter without a value uses up no marker, because number grows only for bound ones.
        // Of three parameters with the second lacking a value, the first goes to marker 1 and the
        // third to marker 2, so the SQL must have just two markers.
        if (!p.HasValue())
            continue;
        indicators[i] = static_cast<SQLLEN>(p.GetLength());
        // The column size counts characters for wide text but bytes otherwise: 10 bytes of
        // two-byte SQLWCHAR give 5. An empty value is passed with size 1, since drivers may refuse
        // a size of 0.
        SQLULEN columnSize = static_cast<SQLULEN>(p.GetLength());
        if (p.GetCType() == SQL_C_WCHAR)
            columnSize /= sizeof(SQLWCHAR);
        // The driver keeps the addresses of the data and the indicator until execution. The
        // indicators vector therefore has its full size from the start, and params must not change
        // before the run.
        rc = st.bindParameter(
            ++number, static_cast<SQLSMALLINT>(p.GetCType()),
            static_cast<SQLSMALLINT>(p.GetSqlType()), columnSize > 0 ? columnSize : 1, 0,
            const_cast<char*>(p.GetData().constData()), indicators[i], &indicators[i]);
        if (rc == SQL_ERROR) {
            fail(st.handle());
            result = 0;
            break;
        }
    }

    // A parameter that could not be bound leaves the statement short of a value: it is never
    // run.
    if (result) {
        rc = st.execute();
        if (rc == SQL_ERROR) {
            result = fail(st.handle());
        } else if (rc == SQL_NEED_DATA) { // every value is bound: never expected
            // While the driver waits for data, the close and unbind calls at the end would be
            // sequence errors; the cancel ends that state.
            st.cancel();
            result = fail(st.handle());
            if (error && error->isEmpty())
                *error = QStringLiteral("The driver asked for a value that was given.");
        }
        // The count belongs to the current result, so it must be read before moreResults moves on
        // to the next one.
        if (result && rowCount) {
            SQLLEN count = -1;
            if (odbc::Succeeded(st.rowCount(&count)))
                *rowCount = count;
        }
        // Whatever moreResults answers other than SQL_NO_DATA, an error included, gives -1 and not
        // 0: the command has already run, and the caller must be able to tell this from one that
        // failed to run.
        if (result && oneStatement && st.moreResults() != SQL_NO_DATA) {
            fail(st.handle());
            if (error)
                *error = QStringLiteral("The command ran as more than one statement.");
            if (rowCount)
                *rowCount = -1;
            result = -1;
        }
    }
    // The bindings point at this call's indicators: they do not outlive it, also on the
    // caller's statement (which is closed, not freed).
    if (given)
        st.freeStmt(SQL_CLOSE);
    st.freeStmt(SQL_UNBIND);
    st.freeStmt(SQL_RESET_PARAMS);
    return result;
}

// Hands out a raw handle that the caller must release with FreeStmt and SQL_DROP. *out is null
// whenever the connection has no handle.
SQLRETURN KQConnection::AllocStmt(SQLHSTMT* out)
{
    if (!out)
        return SQL_ERROR;
    *out = SQL_NULL_HSTMT;
    if (!Handle())
        return SQL_INVALID_HANDLE;
    const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, Handle(), out);
    // A timeout of 0 means no limit in ODBC, which is already the default, so only a positive one
    // is set. A driver that refuses the attribute does not make the allocation fail.
    if (odbc::Succeeded(rc) && m_database->queryTimeout() > 0)
        SQLSetStmtAttrW(
            *out, SQL_ATTR_QUERY_TIMEOUT,
            reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_database->queryTimeout())),
            SQL_IS_UINTEGER);
    return rc;
}

SQLRETURN KQConnection::FreeStmt(SQLHSTMT statement, SQLUSMALLINT option)
{
    if (!statement)
        return SQL_INVALID_HANDLE;
    // SQL_DROP ends the handle, which must not be used afterwards. The other options only close
    // the cursor or drop bindings and leave the statement usable.
    if (option == SQL_DROP)
        return SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return SQLFreeStmt(statement, option);
}

// Here SQL_NO_DATA counts as success. *rowCount stays -1 after a failure or when the driver gives
// no count, so 0 really means that no row was touched.
int KQConnection::ExecDirect(const QString& sql, std::int64_t* rowCount, QString* error)
{
    if (rowCount)
        *rowCount = -1;
    if (!m_database)
        return 0;
    odbc::Statement st(*m_database);
    if (!st.ok()) {
        if (error)
            *error = KQGetOdbcErrorText(nullptr, this);
        return 0;
    }
    const WatchedStatement watched(m_statementWatch, &st);
    const SQLRETURN rc = st.execDirect(sql);
    if (!odbc::Succeeded(rc) && rc != SQL_NO_DATA) {
        if (error)
            *error = KQGetOdbcErrorText(st.handle(), this);
        return 0;
    }
    SQLLEN count = -1;
    if (rowCount && odbc::Succeeded(st.rowCount(&count)))
        *rowCount = count;
    return 1;
}

// Copies each value into this object's buffers and binds their addresses, so this object must stay
// alive and without another Bind until the statement has run, while the values themselves may go.
// Value i always takes marker i + 1, nulls included. The first failure ends the loop with the
// earlier markers still bound; the caller resets or frees the statement.
SQLRETURN KQBoundParameters::Bind(odbc::Statement& st, const std::vector<KQBoundValue>& values)
{
    // Texts in the form the driver takes (UTF-8 where it takes narrow texts as UTF-8 unchanged,
    // textParamsAsUtf8; UTF-16 otherwise), bytes as they are.
    const odbc::Connection* db = st.connection();
    if (!db)
        return SQL_INVALID_HANDLE;
    const bool utf8 = db->textParamsAsUtf8();
    const bool narrowAlways = db->sqlTextAsUtf8();
    const bool textUtf8 = db->textIsUtf8();
    // All vectors get their final size before any address is taken; growing them in the loop would
    // move elements that are already bound.
    m_buffers.assign(values.size(), QByteArray());
    m_indicators.assign(values.size(), 0);
    m_numbers.assign(values.size(), 0);
    m_doubles.assign(values.size(), 0);
    // ODBC allows a null data pointer only with a null or data-at-execution indicator, so an empty
    // text or empty bytes point here with length 0.
    static char empty = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const KQBoundValue& b = values[i];
        SQLSMALLINT cType = SQL_C_CHAR;
        int sqlType = b.sqlType;
        SQLPOINTER buffer = nullptr;
        SQLULEN size = b.columnSize > 0 ? static_cast<SQLULEN>(b.columnSize) : 0;
        // A null still needs a type for its marker: it keeps the given SQL type and the narrow C
        // type, with no buffer.
        if (!b.value || b.value->isNull()) {
            m_indicators[i] = SQL_NULL_DATA;
        } else if (b.value->isBinary()) {
            cType = SQL_C_BINARY;
            m_buffers[i] = b.value->bytes();
            m_indicators[i] = static_cast<SQLLEN>(m_buffers[i].size());
            // The size grows to fit the value: a column size of 10 with 12 bytes is bound as 12.
            size = std::max<SQLULEN>(size, static_cast<SQLULEN>(m_buffers[i].size()));
        } else if (b.asInteger && AsInteger(b.value->text(), &m_numbers[i])) {
            // Reached only if the text parses in full. "12" goes as a number, while "abc" falls
            // through to the later branches and is bound as text. The indicator stays 0, as ODBC
            // ignores the length for fixed-size C types.
            cType = SQL_C_SBIGINT;
            sqlType = SQL_BIGINT;
            buffer = &m_numbers[i];
            size = 0;
        } else if (b.asDouble && AsDouble(b.value->text(), &m_doubles[i])) {
            cType = SQL_C_DOUBLE;
            sqlType = SQL_DOUBLE;
            buffer = &m_doubles[i];
            size = 0;
        } else if (narrowAlways || (utf8 && odbc::IsCharacterSqlType(sqlType)) ||
                   (textUtf8 && KQHasByteEscapes(b.value->text()))) {
            // Narrow UTF-8 where the driver takes it unchanged: a driver without wide functions,
            // and MariaDB Connector/ODBC for a character type (a narrow text bound as a date,
            // time or number it converts itself, refusing forms the server reads: "Datetime
            // field overflow"). Bytes kept from a text that was not UTF-8 go back as those bytes.
            m_buffers[i] = KQToUtf8Bytes(b.value->text());
            // The indicator counts UTF-8 bytes, the column size UTF-16 units: "é" gives 2 and 1.
            m_indicators[i] = static_cast<SQLLEN>(m_buffers[i].size());
            size = std::max<SQLULEN>(size, static_cast<SQLULEN>(b.value->text().size()));
        } else {
            cType = SQL_C_WCHAR;
            const QString& text = b.value->text();
            m_buffers[i] = QByteArray(reinterpret_cast<const char*>(text.utf16()),
                                      text.size() * static_cast<qsizetype>(sizeof(char16_t)));
            // Again bytes against units: "ab" gives an indicator of 4 and a size of at least 2.
            m_indicators[i] = static_cast<SQLLEN>(m_buffers[i].size());
            size = std::max<SQLULEN>(size, static_cast<SQLULEN>(text.size()));
        }
        if (m_indicators[i] != SQL_NULL_DATA && !buffer)
            buffer = m_buffers[i].isEmpty() ? static_cast<SQLPOINTER>(&empty) : m_buffers[i].data();
        const SQLRETURN rc = st.bindParameter(
            static_cast<SQLUSMALLINT>(i + 1), cType, static_cast<SQLSMALLINT>(sqlType),
            size > 0 ? size : 1, static_cast<SQLSMALLINT>(b.decimalDigits), buffer,
            static_cast<SQLLEN>(m_buffers[i].size()), &m_indicators[i]);
        if (!odbc::Succeeded(rc))
            return rc;
    }
    return SQL_SUCCESS;
}

// The connection is kept by pointer and used in both Prepare and Execute, so it must outlive this
// object.
KQPreparedStatement::KQPreparedStatement(KQConnection* connection) : m_connection(connection) {}

KQPreparedStatement::~KQPreparedStatement() = default;

// Drops the earlier statement first and stores the new one only once it is prepared. After a
// failure Execute therefore returns 0 instead of running the old SQL.
int KQPreparedStatement::Prepare(const QString& sql, QString* error)
{
    m_statement.reset();
    m_sql = sql;
    if (!m_connection || !m_connection->Database() || sql.isEmpty())
        return 0;
    auto st = std::make_unique<odbc::Statement>(*m_connection->Database());
    if (!st->ok()) {
        if (error)
            *error = KQGetOdbcErrorText(nullptr, m_connection);
        return 0;
    }
    if (!odbc::Succeeded(st->prepare(sql))) {
        if (error)
            *error = KQGetOdbcErrorText(st->handle(), m_connection);
        return 0;
    }
    m_statement = std::move(st);
    return 1;
}

// May be called repeatedly after one Prepare, with new values each time. If binding fails the
// statement is not run, and the clean-up below still happens.
int KQPreparedStatement::Execute(const std::vector<KQBoundValue>& values, std::int64_t* rowCount,
                                 QString* error)
{
    if (rowCount)
        *rowCount = -1;
    if (!m_statement)
        return 0;
    odbc::Statement& st = *m_statement;
    SQLRETURN rc = m_parameters.Bind(st, values);
    if (odbc::Succeeded(rc))
        rc = st.execute();
    const bool ok = odbc::Succeeded(rc) || rc == SQL_NO_DATA;
    // Must come before the freeStmt calls, which would replace the diagnostics.
    if (!ok && error)
        *error = KQGetOdbcErrorText(st.handle(), m_connection);
    SQLLEN count = -1;
    if (ok && rowCount) {
        if (rc == SQL_NO_DATA)
            *rowCount = 0;
        else if (odbc::Succeeded(st.rowCount(&count)))
            *rowCount = count;
    }
    // An open cursor would make the next execution fail, and the bound addresses become stale when
    // the next Bind refills the buffers; both are cleared, and the statement stays prepared.
    st.freeStmt(SQL_CLOSE);
    st.freeStmt(SQL_RESET_PARAMS);
    return ok ? 1 : 0;
}

// Runs a statement once with bound values and can read a number from its result, such as a key
// returned by an INSERT. *firstNumber gets a value only from a non-null first column of the first
// row; no row or a null still returns 1. If fetching fails the result is 0, although the statement
// has already run and *rowCount may be set.
int KQConnection::ExecBound(const QString& sql, const std::vector<KQBoundValue>& values,
                            std::int64_t* rowCount, QString* error,
                            std::optional<std::int64_t>* firstNumber)
{
    if (rowCount)
        *rowCount = -1;
    if (firstNumber)
        firstNumber->reset();
    if (sql.isEmpty() || !m_database)
        return 0;
    odbc::Statement st(*m_database);
    auto fail = [&](SQLHSTMT h) {
        if (error)
            *error = KQGetOdbcErrorText(h, this);
        return 0;
    };
    if (!st.ok())
        return fail(nullptr);
    const WatchedStatement watched(m_statementWatch, &st);
    SQLRETURN rc = SQL_SUCCESS;

    KQBoundParameters parameters;
    rc = parameters.Bind(st, values);
    if (!odbc::Succeeded(rc))
        return fail(st.handle());
    // Bound first, then run at once.
    rc = st.execDirect(sql);
    if (!odbc::Succeeded(rc) && rc != SQL_NO_DATA)
        return fail(st.handle());
    SQLLEN count = -1;
    if (rowCount && rc != SQL_NO_DATA && odbc::Succeeded(st.rowCount(&count)))
        *rowCount = count;
    else if (rowCount && rc == SQL_NO_DATA)
        *rowCount = 0;
    // Comes after the row count, while the result is still open on st.
    if (firstNumber) {
        rc = st.fetch();
        if (odbc::Succeeded(rc)) {
            SQLBIGINT number = 0;
            SQLLEN indicator = 0;
            rc = SQLGetData(st.handle(), 1, SQL_C_SBIGINT, &number, sizeof number, &indicator);
            if (!odbc::Succeeded(rc))
                return fail(st.handle());
            if (indicator != SQL_NULL_DATA)
                *firstNumber = static_cast<std::int64_t>(number);
        } else if (rc != SQL_NO_DATA) {
            return fail(st.handle());
        }
    }
    return 1;
}
