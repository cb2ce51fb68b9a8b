// The data grid's row loading on the three test drivers: pages of 20 and 10 rows, the rest,
// the status texts, the exact cells with their kinds, a failed or stale count, a Stop in the
// middle of a read and a statement the server refuses.

#include "../dbaccess/dbtestutil.h"
#include "drivertables.h"

#include "compare/reports/listexport.h"
#include "controls/recordgridmodel.h"
#include "controls/rowstore.h"
#include "core/settings/settings.h"
#include "core/sqltext/scriptsplitter.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/connection.h"
#include "dbaccess/connectionsettingnames.h"
#include "dbaccess/rows/nativeread.h"
#include "dbaccess/rows/pagedread.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "navigator/data/gridloader.h"
#include "navigator/data/gridreader.h"
#include "support/brokenrowfolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using namespace kqtest;

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

class GridLoaderDb : public navtest::DriverTables
{
protected:
    void SetUp() override
    {
        navtest::DriverTables::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(other.Open(QString::fromStdString(GetParam().leftDsn)), 1);
    }
    void Numbers(const QString& table, int from, int to, odbc::Connection* c = nullptr)
    {
        for (int i = from; i <= to; ++i)
            Exec(c ? *c : *connection.Database(),
                 S("INSERT INTO %1 (id) VALUES (%2)").arg(table).arg(i));
    }
    KQTableInfo Describe(const QString& table, const QStringList& fields, bool ordered = true)
    {
        KQTableInfo info = Table(table, fields);
        if (ordered)
            info.m_orderBy.Add(fields.front(), 0);
        return info;
    }
    static QStringList Column(const KQRowStore& store, int column)
    {
        QStringList texts;
        for (int r = 0; r < store.GetRowCount(); ++r)
            texts << store.GetRow(r)->GetCell(column);
        return texts;
    }

    // The first column of the query's first row, as a second session sees it.
    QString OtherFirst(const QString& sql)
    {
        odbc::Cursor cursor(*other.Database(), sql);
        return cursor.next() ? cursor.text(0).value_or(QString()) : S("(no row)");
    }

    KQConnection other; // changes behind the grid's back
};

TEST_P(GridLoaderDb, PagesOfTwentyAndTenThenTheEnd)
{
    struct Case
    {
        int rows;
        QStringList statusAfterPages; // after the first 20, after +10
        bool allReadAfterFirst;
    };
    const Case cases[] = {
        {0, {S("0 Rows (from 0)"), S("0 Rows (from 0)")}, true},
        {25, {S("20 Rows (from 25)"), S("25 Rows (from 25)")}, false},
        {20, {S("20 Rows (from 20)"), S("20 Rows (from 20)")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        const QString table = S("kq59_page%1").arg(c.rows);
        Make(table, S("id INTEGER NOT NULL PRIMARY KEY"));
        Numbers(table, 1, c.rows);
        const KQTableInfo info = Describe(table, {S("id")});
        KQGridLoader loader;
        KQRowStore store;
        QString error;
        ASSERT_EQ(loader.Load(info, 19, &store, 0, &error), 1) << error.toStdString();
        EXPECT_EQ(loader.StatusText(store.GetRowCount()), c.statusAfterPages[0]);
        EXPECT_EQ(loader.AllRowsRead(), c.allReadAfterFirst);
        ASSERT_EQ(loader.Load(info, 9, &store, store.GetRowCount(), &error), 1);
        EXPECT_EQ(loader.StatusText(store.GetRowCount()), c.statusAfterPages[1]);
        EXPECT_TRUE(loader.AllRowsRead());
        EXPECT_FALSE(loader.IsOpen());
        QStringList expected;
        for (int i = 1; i <= c.rows; ++i)
            expected << QString::number(i);
        EXPECT_EQ(Column(store, 0), expected);
        // Once every row is held nothing more is read (rows added later come with Refresh).
        Numbers(table, 100, 100);
        ASSERT_EQ(loader.Load(info, -1, &store, store.GetRowCount(), &error), 1);
        EXPECT_EQ(store.GetRowCount(), c.rows);
    }
}

// A table without a key ordered by a column whose rows tie there, whose texts a collation ties
// or that repeat whole, read by the grid in driver pages of three rows (on MariaDB, whose driver
// would hold the whole result: pages of a numbered copy) and handed over in loads of four:
// every row once, in the order of the key.
TEST_P(GridLoaderDb, RowsReadInDriverPagesComeOnce)
{
    const QString table = S("kq39_gridpages");
    Make(table, S("id INTEGER, v VARCHAR(10)"));
    QStringList expected;
    const char* texts[] = {"a", "A", "a ", "b", "a", "A"};
    for (int i = 0; i < 14; ++i) {
        const int id = i % 3;
        const QString v = S(texts[i % 6]);
        Exec(*connection.Database(), S("INSERT INTO %1 VALUES (%2, '%3')").arg(table).arg(id).arg(v));
        expected << S("%1|%2").arg(id).arg(v);
    }
    const std::size_t previous = KQSetPageRowsCap(3);
    const KQTableInfo info = Describe(table, {S("id"), S("v")});
    KQGridLoader loader;
    KQRowStore store;
    QString error;
    while (!loader.AllRowsRead())
        ASSERT_EQ(loader.Load(info, 3, &store, store.GetRowCount(), &error), 1)
            << error.toStdString();
    KQSetPageRowsCap(previous);
    QStringList read;
    const QStringList ids = Column(store, 0), values = Column(store, 1);
    for (int r = 0; r < ids.size(); ++r)
        read << ids[r] + QLatin1Char('|') + values[r];
    // Ordered by id, ties in the order the statement gave them.
    QStringList ids2 = ids;
    std::stable_sort(ids2.begin(), ids2.end());
    EXPECT_EQ(ids, ids2);
    read.sort();
    expected.sort();
    EXPECT_EQ(read, expected);
}

TEST_P(GridLoaderDb, CellsAreStoredExactlyWithTheirKinds)
{
    const QString table = S("kq59_values");
    const QString bin = dbms == "PostgreSQL" ? S("BYTEA") : S("BLOB");
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY, tx VARCHAR(20), num NUMERIC(12,4), bin %1")
                    .arg(bin));
    const QString hex = DialectFor(dbms).hexLiteral(QByteArray("\x01\xFF", 2));
    Exec(*connection.Database(),
         S("INSERT INTO %1 VALUES (1, '.0005', 0.0005, %2)").arg(table, hex));
    Exec(*connection.Database(), S("INSERT INTO %1 VALUES (2, NULL, NULL, NULL)").arg(table));
    Exec(*connection.Database(), S("INSERT INTO %1 VALUES (3, '[Null]', 0, NULL)").arg(table));
    Exec(*connection.Database(), S("INSERT INTO %1 VALUES (4, '', -12.5, NULL)").arg(table));

    KQGridLoader loader;
    KQRowStore store;
    QString error;
    ASSERT_EQ(loader.Load(Describe(table, {S("id"), S("tx"), S("num"), S("bin")}), 19, &store, 0,
                          &error),
              1)
        << error.toStdString();
    ASSERT_EQ(store.GetRowCount(), 4);

    struct Cell
    {
        int row, column;
        QString text;
        KQRowCellKind kind;
    };
    // The numbers as each driver gives them (SQLite keeps a NUMERIC value as REAL or INTEGER).
    const bool sqlite = dbms == "SQLite";
    const Cell cells[] = {
        {0, 1, S(".0005"), KQRowCellKind::Text},
        {0, 2, sqlite ? S("5e-04") : S("0.0005"), KQRowCellKind::Text},
        {0, 3, S("[Binary]"), KQRowCellKind::NotRead},
        {1, 1, S("[Null]"), KQRowCellKind::Null},
        {1, 2, S("[Null]"), KQRowCellKind::Null},
        {1, 3, S("[Binary]"), KQRowCellKind::NotRead},
        {2, 1, S("[Null]"), KQRowCellKind::Text},
        // A PostgreSQL numeric keeps its scale; elsewhere a zero fraction is cut.
        {2, 2, dbms == "PostgreSQL" ? S("0.0000") : S("0"), KQRowCellKind::Text},
        {3, 1, S(""), KQRowCellKind::Text},
        {3, 2, sqlite ? S("-12.5") : S("-12.5000"), KQRowCellKind::Text},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        const KQRow* row = store.GetRow(c.row);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->GetCell(c.column), c.text);
        EXPECT_EQ(row->GetCellKind(c.column), c.kind);
    }
    ASSERT_EQ(loader.GetColumns().size(), 4u);
    EXPECT_TRUE(KQGridLoader::IsBinaryType(loader.GetColumns()[3].m_nSQLType));
}

