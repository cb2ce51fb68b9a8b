/*
 * Makes, replaces or drops one index of a target table after the source's, for one row of a
 * comparison grid. PlanIndex reads the indexes of both tables, finds the pair by name and has the
 * target DBMS's rules write the statements. An index on expressions then has its create statement
 * exchanged, or the plan is refused if the target cannot hold it. KQSynchronizeIndexes runs the
 * finished plan and adds a notice when the target's DBMS shortens the new name.
 */
#include "sync/structure/structsyncparts.h"

#include "controls/recordgridmodel.h"
#include "core/appcontext.h"
#include "core/options/comparisonoptions.h"
#include "core/programinfo.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/dbmsrules.h"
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

#include <QRegularExpression>

using namespace kqstructsync;

namespace {

// An index's definition with the prefix lengths of its parts.
std::vector<KQIndexDefinition> ReadIndexes(KQTableInfo* table, QString* error)
{
    const RealTableReads reads(table->m_connection);
    KQIndexArray rows;
    KQIndexPartDetails details;
    QString text;
    if (!KQGetDeclaredIndexes(table->m_connection, table->m_name, &rows, &text) ||
        !KQReadIndexPartDetails(table->m_connection, table->m_name, &details, &text)) {
        *error = QStringLiteral("The indexes of table '%1' could not be read. %2")
                     .arg(table->m_name, text);
        // A table without indexes gives an empty list too, so callers have to look at the error
        // text, not at the list, to tell a failure.
        return {};
    }
    std::vector<KQIndexDefinition> indexes = KQIndexDefinitions(rows);
    for (KQIndexDefinition& index : indexes)
        for (KQIndexDefinition::Part& part : index.parts) {
            // The details are looked up by index and column, under the catalog's own name for the
            // index where it has one. If the entry for column title holds a prefix length of 20,
            // that part gets 20; a part without an entry keeps the value it had.
            const auto found = details.find(
                {index.catalogName.isEmpty() ? index.name : index.catalogName, part.column});
            if (found != details.end())
                part.prefixLength = found->second.prefixLength;
        }
    return indexes;
}

// The key parts of an index that are expressions, not a column (a name, quoted or not, with
// " DESC" after a descending one).
QStringList ExpressionParts(const KQExpressionIndex& index)
{
    // The pattern is anchored at both ends, so the whole part has to be a name. title, title DESC
    // and "my ""own"" col" match and count as columns; lower(title) does not and is returned as an
    // expression.
    static const QRegularExpression column(
        QStringLiteral("^(?:[A-Za-z_][A-Za-z0-9_$]*|\"(?:[^\"]|\"\")+\")(?: DESC)?$"));
    QStringList parts;
    for (const QString& part : index.parts)
        if (!column.match(part).hasMatch())
            parts << part;
    return parts;
}

// The source's index of the row's name made on the target in place of the target's of that
// name: created where the target has none, dropped where the source has none.
ObjectPlan PlanIndex(KQTableInfo* source, KQTableInfo* target, Change change,
                     const RowNames& rowNames)
{
    ObjectPlan plan;
    // plan.error doubles as the output of the reads, so it is tested after each one, before the
    // list is used.
    const std::vector<KQIndexDefinition> sourceIndexes = ReadIndexes(source, &plan.error);
    if (!plan.error.isEmpty())
        return plan;
    const std::vector<KQIndexDefinition> targetIndexes = ReadIndexes(target, &plan.error);
    if (!plan.error.isEmpty())
        return plan;
    const auto nameOf = [](const KQIndexDefinition& d) { return d.name; };
    // A Drop goes by the target's name, since the row stands for an index to be removed there;
    // otherwise the source's name is the one to be made. The target's index is sought under its
    // own name only for an Alter, where the two may differ.
    const QString name = change == Change::Drop ? rowNames.target : rowNames.source;
    const KQIndexDefinition* to = Named(sourceIndexes, name, nameOf);
    const KQIndexDefinition* from =
        Named(targetIndexes, change == Change::Alter ? rowNames.target : name, nameOf);
    // An Add may go on with from set: an index of that name already on the target is handed to the
    // rules to be replaced.
    if ((change != Change::Drop && !to) || (change != Change::Add && !from)) {
        plan.error = KQStatementNotBuiltText(name);
        return plan;
    }
    const KQDbmsRules& rules = KQRulesOf(DbTypeOf(target));
    const KQDdlNames names = KQDdlNamesOf(target);
    // Either pointer may be null: without from there is nothing to drop, without to nothing to
    // make.
    plan.statements = rules.RemakeIndexSql(names, from, to, &plan.error);
    // An empty list counts as failure even when the rules give no reason, and then the general
    // text is used. Past this point the list has at least one statement, which the removeLast
    // below relies on.
    if (plan.statements.isEmpty()) {
        if (plan.error.isEmpty())
            plan.error = KQStatementNotBuiltText(name);
        return plan;
    }
    // An index on expressions, as PostgreSQL prints it whole, is made so where it is taken, and
    // refused before the server is asked where it is not.
    if (to && (rules.WritesExpressionIndexes() ||
               KQRulesOf(DbTypeOf(source)).WritesExpressionIndexes())) {
        // Read from the source, whose index is the one being made. This is skipped for a drop and
        // where neither DBMS writes such indexes.
        std::vector<KQExpressionIndex> expressions;
        QString error;
        if (!KQReadExpressionIndexes(source->m_connection, source->m_name, &expressions, &error)) {
            plan.statements.clear();
            plan.error = QStringLiteral("The indexes of table '%1' could not be read. %2")
                             .arg(source->m_name, error);
            return plan;
        }
        for (const KQExpressionIndex& index : expressions) {
            if (index.name != to->name)
                continue;
            if (!rules.WritesExpressionIndexes()) {
                const QStringList parts = ExpressionParts(index);
                // Each part is a plain column, so the index is no obstacle and the statements
                // already written stand.
                if (parts.isEmpty())
                    continue;
                // Emptied so that the drop of the target's old index is not run without a new one
                // to follow.
                plan.statements.clear();
                plan.error = QStringLiteral("%1 cannot hold an index on expressions: index '%2' "
                                            "(%3) was not made, and the target was left as it "
                                            "was.")
                                 .arg(rules.Name(), to->name, parts.join(QStringLiteral(", ")));
                return plan;
            }
            // The create statement is expected last. A list of drop and create becomes the same
            // drop followed by the expression form, so the old index still goes first.
            plan.statements.removeLast();
            plan.statements << WithoutEnd(KQBuildExpressionIndexSql(names, index));
        }
    }
    if (from) {
        // With no index to replace, the rules write just the making of the old one. The first
        // statement is taken, and value(0) gives an empty string instead of failing if there is
        // none; an error text is not asked for.
        plan.restore = rules.RemakeIndexSql(names, nullptr, from, nullptr).value(0);
        // The plan is passed by address to be completed, with the name the target's catalog uses
        // for the old index where that differs from the one shown.
        WithDependents(target, from->catalogName.isEmpty() ? from->name : from->catalogName, &plan);
    }
    return plan;
}

} // namespace

