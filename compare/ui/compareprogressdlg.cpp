#include "compare/ui/compareprogressdlg.h"

#include "compare/ui/dialogunits.h"
#include "controls/colorstatusbar.h"
#include "core/appcontext.h"
#include "platform/messagebox.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTime>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cassert>

namespace {

// One comparison at a time.
std::atomic<bool> g_running{false};

constexpr std::uint32_t kRed = 0x3232FF;  // RGB(255, 50, 50), red in the low byte
constexpr std::uint32_t kBlue = 0xFF281E; // RGB(30, 40, 255)

QString PleaseWait()
{
    return QStringLiteral("Please wait...");
}

} // namespace

CCompareProgressDlg::CCompareProgressDlg(KQCompareJob& job, QWidget* parent)
    : QDialog(parent), m_job(job)
{
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    BuildControls();
    m_pollTimer.setInterval(100);
    connect(&m_pollTimer, &QTimer::timeout, this, &CCompareProgressDlg::Poll);
    m_clockTimer.setInterval(1000);
    connect(&m_clockTimer, &QTimer::timeout, this, &CCompareProgressDlg::ShowClock);
}

CCompareProgressDlg::~CCompareProgressDlg()
{
    // Only a dialog destroyed without its event loop (the program quitting) can get here with
    // the worker alive: ask it to end and wait for it.
    if (m_worker.joinable()) {
        m_job.stop().request(KQCompareStop::Cancel);
        m_worker.join();
        g_running.store(false);
    }
}

void CCompareProgressDlg::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    const QSize unit = KQDialogUnitsToPixels(font(), 4, 8);
    layout->setContentsMargins(unit.width() * 7 / 4, unit.height() * 7 / 8, unit.width() * 7 / 4,
                               0);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("progress"));
    m_bar->setRange(0, 1);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);

    // The counters: what is done on each side and of how many, under the group box's caption
    // that names the two sides.
    auto* group = new QGroupBox(QStringLiteral(" from left side") + QString(44, QLatin1Char(' ')) +
                                    QStringLiteral("from right side "),
                                this);
    group->setObjectName(QStringLiteral("counters"));
    m_group = group;
    auto* grid = new QGridLayout(group);
    // A count and its "is Completed from" text read as one line: half a character between.
    grid->setHorizontalSpacing(unit.width() / 2);
    grid->setContentsMargins(unit.width() / 2, grid->contentsMargins().top(), unit.width() / 2,
                             grid->contentsMargins().bottom());
    // The two sides apart: two characters between the left text and the right count.
    grid->setColumnMinimumWidth(2, 2 * unit.width());
    for (int side = 0; side < 2; ++side) {
        m_done[side] = new QLabel(QStringLiteral("0"), group);
        m_done[side]->setObjectName(side == 0 ? QStringLiteral("leftDone")
                                              : QStringLiteral("rightDone"));
        m_done[side]->setAlignment(Qt::AlignCenter);
        // Room for the counts of a large table without widening the dialog.
        m_done[side]->setMinimumWidth(
            m_done[side]->fontMetrics().horizontalAdvance(QStringLiteral("999999")));
        grid->addWidget(m_done[side], 0, side * 3);
        m_total[side] = new QLabel(group);
        m_total[side]->setMinimumWidth(
            m_total[side]->fontMetrics().horizontalAdvance(KQCompletedFromText(999999)));
        m_total[side]->setObjectName(side == 0 ? QStringLiteral("leftTotal")
                                               : QStringLiteral("rightTotal"));
        grid->addWidget(m_total[side], 0, side * 3 + 1);
        grid->setColumnStretch(side * 3 + 1, 1);
    }
    layout->addWidget(group);

    auto* bottom = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    bottom->addWidget(m_status, 1);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_stopButton = new QPushButton(QStringLiteral("Stop"), this);
    for (QPushButton* b : {m_cancelButton, m_stopButton}) {
        // Enter presses nothing.
        b->setAutoDefault(false);
        b->setDefault(false);
        bottom->addWidget(b);
    }
    connect(m_cancelButton, &QPushButton::clicked, this, &CCompareProgressDlg::OnCancel);
    connect(m_stopButton, &QPushButton::clicked, this, &CCompareProgressDlg::OnStop);
    layout->addLayout(bottom);

    m_statusBar = new CColorStatusBar(this);
    m_statusBar->setSizeGripEnabled(false);
    m_statusBar->SetIndicators(4);
    m_statusBar->SetPaneColor(0, kRed);
    m_statusBar->SetPaneColor(1, kRed);
    m_statusBar->SetPaneColor(2, kBlue);
    m_statusBar->SetPaneColor(3, kBlue);
    m_statusBar->SetPaneText(0, QStringLiteral("0"));
    m_statusBar->SetPaneText(1, QStringLiteral("Differences amount"));
    m_statusBar->SetPaneText(2, QStringLiteral("0"));
    m_statusBar->SetPaneText(3, QStringLiteral("Missing amount"));
    layout->addWidget(m_statusBar);

    FitToContents();
}

