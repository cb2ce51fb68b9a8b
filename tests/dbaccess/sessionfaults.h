#pragma once
// Faults of a session on the test servers, as a restart, an idle cut-off or a hung server makes
// them: the session ended by the server from another session, a PostgreSQL backend stopped
// (only the test's own session's), and a data source that can no longer be reached.

#include "support/testenv.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

class KQConnection;

namespace kqtest {

// The test DBMSs with a server whose sessions can end: PostgreSQL and MariaDB.
std::vector<TestDbms> SessionServers();

// The server's id of the connection's session (pg_backend_pid(), CONNECTION_ID()); -1 when it
// cannot be read.
long long SessionId(KQConnection& connection);

// Ends the connection's session from a second session of the same data source
// (pg_terminate_backend, KILL CONNECTION). True when the server took the order.
bool EndSessionElsewhere(KQConnection& connection);

// The server's id of a session of the connection's database, not the connection's own, that
// waits for a lock (PostgreSQL's wait event; on MariaDB a statement running for over a
// second); none when no session waits. A statement only seen running may end before it waits.
std::optional<long long> SessionWaitingForALock(KQConnection& watch);

// Stops the PostgreSQL backend of the connection's session (SIGSTOP) and lets it go again
// (SIGCONT) when the object goes, also when the test fails; with resumeAfter, at the latest
// then, so that a program that waits on it ends. The test servers are shared: only the test's
// own session's backend is ever stopped.
class StoppedBackend
{
public:
    explicit StoppedBackend(KQConnection& connection,
                            std::chrono::seconds resumeAfter = std::chrono::seconds(0));
    ~StoppedBackend();
    StoppedBackend(const StoppedBackend&) = delete;
    StoppedBackend& operator=(const StoppedBackend&) = delete;

    bool Stopped() const { return m_pid > 0; }
    void Resume();

private:
    long long m_pid = -1;
    std::atomic<bool> m_resumed{false};
    std::thread m_watchdog;
};

// The data source's port in the process's user odbc.ini moved to one where nothing listens, so
// that a new session cannot be opened, until Restore or the object's end.
class UnreachableDataSource
{
public:
    UnreachableDataSource(const QString& dataSourceName, bool mariaDb);
    ~UnreachableDataSource();
    UnreachableDataSource(const UnreachableDataSource&) = delete;
    UnreachableDataSource& operator=(const UnreachableDataSource&) = delete;

    bool Moved() const { return !m_port.isEmpty(); }
    void Restore();
    // How the driver's text of a refused connection begins: psqlODBC answers class 08, MariaDB
    // Connector/ODBC HY000 with the client library's "Can't connect".
    static QString RefusedText(bool mariaDb)
    {
        return mariaDb ? QStringLiteral("[HY000] Can't connect to server")
                       : QStringLiteral("[08");
    }

private:
    QString m_dsn;
    QString m_key;
    QString m_port;
};

} // namespace kqtest
