#include "dbaccess/rows/pgread.h"

#include "core/appcontext.h"
#include "dbaccess/connection.h"
#include "dbaccess/rows/pgsession.h"
#include "dbaccess/rows/valuetext.h"

#include <libpq-fe.h>

#include <sys/select.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

using namespace kqpg;

const std::vector<int>& ReadTypes()
{
    static const std::vector<int> types = {
        kBool,   kBytea,  kChar,   kName,    kInt8, kInt2, kInt4,      kText,        kOid,
        kFloat4, kFloat8, kBpchar, kVarchar, kDate, kTime, kTimestamp, kTimestamptz, kNumeric};
    return types;
}

bool ReadsAsDriver(Oid type)
{
    const std::vector<int>& types = ReadTypes();
    return std::find(types.begin(), types.end(), static_cast<int>(type)) != types.end();
}

bool IsDate(SQLSMALLINT type)
{
    return type == SQL_TYPE_DATE || type == SQL_DATE;
}

// "0" or an optional '-' and one to eighteen digits without a leading zero: an integer's text
// that the cursor's parse takes and its format writes back unchanged.
bool IsCanonicalInteger(const char* p, qsizetype n)
{
    const qsizetype sign = n > 0 && p[0] == '-' ? 1 : 0;
    if (n - sign < 1 || n - sign > 18 || (p[sign] == '0' && (n - sign > 1 || sign)))
        return false;
    for (qsizetype i = sign; i < n; ++i)
        if (p[i] < '0' || p[i] > '9')
            return false;
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The rows of COPY (query) TO STDOUT in text form: one line a row, fields apart by tabs, \N for
// NULL, backslash escapes.
class PgCopyRows final : public KQNativeRows
{
public:
    PgCopyRows(KQPgRead& session, const QString& sql, std::vector<odbc::ColumnInfo> columns)
        : m_session(session), m_sql(sql), m_columns(std::move(columns)),
          m_fields(m_columns.size()), m_cells(m_columns.size())
    {
        PGconn* conn = session.Handle();
        const QByteArray text = sql.toUtf8();
        // The column types first, from the query prepared without running it.
        PGresult* r = PQprepare(conn, "", text.constData(), 0, nullptr);
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            odbc::DbError e = ResultError(conn, r, sql);
            PQclear(r);
            throw e;
        }
        PQclear(r);
        r = PQdescribePrepared(conn, "");
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            odbc::DbError e = ResultError(conn, r, sql);
            PQclear(r);
            throw e;
        }
        const int n = PQnfields(r);
        if (n != static_cast<int>(m_columns.size())) {
            PQclear(r);
            throw odbc::DbError(SQL_ERROR,
                                {{QStringLiteral("HY000"), 0,
                                  QStringLiteral("The query reads %1 columns, not the %2 "
                                                 "described.")
                                      .arg(n)
                                      .arg(m_columns.size())}},
                                sql);
        }
        m_types.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            m_types[static_cast<std::size_t>(i)] = PQftype(r, i);
        PQclear(r);
        for (std::size_t i = 0; i < m_types.size(); ++i) {
            const Oid type = m_types[i];
            // A boolean the driver reads as text (BoolsAsChar) is its text of the driver's.
            if (!ReadsAsDriver(type) || (type == kBool && m_columns[i].cType == 0))
                throw KQNativeTypeRefused(
                    sql, QStringLiteral("the column \"%1\" has a type (%2) the native read does "
                                        "not read as the driver does")
                             .arg(m_columns[i].name)
                             .arg(type));
        }
        m_forms.resize(m_types.size());
        for (std::size_t i = 0; i < m_types.size(); ++i)
            m_forms[i] = FormOf(m_types[i], m_columns[i]);
        const QByteArray copy = "COPY (" + text + ") TO STDOUT";
        if (!PQsendQuery(conn, copy.constData()))
            throw ResultError(conn, nullptr, sql);
        r = PQgetResult(conn);
        if (PQresultStatus(r) != PGRES_COPY_OUT) {
            odbc::DbError e = ResultError(conn, r, sql);
            PQclear(r);
            DrainResults(conn);
            throw e;
        }
        PQclear(r);
        m_copying = true;
    }

    ~PgCopyRows() override
    {
        FreeLine();
        if (!m_copying)
            return;
        // Left half-read: the statement is cancelled on the server and its rest dropped here.
        PGconn* conn = m_session.Handle();
        m_session.Interrupt();
        char* line = nullptr;
        while (PQgetCopyData(conn, &line, 0) > 0)
            PQfreemem(line);
        DrainResults(conn);
    }

    int columnCount() const override { return static_cast<int>(m_columns.size()); }
    int ServerType(int index) const override
    {
        return index >= 0 && index < columnCount()
                   ? static_cast<int>(m_types[static_cast<std::size_t>(index)])
                   : -1;
    }

    bool next() override
    {
        FreeLine();
        if (!m_copying)
            return false;
        PGconn* conn = m_session.Handle();
        const int n = PQgetCopyData(conn, &m_line, 0);
        if (n > 0) {
            Split(m_line, static_cast<std::size_t>(n));
            return true;
        }
        m_line = nullptr;
        m_copying = false;
        PGresult* r = PQgetResult(conn);
        const bool ok = n == -1 && PQresultStatus(r) == PGRES_COMMAND_OK;
        odbc::DbError e = ok ? odbc::DbError() : ResultError(conn, r, m_sql);
        PQclear(r);
        DrainResults(conn);
        if (!ok)
            throw e;
        return false;
    }

    odbc::Cursor::CellView view(int index, const char** data, qsizetype* bytes) const override
    {
        using View = odbc::Cursor::CellView;
        *data = nullptr;
        *bytes = 0;
        if (index < 0 || index >= columnCount())
            return View::Null;
        const auto i = static_cast<std::size_t>(index);
        const Field& f = m_fields[i];
        if (f.null)
            return View::Null;
        const odbc::ColumnInfo& c = m_columns[i];
        const char* text = f.data;
        qsizetype length = f.length;
        switch (m_forms[i]) {
        case Form::Text:
            *data = text;
            *bytes = length;
            return View::Narrow;
        case Form::Integer:
            // The server's text of an integer is the text its value is shown by (no sign but
            // '-', no leading zero): it is the cell, with no parse and no format.
            if (IsCanonicalInteger(text, length)) {
                *data = text;
                *bytes = length;
                return View::Shown;
            }
            break;
        case Form::Bool:
            text = length == 1 && text[0] == 't' ? "1" : "0";
            length = 1;
            break;
        case Form::TimestampTz:
            // In UTC: the zone is "+00", which the driver drops, also before a BC era.
            if (length > 3 && std::memcmp(text + length - 3, "+00", 3) == 0) {
                length -= 3;
            } else if (length > 6 && std::memcmp(text + length - 6, "+00 BC", 6) == 0) {
                std::string& era = m_cells[i].era;
                era.assign(text, static_cast<std::size_t>(length - 6));
                era += " BC";
                text = era.data();
                length = static_cast<qsizetype>(era.size());
            }
            [[fallthrough]];
        case Form::Timestamp:
            return TimestampCell(c, text, length, m_cells[i], data, bytes);
        case Form::Other:
            break;
        }
        return KQNativeTextCell(c, text, length, m_cells[i].fixed, data, bytes);
    }