// A column read through an expression of its own name (a PostgreSQL date or zoned time as its
// text, a PostgreSQL MONEY as its NUMERIC, a SQLite double with every digit) is ordered by its
// values, not by that text: the rows as the server orders them.
TEST_P(GridLoaderDb, ColumnsReadAsTextsAreOrderedByTheirValues)
{
    const QString table = S("kq113_order");
    const struct
    {
        const char* dbms;
        const char* type;
        const char* rows; // their texts' order is not their values'
        const char* text; // the server's text of v
    } cases[] = {
        {"PostgreSQL", "DATE", "('0044-03-15'), ('0044-03-15 BC')", "v::text"},
        {"PostgreSQL", "TIMESTAMPTZ", "('2024-10-27 01:30:00+00'), ('2024-10-27 00:30:00+00')",
         "v::text"},
        {"PostgreSQL", "MONEY",
         "('92233720368547758.07'), ('-92233720368547758.08'), ('12345678901234567.89'), "
         "('12345678901234567.88')",
         "v::numeric"},
        {"SQLite", "REAL", "(10.5), (9.25)", "printf('%!.17g', v)"},
    };
    int tried = 0;
    for (const auto& c : cases) {
        if (dbms != c.dbms)
            continue;
        ++tried;
        SCOPED_TRACE(c.type);
        Make(table, S("v %1").arg(S(c.type)));
        Exec(*connection.Database(), S("INSERT INTO %1 VALUES %2").arg(table, S(c.rows)));
        if (dbms == "PostgreSQL")
            Exec(*connection.Database(), S("SET TIME ZONE 'Europe/Berlin'"));
        QStringList server;
        {
            KQRecordset rs(&connection);
            rs.Open(S("SELECT %1 AS t FROM %2 ORDER BY v").arg(S(c.text), table));
            for (; !rs.IsEOF(); rs.MoveNext())
                server << rs.GetValue(0).text();
        }
        KQGridLoader loader;
        KQRowStore store;
        QString error;
        ASSERT_EQ(loader.Load(Describe(table, {S("v")}), -1, &store, 0, &error), 1)
            << error.toStdString();
        QStringList shown = Column(store, 0);
        if (dbms == "SQLite")
            for (QString& text : shown)
                text = QString::number(text.toDouble(), 'g', 17);
        EXPECT_EQ(shown, server);
        if (dbms == "PostgreSQL")
            Exec(*connection.Database(), S("SET TIME ZONE 'UTC'"));
    }
    if (tried == 0)
        GTEST_SKIP() << "no such column on " << dbms;
}

