// The main window as the program starts it: splash, status bar and its service, the two form
// panes, the trace log, the view and comparison options, the tip library, the keys, the first
// show and the close; and the About box.

#include "app/aboutdlg.h"
#include "app/data/startup.h"
#include "app/mainformdlg.h"
#include "app/mainframe.h"
#include "compare/merge/comparevalues.h"
#include "controls/colorref.h"
#include "controls/colorstatusbar.h"
#include "controls/gridoptions.h"
#include "controls/staticlink.h"
#include "core/appcontext.h"
#include "core/documents/workspace.h"
#include "core/options/comparisonoptions.h"
#include "core/programinfo.h"
#include "core/settings/idbfile.h"
#include "core/settings/settings.h"
#include "core/statuspane.h"
#include "dbaccess/schema/objectkinds.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "tools/imagelists.h"
#include "tools/ui/splashscreen.h"

#include "support/recordingdesktop.h"
#include "support/trywait.h"
#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibrary>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include <thread>
#include <vector>

namespace {

const QString kApplication = QStringLiteral("Application");

// A frame that records the workspaces it is asked to open and can refuse to close.
class Frame : public CMainFrame
{
public:
    using CMainFrame::CMainFrame;
    // Paths in the order of the calls; a refused or dropped path never gets here.
    QStringList opened;
    bool refuseClose = false;

protected:
    // Answers 1 without reading the file, so the paths in these tests need no real workspace
    // behind them. It is reached only once Frame is constructed: a virtual call made inside the
    // CMainFrame constructor would still go to the base class.
    int OpenWorkspace(const QString& path) override
    {
        opened << path;
        return 1;
    }
    bool QueryCloseWorkspace() override { return !refuseClose; }
};

// The options every test starts from: a short splash, no tip library.
CMainFrame::Options TestOptions()
{
    CMainFrame::Options options;
    options.splashDelayMs = 10;
    options.tipLibraryFolder = kqtest::ProcessTempDir() + QStringLiteral("/no-tips");
    return options;
}

// Gives the trace log a clock that stands still, so file names and time stamps can be compared
// exactly. tm_year counts from 1900 and tm_mon from 0: 2026, 3, 7 becomes 126, 2, 7. The lambda
// captures by value because it outlives this call.
KQTraceLog::Clock FixedDay(int year, int month, int day, int hour = 9)
{
    return [=] {
        KQTraceLog::LocalTime t;
        t.tm.tm_year = year - 1900;
        t.tm.tm_mon = month - 1;
        t.tm.tm_mday = day;
        t.tm.tm_hour = hour;
        t.tm.tm_wday = 1;
        return t;
    };
}

// Two pictures that look alike can be stored in different formats. Bringing both to ARGB32 lets ==
// compare their pixels; QPixmap has no such comparison.
QImage Image(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// The picture label of a status pane (the one that is not its text).
QLabel* PaneIcon(CColorStatusBar* bar, int pane)
{
    // Takes the first label that is not the text label, so it relies on a pane having no third
    // one. The result is null when the pane holds only its text.
    for (QLabel* label : bar->GetPane(pane)->findChildren<QLabel*>())
        if (label != bar->GetPaneLabel(pane))
            return label;
    return nullptr;
}

class MainFrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A window closed in an earlier test leaves this process-wide flag set.
        KQSetAppClosing(false);
        for (const char* name : {"WP"})
            KQDeleteRegValue(kApplication, QLatin1String(name));
        // The window writes a default for a value it finds missing, so what one start leaves
        // behind would become the stored state of the next test. The placement, the log settings
        // and the settings file are therefore removed each time.
        KQDeleteRegValue(QStringLiteral("LogFile"), QStringLiteral("ENABLE"));
        KQDeleteRegValue(QStringLiteral("LogFile"), QStringLiteral("PATH"));
        QFile::remove(KQGetAppIdbPath());
    }
    void TearDown() override { KQSetAppClosing(false); }
};

// ------------------------------------------------------------------------------ start-up

