// The navigator pane's context menus and its command frame: every command, from a menu, a key
// or the main window, runs through OnCommand and its handler table.

#include "controls/kqmenu.h"
#include "core/appcontext.h"
#include "controls/treectrlex.h"
#include "core/documents/workspace.h"
#include "dbaccess/conditions/conditionnode.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/data/datasourcecommands.h"
#include "navigator/customschemawizarddlg.h"
#include "navigator/navigatorhost.h"
#include "navigator/navigatorinternal.h"
#include "navigator/navigatortreedlg.h"
#include "navigator/navigatorvirtual.h"
#include "navigator/sqlconsoledlg.h"
#include "tools/brimlet.h"
#include "core/settings/settings.h"
#include "platform/wintypes.h"
#include "tools/imagelists.h"

#include <QHash>
#include <QPointer>

using namespace kqnav;

// ------------------------------------------------------------------------------------ menus

void CNavigatorTreeDlg::BuildContextMenus()
{
    // The icons of the entries are taken from this list by index in the loop below, so it is
    // filled before the first menu is made.
    KQCreateMenuImageList(m_menuImages);
    const QColor highlight = palette().color(QPalette::Highlight);
    // Makes an empty menu owned by the pane. The menu's own colours are read first and one field
    // is replaced, so its other colours stay as they were.
    auto make = [this, highlight] {
        auto* menu = new CKQMenu(this);
        CKQMenu::Colours colours = menu->GetColours();
        colours.highlight = highlight;
        menu->SetColours(colours);
        return menu;
    };
    // Built in this order: the Compare submenu before the menus that take it, the data source
    // options before the data source menu that shows their actions too.
    static const int order[] = {KQ_NAVMENU_WORKSPACE,     KQ_NAVMENU_COMPARE,
                                KQ_NAVMENU_DATASOURCES,   KQ_NAVMENU_DATASOURCE_OPTIONS,
                                KQ_NAVMENU_DATASOURCE,    KQ_NAVMENU_SCHEMA,
                                KQ_NAVMENU_TABLES,        KQ_NAVMENU_TABLE,
                                KQ_NAVMENU_VIEW,          KQ_NAVMENU_FIELD,
                                KQ_NAVMENU_PROCEDURE,     KQ_NAVMENU_VIEWS,
                                KQ_NAVMENU_PROCEDURES,    KQ_NAVMENU_VIRTUALTABLES,
                                KQ_NAVMENU_VIRTUALTABLE};
    // The array m_menus is filled by the KQ_NAVMENU_ value, not by the position in the order
    // array. The build order can therefore change without moving a menu, as long as a menu that
    // others take is stored before they are built.
    for (int index : order) {
        CKQMenu* menu = make();
        menu->setObjectName(QStringLiteral("NavigatorMenu%1").arg(index));
        for (const KQNavMenuEntry& e : KQNavMenuEntries(index)) {
            CKQMenuItem item;
            item.commandId = e.id;
            item.text = e.text;
            // A negative icon index means the entry has no picture; the item then keeps an empty
            // icon.
            if (e.icon >= 0)
                item.icon = m_menuImages.Icon(e.icon);
            switch (e.kind) {
            case KQNavMenuEntry::Separator:
                menu->AppendItem(kq::MF_SEPARATOR, item);
                break;
            case KQNavMenuEntry::ComparePopup:
                // The very menu object stored for Compare is passed on, not a second one built
                // from the same entries. OnRClick relies on this: it lets the host enable the
                // items of that one menu before any menu opens.
                menu->AppendSharedPopup(kq::MF_POPUP, m_menus[KQ_NAVMENU_COMPARE], item);
                break;
            case KQNavMenuEntry::OptionItem:
                // The action itself is added, so both menus show the same object and a check or
                // enable made through either appears in both. An id the options menu does not hold
                // adds nothing here.
                if (QAction* shared = m_menus[KQ_NAVMENU_DATASOURCE_OPTIONS]->FindAction(e.id))
                    menu->addAction(shared);
                break;
            case KQNavMenuEntry::Item:
                menu->AppendItem((e.checked ? kq::MF_CHECKED : 0u) |
                                     (e.greyed ? kq::MF_GRAYED : 0u),
                                 item);
                break;
            }
        }
        // Stored at the end of each round, which is what makes the finished menu available to the
        // ComparePopup and OptionItem entries of later rounds.
        m_menus[static_cast<std::size_t>(index)] = menu;
    }
}

