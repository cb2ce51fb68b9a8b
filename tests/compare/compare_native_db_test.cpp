// The comparison's native reads of PostgreSQL (libpq, COPY) and MariaDB (Connector/C, a
// streamed result): every cell the same as the ODBC driver's for every type the tests know,
// the same results where the sides differ, and the read through ODBC, with the reason, wherever
// the route cannot serve the data source as its connection sees it.

#include "nativereadfixture.h"
#include "support/serverclient.h"

#include "core/settings/settings.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/schema/tableinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

using namespace kqtest;

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// A text as MergeCells shows it (bytes that are no ASCII as \xNN).
QString Shown(const QString& text)
{
    QString shown;
    for (const char c : text.toUtf8())
        shown += static_cast<unsigned char>(c) < 0x80
                     ? QString(QLatin1Char(c))
                     : QStringLiteral("\\x%1").arg(static_cast<unsigned char>(c), 2, 16,
                                                    QLatin1Char('0'));
    return shown;
}

// Each row the merge handed on by its key (the first field, as shown; a CHAR key's without its
// pad blanks), with its result; a key handed on twice shows as "twice".
std::map<QString, int> ResultsByKey(const std::vector<Seen>& seen, bool padded = false)
{
    std::map<QString, int> out;
    for (const Seen& s : seen) {
        const QString first = s.cells.section(QStringLiteral(" / "), 0, 0);
        QString key = first.section(QLatin1Char('|'), 0, 0).mid(2);
        while (padded && key.endsWith(QLatin1Char(' ')))
            key.chop(1);
        if (!out.emplace(key, s.result).second)
            out[key + QStringLiteral(" twice")] = s.result;
    }
    return out;
}

// The columns of the table of every type, and rows of values for them (all but k).
struct TypeTable
{
    QString columns;
    QStringList fields;
    std::vector<QString> rows;
};

TypeTable TypesOf(const std::string& dbms)
{
    TypeTable t;
    t.fields = QStringList{L("k"),  L("i2"), L("i8"), L("n"),  L("r"),  L("d"),  L("t"), L("c"),
                           L("vc"), L("b"),  L("dt"), L("tm"), L("ts"), L("tz"), L("bo")};
    if (dbms == "PostgreSQL") {
        t.columns = L("k INTEGER PRIMARY KEY, i2 SMALLINT, i8 BIGINT, n NUMERIC(30,10), r REAL, "
                      "d DOUBLE PRECISION, t TEXT, c CHAR(4), vc VARCHAR(20), b BYTEA, dt DATE, "
                      "tm TIME, ts TIMESTAMP(6), tz TIMESTAMPTZ, bo BOOLEAN");
        t.rows = {
            L("NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
              "NULL"),
            L("1, 2, 3.5, 0.1, 0.1, 'abc', 'ab', 'x y', '\\x00ff41', '2024-01-31', '10:11:12', "
              "'2024-01-31 10:11:12.123456', '2024-01-31 10:11:12+02', true"),
            L("-32768, -9223372036854775808, -12345678901234567890.0123456789, -1.5e-30, "
              "-1.7976931348623157e308, '', '', '', '\\x', '0001-01-01', '23:59:59.999999', "
              "'1999-12-31 23:59:59', '1970-01-01 00:00:00+00', false"),
            L("32767, 9223372036854775807, 0.0000000001, 3.4028235e38, 0.30000000000000004, "
              "E'tab\\there\\nline\\\\back', 'ñü', 'ü€😀', '\\x0a09', '9999-12-31', '00:00:00', "
              "'2024-02-29 00:00:00.5', '2024-06-30 23:30:00-05:30', true"),
            L("0, 0, 100, 1, 1e15, '  lead and trail  ', 'a\tb', 'q''uote\"', '\\x5c4e', "
              "'2000-02-29', '12:00:00.5', '0044-03-15 12:00:00 BC', 'infinity', false"),
            // Integers of eighteen digits and short ones, fractions of one and four digits.
            L("-1, 100000000000000000, -7, 2.5, 1e-7, 'x', 'abcd', 'y', '\\x00', '2024-01-01', "
              "'01:02:03', '2024-01-31 10:11:12.1', '2024-01-31 10:11:12.1234+00', true"),
        };
    } else {
        t.columns = L("k INT PRIMARY KEY, i2 SMALLINT, i8 BIGINT, n DECIMAL(30,10), r FLOAT, "
                      "d DOUBLE, t TEXT, c CHAR(4), vc VARCHAR(20), b VARBINARY(20), dt DATE, "
                      "tm TIME(6), ts DATETIME(6), tz TIMESTAMP(6) NULL, bo BIT(1)");
        t.rows = {
            L("NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
              "NULL"),
            L("1, 2, 3.5, 0.1, 0.1, 'abc', 'ab', 'x y', X'00FF41', '2024-01-31', '10:11:12', "
              "'2024-01-31 10:11:12.123456', '2024-01-31 10:11:12', b'1'"),
            L("-32768, -9223372036854775808, -12345678901234567890.0123456789, -1.5e-30, "
              "-1.7976931348623157e308, '', '', '', X'', '1000-01-01', '-838:59:59', "
              "'1999-12-31 23:59:59', '1970-01-01 00:00:01', b'0'"),
            L("32767, 9223372036854775807, 0.0000000001, 3.40282e38, 0.30000000000000004, "
              "'tab\\there\\nline\\\\back', 'ñü', 'ü€😀', X'0A09', '9999-12-31', '00:00:00', "
              "'2024-02-29 00:00:00.5', '2024-06-30 23:30:00', b'1'"),
            L("0, 0, 100, 1, 1e15, '  lead and trail  ', 'a\tb', 'q''uote\"', X'5C4E', "
              "'2000-02-29', '12:00:00.5', '0000-00-00 00:00:00', NULL, b'0'"),
        };
    }
    return t;
}

