// The main window's Tools, Help and console commands without a database: which navigator a
// command reaches, the gates of commands whose callee is missing, the maker's page, and the SQL
// console's text saved to and loaded from real files through the file pickers.

#include "app/commandregistry.h"
#include "app/data/commandids.h"
#include "app/mainformdlg.h"
#include "app/mainframe.h"
#include "core/appcontext.h"
#include "core/documents/workspace.h"
#include "core/programinfo.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "navigator/navigatortreedlg.h"
#include "navigator/navigatorvirtual.h"
#include "platform/wintypes.h"
#include "tools/ui/datasourcemanagerdlg.h"

#include "support/filesizelimit.h"
#include "support/recordingdesktop.h"
#include "support/scriptedboxes.h"
#include "support/testenv.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <array>
#include <memory>
#include <set>
#include <vector>

namespace {

// Decodes UTF-8, which the console test needs for the escaped bytes in its SQL text.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// A form that records the navigator commands it is asked to run and answers for the ones a
// test says its navigator has.
class RecordingForm : public CMainFormDlg
{
public:
    using CMainFormDlg::CMainFormDlg;
    // Every command in the order received, repeats included, so a test can tell one call from two.
    QList<int> commands;
    std::set<int> known;

    bool ExecuteNavigatorCommand(int command) override
    {
        commands << command;
        return true;
    }
    // Answers from `known` alone. It starts empty, so a form has no navigator commands until a
    // test adds them.
    bool CanExecuteNavigatorCommand(int command) const override
    {
        return known.count(command) != 0;
    }
};

// A frame with an SQL console on each side when the test says so.
class Frame : public CMainFrame
{
public:
    explicit Frame(const Options& options) : CMainFrame(options) {}
    // Indexed by side like the forms, 0 for left and 1 for right. The overrides below read and
    // write these two arrays, so a test sets the console state and sees loaded text without a real
    // console.
    std::array<bool, 2> console{false, false};
    std::array<QString, 2> text;

    // The cast holds because the fixture's `makeForm` creates a RecordingForm for either side.
    RecordingForm* Form(int side) const { return static_cast<RecordingForm*>(GetForm(side)); }

protected:
    bool HasSqlConsole(int side) const override { return console[static_cast<std::size_t>(side)]; }
    QString GetSqlConsoleText(int side) const override
    {
        return text[static_cast<std::size_t>(side)];
    }
    void SetSqlConsoleText(int side, const QString& t) override
    {
        text[static_cast<std::size_t>(side)] = t;
    }
};

// Shows a frame with recording forms and two unopened connections. Message boxes and desktop
// requests go to `boxes` and `desktop`, where the tests script the answers and read what was
// asked.
class FrameTools : public testing::Test
{
protected:
    void SetUp() override
    {
        // The flag is global to the process, so it is reset before the frame exists and again
        // after it is gone; otherwise one test's closing could affect the next.
        KQSetAppClosing(false);
        ASSERT_TRUE(dir.isValid());
        CMainFrame::Options options;
        options.splashDelayMs = 10;
        options.tipLibraryFolder = kqtest::ProcessTempDir() + S("/no-tips");
        // Has to be set before the frame is constructed, since the options are handed to its
        // constructor.
        options.makeForm = [](int side, QWidget* parent) { return new RecordingForm(side, parent); };
        frame = std::make_unique<Frame>(options);
        frame->resize(1000, 600);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        QApplication::setActiveWindow(frame.get());
        // Only the type is set and nothing is opened, so these tests need no database.
        connection[0].m_dbType = KQ_DB_SQLITE;
        connection[1].m_dbType = KQ_DB_SQLITE;
        frame->m_pWorkspace = new KQWorkspace(dir.path(), S("Tools"));
        frame->ResetSideCommands(true);
    }
    void TearDown() override
    {
        // The fixture made the workspace and deletes it. The pointer is cleared before close, so
        // the closing frame can't reach freed memory.
        delete frame->m_pWorkspace;
        frame->m_pWorkspace = nullptr;
        frame->close();
        // Members are destroyed in reverse order, which would take `boxes` and `desktop` before
        // the frame. Resetting it here makes the frame go first, while both still exist.
        frame.reset();
        KQSetAppClosing(false);
    }
    // Writes the selection straight into the form, as a click in the navigator would otherwise
    // have to do. Command states don't follow until UpdateCommandStates is called.
    void Select(int side, int kind, int parentKind = 0, int tab = 0)
    {
        CMainFormDlg* form = frame->GetForm(side);
        form->m_bWorkMode = 1;
        form->SetSelectionConnection(&connection[side]);
        form->SetSelectionKind(kind);
        form->SetSelectionParentKind(parentKind);
        form->SetSelectionName(S("Orders"));
        form->m_nCurrentTab = tab;
    }
    // Focus changes arrive through the event loop, so this polls for up to 2000 ms until the frame
    // reports the side as active. It returns false on timeout, which callers must check before
    // they trust the active side.
    bool Activate(int side)
    {
        QApplication::setActiveWindow(frame.get());
        frame->GetForm(side)->setFocus();
        return QTest::qWaitFor([&] { return frame->GetActiveFormSide() == side; }, 2000);
    }
    QString Path(const char* name) const { return QDir(dir.path()).filePath(S(name)); }

