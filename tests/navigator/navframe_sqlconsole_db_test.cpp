// The SQL consoles in the main window: a run locks its side and keeps the other side's Exec SQL
// off, each console runs on its own side's connection, Compare SQL follows the consoles' results
// (numeric keys of PostgreSQL and SQLite pair by value), Save SQL and Load SQL reach the active
// console, and closing the window or the navigator's disconnect during a run stop it, roll its
// transaction back and join it.

#include "../dbaccess/dbtestutil.h"
#include "navframe.h"

#include "app/commandregistry.h"
#include "app/data/commandids.h"
#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/progress.h"
#include "compare/schema/querycompare.h"
#include "dbaccess/jobs/stop.h"
#include "compare/ui/comparesql.h"
#include "controls/colorstatusbar.h"
#include "controls/colortabctrl.h"
#include "controls/recordlistctrl.h"
#include "controls/treectrlex.h"
#include "dbaccess/connection.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/data/consolerun.h"
#include "navigator/sqlconsoledlg.h"

#include "support/recordingboxes.h"
#include "support/scriptedboxes.h"
#include "support/serverclient.h"
#include "support/trywait.h"
#include "support/recordingdesktop.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>

#include <chrono>

using namespace kqtest;

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

class SqlConsoleInFrame : public navtest::FrameTest
{
protected:
    void TearDown() override
    {
        navtest::FrameTest::TearDown();
        for (int side = 0; side < 2; ++side)
            for (const QString& t : made[side])
                ExecQuiet(*other[side].Database(), S("DROP TABLE ") + t);
    }
    // Opens the data sources on the test's own connections and a second one each.
    void Connect(const QString& left, const QString& right)
    {
        const QString dsn[2] = {left, right};
        for (int side = 0; side < 2; ++side) {
            ASSERT_EQ(connection[side].Open(dsn[side]), 1);
            ASSERT_EQ(other[side].Open(dsn[side]), 1);
        }
    }
    void Make(int side, const QString& table, const QString& columns, const QStringList& inserts)
    {
        ExecQuiet(*other[side].Database(), S("DROP TABLE ") + table);
        Exec(*other[side].Database(), S("CREATE TABLE %1 (%2)").arg(table, columns));
        for (const QString& values : inserts)
            Exec(*other[side].Database(), S("INSERT INTO %1 VALUES (%2)").arg(table, values));
        made[side] << table;
    }
    // The side's form shows its console for the table on the given connection.
    CSqlConsoleDlg* ShowConsole(int side, KQConnection* c, const QString& table)
    {
        CMainFormDlg* form = frame->GetForm(side);
        form->SetSelectionConnection(c);
        form->SetSelectionKind(KQ_OBJ_TABLE);
        form->SetSelectionParentKind(KQ_OBJ_TABLES);
        form->SetSelectionName(table);
        form->SwitchToTab(KQ_TAB_SQL);
        QApplication::processEvents();
        return form->GetSqlConsole();
    }
    bool Activate(int side)
    {
        QApplication::setActiveWindow(frame.get());
        frame->GetForm(side)->setFocus();
        return QTest::qWaitFor([&] { return frame->GetActiveFormSide() == side; }, 2000);
    }
    static bool RunAndWait(CSqlConsoleDlg* console, const QString& text)
    {
        console->SetSqlText(text);
        QSignalSpy ended(console, &CSqlConsoleDlg::runEnded);
        QTest::mouseClick(console->GetExecButton(), Qt::LeftButton);
        return ended.wait(60000);
    }
    // Compare SQL's run on the two consoles' results, with the default options.
    static KQDataCompareResult CompareResults(const KQQueryCompareInput& input)
    {
        KQTableInfo tables[2];
        tables[0].m_name = S("console 1");
        tables[1].m_name = S("console 2");
        RecordingCompareProgress progress;
        KQCompareStop stop;
        KQDataCompareResult result;
        KQRunQueryComparison(&tables[0], &tables[1], input, KQComparisonOptions(), progress, stop,
                             result);
        return result;
    }
    // The left navigator connects the data source as a double click on its item does.
    void ConnectInNavigator(const QString& dsn, KQTreeItem** item, KQConnection** c)
    {
        CNavigatorTreeDlg* navigator = Navigator(0);
        CTreeCtrlEx* tree = navigator->GetTreeCtrl();
        *item = KQTreeFindChildByText(tree->GetTreeModel(),
                                      tree->GetChildItem(tree->GetRootItem()), dsn);
        ASSERT_NE(*item, nullptr);
        tree->SelectItem(*item);
        navigator->OnDblClk();
        for (int i = 0; i < 500 && navigator->Connections().size() != 1; ++i)
            QTest::qWait(10);
        ASSERT_EQ(navigator->Connections().size(), 1u) << boxes.texts.join('\n').toStdString();
        *c = navigator->Connections().begin()->second.get();
    }
    QStringList Column(int side, const QString& sql)
    {
        KQRecordset rs(&other[side]);
        QStringList out;
        rs.Open(sql);
        for (; !rs.IsEOF(); rs.MoveNext())
            out << rs.GetValue(0).displayText();
        return out;
    }

