// The batch wizard's schedule offscreen: arming, the enable table, the tray icon and its menu
// (the test's fake tray), Close while armed, the ticks on a clock the test sets, the flags and
// report names of scheduled runs (a recording report job), unattended failures and "Open...".

#include "compare/jobs/comparejob.h"
#include "compare/diffkind.h"
#include "compare/schema/packagecompare.h"
#include "compare/ui/comparetofile.h"
#include "compare/ui/comparisonwizarddlg.h"
#include "compare/ui/diffdlg.h"
#include "controls/checkgroupbox.h"
#include "controls/kqmenu.h"
#include "controls/recordlistctrl.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/settings.h"
#include "diffdlgjob.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "support/recordingboxes.h"
#include "support/recordingdesktop.h"
#include "support/scopedtimezone.h"
#include "support/screenshot.h"
#include "support/testenv.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace {

// The default start of Prepare(). Tests with a clock count from it in seconds, and the expected
// stamp in nightly_2026_12_15_100001.xml is this moment plus one second, so a new value here needs
// that name changed too.
const QDateTime kStart(QDate(2026, 12, 15), QTime(10, 0, 0));

// Two left names and one right name make two rows: A|A, which the tests check and run, and B with
// nothing on the right. The owner is the window that goes to the tray with the wizard.
KQComparisonWizardInput Input(QWidget* owner = nullptr)
{
    KQComparisonWizardInput in;
    in.leftNames = {QStringLiteral("A"), QStringLiteral("B")};
    in.rightNames = {QStringLiteral("A")};
    in.owner = owner;
    return in;
}

// Finds a control by its numeric id and casts it. The result is null when the control is not a W,
// and callers use it unchecked, so W has to be the control's real class or a base of it.
template <class W> W* Control(CComparisonWizardDlg& dlg, int id)
{
    return qobject_cast<W*>(dlg.GetControl(id));
}

// The wizard ready to arm: row A|A checked, the Scheduling group checked, the start, the
// frequency and the report settings set.
void Prepare(CComparisonWizardDlg& dlg, bool xml, const QString& file,
             const QTime& frequency = QTime(0, 30, 0), const QDateTime& start = kStart)
{
    dlg.SetReportMode(xml);
    Control<QLineEdit>(dlg, 1190)->setText(file);
    dlg.GetPairList()->SetCheck(0, true);
    // Arming needs the group checked, so it is checked here even for cases that want it off; they
    // clear it afterwards.
    Control<CCheckGroupBox>(dlg, 1205)->SetCheck(1);
    Control<QDateEdit>(dlg, 1207)->setDate(start.date());
    Control<QTimeEdit>(dlg, 1210)->setTime(start.time());
    Control<QTimeEdit>(dlg, 1212)->setTime(frequency);
    dlg.UpdateButtons();
}

QString Text(CComparisonWizardDlg& dlg, int id)
{
    return Control<QPushButton>(dlg, id)->text();
}

// Puts the program's report writer back after a test replaced it.
struct ReportFactoryGuard
{
    // Runs on an early exit through ASSERT as well. A test's factory may capture its locals by
    // reference, and one left in place could be called by a later test after those locals are
    // gone.
    ~ReportFactoryGuard() { KQSetCompareToFileJobFactory({}); }
};

// A report job that fails: a box asked on the worker first, then the failure.
class FailingJob : public KQCompareJob
{
public:
    KQCompareOutcome run(KQCompareProgress&, KQCompareStop&) override
    {
        // The box comes before the throw, so an attended run records "no such table" first and
        // "boom" second. The tests compare the list in that order.
        KQMessageBox(nullptr, QStringLiteral("Database operation ERROR"),
                     QStringLiteral("no such table"), 0, kq::MB_OK);
        throw KQException(QStringLiteral("boom"), 1, 1);
    }
};

TEST(WizardSchedule, ArmingWithoutAReportNameAsksForOne)
{
    kqtest::RecordingBoxes boxes;
    kqtest::RecordingDesktop desktop;
    CComparisonWizardDlg dlg(Input());
    Prepare(dlg, true, QString());
    dlg.OnRunScheduling();
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("XML File name is not determined")});
    EXPECT_EQ(boxes.captions, QStringList{QStringLiteral("VYM")});
    EXPECT_FALSE(dlg.IsArmed());
    // A refusal leaves nothing half started: the timer is idle and the tray has seen no call.
    EXPECT_FALSE(dlg.IsSchedulerTimerActive());
    EXPECT_TRUE(desktop.trayLog.isEmpty());

    // The screen mode needs no name.
    boxes.texts.clear();
    Prepare(dlg, false, QString());
    dlg.OnRunScheduling();
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_TRUE(dlg.IsArmed());
}

