// The data grid pane's record editing on the three test drivers: Delete by key or by all
// comparable columns behind a row count, New and Commit with the values read back, failures at
// the statement and at the commit, and the questions about pending records before the rows go.

#include "../dbaccess/dbtestutil.h"
#include "drivertables.h"
#include "navpane.h"

#include "controls/gridcelleditors.h"
#include "controls/recordgridmodel.h"
#include "controls/recordlistctrl.h"
#include "controls/rowstore.h"
#include "core/lists/rowmark.h"
#include "core/utf8text.h"
#include "core/settings/settings.h"
#include "dbaccess/connectionsettingnames.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/schema/objectkinds.h"
#include "navigator/tabledatadlg.h"
#include "platform/wintypes.h"
#include "sync/ui/databaseerrordlg.h"

#include "support/recordingdesktop.h"
#include "support/scriptedboxes.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace kqtest;

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Closes every database error dialog that shows and keeps its message.
class ErrorDialogs : public QObject
{
public:
    ErrorDialogs()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<CDatabaseErrorDlg*>(w); d && d->isVisible()) {
                    messages << d->MessageEdit()->toPlainText();
                    d->reject();
                }
        });
        m_timer.start();
    }
    QStringList messages;

private:
    QTimer m_timer;
};

class TableDataEdit : public navtest::DriverTables
{
protected:
    void SetUp() override
    {
        navtest::DriverTables::SetUp();
        if (HasFatalFailure())
            return;
        boxes.answer = [this](const ScriptedBoxes::Box& box) {
            if (box.text == S("Do you want to save the new record?"))
                return saveAnswer;
            if (box.text.startsWith(S("The selected record will be deleted")))
                return deleteAnswer;
            return int(kq::IDOK);
        };
    }
    void TearDown() override
    {
        pane.reset();
        navtest::DriverTables::TearDown();
    }
    void Run(const QString& sql) { Exec(*connection.Database(), sql); }
    // The fields in the navigator's order; the ones named in `off` are switched off.
    void Select(const QString& table, const QStringList& fields, const QStringList& off = {})
    {
        host.selection = Table(table, fields);
        for (KQTableField& field : host.selection.Fields())
            field.enabled = !off.contains(field.name);
    }
    CTableDataDlg& Pane()
    {
        if (!pane) {
            pane = std::make_unique<CTableDataDlg>(&host, 0);
            pane->resize(620, 360);
            pane->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        }
        return *pane;
    }
    // Shows the table with every row read.
    CTableDataDlg& ShowAll()
    {
        CTableDataDlg& p = Pane();
        p.ShowSelection();
        EXPECT_TRUE(p.GetLoader().AllRowsRead());
        return p;
    }
    RecordGridModel* Model() const { return pane->GetGrid()->GetGridModel(); }
    int RowWith(int column, const QString& text) const
    {
        for (int r = 0; r < Model()->GetRowCount(); ++r)
            if (Model()->GetItemText(r, column) == text)
                return r;
        return -1;
    }
    // The rows of a query, each as "a|b|..." with <null> for NULL and bytes in hexadecimal.
    QStringList Query(const QString& sql)
    {
        QStringList rows;
        KQRecordset rs(&connection);
        rs.Open(sql);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            QStringList cells;
            for (int c = 0; c < rs.GetODBCFieldCount(); ++c) {
                const KQValue v = rs.GetValue(c);
                cells << (v.isNull()     ? S("<null>")
                          : v.isBinary() ? QString::fromLatin1(v.bytes().toHex().toUpper())
                                         : v.text());
            }
            rows << cells.join(QLatin1Char('|'));
        }
        rs.Close();
        return rows;
    }
    // Focuses a row of the grid and presses Delete (the key, once all rows are read).
    void DeleteByKey(int row)
    {
        pane->GetGrid()->setCurrentIndex(Model()->index(row, 0));
        QTest::keyClick(pane->GetGrid(), Qt::Key_Delete);
    }
    // New, then the cells typed: the first through the cell editor New opens, the others into
    // the record's cells.
    int NewRecord(const QStringList& cells)
    {
        pane->GetButton(CTableDataDlg::IdNew)->click();
        const int row = pane->GetGrid()->GetSelectedRow();
        EXPECT_EQ(pane->GetGrid()->GetItemData(row), KQ_MARK_EDITING);
        CGridCellEdit* editor = pane->GetGrid()->GetCellEditor();
        EXPECT_NE(editor, nullptr);
        if (editor && !cells.isEmpty()) {
            QTest::keyClicks(editor, cells.front());
            pane->GetGrid()->EndEdit(editor);
        }
        for (int c = 1; c < cells.size(); ++c)
            Model()->SetItemText(row, c, cells.at(c));
        return row;
    }
    QString BinaryType() const
    {
        return dbms == "PostgreSQL" ? S("BYTEA") : dbms == "MariaDB" ? S("VARBINARY(16)") : S("BLOB");
    }
    // The bytes in hexadecimal, NULL kept.
    QString Hex(const QString& column) const
    {
        const QString hex = dbms == "PostgreSQL" ? S("UPPER(ENCODE(%1, 'hex'))").arg(column)
                                                 : S("UPPER(HEX(%1))").arg(column);
        return S("CASE WHEN %1 IS NULL THEN NULL ELSE %2 END").arg(column, hex);
    }

    navpane::Place place;
    navpane::Host host;
    ScriptedBoxes boxes;
    ErrorDialogs errors;
    int saveAnswer = kq::IDYES;
    int deleteAnswer = kq::IDYES;
    std::unique_ptr<CTableDataDlg> pane;
};

