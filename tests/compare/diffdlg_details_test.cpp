// The details of a row pair of the differences dialog without a database: which rows a
// double-click opens, Enter on any row, record pairs (data and query results) read-only, the
// key and foreign-key rows' cells as the items' properties, and index rows equal under the
// index options.

#include "compare/jobs/diffrules.h"
#include "compare/jobs/singldiffrules.h"
#include "compare/ui/diffdlg.h"
#include "compare/ui/difflistctrl.h"
#include "compare/ui/singldiffdlg.h"
#include "controls/recordlistctrl.h"
#include "controls/toolbarex.h"
#include "core/programinfo.h"
#include "diffdlgfixture.h"

#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QTest>

using namespace kqtest;

namespace {

// Adds nothing to its base and only gives the suite its name. The tests hand made-up row pairs and
// a kind number to the dialog and do their clicking inside the callback that receives it. A
// DialogWatcher handler looks at the details dialog while it is open. Expectations inside a
// handler are skipped silently when no dialog appears, so the tests also check a counter or flag
// that the handler sets.
class DiffDetails : public DiffDialogFixture
{
};

// Sends a real double-click to the first cell of the row. The callers check their counters
// directly after it, so the details must have been opened and dealt with by the time this returns.
void DoubleClickRow(CDiffListCtrl* list, int row)
{
    // The scroll has to come before visualRect(), which gives viewport coordinates: for a row
    // scrolled out of sight the centre would lie outside the viewport and the click would miss it.
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                       list->visualRect(index).center());
}

// The detail list's rows as "name|left|right" texts.
QStringList DetailRows(CSinglDiffDlg& s)
{
    QStringList out;
    CRecordListCtrl* list = s.GetList();
    // Column 0 holds the field's name, 1 the left value and 2 the right one, so a field reads for
    // example "OrderId|10004|10004". The marks are not part of the text; tests read them through
    // GetItemData().
    for (int r = 0; r < list->GetRowCount(); ++r)
        out << list->GetItemText(r, 0) + QLatin1Char('|') + list->GetItemText(r, 1) +
                   QLatin1Char('|') + list->GetItemText(r, 2);
    return out;
}

TEST_F(DiffDetails, ADoubleClickOpensOnlyPairsThatDiffer)
{
    // Row 1 is the one pair left that a double-click may open: rows 2 and 3 exist on one side
    // only, with a placeholder opposite, and row 4 is marked as synchronized on both sides.
    std::vector<RowPair> rows = Numbered(5, {1});
    rows[2].leftMark = KQ_MARK_THIS_SIDE_ONLY;
    rows[2].rightMark = KQ_MARK_PLACEHOLDER;
    rows[3].leftMark = KQ_MARK_PLACEHOLDER;
    rows[3].rightMark = KQ_MARK_THIS_SIDE_ONLY;
    rows[4].leftMark = rows[4].rightMark = KQ_MARK_SYNCHRONIZED;
    Run(4, Columns(3), rows, [](CDiffDlg& d) {
        int opened = 0;
        int openedRow = -1;
        DialogWatcher<CSinglDiffDlg> watcher([&](CSinglDiffDlg& s) {
            ++opened;
            // The first field's left value is 10000 plus the row number, so 10001 gives row 1.
            // This tells which pair was opened, not just that one was.
            openedRow = s.GetList()->GetItemText(0, 1).toInt() - 10000;
        });
        // Four rows in two lists make eight double-clicks, and the counter has to stay at 0
        // through all of them.
        for (int row : {0, 2, 3, 4})
            for (CDiffListCtrl* list : {d.GetLeftDiffList(), d.GetRightDiffList()})
                DoubleClickRow(list, row);
        EXPECT_EQ(opened, 0);
        DoubleClickRow(d.GetRightDiffList(), 1);
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(openedRow, 1);
        EXPECT_FALSE(d.IsBusy());
        // Enter opens the details of the current row whatever its mark.
        watcher.Again();
        // This double-click opens nothing but still makes row 0 current. The Enter below depends
        // on that; otherwise it would act on row 1, opened before.
        DoubleClickRow(d.GetLeftDiffList(), 0);
        EXPECT_EQ(opened, 1);
        QTest::keyClick(d.GetLeftDiffList(), Qt::Key_Return);
        EXPECT_EQ(opened, 2);
        EXPECT_EQ(openedRow, 0);
        // Afterwards the row is current and selected in both lists again.
        EXPECT_EQ(d.GetLeftDiffList()->GetSelectedRow(), 0);
        EXPECT_EQ(d.GetRightDiffList()->GetSelectedRow(), 0);
        watcher.Stop();
    });
}

