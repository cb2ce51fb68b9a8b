// The record grid as a widget: keys, selection notices, tooltips, column sizing, drawing and
// the in-place editors, driven offscreen.

#include "controls/elidedheader.h"
#include "controls/gridcelleditors.h"
#include "controls/listwidths.h"
#include "controls/recordgriddelegate.h"
#include "controls/recordgriddraw.h"
#include "controls/recordlistctrl.h"

#include "support/screenshot.h"
#include "support/trywait.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <thread>

namespace {

// The literals hold characters such as Ω, é and ü, which have to be decoded as UTF-8 to reach the
// grid unchanged.
QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A shown grid in row-store mode with four columns and n rows "r<i>", "a<i>", "b<i>", "c<i>".
std::unique_ptr<CRecordListCtrl> MakeGrid(int rows, int width = 420, int height = 300)
{
    auto grid = std::make_unique<CRecordListCtrl>();
    // The store has to exist before the rows: without one, AddRow returns 0 and adds nothing. The
    // column widths sum up to 80 + 3 * 90 = 350 pixels, so a grid of the default width of 420 has
    // a free strip at its right, which the tooltip test points at.
    grid->SetStorageMode(1, true);
    grid->InsertColumn(0, S("Id"), Qt::AlignLeft, 80);
    grid->InsertColumn(1, S("A"), Qt::AlignLeft, 90);
    grid->InsertColumn(2, S("B"), Qt::AlignRight, 90);
    grid->InsertColumn(3, S("C"), Qt::AlignLeft, 90);
    grid->GetGridModel()->Store().Reserve(rows);
    for (int i = 0; i < rows; ++i) {
        const QString n = QString::number(i);
        const QStringList cells{S("r") + n, S("a") + n, S("b") + n, S("c") + n};
        grid->AddRow(&cells, i, 0, 0);
    }
    // Rows added to the store stay unknown to the view until this call announces them.
    grid->ResetItemCount();
    grid->resize(width, height);
    grid->show();
    // Positions and pictures are dependable once the window is exposed. EXPECT is used because the
    // ASSERT macros return without a value and so cannot stand in a function that returns the
    // grid.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    return grid;
}

// A row counts as shown when a part of its first cell lies in the viewport, so a last row cut off
// by the lower edge passes. The row must exist: an invalid index gives an invalid rectangle and
// the answer is false.
bool RowShown(CRecordListCtrl& grid, int row)
{
    const QRect r = grid.visualRect(grid.model()->index(row, 0));
    return r.isValid() && grid.viewport()->rect().intersects(r);
}

// ----------------------------------------------------------------------------------- keyboard

TEST(RecordListCtrl, KeysMoveOverAllRows)
{
    auto grid = MakeGrid(5000);
    grid->SetItemState(5, KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED, KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED);
    // The current column is set to 1 on purpose. End in a plain table view moves along the row to
    // the last column, while here it must go to the last row and stay in column 1.
    grid->setCurrentIndex(grid->model()->index(5, 1));

    QTest::keyClick(grid.get(), Qt::Key_End);
    EXPECT_EQ(grid->GetSelectedRow(), 4999);
    EXPECT_EQ(grid->currentIndex().column(), 1); // not the last column
    EXPECT_TRUE(RowShown(*grid, 4999));
    EXPECT_TRUE(grid->selectionModel()->isRowSelected(4999, QModelIndex()));

    QTest::keyClick(grid.get(), Qt::Key_Home);
    EXPECT_EQ(grid->GetSelectedRow(), 0);
    EXPECT_TRUE(RowShown(*grid, 0));
    QTest::keyClick(grid.get(), Qt::Key_Up);
    EXPECT_EQ(grid->GetSelectedRow(), 0);

    // A page is as many rows as the grid itself reports, so the test does not depend on the font's
    // row height. From row 0, Page Down must land on row c, and Page Up must lead back to 0. With
    // a page of a single row, the page keys could not be told from the arrow keys.
    const int c = grid->GetCountPerPage();
    ASSERT_GT(c, 1);
    QTest::keyClick(grid.get(), Qt::Key_PageDown);
    EXPECT_EQ(grid->GetSelectedRow(), c);
    QTest::keyClick(grid.get(), Qt::Key_PageUp);
    EXPECT_EQ(grid->GetSelectedRow(), 0);

    // Nine rows follow row 4990, less than the page move asks for, so it is expected to stop at
    // the last row, 4999, instead of leaving the selection where it was. Down on the last row
    // stays there as well.
    grid->SetItemState(4990, KQ_LVIS_SELECTED, KQ_LVIS_SELECTED);
    QTest::keyClick(grid.get(), Qt::Key_PageDown);
    EXPECT_EQ(grid->GetSelectedRow(), 4999);
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(grid->GetSelectedRow(), 4999);
    QTest::keyClick(grid.get(), Qt::Key_Up);
    EXPECT_EQ(grid->GetSelectedRow(), 4998);

    // The End key sent by a caller moves the same way.
    grid->SetItemState(3, KQ_LVIS_SELECTED, KQ_LVIS_SELECTED);
    grid->OnKeyDown(Qt::Key_End);
    EXPECT_EQ(grid->GetSelectedRow(), 4999);
}

// Owners hear of a new current row in two ways, the signal and the callback, and both have to fire
// together. Which moves are told depends on how they came about: a click and a selection from code
// are, a key move is told when the row being left is under edit. The spy's count goes from 1 to 3
// along these steps, so a superfluous notice shows up in the next check.
TEST(RecordListCtrl, CurrentRowNoticesForClicksAndKeys)
{
    auto grid = MakeGrid(5000);
    QSignalSpy spy(grid.get(), &CRecordListCtrl::currentRowChanged);
    std::vector<std::pair<int, int>> callbacks;
    // The callback holds a reference to the local vector. The vector is declared after the grid
    // and so is destroyed first, which means that no notice may come while the grid is being torn
    // down.
    grid->SetSelectionCallback([&](int o, int n, QWidget*) { callbacks.emplace_back(o, n); });

    const int before = grid->currentIndex().row(); // the view may make row 0 current
    const QRect r3 = grid->visualRect(grid->model()->index(3, 2));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r3.center());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toInt(), before);
    EXPECT_EQ(spy[0][1].toInt(), 3);
    ASSERT_EQ(callbacks.size(), 1u);

    // A key move from an ordinary row tells nobody...
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(grid->GetSelectedRow(), 4);
    EXPECT_EQ(spy.count(), 1);
    // ...from a record under edit it does, with absolute rows.
    grid->SetItemData(4, KQ_MARK_EDITING);
    QTest::keyClick(grid.get(), Qt::Key_End);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[1][0].toInt(), 4);
    EXPECT_EQ(spy[1][1].toInt(), 4999);
    EXPECT_EQ(callbacks.size(), 2u);

    // Selecting from code tells the owner too.
    grid->SetItemState(1000, KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED, KQ_LVIS_SELECTED);
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy[2][0].toInt(), 4999);
    EXPECT_EQ(spy[2][1].toInt(), 1000);
    EXPECT_TRUE(RowShown(*grid, 1000));
}

// Without a call of SetStorageMode the grid works as a list with items of its own. Here a key move
// from an ordinary, unmarked row is told, which the row-store grid keeps to itself.
TEST(RecordListCtrl, ListModeKeysAlwaysTell)
{
    CRecordListCtrl grid;
    grid.InsertColumn(0, S("Name"));
    for (int i = 0; i < 5; ++i)
        grid.InsertItem(i, S("item %1").arg(i));
    grid.resize(200, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // Row 1 is selected before the spy exists, so this notice is not counted and the one recorded
    // belongs to the End key.
    grid.SetItemState(1, KQ_LVIS_SELECTED, KQ_LVIS_SELECTED);
    QSignalSpy spy(&grid, &CRecordListCtrl::currentRowChanged);
    QTest::keyClick(&grid, Qt::Key_End);
    EXPECT_EQ(grid.GetSelectedRow(), 4);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toInt(), 1);
    EXPECT_EQ(spy[0][1].toInt(), 4);
}

// The tooltip counts records from 1, so row 205 reads as "Record 206", and a point beside the
// columns gives an empty text. The autosize part goes through the lengths that are treated
// differently: more than 256 characters, 512 and more, and ordinary short texts.
TEST(RecordListCtrl, TooltipAndColumnAutosize)
{
    auto grid = MakeGrid(5000);
    grid->EnsureVisible(205, false);
    const QRect r = grid->visualRect(grid->model()->index(205, 1));
    EXPECT_EQ(grid->GetToolTipText(r.center()), S("Record 206 from 5000"));
    EXPECT_EQ(grid->GetToolTipText(QPoint(400, r.center().y())), QString()); // right of the columns

    // A cell over 256 characters: the column gets twice its caption's width.
    grid->SetItemText(7, 1, QString(300, QChar(u'w')));
    grid->SetColumnWidth(1, KQ_LVSCW_AUTOSIZE);
    const int caption = grid->horizontalHeader()->fontMetrics().horizontalAdvance(S("A"));
    EXPECT_EQ(grid->columnWidth(1), 2 * caption);
    grid->SetColumnWidth(1, KQ_LVSCW_AUTOSIZE_USEHEADER);
    EXPECT_EQ(grid->columnWidth(1), 2 * caption);
    // A column without a caption has no width to double, so the expected 10 pixels are a lower
    // bound that keeps the column visible. The text has 257 characters, the first length above
    // 256.
    grid->InsertColumn(4, QString(), Qt::AlignLeft, 50);
    grid->SetItemText(9, 4, QString(257, QChar(u'v')));
    grid->SetColumnWidth(4, KQ_LVSCW_AUTOSIZE);
    EXPECT_EQ(grid->columnWidth(4), 10);
    // From 512 characters on a cell shows "[Too long data]": the column keeps room for it.
    grid->SetItemText(9, 4, QString(600, QChar(u'v')));
    grid->SetColumnWidth(4, KQ_LVSCW_AUTOSIZE);
    EXPECT_GE(grid->columnWidth(4),
              grid->fontMetrics().horizontalAdvance(QLatin1String(KQ_GRID_TOO_LONG_TEXT)));
    // Ordinary texts size to their content.
    grid->SetColumnWidth(2, KQ_LVSCW_AUTOSIZE);
    // The bounds are loose because the width depends on the font. They tell a width taken from the
    // short texts from the minimum of 10 and from a column blown up by a long text.
    EXPECT_GT(grid->columnWidth(2), 10);
    EXPECT_LT(grid->columnWidth(2), 200);
}

