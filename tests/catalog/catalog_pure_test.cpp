// The catalog readers' row adjustments, counting statements and rule texts, without a driver.

#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/columnitems.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

namespace {

// Runs hand-written catalog rows through the functions that tidy them and compares the fields
// afterwards, then does the same for the record-count statement builder. The two larger groups are
// parameterized: a case struct holds input and expected output, an empty fixture carries it, and
// one test body runs for each row of the table below it. The smaller groups loop over a local
// table inside a single test. The tables fill their structs by position, so reordering or
// inserting a struct field means changing its whole table. No state passes from one case to the
// next.
struct ColumnRowCase
{
    // Handed to KQ_PARAM_NAME for the test's name. Googletest wants such names unique within the
    // suite and free of spaces and punctuation.
    const char* name;
    int dbType;
    // The row as fetched.
    const char* typeName;
    // Held as int so that the SQL_ constants fit without a cast in the table; the test narrows it
    // to the 16 bits the item stores.
    int sqlType;
    const char* bufferLength;
    const char* decimalDigits;
    // Enters the item as its precision, which the adjustment then keeps, replaces or blanks.
    const char* radix;
    // Stays outside the item: it is passed to the adjustment as a separate argument.
    const char* columnSize;
    // ODBC's three-valued answer. Only SQL_NULLABLE (1) is expected to give "Y"; both SQL_NO_NULLS
    // and SQL_NULLABLE_UNKNOWN give "N".
    int nullable;
    // After the adjustments.
    const char* dataType;
    const char* length;
    const char* precision;
    const char* scale;
    const char* allowNulls;
};

class ColumnRow : public testing::TestWithParam<ColumnRowCase>
{
};

// The raw columns do not map one to one onto the item: buffer length goes in as length, decimal
// digits as scale and radix as precision. In NumericTakesTheColumnSize the item starts with
// precision 10, the radix, and must end with 5, the column size, while length 7 and scale 3 stay.
TEST_P(ColumnRow, IsAdjusted)
{
    const ColumnRowCase& c = GetParam();
    KQColumnItem item;
    item.m_dataType = QString::fromUtf8(c.typeName);
    item.m_sqlType = static_cast<std::int16_t>(c.sqlType);
    item.m_length = QString::fromUtf8(c.bufferLength);
    item.m_scale = QString::fromUtf8(c.decimalDigits);
    item.m_precision = QString::fromUtf8(c.radix);
    // Changes the item in place, so everything it reads has to be set before this call.
    KQAdjustColumnRow(c.dbType, &item, QString::fromUtf8(c.columnSize), c.nullable);
    EXPECT_EQ(item.m_dataType, QString::fromUtf8(c.dataType));
    EXPECT_EQ(item.m_length, QString::fromUtf8(c.length));
    EXPECT_EQ(item.m_precision, QString::fromUtf8(c.precision));
    EXPECT_EQ(item.m_scale, QString::fromUtf8(c.scale));
    EXPECT_EQ(item.m_allowNulls, QString::fromUtf8(c.allowNulls));
}

// Dates, times and timestamps lose precision and scale, and the bare code 11 is treated the same
// way. For dBase and FoxPro the decimal digits become the precision and the scale is blanked.
// Variable and national text takes the column size as length, so nvarchar goes from 80 to 40, but
// plain char keeps its 11. For SQLite the declaration decides: DECIMAL(12,2) gives length 12,
// precision 12 and scale 2 although the fetched size is 2, and NUMERIC(5) gets scale 0. With no
// numeric size declared, the fetched length stays and precision and scale are blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnRow,
    testing::Values(
        ColumnRowCase{"LengthInTypeName", KQ_DB_SQLITE, "varchar(20)", SQL_VARCHAR, "20", "", "",
                      "20", 1, "varchar", "20", "", "", "Y"},
        ColumnRowCase{"DecimalTakesTheColumnSize", KQ_DB_POSTGRESQL, "numeric", SQL_DECIMAL, "12",
                      "2", "10", "10", 0, "numeric", "12", "10", "2", "N"},
        ColumnRowCase{"NumericTakesTheColumnSize", KQ_DB_MYSQL, "decimal", SQL_NUMERIC, "7", "3",
                      "10", "5", 1, "decimal", "7", "5", "3", "Y"},
        ColumnRowCase{"IntegerKeepsTheRadix", KQ_DB_POSTGRESQL, "int4", SQL_INTEGER, "4", "0", "10",
                      "10", 1, "int4", "4", "10", "0", "Y"},
        ColumnRowCase{"Date", KQ_DB_POSTGRESQL, "date", SQL_TYPE_DATE, "6", "0", "10", "10", 1,
                      "date", "6", "", "", "Y"},
        ColumnRowCase{"Time", KQ_DB_POSTGRESQL, "time", SQL_TYPE_TIME, "6", "0", "10", "8", 1,
                      "time", "6", "", "", "Y"},
        ColumnRowCase{"Timestamp", KQ_DB_MYSQL, "datetime", SQL_TYPE_TIMESTAMP, "16", "0", "10",
                      "19", 1, "datetime", "16", "", "", "Y"},
        ColumnRowCase{"OdbcTwoTimestamp", KQ_DB_OTHER, "timestamp", 11, "16", "3", "10", "23", 1,
                      "timestamp", "16", "", "", "Y"},
        ColumnRowCase{"DBaseMovesDigitsToPrecision", KQ_DB_DBASE, "NUMERIC", SQL_NUMERIC, "8", "2",
                      "10", "8", 1, "NUMERIC", "8", "2", "", "Y"},
        ColumnRowCase{"FoxProMovesDigitsToPrecision", KQ_DB_FOXPRO, "Numeric", SQL_INTEGER, "8",
                      "3", "10", "8", 1, "Numeric", "8", "3", "", "Y"},
        ColumnRowCase{"NotNullable", KQ_DB_OTHER, "int", SQL_INTEGER, "4", "0", "10", "10",
                      SQL_NO_NULLS, "int", "4", "10", "0", "N"},
        ColumnRowCase{"NullabilityUnknown", KQ_DB_OTHER, "int", SQL_INTEGER, "4", "0", "10", "10",
                      SQL_NULLABLE_UNKNOWN, "int", "4", "10", "0", "N"},
        ColumnRowCase{"VarcharLengthIsTheColumnSize", KQ_DB_MYSQL, "varchar", SQL_VARCHAR, "41", "",
                      "", "40", 1, "varchar", "40", "", "", "Y"},
        ColumnRowCase{"NationalVarchar", KQ_DB_SQLSERVER, "nvarchar", SQL_WVARCHAR, "80", "", "",
                      "40", 1, "nvarchar", "40", "", "", "Y"},
        ColumnRowCase{"NationalChar", KQ_DB_SQLSERVER, "nchar", SQL_WCHAR, "20", "", "", "10", 1,
                      "nchar", "10", "", "", "Y"},
        ColumnRowCase{"NationalLongText", KQ_DB_SQLSERVER, "ntext", SQL_WLONGVARCHAR, "2147483646",
                      "", "", "1073741823", 1, "ntext", "1073741823", "", "", "Y"},
        ColumnRowCase{"CharKeepsTheBufferLength", KQ_DB_MYSQL, "char", SQL_CHAR, "11", "", "", "10",
                      1, "char", "11", "", "", "Y"},
        // The SQLite driver's rows as it answers them (its sizes shifted): the declaration holds.
        ColumnRowCase{"SqliteDecimalFromItsDeclaration", KQ_DB_SQLITE, "DECIMAL(12,2)",
                      SQL_VARCHAR, "12", "10", "0", "2", 0, "DECIMAL", "12", "12", "2", "N"},
        ColumnRowCase{"SqliteNumericWithoutScale", KQ_DB_SQLITE, "NUMERIC(5)", SQL_DOUBLE, "5",
                      "10", "0", "5", 1, "NUMERIC", "5", "5", "0", "Y"},
        ColumnRowCase{"SqliteVarchar", KQ_DB_SQLITE, "VARCHAR(40)", SQL_VARCHAR, "41", "10", "0",
                      "40", 1, "VARCHAR", "40", "", "", "Y"},
        ColumnRowCase{"SqliteBinary", KQ_DB_SQLITE, "VARBINARY( 16 )", SQL_BINARY, "255", "10",
                      "0", "16", 1, "VARBINARY", "16", "", "", "Y"},
        ColumnRowCase{"SqliteIntegerDeclaresNoSize", KQ_DB_SQLITE, "INTEGER", SQL_INTEGER, "10",
                      "10", "0", "9", 1, "INTEGER", "10", "", "", "Y"},
        ColumnRowCase{"SqliteTextDeclaresNoSize", KQ_DB_SQLITE, "TEXT", SQL_LONGVARCHAR, "65536",
                      "10", "0", "0", 1, "TEXT", "65536", "", "", "Y"},
        ColumnRowCase{"SqliteSizeThatIsNoNumber", KQ_DB_SQLITE, "DECIMAL(p,s)", SQL_VARCHAR, "0",
                      "10", "0", "0", 1, "DECIMAL", "0", "", "", "Y"}),
    KQ_PARAM_NAME(ColumnRowCase, name));