CKQMenu* CNavigatorTreeDlg::GetContextMenu(int menu) const
{
    // An index outside 0 to KQ_NAVMENU_COUNT - 1 gives null. OnRClick depends on this: when the
    // computed states name no menu, it opens nothing.
    if (menu < 0 || menu >= KQ_NAVMENU_COUNT)
        return nullptr;
    return m_menus[static_cast<std::size_t>(menu)];
}

// Opens the context menu for the item under the pointer, or for the selected item when the point
// is null. The facts about the item go into a context, KQNavComputeMenuStates turns them into a
// menu with its enabled and checked ids, and the chosen command runs through OnCommand after the
// menu has closed.
void CNavigatorTreeDlg::OnRClick(const QPoint* viewportPoint)
{
    KQTreeModel* model = GetTreeModel();
    KQTreeItem* item = nullptr;
    if (viewportPoint) {
        // The item under the pointer becomes the selected one (none: no selection).
        item = m_tree->HitTest(*viewportPoint);
        // The selection changes before anything is read from the host below, because the host's
        // selection supplies the active connection. A click on empty space clears the selection
        // and then ends at the null test.
        m_tree->SelectItem(item);
    } else {
        item = m_tree->GetSelectedItem();
    }
    if (!item)
        return;
    KQTreeItem* parent = m_tree->GetParentItem(item);
    const int kind = KQTreeGetItemKind(model, item);

    KQNavMenuContext context;
    context.kind = kind;
    context.parentKind = KQTreeGetItemKind(model, parent);
    context.sortMode = KQTreeGetSortMode(model, item);
    const KQConnection* active = m_host ? m_host->Selection().m_connection : nullptr;
    // Type 0 stands for a selection without a connection, or a pane without a host.
    context.dbmsType = active ? active->m_dbType : 0;
    KQConditionNode* clipboard = m_host ? m_host->SettingsClipboard() : nullptr;
    context.clipboardFilled = clipboard && clipboard->m_first != 0;
    if (kind == KQ_OBJ_DSN || kind == KQ_OBJ_DSN_FLAGGED) {
        const QString name = m_tree->GetItemName(item);
        const KQConnection* connection = FindConnection(name);
        context.connected = connection != nullptr;
        // The settings are kept under the data source name, while the tree shows a label that may
        // differ from it. An open connection knows the real name; without one the label is taken
        // as the name.
        context.usageFlags = KQGetConSettingInt(connection ? connection->m_dataSourceName : name,
                                                kqcon::kUsageFlags, kqcon::kDefaultUsageFlags, 0);
    }
    context.dataSource = m_menuStates;
    // Lets the state computation ask whether a command has a handler at the moment the menu opens,
    // so handlers set or removed later are seen without rebuilding the menus.
    context.hasHandler = [this](int id) { return CanExecute(id); };
    const KQNavMenuStates states = KQNavComputeMenuStates(context);
    CKQMenu* menu = GetContextMenu(states.menu);
    if (!menu)
        return;
    // The Compare popup is not covered by the computed states alone: its items depend on the host,
    // which sets them here for each opening.
    if (m_host)
        m_host->EnableComparePopupItems(m_menus[KQ_NAVMENU_COMPARE]);
    // The menus live as long as the pane and are reused, so the states are applied again before
    // every opening. An id that the two lists leave out keeps the state it had from the last time.
    for (const auto& [id, on] : states.enabled)
        menu->EnableItem(id, on);
    for (const auto& [id, on] : states.checked)
        menu->CheckItem(id, on);

    // Left of the item's text plus the menu's offset, 3 pixels below it.
    const QRect text = m_tree->GetItemTextRect(item);
    const QPoint at = m_tree->viewport()->mapToGlobal(
        QPoint(text.left() + KQNavMenuOffsetX(states.menu), text.bottom() + KQ_NAVMENU_OFFSET_Y));
    // A checkable item comes back from the menu already flipped: the handler decides by the
    // mark the user saw.
    std::map<int, bool> marks;
    // The marks are read after the states were applied and before the menu opens, so they are
    // exactly what the user sees. Items that cannot be checked are left out of the map.
    for (int id : KQNavMenuIds(states.menu))
        if (QAction* a = menu->FindAction(id); a && a->isCheckable())
            marks[id] = a->isChecked();
    const int chosen = menu->TrackPopup(at, kq::TPM_RETURNCMD);
    // With TPM_RETURNCMD the menu answers the chosen id instead of sending it; 0 means it was
    // closed without a choice.
    if (chosen == 0)
        return;
    // For example, an item shown checked comes back unchecked; it is set to checked again here,
    // before OnCommand runs. The mark that results from the command is computed at the next
    // opening.
    if (const auto mark = marks.find(chosen); mark != marks.end())
        if (QAction* a = menu->FindAction(chosen))
            a->setChecked(mark->second);
    OnCommand(chosen, 0);
}

