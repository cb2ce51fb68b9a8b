#pragma once
// The check every run of a virtual table's definition passes (the grid and its count, the
// comparison and its count, the backup, the migration, the wizard's Test): a definition is one
// statement, read by the shared scanner as the connection's server reads it. A definition comes
// with the workspace, which may have come from elsewhere; one that holds a second statement
// (SELECT 1; DELETE FROM t) is never sent, whatever a driver would do with it.

#include "core/sqltext/sqldialect.h"
#include "kqdbaccess_export.h"

#include <QString>

class KQConnection;

// True when the text is one statement in the dialect (blanks, comments and ';' may follow it);
// an empty text passes (the callers say there is no definition). Otherwise false with the
// message in *error, naming the virtual table when a name is given.
KQDBACCESS_EXPORT bool KQCheckVirtualTableStatement(const QString& text,
                                                    const KQSqlDialect& dialect,
                                                    const QString& name, QString* error);
// The same with the connection's session rules as last read (KQConnection::SqlDialect).
KQDBACCESS_EXPORT bool KQCheckVirtualTableStatement(const QString& text,
                                                    const KQConnection* connection,
                                                    const QString& name, QString* error);
