// KQConnection against the real drivers: opening and what it learns, data-source names that
// must not reach the driver, transactions, statements, post-connection commands, keep-alive.

#include "dbtestutil.h"

#include "core/appcontext.h"
#include "core/options/comparisonoptions.h"
#include "core/records/sqlcommandinfo.h"
#include "core/settings/settings.h"
#include "core/tracelog.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/catalogreader.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/rowid/uniqinfo.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/messagebox.h"
#include "platform/odbcinstaller.h"

#include "support/recordingboxes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <thread>

using namespace kqtest;

namespace {

struct Expected
{
    int type;
    QString catalog;
    const char* owner;
    const char* delimiter;
    QString qualifier; // what the program's statements qualify a table with
};

Expected ExpectedFor(const std::string& dbms)
{
    if (dbms == "PostgreSQL")
        return {KQ_DB_POSTGRESQL, QString(), "public", "\"", QStringLiteral("public")};
    if (dbms == "MariaDB")
        return {KQ_DB_MYSQL, ServerDatabaseName(true), "", "`", ServerDatabaseName(true)};
    return {KQ_DB_SQLITE, QStringLiteral("SQLite"), "", "\"", QString()};
}

class ConnectionTest : public testing::TestWithParam<TestDbms>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        dsn = QString::fromStdString(GetParam().leftDsn);
        dialect = DialectFor(GetParam().name);
    }
    void TearDown() override { SetTransactionMode(1); }

    static void SetTransactionMode(int mode)
    {
        KQComparisonOptions options = KQCurrentComparisonOptions();
        options.nTransactionMode = mode;
        KQSetCurrentComparisonOptions(options);
    }

    void OpenLeft()
    {
        ASSERT_EQ(conn.Open(dsn), 1) << boxes.texts.join(QLatin1Char('\n')).toStdString();
    }

    int Count(const QString& sql)
    {
        odbc::Cursor c(*conn.Database(), sql);
        if (!c.next())
            return -1;
        return c.text(0).value_or(QString()).toInt();
    }

    bool AutocommitOn()
    {
        SQLULEN value = 0;
        conn.Database()->getAttr(SQL_ATTR_AUTOCOMMIT, &value);
        return value == SQL_AUTOCOMMIT_ON;
    }

    SettingsPlace place;
    RecordingBoxes boxes;
    QString dsn;
    Dialect dialect;
    KQConnection conn;
};

TEST_P(ConnectionTest, OpenLearnsTheDataSource)
{
    OpenLeft();
    const Expected want = ExpectedFor(GetParam().name);
    EXPECT_EQ(conn.IsOpen(), 1);
    EXPECT_EQ(conn.m_dbType, want.type);
    EXPECT_EQ(conn.m_catalog, want.catalog);
    EXPECT_EQ(conn.m_owner, QString::fromUtf8(want.owner));
    EXPECT_EQ(conn.m_startDelimiter, QString::fromUtf8(want.delimiter));
    EXPECT_EQ(conn.m_endDelimiter, QString::fromUtf8(want.delimiter));
    EXPECT_EQ(conn.m_canTransact, 1);
    EXPECT_EQ(conn.m_dataSourceName, dsn);
    EXPECT_FALSE(conn.TypeInfos().empty());
    bool characterLiteral = false;
    for (const auto& [name, info] : conn.TypeInfos())
        if ((info->dataType == SQL_VARCHAR || info->dataType == SQL_WVARCHAR) &&
            info->literalPrefix == QStringLiteral("'") &&
            info->literalSuffix == QStringLiteral("'"))
            characterLiteral = true;
    EXPECT_TRUE(characterLiteral);
    EXPECT_EQ(conn.m_decimalSeparator, '.');
    // Settings written back with their defaults.
    EXPECT_EQ(KQGetConSettingInt(dsn, QStringLiteral("UseDbTransaction"), -1, 0), 1);
    EXPECT_EQ(KQGetConSettingInt(dsn, QStringLiteral("Timeout"), -1, 0), 600);
    EXPECT_EQ(
        KQGetConSettingString(dsn, QStringLiteral("Post Order Param"), QStringLiteral("?"), 0),
        QStringLiteral("ASC"));
    EXPECT_EQ(KQGetConSettingInt(dsn, QStringLiteral("Auto Save/Load Condition"), -1, 0), 0);
    EXPECT_EQ(KQGetConSettingInt(dsn, QStringLiteral("UseDelimiters"), -1, 0), 1);
    EXPECT_EQ(KQGetConSettingInt(dsn, QStringLiteral("UseDbDelimiters"), -1, 0), 1);
    EXPECT_EQ(KQGetConSettingInt(dsn, QStringLiteral("UsegeFlags"), -1, 0), -1); // not written
    EXPECT_EQ(conn.m_orderSuffix, QStringLiteral("ASC"));
    // MariaDB has no owner: the data source's database qualifies its tables.
    EXPECT_EQ(KQGetQualifier(&conn), want.qualifier);
    EXPECT_EQ(KQGetQualifiedName(&conn, QStringLiteral("t"), 1),
              want.qualifier.isEmpty() ? dialect.quote(QStringLiteral("t"))
                                       : dialect.quote(want.qualifier) + QStringLiteral(".") +
                                             dialect.quote(QStringLiteral("t")));

    // Opening an open connection says so and changes nothing.
    EXPECT_EQ(conn.Open(dsn), 1);
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Connection Error")});

    conn.Close();
    EXPECT_EQ(conn.IsOpen(), 0);
    EXPECT_EQ(conn.m_dbType, KQ_DB_OTHER);
    EXPECT_TRUE(conn.TypeInfos().empty());
    OpenLeft();
}