// --------------------------------------------------------------------------------- commands

void CNavigatorTreeDlg::SetCommandHandler(int command, CommandHandler handler)
{
    // An empty handler removes the entry, after which CanExecute answers false and OnCommand
    // answers 0 for that id. Setting a handler twice keeps the later one.
    if (handler)
        m_handlers[command] = std::move(handler);
    else
        m_handlers.erase(command);
}

bool CNavigatorTreeDlg::CanExecute(int command) const
{
    // Tells only that a handler is registered. It does not look at the selection, so a command can
    // be executable here and still do nothing for the present item.
    return m_handlers.count(command) != 0;
}

// Runs the handler of a command and then a common end that tells the host the selection's kind,
// refreshes the command states and recolours the selected item. The common end runs for an unknown
// command too. Handlers report back through the Command they are given: what they leave in its
// kind goes to the host. The answer is 1 when a handler was found, else 0.
int CNavigatorTreeDlg::OnCommand(int command, qintptr lParam)
{
    KQTreeModel* model = GetTreeModel();
    CommandWaitCursor wait;
    Command c;
    c.id = command;
    c.lParam = lParam;
    c.item = m_tree->GetSelectedItem();
    // The host's selection is asked first; the kind of the tree item is used only in a pane
    // without a host.
    c.kind = m_host ? m_host->Selection().GetKind() : KQTreeGetItemKind(model, c.item);
    c.recolour = 1;

    const auto found = m_handlers.find(command);
    const bool known = found != m_handlers.end();
    if (known) {
        if (!KQNavCommandRecolours(command))
            c.recolour = 0;
        // The former value is put back after the handler, so a command started from within another
        // one does not clear the outer command's flag.
        const bool wasIn = m_inCommand;
        m_inCommand = c.item != nullptr;
        m_selectionRemoved = false;
        // A copy: a handler may replace its own entry.
        CommandHandler handler = found->second;
        // A handler can open dialogs or close things, and the pane itself may be gone when it
        // returns. No member may be touched then, so the common end is skipped and the command
        // still counts as handled.
        QPointer<CNavigatorTreeDlg> self = this;
        handler(c);
        if (!self)
            return 1;
        m_inCommand = wasIn;
        // The kind read at the start no longer fits once the selected item was removed. With no
        // selection left the kind becomes 0; a newly selected item below the root gives its own
        // kind; a top-level item leaves the kind as the handler set it.
        if (m_selectionRemoved) {
            KQTreeItem* now = m_tree->GetSelectedItem();
            if (!now)
                c.kind = 0;
            else if (m_tree->GetParentItem(now))
                c.kind = KQTreeGetItemKind(model, now);
        }
        m_selectionRemoved = false;
    }

    // The common end.
    if (m_host)
        m_host->SetSelectionKind(c.kind);
    RefreshCommandStates();
    // The selected item is asked for again instead of using the one in the Command, which the
    // handler may have deleted or moved away from.
    if (c.recolour == 1)
        if (KQTreeItem* selected = m_tree->GetSelectedItem())
            m_tree->UpdateItemColors(selected);
    return known ? 1 : 0;
}

