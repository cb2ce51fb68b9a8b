#pragma once
// The navigator's commands apart from any window: the fifteen context menus as tables, which
// menu an item gets and how its items are enabled and checked, what a key does to the selected
// item, the field state step, the state commands that switch objects and fields on and off or
// re-sort them (on the tree model alone), and the command ids with their recolour rule.
//
// Object states live in the tree pictures: table 4 on / 11 off, view 5 / 12, stored procedure
// 6 / 7, field 9 on, 8 off, 10 on and in the ORDER BY list.

#include "controls/treemodel.h"
#include "kqnavdata_export.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class KQTableInfo;

// ---- command ids of the navigator
inline constexpr int KQ_NAV_ADD_DATA_SOURCE = 6001;
inline constexpr int KQ_NAV_CONNECT = 6011;
inline constexpr int KQ_NAV_DISCONNECT = 6012;
inline constexpr int KQ_NAV_REFRESH = 6013;
inline constexpr int KQ_NAV_SAVE_SETTINGS = 6014;
inline constexpr int KQ_NAV_LOAD_SETTINGS = 6015;
inline constexpr int KQ_NAV_COPY_SETTINGS = 6016;
inline constexpr int KQ_NAV_PASTE_SETTINGS = 6017;
inline constexpr int KQ_NAV_DELETE_DATA_SOURCE = 6018;
inline constexpr int KQ_NAV_PROPERTIES = 6019;
inline constexpr int KQ_NAV_NEW_WORKSPACE = 6020;
inline constexpr int KQ_NAV_OPEN_WORKSPACE = 6021;
inline constexpr int KQ_NAV_SAVE_WORKSPACE = 6022;
inline constexpr int KQ_NAV_CLOSE_WORKSPACE = 6023;
inline constexpr int KQ_NAV_ALL_SCHEMAS = 6101;
inline constexpr int KQ_NAV_HIDE_CONNECTION = 6102;
inline constexpr int KQ_NAV_CUSTOM_SCHEMA = 6103;
inline constexpr int KQ_NAV_CUSTOM_SCHEMA_WIZARD = 6104;
inline constexpr int KQ_NAV_ENABLE_ALL_COLUMNS = 7002;
inline constexpr int KQ_NAV_DISABLE_ALL_COLUMNS = 7003;
inline constexpr int KQ_NAV_SORT_BY_POSITION = 7004;
inline constexpr int KQ_NAV_SORT_BY_NAME = 7005;
inline constexpr int KQ_NAV_ENABLE_TABLE = 7006;
inline constexpr int KQ_NAV_DISABLE_TABLE = 7007;
inline constexpr int KQ_NAV_COPY_OBJECT_SETTINGS = 7008;
inline constexpr int KQ_NAV_PASTE_OBJECT_SETTINGS = 7009;
inline constexpr int KQ_NAV_REFRESH_OBJECT = 7010;
inline constexpr int KQ_NAV_ENABLE_VIEW = 7011;
inline constexpr int KQ_NAV_DISABLE_VIEW = 7012;
inline constexpr int KQ_NAV_DELETE_ALL_RECORDS = 7101;
inline constexpr int KQ_NAV_DROP_TABLE = 7102;
inline constexpr int KQ_NAV_RENAME_TABLE = 7103;
inline constexpr int KQ_NAV_DATA_BACKUP = 7107;
inline constexpr int KQ_NAV_DATA_RESTORE = 7108;
inline constexpr int KQ_NAV_ENABLE_COLUMN = 8001;
inline constexpr int KQ_NAV_DISABLE_COLUMN = 8002;
inline constexpr int KQ_NAV_SORT_BY_COLUMN = 8003;
inline constexpr int KQ_NAV_ENABLE_ALL_TABLES = 9001;
inline constexpr int KQ_NAV_DISABLE_ALL_TABLES = 9002;
inline constexpr int KQ_NAV_REFRESH_TABLES = 9003;
inline constexpr int KQ_NAV_ENABLE_ALL_VIEWS = 9004;
inline constexpr int KQ_NAV_DISABLE_ALL_VIEWS = 9005;
inline constexpr int KQ_NAV_REFRESH_VIEWS = 9006;
inline constexpr int KQ_NAV_SORT_ALL_BY_POSITION = 9008;
inline constexpr int KQ_NAV_SORT_ALL_BY_NAME = 9009;
inline constexpr int KQ_NAV_ENABLE_ALL_PROCEDURES = 9018;
inline constexpr int KQ_NAV_DISABLE_ALL_PROCEDURES = 9019;
inline constexpr int KQ_NAV_REFRESH_PROCEDURES = 9020;
inline constexpr int KQ_NAV_ENABLE_PROCEDURE = 9021;
inline constexpr int KQ_NAV_DISABLE_PROCEDURE = 9022;
inline constexpr int KQ_NAV_DROP_PROCEDURE = 9023;
inline constexpr int KQ_NAV_DROP_VIRTUAL_TABLE = 9032;
inline constexpr int KQ_NAV_DROP_ALL_VIRTUAL_TABLES = 9033;

