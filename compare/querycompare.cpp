/*
 * Compares the rows of two query results held in memory by merging them in key order. Each side's
 * rows stay where they are; a list of row places is sorted instead, and the merge walks both lists
 * with one position per side. Each step takes a row from the side whose key comes first, or one
 * from both where the keys match, then updates the counts, the two row lists and the progress.
 */
#include "compare/querycompare.h"

#include "compare/diffkind.h"
#include "compare/listrows.h"
#include "compare/progress.h"
#include "compare/stop.h"
#include "controls/recordgridmodel.h"
#include "core/appcontext.h"
#include "dbaccess/rows/rowcompare.h"
#include "dbaccess/schema/tableinfo.h"

#include <algorithm>
#include <numeric>

namespace {

// The places of a side's rows in key order (stable: rows of one key keep their order).
std::vector<std::size_t> KeyOrder(const std::vector<std::vector<KQValue>>& rows,
                                  const KQOrderByList& keys,
                                  const std::vector<KQValueClass>& classes)
{
    // Keys are built once per row, so that the sort does not build them again at each comparison.
    std::vector<KQRowKey> rowKeys(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        KQMakeRowKey(rows[i], keys, &classes, &rowKeys[i]);
    // Places are sorted, not rows: keys 30, 10, 20 give the order 1, 2, 0.
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return KQCompareKeys(rowKeys[a], rowKeys[b]) < 0;
    });
    return order;
}

} // namespace

// Chooses how the keys are compared, then sorts each side by that choice. The merge must use the
// same classes, since it relies on both sides being in the order its own comparison expects.
KQQueryMergeOrder KQMakeQueryMergeOrder(const KQQueryCompareInput& input)
{
    KQQueryMergeOrder merge;
    const std::optional<KQValueClass>& lc = input.side[0].keyClass;
    const std::optional<KQValueClass>& rc = input.side[1].keyClass;
    // Both sides keep their own class only if both are known and compatible. Otherwise both fall
    // back to Text together, as two sides sorted by different rules could not be merged.
    const bool typed = lc && rc && KQValueClassesCompatible(*lc, *rc);
    merge.classes.left = {typed ? *lc : KQValueClass::Text};
    merge.classes.right = {typed ? *rc : KQValueClass::Text};
    KQOrderByList keys;
    keys.Add(QString(), 0);
    merge.order[0] = KeyOrder(input.side[0].rows, keys, merge.classes.left);
    merge.order[1] = KeyOrder(input.side[1].rows, keys, merge.classes.right);
    return merge;
}

