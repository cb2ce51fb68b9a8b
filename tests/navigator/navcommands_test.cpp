// The navigator's commands without a window: the context menus as tables, the menu states an
// item, its connection and its settings give, and what each key does to an item.

#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/data/navcommands.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <set>
#include <string>
#include <vector>

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// ------------------------------------------------------------------------------ the menus

TEST(NavigatorMenus, TablesHoldTheTextsIdsAndPicturesInOrder)
{
    // Comparing vectors checks order and length too, so an item that moves or is listed twice
    // fails like a missing one.
    struct Case
    {
        int menu;
        std::vector<int> ids;
    };
    // The data source row ends in 6102, 6101, 6103, the whole of the options row, so a change to
    // the options has to be made in both. Menus with a Compare submenu list none of its ids here:
    // the table row has no 32787, because KQNavMenuIds leaves the submenu out.
    const Case cases[] = {
        {KQ_NAVMENU_WORKSPACE, {6020, 6021, 6022, 6023}},
        {KQ_NAVMENU_COMPARE, {32787, 32789, 32801, 32790, 32791, 32921, 32938, 32803, 32809}},
        {KQ_NAVMENU_DATASOURCES, {6001}},
        {KQ_NAVMENU_DATASOURCE_OPTIONS, {6102, 6101, 6103}},
        {KQ_NAVMENU_DATASOURCE,
         {6011, 6012, 6104, 6014, 6015, 6016, 6017, 6018, 6013, 6019, 6102, 6101, 6103}},
        {KQ_NAVMENU_SCHEMA, {6014, 6015, 6016, 6017, 6013}},
        {KQ_NAVMENU_TABLES, {9001, 9002, 9008, 9009, 9003}},
        {KQ_NAVMENU_TABLE,
         {7006, 7007, 7002, 7003, 7004, 7005, 7008, 7009, 7107, 7108, 7101, 7102, 7103, 7010}},
        {KQ_NAVMENU_VIEW, {7011, 7012, 7002, 7003, 7004, 7005, 7008, 7009, 7101, 7010}},
        {KQ_NAVMENU_FIELD, {8001, 8002, 8003}},
        {KQ_NAVMENU_PROCEDURE, {9021, 9022, 9023}},
        {KQ_NAVMENU_VIEWS, {9004, 9005, 9008, 9009, 9006}},
        {KQ_NAVMENU_PROCEDURES, {9018, 9019, 9020}},
        {KQ_NAVMENU_VIRTUALTABLES, {9030, 9033, 9034}},
        {KQ_NAVMENU_VIRTUALTABLE, {9031, 7107, 9032}},
    };
    // A change of KQ_NAVMENU_COUNT stops the test here until the rows above match it. Only the
    // number is compared, so the rows themselves have to name different menus.
    ASSERT_EQ(std::size(cases), static_cast<std::size_t>(KQ_NAVMENU_COUNT));
    int withCompare = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        EXPECT_EQ(KQNavMenuIds(c.menu), c.ids);
        int popups = 0;
        for (const KQNavMenuEntry& e : KQNavMenuEntries(c.menu))
            if (e.kind == KQNavMenuEntry::ComparePopup) {
                ++popups;
                EXPECT_EQ(e.text, S(" Compare"));
            }
        // With no more than one popup in a menu, the sum of popups equals the number of menus that
        // have one. Two in one menu and none in another would otherwise also add up to 8.
        EXPECT_LE(popups, 1);
        withCompare += popups;
    }
    // Tables, views and stored procedures groups, table, view, field, stored procedure and
    // virtual table.
    EXPECT_EQ(withCompare, 8);

    // Texts with their blanks, pictures by position, items added checked or greyed.
    struct Text
    {
        int menu;
        int id;
        // Compared exactly, blanks included: "Save   Settings" has three and "Paste  Settings"
        // two.
        const char* text;
        int icon;
        // State as the menu is built, before any KQNavMenuStates is applied. Apply below starts
        // from the same two flags: 7004 starts checked and 7009 starts greyed, and both stay so
        // unless a state names them.
        bool checked;
        bool greyed;
    };
    const Text texts[] = {
        {KQ_NAVMENU_DATASOURCE, 6014, "Save   Settings", -1, false, false},
        {KQ_NAVMENU_DATASOURCE, 6017, "Paste  Settings", -1, false, false},
        {KQ_NAVMENU_DATASOURCE, 6018, "Delete Connection", 48, false, false},
        {KQ_NAVMENU_DATASOURCE, 6019, "Properties", 52, false, false},
        {KQ_NAVMENU_DATASOURCE, 6011, "Connect", 5, false, false},
        {KQ_NAVMENU_DATASOURCE_OPTIONS, 6101, "All Schemas", -1, true, false},
        {KQ_NAVMENU_COMPARE, 32938, "Store Procedure", 54, false, false},
        {KQ_NAVMENU_COMPARE, 32809, "Batch Comparison Wizard", 29, false, false},
        {KQ_NAVMENU_TABLE, 7004, "Sort Columns by Position", -1, true, false},
        {KQ_NAVMENU_TABLE, 7009, "Paste  Settings", -1, false, true},
        {KQ_NAVMENU_TABLE, 7101, "Delete all Records", 19, false, false},
        {KQ_NAVMENU_VIEW, 7011, "Enable View", 33, false, false},
        {KQ_NAVMENU_FIELD, 8003, "Sort by this Column", 13, false, false},
        {KQ_NAVMENU_PROCEDURES, 9018, "Enable all Store Procedures", 44, false, false},
        {KQ_NAVMENU_WORKSPACE, 6021, "Open Workspace...", -1, false, false},
        {KQ_NAVMENU_DATASOURCES, 6001, "Add Database Connection", 4, false, false},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.id);
        // The expectations run only inside the matching branch, so without this flag an id that
        // had left its menu would pass unnoticed.
        bool found = false;
        for (const KQNavMenuEntry& e : KQNavMenuEntries(t.menu))
            if (e.kind == KQNavMenuEntry::Item && e.id == t.id) {
                found = true;
                EXPECT_EQ(e.text, S(t.text));
                EXPECT_EQ(e.icon, t.icon);
                EXPECT_EQ(e.checked, t.checked);
                EXPECT_EQ(e.greyed, t.greyed);
            }
        EXPECT_TRUE(found);
    }
}

