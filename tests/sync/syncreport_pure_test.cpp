// The synchronization report written to real files with a fixed clock: the head and database
// blocks byte for byte, one head for several pairs, the action and error-mode lines, escaping of
// every outside text, a report that cannot be written; and the block copy of one command file to
// another, a full disk included.

#include "dbaccess/connection.h"
#include "dbaccess/schema/tableinfo.h"
#include "support/filesizelimit.h"
#include "support/testenv.h"
#include "sync/syncoptions.h"
#include "sync/syncreport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Drives the report writer through KQWriteSyncReportHead and the row functions that take the open
// file it returns, then reads the result back by path and checks its text. The SyncReport fixture
// gives each test a temporary folder, a fixed clock, filled options and two described tables whose
// connections are never opened. State passes between calls in KQSyncOptions: a head call sets
// reportStarted and objectRowWritten, and a test that adds another pair to the same report sets
// objectRowWritten back to 0 first. The last test stands apart and checks the block copy with
// plain files.
QDateTime FixedClock()
{
    // Hour, minute, second, day and month are all below ten, so the zero padding shows: the head
    // must print 07:08:09 and March 05, 2024.
    return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9));
}

// The report clock is shared by the whole process, so the one found is kept and put back by the
// destructor, which also runs when an ASSERT leaves a test early.
class ClockScope
{
public:
    ClockScope() : m_before(KQSetSyncReportClock(&FixedClock)) {}
    ~ClockScope() { KQSetSyncReportClock(m_before); }

private:
    KQSyncReportClock m_before;
};

// A file that cannot be opened gives the same empty array as an empty file, so a test that must
// tell the two apart asks QFile::exists as well.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short write counts as a failure too, since the number of bytes taken must equal the size
    // asked for.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Both table descriptions hold pointers to the connections beside them, so a Pair is used where it
// was built: the tables in a copy would still point into the first one.
struct Pair
{
    KQConnection left, right;
    KQTableInfo source, target;
    Pair()
    {
        left.m_dataSourceName = QStringLiteral("KQ_SQLite_Left");
        left.m_dbmsName = QStringLiteral("SQLite");
        left.m_databaseName = QStringLiteral("left.db");
        right.m_dataSourceName = QStringLiteral("KQ_PostgreSQL_Right");
        right.m_dbmsName = QStringLiteral("PostgreSQL");
        right.m_databaseName = QStringLiteral("kq_right");
        // Only the right side gets an owner, so the expected report covers both forms of the
        // Schema cell: blank for the source, "public" for the target.
        right.m_owner = QStringLiteral("public");
        source.m_connection = &left;
        source.m_name = QStringLiteral("orders");
        target.m_connection = &right;
        target.m_name = QStringLiteral("orders2");
    }
};

class SyncReport : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with an
        // unusable folder.
        ASSERT_TRUE(dir.isValid());
        o.reportPath = dir.filePath(QStringLiteral("VYMSynchroReport.html"));
        o.writeReport = 1;
        o.insertMissing = 1;
        o.modifyDifferent = 1;
        // Mode 2 is the one printed as 'Up to first Error (commit or rollback)'; the table in
        // ActionAndErrorModeLines shows the texts of 0, 1 and 3.
        o.errorMode = 2;
    }
    ClockScope clock;
    // QTemporaryDir replaces XXXXXX with letters that make the name unique and removes the folder
    // with the fixture, so no report is left for the next test.
    QTemporaryDir dir{kqtest::ProcessTempDir() + QStringLiteral("/report-XXXXXX")};
    KQSyncOptions o;
    Pair pair;
};