void KQRunQueryComparison(const KQTableInfo* left, const KQTableInfo* right,
                          const KQQueryCompareInput& input, const KQComparisonOptions& options,
                          KQCompareProgress& progress, KQCompareStop& stop,
                          KQDataCompareResult& result)
{
    // Cleared before the null check, so that a call without a table leaves no rows of an earlier
    // run.
    result.Clear();
    if (!left || !right)
        return;
    KQTrace("<><><><><SQL Data Compare START \n");
    const std::vector<std::vector<KQValue>>* rows[2] = {&input.side[0].rows, &input.side[1].rows};
    progress.SetPogressRange(static_cast<std::int64_t>(rows[0]->size()),
                             static_cast<std::int64_t>(rows[1]->size()));
    KQCopyListColumns(input.side[0].captions, result.left.get());
    KQCopyListColumns(input.side[1].captions, result.right.get());
    KQFillColumnPairs(result.details.get(), input.side[0].captions, input.side[1].captions);
    for (KQGridData* list : {result.left.get(), result.right.get(), result.details.get()})
        list->kind = KQ_DIFF_QUERIES;
    result.side[0].tableName = left->m_name;
    result.side[1].tableName = right->m_name;

    // The references below point into this object, so it has to live as long as the loop.
    const KQQueryMergeOrder merge = KQMakeQueryMergeOrder(input);
    const KQKeyClasses& classes = merge.classes;
    const std::vector<std::size_t>* order = merge.order;
    const std::vector<int>& keyPositions = merge.keyPositions;
    const QStringList placeholder{QString()};

    // Notes the place of the row just added to the left list, so it is called after the append:
    // with three rows in the list it stores 2. The right list has its row at the same place.
    auto record = [&result] {
        result.differenceRows.push_back(
            static_cast<std::uint32_t>(result.left->store.GetRowCount() - 1));
    };
    const std::size_t count[2] = {rows[0]->size(), rows[1]->size()};
    std::size_t at[2] = {0, 0};
    while (at[0] < count[0] || at[1] < count[1]) {
        // Asked before each step; the rows and counts gathered so far stay in the result.
        if (stop.requested()) {
            result.outcome = KQCompareOutcome::Stopped;
            break;
        }
        // A row is read once, when it first comes up.
        for (int s = 0; s < 2; ++s) {
            // A side that waits for the other keeps its position. At position 2 with 2 rows read
            // the row is counted and rowsRead becomes 3; on the next pass 3 is above 2 and it is
            // not counted again.
            if (at[s] < count[s] && result.side[s].rowsRead <= static_cast<std::int64_t>(at[s])) {
                ++result.side[s].rowsRead;
                if (s == 0)
                    progress.PogressStepLeft(1);
                else
                    progress.PogressStepRight(1);
            }
        }
        const std::vector<KQValue>* l = at[0] < count[0] ? &(*rows[0])[order[0][at[0]]] : nullptr;
        const std::vector<KQValue>* r = at[1] < count[1] ? &(*rows[1])[order[1][at[1]]] : nullptr;
        // With one side used up, the other's rows are all one-sided. The loop condition rules out
        // both being null. Left keys 1, 3 and right keys 1, 2 give a pair, then 1 for the right's
        // 2, then -1 for the left's 3.
        const int step =
            l && r ? KQCompareResultRows(l, r, &keyPositions, &keyPositions, &classes, options)
                   : (l ? -1 : 1);
        if (step < 0) {
            ++result.leftOnly;
            // The options decide only what is listed; the count above goes up either way. The
            // placeholder keeps both lists the same length, so that matching rows face each other.
            if (options.nDataShowMissing) {
                KQAppendListRow(result.left.get(), *l, KQ_MARK_THIS_SIDE_ONLY);
                KQAppendListRow(result.right.get(), &placeholder, KQ_MARK_PLACEHOLDER);
                record();
                progress.AddMissingAmount(1);
            }
            ++at[0];
        } else if (step == 1) {
            ++result.rightOnly;
            if (options.nDataShowMissing) {
                KQAppendListRow(result.left.get(), &placeholder, KQ_MARK_PLACEHOLDER);
                KQAppendListRow(result.right.get(), *r, KQ_MARK_THIS_SIDE_ONLY);
                record();
                progress.AddMissingAmount(1);
            }
            ++at[1];
        } else {
            if (step == 0) {
                ++result.identical;
                // Identical rows are listed without record(), so differenceRows passes over them.
                if (options.nDataShowIdentical) {
                    KQAppendListRow(result.left.get(), *l, KQ_MARK_IDENTICAL);
                    KQAppendListRow(result.right.get(), *r, KQ_MARK_IDENTICAL);
                }
            } else {
                ++result.different;
                if (options.nDataShowDifferent) {
                    KQAppendListRow(result.left.get(), *l, KQ_MARK_DIFFERENT);
                    KQAppendListRow(result.right.get(), *r, KQ_MARK_DIFFERENT);
                    record();
                    progress.AddDifferenceAmount(1);
                }
            }
            // Both sides move on, so repeated keys pair off one to one: a key held twice on the
            // left and once on the right gives one pair and one left-only row.
            ++at[0];
            ++at[1];
        }
    }
    KQTrace("<><><><><SQL Data Compare FINISH\n");
}
