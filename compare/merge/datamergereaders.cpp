// The merge's readers: each side's rows read in blocks (on a thread of its own where the sides
// have their own connections), every key checked against the one before, and handed to the
// merge.

#include "compare/merge/datamerge.h"
#include "compare/merge/datamergereader.h"

#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "core/appcontext.h"
#include "core/settings/settings.h"
#include "core/sqltext/selectparser.h"
#include "core/utf8text.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/connectionsettingnames.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/rowid/tablekeys.h"
#include "dbaccess/rowid/uniqinfo.h"
#include "dbaccess/rows/orderfields.h"
#include "dbaccess/rows/pagedread.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/rows/nativeread.h"
#include "dbaccess/rows/sqlitefile.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/objectkinds.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <stdexcept>
#include <thread>

namespace {

// Appends a column's shown text to a run as one cell.
// The cell's length (its bytes end the run) goes to length when given.
KQCellKind AppendCell(const KQRecordset* rs, int column, std::string& run,
                      std::size_t* length = nullptr)
{
    const std::size_t at = KQCellRun::Open(run);
    const KQCellKind kind = rs->AppendValueText(column, run);
    if (kind == KQCellKind::Null)
        run.append(KQ_NULL_TEXT);
    if (length)
        *length = run.size() - at;
    KQCellRun::Close(run, at);
    return kind;
}

} // namespace

using namespace kqmerge;


void KQDataMerge::ReadRow(int side, KQMergeBlock& block, const KQRowKey* previous)
{
    const KQRecordset* rs = m_source[static_cast<size_t>(side)]->Cursor();
    const KQMergeSideInfo& info = m_side[static_cast<size_t>(side)];
    const int idCount = static_cast<int>(info.layout.identifiers.size());
    const int valueCount = static_cast<int>(info.valueNames.size());
    const std::size_t index = block.count;
    KQMergeBlock::Span& span = block.spans[index];
    std::string& data = block.data;
    span.identifiers = data.size();
    if (idCount > 0) {
        KQCellRun::Begin(data, idCount);
        for (const int column : info.layout.identifiers)
            AppendCell(rs, column, data);
    }
    span.identifiersLength = data.size() - span.identifiers;
    span.cells = data.size();
    KQCellRun::Begin(data, valueCount);
    // The kinds follow the cells; their place is kept while the cells are written.
    m_read[static_cast<size_t>(side)].kinds.resize(static_cast<size_t>(valueCount));
    KQCellKind* kinds = m_read[static_cast<size_t>(side)].kinds.data();
    // The key values come from the cells' texts (the same texts the cursor's values show), so
    // that the cursor is read once.
    const std::vector<int>& positions = m_keyPositions[static_cast<size_t>(side)];
    std::vector<KQValue>& keyValues = m_read[static_cast<size_t>(side)].keyValues;
    keyValues.resize(positions.size());
    KQRowKey& key = block.keys[index];
    key.resize(positions.size());
    for (int i = 0; i < valueCount; ++i) {
        std::size_t length = 0;
        kinds[i] = AppendCell(rs, info.layout.firstField + i, data, &length);
        // A SQLite value's storage class, where its cell does not tell it, rides with its kind.
        if (kinds[i] != KQCellKind::Null)
            kinds[i] = KQMergeCellKind(kinds[i], rs->StorageClass(info.layout.firstField + i));
        for (size_t k = 0; k < positions.size(); ++k)
            if (positions[k] == i)
                SetValue(keyValues[k], kinds[i],
                         std::string_view(data).substr(data.size() - length, length));
    }
    span.cellsLength = data.size() - span.cells;
    span.kinds = data.size();
    data.append(reinterpret_cast<const char*>(kinds), static_cast<std::size_t>(valueCount));
    for (size_t k = 0; k < positions.size(); ++k)
        KQFillKeyItem(keyValues[k], m_keyClasses[static_cast<size_t>(side)][k], &key[k],
                      m_keyCollations[static_cast<size_t>(side)][k]);
    const std::int64_t number = ++m_read[static_cast<size_t>(side)].count;
    if (key.empty())
        return;
    const int order = previous ? KQCompareKeys(*previous, key) : -1;
    if (order == 0 && info.keyUnproven)
        throw KQException(
            QStringLiteral("The key (%1) does not tell the rows of the view '%2' apart: row %3 "
                           "repeats the key of the row before. Name key fields that identify its "
                           "rows, or compare without sorting.")
                .arg(info.keys.GetNames().join(QStringLiteral(", ")), info.tableName)
                .arg(number),
            1, side);
    if (order > 0) {
        KQTrace("~~~~~~Error Data Compare: %s key %s after %s\n", SideName(side),
                U8(KQRowKeyTraceText(key)).constData(),
                U8(KQRowKeyTraceText(*previous)).constData());
        // A virtual table run as it is stored comes in the order its statement gives.
        if (info.isVirtual && info.asStored)
            throw KQException(
                QStringLiteral("The rows of the virtual table '%1' are not in key order at row "
                               "%2: they come in the order of its own statement (%3), which "
                               "cannot be read in the key's order (%4, ascending).")
                    .arg(info.tableName)
                    .arg(number)
                    .arg(info.ownOrder.isEmpty() ? QStringLiteral("no ORDER BY")
                                                 : QStringLiteral("ORDER BY ") + info.ownOrder,
                         info.keys.GetNames().join(QStringLiteral(", "))),
                1, side);
        throw KQException(
            QStringLiteral("The rows of the %1 table are not in key order at row %2: the database "
                           "sorts the key differently.")
                .arg(QLatin1String(SideName(side)))
                .arg(number),
            1, side);
    }
}