// A data record pair opens in edit mode (its field copy and commit buttons shown), a query
// record pair read-only.
TEST_F(DiffDetails, RecordPairsOpenEditableForDataOnly)
{
    // Cells read "row-column", and the pair listed as differing gets an asterisk on its last right
    // cell: row 4 has "4-3" on the left and "4-3*" on the right.
    std::vector<RowPair> rows = Numbered(6, {4}, 4);
    // Field 2 of row 4: the text "[Null]" on the left, a NULL on the right (set below).
    rows[4].left[2] = QStringLiteral("[Null]");
    for (int kind : {4, 6}) {
        SCOPED_TRACE(kind);
        Run(kind, Columns(4), rows, [kind](CDiffDlg& d) {
            // The row is dereferenced in the next statement, so a null one must end the callback
            // here.
            ASSERT_TRUE(d.GetRightDiffList()->GetRow(4));
            // The text equals the left cell's and only the cell kind tells them apart, so a
            // comparison by displayed text alone would call field 2 identical.
            d.GetRightDiffList()->GetRow(4)->SetCell(QStringLiteral("[Null]"), 2,
                                                     KQRowCellKind::Null);
            int opened = 0;
            DialogWatcher<CSinglDiffDlg> watcher([&](CSinglDiffDlg& s) {
                ++opened;
                EXPECT_EQ(s.GetKind(), kind);
                EXPECT_EQ(s.GetEditMode(), kind == 4 ? 1 : 0);
                EXPECT_EQ(s.windowTitle(), QStringLiteral("Data Differences"));
                // Only a data record has the field copy's buttons; it opens editable.
                for (int id : {KQ_ID_FIELD_COPY_TO_RIGHT, KQ_ID_FIELD_COPY_TO_LEFT,
                               KQ_ID_ROLLBACK_AND_EXIT, KQ_ID_COMMIT_AND_EXIT})
                    EXPECT_EQ(s.GetAction(id)->isVisible(), kind == 4) << id;
                // Field2 shows the same text on both sides here; its difference can be seen only
                // in the row's mark, checked below.
                EXPECT_EQ(DetailRows(s), (QStringList{"OrderId|10004|10004", "Field1|4-1|4-1",
                                                      "Field2|[Null]|[Null]", "Field3|4-3|4-3*"}));
                EXPECT_EQ(s.GetList()->GetItemData(0), KQ_MARK_IDENTICAL);
                // A NULL and the text "[Null]" are read whole from the lists: they differ.
                EXPECT_EQ(s.GetList()->GetItemData(2), KQ_MARK_DIFFERENT);
                EXPECT_EQ(s.GetList()->GetItemData(3), KQ_MARK_DIFFERENT);
                if (kind == 4)
                    SaveScreenshot(&s, QStringLiteral("record"));
            });
            DoubleClickRow(d.GetLeftDiffList(), 4);
            EXPECT_EQ(opened, 1);
            watcher.Stop();
        });
    }
}

