// The main window's Synchronize the Table Data (32962), Synchronization Wizard (32964), Data
// Backup (32966) and Data Restore (32967).

#include "app/commandwaitcursor.h"
#include "app/data/commandids.h"
#include "app/mainformdlg.h"
#include "app/mainframe.h"
#include "compare/ui/compareprogressdlg.h"
#include "dbaccess/schema/tableinfo.h"
#include "navigator/navigatortreedlg.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "sync/restore/applysaved.h"
#include "flows/singlesynchro.h"
#include "sync/syncoptions.h"
#include "sync/ui/syncoptionsdlg.h"
#include "flows/ui/syncwizarddlg.h"

#include <QFile>
#include <QUrl>

namespace {

// The failure of a synchronization run: the run's own error text, else the failure the job
// kept, and the report's path when a report was written.
void ShowSyncFailure(QWidget* owner, const KQSyncOptions& options, const KQSyncJob& job)
{
    QString text = options.errorText;
    if (text.isEmpty() && job.error())
        text = KQExceptionMessageText(*job.error());
    if (text.isEmpty())
        text = QStringLiteral("The synchronization failed.");
    if (!options.reportPath.isEmpty() && QFile::exists(options.reportPath))
        text += QStringLiteral("\r\nReport: %1").arg(options.reportPath);
    KQMessageBox(owner, QStringLiteral("Synchronization Error"), text,
                 kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONERROR);
}

} // namespace

void CMainFrame::ConnectSyncCommands()
{
    SetCommandHandler(KQ_CMD_SYNC_TABLE_DATA, [this] { OnSynchronizeTableData(); });
    SetCommandHandler(KQ_CMD_SYNC_WIZARD, [this] { OnSynchronizationWizard(); });
    SetCommandHandler(KQ_CMD_DATA_BACKUP, [this] { ForwardToNavigator(KQ_NAV_DATA_BACKUP); });
    SetCommandHandler(KQ_CMD_DATA_RESTORE, [this] { ForwardToNavigator(KQ_NAV_DATA_RESTORE); });
}

void CMainFrame::OnSynchronizationWizard()
{
    if (!m_forms[0] || !m_forms[1])
        return;
    // The wizard works on copies: nothing it does changes the forms' records.
    KQTableInfo left = m_forms[0]->m_Selection;
    KQTableInfo right = m_forms[1]->m_Selection;
    {
        const CommandWaitCursor wholeCommand;
        if (KQRunSyncWizard(&left, &right, NavigatorTree(0), NavigatorTree(1), this))
            return;
    }
    KQMessageBox(this, QStringLiteral("Synchronization Wizard"),
                 QStringLiteral("The Synchronization Wizard pairs the tables or views of a group "
                                "in each pane.\r\nSelect a table, a view, or the Tables or Views "
                                "group of a connected data source in both panes, then choose the "
                                "command again."),
                 kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONINFORMATION);
}

void CMainFrame::OnSynchronizeTableData()
{
    if (!m_forms[0] || !m_forms[1])
        return;
    // The command works on copies: nothing it starts changes the forms' records.
    KQTableInfo left = m_forms[0]->m_Selection;
    KQTableInfo right = m_forms[1]->m_Selection;
    KQSyncOptions options;
    {
        CSyncOptionsDlg dialog(this);
        dialog.m_leftTable = &left;
        dialog.m_rightTable = &right;
        dialog.m_options = &options;
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    CommandWaitCursor wholeCommand;
    options.leftTable = &left;
    options.rightTable = &right;
    options.appendScript = 0;
    options.writeReport = options.reportPath.isEmpty() ? 0 : 1;
    options.reportStarted = 0;

    KQSyncJob job(options);
    int result = 0;
    KQCompareOutcome outcome = KQCompareOutcome::Complete;
    {
        CCompareProgressDlg progress(job, this);
        progress.exec();
        result = progress.GetResult();
        outcome = progress.GetOutcome();
    }
    // A cancelled or failed run leaves its files for the user to look at. A failure is said
    // once: here, unless the progress dialog has shown it already (no report to carry it).
    if (result != 1) {
        if (outcome == KQCompareOutcome::Failed && job.stop().kind() != KQCompareStop::Cancel &&
            job.errorCaption().isEmpty()) {
            wholeCommand.Lift();
            ShowSyncFailure(this, options, job);
        }
        return;
    }
    if (options.scriptKept == 1 && options.executeImmediately == 1) {
        KQTableInfo* target = options.direction == 1 ? &left : &right;
        QString error;
        QString statement;
        // Errors reach the user through the counters and the report.
        KQApplySavedSql(target, options.scriptPath, 1, &error, &statement, &options);
        if (!options.reportPath.isEmpty() && QFile::exists(options.reportPath)) {
            wholeCommand.Lift();
            const QString text =
                QStringLiteral("The operation of synchronization is completed.\r\nIs found of "
                               "differences - '%1'\r\nIs synchronized - '%2'\r\nErrors - "
                               "'%3'\r\nYou want to see the report?")
                    .arg(options.differencesFound)
                    .arg(options.synchronizedCount)
                    .arg(options.errorCount);
            if (KQMessageBox(this, QStringLiteral("Synchronization result"), text,
                             kq::KQ_IDR_MAINFRAME, kq::MB_YESNO | kq::MB_ICONQUESTION) == kq::IDYES)
                KQOpenUrl(QUrl::fromLocalFile(options.reportPath));
            else
                QFile::remove(options.reportPath);
        }
    }
    if (!options.scriptPath.isEmpty() && options.saveScriptToFile == 0 &&
        QFile::exists(options.scriptPath))
        QFile::remove(options.scriptPath);
}
