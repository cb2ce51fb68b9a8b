// Values that are the same in two DBMSs compare identical: fixed-length character values with or
// without their pad blanks (as keys and as values), and MariaDB's zero dates against the same
// texts in SQLite. Every pairing of the test DBMSs, either way round, with one table of rows
// whose marks follow from the rules alone, whichever DBMS holds which side.

#include "../dbaccess/dbtestutil.h"
#include "describe.h"

#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/tableinfo.h"

#include "support/recordingboxes.h"

#include <gtest/gtest.h>

#include <optional>

using namespace kqtest;

namespace {

struct SidePair
{
    std::string name;
    TestDbms left;
    TestDbms right;
};

// A MariaDB data source whose sessions read CHAR values padded to their length, as PostgreSQL
// does (made by the fixture from the right test data source).
const char* const kPaddedMariaDb = "kq40_maria_padded";

// Every ordered pair of the given DBMSs.
std::vector<SidePair> SidePairs(std::initializer_list<const char*> names)
{
    std::vector<SidePair> pairs;
    const auto& all = TestDatabases();
    for (const char* l : names)
        for (const char* r : names)
            for (const TestDbms& a : all)
                for (const TestDbms& b : all)
                    if (a.name == l && b.name == r)
                        pairs.push_back({a.name + "_" + b.name, a, b});
    return pairs;
}

// The same with a MariaDB side that pads CHAR values, against PostgreSQL and SQLite.
std::vector<SidePair> CharPairs()
{
    std::vector<SidePair> pairs = SidePairs({"SQLite", "PostgreSQL", "MariaDB"});
    const TestDbms padded{"MariaDB", kPaddedMariaDb, kPaddedMariaDb};
    for (const TestDbms& d : TestDatabases()) {
        if (d.name == "PostgreSQL")
            pairs.push_back({"MariaDBPadded_PostgreSQL", padded, d});
        if (d.name == "SQLite")
            pairs.push_back({"SQLite_MariaDBPadded", d, padded});
    }
    return pairs;
}

// One row of a case table: its VALUES list on each side (nullopt: no such row there), and the
// expected mark of the pair (0 identical, 111000 different) or of a one-sided row (222000).
struct Row
{
    std::optional<QString> left;
    std::optional<QString> right;
};

class SameValuesDb : public testing::TestWithParam<SidePair>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        ASSERT_TRUE(sources.Add(QString::fromLatin1(kPaddedMariaDb),
                                QStringLiteral("KQ_MariaDB_Right"),
                                {QStringLiteral("INITSTMT=SET SESSION sql_mode = "
                                                "CONCAT(@@sql_mode, ',PAD_CHAR_TO_FULL_LENGTH')")}));
        ASSERT_EQ(left.Open(QString::fromStdString(GetParam().left.leftDsn)), 1)
            << boxes.texts.join('\n').toStdString();
        ASSERT_EQ(right.Open(QString::fromStdString(GetParam().right.rightDsn)), 1)
            << boxes.texts.join('\n').toStdString();
    }

    // The table on one side, written by a session of its own (MariaDB: one that takes zero
    // dates whatever the server's default mode).
    static void Make(const std::string& dsn, const std::string& dbms, const QString& table,
                     const QString& columns, const std::vector<QString>& rows)
    {
        odbc::Connection raw;
        raw.connect(QStringLiteral("DSN=") + QString::fromStdString(dsn));
        if (dbms == "MariaDB")
            Exec(raw, QStringLiteral("SET SESSION sql_mode = ''"));
        ExecQuiet(raw, QStringLiteral("DROP TABLE ") + table);
        Exec(raw,
             QStringLiteral("CREATE TABLE %1 (%2)%3")
                 .arg(table, columns,
                      dbms == "MariaDB" ? QStringLiteral(" CHARACTER SET utf8mb4") : QString()));
        for (const QString& r : rows)
            Exec(raw, QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, r));
    }

    void MakeBoth(const QString& table, const QString& columns, const std::vector<Row>& rows)
    {
        std::vector<QString> l, r;
        for (const Row& row : rows) {
            if (row.left)
                l.push_back(*row.left);
            if (row.right)
                r.push_back(*row.right);
        }
        Make(GetParam().left.leftDsn, GetParam().left.name, table, columns, l);
        Make(GetParam().right.rightDsn, GetParam().right.name, table, columns, r);
    }

    void Drop(const QString& table)
    {
        ExecQuiet(*left.Database(), QStringLiteral("DROP TABLE ") + table);
        ExecQuiet(*right.Database(), QStringLiteral("DROP TABLE ") + table);
    }

    // Runs the comparison keyed by the first field; the marks of the left list's rows.
    // Without options: blanks and tabs around values are data.
    std::vector<int> Run(const QString& table, const QStringList& fields,
                         KQDataCompareResult& result,
                         std::optional<KQComparisonOptions> options = std::nullopt)
    {
        KQTableInfo lt, rt;
        DescribeTable(lt, &left, table, fields, fields[0]);
        DescribeTable(rt, &right, table, fields, fields[0]);
        KQDataCompareJob job{&lt, &rt, {}, 0};
        if (options) {
            job.options = *options;
        } else {
            job.options.nDataIgnoreLeadingBlanks = 0;
            job.options.nDataIgnoreTrailingBlanks = 0;
        }
        RecordingCompareProgress progress;
        KQCompareStop stop;
        EXPECT_NO_THROW(KQRunDataComparison(job, progress, stop, result));
        std::vector<int> marks;
        if (result.left)
            for (int r = 0; r < result.left->store.GetRowCount(); ++r)
                marks.push_back(static_cast<int>(result.left->store.GetRow(r)->GetData()));
        QString error;
        silent = KQCompareDataSilent(&lt, &rt, job.options, nullptr, nullptr, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return marks;
    }

    RecordingBoxes boxes;
    PrivateDataSources sources;
    KQConnection left;
    KQConnection right;
    int silent = -2;
};