// With delimiters off, a DROP TABLE of a name taken from the catalog must remove exactly that
// table: "a, b" is not the tables a and b, "x;y" is no second statement.
TEST_P(ConnectionTest, DropWithoutDelimitersNamesOnlyTheConfirmedTable)
{
    const QString q = dialect.quote(QString()).left(1);
    const QString odd = QStringLiteral("kq57_odd") + q + QStringLiteral("name");
    const QStringList tables = {QStringLiteral("kq57_a"), QStringLiteral("kq57_b"),
                                QStringLiteral("kq57_a, kq57_b"), QStringLiteral("kq57_x;y"), odd};
    const auto quoted = [&](const QString& name) {
        QString inner = name;
        inner.replace(q, q + q);
        return q + inner + q;
    };
    KQSetConSettingInt(dsn, QStringLiteral("UseDelimiters"), 0);
    OpenLeft();
    ASSERT_TRUE(conn.m_startDelimiter.isEmpty());
    ASSERT_FALSE(conn.m_identifierQuote.isEmpty());
    const auto exists = [&](const QString& name) {
        try {
            return Count(QStringLiteral("SELECT COUNT(*) FROM ") + quoted(name)) == 0;
        } catch (const odbc::DbError&) {
            return false;
        }
    };
    const QStringList victims = {tables[2], tables[3], tables[4]};
    for (const QString& victim : victims) {
        for (const QString& t : tables) {
            ExecQuiet(*conn.Database(), QStringLiteral("DROP TABLE ") + quoted(t));
            Exec(*conn.Database(), QStringLiteral("CREATE TABLE ") + quoted(t) + QStringLiteral(" (id INT)"));
        }
        QString name;
        QString unsafe;
        ASSERT_TRUE(KQGetSafeQualifiedName(&conn, victim, &name, &unsafe)) << unsafe.toStdString();
        conn.ExecuteSQL(QStringLiteral("DROP TABLE ") + name);
        for (const QString& t : tables)
            EXPECT_EQ(exists(t), t != victim) << victim.toStdString() << " / " << t.toStdString();
    }
    for (const QString& t : tables)
        ExecQuiet(*conn.Database(), QStringLiteral("DROP TABLE ") + quoted(t));
    KQSetConSettingInt(dsn, QStringLiteral("UseDelimiters"), 1);
}

TEST_P(ConnectionTest, OpeningIsTraced)
{
    const QString path = QString::fromLocal8Bit(qgetenv("KQ_TEST_TMPDIR")) +
                         QStringLiteral("/kq6-trace-") + QString::fromStdString(GetParam().name) +
                         QStringLiteral(".log");
    KQTraceLog log;
    ASSERT_EQ(log.Begin(path, kq::CREATE_ALWAYS), 1);
    KQSetTraceLog(&log);
    OpenLeft();
    KQSetTraceLog(nullptr);
    log.End();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll()); // the log ends lines with CR LF
    const Expected want = ExpectedFor(GetParam().name);
    for (const QString& line :
         {QStringLiteral("Open connection - DSN '%1' - SUCCESS \r\n").arg(dsn),
          QStringLiteral("Recognizer for database '%1'. Type is '%2'\r\n")
              .arg(QString::fromStdString(GetParam().name))
              .arg(want.type),
          QStringLiteral("Set Timeout - DSN '%1' - timeout = 600\r\n").arg(dsn),
          QStringLiteral("Load System Info: - decimal separator is '.' \r\n"),
          QStringLiteral("Load Database types info SUCCESS - DSN '%1' \r\n").arg(dsn),
          QStringLiteral("Get Info - DSN '%1' - SQL_DBMS_NAME\r\n").arg(dsn)})
        EXPECT_TRUE(text.contains(line)) << line.toStdString();
}