// The controls for the schedule's state, the report mode and the Scheduling group.
struct EnableCase
{
    const char* name;
    bool armed;
    bool xml;
    bool group;
};

class WizardEnableTable : public testing::TestWithParam<EnableCase>
{
};

// The armed cases arm with the group checked and clear it afterwards where the table says so,
// since a wizard with the group off cannot be armed.
TEST_P(WizardEnableTable, ControlsFollowTheState)
{
    const EnableCase& c = GetParam();
    kqtest::RecordingBoxes boxes;
    kqtest::RecordingDesktop desktop;
    desktop.trayAvailable = false;
    CComparisonWizardDlg dlg(Input());
    Prepare(dlg, c.xml, QStringLiteral("r.xml"));
    if (c.armed)
        dlg.OnRunScheduling();
    Control<CCheckGroupBox>(dlg, 1205)->SetCheck(c.group ? 1 : 0);
    ASSERT_EQ(dlg.IsArmed(), c.armed);

    auto enabled = [&](int id) { return dlg.GetControl(id)->isEnabled(); };
    for (int id :
         {1182, 1183, 1181, 1185, 1184, 1194, 1186, 1192, 1193, 1187, 1189, 1195, 1196, 1197})
        EXPECT_EQ(enabled(id), !c.armed) << id;
    for (int id : {1190, 1191})
        EXPECT_EQ(enabled(id), !c.armed && c.xml) << id;
    for (int id : {1208, 1207, 1210})
        EXPECT_EQ(enabled(id), !c.armed && c.group) << id;
    // The frequency needs XML mode too, because a screen run happens once. In IdleScreenGroup the
    // start time 1210 is on and the frequency 1212 is off.
    for (int id : {1211, 1212})
        EXPECT_EQ(enabled(id), !c.armed && c.xml && c.group) << id;
    EXPECT_EQ(enabled(1200), !c.armed);
    // The schedule can always be ended; arming needs the group.
    EXPECT_EQ(enabled(1206), c.armed || c.group);
    EXPECT_TRUE(enabled(1224));
    EXPECT_EQ(Text(dlg, 1201), c.armed ? "Continue" : "Close");
    EXPECT_EQ(Text(dlg, 1206), c.armed ? "Stop Scheduling..." : "Run Scheduling...");
    EXPECT_TRUE(boxes.texts.isEmpty());
}

// All eight combinations of the three flags, so a rule that depends on two of them at once is
// covered as well.
INSTANTIATE_TEST_SUITE_P(States, WizardEnableTable,
                         testing::Values(EnableCase{"IdleXmlGroup", false, true, true},
                                         EnableCase{"IdleXmlNoGroup", false, true, false},
                                         EnableCase{"IdleScreenGroup", false, false, true},
                                         EnableCase{"IdleScreenNoGroup", false, false, false},
                                         EnableCase{"ArmedXmlGroup", true, true, true},
                                         EnableCase{"ArmedXmlNoGroup", true, true, false},
                                         EnableCase{"ArmedScreenGroup", true, false, true},
                                         EnableCase{"ArmedScreenNoGroup", true, false, false}),
                         [](const testing::TestParamInfo<EnableCase>& tpi) {
                             return std::string(tpi.param.name);
                         });

// Hidden to the tray, then back by each way the user has.
struct ReturnCase
{
    const char* name;
    Qt::WindowState mainState;
    int reason; // KQTrayIcon::Reason; 0: the menu's "Return to Wizard"
    bool returns;
};

class WizardTrayReturn : public testing::TestWithParam<ReturnCase>
{
};