    KQConnection connection[2];
    KQConnection other[2];
    QStringList made[2];
    RecordingBoxes boxes;
};

TEST_F(SqlConsoleInFrame, RunsLockTheirSideAndCompareSqlPairsNumbersByValue)
{
    const TestDbms& pg = navtest::Dbms("PostgreSQL");
    const TestDbms& lite = navtest::Dbms("SQLite");
    Open({Q(pg.leftDsn), Q(lite.rightDsn)});
    Connect(Q(pg.leftDsn), Q(lite.rightDsn));
    Make(0, S("kq60_fl"), S("k NUMERIC(5,1), v VARCHAR(5)"), {S("2.0, 'a'"), S("10.0, 'b'")});
    Make(1, S("kq60_fr"), S("k INTEGER, v VARCHAR(5)"), {S("2, 'a'"), S("10, 'b'")});
    CSqlConsoleDlg* left = ShowConsole(0, &connection[0], S("kq60_fl"));
    CSqlConsoleDlg* right = ShowConsole(1, &connection[1], S("kq60_fr"));
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    ASSERT_TRUE(left->isVisible());
    EXPECT_TRUE(left->GetSqlText().contains(S("kq60_fl")));
    EXPECT_EQ(frame->GetStatusBar()->GetPaneText(1), S("SQL"));
    frame->UpdateCommandStates();
    EXPECT_FALSE(frame->Commands().IsEnabled(KQ_CMD_COMPARE_SQL));

    // The left run: its form keeps tab 7 only, the right console waits, the lock is taken.
    left->SetSqlText(S("SELECT k, v FROM kq60_fl ORDER BY k"));
    QSignalSpy leftEnded(left, &CSqlConsoleDlg::runEnded);
    QTest::mouseClick(left->GetExecButton(), Qt::LeftButton);
    EXPECT_FALSE(right->GetExecButton()->isEnabled());
    CColorTabCtrl* tabs = frame->GetForm(0)->GetTabCtrl();
    EXPECT_FALSE(tabs->IsItemEnabled(0));
    EXPECT_FALSE(tabs->IsItemEnabled(2));
    EXPECT_TRUE(tabs->IsItemEnabled(KQ_TAB_SQL));
    ASSERT_TRUE(leftEnded.wait(60000));
    EXPECT_TRUE(right->GetExecButton()->isEnabled());
    EXPECT_TRUE(tabs->IsItemEnabled(0));
    EXPECT_TRUE(tabs->IsItemEnabled(2));

    // Exec SQL of the right console while the left form is active runs on the right connection.
    ASSERT_TRUE(Activate(0));
    ASSERT_TRUE(RunAndWait(right, S("SELECT k, v FROM kq60_fr ORDER BY k")));
    EXPECT_EQ(right->GetResultList()->GetRowCount(), 2);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
    frame->UpdateCommandStates();
    EXPECT_TRUE(frame->Commands().IsEnabled(KQ_CMD_COMPARE_SQL));

    // What Compare SQL takes from the two lists pairs 2.0 with 2 and 10.0 with 10.
    KQQueryCompareInput input;
    input.side[0] = KQTakeQueryResult(left->GetResultList());
    input.side[1] = KQTakeQueryResult(right->GetResultList());
    ASSERT_TRUE(input.side[0].keyClass.has_value());
    ASSERT_TRUE(input.side[1].keyClass.has_value());
    const KQDataCompareResult result = CompareResults(input);
    EXPECT_EQ(result.identical, 2);
    EXPECT_EQ(result.leftOnly, 0);
    EXPECT_EQ(result.rightOnly, 0);

    // A statement without rows leaves no columns: Compare SQL is off again.
    ASSERT_TRUE(RunAndWait(left, S("UPDATE kq60_fl SET v = 'c' WHERE k = 99")));
    EXPECT_EQ(left->GetStatusText(), S("0 rows affected"));
    frame->UpdateCommandStates();
    EXPECT_FALSE(frame->Commands().IsEnabled(KQ_CMD_COMPARE_SQL));
}

