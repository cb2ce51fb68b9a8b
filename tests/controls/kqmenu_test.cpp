// The program's menus: item flags, accelerator texts, commands found two sub-menus down,
// commands issued by the top menu, tracked popups and ownership of sub-menus.

#include "controls/kqmenu.h"

#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <QTimer>

namespace {

// Builds trees of CKQMenu and checks them both through the class's own calls and through the plain
// QAction and QMenu state behind them. Command ids tie the tests together: an id is given with an
// item, looked up from a menu above it, and comes back from commandIssued or TrackPopup.
// TrackPopup blocks until the popup closes, so those tests schedule their key presses on timers
// beforehand. The remaining tests cover who deletes a popup and how the menu is drawn.
QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A menu whose style options the test can read.
class OptionMenu : public CKQMenu
{
public:
    using CKQMenu::CKQMenu;
    // initStyleOption is protected in QMenu, so only a subclass can hand out the option that
    // painting an item would use.
    QStyleOptionMenuItem Option(QAction* action) const
    {
        QStyleOptionMenuItem option;
        initStyleOption(&option, action);
        return option;
    }
};

// Sub-menu entries pass id 0, which FindAction never reports as a command.
CKQMenuItem Item(int id, const char* text, QIcon icon = {})
{
    CKQMenuItem item;
    item.commandId = id;
    item.text = S(text);
    item.icon = std::move(icon);
    return item;
}

QIcon Square(QColor colour)
{
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.fillRect(2, 2, 12, 12, colour);
    // Painting has to end before the pixmap is copied into the icon.
    painter.end();
    return QIcon(p);
}

TEST(KQMenu, FlagsBecomeActionStates)
{
    OptionMenu menu;
    struct Case
    {
        const char* label;
        unsigned flags;
        // A tab splits the label from the accelerator, as in "Copy\tCtrl+C"; an ampersand stays in
        // the label as the mnemonic mark.
        const char* text;
        bool checkable, checked, enabled;
        const char* shownLabel;
        const char* accelerator;
    };
    const Case cases[] = {
        {"plain", kq::MF_STRING, "Compare &Data", false, false, true, "Compare &Data", ""},
        {"checked", kq::MF_CHECKED, "Grid Lines", true, true, true, "Grid Lines", ""},
        {"grayed", kq::MF_GRAYED, "Paste", false, false, false, "Paste", ""},
        {"disabled", kq::MF_DISABLED, "Undo", false, false, false, "Undo", ""},
        {"checked and grayed", kq::MF_CHECKED | kq::MF_GRAYED, "Left", true, true, false, "Left",
         ""},
        {"accelerator", kq::MF_STRING, "Copy\tCtrl+C", false, false, true, "Copy", "Ctrl+C"},
        {"blanks kept", kq::MF_STRING, "Show Left  Pane", false, false, true, "Show Left  Pane",
         ""},
    };
    // All cases go into the same menu, so each needs its own id; the increment comes first, giving
    // 32701 to 32707.
    int id = 32700;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(menu.AppendItem(c.flags, Item(++id, c.text)));
        QAction* a = menu.FindAction(id);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->data().toInt(), id);
        EXPECT_EQ(a->isCheckable(), c.checkable);
        EXPECT_EQ(a->isChecked(), c.checked);
        EXPECT_EQ(a->isEnabled(), c.enabled);
        // The stored item must follow the flags too, not just the action.
        EXPECT_EQ(menu.GetItems().last().checkMark, c.checked ? 1 : 0);
        const QStyleOptionMenuItem option = menu.Option(a);
        // Section 0 is the text before the tab; the section from 1 on is the accelerator, and is
        // empty when the text has no tab.
        EXPECT_EQ(option.text.section(QLatin1Char('\t'), 0, 0), S(c.shownLabel));
        EXPECT_EQ(option.text.section(QLatin1Char('\t'), 1), S(c.accelerator));
        EXPECT_EQ(option.menuItemType, QStyleOptionMenuItem::Normal);
    }
    ASSERT_TRUE(menu.AppendItem(kq::MF_SEPARATOR, CKQMenuItem()));
    EXPECT_TRUE(menu.actions().last()->isSeparator());
    EXPECT_EQ(menu.GetItems().last().separator, 1);
    // Seven cases and the separator, which is kept in the item list as well.
    EXPECT_EQ(menu.GetItems().size(), 8);
}

// The main frame's menu 0 with its popups, the Compare popup holding a Profiles sub-menu.
struct FrameMenu
{
    CKQMenu top;
    // Appending hands each popup to the menu above it, so these only observe: they turn null when
    // that menu deletes the popup.
    QPointer<CKQMenu> compare = new CKQMenu;
    QPointer<CKQMenu> profiles = new CKQMenu;
    QPointer<CKQMenu> file = new CKQMenu;

