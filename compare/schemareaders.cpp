/*
 * Reads one side's columns, primary keys, indexes or foreign keys from the catalog into the
 * caller's array and turns a failed read into a KQException carrying that side and the aspect's
 * text. The three key readers share ReadKeyItems, which first proves that the table has a column
 * and then runs the reader passed as a lambda. Columns take their own path, because there the list
 * itself shows whether the table is readable. Both paths fail through Unreadable, which also asks
 * whether the session is gone.
 */
#include "compare/schemareaders.h"

#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/dbmsrules.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/tableinfo.h"

#include <algorithm>

namespace {

// The probe runs before the throw, on the failure path alone, so a successful read pays no extra
// round trip.
[[noreturn]] void Unreadable(const KQTableInfo& table, int side, const char* errorText)
{
    KQException e(QString::fromLatin1(errorText), 1, side);
    e.SetConnectionLost(KQConnectionLostByProbe(table.m_connection));
    throw e;
}

// A table without keys is a valid result with an empty list, so the key readers cannot tell it
// from a missing table; the column count can.
void CheckTableExists(const KQTableInfo& table, int side, const char* errorText)
{
    KQColumnArray columns;
    if (KQGetColumnProperties(table.m_connection, table.m_name, &columns) != 1 || columns.IsEmpty())
        Unreadable(table, side, errorText);
}

// Key, index or foreign key items: the table must have a column (a table that is gone has
// none), then the reader must succeed.
template <class Read>
void ReadKeyItems(const KQTableInfo& table, int side, const char* errorText, Read read)
{
    // A named local, so the scope lasts through both the existence check and the read.
    const KQCatalogKindScope kind(table.m_connection, table.GetKind());
    CheckTableExists(table, side, errorText);
    if (read(table.m_connection, table.m_name) != 1)
        Unreadable(table, side, errorText);
}

} // namespace

// The catalog readers keep no SQLSTATE, and psqlODBC answers "alive" to the dead-connection
// question even after the server ended its session: a statement that has to reach the server
// tells (SQLSTATE class 08).
bool KQConnectionLostByProbe(KQConnection* connection)
{
    if (!connection || !connection->Database())
        return false;
    if (KQIsConnectionLost(connection, QString()))
        return true;
    odbc::Statement probe(*connection->Database());
    SQLRETURN rc = probe.allocResult();
    // If allocation fails, rc keeps that failure and the test below judges it instead of a query
    // result.
    if (probe.ok())
        rc = probe.execDirect(connection->m_dbType == KQ_DB_ORACLE
                                  ? QStringLiteral("SELECT 1 FROM DUAL")
                                  : QStringLiteral("SELECT 1"));
    return !odbc::Succeeded(rc) && probe.error(rc).sqlState().startsWith(QLatin1String("08"));
}

void KQReadSideColumns(const KQTableInfo& table, int side, const char* errorText,
                       KQColumnArray* out)
{
    const KQCatalogKindScope kind(table.m_connection, table.GetKind());
    // With no field enabled an empty column list is expected; with at least one enabled it means
    // the table could not be read.
    const bool enablesField = std::any_of(table.Fields().begin(), table.Fields().end(),
                                          [](const KQTableField& f) { return f.enabled != 0; });
    if (KQGetTableColumnProperties(&table, out) != 1 || (enablesField && out->IsEmpty()))
        Unreadable(table, side, errorText);
}

void KQReadSidePrimaryKeys(const KQTableInfo& table, int side, const char* errorText,
                           KQPrimaryKeyArray* out)
{
    ReadKeyItems(table, side, errorText, [out](KQConnection* c, const QString& name) {
        return KQGetDeclaredPrimaryKey(c, name, out);
    });
}

void KQReadSideIndexes(const KQTableInfo& table, int side, const char* errorText, KQIndexArray* out)
{
    ReadKeyItems(table, side, errorText, [out](KQConnection* c, const QString& name) {
        return KQGetDeclaredIndexes(c, name, out);
    });
}

void KQReadSideForeignKeys(const KQTableInfo& table, int side, const char* errorText,
                           KQForeignKeyArray* out)
{
    ReadKeyItems(table, side, errorText, [out](KQConnection* c, const QString& name) {
        return KQGetForeignKeyProperties(c, name, out);
    });
}
