// The one test main: headless Qt, private folders for everything a test writes, and the
// private ODBC configuration of the throwaway test servers.

#include "core/sqlite/sqlitedb.h"
#include "processdatabases.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#ifdef KQ_TEST_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The test runner only asks for the names of the tests.
bool OnlyListing(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    KQSqliteStartup();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Settings, data files and caches of this process live in its own folder, never in the
    // user's.
    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/kqtest-XXXXXX"));
    if (!temp.isValid()) {
        fprintf(stderr, "cannot make a temporary folder\n");
        return 2;
    }
    const QByteArray root = temp.path().toLocal8Bit();
    qputenv("KQ_TEST_TMPDIR", root);
    for (const char* sub : {"config", "data", "cache", "runtime", "system-config"})
        QDir().mkpath(temp.path() + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(temp.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                       temp.path() + QStringLiteral("/system-config"));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope,
                       temp.path() + QStringLiteral("/system-config"));

    // ODBC: private files, never the machine's configuration nor an ODBCINI of the shell.
    kqtest::UsePrivateOdbcFiles();

    // A database test that runs beside others gets databases of its own on the test servers;
    // they are dropped after the tests, whether they passed or not.
    qunsetenv("KQ_TEST_SERVERS_INI");
    qunsetenv("KQ_TEST_DB_LEFT");
    qunsetenv("KQ_TEST_DB_RIGHT");
    kqtest::ProcessDatabases databases;
    if (kqtest::OwnDatabasesWanted() && !OnlyListing(argc, argv)) {
        QString error;
        if (!databases.Make(QString::fromLocal8Bit(qgetenv("KQ_TEST_DB_STATE")),
                            temp.path(), &error)) {
            fprintf(stderr, "cannot make the test databases of this process: %s\n",
                    error.toLocal8Bit().constData());
            return 2;
        }
        if (databases.made()) {
            qputenv("KQ_TEST_SERVERS_INI", databases.userIni().toLocal8Bit());
            qputenv("KQ_TEST_DB_LEFT", databases.leftName().toLocal8Bit());
            qputenv("KQ_TEST_DB_RIGHT", databases.rightName().toLocal8Bit());
            // ODBC reads them, unless the program keeps ODBC files of its own (it then reads
            // the servers' data sources from ServerDataSourcesFile()).
            if (qgetenv("ODBCINI") == qgetenv("KQ_TEST_DB_STATE") + "/user-odbc.ini")
                qputenv("ODBCINI", databases.userIni().toLocal8Bit());
        }
    }

    testing::InitGoogleTest(&argc, argv);
#ifdef KQ_TEST_GUI
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    const int result = RUN_ALL_TESTS();
    databases.Drop();
    return result;
}
