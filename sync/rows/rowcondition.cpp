#include "sync/rows/rowcondition.h"

#include "dbaccess/connection.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/schema/columnitems.h"
#include "platform/wintypes.h"
#include "sync/valueliteral.h"

#include <algorithm>

namespace kqsync {

namespace {

// Binary columns are never compared. Approximate numbers and long texts are compared only where
// the value read is the value stored: a double (PostgreSQL's double precision, MariaDB's DOUBLE,
// any SQLite REAL) is read as the shortest text that names its bits, and a long text is read
// whole; on these DBMSs "=" compares them as they are. A single-precision float (PostgreSQL's
// real, MariaDB's FLOAT) read as its shortest text is no literal of its value once widened, and
// other DBMSs' approximate and long types are not known to compare so (some refuse "=" on a
// long text), so they stay out.
bool UsableType(const KQConnection& connection, int sqlType)
{
    const int dbType = connection.m_dbType;
    const bool readExactly =
        dbType == KQ_DB_POSTGRESQL || dbType == KQ_DB_MYSQL || dbType == KQ_DB_SQLITE;
    switch (sqlType) {
    case SQL_REAL:
        return dbType == KQ_DB_SQLITE;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case -10:
        return readExactly;
    case -2:
    case -3:
    case -4:
    case -98:
    case -99:
        return false;
    default:
        return true;
    }
}

// PostgreSQL types without an equality operator (json, xml and the geometric types, and their
// arrays): "col = ?" fails on them, so they stay out of a row condition as long columns do.
bool HasNoEquality(const KQConnection& connection, const QString& typeName)
{
    if (connection.m_dbType != KQ_DB_POSTGRESQL)
        return false;
    const QString name = KQPgBaseTypeName(typeName);
    for (const char* n : {"json", "xml", "point", "line", "lseg", "box", "path", "polygon",
                          "circle", "txid_snapshot", "pg_snapshot"})
        if (name == QLatin1String(n))
            return true;
    return false;
}

// How a PostgreSQL column is compared exactly.
enum class PgExact
{
    Plain,    // "=" holds only between values stored alike
    Collated, // a text type: compared under the "C" collation, byte for byte
    AsText    // "=" compares by value (1.5 = 1.50, '1 day' = '24:00:00', jsonb's 1.0 = 1):
              // compared by value and by the text read
};

PgExact PgExactForm(const KQOrigColumn& column, bool character)
{
    if (KQPgTakesCollation(column.typeName))
        return character ? PgExact::Collated : PgExact::Plain;
    const QString name = KQPgBaseTypeName(column.typeName);
    if (column.sqlType == SQL_NUMERIC || column.sqlType == SQL_DECIMAL)
        return PgExact::AsText;
    if (!character)
        return PgExact::Plain;
    // Reported as texts (or uuid as a GUID), but their equality is exact already.
    for (const char* n : {"uuid", "inet", "cidr", "macaddr", "macaddr8", "bit", "varbit",
                          "bit varying", "char", "bool", "boolean", "int2", "int4", "int8",
                          "smallint", "integer", "bigint", "oid", "date", "time", "timetz",
                          "timestamp", "timestamptz", "tsvector", "pg_lsn"})
        if (name == QLatin1String(n))
            return PgExact::Plain;
    // Everything else: interval, jsonb, ranges, arrays of such, enumerations, domains and
    // composites.
    return PgExact::AsText;
}

} // namespace

namespace {

// MariaDB's FLOAT with fixed decimals (FLOAT(7,3)) is reported as another type, but it stores a
// float as FLOAT does: 1234.567 is held as 1234.5670166015625, which no literal of its text
// finds. The comparison pairs such values as approximate numbers, and so they stay out.
bool IsMariaDbFloat(const KQConnection& connection, const KQOrigColumn& column)
{
    return connection.m_dbType == KQ_DB_MYSQL &&
           column.typeName.trimmed().startsWith(QLatin1String("float"), Qt::CaseInsensitive);
}

} // namespace

bool UsableInCondition(const KQConnection& connection, const KQOrigColumn& column)
{
    return UsableType(connection, column.sqlType) && !HasNoEquality(connection, column.typeName) &&
           !IsMariaDbFloat(connection, column);
}

bool IsRowIdName(const QString& name)
{
    for (const char* n : {"ROWID", "_ROWID_", "OID"})
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

std::unique_ptr<KQOrigColumn> MakeRowIdColumn(const QString& name)
{
    auto pseudo = std::make_unique<KQOrigColumn>();
    pseudo->columnName = name;
    pseudo->typeName = QStringLiteral("INTEGER");
    pseudo->sqlType = SQL_BIGINT;
    pseudo->sqlDataType = SQL_BIGINT;
    return pseudo;
}

bool PadsItsValues(const KQConnection& connection, const KQOrigColumn& column)
{
    return connection.m_dbType != KQ_DB_SQLITE &&
           KQIsPaddedTextColumn(column.sqlType != 0 ? column.sqlType : column.sqlDataType,
                                column.typeName);
}

KQValue ForTarget(KQValue value, const KQConnection& target, bool sourcePadded)
{
    if (sourcePadded && !value.isNull() && !value.isBinary()) {
        const QStringView cut = KQCutPadBlanks(value.text());
        if (cut.size() != value.text().size())
            value = KQValue::Text(cut.toString());
    }
    if ((target.m_dbType == KQ_DB_DBASE || target.m_dbType == KQ_DB_FOXPRO) && !value.isNull() &&
        !value.isBinary()) {
        QString text = value.text();
        text.replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        value = KQValue::Text(text);
    }
    return value;
}

QString WithoutZeroFraction(const QString& text)
{
    const qsizetype dot = text.lastIndexOf(u'.');
    if (dot < 8 || dot + 1 == text.size() || text[dot - 3] != u':' || !text[dot - 1].isDigit() ||
        !text[dot - 2].isDigit())
        return text;
    for (qsizetype i = dot + 1; i < text.size(); ++i)
        if (text[i] != u'0')
            return text;
    return text.left(dot);
}

KQValue ForColumn(KQValue value, const QString& typeName, int targetDbType)
{
    if (targetDbType != KQ_DB_MYSQL || value.isNull() || value.isBinary())
        return value;
    const QString& text = value.text();
    if (text.isEmpty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c == u'0'; }))
        return value;
    if (!typeName.trimmed().startsWith(QLatin1String("year"), Qt::CaseInsensitive))
        return value;
    return KQValue::Text(QStringLiteral("0000"));
}

