/*
 * Renames a table on an open connection, and looks up the real column and table behind a column of
 * a virtual table. KQRenameTable asks KQNativeRenameSql for a single statement; an empty answer
 * sends it to RenameByRecreation, which prepares all its scripts before it changes anything. How a
 * failed re-creation is cleaned up depends on whether the server can undo its DDL and on how far
 * the Progress flags got. One process-wide hook set can force the re-creation and is called
 * between its steps. The two virtual-column lookups stand apart from this: both parse the stored
 * definition and fall back under matching conditions.
 */
#include "sync/structure/renametable.h"

#include "core/appcontext.h"
#include "core/settings/settings.h"
#include "core/sqltext/scriptsplitter.h"
#include "core/sqltext/selectparser.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/connectionsettingnames.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/sqlliteral.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "sync/structure/ddl/ddlscript.h"
#include "sync/structure/structsync.h"

#include <optional>

namespace {

// The function-local static is built on first use and shared by all connections; returning a
// reference lets KQSetRenameTableHooks replace the set that the rename code reads.
KQRenameTableHooks& Hooks()
{
    static KQRenameTableHooks hooks;
    return hooks;
}

// The returned array is a temporary, so its constData() is valid only until the end of the full
// expression. Use it inside the trace call itself and don't store the pointer.
QByteArray U8(const QString& s)
{
    return s.toUtf8();
}

// The statement's failure as the rename reports it.
QString ErrorOf(const odbc::DbError& e)
{
    return QStringLiteral("Error - '%1'").arg(KQFormatOdbcErrorText(e.sqlState(), e.message()));
}

// Expects a table name that is already quoted and qualified, since it is appended to the SQL as it
// stands. A failed count is thrown as a DbError with an empty SQL state, so it reaches the same
// catch block as a failed statement.
std::optional<std::int64_t> CountRows(KQConnection* connection, const QString& table,
                                      QString* error)
{
    std::int64_t changed = 0;
    std::optional<std::int64_t> value;
    if (connection->ExecBound(QStringLiteral("SELECT COUNT(*) FROM ") + table, {}, &changed, error,
                              &value) != 1)
        throw odbc::DbError(SQL_ERROR, {{QString(), 0, *error}},
                            QStringLiteral("SELECT COUNT(*) FROM ") + table);
    return value;
}

// The steps of a re-creation that took effect.
struct Progress
{
    // Decides whether the cleanup may drop the new table. If CREATE fails because a table of that
    // name already exists, this stays false and that other table is left alone.
    bool created = false;
    bool copied = false;
    // The dividing point of the cleanup: before it the new table is expendable, after it the new
    // table holds the rows and must be kept.
    bool droppedOld = false;
    bool keyMade = false;
    // Set only after the whole index script has run. If the third of four indexes fails it stays
    // false, which is why the error text speaks of "some of its indexes".
    bool indexesMade = false;
};

int RenameByRecreation(KQTableInfo* table, const QString& newName, QString* errorText)
{
    KQConnection* connection = table->m_connection;
    // A reference into the caller's object. Neither way of renaming writes the new name back, so
    // table->m_name still holds the old one after success.
    const QString& oldName = table->m_name;
    if (KQMessageBox(nullptr, QStringLiteral("VYM       Attention"),
                     KQRenameByRecreationQuestion(oldName, newName), kq::KQ_IDR_MAINFRAME,
                     kq::MB_YESNO | kq::MB_ICONQUESTION | kq::MB_DEFBUTTON2) != kq::IDYES) {
        // Returns directly and not through the fail lambda, so a refusal by the user is not traced
        // as a failed rename.
        if (errorText)
            errorText->clear();
        return 0;
    }
    // Returns 0 so that each failing step can report, trace and leave with a single "return
    // fail(...)".
    auto fail = [&](const QString& text) {
        if (errorText)
            *errorText = text;
        KQTrace("Rename table '%s' to '%s' failed: %s\n", U8(oldName).constData(),
                U8(newName).constData(), U8(text).constData());
        return 0;
    };

    // Every script is read before anything is created: a catalog that cannot be read stops
    // the rename here. The new table gets every column, not only the fields shown.
    KQTableInfo whole;
    whole.m_connection = connection;
    whole.m_kind = KQ_OBJ_TABLE;
    whole.m_name = oldName;
    QString error;
    const QString create = KQCreateSqlScriptTable(&whole, {}, {}, newName, &whole, 0, &error);
    // An empty CREATE script is a failure even without an error text. The key and index scripts
    // below may be empty, for a table that has neither, so for them only the error text counts.
    if (create.isEmpty())
        return fail(error.isEmpty() ? QStringLiteral("Renaming of table '%1' - failed.").arg(oldName)
                                    : error);
    QString keyName;
    // This call is given keyName to fill and the index script takes it as input, so the key script
    // has to be written first.
    const QString key = KQCreateSqlScriptPrimaryKey(&whole, &keyName, &error, &whole, newName);
    if (!error.isEmpty())
        return fail(error);
    QStringList leftOut;
    const QString indexes =
        KQCreateSqlScriptIndexes(&whole, keyName, &error, &whole, newName, &leftOut);
    if (!error.isEmpty())
        return fail(error);
    // An index that cannot be written stops the rename here, before the old table could be dropped
    // and the index lost with it.
    if (!leftOut.isEmpty())
        return fail(QStringLiteral("Table '%1' cannot be made again under a new name: its "
                                   "indexes %2 cannot be written. Nothing was changed.")
                        .arg(oldName, leftOut.join(QStringLiteral(", "))));
    KQColumnArray columns;
    // No columns counts as a failed read; going on would build an INSERT with an empty column
    // list.
    if (!KQGetOrigColumns(connection, oldName, &columns) || columns.GetOrigCount() == 0)
        return fail(QStringLiteral("The columns of table '%1' could not be read. Nothing was "
                                   "changed.")
                        .arg(oldName));
    QStringList names;
    for (int i = 0; i < columns.GetOrigCount(); ++i)
        names << KQQuoteColumnName(connection, columns.GetOrigAt(i)->columnName);
    const QString list = names.join(QStringLiteral(", "));

    const QString oldTable = KQGetQualifiedName(connection, oldName, 1);
    const QString newTable = KQGetQualifiedName(connection, newName, 1);
    // With columns id and n this gives INSERT INTO new (id, n) SELECT id, n FROM old, with the
    // names quoted. The multi-argument arg() fills all places in one pass, so a "%1" inside a
    // column name is not replaced. PostgreSQL needs OVERRIDING SYSTEM VALUE to accept explicit
    // values for GENERATED ALWAYS identity columns.
    const QString copy =
        QStringLiteral("INSERT INTO %1 (%2)%3 SELECT %2 FROM %4")
            .arg(newTable, list,
                 connection->m_dbType == KQ_DB_POSTGRESQL ? QStringLiteral(" OVERRIDING SYSTEM VALUE")
                                                          : QString(),
                 oldTable);

    const bool inTransaction = connection->BeginTrans() == 1;
    // Says in advance that a rollback would take back the DDL too, not that one has happened.
    // Where it is false, the catch block has to clean up by hand.
    const bool undone = inTransaction && KQDdlIsTransactional(connection->m_dbType);
    // Where DDL commits on its own and index names belong to their table (MySQL/MariaDB), the
    // key and indexes are made on the new table before the old one goes.
    const bool keysFirst = !undone && connection->m_dbType == KQ_DB_MYSQL;
    // Each flag is set right after its step returns, so a step that throws leaves its own flag
    // false.
    Progress done;
    try {
        connection->ExecuteSQL(create);
        done.created = true;
        if (Hooks().afterCreate)
            Hooks().afterCreate(connection, newTable);
        if (keysFirst) {
            KQExecuteScript(connection, key);
            done.keyMade = true;
            KQExecuteScript(connection, indexes);
            done.indexesMade = true;
        }
        connection->ExecuteSQL(copy);
        done.copied = true;
        if (Hooks().afterCopy)
            Hooks().afterCopy(connection, newTable);
        QString countError;
        const std::optional<std::int64_t> before = CountRows(connection, oldTable, &countError);
        const std::optional<std::int64_t> after = CountRows(connection, newTable, &countError);
        // This check must stay ahead of the DROP. With 100 rows before and 99 after it throws
        // while the old table still exists. In the message, -1 stands for a count that came back
        // without a value.
        if (before != after)
            throw std::runtime_error(
                QStringLiteral("The new table '%1' holds %2 rows, table '%3' %4.")
                    .arg(newName)
                    .arg(after.value_or(-1))
                    .arg(oldName)
                    .arg(before.value_or(-1))
                    .toStdString());
        connection->ExecuteSQL(QStringLiteral("DROP TABLE ") + oldTable);
        done.droppedOld = true;
        if (!keysFirst) {
            KQExecuteScript(connection, key);
            done.keyMade = true;
            KQExecuteScript(connection, indexes);
            done.indexesMade = true;
        }
        // A failed commit is thrown so that it goes through the same cleanup and reporting as a
        // failed statement.
        if (inTransaction && !connection->CommitTrans())
            throw std::runtime_error(QStringLiteral("The rename could not be committed. %1")
                                         .arg(KQGetOdbcErrorText(nullptr, connection))
                                         .toStdString());
    } catch (const std::exception& e) {
        // DbError carries a state and message to format. The other exceptions thrown above hold
        // text from toStdString(), which is UTF-8, hence fromUtf8.
        const auto* db = dynamic_cast<const odbc::DbError*>(&e);
        QString text = db ? ErrorOf(*db) : QString::fromUtf8(e.what());
        // "Rolled back" only where the server undid it.
        const bool rolledBack =
            inTransaction && connection->RollbackWork() == KQRollback::Undone;
        if (undone && rolledBack) {
            text += QStringLiteral("\r\nThe rename was rolled back; table '%1' is unchanged.")
                        .arg(oldName);
            return fail(text);
        }
        // Also reached when the DBMS can undo DDL but the rollback did not report Undone.
        if (!done.droppedOld) {
            // Only the table this run created goes again, by its qualified name.
            QString dropError;
            if (!done.created) {
                text += QStringLiteral("\r\nTable '%1' is unchanged.").arg(oldName);
            } else if (connection->ExecDirect(QStringLiteral("DROP TABLE ") + newTable,
                                              &dropError) == 1) {
                text += QStringLiteral("\r\nTable '%1' is unchanged; the new table '%2' was "
                                       "dropped again.")
                            .arg(oldName, newName);
            } else {
                text += QStringLiteral("\r\nTable '%1' is unchanged; the new table '%2' could "
                                       "not be dropped again (%3).")
                            .arg(oldName, newName, dropError);
            }
            return fail(text);
        }
        QStringList missing;
        // An empty script means there was no key to make, so nothing is reported missing. If both
        // scripts had content and neither finished, the text ends ", which lacks its primary key
        // and some of its indexes."
        if (!done.keyMade && !key.trimmed().isEmpty())
            missing << QStringLiteral("its primary key");
        if (!done.indexesMade && !indexes.trimmed().isEmpty())
            missing << QStringLiteral("some of its indexes");
        text += QStringLiteral("\r\nTable '%1' was dropped; its rows are in the new table '%2'")
                    .arg(oldName, newName);
        text += missing.isEmpty()
                    ? QStringLiteral(".")
                    : QStringLiteral(", which lacks %1.").arg(missing.join(QStringLiteral(" and ")));
        return fail(text);
    }
    if (errorText)
        errorText->clear();
    return 1;
}

} // namespace

