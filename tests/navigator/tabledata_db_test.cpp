// The data grid pane offscreen on the three test drivers: the first 20 rows, +10, Read all Rows
// on the pane's reader with Stop, hiding during a read, a selection that is no table, and a
// statement the server refuses.

#include "../dbaccess/dbtestutil.h"
#include "navpane.h"

#include "controls/recordgridmodel.h"
#include "controls/recordlistctrl.h"
#include "controls/rowstore.h"
#include "dbaccess/schema/objectkinds.h"
#include "navigator/tabledatadlg.h"

#include "support/recordingboxes.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace kqtest;

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

class TableDataPane : public testing::TestWithParam<TestDbms>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        dbms = GetParam().name;
        ASSERT_EQ(connection.Open(QString::fromStdString(GetParam().leftDsn)), 1);
    }
    void TearDown() override
    {
        pane.reset();
        for (const QString& t : made)
            ExecQuiet(*connection.Database(), S("DROP TABLE ") + t);
    }
    void Make(const QString& table, const QString& columns)
    {
        ExecQuiet(*connection.Database(), S("DROP TABLE ") + table);
        QString ddl = S("CREATE TABLE %1 (%2)").arg(table, columns);
        if (dbms == "MariaDB")
            ddl += S(" CHARACTER SET utf8mb4");
        Exec(*connection.Database(), ddl);
        made << table;
    }
    void Rows(const QString& table, int rows)
    {
        Exec(*connection.Database(), S("INSERT INTO %1 (id) VALUES (1)").arg(table));
        for (int step = 1; step < rows; step *= 2)
            Exec(*connection.Database(),
                 S("INSERT INTO %1 (id) SELECT id + %2 FROM %1 WHERE id + %2 <= %3")
                     .arg(table)
                     .arg(step)
                     .arg(rows));
    }
    void Select(const QString& table, const QStringList& fields, int kind = KQ_OBJ_TABLE)
    {
        KQTableInfo& s = host.selection;
        s = KQTableInfo();
        s.m_connection = &connection;
        s.m_name = table;
        s.SetKind(kind);
        std::int16_t i = 0;
        for (const QString& f : fields) {
            KQTableField field;
            field.name = f;
            field.selectIndex = i;
            field.ordinal = static_cast<std::int16_t>(++i);
            s.AddField(field);
        }
        if (!fields.isEmpty())
            s.m_orderBy.Add(fields.front(), 0);
    }
    CTableDataDlg& Pane()
    {
        if (!pane) {
            pane = std::make_unique<CTableDataDlg>(&host, 0);
            pane->resize(520, 360);
            pane->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        }
        return *pane;
    }
    QString Cell(int row, int column) const
    {
        return pane->GetGrid()->GetGridModel()->GetItemText(row, column);
    }

    std::string dbms;
    navpane::Place place;
    navpane::Host host;
    KQConnection connection;
    RecordingBoxes boxes;
    std::unique_ptr<CTableDataDlg> pane;
    QStringList made;
};

TEST_P(TableDataPane, FirstTwentyThenTenMore)
{
    const QString table = S("kq59_pane_page");
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY"));
    Rows(table, 25);
    Select(table, {S("id")});
    CTableDataDlg& p = Pane();
    p.ShowSelection();
    EXPECT_EQ(p.GetStatusText(), S("20 Rows (from 25)"));
    EXPECT_EQ(p.GetGrid()->GetRowCount(), 20);
    EXPECT_TRUE(p.GetButton(CTableDataDlg::IdReadTen)->isEnabled());
    EXPECT_EQ(host.texts[1], table);
    p.GetButton(CTableDataDlg::IdReadTen)->click();
    EXPECT_EQ(p.GetStatusText(), S("25 Rows (from 25)"));
    EXPECT_EQ(Cell(24, 0), S("25"));
    // Everything is read: no more paging.
    EXPECT_FALSE(p.GetButton(CTableDataDlg::IdReadTen)->isEnabled());
    EXPECT_FALSE(p.GetButton(CTableDataDlg::IdReadAll)->isEnabled());
    // The same object chosen again runs no statement: rows added meanwhile do not show.
    Exec(*connection.Database(), S("INSERT INTO %1 (id) VALUES (99)").arg(table));
    p.ShowSelection();
    EXPECT_EQ(p.GetGrid()->GetRowCount(), 25);
    // Refresh reads again.
    p.GetButton(CTableDataDlg::IdRefresh)->click();
    EXPECT_EQ(p.GetStatusText(), S("20 Rows (from 26)"));
}

