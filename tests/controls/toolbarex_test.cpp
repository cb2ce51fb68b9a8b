// The toolbar: controls in place of buttons and hidden while the bar is vertical, drop-down
// menus, right clicks, and the saved button layout.

#include "controls/toolbarcustomizedlg.h"
#include "controls/toolbarex.h"
#include "platform/registry.h"

#include "support/screenshot.h"
#include "support/testenv.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

#include <memory>

namespace {

// Test texts pass through here so that literals are read as UTF-8 whatever the locale.
QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A button's icon: a coloured square with its normal, hot and disabled pictures.
QIcon ButtonIcon(int hue)
{
    QIcon icon;
    // The disabled picture has saturation 0, so it comes out the same grey for every hue, while
    // the normal and hot pictures keep the button's own hue.
    const struct
    {
        QIcon::Mode mode;
        int saturation, value;
    } modes[] = {{QIcon::Normal, 200, 200}, {QIcon::Active, 255, 255}, {QIcon::Disabled, 0, 180}};
    for (const auto& m : modes) {
        QPixmap p(24, 24);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setBrush(QColor::fromHsv(hue, m.saturation, m.value));
        painter.setPen(Qt::black);
        painter.drawRoundedRect(2, 2, 19, 19, 4, 4);
        // Painting has to end before the pixmap is handed to the icon; a pixmap should not be
        // shared while a painter is still active on it.
        painter.end();
        icon.addPixmap(p, m.mode);
    }
    return icon;
}

// The differences dialog's bar: navigation buttons, a separator, the search place 32820 and
// the copy buttons.
constexpr int kIds[] = {32811, 32812, 32813, 0, 32820, 32821, 0, 32830, 32831};

// Id 0 makes a separator, which carries no data. Other ids are stored in the action's data, where
// ButtonOrder reads them back. The hue follows from the id: 32811 * 37 = 1214007, which leaves 87
// after division by 360, and 32812 gives 124, so neighbouring buttons are easy to tell apart in
// the screenshots.
QAction* AddButton(CToolBarEx& bar, int id)
{
    if (id == 0)
        return bar.addSeparator();
    QAction* a = bar.addAction(ButtonIcon((id * 37) % 360), QStringLiteral("Command %1").arg(id));
    a->setData(id);
    return a;
}

// Fills a bar with the nine entries of kIds, seven buttons and two separators. Tests that count or
// compare layouts rely on exactly this set and order.
void AddButtons(CToolBarEx& bar)
{
    for (int id : kIds)
        AddButton(bar, id);
}

// Reads the bar's layout back as ids in action order, with 0 for a separator. With withHidden
// false, a button that is hidden, by the user or because a control replaced it, is left out.
QList<int> ButtonOrder(const CToolBarEx& bar, bool withHidden)
{
    QList<int> ids;
    const QList<QAction*> all = bar.actions();
    for (QAction* a : all) {
        // An inserted control has a widget action of its own beside the hidden button it replaces.
        // Counting both would list the same place twice.
        if (qobject_cast<QWidgetAction*>(a))
            continue;
        // Separators are exempt from the visibility test, so they appear in the result even when
        // hidden.
        if (!withHidden && !a->isVisible() && !a->isSeparator())
            continue;
        ids << (a->isSeparator() ? 0 : a->data().toInt());
    }
    return ids;
}

TEST(ToolBarEx, SearchComboHidesWhenTheBarDocksLeft)
{
    QMainWindow window;
    auto* bar = new CToolBarEx(S("Comparison"), &window);
    bar->setIconSize(QSize(24, 24));
    AddButtons(*bar);
    window.addToolBar(Qt::TopToolBarArea, bar);
    // The control takes the place of button 32820, which must already be on the bar. Of the
    // rectangle, this test checks only the width of 150.
    auto* combo = bar->InsertControl<QComboBox>(QString(), QRect(0, 0, 150, 200), 32820);
    combo->setEditable(true);
    combo->addItems({S("customer_id"), S("order_date")});
    window.setCentralWidget(new QWidget);
    window.resize(640, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The replaced button is hidden but not removed, so it can still be found by its id.
    QAction* button = bar->FindButton(32820);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isVisible());
    EXPECT_TRUE(combo->isVisible());
    EXPECT_EQ(combo->width(), 150);
    EXPECT_EQ(combo->parentWidget(), bar);
    // The control stands where its button was: after 32813's separator, before 32821.
    EXPECT_LT(bar->widgetForAction(bar->FindButton(32813))->x(), combo->x());
    // Positions mean something only after the window has been laid out, hence the wait for
    // exposure above.
    EXPECT_LT(combo->x(), bar->widgetForAction(bar->FindButton(32821))->x());
    kqtest::SaveScreenshot(&window, S("top"), S("CToolBarEx"));

    // Adding a bar that the window already holds moves it to the new area and turns it. The events
    // are processed so that the new layout is in effect before the checks.
    window.addToolBar(Qt::LeftToolBarArea, bar);
    QApplication::processEvents();
    EXPECT_EQ(bar->orientation(), Qt::Vertical);
    EXPECT_FALSE(combo->isVisible());
    // The bar holds a single control here, so the one widget action found is the combo's. It is
    // checked as well as the combo, because a visible action would still claim room in the layout.
    QAction* place = nullptr;
    for (QAction* a : bar->actions())
        if (qobject_cast<QWidgetAction*>(a))
            place = a;
    ASSERT_NE(place, nullptr);
    EXPECT_FALSE(place->isVisible());
    // Hiding the control must not bring its button back as a substitute.
    EXPECT_FALSE(button->isVisible());
    kqtest::SaveScreenshot(&window, S("left"), S("CToolBarEx"));

    window.addToolBar(Qt::TopToolBarArea, bar);
    QApplication::processEvents();
    EXPECT_TRUE(combo->isVisible());
    EXPECT_TRUE(place->isVisible());
    // Docking at the top again shows the control, not the button it replaced.
    EXPECT_FALSE(button->isVisible());

    // With hiding switched off a vertical bar keeps its controls.
    bar->SetHideControlsWhenVertical(false);
    window.addToolBar(Qt::LeftToolBarArea, bar);
    QApplication::processEvents();
    EXPECT_TRUE(combo->isVisible());
}

TEST(ToolBarEx, ControlsOfEveryKindAndAMissingButton)
{
    QMainWindow window;
    auto* bar = new CToolBarEx(&window);
    AddButtons(*bar);
    window.addToolBar(bar);
    auto* edit = bar->InsertControl<QLineEdit>(S("find"), QRect(0, 0, 120, 22), 32821);
    auto* push = bar->InsertControl<QPushButton>(S("Go"), QRect(0, 0, 60, 22), 32830);
    auto* plain = bar->InsertControl<QWidget>(QString(), QRect(0, 0, 40, 22), 32831);
    // No button has id 40000. The control is still created as a child of the bar, so the caller
    // gets a valid pointer, but it has no place and stays hidden.
    auto* missing = bar->InsertControl<QComboBox>(QString(), QRect(0, 0, 100, 22), 40000);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(edit->text(), S("find"));
    EXPECT_EQ(push->text(), S("Go"));
    EXPECT_EQ(edit->width(), 120);
    EXPECT_EQ(edit->height(), 22);
    EXPECT_TRUE(edit->isVisible());
    EXPECT_TRUE(push->isVisible());
    EXPECT_TRUE(plain->isVisible());
    EXPECT_EQ(missing->parentWidget(), bar);
    EXPECT_FALSE(missing->isVisible());
    // Laying the controls out again must not show the one without a place.
    bar->RepositionControls();
    EXPECT_FALSE(missing->isVisible());

    // The bar owns its controls.
    QPointer<QLineEdit> watch(edit);
    // A QPointer becomes null when its object is destroyed, so both are set up before the bar is
    // deleted. The control without a place shows that ownership comes from the parent and not from
    // a position on the bar.
    QPointer<QComboBox> watchMissing(missing);
    delete bar;
    EXPECT_TRUE(watch.isNull());
    EXPECT_TRUE(watchMissing.isNull());
}

TEST(ToolBarEx, DropDownMenuIsSetUpBeforeItShows)
{
    QMainWindow window;
    auto* bar = new CToolBarEx(&window);
    AddButtons(*bar);
    window.addToolBar(bar);
    QMenu menu;
    QAction* left = menu.addAction(S("Copy to Left"));
    QAction* right = menu.addAction(S("Copy to Right"));
    left->setCheckable(true);
    right->setCheckable(true);
    // The result tells whether the button exists: true for 32830, false for 40000.
    ASSERT_TRUE(bar->SetDropDownMenu(32830, &menu));
    EXPECT_FALSE(bar->SetDropDownMenu(40000, &menu));
    std::vector<std::string> events;
    // The signal arrives before the menu appears, which is where an owner sets check marks. The
    // recorded order of events proves it.
    QObject::connect(&menu, &QMenu::aboutToShow, [&] {
        events.push_back("set up");
        right->setChecked(true);
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    auto* tool = qobject_cast<QToolButton*>(bar->widgetForAction(bar->FindButton(32830)));
    ASSERT_NE(tool, nullptr);
    // In this mode the arrow is a separate part of the button, so a click on the rest still runs
    // the command.
    EXPECT_EQ(tool->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_EQ(tool->menu(), &menu);
    bool checkedWhenShown = false;
    // showMenu returns only after the menu has closed, so the checks on the open menu must run
    // from a timer inside that wait. The timer also closes the menu; otherwise the test would
    // hang.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Ticks that come before the menu is on screen are skipped.
        if (!menu.isVisible())
            return;
        events.push_back("shown");
        checkedWhenShown = right->isChecked();
        menu.close();
        // Stopping the timer keeps "shown" from being recorded twice; the comparison below expects
        // exactly two events.
        poll.stop();
    });
    poll.start(10);
    tool->showMenu();
    EXPECT_EQ(events, (std::vector<std::string>{"set up", "shown"}));
    EXPECT_TRUE(checkedWhenShown);

    // A restored layout makes the buttons again; the arrow stays.
    bar->SaveState();
    bar->RestoreState();
    // The tool button is looked up again because restoring makes new ones, and the earlier pointer
    // may no longer be valid.
    tool = qobject_cast<QToolButton*>(bar->widgetForAction(bar->FindButton(32830)));
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_EQ(tool->menu(), &menu);
}

TEST(ToolBarEx, RightClickShowsNoMenu)
{
    QMainWindow window;
    auto* bar = new CToolBarEx(&window);
    AddButtons(*bar);
    window.addToolBar(bar);
    window.setCentralWidget(new QWidget);
    window.resize(500, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // On a button and on the bar's free end, through the window as a real click comes.
    const QPoint onButton = bar->widgetForAction(bar->FindButton(32812))->geometry().center();
    // Five pixels from the right end lies beyond the last button, at half the bar's height.
    const QPoint onBar(bar->width() - 5, bar->height() / 2);
    for (const QPoint& p : {onButton, onBar}) {
        QWidget* popup = nullptr;
        // The timer is set before the click because a menu could hold the click in its own event
        // loop. It then fires inside that loop, notes the popup and closes it, so a failure does
        // not block the run.
        QTimer::singleShot(50, [&] {
            popup = QApplication::activePopupWidget();
            if (popup)
                popup->close();
        });
        // The click goes to the window, so the point is mapped from the bar to window coordinates.
        // This way the main window's own handling of right clicks is tested too.
        QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, bar->mapTo(&window, p));
        // The wait is longer than the timer's 50 ms, so popup has its final value before it is
        // checked and the timer does not outlive the variable it refers to.
        QTest::qWait(100);
        EXPECT_EQ(popup, nullptr);
    }
}

// A right click on a bar that offers its buttons: "&Customize..." opens the customize dialog;
// what the user removes, moves and adds there changes the bar at once and is kept in the
// settings under the bar's value name when the dialog closes; Reset puts the kept layout back.
TEST(ToolBarEx, RightClickCustomizesAndKeepsTheLayout)
{
    QMainWindow window;
    auto* bar = new CToolBarEx(&window);
    AddButtons(*bar);
    bar->OfferOwnButtons();
    // Seven infos for nine entries: the two separators are not offered as buttons.
    ASSERT_EQ(bar->GetButtonInfos().size(), 7);
    window.addToolBar(bar);
    window.setCentralWidget(new QWidget);
    window.resize(500, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A layout kept from an earlier run under the same value name could otherwise affect the
    // result.
    KQDeleteRegValue(S("Settings"), bar->GetValueName());

    // Selects the first row with the given text. It returns false when there is none, so the
    // calling ASSERT stops before an action runs on the wrong row.
    auto select = [](QListWidget* list, const QString& text) {
        for (int r = 0; r < list->count(); ++r)
            if (list->item(r)->text() == text) {
                list->setCurrentRow(r);
                return true;
            }
        return false;
    };
    QStringList menuTexts;
    bool customized = false;
    // Both callbacks are registered before the input that triggers them, the menu's before the
    // right click and the dialog's before the keys. A failed ASSERT inside leaves only the
    // callback; customized then stays false and the wait below fails.
    kqtest::WhenPoppedUp<QMenu>([&](QMenu* menu) {
        for (QAction* a : menu->actions())
            menuTexts << a->text();
        kqtest::SaveScreenshot(menu, S("customize-menu"), S("CToolBarEx"));
        kqtest::WhenShown<CToolBarCustomizeDlg>([&](CToolBarCustomizeDlg* d) {
            // Every button the bar shows is listed in order; only the separator is available.
            EXPECT_EQ(d->CurrentList()->count(), 9);
            EXPECT_EQ(d->AvailableList()->count(), 1);
            ASSERT_TRUE(select(d->CurrentList(), S("Command 32812")));
            // The removed button moves to the available list, which grows from 1 entry to 2.
            // Moving 32821 up then leaves that count alone and puts it before 32820.
            d->OnRemove();
            ASSERT_TRUE(select(d->CurrentList(), S("Command 32821")));
            d->OnMoveUp();
            EXPECT_EQ(d->AvailableList()->count(), 2);
            ASSERT_TRUE(select(d->AvailableList(), S("Separator")));
            // The new separator goes in before the selected row, so row 0 makes it the first entry
            // of the bar.
            d->CurrentList()->setCurrentRow(0);
            d->OnAdd();
            kqtest::SaveScreenshot(d, S("changed"));
            customized = true;
            QTest::mouseClick(d->Button(S("close")), Qt::LeftButton);
        });
        // Down selects the menu's first entry and Return runs it.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    const QPoint onButton = bar->widgetForAction(bar->FindButton(32812))->geometry().center();
    QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, bar->mapTo(&window, onButton));
    ASSERT_TRUE(QTest::qWaitFor([&] { return customized; }, 10000));
    // The flag is set before the dialog's close button is clicked, so a little more time is
    // allowed for the dialog to close and the layout to be saved.
    QTest::qWait(50);
    EXPECT_EQ(menuTexts, QStringList{S("&Customize...")});
    EXPECT_EQ(ButtonOrder(*bar, false),
              (QList<int>{0, 32811, 32813, 0, 32821, 32820, 0, 32830, 32831}));
    // A removed button stays on the bar as a hidden one: its id is saved with a minus sign, at its
    // old place after 32811.
    EXPECT_EQ(KQGetRegString(S("Settings"), bar->GetValueName(), QString(), 0),
              S("0 32811 -32812 32813 0 32821 32820 0 32830 32831"));

    // Changed outside the dialog, then Reset in it: the kept layout comes back.
    bar->FindButton(32830)->setVisible(false);
    kqtest::WhenShown<CToolBarCustomizeDlg>([&](CToolBarCustomizeDlg* d) {
        d->OnReset();
        d->reject();
    });
    bar->Customize();
    EXPECT_EQ(ButtonOrder(*bar, false),
              (QList<int>{0, 32811, 32813, 0, 32821, 32820, 0, 32830, 32831}));
}

TEST(ToolBarEx, LayoutsAreSavedPerBarAndRestored)
{
    QMainWindow window;
    auto* first = new CToolBarEx(&window);
    auto* second = new CToolBarEx(&window);
    auto* third = new CToolBarEx(&window);
    // The first number is read and not assumed, because bars made by other tests in the same
    // process may have been counted already. Only the steps of one are fixed.
    const int n = first->GetInstanceNumber();
    EXPECT_EQ(second->GetInstanceNumber(), n + 1);
    EXPECT_EQ(third->GetInstanceNumber(), n + 2);
    EXPECT_EQ(third->GetValueName(), QStringLiteral("ToolBarEx%1").arg(n + 2));
    for (CToolBarEx* bar : {first, second, third}) {
        window.addToolBar(bar);
        AddButtons(*bar);
    }
    first->InsertControl<QComboBox>(QString(), QRect(0, 0, 150, 200), 32820);
    second->FindButton(32812)->setVisible(false);
    for (CToolBarEx* bar : {first, second, third})
        bar->SaveState();
    // The button 32820 is hidden behind the combo but is saved without a minus sign. Hiding by a
    // control is not the user's choice and must not be stored as such.
    EXPECT_EQ(KQGetRegString(S("Settings"), QStringLiteral("ToolBarEx%1").arg(n), QString(), 0),
              S("32811 32812 32813 0 32820 32821 0 32830 32831"));
    // Here the user's choice is stored: 32812 was hidden by hand.
    EXPECT_EQ(KQGetRegString(S("Settings"), QStringLiteral("ToolBarEx%1").arg(n + 1), QString(), 0),
              S("32811 -32812 32813 0 32820 32821 0 32830 32831"));
    EXPECT_FALSE(
        KQGetRegString(S("Settings"), QStringLiteral("ToolBarEx%1").arg(n + 2), QString(), 0)
            .isEmpty());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Reorder and hide, then restore: the saved order and visibility come back, the control
    // stays where its button is.
    for (CToolBarEx* bar : {first, second}) {
        QAction* a = bar->FindButton(32831);
        bar->removeAction(a);
        // The first action is fetched after the removal, so the button is put before one that is
        // still on the bar.
        bar->insertAction(bar->actions().first(), a);
        // For the second bar this is the reverse of the saved state, so restoring has to show one
        // button and hide another.
        bar->FindButton(32813)->setVisible(false);
        bar->FindButton(32812)->setVisible(true);
    }
    // Makes sure the order did change; otherwise the checks after restoring would prove nothing.
    EXPECT_EQ(ButtonOrder(*first, true).first(), 32831);
    first->RestoreState();
    second->RestoreState();
    const QList<int> all{32811, 32812, 32813, 0, 32820, 32821, 0, 32830, 32831};
    EXPECT_EQ(ButtonOrder(*first, true), all);
    EXPECT_EQ(ButtonOrder(*second, true), all);
    // 32812 is hidden again and 32813 is back.
    EXPECT_EQ(ButtonOrder(*second, false),
              (QList<int>{32811, 32813, 0, 32820, 32821, 0, 32830, 32831}));
    // The combo is looked up through the bar's widget action, which shows that the control still
    // has its place after the restore.
    QWidget* combo = nullptr;
    for (QAction* a : first->actions())
        if (auto* w = qobject_cast<QWidgetAction*>(a))
            combo = first->widgetForAction(w);
    ASSERT_NE(combo, nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(combo->isVisible());
    EXPECT_LT(first->widgetForAction(first->FindButton(32813))->x(), combo->x());
    EXPECT_LT(combo->x(), first->widgetForAction(first->FindButton(32821))->x());

    // Unknown ids are ignored; a bar without a saved layout stays as it is.
    KQSetRegString(S("Settings"), third->GetValueName(), S("99999 32831 x 0 32811"));
    third->RestoreState();
    EXPECT_EQ(ButtonOrder(*third, true),
              (QList<int>{32831, 0, 32811, 32812, 32813, 32820, 32821, 0, 32830}));
    // Nothing was saved for this bar here, so restoring has to leave the order of AddButtons as it
    // is.
    CToolBarEx fourth;
    AddButtons(fourth);
    fourth.RestoreState();
    EXPECT_EQ(ButtonOrder(fourth, true), all);
}

} // namespace