TEST_P(ConnectionTest, StreamingOptionsJoinTheConnectString)
{
    // A data source written without streaming options.
    const QString name = QStringLiteral("kq6_plain_") + QString::fromStdString(GetParam().name);
    QString driver;
    KQReadDataSourceValue(KQDsnScope::Both, dsn, QStringLiteral("Driver"), &driver);
    KQDsnAttributes attributes;
    for (const char* key : {"Database", "Servername", "Port", "Username", "Password", "SERVER",
                            "PORT", "DATABASE", "USER", "PASSWORD"}) {
        QString value;
        KQReadDataSourceValue(KQDsnScope::Both, dsn, QString::fromLatin1(key), &value);
        if (!value.isEmpty())
            attributes.append({QString::fromLatin1(key), value});
    }
    QString error;
    ASSERT_TRUE(KQWriteDataSource(KQDsnScope::User, name, driver, attributes, &error))
        << error.toStdString();
    KQConnection plain;
    EXPECT_EQ(plain.Open(name), 1) << boxes.texts.join(QLatin1Char('\n')).toStdString();
    if (GetParam().name == "SQLite") {
        EXPECT_TRUE(plain.m_connectString.contains(QStringLiteral("StepAPI=1")));
    } else if (GetParam().name == "PostgreSQL") {
        EXPECT_TRUE(plain.m_connectString.contains(QStringLiteral("UseDeclareFetch=1")));
    } else {
        EXPECT_FALSE(plain.m_connectString.contains(QStringLiteral("UseDeclareFetch")));
    }
    plain.Close();
    EXPECT_TRUE(KQRemoveDataSource(KQDsnScope::User, name, &error)) << error.toStdString();
}

struct TransactionCase
{
    const char* label;
    int option;
    int useDb;
    bool open; // BeginTrans first
    int begin, commit, rollback;
};

TEST_P(ConnectionTest, TransactionRules)
{
    OpenLeft();
    const TransactionCase cases[] = {
        {"NoTransactionOpen", 1, 1, false, -1, 0, 0},
        {"OptionOff", 0, 1, true, 0, 1, 1},
        {"UseDbOff", 1, 0, true, 0, 1, 1},
        {"UseDbOther", 1, 2, true, 0, 0, 0},
    };
    for (const TransactionCase& c : cases) {
        SCOPED_TRACE(c.label);
        SetTransactionMode(c.option);
        conn.m_useDbTransaction = c.useDb;
        if (c.open) {
            EXPECT_EQ(conn.BeginTrans(), c.begin);
        }
        EXPECT_EQ(conn.CommitTrans(), c.commit);
        EXPECT_EQ(conn.RollbackTrans(), c.rollback);
        EXPECT_EQ(conn.m_inTransaction, 0);
        EXPECT_TRUE(AutocommitOn());
    }
}