class NativeReadDb : public NativeReadFixture
{
};

// Every cell of a table of every type the tests know, equal rows and rows that differ, read
// natively and through ODBC: the same cells and the same results.
TEST_P(NativeReadDb, CellsAndResultsAreTheDrivers)
{
    const TypeTable types = TypesOf(GetParam().name);
    const QString table = L("kqn_cells");
    Make(left, table, types.columns, types.rows);
    // The right side: the same rows, the second and fourth each with one value changed by the
    // least step, and one row more.
    std::vector<QString> changed = types.rows;
    changed[1].replace(L("0.1, 0.1,"), L("0.1, 0.10000000000000002,"));
    changed[3].replace(L("0.0000000001,"), L("0.0000000002,"));
    changed.push_back(types.rows[1]);
    Make(right, table, types.columns, changed);
    std::array<bool, 2> native{};
    std::array<QString, 2> counted;
    std::array<std::int64_t, 2> counts{};
    const std::int64_t rows[2] = {static_cast<std::int64_t>(types.rows.size()),
                                  static_cast<std::int64_t>(changed.size())};
    const std::vector<Seen> odbc =
        Merge(left, right, table, types.fields, false, &native, nullptr, &counted, &counts);
    EXPECT_FALSE(native[0] || native[1]);
    EXPECT_TRUE(counted[0].isEmpty() && counted[1].isEmpty());
    EXPECT_EQ(counts[0], rows[0]);
    EXPECT_EQ(counts[1], rows[1]);
    // The counts that size the progress range run through the route too, each on a session
    // of its own, before the read and (where the DBMS counts there) beside it.
    const std::string route = GetParam().name == "PostgreSQL" ? "libpq" : "MariaDB Connector/C";
    for (const bool beside : {true, false}) {
        SCOPED_TRACE(beside ? "CountsBesideTheRead" : "CountsBeforeTheRead");
        countsBeside = beside;
        counts = {};
        Merge(left, right, table, types.fields, true, &native, nullptr, &counted, &counts);
        countsBeside = false;
        EXPECT_TRUE(native[0] && native[1]);
        for (size_t s = 0; s < 2; ++s) {
            EXPECT_EQ(counted[s].toStdString(), route);
            EXPECT_EQ(counts[s], rows[s]);
        }
    }
    const std::vector<Seen> own = Merge(left, right, table, types.fields, true, &native);
    EXPECT_TRUE(native[0] && native[1]);
    ASSERT_EQ(odbc.size(), types.rows.size() + 1);
    ASSERT_EQ(own.size(), odbc.size());
    for (size_t i = 0; i < own.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(own[i].cells.toStdString(), odbc[i].cells.toStdString());
        EXPECT_EQ(own[i].result, odbc[i].result);
    }
    EXPECT_EQ(own[0].result, 0);
    EXPECT_EQ(own[1].result, 2);
    EXPECT_EQ(own[2].result, 0);
    EXPECT_EQ(own[3].result, 2);
    EXPECT_EQ(own.back().result, 1);
}