// Takes one grid through the list mode, the row-store mode and back to empty. The same calls, such
// as GetItemData, SetItemText or GetOriginalText, are answered by the list's items first and by
// the store's rows later, and the columns outlive the change of mode.
TEST(RecordListCtrl, FacadeInBothModes)
{
    CRecordListCtrl grid;
    // List mode: the items a report list offers.
    grid.InsertColumn(0, S("Name"));
    grid.InsertColumn(1, S("Value"));
    EXPECT_EQ(grid.AddRow(nullptr, 0, 0, 0), 0); // no row store in list mode
    EXPECT_EQ(grid.InsertItem(0, S("first"), -1, KQ_MARK_DIFFERENT), 0);
    // 40000 characters are more than the 32767 a QLineEdit takes by default, so a limit borrowed
    // from the editor would show up here.
    EXPECT_EQ(grid.SetItemText(0, 1, QString(40000, QChar(u'L'))), 1);
    EXPECT_EQ(grid.GetItemTextPtr(0, 1).size(), 40000); // never cut
    EXPECT_EQ(grid.GetItemData(0), KQ_MARK_DIFFERENT);
    EXPECT_EQ(grid.GetRow(0), nullptr);
    // No original value has been given, so the text of the cell itself is the answer. Further
    // down, after SetRowOriginalValues, the same call gives the key instead.
    EXPECT_EQ(grid.GetOriginalText(0, 0), S("first"));
    EXPECT_EQ(grid.SetCheck(0, true), 1);
    EXPECT_EQ(grid.GetCheck(0), 1);
    EXPECT_EQ(grid.GetRowCount(), 1);
    EXPECT_EQ(grid.JoinColumnText(0, S(";")), QByteArray("first;"));
    // LoadColumnNames takes a copy of the captions as they are now. An index past the two columns
    // gives an empty name.
    grid.LoadColumnNames();
    EXPECT_EQ(grid.GetSavedColumnName(1), S("Value"));
    EXPECT_EQ(grid.GetSavedColumnName(2), QString());

    // Row-store mode keeps the columns and has rows of its own.
    grid.SetStorageMode(1, false);
    EXPECT_EQ(grid.AddRow(nullptr, 0, 0, 0), 0); // mode set without a store
    grid.SetStorageMode(0, false);
    grid.SetStorageMode(1, true);
    EXPECT_EQ(grid.GetColumnCount(), 2);
    const QStringList cells{S("k"), S("")};
    EXPECT_EQ(grid.AddRow(&cells, 0, 0, 0), 1);
    EXPECT_EQ(grid.GetRowCount(), 1);
    grid.ResetItemCount();
    EXPECT_NE(grid.GetRow(0), nullptr);
    // Column 5 lies outside the row, and the answer is a null text, which differs from the empty
    // text of the existing cell in column 1.
    EXPECT_TRUE(grid.GetItemTextPtr(0, 5).isNull());
    // Of the two cells "k" and "", the second is empty, and it now reads as "[Null]".
    EXPECT_EQ(grid.MarkEmptyCellsNull(0), 1);
    EXPECT_EQ(grid.GetItemText(0, 1), S("[Null]"));
    const QStringList keys{S("old key")};
    EXPECT_EQ(grid.SetRowOriginalValues(&keys, 0), 1);
    EXPECT_EQ(grid.GetOriginalText(0, 0), S("old key"));
    EXPECT_EQ(grid.AddBlankRow(KQ_MARK_EDITING, 0), 1);
    EXPECT_EQ(grid.model()->rowCount(), 2);
    // A text into a column past the row's cells pads the row.
    KQRow shortRow;
    const QStringList one{S("only")};
    shortRow.InitFromStrings(&one, 0, 0, 0);
    // Row 1 is the blank row added above. It takes over the single cell of shortRow, so column 1
    // has no cell until SetItemText adds one; the two texts must then stand in their own columns.
    EXPECT_EQ(grid.SetRowCells(1, &shortRow), 1);
    EXPECT_EQ(grid.SetItemText(1, 1, S("second")), 1);
    QStringList texts;
    grid.GetRowTexts(1, &texts);
    EXPECT_EQ(texts, (QStringList{S("only"), S("second")}));

    // The list is handed out by reference, so the name appended here lands in the grid's own list.
    // DeleteAll has to empty it together with rows and columns.
    grid.OwnerColumnNames() << S("ID");
    grid.DeleteAll();
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_EQ(grid.GetColumnCount(), 0);
    EXPECT_TRUE(grid.OwnerColumnNames().isEmpty());
}

// ------------------------------------------------------------------------------------ drawing

struct ColourCase
{
    const char* name;
    KQRowMark mark;
    // These four flags are passed on to markColours in this order: selected row, even row, single
    // colour for both kinds of rows, disabled grid.
    bool selected;
    bool even;
    bool single;
    bool disabled;
    QColor text;
    QColor background; // invalid: the palette's base colour
};

const QColor kEven(242, 249, 255);
const QColor kOdd(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

class MarkColours : public testing::TestWithParam<ColourCase>
{
};

// Calls markColours directly, with no widget and no painting, so a failure points at the table of
// colours and not at the drawing. The test that paints the rows covers the way from that table to
// the screen.
TEST_P(MarkColours, FollowTheMarkTable)
{
    const ColourCase& c = GetParam();
    KQGridViewOptions o;
    o.evenRowColour = kEven;
    o.oddRowColour = QColor(250, 250, 250);
    // A case that expects pure white behind the text gets white odd rows; the others keep the
    // slightly darker 250. QColor compares by value, so kOdd and kWhite count as the same here.
    if (c.background == kOdd)
        o.oddRowColour = kOdd;
    QPalette palette;
    // Two colours no theme is likely to have. A result of (1, 2, 3) or (4, 5, 6) therefore proves
    // that the colour was taken from the palette's base or tooltip base.
    palette.setColor(QPalette::Base, QColor(1, 2, 3));
    palette.setColor(QPalette::ToolTipBase, QColor(4, 5, 6));
    const KQMarkColours got =
        markColours(c.mark, c.selected, c.even, c.single, c.disabled, o, palette);
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.background, c.background);
}

const QColor kRed(255, 50, 50);
const QColor kBlue(30, 40, 255);
const QColor kGrey(50, 50, 50);
const QColor kMagenta(255, 0, 255);
const QColor kGreen(181, 255, 181);
const QColor kOddTest(250, 250, 250);

// Read a line as mark, selected, even, single colour, disabled, then the expected text and
// background. For 111000 the red is the text colour while unselected and moves to the background
// under white text once selected. 777000 has the even shade on odd rows and ignores the selection.
// Marks 1 to 999 are tested at both ends and are green behind black, while 1000, one past them,
// falls back to the colours of an unmarked row.
INSTANTIATE_TEST_SUITE_P(
    Marks, MarkColours,
    testing::Values(
        ColourCase{"Identical_even", 0, false, true, false, false, kBlack, kEven},
        ColourCase{"Identical_odd", 0, false, false, false, false, kBlack, kOddTest},
        ColourCase{"Identical_odd_single_colour", 0, false, false, true, false, kBlack, kEven},
        ColourCase{"Identical_selected", 0, true, true, false, false, kWhite, kGrey},
        ColourCase{"Alternation_off_both_white", 0, false, false, false, false, kBlack, kOdd},
        ColourCase{"Different", 111000, false, false, false, false, kRed, kOddTest},
        ColourCase{"Different_selected", 111000, true, false, false, false, kWhite, kRed},
        ColourCase{"OneSide", 222000, false, true, false, false, kBlue, kEven},
        ColourCase{"OneSide_selected", 222000, true, true, false, false, kWhite, kBlue},
        ColourCase{"Placeholder", 333000, false, false, false, false, kBlue, kOddTest},
        ColourCase{"ShadeA", 444000, false, true, false, false, kBlack, QColor(4, 5, 6)},
        ColourCase{"ShadeC_selected", 666000, true, true, false, false, kWhite, kGrey},
        ColourCase{"ShadeB", 555000, false, false, false, false, kBlack, kWhite},
        ColourCase{"Property_selected", 999993, true, false, false, false, kWhite, kGrey},
        ColourCase{"RecordRow", 777000, false, false, false, false, kBlack, kEven},
        ColourCase{"RecordRow_selected", 777000, true, false, false, false, kBlack, kEven},
        ColourCase{"Grey", 888000, false, false, false, false, QColor(87, 87, 87),
                   QColor(192, 192, 192)},
        ColourCase{"Grey_selected", 888000, true, false, false, false, kWhite, kGrey},
        ColourCase{"Synchronized", 999000, false, true, false, false, kMagenta, kEven},
        ColourCase{"Synchronized_selected", 999000, true, true, false, false, kWhite, kMagenta},
        ColourCase{"Editing", 999990, false, false, false, false, kRed, kOddTest},
        ColourCase{"Editing_selected", 999990, true, false, false, false, kGreen,
                   QColor(160, 160, 160)},
        ColourCase{"Deleted", 999991, false, true, false, false, kBlack, kEven},
        ColourCase{"Deleted_selected", 999991, true, true, false, false, kWhite, kGrey},
        ColourCase{"ListBackground", 999992, false, true, false, false, kBlack, QColor(1, 2, 3)},
        ColourCase{"ListBackground_disabled", 999992, true, true, false, true,
                   QColor(160, 160, 160), QColor(1, 2, 3)},
        ColourCase{"Numbered_1", 1, true, false, false, false, kBlack, kGreen},
        ColourCase{"Numbered_999", 999, false, false, false, false, kBlack, kGreen},
        ColourCase{"Unknown_1000", 1000, false, true, false, false, kBlack, kEven}),
    KQ_PARAM_NAME(ColourCase, name));