TEST_P(ConnectionTest, RollbackAndCommitEndTheBracket)
{
    OpenLeft();
    SetTransactionMode(1);
    const QString table = QStringLiteral("kq6c_tx");
    conn.ExecDirect(QStringLiteral("DROP TABLE ") + table);
    ASSERT_EQ(conn.ExecDirect(QStringLiteral("CREATE TABLE %1 (n INTEGER)").arg(table)), 1);

    ASSERT_EQ(conn.BeginTrans(), 1); // MariaDB too: it can transact
    EXPECT_EQ(conn.BeginTrans(), 1); // inside the bracket: nothing changes
    EXPECT_FALSE(AutocommitOn());
    ASSERT_EQ(conn.ExecDirect(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(table)), 1);
    EXPECT_EQ(conn.RollbackTrans(), 1);
    EXPECT_TRUE(AutocommitOn());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE n = 1").arg(table)), 0);

    ASSERT_EQ(conn.BeginTrans(), 1);
    ASSERT_EQ(conn.ExecDirect(QStringLiteral("INSERT INTO %1 VALUES (2)").arg(table)), 1);
    EXPECT_EQ(conn.CommitTrans(), 1);
    EXPECT_TRUE(AutocommitOn());
    // A statement after the bracket commits on its own: a second connection sees it.
    ASSERT_EQ(conn.ExecDirect(QStringLiteral("INSERT INTO %1 VALUES (3)").arg(table)), 1);
    KQConnection other;
    ASSERT_EQ(other.Open(dsn), 1);
    odbc::Cursor c(*other.Database(), QStringLiteral("SELECT n FROM %1 ORDER BY n").arg(table));
    QStringList seen;
    while (c.next())
        seen << c.text(0).value_or(QString());
    EXPECT_EQ(seen, (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
    c.close();
    other.Close();
    EXPECT_EQ(conn.ExecDirect(QStringLiteral("DROP TABLE ") + table), 1);
}

TEST_P(ConnectionTest, PreparedStatementsCarryLongValues)
{
    OpenLeft();
    const QString table = QStringLiteral("kq6c_prep");
    conn.ExecDirect(QStringLiteral("DROP TABLE ") + table);
    ASSERT_EQ(conn.ExecDirect(QStringLiteral("CREATE TABLE %1 (id INTEGER, t %2, e %2, b %3)")
                                  .arg(table, dialect.textType, dialect.blobType)),
              1);
    const QString text = LongText(20000);
    const QByteArray bytes = LongBytes(10000);
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);

    std::vector<KQFldDataBinaryInfo> params(5);
    // params[0] holds no value: not bound.
    params[1].Set(utf16, SQL_WLONGVARCHAR, SQL_C_WCHAR);
    params[2].SetEmpty(SQL_WVARCHAR, SQL_C_WCHAR);
    // params[3] holds no value either.
    params[4].Set(bytes, SQL_LONGVARBINARY, SQL_C_BINARY);
    QString error, failed;
    ASSERT_EQ(conn.ExecPrepared(QStringLiteral("INSERT INTO %1 VALUES (1, ?, ?, ?)").arg(table),
                                &params, &error, &failed),
              1)
        << error.toStdString();

    SQLHSTMT h = nullptr;
    ASSERT_TRUE(odbc::Succeeded(conn.AllocStmt(&h)));
    ASSERT_EQ(conn.ExecPreparedW(h, QStringLiteral("INSERT INTO %1 VALUES (2, ?, ?, ?)").arg(table),
                                 &params, &error, &failed),
              1)
        << error.toStdString();
    EXPECT_TRUE(odbc::Succeeded(conn.FreeStmt(h, SQL_DROP)));

    odbc::Cursor c(*conn.Database(),
                   QStringLiteral("SELECT t, e, b FROM %1 ORDER BY id").arg(table));
    for (int row = 0; row < 2; ++row) {
        ASSERT_TRUE(c.next());
        EXPECT_TRUE(c.text(0) == text) << row;
        EXPECT_TRUE(c.text(1) == QString()) << row; // empty, not NULL
        EXPECT_TRUE(c.bytes(2) == bytes) << row;
    }
    c.close();

    // An UPDATE that touches no row: no data for the direct form, success for the prepared one.
    const QString update = QStringLiteral("UPDATE %1 SET id = 5 WHERE id = 99").arg(table);
    // SQL_NO_DATA on SQLite and PostgreSQL; MariaDB Connector/ODBC answers SQL_SUCCESS.
    EXPECT_EQ(conn.ExecDirect(update), GetParam().name == "MariaDB" ? 1 : 0);
    const std::vector<KQFldDataBinaryInfo> none;
    EXPECT_EQ(conn.ExecPrepared(update, &none), 1);
    EXPECT_EQ(conn.ExecPrepared(update, nullptr), 0);
    EXPECT_EQ(conn.ExecPrepared(QString(), &none), 0);

    // A failing statement hands back its text and the driver's error.
    error.clear();
    EXPECT_EQ(conn.ExecPrepared(QStringLiteral("INSERT INTO kq6c_missing VALUES (?)"), &params,
                                &error, &failed),
              0);
    EXPECT_TRUE(error.startsWith(QLatin1Char('['))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("[unixODBC]")));
    EXPECT_EQ(failed, QStringLiteral("INSERT INTO kq6c_missing VALUES (?)"));
    EXPECT_THROW(conn.ExecuteSQL(QStringLiteral("SELECT * FROM kq6c_missing ;")), odbc::DbError);
    EXPECT_NO_THROW(conn.ExecuteSQL(QStringLiteral("   ;")));
    EXPECT_EQ(conn.ExecDirect(QStringLiteral("DROP TABLE ") + table), 1);
}

TEST_P(ConnectionTest, PostConnectCommandsRunInOrderUntilAGap)
{
    const QString table = QStringLiteral("kq6c_post");
    {
        odbc::Connection raw;
        raw.connect(QStringLiteral("DSN=") + dsn);
        ExecQuiet(raw, QStringLiteral("DROP TABLE ") + table);
        Exec(raw, QStringLiteral("CREATE TABLE %1 (n INTEGER)").arg(table));
    }
    const QString section = dsn + QStringLiteral("_PostConnectCommand_");
    KQSetConSettingString(section, QStringLiteral("Command1"),
                          QStringLiteral(" INSERT INTO %1 VALUES (1) ;").arg(table));
    KQSetConSettingString(section, QStringLiteral("Command3"),
                          QStringLiteral("INSERT INTO %1 VALUES (3)").arg(table));
    OpenLeft();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE n = 1").arg(table)), 1);
    conn.Close();

    // A failing command does not stop the opening.
    KQSetConSettingString(section, QStringLiteral("Command1"), QStringLiteral("THIS IS NOT SQL"));
    OpenLeft();
    EXPECT_EQ(conn.ExecDirect(QStringLiteral("DROP TABLE ") + table), 1);
}

// SQLCancel from another thread is sent only to the driver that survives it during a call; every
// test driver has a route that ends a running call all the same (KILL QUERY, the SQLite progress
// handler), and a closed connection has none.
TEST_P(ConnectionTest, OnlyPsqlOdbcIsCancelledDuringACall)
{
    OpenLeft();
    EXPECT_EQ(conn.Database()->cancelsDuringCall(), GetParam().name == "PostgreSQL");
    EXPECT_TRUE(conn.Database()->interruptsCalls());
    conn.Close();
    EXPECT_FALSE(conn.Database()->cancelsDuringCall());
    EXPECT_FALSE(conn.Database()->interruptsCalls());
}