// Compare SQL on the results of two consoles, PostgreSQL left and MariaDB right: the same rows
// in another order pair whatever the first column repeats (NULL keys included), and with case
// ignored (the default) the first column's case is ignored like every other column's.
TEST_F(SqlConsoleInFrame, CompareSqlPairsEqualRowsOfOneKey)
{
    const TestDbms& pg = navtest::Dbms("PostgreSQL");
    const TestDbms& maria = navtest::Dbms("MariaDB");
    Open({Q(pg.leftDsn), Q(maria.rightDsn)});
    Connect(Q(pg.leftDsn), Q(maria.rightDsn));
    Make(0, S("kq102_ql"), S("k INTEGER, v VARCHAR(5)"), {S("1, 'x'"), S("1, 'y'"), S("2, 'z'")});
    Make(1, S("kq102_qr"), S("k INTEGER, v VARCHAR(5)"), {S("2, 'z'"), S("1, 'y'"), S("1, 'x'")});
    CSqlConsoleDlg* left = ShowConsole(0, &connection[0], S("kq102_ql"));
    CSqlConsoleDlg* right = ShowConsole(1, &connection[1], S("kq102_qr"));
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    struct Case
    {
        const char* name;
        const char* leftSql;
        const char* rightSql;
        int identical, different, oneSided;
    };
    const Case cases[] = {
        {"repeated keys", "SELECT k, v FROM kq102_ql ORDER BY v",
         "SELECT k, v FROM kq102_qr ORDER BY v DESC", 3, 0, 0},
        // An outer join's unmatched rows: NULL keys.
        {"NULL keys",
         "SELECT o.k, kq102_ql.v FROM kq102_ql LEFT JOIN kq102_ql o ON o.k = 9 WHERE kq102_ql.k = 1 "
         "ORDER BY kq102_ql.v",
         "SELECT o.k, kq102_qr.v FROM kq102_qr LEFT JOIN kq102_qr o ON o.k = 9 WHERE kq102_qr.k = 1 "
         "ORDER BY kq102_qr.v DESC",
         2, 0, 0},
        // Of one key, the equal rows pair; the others pair as different.
        {"one equal row of a key", "SELECT k, v FROM kq102_ql WHERE k = 1",
         "SELECT k, CASE v WHEN 'x' THEN 'w' ELSE v END FROM kq102_qr WHERE k = 1", 1, 1, 0},
        {"key case ignored", "SELECT 'abc' AS k, 'x' AS v", "SELECT 'ABC' AS k, 'X' AS v", 1, 0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(RunAndWait(left, S(c.leftSql)));
        ASSERT_TRUE(RunAndWait(right, S(c.rightSql)));
        KQQueryCompareInput input;
        input.side[0] = KQTakeQueryResult(left->GetResultList());
        input.side[1] = KQTakeQueryResult(right->GetResultList());
        const KQDataCompareResult result = CompareResults(input);
        EXPECT_EQ(result.identical, c.identical);
        EXPECT_EQ(result.different, c.different);
        EXPECT_EQ(result.leftOnly + result.rightOnly, c.oneSided);
    }
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
}

// Compare SQL on binary results: the consoles keep the bytes, and rows that differ only in them
// are different whatever the lists show. Each DBMS's binary type, read by the console's routes
// (PostgreSQL's own session, the ODBC drivers of MariaDB and SQLite).
class BinaryResults : public SqlConsoleInFrame
{
protected:
    // A binary column type and the literal of a value given in hexadecimal.
    static std::pair<QString, QString> Binary(const std::string& dbms, const char* hex)
    {
        if (dbms == "PostgreSQL")
            return {S("BYTEA"), S("decode('%1', 'hex')").arg(S(hex))};
        if (dbms == "MariaDB")
            return {S("VARBINARY(8)"), S("X'%1'").arg(S(hex))};
        return {S("BLOB"), S("X'%1'").arg(S(hex))};
    }
    void Check(const TestDbms& l, const TestDbms& r)
    {
        Open({Q(l.leftDsn), Q(r.rightDsn)});
        Connect(Q(l.leftDsn), Q(r.rightDsn));
        const TestDbms* sides[2] = {&l, &r};
        // Row 1 differs in its bytes only; row 2 holds the same bytes, row 3 NULL.
        const char* first[2] = {"0001", "0002"};
        CSqlConsoleDlg* consoles[2] = {};
        for (int side = 0; side < 2; ++side) {
            const QString table = side == 0 ? S("kq112_bl") : S("kq112_br");
            Make(side, table, S("k INTEGER, b %1").arg(Binary(sides[side]->name, "00").first),
                 {S("1, ") + Binary(sides[side]->name, first[side]).second,
                  S("2, ") + Binary(sides[side]->name, "00FF").second, S("3, NULL")});
            consoles[side] = ShowConsole(side, &connection[side], table);
            ASSERT_NE(consoles[side], nullptr);
            ASSERT_TRUE(RunAndWait(consoles[side], S("SELECT k, b FROM %1 ORDER BY k").arg(table)));
            ASSERT_EQ(consoles[side]->GetResultList()->GetRowCount(), 3);
        }
        KQQueryCompareInput input;
        input.side[0] = KQTakeQueryResult(consoles[0]->GetResultList());
        input.side[1] = KQTakeQueryResult(consoles[1]->GetResultList());
        const KQDataCompareResult result = CompareResults(input);
        EXPECT_EQ(result.identical, 2);
        EXPECT_EQ(result.different, 1);
        EXPECT_EQ(result.differenceRows, (std::vector<std::uint32_t>{0}));
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
    }
};

TEST_F(BinaryResults, PostgreSQLAgainstMariaDB)
{
    Check(navtest::Dbms("PostgreSQL"), navtest::Dbms("MariaDB"));
}

TEST_F(BinaryResults, SQLiteAgainstSQLite)
{
    Check(navtest::Dbms("SQLite"), navtest::Dbms("SQLite"));
}

TEST_F(SqlConsoleInFrame, SaveAndLoadReachTheActiveConsole)
{
    const TestDbms& lite = navtest::Dbms("SQLite");
    Open({Q(lite.leftDsn), Q(lite.rightDsn)});
    Connect(Q(lite.leftDsn), Q(lite.rightDsn));
    CSqlConsoleDlg* left = ShowConsole(0, &connection[0], S("t"));
    CSqlConsoleDlg* right = ShowConsole(1, &connection[1], S("t"));
    RecordingDesktop desktop;
    left->SetSqlText(S("SELECT 'left'"));
    right->SetSqlText(S("SELECT 'right';\nSELECT 2;"));
    ASSERT_TRUE(Activate(1));
    frame->UpdateCommandStates();
    ASSERT_TRUE(frame->Commands().IsEnabled(KQ_CMD_SAVE_SQL));
    const QString path = dir.path() + S("/console.sql");
    desktop.saveFileAnswer = path;
    EXPECT_TRUE(frame->ExecuteCommand(KQ_CMD_SAVE_SQL));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("SELECT 'right';\nSELECT 2;"));
    saved.close();

    const QString loadPath = dir.path() + S("/load.sql");
    QFile load(loadPath);
    ASSERT_TRUE(load.open(QIODevice::WriteOnly));
    load.write("SELECT 7;\n");
    load.close();
    desktop.openFileAnswer = loadPath;
    EXPECT_TRUE(frame->ExecuteCommand(KQ_CMD_LOAD_SQL));
    EXPECT_EQ(right->GetSqlText(), S("SELECT 7;\n"));
    EXPECT_EQ(left->GetSqlText(), S("SELECT 'left'"));
}

