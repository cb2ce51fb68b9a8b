// How a restore says it ended, set beside what the table holds (read by a session of its own):
// a stopped restore counts the commands that stand, never the file's; a restore whose session
// the server ends before its COMMIT (killed while a statement or a COPY waits) stands for
// nothing, and counts nothing.

#include "../dbaccess/dbtestutil.h"
#include "../dbaccess/sessionfaults.h"

#include "dbaccess/jobs/stop.h"
#include "core/records/commandfile.h"
#include "core/runoutcome.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/tableinfo.h"
#include "support/recordingboxes.h"
#include "support/testenv.h"
#include "sync/restore/applysaved.h"
#include "sync/longoperation.h"
#include "sync/longopservice.h"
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

// A command file of one record per id, ids first..last, each the pattern with %1 the id.
bool WriteRecords(const QString& path, int first, int last, const char* pattern)
{
    QByteArray out;
    for (int id = first; id <= last; ++id) {
        KQSqlCommandInfo c;
        c.SetText(L(pattern).arg(id));
        if (c.AppendTo(out) != 1)
            return false;
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(out) == out.size();
}

// One INSERT record per id.
bool WriteInserts(const QString& path, int first, int last)
{
    return WriteRecords(path, first, last, "INSERT INTO kq123_r (id, v) VALUES (%1, 'r%1')");
}

std::optional<std::int64_t> Number(KQConnection& c, const QString& sql)
{
    std::optional<std::int64_t> n;
    std::int64_t rows = 0;
    QString error;
    EXPECT_EQ(c.ExecBound(sql, {}, &rows, &error, &n), 1) << error.toStdString();
    return n;
}

// What the last look saw: a state seen once may be gone at a second look.
bool WaitFor(const std::function<bool()>& done, int seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool seen = done();
    while (!seen && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        seen = done();
    }
    return seen;
}

// Asks the stop once the apply has told of `after` commands.
struct StopAfter : KQApplyProgress
{
    KQCompareStop* stop = nullptr;
    int after = 0;
    int told = 0;
    void commandExecuted() override
    {
        if (++told == after)
            stop->request(KQCompareStop::Stop);
    }
};

class RunOutcome : public testing::TestWithParam<TestDbms>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        ASSERT_TRUE(dir.isValid());
        dsn = QString::fromStdString(GetParam().leftDsn);
        ASSERT_EQ(c.Open(dsn), 1);
        ASSERT_EQ(watch.Open(dsn), 1);
        ExecQuiet(*watch.Database(), L("DROP TABLE kq123_r"));
        QString ddl = L("CREATE TABLE kq123_r (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(20))");
        if (GetParam().name == "MariaDB")
            ddl += L(" ENGINE=InnoDB");
        Exec(*watch.Database(), ddl);
    }
    void TearDown() override { ExecQuiet(*watch.Database(), L("DROP TABLE kq123_r")); }
    std::int64_t Rows() { return Number(watch, L("SELECT COUNT(*) FROM kq123_r")).value_or(-1); }
    // Applies the file to the table on a worker and kills the run's session once it waits for
    // the row's lock that `other` holds in its open transaction (the run's own libpq session on
    // PostgreSQL; a statement of the run seen running may be one before the row's); `other`
    // then rolls back. The apply's answer.
    int ApplyKilledWhileItWaits(KQConnection& other, const QString& file, KQSyncOptions& o,
                                KQRunOutcome& outcome, QString* error)
    {
        const bool pg = GetParam().name == "PostgreSQL";
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        KQTableInfo t;
        t.m_connection = &c;
        t.m_name = L("kq123_r");
        KQLongOperationContext context;
        QString sql;
        KQAutoCopyArgs& args = context.args();
        args.firstTable = &t;
        args.secondTable = &t;
        args.file = &f;
        args.errorText = error;
        args.errorStatement = &sql;
        std::atomic<bool> finished{false};
        int result = -1;
        std::thread worker([&] {
            result = KQApplySavedSqlProcedure(args, &o, &context, &outcome);
            finished = true;
        });
        std::optional<long long> victim;
        const bool waits = WaitFor(
            [&] {
                if (!finished)
                    victim = SessionWaitingForALock(watch);
                return finished || victim.has_value();
            },
            30);
        EXPECT_TRUE(waits) << "the run never waited for the row";
        EXPECT_FALSE(finished.load());
        if (victim)
            ExecQuiet(*watch.Database(), pg ? L("SELECT pg_terminate_backend(%1)").arg(*victim)
                                            : L("KILL CONNECTION %1").arg(*victim));
        const bool ended = WaitFor([&] { return finished.load(); }, 30);
        Exec(*other.Database(), L("ROLLBACK"));
        worker.join();
        EXPECT_TRUE(ended) << "the kill did not end the run";
        return result;
    }
    QString Path(const char* name) const { return dir.filePath(L(name)); }

    QString dsn;
    KQConnection c;     // the restore's
    KQConnection watch; // reads the table back, kills the restore's session
    RecordingBoxes boxes;
    QTemporaryDir dir{ProcessTempDir() + QStringLiteral("/outcome-XXXXXX")};
};