    FrameMenu()
    {
        file->AppendItem(kq::MF_STRING, Item(57600, "&New Workspace...\tCtrl+N", Square(Qt::blue)));
        file->AppendItem(kq::MF_STRING, Item(57601, "&Open Workspace...\tCtrl+O"));
        file->AppendItem(kq::MF_SEPARATOR, CKQMenuItem());
        file->AppendItem(kq::MF_STRING, Item(57665, "E&xit"));
        profiles->AppendItem(kq::MF_CHECKED, Item(32901, "&Structure"));
        profiles->AppendItem(kq::MF_STRING, Item(32902, "&Data"));
        compare->AppendItem(kq::MF_STRING, Item(32771, "Compare &Data\tF5", Square(Qt::red)));
        compare->AppendItem(kq::MF_GRAYED, Item(32772, "Compare &Keys"));
        compare->AppendItem(kq::MF_SEPARATOR, CKQMenuItem());
        compare->AppendItem(kq::MF_CHECKED, Item(32773, "Show &Grid Lines"));
        compare->AppendPopup(kq::MF_POPUP, profiles, Item(0, "&Profiles"));
        top.AppendPopup(kq::MF_POPUP, file, Item(0, "&File"));
        top.AppendPopup(kq::MF_POPUP, compare, Item(0, "&Compare"));
    }
};

TEST(KQMenu, ItemsTwoSubMenusDownAreFoundAndIssuedByTheTopMenu)
{
    FrameMenu m;
    // Only direct popups are listed, in the order appended; Profiles is missing because it hangs
    // under Compare.
    EXPECT_EQ(m.top.GetPopups(), (QList<CKQMenu*>{m.file, m.compare}));
    EXPECT_EQ(m.compare->title(), S("&Compare"));
    QAction* data = m.top.FindAction(32902);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(m.top.FindAction(99999), nullptr);
    EXPECT_EQ(m.top.FindAction(0), nullptr); // sub-menus and separators are no commands

    // CheckItem and EnableItem return the state before the call. Item 32902 was appended without a
    // check mark, so this reports MF_UNCHECKED although the item is checked afterwards.
    EXPECT_EQ(m.top.CheckItem(32902, true), static_cast<int>(kq::MF_UNCHECKED));
    EXPECT_TRUE(data->isCheckable());
    EXPECT_TRUE(data->isChecked());
    EXPECT_EQ(m.top.CheckItem(32901, false), static_cast<int>(kq::MF_CHECKED));
    // The first call finds the item enabled and grays it; the second therefore returns MF_GRAYED
    // while enabling it again.
    EXPECT_EQ(m.top.EnableItem(32902, false), static_cast<int>(kq::MF_ENABLED));
    EXPECT_FALSE(data->isEnabled());
    EXPECT_EQ(m.top.EnableItem(32902, true), static_cast<int>(kq::MF_GRAYED));
    // An unknown id gives -1, which differs from the previous states returned above.
    EXPECT_EQ(m.top.EnableItem(99999, true), -1);
    EXPECT_EQ(m.top.CheckItem(99999, true), -1);

    QSignalSpy top(&m.top, &CKQMenu::commandIssued);
    // Compare lies between the triggered item and the top menu. Its spy shows that the command is
    // issued once, by the top menu, and not at each level on the way.
    QSignalSpy middle(m.compare.data(), &CKQMenu::commandIssued);
    data->trigger();
    m.file->FindAction(57601)->trigger();
    ASSERT_EQ(top.count(), 2);
    EXPECT_EQ(top[0][0].toInt(), 32902);
    EXPECT_EQ(top[1][0].toInt(), 57601);
    EXPECT_EQ(middle.count(), 0);

    // A menu bar filled from the top menu's popups issues through the same top menu.
    QMenuBar bar;
    for (CKQMenu* popup : m.top.GetPopups())
        bar.addMenu(popup);
    // One more command, not two: sitting in a menu bar as well must not make the popup issue
    // twice.
    m.compare->FindAction(32771)->trigger();
    EXPECT_EQ(top.count(), 3);
}

