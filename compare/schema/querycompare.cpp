/*
 * Pairs the rows of two query results held in memory and writes the pairs into a comparison
 * result. KQRunQueryComparison fills the captions and names, takes the whole pairing from
 * KQMakeQueryMergeOrder, then walks the pairs, counts them and adds list rows where the show flags
 * allow. The pairing sorts places, not rows, by the first column and merges the two orders; a key
 * that has several rows on a side gets a second sort by the whole row. Pairs name rows by their
 * index in the input, so the input must not change during the run.
 */
#include "compare/schema/querycompare.h"

#include "compare/diffkind.h"
#include "compare/jobs/listrows.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "controls/recordgridmodel.h"
#include "core/appcontext.h"
#include "dbaccess/rows/rowcompare.h"
#include "dbaccess/schema/numbertext.h"
#include "dbaccess/schema/tableinfo.h"

#include <algorithm>
#include <numeric>

namespace {

bool IsTextClass(KQValueClass c)
{
    return c == KQValueClass::Text || c == KQValueClass::Padded;
}

// The first column's key of every row; a text key is folded when case does not count, as the
// value comparison then ignores it.
std::vector<KQKeyItem> FirstKeys(const std::vector<std::vector<KQValue>>& rows,
                                 KQValueClass keyClass, const KQComparisonOptions& options)
{
    // keys[i] belongs to rows[i]; the sorts move places only, so this match must hold.
    std::vector<KQKeyItem> keys(rows.size());
    static const KQValue empty = KQValue::Text(QString());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A row without cells gets the key of an empty text, as it has no first cell to read.
        KQFillKeyItem(rows[i].empty() ? empty : rows[i][0], keyClass, &keys[i]);
        // The class tested is the one the filled item carries, not the one asked for.
        if (!options.nDataCaseSensitive && IsTextClass(keys[i].valueClass))
            keys[i].text = keys[i].text.toCaseFolded();
    }
    return keys;
}

// A row as the value comparison sees it, as an order: NULL as the empty text with data bit 8,
// texts cut and trimmed by the data bits and folded without case, number texts by value before
// other texts, bytes by value. Rows equal under the options get equal keys (as far as the texts
// go); the order itself is total, whatever the values.
KQRowKey WholeRowKey(const std::vector<KQValue>& row, const KQComparisonOptions& o)
{
    KQRowKey key;
    key.reserve(row.size() + 1);
    for (const KQValue& v : row) {
        // Bytes leave here before the text steps, so cutting, trimming and folding never touch
        // them.
        if (v.isBinary()) {
            key.push_back(KQMakeKeyItem(v, KQValueClass::Binary));
            continue;
        }
        // Only while NULL and empty differ does NULL get a key item of its own. Otherwise it goes
        // on below as an empty text and meets cells that hold one.
        if (v.isNull() && !o.nDataNullIsEmpty) {
            key.push_back(KQMakeKeyItem(v, KQValueClass::Text));
            continue;
        }
        QString t = v.isNull() ? QString() : v.text();
        if (o.nDataIgnoreMilliseconds || o.nDataIgnoreSeconds)
            t = KQCutTimeText(t, o.nDataIgnoreMilliseconds, o.nDataIgnoreSeconds);
        t = KQTrimWhiteSpace(t, o.nDataIgnoreLeadingBlanks, o.nDataIgnoreTrailingBlanks);
        if (!o.nDataCaseSensitive)
            t = t.toCaseFolded();
        key.push_back(KQMakeKeyItem(KQValue::Text(t), KQValueClass::Exact));
    }
    // Rows of other lengths never compare equal.
    KQKeyItem length;
    // The cell count becomes the first item of the key, written by hand as a whole number: a row
    // of 2 cells and a row of 3 already differ there, whatever the cells hold.
    length.valueClass = KQValueClass::Exact;
    length.null = false;
    length.isInteger = length.isDecimal = true;
    length.integer = static_cast<long long>(row.size());
    // The item added to the reserve above makes room for this insertion.
    key.insert(key.begin(), length);
    return key;
}

// The places in [from, to) of a side's order, ordered by their rows' whole-row keys.
std::vector<std::size_t> ByWholeRow(const std::vector<std::vector<KQValue>>& rows,
                                    const std::vector<std::size_t>& order, std::size_t from,
                                    std::size_t to, const KQComparisonOptions& options,
                                    std::vector<KQRowKey>* keys)
{
    std::vector<std::size_t> places(order.begin() + static_cast<std::ptrdiff_t>(from),
                                    order.begin() + static_cast<std::ptrdiff_t>(to));
    // The caller hands in the same vectors for one group after another, so the keys of the last
    // group must go first.
    keys->clear();
    for (std::size_t p : places)
        keys->push_back(WholeRowKey(rows[p], options));
    // These are positions within places and keys, not row numbers. With places 7, 2, 5 and the
    // sorted positions 2, 0, 1 the result is 5, 7, 2.
    std::vector<std::size_t> at(places.size());
    std::iota(at.begin(), at.end(), std::size_t(0));
    // Being stable, the sort leaves rows with equal whole-row keys in the order they came in.
    std::stable_sort(at.begin(), at.end(), [&](std::size_t a, std::size_t b) {
        return KQCompareKeys((*keys)[a], (*keys)[b]) < 0;
    });
    std::vector<std::size_t> sortedPlaces;
    std::vector<KQRowKey> sortedKeys;
    for (std::size_t i : at) {
        sortedPlaces.push_back(places[i]);
        // Each position occurs once in the sorted list, so no key is moved from twice.
        sortedKeys.push_back(std::move((*keys)[i]));
    }
    *keys = std::move(sortedKeys);
    // The keys go back in the same new order: (*keys)[i] is the key of the i-th place returned,
    // and the caller walks both with one index.
    return sortedPlaces;
}

} // namespace

