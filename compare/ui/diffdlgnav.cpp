// The differences dialog's twin lists as one view: clicks and right clicks, the navigation keys,
// Next and Previous Different Record, Find at the Left and at the Right with the find history,
// a header click fitting a column in both lists, and the splitter bar between them. The rules
// are the navigator's (KQDiffNavigator); the dialog applies its answers to both lists.

#include "compare/ui/diffdlg.h"

#include "compare/diffkind.h"
#include "compare/jobs/diffrules.h"
#include "compare/jobs/listrows.h"
#include "compare/ui/difflistctrl.h"
#include "compare/ui/findbox.h"
#include "compare/ui/waitcursor.h"
#include "controls/listwidths.h"
#include "controls/splitterbar.h"
#include "controls/treelistctrl.h"
#include "controls/twinviewsync.h"
#include "core/programinfo.h"
#include "platform/messagebox.h"

#include <QAction>
#include <QComboBox>
#include <QPointer>
#include <QScopedValueRollback>

// Moves one common row through both lists, whichever list the click or key came from. A key or a
// difference step builds a short-lived navigator from the dialog's fields, lets it choose the
// target and the button states, and then stores the answer in m_currentRow before both lists are
// selected. m_diffPosition is written back by a difference step, not by a key. For package kinds,
// clicks and keys branch off to the package methods, because collapsing a pair there renumbers the
// rows. Find ends in the ordinary click path, so a hit behaves like a clicked row.
KQDiffNavigator CDiffDlg::Navigator() const
{
    // The package lists count their shown rows.
    const int rows =
        KQIsPackageKind(m_kind) ? m_treeLists[0]->VisibleRowCount() : m_lists[0]->GetRowCount();
    return KQDiffNavigator(&m_differenceRows, m_currentRow, m_diffPosition, rows,
                           m_lists[0]->GetCountPerPage());
}

// A button whose action is not in the map keeps the default of KQNavigationButtons; the setter
// below skips it likewise.
KQNavigationButtons CDiffDlg::GetNavigationButtons() const
{
    KQNavigationButtons buttons;
    if (QAction* next = m_actions.value(KQ_ID_NEXT_DIFFERENCE))
        buttons.next = next->isEnabled();
    if (QAction* previous = m_actions.value(KQ_ID_PREVIOUS_DIFFERENCE))
        buttons.previous = previous->isEnabled();
    return buttons;
}

void CDiffDlg::SetNavigationButtons(const KQNavigationButtons& buttons)
{
    if (QAction* next = m_actions.value(KQ_ID_NEXT_DIFFERENCE))
        next->setEnabled(buttons.next);
    if (QAction* previous = m_actions.value(KQ_ID_PREVIOUS_DIFFERENCE))
        previous->setEnabled(buttons.previous);
}

void CDiffDlg::UpdateNavigationButtons()
{
    SetNavigationButtons(Navigator().UpdateNavigationButtons(GetNavigationButtons()));
}

// Takes a list index, not a model row, and selects it in each view. A negative row leaves both
// selections as they are. With partlyVisibleIsEnough a row showing even partly is not scrolled, so
// a click does not make the list jump under the mouse.
void CDiffDlg::SelectRowInBoth(int row, bool partlyVisibleIsEnough)
{
    if (row < 0)
        return;
    for (QAbstractItemView* view : {GetLeftList(), GetRightList()}) {
        // Each view keeps its own current column; a view with no current index reports column -1,
        // which is raised to 0.
        const QModelIndex index =
            KQTwinViewSync::IndexOfListIndex(view, row, std::max(view->currentIndex().column(), 0));
        if (!index.isValid())
            continue;
        QItemSelectionModel* selection = view->selectionModel();
        // A row already current and fully selected is not set again, which spares a needless round
        // of selection changes.
        if (view->currentIndex() != index || !selection->isRowSelected(index.row(), index.parent()))
            selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
        if (!partlyVisibleIsEnough || !view->viewport()->rect().intersects(view->visualRect(index)))
            view->scrollTo(index, QAbstractItemView::EnsureVisible);
    }
}

