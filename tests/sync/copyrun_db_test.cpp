// The run of a copy of marked rows on the three test drivers: a statement that waits for a row
// lock held by another session (stopped where the driver cancels a running statement, ended by
// the run's own lock wait elsewhere), a failure thrown in the middle of the run, and the
// SQL-only script at a name that holds a symbolic link. The target's rows are read through a
// session of their own after each run.

#include "../compare/describe.h"
#include "../dbaccess/dbtestutil.h"
#include "../dbaccess/sessionfaults.h"
#include "support/recordingboxes.h"
#include "support/scriptbody.h"

#include "controls/recordgridmodel.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/messagebox.h"
#include "sync/longoperation.h"
#include "sync/rows/rowsync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace kqtest;

namespace {

using QuietBoxes = DefaultAnswerBoxes;

const QString kTable = QStringLiteral("kq37_run");

class CopyRunDb : public testing::TestWithParam<TestDbms>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        dbms = GetParam().name;
        // The SQLite driver waits for a locked database until its data source's Timeout: a
        // data source of a second for the target here.
        QString rightDsn = QString::fromStdString(GetParam().rightDsn);
        if (dbms == "SQLite") {
            ASSERT_TRUE(sources.ok());
            ASSERT_TRUE(sources.Add(QStringLiteral("KQ37_SQLite_Short"), rightDsn,
                                    {QStringLiteral("Timeout=1000")}));
            rightDsn = QStringLiteral("KQ37_SQLite_Short");
        }
        for (KQConnection* c : {&left, &right, &other})
            ASSERT_EQ(c->Open(c == &left ? QString::fromStdString(GetParam().leftDsn) : rightDsn),
                      1)
                << boxes.texts.join('\n').toStdString();
        ExecQuiet(*right.Database(), QStringLiteral("DROP TABLE ") + kTable);
        QString ddl = QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, "
                                     "v VARCHAR(10))")
                          .arg(kTable);
        if (dbms == "MariaDB")
            ddl += QStringLiteral(" ENGINE=InnoDB");
        Exec(*right.Database(), ddl);
        for (int i = 1; i <= 4; ++i)
            Exec(*right.Database(),
                 QStringLiteral("INSERT INTO %1 VALUES (%2, 'r')").arg(kTable).arg(i));
        DescribeTable(rt, &right, kTable, {QStringLiteral("id"), QStringLiteral("v")},
                      QStringLiteral("id"));
    }
    void TearDown() override
    {
        ExecQuiet(*other.Database(), QStringLiteral("ROLLBACK"));
        ExecQuiet(*right.Database(), QStringLiteral("DROP TABLE ") + kTable);
        ExecQuiet(*right.Database(), QStringLiteral("DROP TABLE kq37_log"));
    }

    // Empty lists of the table's columns, keyed by id.
    void NewLists()
    {
        source = KQGridData();
        target = KQGridData();
        for (const QString& n : {QStringLiteral("id"), QStringLiteral("v")}) {
            source.InsertColumn(-1, n);
            target.InsertColumn(-1, n);
        }
        target.ownerColumnNames = QStringList{QStringLiteral("id")};
    }

    // Row r of the lists: the source row (id, 'L') against the target's (id, 'r'), both ways
    // of a pair by the marks (111 / 111000 an update, 222 / 333000 an insert).
    void Pair(int id, bool insert = false)
    {
        const QStringList from{QString::number(id), QStringLiteral("L")};
        const QStringList to = insert ? QStringList{QString(), QString()}
                                      : QStringList{QString::number(id), QStringLiteral("r")};
        source.store.AddRow(&from, source.store.GetRowCount(), insert ? 222 : 111, 0);
        target.store.AddRow(&to, target.store.GetRowCount(),
                            insert ? KQ_MARK_PLACEHOLDER : KQ_MARK_DIFFERENT, 0);
    }

    KQCopyRowsJob Job(std::vector<int> rows)
    {
        KQCopyRowsJob job;
        job.left = &lt;
        job.right = &rt;
        job.leftList = &source;
        job.rightList = &target;
        job.direction = 2;
        job.rows = std::move(rows);
        return job;
    }

    // The target's ids and values in id order, "1r,2r", read by the other session.
    QString Rows()
    {
        const QString sql =
            dbms == "PostgreSQL"
                ? QStringLiteral("SELECT string_agg(id || v, ',' ORDER BY id) FROM %1")
            : dbms == "MariaDB"
                ? QStringLiteral("SELECT GROUP_CONCAT(CONCAT(id, v) ORDER BY id) FROM %1")
                : QStringLiteral("SELECT group_concat(id || v, ',') FROM (SELECT id, v FROM %1 "
                                 "ORDER BY id)");
        odbc::Statement st(*other.Database());
        std::optional<QString> text;
        EXPECT_TRUE(odbc::Succeeded(KQQueryFirstText(st, sql.arg(kTable), &text)));
        return text.value_or(QString());
    }

    // The other session begins a transaction and takes the row's lock (an update of row id),
    // or inserts the id without committing (id above 4).
    void HoldLock(int id)
    {
        if (dbms == "SQLite")
            Exec(*other.Database(), QStringLiteral("BEGIN IMMEDIATE"));
        else
            Exec(*other.Database(), dbms == "MariaDB" ? QStringLiteral("START TRANSACTION")
                                                      : QStringLiteral("BEGIN"));
        if (id <= 4)
            Exec(*other.Database(),
                 QStringLiteral("UPDATE %1 SET v = 'h' WHERE id = %2").arg(kTable).arg(id));
        else
            Exec(*other.Database(),
                 QStringLiteral("INSERT INTO %1 VALUES (%2, 'h')").arg(kTable).arg(id));
    }

    // True once a session on this test's database waits for a lock (PostgreSQL, MariaDB);
    // sessions of other tests on the same server do not count.
    bool SomeoneWaits() { return SessionWaitingForALock(other).has_value(); }

    std::optional<std::int64_t> Number(KQConnection& c, const QString& sql)
    {
        std::int64_t changed = 0;
        std::optional<std::int64_t> n;
        QString error;
        EXPECT_EQ(c.ExecBound(sql, {}, &changed, &error, &n), 1) << error.toStdString();
        return n;
    }

    // The session's own lock wait (what the run must leave as it found it).
    QString LockWait(KQConnection& c)
    {
        if (dbms == "MariaDB")
            return QStringLiteral("%1/%2")
                .arg(Number(c, QStringLiteral("SELECT @@SESSION.innodb_lock_wait_timeout"))
                         .value_or(-1))
                .arg(Number(c, QStringLiteral("SELECT @@SESSION.lock_wait_timeout")).value_or(-1));
        return QString();
    }

    std::string dbms;
    PrivateDataSources sources;
    QuietBoxes boxes;
    KQConnection left, right, other;
    KQTableInfo lt, rt;
    KQGridData source, target;
};

