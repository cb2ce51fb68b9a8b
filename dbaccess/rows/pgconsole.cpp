/*
 * Runs the SQL console's statements over libpq and turns its results into column descriptions,
 * cells and odbc::DbError failures. Open takes a connection from the native read; Execute sends
 * one statement in single-row mode and holds the first row until Next hands it out, and Next then
 * fetches further rows one result at a time. The state flags record how far the answer has been
 * read, so that Finish can tell whether to cancel the rest. A statement inside a transaction may
 * carry a savepoint, which is settled only after the connection's results have been drained.
 */
#include "dbaccess/rows/pgconsole.h"

#include "core/appcontext.h"
#include "core/sqltext/sqlscan.h"
#include "dbaccess/connection.h"
#include "dbaccess/rows/pgread.h"
#include "dbaccess/rows/pgsession.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <new>

namespace {

using namespace kqpg;

// The savepoint a statement runs under inside a transaction.
constexpr const char* kSavepoint = "SAVEPOINT kq_console_statement";
constexpr const char* kRollbackToSavepoint = "ROLLBACK TO SAVEPOINT kq_console_statement";
constexpr const char* kReleaseSavepoint = "RELEASE SAVEPOINT kq_console_statement";

// The ODBC type a column of the server's type is described with (the console aligns numbers
// and keeps binary cells as their bytes by it).
KQFieldInfo Describe(const PGresult* r, int column)
{
    KQFieldInfo info;
    info.m_strName = QString::fromUtf8(PQfname(r, column));
    info.m_nNullability = SQL_NULLABLE_UNKNOWN;
    // The server's type modifier is -1 when the type has none. For numeric it is (precision << 16
    // | scale) + 4: numeric(10,2) has 655366, less 4 is 655362, whose upper half is 10 and lower
    // half 2.
    const int modifier = PQfmod(r, column);
    switch (PQftype(r, column)) {
    case kBool:
        info.m_nSQLType = SQL_BIT;
        info.m_nPrecision = 1;
        break;
    case kBytea:
        info.m_nSQLType = SQL_LONGVARBINARY;
        break;
    case kInt2:
        info.m_nSQLType = SQL_SMALLINT;
        info.m_nPrecision = 5;
        break;
    case kInt4:
    case kOid:
        info.m_nSQLType = SQL_INTEGER;
        info.m_nPrecision = 10;
        break;
    case kInt8:
        info.m_nSQLType = SQL_BIGINT;
        info.m_nPrecision = 19;
        break;
    case kFloat4:
        info.m_nSQLType = SQL_REAL;
        info.m_nPrecision = 7;
        break;
    case kFloat8:
        info.m_nSQLType = SQL_DOUBLE;
        info.m_nPrecision = 15;
        break;
    case kNumeric:
        info.m_nSQLType = SQL_NUMERIC;
        if (modifier >= 4) {
            info.m_nPrecision = static_cast<SQLULEN>(((modifier - 4) >> 16) & 0xFFFF);
            info.m_nScale = static_cast<SQLSMALLINT>((modifier - 4) & 0xFFFF);
        }
        break;
    case kDate:
        info.m_nSQLType = SQL_TYPE_DATE;
        info.m_nPrecision = 10;
        break;
    case kTime:
        info.m_nSQLType = SQL_TYPE_TIME;
        info.m_nPrecision = 8;
        break;
    case kTimestamp:
    case kTimestamptz:
        info.m_nSQLType = SQL_TYPE_TIMESTAMP;
        info.m_nPrecision = 26;
        break;
    case kUuid:
        info.m_nSQLType = SQL_GUID;
        info.m_nPrecision = 36;
        break;
    case kChar:
    case kBpchar:
        info.m_nSQLType = SQL_WCHAR;
        // The modifier counts 4 bytes more than the declared length: varchar(20) has 24, giving a
        // precision of 20. Without a declared length the precision stays as KQFieldInfo sets it.
        if (modifier >= 4)
            info.m_nPrecision = static_cast<SQLULEN>(modifier - 4);
        break;
    case kName:
    case kVarchar:
        info.m_nSQLType = SQL_WVARCHAR;
        if (modifier >= 4)
            info.m_nPrecision = static_cast<SQLULEN>(modifier - 4);
        break;
    case kText:
    default:
        info.m_nSQLType = SQL_WLONGVARCHAR;
        break;
    }
    return info;
}

// Whether the statement begins, ends or names a transaction or savepoint itself: it runs
// without the console's savepoint, which it could end or outlive.
bool ControlsTransaction(const QString& statement)
{
    // Only the first word decides, so a PREPARE of an ordinary statement goes without a savepoint
    // too. A statement that starts with no word gives an empty string, which is not in the list.
    const KQSqlDialect dialect = KQSqlDialect::PostgreSQL();
    const qsizetype start = kqsql::SkipBlanks(statement, 0, dialect);
    qsizetype end = start;
    while (end < statement.size() && kqsql::IsWordChar(statement[end]))
        ++end;
    const QString word = statement.mid(start, end - start).toUpper();
    static const QStringList words = {
        QStringLiteral("BEGIN"),    QStringLiteral("START"),   QStringLiteral("COMMIT"),
        QStringLiteral("END"),      QStringLiteral("ROLLBACK"), QStringLiteral("ABORT"),
        QStringLiteral("SAVEPOINT"), QStringLiteral("RELEASE"), QStringLiteral("PREPARE"),
        QStringLiteral("DECLARE")};
    return words.contains(word);
}

PGconn* Conn(const std::unique_ptr<KQNativeRead>& session)
{
    // The cast is unchecked: it holds because Open fills m_session from KQPgRead::Open alone,
    // which creates a KQPgRead.
    return static_cast<KQPgRead*>(session.get())->Handle();
}

} // namespace

