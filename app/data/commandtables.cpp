/*
 * Describes the main window's menus, toolbars, tooltips and Go to tabs as constant tables, with
 * small lookups that scan them by menu number or command id. The rows of all menus sit in one flat
 * list built on first use; KQMenuEntries filters it, and KQMenuTitle searches it for the row that
 * opens a sub-menu. A drop-down button's table row names both the menu to open and the setting
 * whose bits KQDropDownItemBit gives to that menu's items. Nothing here changes after it is built,
 * so the calls need no order. A command id without a row gives an empty string, null, 0 or -1.
 */
#include "app/data/commandtables.h"

#include "core/options/comparisonoptions.h"

#include <utility>

namespace {

// Same value as the default of KQMenuEntry::icon, so an item built without a picture equals one
// that left the field alone.
constexpr int kNone = -1;

// The entry keeps the text pointer and not a copy, so pass a string literal or something else that
// lives as long as the table. popup stays -1, which is how IsPopup tells an item from a sub-menu.
KQMenuEntry item(int menu, int id, const char* text, int icon = kNone, bool checked = false)
{
    KQMenuEntry e;
    e.menu = menu;
    e.id = id;
    e.text = text;
    e.icon = icon;
    e.checked = checked;
    return e;
}

// Leaving text null is what makes the entry a separator: IsSeparator tests nothing else.
KQMenuEntry separator(int menu)
{
    KQMenuEntry e;
    e.menu = menu;
    return e;
}

// The id stays 0 because opening a sub-menu is no command. menu is the parent that shows the entry
// and sub the menu it opens; KQMenuTitle finds a sub-menu's title through sub.
KQMenuEntry popup(int menu, int sub, const char* text)
{
    KQMenuEntry e;
    e.menu = menu;
    e.text = text;
    e.popup = sub;
    return e;
}

// The lambda runs once, on the first call, and every later call returns the same list. Callers may
// therefore keep references into it.
const QList<KQMenuEntry>& allEntries()
{
    static const QList<KQMenuEntry> entries = [] {
        constexpr int F = KQ_MENU_FILE;
        constexpr int V = KQ_MENU_VIEW;
        constexpr int VT = KQ_MENU_TOOLBARS;
        constexpr int C = KQ_MENU_COMPARE;
        constexpr int CT = KQ_MENU_COMPARE_TABLE;
        constexpr int SY = KQ_MENU_SYNCHRONIZE;
        constexpr int S = KQ_MENU_SCRIPT;
        constexpr int ST = KQ_MENU_SCRIPT_TABLE;
        constexpr int T = KQ_MENU_TOOLS;
        constexpr int H = KQ_MENU_HELP;
        constexpr int D12 = KQ_MENU_DROPDOWN_PACKAGE;
        constexpr int D13 = KQ_MENU_DROPDOWN_MASK;
        constexpr int D14 = KQ_MENU_DROPDOWN_FOREIGN_KEY;
        constexpr int MI = KQ_MENU_MIGRATION;
        // Order counts just among rows of the same menu, because the filter keeps their relative
        // order; rows of different menus may be mixed. A sub-menu needs two things here: a popup
        // row in its parent and item rows under its own number, as with KQ_MENU_COMPARE_TABLE in C
        // and the CT rows. A new check item for D12, D13 or D14 also needs a bit in
        // KQDropDownItemBit, which otherwise returns 0 for it.
        return QList<KQMenuEntry>{
            item(F, 32943, "Open...", 49),
            separator(F),
            item(F, 32944, "New Workspace"),
            item(F, 32945, "Open Workspace..."),
            item(F, 32947, "Save Workspace"),
            item(F, 32949, "Close Workspace"),
            separator(F),
            item(F, 32951, "Add Data Source", 4),
            item(F, 32952, "Delete Data Source", 48),
            separator(F),
            item(F, 32953, "Connect Data Source"),
            item(F, 32954, "Disconnect Data Source"),
            separator(F),
            item(F, 32960, "Data Source Properties", 52),
            separator(F),
            popup(F, KQ_MENU_RECENT, "Recent Workspaces"),
            separator(F),
            item(F, 32891, "Exit"),

            item(V, 32792, "Show Left  Pane", kNone, true),
            item(V, 32793, "Show Right Pane", kNone, true),
            separator(V),
            item(V, 32828, "Data Source Tree"),
            item(V, 32823, "Table/View Data"),
            item(V, 32829, "Table/View Structure"),
            item(V, 32825, "Indexes"),
            item(V, 32824, "Primary Keys"),
            item(V, 32919, "Foreign Keys"),
            item(V, 32826, "SQL"),
            separator(V),
            popup(V, KQ_MENU_TOOLBARS, "Toolbars"),
            separator(V),
            item(V, 32813, "Grid   Lines", kNone, true),
            item(V, 32970, "Hidden Data Sources", kNone, true),
            item(VT, 59392, "Navigation", kNone, true),
            item(VT, 32895, "Comparison", kNone, true),
            item(VT, 32961, "Synchronization", kNone, true),
            item(VT, 32896, "Scripting", kNone, true),

            item(C, 32787, "Columns Properties", 22),
            popup(C, KQ_MENU_COMPARE_TABLE, "Table/View"),
            item(C, 32938, "Store Procedures", 54),
            item(C, 32803, "SQL Queryes Results", 28),
            separator(C),
            item(C, 32809, "Package Compare Wizard", 29),
            item(CT, 32789, "Table/View Structures", 23),
            item(CT, 32801, "Data", 24),
            item(CT, 32790, "Primary Keys", 25),
            item(CT, 32791, "Indexes", 26),
            item(CT, 32921, "Foreign Keys", 27),

            item(SY, 32962, "Table/View Data"),
            separator(SY),
            item(SY, 32964, "Synchronization Wizard"),
            separator(SY),
            popup(SY, KQ_MENU_MIGRATION, "Migration"),
            item(MI, 32904, "Migrate the Table Structure"),
            item(MI, 32905, "Migrate the Table Data"),
            item(MI, 32906, "Migrate the Table (structure and data)"),
            item(MI, 32965, "Migrate Store Procedure"),
            item(MI, 32907, "Migration Wizard"),
            separator(MI),
            item(MI, 32917, "Migration Options..."),

            popup(S, KQ_MENU_SCRIPT_TABLE, "Table"),
            item(S, 32893, "Table Group", 40),
            separator(S),
            item(S, 32966, "Data Backup"),
            item(S, 32967, "Data Restore"),
            separator(S),
            item(S, 32855, "Load From File"),
            item(S, 32853, "Save To File"),
            item(ST, 32849, "Table Structure", 35),
            item(ST, 32851, "Primary Key", 36),
            item(ST, 32852, "Indexes", 37),
            item(ST, 32923, "Foreign Key", 38),
            item(ST, 32857, "Aggregate Table Script", 39),

            item(T, 32799, "ODBC Data Source Administrator", 41),
            item(T, 6103, "Custom Schema Wizard"),
            item(T, 6300, "Virtual Table Wizard"),
            separator(T),
            item(T, 32804, "Comparison Options..."),
            item(T, 32812, "Application Options..."),

            item(H, 32805, "User Guide", 32),
            separator(H),
            item(H, 32968, "\"zoTremont\u00AE\" OnLine"),
            separator(H),
            item(H, 32806, "About"),

            item(D12, 9201, "Compare Structures ", kNone, true),
            item(D12, 9202, "Compare Primary keys ", kNone, true),
            item(D12, 9203, "Compare Indexes ", kNone, true),
            item(D12, 9204, "Compare Foreign keys ", kNone, true),
            item(D12, 9205, "Compare Data ", kNone, true),
            item(D13, 9301, "Case Sensitive", kNone, true),
            item(D13, 9302, "Identical", kNone, true),
            item(D13, 9303, "Different", kNone, true),
            item(D13, 9304, "Missed", kNone, true),
            item(D14, 9501, "Case Sensitive", kNone, true),
            item(D14, 9502, "Identical", kNone, true),
            item(D14, 9503, "Different", kNone, true),
            item(D14, 9504, "Missed", kNone, true),
            separator(D14),
            item(D14, 9505, "Update Rule", kNone, true),
            item(D14, 9506, "Delete  Rule", kNone, true),
        };
    }();
    return entries;
}

} // namespace

