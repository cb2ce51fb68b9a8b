// The differences dialog's copy of differences to one side: the marks of the rows picked for
// copying, the copy buttons and the copy commands. A copy of marked rows runs in the
// long-operation dialog on a snapshot of the marked rows; the lists change afterwards, here.

#include "compare/merge/datacompare.h"
#include "compare/diffkind.h"
#include "compare/jobs/diffrules.h"
#include "compare/ui/diffdlg.h"
#include "compare/ui/difflistctrl.h"
#include "compare/ui/waitcursor.h"
#include "controls/colorstatusbar.h"
#include "core/appcontext.h"
#include "core/documents/workspace.h"
#include "core/programinfo.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "sync/longoperation.h"
#include "sync/rows/rowsync.h"
#include "sync/ui/autocopydlg.h"
#include "sync/ui/databaseerrordlg.h"
#include "sync/ui/scriptdialogs.h"

#include <QAction>
#include <QFile>
#include <QThread>
#include <QUrl>

#include <algorithm>

namespace {

int DbType(const KQTableInfo* table)
{
    return table && table->m_connection ? table->m_connection->m_dbType : KQ_DB_OTHER;
}

int ObjectKind(const KQTableInfo* table)
{
    return table ? table->m_kind : KQ_OBJ_NONE;
}

// The copy of marked rows as the long-operation dialog's job.
class CopyRowsOperation : public KQLongOperation
{
public:
    explicit CopyRowsOperation(KQCopyRowsJob job) : m_job(std::move(job)) {}
    KQLongOperationStart prepare(KQLongOperationContext& context) override
    {
        context.setRange(static_cast<std::int64_t>(m_job.rows.size()));
        return KQLongOperationStart::Run;
    }
    int run(KQLongOperationContext& context) override
    {
        m_job.context = &context;
        result = KQCopyMarkedRows(m_job);
        if (!result.result)
            context.setError(result.Message(), result.statement);
        return result.result;
    }
    KQCopyRowsResult result;

private:
    KQCopyRowsJob m_job;
};

// How long the note after a copy stays in the status bar.
constexpr int kCopyNoteMilliseconds = 30000;

// The note after rows were copied between tables whose lists have other columns: only the
// common columns went over, and the rows stay marked different.
QString KQCopiedWithOtherColumnsNote(int rows, int targetSide, int leftColumns, int rightColumns)
{
    const QString side = targetSide == 0 ? QStringLiteral("left") : QStringLiteral("right");
    const int common = std::min(leftColumns, rightColumns);
    const QString what = rows == 1 ? QStringLiteral("The row was copied")
                                   : QStringLiteral("%1 rows were copied").arg(rows);
    return QStringLiteral("%1 to the %2 side in the %3 columns both tables have; the left table "
                          "has %4 columns and the right %5, so %6 still marked different.")
        .arg(what, side)
        .arg(common)
        .arg(leftColumns)
        .arg(rightColumns)
        .arg(rows == 1 ? QStringLiteral("it is") : QStringLiteral("they are"));
}

// The status line after a copy: "Copy to Right stopped: 2 of 4 rows stand; ...".
QString KQCopyOutcomeLine(int targetSide, const KQRunOutcome& outcome)
{
    return (targetSide == 0 ? QStringLiteral("Copy to Left ") : QStringLiteral("Copy to Right ")) +
           outcome.Text();
}

} // namespace

void CDiffDlg::ToggleCopyMark(int side, int row)
{
    side = side ? 1 : 0;
    CDiffListCtrl* list = m_lists[side];
    if (!list || row < 0 || row >= list->GetItemCount())
        return;
    ClearCopyMarks(side == 0 ? 2 : 1);
    KQRowMark m = list->GetItemData(row);
    if (m >= 1 && m <= 999) {
        m *= 1000;
        m_copyMarks[side].erase(row);
    } else if (m == KQ_MARK_PLACEHOLDER) {
        return;
    } else {
        m /= 1000;
        m_copyMarks[side][row] = m;
    }
    list->SetItemData(row, m);
}

