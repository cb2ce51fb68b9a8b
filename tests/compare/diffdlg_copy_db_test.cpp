// Copy to Right in the differences dialog on the test databases: every row of a compared table
// marked and copied while the user scrolls both lists, then SQL only into the workspace's
// script, and a script that cannot be written.

#include "../dbaccess/dbtestutil.h"
#include "compare/merge/datacompare.h"
#include "compare/jobs/diffrules.h"
#include "compare/ui/diffdlg.h"
#include "compare/ui/difflistctrl.h"
#include "controls/colorstatusbar.h"
#include "controls/recordgridmodel.h"
#include "controls/rowstore.h"
#include "core/appcontext.h"
#include "core/documents/workspace.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/tableinfo.h"
#include "describe.h"
#include "dialogdriver.h"
#include "sync/rows/rowsync.h"
#include "sync/ui/autocopydlg.h"
#include "sync/ui/databaseerrordlg.h"

#include "support/recordingdesktop.h"
#include "support/scriptbody.h"
#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using namespace kqtest;

namespace {

class DiffCopyDb : public testing::TestWithParam<TestDbms>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        ASSERT_EQ(left.Open(QString::fromStdString(GetParam().leftDsn)), 1);
        ASSERT_EQ(right.Open(QString::fromStdString(GetParam().rightDsn)), 1);
    }
    void TearDown() override
    {
        for (KQConnection* c : {&left, &right})
            c->ExecDirect(QStringLiteral("DROP TABLE ") + table);
    }

    static void Exec(KQConnection& c, const QString& sql)
    {
        QString error;
        ASSERT_EQ(c.ExecDirect(sql, &error), 1) << sql.toStdString() << ": " << error.toStdString();
    }

    // Rows 1..n: (i, '<prefix> i', i / 100).
    void Make(KQConnection& c, int n, const QString& prefix)
    {
        c.ExecDirect(QStringLiteral("DROP TABLE ") + table);
        Exec(c, QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, name "
                               "VARCHAR(40), amount DECIMAL(10,2))")
                    .arg(table));
        if (GetParam().name == "PostgreSQL")
            Exec(c, QStringLiteral("INSERT INTO %1 SELECT g, '%2 ' || g, g / 100.0 FROM "
                                   "generate_series(1, %3) g")
                        .arg(table, prefix)
                        .arg(n));
        else if (GetParam().name == "MariaDB")
            Exec(c, QStringLiteral("INSERT INTO %1 SELECT seq, CONCAT('%2 ', seq), seq / 100 "
                                   "FROM seq_1_to_%3")
                        .arg(table, prefix)
                        .arg(n));
        else
            Exec(c, QStringLiteral("INSERT INTO %1 WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                                   "SELECT x + 1 FROM c WHERE x < %3) SELECT x, '%2 ' || x, "
                                   "x / 100.0 FROM c")
                        .arg(table, prefix)
                        .arg(n));
    }

    // Runs the dialog on the table and the check once the comparison is shown.
    void Run(const std::function<void(CDiffDlg&)>& check)
    {
        // Each run describes the tables afresh (a field listed twice is no field of the table).
        lt = KQTableInfo();
        rt = KQTableInfo();
        DescribeTable(lt, &left, table,
                      {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("amount")},
                      QStringLiteral("id"));
        DescribeTable(rt, &right, table,
                      (rightOrder.isEmpty() ? QStringList{QStringLiteral("id"),
                                                          QStringLiteral("name"),
                                                          QStringLiteral("amount")}
                                            : rightOrder) +
                          rightOnly,
                      QStringLiteral("id"));
        RunDataDiffDialog(&lt, &rt, check);
    }

    int Silent()
    {
        QString error;
        return KQCompareDataSilent(&lt, &rt, KQComparisonOptions(), nullptr, nullptr, &error);
    }

    std::int64_t Count(const QString& where)
    {
        std::int64_t changed = 0;
        std::optional<std::int64_t> n;
        QString error;
        right.ExecBound(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where), {},
                        &changed, &error, &n);
        return n.value_or(-1);
    }

    const QString table = QStringLiteral("kq32_dialog");
    // Columns the right table has beyond the left one's.
    QStringList rightOnly;
    // The right table's columns in its own order (empty: the left one's).
    QStringList rightOrder;
    ScriptedBoxes boxes;
    ScopedTestPictures pictures;
    SettingsPlace place;
    KQConnection left;
    KQConnection right;
    KQTableInfo lt, rt;
};

