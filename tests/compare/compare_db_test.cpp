// The data comparison against the real drivers: every case on each data-source pair, checked
// cell by cell with its marks, difference rows, outcome and silent answer; then progress, stop
// and read failures.

#include "../dbaccess/dbtestutil.h"
#include "describe.h"

#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/connection.h"
#include "dbaccess/rows/nativeread.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/messagebox.h"

#include "support/recordingboxes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace kqtest;

namespace {

using Pair = DbmsPair;

// Three pairs compare a DBMS with itself and two cross over, so a case meets both like and unlike
// drivers. The first name is the left side and the second the right. SQLite is on the left of its
// mixed pair and MariaDB on the right of its own, so side-dependent behaviour is seen in that
// direction only.
std::vector<Pair> Pairs()
{
    return DbmsPairs({{"SQLite", "SQLite"},
                      {"PostgreSQL", "PostgreSQL"},
                      {"MariaDB", "MariaDB"},
                      {"SQLite", "PostgreSQL"},
                      {"PostgreSQL", "MariaDB"}});
}

// The SQL of a column list for one DBMS: {CI} a case-insensitive collation of that DBMS.
QString ForDbms(QString ddl, const std::string& dbms)
{
    // NOCASE is SQLite's collation and also the fallback: a DBMS name other than the two tested
    // below ends up with it.
    QString ci = QStringLiteral("COLLATE NOCASE");
    if (dbms == "PostgreSQL")
        ci = QStringLiteral("COLLATE \"und-x-icu\"");
    else if (dbms == "MariaDB")
        ci = QStringLiteral("CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci");
    // The text was passed by value, so the replacement changes only this copy. Column lists
    // without the placeholder come back as they were.
    return ddl.replace(QStringLiteral("{CI}"), ci);
}

// One comparison with its input and the expected outcome. The cases are written as positional
// initialisers, so the order of the members matters: a new member belongs at the end and needs a
// default, or the existing lists shift by one.
struct Case
{
    // Used for the table name, in lower case, and for the test name, so it must be unique and hold
    // only letters, digits and underscores.
    std::string name;
    QString leftColumns;           // column definitions
    QString rightColumns;          // empty: as the left
    // A trailing minus switches a field off: "id,flag-,name" creates three columns in the table
    // but compares and lists two.
    QString fields;                // the compared fields, comma separated
    // Without an order field the rows can still pair by key: AutomaticPrimaryKey and
    // CompositeUniqueKey leave this empty and expect key order. Only a table with neither kind of
    // key, as in NoKeyPairsByPosition, pairs row 1 with row 1, row 2 with row 2.
    QString key;                   // the order field; empty: none
    // Each entry is the inside of one VALUES list and becomes an INSERT of its own, so literals
    // carry their own SQL quotes.
    std::vector<QString> leftRows; // VALUES lists
    std::vector<QString> rightRows;
    // Changes the default options before the run. An empty function leaves them alone, which is
    // what the {} in the lists means.
    std::function<void(KQComparisonOptions&)> options;
    // Expected rows: "mark:cell|cell".
    std::vector<std::string> expectLeft;
    // The marks as the cases use them: 0 for a pair taken as equal, 111000 on both sides of a
    // changed pair, 222000 for a row found on this side only, and 333000 for the blank line facing
    // it. Both lists therefore have the same length.
    std::vector<std::string> expectRight;
    // Zero-based positions in the lists as shown, not in the tables. Keys 1,2,4 against 2,3,4 give
    // {0, 2}; with identical rows hidden the same two differences move up to {0, 1}.
    std::vector<std::uint32_t> differenceRows;
    // The expected return of KQCompareDataSilent: 1 when the data match, 0 when they differ, -1
    // when the comparison fails. It has no default, so each case has to state it.
    int silent;
    std::int64_t leftRead = -1; // -1: the row count of the left rows
    // Zero is a real expectation here, a side with no rows, which is why "not given" is -1.
    std::int64_t rightRead = -1;
    // The case runs only where both sides are SQLite; a mixed pair is skipped too.
    bool sqliteOnly = false;
    QString orderSuffix = QString(); // both data sources' order suffix; empty: their own ("ASC")
    // 0 is the left side and 1 the right. A value of 0 or more also sends the test into its
    // failure branch, where failText must match the exception's text exactly.
    int failSide = -1;               // the side of the expected KQException; -1: a complete run
    QString failText = QString();
    bool serversOnly = false; // values SQLite cannot keep (it stores such numbers as doubles)
    // Where both sides are MariaDB tables read natively (not switched off by KQ_NATIVE_READ), in
    // the key collation's order (empty: the order above).
    std::vector<std::string> collatedLeft = {};
    // This list and collatedDifferenceRows take effect only when collatedLeft is filled, because
    // that list alone decides which set is used. Give all three or none.
    std::vector<std::string> collatedRight = {};
    std::vector<std::uint32_t> collatedDifferenceRows = {};
};

// The key is NOT NULL and unique here, so the cases about null or duplicate keys declare their own
// id column without a primary key.
const QString kIdV = QStringLiteral("id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(40)");

// Builds the list that is later crossed with each pair. Cases that need a member far behind the
// positional ones are made separately below, so that the member can be set by name instead of
// through a row of fillers.
std::vector<Case> Cases()
{
    // Hiding equal rows lets a case state "all rows match" as two empty lists. It then need not
    // say how each driver writes a value, such as 12.50 against 12.5.
    auto noIdentical = [](KQComparisonOptions& o) { o.nDataShowIdentical = 0; };
    // One-sided rows disappear from the lists but are still read and still count as a difference:
    // Keys124MissedOff lists two equal pairs, expects three rows read on each side and a silent
    // answer of 0.
    auto noMissing = [](KQComparisonOptions& o) { o.nDataShowMissing = 0; };
    auto nullIsEmpty = [](KQComparisonOptions& o) { o.nDataNullIsEmpty = 1; };
    auto caseSensitive = [](KQComparisonOptions& o) { o.nDataCaseSensitive = 1; };
    // Merged with k234 this passes through the three basic steps: 1 is on the left only, 2 pairs,
    // 3 is on the right only, 4 pairs. That makes four lines with differences at 0 and 2.
    const std::vector<QString> k124 = {"1, 'a'", "2, 'b'", "4, 'd'"};
    const std::vector<QString> k234 = {"2, 'b'", "3, 'c'", "4, 'd'"};
    std::vector<Case> cases = {
        {"Identical",
         kIdV,
         {},
         "id,v",
         "id",
         {"1, 'a'", "2, 'b'"},
         {"1, 'a'", "2, 'b'"},
         {},
         {"0:1|a", "0:2|b"},
         {"0:1|a", "0:2|b"},
         {},
         1},
        {"OneChangedValue",
         kIdV,
         {},
         "id,v",
         "id",
         {"1, 'a'", "2, 'b'"},
         {"1, 'a'", "2, 'x'"},
         {},
         {"0:1|a", "111000:2|b"},
         {"0:1|a", "111000:2|x"},
         {1},
         0},
        {"Keys124Against234",
         kIdV,
         {},
         "id,v",
         "id",
         k124,
         k234,
         {},
         {"222000:1|a", "0:2|b", "333000:|", "0:4|d"},
         {"333000:|", "0:2|b", "222000:3|c", "0:4|d"},
         {0, 2},
         0},
        // Decimal keys whose text order is not their order (-3.5 before -0.5, 2.5 before
        // 12.5): SQLite keeps them as doubles in a column its driver describes as a text.
        {"DecimalKeysByValue",
         QStringLiteral("k DECIMAL(10,1) NOT NULL PRIMARY KEY, v VARCHAR(10)"),
         {},
         "k,v",
         "k",
         {"-3.5, 'a'", "-0.5, 'b'", "2.5, 'c'", "12.5, 'd'"},
         {"-3.5, 'a'", "-0.5, 'x'", "12.5, 'd'", "100.5, 'e'"},
         {},
         {"0:-3.5|a", "111000:-0.5|b", "222000:2.5|c", "0:12.5|d", "333000:|"},
         {"0:-3.5|a", "111000:-0.5|x", "333000:|", "0:12.5|d", "222000:100.5|e"},
         {1, 2, 4},
         0},
        {"Keys124IdenticalOff",
         kIdV,
         {},
         "id,v",
         "id",
         k124,
         k234,
         noIdentical,
         {"222000:1|a", "333000:|"},
         {"333000:|", "222000:3|c"},
         {0, 1},
         0},
        {"Keys124MissedOff",
         kIdV,
         {},
         "id,v",
         "id",
         k124,
         k234,
         noMissing,
         {"0:2|b", "0:4|d"},
         {"0:2|b", "0:4|d"},
         {},
         0,
         3,
         3},
        {"ThreeAgainstEmpty",
         kIdV,
         {},
         "id,v",
         "id",
         {"1, 'a'", "2, 'b'", "3, 'c'"},
         {},
         {},
         {"222000:1|a", "222000:2|b", "222000:3|c"},
         {"333000:|", "333000:|", "333000:|"},
         {0, 1, 2},
         0},
        {"ThreeAgainstEmptyMissedOff",
         kIdV,
         {},
         "id,v",
         "id",
         {"1, 'a'", "2, 'b'", "3, 'c'"},
         {},
         noMissing,
         {},
         {},
         {},
         0,
         3,
         0},
        {"TwoEmpty", kIdV, {}, "id,v", "id", {}, {}, {}, {}, {}, {}, 1},
        {"DuplicateKeys",
         "id INTEGER, v VARCHAR(40)",
         {},
         "id,v",
         "id",
         {"1, 'a'", "1, 'a'"},
         {"1, 'a'", "2, 'a'"},
         {},
         {"0:1|a", "222000:1|a", "333000:|"},
         {"0:1|a", "333000:|", "222000:2|a"},
         {1, 2},
         0},
        {"NullValues",
         kIdV,
         {},
         "id,v",
         "id",
         {"1, NULL", "2, NULL", "3, NULL"},
         {"1, ''", "2, NULL", "3, '[Null]'"},
         {},
         {"111000:1|[Null]", "0:2|[Null]", "111000:3|[Null]"},
         {"111000:1|", "0:2|[Null]", "111000:3|[Null]"},
         {0, 2},
         0},
        {"NullEqualsEmpty",
         kIdV,
         {},
         "id,v",
         "id",
         {"1, NULL"},
         {"1, ''"},
         nullIsEmpty,
         {"0:1|[Null]"},
         {"0:1|"},
         {},
         1},
        {"NullKeys",
         "id INTEGER, v VARCHAR(40)",
         {},
         "id,v",
         "id",
         {"NULL, 'n'", "1, 'a'"},
         {"1, 'a'"},
         {},
         {"222000:[Null]|n", "0:1|a"},
         {"333000:|", "0:1|a"},
         {0},
         0},
        {"NullKeysBothSides",
         "id INTEGER, v VARCHAR(40)",
         {},
         "id,v",
         "id",
         {"NULL, 'n'", "1, 'a'"},
         {"NULL, 'n'", "1, 'a'"},
         {},
         {"0:[Null]|n", "0:1|a"},
         {"0:[Null]|n", "0:1|a"},
         {},
         1},
        {"BigIntBeyondDouble",
         "id INTEGER NOT NULL PRIMARY KEY, big BIGINT",
         {},
         "id,big",
         "id",
         {"1, 9007199254740993"},
         {"1, 9007199254740992"},
         {},
         {"111000:1|9007199254740993"},
         {"111000:1|9007199254740992"},
         {0},
         0},
        {"NumericBeyondDouble",
         "id INTEGER NOT NULL PRIMARY KEY, n NUMERIC(30,10)",
         {},
         "id,n",
         "id",
         {"1, 0.1234567891"},
         {"1, 0.1234567892"},
         {},
         {"111000:1|0.1234567891"},
         {"111000:1|0.1234567892"},
         {0},
         0},
        {"BigIntKeys",
         "id BIGINT NOT NULL PRIMARY KEY, v VARCHAR(40)",
         {},
         "id,v",
         "id",
         {"9007199254740992, 'a'", "9007199254740993, 'b'"},
         {"9007199254740992, 'a'", "9007199254740993, 'b'"},
         {},
         {"0:9007199254740992|a", "0:9007199254740993|b"},
         {"0:9007199254740992|a", "0:9007199254740993|b"},
         {},
         1},
        {"DecimalScales",
         "id INTEGER NOT NULL PRIMARY KEY, d DECIMAL(10,2)",
         "id INTEGER NOT NULL PRIMARY KEY, d DECIMAL(10,1)",
         "id,d",
         "id",
         {"1, 12.50"},
         {"1, 12.5"},
         noIdentical,
         {},
         {},
         {},
         1},
        {"NoKeyPairsByPosition",
         "id INTEGER, v VARCHAR(40)",
         {},
         "id,v",
         "",
         {"1, 'a'", "2, 'b'", "3, 'c'"},
         {"1, 'a'", "2, 'x'", "3, 'c'"},
         {},
         {"0:1|a", "111000:2|b", "0:3|c"},
         {"0:1|a", "111000:2|x", "0:3|c"},
         {1},
         0},
        {"CaseInsensitiveCollationKeys",
         "k VARCHAR(20) {CI} NOT NULL PRIMARY KEY, v VARCHAR(20)",
         {},
         "k,v",
         "k",
         {"'10', 'v'", "'9', 'v'", "'A', 'v'", "'Z', 'v'", "'_x', 'v'", "'a b', 'v'", "'b', 'v'",
          "'f', 'v'", "'\u00e9', 'v'"},
         {"'10', 'v'", "'A', 'v'", "'Z', 'v'", "'_x', 'v'", "'a b', 'v'", "'b', 'v'", "'f', 'w'",
          "'\u00e9', 'v'"},
         {},
         {"0:10|v", "222000:9|v", "0:A|v", "0:Z|v", "0:_x|v", "0:a b|v", "0:b|v", "111000:f|v",
          "0:\u00e9|v"},
         {"0:10|v", "333000:|", "0:A|v", "0:Z|v", "0:_x|v", "0:a b|v", "0:b|v", "111000:f|w",
          "0:\u00e9|v"},
         {1, 7},
         0,
         -1,
         -1,
         false,
         {},
         -1,
         {},
         false,
         // utf8mb4_general_ci: "_" after the letters, "\u00e9" as "e".
         {"0:10|v", "222000:9|v", "0:A|v", "0:a b|v", "0:b|v", "0:\u00e9|v", "111000:f|v",
          "0:Z|v", "0:_x|v"},
         {"0:10|v", "333000:|", "0:A|v", "0:a b|v", "0:b|v", "0:\u00e9|v", "111000:f|w",
          "0:Z|v", "0:_x|v"},
         {1, 6}},
        {"KeysDifferingInCase",
         "k VARCHAR(20) NOT NULL PRIMARY KEY, v VARCHAR(20)",
         {},
         "k,v",
         "k",
         {"'a', 'v'"},
         {"'A', 'v'"},
         {},
         {"333000:|", "222000:a|v"},
         {"222000:A|v", "333000:|"},
         {0, 1},
         0},
        {"ValueDifferingInCase",
         kIdV,
         {},
         "id,v",
         "id",
         {"1, 'abc'"},
         {"1, 'ABC'"},
         {},
         {"0:1|abc"},
         {"0:1|ABC"},
         {},
         1},
        {"ValueDifferingInCaseSensitive",
         kIdV,
         {},
         "id,v",
         "id",
         {"1, 'abc'"},
         {"1, 'ABC'"},
         caseSensitive,
         {"111000:1|abc"},
         {"111000:1|ABC"},
         {0},
         0},
        {"AutomaticPrimaryKey",
         kIdV,
         {},
         "id,v",
         "",
         k124,
         k234,
         {},
         {"222000:1|a", "0:2|b", "333000:|", "0:4|d"},
         {"333000:|", "0:2|b", "222000:3|c", "0:4|d"},
         {0, 2},
         0},
        {"CompositeUniqueKey",
         "a INTEGER NOT NULL, b INTEGER NOT NULL, v VARCHAR(10), UNIQUE (a, b)",
         {},
         "a,b,v",
         "",
         {"1, 2, 'x'", "1, 1, 'y'", "2, 1, 'z'"},
         {"2, 1, 'z'", "1, 1, 'y'", "1, 2, 'x'"},
         {},
         {"0:1|1|y", "0:1|2|x", "0:2|1|z"},
         {"0:1|1|y", "0:1|2|x", "0:2|1|z"},
         {},
         1},
        // A column the user switched off must not lend its description to the field behind
        // it: name is no BIT column. (A column the descriptor does not list at all, added since
        // the tree was read, is compared: both tables hold it.)
        {"ColumnNotInDescriptor",
         "id INTEGER NOT NULL PRIMARY KEY, flag BOOLEAN, name VARCHAR(20)",
         {},
         "id,flag-,name",
         "id",
         {"1, NULL, 'abc'", "2, TRUE, 'same'"},
         {"1, NULL, 'xyz'", "2, FALSE, 'same'"},
         {},
         {"111000:1|abc", "0:2|same"},
         {"111000:1|xyz", "0:2|same"},
         {0},
         0},
        // Numbers of columns described as numbers compare by the columns' classes: exact
        // against exact as decimals whatever their length (the SQLite driver describes NUMERIC
        // as a double, and SQLite keeps these as doubles), ...
        {"WideDecimalScales",
         "id INTEGER NOT NULL PRIMARY KEY, n NUMERIC(38,10)",
         "id INTEGER NOT NULL PRIMARY KEY, n DECIMAL(65,30)",
         "id,n",
         "id",
         {"1, 123456789012.5", "2, 0.5", "3, -1"},
         {"1, 123456789012.5", "2, 0.5", "3, -1"},
         noIdentical,
         {},
         {},
         {},
         1},
        // Date-time keys pair by value, also where one side sorts them as texts (SQLite).
        {"TimestampKeys",
         "k TIMESTAMP(3) NOT NULL PRIMARY KEY, v VARCHAR(10)",
         {},
         "k,v",
         "k",
         {"'2024-01-01 10:00:00.500', 'a'", "'2023-12-31 23:59:59.999', 'b'",
          "'2024-01-01 09:00:00.000', 'c'", "'2024-01-01 10:00:01.000', 'd'"},
         {"'2024-01-01 10:00:01.000', 'd'", "'2024-01-01 10:00:00.500', 'a'",
          "'2024-01-01 09:00:00.000', 'c'", "'2023-12-31 23:59:59.999', 'b'"},
         noIdentical,
         {},
         {},
         {},
         1},
    };
    // Long exact numbers apart in their last digit stay apart.
    Case longExact{"LongExactApart",
                   "id INTEGER NOT NULL PRIMARY KEY, n NUMERIC(38,10)",
                   {},
                   "id,n",
                   "id",
                   {"1, 123456789012345678.0000000001"},
                   {"1, 123456789012345678.0000000002"},
                   {},
                   {"111000:1|123456789012345678.0000000001"},
                   {"111000:1|123456789012345678.0000000002"},
                   {0},
                   0};
    // The numbers have 28 significant digits and a double keeps about 16, so stored as doubles the
    // two would be equal and the expected difference would be gone.
    longExact.serversOnly = true;
    cases.push_back(longExact);
    // ... and as doubles where either is approximate: 0.30000000000000004 and
    // 0.300000000000000044 are one double, 0.3 another. (The SQLite driver gives a double's text
    // with 15 digits, which makes all three "0.3".)
    Case oneDouble{"DoubleAgainstNumeric",
                   "id INTEGER NOT NULL PRIMARY KEY, x DOUBLE PRECISION",
                   "id INTEGER NOT NULL PRIMARY KEY, x NUMERIC(20,18)",
                   "id,x",
                   "id",
                   {"1, 0.30000000000000004", "2, 0.5"},
                   {"1, 0.300000000000000044", "2, 0.5"},
                   noIdentical,
                   {},
                   {},
                   {},
                   1};
    // The right value uses all 18 decimals of NUMERIC(20,18) and is stored unrounded. As exact
    // decimals the two sides would differ, so empty lists and a silent answer of 1 prove that they
    // were compared as doubles.
    oneDouble.serversOnly = true;
    cases.push_back(oneDouble);
    // The counterpart of the case above: 0.3 and 0.300000000000000044 are neighbouring doubles,
    // one step apart. A comparison with a tolerance, or one on 15 digits, would pass the case
    // above but fail here.
    Case twoDoubles{"DoubleAgainstNumericApart",
                    "id INTEGER NOT NULL PRIMARY KEY, x DOUBLE PRECISION",
                    "id INTEGER NOT NULL PRIMARY KEY, x NUMERIC(20,18)",
                    "id,x",
                    "id",
                    {"1, 0.3"},
                    {"1, 0.300000000000000044"},
                    {},
                    {"111000:1|0.3"},
                    {"111000:1|0.300000000000000044"},
                    {0},
                    0};
    twoDoubles.serversOnly = true;
    cases.push_back(twoDoubles);
    // The same holds for keys: an approximate key meets an exact one as a double.
    Case doubleKeys{"DoubleKeyAgainstNumericKey",
                    "k DOUBLE PRECISION NOT NULL PRIMARY KEY, v VARCHAR(10)",
                    "k NUMERIC(20,18) NOT NULL PRIMARY KEY, v VARCHAR(10)",
                    "k,v",
                    "k",
                    {"0.30000000000000004, 'a'", "0.5, 'b'", "2, 'c'"},
                    {"0.300000000000000044, 'a'", "0.5, 'b'", "2, 'c'"},
                    noIdentical,
                    {},
                    {},
                    {},
                    1};
    // Compared as exact decimals, 0.30000000000000004 would sort before 0.300000000000000044 and
    // the first row would be reported as one-sided on each side. Empty lists mean that the keys
    // paired.
    doubleKeys.serversOnly = true;
    cases.push_back(doubleKeys);
    // A SQLite column whose declared type keeps numbers but holds texts, against a text key:
    // both are ordered as texts.
    Case textsInNumericColumn{"TextsInNumericColumnAgainstTextKey",
                              QStringLiteral("k STRING NOT NULL PRIMARY KEY, v VARCHAR(10)"),
                              QStringLiteral("k VARCHAR(10) NOT NULL PRIMARY KEY, v VARCHAR(10)"),
                              "k,v",
                              "k",
                              {"'apple', 'a'", "'banana', 'b'", "'cherry', 'c'"},
                              {"'apple', 'a'", "'banana', 'x'", "'date', 'd'"},
                              {},
                              {"0:apple|a", "111000:banana|b", "222000:cherry|c", "333000:|"},
                              {"0:apple|a", "111000:banana|x", "333000:|", "222000:date|d"},
                              {1, 2, 3},
                              0};
    // Depends on SQLite's typing: a column declared STRING gets numeric affinity, yet a text that
    // is no number is stored as it is. In the merge "cherry" sorts before "date", so the left-only
    // line comes first.
    textsInNumericColumn.sqliteOnly = true;
    cases.push_back(textsInNumericColumn);
    // A value longer than its declared column (SQLite keeps it whole), differing far inside.
    const QString longLeft(5000, QLatin1Char('a'));
    QString longRight = longLeft;
    // This is the 4000th of 5000 characters in a column declared with 40. A read that stopped at
    // the declared length would find the two values equal.
    longRight[3999] = QLatin1Char('b');
    Case longValue{"LongValueInShortColumn",
                   kIdV,
                   {},
                   "id,v",
                   "id",
                   {"1, '" + longLeft + "'"},
                   {"1, '" + longRight + "'"},
                   {},
                   {"111000:1|" + longLeft.toStdString()},
                   {"111000:1|" + longRight.toStdString()},
                   {0},
                   0};
    longValue.sqliteOnly = true;
    cases.push_back(longValue);
    // A suffix that reverses the order: the left side is the first found out of order (the
    // merge takes the left rows first), and no row is reported one-sided.
    Case descending{"OrderSuffixDesc",
                    kIdV,
                    {},
                    "id,v",
                    "id",
                    {"1, 'a'", "2, 'b'", "3, 'c'", "4, 'd'"},
                    {"1, 'a'", "2, 'b'", "3, 'c'", "4, 'd'"},
                    {},
                    {},
                    {},
                    {},
                    -1};
    // With DESC the rows arrive as 4, 3, 2, 1. Key 3 after key 4 already breaks the ascending
    // order the merge relies on, hence "row 2" in the expected message.
    descending.orderSuffix = QStringLiteral("DESC");
    descending.failSide = 0;
    descending.failText = QStringLiteral("The rows of the left table are not in key order at row "
                                         "2: the database sorts the key differently.");
    cases.push_back(descending);
    return cases;
}

// Holds the two connections of one pair. GoogleTest builds a new fixture for each test, so a
// changed order suffix or a connection left in a bad state does not reach the next case.
class DataCompareDb : public testing::TestWithParam<std::tuple<Pair, Case>>
{
protected:
    // The left connection uses the left data source of its DBMS and the right one the right data
    // source, also when both are the same DBMS. Both sides use the same table name, so the two
    // sources must lead to different databases; otherwise creating the right table would drop the
    // left one. A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        pair = std::get<0>(GetParam());
        ASSERT_EQ(left.Open(QString::fromStdString(pair.left.leftDsn)), 1)
            << boxes.texts.join('\n').toStdString();
        ASSERT_EQ(right.Open(QString::fromStdString(pair.right.rightDsn)), 1)
            << boxes.texts.join('\n').toStdString();
    }

