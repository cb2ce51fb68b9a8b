#include "sync/syncreport.h"

#include "core/filesaver.h"
#include "core/reporttext.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/errortext.h"
#include "sync/syncoptions.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// The report's file as it was made; other runs leave a report name alone while it is open.
struct KQSyncReportHandle
{
    explicit KQSyncReportHandle(int handle) : fd(handle) {}
    ~KQSyncReportHandle()
    {
        if (fd >= 0)
            ::close(fd);
    }
    KQSyncReportHandle(const KQSyncReportHandle&) = delete;
    KQSyncReportHandle& operator=(const KQSyncReportHandle&) = delete;
    int fd = -1;
};

namespace {

std::atomic<KQSyncReportClock> g_clock{nullptr};

QString Cell(const QString& text)
{
    return KQEscapeHtml(text);
}

// Every report ends closed, its last pair's table too; the rows the steps add go before this.
const char kTail[] = "</TABLE>\r\n</BODY>\r\n</HTML>\r\n";
const QLatin1StringView kPairTable("<TABLE width=750  CELLSPACING=0>");

// The chosen actions, each quoted ("none" when none is).
QString Actions(const KQSyncOptions& o)
{
    QStringList chosen;
    const int flags[] = {o.insertMissing, o.modifyDifferent, o.deleteSuperfluous};
    for (int action = 0; action < 3; ++action)
        if (flags[action] == 1)
            chosen << QLatin1Char('\'') + KQSyncActionText(action) + QLatin1Char('\'');
    return chosen.isEmpty() ? QStringLiteral("none") : chosen.join(QLatin1Char(' '));
}

QString Head(const KQSyncOptions& o)
{
    const KQSyncReportClock clock = g_clock.load();
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    const QString created =
        QLocale::c().toString(now, QStringLiteral("HH:mm:ss  MMMM dd, yyyy"));
    return QStringLiteral(
               "<HTML>\r\n <HEAD>\r\n<meta charset=\"utf-8\">\r\n<TITLE>VYM Report about "
               "synchronization</TITLE>\r\n<style>\r\nbody{width:750;font-family:Arial;font-size:"
               "10pt;}\r\nth{font-size:8pt;background-color:#cccccc;border-width:1px;border-color:"
               "#ACACAC;border-style:solid;text-align:left;}\r\ntd{font-size:7pt;border-width:1px;"
               "border-color:#ACACAC;border-style:solid;}\r\ntable{font-family:Arial;border-width:"
               "1px;border-color:#ACACAC;border-style:solid;}\r\n.missed{background-color:#55CDFF;"
               "}\r\n.different{background-color:#FF7979;}\r\nhr{width:750}\r\n</style>\r\n</"
               "HEAD>\r\n<BODY width=760>\r\n<H3>Synchronization Report.</H3>      <H5>Created on "
               "%1</H5>\r\n\r\n<HR ALIGN=left><B class=missed>Synchronization actions: %2</B>\r\n"
               "<HR ALIGN=left><B class=missed>Error handling: '%3'</B>\r\n<HR ALIGN=left>")
        .arg(created, Actions(o), KQSyncErrorModeText(o.errorMode));
}

QString DatabaseBlock(const QString& title, const KQTableInfo& table)
{
    const KQConnection* c = table.m_connection;
    return QStringLiteral(
               "<TABLE CELLSPACING=0>\r\n<TR><TH colspan=2>&nbsp;%1&nbsp;</TH></TR>\r\n<TR><TH>&"
               "nbsp;DSN&nbsp;</TH><TD>&nbsp;%2&nbsp;</TD></TR>\r\n<TR><TH>&nbsp;DBMS&nbsp;</"
               "TH><TD>&nbsp;%3&nbsp;</TD></TR>\r\n<TR><TH>&nbsp;Database&nbsp;</TH><TD>&nbsp;%4&"
               "nbsp;</TD></TR>\r\n<TR><TH>&nbsp;Schema&nbsp;</TH><TD>&nbsp;%5&nbsp;</TD></"
               "TR>\r\n</TABLE>\r\n<HR ALIGN=left>")
        .arg(title, Cell(c ? c->m_dataSourceName : QString()), Cell(c ? c->m_dbmsName : QString()),
             Cell(c ? c->m_databaseName : QString()), Cell(c ? c->m_owner : QString()));
}

// The rows that name a pair's objects, in the pair's table (the head opens the first one).
QString ObjectRows(const KQTableInfo& source, const KQTableInfo& target)
{
    return QStringLiteral("<TR><TH width=130>&nbsp;Source object&nbsp;</TH><TD>&nbsp;%1&nbsp;</"
                          "TD></TR><TR><TH width=130>&nbsp;Target object&nbsp;</TH><TD>&nbsp;%2&"
                          "nbsp;</TD></TR>")
        .arg(Cell(source.m_name), Cell(target.m_name));
}

// A later pair's table: the one before it is closed.
QString NextPairTable()
{
    return QStringLiteral("</TABLE><HR ALIGN=left>") + kPairTable;
}

bool WriteAll(int fd, const char* data, ssize_t length, QString* error)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (error)
                *error = KQGetErrorText(n < 0 ? errno : ENOSPC);
            return false;
        }
        data += n;
        length -= n;
    }
    return true;
}

