// Value texts, the SELECT builder and the value, key and row comparisons without a database.

#include "core/lists/itemlistmodel.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/rows/recordsetlist.h"
#include "dbaccess/rows/rowcompare.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/tableinfo.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

KQValue T(const char* text)
{
    return KQValue::Text(QString::fromUtf8(text));
}

// ---- Hexadecimal --------------------------------------------------------------------------

TEST(HexText, EncodeAndDecode)
{
    // The array starts with a zero byte, so an encoder that took its input for a C string would
    // return nothing. The length argument alone sets the extent: two bytes give "00AB", four give
    // "00AB7FFF".
    const unsigned char bytes[] = {0x00, 0xAB, 0x7F, 0xFF};
    EXPECT_EQ(KQHexEncodeW(bytes, 2), QStringLiteral("00AB"));
    EXPECT_EQ(KQHexEncodeA(bytes, 4), QByteArray("00AB7FFF"));
    EXPECT_TRUE(KQHexEncodeW(bytes, 0).isEmpty());
    // A null pointer wins over its length: the call returns empty instead of reading three bytes.
    EXPECT_TRUE(KQHexEncodeA(nullptr, 3).isEmpty());

    // A refusal is told from an empty result by the array being null. The expected length is taken
    // from the same array, so a refused case also expects the length 0.
    struct Case
    {
        const char* hex;
        QByteArray bytes; // null: refused
    };
    // The expected arrays carry an explicit size of 2, because the constructor without one would
    // stop at the zero byte and yield an empty array. "A G0" has four characters, an even number,
    // so it is refused for the characters and not for the length; "ABC" is the case for the
    // length. The empty text counts as a refusal too.
    const Case cases[] = {
        {"00AB", QByteArray("\x00\xAB", 2)},
        {"00ab", QByteArray("\x00\xAB", 2)}, // lower case accepted
        {"zz", QByteArray()},                // not hexadecimal
        {"ABC", QByteArray()},               // odd length
        {"A G0", QByteArray()},
        {"", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        // It starts at a value that no case expects, so the check below also proves that the
        // decoder writes the length when it refuses: "zz" has to turn 99 into 0.
        int length = 99;
        const QByteArray out = KQHexDecode(QString::fromLatin1(c.hex), &length);
        // Null and empty arrays compare equal in Qt, so the comparison of the contents on the next
        // line could not tell a refusal from an empty result.
        EXPECT_EQ(out.isNull(), c.bytes.isNull());
        EXPECT_EQ(out, c.bytes);
        EXPECT_EQ(length, c.bytes.size());
    }
    int untouched = 5;
    // The digits are valid, yet the call is refused because there is nowhere to put the length.
    // Callers have to pass a length even when they do not need it.
    EXPECT_TRUE(KQHexDecode(QStringLiteral("00"), nullptr).isNull());
    EXPECT_EQ(untouched, 5);
}

// ---- Value texts --------------------------------------------------------------------------

TEST(ValueText, CutZeroFraction)
{
    // A fraction goes, with its separator, when it has digits and they are all zeros: "-3.0"
    // becomes "-3". "12.50" keeps even its last zero, since the cut does not shorten a fraction
    // that counts, and "12." stays because no zero follows its separator.
    const std::pair<const char*, const char*> cases[] = {
        {"12.00", "12"}, {"12.50", "12.50"}, {"12", "12"},   {".0005", ".0005"},
        {"0.000", "0"},  {"12.", "12."},     {"-3.0", "-3"},
    };
    for (const auto& [in, out] : cases) {
        // Both functions change their argument in place, so each gets a fresh copy of the input.
        // Running them over one table holds the wide and the narrow version to the same results.
        QString w = QString::fromLatin1(in);
        KQCutZeroFractionW(w, QLatin1Char('.'));
        EXPECT_EQ(w, QString::fromLatin1(out)) << in;
        QByteArray a(in);
        KQCutZeroFractionA(a, '.');
        EXPECT_EQ(a, QByteArray(out)) << in;
    }
}

// The texts have as few digits as still read back as the same number: 0.1 stays "0.1", while its
// neighbour 0.30000000000000004 needs all 17 significant digits. A float has to be formatted with
// a float's precision, since 0.1f widened to a double would show digits such as 0.10000000149. The
// exponent is written with two digits, as in "1e-07".
TEST(ValueText, FloatingTextsRoundTrip)
{
    EXPECT_EQ(KQFormatDouble(12.0), QStringLiteral("12"));
    EXPECT_EQ(KQFormatDouble(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(KQFormatDouble(0.30000000000000004), QStringLiteral("0.30000000000000004"));
    EXPECT_EQ(KQFormatDouble(1e-7), QStringLiteral("1e-07"));
    EXPECT_EQ(KQFormatFloat(0.1f), QStringLiteral("0.1"));
}

TEST(ValueText, DatesAndTimesKeepTheirFraction)
{
    // The fraction field counts nanoseconds, so 123456000 stands for .123456. Trailing zeros are
    // dropped, but three digits remain at least: 0 gives ".000", and 5 needs all nine places,
    // ".000000005".
    SQL_TIMESTAMP_STRUCT ts{2024, 2, 29, 3, 4, 5, 123456000};
    EXPECT_EQ(KQFormatTimestamp(ts, false, false), QStringLiteral("2024-02-29 03:04:05.123456"));
    ts.fraction = 0;
    EXPECT_EQ(KQFormatTimestamp(ts, false, false), QStringLiteral("2024-02-29 03:04:05.000"));
    ts.fraction = 5;
    EXPECT_EQ(KQFormatTimestamp(ts, false, false), QStringLiteral("2024-02-29 03:04:05.000000005"));
    EXPECT_EQ(KQFormatTimestamp(ts, true, false), QStringLiteral("2024-02-29"));

    // The two flags take parts away independently. On this day the first leaves the date, the
    // second leaves the time, and both together leave an empty text. With neither set, the day is
    // printed in full like other dates.
    SQL_TIMESTAMP_STRUCT day{1899, 12, 30, 10, 5, 7, 0};
    EXPECT_EQ(KQFormatTimestamp(day, true, false), QStringLiteral("1899-12-30"));
    EXPECT_EQ(KQFormatTimestamp(day, false, false), QStringLiteral("1899-12-30 10:05:07.000"));
    EXPECT_EQ(KQFormatTimestamp(day, true, true), QString());
    EXPECT_EQ(KQFormatTimestamp(day, false, true), QStringLiteral("10:05:07.000"));

    // Times are brought to one form so that equal times have equal texts: two digits for the hour
    // and at least three for the fraction, hence ".1" becomes ".100", and "3:" becomes "03:".
    // Longer fractions keep their digits, and a text that is no time comes back unchanged.
    EXPECT_EQ(KQNormalizeTimeText(QStringLiteral("03:04:05")), QStringLiteral("03:04:05.000"));
    EXPECT_EQ(KQNormalizeTimeText(QStringLiteral("3:04:05.123456")),
              QStringLiteral("03:04:05.123456"));
    EXPECT_EQ(KQNormalizeTimeText(QStringLiteral("03:04:05.1")), QStringLiteral("03:04:05.100"));
    EXPECT_EQ(KQNormalizeTimeText(QStringLiteral("noon")), QStringLiteral("noon"));

    // The first flag cuts the fraction; the second cuts the seconds and the fraction with them,
    // since a fraction without seconds would mean nothing.
    const QString t = QStringLiteral("2024-02-29 03:04:05.123456");
    EXPECT_EQ(KQCutTimeText(t, false, false), t);
    EXPECT_EQ(KQCutTimeText(t, true, false), QStringLiteral("2024-02-29 03:04:05"));
    EXPECT_EQ(KQCutTimeText(t, false, true), QStringLiteral("2024-02-29 03:04"));
    // With both flags set a recognised time would lose its seconds. This text merely contains one
    // after other characters, so it has to survive whole; otherwise two different ordinary texts
    // could become equal.
    EXPECT_EQ(KQCutTimeText(QStringLiteral("a 03:04:05"), true, true),
              QStringLiteral("a 03:04:05"));
}

// The byte may hold a plain 0 or 1, or the code of a letter, which is passed through as that
// letter. A byte such as 2 has no text and gives an empty string.
TEST(ValueText, BitLetters)
{
    EXPECT_EQ(KQBitText(0), QStringLiteral("0"));
    EXPECT_EQ(KQBitText(1), QStringLiteral("1"));
    EXPECT_EQ(KQBitText('T'), QStringLiteral("T"));
    EXPECT_EQ(KQBitText('Y'), QStringLiteral("Y"));
    EXPECT_EQ(KQBitText(2), QString());
}

// Which stored texts become typed values: only the canonical form of the column's type, and for
// a double only a number the double holds as written.
TEST(ValueText, CanonicalTexts)
{
    // Both types are needed: dates and timestamps share the C type SQL_C_TYPE_TIMESTAMP and with
    // it the buffer layout, and the SQL type alone tells which text form is canonical.
    struct Case
    {
        SQLSMALLINT cType;
        SQLSMALLINT sqlType;
        const char* text;
        const char* typed; // the typed value's text; null: kept as text
    };
    // A typed value may print differently from its source as long as the number is the same:
    // "12.0" comes back as "12". 9007199254740992 is 2 to the power 53; the next integer would
    // round back to it, so typing it would change the data and it stays text. A date column
    // refuses a time part, and a timestamp column refuses a bare date. Nine fraction digits fill a
    // nanosecond field, so a tenth is refused. Dates outside the calendar, such as month 13 or
    // 0000-00-00, stay texts as well.
    const Case cases[] = {
        {SQL_C_DOUBLE, SQL_DOUBLE, "0.1", "0.1"},
        {SQL_C_DOUBLE, SQL_DOUBLE, "12.0", "12"},
        {SQL_C_DOUBLE, SQL_DOUBLE, "1.0e+20", "1e+20"},
        {SQL_C_DOUBLE, SQL_DOUBLE, "-0.0", "-0"},
        {SQL_C_DOUBLE, SQL_DOUBLE, "123456789.123457", "123456789.123457"},
        {SQL_C_DOUBLE, SQL_DOUBLE, "0.30000000000000004", "0.30000000000000004"},
        {SQL_C_DOUBLE, SQL_DOUBLE, "9007199254740992", "9007199254740992"},
        {SQL_C_DOUBLE, SQL_DOUBLE, "9007199254740993", nullptr}, // no double holds it
        {SQL_C_DOUBLE, SQL_DOUBLE, "0.1000000000000000055511151231257827", nullptr},
        {SQL_C_DOUBLE, SQL_DOUBLE, "1e400", nullptr},
        {SQL_C_DOUBLE, SQL_DOUBLE, "4.9e-324", nullptr},
        {SQL_C_DOUBLE, SQL_DOUBLE, "Inf", nullptr},
        {SQL_C_DOUBLE, SQL_DOUBLE, "nan", nullptr},
        {SQL_C_DOUBLE, SQL_DOUBLE, " 1.5", nullptr},
        {SQL_C_DOUBLE, SQL_DOUBLE, "+1.5", nullptr},
        {SQL_C_DOUBLE, SQL_DOUBLE, "0x10", nullptr},
        {SQL_C_DOUBLE, SQL_DOUBLE, "abc", nullptr},
        {SQL_C_DOUBLE, SQL_DOUBLE, "", nullptr},
        {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_DATE, "2024-02-29", "2024-02-29"},
        {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_DATE, "2024-01-01 10:30:00", nullptr},
        {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_DATE, "2024-1-1", nullptr},
        {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_DATE, "2024-13-01", nullptr},
        {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_DATE, "0000-00-00", nullptr},
        {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, "2024-01-01 10:30:00",
         "2024-01-01 10:30:00.000"},
        {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, "2024-01-01 10:30:00.5",
         "2024-01-01 10:30:00.500"},
        {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, "2024-01-01 10:30:00.123456789",
         "2024-01-01 10:30:00.123456789"},
        {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, "2024-01-01 10:30:00.1234567891", nullptr},
        {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, "2024-01-01 10:30:00.", nullptr},
        {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, "2024-01-01 10:30:00+02:00", nullptr},
        {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, "2024-01-01T10:30:00", nullptr},
        {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, "2024-01-01 10:30", nullptr},
        {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, "2024-01-01", nullptr},
        {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, "2024-01-01 24:00:00", nullptr},
        {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, "0000-00-00 00:00:00", nullptr},
        {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, "1700000000", nullptr},
        {SQL_C_UTINYINT, SQL_BIT, "1", "1"},
        {SQL_C_UTINYINT, SQL_BIT, "0", "0"},
        {SQL_C_UTINYINT, SQL_BIT, "2", nullptr},
        {SQL_C_UTINYINT, SQL_BIT, "-1", nullptr},
        {SQL_C_UTINYINT, SQL_BIT, "yes", nullptr},
        {SQL_C_UTINYINT, SQL_BIT, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The buffer has room and alignment for whichever type the parser writes. The largest is
        // the timestamp structure: six two-byte fields and a four-byte fraction make 16 bytes. A
        // double needs 8 bytes, and a bit takes the first one.
        alignas(8) char value[16] = {};
        const bool typed = odbc::ParseCanonicalText(
            c.cType, c.sqlType, c.text, static_cast<SQLLEN>(std::strlen(c.text)), value);
        // This has to stop the test on a mismatch: the code after it would otherwise format a
        // buffer that holds no accepted value, or compare against a null expected text.
        ASSERT_EQ(typed, c.typed != nullptr);
        if (!typed)
            continue;
        QString text;
        if (c.cType == SQL_C_DOUBLE) {
            double d = 0;
            // Copying the bytes out is the defined way to read a typed value from a char buffer; a
            // cast pointer would break the aliasing rules.
            std::memcpy(&d, value, sizeof d);
            text = KQFormatDouble(d);
        } else if (c.cType == SQL_C_TYPE_TIMESTAMP) {
            SQL_TIMESTAMP_STRUCT ts{};
            std::memcpy(&ts, value, sizeof ts);
            // The column's SQL type picks the form here, so a DATE column's value prints without
            // its midnight.
            text = KQFormatTimestamp(ts, c.sqlType == SQL_TYPE_DATE, false);
        } else {
            text = KQBitText(static_cast<unsigned char>(value[0]));
        }
        EXPECT_EQ(text, QString::fromLatin1(c.typed));
    }
}

// ---- Key order ----------------------------------------------------------------------------

TEST(KeyOrder, CodePointOrderPutsSupplementaryCharactersLast)
{
    // In UTF-16 this character is the surrogate pair D83D DE00, and D83D is less than E000. A
    // comparison by code units therefore puts it before U+E000, whereas by code points, and so by
    // UTF-8 bytes, 1F600 comes after E000.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600
    const QString privateUse = QString(QChar(0xE000));
    EXPECT_LT(KQCompareCodePoints(privateUse, emoji), 0);
    EXPECT_GT(QString::compare(privateUse, emoji), 0); // UTF-16 order differs
    // The order knows no numbers, no case folding and no trimming: '1' (31) precedes '9' (39), 'Z'
    // (5A) precedes '_' (5F), and a tab (09) precedes a blank (20). A text that is the start of
    // another comes first, so "a" precedes "a ".
    EXPECT_LT(KQCompareCodePoints(QStringLiteral("10"), QStringLiteral("9")), 0);
    EXPECT_LT(KQCompareCodePoints(QStringLiteral("Z"), QStringLiteral("_x")), 0);
    EXPECT_LT(KQCompareCodePoints(QStringLiteral("a"), QStringLiteral("a ")), 0);
    EXPECT_LT(KQCompareCodePoints(QStringLiteral("a\t"), QStringLiteral("a ")), 0);
}

// One class serves both sides of a case, and the expected result is the exact answer for left
// against right: -1, 0 or 1.
struct KeyCase
{
    // It is handed to KQ_PARAM_NAME for the test names. GoogleTest wants those unique within the
    // suite and made of letters, digits and underscores, so a blank or a dash does not belong
    // here.
    const char* name;
    KQValueClass cls;
    KQValue left;
    KQValue right;
    int expected;
};

class KeyItems : public testing::TestWithParam<KeyCase>
{
};

TEST_P(KeyItems, Order)
{
    const KeyCase& c = GetParam();
    // The case is run in both directions, as a merge needs an order in which swapping the sides
    // flips the sign. This also covers the mirrored form of a case like NullFirst without a second
    // entry.
    EXPECT_EQ(KQCompareKeyItems(KQMakeKeyItem(c.left, c.cls), KQMakeKeyItem(c.right, c.cls)),
              c.expected);
    EXPECT_EQ(KQCompareKeyItems(KQMakeKeyItem(c.right, c.cls), KQMakeKeyItem(c.left, c.cls)),
              -c.expected);
    // An item refilled in place (as a merge reuses its rows) keeps nothing of what it held.
    const std::pair<KQValue, KQValueClass> before[] = {
        {T("2024-01-02 03:04:05.123456"), KQValueClass::DateTime},
        {T("12.5"), KQValueClass::Exact},
        {T("1e300"), KQValueClass::Floating},
        {KQValue::Binary(QByteArray("\x01\x02", 2)), KQValueClass::Binary},
        {KQValue(), KQValueClass::Text},
    };
    for (const auto& [value, cls] : before) {
        // One item is filled twice, first with an unrelated value of another kind and then with
        // the case's left value. If a number, a moment or a null mark survived the second fill,
        // the comparisons below could follow the old value.
        KQKeyItem item;
        KQFillKeyItem(value, cls, &item);
        KQFillKeyItem(c.left, c.cls, &item);
        EXPECT_EQ(KQCompareKeyItems(item, KQMakeKeyItem(c.left, c.cls)), 0);
        EXPECT_EQ(KQCompareKeyItems(item, KQMakeKeyItem(c.right, c.cls)), c.expected);
        // The trace text is compared too, because it may show a leftover that the comparison for
        // this class does not look at.
        EXPECT_EQ(KQRowKeyTraceText({item}), KQRowKeyTraceText({KQMakeKeyItem(c.left, c.cls)}));
    }
}

// Exact numbers are compared digit by digit: 9007199254740993 exceeds its neighbour although both
// round to one double, and 21 digits do not fit 64 bits. Negative times run backwards, so -02:00
// precedes -01:00, and a higher BC year is the earlier one. Forms that are not read as moments
// fall back to text: "10:00:00+02:00" is the earlier instant beside "09:30:00+00:00", yet it sorts
// later because '1' follows '0'. A padded key loses trailing U+0020 and nothing else, so "ab"
// precedes "ab\t" however long the pads are.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyItems,
    testing::Values(
        KeyCase{"TextTenBeforeNine", KQValueClass::Text, T("10"), T("9"), -1},
        KeyCase{"IntegerNineBeforeTen", KQValueClass::Exact, T("9"), T("10"), -1},
        KeyCase{"BigIntegersApart", KQValueClass::Exact, T("9007199254740993"),
                T("9007199254740992"), 1},
        KeyCase{"DecimalsEqualByValue", KQValueClass::Exact, T("12.50"), T("12.5"), 0},
        KeyCase{"IntegerAgainstDecimal", KQValueClass::Exact, T("12"), T("12.5"), -1},
        KeyCase{"IntegerEqualsDecimal", KQValueClass::Exact, T("-12"), T("-12.000"), 0},
        KeyCase{"NineteenDigitIntegers", KQValueClass::Exact, T("9223372036854775807"),
                T("-9223372036854775808"), 1},
        KeyCase{"TwentyOneDigits", KQValueClass::Exact, T("100000000000000000001"),
                T("100000000000000000000"), 1},
        KeyCase{"NullFirst", KQValueClass::Text, KQValue::Null(), T(""), -1},
        KeyCase{"NullFirstNumbers", KQValueClass::Exact, KQValue::Null(), T("-5"), -1},
        KeyCase{"NullsEqual", KQValueClass::Text, KQValue::Null(), KQValue::Null(), 0},
        KeyCase{"CaseMatters", KQValueClass::Text, T("ABC"), T("abc"), -1},
        KeyCase{"NoTrimInKeys", KQValueClass::Text, T(" a"), T("a"), -1},
        KeyCase{"FloatingByValue", KQValueClass::Floating, T("1e-07"), T("0.1"), -1},
        KeyCase{"FractionNormalised", KQValueClass::DateTime, T("2024-01-01 00:00:00.5"),
                T("2024-01-01 00:00:00.500"), 0},
        KeyCase{"FractionOrdered", KQValueClass::DateTime, T("2024-01-01 00:00:00.123"),
                T("2024-01-01 00:00:00.1234"), -1},
        KeyCase{"BytesUnsigned", KQValueClass::Binary, KQValue::Binary(QByteArray("\x7F", 1)),
                KQValue::Binary(QByteArray("\x80", 1)), -1},
        KeyCase{"BytesThenLength", KQValueClass::Binary, KQValue::Binary(QByteArray("\x01", 1)),
                KQValue::Binary(QByteArray("\x01\x00", 2)), -1},
        KeyCase{"TextAfterNumbersInExactColumn", KQValueClass::Exact, T("99"), T("abc"), -1},
        // Date-times order as the servers order their values, not as their texts.
        KeyCase{"TimeBeyondNinetyNineHours", KQValueClass::DateTime, T("99:00:00.000"),
                T("100:00:00.000"), -1},
        KeyCase{"TimeHoursOfOneDigit", KQValueClass::DateTime, T("9:00:00"), T("10:00:00"), -1},
        KeyCase{"NegativeTimes", KQValueClass::DateTime, T("-02:00:00.000"), T("-01:00:00.000"),
                -1},
        KeyCase{"NegativeTimeFraction", KQValueClass::DateTime, T("-00:00:00.500"),
                T("-00:00:00.200"), -1},
        KeyCase{"NegativeBeforeZero", KQValueClass::DateTime, T("-00:00:00.001"), T("00:00:00.000"),
                -1},
        KeyCase{"NegativeFractionAgainstWhole", KQValueClass::DateTime, T("-00:00:01.000"),
                T("-00:00:00.999999"), -1},
        KeyCase{"LongestTimes", KQValueClass::DateTime, T("-838:59:59.000"), T("838:59:59.000"),
                -1},
        KeyCase{"FiveDigitYears", KQValueClass::DateTime, T("9999-12-31"), T("10000-01-01"), -1},
        KeyCase{"FiveDigitYearTimestamps", KQValueClass::DateTime, T("9999-12-31 23:59:59.999"),
                T("10000-01-01 00:00:00.000"), -1},
        KeyCase{"TimestampAfterItsDate", KQValueClass::DateTime, T("2024-01-01"),
                T("2024-01-01 00:00:00.001"), -1},
        KeyCase{"ZeroDateFirst", KQValueClass::DateTime, T("0000-00-00"), T("0001-01-01"), -1},
        KeyCase{"ZeroDayInItsMonth", KQValueClass::DateTime, T("2024-01-31"), T("2024-02-00"), -1},
        KeyCase{"BcBeforeAd", KQValueClass::DateTime, T("0001-12-31 23:59:59 BC"),
                T("0001-01-01 00:00:00"), -1},
        KeyCase{"EarlierBcYearFirst", KQValueClass::DateTime, T("0044-03-15 12:00:00 BC"),
                T("0001-01-01 BC"), -1},
        KeyCase{"InfinityLast", KQValueClass::DateTime, T("294276-12-31 23:59:59.999999"),
                T("infinity"), -1},
        KeyCase{"MinusInfinityFirst", KQValueClass::DateTime, T("-infinity"), T("4713-01-01 BC"),
                -1},
        KeyCase{"MomentsEqual", KQValueClass::DateTime, T("10000-01-01 00:00:00.5"),
                T("10000-01-01 00:00:00.500000"), 0},
        KeyCase{"OffsetsAsTexts", KQValueClass::DateTime, T("2024-01-01 10:00:00+02:00"),
                T("2024-01-01 09:30:00+00:00"), 1},
        KeyCase{"TenFractionDigitsAsText", KQValueClass::DateTime, T("2024-01-01 10:00:00.5"),
                T("2024-01-01 10:00:00.1234567891"), 1},
        // A fixed-length character key without its pad blanks; other white space stays.
        KeyCase{"PadNotInKeys", KQValueClass::Padded, T("ab      "), T("ab"), 0},
        KeyCase{"PadOnlyIsEmpty", KQValueClass::Padded, T("        "), T(""), 0},
        KeyCase{"TabAfterItsBaseWhateverThePad", KQValueClass::Padded, T("ab  "), T("ab\t  "), -1},
        KeyCase{"NoBreakSpaceStaysInKeys", KQValueClass::Padded, T("ab\u00A0"), T("ab   "), 1},
        KeyCase{"LeadingBlankStaysInKeys", KQValueClass::Padded, T(" ab"), T("ab"), -1},
        KeyCase{"PaddedNullFirst", KQValueClass::Padded, KQValue::Null(), T("   "), -1},
        KeyCase{"TextKeepsTrailingBlank", KQValueClass::Text, T("ab "), T("ab"), 1}),
    KQ_PARAM_NAME(KeyCase, name));

// A side that sorts its date-times as texts (SQLite) against one that sorts them as values: a
// text that reads as a moment is compared by its value.
TEST(KeyOrder, DateTimesAgainstTexts)
{
    // SQLite sorts stored date-times as texts, so the merge has to expect text order from that
    // side. Numbers keep their class there, and PostgreSQL and MySQL keep the order by value for
    // date-times.
    EXPECT_EQ(KQKeyOrderClass(KQ_DB_SQLITE, KQValueClass::DateTime), KQValueClass::Text);
    EXPECT_EQ(KQKeyOrderClass(KQ_DB_SQLITE, KQValueClass::Exact), KQValueClass::Exact);
    EXPECT_EQ(KQKeyOrderClass(KQ_DB_POSTGRESQL, KQValueClass::DateTime), KQValueClass::DateTime);
    EXPECT_EQ(KQKeyOrderClass(KQ_DB_MYSQL, KQValueClass::DateTime), KQValueClass::DateTime);
    // The class is fixed when an item is made, so these four stand for two sides that order their
    // date-times differently.
    const KQKeyItem moment = KQMakeKeyItem(T("2024-01-01 10:00:00.500"), KQValueClass::DateTime);
    const KQKeyItem sameText = KQMakeKeyItem(T("2024-01-01 10:00:00.5"), KQValueClass::Text);
    const KQKeyItem laterText = KQMakeKeyItem(T("2024-01-01 10:00:01"), KQValueClass::Text);
    const KQKeyItem word = KQMakeKeyItem(T("garbage"), KQValueClass::Text);
    // As texts the longer ".500" would sort after ".5", and the row would be reported missing on
    // both sides. With one side a moment, the other side's text is read as one too and the two are
    // equal.
    EXPECT_EQ(KQCompareKeyItems(moment, sameText), 0);
    EXPECT_EQ(KQCompareKeyItems(sameText, moment), 0);
    EXPECT_EQ(KQCompareKeyItems(moment, laterText), -1);
    // A text that is no moment cannot be compared by value, so the two are compared by their
    // characters.
    EXPECT_EQ(KQCompareKeyItems(moment, word), -1); // '2' before 'g'
    // Texts among themselves keep their code point order, as SQLite sorts them.
    EXPECT_EQ(KQCompareKeyItems(KQMakeKeyItem(T("10000-01-01"), KQValueClass::Text),
                                KQMakeKeyItem(T("9999-12-31"), KQValueClass::Text)),
              -1);
}

// SQLite sorts the numbers of a column by value before its texts whenever the column's declared
// type keeps numbers, however the driver describes it (DECIMAL(10,2), NUMBER(5) and MONEY come as
// SQL_VARCHAR): such a key orders as an exact one. Columns of text or no affinity keep texts.
TEST(KeyOrder, SqliteDeclaredTypesThatKeepNumbers)
{
    // The names follow SQLite's affinity rules, which look for parts of the name in a fixed order
    // and ignore case. "INT" is looked for first, so "FLOATING POINT" counts as an integer type
    // through the last letters of "POINT". A name with none of the known parts, such as "STRING"
    // or "money", is numeric. BLOB and an empty or blank name convert nothing, so they stay with
    // the text order here.
    const std::pair<const char*, KQValueClass> types[] = {
        {"DECIMAL(10,2)", KQValueClass::Exact},
        {"NUMBER(5)", KQValueClass::Exact},
        {"money", KQValueClass::Exact},
        {"STRING", KQValueClass::Exact}, // no CHAR, CLOB, TEXT or BLOB in it: numeric
        {"UNSIGNED BIG INT", KQValueClass::Exact},
        {"CHARINT", KQValueClass::Exact}, // "INT" decides before "CHAR"
        {"FLOATING POINT", KQValueClass::Exact},
        {"VARCHAR(3)", KQValueClass::Text},
        {"nvarchar(10)", KQValueClass::Text},
        {"CLOB", KQValueClass::Text},
        {"TEXT", KQValueClass::Text},
        {"BLOB", KQValueClass::Text},
        {"", KQValueClass::Text},
        {"  ", KQValueClass::Text},
    };
    for (const auto& [name, expected] : types) {
        SCOPED_TRACE(name);
        const QString type = QString::fromLatin1(name);
        // The class passed in is Text, as the driver's VARCHAR would give it, and the declared
        // name corrects it. The same name changes nothing for PostgreSQL or MySQL, whose drivers'
        // types are taken as they come.
        EXPECT_EQ(KQKeyOrderClass(KQ_DB_SQLITE, KQValueClass::Text, type), expected);
        EXPECT_EQ(KQKeyOrderClass(KQ_DB_POSTGRESQL, KQValueClass::Text, type), KQValueClass::Text);
        EXPECT_EQ(KQKeyOrderClass(KQ_DB_MYSQL, KQValueClass::Text, type), KQValueClass::Text);
        // Other classes keep their own order.
        EXPECT_EQ(KQKeyOrderClass(KQ_DB_SQLITE, KQValueClass::Padded, type), KQValueClass::Padded);
        // The correction applies to the Text class alone: a Padded or Binary key keeps its order
        // even under a name like "DECIMAL(10,2)".
        EXPECT_EQ(KQKeyOrderClass(KQ_DB_SQLITE, KQValueClass::Binary, type), KQValueClass::Binary);
    }
}

TEST(KeyOrder, QueryKeysComparedColumnByColumn)
{
    // Both rows give "123" when their keys are joined, 1 and 23 against 12 and 3, so a comparison
    // of joined keys would call different rows equal. Column by column, 1 against 12 decides at
    // once.
    const std::vector<KQValue> left{T("1"), T("23"), T("x")};
    const std::vector<KQValue> right{T("12"), T("3"), T("x")};
    const std::vector<int> keys{0, 1};
    // There is one list of classes for each side, with an entry for each key column. Without the
    // argument the keys are compared as texts.
    KQKeyClasses classes{{KQValueClass::Exact, KQValueClass::Exact},
                         {KQValueClass::Exact, KQValueClass::Exact}};
    EXPECT_EQ(KQCompareResultRows(&left, &right, &keys, &keys, &classes), -1);
    EXPECT_EQ(KQCompareResultRows(&left, &right, &keys, &keys), -1); // as texts "1" < "12"
    // The key text joins the values without a separator, so it does not identify a row and must
    // not replace the comparison by column.
    EXPECT_EQ(KQGetRowKeyText(left, keys), QStringLiteral("123"));
}

TEST(KeyOrder, ShorterKeyListComparesEmptyTexts)
{
    // The two lists differ in length on purpose: the left side has one key column, the right side
    // two. The left row's second value "x" is in no key list and must not take part.
    KQOrderByList one, two;
    one.Add(QStringLiteral("a"), 0);
    two.Add(QStringLiteral("a"), 0);
    two.Add(QStringLiteral("b"), 1);
    const std::vector<KQValue> left{T("1"), T("x")};
    const std::vector<KQValue> right{T("1"), T("")};
    // The missing left key counts as an empty text, which equals the right side's "". Against "a"
    // below it is smaller, hence -1.
    EXPECT_EQ(KQCompareRowKeys(&left, &right, &one, &two), 0);
    const std::vector<KQValue> right2{T("1"), T("a")};
    EXPECT_EQ(KQCompareRowKeys(&left, &right2, &one, &two), -1);
    // A missing row gives 0 and not an order, so a caller has to tell "equal" from "no row" before
    // it relies on the result.
    EXPECT_EQ(KQCompareRowKeys(&left, nullptr, &one, &two), 0);
}

TEST(KeyOrder, GuardRefusesASmallerKeyAndPassesEqualOnes)
{
    // The guard remembers the last key it passed, so the calls below build on each other and one
    // guard serves one side of one read.
    KQRowOrderGuard guard(QStringLiteral("left"));
    QString error;
    // Exact class, so the guard compares numbers; as texts a step from 9 to 10 would look like a
    // step back.
    auto key = [](const char* v) { return KQRowKey{KQMakeKeyItem(T(v), KQValueClass::Exact)}; };
    EXPECT_TRUE(guard.Check(key("1"), 1, &error));
    EXPECT_TRUE(guard.Check(key("2"), 2, &error));
    // An equal key is accepted, since key columns need not be unique; a key smaller than the one
    // before is refused.
    EXPECT_TRUE(guard.Check(key("2"), 3, &error));
    // Key 1 after key 2 breaks the order. A merge that went on from here would pair the wrong
    // rows, so the text names the side given to the constructor and the row number given to the
    // check.
    EXPECT_FALSE(guard.Check(key("1"), 4, &error));
    EXPECT_EQ(error,
              QStringLiteral("The rows of the left side came back out of key order at row 4."));
}

// ---- Value comparison ---------------------------------------------------------------------

struct ValueCase
{
    const char* name;
    KQValue left;
    KQValue right;
    // The options of a case in packed form; KQUnpackDataMask spreads the bits over the option
    // fields.
    std::uint32_t dataMask;
    // Only equality is stated: the sign for unequal values is not part of these cases.
    bool equal;
};

class ValueEquality : public testing::TestWithParam<ValueCase>
{
};

TEST_P(ValueEquality, UnderTheDataMask)
{
    const ValueCase& c = GetParam();
    KQComparisonOptions o;
    KQUnpackDataMask(c.dataMask, &o);
    // Set after the unpacking, so the cases do not depend on which boolean texts the mask or the
    // defaults leave behind.
    o.szTrueText = QStringLiteral("1");
    o.szFalseText = QStringLiteral("0");
    // Null column descriptions leave the comparison with the texts alone. In that case number
    // texts are compared as numbers, so "12.500000" equals "12.5".
    EXPECT_EQ(KQCompareValueTexts(c.left, c.right, nullptr, nullptr, o) == 0, c.equal);
    EXPECT_EQ(KQCompareValueTexts(c.right, c.left, nullptr, nullptr, o) == 0, c.equal);
}

// The bits must agree with what KQUnpackDataMask reads. Bit 0 makes the comparison stricter, as
// case counts once it is set, whereas the others loosen it: they trim a side, cut a time or let a
// null equal an empty text. Mask 0 therefore ignores case but keeps blanks, fractions and nulls
// apart.
constexpr std::uint32_t kCase = 1u << 0;
constexpr std::uint32_t kLead = 1u << 4;
constexpr std::uint32_t kTrail = 1u << 5;
constexpr std::uint32_t kNoMs = 1u << 6;
constexpr std::uint32_t kNoSec = 1u << 7;
constexpr std::uint32_t kNullEmpty = 1u << 8;

// Without descriptions, 64-bit integers and short decimals are compared by value, but
// "100000000000000000001" and the same with ".0" are too long for that and differ as texts.
// Trimming takes a leading tab as well as a blank. Ignoring seconds also drops the fraction, so
// 05.123 equals 59.000, while the minutes still count. The display texts "[Null]" and "[Binary]"
// are ordinary texts: a null does not match the first, nor a binary value the second.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueEquality,
    testing::Values(
        ValueCase{"CaseIgnored", T("abc"), T("ABC"), 0, true},
        ValueCase{"CaseSensitive", T("abc"), T("ABC"), kCase, false},
        ValueCase{"NumbersByValue", T("12.500000"), T("12.5"), 0, true},
        ValueCase{"BigIntegersDiffer", T("9007199254740993"), T("9007199254740992"), 0, false},
        ValueCase{"NumericTenthsDiffer", T("0.1234567891"), T("0.1234567892"), 0, false},
        ValueCase{"TwentyOneDigitsAsText", T("100000000000000000001"), T("100000000000000000001.0"),
                  0, false},
        ValueCase{"HexIsNotANumber", T("0x10"), T("16"), 0, false},
        ValueCase{"NanIsText", T("nan"), T("NaN"), 0, true},
        ValueCase{"NanCaseSensitive", T("nan"), T("NaN"), kCase, false},
        ValueCase{"NullAgainstEmpty", KQValue::Null(), T(""), 0, false},
        ValueCase{"NullEqualsEmptyWithBit8", KQValue::Null(), T(""), kNullEmpty, true},
        ValueCase{"NullAgainstText", KQValue::Null(), T("x"), kNullEmpty, false},
        ValueCase{"NullMarkerTextIsNotNull", KQValue::Null(), T("[Null]"), kNullEmpty, false},
        ValueCase{"NullsEqual", KQValue::Null(), KQValue::Null(), 0, true},
        ValueCase{"LeadingTabTrimmed", T("\tabc"), T("abc"), kLead, true},
        ValueCase{"LeadingBlankTrimmed", T(" abc"), T("abc"), kLead, true},
        ValueCase{"LeadingBlankKept", T(" abc"), T("abc"), kTrail, false},
        ValueCase{"TrailingBlankTrimmed", T("abc "), T("abc"), kTrail, true},
        ValueCase{"BytesEqual", KQValue::Binary(QByteArray("\x00\xAB", 2)),
                  KQValue::Binary(QByteArray("\x00\xAB", 2)), 0, true},
        ValueCase{"BytesDiffer", KQValue::Binary(QByteArray("\x00\xAB", 2)),
                  KQValue::Binary(QByteArray("\x00\xAC", 2)), 0, false},
        ValueCase{"EmptyBytesNotNull", KQValue::Binary(QByteArray("")), KQValue::Null(), 0, false},
        ValueCase{"BinaryMarkerTextNotAWildcard", KQValue::Binary(QByteArray("\x01", 1)),
                  T("[Binary]"), 0, false},
        ValueCase{"MillisecondsCount", T("2024-01-01 03:04:05.123456"),
                  T("2024-01-01 03:04:05.000"), 0, false},
        ValueCase{"MillisecondsIgnored", T("2024-01-01 03:04:05.123456"),
                  T("2024-01-01 03:04:05.000"), kNoMs, true},
        ValueCase{"SecondsIgnored", T("2024-01-01 03:04:05.123"), T("2024-01-01 03:04:59.000"),
                  kNoSec, true},
        ValueCase{"MinutesStillCount", T("2024-01-01 03:04:05.123"), T("2024-01-01 03:05:05.123"),
                  kNoSec | kNoMs, false},
        ValueCase{"PointZeroText", T(".000 abc"), T("0"), 0, false}),
    KQ_PARAM_NAME(ValueCase, name));

// Number texts of two character columns are texts ('1' and '01' differ); against a number
// column, without descriptions, or in a SQLite column whose declared type keeps numbers (its
// driver calls it VARCHAR), they are numbers.
TEST(ValueComparison, NumberTextsOfCharacterColumns)
{
    // The type code and the declared name are both set because the rule reads both: the code alone
    // cannot tell a plain VARCHAR from a SQLite DECIMAL column reported as one.
    auto column = [](int sqlType, const char* typeName) {
        KQOrigColumn c;
        c.sqlType = static_cast<std::int16_t>(sqlType);
        c.typeName = QString::fromLatin1(typeName);
        return c;
    };
    // The empty name counts as a SQLite column without a declared type, which keeps numbers as
    // stored, so its number texts are compared as numbers. The key order treats the same empty
    // name differently and stays with texts.
    const KQOrigColumn varchar = column(SQL_VARCHAR, "varchar"),
                       text = column(SQL_WLONGVARCHAR, "text"),
                       bpchar = column(SQL_CHAR, "bpchar"),
                       integer = column(SQL_INTEGER, "int4"),
                       sqliteDecimal = column(SQL_VARCHAR, "DECIMAL(10,2)"),
                       sqliteUntyped = column(SQL_VARCHAR, "");
    // "1" and "01" are unequal between two character columns and equal as soon as one side is an
    // integer column, has no description or has a type name that keeps numbers. "1       " against
    // "01" shows that cutting the pad of a CHAR value does not turn it into a number.
    const struct
    {
        const char* name;
        const KQOrigColumn *left, *right;
        const char *leftText, *rightText;
        bool equal;
    } cases[] = {
        {"VarcharLeadingZero", &varchar, &varchar, "1", "01", false},
        {"TextAgainstVarcharDecimals", &text, &varchar, "1.0", "1", false},
        {"PaddedCharLeadingZero", &bpchar, &varchar, "1       ", "01", false},
        {"SameDigits", &varchar, &text, "12", "12", true},
        {"IntegerAgainstVarchar", &integer, &varchar, "1", "01", true},
        {"SqliteDecimalKeepsNumbers", &sqliteDecimal, &varchar, "1.00", "1", true},
        {"SqliteUntypedKeepsNumbers", &sqliteUntyped, &varchar, "1", "01", true},
        {"NoDescription", nullptr, &varchar, "1", "01", true},
    };
    const KQComparisonOptions o;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KQValue l = T(c.leftText), r = T(c.rightText);
        EXPECT_EQ(KQCompareValueTexts(l, r, c.left, c.right, o) == 0, c.equal);
        // The columns are swapped together with the values; swapping the values alone would test
        // another pair of types.
        EXPECT_EQ(KQCompareValueTexts(r, l, c.right, c.left, o) == 0, c.equal);
    }
}

TEST(ValueComparison, BitColumnsAsBooleans)
{
    // The type names stay empty here; what matters is that one side is a BIT column, which makes
    // the comparison try both values as booleans first.
    KQOrigColumn bit, numeric, text;
    bit.sqlType = SQL_BIT;
    numeric.sqlType = SQL_NUMERIC;
    text.sqlType = SQL_VARCHAR;
    KQComparisonOptions o;
    // The boolean texts may be conditions as well as plain words: with ">0" the number 5 is true
    // and equals a bit of 1.
    o.szTrueText = QStringLiteral(">0");
    o.szFalseText = QStringLiteral("0");
    EXPECT_EQ(KQCompareValueTexts(T("1"), T("5"), &bit, &numeric, o), 0);
    o.szFalseText = QStringLiteral("<0");
    // -1 meets "<0" and is false, so a true bit against it gives 1: true sorts after false.
    EXPECT_EQ(KQCompareValueTexts(T("1"), T("-1"), &bit, &numeric, o), 1);
    // "maybe" is no boolean: the texts are compared.
    o.szTrueText = QStringLiteral("1");
    o.szFalseText = QStringLiteral("0");
    EXPECT_NE(KQCompareValueTexts(T("Y"), T("maybe"), &bit, &text, o), 0);
    // Texts of a BIT column that are no bit letters (SQLite keeps what is stored) are texts.
    EXPECT_EQ(KQCompareValueTexts(T("T"), T("1"), &bit, &bit, o), 0);
    // Case does not matter for the letters: "n" is false like "0", just as "T" is true like "1".
    EXPECT_EQ(KQCompareValueTexts(T("n"), T("0"), &bit, &bit, o), 0);
    // If texts that are no bit letters were folded into true or false, 2 and -1 could become
    // equal. They are compared as they are stored, so "yes" is not 1 either.
    EXPECT_NE(KQCompareValueTexts(T("2"), T("-1"), &bit, &bit, o), 0);
    EXPECT_NE(KQCompareValueTexts(T("2"), T("0"), &bit, &bit, o), 0);
    EXPECT_NE(KQCompareValueTexts(T("yes"), T("1"), &bit, &bit, o), 0);
    // 3 is the answer for a text that is neither true nor false. The options still hold "1" and
    // "0" at this point, and "yes" matches neither; the calls below name YES and NO themselves and
    // accept them in lower case.
    EXPECT_EQ(KQGetBooleanValue(QStringLiteral("yes"), 1, o), 3);
    EXPECT_EQ(
        KQRecognizeBoolean(QStringLiteral("yes"), QStringLiteral("YES"), QStringLiteral("NO")), 1);
    EXPECT_EQ(KQRecognizeBoolean(QStringLiteral("no"), QStringLiteral("YES"), QStringLiteral("NO")),
              0);
    EXPECT_EQ(KQRecognizeBoolean(QStringLiteral("x"), QStringLiteral("YES"), QStringLiteral("NO")),
              3);
}

// An approximate key against an exact one compares as two doubles, as the values do.
TEST(KeyOrder, ApproximateAgainstExactKeys)
{
    // The result is for the floating key against the exact one; the reverse call has to give its
    // negative.
    struct Case
    {
        const char* floating;
        const char* exact;
        int expected;
    };
    // The exact text is rounded to a double before the comparison: 0.300000000000000044 is nearest
    // to the double written 0.30000000000000004, so they are equal, and 9007199254740993 rounds to
    // 9007199254740992. Two different exact keys can thus both equal one floating key. NaN sorts
    // after the numbers, even after one of 23 digits.
    const Case cases[] = {
        {"0.30000000000000004", "0.300000000000000044", 0},
        {"0.3", "0.300000000000000044", -1},
        {"1e300", "5", 1},
        {"9007199254740992", "9007199254740993", 0},
        {"NaN", "99999999999999999999999", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.floating);
        const KQKeyItem f = KQMakeKeyItem(T(c.floating), KQValueClass::Floating);
        const KQKeyItem e = KQMakeKeyItem(T(c.exact), KQValueClass::Exact);
        EXPECT_EQ(KQCompareKeyItems(f, e), c.expected);
        EXPECT_EQ(KQCompareKeyItems(e, f), -c.expected);
    }
}

// Numbers of columns described as numbers are compared by the columns' classes; text columns
// keep the rule for number texts.
struct DescribedCase
{
    const char* name;
    int leftType;
    int rightType;
    const char* left;
    const char* right;
    bool equal;
};

class DescribedNumbers : public testing::TestWithParam<DescribedCase>
{
};

TEST_P(DescribedNumbers, ByColumnClass)
{
    const DescribedCase& c = GetParam();
    // Only the type codes are set, and the names stay empty. That is why VARCHAR columns still
    // compare "12.5" and "12.50" as numbers in these cases: an empty name counts as a type that
    // keeps numbers.
    KQOrigColumn left, right;
    left.sqlType = static_cast<std::int16_t>(c.leftType);
    right.sqlType = static_cast<std::int16_t>(c.rightType);
    // The defaults ignore case, as the equal "abc" and "ABC" in WordsInDoubleColumns show.
    KQComparisonOptions o;
    EXPECT_EQ(KQCompareValueTexts(T(c.left), T(c.right), &left, &right, o) == 0, c.equal);
    EXPECT_EQ(KQCompareValueTexts(T(c.right), T(c.left), &right, &left, o) == 0, c.equal);
}

// Two exact columns compare as decimals of any length here, so "100000000000000000000.5" equals
// the same with ".50". Once one side is approximate, both are rounded to doubles, and BIGINT
// 9007199254740993 equals DOUBLE 9007199254740992. With a text column on either side the rule for
// number texts applies, and the same long decimals differ. Words in number columns fall back to a
// text comparison, so "abc" does not pass for 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescribedNumbers,
    testing::Values(
        DescribedCase{"LongExactScales", SQL_NUMERIC, SQL_NUMERIC, "100000000000000000000.5",
                      "100000000000000000000.50", true},
        DescribedCase{"LongExactDiffer", SQL_NUMERIC, SQL_DECIMAL, "100000000000000000000.5",
                      "100000000000000000000.6", false},
        DescribedCase{"WideScales", SQL_NUMERIC, SQL_DECIMAL, "123456789012.5000000000",
                      "123456789012.5000", true},
        DescribedCase{"ThirtyDigitsApartInTheLast", SQL_DECIMAL, SQL_DECIMAL,
                      "12345678901234567890.0000000001", "12345678901234567890.0000000002", false},
        DescribedCase{"IntegerAgainstDecimal", SQL_INTEGER, SQL_NUMERIC, "5", "5.000", true},
        DescribedCase{"BigIntegersStayExact", SQL_BIGINT, SQL_BIGINT, "9007199254740993",
                      "9007199254740992", false},
        DescribedCase{"DoubleAgainstNumericOneDouble", SQL_DOUBLE, SQL_NUMERIC,
                      "0.30000000000000004", "0.300000000000000044", true},
        DescribedCase{"DoubleAgainstNumericTwoDoubles", SQL_DOUBLE, SQL_NUMERIC, "0.3",
                      "0.300000000000000044", false},
        DescribedCase{"BigIntegerAgainstDouble", SQL_BIGINT, SQL_DOUBLE, "9007199254740993",
                      "9007199254740992", true},
        DescribedCase{"RealAgainstDouble", SQL_REAL, SQL_DOUBLE, "1e300", "1.0E+300", true},
        DescribedCase{"FloatsDiffer", SQL_FLOAT, SQL_FLOAT, "0.1", "0.10000000000000002", false},
        DescribedCase{"NanInDoubles", SQL_DOUBLE, SQL_DOUBLE, "NaN", "nan", true},
        DescribedCase{"WordsInDoubleColumns", SQL_DOUBLE, SQL_DOUBLE, "abc", "ABC", true},
        DescribedCase{"WordAgainstNumber", SQL_DOUBLE, SQL_NUMERIC, "abc", "0", false},
        DescribedCase{"TextColumnsNumberTexts", SQL_VARCHAR, SQL_VARCHAR, "12.5", "12.50", true},
        DescribedCase{"TextColumnsLongTexts", SQL_VARCHAR, SQL_VARCHAR, "100000000000000000000.5",
                      "100000000000000000000.50", false},
        DescribedCase{"TextAgainstNumeric", SQL_WVARCHAR, SQL_NUMERIC, "100000000000000000000.5",
                      "100000000000000000000.50", false},
        DescribedCase{"TextAgainstDouble", SQL_VARCHAR, SQL_DOUBLE, "0.30000000000000004",
                      "0.300000000000000044", false}),
    KQ_PARAM_NAME(DescribedCase, name));

