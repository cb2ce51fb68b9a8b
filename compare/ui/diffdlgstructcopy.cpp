// The differences dialog's copy of structure, key, index and foreign-key differences to one
// side, the refresh of the target's navigator item after a structure change, and the copy and
// saving of stored-procedure text. A single row is changed on this thread under the wait
// cursor; marked structure rows are changed by a long-operation job over a copy of the rows,
// and the lists and the navigator tree follow here once it has ended.

#include "compare/diffkind.h"
#include "compare/jobs/diffrules.h"
#include "compare/ui/diffdlg.h"
#include "compare/ui/difflistctrl.h"
#include "compare/ui/waitcursor.h"
#include "controls/colorstatusbar.h"
#include "controls/treemodel.h"
#include "core/appcontext.h"
#include "core/documents/workspace.h"
#include "core/programinfo.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/loading/objecttree.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/treehelpers.h"
#include "dbaccess/tree/treetableinfo.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "sync/longoperation.h"
#include "sync/rows/rowsync.h"
#include "sync/structure/structsync.h"
#include "sync/ui/autocopydlg.h"
#include "sync/ui/databaseerrordlg.h"

#include <QAction>
#include <QUrl>

namespace {

const QString kAttention = QStringLiteral("VYM       Attention");

// Marked structure rows changed one by one, each statement on its own, stopping at the first
// row that fails.
class CopyColumnsOperation : public KQLongOperation
{
public:
    // Only the row numbers are owned here. The tables, both lists and the script are kept as plain
    // pointers, so the caller must keep them alive until the job has ended.
    CopyColumnsOperation(KQTableInfo* source, KQTableInfo* target, const KQGridData* sourceList,
                         const KQGridData* targetList, std::vector<int> rows,
                         KQScriptSink* script)
        : m_source(source), m_target(target), m_sourceList(sourceList), m_targetList(targetList),
          m_rows(std::move(rows)), m_script(script)
    {
        // Counted from the member, because the parameter has already been moved from.
        result.marked = static_cast<int>(m_rows.size());
    }
    KQLongOperationStart prepare(KQLongOperationContext& context) override
    {
        // One unit of progress is one marked row, which matches the single step() after each row
        // in run().
        context.setRange(static_cast<std::int64_t>(m_rows.size()));
        return KQLongOperationStart::Run;
    }
    // Returns 0 only when a row fails. A stop by the user, between rows or by a No, still returns
    // 1 and shows in result.userStop, so the caller has to look at both.
    int run(KQLongOperationContext& context) override
    {
        for (int i = 0; i < static_cast<int>(m_rows.size()); ++i) {
            // The stop is looked at between rows only: a row once begun is finished, and the rows
            // before it stay in result.done.
            if (context.stopRequested()) {
                result.stopped = result.userStop = true;
                break;
            }
            const KQStructSyncResult r = KQSynchronizeColumns(m_source, m_target, m_sourceList,
                                                              m_targetList, m_rows[i], 1, m_script);
            // A step that ran before a later one was refused changed the target too.
            executed = executed || r.executed;
            // Tested before the general failure below, since a declined row also comes back
            // without a result. Otherwise the user's No would be passed to setError() and end the
            // job as failed.
            if (!r.result && r.declined) {
                // The user's No stops the copy where it is: reported as the choice it was.
                result.errorText = r.errorText;
                result.failingRow = i;
                result.stopped = result.userStop = true;
                break;
            }
            if (!r.result) {
                result.result = 0;
                result.failingRow = i;
                // A pair whose marks call for no change stops the copy too; say which.
                const KQRow* source = m_sourceList->store.GetRow(m_rows[i]);
                // An empty error text means that the row was refused without a reason, so the
                // column's name from the first cell of the source row is given instead. A row that
                // is missing or has no cells leaves the name empty.
                result.errorText =
                    r.errorText.isEmpty()
                        ? QStringLiteral("Nothing can be copied for column '%1'.")
                              .arg(source && source->GetCellCount() > 0 ? source->GetCell(0)
                                                                        : QString())
                        : r.errorText;
                result.statement = r.errorSql;
                // The fields of result are filled in first, as the message is asked of that same
                // object.
                context.setError(result.Message(), result.statement);
                return 0;
            }
            // What is stored is the position in m_rows, not a row of the dialog's list; the caller
            // turns it back into a list row. Failed and declined rows never get here, so they keep
            // their copy marks.
            result.done.push_back(i);
            context.step();
        }
        return 1;
    }
    KQCopyRowsResult result;
    // Kept apart from result.done, because a row that failed halfway may have changed the target
    // without being counted as done. The caller refreshes the tree by this flag.
    bool executed = false;

private:
    KQTableInfo* m_source;
    KQTableInfo* m_target;
    const KQGridData* m_sourceList;
    const KQGridData* m_targetList;
    std::vector<int> m_rows;
    KQScriptSink* m_script;
};

// Lets RefreshTargetStructure climb from a selected field to the table that holds it.
bool IsFieldImage(int image)
{
    return image == 8 || image == 9 || image == 10;
}

// The images RefreshTargetStructure accepts as a table; with any other item selected it does
// nothing.
bool IsTableImage(int image)
{
    return image == 4 || image == 5 || image == 11 || image == 12 || image == 15;
}

} // namespace

