// The two form panes inside a shown main window: the tabs each object kind enables, tab
// switching by call, by keys and by clicks, Tab between the forms, the start page with its
// recent workspaces and links, the Getting Started popup, and the progress bar in the status
// bar.

#include "app/data/commandids.h"
#include "app/mainformdlg.h"
#include "app/mainframe.h"
#include "controls/colorref.h"
#include "controls/colorstatusbar.h"
#include "controls/colortabctrl.h"
#include "controls/kqmenu.h"
#include "controls/staticlink.h"
#include "core/appcontext.h"
#include "core/documents/workspace.h"
#include "dbaccess/schema/objectkinds.h"
#include "platform/registry.h"
#include "tools/ui/createworkspacedlg.h"

#include "support/recordingboxes.h"
#include "support/recordingdesktop.h"
#include "support/screenshot.h"
#include "support/tabcheck.h"
#include "support/testenv.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTest>

#include <memory>

namespace {

using namespace kqtest;

// Reads the literal as UTF-8, so a caption or path with characters beyond ASCII would come through
// whole as well.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Slots count from 0 and the value name carries the same number, so slot 2 is "Recent Workspace
// 2". SetUp clears slots 0 to 3. A slot written while the start page is up does not show until the
// page comes back.
void SetRecent(int slot, const QString& path)
{
    KQSetRegString(S("Application"), S("Recent Workspace %1").arg(slot), path);
}

// A shown main window whose forms are in work mode over an (unsaved) workspace.
class FormTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The closing flag belongs to the process and not to a window, so a window closed by an
        // earlier test would otherwise leave this one starting in the closing state.
        KQSetAppClosing(false);
        // Paths left by an earlier test would turn up as links on this test's start page.
        for (int slot = 0; slot < 4; ++slot)
            KQDeleteRegValue(S("Application"), S("Recent Workspace %1").arg(slot));
    }
    void TearDown() override
    {
        // Runs while the fixture's members still exist; frame itself is destroyed only later, with
        // the fixture. It is null when a test never called Show.
        if (frame)
            frame->close();
        // Has to follow the close above, because closing the window sets this flag.
        KQSetAppClosing(false);
    }

    // Builds and shows the window and only then fetches the two forms, so left and right are null
    // until it has run. It returns void because ASSERT_TRUE leaves the function with a plain
    // return.
    void Show()
    {
        CMainFrame::Options options;
        options.splashDelayMs = 10;
        // A folder in the process's own temporary directory, so no tip library installed elsewhere
        // can come into play.
        options.tipLibraryFolder = ProcessTempDir() + S("/no-tips");
        frame = std::make_unique<CMainFrame>(options);
        frame->resize(1200, 700);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        // QApplication::focusWidget gives null while no window of the program is active, and every
        // focus check below depends on it.
        QApplication::setActiveWindow(frame.get());
        left = frame->GetForm(0);
        right = frame->GetForm(1);
    }
    // Both forms in work mode over a workspace of the window's own.
    void WorkMode()
    {
        Show();
        // The workspace is in place before either form enters work mode. The window takes the
        // object over: closing it ends the workspace, and no test deletes it.
        frame->m_pWorkspace = new KQWorkspace(ProcessTempDir(), S("Sales"));
        right->SwitchMode(1);
        left->SwitchMode(1);
        // Lets queued layout and show events run, so that tests can measure, click and ask for the
        // focus straight away.
        QApplication::processEvents();
    }
    // One digit for each tab, tab 0 first, so a failure shows the whole pattern at once. For a
    // procedure it gives "10000011": tabs 0, 6 and 7 enabled.
    static QString Enabled(const CMainFormDlg* form)
    {
        QString flags;
        for (int tab = 0; tab < KQ_FORM_TAB_COUNT; ++tab)
            flags += form->GetTabCtrl()->IsItemEnabled(tab) ? QLatin1Char('1') : QLatin1Char('0');
        return flags;
    }
    // The focus may sit on the pane itself or on a control inside it. isAncestorOf does not count
    // the widget itself, so both are asked; with no focus widget at all the answer is false.
    static bool HasFocus(QWidget* pane)
    {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == pane || pane->isAncestorOf(focus));
    }

    // Declared before frame and therefore destroyed after it, as members go in reverse order: it
    // is still alive while the window is torn down.
    RecordingBoxes boxes;
    std::unique_ptr<CMainFrame> frame;
    // Borrowed from frame, which owns both forms. left is side 0 and right is side 1; neither
    // pointer may be used once frame is gone.
    CMainFormDlg* left = nullptr;
    CMainFormDlg* right = nullptr;
};