// Two sorted orders are merged, and every row of either side ends up in exactly one pair. With
// left keys 1, 2, 2 and right keys 2, 3, row 1 is left only, the rows of key 2 are settled as a
// group, and 3 is right only.
KQQueryMergeOrder KQMakeQueryMergeOrder(const KQQueryCompareInput& input,
                                        const KQComparisonOptions& options)
{
    KQQueryMergeOrder merge;
    const std::optional<KQValueClass>& lc = input.side[0].keyClass;
    const std::optional<KQValueClass>& rc = input.side[1].keyClass;
    // Both sides must be sorted by one kind of order, or the merge would walk past equal keys. If
    // one class is unknown or the two do not go together, both sides fall back to text.
    const bool typed = lc && rc && KQValueClassesCompatible(*lc, *rc);
    const std::vector<std::vector<KQValue>>* rows[2] = {&input.side[0].rows,
                                                         &input.side[1].rows};
    std::vector<KQKeyItem> keys[2] = {
        FirstKeys(*rows[0], typed ? *lc : KQValueClass::Text, options),
        FirstKeys(*rows[1], typed ? *rc : KQValueClass::Text, options)};
    std::vector<std::size_t> order[2];
    for (int s = 0; s < 2; ++s) {
        order[s].resize(rows[s]->size());
        std::iota(order[s].begin(), order[s].end(), std::size_t(0));
        // Rows of one key keep the order the query gave them, so the same input gives the same
        // pairs.
        std::stable_sort(order[s].begin(), order[s].end(), [&](std::size_t a, std::size_t b) {
            return KQCompareKeyItems(keys[s][a], keys[s][b]) < 0;
        });
    }
    // The step follows from which side is missing; with two rows the value comparison decides it.
    // Callers never pass kNone for both sides.
    auto pair = [&](std::size_t l, std::size_t r) {
        const int step = l == KQQueryPair::kNone    ? 1
                         : r == KQQueryPair::kNone ? -1
                                                   : KQCompareRowValues((*rows[0])[l],
                                                                        (*rows[1])[r], nullptr,
                                                                        nullptr, options);
        merge.pairs.push_back({l, r, step});
    };
    const std::size_t count[2] = {order[0].size(), order[1].size()};
    // This is the smallest possible number of pairs; one-sided rows add more. Sides of 3 and 2
    // rows give between 3 and 5 pairs.
    merge.pairs.reserve(std::max(count[0], count[1]));
    std::size_t at[2] = {0, 0};
    std::vector<KQRowKey> groupKeys[2];
    while (at[0] < count[0] || at[1] < count[1]) {
        // The two end tests must come before the keys are read, as an index equal to the count
        // lies past the order.
        if (at[1] == count[1]) {
            pair(order[0][at[0]++], KQQueryPair::kNone);
            continue;
        }
        if (at[0] == count[0]) {
            pair(KQQueryPair::kNone, order[1][at[1]++]);
            continue;
        }
        const KQKeyItem& key = keys[0][order[0][at[0]]];
        const int c = KQCompareKeyItems(key, keys[1][order[1][at[1]]]);
        // The smaller key cannot turn up later on the other side, which is sorted too, so its row
        // stands alone.
        if (c != 0) {
            if (c < 0)
                pair(order[0][at[0]++], KQQueryPair::kNone);
            else
                pair(KQQueryPair::kNone, order[1][at[1]++]);
            continue;
        }
        // The rows of this key on both sides.
        std::size_t end[2] = {at[0], at[1]};
        // Both sides are measured against the left key. Each end moves at least one place, as the
        // two current keys are equal, so the outer loop gets on.
        for (int s = 0; s < 2; ++s)
            while (end[s] < count[s] && KQCompareKeyItems(keys[s][order[s][end[s]]], key) == 0)
                ++end[s];
        // One row on each side needs no whole-row order: they pair, and the value comparison says
        // whether they differ.
        if (end[0] - at[0] == 1 && end[1] - at[1] == 1) {
            pair(order[0][at[0]++], order[1][at[1]++]);
            continue;
        }
        // Equal rows meet by the whole-row order; the rest pair by that order, then stand alone.
        std::vector<std::size_t> places[2];
        for (int s = 0; s < 2; ++s)
            places[s] = ByWholeRow(*rows[s], order[s], at[s], end[s], options, &groupKeys[s]);
        std::vector<std::size_t> unmatched[2];
        std::size_t i = 0, j = 0;
        // Example: the left rows of a key sort as A, B, C and the right ones as B, D. B meets B; A
        // and C stay over on the left, D on the right; then A pairs with D and C stands alone.
        while (i < places[0].size() && j < places[1].size()) {
            const int w = KQCompareKeys(groupKeys[0][i], groupKeys[1][j]);
            // An equal key only brings the two rows together; the step still comes from the value
            // comparison in pair.
            if (w == 0)
                pair(places[0][i++], places[1][j++]);
            else if (w < 0)
                unmatched[0].push_back(places[0][i++]);
            else
                unmatched[1].push_back(places[1][j++]);
        }
        // At most one of these two tails holds anything, since the loop ends when one side is used
        // up.
        unmatched[0].insert(unmatched[0].end(), places[0].begin() + static_cast<std::ptrdiff_t>(i),
                            places[0].end());
        unmatched[1].insert(unmatched[1].end(), places[1].begin() + static_cast<std::ptrdiff_t>(j),
                            places[1].end());
        const std::size_t n = std::max(unmatched[0].size(), unmatched[1].size());
        for (std::size_t k = 0; k < n; ++k)
            pair(k < unmatched[0].size() ? unmatched[0][k] : KQQueryPair::kNone,
                 k < unmatched[1].size() ? unmatched[1][k] : KQQueryPair::kNone);
        at[0] = end[0];
        at[1] = end[1];
    }
    return merge;
}

