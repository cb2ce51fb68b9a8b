/*
 * Reads the layout facts of two tables, each through its own connection, and compares them as
 * ordered string lists. The result is filled only after both reads succeed, so every early return
 * hands back empty lists with differs false.
 */
#include "compare/schema/layoutcompare.h"

#include "core/appcontext.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/tablelayout.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"

KQLayoutDifference KQCompareTableLayouts(KQTableInfo& left, KQTableInfo& right)
{
    KQLayoutDifference out;
    KQTableInfo* sides[2] = {&left, &right};
    for (KQTableInfo* t : sides)
        if (!t->m_connection || !t->m_connection->IsOpen() || t->GetKind() != KQ_OBJ_TABLE)
            return out;
    // This must follow the loop, which has ruled out a null connection on either side.
    if (left.m_connection->m_dbType != right.m_connection->m_dbType)
        return out;
    QStringList facts[2];
    for (int s = 0; s < 2; ++s) {
        KQTableLayout layout;
        QString error;
        if (!KQReadTableLayout(sides[s]->m_connection, sides[s]->m_name, &layout, &error)) {
            KQTrace("Table layout of '%s' not read - '%s'\n", sides[s]->m_name.toUtf8().constData(),
                    error.toUtf8().constData());
            return out;
        }
        facts[s] = layout.Facts();
    }
    out.left = facts[0];
    out.right = facts[1];
    out.differs = facts[0] != facts[1];
    return out;
}