void CDiffDlg::SetNavigatorTreeModels(KQTreeModel* left, KQTreeModel* right)
{
    // Index 0 is the left side and 1 the right, as in m_lists. Either may be null:
    // RefreshTargetStructure then returns without touching a tree.
    m_treeModels[0] = left;
    m_treeModels[1] = right;
}

// Returns true with the sink open and the path filled in. Both ways to fail only set the error
// text, so one message box below serves them, and an empty text means success. Without a workspace
// folder the path is left as it was.
bool CDiffDlg::OpenSyncScript(KQScriptSink* sink, QString* path)
{
    KQWorkspace* workspace = KQCurrentWorkspace();
    const QString folder = workspace ? KQGetWorkspaceDirectory(workspace) : QString();
    QString error;
    if (folder.isEmpty()) {
        error = QStringLiteral("No workspace is open, so the script of the changes cannot be "
                               "written.");
    } else {
        *path = KQSyncScriptPath(folder);
        if (!sink->Open(*path))
            error = QStringLiteral("The script of the changes cannot be written to '%1'.\r\n%2")
                        .arg(*path, sink->ErrorText());
    }
    if (error.isEmpty())
        return true;
    KQMessageBox(this, KQGetProductTitleText(), error, kq::KQ_IDR_MAINFRAME,
                 kq::MB_OK | kq::MB_ICONEXCLAMATION);
    return false;
}

KQStructSyncResult CDiffDlg::SchemaCopyRow(int sourceSide, const KQGridData* sourceList,
                                           const KQGridData* targetList, int row,
                                           KQScriptSink* script)
{
    // Source and target swap with the side: sourceSide 1 reads from m_right and changes m_left.
    // The two lists must be handed over in the same order, source first.
    KQTableInfo* source = sourceSide ? m_right : m_left;
    KQTableInfo* target = sourceSide ? m_left : m_right;
    switch (m_kind) {
    case KQ_DIFF_STRUCTURE:
        return KQSynchronizeColumns(source, target, sourceList, targetList, row, 0, script);
    case KQ_DIFF_PRIMARY_KEY:
        return KQSynchronizePrimaryKey(source, target, sourceList, targetList, row, 0, script);
    case KQ_DIFF_INDEXES:
        return KQSynchronizeIndexes(source, target, sourceList, targetList, row, 0, script);
    // Foreign keys also get m_options, the options taken from the last finished comparison, so the
    // copy follows the settings the shown differences came from.
    case KQ_DIFF_FOREIGN_KEYS:
        return KQSynchronizeForeignKeys(source, target, sourceList, targetList, row, 0, script,
                                        m_options);
    default: {
        KQStructSyncResult none;
        // A kind with nothing to copy here counts as success, so that the caller reports no error.
        none.result = 1;
        return none;
    }
    }
}

int CDiffDlg::CopyRowToLeft(QString* errText, QString* errSql, int fromCopyAll,
                            KQScriptSink* script)
{
    return CopyRowTo(0, errText, errSql, fromCopyAll, script);
}

