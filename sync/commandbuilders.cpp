/*
 * Turns one row's values into INSERT, UPDATE or DELETE text for a target connection. A
 * KQSyncColumnMap comes first: it resolves column names by position and key names to target
 * columns, and the builders then walk it beside value lists in the same order. Values are written
 * as literals, except binary values for binary columns, which become "?" markers with their bytes
 * added to the command info in marker order. An empty string returned means there is no statement
 * to run, and the caller's command has then gained no parameters.
 */
#include "sync/commandbuilders.h"

#include "core/records/sqlcommandinfo.h"
#include "dbaccess/connection.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/schema/columnitems.h"
#include "platform/wintypes.h"
#include "sync/rowcondition.h"
#include "sync/sqltext.h"
#include "sync/valueliteral.h"

#include <algorithm>

namespace {

bool IsBinaryType(int sqlType)
{
    return KQGetLiteralClass(sqlType) == KQLiteralClass::Binary;
}

// Doubling is right only where the session reads a backslash as an escape; elsewhere it would put
// a second backslash into the compared text.
bool DoubleBackslashes(const KQConnection& c)
{
    return c.m_dbType == KQ_DB_MYSQL && c.m_backslashEscapes != 0;
}

// A literal of a condition: date and time values as ODBC escapes (a text of another form as a
// string), everything else by the column's literal rule.
QString ConditionLiteral(const KQConnection& c, const KQValue& v, const KQOrigColumn& column,
                         const KQTypeInfo* typeInfo)
{
    switch (KQGetLiteralClass(column.sqlType)) {
    case KQLiteralClass::Date:
    case KQLiteralClass::Time:
    case KQLiteralClass::Timestamp:
        // A binary value has no text to put into an escape, so it falls through to the general
        // literal rule.
        if (!v.isBinary())
            return QString::fromStdU16String(KQMakeOdbcDateTimeLiteralW(
                reinterpret_cast<const char16_t*>(v.text().utf16()), column.sqlType,
                DoubleBackslashes(c)));
        break;
    default:
        break;
    }
    return QString::fromStdU16String(KQValueToSqlLiteralW(v, &column, typeInfo, c));
}

// The condition terms; empty with *error when the row cannot be found by any column.
QString Condition(const KQSyncColumnMap& map, const std::vector<KQValue>& values,
                  const std::vector<KQValue>& keyValues, QString* error)
{
    const KQConnection& c = map.Target();
    QString condition;
    const auto& keys = map.Keys();
    // The key is used as a whole or not at all. With two keys and only one key value, the row is
    // looked up by its column values below instead.
    if (!keys.empty() && map.KeysUsable() && keyValues.size() >= keys.size()) {
        for (size_t k = 0; k < keys.size(); ++k) {
            const KQSyncColumnMap::Key& key = keys[k];
            if (!condition.isEmpty())
                condition += QStringLiteral(" AND");
            condition += QLatin1Char(' ');
            const KQValue& v = keyValues[k];
            // A row id is compared as a plain quoted string, without the column's literal rule; a
            // NULL or binary one still goes through ConditionTerm.
            if (key.oracleRowId && !v.isNull() && !v.isBinary()) {
                condition += key.quotedName + QStringLiteral(" = '") +
                             QString::fromStdU16String(KQEscapeQuotesW(
                                 reinterpret_cast<const char16_t*>(v.text().utf16()))) +
                             QLatin1Char('\'');
                continue;
            }
            const KQTypeInfo* info = key.typeInfo;
            condition += kqsync::ConditionTerm(
                c, key.quotedName, *key.column, v, true,
                [&c, info](const KQValue& value, const KQOrigColumn& column) {
                    return ConditionLiteral(c, value, column, info);
                });
        }
        return condition;
    }
    const auto& columns = map.Columns();
    for (size_t i = 0; i < columns.size() && i < values.size(); ++i) {
        const KQSyncColumnMap::Column& column = columns[i];
        // Skipped columns add nothing to the condition, so a row with only such columns ends with
        // an empty one.
        if (!column.target || !column.usable || values[i].isBinary())
            continue;
        if (!condition.isEmpty())
            condition += QStringLiteral(" AND ");
        condition += QLatin1Char(' ');
        const KQTypeInfo* info = column.typeInfo;
        condition += kqsync::ConditionTerm(
            c, column.quotedName, *column.target, values[i], false,
            [&c, info](const KQValue& value, const KQOrigColumn& col) {
                return ConditionLiteral(c, value, col, info);
            });
    }
    // The UPDATE and DELETE builders give up on an empty condition, which keeps them from writing
    // a statement that would touch the whole table.
    if (condition.isEmpty() && error)
        *error = QStringLiteral(KQ_SYNC_NO_CONDITION_TEXT);
    return condition;
}

// The text of a value in SET or VALUES: NULL from the flag only, a binary value into a binary
// column as a "?" with its bytes (an empty value as an empty parameter), anything else the
// column's literal.
QString ValueText(const KQSyncColumnMap& map, const KQSyncColumnMap::Column& column,
                  const KQValue& value, KQSqlCommandInfo* command)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    if (column.binary && value.isBinary()) {
        // The parameter is added at the moment its "?" is returned, so callers must append the
        // texts in call order for markers and parameters to match.
        KQFldDataBinaryInfo& param = command->AddParam();
        if (value.bytes().isEmpty())
            param.SetEmpty(column.target->sqlType, -2);
        else
            param.Set(QByteArrayView(value.bytes()), column.target->sqlType, -2);
        return QStringLiteral("?");
    }
    const KQConnection& c = map.Target();
    const KQValue v = kqsync::ForTarget(value, c, *column.target);
    // An empty text is a value, never NULL (a date column of SQLite may hold one).
    if (!v.isBinary() && v.text().isEmpty()) {
        switch (KQGetLiteralClass(column.target->sqlType)) {
        case KQLiteralClass::Date:
        case KQLiteralClass::Time:
        case KQLiteralClass::Timestamp:
            return QStringLiteral("''");
        default:
            break;
        }
    }
    return QString::fromStdU16String(KQValueToSqlLiteralW(v, column.target, column.typeInfo, c));
}

} // namespace

