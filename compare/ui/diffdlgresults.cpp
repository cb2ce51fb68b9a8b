// The differences dialog's run loop and its results: the run under the progress dialog, the
// result taken over into the lists, the question when nothing differs, the record-details strip
// and the column widths of the twin lists.

#include "compare/ui/diffdlg.h"

#include "compare/merge/comparevalues.h"
#include "compare/diffkind.h"
#include "compare/jobs/diffrules.h"
#include "compare/ui/compareprogressdlg.h"
#include "compare/ui/difflistctrl.h"
#include "controls/colorstatusbar.h"
#include "controls/listwidths.h"
#include "controls/twinviewsync.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/messagebox.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>

namespace {

// The program's icon on a box.
constexpr unsigned kProgramIcon = kq::KQ_IDR_MAINFRAME;
// How long the note that no key paired the rows stays in the status bar.
constexpr int kUnkeyedNoteMilliseconds = 30000;

} // namespace

int CDiffDlg::FindDifference(std::uint32_t row) const
{
    return KQFindDifferenceRow(m_differenceRows, row);
}

void CDiffDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_shown = true;
    UpdateSplitterRange();
    LayoutStatusPanes();
    // A run before the first show filled lists that had no width yet.
    if (m_fitColumnsWhenShown)
        FitResultColumns();
    if (m_firstShow) {
        m_firstShow = false;
        RequestRun();
    }
}

int CDiffDlg::exec()
{
    // The first run before the dialog is shown: a run that fails, is cancelled, or finds
    // nothing the user wants to see closes it before it ever shows.
    if (m_firstShow) {
        m_firstShow = false;
        if (!StartComparCancel())
            return result();
    }
    return QDialog::exec();
}

void CDiffDlg::RequestRun()
{
    if (m_runRequested || m_runInProgress)
        return;
    m_runRequested = true;
    QTimer::singleShot(0, this, [this] {
        m_runRequested = false;
        StartComparCancel();
    });
}

std::unique_ptr<KQDiffJob> CDiffDlg::MakeJob() const
{
    std::unique_ptr<KQDiffJob> job =
        m_jobFactory
            ? m_jobFactory(m_kind, m_left, m_right)
            : std::make_unique<KQDiffJob>(m_kind, m_left, m_right, KQCurrentComparisonOptions(),
                                          KQOrderFieldChoice());
    if (job) {
        job->SetQueryInput(m_queryInput);
        job->SetPackageInput(m_packageInput);
        job->SetUnattended(m_unattended);
    }
    return job;
}

bool CDiffDlg::StartComparCancel()
{
    // The object comparisons need both objects by name.
    if (m_kind >= KQ_DIFF_STRUCTURE && m_kind <= KQ_DIFF_PROCEDURES &&
        (!m_left || !m_right || m_left->m_name.isEmpty() || m_right->m_name.isEmpty())) {
        reject();
        return false;
    }
    if (KQIsPackageKind(m_kind))
        for (int side = 0; side < 2; ++side)
            KQSetListDatabaseColumn(side ? m_right : m_left, m_treeLists[side]);
    std::unique_ptr<KQDiffJob> job = MakeJob();
    if (!job) {
        reject();
        return false;
    }
    m_runFailed = false;
    int result = 0;
    KQCompareOutcome outcome = KQCompareOutcome::Complete;
    {
        const QScopedValueRollback<bool> running(m_runInProgress, true);
        CCompareProgressDlg progress(*job, this);
        m_progress = &progress;
        progress.exec();
        m_progress = nullptr;
        result = progress.GetResult();
        outcome = progress.GetOutcome();
    }
    m_runFailed = outcome == KQCompareOutcome::Failed;
    m_runFailure.clear();
    if (m_runFailed)
        m_runFailure = job->error() ? KQExceptionMessageText(*job->error())
                                    : QStringLiteral("Comparison Error");

    // The worker has ended: a side whose driver reported its connection dead is marked so that
    // closing it later leaves its handles alone.
    if (const auto& error = job->error(); error && error->IsConnectionLost()) {
        KQTableInfo* table = error->GetSide() == 1 ? m_right : m_left;
        if (table && table->m_connection)
            table->m_connection->m_connectionLost = 1;
    }

    if (result == 2 || m_runFailed) {
        emit runFinished(result);
        reject();
        return false;
    }
    ApplyComparisonResult(*job);
    job.reset();

    // Nothing differs: say so (a stopped run does not know). A run started from the dialog
    // itself (another aspect, the same pair again) shows its results in place: the dialog is
    // already open on them, so nothing is asked.
    if (outcome == KQCompareOutcome::Complete && m_differenceRows.empty() && m_offerWhenIdentical &&
        !isVisible()) {
        if (m_closeSilently) {
            emit runFinished(result);
            reject();
            return false;
        }
        // Asked over the opener's window (the main window), before the dialog shows: it shows
        // only when the answer asks for it.
        QWidget* owner = parentWidget();
        if (!owner && QApplication::activeWindow() != this)
            owner = QApplication::activeWindow();
        const int answer = KQMessageBox(owner, windowTitle(), KQDiffIdenticalQuestion(m_kind),
                                        kProgramIcon, kq::MB_YESNO | kq::MB_DEFBUTTON2);
        if (answer != kq::IDYES) {
            emit runFinished(result);
            reject();
            return false;
        }
    }
    emit runFinished(result);
    return true;
}