// The views of a block's rows, made where the block stays while the merge walks it (a moved
// buffer may move its bytes).
void KQDataMerge::SealBlock(int side, KQMergeBlock& block)
{
    const auto valueCount =
        static_cast<std::size_t>(m_side[static_cast<size_t>(side)].valueNames.size());
    block.rows.resize(block.count);
    const char* base = block.data.data();
    for (std::size_t i = 0; i < block.count; ++i) {
        const KQMergeBlock::Span& span = block.spans[i];
        KQMergeRow& row = block.rows[i];
        row.identifiers = std::string_view(base + span.identifiers, span.identifiersLength);
        row.cells = std::string_view(base + span.cells, span.cellsLength);
        row.kinds = std::span<const KQCellKind>(
            reinterpret_cast<const KQCellKind*>(base + span.kinds), valueCount);
        row.key = &block.keys[i];
    }
}

bool KQDataMerge::ReadBlock(int side, KQMergeBlock& block, bool onMergeThread)
{
    KQMergeSource& source = *m_source[static_cast<size_t>(side)];
    KQRecordset* rs = source.Cursor();
    const std::size_t size = m_setup.blockRows ? m_setup.blockRows : 1;
    // A block ends after a megabyte of cells too: the readers queue a few blocks, and a block
    // of a thousand rows of large values would hold far more than the pages they came from.
    constexpr std::size_t kBlockBytes = std::size_t(1) << 20;
    // A block is refilled in place: its buffer and key lists keep their room.
    block.count = 0;
    block.data.clear();
    // Room for every row first: a row's key is checked against the one before it in place.
    if (block.keys.size() < size) {
        block.keys.resize(size);
        block.spans.resize(size);
    }
    const std::atomic<bool>& abort = m_read[static_cast<size_t>(side)].abort;
    bool stopped = false;
    while (rs && block.count < size && block.data.size() < kBlockBytes) {
        if (abort.load(std::memory_order_relaxed)) {
            stopped = true;
            break;
        }
        if (rs->IsEOF()) {
            if (!source.Fetch(onMergeThread, &stopped))
                break;
            rs = source.Cursor(); // may be the one opened ahead
        }
        // The key before is the block's last row, or at a block's start the copy kept from the
        // block before (whose rows may be refilled meanwhile).
        const KQRowKey& kept = m_read[static_cast<size_t>(side)].previousKey;
        const KQRowKey* previous =
            block.count ? &block.keys[block.count - 1]
                        : (m_read[static_cast<size_t>(side)].count ? &kept : nullptr);
        const std::size_t before = block.data.size();
        ReadRow(side, block, previous);
        ++block.count;
        source.RowRead(block.data.size() - before);
        if (source.Advance(onMergeThread)) {
            stopped = true;
            break;
        }
    }
    if (block.count)
        m_read[static_cast<size_t>(side)].previousKey = block.keys[block.count - 1];
    return stopped || (rs && rs->IsStopped());
}

void KQDataMerge::ReaderLoop(int side, KQTraceHold* hold)
{
    const KQTraceHold::Member held(hold);
    // Named for debuggers and profilers.
    pthread_setname_np(pthread_self(), side ? "kq-read-right" : "kq-read-left");
    Reader& r = *m_reader[static_cast<size_t>(side)];
    const KQMergeSource& source = *m_source[static_cast<size_t>(side)];
    try {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(r.lock);
                r.changed.wait(lock, [&] {
                    return r.abort || r.blocks.size() < Reader::kQueueBlocks ||
                           2 * r.queuedRows < source.QueueRows();
                });
                if (r.abort) {
                    r.finished = true;
                    r.stopped = true;
                    r.changed.notify_all();
                    return;
                }
            }
            KQMergeBlock block;
            {
                std::lock_guard<std::mutex> lock(r.lock);
                if (!r.spare.empty()) {
                    block = std::move(r.spare.back());
                    r.spare.pop_back();
                }
            }
            const bool stopped = ReadBlock(side, block, false);
            const bool end = stopped || source.Ended();
            std::lock_guard<std::mutex> lock(r.lock);
            if (block.count) {
                r.queuedRows += block.count;
                r.blocks.push_back(std::move(block));
            }
            if (end) {
                r.finished = true;
                r.stopped = stopped;
            }
            r.changed.notify_all();
            if (end)
                return;
        }
    } catch (...) {
        std::lock_guard<std::mutex> lock(r.lock);
        r.error = std::current_exception();
        r.finished = true;
        r.changed.notify_all();
    }
}

