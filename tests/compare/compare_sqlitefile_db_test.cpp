// The comparison's read of SQLite tables from their files: values exact where the driver's texts
// are not (doubles of every size, integers beyond 2^53, texts that are no UTF-8, blobs in any
// column), the same cells as the driver gives wherever its texts are exact, and the read through
// the driver wherever the file cannot serve the data source as its connection sees it.

#include "../dbaccess/dbtestutil.h"
#include "describe.h"
#include "mergecells.h"

#include "compare/merge/datamerge.h"
#include "dbaccess/connection.h"
#include "dbaccess/rows/sqlitefile.h"
#include "dbaccess/schema/tableinfo.h"
#include "support/recordingboxes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

using namespace kqtest;

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// A double's literal with 17 significant digits, which SQLite reads back as the same double.
QString Digits(double d)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", d);
    return QString::fromLatin1(text);
}

// What the merge handed on: per key, the left row's cells (text and kind) and the pair's result
// (0 equal, 2 different, -1 left only, 1 right only).
struct Seen
{
    QString cells;
    int result = 0;
};

class RecordingSink : public KQDataMergeSink
{
public:
    std::vector<Seen> rows;
    void Pair(int result, const KQMergeRow& left, const KQMergeRow&,
              KQMergeStepReport&) override
    {
        rows.push_back({Cells(left), result});
    }
    void LeftOnly(const KQMergeRow& left, const KQMergeRow*, KQMergeStepReport&) override
    {
        rows.push_back({Cells(left), -1});
    }
    void RightOnly(const KQMergeRow& right, const KQMergeRow*, KQMergeStepReport&) override
    {
        rows.push_back({Cells(right), 1});
    }

private:
    static QString Cells(const KQMergeRow& row) { return MergeCells(row); }
};

class SqliteFileRead : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        for (const TestDbms& d : TestDatabases())
            if (d.name == "SQLite")
                sqlite = d;
        ASSERT_FALSE(sqlite.name.empty());
        ASSERT_EQ(left.Open(QString::fromStdString(sqlite.leftDsn)), 1)
            << boxes.texts.join('\n').toStdString();
        ASSERT_EQ(right.Open(QString::fromStdString(sqlite.rightDsn)), 1)
            << boxes.texts.join('\n').toStdString();
    }
    void TearDown() override
    {
        for (const QString& t : made) {
            ExecQuiet(*left.Database(), L("DROP TABLE ") + t);
            ExecQuiet(*right.Database(), L("DROP TABLE ") + t);
        }
        KQSqliteFile::SetEnabled(true);
    }

    void Make(KQConnection& c, const QString& table, const QString& columns,
              const std::vector<QString>& rows)
    {
        made << table;
        ExecQuiet(*c.Database(), L("DROP TABLE ") + table);
        Exec(*c.Database(), L("CREATE TABLE %1 (%2)").arg(table, columns));
        for (const QString& r : rows)
            Exec(*c.Database(), L("INSERT INTO %1 VALUES (%2)").arg(table, r));
    }

    // Merges the two tables keyed by the first field, read from the files or through the
    // driver; the sides' routes go to fromFile.
    std::vector<Seen> Merge(KQConnection& l, KQConnection& r, const QString& table,
                            const QStringList& fields, bool fileRoute,
                            std::array<bool, 2>* fromFile = nullptr,
                            QString* whyNot = nullptr)
    {
        KQSqliteFile::SetEnabled(fileRoute);
        KQTableInfo lt, rt;
        DescribeTable(lt, &l, table, fields, fields[0]);
        DescribeTable(rt, &r, table, fields, fields[0]);
        KQMergeSetup setup;
        setup.left = &lt;
        setup.right = &rt;
        setup.options.nDataIgnoreLeadingBlanks = 0;
        setup.options.nDataIgnoreTrailingBlanks = 0;
        RecordingSink sink;
        KQDataMerge merge(setup, nullptr, nullptr);
        EXPECT_NO_THROW({
            merge.Prepare();
            EXPECT_TRUE(merge.Open());
            EXPECT_EQ(merge.Run(sink), KQMergeEnd::Complete);
        });
        if (fromFile)
            *fromFile = {merge.Side(0).fromFile, merge.Side(1).fromFile};
        if (whyNot)
            *whyNot = merge.Side(0).whyNotFromFile;
        KQSqliteFile::SetEnabled(true);
        return sink.rows;
    }

    TestDbms sqlite;
    RecordingBoxes boxes;
    KQConnection left;
    KQConnection right;
    QStringList made;
};