private:
    // How a column's server text becomes its cell, chosen once for the query.
    enum class Form : unsigned char
    {
        Text,        // a text column: the text as read
        Integer,     // int2/int4/int8 read as the cursor's integer
        Bool,        // the bit the driver reads
        Timestamp,   // timestamp read as the cursor's time stamp
        TimestampTz, // the same, in UTC with its zone
        Other        // parsed in the cursor's form (KQNativeTextCell)
    };

    static Form FormOf(Oid type, const odbc::ColumnInfo& c)
    {
        switch (type) {
        case kBool:
            return Form::Bool;
        case kText:
        case kVarchar:
        case kBpchar:
        case kName:
        case kChar:
            return !c.binary && c.cType == 0 ? Form::Text : Form::Other;
        case kInt2:
        case kInt4:
        case kInt8:
            return !c.binary && c.cType == SQL_C_SBIGINT &&
                           KQGetValueClass(c.sqlType) == KQValueClass::Exact
                       ? Form::Integer
                       : Form::Other;
        case kTimestamp:
            return Form::Timestamp;
        case kTimestamptz:
            return Form::TimestampTz;

        default:
            return Form::Other;
        }
    }

    struct Field
    {
        const char* data = nullptr;
        qsizetype length = 0;
        bool null = true;
    };
    struct Cell
    {
        alignas(8) char fixed[16];
        char text[32];
        std::string era;
    };

    // A time stamp's cell: the text the cursor's time stamp is shown by ("YYYY-MM-DD
    // HH:MM:SS" and a fraction of three to nine digits, its zeros after the third dropped), made
    // from the server's text once the cursor's own parse has taken it; a text it does not take
    // is shown as read, as the cursor shows it.
    static odbc::Cursor::CellView TimestampCell(const odbc::ColumnInfo& c, const char* text,
                                                qsizetype length, Cell& cell, const char** data,
                                                qsizetype* bytes)
    {
        if (c.binary || c.cType != SQL_C_TYPE_TIMESTAMP || IsDate(c.sqlType))
            return KQNativeTextCell(c, text, length, cell.fixed, data, bytes);
        *data = text;
        *bytes = length;
        if (!odbc::ParseCanonicalText(c.cType, c.sqlType, text, length, cell.fixed))
            return odbc::Cursor::CellView::Narrow;
        char* out = cell.text;
        std::memcpy(out, text, 19);
        out[19] = '.';
        // Nine digits of the fraction (the parse took at most nine), then its zeros dropped.
        const qsizetype given = length > 19 ? length - 20 : 0;
        std::memcpy(out + 20, text + 20, static_cast<std::size_t>(given));
        std::memset(out + 20 + given, '0', static_cast<std::size_t>(9 - given));
        qsizetype end = 29;
        while (end > 23 && out[end - 1] == '0')
            --end;
        *data = out;
        *bytes = end;
        return odbc::Cursor::CellView::Shown;
    }

    void FreeLine()
    {
        if (m_line)
            PQfreemem(m_line);
        m_line = nullptr;
    }

    // The line's fields: plain ones stay in the line, escaped ones are decoded into m_decoded
    // (never longer than the line, so that it never moves while the row is read).
    void Split(char* line, std::size_t n)
    {
        if (n && line[n - 1] == '\n')
            --n;
        m_decoded.clear();
        if (m_decoded.capacity() < n)
            m_decoded.reserve(n);
        std::size_t at = 0;
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            std::size_t end = at;
            bool escaped = false;
            while (end < n && line[end] != '\t') {
                escaped = escaped || line[end] == '\\';
                ++end;
            }
            Field& f = m_fields[i];
            const char* p = line + at;
            const std::size_t length = end - at;
            f.null = length == 2 && p[0] == '\\' && p[1] == 'N';
            if (f.null) {
            } else if (m_types[i] == kBytea && length >= 3 && p[0] == '\\' && p[1] == '\\' &&
                       p[2] == 'x') {
                // "\\x" and the bytes in hexadecimal.
                const std::size_t start = m_decoded.size();
                for (std::size_t k = 3; k + 1 < length; k += 2)
                    m_decoded.push_back(
                        static_cast<char>(HexDigit(p[k]) * 16 + HexDigit(p[k + 1])));
                f.data = m_decoded.data() + start;
                f.length = static_cast<qsizetype>(m_decoded.size() - start);
            } else if (!escaped) {
                f.data = p;
                f.length = static_cast<qsizetype>(length);
            } else {
                const std::size_t start = m_decoded.size();
                Unescape(p, length);
                f.data = m_decoded.data() + start;
                f.length = static_cast<qsizetype>(m_decoded.size() - start);
            }
            at = end + 1;
        }
    }

    void Unescape(const char* p, std::size_t length)
    {
        for (std::size_t k = 0; k < length; ++k) {
            if (p[k] != '\\' || k + 1 >= length) {
                m_decoded.push_back(p[k]);
                continue;
            }
            const char c = p[++k];
            switch (c) {
            case 'b':
                m_decoded.push_back('\b');
                break;
            case 'f':
                m_decoded.push_back('\f');
                break;
            case 'n':
                m_decoded.push_back('\n');
                break;
            case 'r':
                m_decoded.push_back('\r');
                break;
            case 't':
                m_decoded.push_back('\t');
                break;
            case 'v':
                m_decoded.push_back('\v');
                break;
            case 'x': {
                int v = 0, digits = 0;
                while (digits < 2 && k + 1 < length && HexDigit(p[k + 1]) >= 0) {
                    v = v * 16 + HexDigit(p[++k]);
                    ++digits;
                }
                m_decoded.push_back(static_cast<char>(v));
                break;
            }
            default:
                if (c >= '0' && c <= '7') {
                    int v = c - '0', digits = 1;
                    while (digits < 3 && k + 1 < length && p[k + 1] >= '0' && p[k + 1] <= '7') {
                        v = v * 8 + (p[++k] - '0');
                        ++digits;
                    }
                    m_decoded.push_back(static_cast<char>(v));
                } else {
                    m_decoded.push_back(c);
                }
                break;
            }
        }
    }

    KQPgRead& m_session;
    QString m_sql;
    std::vector<odbc::ColumnInfo> m_columns;
    std::vector<Oid> m_types;
    std::vector<Form> m_forms;
    std::vector<Field> m_fields;
    mutable std::vector<Cell> m_cells;
    std::string m_decoded;
    char* m_line = nullptr;
    bool m_copying = false;
};

} // namespace

