// Save to File on real comparisons of the test databases: Compare Data shown (KQCompareData with
// show 1), its report written under the long-operation dialog with the rows' classes and the
// values escaped, the record details of a differing pair saved as text and as HTML, the
// structure report of the same pair, and a report of 50,000 rows stopped by the dialog's Stop.

#include "compare/merge/datacompare.h"
#include "compare/diffkind.h"
#include "compare/jobs/diffrules.h"
#include "compare/jobs/showservice.h"
#include "compare/jobs/singldiffrules.h"
#include "compare/ui/comparedialogs.h"
#include "compare/ui/diffdlg.h"
#include "compare/ui/difflistctrl.h"
#include "compare/ui/reportsave.h"
#include "compare/ui/singldiffdlg.h"
#include "controls/colorstatusbar.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/tableinfo.h"
#include "describe.h"
#include "dialogdriver.h"
#include "sync/ui/autocopydlg.h"

#include "support/recordingdesktop.h"
#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace kqtest;

namespace {

// One run of a parameterized test. The data source names open the connections, the DBMS names
// choose the SQL that fills large tables, and name becomes the end of the test's name, so it may
// hold only letters, digits and underscores.
struct Pair
{
    const char* name;
    const char* leftDbms;
    const char* leftDsn;
    const char* rightDbms;
    const char* rightDsn;
};

// The filter picked in the file dialog decides both the format and the extension of the report.
const QString kHtml = QStringLiteral("HTML Files (*.htm)");
const QString kText = QStringLiteral("Text Files (*.txt)");
// A report that ends with this was closed properly, which is checked for a stopped report too.
const char kEnd[] = "</TABLE>\r\n</BODY> \r\n </HTML> \r\n";

CDiffDlg* Diff()
{
    return VisibleDialog<CDiffDlg>();
}

// A file that cannot be opened gives a marker text, so the content checks fail with something
// readable instead of an empty value.
QByteArray ReadWhole(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Both sides are real connections, opened for each test from its Pair. The tables a test makes are
// noted in made and dropped again at the end, also when the test failed halfway.
class ReportOnData : public testing::TestWithParam<Pair>
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs; made is then empty
        // and nothing is dropped.
        ASSERT_TRUE(TestDatabasesConfigured());
        KQInstallCompareDialogs();
        ASSERT_EQ(left.Open(QString::fromLatin1(GetParam().leftDsn)), 1);
        ASSERT_EQ(right.Open(QString::fromLatin1(GetParam().rightDsn)), 1);
    }
    void TearDown() override
    {
        // Each name is dropped on both sides. The results are ignored, as a test that failed early
        // may have made the table on one side only.
        for (const QString& t : made)
            for (KQConnection* c : {&left, &right})
                c->ExecDirect(QStringLiteral("DROP TABLE ") + t);
        // Clears the show service, so that none set during a test stays for the next one.
        KQSetCompareShowService(nullptr);
    }

    // ASSERT_EQ needs a function that returns void, and it leaves Exec alone: after a failed
    // statement the caller goes on with its next line.
    static void Exec(KQConnection& c, const QString& sql)
    {
        QString error;
        ASSERT_EQ(c.ExecDirect(sql, &error), 1) << sql.toStdString() << ": " << error.toStdString();
    }

