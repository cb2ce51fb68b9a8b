// The differences dialog's marks for copying, driven like a user would: Ctrl+clicks on either
// list, marking a whole list and the copy buttons they give; a copy that copies nothing.

#include "compare/jobs/diffrules.h"
#include "compare/ui/diffdlg.h"
#include "compare/ui/difflistctrl.h"
#include "controls/colorstatusbar.h"
#include "diffdlgfixture.h"

#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QTest>
#include <QTimer>

using namespace kqtest;

namespace {

class DiffCopyMarks : public DiffDialogFixture
{
protected:
    // Rows (no text starts with "a", which the lists' own search would take the A key for):
    // 0 identical, 1 different, 2 left only (placeholder right), 3 right only
    // (placeholder left), 4 different.
    static std::vector<RowPair> Rows()
    {
        auto row = [](KQRowMark l, const char* a, KQRowMark r, const char* b) {
            RowPair p;
            p.leftMark = l;
            p.rightMark = r;
            p.left = QString::fromLatin1(a).split(QLatin1Char('|'));
            p.right = QString::fromLatin1(b).split(QLatin1Char('|'));
            return p;
        };
        return {row(0, "1|z", 0, "1|z"), row(KQ_MARK_DIFFERENT, "2|b", KQ_MARK_DIFFERENT, "2|x"),
                row(KQ_MARK_THIS_SIDE_ONLY, "3|c", KQ_MARK_PLACEHOLDER, "|"),
                row(KQ_MARK_PLACEHOLDER, "|", KQ_MARK_THIS_SIDE_ONLY, "4|d"),
                row(KQ_MARK_DIFFERENT, "5|e", KQ_MARK_DIFFERENT, "5|y")};
    }
    void Run(const std::function<void(CDiffDlg&)>& check)
    {
        RunDiffDialog(4, &tables[0], &tables[1], {QStringLiteral("id"), QStringLiteral("v")},
                      Rows(), check);
    }
};

std::vector<KQRowMark> Marks(CDiffListCtrl* list)
{
    std::vector<KQRowMark> out;
    for (int r = 0; r < list->GetRowCount(); ++r)
        out.push_back(list->GetItemData(r));
    return out;
}

TEST_F(DiffCopyMarks, CtrlClickMarksAndTakesBack)
{
    struct Case
    {
        const char* name;
        int side;
        int row;
        KQRowMark after;
        bool inMap;
    };
    const Case cases[] = {
        {"Different", 0, 1, 111, true},
        {"LeftOnly", 0, 2, 222, true},
        {"Placeholder", 0, 3, 333000, false},
        {"Identical", 0, 0, 0, true},
        {"RightPlaceholder", 1, 2, 333000, false},
        {"RightOnly", 1, 3, 222, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run([&](CDiffDlg& d) {
            CDiffListCtrl* lists[2] = {d.GetLeftDiffList(), d.GetRightDiffList()};
            CDiffListCtrl* other = lists[1 - c.side];
            // A mark on the other side first: the click clears it.
            ClickRow(other, 4, Qt::LeftButton, Qt::ControlModifier);
            ASSERT_EQ(other->GetItemData(4), 111);
            const KQRowMark before = lists[c.side]->GetItemData(c.row);
            ClickRow(lists[c.side], c.row, Qt::LeftButton, Qt::ControlModifier);
            EXPECT_EQ(lists[c.side]->GetItemData(c.row), c.after);
            EXPECT_EQ(d.GetCopyMarks(c.side).count(c.row), c.inMap ? 1u : 0u);
            EXPECT_EQ(other->GetItemData(4), KQ_MARK_DIFFERENT);
            EXPECT_TRUE(d.GetCopyMarks(1 - c.side).empty());
            if (c.inMap && c.after != 0) {
                // Left marks copy to the right, right marks to the left.
                EXPECT_EQ(d.GetAction(KQ_ID_COPY_TO_RIGHT)->isEnabled(), c.side == 0);
                EXPECT_EQ(d.GetAction(KQ_ID_COPY_TO_LEFT)->isEnabled(), c.side == 1);
                if (c.row == 1)
                    SaveScreenshot(&d, QStringLiteral("copy-marked"));
            }
            // A second Ctrl+click takes the mark back.
            ClickRow(lists[c.side], c.row, Qt::LeftButton, Qt::ControlModifier);
            EXPECT_EQ(lists[c.side]->GetItemData(c.row), c.after == 0 ? 0 : before);
            if (c.after != 0) {
                EXPECT_TRUE(d.GetCopyMarks(c.side).empty());
            }
            // A plain click clears every mark.
            ClickRow(lists[c.side], c.row, Qt::LeftButton, Qt::ControlModifier);
            ClickRow(lists[c.side], 0);
            EXPECT_TRUE(d.GetCopyMarks(0).empty() && d.GetCopyMarks(1).empty());
        });
    }
}

TEST_F(DiffCopyMarks, MarkAllTakesPlaceholdersToo)
{
    Run([](CDiffDlg& d) {
        CDiffListCtrl* left = d.GetLeftDiffList();
        CDiffListCtrl* right = d.GetRightDiffList();
        ClickRow(left, 0);
        QTest::keyClick(left, Qt::Key_A, Qt::ShiftModifier); // the right list
        EXPECT_EQ(Marks(right), (std::vector<KQRowMark>{0, 111, 333, 222, 111}));
        EXPECT_EQ(d.GetCurrentRow(), 1);
        EXPECT_EQ(left->GetSelectedRow(), 1);
        EXPECT_TRUE(d.GetAction(KQ_ID_COPY_TO_LEFT)->isEnabled());
        EXPECT_FALSE(d.GetAction(KQ_ID_COPY_TO_RIGHT)->isEnabled());
        d.MarkAllForCopy(2); // the left list; the right's marks go back
        EXPECT_EQ(Marks(right), (std::vector<KQRowMark>{0, 111000, 333000, 222000, 111000}));
        EXPECT_EQ(Marks(left), (std::vector<KQRowMark>{0, 111, 222, 333, 111}));
        EXPECT_EQ(d.GetCopyMarks(0).size(), 4u);
        SaveScreenshot(&d, QStringLiteral("copy-all-marked"));
        d.ClearCopyMarks(0);
        EXPECT_EQ(Marks(left), (std::vector<KQRowMark>{0, 111000, 222000, 333000, 111000}));
    });
}

// A copy that cannot run or that ends without changing a row says so in the status bar; the row
// keeps its mark and its cells.
TEST_F(DiffCopyMarks, ACopyThatCopiesNothingSaysSo)
{
    Run([](CDiffDlg& d) {
        CDiffListCtrl* left = d.GetLeftDiffList();
        ClickRow(left, 1);
        QAction* copy = d.GetAction(KQ_ID_COPY_TO_RIGHT);
        ASSERT_TRUE(copy->isEnabled());
        int shown = 0;
        QString whileRunning;
        d.SetCopyDialogHook([&](QDialog* dialog) {
            ++shown;
            // Asked for again while this copy runs: not started, and said.
            copy->trigger();
            whileRunning = d.GetStatusBar()->currentMessage();
            // The copy's dialog closed before its work starts.
            QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
        });
        copy->trigger();
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(whileRunning, QStringLiteral("A copy or a comparison is still running: this "
                                               "copy was not started."));
        EXPECT_EQ(d.GetStatusBar()->currentMessage(),
                  QStringLiteral("No row was copied; the rows keep their marks."));
        EXPECT_EQ(left->GetItemData(1), KQ_MARK_DIFFERENT);
        EXPECT_EQ(d.GetRightDiffList()->GetItemData(1), KQ_MARK_DIFFERENT);
        EXPECT_EQ(d.GetRightDiffList()->GetItemText(1, 1), QStringLiteral("x"));
        EXPECT_EQ(d.IsCopyRunning(), 0);
    });
}

} // namespace