void CDiffDlg::reject()
{
    if (m_runInProgress) {
        // The run is cancelled; it closes the dialog once it has ended.
        if (m_progress)
            m_progress->reject();
        return;
    }
    QDialog::reject();
}

// ------------------------------------------------------------------------------------- results

void CDiffDlg::ApplyComparisonResult(KQDiffJob& job)
{
    m_differenceRows.clear();
    m_diffPosition = 0;
    m_options = job.GetOptions();
    if (!KQIsPackageKind(m_kind))
        ApplyDataResult(job.DataResult());
    else
        ApplyPackageResult(job.PackageResult());

    setWindowTitle(KQDiffWindowTitle(m_kind));
    m_details->SetKind(m_kind);
    m_currentRow = -1;
    if (!KQIsPackageKind(m_kind) && m_lists[0]->GetRowCount() > 0) {
        m_currentRow = 0;
        m_sync->SelectCommonRow(0);
    }
    RefreshRecordDetails();
    if (QAction* next = m_actions.value(KQ_ID_NEXT_DIFFERENCE))
        next->setEnabled(!m_differenceRows.empty());

    // The stored placement until the dialog is shown; later runs (another aspect) leave the
    // size the user gave it alone.
    if (!m_shown)
        ApplyPlacement();
    FitResultColumns();
    ApplyCopyButtonRule();
    UpdateCopyButtons(m_currentRow);
    LayoutStatusPanes();
    ShowDataSourceInPane(m_left, m_left ? m_left->m_name : QString(), 0);
    ShowDataSourceInPane(m_right, m_right ? m_right->m_name : QString(), 2);
}

void CDiffDlg::FitResultColumns()
{
    if (!isVisible()) {
        m_fitColumnsWhenShown = true;
        return;
    }
    m_fitColumnsWhenShown = false;
    if (!KQIsPackageKind(m_kind)) {
        // Both lists the same widths: each column as wide as the lists' captions and the cells
        // in sight need, equal where there is room (rows of data too: their values are what
        // the lists are for).
        // A value is counted whole up to the screen's width: a column wider than its list
        // scrolls into sight.
        const QScopedValueRollback<bool> mirroring(m_mirroringWidth, true);
        const int valueRoom = screen() ? screen()->availableGeometry().width() : 0;
        KQListReadableColumnWidths(m_lists[0], m_lists[1], valueRoom);
        if (m_kind != KQ_DIFF_PROCEDURES)
            KQListReadableColumnWidths(m_details, nullptr, valueRoom);
    }
    FitColumnsToSize();
}