// A failed count and rows added between the count and the open: Read all Rows reads to the
// end of the data whatever the count said.
TEST_P(GridLoaderDb, ReadAllReadsToTheEndWhateverTheCount)
{
    struct Case
    {
        const char* name;
        bool failCount;
        bool addRows;
        QString statusAtEnd;
    };
    const Case cases[] = {
        {"count failed", true, false, S("30 Rows")},
        {"rows added after the count", false, true, S("40 Rows (from 30)")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString table = S("kq59_count%1").arg(n++);
        Make(table, S("id INTEGER NOT NULL PRIMARY KEY"));
        Numbers(table, 1, 30);
        KQGridLoader loader;
        loader.m_afterCount = [&](std::int64_t* count) {
            if (c.failCount)
                *count = -1;
            if (c.addRows)
                Numbers(table, 31, 40, other.Database());
        };
        KQRowStore store;
        QString error;
        ASSERT_EQ(loader.Load(Describe(table, {S("id")}), 19, &store, 0, &error), 1)
            << error.toStdString();
        EXPECT_EQ(loader.StatusText(store.GetRowCount()),
                  c.failCount ? S("20 Rows") : S("20 Rows (from 30)"));
        ASSERT_EQ(loader.Load(Describe(table, {S("id")}), -1, &store, store.GetRowCount(), &error),
                  1);
        EXPECT_EQ(store.GetRowCount(), c.addRows ? 40 : 30);
        EXPECT_TRUE(loader.AllRowsRead());
        EXPECT_EQ(loader.StatusText(store.GetRowCount()), c.statusAtEnd);
    }
}

// A Stop in the middle of a read ends it; the next read goes on from the rows held, with no row
// twice and none left out.
TEST_P(GridLoaderDb, StopThenGoOnWithoutDuplicates)
{
    const QString table = S("kq59_stop");
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY"));
    Exec(*connection.Database(), S("INSERT INTO %1 (id) VALUES (1)").arg(table));
    for (int step = 1; step < 2048; step *= 2)
        Exec(*connection.Database(),
             S("INSERT INTO %1 (id) SELECT id + %2 FROM %1").arg(table).arg(step));
    const KQTableInfo info = Describe(table, {S("id")});
    KQGridLoader loader;
    KQRowStore store;
    QString error;
    ASSERT_EQ(loader.Load(info, 19, &store, 0, &error), 1) << error.toStdString();
    ASSERT_EQ(loader.Fetch(-1, &store, store.GetRowCount(), &error, 100), 1);
    ASSERT_EQ(store.GetRowCount(), 120);
    loader.Stop();
    ASSERT_EQ(loader.Fetch(-1, &store, store.GetRowCount(), &error, 100), 1);
    EXPECT_EQ(store.GetRowCount(), 120);
    EXPECT_FALSE(loader.AllRowsRead());

    ASSERT_EQ(loader.Load(info, -1, &store, store.GetRowCount(), &error), 1) << error.toStdString();
    ASSERT_EQ(store.GetRowCount(), 2048);
    EXPECT_TRUE(loader.AllRowsRead());
    for (int r = 0; r < store.GetRowCount(); ++r)
        ASSERT_EQ(store.GetRow(r)->GetCell(0), QString::number(r + 1));
}

// What a user interface does with a reader's batches: takes them one at a time, slowly enough
// that the reader must wait for it.
struct BatchTaker
{
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<KQRowStore> batches;
    bool finished = false;
    bool ok = false;
    QString error;
    int mostInFlight = 0;
    int delivered = 0;

    KQGridReader::Deliver Deliver(KQGridReader& reader)
    {
        return [this, &reader](KQRowStore&& batch) {
            std::lock_guard<std::mutex> l(lock);
            ++delivered;
            mostInFlight = std::max(mostInFlight, reader.InFlight());
            batches.push_back(std::move(batch));
            arrived.notify_all();
        };
    }
    KQGridReader::Finished Finished()
    {
        return [this](bool success, const QString& text) {
            std::lock_guard<std::mutex> l(lock);
            finished = true;
            ok = success;
            error = text;
            arrived.notify_all();
        };
    }
    // Appends batches to the grid's store until the reader has finished and nothing is left
    // (or until stopAfter rows are held, when given, then stops the reader).
    void Take(KQGridReader& reader, KQRowStore& grid, int stopAfter = -1)
    {
        for (;;) {
            std::unique_lock<std::mutex> l(lock);
            // A hang guard, not a timing: a reader that never ends fails here.
            if (!arrived.wait_for(l, std::chrono::seconds(60),
                                  [this] { return finished || !batches.empty(); })) {
                ADD_FAILURE() << "the reader neither delivered nor finished";
                reader.Stop();
                return;
            }
            if (batches.empty())
                return;
            KQRowStore batch = std::move(batches.front());
            batches.pop_front();
            l.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            grid.Append(std::move(batch));
            reader.BatchTaken();
            if (stopAfter >= 0 && grid.GetRowCount() >= stopAfter)
                reader.Stop();
        }
    }
};

TEST_P(GridLoaderDb, ReaderHandsEveryRowOverInBatches)
{
    const QString table = S("kq59_reader");
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY"));
    Exec(*connection.Database(), S("INSERT INTO %1 (id) VALUES (1)").arg(table));
    constexpr int kRows = 1 << 15;
    for (int step = 1; step < kRows; step *= 2)
        Exec(*connection.Database(),
             S("INSERT INTO %1 (id) SELECT id + %2 FROM %1").arg(table).arg(step));
    const KQTableInfo info = Describe(table, {S("id")});

    struct Case
    {
        const char* name;
        int stopAfter; // -1: read to the end
    };
    for (const Case& c : {Case{"to the end", -1}, Case{"stopped midway", 3000}}) {
        SCOPED_TRACE(c.name);
        KQGridLoader loader;
        KQRowStore grid;
        QString error;
        ASSERT_EQ(loader.Load(info, 19, &grid, 0, &error), 1) << error.toStdString();
        BatchTaker taker;
        KQGridReader reader;
        ASSERT_TRUE(reader.Start(&loader, &info, grid.GetRowCount(), taker.Deliver(reader),
                                 taker.Finished()));
        EXPECT_FALSE(reader.Start(&loader, &info, 0, taker.Deliver(reader), taker.Finished()));
        taker.Take(reader, grid, c.stopAfter);
        reader.Join();
        EXPECT_FALSE(reader.IsStarted());
        EXPECT_TRUE(taker.finished);
        EXPECT_TRUE(taker.ok) << taker.error.toStdString();
        EXPECT_LE(taker.mostInFlight, KQGridReader::kMaxInFlight);
        if (c.stopAfter < 0) {
            EXPECT_TRUE(loader.AllRowsRead());
            ASSERT_EQ(grid.GetRowCount(), kRows);
            // The batches grow from a thousand rows (the first rows show at once) to many
            // thousands: handed over a thousand at a time, fetched a hundred a call, the pane's
            // read took three to thirteen times the loader's.
            EXPECT_LE(taker.delivered, 8);
        } else {
            EXPECT_FALSE(loader.AllRowsRead());
            EXPECT_LT(grid.GetRowCount(), kRows);
            EXPECT_GE(grid.GetRowCount(), c.stopAfter);
            // Read all Rows again goes on behind the rows held.
            taker.finished = false;
            ASSERT_TRUE(reader.Start(&loader, &info, grid.GetRowCount(), taker.Deliver(reader),
                                     taker.Finished()));
            taker.Take(reader, grid);
            reader.Join();
            EXPECT_TRUE(loader.AllRowsRead());
            ASSERT_EQ(grid.GetRowCount(), kRows);
        }
        for (int r = 0; r < grid.GetRowCount(); ++r)
            ASSERT_EQ(grid.GetRow(r)->GetCell(0), QString::number(r + 1)) << r;
        // The batches' rows are packed into the grid's own blocks: about 40 bytes a row, not a
        // block of the arena for each batch of a thousand.
        EXPECT_LE(grid.GetKeptBytes(), 3 * KQRowArena::KQ_ARENA_BLOCK);
    }
}

// A reader given up while it runs (the pane hidden, the connection closed) is stopped and
// joined before the loader goes.
TEST_P(GridLoaderDb, ReaderDestroyedWhileRunningIsJoined)
{
    const QString table = S("kq59_reader_gone");
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY"));
    Exec(*connection.Database(), S("INSERT INTO %1 (id) VALUES (1)").arg(table));
    for (int step = 1; step < (1 << 14); step *= 2)
        Exec(*connection.Database(),
             S("INSERT INTO %1 (id) SELECT id + %2 FROM %1").arg(table).arg(step));
    const KQTableInfo info = Describe(table, {S("id")});
    KQGridLoader loader;
    KQRowStore grid;
    QString error;
    ASSERT_EQ(loader.Load(info, 19, &grid, 0, &error), 1);
    BatchTaker taker;
    {
        KQGridReader reader;
        ASSERT_TRUE(reader.Start(&loader, &info, grid.GetRowCount(), taker.Deliver(reader),
                                 taker.Finished()));
        // Nobody takes the batches: the reader waits with four in flight until it is stopped.
    }
    EXPECT_TRUE(taker.finished);
    EXPECT_LE(static_cast<int>(taker.batches.size()), KQGridReader::kMaxInFlight);
    loader.Reset();
}

TEST_P(GridLoaderDb, RefusedStatementGivesTheDriversText)
{
    KQGridLoader loader;
    KQRowStore store;
    QString error;
    EXPECT_EQ(loader.Load(Describe(S("kq59_missing"), {S("id")}), 19, &store, 0, &error), 0);
    EXPECT_TRUE(error.contains(S("Last command:'SELECT "))) << error.toStdString();
    EXPECT_FALSE(loader.FailedOutsideDatabase());
    EXPECT_FALSE(loader.IsOpen());
    EXPECT_EQ(store.GetRowCount(), 0);
}

// A virtual table's definition is one statement: one that holds a second is not sent (nor
// counted), and the grid says why; what a second connection counts in the table shows that
// nothing ran. A ';' inside a string or a comment, or at the end, is no second statement.
TEST_P(GridLoaderDb, AVirtualTableOfTwoStatementsRunsNothing)
{
    kqtest::SettingsPlace place;
    const QString t = S("kq97_grid");
    Make(t, S("id INTEGER"));
    Numbers(t, 1, 3);
    struct Case
    {
        const char* label;
        const char* definition; // %1: the table
        bool refused;
    };
    const Case cases[] = {
        {"SecondStatement", "SELECT id FROM %1; DELETE FROM %1", true},
        {"SecondStatementAfterAStringWithASemicolon", "SELECT ';' AS x, id FROM %1; DELETE FROM %1",
         true},
        // (SQLite's driver refuses a ';' inside a comment by itself: no comment holds one here.)
        {"SemicolonsInAStringAndAtTheEnd", "SELECT ';' AS x, id FROM %1 /* one */ ORDER BY id;",
         false},
    };
    const QString section = S("CUSTOMTABLE_") + connection.m_dataSourceName;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(KQSetConSettingString(section, S("kq97_v"), S(c.definition).arg(t)));
        KQGridLoader loader;
        KQRowStore store;
        QString error;
        const int loaded =
            loader.Load(Table(S("kq97_v"), {S("x"), S("id")}, KQ_OBJ_VIRTUALTABLE), -1, &store, 0,
                        &error);
        EXPECT_EQ(loaded, c.refused ? 0 : 1) << error.toStdString();
        if (c.refused) {
            EXPECT_EQ(error, S("The virtual table 'kq97_v' is not run: its text holds more than "
                               "one SQL statement. A virtual table is one SELECT statement."));
            EXPECT_EQ(store.GetRowCount(), 0);
        } else {
            EXPECT_EQ(store.GetRowCount(), 3);
        }
        odbc::Cursor count(*other.Database(), S("SELECT COUNT(*) FROM %1").arg(t));
        ASSERT_TRUE(count.next());
        EXPECT_EQ(count.text(0).value_or(QString()), S("3"));
    }
    KQDeleteConSetting(section);
}