// Text keys under collations that order otherwise than by code point and under ones that
// order so: only the same texts pair, natively and through ODBC in pages of two rows (their
// ranges start after a key), in code-point order but where a MariaDB key is read natively in
// its column's own order, which its index serves (no expression): a collation that orders by
// code point, or one whose weights the merge compares by.
TEST_P(NativeReadDb, TextKeysPairInCodePointOrderUnderEveryCollation)
{
    struct Case
    {
        const char* column;  // the key column's definition
        bool itself;         // the native read orders by the column itself
        bool supplementary;  // the column holds characters beyond the BMP
    };
    const bool postgres = GetParam().name == "PostgreSQL";
    const std::vector<Case> cases =
        // PostgreSQL's reads order every text key by COLLATE "C", whatever the column's own.
        postgres ? std::vector<Case>{{"VARCHAR(10)", false, true}, // the database's C.UTF-8
                                     {"VARCHAR(10) COLLATE \"und-x-icu\"", false, true},
                                     {"TEXT COLLATE \"C\"", false, true},
                                     {"VARCHAR(10) COLLATE \"POSIX\"", false, true},
                                     {"CHAR(4) COLLATE \"C\"", false, true},
                                     {"CHAR(4)", false, true}}
                 : std::vector<Case>{{"VARCHAR(10)", true, true}, // utf8mb4_unicode_ci
                                     {"VARCHAR(10) COLLATE utf8mb4_general_ci", true, true},
                                     {"VARCHAR(10) COLLATE utf8mb4_bin", true, true},
                                     {"VARCHAR(10) COLLATE utf8mb4_nopad_bin", true, true},
                                     {"VARCHAR(10) CHARACTER SET utf8mb3 COLLATE "
                                      "utf8mb3_nopad_bin",
                                      true, false},
                                     {"CHAR(4) COLLATE utf8mb4_nopad_bin", false, true}};
    // In code-point order; case and accents order them otherwise under the other collations.
    const QStringList keys{L("B"), L("a"), L("a!"), L("c"), L("z"), L("Ü"), L("€"), L("😀")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const QString table = L("kqn_collated");
        std::vector<QString> leftRows, rightRows;
        std::vector<int> expected;
        int n = 0;
        for (const QString& k : keys) {
            if (k == L("😀") && !c.supplementary)
                continue;
            // The left side lacks c, the right side z; a! differs.
            const QString row = L("'%1', %2").arg(k).arg(++n);
            if (k != L("c"))
                leftRows.push_back(row);
            if (k != L("z"))
                rightRows.push_back(k == L("a!") ? L("'%1', 99").arg(k) : row);
            expected.push_back(k == L("c") ? 1 : k == L("z") ? -1 : k == L("a!") ? 2 : 0);
        }
        // Make numbers the rows: the key is the second column.
        const QString columns = L("n INTEGER, k %1 NOT NULL PRIMARY KEY, v INTEGER")
                                    .arg(QLatin1String(c.column));
        Make(left, table, columns, leftRows);
        Make(right, table, columns, rightRows);
        const QStringList fields{L("k"), L("v")};
        for (const bool nativeRoute : {true, false}) {
            SCOPED_TRACE(nativeRoute ? "Native" : "OdbcPages");
            pageRows = nativeRoute ? 0 : 2;
            paging = nativeRoute ? KQMergeSetup::Paging::Auto : KQMergeSetup::Paging::Always;
            std::array<bool, 2> native{};
            const std::vector<Seen> seen =
                Merge(left, right, table, fields, nativeRoute, &native);
            pageRows = 0;
            paging = KQMergeSetup::Paging::Auto;
            EXPECT_EQ(native[0] && native[1], nativeRoute);
            ASSERT_EQ(seen.size(), expected.size());
            // In the collation's order, the same pairs.
            const bool collated = nativeRoute && c.itself && !postgres &&
                                  !QString::fromLatin1(c.column).contains(L("nopad_bin"));
            std::map<QString, int> wanted;
            int at = 0;
            for (const QString& k : keys)
                if (k != L("😀") || c.supplementary)
                    wanted[Shown(k)] = expected[static_cast<size_t>(at++)];
            EXPECT_EQ(ResultsByKey(seen, QString::fromLatin1(c.column).startsWith(L("CHAR"))),
                      wanted);
            for (size_t i = 0; i < seen.size() && !collated; ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(seen[i].result, expected[i]) << seen[i].cells.toStdString();
            }
            if (nativeRoute)
                for (const QString& select : selects) {
                    const QString order = select.mid(select.indexOf(L(" ORDER BY "))).simplified();
                    EXPECT_EQ(!order.contains(L("COLLATE")), c.itself) << order.toStdString();
                }
        }
    }
}