std::unique_ptr<KQNativeRead> KQPgRead::Open(KQConnection* connection, QString* whyNot)
{
    QHash<QString, QString> s;
    // The keys psqlODBC reads from a data source's definition to connect: these, by these names
    // only.
    static const QStringList used = {QStringLiteral("servername"),   QStringLiteral("port"),
                                     QStringLiteral("database"),     QStringLiteral("username"),
                                     QStringLiteral("password"),     QStringLiteral("sslmode"),
                                     QStringLiteral("lfconversion"), QStringLiteral("trueisminus1"),
                                     QStringLiteral("connsettings")};
    // The driver's own options: how it describes, fetches, logs or updates, none of which
    // changes a cell the route reads (a boolean read as text is read through ODBC); and the
    // names the driver takes in a connection string only (Server, UID, User, PWD), which it
    // does not read from a definition.
    static const QStringList passed = {QStringLiteral("driver"),
                                       QStringLiteral("description"),
                                       QStringLiteral("usedeclarefetch"),
                                       QStringLiteral("fetch"),
                                       QStringLiteral("boolsaschar"),
                                       QStringLiteral("readonly"),
                                       QStringLiteral("protocol"),
                                       QStringLiteral("showoidcolumn"),
                                       QStringLiteral("fakeoidindex"),
                                       QStringLiteral("rowversioning"),
                                       QStringLiteral("showsystemtables"),
                                       QStringLiteral("debug"),
                                       QStringLiteral("commlog"),
                                       QStringLiteral("useserversideprepare"),
                                       QStringLiteral("unknownsizes"),
                                       QStringLiteral("maxvarcharsize"),
                                       QStringLiteral("maxlongvarcharsize"),
                                       QStringLiteral("textaslongvarchar"),
                                       QStringLiteral("unknownsaslongvarchar"),
                                       QStringLiteral("parse"),
                                       QStringLiteral("cancelasfreestmt"),
                                       QStringLiteral("extrasystableprefixes"),
                                       QStringLiteral("updatablecursors"),
                                       QStringLiteral("disallowpremature"),
                                       QStringLiteral("lowercaseidentifier"),
                                       QStringLiteral("trace"),
                                       QStringLiteral("tracefile"),
                                       QStringLiteral("bytea_as_longvarbinary"),
                                       QStringLiteral("byteaaslongvarbinary"),
                                       QStringLiteral("server"),
                                       QStringLiteral("uid"),
                                       QStringLiteral("user"),
                                       QStringLiteral("pwd")};
    if (!KQReadNativeSettings(connection->m_dataSourceName, used, passed, &s, whyNot))
        return nullptr;
    for (const char* flag : {"lfconversion", "trueisminus1"}) {
        const QString v = s.value(QLatin1String(flag)).trimmed();
        if (!v.isEmpty() && v != QLatin1String("0")) {
            *whyNot = QStringLiteral("the data source setting '%1' changes values the driver "
                                     "reads")
                          .arg(QLatin1String(flag));
            return nullptr;
        }
    }
    if (!s.value(QStringLiteral("connsettings")).trimmed().isEmpty()) {
        *whyNot = QStringLiteral("the data source has connection settings of the driver's "
                                 "(ConnSettings)");
        return nullptr;
    }
    auto first = [&](std::initializer_list<const char*> keys) { return KQFirstSetting(s, keys); };
    QByteArray password;
    if (!KQDecodePgOdbcPassword(first({"password"}), &password)) {
        *whyNot = QStringLiteral("the data source's password holds a '%' the driver does not "
                                 "read as two hexadecimal digits");
        return nullptr;
    }
    // The driver connects without TLS unless the data source asks for it, whatever the
    // environment's PGSSLMODE says.
    QByteArray sslmode = first({"sslmode"});
    if (sslmode.isEmpty())
        sslmode = "disable";
    const QByteArray host = first({"servername"}), port = first({"port"}),
                     database = first({"database"}), user = first({"username"});
    std::vector<const char*> keys, values;
    auto add = [&](const char* key, const QByteArray& value) {
        if (!value.isEmpty()) {
            keys.push_back(key);
            values.push_back(value.constData());
        }
    };
    add("host", host);
    add("port", port);
    add("dbname", database);
    add("user", user);
    add("password", password);
    add("sslmode", sslmode);
    static const QByteArray encoding = "UTF8", application = "kq-compare-read";
    add("client_encoding", encoding);
    add("application_name", application);
    // As long as the ODBC connection's connect may wait (libpq waits at least 2 seconds).
    const QByteArray connectTimeout = QByteArray::number(connection->m_connectTimeout);
    add("connect_timeout", connectTimeout);
    keys.push_back(nullptr);
    values.push_back(nullptr);
    std::unique_ptr<KQPgRead> read(new KQPgRead);
    read->m_conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!read->m_conn || PQstatus(read->m_conn) != CONNECTION_OK) {
        *whyNot = QStringLiteral("libpq could not connect: ") +
                  (read->m_conn ? ConnError(read->m_conn) : QStringLiteral("out of memory"));
        return nullptr;
    }
    // The data source's own commands first, then the settings the driver's values are read
    // with (a command of the data source's changes none of them), in UTC as the ODBC
    // connection's session, and a table read as stored from its first page, as the ODBC
    // connection's session reads it.
    QString error;
    for (const QString& command : connection->PostConnectCommands())
        if (!read->Exec(command, &error)) {
            *whyNot = QStringLiteral("a post-connection command failed: ") + error;
            return nullptr;
        }
    // A read streams every row once: compiling its expressions (jit, from PostgreSQL 11) costs
    // up to a few tenths of a second before the first row and saves nothing.
    if (!read->Exec(QStringLiteral("SET DateStyle = 'ISO, MDY'; SET extra_float_digits = 3; "
                                   "SET bytea_output = 'hex'; SET client_encoding = 'UTF8'; "
                                   "SET TIME ZONE 'UTC'; SET synchronize_seqscans = off") +
                        (PQserverVersion(read->m_conn) >= 110000 ? QStringLiteral("; SET jit = off")
                                                                 : QString()),
                    &error)) {
        *whyNot = QStringLiteral("the session could not be set up: ") + error;
        return nullptr;
    }
    read->m_cancel = PQgetCancel(read->m_conn);
    return read;
}

