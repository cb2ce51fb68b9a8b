#include "dbaccess/rows/mariadbread.h"

#include "core/appcontext.h"
#include "dbaccess/connection.h"
#include "dbaccess/sessiontls.h"

#include <errmsg.h>
#include <mysql.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

odbc::DbError SessionError(MYSQL* db, const QString& sql)
{
    const unsigned int code = mysql_errno(db);
    // An interrupted statement answers as the ODBC drivers do ("Operation canceled"), a
    // session the server ended as a lost connection.
    const bool lost = code == CR_SERVER_LOST || code == CR_SERVER_GONE_ERROR ||
                      code == CR_SERVER_LOST_EXTENDED;
    const QString state = code == 1317 ? QStringLiteral("HY008")
                          : lost       ? QStringLiteral("08S01")
                                       : QString::fromLatin1(mysql_sqlstate(db));
    return odbc::DbError(SQL_ERROR,
                         {{state, static_cast<SQLINTEGER>(code),
                           QString::fromUtf8(mysql_error(db))}},
                         sql);
}

// The field types whose text the route reads as the driver reads the value. A column of any
// other type is read through ODBC: GEOMETRY, and the types of other servers and versions, which
// no test has compared with the driver's reading. A FLOAT is read here only with its decimals
// fixed (FLOAT(10,4)): the server writes a plain FLOAT's text with six digits where the driver
// reads the float (the comparison reads such a column as a DOUBLE).
// MYSQL_FIELD::decimals of a FLOAT or DOUBLE without fixed decimals (31, or 39 on newer servers).
constexpr unsigned int kNoFixedDecimals = 31;

const std::vector<int>& ReadTypes()
{
    static const std::vector<int> types = {
        MYSQL_TYPE_TINY,     MYSQL_TYPE_SHORT,      MYSQL_TYPE_LONG,   MYSQL_TYPE_INT24,
        MYSQL_TYPE_LONGLONG, MYSQL_TYPE_NEWDECIMAL, MYSQL_TYPE_FLOAT,  MYSQL_TYPE_DOUBLE,
        MYSQL_TYPE_BIT,      MYSQL_TYPE_YEAR,       MYSQL_TYPE_DATE,   MYSQL_TYPE_TIME,
        MYSQL_TYPE_DATETIME, MYSQL_TYPE_TIMESTAMP,  MYSQL_TYPE_STRING, MYSQL_TYPE_VAR_STRING,
        MYSQL_TYPE_BLOB};
    return types;
}

bool IsTextOfCharacterSet(const QString& name)
{
    const QString n = name.trimmed().toLower();
    return n.isEmpty() || n == QLatin1String("utf8mb4") || n == QLatin1String("utf8") ||
           n == QLatin1String("utf8mb3");
}

// The rows of one statement streamed from the server (mysql_use_result).
class MariaDbRows final : public KQNativeRows
{
public:
    MariaDbRows(KQMariaDbRead& session, const QString& sql, std::vector<odbc::ColumnInfo> columns)
        : m_session(session), m_sql(sql), m_columns(std::move(columns)), m_cells(m_columns.size())
    {
        MYSQL* db = session.Handle();
        const QByteArray text = sql.toUtf8();
        if (mysql_real_query(db, text.constData(), static_cast<unsigned long>(text.size())) != 0)
            throw SessionError(db, sql);
        m_result = mysql_use_result(db);
        if (!m_result)
            throw SessionError(db, sql);
        const unsigned int n = mysql_num_fields(m_result);
        if (n != m_columns.size()) {
            Abandon();
            throw odbc::DbError(SQL_ERROR,
                                {{QStringLiteral("HY000"), 0,
                                  QStringLiteral("The query reads %1 columns, not the %2 "
                                                 "described.")
                                      .arg(n)
                                      .arg(m_columns.size())}},
                                sql);
        }
        const MYSQL_FIELD* fields = mysql_fetch_fields(m_result);
        const std::vector<int>& read = ReadTypes();
        for (unsigned int i = 0; i < n; ++i) {
            m_types.push_back(fields[i].type);
            // A FLOAT of fixed decimals is written with them: the float is the one its text
            // names (its value was rounded to them when stored).
            const bool floatRead =
                fields[i].type == MYSQL_TYPE_FLOAT && fields[i].decimals >= kNoFixedDecimals;
            if (floatRead || std::find(read.begin(), read.end(), fields[i].type) == read.end()) {
                Abandon();
                throw KQNativeTypeRefused(
                    sql, floatRead
                             ? QStringLiteral("the column \"%1\" is a FLOAT, whose text the "
                                              "server writes with six digits")
                                   .arg(m_columns[i].name)
                             : QStringLiteral("the column \"%1\" has a type (%2) the native read "
                                              "does not read as the driver does")
                                   .arg(m_columns[i].name)
                                   .arg(static_cast<int>(fields[i].type)));
            }
        }
    }

