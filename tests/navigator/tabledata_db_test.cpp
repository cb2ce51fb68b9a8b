// The data grid pane offscreen on the three test drivers: the first 20 rows, +10, Read all Rows
// on the pane's reader with Stop, hiding during a read, a selection that is no table, and a
// statement the server refuses.

#include "../dbaccess/dbtestutil.h"
#include "drivertables.h"
#include "navpane.h"

#include "controls/elidedheader.h"
#include "controls/recordgridmodel.h"
#include "controls/recordlistctrl.h"
#include "controls/rowstore.h"
#include "dbaccess/schema/objectkinds.h"
#include "navigator/exportoptions.h"
#include "navigator/tabledatadlg.h"
#include "controls/kqmenu.h"
#include "core/settings/settings.h"
#include "core/statuspane.h"

#include "support/recordingboxes.h"
#include "support/recordingdesktop.h"
#include "support/recordingstatus.h"
#include "support/screenshot.h"
#include "support/serverclient.h"

#include "core/utf8text.h"
#include "dbaccess/rows/recordset.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <charconv>
#include <optional>

using namespace kqtest;

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

class TableDataPane : public navtest::DriverTables
{
protected:
    void TearDown() override
    {
        pane.reset();
        navtest::DriverTables::TearDown();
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
        host.selection = Table(table, fields, kind);
        if (!fields.isEmpty())
            host.selection.m_orderBy.Add(fields.front(), 0);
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

    navpane::Place place;
    navpane::Host host;
    RecordingBoxes boxes;
    std::unique_ptr<CTableDataDlg> pane;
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

// A table whose column names are longer than 80 pixels shows them whole while the pane has room,
// and the columns fill the grid's width.
TEST_P(TableDataPane, ColumnNamesShowWholeWhileThePaneHasRoom)
{
    const QString table = S("kq88_pane_widths");
    Make(table, S("customer_reference INTEGER, delivery_address VARCHAR(20)"));
    Exec(*connection.Database(), S("INSERT INTO %1 VALUES (1, 'x'), (2, 'y')").arg(table));
    Select(table, {S("customer_reference"), S("delivery_address")});
    CTableDataDlg& p = Pane();
    p.ShowSelection();
    CRecordListCtrl* grid = p.GetGrid();
    ASSERT_EQ(grid->GetColumnCount(), 2);
    for (int c = 0; c < 2; ++c)
        EXPECT_FALSE(KQHeaderTextElided(grid->horizontalHeader(), c)) << c;
    EXPECT_GE(grid->horizontalHeader()->length(), grid->viewport()->width() - 1);
    if (dbms == "SQLite")
        kqtest::SaveScreenshot(&p, S("readableColumns"));
}

// Save As: the rows as the grid holds them, with the stored options (here Space as delimiter
// and double quotes): a NULL against the text "[Null]", a timestamp that stays one field.
TEST_P(TableDataPane, SaveAsWritesTheRowsAsHeld)
{
    const QString table = S("kq59_pane_export");
    const QString stamp = dbms == "PostgreSQL" ? S("TIMESTAMP") : dbms == "MariaDB" ? S("DATETIME") : S("TIMESTAMP");
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), ts %1").arg(stamp));
    Exec(*connection.Database(),
         S("INSERT INTO %1 VALUES (1, NULL, '2024-01-31 10:11:12'), (2, '[Null]', NULL), "
           "(3, 'say \"hi\"', NULL)")
             .arg(table));
    ASSERT_TRUE(KQSetSettingInt(S("ComparProperties"), S("Save As Profile"), 0x63));
    Select(table, {S("id"), S("name"), S("ts")});
    CTableDataDlg& p = Pane();
    p.ShowSelection();
    ASSERT_EQ(p.GetGrid()->GetRowCount(), 3);
    EXPECT_EQ(p.GetExportFlags(), 0x63);

    RecordingDesktop desktop;
    const QString path = place.Folder() + S("/") + table;
    desktop.saveFileAnswer = path; // typed without the suffix
    RecordingStatusMessages messages;
    p.GetButton(CTableDataDlg::IdSaveAs)->click();
    EXPECT_EQ(desktop.saveSuffixAsked, QStringList{S("txt")});
    // The save says where the file went.
    EXPECT_EQ(messages.shown, QStringList{S("'%1' saved to %2.txt").arg(table, path)});
    QFile f(path + S(".txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << boxes.texts.join(S("\n")).toStdString();
    const QByteArray text = f.readAll();
    // Titles, then: the NULL as two qualifiers in the text column, the text "[Null]" as it is,
    // a quote doubled, the timestamp qualified because it holds the delimiter.
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_GE(lines.size(), 4) << text.constData();
    EXPECT_EQ(lines[0], QByteArray("\"id\" \"name\" \"ts\"\r"));
    EXPECT_TRUE(lines[1].startsWith("1 \"\" \"2024-01-31 10:11:12")) << lines[1].constData();
    EXPECT_EQ(lines[2], QByteArray("2 \"[Null]\" \r"));
    EXPECT_EQ(lines[3], QByteArray("3 \"say \"\"hi\"\"\" \r"));

    // The options menu shows the stored flags; its picture over the pane.
    p.GetButton(CTableDataDlg::IdOptions)->click();
    CKQMenu* menu = p.GetExportMenus()->GetMenu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    EXPECT_TRUE(menu->FindAction(6208)->isChecked());
    if (dbms == "PostgreSQL" && !qEnvironmentVariable("KQ_SCREENSHOT_DIR").isEmpty()) {
        // The pane and the popup where they are on the screen, in one picture.
        const QRect paneRect(p.mapToGlobal(QPoint(0, 0)), p.size());
        const QRect all = paneRect.united(menu->geometry());
        QPixmap picture(all.size());
        picture.fill(Qt::white);
        {
            QPainter painter(&picture);
            painter.drawPixmap(paneRect.topLeft() - all.topLeft(), p.grab());
            painter.drawPixmap(menu->geometry().topLeft() - all.topLeft(), menu->grab());
        }
        picture.save(qEnvironmentVariable("KQ_SCREENSHOT_DIR") +
                     S("/CTableDataDlg-exportmenu.png"));
    }
    menu->close();
}

// A double shows, and Save As writes, the shortest text that reads back as the double the table
// holds, checked against the server's own client (sqlite3 prints every digit in quote mode):
// SQLite's driver alone gives 15 digits ("0.3" for 0.1 + 0.2).
TEST_P(TableDataPane, DoublesShowAndSaveAsTheTableHoldsThem)
{
    const QString table = S("kq100_pane_doubles");
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY, d %1")
                    .arg(dbms == "PostgreSQL" ? S("DOUBLE PRECISION") : S("DOUBLE")));
    // The double of 0.1 + 0.2, the smallest and largest magnitudes, a whole number.
    Exec(*connection.Database(),
         S("INSERT INTO %1 VALUES (1, 0.30000000000000004), (2, 1.2345678901234567e-300), "
           "(3, 24.9), (4, -2.5e-5), (5, 1.7976931348623157e308), (6, 123456789012345678901.0), "
           "(7, 3.0)")
             .arg(table));
    const std::optional<QStringList> server = ServerClientRows(
        dbms, QString::fromStdString(GetParam().leftDsn), S("SELECT d FROM %1 ORDER BY id").arg(table));
    ASSERT_TRUE(server.has_value()) << "the server's client did not answer";
    ASSERT_EQ(server->size(), 7);
    // The shortest text of the double the server printed.
    QStringList expected;
    for (const QString& printed : *server) {
        const QByteArray digits = printed.toLatin1();
        double d = 0;
        const auto r = std::from_chars(digits.constData(), digits.constData() + digits.size(), d);
        ASSERT_TRUE(r.ec == std::errc() && r.ptr == digits.constData() + digits.size())
            << printed.toStdString();
        char shortest[32];
        expected << QString::fromLatin1(shortest,
                                        std::to_chars(shortest, shortest + sizeof shortest, d).ptr -
                                            shortest);
    }
    EXPECT_EQ(expected.value(0), S("0.30000000000000004"));

    // Save As without titles or qualifiers, ";" between the fields.
    ASSERT_TRUE(KQSetSettingInt(S("ComparProperties"), S("Save As Profile"), 0x08 | 0x20));
    Select(table, {S("id"), S("d")});
    CTableDataDlg& p = Pane();
    p.ShowSelection();
    ASSERT_EQ(p.GetGrid()->GetRowCount(), 7);
    QStringList shown;
    for (int row = 0; row < 7; ++row)
        shown << Cell(row, 1);
    EXPECT_EQ(shown, expected);
    if (dbms == "SQLite")
        kqtest::SaveScreenshot(&p, S("doubles"));

    RecordingDesktop desktop;
    const QString path = place.Folder() + S("/") + table + S(".txt");
    desktop.saveFileAnswer = path;
    p.GetButton(CTableDataDlg::IdSaveAs)->click();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << boxes.texts.join(S("\n")).toStdString();
    QStringList saved;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(S("\r\n"), Qt::SkipEmptyParts))
        saved << line.section(QLatin1Char(';'), 1);
    EXPECT_EQ(saved, expected);
}

// SQLite texts hold any bytes: a NUL and bytes that are no UTF-8 are shown, and written by Save
// As, as the table holds them (the server's HEX() of the value against the file's bytes).
TEST_P(TableDataPane, SqliteTextsWithANulOrBytesNoUtf8AreKeptWhole)
{
    if (dbms != "SQLite")
        GTEST_SKIP() << "only SQLite's texts hold any bytes";
    const QString table = S("kq113_pane_bytes");
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY, t TEXT"));
    const struct
    {
        const char* name;
        const char* value; // the SQL that stores it
    } cases[] = {
        {"a NUL inside", "'a' || char(0) || 'bcdefghijklmno'"},
        {"bytes no UTF-8", "CAST(X'61FF62C3' AS TEXT)"},
        {"a NUL and bytes no UTF-8", "CAST(X'00FF' AS TEXT) || 'z'"},
        {"a NUL alone", "char(0)"},
    };
    int id = 0;
    for (const auto& c : cases)
        Exec(*connection.Database(),
             S("INSERT INTO %1 VALUES (%2, %3)").arg(table).arg(++id).arg(S(c.value)));
    // The server's own bytes.
    QStringList hex;
    {
        KQRecordset rs(&connection);
        rs.Open(S("SELECT hex(t) FROM %1 ORDER BY id").arg(table));
        for (; !rs.IsEOF(); rs.MoveNext())
            hex << rs.GetValue(0).text();
    }
    ASSERT_EQ(hex.size(), 4);
    ASSERT_TRUE(KQSetSettingInt(S("ComparProperties"), S("Save As Profile"), 0x08 | 0x10));
    Select(table, {S("id"), S("t")});
    CTableDataDlg& p = Pane();
    p.ShowSelection();
    ASSERT_EQ(p.GetGrid()->GetRowCount(), 4);
    RecordingDesktop desktop;
    desktop.saveFileAnswer = place.Folder() + S("/") + table + S(".txt");
    p.GetButton(CTableDataDlg::IdSaveAs)->click();
    QFile f(desktop.saveFileAnswer);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << boxes.texts.join(S("\n")).toStdString();
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GE(lines.size(), 4);
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(cases[row].name);
        EXPECT_EQ(QString::fromLatin1(KQToUtf8Bytes(Cell(row, 1)).toHex().toUpper()), hex[row]);
        QByteArray line = lines[row];
        line.chop(1); // the CR
        EXPECT_EQ(QString::fromLatin1(line.mid(line.indexOf('\t') + 1).toHex().toUpper()), hex[row]);
    }
}

