// The main window over open connections of the test data sources: the data-source commands
// follow whether the selection's connection is open, and the status panes name each side's
// database.

#include "app/commandregistry.h"
#include "app/data/commandids.h"
#include "app/mainformdlg.h"
#include "app/mainframe.h"
#include "controls/colorstatusbar.h"
#include "core/documents/workspace.h"
#include "core/settings/idbfile.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"

#include "support/screenshot.h"
#include "support/scriptedboxes.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QSplitter>
#include <QTest>

namespace {

CMainFrame::Options TestOptions()
{
    CMainFrame::Options options;
    options.splashDelayMs = 10;
    // Points the tip library at a subfolder of the process's temporary folder that nothing here
    // creates, so the frame doesn't depend on tips installed on the machine.
    options.tipLibraryFolder = kqtest::ProcessTempDir() + QStringLiteral("/no-tips");
    return options;
}

// Sets the form's selection fields directly, with no tree item clicked. The form is given a
// pointer to the connection, so the callers declare their connections before the frame and they
// outlive it.
void Select(CMainFormDlg* form, int kind, int parentKind, KQConnection* connection)
{
    form->m_bWorkMode = 1;
    form->SetSelectionConnection(connection);
    form->SetSelectionKind(kind);
    form->SetSelectionParentKind(parentKind);
}

} // namespace

TEST(MainFrameConnected, CommandsAndStatusPanesFollowTheOpenConnections)
{
    ASSERT_TRUE(kqtest::TestDatabasesConfigured());
    // Must happen before the frame is built, so that settings left by an earlier run can't
    // influence this one.
    QFile::remove(KQGetAppIdbPath());
    const auto& dbms = kqtest::TestDatabases();
    // The left side opens the first data source entry and the right side the second, so fewer than
    // two entries would make `dbms[1]` invalid.
    ASSERT_GE(dbms.size(), 2u);
    KQConnection left;
    KQConnection right;
    ASSERT_EQ(left.Open(QString::fromStdString(dbms[0].leftDsn)), 1);
    ASSERT_EQ(right.Open(QString::fromStdString(dbms[1].rightDsn)), 1);
    // With empty names the pane checks below would also pass for panes that were never filled.
    ASSERT_FALSE(left.m_databaseName.isEmpty());
    ASSERT_FALSE(right.m_databaseName.isEmpty());

    CMainFrame frame(TestOptions());
    frame.resize(1200, 700);
    KQCommandRegistry& commands = frame.Commands();
    frame.m_pWorkspace = new KQWorkspace(kqtest::ProcessTempDir(), QStringLiteral("Sales"));
    frame.ResetSideCommands(true);
    Select(frame.GetForm(0), KQ_OBJ_DSN, KQ_OBJ_DATASOURCES, &left);
    Select(frame.GetForm(1), KQ_OBJ_TABLE, KQ_OBJ_TABLES, &right);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.ArrangePanes(0, true, true);
    QApplication::processEvents();

    // The left data source is open: it can be disconnected, not connected.
    ASSERT_EQ(frame.GetActiveFormSide(), 0);
    // The selections were set directly, so the command states are recomputed explicitly before
    // they are read.
    frame.UpdateCommandStates();
    EXPECT_TRUE(commands.IsEnabled(KQ_CMD_DISCONNECT_DATA_SOURCE));
    EXPECT_FALSE(commands.IsEnabled(KQ_CMD_CONNECT_DATA_SOURCE));
    EXPECT_TRUE(commands.IsEnabled(KQ_CMD_VIRTUAL_TABLE_WIZARD));
    EXPECT_TRUE(commands.IsEnabled(KQ_CMD_DELETE_DATA_SOURCE));

    // Each side's first status pane names its open connection's database.
    frame.LayoutStatusPanes();
    CColorStatusBar* bar = frame.GetStatusBar();
    // Pane 0 belongs to the left side and pane 2 to the right.
    EXPECT_EQ(bar->GetPaneText(0), left.m_databaseName);
    EXPECT_EQ(bar->GetPaneText(2), right.m_databaseName);
    frame.SetStatusPaneText(bar, 3, QStringLiteral("kq_types"));
    kqtest::SaveScreenshot(&frame, QStringLiteral("connected"));

    // Closed: connect again, no virtual tables; the pane keeps its last text.
    const QString leftName = left.m_databaseName;
    left.Close();
    frame.UpdateCommandStates();
    EXPECT_FALSE(commands.IsEnabled(KQ_CMD_DISCONNECT_DATA_SOURCE));
    EXPECT_TRUE(commands.IsEnabled(KQ_CMD_CONNECT_DATA_SOURCE));
    EXPECT_FALSE(commands.IsEnabled(KQ_CMD_VIRTUAL_TABLE_WIZARD));
    // Moves the splitter so that the panes are laid out again with new widths; the old name has to
    // survive that, not merely stay because nothing ran.
    frame.GetSplitter()->setSizes({800, 400});
    QApplication::processEvents();
    frame.LayoutStatusPanes();
    EXPECT_EQ(bar->GetPaneText(0), leftName);
    frame.close();
    right.Close();
}

