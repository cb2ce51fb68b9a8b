// Save to File from the dialogs, offscreen: the picker's filters and the format the chosen
// filter and name give, the commands of the differences dialog (kinds 0 to 6) and of the
// record details dialog, failed saves said once, and the long-operation dialog's jobs of the
// data report and the list export with their failures.

#include "compare/jobs/diffrules.h"
#include "compare/jobs/singldiffrules.h"
#include "compare/ui/diffdlg.h"
#include "compare/ui/difflistctrl.h"
#include "compare/ui/reportsave.h"
#include "compare/ui/singldiffdlg.h"
#include "controls/recordlistctrl.h"
#include "core/appcontext.h"
#include "core/documents/workspace.h"
#include "platform/registry.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/datarowitem.h"
#include "diffdlgfixture.h"
#include "sync/ui/autocopydlg.h"

#include "support/filesizelimit.h"
#include "support/recordingdesktop.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace kqtest;

namespace {

// These texts serve twice: as the filter handed back by the fake picker and, joined with ";;", as
// the filter list the picker is expected to be given. A changed wording or extension here
// therefore changes both the input and the expectation.
const QString kHtml = QStringLiteral("HTML Files (*.htm)");
const QString kText = QStringLiteral("Text Files (*.txt)");
const QString kAll = QStringLiteral("All Files (*)");

// A file that can't be opened gives the text "<missing>" and not an empty array, so a report that
// was never written shows up in the failure output and can't be mistaken for an empty one.
QByteArray ReadWhole(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(ReportFileChoice, FilterAndNameGiveTheFormat)
{
    // Each row is one picker answer and the result expected from it. Under the HTML filter "r.txt"
    // gains a second extension and becomes "r.txt.htm", while "r.HTM" is kept because case is
    // ignored. Under All Files the name is left alone and its extension picks the format: "x.txt"
    // means text for kind 1 but HTML for kind 4, which has no text form.
    const struct
    {
        int kind;
        const char* filter;
        const char* typed;
        const char* path;
        int format;
    } cases[] = {
        {1, "HTML Files (*.htm)", "r", "r.htm", KQ_REPORT_FORMAT_HTML},
        {1, "HTML Files (*.htm)", "r.HTM", "r.HTM", KQ_REPORT_FORMAT_HTML},
        {1, "HTML Files (*.htm)", "r.txt", "r.txt.htm", KQ_REPORT_FORMAT_HTML},
        {1, "Text Files (*.txt)", "r", "r.txt", KQ_REPORT_FORMAT_TEXT},
        {5, "Text Files (*.txt)", "r.Txt", "r.Txt", KQ_REPORT_FORMAT_TEXT},
        {1, "All Files (*)", "x.txt", "x.txt", KQ_REPORT_FORMAT_TEXT},
        {1, "All Files (*)", "x", "x", KQ_REPORT_FORMAT_HTML},
        {4, "All Files (*)", "x.txt", "x.txt", KQ_REPORT_FORMAT_HTML},
        {4, "HTML Files (*.htm)", "fk", "fk.htm", KQ_REPORT_FORMAT_HTML},
        // A filter not offered (or none at all) still gives a file in a known format.
        {4, "Text Files (*.txt)", "fk.txt", "fk.txt", KQ_REPORT_FORMAT_HTML},
        {10, "", "d", "d", KQ_REPORT_FORMAT_HTML},
        {10, "HTML Files (*.htm)", "d.htm", "d.htm", KQ_REPORT_FORMAT_HTML},
        // Cancel.
        {1, "HTML Files (*.htm)", "", "", KQ_REPORT_FORMAT_NONE},
    };
    for (const auto& c : cases) {
        // The picker call isn't handed this object, so it must be alive while KQAskReportFile
        // runs. A new one for each case also keeps the list of requests at one entry.
        RecordingDesktop desktop;
        desktop.saveFileAnswer = QString::fromUtf8(c.typed);
        desktop.saveFilterAnswer = QString::fromUtf8(c.filter);
        const KQReportFileChoice choice = KQAskReportFile(nullptr, c.kind);
        EXPECT_EQ(choice.path, QString::fromUtf8(c.path)) << c.kind << " " << c.typed;
        EXPECT_EQ(choice.format, c.format) << c.kind << " " << c.typed;
        // This has to be an ASSERT, as the next check reads entry 0.
        ASSERT_EQ(desktop.saveFileAsked.size(), 1);
        // The recorded request is parted by bars. Its tail shows that the start folder ends in a
        // slash with no file name proposed, and that the text filter is offered only where
        // KQReportHasText says the kind has a text form.
        EXPECT_TRUE(desktop.saveFileAsked[0].endsWith(
            QStringLiteral("/|") + (KQReportHasText(c.kind) ? kHtml + ";;" + kText + ";;" + kAll
                                                            : kHtml + ";;" + kAll)))
            << desktop.saveFileAsked[0].toStdString();
    }
}

// The picker of a report starts in the folder a file was last saved to, else in the open
// workspace's folder, never in the program's working folder.
TEST(ReportFileChoice, ThePickerStartsInTheLastFolderElseTheWorkspaceFolder)
{
    QTemporaryDir dir;
    const QString workspaceFolder = dir.filePath(QStringLiteral("work"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(workspaceFolder));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The last folder is kept in the registry and would carry over from an earlier test, so it is
    // removed to make the first case really start with nothing saved.
    KQDeleteRegValue(QStringLiteral("Application"), QStringLiteral("Last Save Folder"));
    KQWorkspace workspace(workspaceFolder, QStringLiteral("Sales"));
    KQWorkspace* current = &workspace;
    // The holder is given the address of the pointer, not of the workspace, so both locals must
    // stay alive until it is set back to null at the end.
    KQSetCurrentWorkspaceHolder(&current);
    struct Case
    {
        const char* name;
        // Left empty where a case needs no preparation. Calling an empty std::function throws,
        // hence the check in the loop.
        std::function<void()> before;
        QString answer; // the file chosen ("" Cancel)
        QString startsIn;
    };
    // The order matters, since each case builds on the one before. The first answers with a file
    // in "elsewhere", the second expects the picker to open there and cancels, and the third
    // deletes that folder and expects the workspace folder again.
    const std::vector<Case> cases = {
        {"nothing saved yet: the workspace folder", {}, elsewhere + QStringLiteral("/a.htm"),
         workspaceFolder + QStringLiteral("/")},
        {"then the folder saved to", {}, QString(), elsewhere + QStringLiteral("/")},
        {"the folder saved to is gone: the workspace folder",
         [&] { QDir(elsewhere).removeRecursively(); }, QString(),
         workspaceFolder + QStringLiteral("/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before)
            c.before();
        RecordingDesktop desktop;
        desktop.saveFileAnswer = c.answer;
        desktop.saveFilterAnswer = kHtml;
        // The choice itself is dropped. No report is written here, so the folder is remembered by
        // the asking alone and not by a successful save.
        KQAskReportFile(nullptr, 4);
        ASSERT_EQ(desktop.saveFileAsked.size(), 1);
        // Field 1 between the bars is the folder the picker starts in.
        EXPECT_EQ(desktop.saveFileAsked[0].section(QLatin1Char('|'), 1, 1), c.startsIn);
    }
    KQSetCurrentWorkspaceHolder(nullptr);
}

// The desktop lives as long as one test, so its list of picker requests grows across saves. A test
// that saves more than once and checks the count has to clear the list itself.
class ReportSaveDialogs : public DiffDialogFixture
{
protected:
    QTemporaryDir dir;
    RecordingDesktop desktop;
};

// Save to File in the differences dialog of each kind 0 to 6: enabled, Send Email not (the
// mail dialog comes later, whatever the mail settings say), and the kind's report saved; the
// data kinds run under the long-operation dialog.
TEST_F(ReportSaveDialogs, DifferencesDialogSavesEveryKind)
{
    // Indexed by kind. Kinds 4 and 6 share the data heading.
    const char* titles[] = {"<H4>Differences of Tables Structures </H4>",
                            "<H4>Differences of Table's Primary Keys</H4>",
                            "<H4>Differences of Tables Indexes</H4>",
                            "<H4>Differences of Table's Foreign Keys</H4>",
                            "<H4>Differences of Tables Data</H4>",
                            "<H4>Differences of Store Procedures</H4>",
                            "<H4>Differences of Tables Data</H4>"};
    std::vector<RowPair> rows = Numbered(4, {1});
    // Both sides of row 0 carry markup, to show that cell text reaches the HTML report escaped.
    rows[0].left[1] = QStringLiteral("<script>alert(1)</script>");
    rows[0].right[1] = rows[0].left[1];
    // The two marks go together: the left row exists on its side only and the right one just fills
    // the gap. This pair gives the single "missed" row counted below.
    rows[3].leftMark = KQ_MARK_THIS_SIDE_ONLY;
    rows[3].rightMark = KQ_MARK_PLACEHOLDER;
    for (bool mail : {false, true}) {
        KQSetMailConfigured(mail);
        for (int kind = 0; kind <= 6; ++kind) {
            // The mail flag is part of the name, so a file left by the first round can't satisfy
            // the checks of the second.
            const QString path = dir.filePath(QStringLiteral("k%1-%2").arg(kind).arg(mail));
            int longOperations = 0;
            Run(kind, Columns(3), rows, [&](CDiffDlg& d) {
                EXPECT_TRUE(d.GetAction(KQ_ID_SAVE_TO_FILE)->isEnabled()) << kind;
                // Send Email follows the mail settings.
                EXPECT_EQ(d.GetAction(KQ_ID_SEND_EMAIL)->isEnabled(), mail) << kind;
                // The hook gets the dialog that runs the save. An ASSERT inside it leaves only the
                // lambda, not the test, so the count is raised before the cast is checked.
                d.SetCopyDialogHook([&](QDialog* dialog) {
                    ++longOperations;
                    auto* autoCopy = qobject_cast<CAutoCopyDlg*>(dialog);
                    ASSERT_TRUE(autoCopy);
                    EXPECT_EQ(autoCopy->m_kind, KQ_AUTOCOPY_DIFF_TO_FILE);
                    // The file was asked before the worker starts.
                    EXPECT_EQ(desktop.saveFileAsked.size(), 1);
                });
                // Requests of earlier kinds are dropped first. Otherwise the count of one, checked
                // in the hook and again after the trigger, would fail from the second kind on.
                desktop.saveFileAsked.clear();
                desktop.saveFileAnswer = path;
                desktop.saveFilterAnswer = kHtml;
                d.GetAction(KQ_ID_SAVE_TO_FILE)->trigger();
                ASSERT_EQ(desktop.saveFileAsked.size(), 1);
                EXPECT_TRUE(desktop.saveFileAsked[0].endsWith(QStringLiteral("/|") + kHtml +
                                                              ";;" + kAll))
                    << desktop.saveFileAsked[0].toStdString();
            });
            // Only the data kinds 4 and 6 go through the long-operation dialog, once each. The
            // other kinds must not open it at all.
            EXPECT_EQ(longOperations, kind == 4 || kind == 6 ? 1 : 0) << kind;
            // The answer had no extension, so the HTML filter is what adds ".htm".
            const QByteArray saved = ReadWhole(path + QStringLiteral(".htm"));
            EXPECT_TRUE(saved.contains(titles[kind])) << kind << saved.left(200).constData();
            EXPECT_TRUE(saved.contains("&lt;script&gt;alert(1)&lt;/script&gt;")) << kind;
            EXPECT_FALSE(saved.contains("<script>")) << kind;
            EXPECT_EQ(saved.count("<TR class=different>"), 1) << kind;
            EXPECT_EQ(saved.count("<TR class=missed>"), 1) << kind;
            // The closing tags show that the report was written through to its end and not cut
            // short.
            EXPECT_TRUE(saved.endsWith("</TABLE>\r\n</BODY> \r\n </HTML> \r\n")) << kind;
        }
    }
    // The mail setting outlasts the dialogs, so it is put back for the tests that follow.
    KQSetMailConfigured(false);
    // The boxes aren't cleared between runs, so this one check covers all 14 saves.
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
}

// Cancel in the picker writes nothing and runs no long operation.
TEST_F(ReportSaveDialogs, CancelWritesNothing)
{
    int longOperations = 0;
    // Kind 4 is one of those that save through the long-operation dialog, so a count of zero means
    // that Cancel was honoured before any worker was started.
    Run(4, Columns(3), Numbered(3, {1}), [&](CDiffDlg& d) {
        d.SetCopyDialogHook([&](QDialog*) { ++longOperations; });
        // An empty answer stands for Cancel.
        desktop.saveFileAnswer.clear();
        d.GetAction(KQ_ID_SAVE_TO_FILE)->trigger();
    });
    EXPECT_EQ(longOperations, 0);
    EXPECT_EQ(desktop.saveFileAsked.size(), 1);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

// The data report that cannot be saved says so once, after its worker has returned; an older
// file stays.
TEST_F(ReportSaveDialogs, DataReportThatCannotBeSavedSaysSoOnce)
{
    // A named pipe has a valid name but is no regular file. Opening one for writing normally waits
    // until a reader appears, so the save has to refuse it or the test would hang.
    const QString fifo = dir.filePath(QStringLiteral("pipe.htm"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {dir.filePath(QStringLiteral("missing/d.htm")), fifo}) {
        // Cleared for each path, so that the count of one below belongs to this failure alone.
        boxes.boxes.clear();
        Run(4, Columns(3), Numbered(3, {1}), [&](CDiffDlg& d) {
            desktop.saveFileAnswer = path;
            desktop.saveFilterAnswer = kHtml;
            d.GetAction(KQ_ID_SAVE_TO_FILE)->trigger();
        });
        ASSERT_EQ(boxes.boxes.size(), 1u) << path.toStdString();
        // The number is Qt's own file error code, so both the missing folder and the pipe have to
        // be reported as an open error.
        EXPECT_EQ(boxes.boxes[0].text,
                  QStringLiteral("File access error %1").arg(QFileDevice::OpenError));
        // The style also carries button bits, so the icon is compared under its mask.
        EXPECT_EQ(boxes.boxes[0].style & kq::MB_ICONMASK, kq::MB_ICONERROR);
    }
    struct stat st
    {
    };
    // The pipe must still be a pipe. A save that wrote a new file and renamed it over the target
    // would have replaced it.
    ASSERT_EQ(stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A record of the fields given (a text each).
std::unique_ptr<KQDataRowItem> Record(const QStringList& names, const QStringList& values)
{
    // Names and values are matched by position, so both lists need the same length and order.
    KQDataRowCopy row;
    for (const QString& v : values)
        row.cells.push_back(KQValue::Text(v));
    // The mark is set whatever the values are; nothing is compared here.
    row.mark = KQ_MARK_DIFFERENT;
    auto item = std::make_unique<KQDataRowItem>(QStringLiteral("orders"));
    item->SetRow(names, row);
    return item;
}

// The record details dialog: Save to File for every kind's list, text where the filter says,
// and a failed save said once.
TEST_F(ReportSaveDialogs, RecordDetailsSaveToFile)
{
    const QStringList names{QStringLiteral("id"), QStringLiteral("name")};
    // Only the name differs, and its "&" and "<" tell escaped output from raw output.
    auto left = Record(names, {QStringLiteral("7"), QStringLiteral("tea & <cake>")});
    auto right = Record(names, {QStringLiteral("7"), QStringLiteral("coffee")});
    // The ".txt" ending matters: with All Files the name is used as typed, so the save reaches the
    // pipe itself.
    const QString fifo = dir.filePath(QStringLiteral("pipe.txt"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct
    {
        const char* typed;
        QString filter;
        const char* written; // empty: nothing
        const char* starts;
        // The number of message boxes expected: none for a save or a Cancel, one for a failure.
        int boxes;
    } cases[] = {
        {"rec", kText, "rec.txt", "\t\tBrightwater\r\n\r\nSingle Record's Data Differences", 0},
        {"rec", kHtml, "rec.htm", "<HTML> \r\n <HEAD>\r\n<meta", 0},
        {"all.txt", kAll, "all.txt", "\t\tBrightwater", 0},
        {"", kText, "", "", 0},
        {"missing/rec", kText, "", "", 1},
        {"pipe.txt", kAll, "", "", 1},
    };
    for (const auto& c : cases) {
        boxes.boxes.clear();
        CSinglDiffDlg dialog;
        dialog.SetKind(4);
        dialog.SetCaptions(QStringLiteral("sales [dbo]"), QStringLiteral("sales_copy [dbo]"));
        dialog.SetObjectNames(QStringLiteral("orders"), QStringLiteral("orders"));
        // The dialog gets plain pointers while the records stay owned by this test, and the same
        // two serve every case.
        dialog.SetItems(left.get(), right.get());
        Driver driver;
        // The step has to be queued before exec(), which doesn't return until the step calls
        // reject().
        driver.Then(
            QStringLiteral("shown"), [&] { return dialog.isVisible(); },
            [&] {
                QAction* save = dialog.GetAction(KQ_ID_SINGLE_SAVE_TO_FILE);
                EXPECT_TRUE(save->isEnabled());
                EXPECT_FALSE(dialog.GetAction(KQ_ID_SINGLE_SEND_EMAIL)->isEnabled());
                // Cancel needs an empty string. Joining an empty name to the folder would give the
                // folder's own path instead.
                desktop.saveFileAnswer =
                    *c.typed ? dir.filePath(QString::fromUtf8(c.typed)) : QString();
                desktop.saveFilterAnswer = c.filter;
                save->trigger();
                dialog.reject();
            });
        driver.Start();
        dialog.exec();
        EXPECT_EQ(int(boxes.boxes.size()), c.boxes) << c.typed;
        if (c.boxes) {
            EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("File access error ")));
        }
        if (*c.written) {
            const QByteArray saved = ReadWhole(dir.filePath(QString::fromUtf8(c.written)));
            EXPECT_TRUE(saved.startsWith(c.starts)) << c.typed;
            // Text reports keep the value raw and HTML reports escape it, so either form passes
            // here. The next check then rules out the raw form in an HTML file.
            EXPECT_TRUE(saved.contains("tea & <cake>") || saved.contains("tea &amp; &lt;cake&gt;"))
                << c.typed;
            EXPECT_FALSE(saved.startsWith("<HTML>") && saved.contains("<cake>")) << c.typed;
        }
    }
    struct stat st
    {
    };
    ASSERT_EQ(stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The column properties of the record details dialog saved as text: the properties report of
// kind 1, the differing property marked.
TEST_F(ReportSaveDialogs, ColumnPropertiesSavedAsText)
{
    KQColumnItem left;
    left.m_columnName = QStringLiteral("note");
    left.m_dataType = QStringLiteral("VARCHAR");
    left.m_length = QStringLiteral("20");
    // The right column starts as a copy, so the length, 20 against 30, is the only property that
    // differs.
    KQColumnItem right = left;
    right.m_length = QStringLiteral("30");
    CSinglDiffDlg dialog;
    dialog.SetKind(0);
    dialog.SetCaptions(QStringLiteral("sales [dbo]"), QStringLiteral("sales_copy [dbo]"));
    dialog.SetObjectNames(QStringLiteral("orders"), QStringLiteral("orders"));
    dialog.SetItems(&left, &right);
    Driver driver;
    driver.Then(
        QStringLiteral("shown"), [&] { return dialog.isVisible(); },
        [&] {
            // Typed without an extension; the text filter turns it into "note.txt", which is read
            // back below.
            desktop.saveFileAnswer = dir.filePath(QStringLiteral("note"));
            desktop.saveFilterAnswer = kText;
            dialog.GetAction(KQ_ID_SINGLE_SAVE_TO_FILE)->trigger();
            dialog.reject();
        });
    driver.Start();
    dialog.exec();
    const QByteArray saved = ReadWhole(dir.filePath(QStringLiteral("note.txt")));
    EXPECT_TRUE(saved.startsWith("\t\tBrightwater\r\n\r\nSingle Fields's Properties's "
                                 "Differences\r\n\r\n'LEFT'\r\n\tDatabase - sales [dbo]\tTable - "
                                 "orders\r\n'RIGHT'\r\n\tDatabase - sales_copy [dbo]\tTable - "
                                 "orders\r\n\r\n     PROPERTIES"))
        << saved.constData();
    int marked = 0;
    // Splitting at the line feed leaves a carriage return at the end of each line, which does no
    // harm as only the start and the inner cells are looked at. Exactly one line may carry the
    // star, and it must show both lengths.
    for (const QByteArray& line : saved.split('\n'))
        if (line.startsWith("  *  ")) {
            ++marked;
            EXPECT_TRUE(line.contains(" |20 ") && line.contains(" |30 ")) << line.constData();
        }
    EXPECT_EQ(marked, 1);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

// The long-operation dialog runs a list export (kinds 8 to 13): every row written, and a
// failure's text shown once after the worker has returned.
TEST_F(ReportSaveDialogs, ListExportUnderTheLongOperationDialog)
{
    KQGridData list;
    list.InsertColumn(0, QStringLiteral("v"));
    for (int i = 0; i < 300; ++i) {
        const QStringList cells{QString::number(i)};
        list.store.AddRow(&cells, i, 0, 0);
    }
    const QString good = dir.filePath(QStringLiteral("list.txt"));
    const QString bad = dir.filePath(QStringLiteral("missing/list.txt"));
    for (const QString& path : {good, bad}) {
        boxes.boxes.clear();
        KQListExportInfo info;
        info.fileName = path;
        info.list = &list;
        // The operation works on info, and info points to the list, so they are declared in this
        // order to make the dialog go first, then the job, then its data.
        KQListExportOperation job(&info);
        CAutoCopyDlg dialog;
        dialog.m_kind = KQ_AUTOCOPY_LIST_FIRST;
        dialog.m_job = &job;
        dialog.exec();
        // Checked for the failure as well as the success: the worker thread must be finished by
        // the time exec() returns.
        EXPECT_TRUE(dialog.WorkerJoined());
        if (path == good) {
            EXPECT_EQ(dialog.GetSuccess(), 1);
            EXPECT_EQ(dialog.GetArgs().done, 300);
            // One line end more than the 300 rows counted as done, the extra one being the column
            // heading line.
            EXPECT_EQ(ReadWhole(good).count("\r\n"), 301);
            EXPECT_TRUE(boxes.boxes.empty());
        } else {
            EXPECT_EQ(dialog.GetSuccess(), 0);
            ASSERT_EQ(boxes.boxes.size(), 1u);
            // A list export names the file in its message, where a report gives an error number.
            EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Error of saving into file %1").arg(bad));
        }
    }
}

// A full disk: the report fails, says so once and leaves the older file whole. (The child
// process runs no event loop: a forked copy of a running application may hold locks of threads
// it does not have.)
TEST_F(ReportSaveDialogs, FullDiskSaysSoOnceAndKeepsTheOlderFile)
{
    const QString path = dir.filePath(QStringLiteral("full.htm"));
    {
        // The inner scope closes the file, so its text is on disk before the child process starts.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("older file");
    }
    // The limit is 65,536 bytes, while 3000 rows of 100 characters on each side need at least
    // 600,000, so the write is sure to fail part of the way through.
    const int answer = RunWithFileSizeLimit(64 * 1024, [&]() -> int {
        // By default this signal kills a process that passes its file size limit. Ignored, it lets
        // the write return an error, which is the path under test.
        std::signal(SIGXFSZ, SIG_IGN);
        alarm(60); // a child that hangs ends as a failure
        KQGridData left;
        KQGridData right;
        left.InsertColumn(0, QStringLiteral("v"));
        right.InsertColumn(0, QStringLiteral("v"));
        const QStringList cells{QString(100, QLatin1Char('v'))};
        for (int i = 0; i < 3000; ++i) {
            left.store.AddRow(&cells, i, 0, 0);
            right.store.AddRow(&cells, i, 0, 0);
        }
        KQDiffReportNames names;
        KQDiffReportLists lists;
        lists.left = &left;
        lists.right = &right;
        // The choice is filled in by hand, as the picker can't be run in this child.
        KQReportFileChoice choice;
        choice.path = path;
        choice.format = KQ_REPORT_FORMAT_HTML;
        // Test failures recorded in the child wouldn't reach the parent, so each check has its own
        // exit code: 2 when the writer returns a path despite the failure, 3 when the messages are
        // not as expected.
        if (!KQWriteDifReportFile(nullptr, lists, &names, 10, choice).isEmpty())
            return 2;
        // The limit may be noticed while writing or while sizing the file, so either code is
        // accepted. Comparing the whole list also proves that only one message was shown.
        if (boxes.Texts() !=
                QStringList{QStringLiteral("File access error %1").arg(QFileDevice::WriteError)} &&
            boxes.Texts() !=
                QStringList{QStringLiteral("File access error %1").arg(QFileDevice::ResizeError)})
            return 3;
        return 0;
    });
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(ReadWhole(path), QByteArray("older file"));
    // The older file must be the only one in the folder, so a failed save may not leave a partial
    // or temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("full.htm")});
}

} // namespace
