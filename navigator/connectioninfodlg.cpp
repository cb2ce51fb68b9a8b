/*
 * Runs one connection job on a std::thread and keeps every widget on the user-interface thread.
 * The first show queues Start, which wires the job to the dialog and launches the worker. Status
 * texts and ranges come back as queued relay signals, while step counts are polled by a timer and
 * matched to their range by a generation number. Cancelling only requests a stop; the worker's
 * queued OnWorkerDone joins the thread, settles the result and closes the dialog.
 */
#include "navigator/connectioninfodlg.h"

#include "core/programinfo.h"
#include "core/settings/storecontext.h"
#include "navigator/data/connectionprogress.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "tools/brimlet.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {
// Used both as the interval of the step polling and as the time limit of each event pass in the
// destructor.
constexpr int kPollMs = 50;
} // namespace

CConnectionInfoDlg::CConnectionInfoDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setModal(true);
    setWindowTitle(QString());
    m_job = std::make_unique<KQConnectionInfoJob>();
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setAlignment(Qt::AlignCenter);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("progress"));
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 1);
    m_bar->setValue(0);
    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("counter"));
    m_counter->setAlignment(Qt::AlignCenter);
    // Room for six digits from the start, so the group text beside it does not shift as the count
    // grows.
    m_counter->setMinimumWidth(
        m_counter->fontMetrics().horizontalAdvance(QStringLiteral("000000")));
    m_group = new QLabel(this);
    m_group->setObjectName(QStringLiteral("group"));
    m_group->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &CConnectionInfoDlg::Cancel);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_counter);
    bottom->addWidget(m_group, 1);
    bottom->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->addWidget(m_status);
    layout->addWidget(m_bar);
    layout->addLayout(bottom);
    resize(400, sizeHint().height());

    m_relay = new KQConnectionProgressRelay(this);
    // Queued, so the slots touch the widgets on the dialog's thread, in the order the relay
    // emitted.
    connect(m_relay, &KQConnectionProgressRelay::statusText, this,
            &CConnectionInfoDlg::OnStatusText, Qt::QueuedConnection);
    connect(
        m_relay, &KQConnectionProgressRelay::rangeSet, this,
        [this](int count, KQLoadGroupText group, quint32 generation) {
            OnRange(count, static_cast<int>(group), generation);
        },
        Qt::QueuedConnection);
    connect(m_relay, &KQConnectionProgressRelay::progressToEnd, this,
            &CConnectionInfoDlg::OnProgressToEnd, Qt::QueuedConnection);
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &CConnectionInfoDlg::Tick);
}

CConnectionInfoDlg::~CConnectionInfoDlg()
{
    // Destroyed with its worker still running (never through exec): the worker is stopped and
    // joined first; events go on meanwhile, so a question it waits for can be answered.
    m_destroying = true;
    if (m_worker.joinable()) {
        m_job->stop.request();
        while (!m_workerDone.load())
            QCoreApplication::processEvents(QEventLoop::AllEvents, kPollMs);
        // Asked again because the events processed above may have delivered OnWorkerDone, which
        // joins the thread itself.
        if (m_worker.joinable())
            m_worker.join();
    }
    // OnWorkerDone returns early during destruction and leaves the override cursor in place, so it
    // is taken back here.
    if (m_waitCursor)
        QGuiApplication::restoreOverrideCursor();
}

void CConnectionInfoDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog hidden and shown again gets another show event; the job must start only once.
    if (m_started)
        return;
    m_started = true;
    if (m_job->mode != KQ_CONNECTIONINFO_CONNECT)
        m_status->setText(QStringLiteral("Loading connections informations. Please wait..."));
    // The work begins once the dialog is on screen.
    QTimer::singleShot(0, this, &CConnectionInfoDlg::Start);
}

void CConnectionInfoDlg::Start()
{
    // Cancel may have closed the dialog before the queued start arrived; then no worker may be
    // launched.
    if (m_cancelling || m_worker.joinable() || m_workerDone.load())
        return;
    KQConnectionInfoJob& job = *m_job;
    job.progress = m_relay;
    job.owner = this;
    job.selectSchemas = [this](const QStringList& schemas) {
        // The question runs on the user-interface thread while the worker waits for it.
        std::optional<QStringList> kept;
        // Blocks the worker until the answer is in, which makes capturing its locals by reference
        // sound. It would deadlock if called on the dialog's own thread.
        QMetaObject::invokeMethod(
            this, [&] { kept = AskSchemas(schemas); }, Qt::BlockingQueuedConnection);
        return kept;
    };
    if (job.mode != KQ_CONNECTIONINFO_CONNECT) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_waitCursor = true;
    }
    // The worker works in the settings context of the thread that started it.
    m_worker = std::thread([this, context = KQGetStoreContext()] {
        KQConnectionInfoOutcome outcome;
        {
            // The scope ends before completion is posted, so the settings context covers the job
            // alone.
            KQStoreContextScope scope(context);
            outcome = KQRunConnectionInfoJob(*m_job);
        }
        // Posted before the flag is set. Being queued, it cannot run until Start has returned,
        // when m_worker is assigned and the timer is running.
        QMetaObject::invokeMethod(
            this, [this, outcome] { OnWorkerDone(outcome.result, outcome.threw); },
            Qt::QueuedConnection);
        m_workerDone.store(true);
    });
    m_timer.start();
}