std::unique_ptr<KQPgConsoleSession> KQPgConsoleSession::Open(KQConnection* connection,
                                                             QString* whyNot)
{
    std::unique_ptr<KQNativeRead> native = KQPgRead::Open(connection, whyNot);
    if (!native)
        return nullptr;
    std::unique_ptr<KQPgConsoleSession> session(new KQPgConsoleSession);
    session->m_session = std::move(native);
    session->m_cancel = PQgetCancel(Conn(session->m_session));
    // The receiver keeps the raw pointer, which stays valid when the unique_ptr is moved, as the
    // object itself does not move. It is set once the session is ready, so notices of the setup
    // commands are not collected here.
    PQsetNoticeReceiver(Conn(session->m_session), &KQPgConsoleSession::ReceiveNotice,
                        session.get());
    return session;
}

void KQPgConsoleSession::ReceiveNotice(void* session, const pg_result* notice)
{
    // On the thread of the libpq call that read it: the run's.
    auto* self = static_cast<KQPgConsoleSession*>(session);
    // The fields belong to the notice, which libpq frees after this call, so their text is copied.
    // Only the primary message is kept, not its detail or hint.
    const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY);
    const char* text = PQresultErrorField(notice, PG_DIAG_MESSAGE_PRIMARY);
    self->m_notices << QString::fromUtf8(severity ? severity : "NOTICE") + QStringLiteral(": ") +
                           QString::fromUtf8(text ? text : "");
}

QStringList KQPgConsoleSession::TakeNotices()
{
    QStringList taken;
    taken.swap(m_notices);
    return taken;
}

KQPgConsoleSession::~KQPgConsoleSession()
{
    // Finish comes first because it may need m_cancel to stop a half-read answer. The connection
    // is still open here, since m_session is destroyed after this body.
    if (m_rows)
        Finish();
    ClearRow();
    if (m_cancel)
        PQfreeCancel(m_cancel);
}

void KQPgConsoleSession::ClearRow()
{
    if (m_row)
        PQclear(m_row);
    m_row = nullptr;
}

bool KQPgConsoleSession::IsLost() const
{
    PGconn* conn = Conn(m_session);
    // PQstatus tells what libpq has already noticed and asks the server nothing: a session that
    // broke while idle shows as lost only after the next call that uses it.
    return !conn || PQstatus(conn) != CONNECTION_OK;
}

