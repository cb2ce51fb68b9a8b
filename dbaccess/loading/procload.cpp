// Stored procedures and virtual tables: staged and straight into the tree, and the virtual
// table placeholder.

#include "dbaccess/loading/loadutil.h"

#include "core/appcontext.h"
#include "core/settings/settings.h"
#include "core/sqltext/selectparser.h"
#include "dbaccess/conditions/conditionnode.h"
#include "dbaccess/connection.h"
#include "dbaccess/connectionsettingnames.h"
#include "dbaccess/dbms/catalogreader.h"
#include "dbaccess/texthelpers.h"
#include "dbaccess/tree/treehelpers.h"

#include <functional>

using namespace kqcatalog;
using namespace kqloading;

namespace {

// The progress range a procedure group announces (not the real count).
constexpr int kProcedureRange = 500;

// Both flags can be set together: a catalog read that fails because of a stop sets error and
// stopped, while a stop between fetched rows sets stopped alone. A caller that passes a stop must
// therefore look at both.
struct ProcedureRead
{
    int added = 0;
    bool error = false;
    bool stopped = false;
};

// Lists the procedures of the schema and hands each counted name to add: through the DBMS's
// catalog reader where it has one (every name exact, no stored template asked), else the
// DBMS's "SP_NAMES" template when the store has one, else through SQLProcedures (with
// askSupport only when the driver reports the function; without, after the trace "Select SP -
// is empty").
ProcedureRead ReadProcedures(KQConnection* connection, const QString& schema, bool askSupport,
                             KQConnectionLoadProgress* progress, KQLoadStop* stop,
                             const std::function<void(const QString&)>& add)
{
    ProcedureRead read;
    // This route collects the whole list before it hands out the first name, so a failed read adds
    // nothing. The statement route below adds names while it fetches and can fail with some
    // already added.
    if (const KQCatalogReader* reader = KQCatalogReaderOf(connection)) {
        QStringList names;
        QString error;
        KQTrace("Select SP - from the catalog of database type '%d'\n", connection->m_dbType);
        if (!reader->ReadProcedures(connection, schema, &names, &error, stop)) {
            // A stop also makes the read return false. It is asked for here so that a stop is not
            // traced as an error, though read.error is set in both cases.
            read.stopped = Stopped(stop);
            if (!read.stopped)
                KQTrace("ERROR Load Store procedures names ERROR - '%s'\n", U8(error).constData());
            read.error = true;
            return read;
        }
        if (progress)
            progress->SetStoreProcCount(kProcedureRange);
        for (const QString& name : names) {
            add(name);
            ++read.added;
            if (progress)
                progress->StepConProgress();
        }
        return read;
    }
    // Database() is dereferenced without a test, so callers have to make sure it is not null
    // before they call; both loaders below do.
    odbc::Statement statement(*connection->Database());
    if (!statement.ok()) {
        const QString error = ErrorText(statement, connection);
        KQTrace("ERROR Load Store procedures names ERROR (Alloc Stmt) - '%s'\n",
                U8(error).constData());
        ShowError(error);
        read.error = true;
        return read;
    }
    KQTrace("Select SP - for '%d' database type\n", connection->m_dbType);
    QString sql = KQGetSqlTemplate(*connection, QStringLiteral("SP_NAMES"),
                                   connection->m_catalog, schema, QString());
    KQTrace("Select SP - '%s'\n", U8(sql).constData());
    const bool fromTemplate = !sql.isEmpty();
    bool executed = false;
    if (fromTemplate) {
        sql = KQTrim(sql);
        SQLRETURN rc;
        {
            // The inner braces end the scope as soon as the call returns, so it covers the
            // execution and not the fetching. rc is declared outside them to outlive it.
            KQLoadCallScope scope(stop, &statement);
            rc = statement.execDirect(sql);
        }
        executed = odbc::Succeeded(rc);
        if (!executed) {
            KQTrace("ERROR Select Store procedures names ERROR (binding) - '%s' SQL - '%s'\n",
                    U8(ErrorText(statement, connection)).constData(), U8(sql).constData());
            read.error = true;
        }
    } else {
        if (!askSupport)
            KQTrace("Select SP - is empty\n");
        // With askSupport set and a driver that lacks the function, nothing runs and error stays
        // false: the result is an empty list, not a failure.
        if (!askSupport || connection->HasFunction(SQL_API_SQLPROCEDURES)) {
            SQLRETURN rc;
            {
                KQLoadCallScope scope(stop, &statement);
                rc = statement.procedures(connection->m_catalog, schema, QString());
            }
            executed = odbc::Succeeded(rc);
            if (!executed) {
                KQTrace("ERROR Load Store procedures names ERROR (binding) - '%s'\n",
                        U8(ErrorText(statement, connection)).constData());
                read.error = true;
            }
        }
    }
    // The range is announced even when nothing was executed, ahead of the early return.
    if (progress)
        progress->SetStoreProcCount(kProcedureRange);
    if (!executed)
        return read;

    // The row's own catalog is read below but not compared, since an empty one is passed to
    // RowMatches. Only the schema takes part in the match.
    const KQCatalogTarget target{QString(), schema, QString()};
    for (;;) {
        // Every result other than success or SQL_NO_DATA leaves read3 false and ends the loop with
        // an error. Names handed to add before that stay there, so the caller has to discard them.
        const SQLRETURN rc = Fetch(statement, stop);
        if (rc == SQL_NO_DATA)
            break;
        QString rowSchema, name;
        std::int16_t type = SQL_PT_UNKNOWN;
        bool read3 = odbc::Succeeded(rc);
        if (read3 && !fromTemplate) {
            // SQLProcedures: schema, name and (column 8) the procedure type.
            QString catalog;
            RowReader row(statement, 8);
            bool typeNull = false;
            read3 = ReadTexts(statement, {1, 2, 3}, {&catalog, &rowSchema, &name}) &&
                    row.Int16(8, &type, &typeNull);
        } else if (read3) {
            // The procedure name must be the third column of a template's result. The first two
            // are read but not used.
            QString first, second;
            read3 = ReadTexts(statement, {1, 2, 3}, {&first, &second, &name});
        }
        if (!read3) {
            KQTrace("ERROR Load Store procedures names ERROR (binding) - '%s'\n",
                    U8(ErrorText(statement, connection)).constData());
            read.error = true;
            break;
        }
        // A template's rows all count; from SQLProcedures only procedures of the schema
        // (InterBase reports its procedures with the unknown type), functions are skipped.
        const bool counted =
            fromTemplate || (RowMatches(&target, QString(), rowSchema) &&
                             (type == SQL_PT_PROCEDURE ||
                              (type == SQL_PT_UNKNOWN && connection->m_dbType == KQ_DB_INTERBASE)));
        if (counted) {
            add(name);
            ++read.added;
            if (progress)
                progress->StepConProgress();
        }
        // The stop is tested after the row has been handled, so the current name is already added
        // and counted when the loop ends.
        if (Stopped(stop)) {
            KQTrace("Loading Store procedures names was stopped\n");
            read.stopped = true;
            break;
        }
    }
    return read;
}

} // namespace