// Checks the choice of a menu from an item's kind and its parent's, then the menu's offset. The
// kinds of an enabled and a disabled object lead to one menu, as KQ_OBJ_TABLE and KQ_OBJ_TABLE_OFF
// both do, so greying is left to the menu states and not to the choice of menu.
TEST(NavigatorMenus, EachKindGetsItsMenuAtItsOffset)
{
    struct Case
    {
        int kind;
        // Decides the outcome for fields: KQ_OBJ_FIELD gets the field menu under a table but none
        // under a virtual table.
        int parentKind;
        int menu;
        // Read only for rows that have a menu; the 0 beside KQ_NAVMENU_NONE is a filler.
        int offset;
    };
    const Case cases[] = {
        {KQ_OBJ_ROOT, 0, KQ_NAVMENU_WORKSPACE, 20},
        {KQ_OBJ_DATASOURCES, KQ_OBJ_ROOT, KQ_NAVMENU_DATASOURCES, 20},
        {KQ_OBJ_DSN, KQ_OBJ_DATASOURCES, KQ_NAVMENU_DATASOURCE, 40},
        {KQ_OBJ_DSN_FLAGGED, KQ_OBJ_DATASOURCES, KQ_NAVMENU_DATASOURCE_OPTIONS, 40},
        {KQ_OBJ_SCHEMA, KQ_OBJ_DSN, KQ_NAVMENU_SCHEMA, 40},
        {KQ_OBJ_TABLES, KQ_OBJ_SCHEMA, KQ_NAVMENU_TABLES, 20},
        {KQ_OBJ_VIEWS, KQ_OBJ_SCHEMA, KQ_NAVMENU_VIEWS, 20},
        {KQ_OBJ_PROCEDURES, KQ_OBJ_SCHEMA, KQ_NAVMENU_PROCEDURES, 20},
        {KQ_OBJ_VIRTUALTABLES, KQ_OBJ_SCHEMA, KQ_NAVMENU_VIRTUALTABLES, 20},
        {KQ_OBJ_VIRTUALTABLE, KQ_OBJ_VIRTUALTABLES, KQ_NAVMENU_VIRTUALTABLE, 20},
        {KQ_OBJ_PROCEDURE, KQ_OBJ_PROCEDURES, KQ_NAVMENU_PROCEDURE, 20},
        {KQ_OBJ_PROCEDURE_OFF, KQ_OBJ_PROCEDURES, KQ_NAVMENU_PROCEDURE, 20},
        {KQ_OBJ_TABLE, KQ_OBJ_TABLES, KQ_NAVMENU_TABLE, 20},
        {KQ_OBJ_TABLE_OFF, KQ_OBJ_TABLES, KQ_NAVMENU_TABLE, 20},
        {KQ_OBJ_VIEW, KQ_OBJ_VIEWS, KQ_NAVMENU_VIEW, 20},
        {KQ_OBJ_VIEW_OFF, KQ_OBJ_VIEWS, KQ_NAVMENU_VIEW, 20},
        {KQ_OBJ_FIELD, KQ_OBJ_TABLE, KQ_NAVMENU_FIELD, 10},
        {KQ_OBJ_FIELD_OFF, KQ_OBJ_VIEW_OFF, KQ_NAVMENU_FIELD, 10},
        {KQ_OBJ_FIELD, KQ_OBJ_VIRTUALTABLE, KQ_NAVMENU_NONE, 0},
        {KQ_OBJ_VIRTUALFIELD, KQ_OBJ_VIRTUALTABLE, KQ_NAVMENU_NONE, 0},
        {KQ_OBJ_NONE, 0, KQ_NAVMENU_NONE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " under " << c.parentKind);
        EXPECT_EQ(KQNavMenuForKind(c.kind, c.parentKind), c.menu);
        if (c.menu != KQ_NAVMENU_NONE) {
            EXPECT_EQ(KQNavMenuOffsetX(c.menu), c.offset);
        }
    }
}

