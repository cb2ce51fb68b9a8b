#include "compare/ui/comparedialogs.h"

#include "compare/showservice.h"
#include "compare/ui/comparetofile.h"
#include "compare/ui/diffdlg.h"

#include <QCoreApplication>
#include <QThread>

#include <cassert>

namespace {

class DiffDialogShowService : public KQCompareShowService
{
public:
    int Show(int kind, KQTableInfo* left, KQTableInfo* right) override
    {
        assert(QThread::currentThread() == QCoreApplication::instance()->thread());
        CDiffDlg dialog(kind, left, right, nullptr);
        dialog.exec();
        return dialog.GetRunFailed() ? 0 : 1;
    }
};

KQCompareDialogPictures& Pictures()
{
    static KQCompareDialogPictures pictures;
    return pictures;
}

} // namespace

void KQInstallCompareDialogs()
{
    static DiffDialogShowService service;
    KQSetCompareShowService(&service);
    // The XML comparison report: with a writer the commands write reports in XML mode.
    KQSetCompareToFileJobFactory(&KQMakeCompareToFileJob);
}

void KQSetCompareDialogPictures(const KQCompareDialogPictures& pictures)
{
    Pictures() = pictures;
}

const KQCompareDialogPictures& KQGetCompareDialogPictures()
{
    return Pictures();
}