void CDiffDlg::ClearCopyMarks(int which)
{
    if (m_copyMarks[0].empty() && m_copyMarks[1].empty())
        return;
    KQWaitCursor wait;
    for (int side = 0; side < 2; ++side) {
        if (which != 0 && which != side + 1)
            continue;
        for (const auto& [row, mark] : m_copyMarks[side])
            if (m_lists[side])
                m_lists[side]->SetItemData(row, mark * 1000);
        m_copyMarks[side].clear();
    }
}

void CDiffDlg::MarkAllForCopy(int side)
{
    const int s = side == 2 ? 0 : 1;
    CDiffListCtrl* list = m_lists[s];
    if (!list)
        return;
    ClearCopyMarks(0);
    int first = -1;
    for (int row = 0; row < list->GetItemCount(); ++row) {
        const KQRowMark m = list->GetItemData(row);
        if (m <= 1000)
            continue;
        m_copyMarks[s][row] = m / 1000;
        list->SetItemData(row, m / 1000);
        if (first < 0)
            first = row;
    }
    if (first >= 0)
        m_currentRow = first;
    SelectRowInBoth(m_currentRow, true);
}

void CDiffDlg::UpdateCopyButtons(int row)
{
    QAction* toLeft = m_actions.value(KQ_ID_COPY_TO_LEFT);
    QAction* toRight = m_actions.value(KQ_ID_COPY_TO_RIGHT);
    if (!toLeft || !toRight)
        return;
    KQCopyRowButtonsInput in;
    in.kind = m_kind;
    in.leftDbType = DbType(m_left);
    in.rightDbType = DbType(m_right);
    in.leftObjectKind = ObjectKind(m_left);
    in.rightObjectKind = ObjectKind(m_right);
    in.leftMarked = !m_copyMarks[0].empty();
    in.rightMarked = !m_copyMarks[1].empty();
    in.row = row;
    in.rowCount = m_lists[0] && !KQIsPackageKind(m_kind) ? m_lists[0]->GetItemCount() : 0;
    if (row >= 0 && row < in.rowCount) {
        in.leftMark = m_lists[0]->GetItemData(row);
        in.rightMark = m_lists[1] ? m_lists[1]->GetItemData(row) : 0;
    }
    const KQCopyRowButtons b = KQDiffCopyRowButtons(in);
    toLeft->setEnabled(b.copyToLeft);
    toRight->setEnabled(b.copyToRight);
}

void CDiffDlg::OnCopyToLeft()
{
    CopyDifferences(1);
}

void CDiffDlg::OnCopyToRight()
{
    CopyDifferences(2);
}

