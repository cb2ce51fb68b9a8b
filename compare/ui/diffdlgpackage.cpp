// The differences dialog's package views (kinds 7 and 8): two tree lists of object pairs, a
// table or view pair with one child row per compared aspect. The current row counts shown rows
// (list indexes); moving off a pair collapses it again, and the rows that vanished above correct
// the target. A double-click or Enter on an aspect row opens that aspect of the pair in a
// differences dialog of its own.

#include "compare/ui/diffdlg.h"

#include "compare/schema/aspectcompare.h"
#include "compare/merge/datacompare.h"
#include "compare/diffkind.h"
#include "compare/schema/packagecompare.h"
#include "compare/schema/procedurecompare.h"
#include "compare/ui/waitcursor.h"
#include "controls/treelistctrl.h"
#include "controls/treelistmodel.h"
#include "controls/twinviewsync.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"

#include <QAction>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScopedValueRollback>

namespace {

// The presses and double-clicks of a tree list's rows go to the dialog, which moves the common
// row itself (collapsing the pair left) before anything else sees the click.
class PackageClickFilter : public QObject
{
public:
    // The list is the QObject parent, so it deletes the filter and m_list stays valid for the
    // filter's lifetime.
    PackageClickFilter(CDiffDlg* dialog, CTreeListCtrl* list, int side)
        : QObject(list), m_dialog(dialog), m_list(list), m_side(side)
    {
    }

protected:
    // Returning true keeps the event from the tree's own handling, which would otherwise select or
    // expand a second time. Resizes and other buttons pass through.
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The single column follows the list's width.
        if (event->type() == QEvent::Resize)
            KQSetListDatabaseColumn(nullptr, m_list);
        if (event->type() != QEvent::MouseButtonPress &&
            event->type() != QEvent::MouseButtonDblClick)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // The filter sits on the viewport, so the position is already in the coordinates indexAt
        // expects. A point below the last row gives row -1.
        const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
        const int row = index.isValid() ? m_list->ListIndexOf(index) : -1;
        if (event->type() == QEvent::MouseButtonDblClick) {
            m_dialog->OnListDoubleClick(m_side, row);
            return true;
        }
        // A press on the branch mark opens or closes the pair in both lists.
        const KQTreeListRow* data =
            index.isValid()
                ? m_list->GetModel()->Data().GetRow(m_list->GetModel()->RowOfIndex(index))
                : nullptr;
        // Worked out before the click is passed on, because that click may collapse another pair
        // and shift the rows. With an indentation of 20, a top row's branch area is x below 20.
        const bool onBranch = data && data->hasChildren &&
                              mouse->position().x() < m_list->indentation() * (data->level + 1);
        m_dialog->OnListClick(m_side, row, mouse->modifiers(), m_dialog->GetCurrentRow());
        // Uses the dialog's current row instead of the row pressed, which may have moved up when
        // the pair left behind closed.
        if (onBranch && m_dialog->GetCurrentRow() >= 0) {
            CTreeListCtrl* lists[2] = {m_dialog->GetLeftTreeList(), m_dialog->GetRightTreeList()};
            const int current = m_dialog->GetCurrentRow();
            const int dataRow = lists[0]->RowOfListIndex(current);
            const KQTreeListRow* r = lists[0]->GetModel()->Data().GetRow(dataRow);
            // Read once from the left list and applied to both, so the two lists cannot toggle in
            // opposite directions.
            const bool collapsed = r && r->collapsed;
            for (CTreeListCtrl* list : lists)
                collapsed ? list->Expand(current) : list->Collapse(current);
        }
        return true;
    }

private:
    CDiffDlg* m_dialog;
    CTreeListCtrl* m_list;
    int m_side;
};

// The row index of the pair (top) row above a row index; -1 for none.
int PairRowOf(const KQTreeListData& data, int row)
{
    while (row >= 0) {
        const KQTreeListRow* r = data.GetRow(row);
        if (!r)
            return -1;
        if (r->level == 0)
            return row;
        row = data.ParentOf(row);
    }
    return -1;
}

