#include "dbaccess/rows/rowcompare.h"

#include "core/appcontext.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/rows/collationweights.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/tableinfo.h"

#include <algorithm>
#include <cstring>
#include <charconv>
#include <climits>
#include <cmath>

namespace {

int sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

int compareBytes(const QByteArray& a, const QByteArray& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    // memcmp compares as unsigned bytes.
    if (const int c = n > 0 ? std::memcmp(a.constData(), b.constData(), static_cast<std::size_t>(n)) : 0)
        return c < 0 ? -1 : 1;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int compareDoubles(double a, double b)
{
    // NaN after every number, as the DBMSs sort it.
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb)
        return na == nb ? 0 : (na ? 1 : -1);
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool isNumericClass(KQValueClass c)
{
    return c == KQValueClass::Exact || c == KQValueClass::Floating;
}

KQKeyItem emptyTextKey()
{
    KQKeyItem item;
    item.null = false;
    return item;
}

int sqlTypeOf(const KQOrigColumn* c)
{
    if (!c)
        return 0;
    return c->sqlType != 0 ? c->sqlType : c->sqlDataType;
}

// A column described as a character string by its type and by the name it was declared with
// (varchar, text, bpchar, CHAR(n), NVARCHAR, CLOB...): its values are texts, '1' and '01' two of
// them. The name is asked too because the SQLite driver calls a DECIMAL or an untyped column
// VARCHAR, and such a column keeps numbers.
bool isCharacterColumn(const KQOrigColumn* c)
{
    if (!c)
        return false;
    if (!odbc::IsCharacterSqlType(sqlTypeOf(c)))
        return false;
    const auto has = [c](const char* part) {
        return c->typeName.contains(QLatin1String(part), Qt::CaseInsensitive);
    };
    return !has("INT") && (has("CHAR") || has("TEXT") || has("CLOB"));
}

// A plain integer of at most 18 digits (no overflow possible), blanks around it allowed.
bool parseInteger(const QString& text, long long* out)
{
    const QChar* p = text.constData();
    const QChar* end = p + text.size();
    while (p < end && (*p == QLatin1Char(' ') || *p == QLatin1Char('\t')))
        ++p;
    while (end > p && (end[-1] == QLatin1Char(' ') || end[-1] == QLatin1Char('\t')))
        --end;
    bool negative = false;
    if (p < end && (*p == QLatin1Char('-') || *p == QLatin1Char('+')))
        negative = *p++ == QLatin1Char('-');
    const qsizetype digits = end - p;
    if (digits < 1 || digits > 18)
        return false;
    long long v = 0;
    for (; p < end; ++p) {
        const char16_t c = p->unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
    }
    *out = negative ? -v : v;
    return true;
}

bool isZeroDecimal(const KQDecimal& d)
{
    return d.digits.empty();
}

// A number text as a double (blanks around it allowed; "inf" and "nan" in any case too).
bool parseDouble(const QString& text, double* out)
{
    const QByteArray latin = text.trimmed().toLatin1();
    const char* begin = latin.constData();
    const char* end = begin + latin.size();
    if (begin < end && *begin == '+')
        ++begin;
    const auto r = std::from_chars(begin, end, *out);
    return r.ec == std::errc() && r.ptr == end && begin < end;
}

// Two values of columns both described as numbers, by their classes: exact against exact as
// decimals whatever their length, and as doubles when either column is approximate (as the
// DBMSs compare them). 2 when a text is no number of that kind.
int compareDescribedNumbers(const QString& a, const QString& b, bool approximate)
{
    if (approximate) {
        double x = 0, y = 0;
        return parseDouble(a, &x) && parseDouble(b, &y) ? compareDoubles(x, y) : 2;
    }
    KQDecimal x, y;
    return KQParseDecimal(a, &x) && KQParseDecimal(b, &y) ? KQCompareDecimals(x, y) : 2;
}

bool isDigit(const QChar* p)
{
    return p->unicode() >= u'0' && p->unicode() <= u'9';
}

// From minCount to maxCount ASCII digits at p; false for fewer or more.
bool readDigits(const QChar*& p, const QChar* end, int minCount, int maxCount, long long* value)
{
    long long v = 0;
    int n = 0;
    for (; p < end && n < maxCount && isDigit(p); ++p, ++n)
        v = v * 10 + (p->unicode() - u'0');
    if (n < minCount || (p < end && isDigit(p)))
        return false;
    *value = v;
    return true;
}

bool skip(const QChar*& p, const QChar* end, char16_t c)
{
    if (p >= end || p->unicode() != c)
        return false;
    ++p;
    return true;
}

// "H:MM[:SS[.f]]": the time's seconds and nanoseconds.
bool readTime(const QChar*& p, const QChar* end, long long* seconds, std::int32_t* nanoseconds)
{
    long long h = 0, m = 0, s = 0, f = 0;
    if (!readDigits(p, end, 1, 9, &h) || !skip(p, end, u':') || !readDigits(p, end, 2, 2, &m))
        return false;
    *nanoseconds = 0;
    if (skip(p, end, u':')) {
        if (!readDigits(p, end, 2, 2, &s))
            return false;
        if (skip(p, end, u'.')) {
            const QChar* digits = p;
            if (!readDigits(p, end, 1, 9, &f))
                return false;
            for (auto n = p - digits; n < 9; ++n)
                f *= 10;
            *nanoseconds = static_cast<std::int32_t>(f);
        }
    }
    *seconds = h * 3600 + m * 60 + s;
    return true;
}

// A text's value as the value comparison sees it: the value of a fixed-length character
// column without its pad blanks (kept in room); empty for NULL and bytes.
const QString& comparedText(const KQValue& v, int sqlType, QString* room)
{
    if (v.isNull() || v.isBinary())
        return *room;
    if (KQIsPaddedTextType(sqlType)) {
        const QStringView cut = KQCutPadBlanks(v.text());
        if (cut.size() != v.text().size()) {
            *room = cut.toString();
            return *room;
        }
    }
    return v.text();
}

// A TIME text ("[-]H:MM..."): digits, then a colon. Such a moment never equals a date's.
bool isTimeOfDay(QStringView text)
{
    qsizetype i = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    while (i < text.size() && text[i].unicode() >= u'0' && text[i].unicode() <= u'9')
        ++i;
    return i < text.size() && text[i] == QLatin1Char(':');
}

} // namespace

int KQCompareCodePoints(const QString& left, const QString& right)
{
    const auto* a = reinterpret_cast<const char16_t*>(left.utf16());
    const auto* b = reinterpret_cast<const char16_t*>(right.utf16());
    const qsizetype n = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i], y = b[i];
        if (x == y)
            continue;
        // Surrogates (code points from U+10000) order after U+E000..U+FFFF.
        if (x >= 0xD800 && y >= 0xD800) {
            x = x >= 0xE000 ? static_cast<char16_t>(x - 0x800) : static_cast<char16_t>(x + 0x2000);
            y = y >= 0xE000 ? static_cast<char16_t>(y - 0x800) : static_cast<char16_t>(y + 0x2000);
        }
        return x < y ? -1 : 1;
    }
    return left.size() == right.size() ? 0 : (left.size() < right.size() ? -1 : 1);
}