// The whole file for the fixture's options, its pair and a count of 12. The comparison is exact,
// so the CRLF line ends, the double spaces and the places without a line break all matter, and a
// change to the writer's markup needs the same change here. The closing tags stand after the
// differences row although that row is written by a later call than the head.
const char* const kGolden =
    "<HTML>\r\n <HEAD>\r\n<meta charset=\"utf-8\">\r\n<TITLE>VYM Report about "
    "synchronization</TITLE>\r\n<style>\r\nbody{width:750;font-family:Arial;font-size:10pt;}\r\n"
    "th{font-size:8pt;background-color:#cccccc;border-width:1px;border-color:#ACACAC;border-style:"
    "solid;text-align:left;}\r\ntd{font-size:7pt;border-width:1px;border-color:#ACACAC;border-"
    "style:solid;}\r\ntable{font-family:Arial;border-width:1px;border-color:#ACACAC;border-style:"
    "solid;}\r\n.missed{background-color:#55CDFF;}\r\n.different{background-color:#FF7979;}\r\n"
    "hr{width:750}\r\n</style>\r\n</HEAD>\r\n<BODY width=760>\r\n<H3>Synchronization "
    "Report.</H3>      <H5>Created on 07:08:09  March 05, 2024</H5>\r\n\r\n<HR ALIGN=left><B "
    "class=missed>Synchronization actions: 'Inserting the missed records' 'Modifying the "
    "different reports'</B>\r\n<HR ALIGN=left><B class=missed>Error handling: 'Up to first "
    "Error (commit or rollback)'</B>\r\n<HR ALIGN=left>"
    "<TABLE CELLSPACING=0>\r\n<TR><TH colspan=2>&nbsp;Source Database&nbsp;</TH></TR>\r\n<TR><TH>"
    "&nbsp;DSN&nbsp;</TH><TD>&nbsp;KQ_SQLite_Left&nbsp;</TD></TR>\r\n<TR><TH>&nbsp;DBMS&nbsp;</"
    "TH><TD>&nbsp;SQLite&nbsp;</TD></TR>\r\n<TR><TH>&nbsp;Database&nbsp;</TH><TD>&nbsp;left.db&"
    "nbsp;</TD></TR>\r\n<TR><TH>&nbsp;Schema&nbsp;</TH><TD>&nbsp;&nbsp;</TD></TR>\r\n</TABLE>\r\n"
    "<HR ALIGN=left>"
    "<TABLE CELLSPACING=0>\r\n<TR><TH colspan=2>&nbsp;Target Database&nbsp;</TH></TR>\r\n<TR><TH>"
    "&nbsp;DSN&nbsp;</TH><TD>&nbsp;KQ_PostgreSQL_Right&nbsp;</TD></TR>\r\n<TR><TH>&nbsp;DBMS&"
    "nbsp;</TH><TD>&nbsp;PostgreSQL&nbsp;</TD></TR>\r\n<TR><TH>&nbsp;Database&nbsp;</TH><TD>&"
    "nbsp;kq_right&nbsp;</TD></TR>\r\n<TR><TH>&nbsp;Schema&nbsp;</TH><TD>&nbsp;public&nbsp;</"
    "TD></TR>\r\n</TABLE>\r\n<HR ALIGN=left>"
    "<TABLE width=750  CELLSPACING=0><TR><TH width=130>&nbsp;Source "
    "object&nbsp;</TH><TD>&nbsp;orders&nbsp;</TD></TR><TR><TH width=130>&nbsp;Target object&"
    "nbsp;</TH><TD>&nbsp;orders2&nbsp;</TD></TR>"
    "<TR class=missed><TH width=130>&nbsp;Is found of differences:&nbsp;</TH><TD>&nbsp;12&nbsp;"
    "</TD></TR>"
    "</TABLE>\r\n</BODY>\r\n</HTML>\r\n";

TEST_F(SyncReport, HeadDatabaseBlocksAndRowsByteForByte)
{
    // An older report at the path is replaced.
    ASSERT_TRUE(WriteFile(o.reportPath, QByteArray(5000, 'x')));
    // The 5000 bytes already at the path are more than the new report needs, so writing over them
    // without dropping the rest would leave a tail of x and fail the comparison.
    std::unique_ptr<QFile> file = KQWriteSyncReportHead(o, pair.source, pair.target);
    ASSERT_TRUE(file);
    EXPECT_TRUE(KQWriteSyncReportDifferences(*file, 12));
    file->close();
    EXPECT_EQ(ReadFile(o.reportPath).toStdString(), std::string(kGolden));
    // The head call records its progress in the options: the report is started and the pair's
    // object rows are in it. writeReport stays 1, while a failed head sets it to 0.
    EXPECT_EQ(o.reportStarted, 1);
    EXPECT_EQ(o.objectRowWritten, 1);
    EXPECT_EQ(o.writeReport, 1);
}

