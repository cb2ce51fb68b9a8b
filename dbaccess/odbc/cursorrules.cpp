// The cursor's type rules and the canonical texts of typed values: which C type and cell a
// column is read with, and when a text fetched for a typed column becomes its value.

#include "dbaccess/odbc/cursor.h"
#include "dbaccess/odbc/cursorparts.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace odbc {

namespace kqcursor {

bool IsBinaryType(SQLSMALLINT type)
{
    return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
}

bool IsLobType(SQLSMALLINT type)
{
    return type == SQL_LONGVARCHAR || type == SQL_WLONGVARCHAR || type == SQL_LONGVARBINARY;
}

bool IsDateType(SQLSMALLINT type)
{
    return type == SQL_TYPE_DATE || type == SQL_DATE;
}

bool IsCharacterType(SQLSMALLINT type)
{
    return type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_LONGVARCHAR ||
           type == SQL_WCHAR || type == SQL_WVARCHAR || type == SQL_WLONGVARCHAR;
}

// The C type a typed cursor reads a column of this SQL type with; 0: text or bytes.
SQLSMALLINT FixedCType(SQLSMALLINT type, bool isUnsigned)
{
    switch (type) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
        return SQL_C_SBIGINT;
    case SQL_BIGINT: // an unsigned one beyond 2^63 has no signed form: its text is read
        return isUnsigned ? 0 : SQL_C_SBIGINT;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_REAL: // as a double (exact for a float); arrays of SQL_C_FLOAT differ by driver
        return SQL_C_DOUBLE;
    case SQL_DATE:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
        return SQL_C_TYPE_TIMESTAMP;
    case SQL_BIT:
        return SQL_C_UTINYINT;
    default:
        return 0;
    }
}

bool IsExactNumericType(SQLSMALLINT type)
{
    return type == SQL_NUMERIC || type == SQL_DECIMAL || type == SQL_INTEGER ||
           type == SQL_SMALLINT || type == SQL_BIGINT || type == SQL_TINYINT;
}

SQLLEN FixedCSize(SQLSMALLINT cType)
{
    switch (cType) {
    case SQL_C_DOUBLE:
        return sizeof(SQLDOUBLE);
    case SQL_C_TYPE_TIMESTAMP:
        return sizeof(SQL_TIMESTAMP_STRUCT);
    case SQL_C_SBIGINT:
        return sizeof(SQLBIGINT);
    default:
        return sizeof(SQLCHAR);
    }
}

QByteArray BeforeChristText(const SQL_TIMESTAMP_STRUCT& ts, bool dateOnly)
{
    char text[64];
    if (dateOnly) {
        const int n = std::snprintf(text, sizeof text, "%04d-%02u-%02u BC", -ts.year, ts.month,
                                    ts.day);
        return QByteArray(text, n);
    }
    int n = std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", -ts.year, ts.month,
                          ts.day, ts.hour, ts.minute, ts.second);
    const unsigned micro = ts.fraction / 1000u;
    if (micro) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%06u", micro);
        int len = 6;
        while (digits[len - 1] == '0')
            --len;
        n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ".%.*s", len, digits);
    }
    n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), " BC");
    return QByteArray(text, n);
}

} // namespace kqcursor

using kqcursor::IsDateType;

namespace {

bool Digits(const char* p, int count, int* value)
{
    int v = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        v = v * 10 + (p[i] - '0');
    }
    *value = v;
    return true;
}