    // QTemporaryDir replaces the XXXXXX with unique characters and removes the folder, with the
    // files saved in it, when the fixture is destroyed.
    QTemporaryDir dir{kqtest::ProcessTempDir() + S("/frametools-XXXXXX")};
    KQConnection connection[2];
    std::unique_ptr<Frame> frame;
    kqtest::RecordingDesktop desktop;
    kqtest::ScriptedBoxes boxes;
};

} // namespace

// Backup, restore and the custom schema wizard reach the active form's navigator only, once.
TEST_F(FrameTools, NavigatorCommandsReachTheActiveFormOnly)
{
    struct Case
    {
        int command;
        int navigatorCommand;
        int kind;
    };
    const std::vector<Case> cases = {
        {KQ_CMD_DATA_BACKUP, KQ_NAV_DATA_BACKUP, KQ_OBJ_TABLE},
        {KQ_CMD_DATA_RESTORE, KQ_NAV_DATA_RESTORE, KQ_OBJ_TABLE},
        {KQ_CMD_CUSTOM_SCHEMA_WIZARD, KQ_NAV_CUSTOM_SCHEMA_WIZARD, KQ_OBJ_DSN},
    };
    // Both forms have all three commands, so only the active side can decide which one receives a
    // command.
    for (int side = 0; side < 2; ++side)
        frame->Form(side)->known = {KQ_NAV_DATA_BACKUP, KQ_NAV_DATA_RESTORE,
                                    KQ_NAV_CUSTOM_SCHEMA_WIZARD};
    for (int active = 0; active < 2; ++active) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "side " << active << ", command " << c.command);
            for (int side = 0; side < 2; ++side) {
                // Both sides get the same selection and an empty record, so a command sent to the
                // wrong form would succeed there and be seen.
                Select(side, c.kind);
                frame->Form(side)->commands.clear();
            }
            ASSERT_TRUE(Activate(active));
            frame->UpdateCommandStates();
            ASSERT_TRUE(frame->Commands().IsEnabled(c.command));
            EXPECT_TRUE(frame->ExecuteCommand(c.command));
            // Comparing the whole list also catches a command that was sent twice.
            EXPECT_EQ(frame->Form(active)->commands, QList<int>{c.navigatorCommand});
            EXPECT_TRUE(frame->Form(1 - active)->commands.isEmpty());
        }
    }
}