// Values of described columns: a fixed-length character column's value without its pad blanks
// (U+0020 only), and date-times by moment, zero dates included.
struct DescribedValueCase
{
    const char* name;
    int leftType;
    int rightType;
    KQValue left;
    KQValue right;
    // Most cases set the case bit, so that an equal result comes from the pad or the moment and
    // not from ignored case.
    std::uint32_t dataMask;
    bool equal;
};

class DescribedValues : public testing::TestWithParam<DescribedValueCase>
{
};

TEST_P(DescribedValues, ByColumnType)
{
    const DescribedValueCase& c = GetParam();
    KQOrigColumn left, right;
    left.sqlType = static_cast<std::int16_t>(c.leftType);
    right.sqlType = static_cast<std::int16_t>(c.rightType);
    KQComparisonOptions o;
    KQUnpackDataMask(c.dataMask, &o);
    EXPECT_EQ(KQCompareValueTexts(c.left, c.right, &left, &right, o) == 0, c.equal);
    EXPECT_EQ(KQCompareValueTexts(c.right, c.left, &right, &left, o) == 0, c.equal);
    // The order is a consistent one: the reverse comparison answers the opposite sign.
    const auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    // The results are reduced to their signs because this comparison is held to a direction here,
    // not to exact values of -1 and 1.
    EXPECT_EQ(sign(KQCompareValueTexts(c.left, c.right, &left, &right, o)),
              -sign(KQCompareValueTexts(c.right, c.left, &right, &left, o)));
}

