/*
 * Runs one navigator pane: a tree of data sources and their objects, whose selected item is copied
 * into a record kept by the host. A selection change in the tree reaches UpdateSelection, which
 * works out kind, connection, object, field and owner, writes them to the host and refreshes the
 * command states. Connections are owned here, in a map keyed by data source label, and a null from
 * FindConnection is how the code knows that a data source is not connected. The host's record
 * holds a plain pointer to such a connection, so it has to be cleared before the connection is
 * freed.
 */
#include "navigator/navigatortreedlg.h"
#include "navigator/data/datasourcecommands.h"

#include "controls/treectrlex.h"
#include "core/appcontext.h"
#include "core/documents/workspace.h"
#include "core/settings/settings.h"
#include "dbaccess/conditions/conditionnode.h"
#include "dbaccess/connection.h"
#include "dbaccess/connectionusers.h"
#include "dbaccess/loading/objecttree.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/conditionwalks.h"
#include "dbaccess/tree/groupnames.h"
#include "dbaccess/tree/treehelpers.h"
#include "dbaccess/tree/treetableinfo.h"
#include "navigator/connectioninfodlg.h"
#include "navigator/navigatorhost.h"
#include "navigator/navigatorinternal.h"
#include "navigator/navigatorvirtual.h"
#include "navigator/renametabledlg.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "platform/wintypes.h"
#include "tools/imagelists.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <set>
#include <vector>

using namespace kqnav;

namespace {

// Read from the settings at every call, so a changed option takes effect the next time the tree is
// filled or adjusted. A missing value counts as 0, with hidden data sources not shown.
int ViewOptions()
{
    return KQGetSettingInt(kViewSection, kViewKey, 0, 0);
}

// Procedures are left out: UpdateSelection reads their record without setting a sort mode or
// sorting fields.
bool IsObjectKind(int kind)
{
    return kind == KQ_OBJ_TABLE || kind == KQ_OBJ_VIEW || kind == KQ_OBJ_TABLE_OFF ||
           kind == KQ_OBJ_VIEW_OFF || kind == KQ_OBJ_VIRTUALTABLE;
}

bool IsFieldKind(int kind)
{
    return kind == KQ_OBJ_FIELD || kind == KQ_OBJ_FIELD_OFF || kind == KQ_OBJ_VIRTUALFIELD;
}

} // namespace

KQNavigatorHost::~KQNavigatorHost() = default;

// Builds the tree, then connects it. Selection changes, clicks and context menu requests arrive as
// signals, keys through the event filter, and label edits through a hook that can refuse them.
CNavigatorTreeDlg::CNavigatorTreeDlg(KQNavigatorHost* host, int side, QWidget* parent)
    : QWidget(parent), m_host(host), m_nSide(side)
{
    setObjectName(QStringLiteral("NavigatorPane"));
    m_tree = new CTreeCtrlEx(this);
    m_tree->setObjectName(QStringLiteral("NavigatorTree"));
    m_tree->setMouseTracking(true);
    m_tree->setAllColumnsShowFocus(true);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Double clicks are left to OnDblClk alone; otherwise the tree would also open or close the
    // item by itself.
    m_tree->setExpandsOnDoubleClick(false);
    m_tree->setDragEnabled(false);
    KQCreateTreeImageList(m_treeImages);
    m_tree->SetImageList(m_treeImages);
    m_tree->installEventFilter(this);
    // Focus given to the pane goes on to the tree, where the event filter picks up the keys.
    setFocusProxy(m_tree);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);

    connect(m_tree, &CTreeCtrlEx::selectedItemChanged, this,
            [this](KQTreeItem* old, KQTreeItem* now) {
                // A command that deletes the selected item leaves the next one selected.
                if (m_inCommand && !old)
                    m_selectionRemoved = true;
                UpdateSelection(now);
            });
    connect(m_tree, &QTreeView::doubleClicked, this, [this] { OnDblClk(); });
    connect(m_tree, &QTreeView::clicked, this, [this] { OnClick(); });
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { OnRClick(&at); });
    m_tree->SetLabelEditHook([this](KQTreeItem* item) { return AllowLabelEdit(item); });
    BuildContextMenus();
    RegisterCommands();
}

CNavigatorTreeDlg::~CNavigatorTreeDlg()
{
    // Nothing is saved here; the items go with the tree.
    for (auto& entry : m_connections) {
        // The host must forget the connection before the map frees it, or its selection record
        // would point to a deleted object. Its users are released for the same reason, ahead of
        // the clear.
        ClearSelectionConnectionIf(entry.second.get());
        KQConnectionUsers::Release(entry.second.get());
    }
    m_connections.clear();
    // The tree goes first, while this pane is whole: its last signals find nothing connected.
    disconnect(m_tree, nullptr, this, nullptr);
    delete m_tree;
    m_tree = nullptr;
}