// A connection given up as lost is let go by Close, and the object opens a fresh session.
TEST_P(ConnectionTest, CloseLetsALostConnectionGo)
{
    OpenLeft();
    // The server ends the session from another one (SQLite has no server: the flag alone).
    if (GetParam().name != "SQLite") {
        const bool pg = GetParam().name == "PostgreSQL";
        const int id = Count(pg ? QStringLiteral("SELECT pg_backend_pid()")
                                : QStringLiteral("SELECT CONNECTION_ID()"));
        ASSERT_GT(id, 0);
        KQConnection killer;
        ASSERT_EQ(killer.Open(dsn), 1);
        QString error;
        EXPECT_EQ(killer.ExecDirect((pg ? QStringLiteral("SELECT pg_terminate_backend(%1)")
                                        : QStringLiteral("KILL %1"))
                                        .arg(id),
                                    &error),
                  1)
            << error.toStdString();
        EXPECT_EQ(conn.ExecDirect(QStringLiteral("SELECT 1")), 0);
    }
    conn.m_connectionLost = 1; // as the differences dialog marks it
    conn.Close();
    EXPECT_EQ(conn.IsOpen(), 0);
    EXPECT_EQ(conn.Handle(), nullptr);
    EXPECT_EQ(conn.m_connectionLost, 0);
    EXPECT_EQ(conn.m_dbType, KQ_DB_OTHER);
    boxes.texts.clear();
    OpenLeft();
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(conn.m_dbType, ExpectedFor(GetParam().name).type);
    EXPECT_FALSE(conn.TypeInfos().empty());
    EXPECT_EQ(conn.ExecDirect(QStringLiteral("SELECT 1")), 1);
}

// A parameter that cannot be bound fails the statement before it runs: nothing is written, and
// the error is the binding's.
TEST_P(ConnectionTest, PreparedStatementDoesNotRunAfterAFailedBind)
{
    OpenLeft();
    const QString table = QStringLiteral("kq16c_bind");
    conn.ExecDirect(QStringLiteral("DROP TABLE ") + table);
    ASSERT_EQ(conn.ExecDirect(
                  QStringLiteral("CREATE TABLE %1 (a VARCHAR(10), b VARCHAR(10))").arg(table)),
              1);
    const QString a = QStringLiteral("a");
    std::vector<KQFldDataBinaryInfo> params(2);
    params[0].Set(QByteArray(reinterpret_cast<const char*>(a.utf16()), 2), SQL_WVARCHAR,
                  SQL_C_WCHAR);
    params[1].Set(QByteArray("b"), SQL_VARCHAR, 9999); // no such C type
    const QString insert = QStringLiteral("INSERT INTO %1 VALUES (?, ?)").arg(table);
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "own statement" : "caller's statement");
        QString error, failed;
        SQLHSTMT h = nullptr;
        if (!own) {
            ASSERT_TRUE(odbc::Succeeded(conn.AllocStmt(&h)));
        }
        EXPECT_EQ(conn.ExecPreparedW(h, insert, &params, &error, &failed), 0);
        EXPECT_TRUE(error.startsWith(QStringLiteral("[HY003]"))) << error.toStdString();
        EXPECT_EQ(failed, insert);
        if (h) {
            EXPECT_TRUE(odbc::Succeeded(conn.FreeStmt(h, SQL_DROP)));
        }
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)), 0);
    }
    EXPECT_EQ(conn.ExecDirect(QStringLiteral("DROP TABLE ") + table), 1);
}

