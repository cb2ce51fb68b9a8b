/*
 * Runs writes over a libpq session that reads statements and values as the connection's ODBC
 * session does. Open refuses an ODBC session whose state cannot be carried over (temporary tables,
 * another role), then copies its settings to a new native session and checks them by reading them
 * back. After that Exec runs plain commands, Run one statement with parameters and Copy a stream
 * of rows, all on the one PGconn held by m_session. Run and Copy answer 1 for success and 0 for
 * failure, and Run also -1 for a text of several statements.
 */
#include "dbaccess/rows/pgwrite.h"

#include "core/appcontext.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/rows/pgread.h"
#include "dbaccess/rows/pgsession.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <libpq-fe.h>

#include <cstring>
#include <optional>

namespace {

using namespace kqpg;

// The cast is unchecked, so the session must be a KQPgRead; Open lets only PostgreSQL connections
// get this far. The handle stays owned by the session and must not be finished here.
PGconn* Conn(const std::unique_ptr<KQNativeRead>& session)
{
    return static_cast<KQPgRead*>(session.get())->Handle();
}

// Reads from the result, so it has to be called before PQclear.
QString ErrorText(PGconn* conn, const PGresult* r, const QString& sql)
{
    const odbc::DbError e = ResultError(conn, r, sql);
    return KQFormatOdbcErrorText(e.sqlState(), e.message());
}

// The settings that change how the server reads a statement's text and values, besides the
// ones the ODBC session set or was given (its encoding stays the native session's own).
const char* const kReadSettings =
    "name IN ('TimeZone', 'DateStyle', 'IntervalStyle', 'search_path', "
    "'standard_conforming_strings', 'extra_float_digits', 'bytea_output') OR (source IN "
    "('session', 'client') AND name NOT IN ('client_encoding', 'application_name'))";

// The first text of a query on the native session; nothing when it failed or answered NULL.
std::optional<QString> FirstText(PGconn* conn, const char* sql, int n = 0,
                                 const char* const* values = nullptr)
{
    // Without types the server infers them, and without lengths and formats the values are
    // NUL-terminated text.
    PGresult* r = PQexecParams(conn, sql, n, nullptr, values, nullptr, nullptr, 0);
    std::optional<QString> out;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 && !PQgetisnull(r, 0, 0))
        out = QString::fromUtf8(PQgetvalue(r, 0, 0));
    PQclear(r);
    return out;
}

} // namespace

std::unique_ptr<KQPgWriteSession> KQPgWriteSession::Open(KQConnection* connection, QString* whyNot)
{
    if (!connection || connection->m_dbType != KQ_DB_POSTGRESQL || !connection->Database()) {
        *whyNot = QStringLiteral("not an open PostgreSQL connection");
        return nullptr;
    }
    // A transaction of the ODBC session (refused by the native route's opening, below) would
    // hold locks the new session waits for, and rows it does not see.
    odbc::Statement st(*connection->Database());
    // One query brings all three answers as a single JSON text, so they describe the same moment
    // of the ODBC session.
    std::optional<QString> state;
    if (!odbc::Succeeded(KQQueryFirstText(
            st,
            QStringLiteral("SELECT json_build_object('temp', pg_my_temp_schema() <> 0, 'role', "
                           "current_user <> session_user, 'settings', (SELECT "
                           "json_object_agg(name, setting) FROM pg_settings WHERE %1))::text")
                .arg(QLatin1String(kReadSettings)),
            &state)) ||
        !state) {
        *whyNot = QStringLiteral("the ODBC session's settings could not be read: ") +
                  KQGetOdbcErrorText(st.handle(), connection);
        return nullptr;
    }
    // pg_my_temp_schema() is 0 until the session has made a temporary object, so "temp" is true
    // only after that.
    const QJsonObject odbcState = QJsonDocument::fromJson(state->toUtf8()).object();
    // A name of a record could mean the ODBC session's temporary table.
    if (odbcState.value(QLatin1String("temp")).toBool()) {
        *whyNot = QStringLiteral("the ODBC session has temporary tables");
        return nullptr;
    }
    if (odbcState.value(QLatin1String("role")).toBool()) {
        *whyNot = QStringLiteral("the ODBC session runs under another role (SET ROLE)");
        return nullptr;
    }
    const QJsonObject settings = odbcState.value(QLatin1String("settings")).toObject();
    std::unique_ptr<KQNativeRead> native = KQNativeRead::Open(connection, whyNot);
    if (!native)
        return nullptr;
    PGconn* conn = Conn(native);
    // The false makes each setting last for the session instead of the transaction. pg_settings
    // gives numbers in the setting's base unit and set_config reads a bare number in that same
    // unit, so a work_mem of 4096 (kB) arrives as 4096 kB. The two byte arrays must outlive the
    // call, as values only points into them.
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        const QByteArray name = it.key().toUtf8(), value = it.value().toString().toUtf8();
        const char* values[] = {name.constData(), value.constData()};
        if (!FirstText(conn, "SELECT set_config($1, $2, false)", 2, values)) {
            *whyNot = QStringLiteral("the setting %1 could not be taken over: %2")
                          .arg(it.key(), ConnError(conn));
            return nullptr;
        }
    }
    // Read back: each setting as the ODBC session has it.
    const std::optional<QString> back = FirstText(
        conn, QByteArray("SELECT json_object_agg(name, setting)::text FROM pg_settings WHERE ") +
                  kReadSettings);
    const QJsonObject native_settings =
        back ? QJsonDocument::fromJson(back->toUtf8()).object() : QJsonObject();
    // If the read back failed, the object is empty and the first setting already differs, so the
    // session is refused rather than used unchecked.
    for (auto it = settings.begin(); it != settings.end(); ++it)
        if (native_settings.value(it.key()) != it.value()) {
            *whyNot = QStringLiteral("the setting %1 reads '%2', not '%3'")
                          .arg(it.key(), native_settings.value(it.key()).toString(),
                               it.value().toString());
            return nullptr;
        }
    std::unique_ptr<KQPgWriteSession> session(new KQPgWriteSession);
    session->m_session = std::move(native);
    return session;
}

