/*
 * Brings one foreign key of a target table into line with the source's, for one row of a
 * comparison grid. The row gives the kind of change and the key's names, and PlanForeignKey reads
 * both tables' keys and turns these into either DDL statements or a full new set of keys. Which
 * one it is depends on whether the target's DBMS has to make the table again to change a key:
 * RunPlan takes the statements, RebuildTable takes the set. Errors found while planning travel in
 * the plan and also end in RunPlan.
 */
#include "sync/structure/structsyncparts.h"

#include "controls/recordgridmodel.h"
#include "core/appcontext.h"
#include "core/options/comparisonoptions.h"
#include "core/programinfo.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/catalogreader.h"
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

#include <algorithm>

using namespace kqstructsync;

namespace {

// The foreign keys of the target with the target's of the row's name left out and the source's
// of the row's name put in; every other key stays as it is, under its name (SQLite's catalog
// knows a key by its CONSTRAINT name or by what it is, never by its place).
void RebuiltForeignKeys(const KQTableInfo* source, const KQTableInfo* target,
                        const KQForeignKeyArray& sourceKeys, const KQForeignKeyArray& targetKeys,
                        const QString& name, const QString& fromName, bool to,
                        const KQComparisonOptions& options, TableKeys* rebuild)
{
    // An empty fromName means the target has no key to replace, so its rows are kept as they are.
    // A key over several columns has one row per column, and the name test leaves out its rows
    // together.
    for (const auto& row : targetKeys)
        if (fromName.isEmpty() || row->m_fkName != fromName)
            rebuild->foreignKeys.AddForeignKey(row.get());
    std::vector<KQForeignKeyItem> added;
    QStringList columns;
    QStringList parentColumns;
    QString sourceParent;
    for (const auto& row : sourceKeys) {
        // With to false nothing is added, which leaves a plain drop: the new set is the target's
        // keys less the one named.
        if (!to || row->m_fkName != name)
            continue;
        KQForeignKeyItem item;
        item.Assign(row.get());
        // Taken before m_pkTable is changed below, because the test for a made-up name needs the
        // parent as the source's catalog knows it.
        sourceParent = row->m_pkTable;
        // On the target's table, a reference to its own table kept so, its rules as the options
        // carry them.
        item.m_fkTable = target->m_name;
        // With source "orders" and target "orders_copy", a key from orders to orders is made from
        // orders_copy to orders_copy, while a key to "customers" keeps its parent.
        if (item.m_pkTable == source->m_name)
            item.m_pkTable = target->m_name;
        // A rule the options leave out is cleared, so the key is made without it instead of
        // quietly taking over the source's.
        if (!options.ForeignKeyFlags.nUpdateRule)
            item.m_updateRule.clear();
        if (!options.ForeignKeyFlags.nDeleteRule)
            item.m_deleteRule.clear();
        columns << item.m_fkColumn;
        parentColumns << item.m_pkColumn;
        added.push_back(item);
    }
    // The rows are gathered first and named afterwards, since a made-up name is built from the
    // complete column lists. A key on (a, b) to (x, y) arrives as two rows but needs one name made
    // from both pairs.
    if (!added.empty()) {
        // A name the source's catalog made up is made up for the target's table as its catalog
        // will read it; a name of the user's stays.
        QString addedName = name;
        if (DbTypeOf(source) == KQ_DB_SQLITE &&
            KQSqliteForeignKeyNameMadeUp(name, source->m_name, sourceParent))
            addedName = KQSqliteForeignKeyName(target->m_name, added.front().m_pkTable, columns,
                                               parentColumns);
        for (KQForeignKeyItem& item : added) {
            item.m_fkName = addedName;
            rebuild->foreignKeys.AddForeignKey(&item);
        }
        // Listed once per key, not once per row, and under the name the key really gets, which may
        // differ from the row's.
        rebuild->newForeignKeys << addedName;
    }
    // Set for a drop as well, where no new key is listed; KQSynchronizeForeignKeys chooses the
    // rebuild by this flag.
    rebuild->changesForeignKeys = true;
}

// The source's foreign key of the row's name made on the target in place of the target's of
// that name; where the target's DBMS makes the table again for it, rebuild receives the keys
// instead.
ObjectPlan PlanForeignKey(KQTableInfo* source, KQTableInfo* target, Change change,
                          const RowNames& rowNames, const KQComparisonOptions& options,
                          TableKeys* rebuild)
{
    ObjectPlan plan;
    KQForeignKeyArray keys[2];
    KQIndexArray targetIndexes;
    // Side 0 is the source and side 1 the target. Indexes are read for the target alone, because
    // they matter just for the statement that drops its key.
    for (int side = 0; side < 2; ++side) {
        KQTableInfo* table = side ? target : source;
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
    // An empty name counts as not found, so a row without a name on the side that needs one ends
    // in the error below.
    auto has = [](const KQForeignKeyArray& rows, const QString& name) {
        return !name.isEmpty() && std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
            return row->m_fkName == name;
        });
    };
    // The two names differ only for an Alter. If the source's fk_a is paired with the target's
    // fk_b, name is fk_a and fromName is fk_b: fk_b is dropped and fk_a is made.
    const QString name = change == Change::Drop ? rowNames.target : rowNames.source;
    const QString fromName = change == Change::Alter ? rowNames.target : name;
    const bool to = has(keys[0], name);
    const bool from = has(keys[1], fromName);
    // An Add needs the source's key, a Drop the target's, an Alter both. An Add whose name the
    // target already has passes this test, and the key found there is replaced. From here on to
    // and from decide what is done, not change.
    if ((change != Change::Drop && !to) || (change != Change::Add && !from)) {
        plan.error = KQStatementNotBuiltText(name);
        return plan;
    }
    // The plan goes back with neither statements nor error here; the result is in rebuild.
    if (rebuild) {
        RebuiltForeignKeys(source, target, keys[0], keys[1], name, from ? fromName : QString(), to,
                           options, rebuild);
        rebuild->added = !from;
        return plan;
    }
    const KQDdlNames names = KQDdlNamesOf(target);
    if (from) {
        // Tells the DBMS's rules whether the target has an index of the key's own name, so that
        // the drop can be written with that in mind.
        const bool ownIndex =
            std::any_of(targetIndexes.begin(), targetIndexes.end(),
                        [&](const auto& row) { return row->m_indexName == fromName; });
        plan.statements << KQRulesOf(DbTypeOf(target)).DropForeignKeySql(names, fromName, ownIndex);
        // Built from the target's rows as read before any change, so it describes the old key even
        // when the new one has the same name.
        plan.restore = WithoutEnd(KQBuildAddForeignKeySql(names, keys[1], fromName, options));
    }
    if (to) {
        // What only PostgreSQL writes in a key's statement.
        const auto key = std::find_if(keys[0].begin(), keys[0].end(),
                                      [&](const auto& row) { return row->m_fkName == name; });
        QStringList unheld;
        // Here to is true, and has() used the same comparison on the same rows, so key points at a
        // row and can be dereferenced.
        if (names.dbType != KQ_DB_POSTGRESQL) {
            if (!(*key)->m_deferrable.isEmpty())
                unheld << (*key)->m_deferrable;
            if (!(*key)->m_match.isEmpty())
                unheld << QStringLiteral("MATCH ") + (*key)->m_match;
            // A delete rule "set null" with the column list "a" is reported as "ON DELETE SET NULL
            // (a)".
            if (!(*key)->m_deleteColumns.isEmpty())
                unheld << QStringLiteral("ON DELETE %1 (%2)")
                              .arg((*key)->m_deleteRule.toUpper(), (*key)->m_deleteColumns);
        }
        // The drop may already be in the list. Clearing it keeps the old key from being removed
        // when its replacement cannot be made.
        if (!unheld.isEmpty()) {
            plan.statements.clear();
            plan.error = QStringLiteral("%1 cannot hold %2 of foreign key '%3': the key was not "
                                        "made, and the target was left as it was.")
                             .arg(KQRulesOf(DbTypeOf(target)).Name(),
                                  unheld.join(QStringLiteral(", ")), name);
            return plan;
        }
        const QString add = WithoutEnd(KQBuildAddForeignKeySql(names, keys[0], name, options));
        // An empty text means no statement could be built, and the drop is taken back for the same
        // reason as above.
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
    // Comes before the lists are read for the row; a refusal is returned as it is and nothing is
    // planned.
    if (auto r = Refused(source, target, sourceList, targetList, row))
        return *r;
    const Change change = ChangeOf(sourceList, targetList, row);
    const QString what = QStringLiteral("foreign key");
    TableKeys keys;
    const bool rebuilds = KQRulesOf(DbTypeOf(target)).RebuildsTableForKeys();
    const ObjectPlan plan =
        PlanForeignKey(source, target, change, NamesOf(sourceList, targetList, row, 0), options,
                       rebuilds ? &keys : nullptr);
    // A failed plan goes to RunPlan even where the DBMS rebuilds tables, so the table is not made
    // again from a set of keys that was never filled.
    if (plan.error.isEmpty() && keys.changesForeignKeys)
        return RebuildTable(target, keys, what, script);
    return RunPlan(plan, what, target, script);
}