// Without the callee the commands stay off whatever the selection; with it they follow the
// selection, and the command lock clears the locked ones.
TEST_F(FrameTools, CommandsWaitForWhatTheyCall)
{
    const std::vector<int> gated = {KQ_CMD_SAVE_SQL, KQ_CMD_LOAD_SQL, KQ_CMD_CUSTOM_SCHEMA_WIZARD,
                                    KQ_CMD_VIRTUAL_TABLE_WIZARD, KQ_CMD_DATA_BACKUP,
                                    KQ_CMD_DATA_RESTORE};
    struct Selection
    {
        const char* name;
        int kind;
        int parentKind;
        // Saving and loading SQL are expected only with tab 7 current; the data source row uses
        // tab 0 and keeps them off even with a console present.
        int tab;
    };
    const std::vector<Selection> selections = {
        {"table on the SQL tab", KQ_OBJ_TABLE, KQ_OBJ_TABLES, 7},
        {"field of a table", KQ_OBJ_FIELD, KQ_OBJ_TABLE, 7},
        {"data source", KQ_OBJ_DSN, KQ_OBJ_DATASOURCES, 0},
    };
    ASSERT_TRUE(Activate(0));
    for (const Selection& s : selections) {
        SCOPED_TRACE(s.name);
        Select(0, s.kind, s.parentKind, s.tab);
        Select(1, KQ_OBJ_TABLE, KQ_OBJ_TABLES);
        // Starts each selection with no console and no navigator commands, undoing what the
        // previous pass of the loop switched on.
        frame->console = {false, false};
        frame->Form(0)->known.clear();
        frame->UpdateCommandStates();
        for (int id : gated)
            EXPECT_FALSE(frame->Commands().IsEnabled(id)) << id;

        // The console of the other side does not count: the commands act on the active one.
        frame->console = {false, true};
        frame->UpdateCommandStates();
        EXPECT_FALSE(frame->Commands().IsEnabled(KQ_CMD_SAVE_SQL));

        frame->console = {true, true};
        frame->Form(0)->known = {KQ_NAV_DATA_BACKUP, KQ_NAV_DATA_RESTORE,
                                 KQ_NAV_CUSTOM_SCHEMA_WIZARD, KQ_NAV_NEW_VIRTUAL_TABLE,
                                 KQ_NAV_EDIT_VIRTUAL_TABLE};
        frame->UpdateCommandStates();
        // True for the table and for the field of a table, false for the data source. In that last
        // row backup, restore and the virtual table wizard stay off although the navigator has
        // their commands.
        const bool table = s.kind != KQ_OBJ_DSN;
        EXPECT_EQ(frame->Commands().IsEnabled(KQ_CMD_SAVE_SQL), s.tab == 7);
        EXPECT_EQ(frame->Commands().IsEnabled(KQ_CMD_LOAD_SQL), s.tab == 7);
        EXPECT_TRUE(frame->Commands().IsEnabled(KQ_CMD_CUSTOM_SCHEMA_WIZARD));
        EXPECT_EQ(frame->Commands().IsEnabled(KQ_CMD_VIRTUAL_TABLE_WIZARD), table);
        EXPECT_EQ(frame->Commands().IsEnabled(KQ_CMD_DATA_BACKUP), table);
        EXPECT_EQ(frame->Commands().IsEnabled(KQ_CMD_DATA_RESTORE), table);

        // Only one of the two virtual table commands: the wizard stays off.
        frame->Form(0)->known.erase(KQ_NAV_EDIT_VIRTUAL_TABLE);
        frame->UpdateCommandStates();
        EXPECT_FALSE(frame->Commands().IsEnabled(KQ_CMD_VIRTUAL_TABLE_WIZARD));
        // Put back before the lock is tried. Otherwise the virtual table wizard would already be
        // off, and its check under the lock would prove nothing.
        frame->Form(0)->known.insert(KQ_NAV_EDIT_VIRTUAL_TABLE);
        frame->UpdateCommandStates();

        // False as the first argument sets the lock and true releases it. Releasing must bring the
        // command back without another call of UpdateCommandStates.
        frame->SetCommandLock(false, 1);
        EXPECT_FALSE(frame->Commands().IsEnabled(KQ_CMD_CUSTOM_SCHEMA_WIZARD));
        EXPECT_FALSE(frame->Commands().IsEnabled(KQ_CMD_VIRTUAL_TABLE_WIZARD));
        EXPECT_FALSE(frame->Commands().IsEnabled(KQ_CMD_DATA_BACKUP));
        frame->SetCommandLock(true, 1);
        EXPECT_TRUE(frame->Commands().IsEnabled(KQ_CMD_CUSTOM_SCHEMA_WIZARD));
    }
}

TEST_F(FrameTools, AdministratorOpensTheDataSourceManager)
{
    QString title;
    // Registered before the command is executed, because the callback has to close the dialog for
    // the command to finish. If the dialog never appears, `title` stays empty and the last check
    // fails.
    kqtest::WhenShown<CDataSourceManagerDlg>([&](CDataSourceManagerDlg* d) {
        title = d->windowTitle();
        d->CloseButton()->click();
    });
    ASSERT_TRUE(frame->Commands().IsEnabled(KQ_CMD_ODBC_ADMINISTRATOR));
    EXPECT_TRUE(frame->ExecuteCommand(KQ_CMD_ODBC_ADMINISTRATOR));
    EXPECT_EQ(title, S("ODBC Data Source Administrator"));
}

TEST_F(FrameTools, OnlineOpensTheMakersPageOnce)
{
    ASSERT_TRUE(frame->Commands().IsEnabled(KQ_CMD_ONLINE));
    EXPECT_TRUE(frame->ExecuteCommand(KQ_CMD_ONLINE));
    // The whole list is compared, so opening the page a second time would fail as well.
    EXPECT_EQ(desktop.opened, QStringList{QUrl(KQGetMakerWebAddress()).toString()});
    // Without this, the check above could also hold for an empty address.
    EXPECT_FALSE(KQGetMakerWebAddress().isEmpty());
}

