/*
 * Builds the SQL text for emptying or dropping a table or dropping a procedure, and the path of a
 * dBase file. The overload with a connection takes the qualifier and the quoting marks from it and
 * calls the other one, which picks a pattern by command and inserts the qualified name. The
 * statement is returned, not run.
 */
#include "navigator/data/tablecommands.h"

#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "navigator/data/navcommands.h"

namespace {

QString StatementPattern(int command)
{
    switch (command) {
    case KQ_NAV_DELETE_ALL_RECORDS:
        return QStringLiteral("DELETE FROM %1");
    case KQ_NAV_DROP_TABLE:
        return QStringLiteral("DROP TABLE %1");
    case KQ_NAV_DROP_PROCEDURE:
        return QStringLiteral("DROP PROCEDURE %1");
    default:
        return QString();
    }
}

} // namespace

bool KQTableCommandStatement(int command, const QString& owner, const QString& name,
                             const QString& startDelimiter, const QString& endDelimiter,
                             const QString& identifierQuote, QString* sql, QString* error)
{
    // Cleared before the first return, so a failed call leaves no old statement behind. Either
    // pointer may be null.
    if (sql)
        sql->clear();
    if (error)
        error->clear();
    const QString pattern = StatementPattern(command);
    if (pattern.isEmpty() || name.isEmpty())
        return false;
    QString qualified;
    QString unsafe;
    if (!KQQualifyNameSafely(owner, name, startDelimiter, endDelimiter, identifierQuote, &qualified,
                             &unsafe)) {
        if (error)
            *error = QStringLiteral("'%1' cannot be named safely on this data source.").arg(unsafe);
        return false;
    }
    if (sql)
        *sql = pattern.arg(qualified);
    return true;
}

bool KQTableCommandStatement(int command, KQConnection* connection, const QString& name, QString* sql,
                             QString* error)
{
    if (!connection || !connection->IsOpen()) {
        if (sql)
            sql->clear();
        if (error)
            error->clear();
        return false;
    }
    if (!KQTableCommandStatement(command, KQGetQualifier(connection), name,
                                 connection->m_startDelimiter, connection->m_endDelimiter,
                                 connection->m_identifierQuote, sql, error))
        return false;
    // Replaces just the 12 characters of the prefix, so the name is untouched: "DELETE FROM t"
    // becomes "DELETE FROM ONLY t". The pattern in StatementPattern must keep starting with this
    // text.
    if (sql && command == KQ_NAV_DELETE_ALL_RECORDS && KQHasInheritingTables(connection, name))
        sql->replace(0, QStringLiteral("DELETE FROM ").size(), QStringLiteral("DELETE FROM ONLY "));
    return true;
}

QString KQDbaseTableFilePath(const QString& folder, const QString& name)
{
    // "data//" and "x" give "data/x.dbf"; an empty folder gives "/x.dbf".
    QString base = folder;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/') + name + QStringLiteral(".dbf");
}