// The report opened for a job: a write that fails is noted on the job, so that the run can say
// the report is not whole.
class ReportFile : public QFile
{
public:
    ReportFile(const QString& path, KQSyncOptions& options)
        : QFile(path), m_path(path), m_options(options)
    {
    }
    void NoteFailure()
    {
        // A file opened on its handle has no name of its own, and Qt may have no text for a
        // failed flush.
        QString why = errorString();
        if (why.isEmpty() || why == QLatin1String("Unknown error"))
            why = QStringLiteral("the report could not be written whole");
        if (m_options.reportError.isEmpty())
            m_options.reportError = QStringLiteral("%1: %2").arg(m_path, why);
    }

private:
    QString m_path;
    KQSyncOptions& m_options;
};

void NoteHeadFailure(KQSyncOptions& options, const QString& reason)
{
    if (options.reportError.isEmpty())
        options.reportError = QStringLiteral("%1: %2").arg(options.reportPath, reason);
}

} // namespace

KQSyncReportClock KQSetSyncReportClock(KQSyncReportClock clock)
{
    return g_clock.exchange(clock);
}

bool KQWriteSyncReportText(QFile& report, const QString& html)
{
    QByteArray bytes = html.toUtf8();
    // The text goes before the closing tags, which follow it again. A report that does not end
    // in them (changed by someone else) gets the text at its end.
    const qint64 tail = qint64(sizeof kTail) - 1;
    qint64 at = report.size();
    if (at >= tail && report.seek(at - tail) && report.read(tail) == QByteArray(kTail)) {
        at -= tail;
        bytes += kTail;
    }
    const bool written = report.seek(at) && report.write(bytes) == bytes.size() && report.flush();
    if (!written)
        if (auto* file = dynamic_cast<ReportFile*>(&report))
            file->NoteFailure();
    return written;
}

bool KQWriteSyncReportDifferences(QFile& report, int differences)
{
    return KQWriteSyncReportText(
        report, QStringLiteral("<TR class=missed><TH width=130>&nbsp;Is found of "
                               "differences:&nbsp;</TH><TD>&nbsp;%1&nbsp;</TD></TR>")
                    .arg(differences));
}

namespace {

// A row of the "different" class: the label and the (escaped) text.
bool WriteDifferentRow(QFile& report, const QString& label, const QString& text)
{
    return KQWriteSyncReportText(
        report, QStringLiteral("<TR class=different><TH width=130>&nbsp;%1:&nbsp;</TH><TD>&nbsp;%2"
                               "&nbsp;</TD></TR>")
                    .arg(label, Cell(text)));
}

} // namespace

bool KQWriteSyncReportNotRun(QFile& report, const QString& why)
{
    return WriteDifferentRow(report, QStringLiteral("Not run"), why);
}

bool KQWriteSyncReportError(QFile& report, const QString& text)
{
    return WriteDifferentRow(report, QStringLiteral("Error"), text);
}

