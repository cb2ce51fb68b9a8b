// The HTML report of a migration run: a head with the synopsis of both databases, one result row
// per job before the marker and one details table per job at the end.
//
// A job's row and details cost the same however long the report already is: between the last
// row and the marker the file keeps room (blanks in an HTML comment), where the next row is
// written in place, and the details are appended at the file's end. Only a row that no longer
// fits makes the file anew, with room for as many rows again as it holds.

#include "sync/migration/migration.h"

#include "core/appcontext.h"
#include "core/filesaver.h"
#include "core/reporttext.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/tableinfo.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>

#include <algorithm>
#include <map>
#include <mutex>

namespace {

QByteArray U8(const QString& s)
{
    return s.toUtf8();
}

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

const char kHead[] =
    "<HTML>\r\n <HEAD>\r\n<meta charset=\"utf-8\">\r\n<TITLE>VYM Report about migration</TITLE>\r\n"
    "<style>\r\nbody{width:750;font-family:Arial;font-size:10pt;}\r\n"
    "th{font-size:8pt;background-color:#cccccc;border-width:1px;border-color:#ACACAC;"
    "border-style:solid;text-align:left;}\r\n"
    "td{font-size:7pt;border-width:1px;border-color:#ACACAC;border-style:solid;}\r\n"
    "table{font-family:Arial;border-width:1px;border-color:#ACACAC;border-style:solid;}\r\n"
    ".missed{background-color:#55CDFF;}\r\n.different{background-color:#FF7979;}\r\n"
    "hr{width:750}\r\n</style>\r\n</HEAD>\r\n<BODY width=760>\r\n"
    "<H3>Migration Report.</H3>      <H5>Created on %1</H5>\r\n\r\n"
    "<HR ALIGN=left><B>Synopsis</B><HR ALIGN=left>";

const char kDatabase[] =
    "<TABLE CELLSPACING=0>\r\n<TR><TH colspan=2>&nbsp;%1&nbsp;</TH></TR>\r\n"
    "<TR><TH>&nbsp;DSN&nbsp;</TH><TD>&nbsp;%2&nbsp;</TD></TR>\r\n"
    "<TR><TH>&nbsp;DBMS&nbsp;</TH><TD>&nbsp;%3&nbsp;</TD></TR>\r\n"
    "<TR><TH>&nbsp;Database&nbsp;</TH><TD>&nbsp;%4&nbsp;</TD></TR>\r\n"
    "<TR><TH>&nbsp;Schema&nbsp;</TH><TD>&nbsp;%5&nbsp;</TD></TR>\r\n</TABLE>\r\n";

const char kResultsHeader[] =
    "<HR ALIGN=left><B>Results</B><HR ALIGN=left><TABLE CELLSPACING=0><TH width=200>&nbsp;Source "
    "name&nbsp;</TH><TH width=200>&nbsp;Target name&nbsp;</TH><TH>&nbsp;Migration "
    "result&nbsp;</TH></TR>";

const char kMarker[] = "</TABLE><HR ALIGN=left><B>Result details</B><HR ALIGN=left>";

const char kResultRow[] =
    "<TR %1 ><TD>&nbsp;%2&nbsp;</TD><TD>&nbsp;%3&nbsp;</TD><TD>&nbsp;%4&nbsp;</TD></TR>";

const char kLink[] = "<font color=\"#0000FF\">\u00B7<A href=\"#kqreference_%1\">&nbsp;%2&nbsp;</A>";

const char kAnchor[] = "<A name=\"kqreference_%1\">%2</A>";

const char kDetails[] =
    "</TABLE><HR ALIGN=left><TABLE width=750  CELLSPACING=0><TR><TH width=130>&nbsp;Source "
    "object&nbsp;</TH><TD>&nbsp;%1&nbsp;</TD></TR><TR><TH width=130>&nbsp;Target "
    "object&nbsp;</TH><TD>&nbsp;%2&nbsp;</TD></TR><TR><TH "
    "width=130>&nbsp;Action&nbsp;</TH><TD>&nbsp;%3&nbsp;</TD></TR><TR><TH width=130>&nbsp;Records "
    "migrated&nbsp;</TH><TD>&nbsp;%4&nbsp;</TD></TR><TR %5><TH "
    "width=130>&nbsp;Result&nbsp;</TH><TD>&nbsp%6&nbsp;</TD></TR>";

const char kNoteDetails[] =
    "<TR><TH width=130>&nbsp;Operation details&nbsp;</TH><TD>&nbsp;%1&nbsp;</TD></TR>";

const char kFailureDetails[] =
    "<TR><TH width=130>&nbsp;Operation details&nbsp;</TH><TD>&nbsp;%1&nbsp;</TD></TR><TR><TH "
    "width=130>&nbsp;Error description&nbsp;</TH><TD>&nbsp;%2&nbsp;</TD></TR>";

QString E(const QString& text)
{
    return KQEscapeHtml(text);
}

// The name as it goes into an anchor: percent-encoded, so that it is one token the link finds.
QString AnchorName(const QString& name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

QString DatabaseTable(const QString& title, const KQTableInfo* table)
{
    const KQConnection* c = table ? table->m_connection : nullptr;
    if (!c)
        return {};
    return L(kDatabase).arg(E(title), E(c->m_dataSourceName), E(c->m_dbmsName),
                            E(c->m_databaseName), E(c->m_owner));
}

// Writes the whole content through a temporary file: 1, or 0 with the reason.
int SaveWhole(const QString& file, const QByteArray& content, QString* error)
{
    const QFileInfo info(file);
    if (info.exists() && !info.isFile()) {
        if (error)
            *error = QStringLiteral("It is not a regular file.");
        return 0;
    }
    return KQSaveFileBytes(file, content, error) == QFileDevice::NoError ? 1 : 0;
}

void TraceRowError(const QString& file, const QString& reason)
{
    KQTrace("Add Migration Report: Open file '%s' error - '%s' \n", U8(file).constData(),
            U8(reason).constData());
}

// The room of a new report, and its least size when the file is made anew.
constexpr qsizetype kRoomBytes = 16 * 1024;
constexpr char kRoomOpen[] = "<!--";
constexpr char kRoomClose[] = "-->";

QByteArray Room(qsizetype bytes)
{
    QByteArray room(kRoomOpen);
    room += QByteArray(bytes - 7, ' ');
    room += kRoomClose;
    return room;
}

// A report this process wrote last: its size, and where its room begins (the "<!--") and where
// its closing "-->" stands. Trusted only while the file has that size and the room's opening
// is where it was.
struct OpenReport
{
    qint64 size = 0;
    qint64 roomStart = 0;
    qint64 roomClose = 0;
};

std::mutex g_reportsLock;
std::map<QString, OpenReport> g_reports;

// Saves the whole report: `rows` (the head and the rows so far), room for as many bytes again
// (at least kRoomBytes), then `rest` (the marker and the details); the file is remembered.
int SaveWithRoom(const QString& file, const QByteArray& rows, const QByteArray& rest,
                 QString* error)
{
    const QByteArray room = Room(std::max<qsizetype>(kRoomBytes, rows.size()));
    QByteArray content;
    content.reserve(rows.size() + room.size() + rest.size());
    content += rows;
    content += room;
    content += rest;
    const std::lock_guard<std::mutex> hold(g_reportsLock);
    g_reports.erase(file);
    if (!SaveWhole(file, content, error))
        return 0;
    g_reports[file] = {content.size(), rows.size(), rows.size() + room.size() - 3};
    return 1;
}

// The row written in place and the details appended, when the report is the one this process
// left and the row fits its room: 1 done, 0 failed (traced, the file as it was), -1 when the
// report must be made anew.
int AddInPlace(const QString& file, const QByteArray& row, const QByteArray& details)
{
    const std::lock_guard<std::mutex> hold(g_reportsLock);
    const auto known = g_reports.find(file);
    if (known == g_reports.end())
        return -1;
    OpenReport& r = known->second;
    const QFileInfo info(file);
    if (!info.isFile() || info.size() != r.size ||
        r.roomStart + row.size() + 4 > r.roomClose) {
        g_reports.erase(known);
        return -1;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        TraceRowError(file, f.errorString());
        return 0;
    }
    if (!f.seek(r.roomStart) || f.read(4) != kRoomOpen) {
        g_reports.erase(known);
        return -1;
    }
    // The details first: the one write that makes the file longer, taken back when it fails.
    if (!f.seek(r.size) || f.write(details) != details.size()) {
        const QString reason = f.errorString();
        f.resize(r.size);
        TraceRowError(file, reason);
        return 0;
    }
    QByteArray inPlace = row;
    inPlace += kRoomOpen;
    if (!f.seek(r.roomStart) || f.write(inPlace) != inPlace.size()) {
        const QString reason = f.errorString();
        f.resize(r.size);
        g_reports.erase(known);
        TraceRowError(file, reason);
        return 0;
    }
    r.size += details.size();
    r.roomStart += row.size();
    return 1;
}

} // namespace

QString KQMigrationReportMarker()
{
    return L(kMarker);
}

QString KQMigrationActionText(const KQAutoCopyArgs& job)
{
    if (job.structure || job.data) {
        QString text = QStringLiteral("Migration of table");
        if (job.structure)
            text += QStringLiteral(" struction");
        if (job.structure && job.data)
            text += QStringLiteral(" & data");
        else if (job.data)
            text += QStringLiteral(" data only");
        else
            text += QStringLiteral(" only");
        return text;
    }
    if (job.migrated)
        return QStringLiteral("Migration of Store Procedure");
    return {};
}

int KQWriteMigrationReportHead(const QString& file, const KQTableInfo* source,
                               const KQTableInfo* target, QString* error)
{
    if (error)
        error->clear();
    if (file.isEmpty())
        return 1;
    const QString time = QLocale::c().toString(QDateTime::currentDateTime(),
                                               QStringLiteral("HH:mm:ss  MMMM dd, yyyy"));
    QString text = L(kHead).arg(time);
    if (source) {
        text += DatabaseTable(QStringLiteral("Source database"), source);
        text += QStringLiteral("<br>");
    }
    if (target)
        text += DatabaseTable(QStringLiteral("Target database"), target);
    text += L(kResultsHeader);
    if (!SaveWithRoom(file, text.toUtf8(), L(kMarker).toUtf8(), error))
        return 0;
    KQSetSettingString(QStringLiteral("ViewOptions"), QStringLiteral("Export report file"), file);
    return 1;
}

int KQAddMigrationReportRow(const KQAutoCopyArgs* job)
{
    if (!job || job->reportFile.isEmpty() || !job->firstTable || !job->secondTable ||
        !job->firstTable->m_connection || !job->secondTable->m_connection)
        return 0;
    const QString& file = job->reportFile;
    QString rowClass;
    QString status;
    if (job->result != 1) {
        rowClass = QStringLiteral("class=different");
        status = QStringLiteral("Error ");
    } else if (job->stop && job->stop->load() != 0) {
        rowClass = QStringLiteral("class=missed");
        status = QStringLiteral("Stopped by user ");
    } else {
        status = QStringLiteral("Success ");
    }
    const QString source = job->firstTable->m_name;
    const QString target = job->secondTable->m_name;
    const QString row =
        L(kResultRow).arg(rowClass, L(kLink).arg(AnchorName(source), E(source)), E(target), status);
    const QString records = QStringLiteral("%1 ( from %2 )").arg(job->done).arg(job->total);
    QString details = L(kDetails).arg(L(kAnchor).arg(AnchorName(source), E(source)), E(target),
                                      KQMigrationActionText(*job), records, rowClass, status);
    if (job->result != 1) {
        // The failing statement, then what the job noted on its way.
        QString operation = E(job->errorStatement ? *job->errorStatement : QString());
        if (!job->notes.isEmpty())
            operation +=
                (operation.isEmpty() ? QString() : QStringLiteral("<br>")) + E(job->notes);
        details += L(kFailureDetails)
                       .arg(operation, E(job->errorText ? *job->errorText : QString()));
    } else if (!job->notes.isEmpty()) {
        details += L(kNoteDetails).arg(E(job->notes));
    }
    details += QStringLiteral("</TABLE>");
    const QByteArray rowBytes = row.toUtf8();
    const QByteArray detailsBytes = details.toUtf8();
    const int added = AddInPlace(file, rowBytes, detailsBytes);
    if (added >= 0)
        return added;

    // Made anew: a report of another run of this process, or one whose room is full.
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        TraceRowError(file, in.errorString());
        return 0;
    }
    const QByteArray content = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        TraceRowError(file, in.errorString());
        return 0;
    }
    in.close();
    const qsizetype at = content.indexOf(L(kMarker).toUtf8());
    if (at < 0)
        return 0;
    // The rows end where the room begins (a room is blanks between its "<!--" and "-->").
    qsizetype rowsEnd = at;
    if (content.left(at).endsWith(kRoomClose)) {
        const qsizetype open = content.lastIndexOf(kRoomOpen, at - 3);
        if (open >= 0 &&
            std::all_of(content.begin() + open + 4, content.begin() + at - 3,
                        [](char c) { return c == ' '; }))
            rowsEnd = open;
    }
    QByteArray rows = content.left(rowsEnd);
    rows += rowBytes;
    QByteArray rest = content.mid(at);
    rest += detailsBytes;
    QString reason;
    if (!SaveWithRoom(file, rows, rest, &reason)) {
        TraceRowError(file, reason);
        return 0;
    }
    return 1;
}

void KQAddRefusedMigrationReportRow(KQAutoCopyArgs job, const QString& reason)
{
    QString text = reason;
    QString statement;
    job.errorText = &text;
    job.errorStatement = &statement;
    job.result = 0;
    job.total = 0;
    job.done = 0;
    KQAddMigrationReportRow(&job);
}
