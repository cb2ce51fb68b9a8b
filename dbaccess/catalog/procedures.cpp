// The text of a stored procedure, read through the DBMS's catalog reader, or the DBMS's
// "SP_BODY" template for a DBMS without one.

#include "dbaccess/catalog/catalogutil.h"

#include "core/appcontext.h"
#include "dbaccess/dbms/catalogreader.h"
#include "dbaccess/names.h"
#include "dbaccess/schema/datarowitem.h"
#include "dbaccess/texthelpers.h"

using namespace kqcatalog;

// Appends the text of the procedure to item->m_body and returns 1, or returns 0 with a reason. A
// catalog reader that has procedures settles the call alone, so its failure is never retried
// through the template. The template way keeps its outcome in result and reason, and the steps
// after the try block turn these into the return value and *error.
int KQGetProcedureProperties(KQConnection* connection, const QString& name, KQProcedureItem* item,
                             QString* error)
{
    KQTrace("Select Store Procedure Properties: - '%s'\n", U8(name).constData());
    // These inputs end the call before any query. The caller's *error is not written here, so a 0
    // may come without a reason.
    if (Missing(connection) || name.isEmpty() || !item) {
        KQTrace("Select Store Procedure Properties Input Error: - connection - '%d', SP Name - "
                "'%s', SPProperties - '%d'\n",
                connection ? 1 : 0, U8(name).constData(), item ? 1 : 0);
        return 0;
    }
    // SQLite keeps no procedures: it goes the way of a DBMS without a template.
    const KQCatalogReader* reader = KQCatalogReaderOf(connection);
    // A reader that has no procedures is passed over, and the call goes on to the template below.
    if (reader && reader->HasProcedures()) {
        QString body;
        QString reason;
        // The text goes into a local first, so a failed read leaves the item as it was.
        if (!reader->ReadProcedureText(connection, KQGetQualifier(connection), name, &body,
                                       &reason)) {
            KQTrace("Select Store Procedure Properties ERROR: Error - '%s'\n",
                    U8(reason).constData());
        } else if (body.isEmpty()) {
            reason = QStringLiteral("Database Error: Store procedure %1 not found").arg(name);
            KQTrace("Select Store Procedure Properties: Error '%s'\n", U8(reason).constData());
        } else {
            // Appended, not assigned: text the item already holds stays in front of the new text.
            item->m_body += body;
            return 1;
        }
        if (error)
            *error = reason;
        return 0;
    }
    // Starts as success; each failure below sets it to 0 along with a reason.
    int result = 1;
    QString reason;
    try {
        KQTrace("Get SQL Select for SP body: - DB Type'%d'\n", connection->m_dbType);
        QString sql = KQGetSqlTemplate(*connection, QStringLiteral("SP_BODY"),
                                       CatalogOf(connection), SchemaOf(connection, name), name);
        if (sql.isEmpty()) {
            reason = QStringLiteral(
                "Error: SQL for getting the store procedure properties is not found");
            KQTrace("%s\n", U8(reason).constData());
            result = 0;
        } else {
            KQTrace("Select SP Body '%s'\n", U8(name).constData());
            KQTrace("SQL Select SP Body '%s'\n", U8(sql).constData());
            odbc::Statement st(*connection->Database());
            // Without a statement there is no statement error to ask for, so the reason is taken
            // from the connection.
            if (!st.ok()) {
                reason = KQGetOdbcErrorText(nullptr, connection);
                KQTrace("Select Store Procedure Properties: Alloc Stmt ERROR: '%s'\n",
                        U8(reason).constData());
                result = 0;
            } else {
                sql = KQTrim(sql);
                SQLRETURN rc = st.execDirect(sql);
                if (!odbc::Succeeded(rc)) {
                    reason = ErrorText(st, connection);
                    KQTrace("Select Store Procedure Properties ERROR: Error - '%s' SQL - '%s'\n",
                            U8(reason).constData(), U8(sql).constData());
                    result = 0;
                } else {
                    // Every row's first column whole, joined in order without separators.
                    QString body;
                    // Rows holding "CREATE PROCEDURE p", null and " AS" give "CREATE PROCEDURE p
                    // AS".
                    for (;;) {
                        rc = st.fetch();
                        std::optional<QString> text;
                        // The column is read only after a good fetch, and both calls share rc, so
                        // a failure of either one ends up in the test below.
                        if (odbc::Succeeded(rc))
                            rc = st.getText(1, &text);
                        if (odbc::Succeeded(rc)) {
                            // A null column adds nothing, and the loop goes on to the next row.
                            body += text.value_or(QString());
                            continue;
                        }
                        // SQL_NO_DATA is the normal end of the rows; any other code here is an
                        // error.
                        if (rc != SQL_NO_DATA) {
                            reason = ErrorText(st, connection);
                            KQTrace("Fetch Store Procedure Properties ERROR: Error - '%s' SQL - "
                                    "'%s'\n",
                                    U8(reason).constData(), U8(sql).constData());
                            result = 0;
                        }
                        break;
                    }
                    // After a failed fetch the rows gathered so far are dropped, so the item never
                    // gets half a procedure.
                    if (result == 1)
                        item->m_body += body;
                }
            }
        }
    } catch (...) {
        reason = QStringLiteral("Select Store Procedure Exception");
        KQTrace("Select Store Procedure Properties: Exception\n");
        result = 0;
    }
    // A query that ran well but gave no text still has result 1 here; with nothing in the item it
    // becomes "not found".
    if (result == 1 && item->m_body.isEmpty()) {
        reason = QStringLiteral("Database Error: Store procedure %1 not found").arg(name);
        KQTrace("Select Store Procedure Properties: Error '%s'\n", U8(reason).constData());
        result = 0;
    }
    // On success reason is empty, so the caller's *error keeps its old value.
    if (!reason.isEmpty() && error)
        *error = reason;
    return result;
}