constexpr int kStamp = SQL_TYPE_TIMESTAMP;
constexpr int kDate = SQL_TYPE_DATE;

// The pad is cut by each column's own type: CHAR "ab   " equals VARCHAR "ab", but VARCHAR "ab "
// keeps its blank and differs from CHAR "ab". A pad-only value becomes empty, so it equals a null
// only under bit 8, and a zero date does not equal a null even then. With a date-time column on
// one side, both texts are read as moments: a date equals its midnight, and .5 equals .500000. Two
// VARCHAR columns are not read that way, and the form with a "T" stays a text.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescribedValues,
    testing::Values(
        DescribedValueCase{"CharPad", SQL_CHAR, SQL_CHAR, T("ab      "), T("ab"), kCase, true},
        DescribedValueCase{"WideCharPad", SQL_WCHAR, SQL_CHAR, T("ab   "), T("ab"), kCase, true},
        DescribedValueCase{"EmptyAgainstBlank", SQL_CHAR, SQL_CHAR, T(""), T(" "), kCase, true},
        DescribedValueCase{"PadOnlyAgainstEmpty", SQL_WCHAR, SQL_WCHAR, T("          "), T(""),
                           kCase, true},
        DescribedValueCase{"LeadingBlankStays", SQL_CHAR, SQL_CHAR, T(" ab"), T("ab"), kCase,
                           false},
        DescribedValueCase{"TrailingTabStays", SQL_CHAR, SQL_CHAR, T("ab\t"), T("ab"), kCase,
                           false},
        DescribedValueCase{"TabThenPad", SQL_CHAR, SQL_CHAR, T("ab\t    "), T("ab\t"), kCase, true},
        DescribedValueCase{"NoBreakSpaceStays", SQL_CHAR, SQL_CHAR, T("ab\u00A0"), T("ab"), kCase,
                           false},
        DescribedValueCase{"CaseStillByTheMask", SQL_CHAR, SQL_CHAR, T("AB   "), T("ab"), 0, true},
        DescribedValueCase{"CaseSensitive", SQL_CHAR, SQL_CHAR, T("AB   "), T("ab"), kCase, false},
        DescribedValueCase{"CharPadAgainstVarchar", SQL_CHAR, SQL_VARCHAR, T("ab        "), T("ab"),
                           kCase, true},
        DescribedValueCase{"VarcharTrailingBlankStays", SQL_CHAR, SQL_VARCHAR, T("ab"), T("ab "),
                           kCase, false},
        DescribedValueCase{"VarcharsKeepTheirBlanks", SQL_VARCHAR, SQL_WVARCHAR, T("ab "), T("ab"),
                           kCase, false},
        DescribedValueCase{"VarcharBlankByTheTrimOption", SQL_VARCHAR, SQL_VARCHAR, T("ab "),
                           T("ab"), kCase | kTrail, true},
        DescribedValueCase{"NullAgainstEmptyChar", SQL_CHAR, SQL_CHAR, KQValue::Null(), T(""),
                           kCase, false},
        DescribedValueCase{"NullAgainstPadOnly", SQL_CHAR, SQL_CHAR, KQValue::Null(), T("    "),
                           kCase, false},
        DescribedValueCase{"NullEqualsPadOnlyWithBit8", SQL_CHAR, SQL_CHAR, KQValue::Null(),
                           T("    "), kCase | kNullEmpty, true},
        DescribedValueCase{"NumberInChar", SQL_CHAR, SQL_NUMERIC, T("12.50   "), T("12.5"), kCase,
                           true},
        DescribedValueCase{"ZeroDateTimeAgainstItsText", kStamp, SQL_VARCHAR,
                           T("0000-00-00 00:00:00.000000"), T("0000-00-00 00:00:00"), kCase, true},
        DescribedValueCase{"ZeroDateTimesWhateverTheFraction", kStamp, kStamp,
                           T("0000-00-00 00:00:00.000"), T("0000-00-00 00:00:00.000000"), kCase,
                           true},
        DescribedValueCase{"ZeroDateAgainstNull", kDate, kDate, T("0000-00-00"), KQValue::Null(),
                           kCase | kNullEmpty, false},
        DescribedValueCase{"ZeroDateAgainstARealDate", kDate, SQL_VARCHAR, T("0000-00-00"),
                           T("0001-01-01"), kCase, false},
        DescribedValueCase{"ZeroDayAgainstItsText", kDate, SQL_VARCHAR, T("2024-02-00"),
                           T("2024-02-00"), kCase, true},
        DescribedValueCase{"ZeroDayAgainstTheFirst", kDate, kDate, T("2024-02-00"), T("2024-02-01"),
                           kCase, false},
        DescribedValueCase{"DateAgainstItsMidnight", kDate, kStamp, T("2024-01-01"),
                           T("2024-01-01 00:00:00.000"), kCase, true},
        DescribedValueCase{"FractionsByValue", kStamp, SQL_VARCHAR, T("2024-01-01 10:00:00.5"),
                           T("2024-01-01 10:00:00.500000"), kCase, true},
        DescribedValueCase{"FractionsDiffer", kStamp, kStamp, T("2024-01-01 10:00:00.5"),
                           T("2024-01-01 10:00:00.5001"), kCase, false},
        DescribedValueCase{"MillisecondsIgnoredThenByValue", kStamp, SQL_VARCHAR,
                           T("2024-01-01 03:04:05.123456"), T("2024-01-01 03:04:05"), kCase | kNoMs,
                           true},
        DescribedValueCase{"TimeIsNoZeroDate", SQL_TYPE_TIME, kDate, T("00:00:00"), T("0000-00-00"),
                           kCase, false},
        DescribedValueCase{"OtherFormsStayTexts", kStamp, SQL_VARCHAR, T("2024-01-01 10:00:00"),
                           T("2024-01-01T10:00:00"), kCase, false},
        DescribedValueCase{"TextColumnsCompareTexts", SQL_VARCHAR, SQL_VARCHAR, T("2024-01-01"),
                           T("2024-01-01 00:00:00"), kCase, false}),
    KQ_PARAM_NAME(DescribedValueCase, name));

