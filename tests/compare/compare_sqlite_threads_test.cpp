// The data comparison never uses one SQLite connection on two threads at once: the multi-thread
// mode that KQSqliteStartup sets (no mutex per connection) depends on it. This program runs the
// SQLite library in serialized mode instead, with mutexes of its own around SQLite's that count
// every time a thread finds a connection's mutex held by another thread, and runs comparisons
// in every arrangement that uses threads: two connections (each side read by a fetching thread
// and a reader, counts and opens at once), one connection, the silent comparison and stops at
// moments spread over runs. Not one connection mutex may be found held.

#include "../dbaccess/dbtestutil.h"
#include "describe.h"

#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "dbaccess/connection.h"

#include "support/recordingboxes.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace kqtest;

namespace {

// A connection's mutex is SQLite's only recursive one (held through every call on the
// connection); the others are the library's own.
struct Watched
{
    sqlite3_mutex* real = nullptr;
    int type = 0;
};

sqlite3_mutex_methods g_real{};
Watched g_static[SQLITE_MUTEX_STATIC_VFS3 + 1];
std::atomic<long long> g_entered{0};   // connection mutexes entered
std::atomic<long long> g_contended{0}; // ... that another thread held

Watched* W(sqlite3_mutex* m)
{
    return reinterpret_cast<Watched*>(m);
}

int Init()
{
    const int rc = g_real.xMutexInit();
    for (int type = SQLITE_MUTEX_STATIC_MAIN; type <= SQLITE_MUTEX_STATIC_VFS3; ++type)
        g_static[type] = {g_real.xMutexAlloc(type), type};
    return rc;
}

int End()
{
    return g_real.xMutexEnd();
}

sqlite3_mutex* Alloc(int type)
{
    if (type >= SQLITE_MUTEX_STATIC_MAIN && type <= SQLITE_MUTEX_STATIC_VFS3)
        return reinterpret_cast<sqlite3_mutex*>(&g_static[type]);
    sqlite3_mutex* real = g_real.xMutexAlloc(type);
    return real ? reinterpret_cast<sqlite3_mutex*>(new Watched{real, type}) : nullptr;
}

void Free(sqlite3_mutex* m)
{
    g_real.xMutexFree(W(m)->real);
    delete W(m);
}

void Enter(sqlite3_mutex* m)
{
    if (W(m)->type == SQLITE_MUTEX_RECURSIVE) {
        ++g_entered;
        if (g_real.xMutexTry(W(m)->real) == SQLITE_OK)
            return;
        ++g_contended;
    }
    g_real.xMutexEnter(W(m)->real);
}

int Try(sqlite3_mutex* m)
{
    return g_real.xMutexTry(W(m)->real);
}

void Leave(sqlite3_mutex* m)
{
    g_real.xMutexLeave(W(m)->real);
}

int Held(sqlite3_mutex* m)
{
    return g_real.xMutexHeld(W(m)->real);
}

int NotHeld(sqlite3_mutex* m)
{
    return g_real.xMutexNotheld(W(m)->real);
}

// Before main, and so before KQSqliteStartup, whose settings then fail harmlessly: SQLite's own
// mutexes (set up by a first start), serialized mode, and ours around them.
const bool g_watching = [] {
    sqlite3_initialize();
    sqlite3_shutdown();
    sqlite3_config(SQLITE_CONFIG_GETMUTEX, &g_real);
    if (!g_real.xMutexAlloc || !g_real.xMutexTry)
        return false;
    sqlite3_mutex_methods ours{Init,
                               End,
                               Alloc,
                               Free,
                               Enter,
                               Try,
                               Leave,
                               g_real.xMutexHeld ? Held : nullptr,
                               g_real.xMutexNotheld ? NotHeld : nullptr};
    return sqlite3_config(SQLITE_CONFIG_SERIALIZED) == SQLITE_OK &&
           sqlite3_config(SQLITE_CONFIG_MUTEX, &ours) == SQLITE_OK &&
           sqlite3_initialize() == SQLITE_OK;
}();

constexpr int kRows = 30000;

class SqliteThreads : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_watching);
        ASSERT_TRUE(TestDatabasesConfigured());
        const TestDbms* lite = nullptr;
        for (const TestDbms& d : TestDatabases())
            if (d.name == "SQLite")
                lite = &d;
        if (!lite)
            GTEST_SKIP() << "needs SQLite";
        ASSERT_EQ(left.Open(QString::fromStdString(lite->leftDsn)), 1);
        ASSERT_EQ(right.Open(QString::fromStdString(lite->rightDsn)), 1);
        // Each side holds kRows rows; the right one differs in every 100th value, and each
        // lacks a row the other has.
        for (KQConnection* c : {&left, &right})
            for (const QString& t : {QStringLiteral("kq18t_a"), QStringLiteral("kq18t_b")}) {
                ExecQuiet(*c->Database(), QStringLiteral("DROP TABLE ") + t);
                Exec(*c->Database(),
                     QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, v "
                                    "VARCHAR(40), x DOUBLE, d TIMESTAMP)")
                         .arg(t));
                const bool r = c == &right || t.endsWith(QLatin1Char('b'));
                Exec(*c->Database(),
                     QStringLiteral("INSERT INTO %1 WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL "
                                    "SELECT g + 1 FROM s WHERE g < %2) SELECT g, 'value ' || "
                                    "(g + %3 * (g % 100 = 0)), g * 0.25, datetime('2024-01-01', "
                                    "'+' || g || ' minutes') FROM s WHERE g <> %4")
                         .arg(t)
                         .arg(kRows)
                         .arg(r ? 1 : 0)
                         .arg(r ? 7 : 9));
            }
    }

    void TearDown() override
    {
        for (KQConnection* c : {&left, &right})
            for (const char* t : {"DROP TABLE kq18t_a", "DROP TABLE kq18t_b"})
                if (c->IsOpen())
                    ExecQuiet(*c->Database(), QString::fromLatin1(t));
    }

    // The display run of two tables; a stop from another thread after `stopAfter` when given.
    KQCompareOutcome Run(KQConnection* l, const QString& lt, KQConnection* r, const QString& rt,
                         std::chrono::microseconds stopAfter = {})
    {
        const QStringList fields{QStringLiteral("id"), QStringLiteral("v"), QStringLiteral("x"),
                                 QStringLiteral("d")};
        KQTableInfo a, b;
        DescribeTable(a, l, lt, fields, QStringLiteral("id"));
        DescribeTable(b, r, rt, fields, QStringLiteral("id"));
        const KQDataCompareJob job{&a, &b, {}, 0};
        AtomicCompareProgress progress;
        KQCompareStop stop;
        KQDataCompareResult result;
        std::thread stopper;
        if (stopAfter.count())
            stopper = std::thread([&] {
                std::this_thread::sleep_for(stopAfter);
                stop.request(KQCompareStop::Stop);
            });
        try {
            KQRunDataComparison(job, progress, stop, result);
        } catch (const KQException& e) {
            ADD_FAILURE() << e.GetText().toStdString() << " " << e.GetDetail().toStdString();
        }
        if (stopper.joinable())
            stopper.join();
        if (!stopAfter.count()) {
            EXPECT_EQ(result.outcome, KQCompareOutcome::Complete);
            EXPECT_EQ(result.different, kRows / 100);
            EXPECT_EQ(result.leftOnly, 1);
            EXPECT_EQ(result.rightOnly, 1);
        }
        return result.outcome;
    }

    RecordingBoxes boxes;
    KQConnection left;
    KQConnection right;
};

