// The differences dialog's twin lists as one view, driven like a user would: clicks, right
// clicks and the cell viewer, header clicks, the splitter, the navigation keys, Next and
// Previous Different Record, Find with its history, the key table, the check buttons, the
// aspect switches and the close path.

#include "compare/jobs/diffrules.h"
#include "compare/ui/diffdlg.h"
#include "compare/ui/difflistctrl.h"
#include "compare/ui/findbox.h"
#include "compare/ui/singldiffdlg.h"
#include "controls/gridcelleditors.h"
#include "controls/listwidths.h"
#include "controls/splitterbar.h"
#include "controls/toolbarex.h"
#include "core/programinfo.h"
#include "diffdlgfixture.h"

#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>

using namespace kqtest;

namespace {

// The settings section that the check button tests read back. They pass -1 as the default, so a
// value that was never written cannot be taken for a stored 0 or 1.
const QString kComparProperties = QStringLiteral("ComparProperties");

// Counts the key presses that reach a widget.
class KeySpy : public QObject
{
public:
    // Qt runs the filter installed last first, so the spy sees a press ahead of filters put on the
    // widget earlier. A key missing from the list was stopped before it was delivered to the
    // widget.
    explicit KeySpy(QWidget* widget) { widget->installEventFilter(this); }
    QList<int> keys;

protected:
    // Only KeyPress is recorded, so a simulated click of a key, a press and a release, counts
    // once. Returning false lets the event go on, which keeps the spy from changing what it
    // watches.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys << static_cast<QKeyEvent*>(event)->key();
        return false;
    }
};

bool FullyVisible(CDiffListCtrl* list, int row)
{
    // The rectangle is in viewport coordinates and covers only the cell in column 0. It must lie
    // wholly inside, so a row cut off at the lower edge counts as not visible, and so does an
    // index without a valid rectangle.
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    return rect.isValid() && list->viewport()->rect().contains(rect);
}

// Both lists have the row current and selected, fully in view.
void ExpectShownInBoth(CDiffDlg& d, int row)
{
    // The row is held in three places: the dialog's own current row, each view's current index and
    // each list's selection. Checking them separately shows which one fell out of step, and the
    // object name in the message tells which list.
    EXPECT_EQ(d.GetCurrentRow(), row);
    for (CDiffListCtrl* list : {d.GetLeftDiffList(), d.GetRightDiffList()}) {
        EXPECT_EQ(list->currentIndex().row(), row) << list->objectName().toStdString();
        EXPECT_EQ(list->GetSelectedRow(), row) << list->objectName().toStdString();
        EXPECT_TRUE(FullyVisible(list, row)) << list->objectName().toStdString() << " " << row;
    }
}

// Returns the enabled states in the order next, previous, so {true, false} means that a difference
// lies ahead of the current row and none before it.
KQNavigationButtons Buttons(CDiffDlg& d)
{
    return {d.GetAction(KQ_ID_NEXT_DIFFERENCE)->isEnabled(),
            d.GetAction(KQ_ID_PREVIOUS_DIFFERENCE)->isEnabled()};
}

class DiffNav : public DiffDialogFixture
{
};

