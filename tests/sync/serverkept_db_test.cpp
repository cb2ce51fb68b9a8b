// What the server kept when a run met another session: a MariaDB deadlock that rolls the whole
// transaction back under a restore in every error mode, an InnoDB target whose trigger writes a
// MyISAM log under a restore, and Stop of a migration's COPY into PostgreSQL that waits for
// another session's row. Each target is read back through a session of its own.

#include "../dbaccess/dbtestutil.h"
#include "support/recordingboxes.h"

#include "core/records/commandfile.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/restore/applysaved.h"
#include "sync/longoperation.h"
#include "sync/migration/migration.h"
#include "sync/syncoptions.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

using namespace kqtest;

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// A restore of table kq123_t on the connection in the error mode.
struct Restore
{
    Restore(KQConnection& c, int mode)
    {
        table.m_connection = &c;
        table.m_name = L("kq123_t");
        options.direction = 2;
        options.leftTable = &table;
        options.rightTable = &table;
        options.errorMode = mode;
    }
    KQTableInfo table;
    KQSyncOptions options;
};

class ServerKept : public testing::Test
{
protected:
    // Opens the target, the other session and the session that reads the target back, on the
    // DBMS's right database; false (skipped) without that DBMS.
    bool Open(const char* name)
    {
        if (!TestDatabasesConfigured())
            return false;
        dbms = FindTestDbms(name);
        if (!dbms)
            return false;
        for (KQConnection* c : {&target, &other, &watch})
            if (c->Open(QString::fromStdString(dbms->rightDsn)) != 1)
                return false;
        target.m_useDbTransaction = 1;
        return dir.isValid();
    }
    void TearDown() override
    {
        if (!other.Database())
            return;
        ExecQuiet(*other.Database(), L("ROLLBACK"));
        for (const char* t : {"kq123_t", "kq123_log"})
            ExecQuiet(*other.Database(), L("DROP TABLE ") + L(t));
    }
    QString First(const QString& sql)
    {
        odbc::Statement st(*watch.Database());
        std::optional<QString> out;
        EXPECT_TRUE(odbc::Succeeded(KQQueryFirstText(st, sql, &out))) << sql.toStdString();
        return out.value_or(L("NULL"));
    }
    // The target's rows "1r,2r" in id order, read by the watching session.
    QString Rows(const char* table = "kq123_t")
    {
        return First(dbms->name == "MariaDB"
                         ? L("SELECT GROUP_CONCAT(CONCAT(id, v) ORDER BY id) FROM %1").arg(L(table))
                         : L("SELECT string_agg(id || v, ',' ORDER BY id) FROM %1").arg(L(table)));
    }
    QString WriteRecords(const QStringList& texts)
    {
        QByteArray bytes;
        for (const QString& text : texts) {
            KQSqlCommandInfo c;
            c.SetText(text);
            EXPECT_EQ(c.AppendTo(bytes), 1);
        }
        const QString file = dir.filePath(L("run.bsq"));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    f.write(bytes) == bytes.size());
        return file;
    }
    static bool WaitFor(const std::function<bool()>& done, int seconds)
    {
        // What the last look saw: a state seen once (a statement that ran) may be gone since.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        bool seen = done();
        while (!seen && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            seen = done();
        }
        return seen;
    }

    const TestDbms* dbms = nullptr;
    KQConnection target, other, watch;
    QTemporaryDir dir;
    DefaultAnswerBoxes boxes;
};

