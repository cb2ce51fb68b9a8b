#include "dbaccess/rows/mariadbread.h"

#include "core/appcontext.h"
#include "dbaccess/connection.h"

#include <errmsg.h>
#include <mysql.h>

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
        for (unsigned int i = 0; i < n; ++i) {
            m_types.push_back(fields[i].type);
            if (fields[i].type == MYSQL_TYPE_GEOMETRY) {
                Abandon();
                throw KQNativeTypeRefused(
                    sql, QStringLiteral("the column \"%1\" has a type the native read does not "
                                        "read as the driver does")
                             .arg(m_columns[i].name));
            }
        }
    }

    ~MariaDbRows() override
    {
        if (m_result)
            Abandon();
    }

    int columnCount() const override { return static_cast<int>(m_columns.size()); }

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
        QStringLiteral("server"),     QStringLiteral("port"),       QStringLiteral("database"),
        QStringLiteral("db"),         QStringLiteral("user"),       QStringLiteral("uid"),
        QStringLiteral("password"),   QStringLiteral("pwd"),        QStringLiteral("socket"),
        QStringLiteral("charset"),    QStringLiteral("initstmt"),   QStringLiteral("sslkey"),
        QStringLiteral("sslcert"),    QStringLiteral("sslca"),      QStringLiteral("sslcapath"),
        QStringLiteral("sslcipher"),  QStringLiteral("sslverify"),  QStringLiteral("forcetls"),
        QStringLiteral("tlsversion"), QStringLiteral("plugin_dir"), QStringLiteral("defaultauth"),
        QStringLiteral("conn_timeout")};
    // The driver's own options: how it answers row counts, fetches, prompts or logs, none of
    // which changes a cell the route reads.
    static const QStringList passed = {QStringLiteral("driver"), QStringLiteral("description"),
                                       QStringLiteral("option"), QStringLiteral("no_prompt"),
                                       QStringLiteral("read_timeout"),
                                       QStringLiteral("write_timeout")};
    if (!KQReadNativeSettings(connection->m_dataSourceName, used, passed, &s, whyNot))
        return nullptr;
    if (!IsTextOfCharacterSet(s.value(QStringLiteral("charset")))) {
        *whyNot = QStringLiteral("the data source's character set is not UTF-8");
        return nullptr;
    }
    auto first = [&](std::initializer_list<const char*> keys) { return KQFirstSetting(s, keys); };
    std::unique_ptr<KQMariaDbRead> read(new KQMariaDbRead);
    read->m_host = first({"server"});
    read->m_user = first({"user", "uid"});
    read->m_password = first({"password", "pwd"});
    read->m_database = first({"database", "db"});
    read->m_socket = first({"socket"});
    read->m_pluginDir = first({"plugin_dir"});
    read->m_defaultAuth = first({"defaultauth"});
    read->m_port = first({"port"}).toUInt();
    read->m_connectTimeout = first({"conn_timeout"}).toUInt();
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
    // The data source's own statement, its post-connection commands, then UTC (as the ODBC
    // connection's session has them).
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
    if (!read->Exec(QStringLiteral("SET time_zone = '+00:00'"), &error)) {
        *whyNot = QStringLiteral("the session could not be set to UTC: ") + error;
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
    auto text = [](const QByteArray& v) { return v.isEmpty() ? nullptr : v.constData(); };
    if (!mysql_real_connect(db, text(m_host), text(m_user), text(m_password), text(m_database),
                            m_port, text(m_socket), 0)) {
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