// Arming hides the main window and the wizard and shows the icon. The case's way back must then
// show both windows and remove the icon, or leave both hidden when it is a context click.
TEST_P(WizardTrayReturn, WindowsComeBackInTheirState)
{
    const ReturnCase& c = GetParam();
    kqtest::RecordingBoxes boxes;
    kqtest::RecordingDesktop desktop;
    QWidget main;
    main.resize(400, 300);
    main.setWindowState(c.mainState);
    main.show();
    CComparisonWizardDlg dlg(Input(&main), &main);
    dlg.show();
    Prepare(dlg, true, QStringLiteral("r.xml"));
    dlg.OnRunScheduling();
    EXPECT_EQ(desktop.trayLog, QStringList{QStringLiteral("show|VYM: Tidewell 4.0")});
    EXPECT_FALSE(main.isVisible());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(dlg.IsHiddenInTray());
    ASSERT_TRUE(desktop.tray);
    EXPECT_EQ(desktop.trayMenu, dlg.GetTrayMenu());

    if (c.reason == 0)
        dlg.GetTrayMenu()->FindAction(9401)->trigger();
    else
        static_cast<kqtest::FakeTrayIcon*>(desktop.tray.data())->activate(c.reason);
    EXPECT_EQ(main.isVisible(), c.returns);
    EXPECT_EQ(dlg.isVisible(), c.returns);
    if (c.returns) {
        EXPECT_EQ(desktop.trayLog.last(), "hide");
        // The return restores a maximized window and otherwise brings it back normal: one that was
        // minimized is expected neither maximized nor minimized, so the user sees it at once.
        EXPECT_EQ(main.isMaximized(), c.mainState == Qt::WindowMaximized);
        EXPECT_FALSE(main.isMinimized());
        EXPECT_FALSE(dlg.isMinimized());
    }
    // Coming back leaves the schedule armed.
    EXPECT_TRUE(dlg.IsArmed());
    EXPECT_TRUE(dlg.IsSchedulerTimerActive());
    EXPECT_TRUE(boxes.texts.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WizardTrayReturn,
    testing::Values(
        ReturnCase{"ClickNormal", Qt::WindowNoState, KQTrayIcon::Trigger, true},
        ReturnCase{"DoubleClickMaximized", Qt::WindowMaximized, KQTrayIcon::DoubleClick, true},
        ReturnCase{"MenuMinimizedComesNormal", Qt::WindowMinimized, 0, true},
        ReturnCase{"ContextMenuOnlyOpensTheMenu", Qt::WindowNoState, KQTrayIcon::Context, false}),
    [](const testing::TestParamInfo<ReturnCase>& tpi) { return std::string(tpi.param.name); });

// With no tray there is nowhere to hide: a hidden window would have no icon to bring it back, so
// arming has to leave both windows visible and still start the timer.
TEST(WizardSchedule, WithoutATrayTheWindowsStayAndTheScheduleRuns)
{
    kqtest::RecordingBoxes boxes;
    kqtest::RecordingDesktop desktop;
    desktop.trayAvailable = false;
    QWidget main;
    main.show();
    CComparisonWizardDlg dlg(Input(&main), &main);
    dlg.show();
    Prepare(dlg, true, QStringLiteral("reports/nightly.xml"));
    dlg.OnRunScheduling();
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.IsHiddenInTray());
    EXPECT_TRUE(dlg.IsArmed());
    EXPECT_TRUE(dlg.IsSchedulerTimerActive());
    EXPECT_EQ(dlg.SchedulerTimerInterval(), 1000);
    EXPECT_EQ(Text(dlg, 1206), "Stop Scheduling...");
    EXPECT_EQ(Text(dlg, 1201), "Continue");
    // Close while armed keeps the dialog.
    Control<QPushButton>(dlg, 1201)->click();
    dlg.close();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.IsArmed());
    EXPECT_TRUE(boxes.texts.isEmpty());
    QApplication::processEvents();
    kqtest::SaveScreenshot(&dlg, QStringLiteral("armed"));
}

