/*
 * Decides whether a text is a plain decimal number and compares two such texts by value, without
 * rounding. The text is trimmed first, then parseDecimal splits it into sign, digits and exponent
 * in one normal form, so that KQCompareDecimals needs only those parts. A double serves just the
 * range test in isNumber, as it cannot hold every 20-digit value exactly. No state is kept between
 * calls; isNumber switches the thread's locale and puts it back.
 */
#include "dbaccess/schema/numbertext.h"

#include "core/clocale.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// What may surround a number text (KQIsNumberTextW, KQCompareNumberTexts, KQParseDecimal) and
// what the value comparison trims: LF, CR, 0x14 and TAB, nothing else.
bool isValueSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x14 || u == u'\t';
}

bool isCSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n' || u == u'\v' || u == u'\f';
}

template <typename Pred> QString trimBy(const QString& text, Pred pred)
{
    qsizetype b = 0, e = text.size();
    while (b < e && pred(text[b]))
        ++b;
    while (e > b && pred(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

using Decimal = KQDecimal;

// The result is in normal form: its first and last digits are not 0, and zero has no digits,
// exponent 0 and no minus. On false, *out stays as it was.
bool parseDecimal(const QString& t, Decimal* out)
{
    qsizetype i = 0;
    const qsizetype n = t.size();
    Decimal d;
    if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        d.negative = t[i] == QLatin1Char('-');
        ++i;
    }
    std::string intPart, fracPart;
    while (i < n && t[i].isDigit() && t[i].unicode() < 128)
        intPart += static_cast<char>(t[i++].unicode());
    if (i < n && t[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128)
            fracPart += static_cast<char>(t[i++].unicode());
    }
    if (intPart.empty() && fracPart.empty())
        return false;
    long exp10 = 0;
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        ++i;
        bool negExp = false;
        if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
            negExp = t[i] == QLatin1Char('-');
            ++i;
        }
        std::string e;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128)
            e += static_cast<char>(t[i++].unicode());
        // Six exponent digits at most, leading zeros counted, keep strtol and the sums below well
        // inside long; "1e0000001" is refused.
        if (e.empty() || e.size() > 6)
            return false;
        exp10 = std::strtol(e.c_str(), nullptr, 10);
        if (negExp)
            exp10 = -exp10;
    }
    if (i != n)
        return false;
    std::string all = intPart + fracPart;
    // The point stands before the first digit, so each leading zero dropped lowers the exponent:
    // "0.05" starts as "005" with 1 and ends as "5" with -1; "12.50" ends as "125" with 2.
    long exponent = static_cast<long>(intPart.size()) + exp10;
    size_t lead = 0;
    while (lead < all.size() && all[lead] == '0') {
        ++lead;
        --exponent;
    }
    all.erase(0, lead);
    while (!all.empty() && all.back() == '0')
        all.pop_back();
    d.digits = all;
    d.exponent = all.empty() ? 0 : exponent;
    if (all.empty())
        d.negative = false;
    *out = d;
    return true;
}

int compareMagnitude(const Decimal& a, const Decimal& b)
{
    if (a.digits.empty() || b.digits.empty())
        return a.digits.empty() ? (b.digits.empty() ? 0 : -1) : 1;
    // As the first digit is not 0, the larger exponent wins outright; at equal exponents text
    // order is value order: "125" is below "13" for 12.5 and 13.
    if (a.exponent != b.exponent)
        return a.exponent < b.exponent ? -1 : 1;
    const int c = a.digits.compare(b.digits);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int isNumber(const QString& trimmed)
{
    if (trimmed.isEmpty() || trimmed.size() > 20)
        return 0;
    Decimal d;
    if (!parseDecimal(trimmed, &d))
        return 0;
    const std::string narrow = trimmed.toStdString();
    // strtod follows the thread's locale: under a decimal comma it would read "12.5" as 12.
    const locale_t previous = uselocale(KQCLocale());
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(narrow.c_str(), &end);
    const bool rangeError = errno == ERANGE;
    uselocale(previous);
    if (rangeError && !d.digits.empty() && std::isinf(v))
        return 0;
    return KQFitsInt64(v);
}

} // namespace

QString KQTrimValueSpaceW(const QString& text, bool left, bool right)
{
    qsizetype b = 0, e = text.size();
    if (left)
        while (b < e && isValueSpace(text[b]))
            ++b;
    if (right)
        while (e > b && isValueSpace(text[e - 1]))
            --e;
    return text.mid(b, e - b);
}

QString KQTrimWhiteSpace(const QString& text, bool left, bool right)
{
    auto space = [](QChar c) { return isCSpace(c) || c.unicode() == 0x14; };
    qsizetype b = 0, e = text.size();
    if (left)
        while (b < e && space(text[b]))
            ++b;
    if (right)
        while (e > b && space(text[e - 1]))
            --e;
    return text.mid(b, e - b);
}

int KQFitsInt64(double value)
{
    // 2^63 - 1 rounds to 2^63 as a double, so the upper bound has to be included; NaN fails both
    // tests and gives 0.
    constexpr double limit = 9223372036854775808.0; // 2^63
    return value >= -limit && value <= limit ? 1 : 0;
}

int KQIsNumberTextW(const QString& text)
{
    return isNumber(trimBy(text, isValueSpace));
}

int KQIsNumberTextA(const QString& text)
{
    return isNumber(trimBy(text, isCSpace));
}

int KQCompareNumberTexts(const QString& left, const QString& right)
{
    Decimal a, b;
    const bool okA = parseDecimal(trimBy(left, isValueSpace), &a);
    const bool okB = parseDecimal(trimBy(right, isValueSpace), &b);
    // One text that is no number makes both compare untrimmed, as texts: "10" is above "9" but
    // below "9x".
    if (!okA || !okB) {
        const int c = left.compare(right);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return KQCompareDecimals(a, b);
}

bool KQParseDecimal(const QString& text, KQDecimal* out)
{
    return out && parseDecimal(trimBy(text, isValueSpace), out);
}

int KQCompareDecimals(const KQDecimal& a, const KQDecimal& b)
{
    // Zero never has a minus, so "-0" equals "0"; between two negatives the order turns round, -2
    // being above -3.
    if (a.negative != b.negative)
        return a.negative ? -1 : 1;
    const int m = compareMagnitude(a, b);
    return a.negative ? -m : m;
}