// Text keys that a padding collation calls equal ("p" and "p "), or orders otherwise than by code
// point ("p" + TAB before "p": the shorter one is compared as padded with blanks, which sort
// after TAB), and keys that are another's prefix ("p" and "pq"): each pairs only with the same
// text, natively and through ODBC, under the servers' default collations and others (in code
// point order, or natively on MariaDB in the collation's); a CHAR column reads without its pad,
// so "p" and "p " are the same value there.
TEST_P(NativeReadDb, TrailingBlanksAndPrefixesPairOnlyTheSameText)
{
    struct Case
    {
        const char* column; // the key column's definition
        bool padded;        // CHAR: trailing blanks are no part of the value
    };
    const bool postgres = GetParam().name == "PostgreSQL";
    const std::vector<Case> cases =
        postgres ? std::vector<Case>{{"VARCHAR(10)", false}, // the database's C.UTF-8
                                     {"VARCHAR(10) COLLATE \"und-x-icu\"", false},
                                     {"TEXT COLLATE \"C\"", false},
                                     {"CHAR(4)", true}}
                 : std::vector<Case>{{"VARCHAR(10)", false}, // utf8mb4_unicode_ci, PAD SPACE
                                     {"VARCHAR(10) COLLATE utf8mb4_general_ci", false},
                                     {"VARCHAR(10) COLLATE utf8mb4_bin", false},
                                     {"VARCHAR(10) COLLATE utf8mb4_nopad_bin", false},
                                     {"CHAR(4) COLLATE utf8mb4_general_ci", true}};
    const QString tab = postgres ? L("'p' || chr(9)") : L("CONCAT('p', CHAR(9))");
    // k, v; the left side lacks "p ", the right side "p"; "pq" differs.
    const std::vector<QString> leftRows{L("'p', 1"), tab + L(", 1"), L("'pq', 1")};
    const std::vector<QString> rightRows{L("'p ', 1"), tab + L(", 1"), L("'pq', 2")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const QString table = L("kqn_blanks");
        const QString columns =
            L("n INTEGER, k %1 NOT NULL PRIMARY KEY, v INTEGER").arg(QLatin1String(c.column));
        Make(left, table, columns, leftRows);
        Make(right, table, columns, rightRows);
        // In code point order: "p" < "p" + TAB < "p " < "pq".
        const std::vector<int> expected =
            c.padded ? std::vector<int>{0, 0, 2} : std::vector<int>{-1, 0, 1, 2};
        for (const bool nativeRoute : {true, false}) {
            SCOPED_TRACE(nativeRoute ? "Native" : "ODBC");
            std::array<bool, 2> native{};
            const std::vector<Seen> seen =
                Merge(left, right, table, {L("k"), L("v")}, nativeRoute, &native);
            EXPECT_EQ(native[0] && native[1], nativeRoute);
            ASSERT_EQ(seen.size(), expected.size());
            const QString tabKey = L("p\t");
            const std::map<QString, int> wanted =
                c.padded ? std::map<QString, int>{{L("p"), 0}, {tabKey, 0}, {L("pq"), 2}}
                         : std::map<QString, int>{
                               {L("p"), -1}, {tabKey, 0}, {L("p "), 1}, {L("pq"), 2}};
            EXPECT_EQ(ResultsByKey(seen, c.padded), wanted);
            // The code point order, but where the native MariaDB read orders by the collation.
            const bool collated = nativeRoute && !postgres &&
                                  !QString::fromLatin1(c.column).contains(L("nopad_bin"));
            for (size_t i = 0; i < seen.size() && !collated; ++i)
                EXPECT_EQ(seen[i].result, expected[i]) << i << ": " << seen[i].cells.toStdString();
            // PAD SPACE: "p" + TAB first, then "p" and "p " (equal weights).
            if (collated && !c.padded) {
                EXPECT_EQ(seen[0].result, 0) << seen[0].cells.toStdString();
            }
        }
    }
}

