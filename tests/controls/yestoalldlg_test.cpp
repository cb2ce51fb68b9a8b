// The four-answer prompt offscreen: each button's answer, Esc and closing, and its picture.

#include "controls/yestoalldlg.h"

#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The line break is part of the check: toPlainText() must return the string whole, newline
// included.
const QString kQuestion =
    QStringLiteral("The table 'orders' already exists in the data source 'KQ_SQLite_Right'.\n"
                   "Do you want to replace it?");

struct ButtonCase
{
    const char* label;
    // A pointer to the accessor, not to a button, so a row can be built before any dialog exists;
    // the test applies it to its own dialog.
    QPushButton* (CYesToAllDlg::*button)() const;
    int answer;
};

class YesToAllButtons : public testing::TestWithParam<ButtonCase>
{
};

TEST_P(YesToAllButtons, GiveTheirAnswer)
{
    CYesToAllDlg dialog;
    dialog.SetQuestion(kQuestion);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QString());
    EXPECT_EQ(dialog.findChild<QPlainTextEdit*>(QStringLiteral("question"))->toPlainText(),
              kQuestion);
    EXPECT_TRUE(dialog.findChild<QPlainTextEdit*>(QStringLiteral("question"))->isReadOnly());
    // GetParam().button is evaluated before .* is applied, and the outer brackets are needed
    // because a call binds tighter than .* does.
    QTest::mouseClick((dialog.*GetParam().button)(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.GetAnswer(), GetParam().answer);
    // The dialog's result carries the same number as the answer, so it can't be read as accepted
    // or rejected: Yes gives 0, which equals QDialog::Rejected, and Yes to All gives 1, which
    // equals QDialog::Accepted.
    EXPECT_EQ(dialog.result(), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Controls, YesToAllButtons,
                         testing::Values(ButtonCase{"Yes", &CYesToAllDlg::YesButton, 0},
                                         ButtonCase{"YesToAll", &CYesToAllDlg::YesToAllButton, 1},
                                         ButtonCase{"No", &CYesToAllDlg::NoButton, 2},
                                         ButtonCase{"Cancel", &CYesToAllDlg::CancelButton, 3}),
                         KQ_PARAM_NAME(ButtonCase, label));

TEST(YesToAllDlg, EscAndClosingAnswerCancel)
{
    CYesToAllDlg dialog;
    dialog.SetQuestion(kQuestion);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.YesButton()->text(), QStringLiteral("Yes"));
    EXPECT_EQ(dialog.YesToAllButton()->text(), QStringLiteral("Yes to All"));
    EXPECT_EQ(dialog.NoButton()->text(), QStringLiteral("No"));
    EXPECT_EQ(dialog.CancelButton()->text(), QStringLiteral("Cancel"));
    // The picture is taken before Esc, which hides the dialog.
    kqtest::SaveScreenshot(&dialog, QStringLiteral("question"));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.GetAnswer(), 3);
    EXPECT_EQ(dialog.result(), 3);

    // A fresh dialog, because the first one already holds 3 and would pass whatever close() did.
    CYesToAllDlg closed;
    closed.SetQuestion(kQuestion);
    closed.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&closed));
    closed.close();
    EXPECT_EQ(closed.GetAnswer(), 3);
    EXPECT_EQ(closed.result(), 3);
}

} // namespace
