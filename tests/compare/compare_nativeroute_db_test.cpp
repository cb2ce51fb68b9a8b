// Where a native read's session connects and with what: the server, socket, login and TLS the
// ODBC driver uses for the same data source, or else a read through ODBC that says why. A
// second MariaDB server of the test's own listens behind the client library's default socket
// (MYSQL_UNIX_PORT, read by Connector/C, which the driver shares, when the library starts), so
// that a session that connects anywhere but where the driver does reads other rows. The
// environment switch of the native reads is read by processes of this program started for it.

#include "nativereadfixture.h"

#include "dbaccess/rows/mariadbread.h"
#include "platform/odbcinstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include <unistd.h>

using namespace kqtest;

namespace {

QString S(const char* s)
{
    return QString::fromUtf8(s);
}

// An environment variable set for a scope, then as it was.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_before = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_before)
            qputenv(m_name, *m_before);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<QByteArray> m_before;
};

// A MariaDB server of the test's own in its temporary folder, reached through its socket only,
// which takes any login (it holds nothing but the test's table).
class SecondMariaDb
{
public:
    SecondMariaDb()
    {
        const QString dir = ProcessTempDir() + QStringLiteral("/second");
        QDir().mkpath(dir + QStringLiteral("/data"));
        QDir().mkpath(dir + QStringLiteral("/tmp"));
        m_socket = dir + QStringLiteral("/s.sock");
        QString server = QStandardPaths::findExecutable(QStringLiteral("mariadbd"));
        if (server.isEmpty())
            server = QStandardPaths::findExecutable(
                QStringLiteral("mariadbd"),
                {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/libexec")});
        QStringList args{QStringLiteral("--no-defaults"),
                         QStringLiteral("--datadir=") + dir + QStringLiteral("/data"),
                         QStringLiteral("--tmpdir=") + dir + QStringLiteral("/tmp"),
                         QStringLiteral("--socket=") + m_socket,
                         QStringLiteral("--pid-file=") + dir + QStringLiteral("/mariadb.pid"),
                         QStringLiteral("--log-error=") + dir + QStringLiteral("/error.log"),
                         QStringLiteral("--skip-networking"),
                         QStringLiteral("--skip-grant-tables"),
                         QStringLiteral("--innodb-buffer-pool-size=8M"),
                         QStringLiteral("--character-set-server=utf8mb4")};
        // The server refuses to run as root unless told to.
        if (qEnvironmentVariable("USER") == QLatin1String("root") || ::getuid() == 0)
            args << QStringLiteral("--user=root");
        m_process.setProgram(server);
        m_process.setArguments(args);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return;
        for (int i = 0; i < 600 && m_process.state() == QProcess::Running; ++i) {
            if (Run(QStringLiteral("SELECT 1"))) {
                m_ok = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~SecondMariaDb()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
    }
    bool ok() const { return m_ok; }
    QString Socket() const { return m_socket; }
    // Runs statements through the server's own client.
    bool Run(const QString& sql) const
    {
        QProcess client;
        client.start(QStringLiteral("mariadb"),
                     {QStringLiteral("--no-defaults"), QStringLiteral("--connect-timeout=2"),
                      QStringLiteral("-S"), m_socket, QStringLiteral("-e"), sql});
        return client.waitForFinished(30000) && client.exitStatus() == QProcess::NormalExit &&
               client.exitCode() == 0;
    }

private:
    QProcess m_process;
    QString m_socket;
    bool m_ok = false;
};

// The session connects where the driver does, with the login the driver uses; where a setting
// leaves that uncertain, the side is read through ODBC and says why.
TEST(NativeRoute, SessionsConnectWhereTheDriverConnects)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    const TestDbms* my = FindTestDbms("MariaDB");
    const TestDbms* pg = FindTestDbms("PostgreSQL");
    ASSERT_TRUE(my && pg);
    RecordingBoxes boxes;
    PrivateDataSources sources;
    ASSERT_TRUE(sources.ok());
    // Before the process's first MariaDB session: the library reads its default socket once.
    SecondMariaDb second;
    ASSERT_TRUE(second.ok()) << "the second MariaDB server did not start";
    const ScopedEnv socket("MYSQL_UNIX_PORT", second.Socket().toLocal8Bit());
    const QString table = S("kqn_where");
    const QString database = ServerDatabaseName(true);
    ASSERT_TRUE(second.Run(S("CREATE DATABASE `%1`; CREATE TABLE `%1`.%2 (k INT PRIMARY KEY, v "
                             "VARCHAR(10)); INSERT INTO `%1`.%2 VALUES (1, 'second')")
                               .arg(database, table)));

    KQConnection myLeft, myRight, pgLeft, pgRight;
    ASSERT_EQ(myLeft.Open(QString::fromStdString(my->leftDsn)), 1);
    ASSERT_EQ(myRight.Open(QString::fromStdString(my->rightDsn)), 1);
    ASSERT_EQ(pgLeft.Open(QString::fromStdString(pg->leftDsn)), 1);
    ASSERT_EQ(pgRight.Open(QString::fromStdString(pg->rightDsn)), 1);
    for (KQConnection* c : {&myLeft, &myRight, &pgLeft, &pgRight}) {
        ExecQuiet(*c->Database(), S("DROP TABLE ") + table);
        Exec(*c->Database(), S("CREATE TABLE %1 (k INT PRIMARY KEY, v VARCHAR(10))").arg(table));
        Exec(*c->Database(),
             S("INSERT INTO %1 VALUES (1, '%2')")
                 .arg(table, c == &myLeft || c == &pgLeft ? S("main") : S("other")));
    }
    // A PostgreSQL login whose stored password psqlODBC decodes ('+' a blank, "%XX" a byte).
    const QString role = S("kqn_pw_%1").arg(QCoreApplication::applicationPid());
    ExecQuiet(*pgLeft.Database(), S("DROP ROLE %1").arg(role));
    Exec(*pgLeft.Database(), S("CREATE ROLE %1 LOGIN PASSWORD 'a b+c%d'").arg(role));
    Exec(*pgLeft.Database(), S("GRANT SELECT ON %1 TO %2").arg(table, role));

    QString myPort;
    KQReadDataSourceValue(KQDsnScope::Both, QString::fromStdString(my->leftDsn), S("PORT"),
                          &myPort);
    ASSERT_FALSE(myPort.isEmpty());
    struct Case
    {
        const char* name;
        bool postgres;
        QStringList settings;    // in place of the test data source's
        const char* environment; // "NAME=value" for the case, or null
        const char* reads;       // the left value both routes read
        const char* whyNot;      // null: read natively; else words of the reason for ODBC
    };
    const std::vector<Case> cases = {
        // The driver connects over TCP to the port also for "localhost", where the library
        // alone takes its default socket.
        {"LocalhostAndAPort",
         false,
         {S("SERVER=localhost"), S("PORT=") + myPort},
         nullptr,
         "main",
         nullptr},
        // A socket named wins over server and port.
        {"SocketBesideServerAndPort",
         false,
         {S("SERVER=127.0.0.1"), S("PORT=") + myPort, S("SOCKET=") + second.Socket()},
         nullptr,
         "second",
         nullptr},
        // The user named twice: which one the driver takes is not the route's to guess.
        {"UserNamedTwice",
         false,
         {S("USER=kqn_nobody"), S("UID=kqtest")},
         nullptr,
         "main",
         "two values"},
        // psqlODBC reads "Servername" from a definition, never "Server".
        {"PostgresServerKeyUnread",
         true,
         {S("Servername="), S("Server=/nonexistent")},
         "PGHOST=127.0.0.1",
         "main",
         nullptr},
        // psqlODBC connects without TLS unless the definition asks, whatever PGSSLMODE says.
        {"PostgresTlsAsTheDriver", true, {}, "PGSSLMODE=require", "main", nullptr},
        {"PostgresEncodedPassword",
         true,
         {S("Username=") + role, S("Password=a+b%2Bc%25d")},
         nullptr,
         "main",
         nullptr},
    };
    NativeMerger merger;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestDbms& d = c.postgres ? *pg : *my;
        const QString name = S("KQ_Native_Route_%1").arg(++n);
        ASSERT_TRUE(sources.Add(name, QString::fromStdString(d.leftDsn), c.settings));
        const QByteArray env = c.environment ? QByteArray(c.environment) : QByteArray();
        const QByteArray variable =
            env.isEmpty() ? QByteArray("KQ_NATIVE_ROUTE_CASE") : env.left(env.indexOf('='));
        const ScopedEnv scoped(variable.constData(), env.mid(env.indexOf('=') + 1));
        KQConnection l;
        ASSERT_EQ(l.Open(name), 1) << boxes.texts.join('\n').toStdString();
        KQConnection& r = c.postgres ? pgRight : myRight;
        const QStringList fields{S("k"), S("v")};
        const std::vector<Seen> odbc = merger.Merge(l, r, table, fields, false);
        std::array<bool, 2> native{};
        QString whyNot;
        const std::vector<Seen> own = merger.Merge(l, r, table, fields, true, &native, &whyNot);
        ASSERT_EQ(odbc.size(), 1u);
        ASSERT_EQ(own.size(), 1u);
        EXPECT_EQ(own[0].cells.toStdString(), odbc[0].cells.toStdString());
        EXPECT_TRUE(odbc[0].cells.startsWith(S("T:1|T:") + S(c.reads) + S(" / ")))
            << odbc[0].cells.toStdString();
        EXPECT_TRUE(native[1]);
        if (c.whyNot) {
            EXPECT_FALSE(native[0]);
            EXPECT_TRUE(whyNot.contains(S(c.whyNot))) << whyNot.toStdString();
        } else {
            EXPECT_TRUE(native[0]) << whyNot.toStdString();
        }
    }
    ExecQuiet(*pgLeft.Database(), S("DROP TABLE ") + table);
    ExecQuiet(*pgLeft.Database(), S("DROP ROLE %1").arg(role));
    for (KQConnection* c : {&myLeft, &myRight, &pgRight})
        ExecQuiet(*c->Database(), S("DROP TABLE ") + table);
}

// A data source that asks for TLS is never used in clear. The test servers have no TLS: every
// road refuses such a data source with the reason (MariaDB's Connector/C alone, under the driver
// and under the native read, took FORCETLS and the certificate keys for a wish and connected in
// clear). The same data source without the demand connects.
TEST(NativeRoute, ADataSourceThatAsksForTlsIsNotUsedInClear)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    const TestDbms* my = FindTestDbms("MariaDB");
    const TestDbms* pg = FindTestDbms("PostgreSQL");
    ASSERT_TRUE(my && pg);
    RecordingBoxes boxes;
    PrivateDataSources sources;
    ASSERT_TRUE(sources.ok());
    struct Case
    {
        const char* name;
        bool postgres;
        QStringList settings;
        const char* refusal; // null: connects
    };
    const std::vector<Case> cases = {
        {"ForceTls", false, {S("FORCETLS=1")}, "FORCETLS=1"},
        {"CipherNamed", false, {S("SSLCIPHER=AES256-GCM-SHA384")}, "SSLCIPHER"},
        {"ForceTlsOff", false, {S("FORCETLS=0")}, nullptr},
        {"PostgresRequire", true, {S("SSLmode=require")}, ""},
        {"PostgresPrefer", true, {S("SSLmode=prefer")}, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestDbms& d = c.postgres ? *pg : *my;
        const QString name = S("KQ_Tls_Route_%1").arg(++n);
        ASSERT_TRUE(sources.Add(name, QString::fromStdString(d.leftDsn), c.settings));
        boxes.texts.clear();
        KQConnection odbc;
        const int opened = odbc.Open(name);
        if (!c.refusal) {
            EXPECT_EQ(opened, 1) << boxes.texts.join('\n').toStdString();
            continue;
        }
        EXPECT_EQ(opened, 0);
        EXPECT_FALSE(odbc.IsOpen());
        // psqlODBC refuses by itself, with the driver's words; the program's own refusal names
        // what asked.
        EXPECT_TRUE(boxes.texts.join('\n').contains(S(c.refusal)))
            << boxes.texts.join('\n').toStdString();
        odbc.Close();
        if (c.postgres)
            continue;
        // The native read of a session on that data source refuses it too (the comparison then
        // reads through ODBC, whose session the same check guards).
        KQConnection plain;
        ASSERT_EQ(plain.Open(QString::fromStdString(d.leftDsn)), 1);
        plain.m_dataSourceName = name;
        QString whyNot;
        EXPECT_EQ(KQMariaDbRead::Open(&plain, &whyNot), nullptr);
        EXPECT_TRUE(whyNot.contains(S("without TLS")) && whyNot.contains(S(c.refusal)))
            << whyNot.toStdString();
    }
}

} // namespace

namespace {

// What a process of this program started with the environment variable reports: whether its
// PostgreSQL and MariaDB sides are read natively.
TEST(NativeRouteChild, ReportsTheSwitch)
{
    if (!qEnvironmentVariableIsSet("KQ_TEST_NATIVE_CHILD"))
        GTEST_SKIP() << "run by NativeRoute.TheEnvironmentSwitchesTheNativeReads";
    std::printf("native reads: %s\n", KQNativeRead::ServersEnabled() ? "on" : "off");
}

// KQ_NATIVE_READ switches the native reads off in any case and spelling of "odbc" or "off";
// a value it does not know switches them off too (and the trace says so), never on in silence.
TEST(NativeRoute, TheEnvironmentSwitchesTheNativeReads)
{
    const struct
    {
        const char* value; // null: unset
        bool on;
    } cases[] = {{nullptr, true}, {"", true},         {"native", true}, {"On", true},
                 {"odbc", false}, {"ODBC", false},    {"off", false},   {" Off ", false},
                 {"0", false},    {"nonsense", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = ChildTestEnvironment();
        env.insert(S("KQ_TEST_NATIVE_CHILD"), S("1"));
        env.remove(S("KQ_NATIVE_READ"));
        if (c.value)
            env.insert(S("KQ_NATIVE_READ"), S(c.value));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {S("--gtest_filter=NativeRouteChild.ReportsTheSwitch")});
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_TRUE(output.contains(c.on ? S("native reads: on") : S("native reads: off")))
            << output.toStdString();
    }
}

} // namespace