bool KQPgConsoleSession::InTransaction() const
{
    const PGTransactionStatusType status = PQtransactionStatus(Conn(m_session));
    // While a statement is still running or its rows are being read, libpq reports PQTRANS_ACTIVE
    // and this answers false, so ask between statements.
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

bool KQPgConsoleSession::StandardConformingStrings() const
{
    const char* value = PQparameterStatus(Conn(m_session), "standard_conforming_strings");
    return !value || std::strcmp(value, "off") != 0;
}

bool KQPgConsoleSession::Exec(const QString& sql, QString* error, QString* tag)
{
    PGconn* conn = Conn(m_session);
    // PQexec discards whatever an earlier statement has left unread, so an answer of rows must be
    // ended with Finish before this is called.
    PGresult* r = PQexec(conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(r);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok && error) {
        const odbc::DbError e = ResultError(conn, r, sql);
        *error = KQFormatOdbcErrorText(e.sqlState(), e.message());
    }
    // The tag points into the result and has to be copied before PQclear.
    if (tag)
        *tag = QString::fromLatin1(PQcmdStatus(r));
    PQclear(r);
    return ok;
}

void KQPgConsoleSession::EndSavepoint(bool failed)
{
    // Callers drain the connection first: until then its status is PQTRANS_ACTIVE and neither step
    // below would run.
    if (!m_savepoint)
        return;
    m_savepoint = false;
    PGconn* conn = Conn(m_session);
    // A statement cancelled or failed left the transaction failed: back to before it.
    if (failed && PQtransactionStatus(conn) == PQTRANS_INERROR)
        PQclear(PQexec(conn, kRollbackToSavepoint));
    // The status is asked again because a rollback to the savepoint makes the transaction usable
    // but keeps the savepoint, which is released here. If a cancel came too late and the statement
    // succeeded, only this step runs and its changes stay.
    if (PQtransactionStatus(conn) == PQTRANS_INTRANS)
        PQclear(PQexec(conn, kReleaseSavepoint));
}

void KQPgConsoleSession::Execute(const QString& statement,
                                 const std::function<bool()>& stopRequested,
                                 std::vector<KQFieldInfo>* columns, long long* affected)
{
    if (m_rows)
        Finish();
    ClearRow();
    columns->clear();
    m_types.clear();
    *affected = -1;
    m_statement = statement;
    PGconn* conn = Conn(m_session);
    // Outside a transaction SAVEPOINT is an error, and a failed transaction refuses it, so only a
    // healthy open one gets it.
    if (PQtransactionStatus(conn) == PQTRANS_INTRANS && !ControlsTransaction(statement)) {
        PGresult* r = PQexec(conn, kSavepoint);
        m_savepoint = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    // The order matters: the error is read before its result is cleared, and the results are
    // drained before the savepoint is rolled back. A null result is allowed, for a statement that
    // could not be sent.
    const auto fail = [&](PGresult* r) {
        odbc::DbError e = ResultError(conn, r, statement);
        PQclear(r);
        DrainResults(conn);
        EndSavepoint(true);
        return e;
    };
    // The extended protocol with no parameters: the text reaches the server unread, and the
    // server refuses a text of more than one statement.
    const QByteArray text = statement.toUtf8();
    if (!PQsendQueryParams(conn, text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0))
        throw fail(nullptr);
    // This must follow the send directly, before any result is fetched; otherwise libpq would
    // collect the whole answer in memory.
    PQsetSingleRowMode(conn);
    PGresult* r = WaitResult(conn, m_cancel, stopRequested, nullptr);
    switch (PQresultStatus(r)) {
    case PGRES_SINGLE_TUPLE:
    case PGRES_TUPLES_OK:
        // PostgreSQL allows a SELECT of no columns; with nothing to show, it is handled as a
        // command below.
        if (PQnfields(r) > 0) {
            for (int i = 0; i < PQnfields(r); ++i) {
                columns->push_back(Describe(r, i));
                m_types.push_back(PQftype(r, i));
            }
            m_rows = true;
            // An answer without rows arrives as PGRES_TUPLES_OK at once, so Next returns false
            // straight away. Otherwise r is the first row and m_row takes ownership of it. The
            // savepoint stays set until Finish or a failure in Next.
            m_end = PQresultStatus(r) == PGRES_TUPLES_OK;
            m_pending = !m_end;
            if (m_pending)
                m_row = r;
            else
                PQclear(r);
            return;
        }
        [[fallthrough]];
    case PGRES_COMMAND_OK:
    case PGRES_EMPTY_QUERY: {
        // PQcmdTuples gives "3" for an UPDATE of three rows, but an empty text for CREATE TABLE,
        // which does not parse and so becomes -1.
        bool counted = false;
        const long long count = QByteArray(PQcmdTuples(r)).toLongLong(&counted);
        *affected = counted ? count : -1;
        PQclear(r);
        DrainResults(conn);
        EndSavepoint(false);
        return;
    }
    case PGRES_COPY_IN:
        PQclear(r);
        // The server is waiting for data; ending the copy with an error text makes it fail the
        // statement, and that failure is what is thrown.
        PQputCopyEnd(conn, "COPY FROM STDIN is not read by the SQL console");
        throw fail(WaitResult(conn, m_cancel, {}, nullptr));
    case PGRES_COPY_OUT: {
        PQclear(r);
        char* line = nullptr;
        // The rows have to be read off before the connection takes another command.
        while (PQgetCopyData(conn, &line, 0) > 0)
            PQfreemem(line);
        DrainResults(conn);
        EndSavepoint(false);
        throw odbc::DbError(SQL_ERROR,
                            {{QStringLiteral("HY000"), 0,
                              QStringLiteral("COPY TO STDOUT is not shown by the SQL console: "
                                             "its rows were read and dropped.")}},
                            statement);
    }
    default:
        throw fail(r);
    }
}

bool KQPgConsoleSession::Next(const std::function<bool()>& stopRequested)
{
    if (!m_rows)
        return false;
    // Execute already fetched this row to learn the columns, so it is handed out without reading
    // again.
    if (m_pending) {
        m_pending = false;
        return true;
    }
    // Frees the row before, which ends the views Text gave into it.
    ClearRow();
    if (m_end)
        return false;
    PGconn* conn = Conn(m_session);
    PGresult* r = WaitResult(conn, m_cancel, stopRequested, nullptr);
    switch (PQresultStatus(r)) {
    case PGRES_SINGLE_TUPLE:
        m_row = r;
        return true;
    case PGRES_TUPLES_OK:
        PQclear(r);
        // m_rows stays true, so that Finish or the next Execute still drains the connection and
        // settles the savepoint.
        m_end = true;
        return false;
    default: {
        odbc::DbError e = ResultError(conn, r, m_statement);
        PQclear(r);
        DrainResults(conn);
        // The answer is over and drained: a further Next returns false, and no later call tries to
        // finish it again.
        m_rows = false;
        m_end = false;
        EndSavepoint(true);
        throw e;
    }
    }
}

bool KQPgConsoleSession::IsNull(int column) const
{
    return !m_row || PQgetisnull(m_row, 0, column);
}

std::string_view KQPgConsoleSession::Text(int column) const
{
    // An empty view stands for NULL as well as for an empty text; IsNull tells them apart.
    if (!m_row || PQgetisnull(m_row, 0, column))
        return {};
    const char* text = PQgetvalue(m_row, 0, column);
    std::size_t length = static_cast<std::size_t>(PQgetlength(m_row, 0, column));
    switch (m_types[static_cast<std::size_t>(column)]) {
    case kBool:
        return length == 1 && text[0] == 't' ? std::string_view("1") : std::string_view("0");
    case kTimestamptz:
        // In UTC: the zone is "+00", which the driver drops.
        if (length > 3 && std::memcmp(text + length - 3, "+00", 3) == 0)
            length -= 3;
        // A time stamp before the common era ends in " BC" after its zone: the same zone goes.
        else if (length > 6 && std::memcmp(text + length - 6, "+00 BC", 6) == 0) {
            // The zone sits in the middle, so the text is rebuilt: "0044-03-15 12:00:00+00 BC"
            // becomes "0044-03-15 12:00:00 BC". This view lasts only until another such cell
            // overwrites m_cell.
            m_cell.assign(text, length - 6);
            m_cell.append(" BC");
            return m_cell;
        }
        break;
    default:
        break;
    }
    return {text, length};
}

void KQPgConsoleSession::AppendBytesHex(int column, std::string& out) const
{
    if (!m_row || PQgetisnull(m_row, 0, column))
        return;
    std::size_t length = 0;
    unsigned char* bytes = PQunescapeBytea(
        reinterpret_cast<const unsigned char*>(PQgetvalue(m_row, 0, column)), &length);
    if (!bytes)
        throw std::bad_alloc();
    static const char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < length; ++i) {
        // The high half of the byte goes first: 0x4F is appended as "4F".
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0xF]);
    }
    PQfreemem(bytes);
}

void KQPgConsoleSession::Finish()
{
    ClearRow();
    PGconn* conn = Conn(m_session);
    // Taken before the flags are reset. Cancelling before the drain spares reading all the
    // remaining rows, and the cancelled statement then counts as failed, so its savepoint is
    // rolled back if the transaction was left failed.
    const bool halfRead = m_rows && !m_end;
    if (halfRead)
        Cancel();
    DrainResults(conn);
    m_rows = false;
    m_end = false;
    m_pending = false;
    EndSavepoint(halfRead);
}

void KQPgConsoleSession::Cancel()
{
    if (!m_cancel)
        return;
    char error[256];
    // PQcancel uses its own connection and not the session's PGconn, which is why another thread
    // may call it. Success means only that the request was sent; whether the statement stopped
    // shows in its result.
    if (!PQcancel(m_cancel, error, sizeof error))
        KQTrace("SQL console: the statement could not be cancelled: %s\n", error);
}
