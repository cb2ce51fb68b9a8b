#pragma once
// The structure executors of the differences dialog: a column is added, altered or dropped on
// the target table, a primary key, index or foreign key is dropped and/or created, and a stored
// procedure's text replaces the one on the target. Each runs at once on the target connection
// or writes its statements to the script of an SQL-only copy. Data code: the executors read
// the rows of the twin lists' data, never a widget, and answer what they did; the caller shows
// a failure. Each aspect's executor has its own file (structcolumns.cpp, structkeys.cpp,
// structindexes.cpp, structforeignkeys.cpp, structprocedures.cpp; a SQLite table made again for
// a key or foreign key in structrebuild.cpp); what they share is in structsyncparts.h.
//
// Nothing a failed change leaves behind is lost: where the target's DDL commits on its own
// (MariaDB, Oracle) a key, index or foreign key that was dropped is made again from the
// target's own catalog when its replacement fails, and a stored procedure's old text is read
// before it is dropped and run again when the new text fails.

#include "kqsync_export.h"

#include <QString>

class KQConnection;
class KQScriptSink;
class KQTableInfo;
struct KQComparisonOptions;
struct KQGridData;

// What one structure change did.
struct KQSYNC_EXPORT KQStructSyncResult
{
    int result = 0;        // 1 done (also: the marks called for nothing), 0 failed or refused
    bool executed = false; // a statement ran on the target
    QString statement;     // the statements built, one a line
    QString errorText;     // the failure's text (empty: nothing to show)
    QString errorSql;      // the failing statement
    // The user answered no to the copy's question (or nobody was there to ask): nothing was
    // changed, and errorText says what was kept. The user's choice, not a failure.
    bool declined = false;
    // What a copy that was done did beside what the row showed, for the user to be told (a name
    // the target's DBMS cut); empty: nothing.
    QString notice;
};

// The message of a statement the executors need and could not build.
KQSYNC_EXPORT QString KQStatementNotBuiltText(const QString& name);

// True where a DDL statement takes part in the transaction around it (a rollback undoes it).
KQSYNC_EXPORT bool KQDdlIsTransactional(int dbType);

// ---- Columns --------------------------------------------------------------------------------

// The statement that makes the target column of the row like the source column (both lists
// hold the row); empty, with the reason in error, when it cannot be built. PostgreSQL: ALTER
// COLUMN ... TYPE, and SET/DROP NOT NULL when the nullability differs; MySQL/MariaDB: MODIFY
// with the source column's whole definition; SQLite: none (it cannot change a column).
KQSYNC_EXPORT QString KQCreateAlterColumnSql(const KQTableInfo* source, const KQTableInfo* target,
                                             const KQGridData* sourceList,
                                             const KQGridData* targetList, int row,
                                             QString* error = nullptr);
// The ALTER TABLE ... ADD of the source column of the row.
KQSYNC_EXPORT QString KQCreateAddColumnSql(const KQTableInfo* source, const KQTableInfo* target,
                                           const KQGridData* sourceList,
                                           const KQGridData* targetList, int row,
                                           QString* error = nullptr);
// The ALTER TABLE ... DROP COLUMN of the target column of the row, its name quoted.
KQSYNC_EXPORT QString KQCreateDropColumnSql(const KQTableInfo* source, const KQTableInfo* target,
                                            const KQGridData* sourceList,
                                            const KQGridData* targetList, int row);

// By the marks of the row (source 111000/111 against 111000: alter; 222000/222 against
// 333000: add; 333000/333 against 222000: drop; else nothing, result 0): builds the statement
// and runs it on the target without a transaction, or writes it with ";\r\n" to the script.
KQSYNC_EXPORT KQStructSyncResult KQSynchronizeColumns(KQTableInfo* source, KQTableInfo* target,
                                                      const KQGridData* sourceList,
                                                      const KQGridData* targetList, int row,
                                                      int collectErrors, KQScriptSink* script);

// ---- Primary key, indexes, foreign keys -----------------------------------------------------

// By the marks of the row: drop the target's object, add the source's, or both (drop first).
// A pair that calls for nothing gives 1. Executed in a transaction where the target gives one;
// where the drop commits on its own and the add then fails, the target's old object is made
// again (the error text says whether it was). A SQLite target of a primary key or foreign key
// change is made again whole (structrebuild.cpp) in one transaction. Script: each statement
// followed by "\r\n".
KQSYNC_EXPORT KQStructSyncResult KQSynchronizePrimaryKey(KQTableInfo* source, KQTableInfo* target,
                                                         const KQGridData* sourceList,
                                                         const KQGridData* targetList, int row,
                                                         int collectErrors, KQScriptSink* script);
KQSYNC_EXPORT KQStructSyncResult KQSynchronizeIndexes(KQTableInfo* source, KQTableInfo* target,
                                                      const KQGridData* sourceList,
                                                      const KQGridData* targetList, int row,
                                                      int collectErrors, KQScriptSink* script);
KQSYNC_EXPORT KQStructSyncResult KQSynchronizeForeignKeys(
    KQTableInfo* source, KQTableInfo* target, const KQGridData* sourceList,
    const KQGridData* targetList, int row, int collectErrors, KQScriptSink* script,
    const KQComparisonOptions& options);

// ---- Stored procedures ----------------------------------------------------------------------

// MySQL/MariaDB keep with each procedure the sql_mode it was created under, which no CREATE
// text carries. The procedure's mode (empty elsewhere, or when it is not found), and a scope
// that runs the connection's statements under a mode and puts the session's own back.
KQSYNC_EXPORT QString KQProcedureSqlMode(KQConnection* connection, const QString& name);
class KQSYNC_EXPORT KQSqlModeScope
{
public:
    KQSqlModeScope(KQConnection* connection, const QString& mode);
    ~KQSqlModeScope();
    KQSqlModeScope(const KQSqlModeScope&) = delete;
    KQSqlModeScope& operator=(const KQSqlModeScope&) = delete;

private:
    KQConnection* m_connection = nullptr;
    QString m_previous;
    bool m_set = false;
};

// Replaces the procedure on the target's connection by the text (a whole CREATE statement):
// the current text is read first (nothing is dropped when it cannot be), then DROP and the new
// text run, in a transaction where the DBMS's DDL is transactional; elsewhere a failing new
// text is followed by the old one, and the error text says whether the old procedure was
// restored (its text appended when it was not). The drop keyword (PROCEDURE or FUNCTION)
// follows the old text's header. On MySQL/MariaDB the new text runs under the old procedure's
// sql_mode. An empty or blank text is refused. 1/0.
KQSYNC_EXPORT int KQAlterStoreProcedure(KQTableInfo* target, const QString& procedureName,
                                        const QString& procedureText, QString* errorText);
