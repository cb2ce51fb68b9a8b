#include "flows/syncwizardrun.h"

#include "compare/jobs/comparejob.h"
#include "dbaccess/jobs/exception.h"
#include "core/appcontext.h"
#include "core/runoutcome.h"
#include "dbaccess/connection.h"
#include "dbaccess/sessionkeeper.h"
#include "platform/messagebox.h"
#include "sync/restore/applysaved.h"
#include "flows/singlesynchro.h"
#include "sync/syncreport.h"
#include "core/filesaver.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::function<void(int)>& PairHook()
{
    static std::function<void(int)> hook;
    return hook;
}

} // namespace

KQSyncWizardSink::~KQSyncWizardSink() = default;

void KQSetSyncWizardPairHook(std::function<void(int row)> hook)
{
    PairHook() = std::move(hook);
}

bool KQSyncPairRunnable(const QString& left, const QString& right)
{
    const QLatin1String marker("(not exist)");
    return !left.isEmpty() && !right.isEmpty() && !left.contains(marker) &&
           !right.contains(marker);
}

KQSyncStartState KQSyncWizardStartState(const std::vector<KQSyncPairRow>& rows,
                                        bool directionChosen, bool schedulingChecked)
{
    bool pair = false;
    for (const KQSyncPairRow& row : rows)
        pair = pair || (row.checked && KQSyncPairRunnable(row.left, row.right));
    KQSyncStartState state;
    state.start = pair && directionChosen;
    state.runScheduling = state.start && schedulingChecked;
    return state;
}

KQSyncWizardRun::KQSyncWizardRun(KQSyncWizardSettings settings,
                                 std::vector<KQSyncWizardPair> pairs)
    : m_settings(std::move(settings)), m_pairs(std::move(pairs))
{
}

QString KQSyncWizardRun::DifferencesText(int count)
{
    return QStringLiteral("%1 differences are found out").arg(count);
}

void KQSyncWizardRun::Cancel()
{
    m_cancelled.store(true);
    m_stop.request(KQCompareStop::Stop);
}

void KQSyncWizardRun::BeginBackup()
{
    if (!m_settings.saveScriptToFile)
        return;
    if (m_settings.backupPath.isEmpty()) {
        m_backupError = QStringLiteral("The backup file is not named.");
        return;
    }
    // The run's commands go to a new file beside the backup file; the backup file itself is
    // replaced only when the run has written them all.
    const QFileInfo info(m_settings.backupPath);
    QTemporaryFile file(info.absolutePath() + QLatin1Char('/') + info.fileName() +
                        QStringLiteral(".XXXXXX"));
    file.setAutoRemove(false);
    if (!file.open()) {
        m_backupError =
            QStringLiteral("%1: %2").arg(m_settings.backupPath, file.errorString());
        return;
    }
    // Every pair's commands go through this handle, kept open for the run: a file or link put
    // in its place between two pairs never receives them.
    m_backupHandle = ::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0);
    if (m_backupHandle < 0) {
        m_backupError = QStringLiteral("%1: %2").arg(m_settings.backupPath,
                                                    QString::fromLocal8Bit(strerror(errno)));
        file.remove();
        return;
    }
    m_backupNew = file.fileName();
    file.close();
}

bool KQSyncWizardRun::BackupStillAtItsName() const
{
    struct stat made = {};
    struct stat now = {};
    return ::fstat(m_backupHandle, &made) == 0 &&
           ::lstat(QFile::encodeName(m_backupNew).constData(), &now) == 0 &&
           S_ISREG(now.st_mode) && made.st_dev == now.st_dev && made.st_ino == now.st_ino;
}

bool KQSyncWizardRun::SaveBackupFromHandle(QString* error)
{
    KQFileSaver saver(m_settings.backupPath, KQLinkRule::Replace);
    if (!saver.Open()) {
        *error = saver.ErrorString();
        return false;
    }
    char block[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(m_backupHandle, block, sizeof block, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = QString::fromLocal8Bit(strerror(errno));
            return false;
        }
        if (n == 0)
            break;
        if (!saver.Write(QByteArrayView(block, n))) {
            *error = saver.ErrorString();
            return false;
        }
        at += n;
    }
    if (!saver.Commit()) {
        *error = saver.ErrorString();
        return false;
    }
    return true;
}