int CDiffDlg::CopyRowToRight(QString* errText, QString* errSql, int fromCopyAll,
                             KQScriptSink* script)
{
    return CopyRowTo(1, errText, errSql, fromCopyAll, script);
}

// Copies the current row to the given side, 0 for left and 1 for right. Returns 1 when the row was
// copied or the kind has nothing to copy here, and 0 when there is no current row or the change
// failed. A nonzero fromCopyAll suppresses the message boxes and the refresh, which leaves the
// caller with errText and errSql; either may be null.
int CDiffDlg::CopyRowTo(int targetSide, QString* errText, QString* errSql, int fromCopyAll,
                        KQScriptSink* script)
{
    const int sourceSide = 1 - targetSide;
    if (!m_lists[0] || !m_lists[1] || m_currentRow < 0)
        return 0;
    const int row = m_currentRow;
    // Procedure lines change in the lists only, so this path leaves errText and errSql unwritten.
    if (m_kind == KQ_DIFF_PROCEDURES) {
        CopyProcedureRow(sourceSide, row);
        return 1;
    }
    // Relies on the order of the kinds: those after foreign keys have no statement to run here. A
    // new kind must be placed with this test in mind.
    if (m_kind > KQ_DIFF_FOREIGN_KEYS)
        return 1;
    KQStructSyncResult r;
    {
        // The inner block ends the wait cursor before any of the message boxes below can open.
        const KQWaitCursor wait;
        r = SchemaCopyRow(sourceSide, &m_lists[sourceSide]->GetGridModel()->Data(),
                          &m_lists[targetSide]->GetGridModel()->Data(), row, script);
    }
    if (errText)
        *errText = r.errorText;
    if (errSql)
        *errSql = r.errorSql;
    if (r.result && !fromCopyAll && !r.notice.isEmpty())
        KQMessageBox(this, KQGetProductTitleText(), r.notice, kq::KQ_IDR_MAINFRAME,
                     kq::MB_OK | kq::MB_ICONINFORMATION);
    if (!r.result) {
        // A refusal by the user is shown as information, not as a database error.
        if (!fromCopyAll && r.declined)
            KQMessageBox(this, KQGetProductTitleText(), r.errorText, kq::KQ_IDR_MAINFRAME,
                         kq::MB_OK | kq::MB_ICONINFORMATION);
        else if (!fromCopyAll && !r.errorText.isEmpty())
            KQShowDbOperationError(r.errorText, r.errorSql);
    }
    // What ran is shown, also where a later step was refused.
    if (!fromCopyAll && r.executed) {
        // A structure change also alters the fields held in the table information and the
        // navigator tree, so these are reloaded before the comparison; the other kinds only need
        // the comparison.
        if (m_kind == KQ_DIFF_STRUCTURE) {
            KQTableInfo* source = sourceSide ? m_right : m_left;
            KQTableInfo* target = sourceSide ? m_left : m_right;
            RefreshTargetStructure(source, target, m_treeModels[sourceSide],
                                   m_treeModels[targetSide]);
        } else {
            // The same aspect compared again.
            SwitchAspect(m_kind);
        }
    }
    return r.result ? 1 : 0;
}

// Copies one line of text from list to list; the database is not touched until SaveProcedureSide
// runs. A row that either list does not have is ignored.
void CDiffDlg::CopyProcedureRow(int sourceSide, int row)
{
    CDiffListCtrl* source = m_lists[sourceSide];
    CDiffListCtrl* target = m_lists[1 - sourceSide];
    if (row < 0 || row >= source->GetItemCount() || row >= target->GetItemCount())
        return;
    target->SetItemText(row, 0, source->GetItemText(row, 0));
    // The target's row turns grey as changed but not saved, while the source's row no longer
    // counts as a difference.
    target->SetItemData(row, KQ_MARK_GREY);
    source->SetItemData(row, KQ_MARK_IDENTICAL);
    if (QAction* save = m_actions.value(KQ_ID_SAVE_PROCEDURE_CHANGES))
        save->setEnabled(true);
    // The flag belongs to the side that received the line: SaveProcedureChanges asks only for
    // sides that have it set.
    m_procedureChanged[1 - sourceSide] = true;
}

