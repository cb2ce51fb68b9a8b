// The data grid's record editing: New, Commit, Delete, the questions about new records and
// their release before the rows go.

#include "navigator/tabledatadlg.h"

#include "compare/ui/waitcursor.h"
#include "controls/gridcelleditors.h"
#include "controls/recordgridmodel.h"
#include "controls/recordlistctrl.h"
#include "controls/rowstore.h"
#include "core/appcontext.h"
#include "core/lists/rowmark.h"
#include "navigator/data/gridedits.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "sync/rows/rowchange.h"
#include "sync/ui/databaseerrordlg.h"

#include <QApplication>
#include <QLabel>
#include <QToolButton>

namespace {

const QString& SaveQuestion()
{
    static const QString text = QStringLiteral("Do you want to save the new record?");
    return text;
}

// The change of the grid's row in the shown table: the grid holds both the row as read and
// as edited.
KQRowChangeArgs GridRowChange(KQTableInfo* shown, const KQGridData* grid, int row)
{
    KQRowChangeArgs args;
    args.target = shown;
    args.sourceList = grid;
    args.targetList = grid;
    args.row = row;
    return args;
}

} // namespace

void CTableDataDlg::UpdateCommit()
{
    const int row = m_grid->GetSelectedRow();
    // Commit is on only for a selected row that still has the editing mark. The test for a
    // negative row comes first, because without a selection there is no mark to read.
    m_commit->setEnabled(row >= 0 && m_grid->GetItemData(row) == KQ_MARK_EDITING);
}

void CTableDataDlg::FocusRow(int row)
{
    if (row < 0 || row >= m_grid->GetRowCount())
        return;
    // A move made here asks nothing (the caller asks about the records it handles).
    const bool quiet = m_quietRowChange;
    // The flag's former value is put back at the end, not plain false, so a call made while moves
    // are already quiet leaves them quiet.
    m_quietRowChange = true;
    m_grid->SetItemState(row, KQ_LVIS_FOCUSED | KQ_LVIS_SELECTED,
                         KQ_LVIS_FOCUSED | KQ_LVIS_SELECTED);
    m_grid->EnsureVisible(row, false);
    m_quietRowChange = quiet;
}

void CTableDataDlg::CommitOpenEdit()
{
    // An open cell editor writes its text when the focus leaves it.
    if (m_grid->IsEditing()) {
        if (QWidget* editor = m_grid->GetCellEditor())
            m_grid->EndEdit(editor);
    }
}

void CTableDataDlg::OnNew()
{
    m_grid->setFocus();
    const int focused = m_grid->GetSelectedRow();
    // The record in focus is offered first. Its answer does not stop New: after Cancel it stays
    // pending and another record is appended, so several can wait in the ledger at once.
    CommitRow(focused, focused, 0);
    if (m_grid->AddBlankRow(KQ_MARK_EDITING, 0) <= 0)
        return;
    // The blank row is the last one: with 20 rows before, the count is now 21 and the new row is
    // 20.
    const int row = m_grid->GetRowCount() - 1;
    // Binary columns take hexadecimal text: their cells are bytes.
    if (KQRow* r = m_grid->GetRow(row)) {
        const std::vector<KQFieldInfo>& columns = m_loader.GetColumns();
        for (int c = 0; c < r->GetCellCount() && c < static_cast<int>(columns.size()); ++c)
            if (KQGridLoader::IsBinaryType(columns[static_cast<size_t>(c)].m_nSQLType))
                r->SetCell(QString(), c, KQRowCellKind::Bytes);
    }
    // End moves the grid to its last row, and the selection read back from there is the row that
    // gets the mark, the ledger entry and the open editor.
    m_grid->OnKeyDown(Qt::Key_End);
    const int last = m_grid->GetSelectedRow();
    m_grid->SetItemData(last, KQ_MARK_EDITING);
    m_ledger.Add(last);
    m_grid->setFocus();
    m_grid->EditSelectedItem();
    m_commit->setEnabled(true);
}

void CTableDataDlg::OnCommit()
{
    m_grid->setFocus();
    // The open editor's text must reach the row first, because the INSERT is built from the grid's
    // data and would otherwise miss the cell being typed.
    CommitOpenEdit();
    const int row = m_grid->GetSelectedRow();
    CommitRow(row, row, 0);
    FocusRow(row);
}

void CTableDataDlg::OnDelete()
{
    m_grid->setFocus();
    CommitOpenEdit();
    DeleteRow(m_grid->GetSelectedRow());
}

