// The structure, primary key, index, foreign key and stored procedure comparisons shown through
// their openers (show 1 and the installed dialogs) on an orders table that differs between the
// two sides: the differences dialog of each kind with its title, rows and marks, the question
// when nothing differs, and the failures.

#include <QWidget>

#include "dialogdriver.h"
#include "schemafixture.h"

#include "compare/schema/aspectcompare.h"
#include "compare/jobs/diffrules.h"
#include "compare/jobs/showservice.h"
#include "compare/ui/comparedialogs.h"
#include "compare/ui/diffdlg.h"
#include "compare/ui/difflistctrl.h"
#include "controls/colorstatusbar.h"
#include "core/options/comparisonoptions.h"

#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QAction>

using namespace kqtest;

namespace {

// Runs the comparison openers on live database objects and checks what the user would see. The
// fixture creates the objects on side 0 and side 1 and fills the descriptors lt and rt. A test
// that looks inside a dialog first gives a Driver its checks, then starts it and calls the opener;
// the checks run once the dialog is visible and its run has ended, and they finish with reject().
// Tests that expect a question or an error use no Driver: they read the recorded message boxes
// after the opener has returned.
CDiffDlg* Diff()
{
    // Looked up anew on each call and null while no such dialog is visible, so the waiting
    // conditions test Diff() before they call IsRunInProgress() on it.
    return VisibleDialog<CDiffDlg>();
}

// The parent table {p}. It stands first in both statement lists because the foreign keys of {t}
// refer to its id column.
const QString kCustomers = QStringLiteral(
    "CREATE TABLE {p} (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(60) NOT NULL, email "
    "VARCHAR(120))");

// The left side's orders, and the right side's with other columns, key, indexes, a cascading
// foreign key and another stored procedure.
const QStringList kLeftOrders = {
    kCustomers,
    "CREATE TABLE {t} (id INTEGER NOT NULL, customer_id INTEGER NOT NULL, ordered_on DATE, total "
    "DECIMAL(10,2) DEFAULT 0, status VARCHAR(20) DEFAULT 'new', note VARCHAR(200), CONSTRAINT "
    "{t}_pk PRIMARY KEY (id), CONSTRAINT {t}_customer FOREIGN KEY (customer_id) REFERENCES {p} "
    "(id))",
    "CREATE INDEX {t}_by_customer ON {t} (customer_id, ordered_on)",
    "CREATE INDEX {t}_by_status ON {t} (status)"};
// Constraints and indexes found on both sides keep their names, so the comparison has to find the
// differences in their content: the key gains customer_id, by_customer loses ordered_on, and
// by_status becomes unique and gains id. The shipper foreign key exists on this side alone.
const QStringList kRightOrders = {
    kCustomers,
    "CREATE TABLE {t} (id INTEGER NOT NULL, customer_id INTEGER NOT NULL, ordered_on DATE, total "
    "DECIMAL(12,2) DEFAULT 0, status VARCHAR(30) DEFAULT 'open', shipped_on DATE, shipped_by "
    "INTEGER, CONSTRAINT {t}_pk PRIMARY KEY (id, customer_id), CONSTRAINT {t}_customer FOREIGN "
    "KEY (customer_id) REFERENCES {p} (id) ON DELETE CASCADE, CONSTRAINT {t}_shipper FOREIGN KEY "
    "(shipped_by) REFERENCES {p} (id))",
    "CREATE INDEX {t}_by_customer ON {t} (customer_id)",
    "CREATE UNIQUE INDEX {t}_by_status ON {t} (status, id)"};

// Puts the body between BEGIN and END through %1 and leaves {t} in the text for the procedure's
// name. Nothing separates the body from the two keywords, so a body has to begin and end with
// white space of its own; both bodies below do so with a line feed.
QString Procedure(const std::string& dbms, const QString& body)
{
    // PostgreSQL takes a plpgsql body as a quoted string, here between $$ marks, together with its
    // LANGUAGE. The other DBMSs get the plain form with an IN parameter.
    if (dbms == "PostgreSQL")
        return QStringLiteral(
                   "CREATE PROCEDURE {t}(n INTEGER) LANGUAGE plpgsql AS $$\nBEGIN%1END;\n$$")
            .arg(body);
    return QStringLiteral("CREATE PROCEDURE {t}(IN n INTEGER) BEGIN%1END").arg(body);
}

// StoredProcedures looks for the UPDATE line by its exact text, so a change here has to be made
// there too. The table name is written out instead of {t}, which keeps that line the same in every
// run; the procedures are compared, not called.
const QString kLeftBody = QStringLiteral(
    "\nUPDATE kq25d_orders SET status = 'late'\n WHERE ordered_on < CURRENT_DATE\n AND status = "
    "'new';\nDELETE FROM kq25d_orders WHERE total = 0;\n");
// Differs from the left body in the status value of the first statement and has no DELETE line,
// which gives one changed line and one line fewer.
const QString kRightBody = QStringLiteral(
    "\nUPDATE kq25d_orders SET status = 'overdue'\n WHERE ordered_on < CURRENT_DATE\n AND status "
    "= 'new';\n");

// Each test runs once per DBMS. Index 0 stands for the left side and lt, index 1 for the right
// side and rt, in all the loops here.
class SchemaShown : public SchemaDbTest<TestDbms>
{
protected:
    void SetUp() override
    {
        SchemaDbTest<TestDbms>::SetUp();
        // Has to happen before a test calls an opener with show 1, since the openers reach their
        // dialogs through the installed service. TearDown takes the service away again.
        KQInstallCompareDialogs();
        // The tests run beside each other: each has tables of its own.
        QString test =
            QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name());
        // A parameterized test is named like Structures/PostgreSQL. Cutting at the slash and
        // lowering the case gives structures, and so the table kq25d_structures and the procedure
        // kq25d_structures_proc.
        test = test.left(test.indexOf(QLatin1Char('/'))).toLower();
        table = QStringLiteral("kq25d_") + test;
        procedure = QStringLiteral("kq25d_") + test + QStringLiteral("_proc");
    }
    void TearDown() override
    {
        // The show service outlives the fixture, so it is reset here; otherwise the dialogs would
        // stay installed for whatever runs next in this process.
        KQSetCompareShowService(nullptr);
        SchemaDbTest<TestDbms>::TearDown();
    }

