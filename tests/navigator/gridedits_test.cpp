// The pending new records of a data grid: asked about in row order, saved, discarded, or the
// action refused with every record not yet handled still pending.

#include "navigator/data/gridedits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The ledger holds row numbers, tested first alone and then through KQReleasePendingRecords, which
// gets one callback to ask, one to insert and one to discard. Those callbacks log their rows in
// vectors, compared afterwards together with what the ledger still holds. Here 7, 3, 7, 5 becomes
// 3, 5, 7, and removing 4, which was not added, changes nothing.
TEST(GridEditLedger, RowsStayInRowOrderOnce)
{
    KQGridEditLedger ledger;
    for (int row : {7, 3, 7, 5})
        ledger.Add(row);
    EXPECT_EQ(ledger.Pending(), (std::vector<int>{3, 5, 7}));
    ledger.Remove(5);
    ledger.Remove(4);
    EXPECT_EQ(ledger.Pending(), (std::vector<int>{3, 7}));
    EXPECT_TRUE(ledger.IsPending(7));
    EXPECT_FALSE(ledger.IsPending(5));
}

// Answers per record ('Y' save, 'N' discard, 'C' cancel), inserts that fail ('!' after Y).
TEST(GridEditLedger, ReleaseAsksEveryRecordInRowOrder)
{
    // With "YC", row 20 is asked about and inserted, then 21 is cancelled: the result is false and
    // only 21 is left. A failed insert stops the run in the same way and keeps its own row, so
    // when 20 fails the second 'Y' is not used.
    const struct
    {
        const char* name;
        const char* answers; // one per question asked
        std::vector<int> failingInserts;
        bool released;
        std::vector<int> asked;
        std::vector<int> inserted;
        std::vector<int> discarded;
        std::vector<int> left;
    } cases[] = {
        {"both saved", "YY", {}, true, {20, 21}, {20, 21}, {}, {}},
        {"both discarded", "NN", {}, true, {20, 21}, {}, {20, 21}, {}},
        {"first saved second discarded", "YN", {}, true, {20, 21}, {20}, {21}, {}},
        {"cancel at once", "C", {}, false, {20}, {}, {}, {20, 21}},
        {"cancel at the second", "YC", {}, false, {20, 21}, {20}, {}, {21}},
        {"discard then cancel", "NC", {}, false, {20, 21}, {}, {20}, {21}},
        {"a failed insert stops", "YY", {20}, false, {20}, {}, {}, {20, 21}},
        {"a failed second insert", "YY", {21}, false, {20, 21}, {20}, {}, {21}},
    };
    for (const auto& c : cases) {
        KQGridEditLedger ledger;
        // Added in descending order, so that asked being {20, 21} shows row order and not the
        // order of adding.
        ledger.Add(21);
        ledger.Add(20);
        std::vector<int> asked, inserted, discarded;
        size_t next = 0;
        const bool released = KQReleasePendingRecords(
            ledger,
            [&](int row) {
                asked.push_back(row);
                // One question beyond the answers reads the string's terminating null, which
                // counts as Cancel.
                const char a = c.answers[next++];
                return a == 'Y' ? KQPendingAnswer::Save
                                : a == 'N' ? KQPendingAnswer::Discard : KQPendingAnswer::Cancel;
            },
            [&](int row) {
                // A failing row returns before it is logged, so inserted lists successful rows
                // only.
                for (int f : c.failingInserts)
                    if (f == row)
                        return false;
                inserted.push_back(row);
                return true;
            },
            [&](int row) { discarded.push_back(row); });
        EXPECT_EQ(released, c.released) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
        EXPECT_EQ(inserted, c.inserted) << c.name;
        EXPECT_EQ(discarded, c.discarded) << c.name;
        EXPECT_EQ(ledger.Pending(), c.left) << c.name;
    }
    // Nothing pending: nothing asked, released.
    KQGridEditLedger empty;
    // Any question fails the test here.
    EXPECT_TRUE(KQReleasePendingRecords(
        empty, [](int) { ADD_FAILURE(); return KQPendingAnswer::Cancel; },
        [](int) { return true; }, [](int) {}));
}

} // namespace
