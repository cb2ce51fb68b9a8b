#include "sync/valueliteral.h"

#include "core/utf8text.h"
#include "dbaccess/connection.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/value.h"
#include "sync/sqltext.h"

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
                            const KQTypeInfo* typeInfo, const KQConnection& connection)
{
    QString out;
    if (column)
        KQAppendSqlLiteral(out, value, *column, typeInfo, connection);
    return out;
}

void KQAppendSqlLiteral(QString& out, const KQValue& value, const KQOrigColumn& column,
                        const KQTypeInfo* typeInfo, const KQConnection& connection)
{
    if (value.isNull())
        out += QLatin1String("NULL");
    else if (value.isBinary())
        out += KQBinaryLiteral(value.bytes(), typeInfo, connection);
    else
        KQAppendTextLiteral(out, value.text(), column, typeInfo, connection,
                            KQGetLiteralClass(column.sqlType));
}

void KQAppendTextLiteral(QString& out, QStringView text, const KQOrigColumn& column,
                         const KQTypeInfo* typeInfo, const KQConnection& connection,
                         KQLiteralClass literalClass)
{
    // A SQLite text kept as bytes that are no UTF-8: those bytes, as a text.
    if (connection.m_dbType == KQ_DB_SQLITE && KQHasByteEscapes(text)) {
        out += QLatin1String("CAST(");
        out += KQBinaryLiteral(KQToUtf8Bytes(text), typeInfo, connection);
        out += QLatin1String(" AS TEXT)");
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
    const bool backslashes = KQDoublesBackslashes(connection);
    switch (literalClass) {
    case KQLiteralClass::Character:
        AppendCharacterLiteral(out, text, column.sqlType, typeInfo, connection);
        return;
    case KQLiteralClass::Date:
    case KQLiteralClass::Time:
    case KQLiteralClass::Timestamp:
        if (text.isEmpty())
            out += QLatin1String("NULL");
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
            KQAppendQuotedSqlString(out, text, backslashes);
        else
            out += KQBinaryLiteral(bytes, typeInfo, connection);
        return;
    }
    case KQLiteralClass::Other:
        break;
    }
    const bool quotedOnly = connection.m_dbType == KQ_DB_POSTGRESQL && column.sqlType == SQL_BIT;
    if (!quotedOnly && IsPlainNumberText(text))
        out += text;
    else
        KQAppendQuotedSqlString(out, text, backslashes);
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
