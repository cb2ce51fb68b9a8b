#pragma once
// The "Connections" pane of a form: the open workspace as a tree (the workspace, its data
// sources and, once a data source is connected, its schemas, groups, objects and fields). The
// pane owns the connections its side has opened, keyed by their display label, keeps its
// form's selection record and the main window's status panes in step with the selected item,
// and has the main window recompute its commands after every change.
//
// Connecting: a double-click or Enter on a data source item (or the main window's Connect)
// settles the schema source (the ODBC catalog or a custom schema file), opens the data source
// and loads its objects in the connection loading dialog, puts them below the item, applies
// the data source's condition file when it asks for one and files the connection. Closing
// saves that condition file first.
//
// Commands: every command of the pane, from its context menus, its keys or the main window,
// runs through OnCommand with one start (the wait cursor, the selected item, the form's kind)
// and one end (a new selection after a deletion, the form's kind, the main window's command
// states, the selected item's colours). Each command id has at most one handler; an id
// without one runs only the end. The context menus (one per kind of item, shown on a right
// click, Shift+F10 or the Menu key) grey every item whose command has no handler.
//
// Keys on the tree: Enter connects a data source, toggles a folder or a table and moves a
// field on to its next state; Space switches tables, views and stored procedures on and off
// and moves fields on (Ctrl+Space: into the ORDER BY list); Right collapses a table or a
// field's table; F2 opens a read-only editor with the item's name for copying (not for the
// workspace, the data sources and the groups).

#include "controls/imagelist.h"
#include "dbaccess/loading/datasources.h"
#include "kqnavigator_export.h"
#include "navigator/data/navcommands.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <map>

class CKQMenu;
class CTreeCtrlEx;
class KQConditionNode;
struct KQAutoConditionFile;
class KQConnection;
class KQNavigatorHost;
class KQTreeItem;
class KQTreeModel;
class KQWorkspace;

// The blue of a connected data source's text (COLORREF: red in the low byte).
inline constexpr std::uint32_t KQ_NAV_CONNECTED_COLOR = 0x00FF0000u;

class KQNAVIGATOR_EXPORT CNavigatorTreeDlg : public QWidget
{
    Q_OBJECT
public:
    // host: the form the pane lives in (may be null: then no selection record, status pane or
    // workspace); side 0 left, 1 right.
    CNavigatorTreeDlg(KQNavigatorHost* host, int side, QWidget* parent = nullptr);
    // Destroys the connections still open, without saving anything.
    ~CNavigatorTreeDlg() override;

    CTreeCtrlEx* GetTreeCtrl() const { return m_tree; }
    KQTreeModel* GetTreeModel() const;
    int GetSide() const { return m_nSide; }
    const KQDataSourceMenuStates& DataSourceMenu() const { return m_menuStates; }
    const KQConnectionMap& Connections() const { return m_connections; }

    // The connection filed under the display label, or null.
    KQConnection* FindConnection(const QString& label) const;

    // Rebuilds the tree for the workspace: the root "Workspace '<name>'", "Data Sources" and one
    // item per data source of the descriptor (sorted without regard to case, each name once; a
    // hidden one only while the view shows hidden data sources, with its own picture). Null: an
    // empty tree.
    void FillWorkspaceTree(KQWorkspace* workspace);
    // Brings the hidden data sources of the workspace in line with the view option that shows
    // them (ViewOptions\VIEW 0x20): listed with the hidden picture while it is set, left out
    // while it is not.
    void ShowHiddenDataSources(KQWorkspace* workspace);
    // Makes the selection record, the status panes and the command states follow the item.
    void UpdateSelection(KQTreeItem* item);
    void RefreshCommandStates();

    // What a command's handler works on: the id, lParam, the item selected when it started,
    // the kind (the form's selection kind at the start; the handler may set a new one) and
    // the recolour flag (1: the selected item's colours are refreshed at the end).
    struct Command
    {
        int id = 0;
        qintptr lParam = 0;
        KQTreeItem* item = nullptr;
        int kind = 0;
        int recolour = 1;
    };
    using CommandHandler = std::function<void(Command&)>;
    // Registers the command's handler (an empty one removes it).
    void SetCommandHandler(int command, CommandHandler handler);
    // Whether the command has a handler.
    bool CanExecute(int command) const;
    // Runs a navigator command in the common frame: 1 when the command has a handler, 0 when
    // only the common end ran. The handlers built here: the state commands, Connect (6011,
    // after this command), Disconnect (6012, the data source of the item), the data source
    // options (6101-6103), Add Data Source (6001), Delete Connection (6018), Properties (6019),
    // the workspace (6020-6023) and Compare ids (to the
    // main window), Data Backup and Restore (7107, 7108), the virtual table wizard (9030,
    // 9031), the refresh of the "Virtual Tables" group (9034) and the drops of virtual tables
    // (9032, 9033), the refreshes (6013, 9003, 9006, 9020, 7010), the table and procedure
    // commands (7101-7103, 9023) and the condition commands (6014-6017, 7008, 7009).
    int OnCommand(int command, qintptr lParam = 0);
    int ExecuteCommand(int command, qintptr lParam = 0) { return OnCommand(command, lParam); }

