/*
 * Runs one job at a time on a worker thread while other threads watch its progress and can ask it
 * to stop. Progress calls change one shared state under a lock and raise a version number, so a
 * display can poll cheaply. Driver calls are tracked under a second lock: an object is registered,
 * marked busy around each call, and a stop request ends calls that have been busy too long. The
 * runner holds a process-wide lock during the job, turns exceptions into a failed result and
 * publishes the outcome through its finished flag.
 */
#include "sync/longoperation.h"

#include "core/appcontext.h"
#include "core/programinfo.h"
#include "dbaccess/odbc/connection.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/rows/recordset.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"

#include <algorithm>
#include <exception>

namespace {

// A driver call shorter than this is left alone by a stop (see cancelLongCalls).
constexpr std::chrono::milliseconds kCancelAfter{250};

// One long operation at a time in the process.
std::timed_mutex g_oneOperation;

} // namespace

// ---------------------------------------------------------------------------------- the jobs

KQLongOperation::~KQLongOperation() = default;

KQLongOperationStart KQLongOperation::prepare(KQLongOperationContext&)
{
    return KQLongOperationStart::Run;
}

int KQFillBarOperation::run(KQLongOperationContext& context)
{
    context.setRange(1);
    context.step();
    return 1;
}

// ------------------------------------------------------------------------------- the context

KQLongOperationContext::KQLongOperationContext()
{
    // The argument record points into this very context, so a member-wise copy would still refer
    // to the old object's flag and error fields.
    m_args.stop = &m_stop;
    m_args.context = this;
    m_args.errorText = &m_errorText;
    m_args.errorStatement = &m_errorStatement;
}

KQLongOperationContext::~KQLongOperationContext() = default;

void KQLongOperationContext::Update(const std::function<void(KQProgressBarState&)>& change)
{
    std::lock_guard<std::mutex> lock(m_progressLock);
    // The change runs with the lock held, and the mutex is not recursive: a change that called
    // another progress method would deadlock.
    change(m_state);
    // Raised only after the state has changed. A reader should take the version before the state:
    // it may then copy once too often, but never misses a change.
    m_version.fetch_add(1, std::memory_order_acq_rel);
}

void KQLongOperationContext::setRange(std::int64_t steps)
{
    Update([steps](KQProgressBarState& s) { s.SetRange(steps); });
}

void KQLongOperationContext::step(std::int64_t count)
{
    Update([count](KQProgressBarState& s) { s.Step(count); });
}

void KQLongOperationContext::setRangePercents(std::int64_t total)
{
    Update([total](KQProgressBarState& s) { s.SetRangePercents(total); });
}

void KQLongOperationContext::stepPercents(std::int64_t units)
{
    Update([units](KQProgressBarState& s) { s.StepPercents(units); });
}

void KQLongOperationContext::resetTitle(int code)
{
    Update([this, code](KQProgressBarState& s) {
        s.SetTextStyle(code);
        m_titleCode = code;
    });
}

KQProgressBarState KQLongOperationContext::progressState() const
{
    std::lock_guard<std::mutex> lock(m_progressLock);
    return m_state;
}

int KQLongOperationContext::titleCode() const
{
    std::lock_guard<std::mutex> lock(m_progressLock);
    return m_titleCode;
}

void KQLongOperationContext::resetProgress(int textStyle)
{
    Update([this, textStyle](KQProgressBarState& s) {
        // The state starts afresh but the version keeps counting, so a display notices the reset
        // as well.
        s = KQProgressBarState();
        s.SetTextStyle(textStyle);
        m_titleCode = 0;
    });
}

void KQLongOperationContext::requestStop()
{
    // The flag must be set first, because cancelLongCalls returns at once without it.
    m_stop.store(1, std::memory_order_release);
    cancelLongCalls();
}

void KQLongOperationContext::cancelLongCalls()
{
    if (!stopRequested())
        return;
    // Taken before the lock, so a call entered meanwhile may have a later start; the difference is
    // then negative and the call is left alone.
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(m_callLock);
    for (Entry& e : m_entries)
        if (e.busy && !e.cancelled && now - e.since > kCancelAfter) {
            // Marked first so that repeated polls end a call only once. With a poll every 50 ms, a
            // call begun at 0 is spared at 250 and ended at 300. The cancel function runs under
            // the lock and must not register, enter or leave calls here.
            e.cancelled = true;
            if (e.cancel)
                e.cancel();
        }
}