KQPgWriteSession::~KQPgWriteSession() = default;

// Answered from libpq's own record, without asking the server. A failed transaction counts too,
// because it stays open until it is rolled back.
bool KQPgWriteSession::InTransaction() const
{
    const PGTransactionStatusType status = PQtransactionStatus(Conn(m_session));
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

bool KQPgWriteSession::Lost() const
{
    return PQstatus(Conn(m_session)) == CONNECTION_BAD;
}

// Only PGRES_COMMAND_OK is success, so a statement that returns rows gives false. The tag tells
// what the server did: COMMIT in a failed transaction succeeds with the tag ROLLBACK.
bool KQPgWriteSession::Exec(const QString& sql, QString* error, QString* tag)
{
    PGconn* conn = Conn(m_session);
    PGresult* r = PQexec(conn, sql.toUtf8().constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok && error)
        *error = ErrorText(conn, r, sql);
    if (tag)
        *tag = QString::fromLatin1(PQcmdStatus(r));
    PQclear(r);
    return ok;
}

int KQPgWriteSession::Run(const QString& sql, const std::vector<Param>& params, QString* error,
                          std::int64_t* rows)
{
    *rows = -1;
    PGconn* conn = Conn(m_session);
    const QByteArray text = sql.toUtf8();
    const int n = static_cast<int>(params.size());
    std::vector<Oid> types(params.size());
    std::vector<const char*> values(params.size());
    std::vector<int> lengths(params.size()), formats(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        const Param& p = params[i];
        types[i] = p.type;
        // A null pointer is SQL NULL, while an empty byte array still has a valid pointer and goes
        // as an empty value. The pointers lead into params, which must stay unchanged until
        // PQexecParams returns.
        values[i] = p.null ? nullptr : p.bytes.constData();
        lengths[i] = static_cast<int>(p.bytes.size());
        formats[i] = p.binary ? 1 : 0;
    }
    PGresult* r = PQexecParams(conn, text.constData(), n, types.data(), values.data(),
                               lengths.data(), formats.data(), 0);
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        bool counted = false;
        // "INSERT 0 5" gives "5" and so 5 rows; a command without a count, such as CREATE TABLE,
        // gives an empty text, which does not convert and leaves -1.
        const long long count = QByteArray(PQcmdTuples(r)).toLongLong(&counted);
        *rows = counted ? count : -1;
        PQclear(r);
        return 1;
    }
    // The server parses a text of several statements as one and refuses it before it runs.
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    // 42601 is also the code of any ordinary syntax error, so the server function that raised it
    // is needed to tell the two apart.
    const char* function = PQresultErrorField(r, PG_DIAG_SOURCE_FUNCTION);
    const bool several = state && std::strcmp(state, "42601") == 0 && function &&
                         std::strcmp(function, "exec_parse_message") == 0;
    *error = several ? QStringLiteral("The command ran as more than one statement.")
                     : ErrorText(conn, r, sql);
    PQclear(r);
    return several ? -1 : 0;
}

// Feeds a COPY ... FROM STDIN with the pieces that next makes. Any other statement is refused,
// since its result is not PGRES_COPY_IN.
int KQPgWriteSession::Copy(const QString& sql, const std::function<bool(QByteArray&)>& next,
                           QString* error, std::int64_t* rows)
{
    *rows = -1;
    PGconn* conn = Conn(m_session);
    PGresult* r = PQexec(conn, sql.toUtf8().constData());
    if (PQresultStatus(r) != PGRES_COPY_IN) {
        *error = ErrorText(conn, r, sql);
        PQclear(r);
        DrainResults(conn);
        return 0;
    }
    PQclear(r);
    // The server reads each piece while the next one is made.
    bool sent = true;
    QByteArray data;
    for (bool more = true; more && sent;) {
        data.resize(0);
        // The piece that comes with a false is still sent, so next may deliver its last rows and
        // the end together.
        more = next(data);
        if (!data.isEmpty())
            sent = PQputCopyData(conn, data.constData(), static_cast<int>(data.size())) == 1;
    }
    // With an error text the server fails the COPY as a whole, so a broken transfer leaves no part
    // of its rows behind.
    PQputCopyEnd(conn, sent ? nullptr : "the rows could not be sent");
    // PQputCopyEnd only ends the data; whether the rows were accepted, constraint errors included,
    // is known from this result.
    r = PQgetResult(conn);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (ok) {
        bool counted = false;
        const long long count = QByteArray(PQcmdTuples(r)).toLongLong(&counted);
        *rows = counted ? count : -1;
    } else {
        *error = ErrorText(conn, r, sql);
    }
    PQclear(r);
    // libpq takes no new command until PQgetResult has returned null.
    DrainResults(conn);
    return ok ? 1 : 0;
}

// Only asks for the cancel; the running Run or Copy returns by itself, with SQLSTATE HY008 in its
// error when the server stopped the statement.
void KQPgWriteSession::Cancel()
{
    m_session->Interrupt();
}
