/*
 * Turns values into pieces of SQL text: doubled quotes, PostgreSQL array items and ODBC date/time
 * escapes. For a date/time literal the column's SQL type gives an escape kind, and the text is
 * then checked against that kind's form; a text that fits goes into the escape, and one that does
 * not becomes a quoted string. The wide functions that quote or build literals convert to QString
 * and use the narrow ones, so the rules stay in one place.
 */
#include "sync/sqltext.h"

#include "dbaccess/connection.h"

#include <sql.h>
#include <sqlext.h>

std::size_t KQMostStatementMarkers(int dbType)
{
    // 7000 markers of 4 bytes make a description of 28,000 bytes, below the 30,000 limit; 30000
    // markers stay below the limits of both SQLite and MariaDB.
    return dbType == KQ_DB_POSTGRESQL ? 7000 : 30000;
}

namespace {

bool IsDigit(QChar c)
{
    // Only ASCII digits count; QChar::isDigit would also accept the digits of other scripts.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// n digits from position at.
bool Digits(QStringView text, qsizetype at, qsizetype n)
{
    // The length is checked first, so the loop never reads past the end and callers may pass a
    // position beyond it.
    if (at + n > text.size())
        return false;
    for (qsizetype i = at; i < at + n; ++i)
        if (!IsDigit(text[i]))
            return false;
    return true;
}

// Whether the character at i (none past the end) is c.
bool CharIs(QStringView text, qsizetype i, char c)
{
    return i < text.size() && text[i] == QLatin1Char(c);
}

bool IsDateAt(QStringView text, qsizetype at)
{
    // Checks the form only, not the ranges of month and day, and ignores what follows; a caller
    // that wants a date alone must check the length too.
    return Digits(text, at, 4) && CharIs(text, at + 4, '-') && Digits(text, at + 5, 2) &&
           CharIs(text, at + 7, '-') && Digits(text, at + 8, 2);
}

// A time from position at to the end of the text.
bool IsTimeFrom(QStringView text, qsizetype at)
{
    if (!(Digits(text, at, 2) && CharIs(text, at + 2, ':') && Digits(text, at + 3, 2) &&
          CharIs(text, at + 5, ':') && Digits(text, at + 6, 2)))
        return false;
    const qsizetype end = at + 8;
    if (end == text.size())
        return true;
    if (!CharIs(text, end, '.'))
        return false;
    // The digits after the dot must reach the end of the text: "10:11:12.5" has size 10 and end 8,
    // so the fraction is 1 long. A bare dot gives 0 and is refused.
    const qsizetype fraction = text.size() - end - 1;
    return fraction >= 1 && fraction <= 9 && Digits(text, end + 1, fraction);
}

// "10:11:12.000" -> "10:11:12"; other fractions stay.
QStringView WithoutZeroFraction(QStringView text)
{
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return text;
    for (qsizetype i = dot + 1; i < text.size(); ++i)
        if (text[i] != QLatin1Char('0'))
            return text;
    return text.left(dot);
}

bool IsDateTimeText(QStringView text, int kind)
{
    switch (kind) {
    case 1:
        return text.size() == 10 && IsDateAt(text, 0);
    case 2:
        return IsTimeFrom(text, 0);
    case 3:
        return IsDateAt(text, 0) && CharIs(text, 10, ' ') && IsTimeFrom(text, 11);
    default:
        return false;
    }
}

QString FromWide(const char16_t* text)
{
    return QString::fromUtf16(text);
}

} // namespace

QString KQEscapeQuotes(const QString& text)
{
    return KQDoubleOccurrences(text, QStringLiteral("'"));
}

std::u16string KQEscapeQuotesW(const char16_t* text)
{
    if (!text)
        return {};
    return KQEscapeQuotes(FromWide(text)).toStdU16String();
}

// Copies the value in runs. At a quote or backslash the run so far goes out, then a backslash, and
// the next run starts at the character itself, so it is written once: a"b gives "a\"b". An empty
// value gives "", which PostgreSQL reads as an empty text.
void KQAppendArrayItem(QString& out, QStringView value)
{
    out += u'"';
    qsizetype run = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar ch = value[i];
        if (ch == u'"' || ch == u'\\') {
            out += value.mid(run, i - run);
            out += u'\\';
            run = i;
        }
    }
    out += value.mid(run);
    out += u'"';
}

int KQDateTimeEscapeKind(int sqlType)
{
    switch (sqlType) {
    case SQL_DATE:
    case SQL_TYPE_DATE:
        return 1;
    case SQL_TIME:
    case SQL_TYPE_TIME:
        return 2;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
        return 3;
    default:
        return 0;
    }
}

bool KQIsDateTimeText(const QString& text, int kind)
{
    return IsDateTimeText(text, kind);
}

QString KQFormatOdbcEscape(const QString& value, int kind)
{
    if (value.isEmpty())
        return {};
    switch (kind) {
    case 1:
        return QStringLiteral("{d '%1'}").arg(value);
    case 2:
        return QStringLiteral("{t '%1'}").arg(value);
    case 3:
        return QStringLiteral("{ts '%1'}").arg(value);
    default:
        return {};
    }
}

std::u16string KQFormatOdbcEscapeW(const char16_t* value, int kind)
{
    // The range check also guards the index kind - 1 into heads below.
    if (!value || kind < 1 || kind > 3)
        return {};
    static const char16_t* const heads[] = {u"{d '", u"{t '", u"{ts '"};
    return heads[kind - 1] + std::u16string(value) + u"'}";
}

QString KQMakeOdbcDateTimeLiteral(const QString& value, int sqlType, bool doubleBackslashes)
{
    QString out;
    KQAppendOdbcDateTimeLiteral(out, value, sqlType, doubleBackslashes);
    return out;
}

void KQAppendOdbcDateTimeLiteral(QString& out, QStringView value, int sqlType,
                                 bool doubleBackslashes)
{
    const int kind = KQDateTimeEscapeKind(sqlType);
    // A text that passes the check holds only digits, '-', ':', '.' and a blank, so it can stand
    // inside the escape without quoting. Anything else must go through the string literal writer.
    if (kind == 0 || !IsDateTimeText(value, kind)) {
        KQAppendQuotedSqlString(out, value, doubleBackslashes);
        return;
    }
    static const char* const heads[] = {"{d '", "{t '", "{ts '"};
    out += QLatin1String(heads[kind - 1]);
    // A date has no fraction to cut. For the other kinds "2024-01-02 10:11:12.000" loses ".000",
    // while "10:11:12.120" stays whole.
    out += kind == 1 ? value : WithoutZeroFraction(value);
    out += QLatin1String("'}");
}

std::u16string KQMakeOdbcDateTimeLiteralW(const char16_t* value, int sqlType,
                                          bool doubleBackslashes)
{
    if (!value)
        return {};
    return KQMakeOdbcDateTimeLiteral(FromWide(value), sqlType, doubleBackslashes).toStdU16String();
}