// The pairing is complete before the first look at the stop, so a stop asked for meanwhile takes
// effect at the first pair.
void KQRunQueryComparison(const KQTableInfo* left, const KQTableInfo* right,
                          const KQQueryCompareInput& input, const KQComparisonOptions& options,
                          KQCompareProgress& progress, KQCompareStop& stop,
                          KQDataCompareResult& result)
{
    // Cleared before the descriptors are tested, so a call without one leaves an empty result and
    // not that of an earlier run.
    result.Clear();
    if (!left || !right)
        return;
    KQTrace("<><><><><SQL Data Compare START \n");
    const std::vector<std::vector<KQValue>>* rows[2] = {&input.side[0].rows, &input.side[1].rows};
    // The range is the two row counts, and the loop steps once per row read, so a full run reaches
    // both ends.
    progress.SetPogressRange(static_cast<std::int64_t>(rows[0]->size()),
                             static_cast<std::int64_t>(rows[1]->size()));
    KQCopyListColumns(input.side[0].captions, result.left.get());
    KQCopyListColumns(input.side[1].captions, result.right.get());
    KQFillColumnPairs(result.details.get(), input.side[0].captions, input.side[1].captions);
    for (KQGridData* list : {result.left.get(), result.right.get(), result.details.get()})
        list->kind = KQ_DIFF_QUERIES;
    result.side[0].tableName = left->m_name;
    result.side[1].tableName = right->m_name;

    const KQQueryMergeOrder merge = KQMakeQueryMergeOrder(input, options);
    const QStringList placeholder{QString()};

    // Notes the last row of the lists, so it must follow both appends. The left list's count
    // serves for both, as they grow together.
    auto record = [&result] {
        result.differenceRows.push_back(
            static_cast<std::uint32_t>(result.left->store.GetRowCount() - 1));
    };
    for (const KQQueryPair& p : merge.pairs) {
        // Tested before the pair is counted, so the totals cover just the pairs that were dealt
        // with.
        if (stop.requested()) {
            result.outcome = KQCompareOutcome::Stopped;
            break;
        }
        if (p.left != KQQueryPair::kNone) {
            ++result.side[0].rowsRead;
            progress.PogressStepLeft(1);
        }
        if (p.right != KQQueryPair::kNone) {
            ++result.side[1].rowsRead;
            progress.PogressStepRight(1);
        }
        // A missing side stays null. The branches below read only a side that the step implies is
        // there.
        const std::vector<KQValue>* l = p.left != KQQueryPair::kNone ? &(*rows[0])[p.left] : nullptr;
        const std::vector<KQValue>* r =
            p.right != KQQueryPair::kNone ? &(*rows[1])[p.right] : nullptr;
        if (p.step < 0) {
            // The totals rise whatever the show flags say; a flag only decides about the list
            // rows, the recorded place and the progress amount.
            ++result.leftOnly;
            if (options.nDataShowMissing) {
                KQAppendListRow(result.left.get(), *l, KQ_MARK_THIS_SIDE_ONLY);
                KQAppendListRow(result.right.get(), &placeholder, KQ_MARK_PLACEHOLDER);
                record();
                progress.AddMissingAmount(1);
            }
        } else if (p.step == 1) {
            ++result.rightOnly;
            if (options.nDataShowMissing) {
                KQAppendListRow(result.left.get(), &placeholder, KQ_MARK_PLACEHOLDER);
                KQAppendListRow(result.right.get(), *r, KQ_MARK_THIS_SIDE_ONLY);
                record();
                progress.AddMissingAmount(1);
            }
        } else if (p.step == 0) {
            ++result.identical;
            // Identical pairs are not recorded as differences, even when they are shown.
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
    }
    KQTrace("<><><><><SQL Data Compare FINISH\n");
}
