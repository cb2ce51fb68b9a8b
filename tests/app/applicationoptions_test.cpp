// Tools > Application Options... in a shown main window, over the test's own registry and
// settings files: the controls from the stored values, what OK and Defaults store and apply,
// the rules of the two lists, the trace log, the mail values and the keys.

#include "app/applicationoptionsdlg.h"
#include "app/commandregistry.h"
#include "app/data/applicationoptions.h"
#include "app/data/commandids.h"
#include "app/data/commandtables.h"
#include "app/mainframe.h"
#include "controls/colorref.h"
#include "controls/gridoptions.h"
#include "controls/recordlistctrl.h"
#include "controls/toolbarex.h"
#include "core/appcontext.h"
#include "core/lists/rowmark.h"
#include "core/settings/idbfile.h"
#include "core/settings/settings.h"
#include "platform/paths.h"
#include "platform/registry.h"

#include "support/recordingdesktop.h"
#include "support/screenshot.h"
#include "support/scriptedboxes.h"
#include "support/testenv.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Takes the bytes as UTF-8, so a literal outside ASCII would come through whole; the constants
// below are built with it before main starts.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// kView is read and written with the setting functions, kLog and kMail with the registry
// functions. A test has to use the matching pair, or it looks in a different store from the one
// the dialog writes.
const QString kView = S("ViewOptions");
const QString kLog = S("LogFile");
const QString kMail = S("EMail");

// Returns a clock that stands still in May 2026, since tm_mon counts from 0 and tm_year from 1900.
// Day(7) therefore gives the log name 2026_05_07_VYM_Log.txt that the trace log test expects,
// whatever day the tests run on.
KQTraceLog::Clock Day(int day)
{
    return [day] {
        KQTraceLog::LocalTime t;
        t.tm.tm_year = 2026 - 1900;
        t.tm.tm_mon = 4;
        t.tm.tm_mday = day;
        t.tm.tm_wday = 1;
        return t;
    };
}

