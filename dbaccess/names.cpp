/*
 * Builds the table names that go into SQL text, from a connection's owner or catalog, its
 * delimiters and an object name. KQGetQualifier picks the prefix and KQQualifyName joins and
 * quotes the parts; the connection-based functions feed these two. The safe variants can refuse a
 * name that cannot be written without quoting, and report which part stood in the way. For reading
 * rows, PostgreSQL is asked whether other tables inherit from the table, and the name then gets
 * ONLY in front.
 */
#include "dbaccess/names.h"

#include "core/appcontext.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/value.h"

#include <optional>
#include <vector>

namespace {

// An end delimiter inside the name is doubled so that it does not close the name early: a]b
// between [ and ] becomes [a]]b]. The start delimiter needs no such treatment, and an empty end
// delimiter skips the step.
QString Delimit(const QString& part, const QString& start, const QString& end)
{
    QString inner = part;
    if (!end.isEmpty())
        inner.replace(end, end + end);
    return start + inner + end;
}

} // namespace

QString KQGetOwnerName(const KQConnection* connection, const QString& /*objectName*/)
{
    return connection ? connection->m_owner : QString();
}

// MySQL falls back to the catalog when there is no owner; for other types an empty owner means an
// unqualified name.
QString KQGetQualifier(const KQConnection* connection)
{
    if (!connection)
        return {};
    if (connection->m_owner.isEmpty() && connection->m_dbType == KQ_DB_MYSQL)
        return connection->m_catalog;
    return connection->m_owner;
}

// The parts are quoted one by one, so a dot inside a name stays part of it. With brackets, dbo and
// Orders give [dbo].[Orders], or dbo.Orders when quote is 0; without an owner the name stands
// alone.
QString KQQualifyName(const QString& owner, const QString& objectName, int quote,
                      const QString& startDelimiter, const QString& endDelimiter)
{
    if (objectName.isEmpty())
        return {};
    const QString name = quote ? Delimit(objectName, startDelimiter, endDelimiter) : objectName;
    if (owner.isEmpty())
        return name;
    const QString o = quote ? Delimit(owner, startDelimiter, endDelimiter) : owner;
    return o + QLatin1Char('.') + name;
}

QString KQGetQualifiedName(const KQConnection* connection, const QString& objectName, int quote)
{
    if (!connection || !connection->IsOpen() || objectName.isEmpty())
        return {};
    return KQQualifyName(KQGetQualifier(connection), objectName, quote,
                         connection->m_startDelimiter, connection->m_endDelimiter);
}

// Plain means ASCII letters, digits, _ and $, with no digit in front: x2 passes, 2x and the empty
// name do not.
bool KQIsPlainIdentifier(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool digit = c >= u'0' && c <= u'9';
        if (!(letter || c == u'_' || c == u'$' || (digit && i > 0)))
            return false;
    }
    return true;
}

// On false, unsafePart holds the name that could not be written, or stays empty if objectName was
// empty. Both outputs may be null and are cleared first, so no earlier text survives a refusal.
bool KQQualifyNameSafely(const QString& owner, const QString& objectName, const QString& startDelimiter,
                         const QString& endDelimiter, const QString& identifierQuote, QString* result,
                         QString* unsafePart)
{
    if (result)
        result->clear();
    if (unsafePart)
        unsafePart->clear();
    if (objectName.isEmpty())
        return false;
    QString text;
    // One non-empty delimiter is enough to quote every part. Without delimiters a plain part stays
    // bare and the driver's quote is used just where needed: Orders stays as it is, My Table
    // becomes "My Table".
    if (!startDelimiter.isEmpty() || !endDelimiter.isEmpty()) {
        text = KQQualifyName(owner, objectName, 1, startDelimiter, endDelimiter);
    } else {
        // A blank quote is no quote (a driver reports " " when it has none).
        const QString quote = identifierQuote.trimmed().isEmpty() ? QString() : identifierQuote;
        const auto part = [&](const QString& p, QString* out) {
            if (KQIsPlainIdentifier(p)) {
                *out = p;
                return true;
            }
            if (quote.isEmpty()) {
                if (unsafePart)
                    *unsafePart = p;
                return false;
            }
            *out = Delimit(p, quote, quote);
            return true;
        };
        QString o;
        QString n;
        // The owner is tried first, so it is the one reported when both parts would be refused.
        if (!owner.isEmpty() && !part(owner, &o))
            return false;
        if (!part(objectName, &n))
            return false;
        text = o.isEmpty() ? n : o + QLatin1Char('.') + n;
    }
    if (result)
        *result = text;
    return true;
}

bool KQGetSafeQualifiedName(const KQConnection* connection, const QString& objectName, QString* result,
                            QString* unsafePart)
{
    if (!connection || !connection->IsOpen()) {
        if (result)
            result->clear();
        if (unsafePart)
            unsafePart->clear();
        return false;
    }
    return KQQualifyNameSafely(KQGetQualifier(connection), objectName, connection->m_startDelimiter,
                               connection->m_endDelimiter, connection->m_identifierQuote, result,
                               unsafePart);
}

// A false result can also mean that the question could not be answered. For PostgreSQL each call
// runs a query.
bool KQHasInheritingTables(KQConnection* connection, const QString& objectName)
{
    if (!connection || connection->m_dbType != KQ_DB_POSTGRESQL || !connection->IsOpen() ||
        objectName.isEmpty())
        return false;
    // pg_inherits also lists a partitioned table's partitions, which ONLY would leave out.
    const QString owner = KQGetQualifier(connection);
    // Without an owner the table is looked up by visibility on the search path, so the text then
    // has one parameter instead of two.
    const QString sql = QStringLiteral(
        "SELECT COUNT(*) FROM pg_catalog.pg_inherits i JOIN pg_catalog.pg_class c ON c.oid = "
        "i.inhparent JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE c.relkind "
        "<> 'p' AND c.relname = ? AND ") +
                        (owner.isEmpty() ? QStringLiteral("pg_catalog.pg_table_is_visible(c.oid)")
                                         : QStringLiteral("n.nspname = ?"));
    // The bound values hold pointers to these two, which must live until ExecBound returns. Their
    // order in the list has to follow the question marks, name before schema.
    const KQValue name = KQValue::Text(objectName);
    const KQValue schema = KQValue::Text(owner);
    std::vector<KQBoundValue> values{{&name}};
    if (!owner.isEmpty())
        values.push_back({&schema});
    std::int64_t changed = 0;
    QString error;
    std::optional<std::int64_t> count;
    if (connection->ExecBound(sql, values, &changed, &error, &count) != 1) {
        // The table is then read with whatever inherits from it, as before the question.
        KQTrace("Inheriting tables of '%s' - not known - %s\n", objectName.toUtf8().constData(),
                error.toUtf8().constData());
        return false;
    }
    return count.value_or(0) > 0;
}

// qualified goes into the SQL as it is, while objectName serves the lookup, so objectName must be
// the bare, unquoted name.
QString KQRowsName(KQConnection* connection, const QString& objectName, const QString& qualified)
{
    if (qualified.isEmpty() || !KQHasInheritingTables(connection, objectName))
        return qualified;
    return QStringLiteral("ONLY ") + qualified;
}

// Quotes in every case. An empty objectName gives an empty qualified name, which KQRowsName
// returns without a query.
QString KQGetRowsQualifiedName(KQConnection* connection, const QString& objectName)
{
    if (!connection)
        return {};
    return KQRowsName(connection, objectName,
                      KQQualifyName(KQGetQualifier(connection), objectName, 1,
                                    connection->m_startDelimiter, connection->m_endDelimiter));
}