// A virtual table whose one statement writes (rows, a table, a file, the session's settings)
// is refused before anything of it runs, with the reason; a second session sees the table
// whole, no table made, no file written, and the grid's own session keeps its settings. A plain
// SELECT still opens.
TEST_P(GridLoaderDb, AVirtualTableThatWritesRunsNothing)
{
    kqtest::SettingsPlace place;
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString t = S("kq109_victim");
    Make(t, S("id INTEGER"));
    Numbers(t, 1, 3);
    ExecQuiet(*connection.Database(), S("DROP TABLE kq109_made"));
    const QString out = files.filePath(S("out.txt"));
    struct Case
    {
        const char* label;
        std::vector<std::string> dbms; // empty: every DBMS
        const char* definition;        // {t}: the table, {file}: a file
        const char* why;               // the start of the reason; null: it opens
    };
    const Case cases[] = {
        {"DeleteReturning", {}, "DELETE FROM {t} RETURNING id", "it is not a query"},
        {"DeleteAfterWith", {"SQLite"}, "WITH x AS (SELECT 1) DELETE FROM {t}",
         "SQLite reads it as a statement that changes"},
        {"DeleteInWith", {"PostgreSQL"},
         "WITH d AS (DELETE FROM {t} RETURNING id) SELECT id FROM d",
         "the server did not run it as a read"},
        {"SelectIntoATable", {"PostgreSQL"}, "SELECT id INTO kq109_made FROM {t}",
         "it writes its rows into"},
        {"SelectIntoOutfile", {"MariaDB"}, "SELECT id FROM {t} INTO OUTFILE '{file}'",
         "it writes its rows into"},
        {"SelectIntoAVariable", {"MariaDB"}, "SELECT id FROM {t} LIMIT 1 INTO @kq109",
         "it writes its rows into"},
        {"SetSqlMode", {"MariaDB"}, "SET sql_mode = 'ANSI_QUOTES'", "it is not a query"},
        {"CopyToAFile", {"PostgreSQL"}, "COPY (SELECT 1) TO '{file}'", "it is not a query"},
        {"DoBlock", {"PostgreSQL"}, "DO $$ BEGIN DELETE FROM {t}; END $$", "it is not a query"},
        {"SetConfig", {"PostgreSQL"},
         "SELECT set_config('standard_conforming_strings', 'off', false) AS id",
         "it changes the session's settings"},
        {"NextVal", {"PostgreSQL"}, "SELECT nextval('kq109_seq') AS id", "it writes"},
        {"AttachAFile", {"SQLite"}, "ATTACH '{file}' AS kq109", "it is not a query"},
        {"PlainSelect", {}, "SELECT id FROM {t} ORDER BY id", nullptr},
        {"PlainSelectInParentheses", {"PostgreSQL", "MariaDB"}, "(SELECT id FROM {t})", nullptr},
    };
    if (dbms == "PostgreSQL") {
        ExecQuiet(*connection.Database(), S("DROP SEQUENCE kq109_seq"));
        Exec(*connection.Database(), S("CREATE SEQUENCE kq109_seq"));
    }
    const QString section = S("CUSTOMTABLE_") + connection.m_dataSourceName;
    const KQSqlDialect before = connection.ReadSqlDialect();
    for (const Case& c : cases) {
        if (!c.dbms.empty() && std::find(c.dbms.begin(), c.dbms.end(), dbms) == c.dbms.end())
            continue;
        SCOPED_TRACE(c.label);
        const QString definition = S(c.definition).replace(S("{t}"), t).replace(S("{file}"), out);
        ASSERT_TRUE(KQSetConSettingString(section, S("kq109_v"), definition));
        KQGridLoader loader;
        KQRowStore store;
        QString error;
        const int loaded =
            loader.Load(Table(S("kq109_v"), {S("id")}, KQ_OBJ_VIRTUALTABLE), -1, &store, 0, &error);
        if (c.why) {
            EXPECT_EQ(loaded, 0);
            EXPECT_TRUE(error.startsWith(S("The virtual table 'kq109_v' is not run: ") + S(c.why)))
                << error.toStdString();
            EXPECT_EQ(store.GetRowCount(), 0);
        } else {
            EXPECT_EQ(loaded, 1) << error.toStdString();
            EXPECT_EQ(store.GetRowCount(), 3);
        }
        EXPECT_EQ(OtherFirst(S("SELECT COUNT(*) FROM %1").arg(t)), S("3"));
        EXPECT_FALSE(QFile::exists(out));
        EXPECT_EQ(connection.ReadSqlDialect(), before);
        if (dbms == "PostgreSQL") {
            EXPECT_EQ(OtherFirst(S("SELECT COUNT(*) FROM pg_class WHERE relname = 'kq109_made'")),
                      S("0"));
            EXPECT_EQ(OtherFirst(S("SELECT last_value FROM kq109_seq")), S("1"));
        }
    }
    if (dbms == "PostgreSQL")
        ExecQuiet(*connection.Database(), S("DROP SEQUENCE kq109_seq"));
    KQDeleteConSetting(section);
}

// A definition whose function writes only outside a read-only transaction passes the check
// (the check's run writes nothing) and is then read on a read-only session: nothing is written
// by the grid's count and read either.
TEST_P(GridLoaderDb, AVirtualTableReadsOnAReadOnlySession)
{
    if (dbms == "SQLite")
        GTEST_SKIP() << "SQLite's driver reaches no function of a program's own";
    kqtest::SettingsPlace place;
    const QString t = S("kq109_rows");
    Make(t, S("id INTEGER"));
    Numbers(t, 1, 3);
    Make(S("kq109_log"), S("n INTEGER"));
    ExecQuiet(*connection.Database(), S("DROP FUNCTION kq109_sly"));
    const bool postgres = dbms == "PostgreSQL";
    Exec(*connection.Database(),
         postgres ? S("CREATE FUNCTION kq109_sly() RETURNS integer LANGUAGE plpgsql VOLATILE AS $$ "
                      "BEGIN IF current_setting('transaction_read_only') = 'off' THEN INSERT INTO "
                      "kq109_log VALUES (1); END IF; RETURN 0; END $$")
                  : S("CREATE FUNCTION kq109_sly() RETURNS INT NOT DETERMINISTIC MODIFIES SQL DATA "
                      "BEGIN IF @@in_transaction = 0 THEN INSERT INTO kq109_log VALUES (1); "
                      "END IF; RETURN 0; END"));
    const QString section = S("CUSTOMTABLE_") + connection.m_dataSourceName;
    ASSERT_TRUE(KQSetConSettingString(section, S("kq109_s"),
                                      S("SELECT id FROM %1 WHERE kq109_sly() = 0").arg(t)));
    KQGridLoader loader;
    KQRowStore store;
    QString error;
    const int loaded =
        loader.Load(Table(S("kq109_s"), {S("id")}, KQ_OBJ_VIRTUALTABLE), -1, &store, 0, &error);
    // PostgreSQL's function sees the read-only transaction and reads; MariaDB's tries to write
    // and the read fails.
    if (postgres) {
        EXPECT_EQ(loaded, 1) << error.toStdString();
        EXPECT_EQ(store.GetRowCount(), 3);
    }
    EXPECT_EQ(OtherFirst(S("SELECT COUNT(*) FROM kq109_log")), S("0"));
    ExecQuiet(*connection.Database(), S("DROP FUNCTION kq109_sly"));
    KQDeleteConSetting(section);
}