TEST_F(MainFrameTest, StartsOnRealisticStateAndSavesItsPictures)
{
    Frame frame(TestOptions());
    EXPECT_EQ(KQMainFrame(), &frame);
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("VYM: Tidewell 4.0"));
    EXPECT_EQ(frame.minimumSize(), QSize(660, 401));
    // The splash is up as soon as the window is constructed, before show is called.
    EXPECT_TRUE(frame.IsSplashShown());
    ASSERT_NE(KQSplashScreen::Instance().Window(), nullptr);
    EXPECT_EQ(KQSplashScreen::Instance().Text(), QStringLiteral("Version 4.0, build 4.0.27956"));

    // The image lists, the status bar, the forms and the service.
    EXPECT_EQ(frame.m_ilMenu.GetImageCount(), 55);
    EXPECT_EQ(frame.m_ilStatus.GetImageCount(), 10);
    EXPECT_EQ(frame.m_ilTrademark.GetImageCount(), 1);
    EXPECT_EQ(frame.m_ilTrademark.IconSize(), QSize(101, 57));
    ASSERT_NE(frame.GetStatusBar(), nullptr);
    EXPECT_EQ(frame.GetStatusBar()->GetPaneCount(), 4);
    ASSERT_EQ(frame.GetSplitter()->count(), 2);
    EXPECT_EQ(frame.GetForm(0)->m_nSide, 0);
    EXPECT_EQ(frame.GetForm(1)->m_nSide, 1);
    EXPECT_EQ(frame.GetForm(0)->m_bWorkMode, 0);
    EXPECT_EQ(frame.GetForm(1)->m_bWorkMode, 0);
    EXPECT_EQ(frame.GetForm(0)->m_bDrawTrademark, 0);
    EXPECT_EQ(frame.GetForm(1)->m_bDrawMakerName, 1);
    // There are only sides 0 and 1; any other index checked here has to give null and not a form.
    EXPECT_EQ(frame.GetForm(2), nullptr);
    EXPECT_NE(KQGetStatusPaneService(), nullptr);
    EXPECT_EQ(KQGetActiveSide(), 0);
    EXPECT_EQ(KQGetTraceLog(), &frame.m_TraceLog);
    // The folder in TestOptions has no library in it.
    EXPECT_FALSE(frame.IsTipLibraryLoaded());

    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    kqtest::SaveScreenshot(&frame, QStringLiteral("start"));

    // What the object loaders show while the user works: each side's data source and object.
    KQSetStatusPaneText(0, QStringLiteral("VYM_Tidewell_DemoDB_SQLite_1"));
    KQSetStatusPaneIcon(0, KQ_OBJ_DSN);
    KQSetStatusPaneText(1, QStringLiteral("Customers"));
    KQSetStatusPaneIcon(1, KQ_OBJ_TABLE);
    KQSetStatusPaneText(2, QStringLiteral("VYM_Tidewell_DemoDB_SQLite_2"));
    KQSetStatusPaneIcon(2, KQ_OBJ_DSN);
    KQSetStatusPaneText(3, QStringLiteral("Orders   [main]"));
    KQSetStatusPaneIcon(3, KQ_OBJ_VIEW);
    EXPECT_EQ(frame.GetStatusBar()->GetPaneText(0), QStringLiteral("VYM_Tidewell_DemoDB_SQLite_1"));
    EXPECT_EQ(frame.GetStatusBar()->GetPaneText(3), QStringLiteral("Orders   [main]"));
    // No picture: the panes name objects while both forms show their start page, which no user
    // sees.
    frame.close();
}

TEST_F(MainFrameTest, ProcessWideValuesFollowTheStoredOptions)
{
    struct MailCase
    {
        const char* name;
        QString server;
        QString address;
        bool configured;
    };
    // Mail counts as configured only when the server and the local address are both there; either
    // one alone is not enough.
    const std::vector<MailCase> mail = {
        {"both", QStringLiteral("smtp.example.org"), QStringLiteral("me@example.org"), true},
        {"no address", QStringLiteral("smtp.example.org"), QString(), false},
        {"no server", QString(), QStringLiteral("me@example.org"), false},
    };
    for (const MailCase& c : mail) {
        KQSetRegString(QStringLiteral("EMail"), QStringLiteral("SMTPServerName"), c.server);
        KQSetRegString(QStringLiteral("EMail"), QStringLiteral("LocalEmailAddress"), c.address);
        // The values are read when the window is constructed, so each case needs a window of its
        // own. It is destroyed at the end of the pass, before the next one is built.
        Frame frame(TestOptions());
        EXPECT_EQ(frame.m_bMailConfigured != 0, c.configured) << c.name;
        EXPECT_EQ(KQMailConfigured(), c.configured) << c.name;
    }

    // The comparison options: the unmappable character and the automatic sort.
    KQComparisonOptions stored;
    // Loaded first so that storing changes just the two fields set below and keeps the others.
    KQLoadComparisonOptions(&stored);
    stored.nDataAutoSort = 0;
    stored.chUnmappable = QLatin1Char('#');
    ASSERT_TRUE(KQStoreComparisonOptions(stored));
    {
        // The window has a block of its own because the checks after it ask what is left once it
        // is destroyed.
        Frame frame(TestOptions());
        EXPECT_EQ(KQGetUnmappableChar(), QLatin1Char('#'));
        // The order field choice runs against the option: with nDataAutoSort at 0 the choice is 1.
        EXPECT_EQ(KQOrderFieldChoice(), 1);
        EXPECT_EQ(frame.m_ComparisonOptions.nDataAutoSort, 0);
        EXPECT_EQ(KQCurrentComparisonOptions().nDataAutoSort, 0);

        // The current workspace is the one the frame holds.
        EXPECT_EQ(KQCurrentWorkspace(), nullptr);
        // The frame takes the object over. The process-wide query reads the frame's member, so it
        // follows at once, and gives null when the window is gone.
        frame.m_pWorkspace = new KQWorkspace(QString(), QString());
        EXPECT_EQ(KQCurrentWorkspace(), frame.m_pWorkspace);
    }
    EXPECT_EQ(KQCurrentWorkspace(), nullptr);
    EXPECT_EQ(KQMainFrame(), nullptr);
    // The character is held for the whole process and outlasts the window, so it is put back for
    // the tests that follow.
    KQSetUnmappableChar(QLatin1Char('?'));
}

