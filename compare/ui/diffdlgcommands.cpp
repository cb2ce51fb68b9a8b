// The differences dialog's commands and keys: the toolbar's buttons, the aspect switches that
// compare the same pair again under another aspect, SQL-only copying and the record-details
// strip, maximizing, the key table every key of the dialog passes first, and the one close path.

#include "compare/ui/diffdlg.h"

#include "compare/diffkind.h"
#include "compare/reports/diffreport.h"
#include "compare/jobs/diffrules.h"
#include "compare/ui/difflistctrl.h"
#include "compare/ui/keytable.h"
#include "compare/ui/sendmaildlg.h"
#include "compare/ui/waitcursor.h"
#include "controls/gridcelleditors.h"
#include "controls/splitterbar.h"
#include "controls/treelistctrl.h"
#include "controls/windowplacement.h"
#include "core/settings/settings.h"
#include "platform/registry.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QScopedValueRollback>

namespace {

const QString kComparProperties = QStringLiteral("ComparProperties");

// The native key code (X keysym, under xcb and Wayland alike) of the right Ctrl key; the left
// one is 0xffe3.
constexpr quint32 kRightControlKeysym = 0xffe4;

bool IsCopyMarkKind(int kind)
{
    return kind == KQ_DIFF_STRUCTURE || kind == KQ_DIFF_DATA || kind == KQ_DIFF_PROCEDURES;
}

} // namespace

void CDiffDlg::ConnectCommands()
{
    auto on = [this](int id, auto handler) {
        if (QAction* action = m_actions.value(id))
            connect(action, &QAction::triggered, this, handler);
    };
    on(KQ_ID_NEXT_DIFFERENCE, [this] { OnNextDifference(); });
    on(KQ_ID_PREVIOUS_DIFFERENCE, [this] { OnPreviousDifference(); });
    on(KQ_ID_FIND_LEFT, [this] { OnFind(0); });
    on(KQ_ID_FIND_RIGHT, [this] { OnFind(1); });
    on(KQ_ID_COPY_TO_RIGHT, [this] { OnCopyToRight(); });
    on(KQ_ID_COPY_TO_LEFT, [this] { OnCopyToLeft(); });
    on(KQ_ID_COMPARE_STRUCTURES, [this] { SwitchAspect(KQ_DIFF_STRUCTURE); });
    on(KQ_ID_COMPARE_DATA, [this] { SwitchAspect(KQ_DIFF_DATA); });
    on(KQ_ID_COMPARE_PRIMARY_KEYS, [this] { SwitchAspect(KQ_DIFF_PRIMARY_KEY); });
    on(KQ_ID_COMPARE_INDEXES, [this] { SwitchAspect(KQ_DIFF_INDEXES); });
    on(KQ_ID_COMPARE_FOREIGN_KEYS, [this] { SwitchAspect(KQ_DIFF_FOREIGN_KEYS); });
    on(KQ_ID_RECOMPARE_PROCEDURES, [this] { OnRecompareProcedures(); });
    on(KQ_ID_SAVE_PROCEDURE_CHANGES, [this] { SaveProcedureChanges(1); });
    on(KQ_ID_SQL_ONLY, [this](bool checked) { OnGenerateSqlOnly(checked); });
    on(KQ_ID_RECORD_DETAILS, [this](bool checked) { OnShowRecordDetails(checked); });
    on(KQ_ID_SAVE_TO_FILE, [this] { OnSaveToFile(); });
    on(KQ_ID_SEND_EMAIL, [this] { OnSendEmail(); });
    connect(m_splitter, &CSplitterBar::moved, this, &CDiffDlg::OnSplitterMoved);
    // The find box keeps its entries itself (Enter belongs to the key table).
    if (m_searchBox)
        m_searchBox->setInsertPolicy(QComboBox::NoInsert);
    m_keyFilter = KQInstallKeyTable(this, [this](QObject* receiver, QKeyEvent* event) {
        return PreTranslateKey(receiver, event);
    });
}

