/*
 * Copies one foreign key difference, marked on a row of two compared lists, from the source table
 * to the target. KQSynchronizeForeignKeys first lets Refused answer for rows that cannot or need
 * not be changed, then has PlanForeignKey read both catalogs and build the statements, and RunPlan
 * runs them or writes them to the script. Planning changes nothing on the target, and a failure
 * there travels in the plan's error.
 */
#include "sync/structsyncparts.h"

#include "controls/recordgridmodel.h"
#include "core/appcontext.h"
#include "core/options/comparisonoptions.h"
#include "core/programinfo.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/datarowitem.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "sync/ddl/ddlcatalog.h"
#include "sync/ddl/ddlscript.h"
#include "sync/migration.h"
#include "sync/renametable.h"
#include "sync/rowsync.h"

#include <algorithm>

using namespace kqstructsync;

namespace {

// The source's foreign key of the row's name made on the target in place of the target's of
// that name.
ObjectPlan PlanForeignKey(KQTableInfo* source, KQTableInfo* target, Change change,
                          const RowNames& rowNames, const KQComparisonOptions& options)
{
    ObjectPlan plan;
    // Index 0 is the source and 1 the target, here and in the loop below.
    KQForeignKeyArray keys[2];
    KQIndexArray targetIndexes;
    for (int side = 0; side < 2; ++side) {
        KQTableInfo* table = side ? target : source;
        // Lives for one pass, so the connection gets its own object kind back before the other
        // side is read, and also on the early return.
        const RealTableReads reads(table->m_connection);
        QString error;
        if (!KQGetForeignKeyProperties(table->m_connection, table->m_name, &keys[side], &error) ||
            (side == 1 && !KQGetIndexProperties(table->m_connection, table->m_name, &targetIndexes,
                                                0, &error))) {
            plan.error = QStringLiteral("The foreign keys of table '%1' could not be read. %2")
                             .arg(table->m_name, error);
            return plan;
        }
    }
    // An empty name, as a placeholder row gives, never matches; other names must match exactly,
    // case included.
    auto has = [](const KQForeignKeyArray& rows, const QString& name) {
        return !name.isEmpty() && std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
            return row->m_fkName == name;
        });
    };
    const QString name = change == Change::Drop ? rowNames.target : rowNames.source;
    // An altered key may have another name on the target, so the drop goes by the target's row.
    // For an added key the source's name is looked up on the target too, and a key found there is
    // replaced.
    const QString fromName = change == Change::Alter ? rowNames.target : name;
    const bool to = has(keys[0], name);
    const bool from = has(keys[1], fromName);
    // Add needs the source's key, Drop the target's, and Alter both; a list that no longer fits
    // the catalog ends here.
    if ((change != Change::Drop && !to) || (change != Change::Add && !from)) {
        plan.error = KQStatementNotBuiltText(name);
        return plan;
    }
    const KQDdlNames names = KQDdlNamesOf(target);
    if (from) {
        const bool ownIndex =
            std::any_of(targetIndexes.begin(), targetIndexes.end(),
                        [&](const auto& row) { return row->m_indexName == fromName; });
        plan.statements << KQRulesOf(DbTypeOf(target)).DropForeignKeySql(names, fromName, ownIndex);
        // Built from the target's key as read before the drop, so that RunPlan can make it again
        // if the add fails and a rollback does not undo the drop.
        plan.restore = WithoutEnd(KQBuildAddForeignKeySql(names, keys[1], fromName, options));
    }
    if (to) {
        const QString add = WithoutEnd(KQBuildAddForeignKeySql(names, keys[0], name, options));
        // The drop may already be in the plan; it must not run without the key that replaces it.
        if (add.isEmpty()) {
            plan.statements.clear();
            plan.error = KQStatementNotBuiltText(name);
            return plan;
        }
        plan.statements << add;
    }
    return plan;
}

} // namespace

KQStructSyncResult KQSynchronizeForeignKeys(KQTableInfo* source, KQTableInfo* target,
                                            const KQGridData* sourceList,
                                            const KQGridData* targetList, int row,
                                            int collectErrors, KQScriptSink* script,
                                            const KQComparisonOptions& options)
{
    Q_UNUSED(collectErrors);
    if (auto r = Refused(source, target, sourceList, targetList, row, true,
                         QStringLiteral("foreign key")))
        return *r;
    // Read only after Refused has checked the lists and the row.
    const Change change = ChangeOf(sourceList, targetList, row);
    return RunPlan(
        PlanForeignKey(source, target, change, NamesOf(sourceList, targetList, row, 0), options),
        QStringLiteral("foreign key"), target, script);
}