// The pointers to columns and type infos are kept without copying what they point to, so those
// objects must stay valid while the map is in use.
KQSyncColumnMap::KQSyncColumnMap(const KQConnection& target, const QStringList& targetNames,
                                 const KQColumnArray& targetColumns, const QStringList& keyNames)
    : m_target(target)
{
    m_columns.reserve(static_cast<size_t>(targetNames.size()));
    for (const QString& name : targetNames) {
        Column column;
        column.quotedName = KQQuoteColumnName(&target, name);
        column.target = name.isEmpty() ? nullptr : targetColumns.FindOrigColumn(name);
        if (column.target) {
            column.typeInfo = target.FindTypeInfo(column.target->typeName);
            column.binary = IsBinaryType(column.target->sqlType);
            column.usable = kqsync::UsableInCondition(target, *column.target);
        }
        // A name without a target column still gets an entry, so that index i keeps meaning
        // values[i]: with names A, "", B the third value belongs to B.
        m_columns.push_back(column);
    }
    // One unusable key below switches off the whole key, since the remaining parts might match
    // several rows.
    m_keysUsable = !keyNames.isEmpty();
    for (const QString& name : keyNames) {
        Key key;
        key.quotedName = KQQuoteColumnName(&target, name);
        key.column = name.isEmpty() ? nullptr : targetColumns.FindOrigColumn(name);
        key.oracleRowId = target.m_dbType == KQ_DB_ORACLE && name == QLatin1String("ROWID");
        // A row id name that is no real column gets a made-up one, owned by m_pseudo. The key
        // points to the object itself and not to its list element, so adding further ones leaves
        // the pointer good.
        if (!key.column && kqsync::IsRowIdName(name))
            key.column = m_pseudo.emplace_back(kqsync::MakeRowIdColumn(name)).get();
        if (key.column)
            key.typeInfo = target.FindTypeInfo(key.column->typeName);
        if (!key.oracleRowId && (!key.column || !kqsync::UsableInCondition(target, *key.column)))
            m_keysUsable = false;
        m_keys.push_back(key);
    }
}