TEST_F(MainFrameTest, ViewOptionsAndRowColours)
{
    {
        // Nothing is stored at this point, so this start has to supply the defaults and write
        // them; the checks after the block read them back.
        Frame frame(TestOptions());
        EXPECT_EQ(frame.m_nViewOptions, 543);
    }
    // The -1 cannot be mistaken for a stored default, so a value the start failed to write would
    // show.
    EXPECT_EQ(KQGetSettingInt(QStringLiteral("ViewOptions"), QStringLiteral("VIEW"), -1, 0), 543);
    EXPECT_EQ(KQGetSettingInt(QStringLiteral("ViewOptions"), QStringLiteral("EvenBkColor"), -1, 0),
              0xFFF9F2);
    EXPECT_EQ(
        KQGetSettingInt(QStringLiteral("ViewOptions"), QStringLiteral("NoEvenBkColor"), -1, 0),
        0xFFFFFF);
    // The stored number has red in its low byte: 0xFFF9F2 is red F2, green F9, blue FF, which is
    // 242, 249, 255.
    EXPECT_EQ(KQGetGridViewOptions().evenRowColour, QColor(242, 249, 255));
    EXPECT_EQ(KQGetGridViewOptions().oddRowColour, QColor(255, 255, 255));

    struct ColourCase
    {
        const char* name;
        int view;
        int even;
        QColor shownEven;
        QColor shownOdd;
    };
    // Bit 0x8 turns the alternating rows on. Without it 543 becomes 535, and even rows are shown
    // in the white of the odd ones although their own green is still stored.
    const std::vector<ColourCase> cases = {
        {"alternating, own colours", 543, 0x00FF00, QColor(0, 255, 0), QColor(255, 255, 255)},
        {"alternating off", 543 & ~0x8, 0x00FF00, QColor(255, 255, 255), QColor(255, 255, 255)},
    };
    for (const ColourCase& c : cases) {
        // Stored before the window is built, which is when it reads them. The odd colour is not
        // touched and stays at the default written by the first start.
        KQSetSettingInt(QStringLiteral("ViewOptions"), QStringLiteral("VIEW"), c.view);
        KQSetSettingInt(QStringLiteral("ViewOptions"), QStringLiteral("EvenBkColor"), c.even);
        Frame frame(TestOptions());
        EXPECT_EQ(frame.m_nViewOptions, c.view) << c.name;
        EXPECT_EQ(KQGetGridViewOptions().evenRowColour, c.shownEven) << c.name;
        EXPECT_EQ(KQGetGridViewOptions().oddRowColour, c.shownOdd) << c.name;
    }
}

TEST_F(MainFrameTest, PendingWorkspaceOpensOnlyWhenItsFileExists)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("Sales W.vym"));
    {
        // The block closes the file, so its content is on disk before a window looks for it.
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<workspace><name>Sales</name><connections/></workspace>");
    }
    struct PendingCase
    {
        const char* name;
        QStringList arguments;
        QStringList opened;
    };
    const QString program = QStringLiteral("zendrel");
    // The first argument is the program itself. Only one path is taken, the first, and a path
    // whose file is missing is dropped, so opened holds one entry at most.
    const std::vector<PendingCase> cases = {
        {"no argument", {program}, {}},
        {"a missing file", {program, dir.filePath(QStringLiteral("missing.vym"))}, {}},
        {"two paths", {program, existing, dir.filePath(QStringLiteral("other.vym"))}, {existing}},
    };
    for (const PendingCase& c : cases) {
        CMainFrame::Options options = TestOptions();
        options.pendingWorkspace = KQPendingWorkspaceFromArguments(c.arguments);
        Frame frame(options);
        EXPECT_TRUE(frame.opened.isEmpty()) << c.name; // only once the event loop runs
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame)) << c.name;
        // The window opens the pending workspace from the event loop, so the loop gets another
        // turn before the list is compared.
        QApplication::processEvents();
        EXPECT_EQ(frame.opened, c.opened) << c.name;
        frame.close();
    }
}