// The values the driver's texts lose or change, compared from the files: each row holds one
// value on each side, and the pair is equal or different as the stored values are.
TEST_F(SqliteFileRead, ComparesEveryValueExactly)
{
    struct Case
    {
        const char* name;
        const char* column; // the declared type of v
        QString left;
        QString right;
        int result; // 0 equal, 2 different
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double max = std::numeric_limits<double>::max();
    const double subnormal = std::numeric_limits<double>::denorm_min();
    const std::vector<Case> cases = {
        {"LargestDouble", "REAL", Digits(max), Digits(max), 0},
        {"LargestAgainstTheOneBelow", "REAL", Digits(max), Digits(std::nextafter(max, 0.0)), 2},
        {"NegativeLargest", "DOUBLE", Digits(-max), Digits(std::nextafter(-max, 0.0)), 2},
        {"SmallestSubnormal", "REAL", Digits(subnormal), L("0.0"), 2},
        {"SubnormalItself", "REAL", Digits(subnormal), Digits(subnormal), 0},
        {"Near1e100", "REAL", Digits(1e100), Digits(std::nextafter(1e100, inf)), 2},
        {"Near1e200", "REAL", Digits(1e200), Digits(std::nextafter(1e200, 0.0)), 2},
        {"Near1e300", "DOUBLE PRECISION", Digits(1e300), Digits(std::nextafter(1e300, inf)), 2},
        {"Itself1e300", "DOUBLE PRECISION", Digits(1e300), Digits(1e300), 0},
        {"SeventeenDigitsInNumeric", "NUMERIC(10,2)", L("0.30000000000000004"), L("0.3"), 2},
        {"SeventeenDigitsInInteger", "INTEGER", L("2.0000000000000004"), L("2.0"), 2},
        {"BeyondTwoTo53", "INTEGER", L("9007199254740993"), L("9007199254740992"), 2},
        {"LargestInteger", "BIGINT", L("9223372036854775807"), L("9223372036854775807"), 0},
        {"SmallestInteger", "BIGINT", L("-9223372036854775808"), L("-9223372036854775807"), 2},
        {"TextsNotUtf8", "TEXT", L("CAST(X'FF41' AS TEXT)"), L("CAST(X'FE41' AS TEXT)"), 2},
        {"TextNotUtf8Itself", "VARCHAR(10)", L("CAST(X'C3FF' AS TEXT)"),
         L("CAST(X'C3FF' AS TEXT)"), 0},
        {"BlobAgainstItsLiteralText", "TEXT", L("X'00FF41'"), L("'X''00FF41'''"), 2},
        {"BlobInText", "TEXT", L("X'00FF41'"), L("X'00FF41'"), 0},
        {"BlobOfZerosByLength", "BLOB", L("X'00'"), L("X'0000'"), 2},
        {"BlobInInteger", "INTEGER", L("X'01'"), L("X'02'"), 2},
        {"TextInInteger", "INTEGER", L("'abc'"), L("'abd'"), 2},
        {"TextInIntegerItself", "INTEGER", L("'abc'"), L("'abc'"), 0},
    };
    const QString table = L("kq81_exact");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(left, table, L("k INTEGER PRIMARY KEY, v %1").arg(L(c.column)),
             {L("1, %1").arg(c.left)});
        Make(right, table, L("k INTEGER PRIMARY KEY, v %1").arg(L(c.column)),
             {L("1, %1").arg(c.right)});
        std::array<bool, 2> fromFile{};
        const std::vector<Seen> seen =
            Merge(left, right, table, {L("k"), L("v")}, true, &fromFile);
        EXPECT_TRUE(fromFile[0] && fromFile[1]);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].result, c.result) << seen[0].cells.toStdString();
    }
}