// Puts one row per mark into a grid and reads pixels from its picture. The position in the list
// below is the row number, so it also decides between the even and the odd shade: a mark without a
// background of its own must show kEven at 0, 2, 4 and kOddTest at 1, 3, 5.
TEST(RecordListCtrl, RowsArePaintedInTheirMarksColours)
{
    // Declared ahead of the grid, which is given its address, so the options are still there when
    // the grid is destroyed.
    KQGridViewOptions o;
    o.evenRowColour = kEven;
    o.oddRowColour = kOddTest;
    const std::vector<std::pair<KQRowMark, QColor>> rows{
        {0, kEven},
        {KQ_MARK_DIFFERENT, kOddTest},
        {KQ_MARK_THIS_SIDE_ONLY, kEven},
        {999000, kOddTest},
        {555000, kWhite},
        {888000, QColor(192, 192, 192)},
        {5, kGreen},
        {KQ_MARK_EDITING, kOddTest},
        {KQ_MARK_DELETED, kEven},
        {KQ_MARK_RECORD_ROW, kEven}, // on an odd row too
        {KQ_MARK_LIST_BACKGROUND, QColor(11, 12, 13)},
        {KQ_MARK_SHADE_A, QColor(14, 15, 16)}};
    CRecordListCtrl grid;
    QPalette palette = grid.palette();
    palette.setColor(QPalette::Base, QColor(11, 12, 13));
    palette.setColor(QPalette::ToolTipBase, QColor(14, 15, 16));
    grid.setPalette(palette);
    grid.SetViewOptions(&o);
    grid.SetStorageMode(1, true);
    grid.InsertColumn(0, S("a"), Qt::AlignLeft, 60);
    grid.InsertColumn(1, S("b"), Qt::AlignLeft, 120);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QStringList cells{S("x"), S("y")};
        grid.AddRow(&cells, 0, rows[i].first, 0);
    }
    grid.ResetItemCount();
    // The two columns take 180 of the 300 pixels. The strip sampled 40 pixels right of them
    // therefore still lies inside the viewport.
    grid.resize(300, 400);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    const QImage image = grid.viewport()->grab().toImage();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QRect cell = grid.visualRect(grid.model()->index(static_cast<int>(i), 1));
        // Right of the short text inside the cell; the strip right of the last column has the
        // row's plain shade: a mark's colour stays in the cells it marks.
        EXPECT_EQ(image.pixelColor(cell.right() - 3, cell.top() + 1), rows[i].second) << i;
        EXPECT_EQ(image.pixelColor(cell.right() + 40, cell.center().y()),
                  i % 2 == 0 ? kEven : kOddTest)
            << i;
    }
}

// A NULL is drawn in italics, the text "[Null]" upright: the two cells look different, while two
// cells of one kind and text look the same.
TEST(RecordListCtrl, StandInTextsAreDrawnInItalics)
{
    KQGridViewOptions o;
    // Both shades are equal, so that neighbouring rows have the same background and a difference
    // between two pictures can only come from the text.
    o.evenRowColour = o.oddRowColour = QColor(255, 255, 255);
    CRecordListCtrl grid;
    grid.SetViewOptions(&o);
    grid.SetStorageMode(1, true);
    grid.InsertColumn(0, S("a"), Qt::AlignLeft, 60);
    grid.InsertColumn(1, S("b"), Qt::AlignLeft, 120);
    struct Row
    {
        const char* text;
        KQRowCellKind kind;
    };
    // Rows 1 and 2 are twins, the control: if they did not look alike, the differences found
    // between the other pairs would prove nothing about the kind of a cell.
    const Row rows[] = {{"[Null]", KQRowCellKind::Null},
                        {"[Null]", KQRowCellKind::Text},
                        {"[Null]", KQRowCellKind::Text},
                        {"[Binary]", KQRowCellKind::NotRead},
                        {"[Binary]", KQRowCellKind::Text}};
    for (const Row& r : rows) {
        const QStringList cells{S("x"), S("y")};
        grid.AddRow(&cells, 0, 0, 0);
        // GetRowCount includes rows that the view has not been told about, so the row just added
        // can be reached before ResetItemCount.
        grid.GetRow(grid.GetRowCount() - 1)->SetCell(S(r.text), 1, r.kind);
    }
    grid.ResetItemCount();
    grid.resize(300, 300);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    const QImage image = grid.viewport()->grab().toImage();
    const auto cell = [&](int row) {
        // Two pixels are cut off at the top and at the bottom, so the inside of the cells is
        // compared and not their edges.
        const QRect r = grid.visualRect(grid.model()->index(row, 1)).adjusted(0, 2, 0, -2);
        return image.copy(r);
    };
    EXPECT_NE(cell(0), cell(1)) << "a NULL looks like the text [Null]";
    EXPECT_EQ(cell(1), cell(2));
    EXPECT_NE(cell(3), cell(4)) << "a value not read looks like the text [Binary]";
}

TEST(RecordListCtrl, ListModeRowsShowTheirImage)
{
    CRecordListCtrl grid;
    grid.InsertColumn(0, S("Object"), Qt::AlignLeft, 150);
    QPixmap green(16, 16);
    green.fill(QColor(0, 200, 0));
    // The image number of an item is a position in this list. Number 0 is an icon without a
    // picture, number 1 the green square.
    grid.SetSmallImages({QIcon(), QIcon(green)});
    grid.InsertItem(0, S("with image"), 1);
    grid.InsertItem(1, S("without"), 0);
    grid.resize(200, 120);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    const QImage image = grid.viewport()->grab().toImage();
    const QRect first = grid.visualRect(grid.model()->index(0, 0));
    const QRect second = grid.visualRect(grid.model()->index(1, 0));
    // Ten pixels from the left edge lies within the 16 pixel wide icon, at half the height of the
    // row.
    EXPECT_EQ(image.pixelColor(first.left() + 10, first.center().y()), QColor(0, 200, 0));
    EXPECT_NE(image.pixelColor(second.left() + 10, second.center().y()), QColor(0, 200, 0));
}