// Translates a list index into a data row before reading; a missing row or one without cells gives
// an empty string.
QString FirstCell(const CTreeListCtrl* list, int listIndex)
{
    const KQTreeListRow* r = list->GetModel()->Data().GetRow(list->RowOfListIndex(listIndex));
    return r && !r->cells.isEmpty() ? r->cells.first() : QString();
}

int ImageAt(const CTreeListCtrl* list, int listIndex)
{
    const KQTreeListRow* r = list->GetModel()->Data().GetRow(list->RowOfListIndex(listIndex));
    return r ? r->image : -1;
}

} // namespace

// With a table, replaces all columns by one headed with its database name; with null, it just fits
// the existing columns to the viewport, as on a resize.
void KQSetListDatabaseColumn(const KQTableInfo* table, CTreeListCtrl* list)
{
    if (!list)
        return;
    if (table) {
        // Deleted from the last to the first, so the indexes still to be visited do not shift.
        for (int c = list->GetColumnCount() - 1; c >= 0; --c)
            list->DeleteColumn(c);
        list->InsertColumn(0, table->m_connection ? table->m_connection->m_databaseName : QString(),
                           Qt::AlignHCenter, 80);
    }
    const int columns = list->GetColumnCount();
    if (columns > 0) {
        // The viewport is shared out in whole pixels with a floor of 20: 401 pixels over two
        // columns gives 200 each. The 80 given at insertion is replaced here at once.
        const int width = std::max(list->viewport()->width() / columns, 20);
        for (int c = 0; c < columns; ++c)
            list->SetColumnWidth(c, width);
    }
}

void CDiffDlg::SetPackageInput(std::shared_ptr<const KQPackageInput> input)
{
    m_packageInput = std::move(input);
}

void CDiffDlg::InstallPackageClicks()
{
    for (int side = 0; side < 2; ++side)
        m_treeLists[side]->viewport()->installEventFilter(
            new PackageClickFilter(this, m_treeLists[side], side));
}

// Empties the result: trees and difference rows are moved out, so the caller must not read them
// afterwards. Rebind waits until both trees hold their new data.
void CDiffDlg::ApplyPackageResult(KQPackageResult& result)
{
    for (int side = 0; side < 2; ++side) {
        m_treeLists[side]->AdoptData(std::move(side ? result.right : result.left));
        KQSetListDatabaseColumn(nullptr, m_treeLists[side]);
    }
    m_sync->Rebind();
    m_differenceRows = std::move(result.differenceRows);
}

// Goes from list index to data row, up to the pair, and back to a list index. With pair 1 open and
// its five children at 2 to 6, index 4 gives 1. The left list answers for both, which relies on
// their being opened and closed together.
int CDiffDlg::PackagePairRow(int listIndex) const
{
    const CTreeListCtrl* list = m_treeLists[0];
    const int row = PairRowOf(list->GetModel()->Data(), list->RowOfListIndex(listIndex));
    return row < 0 ? -1 : list->ListIndexOfRow(row);
}

// Returns the row to use as current afterwards: the pair's index, which the collapse does not
// change because the vanishing rows lie below it. A row without a pair comes back unchanged.
int CDiffDlg::CollapseCurrentPair(int row)
{
    const int pair = PackagePairRow(row);
    if (pair < 0)
        return row;
    for (CTreeListCtrl* list : m_treeLists)
        if (list->VisibleRowCount() > pair)
            list->Collapse(pair);
    return pair;
}

// Returns how many rows vanished above toRow, for the caller to subtract. With pair 1 open over
// rows 2 to 6, moving from 6 to 7 closes it and returns 5, so the target is now at 2. Moving up
// returns 0.
int CDiffDlg::CollapsePairOnMove(int fromRow, int toRow)
{
    if (fromRow < 0 || toRow < 0)
        return 0;
    const int image = ImageAt(m_treeLists[1], toRow);
    // Images 0 to 3 in the right list are taken as pair rows. Moving between aspect rows of one
    // pair, or from a pair row into its own children, therefore leaves the pair open.
    const int fromPair = PackagePairRow(fromRow);
    // Onto a pair row, or onto a row of another pair: the pair left behind closes.
    if (fromPair < 0 || ((image < 0 || image > 3) && PackagePairRow(toRow) == fromPair))
        return 0;
    const KQTreeListRow* r =
        m_treeLists[0]->GetModel()->Data().GetRow(m_treeLists[0]->RowOfListIndex(fromPair));
    if (!r || r->collapsed)
        return 0;
    const int before = m_treeLists[0]->VisibleRowCount();
    for (CTreeListCtrl* list : m_treeLists)
        if (list->VisibleRowCount() > fromPair)
            list->Collapse(fromPair);
    // Only the rows above the target count; a pair below the target leaves it where it is.
    return fromPair < toRow ? before - m_treeLists[0]->VisibleRowCount() : 0;
}

