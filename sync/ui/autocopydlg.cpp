/*
 * Runs one long operation on a worker thread while the dialog follows it from the GUI thread. The
 * first show prepares the shared context and queues the start; a timer then polls the context for
 * progress and for the worker's end, after which the dialog joins the worker, reports a failure
 * and closes itself. Stopping is a request placed in the context, so the window stays until the
 * worker returns. m_running holds the job from preparation to the end and tells the other methods
 * whether there is work to wait for.
 */
#include "sync/ui/autocopydlg.h"

#include "core/programinfo.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "sync/ui/databaseerrordlg.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

// Milliseconds between two polls of the worker; the destructor also uses it as the limit for one
// round of events.
constexpr int kPollMs = 50;

// Both kind tests are range checks, so they depend on the numeric order of the KQ_AUTOCOPY_
// constants: a kind inserted between the bounds joins the group.
bool IsCopyOrMigration(int kind)
{
    return kind >= KQ_AUTOCOPY_COPY && kind <= KQ_AUTOCOPY_MIGRATE_TABLE;
}

// The kinds that save a file: the data report and the list exports.
bool IsFileKind(int kind)
{
    return kind >= KQ_AUTOCOPY_DIFF_TO_FILE && kind <= KQ_AUTOCOPY_LIST_LAST;
}

QString ExceptionBoxText(int kind)
{
    if (kind == KQ_AUTOCOPY_LOAD_CONDITIONS)
        return QStringLiteral("Loading Process Error");
    if (kind == KQ_AUTOCOPY_SAVE_CONDITIONS)
        return QStringLiteral("Saving Process Error");
    return QStringLiteral("Copying Process Error");
}

} // namespace

CAutoCopyDlg::CAutoCopyDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Copying of the Data"));
    setModal(true);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("progress"));
    m_bar->setRange(0, 1);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("counter"));
    m_counter->setAlignment(Qt::AlignCenter);
    m_progressText = new QLabel(this);
    m_progressText->setObjectName(QStringLiteral("progressText"));
    m_progressText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_stop = new QPushButton(QStringLiteral("Stop"), this);
    m_stop->setObjectName(QStringLiteral("stop"));
    m_stop->setAutoDefault(false);
    connect(m_stop, &QPushButton::clicked, this, &CAutoCopyDlg::Stop);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_progressText, 1);
    bottom->addWidget(m_stop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_bar);
    layout->addWidget(m_counter);
    layout->addLayout(bottom);
    resize(360, 110);

    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &CAutoCopyDlg::Tick);
}

CAutoCopyDlg::~CAutoCopyDlg()
{
    // A dialog destroyed while its worker runs (never through exec) still ends it first; the
    // events go on meanwhile, so a prompt the worker waits for can be answered.
    if (m_running && m_runner.started()) {
        // The stop is requested once, but cancelLongCalls is repeated in the loop, since a driver
        // call may become overdue only later. The join comes after the loop because waiting in it
        // directly would block the event handling.
        m_context.requestStop();
        while (!m_runner.finished()) {
            m_context.cancelLongCalls();
            QCoreApplication::processEvents(QEventLoop::AllEvents, kPollMs);
            QThread::msleep(5);
        }
        m_runner.join();
    }
    // Qt stacks override cursors, so each one set needs exactly one restore; m_waitCursor records
    // whether Start's is still on the stack.
    if (m_waitCursor)
        QGuiApplication::restoreOverrideCursor();
}

// A dialog can receive several show events, and m_prepared keeps a later one from resetting the
// context or starting the job twice. Both zero timers fire from the event loop, after this handler
// has returned. With the Wait result nothing is queued and the dialog stays open until it is
// closed.
void CAutoCopyDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_prepared)
        return;
    Prepare();
    // The work begins once the dialog is on screen.
    if (m_start == KQLongOperationStart::Run)
        QTimer::singleShot(0, this, &CAutoCopyDlg::Start);
    else if (m_start == KQLongOperationStart::Close)
        QTimer::singleShot(0, this, [this] { done(0); });
}

// Fills the context before the job's prepare() is called, because prepare() receives that context
// and decides from it whether to run, close or wait. Results and the stop flag are cleared here
// too, so nothing set earlier carries over.
void CAutoCopyDlg::Prepare()
{
    m_prepared = true;
    setWindowTitle(KQProgressBarState::KindTitle(m_kind, m_jobRecord != nullptr));
    m_context.resetProgress(m_textStyle);
    m_context.setKind(m_kind);
    m_context.setErrorMode(m_errorMode);
    m_context.setOwner(this);
    m_context.setError(QString(), QString());
    m_context.stopFlag().store(0);

    KQAutoCopyArgs& a = m_context.args();
    a.firstTable = m_firstTable;
    a.secondTable = m_secondTable;
    // KQ_AUTOCOPY_MIGRATE_TABLE sets both flags, the other two migration kinds one each.
    a.structure = m_kind == KQ_AUTOCOPY_MIGRATE_STRUCTURE || m_kind == KQ_AUTOCOPY_MIGRATE_TABLE;
    a.data = m_kind == KQ_AUTOCOPY_MIGRATE_DATA || m_kind == KQ_AUTOCOPY_MIGRATE_TABLE;
    a.migrated = 0;
    a.name = m_name;
    a.total = 0;
    a.done = 0;
    a.option = m_option;
    a.errorMode = m_errorMode;
    a.reportFile = m_reportFile;
    a.result = 0;
    a.file = m_file;
    a.window = m_window;
    a.request = m_request;

    // Without a job, KQ_AUTOCOPY_NO_WORK falls back to the built-in m_fillBar, and other kinds
    // just wait.
    KQLongOperation* job = m_job;
    if (!job && m_kind == KQ_AUTOCOPY_NO_WORK)
        job = &m_fillBar;
    m_start = job ? job->prepare(m_context) : KQLongOperationStart::Wait;
    if (m_start == KQLongOperationStart::Run)
        m_running = job;
    ApplyProgress();
}