struct OrigRowCase
{
    const char* name;
    int dbType;
    const char* typeName;
    // Seeds both type codes of the record, and expectedType is likewise checked against both.
    int sqlType;
    int columnSize;
    int bufferLength;
    int expectedType;
    int expectedSize;
    int expectedBuffer;
};

class OrigRow : public testing::TestWithParam<OrigRowCase>
{
};

// Unlike the item above, this record keeps its sizes as numbers and has two type codes, which must
// still agree after the adjustment.
TEST_P(OrigRow, IsAdjusted)
{
    const OrigRowCase& c = GetParam();
    KQOrigColumn record;
    record.typeName = QString::fromUtf8(c.typeName);
    record.sqlType = static_cast<std::int16_t>(c.sqlType);
    record.sqlDataType = static_cast<std::int16_t>(c.sqlType);
    record.columnSize = c.columnSize;
    record.bufferLength = c.bufferLength;
    KQAdjustOrigColumnRow(c.dbType, &record);
    EXPECT_EQ(record.sqlType, c.expectedType);
    EXPECT_EQ(record.sqlDataType, c.expectedType);
    EXPECT_EQ(record.columnSize, c.expectedSize);
    EXPECT_EQ(record.bufferLength, c.expectedBuffer);
}

// Oracle national types become wide types with half the size: NVARCHAR2 goes from 80 to 40, and
// NCLOB from 9 to 4 because the division drops the remainder. The buffer length then equals the
// new size, so 160 becomes 40 and not 80. Access text also turns wide but keeps its size of 50,
// with the buffer cut from 100 to 50. A type that is already wide only has its buffer aligned, 60
// to 30.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrigRow,
    testing::Values(OrigRowCase{"OracleNvarchar2", KQ_DB_ORACLE, "NVARCHAR2", SQL_VARCHAR, 80, 160,
                                SQL_WVARCHAR, 40, 40},
                    OrigRowCase{"OracleNcharAnyCase", KQ_DB_ORACLE, "nchar", SQL_CHAR, 20, 20,
                                SQL_WCHAR, 10, 10},
                    OrigRowCase{"OracleNclob", KQ_DB_ORACLE, "NCLOB", SQL_LONGVARCHAR, 9, 9,
                                SQL_WLONGVARCHAR, 4, 4},
                    OrigRowCase{"OracleVarchar2Unchanged", KQ_DB_ORACLE, "VARCHAR2", SQL_VARCHAR,
                                80, 80, SQL_VARCHAR, 80, 80},
                    OrigRowCase{"AccessText", KQ_DB_ACCESS, "VARCHAR", SQL_VARCHAR, 50, 100,
                                SQL_WVARCHAR, 50, 50},
                    OrigRowCase{"AccessMemo", KQ_DB_ACCESS, "LONGCHAR", SQL_LONGVARCHAR, 1073741823,
                                2147483647, SQL_WLONGVARCHAR, 1073741823, 1073741823},
                    OrigRowCase{"NationalBufferIsTheSize", KQ_DB_SQLSERVER, "nvarchar",
                                SQL_WVARCHAR, 30, 60, SQL_WVARCHAR, 30, 30},
                    OrigRowCase{"OtherVarcharUnchanged", KQ_DB_POSTGRESQL, "varchar", SQL_VARCHAR,
                                30, 30, SQL_VARCHAR, 30, 30}),
    KQ_PARAM_NAME(OrigRowCase, name));

