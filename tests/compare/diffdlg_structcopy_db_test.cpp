// Copy to Right of structure, index and stored-procedure differences in the differences dialog
// on the test databases, opened as the main window's engine opens it (with the two navigator
// trees): the target changes, its navigator item is reloaded and the comparison runs again;
// SQL only writes the script; failures are shown and leave the lists' marks.

#include "../dbaccess/dbtestutil.h"
#include "app/navtree.h"
#include "compare/schema/aspectcompare.h"
#include "compare/jobs/diffrules.h"
#include "compare/jobs/showservice.h"
#include "compare/ui/comparedialogs.h"
#include "compare/ui/diffdlg.h"
#include "compare/ui/difflistctrl.h"
#include "controls/colorstatusbar.h"
#include "core/options/comparisonoptions.h"
#include "core/appcontext.h"
#include "core/documents/workspace.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/datarowitem.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "describe.h"
#include "dialogdriver.h"
#include "sync/rows/rowsync.h"
#include "sync/ui/databaseerrordlg.h"

#include "support/recordingdesktop.h"
#include "support/scriptbody.h"
#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUrl>

using namespace kqtest;

namespace {

// Turns a UTF-8 literal into a QString, so that non-ASCII text would survive whatever the local
// encoding is.
QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// Each test runs once per configured database. A test makes its tables or procedures on both
// connections, fills the descriptors, queues Driver steps and then calls a KQCompare function,
// which shows the dialog. The steps run while that call is still going on, so Start comes before
// it and the final checks come after it.
class DiffStructCopyDb : public testing::TestWithParam<TestDbms>
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can take both
        // connections as open.
        ASSERT_TRUE(TestDatabasesConfigured());
        ASSERT_EQ(left.Open(QString::fromStdString(GetParam().leftDsn)), 1);
        ASSERT_EQ(right.Open(QString::fromStdString(GetParam().rightDsn)), 1);
        left.m_useDbTransaction = right.m_useDbTransaction = 1;
        KQInstallCompareDialogs();
        // The low four bits of a box's style hold its button set. By default a Yes/No question
        // gets Yes and other boxes get OK. Tests that need another reply put their own function
        // here.
        scripted.answer = [](const ScriptedBoxes::Box& box) {
            return (box.style & 0xF) == kq::MB_YESNO ? kq::IDYES : kq::IDOK;
        };
    }
    void TearDown() override
    {
        // The service is set through a free function, so it would outlive the fixture if it were
        // not reset here.
        KQSetCompareShowService(nullptr);
        for (KQConnection* c : {&left, &right}) {
            // These drops go through ExecDirect and not Run, because a test makes either the table
            // or the procedure and the drop of the missing one may fail without failing the test.
            c->ExecDirect(L("DROP TABLE kq50d"));
            c->ExecDirect(L("DROP PROCEDURE kq50dp"));
        }
    }
    bool Is(const char* name) const { return GetParam().name == name; }
    // At a size that shows the whole toolbar.
    static void Picture(CDiffDlg* d, const QString& state)
    {
        const QSize before = d->size();
        d->resize(1000, 480);
        // The resize has to be laid out and painted before the picture is taken, which is why
        // events are processed in between. The old size comes back afterwards, so later steps see
        // the dialog as it was.
        QApplication::processEvents();
        SaveScreenshot(d, state);
        d->resize(before);
    }
    // The assertion returns from Run alone. A failed statement marks the test as failed, but the
    // caller goes on to its next line.
    static void Run(KQConnection& c, const QString& sql)
    {
        QString error;
        ASSERT_EQ(c.ExecDirect(sql, &error), 1) << sql.toStdString() << ": " << error.toStdString();
    }
    // Makes kq50d anew on both sides, so a loop can call it for each case. The id column is fixed
    // and the arguments give the rest of the column list, for example "name VARCHAR(30), note
    // VARCHAR(20)".
    void Tables(const QString& leftColumns, const QString& rightColumns)
    {
        for (KQConnection* c : {&left, &right}) {
            c->ExecDirect(L("DROP TABLE kq50d"));
            Run(*c, L("CREATE TABLE kq50d (id INTEGER NOT NULL PRIMARY KEY, %1)")
                        .arg(c == &left ? leftColumns : rightColumns));
        }
        // The right table gets one row with nothing but its id, so the right columns must accept
        // NULL or have a default. Tests rely on the row: it makes a NOT NULL column impossible to
        // add, and it can hold a value that a copy would lose.
        Run(right, L("INSERT INTO kq50d (id) VALUES (1)"));
    }
    // The descriptors and the navigator trees of the table, the right tree's table selected.
    void Describe(const QStringList& leftFields, const QStringList& rightFields)
    {
        DescribeTable(lt, &left, L("kq50d"), leftFields, {});
        DescribeTable(rt, &right, L("kq50d"), rightFields, {});
        lt.m_sortMode = rt.m_sortMode = 2;
        // Replacing the trees destroys those of an earlier call, and the pointers in items with
        // them. The loop below sets both pointers again.
        trees[0] = std::make_unique<NavTree>(QString::fromStdString(GetParam().leftDsn));
        trees[1] = std::make_unique<NavTree>(QString::fromStdString(GetParam().rightDsn));
        for (int side = 0; side < 2; ++side) {
            KQTreeItem* group = trees[side]->Group(L("Tables"));
            // The field items come from the lists the test passed, not from the database. A field
            // that turns up later in the right tree therefore shows that the dialog reloaded the
            // item.
            items[side] = trees[side]->Object(group, L("kq50d"), KQ_IMG_TABLE,
                                              side ? rightFields : leftFields);
        }
        trees[1]->model.SelectItem(items[1]);
    }
    // Collects the texts of the direct children in tree order, so comparing the result checks the
    // order of the fields as well as their names.
    static QStringList FieldItems(NavTree& tree, KQTreeItem* item)
    {
        QStringList names;
        for (KQTreeItem* child = tree.model.GetChildItem(item); child;
             child = tree.model.GetNextSiblingItem(child))
            names << tree.model.GetItemText(child);
        return names;
    }
    // Finds the first row whose first column is exactly this text, or gives -1. Both lists are
    // aligned, so a row found in one is also used to read the mark on the other side.
    static int Row(CDiffListCtrl* list, const QString& first)
    {
        for (int r = 0; r < list->GetItemCount(); ++r)
            if (list->GetItemText(r, 0) == first)
                return r;
        return -1;
    }
    // Asks the right database itself instead of the dialog, by selecting the column. A failed
    // statement counts as a missing column, and it would fail in the same way if the whole table
    // were gone.
    bool HasColumn(const char* column)
    {
        QString error;
        return right.ExecDirect(L("SELECT %1 FROM kq50d").arg(L(column)), &error) == 1;
    }
    // Makes kq50dp anew on both sides and points the descriptors at it. The text stands on lines
    // of its own between BEGIN and END, so it becomes rows of its own in the lists and Row can
    // find it by exact text.
    void Procedures(const char* leftLine, const char* rightLine)
    {
        for (KQConnection* c : {&left, &right}) {
            c->ExecDirect(L("DROP PROCEDURE kq50dp"));
            const char* line = c == &left ? leftLine : rightLine;
            // The PostgreSQL body is dollar-quoted, so quotes inside the given line need no
            // doubling.
            Run(*c, Is("PostgreSQL")
                        ? L("CREATE PROCEDURE kq50dp() LANGUAGE plpgsql AS $$\nBEGIN\n%1\nEND;\n$$")
                              .arg(L(line))
                        : L("CREATE PROCEDURE kq50dp() BEGIN\n%1\nEND").arg(L(line)));
        }
        for (int side = 0; side < 2; ++side) {
            KQTableInfo& t = side ? rt : lt;
            // Starting from an empty descriptor drops what an earlier call left in it; just the
            // connection, name and kind are then set.
            t = KQTableInfo();
            t.m_connection = side ? &right : &left;
            t.m_name = L("kq50dp");
            t.m_kind = KQ_OBJ_PROCEDURE;
        }
    }

    ScopedTestPictures pictures;
    // Answers the message boxes through its answer function and records them in boxes, in the
    // order they were shown.
    ScriptedBoxes scripted;
    // The connections are declared before the descriptors that point at them, so they are
    // destroyed after them.
    KQConnection left;
    KQConnection right;
    KQTableInfo lt, rt;
    std::unique_ptr<NavTree> trees[2];
    // Points into the trees, which own the items. Valid until Describe makes new trees.
    KQTreeItem* items[2] = {nullptr, nullptr};
};

