// The SQL console pane offscreen on the three test drivers: the prefilled query as the selection
// changes, Exec SQL with a query's rows and a statement's count, the lamps and Stop during a
// long statement, the question after an error on the user-interface thread, and a run stopped
// while the question waits or while a statement runs (as closing the connection or the window
// does).

#include "../dbaccess/dbtestutil.h"
#include "drivertables.h"
#include "navpane.h"

#include "controls/elidedheader.h"
#include "controls/recordgridmodel.h"
#include "controls/recordlistctrl.h"
#include "controls/sqleditctrl.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/schema/objectkinds.h"
#include "navigator/data/consolerun.h"
#include "navigator/sqlconsoledlg.h"

#include "support/scriptedboxes.h"
#include "support/trywait.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <chrono>

using namespace kqtest;

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

class SqlConsolePane : public navtest::DriverTables
{
protected:
    void SetUp() override
    {
        navtest::DriverTables::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(other.Open(QString::fromStdString(GetParam().leftDsn)), 1);
        pane = std::make_unique<CSqlConsoleDlg>(&host, 0);
        pane->resize(640, 420);
    }
    void TearDown() override
    {
        pane.reset();
        DropMade(other);
        navtest::DriverTables::TearDown();
    }
    bool Pictures() const { return dbms == "SQLite"; }

    // kq60_<name> (a INTEGER, b VARCHAR(10)) holding (1, 'x') and (2, 'y').
    QString Sample(const QString& name)
    {
        const QString t = S("kq60_") + name;
        ExecQuiet(*other.Database(), S("DROP TABLE ") + t);
        Exec(*other.Database(), S("CREATE TABLE %1 (a INTEGER, b VARCHAR(10))").arg(t));
        Exec(*other.Database(), S("INSERT INTO %1 VALUES (1, 'x')").arg(t));
        Exec(*other.Database(), S("INSERT INTO %1 VALUES (2, 'y')").arg(t));
        made << t;
        return t;
    }
    void Select(const QString& table, int kind = KQ_OBJ_TABLE)
    {
        host.selection = Table(table, {S("a"), S("b")}, kind);
    }
    void ShowAgain()
    {
        pane->hide();
        pane->show();
        QApplication::processEvents();
    }
    // Exec SQL with the text; waits for the run's end.
    void RunText(const QString& text)
    {
        pane->SetSqlText(text);
        QSignalSpy ended(pane.get(), &CSqlConsoleDlg::runEnded);
        ASSERT_TRUE(pane->GetExecButton()->isEnabled());
        QTest::mouseClick(pane->GetExecButton(), Qt::LeftButton);
        ASSERT_TRUE(ended.wait(60000));
    }
    QStringList Column(const QString& sql)
    {
        KQRecordset rs(&other);
        QStringList out;
        rs.Open(sql);
        for (; !rs.IsEOF(); rs.MoveNext())
            out << rs.GetValue(0).displayText();
        return out;
    }
    QStringList Titles() const
    {
        QStringList t;
        for (int c = 0; c < pane->GetResultList()->GetColumnCount(); ++c)
            t << pane->GetResultList()->GetColumnName(c);
        return t;
    }

    KQConnection other;
    navpane::Host host;
    std::unique_ptr<CSqlConsoleDlg> pane;
};