void CCompareProgressDlg::FitToContents()
{
    // 255 x 84 dialog units, or the least the controls need in the fonts they show with (the
    // window's style and fonts are settled once it is polished); never narrower than it is.
    ensurePolished();
    m_group->updateGeometry();
    QLayout* box = layout();
    box->invalidate();
    box->activate();
    QSize size = KQDialogUnitsToPixels(font(), 255, 84).expandedTo(box->totalMinimumSize());
    // The status bar's counters whole: a count can reach the rows of both sides.
    const QFontMetrics metrics = m_statusBar->fontMetrics();
    constexpr int kPanePadding = 12; // the pane's margins and the bar's spacing
    const std::int64_t most = std::max<std::int64_t>(
        999999, std::max<std::int64_t>(m_totals[0], 0) + std::max<std::int64_t>(m_totals[1], 0));
    const int count = metrics.horizontalAdvance(QString::number(most)) + kPanePadding;
    const int names = metrics.horizontalAdvance(m_statusBar->GetPaneText(1)) +
                      metrics.horizontalAdvance(m_statusBar->GetPaneText(3)) + 2 * kPanePadding;
    const QMargins margins = box->contentsMargins();
    size.setWidth(std::max(size.width(), margins.left() + margins.right() + 2 * count + names));
    if (m_fitted)
        size = size.expandedTo(this->size());
    m_fitted = true;
    setFixedSize(size);
    // The counters' panes share the bar's width (within the window's margins): the counts an
    // eighth each (or what their largest value needs), their names the rest.
    const int bar = size.width() - margins.left() - margins.right();
    const int countWidth = std::max(bar / 8, count);
    // Pane 0 takes what the others leave: the bar's own spacing comes out of the names.
    const int nameWidth = std::max((bar - 2 * countWidth) / 2 - kPanePadding, 0);
    m_statusBar->SetPaneWidth(0, countWidth);
    m_statusBar->SetPaneWidth(1, nameWidth);
    m_statusBar->SetPaneWidth(2, countWidth);
    m_statusBar->SetPaneWidth(3, nameWidth);
}

void CCompareProgressDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_started) {
        m_started = true;
        FitToContents();
        // The job starts once the dialog is up.
        QTimer::singleShot(0, this, &CCompareProgressDlg::StartCompar);
    }
}

void CCompareProgressDlg::StartCompar()
{
    const bool wasRunning = g_running.exchange(true);
    assert(!wasRunning && "one comparison at a time");
    (void)wasRunning;
    setWindowTitle(KQPreparationCaption());
    m_state = State::Running;
    m_elapsed.start();
    m_worker = std::thread(&CCompareProgressDlg::Worker, this);
    m_pollTimer.start();
}

void CCompareProgressDlg::Worker()
{
    const KQCompareOutcome outcome = m_job.execute(m_progress);
    // The last act: the dialog joins this thread and ends.
    QMetaObject::invokeMethod(
        this, [this, outcome] { OnWorkerFinished(outcome); }, Qt::QueuedConnection);
}