// Stop at the tenth command of 2,500: the outcome says stopped, and its count is the table's,
// in every error mode.
TEST_P(RunOutcome, AStoppedRestoreCountsWhatStands)
{
    constexpr int kRecords = 2500;
    const QString file = Path("stop.bsq");
    ASSERT_TRUE(WriteInserts(file, 1, kRecords));
    KQTableInfo t;
    t.m_connection = &c;
    t.m_name = L("kq123_r");
    for (const int mode : {0, 1, 3}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        Exec(*watch.Database(), L("DELETE FROM kq123_r"));
        KQCompareStop stop;
        StopAfter progress;
        progress.stop = &stop;
        progress.after = 10;
        KQSyncOptions o;
        o.errorMode = mode;
        o.stopFlag = &stop;
        o.applyProgress = &progress;
        KQRunOutcome outcome;
        outcome.planned = kRecords;
        QString error, sql;
        EXPECT_EQ(KQApplySavedSql(&t, file, 0, &error, &sql, &o, &outcome), 1)
            << error.toStdString();
        const std::int64_t rows = Rows();
        EXPECT_GE(rows, 10);
        EXPECT_LT(rows, kRecords);
        EXPECT_TRUE(outcome.Stopped());
        EXPECT_TRUE(outcome.standingKnown);
        EXPECT_EQ(outcome.standing, rows);
        EXPECT_EQ(o.synchronizedCount, rows);
        EXPECT_EQ(outcome.Text(), L("stopped: %1 of %2 commands stand; the commands after the "
                                    "stop did not run")
                                      .arg(rows)
                                      .arg(kRecords));
    }
    // A run to the end says finished, with the file's count because every command stands.
    Exec(*watch.Database(), L("DELETE FROM kq123_r"));
    KQSyncOptions o;
    KQRunOutcome outcome;
    outcome.planned = kRecords;
    QString error, sql;
    EXPECT_EQ(KQApplySavedSql(&t, file, 0, &error, &sql, &o, &outcome), 1) << error.toStdString();
    EXPECT_TRUE(outcome.Finished());
    EXPECT_EQ(outcome.standing, kRecords);
    EXPECT_EQ(Rows(), kRecords);
    EXPECT_EQ(outcome.Text(), L("finished: 2500 commands stand"));
}

