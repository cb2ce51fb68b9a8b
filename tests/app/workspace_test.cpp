// The workspace commands of the main window on real descriptor files: opening (the demo
// workspace, the command line, a missing or corrupted file), the save prompt on every road
// that closes a workspace (open, new, close, the window's close), saving, the recent list and
// its menu, "Open...", Exit, and the data source commands handed to the active navigator.

#include "app/commandregistry.h"
#include "app/data/commandids.h"
#include "app/data/recentworkspaces.h"
#include "app/mainformdlg.h"
#include "app/mainframe.h"
#include "controls/colorstatusbar.h"
#include "controls/colortabctrl.h"
#include "controls/kqmenu.h"
#include "controls/staticlink.h"
#include "core/appcontext.h"
#include "core/documents/workspace.h"
#include "core/settings/idbfile.h"
#include "core/settings/settingsstore.h"
#include "dbaccess/schema/objectkinds.h"
#include "navigator/connectioninfodlg.h"
#include "platform/registry.h"
#include "platform/wintypes.h"
#include "tools/ui/adddatasourcedlg.h"
#include "tools/ui/createworkspacedlg.h"

#include "support/recordingdesktop.h"
#include "support/screenshot.h"
#include "support/scriptedboxes.h"
#include "support/testenv.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <functional>
#include <memory>

namespace {

using namespace kqtest;
using Slots = std::array<QString, 4>;

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Writes the four slots straight to the registry, past KQAddRecentWorkspace, so a test can start
// from a list that has gaps. An empty string deletes its slot's value.
void SetRecentList(const Slots& list)
{
    for (int slot = 0; slot < 4; ++slot) {
        const QString name = S("Recent Workspace %1").arg(slot);
        if (list[static_cast<std::size_t>(slot)].isEmpty())
            KQDeleteRegValue(S("Application"), name);
        else
            KQSetRegString(S("Application"), name, list[static_cast<std::size_t>(slot)]);
    }
}

// A form that records what it asks of its navigator.
class RecordingForm : public CMainFormDlg
{
public:
    using CMainFormDlg::CMainFormDlg;
    QStringList filled; // the names of the workspaces the tree was filled with
    // A running count. Tests compare it with the count taken before a step, because earlier steps
    // may have raised it.
    int closeAll = 0;
    QList<int> commands;

    // The base class is not called, so the tree stays empty and just the name is kept.
    void FillWorkspaceTree(KQWorkspace* workspace) override
    {
        filled << (workspace ? workspace->GetName() : S("(none)"));
    }
    void CloseAllConnections() override { ++closeAll; }
    // Answers true as if the navigator had carried the command out, while the number is just
    // recorded.
    bool ExecuteNavigatorCommand(int command) override
    {
        commands << command;
        return true;
    }
};

// Writes a descriptor with the data sources and answers its path.
QString MakeWorkspace(const QString& folder, const QString& name,
                      const QStringList& dataSources = {})
{
    // Saving does not make the folder: the tests that remove it count on a failed save.
    QDir().mkpath(folder);
    KQWorkspace workspace(folder, name);
    for (const QString& dsn : dataSources)
        workspace.AddConnection(KQConnectionEntry(dsn, QString(), 0));
    // EXPECT and not ASSERT, because a fatal check cannot be used in a function that returns a
    // value.
    EXPECT_EQ(workspace.Save(), 1);
    return workspace.GetFilePath();
}

// A missing file gives empty bytes, so callers that need the file check for that themselves.
QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets two saved workspaces, Sales and Stock, in a temporary folder that is also its
// home folder. Show builds the main window with recording forms, and message boxes are answered by
// a script. The registry and the closing flag outlive a test, so SetUp puts both into a known
// state.
class WorkspaceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Closing a window sets this flag for the whole process, so one test's close would
        // otherwise reach the next.
        KQSetAppClosing(false);
        SetRecentList({});
        // The file pickers may start in this folder, so a value from an earlier test would change
        // where they open.
        KQDeleteRegValue(S("Application"), S("Last Workspace Folder"));
        ASSERT_TRUE(dir.isValid());
        home = dir.path() + S("/home");
        // Kept for TearDown, since the environment belongs to the whole process.
        savedHome = qgetenv("HOME");
        // With HOME moved, the documents and home folders that the pickers fall back on lie inside
        // the temporary folder.
        qputenv("HOME", home.toLocal8Bit());
        ASSERT_TRUE(QDir().mkpath(home + S("/Documents")));
        // Each workspace has a folder of its own, so a test can remove one to make its save fail
        // and leave the other whole. Stock is a data source of both.
        sales = MakeWorkspace(dir.path() + S("/Sales"), S("Sales"), {S("Orders"), S("Stock")});
        stock = MakeWorkspace(dir.path() + S("/Stock"), S("Stock"), {S("Stock")});
    }
    void TearDown() override
    {
        // Closing a modified workspace may still ask to save. The script in boxes answers, as it
        // is alive until the fixture goes.
        if (frame)
            frame->close();
        // The window is destroyed before HOME is restored, so it does not see the real home folder
        // on its way out.
        frame.reset();
        qputenv("HOME", savedHome);
        KQSetAppClosing(false);
    }

    CMainFrame::Options Options()
    {
        CMainFrame::Options options;
        options.splashDelayMs = 10;
        options.tipLibraryFolder = ProcessTempDir() + S("/no-tips");
        // Both sides get a recording form. The cast in Form depends on this.
        options.makeForm = [](int side, QWidget* parent) {
            return new RecordingForm(side, parent);
        };
        return options;
    }
    // Takes changed options, such as a workspace to open at the start. The window must be shown
    // and active before the focus tests can work.
    void Show(const CMainFrame::Options& options)
    {
        // The new window is built before an old one in frame is destroyed. Tests that call this in
        // a loop therefore reset frame first.
        frame = std::make_unique<CMainFrame>(options);
        // A fixed size gives the layout checks the same room on each run.
        frame->resize(1200, 700);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        QApplication::setActiveWindow(frame.get());
    }
    void Show() { Show(Options()); }
    // An unchecked cast, valid because Options makes both forms RecordingForm. Options without
    // that factory would break it.
    RecordingForm* Form(int side) const
    {
        return static_cast<RecordingForm*>(frame->GetForm(side));
    }
    // Opens the workspace and changes it (a data source added, not saved).
    void OpenModified(const QString& path)
    {
        ASSERT_EQ(frame->OpenWorkspace(path), 1);
        ASSERT_NE(frame->m_pWorkspace, nullptr);
        // The name "Added" reaches the file when the workspace is saved, so tests search the file
        // for it to tell whether a save took place.
        frame->m_pWorkspace->AddConnection(KQConnectionEntry(S("Added"), QString(), 0));
        ASSERT_EQ(frame->m_pWorkspace->IsModified(), 1);
    }
    // Needs both forms in work mode, and StartPage needs both out of it. With one form in each
    // mode both answer false, so neither is the opposite of the other.
    bool WorkMode() const { return Form(0)->m_bWorkMode == 1 && Form(1)->m_bWorkMode == 1; }
    bool StartPage() const { return Form(0)->m_bWorkMode == 0 && Form(1)->m_bWorkMode == 0; }
    // An empty path stands for no open workspace, so the path can be compared without a null
    // check.
    QString Current() const
    {
        return frame->m_pWorkspace ? frame->m_pWorkspace->GetFilePath() : QString();
    }
    // Answers the save prompt and records every box.
    void Answer(int button)
    {
        // The button is for the save prompt alone. Other boxes, such as the message after a failed
        // save, get OK. The mask is needed because the style holds more than the set of buttons.
        boxes.answer = [button](const ScriptedBoxes::Box& box) {
            return (box.style & kq::MB_TYPEMASK) == kq::MB_YESNOCANCEL ? button : kq::IDOK;
        };
    }
    static QString Prompt(const QString& name)
    {
        return S("You have made change to the '%1' workspace.\nDo you want to save your changes?")
            .arg(name);
    }

    QTemporaryDir dir{ProcessTempDir() + S("/ws-XXXXXX")};
    QString home;
    QByteArray savedHome;
    QString sales;
    QString stock;
    // Declared before frame and so destroyed after it: a box raised while the window goes down
    // still finds its script.
    ScriptedBoxes boxes;
    std::unique_ptr<CMainFrame> frame;
};