// The column fit of the header click and the splitter, and the find box's lookup.
TEST(DiffNavHelpers, AutoSizeAndComboLookup)
{
    CRecordListCtrl list;
    list.SetStorageMode(1, true);
    list.resize(600, 300);
    list.InsertColumn(0, QStringLiteral("Id"));
    list.InsertColumn(1, QStringLiteral("A long caption"));
    list.InsertColumn(2, QStringLiteral("Memo"));
    // The 600 characters exceed both limits that the fit of the last column deals with, 256 for
    // the measuring and 512 for the text shown in the cell.
    const QStringList row{QStringLiteral("1"), QStringLiteral("x"), QString(600, QLatin1Char('m'))};
    list.AddRow(&row, 0, 0, 0);
    list.ResetItemCount();
    list.show();
    // All columns start far wider than their captions, so a fit has to shrink them, and a column
    // left alone is recognised by its 300.
    for (int c = 0; c < 3; ++c)
        list.setColumnWidth(c, 300);
    // The result is -1 here, where the column is fitted, and also below for a null list and for
    // column 7. It therefore says nothing about success; the widths have to be checked.
    EXPECT_EQ(KQAutoSizeListColumn(&list, 1), -1);
    const int caption = list.horizontalHeader()->sectionSizeHint(1);
    // The cell holds just "x", which is narrower than the caption, so the header's size hint
    // decides the width.
    EXPECT_EQ(list.columnWidth(1), caption);
    // -1: the last column; texts over 256 characters: twice the caption, and room for the
    // "[Too long data]" a cell of 512 characters or more shows.
    KQAutoSizeListColumn(&list, -1);
    const int memo =
        list.horizontalHeader()->fontMetrics().horizontalAdvance(QStringLiteral("Memo"));
    EXPECT_GE(list.columnWidth(2), 2 * memo);
    EXPECT_GE(list.columnWidth(2),
              list.fontMetrics().horizontalAdvance(QStringLiteral("[Too long data]")));
    // The upper bound proves that the 600 characters were not measured in full, since they would
    // need far more than 200 pixels.
    EXPECT_LT(list.columnWidth(2), 200);
    EXPECT_EQ(KQAutoSizeListColumn(nullptr, 0), -1);
    EXPECT_EQ(KQAutoSizeListColumn(&list, 7), -1);
    // Column 0 was never asked to fit, and neither the null list nor the column number past the
    // end touched it.
    EXPECT_EQ(list.columnWidth(0), 300);

    QComboBox box;
    box.addItems({QStringLiteral("Anna"), QStringLiteral("Crème"), QStringLiteral("anna")});
    // The lookup compares whole texts without regard to case, accented letters included, and gives
    // the first match: "ANNA" fits entries 0 and 2 and returns 0, while the mere beginning "Ann"
    // returns -1.
    EXPECT_EQ(KQFindComboString(&box, QStringLiteral("ANNA")), 0);
    EXPECT_EQ(KQFindComboString(&box, QStringLiteral("CRÈME")), 1);
    EXPECT_EQ(KQFindComboString(&box, QStringLiteral("Ann")), -1);
    EXPECT_EQ(KQFindComboString(nullptr, QStringLiteral("Anna")), -1);
}

TEST_F(DiffNav, AClickSelectsInBothListsAndRefreshesTheStrip)
{
    // The listed rows are the differing ones. Row 5 lies between 3 and 40, so both buttons are on;
    // row 3 is the first difference and row 150 the last, so each of these turns one button off.
    Run(4, Columns(3), Numbered(200, {3, 40, 41, 150}), [](CDiffDlg& d) {
        CDiffListCtrl* left = d.GetLeftDiffList();
        CDiffListCtrl* right = d.GetRightDiffList();
        ClickRow(left, 5);
        EXPECT_EQ(d.GetCurrentRow(), 5);
        EXPECT_EQ(right->GetSelectedRow(), 5);
        EXPECT_EQ(left->GetSelectedRow(), 5);
        EXPECT_EQ(Buttons(d), (KQNavigationButtons{true, true}));
        EXPECT_EQ(d.focusWidget(), left);
        CRecordListCtrl* strip = d.GetRecordDetails();
        ASSERT_TRUE(strip->GetRecordA() && strip->GetRecordB());
        // The first cell of a numbered row is 10000 plus the row, so 10005 proves that the strip
        // shows row 5 and not the row that was current before.
        EXPECT_EQ(strip->GetRecordA()->GetCell(0), QStringLiteral("10005"));

        // On the first difference from the right: nothing lies before it.
        ClickRow(right, 3);
        EXPECT_EQ(left->GetSelectedRow(), 3);
        EXPECT_EQ(Buttons(d), (KQNavigationButtons{true, false}));
        EXPECT_EQ(d.focusWidget(), right);
        EXPECT_EQ(strip->GetRecordB()->GetCell(2), QStringLiteral("3-2*"));

        // A Ctrl+click selects the row as well, even the row selected already.
        ClickRow(left, 3, Qt::LeftButton, Qt::ControlModifier);
        // In Qt's extended selection a Ctrl+click on a selected row would take the selection away;
        // here both lists must keep it.
        EXPECT_EQ(left->GetSelectedRow(), 3);
        EXPECT_EQ(right->GetSelectedRow(), 3);
        ClickRow(left, 150);
        EXPECT_EQ(Buttons(d), (KQNavigationButtons{false, true}));
        EXPECT_FALSE(d.IsBusy());
        SaveScreenshot(&d, QStringLiteral("clicked"));
    });
}