void KQSyncWizardRun::CloseBackup()
{
    if (m_backupHandle >= 0)
        ::close(m_backupHandle);
    m_backupHandle = -1;
}

bool KQSyncWizardRun::AppendToBackup(KQSyncWizardPair& pair, const QString& script,
                                     QString* error)
{
    if (m_backupNew.isEmpty()) {
        *error = m_backupError;
        m_backupFailed = true;
        return false;
    }
    QString reason;
    if (!KQAppendFileToHandle(m_backupHandle, script, &reason)) {
        *error = QStringLiteral("%1: %2").arg(m_settings.backupPath, reason);
        m_backupFailed = true;
        return false;
    }
    m_backupRows.push_back(&pair);
    return true;
}

void KQSyncWizardRun::EndBackup(KQSyncWizardSink& sink)
{
    if (m_backupNew.isEmpty())
        return;
    // Only the file this run made is taken away or renamed: what another put at its name
    // meanwhile is left to them.
    const bool atItsName = BackupStillAtItsName();
    if (m_backupFailed || m_backupRows.empty() || m_cancelled.load()) {
        // An older backup file stays whole rather than being replaced by a short one (a
        // cancelled run's commands are not those of its pairs).
        if (atItsName)
            QFile::remove(m_backupNew);
        CloseBackup();
        return;
    }
    QString error;
    if (atItsName) {
        if (std::rename(QFile::encodeName(m_backupNew).constData(),
                        QFile::encodeName(m_settings.backupPath).constData()) == 0) {
            CloseBackup();
            return;
        }
        error = QString::fromLocal8Bit(strerror(errno));
        QFile::remove(m_backupNew);
    } else if (SaveBackupFromHandle(&error)) {
        // Its name was taken from it: the commands are saved again from its handle.
        CloseBackup();
        return;
    }
    CloseBackup();
    error = QStringLiteral("%1: %2").arg(m_settings.backupPath, error);
    KQTrace("Synchronization wizard: the backup file '%s' could not be replaced\n",
            error.toUtf8().constData());
    // The pairs whose commands were to be saved say so.
    for (KQSyncWizardPair* pair : m_backupRows) {
        sink.SetStatus(pair->row, QStringLiteral("Errors"));
        ReportError(*pair, error);
    }
}

void KQSyncWizardRun::WritePairReport(KQSyncWizardPair& pair,
                                      const std::function<void(QFile&)>& write)
{
    if (m_job.writeReport != 1)
        return;
    const KQTableInfo& source = m_job.direction == 1 ? pair.rightTable : pair.leftTable;
    const KQTableInfo& target = m_job.direction == 1 ? pair.leftTable : pair.rightTable;
    std::unique_ptr<QFile> report = KQWriteSyncReportHead(m_job, source, target);
    if (report) {
        write(*report);
        report->close();
    }
}

void KQSyncWizardRun::ReportError(KQSyncWizardPair& pair, const QString& text)
{
    WritePairReport(pair, [&text](QFile& report) { KQWriteSyncReportError(report, text); });
    // The report is written for every later pair again.
    if (!m_settings.reportPath.isEmpty())
        m_job.writeReport = 1;
}

void KQSyncWizardRun::ReportNotRun(KQSyncWizardPair& pair, const QString& why)
{
    // The pair's own table in the report, as a pair that ran has.
    m_job.writeReport = m_settings.reportPath.isEmpty() ? 0 : 1;
    m_job.objectRowWritten = 0;
    WritePairReport(pair, [&why](QFile& report) { KQWriteSyncReportNotRun(report, why); });
}

