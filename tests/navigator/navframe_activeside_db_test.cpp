// The side the File and Script commands act on is the one the user last worked in: its
// navigator tree, its data grid or its SQL console (an Exec SQL run there included), whatever
// the other side shows. Each case works in one pane of one side after the other side had the
// focus, then runs Script > Data Backup and File > Disconnect Data Source.

#include <QWidget>

#include "../compare/dialogdriver.h"
#include "navframe.h"

#include "app/commandregistry.h"
#include "app/data/commandids.h"
#include "controls/recordlistctrl.h"
#include "controls/sqleditctrl.h"
#include "controls/treectrlex.h"
#include "controls/treemodel.h"
#include "dbaccess/connection.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/sqlconsoledlg.h"
#include "navigator/tabledatadlg.h"
#include "tools/ui/backupdlg.h"

#include "support/scriptedboxes.h"
#include "support/trywait.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

enum class Pane
{
    Tree,
    Grid,
    Console
};

struct Case
{
    const char* name;
    int side;
    Pane pane;
};

class ActiveSideInFrame : public navtest::FrameTest, public testing::WithParamInterface<Case>
{
protected:
    void SetUp() override
    {
        navtest::FrameTest::SetUp();
        for (int side = 0; side < 2; ++side) {
            dsn[side] = QString::fromStdString(side ? navtest::Dbms("SQLite").rightDsn
                                                    : navtest::Dbms("SQLite").leftDsn);
            ASSERT_EQ(own[side].Open(dsn[side]), 1);
            own[side].ExecDirect(S("DROP TABLE ") + table[side]);
            ASSERT_EQ(own[side].ExecDirect(
                          S("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20))")
                              .arg(table[side])),
                      1);
            ASSERT_EQ(own[side].ExecDirect(S("INSERT INTO %1 VALUES (1, 'one')").arg(table[side])),
                      1);
        }
    }
    void TearDown() override
    {
        navtest::FrameTest::TearDown();
        for (int side = 0; side < 2; ++side) {
            own[side].ExecDirect(S("DROP TABLE ") + table[side]);
            own[side].Close();
        }
    }
    // Both data sources connected, each side's table selected and the pane of the case shown.
    void OpenBoth(Pane pane)
    {
        Open({dsn[0], dsn[1]});
        for (int side = 0; side < 2; ++side) {
            KQConnection* c = Connect(side, dsn[side]);
            ASSERT_TRUE(c) << boxes.Texts().join(S("\n")).toStdString();
            ASSERT_TRUE(SelectTable(side, c, table[side]));
            CMainFormDlg* form = frame->GetForm(side);
            if (pane == Pane::Grid) {
                ASSERT_TRUE(form->SwitchToTab(KQ_TAB_DATA));
            } else if (pane == Pane::Console) {
                ASSERT_TRUE(form->SwitchToTab(KQ_TAB_SQL));
            }
            QApplication::processEvents();
        }
    }
    // A click, in the main window made active as the user's click on it makes it.
    void Click(QWidget* widget, QPoint at = QPoint())
    {
        ASSERT_TRUE(widget && widget->isVisible());
        if (QApplication::activeWindow() != frame.get()) {
            QApplication::setActiveWindow(frame.get());
            ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        }
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier,
                          at.isNull() ? widget->rect().center() : at);
        QApplication::processEvents();


    }
    // The user works in the pane of the side: a click in its tree, in its grid, or in its
    // console followed by Exec SQL.
    void WorkIn(int side, Pane pane)
    {
        CMainFormDlg* form = frame->GetForm(side);
        switch (pane) {
        case Pane::Tree: {
            CTreeCtrlEx* tree = Navigator(side)->GetTreeCtrl();
            const QModelIndex index = tree->GetTreeModel()->IndexFromItem(tree->GetSelectedItem());
            ASSERT_TRUE(index.isValid());
            Click(tree->viewport(), tree->visualRect(index).center());
            break;
        }
        case Pane::Grid: {
            CTableDataDlg* data = form->GetDataPane();
            ASSERT_TRUE(data);
            CRecordListCtrl* grid = data->GetGrid();
            ASSERT_GT(grid->GetRowCount(), 0);
            Click(grid->viewport(), grid->visualRect(grid->model()->index(0, 1)).center());
            break;
        }
        case Pane::Console: {
            CSqlConsoleDlg* console = form->GetSqlConsole();
            ASSERT_TRUE(console);
            Click(console->GetEditor());
            console->SetSqlText(S("SELECT COUNT(*) FROM %1").arg(table[side]));
            QSignalSpy ended(console, &CSqlConsoleDlg::runEnded);
            Click(console->GetExecButton());
            ASSERT_TRUE(ended.count() > 0 || ended.wait(60000));
            QApplication::processEvents();
            EXPECT_EQ(console->GetCompleted(), 1);
            break;
        }
        }
    }

    QString dsn[2];
    const QString table[2] = {S("kq87_left"), S("kq87_right")};
    KQConnection own[2];
    kqtest::ScriptedBoxes boxes;
};

TEST_P(ActiveSideInFrame, FileAndScriptCommandsActOnThePaneWorkedIn)
{
    const Case& c = GetParam();
    OpenBoth(c.pane);
    // The other side had the focus last before.
    WorkIn(1 - c.side, c.pane);
    ASSERT_EQ(frame->GetActiveFormSide(), 1 - c.side);
    WorkIn(c.side, c.pane);
    EXPECT_EQ(frame->GetActiveFormSide(), c.side);

    // Script > Data Backup proposes this side's table.
    QString proposed;
    kqtest::DialogWatcher<CBackupDlg> backup([&](CBackupDlg& d) {
        proposed = d.TableEdit()->text();
        QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
    });
    frame->UpdateCommandStates();
    ASSERT_TRUE(frame->Commands().IsEnabled(KQ_CMD_DATA_BACKUP));
    frame->ExecuteCommand(KQ_CMD_DATA_BACKUP);
    QApplication::processEvents();
    backup.Stop();
    EXPECT_EQ(backup.Seen(), 1);
    EXPECT_EQ(proposed, table[c.side]);

    // File > Disconnect Data Source closes this side's connection only.
    ASSERT_TRUE(frame->Commands().IsEnabled(KQ_CMD_DISCONNECT_DATA_SOURCE));
    frame->ExecuteCommand(KQ_CMD_DISCONNECT_DATA_SOURCE);
    KQ_TRY_EXPECT_TRUE_WITHIN(Navigator(c.side)->Connections().empty(), 5000);
    EXPECT_EQ(Navigator(1 - c.side)->Connections().size(), 1u);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(S("\n")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Panes, ActiveSideInFrame,
                         testing::Values(Case{"LeftTree", 0, Pane::Tree},
                                         Case{"RightTree", 1, Pane::Tree},
                                         Case{"LeftGrid", 0, Pane::Grid},
                                         Case{"RightGrid", 1, Pane::Grid},
                                         Case{"LeftConsole", 0, Pane::Console},
                                         Case{"RightConsole", 1, Pane::Console}),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
