#include "dbaccess/sessionkeeper.h"

#include "core/appcontext.h"
#include "dbaccess/connection.h"

#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> g_abandoned{0};

qint64 NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               Clock::now().time_since_epoch())
        .count();
}

// One round on one connection: its lent session, what the worker found, and the handshake
// between the worker and the keeper (done and abandoned are decided under the lock, so exactly
// one of them happens).
struct Round
{
    std::mutex lock;
    bool done = false;
    bool abandoned = false;
    bool reopenAllowed = false;
    // The worker's alone while the round runs; the keeper takes it back once it is done.
    std::unique_ptr<KQConnection> lent;
    // When the driver call under way began (steady milliseconds), -1 between calls.
    std::atomic<qint64> callStarted{-1};
    QString lostText;
    bool reopenFailed = false;
    bool reopened = false;
    // Set by a worker whose round was given up, once its call has come back and the session
    // it held is freed.
    std::atomic<bool> ended{false};
};

// Whether the worker goes on after a call: false when the keeper gave the round up meanwhile,
// the worker then freeing the session it holds.
bool Continue(Round& round)
{
    round.callStarted.store(-1);
    {
        const std::lock_guard<std::mutex> hold(round.lock);
        if (!round.abandoned)
            return true;
    }
    round.lent.reset();
    g_abandoned.fetch_sub(1);
    round.ended.store(true);
    return false;
}

// The deadline of a round trip on the connection: its query timeout when that is 1 to 30
// seconds, else 30.
qint64 RoundDeadlineMs(const KQConnection& c)
{
    const int timeout = c.Database() ? c.Database()->queryTimeout() : 0;
    return (timeout >= 1 && timeout <= 30 ? timeout : 30) * 1000LL;
}

void RunRound(const std::shared_ptr<Round>& round)
{
    KQConnection& c = *round->lent;
    const QString name = c.m_dataSourceName;
    bool reopen = !c.IsOpen() || c.m_connectionLost;
    if (!reopen) {
        round->callStarted.store(NowMs());
        const KQSessionProbe probe = c.ProbeSession();
        if (!Continue(*round))
            return;
        reopen = probe.state == KQSessionProbe::State::Gone;
        if (reopen)
            round->lostText = KQLostSessionText(name, probe.text);
    }
    if (reopen && round->reopenAllowed) {
        round->callStarted.store(NowMs());
        QString error;
        const int opened = c.Reopen(&error);
        if (!Continue(*round))
            return;
        round->reopenFailed = !opened;
        round->reopened = opened != 0;
        round->lostText = opened ? QString() : KQLostSessionText(name, error);
    } else if (reopen && round->lostText.isEmpty()) {
        round->lostText = KQLostSessionText(name, c.m_reopenError.isEmpty()
                                                    ? QStringLiteral("the session is closed")
                                                    : c.m_reopenError);
        round->reopenFailed = true;
    }
    const std::lock_guard<std::mutex> hold(round->lock);
    round->done = true;
}

} // namespace

struct KQSessionKeeper::Watch
{
    KQConnection* connection = nullptr;
    std::shared_ptr<Round> round;
    std::thread thread;
    // The last round given up at its deadline, while its worker still waits in its call: no
    // round starts on the connection before it has come back (a server that accepts and never
    // answers would otherwise gather a waiting worker and its sockets at every tick).
    std::shared_ptr<Round> hanging;
    qint64 deadlineMs = 30000;
    QString lostText;
    qint64 nextReopenMs = 0;
    bool givenUp = false; // the last round was given up at its deadline
};

KQSessionKeeper::KQSessionKeeper(std::vector<KQConnection*> connections)
{
    for (KQConnection* c : connections) {
        if (!c || std::any_of(m_watches.begin(), m_watches.end(),
                              [c](const auto& w) { return w->connection == c; }))
            continue;
        auto watch = std::make_unique<Watch>();
        watch->connection = c;
        m_watches.push_back(std::move(watch));
    }
}

KQSessionKeeper::~KQSessionKeeper()
{
    Collect();
    for (auto& w : m_watches) {
        if (!w->round)
            continue;
        // The connection stays closed with its fields and can be reopened by whoever uses it
        // next; the worker frees the session when its call ends.
        bool wasDone = false;
        {
            const std::lock_guard<std::mutex> hold(w->round->lock);
            wasDone = w->round->done;
            if (!wasDone) {
                w->round->abandoned = true;
                g_abandoned.fetch_add(1);
            }
        }
        if (wasDone) {
            w->thread.join();
            w->connection->TakeSessionBack(*w->round->lent);
        } else {
            w->thread.detach();
            w->connection->m_reopenError =
                QStringLiteral("the session was given up while it waited for the server");
        }
    }
}

