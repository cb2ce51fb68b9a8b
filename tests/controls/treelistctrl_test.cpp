// The tree list on a package comparison: rows listed by list index as rows expand and collapse
// through the calls, the keys and the mouse; the row flags in step with the view; colours by
// mark; the calls by list index and row index; a worker's rows adopted.

#include "controls/recordgriddraw.h"
#include "controls/recordlistctrl.h"
#include "controls/treelistctrl.h"

#include "pixels.h"
#include "support/screenshot.h"
#include "support/testenv.h"
#include "treelistfill.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

#include <functional>
#include <memory>
#include <thread>

namespace {

QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The comparison states' pictures: a square of its own colour each.
KQImageList StateImages()
{
    KQImageList images(QSize(16, 16));
    // The position of a colour is the image number FillPackage gives a row: 0 blue for a left-only
    // pair, 1 green for identical, 2 red for different, 3 grey for the placeholder, 4 pale green
    // and 5 orange for identical and different aspects. Reordering the array changes which state a
    // picture shows.
    const QColor colours[] = {Qt::blue,      QColor(0, 160, 0),     Qt::red,
                              Qt::lightGray, QColor(120, 200, 120), QColor(230, 120, 0)};
    for (const QColor& c : colours) {
        QPixmap p(16, 16);
        // A new pixmap holds undefined pixels, so it is cleared before the square is drawn; the
        // margin around the square stays transparent.
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.fillRect(3, 3, 10, 10, c);
        painter.setPen(Qt::black);
        // The outline lies on the edge of the filled square: the fill covers pixels 3 to 12, and a
        // one-pixel pen around a 9 by 9 rectangle starting at 3 also ends at 12.
        painter.drawRect(3, 3, 9, 9);
        // The painter is ended before the pixmap is passed on, so the icon is made from a finished
        // picture with no painter active on it.
        painter.end();
        images.Add(QIcon(p));
    }
    return images;
}

std::unique_ptr<CTreeListCtrl> PackageList(bool right = false)
{
    auto list = std::make_unique<CTreeListCtrl>();
    list->SetImageList(StateImages());
    // Both columns go in before the rows, because a row gets its cells from the header as it
    // stands when the row is added. Filled first, the rows would have no second cell for the
    // "rows" texts.
    list->InsertColumn(0, right ? S("Archive [dbo]") : S("Sales [dbo]"), Qt::AlignLeft, 220);
    list->InsertColumn(1, S("Details"), Qt::AlignRight, 90);
    kqtest::FillPackage(*list, right);
    list->resize(360, 420);
    list->show();
    // Clicks, visualRect and grabbing need a window that is laid out and on screen, so the list is
    // returned only after the wait. EXPECT is used because the ASSERT macros cannot leave a
    // function that returns a value.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    return list;
}

QString TextAt(const CTreeListCtrl& list, int listIndex)
{
    return list.IndexOfListIndex(listIndex).data().toString();
}

QString CurrentText(const CTreeListCtrl& list)
{
    // The current index may sit in any column, so the text is read from column 0 of its row.
    // Without a current row the index is invalid and the result is an empty string.
    return list.currentIndex().sibling(list.currentIndex().row(), 0).data().toString();
}

// Every row with children is collapsed exactly when the view does not show it expanded.
void ExpectFlagsInStep(const CTreeListCtrl& list)
{
    const KQTreeListModel* model = list.GetModel();
    // The loop goes by row index, not list index, so rows hidden inside a collapsed pair are
    // checked too.
    for (int row = 0; row < model->GetRowCount(); ++row) {
        if (model->Data().ChildrenOf(row).empty())
            continue;
        SCOPED_TRACE(row);
        EXPECT_EQ(model->GetRow(row)->collapsed == 1, !list.isExpanded(model->IndexOfRow(row)));
    }
}

// Sets the selected and focused states together, so that the row is also the current one: the
// tests send Left, Right or '*' straight afterwards and read the outcome through CurrentText.
void Select(CTreeListCtrl& list, int listIndex)
{
    list.SetItemState(listIndex, KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED,
                      KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED);
}

// A point in the first column of the row at the list index, x pixels from the viewport's left.
QPoint RowPoint(const CTreeListCtrl& list, int listIndex, int x)
{
    // The row must be listed and scrolled into view, since visualRect has no usable rectangle
    // otherwise. The point is in viewport coordinates, so clicks have to go to viewport() and not
    // to the list itself.
    return {x, list.visualRect(list.IndexOfListIndex(listIndex)).center().y()};
}

// Each case acts on a fresh list and then compares the row count, some texts, the current row and
// the flags. Six pairs are listed at first; opening a pair with aspects adds five rows, giving 11,
// and opening the index aspect of dbo.Products adds two more, giving 13.
TEST(TreeListCtrl, RowsExpandAndCollapse)
{
    struct Case
    {
        const char* label;
        std::function<void(CTreeListCtrl&)> act;
        int shown;
        std::vector<std::pair<int, const char*>> rows; // list index -> text
        const char* current;                           // null: not checked
    };
    const Case cases[] = {
        {"a new pair is collapsed",
         [](CTreeListCtrl&) {},
         6,
         {{0, "dbo.Customers"}, {1, "dbo.Orders"}, {4, "dbo.Invoices"}, {5, "dbo.Suppliers"}},
         nullptr},
        {"Expand lists the five aspects",
         [](CTreeListCtrl& l) { EXPECT_EQ(l.Expand(0), 1); },
         11,
         {{0, "dbo.Customers"}, {1, "TABLE STRUCTURE"}, {5, "TABLE DATA"}, {6, "dbo.Orders"}},
         nullptr},
        {"Expand keeps a collapsed child's rows hidden",
         [](CTreeListCtrl& l) { l.Expand(3); },
         11,
         {{3, "dbo.Products"}, {6, "TABLE INDEXES"}, {7, "TABLE FOREIGN KEY"}, {9, "dbo.Invoices"}},
         nullptr},
        {"'*' lists the whole subtree",
         [](CTreeListCtrl& l) {
             // The key works on the current row, so dbo.Products at list index 3 is selected
             // first. Its five aspects and the two indexes below them are opened at once: 6 + 5 +
             // 2 = 13.
             Select(l, 3);
             QTest::keyClick(&l, '*');
         },
         13,
         {{6, "TABLE INDEXES"},
          {7, "IX_Products_Name"},
          {8, "IX_Products_Supplier"},
          {9, "TABLE FOREIGN KEY"}},
         "dbo.Products"},
        {"Left on a child selects its pair",
         [](CTreeListCtrl& l) {
             l.Expand(0);
             // List index 2 is the second aspect of dbo.Customers and has no children, so Left can
             // only move to the parent. The count stays at 11 because the pair itself remains
             // open.
             Select(l, 2);
             QTest::keyClick(&l, Qt::Key_Left);
         },
         11,
         {{2, "TABLE PRIMARY KEY"}},
         "dbo.Customers"},
        {"Left on an expanded pair collapses it",
         [](CTreeListCtrl& l) {
             l.Expand(0);
             Select(l, 0);
             QTest::keyClick(&l, Qt::Key_Left);
         },
         6,
         {{1, "dbo.Orders"}},
         "dbo.Customers"},
        {"Right expands, then moves to the first child",
         [](CTreeListCtrl& l) {
             Select(l, 1);
             // The first Right only opens dbo.Orders and leaves it current; it takes the second
             // one to move to the aspect at list index 2.
             QTest::keyClick(&l, Qt::Key_Right);
             EXPECT_EQ(CurrentText(l), S("dbo.Orders"));
             QTest::keyClick(&l, Qt::Key_Right);
         },
         11,
         {{2, "TABLE STRUCTURE"}},
         "TABLE STRUCTURE"},
        {"Collapse on a collapsed child selects its parent",
         [](CTreeListCtrl& l) {
             l.Expand(3);
             // With dbo.Products open at 3, its aspects start at 4 and the index aspect is at 6.
             // That row is still collapsed, so Collapse(-1), which works on the selected row,
             // moves to the parent and answers 1 although no row gets hidden.
             Select(l, 6);
             EXPECT_EQ(l.Collapse(-1), 1);
         },
         11,
         {{6, "TABLE INDEXES"}},
         "dbo.Products"},
        {"Collapse hides an expanded pair's subtree",
         [](CTreeListCtrl& l) {
             Select(l, 3);
             // The grandchildren are opened as well, so the drop from 13 rows to 6 shows that the
             // whole subtree leaves the list, not just the direct children.
             QTest::keyClick(&l, '*');
             l.Collapse(3);
         },
         6,
         {{4, "dbo.Invoices"}},
         "dbo.Products"},
        {"Expand on an expanded pair selects its first child",
         [](CTreeListCtrl& l) {
             l.Expand(1);
             // The repeated call finds the pair already open, so it adds no rows and moves the
             // selection to list index 2 instead.
             l.Expand(1);
         },
         11,
         {{2, "TABLE STRUCTURE"}},
         "TABLE STRUCTURE"},
        {"Expand of the selected row",
         [](CTreeListCtrl& l) {
             Select(l, 5);
             l.Expand(-1);
         },
         11,
         {{5, "dbo.Suppliers"}, {10, "TABLE DATA"}},
         "dbo.Suppliers"},
        {"a row without children is left alone",
         [](CTreeListCtrl& l) {
             // List index 4 is dbo.Invoices, the left-only pair added without children. Both calls
             // answer 0 and the count does not change.
             EXPECT_EQ(l.Expand(4), 0);
             EXPECT_EQ(l.Collapse(4), 0);
         },
         6,
         {{4, "dbo.Invoices"}},
         nullptr},
        {"a click on a pair's indicator expands it",
         [](CTreeListCtrl& l) {
             // An x of 8 hits the indicator of a top-level row. The click opens dbo.OrderLines at
             // 2, whose aspects take 3 to 7 and push dbo.Products to 8.
             QTest::mouseClick(l.viewport(), Qt::LeftButton, {}, RowPoint(l, 2, 8));
         },
         11,
         {{3, "TABLE STRUCTURE"}, {8, "dbo.Products"}},
         nullptr},
        {"a click on a child's indicator toggles it",
         [](CTreeListCtrl& l) {
             l.Expand(3);
             // The indicator of a row one level down is further right, at x 24. The first click
             // shows the two indexes, 11 + 2 = 13, and the second hides them again.
             QTest::mouseClick(l.viewport(), Qt::LeftButton, {}, RowPoint(l, 6, 24));
             EXPECT_EQ(l.VisibleRowCount(), 13);
             QTest::mouseClick(l.viewport(), Qt::LeftButton, {}, RowPoint(l, 6, 24));
         },
         11,
         {{7, "TABLE FOREIGN KEY"}},
         nullptr},
        {"a click in the indentation does nothing",
         [](CTreeListCtrl& l) {
             l.Expand(3);
             // For the same child row x 8 is left of its indicator, so neither the child nor the
             // pair above it may toggle.
             QTest::mouseClick(l.viewport(), Qt::LeftButton, {}, RowPoint(l, 6, 8));
         },
         11,
         {{7, "TABLE FOREIGN KEY"}},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new list for each case keeps expansion and selection from carrying over, so list
        // indexes in a case always start from six collapsed pairs.
        auto list = PackageList();
        c.act(*list);
        EXPECT_EQ(list->VisibleRowCount(), c.shown);
        EXPECT_EQ(list->GetItemCount(), c.shown);
        for (const auto& [index, text] : c.rows) {
            EXPECT_EQ(TextAt(*list, index), S(text)) << "list index " << index;
            // List index to row index and back must give the same number, which ties both lookups
            // to the same set of shown rows.
            EXPECT_EQ(list->ListIndexOfRow(list->RowOfListIndex(index)), index);
        }
        if (c.current) {
            EXPECT_EQ(CurrentText(*list), S(c.current));
        }
        ExpectFlagsInStep(*list);
    }
}

// One list is changed step by step, so the numbers in later checks depend on the earlier calls; a
// call inserted or removed here shifts the indexes further down.
TEST(TreeListCtrl, CallsByRowAndListIndex)
{
    auto list = PackageList();
    // Rows inside a collapsed pair are not listed but can be changed.
    EXPECT_EQ(list->ListIndexOfRow(11), -1);
    EXPECT_EQ(list->SetCellText(11, 1, S("1237 rows, 14 differ")), 1);
    EXPECT_EQ(list->SetCellText(11, 2, S("x")), 0);
    EXPECT_EQ(list->SetCellText(99, 0, S("x")), 0);
    list->Expand(1);
    // Row 11 is the data aspect of dbo.Orders, which is row 6 with aspects 7 to 11. Once the pair
    // at list index 1 is open its aspects are at 2 to 6, so the row is found at 6 and shows the
    // text set while it was hidden.
    EXPECT_EQ(list->ListIndexOfRow(11), 6);
    EXPECT_EQ(list->IndexOfListIndex(6, 1).data().toString(), S("1237 rows, 14 differ"));

    // Row base + offset (the second argument is not used).
    EXPECT_EQ(list->SetRowText(6, 99, 2, S("TABLE KEYS")), 1);
    EXPECT_EQ(TextAt(*list, 3), S("TABLE KEYS"));
    EXPECT_EQ(list->SetRowImage(6, 0, 5, 5), 1);
    EXPECT_EQ(list->IndexOfListIndex(6).data(KQ_ROLE_MARK).toInt(), KQ_MARK_DIFFERENT);
    // By list index.
    EXPECT_EQ(list->SetItemImage(0, 2), 1);
    EXPECT_EQ(list->GetModel()->GetRow(0)->image, 2);
    EXPECT_EQ(list->SetItemImage(50, 2), 0);

    // A row added to a shown list under a collapsed pair stays hidden; at the top it shows.
    EXPECT_EQ(list->AddRow(S("dbo.Shippers"), 2, 0, true), 33);
    EXPECT_EQ(list->AddRow(S("TABLE STRUCTURE"), 5, 1, false), 34);
    EXPECT_EQ(list->VisibleRowCount(), 12);
    EXPECT_EQ(TextAt(*list, 11), S("dbo.Shippers"));
    list->Expand(11);
    EXPECT_EQ(TextAt(*list, 12), S("TABLE STRUCTURE"));

    // Rows are as high with one shown row as with many.
    const int height = list->GetRowHeight();
    EXPECT_GT(height, 0);
    list->UpdateRowHeight(3);
    EXPECT_EQ(list->GetStoredRowHeight(), height);
    auto single = std::make_unique<CTreeListCtrl>();
    single->SetImageList(StateImages());
    single->InsertColumn(0, S("Sales [dbo]"));
    single->AddRow(S("dbo.Customers"), 1, 0, false);
    single->show();
    EXPECT_EQ(single->GetRowHeight(), height);

    // Columns with the record grid's calls.
    EXPECT_EQ(list->GetColumnCount(), 2);
    EXPECT_EQ(list->GetColumnName(0), S("Sales [dbo]"));
    EXPECT_EQ(list->SetColumnWidth(1, 140), 1);
    EXPECT_EQ(list->columnWidth(1), 140);
    EXPECT_EQ(list->SetColumnWidth(0, KQ_LVSCW_AUTOSIZE), 1);
    EXPECT_GT(list->columnWidth(0), 100);
    EXPECT_EQ(list->SetColumnWidth(2, 50), 0);
    EXPECT_EQ(list->DeleteColumn(1), 1);
    EXPECT_EQ(list->GetColumnCount(), 1);
    // With the added pair open the list has 13 rows, so 12 is the last valid list index and 40 is
    // refused with 0.
    EXPECT_EQ(list->EnsureVisible(12, false), 1);
    EXPECT_EQ(list->EnsureVisible(40, false), 0);

    list->DeleteAllRows();
    EXPECT_EQ(list->VisibleRowCount(), 0);
    // Row indexes start again at 0 after the rows are deleted.
    EXPECT_EQ(list->AddRow(S("dbo.Customers"), 1, 0, true), 0);
}

TEST(TreeListCtrl, RowsAreColouredByTheirMark)
{
    auto list = PackageList();
    Select(*list, 1);   // dbo.Orders, different
    list->clearFocus(); // the style tints the focused row
    // Pending events are handled before the grab, so the picture shows the new selection and the
    // lost focus.
    QApplication::processEvents();
    const QImage image = list->viewport()->grab().toImage();
    const auto rowRect = [&](int listIndex) {
        QRect r = list->visualRect(list->IndexOfListIndex(listIndex));
        // visualRect covers the first column only; the rectangle is widened to the viewport's edge
        // so that the whole row is searched.
        r.setRight(list->viewport()->width() - 1);
        return r;
    };
    // Selected: white on the grid's red; unselected different rows in red; identical ones not.
    EXPECT_TRUE(kqtest::HasPixel(image, rowRect(1), KQ_COLOUR_RED));
    EXPECT_EQ(image.pixelColor(rowRect(1).right() - 4, rowRect(1).center().y()).rgb(),
              KQ_COLOUR_RED.rgb());
    EXPECT_TRUE(kqtest::HasPixel(image, rowRect(2), KQ_COLOUR_RED));
    EXPECT_FALSE(kqtest::HasPixel(image, rowRect(0), KQ_COLOUR_RED));
    // The one-sided pair in blue.
    EXPECT_TRUE(kqtest::HasPixel(image, rowRect(4), KQ_COLOUR_BLUE));

    list->Expand(0);
    // Opening dbo.Customers at 0 moves dbo.Products from 3 to 3 + 5 = 8. After '*' the indexes are
    // at 12 and 13, so the row selected at 14 is the foreign key aspect.
    list->Expand(3 + 5);
    Select(*list, 8);
    QTest::keyClick(list.get(), '*');
    list->setFocus();
    Select(*list, 14);
    kqtest::SaveScreenshot(list.get(), S("package"));
}

TEST(TreeListCtrl, AdoptsRowsAWorkerFilled)
{
    std::unique_ptr<KQTreeListData> data;
    // The worker fills only a plain data object, as widgets may be used in the GUI thread alone.
    // It writes the captured pointer last, and join() must come before that pointer is read or the
    // two threads would race.
    std::thread worker([&data] {
        auto filled = std::make_unique<KQTreeListData>();
        filled->InsertColumn(0, S("Sales [dbo]"), Qt::AlignLeft, 200);
        filled->InsertColumn(1, S("Details"), Qt::AlignLeft, 120);
        for (int p = 0; p < 2000; ++p) {
            filled->AddRow(QStringLiteral("dbo.Table%1").arg(p, 4, 10, QLatin1Char('0')),
                           p % 7 == 0 ? 2 : 1, 0, true);
            for (const char* a : kqtest::kAspects)
                filled->AddRow(S(a), 4, 1, false);
        }
        data = std::move(filled);
    });
    worker.join();
    auto list = PackageList();
    list->AdoptData(std::move(data));
    EXPECT_EQ(list->VisibleRowCount(), 2000);
    // 2000 pairs with five aspects each make 12000 rows, of which only the pairs are listed. The
    // width of 120 checked next replaces the 90 that PackageList set.
    EXPECT_EQ(list->GetModel()->GetRowCount(), 12000);
    EXPECT_EQ(list->columnWidth(1), 120);
    EXPECT_EQ(TextAt(*list, 1999), S("dbo.Table1999"));
    // The aspects of the pair at 1998 take list indexes 1999 to 2003, so the last pair moves from
    // 1999 to 2004 and the count becomes 2005.
    list->Expand(1998);
    EXPECT_EQ(list->VisibleRowCount(), 2005);
    EXPECT_EQ(TextAt(*list, 2003), S("TABLE DATA"));
    EXPECT_EQ(TextAt(*list, 2004), S("dbo.Table1999"));
    ExpectFlagsInStep(*list);
}

} // namespace
