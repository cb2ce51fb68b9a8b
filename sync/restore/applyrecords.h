#pragma once
// The restore's record reading: the records of a file read and parsed ahead (used by the
// restore alone).

#include "sync/restore/applyparts.h"

#include "dbaccess/jobs/stop.h"
#include "core/appcontext.h"
#include "core/records/commandfile.h"
#include "core/reporttext.h"
#include "core/utf8text.h"
#include "core/sqltext/sqlscan.h"
#include "core/runoutcome.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/strictwrites.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/rows/pgwrite.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/longoperation.h"
#include "sync/longopservice.h"
#include "sync/rows/rowchange.h"
#include "sync/restore/savedrecord.h"
#include "sync/sqltext.h"
#include "sync/syncoptions.h"
#include "sync/syncreport.h"
#include "sync/valueliteral.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace kqapply {

// The record read by the restore's strict reader, its "?" markers one for each parameter.
inline bool ReadRecord(const KQSqlCommandInfo& command, const KQSqlDialect& dialect,
                       KQSavedRecord* record)
{
    return KQReadSavedRecord(command.GetText(), dialect, record) &&
           record->markers == command.GetParamCount();
}

// The records of a file read and parsed ahead on threads of their own (one reads the file and
// puts the records in chunks, one parses them a block at a time), so that the file's reading
// and each record's strict parse go on while the server runs the statement before. The run
// takes them one by one in the file's order. The threads touch only the file and the records
// they make; the reading stops after the file's end, a damaged record or one that is no data
// command (the run ends there), and when the run ends early (what it read ahead is dropped).
class RecordsAhead
{
public:
    struct Item
    {
        KQCommandFileReader::Result result = KQCommandFileReader::Result::End;
        qint64 consumed = 0; // the file's bytes consumed up to the end of this record
        qint64 number = 0;   // the reader's record count after it
        bool read = false;   // a data command: its parts in record
        KQSqlCommandInfo command;
        KQSavedRecord record;
        QString error;                // Corrupted: why
        std::exception_ptr exception; // what the reading thread met instead of a record
        // The first of INSERTs of one shape read as one group (as the run puts them together):
        // the group's values as arrays (PostgreSQL).
        std::shared_ptr<const RowArrays> arrays;
        // An INSERT of the same shape as the record before it.
        bool sameShape = false;
    };

    // arrays: the values of rows read together are made into arrays ahead (PostgreSQL).
    RecordsAhead(QIODevice* file, const KQSqlDialect& dialect, bool arrays)
        : m_reader(file), m_size(m_reader.GetFileSize()), m_dialect(dialect), m_arrays(arrays)
    {
        m_thread = std::thread([this] { Read(); });
    }
    ~RecordsAhead()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    RecordsAhead(const RecordsAhead&) = delete;
    RecordsAhead& operator=(const RecordsAhead&) = delete;

    qint64 FileSize() const { return m_size; }

    // Records of the run that are done with, freed on the reading thread.
    void Free(std::vector<PendingRecord>&& rows)
    {
        if (rows.empty())
            return;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_spentRows.push_back(std::move(rows));
        }
        m_changed.notify_all();
    }
    // Hands the records back when it goes.
    struct Giveback
    {
        Giveback(RecordsAhead& ahead, std::vector<PendingRecord>& rows)
            : m_ahead(ahead), m_rows(rows)
        {
        }
        ~Giveback() { m_ahead.Free(std::move(m_rows)); }
        Giveback(const Giveback&) = delete;
        Giveback& operator=(const Giveback&) = delete;
        RecordsAhead& m_ahead;
        std::vector<PendingRecord>& m_rows;
    };

    // The next record; it stays until the next call. After the last item (End, Corrupted, a
    // record that is no data command, an exception) is not called again.
    Item& Next()
    {
        if (++m_at < m_current.size())
            return m_current[m_at];
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_ready.empty(); });
        // The chunk taken before goes back to the reading thread to be freed there.
        m_spent.push_back(std::move(m_current));
        m_current = std::move(m_ready.front());
        m_ready.pop_front();
        m_queued -= m_current.size();
        lock.unlock();
        m_changed.notify_all();
        m_at = 0;
        return m_current[0];
    }

