// Compare Data end to end on the test databases through the show mode (KQCompareData with show
// 1 and the installed dialogs): differing tables shown in the twin lists, identical tables and
// the question, closing silently, Stop while rows are read, and a table dropped before the run.

#include "compare/merge/datacompare.h"
#include "compare/jobs/diffrules.h"
#include "compare/jobs/showservice.h"
#include "compare/ui/comparedialogs.h"
#include "compare/ui/compareprogressdlg.h"
#include "compare/ui/diffdlg.h"
#include "compare/ui/difflistctrl.h"
#include "controls/colorstatusbar.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/tableinfo.h"
#include "describe.h"
#include "dialogdriver.h"

#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace kqtest;

namespace {

// Runs whole data comparisons on two live connections and works the dialogs they open. Each
// database test makes its tables and describes them, and KQCompareData then shows the result
// modally. A test that needs a dialog handled queues its steps in a Driver and starts it before
// that call, since the steps must run while the call is still blocking. ScriptedBoxes collects and
// answers the message boxes, so the number of boxes shows whether a question was asked. A last
// test needs no database and checks what happens when no dialogs are installed.
struct Pair
{
    // Ends up in the screenshot's name as it stands and in the test's name with the hyphen
    // replaced.
    const char* name;
    // Must fit leftDsn: it picks the SQL in MakeNumbered and the expected text of a decimal,
    // neither of which is asked of the connection.
    const char* leftDbms;
    const char* leftDsn;
    const char* rightDbms;
    const char* rightDsn;
};

// Looked up anew on each call and null while no such dialog is visible, so the waiting conditions
// test it before they use it.
CDiffDlg* Diff()
{
    return VisibleDialog<CDiffDlg>();
}

CCompareProgressDlg* Progress()
{
    return VisibleDialog<CCompareProgressDlg>();
}

class CompareDataShown : public testing::TestWithParam<Pair>
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs; made is then empty
        // and nothing is dropped.
        ASSERT_TRUE(TestDatabasesConfigured());
        KQInstallCompareDialogs();
        ASSERT_EQ(left.Open(QString::fromLatin1(GetParam().leftDsn)), 1)
            << boxes.Texts().join('\n').toStdString();
        ASSERT_EQ(right.Open(QString::fromLatin1(GetParam().rightDsn)), 1)
            << boxes.Texts().join('\n').toStdString();
    }
    void TearDown() override
    {
        // Each name is dropped on both connections, whichever side made it. Results are ignored
        // because a test may have dropped the table already.
        for (const QString& t : made)
            for (KQConnection* c : {&left, &right})
                c->ExecDirect(QStringLiteral("DROP TABLE ") + t);
        // The service outlives the fixture, so it is taken out again for whatever test runs next.
        KQSetCompareShowService(nullptr);
    }

    // ASSERT_EQ needs a void function and returns from this one only: the caller goes on after a
    // failed statement, with the failure recorded.
    static void Exec(KQConnection& c, const QString& sql)
    {
        QString error;
        ASSERT_EQ(c.ExecDirect(sql, &error), 1) << sql.toStdString() << ": " << error.toStdString();
    }

    // A table (id key, name, amount) on one side with the rows given as "(id, 'name', amount)".
    void MakeTable(KQConnection& c, const QString& table, const QStringList& rows)
    {
        // Both sides usually make the same name; it is kept once, as TearDown drops it on both
        // anyway.
        if (!made.contains(table))
            made << table;
        // Clears a table left by a run that was cut short. Normally there is none, so the error is
        // not looked at.
        c.ExecDirect(QStringLiteral("DROP TABLE ") + table);
        Exec(c, QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, name "
                               "VARCHAR(40), amount DECIMAL(10,2))")
                    .arg(table));
        // VALUES without a row is not valid SQL. An empty list leaves an empty table, which
        // MakeNumbered relies on.
        if (!rows.isEmpty())
            Exec(c, QStringLiteral("INSERT INTO %1 VALUES %2").arg(table, rows.join(", ")));
    }

    // The table with the rows 1..n on one side: (i, 'name i', i / 100).
    void MakeNumbered(KQConnection& c, const char* dbms, const QString& table, int n)
    {
        MakeTable(c, table, {});
        const QString d(QString::fromLatin1(dbms));
        // Each DBMS generates the numbers itself, so 100000 rows cost one statement. PostgreSQL
        // and SQLite divide by 100.0 because their integer division would cut the fraction (150 /
        // 100 gives 1); MariaDB's "/" keeps it. MariaDB takes the count as part of a sequence
        // table's name, seq_1_to_100000. The recursive query adds rows while x < n, so n = 3 gives
        // 1, 2, 3.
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

    // Names the columns by hand in the order MakeTable creates them, with id as the key by which
    // rows of the two sides are paired.
    void Describe(KQTableInfo& t, KQConnection* c, const QString& name)
    {
        DescribeTable(t, c, name,
                      {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("amount")},
                      QStringLiteral("id"));
    }

    // Declared before the connections and so destroyed after them: it is still there while they
    // close.
    ScriptedBoxes boxes;
    // The program's own toolbar pictures, as the pictures show them.
    ScopedTestPictures pictures;
    KQConnection left;
    KQConnection right;
    QStringList made;
};