    // The orders tables on both sides (the right one like the left one when same).
    void MakeOrders(bool same)
    {
        Make(0, kLeftOrders, table);
        Make(1, same ? kLeftOrders : kRightOrders, table);
        // The columns the descriptors list, in table order. The right side has shipped_on where
        // the left has note. shipped_by is in the right table but not listed here, so no row for
        // it is expected in the structure dialog.
        const QString fields[2] = {"id,customer_id,ordered_on,total,status,note",
                                   same ? "id,customer_id,ordered_on,total,status,note"
                                        : "id,customer_id,ordered_on,total,status,shipped_on"};
        for (int side = 0; side < 2; ++side) {
            KQTableInfo& t = side == 0 ? lt : rt;
            DescribeTable(t, &Side(side), table, fields[side].split(QLatin1Char(',')), {});
            // Sort mode 2 on both sides pairs the columns by name. With mode 1 on either side they
            // would be paired by position, and the rows expected in Structures would not come out.
            t.m_sortMode = 2;
        }
    }
    // Turns lt and rt from tables into procedures. A test that needs both kinds has to finish its
    // table comparisons before this call, or call MakeOrders again.
    void MakeProcedures(bool same)
    {
        Make(0, {Procedure(Dbms().name, kLeftBody)}, procedure);
        Make(1, {Procedure(Dbms().name, same ? kLeftBody : kRightBody)}, procedure);
        for (int side = 0; side < 2; ++side) {
            KQTableInfo& t = side == 0 ? lt : rt;
            // A procedure has no columns to describe, so connection, name and kind are set
            // directly instead of through DescribeTable.
            t.m_connection = &Side(side);
            t.m_name = procedure;
            t.m_kind = KQ_OBJ_PROCEDURE;
        }
    }
    // Pictures of one DBMS are enough.
    void Picture(CDiffDlg* d, const QString& state)
    {
        if (Is("PostgreSQL"))
            SaveScreenshot(d, state);
    }
    // The first column from top to bottom. An empty string in the result is where a placeholder
    // row stands opposite an object of the other side.
    static QStringList FirstCells(CDiffListCtrl* list)
    {
        QStringList cells;
        for (int r = 0; r < list->GetRowCount(); ++r)
            cells << list->GetItemText(r, 0);
        return cells;
    }