// A definition is cut by the string rules its session has when it is opened, not those read
// when the connection opened: after the session's rules changed (a statement in the console),
// a text that was one statement by the old rules and holds a DELETE by the new ones is refused.
// Nor does a text that would become two statements, should the rules change before it runs,
// run while they are still the old ones.
TEST_P(GridLoaderDb, AVirtualTableIsCutByTheSessionsRulesOfTheMoment)
{
    if (dbms == "SQLite")
        GTEST_SKIP() << "SQLite's string rules do not change";
    kqtest::SettingsPlace place;
    const QString t = S("kq109_victim2");
    Make(t, S("id INTEGER"));
    Numbers(t, 1, 3);
    const bool postgres = dbms == "PostgreSQL";
    const QString definition =
        postgres ? S("SELECT '\\' AS id, '; DELETE FROM %1; --' AS v").arg(t)
                 : S("SELECT 'x\\'; DELETE FROM %1; -- ' AS id").arg(t);
    const QString section = S("CUSTOMTABLE_") + connection.m_dataSourceName;
    ASSERT_TRUE(KQSetConSettingString(section, S("kq109_b"), definition));
    struct Case
    {
        const char* label;
        bool rulesChanged;
        const char* error;
    };
    const Case cases[] = {
        {"RulesChangedInTheSession", true,
         "The virtual table 'kq109_b' is not run: its text holds more than one SQL statement. A "
         "virtual table is one SELECT statement."},
        {"RulesAsTheyWere", false,
         "The virtual table 'kq109_b' is not run: its text is one statement by some of the "
         "server's string rules and more than one by others. A virtual table is one SELECT "
         "statement."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.rulesChanged)
            Exec(*connection.Database(), postgres
                                             ? S("SET standard_conforming_strings = off")
                                             : S("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'"));
        KQGridLoader loader;
        KQRowStore store;
        QString error;
        EXPECT_EQ(loader.Load(Table(S("kq109_b"), {S("id")}, KQ_OBJ_VIRTUALTABLE), -1, &store, 0,
                              &error),
                  0);
        EXPECT_EQ(error, S(c.error));
        EXPECT_EQ(OtherFirst(S("SELECT COUNT(*) FROM %1").arg(t)), S("3"));
        if (c.rulesChanged) {
            Exec(*connection.Database(), postgres ? S("SET standard_conforming_strings = on")
                                                  : S("SET SESSION sql_mode = DEFAULT"));
            connection.ReadSqlDialect();
        }
    }
    KQDeleteConSetting(section);
}

using kqtest::BrokenRowFolder;

// A failure that is not the database's (the row store's file) is told apart from a driver's
// error, on the user-interface thread's pages and on the reader, and no thread lets it escape.
TEST_P(GridLoaderDb, RowStoreFailureIsToldApartFromADriversError)
{
    const QString table = S("kq59_rowfile");
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY"));
    Numbers(table, 1, 45);
    const KQTableInfo info = Describe(table, {S("id")});
    for (const char* where : {"first rows", "ten more", "reader"}) {
        SCOPED_TRACE(where);
        KQGridLoader loader;
        KQRowStore grid; // made before the folder breaks: it takes no rows of its own here
        QString error;
        if (std::string(where) != "first rows") {
            ASSERT_EQ(loader.Load(info, 19, &grid, 0, &error), 1) << error.toStdString();
        }
        BrokenRowFolder broken;
        if (std::string(where) == "reader") {
            BatchTaker taker;
            KQGridReader reader;
            ASSERT_TRUE(reader.Start(&loader, &info, grid.GetRowCount(), taker.Deliver(reader),
                                     taker.Finished()));
            taker.Take(reader, grid);
            reader.Join();
            EXPECT_TRUE(taker.finished);
            EXPECT_FALSE(taker.ok);
            EXPECT_TRUE(reader.FailedOutsideDatabase());
            error = taker.error;
        } else {
            KQRowStore page;
            EXPECT_EQ(loader.Load(info, 9, &page, grid.GetRowCount(), &error), 0);
            EXPECT_TRUE(loader.FailedOutsideDatabase());
        }
        EXPECT_TRUE(error.contains(broken.folder)) << error.toStdString();
        EXPECT_FALSE(error.contains(S("Last command"))) << error.toStdString();
        EXPECT_FALSE(loader.IsOpen());
        EXPECT_FALSE(loader.AllRowsRead());
        EXPECT_EQ(grid.GetRowCount(), std::string(where) == "first rows" ? 0 : 20);
    }
}

// The rows of a statement, read to the end; -1 when it fails.
int RowsOf(KQConnection& c, const QString& sql)
{
    odbc::Statement st(*c.Database());
    if (!odbc::Succeeded(st.execDirect(sql)))
        return -1;
    int rows = 0;
    SQLRETURN rc;
    while (odbc::Succeeded(rc = st.fetch()))
        ++rows;
    return rc == SQL_NO_DATA ? rows : -1;
}

