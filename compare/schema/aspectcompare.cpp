/*
 * Compares two tables aspect by aspect (structure, primary key, indexes, foreign keys) and folds
 * each comparison into one integer answer. A silent comparison reads the left side and then the
 * right into a two-element array, posts a progress range, and walks both lists by position,
 * posting steps as it goes. The openers either hand the pair to the show service or call the
 * silent comparison with the current options. The pair runner calls the silent comparisons in turn
 * and stores their answers in the caller's job. Nothing is kept between calls, so progress and
 * stop are the only objects that link one comparison to the next.
 */
#include "compare/schema/aspectcompare.h"

#include "compare/merge/datacompare.h"
#include "compare/diffkind.h"
#include "compare/schema/layoutcompare.h"
#include "dbaccess/jobs/progress.h"
#include "compare/schema/schemareaders.h"
#include "compare/jobs/showservice.h"
#include "dbaccess/jobs/stop.h"
#include "core/appcontext.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/tableinfo.h"

#include <algorithm>

namespace {

// Owns the UTF-8 bytes whose constData() pointers go to KQTrace, so it has to stay alive until the
// finish line is written.
struct Names
{
    QByteArray left;
    QByteArray right;
};

Names NamesOf(const KQTableInfo& l, const KQTableInfo& r)
{
    return {l.m_name.toUtf8(), r.m_name.toUtf8()};
}

void Range(KQCompareProgress* progress, std::int64_t left, std::int64_t right)
{
    if (progress)
        progress->SetPogressRange(left, right);
}

// Side 0 steps the left bar and any other value the right one, matching the index order of the
// two-element arrays used throughout.
void Step(KQCompareProgress* progress, int side)
{
    if (!progress)
        return;
    if (side == 0)
        progress->PogressStepLeft(1);
    else
        progress->PogressStepRight(1);
}

bool Stopped(const KQCompareStop* stop)
{
    return stop && stop->requested();
}

// A table without a connection yields type 0, which the column comparison receives in place of a
// DBMS type. The table itself must not be null.
int DbTypeOf(const KQTableInfo* table)
{
    return table->m_connection ? table->m_connection->m_dbType : 0;
}

bool IsAccess(const KQTableInfo* table)
{
    return table->m_connection && table->m_connection->m_dbType == KQ_DB_ACCESS;
}

// Indexes and foreign keys of equal counts: both lists sorted by name under the case rule the
// names are matched with, then position by position.
template <class Array>
int CompareSortedByName(Array (&items)[2], bool caseSensitive, const KQComparisonOptions& options,
                        KQCompareProgress* progress, KQCompareStop* stop)
{
    // Both lists need the same case rule, or equal names could land at different positions. With
    // it, (ix_b, ix_a) and (ix_a, ix_b) both become (ix_a, ix_b) and pair correctly.
    items[0].SortByName(caseSensitive);
    items[1].SortByName(caseSensitive);
    // The left size serves for both sides, and items are dereferenced without a null test, so
    // callers must have ruled out unequal counts. Two empty lists skip the loop and answer 1.
    const int n = items[0].GetSize();
    Range(progress, n, n);
    int answer = 1;
    for (int i = 0; i < n; ++i) {
        Step(progress, 0);
        Step(progress, 1);
        // A difference does not end the loop: the remaining pairs are still visited, so the
        // progress runs to its full range unless a stop comes.
        if (items[0].GetAt(i)->IsEqual(items[1].GetAt(i), options) != 1)
            answer = 0;
        // With three equal pairs, a stop seen after the first gives -1, but one seen after the
        // third leaves 1, because every pair has been compared. A difference already found stays
        // 0.
        if (Stopped(stop)) {
            // Stopped before anything differed: the answer is not known.
            if (answer == 1 && i + 1 < n)
                answer = -1;
            break;
        }
    }
    return answer;
}

} // namespace

