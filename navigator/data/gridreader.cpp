#include "navigator/data/gridreader.h"

#include "controls/rowstore.h"

#include <algorithm>
#include <chrono>

KQGridReader::~KQGridReader()
{
    Stop();
    Join();
}

bool KQGridReader::Start(KQGridLoader* loader, const KQTableInfo* table, int rowsInStore,
                         Deliver deliver, Finished finished)
{
    if (m_thread.joinable() || !loader || !table)
        return false;
    m_stop = false;
    m_inFlight = 0;
    m_failedOutside = false;
    m_loader = loader;
    m_deliver = std::move(deliver);
    m_finished = std::move(finished);
    m_thread = std::thread([this, loader, table, rowsInStore] { Run(loader, table, rowsInStore); });
    return true;
}

void KQGridReader::Stop()
{
    m_stop = true;
    // A running fetch ends after its row; a driver call is cancelled where the driver allows.
    if (KQGridLoader* loader = m_loader.load())
        loader->Stop();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_taken.notify_all();
    }
}

void KQGridReader::Join()
{
    if (m_thread.joinable())
        m_thread.join();
    m_loader = nullptr;
}

void KQGridReader::BatchTaken()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_inFlight > 0)
        --m_inFlight;
    m_taken.notify_all();
}

void KQGridReader::Run(KQGridLoader* loader, const KQTableInfo* table, int rowsInStore)
{
    bool ok = true;
    QString error;
    try {
        ok = ReadBatches(loader, table, rowsInStore, &error);
        if (!ok && loader->FailedOutsideDatabase())
            m_failedOutside = true;
    } catch (...) {
        // A batch that could not be made or handed over: nothing may leave this thread.
        ok = false;
        error = KQGridLoader::CurrentFailureText();
        m_failedOutside = true;
    }
    if (m_finished)
        m_finished(ok, error);
}

bool KQGridReader::ReadBatches(KQGridLoader* loader, const KQTableInfo* table, int rowsInStore,
                               QString* error)
{
    using Clock = std::chrono::steady_clock;
    bool ok = true;
    int number = rowsInStore;
    // Fetching and handing over a hundred rows at a time cost the read three to thirteen times
    // the loader's own time: the batches grow, each filled by one call where the rows come.
    int batchRows = kBatchRows;
    while (!m_stop && !loader->AllRowsRead()) {
        KQRowStore batch;
        const auto started = Clock::now();
        while (!m_stop && !loader->AllRowsRead() && batch.GetRowCount() < batchRows &&
               (batchRows > kBatchRows ||
                Clock::now() - started < std::chrono::milliseconds(kBatchMilliseconds))) {
            const int before = batch.GetRowCount();
            if (!loader->Load(*table, -1, &batch, number + before, error, batchRows - before)) {
                ok = false;
                break;
            }
            if (batch.GetRowCount() == before && !loader->AllRowsRead()) {
                // Nothing came and the data did not end: the read was stopped.
                break;
            }
        }
        if (!ok && loader->FailedOutsideDatabase())
            break; // the pane gives the rows and the connection up
        if (batch.GetRowCount() > 0) {
            number += batch.GetRowCount();
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_taken.wait(lock, [this] { return m_stop || m_inFlight < kMaxInFlight; });
                if (m_stop)
                    break; // the user interface gave the rows up
                ++m_inFlight;
            }
            m_deliver(std::move(batch));
            batchRows = std::min(batchRows * 2, kMostBatchRows);
        }
        if (!ok || (!loader->IsOpen() && !loader->AllRowsRead()))
            break;
    }
    return ok;
}