// ---- the recent list -----------------------------------------------------------------------

TEST_F(WorkspaceTest, RecentListKeepsListedPathsAndShiftsForNewOnes)
{
    // The list as it stands, the path added to it and the list expected afterwards, slot 0 being
    // the newest.
    struct Case
    {
        const char* name;
        Slots before;
        QString path;
        Slots after;
    };
    const QString a = S("/w/A.vym");
    const QString b = S("/w/B.vym");
    const QString c = S("/w/C.vym");
    const QString d = S("/w/D.vym");
    const QString n = S("/w/New.vym");
    // The list shifts from the back and skips empty slots. With {A, empty, C, D} slot 3 takes C,
    // slot 2 keeps C because slot 1 is empty, slot 1 takes A and slot 0 the new path: {New, A, C,
    // C}. A listed path moves nothing, and /w/x/../B.vym counts as listed because it is cleaned to
    // /w/B.vym first.
    const Case cases[] = {
        {"a listed path keeps its slot", {a, b, c, {}}, c, {a, b, c, {}}},
        {"two filled slots shift one", {a, b, {}, {}}, n, {n, a, b, {}}},
        {"a full list drops its oldest", {a, b, c, d}, n, {n, a, b, c}},
        {"an empty list", {}, n, {n, {}, {}, {}}},
        {"names differing in case are two entries",
         {a, {}, {}, {}},
         S("/w/a.vym"),
         {S("/w/a.vym"), a, {}, {}}},
        {"an empty slot is not copied", {a, {}, c, d}, n, {n, a, c, c}},
        {"the path is compared made clean", {a, b, {}, {}}, S("/w/x/../B.vym"), {a, b, {}, {}}},
        {"a relative path is made absolute",
         {},
         S("rel/W.vym"),
         {QDir::currentPath() + S("/rel/W.vym"), {}, {}, {}}},
        {"an empty path changes nothing", {a, {}, {}, {}}, QString(), {a, {}, {}, {}}},
    };
    for (const Case& cs : cases) {
        // Each case sets all four slots, so nothing carries over from the one before.
        SetRecentList(cs.before);
        KQAddRecentWorkspace(cs.path);
        EXPECT_EQ(KQGetRecentWorkspaces(), cs.after) << cs.name;
    }
}