TEST_F(DiffNav, ARightClickSelectsFirstAndOpensTheCellViewerSecond)
{
    std::vector<RowPair> rows = Numbered(5, {2});
    const QString memo(600, QLatin1Char('m'));
    // At 600 characters this cell is one that the list shows only as "[Too long data]", so the
    // clipboard check below can pass only if the viewer holds the real text.
    rows[2].left[1] = memo;
    Run(4, Columns(3), rows, [&memo](CDiffDlg& d) {
        CDiffListCtrl* left = d.GetLeftDiffList();
        ClickRow(left, 2, Qt::RightButton);
        // Lets posted events run before the check, so that a missing viewer means none was opened
        // and not that it is merely late.
        QCoreApplication::processEvents();
        EXPECT_EQ(d.GetCurrentRow(), 2);
        EXPECT_EQ(d.GetRightDiffList()->GetSelectedRow(), 2);
        EXPECT_FALSE(left->GetCellEditor());

        // The row is current by now, and that is the only difference from the first right click:
        // the same click at the same place now opens the viewer.
        ClickRow(left, 2, Qt::RightButton);
        QCoreApplication::processEvents();
        CGridCellEdit* viewer = left->GetCellEditor();
        ASSERT_TRUE(viewer);
        EXPECT_TRUE(viewer->isReadOnly());
        EXPECT_EQ(viewer->GetCell().row(), 2);
        EXPECT_EQ(viewer->GetCell().column(), 1);
        SaveScreenshot(&d, QStringLiteral("cell-viewer"));
        // The menu is built without being shown, so the test can search it by the command id kept
        // in each action's data. It has to be deleted here afterwards.
        QMenu* menu = viewer->CreateContextMenu();
        QAction* copyAll = nullptr;
        for (QAction* a : menu->actions())
            if (a->data().toInt() == KQ_ID_COPY_ALL)
                copyAll = a;
        ASSERT_TRUE(copyAll);
        EXPECT_EQ(copyAll->text(), QStringLiteral("Copy All to Clipboard"));
        // Emptied first, so that text left from an earlier copy cannot satisfy the comparison.
        QGuiApplication::clipboard()->clear();
        copyAll->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), memo);
        delete menu;
        // Off the rows a right click does nothing.
        QTest::mouseClick(left->viewport(), Qt::RightButton, Qt::NoModifier,
                          QPoint(5, left->viewport()->height() - 2));
        EXPECT_EQ(d.GetCurrentRow(), 2);
    });
}

TEST_F(DiffNav, AHeaderClickFitsTheColumnInBothLists)
{
    // No row differs by number; only the right list gets long texts in column 1, so that the two
    // lists need different widths for the same column.
    std::vector<RowPair> rows = Numbered(30, {});
    for (RowPair& r : rows)
        r.right[1] = QStringLiteral("a rather long text in the right list");
    Run(4, Columns(3), rows, [](CDiffDlg& d) {
        CDiffListCtrl* left = d.GetLeftDiffList();
        CDiffListCtrl* right = d.GetRightDiffList();
        // Dragging a section in one header carries over to the other list, so both start from 400.
        // The fit after the header click is not carried over like this, as the unequal widths at
        // the end show.
        left->horizontalHeader()->resizeSection(1, 400);
        ASSERT_EQ(right->columnWidth(1), 400);
        QHeaderView* header = left->horizontalHeader();
        // The click lands 20 pixels inside the section, clear of its border, where a press would
        // start resizing the column instead of clicking it.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(1) + 20, header->height() / 2));
        // Each list fits its own texts.
        EXPECT_LT(left->columnWidth(1), 400);
        EXPECT_GE(left->columnWidth(1), header->sectionSizeHint(1));
        EXPECT_GE(left->columnWidth(1), 10);
        EXPECT_GT(right->columnWidth(1), left->columnWidth(1));
        EXPECT_LT(right->columnWidth(1), 400);
    });
}

TEST_F(DiffNav, SplitterMovesRepaintOrFitTheLastColumn)
{
    // The two kinds react differently to the same drag: kind 4 keeps the width of the last column,
    // kind 5 fits it again.
    for (int kind : {4, 5}) {
        SCOPED_TRACE(kind);
        Run(kind, Columns(3), Numbered(30, {1}), [kind](CDiffDlg& d) {
            CDiffListCtrl* lists[2] = {d.GetLeftDiffList(), d.GetRightDiffList()};
            lists[0]->horizontalHeader()->resizeSection(2, 300);
            ASSERT_EQ(lists[1]->columnWidth(2), 300);
            // A single step there and back must leave the 300 alone for both kinds, even for kind
            // 5, which does change the width after the longer drag below.
            d.OnSplitterMoved(1);
            d.OnSplitterMoved(-1);
            EXPECT_EQ(lists[0]->columnWidth(2), 300);
            // A real drag of the bar by 40 pixels.
            QSplitterHandle* handle = d.GetSplitter()->handle(1);
            const QPoint from = handle->rect().center();
            QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, from);
            QTest::mouseMove(handle, from + QPoint(40, 0));
            QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, from + QPoint(40, 0));
            for (CDiffListCtrl* list : lists) {
                if (kind == 4)
                    EXPECT_EQ(list->columnWidth(2), 300);
                else
                    EXPECT_LT(list->columnWidth(2), 300);
            }
        });
    }
}