TEST_P(DiffCopyDb, CopyAllWhileScrolling)
{
    const int n = 2000;
    Make(left, n, QStringLiteral("name"));
    Make(right, n, QStringLiteral("old"));
    Run([&](CDiffDlg& d) {
        CDiffListCtrl* lists[2] = {d.GetLeftDiffList(), d.GetRightDiffList()};
        ASSERT_EQ(lists[0]->GetRowCount(), n);
        d.MarkAllForCopy(2);
        ASSERT_EQ(d.GetCopyMarks(0).size(), static_cast<size_t>(n));
        ASSERT_TRUE(d.GetAction(KQ_ID_COPY_TO_RIGHT)->isEnabled());
        QTimer scroll;
        int ticks = 0;
        bool pictured = false;
        QObject::connect(&scroll, &QTimer::timeout, [&] {
            ++ticks;
            for (CDiffListCtrl* list : lists) {
                QScrollBar* bar = list->verticalScrollBar();
                bar->setValue((bar->value() + 37) % (bar->maximum() + 1));
            }
            auto* modal = qobject_cast<CAutoCopyDlg*>(QApplication::activeModalWidget());
            if (!pictured && modal && modal->CounterLabel()->text() != QStringLiteral("0")) {
                pictured = true;
                SaveScreenshot(modal, QStringLiteral("copying-") +
                                          QString::fromStdString(GetParam().name));
            }
        });
        d.SetCopyDialogHook([&](QDialog*) { scroll.start(2); });
        const QSize given = d.size();
        d.GetAction(KQ_ID_COPY_TO_RIGHT)->trigger();
        scroll.stop();
        // The copy, its refreshed lists and status texts leave the dialog's size alone.
        QTest::qWait(1000);
        EXPECT_EQ(d.size(), given);
        EXPECT_GT(ticks, 0);
        EXPECT_EQ(d.IsCopyRunning(), 0);
        EXPECT_TRUE(d.GetCopyMarks(0).empty());
        for (int r = 0; r < n; ++r) {
            ASSERT_EQ(lists[0]->GetItemData(r), 0) << r;
            ASSERT_EQ(lists[1]->GetItemData(r), 0) << r;
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(lists[0]->GetItemText(r, c), lists[1]->GetItemText(r, c)) << r;
        }
        EXPECT_FALSE(d.GetAction(KQ_ID_COPY_TO_RIGHT)->isEnabled());
        SaveScreenshot(&d, QStringLiteral("copied-") + QString::fromStdString(GetParam().name));
    });
    EXPECT_EQ(Silent(), 1);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
}