TEST_P(SqlConsolePane, ThePrefilledQueryFollowsTheSelection)
{
    if (dbms != "SQLite")
        GTEST_SKIP() << "the same on every driver";
    const QString first = Sample(S("first"));
    const QString second = Sample(S("second"));
    Select(first);
    pane->show();
    QApplication::processEvents();
    QString expected = KQBuildDefaultConsoleQuery(host.selection, 1);
    expected.remove(QLatin1Char('\r'));
    EXPECT_EQ(pane->GetSqlText(), expected);
    EXPECT_EQ(pane->GetStatusText(), S("0 rows affected"));
    EXPECT_EQ(host.texts[1], S("SQL"));
    EXPECT_TRUE(pane->GetExecButton()->isEnabled());
    EXPECT_FALSE(pane->GetStopButton()->isEnabled());
    EXPECT_TRUE(pane->GetTransactionBox()->isEnabled());

    struct Step
    {
        const char* label;
        QString table; // empty: an object that is no table or view
        int kind;
        bool typedTextKept;
    };
    const Step steps[] = {
        {"the same table again keeps the typed text", first, KQ_OBJ_TABLE, true},
        {"another table replaces it", second, KQ_OBJ_TABLE, false},
        {"a view of the same name as the table before counts as another object", second,
         KQ_OBJ_VIEW, false},
        {"a stored procedure empties it", QString(), KQ_OBJ_PROCEDURE, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        pane->SetSqlText(S("SELECT 42"));
        Select(step.table, step.kind);
        ShowAgain();
        if (step.typedTextKept) {
            EXPECT_EQ(pane->GetSqlText(), S("SELECT 42"));
        } else if (step.table.isEmpty()) {
            EXPECT_EQ(pane->GetSqlText(), QString());
            EXPECT_EQ(pane->GetResultList()->GetColumnCount(), 0);
        } else {
            EXPECT_TRUE(pane->GetSqlText().contains(step.table)) << pane->GetSqlText().toStdString();
        }
    }
    // The option off: the Transaction box unchecked and disabled.
    const KQComparisonOptions saved = KQCurrentComparisonOptions();
    KQComparisonOptions off = saved;
    off.nTransactionMode = 0;
    pane->GetTransactionBox()->setChecked(true);
    KQSetCurrentComparisonOptions(off);
    ShowAgain();
    EXPECT_FALSE(pane->GetTransactionBox()->isEnabled());
    EXPECT_FALSE(pane->GetTransactionBox()->isChecked());
    KQSetCurrentComparisonOptions(saved);
}

TEST_P(SqlConsolePane, ExecShowsRowsOrTheCount)
{
    const QString t = Sample(S("exec"));
    Select(t);
    pane->show();
    QApplication::processEvents();
    RunText(S("SELECT a, b FROM %1 ORDER BY a").arg(t));
    EXPECT_EQ(Titles().join(','), S("a,b"));
    ASSERT_EQ(pane->GetResultList()->GetRowCount(), 2);
    EXPECT_EQ(pane->GetResultList()->GetItemText(1, 1), S("y"));
    EXPECT_NE(pane->GetResultList()->GetGridModel()->GetColumnSqlType(0), 0);
    EXPECT_EQ(pane->GetStatusText(), S("2 rows")); // shown, not changed
    EXPECT_TRUE(pane->GetExecButton()->isEnabled());
    EXPECT_EQ(pane->GetLampIndex(), -1);
    if (Pictures())
        SaveScreenshot(pane.get(), S("results"));

    RunText(S("UPDATE %1 SET b = 'z'").arg(t));
    EXPECT_EQ(pane->GetStatusText(), S("2 rows affected"));
    EXPECT_EQ(pane->GetResultList()->GetColumnCount(), 0);
    if (Pictures())
        SaveScreenshot(pane.get(), S("rowcount"));
    EXPECT_EQ(Column(S("SELECT b FROM %1 ORDER BY a").arg(t)), (QStringList{S("z"), S("z")}));

    // Two statements with rows: the list ends with the last one's.
    RunText(S("SELECT a FROM %1; SELECT b, a FROM %1 WHERE a = 2").arg(t));
    EXPECT_EQ(Titles().join(','), S("b,a"));
    EXPECT_EQ(pane->GetResultList()->GetRowCount(), 1);
    EXPECT_EQ(pane->GetStatusText(), S("2 commands completed"));
}

// Result columns whose names are longer than 80 pixels show them whole while the pane has room:
// no header text is cut, and the columns fill the list's width.
TEST_P(SqlConsolePane, ColumnNamesShowWholeWhileThePaneHasRoom)
{
    const QString t = Sample(S("widths"));
    Select(t);
    pane->show();
    QApplication::processEvents();
    RunText(S("SELECT a AS customer_reference_number, b AS delivery_address_line FROM %1").arg(t));
    CRecordListCtrl* list = pane->GetResultList();
    ASSERT_EQ(list->GetColumnCount(), 2);
    for (int c = 0; c < 2; ++c)
        EXPECT_FALSE(KQHeaderTextElided(list->horizontalHeader(), c)) << c;
    EXPECT_GE(list->horizontalHeader()->length(), list->viewport()->width() - 1);
    if (Pictures())
        SaveScreenshot(pane.get(), S("readableColumns"));
}

// While a run's statement runs, the status says that it runs, not a count that reads like its
// result (nor the last run's); a run of comments only ends with "0 rows affected".
TEST_P(SqlConsolePane, TheStatusSaysThatTheRunIsGoingOn)
{
    if (dbms != "PostgreSQL")
        GTEST_SKIP() << "the same on every driver; PostgreSQL sleeps without work";
    const QString t = Sample(S("going"));
    Select(t);
    pane->show();
    QApplication::processEvents();
    RunText(S("UPDATE %1 SET b = 'z'").arg(t));
    ASSERT_EQ(pane->GetStatusText(), S("2 rows affected"));
    pane->SetSqlText(S("SELECT pg_sleep(30)"));
    QSignalSpy ended(pane.get(), &CSqlConsoleDlg::runEnded);
    QTest::mouseClick(pane->GetExecButton(), Qt::LeftButton);
    KQ_TRY_EXPECT_TRUE_WITHIN(pane->GetLampIndex() >= 0, 5000);
    EXPECT_EQ(pane->GetStatusText(), S("Running ..."));
    SaveScreenshot(pane.get(), S("going-on"));
    QTest::mouseClick(pane->GetStopButton(), Qt::LeftButton);
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_NE(pane->GetStatusText(), S("Running ..."));

    RunText(S("-- nothing to run"));
    EXPECT_EQ(pane->GetStatusText(), S("0 rows affected"));
}

// A statement of a few seconds in a transaction after an INSERT: the lamps step and Stop ends
// the run, which rolls the INSERT back.
TEST_P(SqlConsolePane, StopDuringALongStatementRollsBack)
{
    const QString t = Sample(S("lamps"));
    Select(t);
    pane->show();
    QApplication::processEvents();
    pane->GetTransactionBox()->setChecked(true);
    QString slow = dbms == "PostgreSQL" ? S("SELECT pg_sleep(30)")
                   : dbms == "MariaDB"  ? S("SELECT SLEEP(2)")
                                        : S("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + "
                                            "1 FROM c WHERE x < 6000000) SELECT count(*) FROM c");
    pane->SetSqlText(S("INSERT INTO %1 VALUES (9, 's');\n%2;").arg(t, slow));
    QSignalSpy started(pane.get(), &CSqlConsoleDlg::runStarted);
    QSignalSpy ended(pane.get(), &CSqlConsoleDlg::runEnded);
    QTest::mouseClick(pane->GetExecButton(), Qt::LeftButton);
    EXPECT_EQ(started.count(), 1);
    EXPECT_TRUE(pane->IsRunning());
    EXPECT_FALSE(pane->GetExecButton()->isEnabled());
    EXPECT_TRUE(pane->GetStopButton()->isEnabled());
    KQ_TRY_EXPECT_TRUE_WITHIN(pane->GetLampIndex() >= 0, 5000);
    if (Pictures())
        SaveScreenshot(pane.get(), S("running"));
    QTest::mouseClick(pane->GetStopButton(), Qt::LeftButton);
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_FALSE(pane->IsRunning());
    EXPECT_EQ(pane->GetStatusText(), KQConsoleRun::RolledBackText());
    EXPECT_EQ(pane->GetLampIndex(), -1);
    EXPECT_TRUE(pane->GetExecButton()->isEnabled());
    EXPECT_FALSE(pane->GetStopButton()->isEnabled());
    EXPECT_FALSE(connection.m_inTransaction);
    EXPECT_EQ(Column(S("SELECT a FROM %1 ORDER BY a").arg(t)), (QStringList{S("1"), S("2")}));
}

TEST_P(SqlConsolePane, TheErrorQuestionIsAskedOnTheUserInterfaceThread)
{
    const QString t = Sample(S("question"));
    Select(t);
    pane->show();
    QApplication::processEvents();
    ScriptedBoxes boxes;
    bool onUiThread = false;
    bool selectedWhileAsked = false;
    boxes.answer = [&](const ScriptedBoxes::Box&) {
        onUiThread = QThread::currentThread() == qApp->thread();
        selectedWhileAsked = pane->GetEditor()->textCursor().hasSelection();
        return kq::IDYES;
    };
    RunText(S("INSERT INTO kq60_nosuch VALUES (1);\nUPDATE %1 SET b = 'w' WHERE a = 1").arg(t));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const ScriptedBoxes::Box& box = boxes.boxes[0];
    EXPECT_EQ(box.caption, S("VYM       SQL ERROR"));
    EXPECT_TRUE(box.text.endsWith(S("\r\n Continue?"))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(S("kq60_nosuch"), Qt::CaseInsensitive));
    EXPECT_EQ(box.icon, kq::KQ_IDR_MAINFRAME);
    EXPECT_EQ(box.style & 0xF, kq::MB_YESNO);
    EXPECT_TRUE(onUiThread);
    EXPECT_TRUE(selectedWhileAsked);
    EXPECT_FALSE(pane->GetEditor()->textCursor().hasSelection());
    EXPECT_EQ(Column(S("SELECT b FROM %1 ORDER BY a").arg(t)), (QStringList{S("w"), S("y")}));
}

// What closing the window or disconnecting does: StopRun stops and joins at once, whether a
// statement runs or the question waits, and nothing of the transaction stays.
TEST_P(SqlConsolePane, StopRunJoinsWhileAStatementRunsOrTheQuestionWaits)
{
    const QString t = Sample(S("join"));
    Select(t);
    pane->show();
    QApplication::processEvents();
    pane->GetTransactionBox()->setChecked(true);

    // The question waits: the person closes the window before answering.
    {
        ScriptedBoxes boxes;
        boxes.answer = [&](const ScriptedBoxes::Box&) {
            pane->StopRun();
            EXPECT_FALSE(pane->IsRunning());
            return kq::IDYES;
        };
        RunText(S("INSERT INTO %1 VALUES (7, 'q');\nINSERT INTO kq60_nosuch VALUES (1);\n"
                  "INSERT INTO %1 VALUES (8, 'r')")
                    .arg(t));
        EXPECT_EQ(boxes.boxes.size(), 1u);
        EXPECT_FALSE(connection.m_inTransaction);
        EXPECT_EQ(Column(S("SELECT a FROM %1 ORDER BY a").arg(t)), (QStringList{S("1"), S("2")}));
    }

    // A statement runs: StopRun cancels it where the driver allows, else lets it end.
    QString slow = dbms == "PostgreSQL" ? S("SELECT pg_sleep(30)")
                   : dbms == "MariaDB"  ? S("SELECT SLEEP(3)")
                                        : S("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + "
                                            "1 FROM c WHERE x < 3000000) SELECT count(*) FROM c");
    pane->SetSqlText(S("INSERT INTO %1 VALUES (9, 's');\n%2;").arg(t, slow));
    QSignalSpy ended(pane.get(), &CSqlConsoleDlg::runEnded);
    QTest::mouseClick(pane->GetExecButton(), Qt::LeftButton);
    KQ_TRY_EXPECT_TRUE_WITHIN(pane->GetLampIndex() >= 0, 5000);
    const auto before = std::chrono::steady_clock::now();
    pane->StopRun();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    EXPECT_FALSE(pane->IsRunning());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(connection.m_inTransaction);
    if (dbms == "PostgreSQL") {
        EXPECT_LT(seconds, 25.0); // cancelled, not waited for
    }
    // The run's queued end that arrives later changes nothing.
    QApplication::processEvents();
    EXPECT_EQ(ended.count(), 1);
    connection.Close();
    EXPECT_EQ(Column(S("SELECT a FROM %1 ORDER BY a").arg(t)), (QStringList{S("1"), S("2")}));
}

INSTANTIATE_TEST_SUITE_P(Drivers, SqlConsolePane, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