TEST(KQMenu, TrackedPopupReturnsTheChosenCommand)
{
    FrameMenu m;
    QSignalSpy issued(&m.top, &CKQMenu::commandIssued);
    // Chooses the second item of the popup as soon as it is up.
    const auto chooseSecond = [] {
        // The timer is set before TrackPopup is called and fires inside the event loop that
        // TrackPopup runs.
        QTimer::singleShot(20, [] {
            QWidget* popup = QApplication::activePopupWidget();
            ASSERT_NE(popup, nullptr);
            // The first Down highlights the first item and the second moves on to 57601.
            QTest::keyClick(popup, Qt::Key_Down);
            QTest::keyClick(popup, Qt::Key_Down);
            QTest::keyClick(popup, Qt::Key_Return);
        });
    };
    chooseSecond();
    // Without a second argument the chosen id is the return value and no signal is sent.
    EXPECT_EQ(m.file->TrackPopup(QPoint(50, 50)), 57601);
    EXPECT_EQ(issued.count(), 0);

    chooseSecond();
    // With 0 as second argument the result is just 1 and the id travels by commandIssued, sent by
    // the top menu although the File popup was the one tracked.
    EXPECT_EQ(m.file->TrackPopup(QPoint(50, 50), 0), 1);
    ASSERT_EQ(issued.count(), 1);
    EXPECT_EQ(issued[0][0].toInt(), 57601);

    QTimer::singleShot(20, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Escape);
    });
    // Closing without a choice returns 0.
    EXPECT_EQ(m.file->TrackPopup(QPoint(50, 50)), 0);
}

// One Compare popup appended to several menus: it stays where it was put, each menu finds its
// items, a choice made in it while another menu is tracked comes back from that menu's
// TrackPopup, and neither menu deletes it.
TEST(KQMenu, ASharedPopupServesEveryMenuItIsAppendedTo)
{
    // Declared outside the inner block, so the owner and its popup outlive both menus.
    QWidget owner;
    auto* shared = new CKQMenu(&owner);
    shared->AppendItem(0, Item(32787, "Columns"));
    shared->AppendItem(0, Item(32801, "Data"));
    QPointer<CKQMenu> guard = shared;
    {
        CKQMenu first;
        CKQMenu second;
        // The popup is the second entry of one menu and the first of the other, which the indexes
        // below rely on.
        first.AppendItem(0, Item(7006, "Enable Table"));
        ASSERT_TRUE(first.AppendSharedPopup(kq::MF_POPUP, shared, Item(0, " Compare")));
        ASSERT_TRUE(second.AppendSharedPopup(kq::MF_POPUP, shared, Item(0, " Compare")));
        second.AppendItem(0, Item(8001, "Enable Column"));
        // A menu refuses to become its own sub-menu, and the refused call leaves no entry behind:
        // the sizes checked below stay at 2.
        EXPECT_FALSE(first.AppendSharedPopup(kq::MF_POPUP, &first, Item(0, "self")));
        EXPECT_EQ(shared->parentWidget(), &owner);
        for (CKQMenu* menu : {&first, &second}) {
            // The very same action is found from either menu, not a copy of it.
            EXPECT_EQ(menu->FindAction(32801), shared->FindAction(32801));
            ASSERT_EQ(menu->GetItems().size(), 2);
        }
        EXPECT_EQ(first.GetItems()[1].text, S(" Compare"));
        EXPECT_EQ(first.actions()[1]->menu(), shared);
        EXPECT_EQ(second.actions()[0]->menu(), shared);
        EXPECT_EQ(first.GetPopups(), QList<CKQMenu*>{shared});

        // Into the popup from the second menu and its second item chosen.
        QSignalSpy secondIssued(&second, &CKQMenu::commandIssued);
        // Down highlights the Compare entry and Right opens it with its first item highlighted.
        // The inner timer lets the sub-menu become the active popup, and one more Down then
        // reaches 32801.
        QTimer::singleShot(20, [] {
            QWidget* popup = QApplication::activePopupWidget();
            ASSERT_NE(popup, nullptr);
            QTest::keyClick(popup, Qt::Key_Down);
            QTest::keyClick(popup, Qt::Key_Right);
            QTimer::singleShot(20, [] {
                QWidget* sub = QApplication::activePopupWidget();
                ASSERT_NE(sub, nullptr);
                QTest::keyClick(sub, Qt::Key_Down);
                QTest::keyClick(sub, Qt::Key_Return);
            });
        });
        EXPECT_EQ(second.TrackPopup(QPoint(50, 50)), 32801);
        EXPECT_EQ(secondIssued.count(), 0);
    }
    // Both menus are gone; the popup is still its owner's.
    ASSERT_FALSE(guard.isNull());
    // The guard is tested first because the plain pointer would dangle had either menu deleted the
    // popup.
    EXPECT_EQ(shared->FindAction(32787)->text(), S("Columns"));
}

