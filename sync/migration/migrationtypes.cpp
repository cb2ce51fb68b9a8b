// Column types of a table migrated between SQLite, PostgreSQL and MySQL/MariaDB.

#include "sync/migration/migrationtypes.h"

#include "core/settings/settings.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/catalogreader.h"
#include "dbaccess/dbms/dbmsrules.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/sqlliteral.h"
#include "sync/structure/ddl/ddlcatalog.h"
#include "sync/migration/migration.h"
#include "sync/migration/migrationvalues.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <map>
#include <optional>

using C = KQMigrationTypeClass;

namespace {

// The DBMSs whose declared types have a classifier below. One added here also needs its branch in
// KQClassifyMigrationType and in KQMigrationTargetType, where a target that is neither PostgreSQL
// nor MySQL gets SQLite's types.
bool Mapped(int db)
{
    return db == KQ_DB_SQLITE || db == KQ_DB_POSTGRESQL || db == KQ_DB_MYSQL;
}

// A declared type cut into the parts the classifiers compare: "DECIMAL(10, 2) UNSIGNED" gives the
// base "decimal", a 10, b 2 and the rest "unsigned". A number that is missing or cannot be read
// stays -1.
struct Declared
{
    QString base; // lower case, blanks single
    int a = -1;
    int b = -1;
    QString rest; // after the parentheses, lower case
};

// Only the first parentheses are read. Words behind them go to rest, but without parentheses the
// same words stay in base, which a classifier has to allow for.
Declared Parse(const QString& text)
{
    Declared d;
    const qsizetype open = text.indexOf(u'(');
    if (open < 0) {
        d.base = text.toLower().simplified();
        return d;
    }
    d.base = text.left(open).toLower().simplified();
    const qsizetype close = text.indexOf(u')', open);
    // Without a closing parenthesis the length is -1, by which mid takes everything to the end.
    const QString inside = text.mid(open + 1, close < 0 ? -1 : close - open - 1);
    const QStringList parts = inside.split(u',');
    bool ok = false;
    const int a = parts.value(0).trimmed().toInt(&ok);
    // The second number is looked at only when the first is one, so the members of an ENUM leave
    // both at -1.
    if (ok) {
        d.a = a;
        if (parts.size() > 1) {
            const int b = parts.value(1).trimmed().toInt(&ok);
            d.b = ok ? b : -1;
        }
    }
    d.rest = close < 0 ? QString() : text.mid(close + 1).toLower().simplified();
    return d;
}

// A size or scale of -1 means that none was stated, which KQMigrationTargetType treats differently
// from 0.
KQMigrationType T(C cls, int size = -1, int scale = -1)
{
    KQMigrationType t;
    t.cls = cls;
    t.size = size;
    t.scale = scale;
    return t;
}

// SQLite's own affinity rules on the declared type, with the size it declares.
KQMigrationType SqliteClass(const Declared& d)
{
    // The names are searched as parts of the text, so the order of the tests decides. A type that
    // holds both "int" and "char" is an integer because "int" is asked first.
    const QString& b = d.base;
    if (b.contains(QLatin1String("bool")))
        return T(C::Boolean);
    if (b.contains(QLatin1String("int"))) {
        if (b.contains(QLatin1String("tinyint")))
            return T(C::TinyInt);
        if (b.contains(QLatin1String("smallint")))
            return T(C::SmallInt);
        // A SQLite INT column can hold 64-bit values whatever its name suggests, so the widest
        // signed class is taken.
        return T(C::BigInt);
    }
    if (b.contains(QLatin1String("char")) || b.contains(QLatin1String("clob")) ||
        b.contains(QLatin1String("text"))) {
        // "varchar" contains "char" and so must be asked first. NVARCHAR(50) becomes Varchar with
        // 50; without a positive size both end as Text.
        if (d.a > 0 && b.contains(QLatin1String("varchar")))
            return T(C::Varchar, d.a);
        if (d.a > 0 && b.contains(QLatin1String("char")))
            return T(C::Char, d.a);
        return T(C::Text);
    }
    // A column declared without a type counts as Blob here. KQCreateMigrationTableScript replaces
    // that class when the values stored in the column are of one other kind.
    if (b.isEmpty() || b.contains(QLatin1String("blob")))
        return T(C::Blob);
    if (b.contains(QLatin1String("real")) || b.contains(QLatin1String("floa")) ||
        b.contains(QLatin1String("doub")))
        return T(C::Double);
    // NUMERIC affinity: the date-time names keep their meaning.
    if (b.contains(QLatin1String("timestamp")) || b.contains(QLatin1String("datetime")))
        return T(C::Timestamp, d.a);
    if (b == QLatin1String("date"))
        return T(C::Date);
    if (b == QLatin1String("time"))
        return T(C::Time, d.a);
    if (b.contains(QLatin1String("uuid")) || b.contains(QLatin1String("guid")))
        return T(C::Uuid);
    // DECIMAL(10) gets the scale 0, as a precision alone means no decimals. A plain NUMERIC keeps
    // -1 for both, which stands for no limit.
    return T(C::Exact, d.a, d.a >= 0 ? std::max(d.b, 0) : -1);
}

// Compares mostly whole type names, so a name not listed becomes Unknown. That is not final:
// KQCreateMigrationTableScript still tries such a type as an enum when the target is MySQL.
KQMigrationType PostgreSqlClass(const Declared& d)
{
    const QString& b = d.base;
    // An array goes as text whatever its elements are. The brackets stand in base for "integer[]"
    // and in rest for "numeric(10,2)[]", so both are searched, and this must come before the
    // element types are compared.
    if (d.rest.contains(QLatin1String("[]")) || b.endsWith(QLatin1String("[]")))
        return T(C::Text);
    if (b == QLatin1String("boolean"))
        return T(C::Boolean);
    if (b == QLatin1String("smallint") || b == QLatin1String("smallserial"))
        return T(C::SmallInt);
    if (b == QLatin1String("integer") || b == QLatin1String("serial") ||
        b.startsWith(QLatin1String("integer generated")))
        return T(C::Integer);
    if (b == QLatin1String("bigint") || b == QLatin1String("bigserial") ||
        b.startsWith(QLatin1String("bigint generated")))
        return T(C::BigInt);
    if (b.startsWith(QLatin1String("smallint generated")))
        return T(C::SmallInt);
    if (b == QLatin1String("numeric"))
        return T(C::Exact, d.a, d.a >= 0 ? std::max(d.b, 0) : -1);
    if (b == QLatin1String("real"))
        return T(C::Real);
    if (b == QLatin1String("double precision"))
        return T(C::Double);
    // A varying text without a length has no limit in PostgreSQL and so counts as Text, while a
    // bare "character" is one character long.
    if (b == QLatin1String("character varying"))
        return d.a > 0 ? T(C::Varchar, d.a) : T(C::Text);
    if (b == QLatin1String("character"))
        return T(C::Char, d.a > 0 ? d.a : 1);
    if (b == QLatin1String("text") || b == QLatin1String("json") || b == QLatin1String("jsonb") ||
        b == QLatin1String("xml"))
        return T(C::Text);
    if (b == QLatin1String("bytea"))
        return T(C::Blob);
    if (b == QLatin1String("date"))
        return T(C::Date);
    if (b.startsWith(QLatin1String("time")) || b.startsWith(QLatin1String("timestamp"))) {
        // The zone words stand in base for "timestamp with time zone" and in rest for
        // "timestamp(3) with time zone". Joined, both forms answer the same search.
        const QString all = b + QLatin1Char(' ') + d.rest;
        // Without stated digits PostgreSQL keeps six, so six are passed on.
        const int digits = d.a >= 0 ? d.a : 6;
        // "timestamp" also begins with "time", so it has to be settled before the plain times are.
        if (b.startsWith(QLatin1String("timestamp")))
            return all.contains(QLatin1String("with time zone")) &&
                           !all.contains(QLatin1String("without"))
                       ? T(C::TimestampTz, digits)
                       : T(C::Timestamp, digits);
        // A time of day with a zone has no class of its own. Unknown makes the migration refuse
        // the column, so the zone is not dropped unnoticed.
        if (all.contains(QLatin1String("with time zone")) && !all.contains(QLatin1String("without")))
            return T(C::Unknown);
        return T(C::Time, digits);
    }
    if (b == QLatin1String("uuid"))
        return T(C::Uuid);
    return T(C::Unknown);
}

// An unsigned integer goes to the next wider class, which has room for its upper half: SMALLINT
// UNSIGNED reaches 65535 and becomes Integer, INT UNSIGNED reaches 4294967295 and becomes BigInt.
// BIGINT UNSIGNED has no wider signed class and gets one of its own.
KQMigrationType MySqlClass(const Declared& d)
{
    const QString& b = d.base;
    const bool isUnsigned = d.rest.contains(QLatin1String("unsigned"));
    // Sizes left out take MySQL's defaults: DECIMAL is (10,0), CHAR and BINARY hold one, and the
    // time types keep no fraction.
    KQMigrationType t;
    // BIT without a size is BIT(1), which is why -1 passes as well. TINYINT(1) is taken for a
    // boolean by its declaration alone; KQCreateMigrationTableScript checks the rows and takes
    // that back if they hold more.
    if (b == QLatin1String("bit"))
        t = d.a <= 1 ? T(C::Boolean) : T(C::Unknown);
    else if (b == QLatin1String("tinyint"))
        t = d.a == 1 ? T(C::Boolean) : (isUnsigned ? T(C::SmallInt) : T(C::TinyInt));
    else if (b == QLatin1String("bool") || b == QLatin1String("boolean"))
        t = T(C::Boolean);
    else if (b == QLatin1String("smallint"))
        t = isUnsigned ? T(C::Integer) : T(C::SmallInt);
    else if (b == QLatin1String("mediumint"))
        t = T(C::Integer);
    else if (b == QLatin1String("int") || b == QLatin1String("integer"))
        t = isUnsigned ? T(C::BigInt) : T(C::Integer);
    else if (b == QLatin1String("bigint"))
        t = isUnsigned ? T(C::UnsignedBigInt) : T(C::BigInt);
    else if (b == QLatin1String("decimal") || b == QLatin1String("numeric"))
        t = T(C::Exact, d.a >= 0 ? d.a : 10, d.b >= 0 ? d.b : 0);
    else if (b == QLatin1String("float"))
        t = T(C::Real);
    else if (b == QLatin1String("double") || b == QLatin1String("double precision") ||
             b == QLatin1String("real"))
        t = T(C::Double);
    else if (b == QLatin1String("char"))
        t = T(C::Char, d.a > 0 ? d.a : 1);
    else if (b == QLatin1String("varchar"))
        t = T(C::Varchar, d.a);
    else if (b.endsWith(QLatin1String("text")) || b == QLatin1String("json") ||
             b == QLatin1String("longtext"))
        t = T(C::Text);
    else if (b == QLatin1String("binary"))
        t = T(C::Binary, d.a > 0 ? d.a : 1);
    else if (b == QLatin1String("varbinary"))
        t = T(C::Varbinary, d.a);
    else if (b.endsWith(QLatin1String("blob")))
        t = T(C::Blob);
    else if (b == QLatin1String("date"))
        t = T(C::Date);
    else if (b == QLatin1String("time"))
        t = T(C::Time, std::max(d.a, 0));
    else if (b == QLatin1String("datetime"))
        t = T(C::Timestamp, std::max(d.a, 0));
    else if (b == QLatin1String("timestamp"))
        t = T(C::TimestampTz, std::max(d.a, 0));
    else if (b == QLatin1String("uuid"))
        t = T(C::Uuid);
    else
        t = T(C::Unknown);
    // Set after the chain because each branch assigns the whole of t and would overwrite it.
    t.unsignedInt = isUnsigned;
    return t;
}

} // namespace

