#include "sync/valueliteral.h"

#include "core/utf8text.h"
#include "dbaccess/connection.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/value.h"
#include "sync/sqltext.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// SQLite, PostgreSQL and MySQL/MariaDB take every character type as '..' (the text reaches
// them as UTF-8 or through the wide API, so every character is kept).
bool PlainStringsOnly(int dbType)
{
    return dbType == KQ_DB_SQLITE || dbType == KQ_DB_POSTGRESQL || dbType == KQ_DB_MYSQL;
}

void AppendCharacterLiteral(QString& out, QStringView text, int sqlType, const KQTypeInfo* typeInfo,
                            const KQConnection& connection)
{
    const bool backslashes = KQDoublesBackslashes(connection);
    if (PlainStringsOnly(connection.m_dbType) || !KQIsWideCharacterType(sqlType)) {
        KQAppendQuotedSqlString(out, text, backslashes);
        return;
    }
    if (typeInfo && !typeInfo->literalPrefix.isEmpty() && !typeInfo->literalSuffix.isEmpty()) {
        out += typeInfo->literalPrefix;
        out += KQEscapeQuotes(text.toString());
        out += typeInfo->literalSuffix;
        return;
    }
    out += QLatin1Char('N');
    KQAppendQuotedSqlString(out, text, backslashes);
}

bool IsApproximate(int sqlType)
{
    return sqlType == SQL_REAL || sqlType == SQL_FLOAT || sqlType == SQL_DOUBLE;
}

// 1 for "inf", "Infinity" or "+inf", -1 for "-inf" or "-Infinity", 0 for any other text.
int InfinitySign(QStringView text)
{
    int sign = 1;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))) {
        sign = text[0] == QLatin1Char('-') ? -1 : 1;
        text = text.mid(1);
    }
    return text.compare(QLatin1String("inf"), Qt::CaseInsensitive) == 0 ||
                   text.compare(QLatin1String("infinity"), Qt::CaseInsensitive) == 0
               ? sign
               : 0;
}

bool IsNanText(QStringView text)
{
    return text.compare(QLatin1String("nan"), Qt::CaseInsensitive) == 0;
}

// A client runs a script under the rules its head sets (sync/scriptfile.h): MySQL/MariaDB read
// backslashes as escapes, PostgreSQL conforming strings do not.
bool ClientDoublesBackslashes(int dbType)
{
    return dbType == KQ_DB_MYSQL;
}

// A string literal for a client. A carriage return goes as an escape (PostgreSQL E'..\r..',
// MySQL/MariaDB '..\r..') or, on SQLite, as char(13) between the pieces: raw before a line end,
// mariadb and sqlite3 drop it.
void AppendClientString(QString& out, QStringView text, int dbType)
{
    const bool backslashes = ClientDoublesBackslashes(dbType);
    if (!text.contains(QLatin1Char('\r'))) {
        KQAppendQuotedSqlString(out, text, backslashes);
        return;
    }
    if (dbType == KQ_DB_SQLITE) {
        QStringList terms;
        const QList<QStringView> pieces = text.split(QLatin1Char('\r'));
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (!pieces[i].isEmpty())
                terms << KQQuoteSqlString(pieces[i].toString(), false);
            if (i + 1 < pieces.size())
                terms << QStringLiteral("char(13)");
        }
        out += QLatin1Char('(');
        out += terms.join(QStringLiteral(" || "));
        out += QLatin1Char(')');
        return;
    }
    if (dbType == KQ_DB_POSTGRESQL)
        out += QLatin1Char('E');
    out += QLatin1Char('\'');
    for (const QChar c : text) {
        if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\''))
            out += QLatin1String("''");
        else
            out += c;
    }
    out += QLatin1Char('\'');
}

bool IsPlainNumberText(QStringView text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto digits = [&] {
        const qsizetype from = i;
        while (i < n && IsDigit(text[i]))
            ++i;
        return i - from;
    };
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    qsizetype mantissa = digits();
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == n;
}

