#pragma once
// The command ids of the main window: every menu item, toolbar button and drop-down item sends
// one of them, and the main window's command registry runs the handler connected to it
// (CMainFrame::SetCommandHandler). Ids that no menu, toolbar or key sends (5003, the tip
// of the day) are listed too: their handlers can still be run by id.

// File
inline constexpr int KQ_CMD_OPEN = 32943; // "Open..."
inline constexpr int KQ_CMD_NEW_WORKSPACE = 32944;
inline constexpr int KQ_CMD_OPEN_WORKSPACE = 32945;
inline constexpr int KQ_CMD_SAVE_WORKSPACE = 32947;
inline constexpr int KQ_CMD_CLOSE_WORKSPACE = 32949;
inline constexpr int KQ_CMD_ADD_DATA_SOURCE = 32951;
inline constexpr int KQ_CMD_DELETE_DATA_SOURCE = 32952;
inline constexpr int KQ_CMD_CONNECT_DATA_SOURCE = 32953;
inline constexpr int KQ_CMD_DISCONNECT_DATA_SOURCE = 32954;
inline constexpr int KQ_CMD_DATA_SOURCE_PROPERTIES = 32960;
// Recent Workspaces: the slot (0 to 3) is added to the first id.
inline constexpr int KQ_CMD_RECENT_WORKSPACE_FIRST = 32956;
inline constexpr int KQ_RECENT_WORKSPACE_SLOTS = 4;
inline constexpr int KQ_CMD_EXIT = 32891;

// View
inline constexpr int KQ_CMD_SHOW_LEFT_PANE = 32792;
inline constexpr int KQ_CMD_SHOW_RIGHT_PANE = 32793;
inline constexpr int KQ_CMD_GOTO_TREE = 32828;         // tab 0
inline constexpr int KQ_CMD_GOTO_STRUCTURE = 32829;    // tab 1
inline constexpr int KQ_CMD_GOTO_DATA = 32823;         // tab 2
inline constexpr int KQ_CMD_GOTO_PRIMARY_KEYS = 32824; // tab 3
inline constexpr int KQ_CMD_GOTO_INDEXES = 32825;      // tab 4
inline constexpr int KQ_CMD_GOTO_FOREIGN_KEYS = 32919; // tab 5
inline constexpr int KQ_CMD_GOTO_SQL = 32826;          // tab 7
inline constexpr int KQ_CMD_GRID_LINES = 32813;
// Shows the hidden data sources in both trees (with their own picture), so that a hidden one
// can be shown again.
inline constexpr int KQ_CMD_HIDDEN_DATA_SOURCES = 32970;
inline constexpr int KQ_CMD_TOOLBAR_NAVIGATION = 59392; // the navigation toolbar's own toggle
inline constexpr int KQ_CMD_TOOLBAR_COMPARISON = 32895;
inline constexpr int KQ_CMD_TOOLBAR_SYNCHRONIZATION = 32961;
inline constexpr int KQ_CMD_TOOLBAR_SCRIPTING = 32896;
// The navigation toolbar's side check boxes.
inline constexpr int KQ_CMD_VIEW_LEFT_SIDE = 5001;
inline constexpr int KQ_CMD_VIEW_RIGHT_SIDE = 5002;

// Compare menu
inline constexpr int KQ_CMD_COMPARE_COLUMNS = 32787;
inline constexpr int KQ_CMD_COMPARE_STRUCTURE = 32789;
inline constexpr int KQ_CMD_COMPARE_DATA = 32801;
inline constexpr int KQ_CMD_COMPARE_PRIMARY_KEYS = 32790;
inline constexpr int KQ_CMD_COMPARE_INDEXES = 32791;
inline constexpr int KQ_CMD_COMPARE_FOREIGN_KEYS = 32921;
inline constexpr int KQ_CMD_COMPARE_PROCEDURES = 32938;
inline constexpr int KQ_CMD_COMPARE_SQL = 32803;
inline constexpr int KQ_CMD_PACKAGE_WIZARD = 32809;
// Comparison toolbar (ids of their own, beside the menu's)
inline constexpr int KQ_CMD_BUTTON_COMPARE_COLUMNS = 32779;
inline constexpr int KQ_CMD_BUTTON_COMPARE_STRUCTURE = 32782;
inline constexpr int KQ_CMD_BUTTON_COMPARE_DATA = 32800;
inline constexpr int KQ_CMD_BUTTON_COMPARE_PRIMARY_KEYS = 32780;
inline constexpr int KQ_CMD_BUTTON_COMPARE_INDEXES = 32783;
inline constexpr int KQ_CMD_BUTTON_COMPARE_FOREIGN_KEYS = 32920;
inline constexpr int KQ_CMD_BUTTON_COMPARE_SQL = 32802;
inline constexpr int KQ_CMD_BUTTON_COMPARE_PROCEDURES = 32937;
inline constexpr int KQ_CMD_BUTTON_PACKAGE_WIZARD = 32807;
inline constexpr int KQ_CMD_SAVE_REPORT_XML = 32916;