// "YYYY-MM-DD" into the date of a timestamp.
bool CanonicalDate(const char* p, SQLLEN n, SQL_TIMESTAMP_STRUCT* ts)
{
    int year = 0, month = 0, day = 0;
    if (n < 10 || !Digits(p, 4, &year) || p[4] != '-' || !Digits(p + 5, 2, &month) || p[7] != '-' ||
        !Digits(p + 8, 2, &day) || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    *ts = SQL_TIMESTAMP_STRUCT{};
    ts->year = static_cast<SQLSMALLINT>(year);
    ts->month = static_cast<SQLUSMALLINT>(month);
    ts->day = static_cast<SQLUSMALLINT>(day);
    return true;
}

// "YYYY-MM-DD HH:MM:SS" with an optional fraction of one to nine digits.
bool CanonicalTimestamp(const char* p, SQLLEN n, SQL_TIMESTAMP_STRUCT* ts)
{
    int hour = 0, minute = 0, second = 0;
    if (n < 19 || !CanonicalDate(p, 10, ts) || p[10] != ' ' || !Digits(p + 11, 2, &hour) ||
        p[13] != ':' || !Digits(p + 14, 2, &minute) || p[16] != ':' ||
        !Digits(p + 17, 2, &second) || hour > 23 || minute > 59 || second > 59)
        return false;
    SQLUINTEGER fraction = 0;
    if (n > 19) {
        if (p[19] != '.' || n == 20 || n > 29)
            return false;
        for (SQLLEN at = 20; at < 29; ++at) {
            const char c = at < n ? p[at] : '0';
            if (c < '0' || c > '9')
                return false;
            fraction = fraction * 10 + static_cast<SQLUINTEGER>(c - '0');
        }
    }
    ts->hour = static_cast<SQLUSMALLINT>(hour);
    ts->minute = static_cast<SQLUSMALLINT>(minute);
    ts->second = static_cast<SQLUSMALLINT>(second);
    ts->fraction = fraction;
    return true;
}

// A decimal or exponent number taken apart: its significant digits (no zeros at either end)
// and the power of ten of the place before the first of them.
struct DecimalParts
{
    bool negative = false;
    std::string digits;
    long exponent = 0;
};

bool SplitDecimal(const char* p, SQLLEN n, DecimalParts* out)
{
    SQLLEN i = 0;
    out->negative = i < n && p[i] == '-';
    if (out->negative)
        ++i;
    long point = -1;
    long count = 0;
    bool any = false;
    out->digits.clear();
    for (; i < n; ++i) {
        if (p[i] == '.' && point < 0) {
            point = count;
        } else if (p[i] >= '0' && p[i] <= '9') {
            any = true;
            if (out->digits.empty() && p[i] == '0') {
                if (point >= 0)
                    --point; // a zero after the point moves the first digit down
                continue;
            }
            out->digits.push_back(p[i]);
            ++count;
        } else {
            break;
        }
    }
    if (!any)
        return false;
    if (point < 0)
        point = count;
    long exponent = 0;
    if (i < n) {
        if (p[i] != 'e' && p[i] != 'E')
            return false;
        ++i;
        bool negative = false;
        if (i < n && (p[i] == '+' || p[i] == '-'))
            negative = p[i++] == '-';
        if (i == n || n - i > 5)
            return false;
        for (; i < n; ++i) {
            if (p[i] < '0' || p[i] > '9')
                return false;
            exponent = exponent * 10 + (p[i] - '0');
        }
        if (negative)
            exponent = -exponent;
    }
    while (!out->digits.empty() && out->digits.back() == '0')
        out->digits.pop_back();
    out->exponent = point + exponent;
    return true;
}

// Both texts are decimal or exponent numbers of the same value.
bool SameDecimal(const char* a, SQLLEN an, const char* b, SQLLEN bn)
{
    DecimalParts x, y;
    if (!SplitDecimal(a, an, &x) || !SplitDecimal(b, bn, &y))
        return false;
    if (x.digits.empty() || y.digits.empty())
        return x.digits.empty() && y.digits.empty();
    return x.negative == y.negative && x.digits == y.digits && x.exponent == y.exponent;
}

// A large SQLite REAL as the exact read renders it (KQSqliteExactRealItem): the value divided by
// 2^(256 t), a number of at most 17 significant digits in [1, 1.21e77), with t (1, 2 or 3)
// written into its exponent as "e+t00NN". Scaling back by a power of two is exact.
bool ScaledDouble(const char* p, SQLLEN n, double* out)
{
    if (n < 8 || n > 32)
        return false;
    const char* e = p + n - 7;
    if (e[0] != 'e' || e[1] != '+' || e[2] < '1' || e[2] > '3' || e[3] != '0' || e[4] != '0' ||
        e[5] < '0' || e[5] > '9' || e[6] < '0' || e[6] > '9')
        return false;
    char text[32];
    const size_t mantissa = static_cast<size_t>(e - p);
    std::memcpy(text, p, mantissa);
    text[mantissa] = 'e';
    text[mantissa + 1] = e[5];
    text[mantissa + 2] = e[6];
    double scaled = 0;
    const auto r = std::from_chars(text, text + mantissa + 3, scaled);
    if (r.ec != std::errc() || r.ptr != text + mantissa + 3 || !(std::fabs(scaled) >= 1.0) ||
        std::fabs(scaled) >= 1e78)
        return false;
    *out = std::ldexp(scaled, 256 * (e[2] - '0'));
    return std::isfinite(*out);
}

// A number whose value the double it reads as holds exactly (its shortest text says the same
// number): "0.1", "12.0", "1.0e+20"; not "9007199254740993", "inf", " 1" or "0x10". Also the
// scaled form of a large SQLite REAL (ScaledDouble).
bool CanonicalDouble(const char* p, SQLLEN n, double* out)
{
    if (ScaledDouble(p, n, out))
        return true;
    if (n < 1 || n > 40)
        return false;
    double d = 0;
    const auto r = std::from_chars(p, p + n, d);
    if (r.ec != std::errc() || r.ptr != p + n)
        return false;
    // A number of at most 15 significant digits comes back from its double as itself (the
    // SQLite driver writes every REAL so); a subnormal one holds fewer.
    int significant = 0;
    int pending = 0; // zeros that count only when a digit follows
    bool started = false;
    bool plain = true;
    for (SQLLEN i = 0; i < n && p[i] != 'e' && p[i] != 'E'; ++i) {
        if (p[i] == '0') {
            pending += started ? 1 : 0;
        } else if (p[i] >= '1' && p[i] <= '9') {
            significant += pending + 1;
            pending = 0;
            started = true;
        } else if (p[i] != '.' && !(i == 0 && p[i] == '-')) {
            plain = false; // "inf", "nan"
        }
    }
    if (plain && significant <= 15 && (d == 0 || std::fabs(d) >= DBL_MIN)) {
        *out = d;
        return true;
    }
    // Seventeen significant digits name one double (the full-digit form a reader asks SQLite
    // for): that double is the value.
    if (plain && significant == 17) {
        *out = d;
        return true;
    }
    char shortest[32];
    const auto w = std::to_chars(shortest, shortest + sizeof shortest, d);
    if (!SameDecimal(p, n, shortest, w.ptr - shortest))
        return false;
    *out = d;
    return true;
}

// "0", or an optional "-" and digits without a leading zero, within 64 bits: the text SQLite
// gives an integer it stores as one.
bool CanonicalInteger(const char* p, SQLLEN n, SQLBIGINT* out)
{
    const SQLLEN sign = n > 0 && p[0] == '-' ? 1 : 0;
    if (n - sign < 1 || n - sign > 19 || (p[sign] == '0' && (n - sign > 1 || sign)))
        return false;
    SQLBIGINT v = 0;
    const auto r = std::from_chars(p, p + n, v);
    if (r.ec != std::errc() || r.ptr != p + n)
        return false;
    *out = v;
    return true;
}

} // namespace

bool ParseCanonicalText(SQLSMALLINT cType, SQLSMALLINT sqlType, const char* text, SQLLEN length,
                        void* out)
{
    switch (cType) {
    case SQL_C_DOUBLE: {
        double d = 0;
        if (!CanonicalDouble(text, length, &d))
            return false;
        std::memcpy(out, &d, sizeof d);
        return true;
    }
    case SQL_C_TYPE_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT ts{};
        const bool ok = IsDateType(sqlType) ? length == 10 && CanonicalDate(text, length, &ts)
                                            : CanonicalTimestamp(text, length, &ts);
        if (ok)
            std::memcpy(out, &ts, sizeof ts);
        return ok;
    }
    case SQL_C_UTINYINT:
        if (length != 1 || (text[0] != '0' && text[0] != '1'))
            return false;
        *static_cast<unsigned char*>(out) = static_cast<unsigned char>(text[0] - '0');
        return true;
    case SQL_C_SBIGINT: {
        SQLBIGINT v = 0;
        if (!CanonicalInteger(text, length, &v))
            return false;
        std::memcpy(out, &v, sizeof v);
        return true;
    }
    default:
        return false;
    }
}

} // namespace odbc