// ------------------------------------------------------------------------------------- aspects

void CDiffDlg::ClearResults()
{
    const QScopedValueRollback<bool> busy(m_busy, true);
    for (CDiffListCtrl* list : m_lists)
        list->DeleteAll();
    for (CTreeListCtrl* list : m_treeLists)
        list->DeleteAllRows();
    m_details->SetRecordPair(nullptr, nullptr);
    m_details->DeleteAll();
    ClearCopyMarks(0);
    m_differenceRows.clear();
    m_diffPosition = 0;
    m_currentRow = -1;
    for (int id : {KQ_ID_NEXT_DIFFERENCE, KQ_ID_PREVIOUS_DIFFERENCE, KQ_ID_COPY_TO_RIGHT,
                   KQ_ID_COPY_TO_LEFT})
        if (QAction* action = m_actions.value(id))
            action->setEnabled(false);
}

void CDiffDlg::SwitchAspect(int kind)
{
    if (m_runInProgress || KQIsPackageKind(m_kind))
        return;
    m_kind = kind;
    ClearResults();
    for (CDiffListCtrl* list : m_lists)
        list->SetKind(kind);
    m_details->SetKind(kind);
    RequestRun();
}

// -------------------------------------------------------------------------------- check buttons

void CDiffDlg::OnGenerateSqlOnly(bool pressed)
{
    KQSetSettingInt(kComparProperties, QStringLiteral("CopyPerview"), pressed ? 1 : 0);
}

void CDiffDlg::OnSendEmail()
{
    const int reportKind = KQDiffReportKind(m_kind);
    if (reportKind < 0)
        return;
    KQDiffReportLists lists;
    if (reportKind == 11) {
        // The packages: both tree lists, every row (closed pairs' children too).
        lists.leftTree = &m_treeLists[0]->GetModel()->Data();
        lists.rightTree = &m_treeLists[1]->GetModel()->Data();
    } else {
        lists.left = &m_lists[0]->GetGridModel()->Data();
        lists.right = &m_lists[1]->GetGridModel()->Data();
    }
    CSendMailDlg dialog(this);
    dialog.SetReport(lists, KQMakeDiffReportNames(m_left, m_right), reportKind);
    dialog.exec();
}

void CDiffDlg::OnShowRecordDetails(bool pressed)
{
    KQSetSettingInt(kComparProperties, QStringLiteral("Record Details"), pressed ? 1 : 0);
    m_showRecordDetails = pressed;
    RefreshRecordDetails();
    m_details->setVisible(pressed && !KQIsPackageKind(m_kind));
    // Laid out again: the lists take the strip's room or give it back.
    if (QLayout* box = layout())
        box->activate();
    FitColumnsToSize();
    LayoutStatusPanes();
}

// ------------------------------------------------------------------------------------- window

void CDiffDlg::ToggleMaximized()
{
    KQToggleMaximized(this);
}

void CDiffDlg::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only the dialog's own background (the bars pass their double-clicks on to it).
    if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint()))
        ToggleMaximized();
    QDialog::mouseDoubleClickEvent(event);
}