void KQExecuteScript(KQConnection* connection, const QString& script)
{
    if (!connection || script.trimmed().isEmpty())
        return;
    for (const QString& statement : KQSplitSqlScript(script, connection->SqlDialect())) {
        // "CREATE INDEX i ON t (c);" is sent without its semicolon, and a piece made up only of
        // semicolons becomes empty and is skipped.
        QString text = statement.trimmed();
        // The splitter keeps each statement's ";"; the drivers take the statement without it.
        while (text.endsWith(QLatin1Char(';')))
            text.chop(1);
        if (!text.trimmed().isEmpty())
            connection->ExecuteSQL(text);
    }
}

QString KQNativeRenameSql(const KQConnection* connection, const QString& table,
                          const QString& newName)
{
    if (!connection)
        return {};
    // The new name is quoted but not qualified, because RENAME TO in PostgreSQL and Oracle, like
    // DB2's RENAME TABLE, takes no schema on the target.
    const QString quotedNew = KQQuoteColumnName(connection, newName);
    switch (connection->m_dbType) {
    case KQ_DB_SQLITE:
    case KQ_DB_POSTGRESQL:
    case KQ_DB_ORACLE:
        return QStringLiteral("ALTER TABLE %1 RENAME TO %2")
            .arg(KQGetQualifiedName(connection, table, 1), quotedNew);
    case KQ_DB_MYSQL:
        // A bare new name would move the table into the session's database.
        return QStringLiteral("ALTER TABLE %1 RENAME TO %2")
            .arg(KQGetQualifiedName(connection, table, 1),
                 KQGetQualifiedName(connection, newName, 1));
    case KQ_DB_SQLSERVER: {
        // sp_rename takes both names as string arguments; the N prefix makes them Unicode
        // literals. The new name goes in without identifier quotes, since sp_rename would make
        // them part of the name.
        auto literal = [connection](const QString& text) {
            return QLatin1Char('N') + KQSqlStringLiteral(*connection, text);
        };
        return QStringLiteral("EXEC sp_rename %1, %2")
            .arg(literal(KQGetQualifiedName(connection, table, 0)), literal(newName));
    }
    case KQ_DB_DB2:
        return QStringLiteral("RENAME TABLE %1 TO %2")
            .arg(KQGetQualifiedName(connection, table, 1), quotedNew);
    // An empty result is the signal for KQRenameTable to re-create the table, so a newly supported
    // DBMS needs a case here to avoid that.
    default:
        return {};
    }
}