// Row 2 is marked as deleted and its cell in column 2 is open in the editor. The delegate is then
// asked to paint the four cells of the row one after the other into separate pictures, so what the
// open editor covers on the screen plays no part. The strike line must be there in columns 0, 1
// and 3 and must be left out in column 2.
TEST(RecordListCtrl, DeletedRowIsStruckThroughExceptTheEditedCell)
{
    auto grid = MakeGrid(10);
    grid->SetItemData(2, KQ_MARK_DELETED);
    ASSERT_TRUE(grid->EditCell(grid->model()->index(2, 2)));
    ASSERT_EQ(grid->GetEditColumn(), 2);
    auto* delegate = qobject_cast<RecordGridDelegate*>(grid->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    for (int c = 0; c < 4; ++c) {
        const QModelIndex index = grid->model()->index(2, c);
        // paint is called outside the view, so the option has to be filled by hand with what the
        // view would provide: rectangle, state, font and palette. The rectangle starts at 0, 0
        // because the picture holds just this cell.
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 90, 20);
        option.state = QStyle::State_Enabled;
        option.font = grid->font();
        option.fontMetrics = grid->fontMetrics();
        option.palette = grid->palette();
        QImage image(90, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        delegate->paint(&p, option, index);
        p.end();
        // Text is right-aligned in column 2, left elsewhere: look at the empty side.
        const int x = 40;
        // Row 10 of a 20 pixel high cell is where the strike line runs. It is drawn without
        // smoothing in pure kRed, so an exact comparison is enough.
        const bool red = image.pixelColor(x, 10) == kRed;
        EXPECT_EQ(red, c != 2) << "column " << c;
    }
    // The struck-through line: at half the height of the rectangle.
    QImage image(50, 21, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    const QPen pen(kRed, 1);
    const QRect rect(0, 0, 50, 21);
    CRecordListCtrl::DrawStrikeLine(&p, &pen, &rect);
    // A null pen is accepted. For a height of 21 the line lies at y = 10, with ten rows of pixels
    // above and ten below, and y = 9 must still be white.
    CRecordListCtrl::DrawStrikeLine(&p, nullptr, &rect);
    p.end();
    EXPECT_EQ(image.pixelColor(25, 10), kRed);
    EXPECT_EQ(image.pixelColor(25, 9), kWhite);
}

// One comparison of two record cells and the text colour it must give: black for equal, blue when
// one side is empty or missing, red when both have a value and the values differ.
struct RecordCase
{
    const char* name;
    const char* mine; // null: missing cell
    const char* other;
    int kind;
    bool caseFlag;
    bool trimLeading;
    bool trimTrailing;
    QColor expected;
};

class RecordCells : public testing::TestWithParam<RecordCase>
{
};

TEST_P(RecordCells, AreColouredByTheComparison)
{
    const RecordCase& c = GetParam();
    KQGridViewOptions o;
    // The four flags are set alike, so a case says whether its kind looks at a case flag, but not
    // at which of the four.
    o.caseStructure = o.casePrimaryKey = o.caseIndex = o.caseData = c.caseFlag;
    o.ignoreLeadingSpace = c.trimLeading;
    o.ignoreTrailingSpace = c.trimTrailing;
    const QString a = c.mine ? S(c.mine) : QString();
    const QString b = c.other ? S(c.other) : QString();
    // A missing cell is passed as a null pointer, which is something else than a pointer to an
    // empty text, though both end up blue against "abc".
    EXPECT_EQ(compareRecordCells(c.mine ? &a : nullptr, c.other ? &b : nullptr, c.kind, o),
              c.expected);
}

// The same pair "abc" and "ABC" runs through several kinds: for 0, 1, 2, 4 and 6 it turns red once
// the case flags are on, while kinds 3 and 18 stay black in spite of them. The space cases show
// that the two trim options are independent: ignoring leading space leaves "abc " different from
// "abc". A tab counts as space, as "abc\t " shows.
INSTANTIATE_TEST_SUITE_P(
    Cells, RecordCells,
    testing::Values(
        RecordCase{"Equal", "abc", "abc", 4, false, false, false, kBlack},
        RecordCase{"CaseOnly_kind0_off", "abc", "ABC", 0, false, false, false, kBlack},
        RecordCase{"CaseOnly_kind0_on", "abc", "ABC", 0, true, false, false, kRed},
        RecordCase{"CaseOnly_kind1_on", "abc", "ABC", 1, true, false, false, kRed},
        RecordCase{"CaseOnly_kind2_on", "abc", "ABC", 2, true, false, false, kRed},
        RecordCase{"CaseOnly_kind4_on", "abc", "ABC", 4, true, false, false, kRed},
        RecordCase{"CaseOnly_kind6_on", "abc", "ABC", 6, true, false, false, kRed},
        RecordCase{"CaseOnly_kind6_off", "abc", "ABC", 6, false, false, false, kBlack},
        RecordCase{"CaseOnly_kind3_flag_ignored", "abc", "ABC", 3, true, false, false, kBlack},
        RecordCase{"CaseOnly_kind18_flag_ignored", "abc", "ABC", 18, true, false, false, kBlack},
        RecordCase{"Different", "abc", "abd", 4, false, false, false, kRed},
        RecordCase{"OneSideEmpty", "", "abc", 4, false, false, false, kBlue},
        RecordCase{"OtherSideEmpty", "abc", "", 4, false, false, false, kBlue},
        RecordCase{"MissingCell", nullptr, "abc", 4, false, false, false, kBlue},
        RecordCase{"OtherMissing", "abc", nullptr, 4, false, false, false, kBlue},
        RecordCase{"Leading_not_ignored", "  abc", "abc", 4, false, false, false, kRed},
        RecordCase{"Leading_ignored", "  abc", "abc", 4, false, true, false, kBlack},
        RecordCase{"Trailing_not_ignored", "abc ", "abc", 4, false, true, false, kRed},
        RecordCase{"Trailing_ignored", "abc\t ", "abc", 4, false, false, true, kBlack},
        RecordCase{"QuestionMarks_are_text", "a?c", "a?c", 4, false, false, false, kBlack}),
    KQ_PARAM_NAME(RecordCase, name));

// Record-row cells with their kinds: a NULL against the text "[Null]" differs although the
// texts are equal.
struct KindCase
{
    const char* name;
    const char* mine;
    KQRowCellKind mineKind;
    const char* other;
    KQRowCellKind otherKind;
    // With this option a NULL and an empty text count as equal. It does not touch the text
    // "[Null]", which is an ordinary value of six characters.
    bool nullIsEmpty;
    QColor expected;
};

class RecordCellKinds : public testing::TestWithParam<KindCase>
{
};

TEST_P(RecordCellKinds, DifferentKindsDiffer)
{
    const KindCase& c = GetParam();
    KQGridViewOptions o;
    o.nullIsEmpty = c.nullIsEmpty;
    const QString a = S(c.mine);
    const QString b = S(c.other);
    EXPECT_EQ(compareRecordCells(&a, c.mineKind, &b, c.otherKind, 4, o), c.expected);
    // The order of the two cells does not matter.
    EXPECT_EQ(compareRecordCells(&b, c.otherKind, &a, c.mineKind, 4, o), c.expected);
}

using K = KQRowCellKind;
// The kinds are looked at before the texts: "0AFF" as bytes and "0AFF" as text are red although
// they read the same. A NULL against an empty text is blue, one side having nothing, and turns
// black with nullIsEmpty. A NULL against "abc" is red, not blue, so a NULL does not pass for an
// empty side.
INSTANTIATE_TEST_SUITE_P(
    Cells, RecordCellKinds,
    testing::Values(
        KindCase{"NullAgainstNullText", "[Null]", K::Null, "[Null]", K::Text, false, kRed},
        KindCase{"NullAgainstNullTextWithNullIsEmpty", "[Null]", K::Null, "[Null]", K::Text, true,
                 kRed},
        KindCase{"NullAgainstNull", "[Null]", K::Null, "[Null]", K::Null, false, kBlack},
        KindCase{"NullAgainstEmpty", "[Null]", K::Null, "", K::Text, false, kBlue},
        KindCase{"NullAgainstEmptyWithNullIsEmpty", "[Null]", K::Null, "", K::Text, true, kBlack},
        KindCase{"NullAgainstValue", "[Null]", K::Null, "abc", K::Text, false, kRed},
        KindCase{"BytesAgainstSameHexText", "0AFF", K::Bytes, "0AFF", K::Text, false, kRed},
        KindCase{"BytesAgainstBytes", "0AFF", K::Bytes, "0AFF", K::Bytes, false, kBlack},
        KindCase{"NotReadAgainstBinaryText", "[Binary]", K::NotRead, "[Binary]", K::Text, false,
                 kRed},
        KindCase{"TextsByTheirTexts", "abc", K::Text, "abd", K::Text, false, kRed}),
    KQ_PARAM_NAME(KindCase, name));

// The comparison options keep their switches as int, the grid's options as bool, so both values
// are sent through.
TEST(RecordGridDrawing, NullIsEmptyFromTheComparisonOptions)
{
    for (const int flag : {0, 1}) {
        KQComparisonOptions c;
        c.nDataNullIsEmpty = flag;
        KQGridViewOptions o;
        o.TakeComparisonFlags(c);
        EXPECT_EQ(o.nullIsEmpty, flag != 0);
    }
}

// Sets two of the four case flags and one of the two space flags, so that a flag copied into the
// wrong field would be noticed. The fields not set here keep their defaults, and casePrimaryKey
// and caseData must come out false.
TEST(RecordGridDrawing, OptionsFromTheComparisonOptions)
{
    KQComparisonOptions c;
    c.nStructCaseSensitive = 1;
    c.IndexFlags.nCaseSensitive = 1;
    c.nDataIgnoreLeadingBlanks = 0;
    c.nDataIgnoreTrailingBlanks = 1;
    KQGridViewOptions o;
    o.TakeComparisonFlags(c);
    EXPECT_TRUE(o.caseStructure);
    EXPECT_FALSE(o.casePrimaryKey);
    EXPECT_TRUE(o.caseIndex);
    EXPECT_FALSE(o.caseData);
    EXPECT_FALSE(o.ignoreLeadingSpace);
    EXPECT_TRUE(o.ignoreTrailingSpace);
    // The program-wide options that grids without their own use.
    KQSetGridViewOptions(o);
    EXPECT_TRUE(KQGetGridViewOptions().caseIndex);
    CRecordListCtrl grid;
    EXPECT_TRUE(grid.GetViewOptions().caseIndex);
    KQSetGridViewOptions(KQGridViewOptions());
    EXPECT_FALSE(grid.GetViewOptions().caseIndex);
}

TEST(RecordGridDrawing, LongTextsAndShortening)
{
    EXPECT_EQ(recordCellText(QString(512, QChar(u'x'))).size(), 512);
    EXPECT_EQ(recordCellText(QString(513, QChar(u'x'))), S("[Too long data]"));

    const QFontMetrics metrics(QApplication::font());
    const QString text = S("A rather long text that cannot fit into a narrow column");
    const QString fitted = CRecordListCtrl::FitTextToWidth(metrics, text, 80);
    EXPECT_TRUE(fitted.endsWith(S("...")));
    EXPECT_LE(metrics.horizontalAdvance(fitted), 80);
    // Without its last three characters, the dots, the result must be a beginning of the original
    // text.
    EXPECT_TRUE(text.startsWith(fitted.chopped(3)));
    EXPECT_EQ(CRecordListCtrl::FitTextToWidth(metrics, S("ok"), 80), S("ok"));
    EXPECT_EQ(CRecordListCtrl::FitTextToWidth(metrics, QString(), 0), QString());
    // At least one character stays.
    EXPECT_EQ(CRecordListCtrl::FitTextToWidth(metrics, S("WWWW"), 1), S("W..."));
}

// Record rows take their text colour from a pair of records that is given to the grid separately.
// Column 0 is the caption, so column 1 is judged by cell 0 of the pair and column 2 by cell 1.
// Grid row 0 stands for the first record and row 1 for the second, hence both have black in column
// 1 ("same") and red in column 2 ("red" against "blue").
TEST(RecordListCtrl, RecordRowsCompareTheRecordPair)
{
    KQGridViewOptions o;
    CRecordListCtrl grid;
    grid.SetViewOptions(&o);
    // The kind is passed on to the comparison of the cells, where it chooses which case flag
    // counts.
    grid.SetKind(4);
    grid.SetStorageMode(1, true);
    grid.InsertColumn(0, S("Field"), Qt::AlignLeft, 60);
    grid.InsertColumn(1, S("v1"), Qt::AlignLeft, 120);
    grid.InsertColumn(2, S("v2"), Qt::AlignLeft, 120);
    const QStringList left{S("same"), S("red")};
    const QStringList right{S("same"), S("blue")};
    KQRow a;
    KQRow b;
    a.InitFromStrings(&left, 0, KQ_MARK_DIFFERENT, 0);
    b.InitFromStrings(&right, 0, 0, 0);
    {
        // The grid keeps copies: the rows it was given may go.
        KQRowStore transient;
        transient.AddRow(&left, 0, 0, 0);
        grid.SetRecordPair(transient.GetRow(0), &b);
    }
    const QStringList cells{S("left"), S("x"), S("x")};
    grid.AddRow(&cells, 0, KQ_MARK_RECORD_ROW, 0);
    grid.AddRow(&cells, 1, KQ_MARK_RECORD_ROW, 0);
    grid.ResetItemCount();
    grid.resize(320, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    EXPECT_EQ(grid.GetRecordA()->GetCell(1), S("red"));
    const QImage image = grid.viewport()->grab().toImage();
    // Text is drawn smoothed: count the clearly red pixels of a cell.
    auto redPixels = [&](int row, int column) {
        const QRect r = grid.visualRect(grid.model()->index(row, column));
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The condition adds 1 or 0. Smoothing mixes the red of the letters with the
                // background, so a pixel counts when red is strong and the other two are clearly
                // weaker, instead of matching kRed exactly.
                n += c.red() > 200 && c.green() < 140 && c.blue() < 140;
            }
        return n;
    };
    EXPECT_EQ(redPixels(0, 1), 0); // "same" on both sides: black
    EXPECT_GT(redPixels(0, 2), 0); // "red" against "blue"
    EXPECT_GT(redPixels(1, 2), 0); // "blue" against "red"
    EXPECT_EQ(redPixels(1, 1), 0);
}

// ------------------------------------------------------------------------------------ editing

struct WritableCase
{
    const char* name;
    KQRowMark mark;
    // The column that may be edited in rows without the editing mark; -1 means there is none.
    int editableColumn;
    int editedColumn;
    bool writable;
};

class EditWritability : public testing::TestWithParam<WritableCase>
{
};

// Checks the rule twice, by the static function and by a real edit in the grid. Whether an edit
// may write is settled when the editor opens and shows as its read-only flag. The editor opens in
// both cases, as a viewer if nothing may be written, and its end is announced in both cases, so an
// owner cannot take cellEditEnded as a sign that the cell has changed.
TEST_P(EditWritability, IsDecidedWhenTheEditBegins)
{
    const WritableCase& c = GetParam();
    EXPECT_EQ(CRecordListCtrl::IsEditWritable(c.mark, c.editableColumn, c.editedColumn),
              c.writable);

    // Through the grid: a read-only end leaves the cell as it was, a writable one stores.
    auto grid = MakeGrid(5);
    grid->SetItemData(1, c.mark);
    grid->SetEditableColumn(c.editableColumn);
    QSignalSpy ended(grid.get(), &CRecordListCtrl::cellEditEnded);
    const QString before = grid->GetItemText(1, c.editedColumn);
    ASSERT_TRUE(grid->EditCell(grid->model()->index(1, c.editedColumn)));
    CGridCellEdit* editor = grid->GetCellEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->isReadOnly(), !c.writable);
    // setText works on a read-only line edit too, so even the viewer holds "typed" when it closes,
    // and the old text has to survive that.
    editor->setText(S("typed"));
    // setText clears the modified flag of a QLineEdit. Setting it makes the text count as typed by
    // the user.
    editor->setModified(true);
    QTest::keyClick(editor, Qt::Key_Escape); // Esc too stores a writable edit
    EXPECT_FALSE(grid->IsEditing());
    EXPECT_EQ(grid->GetItemText(1, c.editedColumn), c.writable ? S("typed") : before);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended[0][0].toInt(), 1);
    EXPECT_EQ(ended[0][1].toInt(), c.editedColumn);
}