// The program's own engine behind Compare > Columns Properties: two equal columns of the two
// SQLite test databases are reported identical, once.
TEST(MainFrameConnected, ColumnsPropertiesThroughTheProgramsEngine)
{
    ASSERT_TRUE(kqtest::TestDatabasesConfigured());
    QFile::remove(KQGetAppIdbPath());
    const auto& dbms = kqtest::TestDatabases();
    ASSERT_FALSE(dbms.empty());
    // The test relies on the first entry being SQLite, as both connections are opened from it.
    ASSERT_EQ(dbms[0].name, "SQLite");
    KQConnection left;
    KQConnection right;
    ASSERT_EQ(left.Open(QString::fromStdString(dbms[0].leftDsn)), 1);
    ASSERT_EQ(right.Open(QString::fromStdString(dbms[0].rightDsn)), 1);
    const QString table = QStringLiteral("frame_columns");
    for (KQConnection* c : {&left, &right}) {
        // Clears a table left by an interrupted run. The result is ignored, because on a fresh
        // database there is nothing to drop and the statement fails.
        c->ExecDirect(QStringLiteral("DROP TABLE ") + table);
        QString error;
        // Both sides run the same statement, which is what makes the two `name` columns equal.
        ASSERT_EQ(c->ExecDirect(QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL, "
                                               "name VARCHAR(40))")
                                    .arg(table),
                                &error),
                  1)
            << error.toStdString();
    }

    // Declared outside the frame's block, so the recorded boxes can still be read after the frame
    // is destroyed.
    kqtest::ScriptedBoxes boxes;
    {
        CMainFrame frame(TestOptions());
        for (int side = 0; side < 2; ++side) {
            CMainFormDlg* form = frame.GetForm(side);
            // For a field, the selection name holds the table and the field name holds the column,
            // with the table kind as parent.
            Select(form, KQ_OBJ_FIELD, KQ_OBJ_TABLE, side == 0 ? &left : &right);
            form->SetSelectionName(table);
            form->SetSelectionFieldName(QStringLiteral("name"));
        }
        frame.UpdateCommandStates();
        ASSERT_TRUE(frame.Commands().IsEnabled(KQ_CMD_COMPARE_COLUMNS));
        ASSERT_TRUE(frame.ExecuteCommand(KQ_CMD_COMPARE_COLUMNS));
        frame.close();
    }
    // A size of exactly one proves that the result was reported once, and makes `boxes[0]` valid
    // for the checks below.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Columns Property Differences"));
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("The selected columns are identical."));
    for (KQConnection* c : {&left, &right}) {
        c->ExecDirect(QStringLiteral("DROP TABLE ") + table);
        c->Close();
    }
}