// A virtual table's row count, as the grid opens it and as a comparison counts it, runs the
// definition as its server reads it and answers its rows: a call that stands in a comment or a
// string of the definition never runs. A logging function counts the calls on PostgreSQL and
// MariaDB; SQLite's driver reaches no function of a program's own, so there a call of abs() on
// the smallest integer, which fails, shows that it ran. A definition that does call the logging
// function writes, and the grid refuses it without a row logged.
TEST_P(GridLoaderDb, VirtualTableCountCallsNothingItsDefinitionDoesNot)
{
    kqtest::SettingsPlace place;
    const QString table = S("kq98_t");
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(10)"));
    Exec(*connection.Database(), S("INSERT INTO kq98_t VALUES (1, 'a'), (2, 'b'), (3, 'c')"));
    const bool sqlite = dbms == "SQLite";
    QString call = S("abs(-9223372036854775808)");
    if (!sqlite) {
        Make(S("kq98_log"), S("n INTEGER"));
        ExecQuiet(*connection.Database(), S("DROP FUNCTION kq98_f"));
        Exec(*connection.Database(),
             dbms == "PostgreSQL"
                 ? S("CREATE FUNCTION kq98_f() RETURNS integer LANGUAGE plpgsql VOLATILE AS $$ "
                     "BEGIN INSERT INTO kq98_log VALUES (1); RETURN 0; END $$")
                 : S("CREATE FUNCTION kq98_f() RETURNS INT NOT DETERMINISTIC MODIFIES SQL DATA "
                     "BEGIN INSERT INTO kq98_log VALUES (1); RETURN 0; END"));
        call = S("kq98_f()");
    }
    const auto calls = [&] {
        return sqlite ? 0 : KQGetRecordCountBySql(&connection, S("SELECT COUNT(*) FROM kq98_log"));
    };
    const auto forget = [&] {
        if (!sqlite)
            Exec(*connection.Database(), S("DELETE FROM kq98_log"));
    };
    struct Case
    {
        const char* name;
        std::vector<std::string> dbms; // empty: every DBMS
        const char* definition;        // {f}: the call
        int rows;
        bool writes = false; // the logging function runs: the grid refuses it
    };
    const Case cases[] = {
        {"a call in a comment nested in comments",
         {"PostgreSQL"},
         "SELECT id FROM kq98_t WHERE 1 = 1 /* /* /* */ AND {f} = 0 -- */ */",
         3},
        {"a call in an E'' string after an escaped quote",
         {"PostgreSQL"},
         "SELECT E'x\\' FROM kq98_t WHERE {f} = 0 -- ' AS v FROM kq98_t",
         3},
        {"a call in a dollar-quoted string",
         {"PostgreSQL"},
         "SELECT $$ FROM kq98_t WHERE {f} = 0 -- $$ AS v FROM kq98_t",
         3},
        {"a call in a string after a backslash-escaped quote",
         {"MariaDB"},
         "SELECT 'x\\' FROM kq98_t WHERE {f} = 0 -- ' AS v FROM kq98_t",
         3},
        {"a call in a line comment that a carriage return does not end",
         {"MariaDB", "SQLite"},
         "SELECT id FROM kq98_t WHERE 1 = 1 -- x\r AND {f} = 0\n",
         3},
        {"a # comment up to the line end", {"MariaDB"}, "SELECT id FROM kq98_t # all\nWHERE id > 1", 2},
        {"a call the definition makes",
         {"PostgreSQL", "MariaDB"},
         "SELECT id FROM kq98_t WHERE {f} = 0",
         3,
         true},
        {"a call in the ORDER BY",
         {"PostgreSQL", "MariaDB"},
         "SELECT id FROM kq98_t ORDER BY {f}, id",
         3,
         true},
        {"two columns of one name", {}, "SELECT id, id FROM kq98_t", 3},
        {"two columns of one name and a call",
         {"PostgreSQL", "MariaDB"},
         "SELECT id, id FROM kq98_t WHERE {f} = 0",
         3,
         true},
        {"a line comment, a semicolon and a comment after it",
         {},
         "SELECT id FROM kq98_t WHERE id < 3 -- two\n; -- done",
         2},
    };
    const QString section = kqcon::CustomTableSection(connection.m_dataSourceName);
    const KQTableInfo virtualTable = Table(S("kq98_vt"), {S("id")}, KQ_OBJ_VIRTUALTABLE);
    for (const Case& c : cases) {
        if (!c.dbms.empty() && std::find(c.dbms.begin(), c.dbms.end(), dbms) == c.dbms.end())
            continue;
        SCOPED_TRACE(c.name);
        const QString definition = S(c.definition).replace(S("{f}"), call);
        ASSERT_TRUE(KQSetConSettingString(section, S("kq98_vt"), definition));
        // The definition alone, as the server reads it.
        forget();
        ASSERT_EQ(RowsOf(connection, KQSingleStatement(definition, connection.SqlDialect())),
                  c.rows);
        const std::int64_t definitionCalls = calls();
        // Described (for its columns, or the names of its count), it runs nothing.
        forget();
        std::vector<KQDescribedColumn> described;
        EXPECT_TRUE(KQDescribeStatement(
            &connection, KQSingleStatement(definition, connection.SqlDialect()), &described));
        EXPECT_EQ(calls(), 0);
        // Its count, as a comparison counts it.
        forget();
        const QString count = KQBuildDefinitionCountSql(&connection, definition);
        EXPECT_EQ(KQGetRecordCountBySql(&connection, count), c.rows) << count.toStdString();
        EXPECT_LE(calls(), definitionCalls) << count.toStdString();
        // The grid: its count, then the rows.
        forget();
        KQGridLoader loader;
        KQRowStore store;
        QString error;
        if (c.writes) {
            EXPECT_EQ(loader.Load(virtualTable, -1, &store, 0, &error), 0);
            EXPECT_TRUE(error.startsWith(S("The virtual table 'kq98_vt' is not run: it writes")))
                << error.toStdString();
            EXPECT_EQ(calls(), 0);
            continue;
        }
        ASSERT_EQ(loader.Load(virtualTable, -1, &store, 0, &error), 1) << error.toStdString();
        EXPECT_EQ(loader.GetTotalRows(), c.rows);
        EXPECT_EQ(store.GetRowCount(), c.rows);
        EXPECT_LE(calls(), 2 * definitionCalls);
    }
    if (!sqlite)
        ExecQuiet(*connection.Database(), S("DROP FUNCTION kq98_f"));
}

// A view's column is one name, whatever it holds: SQLite and MariaDB name an expression's column
// after its text ("t.id + 1"), and any DBMS takes an alias with a dot. The grid and the
// comparison's read select it whole.
TEST_P(GridLoaderDb, ViewColumnsNamedWithADotAreRead)
{
    const QString table = S("kq98_viewbase");
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY"));
    Exec(*connection.Database(), S("INSERT INTO kq98_viewbase VALUES (1), (2)"));
    const QString q = dbms == "MariaDB" ? S("`") : S("\"");
    struct Case
    {
        const char* name;
        std::vector<std::string> dbms; // empty: every DBMS
        QString column;                // the view's second column
        QString as;                    // its alias ("" for the DBMS's own name)
    };
    const Case cases[] = {
        {"an expression named after its text", {"SQLite", "MariaDB"}, S("kq98_viewbase.id + 1"), {}},
        {"an alias with a dot", {}, S("id + 1"), q + S("t.x") + q},
        {"an alias with a dot between quotes", {}, S("id + 1"), q + S("a") + q + q + S(".") + q + q + S("b") + q},
    };
    for (const Case& c : cases) {
        if (!c.dbms.empty() && std::find(c.dbms.begin(), c.dbms.end(), dbms) == c.dbms.end())
            continue;
        SCOPED_TRACE(c.name);
        ExecQuiet(*connection.Database(), S("DROP VIEW kq98_view"));
        Exec(*connection.Database(),
             S("CREATE VIEW kq98_view AS SELECT id, %1%2 FROM kq98_viewbase")
                 .arg(c.column, c.as.isEmpty() ? QString() : S(" AS ") + c.as));
        KQColumnArray catalog;
        ASSERT_EQ(KQGetOrigColumns(&connection, S("kq98_view"), &catalog), 1);
        QStringList fields;
        for (int i = 0; i < catalog.GetOrigCount(); ++i)
            fields << catalog.GetOrigAt(i)->columnName;
        ASSERT_EQ(fields.size(), 2);
        EXPECT_TRUE(fields[1].contains(QLatin1Char('.'))) << fields[1].toStdString();
        KQTableInfo view = Describe(S("kq98_view"), fields);
        view.SetKind(KQ_OBJ_VIEW);
        KQGridLoader loader;
        KQRowStore store;
        QString error;
        // The grid and the comparison's read build their SELECTs apart: each is checked.
        EXPECT_EQ(loader.Load(view, -1, &store, 0, &error), 1) << error.toStdString();
        EXPECT_EQ(Column(store, 1), (QStringList{S("2"), S("3")}));
        KQOrderByList keys;
        keys.Add(S("id"), 0);
        const QString read = KQBuildTableSelect(&view, &keys, nullptr, nullptr);
        EXPECT_EQ(RowsOf(connection, read), 2) << read.toStdString();
    }
    ExecQuiet(*connection.Database(), S("DROP VIEW kq98_view"));
}