// ------------------------------------------------------------------------------ trace log

TEST_F(MainFrameTest, TraceLogFileOfTheDayAppendedByEveryStart)
{
    QTemporaryDir dir;
    struct LogCase
    {
        const char* name;
        // Written to LogFile\ENABLE; 0 keeps the log closed.
        int enable;
        QString path; // LogFile\PATH
        int day;
        QString expected; // the file that must hold the new start, empty for none
        // Counts the starts that wrote to the same file, which tells appending from overwriting.
        int banners;      // opening banners in it afterwards
    };
    const QString folder = dir.path() + QStringLiteral("/logs");
    QDir().mkpath(folder);
    // The order of the cases matters, as they share one folder. The disabled start comes first
    // because it expects the folder to be empty; the second start of day 7 then finds the file of
    // the first and brings its banners to 2, while day 8 begins a new file with 1.
    const std::vector<LogCase> cases = {
        {"disabled", 0, folder, 7, QString(), 0},
        {"without slash", 1, folder, 7, folder + QStringLiteral("/2026_03_07_VYM_Log.txt"), 1},
        {"with slash, same day", 1, folder + QStringLiteral("/"), 7,
         folder + QStringLiteral("/2026_03_07_VYM_Log.txt"), 2},
        {"next day", 1, folder, 8, folder + QStringLiteral("/2026_03_08_VYM_Log.txt"), 1},
    };
    for (const LogCase& c : cases) {
        KQSetRegDword(QStringLiteral("LogFile"), QStringLiteral("ENABLE"), c.enable);
        KQSetRegString(QStringLiteral("LogFile"), QStringLiteral("PATH"), c.path);
        CMainFrame::Options options = TestOptions();
        options.clock = FixedDay(2026, 3, c.day);
        {
            // The window and its log are gone before the file is read, so nothing is still waiting
            // to be written.
            Frame frame(options);
            EXPECT_EQ(frame.m_TraceLog.IsOpen(), c.enable != 0) << c.name;
            // Goes to the log of the window that is alive, as KQGetTraceLog points at its
            // m_TraceLog.
            KQTrace("start %s\n", c.name);
        }
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << c.name;
            continue;
        }
        QFile f(c.expected);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.name;
        const QByteArray text = f.readAll();
        EXPECT_EQ(text.count("VYM BEGIN TRACE"), c.banners) << c.name;
        EXPECT_TRUE(text.contains(QByteArray("start ") + c.name)) << c.name;
        // The fixed clock stands at hour 9 with nothing after it, which the log prints as
        // 09:00:00.000.
        EXPECT_TRUE(text.contains("09:00:00.000 | VYM |")) << c.name;
    }
    // Four starts leave two files: none from the disabled one, one for day 7 and one for day 8.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
}

TEST_F(MainFrameTest, TraceLogSettingsDefaultToOffAndTheDataFolder)
{
    {
        Frame frame(TestOptions());
        EXPECT_FALSE(frame.m_TraceLog.IsOpen());
    }
    // The start wrote the missing value as 0; the 9 passed here would show that it had not.
    EXPECT_EQ(KQGetRegDword(QStringLiteral("LogFile"), QStringLiteral("ENABLE"), 9, 0), 0u);
    // Switched on with no PATH stored, so the next start has to choose the folder itself and store
    // it.
    KQSetRegDword(QStringLiteral("LogFile"), QStringLiteral("ENABLE"), 1);
    CMainFrame::Options options = TestOptions();
    options.clock = FixedDay(2026, 1, 2);
    Frame frame(options);
    EXPECT_EQ(KQGetRegString(QStringLiteral("LogFile"), QStringLiteral("PATH"), QString(), 0),
              KQGetUserDataDirectory());
    // The name is appended without a slash, so this relies on KQGetUserDataDirectory ending in
    // one.
    EXPECT_EQ(frame.m_TraceLog.GetPath(),
              KQGetUserDataDirectory() + QStringLiteral("2026_01_02_VYM_Log.txt"));
}

// ------------------------------------------------------------------------------ status bar

