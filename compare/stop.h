#pragma once
// The stop request of a comparison run, written by the progress dialog (Stop, Cancel, the
// package's stop question) and polled by the run after each merge step. A request also cancels
// the driver calls that are running on the statements the readers registered, so a long ORDER BY
// or fetch ends; a cancelled statement cannot be resumed, so the run then ends as stopped even
// when the request is withdrawn afterwards.

#include "kqcompare_export.h"

#include <atomic>
#include <mutex>
#include <vector>

class KQRecordset;

class KQCOMPARE_EXPORT KQCompareStop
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
    // call on it (open, fetch), so that a request cancels only calls that are running.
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
