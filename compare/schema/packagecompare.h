#pragma once
// The package comparisons: every pair of tables or views (kind 7) or of stored procedures
// (kind 8) of the batch comparison wizard compared on the comparison worker, one tree row per
// pair on each side with one child row per compared aspect (tables and views). The run fills
// two detached tree lists that the differences dialog adopts once the worker has ended, the
// pairs that differ, and each pair's verdict, which also goes to the wizard's pair list
// through the status sink. Also the pure rules the wizard and the run share: how two name
// lists pair up, which aspects a pair shows and a pair's verdict.

#include "compare/jobs/comparejob.h"
#include "compare/reports/comparetofilejob.h"
#include "compare/merge/datacompare.h"
#include "controls/treelistmodel.h"
#include "core/options/comparisonoptions.h"
#include "kqcompare_export.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class KQCompareProgress;
class KQCompareStop;
class KQTableInfo;

// The separator of a pair key: left name, separator, right name.
inline constexpr const char* KQ_PAIR_KEY_SEPARATOR = "_Z#O#T#R#E#M#O#N#T_";
// The marker of a name that a loaded strategy names but the group does not hold.
inline constexpr const char* KQ_PAIR_NOT_EXIST = "(not exist)";

// The pairs of two name lists: both sorted by code point (as UTF-8 bytes), then walked
// together with the same order, equal names in one pair, the others alone on their side (the
// other name empty).
KQCOMPARE_EXPORT std::vector<std::pair<QString, QString>> KQPairNames(QStringList left,
                                                                      QStringList right);
// Whether a pair row can be checked: at least one name, and neither holding "(not exist)".
KQCOMPARE_EXPORT bool KQPairIsCheckable(const QString& left, const QString& right);

// The aspects of a table or view pair, in row order.
enum KQPackageAspect
{
    KQ_PKG_STRUCTURE = 0,
    KQ_PKG_PRIMARY_KEY = 1,
    KQ_PKG_INDEXES = 2,
    KQ_PKG_FOREIGN_KEYS = 3,
    KQ_PKG_DATA = 4
};
// The aspects a pair of these member kinds and connection types shows: the options' package
// flags, the key, index and foreign key aspects for two tables only, the primary and foreign
// keys not for Access.
KQCOMPARE_EXPORT std::vector<int> KQPackageAspects(const KQComparisonOptions& options, int leftKind,
                                                   int rightKind, int leftDbType, int rightDbType);
// The child row text of an aspect ("TABLE STRUCTURE" ...) and its identical image (4, 6, 8,
// 10, 12; the different image is one more).
KQCOMPARE_EXPORT QString KQPackageAspectText(int aspect);
KQCOMPARE_EXPORT int KQPackageAspectImage(int aspect);
// The aspect of a child row's image (4 to 13); -1 for any other image.
KQCOMPARE_EXPORT int KQPackageAspectOfImage(int image);

// A pair's verdict.
enum KQPackageVerdictCode
{
    KQ_VERDICT_LEFT_ONLY = -1,
    KQ_VERDICT_IDENTICAL = 0,
    KQ_VERDICT_RIGHT_ONLY = 1,
    KQ_VERDICT_DIFFERENT = 2,
    KQ_VERDICT_NOT_COMPARED = 3
};
// The verdict of a pair with both names from its aspects' answers (1 identical, 0 different,
// -1 not completed): any -1 gives not compared, any 0 different, else identical.
KQCOMPARE_EXPORT int KQPackageVerdict(const std::vector<int>& results);
// The status text of a verdict: "Identical", "Different", "Missing" or "Not compared".
KQCOMPARE_EXPORT QString KQPackageVerdictText(int verdict);

// What a package run is given besides the two group descriptors and the options.
struct KQCOMPARE_EXPORT KQPackageInput
{
    std::vector<KQComparePair> pairs;
    std::shared_ptr<const KQPairObjectResolver> resolver;
    KQPairStatusSink* pairStatus = nullptr;
    int uncheckPairRow = 1;
};

struct KQCOMPARE_EXPORT KQPackageResult
{
    KQPackageResult();
    std::unique_ptr<KQTreeListData> left;
    std::unique_ptr<KQTreeListData> right;
    // The visible rows (children collapsed) of the pairs that differ, ascending.
    std::vector<std::uint32_t> differenceRows;
    // Per pair compared, in order: the verdict.
    std::vector<int> verdicts;
    KQCompareOutcome outcome = KQCompareOutcome::Complete;
};

// Kind 7 (table, view or virtual table groups) or 8 (stored procedure groups). The column of
// each tree list is titled with its side's database name. After each pair the stop request,
// if any, asks "Do you want to stop the comparison process?": Yes ends the run (Stopped), No
// withdraws the request. A pair whose comparison throws is "not compared"; the run goes on.
KQCOMPARE_EXPORT KQCompareOutcome
KQRunPackageComparison(int kind, const KQTableInfo& leftGroup, const KQTableInfo& rightGroup,
                       const KQComparisonOptions& options, const KQPackageInput& input,
                       KQCompareProgress& progress, KQCompareStop& stop, KQPackageResult& result);
