// Comparison reads in key-ordered pages (ORDER BY the key LIMIT n, then the rows after the last
// key read): MariaDB's driver keeps whole results in the client, so its sides are read a page at
// a time; the other drivers read in pages when a run asks for it, as a cross-check of the pages'
// order. A page ends anywhere in the key's order only when that order is the merge's: texts by
// code point whatever the column's collation, CHAR keys without their pad, numbers by value.

#include "pagingfixture.h"

#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/progress.h"

#include "support/tracecapture.h"

#include <utility>

using namespace kqtest;
using namespace kqpagingtest;

namespace {

// Keys of several shapes read in pages of two rows (blocks of three) and read whole: the same
// steps in the same order, every key crossing page boundaries. The texts differ by case and
// accents and lie outside ASCII (a collation's order is not the merge's); CHAR keys carry blanks.
TEST_P(PagingDb, PagedReadsEqualWholeReads)
{
    const QString bin = dbms == "MariaDB"      ? QStringLiteral("VARBINARY(8)")
                        : dbms == "PostgreSQL" ? QStringLiteral("BYTEA")
                                               : QStringLiteral("BLOB");
    auto hex = [this](const char* h) { return dialect.hexLiteral(QByteArray::fromHex(h)); };
    struct Case
    {
        const char* name;
        QString columns;
        QStringList both;      // rows of both tables
        QStringList leftOnly;  // rows of the left table only
        QStringList rightOnly; // rows of the right table only, or changed ones
        // SQLite keeps CHAR blanks and a decimal as a double: such keys are read whole there.
        bool pagedOnSqlite;
        // A key with a text column: two MariaDB sides read it in their collation's order.
        bool textKey = false;
    };
    const QString v = QStringLiteral(", v VARCHAR(20)");
    const Case cases[] = {
        {"integer key",
         QStringLiteral("id INTEGER NOT NULL PRIMARY KEY") + v,
         {"1, 'a'", "2, 'b'", "3, 'c'", "5, 'e'", "8, 'h'", "9, 'i'", "-4, 'm'", "2000000000, 'z'"},
         {"4, 'd'", "6, 'f'"},
         {"7, 'g'", "10, 'j'", "11, 'k'"},
         true},
        {"composite key",
         QStringLiteral("a INTEGER NOT NULL, b VARCHAR(20) NOT NULL") + v +
             QStringLiteral(", PRIMARY KEY (a, b)"),
         {"1, 'x', '1'", "1, 'y', '2'", "1, 'Z', '3'", "2, 'a', '4'", "2, 'B', '5'", "2, 'c', '6'",
          "3, 'é', '7'", "3, 'F', '8'"},
         {"1, 'zz', '9'", "2, 'b2', '10'"},
         {"3, 'g', '11'", "4, 'a', '12'"},
         true, true},
        {"texts by code point",
         QStringLiteral("k VARCHAR(20) NOT NULL PRIMARY KEY") + v,
         {"'Apple', '1'", "'apricot', '2'", "'Banana', '3'", "'bandit', '4'", "'Äpfel', '5'",
          "'zebra', '6'", "'Zulu', '7'", "'éclair', '8'", "'Eagle', '9'", "'Straße', '10'",
          "'中文', '11'", "'😀 smile', '12'", "'a b', '13'", "'Ωmega', '14'"},
         {"'c', '15'", "'D', '16'"},
         {"'Mango', '17'", "'ärger', '18'"},
         true, true},
        {"CHAR key with blanks",
         QStringLiteral("k CHAR(8) NOT NULL PRIMARY KEY") + v,
         {"'a  ', '1'", "'ab ', '2'", "'b', '3'", "'a b ', '4'", "'Z   ', '5'", "'ö ', '6'",
          "' c', '7'"},
         {"'q', '8'"},
         {"'x  ', '9'", "'Y', '10'"},
         false, true},
        {"decimal key",
         QStringLiteral("k DECIMAL(10,2) NOT NULL PRIMARY KEY") + v,
         {"-3.10, '1'", "1.50, '2'", "1.05, '3'", "2.25, '4'", "10.00, '5'", "0.01, '6'"},
         {"100.99, '7'"},
         {"9.99, '8'", "-0.5, '9'"},
         false},
        {"binary key",
         QStringLiteral("k %1 NOT NULL PRIMARY KEY").arg(bin) + v,
         {hex("00") + ", '1'", hex("0001") + ", '2'", hex("FF") + ", '3'", hex("7F80") + ", '4'",
          hex("01") + ", '5'"},
         {hex("80") + ", '6'"},
         {hex("0000") + ", '7'", hex("FE") + ", '8'"},
         true},
    };
    const QString t = QStringLiteral("kq39p_keys");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList leftRows = c.both + c.leftOnly;
        QStringList rightRows = c.both + c.rightOnly;
        // A changed value on the right: the first row's v.
        rightRows[0] = rightRows[0].left(rightRows[0].lastIndexOf(QLatin1Char(','))) +
                       QStringLiteral(", 'changed'");
        Make(left, t, c.columns, leftRows);
        Make(right, t, c.columns, rightRows);
        if (HasFailure())
            return;
        KQTableInfo lt, rt;
        const QStringList fields =
            c.columns.startsWith(QLatin1String("a "))
                ? QStringList{"a", "b", "v"}
                : QStringList{c.columns.section(QLatin1Char(' '), 0, 0), QStringLiteral("v")};
        DescribeTable(lt, &left, t, fields, QString());
        DescribeTable(rt, &right, t, fields, QString());
        Recording whole, paged;
        const Run w = Merge(lt, rt, KQMergeSetup::Paging::Never, 0, 3, whole);
        const Run p = Merge(lt, rt, KQMergeSetup::Paging::Always, 2, 3, paged);
        EXPECT_EQ(w.end, KQMergeEnd::Complete);
        EXPECT_EQ(p.end, KQMergeEnd::Complete);
        EXPECT_FALSE(w.paged[0] || w.paged[1]);
        const bool expectPaged = dbms != "SQLite" || c.pagedOnSqlite;
        EXPECT_EQ(p.paged[0], expectPaged);
        EXPECT_EQ(p.paged[1], expectPaged);
        // MariaDB reads text keys, which no index of a collation holds in code point order,
        // through a numbered copy.
        const bool copied = dbms == "MariaDB" && c.textKey;
        EXPECT_EQ(p.byPosition[0], copied);
        EXPECT_EQ(p.byPosition[1], copied);
        if (copied) {
            // Two rows a page of the copy.
            EXPECT_EQ(p.pages[0], (leftRows.size() + 1) / 2);
            EXPECT_EQ(p.pages[1], (rightRows.size() + 1) / 2);
        } else if (expectPaged && QLatin1String(c.name) != QLatin1String("integer key")) {
            // Two rows a page and one more, empty or short, at the end.
            EXPECT_EQ(p.pages[0], leftRows.size() / 2 + 1);
            EXPECT_EQ(p.pages[1], rightRows.size() / 2 + 1);
        } else if (expectPaged) {
            // In ranges of the key after the first page: at least as many pages.
            EXPECT_GE(p.pages[0], leftRows.size() / 2 + 1);
            EXPECT_GE(p.pages[1], rightRows.size() / 2 + 1);
        }
        EXPECT_EQ(p.calls, w.calls);
        EXPECT_EQ(w.calls.size(), c.both.size() + c.leftOnly.size() + c.rightOnly.size())
            << w.calls.join('\n').toStdString();
    }
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// Rows added and removed ahead of the read while it reads in pages (both tables on one
// connection, read in turn as the merge asks): each row is read once, the added ones that lie
// ahead are read, the removed ones are not, and the keys stay in order; on MariaDB, which reads
// a side in one snapshot, none of them is read.
TEST_P(PagingDb, RowsChangedBetweenPagesAreReadOnce)
{
    if (dbms == "SQLite")
        GTEST_SKIP() << "a second SQLite connection cannot write while the first one reads";
    const QString a = QStringLiteral("kq39p_chg_a"), b = QStringLiteral("kq39p_chg_b");
    MakeEven(left, a, 60);
    MakeEven(left, b, 60);
    KQConnection other;
    ASSERT_EQ(other.Open(QString::fromStdString(GetParam().leftDsn)), 1);
    KQTableInfo lt, rt;
    const QStringList fields{QStringLiteral("id"), QStringLiteral("v")};
    DescribeTable(lt, &left, a, fields, QString());
    DescribeTable(rt, &left, b, fields, QString());
    Recording sink;
    bool changed = false;
    ChangeOnceAt(sink, QStringLiteral("10"), &changed, [&] {
        Exec(other, QStringLiteral("INSERT INTO %1 VALUES (41, 'v41')").arg(a));
        Exec(other, QStringLiteral("INSERT INTO %1 VALUES (51, 'v51')").arg(b));
        Exec(other, QStringLiteral("DELETE FROM %1 WHERE id = 44").arg(a));
        Exec(other, QStringLiteral("DELETE FROM %1 WHERE id = 46").arg(a));
        Exec(other, QStringLiteral("DELETE FROM %1 WHERE id = 46").arg(b));
        Exec(other, QStringLiteral("UPDATE %1 SET v = 'new' WHERE id = 50").arg(a));
    });
    const Run p = Merge(lt, rt, KQMergeSetup::Paging::Always, 2, 1, sink);
    ASSERT_TRUE(changed);
    EXPECT_EQ(p.end, KQMergeEnd::Complete);
    EXPECT_TRUE(p.paged[0] && p.paged[1]);
    // MariaDB reads each side in one snapshot taken as the read began: it reads none of the
    // changes.
    const bool snapshot = dbms == "MariaDB";
    QStringList expected;
    for (int id = 2; id <= 60; id += 2) {
        if (id == 42 && !snapshot)
            expected << QStringLiteral("LeftOnly(41,v41)");
        if (id == 52 && !snapshot)
            expected << QStringLiteral("RightOnly(51,v51)");
        const QString row = QStringLiteral("%1,v%1").arg(id);
        if (snapshot)
            expected << QStringLiteral("Pair(0, %1 | %1)").arg(row);
        else if (id == 44)
            expected << QStringLiteral("RightOnly(%1)").arg(row);
        else if (id == 50)
            expected << QStringLiteral("Pair(2, 50,new | %1)").arg(row);
        else if (id != 46)
            expected << QStringLiteral("Pair(0, %1 | %1)").arg(row);
    }
    EXPECT_EQ(p.calls, expected) << p.calls.join('\n').toStdString();
    Quiet(left, QStringLiteral("DROP TABLE ") + a);
    Quiet(left, QStringLiteral("DROP TABLE ") + b);
}

// Each side on its own connection opens its next page ahead, after the key that the page being
// read should end with, asked for after that page was opened. Rows added or removed in between
// (the hook runs then, while the first page of four rows of the left side is read) make the
// page opened ahead start elsewhere: it is dropped and the next page read after the last row
// read, so every row is read once and none is skipped. Changes further on are read as they are.
TEST_P(PagingDb, RowsChangedBeforeAPageOpenedAheadAreReadOnce)
{
    if (dbms == "SQLite")
        GTEST_SKIP() << "a second SQLite connection cannot write while the first one reads";
    if (dbms == "MariaDB")
        GTEST_SKIP() << "MariaDB reads a side in one snapshot, on one connection: no page is "
                        "opened ahead on another";
    const QString t = QStringLiteral("kq39p_ahead");
    const QStringList fields{QStringLiteral("id"), QStringLiteral("v")};
    static KQConnection* writer = nullptr;
    static const char* change = nullptr;
    KQConnection other;
    ASSERT_EQ(other.Open(QString::fromStdString(GetParam().leftDsn)), 1);
    writer = &other;
    struct Case
    {
        const char* name;
        const char* change; // run on the left table while its first page is read
        bool dropped;       // the page opened ahead no longer follows the first one
        QStringList extra;  // steps beyond those of the unchanged tables
    };
    const Case cases[] = {
        {"a row added inside the first page", "INSERT INTO kq39p_ahead VALUES (5, 'v5')", true, {}},
        {"a row removed from the first page", "DELETE FROM kq39p_ahead WHERE id = 4", true, {}},
        {"a row added beyond the next page",
         "INSERT INTO kq39p_ahead VALUES (31, 'v31')",
         false,
         {"LeftOnly(31,v31)"}},
    };
    const auto previous = KQSetMergeAheadHook([](int side, std::int64_t page) {
        if (side == 0 && page == 1 && change)
            ExecQuiet(*writer->Database(), QString::fromLatin1(std::exchange(change, nullptr)));
    });
    // A decimal key: its next page is opened after the key asked for (an integer key's next
    // range needs no key).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeEven(left, t, 40, QStringLiteral("DECIMAL(12,0)"));
        MakeEven(right, t, 40, QStringLiteral("DECIMAL(12,0)"));
        KQTableInfo lt, rt;
        DescribeTable(lt, &left, t, fields, QString());
        DescribeTable(rt, &right, t, fields, QString());
        change = c.change;
        TraceCapture trace;
        Recording sink;
        const Run p = Merge(lt, rt, KQMergeSetup::Paging::Always, 4, 2, sink);
        EXPECT_EQ(change, nullptr);
        EXPECT_EQ(p.end, KQMergeEnd::Complete);
        QStringList expected;
        for (int id = 2; id <= 40; id += 2) {
            if (id == 32)
                expected << c.extra;
            expected << QStringLiteral("Pair(0, %1,v%1 | %1,v%1)").arg(id);
        }
        EXPECT_EQ(p.calls, expected) << p.calls.join('\n').toStdString();
        EXPECT_EQ(trace.Text().find("changed between two pages") != std::string::npos, c.dropped);
    }
    KQSetMergeAheadHook(previous);
    writer = nullptr;
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// An integer key read in ranges of the key (pages of four rows, each side on its own
// connection, the next range opened ahead where the side is read outside a snapshot): dense and
// sparse keys, negative ones, and rows changed by another session while the read is at key
// 1003 - far ahead (read as they are then), behind (not read) and beyond the largest key (read
// after the last range); MariaDB's snapshot reads none of them. Every row is read once, in
// order.
TEST_P(PagingDb, IntegerKeysReadInRangesReadEveryRowOnce)
{
    if (dbms == "SQLite")
        GTEST_SKIP() << "a second SQLite connection cannot write while the first one reads";
    const QString t = QStringLiteral("kq39p_ranges");
    QList<int> keys;
    for (int k = -50; k <= -41; ++k)
        keys << k;
    keys << 0;
    for (int k = 1000; k <= 1010; ++k)
        keys << k;
    keys << 5000;
    QStringList rows;
    for (const int k : keys)
        rows << QStringLiteral("%1, 'v%1'").arg(k);
    const QString columns = QStringLiteral("id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(20)");
    Make(left, t, columns, rows);
    Make(right, t, columns, rows);
    KQConnection otherLeft, otherRight;
    ASSERT_EQ(otherLeft.Open(QString::fromStdString(GetParam().leftDsn)), 1);
    ASSERT_EQ(otherRight.Open(QString::fromStdString(GetParam().rightDsn)), 1);
    KQTableInfo lt, rt;
    const QStringList fields{QStringLiteral("id"), QStringLiteral("v")};
    DescribeTable(lt, &left, t, fields, QString());
    DescribeTable(rt, &right, t, fields, QString());
    Recording sink;
    bool changed = false;
    ChangeOnceAt(sink, QStringLiteral("1003"), &changed, [&] {
        Exec(otherLeft, QStringLiteral("INSERT INTO %1 VALUES (2000, 'v2000')").arg(t));
        Exec(otherLeft, QStringLiteral("INSERT INTO %1 VALUES (-40, 'v-40')").arg(t));
        Exec(otherRight, QStringLiteral("DELETE FROM %1 WHERE id = 5000").arg(t));
        Exec(otherRight, QStringLiteral("INSERT INTO %1 VALUES (6000, 'v6000')").arg(t));
    });
    const Run p = Merge(lt, rt, KQMergeSetup::Paging::Always, 4, 1, sink);
    ASSERT_TRUE(changed);
    EXPECT_EQ(p.end, KQMergeEnd::Complete);
    // MariaDB reads each side in one snapshot taken as the read began: none of the changes.
    const bool snapshot = dbms == "MariaDB";
    QStringList expected;
    for (const int k : keys) {
        if (k == 5000 && !snapshot)
            expected << QStringLiteral("LeftOnly(2000,v2000)") << QStringLiteral("LeftOnly(5000,v5000)");
        else
            expected << QStringLiteral("Pair(0, %1,v%1 | %1,v%1)").arg(k);
    }
    if (!snapshot)
        expected << QStringLiteral("RightOnly(6000,v6000)");
    EXPECT_EQ(p.calls, expected) << p.calls.join('\n').toStdString();
    // Ranges that grow over the sparse keys: far fewer pages than keys apart.
    EXPECT_LT(p.pages[0], 40);
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// A stop during a read in pages (each side on its own connection, read on threads of their
// own): the run ends stopped without reading the rest of the pages, the connections answer,
// and the next run reads every row.
TEST_P(PagingDb, StopBetweenPagesEndsTheRead)
{
    const QString t = QStringLiteral("kq39p_stop");
    constexpr int kRows = 6000;
    constexpr std::size_t kPage = 50;
    MakeEven(left, t, 2 * kRows);
    MakeEven(right, t, 2 * kRows);
    const QStringList fields{QStringLiteral("id"), QStringLiteral("v")};
    for (const int after : {1, 120, 2000}) {
        SCOPED_TRACE(after);
        KQTableInfo lt, rt;
        DescribeTable(lt, &left, t, fields, QString());
        DescribeTable(rt, &right, t, fields, QString());
        KQCompareStop stop;
        Recording sink;
        int steps = 0;
        sink.onStep = [&](const KQMergeRow&) {
            if (++steps == after)
                stop.request(KQCompareStop::Stop);
        };
        const Run p = Merge(lt, rt, KQMergeSetup::Paging::Always, kPage, 10, sink, &stop);
        EXPECT_EQ(p.end, KQMergeEnd::Stopped);
        EXPECT_TRUE(p.paged[0] && p.paged[1]);
        // The readers run a few blocks ahead of the merge, never to the end.
        // Pages of the integer key's ranges hold half a page or more once the keys' density
        // is known.
        for (int s = 0; s < 2; ++s) {
            const auto needed = static_cast<std::int64_t>((after + kPage - 1) / kPage);
            EXPECT_GE(p.pages[s], needed);
            EXPECT_LE(p.pages[s], 2 * needed + 4);
        }
        QString error;
        EXPECT_EQ(left.ExecDirect(QStringLiteral("SELECT 1"), &error), 1) << error.toStdString();
        EXPECT_EQ(right.ExecDirect(QStringLiteral("SELECT 1"), &error), 1) << error.toStdString();
    }
    KQTableInfo lt, rt;
    DescribeTable(lt, &left, t, fields, QString());
    DescribeTable(rt, &right, t, fields, QString());
    Recording sink;
    const Run p = Merge(lt, rt, KQMergeSetup::Paging::Always, kPage, 10, sink);
    EXPECT_EQ(p.end, KQMergeEnd::Complete);
    EXPECT_EQ(p.calls.size(), kRows);
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// Which sides a run reads in pages by itself: on MariaDB, whose driver keeps whole results, a
// table with a unique key that holds no NULL; never a table ordered by a field that is no key
// or by a unique one that holds NULL (no row comes after a NULL key); on the drivers whose
// results stream, nothing. The comparison's counts hold either
// way.
TEST_P(PagingDb, SidesReadInPagesByThemselves)
{
    const QString t = QStringLiteral("kq39p_auto");
    QStringList rows;
    for (int id = 1; id <= 3000; ++id)
        rows << QStringLiteral("%1, 'v%2', %3")
                    .arg(id)
                    .arg(id % 7)
                    .arg(id % 3 ? QString::number(id) : QStringLiteral("NULL"));
    const QString columns =
        QStringLiteral("id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(20), u INTEGER");
    Make(left, t, columns, rows);
    Make(right, t, columns, rows);
    for (KQConnection* c : {&left, &right})
        Exec(*c, QStringLiteral("CREATE UNIQUE INDEX %1_u ON %1 (u)").arg(t));
    Exec(right, QStringLiteral("UPDATE %1 SET v = 'x' WHERE id = 1500").arg(t));
    struct Case
    {
        const char* name;
        const char* orderBy; // the descriptor's own order (empty: the primary key)
        bool byKeyOnMariaDb; // else in pages by position
    };
    const Case cases[] = {{"primary key", "", true},
                          {"ordered by a field that is no key", "v", false},
                          {"ordered by a unique field that holds NULL", "u", false},
                          {"ordered by the key column", "id", true}};
    const QStringList fields{QStringLiteral("id"), QStringLiteral("v"), QStringLiteral("u")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KQTableInfo lt, rt;
        DescribeTable(lt, &left, t, fields, QString::fromLatin1(c.orderBy));
        DescribeTable(rt, &right, t, fields, QString::fromLatin1(c.orderBy));
        Recording sink;
        const Run run = Merge(lt, rt, KQMergeSetup::Paging::Auto, 0, 1000, sink);
        const bool paged = dbms == "MariaDB";
        EXPECT_EQ(run.paged[0], paged);
        EXPECT_EQ(run.paged[1], paged);
        const bool byPosition = paged && !c.byKeyOnMariaDb;
        EXPECT_EQ(run.byPosition[0], byPosition);
        EXPECT_EQ(run.byPosition[1], byPosition);
        // Pages sized by the rows' bytes: a small first one, then larger ones.
        if (paged) {
            EXPECT_GE(run.pages[0], 2);
            EXPECT_LE(run.pages[0], 5);
        }
        EXPECT_EQ(run.end, KQMergeEnd::Complete);
        if (QString::fromLatin1(c.orderBy) == QLatin1String("id") || !*c.orderBy) {
            EXPECT_EQ(run.calls.size(), 3000);
            EXPECT_EQ(run.calls.filter(QStringLiteral("Pair(2,")).size(), 1);
        }
    }
    // The whole comparison as the program runs it.
    KQTableInfo lt, rt;
    DescribeTable(lt, &left, t, fields, QString());
    DescribeTable(rt, &right, t, fields, QString());
    TraceCapture trace;
    KQComparisonOptions options;
    options.nDataShowIdentical = 0;
    const KQDataCompareJob job{&lt, &rt, options, 0};
    AtomicCompareProgress progress;
    KQCompareStop stop;
    KQDataCompareResult result;
    KQRunDataComparison(job, progress, stop, result);
    EXPECT_EQ(result.outcome, KQCompareOutcome::Complete);
    EXPECT_EQ(result.identical, 2999);
    EXPECT_EQ(result.different, 1);
    const std::string text = trace.Text();
    EXPECT_EQ(text.find("is read in pages of its key") != std::string::npos, dbms == "MariaDB");
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// MariaDB sides that have no unique key of never-NULL columns are copied once in the merge's
// order (the key and then every column) and read in pages of two rows of the numbered copy: a
// key that allows NULL, a key the table does not declare unique, and a view; keys of
// date-times, floats and bits are unique and read in pages after their last key. Their keys
// hold distinct values, so that a whole read orders them alike: the same steps in the same
// order, page after page.
TEST_P(PagingDb, ReadsByPositionEqualWholeReads)
{
    if (dbms != "MariaDB")
        GTEST_SKIP() << "pages by position are MariaDB's";
    struct Case
    {
        const char* name;
        const char* columns;
        QStringList both;
        QStringList leftOnly;
        QStringList rightOnly;
        bool view = false; // read through a view of the table
        // A unique key MariaDB orders by an index as the merge does: read in pages after its
        // last key, not through a numbered copy.
        bool afterKey = false;
    };
    const Case cases[] = {
        {"date-time key",
         "k DATETIME(6) NOT NULL PRIMARY KEY, v VARCHAR(20)",
         {"'2024-01-31 10:00:00', 'a'", "'2024-01-31 10:00:00.000001', 'b'",
          "'1999-12-31 23:59:59.999999', 'c'", "'2024-02-29 00:00:00', 'd'",
          "'2030-06-01 12:00:00.5', 'e'"},
         {"'2000-01-01 00:00:00', 'f'"},
         {"'2024-01-31 10:00:00.000002', 'g'", "'2100-01-01 00:00:00', 'h'"},
         false,
         true},
        {"float key",
         "k DOUBLE NOT NULL PRIMARY KEY, v VARCHAR(20)",
         {"0.1, 'a'", "0.30000000000000004, 'b'", "0.3, 'c'", "-2.5, 'd'", "1e300, 'e'",
          "-1e-300, 'f'"},
         {"7.25, 'g'"},
         {"0.2, 'h'", "3.5, 'i'"},
         false,
         true},
        {"bit key",
         "k BIT(8) NOT NULL PRIMARY KEY, v VARCHAR(20)",
         {"b'00000001', 'a'", "b'10000000', 'b'", "b'00000000', 'c'", "b'11111111', 'd'",
          "b'01111111', 'e'"},
         {"b'00000010', 'f'"},
         {"b'00000100', 'g'", "b'00001000', 'h'"},
         false,
         true},
        {"key allowing NULL",
         "k INTEGER NULL UNIQUE, v VARCHAR(20)",
         {"NULL, 'a'", "1, 'b'", "-3, 'c'", "20, 'd'", "7, 'e'"},
         {"2, 'f'"},
         {"3, 'g'", "40, 'h'"}},
        {"key not declared unique",
         "k INTEGER NOT NULL, v VARCHAR(20)",
         {"5, 'a'", "1, 'b'", "3, 'c'", "9, 'd'", "2, 'e'"},
         {"4, 'f'"},
         {"6, 'g'", "8, 'h'"}},
        {"view",
         "k INTEGER NOT NULL PRIMARY KEY, v VARCHAR(20)",
         {"5, 'a'", "1, 'b'", "3, 'c'", "9, 'd'", "2, 'e'"},
         {"4, 'f'"},
         {"6, 'g'", "8, 'h'"},
         true},
    };
    const QString t = QStringLiteral("kq39p_pos");
    const QString view = QStringLiteral("kq39p_pos_v");
    const QStringList fields{QStringLiteral("k"), QStringLiteral("v")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList leftRows = c.both + c.leftOnly;
        QStringList rightRows = c.both + c.rightOnly;
        rightRows[1] = rightRows[1].left(rightRows[1].lastIndexOf(QLatin1Char(','))) +
                       QStringLiteral(", 'changed'");
        for (KQConnection* conn : {&left, &right})
            Quiet(*conn, QStringLiteral("DROP VIEW ") + view);
        Make(left, t, QString::fromLatin1(c.columns), leftRows);
        Make(right, t, QString::fromLatin1(c.columns), rightRows);
        if (c.view)
            for (KQConnection* conn : {&left, &right})
                Exec(*conn, QStringLiteral("CREATE VIEW %1 AS SELECT k, v FROM %2").arg(view, t));
        if (HasFailure())
            return;
        const QString name = c.view ? view : t;
        const int kind = c.view ? 8 : 7;
        KQTableInfo lt, rt;
        DescribeTable(lt, &left, name, fields, QStringLiteral("k"), kind);
        DescribeTable(rt, &right, name, fields, QStringLiteral("k"), kind);
        Recording whole, paged;
        const Run w = Merge(lt, rt, KQMergeSetup::Paging::Never, 0, 3, whole);
        const Run p = Merge(lt, rt, KQMergeSetup::Paging::Auto, 2, 3, paged);
        EXPECT_EQ(w.end, KQMergeEnd::Complete);
        EXPECT_EQ(p.end, KQMergeEnd::Complete);
        EXPECT_FALSE(w.paged[0] || w.paged[1]);
        EXPECT_EQ(p.byPosition[0], !c.afterKey);
        EXPECT_EQ(p.byPosition[1], !c.afterKey);
        // A copy's pages end with its last row; pages after a key with one more, short or
        // empty.
        EXPECT_EQ(p.pages[0], c.afterKey ? leftRows.size() / 2 + 1 : (leftRows.size() + 1) / 2);
        EXPECT_EQ(p.pages[1], c.afterKey ? rightRows.size() / 2 + 1 : (rightRows.size() + 1) / 2);
        EXPECT_EQ(p.calls, w.calls);
        EXPECT_EQ(w.calls.size(), c.both.size() + c.leftOnly.size() + c.rightOnly.size())
            << w.calls.join('\n').toStdString();
    }
    for (KQConnection* conn : {&left, &right}) {
        Quiet(*conn, QStringLiteral("DROP VIEW ") + view);
        Quiet(*conn, QStringLiteral("DROP TABLE ") + t);
    }
}

// Rows that tie on the key, or on every column but one that a case-blind collation or a long
// value's first bytes hide, or that repeat whole: pages of two rows by position read each of
// them once, as a whole read does (the same steps, whatever order ties take).
TEST_P(PagingDb, TiedRowsAreReadOnceByPosition)
{
    if (dbms != "MariaDB")
        GTEST_SKIP() << "pages by position are MariaDB's";
    const QString t = QStringLiteral("kq39p_ties");
    const QString longA = QStringLiteral("REPEAT('x', 1100)");
    const QStringList rows{"1, 'a', 'p'",
                           "1, 'A', 'p'",
                           "1, 'a ', 'p'",
                           "1, 'a', 'q'",
                           "2, 'b', 'p'",
                           "2, 'b', 'p'",
                           "2, 'b', 'p'",
                           "3, 'c', CONCAT(" + longA + ", 'a')",
                           "3, 'c', CONCAT(" + longA + ", 'b')",
                           "3, 'c', CONCAT(" + longA + ", 'c')",
                           "NULL, 'n', NULL",
                           "NULL, 'n', 'p'"};
    struct Case
    {
        const char* name;
        const char* key; // the descriptor's order (empty: none, rows pair by position)
    };
    const Case cases[] = {{"tied on the key", "k"}, {"no key", ""}};
    const QString columns = QStringLiteral(
        "k INTEGER NULL, v VARCHAR(10) COLLATE utf8mb4_general_ci, w TEXT COLLATE "
        "utf8mb4_general_ci");
    Make(left, t, columns, rows);
    Make(right, t, columns, rows);
    const QStringList fields{QStringLiteral("k"), QStringLiteral("v"), QStringLiteral("w")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KQTableInfo lt, rt;
        DescribeTable(lt, &left, t, fields, QString::fromLatin1(c.key));
        DescribeTable(rt, &right, t, fields, QString::fromLatin1(c.key));
        Recording whole, paged;
        const Run w = Merge(lt, rt, KQMergeSetup::Paging::Never, 0, 3, whole);
        const Run p = Merge(lt, rt, KQMergeSetup::Paging::Auto, 2, 3, paged);
        EXPECT_TRUE(p.byPosition[0] && p.byPosition[1]);
        EXPECT_EQ(p.pages[0], (rows.size() + 1) / 2); // the copy's pages end with its last row
        QStringList a = w.calls, b = p.calls;
        a.sort();
        b.sort();
        EXPECT_EQ(b, a);
        EXPECT_EQ(b.size(), rows.size());
        EXPECT_EQ(b.filter(QStringLiteral("Pair(0,")).size(), rows.size())
            << b.join('\n').replace(QString(1100, QLatin1Char('x')), QStringLiteral("x*1100"))
                   .toStdString();
    }
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// Rows added, removed and changed by another session while a side is read in pages of its
// numbered copy: the copy holds the table as it was when the comparison began, so no row
// shifts into a page already read (twice) or out of the next one (missed).
TEST_P(PagingDb, ReadsByPositionSeeOneSnapshot)
{
    if (dbms != "MariaDB")
        GTEST_SKIP() << "pages by position are MariaDB's";
    const QString t = QStringLiteral("kq39p_snap");
    const QString columns = QStringLiteral("id INTEGER NOT NULL, v VARCHAR(20)");
    KQConnection other;
    ASSERT_EQ(other.Open(QString::fromStdString(GetParam().leftDsn)), 1);
    QStringList rows;
    for (int id = 2; id <= 40; id += 2)
        rows << QStringLiteral("%1, 'v%1'").arg(id);
    Make(left, t, columns, rows);
    Make(right, t, columns, rows);
    KQTableInfo lt, rt;
    const QStringList fields{QStringLiteral("id"), QStringLiteral("v")};
    DescribeTable(lt, &left, t, fields, QStringLiteral("id"));
    DescribeTable(rt, &right, t, fields, QStringLiteral("id"));
    Recording sink;
    bool changed = false;
    ChangeOnceAt(sink, QStringLiteral("10"), &changed, [&] {
        Exec(other, QStringLiteral("INSERT INTO %1 VALUES (1, 'v1'), (3, 'v3')").arg(t));
        Exec(other, QStringLiteral("DELETE FROM %1 WHERE id IN (20, 22)").arg(t));
        Exec(other, QStringLiteral("UPDATE %1 SET v = 'new' WHERE id = 30").arg(t));
    });
    const Run p = Merge(lt, rt, KQMergeSetup::Paging::Auto, 2, 1, sink);
    ASSERT_TRUE(changed);
    EXPECT_EQ(p.end, KQMergeEnd::Complete);
    EXPECT_TRUE(p.byPosition[0] && p.byPosition[1]);
    QStringList expected;
    for (int id = 2; id <= 40; id += 2)
        expected << QStringLiteral("Pair(0, %1,v%1 | %1,v%1)").arg(id);
    EXPECT_EQ(p.calls, expected) << p.calls.join('\n').toStdString();
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

INSTANTIATE_TEST_SUITE_P(Drivers, PagingDb, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