void CDiffDlg::CopySchemaDifferences(int direction)
{
    // Direction 1 copies from right to left; any other value copies from left to right. With 1,
    // sourceSide is 1 and targetSide is 0, so the call below is CopyRowToLeft.
    const int sourceSide = direction == 1 ? 1 : 0;
    const int targetSide = 1 - sourceSide;
    QAction* sqlOnlyAction = m_actions.value(KQ_ID_SQL_ONLY);
    const bool sqlOnly = sqlOnlyAction && sqlOnlyAction->isChecked();
    // SQL only: without a script nothing is copied (procedure lines too).
    KQScriptSink sink;
    QString scriptPath;
    if (sqlOnly && !OpenSyncScript(&sink, &scriptPath))
        return;
    // Procedure lines run no statements, so they get no script even when the sink is open.
    KQScriptSink* script = sqlOnly && m_kind != KQ_DIFF_PROCEDURES ? &sink : nullptr;

    // The row numbers are copied out because the loops below erase from m_copyMarks as they go,
    // which must not happen while that container is being walked.
    std::vector<int> rows;
    for (const auto& [row, mark] : m_copyMarks[sourceSide])
        rows.push_back(row);
    const bool copyAll = !rows.empty();
    if (!copyAll && m_currentRow < 0)
        return;
    m_statusBar->clearMessage();

    if (m_kind == KQ_DIFF_PROCEDURES) {
        // Only the lists change; the text is saved later.
        if (!copyAll)
            CopyProcedureRow(sourceSide, m_currentRow);
        for (const int row : rows) {
            m_copyMarks[sourceSide].erase(row);
            CopyProcedureRow(sourceSide, row);
        }
        if (copyAll)
            m_currentRow = rows.front();
    } else if (!copyAll || m_kind != KQ_DIFF_STRUCTURE) {
        // Keys, indexes and foreign keys come here even when rows are marked, and only the current
        // row is copied. The 0 lets CopyRowTo show its own messages, so no error texts are
        // collected.
        if (targetSide == 0)
            CopyRowToLeft(nullptr, nullptr, 0, script);
        else
            CopyRowToRight(nullptr, nullptr, 0, script);
    } else {
        // Marked structure rows: a job of their own over a copy of the rows.
        const std::unique_ptr<KQRowsSnapshot> snapshot = KQTakeRowsSnapshot(
            m_lists[0]->GetGridModel()->Data(), m_lists[1]->GetGridModel()->Data(), rows);
        // The job works on the snapshot's own rows, numbered from 0, while snapshot->rows keeps
        // the list row of each. With rows 3, 7 and 9 marked, the job gets 0, 1 and 2.
        std::vector<int> indexes;
        for (int i = 0; i < static_cast<int>(snapshot->rows.size()); ++i)
            indexes.push_back(i);
        const KQGridData* lists[2] = {&snapshot->left, &snapshot->right};
        // The job points into the snapshot, which therefore has to outlive the dialog's run below.
        CopyColumnsOperation operation(sourceSide ? m_right : m_left, sourceSide ? m_left : m_right,
                                       lists[sourceSide], lists[targetSide], indexes, script);
        if (sqlOnly)
            KQSetSettingInt(QStringLiteral("ComparProperties"), QStringLiteral("CopyPerview"), 1);
        // While this is set OnSaveToFile refuses to start. It is cleared only after the dialog is
        // gone, so an early return added in between would have to clear it too.
        m_copyRunning = 1;
        {
            CAutoCopyDlg dialog(this);
            dialog.m_kind = KQ_AUTOCOPY_COPY;
            dialog.m_job = &operation;
            dialog.m_errorMode = 1;
            if (m_copyDialogHook)
                m_copyDialogHook(&dialog);
            dialog.exec();
        }
        m_copyRunning = 0;
        CDiffListCtrl* source = m_lists[sourceSide];
        // Positions are turned back into list rows. If 3, 7 and 9 were marked and the third
        // failed, done holds 0 and 1: rows 3 and 7 lose their copy marks and row 9 keeps its own.
        for (const int i : operation.result.done) {
            const int row = snapshot->rows[static_cast<size_t>(i)];
            m_copyMarks[sourceSide].erase(row);
            const KQRowMark m = source->GetItemData(row);
            // Scaling moves the mark out of the range tested here, so it is applied once: 5
            // becomes 5000, and a later pass leaves 5000 alone. The original value can still be
            // read back from it.
            if (sqlOnly && m >= 1 && m <= 999)
                source->SetItemData(row, m * 1000);
        }
        // The selection goes to the row that stopped the job, be it failed or declined, otherwise
        // to the last row done. If the job was stopped before its first row, the current row
        // stays.
        if (operation.result.failingRow >= 0)
            m_currentRow = snapshot->rows[static_cast<size_t>(operation.result.failingRow)];
        else if (!operation.result.done.empty())
            m_currentRow = snapshot->rows[static_cast<size_t>(operation.result.done.back())];
        if (operation.result.userStop)
            KQMessageBox(this, KQGetProductTitleText(), operation.result.Message(),
                         kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONINFORMATION);
        // The tree changes here, after the worker: the worker never touches it.
        if (operation.executed)
            RefreshTargetStructure(sourceSide ? m_right : m_left, sourceSide ? m_left : m_right,
                                   m_treeModels[sourceSide], m_treeModels[targetSide]);
    }

    // Closed before the file is opened for the user below, so that what is still buffered, or
    // fails to be written, is dealt with first.
    if (sqlOnly && !sink.Close())
        KQMessageBox(this, KQGetProductTitleText(),
                     QStringLiteral("The script of the changes cannot be written to '%1'.\r\n%2")
                         .arg(scriptPath, sink.ErrorText()),
                     kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONEXCLAMATION);
    // An empty script is not opened.
    if (sqlOnly && sink.Written())
        if (KQDesktopServices* desktop = KQGetDesktopServices())
            desktop->OpenUrl(QUrl::fromLocalFile(scriptPath));
    if (m_runInProgress || m_runRequested)
        return; // the lists are compared again
    // Reached only when no new comparison is waiting; after one, ApplyComparisonResult sets the
    // row and the details itself.
    SelectRowInBoth(m_currentRow, true);
    RefreshRecordDetails();
    UpdateCopyButtons(m_currentRow);
}

