// The ODBC files of a test process are private whatever the calling shell set: database tests
// write data sources, and a developer's own odbc.ini must never receive them.

#include "platform/odbcinstaller.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

struct EnvScope
{
    EnvScope() : ini(qgetenv("ODBCINI")), sys(qgetenv("ODBCSYSINI")) {}
    ~EnvScope()
    {
        qputenv("ODBCINI", ini);
        qputenv("ODBCSYSINI", sys);
    }
    QByteArray ini, sys;
};

TEST(TestOdbcFiles, AShellsOdbciniIsReplacedByPrivateFiles)
{
    EnvScope scope;
    // A developer's configuration with a data source of their own.
    const QString developer = kqtest::ProcessTempDir() + QStringLiteral("/developer home");
    ASSERT_TRUE(QDir().mkpath(developer));
    const QString developerIni = developer + QStringLiteral("/.odbc.ini");
    {
        QFile f(developerIni);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[kq_developers_own]\nDriver=SQLite3\nDatabase=/nowhere.db\n");
    }
    qputenv("ODBCINI", developerIni.toLocal8Bit());
    qputenv("ODBCSYSINI", developer.toLocal8Bit());

    kqtest::UsePrivateOdbcFiles();

    EXPECT_EQ(qgetenv("ODBCINI"), scope.ini);
    EXPECT_EQ(qgetenv("ODBCSYSINI"), scope.sys);
    const QString ini = QString::fromLocal8Bit(qgetenv("ODBCINI"));
    const QString state = QString::fromLocal8Bit(qgetenv("KQ_TEST_DB_STATE"));
    EXPECT_TRUE(ini == state + QStringLiteral("/user-odbc.ini")
                || ini.startsWith(kqtest::ProcessTempDir() + QStringLiteral("/odbc/")))
        << ini.toStdString();
    EXPECT_TRUE(QFile::exists(ini)) << ini.toStdString();
    QString driver;
    EXPECT_TRUE(KQReadDataSourceValue(KQDsnScope::Both, QStringLiteral("kq_developers_own"),
                                      QStringLiteral("Driver"), &driver));
    EXPECT_TRUE(driver.isEmpty()) << driver.toStdString();
}

} // namespace