// ------------------------------------------------------------------------ the menu states

// The menu's items usable after the states are applied to a menu as built (the items added
// greyed stay greyed until a state reaches them), in menu order; and the checked ones.
struct Applied
{
    std::string usable;
    std::string checked;
};

// Takes two passes over the menu: the first notes what is greyed or checked as built, the second
// lets an entry in the states override that in either direction. An id absent from the states
// keeps its built look. For example 7004 is built checked, so a table sorted by name shows 7005
// alone only if the states hold false for 7004.
Applied Apply(const KQNavMenuStates& states)
{
    Applied a;
    std::set<int> greyedAtFirst;
    std::set<int> checkedAtFirst;
    for (const KQNavMenuEntry& e : KQNavMenuEntries(states.menu)) {
        if (e.greyed)
            greyedAtFirst.insert(e.id);
        if (e.checked)
            checkedAtFirst.insert(e.id);
    }
    for (int id : KQNavMenuIds(states.menu)) {
        const auto on = states.enabled.find(id);
        // An entry found in the map wins even when it is false; testing only for a true value
        // would bring back the built state of items that the states grey.
        if (on != states.enabled.end() ? on->second : !greyedAtFirst.count(id))
            a.usable += (a.usable.empty() ? "" : " ") + std::to_string(id);
        const auto mark = states.checked.find(id);
        if (mark != states.checked.end() ? mark->second : checkedAtFirst.count(id) != 0)
            a.checked += (a.checked.empty() ? "" : " ") + std::to_string(id);
    }
    return a;
}

