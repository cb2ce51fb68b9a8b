// The colour status bar and the colour tab row: pane colours and texts, tab flags that stay
// with their tabs, disabled tabs that stay current, and their pictures.

#include "controls/colorref.h"
#include "controls/colorstatusbar.h"
#include "controls/colortabctrl.h"

#include "pixels.h"
#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(ColorRef, RedIsTheLowByte)
{
    EXPECT_EQ(KQColorFromRef(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(KQColorFromRef(0xFF0000), QColor(0, 0, 255));
    EXPECT_EQ(KQColorFromRef(0xFFF9F2), QColor(242, 249, 255));
    EXPECT_EQ(KQColorToRef(QColor(242, 249, 255)), 0xFFF9F2u);
    EXPECT_EQ(KQColorToRef(QColor(160, 160, 160)), 0xA0A0A0u);
}

// The comparison progress dialog's counters: items done on each side in green, differences in
// red, missing rows in blue.
TEST(ColorStatusBar, PanesKeepTheirColoursAndTexts)
{
    QWidget dialog;
    auto* bar = new CColorStatusBar(&dialog);
    ASSERT_FALSE(bar->SetIndicators(11));
    ASSERT_TRUE(bar->SetIndicators(4));
    EXPECT_EQ(bar->GetPaneCount(), 4);
    bar->SetPaneWidth(1, 150);
    bar->SetPaneWidth(2, 150);
    bar->SetPaneWidth(3, 90);
    bar->SetPaneText(0, S("Left: 1250 of 5000"));
    bar->SetPaneColor(0, 0x008000);
    EXPECT_EQ(bar->SetPaneColor(1, 0x0000FF), 1);
    bar->SetPaneText(1, S("Differences: 17"));
    bar->SetPaneColor(2, 0xFF0000);
    bar->SetPaneText(2, S("Missing: 3"));
    bar->SetPaneText(3, S("00:00:04"));

    // Pane 10 keeps neither colour nor text; a pane never coloured is black.
    EXPECT_EQ(bar->SetPaneColor(10, 0x0000FF), 10);
    bar->SetPaneText(10, S("lost"));
    EXPECT_EQ(bar->GetPaneColor(10), 0u);
    EXPECT_EQ(bar->GetPaneText(10), S(""));
    EXPECT_EQ(bar->GetPane(10), nullptr);
    EXPECT_EQ(bar->GetPaneColor(3), 0u);
    EXPECT_EQ(bar->GetPaneLabel(3)->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    EXPECT_EQ(bar->GetPaneLabel(1)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(bar->GetPaneLabel(1)->text(), S("Differences: 17"));
    EXPECT_EQ(bar->GetPaneText(2), S("Missing: 3"));

    // A pane made later shows what was stored before.
    bar->SetPaneText(5, S("later"));
    bar->SetPaneColor(5, 0x00FF00);
    ASSERT_TRUE(bar->SetIndicators(6));
    EXPECT_EQ(bar->GetPaneLabel(5)->text(), S("later"));
    EXPECT_EQ(bar->GetPaneLabel(1)->text(), S("Differences: 17"));
    ASSERT_TRUE(bar->SetIndicators(4));
    bar->SetPaneWidth(1, 150);
    bar->SetPaneWidth(2, 150);
    bar->SetPaneWidth(3, 90);

    QPixmap picture(16, 16);
    picture.fill(QColor(200, 120, 0));
    bar->SetPaneIcon(0, QIcon(picture));

    dialog.resize(640, 30);
    bar->setGeometry(0, 0, 640, 30);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(bar->GetPane(1)->width(), 150);
    const QImage image = bar->grab().toImage();
    EXPECT_TRUE(kqtest::HasPixel(image, bar->GetPane(1)->geometry(), QColor(255, 0, 0)));
    EXPECT_TRUE(kqtest::HasPixel(image, bar->GetPane(2)->geometry(), QColor(0, 0, 255)));
    EXPECT_FALSE(kqtest::HasPixel(image, bar->GetPane(3)->geometry(), QColor(255, 0, 0)));
    EXPECT_TRUE(kqtest::HasPixel(image, bar->GetPane(0)->geometry(), QColor(200, 120, 0)));
    kqtest::SaveScreenshot(bar, S("counters"));
}

// The comparison options dialog's tabs.
struct Tabs
{
    QWidget window;
    CColorTabCtrl* tabs = new CColorTabCtrl(&window);

    Tabs()
    {
        for (const char* t : {"Structure", "Keys", "Indexes", "Data", "Procedures"})
            tabs->InsertItem(tabs->count(), S(t));
        tabs->SetSelectedTextColor(0x0000FF);
        tabs->move(0, 0);
        tabs->resize(tabs->sizeHint());
        window.resize(tabs->sizeHint() + QSize(10, 10));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

TEST(ColorTabCtrl, DisablingTheCurrentTabKeepsItCurrent)
{
    Tabs t;
    CColorTabCtrl& tabs = *t.tabs;
    tabs.setCurrentIndex(2);
    QSignalSpy changes(&tabs, &QTabBar::currentChanged);
    tabs.EnableItem(2, false);
    EXPECT_EQ(tabs.currentIndex(), 2);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(tabs.IsItemEnabled(2), 0);
    EXPECT_TRUE(tabs.isTabEnabled(2));

    // A disabled tab can be clicked; the owner sees it become current and may go back.
    tabs.EnableItem(4, false);
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(4).center());
    EXPECT_EQ(tabs.currentIndex(), 4);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].toInt(), 4);
}

TEST(ColorTabCtrl, FlagsStayWithTheirTabs)
{
    Tabs t;
    CColorTabCtrl& tabs = *t.tabs;
    tabs.EnableItem(1, false);
    tabs.EnableItem(3, false);
    // The current value, an index equal to the count, or a negative one change nothing.
    tabs.EnableItem(1, false);
    tabs.EnableItem(0, true);
    tabs.EnableItem(5, false);
    tabs.EnableItem(-1, false);
    const QList<int> before{1, 0, 1, 0, 1};
    QList<int> flags;
    for (int i = 0; i < 5; ++i)
        flags << tabs.IsItemEnabled(i);
    EXPECT_EQ(flags, before);

    EXPECT_EQ(tabs.InsertItem(0, S("General")), 0);
    tabs.addTab(S("SQL"));
    tabs.addTab(S("Report"));
    tabs.addTab(S("Mail"));
    ASSERT_EQ(tabs.count(), 9);
    flags.clear();
    for (int i = 0; i < 9; ++i)
        flags << tabs.IsItemEnabled(i);
    EXPECT_EQ(flags, (QList<int>{1, 1, 0, 1, 0, 1, 1, 1, 1}));
    EXPECT_EQ(tabs.tabText(2), S("Keys"));

    tabs.removeTab(0);
    tabs.removeTab(8 - 1);
    EXPECT_EQ(tabs.count(), 7);
    EXPECT_EQ(tabs.IsItemEnabled(1), 0);
    EXPECT_EQ(tabs.IsItemEnabled(3), 0);
    tabs.removeTab(6);
    EXPECT_EQ(tabs.IsItemEnabled(5), 1);
    // Eight tabs: index 8 is outside.
    tabs.addTab(S("a"));
    tabs.addTab(S("b"));
    ASSERT_EQ(tabs.count(), 8);
    EXPECT_EQ(tabs.IsItemEnabled(8), 0);
    EXPECT_EQ(tabs.IsItemEnabled(7), 1);
}

TEST(ColorTabCtrl, SelectedLabelInItsColourAndDisabledEmbossed)
{
    Tabs t;
    CColorTabCtrl& tabs = *t.tabs;
    tabs.setCurrentIndex(3);
    tabs.EnableItem(1, false);
    QApplication::processEvents();
    QImage image = tabs.grab().toImage();
    const QColor red(255, 0, 0);
    EXPECT_TRUE(kqtest::HasPixel(image, tabs.tabRect(3), red));
    EXPECT_FALSE(kqtest::HasPixel(image, tabs.tabRect(2), red));
    const QColor grey = tabs.palette().color(QPalette::Disabled, QPalette::ButtonText);
    EXPECT_TRUE(kqtest::HasPixel(image, tabs.tabRect(1), grey));
    EXPECT_FALSE(
        kqtest::HasPixel(image, tabs.tabRect(1), tabs.palette().color(QPalette::ButtonText)));
    kqtest::SaveScreenshot(&tabs, S("options"));

    // A disabled tab keeps its look when current.
    tabs.setCurrentIndex(1);
    QApplication::processEvents();
    image = tabs.grab().toImage();
    EXPECT_TRUE(kqtest::HasPixel(image, tabs.tabRect(1), grey));
    EXPECT_FALSE(kqtest::HasPixel(image, tabs.tabRect(1), red));

    // The selected label is bold, and its tab is wide enough for it.
    QFont bold = tabs.font();
    bold.setBold(true);
    for (int i = 0; i < tabs.count(); ++i)
        EXPECT_GE(tabs.tabRect(i).width(), QFontMetrics(bold).horizontalAdvance(tabs.tabText(i)));
}

} // namespace