void KQDataMerge::StartReaders()
{
    // Two sides on one connection are read in turn on the merge thread.
    if (!m_source[0] || !m_source[1] || !m_source[0]->Cursor() || !m_source[1]->Cursor() ||
        SidesShareAConnection())
        return;
    for (int s = 0; s < 2; ++s) {
        m_read[static_cast<size_t>(s)].abort = false;
        m_reader[static_cast<size_t>(s)] = std::make_unique<Reader>();
        m_reader[static_cast<size_t>(s)]->thread = std::thread(&KQDataMerge::ReaderLoop, this, s, TraceHold());
    }
}

void KQDataMerge::StopReaders()
{
    for (int s = 0; s < 2; ++s)
        if (m_reader[static_cast<size_t>(s)]) {
            Reader& r = *m_reader[static_cast<size_t>(s)];
            m_read[static_cast<size_t>(s)].abort = true;
            std::lock_guard<std::mutex> lock(r.lock);
            r.abort = true;
            r.changed.notify_all();
        }
    for (int s = 0; s < 2; ++s) {
        std::unique_ptr<Reader>& r = m_reader[static_cast<size_t>(s)];
        if (!r)
            continue;
        // A reader sees the abort between two rows; only one that stays inside a driver call
        // (a slow fetch) for a while is stopped, and only a driver that survives it has that
        // call cancelled (KQRecordset::Stop); on the others the fetch is waited for.
        bool finished;
        {
            std::unique_lock<std::mutex> lock(r->lock);
            finished = r->changed.wait_for(lock, std::chrono::milliseconds(250),
                                           [&] { return r->finished; });
        }
        if (!finished)
            m_source[static_cast<size_t>(s)]->Stop();
        if (r->thread.joinable())
            r->thread.join();
        r.reset();
        m_source[static_cast<size_t>(s)]->WaitIdle();
    }
}

bool KQDataMerge::TakeBlock(int side)
{
    SettleCounts(false);
    KQMergeBlock& block = m_block[static_cast<size_t>(side)];
    m_blockPos[static_cast<size_t>(side)] = 0;
    Reader* r = m_reader[static_cast<size_t>(side)].get();
    if (!r) {
        if (ReadBlock(side, block, true))
            m_stopped = true;
    } else {
        std::unique_lock<std::mutex> lock(r->lock);
        // The finished block goes back to the reader, whose thread made its values.
        if (!block.data.empty())
            r->spare.push_back(std::move(block));
        block = KQMergeBlock();
        // A stop request must end the wait even while a reader sits in a slow fetch.
        while (r->blocks.empty() && !r->finished) {
            if (m_stop && m_stop->requested()) {
                m_stopped = true;
                return false;
            }
            // Counts that became known while the reader waits for its rows are told now.
            if (m_besideCounts && m_countsRunning.load(std::memory_order_acquire) == 0) {
                lock.unlock();
                SettleCounts(false);
                lock.lock();
                continue;
            }
            r->changed.wait_for(lock, std::chrono::milliseconds(50));
        }
        if (!r->blocks.empty()) {
            block = std::move(r->blocks.front());
            r->blocks.pop_front();
            r->queuedRows -= block.count;
            r->changed.notify_all();
        } else if (r->error) {
            std::exception_ptr error = r->error;
            lock.unlock();
            std::rethrow_exception(error);
        } else if (r->stopped) {
            m_stopped = true;
        }
    }
    if (!block.count)
        return false;
    KQMergeSideInfo& info = m_side[static_cast<size_t>(side)];
    info.largestBlock = std::max(info.largestBlock, block.data.size());
    SealBlock(side, block);
    const auto count = static_cast<std::int64_t>(block.count);
    m_side[static_cast<size_t>(side)].rowsRead += count;
    if (m_progress) {
        FlushAmounts();
        if (side == 0)
            m_held.PogressStepLeft(count);
        else
            m_held.PogressStepRight(count);
    }
    return true;
}

const KQMergeRow* KQDataMerge::Next(int side)
{
    const auto s = static_cast<size_t>(side);
    if (m_blockPos[s] >= m_block[s].count && !TakeBlock(side))
        return nullptr;
    return &m_block[s].rows[m_blockPos[s]++];
}