namespace {

// Copies into the string's own room: an item refilled row after row shares nothing with the
// value it was made from and so allocates only when a text outgrows its room.
void CopyText(QString& to, QStringView from)
{
    to.resize(from.size());
    std::copy(from.begin(), from.end(), to.begin());
}

} // namespace

KQKeyItem KQMakeKeyItem(const KQValue& value, KQValueClass valueClass)
{
    KQKeyItem item;
    KQFillKeyItem(value, valueClass, &item);
    return item;
}

void KQFillKeyItem(const KQValue& value, KQValueClass valueClass, KQKeyItem* out,
                   const KQCollationWeights* collation)
{
    KQKeyItem& item = *out;
    item.valueClass = valueClass;
    item.collation = nullptr;
    item.null = value.isNull();
    item.isDecimal = item.isInteger = item.isDouble = item.isMoment = false;
    item.integer = 0;
    item.nanoseconds = 0;
    item.number = 0;
    if (!item.bytes.isEmpty())
        item.bytes.clear();
    if (item.null) {
        item.text.clear();
        return;
    }
    if (value.isBinary()) {
        item.valueClass = KQValueClass::Binary;
        item.text.clear();
        item.bytes = value.bytes();
        return;
    }
    CopyText(item.text, valueClass == KQValueClass::Padded ? KQCutPadBlanks(value.text())
                                                           : QStringView(value.text()));
    if (collation && (valueClass == KQValueClass::Text || valueClass == KQValueClass::Padded)) {
        item.collation = collation;
        return;
    }
    switch (valueClass) {
    case KQValueClass::Floating:
        item.isDouble = parseDouble(item.text, &item.number);
        item.isDecimal = KQParseDecimal(item.text, &item.decimal);
        break;
    case KQValueClass::Exact:
        if (parseInteger(item.text, &item.integer))
            item.isInteger = item.isDecimal = true;
        else
            item.isDecimal = KQParseDecimal(item.text, &item.decimal);
        break;
    case KQValueClass::DateTime:
        item.isMoment = KQParseMoment(item.text, &item.integer, &item.nanoseconds);
        break;
    case KQValueClass::Binary:
        item.bytes = item.text.toUtf8();
        break;
    default:
        break;
    }
}