// The details of a data row compare their cells by the descriptions the run compared the
// values by, so that they say what the row's mark says: a CHAR value read with its pad on one
// side and without on the other, a zero time stamp in two forms.
TEST_F(DiffDetails, RecordPairsCompareByTheRunsDescriptions)
{
    // One pair with four cells: equal numbers, "ab" without and with trailing blanks, a zero time
    // stamp without and with a fraction, and two texts that really differ.
    const std::vector<RowPair> rows{{KQ_MARK_DIFFERENT,
                                     {"1", "ab", "0000-00-00 00:00:00", "x"},
                                     KQ_MARK_DIFFERENT,
                                     {"1", "ab      ", "0000-00-00 00:00:00.000000", "y"}}};
    // Fills in the column descriptions of both sides. The types differ across the sides on purpose
    // (CHAR against WCHAR, a time stamp against VARCHAR), so cells must compare equal even where
    // the two descriptions are not the same.
    const auto describe = [](KQDataCompareResult& r) {
        const int types[2][4] = {{SQL_INTEGER, SQL_CHAR, SQL_TYPE_TIMESTAMP, SQL_VARCHAR},
                                 {SQL_INTEGER, SQL_WCHAR, SQL_VARCHAR, SQL_VARCHAR}};
        for (int side = 0; side < 2; ++side)
            for (const int type : types[side]) {
                KQOrigColumn c;
                c.sqlType = c.sqlDataType = static_cast<std::int16_t>(type);
                r.columns[side].push_back(c);
            }
    };
    // With both blank options off, the padded "ab" can be equal only because its columns are
    // described as CHAR types, not because blanks are being ignored.
    KQComparisonOptions exact;
    exact.nDataIgnoreLeadingBlanks = exact.nDataIgnoreTrailingBlanks = 0;
    // Without descriptions (a query's rows) the cells are texts.
    const std::pair<bool, std::vector<KQRowMark>> runs[] = {
        {true, {KQ_MARK_IDENTICAL, KQ_MARK_IDENTICAL, KQ_MARK_IDENTICAL, KQ_MARK_DIFFERENT}},
        {false, {KQ_MARK_IDENTICAL, KQ_MARK_DIFFERENT, KQ_MARK_DIFFERENT, KQ_MARK_DIFFERENT}}};
    // The same cells run twice. Cells 1 and 2 are identical with descriptions and different
    // without; cell 0 is equal and cell 3 ("x", "y") different both times.
    for (const auto& [described, marks] : runs) {
        SCOPED_TRACE(described);
        // The callback captures marks through an initializer because, before C++20, a lambda
        // cannot capture a structured binding by its plain name.
        RunDiffDialog(
            4, &tables[0], &tables[1], Columns(4), rows,
            [&marks = marks](CDiffDlg& d) {
                int opened = 0;
                DialogWatcher<CSinglDiffDlg> watcher([&](CSinglDiffDlg& s) {
                    ++opened;
                    ASSERT_EQ(s.GetList()->GetRowCount(), 4);
                    for (int r = 0; r < 4; ++r)
                        EXPECT_EQ(s.GetList()->GetItemData(r), marks[static_cast<size_t>(r)]) << r;
                });
                DoubleClickRow(d.GetLeftDiffList(), 0);
                EXPECT_EQ(opened, 1);
                watcher.Stop();
            },
            exact, described ? std::function<void(KQDataCompareResult&)>(describe) : nullptr);
    }
}

TEST_F(DiffDetails, KeyAndForeignKeyRowsShowTheirCells)
{
    const QStringList keyColumns{"Ordinal Position", "Primary Key Name", "Column Name"};
    std::vector<RowPair> keyRows{{KQ_MARK_DIFFERENT,
                                  {"1", "pk_orders", "id"},
                                  KQ_MARK_DIFFERENT,
                                  {"1", "orders_pkey", "id"}}};
    Run(1, keyColumns, keyRows, [](CDiffDlg& d) {
        int opened = 0;
        DialogWatcher<CSinglDiffDlg> watcher([&](CSinglDiffDlg& s) {
            ++opened;
            EXPECT_EQ(s.GetKind(), 1);
            EXPECT_EQ(s.windowTitle(), QStringLiteral("Primary Key Differences"));
            const QStringList shown = DetailRows(s);
            // The list may have more rows than the three cells given, so only a minimum is
            // required and only the first three rows are compared.
            ASSERT_GE(shown.size(), 3);
            EXPECT_EQ(shown.mid(0, 3),
                      (QStringList{"Ordinal Position|1|1", "Primary Key Name|pk_orders|orders_pkey",
                                   "Column Name|id|id"}));
            SaveScreenshot(&s, QStringLiteral("primary-key"));
        });
        DoubleClickRow(d.GetLeftDiffList(), 0);
        EXPECT_EQ(opened, 1);
        watcher.Stop();
    });

    const QStringList fkColumns{"Foreign Key Name",   "Primary Table Name",  "Primary Column Name",
                                "Foreign Table Name", "Foreign Column Name", "Update Rule",
                                "Delete Rule"};
    // The two sides differ in the foreign column (order_id, order_no) and in the delete rule (NO
    // ACTION, CASCADE); the other five cells are equal.
    std::vector<RowPair> fkRows{
        {KQ_MARK_DIFFERENT,
         {"fk_lines", "orders", "id", "lines", "order_id", "CASCADE", "NO ACTION"},
         KQ_MARK_DIFFERENT,
         {"fk_lines", "orders", "id", "lines", "order_no", "CASCADE", "CASCADE"}}};
    Run(3, fkColumns, fkRows, [](CDiffDlg& d) {
        int opened = 0;
        DialogWatcher<CSinglDiffDlg> watcher([&](CSinglDiffDlg& s) {
            ++opened;
            EXPECT_EQ(s.GetKind(), 3);
            const QStringList shown = DetailRows(s);
            ASSERT_GE(shown.size(), 5);
            // Looked up by text and not by position, so this test does not fix the order of a
            // foreign key's rows.
            EXPECT_TRUE(shown.contains(QStringLiteral("Foreign Column Name|order_id|order_no")))
                << shown.join('\n').toStdString();
            EXPECT_TRUE(shown.contains(QStringLiteral("Primary Table Name|orders|orders")))
                << shown.join('\n').toStdString();
        });
        DoubleClickRow(d.GetRightDiffList(), 0);
        EXPECT_EQ(opened, 1);
        watcher.Stop();
    });
}