TEST_F(WorkspaceTest, ARecentItemOpensThePathItShows)
{
    // Set before the window is built, so the menu starts with this list.
    SetRecentList({sales, stock, {}, {}});
    Show();
    const QString other = MakeWorkspace(dir.path() + S("/Other"), S("Other"));
    ASSERT_EQ(frame->OpenWorkspace(other), 1);
    // Other was not listed, so it takes slot 0 and moves Sales and Stock down by one.
    EXPECT_EQ(KQGetRecentWorkspaces(), Slots({other, sales, stock, {}}));

    // The menu follows the list: Other, Sales, Stock.
    QAction* item = frame->GetMenu(KQ_MENU_RECENT)->FindAction(KQ_CMD_RECENT_WORKSPACE_FIRST);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->text().contains(S("Other.vym")));
    item = frame->GetMenu(KQ_MENU_RECENT)->FindAction(KQ_CMD_RECENT_WORKSPACE_FIRST + 1);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->text().contains(S("Sales.vym")));
    // Sales is listed already and keeps slot 1, so the slot numbers used below still mean the same
    // paths.
    item->trigger();
    EXPECT_EQ(Current(), sales);
    // The start page link of slot 1 reads the registry now: Sales again.
    Form(0)->OpenRecentWorkspace(1);
    EXPECT_EQ(Current(), sales);
    Form(0)->OpenRecentWorkspace(0);
    EXPECT_EQ(Current(), other);
    // Other slots do nothing.
    for (int index : {-1, 3, 4})
        Form(0)->OpenRecentWorkspace(index);
    EXPECT_EQ(Current(), other);
    // No workspace was changed, so none of these openings may ask to save.
    EXPECT_TRUE(boxes.boxes.empty());

    // A listed workspace whose file is gone: the bad-path message, and it stays listed.
    ASSERT_TRUE(QFile::remove(stock));
    // Slot 2 is Stock, whose file has just been removed.
    Form(0)->OpenRecentWorkspace(2);
    EXPECT_EQ(boxes.Texts(), QStringList{S("%1 \nCannot open file. Bad path.").arg(stock)});
    EXPECT_EQ(Current(), other);
    EXPECT_TRUE(WorkMode());
    // Failing to open must neither drop the entry nor move it.
    EXPECT_EQ(KQGetRecentWorkspaces(), Slots({other, sales, stock, {}}));
}

// ---- opening -------------------------------------------------------------------------------