TEST(ValueText, PaddedTypes)
{
    // Order and value classes differ for fixed-length characters: the pad matters when keys are
    // sorted and compared, not when a value is transferred. Padded and Text keys can be matched
    // with each other, Padded and Exact ones cannot.
    EXPECT_EQ(KQGetOrderClass(SQL_CHAR), KQValueClass::Padded);
    EXPECT_EQ(KQGetOrderClass(SQL_WCHAR), KQValueClass::Padded);
    EXPECT_EQ(KQGetOrderClass(SQL_VARCHAR), KQValueClass::Text);
    EXPECT_EQ(KQGetOrderClass(SQL_INTEGER), KQValueClass::Exact);
    EXPECT_EQ(KQGetValueClass(SQL_CHAR), KQValueClass::Text); // read and written as text
    EXPECT_TRUE(KQValueClassesCompatible(KQValueClass::Padded, KQValueClass::Text));
    EXPECT_FALSE(KQValueClassesCompatible(KQValueClass::Padded, KQValueClass::Exact));
    // The SQLite driver describes CHAR(n) as VARCHAR with the declared name.
    const std::pair<const char*, bool> names[] = {
        {"CHAR(8)", true},
        {"char", true},
        {"CHARACTER(20)", true},
        {"nchar(55)", true},
        {"NATIONAL CHARACTER(2)", true},
        {"NATIVE CHARACTER (70)", true},
        {"VARCHAR(10)", false},
        {"CHARACTER VARYING(10)", false},
        {"VARYING CHARACTER(255)", false},
        {"NVARCHAR(4)", false},
        {"TEXT", false},
        {"CHAR(8", false},
    };
    // The whole name has to fit. "CHAR(8" lacks its closing bracket, and a "VARYING" before or
    // after "CHARACTER" means a variable length; a blank before the bracket is accepted, as is any
    // case.
    for (const auto& [name, fixed] : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(KQIsPaddedTextColumn(SQL_VARCHAR, QString::fromLatin1(name)), fixed);
        EXPECT_EQ(KQIsPaddedTextColumn(SQL_WVARCHAR, QString::fromLatin1(name)), fixed);
        // The declared name counts only where the driver reports a plain variable-length text. An
        // integer or long text column is not padded even if it is called "CHAR(8)".
        EXPECT_FALSE(KQIsPaddedTextColumn(SQL_INTEGER, QString::fromLatin1(name)));
        EXPECT_FALSE(KQIsPaddedTextColumn(SQL_LONGVARCHAR, QString::fromLatin1(name)));
    }
    // For the fixed-length type codes the code is enough, and the name may be anything or empty.
    EXPECT_TRUE(KQIsPaddedTextColumn(SQL_CHAR, u"bpchar"));
    EXPECT_TRUE(KQIsPaddedTextColumn(SQL_WCHAR, u""));
    // The cut stops at the first trailing character that is not U+0020. The tab therefore stays,
    // and the blank before the tab with it.
    EXPECT_EQ(KQCutPadBlanks(u"a b \t  "), QStringLiteral("a b \t"));
    EXPECT_EQ(KQCutPadBlanks(u"   "), QString());
}

