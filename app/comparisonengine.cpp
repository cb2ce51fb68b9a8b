/*
 * Forwards the main window's comparison commands to the free functions of the comparison
 * libraries. Each method that starts something first passes the call's options and order-field
 * answer on through Hand, then calls its function and returns that function's answer unchanged.
 * The order matters because most of these functions get no options as an argument. The two queries
 * about available features hand over nothing. The engine has no data of its own.
 */
#include "app/comparisonengine.h"

#include "compare/schema/aspectcompare.h"
#include "compare/merge/comparevalues.h"
#include "compare/merge/datacompare.h"
#include "compare/ui/columnproperties.h"
#include "compare/ui/comparesql.h"
#include "compare/ui/comparetofile.h"
#include "compare/ui/comparisonwizard.h"

// Defined here rather than in the header: it is the one virtual member of the base that is not
// pure, so the class's vtable has a home in this library.
KQComparisonEngine::~KQComparisonEngine() = default;

namespace {

class ProgramEngine : public KQComparisonEngine
{
public:
    int CompareColumnProperties(const KQCompareCall& call) override
    {
        // The options travel twice here, through Hand and as an argument; the order-field answer
        // goes through Hand alone.
        Hand(call);
        return KQCompareColumnProperties(call.left, call.right, 1, call.options, nullptr);
    }
    int CompareStructures(const KQCompareCall& call) override
    {
        Hand(call);
        return KQCompareStructures(call.left, call.right, 1, nullptr, nullptr, call.leftTree,
                                   call.rightTree);
    }
    int ComparePrimaryKeys(const KQCompareCall& call) override
    {
        Hand(call);
        return KQComparePrimaryKeys(call.left, call.right, 1, nullptr, call.leftTree,
                                   call.rightTree);
    }
    int CompareIndexes(const KQCompareCall& call) override
    {
        Hand(call);
        return KQCompareIndexes(call.left, call.right, 1, nullptr, nullptr, call.leftTree,
                                   call.rightTree);
    }
    int CompareForeignKeys(const KQCompareCall& call) override
    {
        Hand(call);
        return KQCompareForeignKeys(call.left, call.right, 1, nullptr, nullptr, call.leftTree,
                                   call.rightTree);
    }
    int CompareData(const KQCompareCall& call) override
    {
        Hand(call);
        return KQCompareData(call.left, call.right, 1, nullptr, nullptr, call.leftTree,
                                   call.rightTree);
    }
    int CompareStoreProcedures(const KQCompareCall& call) override
    {
        Hand(call);
        return KQCompareStoreProcedures(call.left, call.right, 1, nullptr, nullptr);
    }
    int CompareSqlQueryResults(const KQCompareCall& call, const CRecordListCtrl* leftList,
                               const CRecordListCtrl* rightList) override
    {
        Hand(call);
        return KQCompareSqlQueryResults(call.left, call.right, leftList, rightList);
    }
    int CompareSingleIndex(const KQCompareCall& call, const QString& leftTable,
                           const QString& rightTable, const QString& leftIndex,
                           const QString& rightIndex) override
    {
        Hand(call);
        return KQCompareSingleIndex(call.left, call.right, leftTable, rightTable, leftIndex,
                                    rightIndex, 1, call.options, nullptr);
    }
    int RunComparisonWizard(const KQCompareCall& call, KQTreeModel* leftTree,
                            KQTreeModel* rightTree, QWidget* owner) override
    {
        // The trees passed on are the parameters; the call's own leftTree and rightTree play no
        // part.
        Hand(call);
        return KQRunComparisonWizard(call.left, call.right, leftTree, rightTree, owner);
    }
    int RunCompareToFile(const KQCompareCall& call, KQCompareToFileInfo& job,
                         QWidget* parent) override
    {
        // The library gets just the job and the parent, so the call serves only for its options
        // and order-field answer; its left and right are not passed on.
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
        // Both values are set together before each start, so a comparison does not run with what
        // an earlier command left behind.
        KQSetCurrentComparisonOptions(call.options);
        KQSetOrderFieldChoice(call.orderFieldChoice);
    }
};

} // namespace

std::unique_ptr<KQComparisonEngine> KQMakeComparisonEngine()
{
    // The caller owns the engine and may drop it after use.
    return std::make_unique<ProgramEngine>();
}
