#pragma once
// One aspect of a pair of tables or views (or stored procedures), compared without a window:
// the silent comparisons the packages and batches use, the openers that show the differences
// dialog instead (show 1, through the installed show service), and a chosen set of silent
// comparisons for one pair (KQRunPairComparisons).
//
// Silent answers: 1 identical, 0 different, -1 not completed (a stop before the first
// difference; for a stored procedure also a body that cannot be read). Only "SetPogressRange"
// and the two step calls are posted to the progress (null: none); the stop (null: none) is
// polled after each step. The include flags of the options never change an answer.
//
// A structure, primary key, index or foreign key side that cannot be read (its table gone, its
// session ended) throws KQException, code 1 and that side, left first: "Select Columns
// Properties Fatal Error" for the structure, "Select Primary Keys Properties Fatal Error",
// "Select Indexes Properties Fatal Error" and "Select Foreign Keys Properties Fatal Error" for
// the others. The caller catches it.

#include "compare/schema/procedurecompare.h"
#include "core/options/comparisonoptions.h"
#include "kqcompare_export.h"

#include <cstdint>

class KQCompareProgress;
class KQCompareStop;
class KQTableInfo;
class KQTreeModel;

// Structure: the column items of the enabled fields paired by field position (a virtual table's
// columns all, in order), compared as the structure dialog compares them (KQColumnItem::IsAlike:
// what means the same in two DBMSs is equal); a field on one side only, or a position one side
// has no field at, is a difference.
KQCOMPARE_EXPORT int KQCompareStructuresSilent(KQTableInfo* left, KQTableInfo* right,
                                               const KQComparisonOptions& options,
                                               KQCompareProgress* progress, KQCompareStop* stop);
// Primary keys: the key columns in catalog order, position by position (no stop).
KQCOMPARE_EXPORT int KQComparePrimaryKeysSilent(KQTableInfo* left, KQTableInfo* right,
                                                const KQComparisonOptions& options,
                                                KQCompareProgress* progress);
// Indexes and foreign keys: both lists sorted by name under the aspect's case flag, then
// compared position by position.
KQCOMPARE_EXPORT int KQCompareIndexesSilent(KQTableInfo* left, KQTableInfo* right,
                                            const KQComparisonOptions& options,
                                            KQCompareProgress* progress, KQCompareStop* stop);
KQCOMPARE_EXPORT int KQCompareForeignKeysSilent(KQTableInfo* left, KQTableInfo* right,
                                                const KQComparisonOptions& options,
                                                KQCompareProgress* progress, KQCompareStop* stop);

// The openers, with the current comparison options. Show 0: the silent answer (0 for a null
// descriptor). Show 1: the differences dialog of the aspect's kind through the show service;
// then the structure, index and foreign key openers answer 1, the primary key and stored
// procedure openers 0. The navigator trees (may be null) go to the dialog, which refreshes the
// target's after a structure copy.
KQCOMPARE_EXPORT int KQCompareStructures(KQTableInfo* left, KQTableInfo* right, int show,
                                         KQCompareProgress* progress, KQCompareStop* stop,
                                         KQTreeModel* leftTree = nullptr,
                                         KQTreeModel* rightTree = nullptr);
KQCOMPARE_EXPORT int KQComparePrimaryKeys(KQTableInfo* left, KQTableInfo* right, int show,
                                          KQCompareProgress* progress,
                                          KQTreeModel* leftTree = nullptr,
                                          KQTreeModel* rightTree = nullptr);
KQCOMPARE_EXPORT int KQCompareIndexes(KQTableInfo* left, KQTableInfo* right, int show,
                                      KQCompareProgress* progress, KQCompareStop* stop,
                                      KQTreeModel* leftTree = nullptr,
                                      KQTreeModel* rightTree = nullptr);
KQCOMPARE_EXPORT int KQCompareForeignKeys(KQTableInfo* left, KQTableInfo* right, int show,
                                          KQCompareProgress* progress, KQCompareStop* stop,
                                          KQTreeModel* leftTree = nullptr,
                                          KQTreeModel* rightTree = nullptr);
KQCOMPARE_EXPORT int KQCompareStoreProcedures(KQTableInfo* left, KQTableInfo* right, int show,
                                              KQCompareProgress* progress, KQCompareStop* stop);

// The comparisons to run for one pair (1 = run) and their answers, written only for those
// that ran.
struct KQCOMPARE_EXPORT KQPairComparisonJob
{
    std::int32_t structure = 0;
    std::int32_t index = 0;
    std::int32_t primaryKey = 0;
    std::int32_t data = 0;
    std::int32_t foreignKey = 0;
    std::int32_t structureResult = 0;
    std::int32_t indexResult = 0;
    std::int32_t primaryKeyResult = 0;
    std::int32_t dataResult = 0;
    std::int32_t foreignKeyResult = 0;
};

// Runs the switched-on silent comparisons in the order structure, primary key (not when either
// side is an Access data source), index, foreign key, data. -3 when a descriptor or the job is
// missing, else 0. Exceptions of the comparisons are the caller's.
KQCOMPARE_EXPORT int KQRunPairComparisons(KQTableInfo* left, KQTableInfo* right,
                                          KQPairComparisonJob* job,
                                          const KQComparisonOptions& options,
                                          KQCompareProgress* progress, KQCompareStop* stop);
// The same with the current comparison options.
KQCOMPARE_EXPORT int KQRunPairComparisons(KQTableInfo* left, KQTableInfo* right,
                                          KQPairComparisonJob* job, KQCompareProgress* progress,
                                          KQCompareStop* stop);