// Synchronize
inline constexpr int KQ_CMD_SYNC_TABLE_DATA = 32962;
inline constexpr int KQ_CMD_SYNC_WIZARD = 32964;

// Script
inline constexpr int KQ_CMD_SCRIPT_TABLE_STRUCTURE = 32849;
inline constexpr int KQ_CMD_SCRIPT_PRIMARY_KEY = 32851;
inline constexpr int KQ_CMD_SCRIPT_INDEXES = 32852;
inline constexpr int KQ_CMD_SCRIPT_FOREIGN_KEY = 32923;
inline constexpr int KQ_CMD_SCRIPT_AGGREGATE = 32857;
inline constexpr int KQ_CMD_SCRIPT_TABLE_GROUP = 32893;
inline constexpr int KQ_CMD_DATA_BACKUP = 32966;
inline constexpr int KQ_CMD_DATA_RESTORE = 32967;
inline constexpr int KQ_CMD_LOAD_SQL = 32855;
inline constexpr int KQ_CMD_SAVE_SQL = 32853;

// Tools
inline constexpr int KQ_CMD_ODBC_ADMINISTRATOR = 32799;
inline constexpr int KQ_CMD_CUSTOM_SCHEMA_WIZARD = 6103;
inline constexpr int KQ_CMD_VIRTUAL_TABLE_WIZARD = 6300;
inline constexpr int KQ_CMD_COMPARISON_OPTIONS = 32804;
inline constexpr int KQ_CMD_APPLICATION_OPTIONS = 32812;

// Help
inline constexpr int KQ_CMD_USER_GUIDE = 32805;
inline constexpr int KQ_CMD_ONLINE = 32968;
inline constexpr int KQ_CMD_ABOUT = 32806;

// Drop-down items of the comparison toolbar.
inline constexpr int KQ_CMD_PROFILE_STRUCTURES = 9201;  // to 9205
inline constexpr int KQ_CMD_MASK_CASE_SENSITIVE = 9301; // to 9304
inline constexpr int KQ_CMD_FK_CASE_SENSITIVE = 9501;   // to 9506

// Commands without a toolbar button (the migration commands are reached through the Synchronize
// menu's Migration popup; 5003 and the tip of the day through no menu).
inline constexpr int KQ_CMD_MIGRATE_STRUCTURE = 32904;
inline constexpr int KQ_CMD_MIGRATE_DATA = 32905;
inline constexpr int KQ_CMD_MIGRATE_TABLE = 32906;
inline constexpr int KQ_CMD_MIGRATION_WIZARD = 32907;
inline constexpr int KQ_CMD_MIGRATE_PROCEDURE = 32965;
// Synchronize > Migration > "Migration Options...": always enabled.
inline constexpr int KQ_CMD_MIGRATION_OPTIONS = 32917;
inline constexpr int KQ_CMD_COMPARE_SINGLE_INDEX = 5003;
inline constexpr int KQ_CMD_TIP_OF_THE_DAY = 32902;

// The main window's menus (CMainFrame::GetMenu): 0 is the menu bar.
inline constexpr int KQ_MENU_BAR = 0;
inline constexpr int KQ_MENU_FILE = 1;
inline constexpr int KQ_MENU_RECENT = 2;
inline constexpr int KQ_MENU_COMPARE = 3;
inline constexpr int KQ_MENU_COMPARE_TABLE = 4;
inline constexpr int KQ_MENU_SYNCHRONIZE = 5;
inline constexpr int KQ_MENU_SCRIPT = 6;
inline constexpr int KQ_MENU_SCRIPT_TABLE = 7;
inline constexpr int KQ_MENU_VIEW = 8;
inline constexpr int KQ_MENU_TOOLBARS = 9;
inline constexpr int KQ_MENU_TOOLS = 10;
inline constexpr int KQ_MENU_HELP = 11;
inline constexpr int KQ_MENU_DROPDOWN_PACKAGE = 12;
inline constexpr int KQ_MENU_DROPDOWN_MASK = 13;
inline constexpr int KQ_MENU_DROPDOWN_FOREIGN_KEY = 14;
inline constexpr int KQ_MENU_MIGRATION = 15; // Synchronize > Migration
inline constexpr int KQ_MENU_COUNT = 16;

// The four toolbars, in the order they are made and docked.
inline constexpr int KQ_TOOLBAR_NAVIGATION = 0;
inline constexpr int KQ_TOOLBAR_COMPARISON = 1;
inline constexpr int KQ_TOOLBAR_SCRIPT = 2;
inline constexpr int KQ_TOOLBAR_SYNC = 3;
inline constexpr int KQ_TOOLBAR_COUNT = 4;
