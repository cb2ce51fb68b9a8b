#include "dbaccess/dbms/equivalences.h"

#include "dbaccess/connection.h"
#include "dbaccess/dbms/dbmsrules.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// A declared type taken apart: its name (blanks made single, lower case), the numbers in its
// parentheses, and what follows them.
struct TypeParts
{
    QString name;
    QStringList args;
    bool withZone = false;
    bool unsignedInt = false;
};

TypeParts Parts(QString type)
{
    type = type.simplified().toLower();
    // What the column line carries after the type (an identity, a generated expression, a
    // character set or collation) is no part of it.
    for (const char* tail : {" generated ", " character set ", " collate ", " charset "}) {
        const int at = type.indexOf(QLatin1String(tail));
        if (at >= 0)
            type.truncate(at);
    }
    TypeParts parts;
    static const QRegularExpression shape(
        QStringLiteral("^([a-z][a-z0-9_ ]*?)\\s*(?:\\(([0-9 ,]*)\\))?\\s*(with time zone|without "
                       "time zone)?\\s*(unsigned)?(?:\\s*zerofill)?$"));
    const QRegularExpressionMatch m = shape.match(type.trimmed());
    if (!m.hasMatch())
        return parts;
    parts.name = m.captured(1).trimmed();
    for (const QString& arg : m.captured(2).split(QLatin1Char(','), Qt::SkipEmptyParts))
        parts.args << arg.trimmed();
    parts.withZone = m.captured(3) == QLatin1String("with time zone");
    parts.unsignedInt = !m.captured(4).isEmpty();
    return parts;
}

// The class of values a type holds, the same text for the same class on every DBMS: "int:4",
// "decimal:10,2", "varchar:20", "text", "datetime" ... A class ending in ":*" takes every class
// of its kind (SQLite's INTEGER every width). Empty where the table has no class for the type.
QString TypeClass(int dbType, const QString& type)
{
    const TypeParts p = Parts(type);
    const QString& n = p.name;
    const QString size = p.args.value(0);
    auto is = [&n](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (n == QLatin1String(name))
                return true;
        return false;
    };
    const bool pg = dbType == KQ_DB_POSTGRESQL;
    const bool my = dbType == KQ_DB_MYSQL;
    const bool lite = dbType == KQ_DB_SQLITE;
    if (!pg && !my && !lite)
        return {};

    // Booleans (MariaDB's BOOLEAN is TINYINT(1)).
    if (is({"boolean", "bool"}) ||
        (my && n == QLatin1String("tinyint") && size == QLatin1String("1")))
        return QStringLiteral("bool");
    // Integers by their bytes.
    if (lite && (n.contains(QLatin1String("int"))))
        return QStringLiteral("int:*");
    const QString sign = p.unsignedInt ? QStringLiteral("uint:") : QStringLiteral("int:");
    if (my && n == QLatin1String("tinyint"))
        return sign + QLatin1Char('1');
    if (is({"smallint", "int2", "smallserial"}))
        return sign + QLatin1Char('2');
    if (my && n == QLatin1String("mediumint"))
        return sign + QLatin1Char('3');
    if (is({"integer", "int", "int4", "serial"}))
        return sign + QLatin1Char('4');
    if (is({"bigint", "int8", "bigserial"}))
        return sign + QLatin1Char('8');
    // Exact numbers: precision and scale (MariaDB's DECIMAL is DECIMAL(10,0)).
    if (is({"numeric", "decimal", "dec", "fixed"})) {
        if (p.args.isEmpty())
            return my ? QStringLiteral("decimal:10,0") : QStringLiteral("decimal:");
        return QStringLiteral("decimal:%1,%2").arg(size, p.args.value(1, QStringLiteral("0")));
    }
    // Approximate numbers by their bytes.
    if (is({"real", "float4"}))
        return lite || (my && n == QLatin1String("real")) ? QStringLiteral("float:8")
                                                          : QStringLiteral("float:4");
    if (n == QLatin1String("float"))
        return lite || (pg && (size.isEmpty() || size.toInt() > 24)) ? QStringLiteral("float:8")
                                                                     : QStringLiteral("float:4");
    if (is({"double", "double precision", "float8"}))
        return QStringLiteral("float:8");
    // Texts.
    if (is({"character varying", "varchar", "nvarchar", "varchar2"}))
        return size.isEmpty() ? QStringLiteral("text") : QStringLiteral("varchar:") + size;
    if (is({"character", "char", "bpchar", "nchar"}))
        return QStringLiteral("char:") + (size.isEmpty() ? QStringLiteral("1") : size);
    if (is({"text", "mediumtext", "longtext", "clob"}))
        return QStringLiteral("text");
    // Bytes.
    if (is({"bytea", "blob", "mediumblob", "longblob"}))
        return QStringLiteral("blob");
    // Dates and times (their fraction digits are compared on their own).
    if (n == QLatin1String("date"))
        return QStringLiteral("date");
    if (n == QLatin1String("time"))
        return p.withZone ? QStringLiteral("timetz") : QStringLiteral("time");
    if (n == QLatin1String("timestamptz"))
        return QStringLiteral("timestamptz");
    if (lite && is({"timestamp", "datetime"}))
        return QStringLiteral("datetime:*");
    if (n == QLatin1String("datetime"))
        return QStringLiteral("datetime");
    if (n == QLatin1String("timestamp"))
        // MariaDB's TIMESTAMP is kept in UTC and read in the session's zone, as PostgreSQL's
        // timestamp with time zone.
        return my || p.withZone ? QStringLiteral("timestamptz") : QStringLiteral("datetime");
    if (n == QLatin1String("uuid"))
        return QStringLiteral("uuid");
    return {};
}

