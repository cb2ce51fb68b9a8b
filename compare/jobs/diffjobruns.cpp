// The differences dialog's runs of the structure, key, index, foreign key, stored procedure and
// query result kinds, as the dispatcher's worker half calls them.

#include "compare/jobs/diffjob.h"

#include "compare/diffkind.h"
#include "compare/schema/procedurecompare.h"
#include "compare/schema/querycompare.h"
#include "compare/schema/schemaruns.h"

void KQDiffJob::CompareStructures(KQCompareProgress& progress, KQCompareStop& stop)
{
    KQRunStructureComparison(GetLeft(), GetRight(), m_options, progress, stop, m_data);
}

void KQDiffJob::ComparePrimaryKeys(KQCompareProgress& progress, KQCompareStop& stop)
{
    KQRunPrimaryKeyComparison(GetLeft(), GetRight(), m_options, progress, stop, m_data);
}

void KQDiffJob::CompareIndexes(KQCompareProgress& progress, KQCompareStop& stop)
{
    KQRunIndexComparison(GetLeft(), GetRight(), m_options, progress, stop, m_data);
}

void KQDiffJob::CompareForeignKeys(KQCompareProgress& progress, KQCompareStop& stop)
{
    KQRunForeignKeyComparison(GetLeft(), GetRight(), m_options, progress, stop, m_data);
}

void KQDiffJob::CompareProcedures(KQCompareProgress& progress, KQCompareStop& stop)
{
    KQRunProcedureComparison(GetLeft(), GetRight(), m_options, progress, stop, m_data);
    // The run has shown the reader's failure in its own box; the dialog still learns from the
    // error whether the side's session is gone.
    m_failureShown = m_data.outcome == KQCompareOutcome::Failed;
    if (m_failureShown && m_data.error)
        SetError(*m_data.error);
}

void KQDiffJob::CompareQueryResults(KQCompareProgress& progress, KQCompareStop& stop)
{
    m_data.Clear();
    if (!m_queryInput)
        return;
    KQRunQueryComparison(GetLeft(), GetRight(), *m_queryInput, m_options, progress, stop, m_data);
}

void KQDiffJob::ComparePackage(KQCompareProgress& progress, KQCompareStop& stop)
{
    if (!m_left || !m_right || !m_packageInput)
        return;
    KQRunPackageComparison(KQ_DIFF_PACKAGE, *m_left, *m_right, m_options, *m_packageInput,
                           progress, stop, m_package);
}

void KQDiffJob::CompareProcedurePackage(KQCompareProgress& progress, KQCompareStop& stop)
{
    if (!m_left || !m_right || !m_packageInput)
        return;
    KQRunPackageComparison(KQ_DIFF_PROCEDURE_PACKAGE, *m_left, *m_right, m_options,
                           *m_packageInput, progress, stop, m_package);
}

QString KQDiffJob::errorCaption() const
{
    return m_failureShown ? QString() : KQCompareJob::errorCaption();
}