// Looks a control up by its object name, which is the control's number in decimal. findChild also
// needs the class to match, so asking for a QLineEdit under a check box's number gives null and is
// recorded as a failure with that number.
template <class W> W* Child(QWidget* dialog, int id)
{
    W* w = dialog->findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// Reads the stored view word anew on every call, so a test compares what was saved and not what
// the dialog or the window holds. The -1 equals none of the expected words.
int View()
{
    return KQGetSettingInt(kView, S("VIEW"), -1, 0);
}

// Reads the stored button mask of one toolbar, under the key the toolbar table gives for it. Bit i
// stands for button row i, so 0x5 means that rows 0 and 2 are checked.
int Mask(int toolbar)
{
    return KQGetSettingInt(kView, QString::fromLatin1(KQToolBar(toolbar).profileKey), -1, 0);
}

// Sends a real mouse click to the middle of a cell. visualRect is in viewport coordinates and item
// views take their mouse events from the viewport, so the click must go there and not to the list
// itself. The column matters: column 0 holds the check, column 1 just selects the row.
void Click(CRecordListCtrl* list, int row, int column)
{
    const QRect r = list->visualRect(list->model()->index(row, column));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

// Gives each test a main window over known stored values. The stores outlive a single test, so
// SetUp puts every value the tests depend on back first and builds the window last. TearDown
// destroys the window while the recording desktop, the scripted boxes and the temporary folder
// still exist.
class OptionsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared here and once more after the window has closed, so that no test starts with the
        // application marked as closing.
        KQSetAppClosing(false);
        ASSERT_TRUE(dir.isValid());
        // Deleted, not set to something, so a test that stores nothing itself sees how the dialog
        // treats missing values.
        for (const char* v : {"ENABLE", "PATH"})
            KQDeleteRegValue(kLog, S(v));
        for (const char* v :
             {"SMTPServerName", "LocalEmailAddress", "SMTPPort", "SMTPSecurity", "SMTPUserName"})
            KQDeleteRegValue(kMail, S(v));
        // The view word and the masks go back to the defaults of the tables, because OK and
        // Defaults in an earlier test have overwritten them.
        KQSetSettingInt(kView, S("VIEW"), KQ_VIEW_DEFAULT);
        for (int t = 0; t < KQ_TOOLBAR_COUNT; ++t)
            KQSetSettingInt(kView, QString::fromLatin1(KQToolBar(t).profileKey),
                            KQToolBar(t).profileDefault);
        // Colours are stored as COLORREF, with blue in the high byte and red in the low one:
        // 0xFFF9F2 is red 242, green 249, blue 255, the colour the tests look for in the dialog.
        KQSetSettingInt(kView, S("EvenBkColor"), 0xFFF9F2);
        KQSetSettingInt(kView, S("NoEvenBkColor"), 0xFFFFFF);
        Make(Day(7));
    }
    void TearDown() override
    {
        if (frame)
            frame->close();
        frame.reset();
        KQSetAppClosing(false);
    }
    // Builds and shows the main window with the given clock. A window that is already there is
    // closed and destroyed first, so two never exist side by side.
    void Make(KQTraceLog::Clock clock)
    {
        if (frame)
            frame->close();
        frame.reset();
        CMainFrame::Options options;
        options.splashDelayMs = 10;
        options.tipLibraryFolder = kqtest::ProcessTempDir() + S("/no-tips");
        options.clock = std::move(clock);
        frame = std::make_unique<CMainFrame>(options);
        frame->resize(1100, 650);
        frame->show();
        // The tests click in a dialog over this window, so it has to be on screen first. A failure
        // here leaves only this function, but googletest then skips the test body because SetUp
        // has failed fatally.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    // Runs the command; act works on the dialog and ends it. Whether the dialog was shown.
    bool Run(const std::function<void(CApplicationOptionsDlg&)>& act)
    {
        // The callback is set up before the command runs, because ExecuteCommand does not come
        // back until the dialog has ended. That is also why the lambda may hold shown and act by
        // reference.
        bool shown = false;
        kqtest::WhenShown<CApplicationOptionsDlg>([&](CApplicationOptionsDlg* d) {
            shown = true;
            act(*d);
            // An act may return with the dialog still open, for instance after a failed ASSERT,
            // which leaves just the lambda. Rejecting the dialog here lets the command return
            // instead of waiting for ever.
            if (d->isVisible())
                d->reject();
        });
        EXPECT_TRUE(frame->ExecuteCommand(KQ_CMD_APPLICATION_OPTIONS));
        return shown;
    }
    // Button 1 is OK, 2 is Cancel and 3 is Defaults.
    static void Ok(CApplicationOptionsDlg& d) { Child<QPushButton>(&d, 1)->click(); }
    QString Path(const char* name) const { return QDir(dir.path()).filePath(S(name)); }

    // QTemporaryDir replaces the XXXXXX with random letters and removes the folder with its
    // contents at the end, so log files of one test cannot turn up in another.
    QTemporaryDir dir{kqtest::ProcessTempDir() + S("/options-XXXXXX")};
    std::unique_ptr<CMainFrame> frame;
    kqtest::RecordingDesktop desktop;
    kqtest::ScriptedBoxes boxes;
};

} // namespace