    // Records the caption and text of each message box in order and replies through its answer
    // function. An empty Texts() after a run therefore shows that neither a question nor an error
    // came up.
    ScriptedBoxes scripted;
    // The program's own toolbar pictures, as the pictures show them.
    ScopedTestPictures pictures;
    QString table;
    QString procedure;
    KQTableInfo lt, rt;
};

// Merged by name, the six columns of each side give seven rows: five shared ones, note at row 2
// for the left and shipped_on at row 4 for the right.
TEST_P(SchemaShown, Structures)
{
    MakeOrders(false);
    Driver driver;
    driver.Then(
        QStringLiteral("shown"), [] { return Diff() && !Diff()->IsRunInProgress(); },
        [&] {
            CDiffDlg* d = Diff();
            EXPECT_EQ(d->GetKind(), 0);
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Table Structure Differences"));
            CDiffListCtrl* l = d->GetLeftDiffList();
            CDiffListCtrl* r = d->GetRightDiffList();
            // Both by name: the column on one side only stands opposite an empty row.
            EXPECT_EQ(FirstCells(l), (QStringList{"customer_id", "id", "note", "ordered_on", "",
                                                  "status", "total"}));
            EXPECT_EQ(FirstCells(r), (QStringList{"customer_id", "id", "", "ordered_on",
                                                  "shipped_on", "status", "total"}));
            // Row 2 is note: marked as one-sided on the left, with the placeholder mark opposite.
            // Row 5 is status, where VARCHAR(20) with default 'new' meets VARCHAR(30) with default
            // 'open'.
            EXPECT_EQ(l->GetItemData(2), KQ_MARK_THIS_SIDE_ONLY);
            EXPECT_EQ(r->GetItemData(2), KQ_MARK_PLACEHOLDER);
            EXPECT_EQ(l->GetItemData(5), KQ_MARK_DIFFERENT);
            // DECIMAL(10,2) against DECIMAL(12,2): the sizes as declared, on every DBMS (the
            // SQLite driver's own answers would make the two alike).
            EXPECT_EQ(l->GetItemData(6), KQ_MARK_DIFFERENT);
            int precision = -1, scale = -1;
            // The two columns are found by caption, so the cell checks do not depend on their
            // position. The start value -1 shows a caption that was not found.
            for (int c = 0; c < l->GetColumnCount(); ++c) {
                if (l->GetColumnName(c) == QStringLiteral("Precision"))
                    precision = c;
                if (l->GetColumnName(c) == QStringLiteral("Scale"))
                    scale = c;
            }
            ASSERT_GE(precision, 0);
            ASSERT_GE(scale, 0);
            EXPECT_EQ(l->GetItemText(6, precision), QStringLiteral("10"));
            EXPECT_EQ(r->GetItemText(6, precision), QStringLiteral("12"));
            EXPECT_EQ(l->GetItemText(6, scale), QStringLiteral("2"));
            EXPECT_EQ(r->GetItemText(6, scale), QStringLiteral("2"));
            EXPECT_EQ(l->GetColumnName(0), QStringLiteral("Column Name"));
            EXPECT_EQ(l->GetColumnCount(), 7);
            EXPECT_EQ(d->GetRecordDetails()->GetColumnCount(), 8);
            const auto& rows = d->GetDifferenceRows();
            // Difference rows are zero-based list rows. Rows 2 and 4 are the one-sided columns,
            // which must count as differences although there is nothing to compare them with.
            EXPECT_TRUE(std::find(rows.begin(), rows.end(), 2u) != rows.end());
            EXPECT_TRUE(std::find(rows.begin(), rows.end(), 4u) != rows.end());
            EXPECT_TRUE(d->GetAction(KQ_ID_NEXT_DIFFERENCE)->isEnabled());
            // The object panes keep the table names.
            EXPECT_EQ(d->GetStatusBar()->GetPaneText(1), table);
            Picture(d, QStringLiteral("structure"));
            // Closes the dialog so that the opener called below can return; the checks after that
            // call rely on it.
            d->reject();
        });
    driver.Start();
    // The answer tells nothing about differences: with show 1 this opener also answers 1 for
    // identical tables and for a failed run, as the tests below show.
    EXPECT_EQ(KQCompareStructures(&lt, &rt, 1, nullptr, nullptr), 1);
    EXPECT_TRUE(scripted.Texts().isEmpty()) << scripted.Texts().join('\n').toStdString();
}