// Returns copies of the matching rows, whose text still points at the literals. A menu without
// rows, such as KQ_MENU_RECENT, gives an empty list.
QList<KQMenuEntry> KQMenuEntries(int menu)
{
    QList<KQMenuEntry> out;
    for (const KQMenuEntry& e : allEntries())
        if (e.menu == menu)
            out.append(e);
    return out;
}

// These seven menus are opened by no popup row in the table, so KQMenuTitle has to name them
// itself. A menu added here needs a case there too.
QList<int> KQMenuBarPopups()
{
    return {KQ_MENU_FILE,   KQ_MENU_VIEW,  KQ_MENU_COMPARE, KQ_MENU_SYNCHRONIZE,
            KQ_MENU_SCRIPT, KQ_MENU_TOOLS, KQ_MENU_HELP};
}

QString KQMenuTitle(int menu)
{
    // The bar menus are answered here; the default case goes on to the search below, where
    // KQ_MENU_MIGRATION, for example, meets the popup row of the Synchronize menu and yields
    // "Migration".
    switch (menu) {
    case KQ_MENU_FILE:
        return QStringLiteral("File");
    case KQ_MENU_VIEW:
        return QStringLiteral("View");
    case KQ_MENU_COMPARE:
        return QStringLiteral("Compare");
    case KQ_MENU_SYNCHRONIZE:
        return QStringLiteral("Synchronize");
    case KQ_MENU_SCRIPT:
        return QStringLiteral("Script");
    case KQ_MENU_TOOLS:
        return QStringLiteral("Tools");
    case KQ_MENU_HELP:
        return QStringLiteral("Help");
    default:
        break;
    }
    // A sub-menu is titled by the entry that opens it.
    for (const KQMenuEntry& e : allEntries())
        if (e.popup == menu)
            return e.Text();
    return {};
}