// MariaDB text keys read natively in their collation's order, the merge comparing by the
// server's weights: keys of many kinds (case, accents, expansions such as "ß" and "ss", blanks,
// TAB and control characters before them, prefixes, digits, punctuation, ignorable and combining
// characters, CJK, characters beyond the BMP) go into two tables that keep one text of each
// group the collation calls equal, the left the first, the right the last. Each side must come
// in the merge's order (the merge checks it) and only the same texts pair, as through ODBC in
// code point order; the collations whose order the merge cannot take keep the code point order.
TEST_P(NativeReadDb, CollatedKeysPairOnlyTheSameTextInTheServersOrder)
{
    if (GetParam().name != "MariaDB")
        GTEST_SKIP() << "only MariaDB keys are read in their collation's order";
    struct Case
    {
        const char* column; // the key column's definition
        bool collated;      // read in the collation's order
        bool supplementary; // the column holds characters beyond the BMP
    };
    const std::vector<Case> cases{
        {"VARCHAR(12)", true, true}, // the server's utf8mb4_unicode_ci
        {"VARCHAR(12) COLLATE utf8mb4_general_ci", true, true},
        {"VARCHAR(12) COLLATE utf8mb4_bin", true, true},
        {"VARCHAR(12) COLLATE utf8mb4_general_nopad_ci", true, true},
        {"VARCHAR(12) COLLATE utf8mb4_unicode_nopad_ci", true, true},
        {"VARCHAR(12) CHARACTER SET utf8mb3 COLLATE utf8mb3_general_ci", true, false},
        {"CHAR(6) COLLATE utf8mb4_general_ci", true, true},
        // Not taken in: unicode 5.2.0, a language's rules (joins letters), no UTF-8.
        {"VARCHAR(12) COLLATE utf8mb4_unicode_520_ci", false, true},
        {"VARCHAR(12) COLLATE utf8mb4_german2_ci", false, true},
        {"VARCHAR(12) CHARACTER SET latin1", false, false},
        // Orders by its members' places: read by its texts' code points.
        {"ENUM('b', 'a', 'c', 'B', 'A') COLLATE utf8mb4_nopad_bin", false, false},
        {"ENUM('b', 'a', 'c') COLLATE utf8mb4_general_ci", false, false},
    };
    QStringList keys{L("a"),     L("A"),      L("á"),      L("Á"),     L("ä"),      L("æ"),
                     L("ae"),    L("AE"),     L("b"),      L("B"),     L("ß"),      L("ss"),
                     L("SS"),    L("ẞ"),      L("p"),      L("p "),    L("p  "),    L("p\t"),
                     L("p\x01"), L("pq"),     L("p q"),    L(""),      L(" "),      L(" a"),
                     L("a b"),   L("a  b"),   L("ab"),     L("0"),     L("9"),      L("10"),
                     L("-"),     L("_"),      L("-a"),     L("ǅ"),     L("ǆ"),      L("ﬁ"),
                     L("fi"),    L("İ"),      L("i"),      L("ı"),     L("I"),      L("ı "),
                     L("soft\u00ADhy"),       L("softhy"), L("x\u0301"), L("xy"),   L("ẍ"),
                     L("中"),    L("日本"),   L("€"),      L("$"),     L("ÿ"),      L("Ÿ"),
                     L("Ω"),     L("ω"),      L("Я"),      L("я"),     L("z"),      L("Z"),
                     L("😀"),    L("😁"),     L("a😀"),    L("𝒜"),     L("a\U0002A6D6")};
    for (ushort c = 0xC0; c <= 0xFF; ++c)
        keys << QString(QChar(c)) + QLatin1Char('k');
    const QString table = L("kqn_weighed");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const bool latin1 = QString::fromLatin1(c.column).contains(L("latin1"));
        // Key, its place in the list, and a value the right side changes for every seventh.
        const QString columns =
            L("n INTEGER, k %1 NOT NULL PRIMARY KEY, v INTEGER, w INTEGER")
                .arg(QLatin1String(c.column));
        for (KQConnection* side : {&left, &right}) {
            Make(*side, table, columns, {});
            const bool isRight = side == &right;
            for (qsizetype i = 0; i < keys.size(); ++i) {
                const qsizetype at = isRight ? keys.size() - 1 - i : i;
                const QString& k = keys[at];
                const bool beyond = std::any_of(k.begin(), k.end(),
                                                [](QChar ch) { return ch.isSurrogate(); });
                if ((beyond && !c.supplementary) ||
                    (latin1 && std::any_of(k.begin(), k.end(),
                                           [](QChar ch) { return ch.unicode() > 0xFF; })))
                    continue;
                Exec(*side->Database(),
                     L("INSERT IGNORE INTO %1 VALUES (%2, CONVERT(X'%3' USING utf8mb4), %2, %4)")
                         .arg(table)
                         .arg(at)
                         .arg(QString::fromLatin1(k.toUtf8().toHex()))
                         .arg(isRight && at % 7 == 0 ? 1 : 0));
            }
        }
        // What each side holds, read back: the same text on both sides pairs, every other one
        // is one-sided.
        std::map<QString, std::pair<int, int>> held[2]; // shown key -> (v, w)
        for (int s = 0; s < 2; ++s) {
            odbc::Cursor cursor(*(s ? right : left).Database(),
                                L("SELECT k, v, w FROM %1").arg(table));
            while (cursor.next())
                held[s][Shown(cursor.text(0).value_or(QString()))] = {
                    cursor.text(1).value_or(QString()).toInt(),
                    cursor.text(2).value_or(QString()).toInt()};
        }
        std::map<QString, int> wanted;
        for (const auto& [k, lv] : held[0]) {
            const auto r = held[1].find(k);
            wanted[k] = r == held[1].end() ? -1 : (r->second == lv ? 0 : 2);
        }
        for (const auto& [k, rv] : held[1])
            if (!held[0].count(k))
                wanted[k] = 1;
        const bool members = QString::fromLatin1(c.column).startsWith(L("ENUM"));
        ASSERT_GT(held[0].size(), members ? 2u : 40u);
        if (!members) { // groups of equal texts keep other members on the right
            ASSERT_NE(held[0], held[1]);
        }
        for (const bool nativeRoute : {true, false}) {
            SCOPED_TRACE(nativeRoute ? "Native" : "ODBC");
            std::array<bool, 2> native{};
            const std::vector<Seen> seen =
                Merge(left, right, table, {L("k"), L("v"), L("w")}, nativeRoute, &native);
            EXPECT_EQ(native[0] && native[1], nativeRoute);
            EXPECT_EQ(ResultsByKey(seen), wanted);
            if (nativeRoute)
                for (const QString& select : selects) {
                    const QString order = select.mid(select.indexOf(L(" ORDER BY "))).simplified();
                    EXPECT_EQ(!order.contains(L("COLLATE")), c.collated) << order.toStdString();
                }
        }
    }

    // A key of two texts (the table's primary key, found by the merge): the first texts of two
    // rows weigh alike and the second ones tell them apart, so the rows come in the order of the
    // second, and only the same pair of texts pairs.
    const QString columns = L("n INTEGER, k VARCHAR(8) COLLATE utf8mb4_general_ci NOT NULL, "
                              "t VARCHAR(8) COLLATE utf8mb4_general_ci NOT NULL, v INTEGER, "
                              "PRIMARY KEY (k, t)");
    Make(left, table, columns, {L("'a', 'x', 1"), L("'A', 'w', 1"), L("'a ', 'v', 1")});
    Make(right, table, columns, {L("'a', 'x', 1"), L("'A', 'v', 1"), L("'b', 'u', 1")});
    const std::map<QString, int> wanted{{L("a|T:x"), 0}, {L("A|T:w"), -1}, {L("a |T:v"), -1},
                                        {L("A|T:v"), 1}, {L("b|T:u"), 1}};
    byPosition = true; // no key named: the table's own
    for (const bool nativeRoute : {true, false}) {
        SCOPED_TRACE(nativeRoute ? "Native, two texts" : "ODBC, two texts");
        std::array<bool, 2> native{};
        const std::vector<Seen> seen =
            Merge(left, right, table, {L("k"), L("t"), L("v")}, nativeRoute, &native);
        EXPECT_EQ(native[0] && native[1], nativeRoute);
        std::map<QString, int> got;
        for (const Seen& row : seen)
            got[row.cells.section(QStringLiteral(" / "), 0, 0).section(QLatin1Char('|'), 0, 1)
                    .mid(2)] = row.result;
        EXPECT_EQ(got, wanted);
        if (nativeRoute) {
            EXPECT_FALSE(selects[0].contains(L("COLLATE"))) << selects[0].toStdString();
        }
    }
    byPosition = false;
}