// Read from the file, every cell is the driver's wherever the driver's text is exact, and the
// stored value where it is not: one table of columns of many declared types, with rows of
// values of every storage class, read both ways.
TEST_F(SqliteFileRead, CellsAreTheDriversWhereItsTextsAreExact)
{
    const QString table = L("kq81_cells");
    const QString columns =
        L("k INTEGER PRIMARY KEY, i INTEGER, b BIGINT, r REAL, d DOUBLE, n NUMERIC(10,2), "
          "t TEXT, c CHAR(4), vc VARCHAR(8), bl BLOB, dt DATE, ts TIMESTAMP, bt BIT, bo BOOLEAN");
    const QStringList fields = {L("k"),  L("i"),  L("b"),  L("r"),  L("d"),
                                L("n"),  L("t"),  L("c"),  L("vc"), L("bl"),
                                L("dt"), L("ts"), L("bt"), L("bo")};
    struct Case
    {
        const char* name;
        const char* values;           // every column but k
        std::optional<QString> file; // the cells read from the file where the driver's differ
    };
    const std::vector<Case> cases = {
        {"Nulls", "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL",
         std::nullopt},
        {"Typical",
         "42, 9007199254740993, 0.5, 0.1, 12.34, 'abc', 'ab  ', 'x y', X'00FF', '2024-01-31', "
         "'2024-01-31 10:11:12', 1, 0",
         std::nullopt},
        {"Negatives", "-7, -9223372036854775808, -1.5, -1e-300, -0.25, '', '', '', X'', "
                      "'2024-02-29', '2024-02-29 23:59:59.123', 0, 1",
         std::nullopt},
        {"WholeRealsAndExponents", "1.0, 3.0, 1e20, 1.7976931348623157e308, 100, 'ü€😀', 'ñ', "
                                   "'é', 'text in blob', '2024-01-31 10:11:12', '2024-01-31', 2, "
                                   "'yes'",
         std::nullopt},
        {"TextsInNumberColumns", "'abc', '12abc', 'x', 'nan', 'n/a', '007', ' 5', '5 ', '5', "
                                 "'today', 'noon', 'maybe', 'true'",
         std::nullopt},
        {"NumbersInTextColumns", "5, 1.5, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13", std::nullopt},
        {"SeventeenDigits", "0.30000000000000004, 1, 0.30000000000000004, 0.30000000000000004, "
                            "0.30000000000000004, 'a', 'b', 'c', X'01', NULL, NULL, NULL, NULL",
         L("T:1|T:0.30000000000000004|T:1|T:0.30000000000000004|T:0.30000000000000004|"
           "T:0.30000000000000004|T:a|T:b|T:c|B:01|N:[Null]|N:[Null]|N:[Null]|N:[Null]")},
        {"BlobsInEveryColumn", "X'41', X'42', X'43', X'44', X'45', X'46', X'47', X'48', X'49', "
                               "X'4A', X'4B', X'4C', X'4D'",
         L("T:2|B:41|B:42|B:43|B:44|B:45|B:46|B:47|B:48|B:49|B:4A|B:4B|B:4C|B:4D")},
    };
    std::vector<QString> rows;
    for (size_t i = 0; i < cases.size(); ++i)
        rows.push_back(L("%1, %2").arg(i + 1).arg(L(cases[i].values)));
    Make(left, table, columns, rows);
    Make(right, table, columns, rows);
    std::array<bool, 2> fromFile{};
    const std::vector<Seen> driver = Merge(left, right, table, fields, false, &fromFile);
    EXPECT_FALSE(fromFile[0] || fromFile[1]);
    const std::vector<Seen> file = Merge(left, right, table, fields, true, &fromFile);
    EXPECT_TRUE(fromFile[0] && fromFile[1]);
    ASSERT_EQ(driver.size(), cases.size());
    ASSERT_EQ(file.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(file[i].result, 0);
        const QString key = L("T:%1|").arg(i + 1);
        if (cases[i].file)
            EXPECT_EQ(file[i].cells.toStdString(),
                      (key + cases[i].file->section(QLatin1Char('|'), 1)).toStdString())
                << "the driver's: " << driver[i].cells.toStdString();
        else
            EXPECT_EQ(file[i].cells.toStdString(), driver[i].cells.toStdString());
    }
}

// Where the file cannot serve the data source as its connection sees it, the table is read
// through the driver, and the side says why.
TEST_F(SqliteFileRead, ReadsThroughTheDriverWhereTheFileCannotServe)
{
    const QString table = L("kq81_route");
    Make(left, table, L("k INTEGER PRIMARY KEY, v TEXT"), {L("1, 'a'"), L("2, 'b'")});
    Make(right, table, L("k INTEGER PRIMARY KEY, v TEXT"), {L("1, 'a'"), L("2, 'c'")});
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char* name;
        QString before; // run on the left connection before the read
        QString after;  // and after it
        const char* why;
    };
    const std::vector<Case> cases = {
        {"AttachedDatabase",
         L("ATTACH DATABASE '%1' AS other").arg(dir.filePath(L("other.db"))),
         L("DETACH DATABASE other"), "attached"},
        {"TemporaryObjects", L("CREATE TEMP TABLE kq81_scratch (x)"),
         L("DROP TABLE temp.kq81_scratch"), "temporary objects"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec(*left.Database(), c.before);
        std::array<bool, 2> fromFile{};
        QString why;
        const std::vector<Seen> seen =
            Merge(left, right, table, {L("k"), L("v")}, true, &fromFile, &why);
        Exec(*left.Database(), c.after);
        EXPECT_FALSE(fromFile[0]);
        EXPECT_TRUE(fromFile[1]);
        EXPECT_TRUE(why.contains(L(c.why))) << why.toStdString();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].result, 0);
        EXPECT_EQ(seen[1].result, 2);
    }
    // Changes the connection has not committed are seen through the driver only.
    ASSERT_TRUE(odbc::Succeeded(left.Database()->setAttr(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF)));
    Exec(*left.Database(), L("UPDATE %1 SET v = 'c' WHERE k = 2").arg(table));
    std::array<bool, 2> fromFile{};
    QString why;
    const std::vector<Seen> seen =
        Merge(left, right, table, {L("k"), L("v")}, true, &fromFile, &why);
    EXPECT_TRUE(odbc::Succeeded(left.Database()->endTran(SQL_ROLLBACK)));
    EXPECT_TRUE(odbc::Succeeded(left.Database()->setAttr(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON)));
    EXPECT_FALSE(fromFile[0]);
    EXPECT_TRUE(why.contains(L("transaction"))) << why.toStdString();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].result, 0);
}

} // namespace
