#include "dbaccess/schema/connectionkind.h"

#include "dbaccess/connection.h"

void KQSetConnectionObjectKind(KQConnection* connection, int kind)
{
    if (connection)
        connection->m_currentObjectKind = kind;
}