// Takes the row as an argument because OnPackageClick calls it before m_currentRow is updated.
void CDiffDlg::ShowPackageRowInPanes(int row)
{
    const QString left = FirstCell(m_treeLists[0], row);
    const QString right = FirstCell(m_treeLists[1], row);
    SetStatusPaneText(1, left);
    SetStatusPaneText(3, right);
    ShowDataSourceInPane(m_left, left, 0);
    ShowDataSourceInPane(m_right, right, 2);
}

void CDiffDlg::OnPackageClick(int side, int row)
{
    const QScopedValueRollback<bool> busy(m_busy, true);
    if (row != m_currentRow && m_currentRow >= 0) {
        // Must run while m_currentRow still names the row being left; from here on the clicked row
        // is the corrected one, and the panes, selection and buttons depend on that.
        const int vanished = CollapsePairOnMove(m_currentRow, row);
        if (m_currentRow < row)
            row -= vanished;
    }
    ShowPackageRowInPanes(row);
    m_currentRow = row;
    SelectRowInBoth(row, true);
    UpdateNavigationButtons();
    m_treeLists[side ? 1 : 0]->setFocus(Qt::MouseFocusReason);
}

void CDiffDlg::PackageKeyDown(KQNavigationKey key)
{
    const int count = m_treeLists[0]->VisibleRowCount();
    if (count <= 0)
        return;
    int row = m_currentRow;
    switch (key) {
    case KQNavigationKey::Up:
        if (row < 1)
            return;
        // The count is ignored because a move up has no vanished rows above its target.
        CollapsePairOnMove(row, row - 1);
        ShowPackageRowInPanes(row - 1);
        --row;
        break;
    case KQNavigationKey::Down:
        if (row >= count - 1)
            return;
        if (row >= 0) {
            // Leaving the last child at 6 of a pair at 1 for row 7 takes off 5, giving 1, and the
            // shared step below makes it 2, the next pair. With no current row (-1) nothing is
            // collapsed and Down lands on row 0.
            row -= CollapsePairOnMove(row, row + 1);
            ShowPackageRowInPanes(row + 1);
        }
        ++row;
        break;
    default: {
        // Keys other than Up and Down take the navigator's target in the rows as now shown and
        // leave open pairs open.
        KQDiffNavigator navigator = Navigator();
        if (navigator.KeyTarget(key) < 0)
            return;
        KQNavigationButtons buttons = GetNavigationButtons();
        navigator.MoveByKey(key, &buttons);
        SetNavigationButtons(buttons);
        ShowNavigatedRow(navigator.GetCurrentRow());
        // Follows ShowNavigatedRow, which sets the m_currentRow read here.
        ShowPackageRowInPanes(m_currentRow);
        return;
    }
    }
    m_currentRow = row;
    SelectRowInBoth(row, false);
    UpdateNavigationButtons();
}

// Closing moves the current row up to its pair; opening leaves it where it is. The buttons are
// refreshed afterwards because the number of shown rows has changed.
void CDiffDlg::ExpandCurrentPair(bool expand)
{
    if (m_currentRow < 0)
        return;
    if (!expand) {
        m_currentRow = CollapseCurrentPair(m_currentRow);
    } else {
        const int pair = PackagePairRow(m_currentRow);
        if (pair < 0)
            return;
        for (CTreeListCtrl* list : m_treeLists)
            if (ImageAt(list, pair) >= 0) {
                // Each list is asked for its own state, so one that is already open is not
                // expanded again.
                const KQTreeListRow* r =
                    list->GetModel()->Data().GetRow(list->RowOfListIndex(pair));
                if (r && r->collapsed)
                    list->Expand(pair);
            }
    }
    SelectRowInBoth(m_currentRow, false);
    UpdateNavigationButtons();
}