TEST(RowComparison, DataRows)
{
    // KQCompareDataRows takes no options and uses the current ones, which all tests in the process
    // share. They are saved here and put back in the last line, or later tests would run without
    // case. The checks between are of the EXPECT kind, which do not leave the test early and so
    // cannot skip that line.
    KQComparisonOptions saved = KQCurrentComparisonOptions();
    KQComparisonOptions o = saved;
    o.nDataCaseSensitive = 0;
    KQSetCurrentComparisonOptions(o);
    KQOrderByList keys;
    // Column 0 is the key on both sides; the columns after it are compared as values.
    keys.Add(QStringLiteral("k"), 0);
    const std::vector<KQValue> a{T("abc"), T("x")};
    const std::vector<KQValue> b{T("ABC"), T("x")};
    const std::vector<KQValue> c{T("abc"), T("X")};
    const std::vector<KQValue> d{T("abc"), T("y")};
    const std::vector<KQValue> e{T("abc"), T("x"), T("z")};
    // The answer is 1 when the keys differ, 2 when the keys match but a value differs, and 0 for
    // equal rows. The option to ignore case does not reach the keys, since both servers sort "ABC"
    // and "abc" as different keys.
    EXPECT_EQ(KQCompareDataRows(&a, &b, &keys, &keys), 1); // keys keep case
    EXPECT_EQ(KQCompareDataRows(&a, &c, &keys, &keys), 0); // values do not
    EXPECT_EQ(KQCompareDataRows(&a, &d, &keys, &keys), 2);
    // Rows of different width differ, even though the columns they share are equal.
    EXPECT_EQ(KQCompareDataRows(&a, &e, &keys, &keys), 2);
    KQSetCurrentComparisonOptions(saved);
}