TEST(NavigatorMenus, StatesFollowTheItemItsConnectionAndSettings)
{
    struct Case
    {
        const char* what;
        int kind;
        int parentKind;
        // Chooses the checked sort command: 1 gives 7004 and 2 gives 7005 on an enabled table or
        // view. The disabled ones expect both marks although their rows hold 1.
        std::int64_t sortMode;
        // KQ_DB_EXCEL takes away 7102 and 7103, KQ_DB_DBASE only 7103. The row without a
        // connection, with 0 here, keeps both.
        int dbms;
        bool connected;
        bool clipboard;
        // Bits behind the three option checks: 1 checks 6101, 6 checks 6102 and 6103, 7 checks all
        // three. Rows of other kinds pass 0.
        int usageFlags;
        // Ids for which hasHandler answers false. They are greyed whatever the other inputs say:
        // 7009 drops out although the clipboard is filled. Checks are not affected, as the options
        // row loses its three items but keeps their marks.
        std::set<int> withoutHandler;
        const char* usable;
        const char* checked;
    };
    KQDataSourceMenuStates open;
    open.SetConnected(true);
    const Case cases[] = {
        {"disabled table: only Enable and Disable Table", KQ_OBJ_TABLE_OFF, KQ_OBJ_TABLES, 1, 0,
         true, true, 0, {}, "7006 7007", "7004 7005"},
        {"Excel table: Rename and Drop greyed", KQ_OBJ_TABLE, KQ_OBJ_TABLES, 1, KQ_DB_EXCEL, true,
         true, 0, {}, "7006 7007 7002 7003 7004 7005 7008 7009 7107 7108 7101 7010", "7004"},
        {"dBase table: Rename greyed", KQ_OBJ_TABLE, KQ_OBJ_TABLES, 1, KQ_DB_DBASE, true, true, 0,
         {}, "7006 7007 7002 7003 7004 7005 7008 7009 7107 7108 7101 7102 7010", "7004"},
        {"table without a connection: both enabled", KQ_OBJ_TABLE, KQ_OBJ_TABLES, 1, 0, false,
         true, 0, {}, "7006 7007 7002 7003 7004 7005 7008 7009 7107 7108 7101 7102 7103 7010",
         "7004"},
        {"table sorted by name, empty clipboard", KQ_OBJ_TABLE, KQ_OBJ_TABLES, 2, KQ_DB_SQLITE,
         true, false, 0, {},
         "7006 7007 7002 7003 7004 7005 7008 7107 7108 7101 7102 7103 7010", "7005"},
        {"disabled view", KQ_OBJ_VIEW_OFF, KQ_OBJ_VIEWS, 1, 0, true, true, 0, {}, "7011 7012",
         "7004 7005"},
        {"view sorted by name", KQ_OBJ_VIEW, KQ_OBJ_VIEWS, 2, 0, true, true, 0, {},
         "7011 7012 7002 7003 7004 7005 7008 7009 7101 7010", "7005"},
        {"hidden data source with flags 6", KQ_OBJ_DSN_FLAGGED, KQ_OBJ_DATASOURCES, 1, 0, false,
         false, 6, {}, "6102 6101 6103", "6102 6103"},
        {"shown data source with flags 1, not connected", KQ_OBJ_DSN, KQ_OBJ_DATASOURCES, 1, 0,
         false, false, 1, {}, "6011 6104 6018 6019 6102 6101 6103", "6101"},
        {"schema, filled clipboard", KQ_OBJ_SCHEMA, KQ_OBJ_DSN, 1, 0, true, true, 0, {},
         "6014 6015 6016 6017 6013", ""},
        {"schema, empty clipboard", KQ_OBJ_SCHEMA, KQ_OBJ_DSN, 1, 0, true, false, 0, {},
         "6014 6015 6016 6013", ""},
        {"field of a disabled table", KQ_OBJ_FIELD, KQ_OBJ_TABLE_OFF, 1, 0, true, false, 0, {},
         "", ""},
        {"field of a disabled view", KQ_OBJ_FIELD_OFF, KQ_OBJ_VIEW_OFF, 1, 0, true, false, 0, {},
         "", ""},
        {"field of a view", KQ_OBJ_FIELD_OFF, KQ_OBJ_VIEW, 1, 0, true, false, 0, {},
         "8001 8002 8003", ""},
        {"no handler greys even Enable Table", KQ_OBJ_TABLE, KQ_OBJ_TABLES, 1, 0, true, true, 0,
         {7006, 7103, 7009}, "7007 7002 7003 7004 7005 7008 7107 7108 7101 7102 7010", "7004"},
        {"no handler for the options", KQ_OBJ_DSN_FLAGGED, KQ_OBJ_DATASOURCES, 1, 0, false, false,
         7, {6101, 6102, 6103}, "", "6102 6101 6103"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KQNavMenuContext context;
        context.kind = c.kind;
        context.parentKind = c.parentKind;
        context.sortMode = c.sortMode;
        context.dbmsType = c.dbms;
        context.connected = c.connected;
        context.clipboardFilled = c.clipboard;
        context.usageFlags = c.usageFlags;
        if (c.kind == KQ_OBJ_DSN && c.connected)
            context.dataSource = open;
        const std::set<int> without = c.withoutHandler;
        context.hasHandler = [without](int id) { return !without.count(id); };
        const KQNavMenuStates states = KQNavComputeMenuStates(context);
        // Fatal, because Apply reads its items from states.menu: with a wrong menu the two strings
        // would compare unrelated ids.
        ASSERT_EQ(states.menu, KQNavMenuForKind(c.kind, c.parentKind));
        const Applied a = Apply(states);
        EXPECT_EQ(a.usable, c.usable);
        EXPECT_EQ(a.checked, c.checked);
        // The Compare submenu is the main window's to set.
        for (int id : KQNavCompareIds())
            EXPECT_EQ(states.enabled.count(id), 0u);
    }

    // The data source menu takes the record of the selection and connecting first.
    KQNavMenuContext dsn;
    // The same kind without a connection expects 6011, 6104, 6018, 6019 and the options. Here 6011
    // gives way to 6012, and 6013 to 6017 join in. hasHandler is left unset, which greys nothing.
    dsn.kind = KQ_OBJ_DSN;
    dsn.parentKind = KQ_OBJ_DATASOURCES;
    dsn.connected = true;
    dsn.clipboardFilled = true;
    dsn.dataSource = open;
    EXPECT_EQ(Apply(KQNavComputeMenuStates(dsn)).usable,
              "6012 6104 6014 6015 6016 6017 6018 6013 6019 6102 6101 6103");

    // No menu for a virtual table's field, kind 0 and kind 19: nothing is set.
    for (const auto& [kind, parent] : std::vector<std::pair<int, int>>{
             {KQ_OBJ_FIELD, KQ_OBJ_VIRTUALTABLE}, {0, 0}, {KQ_OBJ_VIRTUALFIELD, 18}}) {
        KQNavMenuContext none;
        none.kind = kind;
        none.parentKind = parent;
        const KQNavMenuStates states = KQNavComputeMenuStates(none);
        EXPECT_EQ(states.menu, KQ_NAVMENU_NONE);
        EXPECT_TRUE(states.enabled.empty());
    }
}

// -------------------------------------------------------------------------------------- keys

TEST(NavigatorKeys, EachKeyMovesTheItemOnAsItsKindSays)
{
    struct Case
    {
        const char* what;
        KQNavKey key;
        // With Space on a field it goes straight to the ORDER BY picture 10, from 8 and from 9
        // alike. Without it, Space moves an enabled field from 9 to 8, as Enter does.
        bool ctrl;
        int kind;
        int image;
        // A field under kind 13 or 14, a disabled table or view, does not step: the key is
        // consumed, but image and kind come back as -1.
        int parentKind;
        // Expected.
        int newImage;
        // -1 here, in newImage and in enabled stands for nothing to change. A field step sets
        // image and kind but leaves enabled at -1, even when the field goes off.
        int newKind;
        int enabled;
        bool fieldStep;
        bool toggle;
        bool connect;
        // True even for keys that do nothing to the item, such as Space on a schema; just the
        // K::Other row lets the key through.
        bool consumed;
        // Not a sign that something changed: Space on a field of a disabled table leaves the field
        // alone and still expects true, while Enter on a disabled table expects false.
        bool recolour;
    };
    using K = KQNavKey;
    const int T = KQ_OBJ_TABLE;
    // Kind and image move together. Enter takes a field round three pictures: 9 with kind 11 goes
    // to 8 with kind 12, that to 10 with kind 11, and that back to 9 with kind 11. So kind 11
    // covers both 9 and 10, and only the picture tells a plain enabled field from an ORDER BY one.
    // Tables, views and procedures have two states, for a table 4 with kind 7 and 11 with kind 13.
    const Case cases[] = {
        {"Space on a table", K::Space, false, T, 4, 4, 11, 13, 0, false, false, false, true, true},
        {"Space on a disabled table", K::Space, false, 13, 11, 4, 4, 7, 1, false, false, false, true,
         true},
        {"Space on a view", K::Space, false, 8, 5, 5, 12, 14, 0, false, false, false, true, true},
        {"Space on a disabled view", K::Space, false, 14, 12, 5, 5, 8, 1, false, false, false, true,
         true},
        {"Space on a procedure", K::Space, false, 9, 6, 6, 7, 10, 0, false, false, false, true,
         true},
        {"Space on a disabled procedure", K::Space, false, 10, 7, 6, 6, 9, 1, false, false, false,
         true, true},
        {"Enter on an enabled field", K::Enter, false, 11, 9, T, 8, 12, -1, true, false, false,
         true, true},
        {"Enter on a disabled field", K::Enter, false, 12, 8, T, 10, 11, -1, true, false, false,
         true, true},
        {"Enter on an ORDER BY field", K::Enter, false, 11, 10, 8, 9, 11, -1, true, false, false,
         true, true},
        {"Space on an enabled field", K::Space, false, 11, 9, T, 8, 12, -1, true, false, false,
         true, true},
        {"Ctrl+Space on a disabled field", K::Space, true, 12, 8, T, 10, 11, -1, true, false,
         false, true, true},
        {"Ctrl+Space on an enabled field", K::Space, true, 11, 9, 8, 10, 11, -1, true, false,
         false, true, true},
        {"Space on a field of a disabled table", K::Space, false, 11, 9, 13, -1, -1, -1, false,
         false, false, true, true},
        {"Enter on a field of a disabled view", K::Enter, false, 12, 8, 14, -1, -1, -1, false,
         false, false, true, true},
        {"Space on a virtual table's field", K::Space, false, 19, 9, 18, -1, -1, -1, false, false,
         false, true, false},
        {"Enter on a virtual table's field", K::Enter, false, 19, 9, 18, -1, -1, -1, false, false,
         false, true, false},
        {"Enter on the root", K::Enter, false, 1, 0, 0, -1, -1, -1, false, true, false, true,
         false},
        {"Enter on the data sources", K::Enter, false, 2, 1, 1, -1, -1, -1, false, true, false,
         true, false},
        {"Enter on Tables", K::Enter, false, 4, 3, 16, -1, -1, -1, false, true, false, true,
         false},
        {"Enter on Stored Procedures", K::Enter, false, 6, 16, 16, -1, -1, -1, false, true, false,
         true, false},
        {"Enter on Virtual Tables", K::Enter, false, 17, 3, 16, -1, -1, -1, false, true, false,
         true, false},
        {"Enter on a table", K::Enter, false, T, 4, 4, -1, -1, -1, false, true, false, true, true},
        {"Enter on a disabled table", K::Enter, false, 13, 11, 4, -1, -1, -1, false, false, false,
         true, false},
        {"Enter on a data source", K::Enter, false, 3, 2, 2, -1, -1, -1, false, true, true, true,
         false},
        {"Space on a data source", K::Space, false, 3, 2, 2, -1, -1, -1, false, false, false, true,
         false},
        {"Space on a schema", K::Space, false, 16, 14, 3, -1, -1, -1, false, false, false, true,
         false},
        {"another key on a table", K::Other, false, T, 4, 4, -1, -1, -1, false, false, false,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KQNavKeyStep s = KQNavKeyTransition(c.key, c.ctrl, c.kind, c.image, c.parentKind);
        EXPECT_EQ(s.image, c.newImage);
        EXPECT_EQ(s.kind, c.newKind);
        EXPECT_EQ(s.enabled, c.enabled);
        EXPECT_EQ(s.fieldStep, c.fieldStep);
        EXPECT_EQ(s.toggle, c.toggle);
        EXPECT_EQ(s.connect, c.connect);
        EXPECT_EQ(s.consumed, c.consumed);
        EXPECT_EQ(s.recolour, c.recolour);
    }

    // Right and Up.
    struct Move
    {
        const char* what;
        KQNavKey key;
        int kind;
        bool collapse;
        bool collapseParent;
        bool chooseTable;
        bool focusForm;
        // True only where the step collapses something. Choosing a table or moving to the form
        // leaves the key unconsumed.
        bool consumed;
    };
    const Move moves[] = {
        {"Right on a table", K::Right, T, true, false, false, false, true},
        {"Right on a field", K::Right, 12, false, true, false, false, true},
        {"Right on a procedure", K::Right, 9, false, false, true, false, false},
        {"Right on a disabled table", K::Right, 13, false, false, true, false, false},
        {"Up on the root", K::Up, 1, false, false, false, true, false},
        {"Up on a table", K::Up, T, false, false, false, false, false},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        // Ctrl, picture and parent kind are fixed, so only key and kind decide these rows.
        const KQNavKeyStep s = KQNavKeyTransition(m.key, false, m.kind, -1, 0);
        EXPECT_EQ(s.collapse, m.collapse);
        EXPECT_EQ(s.collapseParent, m.collapseParent);
        EXPECT_EQ(s.chooseTable, m.chooseTable);
        EXPECT_EQ(s.focusForm, m.focusForm);
        EXPECT_EQ(s.consumed, m.consumed);
        EXPECT_FALSE(s.handled);
    }
}

TEST(NavigatorCommandIds, RecolourAndCompareIds)
{
    // The answer goes by single ids and not by ranges: 6101 and 6102 recolour while their
    // neighbours 6103 and 6104 do not, and 7101 does while 7103 does not.
    for (int id : {6001, 6012, 6019, 6020, 6023, 6103, 6104, 7103, 7107, 7108, 9003, 9030, 9034,
                   32787, 32809})
        EXPECT_FALSE(KQNavCommandRecolours(id)) << id;
    // 7105 and 1 belong to none of the menus listed in the first test and still answer true, so
    // recolouring is not limited to ids that a menu holds.
    for (int id : {6011, 6017, 6101, 6102, 7002, 7007, 7101, 8002, 9001, 9009, 9023, 7105, 1})
        EXPECT_TRUE(KQNavCommandRecolours(id)) << id;
    EXPECT_EQ(KQNavCompareIds().size(), 9u);
    EXPECT_FALSE(KQNavIsCompareId(32779));
}

} // namespace