TEST_F(MainFrameTest, StatusPaneTextFitsItsPane)
{
    Frame frame(TestOptions());
    // The left form takes a third of the width while the forms show their start page.
    frame.resize(1200, 600);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    CColorStatusBar* bar = frame.GetStatusBar();

    // Without a status bar the answer is 0. A pane number out of range still gives 1, but no pane
    // changes.
    EXPECT_EQ(frame.SetStatusPaneText(nullptr, 0, QStringLiteral("x")), 0);
    // Pane 3 is the neighbour of the invalid 4, so it gets a known text that a slip by one would
    // overwrite.
    bar->SetPaneText(3, QStringLiteral("before"));
    EXPECT_EQ(frame.SetStatusPaneText(bar, 4, QStringLiteral("after")), 1);
    EXPECT_EQ(frame.SetStatusPaneText(bar, -1, QStringLiteral("after")), 1);
    for (int pane = 0; pane < 4; ++pane)
        EXPECT_NE(bar->GetPaneText(pane), QStringLiteral("after"));
    EXPECT_EQ(bar->GetPaneText(3), QStringLiteral("before"));

    // Two panes under each form, half its width each; pane 0 takes what the others and the
    // size grip leave, at most its half. The window keeps its width.
    const int left = frame.GetForm(0)->width();
    // With a left form 400 wide the half is 200: pane 0 may be 156 to 196 wide, and pane 1 has to
    // be exactly 195.
    EXPECT_LE(bar->GetPane(0)->width(), left / 2 - 4);
    EXPECT_GE(bar->GetPane(0)->width(), left / 2 - 4 - 40);
    EXPECT_EQ(frame.width(), 1200);
    EXPECT_EQ(bar->GetPane(1)->width(), left / 2 - 5);

    const QString shortText = QStringLiteral("Customers");
    EXPECT_EQ(frame.SetStatusPaneText(bar, 1, shortText), 1);
    EXPECT_EQ(bar->GetPaneText(1), shortText);

    const QString longPath = QStringLiteral(
        "/home/someone/projects/compare/workspaces/2026/sales/quarterly/VYM_Demo_SQLite_1.db");
    EXPECT_EQ(frame.SetStatusPaneText(bar, 0, longPath), 1);
    // A path too long for its pane loses its beginning, so the file name at the end stays
    // readable. The cut falls at a folder: mid(3) drops the three dots and keeps the slash, and
    // the rest must be a tail of the path, such as "/VYM_Demo_SQLite_1.db".
    const QString shown = bar->GetPaneText(0);
    EXPECT_TRUE(shown.startsWith(QStringLiteral(".../"))) << shown.toStdString();
    EXPECT_TRUE(longPath.endsWith(shown.mid(3))) << shown.toStdString();
    // Measured with the font of the label itself, since another font would give another width.
    EXPECT_LE(bar->GetPaneLabel(0)->fontMetrics().horizontalAdvance(shown),
              bar->GetPane(0)->width());
    kqtest::SaveScreenshot(&frame, QStringLiteral("longpath"));
    frame.close();
}

TEST_F(MainFrameTest, StatusPanePictureOfEachObjectKind)
{
    Frame frame(TestOptions());
    CColorStatusBar* bar = frame.GetStatusBar();
    // Runs from below the first kind to 20 so that values without a picture are met as well; for
    // these KQStatusImageOfKind is negative and the label must be hidden.
    for (int kind = -1; kind <= 20; ++kind) {
        frame.SetStatusPaneIcon(bar, 2, kind);
        QLabel* icon = PaneIcon(bar, 2);
        ASSERT_NE(icon, nullptr);
        const int image = KQStatusImageOfKind(kind);
        if (image < 0) {
            EXPECT_TRUE(icon->isHidden()) << kind;
            continue;
        }
        // isHidden and not isVisible: the window is never shown in this test, so isVisible would
        // be false for every label.
        EXPECT_FALSE(icon->isHidden()) << kind;
        EXPECT_EQ(Image(icon->pixmap()), Image(frame.m_ilStatus.Icon(image).pixmap(16, 16)))
            << kind;
    }
    // A null bar has to be put up with; there is nothing to compare afterwards.
    frame.SetStatusPaneIcon(nullptr, 2, KQ_OBJ_TABLE); // nothing

    // The status pictures are the tree's pictures of the same objects.
    KQImageList tree;
    KQCreateTreeImageList(tree);
    // Pairs of an object kind and its position in the tree's image list. The two lists are ordered
    // differently, so the pictures are compared by their pixels and not by their numbers.
    const std::vector<std::pair<int, int>> sameAsTree = {
        {KQ_OBJ_ROOT, 0},    {KQ_OBJ_DSN, 2},           {KQ_OBJ_TABLES, 3},
        {KQ_OBJ_TABLE, 4},   {KQ_OBJ_VIEW, 5},          {KQ_OBJ_PROCEDURE, 6},
        {KQ_OBJ_SCHEMA, 14}, {KQ_OBJ_VIRTUALTABLE, 15}, {KQ_OBJ_PROCEDURES, 16},
    };
    for (const auto& [kind, position] : sameAsTree)
        EXPECT_EQ(Image(frame.m_ilStatus.Icon(KQStatusImageOfKind(kind)).pixmap(16, 16)),
                  Image(tree.Icon(position).pixmap(16, 16)))
            << kind;
}

