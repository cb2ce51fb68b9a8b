// The navigator pane's keys and its read-only label editor.

#include "controls/treectrlex.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/treehelpers.h"
#include "dbaccess/tree/treetableinfo.h"
#include "navigator/navigatorhost.h"
#include "navigator/navigatortreedlg.h"
#include "platform/wintypes.h"

#include <QKeyEvent>

namespace {

// By the time HandleTreeKey asks this, F2 and F10 are the ones from the list that can still be
// there; the other function keys have already left at its earlier test, with the same false.
bool IsFunctionKeyLeftToTheFrame(int key)
{
    switch (key) {
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_F4:
    case Qt::Key_F7:
    case Qt::Key_F8:
    case Qt::Key_F9:
    case Qt::Key_F10:
        return true;
    default:
        return false;
    }
}

// Return and the keypad's Enter count as one key. Left, Down and whatever else is not named become
// Other, which HandleTreeKey mostly hands back to the tree.
KQNavKey NavKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return KQNavKey::Enter;
    case Qt::Key_Space:
        return KQNavKey::Space;
    case Qt::Key_Right:
        return KQNavKey::Right;
    case Qt::Key_Up:
        return KQNavKey::Up;
    default:
        return KQNavKey::Other;
    }
}

} // namespace

void CNavigatorTreeDlg::keyPressEvent(QKeyEvent* event)
{
    // The main window's Connect posts Return here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnEnterKey();
        return;
    }
    // The base class ignores the event, so Qt goes on to offer it to the parent widget.
    QWidget::keyPressEvent(event);
}

// A true result swallows the key before the tree sees it; false lets the tree act on it as usual.
bool CNavigatorTreeDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tree && event->type() == QEvent::KeyPress)
        return HandleTreeKey(static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

// Brings the host's kind and field list in line with the tree item before a key acts on them. For
// a field the list is read from the parent, so the parent passed in has to be that field's table.
void CNavigatorTreeDlg::TakeSelectionForKey(KQTreeItem* item, int kind, KQTreeItem* parent)
{
    if (!m_host)
        return;
    KQTreeModel* model = GetTreeModel();
    m_host->SetSelectionKind(kind);
    KQTableInfo& table = m_host->SelectionFields();
    if (kind == KQ_OBJ_FIELD || kind == KQ_OBJ_FIELD_OFF || kind == KQ_OBJ_VIRTUALFIELD) {
        // A field's record holds its object's fields, as when it was selected.
        KQTableInfoFromTreeItem(KQ_OBJ_TABLE, model, parent, &table);
        if (kind != KQ_OBJ_VIRTUALFIELD)
            table.SortFields();
    } else {
        KQTableInfoFromTreeItem(kind, model, item, &table);
    }
}

// Works in a fixed order: take the selection into the host's record, let KQNavKeyTransition decide
// from key, kind, image and parent kind, then carry out the flags of the step it returns. The
// flags are tested one by one, so a step may ask for several actions.
bool CNavigatorTreeDlg::HandleTreeKey(QKeyEvent* event)
{
    const int key = event->key();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // The keyboard has no click position to give, hence the null point. The key is not finished
    // here: it still goes through the selection update below.
    if ((key == Qt::Key_F10 && shift) || key == Qt::Key_Menu)
        OnRClick(nullptr);

    // Only the keys the pane acts on take the selection first; the others (arrows, Tab, the
    // form's Ctrl+Tab) are the tree's and the form's, whose selection handling keeps the
    // record in step anyway.
    const KQNavKey navKey = NavKey(key);
    if (navKey == KQNavKey::Other && key != Qt::Key_F2 && key != Qt::Key_F10 &&
        key != Qt::Key_Menu)
        return false;
    KQTreeModel* model = GetTreeModel();
    KQTreeItem* item = m_tree->GetSelectedItem();
    if (!item)
        return false;
    // Has to be read before TakeSelectionForKey overwrites the host's kind, since it is the
    // fallback for newKind further down.
    const int previousKind = m_host ? m_host->Selection().GetKind() : 0;
    int image = -1;
    const int kind = KQTreeGetItemKind(model, item, &image);
    KQTreeItem* parent = m_tree->GetParentItem(item);
    const int parentKind = KQTreeGetItemKind(model, parent);
    TakeSelectionForKey(item, kind, parent);
    if (IsFunctionKeyLeftToTheFrame(key))
        return false;
    // TakeSelectionForKey reads a table's fields without sorting them, so the sort mode and the
    // sorting are applied here.
    if (kind == KQ_OBJ_TABLE && m_host) {
        m_host->SetSelectionSortMode(static_cast<int>(KQTreeGetSortMode(model, item)));
        m_host->SelectionFields().SortFields();
    }

    const KQNavKeyStep step = KQNavKeyTransition(navKey, ctrl, kind, image, parentKind);
    if (step.connect)
        OnDblClk();
    if (step.toggle)
        m_tree->Expand(item, kq::TVE_TOGGLE);
    if (step.collapse)
        m_tree->Expand(item, kq::TVE_COLLAPSE);
    // The parent is selected first, so the selection does not stay on an item inside the branch
    // being closed.
    if (step.collapseParent && parent) {
        m_tree->SelectItem(parent);
        m_tree->Expand(parent, kq::TVE_COLLAPSE);
    }
    // Two status panes belong to each side: side 0 writes this hint to pane 1, side 1 to pane 3.
    if (step.chooseTable && m_host)
        m_host->SetStatusPaneText(2 * m_nSide + 1, QStringLiteral("Choose a table to view."));
    if (step.focusForm)
        if (auto* form = dynamic_cast<QWidget*>(m_host))
            form->setFocus();

    // A negative kind in the step means no change. A field step overrides this value with the kind
    // that KQNavFieldStateStep returns.
    int newKind = step.kind >= 0 ? step.kind : previousKind;
    if (step.fieldStep) {
        // Stands in for the host's field list, so that the step also works in a pane without a
        // host.
        KQTableInfo scratch;
        newKind = KQNavFieldStateStep(model, item, navKey == KQNavKey::Space && ctrl,
                                      m_host ? &m_host->SelectionFields() : &scratch,
                                      previousKind);
    } else if (step.image >= 0) {
        m_tree->SetItemImage(item, step.image, step.image);
        if (m_host && step.enabled >= 0)
            m_host->SetSelectionEnabled(step.enabled);
    }
    // Handled and consumed are separate answers: the first says that the record and the command
    // states need updating, the second whether the tree is kept from seeing the key.
    if (step.handled) {
        if (m_host)
            m_host->SetSelectionKind(newKind);
        RefreshCommandStates();
        if (step.recolour)
            m_tree->UpdateItemColors(item);
    }
    return step.consumed;
}

void CNavigatorTreeDlg::OnEnterKey()
{
    // Goes straight to HandleTreeKey without Qt's event queue, so the event can live on the stack.
    // The result is dropped because there is no tree event to swallow.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    HandleTreeKey(&enter);
}

// Asked by the tree through the label edit hook. Besides answering, it writes the item's kind to
// the host, even when the answer is no.
bool CNavigatorTreeDlg::AllowLabelEdit(KQTreeItem* item)
{
    if (!item)
        return false;
    const int kind = KQTreeGetItemKind(GetTreeModel(), item);
    if (m_host)
        m_host->SetSelectionKind(kind);
    // The workspace, the data sources folder, data sources and the three groups keep their
    // names to themselves.
    return kind < KQ_OBJ_ROOT || kind > KQ_OBJ_PROCEDURES;
}
