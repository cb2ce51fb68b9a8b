/*
 * The catalog readers check their arguments, look up the rules of the connection's DBMS by its
 * type number and hand the query to them, so no SQL of a particular DBMS stands here. Results go
 * straight into the caller's container. The error text is cleared before anything else, so text
 * found in it afterwards belongs to the current call.
 */
#include "sync/structure/ddl/ddlcatalog.h"

#include "dbaccess/connection.h"

bool KQHasNativeColumns(int dbType)
{
    return KQRulesOf(dbType).HasNativeColumns();
}

SQLRETURN KQDdlExecWithParams(odbc::Statement& statement, const QString& sql, QStringList params)
{
    return KQExecWithTextParams(statement, sql, std::move(params));
}

int KQReadNativeColumns(KQConnection* connection, const QString& table,
                        std::vector<KQNativeColumn>* out, QString* error)
{
    if (error)
        error->clear();
    // A missing argument or a DBMS without native columns gives 0 with an empty error, and the
    // list keeps what it held.
    if (!out || !connection || !connection->Database() || !KQHasNativeColumns(connection->m_dbType))
        return 0;
    out->clear();
    return KQRulesOf(connection->m_dbType).ReadNativeColumns(connection, table, out, error);
}

int KQReadIndexPartDetails(KQConnection* connection, const QString& table, KQIndexPartDetails* out,
                           QString* error)
{
    if (error)
        error->clear();
    if (!out || !connection || !connection->Database())
        return 0;
    return KQRulesOf(connection->m_dbType).ReadIndexPartDetails(connection, table, out, error);
}

int KQReadExpressionIndexes(KQConnection* connection, const QString& table,
                            std::vector<KQExpressionIndex>* out, QString* error)
{
    if (error)
        error->clear();
    if (!out || !connection || !connection->Database())
        return 0;
    return KQRulesOf(connection->m_dbType).ReadExpressionIndexes(connection, table, out, error);
}