// Returns 0 only for missing arguments or a stop requested before the start; a failed, empty or
// interrupted list still gives 1. The group may have been taken out of its parent by then, so
// callers must not use it after this call.
int KQLoadProcedureNodes(KQConnection* connection, KQConditionNode* group, const QString& schema,
                         KQConnectionLoadProgress* progress, KQLoadStop* stop)
{
    if (!connection || !group)
        return 0;
    if (Stopped(stop)) {
        KQTrace("Loading Store procedures names was stopped\n");
        return 0;
    }
    ProcedureRead read;
    if (connection->Database())
        read = ReadProcedures(connection, schema, true, progress, stop, [&](const QString& name) {
            AddNode(group, name, KQ_IMG_PROCEDURE, 0, kq::TVI_SORT);
        });
    else
        read.error = true;
    // A group without procedures, or one whose list failed or was stopped, is not shown.
    if (read.added == 0 || read.error || read.stopped) {
        // A group without a parent cannot be removed from anything, so it is merely emptied.
        if (KQConditionNode* parent = group->GetParent())
            parent->RemoveChild(group);
        else
            group->DeleteChildren();
    }
    // The announced range is a fixed 500, so the steps seldom fill it: 12 procedures make 12
    // steps. The jump to the end closes that gap, also after a failure.
    if (progress)
        progress->SetConProgressToEnd();
    return 1;
}