KQTreeModel* CNavigatorTreeDlg::GetTreeModel() const
{
    return m_tree->GetTreeModel();
}

// The label has to match the map's key exactly. Null is an ordinary answer and means that the data
// source is not connected.
KQConnection* CNavigatorTreeDlg::FindConnection(const QString& label) const
{
    const auto found = m_connections.find(label);
    return found == m_connections.end() ? nullptr : found->second.get();
}

// ------------------------------------------------------------------------------------ tree

void CNavigatorTreeDlg::FillWorkspaceTree(KQWorkspace* workspace)
{
    // Painting is held back while the tree is rebuilt. Each way out has to turn it on again, the
    // early return for a null workspace included.
    m_tree->setUpdatesEnabled(false);
    m_tree->DeleteAllItems();
    if (!workspace) {
        m_tree->setUpdatesEnabled(true);
        return;
    }
    KQTreeModel* model = GetTreeModel();
    KQTreeItem* root =
        m_tree->InsertItem(QStringLiteral("Workspace '%1'").arg(workspace->GetName()), KQ_IMG_ROOT,
                           KQ_IMG_ROOT, 0, nullptr, kq::TVI_LAST);
    m_tree->SetItemBold(root, true);
    m_tree->SetItemTip(root, QStringLiteral("Local Computer Name"));
    KQTreeItem* folder = m_tree->InsertItem(kDataSources, KQ_IMG_DATASOURCES, KQ_IMG_DATASOURCES, 0,
                                            root, kq::TVI_FIRST);
    m_tree->SetItemBold(folder, true);
    m_tree->SetItemTip(folder, QStringLiteral("Data Sources List"));

    QStringList names;
    workspace->GetConnectionNames(&names);
    const bool showHidden = (ViewOptions() & kShowHiddenBit) != 0;
    std::set<QString> seen;
    std::vector<KQTreeNewItem> items;
    for (const QString& name : names) {
        // A name the workspace lists twice gets one item; the first occurrence counts.
        if (!seen.insert(name).second)
            continue;
        // The image also carries the decision whether to show the data source: a negative one
        // means it is left out, which depends on its usage flags and the view option.
        const int image = KQNavDataSourceImage(
            KQGetConSettingInt(name, kqcon::kUsageFlags, kqcon::kDefaultUsageFlags, 0), showHidden);
        if (image < 0)
            continue;
        KQTreeNewItem item;
        item.text = name;
        item.name = name;
        item.image = image;
        item.selectedImage = image;
        item.insertAfter = kq::TVI_SORT;
        items.push_back(std::move(item));
    }
    // Inserted in one call and sorted by name, instead of one sorted insertion per data source.
    model->InsertItems(folder, std::move(items));

    m_tree->setFocus();
    // Selecting the folder runs UpdateSelection through the tree's signal, so the host's record
    // does not keep an item of the former tree.
    m_tree->SelectItem(folder);
    m_tree->Expand(folder, kq::TVE_EXPAND);
    m_tree->setUpdatesEnabled(true);
    m_tree->setFocus();
}

// Adjusts the existing tree instead of filling it again, so the items of connected data sources
// stay as they are. It removes or adds just the hidden ones, depending on the view option.
void CNavigatorTreeDlg::ShowHiddenDataSources(KQWorkspace* workspace)
{
    KQTreeModel* model = GetTreeModel();
    KQTreeItem* folder = KQTreeFindChildByText(model, m_tree->GetRootItem(), kDataSources);
    if (!workspace || !folder)
        return;
    const bool showHidden = (ViewOptions() & kShowHiddenBit) != 0;
    QStringList names;
    workspace->GetConnectionNames(&names);
    std::set<QString> hidden;
    for (const QString& name : names)
        if (KQGetConSettingInt(name, kqcon::kUsageFlags, kqcon::kDefaultUsageFlags, 0) &
            kqcon::kHiddenBit)
            hidden.insert(name);
    // A hidden data source is never connected: its item's text is its name.
    std::set<QString> listed;
    // Items are gathered during the walk and deleted after it, because the walk needs each child
    // to find the next one.
    std::vector<KQTreeItem*> gone;
    for (KQTreeItem* child = m_tree->GetChildItem(folder); child;
         child = m_tree->GetNextSiblingItem(child)) {
        const QString text = m_tree->GetItemName(child);
        listed.insert(text);
        if (!showHidden && !FindConnection(text) && hidden.count(text))
            gone.push_back(child);
    }
    for (KQTreeItem* item : gone)
        m_tree->DeleteItem(item);
    if (!showHidden)
        return;
    // With A and B hidden and A already in the tree, only B is inserted, so repeated calls add no
    // duplicates.
    for (const QString& name : hidden)
        if (!listed.count(name))
            KQTreeInsertItem(model, name, KQ_TREE_DATA_OFFSET, KQ_IMG_DSN_FLAGGED,
                             KQ_IMG_DSN_FLAGGED, folder, kq::TVI_SORT);
}

