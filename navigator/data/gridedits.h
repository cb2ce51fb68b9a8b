#pragma once
// The new records of a data grid that are not in the table yet (row mark 999990). The grid
// appends them; every path that would discard the rows (a tab change, Refresh, another object,
// a connection closing, the workspace closing, the program ending) first asks about each of
// them in row order, so that no typed record is lost without a word.

#include "kqnavdata_export.h"

#include <functional>
#include <vector>

class KQNAVDATA_EXPORT KQGridEditLedger
{
public:
    // A new record being edited at the row.
    void Add(int row);
    // The record left the ledger: written to the table, or discarded by the user.
    void Remove(int row);
    bool IsPending(int row) const;
    // The pending records' rows in row order.
    const std::vector<int>& Pending() const { return m_rows; }
    bool IsEmpty() const { return m_rows.empty(); }
    void Clear() { m_rows.clear(); }

private:
    std::vector<int> m_rows;
};

// The answer to "Do you want to save the new record?".
enum class KQPendingAnswer
{
    Save,
    Discard,
    Cancel
};

// Asks about every pending record in row order: Save writes it (insert true: it leaves the
// ledger; false: the action stops with it and the later records still pending), Discard drops
// it (discard is told, no second question), Cancel stops. True when no record is left pending.
KQNAVDATA_EXPORT bool KQReleasePendingRecords(KQGridEditLedger& ledger,
                                              const std::function<KQPendingAnswer(int row)>& ask,
                                              const std::function<bool(int row)>& insert,
                                              const std::function<void(int row)>& discard);