void CDiffDlg::CopyDifferences(int direction)
{
    if (!m_lists[0] || !m_lists[1])
        return;
    // A command that cannot run now says so rather than vanish.
    if (m_copyRunning.load() || m_runInProgress) {
        m_statusBar->showMessage(QStringLiteral("A copy or a comparison is still running: this "
                                                "copy was not started."),
                                 kCopyNoteMilliseconds);
        return;
    }
    if (m_kind != KQ_DIFF_DATA) {
        if (m_kind >= KQ_DIFF_STRUCTURE && m_kind <= KQ_DIFF_PROCEDURES)
            CopySchemaDifferences(direction);
        return;
    }
    const int sourceSide = direction == 1 ? 1 : 0;
    const int targetSide = 1 - sourceSide;
    QAction* sqlOnlyAction = m_actions.value(KQ_ID_SQL_ONLY);
    const bool sqlOnly = sqlOnlyAction && sqlOnlyAction->isChecked();

    // SQL only: the statements go to the script, never to the target; without a script
    // nothing is copied.
    KQScriptSink sink;
    QString scriptPath;
    if (sqlOnly && !OpenSyncScript(&sink, &scriptPath))
        return;

    const std::map<int, int>& marks = m_copyMarks[sourceSide];
    const bool copyAll = !marks.empty();
    std::vector<int> rows;
    if (copyAll) {
        for (const auto& [row, mark] : marks)
            rows.push_back(row);
    } else if (m_currentRow >= 0) {
        rows.push_back(m_currentRow);
    }
    if (rows.empty())
        return;
    if (!copyAll && m_showTip && (m_showTip(9) & 0xFFFF) != 1)
        return;
    // Rows paired as they come are no row and its counterpart: copying one over the other
    // would replace a row that may have its equal elsewhere. Rows of one side only still go.
    if (!m_unkeyed.isEmpty()) {
        const KQGridData& from = m_lists[sourceSide]->GetGridModel()->Data();
        const KQGridData& to = m_lists[targetSide]->GetGridModel()->Data();
        for (const int row : rows)
            if (KQCopyRowChange(&from, &to, row) == KQRowChangeKind::Update) {
                KQMessageBox(this, KQGetProductTitleText(),
                             m_unkeyed +
                                 QStringLiteral("\r\nA row is not copied over the row it was "
                                                "paired with. Compare again with a key: a "
                                                "primary key or unique index among the "
                                                "compared columns, or key fields you name."),
                             kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONINFORMATION);
                return;
            }
    }

    m_statusBar->clearMessage();
    // The worker reads a copy of the rows, never the lists.
    const std::unique_ptr<KQRowsSnapshot> snapshot = KQTakeRowsSnapshot(
        m_lists[0]->GetGridModel()->Data(), m_lists[1]->GetGridModel()->Data(), rows);
    KQCopyRowsJob job;
    job.left = m_left;
    job.right = m_right;
    job.leftList = &snapshot->left;
    job.rightList = &snapshot->right;
    job.direction = direction;
    for (int i = 0; i < static_cast<int>(snapshot->rows.size()); ++i)
        job.rows.push_back(i);
    job.script = sqlOnly ? &sink : nullptr;
    // A DELETE that executes while "Generate SQL of synchronizing only" is pressed (the setting
    // changed behind the dialog) is shown first in the target's literals; the text given back
    // runs, and anything but "Execute synchronization" keeps the row.
    if (!sqlOnly &&
        KQGetSettingInt(QStringLiteral("ComparProperties"), QStringLiteral("CopyPerview"), 0, 1)) {
        const KQTableInfo* target = targetSide ? m_right : m_left;
        QString delimiters[2] = {QStringLiteral("\""), QStringLiteral("\"")};
        if (target && target->m_connection) {
            delimiters[0] = target->m_connection->m_startDelimiter;
            delimiters[1] = target->m_connection->m_endDelimiter;
        }
        job.deletePreview = [this, delimiters](QString* sql) {
            bool execute = false;
            auto ask = [&] {
                // The copy's wait cursor is off while the user reads the statement.
                KQNormalCursor normal;
                CSyncScriptDlg preview(this);
                preview.m_startDelimiter = delimiters[0];
                preview.m_endDelimiter = delimiters[1];
                preview.m_script = *sql;
                if (preview.exec() == kq::IDOK) {
                    *sql = preview.m_script;
                    execute = true;
                }
            };
            // A copy of marked rows asks from its worker: the dialog runs on this thread.
            if (QThread::currentThread() == thread())
                ask();
            else
                QMetaObject::invokeMethod(this, ask, Qt::BlockingQueuedConnection);
            return execute;
        };
    }

    // Every copy, a single row too, runs on the long-operation dialog's worker: the window
    // keeps painting while a statement waits, and Stop can end it.
    KQCopyRowsResult result;
    {
        if (copyAll && sqlOnly)
            KQSetSettingInt(QStringLiteral("ComparProperties"), QStringLiteral("CopyPerview"), 1);
        CopyRowsOperation operation(std::move(job));
        m_copyRunning = 1;
        CAutoCopyDlg dialog(this);
        dialog.m_kind = KQ_AUTOCOPY_COPY;
        dialog.m_job = &operation;
        // A single row's failure is shown below, as before.
        dialog.m_errorMode = copyAll ? 1 : 0;
        if (m_copyDialogHook)
            m_copyDialogHook(&dialog);
        dialog.exec();
        m_copyRunning = 0;
        result = operation.result;
        if (copyAll && sqlOnly)
            KQSetSettingInt(QStringLiteral("ComparProperties"), QStringLiteral("CopyPerview"), 1);
    }
    // The script takes its name only now, and only when the copy wrote a statement to it.
    if (sqlOnly && !sink.Close()) {
        KQMessageBox(this, KQGetProductTitleText(),
                     QStringLiteral("The script of the changes cannot be written to '%1'.\r\n%2")
                         .arg(scriptPath, sink.ErrorText()),
                     kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONEXCLAMATION);
        result.done.clear();
    }

    // The lists follow what the copy did: copied pairs become equal, written ones take their
    // marks back.
    RecordGridModel* models[2] = {m_lists[sourceSide]->GetGridModel(),
                                  m_lists[targetSide]->GetGridModel()};
    std::int64_t targetRowsGained = 0;
    for (const int i : result.done) {
        const int row = snapshot->rows[static_cast<size_t>(i)];
        m_copyMarks[sourceSide].erase(row);
        if (sqlOnly) {
            const KQRowMark m = models[0]->GetItemData(row);
            if (m >= 1 && m <= 999)
                models[0]->SetItemData(row, m * 1000);
            continue;
        }
        const KQRowChangeKind change = KQCopyRowChange(&models[0]->Data(), &models[1]->Data(), row);
        targetRowsGained += change == KQRowChangeKind::Insert   ? 1
                            : change == KQRowChangeKind::Delete ? -1
                                                                : 0;
        KQCopyRowToTarget(&models[0]->DataForChange(), &models[1]->DataForChange(), row);
        models[0]->RedrawRows(row, row);
        models[1]->RedrawRows(row, row);
    }
    // The target's pane counts the rows the table holds now.
    if (targetRowsGained != 0 && m_recordCounts[targetSide] >= 0) {
        m_recordCounts[targetSide] += targetRowsGained;
        ShowRecordsInPane(targetSide);
    }
    if (!result.done.empty())
        m_currentRow = snapshot->rows[static_cast<size_t>(result.done.back())];
    if (result.failingRow >= 0)
        m_currentRow = snapshot->rows[static_cast<size_t>(result.failingRow)];

    // A stop tells what was copied; a single row's failure is shown here (the long-operation
    // dialog shows its own, but not after a stop).
    if (result.userStop)
        KQMessageBox(this, KQGetProductTitleText(), result.Message(), kq::KQ_IDR_MAINFRAME,
                     kq::MB_OK | kq::MB_ICONINFORMATION);
    else if (!copyAll && !result.result)
        KQShowDbOperationError(result.errorText, result.statement);

    if (sqlOnly && sink.Written())
        if (KQDesktopServices* desktop = KQGetDesktopServices())
            desktop->OpenUrl(QUrl::fromLocalFile(scriptPath));

    SelectRowInBoth(m_currentRow, true);
    RefreshRecordDetails();
    UpdateCopyButtons(m_currentRow);

    // A copy that changed no row and had nothing else to say (closed before it started, or
    // rows whose marks call for no statement) says so: the rows keep their marks.
    if (result.result && result.done.empty() && !result.userStop) {
        m_statusBar->showMessage(QStringLiteral("No row was copied; the rows keep their marks."),
                                 kCopyNoteMilliseconds);
        return;
    }

    // How the copy ended, as its outcome record says (never the count of marked rows); copied
    // rows of tables with other columns keep their "different" mark, and the note says why.
    QString said = KQCopyOutcomeLine(targetSide, result.outcome);
    const int columns[2] = {m_lists[0]->GetGridModel()->columnCount(),
                            m_lists[1]->GetGridModel()->columnCount()};
    if (!sqlOnly && !result.done.empty() && columns[0] != columns[1])
        said += QStringLiteral(". ") +
                KQCopiedWithOtherColumnsNote(static_cast<int>(result.done.size()), targetSide,
                                             columns[0], columns[1]);
    m_statusBar->showMessage(said, kCopyNoteMilliseconds);
}