namespace {

bool weighedAlike(const KQKeyItem& l, const KQKeyItem& r)
{
    return !l.null && !r.null && l.collation && l.collation == r.collation;
}

// The order of two key values; two texts weighed by one collation by their weights alone.
int compareItems(const KQKeyItem& l, const KQKeyItem& r);

} // namespace

int KQCompareKeyItems(const KQKeyItem& l, const KQKeyItem& r)
{
    const int c = compareItems(l, r);
    return c == 0 && weighedAlike(l, r) ? KQCompareCodePoints(l.text, r.text) : c;
}

namespace {

int compareItems(const KQKeyItem& l, const KQKeyItem& r)
{
    if (l.null || r.null)
        return l.null == r.null ? 0 : (l.null ? -1 : 1);
    if (weighedAlike(l, r))
        return l.collation->Compare(QStringView(l.text), QStringView(r.text));
    const KQValueClass lc = l.valueClass, rc = r.valueClass;
    if (lc == KQValueClass::Binary || rc == KQValueClass::Binary) {
        if (lc == rc)
            return compareBytes(l.bytes, r.bytes);
        return lc == KQValueClass::Binary ? 1 : -1;
    }
    if (isNumericClass(lc) && isNumericClass(rc)) {
        if (lc == KQValueClass::Floating && rc == KQValueClass::Floating && l.isDouble &&
            r.isDouble)
            return compareDoubles(l.number, r.number);
        // An approximate key against an exact one: both as doubles, as their values are
        // compared (each side's order maps onto the doubles' order).
        if (lc != rc) {
            const KQKeyItem& floating = lc == KQValueClass::Floating ? l : r;
            const KQKeyItem& exact = lc == KQValueClass::Floating ? r : l;
            double other = 0;
            if (floating.isDouble && exact.isDecimal && parseDouble(exact.text, &other)) {
                const int c = compareDoubles(floating.number, other);
                return lc == KQValueClass::Floating ? c : -c;
            }
        }
        if (l.isInteger && r.isInteger)
            return l.integer < r.integer ? -1 : (l.integer > r.integer ? 1 : 0);
        if (l.isDecimal && r.isDecimal) {
            KQDecimal a, b;
            if (l.isInteger)
                KQParseDecimal(l.text, &a);
            if (r.isInteger)
                KQParseDecimal(r.text, &b);
            return KQCompareDecimals(l.isInteger ? a : l.decimal, r.isInteger ? b : r.decimal);
        }
        if (l.isDecimal != r.isDecimal)
            return l.isDecimal ? -1 : 1;
        return KQCompareCodePoints(l.text, r.text);
    }
    if (lc == KQValueClass::DateTime || rc == KQValueClass::DateTime) {
        // A date-time against a text (a side that sorts its date-times as texts) is read as
        // a moment too.
        auto moment = [](const KQKeyItem& item, long long* seconds, std::int32_t* nanoseconds) {
            if (item.valueClass == KQValueClass::DateTime) {
                *seconds = item.integer;
                *nanoseconds = item.nanoseconds;
                return item.isMoment;
            }
            return item.valueClass == KQValueClass::Text &&
                   KQParseMoment(item.text, seconds, nanoseconds);
        };
        long long a = 0, b = 0;
        std::int32_t x = 0, y = 0;
        if (moment(l, &a, &x) && moment(r, &b, &y)) {
            if (a != b)
                return a < b ? -1 : 1;
            return x == y ? 0 : (x < y ? -1 : 1);
        }
    }
    return KQCompareCodePoints(l.text, r.text);
}

} // namespace

