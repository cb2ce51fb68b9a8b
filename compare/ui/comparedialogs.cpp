/*
 * Connects the comparison engine to its dialogs through registrations kept for the whole process.
 * Installing them gives the engine a show service that runs a modal differences dialog for each
 * request. The dialog's tips come from a function stored here with its owner, and the picture
 * loaders sit in a second shared holder that is replaced as a whole.
 */
#include "compare/ui/comparedialogs.h"

#include "compare/jobs/showservice.h"
#include "compare/ui/comparetofile.h"
#include "compare/ui/comparisonwizarddlg.h"
#include "compare/ui/diffdlg.h"

#include <QCoreApplication>
#include <QThread>

#include <cassert>

namespace {

class DiffDialogShowService : public KQCompareShowService
{
public:
    int Show(int kind, KQTableInfo* left, KQTableInfo* right, KQTreeModel* leftTree,
             KQTreeModel* rightTree) override
    {
        assert(QThread::currentThread() == QCoreApplication::instance()->thread());
        CDiffDlg dialog(kind, left, right, nullptr);
        dialog.SetNavigatorTreeModels(leftTree, rightTree);
        // The lambda looks the tip up at each question, so one installed or removed while the
        // dialog is open counts at once.
        dialog.SetShowTip([](int tip) { return KQAskCompareDialogTip(tip); });
        dialog.exec();
        return dialog.GetRunFailed() ? 0 : 1;
    }
};

KQCompareDialogPictures& Pictures()
{
    static KQCompareDialogPictures pictures;
    return pictures;
}

struct DialogTip
{
    std::function<int(int)> tip;
    const void* owner = nullptr;
};

DialogTip& Tip()
{
    static DialogTip tip;
    return tip;
}

} // namespace

void KQInstallCompareDialogs()
{
    // Static because the engine is given only its address, which must stay valid after this call.
    static DiffDialogShowService service;
    KQSetCompareShowService(&service);
    // The XML comparison report: with a writer the commands write reports in XML mode.
    KQSetCompareToFileJobFactory(&KQMakeCompareToFileJob);
    // The batch comparison wizard (enables the package commands).
    KQInstallComparisonWizard();
}

void KQSetCompareDialogPictures(const KQCompareDialogPictures& pictures)
{
    Pictures() = pictures;
}

const KQCompareDialogPictures& KQGetCompareDialogPictures()
{
    return Pictures();
}

void KQSetCompareDialogTip(std::function<int(int tip)> tip, const void* owner)
{
    Tip().tip = std::move(tip);
    Tip().owner = owner;
}

void KQRemoveCompareDialogTip(const void* owner)
{
    // After owner A sets a tip and B replaces it, A's removal leaves B's tip in place.
    if (Tip().owner == owner)
        Tip() = DialogTip();
}

int KQAskCompareDialogTip(int tip)
{
    // A copy: the answer may come while the owner removes its tip.
    const std::function<int(int)> ask = Tip().tip;
    return ask ? ask(tip) : 1;
}

bool KQHasCompareDialogTip()
{
    return static_cast<bool>(Tip().tip);
}