TEST(KQMenu, DestroyingTheTopMenuDestroysItsPopups)
{
    // Allocated on the heap so the test decides when the top menu dies. The pointers are copied
    // out first, as the struct's own go with it.
    auto* m = new FrameMenu;
    QPointer<CKQMenu> profiles = m->profiles;
    QPointer<CKQMenu> file = m->file;
    EXPECT_EQ(profiles->parentWidget(), m->compare);
    EXPECT_TRUE(profiles->windowFlags() & Qt::Popup);
    delete m;
    // Profiles sits two levels down and is deleted through Compare.
    EXPECT_TRUE(profiles.isNull());
    EXPECT_TRUE(file.isNull());
}

// The drawn pieces of the menu as Qt draws them: a side banner along the left edge (gradient
// from its start colour at the bottom, white text reading upwards), an item that shows only
// its icon, and the menu's own colours.
TEST(KQMenu, SideBannerIconOnlyItemsAndColours)
{
    CKQMenu menu;
    CKQMenuItem banner;
    banner.sideBanner = 1;
    // The banner's width in pixels; the items are checked below to start at 22 or further right.
    banner.size = 22;
    banner.text = S("VYM Tidewell");
    ASSERT_TRUE(menu.AppendItem(0, banner));
    CKQMenuItem open;
    open.commandId = 57601;
    open.text = S("&Open...\tCtrl+O");
    ASSERT_TRUE(menu.AppendItem(0, open));
    CKQMenuItem iconOnly;
    iconOnly.commandId = 57603;
    iconOnly.text = S("Save");
    // The text leaves the action and becomes its tool tip, so only the icon is shown.
    iconOnly.iconOnly = 1;
    QPixmap square(16, 16);
    square.fill(Qt::darkGreen);
    iconOnly.icon = QIcon(square);
    ASSERT_TRUE(menu.AppendItem(0, iconOnly));
    for (int i = 0; i < 3; ++i) {
        CKQMenuItem more;
        more.commandId = 57610 + i;
        more.text = S("Item %1").arg(i);
        menu.AppendItem(0, more);
    }
    // Read, changed and written back, so colours not named here keep their values.
    CKQMenu::Colours colours = menu.GetColours();
    colours.background = QColor(250, 245, 230);
    colours.bannerStart = QColor(0, 0, 160);
    colours.bannerEnd = QColor(250, 245, 230);
    menu.SetColours(colours);

    EXPECT_EQ(menu.GetSideBannerText(), S("VYM Tidewell"));
    EXPECT_EQ(menu.actions().size(), 5); // the banner is no item
    QAction* saved = menu.FindAction(57603);
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(saved->text().isEmpty());
    EXPECT_EQ(saved->toolTip(), S("Save"));
    EXPECT_EQ(menu.palette().color(QPalette::Window), QColor(250, 245, 230));

    // Unlike TrackPopup, popup returns at once, so the open menu can be measured and grabbed here.
    menu.popup(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // Every item starts right of the banner.
    for (QAction* a : menu.actions())
        EXPECT_GE(menu.actionGeometry(a).left(), 22) << a->data().toInt();
    const QImage image = menu.grab().toImage();
    // Column 10 lies inside the 22-pixel banner. Near the bottom the colour should be close to (0,
    // 0, 160), near the top close to (250, 245, 230); the limits leave room for the steps of the
    // gradient.
    const QColor low = image.pixelColor(10, image.height() - 2);
    const QColor high = image.pixelColor(10, 1);
    EXPECT_LT(low.red(), 60) << low.name().toStdString();
    EXPECT_GT(low.blue(), 120) << low.name().toStdString();
    EXPECT_GT(high.red(), 180) << high.name().toStdString();
    // White text lies on the banner.
    int white = 0;
    // The banner's light end cannot be counted as text: (250, 245, 230) has a lightness of (250 +
    // 230) / 2 = 240 and a blue of 230, and both must exceed 240.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < 22; ++x)
            if (image.pixelColor(x, y).lightness() > 240 && image.pixelColor(x, y).blue() > 240)
                ++white;
    EXPECT_GT(white, 10);
    kqtest::SaveScreenshot(&menu, S("banner"));
    menu.close();
}

TEST(KQMenu, Picture)
{
    FrameMenu m;
    m.compare->popup(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m.compare));
    m.compare->setActiveAction(m.compare->FindAction(32771));
    // Lets the highlight set above be painted before the picture is taken.
    QApplication::processEvents();
    EXPECT_TRUE(m.compare->isVisible());
    kqtest::SaveScreenshot(m.compare, S("compare"));
    m.compare->close();
}

} // namespace