void CCompareProgressDlg::Poll()
{
    const int kind = m_job.kind();
    if (!m_preparationSeen && m_progress.preparing.load(std::memory_order_relaxed)) {
        m_preparationSeen = true;
        setWindowTitle(KQPreparationCaption());
        if (kind == KQ_DIFF_PACKAGE) {
            m_status->clear();
        } else if (!m_job.stop().requested()) {
            ShowClock();
            m_clockTimer.start();
        }
    }

    const std::int64_t generation = m_progress.rangeGeneration.load(std::memory_order_acquire);
    if (generation != m_rangeGeneration) {
        m_rangeGeneration = generation;
        m_totals[0] = m_progress.leftRange.load(std::memory_order_relaxed);
        m_totals[1] = m_progress.rightRange.load(std::memory_order_relaxed);
        m_scale = KQScaleProgress(m_totals[0], m_totals[1]);
        for (int side = 0; side < 2; ++side) {
            m_total[side]->setText(KQCompletedFromText(m_totals[side]));
            m_done[side]->setText(QStringLiteral("0"));
        }
        // Room for this range's counts (a count done never passes its total). Where the room
        // kept at the start is too small, the dialog widens once to what the texts need.
        for (int side = 0; side < 2; ++side) {
            const QFontMetrics metrics = m_done[side]->fontMetrics();
            m_done[side]->setMinimumWidth(
                std::max(metrics.horizontalAdvance(QStringLiteral("999999")),
                         metrics.horizontalAdvance(QString::number(m_totals[side]))));
            m_total[side]->setMinimumWidth(
                std::max(metrics.horizontalAdvance(KQCompletedFromText(999999)),
                         metrics.horizontalAdvance(KQCompletedFromText(m_totals[side]))));
        }
        FitToContents();
        setWindowTitle(KQProgressCaption(kind));
        if (m_scale.busy) {
            m_bar->setRange(0, 0);
            m_positionAtRange = 0;
        } else {
            // The bar stays where it is within the new range.
            m_bar->setRange(0, static_cast<int>(m_scale.range));
            m_positionAtRange = std::min<std::int64_t>(std::max(m_bar->value(), 0), m_scale.range);
            m_bar->setValue(static_cast<int>(m_positionAtRange));
        }
    }

    const std::int64_t done[2] = {m_progress.leftDone.load(std::memory_order_relaxed),
                                  m_progress.rightDone.load(std::memory_order_relaxed)};
    if (m_rangeGeneration > 0) {
        for (int side = 0; side < 2; ++side)
            m_done[side]->setText(QString::number(done[side]));
    }
    if (!m_stepSeen && done[0] + done[1] > 0) {
        m_stepSeen = true;
        StopClock();
    }
    if (m_rangeGeneration > 0 && !m_scale.busy) {
        const std::int64_t position = std::min(
            m_scale.range, m_positionAtRange + KQProgressPosition(m_scale, done[0] + done[1]));
        const std::int64_t before = m_bar->value();
        if (position > before) {
            const std::int64_t now = m_elapsed.elapsed();
            if (m_lastAdvanceMs >= 0 && kind != KQ_DIFF_PACKAGE) {
                const QString text = KQRemainingTimeText(KQEstimateSecondsLeft(
                    m_lastAdvanceMs, now, m_scale.range, position, position - before));
                if (!text.isEmpty())
                    m_status->setText(text);
            }
            m_lastAdvanceMs = now;
            m_bar->setValue(static_cast<int>(position));
        }
    }

    m_statusBar->SetPaneText(
        0, QString::number(m_progress.differences.load(std::memory_order_relaxed)));
    m_statusBar->SetPaneText(2,
                             QString::number(m_progress.missing.load(std::memory_order_relaxed)));

    const std::int64_t package = m_progress.packageGeneration.load(std::memory_order_acquire);
    if (package != m_packageGeneration) {
        m_packageGeneration = package;
        m_status->setText(
            KQComparedFromPackageText(m_progress.packageDone.load(std::memory_order_relaxed),
                                      m_progress.packageTotal.load(std::memory_order_relaxed)));
    }

    // A button works while the job allows it and no request is pending.
    const bool free = m_state == State::Running && !m_job.stop().requested();
    m_stopButton->setEnabled(free && m_progress.stopEnabled.load(std::memory_order_relaxed));
    m_cancelButton->setEnabled(free && m_progress.cancelEnabled.load(std::memory_order_relaxed));
}

void CCompareProgressDlg::ShowClock()
{
    m_status->setText(
        KQPreparationClockText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
}

void CCompareProgressDlg::StopClock()
{
    m_clockTimer.stop();
}

void CCompareProgressDlg::OnStop()
{
    Request(KQCompareStop::Stop);
}

void CCompareProgressDlg::OnCancel()
{
    Request(KQCompareStop::Cancel);
}

void CCompareProgressDlg::Request(KQCompareStop::Kind kind)
{
    if (m_state == State::Finished)
        return;
    KQCompareStop& stop = m_job.stop();
    if (stop.kind() == kind || stop.kind() == KQCompareStop::Cancel)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_stopButton->setEnabled(false);
    m_cancelButton->setEnabled(false);
    StopClock();
    m_status->setText(PleaseWait());
    stop.request(kind);
    QGuiApplication::restoreOverrideCursor();
}

void CCompareProgressDlg::reject()
{
    if (m_state != State::Finished) {
        // Escape, the close box and Alt+F4 while the job runs: Cancel, and stay.
        OnCancel();
        return;
    }
    QDialog::reject();
}

void CCompareProgressDlg::FillBar()
{
    if (m_bar->maximum() == 0)
        m_bar->setRange(0, 1);
    m_bar->setValue(m_bar->maximum());
}

void CCompareProgressDlg::OnWorkerFinished(KQCompareOutcome outcome)
{
    if (m_worker.joinable())
        m_worker.join();
    g_running.store(false);
    Poll();
    m_pollTimer.stop();
    StopClock();
    FillBar();
    m_state = State::Finished;
    m_outcome = outcome;
    // A withdrawn request (the job's question answered No) counts as finished.
    if (outcome == KQCompareOutcome::Failed || m_job.stop().kind() == KQCompareStop::Cancel)
        m_result = 2;
    else
        m_result = 1;
    m_stopButton->setEnabled(false);
    m_cancelButton->setEnabled(false);

    if (outcome == KQCompareOutcome::Failed) {
        const QString caption = m_job.errorCaption();
        const auto& error = m_job.error();
        if (error && error->GetCode() == 0)
            KQTrace("Exception ... %s\n", KQExceptionMessageText(*error).toUtf8().constData());
        else if (error)
            KQTrace("KQException:: Error text -'%s'\n",
                    KQExceptionMessageText(*error).toUtf8().constData());
        if (!caption.isEmpty())
            KQMessageBox(this, caption, error ? KQExceptionMessageText(*error) : caption, 0,
                         kq::MB_OK | kq::MB_ICONINFORMATION);
    }
    QDialog::done(m_result);
}