// The slot isn't checked here; KQGetRecentWorkspace does that before it asks for a name. Reading
// and writing the list both go through this name, so a changed spelling would leave the stored
// entries unread.
QString KQRecentWorkspaceValueName(int slot)
{
    return QStringLiteral("Recent Workspace %1").arg(slot);
}

// Six of the buttons open the same menu, so an item id such as 9302 doesn't say which setting it
// belongs to; that comes from the button that opened the menu. 32800 and 32802 also share one
// setting, so a change made under one shows under the other.
QList<KQDropDownButton> KQDropDownButtons()
{
    return {
        {32779, KQ_MENU_DROPDOWN_MASK, KQ_SETTING_FIELD_MASK},
        {32780, KQ_MENU_DROPDOWN_MASK, KQ_SETTING_PRIMARY_KEY_MASK},
        {32782, KQ_MENU_DROPDOWN_MASK, KQ_SETTING_STRUCTURE_MASK},
        {32783, KQ_MENU_DROPDOWN_MASK, KQ_SETTING_INDEX_MASK},
        {32800, KQ_MENU_DROPDOWN_MASK, KQ_SETTING_DATA_MASK},
        {32802, KQ_MENU_DROPDOWN_MASK, KQ_SETTING_DATA_MASK},
        {32807, KQ_MENU_DROPDOWN_PACKAGE, KQ_SETTING_PROFILE},
        {32920, KQ_MENU_DROPDOWN_FOREIGN_KEY, KQ_SETTING_FOREIGN_KEY_MASK},
    };
}

// The list is held in a static because the returned pointer leads into it: an entry of a temporary
// list from KQDropDownButtons would be gone when the function returns.
const KQDropDownButton* KQFindDropDownButton(int button)
{
    static const QList<KQDropDownButton> buttons = KQDropDownButtons();
    for (const KQDropDownButton& b : buttons)
        if (b.button == button)
            return &b;
    return nullptr;
}

// Items in a run take consecutive bits: 9203 gives 0x100000 << 2 = 0x400000, and 9304 gives 1 << 3
// = 0x8. The range tests keep each shift count between 0 and 4. 9301 to 9304 and 9501 to 9504
// yield the same four bits without a clash, since their menus belong to different settings.
std::uint32_t KQDropDownItemBit(int itemId)
{
    if (itemId >= 9201 && itemId <= 9205)
        return 0x100000u << (itemId - 9201);
    if (itemId >= 9301 && itemId <= 9304)
        return 0x1u << (itemId - 9301);
    if (itemId >= 9501 && itemId <= 9504)
        return 0x1u << (itemId - 9501);
    // The two rule items don't continue the run: the shift would give 9505 the bit 0x10, but its
    // bit is 0x200.
    if (itemId == 9505)
        return 0x200;
    if (itemId == 9506)
        return 0x400;
    return 0;
}

const KQToolBarDef& KQToolBar(int toolbar)
{
    // A row's position is its toolbar number, so the rows must stay in the order of the
    // KQ_TOOLBAR_* values. Button order matters as much, because it fixes the mask bits: the
    // script bar's default 49 is 1 + 16 + 32, bits 0, 4 and 5, which show 32849, 32857 and 32893.
    // Putting a button in the middle would shift the meaning of masks already stored; a default
    // with more bits than buttons, like 2047 for nine, does no harm.
    static const KQToolBarDef bars[KQ_TOOLBAR_COUNT] = {
        {"NavigationBar",
         "Navigation",
         0,
         KQ_VIEW_NAVIGATION_BAR,
         "Navigator ToolBar profile",
         2047,
         {5001, 5002, 32828, 32829, 32823, 32824, 32825, 32919, 32826}},
        {"ComparisonBar",
         "Comparison",
         1,
         KQ_VIEW_COMPARISON_BAR,
         "Comparison ToolBar profile",
         1023,
         {32779, 32782, 32800, 32780, 32783, 32920, 32802, 32937, 32807, 32916}},
        {"ScriptBar",
         "SQL Script",
         3,
         KQ_VIEW_SCRIPT_BAR,
         "SQL Script ToolBar profile",
         49,
         {32849, 32851, 32852, 32923, 32857, 32893}},
        {"SyncBar",
         "Synchronization",
         5,
         KQ_VIEW_SYNC_BAR,
         "Synchro ToolBar profile",
         15,
         {32962, 32964}},
    };
    // A number out of range gets the first toolbar, so the reference always names a real row.
    return bars[toolbar >= 0 && toolbar < KQ_TOOLBAR_COUNT ? toolbar : 0];
}

