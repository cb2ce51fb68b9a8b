// The differences dialog's Save to File: the report of what its lists show. The data report of
// a table or a query result runs under the long-operation dialog (it can be long, and Stop ends
// it); the file is asked first, on this thread.

#include "compare/ui/diffdlg.h"

#include "compare/diffkind.h"
#include "compare/reports/diffreport.h"
#include "compare/ui/difflistctrl.h"
#include "compare/ui/reportsave.h"
#include "compare/ui/waitcursor.h"
#include "controls/colorstatusbar.h"
#include "controls/recordgridmodel.h"
#include "controls/treelistctrl.h"
#include "controls/treelistmodel.h"
#include "sync/ui/autocopydlg.h"

void CDiffDlg::OnSaveToFile()
{
    const int kind = KQDiffReportKind(m_kind);
    if (kind < 0 || m_runInProgress || m_copyRunning.load())
        return;
    KQDiffReportNames names = KQMakeDiffReportNames(m_left, m_right);
    KQDiffReportLists lists;
    if (kind == 11) {
        lists.leftTree = m_treeLists[0] ? &m_treeLists[0]->GetModel()->Data() : nullptr;
        lists.rightTree = m_treeLists[1] ? &m_treeLists[1]->GetModel()->Data() : nullptr;
    } else {
        lists.left = m_lists[0] ? &m_lists[0]->GetGridModel()->Data() : nullptr;
        lists.right = m_lists[1] ? &m_lists[1]->GetGridModel()->Data() : nullptr;
    }
    if (kind != 10) {
        const QString saved = KQSaveSingleDifToFile(this, lists, &names, kind);
        if (!saved.isEmpty() && m_statusBar)
            m_statusBar->ShowMessage(KQSavedFileMessage(QStringLiteral("Report"), saved));
        return;
    }
    const KQReportFileChoice choice = KQAskReportFile(this, kind);
    if (choice.path.isEmpty())
        return;
    names.fileName = choice.path;
    // The lists stay as they are while the worker reads them: the dialog waits in the modal
    // progress dialog, and the copy commands see the copy-running flag.
    KQDataDifToFileOperation operation(lists.left, lists.right, &names);
    m_copyRunning = 1;
    {
        KQWaitCursor wait;
        CAutoCopyDlg dialog(this);
        dialog.m_kind = KQ_AUTOCOPY_DIFF_TO_FILE;
        dialog.m_job = &operation;
        if (m_copyDialogHook)
            m_copyDialogHook(&dialog);
        dialog.exec();
        if (dialog.GetSuccess() == 1 && m_statusBar)
            m_statusBar->ShowMessage(KQSavedFileMessage(
                QStringLiteral("Report"), choice.path, dialog.GetContext().stopRequested(),
                dialog.GetArgs().done, dialog.GetArgs().total));
    }
    m_copyRunning = 0;
}