void CNavigatorTreeDlg::RunStateCommand(Command& c)
{
    // Without a host the command writes its selection fields into this local object, which is
    // dropped at the end; the changes to the tree remain.
    KQTableInfo scratch;
    KQTableInfo* selection = m_host ? &m_host->SelectionFields() : &scratch;
    const KQNavStateResult r = KQNavRunStateCommand(c.id, GetTreeModel(), c.item, selection);
    if (!r.ran)
        return;
    // A negative kind or enabled value means the command did not change it, and a sort mode of 0
    // or less means it was no sort command. Each is passed on only when it was set.
    if (r.kind >= 0)
        c.kind = r.kind;
    if (r.enabled >= 0 && m_host)
        m_host->SetSelectionEnabled(r.enabled);
    if (r.sortMode > 0) {
        // The two sort items exclude each other: mode 1 checks "by position" and clears "by name",
        // mode 2 does the reverse. The menu is used without a null test, so BuildContextMenus must
        // have run before a sort command does.
        CKQMenu* table = m_menus[KQ_NAVMENU_TABLE];
        table->CheckItem(KQ_NAV_SORT_BY_POSITION, r.sortMode == 1);
        table->CheckItem(KQ_NAV_SORT_BY_NAME, r.sortMode == 2);
        if (m_host)
            m_host->SetSelectionSortMode(r.sortMode);
    }
}

// Passes a command on to the host, which does the work. In a pane without a host nothing happens,
// though OnCommand still answers 1 because a handler is registered.
void CNavigatorTreeDlg::HandOver(int command)
{
    if (!m_host)
        return;
    switch (command) {
    case KQ_NAV_NEW_WORKSPACE:
        m_host->OnNewWorkspace();
        break;
    case KQ_NAV_OPEN_WORKSPACE:
        m_host->OnOpenWorkspace();
        break;
    case KQ_NAV_SAVE_WORKSPACE:
        m_host->SaveWorkspace();
        break;
    case KQ_NAV_CLOSE_WORKSPACE:
        m_host->CloseWorkspace();
        break;
    case 32787:
        m_host->OnCompareColumns();
        break;
    case 32789:
        m_host->OnCompareStructure();
        break;
    case 32790:
        m_host->OnComparePrimaryKeys();
        break;
    case 32791:
        m_host->OnCompareIndexes();
        break;
    case 32801:
        m_host->OnCompareData();
        break;
    case 32803:
        m_host->OnCompareSql();
        break;
    case 32809:
        m_host->OnBatchComparisonWizard();
        break;
    case 32921:
        m_host->OnCompareForeignKeys();
        break;
    case 32938:
        m_host->OnCompareStoreProcedures();
        break;
    // RegisterCommands sends every id of KQNavCompareIds here. An id added to that list needs a
    // case above, else its menu item does nothing.
    default:
        break;
    }
}

// The data source a data source option works on: the selected data source item, plain or with
// the flagged image; "" for any other item.
QString CNavigatorTreeDlg::OptionDataSource(KQTreeItem* item) const
{
    const int kind = KQTreeGetItemKind(GetTreeModel(), item);
    if (kind != KQ_OBJ_DSN && kind != KQ_OBJ_DSN_FLAGGED)
        return QString();
    const QString name = m_tree->GetItemName(item);
    const KQConnection* connection = FindConnection(name);
    // The callers use the result as a settings key, so the open connection's data source name goes
    // before the label. They take an empty result as "not a data source" and stop.
    return connection ? connection->m_dataSourceName : name;
}