// Last step of a key or difference move. The next and previous buttons are not touched here, so
// callers set them from the navigator's answer first.
void CDiffDlg::ShowNavigatedRow(int row)
{
    m_currentRow = row;
    SelectRowInBoth(row, false);
    RefreshRecordDetails();
    UpdateCopyButtons(row);
}

// ------------------------------------------------------------------------------------- clicks

void CDiffDlg::OnListClick(int side, int row, Qt::KeyboardModifiers modifiers, int previousRow)
{
    if (row < 0)
        return;
    if (KQIsPackageKind(m_kind)) {
        OnPackageClick(side, row);
        return;
    }
    const QScopedValueRollback<bool> busy(m_busy, true);
    m_currentRow = row;
    SelectRowInBoth(row, true);
    UpdateNavigationButtons();
    for (CDiffListCtrl* list : m_lists) {
        // The row left behind is redrawn too, unless there was none (-1) or the same row was
        // clicked again.
        if (previousRow >= 0 && previousRow != row)
            list->RedrawItems(previousRow, previousRow);
        list->RedrawItems(row, row);
    }
    if (m_kind == KQ_DIFF_STRUCTURE || m_kind == KQ_DIFF_DATA || m_kind == KQ_DIFF_PROCEDURES) {
        // Marks belong to these three kinds. Ctrl toggles the mark on the clicked side; a click
        // without it clears the marks, and a Find hit does the same since it passes no modifiers.
        if (modifiers & Qt::ControlModifier)
            ToggleCopyMark(side, row);
        else
            ClearCopyMarks(0);
    }
    RefreshRecordDetails();
    UpdateCopyButtons(row);
    m_lists[side ? 1 : 0]->setFocus(Qt::MouseFocusReason);
}

void CDiffDlg::OnListRightClick(int side, int row, const QPoint& point,
                                Qt::KeyboardModifiers modifiers)
{
    CDiffListCtrl* list = m_lists[side ? 1 : 0];
    if (row < 0 || row != list->GetSelectedRow()) {
        OnListClick(side, row, modifiers, m_currentRow);
        return;
    }
    // On the selected row the cell under the point opens in the read-only viewer, once the
    // press has been handled.
    QPointer<CDiffListCtrl> target(list);
    // The list is held by a QPointer because it may be gone before the queued call runs; with the
    // dialog as context, Qt drops the call if the dialog is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [target, point] {
            if (!target)
                return;
            const QModelIndex index = target->indexAt(point);
            if (index.isValid())
                target->EditCell(index);
        },
        Qt::QueuedConnection);
}

void CDiffDlg::OnColumnClick(int, int column)
{
    if (column < 0 || KQIsPackageKind(m_kind))
        return;
    // Each list fits the column to its own rows; the widths are not passed across here.
    const QScopedValueRollback<bool> fitting(m_mirroringWidth, true);
    KQAutoSizeListColumn(m_lists[0], column);
    KQAutoSizeListColumn(m_lists[1], column);
}

void CDiffDlg::OnSplitterMoved(int delta)
{
    // The None case repaints just the splitter bar and returns; the other two go on to repaint the
    // dialog as well.
    switch (KQSplitterMoved(delta, m_busy, m_kind)) {
    case KQSplitterMoveAction::None:
        m_splitter->update();
        return;
    case KQSplitterMoveAction::RepaintLists:
        m_lists[0]->viewport()->update();
        m_lists[1]->viewport()->update();
        break;
    case KQSplitterMoveAction::FitLastColumn: {
        const QScopedValueRollback<bool> fitting(m_mirroringWidth, true);
        KQAutoSizeListColumn(m_lists[0], -1);
        KQAutoSizeListColumn(m_lists[1], -1);
        break;
    }
    }
    update();
    m_splitter->update();
}

// ------------------------------------------------------------------------- keys, next, previous

