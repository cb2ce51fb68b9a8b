// The main window's Compare commands on tables of the test servers connected in the two panes,
// through the program's own engine.

#include <QWidget>

#include "../compare/dialogdriver.h"
#include "../dbaccess/dbtestutil.h"
#include "navframe.h"

#include "app/commandregistry.h"
#include "app/data/commandids.h"
#include "app/mainformdlg.h"
#include "app/mainframe.h"
#include "compare/jobs/showservice.h"
#include "compare/ui/diffdlg.h"
#include "compare/ui/difflistctrl.h"
#include "controls/colorstatusbar.h"
#include "controls/toolbarex.h"
#include "controls/treectrlex.h"
#include "core/appcontext.h"
#include "core/documents/workspace.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/navigatortreedlg.h"

#include "support/recordingdesktop.h"
#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>
#include <optional>

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

using navtest::Dbms;

class CompareInFrame : public navtest::FrameTest
{
protected:
    void SetUp() override
    {
        navtest::FrameTest::SetUp();
        KQInstallCompareDialogs();
    }
    void TearDown() override
    {
        navtest::FrameTest::TearDown();
        KQSetCompareShowService(nullptr);
    }
    void Open(const QString& left, const QString& right)
    {
        navtest::FrameTest::Open(left == right ? QStringList{left} : QStringList{left, right});
    }
    bool SelectProcedure(int side, KQConnection* c, const QString& name)
    {
        CTreeCtrlEx* tree = Navigator(side)->GetTreeCtrl();
        KQTreeModel* model = tree->GetTreeModel();
        auto* top = static_cast<KQTreeItem*>(c->m_navigatorItem);
        KQTreeItem* schema = KQTreeFindChildByText(model, top, c->m_owner);
        KQTreeItem* group =
            KQTreeFindChildByText(model, schema ? schema : top, S("Stored Procedures"));
        if (!group)
            return false;
        tree->Expand(group, 2);
        KQTreeItem* item = KQTreeFindChildByText(model, group, name);
        if (!item)
            return false;
        tree->SelectItem(item);
        QApplication::processEvents();
        return true;
    }
    // Ends the connection's session on the PostgreSQL server through another connection.
    static bool EndSession(KQConnection* c, KQConnection* other)
    {
        std::optional<QString> pid;
        {
            odbc::Statement st(*c->Database());
            if (!odbc::Succeeded(KQQueryFirstText(st, S("SELECT pg_backend_pid()"), &pid)) || !pid)
                return false;
        }
        return other->ExecDirect(S("SELECT pg_terminate_backend(%1)").arg(*pid)) == 1;
    }
    static QStringList Rows(CDiffListCtrl* list)
    {
        QStringList rows;
        for (int r = 0; r < list->GetRowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < list->GetColumnCount(); ++c)
                cells << list->GetItemText(r, c);
            rows << QString::number(list->GetItemData(r)) + S(":") + cells.join(S("|"));
        }
        return rows;
    }
    // Runs the command; dumps what the dialog shows.
    QString Run(int command)
    {
        QString seen;
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            CDiffDlg* d = kqtest::VisibleDialog<CDiffDlg>();
            if (!d || d->IsRunInProgress())
                return;
            timer.stop();
            seen = d->windowTitle() + S("\nL:\n") + Rows(d->GetLeftDiffList()).join(S("\n")) +
                   S("\nR:\n") + Rows(d->GetRightDiffList()).join(S("\n")) + S("\npanes: ");
            for (int p = 0; p < 4; ++p)
                seen += d->GetStatusBar()->GetPaneText(p) + S(" / ");
            d->reject();
        });
        timer.start();
        frame->UpdateCommandStates();
        if (!frame->Commands().IsEnabled(command))
            return S("DISABLED");
        frame->ExecuteCommand(command);
        QApplication::processEvents();
        return seen;
    }

    kqtest::ScriptedBoxes boxes;
};