// ---- tabs ----------------------------------------------------------------------------------

TEST_F(FormTest, TabsOfEachObjectKind)
{
    WorkMode();
    const QStringList texts = {
        S("Connections"), S("Table/View Structure"), S("Table/View Data"), S("Primary Keys"),
        S("Indexes"),     S("Foreign Keys"),         S("Store Procedure"), S("SQL")};
    // The loop below asks the tab control for KQ_FORM_TAB_COUNT tabs by position, so a different
    // number of tabs ends the test here.
    ASSERT_EQ(left->GetTabCtrl()->count(), KQ_FORM_TAB_COUNT);
    for (int tab = 0; tab < KQ_FORM_TAB_COUNT; ++tab) {
        EXPECT_EQ(left->GetTabCtrl()->tabText(tab), texts[tab]);
        ASSERT_NE(left->GetPane(tab), nullptr);
    }
    EXPECT_EQ(left->GetPane(0), left->GetNavigator());
    // The low byte of such a colour value is red and the high byte blue, so 0xFF0000 is pure blue.
    EXPECT_EQ(left->GetTabCtrl()->GetSelectedTextColour(), KQColorFromRef(0xFF0000));

    struct Case
    {
        int kind;
        const char* tabs; // tabs 0 to 7: 1 enabled
    };
    // The kinds fall into five patterns. Tables and fields get every tab but 6, views and virtual
    // tables 0, 1, 2 and 7, a procedure 0, 6 and 7, a schema 0 and 7, and the root and data source
    // kinds tab 0 alone.
    const Case cases[] = {
        {KQ_OBJ_ROOT, "10000000"},        {KQ_OBJ_DATASOURCES, "10000000"},
        {KQ_OBJ_DSN, "10000000"},         {KQ_OBJ_TABLE, "11111101"},
        {KQ_OBJ_VIEW, "11100001"},        {KQ_OBJ_PROCEDURE, "10000011"},
        {KQ_OBJ_FIELD, "11111101"},       {KQ_OBJ_FIELD_OFF, "11111101"},
        {KQ_OBJ_DSN_FLAGGED, "10000000"}, {KQ_OBJ_VIRTUALTABLE, "11100001"},
        {KQ_OBJ_SCHEMA, "10000001"},
    };
    for (const Case& c : cases) {
        // The same form takes one kind after another, so each case also proves that the tabs of
        // the kind before are switched off again: the view after the table must lose tabs 3, 4 and
        // 5.
        left->EnableTabsForKind(c.kind);
        EXPECT_EQ(Enabled(left), S(c.tabs)) << "kind " << c.kind;
    }
    // A negative kind changes nothing; a kind below -1 is not even stored.
    left->EnableTabsForKind(KQ_OBJ_PROCEDURE);
    left->EnableTabsForKind(-1);
    EXPECT_EQ(Enabled(left), S("10000011"));
    // Stores the kind and enables its tabs in one call, which takes the flags from "10000011" to
    // "11111101"; the -2 after it must leave both as they are.
    left->SetSelectionKind(KQ_OBJ_TABLE);
    left->SetSelectionKind(-2);
    EXPECT_EQ(left->m_Selection.GetKind(), KQ_OBJ_TABLE);
    EXPECT_EQ(Enabled(left), S("11111101"));
}