// Two things make a cell writable: the editing mark on its row, whatever the editable column is,
// or an edited column that equals the editable one. Column 0 is a valid editable column and must
// not be taken for "none", and a deleted row gets no right to write from its mark.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditWritability,
    testing::Values(WritableCase{"Plain_no_editable_column", 0, -1, 1, false},
                    WritableCase{"Editing_row", KQ_MARK_EDITING, -1, 1, true},
                    WritableCase{"Editing_row_other_editable_column", KQ_MARK_EDITING, 3, 1, true},
                    WritableCase{"Editable_column_matches", 0, 2, 2, true},
                    WritableCase{"Editable_column_differs", 0, 2, 1, false},
                    WritableCase{"Editable_column_zero", KQ_MARK_DIFFERENT, 0, 0, true},
                    WritableCase{"Deleted_row", KQ_MARK_DELETED, -1, 0, false}),
    KQ_PARAM_NAME(WritableCase, name));

// An edit can wander along its row: Tab stores the cell, opens the next one and counts as the same
// edit. One cellEditEnded therefore comes at the very end and names column 3, where the edit
// stopped, and not column 1, where it began.
TEST(RecordListCtrl, TabMovesAlongTheRow)
{
    auto grid = MakeGrid(5);
    grid->SetItemData(2, KQ_MARK_EDITING);
    QSignalSpy ended(grid.get(), &CRecordListCtrl::cellEditEnded);
    ASSERT_TRUE(grid->EditCell(grid->model()->index(2, 1)));
    CGridCellEdit* editor = grid->GetCellEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText(S("new a2"));
    editor->setModified(true);

    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(grid->GetItemText(2, 1), S("new a2")); // saved on the way
    EXPECT_EQ(grid->GetEditColumn(), 2);
    // Tab may put another editor in place of the old one, so the pointer is fetched again after
    // it.
    editor = grid->GetCellEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), S("b2"));
    EXPECT_EQ(editor->width(), grid->columnWidth(2));
    EXPECT_EQ(ended.count(), 0); // still the same edit

    // Shift+Tab does not go back: the edit stays in column 2.
    QTest::keyClick(editor, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(grid->GetEditColumn(), 2);
    QTest::keyClick(grid->GetCellEditor(), Qt::Key_Tab);
    EXPECT_EQ(grid->GetEditColumn(), 3);
    QTest::keyClick(grid->GetCellEditor(), Qt::Key_Tab); // the last column: stays
    EXPECT_EQ(grid->GetEditColumn(), 3);
    ASSERT_NE(grid->GetCellEditor(), nullptr);
    EXPECT_EQ(grid->GetCellEditor()->text(), S("c2"));

    QTest::keyClick(grid->GetCellEditor(), Qt::Key_Down); // ends the edit
    EXPECT_FALSE(grid->IsEditing());
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended[0][0].toInt(), 2);
    EXPECT_EQ(ended[0][1].toInt(), 3);
}

// F2 with no row selected does nothing. With row 4 selected it opens column 0, though the current
// cell is in column 2. A right click opens the very cell under the mouse, placed exactly over it.
// The row has no editing mark and no column was made editable, so that editor is a viewer.
TEST(RecordListCtrl, F2AndRightClickOpenCells)
{
    auto grid = MakeGrid(20);
    grid->setFocus();
    QTest::keyClick(grid.get(), Qt::Key_F2);
    EXPECT_FALSE(grid->IsEditing());

    grid->setCurrentIndex(grid->model()->index(4, 2));
    EXPECT_EQ(grid->GetSelectedRow(), 4);
    QTest::keyClick(grid.get(), Qt::Key_F2);
    ASSERT_TRUE(grid->IsEditing());
    EXPECT_EQ(grid->GetEditCell().row(), 4);
    EXPECT_EQ(grid->GetEditColumn(), 0);
    ASSERT_NE(grid->GetCellEditor(), nullptr);
    QTest::keyClick(grid->GetCellEditor(), Qt::Key_Return);
    EXPECT_FALSE(grid->IsEditing());

    const QRect cell = grid->visualRect(grid->model()->index(6, 3));
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, cell.center());
    ASSERT_TRUE(grid->IsEditing());
    EXPECT_EQ(grid->GetEditCell().row(), 6);
    EXPECT_EQ(grid->GetEditColumn(), 3);
    CGridCellEdit* editor = grid->GetCellEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->geometry().left(), cell.left());
    EXPECT_EQ(editor->geometry().top(), cell.top());
    EXPECT_EQ(editor->text(), S("c6"));
    EXPECT_TRUE(editor->isReadOnly());
}

// The edit has to remember its own row. By the time it ends, the view has scrolled to the bottom,
// the current row is 900 and the list has grown to 1300 rows, and still the text must land in row
// 205 and the notice must name 205.
TEST(RecordListCtrl, AnEditEndsInTheRowItBeganIn)
{
    auto grid = MakeGrid(1000);
    grid->SetItemData(205, KQ_MARK_EDITING);
    grid->EnsureVisible(205, false);
    QSignalSpy ended(grid.get(), &CRecordListCtrl::cellEditEnded);
    ASSERT_TRUE(grid->EditCell(grid->model()->index(205, 1)));
    CGridCellEdit* editor = grid->GetCellEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText(S("edited 205"));
    editor->setModified(true);
    // Meanwhile the view scrolls, the focus row moves and rows arrive.
    grid->scrollToBottom();
    // NoUpdate moves the current index and leaves the selection as it is, so this is a pure change
    // of the focus row.
    grid->selectionModel()->setCurrentIndex(grid->model()->index(900, 0),
                                            QItemSelectionModel::NoUpdate);
    for (int i = 0; i < 300; ++i) {
        const QStringList cells{S("late"), S("x"), S("y"), S("z")};
        grid->AddRow(&cells, 1000 + i, 0, 0);
    }
    grid->ResetItemCount();
    QApplication::processEvents();
    // Scrolling may already have closed the editor, and that is allowed. If it is still open,
    // Enter ends it; either way the expectations after this are the same, with exactly one notice.
    if (grid->IsEditing())
        QTest::keyClick(grid->GetCellEditor(), Qt::Key_Return);
    EXPECT_FALSE(grid->IsEditing());
    EXPECT_EQ(grid->GetItemText(205, 1), S("edited 205"));
    EXPECT_EQ(grid->GetItemText(900, 1), S("a900"));
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended[0][0].toInt(), 205);
    EXPECT_EQ(ended[0][1].toInt(), 1);
}

TEST(RecordListCtrl, CopyAllAndPasteOfTheCellEditor)
{
    auto grid = MakeGrid(5);
    const QString longText = QString(599, QChar(u'q')) + S("Ω");
    grid->SetItemText(3, 2, longText);
    ASSERT_TRUE(grid->EditCell(grid->model()->index(3, 2)));
    CGridCellEdit* editor = grid->GetCellEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), S("[Too long data]"));
    // The caller owns the menu that is returned, so it is held in a unique_ptr.
    std::unique_ptr<QMenu> menu(editor->CreateContextMenu());
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), S("Copy All to Clipboard"));
    EXPECT_EQ(menu->actions()[0]->data().toInt(), 9014);
    EXPECT_EQ(menu->actions()[1]->text(), S("Paste"));
    EXPECT_FALSE(menu->actions()[1]->isEnabled()); // read-only editor
    // The line shows "[Too long data]" at this moment, so the 600 characters must come from the
    // cell and not from the editor's text.
    menu->actions()[0]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().size(), 600);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), longText);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(grid->GetItemText(3, 2), longText);

    // A writable edit of a long cell that leaves the placeholder alone keeps the text too.
    grid->SetItemData(3, KQ_MARK_EDITING);
    ASSERT_TRUE(grid->EditCell(grid->model()->index(3, 2)));
    editor = grid->GetCellEditor();
    std::unique_ptr<QMenu> writableMenu(editor->CreateContextMenu());
    EXPECT_TRUE(writableMenu->actions()[1]->isEnabled());
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(grid->GetItemText(3, 2), longText);

    // A short cell copies the editor's text.
    ASSERT_TRUE(grid->EditCell(grid->model()->index(1, 1)));
    grid->GetCellEditor()->CopyAllToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), S("a1"));
}