TEST_P(DiffCopyDb, SqlOnlyWritesTheScriptAndOpensIt)
{
    Make(left, 3, QStringLiteral("name"));
    Make(right, 3, QStringLiteral("old"));
    RecordingDesktop desktop;
    // The open workspace, in the test's own folder.
    KQWorkspace workspace(place.Folder(), QStringLiteral("Copy"));
    KQWorkspace* current = &workspace;
    KQSetCurrentWorkspaceHolder(&current);
    const QString script = KQSyncScriptPath(KQGetWorkspaceDirectory(&workspace));
    Run([&](CDiffDlg& d) {
        d.GetAction(KQ_ID_SQL_ONLY)->setChecked(true);
        d.MarkAllForCopy(2);
        d.GetAction(KQ_ID_COPY_TO_RIGHT)->trigger();
        EXPECT_EQ(desktop.opened, QStringList{QUrl::fromLocalFile(script).toString()})
            << boxes.Texts().join(QLatin1Char(10)).toStdString();
        // The marks come back, nothing ran.
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(d.GetLeftDiffList()->GetItemData(r), KQ_MARK_DIFFERENT);
        EXPECT_EQ(Count(QStringLiteral("name LIKE 'old%'")), 3);
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = kqtest::ScriptBody(QString::fromUtf8(file.readAll()));
        EXPECT_EQ(text.count(QStringLiteral(";\r\n")), 3) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral(";\r\n")));
        EXPECT_TRUE(text.startsWith(QStringLiteral("UPDATE "))) << text.toStdString();
        file.close();

        // A script that cannot be made: a message with its path, nothing copied.
        QFile::remove(script);
        ASSERT_TRUE(QDir().mkpath(script));
        desktop.opened.clear();
        d.OnListClick(0, 1, Qt::NoModifier, d.GetCurrentRow());
        d.GetAction(KQ_ID_COPY_TO_RIGHT)->trigger();
        ASSERT_EQ(boxes.Texts().size(), 1);
        EXPECT_TRUE(boxes.Texts().front().contains(script)) << boxes.Texts().front().toStdString();
        EXPECT_TRUE(desktop.opened.isEmpty());
        EXPECT_EQ(Count(QStringLiteral("name LIKE 'old%'")), 3);
        EXPECT_EQ(d.GetLeftDiffList()->GetItemData(1), KQ_MARK_DIFFERENT);
        d.GetAction(KQ_ID_SQL_ONLY)->setChecked(false);

        // Executed: the current row alone, once the tip lets it go on.
        std::vector<int> tips;
        int answer = 0;
        d.SetShowTip([&](int tip) {
            tips.push_back(tip);
            return answer;
        });
        d.GetAction(KQ_ID_COPY_TO_RIGHT)->trigger();
        EXPECT_EQ(Count(QStringLiteral("name LIKE 'old%'")), 3);
        answer = 0x10001;
        d.GetAction(KQ_ID_COPY_TO_RIGHT)->trigger();
        EXPECT_EQ(tips, (std::vector<int>{9, 9}));
        EXPECT_EQ(Count(QStringLiteral("name LIKE 'old%'")), 2);
        EXPECT_EQ(d.GetLeftDiffList()->GetItemData(1), 0);
        EXPECT_EQ(d.GetRightDiffList()->GetItemText(1, 1), QStringLiteral("name 2"));
    });
    KQSetCurrentWorkspaceHolder(nullptr);
}

// Copy to Right between tables whose columns differ (as the demo's customers, where only the
// right side has a phone): the common columns go over, the right-only column keeps its value,
// both rows stay marked different, and the status bar says why.
TEST_P(DiffCopyDb, CopyBetweenTablesOfOtherColumnsSaysWhyTheRowStaysDifferent)
{
    Make(left, 3, QStringLiteral("name"));
    Make(right, 3, QStringLiteral("old"));
    Exec(right, QStringLiteral("ALTER TABLE %1 ADD phone VARCHAR(30)").arg(table));
    Exec(right, QStringLiteral("UPDATE %1 SET phone = '555-0102' WHERE id = 2").arg(table));
    rightOnly = QStringList{QStringLiteral("phone")};
    Run([&](CDiffDlg& d) {
        CDiffListCtrl* lists[2] = {d.GetLeftDiffList(), d.GetRightDiffList()};
        ASSERT_EQ(lists[0]->GetRowCount(), 3);
        d.OnListClick(0, 1, Qt::NoModifier, d.GetCurrentRow());
        ASSERT_EQ(d.GetCurrentRow(), 1);
        ASSERT_TRUE(d.GetAction(KQ_ID_COPY_TO_RIGHT)->isEnabled());
        d.GetAction(KQ_ID_COPY_TO_RIGHT)->trigger();
        EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
        EXPECT_EQ(Count(QStringLiteral("id = 2 AND name = 'name 2' AND phone = '555-0102'")), 1);
        EXPECT_EQ(Count(QStringLiteral("name LIKE 'old%'")), 2);
        EXPECT_EQ(lists[0]->GetItemData(1), KQ_MARK_DIFFERENT);
        EXPECT_EQ(lists[1]->GetItemData(1), KQ_MARK_DIFFERENT);
        EXPECT_EQ(lists[1]->GetItemText(1, 1), QStringLiteral("name 2"));
        const QString note = d.GetStatusBar()->currentMessage();
        EXPECT_TRUE(note.startsWith(QStringLiteral("Copy to Right finished: 1 row stands. ")))
            << note.toStdString();
        EXPECT_TRUE(note.contains(QStringLiteral("The row was copied to the right side in the 3 "
                                                 "columns both tables have")))
            << note.toStdString();
        EXPECT_TRUE(note.contains(QStringLiteral("still marked different"))) << note.toStdString();
        EXPECT_FALSE(d.GetStatusBar()->GetPane(0)->isVisible());
        SaveScreenshot(&d, QStringLiteral("copied-other-columns-") +
                               QString::fromStdString(GetParam().name));
        // Without the note the panes show again.
        d.GetStatusBar()->clearMessage();
        EXPECT_TRUE(d.GetStatusBar()->GetPane(0)->isVisible());
    });
}