TEST_F(FormTest, SwitchToTabShowsOnlyAnEnabledTab)
{
    WorkMode();
    left->SetSelectionKind(KQ_OBJ_PROCEDURE); // tabs 0, 6 and 7
    // A switch moves four things together: m_nCurrentTab, the index of the tab control, the active
    // tab kept in the selection, and the visible pane with the focus. The checks take them one by
    // one, since a change could let them drift apart.
    left->SwitchToTab(6);
    ASSERT_EQ(left->m_nCurrentTab, 6);
    EXPECT_EQ(left->GetTabCtrl()->currentIndex(), 6);
    EXPECT_EQ(left->m_Selection.m_activeTab, 6);
    EXPECT_TRUE(left->GetPane(6)->isVisible());
    EXPECT_FALSE(left->GetPane(0)->isVisible());
    EXPECT_TRUE(HasFocus(left->GetPane(6)));

    // Tab 2 exists but is disabled for a procedure, 8 is one past the last tab, and -1 and 100 are
    // far outside. None of them may move any part of the state.
    for (int refused : {2, 8, -1, 100}) {
        left->SwitchToTab(refused);
        EXPECT_EQ(left->m_nCurrentTab, 6) << refused;
        EXPECT_EQ(left->GetTabCtrl()->currentIndex(), 6) << refused;
        EXPECT_EQ(left->m_Selection.m_activeTab, 6) << refused;
        EXPECT_TRUE(left->GetPane(6)->isVisible()) << refused;
    }
    // The other form is not touched.
    EXPECT_EQ(right->m_nCurrentTab, 0);
    // A refused call must not block the next valid one.
    left->SwitchToTab(7);
    EXPECT_EQ(left->m_nCurrentTab, 7);
}

TEST_F(FormTest, CtrlTabWalksTheTabsAndStopsAtBothEnds)
{
    WorkMode();
    left->SetSelectionKind(KQ_OBJ_TABLE); // every tab but 6
    left->SwitchToTab(0);
    // Sends the key to the widget that has the focus, as the keyboard would, and looks it up anew
    // each time because a tab switch moves the focus into another pane.
    auto key = [](Qt::Key k, Qt::KeyboardModifiers m) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, k, m);
    };
    struct Step
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int tab; // current afterwards
    };
    // Starting from tab 0 the walk goes 1, 2, 1, 0 and stays at 0. Qt reports Tab with Shift held
    // as Key_Backtab and keeps the Shift modifier, so both are given.
    const Step steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_Tab, Qt::ControlModifier, 2},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 1},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0},
        // Before the first tab: nothing.
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0},
    };
    for (const Step& s : steps) {
        key(s.key, s.modifiers);
        EXPECT_EQ(left->m_nCurrentTab, s.tab);
        EXPECT_TRUE(HasFocus(left->GetPane(s.tab))) << s.tab;
    }
    // Tab 5 to the disabled 6: nothing; the last tab has no next one.
    left->SwitchToTab(5);
    // The walk does not jump over the disabled tab to 7, although 7 is enabled.
    key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(left->m_nCurrentTab, 5);
    // Reached by call, as the keys cannot get past tab 6 for this kind.
    left->SwitchToTab(7);
    key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(left->m_nCurrentTab, 7);
    EXPECT_EQ(left->GetTabCtrl()->currentIndex(), 7);
    EXPECT_EQ(right->m_nCurrentTab, 0);
}

