#include "dbaccess/loading/loadstop.h"

#include "dbaccess/odbc/connection.h"
#include "dbaccess/odbc/statement.h"

#include <ctime>

namespace {

// The start of a driver call on the monotonic clock as steady_clock counts it, to a few
// milliseconds: a loader brackets every fetch, and the precise clock costs as much as the
// bracket's two locks, for a limit of a quarter second.
std::chrono::steady_clock::time_point CoarseNow()
{
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0)
        return std::chrono::steady_clock::now();
    return std::chrono::steady_clock::time_point(std::chrono::duration_cast<
                                                 std::chrono::steady_clock::duration>(
        std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)));
}

} // namespace

void KQLoadStop::request()
{
    flag.store(1, std::memory_order_release);
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_statement || !m_statement->connection() ||
        !m_statement->connection()->cancelsDuringCall())
        return;
    const std::uint64_t call = m_call;
    ++m_waiting;
    m_changed.wait_until(lock, m_since + kCancelAfter,
                         [&] { return !m_statement || m_call != call; });
    --m_waiting;
    // Still the same call: cancel it (the loader cannot free the statement meanwhile, since
    // leaving the call takes the lock).
    if (m_statement && m_call == call)
        m_statement->cancel();
}

void KQLoadStop::EnterCall(odbc::Statement* statement)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_statement = statement;
    m_since = CoarseNow();
    ++m_call;
}

void KQLoadStop::LeaveCall()
{
    bool waiting = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_statement = nullptr;
        waiting = m_waiting > 0;
    }
    if (waiting)
        m_changed.notify_all();
}