void CNavigatorTreeDlg::SwitchSchemaMode(Command& c)
{
    const QString dataSource = OptionDataSource(c.item);
    if (dataSource.isEmpty())
        return;
    const int flags =
        KQGetConSettingInt(dataSource, kqcon::kUsageFlags, kqcon::kDefaultUsageFlags, 0);
    // The menu's mark is the stored bit (the menu states are computed from it).
    const int bit = c.id == KQ_NAV_ALL_SCHEMAS ? kqcon::kAllSchemasBit : kqcon::kCustomSchemaBit;
    // The last argument says whether the chosen mode is on now. It comes from the stored flags and
    // not from a menu action, so the command works alike from a menu, a key or the main window.
    const int now = KQNavSchemaModeFlags(flags, c.id, (flags & bit) != 0);
    KQSetConSettingInt(dataSource, kqcon::kUsageFlags, now);
}

void CNavigatorTreeDlg::HideConnection(Command& c)
{
    const QString dataSource = OptionDataSource(c.item);
    if (dataSource.isEmpty())
        return;
    KQTreeItem* item = c.item;
    // Two names are needed from here on: the label finds the connection of this pane, the data
    // source name is the key of the setting and the first thing looked for in the other pane.
    const QString label = m_tree->GetItemName(item);
    KQConnection* connection = FindConnection(label);
    CNavigatorTreeDlg* other = m_host ? m_host->OtherNavigator() : nullptr;
    KQTreeItem* otherItem = nullptr;
    KQConnection* otherConnection = nullptr;
    if (other) {
        const KQTreeModel* otherModel = other->GetTreeModel();
        KQTreeItem* sources = KQTreeFindChildByText(
            otherModel, other->GetTreeCtrl()->GetRootItem(), kDataSources);
        // The other pane may list the same data source under its data source name or under the
        // label used here, so both are tried in that order.
        otherItem = KQTreeFindChildByText(otherModel, sources, dataSource);
        if (!otherItem)
            otherItem = KQTreeFindChildByText(otherModel, sources, label);
        // Connections are found by the label of their own pane, so the other pane is asked with
        // the text of its own item.
        if (otherItem)
            otherConnection = other->FindConnection(other->GetTreeCtrl()->GetItemName(otherItem));
    }
    // Hiding closes both sides' connections of the data source: their panes may refuse.
    if (!QueryReleaseConnection(connection) ||
        (other && !other->QueryReleaseConnection(otherConnection)))
        return;
    // Both panes have agreed by now; a refusal by either has returned before anything was changed.
    // The kind is passed as a copy, so that it reaches the Command only when the item still exists
    // afterwards.
    int kind = c.kind;
    ToggleHideConnection(dataSource, &item, other, &otherItem, &kind, connection,
                         otherConnection);
    // A deleted item has left the selection to the common end.
    if (item)
        c.kind = kind;
}

bool CNavigatorTreeDlg::QueryReleaseConnection(KQConnection* connection) const
{
    // No connection means nothing to release, so callers may pass the result of FindConnection
    // without testing it.
    if (!connection)
        return true;
    // The callback is optional. When it refuses, the question about an open transaction is not
    // asked any more.
    if (m_queryRelease && !m_queryRelease(connection))
        return false;
    return CSqlConsoleDlg::QueryDiscardTransaction(
        connection, m_host ? static_cast<QObject*>(m_host->MessageOwner())
                           : static_cast<QObject*>(const_cast<CNavigatorTreeDlg*>(this)));
}

bool CNavigatorTreeDlg::QueryReleaseAllConnections() const
{
    // Stops at the first refusal, so the connections after it are not asked. A pane without
    // connections answers true.
    for (const auto& entry : m_connections)
        if (!QueryReleaseConnection(entry.second.get()))
            return false;
    return true;
}