TEST_F(SyncReport, TwoPairsShareOneHead)
{
    for (const char* name : {"first", "second"}) {
        // Zero asks the next head call for new object rows. The call after the loop leaves the
        // flag at 1, which is why three calls give only two "Source object" rows.
        o.objectRowWritten = 0;
        pair.source.m_name = QString::fromUtf8(name);
        // The pointer lives for one pass, so the file is closed before the next head call takes
        // the report up again.
        std::unique_ptr<QFile> file = KQWriteSyncReportHead(o, pair.source, pair.target);
        ASSERT_TRUE(file);
        EXPECT_TRUE(KQWriteSyncReportError(*file, QStringLiteral("failed ") + pair.source.m_name));
    }
    // The apply reopens it without object rows.
    std::unique_ptr<QFile> file = KQWriteSyncReportHead(o, pair.source, pair.target);
    ASSERT_TRUE(file);
    file->close();
    const QString text = QString::fromUtf8(ReadFile(o.reportPath));
    EXPECT_EQ(text.count(QStringLiteral("<HTML>")), 1);
    EXPECT_EQ(text.count(QStringLiteral("Source Database")), 1);
    EXPECT_EQ(text.count(QStringLiteral("Source object")), 2);
    const QString firstError = QStringLiteral("failed first&nbsp;</TD></TR>");
    // This is where the first pair's error text starts; adding the length of that text lands just
    // behind its row, where the second pair's table must begin.
    const qsizetype second = text.indexOf(firstError);
    ASSERT_GT(second, 0);
    // The first pair's table is closed, a rule follows and a new table opens, with no closing BODY
    // or HTML tag left between the pairs.
    EXPECT_TRUE(text.mid(second + firstError.size()).startsWith(
        QStringLiteral("</TABLE><HR ALIGN=left><TABLE width=750  CELLSPACING=0><TR><TH "
                       "width=130>&nbsp;Source object&nbsp;</TH><TD>&nbsp;second&nbsp;")));
    // The document ends closed, once.
    EXPECT_EQ(text.count(QStringLiteral("</BODY>")), 1);
    // The last call added no row, yet the file must still end with the second pair's error row and
    // the closing tags.
    EXPECT_TRUE(text.endsWith(QStringLiteral("</TD></TR></TABLE>\r\n</BODY>\r\n</HTML>\r\n")));
}