// Keys 1 to 6 on the left and 2 to 7 on the right merge into seven rows. Key 1 is left only (row
// 0), key 4 differs in its amount (row 3), key 7 is right only (row 6), and the other four are
// equal.
TEST_P(CompareDataShown, DifferingTablesFillTheTwinLists)
{
    const QString t = QStringLiteral("kq23_orders");
    MakeTable(left, t,
              {"(1, 'Anna', 10.50)", "(2, 'Ben', 20.00)", "(3, 'Cleo', 30.25)",
               "(4, 'Dora', 40.00)", "(5, 'Emil', 50.00)", "(6, 'Fay', 60.00)"});
    MakeTable(right, t,
              {"(2, 'Ben', 20.00)", "(3, 'Cleo', 30.25)", "(4, 'Dora', 44.00)",
               "(5, 'Emil', 50.00)", "(6, 'Fay', 60.00)", "(7, 'Gus', 70.00)"});
    KQTableInfo lt, rt;
    Describe(lt, &left, t);
    Describe(rt, &right, t);
    Driver driver;
    // A visible dialog is not enough: until the run has ended the lists may still be filling.
    driver.Then(
        QStringLiteral("shown"), [] { return Diff() && !Diff()->IsRunInProgress(); },
        [&] {
            CDiffDlg* d = Diff();
            CDiffListCtrl* l = d->GetLeftDiffList();
            CDiffListCtrl* r = d->GetRightDiffList();
            EXPECT_EQ(l->GetRowCount(), 7);
            EXPECT_EQ(r->GetRowCount(), 7);
            EXPECT_EQ(d->GetDifferenceRows(), (std::vector<std::uint32_t>{0, 3, 6}));
            EXPECT_EQ(l->GetItemData(0), KQ_MARK_THIS_SIDE_ONLY);
            EXPECT_EQ(r->GetItemData(0), KQ_MARK_PLACEHOLDER);
            EXPECT_EQ(l->GetItemData(3), KQ_MARK_DIFFERENT);
            // The right side is SQLite or MariaDB in both pairs, so 44.00 reads as "44".
            EXPECT_EQ(r->GetItemText(3, 2), QStringLiteral("44"));
            EXPECT_EQ(l->currentIndex().row(), 0);
            EXPECT_EQ(r->currentIndex().row(), 0);
            EXPECT_EQ(d->GetCurrentRow(), 0);
            CRecordListCtrl* strip = d->GetRecordDetails();
            EXPECT_EQ(strip->GetRowCount(), 2);
            EXPECT_EQ(strip->GetItemText(0, 0), QStringLiteral("From Left Side"));
            EXPECT_EQ(strip->GetItemText(1, 0), QStringLiteral("From Right Side"));
            EXPECT_EQ(strip->GetItemData(0), 777000);
            EXPECT_EQ(strip->GetItemData(1), 777000);
            // The strip's column 0 holds the side's caption, which moves the table's columns up by
            // one: column 2 is name here, while cell 2 of a record below is amount.
            EXPECT_EQ(strip->GetColumnName(2), QStringLiteral("'name' | 'name'"));
            // The panes count the records of each table, 6, and not the 7 list rows, which include
            // a placeholder on each side.
            EXPECT_EQ(d->GetStatusBar()->GetPaneText(1), t + QStringLiteral("  - 6 records"));
            EXPECT_EQ(d->GetStatusBar()->GetPaneText(3), t + QStringLiteral("  - 6 records"));
            EXPECT_TRUE(d->GetAction(KQ_ID_NEXT_DIFFERENCE)->isEnabled());
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Table Data Differences "));
            // Row 3 (key 4) current: the strip holds both sides of it.
            r->setCurrentIndex(r->model()->index(3, 0));
            // The current row was set in the right list only; the left one has to follow.
            EXPECT_EQ(l->currentIndex().row(), 3);
            // An ASSERT would leave the step before reject() and the dialog would stay open, so
            // the check is an EXPECT and the if guards the pointers.
            EXPECT_TRUE(strip->GetRecordA() && strip->GetRecordB());
            if (strip->GetRecordA() && strip->GetRecordB()) {
                // A PostgreSQL numeric is read with its scale; elsewhere a zero fraction is cut.
                EXPECT_EQ(strip->GetRecordA()->GetCell(2),
                          std::string(GetParam().leftDbms) == "PostgreSQL"
                              ? QStringLiteral("40.00")
                              : QStringLiteral("40"));
                EXPECT_EQ(strip->GetRecordB()->GetCell(2), QStringLiteral("44"));
            }
            SaveScreenshot(d, QStringLiteral("data-") + QString::fromLatin1(GetParam().name));
            d->reject();
        });
    driver.Start();
    // The result 1 means that the comparison ran, not that the tables are equal.
    EXPECT_EQ(KQCompareData(&lt, &rt, 1, nullptr, nullptr), 1);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
}