// A writable edit of a cell of any length holds the whole value and writes what the user made
// of it; an untouched cell keeps its value and its kind. (Every end of a writable edit stores,
// Esc included.)
struct LongEditCase
{
    const char* name;
    int length; // characters of the value; 0: the cell is a NULL
    bool writable;
    std::function<void(CGridCellEdit*)> keys;
    Qt::Key end;
    std::function<QString(const QString&)> expected;
    KQRowCellKind kind;
};

// gtest finds this through the argument's type and prints the name; otherwise it would dump the
// bytes of the struct with its two functions.
void PrintTo(const LongEditCase& c, std::ostream* os)
{
    *os << c.name;
}

class LongCellEdit : public testing::TestWithParam<LongEditCase>
{
};

// Makes a value whose parts can be told apart, so a lost or doubled piece changes the text. The
// digits run from 0 to 9 again and again, and after i = 0, 61, 122 and so on "é " follows: a
// length of 10 gives "0é 1234567". One step can add three characters and overshoot, hence the
// truncate. A length of 0 gives an empty text.
QString LongValue(int length)
{
    QString v;
    for (int i = 0; v.size() < length; ++i)
        v += QString::number(i % 10) + (i % 61 == 0 ? S("é ") : S(""));
    v.truncate(length);
    return v;
}

// Opens the cell at row 2, column 1, lets the case press its keys, ends the edit with the case's
// last key and compares text and kind with what the case expects. The expected text is computed
// from the value, so a case of 40000 characters needs no long literal.
TEST_P(LongCellEdit, StoresTheWholeValueAsEdited)
{
    const LongEditCase& c = GetParam();
    auto grid = MakeGrid(5);
    const bool null = c.length == 0;
    const QString value = null ? S("[Null]") : LongValue(c.length);
    // Written straight into the row, because SetCell takes a kind, and a NULL has to differ from
    // the text "[Null]" by just that.
    grid->GetRow(2)->SetCell(value, 1, null ? KQRowCellKind::Null : KQRowCellKind::Text);
    if (c.writable)
        grid->SetItemData(2, KQ_MARK_EDITING);
    ASSERT_TRUE(grid->EditCell(grid->model()->index(2, 1)));
    CGridCellEdit* editor = grid->GetCellEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->isReadOnly(), !c.writable);
    // The stand-in of a long value is for read-only viewers only.
    EXPECT_EQ(editor->text(), !c.writable && c.length >= 512 ? S("[Too long data]") : value);
    c.keys(editor);
    QTest::keyClick(editor, c.end);
    EXPECT_FALSE(grid->IsEditing());
    EXPECT_EQ(grid->GetItemText(2, 1), c.expected(value));
    // The text alone cannot tell an untouched NULL from the typed text "[Null]". The kind must
    // stay Null in the first case and become Text once something else was typed.
    EXPECT_EQ(grid->GetRow(2)->GetCellKind(1), c.kind);
}

// The editor opens with its whole text selected, so typing at once would replace the value. End
// drops the selection and puts the cursor behind the last character.
void TypeAtEnd(CGridCellEdit* e, const char* text)
{
    QTest::keyClick(e, Qt::Key_End);
    QTest::keyClicks(e, S(text));
}

// The cases differ in what happens to the selection the editor opens with: Home and End drop it,
// so that x lands in front and " more" behind, and Delete after Home removes one character,
// leaving 599. 40000 is more than the 32767 characters a QLineEdit takes by default, so the stored
// value must not be cut there. Escape is tested with and without changes and stores like Enter.
INSTANTIATE_TEST_SUITE_P(
    Cases, LongCellEdit,
    testing::Values(
        LongEditCase{"EndThenText", 600, true, [](CGridCellEdit* e) { TypeAtEnd(e, " more"); },
                     Qt::Key_Return, [](const QString& v) { return v + S(" more"); },
                     KQRowCellKind::Text},
        LongEditCase{"HomeThenText", 600, true,
                     [](CGridCellEdit* e) {
                         QTest::keyClick(e, Qt::Key_Home);
                         QTest::keyClicks(e, S("x"));
                     },
                     Qt::Key_Return, [](const QString& v) { return S("x") + v; },
                     KQRowCellKind::Text},
        LongEditCase{"HomeThenDelete", 600, true,
                     [](CGridCellEdit* e) {
                         QTest::keyClick(e, Qt::Key_Home);
                         QTest::keyClick(e, Qt::Key_Delete);
                     },
                     Qt::Key_Return, [](const QString& v) { return v.mid(1); },
                     KQRowCellKind::Text},
        LongEditCase{"EscAfterTyping", 600, true, [](CGridCellEdit* e) { TypeAtEnd(e, "!"); },
                     Qt::Key_Escape, [](const QString& v) { return v + S("!"); },
                     KQRowCellKind::Text},
        LongEditCase{"EscUnchanged", 600, true, [](CGridCellEdit*) {}, Qt::Key_Escape,
                     [](const QString& v) { return v; }, KQRowCellKind::Text},
        LongEditCase{"EnterUnchanged", 600, true, [](CGridCellEdit*) {}, Qt::Key_Return,
                     [](const QString& v) { return v; }, KQRowCellKind::Text},
        LongEditCase{"LongerThanALineEditHolds", 40000, true,
                     [](CGridCellEdit* e) { TypeAtEnd(e, "z"); }, Qt::Key_Return,
                     [](const QString& v) { return v + S("z"); }, KQRowCellKind::Text},
        LongEditCase{"NullUnchanged", 0, true, [](CGridCellEdit*) {}, Qt::Key_Return,
                     [](const QString& v) { return v; }, KQRowCellKind::Null},
        LongEditCase{"NullTypedOver", 0, true,
                     [](CGridCellEdit* e) {
                         QTest::keyClick(e, Qt::Key_End);
                         // "[Null]" has six characters, so six Backspaces from the end clear the
                         // line before the 0 is typed.
                         for (int i = 0; i < 6; ++i)
                             QTest::keyClick(e, Qt::Key_Backspace);
                         QTest::keyClicks(e, S("0"));
                     },
                     Qt::Key_Return, [](const QString&) { return S("0"); }, KQRowCellKind::Text},
        LongEditCase{"ReadOnlyViewer", 600, false, [](CGridCellEdit* e) { TypeAtEnd(e, "x"); },
                     Qt::Key_Return, [](const QString& v) { return v; }, KQRowCellKind::Text}),
    KQ_PARAM_NAME(LongEditCase, name));

// Ctrl+C in the editor of a long cell (shown as its stand-in, read-only or held) copies the
// whole value, not "[Too long data]".
TEST(RecordListCtrl, CtrlCInTheEditorOfALongCellCopiesTheWholeValue)
{
    auto grid = MakeGrid(5);
    const QString value = LongValue(600);
    grid->GetRow(2)->SetCell(value, 1, KQRowCellKind::Text);
    ASSERT_TRUE(grid->EditCell(grid->model()->index(2, 1)));
    CGridCellEdit* editor = grid->GetCellEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->text(), S("[Too long data]"));
    // A known text on the clipboard first, so that a copy which does nothing fails instead of
    // finding an old value.
    QGuiApplication::clipboard()->setText(S("before"));
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), value);
}