// The declared text decides for SQLite, PostgreSQL and MySQL, and the ODBC type, size and digits
// are then ignored. For another DBMS it is the other way round. A type without a class gives
// Unknown, which becomes an error only when a target type is asked for.
KQMigrationType KQClassifyMigrationType(int sourceDb, const QString& declared, int sqlType,
                                        int columnSize, int decimalDigits)
{
    // The declared type, without the identity words the catalog reader adds.
    QString text = declared;
    // The search is for the upper-case word between blanks: "integer GENERATED BY DEFAULT AS
    // IDENTITY" is parsed as "integer".
    const qsizetype generated = text.indexOf(QLatin1String(" GENERATED "));
    if (generated >= 0)
        text = text.left(generated);
    const Declared d = Parse(text);
    if (sourceDb == KQ_DB_SQLITE)
        return SqliteClass(d);
    if (sourceDb == KQ_DB_POSTGRESQL)
        return PostgreSqlClass(d);
    if (sourceDb == KQ_DB_MYSQL)
        return MySqlClass(d);
    // Others: the ODBC type.
    switch (sqlType) {
    case SQL_BIT:
        return T(C::Boolean);
    case SQL_TINYINT:
        return T(C::TinyInt);
    case SQL_SMALLINT:
        return T(C::SmallInt);
    case SQL_INTEGER:
        return T(C::Integer);
    case SQL_BIGINT:
        return T(C::BigInt);
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        return T(C::Exact, columnSize, decimalDigits);
    case SQL_REAL:
        return T(C::Real);
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return T(C::Double);
    case SQL_CHAR:
    case SQL_WCHAR:
        return T(C::Char, columnSize);
    case SQL_VARCHAR:
    case SQL_WVARCHAR:
        // Zero or less is no usable length, so the column is treated as unlimited text.
        return columnSize > 0 ? T(C::Varchar, columnSize) : T(C::Text);
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
        return T(C::Text);
    case SQL_BINARY:
        return T(C::Binary, columnSize);
    case SQL_VARBINARY:
        return T(C::Varbinary, columnSize);
    case SQL_LONGVARBINARY:
        return T(C::Blob);
    case SQL_TYPE_DATE:
        return T(C::Date);
    case SQL_TYPE_TIME:
        return T(C::Time, decimalDigits);
    case SQL_TYPE_TIMESTAMP:
        return T(C::Timestamp, decimalDigits);
    case SQL_GUID:
        return T(C::Uuid);
    default:
        return T(C::Unknown);
    }
}