// A side that cannot be read is said in a box. A side whose session the server ended is closed
// once the command is over, so that it can be connected again and compared again; a table
// dropped after connecting leaves its connection as it is.
TEST_F(CompareInFrame, AnUnreadableSideIsSaidAndALostSessionClosed)
{
    const QString l = QString::fromStdString(Dbms("PostgreSQL").leftDsn);
    const QString r = QString::fromStdString(Dbms("MariaDB").leftDsn);
    KQConnection own[2];
    ASSERT_EQ(own[0].Open(l), 1);
    ASSERT_EQ(own[1].Open(r), 1);
    for (KQConnection& c : own) {
        c.ExecDirect(S("DROP TABLE IF EXISTS kqx_child"));
        c.ExecDirect(S("DROP TABLE IF EXISTS kqx_orders"));
        ASSERT_EQ(c.ExecDirect(S("CREATE TABLE kqx_orders (id INTEGER NOT NULL PRIMARY KEY, "
                                 "name VARCHAR(20))")),
                  1);
        ASSERT_EQ(c.ExecDirect(S("CREATE TABLE kqx_child (id INTEGER NOT NULL PRIMARY KEY, o "
                                 "INTEGER, CONSTRAINT kqx_fk FOREIGN KEY (o) REFERENCES "
                                 "kqx_orders (id))")),
                  1);
    }
    Open(l, r);
    const QString dsn[2] = {l, r};
    KQConnection* c[2] = {Connect(0, l), Connect(1, r)};
    ASSERT_NE(c[0], nullptr) << boxes.Texts().join("\n").toStdString();
    ASSERT_NE(c[1], nullptr) << boxes.Texts().join("\n").toStdString();

    struct Case
    {
        const char* what;
        int command;
        bool dropRight; // else the left session ends
        const char* text;
        // Compared again after connecting again: the two tables are alike (the DBMS's key
        // names, the key's own index, MariaDB's RESTRICT and each DBMS's spelling of the same
        // column types compare equal).
        bool alikeAgain;
    };
    const Case cases[] = {
        {"session ended, structure", KQ_CMD_COMPARE_STRUCTURE, false,
         "Select Fields Properties Fatal Error", true},
        {"session ended, primary keys", KQ_CMD_COMPARE_PRIMARY_KEYS, false,
         "Select Primary Keys Properties Fatal Error", true},
        {"session ended, indexes", KQ_CMD_COMPARE_INDEXES, false,
         "Select Indexes Properties Fatal Error", true},
        {"session ended, foreign keys", KQ_CMD_COMPARE_FOREIGN_KEYS, false,
         "Select Foreign Keys Properties Fatal Error", true},
        {"table dropped, structure", KQ_CMD_COMPARE_STRUCTURE, true,
         "Select Fields Properties Fatal Error", false},
        {"table dropped, foreign keys", KQ_CMD_COMPARE_FOREIGN_KEYS, true,
         "Select Foreign Keys Properties Fatal Error", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(SelectTable(0, c[0], S("kqx_child")));
        ASSERT_TRUE(SelectTable(1, c[1], S("kqx_child")));
        if (k.dropRight) {
            ASSERT_EQ(own[1].ExecDirect(S("DROP TABLE kqx_child")), 1);
        } else {
            ASSERT_TRUE(EndSession(c[0], &own[0]));
        }
        boxes.boxes.clear();
        EXPECT_EQ(Run(k.command), QString());
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].caption, S("Comparison Error"));
        // A lost session is named on the line after the message.
        EXPECT_EQ(boxes.boxes[0].text.section(QLatin1Char('\n'), 0, 0), S(k.text));
        EXPECT_EQ(boxes.boxes[0].text.contains(S("The connection to the data source '%1' is lost: ")
                                                   .arg(dsn[0])),
                  !k.dropRight)
            << boxes.boxes[0].text.toStdString();
        QApplication::processEvents();

        if (k.dropRight) {
            // The right connection is fine: it stays, and so does the left one.
            EXPECT_EQ(Navigator(1)->Connections().size(), 1u);
            EXPECT_EQ(Navigator(0)->Connections().size(), 1u);
            ASSERT_EQ(own[1].ExecDirect(S("CREATE TABLE kqx_child (id INTEGER NOT NULL PRIMARY "
                                          "KEY, o INTEGER)")),
                      1);
            continue;
        }
        // The lost one is closed, the other one stays; connected again, it compares.
        ASSERT_TRUE(Navigator(0)->Connections().empty());
        EXPECT_EQ(Navigator(1)->Connections().size(), 1u);
        c[0] = Connect(0, dsn[0]);
        ASSERT_NE(c[0], nullptr);
        ASSERT_TRUE(SelectTable(0, c[0], S("kqx_child")));
        ASSERT_TRUE(SelectTable(1, c[1], S("kqx_child")));
        boxes.boxes.clear();
        const QString shown = Run(k.command);
        if (!k.alikeAgain) {
            EXPECT_NE(shown, QString()) << boxes.Texts().join("\n").toStdString();
            continue;
        }
        EXPECT_EQ(shown, QString());
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_NE(boxes.boxes[0].caption, S("Comparison Error"));
        EXPECT_TRUE(boxes.boxes[0].text.contains(S(" identical.")))
            << boxes.boxes[0].text.toStdString();
    }
    for (KQConnection& k : own) {
        k.ExecDirect(S("DROP TABLE IF EXISTS kqx_child"));
        k.ExecDirect(S("DROP TABLE IF EXISTS kqx_orders"));
        k.Close();
    }
}