INSTANTIATE_TEST_SUITE_P(Drivers, ConnectionTest, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

// Sessions on PostgreSQL and MariaDB run in UTC whatever zone the login or the data source's own
// initial statement gave them; one whose zone cannot be set still opens, with a trace line.
TEST(SessionTimeZone, UtcWhateverTheSessionStartedIn)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    SettingsPlace place;
    RecordingBoxes boxes;
    PrivateDataSources sources;
    ASSERT_TRUE(sources.Add(QStringLiteral("kq16_maria_plus1"), QStringLiteral("KQ_MariaDB_Left"),
                            {QStringLiteral("INITSTMT=SET time_zone = '+01:00'")}));
    // psqlODBC's "7.4-0" leaves a failed transaction to the application: the data source's own
    // commands end in one, and no later statement of the session works.
    const QString broken = QStringLiteral("kq16_pg_aborted");
    ASSERT_TRUE(sources.Add(broken, QStringLiteral("KQ_PostgreSQL_Left"),
                            {QStringLiteral("Protocol=7.4-0")}));
    const QString commands = broken + QStringLiteral("_PostConnectCommand_");
    KQSetConSettingString(commands, QStringLiteral("Command1"), QStringLiteral("BEGIN"));
    KQSetConSettingString(commands, QStringLiteral("Command2"), QStringLiteral("SELECT 1/0"));
    const QString trace = ProcessTempDir() + QStringLiteral("/kq16-zone.log");
    KQTraceLog log;
    ASSERT_EQ(log.Begin(trace, kq::CREATE_ALWAYS), 1);
    KQSetTraceLog(&log);
    const QByteArray previousZone = qgetenv("PGTZ");
    qputenv("PGTZ", "Europe/Berlin"); // libpq starts psqlODBC's sessions in this zone
    struct Case
    {
        const char* dsn;
        const char* zoneQuery; // nullptr: the zone cannot be set
        const char* zone;
    };
    const Case cases[] = {
        {"KQ_PostgreSQL_Left", "SHOW TimeZone", "UTC"},
        {"kq16_maria_plus1", "SELECT @@session.time_zone", "+00:00"},
        {"kq16_pg_aborted", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dsn);
        KQConnection conn;
        ASSERT_EQ(conn.Open(QString::fromLatin1(c.dsn)), 1)
            << boxes.texts.join(QLatin1Char('\n')).toStdString();
        if (c.zoneQuery) {
            odbc::Cursor zone(*conn.Database(), QString::fromLatin1(c.zoneQuery));
            ASSERT_TRUE(zone.next());
            EXPECT_EQ(zone.text(0), QString::fromLatin1(c.zone));
        }
    }
    qputenv("PGTZ", previousZone);
    if (previousZone.isNull())
        qunsetenv("PGTZ");
    KQSetTraceLog(nullptr);
    log.End();
    QFile f(trace);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(
        QStringLiteral("Set session time zone - DSN 'KQ_PostgreSQL_Left' - UTC\r\n")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("Set session time zone - DSN 'kq16_maria_plus1' - UTC\r\n")));
    EXPECT_TRUE(text.contains(
        QStringLiteral("Set session time zone - DSN 'kq16_pg_aborted' - ERROR - [25P02]")))
        << text.toStdString();
    EXPECT_TRUE(boxes.texts.isEmpty());
}

#ifdef KQ16_QUIRKY_DRIVER
// The SQLite driver with a quirk of other drivers, switched on while the object lives.
class QuirkyDriver : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        ASSERT_TRUE(sources.Add(name, QStringLiteral("KQ_SQLite_Left"),
                                {QStringLiteral("Driver=") + QStringLiteral(KQ16_QUIRKY_DRIVER)}));
    }
    void TearDown() override
    {
        for (const char* quirk :
             {"KQ16_NO_TYPE_INFO", "KQ16_FETCH_WITH_INFO", "KQ37_CATALOG_WITH_INFO"})
            qunsetenv(quirk);
    }

    SettingsPlace place;
    RecordingBoxes boxes;
    PrivateDataSources sources;
    const QString name = QStringLiteral("kq16_quirky");
};

// A data source whose driver cannot list its data types does not open, and leaves nothing
// connected: opening again tries again, and the object opens another data source afterwards.
TEST_F(QuirkyDriver, FailedOpenDisconnectsWhatItConnected)
{
    qputenv("KQ16_NO_TYPE_INFO", "1");
    KQConnection c;
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        boxes.texts.clear();
        EXPECT_EQ(c.Open(name), 0);
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts[0].startsWith(QStringLiteral("This ODBC driver is not correct")))
            << boxes.texts[0].toStdString();
        EXPECT_EQ(c.IsOpen(), 0);
        EXPECT_EQ(c.Handle(), nullptr);
        EXPECT_EQ(c.m_dbType, KQ_DB_OTHER);
        EXPECT_TRUE(c.TypeInfos().empty());
    }
    EXPECT_EQ(c.Open(QStringLiteral("KQ_SQLite_Left")), 1)
        << boxes.texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(c.m_dbType, KQ_DB_SQLITE);
}