TEST_P(SchemaShown, KeysIndexesAndForeignKeys)
{
    MakeOrders(false);
    struct Kind
    {
        int kind;
        const char* title;
        const char* picture;
        // A function object hides the unequal signatures: the primary key opener takes one
        // argument fewer than the other two.
        std::function<int()> open;
        int answer; // the opener's answer in show mode
    };
    const Kind kinds[] = {
        {1, "Table Primary Key Differences", "primarykeys",
         [&] { return KQComparePrimaryKeys(&lt, &rt, 1, nullptr); }, 0},
        {2, "Table Index Differences", "indexes",
         [&] { return KQCompareIndexes(&lt, &rt, 1, nullptr, nullptr); }, 1},
        {3, "Table Foreign Key Differences", "foreignkeys",
         [&] { return KQCompareForeignKeys(&lt, &rt, 1, nullptr, nullptr); }, 1},
    };
    // Each round has its own Driver and closes its dialog before the next opener runs, so Diff()
    // finds the dialog of the current kind.
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.title);
        Driver driver;
        driver.Then(
            QStringLiteral("shown"), [] { return Diff() && !Diff()->IsRunInProgress(); },
            [&] {
                CDiffDlg* d = Diff();
                EXPECT_EQ(d->GetKind(), k.kind);
                EXPECT_EQ(d->windowTitle(), QString::fromLatin1(k.title));
                EXPECT_GT(d->GetLeftDiffList()->GetRowCount(), 0);
                // Placeholder rows fill the gaps of one-sided entries, so both lists must have the
                // same length for row n on the left to face row n on the right.
                EXPECT_EQ(d->GetLeftDiffList()->GetRowCount(),
                          d->GetRightDiffList()->GetRowCount());
                EXPECT_FALSE(d->GetDifferenceRows().empty());
                Picture(d, QString::fromLatin1(k.picture));
                d->reject();
            });
        driver.Start();
        EXPECT_EQ(k.open(), k.answer);
    }
    EXPECT_TRUE(scripted.Texts().isEmpty()) << scripted.Texts().join('\n').toStdString();
}

TEST_P(SchemaShown, StoredProcedures)
{
    if (Is("SQLite"))
        GTEST_SKIP() << "SQLite has no stored procedures";
    MakeProcedures(false);
    Driver driver;
    driver.Then(
        QStringLiteral("shown"), [] { return Diff() && !Diff()->IsRunInProgress(); },
        [&] {
            CDiffDlg* d = Diff();
            EXPECT_EQ(d->GetKind(), 5);
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Store Procedures Differences"));
            CDiffListCtrl* l = d->GetLeftDiffList();
            EXPECT_EQ(l->GetColumnName(0), QStringLiteral("Store Procedure Body"));
            EXPECT_TRUE(l->GetSingleColour());
            const QStringList lines = FirstCells(l);
            // Found by its text and not by a fixed row, so the check does not depend on how many
            // lines come before it. The row after it is the WHERE line, which is the same on both
            // sides.
            const int late = static_cast<int>(
                lines.indexOf(QStringLiteral("UPDATE kq25d_orders SET status = 'late'")));
            ASSERT_GE(late, 0) << lines.join('\n').toStdString();
            EXPECT_EQ(l->GetItemData(late), KQ_MARK_DIFFERENT);
            EXPECT_EQ(l->GetItemData(late + 1), KQ_MARK_IDENTICAL);
            // The left side has a line more: its last line is its own (222000) and stands
            // opposite an empty placeholder row (333000).
            const int last = l->GetRowCount() - 1;
            EXPECT_EQ(l->GetItemData(last), KQ_MARK_THIS_SIDE_ONLY);
            EXPECT_EQ(d->GetRightDiffList()->GetItemData(last), KQ_MARK_PLACEHOLDER);
            EXPECT_EQ(d->GetRightDiffList()->GetItemText(last, 0), QString());
            Picture(d, QStringLiteral("procedures"));
            d->reject();
        });
    driver.Start();
    EXPECT_EQ(KQCompareStoreProcedures(&lt, &rt, 1, nullptr, nullptr), 0);
    EXPECT_TRUE(scripted.Texts().isEmpty()) << scripted.Texts().join('\n').toStdString();
}

