#pragma once
// The reader thread of a merge's side, as the merge's files share it (compare/merge/datamerge.cpp,
// datamergesides.cpp, datamergereaders.cpp, datamergecounts.cpp).

#include "compare/merge/datamerge.h"
#include "compare/merge/mergesource.h"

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
