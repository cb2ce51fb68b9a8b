#include "navigator/data/customschemaload.h"

#include "core/appcontext.h"
#include "core/documents/customschema.h"
#include "dbaccess/connection.h"
#include "navigator/data/customschemarules.h"

#include <QByteArray>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

void KQCustomSchemaLoadSink::FileUnreadable(const QString&, const QString&) {}

namespace {

QByteArray U8(const QString& text)
{
    return text.toUtf8();
}

// Edit mode: the stored file, read on a thread of its own while the rows are read. The worker
// looks its rows up itself as it hands them on, once the file is read, so that no row crosses
// threads and after the last rows only the last batch's lookups remain. Joined before the
// worker reports the marks; a load that stops or fails abandons it (a file not read yet is not
// read then).
class StoredReader
{
public:
    explicit StoredReader(const KQCustomSchemaLoadJob* job)
    {
        if (job->mode != KQ_CUSTOM_SCHEMA_EDIT || job->closing || job->storedPath.isEmpty())
            return;
        const QString path = job->storedPath;
        m_active = true;
        m_thread = std::thread([this, path] { Run(path); });
    }
    ~StoredReader() { Abandon(); }
    StoredReader(const StoredReader&) = delete;
    StoredReader& operator=(const StoredReader&) = delete;

    // Whether the worker keeps its rows for the lookups.
    bool Reading() const { return m_active; }

    // The worker, with every row so far: looks up those not looked up yet when the file is
    // read; the first call lets the reading begin.
    void Take(const std::vector<KQObjectNameRow>& rows)
    {
        if (!m_started)
            Start();
        if (!m_read.load(std::memory_order_acquire))
            return;
        if (!Match())
            return;
        m_match->Take(rows);
    }

    // After Checked: the file was read and could not be parsed.
    bool Unreadable() const { return m_stored && !m_stored->IsLoaded(); }

    // After the last rows (all of them): the rows the stored file checks, none when it was not
    // read or failed.
    std::vector<int> Checked(const std::vector<KQObjectNameRow>& rows)
    {
        End(false);
        if (!Match())
            return {};
        return m_match->Finish(rows);
    }
    void Abandon() { End(true); }

private:
    void Start()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_started = true;
        m_wake.notify_one();
    }
    void End(bool abandon)
    {
        if (!m_thread.joinable())
            return;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_started = true;
            m_abandoned = abandon;
            m_wake.notify_one();
        }
        m_thread.join();
        if (abandon)
            m_stored.reset();
    }
    KQCustomSchemaStoredMatch* Match()
    {
        if (!m_match && m_stored && m_stored->IsLoaded())
            m_match = std::make_unique<KQCustomSchemaStoredMatch>(*m_stored);
        return m_match.get();
    }

    void Run(const QString& path)
    {
        // The file is read once the first rows come (or the load ends without any). While the
        // driver answers the catalog call, a second busy thread slows it by about as much as the
        // read takes; beside the rows' hand-over to the list it costs little.
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_started; });
            if (m_abandoned)
                return;
        }
        try {
            // A missing file is reported after the rows, not read.
            if (QFileInfo(path).isFile())
                m_stored = std::make_unique<KQCustomSchemaStored>(path);
        } catch (const std::exception& e) {
            KQTrace("Personal Schema Wizard: reading %s failed - %s\n", U8(path).constData(),
                    e.what());
            m_stored.reset();
        } catch (...) {
            KQTrace("Personal Schema Wizard: reading %s failed\n", U8(path).constData());
            m_stored.reset();
        }
        m_read.store(true, std::memory_order_release);
    }

    bool m_active = false; // an edit with a stored path
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_started = false;   // under the lock; the worker's first rows, or the end
    bool m_abandoned = false; // under the lock
    std::atomic<bool> m_read{false};
    std::unique_ptr<KQCustomSchemaStored> m_stored; // the reader's until m_read
    std::unique_ptr<KQCustomSchemaStoredMatch> m_match; // the worker's
    std::thread m_thread;
};

// The loaders' progress during one load: rows go out in slices of at most
// KQ_CUSTOM_SCHEMA_BATCH_ROWS rows or KQ_CUSTOM_SCHEMA_BATCH_MS, name counts at most once per
// such interval.
class Batcher : public KQConnectionLoadProgress
{
public:
    using Clock = std::chrono::steady_clock;

    Batcher(KQCustomSchemaLoadJob* job, KQCustomSchemaLoadSink* sink,
            std::vector<KQObjectNameRow>* rows, StoredReader* reader)
        : m_job(job), m_sink(sink), m_rows(rows), m_reader(reader), m_since(Clock::now()),
          m_namesSince(m_since)
    {
    }

    void CommonConnectionInfo(QString) override {}
    void SetConProgressRange(int) override {}
    void SetTablesCount(int) override {}
    void SetViewsCount(int) override {}
    void SetStoreProcCount(int) override {}
    void StepConProgress() override {}
    void SetConProgressToEnd() override {}
    void Finished() override {}
    void CompletedLoaded(int n, int type) override
    {
        if (type == 2) {
            m_lastNumber = n;
            const std::size_t waiting = m_rows->size() - m_sent;
            // The clock is read every 16 rows (and names below): it costs more than a row.
            if (waiting >= static_cast<std::size_t>(KQ_CUSTOM_SCHEMA_BATCH_ROWS) ||
                ((waiting & 15) == 0 && Clock::now() - m_since >=
                                            std::chrono::milliseconds(KQ_CUSTOM_SCHEMA_BATCH_MS)))
                Flush();
        } else if (type == 1 && n > 0 && (n & 15) == 0) {
            const auto now = Clock::now();
            if (now - m_namesSince >= std::chrono::milliseconds(KQ_CUSTOM_SCHEMA_BATCH_MS)) {
                m_namesSince = now;
                if (!m_job->closing)
                    m_sink->NamesRead(n);
            }
        }
    }