// A table with a unique key of never-NULL columns is read in pages of that key, each page a
// statement of its own that holds nothing open after it: what another session adds or takes
// away between two pages shows as the table holds it when the next page is read (no row twice,
// none behind the last one read lost), in the key's own order (a text key in its collation's),
// also where a page ends inside a run of the key's first column. A SQLite key value that cannot
// bound a page as read (a REAL in an INT column, read with 15 digits) sends the rest of the
// read to the whole table's statement, behind the rows held.
TEST_P(GridLoaderDb, KeyPagesFollowTheTableBetweenPages)
{
    const bool sqlite = dbms == "SQLite", maria = dbms == "MariaDB";
    // A collation that orders letters without their case.
    const QString nocase = sqlite  ? S("COLLATE NOCASE")
                           : maria ? S("COLLATE utf8mb4_general_ci")
                                   : S("COLLATE \"en-x-icu\"");
    struct Case
    {
        const char* name;
        std::vector<std::string> dbms; // empty: every DBMS
        QString columns;
        QString index;                 // a unique index made afterwards (%1: the table)
        QStringList rows;              // each row's VALUES list
        QStringList fields;
        QStringList orderBy;
        int count;                     // each Load's count (count + 1 rows)
        QStringList between;           // the other session's statements after the first page
        bool readAllAfter;             // the rest read with one Load(-1)
        QStringList expected;          // each row's cells joined by '|'
    };
    const Case cases[] = {
        {"integer primary key", {}, S("id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(10)"), {},
         {S("10, 'a'"), S("20, 'b'"), S("30, 'c'"), S("40, 'd'"), S("50, 'e'"), S("60, 'f'"),
          S("70, 'g'"), S("80, 'h'")},
         {S("id"), S("v")}, {S("id")}, 2,
         {S("DELETE FROM %1 WHERE id IN (20, 40)"), S("INSERT INTO %1 VALUES (35, 'new')"),
          S("INSERT INTO %1 VALUES (5, 'before')"), S("UPDATE %1 SET v = 'E' WHERE id = 50")},
         false,
         {S("10|a"), S("20|b"), S("30|c"), S("35|new"), S("50|E"), S("60|f"), S("70|g"),
          S("80|h")}},
        {"the same read to the end at once", {}, S("id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(10)"), {},
         {S("10, 'a'"), S("20, 'b'"), S("30, 'c'"), S("40, 'd'"), S("50, 'e'")},
         {S("id"), S("v")}, {}, 1,
         {S("DELETE FROM %1 WHERE id = 30"), S("INSERT INTO %1 VALUES (25, 'new')")}, true,
         {S("10|a"), S("20|b"), S("25|new"), S("40|d"), S("50|e")}},
        {"text key in its collation's order", {},
         S("v VARCHAR(10) %1 NOT NULL PRIMARY KEY, n INTEGER").arg(nocase), {},
         {S("'a', 1"), S("'B', 2"), S("'c', 3"), S("'D', 4"), S("'e', 5"), S("'F', 6")},
         {S("v"), S("n")}, {S("v")}, 2,
         {S("INSERT INTO %1 VALUES ('Ca', 7)"), S("INSERT INTO %1 VALUES ('A0', 8)"),
          S("DELETE FROM %1 WHERE n = 4")},
         false, {S("a|1"), S("B|2"), S("c|3"), S("Ca|7"), S("e|5"), S("F|6")}},
        {"text key with a quote, the rest read at once", {},
         S("v VARCHAR(10) %1 NOT NULL PRIMARY KEY, n INTEGER").arg(nocase), {},
         {S("'a', 1"), S("'B''q', 2"), S("'c', 3"), S("'D', 4")}, {S("v"), S("n")}, {S("v")}, 1,
         {S("INSERT INTO %1 VALUES ('Bz', 5)"), S("INSERT INTO %1 VALUES ('A0', 6)"),
          S("DELETE FROM %1 WHERE n = 3")},
         true, {S("a|1"), S("B'q|2"), S("Bz|5"), S("D|4")}},
        {"composite key, pages ending inside a run of its first column", {},
         S("a INTEGER NOT NULL, b VARCHAR(10) NOT NULL, PRIMARY KEY (a, b)"), {},
         {S("1, 'x'"), S("1, 'y'"), S("1, 'z'"), S("2, 'x'"), S("2, 'y'")},
         {S("a"), S("b")}, {S("a"), S("b")}, 1,
         {S("INSERT INTO %1 VALUES (1, 'yy')"), S("INSERT INTO %1 VALUES (1, 'a')"),
          S("DELETE FROM %1 WHERE a = 1 AND b = 'z'")},
         false, {S("1|x"), S("1|y"), S("1|yy"), S("2|x"), S("2|y")}},
        {"unique index of NOT NULL columns, no primary key, no order asked", {},
         S("id INTEGER, v VARCHAR(10) NOT NULL"), S("CREATE UNIQUE INDEX %1_v ON %1 (v)"),
         {S("1, 'p'"), S("2, 'q'"), S("3, 'r'"), S("4, 's'")}, {S("v"), S("id")}, {}, 1,
         {S("DELETE FROM %1 WHERE v = 'r'"), S("INSERT INTO %1 VALUES (5, 'qq')")}, false,
         {S("p|1"), S("q|2"), S("qq|5"), S("s|4")}},
        {"doubles of the rest read with every digit", {"SQLite"},
         S("id INTEGER NOT NULL PRIMARY KEY, d DOUBLE"), {},
         {S("1, 0.30000000000000004"), S("2, 1.2345678901234567e-300"),
          S("3, 1.7976931348623157e308"), S("4, 3.0")},
         {S("id"), S("d")}, {S("id")}, 0, {}, true,
         {S("1|0.30000000000000004"), S("2|1.2345678901234568e-300"),
          S("3|1.7976931348623157e+308"), S("4|3")}},
        {"a key value that cannot bound a page", {"SQLite"},
         S("k INT NOT NULL PRIMARY KEY"), {},
         {S("-1"), S("0.30000000000000004"), S("0.5"), S("1")}, {S("k")}, {S("k")}, 0, {},
         false, {S("-1"), S("0.3"), S("0.5"), S("1")}},
    };
    int n = 0;
    for (const Case& c : cases) {
        if (!c.dbms.empty() && std::find(c.dbms.begin(), c.dbms.end(), dbms) == c.dbms.end())
            continue;
        SCOPED_TRACE(c.name);
        const QString table = S("kq117_keypages%1").arg(n++);
        Make(table, c.columns);
        if (!c.index.isEmpty())
            Exec(*connection.Database(), c.index.arg(table));
        for (const QString& row : c.rows)
            Exec(*connection.Database(), S("INSERT INTO %1 VALUES (%2)").arg(table, row));
        KQTableInfo info = Table(table, c.fields);
        for (int i = 0; i < c.orderBy.size(); ++i)
            info.m_orderBy.Add(c.orderBy[i], i);
        KQGridLoader loader;
        KQRowStore store;
        QString error;
        ASSERT_EQ(loader.Load(info, c.count, &store, 0, &error), 1) << error.toStdString();
        EXPECT_TRUE(loader.ReadsKeyPages());
        for (const QString& sql : c.between)
            Exec(*other.Database(), sql.arg(table));
        while (!loader.AllRowsRead()) {
            const int before = store.GetRowCount();
            ASSERT_EQ(loader.Load(info, c.readAllAfter ? -1 : c.count, &store, before, &error), 1)
                << error.toStdString();
            ASSERT_TRUE(loader.AllRowsRead() || store.GetRowCount() > before);
            // A read that comes back to rows it has read would never end.
            ASSERT_LE(store.GetRowCount(), c.expected.size() + c.between.size());
        }
        EXPECT_FALSE(loader.IsOpen());
        QStringList read;
        for (int r = 0; r < store.GetRowCount(); ++r) {
            QStringList cells;
            for (int f = 0; f < c.fields.size(); ++f)
                cells << store.GetRow(r)->GetCell(f);
            read << cells.join(QLatin1Char('|'));
        }
        EXPECT_EQ(read, c.expected);
    }
}

// A SQLite connection whose autocommit is off (a data source's post-connect command) holds no
// read lock after a key page: another session writes between the pages, its rows show.
TEST_P(GridLoaderDb, KeyPagesHoldNoLockWithAutocommitOff)
{
    if (dbms != "SQLite")
        GTEST_SKIP() << "SQLite's read lock";
    const QString table = S("kq117_nolock");
    Make(table, S("id INTEGER NOT NULL PRIMARY KEY"));
    Numbers(table, 1, 10);
    ASSERT_TRUE(odbc::Succeeded(
        connection.Database()->setAttr(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF)));
    const KQTableInfo info = Describe(table, {S("id")});
    KQGridLoader loader;
    KQRowStore store;
    QString error;
    ASSERT_EQ(loader.Load(info, 4, &store, 0, &error), 1) << error.toStdString();
    ASSERT_TRUE(loader.ReadsKeyPages());
    Exec(*other.Database(), S("DELETE FROM %1 WHERE id = 6").arg(table));
    ASSERT_EQ(loader.Load(info, -1, &store, store.GetRowCount(), &error), 1)
        << error.toStdString();
    EXPECT_EQ(Column(store, 0), (QStringList{S("1"), S("2"), S("3"), S("4"), S("5"), S("7"),
                                              S("8"), S("9"), S("10")}));
    connection.Database()->endTran(SQL_COMMIT);
    connection.Database()->setAttr(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON);
}