void KQLongOperationContext::Register(const void* key, std::function<void()> cancel)
{
    std::lock_guard<std::mutex> lock(m_callLock);
    Entry e;
    e.key = key;
    e.cancel = std::move(cancel);
    m_entries.push_back(std::move(e));
}

void KQLongOperationContext::registerStatement(odbc::Statement* statement)
{
    if (!statement)
        return;
    // A call is ended by the route its driver survives (odbc::Connection::interruptsCalls); on
    // a driver without one the job sees the stop when the call has ended.
    const bool interrupts = statement->connection() && statement->connection()->interruptsCalls();
    Register(statement, interrupts ? std::function<void()>([statement] { statement->interrupt(); })
                                   : std::function<void()>());
}

void KQLongOperationContext::registerRecordset(KQRecordset* recordset)
{
    if (recordset)
        Register(recordset, [recordset] { recordset->Stop(); });
}

void KQLongOperationContext::registerCall(const void* key, std::function<void()> cancel)
{
    if (key)
        Register(key, std::move(cancel));
}

void KQLongOperationContext::unregisterStatement(const void* statement)
{
    // Waits for a cancel in progress. Objects must be unregistered before they are destroyed, as
    // the cancel functions hold bare pointers to them.
    std::lock_guard<std::mutex> lock(m_callLock);
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& e) { return e.key == statement; }),
                    m_entries.end());
}

void KQLongOperationContext::enterCall(const void* statement)
{
    std::lock_guard<std::mutex> lock(m_callLock);
    for (Entry& e : m_entries)
        if (e.key == statement) {
            e.busy = true;
            // Each new call on the same object can be cancelled again.
            e.cancelled = false;
            e.since = std::chrono::steady_clock::now();
        }
}

void KQLongOperationContext::leaveCall(const void* statement)
{
    std::lock_guard<std::mutex> lock(m_callLock);
    for (Entry& e : m_entries)
        if (e.key == statement)
            e.busy = false;
}

void KQLongOperationContext::setError(const QString& text, const QString& statement)
{
    m_errorText = text;
    m_errorStatement = statement;
}

int KQLongOperationContext::messageBox(const QString& caption, const QString& text,
                                       unsigned style) const
{
    return KQMessageBox(m_owner, caption.isEmpty() ? KQGetProductTitleText() : caption, text,
                        kq::KQ_IDR_MAINFRAME, style);
}

// -------------------------------------------------------------------------------- the runner

KQLongOperationRunner::~KQLongOperationRunner()
{
    // Destroying a joinable std::thread would terminate the process.
    join();
}

void KQLongOperationRunner::start(KQLongOperation* job, KQLongOperationContext* context)
{
    // A worker that has finished but was not joined is still joinable, so a second start is
    // ignored until join has been called.
    if (m_thread.joinable() || !job || !context)
        return;
    m_finished.store(false);
    m_result = 0;
    m_threw = false;
    m_thread = std::thread(&KQLongOperationRunner::Work, this, job, context);
}

void KQLongOperationRunner::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void KQLongOperationRunner::Work(KQLongOperation* job, KQLongOperationContext* context)
{
    std::unique_lock<std::timed_mutex> one(g_oneOperation, std::defer_lock);
    // The short timeout lets a waiting worker notice a stop. Giving up leaves the result 0 with no
    // exception and no error text. A free lock is taken without looking at the flag, so the job
    // must check it itself.
    while (!one.try_lock_for(std::chrono::milliseconds(50)))
        if (context->stopRequested())
            break;
    if (one.owns_lock()) {
        // An exception leaving the thread function would terminate the process.
        try {
            m_result = job->run(*context);
        } catch (const std::exception& e) {
            m_threw = true;
            m_result = 0;
            context->setError(QString::fromUtf8(e.what()), QString());
        } catch (...) {
            m_threw = true;
            m_result = 0;
            context->setError(QStringLiteral("Unknown exception"), QString());
        }
        if (m_threw)
            KQTrace("~~~~~~Long operation %d Exception - '%s'\n", context->kind(),
                    context->errorText().toUtf8().constData());
    }
    // Stored last, with release order: a thread that sees finished() return true also sees the
    // result and the error text.
    m_finished.store(true, std::memory_order_release);
}
