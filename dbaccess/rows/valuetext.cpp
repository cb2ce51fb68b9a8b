/*
 * Sorts SQL type codes and declared type names into the classes by which values are compared, and
 * writes bytes, numbers, timestamps, times and bits in one canonical text form. The functions
 * ending in To write into a caller's buffer and return a length without a terminator; their
 * QString counterparts wrap them with a local buffer. Timestamps and time texts both end in a
 * fraction of at least three digits without further trailing zeros, so equal times get equal text.
 * The text normalizers return input of an unexpected shape unchanged.
 */
#include "dbaccess/rows/valuetext.h"

#include <QRegularExpression>

#include <charconv>

KQValueClass KQGetValueClass(int sqlType)
{
    switch (sqlType) {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_BIGINT:
    case SQL_TINYINT:
        return KQValueClass::Exact;
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
        return KQValueClass::Floating;
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
        return KQValueClass::DateTime;
    case SQL_BIT:
        return KQValueClass::Bit;
    default:
        // A type code not listed above and not binary falls back to Text, so an unknown type is
        // still comparable as text.
        return KQIsBinarySqlType(sqlType) ? KQValueClass::Binary : KQValueClass::Text;
    }
}

KQValueClass KQGetOrderClass(int sqlType)
{
    // Padding has to be asked first: KQGetValueClass knows nothing of it and would answer Text for
    // SQL_CHAR and SQL_WCHAR.
    return KQIsPaddedTextType(sqlType) ? KQValueClass::Padded : KQGetValueClass(sqlType);
}

bool KQIsPaddedTextType(int sqlType)
{
    return sqlType == SQL_CHAR || sqlType == SQL_WCHAR;
}