// The losses listed match what RenameByRecreation runs: only the create, key and index scripts and
// the row copy. Keep the two in step.
QString KQRenameByRecreationQuestion(const QString& table, const QString& newName)
{
    return QStringLiteral("Table '%1' cannot be renamed directly on this data source. Its rows "
                          "will be copied into a new table '%2' and '%1' will then be dropped. "
                          "Foreign keys, triggers, permissions and identity settings are not "
                          "carried over. Continue?")
        .arg(table, newName);
}

// Replaces the whole set: passing one with only afterCopy filled in also turns forceRecreation off
// and clears afterCreate.
void KQSetRenameTableHooks(const KQRenameTableHooks& hooks)
{
    Hooks() = hooks;
}

int KQRenameTable(KQTableInfo* table, const QString& newName, QString* errorText)
{
    if (!table || !table->m_connection || !table->m_connection->Database() ||
        !table->m_connection->IsOpen() || newName.isEmpty() || table->m_name.isEmpty())
        return 0;
    KQConnection* connection = table->m_connection;
    KQTrace("Rename table '%s' to '%s'\n", U8(table->m_name).constData(), U8(newName).constData());
    const QString sql = Hooks().forceRecreation
                            ? QString()
                            : KQNativeRenameSql(connection, table->m_name, newName);
    if (sql.isEmpty())
        return RenameByRecreation(table, newName, errorText);
    try {
        connection->ExecuteSQL(sql);
    } catch (const odbc::DbError& e) {
        if (errorText)
            *errorText = ErrorOf(e);
        KQTrace("~~~~~~Connection %s Error '%s' SQL '%s'\n",
                U8(connection->m_databaseName).constData(), U8(ErrorOf(e)).constData(),
                U8(sql).constData());
        return 0;
    }
    if (errorText)
        errorText->clear();
    return 1;
}