// ---- List headers ------------------------------------------------------------------------

TEST(ListHeaders, ColumnPairs)
{
    // The left list has three columns and the right two, so the result has to cover the longer
    // list, and its third pair has no right-hand column at all.
    KQItemListModel left, right, pairs;
    left.InsertColumn(0, QStringLiteral("id"));
    left.InsertColumn(1, QStringLiteral("name"));
    // A column without a caption is shown as '___', the same as a missing one, so the last pair
    // reads '___' on both sides.
    left.InsertColumn(2, QString());
    right.InsertColumn(0, QStringLiteral("ID"));
    // The caption is longer than the 255 characters kept of a name, so the expected pair below
    // holds exactly 255 of the 300.
    right.InsertColumn(1, QString(300, QLatin1Char('x')));
    // This column has to vanish: the function rebuilds the target list, and a leftover would make
    // the count 5.
    pairs.InsertColumn(0, QStringLiteral("stale"));
    KQListFillColumnPairs(&left, &right, &pairs);
    // Four columns are one with an empty caption in front and three pairs. The check ends the test
    // on a mismatch because the captions below are read by index.
    ASSERT_EQ(pairs.GetColumnCount(), 4);
    EXPECT_EQ(pairs.GetColumnCaption(0), QString());
    EXPECT_EQ(pairs.GetColumnCaption(1), QStringLiteral("'id' | 'ID'"));
    EXPECT_EQ(pairs.GetColumnCaption(2),
              QStringLiteral("'name' | '") + QString(255, QLatin1Char('x')) + QLatin1Char('\''));
    EXPECT_EQ(pairs.GetColumnCaption(3), QStringLiteral("'___' | '___'"));
    EXPECT_EQ(KQGetListColumnName(&left, 1), QStringLiteral("name"));
    // The left list has the indexes 0 to 2, so 3 and -1 lie just outside. Both give an empty name,
    // as does a missing list.
    EXPECT_EQ(KQGetListColumnName(&left, 3), QString());
    EXPECT_EQ(KQGetListColumnName(&left, -1), QString());
    EXPECT_EQ(KQGetListColumnName(nullptr, 0), QString());
    // A missing right list counts as one without columns. Filling the same target again still
    // gives four columns, so a refill does not add to the old ones.
    KQListFillColumnPairs(&left, nullptr, &pairs);
    EXPECT_EQ(pairs.GetColumnCount(), 4);
}