// A copy whose statement waits for a lock another session holds. PostgreSQL and MariaDB: Stop
// ends the waiting statement within two seconds (a cancel request; KILL QUERY from a second
// connection), the run is rolled back and says so. SQLite (its driver's wait for a lock runs no
// statement code that could be interrupted): the run's own lock wait ends the statement as the
// row's error and the run is rolled back. The session's lock wait is put back.
TEST_P(CopyRunDb, AStatementWaitingForALockEndsRolledBack)
{
    struct Case
    {
        const char* name;
        int rows;     // rows 1..rows marked, updates (an insert of id 5 as the last with insert)
        bool insert;  // the last marked row inserts id 5
        int lockedId; // held by the other session
    };
    const Case cases[] = {
        {"OnlyRowLocked", 1, false, 1},
        {"SecondOfThreeLocked", 3, false, 2},
        {"InsertOfAKeyAnotherSessionInserts", 2, true, 5},
        // The updates' statement still runs while the insert after it is built.
        {"SecondOfThreeLockedBeforeAnInsert", 4, true, 2},
    };
    const bool cancels = dbms != "SQLite";
    EXPECT_TRUE(right.Database()->interruptsCalls());
    const QString lockWaitBefore = LockWait(right);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewLists();
        std::vector<int> rows;
        for (int i = 1; i <= c.rows; ++i) {
            const bool insert = c.insert && i == c.rows;
            Pair(insert ? 5 : i, insert);
            rows.push_back(i - 1);
        }
        HoldLock(c.lockedId);

        KQLongOperationContext context;
        KQCopyRowsJob job = Job(rows);
        job.context = &context;
        // Where Stop ends the wait, the run's own wait would end it only long after.
        job.lockWaitSeconds = cancels ? 30 : 1;
        std::atomic<bool> finished{false};
        KQCopyRowsResult r;
        std::thread worker([&] {
            r = KQCopyMarkedRows(job);
            finished = true;
        });
        const auto waitFor = [&](const std::function<bool()>& done, int seconds) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            bool seen = done();
            while (!seen && std::chrono::steady_clock::now() < until) {
                QThread::msleep(20);
                seen = done();
            }
            return seen;
        };
        if (cancels) {
            // The copy waits; Stop, and the dialog's cancel every 50 ms, must end it.
            EXPECT_TRUE(waitFor([&] { return finished || SomeoneWaits(); }, 30));
            EXPECT_FALSE(finished.load());
            const auto stopped = std::chrono::steady_clock::now();
            context.requestStop();
            EXPECT_TRUE(waitFor(
                [&] {
                    context.cancelLongCalls();
                    return finished.load();
                },
                30))
                << "Stop did not end the waiting statement";
            EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(2));
        } else {
            EXPECT_TRUE(waitFor([&] { return finished.load(); }, 30))
                << "the lock wait did not end the statement";
        }
        // The lock goes, so that a copy that did not end ends now.
        Exec(*other.Database(), QStringLiteral("ROLLBACK"));
        worker.join();

        EXPECT_EQ(r.result, 0);
        EXPECT_TRUE(r.rolledBack);
        EXPECT_TRUE(r.done.empty());
        // SQLite locks the whole database: the first statement that writes waits. Elsewhere
        // the updates go in one statement, which Stop cancels: its first row is named.
        EXPECT_EQ(r.failingRow, dbms == "SQLite" ? 0 : c.lockedId == 5 ? c.rows - 1 : 0);
        EXPECT_EQ(r.stopped, cancels);
        EXPECT_EQ(r.userStop, cancels);
        if (cancels) {
            EXPECT_TRUE(r.errorText.startsWith(
                QStringLiteral("The copy was stopped while a statement ran.")))
                << r.errorText.toStdString();
        }
        EXPECT_FALSE(r.errorText.isEmpty());
        EXPECT_TRUE(r.Message().endsWith(
            QStringLiteral("0 of %1 marked rows were copied. The changes of this run were "
                           "rolled back.")
                .arg(c.rows)))
            << r.Message().toStdString();
        EXPECT_EQ(right.m_inTransaction, 0);
        EXPECT_EQ(Rows(), QStringLiteral("1r,2r,3r,4r"));
        EXPECT_EQ(LockWait(right), lockWaitBefore);
    }
    // The session goes on: a later copy commits its own row alone.
    NewLists();
    Pair(4);
    const KQCopyRowsResult r = KQCopyMarkedRows(Job({0}));
    EXPECT_EQ(r.result, 1) << r.errorText.toStdString();
    EXPECT_EQ(Rows(), QStringLiteral("1r,2r,3r,4L"));
}