// Table shapes -> which rows a Delete leaves, and what it said.
TEST_P(TableDataEdit, DeleteHitsExactlyTheRowShownOrNone)
{
    const QString table = S("kq59_edit_del");
    const struct
    {
        const char* name;
        const char* columns;
        const char* rows;
        QStringList fields;
        QStringList off;
        int column;       // the column that finds the grid row to delete
        const char* cell; // its text
        const char* left; // the rows left, ordered
        const char* said; // a box or error dialog text that must appear ("" none)
    } cases[] = {
        {"primary key", "id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20)",
         "(1, 'a'), (2, 'a'), (3, 'c')", {S("id"), S("name")}, {}, 0, "2", "1|a,3|c", ""},
        {"composite key", "a INTEGER NOT NULL, b VARCHAR(10) NOT NULL, v VARCHAR(10), "
                          "PRIMARY KEY (a, b)",
         "(1, 'x', 'same'), (1, 'y', 'same'), (2, 'x', 'same')", {S("a"), S("b"), S("v")}, {}, 1,
         "y", "1|x|same,2|x|same", ""},
        {"key column switched off", "id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20)",
         "(1, 'a'), (2, 'b')", {S("id"), S("name")}, {S("id")}, 0, "b", "1|a", ""},
        {"key column switched off, values not unique",
         "id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20)", "(1, 'a'), (2, 'a')",
         {S("id"), S("name")}, {S("id")}, 0, "a", "1|a,2|a",
         "You have chosen to delete 1 row, but many rows will be affected."},
        // Every column compared: the copies cannot be told apart, one of them goes.
        {"no key, two equal rows", "id INTEGER, name VARCHAR(20)", "(1, 'a'), (1, 'a')",
         {S("id"), S("name")}, {}, 1, "a", "1|a", ""},
        {"no key, exact text", "id INTEGER, name VARCHAR(20)", "(1, '.0005'), (1, '0')",
         {S("id"), S("name")}, {}, 1, ".0005", "1|0", ""},
        // A double is read as the text that names it, and compared.
        {"no key, doubles", "id INTEGER, v DOUBLE PRECISION", "(1, 0.1), (1, 0.2)",
         {S("id"), S("v")}, {}, 1, "0.2", "1|0.1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.boxes.clear();
        errors.messages.clear();
        pane.reset();
        Make(table, S(c.columns));
        Run(S("INSERT INTO %1 VALUES %2").arg(table, S(c.rows)));
        Select(table, c.fields, c.off);
        ShowAll();
        const int row = RowWith(c.column, S(c.cell));
        ASSERT_GE(row, 0);
        DeleteByKey(row);
        QTest::qWait(20);
        QStringList order;
        for (const QString& f : c.fields)
            order << f;
        EXPECT_EQ(Query(S("SELECT %1 FROM %2 ORDER BY %1").arg(order.join(S(", ")), table))
                      .join(QLatin1Char(',')),
                  S(c.left));
        const bool deleted = QString::fromUtf8(c.said).isEmpty();
        EXPECT_EQ(pane->GetGrid()->GetItemData(row), deleted ? KQ_MARK_DELETED : 0);
        if (!deleted) {
            EXPECT_TRUE(boxes.Texts().contains(S(c.said)) ||
                        errors.messages.join(QLatin1Char('\n')).contains(S(c.said)))
                << boxes.Texts().join(S(" / ")).toStdString();
        }
    }
}

// Delete in the window finds the row shown and no other: a view's rows alike in every column
// it shows are different rows of its table and are refused as several; a numeric's 1.5 and
// 1.50 are two rows; a uuid key or a jsonb value is found without a collation.
TEST_P(TableDataEdit, DeleteFindsOnlyTheRowShown)
{
    const QString table = S("kq75_edit_rows");
    const QString view = S("kq75_edit_view");
    const struct
    {
        const char* name;
        const char* dbms;    // "" every one
        const char* columns; // of the table
        const char* rows;
        const char* view;   // the view shown over the table ("" the table is shown)
        QStringList fields; // of the object shown
        const char* cell;   // the first column's text of the row deleted
        int which;          // which of the rows with that text (0 the first)
        const char* render; // the table's rows as the server renders them
        const char* left;   // ... afterwards
        const char* said;   // a box that must appear ("" none: the row goes)
    } cases[] = {
        {"view of two alike", "", "id INTEGER, name VARCHAR(20)",
         "(1, 'Ann'), (2, 'Ann'), (3, 'Bob')", "SELECT name FROM kq75_edit_rows", {S("name")},
         "Ann", 1, "id", "1,2,3",
         "You have chosen to delete 1 row, but many rows will be affected."},
        {"numeric by its digits", "PostgreSQL", "v NUMERIC", "(1.5), (1.50)", "", {S("v")},
         "1.50", 0, "v::text", "1.5", ""},
        {"numeric by its digits, other order", "PostgreSQL", "v NUMERIC", "(1.50), (1.5)", "",
         {S("v")}, "1.5", 0, "v::text", "1.50", ""},
        {"uuid key", "PostgreSQL", "u UUID PRIMARY KEY, n INTEGER",
         "('00000000-0000-0000-0000-000000000001', 1), "
         "('00000000-0000-0000-0000-000000000002', 1)",
         "", {S("u"), S("n")}, "00000000-0000-0000-0000-000000000002", 0, "u::text",
         "00000000-0000-0000-0000-000000000001", ""},
        {"jsonb without key", "PostgreSQL", "j JSONB", "('{\"a\": 1}'), ('{\"a\": 1.0}')", "",
         {S("j")}, "{\"a\": 1.0}", 0, "j::text", "{\"a\": 1}", ""},
    };
    for (const auto& c : cases) {
        if (*c.dbms && dbms != c.dbms)
            continue;
        SCOPED_TRACE(c.name);
        boxes.boxes.clear();
        errors.messages.clear();
        pane.reset();
        ExecQuiet(*connection.Database(), S("DROP VIEW ") + view);
        Make(table, S(c.columns));
        Run(S("INSERT INTO %1 VALUES %2").arg(table, S(c.rows)));
        const bool viewShown = *c.view != 0;
        if (viewShown)
            Run(S("CREATE VIEW %1 AS %2").arg(view, S(c.view)));
        host.selection = Table(viewShown ? view : table, c.fields,
                               viewShown ? KQ_OBJ_VIEW : KQ_OBJ_TABLE);
        ShowAll();
        int row = -1;
        for (int r = 0, seen = 0; r < Model()->GetRowCount() && row < 0; ++r)
            if (Model()->GetItemText(r, 0) == S(c.cell) && seen++ == c.which)
                row = r;
        ASSERT_GE(row, 0);
        DeleteByKey(row);
        QTest::qWait(20);
        const QString render = S(c.render);
        EXPECT_EQ(
            Query(S("SELECT %1 FROM %2 ORDER BY %1").arg(render, table)).join(QLatin1Char(',')),
            S(c.left))
            << errors.messages.join(S(" / ")).toStdString();
        const bool deleted = QString::fromUtf8(c.said).isEmpty();
        EXPECT_EQ(pane->GetGrid()->GetItemData(row), deleted ? KQ_MARK_DELETED : 0);
        EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(S(" / ")).toStdString();
        if (!deleted) {
            EXPECT_TRUE(boxes.Texts().contains(S(c.said)))
                << boxes.Texts().join(S(" / ")).toStdString();
        }
        pane.reset();
        if (viewShown)
            Run(S("DROP VIEW ") + view);
    }
}

// A row deleted from the table stays in the grid, marked, but Save As leaves it out, and so it
// does new records not written to the table: the file holds the rows that are in the table.
TEST_P(TableDataEdit, SaveAsLeavesOutTheRowsDeleted)
{
    const QString table = S("kq59_edit_save");
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20)"));
    Run(S("INSERT INTO %1 VALUES (1, 'kept'), (2, 'gone'), (3, 'also kept')").arg(table));
    ASSERT_TRUE(KQSetSettingInt(S("ComparProperties"), S("Save As Profile"), 67)); // , and "
    Select(table, {S("id"), S("name")});
    CTableDataDlg& p = ShowAll();
    const int row = RowWith(0, S("2"));
    ASSERT_GE(row, 0);
    DeleteByKey(row);
    ASSERT_EQ(p.GetGrid()->GetItemData(row), KQ_MARK_DELETED);
    ASSERT_EQ(Query(S("SELECT id FROM %1 ORDER BY id").arg(table)), (QStringList{S("1"), S("3")}));
    if (dbms == "SQLite")
        SaveScreenshot(&p, S("row-deleted"));

    // Two new records that are not in the table either: one whose INSERT failed (a duplicate
    // key), one not written yet.
    const int failed = NewRecord({S("3"), S("duplicate")});
    p.GetButton(CTableDataDlg::IdCommit)->click();
    QTest::qWait(20);
    ASSERT_EQ(p.GetGrid()->GetItemData(failed), KQ_MARK_EDITING);
    ASSERT_EQ(errors.messages.size(), 1);
    saveAnswer = kq::IDCANCEL; // New asks about the failed one first: it stays
    const int pending = NewRecord({S("9"), S("not yet")});
    ASSERT_EQ(p.GetGrid()->GetItemData(pending), KQ_MARK_EDITING);
    ASSERT_EQ(p.GetLedger().Pending().size(), 2u);

    RecordingDesktop desktop;
    desktop.saveFileAnswer = place.Folder() + S("/") + table + S(".txt");
    p.GetButton(CTableDataDlg::IdSaveAs)->click();
    QFile f(desktop.saveFileAnswer);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << boxes.Texts().join(S("\n")).toStdString();
    QStringList lines = QString::fromUtf8(f.readAll()).split(S("\r\n"), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    lines.removeFirst(); // the titles
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (QStringList{S("1,\"kept\""), S("3,\"also kept\"")}));
}