TEST_F(SyncReport, ActionAndErrorModeLines)
{
    struct Case
    {
        const char* name;
        int insert, modify, del, mode;
        const char* actions;
        const char* errors;
    };
    // The expected texts fix the order insert, modify, delete whatever is chosen. No action gives
    // the bare word none, while mode 0 gives an empty pair of quotes.
    const Case cases[] = {
        {"DeleteOnly", 0, 0, 1, 3, "'Deleting the superfluous records'",
         "'Up to end (commit or rollback)'"},
        {"NoErrorMode", 1, 0, 0, 0, "'Inserting the missed records'", "''"},
        {"NoAction", 0, 0, 0, 2, "none", "'Up to first Error (commit or rollback)'"},
        {"IgnoreErrors", 1, 1, 1, 1,
         "'Inserting the missed records' 'Modifying the different reports' 'Deleting the "
         "superfluous records'",
         "'Ignore Errors'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New options for each case mean a report not yet started, so the head is written afresh.
        // They also end with the pass, which leaves the name free: the check reads o.reportPath,
        // and a report that had moved to a numbered name would be missed.
        KQSyncOptions job;
        job.reportPath = o.reportPath;
        job.writeReport = 1;
        job.insertMissing = c.insert;
        job.modifyDifferent = c.modify;
        job.deleteSuperfluous = c.del;
        job.errorMode = c.mode;
        // The returned file is a temporary that is destroyed within this statement, so it is
        // closed before the text is read.
        ASSERT_TRUE(KQWriteSyncReportHead(job, pair.source, pair.target));
        const QString text = QString::fromUtf8(ReadFile(o.reportPath));
        // The closing tag is part of the text searched for, so an extra action at the end of the
        // list fails the check.
        EXPECT_TRUE(text.contains(QStringLiteral("Synchronization actions: ") +
                                  QString::fromUtf8(c.actions) + QStringLiteral("</B>")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Error handling: ") +
                                  QString::fromUtf8(c.errors) + QStringLiteral("</B>")));
    }
}

TEST_F(SyncReport, OutsideTextsAreEscaped)
{
    pair.source.m_name = QStringLiteral("<b>&\"x");
    pair.left.m_dataSourceName = QStringLiteral("dsn<i>");
    std::unique_ptr<QFile> file = KQWriteSyncReportHead(o, pair.source, pair.target);
    ASSERT_TRUE(file);
    EXPECT_TRUE(KQWriteSyncReportError(*file, QStringLiteral("[42000] <script>alert(1)</script>")));
    file->close();
    const QString text = QString::fromUtf8(ReadFile(o.reportPath));
    // Each character is escaped exactly once: <b>&"x becomes &lt;b&gt;&amp;&quot;x, and a second
    // pass would turn &lt; into &amp;lt; and fail here.
    EXPECT_TRUE(text.contains(QStringLiteral("&nbsp;&lt;b&gt;&amp;&quot;x&nbsp;")));
    EXPECT_TRUE(text.contains(QStringLiteral("&nbsp;dsn&lt;i&gt;&nbsp;")));
    EXPECT_TRUE(text.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")));
    EXPECT_FALSE(text.contains(QStringLiteral("<script>")));
    // The report's own bold tags are written as <B class=missed>, and the search minds case, so a
    // match could only come from the raw table name.
    EXPECT_FALSE(text.contains(QStringLiteral("<b>&")));
}

// What a strict HTML parser (tests/support/strict_html.py over Python's html.parser) says of
// the file: its faults, or the texts of its B elements.
struct StrictReading
{
    // Stays -1 when the parser did not start, ran too long or crashed, so a check for 0 cannot
    // pass without a finished reading.
    int exitCode = -1;
    QStringList lines;
};

StrictReading ReadStrictly(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(KQ_STRICT_HTML), path});
    StrictReading r;
    // False covers both a program that could not start and one still running after 30 seconds; in
    // the second case the QProcess destructor kills it.
    if (!p.waitForFinished(30000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Standard output comes first, so the first line is the parser's own answer even when
    // something was written to standard error.
    r.lines = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())
                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return r;
}

// A report as every writer leaves it is one whole document after each write: two pairs with
// their rows, an apply's rows after them, a head without object rows, hostile texts; and its
// list of actions names each chosen action once, nothing else.
TEST_F(SyncReport, StrictParserReadsOneWholeDocument)
{
    struct Case
    {
        const char* name;
        int objectRows; // objectRowWritten when the report is made
        int pairs;      // pairs added after it
        int insert, modify, del;
        const char* actions;
    };
    const Case cases[] = {
        {"TwoPairsAndAnApply", 0, 1, 1, 1, 0,
         "Synchronization actions: 'Inserting the missed records' 'Modifying the different "
         "reports'"},
        {"HeadWithoutObjectRows", 1, 0, 0, 0, 1,
         "Synchronization actions: 'Deleting the superfluous records'"},
        {"HeadOnly", 1, 0, 1, 0, 0, "Synchronization actions: 'Inserting the missed records'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KQSyncOptions job;
        job.reportPath = dir.filePath(QStringLiteral("strict.html"));
        job.writeReport = 1;
        job.insertMissing = c.insert;
        job.modifyDifferent = c.modify;
        job.deleteSuperfluous = c.del;
        job.errorMode = 2;
        job.objectRowWritten = c.objectRows;
        // Unescaped, this name would close the table early and open a B element of its own; it
        // also carries a control character.
        pair.source.m_name = QStringLiteral("</TABLE>\x1b[31m<b>");
        std::unique_ptr<QFile> file = KQWriteSyncReportHead(job, pair.source, pair.target);
        ASSERT_TRUE(file);
        // The file is still open here, so the head must already have reached the disk as a closed
        // document, before any row is added.
        ASSERT_EQ(ReadStrictly(job.reportPath).exitCode, 0) << "after the head";
        if (std::string(c.name) != "HeadOnly") {
            EXPECT_TRUE(KQWriteSyncReportDifferences(*file, 3));
            // A lone carriage return and a closing cell tag arrive in the error text, as a
            // driver's message might bring them.
            EXPECT_TRUE(KQWriteSyncReportError(*file, QStringLiteral("bare\rreturn </TD>")));
        }
        file.reset();
        for (int p = 0; p < c.pairs; ++p) {
            job.objectRowWritten = 0;
            pair.source.m_name = QStringLiteral("second");
            file = KQWriteSyncReportHead(job, pair.source, pair.target);
            ASSERT_TRUE(file);
            EXPECT_TRUE(KQWriteSyncReportDifferences(*file, 1));
            file.reset();
        }
        if (c.pairs > 0) {
            // The apply reopens it and adds its rows.
            file = KQWriteSyncReportHead(job, pair.source, pair.target);
            ASSERT_TRUE(file);
            // The caller hands over a finished table row as markup here, unlike the error call
            // above, which takes plain text.
            EXPECT_TRUE(KQWriteSyncReportText(
                *file, QStringLiteral("<TR><TH width=130>&nbsp;Total synchronized:&nbsp;</TH>"
                                      "<TH>&nbsp;4&nbsp;</TH></TR>\r\n")));
            file.reset();
        }
        const StrictReading r = ReadStrictly(job.reportPath);
        EXPECT_EQ(r.exitCode, 0) << r.lines.join(QLatin1Char('\n')).toStdString();
        ASSERT_FALSE(r.lines.isEmpty()) << r.lines.join(QLatin1Char('\n')).toStdString();
        // The first B element of a report is its list of actions, so a name that slipped through
        // as markup or a doubled action changes this line or the exit code.
        EXPECT_EQ(r.lines.front(), QString::fromUtf8(c.actions));
        const QString text = QString::fromUtf8(ReadFile(job.reportPath));
        // The cases give 1 + 1 - 0 = 2, then 1 + 0 - 1 = 0 twice: a report made with
        // objectRowWritten already 1 gets no object rows, and the reopening for the apply adds
        // none.
        EXPECT_EQ(text.count(QStringLiteral("Source object")), 1 + c.pairs - c.objectRows);
    }
}

TEST_F(SyncReport, ReportThatCannotBeWritten)
{
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("plain")), "x"));
    // A missing folder, a regular file used as a folder, a folder at the report's own name and an
    // empty path. None of them depends on permissions, so the result is the same for root.
    for (const QString& path : {dir.filePath(QStringLiteral("missing/r.html")),
                                dir.filePath(QStringLiteral("plain/r.html")), dir.path(),
                                QString()}) {
        SCOPED_TRACE(path.toStdString());
        KQSyncOptions job;
        job.reportPath = path;
        job.writeReport = 1;
        EXPECT_FALSE(KQWriteSyncReportHead(job, pair.source, pair.target));
        // A failed head turns report writing off in the options and does not mark the report as
        // started.
        EXPECT_EQ(job.writeReport, 0);
        EXPECT_EQ(job.reportStarted, 0);
    }
    // The writer does not create the folders on the way to the report.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing"))));
}

