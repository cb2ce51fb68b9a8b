#pragma once
// What a navigator pane needs from the form it lives in and from the main window: the form's
// selection record with its setters, the main window's status panes and command states, the
// progress bar of the active form, the open workspace and the navigator of the other side. The
// form implements it (app/), so the navigator does not depend on the main window's library.

#include "kqnavigator_export.h"

#include <QString>

#include <cstdint>

class CNavigatorTreeDlg;
class CTableDataDlg;
class KQConditionNode;
class KQConnection;
class KQTableInfo;
class KQWorkspace;
class QMenu;
class QWidget;

class KQNAVIGATOR_EXPORT KQNavigatorHost
{
public:
    virtual ~KQNavigatorHost();

    // ---- the form's selection record (written only through the setters)
    virtual const KQTableInfo& Selection() const = 0;
    // The record itself, for the field lists the tree fills in.
    virtual KQTableInfo& SelectionFields() = 0;
    virtual void SetSelectionKind(int kind) = 0;
    virtual void SetSelectionParentKind(int kind) = 0;
    virtual void SetSelectionConnection(KQConnection* connection) = 0;
    virtual void SetSelectionName(const QString& name) = 0;
    virtual void SetSelectionFieldName(const QString& name) = 0;
    virtual void SetSelectionSortMode(int mode) = 0;
    virtual void SetSelectionOwner(const QString& owner) = 0;
    // 1 for an object that is switched on, 0 for one switched off.
    virtual void SetSelectionEnabled(int enabled) = 0;

    // ---- the main window
    // Status bar panes 0 to 3: a kind's picture (KQ_OBJ_*) and a text.
    virtual void SetStatusPaneIcon(int pane, int objectKind) = 0;
    virtual void SetStatusPaneText(int pane, const QString& text) = 0;
    // The command states from both forms' selection records.
    virtual void RefreshCommandStates() = 0;
    // The open workspace, or null.
    virtual KQWorkspace* CurrentWorkspace() const = 0;
    // The navigator of the other side, or null.
    virtual CNavigatorTreeDlg* OtherNavigator() const = 0;
    // The window message boxes belong to (the main window), or null.
    virtual QWidget* MessageOwner() const = 0;
    // The progress bar of the main window's active form.
    virtual void SetActiveProgressRange(std::int64_t count) = 0;
    virtual void StepActiveProgress() = 0;
    virtual void ShowActiveProgress(bool show) = 0;

    // ---- what the navigator's context menus read and hand over to the main window (each
    // does nothing without a main window)
    // Enables or greys the Compare submenu's nine items by the main window's command states.
    virtual void EnableComparePopupItems(QMenu* popup) = 0;
    // The settings clipboard of the whole program (kind attribute 0: empty); null without a
    // main window.
    virtual KQConditionNode* SettingsClipboard() = 0;
    // The workspace commands of the main window.
    virtual void OnNewWorkspace() = 0;
    virtual void OnOpenWorkspace() = 0;
    virtual void SaveWorkspace() = 0;
    virtual void CloseWorkspace() = 0;
    // The main window's comparison commands (what its Compare menu runs).
    virtual void OnCompareColumns() = 0;
    virtual void OnCompareStructure() = 0;
    virtual void OnComparePrimaryKeys() = 0;
    virtual void OnCompareIndexes() = 0;
    virtual void OnCompareForeignKeys() = 0;
    virtual void OnCompareData() = 0;
    virtual void OnCompareStoreProcedures() = 0;
    virtual void OnCompareSql() = 0;
    virtual void OnBatchComparisonWizard() = 0;

    // ---- what the object panes need of their form and the main window (the defaults: a form
    // without tabs, alone in the window)
    // The navigator of this side (sibling names, selecting a sibling), or null.
    virtual CNavigatorTreeDlg* OwnNavigator() const { return nullptr; }
    virtual void EnableTab(int /*index*/, bool /*enable*/) {}
    // The tabs the selected kind allows.
    virtual void EnableTabsForKind(int /*kind*/) {}
    // Switches to the tab a little later (the form's "jump"); -1 as current tab: none.
    virtual void JumpToTab(int /*tab*/) {}
    virtual int CurrentTab() const { return -1; }
    // The main window's commands are taken (release false) or given back while a pane of this
    // side reads (queued to the main window).
    virtual void SetCommandLock(bool /*release*/) {}
    // The data grid pane of the other side, or null.
    virtual CTableDataDlg* OtherDataPane() const { return nullptr; }
};