void CAutoCopyDlg::Start()
{
    // The window may have been closed between the show and this queued call; reject() has then
    // cleared m_running.
    if (!m_running)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_waitCursor = true;
    m_runner.start(m_running, &m_context);
    m_timer.start();
}

void CAutoCopyDlg::Tick()
{
    ApplyProgress();
    m_context.cancelLongCalls();
    if (m_runner.finished())
        Finish();
}

void CAutoCopyDlg::ApplyProgress()
{
    // The version is read before the state: a change the worker makes in between is drawn now or
    // at the next tick, not lost. m_shownVersion starts at the highest value, so the first call
    // draws.
    const std::uint64_t version = m_context.progressVersion();
    if (version == m_shownVersion)
        return;
    m_shownVersion = version;
    const KQProgressBarState state = m_context.progressState();
    // A bar of range 0 stays empty (a QProgressBar of range 0 would show a busy indicator).
    const auto clamp = [](std::int64_t v) {
        // QProgressBar takes int, so a count of 3000000000 is shown as 2147483647. Maximum and
        // position are clamped separately, and past that limit the bar no longer shows their true
        // ratio.
        return static_cast<int>(std::min<std::int64_t>(v, INT_MAX));
    };
    if (state.GetBarMaximum() > 0) {
        m_bar->setRange(0, clamp(state.GetBarMaximum()));
        m_bar->setValue(clamp(state.GetBarPosition()));
    } else {
        m_bar->setRange(0, 1);
        m_bar->setValue(0);
    }
    // A share of the work reads as one text beside Stop ("2 % complete"): "complete" alone
    // under a bar that has barely moved reads as done.
    if (state.GetMode() == KQProgressBarState::Mode::Percents) {
        m_counter->clear();
        m_progressText->setText(
            QStringLiteral("%1 % %2").arg(state.GetPercent()).arg(state.ProgressText()));
    } else {
        m_counter->setText(state.CounterText());
        m_progressText->setText(state.ProgressText());
    }
    const int title = m_context.titleCode();
    // Code 0 leaves the title as it is, and a repeated code does not set it again.
    if (title != 0 && title != m_shownTitle) {
        m_shownTitle = title;
        setWindowTitle(KQProgressBarState::ResetTitleText(title));
    }
}

void CAutoCopyDlg::Finish()
{
    // The timer stops first, because the boxes below run their own event loop and a further tick
    // there would enter Finish again. The join precedes every read of the result, and the cursor
    // is restored before a box can appear.
    m_timer.stop();
    m_runner.join();
    ApplyProgress();
    if (m_waitCursor) {
        QGuiApplication::restoreOverrideCursor();
        m_waitCursor = false;
    }
    const KQProgressBarState state = m_context.progressState();
    KQAutoCopyArgs& a = m_context.args();
    a.total = static_cast<int>(state.GetTotal());
    a.done = static_cast<int>(state.GetDone());
    const int result = m_runner.result();
    // Success is exactly 1; any other result of the runner becomes 0.
    a.result = result == 1 ? 1 : 0;
    if (a.result &&
        (m_kind == KQ_AUTOCOPY_MIGRATE_DATA || m_kind == KQ_AUTOCOPY_MIGRATE_STRUCTURE ||
         m_kind == KQ_AUTOCOPY_MIGRATE_TABLE))
        a.migrated = 1;
    m_success = a.result;
    m_running = nullptr;

    // At most one box appears, and an exception takes precedence. A copy or migration that was
    // stopped stays silent, while a file kind shows its error text even after a stop.
    if (m_runner.threw()) {
        KQMessageBox(this, KQGetProductTitleText(), ExceptionBoxText(m_kind), kq::KQ_IDR_MAINFRAME,
                     kq::MB_ICONINFORMATION);
    } else if (result != 1 && !m_context.stopRequested() && IsCopyOrMigration(m_kind) &&
               m_context.errorMode() == 1 && !m_context.errorText().isEmpty()) {
        KQShowDbOperationError(m_context.errorText() + QLatin1Char(' '),
                               m_context.errorStatement() + QLatin1Char(' '));
    } else if (result != 1 && IsFileKind(m_kind) && !m_context.errorText().isEmpty()) {
        // A report or list export that could not be saved says so once its worker is back.
        KQMessageBox(this, KQGetProductTitleText(), m_context.errorText(), kq::KQ_IDR_MAINFRAME,
                     kq::MB_ICONERROR);
    }
    done(m_closeAsked ? kq::IDCANCEL : 0);
}

void CAutoCopyDlg::Stop()
{
    m_context.requestStop();
}

// Three cases: a started worker is asked to stop and Finish closes later with IDCANCEL; a job
// chosen but not started counts as failed; with no job the dialog just closes and m_success keeps
// its value.
void CAutoCopyDlg::reject()
{
    if (m_running && m_runner.started()) {
        // The worker is told to stop; Finish closes the dialog once it has returned.
        m_closeAsked = true;
        m_context.requestStop();
        return;
    }
    if (m_running)
        m_success = 0; // closed before its start: nothing ran
    // Clearing the job also turns a Start call that is still queued into a no-op.
    m_running = nullptr;
    done(kq::IDCANCEL);
}