// A single column copied to the right: run on the target, the tree item reloaded and the
// structures compared again with the row now the same; without trees it runs and nothing is
// refreshed.
TEST_P(DiffStructCopyDb, StructureCopyRunsRefreshesTheTreeAndComparesAgain)
{
    if (Is("SQLite"))
        GTEST_SKIP() << "SQLite columns are not copied (the buttons stay off)";
    // The second round passes no trees, to show that the copy itself does not depend on them while
    // the refresh does.
    for (const bool withTrees : {true, false}) {
        SCOPED_TRACE(withTrees ? "with trees" : "without trees");
        Tables(L("name VARCHAR(30), note VARCHAR(20)"), L("name VARCHAR(30)"));
        Describe({L("id"), L("name"), L("note")}, {L("id"), L("name")});
        int runs = 0;
        Driver driver;
        driver
            .Then(
                L("shown"), [] { return VisibleDialog<CDiffDlg>() && !VisibleDialog<CDiffDlg>()->IsRunInProgress(); },
                [&] {
                    CDiffDlg* d = VisibleDialog<CDiffDlg>();
                    // Connected once the first comparison is over, so runs counts just the
                    // comparisons that the copy starts.
                    QObject::connect(d, &CDiffDlg::runFinished, [&runs] { ++runs; });
                    const int row = Row(d->GetLeftDiffList(), L("note"));
                    ASSERT_GE(row, 0);
                    EXPECT_EQ(d->GetLeftDiffList()->GetItemData(row), KQ_MARK_THIS_SIDE_ONLY);
                    // A plain click makes the row the current one. With no rows marked, the copy
                    // works on the current row.
                    d->OnListClick(0, row, Qt::NoModifier, d->GetCurrentRow());
                    ASSERT_TRUE(d->GetAction(KQ_ID_COPY_TO_RIGHT)->isEnabled());
                    d->GetAction(KQ_ID_COPY_TO_RIGHT)->trigger();
                    // The column can be checked right after the trigger, because the statement has
                    // run by the time it returns. The new comparison is what has to be waited for.
                    EXPECT_TRUE(HasColumn("note"));
                })
            .Then(
                L("compared again"),
                [&] {
                    CDiffDlg* d = VisibleDialog<CDiffDlg>();
                    // Without trees no comparison follows, so waiting for one would never end. The
                    // step then goes ahead at once and checks that runs is still 0.
                    return !withTrees || (d && runs >= 1 && !d->IsRunInProgress());
                },
                [&] {
                    CDiffDlg* d = VisibleDialog<CDiffDlg>();
                    const int row = Row(d->GetLeftDiffList(), L("note"));
                    if (withTrees) {
                        ASSERT_GE(row, 0);
                        // A mark of 0 on both sides means that the row is now alike.
                        EXPECT_EQ(d->GetLeftDiffList()->GetItemData(row), 0);
                        EXPECT_EQ(d->GetRightDiffList()->GetItemData(row), 0);
                        EXPECT_EQ(FieldItems(*trees[1], items[1]),
                                  (QStringList{L("id"), L("name"), L("note")}));
                        if (Is("PostgreSQL"))
                            Picture(d, L("structure-copied"));
                    } else {
                        EXPECT_EQ(runs, 0);
                        EXPECT_EQ(d->GetLeftDiffList()->GetItemData(row), KQ_MARK_THIS_SIDE_ONLY);
                    }
                    // Closing the dialog lets the KQCompareStructures call below return.
                    d->reject();
                });
        driver.Start();
        // With the dialog shown the result is 1 in both rounds, even in the one whose lists still
        // mark the note row as one-sided when the dialog closes. It says nothing about the tables
        // being alike.
        EXPECT_EQ(KQCompareStructures(&lt, &rt, 1, nullptr, nullptr,
                                      withTrees ? &trees[0]->model : nullptr,
                                      withTrees ? &trees[1]->model : nullptr),
                  1);
        if (!withTrees) {
            EXPECT_EQ(FieldItems(*trees[1], items[1]), (QStringList{L("id"), L("name")}));
        }
    }
}

