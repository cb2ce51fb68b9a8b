#include "navigator/data/customschemaload.h"

#include "core/appcontext.h"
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

namespace {

QByteArray U8(const QString& text)
{
    return text.toUtf8();
}

// Edit mode: the stored file, read on a thread of its own as the rows come, which then looks up
// each batch of rows as the worker hands it over, so that after the last rows only the last
// batch's lookups remain. Ended and joined before the worker reports the marks; a load that
// stops or fails abandons it (a file not read yet is not read then).
class StoredReader
{
public:
    explicit StoredReader(const KQCustomSchemaLoadJob* job)
    {
        if (job->mode != KQ_CUSTOM_SCHEMA_EDIT || job->closing || job->storedPath.isEmpty())
            return;
        const QString path = job->storedPath;
        m_thread = std::thread([this, path] { Run(path); });
    }
    ~StoredReader() { Abandon(); }
    StoredReader(const StoredReader&) = delete;
    StoredReader& operator=(const StoredReader&) = delete;

    bool Reading() const { return m_thread.joinable(); }

    // Whether rows are still wanted: not when the file was not read or failed.
    bool Wants() const { return Reading() && m_wanted.load(std::memory_order_relaxed); }

    // Rows as they go to the list, in their order.
    void Give(std::vector<KQObjectNameRow>&& batch)
    {
        if (!Reading() || batch.empty())
            return;
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_given.empty())
            m_given = std::move(batch);
        else
            m_given.insert(m_given.end(), std::make_move_iterator(batch.begin()),
                           std::make_move_iterator(batch.end()));
        m_wake.notify_one();
    }

    // After the last rows: the rows the stored file checks (indices into all rows given), none
    // when it was not read or failed.
    std::vector<int> Checked()
    {
        End(false);
        return std::move(m_checked);
    }
    void Abandon() { End(true); }

private:
    void End(bool abandon)
    {
        if (!m_thread.joinable())
            return;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_ended = true;
            m_abandoned = abandon;
            m_wake.notify_one();
        }
        m_thread.join();
    }

    // Waits for rows given or the end; false at the end with nothing left.
    bool Next(std::vector<KQObjectNameRow>* rows)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [this] { return m_ended || !m_given.empty(); });
        rows->swap(m_given);
        m_given.clear();
        return !rows->empty() || !m_ended;
    }

    void Run(const QString& path)
    {
        std::unique_ptr<KQCustomSchemaStored> stored;
        std::unique_ptr<KQCustomSchemaStoredMatch> match;
        std::vector<KQObjectNameRow> all;
        std::vector<KQObjectNameRow> given;
        bool failed = false;
        auto failure = [&](const char* why) {
            if (why)
                KQTrace("Personal Schema Wizard: reading %s failed - %s\n", U8(path).constData(),
                        why);
            else
                KQTrace("Personal Schema Wizard: reading %s failed\n", U8(path).constData());
            failed = true;
            match.reset();
            m_wanted = false;
        };
        // The file is read once the first rows come (or the load ends without any). While the
        // driver answers the catalog call, a second busy thread slows it by about as much as the
        // read takes; beside the rows' hand-over to the list it costs little.
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_ended || !m_given.empty(); });
            if (m_abandoned)
                return;
        }
        try {
            // A missing file is reported after the rows, not read.
            if (QFileInfo(path).isFile()) {
                stored = std::make_unique<KQCustomSchemaStored>(path);
                if (stored->IsLoaded())
                    match = std::make_unique<KQCustomSchemaStoredMatch>(*stored);
            }
            if (!match)
                m_wanted = false;
        } catch (const std::exception& e) {
            failure(e.what());
        } catch (...) {
            failure(nullptr);
        }
        // Rows given before the worker saw that they are not wanted are dropped.
        while (Next(&given)) {
            if (!match || m_abandoned)
                continue;
            try {
                all.insert(all.end(), std::make_move_iterator(given.begin()),
                           std::make_move_iterator(given.end()));
                match->Take(all);
            } catch (const std::exception& e) {
                failure(e.what());
            } catch (...) {
                failure(nullptr);
            }
        }
        if (!match || failed || m_abandoned)
            return;
        try {
            m_checked = match->Finish(all);
        } catch (const std::exception& e) {
            failure(e.what());
            m_checked.clear();
        } catch (...) {
            failure(nullptr);
            m_checked.clear();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<KQObjectNameRow> m_given; // rows given and not yet taken
    bool m_ended = false;
    std::atomic<bool> m_abandoned{false}; // with m_ended: nothing more is wanted
    std::atomic<bool> m_wanted{true};
    std::vector<int> m_checked;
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

    // Hands the rows not sent yet to the sink; in an edit, copies (sharing their texts) to the
    // stored file's reader too.
    void Flush()
    {
        m_since = Clock::now();
        if (m_sent >= m_rows->size())
            return;
        const auto first = m_rows->begin() + static_cast<std::ptrdiff_t>(m_sent);
        std::vector<KQObjectNameRow> batch(std::make_move_iterator(first),
                                           std::make_move_iterator(m_rows->end()));
        m_sent = m_rows->size();
        if (m_reader->Wants())
            m_reader->Give(std::vector<KQObjectNameRow>(batch));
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
                      StoredReader* reader)
{
    sink->Animate(false);
    if (job->storedPath.isEmpty() || !QFileInfo(job->storedPath).isFile()) {
        sink->FileMissing(job->storedPath);
        return;
    }
    sink->Animate(true);
    std::vector<int> checked = reader->Checked();
    sink->Animate(false);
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
            ApplyStoredMarks(job, sink, &reader);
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