// A 10 MB paste into a writable cell (a new record's) is held beside the line, never laid out
// in it (that froze the window for seconds and took hundreds of megabytes), copied whole by
// Ctrl+C and stored whole; typing over it starts a new value.
TEST(RecordListCtrl, ALargePasteIsHeldBesideTheLineAndStoredWhole)
{
    auto grid = MakeGrid(5);
    grid->SetItemData(2, KQ_MARK_EDITING);
    const QString big = LongValue(10 * 1024 * 1024);
    QGuiApplication::clipboard()->setText(big);
    ASSERT_TRUE(grid->EditCell(grid->model()->index(2, 1)));
    CGridCellEdit* editor = grid->GetCellEditor();
    ASSERT_NE(editor, nullptr);
    // Drops the selection the editor opened with, so the paste goes behind "a2" instead of
    // replacing it.
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    // The line itself must hold something short while the value has more than ten million
    // characters. Its text is therefore not the value, and code that needs the value must not read
    // it from there.
    EXPECT_LT(editor->text().size(), 1000);
    QGuiApplication::clipboard()->setText(S("before"));
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    // The two characters more are the "a2" that stood in the cell before the paste.
    EXPECT_EQ(QGuiApplication::clipboard()->text().size(), big.size() + 2);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(grid->GetItemText(2, 1), S("a2") + big);

    // Typed over, the held value gives way to the typed one.
    QGuiApplication::clipboard()->setText(big);
    ASSERT_TRUE(grid->EditCell(grid->model()->index(2, 2)));
    editor = grid->GetCellEditor();
    ASSERT_NE(editor, nullptr);
    // No End this time: the paste goes over the selected "b2". The x typed next must replace the
    // held value as a whole, so the cell ends up with "x" alone.
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClicks(editor, S("x"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(grid->GetItemText(2, 2), S("x"));
}

// The list opens high enough for nine choices, while twelve need a scroll bar.
struct ComboCase
{
    const char* name;
    int choices;
    bool scrollBar;
};

class CellCombo : public testing::TestWithParam<ComboCase>
{
};

// The list opens on the entry that equals the cell's text. Opening and closing may take a turn of
// the event loop, so the test waits for the visible list and later for the combo box to be gone
// from the viewport.
TEST_P(CellCombo, ShowsItsChoices)
{
    auto grid = MakeGrid(5);
    QStringList choices;
    for (int i = 0; i < GetParam().choices; ++i)
        choices << S("choice %1").arg(i);
    grid->SetItemText(1, 2, S("choice 2"));
    CGridCellCombo* combo = grid->ShowCellCombo(1, 2, &choices);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), S("choice 2"));
    EXPECT_EQ(combo->count(), GetParam().choices);
    KQ_TRY_EXPECT_TRUE(combo->view()->isVisible());
    EXPECT_EQ(combo->view()->verticalScrollBar()->isVisible(), GetParam().scrollBar);
    combo->hidePopup();
    KQ_TRY_EXPECT_TRUE(!grid->viewport()->findChild<CGridCellCombo*>());
    // The grid has five rows, so row 99 names no cell, and the answer is null instead of a list
    // without an owner.
    EXPECT_EQ(grid->ShowCellCombo(99, 0, &choices), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Counts, CellCombo,
                         testing::Values(ComboCase{"Nine", 9, false},
                                         ComboCase{"Twelve", 12, true}),
                         KQ_PARAM_NAME(ComboCase, name));

// Goes through the ways a choice list ends, counting notices on one spy. Enter and a click write
// the entry and announce the cell; Esc writes nothing but announces it too; a list with no
// selected entry closes silently. The count after the four parts is 1, 2, 3 and 3.
TEST(RecordListCtrl, ComboEnterClickAndEsc)
{
    auto grid = MakeGrid(5);
    const QStringList choices{S("one"), S("two"), S("three")};
    QSignalSpy ended(grid.get(), &CRecordListCtrl::cellEditEnded);

    // Enter takes the highlighted entry.
    grid->SetItemText(0, 1, S("one"));
    CGridCellCombo* combo = grid->ShowCellCombo(0, 1, &choices);
    ASSERT_NE(combo, nullptr);
    KQ_TRY_EXPECT_TRUE(combo->view()->isVisible());
    // Moves the highlight without choosing, as the arrow keys would. Entry 1 is "two".
    combo->view()->setCurrentIndex(combo->model()->index(1, 0));
    QTest::keyClick(combo->view(), Qt::Key_Return);
    KQ_TRY_EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(grid->GetItemText(0, 1), S("two"));
    EXPECT_EQ(ended[0][0].toInt(), 0);
    EXPECT_EQ(ended[0][1].toInt(), 1);

    // A click takes the clicked entry.
    combo = grid->ShowCellCombo(2, 3, &choices);
    ASSERT_NE(combo, nullptr);
    KQ_TRY_EXPECT_TRUE(combo->view()->isVisible());
    const QRect third = combo->view()->visualRect(combo->model()->index(2, 0));
    // The click goes to the viewport of the list, since visualRect answers in the viewport's
    // coordinates.
    QTest::mouseClick(combo->view()->viewport(), Qt::LeftButton, {}, third.center());
    KQ_TRY_EXPECT_EQ(ended.count(), 2);
    EXPECT_EQ(grid->GetItemText(2, 3), S("three"));

    // Esc keeps the cell and still says which cell it was.
    grid->SetItemText(4, 2, S("one"));
    combo = grid->ShowCellCombo(4, 2, &choices);
    ASSERT_NE(combo, nullptr);
    KQ_TRY_EXPECT_TRUE(combo->view()->isVisible());
    // "three" is highlighted when Esc is pressed, so the unchanged "one" shows that Esc ignores
    // the highlight.
    combo->view()->setCurrentIndex(combo->model()->index(2, 0));
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    KQ_TRY_EXPECT_EQ(ended.count(), 3);
    EXPECT_EQ(grid->GetItemText(4, 2), S("one"));
    EXPECT_EQ(ended[2][0].toInt(), 4);

    // Without any selected entry nothing is written and nobody is told.
    grid->SetItemText(3, 2, S("not a choice"));
    combo = grid->ShowCellCombo(3, 2, &choices);
    ASSERT_NE(combo, nullptr);
    KQ_TRY_EXPECT_TRUE(combo->view()->isVisible());
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    KQ_TRY_EXPECT_TRUE(!grid->viewport()->findChild<CGridCellCombo*>());
    EXPECT_EQ(ended.count(), 3);
    EXPECT_EQ(grid->GetItemText(3, 2), S("not a choice"));
}

// The wizards open a cell's list on the press of a click (KQWatchPairListClicks). A normal
// click, a press held a moment, and a click that comes through the window system (where the open
// list takes the release) leave the list open; a second click picks an entry.
struct OpeningClickCase
{
    const char* name;
    // True sends the events to the window, so that Qt itself finds the widget which gets them, an
    // open popup first. False sends them straight to the given widget, past that search.
    bool throughWindowSystem;
    int holdMs;
};

class CellComboOpeningClick : public testing::TestWithParam<OpeningClickCase>
{
};

// The list opens on the press, so the release of the same click reaches a list that is already
// open and must neither choose an entry nor close it. The test splits the click into press,
// optional wait and release, checks that the same combo box is still there, and then picks "three"
// with a second click.
TEST_P(CellComboOpeningClick, LeavesTheListOpenUntilTheNextClick)
{
    const OpeningClickCase& c = GetParam();
    auto grid = MakeGrid(5);
    const QStringList choices{S("one"), S("two"), S("three")};
    KQWatchPairListClicks(grid.get(), [&](int row, int column) {
        // The callback may report a row below 0, where there is no cell to open a list for.
        if (row >= 0)
            grid->ShowCellCombo(row, column, &choices);
    });
    QSignalSpy ended(grid.get(), &CRecordListCtrl::cellEditEnded);
    const QPoint cell = grid->visualRect(grid->model()->index(2, 1)).center();
    QWindow* window = grid->windowHandle();
    // The grid is its own top-level window, so a position inside it is also a position inside the
    // window.
    const QPoint inWindow = grid->viewport()->mapTo(grid.get(), cell);
    if (c.throughWindowSystem)
        QTest::mousePress(window, Qt::LeftButton, {}, inWindow);
    else
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, cell);
    // Looked up without waiting: the combo box has to exist when the press returns. Its list may
    // become visible a little later.
    auto* combo = grid->viewport()->findChild<CGridCellCombo*>();
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->view()->isVisible(); }));
    if (c.holdMs > 0)
        QTest::qWait(c.holdMs);
    if (c.throughWindowSystem)
        QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow);
    else
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cell);
    // Leaves time for events that were posted by the release. Without the pause, a list that
    // closes a moment later would still count as open.
    QTest::qWait(50);
    ASSERT_EQ(grid->viewport()->findChild<CGridCellCombo*>(), combo);
    EXPECT_TRUE(combo->view()->isVisible());
    EXPECT_EQ(ended.count(), 0);

    // The second click, on "three", picks it.
    QWidget* list = combo->view()->viewport();
    const QPoint third = combo->view()->visualRect(combo->model()->index(2, 0)).center();
    if (c.throughWindowSystem) {
        // The open list lives in a window of its own, so a click through the window system has to
        // go to that window, in its coordinates.
        QWidget* popup = list->window();
        ASSERT_NE(popup->windowHandle(), nullptr);
        QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {}, list->mapTo(popup, third));
    } else {
        QTest::mouseClick(list, Qt::LeftButton, {}, third);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }));
    EXPECT_EQ(grid->GetItemText(2, 1), S("three"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !grid->viewport()->findChild<CGridCellCombo*>(); }));
}

INSTANTIATE_TEST_SUITE_P(Clicks, CellComboOpeningClick,
                         testing::Values(OpeningClickCase{"PressAndRelease", false, 0},
                                         OpeningClickCase{"ThroughTheWindowSystem", true, 0},
                                         OpeningClickCase{"HeldThroughTheWindowSystem", true, 150}),
                         KQ_PARAM_NAME(OpeningClickCase, name));

// The choice list follows its cell: a row inserted above while the list is open moves the write
// with it, and a cell that is gone gets nothing.
TEST(RecordListCtrl, ChoiceLandsInItsRowAfterAnInsert)
{
    CRecordListCtrl grid;
    grid.InsertColumn(0, S("Name"));
    grid.InsertColumn(1, S("Type"), Qt::AlignLeft, 120);
    for (int i = 0; i < 5; ++i) {
        grid.InsertItem(i, S("item %1").arg(i));
        grid.SetItemText(i, 1, S("old %1").arg(i));
    }
    grid.resize(300, 250);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    const QStringList choices{S("one"), S("two"), S("three")};
    QSignalSpy ended(&grid, &CRecordListCtrl::cellEditEnded);

    CGridCellCombo* combo = grid.ShowCellCombo(2, 1, &choices);
    ASSERT_NE(combo, nullptr);
    KQ_TRY_EXPECT_TRUE(combo->view()->isVisible());
    grid.InsertItem(0, S("inserted"));
    // Inserting at row 0 moves the cell from row 2 to row 3, and the combo box has to follow. The
    // old row number would write into row 2, which now holds the former row 1; its "old 1" is
    // checked below.
    EXPECT_EQ(combo->GetItem(), 3);
    combo->view()->setCurrentIndex(combo->model()->index(1, 0));
    QTest::keyClick(combo->view(), Qt::Key_Return);
    KQ_TRY_EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(grid.GetItemText(3, 0), S("item 2"));
    EXPECT_EQ(grid.GetItemText(3, 1), S("two"));
    EXPECT_EQ(grid.GetItemText(2, 1), S("old 1"));
    EXPECT_EQ(ended[0][0].toInt(), 3);
    EXPECT_EQ(ended[0][1].toInt(), 1);

    // The row goes while the list is open: no row is written.
    combo = grid.ShowCellCombo(4, 1, &choices);
    ASSERT_NE(combo, nullptr);
    KQ_TRY_EXPECT_TRUE(combo->view()->isVisible());
    grid.DeleteItem(4);
    // -1 says that the cell is gone. The list stays open and takes Enter, but nothing is written
    // and nobody is told, so the count remains 1.
    EXPECT_EQ(combo->GetItem(), -1);
    combo->view()->setCurrentIndex(combo->model()->index(0, 0));
    QTest::keyClick(combo->view(), Qt::Key_Return);
    KQ_TRY_EXPECT_TRUE(!grid.viewport()->findChild<CGridCellCombo*>());
    EXPECT_EQ(ended.count(), 1);
    for (int i = 0; i < grid.GetRowCount(); ++i)
        EXPECT_NE(grid.GetItemText(i, 1), S("one")) << i;
}

// ------------------------------------------------------------------------------------ header

struct HeaderCase
{
    const char* name;
    int storageMode;
};

// Makes gtest print the case's name instead of the bytes of the struct.
void PrintTo(const HeaderCase& c, std::ostream* os)
{
    *os << c.name;
}

class GridHeader : public testing::TestWithParam<HeaderCase>
{
};