    // This name hides the helper of the same name inside the class, so the call has to be
    // qualified with kqtest.
    static void Exec(KQConnection& c, const QString& sql) { kqtest::Exec(*c.Database(), sql); }
    static void Drop(KQConnection& c, const QString& table)
    {
        // The statement has no IF EXISTS and fails where the table is absent, which is normal on a
        // first run. It therefore goes through the quiet helper.
        ExecQuiet(*c.Database(), QStringLiteral("DROP TABLE ") + table);
    }

    void MakeTable(KQConnection& c, const std::string& dbms, const QString& table,
                   const QString& columns, const std::vector<QString>& rows)
    {
        // A test that ends at a failed assertion never reaches its own drops, so a table may be
        // left from an earlier run.
        Drop(c, table);
        Exec(c, QStringLiteral("CREATE TABLE %1 (%2)").arg(table, ForDbms(columns, dbms)));
        // Both arguments go into one arg call, which fills the placeholders in a single pass. A
        // percent sign with a digit inside a row's text is thus not taken for a placeholder.
        for (const QString& r : rows)
            Exec(c, QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, r));
    }

    static void Describe(KQTableInfo& t, KQConnection* c, const QString& name,
                         const QString& fields, const QString& key)
    {
        // The minus of a switched-off field is passed on untouched; DescribeTable gets "flag-" as
        // it stands.
        DescribeTable(t, c, name, fields.split(QLatin1Char(',')), key);
    }

    // Turns a result list into the notation of the expected rows: the mark in decimal, a colon,
    // then the cells joined by bars. A blank line of two columns becomes "333000:|", so the number
    // of bars also shows the number of cells.
    static std::vector<std::string> Rows(const KQGridData& list)
    {
        std::vector<std::string> out;
        for (int r = 0; r < list.store.GetRowCount(); ++r) {
            const KQRow* row = list.store.GetRow(r);
            QStringList cells;
            row->GetCells(&cells);
            out.push_back(std::to_string(row->GetData()) + ":" +
                          cells.join(QLatin1Char('|')).toStdString());
        }
        return out;
    }

    // Checks a finished run against its case: lists, difference positions, rows read and progress.
    // The caller says whether the servers' own key order applies.
    static void ExpectComplete(const Case& c, const KQDataCompareResult& result,
                               const RecordingCompareProgress& progress, bool collated)
    {
        EXPECT_EQ(result.outcome, KQCompareOutcome::Complete);
        collated = collated && !c.collatedLeft.empty();
        EXPECT_EQ(Rows(*result.left), collated ? c.collatedLeft : c.expectLeft);
        EXPECT_EQ(Rows(*result.right), collated ? c.collatedRight : c.expectRight);
        EXPECT_EQ(result.differenceRows,
                  collated ? c.collatedDifferenceRows : c.differenceRows);
        const std::int64_t leftRead =
            c.leftRead >= 0 ? c.leftRead : static_cast<std::int64_t>(c.leftRows.size());
        const std::int64_t rightRead =
            c.rightRead >= 0 ? c.rightRead : static_cast<std::int64_t>(c.rightRows.size());
        EXPECT_EQ(result.side[0].rowsRead, leftRead);
        EXPECT_EQ(result.side[1].rowsRead, rightRead);
        // Compared with the size of the table rather than with leftRead, since this is the count
        // of rows to expect and not of rows fetched.
        EXPECT_EQ(result.side[0].expected, static_cast<std::int64_t>(c.leftRows.size()));
        // Progress must advance once per row read, whether or not the row is shown: with one-sided
        // rows hidden, three steps go with two listed lines.
        EXPECT_EQ(progress.leftSteps, result.side[0].rowsRead);
        EXPECT_EQ(progress.rightSteps, result.side[1].rowsRead);
        // One list column per field switched on ("name-" is one switched off).
        EXPECT_EQ(result.left->columns.size(),
                  static_cast<size_t>(c.fields.count(QLatin1Char(',')) + 1 -
                                      c.fields.count(QLatin1Char('-'))));
    }

    Pair pair;
    // Declared before the connections, so it exists before them and outlives them. The texts it
    // gathers explain a failed Open.
    RecordingBoxes boxes;
    KQConnection left;
    KQConnection right;
};