// Where the route cannot serve the data source as its connection sees it, the table is read
// through ODBC, the side says why, and the results are the same.
// A PostgreSQL table without a key, larger than a quarter of the server's shared buffers, read
// as stored while an earlier scan of it stopped halfway: both sides start at their first page,
// natively and through ODBC, so equal tables pair every row with its equal (a synchronized scan
// would start the left side where the earlier scan stood and pair no row).
TEST_P(NativeReadDb, AKeylessTableIsReadFromItsFirstRowAfterAnotherScanStopped)
{
    if (GetParam().name != "PostgreSQL")
        GTEST_SKIP() << "only PostgreSQL starts a scan where another one stands";
    const QString table = L("kqn_stored");
    std::array<KQConnection*, 2> sides{&left, &right};
    for (KQConnection* c : sides) {
        Make(*c, table, L("id INTEGER, pad VARCHAR(1000)"), {});
        // 32,000 rows of about 1 KB: about 4,600 pages, over the test server's 4,096.
        Exec(*c->Database(), L("INSERT INTO %1 SELECT g, repeat('x', 1000) FROM "
                               "generate_series(1, 32000) g").arg(table));
    }
    // Another session (the server's own client) scans the left table and stops after 20,000 rows.
    const auto stopHalfway = [&] {
        QString error;
        ASSERT_TRUE(ClientRows(GetParam().name, QString::fromStdString(GetParam().leftDsn),
                               L("BEGIN; DECLARE half CURSOR FOR SELECT id FROM %1; "
                                 "MOVE FORWARD 20000 IN half; COMMIT")
                                   .arg(table),
                               &error))
            << error.toStdString();
    };
    byPosition = true;
    for (const bool nativeRoute : {true, false}) {
        SCOPED_TRACE(nativeRoute ? "native" : "ODBC");
        stopHalfway();
        const std::vector<Seen> seen = Merge(left, right, table, {L("id")}, nativeRoute);
        ASSERT_EQ(seen.size(), 32000u);
        std::size_t equal = 0;
        for (const Seen& s : seen)
            equal += s.result == 0;
        EXPECT_EQ(equal, seen.size()) << seen.front().cells.toStdString();
    }
}

TEST_P(NativeReadDb, ReadsThroughOdbcWhereTheRouteCannotServe)
{
    const QString table = L("kqn_route");
    const QString columns = L("k INTEGER PRIMARY KEY, v VARCHAR(10)");
    Make(left, table, columns, {L("'a'"), L("'b'")});
    Make(right, table, columns, {L("'a'"), L("'c'")});
    auto check = [&](KQConnection& l, bool nativeRoute, const char* why) {
        std::array<bool, 2> native{};
        QString whyNot;
        const std::vector<Seen> seen =
            Merge(l, right, table, {L("k"), L("v")}, nativeRoute, &native, &whyNot);
        EXPECT_FALSE(native[0]);
        EXPECT_TRUE(whyNot.contains(L(why))) << whyNot.toStdString();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].result, 0);
        EXPECT_EQ(seen[1].result, 2);
    };
    {
        SCOPED_TRACE("SwitchedOff");
        check(left, false, "switched off");
    }
    {
        SCOPED_TRACE("SettingWithoutCounterpart");
        // A name of its own per DBMS: the driver manager keeps what it read of odbc.ini.
        const QString dsn = QString::fromStdString(GetParam().leftDsn);
        const QString name = L("KQ_Native_Odd_") + QString::fromStdString(GetParam().name);
        ASSERT_TRUE(sources.Add(name, dsn, {L("KqOddSetting=1")}));
        KQConnection odd;
        ASSERT_EQ(odd.Open(name), 1) << boxes.texts.join('\n').toStdString();
        check(odd, true, "KqOddSetting");
    }
    {
        SCOPED_TRACE("TransactionOpen");
        // Changes the connection has not committed are seen through ODBC only.
        ASSERT_TRUE(
            odbc::Succeeded(left.Database()->setAttr(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF)));
        Exec(*left.Database(), L("UPDATE %1 SET v = 'c' WHERE k = 1").arg(table));
        std::array<bool, 2> native{};
        QString whyNot;
        const std::vector<Seen> seen =
            Merge(left, right, table, {L("k"), L("v")}, true, &native, &whyNot);
        ExecQuiet(*left.Database(), L("ROLLBACK"));
        left.Database()->setAttr(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON);
        EXPECT_FALSE(native[0]);
        EXPECT_TRUE(native[1]);
        EXPECT_TRUE(whyNot.contains(L("transaction"))) << whyNot.toStdString();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].result, 2);
        EXPECT_EQ(seen[1].result, 2);
    }
}