private:
    // Records a chunk of other records than a group holds, and the records read ahead at
    // most (beyond one chunk): two full batches.
    static constexpr size_t kChunk = 64;
    static constexpr size_t kAhead = 2 * kCopyRows;
    // Records read from the file at a time, then parsed together.
    static constexpr size_t kBlock = 256;

    // The file's part of reading a record: its text, where it ends and its number.
    void ReadFromFile(Item& item)
    {
        try {
            item.result = m_reader.ReadNext(item.command);
            item.consumed = m_reader.GetBytesConsumed();
            item.number = m_reader.GetRecordCount();
            if (item.result == KQCommandFileReader::Result::Corrupted)
                item.error = m_reader.GetError();
        } catch (...) {
            item.exception = std::current_exception();
        }
    }
    // The strict parse of a record read from the file; touches that item alone.
    void Parse(Item& item) const
    {
        if (item.result != KQCommandFileReader::Result::Record || item.exception)
            return;
        try {
            item.read = ReadRecord(item.command, m_dialect, &item.record);
        } catch (...) {
            item.exception = std::current_exception();
        }
    }
    // Up to kBlock records from the file (fewer at its end, a damaged record or an exception);
    // true when the file has more.
    bool ReadBlock(std::vector<Item>& block)
    {
        while (block.size() < kBlock) {
            Item& item = block.emplace_back();
            ReadFromFile(item);
            if (item.result != KQCommandFileReader::Result::Record || item.exception)
                return false;
        }
        return true;
    }

    // Parses blocks of records on threads of their own, one block at a time, each thread its
    // part of the block (a record's parse takes more than its reading from the file).
    class Parser
    {
    public:
        explicit Parser(const RecordsAhead& ahead) : m_ahead(ahead)
        {
            for (size_t k = 0; k < kThreads; ++k)
                m_threads[k] = std::thread([this, k] { Loop(k); });
        }
        // Waits for the block it parses, if any, then ends.
        ~Parser()
        {
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_quit = true;
            }
            m_changed.notify_all();
            for (std::thread& t : m_threads)
                t.join();
        }
        Parser(const Parser&) = delete;
        Parser& operator=(const Parser&) = delete;
        void Start(std::vector<Item>* block)
        {
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_block = block;
                m_working = kThreads;
                ++m_round;
            }
            m_changed.notify_all();
        }
        void Wait()
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return m_block == nullptr; });
        }

    private:
        static constexpr size_t kThreads = 2;

        void Loop(size_t k)
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            std::uint64_t done = 0; // the last round this thread took part in
            for (;;) {
                m_changed.wait(lock, [&] { return m_quit || (m_block && m_round != done); });
                if (!m_block || m_round == done)
                    return;
                done = m_round;
                std::vector<Item>& block = *m_block;
                lock.unlock();
                const size_t n = block.size();
                for (size_t i = n * k / kThreads; i < n * (k + 1) / kThreads; ++i)
                    m_ahead.Parse(block[i]);
                lock.lock();
                if (--m_working == 0) {
                    m_block = nullptr;
                    m_changed.notify_all();
                }
            }
        }
        const RecordsAhead& m_ahead;
        std::mutex m_mutex;
        std::condition_variable m_changed;
        std::vector<Item>* m_block = nullptr;
        size_t m_working = 0;     // threads still parsing the block
        std::uint64_t m_round = 0; // blocks started
        bool m_quit = false;
        std::thread m_threads[kThreads];
    };

    // The records go in chunks: INSERTs of one shape as the run puts them together (the same
    // limits of rows, markers and bytes), other records up to kChunk a chunk. The file is read
    // a block at a time; each block's records are parsed on a thread of their own while this
    // one reads the next block and puts the one before in chunks.
    void Read()
    {
        std::vector<Item> parsed, reading;
        std::vector<Item> chunk;
        bool group = false;
        size_t limit = 0;
        qsizetype bytes = 0;
        bool previousInsert = false;
        QString previousShape;
        // Declared after the blocks: it ends (and leaves the block it parses) before they go.
        Parser parser(*this);
        bool more = ReadBlock(reading);
        parser.Start(&reading);
        for (;;) {
            parser.Wait();
            parsed.swap(reading);
            reading.clear();
            if (more) {
                more = ReadBlock(reading);
                parser.Start(&reading);
            }
            for (Item& item : parsed) {
                const bool last = item.result != KQCommandFileReader::Result::Record ||
                                  !item.read || item.exception;
                const bool insert = !last && item.record.kind == 'I' && item.record.rowAt >= 0;
                item.sameShape = insert && previousInsert && item.record.shape == previousShape;
                previousInsert = insert;
                if (insert && !item.sameShape)
                    previousShape = item.record.shape;
                if (!chunk.empty()) {
                    const bool joins =
                        group ? insert && chunk.size() < limit && bytes < kBatchBytes &&
                                    item.record.shape == chunk.front().record.shape
                              : !insert && chunk.size() < kChunk;
                    if (!joins && !Hand(std::move(chunk), group))
                        return;
                    if (!joins)
                        chunk.clear();
                }
                if (chunk.empty()) {
                    group = insert;
                    bytes = 0;
                    limit = insert ? std::clamp<size_t>(kParameters /
                                                            std::max<size_t>(
                                                                item.record.values.size(), 1),
                                                        1, kBatchRows)
                                   : kChunk;
                    chunk.reserve(limit);
                }
                if (insert) {
                    bytes += item.record.text.size() * 2;
                    for (const KQFldDataBinaryInfo& p : item.command.GetParams())
                        bytes += p.GetLength();
                }
                chunk.push_back(std::move(item));
                if (last) {
                    if (Hand(std::move(chunk), group))
                        FreeUntilQuit();
                    return;
                }
            }
        }
    }
    // After the last chunk: frees what the run is done with until it ends.
    void FreeUntilQuit()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] {
                return m_quit || !m_spent.empty() || !m_spentRows.empty();
            });
            if (m_quit)
                return;
            std::vector<std::vector<Item>> spent;
            std::vector<std::vector<PendingRecord>> spentRows;
            spent.swap(m_spent);
            spentRows.swap(m_spentRows);
            lock.unlock();
            spent.clear();
            spentRows.clear();
            lock.lock();
        }
    }
    // Hands a chunk to the run once there is room; false when the run has ended.
    bool Hand(std::vector<Item>&& chunk, bool group)
    {
        if (m_arrays && group && chunk.size() >= 2 &&
            m_dialect.blocks == KQSqlDialect::Blocks::PostgreSQL)
            chunk.front().arrays = std::make_shared<const RowArrays>(MakeRowArrays(
                chunk.size(), [&](size_t r) -> const KQSavedRecord& { return chunk[r].record; }));
        std::vector<std::vector<Item>> spent;
        std::vector<std::vector<PendingRecord>> spentRows;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock,
                           [this] { return m_quit || m_ready.empty() || m_queued < kAhead; });
            if (m_quit)
                return false;
            m_queued += chunk.size();
            m_ready.push_back(std::move(chunk));
            spent.swap(m_spent);
            spentRows.swap(m_spentRows);
        }
        m_changed.notify_all();
        return true;
    }

    KQCommandFileReader m_reader;
    const qint64 m_size;
    const KQSqlDialect m_dialect;
    const bool m_arrays;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<Item>> m_ready;
    size_t m_queued = 0; // records in m_ready
    std::vector<std::vector<Item>> m_spent;
    std::vector<std::vector<PendingRecord>> m_spentRows;
    bool m_quit = false;
    std::vector<Item> m_current;
    size_t m_at = 0;
    std::thread m_thread;
};

} // namespace kqapply