// Reads the target table's fields again, rebuilds its items in the navigator tree and compares the
// structure again. It works on the item selected in the target's tree and does not look the table
// up, so the selection has to be on that table or on one of its fields.
void CDiffDlg::RefreshTargetStructure(KQTableInfo* source, KQTableInfo* target,
                                      KQTreeModel* sourceTree, KQTreeModel* targetTree)
{
    if (!source || !target || !sourceTree || !targetTree)
        return;
    KQTreeItem* item = targetTree->GetSelectedItem();
    if (item && IsFieldImage(targetTree->GetItemImage(item)))
        item = targetTree->GetParentItem(item);
    if (!item || !IsTableImage(targetTree->GetItemImage(item)))
        return;
    KQTreeItem* group = targetTree->GetParentItem(item);
    KQTreeImageMap images;
    // Saved for the whole group before anything is reloaded, and put back once the new items are
    // in place.
    KQSaveSortModes(targetTree, group, &images);
    // Read before the table information is filled again from the tree, and written back
    // afterwards, so the user's order survives the reload.
    const int sortMode = target->m_sortMode;
    // The order matters: the tree item is loaded first, the table information is filled from it,
    // and the items inserted below are made from that information once it is sorted.
    KQLoadTableFieldItems(target->m_connection, targetTree, item);
    KQTableInfoFromTreeItem(KQ_OBJ_TABLE, targetTree, item, target);
    if (sortMode == 2)
        target->SortFieldsByName();
    else
        target->SortFieldsByPosition();
    target->m_sortMode = sortMode;
    targetTree->SetItemData(item, sortMode);
    // The old field items go first, or each field would be listed beside its earlier self.
    KQTreeRemoveChildren(targetTree, item);
    KQTreeInsertFieldItems(targetTree, item, target);
    KQRestoreSortModes(targetTree, group, images);
    SwitchAspect(KQ_DIFF_STRUCTURE);
}

