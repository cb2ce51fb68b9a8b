// The SQL text functions, value literals per dialect and the progress arithmetic of the long
// operations, without a database.

#include "dbaccess/connection.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/value.h"
#include "support/testenv.h"
#include "sync/longoperation.h"
#include "sync/progressstate.h"
#include "sync/sqltext.h"
#include "sync/valueliteral.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

// ------------------------------------------------------------------------------ text functions

TEST(SqlText, EscapesAndDoubling)
{
    // Every quote is doubled without looking at its neighbours. Text that is already doubled is
    // doubled again, two quotes becoming four, so a value must pass through this function once
    // only.
    EXPECT_EQ(KQEscapeQuotes(QStringLiteral("O'Brien")), QStringLiteral("O''Brien"));
    EXPECT_EQ(KQEscapeQuotes(QStringLiteral("''")), QStringLiteral("''''"));
    EXPECT_EQ(KQEscapeQuotesW(u"a'b"), u"a''b");
    // The wide form takes a raw pointer, and null gives an empty string instead of a failure.
    EXPECT_EQ(KQEscapeQuotesW(nullptr), u"");

    struct Case
    {
        const char* text;
        const char* what;
        const char* expected;
    };
    // The pair case shows that the search text is matched as a whole: x||y|| has two occurrences
    // of ||, and each becomes ||||. An empty search text must return the input unchanged.
    const Case cases[] = {
        {"a\"b", "\"", "a\"\"b"},       // one qualifier character
        {"x||y||", "||", "x||||y||||"}, // a pair: each occurrence written twice
        {"abc", "", "abc"},             // nothing to double
        {"", "'", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KQDoubleOccurrences(QString::fromUtf8(c.text), QString::fromUtf8(c.what)),
                  QString::fromUtf8(c.expected))
            << c.text << " / " << c.what;

    // The flag says whether the session treats a backslash as an escape character. With false the
    // path keeps its single backslashes, because doubling them would change the stored value.
    EXPECT_EQ(KQQuoteSqlString(QStringLiteral("C:\\temp\\new"), false),
              QStringLiteral("'C:\\temp\\new'"));
    // With the flag on, a trailing backslash has to be doubled. Left single, it would escape the
    // closing quote and the literal would run on into the following SQL.
    EXPECT_EQ(KQQuoteSqlString(QStringLiteral("ends with \\"), true),
              QStringLiteral("'ends with \\\\'"));
    // Both rules apply to one value: the backslash becomes two, the quote becomes two, and the
    // enclosing quotes are added around them.
    EXPECT_EQ(KQQuoteSqlString(QStringLiteral("\\'"), true), QStringLiteral("'\\\\'''"));
}

TEST(SqlText, HexTextAndWidening)
{
    // Lower-case digits are refused here, although the HexTextInBinary case further down still
    // turns 0a1b into X'0A1B'. A caller of this function has to bring the text to upper case
    // first.
    EXPECT_FALSE(KQIsHexTextW(u"0a"));
    // Empty text counts as hexadecimal, since it stands for zero bytes.
    EXPECT_TRUE(KQIsHexTextW(u""));
    EXPECT_TRUE(KQIsHexTextW(u"0A1BFF"));
    EXPECT_FALSE(KQIsHexTextW(u"0G"));
    EXPECT_EQ(KQWidenString("N'"), u"N'");
    EXPECT_EQ(KQWidenString(nullptr), u"");
    // A byte above 127 is taken as a signed number (no character set conversion).
    EXPECT_EQ(KQWidenString("\xE9"), std::u16string(1, char16_t(0xFFE9)));
}

// The form accepted here is an optional sign, digits with an optional point, and an optional
// exponent of whole digits. At least one digit must stand beside the point, so .5 and 5. pass
// while a lone point fails. Surrounding blanks, hexadecimal, NaN and Infinity are refused, because
// accepted text can go into a statement without quotes.
TEST(SqlText, PlainNumbers)
{
    struct Case
    {
        const char* text;
        bool number;
    };
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly. It passes because the text
    // itself is judged and no number has to be stored.
    const Case cases[] = {
        {"12", true},     {"-0.5", true}, {"1e-07", true},     {".5", true},
        {"+3", true},     {"5.", true},   {"12.50", true},     {"9007199254740993", true},
        {"1E+10", true},  {"1e", false},  {"0x10", false},     {"nan", false},
        {"1); x", false}, {"", false},    {"-", false},        {".", false},
        {" 1", false},    {"1 ", false},  {"Infinity", false}, {"1e5.5", false},
        {"--1", false},   {"1,5", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KQIsPlainNumberText(QString::fromUtf8(c.text)), c.number) << c.text;
}

// The SQL type picks the escape, and the value must then match that escape's form exactly, else it
// becomes a quoted string. A fraction of zeros only is dropped (.000), any other is kept as
// written (.250). Nine fraction digits are accepted and a tenth turns the value into a string.
TEST(SqlText, DateTimeLiterals)
{
    struct Case
    {
        const char* value;
        int sqlType;
        const char* literal;
    };
    const Case cases[] = {
        {"2004-05-06", 91, "{d '2004-05-06'}"},
        {"2004-05-06", 9, "{d '2004-05-06'}"},
        {"2004-05-06 10:11:12", 93, "{ts '2004-05-06 10:11:12'}"},
        {"2024-01-31 10:11:12.123456", 11, "{ts '2024-01-31 10:11:12.123456'}"},
        {"2024-01-31 10:11:12.000", 93, "{ts '2024-01-31 10:11:12'}"},
        {"10:11:12.000", 92, "{t '10:11:12'}"},
        {"12:30:00.000", 10, "{t '12:30:00'}"},
        {"10:11:12.250", 92, "{t '10:11:12.250'}"},
        {"10:11:12", 92, "{t '10:11:12'}"},
        {"10:11:12.123456789", 92, "{t '10:11:12.123456789'}"},
        // The type decides, never the length: a time is never a timestamp escape.
        {"10:11:12", 93, "'10:11:12'"},
        {"2024-01-31", 93, "'2024-01-31'"},
        // Anything that is not of the kind's form is a string.
        {"", 91, "''"},
        {"abc", 91, "'abc'"},
        {"x'); DELETE FROM t; --", 91, "'x''); DELETE FROM t; --'"},
        {"2024-1-31", 91, "'2024-1-31'"},
        {"10:11:12.1234567890", 92, "'10:11:12.1234567890'"},
        {"10:11:12.", 92, "'10:11:12.'"},
        {"2024-01-31T10:11:12", 93, "'2024-01-31T10:11:12'"},
        {"2024-01-31", 4, "'2024-01-31'"},
    };
    for (const Case& c : cases) {
        // The same text occurs with several types, so a failure message needs both to point at one
        // case.
        SCOPED_TRACE(std::string(c.value) + " " + std::to_string(c.sqlType));
        const QString value = QString::fromUtf8(c.value);
        EXPECT_EQ(KQMakeOdbcDateTimeLiteral(value, c.sqlType), QString::fromUtf8(c.literal));
        // The temporary UTF-16 string lives until the end of the full expression, so the pointer
        // from c_str() stays valid during the call.
        EXPECT_EQ(KQMakeOdbcDateTimeLiteralW(value.toStdU16String().c_str(), c.sqlType),
                  QString::fromUtf8(c.literal).toStdU16String());
    }
    // A null pointer gives no text at all, unlike an empty value, which the table above expects as
    // a pair of quotes.
    EXPECT_EQ(KQMakeOdbcDateTimeLiteralW(nullptr, 91), u"");
    // A string left over keeps its backslash from escaping the closing quote.
    EXPECT_EQ(KQMakeOdbcDateTimeLiteral(QStringLiteral("a\\"), 91, true),
              QStringLiteral("'a\\\\'"));

    // The formatter only wraps: v is no date and still comes out inside the braces. Checking the
    // form is the work of the literal functions above, so unchecked text must not come straight
    // here.
    EXPECT_EQ(KQFormatOdbcEscape(QStringLiteral("v"), 1), QStringLiteral("{d 'v'}"));
    EXPECT_EQ(KQFormatOdbcEscape(QStringLiteral("v"), 2), QStringLiteral("{t 'v'}"));
    EXPECT_EQ(KQFormatOdbcEscape(QStringLiteral("v"), 3), QStringLiteral("{ts 'v'}"));
    // A kind outside 1 to 3 gives empty text, which a caller has to tell from a usable literal.
    EXPECT_EQ(KQFormatOdbcEscape(QStringLiteral("v"), 4), QString());
    EXPECT_EQ(KQFormatOdbcEscape(QString(), 1), QString());
    EXPECT_EQ(KQFormatOdbcEscapeW(u"v", 3), u"{ts 'v'}");
    // The wide form separates empty text from a null pointer: the first is wrapped as {d ''}, the
    // second gives nothing. The QString form gives nothing for a null QString.
    EXPECT_EQ(KQFormatOdbcEscapeW(u"", 1), u"{d ''}");
    EXPECT_EQ(KQFormatOdbcEscapeW(u"v", 0), u"");
    EXPECT_EQ(KQFormatOdbcEscapeW(nullptr, 1), u"");
}

// The class depends on the type code alone. Two codes each lead to Date, Time and Timestamp, so
// code that compares with just one of them would miss columns. Codes without a class of their own,
// 0 included, end in Other.
TEST(SqlText, LiteralClasses)
{
    struct Case
    {
        int sqlType;
        KQLiteralClass cls;
    };
    const Case cases[] = {
        {1, KQLiteralClass::Character},   {12, KQLiteralClass::Character},
        {-1, KQLiteralClass::Character},  {-8, KQLiteralClass::Character},
        {-9, KQLiteralClass::Character},  {-10, KQLiteralClass::Character},
        {-11, KQLiteralClass::Character}, {-99, KQLiteralClass::Character},
        {9, KQLiteralClass::Date},        {91, KQLiteralClass::Date},
        {10, KQLiteralClass::Time},       {92, KQLiteralClass::Time},
        {11, KQLiteralClass::Timestamp},  {93, KQLiteralClass::Timestamp},
        {-2, KQLiteralClass::Binary},     {-3, KQLiteralClass::Binary},
        {-4, KQLiteralClass::Binary},     {-98, KQLiteralClass::Binary},
        {4, KQLiteralClass::Other},       {3, KQLiteralClass::Other},
        {-7, KQLiteralClass::Other},      {8, KQLiteralClass::Other},
        {0, KQLiteralClass::Other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KQGetLiteralClass(c.sqlType), c.cls) << c.sqlType;
}

// ------------------------------------------------------------------------------ value literals

struct LiteralCase
{
    // Handed to KQ_PARAM_NAME for the name of the test instance. Google Test wants such names
    // unique and made of letters, digits and underscores.
    const char* name;
    int dbType;
    // Goes to m_backslashEscapes. It is separate from the DBMS type because the same DBMS can run
    // with either setting, as BackslashMaria and NoBackslashEscapes show.
    bool backslashes;
    int sqlType;
    KQValue value;
    // May be null, for a column whose type information is not known. The literal must then be
    // built from the DBMS and the SQL type.
    const KQTypeInfo* typeInfo;
    const char* literal;
};

// The cases store the addresses of these descriptions, so they need to live as long as the
// parameter table, which namespace scope gives them.
const KQTypeInfo kNationalAffixes{QStringLiteral("NVARCHAR"), QString(), -9, QStringLiteral("N'"),
                                  QStringLiteral("'")};
// Empty affixes have two outcomes. A wide string falls back to the N prefix and quotes
// (WideOtherEmptyAffixes), while bytes are written as bare digits (BinaryOtherEmptyAffixes).
const KQTypeInfo kEmptyAffixes{QStringLiteral("T"), QString(), -9, QString(), QString()};
// A prefix without a suffix: the digits are simply appended to 0x. SQLite ignores it and writes
// X'...' all the same.
const KQTypeInfo kHexAffixes{QStringLiteral("VARBINARY"), QString(), -3, QStringLiteral("0x"),
                             QString()};
// Used with MariaDB and PostgreSQL, where the literal must come out in the DBMS's own form even
// though the driver's affixes suggest plain quotes.
const KQTypeInfo kQuoteAffixes{QStringLiteral("bytea"), QString(), -3, QStringLiteral("'"),
                               QStringLiteral("'")};

// An empty argument makes a text value of length zero, which is not NULL. The difference shows in
// the table: a character column gets a pair of quotes, a date column gets NULL.
KQValue T(const char* text)
{
    return KQValue::Text(QString::fromUtf8(text));
}

// fromHex skips characters that are not hexadecimal digits, so a mistyped case yields fewer bytes
// and no error. Empty text gives an empty byte value, not NULL.
KQValue B(const char* hex)
{
    return KQValue::Binary(QByteArray::fromHex(hex));
}

class ValueLiteral : public testing::TestWithParam<LiteralCase>
{
};

// Each case runs through the QString and the wide function, which have to agree character for
// character. A change to one of them therefore needs the same change in the other.
TEST_P(ValueLiteral, ForTheDialect)
{
    const LiteralCase& c = GetParam();
    // The connection is never opened. Its DBMS type and backslash setting are all this test gives
    // the literal functions to work from.
    KQConnection connection;
    connection.m_dbType = c.dbType;
    connection.m_backslashEscapes = c.backslashes;
    KQOrigColumn column;
    column.sqlType = static_cast<std::int16_t>(c.sqlType);
    EXPECT_EQ(KQValueToSqlLiteral(c.value, &column, c.typeInfo, connection),
              QString::fromUtf8(c.literal));
    EXPECT_EQ(KQValueToSqlLiteralW(c.value, &column, c.typeInfo, connection),
              QString::fromUtf8(c.literal).toStdU16String());
    // Without a column the result is empty for every case, even for a NULL value. Empty text
    // therefore means that no literal could be made, as an empty string value would still give two
    // quotes.
    EXPECT_EQ(KQValueToSqlLiteral(c.value, nullptr, c.typeInfo, connection), QString());
    EXPECT_EQ(KQValueToSqlLiteralW(c.value, nullptr, c.typeInfo, connection), u"");
}

const int kSqlite = KQ_DB_SQLITE, kPg = KQ_DB_POSTGRESQL, kMy = KQ_DB_MYSQL, kMs = KQ_DB_SQLSERVER,
          kOther = KQ_DB_OTHER;

// Order of decisions to keep in mind when adding a case: the NULL flag comes first, then the class
// of the SQL type, then the DBMS, and the type's affixes only for kOther. A value that does not
// fit its class falls back to a quoted string, as with abc in a date or 0x10 in an integer column.
// A bit has three forms: b'1' on MariaDB, bare on SQLite and '1' on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(
    Dialects, ValueLiteral,
    testing::Values(
        // NULL is the value's flag; the text "[Null]" is a string like any other.
        LiteralCase{"NullFlag", kPg, false, 12, KQValue::Null(), nullptr, "NULL"},
        LiteralCase{"NullText", kPg, false, 12, T("[Null]"), nullptr, "'[Null]'"},
        LiteralCase{"NullTextInInteger", kPg, false, 4, T("[Null]"), nullptr, "'[Null]'"},
        LiteralCase{"NullInDate", kSqlite, false, 91, KQValue::Null(), nullptr, "NULL"},
        // Strings: quotes doubled; backslashes only where the session escapes with them.
        LiteralCase{"Char", kSqlite, false, 1, T("O'Brien"), nullptr, "'O''Brien'"},
        LiteralCase{"Empty", kPg, false, 12, T(""), nullptr, "''"},
        LiteralCase{"BackslashPg", kPg, false, 12, T("C:\\temp\\new"), nullptr, "'C:\\temp\\new'"},
        LiteralCase{"BackslashMaria", kMy, true, 12, T("C:\\temp\\new"), nullptr,
                    "'C:\\\\temp\\\\new'"},
        LiteralCase{"TrailingBackslashMaria", kMy, true, -1, T("ends with \\"), nullptr,
                    "'ends with \\\\'"},
        LiteralCase{"NoBackslashEscapes", kMy, false, 12, T("a\\b"), nullptr, "'a\\b'"},
        LiteralCase{"WideOnSqlite", kSqlite, false, -9, T("a'b"), &kNationalAffixes, "'a''b'"},
        LiteralCase{"WideOnMaria", kMy, true, -10, T("\xF0\x9F\x98\x80"), nullptr,
                    "'\xF0\x9F\x98\x80'"},
        LiteralCase{"WideOtherNoType", kOther, false, -9, T("a'b"), nullptr, "N'a''b'"},
        LiteralCase{"WideOtherAffixes", kOther, false, -9, T("a'b"), &kNationalAffixes, "N'a''b'"},
        LiteralCase{"WideOtherEmptyAffixes", kOther, false, -8, T("a'b"), &kEmptyAffixes,
                    "N'a''b'"},
        LiteralCase{"LongCharacterData", kOther, false, -99, T("x"), nullptr, "'x'"},
        LiteralCase{"ClobOnPg", kPg, false, -99, T("2024-01-31"), nullptr, "'2024-01-31'"},
        // Dates by type.
        LiteralCase{"Date", kPg, false, 91, T("2024-01-31"), nullptr, "{d '2024-01-31'}"},
        LiteralCase{"DateOdbc2", kOther, false, 9, T("1899-12-30"), nullptr, "{d '1899-12-30'}"},
        LiteralCase{"EmptyDateIsNull", kSqlite, false, 91, T(""), nullptr, "NULL"},
        LiteralCase{"TextInDate", kSqlite, false, 91, T("abc"), nullptr, "'abc'"},
        LiteralCase{"TimeFraction", kMy, true, 92, T("10:11:12.250"), nullptr,
                    "{t '10:11:12.250'}"},
        LiteralCase{"TimestampMicro", kPg, false, 93, T("2024-01-31 10:11:12.123456"), nullptr,
                    "{ts '2024-01-31 10:11:12.123456'}"},
        // Numbers bare, anything else quoted.
        LiteralCase{"Integer", kPg, false, 4, T("42"), nullptr, "42"},
        LiteralCase{"Decimal", kSqlite, false, 3, T("12.50"), nullptr, "12.50"},
        LiteralCase{"Big", kMy, true, -5, T("9007199254740993"), nullptr, "9007199254740993"},
        LiteralCase{"Exponent", kPg, false, 8, T("1e-07"), nullptr, "1e-07"},
        LiteralCase{"Negative", kPg, false, 8, T("-0.5"), nullptr, "-0.5"},
        LiteralCase{"Injection", kSqlite, false, 4, T("1); DELETE FROM t2; --"), nullptr,
                    "'1); DELETE FROM t2; --'"},
        LiteralCase{"NaN", kPg, false, 2, T("NaN"), nullptr, "'NaN'"},
        LiteralCase{"Hex", kSqlite, false, 4, T("0x10"), nullptr, "'0x10'"},
        LiteralCase{"BitMaria", kMy, true, -7, T("1"), nullptr, "b'1'"},
        LiteralCase{"BitSqlite", kSqlite, false, -7, T("0"), nullptr, "0"},
        LiteralCase{"BooleanPg", kPg, false, -7, T("1"), nullptr, "'1'"},
        // Bytes in each DBMS's own form.
        LiteralCase{"BinarySqlite", kSqlite, false, -4, B("000A1BFF"), &kHexAffixes, "X'000A1BFF'"},
        LiteralCase{"BinaryMaria", kMy, true, -4, B("000A1BFF"), &kQuoteAffixes, "X'000A1BFF'"},
        LiteralCase{"BinaryPg", kPg, false, -3, B("000A1BFF"), &kQuoteAffixes,
                    "decode('000A1BFF', 'hex')"},
        LiteralCase{"BinarySqlServer", kMs, false, -3, B("0A1B"), nullptr, "0x0A1B"},
        LiteralCase{"EmptyBinarySqlite", kSqlite, false, -4, B(""), nullptr, "X''"},
        LiteralCase{"EmptyBinaryPg", kPg, false, -4, B(""), nullptr, "decode('', 'hex')"},
        LiteralCase{"BinaryOtherNoType", kOther, false, -3, B("0A1B"), nullptr, "0x0A1B"},
        LiteralCase{"BinaryOtherHexAffix", kOther, false, -3, B("0A1B"), &kHexAffixes, "0x0A1B"},
        LiteralCase{"BinaryOtherEmptyAffixes", kOther, false, -3, B("0A1B"), &kEmptyAffixes,
                    "0A1B"},
        LiteralCase{"HexTextInBinary", kSqlite, false, -3, T("0a1b"), nullptr, "X'0A1B'"},
        LiteralCase{"OtherTextInBinary", kSqlite, false, -3, T("x'y"), nullptr, "'x''y'"}),
    KQ_PARAM_NAME(LiteralCase, name));

// --------------------------------------------------------------------- progress arithmetic

TEST(ProgressBar, StepMode)
{
    struct Case
    {
        // Number of steps announced to SetRange.
        std::int64_t range;
        std::int64_t maximum;
        // Steps needed to move the bar by one position. The expected values are the smallest count
        // for which range / count, rounded down, is at most 256: 513 / 2 = 256 still fits, but 514
        // / 2 = 257 does not, so 514 takes 3 and gets 514 / 3 = 171 positions.
        std::int64_t perPosition;
    };
    const Case cases[] = {{10, 10, 1},   {256, 256, 1}, {257, 128, 2}, {300, 150, 2},
                          {513, 256, 2}, {514, 171, 3}, {0, 0, 1},     {100000, 256, 390}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        KQProgressBarState s;
        // Before a range is set the counter is blank; afterwards it starts at 0.
        EXPECT_EQ(s.CounterText(), QString());
        s.SetRange(c.range);
        EXPECT_EQ(s.GetBarMaximum(), c.maximum);
        EXPECT_EQ(s.GetStepsPerPosition(), c.perPosition);
        EXPECT_EQ(s.GetBarPosition(), 0);
        EXPECT_EQ(s.CounterText(), QStringLiteral("0"));
        EXPECT_EQ(s.ProgressText(), QStringLiteral("completed out of %1").arg(c.range));
        // At least five steps are made, so the range 0 is stepped beyond its end as well. Its bar
        // must stay at 0 while the count goes on to 5.
        const std::int64_t n = std::max<std::int64_t>(c.range, 5);
        for (std::int64_t i = 1; i <= n; ++i) {
            s.Step();
            // The bar moves on exactly the step that completes a position, neither earlier nor
            // later. The check one step before is never reached when a position takes a single
            // step, as i starts at 1.
            if (i == c.perPosition && c.maximum > 0) {
                EXPECT_EQ(s.GetBarPosition(), 1);
            }
            if (i == c.perPosition - 1) {
                EXPECT_EQ(s.GetBarPosition(), 0);
            }
        }
        // Steps left over after the last full position must not push the bar past its maximum: 256
        // positions of 390 steps use 99840 of 100000, and the other 160 change only the counter.
        EXPECT_EQ(s.GetBarPosition(), c.maximum);
        EXPECT_EQ(s.CounterText(), QString::number(n));
        EXPECT_EQ(s.GetTotal(), c.range);
        EXPECT_EQ(s.GetDone(), n);
    }
    // Steps summed in one call move the bar like single ones.
    KQProgressBarState one, many;
    // By the rule of the table a range of 1000 takes 4 steps per position. 777 steps make 194
    // positions with one step over, whether they arrive singly or as 700 and 77.
    one.SetRange(1000);
    many.SetRange(1000);
    for (int i = 0; i < 777; ++i)
        one.Step();
    many.Step(700);
    many.Step(77);
    EXPECT_EQ(one.GetBarPosition(), many.GetBarPosition());
    EXPECT_EQ(one.CounterText(), many.CounterText());
}

TEST(ProgressBar, PercentMode)
{
    KQProgressBarState s;
    s.SetRangePercents(1000);
    EXPECT_EQ(s.GetBarMaximum(), 100);
    EXPECT_EQ(s.ProgressText(), QStringLiteral("complete"));
    EXPECT_EQ(s.CounterText(), QStringLiteral("0"));
    // Stays -1 until 100 is seen, so only the first unit that reaches it is kept.
    int reachedAt = -1;
    // The loop goes on for 99 units after the bar is full, which lets the checks below show that
    // the percentage stops at 100.
    for (int unit = 1; unit <= 1000; ++unit) {
        s.StepPercents(1);
        if (reachedAt < 0 && s.GetPercent() == 100)
            reachedAt = unit;
    }
    // u = 9: the first percent after 10 units, then every 9: 100 % after 901 units.
    EXPECT_EQ(reachedAt, 901);
    EXPECT_EQ(s.GetBarPosition(), 100);
    EXPECT_EQ(s.CounterText(), QStringLiteral("100 %"));

    KQProgressBarState small;
    small.SetRangePercents(150); // t / 100 = 1: u = 1
    small.StepPercents(1);
    EXPECT_EQ(small.GetPercent(), 0);
    // The second unit is the first to exceed u = 1, and the percentage jumps from 0 straight to 2,
    // skipping 1. That equals units done divided by u, 2 / 1.
    small.StepPercents(1);
    EXPECT_EQ(small.GetPercent(), 2);
    EXPECT_EQ(small.CounterText(), QStringLiteral("2 %"));

    KQProgressBarState frozen;
    frozen.SetRangePercents(99); // u = -1: the bar and the percentage stay at 0
    for (int i = 0; i < 99; ++i)
        frozen.StepPercents(1);
    EXPECT_EQ(frozen.GetPercent(), 0);
    EXPECT_EQ(frozen.GetBarPosition(), 0);
    // The counter shows a bare 0, without the percent sign, as long as no percent has been
    // reached.
    EXPECT_EQ(frozen.CounterText(), QStringLiteral("0"));
}

TEST(ProgressBar, TitlesAndTextStyles)
{
    KQProgressBarState s;
    EXPECT_EQ(KQProgressBarState::ResetTitleText(16), QStringLiteral("Sorting of conditions ..."));
    // One state object is used for three styles in turn. The style is set before the range and
    // stays until the next SetTextStyle, and style 14 shows no count although a range was given.
    s.SetTextStyle(16);
    s.SetRange(12);
    EXPECT_EQ(s.ProgressText(), QStringLiteral("sorted out of 12 tables(views)"));
    s.SetTextStyle(18);
    s.SetRange(3);
    EXPECT_EQ(s.ProgressText(), QStringLiteral("prepared out of 3 tables(views)"));
    s.SetTextStyle(14);
    s.SetRange(3);
    EXPECT_EQ(s.ProgressText(), QStringLiteral("complete"));

    struct Title
    {
        int code;
        const char* text;
    };
    // These codes are a different numbering from the kinds of KindTitle: 5 is "Processing ..."
    // here and "Migration of the Store Procedure" there, so the two must not be mixed.
    for (const Title& t :
         {Title{1, "Copying of the Data"}, Title{4, "Copying of the Data"},
          Title{7, "Save to File ..."}, Title{14, "Loading of conditions ..."},
          Title{15, "Save ..."}, Title{17, "Status setting ..."},
          Title{18, "Preparing to load condition ..."}, Title{5, "Processing ..."}})
        EXPECT_EQ(KQProgressBarState::ResetTitleText(t.code), QString::fromUtf8(t.text));

    // For kind 22 the flag chooses between restoring and synchronizing.
    EXPECT_EQ(KQProgressBarState::KindTitle(22, false),
              QStringLiteral("Restoring Data in processing..."));
    EXPECT_EQ(KQProgressBarState::KindTitle(22, true),
              QStringLiteral("Synchronizing Data in processing..."));
    EXPECT_EQ(KQProgressBarState::KindTitle(1, false), QStringLiteral("Copying of the Data"));
    EXPECT_EQ(KQProgressBarState::KindTitle(5, false),
              QStringLiteral("Migration of the Store Procedure"));
    EXPECT_EQ(KQProgressBarState::KindTitle(21, false),
              QStringLiteral("Backup of Data in processing..."));
    // A kind without a title of its own falls back to the copying title.
    EXPECT_EQ(KQProgressBarState::KindTitle(99, false), QStringLiteral("Copying of the Data"));
}

} // namespace

// ------------------------------------------------------------------------------- the runner

namespace {

// Turns a callable into a long operation, so that each test can write its job as a lambda.
// Whatever the callable returns or throws passes through run() unchanged and reaches the runner.
class FunctionJob : public KQLongOperation
{
public:
    explicit FunctionJob(std::function<int(KQLongOperationContext&)> work) : m_work(std::move(work))
    {
    }
    int run(KQLongOperationContext& context) override { return m_work(context); }

private:
    // Lambdas that capture by reference are kept here, so the captured variables have to outlive
    // the worker that runs the job.
    std::function<int(KQLongOperationContext&)> m_work;
};

// Polls at 10 ms intervals for at most 500 rounds, about 5 seconds, then asks once more for the
// answer. The condition can be called again after it was true, so it must have no side effects and
// must stay true.
bool WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 500 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return condition();
}

// One long operation at a time: a second worker waits for the first, and gives up when it is
// stopped meanwhile.
TEST(LongOperationRunner, OneOperationAtATime)
{
    // Shared by the test thread and the workers, hence atomic. They are declared before the jobs
    // and runners and so are destroyed after them.
    std::atomic<bool> release{false};
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    auto body = [&](KQLongOperationContext&) {
        // Records the highest number of bodies running together. A second body entering before the
        // first has left would make this 2.
        most = std::max(most.load(), ++running);
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --running;
        return 1;
    };
    // The third job must never start; if it does, it reports the failure itself.
    FunctionJob first(body), second(body), never([](KQLongOperationContext&) {
        ADD_FAILURE() << "a stopped worker ran its job";
        return 1;
    });
    KQLongOperationContext c1, c2, c3;
    KQLongOperationRunner r1, r2, r3;
    r1.start(&first, &c1);
    // The first worker has to hold the single slot before the others start. Otherwise either of
    // them could take it, and the third would run its job.
    ASSERT_TRUE(WaitFor([&] { return running.load() == 1; }));
    r2.start(&second, &c2);
    r3.start(&never, &c3);
    // Gives the second worker time to start wrongly; without the pause the next check could pass
    // just because its thread had not got going.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(r2.finished());
    // The stop comes while the first job still holds the slot, as release is not yet set. The
    // third runner must therefore finish out of its waiting, with result 0.
    c3.requestStop();
    ASSERT_TRUE(WaitFor([&] { return r3.finished(); }));
    EXPECT_EQ(r3.result(), 0);
    release = true;
    ASSERT_TRUE(WaitFor([&] { return r1.finished() && r2.finished(); }));
    // Both bodies have run by now, so 1 shows that they ran one after the other.
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(r1.result(), 1);
    EXPECT_EQ(r2.result(), 1);
}

TEST(LongOperationRunner, WhateverAJobThrowsIsAFailure)
{
    FunctionJob standard([](KQLongOperationContext&) -> int { throw std::out_of_range("bad"); });
    FunctionJob other([](KQLongOperationContext&) -> int { throw 42; });
    // Class template deduction turns both string literals into const char*, which gives the two
    // pairs the same type, as the braced list requires.
    for (auto [job, text] : {std::pair{&standard, "bad"}, std::pair{&other, "Unknown exception"}}) {
        KQLongOperationContext context;
        KQLongOperationRunner runner;
        runner.start(job, &context);
        ASSERT_TRUE(WaitFor([&] { return runner.finished(); }));
        runner.join();
        // A result of 0 also comes from a worker stopped while waiting, so the result alone does
        // not tell that a job threw.
        EXPECT_TRUE(runner.threw());
        EXPECT_EQ(runner.result(), 0);
        // A standard exception passes on its what() text; anything else, here an int, gets a fixed
        // text.
        EXPECT_EQ(context.errorText(), QString::fromUtf8(text));
    }
}

} // namespace