// Direct counterpart of KQLoadProcedureNodes. It passes no progress and no stop, so the listing
// runs to its end, and SQLProcedures is tried without asking the driver for support. An error
// gives 0, an empty list gives 1, and in both cases the group item is deleted, so the caller's
// pointer to it must not be used again.
int KQLoadProcedureTreeItems(KQConnection* connection, KQTreeModel* tree, KQTreeItem* group,
                             const QString& schema)
{
    if (!connection || !tree || !group)
        return 0;
    ProcedureRead read;
    if (connection->Database())
        read =
            ReadProcedures(connection, schema, false, nullptr, nullptr, [&](const QString& name) {
                KQTreeInsertItem(tree, name, KQ_TREE_DATA_OFFSET, KQ_IMG_PROCEDURE,
                                 KQ_IMG_PROCEDURE, group, kq::TVI_SORT);
            });
    else
        read.error = true;
    if (read.added == 0 || read.error) {
        KQTreeDeleteChildItems(group, tree);
        tree->DeleteItem(group);
    }
    return read.error ? 0 : 1;
}

// Builds the nodes from settings alone, without a query. Each entry in the data source's section
// maps a table name to a SELECT text, and the parsed columns of that text become the fields.
int KQLoadVirtualTableNodes(KQConnection* connection, KQConditionNode* group)
{
    if (!connection || !group)
        return 0;
    const QString section = kqcon::CustomTableSection(connection->m_dataSourceName);
    QStringList names;
    KQListConSettingNames(section, &names);
    for (const QString& name : names) {
        const QString statement = KQGetConSettingString(section, name, QString(), 0);
        if (statement.isEmpty())
            continue;
        const KQSelectParser parser(statement);
        // A statement in which the parser finds no columns gets no table node at all.
        if (parser.GetColumnCount() < 1)
            continue;
        KQConditionNode* table = AddNode(group, name, KQ_IMG_VIRTUALTABLE, 0, kq::TVI_SORT);
        int ordinal = 0;
        // The ordinal rises only for columns that have an alias, so the numbers have no gaps:
        // aliases A, none, B give A 1 and B 2. TVI_LAST keeps the fields in the order of the
        // SELECT, while the tables themselves are sorted.
        for (const KQSelectColumn& column : parser.GetColumns())
            if (!column.GetAlias().isEmpty())
                AddNode(table, column.GetAlias(), KQ_IMG_FIELD, ++ordinal, kq::TVI_LAST);
    }
    return 1;
}

// The direct load puts this single item under the group instead of reading the stored virtual
// tables as KQLoadVirtualTableNodes does.
int KQAddPlaceholderTreeItem(KQConnection* connection, KQTreeModel* tree, KQTreeItem* parent)
{
    if (!connection || !tree || !parent)
        return 0;
    KQTreeInsertItem(tree, KQ_VIRTUAL_TABLE_PLACEHOLDER, KQ_TREE_DATA_OFFSET, KQ_IMG_VIRTUALTABLE,
                     KQ_IMG_VIRTUALTABLE, parent, kq::TVI_SORT);
    return 1;
}