    ~MariaDbRows() override
    {
        if (m_result)
            Abandon();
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
        if (!m_result)
            return false;
        m_row = mysql_fetch_row(m_result);
        if (m_row) {
            m_lengths = mysql_fetch_lengths(m_result);
            return true;
        }
        MYSQL* db = m_session.Handle();
        const bool failed = mysql_errno(db) != 0;
        odbc::DbError e = failed ? SessionError(db, m_sql) : odbc::DbError();
        mysql_free_result(m_result);
        m_result = nullptr;
        if (failed)
            throw e;
        return false;
    }

    odbc::Cursor::CellView view(int index, const char** data, qsizetype* bytes) const override
    {
        *data = nullptr;
        *bytes = 0;
        if (!m_row || index < 0 || index >= columnCount())
            return odbc::Cursor::CellView::Null;
        const auto i = static_cast<std::size_t>(index);
        const char* text = m_row[i];
        if (!text)
            return odbc::Cursor::CellView::Null;
        qsizetype length = static_cast<qsizetype>(m_lengths[i]);
        const odbc::ColumnInfo& c = m_columns[i];
        if (m_types[i] == MYSQL_TYPE_BIT && c.cType == SQL_C_UTINYINT) {
            // A BIT(1) comes as its byte; the driver reads it as a bit.
            bool set = false;
            for (qsizetype k = 0; k < length; ++k)
                set = set || text[k] != 0;
            text = set ? "1" : "0";
            length = 1;
        } else if (m_types[i] == MYSQL_TYPE_YEAR) {
            // The server writes a YEAR with four digits ("0000"); the driver reads its number.
            while (length > 1 && text[0] == '0') {
                ++text;
                --length;
            }
        }
        return KQNativeTextCell(c, text, length, m_cells[i].fixed, data, bytes);
    }

private:
    struct Cell
    {
        alignas(8) char fixed[16];
    };

    // A result left half-read: its statement is ended on the server first, so that freeing it
    // does not read every row that is left.
    void Abandon()
    {
        const bool unread = !mysql_eof(m_result);
        if (unread)
            m_session.Interrupt();
        mysql_free_result(m_result);
        m_result = nullptr;
        // The server answers the session's commands in turn: once a ping is answered, the
        // ended statement has left the server's process list too.
        if (unread)
            mysql_ping(m_session.Handle());
    }

    KQMariaDbRead& m_session;
    QString m_sql;
    std::vector<odbc::ColumnInfo> m_columns;
    std::vector<enum_field_types> m_types;
    MYSQL_RES* m_result = nullptr;
    MYSQL_ROW m_row = nullptr;
    unsigned long* m_lengths = nullptr;
    mutable std::vector<Cell> m_cells;
};

} // namespace