// In XML report mode: a report job whose PostgreSQL session was ended fails with its text and
// closes that connection, as the comparisons on screen do; the other side stays. A dropped
// table fails the job and keeps both connections.
TEST_F(CompareInFrame, AReportJobOnALostSessionClosesIt)
{
    const QString l = QString::fromStdString(Dbms("PostgreSQL").leftDsn);
    const QString r = QString::fromStdString(Dbms("MariaDB").leftDsn);
    KQConnection own[2];
    ASSERT_EQ(own[0].Open(l), 1);
    ASSERT_EQ(own[1].Open(r), 1);
    for (KQConnection& c : own) {
        c.ExecDirect(S("DROP TABLE IF EXISTS kqx_report"));
        ASSERT_EQ(c.ExecDirect(S("CREATE TABLE kqx_report (id INTEGER NOT NULL PRIMARY KEY, "
                                 "name VARCHAR(20))")),
                  1);
    }
    Open(l, r);
    KQConnection* c[2] = {Connect(0, l), Connect(1, r)};
    ASSERT_NE(c[0], nullptr) << boxes.Texts().join("\n").toStdString();
    ASSERT_NE(c[1], nullptr) << boxes.Texts().join("\n").toStdString();
    QTemporaryDir dir;
    kqtest::RecordingDesktop desktop;
    desktop.saveFileAnswer = dir.filePath(S("lost"));
    frame->UpdateCommandStates();
    ASSERT_TRUE(frame->Commands().IsEnabled(KQ_CMD_SAVE_REPORT_XML));
    QAction* xmlButton =
        frame->GetToolBar(KQ_TOOLBAR_COMPARISON)->FindButton(KQ_CMD_SAVE_REPORT_XML);
    ASSERT_NE(xmlButton, nullptr);
    xmlButton->trigger();
    ASSERT_EQ(frame->m_ComparisonOptions.nSaveReportToXml, 1);

    // The table dropped on the right: a failed job, both connections stay.
    ASSERT_TRUE(SelectTable(0, c[0], S("kqx_report")));
    ASSERT_TRUE(SelectTable(1, c[1], S("kqx_report")));
    ASSERT_EQ(own[1].ExecDirect(S("DROP TABLE kqx_report")), 1);
    boxes.boxes.clear();
    frame->ExecuteCommand(KQ_CMD_COMPARE_FOREIGN_KEYS);
    QApplication::processEvents();
    ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join("\n").toStdString();
    EXPECT_EQ(boxes.boxes[0].caption, S("Comparison Error"));
    EXPECT_EQ(boxes.boxes[0].text, S("Select Foreign Keys Properties Fatal Error"));
    EXPECT_EQ(Navigator(0)->Connections().size(), 1u);
    EXPECT_EQ(Navigator(1)->Connections().size(), 1u);
    EXPECT_TRUE(QFileInfo(dir.filePath(S("lost.xml"))).isFile());
    ASSERT_EQ(own[1].ExecDirect(S("CREATE TABLE kqx_report (id INTEGER NOT NULL PRIMARY KEY, "
                                  "name VARCHAR(20))")),
              1);

    // The left session ended: the job fails and the left connection is closed.
    ASSERT_TRUE(SelectTable(0, c[0], S("kqx_report")));
    ASSERT_TRUE(SelectTable(1, c[1], S("kqx_report")));
    ASSERT_TRUE(EndSession(c[0], &own[0]));
    boxes.boxes.clear();
    frame->ExecuteCommand(KQ_CMD_COMPARE_PRIMARY_KEYS);
    QApplication::processEvents();
    ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join("\n").toStdString();
    EXPECT_EQ(boxes.boxes[0].caption, S("Comparison Error"));
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(
        S("Select Primary Keys Properties Fatal Error\nThe connection to the data source '%1' "
          "is lost: ")
            .arg(l)))
        << boxes.boxes[0].text.toStdString();
    EXPECT_TRUE(Navigator(0)->Connections().empty());
    EXPECT_EQ(Navigator(1)->Connections().size(), 1u);
    xmlButton->trigger();
    for (KQConnection& k : own) {
        k.ExecDirect(S("DROP TABLE IF EXISTS kqx_report"));
        k.Close();
    }
}

