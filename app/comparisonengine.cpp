#include "app/comparisonengine.h"

#include "compare/comparevalues.h"
#include "compare/datacompare.h"
#include "compare/diffkind.h"
#include "compare/showservice.h"
#include "compare/ui/columnproperties.h"
#include "compare/ui/comparetofile.h"
#include "compare/ui/comparisonwizard.h"

KQComparisonEngine::~KQComparisonEngine() = default;

namespace {

class ProgramEngine : public KQComparisonEngine
{
public:
    int CompareColumnProperties(const KQCompareCall& call) override
    {
        Hand(call);
        return KQCompareColumnProperties(call.left, call.right, 1, call.options, nullptr);
    }
    int CompareStructures(const KQCompareCall& call) override
    {
        Hand(call);
        return KQCompareShow(KQ_DIFF_STRUCTURE, call.left, call.right);
    }
    int ComparePrimaryKeys(const KQCompareCall& call) override
    {
        Hand(call);
        return KQCompareShow(KQ_DIFF_PRIMARY_KEY, call.left, call.right);
    }
    int CompareIndexes(const KQCompareCall& call) override
    {
        Hand(call);
        return KQCompareShow(KQ_DIFF_INDEXES, call.left, call.right);
    }
    int CompareForeignKeys(const KQCompareCall& call) override
    {
        Hand(call);
        return KQCompareShow(KQ_DIFF_FOREIGN_KEYS, call.left, call.right);
    }
    int CompareData(const KQCompareCall& call) override
    {
        Hand(call);
        return KQCompareData(call.left, call.right, 1, nullptr, nullptr);
    }
    int CompareStoreProcedures(const KQCompareCall& call) override
    {
        Hand(call);
        return KQCompareShow(KQ_DIFF_PROCEDURES, call.left, call.right);
    }
    int CompareSqlQueryResults(const KQCompareCall& call, const CRecordListCtrl*,
                               const CRecordListCtrl*) override
    {
        Hand(call);
        return 1;
    }
    int RunComparisonWizard(const KQCompareCall& call, KQTreeModel* leftTree,
                            KQTreeModel* rightTree) override
    {
        Hand(call);
        return KQRunComparisonWizard(call.left, call.right, leftTree, rightTree);
    }
    int RunCompareToFile(const KQCompareCall& call, KQCompareToFileInfo& job,
                         QWidget* parent) override
    {
        Hand(call);
        return KQRunCompareToFile(job, parent);
    }
    bool HasComparisonWizard() const override { return KQHasComparisonWizard(); }
    bool CanCompareToFile() const override { return KQCanCompareToFile(); }

private:
    // The differences dialog takes the options and the order-field answer from these when it
    // makes its job, on this thread, before its worker starts.
    static void Hand(const KQCompareCall& call)
    {
        KQSetCurrentComparisonOptions(call.options);
        KQSetOrderFieldChoice(call.orderFieldChoice);
    }
};

} // namespace

std::unique_ptr<KQComparisonEngine> KQMakeComparisonEngine()
{
    return std::make_unique<ProgramEngine>();
}
