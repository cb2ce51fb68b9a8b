// Every column type the comparison reads natively, on PostgreSQL and on MariaDB, with edge values
// and values drawn at random (a fixed seed): read natively and through ODBC, two tables of one
// server give the same cells, the same results, the same shown texts and counts, and the rows
// copied from them into a table of the other DBMS are the same rows. A type that the native
// route reads itself but that has no column here fails the test: no type enters the route
// unchecked.

#include "nativereadfixture.h"

#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/rows/recordset.h"
#include "sync/rows/rowsync.h"

#include <QDate>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <set>

using namespace kqtest;

namespace {

using Rng = std::mt19937_64;
// A value's literal and its neighbour's: the least change the type allows where it has one.
using Pair = std::pair<QString, QString>;

// Reads the literal as UTF-8, so the byte escapes in the tables below arrive as the characters
// they encode: "\xC3\xA9" becomes one character, not two.
QString U(const char* s)
{
    return QString::fromUtf8(s);
}

// Both ends are included, and low must not exceed high. Each call moves the shared generator on,
// so one draw added or taken away changes all values drawn after it. The standard fixes the
// generator's output but not the distribution's, so another standard library may draw other values
// from the same seed.
std::int64_t Draw(Rng& rng, std::int64_t low, std::int64_t high)
{
    return std::uniform_int_distribution<std::int64_t>(low, high)(rng);
}

// A string literal of the DBMS (MariaDB reads backslashes as escapes).
QString Quote(bool postgres, const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    if (!postgres)
        s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// One column of a type: its edge values (the first rows), the values drawn for the others, and
// the type of the other DBMS that the copy writes it into.
struct TypeCase
{
    // The column's name in the typed table and in the copy, and the label of its differences in a
    // failure message. It is put into the SQL unquoted, so it must be a plain identifier, unique
    // in its list.
    QString name;
    // Put into CREATE TABLE as it stands. The test compares it word for word with "FLOAT" and
    // "MONEY" to choose a cast, so another spelling of those two would lose it.
    QString type;
    QString copyAs;
    // Pair r is used in row r. The left table takes its first literal; the right table takes the
    // second one where MakeRows makes the two rows differ, and otherwise the first too.
    std::vector<Pair> edges;
    // Called for the rows after the edge values, with the one generator that all columns share.
    // What it returns are SQL expressions that go into the INSERT unchanged, quotes included.
    std::function<Pair(Rng&)> draw;
};

// Characters that texts are drawn from: blanks, escapes, quotes, two- three- and four-byte ones.
const char* const kPieces[] = {"a",
                               "Z",
                               "0",
                               " ",
                               "\t",
                               "\n",
                               "\\",
                               "'",
                               "\"",
                               "%",
                               "_",
                               "\xC3\xA9",
                               "\xC3\xBC",
                               "\xC3\x9F",
                               "\xE2\x82\xAC",
                               "\xE4\xB8\xAD",
                               "\xF0\x9F\x98\x80",
                               "\xF0\x9F\x98\x81"};

// The number of characters, from 0 to maxChars, is drawn first, then each piece. The argument
// pieces limits the choice to the start of kPieces, whose order therefore matters: the first 14
// all exist in Latin-1, the first 16 need at most three bytes in UTF-8, and all 18 include the
// four-byte ones. A new piece must go into its own group, with the limits adjusted. It must not be
// '|', which separates the cells in the lists compared below.
QString DrawText(Rng& rng, int maxChars, int pieces = 18)
{
    const int n = static_cast<int>(Draw(rng, 0, maxChars));
    QString s;
    for (int i = 0; i < n; ++i)
        s += U(kPieces[Draw(rng, 0, pieces - 1)]);
    return s;
}

// A text and the same with its last character changed (or one added).
std::function<Pair(Rng&)> Texts(bool postgres, int maxChars, int pieces = 18)
{
    // The arguments are captured by value because the function is kept in a TypeCase and called
    // long after Texts has returned.
    return [=](Rng& rng) {
        const QString t = DrawText(rng, maxChars, pieces);
        // The empty text has "a" for its neighbour. With the first 16 pieces each character is one
        // UTF-16 unit, so the neighbour is as long as the text and still fits CHAR(5) after a draw
        // of five characters: "aZ0aZ" becomes "aZ0aq".
        QString n = t.isEmpty() ? QStringLiteral("a") : t.left(t.size() - 1) + QLatin1Char('q');
        if (n == t)
            n = t + QLatin1Char('r');
        return Pair{Quote(postgres, t), Quote(postgres, n)};
    };
}

// Every value from low to high can be drawn, so low must be below high for the neighbour to stay
// in range.
std::function<Pair(Rng&)> Integers(std::int64_t low, std::int64_t high)
{
    return [=](Rng& rng) {
        const std::int64_t v = Draw(rng, low, high);
        // The neighbour is one more, but one less at the upper end, which keeps it inside the type
        // and keeps a 64-bit value from overflowing: in -128 to 127, 5 goes with 6 and 127 with
        // 126.
        return Pair{QString::number(v), QString::number(v < high ? v + 1 : v - 1)};
    };
}

QString Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// Draws 0 to maxBytes bytes of any value, zero included, so that a reader that stops at a zero
// byte or takes the bytes for text is noticed.
std::function<Pair(Rng&)> Bytes(bool postgres, int maxBytes)
{
    return [=](Rng& rng) {
        QByteArray b;
        const int n = static_cast<int>(Draw(rng, 0, maxBytes));
        for (int i = 0; i < n; ++i)
            b.append(static_cast<char>(Draw(rng, 0, 255)));
        // The neighbour has the lowest bit of its last byte flipped: 00 ff 5c becomes 00 ff 5d. An
        // empty value has no last byte, so it starts from a single zero byte and its neighbour is
        // 01.
        QByteArray c = b.isEmpty() ? QByteArray(1, '\0') : b;
        c[c.size() - 1] = static_cast<char>(c[c.size() - 1] ^ 1);
        // PostgreSQL takes the bytes as a string with a leading \x, MariaDB as an X'...' literal.
        // The bytes 00 ff are '\x00ff' for the one and X'00ff' for the other.
        auto literal = [&](const QByteArray& v) {
            return postgres ? QStringLiteral("'\\x%1'").arg(Hex(v))
                            : QStringLiteral("X'%1'").arg(Hex(v));
        };
        return Pair{literal(b), literal(c)};
    };
}

// Finite doubles of every magnitude (random bits) and their neighbours.
std::function<Pair(Rng&)> Doubles()
{
    // Any 64 bits are taken as a double, which spreads the values over all exponents, tiny
    // denormal ones too. Drawing from a numeric range would give large magnitudes almost only.
    return [](Rng& rng) {
        double d = 0;
        // Draws again for NaN and the infinities, which the edge values cover where a column has
        // them, and for the largest finite magnitude, whose next value upwards would be infinity.
        do {
            const std::uint64_t bits = rng();
            std::memcpy(&d, &bits, sizeof d);
        } while (!std::isfinite(d) || std::fabs(d) == std::numeric_limits<double>::max());
        // The next double towards positive infinity, so for a negative value the one nearer to
        // zero. Seventeen significant digits are enough to tell any two doubles apart; with fewer,
        // the pair could become the same literal.
        const double n = std::nextafter(d, std::numeric_limits<double>::infinity());
        return Pair{QString::number(d, 'g', 17), QString::number(n, 'g', 17)};
    };
}

// Finite floats; within MariaDB's range when bounded. Written with every digit of the float's
// double, which both servers take as that float.
std::function<Pair(Rng&)> Floats(bool bounded)
{
    // Works as Doubles does, on the low 32 bits of a draw. The float is widened to a double before
    // it is written: 0.1f becomes 0.10000000149011612. When bounded, magnitudes above 1e38 are
    // drawn again too.
    return [=](Rng& rng) {
        float f = 0;
        do {
            const auto bits = static_cast<std::uint32_t>(rng());
            std::memcpy(&f, &bits, sizeof f);
        } while (!std::isfinite(f) || std::fabs(f) == std::numeric_limits<float>::max() ||
                 (bounded && std::fabs(f) > 1e38f));
        const float n = std::nextafter(f, std::numeric_limits<float>::infinity());
        return Pair{QString::number(static_cast<double>(f), 'g', 17),
                    QString::number(static_cast<double>(n), 'g', 17)};
    };
}

// A decimal of at most `digits` digits, `scale` of them after the point.
std::function<Pair(Rng&)> Decimals(int digits, int scale)
{
    // The digits are built as text, since a double could not hold them. Decimals(30, 10) gives 1
    // to 20 digits before the point and 0 to 10 after it. At least one digit is needed before the
    // point, so digits must be greater than scale.
    return [=](Rng& rng) {
        // A number of more than one digit starts with 1 to 9, so that the digits drawn are really
        // significant ones. A single digit may be 0.
        const int whole = static_cast<int>(Draw(rng, 1, digits - scale));
        QString w, f;
        for (int i = 0; i < whole; ++i)
            w += QChar(u'0' + static_cast<char16_t>(Draw(rng, i == 0 && whole > 1 ? 1 : 0, 9)));
        const int fraction = static_cast<int>(Draw(rng, 0, scale));
        for (int i = 0; i < fraction; ++i)
            f += QChar(u'0' + static_cast<char16_t>(Draw(rng, 0, 9)));
        const QString sign = Draw(rng, 0, 1) ? QStringLiteral("-") : QString();
        const QString v = sign + w + (f.isEmpty() ? QString() : QLatin1Char('.') + f);
        // The neighbour: one more in the last place the column keeps.
        const QString step = scale > 0 ? QStringLiteral("0.") + QString(scale - 1, u'0') + u'1'
                                       : QStringLiteral("1");
        // The server works out the neighbour, in its exact decimal arithmetic, so no digit is lost
        // on the way. For a scale of 2 the step is 0.01, and -12.5 has the neighbour (-12.5) +
        // 0.01, which is -12.49.
        return Pair{v, QStringLiteral("(%1) + %2").arg(v, step)};
    };
}

// The last day is taken from the year and month already drawn, so the date is always valid:
// February goes to 29 in a leap year and to 28 otherwise.
QDate DrawDate(Rng& rng, int firstYear, int lastYear)
{
    const int y = static_cast<int>(Draw(rng, firstYear, lastYear));
    const int m = static_cast<int>(Draw(rng, 1, 12));
    return QDate(y, m, static_cast<int>(Draw(rng, 1, QDate(y, m, 1).daysInMonth())));
}

// The year is padded to four digits, since a server may read a shorter one as a two-digit year or
// as another field. Year 1 is written 0001. The drawn years go from 1 to 9999, so neither a sign
// nor a fifth digit arises.
QString DateText(const QDate& d)
{
    return QStringLiteral("%1-%2-%3")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

// The neighbour is the next day, but the day before throughout the last year, so that it never
// passes the end of the range: 9999-12-31 goes with 9999-12-30, not with a day in the year 10000.
std::function<Pair(Rng&)> Dates(int firstYear, int lastYear)
{
    return [=](Rng& rng) {
        const QDate d = DrawDate(rng, firstYear, lastYear);
        const QDate n = d.year() < lastYear ? d.addDays(1) : d.addDays(-1);
        return Pair{QLatin1Char('\'') + DateText(d) + QLatin1Char('\''),
                    QLatin1Char('\'') + DateText(n) + QLatin1Char('\'')};
    };
}

// "HH:MM:SS" and a fraction of 0 to 6 digits; its neighbour a microsecond apart.
QString DrawTime(Rng& rng, int maxHour, int* micro)
{
    *micro = static_cast<int>(Draw(rng, 0, 999998));
    // The microseconds drawn above end at 999998, so that one more still has six digits. The
    // number of digits is drawn apart from them, so that fractions of each length from none to six
    // turn up.
    const int digits = static_cast<int>(Draw(rng, 0, 6));
    QString t = QStringLiteral("%1:%2:%3")
                    .arg(Draw(rng, 0, maxHour), 2, 10, QLatin1Char('0'))
                    .arg(Draw(rng, 0, 59), 2, 10, QLatin1Char('0'))
                    .arg(Draw(rng, 0, 59), 2, 10, QLatin1Char('0'));
    if (digits > 0) {
        // Digits are cut off the written fraction, and the caller's value must follow the text.
        // With 123456 and three digits the text ends in .123 and the value becomes 123000, so the
        // neighbour is .123001. Were the value left at 123456, the two would be more than a
        // microsecond apart.
        QString f = QStringLiteral("%1").arg(*micro, 6, 10, QLatin1Char('0')).left(digits);
        *micro = f.leftJustified(6, QLatin1Char('0')).toInt();
        t += QLatin1Char('.') + f;
    } else {
        *micro = 0;
    }
    return t;
}

// Replaces the fraction, if the time has one, by all six digits: 12:30:05.5 with 500001 gives
// 12:30:05.500001. The value must be from 0 to 999999, as a seventh digit would make a different
// fraction.
QString WithMicro(const QString& time, int micro)
{
    const QString base = time.section(QLatin1Char('.'), 0, 0);
    return base + QStringLiteral(".%1").arg(micro, 6, 10, QLatin1Char('0'));
}

// The neighbour is one microsecond later in the same second. A time drawn without a fraction, such
// as 08:15:00, goes with 08:15:00.000001.
std::function<Pair(Rng&)> Times(int maxHour)
{
    return [=](Rng& rng) {
        int micro = 0;
        const QString t = DrawTime(rng, maxHour, &micro);
        return Pair{QLatin1Char('\'') + t + QLatin1Char('\''),
                    QLatin1Char('\'') + WithMicro(t, micro + 1) + QLatin1Char('\'')};
    };
}

// Time stamps of the years given; with a zone offset when zoned.
std::function<Pair(Rng&)> Stamps(int firstYear, int lastYear, bool zoned)
{
    // Both stamps of a pair share the date, the time to the second and the zone offset, so they
    // differ by one microsecond only, and an error in the last digit of a fraction cannot hide.
    return [=](Rng& rng) {
        const QString d = DateText(DrawDate(rng, firstYear, lastYear));
        int micro = 0;
        const QString t = DrawTime(rng, 23, &micro);
        QString zone;
        if (zoned) {
            // Offsets go from -12:00 to +14:00 in quarters of an hour. The sign is written apart
            // from the hours, because a division to whole hours would lose it: a draw of -2 is -30
            // minutes, written -00:30, and -7 is -105 minutes, written -01:45.
            const int minutes = static_cast<int>(Draw(rng, -12 * 4, 14 * 4)) * 15;
            zone = QStringLiteral("%1%2:%3")
                       .arg(minutes < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                       .arg(std::abs(minutes) / 60, 2, 10, QLatin1Char('0'))
                       .arg(std::abs(minutes) % 60, 2, 10, QLatin1Char('0'));
        }
        // Without a zone the third argument is empty and the literal ends after the time. The
        // three-argument form of arg() fills all the places in one pass.
        return Pair{QStringLiteral("'%1 %2%3'").arg(d, t, zone),
                    QStringLiteral("'%1 %2%3'").arg(d, WithMicro(t, micro + 1), zone)};
    };
}

// For types whose valid values are few or have a strict form. The list must not be empty, or the
// range of the draw would end before it begins. The function keeps its own copy of the list.
std::function<Pair(Rng&)> OneOf(std::vector<Pair> values)
{
    return [values](Rng& rng) {
        return values[static_cast<std::size_t>(
            Draw(rng, 0, static_cast<std::int64_t>(values.size()) - 1))];
    };
}

// Several types appear twice, because MariaDB cannot hold all their values. One column has the
// infinities, the years before Christ or NaN, and is copied into a text; the other keeps to what
// MariaDB's own type takes, such as years from 1000, and is copied into that type. The zoned
// stamps copied into DATETIME end with 9998, so that an offset cannot carry one into the year
// 10000 in UTC.
std::vector<TypeCase> PostgresTypes()
{
    const bool pg = true;
    // Quotes the texts that hold control or non-ASCII characters. The other entries are complete
    // SQL literals already and must not go through it, or their quotes would become part of the
    // value.
    auto q = [](const char* s) { return Quote(true, U(s)); };
    return {
        {"b",
         "BOOLEAN",
         "BOOLEAN",
         {{"true", "false"}, {"false", "true"}},
         OneOf({{"true", "false"}, {"false", "true"}})},
        {"bt",
         "BYTEA",
         "LONGBLOB",
         {{"'\\x'", "'\\x00'"}, {"'\\x00ff5c'", "'\\x00ff5d'"}},
         Bytes(pg, 24)},
        {"ch",
         "\"char\"",
         "VARCHAR(4)",
         {{"'a'", "'b'"}, {"'\\'", "'\"'"}, {"' '", "'x'"}, {q("\xC3\xA9"), "'e'"}},
         OneOf({{"'a'", "'b'"}, {"'z'", "'y'"}, {"'%'", "'_'"}})},
        {"nm", "NAME", "VARCHAR(64)", {{"''", "' '"}}, Texts(pg, 20)},
        {"i2",
         "SMALLINT",
         "SMALLINT",
         {{"-32768", "-32767"}, {"32767", "32766"}, {"0", "-1"}},
         Integers(-32768, 32767)},
        {"i4",
         "INTEGER",
         "INT",
         {{"-2147483648", "-2147483647"}, {"2147483647", "0"}},
         Integers(-2147483648LL, 2147483647LL)},
        {"i8",
         "BIGINT",
         "BIGINT",
         {{"-9223372036854775808", "-9223372036854775807"},
          {"9223372036854775807", "9223372036854775806"},
          {"100000000000000000", "99999999999999999"}},
         Integers(std::numeric_limits<std::int64_t>::min(),
                  std::numeric_limits<std::int64_t>::max())},
        {"tx",
         "TEXT",
         "LONGTEXT",
         {{"''", "' '"},
          {q("tab\there\nline\\back"), q("tab\there\nline\\bac")},
          {q("a\xF0\x9F\x98\x80"), q("a\xF0\x9F\x98\x81")}},
         Texts(pg, 30)},
        {"o",
         "OID",
         "INT UNSIGNED",
         {{"0", "1"}, {"4294967295", "4294967294"}},
         Integers(0, 4294967295LL)},
        // Floats the other DBMS holds too, and the ones it does not (into a text there).
        {"r",
         "REAL",
         "FLOAT",
         {{"1.2345678", "1.2345679"},
          {"16777216", "16777218"},
          {"'-0'", "0"},
          {"1.40129846e-45", "2.80259693e-45"},
          {"3.40282326e38", "3.40282306e38"}},
         Floats(true)},
        // The largest float's shortest text reads as a double beyond MariaDB's FLOAT.
        {"rx",
         "REAL",
         "VARCHAR(40)",
         {{"'NaN'", "'Infinity'"},
          {"'Infinity'", "'-Infinity'"},
          {"'-Infinity'", "'NaN'"},
          {"1e-40", "1.0000001e-40"},
          {"3.40282347e38", "3.40282326e38"}},
         Floats(false)},
        {"d",
         "DOUBLE PRECISION",
         "DOUBLE",
         {{"0.1", "0.10000000000000002"},
          {"1.2345678901234567e300", "1.2345678901234569e300"},
          {"'-0'", "0"},
          {"123456789012345680000", "123456789012345700000"},
          {"4.9e-324", "1e-323"},
          {"1.7976931348623157e308", "1.7976931348623155e308"},
          {"1e21", "1.0000000000000001e21"},
          {"1e-7", "1.0000000000000001e-7"}},
         Doubles()},
        {"dx",
         "DOUBLE PRECISION",
         "VARCHAR(40)",
         {{"'NaN'", "'Infinity'"}, {"'Infinity'", "'-Infinity'"}, {"'-Infinity'", "'NaN'"}},
         Doubles()},
        {"bc", "CHAR(5)", "CHAR(5)", {{"''", "'a'"}, {"'ab  '", "'ac'"}}, Texts(pg, 5, 16)},
        {"vc", "VARCHAR(30)", "VARCHAR(30)", {{"''", "' '"}}, Texts(pg, 29)},
        // DATE: before Christ, beyond the time stamps' years, infinities.
        {"dt",
         "DATE",
         "VARCHAR(20)",
         {{"'0044-03-15 BC'", "'0044-03-16 BC'"},
          {"'5874897-12-31'", "'5874897-12-30'"},
          {"'294277-01-01'", "'294276-12-31'"},
          {"'infinity'", "'-infinity'"},
          {"'4713-01-01 BC'", "'4713-01-02 BC'"},
          {"'0001-01-01'", "'0001-12-31 BC'"}},
         Dates(1, 9999)},
        {"dn",
         "DATE",
         "DATE",
         {{"'1000-01-01'", "'1000-01-02'"}, {"'9999-12-31'", "'9999-12-30'"}},
         Dates(1000, 9999)},
        {"tm",
         "TIME",
         "TIME(6)",
         {{"'24:00:00'", "'23:59:59.999999'"}, {"'00:00:00'", "'00:00:00.000001'"}},
         Times(23)},
        {"ts",
         "TIMESTAMP",
         "VARCHAR(40)",
         {{"'0044-03-15 12:00:00.25 BC'", "'0044-03-15 12:00:00.250001 BC'"},
          {"'infinity'", "'-infinity'"},
          {"'9999-12-31 23:59:59.999999'", "'9999-12-31 23:59:59.999998'"},
          {"'0001-01-01 00:00:00 BC'", "'0001-01-01 00:00:01 BC'"}},
         Stamps(1, 9999, false)},
        {"tn",
         "TIMESTAMP(6)",
         "DATETIME(6)",
         {{"'1000-01-01 00:00:00'", "'1000-01-01 00:00:00.000001'"}},
         Stamps(1000, 9999, false)},
        {"tz",
         "TIMESTAMPTZ",
         "VARCHAR(40)",
         {{"'0001-01-01 00:00:00+00 BC'", "'0001-01-01 00:00:00.1+00 BC'"},
          {"'0044-03-15 12:00:00.25+02 BC'", "'0044-03-15 12:00:00.26+02 BC'"},
          {"'infinity'", "'-infinity'"}},
         Stamps(1, 9999, true)},
        {"tzn",
         "TIMESTAMPTZ",
         "DATETIME(6)",
         {{"'1970-01-01 00:00:00+00'", "'1970-01-01 00:00:01+00'"}},
         Stamps(1000, 9998, true)},
        {"n", "NUMERIC(30,10)", "DECIMAL(30,10)", {{"0", "0.0000000001"}}, Decimals(30, 10)},
        // MONEY at its limits and beyond the 17 digits a double keeps.
        {"mo",
         "MONEY",
         "DECIMAL(19,2)",
         {{"92233720368547758.07", "92233720368547758.06"},
          {"-92233720368547758.08", "-92233720368547758.07"},
          {"12345678901234567.89", "12345678901234567.88"},
          {"0", "0.01"}},
         Decimals(18, 2)},
        {"nu",
         "NUMERIC",
         "LONGTEXT",
         {{"'NaN'", "0"},
          {"'Infinity'", "'-Infinity'"},
          {"1e100", "1e100 + 1"},
          {"1e-100", "2e-100"},
          {"100.000", "100.0"}},
         Decimals(60, 30)},
    };
}

// PostgreSQL has no unsigned integers, so an unsigned column is copied into a type wide enough for
// its maximum: 255 into SMALLINT, 4294967295 into BIGINT, 18446744073709551615 into NUMERIC(20).
// Dates such as 0000-00-00 and times beyond 24 hours or below zero are no values of PostgreSQL's
// types, so those columns go into texts. The draws for BIGINT UNSIGNED are signed and end at
// 9223372036854775807; the upper half is left to its edge values.
std::vector<TypeCase> MariaDbTypes()
{
    // Passed to Texts and Bytes, which then double the backslashes and write X'...' literals. The
    // latin1 column draws from the first 14 pieces and the utf8mb3 one from the first 16, since
    // their character sets have no place for the rest.
    const bool pg = false;
    auto q = [](const char* s) { return Quote(false, U(s)); };
    return {
        {"ti", "TINYINT", "SMALLINT", {{"-128", "-127"}, {"127", "126"}}, Integers(-128, 127)},
        {"tu", "TINYINT UNSIGNED", "SMALLINT", {{"255", "254"}}, Integers(0, 255)},
        {"si", "SMALLINT", "SMALLINT", {{"-32768", "-32767"}}, Integers(-32768, 32767)},
        {"su", "SMALLINT UNSIGNED", "INTEGER", {{"65535", "0"}}, Integers(0, 65535)},
        {"mi", "MEDIUMINT", "INTEGER", {{"-8388608", "8388607"}}, Integers(-8388608, 8388607)},
        {"mu", "MEDIUMINT UNSIGNED", "INTEGER", {{"16777215", "16777214"}}, Integers(0, 16777215)},
        {"i",
         "INT",
         "INTEGER",
         {{"-2147483648", "2147483647"}},
         Integers(-2147483648LL, 2147483647LL)},
        {"iu", "INT UNSIGNED", "BIGINT", {{"4294967295", "4294967294"}}, Integers(0, 4294967295LL)},
        {"bi",
         "BIGINT",
         "BIGINT",
         {{"-9223372036854775808", "-9223372036854775807"},
          {"9223372036854775807", "9223372036854775806"}},
         Integers(std::numeric_limits<std::int64_t>::min(),
                  std::numeric_limits<std::int64_t>::max())},
        {"bu",
         "BIGINT UNSIGNED",
         "NUMERIC(20)",
         {{"18446744073709551615", "18446744073709551614"},
          {"9223372036854775808", "9223372036854775807"}},
         Integers(0, std::numeric_limits<std::int64_t>::max())},
        {"dc", "DECIMAL(30,10)", "NUMERIC(30,10)", {{"0", "0.0000000001"}}, Decimals(30, 10)},
        {"dw",
         "DECIMAL(65,30)",
         "NUMERIC(65,30)",
         {{"0.000000000000000000000000000001", "0"}},
         Decimals(65, 30)},
        {"f",
         "FLOAT",
         "REAL",
         {{"1.2345678", "1.2345679"},
          {"16777216", "16777218"},
          {"0.1", "0.10000001"},
          {"-1.5e-30", "-1.50000006e-30"},
          {"3.40282e38", "3.40281e38"}},
         Floats(true)},
        {"fm",
         "FLOAT(10,4)",
         "REAL",
         {{"345.1235", "345.1236"}, {"-999.9999", "-999.9998"}},
         [](Rng& rng) {
             // The value is drawn in ten-thousandths, the last place that FLOAT(10,4) keeps, so
             // the neighbour differs by exactly one there: 3451235 is written 345.1235 and goes
             // with 345.1236.
             const std::int64_t v = Draw(rng, -9999999999LL, 9999999999LL);
             return Pair{QString::number(static_cast<double>(v) / 1e4, 'f', 4),
                         QString::number(static_cast<double>(v + 1) / 1e4, 'f', 4)};
         }},
        {"d",
         "DOUBLE",
         "DOUBLE PRECISION",
         {{"0.1", "0.10000000000000002"},
          {"1.2345678901234567e300", "1.2345678901234569e300"},
          {"123456789012345680000", "123456789012345700000"},
          {"4.9e-324", "1e-323"},
          {"1.7976931348623157e308", "1.7976931348623155e308"},
          {"1e21", "1.0000000000000001e21"}},
         Doubles()},
        {"dm",
         "DOUBLE(20,5)",
         "DOUBLE PRECISION",
         {{"0.1", "0.10001"}, {"-123456789012345", "-123456789012344"}},
         [](Rng& rng) {
             // Counts hundred-thousandths, the last place of DOUBLE(20,5), and leaves the scaling
             // to the server: 12345 is written 12345e-5, which is 0.12345, and goes with 12346e-5.
             // At most 14 digits are drawn, which a double holds exactly enough to keep such
             // neighbours apart.
             const std::int64_t v = Draw(rng, -99999999999999LL, 99999999999999LL);
             return Pair{QStringLiteral("%1e-5").arg(v), QStringLiteral("%1e-5").arg(v + 1)};
         }},
        {"b1",
         "BIT(1)",
         "BOOLEAN",
         {{"b'0'", "b'1'"}, {"b'1'", "b'0'"}},
         OneOf({{"b'0'", "b'1'"}, {"b'1'", "b'0'"}})},
        {"b8", "BIT(8)", "BYTEA", {{"b'0'", "b'10000000'"}}, Integers(0, 255)},
        {"b64",
         "BIT(64)",
         "BYTEA",
         {{"b'0'", "b'1'"}},
         Integers(0, std::numeric_limits<std::int64_t>::max())},
        {"c", "CHAR(5)", "CHAR(5)", {{"''", "'a'"}, {"'ab  '", "'ac'"}}, Texts(pg, 5, 16)},
        {"vc", "VARCHAR(30)", "VARCHAR(30)", {{"''", "' '"}}, Texts(pg, 29)},
        {"tx",
         "TEXT",
         "TEXT",
         {{q("tab\there\nline\\back"), q("tab\there\nline\\bac")},
          {q("a\xF0\x9F\x98\x80"), q("a\xF0\x9F\x98\x81")}},
         Texts(pg, 30)},
        {"l1",
         "VARCHAR(20) CHARACTER SET latin1",
         "VARCHAR(20)",
         {{q("Z\xC3\xBCrich"), q("Zurich")}},
         Texts(pg, 19, 14)},
        {"u3",
         "VARCHAR(20) CHARACTER SET utf8mb3",
         "VARCHAR(20)",
         {{q("\xE2\x82\xAC"), q("\xE4\xB8\xAD")}},
         Texts(pg, 19, 16)},
        {"en",
         "ENUM('a','b','\xC3\xA7')",
         "VARCHAR(5)",
         {{q("\xC3\xA7"), "'a'"}},
         OneOf({{"'a'", "'b'"}, {"'b'", q("\xC3\xA7")}})},
        {"st",
         "SET('x','y','z')",
         "VARCHAR(10)",
         {{"''", "'x'"}, {"'x,z'", "'x,y,z'"}},
         OneOf({{"'x'", "'y'"}, {"'y,z'", "'z'"}})},
        {"bn",
         "BINARY(4)",
         "BYTEA",
         {{"X''", "X'00'"}, {"X'00FF5C4E'", "X'00FF5C4F'"}},
         Bytes(pg, 4)},
        {"vb", "VARBINARY(20)", "BYTEA", {{"X''", "X'00'"}}, Bytes(pg, 20)},
        {"bl", "BLOB", "BYTEA", {{"X'5C'", "X'5D'"}}, Bytes(pg, 40)},
        {"dt",
         "DATE",
         "VARCHAR(20)",
         {{"'0000-00-00'", "'0000-00-01'"},
          {"'2024-00-00'", "'2024-01-00'"},
          {"'1000-01-01'", "'1000-01-02'"},
          {"'9999-12-31'", "'9999-12-30'"}},
         Dates(1000, 9999)},
        {"tm",
         "TIME(6)",
         "VARCHAR(20)",
         {{"'-838:59:59'", "'-838:59:58.999999'"},
          {"'838:59:59.999999'", "'838:59:59.999998'"},
          {"'-00:00:00.000001'", "'00:00:00'"},
          {"'100:00:00'", "'99:59:59.999999'"}},
         Times(23)},
        {"dtt",
         "DATETIME(6)",
         "VARCHAR(30)",
         {{"'0000-00-00 00:00:00'", "'0000-00-00 00:00:01'"},
          {"'9999-12-31 23:59:59.999999'", "'9999-12-31 23:59:59.999998'"}},
         Stamps(1000, 9999, false)},
        {"ts",
         "TIMESTAMP(6) NULL",
         "TIMESTAMP(6)",
         {{"'1970-01-01 00:00:01'", "'1970-01-01 00:00:01.000001'"},
          {"'2038-01-19 03:14:07.999999'", "'2038-01-19 03:14:07.999998'"}},
         Stamps(1971, 2037, false)},
        {"y",
         "YEAR",
         "SMALLINT",
         {{"0", "1901"}, {"1901", "2155"}, {"2155", "2154"}},
         Integers(1901, 2155)},
        {"js",
         "JSON",
         "TEXT",
         {{"'{\"a\": 1}'", "'{\"a\": 2}'"}, {"'[]'", "'[null]'"}},
         OneOf({{"'{}'", "'{\"b\": \"\\\\u00e9\"}'"}, {"'[1, 2.5]'", "'[1, 2.6]'"}})},
        {"uu",
         "UUID",
         "VARCHAR(36)",
         {{"'00000000-0000-0000-0000-000000000000'", "'00000000-0000-0000-0000-000000000001'"}},
         OneOf({{"'123e4567-e89b-12d3-a456-426614174000'",
                 "'123e4567-e89b-12d3-a456-426614174001'"}})},
        {"i6",
         "INET6",
         "VARCHAR(45)",
         {{"'::'", "'::1'"}, {"'::ffff:1.2.3.4'", "'::ffff:1.2.3.5'"}},
         OneOf({{"'2001:db8::1'", "'2001:db8::2'"}})},
    };
}

// The rows of both tables: every column's edge values first, then drawn ones; now and then a
// NULL. Row r of the right table differs from the left one in one column every fourth row,
// every thirteenth row is on the left side only, and a few rows are on the right side only.
struct Rows
{
    // One row for each r from 0 to count - 1, with the key r + 1, in the order of the keys.
    std::vector<QStringList> left; // per row: k, then a literal per column
    // The left rows without those where r % 13 is 7, then three with keys above all the left ones.
    // For 160 rows that leaves out 12 (keys 8, 21 and so on to 151) and gives 151 rows.
    std::vector<QStringList> right;
};

Rows MakeRows(const std::vector<TypeCase>& types, int count)
{
    // A fixed seed makes both servers' runs repeatable, so a failing row can be looked at again.
    // The values depend on the order of the types too: a type put in the middle of a list changes
    // the drawn values of the others.
    Rng rng(0x94);
    Rows rows;
    const int n = static_cast<int>(types.size());
    for (int r = 0; r < count; ++r) {
        QStringList left{QString::number(r + 1)}, right{QString::number(r + 1)};
        for (int c = 0; c < n; ++c) {
            const TypeCase& t = types[static_cast<std::size_t>(c)];
            // Columns have different numbers of edge values, so in the first rows some columns
            // still take edges while others already take drawn values.
            Pair p = static_cast<std::size_t>(r) < t.edges.size()
                         ? t.edges[static_cast<std::size_t>(r)]
                         : t.draw(rng);
            // One drawn pair in 16 gets a NULL, in the value or in its neighbour with equal
            // chance. NULL in the value reaches both tables in a row that does not differ; NULL in
            // the neighbour shows only where the right table takes it. Edge values are left out,
            // so that none of them is lost.
            if (r >= static_cast<int>(t.edges.size()) && Draw(rng, 0, 15) == 0)
                p = Draw(rng, 0, 1) ? Pair{QStringLiteral("NULL"), p.first}
                                    : Pair{p.first, QStringLiteral("NULL")};
            left << p.first;
            // The differing column moves on by one every fourth row: r = 1 changes column 0, r = 5
            // column 1, r = 9 column 2. The 160 rows give 40 such turns, so a list of more than 40
            // types needs more rows.
            right << (r % 4 == 1 && (r / 4) % n == c ? p.second : p.first);
        }
        // Edge rows differ in each column at once: the neighbours are the edge values' own.
        if (r < 8)
            for (int c = 0; c < n; ++c)
                if (static_cast<std::size_t>(r) < types[static_cast<std::size_t>(c)].edges.size() &&
                    r % 2 == 1)
                    right[c + 1] = types[static_cast<std::size_t>(c)]
                                       .edges[static_cast<std::size_t>(r)]
                                       .second;
        // Each left row is kept, whatever becomes of its right one. Leaving out the right row only
        // here, after all the draws, keeps the generator's sequence independent of that choice.
        rows.left.push_back(left);
        if (r % 13 != 7)
            rows.right.push_back(right);
    }
    // These keys follow the last left one (161 to 163 for 160 rows), so the comparison reaches
    // them after the left table has ended.
    for (int r = count; r < count + 3; ++r) {
        QStringList right{QString::number(r + 1)};
        for (const TypeCase& t : types)
            right << t.draw(rng).first;
        rows.right.push_back(right);
    }
    return rows;
}

void Insert(KQConnection& c, const QString& table, const std::vector<QStringList>& rows)
{
    // Forty rows go into one statement, which saves round trips and keeps the statement's length
    // in bounds. 151 rows make statements of 40, 40, 40 and 31; an empty list runs none.
    for (std::size_t i = 0; i < rows.size(); i += 40) {
        QStringList values;
        for (std::size_t j = i; j < std::min(rows.size(), i + 40); ++j)
            values << QLatin1Char('(') + rows[j].join(QStringLiteral(", ")) + QLatin1Char(')');
        // Both arguments go into one call of arg(). Chained calls would search the values already
        // put in, and a drawn text with '%' and a digit could be taken for a place to fill. No
        // columns are named, so each row must have its literals in the order that Columns
        // declares.
        Exec(*c.Database(),
             QStringLiteral("INSERT INTO %1 VALUES %2").arg(table, values.join(", ")));
    }
}

// Builds the column list of the typed table, or with copy set that of the table in the other DBMS.
// Names and order are the same in both, so one list of fields serves for either, and the rows from
// MakeRows fit the typed table by position.
QString Columns(const std::vector<TypeCase>& types, bool copy)
{
    QStringList columns{QStringLiteral("k INTEGER NOT NULL PRIMARY KEY")};
    for (const TypeCase& t : types)
        columns << t.name + QLatin1Char(' ') + (copy ? t.copyAs : t.type);
    return columns.join(QStringLiteral(", "));
}

// The key comes first because Display passes the first field as the key. The type at index c is
// therefore the field at c + 1.
QStringList Fields(const std::vector<TypeCase>& types)
{
    QStringList fields{QStringLiteral("k")};
    for (const TypeCase& t : types)
        fields << t.name;
    return fields;
}

// The display run of the two tables, natively or through ODBC.
void Display(KQConnection* l, KQConnection* r, const QString& leftTable, const QString& rightTable,
             const QStringList& fields, bool native, KQTableInfo& lt, KQTableInfo& rt,
             KQDataCompareResult& result)
{
    // The switch is static, not an option of the job, so it is set before the tables are described
    // and the comparison runs, and turned on again at the end. A KQException is caught and
    // recorded as a failure, so the switch is restored in that case too.
    KQNativeRead::SetServersEnabled(native);
    // The callers use the same two objects for several runs. Starting from fresh ones keeps a
    // table's description from one run out of the next.
    lt = KQTableInfo();
    rt = KQTableInfo();
    DescribeTable(lt, l, leftTable, fields, fields.front());
    DescribeTable(rt, r, rightTable, fields, fields.front());
    KQDataCompareJob job;
    // The job only points to the two descriptions. They belong to the caller, who needs them after
    // this run as well: the copy of the rows is given the same ones.
    job.left = &lt;
    job.right = &rt;
    // Case and blanks must count, since many pairs differ in nothing else, such as an empty text
    // and a single blank.
    job.options.nDataCaseSensitive = 1;
    job.options.nDataIgnoreLeadingBlanks = 0;
    job.options.nDataIgnoreTrailingBlanks = 0;
    RecordingCompareProgress progress;
    KQCompareStop stop;
    try {
        KQRunDataComparison(job, progress, stop, result);
    } catch (const KQException& e) {
        ADD_FAILURE() << e.GetDetail().toStdString();
    }
    KQNativeRead::SetServersEnabled(true);
}

// Every row of a list as its shown cells, '|' between them.
std::vector<QString> Shown(const KQGridData& list, int columns)
{
    // The number kept with each row is put in front of its cells, so two lists that show the same
    // texts but mark a row differently are not equal. The lists are compared by position, which
    // makes the order of the rows part of the check.
    std::vector<QString> rows;
    for (int i = 0; i < list.store.GetRowCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << list.store.GetRow(i)->GetCell(c);
        rows.push_back(QString::number(list.store.GetRow(i)->GetData()) + QLatin1Char(':') +
                       cells.join(QLatin1Char('|')));
    }
    return rows;
}

// The table's rows read through ODBC, a value's text per column.
std::vector<QString> Snapshot(KQConnection& c, const QString& table)
{
    // Read through ODBC after either copy, so that what is compared is the stored rows and not the
    // way they are read. ORDER BY k gives both snapshots the same order. If the query fails, the
    // failure is recorded and the list is empty.
    std::vector<QString> rows;
    KQRecordset rs(&c);
    QString error;
    if (KQOpenRecordset(&rs, QStringLiteral("SELECT * FROM %1 ORDER BY k").arg(table), c.m_dbType,
                        nullptr, &error) != 1) {
        ADD_FAILURE() << error.toStdString();
        return rows;
    }
    while (!rs.IsEOF()) {
        QStringList cells;
        for (int i = 0; i < rs.GetODBCFieldCount(); ++i) {
            const KQValue v = rs.GetValue(i);
            // A NULL gets a word of its own, as it could otherwise look the same as an empty text,
            // and a copy that turned one into the other would pass.
            cells << (v.isNull() ? QStringLiteral("NULL") : v.displayText());
        }
        rows.push_back(cells.join(QLatin1Char('|')));
        rs.MoveNext();
    }
    return rows;
}

// Where two lists of rows differ: the first few rows, column by column.
std::string Differences(const std::vector<QString>& own, const std::vector<QString>& odbc,
                        const QStringList& fields)
{
    // Builds the message only; the caller has already compared the lists. Rows are paired by
    // position, so one missing row makes those after it differ too, which is why the two sizes are
    // named first.
    std::string out;
    int shown = 0;
    if (own.size() != odbc.size())
        out += "rows: native " + std::to_string(own.size()) + ", ODBC " +
               std::to_string(odbc.size()) + "\n";
    // Ends after 12 differing rows, to keep the message readable when a whole column is wrong.
    // Rows that agree are not counted.
    for (std::size_t i = 0; i < std::min(own.size(), odbc.size()) && shown < 12; ++i) {
        if (own[i] == odbc[i])
            continue;
        ++shown;
        // Splitting at '|' works because none of the test's values contains one. What a caller
        // puts in front of the first cell, a result or a row's number, stays with it, so a
        // difference there is reported under k.
        const QStringList a = own[i].split(QLatin1Char('|')), b = odbc[i].split(QLatin1Char('|'));
        // Runs to the longer of the two rows; value() gives an empty text past the end of the
        // shorter one. A cell beyond the named fields is reported by its index.
        for (int c = 0; c < std::max(a.size(), b.size()); ++c)
            if (a.value(c) != b.value(c))
                out += "row " + std::to_string(i + 1) + " " +
                       (c < fields.size() ? fields[c].toStdString() : std::to_string(c)) +
                       ": native \"" + a.value(c).toStdString() + "\", ODBC \"" +
                       b.value(c).toStdString() + "\"\n";
    }
    return out;
}

class NativeTypesDb : public NativeReadFixture
{
};

// What ODBC reads is the reference in each check, so no expected texts are written down here: a
// new type needs only an entry in its server's list. The tables are filled once and left unchanged
// by the checks, the copy included, which writes to the other DBMS only.
TEST_P(NativeTypesDb, EveryNativeTypeReadsAsTheDriverReadsIt)
{
    const bool postgres = GetParam().name == "PostgreSQL";
    const std::vector<TypeCase> types = postgres ? PostgresTypes() : MariaDbTypes();
    // The loop that fills the copy table below goes up to the same 160, so the two numbers must be
    // changed together.
    const Rows rows = MakeRows(types, 160);
    const QString table = QStringLiteral("kqn_types");
    const QStringList fields = Fields(types);
    for (KQConnection* c : {&left, &right}) {
        made << table;
        // A table left by an earlier run that broke off would make CREATE TABLE fail. Usually
        // there is none, hence the quiet form.
        ExecQuiet(*c->Database(), QStringLiteral("DROP TABLE ") + table);
        Exec(*c->Database(),
             QStringLiteral("CREATE TABLE %1 (%2)").arg(table, Columns(types, false)));
        Insert(*c, table, c == &left ? rows.left : rows.right);
    }

    // Every type the native read reads itself has a column here (a MariaDB FLOAT is read as a
    // double, one of fixed decimals as itself, a PostgreSQL MONEY as NUMERIC).
    {
        QString whyNot;
        const std::unique_ptr<KQNativeRead> session = KQNativeRead::Open(&left, &whyNot);
        ASSERT_TRUE(session) << whyNot.toStdString();
        // The casts are written out here because this query goes straight to the session. Each
        // keeps the column's name through AS. FLOAT(10,4) does not equal "FLOAT" and is therefore
        // selected without a cast.
        QStringList items{QStringLiteral("k")};
        for (const TypeCase& t : types)
            items << (t.type == QLatin1String("FLOAT")
                          ? QStringLiteral("CAST(%1 AS DOUBLE) AS %1").arg(t.name)
                      : t.type == QLatin1String("MONEY")
                          ? QStringLiteral("CAST(%1 AS NUMERIC) AS %1").arg(t.name)
                          : t.name);
        const QString sql = QStringLiteral("SELECT %1 FROM %2").arg(items.join(", "), table);
        std::vector<odbc::ColumnInfo> columns;
        {
            // The session's Rows needs the columns as ODBC describes them, so the same query is
            // first opened there, with the session's own suffix added. The block closes this
            // cursor before the native read begins.
            odbc::Cursor describe(*left.Database(), sql + session->DescribeSuffix(),
                                  KQRecordset::CursorOptionsFor(left.m_dbType, {}));
            for (int i = 0; i < describe.columnCount(); ++i)
                columns.push_back(describe.column(i));
        }
        // Collects the server's type of each column in the native result. If the read throws, the
        // set stays short and the missing types are reported below as well.
        std::set<int> seen;
        try {
            const std::unique_ptr<KQNativeRows> read = session->Rows(sql, columns);
            for (int i = 0; i < read->columnCount(); ++i)
                seen.insert(read->ServerType(i));
        } catch (const odbc::DbError& e) {
            ADD_FAILURE() << e.message().toStdString();
        }
        // The check goes one way: each type the session lists must be among the columns, while a
        // column whose type is not in the list is no error. A type added to the native read thus
        // fails here until it has an entry above.
        for (const int type : session->ReadTypes())
            EXPECT_TRUE(seen.count(type)) << "the native read reads the type " << type
                                          << " itself, but no column of this test has it";
    }

    // The merge's cells and results.
    std::array<bool, 2> native{};
    QString whyNot;
    // Both merges fill the same array. After the second one it tells how the native run read its
    // two sides, which is what the next check needs.
    const std::vector<Seen> odbc = Merge(left, right, table, fields, false, &native);
    const std::vector<Seen> own = Merge(left, right, table, fields, true, &native, &whyNot);
    // Without this check a side that fell back to ODBC would be compared with ODBC again, and the
    // test would pass without having tested the native read.
    EXPECT_TRUE(native[0] && native[1]) << whyNot.toStdString();
    // The merge's result goes in front of the cells, so a row that reads the same but compares
    // differently fails too.
    std::vector<QString> ownCells, odbcCells;
    for (const Seen& s : own)
        ownCells.push_back(QString::number(s.result) + QLatin1Char(' ') + s.cells);
    for (const Seen& s : odbc)
        odbcCells.push_back(QString::number(s.result) + QLatin1Char(' ') + s.cells);
    EXPECT_TRUE(ownCells == odbcCells) << Differences(ownCells, odbcCells, fields);

    // The display run's shown texts and counts.
    KQTableInfo lt, rt;
    KQDataCompareResult shownOwn, shownOdbc;
    // Both runs use the same two descriptions, which the second one overwrites. What is compared
    // afterwards is in the two results, each with its own lists and counts.
    Display(&left, &right, table, table, fields, true, lt, rt, shownOwn);
    Display(&left, &right, table, table, fields, false, lt, rt, shownOdbc);
    for (int s = 0; s < 2; ++s) {
        const KQGridData& a = s == 0 ? *shownOwn.left : *shownOwn.right;
        const KQGridData& b = s == 0 ? *shownOdbc.left : *shownOdbc.right;
        const std::vector<QString> x = Shown(a, static_cast<int>(fields.size()));
        const std::vector<QString> y = Shown(b, static_cast<int>(fields.size()));
        EXPECT_TRUE(x == y) << (s == 0 ? "left\n" : "right\n") << Differences(x, y, fields);
        EXPECT_EQ(shownOwn.side[s].expected, shownOdbc.side[s].expected);
        EXPECT_EQ(shownOwn.side[s].rowsRead, shownOdbc.side[s].rowsRead);
    }
    EXPECT_EQ(shownOwn.identical, shownOdbc.identical);
    EXPECT_EQ(shownOwn.different, shownOdbc.different);
    EXPECT_EQ(shownOwn.leftOnly, shownOdbc.leftOnly);
    EXPECT_EQ(shownOwn.rightOnly, shownOdbc.rightOnly);
    // Guards against a comparison that finds nothing on either road, which would pass all the
    // checks for equality. At most 38 rows can differ: 40 have a changed column, three of them (r
    // = 33, 85 and 137) are on the left only, and the edge row r = 3 adds one.
    EXPECT_GT(shownOdbc.different, 30);

    // The left rows copied into a table of the other DBMS (some of its rows there already):
    // after a native comparison, the same rows as after one through ODBC.
    const TestDbms* other = FindTestDbms(postgres ? "MariaDB" : "PostgreSQL");
    ASSERT_TRUE(other);
    KQConnection target;
    ASSERT_EQ(target.Open(QString::fromStdString(other->rightDsn)), 1);
    const QString copyTable = QStringLiteral("kqn_types_copy");
    // Index 0 holds the rows copied after the native comparison, index 1 those after the one
    // through ODBC.
    std::vector<QString> copied[2];
    for (const bool nativeRoute : {true, false}) {
        SCOPED_TRACE(nativeRoute ? "CopyAfterNative" : "CopyAfterOdbc");
        // The target is made anew for each road, so that the second copy does not start from the
        // rows the first one wrote.
        ExecQuiet(*target.Database(), QStringLiteral("DROP TABLE ") + copyTable);
        Exec(*target.Database(),
             QStringLiteral("CREATE TABLE %1 (%2)").arg(copyTable, Columns(types, true)));
        std::vector<QStringList> present;
        // Every third key (1, 4, 7 and so on to 160, 54 rows) is there already with NULL in each
        // column. The copy therefore has to change rows that exist as well as add the 106 that do
        // not.
        for (int r = 0; r < 160; r += 3) {
            QStringList row{QString::number(r + 1)};
            for (std::size_t c = 0; c < types.size(); ++c)
                row << QStringLiteral("NULL");
            present.push_back(row);
        }
        Insert(target, copyTable, present);
        KQDataCompareResult result;
        // The left table is now compared with the copy table of the other DBMS. This also fills lt
        // and rt with the descriptions that the copy job below points to, so it has to come before
        // that job.
        Display(&left, &target, table, copyTable, fields, nativeRoute, lt, rt, result);
        ASSERT_EQ(result.outcome, KQCompareOutcome::Complete);
        std::vector<int> marked;
        for (int i = 0; i < result.left->store.GetRowCount(); ++i) {
            KQRow* row = result.left->store.GetRow(i);
            // Rows whose number is above 1000 are the ones to copy. The number is divided by 1000
            // before the copy reads the list, and the row's index is noted for the job. Other rows
            // in the list are passed over.
            if (row->GetData() > 1000) {
                row->SetData(row->GetData() / 1000);
                marked.push_back(i);
            }
        }
        // Each left row must be marked, since the copy table holds either no row for its key or
        // one of NULLs. Fewer would mean that a row was taken for identical or is missing from the
        // list.
        EXPECT_EQ(marked.size(), rows.left.size());
        KQCopyRowsJob job;
        job.left = &lt;
        job.right = &rt;
        // The job borrows the two lists from result, which must live until the copy is done; both
        // belong to the same turn of the loop.
        job.leftList = result.left.get();
        job.rightList = result.right.get();
        // With this direction the marked rows of the left list are written to the right table,
        // which is the copy table here.
        job.direction = 2;
        job.rows = marked;
        const KQCopyRowsResult done = KQCopyMarkedRows(job);
        ASSERT_EQ(done.result, 1) << done.errorText.toStdString() << "\n"
                                  << done.statement.toStdString();
        // Taken from the table itself after the copy has reported success, so it shows what the
        // other server stored.
        copied[nativeRoute ? 0 : 1] = Snapshot(target, copyTable);
    }
    EXPECT_TRUE(copied[0] == copied[1]) << Differences(copied[0], copied[1], fields);
    // Two empty or equally incomplete copies would be equal as well. The keys there beforehand are
    // all keys of the left table, so a full copy leaves exactly as many rows as the left table
    // has.
    EXPECT_EQ(copied[0].size(), rows.left.size());
    ExecQuiet(*target.Database(), QStringLiteral("DROP TABLE ") + copyTable);
}

// The test runs once for each server that NativeServers returns, with the server's name in the
// test's name. A server not called "PostgreSQL" is given MariaDB's list of types.
INSTANTIATE_TEST_SUITE_P(Servers, NativeTypesDb, testing::ValuesIn(NativeServers()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
