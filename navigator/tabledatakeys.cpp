// The data grid pane's keys, seen before its controls get them: Escape stops a read, Delete
// deletes the focused record, Up and Down move between the form, the read buttons and the grid.
// Tab needs nothing here: no control of the pane takes it, so the form makes the other form the
// active side.

#include "navigator/tabledatadlg.h"

#include "controls/recordlistctrl.h"
#include "dbaccess/schema/objectkinds.h"
#include "navigator/navigatorhost.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QToolButton>

#include <algorithm>

QWidget* CTableDataDlg::Form() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (m_host && dynamic_cast<KQNavigatorHost*>(w) == m_host)
            return w;
    return parentWidget();
}

bool CTableDataDlg::IsReadButton(QObject* watched) const
{
    return watched == m_readTen || watched == m_readAll || watched == m_stop ||
           watched == m_refresh;
}

bool CTableDataDlg::MoveFocusByKey(QObject* watched, int key)
{
    if (IsReadButton(watched)) {
        if (key == Qt::Key_Up) {
            // Up to the form (its tabs).
            if (QWidget* form = Form())
                form->setFocus(Qt::OtherFocusReason);
        } else if (m_grid->isEnabled()) {
            // Down to the grid, the next stop after Refresh; its first Up stays in it.
            m_grid->setFocus(Qt::TabFocusReason);
            m_selectionMark = 1;
        }
        return true;
    }
    if (watched == m_combo)
        return false; // the combo's Up and Down choose the object above or below
    if (key == Qt::Key_Up && m_selectionMark == 0) {
        // From the grid's first row up to the read buttons: +10, or the first of them that can
        // be used (after the last row only Refresh can).
        for (QToolButton* b : {m_readTen, m_readAll, m_stop, m_refresh})
            if (b->isEnabled()) {
                b->setFocus(Qt::OtherFocusReason);
                break;
            }
    }
    if (watched != m_grid) {
        // A button would hand an arrow to the form as a move to the next control, which the
        // form takes for a move to the other form.
        return true;
    }
    if (key == Qt::Key_Up) {
        // The grid takes the key as well: its row moves up (or stays the first), and keyboard
        // selection starts there.
        const int row = m_grid->GetSelectedRow();
        m_selectionMark = m_grid->GetRowCount() > 0 ? std::max(0, row - 1) : -1;
    }
    return false;
}

bool CTableDataDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* keyEvent = static_cast<QKeyEvent*>(event);
    const int key = keyEvent->key();
    const bool plain =
        !(keyEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    if (key == Qt::Key_Escape) {
        OnStop(); // and passed on
    } else if (key == Qt::Key_Delete && !m_grid->IsEditing()) {
        if (m_shown.GetKind() == KQ_OBJ_VIRTUALTABLE)
            KQMessageBox(BoxOwner(), QStringLiteral("Attention"),
                         QStringLiteral("The rows of a virtual table are those its SELECT "
                                        "reads: a virtual table cannot be changed."),
                         kq::KQ_IDR_MAINFRAME, kq::MB_OK);
        else if (m_loader.AllRowsRead())
            OnDelete();
        else
            KQMessageBox(BoxOwner(), QStringLiteral("Attention"),
                         QStringLiteral("For removal of the marked, row all rows should be "
                                        "read up to the end"),
                         kq::KQ_IDR_MAINFRAME, kq::MB_OK);
        return true;
    } else if ((key == Qt::Key_Up || key == Qt::Key_Down) && plain) {
        if (MoveFocusByKey(watched, key))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}