// ------------------------------------------------------------------------- stored procedures

int CDiffDlg::SaveProcedureSide(int side, unsigned style, int* answer, QString* errText)
{
    // Any nonzero side becomes 1, because the value is used as an index below.
    side = side ? 1 : 0;
    KQTableInfo* table = side ? m_right : m_left;
    const QString name = table ? table->m_name : QString();
    const QString sideText = side ? QStringLiteral("right side") : QStringLiteral("left side");
    const int reply = KQMessageBox(
        this, kAttention,
        QStringLiteral("Store Procedure '%1' (%2) has changed.\r\n Do you want to save the changes?")
            .arg(name, sideText),
        kq::KQ_IDR_MAINFRAME, style);
    // Handed out before the early return, so the caller can tell a No from a save that failed:
    // both return 0.
    if (answer)
        *answer = reply;
    if (reply != kq::IDYES)
        return 0;
    // The body as it was compared with only the lines copied into it changed: its own lines,
    // blank lines and line ends stay byte for byte.
    std::vector<KQTextRow> rows;
    CDiffListCtrl* list = m_lists[side];
    const std::vector<KQTextSpan>& spans = m_procedureSpans[side];
    // Each list row is paired with the text span of the same number; a row beyond the known spans
    // gets an empty span.
    for (int row = 0; row < list->GetItemCount(); ++row)
        rows.push_back({static_cast<size_t>(row) < spans.size() ? spans[row] : KQTextSpan(),
                        list->GetItemText(row, 0)});
    const QString text = KQReplaceTextLines(m_procedureText[side], rows);
    QString error;
    const int result = KQAlterStoreProcedure(table, name, text, &error);
    // Copied before the general wording is filled in below, so after a failure the caller may
    // receive an empty text.
    if (errText)
        *errText = error;
    if (!result) {
        if (error.isEmpty())
            error = QStringLiteral("Database operation ERROR");
        KQMessageBox(this, QStringLiteral("VYM       SQL ERROR"),
                     QStringLiteral("Saving Store Procedure '%1' (%2) - failed.").arg(name, sideText) +
                         QStringLiteral("\r\n") + error,
                     kq::KQ_IDR_MAINFRAME, kq::MB_OK);
        // The changed flag stays set, so the side is offered for saving again.
        return 0;
    }
    // Saved: the side is no longer asked for.
    m_procedureChanged[side] = false;
    return 1;
}

// Asks for each changed side in turn, left first; a No or a failure on one side does not keep the
// other from being asked. With askRecompare 1 a successful save is followed by the offer to
// compare again.
void CDiffDlg::SaveProcedureChanges(int askRecompare)
{
    bool saved = false;
    {
        const KQWaitCursor wait;
        for (int side = 0; side < 2; ++side) {
            if (!m_procedureChanged[side])
                continue;
            int answer = 0;
            QString error;
            if (SaveProcedureSide(side, kq::MB_YESNO, &answer, &error) == 1 &&
                answer == kq::IDYES)
                saved = true;
        }
    }
    if (askRecompare == 1 && saved &&
        KQMessageBox(this, kAttention,
                     QStringLiteral("Store Procedure(s) has changed.\r\n Do you want to recompare?"),
                     kq::KQ_IDR_MAINFRAME, kq::MB_YESNO) == kq::IDYES)
        OnRecompareProcedures();
}

void CDiffDlg::OnRecompareProcedures()
{
    if (m_runInProgress)
        return;
    // Must come before the results are cleared, because the changed lines exist only in the lists.
    // The 0 keeps the question about comparing again from coming up a second time. Changes the
    // user declines to save are dropped from here on.
    SaveProcedureChanges(0);
    m_kind = KQ_DIFF_PROCEDURES;
    ClearResults();
    if (QAction* save = m_actions.value(KQ_ID_SAVE_PROCEDURE_CHANGES))
        save->setEnabled(false);
    // Set back for both sides, also where saving was declined or failed, since the new run fills
    // the lists with fresh text.
    m_procedureChanged[0] = m_procedureChanged[1] = false;
    // The run is only queued here and starts from the event loop, after this method has returned.
    RequestRun();
}