// A start in the hour the clocks skip (Europe/Berlin, 2026-03-29 02:00 to 03:00) starts at the
// first valid time after it: a tick weeks before never starts it.
TEST(WizardSchedule, AStartInTheSkippedHourWaitsForTheClocksToGoForward)
{
    // Set before the first local date and time is built, because the gap exists only under this
    // zone's rules.
    const kqtest::ScopedTimeZone berlin("Europe/Berlin");
    kqtest::RecordingBoxes boxes;
    kqtest::RecordingDesktop desktop;
    CComparisonWizardDlg dlg(Input());
    // Four weeks before the start, so a start wrongly taken as due would show at the first tick.
    QDateTime now(QDate(2026, 3, 1), QTime(10, 0, 0));
    dlg.SetClock([&now] { return now; });
    dlg.show();
    Prepare(dlg, true, QStringLiteral("r.xml"));
    // Replaces the start that Prepare() set. Date and time are separate controls, and 02:30 is a
    // valid time by itself; together with this date it names no moment.
    Control<QDateEdit>(dlg, 1207)->setDate(QDate(2026, 3, 29));
    Control<QTimeEdit>(dlg, 1210)->setTime(QTime(2, 30, 0));
    dlg.OnRunScheduling();
    ASSERT_TRUE(dlg.IsArmed());
    // 02:30 lies in the gap, and the schedule moves it to the gap's end, 03:00. Carrying the half
    // hour over, to 03:30, would be another answer and fails here.
    EXPECT_EQ(dlg.Scheduler().nextStart(), QDateTime(QDate(2026, 3, 29), QTime(3, 0, 0)));
    dlg.OnSchedulerTick();
    EXPECT_TRUE(dlg.IsArmed());
    EXPECT_EQ(dlg.Scheduler().nextStart(), QDateTime(QDate(2026, 3, 29), QTime(3, 0, 0)));
    EXPECT_TRUE(desktop.trayLog.filter(QStringLiteral("message|")).isEmpty());
    CKQMenu* menu = dlg.GetTrayMenu();
    menu->popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    EXPECT_EQ(menu->FindAction(9406)->text(), "2026 03 29 03:00:00");
    menu->close();
    dlg.OnStopScheduling();
}

TEST(WizardSchedule, TrayMenuShowsTheNextStartAndStops)
{
    kqtest::RecordingBoxes boxes;
    kqtest::RecordingDesktop desktop;
    CComparisonWizardDlg dlg(Input());
    dlg.show();
    // Each field of this date has its own value, so 2027 01 02 03:04:05 also proves the order and
    // the leading zeros.
    Prepare(dlg, true, QStringLiteral("r.xml"), QTime(0, 30, 0),
            QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5)));
    dlg.OnRunScheduling();
    CKQMenu* menu = dlg.GetTrayMenu();
    ASSERT_EQ(desktop.trayMenu, menu);
    QStringList items;
    for (QAction* a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items,
              (QStringList{"Return to Wizard", " Next Date/Time Start", "-", "Stop Scheduling"}));

    menu->popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // The date is not among the four top items, so FindAction() has to search the sub-menu as
    // well.
    QAction* next = menu->FindAction(9406);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->text(), "2027 01 02 03:04:05");
    // The picture: the menu with its sub-menu open beside the item.
    QAction* popupItem = menu->actions().at(1);
    QMenu* sub = popupItem->menu();
    ASSERT_NE(sub, nullptr);
    menu->setActiveAction(popupItem);
    sub->popup(menu->mapToGlobal(menu->actionGeometry(popupItem).topRight()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sub));
    const QPixmap top = menu->grab();
    const QPixmap side = sub->grab();
    const int subTop = menu->actionGeometry(popupItem).top();
    // Wide enough for both pictures and tall enough for the lower edge: a menu 90 high with a
    // sub-menu 80 high at 25 needs 105.
    QPixmap both(top.width() + side.width(), std::max(top.height(), subTop + side.height()));
    both.fill(Qt::white);
    {
        // The painter lives in its own block, because painting on the pixmap has to end before the
        // pixmap is handed on.
        QPainter p(&both);
        p.drawPixmap(0, 0, top);
        p.drawPixmap(top.width(), subTop, side);
    }
    QLabel picture;
    picture.setPixmap(both);
    picture.resize(both.size());
    kqtest::SaveScreenshot(&picture, QStringLiteral("batch-tray"), QStringLiteral("CKQMenu"));
    sub->close();
    menu->close();

    // The next start's item does nothing; "Stop Scheduling" ends the schedule and returns.
    next->trigger();
    EXPECT_TRUE(dlg.IsArmed());
    // Stopping from the menu has to undo the whole armed state at once: timer, hidden window, icon
    // and both button texts.
    menu->FindAction(9403)->trigger();
    EXPECT_FALSE(dlg.IsArmed());
    EXPECT_FALSE(dlg.IsSchedulerTimerActive());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(desktop.trayLog.last(), "hide");
    EXPECT_EQ(Text(dlg, 1206), "Run Scheduling...");
    EXPECT_EQ(Text(dlg, 1201), "Close");
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST(WizardSchedule, CloseWhileArmedHidesAndRunSchedulingDisarms)
{
    kqtest::RecordingBoxes boxes;
    kqtest::RecordingDesktop desktop;
    CComparisonWizardDlg dlg(Input());
    dlg.show();
    Prepare(dlg, true, QStringLiteral("r.xml"));
    dlg.OnRunScheduling();
    // The wizard is brought back first, because arming has already hidden it and the closers need
    // a visible dialog to act on.
    dlg.OnReturnToWizard();
    ASSERT_TRUE(dlg.isVisible());
    // "Continue", the close box and Escape each go to the tray.
    const std::vector<std::function<void()>> closers = {
        [&] { Control<QPushButton>(dlg, 1201)->click(); }, [&] { dlg.close(); },
        [&] { QTest::keyClick(&dlg, Qt::Key_Escape); }};
    for (std::size_t i = 0; i < closers.size(); ++i) {
        SCOPED_TRACE(i);
        closers[i]();
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_TRUE(dlg.IsHiddenInTray());
        EXPECT_TRUE(dlg.IsArmed());
        EXPECT_EQ(desktop.trayLog.last(), "show|VYM: Tidewell 4.0");
        dlg.OnReturnToWizard();
    }
    // "Stop Scheduling..." while armed ends the schedule; then Close closes.
    Control<QPushButton>(dlg, 1206)->click();
    EXPECT_FALSE(dlg.IsArmed());
    EXPECT_FALSE(dlg.IsSchedulerTimerActive());
    EXPECT_EQ(Text(dlg, 1201), "Close");
    Control<QPushButton>(dlg, 1201)->click();
    EXPECT_FALSE(dlg.isVisible());
    // The dialog is invisible both when closed and when in the tray, so this tells a real close
    // from another hiding.
    EXPECT_FALSE(dlg.IsHiddenInTray());
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_TRUE(boxes.texts.isEmpty());
}