TEST_F(OptionsTest, ControlsShowTheStoredValues)
{
    KQSetRegDword(kLog, S("ENABLE"), 0);
    KQSetRegString(kLog, S("PATH"), Path("logs"));
    // The word has 0x2 (left side), 0x8 (line colours), 0x200 (comparison toolbar) and 0x1000
    // (synchronization toolbar) clear, so those checks must be off. 0x20 belongs to none of the
    // dialog's controls.
    KQSetSettingInt(kView, S("VIEW"), 0x1 | 0x4 | 0x10 | 0x400 | 0x20);
    KQSetSettingInt(kView, S("SQL Script ToolBar profile"), 0x5);
    KQSetRegString(kMail, S("SMTPServerName"), S("mail.example.org"));
    KQSetRegString(kMail, S("LocalEmailAddress"), S("me@example.org"));
    KQSetRegDword(kMail, S("SMTPPort"), 587);
    KQSetRegDword(kMail, S("SMTPSecurity"), 1);
    KQSetRegString(kMail, S("SMTPUserName"), S("me"));
    ASSERT_TRUE(Run([&](CApplicationOptionsDlg& d) {
        EXPECT_EQ(d.windowTitle(), S("Application Options"));
        EXPECT_FALSE(Child<QCheckBox>(&d, 1056)->isChecked());
        EXPECT_EQ(Child<QLineEdit>(&d, 1052)->text(), Path("logs"));
        // With the log disabled the folder is still shown but cannot be edited. The colour edit
        // below follows the same pattern: disabled because 0x8 is clear, yet painted with the
        // stored colour.
        EXPECT_FALSE(Child<QLineEdit>(&d, 1052)->isEnabled());
        EXPECT_FALSE(Child<QCheckBox>(&d, 1062)->isChecked());
        EXPECT_TRUE(Child<QCheckBox>(&d, 1065)->isChecked());
        EXPECT_TRUE(Child<QCheckBox>(&d, 1063)->isChecked());
        EXPECT_FALSE(Child<QCheckBox>(&d, 1082)->isChecked());
        EXPECT_FALSE(Child<QLineEdit>(&d, 1074)->isEnabled());
        EXPECT_EQ(Child<QLineEdit>(&d, 1074)->text(), S("      First Lines      "));
        EXPECT_EQ(Child<QLineEdit>(&d, 1078)->text(), S("    Second Lines     "));
        EXPECT_EQ(Child<QLineEdit>(&d, 1074)->palette().color(QPalette::Base),
                  QColor(242, 249, 255));
        EXPECT_EQ(Child<QLineEdit>(&d, 1102)->text(), S("mail.example.org"));
        EXPECT_EQ(Child<QLineEdit>(&d, 1103)->text(), S("me@example.org"));
        EXPECT_EQ(Child<QSpinBox>(&d, 1104)->value(), 587);
        EXPECT_EQ(Child<QComboBox>(&d, 1105)->currentIndex(), 1);
        EXPECT_EQ(Child<QLineEdit>(&d, 1106)->text(), S("me"));

        // The toolbar rows with their checks and item data; the first one's buttons.
        CRecordListCtrl* bars = d.ToolBarList();
        ASSERT_EQ(bars->GetRowCount(), 4);
        const QStringList names = {S("Navigation"), S("Comparison"), S("Scripting"),
                                   S("Synchronization")};
        const std::vector<int> toolbars = {KQ_TOOLBAR_NAVIGATION, KQ_TOOLBAR_COMPARISON,
                                           KQ_TOOLBAR_SCRIPT, KQ_TOOLBAR_SYNC};
        const std::vector<bool> checks = {true, false, true, false};
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(bars->GetItemText(r, 1), names[r]);
            // The row order is the dialog's own, so the test checks the mapping from row to
            // toolbar apart from the names. Clicks go by row, stored masks by toolbar.
            EXPECT_EQ(CApplicationOptionsDlg::ToolBarOfRow(r), toolbars[static_cast<std::size_t>(r)]);
            EXPECT_EQ(bars->GetCheck(r) != 0, checks[static_cast<std::size_t>(r)]) << r;
        }
        // The dialog opens with row 0 current and its buttons already listed, so a test can flip
        // that row's check with a single click.
        EXPECT_EQ(d.CurrentToolBarRow(), 0);
        EXPECT_EQ(d.ButtonList()->GetRowCount(), 9);
        EXPECT_EQ(d.ButtonList()->GetColumnName(0), S("Button"));

        // The scripting row: its buttons with their tooltips, pictures and the mask's checks;
        // the picture of the dialog with a toolbar row selected.
        Click(bars, 2, 1);
        // Selecting a toolbar row refills the one buttons list: nine navigation rows give way to
        // six scripting rows.
        EXPECT_EQ(d.CurrentToolBarRow(), 2);
        CRecordListCtrl* buttons = d.ButtonList();
        ASSERT_EQ(buttons->GetRowCount(), 6);
        EXPECT_TRUE(buttons->isEnabled());
        EXPECT_EQ(buttons->GetItemText(0, 0), KQToolTipText(KQ_CMD_SCRIPT_TABLE_STRUCTURE));
        EXPECT_EQ(buttons->GetItemData(0), KQ_MARK_LIST_BACKGROUND);
        std::vector<bool> on;
        for (int r = 0; r < 6; ++r)
            on.push_back(buttons->GetCheck(r) != 0);
        // Mask 0x5 is binary 000101, so rows 0 and 2 are on and the other four off.
        EXPECT_EQ(on, (std::vector<bool>{true, false, true, false, false, false}));
        kqtest::SaveScreenshot(&d, S("toolbar"));
    }));
}

