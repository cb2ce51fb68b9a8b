#include "support/processdatabases.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStringList>

#include <sqlext.h>
#include <sqlite3.h>

#include <unistd.h>

#include <thread>

namespace kqtest {

namespace {

struct IniSection
{
    QString name;
    QList<QPair<QString, QString>> values;

    QString value(const QString& key) const
    {
        for (const auto& kv : values)
            if (kv.first.compare(key, Qt::CaseInsensitive) == 0)
                return kv.second;
        return {};
    }
};

QList<IniSection> ReadIni(const QString& path, QStringList* lines = nullptr)
{
    QList<IniSection> sections;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return sections;
    const QStringList text = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (lines)
        *lines = text;
    for (const QString& raw : text) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            sections.append({line.mid(1, line.size() - 2), {}});
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (sections.isEmpty() || eq <= 0 || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        sections.last().values.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return sections;
}

const IniSection* Find(const QList<IniSection>& sections, const QString& name)
{
    for (const IniSection& s : sections)
        if (s.name == name)
            return &s;
    return nullptr;
}

// A connection string value, in braces where it holds a character the string's syntax uses.
QString Braced(const QString& value)
{
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) &&
        !value.contains(QLatin1Char('}')) && value.trimmed() == value)
        return value;
    QString inner = value;
    inner.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return QLatin1Char('{') + inner + QLatin1Char('}');
}

// The connection string of a test data source's server, with the driver library named by its
// path (the system folder this process uses may be one without the drivers) and `database`
// in place of the data source's own (none when empty).
QString ServerConnectionString(const IniSection& source, const QString& driverPath,
                               const QString& database)
{
    QString text = QStringLiteral("DRIVER=") + Braced(driverPath) + QLatin1Char(';');
    for (const auto& kv : source.values) {
        if (kv.first.compare(QLatin1String("Driver"), Qt::CaseInsensitive) == 0 ||
            kv.first.compare(QLatin1String("Database"), Qt::CaseInsensitive) == 0 ||
            kv.first.compare(QLatin1String("Description"), Qt::CaseInsensitive) == 0)
            continue;
        text += kv.first + QLatin1Char('=') + Braced(kv.second) + QLatin1Char(';');
    }
    if (!database.isEmpty())
        text += QStringLiteral("DATABASE=") + Braced(database) + QLatin1Char(';');
    return text;
}

SQLWCHAR* Wide(const QString& s)
{
    return reinterpret_cast<SQLWCHAR*>(const_cast<ushort*>(s.utf16()));
}

QString Diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    QString text;
    for (SQLSMALLINT i = 1; i < 10; ++i) {
        SQLWCHAR state[6] = {};
        SQLWCHAR message[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, i, state, &native, message, 1024, &length)))
            break;
        text += QStringLiteral(" [%1] %2")
                    .arg(QString::fromUtf16(reinterpret_cast<const char16_t*>(state)),
                         QString::fromUtf16(reinterpret_cast<const char16_t*>(message)));
    }
    return text;
}

// An empty SQLite database in WAL mode, as scripts/testdb makes its own.
bool MakeSqliteFile(const QString& path, QString* error)
{
    QFile::remove(path);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db,
                          "PRAGMA journal_mode=WAL; CREATE TABLE kq_probe(id INTEGER PRIMARY KEY); "
                          "DROP TABLE kq_probe;",
                          nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        *error = QStringLiteral("cannot make %1: %2")
                     .arg(path, QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"));
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

} // namespace

ProcessDatabases::~ProcessDatabases()
{
    Drop();
}

bool ProcessDatabases::Make(const QString& stateFolder, const QString& folder, QString* error)
{
    QStringList lines;
    const QList<IniSection> sources = ReadIni(stateFolder + QStringLiteral("/user-odbc.ini"), &lines);
    // No servers: the test data sources were never written, or scripts/testdb stopped them.
    if (sources.isEmpty() || !QFile::exists(stateFolder + QStringLiteral("/pg.port")) ||
        !QFile::exists(stateFolder + QStringLiteral("/my.port")))
        return true;
    const QList<IniSection> drivers = ReadIni(stateFolder + QStringLiteral("/odbcinst.ini"));

    // The same names on both servers: the process id keeps them apart on this machine, the
    // random part from a left-over of an earlier process with the same id.
    const QString base = QStringLiteral("kqt_%1_%2")
                             .arg(::getpid())
                             .arg(QRandomGenerator::system()->generate() & 0xFFFFFF, 6, 16,
                                  QLatin1Char('0'));
    m_left = base + QStringLiteral("_left");
    m_right = base + QStringLiteral("_right");

    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env)) ||
        !SQL_SUCCEEDED(SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION,
                                     reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
        *error = QStringLiteral("no ODBC environment");
        return false;
    }
    const struct
    {
        const char* source;
        bool postgres;
    } servers[] = {{"KQ_PostgreSQL_Left", true}, {"KQ_MariaDB_Left", false}};
    for (int i = 0; i < 2; ++i) {
        const IniSection* source = Find(sources, QLatin1String(servers[i].source));
        if (!source) {
            *error = QStringLiteral("no data source %1").arg(QLatin1String(servers[i].source));
            return false;
        }
        const IniSection* driver = Find(drivers, source->value(QStringLiteral("Driver")));
        const QString driverPath = driver ? driver->value(QStringLiteral("Driver")) : QString();
        if (driverPath.isEmpty()) {
            *error = QStringLiteral("no driver for %1").arg(QLatin1String(servers[i].source));
            return false;
        }
        Server& server = m_servers[i];
        server.postgres = servers[i].postgres;
        // PostgreSQL makes databases from a session in another one.
        server.connectionString = ServerConnectionString(
            *source, driverPath, server.postgres ? QStringLiteral("postgres") : QString());
    }
    // Both servers at once: most of the time is the servers' own (logins, copies of the
    // template database).
    QString errors[2];
    bool made[2] = {false, false};
    auto makeOn = [this, &errors, &made](int i) {
        Server& server = m_servers[i];
        if (!Connect(&server, &errors[i]) || !MakeDatabase(&server, m_left, &errors[i]))
            return;
        server.madeLeft = true;
        if (!MakeDatabase(&server, m_right, &errors[i]))
            return;
        server.madeRight = true;
        made[i] = true;
    };
    std::thread other(makeOn, 1);
    makeOn(0);
    other.join();
    for (int i = 0; i < 2; ++i)
        if (!made[i]) {
            *error = errors[i];
            return false;
        }

    // Right in the folder: a program shows a long database path shortened, and tests compare
    // what it shows with the whole path.
    QDir().mkpath(folder);
    const QString sqliteLeft = folder + QStringLiteral("/sqlite_left.db");
    const QString sqliteRight = folder + QStringLiteral("/sqlite_right.db");
    if (!MakeSqliteFile(sqliteLeft, error) || !MakeSqliteFile(sqliteRight, error))
        return false;

    // The servers' file with each test data source's database in place of the shared one.
    QString section;
    for (QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            section = trimmed;
            continue;
        }
        const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
        if (eq <= 0 ||
            trimmed.left(eq).trimmed().compare(QLatin1String("Database"), Qt::CaseInsensitive) != 0)
            continue;
        const QString key = trimmed.left(eq).trimmed();
        const bool left = section.endsWith(QLatin1String("_Left]"));
        if (!left && !section.endsWith(QLatin1String("_Right]")))
            continue;
        if (section.startsWith(QLatin1String("[KQ_SQLite_")))
            line = key + QLatin1Char('=') + (left ? sqliteLeft : sqliteRight);
        else if (section.startsWith(QLatin1String("[KQ_PostgreSQL_")) ||
                 section.startsWith(QLatin1String("[KQ_MariaDB_")))
            line = key + QLatin1Char('=') + (left ? m_left : m_right);
    }
    const QString path = folder + QStringLiteral("/testdb-odbc.ini");
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(lines.join(QLatin1Char('\n')).toUtf8()) < 0 ||
        !out.commit()) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    // It holds the test login's password.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_userIni = path;
    return true;
}