// RunModal() blocks, so the steps are set up before it and run from inside it. The dialog's own
// loop ends when the wizard hides, yet RunModal() must not return until the wizard is really
// closed after coming back.
TEST(WizardSchedule, RunModalWaitsBehindTheTrayAndIsModalAgainOnReturn)
{
    kqtest::RecordingBoxes boxes;
    kqtest::RecordingDesktop desktop;
    CComparisonWizardDlg dlg(Input());
    QStringList steps;
    kqtest::WhenShown<CComparisonWizardDlg>([&](CComparisonWizardDlg* d) {
        Prepare(*d, true, QStringLiteral("r.xml"));
        d->OnRunScheduling();
        steps << QStringLiteral("hidden %1").arg(d->isVisible());
        // Later, with the dialog's own loop ended: back from the tray.
        QTimer::singleShot(30, d, [&, d] {
            steps << QStringLiteral("waiting %1 %2").arg(d->IsHiddenInTray()).arg(d->isVisible());
            // Has to be registered before OnReturnToWizard() shows the dialog again, or the second
            // showing could be missed.
            kqtest::WhenShown<CComparisonWizardDlg>([&](CComparisonWizardDlg* again) {
                steps << QStringLiteral("modal again %1 %2")
                             .arg(again->isModal())
                             .arg(again->IsArmed());
                // The schedule is stopped first, because while armed button 1201 reads "Continue"
                // and would hide the wizard again, leaving RunModal() waiting.
                again->OnStopScheduling();
                Control<QPushButton>(*again, 1201)->click();
            });
            d->OnReturnToWizard();
        });
    });
    EXPECT_EQ(dlg.RunModal(), 0);
    // arg() writes a bool as 0 or 1: "waiting 1 0" is in the tray and not visible, "modal again 1
    // 1" is modal and still armed.
    EXPECT_EQ(steps, (QStringList{"hidden 0", "waiting 1 0", "modal again 1 1"}));
    EXPECT_FALSE(dlg.IsArmed());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST(WizardSchedule, DestroyingTheArmedWizardGivesTheWindowBackAndRemovesTheIcon)
{
    kqtest::RecordingBoxes boxes;
    kqtest::RecordingDesktop desktop;
    QWidget main;
    main.show();
    // Made with new, because the test deletes it while the main window lives on; its destructor
    // also takes it off that parent's child list.
    auto* dlg = new CComparisonWizardDlg(Input(&main), &main);
    Prepare(*dlg, true, QStringLiteral("r.xml"));
    dlg->OnRunScheduling();
    ASSERT_FALSE(main.isVisible());
    // A QPointer turns null when its object is destroyed, which shows at the end that the icon was
    // deleted and not just hidden.
    QPointer<KQTrayIcon> icon = desktop.tray;
    delete dlg;
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(desktop.trayLog,
              (QStringList{QStringLiteral("show|VYM: Tidewell 4.0"), QStringLiteral("hide")}));
    EXPECT_TRUE(icon.isNull());
}

// Ticks on the test's clock and what a scheduled run is handed.
struct RunCase
{
    const char* name;
    bool xml;
    // The pause between runs; 00:00 means a single run, as in OneShotReplacesTheReport.
    QTime frequency;
    bool reportExists;
    int tickAfterStart; // seconds after the start of the tick that runs
    // Expected uncheckPairRow: 0 while the schedule repeats, since the next run needs the row
    // still checked, and 1 for a single report run.
    int uncheck;
    // Expected rememberSecondName: 1 when a scheduled report should remember the typed name and
    // not the one written, which may carry a time stamp.
    int remember;
    const char* written; // the report file's name; empty: no report
    bool rearmed;
};

class WizardScheduledRun : public testing::TestWithParam<RunCase>
{
};

// Arms one second before the start, moves the test's clock and ticks by hand, then checks what the
// report factory was handed and whether the schedule goes on. In XML mode the same wizard is then
// started as a user would, to compare the flags.
TEST_P(WizardScheduledRun, FlagsNamesAndWhatFollows)
{
    const RunCase& c = GetParam();
    kqtest::RecordingBoxes boxes;
    kqtest::RecordingDesktop desktop;
    ReportFactoryGuard guard;
    QTemporaryDir dir(kqtest::ProcessTempDir() + QStringLiteral("/schedule-XXXXXX"));
    const QString typed = dir.filePath(QStringLiteral("nightly"));
    if (c.reportExists) {
        QFile f(typed + QStringLiteral(".xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    std::vector<KQCompareToFileInfo> made;
    // Records a copy of the request and returns no job, so the test sees what a run was asked to
    // do without comparing anything.
    KQSetCompareToFileJobFactory([&](KQCompareToFileInfo& info) {
        made.push_back(info);
        return std::unique_ptr<KQCompareJob>();
    });
    QDateTime now = kStart.addSecs(-1);
    CComparisonWizardDlg dlg(Input());
    dlg.SetClock([&] { return now; });
    Prepare(dlg, c.xml, typed, c.frequency);
    dlg.OnRunScheduling();
    ASSERT_TRUE(dlg.IsArmed());

    // A tick at 09:59:59 and one at 10:00:00 do nothing; a start is due only once it is past. The
    // past start case skips this, so its first tick comes a day late.
    if (c.tickAfterStart <= 1) {
        // Before the start and at it: nothing runs.
        dlg.OnSchedulerTick();
        now = kStart;
        dlg.OnSchedulerTick();
        EXPECT_TRUE(made.empty());
        EXPECT_TRUE(dlg.IsArmed());
    }
    now = kStart.addSecs(c.tickAfterStart);
    dlg.OnSchedulerTick();

    if (*c.written) {
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].fileName, dir.filePath(QString::fromUtf8(c.written)));
        EXPECT_EQ(made[0].secondFileName, typed);
        EXPECT_EQ(made[0].uncheckPairRow, c.uncheck);
        EXPECT_EQ(made[0].rememberSecondName, c.remember);
        EXPECT_TRUE(made[0].unattended);
    } else {
        EXPECT_TRUE(made.empty());
    }
    EXPECT_EQ(dlg.IsArmed(), c.rearmed);
    EXPECT_EQ(dlg.IsSchedulerTimerActive(), c.rearmed);
    EXPECT_EQ(dlg.IsHiddenInTray(), c.rearmed);
    EXPECT_EQ(desktop.trayLog.last(), c.rearmed ? "show|VYM: Tidewell 4.0" : "hide");
    if (c.rearmed) {
        // The next start counts from the tick, not from the planned start: a run at 10:00:01 with
        // 00:30 gives 10:30:01, and the run one day late with 01:00 gives 11:00:00 on 16 December.
        // Missed runs are not made up.
        EXPECT_EQ(dlg.Scheduler().nextStart(), now.addSecs(QTime(0, 0).secsTo(c.frequency)));
    }
    EXPECT_EQ(Text(dlg, 1206), c.rearmed ? "Stop Scheduling..." : "Run Scheduling...");
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();

    // A Start outside the schedule: the rows unchecked and the written path remembered.
    if (c.xml) {
        made.clear();
        dlg.OnStopScheduling();
        dlg.GetPairList()->SetCheck(0, true);
        dlg.OnStart();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].uncheckPairRow, 1);
        EXPECT_EQ(made[0].rememberSecondName, 0);
        EXPECT_FALSE(made[0].unattended);
        // No time stamp here, even in the cases where the report file exists: a user's start
        // writes to the typed name with .xml added.
        EXPECT_EQ(made[0].fileName, typed + QStringLiteral(".xml"));
    }
}