TEST_F(MainFrameTest, StatusServiceCallsFromAWorkerReachTheWindow)
{
    Frame frame(TestOptions());
    // Widgets may be changed only from the thread that runs the user interface, so calls from a
    // worker have to be handed over to it.
    std::thread worker([] {
        KQSetStatusPaneText(2, QStringLiteral("from a worker"));
        KQSetStatusPaneIcon(2, KQ_OBJ_VIEW);
    });
    // Returns although the main thread is not running its event loop, so the service calls must
    // not wait for the window: one that did would hang here.
    worker.join();
    // Still the old text, because the request is waiting for the event loop. The next line runs
    // the loop until it has been carried out.
    EXPECT_NE(frame.GetStatusBar()->GetPaneText(2), QStringLiteral("from a worker"));
    KQ_TRY_EXPECT_EQ(frame.GetStatusBar()->GetPaneText(2), QStringLiteral("from a worker"));
    EXPECT_FALSE(PaneIcon(frame.GetStatusBar(), 2)->isHidden());
}

TEST_F(MainFrameTest, ActiveSideFollowsTheFocusAndTheServiceGoesWithTheWindow)
{
    // Whatever service was set before the window, possibly none. The window puts its own in place
    // and has to bring this one back.
    KQStatusPaneService* before = KQGetStatusPaneService();
    {
        Frame frame(TestOptions());
        EXPECT_NE(KQGetStatusPaneService(), before);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        QApplication::setActiveWindow(&frame);
        EXPECT_EQ(KQGetActiveSide(), 0);
        frame.GetForm(1)->setFocus();
        // The side changes through focus events, so the check is repeated until they have arrived.
        KQ_TRY_EXPECT_EQ(KQGetActiveSide(), 1);
        frame.GetForm(0)->setFocus();
        KQ_TRY_EXPECT_EQ(KQGetActiveSide(), 0);
        frame.close();
        // The service is given back at the close, while the window object still exists; the check
        // after the block shows that destroying it does not change this again.
        EXPECT_EQ(KQGetStatusPaneService(), before);
    }
    EXPECT_EQ(KQGetStatusPaneService(), before);
}

// ------------------------------------------------------------------------------ tips

TEST_F(MainFrameTest, WithoutTheTipLibraryEveryTipGoesOn)
{
    Frame frame(TestOptions());
    EXPECT_FALSE(frame.IsTipLibraryLoaded());
    // With no library every number gets the answer 1, valid or not, and whether or not only
    // enabled tips are asked for.
    for (int tip : {-1, 0, 1, 7, 1000}) {
        EXPECT_EQ(frame.ShowTip(tip, false), 1) << tip;
        EXPECT_EQ(frame.ShowTip(tip, true), 1) << tip;
        EXPECT_EQ(frame.OnShowTip(tip), 1) << tip;
    }
    QStringList names;
    KQListRegValues(QStringLiteral("Application\\VYMTip"), &names);
    // Nothing may be written for a tip that could not be shown, or it would count as known once a
    // library is there.
    EXPECT_TRUE(names.isEmpty());
}

