// Compare > SQL Query Results shown: the rows two consoles' result lists hold, compared in the
// differences dialog of kind 6 (merged by the first column whatever order the lists have, NULL
// cells kept apart), and the question when the results are the same.

#include <QWidget>

#include "dialogdriver.h"

#include "compare/jobs/diffrules.h"
#include "compare/ui/comparedialogs.h"
#include "compare/ui/comparesql.h"
#include "compare/ui/diffdlg.h"
#include "compare/ui/difflistctrl.h"
#include "controls/colorstatusbar.h"
#include "controls/recordgridmodel.h"
#include "controls/recordlistctrl.h"
#include "dbaccess/rows/valuetext.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/schema/tableinfo.h"

#include "support/recordingdesktop.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <optional>

#include <QAction>
#include <QFile>
#include <QTemporaryDir>

using namespace kqtest;

namespace {

// The conditions poll this and test the result before they use it, as no such dialog is visible
// until the compare call has opened one.
CDiffDlg* Diff()
{
    return VisibleDialog<CDiffDlg>();
}

// A console's result list in row-store mode; "NULL" is a NULL cell.
void Fill(CRecordListCtrl& list, const QStringList& captions, const std::vector<QStringList>& rows)
{
    list.SetStorageMode(1, true);
    for (const QString& c : captions)
        list.InsertColumn(list.GetColumnCount(), c);
    for (const QStringList& r : rows) {
        // A copy is cleared, so that r still holds the word "NULL" for the test after AddRow.
        QStringList cells = r;
        for (QString& c : cells)
            if (c == QLatin1String("NULL"))
                c.clear();
        // The count before AddRow is the index of the row about to be added, which the NULL
        // marking needs.
        const int row = list.GetRowCount();
        list.AddRow(&cells, row, 0, 0);
        // The call names the row and no cell, so the test data keeps "NULL" and "" in different
        // rows.
        if (r.contains(QStringLiteral("NULL")))
            list.MarkEmptyCellsNull(row);
    }
    list.ResetItemCount();
}

class QueryResultsShown : public testing::Test
{
protected:
    void SetUp() override
    {
        // The compare call needs the dialogs installed, and fresh options keep a setting from
        // another test out of the comparison.
        KQInstallCompareDialogs();
        KQSetCurrentComparisonOptions(KQComparisonOptions());
        for (int s = 0; s < 2; ++s) {
            // These names come back in the dialog's status bar and in the headings of the saved
            // report.
            tables[s].m_name = s == 0 ? QStringLiteral("customers") : QStringLiteral("clients");
            tables[s].m_kind = KQ_OBJ_TABLE;
        }
    }