// A CHAR(n) value as the DBMS reads it back: PostgreSQL (and a MariaDB session that asks for
// it) pads it to its length, MariaDB drops its trailing blanks, SQLite keeps what was stored.
QString AsRead(const TestDbms& dbms, const QString& stored, int length)
{
    if (dbms.name == "PostgreSQL" || dbms.leftDsn == kPaddedMariaDb)
        return stored.leftJustified(length, QLatin1Char(' '));
    if (dbms.name == "MariaDB") {
        QString t = stored;
        while (t.endsWith(QLatin1Char(' ')))
            t.chop(1);
        return t;
    }
    return stored;
}

// k CHAR(8) key, c CHAR(10) and v VARCHAR(10) values. In key order without the pad: ' B3',
// 'A1'...'A7', 'B1', 'B1<tab>', 'B2', 'B2<no-break space>'.
TEST_P(SameValuesDb, CharPadIsNoPartOfKeysOrValues)
{
    const QString table = QStringLiteral("kq40_pad");
    const QString nbsp = QString(QChar(0x00A0));
    struct Case
    {
        Row row;
        int mark;        // of the left list's row
        QString leftKey; // the key as stored on the left (empty: none there)
        QString leftC;   // the c value as stored on the left
    };
    const std::vector<Case> cases = {
        // A leading blank is data, in a key too.
        {{"' B3', 'x', 'x'", "' B3', 'x', 'x'"}, 0, QStringLiteral(" B3"), QStringLiteral("x")},
        // 'ab' against 'ab   ' in CHAR(10).
        {{"'A1', 'ab', 'x'", "'A1', 'ab   ', 'x'"}, 0, QStringLiteral("A1"), QStringLiteral("ab")},
        // '' against ' '.
        {{"'A2', '', 'x'", "'A2', ' ', 'x'"}, 0, QStringLiteral("A2"), QString()},
        // A leading blank in a value.
        {{"'A3', ' ab', 'x'", "'A3', 'ab', 'x'"},
         111000,
         QStringLiteral("A3"),
         QStringLiteral(" ab")},
        // A trailing tab stays data in CHAR.
        {{"'A4', 'ab\t', 'x'", "'A4', 'ab', 'x'"},
         111000,
         QStringLiteral("A4"),
         QStringLiteral("ab\t")},
        // So does a no-break space.
        {{"'A5', 'ab" + nbsp + "', 'x'", "'A5', 'ab', 'x'"},
         111000,
         QStringLiteral("A5"),
         QStringLiteral("ab") + nbsp},
        // A VARCHAR's trailing blank is data.
        {{"'A6', 'ab', 'ab '", "'A6', 'ab', 'ab'"},
         111000,
         QStringLiteral("A6"),
         QStringLiteral("ab")},
        // NULL against an empty CHAR.
        {{"'A7', NULL, 'x'", "'A7', '', 'x'"}, 111000, QStringLiteral("A7"), QString()},
        // A key stored with blanks (SQLite keeps them) pairs with the same key without.
        {{"'B1', 'ab', 'x'", "'B1   ', 'ab', 'x'"}, 0, QStringLiteral("B1"), QStringLiteral("ab")},
        // A tab after the same letters: after 'B1' in code point order whatever its pad, before
        // it in the order of MariaDB's PAD SPACE collation (both sides MariaDB).
        {{"'B1\t', 'ab', 'x'", "'B1\t', 'ab', 'x'"},
         0,
         QStringLiteral("B1\t"),
         QStringLiteral("ab")},
        {{std::nullopt, "'B2', 'ab', 'x'"}, 333000, QString(), QString()},
        // A no-break space in a key is data: this key has no partner.
        {{"'B2" + nbsp + "', 'ab', 'x'", std::nullopt},
         222000,
         QStringLiteral("B2") + nbsp,
         QStringLiteral("ab")},
    };
    std::vector<Row> rows;
    std::vector<int> expected;
    for (const Case& c : cases) {
        rows.push_back(c.row);
        expected.push_back(c.mark);
    }
    MakeBoth(table, QStringLiteral("k CHAR(8) NOT NULL PRIMARY KEY, c CHAR(10), v VARCHAR(10)"),
             rows);
    KQDataCompareResult result;
    EXPECT_EQ(Run(table, {QStringLiteral("k"), QStringLiteral("c"), QStringLiteral("v")}, result),
              expected);
    EXPECT_EQ(result.outcome, KQCompareOutcome::Complete);
    EXPECT_EQ(result.identical, 5);
    EXPECT_EQ(result.different, 5);
    EXPECT_EQ(result.leftOnly, 1);
    EXPECT_EQ(result.rightOnly, 1);
    EXPECT_EQ(silent, 0);
    // The lists show each value as its DBMS reads it, pad and all.
    const TestDbms& dbms = GetParam().left;
    ASSERT_EQ(result.left->store.GetRowCount(), static_cast<int>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        if (c.leftKey.isEmpty())
            continue;
        SCOPED_TRACE(c.leftKey.toStdString());
        const QString key = AsRead(dbms, c.leftKey, 8);
        const KQRow* row = nullptr;
        for (int r = 0; r < result.left->store.GetRowCount() && !row; ++r)
            if (result.left->store.GetRow(r)->GetCell(0) == key)
                row = result.left->store.GetRow(r);
        ASSERT_NE(row, nullptr);
        if (c.row.left->contains(QLatin1String("NULL")))
            EXPECT_EQ(row->GetCell(1), QStringLiteral("[Null]"));
        else
            EXPECT_EQ(row->GetCell(1), AsRead(dbms, c.leftC, 10));
    }

    // The user's own trim options (on by default) take the leading blank, the tab and the
    // VARCHAR's blank off as well; a no-break space and NULL stay apart.
    std::vector<int> trimmed = expected;
    trimmed[3] = trimmed[4] = trimmed[6] = 0;
    KQDataCompareResult again;
    EXPECT_EQ(Run(table, {QStringLiteral("k"), QStringLiteral("c"), QStringLiteral("v")}, again,
                  KQComparisonOptions()),
              trimmed);

    // Without the rows that differ by the rules, the silent comparison finds the tables alike.
    for (KQConnection* c : {&left, &right})
        Exec(*c->Database(), QStringLiteral("DELETE FROM %1 WHERE k IN ('A3', 'A4', 'A5', 'A6', "
                                            "'A7', 'B2', 'B2%2')")
                                 .arg(table, nbsp));
    QString error;
    KQTableInfo lt, rt;
    DescribeTable(lt, &left, table, {QStringLiteral("k"), QStringLiteral("c")}, QStringLiteral("k"));
    DescribeTable(rt, &right, table, {QStringLiteral("k"), QStringLiteral("c")}, QStringLiteral("k"));
    KQComparisonOptions exact;
    exact.nDataIgnoreLeadingBlanks = exact.nDataIgnoreTrailingBlanks = 0;
    EXPECT_EQ(KQCompareDataSilent(&lt, &rt, exact, nullptr, nullptr, &error), 1)
        << error.toStdString();
    Drop(table);
}

