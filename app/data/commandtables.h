#pragma once
// The main window's command surface as data: every menu with its items in order, the three
// drop-down menus of the comparison toolbar with the settings their check marks show, the four
// toolbars with their buttons, the tooltips, the view option word and the toolbar button
// profiles. The main window builds its menus and toolbars from these tables and nothing else.

#include "app/data/commandids.h"
#include "kqappdata_export.h"

#include <QList>
#include <QString>

#include <cstdint>

// One entry of a menu: an item, a separator or a sub-menu.
struct KQAPPDATA_EXPORT KQMenuEntry
{
    int menu = 0;               // KQ_MENU_* the entry belongs to
    int id = 0;                 // command id of an item; 0 for a separator or a sub-menu
    const char* text = nullptr; // UTF-8, blanks kept; null for a separator
    int icon = -1;              // index into the menu image list, -1 for none
    bool checked = false;       // appended with a check mark
    int popup = -1;             // the sub-menu (KQ_MENU_*) this entry opens, -1 otherwise

    bool IsSeparator() const { return text == nullptr; }
    bool IsPopup() const { return popup >= 0; }
    QString Text() const { return QString::fromUtf8(text); }
};

// The entries of one menu (KQ_MENU_FILE to KQ_MENU_DROPDOWN_FOREIGN_KEY) in order. The Recent
// Workspaces popup has no fixed entries (KQRecentWorkspaceValueName).
KQAPPDATA_EXPORT QList<KQMenuEntry> KQMenuEntries(int menu);
// The menus of the menu bar, left to right.
KQAPPDATA_EXPORT QList<int> KQMenuBarPopups();
// The title of a menu as its parent shows it ("File", "Recent Workspaces", ...); "" for the bar
// and the drop-downs.
KQAPPDATA_EXPORT QString KQMenuTitle(int menu);

// Registry Application value of a recent workspace slot (0 to 3): "Recent Workspace %d".
KQAPPDATA_EXPORT QString KQRecentWorkspaceValueName(int slot);

// A comparison toolbar button that opens a drop-down menu, and the setting (section
// ComparProperties) whose bits the menu's check marks show.
struct KQAPPDATA_EXPORT KQDropDownButton
{
    int button = 0;
    int menu = 0; // KQ_MENU_DROPDOWN_*
    const char* settingKey = nullptr;
};
// The eight buttons with a drop-down: 32779, 32780, 32782, 32783, 32800, 32802 (menu 13),
// 32807 (menu 12), 32920 (menu 14).
KQAPPDATA_EXPORT QList<KQDropDownButton> KQDropDownButtons();
// The button's entry; null for a button without a drop-down.
KQAPPDATA_EXPORT const KQDropDownButton* KQFindDropDownButton(int button);
// The bit of its setting that a drop-down item shows (9201 0x100000 ... 9506 0x400); 0 for
// any other id.
KQAPPDATA_EXPORT std::uint32_t KQDropDownItemBit(int itemId);

// The toolbars (KQ_TOOLBAR_*).
struct KQAPPDATA_EXPORT KQToolBarDef
{
    const char* objectName = nullptr;
    const char* title = nullptr;
    int imageKind = 0;                // the tools library's toolbar picture kind
    unsigned viewBit = 0;             // bit of ViewOptions\VIEW that shows the bar
    const char* profileKey = nullptr; // ViewOptions value of the button mask
    int profileDefault = 0;
    QList<int> buttons; // in order; bit i of the mask shows button i (image i)
};
KQAPPDATA_EXPORT const KQToolBarDef& KQToolBar(int toolbar);
// The caption a comparison toolbar button shows beside its picture; "" for a button that shows
// its picture alone (32800 and every button of the other toolbars).
KQAPPDATA_EXPORT QString KQToolBarButtonCaption(int id);

// The View > Toolbars toggles: the toolbar and the bar it is docked right of when shown.
struct KQAPPDATA_EXPORT KQToolBarToggle
{
    int command = 0;
    int toolbar = 0;
    int neighbour = 0;
};
KQAPPDATA_EXPORT QList<KQToolBarToggle> KQToolBarToggles();

// The tooltip of a toolbar button or command (at most 79 characters); "" for an id not listed.
KQAPPDATA_EXPORT QString KQToolTipText(int id);

// The Go to commands and the tab each selects on both forms (-1 for any other id).
KQAPPDATA_EXPORT QList<int> KQGoToCommands();
KQAPPDATA_EXPORT int KQGoToTab(int commandId);

// ViewOptions\VIEW.
inline constexpr const char* KQ_VIEW_SECTION = "ViewOptions";
inline constexpr const char* KQ_VIEW_KEY = "VIEW";
inline constexpr int KQ_VIEW_DEFAULT = 543;
inline constexpr unsigned KQ_VIEW_NAVIGATION_BAR = 0x1;
inline constexpr unsigned KQ_VIEW_LEFT_SIDE = 0x2;
inline constexpr unsigned KQ_VIEW_RIGHT_SIDE = 0x4;
inline constexpr unsigned KQ_VIEW_ALTERNATE_ROWS = 0x8;
inline constexpr unsigned KQ_VIEW_GRID_LINES = 0x10;
inline constexpr unsigned KQ_VIEW_FLAGGED_SOURCES = 0x20;
inline constexpr unsigned KQ_VIEW_COMPARISON_BAR = 0x200;
inline constexpr unsigned KQ_VIEW_SCRIPT_BAR = 0x400;
inline constexpr unsigned KQ_VIEW_SYNC_BAR = 0x1000;

// The button mask no toolbar uses, read and written back with the others.
inline constexpr const char* KQ_EXPORT_PROFILE_KEY = "Export ToolBar profile";
inline constexpr int KQ_EXPORT_PROFILE_DEFAULT = 12;