// The restore's second record waits for a row the other session holds; the other session then
// asks for the row the restore's first record changed: InnoDB rolls back the restore's
// transaction, the lighter of the two. Whatever the error mode, the records after it must not
// go on in a new transaction while the first is counted as applied.
TEST_F(ServerKept, ADeadlockEndsTheRestoreInEveryErrorMode)
{
    if (!Open("MariaDB"))
        GTEST_SKIP() << "no MariaDB test server";
    Exec(*other.Database(), L("CREATE TABLE kq123_t (id INTEGER PRIMARY KEY, v VARCHAR(10)) "
                              "ENGINE=InnoDB"));
    Exec(*other.Database(), L("INSERT INTO kq123_t SELECT seq, 'r' FROM seq_100_to_150"));
    Exec(*other.Database(), L("INSERT INTO kq123_t VALUES (200, 'r')"));
    const QString file = WriteRecords({L("UPDATE kq123_t SET v = 'u' WHERE id = 200"),
                                       L("UPDATE kq123_t SET v = 'u' WHERE id = 100"),
                                       L("INSERT INTO kq123_t (id, v) VALUES (10, 'n')"),
                                       L("INSERT INTO kq123_t (id, v) VALUES (11, 'n')")});
    const QString before = Rows();
    // Locks of the rows it changed only, none of the gaps the restore inserts into.
    Exec(*other.Database(), L("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"));
    for (const int mode : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "error mode " << mode);
        Exec(*other.Database(), L("START TRANSACTION"));
        Exec(*other.Database(), L("UPDATE kq123_t SET v = 'o' WHERE id BETWEEN 100 AND 150"));
        Restore run(target, mode);
        QString error, sql;
        std::atomic<bool> finished{false};
        int result = -1;
        std::thread worker([&] {
            result = KQApplySavedSql(&run.table, file, 0, &error, &sql, &run.options);
            finished = true;
        });
        // The restore waits for row 100; the other session's ask for row 200 closes the cycle.
        EXPECT_TRUE(WaitFor(
            [&] {
                return finished ||
                       First(L("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = "
                               "DATABASE() AND INFO LIKE 'UPDATE kq123_t%'")) != L("0");
            },
            30));
        // Past its first record, which holds its lock at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(finished.load());
        QString otherError;
        EXPECT_EQ(other.ExecDirect(L("UPDATE kq123_t SET v = 'o' WHERE id = 200"), &otherError),
                  1)
            << otherError.toStdString();
        worker.join();
        Exec(*other.Database(), L("ROLLBACK"));
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(error.contains(L("Deadlock"))) << error.toStdString();
        EXPECT_TRUE(error.endsWith(L("\r\nNothing was applied: the run was rolled back.")))
            << error.toStdString();
        EXPECT_EQ(run.options.synchronizedCount, 0);
        EXPECT_EQ(Rows(), before);
        EXPECT_EQ(target.m_inTransaction, 0);
    }
}

// A restore into an InnoDB table whose trigger logs each row in a MyISAM table: the INSERTs go
// as one statement, which fails at its fourth row. Taken back to its savepoint, the statement
// leaves the log's three rows: its records are not run again (the log would hold them twice),
// the run's rollback undoes the table's rows, counted as undone, and the log is named as what
// stays.
TEST_F(ServerKept, ARestoreNamesTheTablesWithoutTransactionsThatKeepTheirRows)
{
    if (!Open("MariaDB"))
        GTEST_SKIP() << "no MariaDB test server";
    Exec(*other.Database(), L("CREATE TABLE kq123_log (id INTEGER) ENGINE=MyISAM"));
    Exec(*other.Database(), L("CREATE TABLE kq123_t (id INTEGER PRIMARY KEY, v VARCHAR(10)) "
                              "ENGINE=InnoDB"));
    Exec(*other.Database(), L("INSERT INTO kq123_t VALUES (4, 'r')"));
    Exec(*other.Database(), L("CREATE TRIGGER kq123_logged AFTER INSERT ON kq123_t FOR EACH ROW "
                              "INSERT INTO kq123_log VALUES (NEW.id)"));
    QStringList texts;
    for (int id = 1; id <= 6; ++id)
        texts << L("INSERT INTO kq123_t (id, v) VALUES (%1, 'n')").arg(id);
    const QString file = WriteRecords(texts);
    for (const int mode : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "error mode " << mode);
        Exec(*other.Database(), L("DELETE FROM kq123_log"));
        Restore run(target, mode);
        QString error, sql;
        EXPECT_EQ(KQApplySavedSql(&run.table, file, 0, &error, &sql, &run.options), 0);
        EXPECT_TRUE(error.endsWith(L("\r\nNothing was applied: the run was rolled back; the "
                                     "table without transactions 'kq123_log' keeps what the "
                                     "triggers of 'kq123_t' wrote.")))
            << error.toStdString();
        EXPECT_EQ(run.options.synchronizedCount, 0);
        EXPECT_EQ(Rows(), L("4r"));
        EXPECT_EQ(First(L("SELECT GROUP_CONCAT(id ORDER BY id) FROM kq123_log")), L("1,2,3"));
    }
}