bool KQParseMoment(QStringView text, long long* seconds, std::int32_t* nanoseconds)
{
    if (!seconds || !nanoseconds)
        return false;
    *nanoseconds = 0;
    if (text.compare(u"infinity", Qt::CaseInsensitive) == 0) {
        *seconds = LLONG_MAX;
        return true;
    }
    if (text.compare(u"-infinity", Qt::CaseInsensitive) == 0) {
        *seconds = LLONG_MIN;
        return true;
    }
    const QChar* p = text.data();
    const QChar* end = p + text.size();
    const bool negative = skip(p, end, u'-');
    const QChar* afterDigits = p;
    while (afterDigits < end && isDigit(afterDigits))
        ++afterDigits;
    long long whole = 0;
    std::int32_t nanos = 0;
    if (afterDigits < end && afterDigits->unicode() == u':') {
        // A TIME; a negative one is rounded down to whole seconds.
        if (!readTime(p, end, &whole, &nanos) || p != end)
            return false;
        if (negative) {
            whole = -whole;
            if (nanos) {
                whole -= 1;
                nanos = 1000000000 - nanos;
            }
        }
    } else {
        long long year = 0, month = 0, day = 0, time = 0;
        if (negative || !readDigits(p, end, 1, 9, &year) || !skip(p, end, u'-') ||
            !readDigits(p, end, 2, 2, &month) || !skip(p, end, u'-') ||
            !readDigits(p, end, 2, 2, &day))
            return false;
        if (p + 1 < end && p->unicode() == u' ' && isDigit(p + 1)) {
            ++p;
            if (!readTime(p, end, &time, &nanos))
                return false;
        }
        if (p < end) {
            if (QStringView(p, end) != u" BC")
                return false;
            year = 1 - year; // 1 BC is the year 0
        }
        if (month > 15 || day > 31 || time >= 100000)
            return false;
        whole = ((year * 16 + month) * 32 + day) * 100000 + time;
    }
    *seconds = whole;
    *nanoseconds = nanos;
    return true;
}

KQValueClass KQKeyOrderClass(int dbType, KQValueClass valueClass, QStringView declaredType)
{
    if (dbType != KQ_DB_SQLITE)
        return valueClass;
    if (valueClass == KQValueClass::DateTime)
        return KQValueClass::Text;
    if (valueClass == KQValueClass::Text && KQSqliteKeepsNumbers(declaredType))
        return KQValueClass::Exact;
    return valueClass;
}

int KQCompareKeys(const KQRowKey& left, const KQRowKey& right)
{
    const size_t n = std::max(left.size(), right.size());
    static const KQKeyItem empty = emptyTextKey();
    // Texts weighed by a collation go by their weights first, every position of the key, and
    // only then by code point: a key unique under the collation has one row of equal weights.
    bool weighed = false;
    for (size_t k = 0; k < n; ++k) {
        const KQKeyItem& l = k < left.size() ? left[k] : empty;
        const KQKeyItem& r = k < right.size() ? right[k] : empty;
        const int c = compareItems(l, r);
        if (c != 0)
            return c;
        weighed = weighed || weighedAlike(l, r);
    }
    for (size_t k = 0; weighed && k < n; ++k)
        if (weighedAlike(left[k], right[k]))
            if (const int c = KQCompareCodePoints(left[k].text, right[k].text); c != 0)
                return c;
    return 0;
}

void KQMakeRowKey(const std::vector<KQValue>& row, const KQOrderByList& keys,
                  const std::vector<KQValueClass>* classes, KQRowKey* out)
{
    if (!out)
        return;
    out->clear();
    out->reserve(static_cast<size_t>(keys.GetCount()));
    for (int k = 0; k < keys.GetCount(); ++k) {
        const size_t index = keys.GetIndex(k);
        const KQValueClass c = classes && static_cast<size_t>(k) < classes->size()
                                   ? (*classes)[static_cast<size_t>(k)]
                                   : KQValueClass::Text;
        if (index < row.size())
            out->push_back(KQMakeKeyItem(row[index], c));
        else
            out->push_back(emptyTextKey());
    }
}

