// Sessions the server ends or stops answering, on the test servers: a round trip tells a session
// that is gone from one that is alive, a reopen gives the connection a new session with the
// settings of the old one (or says why it cannot), and the keep-alive of a waiting schedule
// never holds the thread that ticks it, gives a session that does not answer up at its deadline
// and opens the data source again.

#include "dbtestutil.h"
#include "sessionfaults.h"

#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/connectionsettingnames.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/sessionkeeper.h"
#include "platform/messagebox.h"

#include "support/tracecapture.h"
#include "support/trywait.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

using namespace kqtest;

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}


std::optional<QString> First(KQConnection& c, const QString& sql)
{
    odbc::Statement st(*c.Database());
    std::optional<QString> value;
    if (!odbc::Succeeded(KQQueryFirstText(st, sql, &value)))
        return std::nullopt;
    return value;
}

class Sessions : public testing::TestWithParam<TestDbms>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        dsn = QString::fromStdString(GetParam().leftDsn);
        postgres = GetParam().name == "PostgreSQL";
        // A setting of the data source's own that a new session must have again.
        KQSetConSettingString(dsn + L("_PostConnectCommand_"), L("Command1"),
                              postgres ? L("SET application_name TO 'kq99'")
                                       : L("SET @kq99 := 'kq99'"));
        ASSERT_EQ(c.Open(dsn), 1);
    }
    // The session's own settings: the post-connection command's and UTC.
    void ExpectSessionSettings()
    {
        EXPECT_EQ(First(c, postgres ? L("SHOW application_name") : L("SELECT @kq99")),
                  std::optional<QString>(L("kq99")));
        EXPECT_EQ(First(c, postgres ? L("SHOW TimeZone") : L("SELECT @@session.time_zone")),
                  std::optional<QString>(postgres ? L("UTC") : L("+00:00")));
    }
    bool EndOwnSession()
    {
        return c.ExecDirect(postgres ? L("SELECT pg_terminate_backend(pg_backend_pid())")
                                     : L("KILL CONNECTION CONNECTION_ID()")) == 0;
    }

    SettingsPlace place;
    QString dsn;
    bool postgres = false;
    KQConnection c;
};

