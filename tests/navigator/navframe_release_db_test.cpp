// The panes that keep a connection (the SQL console, the data grid, the table structure) after
// File > Disconnect Data Source, Delete Connection and Close Workspace in the main window: each
// lets the connection go with the command, and its own commands then run nothing on it (before,
// the console's Exec SQL used the connection Disconnect had destroyed). Offscreen, with the
// window's picture after each command.

#include "navframe.h"
#include "navtest.h"

#include "app/commandregistry.h"
#include "app/data/commandids.h"
#include "controls/recordlistctrl.h"
#include "controls/treectrlex.h"
#include "dbaccess/connection.h"
#include "navigator/objectpropertiesdlg.h"
#include "navigator/sqlconsoledlg.h"
#include "navigator/tabledatadlg.h"
#include "tools/ui/deleteconnectiondlg.h"

#include "support/recordingboxes.h"
#include "support/screenshot.h"
#include "support/whenshown.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using navtest::Dbms;

// Tab(), Holds() and PressCommands() branch on this and handle Structure after their switch, so a
// new value without its own case would be tested as the structure pane.
enum class Holder
{
    Console,
    Grid,
    Structure
};

// Only the test body branches on this. A value without a case there would run no command, and the
// wait for the connection to go would time out.
enum class Command
{
    Disconnect,
    DeleteConnection,
    CloseWorkspace
};

// One test instance. The name becomes the suffix of the googletest name and the name of the
// screenshot, so it has to be unique and made of letters, digits or underscores.
struct Case
{
    const char* name;
    Holder holder;
    Command command;
};

// googletest finds this by argument lookup and prints the case's name in its messages; without it,
// it would dump the struct's bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Three panes times three commands gives nine rows, written out by hand: a new pane or command is
// tested only once its rows are added.
const Case kCases[] = {
    {"ConsoleAfterDisconnect", Holder::Console, Command::Disconnect},
    {"ConsoleAfterDeleteConnection", Holder::Console, Command::DeleteConnection},
    {"ConsoleAfterCloseWorkspace", Holder::Console, Command::CloseWorkspace},
    {"GridAfterDisconnect", Holder::Grid, Command::Disconnect},
    {"GridAfterDeleteConnection", Holder::Grid, Command::DeleteConnection},
    {"GridAfterCloseWorkspace", Holder::Grid, Command::CloseWorkspace},
    {"StructureAfterDisconnect", Holder::Structure, Command::Disconnect},
    {"StructureAfterDeleteConnection", Holder::Structure, Command::DeleteConnection},
    {"StructureAfterCloseWorkspace", Holder::Structure, Command::CloseWorkspace},
};

// The parameter comes through WithParamInterface because FrameTest already brings the test base
// class; TestWithParam would add a second one.
class ReleasedConnection : public navtest::FrameTest, public testing::WithParamInterface<Case>
{
protected:
    int Tab() const
    {
        switch (GetParam().holder) {
        case Holder::Console:
            return KQ_TAB_SQL;
        case Holder::Grid:
            return KQ_TAB_DATA;
        case Holder::Structure:
            break;
        }
        // The structure pane's tab, the same index that Structure() passes to GetPane(); the two
        // have to change together.
        return 1;
    }
    CSqlConsoleDlg* Console() const { return frame->GetForm(0)->GetSqlConsole(); }
    CTableDataDlg* Grid() const { return frame->GetForm(0)->GetDataPane(); }
    CObjectPropertiesDlg* Structure() const
    {
        return qobject_cast<CObjectPropertiesDlg*>(frame->GetForm(0)->GetPane(1));
    }
    // Whether the pane shows the table on the connection.
    bool Holds(KQConnection* c) const
    {
        switch (GetParam().holder) {
        case Holder::Console:
            return Console()->GetDescriptor().m_connection == c &&
                   Console()->GetExecButton()->isEnabled();
        case Holder::Grid:
            // The 2 is the number of rows the test inserts before the window opens, so this turns
            // true only after the grid has read them.
            return Grid()->GetShownTable().m_connection == c &&
                   Grid()->GetGrid()->GetRowCount() == 2;
        case Holder::Structure:
            break;
        }
        // The connection itself is not compared here: the filled list and the enabled Refresh
        // button stand for it.
        return Structure()->GetList()->GetRowCount() == 2 &&
               Structure()->GetButton(CObjectPropertiesDlg::IdRefresh)->isEnabled();
    }
    // The pane's own commands, as its buttons (and Enter on them) run them: nothing may run on
    // a connection that is gone, and nothing is left to run.
    void PressCommands()
    {
        switch (GetParam().holder) {
        case Holder::Console: {
            CSqlConsoleDlg* console = Console();
            EXPECT_EQ(console->GetDescriptor().m_connection, nullptr);
            EXPECT_FALSE(console->GetExecButton()->isEnabled());
            // With a valid statement in place, an empty text can't be the reason that nothing
            // runs.
            console->SetSqlText(QStringLiteral("SELECT id FROM kq29_orders"));
            // Called directly, because a click on the disabled button would never reach the
            // handler, and the handler's own check is what matters here.
            console->OnExecSql();
            EXPECT_FALSE(console->IsRunning());
            EXPECT_EQ(console->GetResultList()->GetRowCount(), 0);
            return;
        }
        case Holder::Grid: {
            CTableDataDlg* grid = Grid();
            EXPECT_EQ(grid->GetShownTable().m_connection, nullptr);
            for (int id :
                 {CTableDataDlg::IdReadTen, CTableDataDlg::IdReadAll, CTableDataDlg::IdRefresh})
                EXPECT_FALSE(grid->GetButton(id)->isEnabled()) << id;
            grid->OnRefresh();
            grid->OnReadAll();
            EXPECT_FALSE(grid->IsReading());
            // Holds() saw 2 rows before the command, so 0 means that the old rows were cleared and
            // that neither call read them again.
            EXPECT_EQ(grid->GetGrid()->GetRowCount(), 0);
            return;
        }
        case Holder::Structure:
            break;
        }
        CObjectPropertiesDlg* structure = Structure();
        for (int id : {CObjectPropertiesDlg::IdRefresh, CObjectPropertiesDlg::IdNext,
                       CObjectPropertiesDlg::IdPrevious, CObjectPropertiesDlg::IdSaveAs})
            EXPECT_FALSE(structure->GetButton(id)->isEnabled()) << id;
        structure->OnRefresh();
        structure->OnNext();
        EXPECT_EQ(structure->GetList()->GetRowCount(), 0);
    }