// Two tables alike in their columns but laid out differently (partitioned on the left, plain on
// the right): the dialog counts the difference and its status bar says how each is laid out.
TEST_P(DiffStructCopyDb, ADifferentLayoutIsShown)
{
    if (!Is("PostgreSQL"))
        GTEST_SKIP() << "the PostgreSQL case stands for the layouts";
    for (KQConnection* c : {&left, &right})
        c->ExecDirect(L("DROP TABLE kq50d"));
    // Tables cannot be used here, since it has no place for a clause after the column list.
    // PostgreSQL wants the partition key to be part of the primary key, which id is.
    Run(left, L("CREATE TABLE kq50d (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(30)) "
                "PARTITION BY RANGE (id)"));
    // The upper bound is exclusive, so this partition takes ids below 100. It goes away together
    // with kq50d, so dropping the parent is enough to clean up.
    Run(left, L("CREATE TABLE kq50d_low PARTITION OF kq50d FOR VALUES FROM (MINVALUE) TO (100)"));
    Run(right, L("CREATE TABLE kq50d (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(30))"));
    Describe({L("id"), L("name")}, {L("id"), L("name")});
    Driver driver;
    driver.Then(
        L("shown"), [] { return VisibleDialog<CDiffDlg>() && !VisibleDialog<CDiffDlg>()->IsRunInProgress(); },
        [&] {
            CDiffDlg* d = VisibleDialog<CDiffDlg>();
            const QString message = d->GetStatusBar()->currentMessage();
            EXPECT_TRUE(message.contains(L("left PARTITION BY RANGE (id); PARTITION kq50d_low "
                                           "FOR VALUES FROM (MINVALUE) TO (100), right a plain "
                                           "table")))
                << message.toStdString();
            Picture(d, L("structure-layout"));
            d->reject();
        });
    driver.Start();
    KQCompareStructures(&lt, &rt, 1, nullptr, nullptr, &trees[0]->model, &trees[1]->model);
    // The columns are the same on both sides, so the 0 comes from the layout alone.
    EXPECT_EQ(KQCompareStructuresSilent(&lt, &rt, KQComparisonOptions(), nullptr, nullptr), 0);
}