// The server ends the session by the session's own statement (the first answer is then the
// server's notice, 57P01 or 1927) or from another session (a restart, an idle cut-off).
TEST_P(Sessions, AnEndedSessionIsToldAndOpenedAgainWithItsSettings)
{
    for (const bool elsewhere : {false, true}) {
        SCOPED_TRACE(elsewhere ? "ended from another session" : "ended by its own statement");
        const long long before = SessionId(c);
        ASSERT_GT(before, 0);
        ASSERT_TRUE(elsewhere ? EndSessionElsewhere(c) : EndOwnSession());
        TraceCapture trace;
        const KQSessionProbe probe = c.ProbeSession();
        EXPECT_EQ(probe.state, KQSessionProbe::State::Gone) << probe.text.toStdString();
        EXPECT_TRUE(probe.text.startsWith(L("["))) << probe.text.toStdString();
        QString error;
        ASSERT_EQ(c.Reopen(&error), 1) << error.toStdString();
        EXPECT_EQ(c.ProbeSession().state, KQSessionProbe::State::Alive);
        EXPECT_NE(SessionId(c), before);
        ExpectSessionSettings();
        const std::string text = trace.Text();
        EXPECT_NE(text.find("Keep alive - DSN '" + dsn.toStdString() + "' - ERROR"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("Reopen connection - DSN '" + dsn.toStdString() + "' - SUCCESS"),
                  std::string::npos)
            << text;
    }
    // A statement that fails on a live session leaves it alive.
    QString error;
    EXPECT_EQ(c.ExecDirect(L("SELECT * FROM kq99_no_such_table"), &error), 0);
    EXPECT_EQ(c.ProbeSession().state, KQSessionProbe::State::Alive);
}

TEST_P(Sessions, AReopenThatCannotConnectSaysWhyAndCanBeTriedAgain)
{
    ASSERT_TRUE(EndSessionElsewhere(c));
    UnreachableDataSource away(dsn, !postgres);
    ASSERT_TRUE(away.Moved());
    QString error;
    EXPECT_EQ(c.Reopen(&error), 0);
    EXPECT_TRUE(error.startsWith(UnreachableDataSource::RefusedText(!postgres))) << error.toStdString();
    EXPECT_EQ(c.m_reopenError, error);
    EXPECT_EQ(c.IsOpen(), 0);
    // The connection keeps what it learned and opens once the server can be reached.
    away.Restore();
    ASSERT_EQ(c.Reopen(&error), 1) << error.toStdString();
    EXPECT_TRUE(c.m_reopenError.isEmpty());
    ExpectSessionSettings();
}

// ---- the keep-alive of a waiting schedule -------------------------------------------------

TEST_P(Sessions, TheKeeperOpensSessionsTheServerEndedAgain)
{
    KQConnection right;
    ASSERT_EQ(right.Open(QString::fromStdString(GetParam().rightDsn)), 1);
    KQSessionKeeper keeper({&c, &right, &c, nullptr});
    keeper.Tick();
    KQ_TRY_EXPECT_TRUE((keeper.Collect(), !keeper.Busy()));
    EXPECT_TRUE(keeper.LostTexts().isEmpty()) << keeper.LostTexts().toStdString();
    ASSERT_TRUE(EndSessionElsewhere(c));
    ASSERT_TRUE(EndSessionElsewhere(right));
    TraceCapture trace;
    keeper.Tick();
    // While the round runs, the sessions are the workers'.
    EXPECT_TRUE(keeper.Busy());
    KQ_TRY_EXPECT_TRUE((keeper.Collect(), !keeper.Busy()));
    EXPECT_TRUE(keeper.LostTexts().isEmpty()) << keeper.LostTexts().toStdString();
    QString error;
    EXPECT_EQ(c.ExecDirect(L("SELECT 1"), &error), 1) << error.toStdString();
    EXPECT_EQ(right.ExecDirect(L("SELECT 1"), &error), 1) << error.toStdString();
    ExpectSessionSettings();
    EXPECT_NE(trace.Text().find("Reopen connection - DSN '" + dsn.toStdString() + "' - SUCCESS"),
              std::string::npos);
}

TEST_P(Sessions, TheKeeperTellsASessionItCannotOpenAgain)
{
    KQSessionKeeper keeper({&c});
    ASSERT_TRUE(EndSessionElsewhere(c));
    {
        UnreachableDataSource away(dsn, !postgres);
        ASSERT_TRUE(away.Moved());
        keeper.CheckNow();
        EXPECT_FALSE(keeper.Busy());
        const QString lost = keeper.LostText(&c);
        EXPECT_TRUE(lost.startsWith(L("The connection to the data source '") + dsn +
                                    L("' is lost: ") +
                                    UnreachableDataSource::RefusedText(!postgres)))
            << lost.toStdString();
        EXPECT_EQ(c.IsOpen(), 0);
    }
    // Before a run the next attempt is made at once.
    keeper.CheckNow();
    EXPECT_TRUE(keeper.LostText(&c).isEmpty()) << keeper.LostText(&c).toStdString();
    EXPECT_EQ(c.IsOpen(), 1);
}

// A backend that does not answer (stopped): the ticks never wait for it, the round trip is given
// up at the deadline (the data source's query timeout, here 1 second), no round starts while its
// worker still waits, and once the backend goes on (the worker then frees the old session) the
// data source is opened on a new session.
TEST_P(Sessions, AServerThatDoesNotAnswerNeverHoldsTheTicks)
{
    if (!postgres)
        GTEST_SKIP() << "a backend of its own to stop";
    c.Database()->setQueryTimeout(1);
    const long long before = SessionId(c);
    KQSessionKeeper keeper({&c});
    StoppedBackend stopped(c, std::chrono::seconds(30));
    ASSERT_TRUE(stopped.Stopped());
    TraceCapture trace;
    QElapsedTimer clock;
    clock.start();
    bool timerFired = false;
    QTimer::singleShot(300, [&timerFired] { timerFired = true; });
    // CheckNow waits for the round in a local event loop: timers go on meanwhile.
    keeper.CheckNow();
    EXPECT_TRUE(timerFired);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(KQSessionKeeper::AbandonedWorkers(), 1);
    EXPECT_EQ(c.IsOpen(), 0);
    EXPECT_TRUE(keeper.LostText(&c).contains(L("did not answer within 1 seconds")))
        << keeper.LostText(&c).toStdString();
    // The ticks of a waiting schedule: none of them waits, and none starts a second round.
    qint64 longestTick = 0;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer tick;
        tick.start();
        keeper.Tick();
        longestTick = std::max(longestTick, tick.elapsed());
        EXPECT_FALSE(keeper.Busy());
        QTest::qWait(100);
    }
    EXPECT_LT(longestTick, 500);
    EXPECT_EQ(KQSessionKeeper::AbandonedWorkers(), 1);
    // The backend goes on: the worker ends, and the next ticks open the data source again.
    stopped.Resume();
    KQ_TRY_EXPECT_TRUE(KQSessionKeeper::AbandonedWorkers() == 0);
    for (int i = 0; i < 50; ++i) {
        keeper.Tick();
        QTest::qWait(100);
        keeper.Settle();
        if (c.IsOpen())
            break;
    }
    QString error;
    ASSERT_EQ(c.ExecDirect(L("SELECT 1"), &error), 1) << error.toStdString();
    EXPECT_NE(SessionId(c), before);
    EXPECT_NE(trace.Text().find("did not answer within 1 seconds"), std::string::npos)
        << trace.Text();
}