// Runs the same table through both storage modes and checks what a user sees of the header:
// captions, widths, a height that holds the font, and something drawn in each of the four
// sections. The two modes are filled by different calls, yet have to look the same from the
// header's side.
TEST_P(GridHeader, ShowsItsCaptionsAtTheFontsHeight)
{
    CRecordListCtrl grid;
    grid.SetStorageMode(GetParam().storageMode, true);
    const QStringList captions{S("Id"), S("Name"), S("Amount"), S("Comment")};
    const int widths[] = {60, 120, 90, 150};
    for (int c = 0; c < 4; ++c)
        grid.InsertColumn(c, captions[c], c == 2 ? Qt::AlignRight : Qt::AlignLeft, widths[c]);
    for (int r = 0; r < 6; ++r) {
        const QStringList cells{QString::number(r + 1), S("Zürich %1").arg(r),
                                QString::number(r * 12.5, 'f', 2), S("note")};
        if (GetParam().storageMode == 1) {
            grid.AddRow(&cells, r, r == 2 ? KQ_MARK_DIFFERENT : 0, 0);
        } else {
            // In list mode InsertItem makes the row with its first cell, so the remaining cells
            // are set one by one from column 1 on. In row-store mode AddRow takes the four cells
            // at once.
            grid.InsertItem(r, cells[0], -1, r == 2 ? KQ_MARK_DIFFERENT : 0);
            for (int c = 1; c < 4; ++c)
                grid.SetItemText(r, c, cells[c]);
        }
    }
    grid.ResetItemCount();
    grid.resize(460, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

    QHeaderView* header = grid.horizontalHeader();
    EXPECT_TRUE(header->isVisible());
    ASSERT_EQ(header->count(), 4);
    EXPECT_GE(header->sizeHint().height(), header->fontMetrics().height());
    EXPECT_GE(header->height(), header->fontMetrics().height());
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(grid.GetColumnName(c), captions[c]);
        EXPECT_EQ(header->sectionSize(c), widths[c]) << c;
    }
    // The first row sits below the header, and the header shows something in each section.
    EXPECT_GE(grid.viewport()->geometry().top(), header->fontMetrics().height());
    const QImage picture = header->grab().toImage();
    for (int c = 0; c < 4; ++c) {
        const int x = header->sectionViewportPosition(c);
        // An empty section would show little more than its background and an edge. More than two
        // colours therefore means that the caption was drawn, its smoothed letters bringing in
        // further shades.
        std::set<QRgb> colours;
        for (int y = 0; y < picture.height(); ++y)
            for (int dx = 0; dx < widths[c] - 1; ++dx)
                colours.insert(picture.pixel(x + dx, y));
        EXPECT_GT(colours.size(), 2u) << "section " << c;
    }
    kqtest::SaveScreenshot(&grid, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Modes, GridHeader,
                         testing::Values(HeaderCase{"list", 0}, HeaderCase{"rowstore", 1}),
                         KQ_PARAM_NAME(HeaderCase, name));

// ------------------------------------------------------------------------------------ threads

TEST(RecordListCtrl, ReaderBatchesArriveWhileTheViewScrolls)
{
    // 200000 rows in batches of 5000 make 40 appends, enough for scrolling and painting to fall
    // between them.
    constexpr int kRows = 200000;
    constexpr int kBatch = 5000;
    auto grid = MakeGrid(0);
    QAbstractItemModelTester tester(grid->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    RecordGridModel* model = grid->GetGridModel();
    std::atomic<bool> done{false};
    std::thread reader([&] {
        for (int start = 0; start < kRows; start += kBatch) {
            // Shared ownership keeps the batch alive after this turn of the loop, until the queued
            // call has run. The reader does not touch it again after posting it.
            auto batch = std::make_shared<KQRowStore>();
            batch->Reserve(kBatch);
            for (int i = start; i < start + kBatch; ++i) {
                const QString n = QString::number(i);
                const QStringList cells{n, S("a") + n, S("b") + n, S("c") + n};
                batch->AddRow(&cells, i, i % 7 == 0 ? KQ_MARK_DIFFERENT : 0, 0);
            }
            // The queued call runs in the thread the model lives in, between two events of the
            // view. The reader thread thus never changes the model itself, which no lock protects
            // here; a direct call of appendBatch would change rows in the middle of a repaint.
            QMetaObject::invokeMethod(
                model, [model, batch] { model->appendBatch(std::move(*batch)); },
                Qt::QueuedConnection);
        }
        done = true;
    });
    // A fixed seed makes the order of the positions the same in each run.
    std::mt19937 random(7);
    // done is set when the last batch has been posted, which may be before it has been appended.
    // Both conditions are needed: the flag alone could end the loop with batches still in the
    // queue.
    while (!done || model->rowCount() < kRows) {
        QApplication::processEvents();
        const int n = model->rowCount();
        // The first batch may not have arrived yet, and a remainder by 0 is undefined.
        if (n > 0) {
            grid->scrollTo(model->index(static_cast<int>(random() % n), 1));
            grid->viewport()->repaint();
        }
    }
    reader.join();
    QApplication::processEvents();
    ASSERT_EQ(model->rowCount(), kRows);
    ASSERT_EQ(grid->GetRowCount(), kRows);
    // Checks the rows one by one, so a batch that was lost, doubled or appended out of order shows
    // up at the first wrong number. The marks were set from the row number, 0, 7, 14 and so on,
    // and must have travelled with their rows.
    for (int i = 0; i < kRows; ++i) {
        const KQRow* r = grid->GetRow(i);
        ASSERT_EQ(r->GetNumber(), i);
        ASSERT_EQ(r->GetCell(0), QString::number(i));
        ASSERT_EQ(r->GetCell(3), S("c") + QString::number(i));
        ASSERT_EQ(r->GetData(), i % 7 == 0 ? KQ_MARK_DIFFERENT : 0);
    }
}

// Compares two pictures of the same grid, taken before and after the watermark is switched on, so
// the test need not know what is drawn. Three rows in 200 pixels of height leave the lower right
// corner free of cells.
TEST(RecordListCtrl, Watermark)
{
    auto grid = MakeGrid(3, 300, 200);
    const QImage plain = grid->viewport()->grab().toImage();
    grid->SetWatermark(true);
    const QImage marked = grid->viewport()->grab().toImage();
    // Something is drawn in the lower right corner and nowhere near the top left.
    bool changedCorner = false;
    // Looks at a strip 110 pixels wide and 25 high that ends 10 pixels short of the right edge.
    // One changed pixel is enough.
    for (int y = marked.height() - 25; y < marked.height(); ++y)
        for (int x = marked.width() - 120; x < marked.width() - 10; ++x)
            changedCorner |= marked.pixel(x, y) != plain.pixel(x, y);
    EXPECT_TRUE(changedCorner);
    EXPECT_EQ(marked.pixel(2, 2), plain.pixel(2, 2));
}

} // namespace

// The in-place viewer over a cell whose text is wider than the cell opens showing the start of
// its text, the whole text selected (it opened scrolled to its end: "oo long data]").
TEST(RecordListCtrl, CellViewerOpensAtTheStartOfItsText)
{
    // A viewer and a writable editor are opened on the same text, since both have to start with
    // its beginning in view.
    for (const bool writable : {false, true}) {
        SCOPED_TRACE(writable ? "writable" : "read-only");
        auto grid = MakeGrid(3);
        const QString text = S("The start of a value far wider than its cell [too long data]");
        grid->SetItemText(1, 1, text);
        if (writable)
            grid->SetItemData(1, KQ_MARK_EDITING);
        ASSERT_TRUE(grid->EditCell(grid->model()->index(1, 1)));
        CGridCellEdit* editor = grid->GetCellEditor();
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
        EXPECT_EQ(editor->isReadOnly(), !writable);
        EXPECT_EQ(editor->text(), text);
        // Cursor at 0 and everything selected means that the selection was made backwards, from
        // the end to the start. Selected forwards, the cursor would stand behind the last
        // character and the line would scroll there.
        EXPECT_EQ(editor->cursorPosition(), 0);
        EXPECT_EQ(editor->selectedText(), text);
        // The cursor (at the start) is drawn at the editor's left edge: nothing scrolled out.
        EXPECT_LT(editor->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 8);
        kqtest::SaveScreenshot(grid.get(), writable ? S("cell-editor") : S("cell-viewer"),
                               S("CRecordListCtrl"));
        QTest::keyClick(editor, Qt::Key_Escape);
    }
}

// A header text wider than its column ends in "..." and shows whole as the column's tooltip
// ("llow Nul" was drawn, cut at both ends); a text that fits has no tooltip of its own.
TEST(RecordListCtrl, NarrowHeadersAreShortenedWithTheirTextAsTooltip)
{
    CRecordListCtrl grid;
    // 36 pixels are too narrow for "Allow Nulls", and centring would cut it at both ends, while
    // 120 pixels hold "Id" with room to spare. One header so shows both cases.
    grid.InsertColumn(0, S("Allow Nulls"), Qt::AlignHCenter, 36);
    grid.InsertColumn(1, S("Id"), Qt::AlignLeft, 120);
    grid.resize(300, 120);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QHeaderView* header = grid.horizontalHeader();
    EXPECT_NE(header->textElideMode(), Qt::ElideNone);
    EXPECT_TRUE(KQHeaderTextElided(header, 0));
    EXPECT_FALSE(KQHeaderTextElided(header, 1));

    // Drawn shortened: the centred label leaves the section's edges free (cut at both ends, its
    // letters reached them).
    const QImage picture = header->grab().toImage();
    const int left = header->sectionViewportPosition(0);
    int dark = 0;
    // Looks at the three columns of pixels next to the section's left edge, leaving out two rows
    // at the top and at the bottom, where the header's frame may be. Anything darker than a grey
    // of 110 would be part of a letter.
    for (int x = left + 2; x <= left + 4; ++x)
        for (int y = 2; y < picture.height() - 2; ++y)
            dark += qGray(picture.pixel(x, y)) < 110;
    EXPECT_EQ(dark, 0);

    const QPoint narrow(header->sectionViewportPosition(0) + 10, header->height() / 2);
    // A tooltip event needs the position twice, in the header's viewport to find the section and
    // on the screen to place the tip.
    QHelpEvent tip(QEvent::ToolTip, narrow, header->viewport()->mapToGlobal(narrow));
    QApplication::sendEvent(header->viewport(), &tip);
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 2000));
    EXPECT_EQ(QToolTip::text(), S("Allow Nulls"));
    // The tooltip belongs to the whole application, so it is taken away before the picture is made
    // and before other tests look for one.
    QToolTip::hideText();
    kqtest::SaveScreenshot(&grid, S("narrow-header"));
}