// Three marked columns whose second cannot be added (NOT NULL without a default on a table with
// rows): the first stays, the error says how far the copy got, the tree is refreshed once.
TEST_P(DiffStructCopyDb, ThreeMarkedRowsWhoseSecondFails)
{
    if (!Is("PostgreSQL"))
        GTEST_SKIP() << "PostgreSQL refuses a NOT NULL column without a default on rows";
    // The right table holds a row. Column a1 accepts NULL and can be added, a2 would need a value
    // for that row and is refused, and a3 could be added but comes after the failure. Its absence
    // at the end shows that the copy stops there.
    Tables(L("a1 INTEGER, a2 INTEGER NOT NULL, a3 INTEGER"), L("name VARCHAR(5)"));
    Describe({L("id"), L("a1"), L("a2"), L("a3")}, {L("id"), L("name")});
    int runs = 0;
    // Kept outside the steps because the error dialog is gone by the time its text is checked.
    QString shown;
    int errors = 0;
    Driver driver;
    driver.Then(
        L("shown"), [] { return VisibleDialog<CDiffDlg>() && !VisibleDialog<CDiffDlg>()->IsRunInProgress(); },
        [&] {
            CDiffDlg* d = VisibleDialog<CDiffDlg>();
            QObject::connect(d, &CDiffDlg::runFinished, [&runs] { ++runs; });
            for (const char* column : {"a1", "a2", "a3"})
                d->ToggleCopyMark(0, Row(d->GetLeftDiffList(), L(column)));
            ASSERT_EQ(d->GetCopyMarks(0).size(), 3u);
            // The error dialog opens during the trigger below, so the watcher has to exist before
            // it. It ends with this step.
            DialogWatcher<CDatabaseErrorDlg> watcher([&](CDatabaseErrorDlg& e) {
                ++errors;
                shown = e.MessageEdit()->toPlainText();
            });
            d->GetAction(KQ_ID_COPY_TO_RIGHT)->trigger();
        });
    driver.Then(
        L("compared again"), [&] { return runs >= 1 && !VisibleDialog<CDiffDlg>()->IsRunInProgress(); },
        [&] {
            CDiffDlg* d = VisibleDialog<CDiffDlg>();
            // One comparison for the whole copy, not one per marked row, and it happens even
            // though the copy stopped halfway.
            EXPECT_EQ(runs, 1);
            // The table's own order would be id, name, a1, because the new column is added last.
            // The reloaded item lists its fields by name.
            EXPECT_EQ(FieldItems(*trees[1], items[1]), (QStringList{L("a1"), L("id"), L("name")}));
            d->reject();
        });
    driver.Start();
    KQCompareStructures(&lt, &rt, 1, nullptr, nullptr, &trees[0]->model, &trees[1]->model);
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(shown.contains(L("1 of 3 marked rows were copied."))) << shown.toStdString();
    EXPECT_TRUE(HasColumn("a1"));
    EXPECT_FALSE(HasColumn("a2"));
    EXPECT_FALSE(HasColumn("a3"));
}

