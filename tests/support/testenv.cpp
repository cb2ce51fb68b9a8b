#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <clocale>
#include <cstdlib>

namespace kqtest {

QString ProcessTempDir()
{
    return QString::fromLocal8Bit(qgetenv("KQ_TEST_TMPDIR"));
}

QProcessEnvironment ChildTestEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    return env;
}

const std::vector<TestDbms>& TestDatabases()
{
    static const std::vector<TestDbms> dbs = {
        {"SQLite", "KQ_SQLite_Left", "KQ_SQLite_Right"},
        {"PostgreSQL", "KQ_PostgreSQL_Left", "KQ_PostgreSQL_Right"},
        {"MariaDB", "KQ_MariaDB_Left", "KQ_MariaDB_Right"},
    };
    return dbs;
}

const TestDbms* FindTestDbms(const std::string& name)
{
    for (const TestDbms& d : TestDatabases())
        if (d.name == name)
            return &d;
    return nullptr;
}

namespace {
// Set during static initialisation, before main: plain flags are ready then.
bool g_ownOdbcFiles = false;
bool g_ownDatabases = false;

QByteArray TestDbState()
{
    QByteArray state = qgetenv("KQ_TEST_DB_STATE");
    return state.isEmpty() ? QByteArray(KQ_TESTDB_STATE_DEFAULT) : state;
}
} // namespace

// The test servers wrote their data sources, and ODBC reads a file of this run: the servers' own
// or a test's private copy of it (which lives in this process's temporary folder).
bool TestDatabasesConfigured()
{
    const QByteArray userIni = TestDbState() + "/user-odbc.ini";
    if (!QFile::exists(QString::fromLocal8Bit(userIni)))
        return false;
    const QByteArray odbcIni = qgetenv("ODBCINI");
    return odbcIni == userIni || (!odbcIni.isEmpty() && odbcIni == qgetenv("KQ_TEST_SERVERS_INI")) ||
           (odbcIni.startsWith(ProcessTempDir().toLocal8Bit()) &&
            QFile::exists(QString::fromLocal8Bit(odbcIni)));
}

void UseOwnOdbcFiles()
{
    g_ownOdbcFiles = true;
}

void UseOwnDatabases()
{
    g_ownDatabases = true;
}

bool OwnDatabasesWanted()
{
    return g_ownDatabases;
}

QString ServerDataSourcesFile()
{
    const QString own = QString::fromLocal8Bit(qgetenv("KQ_TEST_SERVERS_INI"));
    return own.isEmpty() ? QString::fromLocal8Bit(TestDbState() + "/user-odbc.ini") : own;
}

QString ServerDatabaseName(bool left)
{
    const QString own = QString::fromLocal8Bit(qgetenv(left ? "KQ_TEST_DB_LEFT" : "KQ_TEST_DB_RIGHT"));
    if (!own.isEmpty())
        return own;
    return left ? QStringLiteral("kq_left") : QStringLiteral("kq_right");
}

void UsePrivateOdbcFiles()
{
    if (g_ownOdbcFiles)
        return;
    const QByteArray state = TestDbState();
    qputenv("KQ_TEST_DB_STATE", state);
    if (QFile::exists(QString::fromLocal8Bit(state + "/user-odbc.ini"))) {
        qputenv("ODBCSYSINI", state);
        qputenv("ODBCINI", state + "/user-odbc.ini");
        return;
    }
    // No test servers: empty files of this process, so that nothing is read from or written to
    // the machine's or the user's own (unixODBC has been seen to write ~/.odbc.ini when ODBCINI
    // names a file that is not there).
    const QString folder = ProcessTempDir() + QStringLiteral("/odbc");
    QDir().mkpath(folder);
    for (const char* name : {"/user-odbc.ini", "/odbc.ini", "/odbcinst.ini"}) {
        QFile f(folder + QLatin1String(name));
        if (!f.exists() && f.open(QIODevice::WriteOnly))
            f.close();
    }
    qputenv("ODBCSYSINI", folder.toLocal8Bit());
    qputenv("ODBCINI", (folder + QStringLiteral("/user-odbc.ini")).toLocal8Bit());
}

static bool localeWorks(const std::string& name)
{
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    const bool ok = std::setlocale(LC_ALL, name.c_str()) != nullptr;
    std::setlocale(LC_ALL, saved.c_str());
    return ok;
}

std::string CommaDecimalLocale()
{
    static std::string found = [] {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
            if (localeWorks(name))
                return std::string(name);
        // Make one in this process's folder: LOCPATH points glibc at it.
        const QString dir = ProcessTempDir() + QStringLiteral("/locales");
        QDir().mkpath(dir);
        const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
        if (localedef.isEmpty())
            return std::string();
        QProcess p;
        p.start(localedef, {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                            QStringLiteral("UTF-8"), dir + QStringLiteral("/de_DE.UTF-8")});
        if (!p.waitForFinished(120000) || !QFile::exists(dir + QStringLiteral("/de_DE.UTF-8")))
            return std::string();
        qputenv("LOCPATH", dir.toLocal8Bit());
        return localeWorks("de_DE.UTF-8") ? std::string("de_DE.UTF-8") : std::string();
    }();
    return found;
}

} // namespace kqtest