// OK writes the dialog's bits of the view word and keeps every other bit (0x20 here).
TEST_F(OptionsTest, OkWritesEachCheckBoxsBit)
{
    // One change made in the dialog and the view word that OK must store after it. Every case
    // touches one bit, so a check box wired to the wrong bit shows up under its own name.
    struct Case
    {
        const char* name;
        std::function<void(CApplicationOptionsDlg&)> change;
        int expected;
    };
    const int start = KQ_VIEW_DEFAULT | 0x20; // 543: 0x1, 0x2, 0x4, 0x8, 0x10, 0x200
    const std::vector<Case> cases = {
        {"nothing", [](CApplicationOptionsDlg&) {}, start},
        {"left side off", [](CApplicationOptionsDlg& d) { Child<QCheckBox>(&d, 1062)->click(); },
         start & ~0x2},
        {"right side off", [](CApplicationOptionsDlg& d) { Child<QCheckBox>(&d, 1065)->click(); },
         start & ~0x4},
        {"lines colour off", [](CApplicationOptionsDlg& d) { Child<QCheckBox>(&d, 1082)->click(); },
         start & ~0x8},
        {"grid lines off", [](CApplicationOptionsDlg& d) { Child<QCheckBox>(&d, 1063)->click(); },
         start & ~0x10},
        {"navigation toolbar off", [](CApplicationOptionsDlg& d) { Click(d.ToolBarList(), 0, 0); },
         start & ~0x1},
        {"scripting toolbar on",
         [](CApplicationOptionsDlg& d) {
             // Two clicks are needed: the first makes row 2 current and leaves its check alone,
             // the second flips it. The navigation case gets by with one, because row 0 is current
             // from the start.
             Click(d.ToolBarList(), 2, 1);
             Click(d.ToolBarList(), 2, 0);
         },
         start | 0x400},
        {"synchronization toolbar on",
         [](CApplicationOptionsDlg& d) {
             Click(d.ToolBarList(), 3, 1);
             Click(d.ToolBarList(), 3, 0);
         },
         start | 0x1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for every case, since OK in the case before has stored its own result. From 575
        // (0x23F), "left side off" must give 573 and "scripting toolbar on" 1599.
        KQSetSettingInt(kView, S("VIEW"), start);
        ASSERT_TRUE(Run([&](CApplicationOptionsDlg& d) {
            c.change(d);
            Ok(d);
        }));
        EXPECT_EQ(View(), c.expected);
        // Storing is not enough: the running window must follow at once, here through a toolbar's
        // visibility and the check of a menu command.
        EXPECT_EQ(frame->GetToolBar(KQ_TOOLBAR_SCRIPT)->isVisible(), (c.expected & 0x400) != 0);
        EXPECT_EQ(frame->Commands().IsChecked(KQ_CMD_GRID_LINES), (c.expected & 0x10) != 0);
    }
}

TEST_F(OptionsTest, ListAndSideRules)
{
    ASSERT_TRUE(Run([&](CApplicationOptionsDlg& d) {
        // Unchecking both sides checks the other one again.
        auto* left = Child<QCheckBox>(&d, 1062);
        auto* right = Child<QCheckBox>(&d, 1065);
        // One side may be off while the other is on. It is the second click, which would leave
        // neither side, that brings the left one back.
        left->click();
        EXPECT_FALSE(left->isChecked());
        right->click();
        EXPECT_FALSE(right->isChecked());
        EXPECT_TRUE(left->isChecked());

        CRecordListCtrl* bars = d.ToolBarList();
        CRecordListCtrl* buttons = d.ButtonList();
        // The first column of another row only selects it.
        Click(bars, 1, 0);
        EXPECT_EQ(d.CurrentToolBarRow(), 1);
        EXPECT_TRUE(bars->GetCheck(1) != 0);
        // On the current row it flips the check, and the buttons list follows.
        Click(bars, 1, 0);
        EXPECT_EQ(bars->GetCheck(1), 0);
        // A hidden toolbar's buttons cannot be changed. The list also takes the dialog's button
        // colour as its background, and the window colour once the toolbar is on again.
        EXPECT_FALSE(buttons->isEnabled());
        EXPECT_EQ(buttons->palette().color(QPalette::Base), d.palette().color(QPalette::Button));
        Click(bars, 1, 1); // the second column changes nothing
        EXPECT_EQ(bars->GetCheck(1), 0);
        Click(bars, 1, 0);
        EXPECT_TRUE(buttons->isEnabled());
        EXPECT_EQ(buttons->palette().color(QPalette::Base), d.palette().color(QPalette::Window));
        // Space changes no check.
        bars->setFocus();
        // Qt's item views normally toggle a checkable item on Space, so both lists have to
        // suppress that. For the buttons list there is no direct check here; a flipped bit would
        // show in the mask compared below.
        QTest::keyClick(bars, Qt::Key_Space);
        EXPECT_TRUE(bars->GetCheck(1) != 0);
        buttons->setFocus();
        QTest::keyClick(buttons, Qt::Key_Space);

        // A button row flips bit i of the toolbar's mask (comparison: 1023).
        Click(buttons, 9, 0);
        // Unlike a toolbar row, a button row flips on the first click, even when it was not the
        // current one.
        EXPECT_EQ(buttons->GetCheck(9), 0);
        Click(buttons, 3, 0);
        Click(buttons, 3, 0);
        Click(buttons, 0, 0);
        // Row 3 was clicked twice and is back on; rows 9 and 0 are off, so 1023 - 512 - 1 = 510.
        // The dialog's working copy has this value before OK, and the stored mask gets it
        // afterwards.
        EXPECT_EQ(d.Options().masks[KQ_TOOLBAR_COMPARISON], 1023 & ~0x200 & ~0x1);
        Ok(d);
    }));
    EXPECT_EQ(Mask(KQ_TOOLBAR_COMPARISON), 1023 & ~0x200 & ~0x1);
    EXPECT_EQ(Mask(KQ_TOOLBAR_NAVIGATION), 2047);
}

TEST_F(OptionsTest, LineColoursAndDefaults)
{
    // Off: the stored colours stay, the grids are white.
    ASSERT_TRUE(Run([&](CApplicationOptionsDlg& d) {
        // The default view word has 0x8 set, so this click turns the line colours off. The same
        // click in the next run turns them on again, because OK has stored the cleared bit.
        Child<QCheckBox>(&d, 1082)->click();
        Ok(d);
    }));
    EXPECT_EQ(KQGetSettingInt(kView, S("EvenBkColor"), -1, 0), 0xFFF9F2);
    EXPECT_EQ(KQGetGridViewOptions().evenRowColour, QColor(Qt::white));
    EXPECT_EQ(KQGetGridViewOptions().oddRowColour, QColor(Qt::white));

    // On with a chosen colour: both written as COLORREF and taken by the grids.
    ASSERT_TRUE(Run([&](CApplicationOptionsDlg& d) {
        Child<QCheckBox>(&d, 1082)->click();
        // Registered before the button is clicked, since the click opens the colour dialog and
        // returns when that has closed. The expectations after the click can therefore rely on the
        // chosen colour.
        kqtest::WhenShown<QColorDialog>([](QColorDialog* c) {
            EXPECT_EQ(c->currentColor(), QColor(242, 249, 255));
            EXPECT_EQ(QColorDialog::customColor(0), QColor(242, 249, 255));
            c->setCurrentColor(QColor(0x11, 0x22, 0x33));
            c->accept();
        });
        Child<QPushButton>(&d, 1076)->click();
        EXPECT_EQ(Child<QLineEdit>(&d, 1074)->palette().color(QPalette::Base),
                  QColor(0x11, 0x22, 0x33));
        Ok(d);
    }));
    // COLORREF order again: red 0x11, green 0x22 and blue 0x33 are stored as 0x332211. The colour
    // that was not picked is stored unchanged.
    EXPECT_EQ(KQGetSettingInt(kView, S("EvenBkColor"), -1, 0), 0x332211);
    EXPECT_EQ(KQGetSettingInt(kView, S("NoEvenBkColor"), -1, 0), 0xFFFFFF);
    EXPECT_EQ(KQGetGridViewOptions().evenRowColour, QColor(0x11, 0x22, 0x33));

    // Defaults writes the view word and the masks at once; Cancel keeps them, and the lists
    // are not refreshed.
    KQSetSettingInt(kView, S("VIEW"), 0x1 | 0x10 | 0x20);
    // With mask 1 just row 0 of the synchronization buttons is checked. Row 1 is off now but on in
    // the default mask 15, which makes it the row that shows whether the list is refreshed.
    KQSetSettingInt(kView, S("Synchro ToolBar profile"), 1);
    KQSetSettingInt(kView, S("Comparison ToolBar profile"), 3);
    KQSetRegString(kMail, S("SMTPServerName"), S("stored.example.org"));
    ASSERT_TRUE(Run([&](CApplicationOptionsDlg& d) {
        Child<QLineEdit>(&d, 1102)->setText(S("typed.example.org"));
        Click(d.ToolBarList(), 3, 1);
        ASSERT_EQ(d.ButtonList()->GetCheck(1), 0);
        Child<QPushButton>(&d, 3)->click();
        // Checked while the dialog is still open, to prove that Defaults does not wait for OK.
        // 0x20 survives it as well: 543 + 32 = 575.
        EXPECT_EQ(View(), 543 | 0x20);
        EXPECT_EQ(Mask(KQ_TOOLBAR_NAVIGATION), 2047);
        // Defaults gives the comparison toolbar 511, which leaves bit 0x200 (row 9) off, while
        // SetUp starts it from the toolbar table with 1023.
        EXPECT_EQ(Mask(KQ_TOOLBAR_COMPARISON), 511);
        EXPECT_EQ(Mask(KQ_TOOLBAR_SCRIPT), 49);
        EXPECT_EQ(Mask(KQ_TOOLBAR_SYNC), 15);
        // Defaults drops what was typed in the mail fields and shows the stored value again; it
        // does not clear the field.
        EXPECT_EQ(Child<QLineEdit>(&d, 1102)->text(), S("stored.example.org"));
        EXPECT_TRUE(Child<QCheckBox>(&d, 1082)->isChecked());
        // The stored mask is 15 by now, so bit 1 is set, but the list still shows the row as it
        // was before Defaults.
        EXPECT_EQ(d.ButtonList()->GetCheck(1), 0);
        EXPECT_EQ(d.ToolBarList()->GetCheck(3), 0);
        Child<QPushButton>(&d, 2)->click();
    }));
    // Cancel does not take back what Defaults wrote.
    EXPECT_EQ(View(), 543 | 0x20);
    EXPECT_EQ(Mask(KQ_TOOLBAR_SYNC), 15);
}

// OK when the settings file cannot be written (a folder in its place): said in a box, and the
// window goes on with what the files give, not with what the dialog showed.
TEST_F(OptionsTest, AFailedSaveIsSaidAndTheWindowShowsTheFiles)
{
    const QString idb = KQGetAppIdbPath();
    const QString aside = idb + S(".aside");
    // The file is moved aside, not deleted, because its values are needed again afterwards. A
    // folder under the same name cannot be opened for writing, which makes the save fail.
    ASSERT_TRUE(QFile::rename(idb, aside));
    ASSERT_TRUE(QDir().mkdir(idb));
    ASSERT_TRUE(Run([&](CApplicationOptionsDlg& d) {
        Child<QCheckBox>(&d, 1063)->click();   // grid lines off
        Ok(d);
    }));
    EXPECT_EQ(boxes.Texts(), QStringList{S("The application options could not be saved.")});
    // The dialog had grid lines off when OK was pressed. The command is still checked, so the
    // window did not take over a choice that could not be saved.
    EXPECT_TRUE(frame->Commands().IsChecked(KQ_CMD_GRID_LINES));
    // The folder has to go first, as QFile::rename does not replace something that already exists.
    QDir(idb).removeRecursively();
    ASSERT_TRUE(QFile::rename(aside, idb));
}

TEST_F(OptionsTest, TraceLogFollowsTheDialog)
{
    const QString logs = Path("logs");
    const QString other = Path("other");
    ASSERT_TRUE(QDir().mkpath(logs));
    ASSERT_TRUE(QDir().mkpath(other));
    QFile regular(Path("regular"));
    // Creates an empty ordinary file. No folder can be made beneath it, so the path regular/logs
    // is sure to fail later on.
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.close();
    // Runs the dialog once with the log switched on or off and a folder entered, and ends it with
    // OK. The click is made just when the state differs, because a click toggles; setText works on
    // a disabled edit too, so a folder can be given while switching off.
    const auto set = [&](bool on, const QString& folder) {
        return Run([&, on, folder](CApplicationOptionsDlg& d) {
            auto* enable = Child<QCheckBox>(&d, 1056);
            if (enable->isChecked() != on)
                enable->click();
            EXPECT_EQ(Child<QLineEdit>(&d, 1052)->isEnabled(), on);
            Child<QLineEdit>(&d, 1052)->setText(folder);
            Ok(d);
        });
    };
    ASSERT_FALSE(frame->m_TraceLog.IsOpen());

    // On while closed: the day's file in the folder.
    ASSERT_TRUE(set(true, logs));
    EXPECT_TRUE(frame->m_TraceLog.IsOpen());
    EXPECT_EQ(frame->m_TraceLog.GetPath(), logs + S("/2026_05_07_VYM_Log.txt"));
    // The 9 is neither on nor off, so a value that was never written cannot pass for either.
    EXPECT_EQ(KQGetRegDword(kLog, S("ENABLE"), 9, 0), 1u);
    EXPECT_EQ(KQGetRegString(kLog, S("PATH"), QString(), 0), logs);

    // On while open, another folder: the same file goes on.
    ASSERT_TRUE(set(true, other));
    // The new folder is stored but the open file stays where it is; the log has to be closed and
    // opened again before another folder counts.
    EXPECT_EQ(frame->m_TraceLog.GetPath(), logs + S("/2026_05_07_VYM_Log.txt"));
    EXPECT_EQ(KQGetRegString(kLog, S("PATH"), QString(), 0), other);

    // Off: ended.
    ASSERT_TRUE(set(false, other));
    EXPECT_FALSE(frame->m_TraceLog.IsOpen());
    EXPECT_EQ(KQGetRegDword(kLog, S("ENABLE"), 9, 0), 0u);

    // An empty folder: the user's own log folder, written as the folder.
    ASSERT_TRUE(set(true, QString()));
    // The folder actually used is written back in place of the empty text, so the stored path is
    // not empty afterwards.
    EXPECT_EQ(KQGetRegString(kLog, S("PATH"), S("x"), 0), KQGetUserDataDirectory());
    EXPECT_EQ(QFileInfo(frame->m_TraceLog.GetPath()).fileName(), S("2026_05_07_VYM_Log.txt"));
    EXPECT_TRUE(frame->m_TraceLog.IsOpen());
    // Switched off so that the next step opens the log anew; an open log would carry on in its old
    // file and the bad folder would go unnoticed.
    ASSERT_TRUE(set(false, QString()));
    EXPECT_TRUE(boxes.boxes.empty());

    // A folder in which no file can be made: said once, the log stays closed, the settings
    // stay as chosen.
    ASSERT_TRUE(set(true, Path("regular/logs")));
    EXPECT_FALSE(frame->m_TraceLog.IsOpen());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, S("Application Options"));
    EXPECT_EQ(boxes.boxes[0].text, S("The trace log file '%1' cannot be opened.")
                                       .arg(Path("regular/logs/2026_05_07_VYM_Log.txt")));
    EXPECT_EQ(KQGetRegDword(kLog, S("ENABLE"), 9, 0), 1u);
    EXPECT_EQ(KQGetRegString(kLog, S("PATH"), QString(), 0), Path("regular/logs"));

    // The folder picker's title, and its answer in the edit.
    desktop.folderAnswer = logs;
    ASSERT_TRUE(Run([&](CApplicationOptionsDlg& d) {
        // The answer goes into the edit and no further: this act ends without OK, so Run rejects
        // the dialog and the stored folder stays.
        Child<QPushButton>(&d, 1054)->click();
        EXPECT_EQ(Child<QLineEdit>(&d, 1052)->text(), logs);
    }));
    // The desktop records the title and the starting folder joined by a bar. The picker starts in
    // the folder stored by the failed attempt, although no log could be opened there.
    EXPECT_EQ(desktop.folderAsked,
              QStringList{S("Choosing Directory for log file|%1").arg(Path("regular/logs"))});
}

