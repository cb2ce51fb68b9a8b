// The road a user takes first: the demo made by scripts/make-demo (its two SQLite databases
// registered as user data sources in this process's private ODBC files), its workspace opened
// in the main window, the first demo data source connected in the left pane and the second in
// the right one, then both disconnected.

#include "app/mainformdlg.h"
#include "app/mainframe.h"
#include "controls/colorstatusbar.h"
#include "controls/treectrlex.h"
#include "core/appcontext.h"
#include "dbaccess/connection.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/navigatortreedlg.h"

#include "support/privateodbc.h"
#include "support/recordingboxes.h"
#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the demo script as a child process and takes the folder it prints as the place of the
// workspace file. The main window then opens that workspace, and each pane's navigator is driven
// through its own double-click handler and disconnect command. The side number, 0 or 1, ties the
// steps together: it picks the form, the data source name and the status bar pane. Message boxes
// raised on the way are collected, serve as failure text, and must be none at the end.
const kqtest::PrivateOdbcFiles g_files(true);

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

TEST(DemoWorkspace, BothDemoDataSourcesConnectOneInEachPane)
{
    ASSERT_FALSE(g_files.folder.empty());
    g_files.Reset();
    // Declared before the window, so the folder is removed only after the window is destroyed.
    QTemporaryDir dir;
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    // Set before the script starts, because a child process inherits the environment as it is at
    // that moment; script and window thus share one home and data folder.
    qputenv("HOME", (dir.path() + S("/home")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (dir.path() + S("/data")).toLocal8Bit());

    QProcess make;
    make.start(S("bash"), {S(KQ_SOURCE_DIR "/scripts/make-demo")});
    // False when bash cannot be started as well as when 60 seconds pass, so the exit code is read
    // only from a finished run.
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    // Trimming drops the line end of the script's output, which would otherwise land in the middle
    // of the workspace path.
    const QString folder = QString::fromUtf8(make.readAllStandardOutput()).trimmed();
    const QString workspace = folder + S("/VYM_Demo.vym");
    const QStringList names{S("VYM_Tidewell_DemoDB_SQLite_1"), S("VYM_Tidewell_DemoDB_SQLite_2")};

    kqtest::RecordingBoxes boxes;
    KQSetAppClosing(false);
    {
        CMainFrame::Options options;
        options.splashDelayMs = 10;
        options.tipLibraryFolder = kqtest::ProcessTempDir() + S("/no-tips");
        CMainFrame frame(options);
        frame.resize(1200, 700);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        ASSERT_EQ(frame.OpenWorkspace(workspace), 1) << boxes.texts.join(S("\n")).toStdString();

        for (int side = 0; side < 2; ++side) {
            CNavigatorTreeDlg* navigator = frame.GetForm(side)->GetNavigatorTree();
            CTreeCtrlEx* tree = navigator->GetTreeCtrl();
            KQTreeItem* folderItem = tree->GetChildItem(tree->GetRootItem());
            // Each pane lists both demo data sources.
            ASSERT_NE(KQTreeFindChildByText(tree->GetTreeModel(), folderItem, names[0]), nullptr);
            // Side 0 takes the name ending in _1, side 1 the one ending in _2.
            KQTreeItem* item = KQTreeFindChildByText(tree->GetTreeModel(), folderItem, names[side]);
            ASSERT_NE(item, nullptr);
            tree->SelectItem(item);
            navigator->OnDblClk();
            ASSERT_EQ(navigator->Connections().size(), 1u)
                << boxes.texts.join(S("\n")).toStdString();
            // A borrowed pointer: the navigator's map holds the connection, so it is not used
            // after the disconnect.
            KQConnection* connection = navigator->Connections().begin()->second.get();
            EXPECT_EQ(tree->GetItemText(item), connection->m_displayName);
            KQTreeItem* tables = KQTreeFindChildByText(tree->GetTreeModel(), item, S("Tables"));
            ASSERT_NE(tables, nullptr);
            EXPECT_TRUE(tree->ItemHasChildren(tables));
            // The database file's path, its leading folders shortened to fit the pane.
            EXPECT_TRUE(frame.GetStatusBar()->GetPaneText(2 * side).endsWith(
                S("/VYM_Demo_SQLite_%1.db").arg(side + 1)))
                << frame.GetStatusBar()->GetPaneText(2 * side).toStdString();
        }
        QApplication::processEvents();
        kqtest::SaveScreenshot(&frame, S("demo"));

        // A separate loop, so both connections are open together before either one is closed.
        for (int side = 0; side < 2; ++side) {
            CNavigatorTreeDlg* navigator = frame.GetForm(side)->GetNavigatorTree();
            EXPECT_EQ(navigator->ExecuteCommand(KQ_NAV_DISCONNECT), 1);
            EXPECT_TRUE(navigator->Connections().empty());
        }
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(S("\n")).toStdString();
        frame.CloseWorkspace();
        frame.close();
    }
    // Runs after the block has destroyed the window, so the flag is false again for later tests in
    // this process.
    KQSetAppClosing(false);
    qputenv("HOME", savedHome);
    qputenv("XDG_DATA_HOME", savedData);
}

} // namespace
