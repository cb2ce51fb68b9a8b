// The tables of the round-trip test, from a seed: per DBMS its column types with their
// modifiers, generated and identity columns, keys, indexes and layouts, hard names beside plain
// ones, and values from each type's edges beside random ones.

#include "model.h"

#include "harness.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

namespace kqroundtrip {

namespace {

// Turns a UTF-8 literal into a QString, so byte escapes such as "\xC3\xB6" arrive as one
// character. The literal is read up to its first NUL, so values that hold one go through
// QByteArray with a length instead.
QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// A small random source whose draws are the same on every platform for one seed.
class Draw
{
public:
    // The C++ standard fixes the output of mt19937_64 for a given seed but not that of its
    // distributions or of std::shuffle. That is why the methods below reduce raw draws by hand.
    explicit Draw(std::uint64_t seed) : m_engine(seed) {}
    std::uint64_t Next() { return m_engine(); }
    // Gives 0 to n - 1 by remainder. For n of zero or less it gives 0 and takes no draw from the
    // engine.
    int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    // Below(100) gives 0 to 99, so Chance(40) is true for 0 to 39, Chance(0) never and Chance(100)
    // always.
    bool Chance(int percent) { return Below(100) < percent; }
    // Fisher-Yates from the back: the last open place is swapped with one drawn from the places up
    // to and including it. An empty vector or one of a single element takes no draw.
    template <class T>
    void Shuffle(std::vector<T>& v)
    {
        for (size_t i = v.size(); i > 1; --i)
            std::swap(v[i - 1], v[static_cast<size_t>(Below(static_cast<int>(i)))]);
    }

private:
    // The one state behind a table: a draw added, removed or moved shifts every later one, and the
    // same seed then gives another table.
    std::mt19937_64 m_engine;
};

// Names a catalog must carry whole: quotes of every DBMS, brackets, statement ends, comment
// starts, line ends, markers, reserved words, letter case, non-ASCII, the longest names.
const std::vector<QString>& HardNames()
{
    // The order matters: Generate gives the first entry to the first table on purpose and walks
    // the others by position. The last two are of different letters, so they stay apart even where
    // PostgreSQL cuts the 64 characters to its usual 63 bytes.
    static const std::vector<QString> names = {
        L(" v \"x'`]-- "),
        L("v \"x'`]--"),
        L("semi;colon"),
        L("line\nend"),
        L("cr\r\nlf"),
        L("hash#col"),
        L("dash -- col"),
        L("[bracket]"),
        L("select"),
        L("order"),
        L("Key"),
        L("MixedCase"),
        L("gr\xC3\xB6\xC3\x9F" "e"),
        L("\xE5\x90\x8D\xE5\x89\x8D"),
        L("back\\slash"),
        L("q?mark"),
        L(":colon @at $dollar"),
        L("{fn now()}"),
        L("it's"),
        L("a.b"),
        L("per%cent_"),
        L(" leading blank"),
        L("tab\there"),
        QString(63, QLatin1Char('n')),
        QString(64, QLatin1Char('m')),
    };
    return names;
}

// Two upper-case digits per byte and no prefix, so each caller adds the notation of its DBMS.
// Empty bytes give an empty string, which still makes a valid literal such as X''.
QString Hex(const QByteArray& b)
{
    return QString::fromLatin1(b.toHex().toUpper());
}

// True where the bytes can stand between single quotes unescaped. The quote would end the literal,
// and a backslash reads differently under different session settings, so either one sends the
// value down the hexadecimal way in Text. Empty input counts as plain.
bool PlainAscii(const QByteArray& b)
{
    for (const char ch : b) {
        const auto u = static_cast<unsigned char>(ch);
        if (u < 0x20 || u > 0x7E || ch == '\'' || ch == '\\')
            return false;
    }
    return true;
}

// A text value written so that every client reads its bytes whatever its session's rules.
Value Text(const std::string& dbms, const QByteArray& bytes, const QString& tag = {})
{
    if (PlainAscii(bytes))
        return {QLatin1Char('\'') + QString::fromLatin1(bytes) + QLatin1Char('\''), tag};
    // SQLite's cast of a blob to TEXT takes the bytes over without checking them, which lets the
    // edges with a NUL or with broken UTF-8 into a text column.
    if (dbms == "SQLite")
        return {L("CAST(X'%1' AS TEXT)").arg(Hex(bytes)), tag};
    // convert_from checks its input: bytes that are not valid UTF-8, or a NUL, make the statement
    // fail. The PostgreSQL edges and RandomText therefore hold neither.
    if (dbms == "PostgreSQL")
        return {L("convert_from('\\x%1'::bytea, 'UTF8')").arg(Hex(bytes)), tag};
    // Without the introducer the hexadecimal literal would be a binary string. With it the server
    // knows the character set and can convert the text for a column of another one, such as
    // latin1.
    return {L("_utf8mb4 X'%1'").arg(Hex(bytes)), tag};
}

// Writes every value in hexadecimal, plain or not. Empty bytes become '\x'::bytea in PostgreSQL
// and X'' elsewhere, an empty value and not NULL.
Value Blob(const std::string& dbms, const QByteArray& bytes, const QString& tag = {})
{
    if (dbms == "PostgreSQL")
        return {L("'\\x%1'::bytea").arg(Hex(bytes)), tag};
    return {L("X'%1'").arg(Hex(bytes)), tag};
}

// Lets the server build the long text, so the script stays short. SQLite repeats 'x' n times and
// adds a 'y', so 3000 gives 3001 characters; the others repeat 'ab' n / 2 times, so 5000 gives
// 2500 pairs, and an odd n comes out one character shorter.
Value Long(const std::string& dbms, int n)
{
    if (dbms == "SQLite")
        return {L("printf('%.*c', %1, 'x') || 'y'").arg(n), L("long")};
    return {L("%1('ab', %2)").arg(dbms == "PostgreSQL" ? L("repeat") : L("REPEAT")).arg(n / 2),
            L("long")};
}

QByteArray EveryByte()
{
    QByteArray b;
    // The counter is an int because a char could not count to 256 and the loop would not end.
    for (int i = 0; i < 256; ++i)
        b.append(static_cast<char>(i));
    return b;
}

// Random text of hard characters: quotes, backslashes, line ends, blanks, comment starts,
// markers, non-ASCII of two, three and four bytes.
QByteArray RandomText(Draw& d, int maxLength)
{
    // Whole strings and not bytes, so a character of several bytes goes in complete and the result
    // stays valid UTF-8, as convert_from needs.
    static const char* pieces[] = {"a", "Z", "7", " ", "'", "\"", "\\", "`", "\r", "\n", "\t",
                                   ";", "--", "#", "/*", "?", "{", "}", "%", "_", "\xC3\xA9",
                                   "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "$$", "\\N"};
    QByteArray out;
    // The limit counts pieces, not bytes or characters, and zero pieces is a possible draw. A
    // piece has at most two characters and four bytes, so a limit of 4 gives up to 8 characters,
    // which fits varchar(16), and a limit of 2 gives up to 4, which fits char(5).
    const int n = d.Below(maxLength + 1);
    for (int i = 0; i < n; ++i)
        out += pieces[d.Below(static_cast<int>(std::size(pieces)))];
    return out;
}

// Takes 64 random bits as a double, which spreads the values over all exponents where a draw from
// a range would favour the large ones. Infinities and NaN are drawn again, as they have no plain
// numeric literal; 17 significant digits are enough to read the same double back.
QString RandomDouble(Draw& d)
{
    double v = 0;
    do {
        const std::uint64_t bits = d.Next();
        std::memcpy(&v, &bits, sizeof v);
    } while (!std::isfinite(v));
    return QString::number(v, 'g', 17);
}

// Both ends are included, and low must not be above high. The sums are unsigned because the
// distance from INT64_MIN to INT64_MAX does not fit a signed number. For -128 to 127 the span is
// 255, the remainder 0 to 255, and adding it to low wraps round to -128 to 127.
QString RandomInt(Draw& d, std::int64_t low, std::int64_t high)
{
    const auto span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
    // The full range has a span of UINT64_MAX, where span + 1 would wrap to 0 and the remainder
    // would divide by zero; there the draw is used as it is.
    const std::uint64_t r = span == UINT64_MAX ? d.Next() : d.Next() % (span + 1);
    return QString::number(static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + r));
}

// A column type of a DBMS: its declared text, the family of its values, its edges and a random
// value.
struct Type
{
    // Goes into the CREATE TABLE as it stands, and Generate later finds the type again by
    // comparing the column's text with it.
    const char* declared;
    // Generate decides by it which columns may be indexed and which may be made INVISIBLE.
    const char* kind;
    // Generate shuffles them and keeps nine at most for one column, so a longer list is spread
    // over several columns and tables.
    std::vector<Value> edges;
    // Fills the rows left over after the edges and NULL. Some types give a constant here and take
    // no draw.
    std::function<Value(Draw&)> random;
};

// The text is SQL already, its quotes included, and nothing here escapes it.
Value V(const char* sql, const char* tag = "")
{
    return {L(sql), L(tag)};
}

// Every storage class, for SQLite columns of any affinity.
std::vector<Value> SqliteEveryClass()
{
    const std::string s = "SQLite";
    // SQLite has no literal for infinity, so 9e999 overflows into it. The numbers written as text,
    // such as " 12 ", try the column's affinity: a numeric column turns them into numbers, a text
    // column keeps them.
    return {V("0"), V("-1"), V("9223372036854775807", "max"), V("-9223372036854775808", "min"),
            V("0.0"), V("-0.0", "negzero"), V("1.5"), V("0.1"), V("1.7976931348623157e308", "maxdouble"),
            V("4.9406564584124654e-324", "denormal"), V("9e999", "inf"), V("-9e999", "inf"),
            Text(s, ""), Text(s, " 12 "), Text(s, "12"), Text(s, "1.5"),
            Text(s, "line\r\nend"), Text(s, "O'Brien \\ \xF0\x9F\x98\x80"),
            Text(s, QByteArray("a\0b", 3), L("nul")), Text(s, "\xFF\xFE\x80", L("badutf8")),
            Blob(s, ""), Blob(s, QByteArray(1, '\0')), Blob(s, EveryByte()), Long(s, 3000)};
}

Value SqliteRandom(Draw& d)
{
    // Each storage class but NULL has the same odds, whatever the column declares. The blob is
    // made of text pieces too, so its bytes are valid UTF-8 while its class is BLOB.
    switch (d.Below(4)) {
    case 0: return {RandomInt(d, INT64_MIN, INT64_MAX), {}};
    case 1: return {RandomDouble(d), {}};
    case 2: return Text("SQLite", RandomText(d, 12));
    default: return Blob("SQLite", RandomText(d, 6));
    }
}

std::vector<Type> SqliteTypes(bool strict)
{
    // An ordinary SQLite column takes a value of any class whatever its declared type, so all
    // these types share one list of edges and one random source.
    const auto any = [](const char* t, const char* kind = "any") {
        return Type{t, kind, SqliteEveryClass(), SqliteRandom};
    };
    const std::string s = "SQLite";
    // A STRICT table refuses a value it cannot turn into the declared type, so each type gets only
    // values of its own class. ANY alone takes them all.
    if (strict)
        return {
            {"INTEGER", "int", {V("0"), V("9223372036854775807", "max"), V("-9223372036854775808", "min")},
             [](Draw& d) { return Value{RandomInt(d, INT64_MIN, INT64_MAX), {}}; }},
            {"REAL", "real", {V("-0.0", "negzero"), V("9e999", "inf"), V("-9e999", "inf"), V("4.9406564584124654e-324", "denormal"), V("1.7976931348623157e308", "maxdouble")},
             [](Draw& d) { return Value{RandomDouble(d), {}}; }},
            {"TEXT", "text", {Text(s, ""), Text(s, QByteArray("a\0b", 3), L("nul")), Text(s, "\xFF\xFE", L("badutf8")), Text(s, " x ")},
             [](Draw& d) { return Text("SQLite", RandomText(d, 12)); }},
            {"BLOB", "blob", {Blob(s, ""), Blob(s, EveryByte())},
             [](Draw& d) { return Blob("SQLite", RandomText(d, 8)); }},
            any("ANY"),
        };
    // One declaration per way to an affinity: "BIGINT UNSIGNED" is an integer by the INT in it, ""
    // is a column without a type, and ANY outside a STRICT table has numeric affinity.
    return {any("INTEGER", "int"), any("INT", "int"), any("BIGINT UNSIGNED", "int"),
            any("TEXT", "text"), any("VARCHAR(20)", "text"), any("CHAR(8)", "text"),
            any("NCHAR(4)", "text"), any("CLOB", "text"), any("BLOB", "blob"), any("REAL", "real"),
            any("DOUBLE", "real"), any("FLOAT", "real"), any("NUMERIC", "numeric"),
            any("DECIMAL(10,5)", "numeric"), any("BOOLEAN", "numeric"), any("DATE", "numeric"),
            any("DATETIME", "numeric"), any("", "none"), any("ANY", "numeric"),
            any("TEXT COLLATE NOCASE", "text"), any("VARCHAR(10) COLLATE RTRIM", "text")};
}

std::vector<Type> PostgresTypes()
{
    const std::string p = "PostgreSQL";
    // The bounds are captured by value, because the returned function lives on in the Type after
    // this call has ended.
    const auto ints = [](std::int64_t lo, std::int64_t hi) {
        return [lo, hi](Draw& d) { return Value{RandomInt(d, lo, hi), {}}; };
    };
    const auto text = [](int n) {
        return [n](Draw& d) { return Text("PostgreSQL", RandomText(d, n)); };
    };
    const auto dbl = [](Draw& d) { return Value{RandomDouble(d), {}}; };
    // Captures only the pointer, so it must be given a string literal, which outlives the list.
    const auto fixed = [](const char* sql) { return [sql](Draw&) { return V(sql); }; };
    return {
        {"smallint", "int", {V("-32768", "min"), V("32767", "max"), V("0")}, ints(-32768, 32767)},
        {"integer", "int", {V("-2147483648", "min"), V("2147483647", "max")}, ints(INT32_MIN, INT32_MAX)},
        {"bigint", "int", {V("-9223372036854775808", "min"), V("9223372036854775807", "max")}, ints(INT64_MIN, INT64_MAX)},
        {"numeric(12,4)", "numeric", {V("99999999.9999", "max"), V("-99999999.9999", "min"), V("0.0001"), V("-0.0000")}, ints(-99999999, 99999999)},
        {"numeric", "numeric", {V("'NaN'", "nan"), V("'1e-100'"), V("-123456789012345678901234567890.123456789012345678901234567890"), V("0.000")}, ints(INT64_MIN, INT64_MAX)},
        {"real", "real", {V("'Infinity'", "inf"), V("'-Infinity'", "inf"), V("'NaN'", "nan"), V("'-0'", "negzero"), V("3.4028235e38", "max"), V("1.4e-45", "denormal")},
         [](Draw& d) { return Value{QString::number(static_cast<float>(d.Below(2000000) - 1000000) / 7.0f, 'g', 9), {}}; }},
        {"double precision", "real", {V("1.7976931348623157e308", "max"), V("5e-324", "denormal"), V("'-0'", "negzero"), V("'Infinity'", "inf"), V("'-Infinity'", "inf"), V("'NaN'", "nan"), V("0.1")}, dbl},
        {"boolean", "bool", {V("true"), V("false")}, fixed("false")},
        {"text", "text", {Text(p, ""), Text(p, " blanks  "), Text(p, "line\r\nend\\ 'q' \xF0\x9F\x98\x80"), Long(p, 5000)}, text(20)},
        {"varchar(16)", "text", {Text(p, "0123456789abcdef"), Text(p, "\xE4\xB8\xAD\xE4\xB8\xAD ")}, text(4)},
        {"char(5) COLLATE \"C\"", "text", {Text(p, "ab"), Text(p, "")}, text(2)},
        {"bytea", "blob", {Blob(p, ""), Blob(p, EveryByte()), Blob(p, QByteArray(1, '\0'))}, [](Draw& d) { return Blob("PostgreSQL", RandomText(d, 8)); }},
        {"date", "date", {V("'4713-01-01 BC'", "bc"), V("'5874897-12-31'", "maxyear"), V("'infinity'", "inf"), V("'-infinity'", "inf"), V("'2000-02-29'")}, fixed("'2024-01-31'")},
        {"time(3)", "time", {V("'24:00:00'", "max"), V("'00:00:00'"), V("'23:59:59.999'")}, fixed("'12:34:56.789'")},
        {"timetz", "time", {V("'24:00:00+15:59'", "max"), V("'00:00:00-15:59'"), V("'12:00:00+05:30'")}, fixed("'01:02:03+01'")},
        {"timestamp(6)", "timestamp", {V("'4713-01-01 00:00:00 BC'", "bc"), V("'294276-12-31 23:59:59.999999'", "maxyear"), V("'infinity'", "inf"), V("'-infinity'", "inf")}, fixed("'2024-01-31 10:11:12.123456'")},
        {"timestamptz(0)", "timestamp", {V("'2000-01-01 00:00:00+14'"), V("'infinity'", "inf"), V("'1999-12-31 23:59:59-12'")}, fixed("'2024-06-30 23:59:59+02'")},
        {"interval", "interval", {V("'178000000 years'", "max"), V("'-1 days +25:00:00'"), V("'1 mon -1 sec'"), V("'-178000000 years'", "min")}, fixed("'1 day'")},
        {"uuid", "uuid", {V("'00000000-0000-0000-0000-000000000000'"), V("'ffffffff-ffff-ffff-ffff-ffffffffffff'")}, fixed("'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'")},
        {"json", "json", {V("'{\"a\": [1, 2.50, \"x\\u0000\"]}'"), V("'  [ ]  '")}, fixed("'{}'")},
        {"jsonb", "json", {V("'{\"b\": 1, \"a\": [1.0e2]}'"), V("'null'")}, fixed("'[]'")},
        {"integer[]", "array", {V("'{}'"), V("'{1,NULL,-2147483648}'"), V("'{{1,2},{3,4}}'")}, fixed("'{7}'")},
        {"text[]", "array", {V("'{\"a,b\",\"\\\\\\\"q\\\\\\\"\",NULL,\"\"}'"), V("'{\"NULL\"}'")}, fixed("'{x}'")},
        {"inet", "net", {V("'::ffff:1.2.3.4/128'"), V("'10.0.0.1/8'")}, fixed("'127.0.0.1'")},
        {"cidr", "net", {V("'10.0.0.0/8'"), V("'::/0'")}, fixed("'192.168.0.0/16'")},
        {"macaddr", "net", {V("'08:00:2b:01:02:03'")}, fixed("'ff:ff:ff:ff:ff:ff'")},
        {"bit(8)", "bit", {V("B'10101010'"), V("B'00000000'")}, fixed("B'11110000'")},
        {"bit varying(12)", "bit", {V("B''"), V("B'1'")}, fixed("B'101'")},
        {"xml", "xml", {V("'<a b=\"1\">x &amp; y</a>'"), V("''")}, fixed("'<r/>'")},
        {"point", "geometry", {V("'(1.5,-0)'")}, fixed("'(0,0)'")},
    };
}

std::vector<Type> MariaTypes()
{
    const std::string m = "MariaDB";
    const auto ints = [](std::int64_t lo, std::int64_t hi) {
        return [lo, hi](Draw& d) { return Value{RandomInt(d, lo, hi), {}}; };
    };
    const auto text = [](int n) { return [n](Draw& d) { return Text("MariaDB", RandomText(d, n)); }; };
    const auto fixed = [](const char* sql) { return [sql](Draw&) { return V(sql); }; };
    // Columns of latin1 get random values of ASCII only, since RandomText holds characters that
    // latin1 lacks. BIGINT UNSIGNED draws up to INT64_MAX because RandomInt is signed; its upper
    // half is tried by the edge alone. The TIMESTAMP edges are meant in UTC, which the scripts set
    // for the session, and its explicit NULL lets the column take the NULL that Generate adds.
    return {
        {"TINYINT", "int", {V("-128", "min"), V("127", "max")}, ints(-128, 127)},
        {"TINYINT UNSIGNED", "int", {V("0"), V("255", "max")}, ints(0, 255)},
        {"SMALLINT", "int", {V("-32768", "min"), V("32767", "max")}, ints(-32768, 32767)},
        {"MEDIUMINT", "int", {V("-8388608", "min"), V("8388607", "max")}, ints(-8388608, 8388607)},
        {"INT UNSIGNED", "int", {V("4294967295", "max"), V("0")}, ints(0, UINT32_MAX)},
        {"BIGINT", "int", {V("-9223372036854775808", "min"), V("9223372036854775807", "max")}, ints(INT64_MIN, INT64_MAX)},
        {"BIGINT UNSIGNED", "int", {V("18446744073709551615", "max"), V("0")}, ints(0, INT64_MAX)},
        {"DECIMAL(65,30)", "numeric", {V("99999999999999999999999999999999999.999999999999999999999999999999", "max"), V("-99999999999999999999999999999999999.999999999999999999999999999999", "min"), V("0.000000000000000000000000000001")}, ints(INT64_MIN, INT64_MAX)},
        {"DECIMAL(10,2)", "numeric", {V("99999999.99", "max"), V("-0.01")}, ints(-99999999, 99999999)},
        {"FLOAT", "float", {V("3.4028234663852886e38", "maxfloat"), V("1.1754943508222875e-38"), V("-0", "negzero"), V("1.401298464324817e-45", "denormal")},
         [](Draw& d) { return Value{QString::number(static_cast<float>(d.Below(2000000) - 1000000) / 7.0f, 'g', 9), {}}; }},
        {"DOUBLE", "real", {V("1.7976931348623157e308", "max"), V("4.9406564584124654e-324", "denormal"), V("-0e0", "negzero"), V("0.1")},
         [](Draw& d) { return Value{RandomDouble(d), {}}; }},
        {"BIT(1)", "bit", {V("b'1'"), V("b'0'")}, fixed("b'1'")},
        {"BIT(64)", "bit", {V("b'1111111111111111111111111111111111111111111111111111111111111111'", "max"), V("0")}, fixed("b'101'")},
        {"CHAR(10) CHARACTER SET latin1", "text", {Text(m, "\xC3\xA9  "), Text(m, "")}, [](Draw& d) { return Value{L("'c%1'").arg(d.Below(1000)), {}}; }},
        {"VARCHAR(40) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin", "text", {Text(m, "\xF0\x9F\x98\x80 "), Text(m, "a\\'b\"c`"), Text(m, QByteArray("a\0b", 3), L("nul"))}, text(10)},
        {"VARCHAR(40) CHARACTER SET latin1 COLLATE latin1_general_cs", "text", {Text(m, "trailing  "), Text(m, "\r\n")}, [](Draw& d) { return Value{L("'l%1'").arg(d.Below(1000)), {}}; }},
        {"TINYTEXT", "text", {Text(m, "")}, text(10)},
        {"TEXT", "text", {Text(m, "line\r\nend\\ 'q' \xE4\xB8\xAD")}, text(20)},
        {"LONGTEXT", "text", {Long(m, 70000)}, text(20)},
        {"BINARY(4)", "blob", {Blob(m, QByteArray(1, '\0')), Blob(m, QByteArray::fromHex("FFFFFFFF"))}, fixed("X'01020304'")},
        {"VARBINARY(300)", "blob", {Blob(m, EveryByte()), Blob(m, "")}, [](Draw& d) { return Blob("MariaDB", RandomText(d, 8)); }},
        {"BLOB", "blob", {Blob(m, EveryByte())}, [](Draw& d) { return Blob("MariaDB", RandomText(d, 8)); }},
        {"DATE", "date", {V("'0000-00-00'", "zerodate"), V("'1000-01-01'"), V("'9999-12-31'", "max")}, fixed("'2024-02-29'")},
        {"TIME(6)", "time", {V("'838:59:59.000000'", "max"), V("'-838:59:59'", "min"), V("'-00:00:00.5'")}, fixed("'12:34:56.5'")},
        {"DATETIME(6)", "timestamp", {V("'0000-00-00 00:00:00'", "zerodate"), V("'9999-12-31 23:59:59.999999'", "max"), V("'1000-01-01 00:00:00'")}, fixed("'2024-01-31 10:11:12.123456'")},
        {"TIMESTAMP(3) NULL", "timestamp", {V("'1970-01-01 00:00:01.000'", "min"), V("'2038-01-19 03:14:07.999'", "max")}, fixed("'2024-01-31 10:11:12.5'")},
        {"YEAR", "year", {V("0", "zero"), V("1901"), V("2155", "max")}, fixed("2024")},
        {"ENUM('','a','c d')", "enum", {V("''"), V("'c d'")}, fixed("'a'")},
        {"SET('x','y','z')", "set", {V("''"), V("'x,z'")}, fixed("'y'")},
        {"JSON", "json", {V("'{\"a\": [1, 2.50]}'")}, fixed("'[]'")},
        {"INET6", "net", {V("'::1'"), V("'ffff::ffff'")}, fixed("'::ffff:1.2.3.4'")},
        {"UUID", "uuid", {V("'00000000-0000-0000-0000-000000000000'")}, fixed("'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'")},
    };
}

// The strict flag counts for SQLite alone, and any name other than the first two gets MariaDB's
// list.
std::vector<Type> TypesOf(const std::string& dbms, bool strict)
{
    if (dbms == "SQLite")
        return SqliteTypes(strict);
    if (dbms == "PostgreSQL")
        return PostgresTypes();
    return MariaTypes();
}

// The rows of a table at most: few rows keep a case and its shrinking quick.
constexpr size_t kMostRows = 10;

// Only for comparing names: SQLite and MariaDB take column names that differ in case alone as the
// same.
QString Lower(const QString& s)
{
    return s.toLower();
}

} // namespace

// Doubles the quote character inside the name, so a"b becomes "a""b" and, for MariaDB, a`b becomes
// `a``b`. Other characters, line ends among them, pass unchanged. The scripts and the generated
// columns put their names through here.
QString Quote(const std::string& dbms, const QString& name)
{
    const QChar q = dbms == "MariaDB" ? QLatin1Char('`') : QLatin1Char('"');
    QString inner = name;
    inner.replace(q, QString(2, q));
    return q + inner + q;
}

// The backslash is escaped as well, so an escape can't be mistaken for text that looks like one:
// the byte C3 prints as \xc3, while a typed \xc3 prints as \x5cxc3.
QString Printable(const QByteArray& bytes)
{
    QString out;
    for (const char ch : bytes) {
        const auto u = static_cast<unsigned char>(ch);
        if (u >= 0x20 && u < 0x7F && ch != '\\')
            out += QLatin1Char(ch);
        else
            out += L("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return out;
}

// Works in a fixed order: layout, name, key, other columns, generated column, index, and then the
// rows, whose number depends on the columns chosen. All draws come from one source, so the same
// arguments and the same TablesPerSeed give the same table.
Table Generate(const std::string& dbms, std::uint64_t seed, int index, int rows)
{
    const std::uint64_t dbmsSalt = dbms == "SQLite" ? 1 : dbms == "PostgreSQL" ? 2 : 3;
    // The factors keep the three numbers from running into each other for small indexes: seed 1,
    // SQLite and index 2 give 1000003 + 7919 + 2 = 1007924, and the next DBMS starts 7919 further
    // on.
    Draw d(seed * 1000003ULL + dbmsSalt * 7919ULL + static_cast<std::uint64_t>(index));
    Table t;
    t.dbms = dbms;
    const bool sqlite = dbms == "SQLite", pg = dbms == "PostgreSQL", maria = dbms == "MariaDB";

    // The layout.
    int layout = d.Below(4);
    bool strict = false;
    if (sqlite) {
        // The plain layout stands twice, so half of the tables have it. The place in the list is
        // used again below: 1 forces a key, and 2 selects the STRICT types.
        static const char* layouts[] = {"", "WITHOUT ROWID", "STRICT", ""};
        t.layout = L(layouts[layout]);
        strict = layout == 2;
    } else if (maria) {
        // InnoDB stands at 0 and 3, but the two differ: only at 3 may text columns become
        // INVISIBLE.
        static const char* engines[] = {"ENGINE=InnoDB", "ENGINE=Aria", "ENGINE=MyISAM",
                                        "ENGINE=InnoDB"};
        t.layout = L(engines[layout]) + L(" DEFAULT CHARSET=utf8mb4");
    } else {
        // These words are marks and not SQL that can follow the column list; MakeScript turns them
        // into the right clause.
        static const char* layouts[] = {"", "UNLOGGED", "PARTITIONED", ""};
        t.layout = L(layouts[layout]);
    }

    // The name: a hard one for every other table.
    const std::vector<QString>& hard = HardNames();
    // The cut to 50 characters leaves room for the index, which keeps the tables of one seed
    // apart, and for the endings of partitions. Even indexes get a plain name such as rt_4 and
    // take no draw here.
    t.name = index % 2 ? hard[static_cast<size_t>(d.Below(static_cast<int>(hard.size())))].left(50) +
                             QString::number(index)
                       : L("rt_") + QString::number(index);
    t.name = t.name.trimmed();
    if (t.name.isEmpty())
        t.name = L("rt_") + QString::number(index);

    // The key: none, one integer column, an integer and a text, one text.
    int keyKind = d.Below(4);
    if (sqlite && layout == 1 && keyKind == 0)
        keyKind = 1; // WITHOUT ROWID needs a key
    // PostgreSQL wants the partition column in the primary key, and MakeScript partitions by the
    // first key column, so there has to be one and it has to be the integer.
    if (pg && layout == 2)
        keyKind = 1; // partitioned by the integer key
    QStringList used;
    // Adds underscores until the name is free without regard to case: if "Key" is taken, "key"
    // becomes "key_". It also records the name, so each column must pass through it once.
    const auto unique = [&](QString name) {
        while (used.contains(Lower(name)))
            name += QLatin1Char('_');
        used << Lower(name);
        return name;
    };
    // Every hard name appears in the tables of one seed.
    size_t nextHard = static_cast<size_t>(index) * 5;
    // The first column besides the key always has a hard name; the others every other time.
    bool firstValue = true;
    // The number serves as the plain name and tells keys (0 and 1) from the other columns (2 and
    // up). Each hard name taken moves nextHard on, so the order of the calls decides which column
    // gets which.
    const auto pickName = [&](int i) {
        const bool first = i >= 2 && firstValue;
        if (i >= 2)
            firstValue = false;
        // For the first value column the test stops before Chance, so no draw is taken there.
        if (!first && !d.Chance(50))
            return unique(L("c") + QString::number(i));
        // The first table's first column takes the first hard name (quotes of every DBMS, a
        // comment start and blanks at both ends).
        QString name = index == 0 && first ? hard[0] : hard[nextHard++ % hard.size()];
        // Runs before the name is made unique, since shortening it afterwards could make it equal
        // to one already used.
        if (maria) // MariaDB takes no name that ends in a blank
            while (name.endsWith(QLatin1Char(' ')))
                name.chop(1);
        return unique(name);
    };
    if (keyKind == 1 || keyKind == 2) {
        Column k;
        k.name = pickName(0);
        k.key = true;
        k.kind = L("int");
        k.type = sqlite ? L("INTEGER") : pg ? L("bigint") : L("BIGINT");
        // Drawn for SQLite too, though it has no use for it. PostgreSQL gets one of its two
        // identity forms in half of the cases; MariaDB gets AUTO_INCREMENT in half, and only where
        // the integer is the whole key.
        const int id = d.Below(4);
        if (pg && id == 1)
            k.identity = L("identity");
        else if (pg && id == 2)
            k.identity = L("always");
        else if (maria && id >= 2 && keyKind == 1)
            k.identity = L("autoinc");
        t.columns.push_back(k);
    }
    // For key kind 2 this column follows the integer, so the integer stays first in the primary
    // key. MariaDB needs a VARCHAR, as it can't index a whole TEXT column without a prefix length.
    if (keyKind == 2 || keyKind == 3) {
        Column k;
        k.name = pickName(1);
        k.key = true;
        k.kind = L("text");
        k.type = sqlite ? L("TEXT") : pg ? L("text") : L("VARCHAR(40) COLLATE utf8mb4_bin");
        t.columns.push_back(k);
    }

    // The other columns: types drawn from the whole list, a generated column now and then.
    std::vector<Type> types = TypesOf(dbms, strict);
    // The shuffle works on positions, so the types themselves stay where they are and pointers to
    // them can be kept.
    std::vector<int> order(types.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    d.Shuffle(order);
    // Every type appears in the tables of one seed: the table takes its share of the shuffled
    // list, beside a few drawn at random.
    const int tables = std::max(TablesPerSeed(), 1);
    // At least 4 to 7 columns, more where the type list is long for the number of tables. A list
    // shorter than the count wraps round: with the five STRICT types, 6 columns and index 2, the
    // positions start at 12 % 5 = 2 and run 2, 3, 4, 0, 1, 2.
    const int count = std::max(4 + d.Below(4),
                               static_cast<int>(types.size()) / tables + 1);
    // Points into types, which must not grow or be reordered from here on.
    std::vector<const Type*> chosen;
    for (int i = 0; i < count; ++i)
        chosen.push_back(&types[static_cast<size_t>(order[static_cast<size_t>((index * count + i)) % order.size()])]);
    // The first table's first column (of a hard name) is of a type that the backup reads
    // through an expression of the column (SQLite's doubles, PostgreSQL's dates, MariaDB's
    // floats), where the name is written twice.
    if (index == 0 && !chosen.empty()) {
        const char* expressionRead = sqlite ? "REAL" : pg ? "date" : "FLOAT";
        for (const Type& ty : types)
            if (qstrcmp(ty.declared, expressionRead) == 0)
                chosen[0] = &ty;
    }
    for (size_t i = 0; i < chosen.size(); ++i) {
        Column c;
        c.name = pickName(static_cast<int>(i) + 2);
        c.type = L(chosen[i]->declared);
        c.kind = L(chosen[i]->kind);
        // Appended after the declared text, so the search by prefix further down still finds the
        // type.
        if (maria && layout == 3 && c.kind == L("text") && d.Chance(20))
            c.type += L(" INVISIBLE");
        t.columns.push_back(c);
    }
    // A generated column in every third table.
    if (!strict && index % 3 == 1 && t.columns.size() > 1) {
        // A reference into the vector: it has to be used up before the push_back below, which may
        // move the columns.
        const Column& of = t.columns.back();
        Column g;
        g.name = pickName(99);
        g.kind = L("generated");
        g.type = sqlite ? L("INTEGER") : pg ? L("boolean") : L("INT");
        const QString stored = pg || d.Chance(50) ? L("STORED") : L("VIRTUAL");
        // Both texts go into one arg call, so a percent sign in the quoted name is not read as a
        // place marker in a second pass.
        g.generated = (pg ? L("GENERATED ALWAYS AS (%1 IS NULL) STORED")
                          : sqlite ? L("GENERATED ALWAYS AS (%1 IS NULL) %2")
                                   : L("AS (%1 IS NULL) %2"))
                          .arg(Quote(dbms, of.name), stored);
        t.columns.push_back(g);
    }
    // The upper bound is exclusive: the keys -1, 0, 1 and 2 go to the first partition and those
    // from 4 on to the default one. MakeScript fills in the three names.
    if (pg && layout == 2)
        t.partitions = L("CREATE TABLE %2 PARTITION OF %1 FOR VALUES FROM (MINVALUE) TO (3);\n"
                         "CREATE TABLE %3 PARTITION OF %1 DEFAULT;\n");

    // An index now and then, unique where the values allow.
    if (d.Chance(40)) {
        const Column& c = t.columns[static_cast<size_t>(d.Below(static_cast<int>(t.columns.size())))];
        const bool indexable = c.kind == L("int") || c.kind == L("date") || c.kind == L("real");
        // The first argument puts %1 back into the text, so the table's name stays open until
        // MakeScript fills it in.
        if (indexable && c.Written())
            t.indexes << L("CREATE INDEX %2 ON %1 (%3);").arg(L("%1"), Quote(dbms, t.name.left(40) + L("_ix")), Quote(dbms, c.name));
    }

    // The rows: each column's edges, NULL and random values, shuffled over the rows.
    std::vector<std::vector<Value>> perColumn;
    // The number of rows asked for is a lower bound that the longest list of edges can raise, and
    // kMostRows caps both. With 5 asked for and a column of 24 edges, nine edges and NULL make 10
    // rows.
    size_t need = static_cast<size_t>(rows);
    for (Column& c : t.columns) {
        std::vector<Value> v;
        // Columns the script does not write still get an empty list, so that perColumn and
        // t.columns keep the same positions.
        if (!c.Written()) {
            perColumn.push_back(v);
            continue;
        }
        // Key values wait for the second pass, because there must be one for each row and the
        // number of rows is not settled yet.
        if (c.key) {
            perColumn.push_back(v);
            continue;
        }
        const Type* type = nullptr;
        // Finds the type by the start of the column's text, as that may carry an addition. The
        // longest match wins: "numeric(12,4)" also starts with "numeric", and SQLite's empty type
        // is a start of everything.
        for (const Type& ty : types)
            if (c.type.startsWith(L(ty.declared)) && (type == nullptr || qstrlen(ty.declared) > qstrlen(type->declared)))
                type = &ty;
        if (type) {
            // A share of the edges where the type has many: other columns take the others.
            v = type->edges;
            d.Shuffle(v);
            // One place is kept free for NULL, so every column with a type has it among its rows.
            if (v.size() > kMostRows - 1)
                v.resize(kMostRows - 1);
            v.push_back(V("NULL", "null"));
            need = std::max(need, v.size());
        }
        perColumn.push_back(v);
    }
    need = std::min(need, kMostRows);
    for (size_t ci = 0; ci < t.columns.size(); ++ci) {
        Column& c = t.columns[ci];
        std::vector<Value>& v = perColumn[ci];
        if (!c.Written())
            continue;
        if (c.key) {
            for (size_t r = 0; r < need; ++r) {
                if (c.kind == L("int")) {
                    // The values have to be distinct: after 1, 0, -1 and 2 the row number itself
                    // is used, which goes on with 4, 5 and so on and leaves out 3.
                    static const int keys[] = {1, 0, -1, 2};
                    const int k = r < 4 ? keys[r] : static_cast<int>(r);
                    // MariaDB normally takes a 0 in an AUTO_INCREMENT column as a request for the
                    // next number; the session head set at the end makes it store the 0.
                    if (c.identity == L("autoinc") && k == 0)
                        v.push_back(V("0", "autozero"));
                    else
                        v.push_back({QString::number(k), {}});
                } else {
                    static const char* suffix[] = {"", "'q", "\\b", " \xC3\xA9", "\r\n", "?", ";--", "#"};
                    // The row number makes the key unique, as the eight endings repeat: row 1
                    // gives k1'q, and row 8 gives k8 with the empty ending again.
                    v.push_back(Text(dbms, QByteArray("k") + QByteArray::number(static_cast<int>(r)) + suffix[r % std::size(suffix)]));
                }
            }
            continue;
        }
        const Type* type = nullptr;
        for (const Type& ty : types)
            if (c.type.startsWith(L(ty.declared)) && (type == nullptr || qstrlen(ty.declared) > qstrlen(type->declared)))
                type = &ty;
        // Tops the edges and NULL up to the number of rows.
        while (v.size() < need)
            v.push_back(type ? type->random(d) : V("NULL", "null"));
        v.resize(need);
        // Each column is shuffled by itself, so the NULLs and edges of different columns meet in
        // changing rows. Keys have left the loop before this and keep their order.
        d.Shuffle(v);
    }
    for (size_t r = 0; r < need; ++r) {
        std::vector<Value> row;
        // Turns columns into rows. A generated column gets an empty Value as a placeholder, so the
        // position in a row is the position in t.columns, on which RowsScript relies.
        for (size_t ci = 0; ci < t.columns.size(); ++ci)
            row.push_back(t.columns[ci].Written() ? perColumn[ci][r] : Value{});
        t.rows.push_back(row);
    }
    // Adds the mode to those the session has. NULLIF turns an empty mode into NULL, which
    // CONCAT_WS skips, so no stray comma comes first.
    if (maria)
        t.sessionHead = L("SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), "
                          "'NO_AUTO_VALUE_ON_ZERO');\n");
    return t;
}

// IF EXISTS lets the script run where the table was never made; CASCADE takes along what depends
// on the table in PostgreSQL.
QString DropScript(const Table& t)
{
    return L("DROP TABLE IF EXISTS %1%2;\n")
        .arg(Quote(t.dbms, t.name), t.dbms == "PostgreSQL" ? L(" CASCADE") : QString());
}

// The order is fixed: drop, create, partitions, indexes, rows. A partitioned table can't take a
// row before its partitions exist.
QString MakeScript(const Table& t)
{
    const bool pg = t.dbms == "PostgreSQL";
    QStringList defs;
    QStringList keys;
    for (const Column& c : t.columns) {
        QString def = Quote(t.dbms, c.name) + QLatin1Char(' ') + c.type;
        if (c.identity == L("identity"))
            def += L(" GENERATED BY DEFAULT AS IDENTITY");
        else if (c.identity == L("always"))
            def += L(" GENERATED ALWAYS AS IDENTITY");
        else if (c.identity == L("autoinc"))
            def += L(" AUTO_INCREMENT");
        if (!c.generated.isEmpty())
            def += QLatin1Char(' ') + c.generated;
        // Written out because SQLite otherwise lets NULL into most primary keys.
        if (c.key)
            def += L(" NOT NULL");
        // A column without a type leaves a blank at the end. Blanks inside the name are not
        // touched, since the quotes enclose them.
        defs << def.trimmed();
        if (c.key)
            keys << Quote(t.dbms, c.name);
    }
    // A clause of its own serves keys of one and of two columns alike, in the order of the
    // columns.
    if (!keys.isEmpty())
        defs << L("PRIMARY KEY (%1)").arg(keys.join(L(", ")));
    QString layout = t.layout;
    QString head = L("CREATE TABLE ");
    // PostgreSQL wants this word before TABLE, while the other layouts follow the closing bracket.
    if (pg && layout == L("UNLOGGED")) {
        head = L("CREATE UNLOGGED TABLE ");
        layout.clear();
    } else if (pg && layout == L("PARTITIONED")) {
        layout = L("PARTITION BY RANGE (%1)").arg(keys.value(0));
    }
    const QString name = Quote(t.dbms, t.name);
    QString s = DropScript(t);
    if (t.dbms == "MariaDB")
        s += L("SET time_zone = '+00:00';\n");
    s += head + name + L(" (\n  ") + defs.join(L(",\n  ")) + L("\n)") +
         (layout.isEmpty() ? QString() : QLatin1Char(' ') + layout) + L(";\n");
    // All three names go in at once, so a percent sign in one is not taken for a marker of the
    // next. The partitions differ in their ending alone.
    if (!t.partitions.isEmpty())
        s += t.partitions.arg(name, Quote(t.dbms, t.name.left(50) + L("_p1")),
                              Quote(t.dbms, t.name.left(50) + L("_p2")));
    for (const QString& ix : t.indexes)
        s += ix.arg(name) + QLatin1Char('\n');
    return s + RowsScript(t);
}

// Can run by itself against a table that exists, so it sets the session up again even though
// MakeScript has set the time zone before. A table without rows gives only those session
// statements.
QString RowsScript(const Table& t)
{
    const QString name = Quote(t.dbms, t.name);
    QString s = t.sessionHead;
    if (t.dbms == "MariaDB")
        s += L("SET time_zone = '+00:00';\n");
    QStringList written;
    bool always = false;
    for (const Column& c : t.columns)
        if (c.Written()) {
            written << Quote(t.dbms, c.name);
            // PostgreSQL refuses a given value for a GENERATED ALWAYS identity unless the INSERT
            // overrides it, and one such column is enough to need the clause.
            always = always || c.identity == L("always");
        }
    // One INSERT per row. The column list leaves out generated columns, which take no value, and
    // names INVISIBLE ones, which would be passed over without it.
    for (const std::vector<Value>& row : t.rows) {
        QStringList values;
        for (size_t i = 0; i < row.size(); ++i)
            if (t.columns[i].Written())
                values << row[i].sql;
        // The single arg call matters here: random text can hold "%7", which a chained second call
        // would take for a place marker and replace.
        s += L("INSERT INTO %1 (%2)%3 VALUES (%4);\n")
                 .arg(name, written.join(L(", ")),
                      always ? L(" OVERRIDING SYSTEM VALUE") : QString(), values.join(L(", ")));
    }
    return s;
}

} // namespace kqroundtrip