// One reader at a time across both sides: while one side reads all rows, the other side's ALL
// is disabled; the other side's own ALL starts its own reader once the first has ended.
TEST_P(TableDataPane, OneReaderAtATimeAcrossBothSides)
{
    const QString table = S("kq59_pane_sides");
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY"));
    Rows(table, 3000);
    Select(table, {S("id")});
    struct SideHost : navpane::Host
    {
        CTableDataDlg* OtherDataPane() const override { return other; }
        CTableDataDlg* other = nullptr;
    };
    SideHost leftHost, rightHost;
    leftHost.selection.CopyFrom(host.selection);
    rightHost.selection.CopyFrom(host.selection);
    CTableDataDlg left(&leftHost, 0);
    CTableDataDlg right(&rightHost, 1);
    leftHost.other = &right;
    rightHost.other = &left;
    for (CTableDataDlg* pane : {&left, &right}) {
        pane->resize(400, 300);
        pane->show();
    }
    ASSERT_TRUE(left.GetButton(CTableDataDlg::IdReadAll)->isEnabled());
    QSignalSpy rightDone(&right, &CTableDataDlg::readerFinished);
    right.GetButton(CTableDataDlg::IdReadAll)->click();
    EXPECT_TRUE(right.IsReading());
    EXPECT_FALSE(left.GetButton(CTableDataDlg::IdReadAll)->isEnabled());
    left.OnReadAll(); // a press that got through anyway starts nothing
    EXPECT_FALSE(left.IsReading());
    ASSERT_TRUE(rightDone.wait(60000) || rightDone.count() > 0);
    EXPECT_EQ(right.GetGrid()->GetRowCount(), 3000);
    EXPECT_TRUE(left.GetButton(CTableDataDlg::IdReadAll)->isEnabled());
    QSignalSpy leftDone(&left, &CTableDataDlg::readerFinished);
    left.GetButton(CTableDataDlg::IdReadAll)->click();
    EXPECT_TRUE(left.IsReading());
    EXPECT_FALSE(right.GetButton(CTableDataDlg::IdReadAll)->isEnabled());
    ASSERT_TRUE(leftDone.wait(60000) || leftDone.count() > 0);
    EXPECT_EQ(left.GetGrid()->GetRowCount(), 3000);
}

INSTANTIATE_TEST_SUITE_P(Drivers, TableDataPane, testing::ValuesIn(TestDatabases()),
                         [](const testing::TestParamInfo<TestDbms>& info) {
                             return info.param.name;
                         });

} // namespace