// A migration into an existing PostgreSQL table goes by COPY on a session of its own; its COPY
// waits for a key the other session inserted and has not committed. Stop must end it.
TEST_F(ServerKept, StopEndsAMigrationsCopyThatWaits)
{
    if (!Open("PostgreSQL"))
        GTEST_SKIP() << "no PostgreSQL test server";
    KQConnection source;
    ASSERT_EQ(source.Open(QString::fromStdString(dbms->leftDsn)), 1);
    ExecQuiet(*source.Database(), L("DROP TABLE kq123_t"));
    Exec(*source.Database(), L("CREATE TABLE kq123_t (id INTEGER PRIMARY KEY, v VARCHAR(10))"));
    Exec(*source.Database(), L("INSERT INTO kq123_t SELECT g, 'L' FROM generate_series(1, 10) g"));
    Exec(*other.Database(), L("CREATE TABLE kq123_t (id INTEGER PRIMARY KEY, v VARCHAR(10))"));
    Exec(*other.Database(), L("BEGIN"));
    Exec(*other.Database(), L("INSERT INTO kq123_t VALUES (5, 'o')"));

    KQTableInfo s;
    s.m_connection = &source;
    s.m_kind = KQ_OBJ_TABLE;
    s.m_name = L("kq123_t");
    KQTableInfo t = s;
    t.m_connection = &target;
    KQLongOperationContext context;
    KQAutoCopyArgs args;
    args.firstTable = &s;
    args.secondTable = &t;
    args.data = 1;
    args.context = &context;
    std::atomic<bool> finished{false};
    int result = -1;
    std::thread job([&] {
        result = KQMigrateTable(args);
        finished = true;
    });
    EXPECT_TRUE(WaitFor(
        [&] {
            return finished ||
                   First(L("SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                           "AND datname = current_database()")) != L("0");
        },
        30));
    EXPECT_FALSE(finished.load());
    const auto stopped = std::chrono::steady_clock::now();
    context.requestStop();
    const bool ended = WaitFor(
        [&] {
            context.cancelLongCalls();
            return finished.load();
        },
        10);
    const auto took = std::chrono::steady_clock::now() - stopped;
    Exec(*other.Database(), L("ROLLBACK"));
    job.join();
    EXPECT_TRUE(ended) << "Stop did not end the waiting COPY";
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(First(L("SELECT COUNT(*) FROM kq123_t")), L("0"));
    ExecQuiet(*source.Database(), L("DROP TABLE kq123_t"));
}

// SQLite: a restore's INSERT waits for the file another connection has locked. Stop ends the
// wait long before the data source's Timeout (10 s), and nothing of the run stands.
TEST_F(ServerKept, StopEndsARestoreThatWaitsForALockedFile)
{
    if (!Open("SQLite"))
        GTEST_SKIP() << "no SQLite test database";
    Exec(*other.Database(), L("CREATE TABLE kq123_t (id INTEGER PRIMARY KEY, v VARCHAR(10))"));
    const QString file = WriteRecords({L("INSERT INTO kq123_t (id, v) VALUES (1, 'n')"),
                                       L("INSERT INTO kq123_t (id, v) VALUES (2, 'n')")});
    Exec(*other.Database(), L("BEGIN IMMEDIATE"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    KQTableInfo t;
    t.m_connection = &target;
    t.m_name = L("kq123_t");
    KQLongOperationContext context;
    QString error, sql;
    KQAutoCopyArgs& args = context.args();
    args.firstTable = &t;
    args.secondTable = &t;
    args.file = &f;
    args.errorText = &error;
    args.errorStatement = &sql;
    std::atomic<bool> finished{false};
    int result = -1;
    std::thread worker([&] {
        result = KQApplySavedSqlProcedure(args, nullptr, &context);
        finished = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_FALSE(finished.load());
    const auto stopped = std::chrono::steady_clock::now();
    context.requestStop();
    WaitFor(
        [&] {
            context.cancelLongCalls();
            return finished.load();
        },
        30);
    const auto took = std::chrono::steady_clock::now() - stopped;
    Exec(*other.Database(), L("ROLLBACK"));
    worker.join();
    EXPECT_LT(took, std::chrono::seconds(2)) << "Stop did not end the wait";
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(error.endsWith(L("\r\nNothing was applied: the run was rolled back.")))
        << error.toStdString();
    EXPECT_EQ(First(L("SELECT COUNT(*) FROM kq123_t")), L("0"));
}

} // namespace