// Turns a class into the type's text for the target's CREATE TABLE. An empty result means refusal,
// and reason is written only then. A target other than PostgreSQL and MySQL gets SQLite's names.
// The source DBMS matters only for Integer, where a SQLite column may need 64 bits.
QString KQMigrationTargetType(int sourceDb, int targetDb, const KQMigrationType& t, QString* reason)
{
    const auto N = [](int n) { return QString::number(n); };
    const auto fail = [&](const QString& why) {
        if (reason)
            *reason = why;
        return QString();
    };
    const bool pg = targetDb == KQ_DB_POSTGRESQL;
    const bool my = targetDb == KQ_DB_MYSQL;
    switch (t.cls) {
    case C::Unknown:
        return fail(QStringLiteral("the type has no counterpart on the target"));
    case C::Boolean:
        return pg ? QStringLiteral("boolean") : my ? QStringLiteral("BOOLEAN") : QStringLiteral("INTEGER");
    case C::TinyInt:
        // PostgreSQL has no one-byte integer, so the two-byte one is the smallest that fits.
        return pg ? QStringLiteral("smallint") : my ? QStringLiteral("TINYINT") : QStringLiteral("INTEGER");
    case C::SmallInt:
        return pg ? QStringLiteral("smallint") : my ? QStringLiteral("SMALLINT") : QStringLiteral("INTEGER");
    case C::Integer:
        if (pg)
            return sourceDb == KQ_DB_SQLITE ? QStringLiteral("bigint") : QStringLiteral("integer");
        if (my)
            return sourceDb == KQ_DB_SQLITE ? QStringLiteral("BIGINT") : QStringLiteral("INT");
        return QStringLiteral("INTEGER");
    case C::BigInt:
        return pg ? QStringLiteral("bigint") : my ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
    case C::UnsignedBigInt:
        // The largest value, 18446744073709551615, has 20 digits, which is what numeric(20) takes.
        if (pg)
            return QStringLiteral("numeric(20)");
        if (my)
            return QStringLiteral("BIGINT UNSIGNED");
        return fail(QStringLiteral("SQLite would store values above 2^63 as approximate numbers"));
    case C::Exact:
        // A size of -1 means no limit. PostgreSQL can say that with a bare numeric, MySQL cannot
        // and refuses below, and SQLite takes the text form.
        if (pg)
            return t.size >= 0 ? QStringLiteral("numeric(%1,%2)").arg(N(t.size), N(std::max(t.scale, 0)))
                               : QStringLiteral("numeric");
        if (my) {
            if (t.size < 0)
                return fail(QStringLiteral("an unconstrained numeric would be rounded"));
            if (t.size > 65 || t.scale > 30)
                return fail(QStringLiteral("DECIMAL takes at most 65 digits with 30 decimals"));
            return QStringLiteral("DECIMAL(%1,%2)").arg(N(t.size), N(std::max(t.scale, 0)));
        }
        // SQLite keeps decimals of a NUMERIC column as 8-byte floating point, good for 15 digits.
        // NUMERIC(12,2) therefore stays numeric while NUMERIC(18,4) becomes TEXT, which keeps each
        // digit. The test for 0 stops the unlimited -1 from passing as a small size.
        if (t.size >= 0 && t.size <= 15)
            return QStringLiteral("NUMERIC(%1,%2)").arg(N(t.size), N(std::max(t.scale, 0)));
        return QStringLiteral("TEXT");
    case C::Real:
        return pg ? QStringLiteral("real") : my ? QStringLiteral("FLOAT") : QStringLiteral("REAL");
    case C::Double:
        return pg ? QStringLiteral("double precision") : my ? QStringLiteral("DOUBLE") : QStringLiteral("REAL");
    case C::Char:
        if (pg)
            return QStringLiteral("char(%1)").arg(N(t.size));
        // CHAR ends at 255 characters in MySQL. VARCHAR goes up to 16383, since four bytes a
        // character make 65532, just inside the row limit of 65535 bytes. So CHAR(300) becomes
        // VARCHAR(300) and a size of 20000 becomes LONGTEXT.
        if (my)
            return t.size <= 255 ? QStringLiteral("CHAR(%1)").arg(N(t.size))
                   : t.size <= 16383 ? QStringLiteral("VARCHAR(%1)").arg(N(t.size))
                                     : QStringLiteral("LONGTEXT");
        return QStringLiteral("CHAR(%1)").arg(N(t.size));
    case C::Varchar:
        // No stated length means no limit, so the target's unlimited text is used and no length
        // has to be made up.
        if (t.size <= 0)
            return pg ? QStringLiteral("text") : my ? QStringLiteral("LONGTEXT") : QStringLiteral("TEXT");
        if (pg)
            return QStringLiteral("varchar(%1)").arg(N(t.size));
        if (my)
            return t.size <= 16383 ? QStringLiteral("VARCHAR(%1)").arg(N(t.size))
                                   : QStringLiteral("LONGTEXT");
        return QStringLiteral("VARCHAR(%1)").arg(N(t.size));
    case C::Text:
        return pg ? QStringLiteral("text") : my ? QStringLiteral("LONGTEXT") : QStringLiteral("TEXT");
    case C::Binary:
    case C::Varbinary:
    case C::Blob:
        if (pg)
            return QStringLiteral("bytea");
        if (my) {
            // A fixed length survives only up to 255 bytes; BINARY of 300 goes on to the next test
            // and becomes VARBINARY(300). The 65532 there leaves room in MySQL's row limit for two
            // length bytes and the null flag.
            if (t.cls == C::Binary && t.size > 0 && t.size <= 255)
                return QStringLiteral("BINARY(%1)").arg(N(t.size));
            if (t.cls != C::Blob && t.size > 0 && t.size <= 65532)
                return QStringLiteral("VARBINARY(%1)").arg(N(t.size));
            return QStringLiteral("LONGBLOB");
        }
        return QStringLiteral("BLOB");
    case C::Date:
        return pg ? QStringLiteral("date") : QStringLiteral("DATE");
    case C::Time: {
        // PostgreSQL and MySQL keep at most six digits of a second, so 7 is cut to 6. An unstated
        // precision also gives 6, so that no digit is lost for want of a declaration.
        const int f = t.size < 0 ? 6 : std::min(t.size, 6);
        return pg ? QStringLiteral("time(%1)").arg(N(f))
               : my ? QStringLiteral("TIME(%1)").arg(N(f)) : QStringLiteral("TIME");
    }
    case C::Timestamp: {
        const int f = t.size < 0 ? 6 : std::min(t.size, 6);
        return pg ? QStringLiteral("timestamp(%1)").arg(N(f))
               : my ? QStringLiteral("DATETIME(%1)").arg(N(f)) : QStringLiteral("TIMESTAMP");
    }
    case C::TimestampTz: {
        const int f = t.size < 0 ? 6 : std::min(t.size, 6);
        return pg ? QStringLiteral("timestamptz(%1)").arg(N(f))
               : my ? QStringLiteral("DATETIME(%1)").arg(N(f)) : QStringLiteral("TIMESTAMP");
    }
    case C::Uuid:
        // CHAR(36) fits the usual written form, 32 hexadecimal digits and four hyphens.
        return pg ? QStringLiteral("uuid") : my ? QStringLiteral("CHAR(36)") : QStringLiteral("TEXT");
    }
    // Each case above returns, so this answers only for a class that has no case.
    return fail(QStringLiteral("the type has no counterpart on the target"));
}

