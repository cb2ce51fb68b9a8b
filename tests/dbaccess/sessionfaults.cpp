/*
 * Makes database sessions fail on purpose and measures what the failure leaves behind. A session
 * is found by the id the server gives it, then ended through a second connection or, on
 * PostgreSQL, frozen by a signal to its backend process. Connecting fails when the port in the
 * user's data source is rewritten, either to one that refuses or to a local listener that accepts
 * and stays silent. The objects that change something outside the test put it back in their
 * destructors, so a test that ends early does not spoil the next one. Thread and descriptor counts
 * are read from /proc and are meant to be compared before and after.
 */
#include "sessionfaults.h"

#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"
#include "platform/odbcinstaller.h"

#include <QDir>

#include <csignal>
#include <optional>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace kqtest {

// SQLite runs inside the process and has no server session that could be ended.
std::vector<TestDbms> SessionServers()
{
    std::vector<TestDbms> out;
    for (const TestDbms& d : TestDatabases())
        if (d.name != "SQLite")
            out.push_back(d);
    return out;
}

// Asks over the connection itself, so it must be called while the session still lives. Every
// failure gives -1; callers take only ids above 0.
long long SessionId(KQConnection& connection)
{
    if (!connection.Database() || !connection.IsOpen())
        return -1;
    odbc::Statement st(*connection.Database());
    std::optional<QString> id;
    const QString sql = connection.m_dbType == KQ_DB_POSTGRESQL
                            ? QStringLiteral("SELECT pg_backend_pid()")
                            : QStringLiteral("SELECT CONNECTION_ID()");
    if (!odbc::Succeeded(KQQueryFirstText(st, sql, &id)) || !id)
        return -1;
    bool ok = false;
    const long long value = id->toLongLong(&ok);
    return ok ? value : -1;
}

// The connection is not told: it learns of the end at its next round trip. The id is read first
// because the dead session could no longer give it.
bool EndSessionElsewhere(KQConnection& connection)
{
    const long long id = SessionId(connection);
    if (id <= 0)
        return false;
    KQConnection other;
    if (other.Open(connection.m_dataSourceName) != 1)
        return false;
    const QString sql = connection.m_dbType == KQ_DB_POSTGRESQL
                            ? QStringLiteral("SELECT pg_terminate_backend(%1)").arg(id)
                            : QStringLiteral("KILL CONNECTION %1").arg(id);
    if (other.ExecDirect(sql) != 1)
        return false;
    if (connection.m_dbType == KQ_DB_POSTGRESQL) {
        // The backend ends on its own after the signal: wait until it is gone.
        for (int i = 0; i < 200; ++i) {
            odbc::Statement st(*other.Database());
            std::optional<QString> left;
            // The result is not checked: a failed query leaves the value unset, which counts as
            // not gone yet, and the next turn asks again.
            KQQueryFirstText(
                st, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(id),
                &left);
            if (left && *left == QLatin1String("0"))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    return true;
}

// Looks once and does not wait, so a caller has to repeat it until a session shows up. If several
// wait, the first row is taken. The watching session leaves itself out, and its connection must be
// open.
std::optional<long long> SessionWaitingForALock(KQConnection& watch)
{
    const QString sql =
        watch.m_dbType == KQ_DB_POSTGRESQL
            ? QStringLiteral("SELECT pid FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                             "AND datname = current_database() AND pid <> pg_backend_pid()")
            // InnoDB's list of transactions missed the copy's waiting statement, and a
            // waiting statement's state reads as a running one's: a statement that has run
            // for a second waits (the tests' statements before it take milliseconds).
            : QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE DB = "
                             "DATABASE() AND ID <> CONNECTION_ID() AND COMMAND IN ('Query', "
                             "'Execute') AND TIME_MS > 1000");
    odbc::Statement st(*watch.Database());
    std::optional<QString> id;
    if (!odbc::Succeeded(KQQueryFirstText(st, sql, &id)) || !id)
        return std::nullopt;
    bool ok = false;
    const long long value = id->toLongLong(&ok);
    return ok ? std::optional<long long>(value) : std::nullopt;
}

StoppedBackend::StoppedBackend(KQConnection& connection, std::chrono::seconds resumeAfter)
{
    if (connection.m_dbType != KQ_DB_POSTGRESQL)
        return;
    const long long pid = SessionId(connection);
    // The signal reaches the backend only if the server runs on this machine and the test may
    // signal its processes.
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), SIGSTOP) != 0)
        return;
    // Set only after the stop succeeded, so Resume never signals a process that was not stopped
    // here, and set before the watchdog starts, which reads it.
    m_pid = pid;
    // The watchdog lets the backend go on even if the test itself hangs on it. With 0 seconds
    // there is none.
    if (resumeAfter.count() > 0)
        m_watchdog = std::thread([this, resumeAfter] {
            const auto until = std::chrono::steady_clock::now() + resumeAfter;
            // Short sleeps let the thread notice an early Resume within about 20 ms, so the
            // destructor's join is brief.
            while (!m_resumed.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Resume();
        });
}

StoppedBackend::~StoppedBackend()
{
    // Resume comes before the join: it sets the flag that ends the watchdog's loop, which would
    // otherwise run to its full time.
    Resume();
    if (m_watchdog.joinable())
        m_watchdog.join();
}

void StoppedBackend::Resume()
{
    // The test, the watchdog and the destructor may all call this; the exchange lets just one of
    // them send the signal.
    if (m_pid > 0 && !m_resumed.exchange(true))
        ::kill(static_cast<pid_t>(m_pid), SIGCONT);
}

UnreachableDataSource::UnreachableDataSource(const QString& dataSourceName, bool mariaDb,
                                             int to)
    : m_dsn(dataSourceName), m_key(mariaDb ? QStringLiteral("PORT") : QStringLiteral("Port"))
{
    QString port;
    if (!KQReadDataSourceValue(KQDsnScope::User, m_dsn, m_key, &port) || port.isEmpty())
        return;
    // Port 1 on 127.0.0.1: nothing listens, the connection is refused at once.
    if (KQWriteDataSourceValue(KQDsnScope::User, m_dsn, m_key, QString::number(to)))
        m_port = port;
}

UnreachableDataSource::~UnreachableDataSource()
{
    Restore();
}

void UnreachableDataSource::Restore()
{
    // Cleared only after a successful write: a failed one is tried again by the destructor, and a
    // second call after success does nothing.
    if (!m_port.isEmpty() && KQWriteDataSourceValue(KQDsnScope::User, m_dsn, m_key, m_port))
        m_port.clear();
}

SilentServer::SilentServer()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system picks a free one at bind, and getsockname reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(m_listener, 64) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] {
        // Entry 0 is the pipe that ends the thread, entry 1 the listener, and those from 2 on are
        // accepted clients.
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        for (;;) {
            // After a failed poll, such as one interrupted by a signal, the revents mean nothing,
            // so it polls again.
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[0].revents)
                break;
            if (fds[1].revents & POLLIN) {
                const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    fds.push_back({client, POLLIN, 0});
                    m_accepted.fetch_add(1);
                    m_open.fetch_add(1);
                }
            }
            for (size_t i = 2; i < fds.size();) {
                char bytes[4096];
                // What a client sends is read and dropped; left unread, it would make each poll
                // return at once. A result of 0 or less means the client has gone.
                if (fds[i].revents && ::recv(fds[i].fd, bytes, sizeof bytes, MSG_DONTWAIT) <= 0) {
                    ::close(fds[i].fd);
                    m_open.fetch_sub(1);
                    // Erasing moves the next client to index i, so i is not advanced here.
                    fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
                } else {
                    ++i;
                }
            }
        }
        // Closing the clients' sockets releases callers still waiting for an answer.
        for (size_t i = 2; i < fds.size(); ++i)
            ::close(fds[i].fd);
        m_open.store(0);
    });
}

SilentServer::~SilentServer()
{
    Close();
}

void SilentServer::Close()
{
    // The byte wakes the poll, and the join comes before the descriptors are closed, since the
    // thread still uses them. A second call finds no thread and descriptors of -1, so it does
    // nothing.
    if (m_thread.joinable()) {
        const char byte = 0;
        if (::write(m_wake[1], &byte, 1) == 1)
            m_thread.join();
        else
            m_thread.detach();
    }
    for (int* fd : {&m_listener, &m_wake[0], &m_wake[1]})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

int ThreadCount()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task"))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                .size());
}

int DescriptorCount()
{
    // Entries for sockets and pipes are links to no real file, which QDir lists only with the
    // System filter. The listing's own descriptor may be counted too, so only differences between
    // two calls mean something.
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System |
                                                        QDir::NoDotAndDotDot)
            .size());
}

} // namespace kqtest
