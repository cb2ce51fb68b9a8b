// Twin lists kept in step: two package tree lists of 2,000 pairs and two record grids of 5,000
// rows side by side. Scroll positions, wheel notches, keys, clicks, expansion and column widths
// on one side show on the other, each user action changing each side once.

#include "controls/recordlistctrl.h"
#include "controls/treelistctrl.h"
#include "controls/twinviewsync.h"

#include "support/screenshot.h"
#include "support/testenv.h"
#include "treelistfill.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <memory>

namespace {

QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// One side of a package comparison of 2,000 table pairs, as a comparison worker fills it.
std::unique_ptr<KQTreeListData> BigPackage(bool right)
{
    auto data = std::make_unique<KQTreeListData>();
    data->InsertColumn(0, right ? S("Archive [dbo]") : S("Sales [dbo]"), Qt::AlignLeft, 260);
    // The width of 150 is the starting value that the column width test expects in section 2, and
    // FillGrid uses the same width for the grids.
    for (const char* c : {"Columns", "Rows", "Indexes", "Keys"})
        data->InsertColumn(-1, S(c), Qt::AlignRight, 150);
    // Both sides get the same rows in the same order and differ only in the first caption, so a
    // list index means the same pair left and right. The pairs start collapsed, which makes 2,000
    // visible rows.
    for (int p = 0; p < 2000; ++p) {
        // The number is padded to four digits, so pair 3 is "dbo.Table0003", the text the
        // expansion test looks for.
        const int row = data->AddRow(QStringLiteral("dbo.Table%1").arg(p, 4, 10, QLatin1Char('0')),
                                     p % 5 == 0 ? 2 : 1, 0, true);
        data->SetCellText(row, 1, QString::number(3 + p % 11));
        data->SetCellText(row, 2, QString::number(1000 + 17 * p));
        for (const char* a : kqtest::kAspects)
            data->AddRow(S(a), p % 5 == 0 ? 5 : 4, 1, false);
    }
    return data;
}

// The rows of a data comparison, 5,000 per side, six columns.
void FillGrid(CRecordListCtrl& grid, bool right)
{
    grid.SetStorageMode(1, true);
    const char* captions[] = {"OrderId", "Customer", "Placed", "Amount", "Currency", "Note"};
    int c = 0;
    for (const char* caption : captions)
        grid.InsertColumn(c++, S(caption), Qt::AlignLeft, 150);
    for (int i = 0; i < 5000; ++i) {
        const QStringList cells{
            QString::number(10000 + i),
            QStringLiteral("Customer %1").arg(i % 97),
            QStringLiteral("2024-03-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
            QString::number(19.5 + i, 'f', 2),
            right && i % 13 == 0 ? S("USD") : S("EUR"),
            QString()};
        grid.AddRow(&cells, i, right && i % 13 == 0 ? KQ_MARK_DIFFERENT : 0, 0);
    }
    grid.ResetItemCount();
}

// How often a side changed while one action ran.
struct Changes
{
    int vertical = 0;
    int horizontal = 0;
    int current = 0;
    void Reset() { *this = {}; }
};

struct Twins
{
    QWidget window;
    // Plain pointers, because adding the views to the layout makes them children of the window,
    // which deletes them. The sync is declared after the window and so goes first, while both
    // views still exist.
    QAbstractItemView* left = nullptr;
    QAbstractItemView* right = nullptr;
    std::unique_ptr<KQTwinViewSync> sync;
    Changes changes[2];

    Twins(QAbstractItemView* l, QAbstractItemView* r) : left(l), right(r)
    {
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(left);
        layout->addWidget(right);
        window.resize(900, 420);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Created once the window is exposed and the views have their real size, and before the
        // counters are connected, so nothing it moves while starting up is counted.
        sync = std::make_unique<KQTwinViewSync>(left, right);
        QAbstractItemView* views[] = {left, right};
        for (int side = 0; side < 2; ++side) {
            // The handlers keep this address, so a Twins object must stay where it was built; the
            // factories hand it out in a unique_ptr.
            Changes* c = &changes[side];
            QObject::connect(views[side]->verticalScrollBar(), &QScrollBar::valueChanged,
                             [c] { ++c->vertical; });
            QObject::connect(views[side]->horizontalScrollBar(), &QScrollBar::valueChanged,
                             [c] { ++c->horizontal; });
            QObject::connect(views[side]->selectionModel(), &QItemSelectionModel::currentChanged,
                             [c] { ++c->current; });
        }
    }

    QAbstractItemView* View(int side) const { return side == 0 ? left : right; }
    int V(int side) const { return View(side)->verticalScrollBar()->value(); }
    int H(int side) const { return View(side)->horizontalScrollBar()->value(); }
    int Current(int side) const
    {
        // The position in the flat list of visible rows, so trees and grids can be checked with
        // the same numbers.
        return KQTwinViewSync::ListIndexOf(View(side), View(side)->currentIndex());
    }
    void ExpectAtMostOneChangeEach() const
    {
        // At most one and not exactly one, since many actions leave a bar or the current row
        // alone. A second change would mean that the other side had echoed the movement back.
        for (int side = 0; side < 2; ++side) {
            SCOPED_TRACE(side == 0 ? "left" : "right");
            EXPECT_LE(changes[side].vertical, 1);
            EXPECT_LE(changes[side].horizontal, 1);
            EXPECT_LE(changes[side].current, 1);
        }
    }
};

struct Kind
{
    const char* name;
    // A function rather than a finished object, so that the widgets are created inside the running
    // test and each case gets a fresh pair.
    std::function<std::unique_ptr<Twins>()> make;
};

std::unique_ptr<Twins> TreeTwins()
{
    auto* left = new CTreeListCtrl;
    auto* right = new CTreeListCtrl;
    left->AdoptData(BigPackage(false));
    right->AdoptData(BigPackage(true));
    return std::make_unique<Twins>(left, right);
}

std::unique_ptr<Twins> GridTwins()
{
    auto* left = new CRecordListCtrl;
    auto* right = new CRecordListCtrl;
    FillGrid(*left, false);
    FillGrid(*right, true);
    return std::make_unique<Twins>(left, right);
}

void Wheel(QAbstractItemView* view, int notches)
{
    const QPoint at = view->viewport()->rect().center();
    // One notch is an angle of 120, and a negative angle scrolls towards the end of the list, so a
    // positive number of notches moves down.
    QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &event);
}

// A click on the row at the list index, right of any indentation.
void ClickRow(QAbstractItemView* view, int listIndex)
{
    const QModelIndex index = KQTwinViewSync::IndexOfListIndex(view, listIndex, 1);
    ASSERT_TRUE(index.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

class TwinViewSync : public ::testing::TestWithParam<Kind>
{
};

TEST_P(TwinViewSync, UserActionsShowOnBothSides)
{
    struct Case
    {
        const char* label;
        std::function<void(Twins&)> act;
        std::function<void(Twins&)> check;
        // Stands last with an empty default so that cases needing no setup can leave it out. It
        // runs before the counters are reset, so its changes are not held against the action.
        std::function<void(Twins&)> prepare = [](Twins&) {};
    };
    const Case cases[] = {
        {"the left thumb at row 300", [](Twins& t) { t.left->verticalScrollBar()->setValue(300); },
         [](Twins& t) {
             EXPECT_EQ(t.V(0), 300);
             EXPECT_EQ(t.V(1), 300);
         }},
        {"the right thumb dragged to row 1200",
         [](Twins& t) {
             QScrollBar* bar = t.right->verticalScrollBar();
             // Press, move and release, the steps of a mouse drag, instead of setting the value
             // directly.
             bar->setSliderDown(true);
             bar->setSliderPosition(1200);
             bar->setSliderDown(false);
         },
         [](Twins& t) {
             EXPECT_EQ(t.V(1), 1200);
             EXPECT_EQ(t.V(0), 1200);
         }},
        {"the left horizontal bar",
         [](Twins& t) {
             QScrollBar* bar = t.left->horizontalScrollBar();
             // With a maximum below 2 the half would be 0, and the check would pass without
             // anything having moved.
             ASSERT_GE(bar->maximum(), 2);
             bar->setValue(bar->maximum() / 2);
         },
         [](Twins& t) {
             EXPECT_EQ(t.H(0), t.left->horizontalScrollBar()->maximum() / 2);
             EXPECT_EQ(t.H(1), t.H(0));
         }},
        {"one wheel notch on the left", [](Twins& t) { Wheel(t.left, 1); },
         [](Twins& t) {
             EXPECT_GT(t.V(0), 0);
             EXPECT_EQ(t.V(1), t.V(0));
             EXPECT_EQ(t.changes[0].vertical, 1);
             EXPECT_EQ(t.changes[1].vertical, 1);
         }},
        {"one wheel notch on the right", [](Twins& t) { Wheel(t.right, 1); },
         [](Twins& t) {
             // The bars count in rows, so one notch moves the value by exactly the number of lines
             // set for the application.
             EXPECT_EQ(t.V(0), QApplication::wheelScrollLines());
             EXPECT_EQ(t.V(1), t.V(0));
             EXPECT_EQ(t.changes[0].vertical, 1);
             EXPECT_EQ(t.changes[1].vertical, 1);
         }},
        {"a click on a left row", [](Twins& t) { ClickRow(t.left, 4); },
         [](Twins& t) {
             EXPECT_EQ(t.Current(0), 4);
             EXPECT_EQ(t.Current(1), 4);
             // The other side has to select the row too, not only make it current.
             EXPECT_TRUE(t.right->selectionModel()->isSelected(t.right->currentIndex()));
             EXPECT_EQ(t.changes[1].current, 1);
         }},
        {"Page Down on the right", [](Twins& t) { QTest::keyClick(t.right, Qt::Key_PageDown); },
         [](Twins& t) {
             // The setup clicked row 2, so a larger index proves that the key moved the current
             // row.
             EXPECT_GT(t.Current(1), 2);
             EXPECT_EQ(t.Current(0), t.Current(1));
             EXPECT_EQ(t.V(0), t.V(1));
         },
         [](Twins& t) { ClickRow(t.right, 2); }},
        {"End on the left",
         [](Twins& t) {
             t.left->setFocus();
             QTest::keyClick(t.left, Qt::Key_End);
         },
         [](Twins& t) {
             // The limits fit both kinds: the last index is 1999 in the collapsed trees and 4999
             // in the grids. The top row is lower by about one page of visible rows.
             EXPECT_GT(t.Current(0), 1900);
             EXPECT_EQ(t.Current(1), t.Current(0));
             EXPECT_GT(t.V(0), 1800);
             EXPECT_EQ(t.V(1), t.V(0));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto twins = GetParam().make();
        c.prepare(*twins);
        // Lets delayed work from the setup finish before the counters are reset; the second call
        // below does the same for the action before it is checked.
        QApplication::processEvents();
        for (Changes& changes : twins->changes)
            changes.Reset();
        QSignalSpy common(twins->sync.get(), &KQTwinViewSync::commonRowChanged);
        c.act(*twins);
        QApplication::processEvents();
        c.check(*twins);
        twins->ExpectAtMostOneChangeEach();
        EXPECT_LE(common.count(), 1);
        // Actions that only scroll need not send this signal. If it is sent, it must carry the row
        // that is current after the action.
        if (common.count() == 1) {
            EXPECT_EQ(common.at(0).at(0).toInt(), twins->Current(0));
        }
    }
}

TEST_P(TwinViewSync, ColumnWidthsFollowWhenAsked)
{
    auto t = GetParam().make();
    QHeaderView* left = KQTwinViewSync::ColumnHeader(t->left);
    QHeaderView* right = KQTwinViewSync::ColumnHeader(t->right);
    right->resizeSection(2, 173);
    // Widths are independent until mirroring is switched on, so the left column keeps its 150.
    // After that both directions are tried: 181 from right to left and 60 from left to right.
    EXPECT_EQ(left->sectionSize(2), 150);
    t->sync->SetMirrorColumnWidths(true);
    right->resizeSection(2, 181);
    EXPECT_EQ(left->sectionSize(2), 181);
    left->resizeSection(1, 60);
    EXPECT_EQ(right->sectionSize(1), 60);
}

INSTANTIATE_TEST_SUITE_P(Views, TwinViewSync,
                         ::testing::Values(Kind{"TreeLists", TreeTwins},
                                           Kind{"RecordGrids", GridTwins}),
                         KQ_PARAM_NAME(Kind, name));

TEST(TwinViewSyncTrees, ExpansionShowsOnBothSides)
{
    auto t = TreeTwins();
    auto* left = static_cast<CTreeListCtrl*>(t->left);
    auto* right = static_cast<CTreeListCtrl*>(t->right);
    QSignalSpy expanded(right, &QTreeView::expanded);
    left->Expand(2);
    EXPECT_EQ(expanded.count(), 1);
    EXPECT_TRUE(right->isExpanded(right->IndexOfListIndex(2)));
    // The 2,000 pairs plus the five child rows of the one that was opened.
    EXPECT_EQ(right->VisibleRowCount(), 2005);
    // The row's own record on the right must say it is open as well, not just the view.
    EXPECT_EQ(right->GetModel()->GetRow(right->RowOfListIndex(2))->collapsed, 0);

    // '*' on the right and a collapse on the left, by the view's own keys.
    right->SetItemState(8, KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED, KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED);
    EXPECT_EQ(left->currentIndex().data().toString(), S("dbo.Table0003"));
    QTest::keyClick(right, '*');
    EXPECT_EQ(left->VisibleRowCount(), 2010);
    // Works on the left only because the selection made on the right has made the same row current
    // there. Closing that pair takes its five rows away again, 2010 back to 2005.
    QTest::keyClick(left, Qt::Key_Left);
    EXPECT_EQ(left->VisibleRowCount(), 2005);
    EXPECT_EQ(right->VisibleRowCount(), 2005);

    // After the lists grew both take the same top row at the end.
    QApplication::processEvents();
    // The events are processed first so that the scroll range fits the new row count before its
    // maximum is read.
    left->verticalScrollBar()->setValue(left->verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_EQ(right->verticalScrollBar()->value(), left->verticalScrollBar()->value());
    // The last of 2005 rows, which is the last pair itself because its children are still
    // collapsed.
    EXPECT_EQ(right->IndexOfListIndex(2004).data().toString(), S("dbo.Table1999"));

    right->SetItemState(2004, KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED,
                        KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED);
    QApplication::processEvents();
    kqtest::SaveScreenshot(&t->window, S("twins"), S("CTreeListCtrl"));
}

} // namespace