// Carries over three kinds of default: a number, a quoted string and the current time. Any other
// expression gives an empty result, and KQCreateMigrationTableScript then lists the default as
// left out.
QString KQMigrationDefault(const QString& defaultText)
{
    QString d = defaultText.trimmed();
    // Catalogs may wrap a default more than once, so "((0))" is peeled down to 0 before the
    // patterns, which match from end to end, are tried.
    while (d.startsWith(u'(') && d.endsWith(u')') && d.size() >= 2)
        d = d.mid(1, d.size() - 2).trimmed();
    if (d.isEmpty() || d.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return {};
    static const QRegularExpression number(QStringLiteral("^[-+]?\\d+(\\.\\d+)?([eE][-+]?\\d+)?$"));
    if (number.match(d).hasMatch())
        return d;
    // A quoted string with the quote doubled inside, then at most a PostgreSQL cast (also to a
    // type of the database's own, as an enum type's name).
    static const QRegularExpression quoted(
        QStringLiteral("^('(?:[^']|'')*')(?:::[a-z_][a-z0-9_ ]*(?:\\(\\d+\\))?)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = quoted.match(d);
    // Only the quoted part is returned: 'new'::character varying gives 'new'. A text with a
    // backslash is not carried, because MySQL may read it as an escape where the other DBMSs take
    // it as a plain character.
    if (m.hasMatch() && !m.captured(1).contains(u'\\'))
        return m.captured(1);
    static const QRegularExpression now(
        QStringLiteral("^(current_timestamp(\\(\\d*\\))?|now\\(\\)|localtimestamp(\\(\\d*\\))?|"
                       "datetime\\('now'\\))$"),
        QRegularExpression::CaseInsensitiveOption);
    // now() and datetime('now') both become CURRENT_TIMESTAMP. The pattern must cover the whole
    // default, so "now() + 1" does not pass as the current time.
    if (now.match(d).hasMatch())
        return QStringLiteral("CURRENT_TIMESTAMP");
    return {};
}

// Booleans need a way of their own because the overload above would pass a 1 on as it stands,
// which PostgreSQL refuses for a boolean column. A default 't'::boolean gives 1 for MySQL, and
// b'1' gives true for PostgreSQL. The other classes go to that overload unchanged.
QString KQMigrationDefault(const QString& defaultText, KQMigrationTypeClass cls, int targetDb)
{
    if (cls == C::Boolean) {
        // A boolean's default as the target writes its values: PostgreSQL takes true and false
        // only, the others keep them as 1 and 0.
        QString d = defaultText.trimmed();
        while (d.startsWith(u'(') && d.endsWith(u')') && d.size() >= 2)
            d = d.mid(1, d.size() - 2).trimmed();
        static const QRegularExpression cast(QStringLiteral("::[a-z ]+$"),
                                             QRegularExpression::CaseInsensitiveOption);
        // The cast has to go before the quotes are looked for: 't'::boolean ends in the type's
        // name, and only without it does the text end in a quote.
        d.remove(cast);
        if (d.startsWith(QLatin1String("b'"), Qt::CaseInsensitive))
            d.remove(0, 1); // a MySQL/MariaDB BIT(1) default: b'1'
        if (d.size() >= 2 && d.startsWith(u'\'') && d.endsWith(u'\''))
            d = d.mid(1, d.size() - 2);
        d = d.toLower();
        // A word of neither set returns empty from the chain below, so an unknown default is
        // reported and does not turn into false.
        bool value = false;
        if (d == QLatin1String("1") || d == QLatin1String("true") || d == QLatin1String("t"))
            value = true;
        else if (d != QLatin1String("0") && d != QLatin1String("false") && d != QLatin1String("f"))
            return {};
        if (targetDb == KQ_DB_POSTGRESQL)
            return value ? QStringLiteral("true") : QStringLiteral("false");
        return value ? QStringLiteral("1") : QStringLiteral("0");
    }
    return KQMigrationDefault(defaultText);
}

// A null connection, two ends of the same DBMS, or an end without a classifier here all give
// false.
bool KQMigrationNeedsTypeMapping(const KQConnection* source, const KQConnection* target)
{
    return source && target && source->m_dbType != target->m_dbType && Mapped(source->m_dbType) &&
           Mapped(target->m_dbType);
}

// Folds the classes into the coarser ones that KQMigrationColumnRefusal is asked with. Lengths and
// integer widths no longer count, and a boolean is an integer here. Unknown leaves the switch and
// ends as Other.
KQTargetClass KQTargetClassOf(KQMigrationTypeClass cls)
{
    switch (cls) {
    case C::Boolean:
    case C::TinyInt:
    case C::SmallInt:
    case C::Integer:
    case C::BigInt:
    case C::UnsignedBigInt:
        return KQTargetClass::Integer;
    case C::Exact:
        return KQTargetClass::Exact;
    case C::Real:
        return KQTargetClass::Single;
    case C::Double:
        return KQTargetClass::Double;
    case C::Char:
    case C::Varchar:
    case C::Text:
        return KQTargetClass::Text;
    case C::Binary:
    case C::Varbinary:
    case C::Blob:
        return KQTargetClass::Binary;
    case C::Date:
        return KQTargetClass::Date;
    case C::Time:
        return KQTargetClass::Time;
    case C::Timestamp:
        return KQTargetClass::Timestamp;
    case C::TimestampTz:
        return KQTargetClass::TimestampTz;
    case C::Uuid:
        return KQTargetClass::Uuid;
    case C::Unknown:
        break;
    }
    return KQTargetClass::Other;
}

namespace {

// The first value of a query on the connection with the texts bound; empty when it fails.
QString FirstValue(KQConnection* c, const QString& sql, const QStringList& params = {})
{
    // A failed query, no row, a null and an empty text all give the same empty result. A caller
    // has to read it as "not known" and pick the careful choice, as the TINYINT(1) test does when
    // it accepts only the text "0".
    try {
        odbc::Statement st(*c->Database());
        std::optional<QString> text;
        if (st.ok() && odbc::Succeeded(KQDdlExecWithParams(st, sql, params)) &&
            odbc::Succeeded(st.fetch()) && odbc::Succeeded(st.getText(1, &text)))
            return text.value_or(QString());
    } catch (const std::exception&) {
    }
    return {};
}

// A PostgreSQL enum type's labels in their order; empty for another type or when they could
// not be read.
QStringList EnumLabels(KQConnection* c, const QString& type)
{
    QStringList labels;
    try {
        odbc::Statement st(*c->Database());
        // to_regtype gives null for a name it does not know, so a type that does not exist yields
        // no row instead of an error.
        if (!st.ok() ||
            !odbc::Succeeded(KQDdlExecWithParams(
                st,
                QStringLiteral("SELECT e.enumlabel FROM pg_catalog.pg_enum e WHERE e.enumtypid "
                               "= pg_catalog.to_regtype(?) ORDER BY e.enumsortorder"),
                {type})))
            return {};
        while (odbc::Succeeded(st.fetch())) {
            std::optional<QString> text;
            // A label that cannot be read discards the ones before it, since a shortened list
            // would make an ENUM that lacks one of the values.
            if (!odbc::Succeeded(st.getText(1, &text)))
                return {};
            labels << text.value_or(QString());
        }
    } catch (const std::exception&) {
        return {};
    }
    return labels;
}

// "[CONSTRAINT name ]CHECK (condition)": the name (without its quotes) and the text after CHECK.
std::pair<QString, QString> CheckParts(const QString& check)
{
    // The name may be in double quotes, backquotes or brackets, or be a bare word. CONSTRAINT "qty
    // ok" CHECK (qty > 0) gives the name qty ok and the condition (qty > 0). The dot must match
    // line breaks too, because a condition can run over several lines.
    static const QRegularExpression withName(
        QStringLiteral("^\\s*CONSTRAINT\\s+(\"(?:[^\"]|\"\")*\"|`(?:[^`]|``)*`|\\[[^\\]]*\\]|\\S+)"
                       "\\s+CHECK\\b(.*)$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression bare(QStringLiteral("^\\s*CHECK\\b(.*)$"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch named = withName.match(check);
    if (named.hasMatch()) {
        QString name = named.captured(1);
        const QChar open = name.front();
        if (open == QLatin1Char('"') || open == QLatin1Char('`') || open == QLatin1Char('['))
            name = name.mid(1, name.size() - 2);
        // A doubled quote inside the name stands for one, so "a""b" becomes a"b. The caller quotes
        // the name again with the target's delimiters.
        if (open == QLatin1Char('"') || open == QLatin1Char('`'))
            name.replace(QString(2, open), QString(open));
        return {name, named.captured(2).trimmed()};
    }
    const QRegularExpressionMatch plain = bare.match(check);
    // A text that does not begin with CHECK comes back whole and without a name.
    return {QString(), plain.hasMatch() ? plain.captured(1).trimmed() : check.trimmed()};
}

// The CHECK constraints of a PostgreSQL or MySQL/MariaDB table, "CONSTRAINT name CHECK (...)"
// as the DBMS prints them. False with the driver's text.
bool ReadCheckConstraints(KQConnection* c, const QString& table, QStringList* out, QString* error)
{
    QString sql;
    QStringList params;
    // Both queries return the name already quoted, so CheckParts can read one that holds blanks.
    // PostgreSQL gets a single qualified name that the server resolves. The other query gets
    // schema and table apart, and an empty schema means the current database.
    if (c->m_dbType == KQ_DB_POSTGRESQL) {
        sql = QStringLiteral("SELECT quote_ident(conname), pg_get_constraintdef(oid) FROM "
                             "pg_catalog.pg_constraint WHERE contype = 'c' AND conrelid = CAST(? "
                             "AS regclass) ORDER BY conname");
        params << KQGetQualifiedName(c, table, 1);
    } else {
        sql = QStringLiteral("SELECT CONCAT('`', REPLACE(CONSTRAINT_NAME, '`', '``'), '`'), "
                             "CONCAT('CHECK (', CHECK_CLAUSE, ')') FROM "
                             "information_schema.CHECK_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = "
                             "COALESCE(NULLIF(?, ''), DATABASE()) AND TABLE_NAME = ? ORDER BY "
                             "CONSTRAINT_NAME");
        params << KQGetQualifier(c) << table;
    }
    try {
        odbc::Statement st(*c->Database());
        // rc carries the result of the execution first and of each fetch after it, so one test
        // behind the loop covers both.
        SQLRETURN rc = st.ok() ? KQDdlExecWithParams(st, sql, params) : SQLRETURN(SQL_ERROR);
        while (odbc::Succeeded(rc) && odbc::Succeeded(rc = st.fetch())) {
            std::optional<QString> name;
            std::optional<QString> text;
            st.getText(1, &name);
            st.getText(2, &text);
            *out << QStringLiteral("CONSTRAINT %1 %2")
                        .arg(name.value_or(QString()), text.value_or(QString()));
        }
        // SQL_NO_DATA is the only proper end of the rows. Anything else means the list may be
        // short, and a CHECK would be missing from the new table without notice.
        if (rc != SQL_NO_DATA) {
            *error = KQGetOdbcErrorText(st.ok() ? st.handle() : nullptr, c);
            return false;
        }
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

} // namespace

// Writes the CREATE TABLE for newName from the source's catalog: columns, key, CHECKs and, for a
// SQLite target, foreign keys. What the target would read differently returns 0 with an error;
// defaults and comments that cannot go are only listed. With forData the stored values of a SQLite
// source are checked as well. The script is assigned after the last check, so a failure leaves it
// untouched, though the lists may already have entries.
int KQCreateMigrationTableScript(const KQTableInfo* source, const KQTableInfo* target,
                                 const QString& newName, QString* script,
                                 QStringList* defaultsLeftOut, QString* error, bool forData,
                                 QString* keyNote, QStringList* commentsLeftOut)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return 0;
    };
    if (!source || !target || !source->m_connection || !target->m_connection || !script)
        return fail(QStringLiteral("No source or target."));
    KQConnection* sc = source->m_connection;
    const KQConnection* tc = target->m_connection;
    const int sdb = sc->m_dbType;
    const int tdb = tc->m_dbType;

    std::vector<KQNativeColumn> native;
    QString reason;
    if (!KQReadNativeColumns(sc, source->m_name, &native, &reason))
        return fail(QStringLiteral("The columns of '%1' could not be read: %2")
                        .arg(source->m_name, reason));
    // The table is read twice for different facts: native has the declared type texts, while
    // catalog has the ODBC type, size and digits that a source without its own classifier depends
    // on.
    KQColumnArray catalog;
    if (KQGetOrigColumns(sc, source->m_name, &catalog) != 1 || native.empty())
        return fail(QStringLiteral("Table '%1' was not found.").arg(source->m_name));

    // The enabled columns (every column when the descriptor names none).
    std::vector<const KQNativeColumn*> columns;
    const bool allFields = source->Fields().empty();
    // These are pointers into native, so native must not be changed after this loop.
    for (const KQNativeColumn& c : native)
        if (allFields || source->GetFieldEnabled(c.name) == 1)
            columns.push_back(&c);

    // SQLite: the storage classes each column holds, which decide a typeless column's type and
    // whether the rows can go at all.
    std::vector<int> classes;
    if (sdb == KQ_DB_SQLITE) {
        QStringList names;
        for (const KQNativeColumn* c : columns)
            names << c->name;
        if (!KQReadSqliteStorageClasses(sc, KQGetQualifiedName(sc, source->m_name, 1), names,
                                        &classes, &reason))
            return fail(QStringLiteral("The values of '%1' could not be read: %2")
                            .arg(source->m_name, reason));
    }

    // What a SQLite table's CREATE TABLE text declares beyond the pragmas: collations and
    // CHECKs, which go where the target reads them the same or stop the table here.
    KQSqliteDeclared sqliteDeclared;
    if (sdb == KQ_DB_SQLITE && !KQReadSqliteDeclared(sc, source->m_name, &sqliteDeclared, &reason))
        return fail(QStringLiteral("The columns of '%1' could not be read: %2")
                        .arg(source->m_name, reason));
    QStringList columnNames;
    for (const KQNativeColumn* c : columns)
        columnNames << c->name;
    // Each CHECK to carry, with the column whose line declares it (empty for the table's own).
    std::vector<std::pair<QString, QString>> checks;
    if (sdb == KQ_DB_SQLITE) {
        for (const KQNativeColumn* c : columns) {
            // The declared columns are looked up in lower case, as SQLite's names ignore case.
            // Only enabled columns are visited, so a collation on a switched-off column does not
            // stop the table.
            const auto found = sqliteDeclared.columns.find(c->name.toLower());
            if (found == sqliteDeclared.columns.end())
                continue;
            if (!found->second.collation.isEmpty())
                return fail(QStringLiteral("Column '%1' of '%2' compares its texts by SQLite's "
                                           "collation %3, which %4 has no counterpart for; the "
                                           "table was not made.")
                                .arg(c->name, source->m_name, found->second.collation,
                                     KQRulesOf(tdb).Name()));
            // The column goes along with its CHECK so that a refusal can name it even when the
            // condition does not.
            for (const QString& check : found->second.checks)
                checks.push_back({c->name, check});
        }
        for (const KQSqliteDeclared::TableCheck& check : sqliteDeclared.tableChecks)
            checks.push_back({QString(), check.text});
    } else if (tdb != sdb) {
        // The CREATE TABLE carries them where the target reads them the same (SQLite takes a
        // CHECK only there).
        QStringList texts;
        if (!ReadCheckConstraints(sc, source->m_name, &texts, &reason))
            return fail(QStringLiteral("The CHECK constraints of '%1' could not be read: %2")
                            .arg(source->m_name, reason));
        for (const QString& text : texts)
            checks.push_back({QString(), text});
    }

    // The primary key in key order.
    QStringList key;
    if (sdb == KQ_DB_SQLITE) {
        std::vector<const KQNativeColumn*> parts;
        for (const KQNativeColumn& c : native)
            if (c.primaryKeyPosition > 0)
                parts.push_back(&c);
        std::stable_sort(parts.begin(), parts.end(), [](auto* a, auto* b) {
            return a->primaryKeyPosition < b->primaryKeyPosition;
        });
        for (const KQNativeColumn* c : parts)
            key << c->name;
    } else {
        KQPrimaryKeyArray rows;
        if (!KQGetPrimaryKeyProperties(sc, source->m_name, &rows))
            return fail(QStringLiteral("The primary key of '%1' could not be read.")
                            .arg(source->m_name));
        std::vector<const KQPrimaryKeyItem*> ordered;
        for (const auto& r : rows)
            ordered.push_back(r.get());
        std::stable_sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) {
            // The sequence is kept as text and must be compared as a number, since "10" would sort
            // before "2".
            return a->m_keySeq.toInt() < b->m_keySeq.toInt();
        });
        for (const KQPrimaryKeyItem* r : ordered)
            key << r->m_columnName;
    }

    // Names in the script take the target's delimiters, also when the source quotes in another
    // way.
    const auto quote = [&](const QString& name) {
        return KQQualifyName(QString(), name, 1, tc->m_startDelimiter, tc->m_endDelimiter);
    };
    // The columns' comments, which the comparison shows between the DBMSs that keep them, and
    // SQLite's row id key.
    std::map<QString, QString> comments;
    QString rowIdKey;
    if ((KQRulesOf(sdb).ColumnAttributes() & KQ_ATTR_COMMENT) || sdb == KQ_DB_SQLITE) {
        KQColumnArray properties;
        if (KQGetColumnProperties(sc, source->m_name, &properties) != 1)
            return fail(
                QStringLiteral("The columns of '%1' could not be read.").arg(source->m_name));
        for (int i = 0; i < properties.GetSize(); ++i) {
            if (!properties.GetAt(i)->m_comment.isEmpty())
                comments[properties.GetAt(i)->m_columnName] = properties.GetAt(i)->m_comment;
            if (properties.GetAt(i)->m_rowIdKey)
                rowIdKey = properties.GetAt(i)->m_columnName;
        }
    }
    const bool doubled = KQDoublesBackslashes(*tc);
    QStringList commentStatements;
    const bool withKey = KQMigrationOption(KQ_MIGRATION_PRIMARY_KEY) > 0;
    // Columns whose numbering the target ties to the key: a MySQL/MariaDB AUTO_INCREMENT
    // column, SQLite's row id.
    QStringList keyNeededBy;
    bool sqliteRowKey = false;
    QStringList lines;
    for (size_t at = 0; at < columns.size(); ++at) {
        const KQNativeColumn* c = columns[at];
        const KQOrigColumn* raw = catalog.FindOrigColumn(c->name);
        // MySQL/MariaDB's ON UPDATE, which no other DBMS here has: refused, not dropped.
        QString ownType = c->type;
        // The clause has to be cut off before the type is classified. Otherwise "datetime on
        // update current_timestamp()" would be split at its parenthesis and its base would match
        // no type.
        const qsizetype onUpdate =
            ownType.indexOf(QLatin1String(" on update "), 0, Qt::CaseInsensitive);
        if (onUpdate >= 0) {
            if ((KQRulesOf(tdb).ColumnAttributes() & KQ_ATTR_ON_UPDATE) == 0)
                return fail(QStringLiteral("Column '%1' of '%2' takes a new value on every "
                                           "update (%3), which %4 has no counterpart for; the "
                                           "table was not made.")
                                .arg(c->name, source->m_name, ownType.mid(onUpdate + 1),
                                     KQRulesOf(tdb).Name()));
            ownType.truncate(onUpdate);
        }
        // A column the ODBC catalog does not list gets zeros. That matters only for a source
        // classified by its ODBC type, which then ends as Unknown.
        KQMigrationType type =
            KQClassifyMigrationType(sdb, ownType, raw ? raw->sqlType : 0, raw ? raw->columnSize : 0,
                                    raw ? raw->decimalDigits : 0);
        QString declared = ownType;
        const qsizetype generated = declared.indexOf(QLatin1String(" GENERATED "));
        if (generated >= 0)
            declared = declared.left(generated);
        // classes runs parallel to columns and is filled only for a SQLite source, so another
        // source gets -1 and skips the tests on stored values.
        const int held = at < classes.size() ? classes[at] : -1;
        // The comparisons below ask for exactly one kind of value, so a column of integers only
        // becomes BigInt. A mixed column stops the migration only when rows are to be copied; for
        // the structure alone it keeps the Blob class. A column that holds nothing skips this and
        // keeps it too.
        if (sdb == KQ_DB_SQLITE && declared.trimmed().isEmpty() && held > 0) {
            // A column without a type: the type of the one kind of value it holds.
            if (held == KQ_SQLITE_HOLDS_INTEGER)
                type.cls = C::BigInt;
            else if (held == KQ_SQLITE_HOLDS_REAL)
                type.cls = C::Double;
            else if (held == KQ_SQLITE_HOLDS_TEXT)
                type.cls = C::Text;
            else if (held != KQ_SQLITE_HOLDS_BLOB && forData)
                return fail(QStringLiteral("Column '%1' of '%2' is declared without a type and "
                                           "holds %3 values: no one type of the target holds "
                                           "them as they are.")
                                .arg(c->name, source->m_name, KQSqliteStorageText(held)));
        }
        // The 1 in TINYINT(1) is a display width and does not limit the values, so the rows are
        // counted. Only a clear "0" keeps the boolean: a 5 in the column, or a query that fails,
        // makes it TinyInt. The query comes last in the condition so that it runs for no other
        // columns.
        if (sdb == KQ_DB_MYSQL && type.cls == C::Boolean &&
            declared.startsWith(QLatin1String("tinyint"), Qt::CaseInsensitive) &&
            FirstValue(sc,
                       QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 NOT IN (0, 1)")
                           .arg(KQGetQualifiedName(sc, source->m_name, 1),
                                KQQualifyName(QString(), c->name, 1, sc->m_startDelimiter,
                                              sc->m_endDelimiter))) != QLatin1String("0"))
            type = T(C::TinyInt); // holds more than a boolean
        QString why;
        QString typeText = KQMigrationTargetType(sdb, tdb, type, &why);
        if (typeText.isEmpty() && sdb == KQ_DB_POSTGRESQL && tdb == KQ_DB_MYSQL) {
            // A PostgreSQL enum type: a MariaDB ENUM of its labels, in their order.
            QStringList labels = EnumLabels(sc, declared.trimmed());
            for (QString& label : labels)
                label = KQQuoteSqlString(label, KQDoublesBackslashes(*tc));
            if (!labels.isEmpty()) {
                typeText = QStringLiteral("ENUM(%1)").arg(labels.join(QLatin1Char(',')));
                // With a text class the default is carried as a quoted string and the target
                // counts as text.
                type.cls = C::Varchar;
            }
        }
        static const QRegularExpression members(QStringLiteral("^(enum|set)\\s*\\("),
                                                QRegularExpression::CaseInsensitiveOption);
        // This only puts a clearer reason in place of the general one; typeText stays empty and
        // the next test refuses the column.
        if (typeText.isEmpty() && sdb == KQ_DB_MYSQL && tdb == KQ_DB_POSTGRESQL &&
            members.match(declared.trimmed()).hasMatch())
            why = QStringLiteral("PostgreSQL has no ENUM or SET column; its members would need "
                                 "an enum type of the database's own, which a migration does not "
                                 "make");
        if (typeText.isEmpty())
            return fail(QStringLiteral("Column '%1' of '%2' has the type '%3', which cannot be "
                                       "migrated: %4.")
                            .arg(c->name, source->m_name, declared, why));
        // SQLite does not hold a column's values to its declared type, so the chosen target type
        // is tested against the kinds of value that are really stored. Only a SQLite source has a
        // positive held.
        if (forData && held > 0) {
            KQMigrationSource from;
            from.name = c->name;
            from.dbType = sdb;
            from.sqliteClasses = held;
            KQMigrationTarget to;
            to.name = c->name;
            to.dbType = tdb;
            to.typeName = typeText;
            to.cls = KQTargetClassOf(type.cls);
            const QString refusal = KQMigrationColumnRefusal(from, to);
            if (!refusal.isEmpty())
                return fail(QStringLiteral("The table '%1' was not migrated: %2.")
                                .arg(source->m_name, refusal));
        }
        // SQLite numbers its row id key of its own, as an identity does.
        const bool rowId = !rowIdKey.isEmpty() && rowIdKey == c->name;
        // The numbering is found from any of several signs. The words are searched in c->type,
        // because declared has already lost everything from GENERATED on.
        const bool identity = c->autoIncrement || rowId ||
                              c->type.endsWith(QLatin1String("serial")) ||
                              c->type.contains(QLatin1String("AS IDENTITY"));
        const bool integer = type.cls == C::Integer || type.cls == C::BigInt ||
                             type.cls == C::SmallInt || type.cls == C::TinyInt;
        // A one-column integer key that makes no numbers: SQLite's INTEGER key of a table would
        // be its row id, which numbers a row given none. INT reads the values the same way.
        if (tdb == KQ_DB_SQLITE && integer && !identity && key.size() == 1 &&
            key.front() == c->name)
            typeText = QStringLiteral("INT");
        QString line = QStringLiteral(" ") + quote(c->name) + QStringLiteral(" ") + typeText;
        if (identity && integer) {
            if (tdb == KQ_DB_POSTGRESQL) {
                // BY DEFAULT lets the copy insert the source's own numbers, which ALWAYS would
                // refuse.
                line += QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY");
            } else if (tdb == KQ_DB_MYSQL) {
                line += QStringLiteral(" NOT NULL AUTO_INCREMENT");
                // MySQL accepts an AUTO_INCREMENT column only if it is a key. The name is noted so
                // that the key is written even when the option is off.
                if (key.contains(c->name))
                    keyNeededBy << c->name;
            } else if (c->type.contains(QLatin1String("GENERATED ALWAYS"), Qt::CaseInsensitive)) {
                return fail(QStringLiteral("Column '%1' of '%2' takes no value but the ones it "
                                           "makes (GENERATED ALWAYS AS IDENTITY), which SQLite "
                                           "cannot hold: its AUTOINCREMENT key takes the values "
                                           "given too; the table was not made.")
                                .arg(c->name, source->m_name));
            } else if (key.size() == 1 && key.front() == c->name) {
                // SQLite's row id, numbered past the highest ever taken as the source's is.
                line = QStringLiteral(" ") + quote(c->name) +
                       QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
                // The column's line now declares the key itself, and a second PRIMARY KEY clause
                // would be an error in SQLite, so this flag keeps the later one out.
                sqliteRowKey = true;
                keyNeededBy << c->name;
            } else {
                return fail(QStringLiteral("Column '%1' of '%2' makes its own values, which SQLite "
                                           "does only for a table's one-column INTEGER PRIMARY "
                                           "KEY (AUTOINCREMENT); the table was not made.")
                                .arg(c->name, source->m_name));
            }
        } else {
            if (!c->defaultText.isEmpty()) {
                // Reached only by columns that make no numbers. A default such as
                // gen_random_uuid() has no portable form: the column is made without it and the
                // default goes to the caller's list.
                const QString def = KQMigrationDefault(c->defaultText, type.cls, tdb);
                if (def.isEmpty()) {
                    if (defaultsLeftOut)
                        *defaultsLeftOut << QStringLiteral("%1 DEFAULT %2").arg(c->name, c->defaultText);
                } else {
                    line += QStringLiteral(" DEFAULT ") + def;
                }
            }
            if (c->notNull)
                line += QStringLiteral(" NOT NULL");
        }
        const auto comment = comments.find(c->name);
        if (comment != comments.end()) {
            // MariaDB keeps it in the column's line, PostgreSQL apart from it, SQLite nowhere.
            if (tdb == KQ_DB_MYSQL)
                line += QStringLiteral(" COMMENT ") + KQQuoteSqlString(comment->second, doubled);
            else if (tdb == KQ_DB_POSTGRESQL)
                commentStatements << KQRulesOf(tdb).ColumnCommentSql(
                    KQGetQualifiedName(tc, newName, 1), quote(c->name), comment->second, doubled);
            else if (commentsLeftOut)
                *commentsLeftOut << QStringLiteral("%1 (%2)").arg(
                    c->name, KQQuoteSqlString(comment->second, false));
        }
        lines << line;
    }
    // The option can be overruled: with a key on id, id numbered by AUTO_INCREMENT and the option
    // off, the key is written all the same and keyNote tells why. Without such a column the option
    // alone decides.
    const bool keyInline = !key.isEmpty() && (withKey || !keyNeededBy.isEmpty());
    if (keyInline && !withKey && keyNote)
        *keyNote = QStringLiteral("\"Migrate primary keys\" overruled: identity column %1 "
                                  "needs its key.")
                       .arg(keyNeededBy.join(QStringLiteral(", ")));
    if (keyInline && !sqliteRowKey) {
        QStringList quoted;
        for (const QString& k : key)
            quoted << quote(k);
        lines << QStringLiteral(" PRIMARY KEY (") + quoted.join(QStringLiteral(", ")) +
                     QStringLiteral(")");
    }
    // The CHECKs, each written for the target where it means the same there.
    for (const auto& [owner, check] : checks) {
        // The name and the condition part ways here because the name only needs new quotes, while
        // the condition has to be rewritten for the target.
        const auto [name, condition] = CheckParts(check);
        QString what;
        QStringList named;
        const QString written =
            KQPortableCondition(sdb, tdb, condition, columnNames, tc->m_startDelimiter,
                                tc->m_endDelimiter, KQDoublesBackslashes(*tc), &what, &named);
        // The declaring column comes first in the message, unless the condition's own list of
        // names already has it.
        if (!owner.isEmpty() && !named.contains(owner))
            named.prepend(owner);
        const QString where =
            named.isEmpty()
                ? QStringLiteral("table '%1'").arg(source->m_name)
                : QStringLiteral("%1 '%2' of '%3'")
                      .arg(named.size() == 1 ? QStringLiteral("column") : QStringLiteral("columns"),
                           named.join(QStringLiteral("', '")), source->m_name);
        // An empty text means the condition cannot be carried over with the same meaning, and what
        // then names the part that stands in the way. The whole table is refused, as one without
        // the CHECK would accept rows the source does not.
        if (written.isEmpty())
            return fail(QStringLiteral("The CHECK %1 of %2 uses %3, which %4 does not read the "
                                       "same way; the table was not made.")
                            .arg(condition, where, what, KQRulesOf(tdb).Name()));
        lines << (name.isEmpty() ? QString() : QStringLiteral(" CONSTRAINT ") + quote(name)) +
                     QStringLiteral(" CHECK ") + written;
    }
    // SQLite cannot add a foreign key to a table that exists, so its keys have to be part of the
    // CREATE TABLE.
    if (tdb == KQ_DB_SQLITE &&
        KQGetSettingInt(QString::fromLatin1(KQ_MIGRATION_SECTION),
                        QString::fromLatin1(KQ_MIGRATION_FOREIGN_KEYS), 0, 1) > 0) {
        KQForeignKeyArray rows;
        if (!KQGetForeignKeyProperties(sc, source->m_name, &rows))
            return fail(QStringLiteral("The foreign keys of '%1' could not be read.")
                            .arg(source->m_name));
        // The source gives one row for each column pair of a key, and the maps gather them by the
        // key's name. Two rows a-x and b-y with the parent p become FOREIGN KEY (a, b) REFERENCES
        // p (x, y). The list order keeps the sequence of the rows, which a map would sort by name.
        std::map<QString, std::pair<QStringList, QStringList>> keys;
        std::map<QString, QString> parents;
        std::map<QString, QString> clauses; // its rules and when it is checked
        QStringList order;
        for (const auto& r : rows) {
            // The rules belong to the whole key, so they are taken from its first row only; adding
            // them for each row would repeat the clause for a key of two columns.
            if (!keys.count(r->m_fkName)) {
                order << r->m_fkName;
                QString& clause = clauses[r->m_fkName];
                if (!r->m_updateRule.isEmpty())
                    clause += QStringLiteral(" ON UPDATE ") + r->m_updateRule.toUpper();
                if (!r->m_deleteRule.isEmpty())
                    clause += QStringLiteral(" ON DELETE ") + r->m_deleteRule.toUpper();
                // SQLite checks a key at COMMIT only where it is DEFERRABLE INITIALLY DEFERRED.
                if (r->m_deferrable.contains(QLatin1String("DEFERRED"), Qt::CaseInsensitive))
                    clause += QStringLiteral(" DEFERRABLE INITIALLY DEFERRED");
            }
            keys[r->m_fkName].first << quote(r->m_fkColumn);
            keys[r->m_fkName].second << quote(r->m_pkColumn);
            parents[r->m_fkName] = r->m_pkTable;
        }
        for (const QString& name : order) {
            // A name a SQLite source made up of what the key is stays made up on the new table.
            const bool named =
                sdb != KQ_DB_SQLITE ||
                !KQSqliteForeignKeyNameMadeUp(name, source->m_name, parents[name]);
            // A key that points at its own table has to follow the new name: orders copied as
            // orders2 refers to orders2, not to orders. Other parents keep their names.
            lines << (named ? QStringLiteral(" CONSTRAINT ") + quote(name) : QString()) +
                         QStringLiteral(" FOREIGN KEY (%1) REFERENCES %2 (%3)")
                             .arg(keys[name].first.join(QStringLiteral(", ")),
                                  quote(parents[name] == source->m_name ? newName : parents[name]),
                                  keys[name].second.join(QStringLiteral(", "))) +
                         clauses[name];
        }
    }
    *script = QStringLiteral("CREATE TABLE %1 (\r\n%2\r\n)")
                  .arg(KQGetQualifiedName(tc, newName, 1), lines.join(QStringLiteral(",\r\n")));
    if (tdb == KQ_DB_MYSQL) {
        // The other DBMSs' texts are Unicode: a database of a narrower character set would
        // refuse some of their characters.
        const QString charset = FirstValue(
            const_cast<KQConnection*>(tc),
            QStringLiteral("SELECT DEFAULT_CHARACTER_SET_NAME FROM information_schema.SCHEMATA "
                           "WHERE SCHEMA_NAME = COALESCE(NULLIF(?, ''), DATABASE())"),
            {KQGetQualifier(tc)});
        // An empty answer from a failed query differs from utf8mb4 too, so the clause is then
        // written as well; it does no harm where that character set is already the default.
        if (charset.compare(QLatin1String("utf8mb4"), Qt::CaseInsensitive) != 0)
            *script += QStringLiteral(" DEFAULT CHARACTER SET utf8mb4");
    }
    // PostgreSQL's comments are statements of their own that name the new table, so they have to
    // follow its CREATE TABLE. The script can therefore hold several statements, parted by
    // semicolons.
    for (const QString& statement : commentStatements)
        *script += QStringLiteral(";\r\n") + statement;
    return 1;
}