void CDiffDlg::ShowPackageRowDetails(int row)
{
    if (row < 0 || !m_left || !m_right)
        return;
    const KQWaitCursor wait;
    // The image in the right list decides what the row stands for; the left list is read for names
    // alone.
    const int image = ImageAt(m_treeLists[1], row);
    // One Access side is enough to rule out the procedure, primary key and foreign key
    // comparisons; indexes and data are still compared.
    const bool access = (m_left->m_connection && m_left->m_connection->m_dbType == KQ_DB_ACCESS) ||
                        (m_right->m_connection && m_right->m_connection->m_dbType == KQ_DB_ACCESS);
    if (m_kind == KQ_DIFF_PROCEDURE_PACKAGE) {
        if (image != 2 || access)
            return;
        // Name and kind are changed on local copies, so the dialog's own m_left and m_right keep
        // theirs.
        KQTableInfo k(*m_left), l(*m_right);
        k.m_name = FirstCell(m_treeLists[0], row);
        l.m_name = FirstCell(m_treeLists[1], row);
        k.SetKind(KQ_OBJ_PROCEDURE);
        l.SetKind(KQ_OBJ_PROCEDURE);
        KQCompareStoreProcedures(&k, &l, 1, nullptr, nullptr);
        // The group kinds back on both connections.
        KQTableInfo(*m_left).SetKind(m_left->GetKind());
        KQTableInfo(*m_right).SetKind(m_right->GetKind());
        return;
    }
    const int aspect = KQPackageAspectOfImage(image);
    if (aspect < 0)
        return;
    const int pair = PackagePairRow(row);
    // Names come from the pair row, since the row opened is one of its aspects; each side keeps
    // its own name because the two may differ.
    const QString names[2] = {FirstCell(m_treeLists[0], pair), FirstCell(m_treeLists[1], pair)};
    const KQPairObjectResolver* resolver =
        m_packageInput ? m_packageInput->resolver.get() : nullptr;
    const KQTableInfo* found[2] = {resolver ? resolver->Find(0, names[0]) : nullptr,
                                   resolver ? resolver->Find(1, names[1]) : nullptr};
    KQTableInfo* groups[2] = {m_left, m_right};
    KQTableInfo copies[2];
    for (int side = 0; side < 2; ++side) {
        // An object the resolver does not find falls back to a copy of the group. Connection, name
        // and member kind are then set in either case, so they come from the dialog's side and the
        // pair row, not from the found object.
        copies[side].CopyFrom(found[side] ? *found[side] : *groups[side]);
        copies[side].m_connection = groups[side]->m_connection;
        copies[side].m_name = names[side];
        copies[side].SetKind(KQMemberKind(groups[side]->GetKind()));
    }
    switch (aspect) {
    case KQ_PKG_STRUCTURE:
        // Structure needs both objects found; the group fallback is not accepted here, while the
        // other aspects run with it.
        if (found[0] && found[1])
            KQCompareStructures(&copies[0], &copies[1], 1, nullptr, nullptr);
        break;
    case KQ_PKG_PRIMARY_KEY:
        if (!access)
            KQComparePrimaryKeys(&copies[0], &copies[1], 1, nullptr);
        break;
    case KQ_PKG_INDEXES:
        KQCompareIndexes(&copies[0], &copies[1], 1, nullptr, nullptr);
        break;
    case KQ_PKG_FOREIGN_KEYS:
        if (!access)
            KQCompareForeignKeys(&copies[0], &copies[1], 1, nullptr, nullptr);
        break;
    case KQ_PKG_DATA:
        KQCompareData(&copies[0], &copies[1], 1, nullptr, nullptr);
        break;
    default:
        break;
    }
    for (int side = 0; side < 2; ++side)
        KQTableInfo(*groups[side]).SetKind(groups[side]->GetKind());
}
