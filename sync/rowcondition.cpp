/*
 * Builds the pieces of a WHERE clause that finds one row again by its column values.
 * UsableInCondition decides whether a column can take part, ForTarget brings a source value to the
 * form the target is expected to hold, and ConditionTerm turns column and value into one
 * comparison. The value itself is written by the caller's TermValueWriter, so the operators here
 * stay independent of how values enter the statement. The code keeps no state between calls.
 */
#include "sync/rowcondition.h"

#include "dbaccess/connection.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/schema/columnitems.h"
#include "platform/wintypes.h"
#include "sync/valueliteral.h"

namespace kqsync {

namespace {

// Works by exclusion: a type not listed here, 0 included, counts as usable. Approximate numbers
// are out because equality on them can miss the stored row after a conversion to text and back.
bool UsableType(int sqlType)
{
    switch (sqlType) {
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
    case -2:
    case -3:
    case -4:
    case -98:
    case -10:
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
    QString name = typeName.trimmed().toLower();
    // Both spellings of an array reduce to the element type: "_json" and "json[]" become "json".
    // The whole name is compared afterwards, so "jsonb" stays usable.
    if (name.startsWith(QLatin1Char('_')))
        name.remove(0, 1);
    if (name.endsWith(QLatin1String("[]")))
        name.chop(2);
    for (const char* n : {"json", "xml", "point", "line", "lseg", "box", "path", "polygon",
                          "circle", "txid_snapshot", "pg_snapshot"})
        if (name == QLatin1String(n))
            return true;
    return false;
}

} // namespace

bool UsableInCondition(const KQConnection& connection, const KQOrigColumn& column)
{
    return UsableType(column.sqlType) && !HasNoEquality(connection, column.typeName);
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
    // An integer type passes UsableType and keeps ConditionTerm on its plain comparison, without a
    // collation.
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
    // Cutting comes first and replaces the value only if blanks were really removed; otherwise it
    // keeps its original form.
    if (sourcePadded && !value.isNull() && !value.isBinary()) {
        const QStringView cut = KQCutPadBlanks(value.text());
        if (cut.size() != value.text().size())
            value = KQValue::Text(cut.toString());
    }
    if ((target.m_dbType == KQ_DB_DBASE || target.m_dbType == KQ_DB_FOXPRO) && !value.isNull() &&
        !value.isBinary()) {
        // Each character is replaced singly, so a CR LF pair becomes two blanks and the length
        // stays the same.
        QString text = value.text();
        text.replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        value = KQValue::Text(text);
    }
    return value;
}

QString ConditionTerm(const KQConnection& target, const QString& q, const KQOrigColumn& column,
                      const KQValue& value, bool keyForm, const TermValueWriter& write)
{
    // "= NULL" is never true in SQL, so a null needs its own form; the writer isn't called for it.
    if (value.isNull())
        return q + QStringLiteral(" IS NULL");
    const int dbType = target.m_dbType;
    const bool character = !value.isBinary() &&
                           KQGetLiteralClass(column.sqlType) == KQLiteralClass::Character;
    QString exact;
    if (dbType == KQ_DB_SQLITE && character) {
        return q + QStringLiteral(" = ") + write(value, column) + QStringLiteral(" COLLATE BINARY");
    } else if (dbType == KQ_DB_MYSQL && character) {
        // CHAR columns hold no trailing blanks of their own: those compare with PAD SPACE.
        const bool fixed = column.sqlType == SQL_CHAR || column.sqlType == SQL_WCHAR;
        exact = QStringLiteral("CONVERT(%1 USING utf8mb4) COLLATE %2 = ")
                    .arg(q, fixed ? QStringLiteral("utf8mb4_bin")
                                  : QStringLiteral("utf8mb4_nopad_bin"));
    } else if (dbType == KQ_DB_POSTGRESQL && character) {
        const bool citext =
            column.typeName.trimmed().compare(QLatin1String("citext"), Qt::CaseInsensitive) == 0;
        exact = (citext ? QStringLiteral("CAST(%1 AS TEXT)").arg(q) : q) +
                QStringLiteral(" COLLATE \"C\" = ");
    } else {
        return q + QStringLiteral(" = ") + write(value, column);
    }
    QString term;
    // The plain comparison can use an index on the column, and the exact one then rejects rows
    // equal only under the column's collation. The writer runs twice here, so one that binds
    // parameters must supply the value twice.
    if (keyForm) {
        term = q + QStringLiteral(" = ");
        term += write(value, column);
        term += QStringLiteral(" AND ");
    }
    term += exact;
    term += write(value, column);
    return term;
}

} // namespace kqsync
