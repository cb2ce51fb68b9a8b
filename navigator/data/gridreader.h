#pragma once
// One side's reader of a data grid (Read all Rows): a thread that reads the rest of the shown
// object through the grid's loader and hands the rows over in batches: the first of up to 1000
// rows (or 50 ms), so that the first rows show at once, each later one twice the rows of the one
// before, up to 65536, every batch fetched by as few calls of the loader as its rows allow. At
// most four batches are in flight: the reader waits until the user interface has taken one, so
// rows never pile up in its event queue. Stop asks the thread to end (it
// also cancels a running driver call where the driver allows it); the thread is always joined,
// never killed, before the loader, its recordset or the rows go away.
#include "kqnavdata_export.h"
#include "navigator/data/gridloader.h"
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class KQRowStore;
class KQTableInfo;

class KQNAVDATA_EXPORT KQGridReader
{
public:
    static constexpr int kMaxInFlight = 4;
    static constexpr int kBatchRows = 1000;
    static constexpr int kMostBatchRows = 65536;
    static constexpr int kBatchMilliseconds = 50;

    // Runs on the reader thread for every batch; it must only queue the batch for the user
    // interface (which calls BatchTaken once it has appended it).
    using Deliver = std::function<void(KQRowStore&& batch)>;
    // Runs on the reader thread as its last act: ok false after a failure (its text); a failure
    // that is not a database error is told by FailedOutsideDatabase().
    using Finished = std::function<void(bool ok, const QString& error)>;

    KQGridReader() = default;
    // Stops and joins a running reader.
    ~KQGridReader();
    KQGridReader(const KQGridReader&) = delete;
    KQGridReader& operator=(const KQGridReader&) = delete;

    // Starts reading the rest of the object behind rowsInStore rows. The loader and the
    // descriptor must outlive the reader's run (Join first). False while a reader runs.
    bool Start(KQGridLoader* loader, const KQTableInfo* table, int rowsInStore, Deliver deliver,
               Finished finished);
    // Asks the reader to end (any thread); it returns after the running fetch.
    void Stop();
    // Waits for the thread to end and reaps it; nothing happens without a thread.
    void Join();
    // True from Start until the thread has been joined.
    bool IsStarted() const { return m_thread.joinable(); }
    bool StopRequested() const { return m_stop.load(); }
    // One delivered batch has been appended by the user interface.
    void BatchTaken();
    // Batches handed over and not yet taken.
    int InFlight() const { return m_inFlight.load(); }
    // The last run ended by a failure that is not a database error (memory, the row store's
    // file); kept until the next Start.
    bool FailedOutsideDatabase() const { return m_failedOutside.load(); }

private:
    void Run(KQGridLoader* loader, const KQTableInfo* table, int rowsInStore);
    // The batches of a run; false after a failure (its text in *error).
    bool ReadBatches(KQGridLoader* loader, const KQTableInfo* table, int rowsInStore,
                     QString* error);

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_inFlight{0};
    std::atomic<bool> m_failedOutside{false};
    std::atomic<KQGridLoader*> m_loader{nullptr}; // while a thread runs
    std::mutex m_lock;
    std::condition_variable m_taken;
    Deliver m_deliver;
    Finished m_finished;
};