// Every tab's caption whole at a form pane's size (half of a 1,200 pixel window): the eight
// tabs wrap into rows, the current tab's row lowest, the panes below. (One row showed four tabs,
// "Indexes" cut, the others behind scroll arrows.)
TEST_F(FormTest, EveryTabShowsItsWholeCaption)
{
    WorkMode();
    frame->GetSplitter()->setSizes({600, 600});
    QApplication::processEvents();
    left->SetSelectionKind(KQ_OBJ_TABLE);
    for (CMainFormDlg* form : {left, right}) {
        CColorTabCtrl* tabs = form->GetTabCtrl();
        // The splitter may share the width out a little differently from the 600 asked for, hence
        // the slack of 20. A much wider pane would not force the captions to wrap and the checks
        // below would prove nothing.
        ASSERT_LE(tabs->width(), 620);
        // The first and the last tab: whichever is current, its row has to be the one next to the
        // pane.
        for (const int tab : {0, 7}) {
            SCOPED_TRACE(tab);
            form->SwitchToTab(tab);
            QApplication::processEvents();
            EXPECT_EQ(TabsNotShownWhole(tabs), QStringList());
            // QRect::bottom is top + height - 1, so a tab that touches the lower edge of a control
            // 60 pixels high ends at 59.
            EXPECT_EQ(tabs->tabRect(tabs->currentIndex()).bottom(), tabs->height() - 1);
            // The control is exactly as high as its rows need at this width: no row is cut and no
            // gap is left under them.
            EXPECT_EQ(tabs->height(), tabs->heightForWidth(tabs->width()));
            QWidget* pane = form->GetPane(form->m_nCurrentTab);
            const int paneTop = pane->mapTo(form, QPoint(0, 0)).y();
            // Both positions are mapped to the form so that they can be compared. The pane may
            // reach up to 4 pixels under the tab control, but not into its rows.
            EXPECT_GE(paneTop, tabs->mapTo(form, QPoint(0, tabs->height())).y() - 4);
        }
    }
    kqtest::SaveScreenshot(left, S("all-tabs"));
}

TEST_F(FormTest, AClickOnADisabledTabGoesBackToThePreviousTab)
{
    WorkMode();
    left->SetSelectionKind(KQ_OBJ_PROCEDURE);
    left->SwitchToTab(6);
    // Moves the focus to the other form first; otherwise the last check would hold even if the
    // refused click did nothing about the focus.
    right->GetPane(0)->setFocus();
    CColorTabCtrl* tabs = left->GetTabCtrl();
    // tabRect is in the tab control's own coordinates, which are also the ones mouseClick expects.
    // Tab 2 is disabled for a procedure.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    EXPECT_EQ(tabs->currentIndex(), 6);
    EXPECT_EQ(left->m_nCurrentTab, 6);
    EXPECT_TRUE(left->GetPane(6)->isVisible());
    EXPECT_FALSE(left->GetPane(2)->isVisible());
    EXPECT_TRUE(HasFocus(left->GetPane(6)));

    // An enabled tab is shown as clicked.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(7).center());
    EXPECT_EQ(left->m_nCurrentTab, 7);
    EXPECT_EQ(left->m_Selection.m_activeTab, 7);
    EXPECT_TRUE(HasFocus(left->GetPane(7)));
}

TEST_F(FormTest, DownGivesTheCurrentPaneTheFocusAndGoesOn)
{
    WorkMode();
    left->SetSelectionKind(KQ_OBJ_TABLE);
    left->SwitchToTab(1);
    // The focus goes to the form itself and not to a pane, so that the key below arrives at the
    // form.
    left->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), left);
    int downs = 0;
    // Counts the Down presses that reach the form and returns false so that they are still
    // handled. More than one would mean that the key came back to the form after it had been
    // passed on. Qt drops the filter by itself when counter is destroyed at the end of the test.
    struct Counter : QObject
    {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Down)
                ++*count;
            return false;
        }
    } counter(&downs);
    left->installEventFilter(&counter);
    QTest::keyClick(left, Qt::Key_Down);
    EXPECT_TRUE(HasFocus(left->GetPane(1)));
    EXPECT_EQ(downs, 1);
}