bool ProcessDatabases::Connect(Server* server, QString* error)
{
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &server->dbc))) {
        server->dbc = SQL_NULL_HDBC;
        *error = QStringLiteral("no ODBC connection handle");
        return false;
    }
    SQLSetConnectAttr(server->dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(30), 0);
    const SQLRETURN rc = SQLDriverConnectW(server->dbc, nullptr, Wide(server->connectionString), SQL_NTS,
                                           nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (SQL_SUCCEEDED(rc))
        return true;
    *error = QStringLiteral("cannot connect to the %1 test server:%2")
                 .arg(server->postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("MariaDB"),
                      Diagnostics(SQL_HANDLE_DBC, server->dbc));
    SQLFreeHandle(SQL_HANDLE_DBC, server->dbc);
    server->dbc = SQL_NULL_HDBC;
    return false;
}

bool ProcessDatabases::Run(const Server& server, const QString& sql, QString* error) const
{
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, server.dbc, &st))) {
        if (error)
            *error = QStringLiteral("no ODBC statement handle");
        return false;
    }
    const SQLRETURN rc = SQLExecDirectW(st, Wide(sql), SQL_NTS);
    const bool ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
    if (!ok && error)
        *error = sql + QLatin1Char(':') + Diagnostics(SQL_HANDLE_STMT, st);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return ok;
}

bool ProcessDatabases::MakeDatabase(Server* server, const QString& name, QString* error)
{
    // As scripts/testdb makes the shared ones.
    if (!server->postgres)
        return Run(*server,
                   QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE "
                                  "utf8mb4_unicode_ci")
                       .arg(name),
                   error);
    const QString sql =
        QStringLiteral("CREATE DATABASE \"%1\" ENCODING 'UTF8' TEMPLATE template0").arg(name);
    // A copy of the template's files is made in a fraction of the time of its copy through the
    // write-ahead log (the servers run without fsync); servers before 15 know only the former.
    return Run(*server, sql + QStringLiteral(" STRATEGY FILE_COPY"), nullptr) ||
           Run(*server, sql, error);
}

void ProcessDatabases::DropOn(Server* server)
{
    // FORCE: a session the tests left open does not keep the database.
    const QString sql = server->postgres
                            ? QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)")
                            : QStringLiteral("DROP DATABASE IF EXISTS `%1`");
    if (server->madeLeft && Run(*server, sql.arg(m_left), nullptr))
        server->madeLeft = false;
    if (server->madeRight && Run(*server, sql.arg(m_right), nullptr))
        server->madeRight = false;
}

void ProcessDatabases::Disconnect(Server* server)
{
    if (server->dbc == SQL_NULL_HDBC)
        return;
    SQLDisconnect(server->dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, server->dbc);
    server->dbc = SQL_NULL_HDBC;
}

void ProcessDatabases::Drop()
{
    for (Server& server : m_servers) {
        if (server.dbc != SQL_NULL_HDBC)
            DropOn(&server);
        Disconnect(&server);
        // The session may have been lost while the tests ran: once more on a new one.
        QString error;
        if ((server.madeLeft || server.madeRight) && Connect(&server, &error)) {
            DropOn(&server);
            Disconnect(&server);
        }
    }
    if (m_env != SQL_NULL_HENV) {
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
        m_env = SQL_NULL_HENV;
    }
}

} // namespace kqtest