void CDiffDlg::PostClose()
{
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------- keys

bool CDiffDlg::PreTranslateKey(QObject* receiver, QKeyEvent* event)
{
    QWidget* widget = KQKeyReceiverIn(this, receiver);
    if (!widget)
        return false;
    // A cell open in the viewer keeps its keys (Esc closes the viewer, not the dialog).
    if (qobject_cast<CGridCellEdit*>(widget))
        return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    auto listSide = [this, widget]() {
        if (KQIsPackageKind(m_kind))
            return widget == m_treeLists[0] ? 0 : widget == m_treeLists[1] ? 1 : -1;
        return widget == m_lists[0] ? 0 : widget == m_lists[1] ? 1 : -1;
    };
    // The keys that move a text field's cursor or select its text (the find box's) are its
    // own; copying and marking for copy are commands of the lists (and the record-details
    // strip) only.
    const bool textField = KQIsTextField(widget);
    const bool fromList = listSide() >= 0 || widget == m_details;
    auto navigate = [this, &listSide](KQNavigationKey key) {
        const int side = listSide();
        if (side < 0)
            return false;
        MirrorKeyDown(side, key);
        return true;
    };
    if (KQHandleWindowKey(this, event))
        return true;
    switch (event->key()) {
    case Qt::Key_F4:
        if (alt)
            PostClose();
        // F4 alone opens an editable combo box's list.
        return alt || !textField;
    case Qt::Key_F7:
    case Qt::Key_F8:
        // Without Ctrl swallowed.
        return true;
    case Qt::Key_Control:
        // Qt gives a modifier no side: the side of the last Ctrl pressed (unknown: left).
        m_rightCtrl = event->nativeVirtualKey() == kRightControlKeysym;
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_currentRow >= 0)
            ShowDetails(m_currentRow);
        return true;
    case Qt::Key_Escape:
        PostClose();
        return true;
    case Qt::Key_A:
        if (fromList && IsCopyMarkKind(m_kind)) {
            int side = 0;
            if (ctrl)
                side = m_rightCtrl ? 1 : 2;
            else if (shift)
                side = 1;
            if (side) {
                MarkAllForCopy(side);
                UpdateCopyButtons(m_currentRow);
            }
        }
        return false;
    case Qt::Key_Left:
        if (textField)
            return false;
        // Packages are never copied: plain Left and Right close and open the current pair.
        if (KQIsPackageKind(m_kind)) {
            if (!ctrl && !alt && !shift && listSide() >= 0)
                ExpandCurrentPair(false);
            return true;
        }
        if (ctrl && fromList && m_actions.value(KQ_ID_COPY_TO_LEFT)->isEnabled())
            OnCopyToLeft();
        return true;
    case Qt::Key_Right:
        if (textField)
            return false;
        if (KQIsPackageKind(m_kind)) {
            if (!ctrl && !alt && !shift && listSide() >= 0)
                ExpandCurrentPair(true);
            return true;
        }
        if (ctrl && fromList && m_actions.value(KQ_ID_COPY_TO_RIGHT)->isEnabled())
            OnCopyToRight();
        return true;
    case Qt::Key_PageUp:
        return navigate(KQNavigationKey::PageUp);
    case Qt::Key_PageDown:
        return navigate(KQNavigationKey::PageDown);
    case Qt::Key_Home:
        return navigate(KQNavigationKey::Home);
    case Qt::Key_End:
        return navigate(KQNavigationKey::End);
    case Qt::Key_Up:
        return navigate(KQNavigationKey::Up);
    case Qt::Key_Down:
        return navigate(KQNavigationKey::Down);
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------- close

void CDiffDlg::done(int result)
{
    if (!m_closing) {
        const QScopedValueRollback<bool> closing(m_closing, true);
        OnClose();
    }
    QDialog::done(result);
}

void CDiffDlg::OnClose()
{
    const KQWaitCursor wait;
    // (A dialog closed before it was shown keeps the placement stored before.)
    if (m_shown)
        KQSetRegBinary(QStringLiteral("Application"), QStringLiteral("WPM"), KQSavePlacement(this));
    // Changed procedure texts are offered for saving.
    if (m_kind == KQ_DIFF_PROCEDURES)
        SaveProcedureChanges(0);
    if (KQIsPackageKind(m_kind)) {
        m_treeLists[0]->DeleteAllRows();
        m_treeLists[1]->DeleteAllRows();
    } else {
        for (CDiffListCtrl* list : m_lists)
            list->DeleteAllRows();
        if (m_searchBox)
            for (int i = 0; i < m_searchBox->count(); ++i)
                KQSetRegString(kComparProperties, QStringLiteral("LAST_FINDSTRING%1").arg(i),
                               m_searchBox->itemText(i));
    }
    ClearCopyMarks(0);
}