    // Hands the rows not sent yet to the sink. In an edit they are looked up first, and the
    // sink gets copies that share their texts: the stored marks may need every row at the end.
    void Flush()
    {
        m_since = Clock::now();
        if (m_sent >= m_rows->size())
            return;
        const auto first = m_rows->begin() + static_cast<std::ptrdiff_t>(m_sent);
        std::vector<KQObjectNameRow> batch;
        if (m_reader->Reading()) {
            m_reader->Take(*m_rows);
            batch.assign(first, m_rows->end());
        } else {
            batch.assign(std::make_move_iterator(first), std::make_move_iterator(m_rows->end()));
        }
        m_sent = m_rows->size();
        if (!m_job->closing)
            m_sink->Rows(std::move(batch), m_lastNumber);
    }

private:
    KQCustomSchemaLoadJob* m_job;
    KQCustomSchemaLoadSink* m_sink;
    std::vector<KQObjectNameRow>* m_rows;
    StoredReader* m_reader;
    std::size_t m_sent = 0;
    int m_lastNumber = 0;
    Clock::time_point m_since;
    Clock::time_point m_namesSince;
};

// The tables and (unless the data source is an Excel file) the views of one schema.
void FillSchema(KQCustomSchemaLoadJob* job, KQCustomSchemaLoadSink* sink, Batcher* batcher,
                std::vector<KQObjectNameRow>* rows, const QString& schema, bool named)
{
    auto status = [&](const QString& text) {
        if (!job->closing)
            sink->Status(text);
    };
    KQConnection* connection = job->connection;
    status(named ? QStringLiteral("Loading TABLEs information for schema %1. Please wait...")
                       .arg(schema)
                 : QStringLiteral("Loading TABLEs information. Please wait..."));
    KQTrace("Fill group TABLE to list - SCHEMA - '%s'\n", U8(schema).constData());
    KQFillObjectNameList(rows, connection, KQ_GROUP_TABLE, schema, QString(), job->mode,
                         &job->stop, KQ_CUSTOM_SCHEMA_TABLE_MARK, batcher);
    batcher->Flush();
    status(QString());
    if (connection && connection->m_dbType != KQ_DB_EXCEL && !job->stop.requested()) {
        status(named ? QStringLiteral("Loading VIEWs information for schema %1. Please wait...")
                           .arg(schema)
                     : QStringLiteral("Loading VIEWs information. Please wait..."));
        KQTrace("Fill group VIEW to list - SCHEMA - '%s'\n", U8(schema).constData());
        KQFillObjectNameList(rows, connection, KQ_GROUP_VIEW, schema, QString(), job->mode,
                             &job->stop, KQ_CUSTOM_SCHEMA_VIEW_MARK, batcher);
        batcher->Flush();
        status(QString());
    }
}

// Edit mode: the rows the stored file names, or the report that it is missing.
void ApplyStoredMarks(KQCustomSchemaLoadJob* job, KQCustomSchemaLoadSink* sink,
                      StoredReader* reader, const std::vector<KQObjectNameRow>& rows)
{
    sink->Animate(false);
    if (job->storedPath.isEmpty() || !QFileInfo(job->storedPath).isFile()) {
        sink->FileMissing(job->storedPath);
        return;
    }
    sink->Animate(true);
    std::vector<int> checked = reader->Checked(rows);
    sink->Animate(false);
    if (reader->Unreadable()) {
        // Read once more, as a whole document, for the reason.
        const KQCustomSchema document(job->storedPath);
        if (!document.IsLoaded()) {
            sink->FileUnreadable(job->storedPath, document.GetLoadError());
            return;
        }
    }
    if (!checked.empty() && !job->closing)
        sink->Marks(std::move(checked));
}

} // namespace

void KQRunCustomSchemaLoad(KQCustomSchemaLoadJob* job, KQCustomSchemaLoadSink* sink)
{
    if (!job || !sink)
        return;
    if (!job->closing) {
        sink->CounterReset();
        sink->ControlsEnabled(false);
        sink->Animate(true);
    }
    StoredReader reader(job);
    std::vector<KQObjectNameRow> rows;
    Batcher batcher(job, sink, &rows, &reader);
    bool failed = false;
    try {
        KQConnection* connection = job->connection;
        KQNameSet schemas;
        if (KQLoadSchemaNames(connection, &schemas) == 1) {
            if (!schemas.empty() && !schemas.begin()->isEmpty()) {
                for (const QString& schema : schemas) {
                    if (schema.isEmpty())
                        continue;
                    FillSchema(job, sink, &batcher, &rows, schema, true);
                    if (job->stop.requested())
                        break;
                }
            } else {
                const QString owner = connection ? connection->m_owner : QString();
                FillSchema(job, sink, &batcher, &rows, owner, !owner.isEmpty());
            }
        }
        if (job->mode == KQ_CUSTOM_SCHEMA_EDIT && !job->closing && !job->stop.requested())
            ApplyStoredMarks(job, sink, &reader, rows);
    } catch (const std::exception& e) {
        KQTrace("Personal Schema Wizard: load failed - %s\n", e.what());
        failed = true;
    } catch (...) {
        KQTrace("Personal Schema Wizard: load failed\n");
        failed = true;
    }
    reader.Abandon();
    if (!job->closing && (failed || job->stop.requested())) {
        sink->Emptied();
        sink->Status(QString());
        sink->CounterReset();
    }
    if (!job->closing) {
        sink->Status(QString());
        sink->Animate(false);
    }
    sink->LoadEnded();
}