// ---- a server that accepts and never answers ----------------------------------------------

// Runs the call on this thread: whether it ended within the limit. A call still waiting then is
// let go by a watchdog that closes the server's connections.
bool EndsWithin(int limitMs, SilentServer& server, const std::function<void()>& call)
{
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    bool fired = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> hold(lock);
        if (!ended.wait_for(hold, std::chrono::milliseconds(limitMs), [&] { return done; })) {
            fired = true;
            server.Close();
        }
    });
    call();
    {
        const std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    ended.notify_all();
    watchdog.join();
    return !fired;
}

// Open, reopen and a second session each give up at the data source's connect time-out (here
// 2 seconds) with the driver's reason, on a server that takes the connection and never says a
// word; the connection opens again once the server is back.
TEST_P(Sessions, EveryConnectToAServerThatNeverAnswersEndsAtItsTimeOut)
{
    ASSERT_TRUE(KQSetConSettingInt(dsn, kqcon::kConnectTimeout, 2));
    KQConnection d;
    ASSERT_EQ(d.Open(dsn), 1);
    EXPECT_EQ(d.m_connectTimeout, 2);
    KQConnection second;
    ASSERT_EQ(second.Open(dsn), 1);
    ASSERT_TRUE(EndSessionElsewhere(d));
    struct Road
    {
        const char* name;
        std::function<bool(QString*)> connect; // true when it connected
    };
    KQConnection fresh;
    const Road roads[] = {
        {"open",
         [&](QString*) {
             KQLoggingMessageBoxService boxes;
             const KQThreadMessageBoxScope unattended(&boxes);
             return fresh.Open(dsn) == 1;
         }},
        {"reopen", [&](QString* why) { return d.Reopen(why) == 1; }},
        {"second session", [&](QString* why) { return second.OpenCompanion(why) != nullptr; }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        SilentServer silent;
        ASSERT_GT(silent.Port(), 0);
        UnreachableDataSource away(dsn, !postgres, silent.Port());
        ASSERT_TRUE(away.Moved());
        QString why;
        bool connected = true;
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(EndsWithin(20000, silent, [&] { connected = road.connect(&why); }));
        EXPECT_FALSE(connected);
        EXPECT_LT(clock.elapsed(), 12000);
        if (std::string(road.name) != "open") {
            EXPECT_FALSE(why.isEmpty());
        }
        EXPECT_GT(silent.Accepted(), 0);
    }
    QString error;
    EXPECT_EQ(d.Reopen(&error), 1) << error.toStdString();
}

// The keep-alive of a waiting schedule on such a server: a round given up at its deadline (the
// query timeout, 1 second) is not followed by another while its worker still waits, so threads
// and descriptors stay bounded however long the ticks go on.
TEST_P(Sessions, TheKeeperGathersNoWorkersOnAServerThatNeverAnswers)
{
    ASSERT_TRUE(KQSetConSettingInt(dsn, kqcon::kConnectTimeout, 3));
    KQConnection d;
    ASSERT_EQ(d.Open(dsn), 1);
    d.Database()->setQueryTimeout(1);
    ASSERT_TRUE(EndSessionElsewhere(d));
    SilentServer silent;
    UnreachableDataSource away(dsn, !postgres, silent.Port());
    ASSERT_TRUE(away.Moved());
    const int threads = ThreadCount();
    const int descriptors = DescriptorCount();
    int mostThreads = threads;
    int mostDescriptors = descriptors;
    int mostWaiting = 0;
    {
        KQSessionKeeper keeper({&d});
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 6000) {
            keeper.Tick();
            QTest::qWait(100);
            mostThreads = std::max(mostThreads, ThreadCount());
            mostDescriptors = std::max(mostDescriptors, DescriptorCount());
            mostWaiting = std::max(mostWaiting, silent.Open());
        }
        EXPECT_FALSE(keeper.LostText(&d).isEmpty());
    }
    // One worker at a time, with its socket and the server's end of it.
    EXPECT_LE(mostThreads - threads, 1);
    EXPECT_LE(mostDescriptors - descriptors, 4);
    EXPECT_LE(mostWaiting, 1);
    // The worker left waiting at the keeper's end gives up at the connect time-out.
    KQ_TRY_EXPECT_TRUE(KQSessionKeeper::AbandonedWorkers() == 0);
    EXPECT_EQ(d.IsOpen(), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, Sessions, testing::ValuesIn(SessionServers()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
