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

#include "controls/imagelist.h"
#include "dbaccess/loading/datasources.h"
#include "kqnavigator_export.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>

class CTreeCtrlEx;
class KQConnection;
class KQNavigatorHost;
class KQTreeItem;
class KQTreeModel;
class KQWorkspace;

// The navigator commands of the data source menus and the main window.
inline constexpr int KQ_NAV_ADD_DATA_SOURCE = 6001;
inline constexpr int KQ_NAV_CONNECT = 6011;
inline constexpr int KQ_NAV_DISCONNECT = 6012;
inline constexpr int KQ_NAV_REFRESH = 6013;
inline constexpr int KQ_NAV_SAVE_SETTINGS = 6014;
inline constexpr int KQ_NAV_LOAD_SETTINGS = 6015;
inline constexpr int KQ_NAV_COPY_SETTINGS = 6016;
inline constexpr int KQ_NAV_DELETE_DATA_SOURCE = 6018;
inline constexpr int KQ_NAV_PROPERTIES = 6019;
inline constexpr int KQ_NAV_CUSTOM_SCHEMA_WIZARD = 6104;
inline constexpr int KQ_NAV_DATA_BACKUP = 7107;
inline constexpr int KQ_NAV_DATA_RESTORE = 7108;

// The blue of a connected data source's text (COLORREF: red in the low byte).
inline constexpr std::uint32_t KQ_NAV_CONNECTED_COLOR = 0x00FF0000u;

// The enable states of the data source menu's items, which the context menus read.
struct KQDataSourceMenuStates
{
    bool connect = true;       // 6011
    bool disconnect = false;   // 6012
    bool refresh = false;      // 6013
    bool saveSettings = false; // 6014
    bool loadSettings = false; // 6015
    bool copySettings = false; // 6016
    bool properties = true;    // 6019

    // Connected: Connect greyed, the five others enabled; not connected the reverse.
    void SetConnected(bool connected);
};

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
    // Makes the selection record, the status panes and the command states follow the item.
    void UpdateSelection(KQTreeItem* item);
    void RefreshCommandStates();

    // A navigator command: 6012 disconnects the selected data source; 7107 backs up the
    // selected table's data and 7108 restores a command file on it; 9030 runs the virtual
    // table wizard for a new virtual table of the selected "Virtual Tables" group and then
    // refreshes the group, 9031 edits the selected virtual table, 9034 reloads the selected
    // group (navigator/navigatorvirtual.h). 1 when it ran; every other id is not built here and
    // answers 0.
    int ExecuteCommand(int command, qintptr lParam = 0);
    // Whether ExecuteCommand has work for the id (the main window keeps a command whose
    // navigator command is missing disabled).
    bool CanExecute(int command) const;

    // Appends the names of the selected object's siblings (the switched-on objects of its
    // group); answers 0.
    int GetSiblingObjectNames(QStringList* names);
    // Selects the sibling of the selected object with that name, when there is one.
    void SelectSiblingObject(const QString& name);

    // Connects the data source of the selected item (the double-click and Enter path).
    void OnDblClk();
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

    // The hook that stops and joins the workers of this side that use a connection, run before
    // the connection is closed (the data grid and the SQL console fill it in).
    void SetWorkerStopHook(std::function<void(KQConnection*)> hook)
    {
        m_stopWorkers = std::move(hook);
    }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Settles the custom schema of a new connection: 1 go on, 0 refused (the trace line
    // written), 2 the reconfigure path.
    int SettleCustomSchema(KQConnection* connection, const QString& dataSourceName);
    // Loads the data source's condition file into the connected item.
    void ApplyAutoCondition(KQConnection* connection, KQTreeItem* item);
    // The condition file a disconnect of the data source writes (its setting, else the file
    // named after it in the workspace folder); empty when there is none.
    QString ConditionFileToSave(const QString& dataSourceName) const;
    // Tells the user that the condition file cannot be read, and why. When it is the file a
    // disconnect writes, it is first renamed out of the way (kept whole under a new name);
    // when that fails, a disconnect leaves it alone.
    void ReportUnreadableCondition(const QString& dataSourceName, const QString& path,
                                   const QString& why);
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
    // 7107 and 7108 (navigatorbackup.cpp).
    int DataBackup();
    int DataRestore();

    KQNavigatorHost* m_host = nullptr;
    int m_nSide = 0;
    CTreeCtrlEx* m_tree = nullptr;
    KQImageList m_treeImages;
    KQConnectionMap m_connections;
    KQDataSourceMenuStates m_menuStates;
    std::function<void(KQConnection*)> m_stopWorkers;
    // Condition files that could not be read nor renamed: never written over (absolute paths).
    QStringList m_keptConditionFiles;
};