// The restore's session is killed while a statement of it waits for a row another session
// inserted and has not committed (id 1500; on PostgreSQL inside the second COPY, after a first
// COPY of 1,000 rows went through): the server rolled the run back with the session, so no
// command stands, none is counted, and the text says nothing was applied.
TEST_P(RunOutcome, ASessionKilledBeforeTheCommitStandsForNothing)
{
    const bool pg = GetParam().name == "PostgreSQL";
    if (!pg && GetParam().name != "MariaDB")
        GTEST_SKIP() << "a session another one can kill";
    KQConnection other;
    ASSERT_EQ(other.Open(dsn), 1);
    Exec(*other.Database(), pg ? L("BEGIN") : L("START TRANSACTION"));
    Exec(*other.Database(), L("INSERT INTO kq123_r (id, v) VALUES (1500, 'other')"));
    const QString file = Path("killed.bsq");
    ASSERT_TRUE(WriteInserts(file, 1, 3000));
    QString error;
    KQSyncOptions o;
    o.errorMode = 2;
    KQRunOutcome outcome;
    const int result = ApplyKilledWhileItWaits(other, file, o, outcome, &error);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(o.synchronizedCount, 0);
    EXPECT_TRUE(outcome.Failed());
    EXPECT_TRUE(outcome.standingKnown);
    EXPECT_EQ(outcome.standing, 0);
    EXPECT_TRUE(error.endsWith(L("\r\nNothing was applied: the run was rolled back (the session "
                                 "was lost before the COMMIT, and the server rolls back what a "
                                 "lost session left open).")))
        << error.toStdString();
}

// The same kill while an UPDATE of a saved synchronization waits for a row another session
// changed (id 10 of 20), in every error mode: also where the run would go on after a failure
// ("Ignore Errors", "Up to end"), the lost session ends it, the server's rollback is what it
// reports, and nothing is counted as not known.
TEST_P(RunOutcome, ASessionKilledBeforeTheCommitEndsTheRunInEveryErrorMode)
{
    const bool pg = GetParam().name == "PostgreSQL";
    if (!pg && GetParam().name != "MariaDB")
        GTEST_SKIP() << "a session another one can kill";
    const QString file = Path("updates.bsq");
    ASSERT_TRUE(WriteRecords(file, 1, 20, "UPDATE kq123_r SET v = 'u%1' WHERE id = %1"));
    KQConnection other;
    ASSERT_EQ(other.Open(dsn), 1);
    for (const int mode : {2, 1, 3}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        Exec(*watch.Database(), L("DELETE FROM kq123_r"));
        for (int id = 1; id <= 20; ++id)
            Exec(*watch.Database(), L("INSERT INTO kq123_r (id, v) VALUES (%1, 'r%1')").arg(id));
        if (c.ProbeSession().state != KQSessionProbe::State::Alive) {
            QString why;
            ASSERT_EQ(c.Reopen(&why), 1) << why.toStdString();
        }
        Exec(*other.Database(), pg ? L("BEGIN") : L("START TRANSACTION"));
        Exec(*other.Database(), L("UPDATE kq123_r SET v = 'other' WHERE id = 10"));
        QString error;
        KQSyncOptions o;
        o.errorMode = mode;
        KQRunOutcome outcome;
        const int result = ApplyKilledWhileItWaits(other, file, o, outcome, &error);
        EXPECT_EQ(result, 0);
        // The oracle: no row of the run's stands.
        EXPECT_EQ(Number(watch, L("SELECT COUNT(*) FROM kq123_r WHERE v LIKE 'u%'")),
                  std::optional<std::int64_t>(0));
        EXPECT_EQ(o.synchronizedCount, 0);
        EXPECT_TRUE(outcome.Failed());
        EXPECT_TRUE(outcome.standingKnown);
        EXPECT_EQ(outcome.standing, 0);
        EXPECT_TRUE(error.endsWith(L("\r\nNothing was applied: the run was rolled back (the "
                                     "session was lost before the COMMIT, and the server rolls "
                                     "back what a lost session left open).")))
            << error.toStdString();
        EXPECT_FALSE(error.contains(L("not known"))) << error.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Dbms, RunOutcome, testing::ValuesIn(TestDatabases()),
                         [](const testing::TestParamInfo<TestDbms>& info) {
                             return info.param.name;
                         });

} // namespace