// For a definition such as SELECT c.id AS cid FROM cust c, the column cid leads to id here and to
// cust in KQGetVirtualColumnRealTable. Change the fallbacks of the two functions together, or a
// caller may pair a real column with the wrong table.
QString KQGetVirtualColumnRealName(const KQTableInfo* table, const QString& tableName,
                                   const QString& columnName)
{
    if (!table || !table->m_connection || tableName.isEmpty() || columnName.isEmpty() ||
        !KQIsVirtualKind(table->GetKind()))
        return columnName;
    const QString definition = KQGetConSettingString(
        kqcon::CustomTableSection(table->m_connection->m_dataSourceName), tableName, QString(), 0);
    if (definition.isEmpty())
        return columnName;
    const KQSelectParser parser(definition);
    const int index = parser.IndexOfColumn(columnName);
    if (index < 0)
        return columnName;
    const QString name = parser.GetColumns().at(index).GetName();
    return name.isEmpty() ? columnName : name;
}

QString KQGetVirtualColumnRealTable(const KQTableInfo* table, const QString& tableName,
                                    const QString& columnName)
{
    if (!table || !table->m_connection || tableName.isEmpty() || columnName.isEmpty() ||
        !KQIsVirtualKind(table->GetKind()))
        return tableName;
    const QString definition = KQGetConSettingString(
        kqcon::CustomTableSection(table->m_connection->m_dataSourceName), tableName, QString(), 0);
    if (definition.isEmpty())
        return tableName;
    const KQSelectParser parser(definition);
    const int index = parser.IndexOfColumn(columnName);
    if (index < 0)
        return tableName;
    const KQSelectColumn& column = parser.GetColumns().at(index);
    // The name lookup returns columnName in this case, so the virtual table's own name is the one
    // that belongs with it.
    if (column.GetName().isEmpty())
        return tableName;
    KQSelectTable from;
    // From here on the real column name is known, so an unresolved table gives an empty result;
    // tableName would pair that column with the virtual table.
    if (!parser.ResolveTable(column, &from))
        return {};
    // The connection's own schema (SQLite's is "main") names the table the lookup finds.
    const QString schema = from.GetSchema();
    QString own = KQGetQualifier(table->m_connection);
    if (own.isEmpty() && table->m_connection && table->m_connection->m_dbType == KQ_DB_SQLITE)
        own = QStringLiteral("main");
    // An unqualified table is accepted. On SQLite with no qualifier, "MAIN" matches "main", while
    // "other" gives an empty result. On another DBMS with an empty qualifier, any named schema
    // counts as a different one.
    if (!schema.isEmpty() && schema.compare(own, Qt::CaseInsensitive) != 0)
        return {};
    return from.GetName();
}