// The nine items of the Compare submenu, in its order (the main window's Compare menu ids).
KQNAVDATA_EXPORT const std::vector<int>& KQNavCompareIds();
KQNAVDATA_EXPORT bool KQNavIsCompareId(int id);

// Whether the command refreshes the selected item's colours at its end: false for the data
// source, workspace, refresh, wizard, virtual table, backup, rename and Compare commands;
// true for the state commands and every other id (also one the navigator does not know).
KQNAVDATA_EXPORT bool KQNavCommandRecolours(int id);

// ---- the enable states of the data source menu's items, which the selection and connecting
// keep
struct KQNAVDATA_EXPORT KQDataSourceMenuStates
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

// ---- the menus
enum KQNavMenu
{
    KQ_NAVMENU_NONE = -1,
    KQ_NAVMENU_WORKSPACE = 0,
    KQ_NAVMENU_COMPARE,
    KQ_NAVMENU_DATASOURCES,
    KQ_NAVMENU_DATASOURCE_OPTIONS,
    KQ_NAVMENU_DATASOURCE,
    KQ_NAVMENU_SCHEMA,
    KQ_NAVMENU_TABLES,
    KQ_NAVMENU_TABLE,
    KQ_NAVMENU_VIEW,
    KQ_NAVMENU_FIELD,
    KQ_NAVMENU_PROCEDURE,
    KQ_NAVMENU_VIEWS,
    KQ_NAVMENU_PROCEDURES,
    KQ_NAVMENU_VIRTUALTABLES,
    KQ_NAVMENU_VIRTUALTABLE,
    KQ_NAVMENU_COUNT // 15, in the order the pane builds them
};

// One line of a menu.
struct KQNavMenuEntry
{
    enum Kind
    {
        Item,
        Separator,
        ComparePopup, // the shared Compare submenu, text " Compare"
        OptionItem    // the data source options menu's item of that id (the same action)
    };
    Kind kind = Item;
    int id = 0;
    QString text; // blanks kept
    int icon = -1; // position in the menu pictures, -1 none
    bool checked = false; // added with a check mark
    bool greyed = false;  // added greyed
};

KQNAVDATA_EXPORT const std::vector<KQNavMenuEntry>& KQNavMenuEntries(int menu);
// The command ids of a menu's own items in order (the Compare submenu's not included).
KQNAVDATA_EXPORT std::vector<int> KQNavMenuIds(int menu);
// The menu of an item of that kind (the parent's kind decides for fields); KQ_NAVMENU_NONE for
// kind 0, 19 and a field of a virtual table.
KQNAVDATA_EXPORT int KQNavMenuForKind(int kind, int parentKind);
// How far right of the item's text the menu opens: 40 for the data source, data source options
// and schema menus, 10 for the field menu, 20 for the others. It opens 3 pixels below it.
KQNAVDATA_EXPORT int KQNavMenuOffsetX(int menu);
inline constexpr int KQ_NAVMENU_OFFSET_Y = 3;