// The same for stored procedures: the reader's text in its box; a procedure dropped after
// connecting leaves the connections as they are.
TEST_F(CompareInFrame, AStoredProcedureOnALostSessionClosesIt)
{
    const QString dsn[2] = {QString::fromStdString(Dbms("PostgreSQL").leftDsn),
                            QString::fromStdString(Dbms("PostgreSQL").rightDsn)};
    KQConnection own[2];
    for (int side = 0; side < 2; ++side) {
        ASSERT_EQ(own[side].Open(dsn[side]), 1);
        own[side].ExecDirect(S("DROP PROCEDURE IF EXISTS kqx_proc(INTEGER)"));
        ASSERT_EQ(own[side].ExecDirect(S("CREATE PROCEDURE kqx_proc(n INTEGER) LANGUAGE plpgsql "
                                         "AS $$\nBEGIN\nEND;\n$$")),
                  1);
    }
    Open(dsn[0], dsn[1]);
    KQConnection* c[2] = {Connect(0, dsn[0]), Connect(1, dsn[1])};
    ASSERT_NE(c[0], nullptr) << boxes.Texts().join("\n").toStdString();
    ASSERT_NE(c[1], nullptr) << boxes.Texts().join("\n").toStdString();

    struct Case
    {
        const char* what;
        bool dropRight; // else the left session ends
        const char* text;
    };
    const Case cases[] = {
        {"session ended", false, "The connection has been lost"},
        {"procedure dropped", true, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(SelectProcedure(0, c[0], S("kqx_proc")));
        ASSERT_TRUE(SelectProcedure(1, c[1], S("kqx_proc")));
        if (k.dropRight)
            ASSERT_EQ(own[1].ExecDirect(S("DROP PROCEDURE kqx_proc(INTEGER)")), 1);
        else
            ASSERT_TRUE(EndSession(c[0], &own[0]));
        boxes.boxes.clear();
        EXPECT_EQ(Run(KQ_CMD_COMPARE_PROCEDURES), QString());
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].caption, S("Database operation ERROR"));
        EXPECT_TRUE(boxes.boxes[0].text.contains(S(k.text))) << boxes.boxes[0].text.toStdString();
        QApplication::processEvents();
        EXPECT_EQ(Navigator(1)->Connections().size(), 1u);
        if (k.dropRight) {
            EXPECT_EQ(Navigator(0)->Connections().size(), 1u);
            continue;
        }
        // The lost one is closed; connected again, it compares.
        ASSERT_TRUE(Navigator(0)->Connections().empty());
        c[0] = Connect(0, dsn[0]);
        ASSERT_NE(c[0], nullptr);
        ASSERT_TRUE(SelectProcedure(0, c[0], S("kqx_proc")));
        ASSERT_TRUE(SelectProcedure(1, c[1], S("kqx_proc")));
        boxes.boxes.clear();
        EXPECT_EQ(Run(KQ_CMD_COMPARE_PROCEDURES), QString());
        EXPECT_EQ(boxes.Texts(),
                  QStringList{S("Do you want to display the results of the comparison on the "
                                "screen?")});
    }
    for (KQConnection& k : own) {
        k.ExecDirect(S("DROP PROCEDURE IF EXISTS kqx_proc(INTEGER)"));
        k.Close();
    }
}