TEST_P(TableDataEdit, DeleteOfARowGoneOrNotComparableFindsNothing)
{
    const QString table = S("kq59_edit_gone");
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20)"));
    Run(S("INSERT INTO %1 VALUES (1, 'a'), (2, 'b')").arg(table));
    Select(table, {S("id"), S("name")});
    ShowAll();
    // Deleted by a second connection behind the pane's back.
    KQConnection other;
    ASSERT_EQ(other.Open(QString::fromStdString(GetParam().leftDsn)), 1);
    Exec(*other.Database(), S("DELETE FROM %1 WHERE id = 2").arg(table));
    other.Close();
    DeleteByKey(1);
    QTest::qWait(20);
    EXPECT_EQ(pane->GetGrid()->GetItemData(1), 0);
    EXPECT_EQ(Query(S("SELECT id FROM %1").arg(table)), QStringList{S("1")});
    ASSERT_EQ(errors.messages.size(), 1);

    // Bytes alone and no key: nothing can find the row.
    const QString real = S("kq59_edit_real");
    Make(real, S("v ") + BinaryType());
    Run(S("INSERT INTO %1 VALUES (%2)")
            .arg(real, dbms == "PostgreSQL" ? S("decode('01', 'hex')") : S("X'01'")));
    Select(real, {S("v")});
    pane.reset();
    errors.messages.clear();
    ShowAll();
    DeleteByKey(0);
    QTest::qWait(20);
    EXPECT_EQ(Query(S("SELECT COUNT(*) FROM %1").arg(real)), QStringList{S("1")});
    EXPECT_EQ(pane->GetGrid()->GetItemData(0), 0);
}