TEST_F(DiffNav, KeysMoveBothLists)
{
    Run(4, Columns(3), Numbered(200, {3, 40, 41, 150}), [](CDiffDlg& d) {
        CDiffListCtrl* left = d.GetLeftDiffList();
        CDiffListCtrl* right = d.GetRightDiffList();
        // The page size depends on the font and the window height, so the expected rows are
        // computed from it. Paging down from row 1 gives 1 + page, and paging up from 199 gives
        // 199 - page.
        const int page = left->GetCountPerPage();
        ASSERT_GT(page, 3);
        left->setFocus();
        QTest::keyClick(left, Qt::Key_Down);
        ExpectShownInBoth(d, 1);
        QTest::keyClick(left, Qt::Key_PageDown);
        ExpectShownInBoth(d, 1 + page);
        // The key goes to the right list this time, though the focus was put on the left one;
        // either list has to move both.
        QTest::keyClick(right, Qt::Key_End);
        ExpectShownInBoth(d, 199);
        EXPECT_EQ(Buttons(d), (KQNavigationButtons{false, true}));
        SaveScreenshot(&d, QStringLiteral("end"));
        // At the last row Down stays put and does not wrap to the top, and Up at row 0 behaves
        // likewise further down.
        QTest::keyClick(right, Qt::Key_Down);
        ExpectShownInBoth(d, 199);
        QTest::keyClick(left, Qt::Key_PageUp);
        ExpectShownInBoth(d, 199 - page);
        QTest::keyClick(left, Qt::Key_Up);
        ExpectShownInBoth(d, 198 - page);
        QTest::keyClick(left, Qt::Key_Home);
        ExpectShownInBoth(d, 0);
        EXPECT_EQ(Buttons(d), (KQNavigationButtons{true, false}));
        QTest::keyClick(left, Qt::Key_Up);
        ExpectShownInBoth(d, 0);
        CRecordListCtrl* strip = d.GetRecordDetails();
        // Three steps from row 0 reach row 3, a differing row, whose right record has the marked
        // text "3-2*". The strip must follow the keys just as it follows clicks.
        QTest::keyClick(left, Qt::Key_Down);
        QTest::keyClick(left, Qt::Key_Down);
        QTest::keyClick(left, Qt::Key_Down);
        ASSERT_TRUE(strip->GetRecordB());
        EXPECT_EQ(strip->GetRecordB()->GetCell(2), QStringLiteral("3-2*"));
    });
}

TEST_F(DiffNav, NextAndPreviousDifference)
{
    Run(4, Columns(3), Numbered(200, {3, 40, 41, 150}), [](CDiffDlg& d) {
        QAction* next = d.GetAction(KQ_ID_NEXT_DIFFERENCE);
        QAction* previous = d.GetAction(KQ_ID_PREVIOUS_DIFFERENCE);
        d.GetLeftDiffList()->setFocus();
        next->trigger();
        // From row 0 the next difference is row 3, which has position 0 in the list of differing
        // rows 3, 40, 41 and 150.
        ExpectShownInBoth(d, 3);
        EXPECT_EQ(d.GetDifferencePosition(), 0);
        EXPECT_EQ(Buttons(d), (KQNavigationButtons{true, false}));
        // The focus went back to the list and on to the next control.
        EXPECT_EQ(d.focusWidget(), d.GetRightDiffList());
        // The three steps go to 40, 41 and 150, positions 1, 2 and 3. The last one turns Next off,
        // and Previous then returns to 41.
        for (int step = 0; step < 3; ++step)
            next->trigger();
        ExpectShownInBoth(d, 150);
        EXPECT_EQ(d.GetDifferencePosition(), 3);
        EXPECT_FALSE(next->isEnabled());
        ASSERT_TRUE(d.GetRecordDetails()->GetRecordA());
        EXPECT_EQ(d.GetRecordDetails()->GetRecordA()->GetCell(0), QStringLiteral("10150"));
        previous->trigger();
        ExpectShownInBoth(d, 41);
        EXPECT_EQ(Buttons(d), (KQNavigationButtons{true, true}));
        // From a row after the last difference Previous lands on the last one.
        QTest::keyClick(d.GetLeftDiffList(), Qt::Key_End);
        previous->trigger();
        ExpectShownInBoth(d, 150);
        SaveScreenshot(&d, QStringLiteral("next-difference"));
    });
}