void CTableDataDlg::CommitRow(int row, int otherRow, int mode)
{
    // In mode 1, going from row 20 to 19 asks and going from 20 to 21 does not. Modes other than 0
    // and 1 do nothing.
    if (row < 0 || !m_shown.m_connection || (mode != 0 && !(mode == 1 && otherRow < row)))
        return;
    if (row < m_grid->GetRowCount() && m_grid->GetItemData(row) == KQ_MARK_EDITING) {
        // Cancel is the default button. It matches neither branch below, so the record keeps its
        // editing mark and its place in the ledger. No leads to DeleteRow's own question, and
        // refusing that keeps the record as well.
        const int answer =
            KQMessageBox(BoxOwner(), QStringLiteral("VYM: ATTENTION"), SaveQuestion(),
                         kq::KQ_IDR_MAINFRAME, kq::MB_YESNOCANCEL | kq::MB_DEFBUTTON3);
        if (answer == kq::IDYES)
            InsertRow(row);
        else if (answer == kq::IDNO)
            DeleteRow(row);
        m_grid->RedrawItems(row, row);
    }
    UpdateCommit();
}

bool CTableDataDlg::InsertRow(int row)
{
    KQWaitCursor wait;
    KQRowStatement st =
        KQInsertDataRow(GridRowChange(&m_shown, &m_grid->GetGridModel()->Data(), row));
    if (st.status != KQRowChangeStatus::Ready || st.sql.isEmpty()) {
        if (!st.errorText.isEmpty())
            KQShowDbOperationError(st.errorText, st.errorDetails, BoxOwner());
        else if (st.status == KQRowChangeStatus::Nothing) {
            // Nothing to write: the record is dropped, as an empty statement leaves it.
            m_grid->SetItemData(row, KQ_MARK_DELETED);
            m_ledger.Remove(row);
        }
        UpdateCommit();
        // True for a record with nothing to write means that the insert needs no further work,
        // though no row was written. QueryRelease therefore also checks that the ledger has let
        // the record go. With other statuses the record stays pending and can be committed again.
        return st.status == KQRowChangeStatus::Nothing;
    }
    // The row as the table stored it (a default, a generated key) where the server hands it
    // back; elsewhere what was typed, the empty cells as NULL.
    ReadBack back;
    const int columns = m_grid->GetGridModel()->GetColumnCount();
    for (int c = 0; c < columns; ++c) {
        back.typed << m_grid->GetGridModel()->GetItemText(row, c);
        back.typedKinds.push_back(m_grid->GetGridModel()->GetItemKind(row, c));
    }
    const bool readBack = KQGridLoader::InsertReturnsRow(m_shown.m_connection);
    // After a failure neither the mark nor the ledger has been touched, so the record is still
    // pending with its cells as typed.
    if (!RunStatement(st.sql, st.bind, readBack ? &back : nullptr)) {
        ShowWriteOutcome(QStringLiteral("Insert"));
        UpdateCommit();
        return false;
    }
    // Mark 0 makes this an ordinary row: from now on DeleteRow runs a DELETE for it instead of
    // just dropping it.
    m_grid->SetItemData(row, 0);
    // The read back can come out empty even on a server that supports it. The typed cells then
    // stay, as on the other servers.
    if (readBack && !back.texts.isEmpty())
        m_grid->SetRowCells(row, back.texts, back.kinds);
    else
        m_grid->MarkEmptyCellsNull(row);
    m_ledger.Remove(row);
    // This sets the whole text anew, for example "21 Rows (from 21)", before the outcome is added
    // to it.
    m_status->setText(
        QStringLiteral("%1 Rows (from %2)").arg(m_grid->GetRowCount()).arg(m_grid->GetRowCount()));
    ShowWriteOutcome(QStringLiteral("Insert"));
    m_grid->RedrawItems(row, row);
    UpdateCommit();
    return true;
}

