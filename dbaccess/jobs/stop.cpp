/*
 * Keeps the stop request and the recordsets it may interrupt under one lock. Register adds an idle
 * entry, EnterDriverCall and LeaveDriverCall switch its busy mark on and off, and request stops
 * just the entries marked busy.
 */
#include "dbaccess/jobs/stop.h"

#include "dbaccess/rows/recordset.h"

#include <algorithm>

void KQCompareStop::request(Kind kind)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_state.store(kind, std::memory_order_release);
    if (kind == None)
        return;
    for (Entry& e : m_entries)
        if (e.busy)
            e.recordset->Stop();
}

void KQCompareStop::withdraw()
{
    m_state.store(None, std::memory_order_release);
}

void KQCompareStop::Register(KQRecordset* recordset)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_entries.push_back({recordset, false});
}

void KQCompareStop::Unregister(KQRecordset* recordset)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& e) { return e.recordset == recordset; }),
                    m_entries.end());
}

void KQCompareStop::EnterDriverCall(KQRecordset* recordset)
{
    // The busy mark is set and the state read under the lock that request also takes, so a
    // concurrent request either finds the mark or has already stored the state tested below.
    std::lock_guard<std::mutex> lock(m_lock);
    for (Entry& e : m_entries)
        if (e.recordset == recordset)
            e.busy = true;
    // A request that came before the call would never reach it: stop it right away.
    if (m_state.load(std::memory_order_acquire) != None)
        recordset->Stop();
}

void KQCompareStop::LeaveDriverCall(KQRecordset* recordset)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (Entry& e : m_entries)
        if (e.recordset == recordset)
            e.busy = false;
}
