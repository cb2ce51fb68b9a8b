// The batch wizard's schedule: arming, the one-second timer, the tray icon with its menu, the
// scheduled runs and the controls' states while a schedule is armed; also "Open..." for the
// reports the runs write.

#include "compare/reports/comparetofilejob.h"
#include "compare/ui/comparisonwizarddlg.h"
#include "controls/checkgroupbox.h"
#include "controls/elidedlabel.h"
#include "controls/kqmenu.h"
#include "controls/recordlistctrl.h"
#include "core/appcontext.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/sessionkeeper.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "platform/wintypes.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDir>
#include <QEventLoop>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QUrl>

namespace {

constexpr int kProgramIcon = 128;
constexpr int kReturnToWizard = 9401;
constexpr int kStopScheduling = 9403;
constexpr int kNextStart = 9406;

QString TrayTip()
{
    return QStringLiteral("VYM: Tidewell 4.0");
}

} // namespace

QDateTime CComparisonWizardDlg::Now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

int CComparisonWizardDlg::RunModal()
{
    int result = exec();
    // Hidden behind the tray icon: the dialog's own loop has ended; wait until the wizard is
    // asked back, then it is modal again.
    while (m_hidden) {
        QEventLoop loop;
        m_trayLoop = &loop;
        loop.exec();
        m_trayLoop = nullptr;
        // Still hidden: the application is quitting.
        if (m_hidden)
            break;
        setWindowState(windowState() & ~Qt::WindowMinimized);
        result = exec();
    }
    return result;
}

void CComparisonWizardDlg::BuildTrayMenu()
{
    m_trayMenu = new CKQMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("batch-tray"));
    CKQMenuItem item;
    item.commandId = kReturnToWizard;
    item.text = QStringLiteral("Return to Wizard");
    m_trayMenu->AppendItem(0, item);
    m_nextStartMenu = new CKQMenu(m_trayMenu);
    CKQMenuItem next;
    next.commandId = kNextStart;
    m_nextStartMenu->AppendItem(0, next);
    CKQMenuItem popup;
    popup.text = QStringLiteral(" Next Date/Time Start");
    m_trayMenu->AppendPopup(kq::MF_POPUP, m_nextStartMenu, popup);
    CKQMenuItem separator;
    separator.separator = 1;
    m_trayMenu->AppendItem(kq::MF_SEPARATOR, separator);
    CKQMenuItem stop;
    stop.commandId = kStopScheduling;
    stop.text = QStringLiteral("Stop Scheduling");
    m_trayMenu->AppendItem(0, stop);
    connect(m_trayMenu, &QMenu::aboutToShow, this, &CComparisonWizardDlg::UpdateTrayMenu);
    connect(m_trayMenu, &CKQMenu::commandIssued, this, [this](int id) {
        if (id == kReturnToWizard)
            OnReturnToWizard();
        else if (id == kStopScheduling)
            OnStopScheduling();
        // The next start's item only shows the time.
    });
}

void CComparisonWizardDlg::UpdateTrayMenu()
{
    m_nextStartMenu->SetItemText(
        kNextStart, m_scheduler.nextStart().toString(QStringLiteral("yyyy MM dd HH:mm:ss")));
}

void CComparisonWizardDlg::ApplySchedulingState()
{
    const bool armed = m_scheduler.armed();
    const bool xml = m_reportXml->isChecked();
    const bool group = m_scheduling_box->GetCheck() != 0;
    const bool editable = !armed;
    const bool anyName = !(m_input.leftNames.isEmpty() && m_input.rightNames.isEmpty());
    m_pairList->setEnabled(editable && anyName);
    const bool procedures = BothProcedureGroups();
    for (QCheckBox* box : m_aspects)
        box->setEnabled(editable && !procedures);
    for (QWidget* w : std::initializer_list<QWidget*>{m_optionsGroup, m_options, m_reportXml,
                                                      m_reportScreen, m_selectAll, m_strategyGroup,
                                                      m_saveStrategy, m_loadStrategy})
        w->setEnabled(editable);
    // "Open..." lives in the report's group and stays usable, so the group's other controls
    // are switched one by one.
    m_reportGroup->setEnabled(true);
    m_fileEdit->setEnabled(editable && xml);
    m_browse->setEnabled(editable && xml);
    m_openReport->setEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{m_startGroup, m_startDate, m_startTime})
        w->setEnabled(editable && group);
    const bool frequency = editable && group && xml;
    m_frequencyGroup->setEnabled(frequency);
    m_frequency->setEnabled(frequency);
    m_runScheduling->setText(armed ? QStringLiteral("Stop Scheduling...")
                                   : QStringLiteral("Run Scheduling..."));
    m_close->setText(armed ? QStringLiteral("Continue") : QStringLiteral("Close"));
    UpdateButtons();
}