void CDiffDlg::ApplyDataResult(KQDataCompareResult& result)
{
    {
        // The lists take their columns' widths from the data, not from each other.
        const QScopedValueRollback<bool> adopting(m_mirroringWidth, true);
        m_lists[0]->AdoptData(std::move(result.left));
        m_lists[1]->AdoptData(std::move(result.right));
        KQAdoptListData(m_details, std::move(result.details));
    }
    m_differenceRows = std::move(result.differenceRows);
    for (int side = 0; side < 2; ++side) {
        m_dataColumns[side] = std::move(result.columns[side]);
        m_procedureText[side] = std::move(result.side[side].text);
        m_procedureSpans[side] = std::move(result.side[side].rowSpans);
    }
    m_unkeyed = m_kind == KQ_DIFF_DATA ? result.unkeyed : QString();
    if (!m_unkeyed.isEmpty())
        m_statusBar->showMessage(m_unkeyed, kUnkeyedNoteMilliseconds);
    else if (m_kind == KQ_DIFF_STRUCTURE && !result.layoutNote.isEmpty())
        m_statusBar->showMessage(result.layoutNote, kUnkeyedNoteMilliseconds);
    // The row runs count their rows in the object panes; the others keep the object names.
    if (m_kind == KQ_DIFF_DATA || m_kind == KQ_DIFF_QUERIES) {
        for (int side = 0; side < 2; ++side) {
            m_recordTables[side] = result.side[side].tableName;
            m_recordCounts[side] = result.side[side].rowsRead;
            ShowRecordsInPane(side);
        }
    }
    if (result.singleColour)
        for (CDiffListCtrl* list : m_lists) {
            list->SetSingleColour(true);
            list->SetGridLines(false);
        }
}

void CDiffDlg::OnCommonRowChanged(int row)
{
    m_currentRow = row;
    RefreshRecordDetails();
    UpdateCopyButtons(row);
}

void CDiffDlg::SelectCurrentRowInBoth()
{
    if (m_currentRow < 0)
        return;
    for (QAbstractItemView* view : {GetLeftList(), GetRightList()}) {
        const QModelIndex index = KQTwinViewSync::IndexOfListIndex(
            view, m_currentRow, std::max(view->currentIndex().column(), 0));
        if (index.isValid() && index != view->currentIndex())
            view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
    }
}

void CDiffDlg::RefreshRecordDetails()
{
    if (!m_showRecordDetails)
        return;
    m_details->SetRecordPair(nullptr, nullptr);
    if (KQIsPackageKind(m_kind))
        return;
    m_details->DeleteAllRows();
    const int row = m_currentRow;
    if (row >= 0 && row < m_lists[0]->GetRowCount() && row < m_lists[1]->GetRowCount()) {
        const QStringList left{QStringLiteral("From Left Side")};
        const QStringList right{QStringLiteral("From Right Side")};
        m_details->AddRow(&left, 0, KQ_MARK_RECORD_ROW, 0);
        m_details->AddRow(&right, 1, KQ_MARK_RECORD_ROW, 0);
        m_details->ResetItemCount();
        // The strip keeps copies of both rows.
        m_details->SetRecordPair(m_lists[0]->GetRow(row), m_lists[1]->GetRow(row));
    }
    m_details->RedrawItems(0, 1);
}

void CDiffDlg::RowSelItemMessageMulti(int side, int column)
{
    if (m_mirroringWidth)
        return;
    QAbstractItemView* from = side == 0 ? GetLeftList() : GetRightList();
    QAbstractItemView* to = side == 0 ? GetRightList() : GetLeftList();
    QHeaderView* source = KQTwinViewSync::ColumnHeader(from);
    QHeaderView* target = KQTwinViewSync::ColumnHeader(to);
    // Nothing for a column the twin does not have.
    if (!source || !target || column < 0 || column >= target->count())
        return;
    const int width = std::max(source->sectionSize(column), 1);
    {
        const QScopedValueRollback<bool> mirroring(m_mirroringWidth, true);
        target->resizeSection(column, width);
    }
    SelectCurrentRowInBoth();
    from->viewport()->update();
    to->viewport()->update();
}