QString ConditionTerm(const KQConnection& target, const QString& q, const KQOrigColumn& column,
                      const KQValue& value, bool keyForm, const TermValueWriter& write,
                      bool* exactForm)
{
    if (exactForm)
        *exactForm = true;
    if (value.isNull())
        return q + QStringLiteral(" IS NULL");
    const int dbType = target.m_dbType;
    const bool character = !value.isBinary() &&
                           KQGetLiteralClass(column.sqlType) == KQLiteralClass::Character;
    QString exact;
    QString exactEnd;
    bool plainFirst = keyForm;
    if (dbType == KQ_DB_SQLITE && character) {
        // A column without a declared type keeps each value as it was given, and a number
        // there never equals a text: its text as read finds it either way, while a number and a
        // text that read alike are stored differently.
        if (column.typeName.trimmed().isEmpty()) {
            if (exactForm)
                *exactForm = false;
            return QStringLiteral("CAST(%1 AS TEXT) = ").arg(q) + write(value, column) +
                   QStringLiteral(" COLLATE BINARY");
        }
        return q + QStringLiteral(" = ") + write(value, column) + QStringLiteral(" COLLATE BINARY");
    } else if (dbType == KQ_DB_MYSQL && character) {
        // CHAR columns hold no trailing blanks of their own: those compare with PAD SPACE.
        const bool fixed = column.sqlType == SQL_CHAR || column.sqlType == SQL_WCHAR;
        exact = QStringLiteral("CONVERT(%1 USING utf8mb4) COLLATE %2 = ")
                    .arg(q, fixed ? QStringLiteral("utf8mb4_bin")
                                  : QStringLiteral("utf8mb4_nopad_bin"));
    } else if (dbType == KQ_DB_POSTGRESQL && !value.isBinary()) {
        switch (PgExactForm(column, character)) {
        case PgExact::Plain:
            return q + QStringLiteral(" = ") + write(value, column);
        case PgExact::Collated: {
            const bool citext = column.typeName.trimmed().compare(QLatin1String("citext"),
                                                                  Qt::CaseInsensitive) == 0;
            exact = (citext ? QStringLiteral("CAST(%1 AS TEXT)").arg(q) : q) +
                    QStringLiteral(" COLLATE \"C\" = ");
            break;
        }
        case PgExact::AsText:
            // An exact number is read with a fraction of zeros cut (7.00 reads as 7): without
            // a fraction, the text read does not tell the stored one.
            if (KQGetValueClass(column.sqlType) == KQValueClass::Exact &&
                !value.text().contains(QLatin1Char('.'))) {
                if (exactForm)
                    *exactForm = false;
                return q + QStringLiteral(" = ") + write(value, column);
            }
            // The plain comparison first, where an index of the column may find the row.
            plainFirst = true;
            // The text of the type's output function is what the driver read (a cast to
            // text may differ: inet's adds the mask of a host address).
            exact = QStringLiteral("format('%s', %1) COLLATE \"C\" = CAST(").arg(q);
            exactEnd = QStringLiteral(" AS TEXT)");
            break;
        }
    } else {
        return q + QStringLiteral(" = ") + write(value, column);
    }
    QString term;
    if (plainFirst) {
        term = q + QStringLiteral(" = ");
        term += write(value, column);
        term += QStringLiteral(" AND ");
    }
    term += exact;
    QString exactValue = write(value, column);
    // The text form compares the value's own text: a marker cast to the column's type (a type
    // the server would not infer) would give that type's text of it instead.
    if (!exactEnd.isEmpty() && exactValue.startsWith(QLatin1String("CAST(? AS ")))
        exactValue = QStringLiteral("?");
    term += exactValue;
    term += exactEnd;
    return term;
}

} // namespace kqsync