// A failure thrown out of the run after rows were changed: the run ends its transaction (no
// row of it stays, and a later copy's COMMIT cannot take them), and the failure is the run's
// error.
TEST_P(CopyRunDb, AFailureThrownInTheRunRollsBack)
{
    struct Case
    {
        const char* name;
        int throwAtCount; // the row count after which the failure comes (rows 1..3 counted)
        bool standard;    // a std::exception, else anything else
        const char* error;
    };
    const Case cases[] = {
        {"AfterSecondRow", 3, true, "kq37 failure"},
        {"AfterFirstRowNotStandard", 2, false, "Unknown exception"},
        {"AtFirstRow", 1, true, "kq37 failure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewLists();
        for (int i = 1; i <= 3; ++i)
            Pair(i);
        KQCopyRowsJob job = Job({0, 1, 2});
        int counts = 0;
        job.afterCount = [&] {
            if (++counts == c.throwAtCount) {
                if (c.standard)
                    throw std::runtime_error("kq37 failure");
                throw 37;
            }
        };
        KQCopyRowsResult r;
        ASSERT_NO_THROW(r = KQCopyMarkedRows(job));
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.errorText, QString::fromUtf8(c.error));
        EXPECT_TRUE(r.rolledBack);
        EXPECT_TRUE(r.done.empty());
        EXPECT_EQ(right.m_inTransaction, 0);
        EXPECT_EQ(Rows(), QStringLiteral("1r,2r,3r,4r"));

        // A later copy of row 4 commits that row alone.
        NewLists();
        Pair(4);
        const KQCopyRowsResult later = KQCopyMarkedRows(Job({0}));
        EXPECT_EQ(later.result, 1) << later.errorText.toStdString();
        EXPECT_EQ(Rows(), QStringLiteral("1r,2r,3r,4L"));
        Exec(*right.Database(), QStringLiteral("UPDATE %1 SET v = 'r' WHERE id = 4").arg(kTable));
    }
}

