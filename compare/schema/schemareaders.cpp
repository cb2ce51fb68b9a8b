/*
 * Reads the columns, primary key, indexes or foreign keys of one side's table and turns a failed
 * read into a KQException with the caller's text and the side. The three key readers share
 * ReadKeyItems, which makes sure the table exists before it reads; the column reader makes its own
 * check. Failures go through Unreadable, which probes the session first, so that the exception
 * also tells whether the connection is lost.
 */
#include "compare/schema/schemareaders.h"

#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/catalogrun.h"
#include "dbaccess/dbms/dbmsrules.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/tableinfo.h"

#include <algorithm>

namespace {

[[noreturn]] void Unreadable(const KQTableInfo& table, int side, const char* errorText)
{
    KQException e(QString::fromLatin1(errorText), 1, side);
    KQMarkLostSession(e, table.m_connection);
    throw e;
}

void CheckTableExists(const KQTableInfo& table, int side, const char* errorText)
{
    // A catalog run lists the side's tables once.
    if (!KQIsVirtualKind(table.GetKind()) &&
        KQCatalogRunScope::Holds(table.m_connection, table.m_name))
        return;
    // The columns are fetched only to see whether there are any, then dropped; a failed read and
    // an empty list count alike.
    KQColumnArray columns;
    if (KQGetColumnProperties(table.m_connection, table.m_name, &columns) != 1 || columns.IsEmpty())
        Unreadable(table, side, errorText);
}

// Key, index or foreign key items: the table must have a column (a table that is gone has
// none), then the reader must succeed.
template <class Read>
void ReadKeyItems(const KQTableInfo& table, int side, const char* errorText, Read read)
{
    // Lives to the end of the function, so the check and the read both run under the descriptor's
    // object kind.
    const KQCatalogKindScope kind(table.m_connection, table.GetKind());
    CheckTableExists(table, side, errorText);
    // Only the answer counts, not the number of items: a table without indexes is no error.
    if (read(table.m_connection, table.m_name) != 1)
        Unreadable(table, side, errorText);
}

} // namespace

// The catalog readers keep no SQLSTATE, and psqlODBC answers "alive" to the dead-connection
// question even after the server ended its session: a statement that has to reach the server
// tells.
bool KQConnectionLostByProbe(KQConnection* connection, QString* text)
{
    if (!connection || !connection->Database())
        return false;
    QString why;
    // A kept reopen error settles the matter first, so no statement is sent over a connection that
    // is not open.
    if (!connection->IsOpen() && !connection->m_reopenError.isEmpty()) {
        // Lost before and not opened again.
        why = connection->m_reopenError;
    } else if (KQIsConnectionLost(connection, QString())) {
        why = QStringLiteral("the driver reports the connection dead");
    } else {
        // Anything but Gone counts as not lost, and *text is then left as it was.
        const KQSessionProbe probe = connection->ProbeSession("Session check");
        if (probe.state != KQSessionProbe::State::Gone)
            return false;
        why = probe.text;
    }
    if (text)
        *text = KQLostSessionText(connection->m_dataSourceName, why);
    return true;
}

void KQMarkLostSession(KQException& e, KQConnection* connection)
{
    QString text;
    if (!KQConnectionLostByProbe(connection, &text))
        return;
    // The mark is set in any case, but a detail that is already there is kept.
    e.SetConnectionLost(true);
    if (e.GetDetail().isEmpty())
        e.SetDetail(text);
}

void KQReadSideColumns(const KQTableInfo& table, int side, const char* errorText,
                       KQColumnArray* out)
{
    const KQCatalogKindScope kind(table.m_connection, table.GetKind());
    // Without an enabled field an empty column list is a proper answer, so it is an error only
    // when some field is enabled.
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