INSTANTIATE_TEST_SUITE_P(Pairs, SameValuesDb, testing::ValuesIn(CharPairs()),
                         KQ_PARAM_NAME(SidePair, name));

class ZeroDatesDb : public SameValuesDb
{
};

// d DATE and t DATETIME: MariaDB's zero dates against the same texts in SQLite.
TEST_P(ZeroDatesDb, CompareByTheTimeStampRule)
{
    const QString table = QStringLiteral("kq40_zero");
    const std::vector<std::pair<Row, int>> cases = {
        {{"1, '0000-00-00', '0000-00-00 00:00:00'", "1, '0000-00-00', '0000-00-00 00:00:00'"}, 0},
        {{"2, '2024-02-00', '2024-02-00 10:00:00'", "2, '2024-02-00', '2024-02-00 10:00:00'"}, 0},
        // Written with a fraction of zeros: the same zero time stamp.
        {{"3, '0000-00-00', '0000-00-00 00:00:00.000'",
          "3, '0000-00-00', '0000-00-00 00:00:00.000'"},
         0},
        {{"4, '0000-00-00', NULL", "4, NULL, NULL"}, 111000},
        {{"5, NULL, '0000-00-00 00:00:00'", "5, NULL, NULL"}, 111000},
        {{"6, '0000-00-00', NULL", "6, '0001-01-01', NULL"}, 111000},
        {{"7, NULL, '0000-00-00 00:00:00'", "7, NULL, '2024-01-01 00:00:00'"}, 111000},
        {{"8, '2024-02-00', NULL", "8, '2024-02-01', NULL"}, 111000},
        {{"9, '2024-01-31', '2024-01-31 10:00:00'", "9, '2024-01-31', '2024-01-31 10:00:00'"}, 0},
        {{"10, NULL, NULL", "10, NULL, NULL"}, 0},
    };
    std::vector<Row> rows;
    std::vector<int> expected;
    for (const auto& [row, mark] : cases) {
        rows.push_back(row);
        expected.push_back(mark);
    }
    MakeBoth(table, QStringLiteral("id INTEGER NOT NULL PRIMARY KEY, d DATE, t DATETIME"), rows);
    KQDataCompareResult result;
    EXPECT_EQ(Run(table, {QStringLiteral("id"), QStringLiteral("d"), QStringLiteral("t")}, result),
              expected);
    EXPECT_EQ(result.outcome, KQCompareOutcome::Complete);
    EXPECT_EQ(result.identical, 5);
    EXPECT_EQ(result.different, 5);
    EXPECT_EQ(silent, 0);
    // Nothing read as NULL that was not NULL: the zero dates keep their texts.
    ASSERT_EQ(result.left->store.GetRowCount(), 10);
    EXPECT_TRUE(result.left->store.GetRow(0)->GetCell(1).startsWith(QLatin1String("0000-00-00")));
    EXPECT_TRUE(
        result.left->store.GetRow(0)->GetCell(2).startsWith(QLatin1String("0000-00-00 00:00:00")));
    Drop(table);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ZeroDatesDb, testing::ValuesIn(SidePairs({"SQLite", "MariaDB"})),
                         KQ_PARAM_NAME(SidePair, name));

} // namespace