TEST_F(MainFrameTest, ATipTheLibraryRetiresIsNotShownAgain)
{
    // Removed so that tip 7 starts out enabled. The spelling is that of the stored value and has
    // to match it letter for letter.
    KQDeleteRegValue(QStringLiteral("Application\\VYMTip"), QStringLiteral("Tip_7Enabble"));
    CMainFrame::Options options = TestOptions();
    options.tipLibraryFolder = QStringLiteral(KQ_TEST_TIP_FOLDER);
    Frame frame(options);
    ASSERT_TRUE(frame.IsTipLibraryLoaded());
    // The same file the window has loaded. A library is loaded once in a process, so these
    // functions read the counters that the window's own calls change.
    QLibrary library(QStringLiteral(KQ_TEST_TIP_FOLDER "/libvymtip.so"));
    auto calls = reinterpret_cast<int (*)()>(library.resolve("VymTipTestCalls"));
    auto lastTip = reinterpret_cast<int (*)()>(library.resolve("VymTipTestLastTip"));
    ASSERT_TRUE(calls && lastTip);
    // The counter may already have moved, so the checks compare with this value and not with 0.
    const int before = calls();

    // With this answer the library retires the tip, and the window stores 0 for it; the read below
    // passes 9, so a missing value would show.
    EXPECT_EQ(frame.ShowTip(7, true), 0x10001);
    EXPECT_EQ(calls(), before + 1);
    EXPECT_EQ(lastTip(), 7);
    EXPECT_EQ(
        KQGetRegDword(QStringLiteral("Application\\VYMTip"), QStringLiteral("Tip_7Enabble"), 9, 0),
        0u);
    // Retired: an only-if-enabled call goes on without asking the library.
    EXPECT_EQ(frame.OnShowTip(7), 1);
    EXPECT_EQ(frame.ShowTip(7, true), 1);
    EXPECT_EQ(calls(), before + 1);
    // Asked for explicitly it is shown.
    EXPECT_EQ(frame.ShowTip(7, false), 0x10001);
    EXPECT_EQ(calls(), before + 2);
    // Another tip starts enabled (written when missing).
    EXPECT_EQ(frame.ShowTip(3, true), 0x10001);
    EXPECT_EQ(lastTip(), 3);
}

// ------------------------------------------------------------------------------ showing

TEST_F(MainFrameTest, SplashClosesAfterTheFirstShow)
{
    CMainFrame::Options options = TestOptions();
    options.splashDelayMs = 50;
    Frame frame(options);
    ASSERT_TRUE(frame.IsSplashShown());
    QWidget* splash = KQSplashScreen::Instance().Window();
    ASSERT_NE(splash, nullptr);
    // Waits twice the splash delay, so a delay counted from construction would have run out and
    // failed the next check.
    QTest::qWait(100);
    EXPECT_TRUE(frame.IsSplashShown()); // not before the window is shown
    frame.show();
    KQ_TRY_EXPECT_TRUE(!frame.IsSplashShown());
    // The splash pointer taken above is only good for the null check; once the splash has closed,
    // Window gives null.
    EXPECT_EQ(KQSplashScreen::Instance().Window(), nullptr);
    frame.close();
}

TEST_F(MainFrameTest, WindowPlacementIsStoredAndRestored)
{
    struct PlacementCase
    {
        const char* name;
        std::uint32_t stored; // 0: missing
        bool maximisedAfterShow;
        // Calls ToggleMaximize, so on a window that is already maximised it restores it.
        bool maximiseBeforeClose;
        std::uint32_t storedAfterClose;
    };
    // 1 is a normal window and 3 a maximised one. Any other value opens as normal and is stored as
    // 1 at the close. With 3 stored and a toggle before the close, the window goes back to normal
    // and 1 is stored.
    const std::vector<PlacementCase> cases = {
        {"missing", 0, false, false, 1},
        {"normal", 1, false, true, 3},
        {"maximised", 3, true, false, 3},
        {"maximised, restored by the user", 3, true, true, 1},
        {"any other value", 2, false, false, 1},
    };
    for (const PlacementCase& c : cases) {
        if (c.stored)
            KQSetRegDword(kApplication, QStringLiteral("WP"), c.stored);
        else
            KQDeleteRegValue(kApplication, QStringLiteral("WP"));
        Frame frame(TestOptions());
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame)) << c.name;
        EXPECT_EQ(frame.isMaximized(), c.maximisedAfterShow) << c.name;
        if (!c.stored) {
            // A missing value is written when the window is shown and does not wait for the close.
            EXPECT_EQ(KQGetRegDword(kApplication, QStringLiteral("WP"), 9, 0), 1u) << c.name;
        }
        if (c.maximiseBeforeClose)
            frame.ToggleMaximize();
        EXPECT_TRUE(frame.close()) << c.name;
        EXPECT_EQ(KQGetRegDword(kApplication, QStringLiteral("WP"), 9, 0), c.storedAfterClose)
            << c.name;
    }
}