QString KQRowKeyTraceText(const KQRowKey& key)
{
    QStringList parts;
    for (const KQKeyItem& item : key) {
        if (item.null)
            parts << QStringLiteral("NULL");
        else if (item.valueClass == KQValueClass::Binary)
            parts << QStringLiteral("0x") + QString::fromLatin1(item.bytes.toHex().toUpper());
        else
            parts << QLatin1Char('\'') + item.text + QLatin1Char('\'');
    }
    return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

int KQCompareBooleans(int left, int right)
{
    if (left == right)
        return 0;
    return left ? 1 : -1;
}

int KQRecognizeBoolean(const QString& value, const QString& trueText, const QString& falseText)
{
    auto is = [](const QString& a, const char* b) {
        return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
    };
    KQDecimal number;
    const bool isNumber = KQIsNumberTextW(value) && KQParseDecimal(value, &number);
    const QString t = trueText.trimmed();
    const QString f = falseText.trimmed();
    bool isTrue = false;
    if (is(t, "1"))
        isTrue = value == QLatin1String("1");
    else if (is(t, "T") || is(t, "TRUE") || is(t, "Y") || is(t, "YES"))
        isTrue = value.compare(t, Qt::CaseInsensitive) == 0;
    else if (t == QLatin1String(">0"))
        isTrue = isNumber && !number.negative && !isZeroDecimal(number);
    else if (t == QLatin1String("<>0"))
        isTrue = isNumber && !isZeroDecimal(number);
    if (isTrue)
        return 1;
    bool isFalse = false;
    if (is(f, "0"))
        isFalse = value == QLatin1String("0");
    else if (is(f, "F") || is(f, "FALSE") || is(f, "N") || is(f, "NO"))
        isFalse = value.compare(f, Qt::CaseInsensitive) == 0;
    else if (f == QLatin1String("<0"))
        isFalse = isNumber && number.negative && !isZeroDecimal(number);
    return isFalse ? 0 : 3;
}

int KQGetBooleanValue(const QString& text, int isBit, const KQComparisonOptions& o)
{
    const QString t = KQTrimValueSpaceW(text, true, true);
    if (isBit) {
        auto is = [&t](const char* letters) {
            for (; *letters; ++letters)
                if (t.compare(QLatin1Char(*letters), Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        };
        // Any other text in a BIT column (SQLite keeps what is stored: 2, -1, 'yes') is no
        // boolean and is compared as text.
        return is("1TY") ? 1 : (t.isEmpty() || is("0FN")) ? 0 : 3;
    }
    return KQRecognizeBoolean(t, o.szTrueText.isEmpty() ? QStringLiteral("1") : o.szTrueText,
                              o.szFalseText.isEmpty() ? QStringLiteral("0") : o.szFalseText);
}

int KQGetBooleanValue(const QString& text, int isBit)
{
    return KQGetBooleanValue(text, isBit, KQCurrentComparisonOptions());
}

int KQCompareValueTexts(const KQValue& left, const KQValue& right, const KQOrigColumn* cl,
                        const KQOrigColumn* cr, const KQComparisonOptions& o)
{
    const int tl = sqlTypeOf(cl), tr = sqlTypeOf(cr);
    const bool plainL = !left.isNull() && !left.isBinary();
    const bool plainR = !right.isNull() && !right.isBinary();
    // The texts as the rules below see them: a fixed-length character column's value without
    // its pad blanks (one DBMS reads CHAR(8) 'A1' as 'A1', another as 'A1      ').
    QString roomL, roomR;
    const QString& textL = comparedText(left, tl, &roomL);
    const QString& textR = comparedText(right, tr, &roomR);

    // Booleans: a BIT column against any other column.
    if (cl && cr && (tl == SQL_BIT || tr == SQL_BIT) && plainL && plainR) {
        const int bl = KQGetBooleanValue(textL, tl == SQL_BIT, o);
        const int br = KQGetBooleanValue(textR, tr == SQL_BIT, o);
        if (bl != 3 && br != 3)
            return KQCompareBooleans(bl, br);
    }

    // Numbers: by the classes of two columns described as numbers; otherwise (a text column
    // against another kind, no descriptions, a value such a column holds that is no number of
    // its kind) texts that both read as numbers, exactly. Two character columns hold texts.
    if (plainL && plainR && !(isCharacterColumn(cl) && isCharacterColumn(cr))) {
        const KQValueClass kl = KQGetValueClass(tl), kr = KQGetValueClass(tr);
        if (cl && cr && isNumericClass(kl) && isNumericClass(kr)) {
            const int c = compareDescribedNumbers(
                textL, textR, kl == KQValueClass::Floating || kr == KQValueClass::Floating);
            if (c != 2)
                return c;
        }
        if (KQIsNumberTextW(textL) && KQIsNumberTextW(textR))
            return KQCompareNumberTexts(textL, textR);
    }

    // Bytes by value.
    if (left.isBinary() && right.isBinary())
        return sign(compareBytes(left.bytes(), right.bytes()));

    auto prepared = [&](const KQValue& v, const QString& text, int sqlType) {
        QString t = v.isBinary() ? v.displayText() : text;
        const bool timeColumn = (!cl && !cr) || KQGetValueClass(sqlType) == KQValueClass::DateTime;
        if (timeColumn && (o.nDataIgnoreMilliseconds || o.nDataIgnoreSeconds))
            t = KQCutTimeText(t, o.nDataIgnoreMilliseconds, o.nDataIgnoreSeconds);
        return KQTrimWhiteSpace(t, o.nDataIgnoreLeadingBlanks, o.nDataIgnoreTrailingBlanks);
    };

    // NULL before every value; equal to an empty one with data bit 8.
    if (left.isNull() || right.isNull()) {
        if (left.isNull() && right.isNull())
            return 0;
        const bool leftNull = left.isNull();
        const KQValue& other = leftNull ? right : left;
        const bool empty =
            other.isBinary()
                ? other.bytes().isEmpty()
                : prepared(other, leftNull ? textR : textL, leftNull ? tr : tl).isEmpty();
        if (empty && o.nDataNullIsEmpty)
            return 0;
        return leftNull ? -1 : 1;
    }

    const QString a = prepared(left, textL, tl);
    const QString b = prepared(right, textR, tr);

    // Date-times of a column described as one by value: the same moment is equal whatever the
    // form of its text (a fraction of zeros or none, a date without its midnight), zero dates
    // ('0000-00-00', '2024-02-00') included, as a time stamp read as text on one side and
    // typed on the other.
    if (plainL && plainR &&
        (KQGetValueClass(tl) == KQValueClass::DateTime ||
         KQGetValueClass(tr) == KQValueClass::DateTime)) {
        long long sa = 0, sb = 0;
        std::int32_t na = 0, nb = 0;
        if (isTimeOfDay(a) == isTimeOfDay(b) && KQParseMoment(a, &sa, &na) &&
            KQParseMoment(b, &sb, &nb)) {
            if (sa != sb)
                return sa < sb ? -1 : 1;
            return na == nb ? 0 : (na < nb ? -1 : 1);
        }
    }
    return sign(a.compare(b, o.nDataCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive));
}

int KQCompareValueTexts(const KQValue& left, const KQValue& right, const KQOrigColumn* cl,
                        const KQOrigColumn* cr)
{
    return KQCompareValueTexts(left, right, cl, cr, KQCurrentComparisonOptions());
}

int KQCompareRowKeys(const std::vector<KQValue>* left, const std::vector<KQValue>* right,
                     const KQOrderByList* leftKeys, const KQOrderByList* rightKeys,
                     const KQKeyClasses* classes)
{
    if (!left || !right || !leftKeys || !rightKeys)
        return 0;
    KQRowKey l, r;
    KQMakeRowKey(*left, *leftKeys, classes ? &classes->left : nullptr, &l);
    KQMakeRowKey(*right, *rightKeys, classes ? &classes->right : nullptr, &r);
    return sign(KQCompareKeys(l, r));
}

int KQCompareRowValues(const std::vector<KQValue>& left, const std::vector<KQValue>& right,
                       const KQColumnArray* leftColumns, const KQColumnArray* rightColumns,
                       const KQComparisonOptions& o)
{
    if (left.size() != right.size())
        return 2;
    for (size_t i = 0; i < left.size(); ++i) {
        const int index = static_cast<int>(i);
        const KQOrigColumn* cl = leftColumns && index < leftColumns->GetOrigCount()
                                     ? leftColumns->GetOrigAt(index)
                                     : nullptr;
        const KQOrigColumn* cr = rightColumns && index < rightColumns->GetOrigCount()
                                     ? rightColumns->GetOrigAt(index)
                                     : nullptr;
        if (KQCompareValueTexts(left[i], right[i], cl, cr, o) != 0)
            return 2;
    }
    return 0;
}

int KQCompareDataRows(const std::vector<KQValue>* left, const std::vector<KQValue>* right,
                      const KQOrderByList* leftKeys, const KQOrderByList* rightKeys,
                      const KQColumnArray* leftColumns, const KQColumnArray* rightColumns,
                      const KQKeyClasses* classes)
{
    if (!left || !right)
        return 2;
    const int r = KQCompareRowKeys(left, right, leftKeys, rightKeys, classes);
    if (r != 0)
        return r;
    return KQCompareRowValues(*left, *right, leftColumns, rightColumns,
                              KQCurrentComparisonOptions());
}

int KQCompareDataRows(const std::vector<KQValue>& left, const KQRowKey& leftKey,
                      const std::vector<KQValue>& right, const KQRowKey& rightKey,
                      const KQColumnArray* leftColumns, const KQColumnArray* rightColumns,
                      const KQComparisonOptions& options)
{
    const int r = sign(KQCompareKeys(leftKey, rightKey));
    if (r != 0)
        return r;
    return KQCompareRowValues(left, right, leftColumns, rightColumns, options);
}

int KQCompareResultRows(const std::vector<KQValue>* left, const std::vector<KQValue>* right,
                        const std::vector<int>* leftKeyPositions,
                        const std::vector<int>* rightKeyPositions, const KQKeyClasses* classes)
{
    return KQCompareResultRows(left, right, leftKeyPositions, rightKeyPositions, classes,
                               KQCurrentComparisonOptions());
}

int KQCompareResultRows(const std::vector<KQValue>* left, const std::vector<KQValue>* right,
                        const std::vector<int>* leftKeyPositions,
                        const std::vector<int>* rightKeyPositions, const KQKeyClasses* classes,
                        const KQComparisonOptions& options)
{
    if (!left || !right)
        return 2;
    auto toKeys = [](const std::vector<int>* positions) {
        KQOrderByList keys;
        if (positions)
            for (int p : *positions)
                if (p >= 0)
                    keys.Add(QString(), static_cast<std::uint32_t>(p));
        return keys;
    };
    const KQOrderByList lk = toKeys(leftKeyPositions);
    const KQOrderByList rk = toKeys(rightKeyPositions);
    const int r = KQCompareRowKeys(left, right, &lk, &rk, classes);
    if (r != 0)
        return r;
    return KQCompareRowValues(*left, *right, nullptr, nullptr, options);
}

QString KQGetRowKeyText(const std::vector<KQValue>& row, const std::vector<int>& keyPositions)
{
    QString text;
    for (int p : keyPositions)
        if (p >= 0 && static_cast<size_t>(p) < row.size())
            text += row[static_cast<size_t>(p)].displayText();
    return text;
}

bool KQRowOrderGuard::Follows(const KQRowKey& previous, const KQRowKey& key, long long rowNumber,
                              QString* error) const
{
    if (KQCompareKeys(key, previous) >= 0)
        return true;
    const QString message =
        QStringLiteral("The rows of the %1 side came back out of key order at row %2.")
            .arg(m_side)
            .arg(rowNumber);
    KQTrace("~~~~~~%s Previous key %s, this key %s\n", message.toUtf8().constData(),
            KQRowKeyTraceText(previous).toUtf8().constData(),
            KQRowKeyTraceText(key).toUtf8().constData());
    if (error)
        *error = message;
    return false;
}

bool KQRowOrderGuard::Check(const KQRowKey& key, long long rowNumber, QString* error)
{
    if (m_hasPrevious && !Follows(m_previous, key, rowNumber, error))
        return false;
    m_previous = key;
    m_hasPrevious = true;
    return true;
}
