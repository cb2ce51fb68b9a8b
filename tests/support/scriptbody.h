#pragma once
// The statements of a script saved for the DBMS's own client, between the head that sets its
// session and starts its transaction and the COMMIT that ends it (sync/scriptfile.h).

#include "dbaccess/connection.h"
#include "sync/scriptfile.h"

#include <QString>

namespace kqtest {

// The text between the head and the tail of a SQLite, PostgreSQL or MariaDB client script; the
// text as it is when it has neither.
inline QString ScriptBody(const QString& text)
{
    for (const int dbType : {KQ_DB_SQLITE, KQ_DB_POSTGRESQL, KQ_DB_MYSQL}) {
        const QString tail = KQClientScriptTail(dbType);
        for (const bool definitions : {false, true}) {
            const QString head = KQClientScriptHead(dbType, definitions);
            if (text.startsWith(head) && text.endsWith(tail))
                return text.mid(head.size(), text.size() - head.size() - tail.size());
        }
    }
    return text;
}

} // namespace kqtest
