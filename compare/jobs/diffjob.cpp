/*
 * Copies the inputs of one differences run into the job and later sends the run to the comparison
 * of its kind. The job keeps no pointer to the caller's descriptors, only its own copies. Each run
 * leaves its outcome in a result member, and the dispatcher returns it from there.
 */
#include "compare/jobs/diffjob.h"

#include "compare/diffkind.h"

KQDiffJob::KQDiffJob(int kind, const KQTableInfo* left, const KQTableInfo* right,
                     const KQComparisonOptions& options, int orderFieldChoice)
    : m_kind(kind), m_options(options), m_orderFieldChoice(orderFieldChoice)
{
    // A null descriptor leaves the optional empty, which the getters turn back into null.
    if (left)
        m_left.emplace(*left);
    if (right)
        m_right.emplace(*right);
}

KQDiffJob::~KQDiffJob() = default;

KQCompareOutcome KQDiffJob::run(KQCompareProgress& progress, KQCompareStop& stop)
{
    return RunComparison(progress, stop);
}

KQCompareOutcome KQDiffJob::RunComparison(KQCompareProgress& progress, KQCompareStop& stop)
{
    switch (m_kind) {
    case KQ_DIFF_DATA: {
        KQDataCompareJob job;
        job.left = m_left ? &*m_left : nullptr;
        job.right = m_right ? &*m_right : nullptr;
        job.options = m_options;
        job.lastOrderFieldAnswer = m_orderFieldChoice;
        // Throws on failure; the result then holds the rows kept so far.
        KQRunDataComparison(job, progress, stop, m_data);
        return m_data.outcome;
    }
    case KQ_DIFF_STRUCTURE:
        CompareStructures(progress, stop);
        return m_data.outcome;
    case KQ_DIFF_PRIMARY_KEY:
        ComparePrimaryKeys(progress, stop);
        return m_data.outcome;
    case KQ_DIFF_INDEXES:
        CompareIndexes(progress, stop);
        return m_data.outcome;
    case KQ_DIFF_FOREIGN_KEYS:
        CompareForeignKeys(progress, stop);
        return m_data.outcome;
    case KQ_DIFF_PROCEDURES:
        CompareProcedures(progress, stop);
        return m_data.outcome;
    case KQ_DIFF_QUERIES:
        CompareQueryResults(progress, stop);
        return m_data.outcome;
    // Package runs report through m_package, not m_data. If a descriptor or the package input is
    // absent, the run returns at once and the outcome is whatever m_package already holds.
    case KQ_DIFF_PACKAGE:
        ComparePackage(progress, stop);
        return m_package.outcome;
    case KQ_DIFF_PROCEDURE_PACKAGE:
        CompareProcedurePackage(progress, stop);
        return m_package.outcome;
    default:
        // KQ_DIFF_NONE, for one, ends here with both results untouched.
        return KQCompareOutcome::Complete;
    }
}
