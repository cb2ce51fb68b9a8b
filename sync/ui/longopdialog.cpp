/*
 * Lets the data code run a long operation under a dialog without knowing the dialog. The request's
 * fields are copied into a modal CAutoCopyDlg, exec() returns when it closes, and the success flag
 * and error texts go back in the outcome. The service works only after
 * KQInstallLongOperationDialog has handed it over.
 */
#include "sync/ui/longopdialog.h"

#include "sync/longopservice.h"
#include "sync/ui/autocopydlg.h"

#include <QApplication>

namespace {

class AutoCopyDialogService : public KQLongOperationDialogService
{
public:
    Outcome Run(const Request& request) override
    {
        CAutoCopyDlg dialog(QApplication::activeWindow());
        dialog.m_kind = request.kind;
        dialog.m_job = request.job;
        dialog.m_firstTable = request.firstTable;
        dialog.m_secondTable = request.secondTable;
        dialog.m_name = request.name;
        dialog.m_window = request.window;
        dialog.m_file = request.file;
        dialog.m_request = request.request;
        dialog.m_jobRecord = request.jobRecord;
        dialog.exec();
        Outcome outcome;
        outcome.success = dialog.GetSuccess();
        outcome.errorText = dialog.GetContext().errorText();
        outcome.errorStatement = dialog.GetContext().errorStatement();
        return outcome;
    }
};

} // namespace

void KQInstallLongOperationDialog()
{
    // A function-local static keeps the registered pointer valid until the process exits, and a
    // repeated call registers the same object again.
    static AutoCopyDialogService service;
    KQSetLongOperationDialogService(&service);
}