// "-0", "-0.00", "-0e5": a plain number that is a zero with a minus sign.
// MariaDB reads a FLOAT's literal as a double and then takes the float: the shortest text of a
// float at the edge of the range (3.4028235e38) lies above it as a double and is refused. Such a
// text goes as the float's exact value as a double, which the server takes back to that float.
// False where the text needs no change.
bool AppendFloatAsDouble(QString& out, QStringView text)
{
    const QByteArray latin = text.toLatin1();
    const char* begin = latin.constData();
    const char* end = begin + latin.size();
    double d = 0;
    float f = 0;
    const auto rd = std::from_chars(begin, end, d);
    const auto rf = std::from_chars(begin, end, f);
    if (rd.ptr != end || rf.ptr != end || rf.ec != std::errc() || !std::isfinite(f) ||
        std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()))
        return false;
    char shortest[32];
    const int length = KQFormatDoubleTo(shortest, static_cast<double>(f));
    out += QLatin1StringView(shortest, length);
    return true;
}

bool IsNegativeZero(QStringView text)
{
    if (text.isEmpty() || text[0] != QLatin1Char('-') || !IsPlainNumberText(text))
        return false;
    for (const QChar c : text.mid(1)) {
        if (c == QLatin1Char('e') || c == QLatin1Char('E'))
            break;
        if (c != QLatin1Char('0') && c != QLatin1Char('.'))
            return false;
    }
    return true;
}

} // namespace

KQLiteralClass KQGetLiteralClass(int sqlType)
{
    if (KQIsBinarySqlType(sqlType))
        return KQLiteralClass::Binary;
    switch (KQGetValueClass(sqlType)) {
    case KQValueClass::DateTime:
        switch (KQDateTimeEscapeKind(sqlType)) {
        case 1:
            return KQLiteralClass::Date;
        case 2:
            return KQLiteralClass::Time;
        default:
            return KQLiteralClass::Timestamp;
        }
    case KQValueClass::Text:
        switch (sqlType) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR:
        case -99:
            return KQLiteralClass::Character;
        default:
            return KQIsWideCharacterType(sqlType) ? KQLiteralClass::Character
                                                  : KQLiteralClass::Other;
        }
    default:
        return KQLiteralClass::Other;
    }
}

bool KQIsWideCharacterType(int sqlType)
{
    return sqlType == SQL_WCHAR || sqlType == SQL_WVARCHAR || sqlType == SQL_WLONGVARCHAR ||
           sqlType == SQL_GUID;
}

bool KQIsPlainNumberText(const QString& text)
{
    return IsPlainNumberText(text);
}

QString KQBinaryLiteral(const QByteArray& bytes, const KQTypeInfo* typeInfo,
                        const KQConnection& connection)
{
    const QString hex = QString::fromLatin1(bytes.toHex().toUpper());
    switch (connection.m_dbType) {
    case KQ_DB_SQLITE:
    case KQ_DB_MYSQL:
        return QStringLiteral("X'") + hex + QLatin1Char('\'');
    case KQ_DB_POSTGRESQL:
        return QStringLiteral("decode('") + hex + QStringLiteral("', 'hex')");
    case KQ_DB_SQLSERVER:
        return QStringLiteral("0x") + hex;
    default:
        if (typeInfo)
            return typeInfo->literalPrefix + hex + typeInfo->literalSuffix;
        return QStringLiteral("0x") + hex;
    }
}

QString KQValueToSqlLiteral(const KQValue& value, const KQOrigColumn* column,
                            const KQTypeInfo* typeInfo, const KQConnection& connection,
                            KQLiteralFor reader)
{
    QString out;
    if (column)
        KQAppendSqlLiteral(out, value, *column, typeInfo, connection, reader);
    return out;
}