TEST_F(DiffNav, FindSearchesOneSideFromTheNextRow)
{
    // One match is placed on each side, 60 on the left and 120 on the right, so the row reached
    // tells which list was searched.
    std::vector<RowPair> rows = Numbered(200, {60, 120});
    rows[60].left[1] = QStringLiteral("crème");
    rows[120].right[1] = QStringLiteral("CRÈME brûlée");
    Run(4, Columns(3), rows, [this](CDiffDlg& d) {
        QComboBox* box = d.GetSearchBox();
        ASSERT_TRUE(box);
        // Goes through the box and the action as a user does, so the search history is exercised
        // along with the search.
        auto find = [&](const QString& text, int id) {
            box->setEditText(text);
            d.GetAction(id)->trigger();
        };
        // The search starts below row 0 and matches part of a cell without regard to case: "CRÈ"
        // finds "crème" in row 60.
        find(QStringLiteral("CRÈ"), KQ_ID_FIND_LEFT);
        ExpectShownInBoth(d, 60);
        EXPECT_EQ(d.GetRecordDetails()->GetRecordA()->GetCell(1), QStringLiteral("crème"));
        // The right list from the row after: the same text in another case is chosen again.
        find(QStringLiteral("crè"), KQ_ID_FIND_RIGHT);
        ExpectShownInBoth(d, 120);
        // "crè" matches the entry "CRÈ" already in the history, so the entry is selected and no
        // second one is added.
        EXPECT_EQ(box->count(), 1);
        EXPECT_EQ(box->currentIndex(), 0);
        EXPECT_TRUE(boxes.Texts().isEmpty());

        // Only above the current row: not found, nothing moves.
        find(QStringLiteral("crème"), KQ_ID_FIND_LEFT);
        EXPECT_EQ(d.GetCurrentRow(), 120);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Cannot find the string 'crème'"));
        EXPECT_EQ(boxes.boxes[0].caption, KQGetProductTitleText());
        EXPECT_EQ(boxes.boxes[0].style & kq::MB_ICONMASK, kq::MB_ICONINFORMATION);
        // From the last row nothing is searched.
        QTest::keyClick(d.GetLeftDiffList(), Qt::Key_End);
        // Row 199 itself contains a "1" in its 10199, but the search begins with the row after the
        // current one, and there is none. It reports a failure in a second message box and does
        // not start again at the top.
        find(QStringLiteral("1"), KQ_ID_FIND_RIGHT);
        EXPECT_EQ(d.GetCurrentRow(), 199);
        EXPECT_EQ(boxes.boxes.size(), 2u);
        // An empty text does nothing.
        find(QString(), KQ_ID_FIND_LEFT);
        EXPECT_EQ(boxes.boxes.size(), 2u);
        // The history holds "CRÈ", "crème" and "1": searches that found nothing are kept as well,
        // while the empty text is not.
        EXPECT_EQ(box->count(), 3);

        // Six texts at most: a seventh pushes the oldest out.
        for (const char* text : {"t4", "t5", "t6", "t7"})
            find(QString::fromLatin1(text), KQ_ID_FIND_LEFT);
        QStringList entries;
        for (int i = 0; i < box->count(); ++i)
            entries << box->itemText(i);
        // "t4" to "t6" fill the box up to six entries, and "t7" removes "CRÈ", the oldest. New
        // texts go to the end, so the order is from oldest to newest.
        EXPECT_EQ(entries, (QStringList{"crème", "1", "t4", "t5", "t6", "t7"}));
        find(QStringLiteral("T5"), KQ_ID_FIND_LEFT);
        EXPECT_EQ(box->count(), 6);
        // "T5" is found as "t5" at index 3; using an entry again selects it where it stands and
        // does not move it to the end.
        EXPECT_EQ(box->currentIndex(), 3);
        SaveScreenshot(&d, QStringLiteral("find"));
    });
}