// The right table declares its columns in another order: the lists pair them by name, the
// details strip names both columns, and Copy to Right writes each value into the column of its
// name.
TEST_P(DiffCopyDb, CopyToRightPairsColumnsByNameWhateverTheirOrder)
{
    Make(left, 3, QStringLiteral("name"));
    right.ExecDirect(QStringLiteral("DROP TABLE ") + table);
    Exec(right, QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, amount "
                               "DECIMAL(10,2), name VARCHAR(40))")
                    .arg(table));
    for (int i = 1; i <= 3; ++i)
        Exec(right, QStringLiteral("INSERT INTO %1 VALUES (%2, %3, '%4')")
                        .arg(table)
                        .arg(i)
                        .arg(i == 2 ? QStringLiteral("9.99") : QStringLiteral("%1").arg(i / 100.0))
                        .arg(QStringLiteral("name %1").arg(i)));
    rightOrder = QStringList{QStringLiteral("id"), QStringLiteral("amount"), QStringLiteral("name")};
    Run([&](CDiffDlg& d) {
        CDiffListCtrl* lists[2] = {d.GetLeftDiffList(), d.GetRightDiffList()};
        // Only row 2 differs.
        ASSERT_EQ(lists[0]->GetRowCount(), 3);
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(lists[0]->GetItemData(r) == KQ_MARK_DIFFERENT, r == 1) << r;
        EXPECT_EQ(lists[1]->GetItemText(1, 1), QStringLiteral("name 2"));
        d.OnListClick(0, 1, Qt::NoModifier, d.GetCurrentRow());
        ASSERT_EQ(d.GetCurrentRow(), 1);
        SaveScreenshot(&d, QStringLiteral("columns-by-name-") +
                               QString::fromStdString(GetParam().name));
        ASSERT_TRUE(d.GetAction(KQ_ID_COPY_TO_RIGHT)->isEnabled());
        d.GetAction(KQ_ID_COPY_TO_RIGHT)->trigger();
        EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
    });
    KQConnection fresh;
    ASSERT_EQ(fresh.Open(QString::fromStdString(GetParam().rightDsn)), 1);
    std::int64_t changed = 0;
    std::optional<std::int64_t> n;
    QString error;
    fresh.ExecBound(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id = 2 AND name = 'name 2' AND "
                                   "amount = 0.02")
                        .arg(table),
                    {}, &changed, &error, &n);
    EXPECT_EQ(n.value_or(-1), 1) << error.toStdString();
}