// The target's session killed by another session while the copy waits, after three updates
// ran: the server rolled the transaction back with the session, so nothing is copied and no
// row is marked, on MariaDB as on PostgreSQL.
TEST_P(CopyRunDb, ASessionKilledMidCopyCopiesNothing)
{
    if (dbms == "SQLite")
        GTEST_SKIP() << "a session another one can kill";
    NewLists();
    for (int i = 1; i <= 3; ++i)
        Pair(i);
    Pair(5, true);
    HoldLock(5);
    KQCopyRowsJob job = Job({0, 1, 2, 3});
    job.lockWaitSeconds = 30;
    std::atomic<bool> finished{false};
    KQCopyRowsResult r;
    std::thread worker([&] {
        r = KQCopyMarkedRows(job);
        finished = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!finished && !SomeoneWaits() && std::chrono::steady_clock::now() < until)
        QThread::msleep(20);
    EXPECT_FALSE(finished.load());
    const std::optional<long long> victim = SessionWaitingForALock(other);
    EXPECT_TRUE(victim.has_value()) << "the copy never waited for the row";
    KQConnection killer;
    if (victim && killer.Open(QString::fromStdString(GetParam().rightDsn)) == 1)
        ExecQuiet(*killer.Database(), dbms == "PostgreSQL"
                                          ? QStringLiteral("SELECT pg_terminate_backend(%1)")
                                                .arg(*victim)
                                          : QStringLiteral("KILL CONNECTION %1").arg(*victim));
    const auto ended = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!finished && std::chrono::steady_clock::now() < ended)
        QThread::msleep(20);
    Exec(*other.Database(), QStringLiteral("ROLLBACK"));
    worker.join();

    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(r.rolledBack);
    EXPECT_TRUE(r.done.empty());
    EXPECT_TRUE(r.Message().endsWith(QStringLiteral(
        "0 of 4 marked rows were copied. The changes of this run were rolled back.")))
        << r.Message().toStdString();
    EXPECT_EQ(r.outcome.Text(),
              QStringLiteral("failed: 0 of 4 rows stand; the table 'kq37_run' is as it was"));
    EXPECT_EQ(Rows(), QStringLiteral("1r,2r,3r,4r"));
}