// Read all Rows of a MariaDB table read in key pages reads the rest through the DBMS's own client
// library where it reads every column itself: the grid's cells (texts and kinds) and the file
// Save As writes are the ones the driver's key pages give, for every type a grid shows. A column
// the library refuses (a FLOAT without fixed decimals) leaves the rest to key pages through the
// driver, never to one read of the whole rest, which that driver would hold at once.
TEST_P(GridLoaderDb, ReadAllReadsTheDriversCellsThroughTheClientLibrary)
{
    if (dbms != "MariaDB")
        GTEST_SKIP() << "MariaDB's rest read in key pages";
    struct Case
    {
        const char* name;
        QString columns;    // after the key "id"
        QStringList fields; // after "id"
        QStringList rows;   // each row's VALUES after its id
        bool refused;       // the rest stays in key pages through the driver
    };
    const Case cases[] = {
        {"decimals and numbers",
         S("d DECIMAL(20,6), n DECIMAL(30,0), u BIGINT UNSIGNED, t TINYINT, y YEAR, "
           "f FLOAT(10,4), g DOUBLE"),
         {S("d"), S("n"), S("u"), S("t"), S("y"), S("f"), S("g")},
         {S("123456789.123456, 123456789012345678901234567890, 18446744073709551615, -128, "
            "2024, 1.5, 0.30000000000000004"),
          S("-0.000001, -1, 0, 127, 1901, -123.4567, 1e300"),
          S("0, 0, 1, 0, 2155, 0, -2.5e-300"),
          S("NULL, NULL, NULL, NULL, NULL, NULL, NULL")},
         false},
        {"binary", S("b VARBINARY(10), l BLOB, v VARCHAR(10)"), {S("b"), S("l"), S("v")},
         {S("X'00FF', X'0102', 'a'"), S("X'', X'', ''"), S("NULL, NULL, NULL"),
          S("X'41', X'42', 'x'")},
         false},
        {"dates and times", S("d DATE, dt DATETIME(3), tm TIME(2), ts TIMESTAMP(6) NULL"),
         {S("d"), S("dt"), S("tm"), S("ts")},
         {S("'2024-02-29', '2024-02-29 23:59:59.123', '-838:59:59', '2024-01-31 12:00:00.000001'"),
          S("'0000-00-00', '0000-00-00 00:00:00', '00:00:00.5', NULL"),
          S("'1000-01-01', '9999-12-31 23:59:59.999', '12:30:00', '1970-01-01 00:00:01'"),
          S("NULL, NULL, NULL, NULL")},
         false},
        {"bits", S("b1 BIT(1), b10 BIT(10), b64 BIT(64)"), {S("b1"), S("b10"), S("b64")},
         {S("b'1', b'1000000001', b'1111111111111111111111111111111111111111111111111111111111111111'"),
          S("b'0', b'0', b'0'"), S("NULL, NULL, NULL")},
         false},
        {"texts in other character sets",
         S("l VARCHAR(20) CHARACTER SET latin1, c VARCHAR(20) CHARACTER SET cp1251, "
           "g TEXT CHARACTER SET greek, u TEXT, e ENUM('a', 'ü'), s SET('x', 'y')"),
         {S("l"), S("c"), S("g"), S("u"), S("e"), S("s")},
         {S("'Grüße, \"ß\"', 'Привет', 'Καλημέρα', '😀 a\\\\b ''q''', 'ü', 'x,y'"),
          S("'', '', '', '', 'a', ''"), S("'[Null]', 'a\\nb', 'x\\ty', 'a\\rb', NULL, NULL"),
          S("NULL, NULL, NULL, NULL, NULL, NULL")},
         false},
        {"a column the library refuses", S("f FLOAT, v VARCHAR(10)"), {S("f"), S("v")},
         {S("1.5, 'a'"), S("NULL, 'b'"), S("0.1, NULL"), S("-3, 'd'"), S("7, 'e'")}, true},
    };
    const std::size_t previousCap = KQSetPageRowsCap(2);
    const bool previousServers = KQNativeRead::ServersEnabled();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString table = S("kq117_restroute%1").arg(n++);
        Make(table, S("id INTEGER NOT NULL PRIMARY KEY, ") + c.columns);
        int id = 0;
        for (const QString& row : c.rows)
            Exec(*connection.Database(),
                 S("INSERT INTO %1 VALUES (%2, %3)").arg(table).arg(++id).arg(row));
        const KQTableInfo info = Describe(table, QStringList{S("id")} + c.fields);
        // Each route: the first row, then Read all Rows; the rows as texts with their kinds,
        // and the file Save As writes of them.
        struct Read
        {
            QStringList cells;
            QByteArray file;
            QString route;
            std::int64_t pages = 0;
        } reads[2];
        for (int native = 0; native < 2; ++native) {
            KQNativeRead::SetServersEnabled(native == 1);
            KQGridLoader loader;
            KQGridData grid;
            QString error;
            ASSERT_EQ(loader.Load(info, 0, &grid.store, 0, &error), 1) << error.toStdString();
            ASSERT_TRUE(loader.ReadsKeyPages());
            ASSERT_EQ(loader.Load(info, -1, &grid.store, grid.store.GetRowCount(), &error), 1)
                << error.toStdString();
            ASSERT_TRUE(loader.AllRowsRead());
            Read& r = reads[native];
            r.route = loader.RestRoute();
            r.pages = loader.KeyPagesOpened();
            for (int row = 0; row < grid.store.GetRowCount(); ++row)
                for (int col = 0; col <= c.fields.size(); ++col)
                    r.cells << S("%1:%2=%3")
                                   .arg(static_cast<int>(grid.store.GetRow(row)->GetCellKind(col)))
                                   .arg(col)
                                   .arg(grid.store.GetRow(row)->GetCell(col));
            for (const KQFieldInfo& column : loader.GetColumns())
                grid.InsertColumn(static_cast<int>(grid.columns.size()), column.m_strName);
            KQListExportInfo save;
            save.fileName = dir.filePath(S("%1-%2.txt").arg(table).arg(native));
            save.list = &grid;
            ASSERT_EQ(KQSaveListToFile(&save, &error), 1) << error.toStdString();
            QFile file(save.fileName);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            r.file = file.readAll();
        }
        EXPECT_EQ(reads[0].route, QString());
        EXPECT_EQ(reads[1].cells.size(), c.rows.size() * (c.fields.size() + 1));
        EXPECT_EQ(reads[1].cells, reads[0].cells);
        EXPECT_EQ(reads[1].file, reads[0].file);
        if (c.refused) {
            EXPECT_EQ(reads[1].route, QString());
            // Pages of at most two rows, as through the driver alone.
            EXPECT_EQ(reads[1].pages, reads[0].pages);
            EXPECT_GT(reads[1].pages, 2);
        } else {
            EXPECT_EQ(reads[1].route, S("MariaDB Connector/C"));
            EXPECT_EQ(reads[1].pages, 2); // the first page and the rest
        }
    }
    KQNativeRead::SetServersEnabled(previousServers);
    KQSetPageRowsCap(previousCap);
}

INSTANTIATE_TEST_SUITE_P(Drivers, GridLoaderDb, testing::ValuesIn(TestDatabases()),
                         [](const testing::TestParamInfo<TestDbms>& info) {
                             return info.param.name;
                         });

} // namespace