// Closing the window during a run on PostgreSQL: the statement is cancelled, the transaction
// rolled back and the thread joined before the panes go.
TEST_F(SqlConsoleInFrame, ClosingTheWindowStopsARun)
{
    const TestDbms& pg = navtest::Dbms("PostgreSQL");
    const TestDbms& lite = navtest::Dbms("SQLite");
    Open({Q(pg.leftDsn), Q(lite.rightDsn)});
    Connect(Q(pg.leftDsn), Q(lite.rightDsn));
    Make(0, S("kq60_close"), S("a INTEGER"), {S("1")});
    CSqlConsoleDlg* left = ShowConsole(0, &connection[0], S("kq60_close"));
    ASSERT_NE(left, nullptr);
    left->GetTransactionBox()->setChecked(true);
    left->SetSqlText(S("INSERT INTO kq60_close VALUES (2);\nSELECT pg_sleep(30);"));
    QTest::mouseClick(left->GetExecButton(), Qt::LeftButton);
    ASSERT_TRUE(left->IsRunning());
    KQ_TRY_EXPECT_TRUE_WITHIN(left->GetLampIndex() >= 0, 5000);
    const auto before = std::chrono::steady_clock::now();
    frame->close();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    EXPECT_LT(seconds, 25.0);
    EXPECT_EQ(frame->GetForm(0)->GetSqlConsole(), nullptr);
    EXPECT_FALSE(connection[0].m_inTransaction);
    EXPECT_EQ(Column(0, S("SELECT a FROM kq60_close")), QStringList{S("1")});
}