// The watch sees what it watches for: two threads running queries on one connection at once.
TEST_F(SqliteThreads, TheWatchSeesOneConnectionOnTwoThreads)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(":memory:", &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                              nullptr),
              SQLITE_OK);
    const long long before = g_contended;
    auto work = [db] {
        for (int i = 0; i < 20; ++i)
            sqlite3_exec(db,
                         "WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE "
                         "g < 20000) SELECT count(*) FROM s",
                         nullptr, nullptr, nullptr);
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    sqlite3_close(db);
    EXPECT_GT(g_contended - before, 0);
}

TEST_F(SqliteThreads, NoConnectionIsUsedByTwoThreadsAtOnce)
{
    const long long entered = g_entered, contended = g_contended;
    // Two connections: counts and opens at once, a fetching thread and a reader per side.
    EXPECT_EQ(Run(&left, QStringLiteral("kq18t_a"), &right, QStringLiteral("kq18t_a")),
              KQCompareOutcome::Complete);
    // One connection: both sides read in turn on the comparison's thread.
    EXPECT_EQ(Run(&left, QStringLiteral("kq18t_a"), &left, QStringLiteral("kq18t_b")),
              KQCompareOutcome::Complete);
    // The silent comparison stops at its first difference, with threads still reading.
    {
        const QStringList fields{QStringLiteral("id"), QStringLiteral("v")};
        KQTableInfo a, b;
        DescribeTable(a, &left, QStringLiteral("kq18t_a"), fields, QStringLiteral("id"));
        DescribeTable(b, &right, QStringLiteral("kq18t_a"), fields, QStringLiteral("id"));
        QString error;
        EXPECT_EQ(KQCompareDataSilent(&a, &b, KQComparisonOptions{}, nullptr, nullptr, &error), 0)
            << error.toStdString();
    }
    // Stops at moments over the whole run, on two connections and on one.
    for (int i = 0; i < 12; ++i) {
        const std::chrono::microseconds at(500 + i * 4000);
        Run(&left, QStringLiteral("kq18t_a"), &right, QStringLiteral("kq18t_a"), at);
        Run(&left, QStringLiteral("kq18t_a"), &left, QStringLiteral("kq18t_b"), at);
    }
    EXPECT_GT(g_entered - entered, kRows) << "the drivers' connections were not watched";
    EXPECT_EQ(g_contended - contended, 0) << "a connection was found in use by another thread";
}

} // namespace