KQSyncColumnMap::~KQSyncColumnMap() = default;

// When this is false, Condition finds nothing to compare for any row. True is no promise for a
// given row: without a usable key, a row whose usable columns hold binary values still gets no
// condition.
bool KQSyncColumnMap::AnyUsable() const
{
    if (m_keysUsable)
        return true;
    for (const Column& c : m_columns)
        if (c.target && c.usable)
            return true;
    return false;
}

QString KQSyncColumnMap::QuoteTable(const QString& table) const
{
    return KQQuoteColumnName(&m_target, table);
}

// Columns without a target are left out together with their values. Values 1, 2, 3 for A, an
// unmatched name and C give the names A, C and the texts 1, 3.
QString KQBuildInsertCommand(const KQSyncColumnMap& map, const std::vector<KQValue>& values,
                             const QString& tableName, KQSqlCommandInfo* command)
{
    if (!command)
        return {};
    const auto& columns = map.Columns();
    QString names, texts;
    // Parameters are gathered here and copied to the caller's command only once the statement is
    // certain.
    KQSqlCommandInfo params;
    for (size_t i = 0; i < columns.size() && i < values.size(); ++i) {
        if (!columns[i].target)
            continue;
        if (!texts.isEmpty()) {
            texts += QStringLiteral(", ");
            names += QStringLiteral(", ");
        }
        names += columns[i].quotedName;
        texts += ValueText(map, columns[i], values[i], &params);
    }
    if (names.isEmpty() || texts.isEmpty())
        return {};
    for (const KQFldDataBinaryInfo& p : params.GetParams())
        command->AddParam(p);
    return QStringLiteral("INSERT INTO ") + map.QuoteTable(tableName) + QStringLiteral("( ") +
           names + QStringLiteral(" ) VALUES (") + texts + QStringLiteral(" )");
}

// Writes only the columns whose value changed, up to the shortest of the three lists. An empty
// result with *error untouched means nothing changed or no command was given; when the row cannot
// be identified, *error is set as well.
QString KQBuildUpdateCommand(const KQSyncColumnMap& map, const std::vector<KQValue>& newValues,
                             const std::vector<KQValue>& oldValues,
                             const std::vector<KQValue>& keyValues, const QString& tableName,
                             KQSqlCommandInfo* command, QString* error)
{
    if (!command)
        return {};
    const auto& columns = map.Columns();
    const size_t n = std::min({newValues.size(), oldValues.size(), columns.size()});
    KQSqlCommandInfo params;
    QString set;
    for (size_t i = 0; i < n; ++i) {
        if (!columns[i].target || newValues[i] == oldValues[i])
            continue;
        if (!set.isEmpty())
            set += QLatin1Char(',');
        set += columns[i].quotedName + QStringLiteral(" = ") +
               ValueText(map, columns[i], newValues[i], &params) + QLatin1Char(' ');
    }
    if (set.isEmpty())
        return {};
    // The row is looked up by its old values, because the target still holds those when the
    // statement runs. Condition has no access to the command and writes literals, so the
    // parameters all belong to SET.
    const QString condition = Condition(map, oldValues, keyValues, error);
    if (condition.isEmpty())
        return {};
    for (const KQFldDataBinaryInfo& p : params.GetParams())
        command->AddParam(p);
    return QStringLiteral("UPDATE ") + map.QuoteTable(tableName) + QStringLiteral(" SET ") + set +
           QStringLiteral(" WHERE (") + condition + QLatin1Char(')');
}

// Needs no command info, since its only values stand in the condition, as literals.
QString KQBuildDeleteCommand(const KQSyncColumnMap& map, const std::vector<KQValue>& values,
                             const std::vector<KQValue>& keyValues, const QString& tableName,
                             QString* error)
{
    const QString condition = Condition(map, values, keyValues, error);
    if (condition.isEmpty())
        return {};
    return QStringLiteral("DELETE FROM ") + map.QuoteTable(tableName) + QStringLiteral(" WHERE (") +
           condition + QLatin1Char(')');
}