TEST_F(FormTest, TabMakesTheOtherFormTheActiveSide)
{
    WorkMode();
    left->SetSelectionKind(KQ_OBJ_TABLE);
    right->SetSelectionKind(KQ_OBJ_TABLE);
    // SwitchToTab takes the focus along, so the right form is set up first and the left one last;
    // the test then starts from the left form.
    right->SwitchToTab(3);
    left->SwitchToTab(2);
    ASSERT_TRUE(HasFocus(left->GetPane(2)));
    // Tab leads to the pane that is current in the other form, here 3, and not to the next control
    // or to tab 0. Shift+Tab leads back to pane 2 in the same way.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(HasFocus(right->GetPane(3)));
    EXPECT_EQ(frame->GetActiveFormSide(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(HasFocus(left->GetPane(2)));
    EXPECT_EQ(frame->GetActiveFormSide(), 0);
    // A tab switch keeps the side.
    left->SwitchToTab(3);
    EXPECT_EQ(frame->GetActiveFormSide(), 0);
}

TEST_F(FormTest, JumpToTabWaitsAMoment)
{
    WorkMode();
    left->SetSelectionKind(KQ_OBJ_TABLE);
    QElapsedTimer clock;
    clock.start();
    left->JumpToTab(7);
    // The call only schedules the switch; when it returns the old tab is still current.
    EXPECT_EQ(left->m_nCurrentTab, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->m_nCurrentTab == 7; }, 5000));
    // The clock was started before the call, so a slow machine can only make this number larger.
    // The 5000 above is just the limit for giving up.
    EXPECT_GE(clock.elapsed(), 100);
}

// ---- start page ----------------------------------------------------------------------------

TEST_F(FormTest, StartPageShowsTheFilledRecentSlots)
{
    const QString first = ProcessTempDir() + S("/work/Sales/Sales.vym");
    const QString third = S("/home/user/Documents/Workspaces/Stock Control 2024/Stock.vym");
    // Slots 0 and 2 are filled and 1 and 3 stay empty, so a gap in the middle and one at the end
    // are both covered. They are written before Show because the page reads them as it comes up.
    SetRecent(0, first);
    SetRecent(2, third);
    Show();
    EXPECT_EQ(left->m_bWorkMode, 0);
    struct Expect
    {
        int link;
        QString path; // empty: hidden and disabled
    };
    const Expect expects[] = {{KQ_LINK_RECENT_FIRST, first},
                              {KQ_LINK_RECENT_FIRST + 1, QString()},
                              {KQ_LINK_RECENT_FIRST + 2, third},
                              {KQ_LINK_RECENT_FIRST + 3, QString()}};
    // Text, visibility and enabled state of a link all hang on whether its slot holds a path, so
    // one field decides all three.
    for (const Expect& e : expects) {
        CStaticLink* link = left->GetLink(e.link);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->isVisible(), !e.path.isEmpty()) << e.link;
        EXPECT_EQ(link->isEnabled(), !e.path.isEmpty()) << e.link;
        EXPECT_EQ(link->GetDisplayText(), e.path) << e.link;
    }
    // The third link keeps its place below the hidden second one.
    EXPECT_GT(left->GetLink(KQ_LINK_RECENT_FIRST + 2)->y(),
              left->GetLink(KQ_LINK_RECENT_FIRST + 1)->y());
    for (int id :
         {KQ_LINK_GETTING_STARTED, KQ_LINK_ONLINE, KQ_LINK_NEWS, KQ_LINK_MORE, KQ_LINK_CREATE})
        EXPECT_TRUE(left->GetLink(id)->isVisible()) << id;
    EXPECT_EQ(left->GetLink(KQ_LINK_ONLINE)->GetDisplayText(), S("Connect to zoTremont Online"));
    EXPECT_EQ(left->GetLink(KQ_LINK_MORE)->GetDisplayText(), S("More..."));
    EXPECT_EQ(left->GetLink(KQ_LINK_CREATE)->GetDisplayText(), S("Create a new workspace..."));
    // The right form shows no link.
    for (int id = 1290; id <= 1301; ++id) {
        // GetLink gives null for an id that has no link on this form, which is fine here; a link
        // that does exist must be hidden.
        if (CStaticLink* link = right->GetLink(id)) {
            EXPECT_FALSE(link->isVisible()) << id;
        }
    }
    SaveScreenshot(left, S("start"));
    SaveScreenshot(right, S("start-right"));

    // The list is read again whenever the start page comes back.
    SetRecent(1, S("/w/Later.vym"));
    frame->m_pWorkspace = new KQWorkspace(ProcessTempDir(), S("Sales"));
    left->SwitchMode(1);
    EXPECT_FALSE(left->GetLink(KQ_LINK_RECENT_FIRST)->isVisible());
    left->SwitchMode(0);
    EXPECT_TRUE(left->GetLink(KQ_LINK_RECENT_FIRST + 1)->isVisible());
    EXPECT_EQ(left->GetLink(KQ_LINK_RECENT_FIRST + 1)->GetDisplayText(), S("/w/Later.vym"));
}