// The "Data Sources" item of the pane: from the caret, the first one below the root when the
// root is selected, else the nearest one at or above the caret; without a caret (or when the
// caret gives none) the root's "Data Sources" child, so that a pane without a selection is not
// left with a removed data source.
KQTreeItem* CNavigatorTreeDlg::DataSourcesItem() const
{
    const KQTreeModel* model = GetTreeModel();
    KQTreeItem* caret = m_tree->GetSelectedItem();
    const int kind = m_host ? m_host->Selection().GetKind() : KQTreeGetItemKind(model, caret);
    KQTreeItem* found = kind == KQ_OBJ_ROOT
                            ? KQTreeFindDescendantOfKind(model, caret, KQ_OBJ_DATASOURCES)
                            : KQTreeFindAncestorOfKind(model, caret, KQ_OBJ_DATASOURCES);
    if (!found)
        found = KQTreeFindChildByText(model, m_tree->GetRootItem(), kDataSources);
    // May still be null when the tree has no such item; DeleteDataSource and AddDataSources both
    // test for it.
    return found;
}

// Removes the selected data source from the workspace and from both panes. Every pane is asked
// first, then the workspace entry goes, and only then are connections closed and items deleted, so
// each early return leaves the trees and connections in place.
void CNavigatorTreeDlg::DeleteDataSource(Command& c)
{
    KQWorkspace* workspace = m_host ? m_host->CurrentWorkspace() : nullptr;
    if (!c.item || !workspace)
        return;
    const QString label = m_tree->GetItemName(c.item);
    KQConnection* connection = FindConnection(label);
    // Kept as a string of its own, because the connection is closed further down and the other
    // pane is still searched by this name afterwards.
    const QString dataSource = connection ? connection->m_dataSourceName : label;
    if (dataSource.isEmpty())
        return;
    if (!QueryReleaseConnection(connection))
        return;
    if (CNavigatorTreeDlg* other = m_host->OtherNavigator(); other && other != this) {
        // All connections of the other pane are compared by data source name, since its labels
        // need not match the one selected here.
        for (const auto& entry : other->Connections())
            if (entry.second->m_dataSourceName == dataSource &&
                !other->QueryReleaseConnection(entry.second.get()))
                return;
    }
    if (VYM_RemoveDSNFromWorkSpace(workspace, dataSource.toUtf8().constData()) != 1)
        return;
    // The connection is closed while its item still exists, because CloseConnection is given the
    // item.
    if (connection)
        CloseConnection(label, c.item, 0);
    m_tree->DeleteItem(c.item);
    // The item is gone, so the pointer is cleared for whatever uses the Command next.
    c.item = nullptr;

    CNavigatorTreeDlg* other = m_host->OtherNavigator();
    if (!other || other == this)
        return;
    CTreeCtrlEx* otherTree = other->GetTreeCtrl();
    KQTreeItem* sources = other->DataSourcesItem();
    for (KQTreeItem* child = sources ? otherTree->GetChildItem(sources) : nullptr; child;
         child = otherTree->GetNextSiblingItem(child)) {
        const QString text = otherTree->GetItemName(child);
        const KQConnection* open = other->FindConnection(text);
        if ((open ? open->m_dataSourceName : text) != dataSource)
            continue;
        if (open)
            other->CloseConnection(text, child, 0);
        otherTree->DeleteItem(child);
        // The loop must end here: its step would ask for the next sibling of the child just
        // deleted.
        break;
    }
}