// No to the copy's question (a column that holds values dropped; a type that rounds values):
// the user's choice, shown as such (no database error), the column and its values kept; for
// the current row and for marked rows (a placeholder cannot be marked) alike.
TEST_P(DiffStructCopyDb, NoToTheCopysQuestionIsTheUsersChoice)
{
    if (Is("SQLite"))
        GTEST_SKIP() << "SQLite columns are not copied";
    // The column lists go to Tables as they are, and value is an SQL literal, so text carries its
    // own quotes. The marked flag chooses between marking the row and making it the current one.
    struct Case
    {
        bool marked;
        const char* column;
        const char* leftColumns;
        const char* rightColumns;
        const char* value;
        const char* question;
        const char* answer;
    };
    // In the first case phone exists on the right alone, so copying the left's empty place over it
    // means dropping it together with '555'. In the second, 1.5 does not fit an INTEGER unchanged.
    const Case cases[] = {
        {false, "phone", "name VARCHAR(5)", "name VARCHAR(5), phone VARCHAR(20)", "'555'",
         "Do you want to drop column 'phone'?", "it was not dropped."},
        {true, "amount", "amount INTEGER", "amount NUMERIC(10,2)", "1.5",
         "Do you want to change column 'amount'?",
         "the column was not changed.\r\n0 of 1 marked rows were copied."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        Tables(L(c.leftColumns), L(c.rightColumns));
        // Tables leaves the column NULL, and the copy's question is about values that would be
        // lost, so the row gets one first.
        Run(right, L("UPDATE kq50d SET %1 = %2").arg(L(c.column), L(c.value)));
        QStringList leftFields = {L("id")};
        QStringList rightFields = {L("id")};
        // Takes the field names from the column lists: "name VARCHAR(5), phone VARCHAR(20)" splits
        // into two parts whose first words are name and phone. The split needs the blank after the
        // comma, which keeps NUMERIC(10,2) in one piece. The side is told by comparing pointers,
        // so the two lists of a case must be different texts.
        for (const char* columns : {c.leftColumns, c.rightColumns})
            for (const QString& column : L(columns).split(L(", ")))
                (columns == c.leftColumns ? leftFields : rightFields) << column.section(u' ', 0, 0);
        Describe(leftFields, rightFields);
        // The boxes of the previous case would otherwise be counted in the check for exactly two.
        scripted.boxes.clear();
        scripted.answer = [](const ScriptedBoxes::Box& box) {
            return (box.style & 0xF) == kq::MB_YESNO ? kq::IDNO : kq::IDOK;
        };
        int errors = 0;
        Driver driver;
        driver.Then(
            L("shown"),
            [] {
                return VisibleDialog<CDiffDlg>() && !VisibleDialog<CDiffDlg>()->IsRunInProgress();
            },
            [&] {
                CDiffDlg* d = VisibleDialog<CDiffDlg>();
                const int row = Row(d->GetRightDiffList(), L(c.column));
                ASSERT_GE(row, 0);
                // Marking uses the left side, the one copied from. The phone row is just a
                // placeholder there, so that case clicks the row on the right instead.
                if (c.marked)
                    d->ToggleCopyMark(0, row);
                else
                    d->OnListClick(1, row, Qt::NoModifier, d->GetCurrentRow());
                DialogWatcher<CDatabaseErrorDlg> watcher([&](CDatabaseErrorDlg&) { ++errors; });
                d->GetAction(KQ_ID_COPY_TO_RIGHT)->trigger();
                d->reject();
            });
        driver.Start();
        KQCompareStructures(&lt, &rt, 1, nullptr, nullptr, &trees[0]->model, &trees[1]->model);
        EXPECT_EQ(errors, 0);
        // Two boxes are expected, the question and then the message about the choice. The
        // assertion also protects the two index accesses below.
        ASSERT_EQ(scripted.boxes.size(), 2u) << scripted.Texts().join(L("\n")).toStdString();
        EXPECT_TRUE(scripted.boxes[0].text.contains(L(c.question)))
            << scripted.boxes[0].text.toStdString();
        EXPECT_TRUE(scripted.boxes[1].text.contains(L(c.answer)))
            << scripted.boxes[1].text.toStdString();
        // These bits of the style hold the icon: a refusal by the user is told as information.
        EXPECT_EQ(scripted.boxes[1].style & 0xF0u, static_cast<unsigned>(kq::MB_ICONINFORMATION));
        // The value is still there as it was: the only row has it.
        odbc::Statement st(*right.Database());
        std::optional<QString> count;
        // A rounded amount would give a count of 0, and a dropped column would make the statement
        // itself fail.
        ASSERT_TRUE(odbc::Succeeded(st.execDirect(
            L("SELECT COUNT(*) FROM kq50d WHERE %1 = %2").arg(L(c.column), L(c.value)))));
        ASSERT_TRUE(odbc::Succeeded(st.fetch()));
        ASSERT_TRUE(odbc::Succeeded(st.getText(1, &count)));
        EXPECT_EQ(count.value_or(QString()), L("1"));
    }
}

// A target table dropped after the comparison: the statement's failure is shown once and the
// lists keep their marks.
TEST_P(DiffStructCopyDb, ATargetDroppedAfterTheComparisonIsShownOnce)
{
    if (Is("SQLite"))
        GTEST_SKIP() << "SQLite columns are not copied";
    Tables(L("note VARCHAR(20)"), L("name VARCHAR(5)"));
    Describe({L("id"), L("note")}, {L("id"), L("name")});
    int errors = 0;
    QString details;
    Driver driver;
    driver.Then(
        L("shown"), [] { return VisibleDialog<CDiffDlg>() && !VisibleDialog<CDiffDlg>()->IsRunInProgress(); },
        [&] {
            CDiffDlg* d = VisibleDialog<CDiffDlg>();
            // A second session drops the table, so the dialog and its own connection learn nothing
            // of it until the copy runs.
            KQConnection other;
            ASSERT_EQ(other.Open(QString::fromStdString(GetParam().rightDsn)), 1);
            Run(other, L("DROP TABLE kq50d"));
            // The name column exists on the right alone, so copying this row to the right means
            // dropping it from a table that is no longer there.
            const int row = Row(d->GetRightDiffList(), L("name"));
            d->OnListClick(1, row, Qt::NoModifier, d->GetCurrentRow());
            DialogWatcher<CDatabaseErrorDlg> watcher([&](CDatabaseErrorDlg& e) {
                ++errors;
                details = e.MessageEdit()->toPlainText();
            });
            d->GetAction(KQ_ID_COPY_TO_RIGHT)->trigger();
            // The failed copy starts no new comparison, so the row still shows what the first one
            // found.
            EXPECT_EQ(d->GetLeftDiffList()->GetItemData(row), KQ_MARK_PLACEHOLDER);
            EXPECT_EQ(d->GetRightDiffList()->GetItemData(row), KQ_MARK_THIS_SIDE_ONLY);
            d->reject();
        });
    driver.Start();
    KQCompareStructures(&lt, &rt, 1, nullptr, nullptr, &trees[0]->model, &trees[1]->model);
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(details.contains(L("kq50d"))) << details.toStdString();
}

// SQL only: an index copy writes the script and opens it once, running nothing; without a
// workspace nothing is copied. Executed, the index is made again and the indexes compared again.
TEST_P(DiffStructCopyDb, SqlOnlyWritesTheScriptForAnIndexCopy)
{
    Tables(L("name VARCHAR(30)"), L("name VARCHAR(30)"));
    // The tables and the index names are alike, and the indexes differ in UNIQUE alone. That gives
    // the dialog its difference.
    Run(left, L("CREATE UNIQUE INDEX kq50d_ix ON kq50d (name)"));
    Run(right, L("CREATE INDEX kq50d_ix ON kq50d (name)"));
    Describe({L("id"), L("name")}, {L("id"), L("name")});
    SettingsPlace place;
    RecordingDesktop desktop;
    KQWorkspace workspace(place.Folder(), L("Copy"));
    // The holder is the address of this pointer, not of the workspace, so the pointer has to live
    // until the holder is reset.
    KQWorkspace* current = &workspace;
    const QString script = KQSyncScriptPath(KQGetWorkspaceDirectory(&workspace));
    int runs = 0;
    Driver driver;
    driver.Then(
        L("shown"), [] { return VisibleDialog<CDiffDlg>() && !VisibleDialog<CDiffDlg>()->IsRunInProgress(); },
        [&] {
            CDiffDlg* d = VisibleDialog<CDiffDlg>();
            ASSERT_FALSE(d->GetDifferenceRows().empty());
            const int row = static_cast<int>(d->GetDifferenceRows().front());
            d->OnListClick(0, row, Qt::NoModifier, d->GetCurrentRow());
            ASSERT_TRUE(d->GetAction(KQ_ID_COPY_TO_RIGHT)->isEnabled());
            const KQRowMark mark = d->GetLeftDiffList()->GetItemData(row);
            EXPECT_EQ(mark, KQ_MARK_DIFFERENT);
            d->GetAction(KQ_ID_SQL_ONLY)->setChecked(true);
            // No workspace: the message, nothing written or run.
            d->GetAction(KQ_ID_COPY_TO_RIGHT)->trigger();
            ASSERT_EQ(scripted.Texts().size(), 1);
            EXPECT_TRUE(scripted.Texts().front().startsWith(L("No workspace is open")));
            EXPECT_TRUE(desktop.opened.isEmpty());
            // Set for this one copy and taken back right after it. The same action that was
            // refused above now has a workspace to write its script to.
            KQSetCurrentWorkspaceHolder(&current);
            d->GetAction(KQ_ID_COPY_TO_RIGHT)->trigger();
            KQSetCurrentWorkspaceHolder(nullptr);
            // The list has exactly one entry, so the script was opened once and the refused
            // attempt opened nothing.
            EXPECT_EQ(desktop.opened, QStringList{QUrl::fromLocalFile(script).toString()});
            QFile file(script);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QString text = kqtest::ScriptBody(QString::fromUtf8(file.readAll()));
            if (Is("MariaDB")) {
                // MariaDB remakes the index in one ALTER TABLE, which fails whole.
                EXPECT_TRUE(text.startsWith(L("ALTER TABLE "))) << text.toStdString();
                EXPECT_TRUE(text.contains(L(" DROP INDEX `kq50d_ix`, ADD UNIQUE INDEX `kq50d_ix` ")))
                    << text.toStdString();
                EXPECT_EQ(text.count(L(";")), 1) << text.toStdString();
                EXPECT_TRUE(text.endsWith(L(";\r\n"))) << text.toStdString();
            } else {
                // The other databases get two statements. The drop must come first, because both
                // indexes have the same name and creating the new one would clash with the old.
                EXPECT_TRUE(text.startsWith(L("DROP INDEX "))) << text.toStdString();
                EXPECT_TRUE(text.contains(L(";\r\nCREATE UNIQUE INDEX "))) << text.toStdString();
                EXPECT_TRUE(text.endsWith(L(";\r\n\r\n"))) << text.toStdString();
            }
            // Nothing ran: the row still differs when compared again.
            EXPECT_EQ(d->GetLeftDiffList()->GetItemData(row), mark);
            // Compares the databases again without the dialog, where 0 means different. The mark
            // above could be merely out of date; this cannot.
            EXPECT_EQ(KQCompareIndexes(&lt, &rt, 0, nullptr, nullptr), 0);
            // Executed: the index is made again and the indexes are compared again.
            d->GetAction(KQ_ID_SQL_ONLY)->setChecked(false);
            // Connected this late so that runs counts just the comparison that follows the
            // executed copy.
            QObject::connect(d, &CDiffDlg::runFinished, [&runs] { ++runs; });
            d->GetAction(KQ_ID_COPY_TO_RIGHT)->trigger();
            // Still the one script from before: executing the copy opens none.
            EXPECT_EQ(desktop.opened.size(), 1);
        });
    driver.Then(
        L("compared again"), [&] { return runs >= 1 && !VisibleDialog<CDiffDlg>()->IsRunInProgress(); },
        [&] {
            CDiffDlg* d = VisibleDialog<CDiffDlg>();
            EXPECT_EQ(d->GetKind(), KQ_DIFF_INDEXES);
            EXPECT_TRUE(d->GetDifferenceRows().empty());
            d->reject();
        });
    driver.Start();
    KQCompareIndexes(&lt, &rt, 1, nullptr, nullptr, &trees[0]->model, &trees[1]->model);
    EXPECT_EQ(KQCompareIndexes(&lt, &rt, 0, nullptr, nullptr), 1);
}

// A procedure line copied to the right: the target row turns grey, Save is offered; the save,
// the recompare command and closing each ask as they should, and a save replaces the procedure.
TEST_P(DiffStructCopyDb, ProcedureCopyAndSave)
{
    if (Is("SQLite"))
        GTEST_SKIP() << "SQLite has no stored procedures";
    // PL/pgSQL runs a query whose result is not wanted with PERFORM, where the other database
    // takes a plain SELECT.
    const char* lines[2] = {Is("PostgreSQL") ? "PERFORM 1;" : "SELECT 1;",
                            Is("PostgreSQL") ? "PERFORM 2;" : "SELECT 2;"};
    // saveAnswer is the reply to the save question alone; the question about comparing again gets
    // Yes.
    struct Case
    {
        const char* name;
        int command; // 0 close, KQ_ID_SAVE_PROCEDURE_CHANGES, KQ_ID_RECOMPARE_PROCEDURES
        bool sqlOnly;
        int saveAnswer;
        QStringList questions; // the texts asked, in order
        bool saved;            // the right procedure is the left's afterwards
    };
    // Both texts are compared in full with what the dialog asks, so their wording, blanks and line
    // ends must match it exactly.
    const QString save = L("Store Procedure 'kq50dp' (right side) has changed.\r\n Do you want to "
                           "save the changes?");
    const QString recompare = L("Store Procedure(s) has changed.\r\n Do you want to recompare?");
    const std::vector<Case> cases = {
        {"SaveAsksToSaveThenToRecompare", KQ_ID_SAVE_PROCEDURE_CHANGES, false, kq::IDYES,
         {save, recompare}, true},
        {"ClosingAsksForTheChangedSide", 0, false, kq::IDNO, {save}, false},
        {"RecompareSavesWithoutAskingToRecompare", KQ_ID_RECOMPARE_PROCEDURES, true, kq::IDYES,
         {save}, true},
    };
    SettingsPlace place;
    RecordingDesktop desktop;
    KQWorkspace workspace(place.Folder(), L("Copy"));
    KQWorkspace* current = &workspace;
    // A workspace is open for all the cases, so a script could be written. Without one, finding
    // that none was opened would prove little.
    KQSetCurrentWorkspaceHolder(&current);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A case that saved has made both procedures alike, so each case starts from fresh ones.
        Procedures(lines[0], lines[1]);
        QStringList asked;
        scripted.answer = [&](const ScriptedBoxes::Box& box) {
            if (box.text.startsWith(L("Store Procedure")))
                asked << box.text;
            if (box.text == save)
                return k.saveAnswer;
            return (box.style & 0xF) == kq::MB_YESNO ? kq::IDYES : kq::IDOK;
        };
        int runs = 0;
        Driver driver;
        driver.Then(
            L("shown"), [] { return VisibleDialog<CDiffDlg>() && !VisibleDialog<CDiffDlg>()->IsRunInProgress(); },
            [&] {
                CDiffDlg* d = VisibleDialog<CDiffDlg>();
                QObject::connect(d, &CDiffDlg::runFinished, [&runs] { ++runs; });
                const int row = Row(d->GetLeftDiffList(), L(lines[0]));
                ASSERT_GE(row, 0);
                EXPECT_FALSE(d->GetAction(KQ_ID_SAVE_PROCEDURE_CHANGES)->isEnabled());
                d->OnListClick(0, row, Qt::NoModifier, d->GetCurrentRow());
                // SQL only is on just for the copy, to show that copying a procedure line ignores
                // it. It is off again before the save, which has to execute.
                d->GetAction(KQ_ID_SQL_ONLY)->setChecked(k.sqlOnly);
                ASSERT_TRUE(d->GetAction(KQ_ID_COPY_TO_RIGHT)->isEnabled());
                d->GetAction(KQ_ID_COPY_TO_RIGHT)->trigger();
                d->GetAction(KQ_ID_SQL_ONLY)->setChecked(false);
                // The copy changes the lists and nothing else: the right row takes the left's text
                // and turns grey. The database keeps the old body until the save, which is why
                // answering No when closing leaves the procedures different.
                EXPECT_EQ(d->GetRightDiffList()->GetItemData(row), KQ_MARK_GREY);
                EXPECT_EQ(d->GetLeftDiffList()->GetItemData(row), 0);
                EXPECT_EQ(d->GetRightDiffList()->GetItemText(row, 0), L(lines[0]));
                EXPECT_TRUE(d->GetAction(KQ_ID_SAVE_PROCEDURE_CHANGES)->isEnabled());
                EXPECT_TRUE(d->GetProcedureChanged(1));
                EXPECT_TRUE(desktop.opened.isEmpty()) << "a procedure copy opens no script";
                if (k.command == KQ_ID_SAVE_PROCEDURE_CHANGES && Is("PostgreSQL"))
                    Picture(d, L("procedure-copied"));
                if (k.command == 0)
                    d->reject();
                else
                    d->GetAction(k.command)->trigger();
            });
        // Closing ends the dialog in the first step, so a second step is queued just for the two
        // commands that lead to a new comparison.
        if (k.command != 0)
            driver.Then(
                L("compared again"),
                [&] { return runs >= 1 && !VisibleDialog<CDiffDlg>()->IsRunInProgress(); },
                [&] { VisibleDialog<CDiffDlg>()->reject(); });
        driver.Start();
        KQCompareStoreProcedures(&lt, &rt, 1, nullptr, nullptr);
        EXPECT_EQ(asked, k.questions);
        EXPECT_EQ(KQCompareStoreProcedures(&lt, &rt, 0, nullptr, nullptr), k.saved ? 1 : 0);
    }
    KQSetCurrentWorkspaceHolder(nullptr);
}