// Save To File and Load From File on the active form's console, through the pickers.
TEST_F(FrameTools, ConsoleTextThroughFiles)
{
    // The right side is made active, so code that simply used the first form would read or
    // overwrite the left console and fail.
    ASSERT_TRUE(Activate(1));
    for (int side = 0; side < 2; ++side)
        Select(side, KQ_OBJ_TABLE, KQ_OBJ_TABLES, 7);
    frame->console = {true, true};
    frame->UpdateCommandStates();
    // Both pickers are expected to propose this same path in the workspace's folder, with the same
    // filters.
    const QString proposal = QDir(dir.path()).filePath(S("SQL_VYM.sql"));
    const QString filters = S("SQL script Files (*.sql);;All Files (*)");

    // An empty console asks nothing.
    frame->text = {S("left text"), QString()};
    EXPECT_TRUE(frame->ExecuteCommand(KQ_CMD_SAVE_SQL));
    EXPECT_TRUE(desktop.saveFileAsked.isEmpty());

    // Saved and loaded back on the active (right) side; the left console is never touched.
    const QString text = S("SELECT '\xC3\x89\xE2\x82\xAC\xF0\x9F\x98\x80'\r\nFROM t;\r\n");
    frame->text[1] = text;
    desktop.saveFileAnswer = Path("saved.sql");
    EXPECT_TRUE(frame->ExecuteCommand(KQ_CMD_SAVE_SQL));
    EXPECT_EQ(desktop.saveFileAsked, QStringList{S("|%1|%2").arg(proposal, filters)});
    QFile saved(Path("saved.sql"));
    // Opened without the Text flag, so Qt leaves the line ends alone and the comparison covers the
    // exact bytes on disk.
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), text.toUtf8());
    // Overwrites the console so that the text compared below can only have come from the file.
    frame->text[1] = S("changed");
    desktop.openFileAnswer = Path("saved.sql");
    EXPECT_TRUE(frame->ExecuteCommand(KQ_CMD_LOAD_SQL));
    EXPECT_EQ(desktop.openFileAsked, QStringList{S("|%1|%2").arg(proposal, filters)});
    EXPECT_EQ(frame->text[1], text);
    EXPECT_EQ(frame->text[0], S("left text"));
    EXPECT_TRUE(boxes.boxes.empty());

    // Cancelled pickers do nothing.
    desktop.saveFileAnswer.clear();
    desktop.openFileAnswer.clear();
    EXPECT_TRUE(frame->ExecuteCommand(KQ_CMD_SAVE_SQL));
    EXPECT_TRUE(frame->ExecuteCommand(KQ_CMD_LOAD_SQL));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(frame->text[1], text);

    // Files that cannot be written or read: "File Access Error %d", nothing made or changed.
    QFile regular(Path("regular"));
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.close();
    struct Failure
    {
        const char* name;
        bool save;
        const char* path;
        // The number expected in the message. QFileDevice::OpenError is 5, so these rows expect
        // "File Access Error 5".
        int code;
    };
    const std::vector<Failure> failures = {
        {"save into a missing folder", true, "missing/out.sql", QFileDevice::OpenError},
        {"save below a regular file", true, "regular/out.sql", QFileDevice::OpenError},
        {"load a missing file", false, "missing.sql", QFileDevice::OpenError},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        boxes.boxes.clear();
        // Both answers are set, as each row runs only one of the two commands and the other picker
        // isn't asked.
        desktop.saveFileAnswer = desktop.openFileAnswer = Path(f.path);
        EXPECT_TRUE(frame->ExecuteCommand(f.save ? KQ_CMD_SAVE_SQL : KQ_CMD_LOAD_SQL));
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, S("File Access Error %1").arg(f.code));
        EXPECT_EQ(boxes.boxes[0].icon, kq::KQ_IDR_MAINFRAME);
        // A failed save must leave no file behind, and a failed load must not create the one it
        // looked for.
        EXPECT_FALSE(QFile::exists(Path(f.path)));
        EXPECT_EQ(frame->text[1], text);
    }

    // A full disk while replacing an older file: the message, and the older file whole.
    const QByteArray older(64, 'o');
    {
        QFile f(Path("older.sql"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(older);
    }
    // 50000 ASCII characters make 50000 bytes in UTF-8, well over the 8192 allowed below, so the
    // write fails although the file's folder is writable.
    frame->text[1] = QString(50000, QLatin1Char('x'));
    desktop.saveFileAnswer = Path("older.sql");
    // The outcome is judged inside the callback and handed out as its return value, 1 for exactly
    // one matching box. Only the start of the message is compared, so the error code is left open
    // here.
    const int shown = kqtest::RunWithFileSizeLimit(8192, [&] {
        boxes.boxes.clear();
        frame->ExecuteCommand(KQ_CMD_SAVE_SQL);
        return boxes.boxes.size() == 1 && boxes.boxes[0].text.startsWith(S("File Access Error "))
                   ? 1
                   : 0;
    });
    EXPECT_EQ(shown, 1);
    QFile kept(Path("older.sql"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The 64 old bytes must survive, so a save may not truncate or overwrite the existing file
    // before the new text has been written in full.
    EXPECT_EQ(kept.readAll(), older);
}