QString KQSyncWizardRun::RecoverSessions(KQSyncWizardPair& pair, bool probe, bool* reopened)
{
    *reopened = false;
    QStringList lost;
    KQConnection* connections[2] = {pair.leftTable.m_connection, pair.rightTable.m_connection};
    for (int side = 0; side < 2; ++side) {
        KQConnection* c = connections[side];
        if (!c || (side == 1 && c == connections[0]))
            continue;
        // Closed by a reopen that failed or a round trip given up, or marked lost by a run.
        const bool reopen = (!c->IsOpen() && !c->m_reopenError.isEmpty()) || c->m_connectionLost;
        if (!reopen && !probe)
            continue;
        // On a worker: a server that accepts and never answers holds the run no longer than
        // the connect time-out, and Cancel ends the wait at once.
        bool opened = false;
        const QString why = KQSessionKeeper::RecoverUnlessStopped(
            c, [this] { return m_cancelled.load(); }, &opened);
        *reopened = *reopened || opened;
        if (!why.isEmpty())
            lost << why;
    }
    return lost.join(QLatin1Char('\n'));
}

void KQSyncWizardRun::Run(KQSyncWizardSink& sink, KQCompareProgress* progress,
                          KQApplyProgress* apply)
{
    // A scheduled run has nobody to answer a question: boxes are traced and answered at once.
    KQLoggingMessageBoxService logging;
    std::unique_ptr<KQThreadMessageBoxScope> unattended;
    if (m_settings.scheduled)
        unattended = std::make_unique<KQThreadMessageBoxScope>(&logging);

    KQResetSyncOptions(&m_job);
    m_job.insertMissing = m_settings.insertMissing;
    m_job.modifyDifferent = m_settings.modifyDifferent;
    m_job.deleteSuperfluous = m_settings.deleteSuperfluous;
    m_job.errorMode = m_settings.errorMode;
    m_job.executeImmediately = m_settings.executeImmediately;
    m_job.saveScriptToFile = m_settings.saveScriptToFile;
    m_job.reportPath = m_settings.reportPath;
    m_job.reportTakesNewName = m_settings.reportTakesNewName ? 1 : 0;
    m_job.writeReport = m_settings.reportPath.isEmpty() ? 0 : 1;
    m_job.direction = m_settings.direction;
    m_job.progressWnd = progress;
    m_job.applyProgress = apply;
    m_job.stopFlag = &m_stop;
    m_summary = KQSyncRunSummary();

    BeginBackup();
    bool first = true;
    // Why the pairs from here on are not run; empty while they are.
    QString notRun;
    for (KQSyncWizardPair& pair : m_pairs) {
        if (pair.left.isEmpty() && pair.right.isEmpty())
            continue;
        ++m_summary.pairs;
        if (notRun.isEmpty() && m_cancelled.load())
            notRun = QStringLiteral("the run was stopped");
        if (notRun.isEmpty()) {
            bool reopened = false;
            notRun = RecoverSessions(pair, false, &reopened);
            if (!notRun.isEmpty() && m_cancelled.load())
                notRun = QStringLiteral("the run was stopped");
            else if (!notRun.isEmpty())
                m_summary.lost = notRun;
        }
        if (!notRun.isEmpty()) {
            sink.SetStatus(pair.row, QStringLiteral("Not run"));
            ReportNotRun(pair, notRun);
            ++m_summary.notRun;
            continue;
        }
        bool done = RunPairGuarded(pair, first, sink);
        first = false;
        if (!done && !m_cancelled.load()) {
            // A pair whose sessions are alive failed on its own (its table is gone): the run
            // goes on. A session the server ended is opened again and the pair runs on it.
            bool reopened = false;
            const QString lost = RecoverSessions(pair, true, &reopened);
            if (!lost.isEmpty() && m_cancelled.load()) {
                notRun = QStringLiteral("the run was stopped");
            } else if (!lost.isEmpty()) {
                ReportError(pair, lost);
                notRun = lost;
                m_summary.lost = lost;
            } else {
                m_stop.withdraw();
                if (reopened) {
                    sink.ResetCounters();
                    done = RunPairGuarded(pair, false, sink);
                }
            }
        }
        if (!done)
            ++m_summary.failed;
        if (!m_settings.scheduled)
            sink.UncheckRow(pair.row);
        sink.ResetCounters();
    }
    EndBackup(sink);
    m_job.leftTable = nullptr;
    m_job.rightTable = nullptr;
    if (m_job.reportStarted)
        m_summary.report = m_job.reportPath; // the name the report took
    m_summary.reportError = m_job.reportError;
}

