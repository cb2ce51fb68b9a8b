#pragma once
// The job of the differences dialog: what one run of the dialog compares, built on the
// user-interface thread before the progress dialog starts (its own copies of both descriptors
// and of the comparison options, the last order-field answer), and the worker half of the
// dialog's dispatcher, RunComparison, which runs the comparison of the kind into a result the
// dialog takes over once the worker has ended. Nothing here touches a widget or anything the
// user interface reads while the job runs.

#include "compare/comparejob.h"
#include "compare/datacompare.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/schema/tableinfo.h"
#include "kqcompare_export.h"

#include <optional>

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

    // Kind 4: the data comparison's lists, difference rows and counts.
    KQDataCompareResult& DataResult() { return m_data; }

protected:
    // The dispatcher's worker half: the comparison of the kind. Kinds without a run answer
    // Complete with an empty result.
    virtual KQCompareOutcome RunComparison(KQCompareProgress& progress, KQCompareStop& stop);

private:
    int m_kind;
    std::optional<KQTableInfo> m_left;
    std::optional<KQTableInfo> m_right;
    KQComparisonOptions m_options;
    int m_orderFieldChoice;
    KQDataCompareResult m_data;
};