std::unique_ptr<QFile> KQWriteSyncReportHead(KQSyncOptions& options, const KQTableInfo& source,
                                             const KQTableInfo& target)
{
    const QString path = options.reportPath;
    QString reason;
    if (path.isEmpty()) {
        options.writeReport = 0; // no file named: nothing to write, nothing failed
        return nullptr;
    }
    if (!KQReportTargetWritable(path, &reason)) {
        NoteHeadFailure(options, reason);
        options.writeReport = 0;
        return nullptr;
    }
    // The report's name lies in the workspace folder, which may have come from elsewhere and
    // which others may write: a new report takes the place of a link there, and the rows a run
    // adds go through the file it made, never through the name again.
    if (options.reportStarted != 0 && !options.reportHandle) {
        NoteHeadFailure(options, QFileInfo(path).isSymLink()
                                     ? QStringLiteral("'%1' is a link; the report is not "
                                                      "written through it.")
                                           .arg(path)
                                     : QStringLiteral("the report of this run is not open"));
        options.writeReport = 0;
        return nullptr;
    }
    if (options.reportStarted == 0) {
        // A new report is written whole and renamed over the old one, unless another run has
        // that one open (or the name is to stay another run's): then it takes a number.
        QString text = Head(options) + DatabaseBlock(QStringLiteral("Source Database"), source) +
                       DatabaseBlock(QStringLiteral("Target Database"), target) + kPairTable;
        if (options.objectRowWritten == 0)
            text += ObjectRows(source, target);
        const QByteArray bytes = text.toUtf8() + kTail;
        options.reportHandle.reset(); // an earlier report of these options is done with
        KQFileSaver saver(path, KQLinkRule::Replace,
                          options.reportTakesNewName != 0 ? KQNameRule::NumberWhenTaken
                                                          : KQNameRule::NumberWhenHeld);
        if (!saver.Open() || !saver.Write(bytes) || !saver.Commit()) {
            NoteHeadFailure(options, saver.ErrorString());
            options.writeReport = 0;
            return nullptr;
        }
        options.reportHandle = std::make_shared<KQSyncReportHandle>(saver.TakeHandle());
        options.reportPath = saver.Path();
        options.reportStarted = 1;
        options.objectRowWritten = 1;
    }
    auto report = std::make_unique<ReportFile>(options.reportPath, options);
    const int handle = options.reportHandle->fd < 0
                           ? -1
                           : ::fcntl(options.reportHandle->fd, F_DUPFD_CLOEXEC, 0);
    if (handle < 0 || !report->open(handle, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        if (handle >= 0)
            ::close(handle);
        report->NoteFailure();
        options.writeReport = 0;
        return nullptr;
    }
    if (options.objectRowWritten == 0) {
        // Whether or not it was written: the pair's rows are not tried twice.
        KQWriteSyncReportText(*report, NextPairTable() + ObjectRows(source, target));
        options.objectRowWritten = 1;
    }
    return report;
}

namespace {

// The source's bytes written to out block by block; 1, or 0 with the system's reason.
int CopyBlocks(int in, int out, QString* error)
{
    char block[4096];
    for (;;) {
        const ssize_t n = ::read(in, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (error)
                *error = KQGetErrorText(errno);
            return 0;
        }
        if (n == 0)
            return 1;
        // Under O_APPEND the whole block goes at the current end in one step.
        if (!WriteAll(out, block, n, error))
            return 0;
    }
}

int OpenSource(const QString& source, QString* error)
{
    const int in = source.isEmpty()
                       ? -1
                       : ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0 && error)
        *error = KQGetErrorText(source.isEmpty() ? ENOENT : errno);
    return in;
}

} // namespace

int KQAppendFileToFile(const QString& destination, const QString& source, QString* error)
{
    if (destination.isEmpty()) {
        if (error)
            *error = KQGetErrorText(ENOENT);
        return 0;
    }
    const int in = OpenSource(source, error);
    if (in < 0)
        return 0;
    const int out = ::open(QFile::encodeName(destination).constData(),
                           O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (out < 0) {
        if (error)
            *error = KQGetErrorText(errno);
        ::close(in);
        return 0;
    }
    int result = CopyBlocks(in, out, error);
    if (::close(out) != 0 && result) {
        if (error)
            *error = KQGetErrorText(errno);
        result = 0;
    }
    ::close(in);
    return result;
}

int KQAppendFileToHandle(int destination, const QString& source, QString* error)
{
    if (destination < 0) {
        if (error)
            *error = KQGetErrorText(EBADF);
        return 0;
    }
    const int in = OpenSource(source, error);
    if (in < 0)
        return 0;
    const int result = CopyBlocks(in, destination, error);
    ::close(in);
    return result;
}