    void MakeTable(KQConnection& c, const QString& table, const QStringList& rows)
    {
        // Both sides use the same table name, so it is noted once.
        if (!made.contains(table))
            made << table;
        // This drop may fail, as the table normally does not exist yet. It removes one left by an
        // interrupted run, which would make CREATE TABLE fail.
        c.ExecDirect(QStringLiteral("DROP TABLE ") + table);
        Exec(c, QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, name "
                               "VARCHAR(40), amount DECIMAL(10,2))")
                    .arg(table));
        // VALUES with nothing after it is not valid SQL, so an empty list leaves the table empty.
        // MakeNumbered relies on this.
        if (!rows.isEmpty())
            Exec(c, QStringLiteral("INSERT INTO %1 VALUES %2").arg(table, rows.join(", ")));
    }

    // Rows 1..n: (i, 'name i', i / 100).
    void MakeNumbered(KQConnection& c, const char* dbms, const QString& table, int n)
    {
        // One INSERT from a number series lets the database make the rows itself, and each DBMS
        // has its own series. The recursive form starts at 1 and adds 1 while x < n, so n = 3
        // gives 1, 2, 3. PostgreSQL and SQLite divide by 100.0 because a division of integers
        // would cut 7 / 100 to 0; MariaDB's / keeps the fraction, but its || is by default a
        // logical OR, hence CONCAT.
        MakeTable(c, table, {});
        const QString d(QString::fromLatin1(dbms));
        if (d == "PostgreSQL")
            Exec(c, QStringLiteral("INSERT INTO %1 SELECT g, 'name ' || g, g / 100.0 FROM "
                                   "generate_series(1, %2) g")
                        .arg(table)
                        .arg(n));
        else if (d == "MariaDB")
            Exec(c, QStringLiteral("INSERT INTO %1 SELECT seq, CONCAT('name ', seq), seq / 100 "
                                   "FROM seq_1_to_%2")
                        .arg(table)
                        .arg(n));
        else
            Exec(c, QStringLiteral("INSERT INTO %1 WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                                   "SELECT x + 1 FROM c WHERE x < %2) SELECT x, 'name ' || x, "
                                   "x / 100.0 FROM c")
                        .arg(table)
                        .arg(n));
    }

    void Describe(KQTableInfo& t, KQConnection* c, const QString& name)
    {
        // The column names must match the CREATE TABLE in MakeTable; id, passed again by itself,
        // is the primary key there.
        DescribeTable(t, c, name,
                      {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("amount")},
                      QStringLiteral("id"));
    }

    QTemporaryDir dir;
    // Answers the file dialog with the name and filter a test has set, and records what was asked.
    RecordingDesktop desktop;
    ScriptedBoxes boxes;
    ScopedTestPictures pictures;
    // The table descriptions hold on to these connections by address, so they live in the fixture
    // and outlast the test body.
    KQConnection left;
    KQConnection right;
    QStringList made;
};

