#pragma once
// Compare Data: the rows of two tables, views or virtual tables paired by key and marked
// identical (0), different (111000) or present on one side only (222000 opposite an empty
// 333000 placeholder), kept as twin lists for the differences dialog; and the silent answer
// "identical or different" of the package comparisons on the same merge.

#include "dbaccess/jobs/exception.h"
#include "controls/recordgridmodel.h"
#include "dbaccess/rows/comparisonselect.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/schema/columnitems.h"
#include "compare/splittext.h"
#include "kqcompare_export.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class KQCompareProgress;
class KQCompareStop;
class KQTableInfo;
class KQTreeModel;

struct KQCOMPARE_EXPORT KQDataCompareJob
{
    KQTableInfo* left = nullptr;
    KQTableInfo* right = nullptr;
    KQComparisonOptions options;  // taken when the run starts
    int lastOrderFieldAnswer = 0; // 0 sort automatically, 1 continue without, 2 cancel
    // The row counts may run beside the read (KQMergeSetup::countsBesideRead); off, they come
    // before the cursors open.
    bool countsBesideRead = true;
};

enum class KQCompareOutcome
{
    Complete,
    Stopped,
    Failed
};

struct KQCOMPARE_EXPORT KQDataCompareSideResult
{
    QString tableName;
    std::int64_t rowsRead = 0;
    std::int64_t expected = -1; // -1: the count could not be read
    QStringList identifierNames;
    // The stored procedure lines: the body as read and, per list row, its line's place in it
    // (start -1 where the side has no line).
    QString text;
    std::vector<KQTextSpan> rowSpans;
};

// A side's word in the differences dialog's status bar: "%s  - %d records" ("1 record") with
// the table's name and its rows.
KQCOMPARE_EXPORT QString KQRecordsStatusText(const QString& tableName, std::int64_t rows);

struct KQCOMPARE_EXPORT KQDataCompareResult
{
    KQDataCompareResult();
    // Drops every row and count (the lists keep no columns).
    void Clear();
    // The position of the row among the difference rows; -1 when it is not one.
    int FindDifference(std::uint32_t row) const;
    // KQRecordsStatusText of the side's table name and rows read.
    QString StatusText(int side) const;

    // Row n of the left list pairs with row n of the right list.
    std::unique_ptr<KQGridData> left;
    std::unique_ptr<KQGridData> right;
    // The record details list: an empty column, then "'left' | 'right'" per column position.
    std::unique_ptr<KQGridData> details;
    // Per side, the descriptions of the fields in list column order by which the values were
    // compared (the record details compare by them too); empty when unknown.
    std::vector<KQOrigColumn> columns[2];
    // Rows of different pairs and one-sided rows, ascending.
    std::vector<std::uint32_t> differenceRows;
    KQDataCompareSideResult side[2];
    std::int64_t identical = 0;
    std::int64_t different = 0;
    std::int64_t leftOnly = 0;
    std::int64_t rightOnly = 0;
    KQCompareOutcome outcome = KQCompareOutcome::Complete;
    std::optional<KQException> error; // set when the outcome is Failed
    // The lists are drawn in one colour, without grid lines (the stored procedure lines).
    bool singleColour = false;
    // Why no key paired the rows (they pair as they come); empty when a key paired them.
    QString unkeyed;
    // A structure comparison's word on the tables' layouts (partitions, SQLite's table
    // options) where they differ; empty when alike.
    QString layoutNote;
};

// The place of a row among ascending difference rows; -1 when it is not one of them.
KQCOMPARE_EXPORT int KQFindDifferenceRow(const std::vector<std::uint32_t>& rows, std::uint32_t row);

// The display run. Throws KQException on failure; the result (the caller's) then holds the
// rows kept so far and the outcome Failed, but no rows when the folder of the rows' file ran out
// of space. A stop request ends it as Stopped.
KQCOMPARE_EXPORT void KQRunDataComparison(const KQDataCompareJob& job, KQCompareProgress& progress,
                                          KQCompareStop& stop, KQDataCompareResult& result);

// The silent comparison: 1 identical (read to the end, no difference), 0 different (a
// difference, unequal counts that were both read, or unequal column counts), -1 not completed
// (a stop before the first difference, or a failure whose text goes to the trace and *error).
// Options are the current comparison options.
KQCOMPARE_EXPORT int KQCompareDataSilent(KQTableInfo* left, KQTableInfo* right,
                                         KQCompareProgress* progress, KQCompareStop* stop,
                                         QString* error);
// The same with the caller's options.
KQCOMPARE_EXPORT int KQCompareDataSilent(KQTableInfo* left, KQTableInfo* right,
                                         const KQComparisonOptions& options,
                                         KQCompareProgress* progress, KQCompareStop* stop,
                                         QString* error);
// show 0: the silent comparison; 0 for a null descriptor. Show 1: the differences dialog of
// the installed show service (kind 4), 0 when its run failed or no service is installed, else 1.
// The navigator trees (may be null) go to the dialog.
KQCOMPARE_EXPORT int KQCompareData(KQTableInfo* left, KQTableInfo* right, int show,
                                   KQCompareProgress* progress, KQCompareStop* stop,
                                   KQTreeModel* leftTree = nullptr,
                                   KQTreeModel* rightTree = nullptr);
