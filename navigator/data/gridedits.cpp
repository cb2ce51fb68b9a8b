#include "navigator/data/gridedits.h"

#include <algorithm>

void KQGridEditLedger::Add(int row)
{
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), row);
    if (at == m_rows.end() || *at != row)
        m_rows.insert(at, row);
}

void KQGridEditLedger::Remove(int row)
{
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), row);
    if (at != m_rows.end() && *at == row)
        m_rows.erase(at);
}

bool KQGridEditLedger::IsPending(int row) const
{
    return std::binary_search(m_rows.begin(), m_rows.end(), row);
}

bool KQReleasePendingRecords(KQGridEditLedger& ledger,
                             const std::function<KQPendingAnswer(int row)>& ask,
                             const std::function<bool(int row)>& insert,
                             const std::function<void(int row)>& discard)
{
    // A copy: the ledger changes under the loop.
    const std::vector<int> rows = ledger.Pending();
    for (int row : rows) {
        if (!ledger.IsPending(row))
            continue;
        switch (ask(row)) {
        case KQPendingAnswer::Save:
            if (!insert(row))
                return false;
            ledger.Remove(row);
            break;
        case KQPendingAnswer::Discard:
            discard(row);
            ledger.Remove(row);
            break;
        case KQPendingAnswer::Cancel:
            return false;
        }
    }
    return ledger.IsEmpty();
}