// A single-row copy whose statement waits for a row lock another session holds (PostgreSQL,
// whose driver cancels the statement, and MariaDB, where KILL QUERY from a second connection
// ends it): the copy runs under the long-operation dialog, the differences dialog keeps painting
// meanwhile, Stop ends the wait, and the user reads that nothing was copied. The target row and
// the marks stay as they were.
TEST_P(DiffCopyDb, StopEndsASingleRowCopyWaitingForALock)
{
    if (GetParam().name == "SQLite")
        GTEST_SKIP() << "the SQLite driver's wait for a lock cannot be ended; its own timeout "
                        "is tested in CopyRunDb";
    Make(left, 3, QStringLiteral("name"));
    Make(right, 3, QStringLiteral("old"));
    KQConnection holder;
    ASSERT_EQ(holder.Open(QString::fromStdString(GetParam().rightDsn)), 1);
    Exec(holder, QStringLiteral("BEGIN"));
    Exec(holder, QStringLiteral("UPDATE %1 SET name = 'held' WHERE id = 1").arg(table));
    Run([&](CDiffDlg& d) {
        d.OnListClick(0, 0, Qt::NoModifier, d.GetCurrentRow());
        ASSERT_TRUE(d.GetAction(KQ_ID_COPY_TO_RIGHT)->isEnabled());
        QTimer watch;
        int paints = 0;
        bool stopped = false;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* modal = qobject_cast<CAutoCopyDlg*>(QApplication::activeModalWidget());
            if (!modal || stopped)
                return;
            // The lists still answer while the statement waits.
            d.GetLeftDiffList()->viewport()->repaint();
            if (++paints == 20) {
                SaveScreenshot(modal, QStringLiteral("waiting"));
                stopped = true;
                modal->StopButton()->click();
            }
        });
        watch.start(25);
        d.GetAction(KQ_ID_COPY_TO_RIGHT)->trigger();
        watch.stop();
        EXPECT_TRUE(stopped) << "no long-operation dialog while the row waited";
        EXPECT_EQ(d.IsCopyRunning(), 0);
        EXPECT_EQ(d.GetLeftDiffList()->GetItemData(0), KQ_MARK_DIFFERENT);
        EXPECT_EQ(d.GetRightDiffList()->GetItemText(0, 1), QStringLiteral("old 1"));
        // The status line says how the copy ended, as the table read back holds it.
        EXPECT_EQ(d.GetStatusBar()->currentMessage(),
                  QStringLiteral("Copy to Right stopped: 0 of 1 rows stand; the table '%1' is as "
                                 "it was")
                      .arg(table));
        SaveScreenshot(&d, QStringLiteral("copy-stopped-") +
                               QString::fromStdString(GetParam().name));
    });
    ASSERT_EQ(boxes.Texts().size(), 1) << boxes.Texts().join('\n').toStdString();
    EXPECT_TRUE(boxes.Texts().front().startsWith(
        QStringLiteral("The copy was stopped while a statement ran.")))
        << boxes.Texts().front().toStdString();
    EXPECT_TRUE(boxes.Texts().front().endsWith(
        QStringLiteral("0 of 1 marked rows were copied. The changes of this run were rolled "
                       "back.")))
        << boxes.Texts().front().toStdString();
    Exec(holder, QStringLiteral("ROLLBACK"));
    EXPECT_EQ(Count(QStringLiteral("name LIKE 'old%'")), 3);
}

