#pragma once
// The comparison of the result rows of two SQL queries (the differences dialog's kind 6): the
// rows the two SQL consoles' result lists hold, taken on the user-interface thread before the
// run, merged by their first column.

#include "compare/merge/datacompare.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/rows/rowcompare.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/schema/value.h"
#include "kqcompare_export.h"

#include <QStringList>

#include <optional>
#include <vector>

class KQCompareProgress;
class KQCompareStop;
class KQTableInfo;

// One console's result: its captions, its rows (NULL and binary values apart where the console
// keeps them, texts otherwise) and, when the console knows the types of its result columns, the
// class of the key column (the first).
struct KQCOMPARE_EXPORT KQQueryResultSide
{
    QStringList captions;
    std::vector<std::vector<KQValue>> rows;
    std::optional<KQValueClass> keyClass;
};

struct KQCOMPARE_EXPORT KQQueryCompareInput
{
    KQQueryResultSide side[2];
};

// How the rows of two query results are paired: the key is the first column, ordered by its
// class on both sides when both are known and go together, as a text otherwise (folded when the
// options ignore case); each side's rows are walked in key order (the input stays as it is).
// Rows of one key are ordered by the whole row as the options compare it, so that equal rows
// meet whatever order the queries gave them; the rows of a key that found no equal row pair by
// that order (different), the rest are one-sided.
struct KQCOMPARE_EXPORT KQQueryPair
{
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t left = kNone;  // the place of the left row, kNone when right only
    std::size_t right = kNone; // the place of the right row, kNone when left only
    int step = 0;              // -1 left only, 1 right only, 0 identical, 2 different
};
struct KQCOMPARE_EXPORT KQQueryMergeOrder
{
    std::vector<KQQueryPair> pairs;
};
KQCOMPARE_EXPORT KQQueryMergeOrder KQMakeQueryMergeOrder(const KQQueryCompareInput& input,
                                                         const KQComparisonOptions& options);

// The run of kind 6 into the result. Each list takes its console's captions, the record
// details list their pairs. The rows are paired as KQMakeQueryMergeOrder says; paired rows
// compare every value under the options' data flags (KQCompareRowValues). Marks: 0 identical (shown with the identical flag), 111000 different
// (with the different flag, recorded), 222000 on one side only opposite a placeholder of one
// empty text marked 333000 (with the missed flag, on either side, recorded). Status texts
// "%s  - %d records" with the descriptors' names and the rows read. A stop ends it as Stopped
// with the rows so far. Nothing without both descriptors.
KQCOMPARE_EXPORT void KQRunQueryComparison(const KQTableInfo* left, const KQTableInfo* right,
                                           const KQQueryCompareInput& input,
                                           const KQComparisonOptions& options,
                                           KQCompareProgress& progress, KQCompareStop& stop,
                                           KQDataCompareResult& result);