void KQAppendSqlLiteral(QString& out, const KQValue& value, const KQOrigColumn& column,
                        const KQTypeInfo* typeInfo, const KQConnection& connection,
                        KQLiteralFor reader)
{
    if (connection.m_dbType == KQ_DB_SQLITE && !value.isNull() && !value.isBinary() &&
        value.storageClass() != KQStorageClass::None) {
        // A value a SQLite column of BLOB affinity held is written as its class: a number bare
        // (a real with its point, so that it reads as one), a text quoted whatever the column.
        const QString& text = value.text();
        // A real infinity is written as a number too large for a double, which SQLite reads as
        // that infinity in a column of any affinity (its text 'Inf' would stay a text).
        if (value.storageClass() == KQStorageClass::Real) {
            if (const int sign = InfinitySign(text)) {
                out += sign < 0 ? QLatin1String("-9e999") : QLatin1String("9e999");
                return;
            }
        }
        const bool number =
            !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
                return (c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'.' ||
                       c == u'e' || c == u'E';
            });
        if (value.storageClass() == KQStorageClass::Text || !number) {
            KQAppendTextLiteral(out, text, column, typeInfo, connection,
                                KQLiteralClass::Character, reader);
            return;
        }
        out += text;
        if (value.storageClass() == KQStorageClass::Real &&
            !text.contains(u'.') && !text.contains(u'e') && !text.contains(u'E'))
            out += QLatin1String(".0");
        return;
    }
    if (value.isNull())
        out += QLatin1String("NULL");
    else if (value.isBinary())
        out += KQBinaryLiteral(value.bytes(), typeInfo, connection);
    else
        KQAppendTextLiteral(out, value.text(), column, typeInfo, connection,
                            KQGetLiteralClass(column.sqlType), reader);
}

QString KQClientValueRefusal(const KQValue& value, const KQOrigColumn& column,
                             const KQConnection& target)
{
    if (value.isNull() || value.isBinary())
        return {};
    const QString& text = value.text();
    const int dbType = target.m_dbType;
    QString why;
    switch (KQGetLiteralClass(column.sqlType)) {
    case KQLiteralClass::Character:
    case KQLiteralClass::Binary:
        return {};
    case KQLiteralClass::Date:
    case KQLiteralClass::Time:
    case KQLiteralClass::Timestamp:
        if (dbType != KQ_DB_MYSQL)
            return {};
        if (text.trimmed().endsWith(QLatin1String(" BC"), Qt::CaseInsensitive))
            why = QStringLiteral("it keeps no dates before the year 1");
        else if (InfinitySign(text.trimmed()) != 0)
            why = QStringLiteral("it keeps no infinite dates");
        break;
    case KQLiteralClass::Other:
        if (IsNanText(text) && (dbType == KQ_DB_SQLITE || dbType == KQ_DB_MYSQL))
            why = QStringLiteral("it keeps no NaN");
        else if (InfinitySign(text) != 0 && dbType == KQ_DB_MYSQL)
            why = QStringLiteral("it keeps no infinity");
        break;
    }
    if (why.isEmpty())
        return {};
    const QString dbms =
        dbType == KQ_DB_SQLITE ? QStringLiteral("SQLite") : QStringLiteral("MariaDB");
    return QStringLiteral("The value %1 of column '%2' cannot be written for %3: %4.")
        .arg(text, column.columnName, dbms, why);
}

