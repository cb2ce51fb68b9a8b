#pragma once
// The shown comparisons of two tables' (or views') columns, primary keys, indexes and foreign
// keys: both sides' items read from the catalog and walked side by side, pairwise by position
// or, where the aspect matches names, as a merge of two lists sorted by name; each shown pair
// of rows goes into the result's twin lists with its mark (0 identical, or an index's shade,
// 111000 different, 222000 on this side only opposite an empty 333000 placeholder) and every
// shown difference is recorded. They fill the data comparison's result, which the differences
// dialog takes over, and run on the comparison worker.
//
// A side whose items cannot be read (its table gone, its session ended) throws KQException
// with the aspect's text ("Select Fields Properties Fatal Error", "Select Primary Keys
// Properties Fatal Error", "Select Indexes Properties Fatal Error", "Select Foreign Keys
// Properties Fatal Error"), code 1 and that side, left first; the result is then marked Failed.
// A stop request ends the walk after the pass in progress as Stopped, with the rows so far.

#include "compare/merge/datacompare.h"
#include "core/options/comparisonoptions.h"
#include "kqcompare_export.h"

class KQCompareProgress;
class KQCompareStop;
class KQTableInfo;

// Kind 0: the columns of the descriptors' enabled fields, compared with KQColumnItem::IsEqual
// (ordinals not checked); merged by column name when both descriptors sort their fields by name.
KQCOMPARE_EXPORT void KQRunStructureComparison(const KQTableInfo* left, const KQTableInfo* right,
                                               const KQComparisonOptions& options,
                                               KQCompareProgress& progress, KQCompareStop& stop,
                                               KQDataCompareResult& result);
// Kind 1: the key columns in catalog order; merged by key name with "Compare primary key name".
KQCOMPARE_EXPORT void KQRunPrimaryKeyComparison(const KQTableInfo* left, const KQTableInfo* right,
                                                const KQComparisonOptions& options,
                                                KQCompareProgress& progress, KQCompareStop& stop,
                                                KQDataCompareResult& result);
// Kind 2: the index columns sorted by index name; merged by name with "Compare index name".
KQCOMPARE_EXPORT void KQRunIndexComparison(const KQTableInfo* left, const KQTableInfo* right,
                                           const KQComparisonOptions& options,
                                           KQCompareProgress& progress, KQCompareStop& stop,
                                           KQDataCompareResult& result);
// Kind 3: the foreign key column pairs sorted by key name; merged by name with "Compare foreign
// key name".
KQCOMPARE_EXPORT void KQRunForeignKeyComparison(const KQTableInfo* left, const KQTableInfo* right,
                                                const KQComparisonOptions& options,
                                                KQCompareProgress& progress, KQCompareStop& stop,
                                                KQDataCompareResult& result);