// A key, index or foreign-key catalog call that answers with a warning: the rows are read, the
// warning is traced as a warning, and no error box shows.
TEST_F(QuirkyDriver, KeyCatalogWarningsAreTracedNotShown)
{
    KQConnection c;
    ASSERT_EQ(c.Open(name), 1) << boxes.texts.join(QLatin1Char('\n')).toStdString();
    // SQLite's own catalog is read without the ODBC catalog calls; they serve the DBMSs the
    // program has no catalog reader for, as which the connection is taken here.
    c.m_dbType = KQ_DB_OTHER;
    for (const char* sql :
         {"DROP TABLE kq37_child", "DROP TABLE kq37_parent",
          "CREATE TABLE kq37_parent (id INTEGER PRIMARY KEY, u INTEGER UNIQUE)",
          "CREATE TABLE kq37_child (id INTEGER PRIMARY KEY, p INTEGER REFERENCES "
          "kq37_parent(id))"})
        c.ExecDirect(QString::fromLatin1(sql));
    const QString trace = ProcessTempDir() + QStringLiteral("/kq37-catalog.log");
    KQTraceLog log;
    ASSERT_EQ(log.Begin(trace, kq::CREATE_ALWAYS), 1);
    KQSetTraceLog(&log);
    qputenv("KQ37_CATALOG_WITH_INFO", "1");
    struct Case
    {
        const char* name;
        std::function<int()> read; // the reader's answer
        int items;                 // what it read
        const char* traced;
    };
    KQPrimaryKeyArray keys;
    KQIndexArray indexes;
    KQForeignKeyArray foreign;
    const Case cases[] = {
        {"PrimaryKey",
         [&] { return KQGetPrimaryKeyProperties(&c, QStringLiteral("kq37_parent"), &keys); },
         1, "Select PK Properties: WARNING: '[01000] kq37 catalog warning'"},
        {"UniqueIndexes",
         [&] { return KQGetIndexProperties(&c, QStringLiteral("kq37_parent"), &indexes, 1); },
         -1, "Select Index: WARNING: '[01000] kq37 catalog warning'"},
        {"ForeignKeys",
         [&] { return KQGetForeignKeyProperties(&c, QStringLiteral("kq37_child"), &foreign); },
         1, "Select Foreign Key Properties: WARNING: '[01000] kq37 catalog warning'"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        boxes.texts.clear();
        EXPECT_EQ(k.read(), 1);
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('\n')).toStdString();
    }
    qunsetenv("KQ37_CATALOG_WITH_INFO");
    KQSetTraceLog(nullptr);
    log.End();
    EXPECT_EQ(keys.GetSize(), 1);
    EXPECT_GE(indexes.GetSize(), 1);
    EXPECT_EQ(foreign.GetSize(), 1);
    QFile f(trace);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    for (const Case& k : cases)
        EXPECT_TRUE(text.contains(QString::fromLatin1(k.traced))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("ERROR"))) << text.toStdString();
    c.ExecDirect(QStringLiteral("DROP TABLE kq37_child"));
    c.ExecDirect(QStringLiteral("DROP TABLE kq37_parent"));
}

// Rows that come with a warning are rows: every key column of the best row identifier is taken.
TEST_F(QuirkyDriver, RowIdentifierRowsWithAWarningAreRead)
{
    KQConnection c;
    ASSERT_EQ(c.Open(name), 1) << boxes.texts.join(QLatin1Char('\n')).toStdString();
    c.ExecDirect(QStringLiteral("DROP TABLE kq16u_ab"));
    ASSERT_EQ(
        c.ExecDirect(QStringLiteral(
            "CREATE TABLE kq16u_ab (a INTEGER, b VARCHAR(10), c INTEGER, PRIMARY KEY (a, b))")),
        1);
    KQTableInfo t;
    t.m_connection = &c;
    t.m_name = QStringLiteral("kq16u_ab");
    t.m_kind = 7;
    for (const bool warning : {false, true}) {
        SCOPED_TRACE(warning);
        if (warning)
            qputenv("KQ16_FETCH_WITH_INFO", "1");
        QStringList names;
        EXPECT_EQ(KQGetUniqInfo(&t, &names, 0), 2);
        EXPECT_EQ(names, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    }
    qunsetenv("KQ16_FETCH_WITH_INFO");
    EXPECT_EQ(c.ExecDirect(QStringLiteral("DROP TABLE kq16u_ab")), 1);
}
#endif

// The MariaDB server drops a session that stays idle past its wait_timeout.
TEST(KeepAlive, ReachesTheServer)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    SettingsPlace place;
    const QString dsn = QStringLiteral("KQ_MariaDB_Left");
    KQSetConSettingString(dsn + QStringLiteral("_PostConnectCommand_"), QStringLiteral("Command1"),
                          QStringLiteral("SET SESSION wait_timeout=2"));
    KQConnection conn;
    ASSERT_EQ(conn.Open(dsn), 1);
    KQConnection idle; // the same session settings, never kept alive
    ASSERT_EQ(idle.Open(dsn), 1);
    for (int i = 0; i < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_EQ(conn.KeepAlive(), 1);
    }
    QString error;
    EXPECT_EQ(conn.ExecDirect(QStringLiteral("SELECT 1"), &error), 1) << error.toStdString();
    EXPECT_EQ(idle.ExecDirect(QStringLiteral("SELECT 1"), &error), 0);
}

// ---------------------------------------------------------------------------------------------
// Data-source names come from workspace files: they must not be able to add connect-string
// attributes.

class DataSourceNames : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        marker = QString::fromLocal8Bit(qgetenv("KQ_TEST_TMPDIR")) + QStringLiteral("/kq6-marker");
        QFile::remove(marker);
        qputenv("KQ6_MARKER", marker.toLocal8Bit());
        // A short copy of the library, so that the whole name fits in 32 characters.
        ASSERT_TRUE(shortDir.isValid());
        shortLib = shortDir.path() + QStringLiteral("/m.so");
        ASSERT_TRUE(QFile::copy(QStringLiteral(KQ6_MARKER_LIB), shortLib));
    }
    void TearDown() override { qunsetenv("KQ6_MARKER"); }

    SettingsPlace place;
    RecordingBoxes boxes;
    QString marker;
    QTemporaryDir shortDir{QStringLiteral("/tmp/kqXXXXXX")};
    QString shortLib;
};