// A row another session changed after the grid read it is not deleted: changed before the row
// count, the count finds no row; changed after it, the DELETE finds none and nothing is kept. A
// change of another row does not stop the Delete.
TEST_P(TableDataEdit, DeleteOfARowChangedMeanwhileFindsNothing)
{
    const QString table = S("kq59_edit_changed");
    const struct
    {
        const char* name;
        const char* change; // the other session's statement
        bool afterCount;
        const char* left; // the rows left, by id
        bool refused;     // the error is shown, nothing deleted
    } cases[] = {
        {"before the count", "UPDATE %1 SET v = 999 WHERE id = 1", false, "1|999,2|200", true},
        {"after the count", "UPDATE %1 SET v = 999 WHERE id = 1", true, "1|999,2|200", true},
        {"another row", "UPDATE %1 SET v = 999 WHERE id = 2", false, "2|999", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errors.messages.clear();
        pane.reset();
        Make(table, S("id INTEGER NOT NULL PRIMARY KEY, v INTEGER"));
        Run(S("INSERT INTO %1 VALUES (1, 100), (2, 200)").arg(table));
        Select(table, {S("id"), S("v")});
        ShowAll();
        const auto change = [&] {
            KQConnection other;
            ASSERT_EQ(other.Open(QString::fromStdString(GetParam().leftDsn)), 1);
            Exec(*other.Database(), S(c.change).arg(table));
        };
        if (c.afterCount)
            pane->SetDeleteAfterCount(change);
        else
            change();
        const int row = RowWith(0, S("1"));
        ASSERT_GE(row, 0);
        DeleteByKey(row);
        QTest::qWait(20);
        EXPECT_EQ(Query(S("SELECT id, v FROM %1 ORDER BY id").arg(table)).join(QLatin1Char(',')),
                  S(c.left));
        EXPECT_EQ(pane->GetGrid()->GetItemData(row), c.refused ? 0 : KQ_MARK_DELETED);
        const QString refusal =
            S("Database operation ERROR: Application can not execute this change");
        EXPECT_EQ(errors.messages, c.refused ? QStringList{refusal} : QStringList())
            << errors.messages.join(S(" / ")).toStdString();
        pane->SetDeleteAfterCount(nullptr);
    }
}

// A refused Delete on a MariaDB table without transactions: the rollback cannot undo the
// DELETE, and the error says that what the statement changed stays.
TEST_P(TableDataEdit, RefusedDeleteOnATableWithoutTransactionsSaysWhatStays)
{
    if (dbms != "MariaDB")
        GTEST_SKIP() << "only MariaDB has tables without transactions";
    const QString table = S("kq59_edit_myisam");
    Make(table, S("id INTEGER, v INTEGER"));
    Run(S("ALTER TABLE %1 ENGINE=MyISAM").arg(table));
    Run(S("INSERT INTO %1 VALUES (1, 100), (2, 200)").arg(table));
    Select(table, {S("id"), S("v")});
    ShowAll();
    // A row alike the one being deleted arrives after the count: the DELETE takes both.
    pane->SetDeleteAfterCount([&] {
        KQConnection other;
        ASSERT_EQ(other.Open(QString::fromStdString(GetParam().leftDsn)), 1);
        Exec(*other.Database(), S("INSERT INTO %1 VALUES (1, 100)").arg(table));
    });
    const int row = RowWith(0, S("1"));
    ASSERT_GE(row, 0);
    DeleteByKey(row);
    QTest::qWait(20);
    pane->SetDeleteAfterCount(nullptr);
    EXPECT_EQ(Query(S("SELECT id, v FROM %1 ORDER BY id").arg(table)).join(QLatin1Char(',')),
              S("2|200"));
    EXPECT_EQ(pane->GetGrid()->GetItemData(row), 0);
    EXPECT_EQ(errors.messages,
              QStringList{S("Database operation ERROR: Application can not execute this change"
                            "\nThe table keeps each change at once: what the statement "
                            "changed stays in it. Refresh shows what the table holds.")})
        << errors.messages.join(S(" / ")).toStdString();
    // The status line counts the two rows the DELETE took, as the table read back shows.
    EXPECT_TRUE(pane->GetStatusText().endsWith(
        S("; Delete failed: 2 of 1 rows stand; the table keeps what the statement changed")))
        << pane->GetStatusText().toStdString();
}

TEST_P(TableDataEdit, DeleteKeyBeforeAllRowsAreReadOnlyTells)
{
    const QString table = S("kq59_edit_early");
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY"));
    Run(S("INSERT INTO %1 VALUES (1)").arg(table));
    for (int step = 1; step < 30; step *= 2)
        Run(S("INSERT INTO %1 SELECT id + %2 FROM %1 WHERE id + %2 <= 30").arg(table).arg(step));
    Select(table, {S("id")});
    CTableDataDlg& p = Pane();
    p.ShowSelection();
    EXPECT_FALSE(p.GetButton(CTableDataDlg::IdNew)->isEnabled());
    EXPECT_FALSE(p.GetButton(CTableDataDlg::IdDelete)->isEnabled());
    DeleteByKey(0);
    EXPECT_EQ(boxes.Texts(),
              QStringList{S("For removal of the marked, row all rows should be read up to the end")});
    EXPECT_EQ(Query(S("SELECT COUNT(*) FROM %1").arg(table)), QStringList{S("30")});
}

// New and Commit: the typed values read back exactly; failures keep the record pending.
TEST_P(TableDataEdit, NewRecordsAreInsertedAsTyped)
{
    const QString table = S("kq59_edit_new");
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(40), note VARCHAR(20), b %1")
                    .arg(BinaryType()));
    Run(S("INSERT INTO %1 (id, name) VALUES (1, 'first')").arg(table));
    Select(table, {S("id"), S("name"), S("note"), S("b")});
    const struct
    {
        const char* name;
        QStringList cells;
        bool inserted;
        const char* readBack; // id|name|note|hex(b)
        const char* said;
    } cases[] = {
        {"empty cells are NULL", {S("2"), S(""), S(""), S("")}, true, "2|<null>|<null>|<null>", ""},
        {"quote and a non-BMP character", {S("3"), S("O'Brien \xF0\x9F\x98\x80"), S("x"), S("")},
         true, "3|O'Brien \xF0\x9F\x98\x80|x|<null>", ""},
        {"hexadecimal bytes", {S("4"), S("h"), S(""), S("00ff10")}, true, "4|h|<null>|00FF10", ""},
        {"bytes that are not hexadecimal", {S("5"), S("bad"), S(""), S("zz")}, false, "",
         "The value of column b is not hexadecimal."},
        {"a duplicate key", {S("1"), S("again"), S(""), S("")}, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pane.reset();
        boxes.boxes.clear();
        errors.messages.clear();
        CTableDataDlg& p = ShowAll();
        ASSERT_TRUE(p.GetButton(CTableDataDlg::IdNew)->isEnabled());
        const int row = NewRecord(c.cells);
        EXPECT_TRUE(p.GetButton(CTableDataDlg::IdCommit)->isEnabled());
        if (std::string(c.name) == "hexadecimal bytes" && dbms == "PostgreSQL")
            SaveScreenshot(&p, S("newrecord"));
        p.GetButton(CTableDataDlg::IdCommit)->click();
        QTest::qWait(20);
        EXPECT_EQ(pane->GetGrid()->GetItemData(row), c.inserted ? 0 : KQ_MARK_EDITING)
            << errors.messages.join(S(" / ")).toStdString() << " boxes "
            << boxes.Texts().join(S(" / ")).toStdString();
        EXPECT_EQ(p.GetLedger().IsPending(row), !c.inserted);
        EXPECT_EQ(p.GetButton(CTableDataDlg::IdCommit)->isEnabled(), !c.inserted);
        if (c.inserted) {
            EXPECT_EQ(Query(S("SELECT id, name, note, %1 FROM %2 WHERE id = %3")
                                .arg(Hex(S("b")), table, c.cells.front())),
                      QStringList{S(c.readBack)});
            EXPECT_TRUE(p.GetStatusText().endsWith(S("; Insert finished: 1 row stands")))
                << p.GetStatusText().toStdString();
            // The empty cells are NULL now in the grid too.
            EXPECT_EQ(Model()->GetItemKind(row, 2),
                      c.cells.at(2).isEmpty() ? KQRowCellKind::Null : KQRowCellKind::Text);
        } else {
            EXPECT_EQ(errors.messages.size(), 1);
            if (*c.said) {
                EXPECT_TRUE(errors.messages.value(0).contains(S(c.said)))
                    << errors.messages.value(0).toStdString();
            } else {
                // Refused by the server: rolled back, and the status line says so.
                EXPECT_TRUE(p.GetStatusText().endsWith(
                    S("; Insert failed: 0 of 1 rows stand; the table is as it was")))
                    << p.GetStatusText().toStdString();
            }
        }
    }
    EXPECT_EQ(Query(S("SELECT COUNT(*) FROM %1").arg(table)), QStringList{S("4")});
}

// A new record's empty cells take the columns' defaults (a generated key, a NOT NULL column's
// default), and the grid then shows the row as the table holds it, as a fresh read shows it.
TEST_P(TableDataEdit, NewRecordTakesTheDefaultsAndShowsTheRowAsStored)
{
    const QString table = S("kq100_edit_default");
    const QString key = dbms == "PostgreSQL" ? S("id SERIAL PRIMARY KEY")
                        : dbms == "MariaDB"  ? S("id INTEGER NOT NULL AUTO_INCREMENT PRIMARY KEY")
                                             : S("id INTEGER PRIMARY KEY");
    Make(table, key + S(", t VARCHAR(10) NOT NULL DEFAULT 'dflt', n INTEGER, "
                        "amount DECIMAL(6,2) DEFAULT 1.5, note VARCHAR(10)"));
    Select(table, {S("id"), S("t"), S("n"), S("amount"), S("note")});
    const struct
    {
        const char* name;
        QStringList cells; // id, t, n, amount, note as typed
        const char* stored; // id|t|n|amount|note in the table afterwards
    } cases[] = {
        {"every cell empty: a row of defaults", {S(""), S(""), S(""), S(""), S("")},
         "1|dflt|<null>|1.50|<null>"},
        {"the key generated, a value typed", {S(""), S(""), S("7"), S(""), S("x")},
         "2|dflt|7|1.50|x"},
        {"every cell typed", {S("10"), S("mine"), S("8"), S("2.25"), S("y")},
         "10|mine|8|2.25|y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pane.reset();
        errors.messages.clear();
        saveAnswer = kq::IDYES;
        CTableDataDlg& p = ShowAll();
        const int row = NewRecord(c.cells);
        p.GetButton(CTableDataDlg::IdCommit)->click();
        QTest::qWait(20);
        ASSERT_EQ(pane->GetGrid()->GetItemData(row), 0)
            << errors.messages.join(S(" / ")).toStdString();
        const QString id = QString::fromUtf8(c.stored).section(QLatin1Char('|'), 0, 0);
        EXPECT_EQ(Query(S("SELECT id, t, n, %1, note FROM %2 WHERE id = %3")
                            .arg(dbms == "SQLite"       ? S("printf('%.2f', amount)")
                                 : dbms == "MariaDB" ? S("CAST(amount AS CHAR)")
                                                     : S("amount::text"),
                                 table, id)),
                  QStringList{S(c.stored)});
        // The row as the grid shows it now is the row a fresh read shows.
        QStringList shown;
        QList<KQRowCellKind> kinds;
        for (int column = 0; column < 5; ++column) {
            shown << Model()->GetItemText(row, column);
            kinds << Model()->GetItemKind(row, column);
        }
        if (std::string(c.name) == "the key generated, a value typed")
            SaveScreenshot(&p, S("newrecord-stored-%1").arg(QString::fromStdString(dbms)));
        p.GetButton(CTableDataDlg::IdRefresh)->click();
        const int again = RowWith(0, id);
        ASSERT_GE(again, 0);
        for (int column = 0; column < 5; ++column) {
            EXPECT_EQ(shown.value(column), Model()->GetItemText(again, column)) << column;
            EXPECT_EQ(kinds.value(column), Model()->GetItemKind(again, column)) << column;
        }
        EXPECT_EQ(shown.value(1), c.cells.at(1).isEmpty() ? S("dflt") : c.cells.at(1));
    }
}

// SQLite texts hold any bytes: a row without a key whose text holds a NUL, or bytes that are no
// UTF-8, is deleted by that text whole, and the row whose text only begins alike stays.
TEST_P(TableDataEdit, SqliteTextsWithANulOrBytesNoUtf8FindTheirRow)
{
    if (dbms != "SQLite")
        GTEST_SKIP() << "only SQLite's texts hold any bytes";
    const QString table = S("kq113_edit_bytes");
    const struct
    {
        const char* name;
        const char* rows;    // hex(t) of the row deleted first, then the other
        const char* deleted; // hex of the row deleted
    } cases[] = {
        {"a NUL inside", "CAST(X'610062' AS TEXT)|CAST(X'61' AS TEXT)", "610062"},
        {"bytes no UTF-8", "CAST(X'61FF62C3' AS TEXT)|CAST(X'61' AS TEXT)", "61FF62C3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pane.reset();
        errors.messages.clear();
        Make(table, S("n INTEGER, t TEXT"));
        for (const QString& value : S(c.rows).split(QLatin1Char('|')))
            Run(S("INSERT INTO %1 VALUES (1, %2)").arg(table, value));
        Select(table, {S("n"), S("t")});
        ShowAll();
        int row = -1;
        for (int r = 0; r < Model()->GetRowCount(); ++r)
            if (QString::fromLatin1(KQToUtf8Bytes(Model()->GetItemText(r, 1)).toHex().toUpper()) ==
                S(c.deleted))
                row = r;
        ASSERT_GE(row, 0);
        DeleteByKey(row);
        QTest::qWait(20);
        EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(S(" / ")).toStdString();
        EXPECT_EQ(Query(S("SELECT hex(t) FROM %1").arg(table)), QStringList{S("61")});
    }
}

// A new record is read back by what identifies it (the row id where the table has one under a
// name no column takes, else the key), or keeps its typed values where nothing identifies it;
// a record stored is kept whether it could be read back or not. Checked from a second session,
// and by a Delete of the new record at once.
TEST_P(TableDataEdit, NewRecordIsReadBackByWhatIdentifiesIt)
{
    const QString table = S("kq113_new_id");
    const QString view = S("kq113_new_view");
    const struct
    {
        const char* name;
        const char* dbms;
        const char* ddl;  // statements a line each: %1 the table, %2 the view
        bool viaView;     // New on the view, the rows checked in the table
        const char* shown; // the new record's cells afterwards
        const char* stored; // the table's rows afterwards, by the first column
    } cases[] = {
        {"without rowid", "SQLite",
         "CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, name TEXT) WITHOUT ROWID", false,
         "5|new", "2|old,5|new"},
        {"a column named rowid", "SQLite", "CREATE TABLE %1 (rowid INTEGER, name TEXT)", false,
         "5|new", "2|old,5|new"},
        {"columns named rowid, _rowid_ and oid", "SQLite",
         "CREATE TABLE %1 (rowid INTEGER PRIMARY KEY, _rowid_ TEXT, oid TEXT)", false,
         "5|new|<null>", "2|old|<null>,5|new|<null>"},
        {"a view with an INSTEAD OF trigger", "SQLite",
         "CREATE TABLE %1 (id INTEGER, name TEXT)\n"
         "CREATE VIEW %2 AS SELECT id, name FROM %1\n"
         "CREATE TRIGGER kq113_new_trigger INSTEAD OF INSERT ON %2 BEGIN "
         "INSERT INTO %1 VALUES (NEW.id, NEW.name); END",
         true, "5|new", "2|old,5|new"},
        {"a view with a DO INSTEAD rule", "PostgreSQL",
         "CREATE TABLE %1 (id INTEGER, name TEXT)\n"
         "CREATE VIEW %2 AS SELECT id, name FROM %1\n"
         "CREATE RULE kq113_new_rule AS ON INSERT TO %2 DO INSTEAD "
         "INSERT INTO %1 VALUES (NEW.id, NEW.name)",
         true, "5|new", "2|old,5|new"},
    };
    int tried = 0;
    for (const auto& c : cases) {
        if (dbms != c.dbms)
            continue;
        ++tried;
        SCOPED_TRACE(c.name);
        pane.reset();
        errors.messages.clear();
        ExecQuiet(*connection.Database(), S("DROP VIEW ") + view);
        ExecQuiet(*connection.Database(), S("DROP TABLE ") + table);
        for (const QString& statement : S(c.ddl).arg(table, view).split(QLatin1Char('\n')))
            Run(statement);
        made << table;
        KQRecordset columns(&connection);
        columns.Open(S("SELECT * FROM %1 WHERE 1 = 0").arg(table));
        QStringList fields;
        for (int i = 0; i < columns.GetODBCFieldCount(); ++i) {
            KQFieldInfo info;
            columns.GetODBCFieldInfo(i, info);
            fields << info.m_strName;
        }
        columns.Close();
        Run(S("INSERT INTO %1 (%2, %3) VALUES (2, 'old')").arg(table, fields[0], fields[1]));
        host.selection = Table(c.viaView ? view : table, fields.mid(0, c.viaView ? 2 : 3),
                               c.viaView ? KQ_OBJ_VIEW : KQ_OBJ_TABLE);
        CTableDataDlg& p = ShowAll();
        const int row = NewRecord({S("5"), S("new")});
        p.GetButton(CTableDataDlg::IdCommit)->click();
        QTest::qWait(20);
        EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(S(" / ")).toStdString();
        EXPECT_EQ(pane->GetGrid()->GetItemData(row), 0);
        QStringList shown;
        for (int column = 0; column < Model()->GetColumnCount(); ++column)
            shown << (Model()->GetItemKind(row, column) == KQRowCellKind::Null
                          ? S("<null>")
                          : Model()->GetItemText(row, column));
        EXPECT_EQ(shown.join(QLatin1Char('|')), S(c.shown));
        const QString order = fields.mid(0, c.viaView ? 2 : 3).join(S(", "));
        KQConnection second;
        ASSERT_EQ(second.Open(QString::fromStdString(GetParam().leftDsn)), 1);
        const auto stored = [&] {
            QStringList rows;
            KQRecordset rs(&second);
            rs.Open(S("SELECT %1 FROM %2 ORDER BY 1").arg(order, table));
            for (; !rs.IsEOF(); rs.MoveNext()) {
                QStringList cells;
                for (int i = 0; i < rs.GetODBCFieldCount(); ++i)
                    cells << (rs.GetValue(i).isNull() ? S("<null>") : rs.GetValue(i).text());
                rows << cells.join(QLatin1Char('|'));
            }
            return rows.join(QLatin1Char(','));
        };
        EXPECT_EQ(stored(), S(c.stored));
        // Deleted at once, the new record goes and no other.
        if (!c.viaView) {
            DeleteByKey(row);
            QTest::qWait(20);
            EXPECT_EQ(stored(), QString::fromUtf8(c.stored).section(QLatin1Char(','), 0, 0));
        }
        pane.reset();
        ExecQuiet(*connection.Database(), S("DROP VIEW ") + view);
    }
    if (tried == 0)
        GTEST_SKIP() << "no case for " << dbms;
}

// A PostgreSQL date keeps its era and a zoned time its offset in the grid, in Save As and in a
// Delete (a table without a key: the value itself finds the row), in a session whose zone has
// summer time: the two instants of the repeated autumn hour are two rows. Shown as the session's
// own ::text; what is left checked from a second session in UTC.
TEST_P(TableDataEdit, DatesAndZonedTimesKeepTheirEraAndOffset)
{
    if (dbms != "PostgreSQL")
        GTEST_SKIP() << "eras and offsets the driver drops are PostgreSQL's";
    const QString table = S("kq113_era");
    const struct
    {
        const char* name;
        const char* type;
        const char* rows;
        const char* deleted; // the cell of the row deleted
        const char* left;    // the other row's text in UTC
    } cases[] = {
        {"a date before Christ", "DATE", "('0044-03-15'), ('0044-03-15 BC')", "0044-03-15 BC",
         "0044-03-15"},
        {"the earlier instant of the repeated hour", "TIMESTAMPTZ",
         "('2024-10-27 02:30:00+01'), ('2024-10-27 02:30:00+02')", "2024-10-27 02:30:00+02",
         "2024-10-27 01:30:00+00"},
        {"the later instant of the repeated hour", "TIMESTAMPTZ",
         "('2024-10-27 02:30:00+01'), ('2024-10-27 02:30:00+02')", "2024-10-27 02:30:00+01",
         "2024-10-27 00:30:00+00"},
        {"a time with its zone", "TIMETZ", "('10:00:00+01'), ('10:00:00+02')", "10:00:00+02",
         "10:00:00+01"},
    };
    ASSERT_TRUE(KQSetSettingInt(S("ComparProperties"), S("Save As Profile"), 0x08 | 0x20));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pane.reset();
        errors.messages.clear();
        Make(table, S("v %1, n INTEGER").arg(S(c.type)));
        Run(S("INSERT INTO %1 (v) VALUES %2").arg(table, S(c.rows)));
        Run(S("SET TIME ZONE 'Europe/Berlin'"));
        // Ordered by the values, not by their texts.
        const QStringList server = Query(S("SELECT v::text AS t FROM %1 ORDER BY v").arg(table));
        Select(table, {S("v"), S("n")});
        host.selection.m_orderBy.Add(S("v"), 0);
        CTableDataDlg& p = ShowAll();
        QStringList shown;
        for (int row = 0; row < Model()->GetRowCount(); ++row)
            shown << Model()->GetItemText(row, 0);
        EXPECT_EQ(shown, server);

        RecordingDesktop desktop;
        desktop.saveFileAnswer = place.Folder() + S("/") + table + S(".txt");
        p.GetButton(CTableDataDlg::IdSaveAs)->click();
        QFile f(desktop.saveFileAnswer);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QStringList saved;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(S("\r\n"), Qt::SkipEmptyParts))
            saved << line.section(QLatin1Char(';'), 0, 0);
        EXPECT_EQ(saved, server);

        const int row = RowWith(0, S(c.deleted));
        ASSERT_GE(row, 0);
        DeleteByKey(row);
        QTest::qWait(20);
        EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(S(" / ")).toStdString();
        EXPECT_EQ(pane->GetGrid()->GetItemData(row), KQ_MARK_DELETED);
        KQConnection second;
        ASSERT_EQ(second.Open(QString::fromStdString(GetParam().leftDsn)), 1);
        KQRecordset rs(&second);
        rs.Open(S("SELECT v::text FROM %1").arg(table));
        QStringList left;
        for (; !rs.IsEOF(); rs.MoveNext())
            left << rs.GetValue(0).text();
        EXPECT_EQ(left, QStringList{S(c.left)});
        Run(S("SET TIME ZONE 'UTC'"));
    }
}

// Delete on a virtual table says that a virtual table cannot be changed, whether its rows are
// all read or not.
TEST_P(TableDataEdit, DeleteOnAVirtualTableSaysItCannotBeChanged)
{
    const QString table = S("kq100_edit_virtual");
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY"));
    Run(S("INSERT INTO %1 VALUES (1), (2)").arg(table));
    ASSERT_TRUE(KQSetConSettingString(kqcon::CustomTableSection(QString::fromStdString(GetParam().leftDsn)),
                                      S("kq100_vt"), S("SELECT id FROM %1").arg(table)));
    host.selection = Table(S("kq100_vt"), {S("id")}, KQ_OBJ_VIRTUALTABLE);
    CTableDataDlg& p = Pane();
    p.ShowSelection();
    ASSERT_EQ(p.GetGrid()->GetRowCount(), 2);
    EXPECT_FALSE(p.GetButton(CTableDataDlg::IdDelete)->isEnabled());
    boxes.boxes.clear();
    DeleteByKey(0);
    EXPECT_EQ(boxes.Texts(), QStringList{S("The rows of a virtual table are those its SELECT "
                                           "reads: a virtual table cannot be changed.")});
    EXPECT_EQ(Query(S("SELECT COUNT(*) FROM %1").arg(table)), QStringList{S("2")});
}

// The questions of a new record: through Commit, or through the focus leaving it upwards.
TEST_P(TableDataEdit, NewRecordQuestionsDecideItsMark)
{
    const QString table = S("kq59_edit_ask");
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY"));
    Run(S("INSERT INTO %1 VALUES (1)").arg(table));
    Select(table, {S("id")});
    const struct
    {
        const char* name;
        bool byFocus;   // the focus moves up instead of Commit
        int save;       // "Do you want to save the new record?"
        int remove;     // the deletion question after No
        KQRowMark mark; // the record's mark afterwards
        const char* rows;
    } cases[] = {
        {"commit, yes", false, kq::IDYES, kq::IDYES, 0, "1,7"},
        {"commit, cancel", false, kq::IDCANCEL, kq::IDYES, KQ_MARK_EDITING, "1"},
        {"commit, no, deleted", false, kq::IDNO, kq::IDYES, KQ_MARK_DELETED, "1"},
        {"commit, no, kept", false, kq::IDNO, kq::IDNO, KQ_MARK_EDITING, "1"},
        {"focus up, yes", true, kq::IDYES, kq::IDYES, 0, "1,7"},
        {"focus up, cancel", true, kq::IDCANCEL, kq::IDYES, KQ_MARK_EDITING, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Run(S("DELETE FROM %1 WHERE id <> 1").arg(table));
        pane.reset();
        CTableDataDlg& p = ShowAll();
        const int row = NewRecord({S("7")});
        boxes.boxes.clear();
        saveAnswer = c.save;
        deleteAnswer = c.remove;
        if (c.byFocus)
            p.GetGrid()->setCurrentIndex(Model()->index(0, 0));
        else
            p.GetButton(CTableDataDlg::IdCommit)->click();
        EXPECT_EQ(p.GetGrid()->GetItemData(row), c.mark);
        EXPECT_EQ(p.GetLedger().IsPending(row), c.mark == KQ_MARK_EDITING);
        EXPECT_EQ(Query(S("SELECT id FROM %1 ORDER BY id").arg(table)).join(QLatin1Char(',')),
                  S(c.rows));
        // A record marked deleted is left alone by Delete.
        if (c.mark == KQ_MARK_DELETED) {
            boxes.boxes.clear();
            DeleteByKey(row);
            EXPECT_EQ(p.GetGrid()->GetItemData(row), KQ_MARK_DELETED);
            EXPECT_EQ(Query(S("SELECT COUNT(*) FROM %1").arg(table)), QStringList{S("1")});
        }
    }
}

// A deferred foreign key fails only when the transaction commits: the record stays pending.
// A new record's INSERT waits for the key another session inserted and has not committed, and
// the grid's session is killed: the server rolled the INSERT back with the session, so nothing
// of it stands, the record stays pending, and nothing is called not known.
TEST_P(TableDataEdit, AnInsertWhoseSessionIsKilledStandsForNothing)
{
    if (dbms == "SQLite")
        GTEST_SKIP() << "a session another one can kill";
    const bool pg = dbms == "PostgreSQL";
    const QString table = S("kq123_grid_kill");
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(10)"));
    const QString dsn = QString::fromStdString(GetParam().leftDsn);
    KQConnection grid; // the grid's own session, the one killed
    ASSERT_EQ(grid.Open(dsn), 1);
    Select(table, {S("id"), S("v")});
    host.selection.m_connection = &grid;
    std::optional<QString> victim;
    {
        odbc::Statement st(*grid.Database());
        ASSERT_TRUE(odbc::Succeeded(KQQueryFirstText(
            st, pg ? S("SELECT pg_backend_pid()") : S("SELECT CONNECTION_ID()"), &victim)));
    }
    ASSERT_TRUE(victim.has_value());
    KQConnection other;
    ASSERT_EQ(other.Open(dsn), 1);
    Exec(*other.Database(), pg ? S("BEGIN") : S("START TRANSACTION"));
    Exec(*other.Database(), S("INSERT INTO %1 VALUES (5, 'other')").arg(table));
    CTableDataDlg& p = ShowAll();
    const int row = NewRecord({S("5"), S("grid")});
    std::atomic<bool> killed{false};
    std::thread killer([&] {
        KQConnection watch;
        if (watch.Open(dsn) != 1)
            return;
        const QString waits =
            pg ? S("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = %1 AND wait_event_type = "
                   "'Lock'")
                     .arg(*victim)
               : S("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1 AND INFO "
                   "LIKE 'INSERT%'")
                     .arg(*victim);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            odbc::Statement st(*watch.Database());
            std::optional<QString> n;
            if (odbc::Succeeded(KQQueryFirstText(st, waits, &n)) && n && n->toInt() > 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ExecQuiet(*watch.Database(), pg ? S("SELECT pg_terminate_backend(%1)").arg(*victim)
                                        : S("KILL CONNECTION %1").arg(*victim));
        killed = true;
    });
    p.GetButton(CTableDataDlg::IdCommit)->click();
    QTest::qWait(20);
    killer.join();
    Exec(*other.Database(), S("ROLLBACK"));
    EXPECT_TRUE(killed.load());
    ASSERT_EQ(errors.messages.size(), 1);
    EXPECT_FALSE(errors.messages.front().contains(S("not known"))) << errors.messages.front().toStdString();
    EXPECT_TRUE(p.GetLastWrite().Failed());
    EXPECT_TRUE(p.GetLastWrite().standingKnown);
    EXPECT_EQ(p.GetLastWrite().standing, 0);
    EXPECT_TRUE(p.GetStatusText().endsWith(
        S("; Insert failed: 0 of 1 rows stand; the table is as it was")))
        << p.GetStatusText().toStdString();
    EXPECT_EQ(pane->GetGrid()->GetItemData(row), KQ_MARK_EDITING);
    EXPECT_EQ(Query(S("SELECT COUNT(*) FROM %1").arg(table)), QStringList{S("0")});
    SaveScreenshot(&p, S("insert-killed-%1").arg(QString::fromStdString(dbms)));
}

TEST_P(TableDataEdit, InsertFailingAtCommitKeepsTheRecord)
{
    if (dbms != "PostgreSQL")
        GTEST_SKIP() << "deferred constraints are a PostgreSQL case";
    const QString parent = S("kq59_edit_parent");
    const QString child = S("kq59_edit_child");
    ExecQuiet(*connection.Database(), S("DROP TABLE ") + child);
    Make(parent, S("id INTEGER NOT NULL PRIMARY KEY"));
    Make(child, S("id INTEGER NOT NULL PRIMARY KEY, p INTEGER REFERENCES %1 (id) "
                  "DEFERRABLE INITIALLY DEFERRED")
                    .arg(parent));
    // Dropped child first.
    made = QStringList{child, parent};
    Select(child, {S("id"), S("p")});
    CTableDataDlg& p = ShowAll();
    const int row = NewRecord({S("1"), S("99")});
    p.GetButton(CTableDataDlg::IdCommit)->click();
    QTest::qWait(20);
    ASSERT_EQ(errors.messages.size(), 1);
    EXPECT_TRUE(errors.messages.front().contains(S("23503"))) << errors.messages.front().toStdString();
    EXPECT_EQ(pane->GetGrid()->GetItemData(row), KQ_MARK_EDITING);
    EXPECT_TRUE(p.GetLedger().IsPending(row));
    EXPECT_EQ(Query(S("SELECT COUNT(*) FROM %1").arg(child)), QStringList{S("0")});
}

// A new record on a MariaDB session whose sql_mode is not strict: a value its column cannot
// hold is refused as a strict server refuses it (not stored cut, clipped or as a zero date), the
// record stays pending, and the session keeps its own sql_mode.
TEST_P(TableDataEdit, NewRecordOnALenientSessionRefusesWhatTheColumnCannotHold)
{
    if (dbms != "MariaDB")
        GTEST_SKIP() << "only MariaDB stores such values changed with a warning";
    const QString table = S("kq59_edit_lenient");
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY, s VARCHAR(3), i TINYINT, dt DATE"));
    Select(table, {S("id"), S("s"), S("i"), S("dt")});
    const struct
    {
        const char* name;
        QStringList cells;
        bool inserted;
    } cases[] = {
        {"too long text", {S("1"), S("abcdef"), S(""), S("")}, false},
        {"out-of-range integer", {S("2"), S(""), S("1000"), S("")}, false},
        {"invalid date", {S("3"), S(""), S(""), S("2020-02-30")}, false},
        {"values that fit", {S("4"), S("abc"), S("127"), S("2020-02-29")}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pane.reset();
        errors.messages.clear();
        Run(S("SET SESSION sql_mode = 'NO_ENGINE_SUBSTITUTION'"));
        CTableDataDlg& p = ShowAll();
        const int row = NewRecord(c.cells);
        p.GetButton(CTableDataDlg::IdCommit)->click();
        QTest::qWait(20);
        EXPECT_EQ(p.GetLedger().IsPending(row), !c.inserted);
        EXPECT_EQ(errors.messages.size(), c.inserted ? 0 : 1)
            << errors.messages.join(S(" / ")).toStdString();
        EXPECT_EQ(Query(S("SELECT CONCAT_WS('|', id, s, i, dt) FROM %1 WHERE id = %2")
                            .arg(table, c.cells.front())),
                  c.inserted ? QStringList{c.cells.join(QLatin1Char('|'))} : QStringList{});
        EXPECT_EQ(Query(S("SELECT @@SESSION.sql_mode")), QStringList{S("NO_ENGINE_SUBSTITUTION")});
    }
}

// Two pending records, then an action that would discard the rows, answered Yes, No or Cancel.
TEST_P(TableDataEdit, PendingRecordsAreAskedAboutBeforeTheRowsGo)
{
    const QString table = S("kq59_edit_pend");
    const QString sibling = S("kq59_edit_pend2");
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20)"));
    Make(sibling, S("id INTEGER NOT NULL PRIMARY KEY"));
    const struct
    {
        const char* action;
        int answer;
        const char* rows; // in the table afterwards
        bool released;
    } cases[] = {
        {"refresh", kq::IDYES, "10,11", true},    {"refresh", kq::IDNO, "", true},
        {"refresh", kq::IDCANCEL, "", false},     {"another object", kq::IDYES, "10,11", true},
        {"another object", kq::IDNO, "", true},   {"another object", kq::IDCANCEL, "", false},
        {"query release", kq::IDYES, "10,11", true}, {"query release", kq::IDCANCEL, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + std::to_string(c.answer));
        Run(S("DELETE FROM %1").arg(table));
        pane.reset();
        boxes.boxes.clear();
        saveAnswer = kq::IDCANCEL;
        Select(table, {S("id"), S("name")});
        CTableDataDlg& p = ShowAll();
        NewRecord({S("10"), S("a")});
        NewRecord({S("11"), S("b")}); // New asked about the first: Cancel kept it
        ASSERT_EQ(p.GetLedger().Pending().size(), 2u);
        boxes.boxes.clear();
        saveAnswer = c.answer;
        bool released = false;
        if (std::string(c.action) == "refresh") {
            p.GetButton(CTableDataDlg::IdRefresh)->click();
            released = p.GetLedger().IsEmpty();
        } else if (std::string(c.action) == "another object") {
            Select(sibling, {S("id")});
            p.SelectTable(sibling);
            released = p.GetShownTable().m_name == sibling;
        } else {
            released = p.QueryRelease();
        }
        EXPECT_EQ(released, c.released);
        // One question per record, or one when the first is cancelled.
        int asked = 0;
        for (const auto& b : boxes.boxes)
            asked += b.text == S("Do you want to save the new record?");
        EXPECT_EQ(asked, c.answer == kq::IDCANCEL ? 1 : 2);
        EXPECT_EQ(Query(S("SELECT id FROM %1 ORDER BY id").arg(table)).join(QLatin1Char(',')),
                  S(c.rows));
        if (!c.released) {
            EXPECT_EQ(p.GetLedger().Pending().size(), 2u);
            EXPECT_EQ(p.GetShownTable().m_name, table);
            for (int row : p.GetLedger().Pending())
                EXPECT_EQ(pane->GetGrid()->GetItemData(row), KQ_MARK_EDITING);
        }
        Select(table, {S("id"), S("name")});
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, TableDataEdit, testing::ValuesIn(TestDatabases()),
                         [](const testing::TestParamInfo<TestDbms>& info) {
                             return info.param.name;
                         });

} // namespace