bool KQDecodePgOdbcPassword(const QByteArray& stored, QByteArray* password)
{
    // psqlODBC reads a stored password as a form value: '+' is a blank, "%XX" the byte XX.
    password->clear();
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const char c = stored[i];
        if (c == '+') {
            password->append(' ');
        } else if (c == '%') {
            const int high = i + 2 < stored.size() ? HexDigit(stored[i + 1]) : -1;
            const int low = high >= 0 ? HexDigit(stored[i + 2]) : -1;
            // Anything else the driver reads as a byte of its own making; a NUL ends its text.
            if (low < 0 || (high == 0 && low == 0))
                return false;
            password->append(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            password->append(c);
        }
    }
    return true;
}

KQPgRead::~KQPgRead()
{
    if (m_cancel)
        PQfreeCancel(m_cancel);
    if (m_conn)
        PQfinish(m_conn);
}

QString KQPgRead::ErrorText() const
{
    return ConnError(m_conn);
}

bool KQPgRead::Exec(const QString& sql, QString* error)
{
    PGresult* r = PQexec(m_conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(r);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok && error)
        *error = ResultError(m_conn, r, sql).message();
    PQclear(r);
    return ok;
}

std::vector<int> KQPgRead::ReadTypes() const
{
    return ::ReadTypes();
}