// ---- SELECT builder -----------------------------------------------------------------------

struct BuilderFixture
{
    // The table keeps a pointer to this connection, so both live in one object. A copied or moved
    // fixture would still point at the connection of the first one; the tests construct each
    // fixture in place.
    KQConnection conn;
    KQTableInfo table;
    BuilderFixture(int dbType, const char* start, const char* end, const char* name = "T")
    {
        conn.m_dbType = dbType;
        conn.m_startDelimiter = QString::fromUtf8(start);
        conn.m_endDelimiter = QString::fromUtf8(end);
        // Without an owner the FROM clause names the table alone, as the expected texts below have
        // it.
        conn.m_owner.clear();
        table.m_connection = &conn;
        table.m_kind = 7;
        table.m_name = QString::fromUtf8(name);
    }
    // A disabled field is still added to the table, so the tests can check that the builder leaves
    // it out of the column list.
    void Field(const char* name, bool enabled = true)
    {
        KQTableField f;
        f.name = QString::fromUtf8(name);
        f.enabled = enabled ? 1 : 0;
        table.AddField(f);
    }
};

TEST(SelectBuilder, FieldsDelimitersAndNames)
{
    // The statements are compared as whole texts, so the line breaks and the blanks before them
    // are part of what is fixed here. The disabled "name" field must not leave a second comma
    // behind.
    BuilderFixture sq(KQ_DB_SQLSERVER, "[", "]");
    sq.Field("id");
    sq.Field("name", false);
    sq.Field("qty");
    KQOrderByList none;
    EXPECT_EQ(KQBuildTableSelect(&sq.table, &none, nullptr, nullptr),
              QStringLiteral("SELECT \r\n[id], [qty] \r\nFROM \r\n[T]"));

    // A delimiter inside a name is doubled, or the quoted name would end early: we"ird is written
    // "we""ird". The row identifiers are quoted in the same way and come before the fields.
    BuilderFixture pg(KQ_DB_POSTGRESQL, "\"", "\"", "we\"ird");
    pg.Field("a\"b");
    const QStringList ids{QStringLiteral("ctid")};
    EXPECT_EQ(KQBuildTableSelect(&pg.table, &none, &ids, nullptr),
              QStringLiteral("SELECT \r\n\"ctid\", \"a\"\"b\" \r\nFROM \r\n\"we\"\"ird\""));

    BuilderFixture my(KQ_DB_MYSQL, "`", "`");
    my.Field("x`y");
    EXPECT_EQ(KQBuildTableSelect(&my.table, &none, nullptr, nullptr),
              QStringLiteral("SELECT \r\n`x``y` \r\nFROM \r\n`T`"));

    // With brackets it is the closing one that has to be doubled, since that one would end the
    // name: a]b becomes [a]]b].
    BuilderFixture br(KQ_DB_SQLSERVER, "[", "]");
    br.Field("a]b");
    EXPECT_EQ(KQBuildTableSelect(&br.table, &none, nullptr, nullptr),
              QStringLiteral("SELECT \r\n[a]]b] \r\nFROM \r\n[T]"));

    // A view's column named with a dot is one name.
    BuilderFixture view(KQ_DB_POSTGRESQL, "\"", "\"");
    view.table.m_kind = 8;
    view.Field("t.c");
    EXPECT_EQ(KQBuildTableSelect(&view.table, &none, nullptr, nullptr),
              QStringLiteral("SELECT \r\n\"t.c\" \r\nFROM \r\n\"T\""));

    BuilderFixture off(KQ_DB_SQLITE, "\"", "\"");
    // With no field switched on there is nothing to select, and the builder returns an empty text
    // instead of a broken statement. A null order list in the next check is refused likewise,
    // whereas an empty list just means no ORDER BY.
    off.Field("a", false);
    EXPECT_TRUE(KQBuildTableSelect(&off.table, &none, nullptr, nullptr).isEmpty());
    EXPECT_TRUE(KQBuildTableSelect(&sq.table, nullptr, nullptr, nullptr).isEmpty());
}

// Row identifiers that are compared fields too (SQLite and MariaDB name the primary key) are
// read once; the others come first.
TEST(SelectBuilder, IdentifiersShareTheirFieldsColumn)
{
    struct Case
    {
        const char* name;
        QStringList ids;
        const char* columns; // the SELECT's column list
        std::vector<int> at; // each identifier's column
        int first;           // the first field's column
    };
    // In "mixed", rowid and oid are no compared fields, so they are read first as columns 0 and 1.
    // The fields id, name and qty follow as 2, 3 and 4. The identifiers rowid, name and oid are
    // thus found at 0, 3 and 1, in the order they were asked for. A switched-off field is not read
    // otherwise, so as an identifier it needs a column of its own, and names match by exact case,
    // so "ID" does not share the column of "id".
    const Case cases[] = {
        {"key is the identifier", {"id"}, "\"id\", \"name\", \"qty\"", {0}, 0},
        {"two-column key", {"qty", "id"}, "\"id\", \"name\", \"qty\"", {2, 0}, 0},
        {"identifier of its own", {"rowid"}, "\"rowid\", \"id\", \"name\", \"qty\"", {0}, 1},
        {"mixed",
         {"rowid", "name", "oid"},
         "\"rowid\", \"oid\", \"id\", \"name\", \"qty\"",
         {0, 3, 1},
         2},
        {"switched-off field", {"off"}, "\"off\", \"id\", \"name\", \"qty\"", {0}, 1},
        {"other case", {"ID"}, "\"ID\", \"id\", \"name\", \"qty\"", {0}, 1},
        {"none", {}, "\"id\", \"name\", \"qty\"", {}, 0},
    };
    BuilderFixture f(KQ_DB_SQLITE, "\"", "\"");
    f.Field("id");
    f.Field("name");
    f.Field("off", false);
    f.Field("qty");
    KQOrderByList none;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The layout starts with values no case expects, so the checks prove that the builder
        // replaces both members, even when there are no identifiers and the list has to come back
        // empty.
        KQSelectLayout layout{{99}, 99};
        EXPECT_EQ(KQBuildTableSelect(&f.table, &none, &c.ids, nullptr, nullptr, &layout),
                  QStringLiteral("SELECT \r\n") + QString::fromUtf8(c.columns) +
                      QStringLiteral(" \r\nFROM \r\n\"T\""));
        EXPECT_EQ(layout.identifiers, c.at);
        EXPECT_EQ(layout.firstField, c.first);
    }
    // Without the column list every identifier is read first, on its own.
    const QStringList ids{QStringLiteral("id")};
    EXPECT_EQ(KQBuildTableSelect(&f.table, &none, &ids, nullptr),
              QStringLiteral("SELECT \r\n\"id\", \"id\", \"name\", \"qty\" \r\nFROM \r\n\"T\""));
}

TEST(SelectBuilder, Filters)
{
    BuilderFixture f(KQ_DB_SQLITE, "\"", "\"");
    f.Field("a");
    KQOrderByList none;
    const QString base = QStringLiteral("SELECT \r\n\"a\" \r\nFROM \r\n\"T\"");
    // The builder adds the keyword unless the filter already starts with it, in any case and
    // followed by a blank or a bracket. "whereabouts='x'" starts with the same letters but is a
    // column name, so it still gets its WHERE. Blanks around the filter are cut, and a blank
    // filter adds no clause.
    const std::pair<const char*, const char*> cases[] = {
        {"a=1", " WHERE a=1"},
        {"where a=1", " where a=1"},
        {"  qty>10 ", " WHERE qty>10"},
        {"WHERE(a=1)", " WHERE(a=1)"},
        {"whereabouts='x'", " WHERE whereabouts='x'"},
        {"   ", ""},
    };
    for (const auto& [filter, tail] : cases) {
        const QString text = QString::fromLatin1(filter);
        EXPECT_EQ(KQBuildTableSelect(&f.table, &none, nullptr, &text),
                  base + QString::fromLatin1(tail))
            << filter;
    }
}