void CComparisonWizardDlg::OnRunScheduling()
{
    if (m_scheduler.armed()) {
        DisarmSchedule();
        ApplySchedulingState();
        return;
    }
    // Nobody will be there to name the report when the run starts.
    if (m_reportXml->isChecked() && !m_reportScreen->isChecked() && m_fileEdit->text().isEmpty()) {
        KQMessageBox(this, QStringLiteral("VYM"), QStringLiteral("XML File name is not determined"),
                     kProgramIcon, kq::MB_OK);
        m_fileEdit->setFocus();
        return;
    }
    m_scheduler.arm(KQComparisonScheduler::localStart(m_startDate->date(), m_startTime->time()));
    HideToTray();
    m_schedulerTimer.start();
    ApplySchedulingState();
}

void CComparisonWizardDlg::DisarmSchedule()
{
    m_scheduler.disarm();
    // A round of the keep-alive under way is taken back by the next ticks; then they end.
    if (m_keeper) {
        m_keeper->Collect();
        if (m_keeper->Busy())
            return;
    }
    m_schedulerTimer.stop();
}

void CComparisonWizardDlg::OnSchedulerTick()
{
    switch (m_scheduler.tick(Now())) {
    case KQComparisonScheduler::Tick::Nothing:
        DisarmSchedule();
        break;
    case KQComparisonScheduler::Tick::KeepAlive:
        // On workers: a server that does not answer never holds the program.
        Keeper().Tick();
        break;
    case KQComparisonScheduler::Tick::Start:
        RunScheduledBatch();
        break;
    }
}

KQSessionKeeper& CComparisonWizardDlg::Keeper()
{
    if (!m_keeper)
        m_keeper = std::make_unique<KQSessionKeeper>(std::vector<KQConnection*>{
            m_input.left ? m_input.left->m_connection : nullptr,
            m_input.right ? m_input.right->m_connection : nullptr});
    return *m_keeper;
}

QString CComparisonWizardDlg::LastRunNote() const
{
    return m_lastRunNote->text();
}

void CComparisonWizardDlg::TellScheduledRun(const QString& lost)
{
    const LastRun run = m_lastRun;
    if (run.failure.isEmpty() && run.notCompared == 0 && run.report.isEmpty() && lost.isEmpty())
        return;
    QString text =
        !run.failure.isEmpty()
            ? QStringLiteral("Scheduled comparison failed: %1").arg(run.failure)
        : run.notCompared > 0
            ? QStringLiteral("Scheduled comparison finished: %1 of %2 pairs not compared.")
                  .arg(run.notCompared)
                  .arg(run.pairs)
            : QStringLiteral("Scheduled comparison finished.");
    if (!lost.isEmpty())
        text += QLatin1Char(' ') + QString(lost).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Where the report went, as written.
    if (run.failure.isEmpty() && !run.report.isEmpty())
        text += QStringLiteral(" Report: %1").arg(run.report);
    m_lastRunNote->setText(
        QStringLiteral("%1 %2").arg(Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), text));
    if (m_tray)
        m_tray->showMessage(TrayTip(), text);
}