void CNavigatorTreeDlg::AddDataSources(Command& c)
{
    KQWorkspace* workspace = m_host ? m_host->CurrentWorkspace() : nullptr;
    QStringList chosen;
    if (!workspace || VYM_AddDSNToWorkSpaceList(workspace, &chosen) != 1)
        return;
    // A data source the user chose is shown again when it was hidden: choosing it is asking
    // for it.
    for (const QString& name : chosen) {
        // This runs before the trees are filled, because the picture of a new item is computed
        // from the stored flags. Only the hidden bit is cleared; the other bits are written back
        // as they were.
        const int flags =
            KQGetConSettingInt(name, kqcon::kUsageFlags, kqcon::kDefaultUsageFlags, 0);
        if (flags & kqcon::kHiddenBit)
            KQSetConSettingInt(name, kqcon::kUsageFlags, flags & ~kqcon::kHiddenBit);
    }
    QStringList names;
    // All names of the workspace are fetched, not just the chosen ones, so a pane that lacks an
    // older entry gets it as well.
    workspace->GetConnectionNames(&names);
    const bool showHidden = (KQGetSettingInt(kViewSection, kViewKey, 0, 0) & kShowHiddenBit) != 0;
    CNavigatorTreeDlg* other = m_host->OtherNavigator();
    if (other == this)
        other = nullptr;

    // Appends every workspace name the pane does not list yet (by its data source name), with
    // the hidden rule of the workspace tree; a chosen one listed with the hidden picture gets
    // the plain one. Answers the item of the first chosen data source.
    auto addTo = [&names, &chosen, showHidden](CNavigatorTreeDlg* pane) -> KQTreeItem* {
        KQTreeItem* sources = pane->DataSourcesItem();
        if (!sources)
            return nullptr;
        CTreeCtrlEx* tree = pane->GetTreeCtrl();
        // Maps data source names to items. An open connection shown under another label is entered
        // by its real name and is therefore not inserted a second time.
        QHash<QString, KQTreeItem*> listed;
        for (KQTreeItem* child = tree->GetChildItem(sources); child;
             child = tree->GetNextSiblingItem(child)) {
            const QString text = tree->GetItemName(child);
            const KQConnection* open = pane->FindConnection(text);
            listed.insert(open ? open->m_dataSourceName : text, child);
        }
        for (const QString& name : names) {
            if (KQTreeItem* item = listed.value(name)) {
                if (chosen.contains(name) && tree->GetItemImage(item) == KQ_IMG_DSN_FLAGGED)
                    tree->SetItemImage(item, KQ_IMG_DSN, KQ_IMG_DSN);
                continue;
            }
            const int image = KQNavDataSourceImage(
                KQGetConSettingInt(name, kqcon::kUsageFlags, kqcon::kDefaultUsageFlags, 0),
                showHidden);
            KQTreeItem* added = nullptr;
            // A negative picture means the data source is hidden and hidden ones are not shown; no
            // item is made and a null is noted for the name.
            if (image >= 0)
                added = KQTreeInsertItem(pane->GetTreeModel(), name, KQ_TREE_DATA_OFFSET, image,
                                         image, sources, kq::TVI_LAST);
            listed.insert(name, added);
        }
        return chosen.isEmpty() ? nullptr : listed.value(chosen.first());
    };
    KQTreeItem* first = addTo(this);
    if (other)
        addTo(other);
    // The first data source chosen is the one the user works on next.
    if (first) {
        m_tree->SelectItem(first);
        m_tree->EnsureVisible(first);
        // The Command takes over the new item and its kind, so the common end of OnCommand reports
        // the new selection to the host and not the item the command started from.
        c.item = first;
        c.kind = KQTreeGetItemKind(GetTreeModel(), first);
    }
}