TEST_F(DiffDetails, IndexRowsEqualUnderTheIndexOptionsAreSaidToBeIdentical)
{
    const QStringList columns{"Index Name", "Column Name", "Index Owner", "Unique", "Sort Type"};
    // Row 0 differs in the owner (not compared) and the name's case; row 1 in the column.
    std::vector<RowPair> rows{{KQ_MARK_DIFFERENT,
                               {"ix_name", "name", "a", "NO", ""},
                               KQ_MARK_DIFFERENT,
                               {"IX_NAME", "name", "b", "NO", ""}},
                              {KQ_MARK_DIFFERENT,
                               {"ix_amount", "amount", "a", "NO", ""},
                               KQ_MARK_DIFFERENT,
                               {"ix_amount", "total", "a", "NO", ""}}};
    // Both pairs are marked as different, so the message for row 0 can come only from comparing
    // its cells again under these options when it is opened.
    KQComparisonOptions options;
    options.IndexFlags.nOwner = 0;
    options.IndexFlags.nCaseSensitive = 0;
    Run(
        2, columns, rows,
        [this](CDiffDlg& d) {
            int opened = 0;
            DialogWatcher<CSinglDiffDlg> watcher([&](CSinglDiffDlg& s) {
                ++opened;
                EXPECT_EQ(s.GetKind(), 2);
                EXPECT_EQ(s.windowTitle(), QStringLiteral("Index Differences"));
            });
            DoubleClickRow(d.GetLeftDiffList(), 0);
            EXPECT_EQ(opened, 0);
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("The indexes are identical."));
            // The style also carries the button bits; the mask leaves just the icon to compare.
            EXPECT_EQ(boxes.boxes[0].style & kq::MB_ICONMASK, kq::MB_ICONINFORMATION);
            DoubleClickRow(d.GetLeftDiffList(), 1);
            EXPECT_EQ(opened, 1);
            // Still the one box from row 0: the pair that really differs opens its details without
            // a message.
            EXPECT_EQ(boxes.boxes.size(), 1u);
            watcher.Stop();
        },
        options);
}

// While a double-click's details are open the dialog is busy: its splitter moves fit nothing.
TEST_F(DiffDetails, TheSplitterWaitsWhileTheDetailsAreOpen)
{
    const QStringList keyColumns{"Ordinal Position", "Primary Key Name", "Column Name"};
    std::vector<RowPair> keyRows{
        {KQ_MARK_DIFFERENT, {"1", "pk_orders", "id"}, KQ_MARK_DIFFERENT, {"1", "pk", "id"}}};
    Run(1, keyColumns, keyRows, [](CDiffDlg& d) {
        CDiffListCtrl* left = d.GetLeftDiffList();
        // A width that fitting the columns would reduce, so that an unchanged 300 shows that no
        // fit took place.
        left->horizontalHeader()->resizeSection(2, 300);
        bool busy = false;
        DialogWatcher<CSinglDiffDlg> watcher([&](CSinglDiffDlg&) {
            busy = d.IsBusy();
            d.OnSplitterMoved(5);
            EXPECT_EQ(left->columnWidth(2), 300);
        });
        DoubleClickRow(left, 0);
        EXPECT_TRUE(busy);
        EXPECT_FALSE(d.IsBusy());
        // The same call as inside the handler now narrows the column, which proves that the open
        // details, and not the argument, held it back before.
        d.OnSplitterMoved(5);
        EXPECT_LT(left->columnWidth(2), 300);
        watcher.Stop();
    });
}

TEST_F(DiffDetails, StoredProceduresHaveNoDetails)
{
    // The pair is marked as different, so its mark does not stop it from opening; kind 5 does.
    Run(5, QStringList{"Body"}, {{KQ_MARK_DIFFERENT, {"a"}, KQ_MARK_DIFFERENT, {"b"}}},
        [this](CDiffDlg& d) {
            int opened = 0;
            DialogWatcher<CSinglDiffDlg> watcher([&](CSinglDiffDlg&) { ++opened; });
            DoubleClickRow(d.GetLeftDiffList(), 0);
            QTest::keyClick(d.GetLeftDiffList(), Qt::Key_Return);
            // Lets anything the click or the key has queued run before the counter is read, so a
            // dialog opened late would still be counted.
            QCoreApplication::processEvents();
            EXPECT_EQ(opened, 0);
            EXPECT_TRUE(boxes.boxes.empty());
            watcher.Stop();
        });
}

} // namespace