// Runs one case on one pair: creates both tables, compares them with full results, then asks the
// silent comparison about the same tables and options, and drops them. The skips come first,
// before a table exists that would need removing.
TEST_P(DataCompareDb, Case)
{
    const Case& c = std::get<1>(GetParam());
    if (c.sqliteOnly && (pair.left.name != "SQLite" || pair.right.name != "SQLite"))
        GTEST_SKIP();
    if (c.serversOnly && (pair.left.name == "SQLite" || pair.right.name == "SQLite"))
        GTEST_SKIP();
    // Lower case matters on PostgreSQL, which folds unquoted names: the name in the CREATE TABLE
    // and the one given to the descriptor then agree with the catalog.
    const QString table = QStringLiteral("kq11_") + QString::fromStdString(c.name).toLower();
    MakeTable(left, pair.left.name, table, c.leftColumns, c.leftRows);
    MakeTable(right, pair.right.name, table,
              c.rightColumns.isEmpty() ? c.leftColumns : c.rightColumns, c.rightRows);

    // Set after the tables are filled and before the comparison. It stays on both connections, so
    // the silent run at the end reads in the same reversed order and is expected to give -1.
    if (!c.orderSuffix.isEmpty()) {
        left.m_orderSuffix = c.orderSuffix;
        right.m_orderSuffix = c.orderSuffix;
    }

    KQDataCompareJob job;
    KQTableInfo lt, rt;
    Describe(lt, &left, table, c.fields, c.key);
    Describe(rt, &right, table, c.fields, c.key);
    // The job keeps plain pointers, so both descriptors must live until the comparisons are done.
    job.left = &lt;
    job.right = &rt;
    if (c.options)
        c.options(job.options);
    RecordingCompareProgress progress;
    KQCompareStop stop;
    KQDataCompareResult result;
    if (c.failSide >= 0) {
        // A hand-written try block, because the side, code and text of the exception are checked
        // and not just its type.
        try {
            KQRunDataComparison(job, progress, stop, result);
            ADD_FAILURE() << "no exception";
        } catch (const KQException& e) {
            EXPECT_EQ(e.GetSide(), c.failSide);
            EXPECT_EQ(e.GetCode(), 1);
            EXPECT_EQ(e.GetText(), c.failText);
            EXPECT_FALSE(e.IsConnectionLost());
        }
        // A failure is reported twice, by the exception and in the result. The result must be
        // filled in before the exception leaves, with both lists present, as they are dereferenced
        // below.
        EXPECT_EQ(result.outcome, KQCompareOutcome::Failed);
        ASSERT_TRUE(result.error.has_value());
        EXPECT_EQ(result.error->GetSide(), c.failSide);
        EXPECT_EQ(Rows(*result.left), c.expectLeft);
        EXPECT_EQ(Rows(*result.right), c.expectRight);
        EXPECT_EQ(result.differenceRows, c.differenceRows);
        EXPECT_EQ(result.leftOnly, 0);
        EXPECT_EQ(result.rightOnly, 0);
        // How many rows were read before the failure is left open; only the agreement between the
        // progress and the result is required.
        EXPECT_EQ(progress.leftSteps, result.side[0].rowsRead);
        EXPECT_EQ(progress.rightSteps, result.side[1].rowsRead);
    } else {
        ASSERT_NO_THROW(KQRunDataComparison(job, progress, stop, result));
        // The collated order applies only if both sides are MariaDB and native reading is enabled.
        // With one of these missing, the ordinary expected lists hold.
        ExpectComplete(c, result, progress,
                       pair.left.name == "MariaDB" && pair.right.name == "MariaDB" &&
                           KQNativeRead::ServersEnabled());
    }

    QString error;
    // Runs without a progress sink or a stop object, so null must be accepted for both. The
    // options are the ones of the full run; NullEqualsEmpty, for one, gives 1 only because its
    // option is passed on here.
    EXPECT_EQ(KQCompareDataSilent(&lt, &rt, job.options, nullptr, nullptr, &error), c.silent)
        << error.toStdString();
    Drop(left, table);
    Drop(right, table);
}

// GoogleTest requires parameter names to be unique and made of letters, digits and underscores,
// which restricts the names of pairs and cases alike.
std::string CaseName(const testing::TestParamInfo<std::tuple<Pair, Case>>& info)
{
    return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
}

// Crosses each pair with each case, so a new case runs on all of the pairs unless sqliteOnly or
// serversOnly makes the test body skip it.
INSTANTIATE_TEST_SUITE_P(Pairs, DataCompareDb,
                         testing::Combine(testing::ValuesIn(Pairs()), testing::ValuesIn(Cases())),
                         CaseName);

} // namespace
