/*
 * Brings the primary key of a target table into line with the source's, for one row of a
 * comparison between them. Both keys are read and compared by columns and name, and equal ones
 * give an empty plan. Otherwise the plan holds the statements with one that puts the old key back,
 * for RunPlan, or, where the target's DBMS rebuilds tables for keys, the new key goes to
 * RebuildTable in a TableKeys. Planning errors travel in the plan and so reach RunPlan as well.
 */
#include "sync/structure/structsyncparts.h"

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
#include "sync/structure/ddl/ddlcatalog.h"
#include "sync/structure/ddl/ddlscript.h"
#include "sync/migration/migration.h"
#include "sync/structure/renametable.h"
#include "sync/rows/rowsync.h"

using namespace kqstructsync;

namespace {

// The key of the source made on the target in place of the target's.
// Where the target's DBMS makes the table again for it, rebuild receives the key instead.
ObjectPlan PlanPrimaryKey(KQTableInfo* source, KQTableInfo* target, Change change,
                          const RowNames& rowNames, TableKeys* rebuild)
{
    ObjectPlan plan;
    KQPrimaryKeyArray keys[2];
    QString error;
    for (int side = 0; side < 2; ++side) {
        KQTableInfo* table = side ? target : source;
        const RealTableReads reads(table->m_connection);
        if (!KQGetDeclaredPrimaryKey(table->m_connection, table->m_name, &keys[side], &error)) {
            plan.error = QStringLiteral("The primary key of table '%1' could not be read. %2")
                             .arg(table->m_name, error);
            return plan;
        }
    }
    // An added key must exist on the source; for other changes the target must have one to
    // replace. An empty source key passes in that second case and leaves the new column list
    // empty.
    if ((change == Change::Add && keys[0].IsEmpty()) ||
        (change != Change::Add && keys[1].IsEmpty())) {
        plan.error =
            KQStatementNotBuiltText(change == Change::Add ? rowNames.source : rowNames.target);
        return plan;
    }
    QStringList to;
    QStringList from;
    for (const auto& row : keys[0])
        to << row->m_columnName;
    for (const auto& row : keys[1])
        from << row->m_columnName;
    const QString fromName = keys[1].IsEmpty() ? QString() : keys[1].GetAt(0)->m_pkName;
    // The source's name where its DBMS keeps the name a key was given; else the target's own.
    QString toName = keys[0].IsEmpty() ? QString() : keys[0].GetAt(0)->m_pkName;
    if (KQRulesOf(DbTypeOf(source)).FixesKeyName())
        toName.clear();
    // The lists compare in key order, so (a, b) against (b, a) counts as a change although the
    // columns are the same.
    if (to == from && KQKeyNamesAlike(DbTypeOf(source), source->m_name, toName, DbTypeOf(target),
                                      target->m_name, fromName, true))
        return plan; // the target's key is the source's already
    if (rebuild) {
        rebuild->changesKey = true;
        rebuild->keyColumns = to;
        // RebuildTable words its failure text by this: with no earlier key it does not say that a
        // previous one was kept.
        rebuild->added = from.isEmpty();
        return plan;
    }
    const KQDbmsRules& rules = KQRulesOf(DbTypeOf(target));
    const KQDdlNames names = KQDdlNamesOf(target);
    plan.statements = rules.RemakeKeySql(names, !from.isEmpty(), fromName, to, toName);
    if (!from.isEmpty()) {
        // Built with no key to drop, so that it only makes the old columns and name again;
        // value(0) gives an empty text if the list is empty.
        plan.restore = rules.RemakeKeySql(names, false, QString(), from, fromName).value(0);
        if (!WithDependents(target, fromName, &plan))
            return plan;
    }
    return plan;
}

} // namespace

KQStructSyncResult KQSynchronizePrimaryKey(KQTableInfo* source, KQTableInfo* target,
                                           const KQGridData* sourceList,
                                           const KQGridData* targetList, int row, int collectErrors,
                                           KQScriptSink* script)
{
    Q_UNUSED(collectErrors);
    if (auto r = Refused(source, target, sourceList, targetList, row))
        return *r;
    const Change change = ChangeOf(sourceList, targetList, row);
    const QString what = QStringLiteral("primary key");
    TableKeys keys;
    const bool rebuilds = KQRulesOf(DbTypeOf(target)).RebuildsTableForKeys();
    const ObjectPlan plan =
        PlanPrimaryKey(source, target, change, NamesOf(sourceList, targetList, row, 1),
                       rebuilds ? &keys : nullptr);
    // changesKey stays false when the keys already match or planning failed, so a table is not
    // rebuilt for nothing.
    if (plan.error.isEmpty() && keys.changesKey)
        return RebuildTable(target, keys, what, script);
    return RunPlan(plan, what, target, script);
}