// The differences dialog is modal to the whole program: while it shows the rows of the two
// connections, the main window takes no input, so its File menu (Disconnect Data Source, Delete
// Connection, Close Workspace) cannot close a connection the dialog holds. A click on the menu
// bar opens nothing, and both connections stay.
TEST_F(CompareInFrame, TheDifferencesDialogKeepsTheMainWindowsMenusOutOfReach)
{
    kqtest::ScopedTestPictures pictures;
    const QString l = QString::fromStdString(Dbms("SQLite").leftDsn);
    const QString r = QString::fromStdString(Dbms("SQLite").rightDsn);
    KQConnection own[2];
    for (int side = 0; side < 2; ++side) {
        ASSERT_EQ(own[side].Open(side == 0 ? l : r), 1);
        own[side].ExecDirect(S("DROP TABLE IF EXISTS kq76_pair"));
        ASSERT_EQ(own[side].ExecDirect(S("CREATE TABLE kq76_pair (id INTEGER NOT NULL PRIMARY "
                                         "KEY, v VARCHAR(10))")),
                  1);
        ASSERT_EQ(own[side].ExecDirect(side == 0 ? S("INSERT INTO kq76_pair VALUES (1, 'a')")
                                                 : S("INSERT INTO kq76_pair VALUES (1, 'b')")),
                  1);
    }
    Open(l, r);
    KQConnection* c[2] = {Connect(0, l), Connect(1, r)};
    ASSERT_NE(c[0], nullptr) << boxes.Texts().join("\n").toStdString();
    ASSERT_NE(c[1], nullptr) << boxes.Texts().join("\n").toStdString();
    for (int side = 0; side < 2; ++side)
        ASSERT_TRUE(SelectTable(side, c[side], S("kq76_pair")));
    bool tried = false;
    bool menuOpened = true;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        CDiffDlg* d = kqtest::VisibleDialog<CDiffDlg>();
        if (!d || d->IsRunInProgress())
            return;
        timer.stop();
        EXPECT_EQ(QApplication::activeModalWidget(), d);
        QMenuBar* bar = frame->menuBar();
        QAction* file = bar->actions().value(0);
        ASSERT_NE(file, nullptr);
        // Through the window system, as a user's click comes: a modal dialog blocks it there.
        QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          bar->mapTo(frame.get(), bar->actionGeometry(file).center()));
        QApplication::processEvents();
        menuOpened = QApplication::activePopupWidget() != nullptr;
        tried = true;
        kqtest::SaveScreenshot(d, S("main-window-blocked"));
        d->reject();
    });
    timer.start();
    frame->UpdateCommandStates();
    ASSERT_TRUE(frame->Commands().IsEnabled(KQ_CMD_COMPARE_DATA));
    frame->ExecuteCommand(KQ_CMD_COMPARE_DATA);
    QApplication::processEvents();
    EXPECT_TRUE(tried);
    EXPECT_FALSE(menuOpened);
    EXPECT_EQ(Navigator(0)->Connections().size(), 1u);
    EXPECT_EQ(Navigator(1)->Connections().size(), 1u);
    for (KQConnection& k : own)
        k.ExecDirect(S("DROP TABLE kq76_pair"));
}

} // namespace