TEST_F(DiffNav, KeyTable)
{
    Run(4, Columns(3), Numbered(60, {3, 40}), [this](CDiffDlg& d) {
        CDiffListCtrl* left = d.GetLeftDiffList();
        KeySpy spy(left);
        left->setFocus();
        ClickRow(left, 5);
        for (auto [key, modifiers] : std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
                 {Qt::Key_F4, Qt::NoModifier},
                 {Qt::Key_Control, Qt::ControlModifier},
                 {Qt::Key_Left, Qt::NoModifier},
                 {Qt::Key_Right, Qt::NoModifier},
                 {Qt::Key_Left, Qt::ControlModifier},
                 {Qt::Key_F7, Qt::NoModifier}})
            QTest::keyClick(left, key, modifiers);
        // The right Ctrl, then Ctrl+A (whose own Ctrl press, of no side, counts as the left
        // one): the left list's differing rows are marked for copying and the first of them is
        // current.
        QKeyEvent rightCtrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, 0x69, 0xffe4,
                            0);
        // Built and sent by hand because QTest::keyClick has no parameter for the native key
        // codes, which are what sets the right Ctrl apart from the left one.
        QApplication::sendEvent(left, &rightCtrl);
        QTest::keyClick(left, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(left, Qt::Key_A);
        QCoreApplication::processEvents();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.GetCurrentRow(), 3);
        // The marks of side 0 are the differing rows 3 and 40. Marks in the left list are for
        // copying to the right, so only that copy button is enabled below.
        EXPECT_EQ(d.GetCopyMarks(0).size(), 2u);
        // Of all these only A reached the list (twice: it goes on whatever it marked).
        EXPECT_EQ(spy.keys, (QList<int>{Qt::Key_A, Qt::Key_A}));
        EXPECT_FALSE(d.GetAction(KQ_ID_COPY_TO_LEFT)->isEnabled());
        EXPECT_TRUE(d.GetAction(KQ_ID_COPY_TO_RIGHT)->isEnabled());
        ClickRow(left, 5);

        // Maximized and back.
        QTest::keyClick(left, Qt::Key_F11);
        EXPECT_TRUE(d.isMaximized());
        QTest::keyClick(left, Qt::Key_F10, Qt::ControlModifier);
        EXPECT_FALSE(d.isMaximized());
        QTest::keyClick(d.GetSearchBox(), Qt::Key_F10, Qt::AltModifier);
        EXPECT_TRUE(d.isMaximized());
        QTest::keyClick(left, Qt::Key_F11);
        EXPECT_FALSE(d.isMaximized());
        QTest::keyClick(left, Qt::Key_F10);
        EXPECT_FALSE(d.isMaximized());
        // A double-click on the dialog's own background does the same; on a bar it does not.
        const QPoint background(d.width() / 2, d.GetToolBar()->geometry().bottom() + 1);
        // The point one pixel below the tool bar has to be free of child widgets, or the
        // double-click would not be one on the dialog itself.
        ASSERT_FALSE(d.childAt(background));
        QTest::mouseDClick(&d, Qt::LeftButton, Qt::NoModifier, background);
        EXPECT_TRUE(d.isMaximized());
        QTest::mouseDClick(&d, Qt::LeftButton, Qt::NoModifier, background);
        EXPECT_FALSE(d.isMaximized());

        // Enter opens the details of the current row, from the find box too.
        int opened = 0;
        DialogWatcher<CSinglDiffDlg> watcher([&opened](CSinglDiffDlg& s) {
            ++opened;
            EXPECT_EQ(s.GetKind(), 4);
        });
        QTest::keyClick(d.GetSearchBox()->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(opened, 1);
        // Arms the watcher for a second details dialog, this time opened by the Enter key of the
        // number pad.
        watcher.Again();
        QTest::keyClick(left, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(opened, 2);
        watcher.Stop();
        // Enter must open the details without also accepting the dialog, which is what Enter often
        // does in a Qt dialog.
        EXPECT_TRUE(d.isVisible());
        // F10 alone went on to the list.
        EXPECT_EQ(spy.keys, (QList<int>{Qt::Key_A, Qt::Key_A, Qt::Key_F10}));
    });
}