std::unique_ptr<KQNativeRead> KQMariaDbRead::Open(KQConnection* connection, QString* whyNot)
{
    QHash<QString, QString> s;
    static const QStringList used = {
        QStringLiteral("server"),       QStringLiteral("port"),       QStringLiteral("database"),
        QStringLiteral("db"),           QStringLiteral("user"),       QStringLiteral("uid"),
        QStringLiteral("password"),     QStringLiteral("pwd"),        QStringLiteral("socket"),
        QStringLiteral("charset"),      QStringLiteral("initstmt"),   QStringLiteral("sslkey"),
        QStringLiteral("sslcert"),      QStringLiteral("sslca"),      QStringLiteral("sslcapath"),
        QStringLiteral("sslcipher"),    QStringLiteral("sslverify"),  QStringLiteral("forcetls"),
        QStringLiteral("tlsversion"),   QStringLiteral("plugin_dir"), QStringLiteral("defaultauth"),
        QStringLiteral("conn_timeout"), QStringLiteral("option")};
    // The driver's own options: how it answers prompts or waits, none of which changes a cell
    // the route reads or where it connects.
    static const QStringList passed = {QStringLiteral("driver"), QStringLiteral("description"),
                                       QStringLiteral("no_prompt"), QStringLiteral("read_timeout"),
                                       QStringLiteral("write_timeout")};
    if (!KQReadNativeSettings(connection->m_dataSourceName, used, passed, &s, whyNot))
        return nullptr;
    if (!IsTextOfCharacterSet(s.value(QStringLiteral("charset")))) {
        // The driver's session keeps the set named, which holds fewer characters.
        *whyNot = QStringLiteral("the data source's character set %1 is not UTF-8: characters "
                                 "it cannot hold read as '?'")
                      .arg(s.value(QStringLiteral("charset")).trimmed());
        return nullptr;
    }
    // Bits of the driver's OPTION that change what it reads or where it connects: CHAR values
    // padded (512), a named pipe (8192), BIGINT read as INT (16384), the option files read
    // (65536), zero dates read as the least date and back (16777216, 33554432), binary values
    // read as texts (268435456); and any bit not known to change neither.
    constexpr qulonglong harmless = 1 | 2 | 4 | 8 | 16 | 32 | 64 | 128 | 256 | 1024 | 2048 | 4096 |
                                    32768 | 131072 | 262144 | 524288 | 1048576 | 2097152 | 4194304 |
                                    8388608 | 67108864 | 134217728 | 536870912 | 1073741824;
    const QString options = s.value(QStringLiteral("option")).trimmed();
    bool number = true;
    const qulonglong bits = options.isEmpty() ? 0 : options.toULongLong(&number);
    if (!number || (bits & ~harmless) != 0) {
        *whyNot = QStringLiteral("the data source's OPTION %1 changes what the driver reads or "
                                 "where it connects")
                      .arg(options);
        return nullptr;
    }
    // A setting named twice (USER and UID) is one the route cannot tell the driver's from.
    QByteArray values[3];
    const char* const aliases[3][2] = {{"user", "uid"}, {"password", "pwd"}, {"database", "db"}};
    for (int i = 0; i < 3; ++i) {
        const bool both =
            s.contains(QLatin1String(aliases[i][0])) && s.contains(QLatin1String(aliases[i][1]));
        if (both &&
            s.value(QLatin1String(aliases[i][0])) != s.value(QLatin1String(aliases[i][1]))) {
            *whyNot = QStringLiteral("the data source names two values of one setting (%1 and "
                                     "%2)")
                          .arg(QString::fromLatin1(aliases[i][0]).toUpper(),
                               QString::fromLatin1(aliases[i][1]).toUpper());
            return nullptr;
        }
        values[i] = KQFirstSetting(s, {aliases[i][0], aliases[i][1]});
    }
    auto first = [&](std::initializer_list<const char*> keys) { return KQFirstSetting(s, keys); };
    std::unique_ptr<KQMariaDbRead> read(new KQMariaDbRead);
    read->m_host = first({"server"});
    read->m_user = values[0];
    read->m_password = values[1];
    read->m_database = values[2];
    read->m_socket = first({"socket"});
    read->m_pluginDir = first({"plugin_dir"});
    read->m_defaultAuth = first({"defaultauth"});
    const QString port = s.value(QStringLiteral("port")).trimmed();
    bool portNumber = true;
    read->m_port = port.isEmpty() ? 0 : port.toUInt(&portNumber);
    if (!portNumber || read->m_port > 65535) {
        *whyNot = QStringLiteral("the data source's PORT '%1' is no port number").arg(port);
        return nullptr;
    }
    // The data source's own, else as long as the ODBC connection's connect may wait.
    read->m_connectTimeout = first({"conn_timeout"}).toUInt();
    if (read->m_connectTimeout == 0)
        read->m_connectTimeout = static_cast<unsigned int>(connection->m_connectTimeout);
    const std::pair<const char*, int> ssl[] = {
        {"sslkey", MYSQL_OPT_SSL_KEY},       {"sslcert", MYSQL_OPT_SSL_CERT},
        {"sslca", MYSQL_OPT_SSL_CA},         {"sslcapath", MYSQL_OPT_SSL_CAPATH},
        {"sslcipher", MYSQL_OPT_SSL_CIPHER}, {"tlsversion", MARIADB_OPT_TLS_VERSION}};
    for (const auto& [key, option] : ssl) {
        const QByteArray value = first({key});
        if (!value.isEmpty())
            read->m_ssl.emplace_back(option, value);
    }
    auto flag = [&](const char* key) {
        const QString v = s.value(QLatin1String(key)).trimmed();
        return !v.isEmpty() && v != QLatin1String("0");
    };
    read->m_verify = flag("sslverify");
    read->m_forceTls = flag("forcetls");
    QString error;
    read->m_db = read->Connect(&error);
    if (!read->m_db) {
        *whyNot = QStringLiteral("Connector/C could not connect: ") + error;
        return nullptr;
    }
    read->m_threadId = mysql_thread_id(read->m_db);
    // Connector/C takes FORCETLS and the certificate keys for a wish and connects in clear to a
    // server without TLS: such a session is not used.
    const QString demand =
        KQTlsDemand(KQ_DB_MYSQL, [&s](const QString& key) { return s.value(key); });
    if (!demand.isEmpty() && !mysql_get_ssl_cipher(read->m_db)) {
        *whyNot = KQTlsRefusalText(connection->m_dataSourceName, demand);
        return nullptr;
    }
    // The data source's own statement and its post-connection commands, then the character
    // sets the route reads and writes its texts in and UTC (a command of the data source's
    // changes neither, as on the ODBC connection's session).
    const QString init = s.value(QStringLiteral("initstmt")).trimmed();
    if (!init.isEmpty() && !read->Exec(init, &error)) {
        *whyNot = QStringLiteral("the data source's INITSTMT failed: ") + error;
        return nullptr;
    }
    for (const QString& command : connection->PostConnectCommands())
        if (!read->Exec(command, &error)) {
            *whyNot = QStringLiteral("a post-connection command failed: ") + error;
            return nullptr;
        }
    if (!read->Exec(QStringLiteral("SET character_set_results = utf8mb4, character_set_client = "
                                   "utf8mb4, time_zone = '+00:00'"),
                    &error)) {
        *whyNot = QStringLiteral("the session could not be set up: ") + error;
        return nullptr;
    }
    return read;
}