void CNavigatorTreeDlg::RegisterCommands()
{
    for (int id : {7002, 7003, 7004, 7005, 7006, 7007, 7011, 7012, 8001, 8002, 8003, 9001,
                   9002, 9004, 9005, 9008, 9009, 9018, 9019, 9021, 9022})
        SetCommandHandler(id, [this](Command& c) { RunStateCommand(c); });

    // Connect: the Enter key's handling once this command has ended.
    SetCommandHandler(KQ_NAV_CONNECT, [this](Command&) {
        // The call is posted to the event loop, so OnCommand finishes its common end before
        // OnEnterKey starts. The pane may be destroyed in between, which the guarded pointer
        // detects.
        QPointer<CNavigatorTreeDlg> self = this;
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->OnEnterKey();
            },
            Qt::QueuedConnection);
    });
    // Disconnect: the data source of the selected item (itself, or the data source it lies in).
    SetCommandHandler(KQ_NAV_DISCONNECT, [this](Command& c) {
        // An item outside any data source gives null, and the command does nothing.
        if (KQTreeItem* dsn = KQNavDataSourceItem(GetTreeModel(), c.item)) {
            const QString label = m_tree->GetItemName(dsn);
            if (QueryReleaseConnection(FindConnection(label)))
                CloseConnection(label, dsn, 0);
        }
    });
    for (int id : {KQ_NAV_ALL_SCHEMAS, KQ_NAV_CUSTOM_SCHEMA})
        SetCommandHandler(id, [this](Command& c) { SwitchSchemaMode(c); });
    SetCommandHandler(KQ_NAV_HIDE_CONNECTION, [this](Command& c) { HideConnection(c); });
    // Custom Schema Wizard: on the data source the selected item lies in (the main window's
    // Tools > Custom Schema Wizard arrives here too).
    SetCommandHandler(KQ_NAV_CUSTOM_SCHEMA_WIZARD, [this](Command& c) {
        // A pane without a host falls back to the application's current workspace; without either
        // the wizard does not open.
        KQWorkspace* workspace = m_host ? m_host->CurrentWorkspace() : KQCurrentWorkspace();
        if (!c.item || !workspace)
            return;
        const QString name =
            KQTreeGetDataSourceName(GetTreeModel(), c.item, KQTreeGetItemKind(GetTreeModel(), c.item));
        const KQConnection* connection = FindConnection(name);
        const QString dataSource = connection ? connection->m_dataSourceName : name;
        if (dataSource.isEmpty())
            return;
        KQRunCustomSchemaWizard(nullptr, dataSource, workspace);
    });
    // The connection properties dialog's "Custom Schema Wizard" button: the wizard over that
    // dialog with the open workspace.
    SetCustomSchemaWizard([this](QWidget* owner, const QString& dataSource) {
        KQRunCustomSchemaWizard(owner, dataSource,
                                m_host ? m_host->CurrentWorkspace() : KQCurrentWorkspace());
    });
    SetCommandHandler(KQ_NAV_ADD_DATA_SOURCE, [this](Command& c) { AddDataSources(c); });
    SetCommandHandler(KQ_NAV_DELETE_DATA_SOURCE, [this](Command& c) { DeleteDataSource(c); });
    SetCommandHandler(KQ_NAV_PROPERTIES, [this](Command& c) { ShowConnectionProperties(c); });
    // One function serves all these ids, since it reads the id from the Command when it runs.
    for (int id : {KQ_NAV_NEW_WORKSPACE, KQ_NAV_OPEN_WORKSPACE, KQ_NAV_SAVE_WORKSPACE,
                   KQ_NAV_CLOSE_WORKSPACE})
        SetCommandHandler(id, [this](Command& c) { HandOver(c.id); });
    for (int id : KQNavCompareIds())
        SetCommandHandler(id, [this](Command& c) { HandOver(c.id); });

    // The results of these two are dropped: OnCommand answers 1 whether the backup or restore ran,
    // was cancelled or failed.
    SetCommandHandler(KQ_NAV_DATA_BACKUP, [this](Command&) { DataBackup(); });
    SetCommandHandler(KQ_NAV_DATA_RESTORE, [this](Command&) { DataRestore(); });
    // The argument tells the wizard apart: 0 for a new virtual table, 1 for editing the selected
    // one.
    SetCommandHandler(KQ_NAV_NEW_VIRTUAL_TABLE, [this](Command&) { RunVirtualTableWizard(0); });
    SetCommandHandler(KQ_NAV_EDIT_VIRTUAL_TABLE, [this](Command&) { RunVirtualTableWizard(1); });
    SetCommandHandler(KQ_NAV_REFRESH_VIRTUAL_TABLES,
                      [this](Command&) { RefreshVirtualTables(); });
    // Comes last, so a handler set there for an id used above would replace the one registered
    // here.
    RegisterObjectCommands();
}