// What the menu states are computed from.
struct KQNavMenuContext
{
    int kind = 0;
    int parentKind = 0;
    // The item's sort mode (1 by position, 2 by name).
    std::int64_t sortMode = 1;
    // The DBMS type code of the active selection's connection (KQ_DB_*), 0 without one.
    int dbmsType = 0;
    // A connection is filed under the data source item's name.
    bool connected = false;
    // The settings clipboard holds settings (its kind attribute is not 0).
    bool clipboardFilled = false;
    // "UsegeFlags" of the data source (bit 1 all schemas, 2 hidden, 4 custom schema file).
    int usageFlags = 0;
    // The data source menu's record the selection and connecting keep.
    KQDataSourceMenuStates dataSource;
    // Whether a command has a handler (null: every command has one).
    std::function<bool(int)> hasHandler;
};

struct KQNavMenuStates
{
    int menu = KQ_NAVMENU_NONE;
    // The items set before the menu is shown; the others keep their state.
    std::map<int, bool> enabled;
    std::map<int, bool> checked;
};

// The menu an item gets and the states set before it is shown. Every item of the menu whose
// command has no handler is greyed, whatever else holds; the Compare submenu is left to the
// main window's command states.
KQNAVDATA_EXPORT KQNavMenuStates KQNavComputeMenuStates(const KQNavMenuContext& context);

// ---- keys
enum class KQNavKey
{
    Enter,
    Space,
    Right,
    Up,
    Other
};

// What a key does to the selected item.
struct KQNavKeyStep
{
    bool consumed = false;   // the tree itself does not see the key
    bool handled = false;    // the selection kind is set and the command states recomputed
    bool connect = false;    // connect the data source (the double-click's path) first
    bool toggle = false;     // toggle the item's expansion
    bool collapse = false;   // collapse the item
    bool collapseParent = false; // select the parent and collapse it
    bool chooseTable = false;    // "Choose a table to view." in the side's second status pane
    bool focusForm = false;      // the keyboard focus goes to the form
    bool fieldStep = false;      // the field state step runs (fieldImage is its new picture)
    int image = -1;   // the item's new picture, -1 unchanged
    int kind = -1;    // the selection kind afterwards, -1: the kind before the key
    int enabled = -1; // the selection's enabled flag, -1 unchanged
    bool recolour = false;
};

// kind and image: the selected item's; parentKind: its parent's.
KQNAVDATA_EXPORT KQNavKeyStep KQNavKeyTransition(KQNavKey key, bool ctrl, int kind, int image,
                                                 int parentKind);

// The field state step's picture: 9 -> 8, 8 -> 10, 10 -> 9; with toOrderBy any field picture ->
// 10; any other picture unchanged. kind (when given) receives the kind of the new picture, or
// stays as it is when the picture does not change.
KQNAVDATA_EXPORT int KQNavNextFieldImage(int image, bool toOrderBy, int* kind = nullptr);
// Whether a field of an object of that kind changes state (a table or a view that is on).
KQNAVDATA_EXPORT bool KQNavFieldStateChangeable(int parentKind);

// The field state step on a field item: its new picture (KQNavNextFieldImage), then the
// selection record's fields rebuilt from its parent read as a table, with the parent's sort
// mode, sorted. Returns the new kind (previousKind when the picture did not change).
KQNAVDATA_EXPORT int KQNavFieldStateStep(KQTreeModel* tree, KQTreeItem* field, bool toOrderBy,
                                         KQTableInfo* selection, int previousKind);

// ---- state commands
KQNAVDATA_EXPORT bool KQNavIsStateCommand(int id);

struct KQNavStateResult
{
    bool ran = false; // false: the item is not one the command works on
    int kind = -1;    // the new selection kind, -1 unchanged
    int enabled = -1; // the selection's enabled flag, -1 unchanged
    int sortMode = -1; // 7004 / 7005: the new sort mode (the check marks follow it)
};

// Runs a state command on the item (the tree's selected item): pictures, field items and item
// data on the tree; selection is the form's selection record, whose fields are rebuilt where
// the command says so (and which 9008/9009 use as scratch). Nothing happens on an item of
// another kind.
KQNAVDATA_EXPORT KQNavStateResult KQNavRunStateCommand(int id, KQTreeModel* tree,
                                                       KQTreeItem* item, KQTableInfo* selection);