int KQCompareStructuresSilent(KQTableInfo* left, KQTableInfo* right,
                              const KQComparisonOptions& options, KQCompareProgress* progress,
                              KQCompareStop* stop)
{
    if (!left || !right)
        return 0;
    const Names names = NamesOf(*left, *right);
    KQTrace("<><><><><<><><><>Design Compare START Left Table '%s' Right Table '%s'\n",
            names.left.constData(), names.right.constData());
    const KQTableInfo* tables[2] = {left, right};
    KQColumnArray items[2];
    // The left side is read first, so when neither side can be read the exception names the left
    // one.
    KQReadSideColumns(*left, 0, KQ_COLUMNS_READ_ERROR, &items[0]);
    KQReadSideColumns(*right, 1, KQ_COLUMNS_READ_ERROR, &items[1]);
    // A virtual table takes its columns one after the other, whatever its field records say.
    bool allColumns[2];
    int steps[2];
    for (int s = 0; s < 2; ++s) {
        allColumns[s] = KQIsVirtualKind(tables[s]->GetKind());
        // Steps count positions to walk, not columns to compare: a table's disabled fields are
        // included in its field count, while a virtual table contributes its column items.
        steps[s] = allColumns[s] ? items[s].GetSize() : tables[s]->GetFieldCount();
    }
    Range(progress, steps[0], steps[1]);

    int answer = 1;
    // Each side has its own cursor into its column items, separate from the field position p,
    // because a disabled field takes up a position but consumes no item.
    int next[2] = {0, 0};
    const int n = std::max(steps[0], steps[1]);
    for (int p = 0; p < n; ++p) {
        const KQTableField* field[2] = {nullptr, nullptr};
        for (int s = 0; s < 2; ++s)
            if (!allColumns[s])
                field[s] = tables[s]->GetField(p);
        // A virtual side has no field record here by design, so only the other kind is tested.
        // With 3 fields against 4, position 3 finds no left field and the answer is 0.
        if ((!allColumns[0] && !field[0]) || (!allColumns[1] && !field[1])) {
            answer = 0;
            break;
        }
        const KQColumnItem* item[2] = {nullptr, nullptr};
        for (int s = 0; s < 2; ++s) {
            if (!allColumns[s] && !field[s]->enabled)
                continue;
            // For fields A, B (disabled) and C, the items are A and C: position 1 leaves the
            // cursor at 1, so position 2 fetches C. Past the end of the list the item is null, and
            // neither cursor nor progress moves.
            item[s] = items[s].GetAt(next[s]);
            if (item[s]) {
                ++next[s];
                Step(progress, s);
            }
        }
        // Nothing to compare when both sides are disabled or used up at this position.
        if (!item[0] && !item[1])
            continue;
        // A column on one side only, such as an enabled third field opposite a virtual table of
        // two columns, settles the answer, yet the walk goes on. A pair that is not alike ends it
        // instead.
        if (!item[0] || !item[1]) {
            answer = 0;
            continue;
        }
        if (item[0]->IsAlike(item[1], DbTypeOf(left), DbTypeOf(right), options) != 1) {
            answer = 0;
            break;
        }
        // A stop on the last position keeps the answer 1, since no column is left unchecked. The
        // layout comparison below then still runs, whereas -1 skips it.
        if (Stopped(stop)) {
            if (answer == 1 && p + 1 < n)
                answer = -1;
            break;
        }
    }
    // The table's layout (partitions, SQLite's table options) is part of its structure.
    if (answer == 1 && KQCompareTableLayouts(*left, *right).differs)
        answer = 0;
    KQTrace("<><><><><<><><><>Design Compare FINISH Left Table '%s' Right Table '%s'\n",
            names.left.constData(), names.right.constData());
    return answer;
}

