#pragma once
// Renaming a table on its own connection, running a script of several statements, and the real
// column and table behind a column of a virtual table.
//
// A table is renamed by the DBMS's own statement where it has one (the keys, indexes, identity
// and the references of other tables go with it). Elsewhere, after the user agreed, it is made
// again under the new name: the new table is created with every catalog column, its rows are
// copied by name and counted, and only then the old table is dropped. A failure at any step
// leaves the original table and its rows whole; where the DBMS commits its DDL on its own the
// error text says what exists afterwards.

#include "kqsync_export.h"

#include <QString>

#include <functional>

class KQConnection;
class KQTableInfo;

// Runs each statement of the script (cut outside quotes, dollar quotes, comments and blocks;
// MySQL/MariaDB backslash escapes as the connection has them). A failing statement throws
// odbc::DbError and the statements after it do not run. Nothing for a null connection or an
// empty script.
KQSYNC_EXPORT void KQExecuteScript(KQConnection* connection, const QString& script);

// The statement that renames the table on its DBMS, or empty when the DBMS has none.
KQSYNC_EXPORT QString KQNativeRenameSql(const KQConnection* connection, const QString& table,
                                        const QString& newName);

// Renames the table. 1 done (errorText emptied); 0 failed with the reason in errorText, or
// invalid arguments (errorText left alone), or No to the question before a re-creation (an
// empty errorText).
KQSYNC_EXPORT int KQRenameTable(KQTableInfo* table, const QString& newName, QString* errorText);

// For tests: re-create the table as if its DBMS had no rename statement, and calls after the
// new table was created and after the rows were copied into it (before they are counted), given
// the connection and the new table's qualified name. Cleared by passing an empty hook set.
struct KQSYNC_EXPORT KQRenameTableHooks
{
    bool forceRecreation = false;
    std::function<void(KQConnection*, const QString&)> afterCreate; // the new table is there
    std::function<void(KQConnection*, const QString&)> afterCopy;
};
KQSYNC_EXPORT void KQSetRenameTableHooks(const KQRenameTableHooks& hooks);

// The question asked before a table is made again under a new name.
KQSYNC_EXPORT QString KQRenameByRecreationQuestion(const QString& table, const QString& newName);

// The real column behind a column of a virtual table (kinds 17 to 19), read from its definition
// in section "CUSTOMTABLE_" + data source; columnName for other tables, a missing definition or
// a column the definition does not name.
KQSYNC_EXPORT QString KQGetVirtualColumnRealName(const KQTableInfo* table, const QString& tableName,
                                                 const QString& columnName);
// The table that column is read from, as the definition's FROM list names it (an alias
// resolved to its table): empty where the definition does not name it for certain or names it
// in another schema than the connection's (the column is then the one the virtual table's own
// description gives); tableName where the name lookup gives its default.
KQSYNC_EXPORT QString KQGetVirtualColumnRealTable(const KQTableInfo* table,
                                                  const QString& tableName,
                                                  const QString& columnName);