void KQAppendTextLiteral(QString& out, QStringView text, const KQOrigColumn& column,
                         const KQTypeInfo* typeInfo, const KQConnection& connection,
                         KQLiteralClass literalClass, KQLiteralFor reader)
{
    // A text holding a zero character (SQLite and MariaDB keep one) goes as its bytes made a
    // text: no statement or record text carries the character itself, and a driver would cut it
    // there.
    const bool zero = literalClass != KQLiteralClass::Binary && text.contains(QChar(0));
    // A SQLite text kept as bytes that are no UTF-8: those bytes, as a text.
    if (connection.m_dbType == KQ_DB_SQLITE && (zero || KQHasByteEscapes(text))) {
        out += QLatin1String("CAST(");
        out += KQBinaryLiteral(KQToUtf8Bytes(text), typeInfo, connection);
        out += QLatin1String(" AS TEXT)");
        return;
    }
    if (connection.m_dbType == KQ_DB_MYSQL && zero) {
        out += QLatin1String("CAST(");
        out += KQBinaryLiteral(text.toUtf8(), typeInfo, connection);
        out += QLatin1String(" AS CHAR)");
        return;
    }
    // MariaDB/MySQL read a BIT given as characters by their bytes.
    if (connection.m_dbType == KQ_DB_MYSQL && column.sqlType == SQL_BIT &&
        (text == QLatin1String("0") || text == QLatin1String("1"))) {
        out += QLatin1String("b'");
        out += text;
        out += QLatin1Char('\'');
        return;
    }
    const int dbType = connection.m_dbType;
    const bool client = reader == KQLiteralFor::Client && PlainStringsOnly(dbType);
    const bool backslashes =
        client ? ClientDoublesBackslashes(dbType) : KQDoublesBackslashes(connection);
    // A string literal of the text for the reader.
    const auto quoted = [&](QStringView t) {
        if (client)
            AppendClientString(out, t, dbType);
        else
            KQAppendQuotedSqlString(out, t, backslashes);
    };
    switch (literalClass) {
    case KQLiteralClass::Character:
        if (client)
            AppendClientString(out, text, dbType);
        else
            AppendCharacterLiteral(out, text, column.sqlType, typeInfo, connection);
        return;
    case KQLiteralClass::Date:
    case KQLiteralClass::Time:
    case KQLiteralClass::Timestamp:
        if (text.isEmpty())
            out += QLatin1String("NULL");
        else if (client)
            quoted(text);
        else
            KQAppendOdbcDateTimeLiteral(out, text, column.sqlType, backslashes);
        return;
    case KQLiteralClass::Binary: {
        if (text.isEmpty()) {
            out += KQBinaryLiteral(QByteArray(), typeInfo, connection);
            return;
        }
        int length = 0;
        const QByteArray bytes = KQHexDecode(text.toString(), &length);
        if (bytes.isNull())
            quoted(text);
        else
            out += KQBinaryLiteral(bytes, typeInfo, connection);
        return;
    }
    case KQLiteralClass::Other:
        break;
    }
    // A SQLite REAL keeps an infinity given as a number too large for a double; its text would
    // stay a text.
    if (dbType == KQ_DB_SQLITE && IsApproximate(column.sqlType)) {
        if (const int sign = InfinitySign(text)) {
            out += sign < 0 ? QLatin1String("-9e999") : QLatin1String("9e999");
            return;
        }
    }
    // PostgreSQL reads the number -0 as the integer 0: a floating-point -0 goes as its text. A
    // MONEY value goes as its text too, which the server reads as money: a number is no money
    // where it is compared (money has no operator with numeric), and an integer beyond the
    // money's units overflows.
    const bool quotedOnly =
        dbType == KQ_DB_POSTGRESQL &&
        (column.sqlType == SQL_BIT || (IsApproximate(column.sqlType) && IsNegativeZero(text)) ||
         KQReadsAsNumeric(&connection, column));
    if (!quotedOnly && IsPlainNumberText(text)) {
        if (dbType == KQ_DB_MYSQL && column.sqlType == SQL_REAL && AppendFloatAsDouble(out, text))
            return;
        out += text;
    } else {
        quoted(text);
    }
}

std::u16string KQValueToSqlLiteralW(const KQValue& value, const KQOrigColumn* column,
                                    const KQTypeInfo* typeInfo, const KQConnection& connection)
{
    return KQValueToSqlLiteral(value, column, typeInfo, connection).toStdU16String();
}

bool KQIsHexTextW(const std::u16string& text)
{
    for (const char16_t c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

std::u16string KQWidenString(const char* text)
{
    std::u16string out;
    if (!text)
        return out;
    for (const char* p = text; *p; ++p)
        out.push_back(static_cast<char16_t>(static_cast<short>(static_cast<signed char>(*p))));
    return out;
}