int KQComparePrimaryKeysSilent(KQTableInfo* left, KQTableInfo* right,
                               const KQComparisonOptions& options, KQCompareProgress* progress)
{
    if (!left || !right)
        return 0;
    KQPrimaryKeyArray items[2];
    // Both sides are read before the start line is traced, so a failed read leaves no trace line
    // from this comparison.
    KQReadSidePrimaryKeys(*left, 0, KQ_PRIMARY_KEYS_READ_ERROR, &items[0]);
    KQReadSidePrimaryKeys(*right, 1, KQ_PRIMARY_KEYS_READ_ERROR, &items[1]);
    const Names names = NamesOf(*left, *right);
    KQTrace("<><><><><<><><><>Primary Keys Compare START Left Table '%s' Right Table '%s'\n",
            names.left.constData(), names.right.constData());
    // Unequal counts answer before a progress range is set, so the later loop can index both lists
    // with one count. Two tables without key columns pass through and answer 1.
    if (items[0].GetSize() != items[1].GetSize())
        return 0;
    const int n = items[0].GetSize();
    Range(progress, n, n);
    for (int i = 0; i < n; ++i) {
        Step(progress, 0);
        Step(progress, 1);
        // The first unequal pair returns immediately, leaving the progress short of its range and
        // the finish line untraced.
        if (items[0].GetAt(i)->IsEqual(items[1].GetAt(i), options) != 1)
            return 0;
    }
    KQTrace("<><><><><<><><><>Primary Keys Compare FINISH Left Table '%s' Right Table '%s'\n",
            names.left.constData(), names.right.constData());
    return 1;
}

int KQCompareIndexesSilent(KQTableInfo* left, KQTableInfo* right,
                           const KQComparisonOptions& options, KQCompareProgress* progress,
                           KQCompareStop* stop)
{
    if (!left || !right)
        return 0;
    const Names names = NamesOf(*left, *right);
    KQTrace("<><><><><<><><><>Indexses Compare START Left Table '%s' Right Table '%s'\n",
            names.left.constData(), names.right.constData());
    KQIndexArray items[2];
    KQReadSideIndexes(*left, 0, KQ_INDEXES_READ_ERROR, &items[0]);
    KQReadSideIndexes(*right, 1, KQ_INDEXES_READ_ERROR, &items[1]);
    // Different counts answer at once (no finish line).
    if (items[0].GetSize() != items[1].GetSize())
        return 0;
    // The counts are equal here, as the shared walk requires. The case flag sets the sort order,
    // while the full options go on to the item comparison.
    const int answer =
        CompareSortedByName(items, options.IndexFlags.nCaseSensitive != 0, options, progress, stop);
    KQTrace("<><><><><<><><><>Indexes Compare FINISH Left Table '%s' Right Table '%s'\n",
            names.left.constData(), names.right.constData());
    return answer;
}

int KQCompareForeignKeysSilent(KQTableInfo* left, KQTableInfo* right,
                               const KQComparisonOptions& options, KQCompareProgress* progress,
                               KQCompareStop* stop)
{
    if (!left || !right)
        return 0;
    const Names names = NamesOf(*left, *right);
    KQTrace("<><><><><<><><><>Foreing Key Compare START Left Table '%s' Right Table '%s'\n",
            names.left.constData(), names.right.constData());
    KQForeignKeyArray items[2];
    KQReadSideForeignKeys(*left, 0, KQ_FOREIGN_KEYS_READ_ERROR, &items[0]);
    KQReadSideForeignKeys(*right, 1, KQ_FOREIGN_KEYS_READ_ERROR, &items[1]);
    // Different counts answer at once (no finish line).
    if (items[0].GetSize() != items[1].GetSize())
        return 0;
    // Same walk as for indexes, but the sort follows the foreign key case flag, so the two aspects
    // can be ordered under different rules.
    const int answer = CompareSortedByName(items, options.ForeignKeyFlags.nCaseSensitive != 0,
                                           options, progress, stop);
    KQTrace("<><><><><<><><><>Foreing Key FINISH Left Table '%s' Right Table '%s'\n",
            names.left.constData(), names.right.constData());
    return answer;
}

int KQCompareStructures(KQTableInfo* left, KQTableInfo* right, int show,
                        KQCompareProgress* progress, KQCompareStop* stop, KQTreeModel* leftTree,
                        KQTreeModel* rightTree)
{
    if (!left || !right)
        return 0;
    if (show) {
        // Showing the dialog bypasses progress and stop, and the 1 returned afterwards says
        // nothing about whether the structures match.
        KQCompareShow(KQ_DIFF_STRUCTURE, left, right, leftTree, rightTree);
        return 1;
    }
    return KQCompareStructuresSilent(left, right, KQCurrentComparisonOptions(), progress, stop);
}

