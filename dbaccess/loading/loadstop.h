#pragma once
// The stop of an object tree load, set by the loading dialog's Cancel and read by the loaders
// after each object, row or group. The loaders also tell it which statement is inside a driver
// call: a request lets a catalog call that takes long end early where the driver survives a
// cancel from another thread during a call (psqlODBC). Elsewhere (the SQLite driver, MariaDB
// Connector/ODBC, which crashed when a fetch was cancelled from another thread) the call ends
// as it would and the loader stops before the next one.

#include "kqdbaccess_export.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace odbc {
class Statement;
}

class KQDBACCESS_EXPORT KQLoadStop
{
public:
    // How long a statement must have been inside one driver call before a request cancels it.
    static constexpr std::chrono::milliseconds kCancelAfter{250};

    // Any thread: sets the flag to 1. When a statement is inside a driver call and its driver
    // survives a cancel during a call, waits until that call has lasted kCancelAfter (or ends)
    // and then cancels it; otherwise returns at once.
    void request();
    bool requested() const { return flag.load(std::memory_order_acquire) == 1; }

    // The loaders: bracket each driver call on a statement (KQLoadCallScope).
    void EnterCall(odbc::Statement* statement);
    void LeaveCall();

    // 1 after a request.
    std::atomic<int> flag{0};

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    odbc::Statement* m_statement = nullptr;
    std::chrono::steady_clock::time_point m_since;
    std::uint64_t m_call = 0;
    int m_waiting = 0; // requests waiting for the call to end
};

// Brackets one driver call of a loader; nothing without a stop.
class KQLoadCallScope
{
public:
    KQLoadCallScope(KQLoadStop* stop, odbc::Statement* statement) : m_stop(stop)
    {
        if (m_stop)
            m_stop->EnterCall(statement);
    }
    ~KQLoadCallScope()
    {
        if (m_stop)
            m_stop->LeaveCall();
    }
    KQLoadCallScope(const KQLoadCallScope&) = delete;
    KQLoadCallScope& operator=(const KQLoadCallScope&) = delete;

private:
    KQLoadStop* m_stop;
};