TEST_F(DataSourceNames, TheMarkerLibraryDetectsLoading)
{
    // The raw connect string with the attribute does load it: the check below means something.
    odbc::Connection raw;
    try {
        raw.connect(QStringLiteral("DSN=KQ_SQLite_Left;LoadExt=") + shortLib);
    } catch (const odbc::DbError&) {
    }
    EXPECT_TRUE(QFileInfo::exists(marker));
}

TEST_F(DataSourceNames, AttributesInNamesNeverReachTheDriver)
{
    const QString shortName = QStringLiteral("sq;LoadExt=") + shortLib;
    ASSERT_LE(shortName.size(), 32);
    const QString longName = QStringLiteral("sq;LoadExt=") + QStringLiteral(KQ6_MARKER_LIB);
    ASSERT_GT(longName.size(), 32);
    for (const QString& name : {shortName, longName, QStringLiteral("a}b"),
                                QString(33, QLatin1Char('n')), QStringLiteral("a\nb")}) {
        SCOPED_TRACE(name.toStdString());
        KQConnection c;
        boxes.texts.clear();
        EXPECT_EQ(c.Open(name), 0);
        EXPECT_EQ(c.IsOpen(), 0);
        EXPECT_EQ(boxes.texts.size(), 1);
        EXPECT_FALSE(QFileInfo::exists(marker));
    }
}

TEST_F(DataSourceNames, ANameWithSeparatorsOpensItsOwnDataSource)
{
    // The installer refuses such a name, so the test writes it into a private copy of the user
    // data sources.
    PrivateDataSources sources;
    ASSERT_TRUE(sources.Add(QStringLiteral("we;ird=x"), QStringLiteral("KQ_SQLite_Left"), {}));
    KQConnection c;
    EXPECT_EQ(c.Open(QStringLiteral("we;ird=x")), 1)
        << boxes.texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(c.m_dbType, KQ_DB_SQLITE);
    c.Close();
}

TEST_F(DataSourceNames, UnknownDataSourceFailsWithTheDriverManagerText)
{
    KQConnection c;
    EXPECT_EQ(c.Open(QStringLiteral("kq6_no_such_source")), 0);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("Data source name not found")))
        << boxes.texts[0].toStdString();
}

} // namespace

// A MariaDB data source that names no database: the connection's catalog stays empty (the
// driver's catalog attribute reads "null" then) and the connection says a database must be
// named; with a post-connection USE the catalog is that database, read after the command ran,
// and its tables are listed.
TEST(MariaDbWithoutDatabase, CatalogReadAfterThePostConnectionCommands)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    SettingsPlace place;
    RecordingBoxes boxes;
    PrivateDataSources sources;
    const QString database = ServerDatabaseName(true);
    ASSERT_FALSE(database.isEmpty());
    {
        KQConnection maker;
        ASSERT_EQ(maker.Open(QStringLiteral("KQ_MariaDB_Left")), 1);
        ExecQuiet(*maker.Database(), QStringLiteral("DROP TABLE IF EXISTS kq126_seen"));
        Exec(*maker.Database(), QStringLiteral("CREATE TABLE kq126_seen (id INT)"));
    }
    struct Case
    {
        const char* dsn;
        const char* use; // the post-connection command, or none
        QString catalog;
        bool told; // the message that a database must be named
    };
    const Case cases[] = {
        {"kq126_nodb", nullptr, QString(), true},
        {"kq126_nodb_use", "USE `{db}`", database, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dsn);
        const QString dsn = QString::fromLatin1(c.dsn);
        ASSERT_TRUE(sources.Add(dsn, QStringLiteral("KQ_MariaDB_Left"), {QStringLiteral("DATABASE=")}));
        if (c.use)
            KQSetConSettingString(dsn + QStringLiteral("_PostConnectCommand_"), QStringLiteral("Command1"),
                                  QString::fromLatin1(c.use).replace(QStringLiteral("{db}"), database));
        boxes.texts.clear();
        KQConnection conn;
        ASSERT_EQ(conn.Open(dsn), 1) << boxes.texts.join('\n').toStdString();
        EXPECT_EQ(conn.m_catalog, c.catalog);
        EXPECT_EQ(boxes.texts.join('\n').contains(QStringLiteral("names no database")), c.told)
            << boxes.texts.join('\n').toStdString();
        std::vector<KQCatalogObject> objects;
        QString error;
        ASSERT_TRUE(KQCatalogReaderOf(&conn)->ReadObjects(&conn, QString(), true, &objects, &error))
            << error.toStdString();
        bool seen = false;
        for (const KQCatalogObject& o : objects)
            seen = seen || o.name == QStringLiteral("kq126_seen");
        EXPECT_EQ(seen, !c.told);
    }
    KQConnection maker;
    ASSERT_EQ(maker.Open(QStringLiteral("KQ_MariaDB_Left")), 1);
    ExecQuiet(*maker.Database(), QStringLiteral("DROP TABLE IF EXISTS kq126_seen"));
}