// The demo workspace named on the command line, as scripts/run starts the program.
TEST_F(WorkspaceTest, DemoWorkspaceOnTheCommandLineOpensInWorkMode)
{
    const QString folder = dir.path() + S("/DemoDB");
    QDir().mkpath(folder);
    QByteArray text = Contents(S(KQ_DEMO_TEMPLATE));
    // Contents answers empty bytes for a file it cannot open, so a wrong template path stops the
    // test here.
    ASSERT_FALSE(text.isEmpty());
    // The template holds placeholders for the data sources, which have to be filled in before the
    // file is written.
    text.replace("@DSN_1@", "VYM_Tidewell_DemoDB_SQLite_1");
    text.replace("@DSN_2@", "VYM_Tidewell_DemoDB_SQLite_2");
    const QString path = folder + S("/VYM_Demo.vym");
    {
        // The block closes the file, so its bytes are on disk before the window opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    CMainFrame::Options options = Options();
    // The window opens this path by itself. The test does not call OpenWorkspace.
    options.pendingWorkspace = path;
    Show(options);
    // The opening may end after Show has returned, so the test waits up to ten seconds for both
    // forms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return WorkMode(); }, 10000));

    ASSERT_NE(frame->m_pWorkspace, nullptr);
    EXPECT_EQ(frame->m_pWorkspace->GetName(), S("VYM_Demo"));
    // Opening and checking must not count as a change, or closing at once would ask to save.
    EXPECT_EQ(frame->m_pWorkspace->IsModified(), 0);
    for (int side = 0; side < 2; ++side) {
        // A list with one entry also shows that the tree was filled once and not again after the
        // check.
        EXPECT_EQ(Form(side)->filled, QStringList{S("VYM_Demo")}) << side;
        EXPECT_EQ(Form(side)->m_nCurrentTab, 0) << side;
        EXPECT_TRUE(Form(side)->GetTabCtrl()->isVisible()) << side;
        // Its rows at its width: every tab shown whole.
        CColorTabCtrl* tabs = Form(side)->GetTabCtrl();
        EXPECT_EQ(tabs->height(), tabs->heightForWidth(tabs->width())) << side;
        EXPECT_TRUE(Form(side)->GetNavigator()->isVisible()) << side;
    }
    // The workspace check wrote the defaults of both data sources.
    {
        KQSettingsStore store(KQ_SCOPE_CONNECTION, KQMakeWorkspaceIdbPath(folder, S("VYM_Demo")));
        // The default is -1, so 600 can come only from a value that was written to the file.
        for (const char* dsn : {"VYM_Tidewell_DemoDB_SQLite_1", "VYM_Tidewell_DemoDB_SQLite_2"})
            EXPECT_EQ(store.GetInt(S(dsn), S("Timeout"), -1, 0), 600) << dsn;
    }
    EXPECT_EQ(KQGetRecentWorkspace(0), path);
    KQCommandRegistry& commands = frame->Commands();
    for (int id : {KQ_CMD_SAVE_WORKSPACE, KQ_CMD_CLOSE_WORKSPACE, KQ_CMD_SHOW_LEFT_PANE,
                   KQ_CMD_SHOW_RIGHT_PANE, KQ_CMD_GOTO_TREE})
        EXPECT_TRUE(commands.IsEnabled(id)) << id;
    // Two equal halves once both forms work.
    const QList<int> sizes = frame->GetSplitter()->sizes();
    // The handle and an odd width can leave the halves unequal by a pixel or so, hence the
    // tolerance.
    EXPECT_LE(std::abs(sizes[0] - sizes[1]), 2);
    EXPECT_TRUE(boxes.boxes.empty());
    // No picture: these forms record the tree fill instead of drawing it (the navigator tests
    // picture the demo workspace as the user sees it).
}

TEST_F(WorkspaceTest, AMissingOrCorruptedFileChangesNothing)
{
    Show();
    ASSERT_EQ(frame->OpenWorkspace(sales), 1);
    // The pointer is kept to show later that the very same object stays open, not a copy loaded
    // again.
    const KQWorkspace* open = frame->m_pWorkspace;
    const Slots recent = KQGetRecentWorkspaces();
    // Opening Sales may already have closed connections, so the count is compared and not expected
    // to be zero.
    const int closed = Form(0)->closeAll;
    struct Case
    {
        const char* name;
        // Null and empty differ here: QByteArray() writes no file and gives the bad-path message,
        // while QByteArray("") writes a file of no bytes, which counts as corrupted.
        QByteArray content; // null: no file
        const char* message;
    };
    const Case cases[] = {
        {"missing", QByteArray(), "%1 \nCannot open file. Bad path."},
        {"not XML", QByteArray("\x01\x02 this is not a workspace"),
         "Workspace file %1 is corrupted"},
        {"empty", QByteArray(""), "Workspace file %1 is corrupted"},
        {"no name", QByteArray("<workspace><name></name><connections/></workspace>"),
         "Workspace file %1 is corrupted"},
        {"cut short", QByteArray("<workspace><name>Half</name><connections>"),
         "Workspace file %1 is corrupted"},
    };
    for (const Case& c : cases) {
        // The case's name makes the file name, so no case finds the file of another.
        const QString path = dir.path() + S("/bad-%1.vym").arg(S(c.name).replace(' ', '-'));
        if (!c.content.isNull()) {
            // The file closes with this block, so OpenWorkspace reads what was written in full.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        boxes.boxes.clear();
        EXPECT_EQ(frame->OpenWorkspace(path), 0) << c.name;
        // One box means that the failure is told once and that no save prompt came with it.
        ASSERT_EQ(boxes.boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes.boxes[0].text, S(c.message).arg(path)) << c.name;
        EXPECT_EQ(boxes.boxes[0].caption, S("Workspace"));
        EXPECT_EQ(boxes.boxes[0].icon, 128u);
        EXPECT_EQ(frame->m_pWorkspace, open) << c.name;
        EXPECT_EQ(frame->m_pWorkspace->IsModified(), 0) << c.name;
        EXPECT_TRUE(WorkMode()) << c.name;
        // The file has to be read and judged before the open workspace's connections are closed.
        EXPECT_EQ(Form(0)->closeAll, closed) << c.name;
        // A path that did not open must not enter the list.
        EXPECT_EQ(KQGetRecentWorkspaces(), recent) << c.name;
    }
}

TEST_F(WorkspaceTest, OpeningAnotherWorkspaceAsksToSaveTheModifiedOne)
{
    struct Case
    {
        const char* name;
        int answer;
        // The workspace's folder is removed after it was opened, so answering Yes leads to a save
        // that cannot write.
        bool saveFails;
        bool opened;
        bool saved;
    };
    const Case cases[] = {
        {"Cancel keeps everything", kq::IDCANCEL, false, false, false},
        {"No opens without saving", kq::IDNO, false, true, false},
        {"Yes saves, then opens", kq::IDYES, false, true, true},
        {"a failed save keeps the workspace", kq::IDYES, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two cases answer Yes, so the folder name carries an "f" for the failing one to keep them
        // apart.
        const QString path =
            MakeWorkspace(dir.path() + S("/Mod-%1").arg(c.answer) + (c.saveFails ? "f" : ""),
                          S("Modified"), {S("Orders")});
        // The bytes before the change, to show that No leaves the file exactly as it was.
        const QByteArray before = Contents(path);
        SetRecentList({});
        Show();
        OpenModified(path);
        const KQWorkspace* old = frame->m_pWorkspace;
        const Slots recent = KQGetRecentWorkspaces();
        // Taken after the workspace was opened, so a rise means that opening the next one closed
        // connections.
        const int closed[2] = {Form(0)->closeAll, Form(1)->closeAll};
        if (c.saveFails) {
            ASSERT_TRUE(QDir(QFileInfo(path).path()).removeRecursively());
        }
        Answer(c.answer);
        boxes.boxes.clear();

        // The answer is 0 for Cancel and also for Yes with a failed save: changes that could not
        // be written keep their workspace open.
        EXPECT_EQ(frame->OpenWorkspace(stock), c.opened ? 1 : 0);
        ASSERT_GE(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, Prompt(S("Modified")));
        EXPECT_EQ(boxes.boxes[0].caption, S("Workspace"));
        EXPECT_EQ(boxes.boxes[0].style & kq::MB_TYPEMASK, kq::MB_YESNOCANCEL);
        if (c.saveFails) {
            // The failed save adds its own message after the prompt.
            ASSERT_EQ(boxes.boxes.size(), 2u);
            EXPECT_EQ(boxes.boxes[1].text, S("Cannot save the workspace file %1.").arg(path));
        } else {
            EXPECT_EQ(boxes.boxes.size(), 1u);
        }
        if (c.opened) {
            EXPECT_EQ(Current(), stock);
            EXPECT_EQ(KQGetRecentWorkspace(0), stock);
            // Both navigators closed the old workspace's connections.
            EXPECT_GT(Form(0)->closeAll, closed[0]);
            EXPECT_GT(Form(1)->closeAll, closed[1]);
            // The last name is looked at because the list also holds the fill from opening the
            // first workspace.
            EXPECT_EQ(Form(0)->filled.last(), S("Stock"));
            EXPECT_TRUE(WorkMode());
        } else {
            EXPECT_EQ(frame->m_pWorkspace, old);
            EXPECT_EQ(frame->m_pWorkspace->IsModified(), 1);
            EXPECT_EQ(Form(0)->closeAll, closed[0]);
            EXPECT_EQ(Form(1)->closeAll, closed[1]);
            // Filled once, by the first opening. A second entry would mean that the tree was built
            // again for nothing.
            EXPECT_EQ(Form(0)->filled, QStringList{S("Modified")});
            EXPECT_TRUE(WorkMode());
            EXPECT_EQ(KQGetRecentWorkspaces(), recent);
        }
        // After a failed save the folder is gone and there is no file to compare.
        if (!c.saveFails) {
            const QByteArray after = Contents(path);
            EXPECT_EQ(after.contains("Added"), c.saved);
            if (!c.saved) {
                EXPECT_EQ(after, before);
            }
        }
        boxes.answer = nullptr;
        // After Cancel or a failed save the workspace is still modified and the close below asks
        // again. No lets the window go, where the case's own answer could hold it open.
        Answer(kq::IDNO);
        frame->close();
        frame.reset();
        // The close above sets the flag, and the next case builds a new window.
        KQSetAppClosing(false);
    }
}

TEST_F(WorkspaceTest, NewWorkspaceKeepsTheModifiedOneWhenThePromptIsCancelled)
{
    Show();
    // Sales is the open workspace, so new ones are offered in its folder.
    OpenModified(sales);
    const KQWorkspace* old = frame->m_pWorkspace;
    Answer(kq::IDCANCEL);
    // Arranges the answers for both dialogs and has to be called before the command that shows
    // them. The name is captured by value because the callback runs after this function has
    // returned.
    auto create = [](const QString& name) {
        WhenShown<CCreateWorkspaceDlg>([name](CCreateWorkspaceDlg* dialog) {
            QTest::keyClicks(dialog->NameEdit(), name);
            QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        });
        // The new workspace's Add Data Source dialog: nothing added.
        WhenShown<CAddDataSourceDlg>([](CAddDataSourceDlg* dialog) { dialog->reject(); });
    };
    create(S("Fresh"));
    EXPECT_TRUE(frame->ExecuteCommand(KQ_CMD_NEW_WORKSPACE));
    // The new workspace goes beside the open one unless the user chooses another folder.
    const QString fresh = dir.path() + S("/Sales/Fresh/Fresh.vym");
    // The new workspace is on disk although the prompt was cancelled, so it is written before the
    // question about the old one is asked.
    EXPECT_TRUE(QFileInfo::exists(fresh));
    EXPECT_EQ(frame->m_pWorkspace, old);
    EXPECT_EQ(frame->m_pWorkspace->IsModified(), 1);
    // The file of the new workspace exists, but it was not opened and so is not listed.
    EXPECT_EQ(KQGetRecentWorkspace(0), sales);
    EXPECT_EQ(boxes.Texts(), QStringList{Prompt(S("Sales"))});

    // No: the new workspace replaces the old one.
    Answer(kq::IDNO);
    create(S("Second"));
    frame->OnNewWorkspace();
    // Still under Sales, because Cancel left that workspace open.
    const QString second = dir.path() + S("/Sales/Second/Second.vym");
    EXPECT_EQ(Current(), second);
    EXPECT_EQ(frame->m_pWorkspace->GetName(), S("Second"));
    EXPECT_TRUE(WorkMode());
    // Fresh is absent, as it was made but not opened.
    EXPECT_EQ(KQGetRecentWorkspaces(), Slots({second, sales, {}, {}}));

    // Cancel in the dialog: nothing.
    WhenShown<CCreateWorkspaceDlg>([](CCreateWorkspaceDlg* dialog) { dialog->reject(); });
    frame->OnNewWorkspace();
    EXPECT_EQ(Current(), second);
}

// ---- closing -------------------------------------------------------------------------------

TEST_F(WorkspaceTest, CloseWorkspacePutsBothFormsOnTheirStartPage)
{
    Show();
    // Without a workspace (the command is disabled; the navigator may still ask).
    Form(0)->SwitchMode(1);
    Form(1)->SwitchMode(1);
    // With nothing open there is nothing to ask, and the answer is true. The forms still have to
    // leave work mode.
    EXPECT_TRUE(frame->CloseWorkspace());
    EXPECT_TRUE(StartPage());

    // An unchanged workspace closes without a question.
    ASSERT_EQ(frame->OpenWorkspace(sales), 1);
    ASSERT_TRUE(WorkMode());
    // Counted after opening, so the checks below see just the closing.
    const int before[2] = {Form(0)->closeAll, Form(1)->closeAll};
    EXPECT_TRUE(frame->ExecuteCommand(KQ_CMD_CLOSE_WORKSPACE));
    EXPECT_EQ(frame->m_pWorkspace, nullptr);
    EXPECT_TRUE(StartPage());
    EXPECT_GT(Form(0)->closeAll, before[0]);
    EXPECT_GT(Form(1)->closeAll, before[1]);
    EXPECT_TRUE(boxes.boxes.empty());
    KQCommandRegistry& commands = frame->Commands();
    for (int id :
         {KQ_CMD_SAVE_WORKSPACE, KQ_CMD_CLOSE_WORKSPACE, KQ_CMD_SHOW_LEFT_PANE, KQ_CMD_GOTO_TREE})
        EXPECT_FALSE(commands.IsEnabled(id)) << id;
    // The start page is back with the list read again.
    EXPECT_EQ(Form(0)->GetLink(KQ_LINK_RECENT_FIRST)->GetDisplayText(), sales);

    // A modified one: Cancel keeps it, Yes saves it.
    OpenModified(sales);
    Answer(kq::IDCANCEL);
    // False tells the caller that the workspace is still open and that it must not go on.
    EXPECT_FALSE(frame->CloseWorkspace());
    EXPECT_NE(frame->m_pWorkspace, nullptr);
    EXPECT_TRUE(WorkMode());
    Answer(kq::IDYES);
    EXPECT_TRUE(frame->CloseWorkspace());
    EXPECT_EQ(frame->m_pWorkspace, nullptr);
    // The file is read after the close, so the save had to come before the workspace was let go.
    EXPECT_TRUE(Contents(sales).contains("Added"));
    // Two prompts, one for Cancel and one for Yes. The unchanged workspace closed earlier added
    // none.
    EXPECT_EQ(boxes.Texts(), QStringList({Prompt(S("Sales")), Prompt(S("Sales"))}));
}

TEST_F(WorkspaceTest, ClosingTheWindowAsksToSaveAndCancelKeepsTheProgramAsItWas)
{
    struct Case
    {
        const char* name;
        int answer;
        bool saveFails;
        // Whether the window goes. It stays both when the user cancels and when a wanted save
        // fails.
        bool closed;
        bool saved;
    };
    const Case cases[] = {
        {"Cancel keeps the program open", kq::IDCANCEL, false, false, false},
        {"a failed save keeps the program open", kq::IDYES, true, false, false},
        {"No closes without saving", kq::IDNO, false, true, false},
        {"Yes saves and closes", kq::IDYES, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer and the failure flag make the folder name, so the two cases that answer Yes
        // do not share a folder.
        const QString path = MakeWorkspace(
            dir.path() + S("/Win-%1%2").arg(c.answer).arg(c.saveFails), S("Window"), {S("Orders")});
        Show();
        OpenModified(path);
        const KQWorkspace* open = frame->m_pWorkspace;
        const int closed[2] = {Form(0)->closeAll, Form(1)->closeAll};
        if (c.saveFails) {
            ASSERT_TRUE(QDir(QFileInfo(path).path()).removeRecursively());
        }
        Answer(c.answer);
        boxes.boxes.clear();
        // Exit runs the window's close.
        frame->ExecuteCommand(KQ_CMD_EXIT);
        // At least one box, since the failed save adds a message to the prompt.
        ASSERT_GE(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, Prompt(S("Window")));
        EXPECT_EQ(frame->isVisible(), !c.closed);
        // The flag has to agree with what happened. Left set after Cancel, it would tell the
        // running program that it is closing.
        EXPECT_EQ(KQAppClosing(), c.closed);
        if (c.closed) {
            EXPECT_EQ(frame->m_pWorkspace, nullptr);
            EXPECT_GT(Form(0)->closeAll, closed[0]);
            EXPECT_GT(Form(1)->closeAll, closed[1]);
            // Both a Yes and a No end here, so the file tells whether the changes were saved
            // first.
            EXPECT_EQ(Contents(path).contains("Added"), c.saved);
        } else {
            EXPECT_EQ(frame->m_pWorkspace, open);
            EXPECT_EQ(frame->m_pWorkspace->IsModified(), 1);
            EXPECT_TRUE(WorkMode());
            // The question comes before the connections are closed, so Cancel leaves them
            // connected.
            EXPECT_EQ(Form(0)->closeAll, closed[0]);
            EXPECT_EQ(Form(1)->closeAll, closed[1]);
            // The program goes on: Close Workspace still resets the forms.
            Answer(kq::IDNO);
            EXPECT_TRUE(frame->CloseWorkspace());
            EXPECT_TRUE(StartPage());
        }
        frame->close();
        frame.reset();
        // A case that closed its window leaves the flag set, and the next case needs it clear.
        KQSetAppClosing(false);
    }
}

// ---- saving, files, navigator --------------------------------------------------------------

TEST_F(WorkspaceTest, SaveWorkspaceWritesTheFileOrSaysItCannot)
{
    Show();
    EXPECT_EQ(frame->SaveWorkspace(), 0); // nothing open
    OpenModified(sales);
    // Empty before the save, so the message found below comes from it.
    EXPECT_TRUE(frame->GetStatusBar()->GetMessage().isEmpty());
    EXPECT_TRUE(frame->ExecuteCommand(KQ_CMD_SAVE_WORKSPACE));
    EXPECT_TRUE(Contents(sales).contains("Added"));
    EXPECT_TRUE(boxes.boxes.empty());
    // The save says so, with the file's full path, in the status bar (in place of the panes).
    EXPECT_EQ(frame->GetStatusBar()->GetMessage(), S("Workspace saved: %1").arg(sales));
    EXPECT_FALSE(frame->GetStatusBar()->GetPane(0)->isVisible());
    SaveScreenshot(frame.get(), S("workspace-saved"));
    // The message and the panes share the bar, so clearing one brings back the other.
    frame->GetStatusBar()->ClearMessage();
    EXPECT_TRUE(frame->GetStatusBar()->GetPane(0)->isVisible());

    // Without its folder the file cannot be written again.
    ASSERT_TRUE(QDir(QFileInfo(sales).path()).removeRecursively());
    EXPECT_EQ(frame->SaveWorkspace(), 0);
    // One text also shows that the successful save above raised no box.
    EXPECT_EQ(boxes.Texts(), QStringList{S("Cannot save the workspace file %1.").arg(sales)});
    // The workspace stays open after a failed save, so its changes are not lost.
    EXPECT_NE(frame->m_pWorkspace, nullptr);
}

// The Recent Workspaces menu follows the list as workspaces are opened, made and saved, not
// only the list of the start.
TEST_F(WorkspaceTest, RecentMenuFollowsEveryOpenNewAndSave)
{
    Show();
    // Reads the menu anew at each call. Hidden items are left out, and the folder part of each
    // text is cut off so that file names can be compared.
    auto shown = [&] {
        QStringList texts;
        for (const QAction* a : frame->GetMenu(KQ_MENU_RECENT)->actions())
            if (a->isVisible())
                texts << QFileInfo(a->text()).fileName();
        return texts;
    };
    // SetUp emptied the list, so no item may show at the start.
    EXPECT_EQ(shown(), QStringList());
    ASSERT_EQ(frame->OpenWorkspace(sales), 1);
    EXPECT_EQ(shown(), QStringList{S("Sales.vym")});
    ASSERT_EQ(frame->OpenWorkspace(stock), 1);
    EXPECT_EQ(shown(), (QStringList{S("Stock.vym"), S("Sales.vym")}));

    WhenShown<CCreateWorkspaceDlg>([](CCreateWorkspaceDlg* dialog) {
        QTest::keyClicks(dialog->NameEdit(), S("Fresh"));
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    WhenShown<CAddDataSourceDlg>([](CAddDataSourceDlg* dialog) { dialog->reject(); });
    // The data source dialog is turned away, which does not stop the new workspace from being
    // opened and listed.
    frame->OnNewWorkspace();
    EXPECT_EQ(shown(), (QStringList{S("Fresh.vym"), S("Stock.vym"), S("Sales.vym")}));

    // A list changed elsewhere (another window of the program) shows after a save.
    SetRecentList({sales, {}, {}, {}});
    // The save adds Fresh to the list as it now stands in the registry, {Sales}, and the menu is
    // built from the result. Stock, known to the menu before, is gone.
    ASSERT_EQ(frame->SaveWorkspace(), 1);
    EXPECT_EQ(shown(), (QStringList{S("Fresh.vym"), S("Sales.vym")}));
    // The second item must open what the menu shows now. In the list before the change that place
    // belonged to Stock.
    frame->Commands().Execute(KQ_CMD_RECENT_WORKSPACE_FIRST + 1);
    EXPECT_EQ(Current(), sales);
}

// Open Workspace and New Workspace start in the open workspace's folder, else the folder of the
// workspace last opened, else an existing documents folder, else the home folder.
TEST_F(WorkspaceTest, OpenAndNewStartInTheWorkspaceFolderElseLastElseDocumentsElseHome)
{
    // Takes the place of the system's file dialog and records each request. With no answer set the
    // dialog counts as cancelled.
    RecordingDesktop desktop;
    Show();
    struct Case
    {
        const char* name;
        // Runs just before its case is checked. The cases build on each other, so their order
        // matters: the documents folder removed by the second is still missing in the last.
        std::function<void()> arrange;
        std::function<QString()> expected;
    };
    const QString gone = dir.path() + S("/Gone");
    // The last case opens and closes a workspace and then removes its folder. The remembered
    // folder no longer exists and neither does Documents, so the home folder is left.
    const Case cases[] = {
        {"documents", [] {}, [&] { return home + S("/Documents"); }},
        {"home when there is no documents folder",
         [&] { QDir(home + S("/Documents")).removeRecursively(); }, [&] { return home; }},
        {"the open workspace's folder",
         [&] { ASSERT_EQ(frame->OpenWorkspace(stock), 1); },
         [&] { return dir.path() + S("/Stock"); }},
        {"the last one opened once it is closed",
         [&] { ASSERT_TRUE(frame->CloseWorkspace()); }, [&] { return dir.path() + S("/Stock"); }},
        {"home again when that folder is gone",
         [&] {
             const QString path = MakeWorkspace(gone, S("Gone"));
             ASSERT_EQ(frame->OpenWorkspace(path), 1);
             ASSERT_TRUE(frame->CloseWorkspace());
             QDir(gone).removeRecursively();
         },
         [&] { return home; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Just the request of this case is to be counted.
        desktop.openFileAsked.clear();
        frame->OnOpenWorkspace();
        ASSERT_EQ(desktop.openFileAsked.size(), 1);
        // A request is recorded as title, folder and filter with bars between them, so section 1
        // is the folder.
        EXPECT_EQ(desktop.openFileAsked[0].section(QLatin1Char('|'), 1, 1), c.expected());
        QString location;
        // Set up before OnNewWorkspace. The dialog is rejected after its location is read, so no
        // workspace is made and the next case is not disturbed.
        WhenShown<CCreateWorkspaceDlg>([&](CCreateWorkspaceDlg* dialog) {
            location = dialog->LocationEdit()->text();
            dialog->reject();
        });
        frame->OnNewWorkspace();
        // The dialog shows the folder with a closing slash, which the file picker's folder does
        // not have.
        EXPECT_EQ(location, c.expected() + S("/"));
    }
}

TEST_F(WorkspaceTest, FilePickersOpenAWorkspaceOrAnyFile)
{
    RecordingDesktop desktop;
    Show();
    // Open Workspace...: cancelled, then chosen.
    EXPECT_TRUE(frame->ExecuteCommand(KQ_CMD_OPEN_WORKSPACE));
    // The command answers true for a cancelled picker as well: it was carried out, though nothing
    // was opened.
    EXPECT_EQ(frame->m_pWorkspace, nullptr);
    desktop.openFileAnswer = stock;
    EXPECT_TRUE(frame->ExecuteCommand(KQ_CMD_OPEN_WORKSPACE));
    EXPECT_EQ(Current(), stock);
    ASSERT_EQ(desktop.openFileAsked.size(), 2);
    // Nothing was open and no last folder was known, so the picker started in the documents
    // folder.
    EXPECT_EQ(desktop.openFileAsked[1], S("Open|%1/Documents|Workspaces (*.vym)").arg(home));

    // Open...: any file, opened by the desktop; the workspace stays.
    const QString notes = dir.path() + S("/notes.txt");
    {
        QFile file(notes);
        // An empty file will do, because it is handed on and not read.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    desktop.openFileAnswer = notes;
    EXPECT_TRUE(frame->ExecuteCommand(KQ_CMD_OPEN));
    // The folder has moved from Documents to Stock, as a workspace is open now.
    EXPECT_EQ(desktop.openFileAsked.last(), S("Open|%1/Stock|All Files (*)").arg(dir.path()));
    EXPECT_EQ(desktop.opened, QStringList{QUrl::fromLocalFile(notes).toString()});
    EXPECT_EQ(Current(), stock);
    desktop.openFileAnswer.clear();
    EXPECT_TRUE(frame->ExecuteCommand(KQ_CMD_OPEN));
    // Still the one file from before: a cancelled picker hands nothing to the desktop.
    EXPECT_EQ(desktop.opened.size(), 1);
}

TEST_F(WorkspaceTest, DataSourceCommandsGoToTheActiveNavigator)
{
    Show();
    ASSERT_EQ(frame->OpenWorkspace(sales), 1);
    // The right form becomes the active side.
    QApplication::setActiveWindow(frame.get());
    Form(1)->GetNavigator()->setFocus();
    // The window learns of the focus through events, so the side is waited for. Without it the
    // commands could still go to the left form.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->GetActiveFormSide() == 1; }));
    int returns = 0;
    // Counts Return keys that reach the navigator. It needs no Q_OBJECT macro, since it just
    // overrides a virtual function.
    struct Keys : QObject
    {
        int* count;
        explicit Keys(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress &&
                static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return)
                ++*count;
            // False lets the key go on to the navigator, so counting does not change what it
            // receives.
            return false;
        }
    } keys(&returns);
    // The counter is destroyed before the window. Qt then drops it as a filter by itself.
    Form(1)->GetNavigator()->installEventFilter(&keys);

    struct Case
    {
        int command;
        // Most commands arrive as a navigator command number. Connecting has none and arrives as a
        // Return key, which the event filter counts.
        int navigatorCommand; // 0: a Return key for the navigator
    };
    const Case cases[] = {{KQ_CMD_ADD_DATA_SOURCE, 6001},
                          {KQ_CMD_DELETE_DATA_SOURCE, 6018},
                          {KQ_CMD_DATA_SOURCE_PROPERTIES, 6019},
                          {KQ_CMD_DISCONNECT_DATA_SOURCE, 6012},
                          {KQ_CMD_CONNECT_DATA_SOURCE, 0}};
    for (const Case& c : cases) {
        // Cleared for each case, so the list must hold exactly the one command.
        Form(1)->commands.clear();
        returns = 0;
        // The states of these commands follow the navigator's selection; here the routing.
        frame->Commands().SetEnabled(c.command, true);
        EXPECT_TRUE(frame->ExecuteCommand(c.command)) << c.command;
        // Lets a key that was queued be delivered before the count is read.
        QApplication::processEvents();
        if (c.navigatorCommand)
            EXPECT_EQ(Form(1)->commands, QList<int>{c.navigatorCommand}) << c.command;
        else
            EXPECT_EQ(returns, 1);
        // The left form is not the active one and must get nothing.
        EXPECT_TRUE(Form(0)->commands.isEmpty()) << c.command;
    }
}

// Cancel during the workspace check: the workspace stays loaded and listed, the forms stay on
// their start page.
TEST_F(WorkspaceTest, ACancelledWorkspaceCheckLeavesTheFormsOnTheStartPage)
{
    QStringList many;
    // So many data sources keep the check busy long enough to be cancelled in the middle. Padding
    // to four digits gives DSN_0000 to DSN_2999.
    for (int i = 0; i < 3000; ++i)
        many << S("DSN_%1").arg(i, 4, 10, QLatin1Char('0'));
    const QString big = MakeWorkspace(dir.path() + S("/Big"), S("Big"), many);
    Show();
    bool cancelled = false;
    WhenShown<CConnectionInfoDlg>([&](CConnectionInfoDlg* dialog) {
        // Cancel waits until at least one data source is counted, because the first one's defaults
        // are looked for below.
        const bool stepped =
            QTest::qWaitFor([&] { return dialog->CounterLabel()->text().toInt() >= 1; }, 10000);
        SaveScreenshot(dialog, S("workspace-check"));
        // Counts as cancelled only if the worker was still running. Otherwise the check had ended
        // by itself and the test would prove nothing.
        cancelled = stepped && dialog->WorkerRunning();
        dialog->reject();
    });
    // Cancelling the check does not undo the opening, so the answer is still 1.
    EXPECT_EQ(frame->OpenWorkspace(big), 1);
    ASSERT_TRUE(cancelled) << "the check ended before Cancel";
    ASSERT_NE(frame->m_pWorkspace, nullptr);
    EXPECT_EQ(frame->m_pWorkspace->GetName(), S("Big"));
    EXPECT_TRUE(StartPage());
    // The trees are filled after the check has ended normally, so a cancelled one leaves them
    // empty.
    EXPECT_TRUE(Form(0)->filled.isEmpty());
    EXPECT_EQ(KQGetRecentWorkspace(0), big);
    EXPECT_TRUE(frame->Commands().IsEnabled(KQ_CMD_SHOW_LEFT_PANE));
    KQSettingsStore store(KQ_SCOPE_CONNECTION,
                          KQMakeWorkspaceIdbPath(dir.path() + S("/Big"), S("Big")));
    // What was done before Cancel is kept: the first data source has its default.
    EXPECT_EQ(store.GetInt(S("DSN_0000"), S("Timeout"), -1, 0), 600);
    // The last one answers the given default of -1, so nothing was written for it and the worker
    // did stop early.
    EXPECT_EQ(store.GetInt(S("DSN_2999"), S("Timeout"), -1, 0), -1);
}

} // namespace