struct CloseCase
{
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// Joins the dialog fixture with the test parameter, so the whole closing test runs once for each
// way of closing.
class DiffNavClosing : public DiffNav, public testing::WithParamInterface<CloseCase>
{
};

TEST_P(DiffNavClosing, KeepsThePlacementAndTheFindHistory)
{
    // Kept outside the callback because the stored placement is compared after the dialog has
    // closed.
    QByteArray closedAt;
    Run(4, Columns(3), Numbered(30, {}), [&closedAt](CDiffDlg& d) {
        d.move(30, 40);
        d.resize(700, 444);
        QComboBox* box = d.GetSearchBox();
        // Seven texts are one more than the history holds, so "one" has to be gone from both the
        // settings and the next dialog.
        for (const char* text : {"one", "two", "three", "four", "five", "six", "seven"}) {
            box->setEditText(QString::fromLatin1(text));
            d.OnFind(0);
        }
        // (The window system may answer the new size late.)
        QCoreApplication::processEvents();
        // Taken after the move and resize have settled and directly before the closing key, so it
        // has to equal byte for byte what the close stores.
        closedAt = d.saveGeometry();
        QTest::keyClick(d.GetLeftDiffList(), GetParam().key, GetParam().modifiers);
        QCoreApplication::processEvents();
        EXPECT_FALSE(d.isVisible());
        // The close emptied the lists.
        EXPECT_EQ(d.GetLeftDiffList()->GetRowCount(), 0);
        EXPECT_EQ(d.GetRightDiffList()->GetRowCount(), 0);
    });
    const QStringList expected{"two", "three", "four", "five", "six", "seven"};
    // The slots are numbered from the oldest text: number 0 holds "two" and number 5 holds
    // "seven".
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(KQGetRegString(QStringLiteral("ComparProperties"),
                                 QStringLiteral("LAST_FINDSTRING%1").arg(i), QString(), 0),
                  expected[i]);
    QByteArray placement;
    EXPECT_TRUE(KQGetRegBinary(QStringLiteral("Application"), QStringLiteral("WPM"), &placement));
    EXPECT_EQ(placement, closedAt);
    // This dialog is neither shown nor run, so the height and the find history must already be
    // loaded when it is constructed.
    CDiffDlg next(4, &tables[0], &tables[1]);
    EXPECT_EQ(next.height(), 444);
    QStringList entries;
    for (int i = 0; i < next.GetSearchBox()->count(); ++i)
        entries << next.GetSearchBox()->itemText(i);
    EXPECT_EQ(entries, expected);
}

INSTANTIATE_TEST_SUITE_P(Compare, DiffNavClosing,
                         testing::Values(CloseCase{"Escape", Qt::Key_Escape, Qt::NoModifier},
                                         CloseCase{"AltF4", Qt::Key_F4, Qt::AltModifier}),
                         KQ_PARAM_NAME(CloseCase, name));

TEST_F(DiffNav, CheckButtonsWriteTheirSettings)
{
    Run(4, Columns(3), Numbered(30, {2}), [](CDiffDlg& d) {
        QAction* sqlOnly = d.GetAction(KQ_ID_SQL_ONLY);
        sqlOnly->trigger();
        // The first trigger writes 1 and the second 0, so the button starts switched off, and each
        // change is stored at once, not at the close.
        EXPECT_EQ(KQGetSettingInt(kComparProperties, QStringLiteral("CopyPerview"), -1, 0), 1);
        sqlOnly->trigger();
        EXPECT_EQ(KQGetSettingInt(kComparProperties, QStringLiteral("CopyPerview"), -1, 0), 0);

        QAction* details = d.GetAction(KQ_ID_RECORD_DETAILS);
        CDiffListCtrl* list = d.GetLeftDiffList();
        // Remembered to show that hiding the strip gives its space to the list and that showing it
        // again restores exactly the old height.
        const int height = list->height();
        details->trigger();
        EXPECT_EQ(KQGetSettingInt(kComparProperties, QStringLiteral("Record Details"), -1, 0), 0);
        EXPECT_FALSE(d.GetShowRecordDetails());
        EXPECT_FALSE(d.GetRecordDetails()->isVisible());
        EXPECT_GT(list->height(), height);
        SaveScreenshot(&d, QStringLiteral("details-off"));
        // The row is chosen while the strip is hidden. When the strip comes back it must show row
        // 2, not what it held before.
        ClickRow(list, 2);
        details->trigger();
        EXPECT_EQ(KQGetSettingInt(kComparProperties, QStringLiteral("Record Details"), -1, 0), 1);
        EXPECT_TRUE(d.GetRecordDetails()->isVisible());
        EXPECT_EQ(list->height(), height);
        ASSERT_TRUE(d.GetRecordDetails()->GetRecordB());
        EXPECT_EQ(d.GetRecordDetails()->GetRecordB()->GetCell(2), QStringLiteral("2-2*"));
    });
}

// A run started from the open dialog that finds nothing different shows its results in place:
// the question whether to show them is asked only before the dialog first shows.
TEST_F(DiffNav, AnIdenticalRunFromTheOpenDialogAsksNothing)
{
    CDiffDlg dialog(4, &tables[0], &tables[1]);
    dialog.SetJobFactory(
        ScriptedJobs([&](ScriptedDiffJob& job, KQCompareProgress&, KQCompareStop&) {
            // Only the data run gets rows, with row 2 differing. The key run completes with an
            // empty result, which is the case under test.
            if (job.kind() == 4)
                FillPairs(job.DataResult(), Columns(3), Numbered(5, {2}));
            return KQCompareOutcome::Complete; // the keys: nothing differs
        }));
    // The question is switched on and would be answered with No, so asking it wrongly would leave
    // a text in the recorded boxes and fail the last check.
    dialog.SetOfferResultsWhenIdentical(true);
    boxes.answer = [](const ScriptedBoxes::Box&) { return int(kq::IDNO); };
    int runs = 0;
    QObject::connect(&dialog, &CDiffDlg::runFinished, [&runs] { ++runs; });
    bool stillOpen = false;
    Driver driver;
    driver
        .Then(
            QStringLiteral("data shown"), [&] { return runs == 1 && !dialog.IsRunInProgress(); },
            [&] { dialog.GetAction(KQ_ID_COMPARE_PRIMARY_KEYS)->trigger(); })
        .Then(
            QStringLiteral("keys compared"), [&] { return runs == 2 && !dialog.IsRunInProgress(); },
            [&] {
                // Recorded inside the step, because after exec() returns the dialog is closed in
                // either case.
                stillOpen = dialog.isVisible();
                EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Table Primary Key Differences"));
                EXPECT_TRUE(dialog.GetDifferenceRows().empty());
                SaveScreenshot(&dialog, QStringLiteral("identical-in-place"));
                dialog.reject();
            });
    // The steps must be started before exec(), which blocks in its own event loop until one of
    // them rejects the dialog.
    driver.Start();
    dialog.exec();
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
}

TEST_F(DiffNav, AnAspectSwitchComparesTheSamePairAgain)
{
    std::vector<int> kinds;
    std::vector<QString> names;
    CDiffDlg dialog(4, &tables[0], &tables[1]);
    dialog.SetJobFactory(
        ScriptedJobs([&](ScriptedDiffJob& job, KQCompareProgress&, KQCompareStop&) {
            // Each run notes its kind and its pair of tables, so the end of the test can check
            // both the order of the runs and that the pair stayed the same.
            kinds.push_back(job.kind());
            names.push_back(job.GetLeft()->m_name + QLatin1Char('/') + job.GetRight()->m_name);
            if (job.kind() == 4)
                FillPairs(job.DataResult(), Columns(3), Numbered(30, {1, 7}));
            return KQCompareOutcome::Complete;
        }));
    dialog.SetOfferResultsWhenIdentical(false);
    int runs = 0;
    QObject::connect(&dialog, &CDiffDlg::runFinished, [&runs] { ++runs; });
    Driver driver;
    driver
        .Then(
            QStringLiteral("data shown"), [&] { return runs == 1 && !dialog.IsRunInProgress(); },
            [&] {
                // Row 3 lies between the differences 1 and 7, so both navigation buttons are on
                // before the switch and finding them off afterwards means something.
                ClickRow(dialog.GetLeftDiffList(), 3);
                ASSERT_TRUE(dialog.GetAction(KQ_ID_NEXT_DIFFERENCE)->isEnabled());
                ASSERT_TRUE(dialog.GetAction(KQ_ID_PREVIOUS_DIFFERENCE)->isEnabled());
                dialog.GetAction(KQ_ID_COMPARE_PRIMARY_KEYS)->trigger();
                // Checked straight after the trigger, without returning to the event loop: the
                // switch itself must empty the lists, the strip and the current row, so nothing
                // from the old kind remains while the new run works.
                EXPECT_EQ(dialog.GetKind(), 1);
                EXPECT_EQ(dialog.GetLeftDiffList()->GetRowCount(), 0);
                EXPECT_EQ(dialog.GetRightDiffList()->GetRowCount(), 0);
                EXPECT_EQ(dialog.GetLeftDiffList()->GetColumnCount(), 0);
                EXPECT_EQ(dialog.GetRecordDetails()->GetRowCount(), 0);
                EXPECT_EQ(dialog.GetCurrentRow(), -1);
                EXPECT_TRUE(dialog.GetDifferenceRows().empty());
                for (int id : {KQ_ID_NEXT_DIFFERENCE, KQ_ID_PREVIOUS_DIFFERENCE,
                               KQ_ID_COPY_TO_RIGHT, KQ_ID_COPY_TO_LEFT})
                    EXPECT_FALSE(dialog.GetAction(id)->isEnabled()) << id;
            })
        .Then(
            QStringLiteral("keys compared"), [&] { return runs == 2 && !dialog.IsRunInProgress(); },
            [&] {
                EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Table Primary Key Differences"));
                dialog.GetAction(KQ_ID_COMPARE_DATA)->trigger();
            })
        .Then(
            QStringLiteral("data again"), [&] { return runs == 3 && !dialog.IsRunInProgress(); },
            [&] {
                EXPECT_EQ(dialog.GetLeftDiffList()->GetRowCount(), 30);
                // The data comes back with the first row current; row 3, chosen before the switch,
                // is not restored.
                EXPECT_EQ(dialog.GetCurrentRow(), 0);
                dialog.reject();
            });
    driver.Start();
    dialog.exec();
    EXPECT_EQ(kinds, (std::vector<int>{4, 1, 4}));
    for (const QString& n : names)
        EXPECT_EQ(n, QStringLiteral("orders/orders"));
}

} // namespace