// How a copy ended, as its outcome record says, set beside the rows the target holds: a run to
// the end, a Stop between rows (the rows before it are committed and stand), a Stop before
// anything ran, a row that fails (the run is rolled back and nothing stands).
TEST_P(CopyRunDb, TheOutcomeCountsTheRowsThatStand)
{
    struct Case
    {
        const char* name;
        int stopAtCount;   // the row count at which Stop is pressed (0: never)
        bool failAtThird;  // the third row inserts a key the table holds
        KQRunOutcome::End end;
        int standing;
        const char* text;
        const char* rows; // the target afterwards
    };
    const Case cases[] = {
        {"Finished", 0, false, KQRunOutcome::End::Finished, 3, "finished: 3 rows stand",
         "1L,2L,3L,4r"},
        {"StoppedAfterTwo", 2, false, KQRunOutcome::End::Stopped, 2,
         "stopped: 2 of 3 rows stand; the rows after the stop did not run", "1L,2L,3r,4r"},
        // The first count is taken before any row is built: nothing runs.
        {"StoppedAtTheFirstCount", 1, false, KQRunOutcome::End::Stopped, 0,
         "stopped: 0 of 3 rows stand; the rows after the stop did not run", "1r,2r,3r,4r"},
        {"FailedAtThird", 0, true, KQRunOutcome::End::Failed, 0,
         "failed: 0 of 3 rows stand; the table 'kq37_run' is as it was", "1r,2r,3r,4r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec(*right.Database(), QStringLiteral("UPDATE %1 SET v = 'r'").arg(kTable));
        NewLists();
        Pair(1);
        Pair(2);
        // An insert of id 4, which the table holds: the run fails there.
        Pair(c.failAtThird ? 4 : 3, c.failAtThird);
        KQLongOperationContext context;
        KQCopyRowsJob job = Job({0, 1, 2});
        job.context = &context;
        int counts = 0;
        job.afterCount = [&] {
            if (++counts == c.stopAtCount)
                context.requestStop();
        };
        const KQCopyRowsResult r = KQCopyMarkedRows(job);
        EXPECT_EQ(r.outcome.end, c.end) << r.Message().toStdString();
        EXPECT_TRUE(r.outcome.standingKnown);
        EXPECT_EQ(r.outcome.planned, 3);
        EXPECT_EQ(r.outcome.standing, c.standing);
        EXPECT_EQ(r.outcome.Done(), static_cast<std::int64_t>(r.done.size()));
        EXPECT_EQ(r.outcome.Text(), QString::fromUtf8(c.text));
        EXPECT_EQ(Rows(), QString::fromUtf8(c.rows));
        EXPECT_EQ(right.m_inTransaction, 0);
    }
}

// A wait for another session's lock that runs out (MariaDB: the run's own lock wait; SQLite:
// its data source's Timeout) ends the run once: the statement of several rows that waited is
// not run again row by row, which would wait as long again.
TEST_P(CopyRunDb, ALockWaitRunsOutOnce)
{
    if (dbms == "PostgreSQL")
        GTEST_SKIP() << "the run sets no wait of its own there";
    NewLists();
    for (int i = 1; i <= 3; ++i)
        Pair(i);
    HoldLock(2);
    KQCopyRowsJob job = Job({0, 1, 2});
    job.lockWaitSeconds = 2;
    const std::chrono::milliseconds wait(dbms == "MariaDB" ? 2000 : 1000);
    const auto began = std::chrono::steady_clock::now();
    const KQCopyRowsResult r = KQCopyMarkedRows(job);
    const auto took = std::chrono::steady_clock::now() - began;
    Exec(*other.Database(), QStringLiteral("ROLLBACK"));
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(r.rolledBack);
    EXPECT_TRUE(r.done.empty());
    EXPECT_FALSE(r.stopped);
    EXPECT_GE(took, wait);
    EXPECT_LT(took, wait * 3 / 2) << "the wait ran out more than once: "
                                  << std::chrono::duration_cast<std::chrono::milliseconds>(took)
                                         .count()
                                  << " ms";
    EXPECT_EQ(Rows(), QStringLiteral("1r,2r,3r,4r"));
}

// SQLite: Stop ends a statement that waits for a file another connection has locked, long
// before the data source's Timeout.
TEST_P(CopyRunDb, StopEndsAWaitForALockedFile)
{
    if (dbms != "SQLite")
        GTEST_SKIP() << "AStatementWaitingForALockEndsRolledBack stops the servers' waits";
    ASSERT_TRUE(sources.Add(QStringLiteral("KQ37_SQLite_Long"),
                            QString::fromStdString(GetParam().rightDsn),
                            {QStringLiteral("Timeout=30000")}));
    right.Close();
    ASSERT_EQ(right.Open(QStringLiteral("KQ37_SQLite_Long")), 1);
    DescribeTable(rt, &right, kTable, {QStringLiteral("id"), QStringLiteral("v")},
                  QStringLiteral("id"));
    NewLists();
    Pair(1);
    Pair(2);
    HoldLock(1);
    KQLongOperationContext context;
    KQCopyRowsJob job = Job({0, 1});
    job.context = &context;
    std::atomic<bool> finished{false};
    KQCopyRowsResult r;
    std::thread worker([&] {
        r = KQCopyMarkedRows(job);
        finished = true;
    });
    QThread::msleep(700);
    EXPECT_FALSE(finished.load());
    const auto stopped = std::chrono::steady_clock::now();
    context.requestStop();
    while (!finished && std::chrono::steady_clock::now() - stopped < std::chrono::seconds(40)) {
        context.cancelLongCalls();
        QThread::msleep(20);
    }
    const auto took = std::chrono::steady_clock::now() - stopped;
    Exec(*other.Database(), QStringLiteral("ROLLBACK"));
    worker.join();
    EXPECT_LT(took, std::chrono::seconds(2)) << "Stop did not end the wait";
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(r.stopped);
    EXPECT_TRUE(r.userStop);
    EXPECT_TRUE(r.rolledBack);
    EXPECT_TRUE(r.done.empty());
    EXPECT_EQ(Rows(), QStringLiteral("1r,2r,3r,4r"));
}

// MariaDB: an InnoDB target whose trigger writes a MyISAM log. The statement of several rows
// that fails at its third row is taken back to its savepoint, which leaves the log's rows: its
// rows are not run again, and the run's rollback undoes the target's rows, named as undone,
// while the message names the log as what stays.
TEST_P(CopyRunDb, RowsWhoseTriggerWroteATableWithoutTransactionsAreNotRunAgain)
{
    if (dbms != "MariaDB")
        GTEST_SKIP() << "tables without transactions are MariaDB's";
    Exec(*right.Database(), QStringLiteral("CREATE TABLE kq37_log (id INTEGER) ENGINE=MyISAM"));
    Exec(*right.Database(), QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT kq37_no7 CHECK (id <> 7)")
                                .arg(kTable));
    Exec(*right.Database(), QStringLiteral("CREATE TRIGGER kq37_logged AFTER INSERT ON %1 FOR "
                                           "EACH ROW INSERT INTO kq37_log VALUES (NEW.id)")
                                .arg(kTable));
    NewLists();
    for (int id = 5; id <= 8; ++id)
        Pair(id, true);
    const KQCopyRowsResult r = KQCopyMarkedRows(Job({0, 1, 2, 3}));
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(r.rolledBack);
    EXPECT_TRUE(r.done.empty());
    EXPECT_EQ(r.keptText, QStringLiteral("the table without transactions 'kq37_log' keeps what "
                                         "the triggers of 'kq37_run' wrote."));
    EXPECT_TRUE(r.Message().contains(QStringLiteral("0 of 4 marked rows were copied; ")))
        << r.Message().toStdString();
    EXPECT_EQ(r.outcome.Text(),
              QStringLiteral("failed: 0 of 4 rows stand; the table 'kq37_run' is as it was; the "
                             "table without transactions 'kq37_log' keeps what the triggers of "
                             "'kq37_run' wrote"));
    EXPECT_EQ(Rows(), QStringLiteral("1r,2r,3r,4r"));
    odbc::Statement st(*other.Database());
    std::optional<QString> log;
    EXPECT_TRUE(odbc::Succeeded(KQQueryFirstText(
        st, QStringLiteral("SELECT GROUP_CONCAT(id ORDER BY id) FROM kq37_log"), &log)));
    EXPECT_EQ(log.value_or(QString()), QStringLiteral("5,6"));
}

// The SQL-only script at its fixed name: a symbolic link there is replaced, its target never
// written; a copy that writes no statement leaves the file at the name as it was.
TEST_P(CopyRunDb, SqlOnlyScriptNeverFollowsALink)
{
    struct Case
    {
        const char* name;
        bool link;     // the name holds a link to another file, else an earlier script
        bool stopped;  // the copy is stopped before its first row
        int statements; // in the file at the name afterwards (-1: the earlier file as it was)
    };
    const Case cases[] = {
        {"LinkReplaced", true, false, 2},
        {"LinkLeftWhenNothingWritten", true, true, -1},
        {"EarlierScriptReplaced", false, false, 2},
        {"EarlierScriptKeptWhenNothingWritten", false, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = KQSyncScriptPath(dir.path());
        const QString other = dir.filePath(QStringLiteral("elsewhere.txt"));
        const QByteArray before = "kept as it was\n";
        for (const QString& f : {c.link ? other : path}) {
            QFile file(f);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(before);
        }
        if (c.link) {
            ASSERT_TRUE(QFile::link(other, path));
        }
        NewLists();
        Pair(1);
        Pair(2);
        KQScriptSink sink;
        ASSERT_TRUE(sink.Open(path)) << sink.ErrorText().toStdString();
        KQLongOperationContext context;
        if (c.stopped)
            context.requestStop();
        KQCopyRowsJob job = Job({0, 1});
        job.script = &sink;
        job.context = &context;
        const KQCopyRowsResult r = KQCopyMarkedRows(job);
        EXPECT_EQ(r.result, 1) << r.errorText.toStdString();
        ASSERT_TRUE(sink.Close()) << sink.ErrorText().toStdString();
        EXPECT_EQ(sink.Written(), c.statements >= 0);
        if (c.link) {
            QFile file(other);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), before) << "the link's target was written";
        }
        EXPECT_EQ(QFileInfo(path).isSymLink(), c.link && c.statements < 0);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        if (c.statements < 0)
            EXPECT_EQ(text, before);
        else
            EXPECT_EQ(kqtest::ScriptBody(QString::fromUtf8(text)).count(QStringLiteral(";\r\n")),
                      c.statements)
                << text.toStdString();
        // Nothing else is left in the folder.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(),
                  c.link ? 2 : 1);
        EXPECT_EQ(Rows(), QStringLiteral("1r,2r,3r,4r"));
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, CopyRunDb, testing::ValuesIn(TestDatabases()),
                         [](const testing::TestParamInfo<TestDbms>& info) {
                             return info.param.name;
                         });

} // namespace