QString KQToolBarButtonCaption(int id)
{
    switch (id) {
    case 32779:
        return QStringLiteral("Columns");
    case 32782:
        return QStringLiteral("Structure");
    case 32780:
        return QStringLiteral("PK");
    case 32783:
        return QStringLiteral("Indexes");
    case 32920:
        return QStringLiteral("FK");
    case 32802:
        return QStringLiteral("SQL");
    case 32937:
        return QStringLiteral("Procedures");
    case 32807:
        return QStringLiteral("Package");
    case 32916:
        return QStringLiteral("XML");
    default:
        return {};
    }
}

// The navigation bar has no row of its own and appears just as a neighbour. The script bar docks
// beside the comparison bar, which itself docks beside the navigation bar.
QList<KQToolBarToggle> KQToolBarToggles()
{
    return {
        {KQ_CMD_TOOLBAR_COMPARISON, KQ_TOOLBAR_COMPARISON, KQ_TOOLBAR_NAVIGATION},
        {KQ_CMD_TOOLBAR_SYNCHRONIZATION, KQ_TOOLBAR_SYNC, KQ_TOOLBAR_NAVIGATION},
        {KQ_CMD_TOOLBAR_SCRIPTING, KQ_TOOLBAR_SCRIPT, KQ_TOOLBAR_COMPARISON},
    };
}

QString KQToolTipText(int id)
{
    static const std::pair<int, const char*> tips[] = {
        {5001, "View Left Side"},
        {5002, "View Right Side"},
        {32779, "Compare Columns Properties"},
        {32780, "Compare Table Primary Keys"},
        {32782, "Compare Table/View Structure"},
        {32783, "Compare Table Indexes"},
        {32800, "Compare Table/View Data"},
        {32802, "Compare Selected SQL "},
        {32807, "Batch Comparison Wizard Tables/Views/Store Procedures"},
        {32823, "Go to Table/View Data"},
        {32824, "Go to Table Primary Key"},
        {32825, "Go to Table Indexes"},
        {32826, "Go to SQL"},
        {32828, "Go to Data Sources Tree"},
        {32829, "Go to Table/View Structure"},
        {32849, "Create SQL Script of Table's Structure"},
        {32851, "Create SQL Script of Table's Primary Key"},
        {32852, "Create SQL Script of Table's Indexes"},
        {32857, "Create SQL Script of Table"},
        {32893, "Create SQL Script of Table Package"},
        {32904, "Migrate the Table Structure"},
        {32905, "Migrate the Table Data"},
        {32906, "Migrate the Table (structure and data)"},
        {32907, "Migration Wizard"},
        {32916, "Enable/Disable Save Comparison Report to XML File"},
        {32919, "Go to Table Foreign Key"},
        {32920, "Compare Table Foreign Keys"},
        {32923, "Create SQL Script of Table's Foreign Key"},
        {32937, "Compare Store Procedures "},
        {32951, "Add New Connection"},
        {32962, "Synchronize the Table Data"},
        {32964, "Synchronization Wizard"},
    };
    // The text is decoded before it is cut, so the limit counts UTF-16 units and can't split a
    // multi-byte UTF-8 sequence.
    for (const auto& [tipId, text] : tips)
        if (tipId == id)
            return QString::fromUtf8(text).left(79); // the tooltip's own buffer holds 79
    return {};
}

namespace {
// The Go to commands and their tabs.
const std::pair<int, int> kGoTo[] = {
    {KQ_CMD_GOTO_TREE, 0},         {KQ_CMD_GOTO_STRUCTURE, 1}, {KQ_CMD_GOTO_DATA, 2},
    {KQ_CMD_GOTO_PRIMARY_KEYS, 3}, {KQ_CMD_GOTO_INDEXES, 4},   {KQ_CMD_GOTO_FOREIGN_KEYS, 5},
    {KQ_CMD_GOTO_SQL, 7},
};
} // namespace

// The ids come in the order of kGoTo, which is also tab order. No command leads to tab 6: the
// numbers go from 5 to 7, the SQL tab.
QList<int> KQGoToCommands()
{
    QList<int> ids;
    for (const auto& [id, tab] : kGoTo)
        ids.append(id);
    return ids;
}

// Not found is -1 and not 0, because 0 is a real tab, the data source tree.
int KQGoToTab(int commandId)
{
    for (const auto& [id, tab] : kGoTo)
        if (id == commandId)
            return tab;
    return -1;
}