TEST(SelectBuilder, OrderClauses)
{
    // The keys k (nullable text) and n (integer, nullable or not), or k alone; the order suffix
    // follows the last item, before its NULLS FIRST.
    struct Case
    {
        int dbType;
        const char* start;
        const char* end;
        // The connection's order suffix as a user might write it, empty or with blanks around it.
        const char* suffix;
        bool kOnly;
        bool nNullable;
        QString clause;
    };
    // The servers have to sort exactly as the merge compares: texts by code point and nulls first.
    // A sort by the database's own collation would bring rows in an order that the merge takes for
    // missing rows. In lists of two keys this item is not the last, so it carries no suffix.
    const char* const liteK = "\"k\" COLLATE BINARY NULLS FIRST";
    const char* const pgK = "\"k\" COLLATE \"C\" NULLS FIRST";
    // MySQL has no NULLS FIRST. The test for null yields 1 for null rows and 0 for others, so
    // sorting it downwards puts the nulls first. The collation is one that does not ignore
    // trailing blanks, as text keys keep theirs.
    const char* const myK =
        "`k` IS NULL DESC, CONVERT(`k` USING utf8mb4) COLLATE utf8mb4_nopad_bin";
    const auto join = [](const char* a, const char* b) {
        return QString::fromLatin1(a) + QStringLiteral(", ") + QString::fromLatin1(b);
    };
    // The suffix belongs to the last key alone: with k and n, "DESC" turns n around and leaves k
    // ascending. Nulls stay in front even then. A key that cannot be null gets no null clause, a
    // suffix with blanks around it is trimmed, and SQL Server gets the plain list with the suffix.
    const Case cases[] = {
        {KQ_DB_SQLITE, "\"", "\"", "ASC", false, false, join(liteK, "\"n\" ASC")},
        {KQ_DB_SQLITE, "\"", "\"", "DESC", false, false, join(liteK, "\"n\" DESC")},
        {KQ_DB_SQLITE, "\"", "\"", "", false, false, join(liteK, "\"n\"")},
        {KQ_DB_SQLITE, "\"", "\"", "DESC", false, true, join(liteK, "\"n\" DESC NULLS FIRST")},
        {KQ_DB_SQLITE, "\"", "\"", "DESC", true, false,
         QStringLiteral("\"k\" COLLATE BINARY DESC NULLS FIRST")},
        {KQ_DB_POSTGRESQL, "\"", "\"", "ASC", false, false, join(pgK, "\"n\" ASC")},
        {KQ_DB_POSTGRESQL, "\"", "\"", "DESC", false, false, join(pgK, "\"n\" DESC")},
        {KQ_DB_POSTGRESQL, "\"", "\"", "ASC", false, true, join(pgK, "\"n\" ASC NULLS FIRST")},
        {KQ_DB_POSTGRESQL, "\"", "\"", " DESC ", false, true, join(pgK, "\"n\" DESC NULLS FIRST")},
        {KQ_DB_POSTGRESQL, "\"", "\"", "", false, true, join(pgK, "\"n\" NULLS FIRST")},
        {KQ_DB_POSTGRESQL, "\"", "\"", "DESC", true, false,
         QStringLiteral("\"k\" COLLATE \"C\" DESC NULLS FIRST")},
        {KQ_DB_MYSQL, "`", "`", "ASC", false, false, join(myK, "`n` ASC")},
        {KQ_DB_MYSQL, "`", "`", "DESC", false, true, join(myK, "`n` IS NULL DESC, `n` DESC")},
        {KQ_DB_MYSQL, "`", "`", "", false, false, join(myK, "`n`")},
        {KQ_DB_MYSQL, "`", "`", "DESC", true, false, QString::fromLatin1(myK) + " DESC"},
        {KQ_DB_SQLSERVER, "[", "]", "DESC", false, false, QStringLiteral("[k], [n] DESC")},
        {KQ_DB_SQLSERVER, "[", "]", "", false, false, QStringLiteral("[k], [n]")},
    };
    for (const Case& c : cases) {
        KQOrderByList keys;
        keys.Add(QStringLiteral("k"), 0);
        KQMergeOrder order;
        order.keys = {KQOrderKeyColumn{SQL_VARCHAR, true, {}}};
        // The merge order describes the keys by position, so a key goes into both lists together
        // or into neither.
        if (!c.kOnly) {
            keys.Add(QStringLiteral("n"), 1);
            order.keys.push_back(KQOrderKeyColumn{SQL_INTEGER, c.nNullable, {}});
        }
        BuilderFixture f(c.dbType, c.start, c.end);
        f.Field("k");
        f.Field("n");
        f.conn.m_orderSuffix = QString::fromLatin1(c.suffix);
        const QString sql = KQBuildTableSelect(&f.table, &keys, nullptr, nullptr, &order);
        // The comparison starts at ORDER BY and runs to the end of the statement, so an additional
        // key or a doubled suffix would show. One blank closes the clause, with or without a
        // suffix.
        EXPECT_TRUE(sql.endsWith(QStringLiteral(" ORDER BY ") + c.clause + QLatin1Char(' ')))
            << sql.toStdString() << " / suffix '" << c.suffix << "'";
        // Grids and exports: the plain list and the order suffix.
        const QString plain = KQBuildTableSelect(&f.table, &keys, nullptr, nullptr);
        // Without a merge order the last name is followed by one blank and the suffix exactly as
        // given, untrimmed. There is no collation and no null clause, since nothing has to match
        // another server's order.
        const QString last = QString::fromLatin1(c.start) + QLatin1String(c.kOnly ? "k" : "n") +
                             QString::fromLatin1(c.end);
        EXPECT_TRUE(plain.endsWith(QLatin1Char(' ') + last + QLatin1Char(' ') +
                                   QString::fromLatin1(c.suffix)))
            << plain.toStdString();
    }

    // A fixed-length character key sorts without its pad where the DBMS would keep it.
    const std::pair<int, const char*> padded[] = {
        {KQ_DB_SQLITE, " ORDER BY \"k\" COLLATE RTRIM "},
        {KQ_DB_POSTGRESQL, " ORDER BY \"k\" COLLATE \"C\" "},
        {KQ_DB_MYSQL, " ORDER BY CONVERT(RTRIM(`k`) USING utf8mb4) COLLATE utf8mb4_nopad_bin "},
    };
    for (const auto& [dbType, clause] : padded) {
        // The narrow and the wide type have to give the same clause. The key cannot be null and
        // the connection has no suffix, so the collation stands alone in the expected text. In
        // PostgreSQL the plain "C" collation is enough, as its fixed-length type ignores trailing
        // blanks when it compares.
        for (const int type : {SQL_CHAR, SQL_WCHAR}) {
            const bool my = dbType == KQ_DB_MYSQL;
            BuilderFixture f(dbType, my ? "`" : "\"", my ? "`" : "\"");
            f.Field("k");
            KQOrderByList keys;
            keys.Add(QStringLiteral("k"), 0);
            KQMergeOrder charOrder;
            charOrder.keys = {KQOrderKeyColumn{type, false, {}}};
            const QString sql = KQBuildTableSelect(&f.table, &keys, nullptr, nullptr, &charOrder);
            EXPECT_TRUE(sql.endsWith(QString::fromLatin1(clause))) << sql.toStdString();
        }
    }
    {
        // SQLite's driver: VARCHAR by type, CHAR by declared name.
        BuilderFixture f(KQ_DB_SQLITE, "\"", "\"");
        f.Field("k");
        KQOrderByList keys;
        keys.Add(QStringLiteral("k"), 0);
        // The pairs are spelled out because a loop over a braced list needs elements of one
        // deducible type. Both columns carry the type code SQL_VARCHAR, so the different clauses
        // can only come from the declared name.
        for (const auto& [name, clause] :
             {std::pair{"CHAR(8)", " ORDER BY \"k\" COLLATE RTRIM "},
              std::pair{"VARCHAR(8)", " ORDER BY \"k\" COLLATE BINARY "}}) {
            KQMergeOrder declared;
            declared.keys = {KQOrderKeyColumn{SQL_VARCHAR, false, QString::fromLatin1(name)}};
            const QString sql = KQBuildTableSelect(&f.table, &keys, nullptr, nullptr, &declared);
            EXPECT_TRUE(sql.endsWith(QString::fromLatin1(clause))) << sql.toStdString();
        }
    }

    KQMergeOrder order;
    // The key is described as a nullable text on purpose. For SQLite's rowid the builder has to
    // ignore that: the row number is an integer without nulls, so it gets neither a collation nor
    // NULLS FIRST.
    order.keys = {KQOrderKeyColumn{SQL_VARCHAR, true, {}}};
    KQOrderByList rowid;
    rowid.Add(QStringLiteral("ROWID"), 0);
    const std::pair<const char*, const char*> rowidCases[] = {{"ASC", " ORDER BY rowid ASC "},
                                                              {"DESC", " ORDER BY rowid DESC "},
                                                              {"", " ORDER BY rowid "}};
    // The name is given as "ROWID" and expected as a bare rowid, without quotes and in lower case,
    // with the suffix after it.
    for (const auto& [suffix, clause] : rowidCases) {
        BuilderFixture lite(KQ_DB_SQLITE, "\"", "\"");
        lite.Field("a");
        lite.conn.m_orderSuffix = QString::fromLatin1(suffix);
        const QString sql = KQBuildTableSelect(&lite.table, &rowid, nullptr, nullptr, &order);
        EXPECT_TRUE(sql.endsWith(QString::fromLatin1(clause))) << sql.toStdString();
    }
    // Elsewhere ROWID is a column name like any other, so it is quoted and keeps its capitals.
    BuilderFixture pg(KQ_DB_POSTGRESQL, "\"", "\"");
    pg.Field("a");
    EXPECT_TRUE(KQBuildTableSelect(&pg.table, &rowid, nullptr, nullptr)
                    .endsWith(QStringLiteral(" ORDER BY \"ROWID\" ")));

    // The descriptor's own order-by list wins outside merges.
    KQOrderByList keys;
    keys.Add(QStringLiteral("k"), 0);
    BuilderFixture own(KQ_DB_SQLITE, "\"", "\"");
    own.Field("a");
    // This list replaces the one passed in and is not joined with it: the call asks for k, and the
    // clause holds nothing but "a".
    own.table.m_orderBy.Add(QStringLiteral("a"), 0);
    EXPECT_TRUE(KQBuildTableSelect(&own.table, &keys, nullptr, nullptr)
                    .endsWith(QStringLiteral(" ORDER BY \"a\" ")));
}

} // namespace