    ScriptedBoxes boxes;
    // The program's own toolbar pictures, as the pictures show them.
    ScopedTestPictures pictures;
    KQTableInfo tables[2];
    CRecordListCtrl lists[2];
};

TEST_F(QueryResultsShown, DifferingResults)
{
    const QStringList captions{"id", "name", "city", "phone"};
    // By id the two lists merge to 1, 2, 3, 4, 5: 1 is equal, 2 differs in phone, 3 has NULL
    // against an empty text, 4 is on the right only and 5 on the left only.
    Fill(lists[0], captions,
         {{"3", "Cleo Lane", "Leeds", "NULL"},
          {"1", "Anna Berg", "York", "0113 496 0000"},
          {"2", "Ben Holt", "Hull", "0113 496 0001"},
          {"5", "Emil Ross", "Bath", "NULL"}});
    Fill(lists[1], captions,
         {{"1", "Anna Berg", "York", "0113 496 0000"},
          {"2", "Ben Holt", "Hull", "0113 496 0099"},
          {"3", "Cleo Lane", "Leeds", ""},
          {"4", "Dora Voss", "Ely", "0113 496 0004"}});
    Driver driver;
    // The step waits for the run to end as well as for the dialog, since the checks need the
    // complete merge.
    driver.Then(
        QStringLiteral("shown"), [] { return Diff() && !Diff()->IsRunInProgress(); },
        [&] {
            CDiffDlg* d = Diff();
            EXPECT_EQ(d->windowTitle(), QStringLiteral("SQL Query Differences"));
            CDiffListCtrl* l = d->GetLeftDiffList();
            CDiffListCtrl* r = d->GetRightDiffList();
            ASSERT_EQ(l->GetRowCount(), 5);
            // Equal rows have mark 0 and differing pairs 111000 on both sides. For an unpaired
            // record the side that has it gets 222000 and the side that lacks it 333000: id 4, in
            // row 3, is 333000 on the left and 222000 on the right.
            const KQRowMark leftMarks[] = {0, 111000, 111000, 333000, 222000};
            const KQRowMark rightMarks[] = {0, 111000, 111000, 222000, 333000};
            for (int row = 0; row < 5; ++row) {
                EXPECT_EQ(l->GetItemData(row), leftMarks[row]) << row;
                EXPECT_EQ(r->GetItemData(row), rightMarks[row]) << row;
            }
            // NULL against an empty text differs (data bit 8 off).
            EXPECT_EQ(l->GetItemText(2, 3), QStringLiteral("[Null]"));
            EXPECT_EQ(r->GetItemText(2, 3), QString());
            // Records without a partner count as differences too, so row 0 alone is left out.
            EXPECT_EQ(d->GetDifferenceRows(), (std::vector<std::uint32_t>{1, 2, 3, 4}));
            EXPECT_EQ(l->GetColumnName(3), QStringLiteral("phone"));
            // The details grid is shifted by one: "name" is column 1 in the lists and column 2
            // here, with both sides' captions joined.
            EXPECT_EQ(d->GetRecordDetails()->GetColumnName(2), QStringLiteral("'name' | 'name'"));
            // The panes count each side's own records, 4 and 4, and not the 5 merged rows.
            EXPECT_EQ(d->GetStatusBar()->GetPaneText(1), QStringLiteral("customers  - 4 records"));
            EXPECT_EQ(d->GetStatusBar()->GetPaneText(3), QStringLiteral("clients  - 4 records"));
            EXPECT_TRUE(d->GetAction(KQ_ID_NEXT_DIFFERENCE)->isEnabled());
            SaveScreenshot(d, QStringLiteral("queries"));
            d->reject();
        });
    // The driver has to be started first, because the compare call does not return until a step
    // closes the dialog.
    driver.Start();
    EXPECT_EQ(KQCompareSqlQueryResults(&tables[0], &tables[1], &lists[0], &lists[1]), 1);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
    // The consoles' lists keep their order.
    EXPECT_EQ(lists[0].GetItemText(0, 0), QStringLiteral("3"));
}

// Save to File of two query results: the data report (kind 10) under the long-operation
// dialog, with the NULL cell as the list shows it and the values escaped.
TEST_F(QueryResultsShown, ReportOfTheResultsSaved)
{
    const QStringList captions{"id", "name <i>"};
    // Id 1 is equal, 2 has NULL against "Ben", 3 is on the left only and 4 on the right only. The
    // tag in the second caption tests the escaping of headings.
    Fill(lists[0], captions, {{"1", "Anna & Co"}, {"2", "NULL"}, {"3", "Cleo"}});
    Fill(lists[1], captions, {{"1", "Anna & Co"}, {"2", "Ben"}, {"4", "Dora"}});
    QTemporaryDir dir;
    RecordingDesktop desktop;
    // The answer has no extension; the chosen filter adds it, which is why queries.htm is opened
    // below.
    desktop.saveFileAnswer = dir.filePath(QStringLiteral("queries"));
    desktop.saveFilterAnswer = QStringLiteral("HTML Files (*.htm)");
    int longOperations = 0;
    Driver driver;
    driver.Then(
        QStringLiteral("shown"), [] { return Diff() && !Diff()->IsRunInProgress(); },
        [&] {
            CDiffDlg* d = Diff();
            // The hook must be in place before the action is triggered, or the long-operation
            // dialog would go uncounted.
            d->SetCopyDialogHook([&](QDialog*) { ++longOperations; });
            // The save runs to its end inside trigger(), so the dialog can be closed straight
            // after it.
            d->GetAction(KQ_ID_SAVE_TO_FILE)->trigger();
            d->reject();
        });
    driver.Start();
    EXPECT_EQ(KQCompareSqlQueryResults(&tables[0], &tables[1], &lists[0], &lists[1]), 1);
    EXPECT_EQ(longOperations, 1);
    QFile file(dir.filePath(QStringLiteral("queries.htm")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_TRUE(saved.contains("<H4>Differences of Tables Data</H4>"));
    // The span follows the number of result columns, two here. The database name after the quote
    // is left unchecked.
    EXPECT_TRUE(saved.contains("<TH COLSPAN=2> Database - '"));
    EXPECT_TRUE(saved.contains("Table - 'customers'</TH>"));
    EXPECT_TRUE(saved.contains(
        "<TR> \r\n <TH>id</TH> <TH>name &lt;i&gt;</TH>\r\n <TH></TH> \r\n <TH>id</TH> <TH>name "
        "&lt;i&gt;</TH>\r\n</TR> \r\n"));
    EXPECT_TRUE(saved.contains("<TR>\r\n<TD><span class=\"kqv\">1</span></td> <TD><span "
                               "class=\"kqv\">Anna &amp; Co</span></td> <TD></TD>\r\n"));
    // The value that differs is marked on both sides; the key that pairs the rows is not.
    EXPECT_TRUE(saved.contains(
        "<TR class=different>\r\n<TD><span class=\"kqv\">2</span></td> <TD style='background-"
        "color:#FF2A2A;font-weight:bold;'><span class=\"kqnull\">NULL</span></td> <TD></TD>\r\n"
        "<TD><span class=\"kqv\">2</span></td> <TD style='background-color:#FF2A2A;"
        "font-weight:bold;'><span class=\"kqv\">Ben</span></td> "))
        << saved.toStdString();
    // This total covers id 2 only; records without a partner are counted apart from it.
    EXPECT_TRUE(saved.contains("<P>Different records: 1<BR>"));
    // Ids 3 and 4, one missing on each side.
    EXPECT_EQ(saved.count("<TR class=missed>"), 2);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
}

TEST_F(QueryResultsShown, SameResultsInAnotherOrderAsk)
{
    const QStringList captions{"id", "name"};
    // Sorted by id both lists read Anna, Ben, NULL, so this also needs NULL against NULL to count
    // as equal.
    Fill(lists[0], captions, {{"2", "Ben"}, {"1", "Anna"}, {"3", "NULL"}});
    Fill(lists[1], captions, {{"1", "Anna"}, {"3", "NULL"}, {"2", "Ben"}});
    // Answering No keeps the differences dialog closed, so this test needs no Driver to end the
    // call.
    boxes.answer = [](const ScriptedBoxes::Box&) { return kq::IDNO; };
    // The result is 1 here as it is for differing lists, so it does not tell whether differences
    // were found.
    EXPECT_EQ(KQCompareSqlQueryResults(&tables[0], &tables[1], &lists[0], &lists[1]), 1);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("SQL Query Differences"));
    EXPECT_EQ(boxes.boxes[0].text,
              QStringLiteral("The results of the SQL queries are identical.\nDo you want to "
                             "display the results of the comparison on the screen?"));
}

TEST(QueryResultTaken, CaptionsRowsAndNullCells)
{
    CRecordListCtrl list;
    Fill(list, {"a", "b"}, {{"1", "NULL"}, {"2", ""}});
    const KQQueryResultSide side = KQTakeQueryResult(&list);
    EXPECT_EQ(side.captions, (QStringList{"a", "b"}));
    ASSERT_EQ(side.rows.size(), 2u);
    EXPECT_TRUE(side.rows[0][1].isNull());
    // Both cells have an empty text, so isNull() is what keeps a NULL apart from an empty value.
    EXPECT_FALSE(side.rows[1][1].isNull());
    EXPECT_EQ(side.rows[1][1].text(), QString());
    // Fill sets no SQL types, and without one the key has no class.
    EXPECT_FALSE(side.keyClass.has_value());
    // A null list is accepted and gives a result without rows.
    EXPECT_TRUE(KQTakeQueryResult(nullptr).rows.empty());
}

// The first result column's SQL type, when the list keeps one, gives the key's class.
TEST(QueryResultTaken, KeyClassFromTheFirstColumnsType)
{
    struct Case
    {
        // 0 stands for a column whose type is not known.
        int firstType;
        std::optional<KQValueClass> keyClass;
    };
    const Case cases[] = {
        {0, std::nullopt},
        {SQL_INTEGER, KQValueClass::Exact},
        {SQL_NUMERIC, KQValueClass::Exact},
        {SQL_VARCHAR, KQValueClass::Text},
        {SQL_DOUBLE, KQValueClass::Floating},
        {SQL_TYPE_TIMESTAMP, KQValueClass::DateTime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstType);
        CRecordListCtrl list;
        Fill(list, {"k", "v"}, {{"2", "x"}});
        // The type is set after Fill, which inserts the column it belongs to.
        list.GetGridModel()->SetColumnSqlType(0, c.firstType);
        // The second column is an integer in all cases. If its type were used, the cases 0 and
        // SQL_VARCHAR would give Exact and fail.
        list.GetGridModel()->SetColumnSqlType(1, SQL_INTEGER);
        EXPECT_EQ(KQTakeQueryResult(&list).keyClass, c.keyClass);
    }
}

} // namespace