int KQComparePrimaryKeys(KQTableInfo* left, KQTableInfo* right, int show,
                         KQCompareProgress* progress, KQTreeModel* leftTree, KQTreeModel* rightTree)
{
    if (!left || !right)
        return 0;
    if (show) {
        KQCompareShow(KQ_DIFF_PRIMARY_KEY, left, right, leftTree, rightTree);
        // This 0 follows the dialog and is not a verdict that the keys differ.
        return 0;
    }
    return KQComparePrimaryKeysSilent(left, right, KQCurrentComparisonOptions(), progress);
}

int KQCompareIndexes(KQTableInfo* left, KQTableInfo* right, int show, KQCompareProgress* progress,
                     KQCompareStop* stop, KQTreeModel* leftTree, KQTreeModel* rightTree)
{
    if (!left || !right)
        return 0;
    if (show) {
        KQCompareShow(KQ_DIFF_INDEXES, left, right, leftTree, rightTree);
        return 1;
    }
    return KQCompareIndexesSilent(left, right, KQCurrentComparisonOptions(), progress, stop);
}

int KQCompareForeignKeys(KQTableInfo* left, KQTableInfo* right, int show,
                         KQCompareProgress* progress, KQCompareStop* stop, KQTreeModel* leftTree,
                         KQTreeModel* rightTree)
{
    if (!left || !right)
        return 0;
    if (show) {
        KQCompareShow(KQ_DIFF_FOREIGN_KEYS, left, right, leftTree, rightTree);
        return 1;
    }
    return KQCompareForeignKeysSilent(left, right, KQCurrentComparisonOptions(), progress, stop);
}

int KQCompareStoreProcedures(KQTableInfo* left, KQTableInfo* right, int show,
                             KQCompareProgress* progress, KQCompareStop* stop)
{
    if (!left || !right)
        return 0;
    if (show) {
        KQCompareShow(KQ_DIFF_PROCEDURES, left, right);
        return 0;
    }
    // Unlike the other openers, this one passes no comparison options on, and its dialog call
    // above gets no trees.
    return KQCompareStoreProceduresSilent(left, right, progress, stop, nullptr);
}

// Returning 0 means the job was accepted, not that the pair matches: the verdicts are in the
// result fields. An exception leaves the answers already stored in place and skips the comparisons
// after it.
int KQRunPairComparisons(KQTableInfo* left, KQTableInfo* right, KQPairComparisonJob* job,
                         const KQComparisonOptions& options, KQCompareProgress* progress,
                         KQCompareStop* stop)
{
    if (!left || !right || !job)
        return -3;
    // Only the exact value 1 switches a comparison on. The stop is not polled between comparisons,
    // so after a stop the next one still starts and polls it for itself.
    if (job->structure == 1)
        job->structureResult = KQCompareStructuresSilent(left, right, options, progress, stop);
    // With an Access table on either side, primaryKeyResult keeps the value the job arrived with,
    // 0 by default.
    if (job->primaryKey == 1 && !IsAccess(left) && !IsAccess(right))
        job->primaryKeyResult = KQComparePrimaryKeysSilent(left, right, options, progress);
    if (job->index == 1)
        job->indexResult = KQCompareIndexesSilent(left, right, options, progress, stop);
    if (job->foreignKey == 1)
        job->foreignKeyResult = KQCompareForeignKeysSilent(left, right, options, progress, stop);
    if (job->data == 1)
        job->dataResult = KQCompareDataSilent(left, right, options, progress, stop, nullptr);
    return 0;
}

int KQRunPairComparisons(KQTableInfo* left, KQTableInfo* right, KQPairComparisonJob* job,
                         KQCompareProgress* progress, KQCompareStop* stop)
{
    // The options are fetched once per call, so all comparisons of the job work from the same set.
    return KQRunPairComparisons(left, right, job, KQCurrentComparisonOptions(), progress, stop);
}