MYSQL* KQMariaDbRead::Connect(QString* error) const
{
    // The library's own set-up, once: mysql_init would make it, but not safely on two threads.
    static std::once_flag initialized;
    std::call_once(initialized, [] { mysql_library_init(0, nullptr, nullptr); });
    MYSQL* db = mysql_init(nullptr);
    if (!db) {
        *error = QStringLiteral("out of memory");
        return nullptr;
    }
    mysql_optionsv(db, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (m_connectTimeout)
        mysql_optionsv(db, MYSQL_OPT_CONNECT_TIMEOUT, &m_connectTimeout);
    if (!m_pluginDir.isEmpty())
        mysql_optionsv(db, MYSQL_PLUGIN_DIR, m_pluginDir.constData());
    if (!m_defaultAuth.isEmpty())
        mysql_optionsv(db, MYSQL_DEFAULT_AUTH, m_defaultAuth.constData());
    for (const auto& [option, value] : m_ssl)
        mysql_optionsv(db, static_cast<mysql_option>(option), value.constData());
    if (m_verify || m_forceTls) {
        const my_bool on = 1;
        if (m_verify)
            mysql_optionsv(db, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
        if (m_forceTls)
            mysql_optionsv(db, MYSQL_OPT_SSL_ENFORCE, &on);
    }
    // Where the driver connects: through the socket the data source names, else over TCP to
    // its server (the library's local host without one) and port (the library's default
    // without one), also for "localhost", where the library alone would take its default
    // socket.
    const unsigned int protocol = m_socket.isEmpty() ? MYSQL_PROTOCOL_TCP : MYSQL_PROTOCOL_SOCKET;
    mysql_optionsv(db, MYSQL_OPT_PROTOCOL, &protocol);
    auto text = [](const QByteArray& v) { return v.isEmpty() ? nullptr : v.constData(); };
    const char* host = m_socket.isEmpty() ? text(m_host) : "localhost";
    if (!mysql_real_connect(db, host, text(m_user), text(m_password), text(m_database), m_port,
                            text(m_socket), 0)) {
        *error = QString::fromUtf8(mysql_error(db));
        mysql_close(db);
        return nullptr;
    }
    return db;
}

KQMariaDbRead::~KQMariaDbRead()
{
    if (m_db)
        mysql_close(m_db);
}

bool KQMariaDbRead::Exec(const QString& sql, QString* error)
{
    const QByteArray text = sql.toUtf8();
    bool ok = mysql_real_query(m_db, text.constData(), static_cast<unsigned long>(text.size())) == 0;
    // Rows a command answers are read and dropped: the session must be free for the next one.
    do {
        if (MYSQL_RES* r = mysql_store_result(m_db))
            mysql_free_result(r);
    } while (ok && mysql_next_result(m_db) == 0);
    if (mysql_errno(m_db) != 0)
        ok = false;
    if (!ok && error)
        *error = QString::fromUtf8(mysql_error(m_db));
    return ok;
}

std::vector<int> KQMariaDbRead::ReadTypes() const
{
    return ::ReadTypes();
}

std::unique_ptr<KQNativeRows> KQMariaDbRead::Rows(const QString& sql,
                                                  std::vector<odbc::ColumnInfo> columns)
{
    return std::make_unique<MariaDbRows>(*this, sql, std::move(columns));
}

std::int64_t KQMariaDbRead::Count(const QString& sql, QString* error,
                                  const std::function<bool()>& stopRequested, bool* stopped)
{
    // The client call blocks: a watcher polls the stop request while it runs and ends the
    // statement from a second session (Interrupt), as a stop of the rows does.
    std::mutex lock;
    std::condition_variable answered;
    bool done = false;
    std::thread watcher;
    if (stopRequested) {
        watcher = std::thread([&] {
            std::unique_lock<std::mutex> held(lock);
            while (!done) {
                if (stopRequested()) {
                    held.unlock();
                    Interrupt();
                    return;
                }
                answered.wait_for(held, std::chrono::milliseconds(50));
            }
        });
    }
    const QByteArray text = sql.toUtf8();
    std::int64_t count = -1;
    if (mysql_real_query(m_db, text.constData(), static_cast<unsigned long>(text.size())) == 0) {
        if (MYSQL_RES* r = mysql_store_result(m_db)) {
            MYSQL_ROW row = mysql_fetch_row(r);
            bool ok = false;
            if (row && row[0]) {
                const qlonglong n = QByteArray(row[0]).trimmed().toLongLong(&ok);
                if (ok)
                    count = n;
            }
            mysql_free_result(r);
        }
    }
    if (watcher.joinable()) {
        {
            std::lock_guard<std::mutex> held(lock);
            done = true;
        }
        answered.notify_all();
        watcher.join();
    }
    if (count < 0 && mysql_errno(m_db) != 0) {
        if (mysql_errno(m_db) == 1317 && stopped)
            *stopped = true;
        else if (error)
            *error = QString::fromUtf8(mysql_error(m_db));
    }
    return count;
}

void KQMariaDbRead::Interrupt()
{
    // A second session ends the statement (the reading one is inside its call).
    std::lock_guard<std::mutex> lock(m_killLock);
    QString error;
    MYSQL* killer = Connect(&error);
    if (!killer) {
        KQTrace("Data Compare: no session to stop the native read's statement: %s\n",
                error.toUtf8().constData());
        return;
    }
    const QByteArray kill = "KILL QUERY " + QByteArray::number(static_cast<qulonglong>(m_threadId));
    if (mysql_real_query(killer, kill.constData(), static_cast<unsigned long>(kill.size())) != 0)
        KQTrace("Data Compare: the native read's statement could not be stopped: %s\n",
                mysql_error(killer));
    else
        KQTrace("Data Compare: the native read's statement was ended with KILL QUERY\n");
    mysql_close(killer);
}
