// The one test main: headless Qt, private folders for everything a test writes, and the
// private ODBC configuration of the throwaway test servers.

#include "core/sqlite/sqlitedb.h"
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
#include <memory>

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

    testing::InitGoogleTest(&argc, argv);
#ifdef KQ_TEST_GUI
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