TEST_P(ReportOnData, DataRecordAndStructureReports)
{
    const QString t = QStringLiteral("kq43_report");
    // Row 2 differs, 4 is on the right only, 5 on the left only; the names are markup.
    MakeTable(left, t,
              {"(1, '<b>x</b>', 1.00)", "(2, 'a&lt;b', 2.00)", "(3, 'O''Hara \"Jr\"', 3.00)",
               "(5, 'left only', 5.00)"});
    MakeTable(right, t,
              {"(1, '<b>x</b>', 1.00)", "(2, 'a&lt;b', 2.50)", "(3, 'O''Hara \"Jr\"', 3.00)",
               "(4, 'right only', 4.00)"});
    KQTableInfo lt, rt;
    Describe(lt, &left, t);
    Describe(rt, &right, t);
    const QString dataPath = dir.filePath(QStringLiteral("data"));
    // Identical structures (SQLite on both sides) are shown too.
    boxes.answer = [](const ScriptedBoxes::Box&) { return kq::IDYES; };
    int longOperations = 0;
    int structureRuns = 0;
    Driver driver;
    driver
        .Then(
            QStringLiteral("shown"), [] { return Diff() && !Diff()->IsRunInProgress(); },
            [&] {
                CDiffDlg* d = Diff();
                ASSERT_EQ(d->GetLeftDiffList()->GetRowCount(), 5);
                // Called for the long-operation dialog of the data report. That one file question
                // was already recorded by then shows that the name is asked before the operation
                // begins.
                d->SetCopyDialogHook([&](QDialog* dialog) {
                    ++longOperations;
                    EXPECT_EQ(qobject_cast<CAutoCopyDlg*>(dialog)->m_kind,
                              KQ_AUTOCOPY_DIFF_TO_FILE);
                    EXPECT_EQ(desktop.saveFileAsked.size(), 1);
                });
                desktop.saveFileAnswer = dataPath;
                desktop.saveFilterAnswer = kHtml;
                // trigger() returns when the report is written, so the message can be read at
                // once.
                d->GetAction(KQ_ID_SAVE_TO_FILE)->trigger();
                // The dialog's status bar says where the report went.
                EXPECT_EQ(d->GetStatusBar()->GetMessage(),
                          QStringLiteral("Report saved to ") + dataPath + QStringLiteral(".htm"));

                // The record details of the differing pair, saved as text and as HTML.
                int seen = 0;
                // The watcher must exist before the double click, because the details dialog is
                // handled and closed by it while OnListDoubleClick is still running.
                DialogWatcher<CSinglDiffDlg> watcher([&](CSinglDiffDlg& s) {
                    ++seen;
                    // Both saves use the same base name; the filters alone turn it into record.txt
                    // and record.htm.
                    for (const auto& [name, filter] :
                         {std::pair{"record", kText}, std::pair{"record", kHtml}}) {
                        desktop.saveFileAnswer = dir.filePath(QString::fromLatin1(name));
                        desktop.saveFilterAnswer = filter;
                        s.GetAction(KQ_ID_SINGLE_SAVE_TO_FILE)->trigger();
                    }
                    s.reject();
                });
                // The difference rows are 1, 3 and 4, for ids 2, 4 and 5. The last two have no
                // partner, so the mark is needed to find row 1, the real pair.
                int different = -1;
                for (std::uint32_t r : d->GetDifferenceRows())
                    if (d->GetLeftDiffList()->GetItemData(int(r)) == KQ_MARK_DIFFERENT)
                        different = int(r);
                // Stops before the double click if no such row was found, as -1 is not a row.
                ASSERT_GE(different, 0);
                d->OnListDoubleClick(0, different);
                watcher.Stop();
                EXPECT_EQ(seen, 1);
                // Wide enough for the whole toolbar, Save to File among it.
                d->resize(1100, 520);
                // Lets the event loop carry out the new size before the picture is taken.
                QTest::qWait(20);
                SaveScreenshot(d, QStringLiteral("reportsaved"));
                // The same pair's structures.
                QObject::connect(d, &CDiffDlg::runFinished, d, [&] { ++structureRuns; });
                // The signal is connected before the switch, so the end of the structure run
                // cannot be missed.
                d->SwitchAspect(KQ_DIFF_STRUCTURE);
            })
        .Then(
            QStringLiteral("structures"),
            [&] { return structureRuns > 0 && Diff() && !Diff()->IsRunInProgress(); },
            [&] {
                desktop.saveFileAnswer = dir.filePath(QStringLiteral("structure"));
                desktop.saveFilterAnswer = kHtml;
                Diff()->GetAction(KQ_ID_SAVE_TO_FILE)->trigger();
                EXPECT_EQ(Diff()->GetStatusBar()->GetMessage(),
                          QStringLiteral("Report saved to ") +
                              dir.filePath(QStringLiteral("structure.htm")));
                Diff()->reject();
            });
    driver.Start();
    EXPECT_EQ(KQCompareData(&lt, &rt, 1, nullptr, nullptr), 1);
    // Still one: the structure report is saved without calling the hook.
    EXPECT_EQ(longOperations, 1);

    const QByteArray data = ReadWhole(dataPath + QStringLiteral(".htm"));
    EXPECT_TRUE(data.contains("<H4>Differences of Tables Data</H4>"));
    EXPECT_TRUE(data.contains(
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"));
    EXPECT_TRUE(data.contains("<TH COLSPAN=3> Database - '"));
    EXPECT_TRUE(data.contains("Table - '" + t.toUtf8() + "'</TH>"));
    EXPECT_EQ(data.count("<TR class=different>"), 1);
    EXPECT_EQ(data.count("<TR class=missed>"), 2);
    // The same ending closes the database line, so six matches mean five rows: two equal, one
    // different and two missed.
    EXPECT_EQ(data.count("\r\n </TR> \r\n") - 1, 5); // after the database line
    EXPECT_TRUE(data.contains("<TD><span class=\"kqv\">&lt;b&gt;x&lt;/b&gt;</span></td>"));
    // The stored name is the text a&lt;b itself. Its & has to become &amp;, or a browser would
    // show a<b, which is not the value.
    EXPECT_TRUE(data.contains("<TD><span class=\"kqv\">a&amp;lt;b</span></td>"));
    EXPECT_TRUE(data.contains("<TD><span class=\"kqv\">O&#39;Hara &quot;Jr&quot;</span></td>"));
    // The tag from row 1 must not reach the page as markup.
    EXPECT_FALSE(data.contains("<b>x"));
    EXPECT_TRUE(data.endsWith(kEnd));

    const QByteArray text = ReadWhole(dir.filePath(QStringLiteral("record.txt")));
    EXPECT_TRUE(text.startsWith("\t\tBrightwater\r\n\r\nSingle Record's Data Differences\r\n"))
        << text.constData();
    // The star and its blank counterpart are both five characters wide, so the names line up. In
    // the pair with id 2 only the amount has a star.
    EXPECT_TRUE(text.contains("  *  amount ")) << text.constData();
    EXPECT_TRUE(text.contains("     id ")) << text.constData();
    EXPECT_TRUE(text.endsWith("\r\nIn lines marked by a symbol '*' there are differences"));
    const QByteArray record = ReadWhole(dir.filePath(QStringLiteral("record.htm")));
    EXPECT_TRUE(record.contains("<H4>Data Differences for Single Record</H4>"));
    EXPECT_TRUE(record.contains(" <TD><span class=\"kqv\">a&amp;lt;b</span></td>")) << record.constData();
    // Here a row is a column of the record, and amount is the one that differs.
    EXPECT_EQ(record.count("<TR class=different>"), 1);

    const QByteArray structure = ReadWhole(dir.filePath(QStringLiteral("structure.htm")));
    EXPECT_TRUE(structure.contains("<H4>Differences of Tables Structures </H4>"));
    EXPECT_TRUE(structure.endsWith(kEnd));
    // Boxes are allowed but not required. Where the structures are equal the question comes and is
    // answered Yes; where the two DBMS differ the list may be empty and the loop checks nothing.
    for (const QString& box : boxes.Texts())
        EXPECT_TRUE(
            box.startsWith(QStringLiteral("The structure of the selected tables is identical.")))
            << box.toStdString();
}

// One pair stays within a single DBMS and the other crosses two, so the same expected report must
// come out of different drivers and column types.
INSTANTIATE_TEST_SUITE_P(
    Compare, ReportOnData,
    testing::Values(Pair{"sqlite", "SQLite", "KQ_SQLite_Left", "SQLite", "KQ_SQLite_Right"},
                    Pair{"postgresql_mariadb", "PostgreSQL", "KQ_PostgreSQL_Left", "MariaDB",
                         "KQ_MariaDB_Right"}),
    [](const testing::TestParamInfo<Pair>& info) { return std::string(info.param.name); });

// The data report of 50,000 row pairs: the file is asked before the worker starts, every row
// is a step, and Stop after 1,000 rows keeps a report of those rows with its end lines.
class LargeReport : public ReportOnData
{
};

// A suite of its own takes over the fixture but not its tests, so the large run can have its own,
// shorter list of databases.
TEST_P(LargeReport, StepsAndStop)
{
    const QString t = QStringLiteral("kq43_large");
    MakeNumbered(left, GetParam().leftDbms, t, 50000);
    MakeNumbered(right, GetParam().rightDbms, t, 50000);
    // One changed name among 50,000 rows gives exactly one row marked as different.
    Exec(right, QStringLiteral("UPDATE %1 SET name = 'changed' WHERE id = 7").arg(t));
    KQTableInfo lt, rt;
    Describe(lt, &left, t);
    Describe(rt, &right, t);
    // These names already end in .htm and are read back unchanged, so the save adds no second
    // extension.
    const QString whole = dir.filePath(QStringLiteral("whole.htm"));
    const QString stopped = dir.filePath(QStringLiteral("stopped.htm"));
    // -1 is a value no finished report gives, so it shows up if the finished handler was never
    // called.
    int done = -1;
    int total = -1;
    // Shared by the worker thread, which sets reached and waits for release, and the dialog's
    // thread, which does the opposite.
    std::atomic<bool> reached{false};
    std::atomic<bool> release{false};
    Driver driver;
    driver.Then(
        QStringLiteral("shown"), [] { return Diff() && !Diff()->IsRunInProgress(); },
        [&] {
            CDiffDlg* d = Diff();
            ASSERT_EQ(d->GetLeftDiffList()->GetRowCount(), 50000);
            // Whole: a step per row.
            d->SetCopyDialogHook([&](QDialog* dialog) {
                auto* autoCopy = qobject_cast<CAutoCopyDlg*>(dialog);
                // The counts are read as the dialog finishes, while it still exists. The pointer
                // is captured by value because the local variable is gone when the signal comes.
                QObject::connect(autoCopy, &QDialog::finished, autoCopy, [&, autoCopy] {
                    done = autoCopy->GetArgs().done;
                    total = autoCopy->GetArgs().total;
                });
            });
            desktop.saveFileAnswer = whole;
            desktop.saveFilterAnswer = kHtml;
            d->GetAction(KQ_ID_SAVE_TO_FILE)->trigger();
            EXPECT_EQ(done, 50000);
            EXPECT_EQ(total, 50000);

            // Stopped: the worker waits after row 1,000 until Stop was pressed.
            d->SetCopyDialogHook([&](QDialog* dialog) {
                auto* autoCopy = qobject_cast<CAutoCopyDlg*>(dialog);
                // The cast relies on the job of this save being the data report. The callback is
                // set from the dialog hook to be there before row 1,000 is written.
                static_cast<KQDataDifToFileOperation*>(autoCopy->m_job)->SetAfterRow([&](int rows) {
                    if (rows != 1000)
                        return;
                    // Set before the wait, since the watcher presses Stop only after it has seen
                    // this.
                    reached = true;
                    // If Stop is never pressed the wait ends after 30 seconds, and the test fails
                    // instead of hanging.
                    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                    while (!release && std::chrono::steady_clock::now() < end)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                });
            });
            DialogWatcher<CAutoCopyDlg> watcher([&](CAutoCopyDlg& autoCopy) {
                // The bar shows the 1,000 rows written (its steps are scaled to its width).
                EXPECT_TRUE(QTest::qWaitFor([&] {
                    // reached says that the worker has stopped at the row, but the dialog learns
                    // of it later, so the bar and the count are polled as well.
                    return reached.load() && autoCopy.ProgressBar()->value() > 0 &&
                           autoCopy.GetContext().progressState().GetDone() == 1000;
                }));
                // Gives the dialog time to paint the bar before the picture is taken.
                QTest::qWait(120);
                SaveScreenshot(&autoCopy, QStringLiteral("difftofile"));
                // Stop must come before release. The other way round the worker could write row
                // 1,001 and more before it noticed, and the count of exactly 1,000 would fail.
                QTest::mouseClick(autoCopy.StopButton(), Qt::LeftButton);
                release = true;
                EXPECT_TRUE(QTest::qWaitFor([&] { return !autoCopy.isVisible(); }));
            });
            // The filter answer from the first save still holds.
            desktop.saveFileAnswer = stopped;
            d->GetAction(KQ_ID_SAVE_TO_FILE)->trigger();
            EXPECT_EQ(watcher.Seen(), 1);
            // A report Stop ended says how far it got.
            EXPECT_EQ(d->GetStatusBar()->GetMessage(),
                      QStringLiteral("Report saved to %1, stopped after 1000 of 50000 rows")
                          .arg(stopped));
            d->reject();
        });
    driver.Start();
    EXPECT_EQ(KQCompareData(&lt, &rt, 1, nullptr, nullptr), 1);

    const QByteArray all = ReadWhole(whole);
    EXPECT_EQ(all.count("\r\n </TR> \r\n") - 1, 50000);
    EXPECT_EQ(all.count("<TR class=different>"), 1);
    EXPECT_TRUE(all.endsWith(kEnd));
    const QByteArray part = ReadWhole(stopped);
    // 1,001 matches less the database line: the row after which Stop was pressed is kept, and no
    // later one.
    EXPECT_EQ(part.count("\r\n </TR> \r\n") - 1, 1000);
    EXPECT_TRUE(part.endsWith(kEnd));
    // A report ended by Stop counts as a shorter report and not as a failed one.
    EXPECT_FALSE(part.contains("NOT COMPLETED"));
    // Neither Stop nor the save brings up a message box, and tables with one changed row raise no
    // question about identical data.
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
}

// With SQLite on both sides MakeNumbered takes its last branch, the recursive query.
INSTANTIATE_TEST_SUITE_P(
    Compare, LargeReport,
    testing::Values(Pair{"sqlite", "SQLite", "KQ_SQLite_Left", "SQLite", "KQ_SQLite_Right"}),
    [](const testing::TestParamInfo<Pair>& info) { return std::string(info.param.name); });

} // namespace
