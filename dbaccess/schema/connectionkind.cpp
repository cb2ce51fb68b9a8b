/*
 * Sets a connection's object kind, at once or for a scope's lifetime; nested scopes must end in
 * reverse order, and a null connection makes both ends do nothing.
 */
#include "dbaccess/schema/connectionkind.h"

#include "dbaccess/connection.h"

void KQSetConnectionObjectKind(KQConnection* connection, int kind)
{
    if (connection)
        connection->m_currentObjectKind = kind;
}

KQCatalogKindScope::KQCatalogKindScope(KQConnection* connection, int kind)
    : m_connection(connection)
{
    if (!m_connection)
        return;
    m_saved = m_connection->m_currentObjectKind;
    KQSetConnectionObjectKind(m_connection, kind);
}

KQCatalogKindScope::~KQCatalogKindScope()
{
    KQSetConnectionObjectKind(m_connection, m_saved);
}
