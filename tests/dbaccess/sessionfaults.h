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
    // port: where the data source then points (default 1, where nothing listens).
    UnreachableDataSource(const QString& dataSourceName, bool mariaDb, int port = 1);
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

// A server on 127.0.0.1 that accepts every connection and never answers (a hung server whose
// system still takes connections): what a client sends is read and dropped, a connection the
// client closes is closed. Every connection is closed when the object goes, so that a client
// still waiting then ends.
class SilentServer
{
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int Port() const { return m_port; }
    // Connections accepted so far, and those still open.
    int Accepted() const { return m_accepted.load(); }
    int Open() const { return m_open.load(); }
    // Closes every connection (and stops taking new ones).
    void Close();

private:
    int m_listener = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_open{0};
    std::thread m_thread;
};

// The process's threads and open file descriptors (/proc/self).
int ThreadCount();
int DescriptorCount();

} // namespace kqtest