// The report's name in a workspace folder that came from elsewhere may be a link: a new report
// takes the link's place (the file it names, or a missing one, stays as it was), and a report
// under way whose name has become a link meanwhile is not continued through it.
TEST_F(SyncReport, ALinkAtTheReportsNameIsReplacedNeverWrittenThrough)
{
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    const QString missing = dir.filePath(QStringLiteral("elsewhere.html"));
    struct Case
    {
        const char* label;
        QString target;
        int started; // a report under way
        bool written;
    };
    const Case cases[] = {
        {"ToAUsersFile", notes, 0, true},
        {"ToAMissingFile", missing, 0, true},
        {"ToAUsersFileWhileUnderWay", notes, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(WriteFile(notes, "my notes"));
        // Removes what the case before left at the name, a report or the link itself, because
        // QFile::link fails when the name exists.
        QFile::remove(o.reportPath);
        ASSERT_TRUE(QFile::link(c.target, o.reportPath));
        KQSyncOptions job = o;
        // With 1 the options claim a report under way although this run made none, so the call
        // must look at what stands at the name and refuse the link.
        job.reportStarted = c.started;
        job.objectRowWritten = c.started;
        std::unique_ptr<QFile> file = KQWriteSyncReportHead(job, pair.source, pair.target);
        EXPECT_EQ(file != nullptr, c.written);
        file.reset();
        EXPECT_EQ(ReadFile(notes), QByteArray("my notes"));
        // Opening a link to a missing file for writing would create that file, so its absence
        // shows the link was not followed.
        EXPECT_FALSE(QFile::exists(missing));
        // A written report has become a regular file in the link's place; a refused one leaves the
        // link where it was.
        EXPECT_EQ(QFileInfo(o.reportPath).isSymLink(), !c.written);
        if (!c.written) {
            EXPECT_TRUE(job.reportError.contains(QStringLiteral("is a link")))
                << job.reportError.toStdString();
        }
    }
}

// Rows are added through the file the run made, never by opening the name again: a file put at
// the name while the run goes on (by another account that can write the workspace folder, or a
// link) gets none of them, and the run's report has them all.
TEST_F(SyncReport, RowsGoToTheReportMadeNotToWhatIsAtTheNameNow)
{
    std::unique_ptr<QFile> file = KQWriteSyncReportHead(o, pair.source, pair.target);
    ASSERT_TRUE(file);
    EXPECT_TRUE(KQWriteSyncReportError(*file, QStringLiteral("first pair")));
    file.reset();
    const QString made = dir.filePath(QStringLiteral("made.html"));
    // The rename changes only the name, so later rows must turn up in made.html if the writer
    // holds on to the file and not to the path.
    ASSERT_TRUE(QFile::rename(o.reportPath, made));
    const QByteArray planted("another account's file at the report's name\r\n");
    ASSERT_TRUE(WriteFile(o.reportPath, planted));
    for (const char* name : {"second", "third"}) {
        o.objectRowWritten = 0;
        pair.source.m_name = QString::fromUtf8(name);
        file = KQWriteSyncReportHead(o, pair.source, pair.target);
        ASSERT_TRUE(file);
        EXPECT_TRUE(KQWriteSyncReportError(*file, QStringLiteral("%1 pair").arg(name)));
        file.reset();
    }
    // Compared whole, so neither added rows nor a replaced file would go unnoticed.
    EXPECT_EQ(ReadFile(o.reportPath), planted);
    const QString text = QString::fromUtf8(ReadFile(made));
    for (const char* row : {"first pair", "second pair", "third pair"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(row))) << row;
    EXPECT_TRUE(text.endsWith(QStringLiteral("</TABLE>\r\n</BODY>\r\n</HTML>\r\n")));
}

// Two runs that share a workspace: each run's report is its own. The second run leaves the
// report the first still writes and takes the name with a number; once the first has ended,
// the name is replaced again. A time-stamped name taken already (the hour repeated when the
// clocks went back) is never replaced: the report takes a number.
TEST_F(SyncReport, EachRunsReportIsItsOwn)
{
    // Both copies are taken before any report is started, so they stand for two separate runs that
    // were given the same path.
    KQSyncOptions first = o;
    KQSyncOptions second = o;
    // The run is taken by reference because the head call changes it, both its progress and the
    // path it ends up with. An ASSERT in here leaves only the lambda, not the test.
    auto write = [this](KQSyncOptions& run, const QString& row) {
        run.objectRowWritten = 0;
        std::unique_ptr<QFile> file = KQWriteSyncReportHead(run, pair.source, pair.target);
        ASSERT_TRUE(file) << run.reportError.toStdString();
        EXPECT_TRUE(KQWriteSyncReportError(*file, row));
    };
    write(first, QStringLiteral("run one, pair one"));
    write(second, QStringLiteral("run two, pair one"));
    write(first, QStringLiteral("run one, pair two"));
    const QString numbered = dir.filePath(QStringLiteral("VYMSynchroReport_2.html"));
    EXPECT_EQ(first.reportPath, o.reportPath);
    // The run's own options tell where its report went: the number is put before the extension,
    // starting at 2.
    EXPECT_EQ(second.reportPath, numbered);
    const QString one = QString::fromUtf8(ReadFile(o.reportPath));
    const QString two = QString::fromUtf8(ReadFile(numbered));
    EXPECT_TRUE(one.contains(QStringLiteral("run one, pair one")));
    EXPECT_TRUE(one.contains(QStringLiteral("run one, pair two")));
    EXPECT_FALSE(one.contains(QStringLiteral("run two")));
    EXPECT_TRUE(two.contains(QStringLiteral("run two, pair one")));
    EXPECT_FALSE(two.contains(QStringLiteral("run one")));
    // The first run has ended: a third takes the name again.
    KQResetSyncOptions(&first);
    KQSyncOptions third = o;
    write(third, QStringLiteral("run three"));
    EXPECT_EQ(third.reportPath, o.reportPath);
    EXPECT_TRUE(ReadFile(o.reportPath).contains("run three"));

    // Hourly runs on the night the clocks go back: the second 02:00 run finds its name taken.
    const QString stamped = dir.filePath(QStringLiteral("VYMSynchroReport_2026_10_25_020000.html"));
    // No run is writing this file, so without reportTakesNewName it would be replaced, as the
    // third run replaced the first one's report above.
    ASSERT_TRUE(WriteFile(stamped, "the first 02:00 run's report"));
    KQSyncOptions repeated = o;
    repeated.reportPath = stamped;
    repeated.reportTakesNewName = 1;
    write(repeated, QStringLiteral("the second 02:00 run"));
    EXPECT_EQ(ReadFile(stamped), QByteArray("the first 02:00 run's report"));
    EXPECT_EQ(repeated.reportPath,
              dir.filePath(QStringLiteral("VYMSynchroReport_2026_10_25_020000_2.html")));
    EXPECT_TRUE(ReadFile(repeated.reportPath).contains("the second 02:00 run"));
}

TEST(AppendFileToFile, Cases)
{
    QTemporaryDir dir(kqtest::ProcessTempDir() + QStringLiteral("/append-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    QByteArray tenThousand(10000, '\0');
    // The term i * 7 repeats every 256 bytes and i / 256 shifts each repeat by one, so the
    // 4096-byte blocks start with 0, 16 and 32. A block that is lost, doubled or out of order
    // therefore changes the result; the third block holds only 1808 bytes.
    for (int i = 0; i < tenThousand.size(); ++i)
        tenThousand[i] = static_cast<char>(i * 7 + i / 256);
    struct Case
    {
        const char* name;
        const char* before; // the destination's content; nullptr: no destination
        QByteArray source;
        bool sourceExists;
        int result;
    };
    // An empty source is a success that leaves the destination as it was, while a missing one is a
    // failure with a message. The 4096-byte case ends exactly on a block's edge, where the next
    // read finds nothing.
    const Case cases[] = {
        {"TenThousandBytes", "old records", tenThousand, true, 1},
        {"MissingDestinationIsMade", nullptr, QByteArray("abc"), true, 1},
        {"MissingSource", "old", QByteArray(), false, 0},
        {"EmptySource", "old", QByteArray(), true, 1},
        {"ExactlyOneBlock", "", QByteArray(4096, 'b'), true, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dest = dir.filePath(QStringLiteral("dest%1.bsq").arg(n));
        // The number goes up only here, after dest has used it, so both files of a case share it
        // and no case finds another's files.
        const QString src = dir.filePath(QStringLiteral("src%1.bsq").arg(n++));
        // A null pointer means no destination at all, while the empty string makes an empty file
        // first.
        if (c.before) {
            ASSERT_TRUE(WriteFile(dest, c.before));
        }
        if (c.sourceExists) {
            ASSERT_TRUE(WriteFile(src, c.source));
        }
        QString error;
        EXPECT_EQ(KQAppendFileToFile(dest, src, &error), c.result);
        // The message must be set exactly when the copy fails, and stay empty when it succeeds.
        EXPECT_EQ(error.isEmpty(), c.result == 1) << error.toStdString();
        const QByteArray expected =
            c.result ? QByteArray(c.before ? c.before : "") + c.source
                     : QByteArray(c.before ? c.before : "");
        EXPECT_EQ(ReadFile(dest), expected);
    }
    // A destination that cannot grow: the copy fails and says why.
    const QString dest = dir.filePath(QStringLiteral("full.bsq"));
    const QString src = dir.filePath(QStringLiteral("big.bsq"));
    ASSERT_TRUE(WriteFile(dest, "start"));
    ASSERT_TRUE(WriteFile(src, tenThousand));
    // The result would need 5 + 10000 bytes. The first block fits at 4101, and the second would
    // reach 8197 and meets the limit of 6000 partway through the copy.
    const int answer = kqtest::RunWithFileSizeLimit(6000, [&] {
        QString error;
        const int r = KQAppendFileToFile(dest, src, &error);
        // 7 stands for both conditions together, a result of 0 and a message; anything else gives
        // 1.
        return r == 0 && !error.isEmpty() ? 7 : 1;
    });
    EXPECT_EQ(answer, 7);
    // Only the limit is checked, not the exact size: the test does not require that the part
    // already copied is taken back.
    EXPECT_LE(QFileInfo(dest).size(), 6000);
}

} // namespace