void CComparisonWizardDlg::RunScheduledBatch()
{
    m_schedulerTimer.stop();
    // Both sessions are checked first, and opened again where the server ended them; the
    // program goes on answering meanwhile (a Stop Scheduling then ends the wait).
    Keeper().CheckNow();
    if (!m_scheduler.armed())
        return;
    const QString lost = Keeper().LostTexts();
    // Start runs while the schedule is still armed, which makes it unattended.
    OnStart();
    TellScheduledRun(lost);
    // Whatever the outcome, the schedule goes on as its frequency says.
    switch (m_scheduler.afterRun(Now(), m_frequency->time(), m_reportXml->isChecked())) {
    case KQComparisonScheduler::After::NotArmed:
        break;
    case KQComparisonScheduler::After::ReturnToWizard:
        OnReturnToWizard();
        break;
    case KQComparisonScheduler::After::Rearmed:
        HideToTray();
        m_schedulerTimer.start();
        break;
    }
    ApplySchedulingState();
}

void CComparisonWizardDlg::HideToTray()
{
    if (!m_tray) {
        m_tray = KQCreateTrayIcon(this);
        if (m_tray) {
            m_tray->setMenu(m_trayMenu);
            connect(m_tray.get(), &KQTrayIcon::activated, this,
                    &CComparisonWizardDlg::OnTrayActivated);
        }
    }
    // Without a tray the windows stay where the user can reach them.
    if (!m_tray || !m_tray->show(QGuiApplication::windowIcon(), TrayTip()))
        return;
    if (!m_hidden) {
        m_hidden = true;
        QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        if (owner && owner->isVisible()) {
            m_hiddenOwner = owner;
            m_mainWasMaximized = owner->isMaximized();
            owner->showMinimized();
            owner->hide();
        }
    }
    if (isVisible()) {
        showMinimized();
        hide();
    }
}

void CComparisonWizardDlg::ReturnFromTray(bool showWizard)
{
    if (m_hidden) {
        m_hidden = false;
        if (QWidget* owner = m_hiddenOwner.data()) {
            // A window that was minimised comes back normal.
            if (m_mainWasMaximized)
                owner->showMaximized();
            else
                owner->showNormal();
        }
        m_hiddenOwner = nullptr;
        if (showWizard) {
            // RunModal shows the wizard modal again once its wait ends.
            if (m_trayLoop)
                m_trayLoop->quit();
            else
                showNormal();
        }
    } else if (showWizard && isMinimized()) {
        showNormal();
    }
    if (m_tray)
        m_tray->hide();
}

void CComparisonWizardDlg::OnReturnToWizard()
{
    ReturnFromTray(true);
}

void CComparisonWizardDlg::OnStopScheduling()
{
    OnReturnToWizard();
    DisarmSchedule();
    ApplySchedulingState();
}

void CComparisonWizardDlg::OnTrayActivated(int reason)
{
    // The desktop's tray may report a single click only.
    if (reason == KQTrayIcon::Trigger || reason == KQTrayIcon::DoubleClick)
        OnReturnToWizard();
}

void CComparisonWizardDlg::OnClose()
{
    if (m_scheduler.armed())
        HideToTray();
    else
        done(0);
}

void CComparisonWizardDlg::reject()
{
    if (m_scheduler.armed())
        HideToTray();
    else
        QDialog::reject();
}

void CComparisonWizardDlg::closeEvent(QCloseEvent* event)
{
    if (m_scheduler.armed()) {
        // Not closed: a closed last window would end the program with the schedule.
        HideToTray();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CComparisonWizardDlg::OnOpenReport()
{
    QString initial = KQGetSettingString(QString::fromLatin1(KQ_SETTINGS_COMPARE_SECTION),
                                         QStringLiteral("Comparison Report File"), QString(), 1);
    if (initial.isEmpty())
        initial = QDir(KQGetUserDataDirectory())
                      .filePath(QStringLiteral("XML Report Files/ComparisonReport.xml"));
    const QString chosen = KQGetOpenFileName(this, QString(), initial,
                                             QStringLiteral("XML Files (*.xml);;All Files (*)"));
    // The desktop's viewer opens it; the program never runs the file.
    if (!chosen.isEmpty())
        KQOpenUrl(QUrl::fromLocalFile(chosen));
}