bool KQSyncWizardRun::RunPairGuarded(KQSyncWizardPair& pair, bool first, KQSyncWizardSink& sink)
{
    try {
        return RunPair(pair, first, sink);
    } catch (const std::exception& e) {
        sink.SetStatus(pair.row, QStringLiteral("Error"));
        const auto* known = dynamic_cast<const KQException*>(&e);
        ReportError(pair, known ? KQExceptionMessageText(*known) : QString::fromUtf8(e.what()));
    } catch (...) {
        sink.SetStatus(pair.row, QStringLiteral("Error"));
        ReportError(pair, QStringLiteral("Unknown error"));
    }
    m_stop.request(KQCompareStop::Stop);
    return false;
}

bool KQSyncWizardRun::RunPair(KQSyncWizardPair& pair, bool first, KQSyncWizardSink& sink)
{
    m_job.differencesFound = 0;
    m_job.objectRowWritten = 0;
    // A report that could not be written for one pair is tried again for the next.
    m_job.writeReport = m_settings.reportPath.isEmpty() ? 0 : 1;
    m_job.appendScript = first ? 0 : 1;
    m_job.leftTable = &pair.leftTable;
    m_job.rightTable = &pair.rightTable;
    m_job.errorText.clear();
    sink.ShowRow(pair.row);
    if (PairHook())
        PairHook()(pair.row);

    QString error;
    const QString script = KQCreateSyncTempScript(&error);
    if (script.isEmpty()) {
        sink.SetStatus(pair.row, QStringLiteral("Error"));
        ReportError(pair, error);
        return false;
    }
    struct RemoveScript
    {
        QString path;
        ~RemoveScript() { QFile::remove(path); }
    } removeScript{script};
    m_job.scriptPath = script;
    sink.SetStatus(pair.row, QStringLiteral("Searching differences..."));

    if (!KQPrepareSingleSynchro(&m_job)) {
        sink.SetStatus(pair.row, QStringLiteral("Error"));
        // The synchronization writes its own "Error" row once it has the pair's rows.
        if (m_job.objectRowWritten == 0)
            ReportError(pair, m_job.errorText);
        return false;
    }
    if (m_cancelled.load()) {
        // Cancel during the read: the differences read so far are not the pair's, and none of
        // them runs or is saved.
        sink.SetStatus(pair.row, QStringLiteral("Stopped: nothing was run"));
        ReportError(pair, QStringLiteral("The run was stopped while the differences were read: "
                                         "nothing was run."));
        return true;
    }
    QString status;
    if (m_job.executeImmediately == 1) {
        status = DifferencesText(m_job.differencesFound);
        sink.SetStatus(pair.row, status);
        if (m_job.differencesFound > 0 && !m_stop.requested()) {
            sink.SetStatus(pair.row, QStringLiteral("The synchronization is in process..."));
            KQTableInfo* target = m_job.direction == 1 ? &pair.leftTable : &pair.rightTable;
            QString errorText, errorSql;
            KQRunOutcome applied;
            applied.planned = m_job.differencesFound;
            const int ok =
                KQApplySavedSql(target, script, 0, &errorText, &errorSql, &m_job, &applied);
            // What stands of a stopped apply, never the pair's count of differences.
            status = !ok                ? QStringLiteral("Errors")
                     : applied.Stopped() ? QStringLiteral("Stopped: %1 of %2 commands stand")
                                              .arg(applied.standing)
                                              .arg(applied.planned)
                                        : QStringLiteral("Success");
            sink.SetStatus(pair.row, status);
        }
    }
    if (m_job.saveScriptToFile == 1 && QFile::exists(script)) {
        QString appendError;
        if (!AppendToBackup(pair, script, &appendError)) {
            sink.SetStatus(pair.row, QStringLiteral("Errors"));
            ReportError(pair, appendError);
            return false;
        }
    }
    return status != QLatin1String("Errors");
}