// With the report on disk a repeating run stamps the name with the time of the tick, 10:00:01
// giving _2026_12_15_100001, while a single run keeps the plain name. The screen mode has a
// frequency of 30 minutes and still ends after one run.
INSTANTIATE_TEST_SUITE_P(
    Frequencies, WizardScheduledRun,
    testing::Values(RunCase{"RepeatingTimeStampsAnExistingReport", true, QTime(0, 30, 0), true, 1,
                            0, 1, "nightly_2026_12_15_100001.xml", true},
                    RunCase{"RepeatingWritesANewReport", true, QTime(0, 30, 0), false, 1, 0, 1,
                            "nightly.xml", true},
                    RunCase{"PastStartFiresOnTheFirstTick", true, QTime(1, 0, 0), false, 86400, 0,
                            1, "nightly.xml", true},
                    RunCase{"OneShotReplacesTheReport", true, QTime(0, 0, 0), true, 1, 1, 1,
                            "nightly.xml", false},
                    RunCase{"ScreenModeRunsOnce", false, QTime(0, 30, 0), false, 1, 0, 0, "",
                            false}),
    [](const testing::TestParamInfo<RunCase>& tpi) { return std::string(tpi.param.name); });

TEST(WizardSchedule, UnattendedFailureAsksNothingAndLeavesATrayMessage)
{
    kqtest::RecordingBoxes boxes;
    kqtest::RecordingDesktop desktop;
    ReportFactoryGuard guard;
    KQSetCompareToFileJobFactory(
        [](KQCompareToFileInfo&) { return std::unique_ptr<KQCompareJob>(new FailingJob); });
    // Already one second past the start when armed, so the first tick runs the job.
    QDateTime now = kStart.addSecs(1);
    CComparisonWizardDlg dlg(Input());
    dlg.SetClock([&] { return now; });
    Prepare(dlg, true, QStringLiteral("nightly.xml"));
    dlg.OnRunScheduling();
    dlg.OnSchedulerTick();
    // The worker's box went to the trace and the failure shows no box.
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
    // The whole log: shown at arming, the message while the icon is up, then shown again for the
    // next run. No "hide" comes between, so a failure does not bring the wizard back on screen.
    EXPECT_EQ(desktop.trayLog, (QStringList{"show|VYM: Tidewell 4.0",
                                            "message|VYM: Tidewell 4.0|Scheduled comparison "
                                            "failed: boom",
                                            "show|VYM: Tidewell 4.0"}));
    EXPECT_TRUE(dlg.IsArmed());
    // A failure does not end a repeating schedule: the next start is 30 minutes, or 1800 seconds,
    // after the tick.
    EXPECT_EQ(dlg.Scheduler().nextStart(), now.addSecs(1800));

    // The same job started by the user: both boxes appear.
    dlg.OnStopScheduling();
    dlg.GetPairList()->SetCheck(0, true);
    dlg.OnStart();
    EXPECT_EQ(boxes.texts, (QStringList{"no such table", "boom"}));
    EXPECT_EQ(boxes.captions.value(1), "Comparison Error");
}