TEST_F(FormTest, StartPageLinksRunTheirCommands)
{
    // While it lives it collects addresses and file questions instead of letting them reach the
    // real desktop.
    RecordingDesktop desktop;
    Show();
    // Clicks 4 pixels in from the left edge at mid height, then lets whatever the click has queued
    // run before the test looks at the result.
    auto click = [](CStaticLink* link) {
        ASSERT_NE(link, nullptr);
        ASSERT_TRUE(link->isVisible());
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(4, link->height() / 2));
        QApplication::processEvents();
    };

    // The online links open their addresses.
    click(left->GetLink(KQ_LINK_ONLINE));
    click(left->GetLink(KQ_LINK_NEWS));
    // Compares the whole list, so the order of the two clicks counts and an address opened twice
    // would fail.
    EXPECT_EQ(desktop.opened,
              QStringList({CMainFormDlg::OnlineAddress(), CMainFormDlg::NewsAddress()}));

    // "More..." asks for a workspace file.
    click(left->GetLink(KQ_LINK_MORE));
    ASSERT_EQ(desktop.openFileAsked.size(), 1);
    EXPECT_TRUE(desktop.openFileAsked[0].endsWith(S("|Workspaces (*.vym)")));

    // "Create a new workspace..." runs the Create New Workspace dialog.
    bool created = false;
    // Set up before the click because the dialog comes up during it. Rejecting the dialog ends it,
    // and the check on m_pWorkspace afterwards shows that a cancelled dialog leaves the window
    // without a workspace.
    WhenShown<CCreateWorkspaceDlg>([&](CCreateWorkspaceDlg* dialog) {
        created = true;
        dialog->reject();
    });
    click(left->GetLink(KQ_LINK_CREATE));
    EXPECT_TRUE(created);
    EXPECT_EQ(frame->m_pWorkspace, nullptr);
}

