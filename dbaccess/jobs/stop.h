#pragma once
// The stop request of a comparison run, written by the progress dialog (Stop, Cancel, the
// package's stop question) and polled by the run after each merge step. A request also stops
// the recordsets that are inside a driver call (registered by the readers, the counts and the
// opening): where the driver survives a cancel from another thread during a call, the call is
// cancelled, so a long ORDER BY or fetch ends; on other drivers the call ends as it would and
// the read stops before the next one (KQRecordset::Stop). A stopped statement cannot be
// resumed, so the run then ends as stopped even when the request is withdrawn afterwards.

#include "kqdbaccess_export.h"

#include <atomic>
#include <mutex>
#include <vector>

class KQRecordset;

class KQDBACCESS_EXPORT KQCompareStop
{
public:
    enum Kind
    {
        None = 0,
        Stop = 1,
        Cancel = 2
    };

    // Any thread.
    void request(Kind kind);
    // Clears the request and its kind (the package's "No").
    void withdraw();
    bool requested() const { return m_state.load(std::memory_order_acquire) != None; }
    Kind kind() const { return static_cast<Kind>(m_state.load(std::memory_order_acquire)); }

    // The readers: a recordset is registered while it is open; Enter/Leave bracket each driver
    // call on it (open, fetch), so that a request stops only calls that are running.
    void Register(KQRecordset* recordset);
    void Unregister(KQRecordset* recordset);
    void EnterDriverCall(KQRecordset* recordset);
    void LeaveDriverCall(KQRecordset* recordset);

private:
    struct Entry
    {
        KQRecordset* recordset;
        bool busy;
    };
    std::atomic<int> m_state{None};
    std::mutex m_lock;
    std::vector<Entry> m_entries;
};

// Brackets one driver call on a registered recordset.
class KQDriverCallScope
{
public:
    KQDriverCallScope(KQCompareStop* stop, KQRecordset* recordset)
        : m_stop(stop), m_recordset(recordset)
    {
        if (m_stop)
            m_stop->EnterDriverCall(m_recordset);
    }
    ~KQDriverCallScope()
    {
        if (m_stop)
            m_stop->LeaveDriverCall(m_recordset);
    }
    KQDriverCallScope(const KQDriverCallScope&) = delete;
    KQDriverCallScope& operator=(const KQDriverCallScope&) = delete;

private:
    KQCompareStop* m_stop;
    KQRecordset* m_recordset;
};
