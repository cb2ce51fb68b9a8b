#pragma once
// What the main window's comparison commands start, as one small interface: the show mode of
// the aspect comparisons (each opens its differences dialog modally), the column properties,
// the query results of the two SQL consoles, the batch comparison wizard and the XML report
// job. The program uses KQMakeComparisonEngine(); tests put a recording one in its place.
//
// Every call carries what the command hands the comparison when it starts: the two objects
// (the command's own copies of the forms' selections), a copy of the main window's comparison
// options and the order-field answer. Nothing the comparison runs on a worker reads the main
// window.

#include "core/options/comparisonoptions.h"
#include "kqapp_export.h"

#include <QString>

#include <memory>

class CRecordListCtrl;
class KQTableInfo;
class KQTreeModel;
struct KQCompareToFileInfo;
class QWidget;

struct KQAPP_EXPORT KQCompareCall
{
    KQTableInfo* left = nullptr;
    KQTableInfo* right = nullptr;
    KQComparisonOptions options;
    // 0 sort automatically, 1 compare without sorting.
    int orderFieldChoice = 0;
    // The navigator trees of the two panes (a structure copy refreshes the target's).
    KQTreeModel* leftTree = nullptr;
    KQTreeModel* rightTree = nullptr;
};

class KQAPP_EXPORT KQComparisonEngine
{
public:
    virtual ~KQComparisonEngine();

    // Show mode: the differences dialog (or the engine's own message) runs modally.
    virtual int CompareColumnProperties(const KQCompareCall& call) = 0;
    virtual int CompareStructures(const KQCompareCall& call) = 0;
    virtual int ComparePrimaryKeys(const KQCompareCall& call) = 0;
    virtual int CompareIndexes(const KQCompareCall& call) = 0;
    virtual int CompareForeignKeys(const KQCompareCall& call) = 0;
    // 0 when the comparison ended on a database error, else 1.
    virtual int CompareData(const KQCompareCall& call) = 0;
    virtual int CompareStoreProcedures(const KQCompareCall& call) = 0;
    // The two named indexes of the two tables (the single-index command); 1 identical.
    virtual int CompareSingleIndex(const KQCompareCall& call, const QString& leftTable,
                                   const QString& rightTable, const QString& leftIndex,
                                   const QString& rightIndex) = 0;
    virtual int CompareSqlQueryResults(const KQCompareCall& call, const CRecordListCtrl* leftList,
                                       const CRecordListCtrl* rightList) = 0;
    // owner: the wizard's parent (the main window).
    virtual int RunComparisonWizard(const KQCompareCall& call, KQTreeModel* leftTree,
                                    KQTreeModel* rightTree, QWidget* owner) = 0;
    // Runs the report job under the comparison progress dialog over parent.
    virtual int RunCompareToFile(const KQCompareCall& call, KQCompareToFileInfo& job,
                                 QWidget* parent) = 0;

    // Whether the batch comparison wizard and the XML reports exist.
    virtual bool HasComparisonWizard() const = 0;
    virtual bool CanCompareToFile() const = 0;
};

// The program's engine: the comparison entry points of the comparison libraries.
KQAPP_EXPORT std::unique_ptr<KQComparisonEngine> KQMakeComparisonEngine();
