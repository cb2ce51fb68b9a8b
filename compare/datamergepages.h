#pragma once
// What the merge's files share (compare/datamerge.cpp, datamergesides.cpp, datamergereaders.cpp,
// datamergepages.cpp, datamergecounts.cpp).

#include "compare/datamerge.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

class KQValue;

namespace kqmerge {

// Rows of a page read before the next one is opened ahead: enough to size it by.
inline constexpr std::size_t kAheadAfterRows = 64;

QByteArray U8(const QString& text);
const char* SideName(int side);
// An integer key value as a number; false for NULL, bytes or a text that is no 64-bit number.
bool KeyNumber(const KQValue& v, std::int64_t* out);
KQMergeAheadHook AheadHook();
KQMergeCountHook CountHook();
// A value from a cell's shown text and kind.
void SetValue(KQValue& v, KQCellKind kind, std::string_view text);

} // namespace kqmerge

// The reader of one side on its own thread: it alone uses the side's recordset (and so its
// connection) while it runs, and hands whole blocks to the merge through a queue of at most
// kQueueBlocks blocks (or half a page of rows, for a side read in pages).
struct KQDataMerge::Reader
{
    static constexpr std::size_t kQueueBlocks = 4;
    // A side read in pages may queue more, up to about half a page of rows: while it waits for
    // its next page the merge goes on with them, and the other side's reader with its rows.
    std::size_t queuedRows = 0;
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<KQMergeBlock> blocks;
    std::vector<KQMergeBlock> spare; // blocks the merge is done with, for the reader to refill
    bool finished = false;           // no blocks come after the queued ones
    bool stopped = false;            // the read ended on a stop, not at the end of the data
    bool abort = false;              // the merge is over: stop reading
    std::exception_ptr error;
};