TEST_P(CompareDataShown, IdenticalTablesAskWhetherToShowThem)
{
    const QString t = QStringLiteral("kq23_same");
    // NULL stands in both a text and a number column: NULL against NULL has to count as equal.
    const QStringList rows{"(1, 'Anna', 10.50)", "(2, 'Ben', NULL)", "(3, NULL, 0.01)"};
    MakeTable(left, t, rows);
    MakeTable(right, t, rows);
    KQTableInfo lt, rt;
    Describe(lt, &left, t);
    Describe(rt, &right, t);
    const QString question = QStringLiteral(
        "The data of the selected tables is identical.\nDo you want to display the results of "
        "the comparison on the screen?");

    // No closes the dialog.
    boxes.answer = [](const ScriptedBoxes::Box&) { return kq::IDNO; };
    // No driver is needed, because the answer No ends the dialog and lets the call return.
    EXPECT_EQ(KQCompareData(&lt, &rt, 1, nullptr, nullptr), 1);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, question);
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Table Data Differences "));
    EXPECT_EQ(boxes.boxes[0].icon, kq::KQ_IDR_MAINFRAME);
    // Only the button set and the default button are compared; the default is the second button,
    // No.
    EXPECT_EQ(boxes.boxes[0].style & (kq::MB_TYPEMASK | kq::MB_DEFMASK),
              kq::MB_YESNO | kq::MB_DEFBUTTON2);

    // Yes shows the identical lists.
    boxes.answer = [](const ScriptedBoxes::Box&) { return kq::IDYES; };
    Driver driver;
    driver.Then(
        QStringLiteral("shown"), [] { return Diff() && !Diff()->IsRunInProgress(); },
        [&] {
            EXPECT_EQ(Diff()->GetLeftDiffList()->GetRowCount(), 3);
            // Row 1 is key 2 and column 2 its amount, the NULL one.
            EXPECT_EQ(Diff()->GetRightDiffList()->GetItemText(1, 2), QStringLiteral("[Null]"));
            EXPECT_TRUE(Diff()->GetDifferenceRows().empty());
            EXPECT_FALSE(Diff()->GetAction(KQ_ID_NEXT_DIFFERENCE)->isEnabled());
            Diff()->reject();
        });
    driver.Start();
    EXPECT_EQ(KQCompareData(&lt, &rt, 1, nullptr, nullptr), 1);
    // One question from each of the two runs so far.
    EXPECT_EQ(boxes.boxes.size(), 2u);

    // Closing silently asks nothing.
    CDiffDlg silent(4, &lt, &rt);
    // Has to be set before exec(), which runs the comparison and here returns by itself.
    silent.SetCloseSilentlyWhenIdentical(true);
    silent.exec();
    // A failed run could end the dialog as well; this tells the two endings apart.
    EXPECT_FALSE(silent.GetRunFailed());
    EXPECT_EQ(boxes.boxes.size(), 2u);
}