    // ---- context menus
    // Opens the context menu of the item at the viewport point (which becomes the selected
    // item; none: the selection is cleared and nothing opens), or of the selected item when no
    // point is given (the keyboard). The command chosen runs through OnCommand.
    void OnRClick(const QPoint* viewportPoint = nullptr);
    // The menus by KQ_NAVMENU_*, the Compare submenu shared by nine of them included.
    CKQMenu* GetContextMenu(int menu) const;
    // The selected item's Enter key (also the main window's Connect and the Connect command).
    void OnEnterKey();

    // Appends the names of the selected object's siblings (the switched-on objects of its
    // group); answers 0.
    int GetSiblingObjectNames(QStringList* names);
    // Selects the sibling of the selected object with that name, when there is one.
    void SelectSiblingObject(const QString& name);

    // Connects the data source of the selected item (the double-click and Enter path).
    void OnDblClk();
    // Reloads a group item (Tables, Views, Stored Procedures) of a connected data source from
    // its catalog, as Rename Table does after its change and the main window after a migration
    // made objects: the group expanded, and the child named reselect (when given and still
    // there) selected again, else the group. 1 when reloaded; a load that threw closes the
    // connection.
    int ReloadObjectGroup(KQTreeItem* group, KQConnection* connection,
                          const QString& reselect = QString());
    // Closes the connection filed under the label: saves its condition file when the data
    // source asks for it, closes and destroys it and empties the item. keepHandle: the
    // connection was given up as lost (its handle is still freed).
    void CloseConnection(const QString& label, KQTreeItem* item, int keepHandle);
    // Closes every connection of the pane and clears the form's selection connection.
    void CloseAllConnections();
    // Hides a shown data source or shows a hidden one in both panes (closing its connections
    // when hiding). item/otherItem: this pane's and the other pane's item of the data source
    // (cleared when an item is deleted); kind receives the new kind when it changes to hidden.
    void ToggleHideConnection(const QString& dataSourceName, KQTreeItem** item,
                              CNavigatorTreeDlg* other, KQTreeItem** otherItem, int* kind,
                              KQConnection* connection, KQConnection* otherConnection);

    // Runs the custom schema wizard for a data source, modally over the owner window: what
    // the connection properties dialog's "Custom Schema Wizard" button calls (the button stays
    // disabled while none is set).
    void
    SetCustomSchemaWizard(std::function<void(QWidget* owner, const QString& dataSourceName)> run)
    {
        m_customSchemaWizard = std::move(run);
    }