// Copy to Right of three marked rows into a MariaDB table that cannot undo its changes: two
// UPDATEs run, the INSERT meets a row inserted since the comparison. The error says what the
// table now holds; the two copied pairs become equal and lose their marks, so a second copy
// runs only the failed row. An InnoDB table is the control: everything rolled back, every row
// stays marked.
TEST_P(DiffCopyDb, AFailedCopyIntoATableWithoutTransactionsUnmarksTheRowsThatStay)
{
    if (GetParam().name != "MariaDB")
        GTEST_SKIP() << "engines without transactions are MariaDB's";
    struct Case
    {
        const char* engine;
        bool kept;
    };
    for (const Case& c : {Case{"Aria", true}, Case{"MyISAM", true}, Case{"InnoDB", false}}) {
        SCOPED_TRACE(c.engine);
        Make(left, 3, QStringLiteral("name"));
        Make(right, 2, QStringLiteral("old"));
        Exec(right, QStringLiteral("ALTER TABLE %1 ENGINE=%2").arg(table, QLatin1String(c.engine)));
        QStringList errors;
        Run([&](CDiffDlg& d) {
            CDiffListCtrl* lists[2] = {d.GetLeftDiffList(), d.GetRightDiffList()};
            ASSERT_EQ(lists[0]->GetRowCount(), 3);
            d.MarkAllForCopy(2);
            ASSERT_EQ(d.GetCopyMarks(0).size(), 3u);
            Exec(right, QStringLiteral("INSERT INTO %1 VALUES (3, 'since', 0)").arg(table));
            DialogWatcher<CDatabaseErrorDlg> error([&](CDatabaseErrorDlg& e) {
                errors << e.MessageEdit()->toPlainText();
                SaveScreenshot(&e, QStringLiteral("copy-") + QLatin1String(c.engine));
            });
            d.GetAction(KQ_ID_COPY_TO_RIGHT)->trigger();
            QTest::qWait(200);
            error.Stop();
            EXPECT_EQ(d.IsCopyRunning(), 0);
            EXPECT_EQ(d.GetCopyMarks(0).size(), c.kept ? 1u : 3u);
            for (int r = 0; r < 2; ++r) {
                EXPECT_EQ(lists[0]->GetItemData(r) == 0, c.kept) << r;
                EXPECT_EQ(lists[1]->GetItemText(r, 1),
                          c.kept ? QStringLiteral("name %1").arg(r + 1)
                                 : QStringLiteral("old %1").arg(r + 1))
                    << r;
            }
            EXPECT_NE(lists[0]->GetItemData(2), 0);
            const QString status =
                c.kept ? QStringLiteral("Copy to Right failed: 2 of 3 rows stand; the table '%1' "
                                        "keeps each change at once (engine %2), so they stay")
                             .arg(table, QLatin1String(c.engine))
                       : QStringLiteral("Copy to Right failed: 0 of 3 rows stand; the table '%1' "
                                        "is as it was")
                             .arg(table);
            EXPECT_EQ(d.GetStatusBar()->currentMessage(), status);
        });
        ASSERT_EQ(errors.size(), 1);
        const QString said =
            c.kept ? QStringLiteral("2 of 3 marked rows were copied; the table '%1' keeps each "
                                    "change at once (engine %2), so they stay.")
                         .arg(table, QLatin1String(c.engine))
                   : QStringLiteral("0 of 3 marked rows were copied. The changes of this run were "
                                    "rolled back.");
        EXPECT_TRUE(errors.front().trimmed().endsWith(said)) << errors.front().toStdString();
        EXPECT_EQ(Count(QStringLiteral("name LIKE 'name%'")), c.kept ? 2 : 0);
    }
}