    kqtest::DefaultAnswerBoxes boxes;
};

// Holds() must be true before the command runs; otherwise the empty lists and disabled buttons
// checked afterwards could come from a pane that never had the connection.
TEST_P(ReleasedConnection, ThePaneLetsItGoAndRunsNothingOnIt)
{
    const QString dsn = QString::fromStdString(Dbms("SQLite").leftDsn);
    navtest::Objects objects("SQLite", dsn);
    ASSERT_TRUE(objects.ok());
    {
        // A connection of the test's own, limited to this block, so that the rows are in the table
        // before the window connects and the pane reads them.
        KQConnection rows;
        ASSERT_EQ(rows.Open(dsn), 1);
        ASSERT_EQ(
            rows.ExecDirect(QStringLiteral("INSERT INTO kq29_orders VALUES (1, 'a'), (2, 'b')")),
            1);
    }
    Open({dsn});
    CMainFormDlg* form = frame->GetForm(0);
    KQConnection* c = Connect(0, dsn);
    ASSERT_NE(c, nullptr) << boxes.texts.join('\n').toStdString();
    // Read while the connection is still there; Delete Connection needs the item to select its
    // data source in the tree.
    auto* source = static_cast<KQTreeItem*>(c->m_navigatorItem);
    ASSERT_TRUE(SelectTable(0, c, QStringLiteral("kq29_orders")));
    ASSERT_TRUE(form->SwitchToTab(Tab()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Holds(c); }, 5000));

    switch (GetParam().command) {
    case Command::Disconnect:
        // File > Disconnect Data Source with the pane shown.
        frame->UpdateCommandStates();
        ASSERT_TRUE(frame->Commands().IsEnabled(KQ_CMD_DISCONNECT_DATA_SOURCE));
        ASSERT_TRUE(frame->ExecuteCommand(KQ_CMD_DISCONNECT_DATA_SOURCE));
        break;
    case Command::DeleteConnection: {
        // Back to the navigator, the data source selected, File > Delete Connection, Yes.
        ASSERT_TRUE(form->SwitchToTab(KQ_TAB_CONNECTIONS));
        // The pane under test is hidden by now, so this case also covers letting go of the
        // connection while another tab is shown.
        Navigator(0)->GetTreeCtrl()->SelectItem(source);
        frame->UpdateCommandStates();
        ASSERT_TRUE(frame->Commands().IsEnabled(KQ_CMD_DELETE_DATA_SOURCE));
        // Set up before the command, because the dialog opens within ExecuteCommand and needs its
        // Yes from there.
        kqtest::WhenShown<CDeleteConnectionDlg>(
            [](CDeleteConnectionDlg* d) { d->YesButton()->click(); });
        ASSERT_TRUE(frame->ExecuteCommand(KQ_CMD_DELETE_DATA_SOURCE));
        break;
    }
    case Command::CloseWorkspace:
        ASSERT_TRUE(frame->ExecuteCommand(KQ_CMD_CLOSE_WORKSPACE));
        break;
    }
    // The null test has to come first: with no navigator left there is no connection list to ask,
    // and that counts as released too.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Navigator(0) == nullptr || Navigator(0)->Connections().empty(); }, 5000));
    QApplication::processEvents();
    kqtest::SaveScreenshot(frame.get(), QString::fromLatin1(GetParam().name));
    PressCommands();
    // The form was fetched before the command, so this relies on form 0 outliving Close Workspace
    // as well. Its selection must drop the connection just as the pane does.
    EXPECT_EQ(form->m_Selection.m_connection, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Commands, ReleasedConnection, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
