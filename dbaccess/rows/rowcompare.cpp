#include "dbaccess/rows/rowcompare.h"

#include "core/appcontext.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/tableinfo.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

int sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

int compareBytes(const QByteArray& a, const QByteArray& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Fraction digits compared as if padded with zeros to the same length.
int compareFractions(const QString& a, const QString& b)
{
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = i < a.size() ? a[i].unicode() : u'0';
        const char16_t y = i < b.size() ? b[i].unicode() : u'0';
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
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

void KQFillKeyItem(const KQValue& value, KQValueClass valueClass, KQKeyItem* out)
{
    KQKeyItem& item = *out;
    item.valueClass = valueClass;
    item.null = value.isNull();
    item.isDecimal = item.isInteger = item.isDouble = false;
    item.integer = 0;
    item.number = 0;
    item.fraction.clear();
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
    CopyText(item.text, value.text());
    switch (valueClass) {
    case KQValueClass::Floating: {
        const QByteArray latin = item.text.trimmed().toLatin1();
        double d = 0;
        const auto r = std::from_chars(latin.constData(), latin.constData() + latin.size(), d);
        if (r.ec == std::errc() && r.ptr == latin.constData() + latin.size()) {
            item.isDouble = true;
            item.number = d;
        } else if (latin == "nan" || latin == "NaN" || latin == "-nan") {
            item.isDouble = true;
            item.number = std::nan("");
        }
        item.isDecimal = KQParseDecimal(item.text, &item.decimal);
        break;
    }
    case KQValueClass::Exact:
        if (parseInteger(item.text, &item.integer))
            item.isInteger = item.isDecimal = true;
        else
            item.isDecimal = KQParseDecimal(item.text, &item.decimal);
        break;
    case KQValueClass::DateTime: {
        const qsizetype dot = item.text.indexOf(QLatin1Char('.'));
        if (dot >= 0) {
            CopyText(item.fraction, QStringView(item.text).mid(dot + 1));
            item.text.truncate(dot);
        }
        break;
    }
    case KQValueClass::Binary:
        item.bytes = item.text.toUtf8();
        break;
    default:
        break;
    }
}

int KQCompareKeyItems(const KQKeyItem& l, const KQKeyItem& r)
{
    if (l.null || r.null)
        return l.null == r.null ? 0 : (l.null ? -1 : 1);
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
    if (lc == KQValueClass::DateTime && rc == KQValueClass::DateTime) {
        const int c = KQCompareCodePoints(l.text, r.text);
        return c != 0 ? c : compareFractions(l.fraction, r.fraction);
    }
    return KQCompareCodePoints(l.text, r.text);
}

int KQCompareKeys(const KQRowKey& left, const KQRowKey& right)
{
    const size_t n = std::max(left.size(), right.size());
    static const KQKeyItem empty = emptyTextKey();
    for (size_t k = 0; k < n; ++k) {
        const KQKeyItem& l = k < left.size() ? left[k] : empty;
        const KQKeyItem& r = k < right.size() ? right[k] : empty;
        const int c = KQCompareKeyItems(l, r);
        if (c != 0)
            return c;
    }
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
        else if (item.valueClass == KQValueClass::DateTime && !item.fraction.isEmpty())
            parts << QLatin1Char('\'') + item.text + QLatin1Char('.') + item.fraction +
                         QLatin1Char('\'');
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

    // Booleans: a BIT column against any other column.
    if (cl && cr && (tl == SQL_BIT || tr == SQL_BIT) && plainL && plainR) {
        const int bl = KQGetBooleanValue(left.text(), tl == SQL_BIT, o);
        const int br = KQGetBooleanValue(right.text(), tr == SQL_BIT, o);
        if (bl != 3 && br != 3)
            return KQCompareBooleans(bl, br);
    }

    // Numbers, exactly.
    if (plainL && plainR && KQIsNumberTextW(left.text()) && KQIsNumberTextW(right.text()))
        return KQCompareNumberTexts(left.text(), right.text());

    // Bytes by value.
    if (left.isBinary() && right.isBinary())
        return sign(compareBytes(left.bytes(), right.bytes()));

    auto prepared = [&](const KQValue& v, int sqlType) {
        QString t = v.isBinary() ? v.displayText() : v.text();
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
        const bool empty = other.isBinary() ? other.bytes().isEmpty()
                                            : prepared(other, leftNull ? tr : tl).isEmpty();
        if (empty && o.nDataNullIsEmpty)
            return 0;
        return leftNull ? -1 : 1;
    }

    const QString a = prepared(left, tl);
    const QString b = prepared(right, tr);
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
    return KQCompareRowValues(*left, *right, nullptr, nullptr, KQCurrentComparisonOptions());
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