void CDiffDlg::MirrorKeyDown(int, KQNavigationKey key)
{
    if (KQIsPackageKind(m_kind)) {
        PackageKeyDown(key);
        return;
    }
    KQDiffNavigator navigator = Navigator();
    // A key without a target leaves row, selection and buttons alone.
    if (navigator.KeyTarget(key) < 0)
        return;
    KQNavigationButtons buttons = GetNavigationButtons();
    navigator.MoveByKey(key, &buttons);
    SetNavigationButtons(buttons);
    ShowNavigatedRow(navigator.GetCurrentRow());
}

void CDiffDlg::OnNextDifference()
{
    StepToDifference(true);
}

void CDiffDlg::OnPreviousDifference()
{
    StepToDifference(false);
}

void CDiffDlg::StepToDifference(bool next)
{
    if (m_differenceRows.empty())
        return;
    // An open pair closes first: the difference rows count closed pairs.
    if (KQIsPackageKind(m_kind) && m_currentRow >= 0)
        m_currentRow = CollapseCurrentPair(m_currentRow);
    // Built after the collapse because the navigator is handed the current row and the row count
    // as they stand now. With the current row at 7 inside a pair at 4, the collapse makes it 4 and
    // the step starts from there.
    KQDiffNavigator navigator = Navigator();
    if (!navigator.HasDifferences())
        return;
    KQNavigationButtons buttons = GetNavigationButtons();
    const bool moved = next ? navigator.Next(&buttons) : navigator.Previous(&buttons);
    // Written even when the step fails, so the buttons still show the navigator's answer.
    SetNavigationButtons(buttons);
    if (!moved)
        return;
    QWidget* noted = focusWidget();
    m_diffPosition = navigator.GetPosition();
    ShowNavigatedRow(navigator.GetCurrentRow());
    if (KQIsPackageKind(m_kind))
        ShowPackageRowInPanes(m_currentRow);
    // The focus goes back where it was, and on to the next control after it.
    if (noted) {
        noted->setFocus(Qt::OtherFocusReason);
        focusNextChild();
    }
}

// ----------------------------------------------------------------------------------------- find

void CDiffDlg::OnFind(int side)
{
    if (!m_searchBox || KQIsPackageKind(m_kind))
        return;
    // Taken before the history is edited, since removing or choosing an item can change the box's
    // current text. The search uses this text even when an entry in other case is chosen.
    const QString text = m_searchBox->currentText();
    if (text.isEmpty())
        return;
    // The history: at most six texts, a text met before (in any case) chosen again.
    const int equal = KQFindComboString(m_searchBox, text);
    if (equal < 0) {
        // With six entries the oldest goes and the new one lands at index 5; with five nothing is
        // removed and the list grows to six.
        if (m_searchBox->count() > 5)
            m_searchBox->removeItem(0);
        m_searchBox->addItem(text);
        m_searchBox->setCurrentIndex(m_searchBox->count() - 1);
    } else {
        m_searchBox->setCurrentIndex(equal);
    }

    CDiffListCtrl* list = m_lists[side ? 1 : 0];
    int found = -1;
    {
        // The braces end the wait cursor before the message box can open.
        const KQWaitCursor wait;
        // The search starts below the current row, so repeating Find moves on to a later hit; with
        // no current row (-1) it starts at 0.
        found = list->GetStorageMode() == 1
                    ? KQFindTextInList(text, &list->GetGridModel()->Data(), m_currentRow + 1)
                    : KQFindTextInList(text, list->GetListModel(), m_currentRow + 1);
    }
    if (found < 0 || found >= list->GetRowCount()) {
        KQMessageBox(this, KQGetProductTitleText(),
                     QStringLiteral("Cannot find the string '%1'").arg(text), kq::KQ_IDR_MAINFRAME,
                     kq::MB_OK | kq::MB_ICONINFORMATION);
        return;
    }
    const int previous = m_currentRow;
    m_currentRow = found;
    // Scrolls the hit fully into view first, as the clicks accept a partly visible row. The first
    // click redraws the row left behind; the second passes the hit as its own previous row, so
    // nothing older is redrawn, and leaves the focus in the right list.
    SelectRowInBoth(found, false);
    OnListClick(0, found, Qt::NoModifier, previous);
    OnListClick(1, found, Qt::NoModifier, found);
}