// The package view of a scheduled screen run: its job asks nothing when unattended.
struct DiffRunCase
{
    const char* name;
    bool unattended;
    QStringList boxes;
};

class WizardUnattendedPackage : public testing::TestWithParam<DiffRunCase>
{
};

TEST_P(WizardUnattendedPackage, FailedRunShowsBoxesOnlyToAPerson)
{
    const DiffRunCase& c = GetParam();
    kqtest::RecordingBoxes boxes;
    KQTableInfo left, right;
    CDiffDlg dialog(KQ_DIFF_PACKAGE, &left, &right);
    dialog.SetPackageInput(std::make_shared<KQPackageInput>());
    // The same two steps as FailingJob, a box from the job and then the exception, played through
    // the dialog's own job factory.
    dialog.SetJobFactory(kqtest::ScriptedJobs(
        [](kqtest::ScriptedDiffJob&, KQCompareProgress&, KQCompareStop&) -> KQCompareOutcome {
            KQMessageBox(nullptr, QStringLiteral("Database operation ERROR"),
                         QStringLiteral("no such table"), 0, kq::MB_OK);
            throw KQException(QStringLiteral("boom"), 1, 1);
        }));
    dialog.SetUnattended(c.unattended);
    dialog.exec();
    // The failure must be readable after exec() in both cases, because an unattended run shows it
    // in no box.
    EXPECT_TRUE(dialog.GetRunFailed());
    EXPECT_EQ(dialog.GetRunFailure(), "boom");
    EXPECT_EQ(boxes.texts, c.boxes);
}

