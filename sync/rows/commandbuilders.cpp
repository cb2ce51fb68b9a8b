/*
 * Builds the text of the INSERT, UPDATE or DELETE that changes one target row. A KQSyncColumnMap
 * does the name lookups once and holds the per-column flags; the builders then walk its columns
 * and a row's values by the same index. INSERT and UPDATE write values through AppendValueText,
 * which also adds the bytes of each "?" it writes to a command record. UPDATE and DELETE take
 * their WHERE terms from Condition and return an empty text when it finds none. The map's Set
 * methods must run before the builders, since these read the flags as they find them.
 */
#include "sync/rows/commandbuilders.h"

#include "core/records/sqlcommandinfo.h"
#include "dbaccess/connection.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/schema/columnitems.h"
#include "platform/wintypes.h"
#include "sync/rows/rowcondition.h"
#include "sync/sqltext.h"
#include "sync/valueliteral.h"

#include <algorithm>

namespace {

// A literal of a condition: date and time values as ODBC escapes (a text of another form as a
// string), everything else by the column's literal rule.
QString ConditionLiteral(const KQConnection& c, const KQValue& v, const KQOrigColumn& column,
                         const KQTypeInfo* typeInfo)
{
    switch (KQGetLiteralClass(column.sqlType)) {
    case KQLiteralClass::Date:
    case KQLiteralClass::Time:
    case KQLiteralClass::Timestamp:
        // A binary value in a date or time column has no text to put into an escape, so it leaves
        // the switch and takes the general literal rule below.
        if (!v.isBinary())
            return QString::fromStdU16String(
                KQMakeOdbcDateTimeLiteralW(reinterpret_cast<const char16_t*>(v.text().utf16()),
                                           column.sqlType, KQDoublesBackslashes(c)));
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
    // The key form is all or nothing: with two key columns and one key value the whole row goes to
    // the column form below, as a condition on half a key could match several rows.
    if (!keys.empty() && map.KeysUsable() && keyValues.size() >= keys.size()) {
        for (size_t k = 0; k < keys.size(); ++k) {
            const KQSyncColumnMap::Key& key = keys[k];
            if (!condition.isEmpty())
                condition += QStringLiteral(" AND");
            condition += QLatin1Char(' ');
            const KQValue& v = keyValues[k];
            // A null or binary ROWID value skips this quoted form and goes through ConditionTerm
            // like other keys.
            if (key.oracleRowId && !v.isNull() && !v.isBinary()) {
                condition +=
                    key.quotedName + QStringLiteral(" = ") + KQSqlStringLiteral(c, v.text());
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
        // A binary value is left out of the comparison, whatever its column, so the remaining
        // columns have to identify the row. Generated columns are not skipped here.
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
    // An empty condition is the signal to the callers to build nothing; the message is set here
    // alone, since the key form returns earlier with at least one term.
    if (condition.isEmpty() && error)
        *error = QStringLiteral(KQ_SYNC_NO_CONDITION_TEXT);
    return condition;
}

// A text value's literal: an empty text is a value, never NULL (a date column of SQLite may hold
// one).
void AppendTextValue(QString& out, const KQSyncColumnMap::Column& column, QStringView text,
                     const KQConnection& c)
{
    if (text.isEmpty()) {
        switch (column.literal) {
        case KQLiteralClass::Date:
        case KQLiteralClass::Time:
        case KQLiteralClass::Timestamp:
            out += QLatin1String("''");
            return;
        default:
            break;
        }
    }
    KQAppendTextLiteral(out, text, *column.target, column.typeInfo, c, column.literal);
}

// The text of a value in SET or VALUES appended to out: NULL from the flag only, a binary value
// into a binary column as a "?" with its bytes (an empty value as an empty parameter), anything
// else the column's literal.
void AppendValueText(QString& out, const KQSyncColumnMap& map,
                     const KQSyncColumnMap::Column& column, const KQValue& value,
                     KQSqlCommandInfo* command)
{
    // Tested before the binary case, so a null in a binary column becomes the word NULL and uses
    // no parameter.
    if (value.isNull()) {
        out += QLatin1String("NULL");
        return;
    }
    if (column.binary && value.isBinary()) {
        // The parameter and its "?" are added together, which keeps the nth marker matched to the
        // nth parameter. Every path that writes a marker must add exactly one entry.
        KQFldDataBinaryInfo& param = command->AddParam();
        if (value.bytes().isEmpty())
            param.SetEmpty(column.target->sqlType, -2);
        else
            param.Set(QByteArrayView(value.bytes()), column.target->sqlType, -2);
        out += QLatin1Char('?');
        return;
    }
    const KQConnection& c = map.Target();
    // A number a SQLite column of BLOB affinity holds is written as that number.
    if (c.m_dbType == KQ_DB_SQLITE && !value.isBinary() &&
        value.storageClass() != KQStorageClass::None &&
        value.storageClass() != KQStorageClass::Text) {
        KQAppendSqlLiteral(out, value, *column.target, column.typeInfo, c);
        return;
    }
    // A text held by a binary column (SQLite keeps a value of any class in any column) is a
    // text: its characters are never read as hexadecimal digits.
    if (column.binary && !column.reshaped) {
        // The class is passed as Character because column.literal is Binary for such a column and
        // would have the text written as binary data.
        KQAppendTextLiteral(out, value.text(), *column.target, column.typeInfo, c,
                            KQLiteralClass::Character);
        return;
    }
    // A binary value that gets this far belongs to a column that is not binary, since the
    // parameter case above has returned. ForTarget may turn it into text or leave it binary, so
    // the result is tested again.
    if (value.isBinary() || column.reshaped) {
        const KQValue v = kqsync::ForTarget(value, c, column.padded);
        if (v.isBinary()) {
            KQAppendSqlLiteral(out, v, *column.target, column.typeInfo, c);
            return;
        }
        AppendTextValue(out, column, v.text(), c);
        return;
    }
    // What ForTarget does for a padded source, on the text in place.
    AppendTextValue(out, column,
                    column.padded ? KQCutPadBlanks(value.text()) : QStringView(value.text()), c);
}

QString ValueText(const KQSyncColumnMap& map, const KQSyncColumnMap::Column& column,
                  const KQValue& value, KQSqlCommandInfo* command)
{
    QString out;
    AppendValueText(out, map, column, value, command);
    return out;
}

} // namespace

// Looks up every target and key name and keeps the raw pointers it gets, along with the reference
// to target, so the connection and the column descriptions must outlive the map.
KQSyncColumnMap::KQSyncColumnMap(const KQConnection& target, const QStringList& targetNames,
                                 const KQColumnArray& targetColumns, const QStringList& keyNames)
    : m_target(target)
{
    m_columns.reserve(static_cast<size_t>(targetNames.size()));
    for (const QString& name : targetNames) {
        Column column;
        column.quotedName = KQQuoteColumnName(&target, name);
        // An unknown or empty name leaves target null, but its entry is still added below.
        // Dropping it would shift later columns against their values: with names a, x, b and no x
        // in the table, b must stay at index 2.
        column.target = name.isEmpty() ? nullptr : targetColumns.FindOrigColumn(name);
        if (column.target) {
            column.typeInfo = target.FindTypeInfo(column.target->typeName);
            column.literal = KQGetLiteralClass(column.target->sqlType);
            // Follows from the literal class, so column.binary and a literal of Binary always go
            // together.
            column.binary = column.literal == KQLiteralClass::Binary;
            column.usable = kqsync::UsableInCondition(target, *column.target);
            column.reshaped =
                target.m_dbType == KQ_DB_DBASE || target.m_dbType == KQ_DB_FOXPRO;
        }
        m_columns.push_back(column);
    }
    // Without key names the key form is off from the start; otherwise it stays on until one key
    // column fails the test in the loop.
    m_keysUsable = !keyNames.isEmpty();
    for (const QString& name : keyNames) {
        Key key;
        key.quotedName = KQQuoteColumnName(&target, name);
        key.column = name.isEmpty() ? nullptr : targetColumns.FindOrigColumn(name);
        key.oracleRowId = target.m_dbType == KQ_DB_ORACLE && name == QLatin1String("ROWID");
        // A row-id name has no description among the table's columns, so one is made. m_pseudo
        // owns it through a unique_ptr, so the raw pointer in the key stays valid when the vector
        // grows.
        if (!key.column && kqsync::IsRowIdName(name))
            key.column = m_pseudo.emplace_back(kqsync::MakeRowIdColumn(name)).get();
        if (key.column)
            key.typeInfo = target.FindTypeInfo(key.column->typeName);
        // One key that cannot be compared turns off the key form for the whole map. Oracle's ROWID
        // is exempt, as it is compared as a quoted text.
        if (!key.oracleRowId && (!key.column || !kqsync::UsableInCondition(target, *key.column)))
            m_keysUsable = false;
        m_keys.push_back(key);
    }
}

// Defined here, where KQOrigColumn is a complete type; the header only declares it, and the
// unique_ptr members need the full type to delete it.
KQSyncColumnMap::~KQSyncColumnMap() = default;

void KQSyncColumnMap::SetSource(const KQConnection& source, const QStringList& sourceNames,
                                const KQColumnArray& sourceColumns)
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        // A source list shorter than the target's leaves the remaining columns unpadded. Each call
        // sets the flag of every column anew, so nothing stays from an earlier source.
        const QString name =
            i < static_cast<size_t>(sourceNames.size()) ? sourceNames[qsizetype(i)] : QString();
        const KQOrigColumn* column = name.isEmpty() ? nullptr : sourceColumns.FindOrigColumn(name);
        m_columns[i].padded = column && kqsync::PadsItsValues(source, *column);
    }
}

void KQSyncColumnMap::SetOnUpdate(const QStringList& targetNames)
{
    // Names are matched exactly against the name in the column description, not the quoted one. A
    // second call replaces the first list instead of adding to it.
    for (Column& column : m_columns)
        column.setByServer =
            column.target && targetNames.contains(column.target->columnName);
}

void KQSyncColumnMap::SetServerComputed(const QStringList& targetNames)
{
    for (Column& column : m_columns)
        column.computed = column.target && targetNames.contains(column.target->columnName);
}

// Answers for the table, not for a row: it can be true while Condition still finds nothing, for
// example when each usable column of that row holds a binary value.
bool KQSyncColumnMap::AnyUsable() const
{
    if (m_keysUsable)
        return true;
    for (const Column& c : m_columns)
        if (c.target && c.usable)
            return true;
    return false;
}

QString KQBuildInsertCommand(const KQSyncColumnMap& map, const std::vector<KQValue>& values,
                             const QString& tableName, KQSqlCommandInfo* command)
{
    KQInsertCommandBuilder builder(map, tableName);
    // The builder is local, so its text is copied into the returned string.
    return builder.Build(values, command);
}

// Keeps a reference to the map, which must outlive the builder, but its own copy of the table
// name.
KQInsertCommandBuilder::KQInsertCommandBuilder(const KQSyncColumnMap& map, const QString& tableName)
    : m_map(map), m_tableName(tableName)
{
}

const QString& KQInsertCommandBuilder::Build(const std::vector<KQValue>& values,
                                             KQSqlCommandInfo* command)
{
    // resize(0) keeps the buffer's capacity for the next row, where clear() would release it.
    m_text.resize(0);
    if (!command)
        return m_text;
    const auto& columns = m_map.Columns();
    const size_t n = std::min(columns.size(), values.size());
    // m_headColumns starts as the largest size_t, so the first row always makes the head. Rows of
    // 3, 3 and 2 values make it at the first and third. The head is not remade when the map's
    // flags change, so those must be final before the first Build.
    if (n != m_headColumns) {
        // The statement up to its values, made once for a row length.
        QString names;
        for (size_t i = 0; i < n; ++i) {
            if (!columns[i].target || columns[i].computed)
                continue;
            if (!names.isEmpty())
                names += QStringLiteral(", ");
            names += columns[i].quotedName;
        }
        m_head = names.isEmpty() ? QString()
                                 : QStringLiteral("INSERT INTO ") + m_tableName +
                                       QStringLiteral("( ") + names + QStringLiteral(" ) VALUES (");
        m_headColumns = n;
    }
    if (m_head.isEmpty())
        return m_text;
    m_text += m_head;
    bool first = true;
    for (size_t i = 0; i < n; ++i) {
        // Must be the same test as in the loop that makes the head; otherwise the number of names
        // and the number of values would differ.
        if (!columns[i].target || columns[i].computed)
            continue;
        if (!first)
            m_text += QLatin1String(", ");
        first = false;
        AppendValueText(m_text, m_map, columns[i], values[i], command);
    }
    m_text += QLatin1String(" )");
    return m_text;
}

QString KQBuildUpdateCommand(const KQSyncColumnMap& map, const std::vector<KQValue>& newValues,
                             const std::vector<KQValue>& oldValues,
                             const std::vector<KQValue>& keyValues, const QString& tableName,
                             KQSqlCommandInfo* command, QString* error)
{
    if (!command)
        return {};
    const auto& columns = map.Columns();
    const size_t n = std::min({newValues.size(), oldValues.size(), columns.size()});
    // Collects the parameters apart from command, so that a row that ends without a statement
    // leaves no stray bytes in the caller's record.
    KQSqlCommandInfo params;
    QString set;
    bool changed = false;
    for (size_t i = 0; i < n; ++i) {
        const bool differs = newValues[i] != oldValues[i];
        // Only differing columns are written, plus those the server would otherwise set itself.
        // Old (1, 'a', t) and new (1, 'b', t) with the third column setByServer give a SET of the
        // second and third.
        if (!columns[i].target || columns[i].computed || (!differs && !columns[i].setByServer))
            continue;
        // A column written just because of setByServer does not count as a change, and neither
        // does a difference in a computed column, which is skipped above. A row with nothing else
        // to write gives no UPDATE.
        changed = changed || differs;
        if (!set.isEmpty())
            set += QLatin1Char(',');
        set += columns[i].quotedName + QStringLiteral(" = ") +
               ValueText(map, columns[i], newValues[i], &params) + QLatin1Char(' ');
    }
    if (!changed)
        return {};
    // Compares with the old values, because those are what the target row still holds when the
    // statement runs.
    const QString condition = Condition(map, oldValues, keyValues, error);
    if (condition.isEmpty())
        return {};
    // Appended after whatever command already holds, in the order the markers were written into
    // SET.
    for (const KQFldDataBinaryInfo& p : params.GetParams())
        command->AddParam(p);
    return QStringLiteral("UPDATE ") + tableName + QStringLiteral(" SET ") + set +
           QStringLiteral(" WHERE (") + condition + QLatin1Char(')');
}

QString KQBuildDeleteCommand(const KQSyncColumnMap& map, const std::vector<KQValue>& values,
                             const std::vector<KQValue>& keyValues, const QString& tableName,
                             QString* error)
{
    const QString condition = Condition(map, values, keyValues, error);
    // Stops here so that a row without any comparable column never yields a DELETE with an empty
    // condition.
    if (condition.isEmpty())
        return {};
    return QStringLiteral("DELETE FROM ") + tableName + QStringLiteral(" WHERE (") + condition +
           QLatin1Char(')');
}