// Turns the tree's selected item into the host's record and status texts. It runs from the tree's
// signal and directly from SelectSiblingObject, so it must give the same result when called twice
// for one item. A null item leaves the record untouched.
void CNavigatorTreeDlg::UpdateSelection(KQTreeItem* item)
{
    if (!item)
        return;
    KQTreeModel* model = GetTreeModel();
    const QString name = m_tree->GetItemName(item);
    KQTreeItem* parent = m_tree->GetParentItem(item);
    const int kind = KQTreeGetItemKind(model, item);
    const int parentKind = KQTreeGetItemKind(model, parent);
    const QString dataSource = KQTreeGetDataSourceName(model, item, kind);
    if (dataSource.isEmpty())
        KQTrace("Connection name is empty\n");
    const QString schema = KQTreeGetSchemaName(model, item, kind);
    // Stays null for a data source that is not connected and for items above the data sources.
    // That is no error: the rest of the method allows for it.
    KQConnection* connection = FindConnection(dataSource);
    if (!connection)
        KQTrace("Connection is NULL\n");

    QString objectName;
    QString fieldName;
    if (kind == KQ_OBJ_DSN) {
        m_menuStates.SetConnected(connection != nullptr);
        m_menuStates.properties = true;
    } else if (kind == KQ_OBJ_TABLE || kind == KQ_OBJ_TABLE_OFF) {
        objectName = name;
        if (m_host)
            m_host->SetSelectionSortMode(static_cast<int>(KQTreeGetSortMode(model, item)));
    } else if (kind == KQ_OBJ_VIEW || kind == KQ_OBJ_PROCEDURE || kind == KQ_OBJ_PROCEDURE_OFF ||
               kind == KQ_OBJ_VIEW_OFF || kind == KQ_OBJ_VIRTUALTABLE) {
        objectName = name;
    } else if (IsFieldKind(kind)) {
        // A field's object is its parent item, so both names are known while a column is selected.
        fieldName = name;
        objectName = m_tree->GetItemName(parent);
    }

    if (m_host) {
        m_host->SetSelectionKind(kind);
        m_host->SetSelectionParentKind(parentKind);
        m_host->SetSelectionConnection(connection);
        m_host->SetSelectionName(objectName);
        m_host->SetSelectionFieldName(fieldName);
        // Without schema items the tree lists the objects of the owner the connection opened
        // with: statements name them under it.
        m_host->SetSelectionOwner(schema.isEmpty() && connection ? connection->m_openedOwner
                                                                 : schema);
        KQTableInfo& table = m_host->SelectionFields();
        // Objects are read from their own item, fields from their parent, so a selected column
        // still gives the full field list of its table. Virtual tables and their fields keep the
        // order in which they were read.
        if (IsObjectKind(kind)) {
            KQTableInfoFromTreeItem(kind, model, item, &table);
            if (kind != KQ_OBJ_VIRTUALTABLE) {
                m_host->SetSelectionSortMode(static_cast<int>(KQTreeGetSortMode(model, item)));
                table.SortFields();
            }
        } else if (IsFieldKind(kind)) {
            KQTableInfoFromTreeItem(KQ_OBJ_TABLE, model, parent, &table);
            if (kind != KQ_OBJ_VIRTUALFIELD) {
                m_host->SetSelectionSortMode(static_cast<int>(KQTreeGetSortMode(model, parent)));
                table.SortFields();
            }
        } else {
            KQTableInfoFromTreeItem(kind, model, item, &table);
        }

        // Each side has two neighbouring panes, the database and the object: side 0 uses 0 and 1,
        // side 1 uses 2 and 3.
        const int pane = 2 * m_nSide;
        m_host->SetStatusPaneIcon(pane, KQ_OBJ_DSN);
        m_host->SetStatusPaneText(
            pane, connection && connection->IsOpen() ? connection->m_databaseName : QString());
        m_host->SetStatusPaneIcon(pane + 1, kind);
        // With a schema the text reads like Orders   [dbo], without one just Orders. For a schema
        // item itself the object name is empty and the bracketed part stands alone.
        m_host->SetStatusPaneText(pane + 1, schema.isEmpty() ? objectName
                                                             : objectName + QStringLiteral("   [") +
                                                                   schema + QStringLiteral("]"));
    }
    // Comes last, so that the host judges the commands by the finished record.
    RefreshCommandStates();
}