bool CTableDataDlg::RunStatement(const QString& sql, const std::vector<KQBoundValue>& bind,
                                 ReadBack* readBack, std::int64_t expectedRows)
{
    KQConnection* connection = m_shown.m_connection;
    if (!connection)
        return false;
    const KQGridWrite w = KQRunGridWrite(
        connection, sql, expectedRows, [&](std::int64_t* affected, QString* error) {
            if (!readBack)
                return connection->ExecBound(sql, bind, affected, error) == 1;
            // Reading back gives success or failure but no row count, so the count is derived from
            // it: 1 for a stored record, 0 otherwise.
            const bool ok = KQGridLoader::InsertReadingBack(
                                m_shown, sql, bind, readBack->typed, readBack->typedKinds,
                                &readBack->texts, &readBack->kinds, error) == 1;
            *affected = ok ? 1 : 0;
            return ok;
        });
    // The outcome is kept before success is tested, since the callers show it in the status line
    // after a failed write too.
    m_lastWrite = w.outcome;
    if (w.ok)
        return true;
    // The details end with how the write ended, as its outcome record tells it.
    KQShowDbOperationError(w.error,
                           w.details + QStringLiteral("\r\nThe write ") + w.outcome.Text() +
                               QLatin1Char('.'),
                           BoxOwner());
    return false;
}

void CTableDataDlg::ShowWriteOutcome(const QString& what)
{
    QString shown = m_status->text();
    // An earlier outcome is cut off at the first "; ", so outcomes replace each other: "21 Rows
    // (from 21); Delete ..." becomes "21 Rows (from 21); Insert ...".
    const qsizetype at = shown.indexOf(QStringLiteral("; "));
    if (at >= 0)
        shown.truncate(at);
    m_status->setText(shown + QStringLiteral("; ") + what + QLatin1Char(' ') + m_lastWrite.Text());
}

void CTableDataDlg::DeleteRow(int row)
{
    const int answer = KQMessageBox(
        BoxOwner(), QStringLiteral("Attention"),
        QStringLiteral("The selected record will be deleted from Table/View. Continue?"),
        kq::KQ_IDR_MAINFRAME, kq::MB_YESNO);
    if (answer != kq::IDYES)
        return;
    KQWaitCursor wait;
    if (row < 0 || row >= m_grid->GetRowCount() || m_grid->GetItemData(row) == KQ_MARK_DELETED)
        return;
    // A pending record was never in the table, so no statement runs. Leaving the ledger keeps
    // QueryRelease from asking about it again.
    if (m_grid->GetItemData(row) == KQ_MARK_EDITING) {
        m_grid->SetItemData(row, KQ_MARK_DELETED);
        m_ledger.Remove(row);
        FocusRow(row);
        UpdateCommit();
        return;
    }
    KQRowChangeArgs args = GridRowChange(&m_shown, &m_grid->GetGridModel()->Data(), row);
    args.afterCount = m_deleteAfterCount;
    KQRowStatement st = KQDeleteDataRow(args);
    if (st.status != KQRowChangeStatus::Ready || st.sql.isEmpty()) {
        if (!st.errorText.isEmpty())
            KQShowDbOperationError(st.errorText, st.errorDetails, BoxOwner());
        return;
    }
    // The expected count comes with the statement, so a DELETE that hits another number of rows is
    // rolled back and the grid row keeps its mark.
    const bool deleted = RunStatement(st.sql, st.bind, nullptr, st.expectedRows);
    ShowWriteOutcome(QStringLiteral("Delete"));
    if (!deleted)
        return;
    // The row is marked here, not taken out, so its number still holds for FocusRow.
    m_grid->SetItemData(row, KQ_MARK_DELETED);
    FocusRow(row);
    UpdateCommit();
}

bool CTableDataDlg::QueryRelease()
{
    CommitOpenEdit();
    if (m_ledger.IsEmpty())
        return true;
    return KQReleasePendingRecords(
        m_ledger,
        [this](int row) {
            // The move shows the user which record the question is about. It is a quiet one, so it
            // does not raise a question of its own.
            FocusRow(row);
            const int answer =
                KQMessageBox(BoxOwner(), QStringLiteral("VYM: ATTENTION"), SaveQuestion(),
                             kq::KQ_IDR_MAINFRAME, kq::MB_YESNOCANCEL | kq::MB_DEFBUTTON3);
            return answer == kq::IDYES  ? KQPendingAnswer::Save
                   : answer == kq::IDNO ? KQPendingAnswer::Discard
                                        : KQPendingAnswer::Cancel;
        },
        [this](int row) { return InsertRow(row) && !m_ledger.IsPending(row); },
        [this](int row) {
            // The user has already answered No, so the record is marked directly; DeleteRow would
            // ask a second time.
            m_grid->SetItemData(row, KQ_MARK_DELETED);
            m_grid->RedrawItems(row, row);
        });
}