bool ClassesAlike(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (a == b)
        return true;
    auto takes = [](const QString& any, const QString& other) {
        if (!any.endsWith(QLatin1String(":*")))
            return false;
        const QString kind = any.left(any.size() - 1); // "int:"
        return other.startsWith(kind) ||
               (kind == QLatin1String("int:") && other.startsWith(QLatin1String("uint:")) &&
                other != QLatin1String("uint:8")) ||
               (kind == QLatin1String("datetime:") && other == QLatin1String("timestamptz"));
    };
    return takes(a, b) || takes(b, a);
}

// A number's text without the zeros after its point that change nothing.
QString PlainNumber(QString text)
{
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    return text;
}

// A default as the same text for the same value on every DBMS.
QString DefaultKey(const QString& value)
{
    QString text = value.trimmed();
    static const QRegularExpression cast(
        QStringLiteral("^(.*?)::[a-z][a-z0-9_ ]*(?:\\([0-9, ]*\\))?(?:\\[\\])?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    for (;;) {
        QString next = KQStripDefaultParens(text).trimmed();
        const QRegularExpressionMatch m = cast.match(next);
        if (m.hasMatch() && !m.captured(1).trimmed().isEmpty())
            next = m.captured(1).trimmed();
        if (next == text)
            break;
        text = next;
    }
    if (text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
        return {};
    static const QRegularExpression now(
        QStringLiteral("^(?:current_timestamp|now|localtimestamp)\\s*(?:\\(\\s*\\d*\\s*\\))?$"),
        QRegularExpression::CaseInsensitiveOption);
    if (now.match(text).hasMatch())
        return QStringLiteral("current_timestamp");
    static const QRegularExpression today(
        QStringLiteral("^(?:current_date|curdate)\\s*(?:\\(\\s*\\))?$"),
        QRegularExpression::CaseInsensitiveOption);
    if (today.match(text).hasMatch())
        return QStringLiteral("current_date");
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("1");
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("0");
    static const QRegularExpression number(QStringLiteral("^[-+]?\\d+(?:\\.\\d*)?$"));
    if (number.match(text).hasMatch())
        return PlainNumber(text);
    // A quoted number given to a number column ('5' on one side, 5 on the other).
    if (text.size() > 2 && text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\'')) &&
        number.match(text.mid(1, text.size() - 2)).hasMatch())
        return PlainNumber(text.mid(1, text.size() - 2));
    return text;
}

} // namespace

bool KQColumnTypesAlike(int dbTypeA, const QString& typeA, int dbTypeB, const QString& typeB)
{
    if (dbTypeA == dbTypeB)
        return typeA == typeB;
    return ClassesAlike(TypeClass(dbTypeA, typeA), TypeClass(dbTypeB, typeB));
}

namespace {

// A SQLite default as SQL text. SQLite's catalog (and the driver before it) gives a string
// default without its outer quotes ('x' reads x, 'it''s' reads it''s); every other form (a
// number, NULL, TRUE/FALSE, CURRENT_*, a blob, an expression in parentheses) is read as it
// stands. An empty text stays empty: a string default '' is not told from none here, so it
// shows as a difference rather than as alike.
QString SqliteDefaultAsSql(const QString& value)
{
    const QString text = value.trimmed();
    if (text.isEmpty() || text.startsWith(QLatin1Char('(')))
        return value;
    static const QRegularExpression notString(
        QStringLiteral("^(?:[-+]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:e[-+]?\\d+)?|0x[0-9a-f]+|null|true|false|"
                       "current_(?:time|date|timestamp)|x'[0-9a-f]*')$"),
        QRegularExpression::CaseInsensitiveOption);
    if (notString.match(text).hasMatch())
        return value;
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

} // namespace

bool KQColumnDefaultsAlike(int dbTypeA, const QString& defaultA, int dbTypeB,
                           const QString& defaultB)
{
    if (dbTypeA == dbTypeB)
        return defaultA == defaultB;
    const QString a = dbTypeA == KQ_DB_SQLITE ? SqliteDefaultAsSql(defaultA) : defaultA;
    const QString b = dbTypeB == KQ_DB_SQLITE ? SqliteDefaultAsSql(defaultB) : defaultB;
    return DefaultKey(a) == DefaultKey(b);
}