// A line copied to the left and saved: the left body read back by a second session is the body
// it had with only that line changed. Its own extra lines stay (one-sided lines are the side's
// own, not placeholders), and so do its blank lines and line ends, inside literals too.
TEST_P(DiffStructCopyDb, ProcedureSaveChangesOnlyTheCopiedLine)
{
    if (Is("SQLite"))
        GTEST_SKIP() << "SQLite has no stored procedures";
    const bool pg = Is("PostgreSQL");
    struct Case
    {
        const char* name;
        QString left, right; // the bodies' statements
        QString copied;      // the right line copied over the left's
        QString replaced;    // the left line it replaces
    };
    // No semicolon here, so that the first case can continue the statement on the following lines.
    const QString one = pg ? L("PERFORM 1") : L("SELECT 1"), nine = pg ? L("PERFORM 9") : L("SELECT 9");
    const QString literal = pg ? L("PERFORM length('a\n\nb');") : L("SELECT 'a\n\nb';");
    // In the first case the left "1 / , 2 / , 3;" gets the right's first line and must become "9 /
    // , 2 / , 3;", although the right has no third line. In the second, the empty line between a
    // and b belongs to the string and must outlast the save.
    const std::vector<Case> cases = {
        {"TheLeftsExtraLinesStay", one + L("\n, 2\n, 3;"), nine + L("\n, 2;"), nine, one},
        {"BlankLinesInALiteralStay", one + L(";\n") + literal, nine + L(";\n") + literal,
         nine + L(";"), one + L(";")},
    };
    const QString dsn = QString::fromStdString(GetParam().leftDsn);
    // A new connection sees what has really been stored, not what the dialog's own session holds.
    // The body comes back through a pointer because ASSERT needs a function that returns nothing.
    auto readBack = [&dsn](QString* body) {
        KQConnection second;
        ASSERT_EQ(second.Open(dsn), 1);
        KQProcedureItem item;
        QString error;
        ASSERT_EQ(KQGetProcedureProperties(&second, L("kq50dp"), &item, &error), 1)
            << error.toStdString();
        *body = item.m_body;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Procedures(k.left.toUtf8().constData(), k.right.toUtf8().constData());
        QString before;
        ASSERT_NO_FATAL_FAILURE(readBack(&before));
        // The replacement below would change each occurrence, so the line must be there exactly
        // once for the expected body to differ in that line alone.
        ASSERT_EQ(before.count(k.replaced), 1) << before.toStdString();
        // Built from the body as the server gives it back, so whatever surrounds the statements is
        // part of the comparison too.
        QString expected = before;
        expected.replace(k.replaced, k.copied);
        QStringList errors;
        // Boxes that start with "Saving" are collected as failures. The question about comparing
        // again gets No, so no comparison starts and the dialog can be closed in the same step as
        // the save.
        scripted.answer = [&](const ScriptedBoxes::Box& box) {
            if (box.text.startsWith(L("Saving")))
                errors << box.text;
            if (box.text.contains(L("recompare")))
                return kq::IDNO;
            return (box.style & 0xF) == kq::MB_YESNO ? kq::IDYES : kq::IDOK;
        };
        Driver driver;
        driver.Then(
            L("shown"),
            [] { return VisibleDialog<CDiffDlg>() && !VisibleDialog<CDiffDlg>()->IsRunInProgress(); },
            [&] {
                CDiffDlg* d = VisibleDialog<CDiffDlg>();
                const int row = Row(d->GetRightDiffList(), k.copied);
                ASSERT_GE(row, 0);
                d->OnListClick(1, row, Qt::NoModifier, d->GetCurrentRow());
                ASSERT_TRUE(d->GetAction(KQ_ID_COPY_TO_LEFT)->isEnabled());
                d->GetAction(KQ_ID_COPY_TO_LEFT)->trigger();
                d->GetAction(KQ_ID_SAVE_PROCEDURE_CHANGES)->trigger();
                d->reject();
            });
        driver.Start();
        KQCompareStoreProcedures(&lt, &rt, 1, nullptr, nullptr);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(L("\n")).toStdString();
        QString after;
        ASSERT_NO_FATAL_FAILURE(readBack(&after));
        EXPECT_EQ(after.toStdString(), expected.toStdString());
    }
}

// Makes one instance of each test per database and names it after the database. GoogleTest needs
// these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Drivers, DiffStructCopyDb, testing::ValuesIn(TestDatabases()),
                         [](const testing::TestParamInfo<TestDbms>& info) {
                             return info.param.name;
                         });

} // namespace