TEST_F(MainFrameTest, KeysToggleMaximise)
{
    Frame frame(TestOptions());
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QApplication::setActiveWindow(&frame);
    // Keys bound to a window act only while it is the active one, so the test waits for that
    // before it sends the first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    ASSERT_FALSE(frame.isMaximized());
    QTest::keyClick(&frame, Qt::Key_F11);
    KQ_TRY_EXPECT_TRUE(frame.isMaximized());
    QTest::keyClick(&frame, Qt::Key_F11);
    KQ_TRY_EXPECT_TRUE(!frame.isMaximized());
    // F11 goes both ways; Ctrl+F10 is tried for maximising and Alt+F10 for restoring.
    QTest::keyClick(&frame, Qt::Key_F10, Qt::ControlModifier);
    KQ_TRY_EXPECT_TRUE(frame.isMaximized());
    QTest::keyClick(&frame, Qt::Key_F10, Qt::AltModifier);
    KQ_TRY_EXPECT_TRUE(!frame.isMaximized());
    // F1 without a help file opens nothing.
    kqtest::RecordingDesktop desktop;
    EXPECT_EQ(frame.m_bHelpAvailable, 0);
    QTest::keyClick(&frame, Qt::Key_F1);
    EXPECT_TRUE(desktop.opened.isEmpty());
    frame.close();
}

TEST_F(MainFrameTest, CloseCanBeRefusedAndOtherwiseEndsTheWorkspace)
{
    Frame frame(TestOptions());
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.m_pWorkspace = new KQWorkspace(QString(), QString());
    // After a refusal the window stays visible, keeps its workspace and leaves the closing flag
    // alone; a flag set too early would have the rest of the program act as if it were ending.
    frame.refuseClose = true;
    EXPECT_FALSE(frame.close());
    EXPECT_TRUE(frame.isVisible());
    EXPECT_FALSE(KQAppClosing());
    EXPECT_NE(frame.m_pWorkspace, nullptr);

    frame.refuseClose = false;
    EXPECT_TRUE(frame.close());
    EXPECT_TRUE(KQAppClosing());
    // The workspace ends with the close and not with the destructor: frame is still alive here and
    // its pointer is already null.
    EXPECT_EQ(frame.m_pWorkspace, nullptr);
    EXPECT_EQ(KQCurrentWorkspace(), nullptr);
}

// ------------------------------------------------------------------------------ About

TEST_F(MainFrameTest, AboutShowsTheVersionLinesThatHaveText)
{
    struct AboutCase
    {
        const char* name;
        QString version;
        QString build;
        QString versionLine;
        QString buildLine;
    };
    // A part without text gives an empty line, without the "Product Version - " or "Build Version
    // - " in front of it, and the other line is not affected.
    const std::vector<AboutCase> cases = {
        {"both", QStringLiteral("4.0"), QStringLiteral("4.0.27956"),
         QStringLiteral("Product Version - 4.0"), QStringLiteral("Build Version - 4.0.27956")},
        {"no build", QStringLiteral("4.0"), QString(), QStringLiteral("Product Version - 4.0"),
         QString()},
        {"no version", QString(), QStringLiteral("4.0.27956"), QString(),
         QStringLiteral("Build Version - 4.0.27956")},
        {"neither", QString(), QString(), QString(), QString()},
    };
    for (const AboutCase& c : cases) {
        CAboutDlg dialog(c.version, c.build);
        EXPECT_EQ(dialog.VersionLine()->text(), c.versionLine) << c.name;
        EXPECT_EQ(dialog.BuildLine()->text(), c.buildLine) << c.name;
    }

    // Declared before the dialog, so it outlives it and records what the link opens.
    kqtest::RecordingDesktop desktop;
    // Without arguments the dialog shows the program's own version and build.
    CAboutDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About VYM: Tidewell 4.0"));
    EXPECT_EQ(dialog.TitleLine()->text(), QStringLiteral("VYM: Tidewell 4.0"));
    EXPECT_EQ(dialog.VersionLine()->text(), QStringLiteral("Product Version - 4.0"));
    EXPECT_EQ(dialog.BuildLine()->text(), QStringLiteral("Build Version - 4.0.27956"));
    // The label can also be found by its object name, and both ways have to lead to the same
    // object.
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("1116")), dialog.VersionLine());
    EXPECT_EQ(dialog.OkButton()->palette().color(QPalette::ButtonText), QColor(20, 100, 250));
    // The green corners are see-through.
    EXPECT_FALSE(dialog.mask().isEmpty());
    // The corner pixel is cut out of the dialog's shape, while a point near the middle of its 440
    // by 280 pixels belongs to it.
    EXPECT_FALSE(dialog.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(dialog.mask().contains(QPoint(200, 140)));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.size(), QSize(440, 280));
    kqtest::SaveScreenshot(&dialog, QStringLiteral("versions"));
    QTest::mouseClick(dialog.Link(), Qt::LeftButton);
    EXPECT_EQ(desktop.opened, QStringList{KQGetMakerWebAddress()});
    // Comes last because it closes the dialog, and the link could no longer be clicked.
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace
