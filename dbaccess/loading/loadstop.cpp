#include "dbaccess/loading/loadstop.h"

#include "dbaccess/odbc/connection.h"
#include "dbaccess/odbc/statement.h"

void KQLoadStop::request()
{
    flag.store(1, std::memory_order_release);
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_statement || !m_statement->connection() ||
        !m_statement->connection()->cancelsDuringCall())
        return;
    const std::uint64_t call = m_call;
    m_changed.wait_until(lock, m_since + kCancelAfter,
                         [&] { return !m_statement || m_call != call; });
    // Still the same call: cancel it (the loader cannot free the statement meanwhile, since
    // leaving the call takes the lock).
    if (m_statement && m_call == call)
        m_statement->cancel();
}

void KQLoadStop::EnterCall(odbc::Statement* statement)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_statement = statement;
    m_since = std::chrono::steady_clock::now();
    ++m_call;
}

void KQLoadStop::LeaveCall()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_statement = nullptr;
    }
    m_changed.notify_all();
}