// Identical objects: each kind's text before the question (the stored procedures the question
// alone); No closes the dialog.
TEST_P(SchemaShown, IdenticalObjectsAsk)
{
    MakeOrders(true);
    // No Driver waits here to close a dialog, so the question has to be answered with No for each
    // opener to return by itself.
    scripted.answer = [](const ScriptedBoxes::Box&) { return kq::IDNO; };
    const QString question =
        QStringLiteral("\nDo you want to display the results of the comparison on the screen?");
    EXPECT_EQ(KQCompareStructures(&lt, &rt, 1, nullptr, nullptr), 1);
    EXPECT_EQ(KQComparePrimaryKeys(&lt, &rt, 1, nullptr), 0);
    EXPECT_EQ(KQCompareIndexes(&lt, &rt, 1, nullptr, nullptr), 1);
    EXPECT_EQ(KQCompareForeignKeys(&lt, &rt, 1, nullptr, nullptr), 1);
    QStringList expected = {"The structure of the selected tables is identical." + question,
                            "The primary keys of the selected tables are identical." + question,
                            "The indexes of selected tables are identical." + question,
                            "The foreign keys of the selected tables are identical." + question};
    if (!Is("SQLite")) {
        // Comes after the four table comparisons because it points lt and rt at the procedures.
        MakeProcedures(true);
        EXPECT_EQ(KQCompareStoreProcedures(&lt, &rt, 1, nullptr, nullptr), 0);
        // The question begins with a line feed that separates it from the text before it. Standing
        // alone it has none, so mid(1) drops that first character.
        expected << question.mid(1);
    }
    EXPECT_EQ(scripted.Texts(), expected);
    EXPECT_EQ(scripted.boxes.front().caption, QStringLiteral("Table Structure Differences"));
}

// One-sided columns not shown (missed flag off): nothing differs, so the question comes.
TEST_P(SchemaShown, MissedColumnsNotShownAsk)
{
    MakeOrders(true);
    // Shortens the right descriptor alone; the table keeps the column. The left side then has one
    // column without a partner, which would be a one-sided row if missing columns were shown.
    rt.Fields().pop_back();
    const KQComparisonOptions saved = KQCurrentComparisonOptions();
    KQComparisonOptions options = saved;
    options.nStructShowMissing = 0;
    KQSetCurrentComparisonOptions(options);
    scripted.answer = [](const ScriptedBoxes::Box&) { return kq::IDNO; };
    EXPECT_EQ(KQCompareStructures(&lt, &rt, 1, nullptr, nullptr), 1);
    // The options are shared by the whole process, so the saved ones are put back straight after
    // the run, before a check can fail.
    KQSetCurrentComparisonOptions(saved);
    EXPECT_EQ(scripted.Texts(),
              QStringList{"The structure of the selected tables is identical.\nDo you want to "
                          "display the results of the comparison on the screen?"});
}

// A table gone before the run: the run fails with its box and the dialog closes; a stored
// procedure that cannot be read shows its own box only.
TEST_P(SchemaShown, Failures)
{
    MakeOrders(false);
    // Drops the right table after its descriptor was filled, so rt still names a table that the
    // run can no longer read.
    DropElsewhere(1, table);
    EXPECT_EQ(KQCompareStructures(&lt, &rt, 1, nullptr, nullptr), 1);
    // An ASSERT, because the next lines index the list and must not run when no box was recorded.
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].caption, QStringLiteral("Comparison Error"));
    EXPECT_EQ(scripted.boxes[0].text, QStringLiteral("Select Fields Properties Fatal Error"));
    // A missing table is an error of the object, not of the session, so the connection must not be
    // marked as lost.
    EXPECT_EQ(right.m_connectionLost, 0);
    EXPECT_FALSE(Diff());
    if (Is("SQLite"))
        return;
    MakeProcedures(false);
    // Only the right name is changed, so the left procedure is still there and the message has to
    // name the missing one. The box is the second in the list, after the one from the structure
    // run.
    rt.m_name = QStringLiteral("kq25d_missing");
    EXPECT_EQ(KQCompareStoreProcedures(&lt, &rt, 1, nullptr, nullptr), 0);
    ASSERT_EQ(scripted.boxes.size(), 2u);
    EXPECT_EQ(scripted.boxes[1].caption, QStringLiteral("Database operation ERROR"));
    EXPECT_EQ(scripted.boxes[1].text,
              QStringLiteral("Database Error: Store procedure kq25d_missing not found"));
}

// The DBMS name becomes the part of the test name after the slash, which SetUp cuts off again.
INSTANTIATE_TEST_SUITE_P(Dbms, SchemaShown, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