void KQSessionKeeper::StartRound(Watch& w, bool force)
{
    if (w.round)
        return;
    if (w.hanging) {
        if (!w.hanging->ended.load())
            return;
        w.hanging.reset();
    }
    KQConnection* c = w.connection;
    // A connection nobody opened, or one closed on purpose, is not the keeper's to open.
    if (!c->IsOpen() && w.lostText.isEmpty() && c->m_reopenError.isEmpty())
        return;
    const qint64 now = NowMs();
    const bool reopenAllowed = force || now >= w.nextReopenMs;
    if (!c->IsOpen() && !reopenAllowed)
        return;
    w.deadlineMs = RoundDeadlineMs(*c);
    auto round = std::make_shared<Round>();
    round->reopenAllowed = reopenAllowed;
    round->lent = c->LendSession();
    w.round = round;
    w.thread = std::thread([round] { RunRound(round); });
}

void KQSessionKeeper::Collect()
{
    const qint64 now = NowMs();
    for (auto& w : m_watches) {
        if (!w->round)
            continue;
        Round& r = *w->round;
        bool done = false;
        bool abandon = false;
        {
            const std::lock_guard<std::mutex> hold(r.lock);
            done = r.done;
            const qint64 started = r.callStarted.load();
            if (!done && started >= 0 && now - started > w->deadlineMs) {
                r.abandoned = true;
                abandon = true;
                g_abandoned.fetch_add(1);
            }
        }
        if (done || abandon)
            w->givenUp = abandon;
        if (done) {
            w->thread.join();
            w->connection->TakeSessionBack(*r.lent);
            w->lostText = r.lostText;
            if (r.reopenFailed)
                w->nextReopenMs = now + w->deadlineMs;
            w->round.reset();
        } else if (abandon) {
            w->thread.detach();
            const QString why = QStringLiteral("the server did not answer within %1 seconds")
                                    .arg(w->deadlineMs / 1000);
            KQTrace("Keep alive - DSN '%s' - ERROR - %s; the session is given up\n",
                    w->connection->m_dataSourceName.toUtf8().constData(),
                    why.toUtf8().constData());
            w->lostText = KQLostSessionText(w->connection->m_dataSourceName, why);
            w->connection->m_reopenError = why;
            // Opened again on a new session at the first round after the worker has come back.
            w->nextReopenMs = now;
            w->hanging = w->round;
            w->round.reset();
        }
    }
}

void KQSessionKeeper::Tick()
{
    Collect();
    for (auto& w : m_watches)
        StartRound(*w, false);
}

bool KQSessionKeeper::Busy() const
{
    return std::any_of(m_watches.begin(), m_watches.end(),
                       [](const auto& w) { return w->round != nullptr; });
}

void KQSessionKeeper::Settle()
{
    Collect();
    if (!Busy())
        return;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
        Collect();
        if (!Busy())
            loop.quit();
    });
    poll.start();
    loop.exec();
}

void KQSessionKeeper::CheckNow()
{
    Settle();
    for (auto& w : m_watches)
        StartRound(*w, true);
    Settle();
    // A round given up at its deadline left its connection closed: one more try on a new
    // session.
    for (auto& w : m_watches)
        if (w->givenUp)
            StartRound(*w, true);
    Settle();
}

QString KQSessionKeeper::LostText(const KQConnection* connection) const
{
    for (const auto& w : m_watches)
        if (w->connection == connection)
            return w->lostText;
    return {};
}

QString KQSessionKeeper::LostTexts() const
{
    QStringList texts;
    for (const auto& w : m_watches)
        if (!w->lostText.isEmpty())
            texts << w->lostText;
    return texts.join(QLatin1Char('\n'));
}

int KQSessionKeeper::AbandonedWorkers()
{
    return g_abandoned.load();
}

QString KQSessionKeeper::RecoverUnlessStopped(KQConnection* c,
                                              const std::function<bool()>& stopped,
                                              bool* reopened)
{
    *reopened = false;
    const qint64 deadlineMs =
        std::max(RoundDeadlineMs(*c), (c->m_connectTimeout + 5) * 1000LL);
    auto round = std::make_shared<Round>();
    round->reopenAllowed = true;
    round->lent = c->LendSession();
    std::thread worker([round] { RunRound(round); });
    QString why;
    for (;;) {
        {
            const std::lock_guard<std::mutex> hold(round->lock);
            if (round->done)
                break;
            // Given up only inside a call: between calls the worker goes on by itself.
            const qint64 started = round->callStarted.load();
            const bool late = started >= 0 && NowMs() - started > deadlineMs;
            if (started >= 0 && (late || (stopped && stopped()))) {
                round->abandoned = true;
                g_abandoned.fetch_add(1);
                why = late ? QStringLiteral("the server did not answer within %1 seconds")
                                 .arg(deadlineMs / 1000)
                           : QStringLiteral("the run was stopped while it waited for the server");
            }
        }
        if (!why.isEmpty()) {
            worker.detach();
            KQTrace("Session check - DSN '%s' - ERROR - %s; the session is given up\n",
                    c->m_dataSourceName.toUtf8().constData(), why.toUtf8().constData());
            c->m_reopenError = why;
            return KQLostSessionText(c->m_dataSourceName, why);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    worker.join();
    c->TakeSessionBack(*round->lent);
    *reopened = round->reopened;
    return round->lostText;
}
