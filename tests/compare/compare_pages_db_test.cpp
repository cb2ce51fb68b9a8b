// MariaDB sides read in pages: what each kind of table costs the server, how much a page holds,
// which keys are read after their last value, what others and the side's own session change
// meanwhile, text keys longer than the server sorts by, keys spanning the whole 64-bit range and
// a view whose rows come in another order each time.

#include "pagingfixture.h"

#include <algorithm>
#include <atomic>
#include <map>

using namespace kqtest;
using namespace kqpagingtest;

namespace {

QStringList SortedCopy(QStringList list)
{
    list.sort();
    return list;
}

// A MariaDB table of 1,500 rows read in pages of ten rows on each side, for each kind of key the
// comparison meets: the server reads a few rows for each row read, never the rows of every page
// before (a page that starts at an offset re-reads, and with its ORDER BY sorts again, the table
// up to it: about 75 rows for each row here, growing with the table).
TEST_P(PagingDb, ReadsCostTheServerAFewRowsForEachRow)
{
    if (dbms != "MariaDB")
        GTEST_SKIP() << "pages are MariaDB's";
    struct Case
    {
        const char* name;
        const char* columns;
        const char* values; // of seq, 1 to 1,500
        const char* key;    // the descriptor's order (empty: the automatic key, or none)
        bool view = false;
    };
    const Case cases[] = {
        {"integer key", "k BIGINT NOT NULL PRIMARY KEY, v VARCHAR(20)", "seq, CONCAT('v', seq)",
         ""},
        {"date-time key", "k DATETIME NOT NULL PRIMARY KEY, v VARCHAR(20)",
         "TIMESTAMP '2024-01-01 00:00:00' + INTERVAL seq MINUTE, CONCAT('v', seq)", ""},
        {"approximate key", "k DOUBLE NOT NULL PRIMARY KEY, v VARCHAR(20)",
         "seq / 7, CONCAT('v', seq)", ""},
        {"composite text key",
         "k VARCHAR(20) NOT NULL, v VARCHAR(20) NOT NULL, PRIMARY KEY (k, v)",
         "CONCAT(IF(seq % 2, 'N', 'n'), seq % 37), CONCAT('v', seq)", ""},
        {"no key", "k INTEGER NOT NULL, v VARCHAR(20)", "seq % 100, CONCAT('v', seq)", ""},
        {"key not unique", "k INTEGER NOT NULL, v VARCHAR(20), KEY (k)",
         "seq % 100, CONCAT('v', seq)", "k"},
        {"unique key allowing NULL", "k INTEGER NULL UNIQUE, v VARCHAR(20)",
         "IF(seq = 7, NULL, seq), CONCAT('v', seq)", "k"},
        {"view", "k BIGINT NOT NULL PRIMARY KEY, v VARCHAR(20)", "seq, CONCAT('v', seq)", "k",
         true},
    };
    constexpr int kRows = 1500;
    const QString t = QStringLiteral("kq79_cost");
    const QString view = QStringLiteral("kq79_cost_v");
    const QStringList fields{QStringLiteral("k"), QStringLiteral("v")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case whose tables could not be made ends the test; a failing case before it does not.
        const bool failedBefore = HasFailure();
        for (KQConnection* conn : {&left, &right}) {
            Quiet(*conn, QStringLiteral("DROP VIEW ") + view);
            Quiet(*conn, QStringLiteral("DROP TABLE ") + t);
            Exec(*conn, QStringLiteral("CREATE TABLE %1 (%2)").arg(t, QLatin1String(c.columns)));
            Exec(*conn, QStringLiteral("INSERT INTO %1 SELECT %2 FROM seq_1_to_%3")
                            .arg(t, QLatin1String(c.values))
                            .arg(kRows));
            if (c.view)
                Exec(*conn, QStringLiteral("CREATE VIEW %1 AS SELECT k, v FROM %2").arg(view, t));
        }
        if (HasFailure() && !failedBefore)
            return;
        KQTableInfo lt, rt;
        DescribeTable(lt, &left, c.view ? view : t, fields, QLatin1String(c.key), c.view ? 8 : 7);
        DescribeTable(rt, &right, c.view ? view : t, fields, QLatin1String(c.key), c.view ? 8 : 7);
        Recording sink;
        const Run p = Merge(lt, rt, KQMergeSetup::Paging::Auto, 10, 100, sink);
        EXPECT_EQ(p.end, KQMergeEnd::Complete);
        EXPECT_TRUE(p.paged[0] && p.paged[1]);
        EXPECT_EQ(p.calls.size(), kRows);
        EXPECT_EQ(p.calls.filter(QStringLiteral("Pair(0,")).size(), kRows);
        for (int s = 0; s < 2; ++s) {
            ASSERT_GE(p.serverRowsRead[s], 0);
            EXPECT_LT(static_cast<double>(p.serverRowsRead[s]) / kRows, 10.0)
                << "side " << s << ": " << p.serverRowsRead[s] << " rows read";
        }
    }
    for (KQConnection* conn : {&left, &right}) {
        Quiet(*conn, QStringLiteral("DROP VIEW ") + view);
        Quiet(*conn, QStringLiteral("DROP TABLE ") + t);
    }
}

// Small rows followed by large ones (200 KB each): no page holds more than about its share of
// memory, whatever the rows before it held (a page sized only by the rows before would take in
// every large row at once), and no block of rows the readers queue for the merge does either (a
// block of 50 rows would hold 20 MB).
TEST_P(PagingDb, PagesHoldWhatTheColumnsDeclaredSizesAllow)
{
    if (dbms != "MariaDB")
        GTEST_SKIP() << "pages are MariaDB's";
    struct Case
    {
        const char* name;
        const char* key;     // the key column's type
        const char* keyFrom; // of seq
    };
    const Case cases[] = {
        {"integer key", "BIGINT NOT NULL PRIMARY KEY", "seq"},
        {"date-time key", "DATETIME NOT NULL PRIMARY KEY",
         "TIMESTAMP '2024-01-01 00:00:00' + INTERVAL seq SECOND"},
        {"no key", "INTEGER NOT NULL", "seq"},
    };
    const QString t = QStringLiteral("kq79_big");
    const QStringList fields{QStringLiteral("k"), QStringLiteral("b")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case whose tables could not be made ends the test; a failing case before it does not.
        const bool failedBefore = HasFailure();
        for (KQConnection* conn : {&left, &right}) {
            Quiet(*conn, QStringLiteral("DROP TABLE ") + t);
            Exec(*conn, QStringLiteral("CREATE TABLE %1 (k %2, b LONGBLOB)")
                            .arg(t, QLatin1String(c.key)));
            Exec(*conn, QStringLiteral("INSERT INTO %1 SELECT %2, IF(seq <= 300, x'0102', "
                                       "REPEAT(x'AB', 204800)) FROM seq_1_to_340")
                            .arg(t, QLatin1String(c.keyFrom)));
        }
        if (HasFailure() && !failedBefore)
            return;
        KQTableInfo lt, rt;
        DescribeTable(lt, &left, t, fields, QString());
        DescribeTable(rt, &right, t, fields, QString());
        Recording sink;
        const Run p = Merge(lt, rt, KQMergeSetup::Paging::Auto, 0, 50, sink);
        EXPECT_EQ(p.end, KQMergeEnd::Complete);
        EXPECT_EQ(p.calls.filter(QStringLiteral("Pair(0,")).size(), 340);
        // A page's cells hold bytes as hexadecimal text: 16 rows of 200 KB are 6.5 MB of it
        // (all 40 large rows would be 16 MB).
        for (int s = 0; s < 2; ++s) {
            EXPECT_LT(p.largestPage[s], std::size_t(8) << 20) << "side " << s;
            EXPECT_LT(p.largestBlock[s], std::size_t(2) << 20) << "side " << s;
        }
    }
    for (KQConnection* conn : {&left, &right})
        Quiet(*conn, QStringLiteral("DROP TABLE ") + t);
}

// Unique keys of every type MariaDB orders as the merge does, read in pages of two rows after
// the last key read (its value bound and cast to the column's type), equal to whole reads:
// date-times with fractions, zero dates and zero parts, negative and long times, time stamps,
// approximate numbers (a FLOAT's value lies beside its shortest text), bits, decimals of 65
// digits, unsigned BIGINTs above the largest signed one, years and a composite key.
TEST_P(PagingDb, UniqueKeysOfEveryTypeAreReadAfterTheLastKey)
{
    if (dbms != "MariaDB")
        GTEST_SKIP() << "pages after the last key of these types are MariaDB's";
    struct Case
    {
        const char* name;
        const char* columns;
        QStringList both;
        QStringList leftOnly;
        QStringList rightOnly;
        QStringList fields;
    };
    const QStringList kv{QStringLiteral("k"), QStringLiteral("v")};
    const Case cases[] = {
        {"date-time key",
         "k DATETIME(6) NOT NULL PRIMARY KEY, v VARCHAR(20)",
         {"'2024-01-31 10:00:00', 'a'", "'2024-01-31 10:00:00.000001', 'b'",
          "'0000-00-00 00:00:00', 'c'", "'2024-00-00 00:00:00', 'd'",
          "'2024-01-00 12:00:00.5', 'e'", "'1999-12-31 23:59:59.999999', 'f'"},
         {"'2000-01-01 00:00:00', 'g'"},
         {"'2024-01-31 10:00:00.000002', 'h'", "'9999-12-31 23:59:59.999999', 'i'"},
         kv},
        {"date key",
         "k DATE NOT NULL PRIMARY KEY, v VARCHAR(20)",
         {"'2024-01-31', 'a'", "'0000-00-00', 'b'", "'2024-02-29', 'c'", "'1000-01-01', 'd'"},
         {"'2024-00-15', 'e'"},
         {"'9999-12-31', 'f'"},
         kv},
        {"time key",
         "k TIME(3) NOT NULL PRIMARY KEY, v VARCHAR(20)",
         {"'-838:59:59', 'a'", "'-00:00:01.5', 'b'", "'00:00:00', 'c'", "'23:59:59.999', 'd'",
          "'100:00:00', 'e'"},
         {"'838:59:59', 'f'"},
         {"'-01:00:00', 'g'"},
         kv},
        {"time stamp key",
         "k TIMESTAMP(2) NOT NULL PRIMARY KEY, v VARCHAR(20)",
         {"'2024-01-31 10:00:00', 'a'", "'2024-01-31 10:00:00.01', 'b'",
          "'1970-01-02 00:00:00', 'c'", "'2038-01-19 03:14:07.99', 'd'"},
         {"'2001-09-09 01:46:40', 'e'"},
         {"'2024-01-31 09:59:59.99', 'f'"},
         kv},
        {"double key",
         "k DOUBLE NOT NULL PRIMARY KEY, v VARCHAR(20)",
         {"0.1, 'a'", "0.30000000000000004, 'b'", "0.3, 'c'", "-2.5, 'd'", "1e300, 'e'",
          "-1e-300, 'f'"},
         {"7.25, 'g'"},
         {"0.2, 'h'", "2.2250738585072014e-308, 'i'"},
         kv},
        {"float key",
         "k FLOAT NOT NULL PRIMARY KEY, v VARCHAR(20)",
         {"0.1, 'a'", "0.2, 'b'", "0.3, 'c'", "-2.5, 'd'", "3.4e38, 'e'", "1e-30, 'f'"},
         {"7.1, 'g'"},
         {"0.7, 'h'"},
         kv},
        {"bit key",
         "k BIT(12) NOT NULL PRIMARY KEY, v VARCHAR(20)",
         {"b'000000000001', 'a'", "b'100000000000', 'b'", "b'000000000000', 'c'",
          "b'111111111111', 'd'", "b'000100000000', 'e'"},
         {"b'000000000010', 'f'"},
         {"b'010000000000', 'g'"},
         kv},
        {"decimal key of 65 digits",
         "k DECIMAL(65,0) NOT NULL PRIMARY KEY, v VARCHAR(20)",
         {"99999999999999999999999999999999999999999999999999999999999999999, 'a'",
          "-99999999999999999999999999999999999999999999999999999999999999999, 'b'",
          "12345678901234567890123456789012345678901234567890, 'c'", "0, 'd'",
          "12345678901234567890123456789012345678901234567891, 'e'"},
         {"-1, 'f'"},
         {"1, 'g'"},
         kv},
        {"unsigned BIGINT key above 2^63",
         "k BIGINT UNSIGNED NOT NULL PRIMARY KEY, v VARCHAR(20)",
         {"18446744073709551615, 'a'", "9223372036854775808, 'b'", "9223372036854775807, 'c'",
          "0, 'd'", "13835058055282163712, 'e'", "1, 'f'"},
         {"9223372036854775809, 'g'"},
         {"18446744073709551614, 'h'"},
         kv},
        {"unsigned BIGINT keys all above 2^63",
         "k BIGINT UNSIGNED NOT NULL PRIMARY KEY, v VARCHAR(20)",
         {"9223372036854775808, 'a'", "18446744073709551615, 'b'", "13835058055282163712, 'c'",
          "9223372036854775809, 'd'", "15000000000000000000, 'e'"},
         {"9223372036854775810, 'f'"},
         {"18446744073709551614, 'g'"},
         kv},
        {"year key",
         "k YEAR NOT NULL PRIMARY KEY, v VARCHAR(20)",
         {"1901, 'a'", "2155, 'b'", "2024, 'c'", "0, 'd'"},
         {"1999, 'e'"},
         {"2000, 'f'"},
         kv},
        {"date-time and integer key",
         "k DATETIME NOT NULL, n INTEGER NOT NULL, v VARCHAR(20), PRIMARY KEY (k, n)",
         {"'2024-01-01 00:00:00', 2, 'a'", "'2024-01-01 00:00:00', 1, 'b'",
          "'2023-12-31 23:59:59', 9, 'c'", "'2024-01-01 00:00:01', -1, 'd'"},
         {"'2024-01-01 00:00:00', 3, 'e'"},
         {"'2024-01-01 00:00:00', 0, 'f'"},
         {QStringLiteral("k"), QStringLiteral("n"), QStringLiteral("v")}},
    };
    const QString t = QStringLiteral("kq79_types");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case whose tables could not be made ends the test; a failing case before it does not.
        const bool failedBefore = HasFailure();
        QStringList leftRows = c.both + c.leftOnly;
        QStringList rightRows = c.both + c.rightOnly;
        rightRows[1] = rightRows[1].left(rightRows[1].lastIndexOf(QLatin1Char(','))) +
                       QStringLiteral(", 'changed'");
        Make(left, t, QString::fromLatin1(c.columns), leftRows);
        Make(right, t, QString::fromLatin1(c.columns), rightRows);
        if (HasFailure() && !failedBefore)
            return;
        KQTableInfo lt, rt;
        DescribeTable(lt, &left, t, c.fields, QString());
        DescribeTable(rt, &right, t, c.fields, QString());
        Recording whole, paged;
        const Run w = Merge(lt, rt, KQMergeSetup::Paging::Never, 0, 3, whole);
        const Run p = Merge(lt, rt, KQMergeSetup::Paging::Auto, 2, 3, paged);
        EXPECT_EQ(w.end, KQMergeEnd::Complete);
        EXPECT_EQ(p.end, KQMergeEnd::Complete);
        EXPECT_TRUE(p.paged[0] && p.paged[1]);
        EXPECT_FALSE(p.byPosition[0] || p.byPosition[1]);
        EXPECT_GE(p.pages[0], leftRows.size() / 2 + 1);
        EXPECT_EQ(p.calls, w.calls);
        EXPECT_EQ(w.calls.size(), c.both.size() + c.leftOnly.size() + c.rightOnly.size())
            << w.calls.join('\n').toStdString();
    }
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// Two MariaDB tables whose text keys have collations that call differing texts equal (case,
// accents, a trailing blank, an expansion), the same or not on both sides, read in pages of two
// rows: each text pairs only with the same text, and every step, in code point order, is that of
// a whole read.
TEST_P(PagingDb, CollatedTextKeysPairOnlyTheSameText)
{
    if (dbms != "MariaDB")
        GTEST_SKIP() << "collated keys are MariaDB's";
    struct Case
    {
        const char* name;
        const char* leftKey;  // the text key column's type
        const char* rightKey;
        QStringList leftRows; // k, n
        QStringList rightRows;
    };
    const QStringList common{"'x', 1", "'y y', 2", "'Z', 3"};
    const Case cases[] = {
        {"case", "VARCHAR(10) COLLATE utf8mb4_unicode_ci", "VARCHAR(10) COLLATE utf8mb4_unicode_ci",
         common + QStringList{"'abc', 4", "'b', 5"}, common + QStringList{"'ABC', 4", "'B', 5"}},
        {"accents and an expansion", "VARCHAR(10) COLLATE utf8mb4_unicode_ci",
         "VARCHAR(10) COLLATE utf8mb4_unicode_ci",
         common + QStringList{"'é', 4", "'ß', 5"}, common + QStringList{"'e', 4", "'ss', 5"}},
        {"a trailing blank", "VARCHAR(10) COLLATE utf8mb4_general_ci",
         "VARCHAR(10) COLLATE utf8mb4_general_ci", common + QStringList{"'a', 4", "'b ', 5"},
         common + QStringList{"'a ', 4", "'b', 5"}},
        {"declared lengths differ", "VARCHAR(10) COLLATE utf8mb4_unicode_ci",
         "VARCHAR(30) COLLATE utf8mb4_unicode_ci", common + QStringList{"'a', 4", "'A b', 5"},
         common + QStringList{"'a', 4", "'A b', 6"}},
        {"no pad", "VARCHAR(10) COLLATE utf8mb4_nopad_bin", "VARCHAR(10) COLLATE utf8mb4_nopad_bin",
         common + QStringList{"'a', 4", "'a ', 5"}, common + QStringList{"'a ', 4", "'B', 5"}},
        {"collations differ", "VARCHAR(10) COLLATE utf8mb4_bin",
         "VARCHAR(10) COLLATE utf8mb4_unicode_ci", common + QStringList{"'abc', 4", "'b', 5"},
         common + QStringList{"'ABC', 4", "'b', 5"}},
    };
    const QString t = QStringLiteral("kq79_collated");
    const QStringList fields{QStringLiteral("k"), QStringLiteral("n")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case whose tables could not be made ends the test; a failing case before it does not.
        const bool failedBefore = HasFailure();
        Make(left, t,
             QStringLiteral("k %1 NOT NULL, n INTEGER NOT NULL, PRIMARY KEY (k, n)").arg(c.leftKey),
             c.leftRows);
        Make(right, t,
             QStringLiteral("k %1 NOT NULL, n INTEGER NOT NULL, PRIMARY KEY (k, n)").arg(c.rightKey),
             c.rightRows);
        if (HasFailure() && !failedBefore)
            return;
        KQTableInfo lt, rt;
        DescribeTable(lt, &left, t, fields, QString());
        DescribeTable(rt, &right, t, fields, QString());
        Recording whole, paged;
        const Run w = Merge(lt, rt, KQMergeSetup::Paging::Never, 0, 3, whole);
        const Run p = Merge(lt, rt, KQMergeSetup::Paging::Auto, 2, 3, paged);
        EXPECT_EQ(p.end, KQMergeEnd::Complete);
        EXPECT_TRUE(p.paged[0] && p.paged[1]);
        // Text keys are read through a numbered copy, in code point order as a whole read.
        EXPECT_TRUE(p.byPosition[0] && p.byPosition[1]);
        EXPECT_EQ(p.calls, w.calls);
    }
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// Another session moves a row of the left table while it is read in pages of four rows: to a
// key already read, or from one already read to one not read yet. The read sees the table as it
// was when it began, so the row is read once, at its old key (pages that each saw the table as
// it was then would read the first row at neither key and the second at both).
TEST_P(PagingDb, RowsMovedByOthersDuringTheReadAreReadOnce)
{
    if (dbms != "MariaDB")
        GTEST_SKIP() << "a read in one snapshot is MariaDB's";
    struct Case
    {
        const char* name;
        const char* keyType;
        const char* keyOf; // the key of the number %1
    };
    const Case keys[] = {
        {"integer key", "INTEGER", "%1"},
        {"decimal key", "DECIMAL(12,0)", "%1"},
        {"date-time key", "DATETIME", "TIMESTAMP '2024-01-01 00:00:00' + INTERVAL %1 SECOND"},
    };
    struct Move
    {
        const char* name;
        int from;
        int to;
    };
    const Move moves[] = {{"to a key already read", 50, 5}, {"to a key not read yet", 10, 55}};
    const QString t = QStringLiteral("kq79_moved");
    KQConnection other;
    ASSERT_EQ(other.Open(QString::fromStdString(GetParam().leftDsn)), 1);
    const QStringList fields{QStringLiteral("k"), QStringLiteral("v")};
    for (const Case& c : keys)
        for (const Move& m : moves) {
            SCOPED_TRACE(std::string(c.name) + ", " + m.name);
            // A case whose tables could not be made ends the test; a failing case before it does not.
            const bool failedBefore = HasFailure();
            const QString keyOf = QString::fromLatin1(c.keyOf);
            QStringList rows;
            for (int n = 2; n <= 60; n += 2)
                rows << keyOf.arg(n) + QStringLiteral(", 'v%1'").arg(n);
            const QString columns =
                QStringLiteral("k %1 NOT NULL PRIMARY KEY, v VARCHAR(20)").arg(c.keyType);
            Make(left, t, columns, rows);
            Make(right, t, columns, rows);
            if (HasFailure() && !failedBefore)
                return;
            KQTableInfo lt, rt;
            DescribeTable(lt, &left, t, fields, QString());
            DescribeTable(rt, &right, t, fields, QString());
            Recording sink;
            bool moved = false;
            int steps = 0;
            sink.onStep = [&](const KQMergeRow&) {
                if (++steps != 10 || moved)
                    return;
                moved = true;
                Exec(other, QStringLiteral("UPDATE %1 SET k = %2 WHERE k = %3")
                                .arg(t, keyOf.arg(m.to), keyOf.arg(m.from)));
            };
            const Run p = Merge(lt, rt, KQMergeSetup::Paging::Auto, 4, 1, sink);
            ASSERT_TRUE(moved);
            EXPECT_EQ(p.end, KQMergeEnd::Complete);
            EXPECT_EQ(p.calls.size(), 30) << p.calls.join('\n').toStdString();
            EXPECT_EQ(p.calls.filter(QStringLiteral("Pair(0,")).size(), 30)
                << p.calls.join('\n').toStdString();
        }
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// The left side's own session is inside a transaction that changed a third of its rows and has
// not committed them: the comparison reads what that session sees, every page of it (pages read
// in other sessions would see none or only some of the changes), for a transaction begun
// explicitly or one a session without autocommit is in.
TEST_P(PagingDb, ASessionInsideATransactionIsReadAsItSeesTheRows)
{
    if (dbms != "MariaDB")
        GTEST_SKIP() << "reads in other sessions are MariaDB's";
    struct Key
    {
        const char* name;
        const char* columns;
        const char* values; // of seq
        const char* key;    // the descriptor's order
    };
    const Key keys[] = {
        {"integer key", "k INTEGER NOT NULL PRIMARY KEY, n INTEGER, v VARCHAR(20)",
         "seq, seq, 'v'", ""},
        {"decimal key", "k DECIMAL(12,0) NOT NULL PRIMARY KEY, n INTEGER, v VARCHAR(20)",
         "seq, seq, 'v'", ""},
        {"date-time key", "k DATETIME NOT NULL PRIMARY KEY, n INTEGER, v VARCHAR(20)",
         "TIMESTAMP '2024-01-01 00:00:00' + INTERVAL seq SECOND, seq, 'v'", ""},
        {"no key", "k INTEGER NOT NULL, n INTEGER, v VARCHAR(20)", "seq, seq, 'v'", ""},
    };
    const char* begins[] = {"START TRANSACTION", "SET autocommit = 0"};
    const QString t = QStringLiteral("kq79_session");
    const QStringList fields{QStringLiteral("k"), QStringLiteral("n"), QStringLiteral("v")};
    for (const Key& k : keys)
        for (const char* begin : begins) {
            SCOPED_TRACE(std::string(k.name) + ", " + begin);
            // A case whose tables could not be made ends the test; a failing case before it does not.
            const bool failedBefore = HasFailure();
            for (KQConnection* conn : {&left, &right}) {
                Quiet(*conn, QStringLiteral("DROP TABLE ") + t);
                Exec(*conn,
                     QStringLiteral("CREATE TABLE %1 (%2)").arg(t, QLatin1String(k.columns)));
                Exec(*conn, QStringLiteral("INSERT INTO %1 SELECT %2 FROM seq_1_to_600")
                                .arg(t, QLatin1String(k.values)));
            }
            if (HasFailure() && !failedBefore)
                return;
            Exec(left, QString::fromLatin1(begin));
            Exec(left, QStringLiteral("UPDATE %1 SET v = 'uncommitted' WHERE MOD(n, 3) = 0").arg(t));
            KQTableInfo lt, rt;
            DescribeTable(lt, &left, t, fields, QLatin1String(k.key));
            DescribeTable(rt, &right, t, fields, QLatin1String(k.key));
            Recording sink;
            const Run p = Merge(lt, rt, KQMergeSetup::Paging::Auto, 50, 10, sink);
            Exec(left, QStringLiteral("ROLLBACK"));
            Exec(left, QStringLiteral("SET autocommit = 1"));
            EXPECT_EQ(p.end, KQMergeEnd::Complete);
            EXPECT_EQ(p.calls.size(), 600);
            EXPECT_EQ(p.calls.filter(QStringLiteral("Pair(2,")).size(), 200)
                << p.calls.filter(QStringLiteral("Pair(2,")).size();
        }
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// A single integer key over the whole span of a signed 64-bit number: eight keys at its bottom,
// one at its top. The ranges between them grow until one reaches the top; their widths pass the
// largest signed number on the way (pages of 2 to 8 rows), where a width turned back into a
// signed number is undefined. Every row is read once, in order, as a whole read has them.
TEST_P(PagingDb, IntegerKeysOverTheWholeSignedRangeAreReadInRanges)
{
    const QString t = QStringLiteral("kq79_span");
    QStringList rows;
    for (int i = 0; i < 8; ++i)
        rows << QStringLiteral("%1, 'v%2'").arg(-9223372036854775807LL + i).arg(i);
    rows << QStringLiteral("9223372036854775807, 'top'");
    const QString columns = QStringLiteral("k BIGINT NOT NULL PRIMARY KEY, v VARCHAR(20)");
    Make(left, t, columns, rows);
    Make(right, t, columns, rows);
    const QStringList fields{QStringLiteral("k"), QStringLiteral("v")};
    KQTableInfo lt, rt;
    DescribeTable(lt, &left, t, fields, QString());
    DescribeTable(rt, &right, t, fields, QString());
    Recording whole;
    const Run w = Merge(lt, rt, KQMergeSetup::Paging::Never, 0, 3, whole);
    ASSERT_EQ(w.calls.size(), rows.size());
    for (std::size_t pageRows = 2; pageRows <= 8; ++pageRows) {
        SCOPED_TRACE(pageRows);
        Recording paged;
        const Run p = Merge(lt, rt, KQMergeSetup::Paging::Always, pageRows, 3, paged);
        EXPECT_EQ(p.end, KQMergeEnd::Complete);
        EXPECT_EQ(p.calls, w.calls);
    }
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// Integer keys whose ranges come back full (sparse keys first, then dense ones), read in ranges
// of the key in one snapshot: the next range is opened ahead on the snapshot's connection while
// the open one is read, the rest of a full range is read after its last row and before the range
// opened ahead, and no range is opened that is then dropped unread. Every page a side opened is
// read; a row another session changes as a range is opened ahead is read as the snapshot has it.
namespace {
KQConnection* g_aheadWriter = nullptr;
std::atomic<int> g_rangesAhead[2];
void ChangeAsRangeOpensAhead(int side, std::int64_t)
{
    if (g_rangesAhead[side]++ == 0 && side == 0 && g_aheadWriter)
        ExecQuiet(*g_aheadWriter->Database(),
                  QStringLiteral("UPDATE kq79_opened SET v = 'changed' WHERE k = 399"));
}
} // namespace

TEST_P(PagingDb, EveryPageOpenedIsRead)
{
    if (dbms != "MariaDB")
        GTEST_SKIP() << "a read in one snapshot is MariaDB's";
    const QString t = QStringLiteral("kq79_opened");
    QStringList rows;
    for (int k = 10; k <= 80; k += 10)
        rows << QStringLiteral("%1, 'v'").arg(k);
    for (int k = 81; k <= 400; ++k)
        rows << QStringLiteral("%1, 'v'").arg(k);
    const QString columns = QStringLiteral("k INTEGER NOT NULL PRIMARY KEY, v VARCHAR(20)");
    Make(left, t, columns, rows);
    Make(right, t, columns, rows);
    const QStringList fields{QStringLiteral("k"), QStringLiteral("v")};
    KQTableInfo lt, rt;
    DescribeTable(lt, &left, t, fields, QString());
    DescribeTable(rt, &right, t, fields, QString());
    KQConnection other;
    ASSERT_EQ(other.Open(QString::fromStdString(GetParam().leftDsn)), 1);
    g_aheadWriter = &other;
    g_rangesAhead[0] = g_rangesAhead[1] = 0;
    const auto previous = KQSetMergeAheadHook(&ChangeAsRangeOpensAhead);
    Recording sink;
    const Run p = Merge(lt, rt, KQMergeSetup::Paging::Auto, 8, 4, sink);
    KQSetMergeAheadHook(previous);
    g_aheadWriter = nullptr;
    EXPECT_EQ(p.end, KQMergeEnd::Complete);
    EXPECT_EQ(p.calls.filter(QStringLiteral("Pair(0,")).size(), rows.size())
        << p.calls.join('\n').toStdString();
    for (int s = 0; s < 2; ++s) {
        EXPECT_GT(p.pages[s], rows.size() / 8);
        EXPECT_EQ(p.pagesOpened[s], p.pages[s]) << "side " << s;
        EXPECT_GT(g_rangesAhead[s].load(), 0) << "side " << s;
    }
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// A view without a key whose rows come in another order at each statement (ORDER BY RAND()),
// read in pages of three rows: the side is read by one statement, so every row of the table is
// read once (pages that each ran the view's statement again would read some rows twice and miss
// others).
TEST_P(PagingDb, AKeyLessViewIsReadOnce)
{
    if (dbms != "MariaDB")
        GTEST_SKIP() << "pages of a view are MariaDB's";
    const QString t = QStringLiteral("kq79_shuffled");
    const QString view = QStringLiteral("kq79_shuffled_v");
    QStringList rows, expected;
    for (int k = 1; k <= 30; ++k) {
        rows << QStringLiteral("%1, 'v%1'").arg(k);
        expected << QStringLiteral("%1,v%1").arg(k);
    }
    for (KQConnection* conn : {&left, &right}) {
        Quiet(*conn, QStringLiteral("DROP VIEW ") + view);
        Make(*conn, t, QStringLiteral("k INTEGER NOT NULL, v VARCHAR(20)"), rows);
        Exec(*conn,
             QStringLiteral("CREATE VIEW %1 AS SELECT k, v FROM %2 ORDER BY RAND()").arg(view, t));
    }
    const QStringList fields{QStringLiteral("k"), QStringLiteral("v")};
    KQTableInfo lt, rt;
    DescribeTable(lt, &left, view, fields, QString(), 8);
    DescribeTable(rt, &right, view, fields, QString(), 8);
    Recording sink;
    QStringList leftRows;
    sink.onStep = [&](const KQMergeRow& row) { leftRows << Recording::Cells(row); };
    const Run p = Merge(lt, rt, KQMergeSetup::Paging::Auto, 3, 2, sink);
    EXPECT_EQ(p.end, KQMergeEnd::Complete);
    EXPECT_TRUE(p.paged[0] && p.paged[1]);
    EXPECT_EQ(SortedCopy(leftRows), SortedCopy(expected));
    for (KQConnection* conn : {&left, &right}) {
        Quiet(*conn, QStringLiteral("DROP VIEW ") + view);
        Quiet(*conn, QStringLiteral("DROP TABLE ") + t);
    }
}

// Pairings of a MariaDB side with each test DBMS.
std::vector<DbmsPair> MariaDbPairings()
{
    return DbmsPairs({{"MariaDB", "MariaDB"},
                      {"MariaDB", "PostgreSQL"},
                      {"PostgreSQL", "MariaDB"},
                      {"MariaDB", "SQLite"},
                      {"SQLite", "MariaDB"}});
}

class MariaDbPairingDb : public testing::TestWithParam<DbmsPair>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        ASSERT_EQ(left.Open(QString::fromStdString(GetParam().left.leftDsn)), 1)
            << boxes.texts.join('\n').toStdString();
        ASSERT_EQ(right.Open(QString::fromStdString(GetParam().right.rightDsn)), 1)
            << boxes.texts.join('\n').toStdString();
    }

    RecordingBoxes boxes;
    KQConnection left;
    KQConnection right;
};

// A composite key whose texts share their first 1,100 characters (more than the 1,024 bytes
// MariaDB sorts by unless told otherwise) and differ after them, in pages of two rows on a
// MariaDB side: the rows come in the merge's order (the whole text by code point, then the
// number) on every pairing, every row paired once.
TEST_P(MariaDbPairingDb, TextKeysLongerThanTheServerSortsByComeInOrder)
{
    // A table of the pairing's own: the pairings run in several processes at once, and two of
    // them share each server's database.
    const QString t =
        QStringLiteral("kq79_long_keys_") + QString::fromStdString(GetParam().name).toLower();
    const QString prefix = QString(1100, QLatin1Char('x'));
    const QList<std::pair<QString, int>> keys{{"c", 1}, {"a", 2}, {"b", 1}, {"a", 1},
                                              {"B", 3}, {"", 7}, {"é", 0}, {"ab", 1}};
    for (KQConnection* c : {&left, &right}) {
        const bool mariadb = c->m_dbType == KQ_DB_MYSQL;
        ExecQuiet(*c->Database(), QStringLiteral("DROP TABLE ") + t);
        Exec(*c->Database(),
             QStringLiteral("CREATE TABLE %1 (a VARCHAR(1200)%2 NOT NULL, b INTEGER NOT NULL, v "
                            "VARCHAR(10), PRIMARY KEY (a, b))")
                 .arg(t, mariadb ? QStringLiteral(" CHARACTER SET latin1") : QString()));
        for (const auto& [suffix, n] : keys)
            Exec(*c->Database(), QStringLiteral("INSERT INTO %1 VALUES ('%2%3', %4, 'v')")
                                     .arg(t, prefix, suffix)
                                     .arg(n));
    }
    if (HasFailure())
        return;
    Exec(*right.Database(),
         QStringLiteral("UPDATE %1 SET v = 'w' WHERE a = '%2b' AND b = 1").arg(t, prefix));
    const QStringList fields{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("v")};
    KQTableInfo lt, rt;
    DescribeTable(lt, &left, t, fields, QString());
    DescribeTable(rt, &right, t, fields, QString());
    KQMergeSetup setup;
    setup.left = &lt;
    setup.right = &rt;
    setup.pageRows = 2;
    setup.blockRows = 3;
    Recording sink;
    KQDataMerge merge(setup, nullptr, nullptr);
    KQMergeEnd end = KQMergeEnd::Stopped;
    try {
        merge.Prepare();
        ASSERT_TRUE(merge.Open());
        end = merge.Run(sink);
    } catch (const KQException& e) {
        FAIL() << e.GetText().toStdString() << " " << e.GetDetail().toStdString();
    }
    EXPECT_EQ(end, KQMergeEnd::Complete);
    // The merge's order: code points of the whole text, then the number.
    QList<std::pair<QString, int>> order = keys;
    std::sort(order.begin(), order.end(), [](const auto& x, const auto& y) {
        const QByteArray a = x.first.toUtf8(), b = y.first.toUtf8();
        return a != b ? a < b : x.second < y.second;
    });
    QStringList expected;
    for (const auto& [suffix, n] : order)
        expected << QStringLiteral("Pair(%1, %2%3,%4,v | %2%3,%4,%5)")
                        .arg(suffix == QLatin1String("b") && n == 1 ? 2 : 0)
                        .arg(prefix, suffix)
                        .arg(n)
                        .arg(suffix == QLatin1String("b") && n == 1 ? QStringLiteral("w")
                                                                    : QStringLiteral("v"));
    EXPECT_EQ(sink.calls, expected);
    for (KQConnection* c : {&left, &right})
        ExecQuiet(*c->Database(), QStringLiteral("DROP TABLE ") + t);
}

INSTANTIATE_TEST_SUITE_P(Pairings, MariaDbPairingDb, testing::ValuesIn(MariaDbPairings()),
                         [](const testing::TestParamInfo<DbmsPair>& info) { return info.param.name; });

} // namespace