TEST_F(FormTest, GettingStartedPopupRunsTheChosenCommand)
{
    RecordingDesktop desktop;
    Show();
    CStaticLink* link = left->GetLink(KQ_LINK_GETTING_STARTED);
    ASSERT_TRUE(link->isVisible());
    // The link sits in the rightmost 40 pixels: in a form 400 wide its x is at least 360.
    EXPECT_GE(link->x(), left->width() - 40);

    QStringList items;
    QPoint shownAt;
    // Everything about the menu is copied out while it is up, since it is gone when the checks
    // run. Separators are noted as "-" so that the grouping is compared too.
    WhenPoppedUp<CKQMenu>([&](CKQMenu* menu) {
        shownAt = menu->pos();
        for (QAction* a : menu->actions())
            items << (a->isSeparator() ? S("-") : a->text());
        SaveScreenshot(menu, S("getting-started"), S("CMainFormDlg"));
        // Found by its command id, so the click does not depend on the position in the menu.
        QAction* open = menu->FindAction(KQ_CMD_OPEN_WORKSPACE);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(open).center());
    });
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(4, link->height() / 2));
    // The chosen command may run only after the menu has closed, so the test waits for its file
    // question.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.openFileAsked.isEmpty(); }, 5000));
    EXPECT_EQ(items, QStringList({S("User Guide"), S("-"), S("New Workspace"),
                                  S("Open Workspace..."), S("-"), S("Exit")}));
    // The popup starts 3 pixels below the link, in line with its left edge: under a link 16 high
    // it opens at y 19 of the link.
    EXPECT_EQ(shownAt, link->mapToGlobal(QPoint(0, link->height() + 3)));
    EXPECT_TRUE(desktop.openFileAsked[0].endsWith(S("|Workspaces (*.vym)")));
}

// ---- progress ------------------------------------------------------------------------------

TEST_F(FormTest, ProgressBarMovesOncePerDivisorStepsOverItsStatusPane)
{
    Show();
    struct Case
    {
        int count;
        int range;
        int divisor;
    };
    // In each case the divisor is the smallest for which count / divisor, rounded down, is at most
    // 256, and the range is that quotient. 257 needs 2 and gives 128; 1000 / 3 is 333, still too
    // many, so 4 gives 250; 100000 / 389 is 257, so 390 gives 256.
    const Case cases[] = {{0, 0, 1},     {1, 1, 1},      {256, 256, 1},     {257, 128, 2},
                          {300, 150, 2}, {1000, 250, 4}, {100000, 256, 390}};
    for (CMainFormDlg* form : {left, right}) {
        QProgressBar* bar = form->GetProgressBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_FALSE(bar->isVisible());
        form->ShowProgress(true);
        EXPECT_TRUE(bar->isVisible());
        // Over the side's first status pane.
        QWidget* pane = frame->GetStatusBar()->GetPane(form->m_nSide * 2);
        EXPECT_EQ(bar->geometry(),
                  QRect(pane->mapTo(frame->GetStatusBar(), QPoint(0, 0)), pane->size()));
        for (const Case& c : cases) {
            form->SetProgressRange(c.count);
            // With no steps the maximum is 1 and not 0, because a QProgressBar whose minimum and
            // maximum are both 0 turns into a busy indicator.
            EXPECT_EQ(bar->maximum(), c.range > 0 ? c.range : 1) << c.count;
            EXPECT_EQ(bar->value(), 0) << c.count;
            int moves = 0;
            int last = 0;
            bool onTime = true;
            // Runs one divisor past the count to show that the bar stops at its range. For 257 the
            // moves come at steps 2, 4 and so on to 256, which makes 128; step 258 must not add
            // another.
            for (int step = 1; step <= c.count + c.divisor; ++step) {
                form->StepProgress();
                if (bar->value() != last) {
                    ++moves;
                    last = bar->value();
                    // Gathered into one flag so that 100390 steps do not each report a failure of
                    // their own.
                    onTime = onTime && step % c.divisor == 0;
                }
            }
            EXPECT_EQ(moves, c.range) << c.count;
            EXPECT_EQ(bar->value(), c.range) << c.count;
            EXPECT_TRUE(onTime) << c.count;
        }
        // The divisor is 4, so 500 steps bring the bar to 125 of 250: half full for the picture.
        form->SetProgressRange(1000);
        for (int step = 0; step < 500; ++step)
            form->StepProgress();
        SaveScreenshot(frame->GetStatusBar(),
                       form->m_nSide == 0 ? S("progress-left") : S("progress-right"),
                       S("CMainFormDlg"));
        form->ShowProgress(false);
        EXPECT_FALSE(bar->isVisible());
    }
}

} // namespace