TEST_P(TableDataPane, NullAndTheTextNullAreTold)
{
    const QString table = S("kq59_pane_null");
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), note VARCHAR(20)"));
    Exec(*connection.Database(),
         S("INSERT INTO %1 VALUES (1, NULL, '[Null]'), (2, 'Anna', ''), (3, '.0005', NULL)")
             .arg(table));
    Select(table, {S("id"), S("name"), S("note")});
    CTableDataDlg& p = Pane();
    p.ShowSelection();
    ASSERT_EQ(p.GetGrid()->GetRowCount(), 3);
    const RecordGridModel* m = p.GetGrid()->GetGridModel();
    EXPECT_EQ(m->GetItemKind(0, 1), KQRowCellKind::Null);
    EXPECT_EQ(m->GetItemKind(0, 2), KQRowCellKind::Text);
    EXPECT_EQ(Cell(0, 2), S("[Null]"));
    EXPECT_EQ(Cell(1, 2), S(""));
    EXPECT_EQ(Cell(2, 1), S(".0005"));
    EXPECT_EQ(p.GetStatusText(), S("3 Rows (from 3)"));
    if (dbms == "PostgreSQL")
        SaveScreenshot(&p, S("rows"));
}

TEST_P(TableDataPane, ReadAllOnTheReaderWithStopAndHide)
{
    const QString table = S("kq59_pane_all");
    constexpr int kRows = 20000;
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY"));
    Rows(table, kRows);
    Select(table, {S("id")});

    struct Case
    {
        const char* name;
        enum
        {
            ToTheEnd,
            Stop,
            Hide
        } action;
    };
    for (const Case& c : {Case{"to the end", Case::ToTheEnd}, Case{"stopped", Case::Stop},
                          Case{"hidden", Case::Hide}}) {
        SCOPED_TRACE(c.name);
        pane.reset();
        CTableDataDlg& p = Pane();
        p.ShowSelection();
        QSignalSpy finished(&p, &CTableDataDlg::readerFinished);
        p.GetButton(CTableDataDlg::IdReadAll)->click();
        EXPECT_TRUE(p.IsReading());
        EXPECT_FALSE(p.GetButton(CTableDataDlg::IdReadAll)->isEnabled());
        EXPECT_TRUE(p.GetButton(CTableDataDlg::IdStop)->isEnabled());
        if (c.action == Case::Stop) {
            p.GetButton(CTableDataDlg::IdStop)->click();
        } else if (c.action == Case::Hide) {
            p.hide();
            EXPECT_FALSE(p.IsReading());
            EXPECT_EQ(p.GetGrid()->GetRowCount(), 0);
            continue;
        }
        // A hang guard, not a timing.
        ASSERT_TRUE(finished.wait(60000) || finished.count() > 0);
        EXPECT_FALSE(p.IsReading());
        EXPECT_FALSE(p.GetButton(CTableDataDlg::IdStop)->isEnabled());
        const int held = p.GetGrid()->GetRowCount();
        if (c.action == Case::ToTheEnd) {
            ASSERT_EQ(held, kRows);
            EXPECT_EQ(p.GetStatusText(), S("20000 Rows (from 20000)"));
        } else {
            EXPECT_LE(held, kRows);
            EXPECT_EQ(p.GetStatusText(), S("%1 Rows (from 20000)").arg(held));
        }
        for (int r = 0; r < held; ++r)
            ASSERT_EQ(Cell(r, 0), QString::number(r + 1)) << r;
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(S("\n")).toStdString();
    }
}

TEST_P(TableDataPane, NoTableEmptiesAndDisablesTheGrid)
{
    const QString table = S("kq59_pane_kind");
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY"));
    Rows(table, 3);
    Select(table, {S("id")});
    CTableDataDlg& p = Pane();
    p.ShowSelection();
    ASSERT_EQ(p.GetGrid()->GetRowCount(), 3);
    for (const int kind : {KQ_OBJ_PROCEDURE, KQ_OBJ_TABLES, KQ_OBJ_DSN, KQ_OBJ_FIELD}) {
        SCOPED_TRACE(kind);
        Select(table, {S("id")}, kind);
        p.ShowSelection();
        EXPECT_EQ(p.GetGrid()->GetRowCount(), 0);
        EXPECT_EQ(p.GetGrid()->GetColumnCount(), 0);
        EXPECT_FALSE(p.GetGrid()->isEnabled());
        EXPECT_FALSE(p.GetButton(CTableDataDlg::IdReadAll)->isEnabled());
        EXPECT_TRUE(p.GetStatusText().isEmpty());
    }
}

TEST_P(TableDataPane, RefusedStatementShowsTheErrorAndEmptiesTheGrid)
{
    Select(S("kq59_pane_missing"), {S("id")});
    CTableDataDlg& p = Pane(); // showing the pane reads the selection
    ASSERT_EQ(boxes.captions, QStringList{S("VYM       SQL ERROR")});
    EXPECT_TRUE(boxes.texts.front().contains(S("Last command:'SELECT ")));
    EXPECT_EQ(p.GetGrid()->GetRowCount(), 0);
    EXPECT_EQ(p.GetGrid()->GetColumnCount(), 0);
    EXPECT_TRUE(p.GetStatusText().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Drivers, TableDataPane, testing::ValuesIn(TestDatabases()),
                         [](const testing::TestParamInfo<TestDbms>& info) {
                             return info.param.name;
                         });

} // namespace