KQStructSyncResult KQSynchronizeIndexes(KQTableInfo* source, KQTableInfo* target,
                                        const KQGridData* sourceList, const KQGridData* targetList,
                                        int row, int collectErrors, KQScriptSink* script)
{
    Q_UNUSED(collectErrors);
    if (auto r = Refused(source, target, sourceList, targetList, row))
        return *r;
    const Change change = ChangeOf(sourceList, targetList, row);
    // Kept in a variable because the source's name is needed again after the run, for the notice.
    const RowNames names = NamesOf(sourceList, targetList, row, 0);
    KQStructSyncResult r =
        RunPlan(PlanIndex(source, target, change, names), QStringLiteral("index"), target, script);
    // A name longer than the target's DBMS keeps is cut by its server: said, with the name made.
    const int targetType = DbTypeOf(target);
    // The target's type is passed for both sides, so the source's own limit on names plays no
    // part.
    const QString held = KQNameBothHold(targetType, targetType, names.source);
    // Said only after a successful run that made an index. With a limit of 63 bytes, a 70-byte
    // name no longer equals the held one and is reported, while a 20-byte name gives no notice.
    // The two names go into one arg call, so a "%4" inside the first is not taken for a place to
    // fill.
    if (r.result && change != Change::Drop && held != names.source)
        r.notice = QStringLiteral("%1 keeps names of at most %2 bytes: index '%3' was made as "
                                  "'%4'.")
                       .arg(KQRulesOf(targetType).Name())
                       .arg(KQRulesOf(targetType).NameBytes())
                       .arg(names.source, held);
    return r;
}