// A data source's post-connection commands run on the native session too, and change none of
// the settings the route reads values by (character sets, bytea's form, the zone): natively
// the cells are the driver's.
TEST_P(NativeReadDb, PostConnectionCommandsChangeNoCell)
{
    const bool postgres = GetParam().name == "PostgreSQL";
    const QString table = L("kqn_after");
    const QString columns = postgres ? L("k INTEGER PRIMARY KEY, t VARCHAR(20), b BYTEA, "
                                         "ts TIMESTAMPTZ")
                                     : L("k INT PRIMARY KEY, t VARCHAR(20), b VARBINARY(10), "
                                         "ts TIMESTAMP(6) NULL");
    const QString row = postgres ? L("'Z\xC3\xBCrich \xE2\x82\xAC', '\\x00ff5c41', "
                                     "'2024-01-31 10:11:12.5+02'")
                                 : L("'Z\xC3\xBCrich \xE2\x82\xAC', X'00FF5C41', "
                                     "'2024-01-31 08:11:12.5'");
    Make(left, table, columns, {row});
    Make(right, table, columns, {row});
    const QStringList commands =
        postgres ? QStringList{L("SET bytea_output = 'escape'"), L("SET TIME ZONE 'Asia/Tokyo'")}
                 : QStringList{L("SET character_set_results = latin1"), L("SET NAMES latin1"),
                               L("SET time_zone = '+05:00'")};
    const QString dsn = QString::fromStdString(GetParam().leftDsn);
    const QStringList fields{L("k"), L("t"), L("b"), L("ts")};
    for (const QString& command : commands) {
        SCOPED_TRACE(command.toStdString());
        SettingsPlace place;
        KQSetConSettingString(dsn + L("_PostConnectCommand_"), L("Command1"), command);
        KQConnection l;
        ASSERT_EQ(l.Open(dsn), 1) << boxes.texts.join('\n').toStdString();
        std::array<bool, 2> native{};
        QString whyNot;
        const std::vector<Seen> odbc = Merge(l, right, table, fields, false);
        const std::vector<Seen> own = Merge(l, right, table, fields, true, &native, &whyNot);
        EXPECT_TRUE(native[0]) << whyNot.toStdString();
        ASSERT_EQ(own.size(), 1u);
        ASSERT_EQ(odbc.size(), 1u);
        EXPECT_EQ(own[0].cells.toStdString(), odbc[0].cells.toStdString());
        EXPECT_EQ(own[0].result, 0) << own[0].cells.toStdString();
        EXPECT_TRUE(own[0].cells.startsWith(
            L("T:1|T:Z\\xc3\\xbcrich \\xe2\\x82\\xac|B:00FF5C41|T:2024-01-31 08:11:12.500")))
            << own[0].cells.toStdString();
    }
}

// A PostgreSQL data source whose post-connection command sets the client's encoding: the ODBC
// session gets the driver's own encoding back and the native session reads in UTF-8 after the
// command, so both read the text whole and alike.
TEST_P(NativeReadDb, PostConnectionEncodingChangesNoCell)
{
    if (GetParam().name != "PostgreSQL")
        GTEST_SKIP() << "PostgreSQL's client_encoding";
    const QString table = L("kqn_encoding");
    const QString columns = L("k INTEGER PRIMARY KEY, t VARCHAR(20)");
    Make(left, table, columns, {L("'Z\xC3\xBCrich'")});
    Make(right, table, columns, {L("'Z\xC3\xBCrich'")});
    const QString dsn = QString::fromStdString(GetParam().leftDsn);
    for (const char* command : {"SET client_encoding = 'LATIN1'", "SET NAMES 'WIN1252'"}) {
        SCOPED_TRACE(command);
        SettingsPlace place;
        KQSetConSettingString(dsn + L("_PostConnectCommand_"), L("Command1"), L(command));
        KQConnection l;
        ASSERT_EQ(l.Open(dsn), 1) << boxes.texts.join('\n').toStdString();
        std::array<bool, 2> native{};
        QString whyNot;
        const std::vector<Seen> odbc = Merge(l, right, table, {L("k"), L("t")}, false);
        const std::vector<Seen> own = Merge(l, right, table, {L("k"), L("t")}, true, &native, &whyNot);
        EXPECT_TRUE(native[0]) << whyNot.toStdString();
        ASSERT_EQ(own.size(), 1u);
        ASSERT_EQ(odbc.size(), 1u);
        EXPECT_EQ(own[0].cells.toStdString(), odbc[0].cells.toStdString());
        EXPECT_EQ(own[0].result, 0) << own[0].cells.toStdString();
        EXPECT_TRUE(own[0].cells.startsWith(L("T:1|T:Z\\xc3\\xbcrich")))
            << own[0].cells.toStdString();
    }
}

