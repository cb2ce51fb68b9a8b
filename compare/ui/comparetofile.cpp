#include "compare/ui/comparetofile.h"

#include "compare/ui/compareprogressdlg.h"

namespace {

KQCompareToFileJobFactory& Factory()
{
    static KQCompareToFileJobFactory factory;
    return factory;
}

} // namespace

void KQSetCompareToFileJobFactory(KQCompareToFileJobFactory factory)
{
    Factory() = std::move(factory);
}

bool KQCanCompareToFile()
{
    return static_cast<bool>(Factory());
}

int KQRunCompareToFile(KQCompareToFileInfo& info, QWidget* parent)
{
    if (!Factory())
        return 0;
    std::unique_ptr<KQCompareJob> job = Factory()(info);
    if (!job)
        return 0;
    CCompareProgressDlg dialog(*job, parent);
    dialog.exec();
    return dialog.GetResult();
}