// A comparison big enough that the lists' row stores move to their files on the way (the
// threshold lowered to a byte, so the first block stays in memory and every later one lies in
// the file): the last row is reached, shown and copied either way, and the targets hold the
// copied rows.
TEST_P(DiffCopyDb, RowsInTheStoresFilesScrollAndCopyEitherWay)
{
    if (GetParam().name != "SQLite")
        GTEST_SKIP() << "the stores' files are the same on every driver";
    const int n = 60000;
    Make(left, n, QStringLiteral("name"));
    Make(right, n, QStringLiteral("old"));
    const QString folder = ProcessTempDir() + QStringLiteral("/diff-rows");
    const KQRowFileSettings before = KQRowStore::GetDefaultFileSettings();
    KQRowFileSettings low;
    low.threshold = 1;
    low.folder = folder;
    KQRowStore::SetDefaultFileSettings(low);
    Run([&](CDiffDlg& d) {
        CDiffListCtrl* lists[2] = {d.GetLeftDiffList(), d.GetRightDiffList()};
        ASSERT_EQ(lists[0]->GetRowCount(), n);
        for (CDiffListCtrl* list : lists)
            ASSERT_TRUE(list->GetGridModel()->Store().IsFileBacked());
        // Nothing of the files is seen in their folder.
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());

        // The last row, scrolled to and current.
        QScrollBar* bar = lists[0]->verticalScrollBar();
        bar->setValue(bar->maximum());
        QTest::qWait(50);
        const int last = n - 1;
        d.OnListClick(0, last, Qt::NoModifier, d.GetCurrentRow());
        ASSERT_EQ(d.GetCurrentRow(), last);
        EXPECT_EQ(lists[0]->GetItemText(last, 1), QStringLiteral("name %1").arg(n));
        EXPECT_EQ(lists[1]->GetItemText(last, 1), QStringLiteral("old %1").arg(n));
        SaveScreenshot(&d, QStringLiteral("file-backed-last-row"));

        // Copied to the right: the right table and list take the left row.
        ASSERT_TRUE(d.GetAction(KQ_ID_COPY_TO_RIGHT)->isEnabled());
        d.GetAction(KQ_ID_COPY_TO_RIGHT)->trigger();
        EXPECT_EQ(Count(QStringLiteral("id = %1 AND name = 'name %1'").arg(n)), 1);
        EXPECT_EQ(lists[0]->GetItemData(last), 0);
        EXPECT_EQ(lists[1]->GetItemText(last, 1), QStringLiteral("name %1").arg(n));

        // The row before it, copied to the left.
        const int other = last - 1;
        d.OnListClick(1, other, Qt::NoModifier, d.GetCurrentRow());
        ASSERT_EQ(d.GetCurrentRow(), other);
        ASSERT_TRUE(d.GetAction(KQ_ID_COPY_TO_LEFT)->isEnabled());
        d.GetAction(KQ_ID_COPY_TO_LEFT)->trigger();
        std::int64_t changed = 0;
        std::optional<std::int64_t> named;
        QString error;
        left.ExecBound(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id = %2 AND name = 'old %2'")
                           .arg(table)
                           .arg(n - 1),
                       {}, &changed, &error, &named);
        EXPECT_EQ(named.value_or(-1), 1) << error.toStdString();
        EXPECT_EQ(lists[0]->GetItemText(other, 1), QStringLiteral("old %1").arg(n - 1));
        EXPECT_EQ(lists[1]->GetItemData(other), 0);
        // The rows far above, kept in memory, read as ever.
        EXPECT_EQ(lists[0]->GetItemText(0, 1), QStringLiteral("name 1"));
    });
    KQRowStore::SetDefaultFileSettings(before);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
}

// The target's status pane counts the rows its table holds after each copy of one row, clicked
// in the list: an insert adds one, a delete takes one away, an update leaves the count; the
// source's pane keeps its own.
TEST_P(DiffCopyDb, StatusPaneCountsTheTargetsRowsAfterACopy)
{
    // Left ids 1 and 2, right ids 2 (different) and 3: rows 0 left only, 1 different, 2 right
    // only.
    Make(left, 2, QStringLiteral("name"));
    Make(right, 3, QStringLiteral("old"));
    Exec(right, QStringLiteral("DELETE FROM %1 WHERE id = 1").arg(table));
    Run([&](CDiffDlg& d) {
        ASSERT_EQ(d.GetLeftDiffList()->GetRowCount(), 3);
        const QString pane = table + QStringLiteral("  - %1");
        EXPECT_EQ(d.GetStatusBar()->GetPaneText(3), pane.arg(QStringLiteral("2 records")));
        struct Case
        {
            const char* label;
            int row;
            const char* right; // the right pane's count afterwards
        };
        const Case cases[] = {{"a left-only row inserted", 0, "3 records"},
                              {"a different row updated", 1, "3 records"},
                              {"a right-only row deleted", 2, "2 records"}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.label);
            CDiffListCtrl* list = d.GetLeftDiffList();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                              list->visualRect(list->model()->index(c.row, 1)).center());
            ASSERT_EQ(d.GetCurrentRow(), c.row);
            d.GetAction(KQ_ID_COPY_TO_RIGHT)->trigger();
            EXPECT_EQ(d.GetStatusBar()->GetPaneText(3), pane.arg(QString::fromLatin1(c.right)));
            EXPECT_EQ(d.GetStatusBar()->GetPaneText(1), pane.arg(QStringLiteral("2 records")));
        }
        EXPECT_EQ(Count(QStringLiteral("1 = 1")), 2);
        SaveScreenshot(&d, QStringLiteral("countsAfterCopy"));
    });
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Drivers, DiffCopyDb, testing::ValuesIn(TestDatabases()),
                         [](const testing::TestParamInfo<TestDbms>& info) {
                             return info.param.name;
                         });

} // namespace
