#pragma once
// The job of the differences dialog: what one run of the dialog compares, built on the
// user-interface thread before the progress dialog starts (its own copies of both descriptors
// and of the comparison options, the last order-field answer), and the worker half of the
// dialog's dispatcher, RunComparison, which runs the comparison of the kind into a result the
// dialog takes over once the worker has ended. Nothing here touches a widget or anything the
// user interface reads while the job runs.

#include "compare/jobs/comparejob.h"
#include "compare/merge/datacompare.h"
#include "compare/schema/packagecompare.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/schema/tableinfo.h"
#include "kqcompare_export.h"

#include <memory>
#include <optional>

struct KQQueryCompareInput;

class KQCOMPARE_EXPORT KQDiffJob : public KQCompareJob
{
public:
    // left, right: the descriptors the dialog shows (copied; either may be null).
    KQDiffJob(int kind, const KQTableInfo* left, const KQTableInfo* right,
              const KQComparisonOptions& options, int orderFieldChoice);
    ~KQDiffJob() override;

    int kind() const override { return m_kind; }
    KQCompareOutcome run(KQCompareProgress& progress, KQCompareStop& stop) override;

    // The copies the run works on (null when none was given).
    const KQTableInfo* GetLeft() const { return m_left ? &*m_left : nullptr; }
    const KQTableInfo* GetRight() const { return m_right ? &*m_right : nullptr; }
    const KQComparisonOptions& GetOptions() const { return m_options; }
    int GetOrderFieldChoice() const { return m_orderFieldChoice; }

    // The lists, difference rows and counts of the run (every kind but the packages).
    KQDataCompareResult& DataResult() { return m_data; }

    // Kind 6: the two SQL consoles' results, taken on the user-interface thread.
    void SetQueryInput(std::shared_ptr<const KQQueryCompareInput> input)
    {
        m_queryInput = std::move(input);
    }
    // Kinds 7 and 8: the pairs, the objects found for their names and where the verdicts go.
    void SetPackageInput(std::shared_ptr<const KQPackageInput> input)
    {
        m_packageInput = std::move(input);
    }
    // The tree lists, difference rows and verdicts of a package run.
    KQPackageResult& PackageResult() { return m_package; }

    // No box of its own for a run that has shown its failure already (a stored procedure body
    // that could not be read).
    QString errorCaption() const override;

protected:
    // The dispatcher's worker half: the comparison of the kind. Kinds without a run answer
    // Complete with an empty result.
    virtual KQCompareOutcome RunComparison(KQCompareProgress& progress, KQCompareStop& stop);

    // The runs of the kinds, each into DataResult().
    void CompareStructures(KQCompareProgress& progress, KQCompareStop& stop);
    void ComparePrimaryKeys(KQCompareProgress& progress, KQCompareStop& stop);
    void CompareIndexes(KQCompareProgress& progress, KQCompareStop& stop);
    void CompareForeignKeys(KQCompareProgress& progress, KQCompareStop& stop);
    void CompareProcedures(KQCompareProgress& progress, KQCompareStop& stop);
    void CompareQueryResults(KQCompareProgress& progress, KQCompareStop& stop);
    void ComparePackage(KQCompareProgress& progress, KQCompareStop& stop);
    void CompareProcedurePackage(KQCompareProgress& progress, KQCompareStop& stop);

private:
    int m_kind;
    std::optional<KQTableInfo> m_left;
    std::optional<KQTableInfo> m_right;
    KQComparisonOptions m_options;
    int m_orderFieldChoice;
    KQDataCompareResult m_data;
    std::shared_ptr<const KQQueryCompareInput> m_queryInput;
    std::shared_ptr<const KQPackageInput> m_packageInput;
    KQPackageResult m_package;
    bool m_failureShown = false;
};