std::optional<QStringList> CConnectionInfoDlg::AskSchemas(const QStringList& schemas)
{
    // The chooser reports what was unchecked, so the kept list is the rest in its original order:
    // A, B, C with B unchecked gives A, C. Any answer but 1 yields nullopt, which differs from an
    // empty list.
    QStringList unchecked;
    if (VYM_SelectSchemasList(this, &schemas, &unchecked) != 1)
        return std::nullopt;
    QStringList kept;
    for (const QString& schema : schemas)
        if (!unchecked.contains(schema))
            kept << schema;
    VYM_ClearIgnoreSchemasPos(&unchecked);
    return kept;
}

void CConnectionInfoDlg::Cancel()
{
    // Repeated clicks, Escape and the close button all end up here; only the first has an effect.
    if (m_cancelling)
        return;
    m_cancelling = true;
    m_result = 0;
    m_cancel->setEnabled(false);
    m_status->clear();
    m_counter->clear();
    m_group->setText(QStringLiteral("Canceling connection. Please wait..."));
    if (m_worker.joinable())
        m_job->stop.request();
    else if (!m_workerDone.load())
        done(0); // closed before the worker started: nothing ran
}

void CConnectionInfoDlg::reject()
{
    // The base reject is not called, since it would close the dialog while the worker still uses
    // it.
    Cancel();
}

void CConnectionInfoDlg::closeEvent(QCloseEvent* event)
{
    // The close button: like Cancel; the dialog goes when the worker has returned.
    event->ignore();
    Cancel();
}

void CConnectionInfoDlg::OnStatusText(const QString& text)
{
    // A text queued before the stop must not reappear beside the cancelling message.
    if (m_cancelling)
        return;
    m_status->clear();
    m_status->setText(text);
}

void CConnectionInfoDlg::OnRange(int count, int group, quint32 generation)
{
    // From here on Tick accepts the steps of this range, counted from zero. The bar follows even
    // while cancelling; only the texts are held back.
    m_generation = generation;
    m_shownSteps = 0;
    m_progress.SetRange(count);
    ShowBar();
    if (m_cancelling)
        return;
    const auto kind = static_cast<KQLoadGroupText>(group);
    if (kind != KQLoadGroupText::None) {
        m_group->setText(KQLoadGroupTextOf(kind, count));
        m_counter->setText(QStringLiteral("0"));
    }
}

void CConnectionInfoDlg::OnProgressToEnd(quint32 generation)
{
    // The steps of that range are all counted first.
    Tick();
    // A signal for a range that has since been replaced must not fill the current bar.
    if (generation == m_generation && m_progress.ToEnd())
        ShowBar();
}

void CConnectionInfoDlg::Tick()
{
    // If the relay already counts generation 3 while OnRange has only delivered 2, the steps are
    // left alone; otherwise they would be measured against the old range's length.
    const KQLoadSteps steps = m_relay->ReadSteps();
    // Steps of a range whose signal is still on its way wait for it.
    if (steps.generation != m_generation || steps.steps == m_shownSteps)
        return;
    m_shownSteps = steps.steps;
    // The bar is redrawn only when the scaled progress reports a change, but the counter shows the
    // raw step count each time.
    if (m_progress.SetSteps(steps.steps))
        ShowBar();
    if (!m_cancelling)
        m_counter->setText(QString::number(steps.steps));
}

void CConnectionInfoDlg::ShowBar()
{
    // A bar of range 0 stays empty (a QProgressBar of range 0 would show a busy indicator).
    if (m_progress.Range() > 0) {
        m_bar->setRange(0, m_progress.Range());
        m_bar->setValue(m_progress.Position());
    } else {
        m_bar->setRange(0, 1);
        m_bar->setValue(0);
    }
}

void CConnectionInfoDlg::OnWorkerDone(int result, bool threw)
{
    m_timer.stop();
    // The worker has at most its done flag left to set, so this join is short.
    if (m_worker.joinable())
        m_worker.join();
    if (m_destroying)
        return;
    // Picks up steps counted since the last timer tick.
    Tick();
    // Restored before a message box can open, and the flag is cleared so the destructor does not
    // restore it twice.
    if (m_waitCursor) {
        QGuiApplication::restoreOverrideCursor();
        m_waitCursor = false;
    }
    // A stop wins over the job's answer: a worker that still finished with 1 after Cancel gives 0.
    m_result = m_cancelling || m_job->stop.requested() ? 0 : result;
    if (threw)
        KQMessageBox(this, KQGetProductTitleText(), QStringLiteral("Saving Process Error"),
                     kq::KQ_IDR_MAINFRAME, kq::MB_ICONINFORMATION);
    done(m_result);
}