TEST(OracleColumnRow, NationalLengthsAreHalved)
{
    struct Case
    {
        const char* dataType;
        int sqlType;
        const char* length;
        const char* expected;
    };
    const Case cases[] = {
        {"NVARCHAR2", SQL_WVARCHAR, "80", "40"},
        {"NCHAR", SQL_WCHAR, "20", "10"},
        {"VARCHAR2", SQL_VARCHAR, "80", "80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataType);
        // A fresh item for each pass, so no length is left over from the previous type.
        KQColumnItem item;
        item.m_dataType = QString::fromUtf8(c.dataType);
        item.m_sqlType = static_cast<std::int16_t>(c.sqlType);
        item.m_length = QString::fromUtf8(c.length);
        KQAdjustOracleColumnRow(&item);
        EXPECT_EQ(item.m_length, QString::fromUtf8(c.expected));
    }
    // The lookup ignores case and answers 0 for a type that is not national.
    EXPECT_EQ(KQOracleNationalType(QStringLiteral("NVARCHAR2")), SQL_WVARCHAR);
    EXPECT_EQ(KQOracleNationalType(QStringLiteral("nchar")), SQL_WCHAR);
    EXPECT_EQ(KQOracleNationalType(QStringLiteral("NCLOB")), SQL_WLONGVARCHAR);
    EXPECT_EQ(KQOracleNationalType(QStringLiteral("VARCHAR2")), 0);
}

TEST(RecordCountSql, FilterGetsWhereUnlessItBeginsWithIt)
{
    struct Case
    {
        const char* table;
        // Plain marks a bare name that still needs its delimiters; Quoted marks one that goes into
        // the statement as it stands.
        KQTableText form;
        const char* filter;
        const char* start;
        const char* end;
        const char* expected;
    };
    constexpr KQTableText plain = KQTableText::Plain;
    constexpr KQTableText quoted = KQTableText::Quoted;
    // The filter is trimmed, and a blank one adds nothing. A leading "where" in any case is kept
    // as written, but only as a whole word: "whereabouts=1" still gets its own WHERE. In plain
    // names only the end delimiter is doubled, so Orders[2] becomes [Orders[2]]], where the last
    // bracket is the closing one.
    const Case cases[] = {
        {"t", plain, "", "\"", "\"", "SELECT COUNT(*) FROM \"t\""},
        {"t", plain, "   ", "\"", "\"", "SELECT COUNT(*) FROM \"t\""},
        {"t", plain, "a=1", "\"", "\"", "SELECT COUNT(*) FROM \"t\" WHERE a=1"},
        {"t", plain, "where a=1", "\"", "\"", "SELECT COUNT(*) FROM \"t\" where a=1"},
        {"t", plain, "WHERE(a=1)", "\"", "\"", "SELECT COUNT(*) FROM \"t\" WHERE(a=1)"},
        {"t", plain, "Where\ta=1", "\"", "\"", "SELECT COUNT(*) FROM \"t\" Where\ta=1"},
        {"t", plain, "  a > 1 ", "\"", "\"", "SELECT COUNT(*) FROM \"t\" WHERE a > 1"},
        {"t", plain, "whereabouts=1", "\"", "\"", "SELECT COUNT(*) FROM \"t\" WHERE whereabouts=1"},
        {"\"s\".\"t\"", quoted, "a=1", "\"", "\"", "SELECT COUNT(*) FROM \"s\".\"t\" WHERE a=1"},
        {"[s].[t]", quoted, "", "[", "]", "SELECT COUNT(*) FROM [s].[t]"},
        // A plain name keeps its delimiter characters inside the quotes, the end one doubled.
        {"we\"ird", plain, "", "\"", "\"", "SELECT COUNT(*) FROM \"we\"\"ird\""},
        {"\"t\"", plain, "", "\"", "\"", "SELECT COUNT(*) FROM \"\"\"t\"\"\""},
        {"Orders[2]", plain, "", "[", "]", "SELECT COUNT(*) FROM [Orders[2]]]"},
        {"a]b", plain, "", "[", "]", "SELECT COUNT(*) FROM [a]]b]"},
        // Without delimiters the name stands alone.
        {"t", plain, "", "", "", "SELECT COUNT(*) FROM t"},
    };
    for (const Case& c : cases) {
        // The std::string is needed because two character pointers cannot be added. The trace
        // names table and filter, since all cases share one test.
        SCOPED_TRACE(std::string(c.table) + " " + c.filter);
        // The form is the last argument here, though it is the second field of the case.
        EXPECT_EQ(KQBuildRecordCountSql(QString::fromUtf8(c.table), QString::fromUtf8(c.filter),
                                        QString::fromUtf8(c.start), QString::fromUtf8(c.end),
                                        c.form),
                  QString::fromUtf8(c.expected));
    }
}

} // namespace