// The navigator's disconnect during a run stops the console before its connection goes.
TEST_F(SqlConsoleInFrame, DisconnectingStopsTheRunFirst)
{
    const TestDbms& pg = navtest::Dbms("PostgreSQL");
    const TestDbms& lite = navtest::Dbms("SQLite");
    const QString dsn = Q(pg.leftDsn);
    Open({dsn, Q(lite.rightDsn)});
    ASSERT_EQ(other[0].Open(dsn), 1);
    Make(0, S("kq60_disc"), S("a INTEGER"), {S("1")});
    CNavigatorTreeDlg* navigator = Navigator(0);
    KQTreeItem* item = nullptr;
    KQConnection* c = nullptr;
    ASSERT_NO_FATAL_FAILURE(ConnectInNavigator(dsn, &item, &c));
    CSqlConsoleDlg* console = ShowConsole(0, c, S("kq60_disc"));
    ASSERT_NE(console, nullptr);
    console->GetTransactionBox()->setChecked(true);
    console->SetSqlText(S("INSERT INTO kq60_disc VALUES (2);\nSELECT pg_sleep(30);"));
    QTest::mouseClick(console->GetExecButton(), Qt::LeftButton);
    KQ_TRY_EXPECT_TRUE_WITHIN(console->GetLampIndex() >= 0, 5000);
    const auto before = std::chrono::steady_clock::now();
    navigator->CloseConnection(navigator->Connections().begin()->first, item, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    EXPECT_LT(seconds, 25.0);
    EXPECT_FALSE(console->IsRunning());
    EXPECT_TRUE(navigator->Connections().empty());
    EXPECT_EQ(Column(0, S("SELECT a FROM kq60_disc")), QStringList{S("1")});
}

// "BEGIN; INSERT" with the Transaction box off leaves the user's transaction open: the console's
// status says so, and Disconnect names it with a question before it discards it. No keeps the
// connection and its transaction; Yes closes it, and the row was never committed.
TEST_F(SqlConsoleInFrame, DisconnectNamesTheConsolesOpenTransaction)
{
    const TestDbms& lite = navtest::Dbms("SQLite");
    const QString dsn = Q(lite.leftDsn);
    Open({dsn, Q(lite.rightDsn)});
    ASSERT_EQ(other[0].Open(dsn), 1);
    Make(0, S("kq60_opentx"), S("a INTEGER"), {S("1")});
    CNavigatorTreeDlg* navigator = Navigator(0);
    CTreeCtrlEx* tree = navigator->GetTreeCtrl();
    KQTreeItem* item = nullptr;
    KQConnection* c = nullptr;
    ASSERT_NO_FATAL_FAILURE(ConnectInNavigator(dsn, &item, &c));
    CSqlConsoleDlg* console = ShowConsole(0, c, S("kq60_opentx"));
    ASSERT_NE(console, nullptr);
    console->GetTransactionBox()->setChecked(false);
    ASSERT_TRUE(RunAndWait(console, S("BEGIN; INSERT INTO kq60_opentx VALUES (2)")));
    EXPECT_EQ(console->GetStatusText(), KQConsoleRun::CompletedText(2) + S("; ") +
                                            KQConsoleRun::OpenTransactionText());

    ScriptedBoxes asked;
    int answer = kq::IDNO;
    asked.answer = [&](const ScriptedBoxes::Box&) { return answer; };
    tree->SelectItem(item);
    navigator->ExecuteCommand(KQ_NAV_DISCONNECT);
    ASSERT_EQ(asked.Texts(), QStringList{CSqlConsoleDlg::DiscardTransactionQuestion(dsn)});
    EXPECT_EQ(navigator->Connections().size(), 1u);
    answer = kq::IDYES;
    tree->SelectItem(item);
    navigator->ExecuteCommand(KQ_NAV_DISCONNECT);
    EXPECT_EQ(asked.Texts().size(), 2);
    EXPECT_TRUE(navigator->Connections().empty());
    QString error;
    EXPECT_EQ(ClientRows("SQLite", dsn, S("SELECT a FROM kq60_opentx"), &error),
              QStringList{S("1")})
        << error.toStdString();
}

} // namespace