std::unique_ptr<KQNativeRows> KQPgRead::Rows(const QString& sql,
                                             std::vector<odbc::ColumnInfo> columns)
{
    return std::make_unique<PgCopyRows>(*this, sql, std::move(columns));
}

std::int64_t KQPgRead::Count(const QString& sql, QString* error,
                             const std::function<bool()>& stopRequested, bool* stopped)
{
    if (!PQsendQuery(m_conn, sql.toUtf8().constData())) {
        if (error)
            *error = ConnError(m_conn);
        return -1;
    }
    std::int64_t count = -1;
    PGresult* r = WaitResult(m_conn, m_cancel, stopRequested, stopped);
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQnfields(r) > 0 &&
        !PQgetisnull(r, 0, 0)) {
        bool ok = false;
        const qlonglong n = QByteArray(PQgetvalue(r, 0, 0)).trimmed().toLongLong(&ok);
        if (ok)
            count = n;
    } else if (error && !(stopped && *stopped)) {
        *error = ResultError(m_conn, r, sql).message();
    }
    PQclear(r);
    DrainResults(m_conn);
    return count;
}

void KQPgRead::Interrupt()
{
    if (!m_cancel)
        return;
    char error[256];
    if (!PQcancel(m_cancel, error, sizeof error))
        KQTrace("The native session's statement could not be cancelled: %s\n", error);
}