bool KQIsPaddedTextColumn(int sqlType, QStringView typeName)
{
    if (KQIsPaddedTextType(sqlType))
        return true;
    // A column described as varying can still be of a fixed type by name, so here the name
    // decides: "character(10)" is cut to "character" and matches, "character varying(10)" becomes
    // "character varying" and does not.
    if (sqlType != SQL_VARCHAR && sqlType != SQL_WVARCHAR)
        return false;
    QStringView name = typeName.trimmed();
    const qsizetype open = name.indexOf(QLatin1Char('('));
    if (open >= 0) {
        // Anything after the closing parenthesis makes it another type, as in "CHAR(10) FOR BIT
        // DATA".
        if (!name.endsWith(QLatin1Char(')')))
            return false;
        name = name.first(open).trimmed();
    }
    const QString words = name.toString().simplified();
    for (const char* fixed :
         {"CHAR", "CHARACTER", "NCHAR", "NATIONAL CHAR", "NATIONAL CHARACTER", "NATIVE CHARACTER"})
        if (words.compare(QLatin1String(fixed), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// PostgreSQL names an array type "_text" or "text[]"; both come out as "text". At most one
// underscore and one pair of brackets are removed.
QString KQPgBaseTypeName(QStringView typeName)
{
    QString name = typeName.trimmed().toString().toLower();
    if (name.startsWith(QLatin1Char('_')))
        name.remove(0, 1);
    if (name.endsWith(QLatin1String("[]")))
        name.chop(2);
    return name;
}

bool KQPgTakesCollation(QStringView typeName)
{
    const QString name = KQPgBaseTypeName(typeName);
    // Whole names are compared, so a name with a length such as "varchar(20)" does not match.
    for (const char* n :
         {"text", "varchar", "character varying", "bpchar", "character", "name", "citext"})
        if (name == QLatin1String(n))
            return true;
    return false;
}

bool KQSqliteKeepsNumbers(QStringView declaredType)
{
    const auto has = [declaredType](const char* part) {
        return declaredType.contains(QLatin1String(part), Qt::CaseInsensitive);
    };
    // INT wins over the other parts, as in SQLite's own affinity order: "CHARINT" counts as a
    // number type although it contains CHAR.
    if (has("INT"))
        return true;
    return !declaredType.trimmed().isEmpty() && !has("CHAR") && !has("CLOB") && !has("TEXT") &&
           !has("BLOB");
}

QStringView KQCutPadBlanks(QStringView text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == QLatin1Char(' '))
        --n;
    return text.first(n);
}

bool KQIsBinarySqlType(int sqlType)
{
    return sqlType == SQL_BINARY || sqlType == SQL_VARBINARY || sqlType == SQL_LONGVARBINARY ||
           sqlType == -98;
}

bool KQValueClassesCompatible(KQValueClass left, KQValueClass right)
{
    auto numeric = [](KQValueClass c) {
        return c == KQValueClass::Exact || c == KQValueClass::Floating;
    };
    auto textual = [](KQValueClass c) {
        return c == KQValueClass::Text || c == KQValueClass::Bit || c == KQValueClass::Padded;
    };
    // The two numeric classes mix, and so do the three textual ones; DateTime and Binary are
    // compatible only with themselves.
    return left == right || (numeric(left) && numeric(right)) || (textual(left) && textual(right));
}

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

template <typename Text, typename Char> void cutZeroFraction(Text& text, Char separator)
{
    const qsizetype dot = text.indexOf(separator);
    // A separator at the very end has no fraction to cut, so "12." stays. "12.000" becomes "12",
    // while "12.50" is left whole, since its zeros are cut only when the entire fraction is zero.
    if (dot < 0 || dot + 1 >= text.size())
        return;
    for (qsizetype i = dot + 1; i < text.size(); ++i)
        if (text.at(i) != Char('0'))
            return;
    text.truncate(dot);
}

// Writes value as exactly width digits.
char* putDigits(char* out, unsigned value, int width)
{
    // Filled from the right, so a value too large for width loses its leading digits: 12345 in
    // four digits gives "2345".
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// ".fff": the fraction of nanoseconds, trailing zeros dropped down to three digits.
char* putFraction(char* out, SQLUINTEGER nanoseconds)
{
    *out++ = '.';
    char* digits = out;
    out = putDigits(out, static_cast<unsigned>(nanoseconds % 1000000000u), 9);
    // 120000000 ns gives ".120", 123456000 gives ".123456" and 0 gives ".000".
    while (out > digits + 3 && out[-1] == '0')
        --out;
    return out;
}

QString normalizeFraction(QString digits)
{
    // A missing fraction arrives empty and becomes ".000"; "5" becomes ".500".
    while (digits.size() < 3)
        digits += QLatin1Char('0');
    while (digits.size() > 3 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    return QLatin1Char('.') + digits;
}

} // namespace

QString KQHexEncodeW(const void* bytes, int length)
{
    return QString::fromLatin1(KQHexEncodeA(bytes, length));
}

QByteArray KQHexEncodeA(const void* bytes, int length)
{
    QByteArray out;
    if (!bytes || length <= 0)
        return out;
    out.resize(static_cast<qsizetype>(length) * 2);
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (int i = 0; i < length; ++i) {
        out[2 * i] = kHexDigits[p[i] >> 4];
        out[2 * i + 1] = kHexDigits[p[i] & 0x0F];
    }
    return out;
}

QByteArray KQHexDecode(const QString& hex, int* length)
{
    // The length is zeroed before any check, so after a failure the caller finds 0 and an empty
    // array, the same as for empty input.
    if (length)
        *length = 0;
    if (!length || hex.isEmpty() || hex.size() % 2 != 0)
        return {};
    QByteArray out(hex.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i) {
        const int hi = hexValue(hex.at(2 * i).unicode());
        const int lo = hexValue(hex.at(2 * i + 1).unicode());
        if (hi < 0 || lo < 0)
            return {};
        out[i] = static_cast<char>((hi << 4) | lo);
    }
    *length = static_cast<int>(out.size());
    return out;
}

void KQCutZeroFractionW(QString& text, QChar separator)
{
    cutZeroFraction(text, separator);
}

void KQCutZeroFractionA(QByteArray& text, char separator)
{
    cutZeroFraction(text, separator);
}

// The buffer needs room for 32 characters. Without a precision, to_chars gives the shortest text
// that reads back as the same double.
int KQFormatDoubleTo(char* buffer, double value)
{
    return static_cast<int>(std::to_chars(buffer, buffer + 32, value).ptr - buffer);
}

int KQFormatFloatTo(char* buffer, float value)
{
    // The float overload matters: 0.1f gives "0.1", whereas widened to double it would give
    // "0.10000000149011612".
    return static_cast<int>(std::to_chars(buffer, buffer + 32, value).ptr - buffer);
}

QString KQFormatDouble(double value)
{
    char buffer[32];
    return QString::fromLatin1(buffer, KQFormatDoubleTo(buffer, value));
}

QString KQFormatFloat(float value)
{
    char buffer[32];
    return QString::fromLatin1(buffer, KQFormatFloatTo(buffer, value));
}

// Writes at most 30 characters, and does not check the buffer's size.
int KQFormatTimestampTo(char* buffer, const SQL_TIMESTAMP_STRUCT& ts, bool dateOnly,
                        bool accessConvention)
{
    // Access stores a time without a date on its day zero, 1899-12-30; under its convention that
    // date is left out and only the time is written.
    const bool timeOnlyDate = accessConvention && ts.year == 1899 && ts.month == 12 && ts.day == 30;
    char* p = buffer;
    if (!timeOnlyDate) {
        if (ts.year < 0) {
            *p++ = '-';
            p = putDigits(p, static_cast<unsigned>(-ts.year), 4);
        } else {
            p = putDigits(p, static_cast<unsigned>(ts.year), ts.year > 9999 ? 5 : 4);
        }
        *p++ = '-';
        p = putDigits(p, ts.month % 100u, 2);
        *p++ = '-';
        p = putDigits(p, ts.day % 100u, 2);
    }
    // Day zero has no date to show, so asking for the date only gives length 0, an empty text.
    if (dateOnly)
        return timeOnlyDate ? 0 : static_cast<int>(p - buffer);
    if (!timeOnlyDate)
        *p++ = ' ';
    p = putDigits(p, ts.hour % 100u, 2);
    *p++ = ':';
    p = putDigits(p, ts.minute % 100u, 2);
    *p++ = ':';
    p = putDigits(p, ts.second % 100u, 2);
    p = putFraction(p, ts.fraction);
    return static_cast<int>(p - buffer);
}

QString KQFormatTimestamp(const SQL_TIMESTAMP_STRUCT& ts, bool dateOnly, bool accessConvention)
{
    char buffer[48];
    return QString::fromLatin1(buffer, KQFormatTimestampTo(buffer, ts, dateOnly, accessConvention));
}

QString KQNormalizeTimeText(const QString& text)
{
    // "8:05:09.5" becomes "08:05:09.500". Up to three hour digits and a sign are accepted, so
    // durations beyond a day pass too.
    static const QRegularExpression time(
        QStringLiteral("^(-?\\d{1,3}):(\\d{2}):(\\d{2})(?:\\.(\\d+))?$"));
    const QRegularExpressionMatch m = time.match(text.trimmed());
    if (!m.hasMatch())
        return text;
    QString hours = m.captured(1);
    if (hours.size() == 1)
        hours.prepend(QLatin1Char('0'));
    return hours + QLatin1Char(':') + m.captured(2) + QLatin1Char(':') + m.captured(3) +
           normalizeFraction(m.captured(4));
}

QString KQBitText(unsigned char value)
{
    // Letters arrive as their ASCII codes, 84 being T; any other byte gives a null string.
    switch (value) {
    case 0:
        return QStringLiteral("0");
    case 1:
        return QStringLiteral("1");
    case 70:
        return QStringLiteral("F");
    case 78:
        return QStringLiteral("N");
    case 84:
        return QStringLiteral("T");
    case 89:
        return QStringLiteral("Y");
    default:
        return QString();
    }
}

QString KQCutTimeText(const QString& text, bool ignoreMilliseconds, bool ignoreSeconds)
{
    if (!ignoreMilliseconds && !ignoreSeconds)
        return text;
    // The hour needs two digits here, so "8:05:09" would come back uncut; KQNormalizeTimeText
    // supplies the leading zero.
    static const QRegularExpression shape(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2} )?(-?\\d{2,3}:\\d{2})(:\\d{2})?(\\.\\d+)?$"));
    const QRegularExpressionMatch m = shape.match(text);
    if (!m.hasMatch())
        return text;
    QString out = m.captured(1) + m.captured(2);
    // Dropping the seconds drops the fraction with them: "2024-01-02 10:20:30.500" becomes
    // "2024-01-02 10:20", or "2024-01-02 10:20:30" when only milliseconds are ignored.
    if (!ignoreSeconds) {
        out += m.captured(3);
        if (!ignoreMilliseconds)
            out += m.captured(4);
    }
    return out;
}
