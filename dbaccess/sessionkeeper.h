#pragma once
// Keeps the sessions of a waiting schedule alive without the user-interface thread ever waiting
// on a server: each connection's round trip ("SELECT 1") runs on a worker of its own, one at a
// time per connection, on the session lent to it (KQConnection::LendSession), so that nothing
// else can use the connection meanwhile. A session the server ended is opened again on the
// worker. A round trip that has not come back by its deadline counts as lost: the worker is
// left to end by itself with the session it holds (it frees it then), and the connection is
// opened again on a new session.
//
// The deadline is the data source's query timeout when that is 1 to 30 seconds, else 30
// seconds; a reopen that failed is tried again no sooner than one deadline later (at once
// before a run). No round starts on a connection while the worker of its last round, given up,
// still waits in its call: at most one worker per connection waits on a server at any time.
// Every reopen waits for the server no longer than the data source's connect time-out.

#include "kqdbaccess_export.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class KQConnection;

class KQDBACCESS_EXPORT KQSessionKeeper
{
public:
    // The connections (null entries and repeats are left out) must outlive the keeper.
    explicit KQSessionKeeper(std::vector<KQConnection*> connections);
    // Never waits: a round still under way is given up as after its deadline.
    ~KQSessionKeeper();
    KQSessionKeeper(const KQSessionKeeper&) = delete;
    KQSessionKeeper& operator=(const KQSessionKeeper&) = delete;

    // A tick of the waiting schedule (user-interface thread, never blocks): takes the rounds
    // that ended, gives up those past their deadline, and starts a round on every connection
    // that has none.
    void Tick();
    // Takes the rounds that ended and gives up those past their deadline, starting none.
    void Collect();
    // Waits, in a local event loop, for the rounds under way to end or be given up; then every
    // connection is the caller's again.
    void Settle();
    // Before a run: a round on every connection (a session found gone, or given up before, is
    // opened again at once), waited for in a local event loop, so that the program goes on
    // answering; afterwards every connection is the caller's again.
    void CheckNow();
    // A round is under way on some connection (its session is the worker's).
    bool Busy() const;

    // What the last round found on each connection, in the constructor's order: empty while
    // its session is usable, otherwise "The connection to the data source '<name>' is lost: "
    // and the driver's text (or that the server did not answer in time).
    QString LostText(const KQConnection* connection) const;
    // Every such text of the connections, one a line.
    QString LostTexts() const;

    // Round trips given up at their deadline whose workers have not ended yet (process-wide).
    static int AbandonedWorkers();

    // For a run's own thread: the round a keeper would run on the connection (a round trip
    // when its session is open and not marked lost, then a reopen where the session is closed
    // or gone), on a worker, waited for until it ends, its call outlasts its deadline (the
    // keeper's, or the connect time-out and 5 seconds when that is longer) or stopped()
    // answers true (asked every 20 ms); a round given up leaves the connection closed, to be
    // opened again later, and its worker ends by itself. Empty when the session is usable, else
    // why not ("The connection to the data source '<name>' is lost: ..."); *reopened tells
    // whether a new session was opened.
    static QString RecoverUnlessStopped(KQConnection* connection,
                                        const std::function<bool()>& stopped, bool* reopened);

private:
    struct Watch;
    void StartRound(Watch& watch, bool force);
    std::vector<std::unique_ptr<Watch>> m_watches;
};