TEST_F(OptionsTest, MailSettingsAndNoPassword)
{
    // Mail counts as configured when both the server and the sender's address are given. Port,
    // security and user name are the same in every case, so they cannot be what decides it.
    struct Case
    {
        const char* server;
        const char* address;
        bool configured;
    };
    const std::vector<Case> cases = {
        {"mail.example.org", "me@example.org", true},
        {"mail.example.org", "", false},
        {"", "me@example.org", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.server << " / " << c.address);
        ASSERT_TRUE(Run([&](CApplicationOptionsDlg& d) {
            Child<QLineEdit>(&d, 1102)->setText(S(c.server));
            Child<QLineEdit>(&d, 1103)->setText(S(c.address));
            Child<QSpinBox>(&d, 1104)->setValue(465);
            Child<QComboBox>(&d, 1105)->setCurrentIndex(2);
            Child<QLineEdit>(&d, 1106)->setText(S("sender"));
            Ok(d);
        }));
        // The window's own flag and the function that answers from the settings must agree right
        // after OK.
        EXPECT_EQ(frame->m_bMailConfigured != 0, c.configured);
        EXPECT_EQ(KQMailConfigured(), c.configured);
        // The "?" tells a missing value from a stored empty one, which matters for the case with
        // no server.
        EXPECT_EQ(KQGetRegString(kMail, S("SMTPServerName"), S("?"), 0), S(c.server));
        EXPECT_EQ(KQGetRegDword(kMail, S("SMTPPort"), 0, 0), 465u);
        EXPECT_EQ(KQGetRegDword(kMail, S("SMTPSecurity"), 0, 0), 2u);
        EXPECT_EQ(KQGetRegString(kMail, S("SMTPUserName"), QString(), 0), S("sender"));
    }
    // No value anywhere in the mail section names a password.
    QSettings registry(QSettings::IniFormat, QSettings::UserScope, S("zoTremont"), S("VYM 4.0"));
    // allKeys lists the keys of every group with their full names, so a password kept under any
    // other section of this store would be found too.
    for (const QString& key : registry.allKeys())
        EXPECT_FALSE(key.contains(S("pass"), Qt::CaseInsensitive)) << key.toStdString();
}

TEST_F(OptionsTest, EnterPressesOnlyTheFocusedButton)
{
    ASSERT_TRUE(Run([&](CApplicationOptionsDlg& d) {
        auto* server = Child<QLineEdit>(&d, 1102);
        server->setFocus();
        server->setText(S("typed"));
        // A QDialog normally presses its default button on Enter, even when an edit has the focus.
        // Here the dialog must stay open, so that Enter in a field does not store half-finished
        // input.
        QTest::keyClick(server, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        auto* cancel = Child<QPushButton>(&d, 2);
        cancel->setFocus();
        QTest::keyClick(cancel, Qt::Key_Return);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }));
    // Enter on the focused Cancel button ended the dialog, so the typed server name must not have
    // reached the registry.
    EXPECT_NE(KQGetRegString(kMail, S("SMTPServerName"), QString(), 0), S("typed"));
}