    // The hook that asks this side's panes whether a connection may be closed (a data grid
    // with new records not yet saved asks the user); false refuses the command that would close
    // it (Disconnect, Delete Connection, Hide Connection). Once it goes, every window that keeps
    // it is told (KQConnectionUsers) and cannot refuse.
    void SetReleaseQueryHook(std::function<bool(KQConnection*)> hook)
    {
        m_queryRelease = std::move(hook);
    }
    // True when the connection may be closed (always without a hook or a connection). A
    // transaction the SQL console holds open on it is named first, with a question: closing
    // the connection discards it.
    bool QueryReleaseConnection(KQConnection* connection) const;
    // The same for every open connection of the pane (the workspace closing).
    bool QueryReleaseAllConnections() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The key handling of the tree: whether the key was consumed.
    bool HandleTreeKey(QKeyEvent* event);
    // The step every key takes first: the form's kind and fields from the selected item.
    void TakeSelectionForKey(KQTreeItem* item, int kind, KQTreeItem* parent);
    bool AllowLabelEdit(KQTreeItem* item);
    void BuildContextMenus();
    void RegisterCommands();
    void RunStateCommand(Command& command);
    // The main window's handler for 6020-6023 and the Compare ids.
    void HandOver(int command);
    // The data source options: All Schemas (6101) and Custom Schema (6103) switch the schema
    // mode bits of "UsegeFlags"; Hide Connection (6102) hides or shows the data source in both
    // panes.
    QString OptionDataSource(KQTreeItem* item) const;
    void SwitchSchemaMode(Command& command);
    void HideConnection(Command& command);
    // Delete Connection (6018): removes the data source from the workspace (after the user's
    // Yes) and from both panes, closing its connections.
    void DeleteDataSource(Command& command);
    KQTreeItem* DataSourcesItem() const;
    // Add Data Source (6001): the Add Data Source dialog over the workspace, then the new
    // names in both panes.
    void AddDataSources(Command& c);
    // Settles the custom schema of a new connection: 1 go on, 0 refused (the trace line
    // written), 2 the reconfigure path.
    int SettleCustomSchema(KQConnection* connection, const QString& dataSourceName);
    // Loads the data source's condition file into the connected item.
    void ApplyAutoCondition(KQConnection* connection, KQTreeItem* item);
    // The condition file a disconnect of the data source writes (its setting, else the file
    // named after it in the workspace folder); empty when there is none.
    QString ConditionFileToSave(const QString& dataSourceName) const;
    KQWorkspace* Workspace() const;
    // Tells the user (once per file) why the automatic condition file is left alone.
    void RefuseAutoCondition(const KQAutoConditionFile& file);
    // Tells the user that the condition file cannot be read, and why. When it is the file a
    // disconnect writes, it is first renamed out of the way (kept whole under a new name);
    // when that fails, a disconnect leaves it alone.
    void ReportUnreadableCondition(const QString& dataSourceName, const QString& path,
                                   const QString& why);
    // After a connect that failed with a custom schema file: when the file cannot be read,
    // tells the user which file and why (the file stays as it is).
    void ReportUnreadableCustomSchema(const QString& dataSourceName, const QString& path);
    // The virtual table wizard on the selected item (mode 0 new, 1 edit); 1 when it ran.
    int RunVirtualTableWizard(int mode);
    // The selected "Virtual Tables" group reloaded from the stored definitions, collapsed.
    int RefreshVirtualTables();
    // The selection record rebuilt from the selected item (showing and hiding the pane).
    void RebuildSelectionFields(KQTreeItem* item, int kind);
    // The group item of the selection: the parent, or the grandparent of a field.
    KQTreeItem* SelectedGroupItem() const;
    void OnClick();
    void RepaintNavigators();
    void ClearSelectionConnectionIf(KQConnection* connection);
    // Properties (6019): the connection properties of the selected item's data source; after
    // OK its open connection of this pane takes the delimiters and the transaction flag again
    // (navigatorproperties.cpp).
    void ShowConnectionProperties(Command& command);
    // The last Properties command ended with OK.
    bool m_propertiesAccepted = false;
    // 7107 and 7108 (navigatorbackup.cpp).
    int DataBackup();
    int DataRestore();
    // Refresh (navigatorobjects.cpp): a data source or schema (6013), a group (9003, 9006,
    // 9020) and a table's or view's columns (7010).
    void RefreshDataSource(Command& command);
    void RefreshGroup(Command& command);
    void RefreshColumns(Command& command);
    // The connection loading dialog on the connection for the kind, staged below root: its
    // result.
    int LoadStaged(KQConnection* connection, KQConditionNode* root, int kind);
    // Closes the connection whose loading or rebuilding threw, its data source shown as not
    // connected.
    void CloseAfterFailure(KQConnection* connection);
    // Delete all Records (7101), Drop Table (7102), Drop Store Procedure (9023), Rename Table
    // (7103), and the drops of virtual tables (9032, 9033).
    KQConnection* CommandTarget(QString* name) const;
    // The object's name as a question tells it (KQNavObjectDisplayName of the item when the
    // item is the object named, else the name itself).
    QString ShownObjectName(KQTreeItem* item, const QString& name) const;
    void DeleteAllRecords(Command& command);
    void DropObject(Command& command);
    void RenameTable(Command& command);
    void DropVirtualTables(Command& command);
    // The condition commands (navigatorconditions.cpp): Save (6014), Load (6015), Copy (6016,
    // 7008) and Paste (6017, 7009).
    QString ConditionDialogPath() const;
    void SaveCondition(Command& command);
    void LoadCondition(Command& command);
    void CopyCondition(Command& command);
    void PasteCondition(Command& command);
    void RegisterObjectCommands();

    KQNavigatorHost* m_host = nullptr;
    int m_nSide = 0;
    CTreeCtrlEx* m_tree = nullptr;
    KQImageList m_treeImages;
    KQConnectionMap m_connections;
    KQDataSourceMenuStates m_menuStates;
    KQImageList m_menuImages;
    std::array<CKQMenu*, KQ_NAVMENU_COUNT> m_menus{};
    std::map<int, CommandHandler> m_handlers;
    // While a command runs: the selected item it started on was deleted.
    bool m_inCommand = false;
    bool m_selectionRemoved = false;
    std::function<void(QWidget*, const QString&)> m_customSchemaWizard;

    std::function<bool(KQConnection*)> m_queryRelease;
    // Condition files that could not be read nor renamed: never written over (absolute paths).
    QStringList m_keptConditionFiles;
};