void CNavigatorTreeDlg::RefreshCommandStates()
{
    if (m_host)
        m_host->RefreshCommandStates();
}

// Reads fields and sort mode again from one item, without touching the names or the connection in
// the record. Both the show and the hide event use it.
void CNavigatorTreeDlg::RebuildSelectionFields(KQTreeItem* item, int kind)
{
    if (!m_host || !item)
        return;
    KQTableInfo& table = m_host->SelectionFields();
    KQTableInfoFromTreeItem(kind, GetTreeModel(), item, &table);
    m_host->SetSelectionSortMode(static_cast<int>(KQTreeGetSortMode(GetTreeModel(), item)));
    table.SortFields();
}

void CNavigatorTreeDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The selection may have none or an outdated field list after the pane was hidden, so it is
    // read again before the pane gets the focus.
    KQTreeItem* item = m_tree->GetSelectedItem();
    RebuildSelectionFields(item, KQTreeGetItemKind(GetTreeModel(), item));
    m_tree->setFocus();
    if (m_host)
        m_host->SetStatusPaneText(2 * m_nSide + 1, m_host->Selection().m_name);
}

void CNavigatorTreeDlg::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Only the pane is hidden (another tab shown), not its window closing or going away.
    if (!window()->isVisible())
        return;
    KQTreeItem* item = m_tree->GetSelectedItem();
    // Taken before the selection may move, as the choice below depends on the item that was
    // selected when the pane was hidden.
    const int kind = KQTreeGetItemKind(GetTreeModel(), item);
    RebuildSelectionFields(item, kind);
    // A selected column gives way to its table, and the selection signal then updates the host. A
    // table keeps its status text; other kinds show the hint instead.
    if (kind == KQ_OBJ_FIELD || kind == KQ_OBJ_FIELD_OFF)
        m_tree->SelectItem(m_tree->GetParentItem(item));
    else if (kind != KQ_OBJ_TABLE && m_host)
        m_host->SetStatusPaneText(2 * m_nSide + 1, QStringLiteral("Choose a table to view."));
}

void CNavigatorTreeDlg::OnClick()
{
    if (m_host)
        m_host->SetSelectionKind(m_host->Selection().GetKind());
}

// ------------------------------------------------------------------------------ siblings

KQTreeItem* CNavigatorTreeDlg::SelectedGroupItem() const
{
    // An object lies directly in its group, a column one level deeper: for a column of Orders the
    // first parent is Orders and the second the group of tables.
    KQTreeItem* item = m_tree->GetSelectedItem();
    if (!item)
        return nullptr;
    const int kind = KQTreeGetItemKind(GetTreeModel(), item);
    KQTreeItem* group = m_tree->GetParentItem(item);
    if (kind == KQ_OBJ_FIELD || kind == KQ_OBJ_FIELD_OFF)
        group = m_tree->GetParentItem(group);
    return group;
}

// The names come back in the list. The return value is 0 in every case, so it says nothing about
// success.
int CNavigatorTreeDlg::GetSiblingObjectNames(QStringList* names)
{
    KQTreeItem* group = SelectedGroupItem();
    if (!names || !group)
        return 0;
    // The selected object (or field) lies inside the group, which the helper finds above it.
    KQGetGroupObjectNames(GetTreeModel(), names, KQTreeGetItemKind(GetTreeModel(), group));
    return 0;
}

void CNavigatorTreeDlg::SelectSiblingObject(const QString& name)
{
    KQTreeItem* group = SelectedGroupItem();
    if (!group || name.isEmpty())
        return;
    KQTreeItem* found = KQTreeFindChildByText(GetTreeModel(), group, name);
    if (!found)
        return;
    // Called directly as well, since selecting an item that is already selected need not raise the
    // tree's change signal. The host's record is then still brought up to date.
    UpdateSelection(found);
    m_tree->SelectItem(found);
}

void CNavigatorTreeDlg::RepaintNavigators()
{
    // Just asks for a repaint of both trees; no items are read again. The other pane may not
    // exist.
    m_tree->viewport()->update();
    if (CNavigatorTreeDlg* other = m_host ? m_host->OtherNavigator() : nullptr)
        other->GetTreeCtrl()->viewport()->update();
}

// Clears the record only if it points to this very connection, so closing one data source does not
// disturb a selection that belongs to another.
void CNavigatorTreeDlg::ClearSelectionConnectionIf(KQConnection* connection)
{
    if (m_host && connection && m_host->Selection().m_connection == connection)
        m_host->SetSelectionConnection(nullptr);
}