// A MariaDB data source whose CHARSET is utf8 (utf8mb3) reads characters beyond U+FFFF whole,
// through ODBC and natively: 'a' and a smiley against 'a' and another one differ.
TEST_P(NativeReadDb, CharactersBeyondTheBmpReadWholeUnderEveryUtf8CharacterSet)
{
    if (GetParam().name != "MariaDB")
        GTEST_SKIP() << "a MariaDB data source's CHARSET";
    const QString table = L("kqn_smileys");
    const QString columns = L("k INT PRIMARY KEY, v VARCHAR(10) CHARACTER SET utf8mb4");
    Make(left, table, columns, {L("'a\xF0\x9F\x98\x80'")});
    Make(right, table, columns, {L("'a\xF0\x9F\x98\x81'")});
    for (const char* charset : {"utf8", "UTF8MB3", "utf8mb4"}) {
        SCOPED_TRACE(charset);
        const QString name = L("KQ_Native_Charset_") + L(charset);
        ASSERT_TRUE(sources.Add(name, QString::fromStdString(GetParam().leftDsn),
                                {L("CHARSET=") + L(charset)}));
        KQConnection l;
        ASSERT_EQ(l.Open(name), 1) << boxes.texts.join('\n').toStdString();
        for (const bool nativeRoute : {false, true}) {
            SCOPED_TRACE(nativeRoute ? "Native" : "Odbc");
            std::array<bool, 2> native{};
            const std::vector<Seen> seen =
                Merge(l, right, table, {L("k"), L("v")}, nativeRoute, &native);
            EXPECT_EQ(native[0], nativeRoute);
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].result, 2) << seen[0].cells.toStdString();
            EXPECT_EQ(seen[0].cells.toStdString(),
                      "T:1|T:a\\xf0\\x9f\\x98\\x80 / T:1|T:a\\xf0\\x9f\\x98\\x81");
        }
    }
}

// Stop ends a native statement that would run for half a minute within a second (PQcancel,
// KILL QUERY from a second session), the rows' statement and a count alike, and nothing of it
// keeps running on the server.
TEST_P(NativeReadDb, StopEndsALongStatementWithinASecond)
{
    using Clock = std::chrono::steady_clock;
    const bool postgres = GetParam().name == "PostgreSQL";
    for (const bool count : {false, true}) {
        SCOPED_TRACE(count ? "Count" : "Rows");
        const QString sleep = postgres ? L("SELECT 1 AS kqn_slept FROM pg_sleep(30)")
                                       : L("SELECT SLEEP(30) AS kqn_slept");
        const QString sql = count ? L("SELECT COUNT(*) FROM (%1) t").arg(sleep) : sleep;
        QString whyNot;
        std::unique_ptr<KQNativeRead> native = KQNativeRead::Open(&left, &whyNot);
        ASSERT_TRUE(native) << whyNot.toStdString();
        KQRecordset rs(&left);
        rs.SetNativeRead(native.get(), sql);
        std::atomic<bool> stop{false};
        Clock::time_point stopped;
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            stopped = Clock::now();
            stop = true;
            if (!count)
                rs.Stop();
        });
        if (count) {
            // The merge's counts poll the stop request.
            QString error;
            bool ended = false;
            native->Count(sql, &error, [&] { return stop.load(); }, &ended);
        } else {
            try {
                rs.Open(sql);
                while (!rs.IsEOF())
                    rs.MoveNext();
            } catch (const odbc::DbError& e) {
                ADD_FAILURE() << e.message().toStdString();
            }
        }
        const Clock::time_point ended = Clock::now();
        stopper.join();
        if (!count) {
            EXPECT_TRUE(rs.IsStopped());
            EXPECT_TRUE(rs.NativeRefused().isEmpty()) << rs.NativeRefused().toStdString();
        }
        EXPECT_LT(ended - stopped, std::chrono::seconds(1));
        rs.Close();
        // The session answers, and no statement of the read runs on the server.
        QString error;
        EXPECT_TRUE(native->Exec(L("SELECT 1"), &error)) << error.toStdString();
        const QString running =
            postgres ? L("SELECT COUNT(*) FROM pg_stat_activity WHERE state = 'active' AND "
                         "query LIKE '%kqn_slept%' AND pid <> pg_backend_pid()")
                     : L("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE "
                         "'%kqn_slept%' AND ID <> CONNECTION_ID()");
        EXPECT_EQ(native->Count(running), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, NativeReadDb, testing::ValuesIn(NativeServers()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