INSTANTIATE_TEST_SUITE_P(Runs, WizardUnattendedPackage,
                         testing::Values(DiffRunCase{"Unattended", true, {}},
                                         DiffRunCase{"Attended", false, {"no such table", "boom"}}),
                         [](const testing::TestParamInfo<DiffRunCase>& tpi) {
                             return std::string(tpi.param.name);
                         });

// "Open...": the report chosen opens in the desktop's viewer.
struct OpenCase
{
    const char* name;
    const char* setting; // "Comparison Report File"
    const char* answer;  // the picker's answer
};

class WizardOpenReport : public testing::TestWithParam<OpenCase>
{
};

TEST_P(WizardOpenReport, TheChosenFileOpens)
{
    const OpenCase& c = GetParam();
    kqtest::RecordingBoxes boxes;
    kqtest::RecordingDesktop desktop;
    KQSetSettingString(QString::fromLatin1(KQ_SETTINGS_COMPARE_SECTION),
                       QStringLiteral("Comparison Report File"), QString::fromUtf8(c.setting));
    CComparisonWizardDlg dlg(Input());
    desktop.openFileAnswer = QString::fromUtf8(c.answer);
    Control<QPushButton>(dlg, 1224)->click();
    const QString initial =
        *c.setting ? QString::fromUtf8(c.setting)
                   : QDir(KQGetUserDataDirectory())
                         .filePath(QStringLiteral("XML Report Files/ComparisonReport.xml"));
    EXPECT_EQ(desktop.openFileAsked,
              QStringList{QStringLiteral("|") + initial +
                          QStringLiteral("|XML Files (*.xml);;All Files (*)")});
    // fromLocalFile() keeps the # of "/tmp/r #1.xml" in the path; read as plain URL text, it would
    // begin a fragment and cut the file name.
    if (*c.answer) {
        EXPECT_EQ(desktop.opened,
                  QStringList{QUrl::fromLocalFile(QString::fromUtf8(c.answer)).toString()});
    } else {
        EXPECT_TRUE(desktop.opened.isEmpty());
    }
    EXPECT_TRUE(boxes.texts.isEmpty());
}

// An empty answer stands for a cancelled picker, after which nothing may open.
INSTANTIATE_TEST_SUITE_P(
    Files, WizardOpenReport,
    testing::Values(OpenCase{"FromTheSetting", "/tmp/reports/last.xml", "/tmp/r #1.xml"},
                    OpenCase{"DefaultFolder", "", "/tmp/reports/a.xml"},
                    OpenCase{"Cancelled", "", ""}),
    [](const testing::TestParamInfo<OpenCase>& tpi) { return std::string(tpi.param.name); });

} // namespace