TEST_P(CompareDataShown, StopKeepsTheRowsReadWithoutAsking)
{
    const QString t = QStringLiteral("kq23_big");
    // Large enough for the click on Stop to land well before the last row is read.
    MakeNumbered(left, GetParam().leftDbms, t, 100000);
    MakeNumbered(right, GetParam().rightDbms, t, 100000);
    KQTableInfo lt, rt;
    Describe(lt, &left, t);
    Describe(rt, &right, t);
    Driver driver;
    driver
        .Then(
            QStringLiteral("stop"),
            [] {
                // The merge takes a side's next block of 1000 rows only once it has merged the
                // one before: past 1000 rows, some rows are in the lists whatever the load.
                return Progress() && Progress()->GetStopButton()->isEnabled() &&
                       Progress()->GetDoneLabel(0)->text().toLongLong() > 1000;
            },
            [] { QTest::mouseClick(Progress()->GetStopButton(), Qt::LeftButton); })
        .Then(
            QStringLiteral("shown"), [] { return Diff() && !Diff()->IsRunInProgress(); },
            [&] {
                CDiffDlg* d = Diff();
                const int rows = d->GetLeftDiffList()->GetRowCount();
                EXPECT_GT(rows, 0);
                EXPECT_LT(rows, 100000);
                // A merged row goes into both lists, so they stay equally long wherever the run
                // stops.
                EXPECT_EQ(d->GetRightDiffList()->GetRowCount(), rows);
                const QRegularExpression pane(t + QStringLiteral("  - (\\d+) records"));
                for (int p : {1, 3}) {
                    const auto m = pane.match(d->GetStatusBar()->GetPaneText(p));
                    EXPECT_TRUE(m.hasMatch()) << d->GetStatusBar()->GetPaneText(p).toStdString();
                    // Reading runs ahead of merging, so a pane may count more records than the
                    // lists hold, but never fewer: the tables are equal and each list row uses one
                    // record of each side.
                    EXPECT_GE(m.captured(1).toInt(), rows);
                    // Below the full count on both panes: Stop ended the reading of both sides,
                    // not just the merge.
                    EXPECT_LT(m.captured(1).toInt(), 100000);
                }
                d->reject();
            });
    driver.Start();
    // A stopped run still gives 1, unlike one that failed.
    EXPECT_EQ(KQCompareData(&lt, &rt, 1, nullptr, nullptr), 1);
    // A stopped run is never reported as identical.
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
}

TEST_P(CompareDataShown, ATableDroppedBeforeTheRunIsAnError)
{
    const QString t = QStringLiteral("kq23_dropped");
    MakeTable(left, t, {"(1, 'Anna', 1)"});
    MakeTable(right, t, {"(1, 'Anna', 1)"});
    KQTableInfo lt, rt;
    Describe(lt, &left, t);
    Describe(rt, &right, t);
    {
        // The table goes away after it was described, through a connection of its own that is
        // closed before the run. The descriptors therefore still name columns that no longer
        // exist.
        KQConnection other;
        ASSERT_EQ(other.Open(QString::fromLatin1(GetParam().rightDsn)), 1);
        Exec(other, QStringLiteral("DROP TABLE ") + t);
    }
    EXPECT_EQ(KQCompareData(&lt, &rt, 1, nullptr, nullptr), 0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Comparison Error"));
    const QString text = boxes.boxes[0].text;
    // The rest of the text comes from the DBMS and differs between them, so only the fixed start
    // and the table's name are checked.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Common Error into Database Operation\n[")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(t)) << text.toStdString();
    EXPECT_FALSE(Diff());
    // A failed statement leaves the connection as it was.
    EXPECT_EQ(right.m_connectionLost, 0);
    QString error;
    EXPECT_EQ(right.ExecDirect(QStringLiteral("SELECT 1"), &error), 1) << error.toStdString();
}

// A plain TEST without the fixture. The instantiated suite carries the prefix "Compare/", so the
// shared name does not clash.
TEST(CompareDataShown, WithoutDialogsNothingIsShown)
{
    KQSetCompareShowService(nullptr);
    KQTableInfo lt, rt;
    // The descriptors get a name but no connection: the call has to give up with 0 before it needs
    // one.
    lt.m_name = rt.m_name = QStringLiteral("t");
    EXPECT_EQ(KQCompareData(&lt, &rt, 1, nullptr, nullptr), 0);
    EXPECT_EQ(KQCompareData(&lt, nullptr, 1, nullptr, nullptr), 0);
}

INSTANTIATE_TEST_SUITE_P(Compare, CompareDataShown,
                         testing::Values(Pair{"sqlite", "SQLite", "KQ_SQLite_Left", "SQLite",
                                              "KQ_SQLite_Right"},
                                         Pair{"postgresql-mariadb", "PostgreSQL",
                                              "KQ_PostgreSQL_Left", "MariaDB", "KQ_MariaDB_Right"}),
                         [](const testing::TestParamInfo<Pair>& info) {
                             // A test name may hold only letters, digits and underscores:
                             // "postgresql-mariadb" becomes "postgresql_mariadb".
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == '-')
                                     ch = '_';
                             return name;
                         });

} // namespace
