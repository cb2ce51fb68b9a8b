/*
 * Decides, without any window, which context menu a tree item gets, what states its items take and
 * what a key does, and runs the commands that switch or re-sort objects. A menu request goes from
 * the item's kind to a menu number and from there to entries and states; the entry tables are
 * built once and shared. Keys only produce a description of what is to happen, while
 * KQNavFieldStateStep and KQNavRunStateCommand change the tree and the selection record. Where
 * both a picture and the record change, the picture goes first, because the record is read back
 * from the tree. Command ids stand as bare numbers in several lists here, and those lists have to
 * agree.
 */
#include "navigator/data/navcommands.h"

#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/treehelpers.h"
#include "dbaccess/tree/treetableinfo.h"

#include <algorithm>
#include <array>
#include <set>

namespace {

using Entry = KQNavMenuEntry;

// Plain command entry; kind keeps its default, Item. The text is decoded as Latin-1, one character
// per byte, so a UTF-8 literal with non-ASCII letters would come out garbled.
Entry I(int id, const char* text, int icon = -1)
{
    Entry e;
    e.id = id;
    e.text = QString::fromLatin1(text);
    e.icon = icon;
    return e;
}

// The check mark is just the starting state; KQNavComputeMenuStates sets the marks again from the
// item's flags or sort mode.
Entry Checked(int id, const char* text)
{
    Entry e = I(id, text);
    e.checked = true;
    return e;
}

// Greyed at the start, until KQNavComputeMenuStates finds the settings clipboard filled.
Entry Greyed(int id, const char* text)
{
    Entry e = I(id, text);
    e.greyed = true;
    return e;
}

// The id stays 0. KQNavMenuIds filters by kind, so this 0 never reaches a handler check.
Entry Sep()
{
    Entry e;
    e.kind = Entry::Separator;
    return e;
}

// Stands for the whole Compare submenu and carries no id. The submenu's own lines are in
// m[KQ_NAVMENU_COMPARE].
Entry Compare()
{
    Entry e;
    e.kind = Entry::ComparePopup;
    e.text = QStringLiteral(" Compare");
    return e;
}

// Built from Checked, so it starts with a check mark, and then changes kind. KQNavMenuIds still
// lists it, unlike a separator or the Compare popup.
Entry Option(int id, const char* text)
{
    Entry e = Checked(id, text);
    e.kind = Entry::OptionItem;
    return e;
}

// Fills each menu by its enum value, so the order of the assignments does not matter. A new
// KQNavMenu value without an assignment here would give an empty menu, not an error.
std::array<std::vector<Entry>, KQ_NAVMENU_COUNT> BuildMenus()
{
    std::array<std::vector<Entry>, KQ_NAVMENU_COUNT> m;
    m[KQ_NAVMENU_WORKSPACE] = {I(6020, "New Workspace"), I(6021, "Open Workspace..."),
                               I(6022, "Save Workspace"), Sep(), I(6023, "Close Workspace")};
    // The same nine ids in the same order as KQNavCompareIds; a change to one list has to be made
    // in the other too.
    m[KQ_NAVMENU_COMPARE] = {I(32787, "Columns", 22),
                             I(32789, "Table/View Structure", 23),
                             I(32801, "Data", 24),
                             I(32790, "Primary Keys", 25),
                             I(32791, "Indexes", 26),
                             I(32921, "Foreign Keys", 27),
                             I(32938, "Store Procedure", 54),
                             I(32803, "SQL", 28),
                             Sep(),
                             I(32809, "Batch Comparison Wizard", 29)};
    m[KQ_NAVMENU_DATASOURCES] = {I(6001, "Add Database Connection", 4)};
    // All three start checked; the marks that are shown come from usageFlags in
    // KQNavComputeMenuStates.
    m[KQ_NAVMENU_DATASOURCE_OPTIONS] = {Checked(6102, "Hide Connection"), Sep(),
                                        Checked(6101, "All Schemas"), Sep(),
                                        Checked(6103, "Custom Schema")};
    // The options of a shown data source come after its own items (the same actions as the
    // options menu's, so one check mark serves both).
    m[KQ_NAVMENU_DATASOURCE] = {I(6011, "Connect", 5),
                                I(6012, "Disconnect", 6),
                                Sep(),
                                I(6104, "Custom Schema Wizard"),
                                Sep(),
                                I(6014, "Save   Settings"),
                                I(6015, "Load   Settings"),
                                I(6016, "Copy   Settings"),
                                I(6017, "Paste  Settings"),
                                Sep(),
                                I(6018, "Delete Connection", 48),
                                Sep(),
                                I(6013, "Refresh", 3),
                                Sep(),
                                I(6019, "Properties", 52),
                                Sep(),
                                Option(6102, "Hide Connection"),
                                Option(6101, "All Schemas"),
                                Option(6103, "Custom Schema")};
    // Reuses the data source ids 6013 to 6017, so the handler of such an id has to look at the
    // selected item to tell a schema from a data source.
    m[KQ_NAVMENU_SCHEMA] = {I(6014, "Save   Settings"), I(6015, "Load   Settings"),
                            I(6016, "Copy   Settings"), I(6017, "Paste  Settings"),
                            Sep(),                      I(6013, "Refresh", 3)};
    m[KQ_NAVMENU_TABLES] = {I(9001, "Enable all Tables", 7),
                            I(9002, "Disable all Tables", 8),
                            Sep(),
                            I(9008, "Sort Columns by Position for All"),
                            I(9009, "Sort Columns by Name for All"),
                            Sep(),
                            Compare(),
                            Sep(),
                            I(9003, "Refresh", 3)};
    // 7002 to 7005, 7008 to 7010 and 7101 are shared with the view menu. 7006 and 7007 are the
    // table's own on and off commands.
    m[KQ_NAVMENU_TABLE] = {I(7006, "Enable Table", 9),
                           I(7007, "Disable Table", 10),
                           Sep(),
                           I(7002, "Enable all Columns", 14),
                           I(7003, "Disable all Columns", 15),
                           Sep(),
                           Compare(),
                           Sep(),
                           Checked(7004, "Sort Columns by Position"),
                           Checked(7005, "Sort Columns by Name"),
                           Sep(),
                           I(7008, "Copy   Settings"),
                           Greyed(7009, "Paste  Settings"),
                           Sep(),
                           I(7107, "Data Backup..."),
                           I(7108, "Data Restore..."),
                           Sep(),
                           I(7101, "Delete all Records", 19),
                           I(7102, "Drop Table"),
                           Sep(),
                           I(7103, "Rename Table"),
                           I(7010, "Refresh", 3)};
    // Has its own ids, 7011 and 7012, just for switching the view on and off. Backup, restore,
    // drop and rename are not offered for views.
    m[KQ_NAVMENU_VIEW] = {I(7011, "Enable View", 33),
                          I(7012, "Disable View", 34),
                          Sep(),
                          I(7002, "Enable all Columns", 14),
                          I(7003, "Disable all Columns", 15),
                          Sep(),
                          Compare(),
                          Sep(),
                          Checked(7004, "Sort Columns by Position"),
                          Checked(7005, "Sort Columns by Name"),
                          Sep(),
                          I(7008, "Copy   Settings"),
                          Greyed(7009, "Paste  Settings"),
                          Sep(),
                          I(7101, "Delete all Records", 19),
                          Sep(),
                          I(7010, "Refresh", 3)};
    m[KQ_NAVMENU_FIELD] = {I(8001, "Enable Column", 11),
                           Sep(),
                           I(8002, "Disable Column", 12),
                           Sep(),
                           I(8003, "Sort by this Column", 13),
                           Sep(),
                           Compare()};
    m[KQ_NAVMENU_PROCEDURE] = {I(9021, "Enable Store Procedure", 46),
                               I(9022, "Disable Store Procedure", 47),
                               Sep(),
                               Compare(),
                               Sep(),
                               I(9023, "Drop Store Procedure")};
    // 9008 and 9009 are the same ids as in the tables menu; KQNavRunStateCommand accepts them on
    // either group.
    m[KQ_NAVMENU_VIEWS] = {I(9004, "Enable all Views", 33),
                           I(9005, "Disable all Views", 34),
                           Sep(),
                           I(9008, "Sort Columns by Position for All"),
                           I(9009, "Sort Columns by Name for All"),
                           Sep(),
                           Compare(),
                           Sep(),
                           I(9006, "Refresh", 3)};
    m[KQ_NAVMENU_PROCEDURES] = {I(9018, "Enable all Store Procedures", 44),
                                I(9019, "Disable all Store Procedures", 45),
                                Sep(),
                                Compare(),
                                Sep(),
                                I(9020, "Refresh", 3)};
    m[KQ_NAVMENU_VIRTUALTABLES] = {I(9030, "Create new Virtual Table"), I(9033, "Drop All"),
                                   Sep(), I(9034, "Refresh", 3)};
    // 7107 is the table menu's backup id, used here for a virtual table as well.
    m[KQ_NAVMENU_VIRTUALTABLE] = {I(9031, "Edit Virtual Table"), Compare(),
                                  I(7107, "Data Backup..."), Sep(),
                                  I(9032, "Drop Virtual Table")};
    return m;
}

// Two kinds cover three pictures: a field that is on and one in the ORDER BY list are both
// KQ_OBJ_FIELD.
bool IsFieldKind(int kind)
{
    return kind == KQ_OBJ_FIELD || kind == KQ_OBJ_FIELD_OFF;
}

// Turns a picture back into an object kind, which keeps the selection kind in step after a picture
// change. Any picture not listed, the ORDER BY one included, gives KQ_OBJ_FIELD, so callers must
// pass an object or field picture.
int KindOfImage(int image)
{
    switch (image) {
    case KQ_IMG_TABLE:
        return KQ_OBJ_TABLE;
    case KQ_IMG_TABLE_OFF:
        return KQ_OBJ_TABLE_OFF;
    case KQ_IMG_VIEW:
        return KQ_OBJ_VIEW;
    case KQ_IMG_VIEW_OFF:
        return KQ_OBJ_VIEW_OFF;
    case KQ_IMG_PROCEDURE:
        return KQ_OBJ_PROCEDURE;
    case KQ_IMG_PROCEDURE_OFF:
        return KQ_OBJ_PROCEDURE_OFF;
    case KQ_IMG_FIELD_OFF:
        return KQ_OBJ_FIELD_OFF;
    default:
        return KQ_OBJ_FIELD;
    }
}

} // namespace

// ------------------------------------------------------------------------------ command ids

const std::vector<int>& KQNavCompareIds()
{
    static const std::vector<int> ids{32787, 32789, 32801, 32790, 32791,
                                      32921, 32938, 32803, 32809};
    return ids;
}

// A linear search is enough for nine ids. It also decides the Compare part of
// KQNavCommandRecolours.
bool KQNavIsCompareId(int id)
{
    const auto& ids = KQNavCompareIds();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool KQNavCommandRecolours(int id)
{
    // A list of exceptions: an id that is not in it recolours. So 7004 gives true, 6013 gives
    // false, and 32801 gives false through the Compare test below. A new command that must not
    // recolour has to be added here.
    static const std::set<int> without{6001, 6012, 6013, 6014, 6015, 6016, 6018, 6019,
                                       6020, 6021, 6022, 6023, 6103, 6104, 7103, 7107,
                                       7108, 9003, 9006, 9020, 9030, 9031, 9032, 9033,
                                       9034};
    return !without.count(id) && !KQNavIsCompareId(id);
}

// Connect is the inverse of the other five. The properties flag is not touched and keeps its value
// in both states.
void KQDataSourceMenuStates::SetConnected(bool connected)
{
    connect = !connected;
    disconnect = connected;
    refresh = connected;
    saveSettings = connected;
    loadSettings = connected;
    copySettings = connected;
}

// ------------------------------------------------------------------------------------ menus

const std::vector<KQNavMenuEntry>& KQNavMenuEntries(int menu)
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference. C++ makes this first initialisation safe when several threads arrive at
    // once.
    static const std::array<std::vector<Entry>, KQ_NAVMENU_COUNT> menus = BuildMenus();
    // Gives the function something lasting to refer to for an index outside 0 to 14, such as
    // KQ_NAVMENU_NONE (-1) or KQ_NAVMENU_COUNT itself.
    static const std::vector<Entry> none;
    if (menu < 0 || menu >= KQ_NAVMENU_COUNT)
        return none;
    return menus[static_cast<std::size_t>(menu)];
}

// Leaves out separators and the Compare popup. KQNavComputeMenuStates relies on this: its handler
// check would otherwise write states for id 0.
std::vector<int> KQNavMenuIds(int menu)
{
    std::vector<int> ids;
    for (const Entry& e : KQNavMenuEntries(menu))
        if (e.kind == Entry::Item || e.kind == Entry::OptionItem)
            ids.push_back(e.id);
    return ids;
}

// The on and off kinds of a table, view, procedure or field share one menu; their difference shows
// in the item states alone.
int KQNavMenuForKind(int kind, int parentKind)
{
    switch (kind) {
    case KQ_OBJ_ROOT:
        return KQ_NAVMENU_WORKSPACE;
    case KQ_OBJ_DATASOURCES:
        return KQ_NAVMENU_DATASOURCES;
    case KQ_OBJ_DSN:
        return KQ_NAVMENU_DATASOURCE;
    case KQ_OBJ_DSN_FLAGGED:
        return KQ_NAVMENU_DATASOURCE_OPTIONS;
    case KQ_OBJ_SCHEMA:
        return KQ_NAVMENU_SCHEMA;
    case KQ_OBJ_TABLES:
        return KQ_NAVMENU_TABLES;
    case KQ_OBJ_VIEWS:
        return KQ_NAVMENU_VIEWS;
    case KQ_OBJ_PROCEDURES:
        return KQ_NAVMENU_PROCEDURES;
    case KQ_OBJ_VIRTUALTABLES:
        return KQ_NAVMENU_VIRTUALTABLES;
    case KQ_OBJ_VIRTUALTABLE:
        return KQ_NAVMENU_VIRTUALTABLE;
    case KQ_OBJ_PROCEDURE:
    case KQ_OBJ_PROCEDURE_OFF:
        return KQ_NAVMENU_PROCEDURE;
    case KQ_OBJ_TABLE:
    case KQ_OBJ_TABLE_OFF:
        return KQ_NAVMENU_TABLE;
    case KQ_OBJ_VIEW:
    case KQ_OBJ_VIEW_OFF:
        return KQ_NAVMENU_VIEW;
    case KQ_OBJ_FIELD:
    case KQ_OBJ_FIELD_OFF:
        // A virtual table's fields get no menu, which matches KQNavFieldStateChangeable refusing
        // to change them.
        return parentKind == KQ_OBJ_VIRTUALTABLE ? KQ_NAVMENU_NONE : KQ_NAVMENU_FIELD;
    default:
        return KQ_NAVMENU_NONE;
    }
}

int KQNavMenuOffsetX(int menu)
{
    switch (menu) {
    case KQ_NAVMENU_DATASOURCE:
    case KQ_NAVMENU_DATASOURCE_OPTIONS:
    case KQ_NAVMENU_SCHEMA:
        return 40;
    case KQ_NAVMENU_FIELD:
        return 10;
    default:
        return 20;
    }
}

// Works in layers where a later write to the same id replaces an earlier one: first the rules for
// the item's kind, last the handler check. An id missing from the maps means "leave as it is", not
// "disabled".
KQNavMenuStates KQNavComputeMenuStates(const KQNavMenuContext& c)
{
    KQNavMenuStates s;
    s.menu = KQNavMenuForKind(c.kind, c.parentKind);
    // Stops before the switch, so the field case below never sees a field of a virtual table.
    if (s.menu == KQ_NAVMENU_NONE)
        return s;
    auto enable = [&s](std::initializer_list<int> ids, bool on) {
        for (int id : ids)
            s.enabled[id] = on;
    };

    switch (c.kind) {
    case KQ_OBJ_DSN:
    case KQ_OBJ_DSN_FLAGGED:
        // The options menu of a flagged data source has none of these items, so the kept record
        // matters just for KQ_OBJ_DSN.
        if (c.kind == KQ_OBJ_DSN) {
            // The record the selection and connecting keep comes first.
            s.enabled[6011] = c.dataSource.connect;
            s.enabled[6012] = c.dataSource.disconnect;
            s.enabled[6013] = c.dataSource.refresh;
            s.enabled[6014] = c.dataSource.saveSettings;
            s.enabled[6015] = c.dataSource.loadSettings;
            s.enabled[6016] = c.dataSource.copySettings;
            s.enabled[6019] = c.dataSource.properties;
        }
        s.enabled[6017] = c.clipboardFilled;
        // The bits are independent, so several marks can show at once: with usageFlags 5 (1 + 4),
        // 6101 and 6103 are checked and 6102 is not.
        s.checked[6101] = (c.usageFlags & 1) != 0;
        s.checked[6103] = (c.usageFlags & 4) != 0;
        s.checked[6102] = (c.usageFlags & 2) != 0;
        // Replaces the three values just copied from the record for KQ_OBJ_DSN: whether settings
        // can be saved, loaded or copied follows the connection itself. Moving this above the
        // record would reverse that.
        enable({6014, 6015, 6016}, c.connected);
        break;
    case KQ_OBJ_SCHEMA:
        s.enabled[6017] = c.clipboardFilled;
        break;
    case KQ_OBJ_TABLE:
        s.enabled[7009] = c.clipboardFilled;
        // Any value other than 1 counts as sorting by name, so exactly one of the two marks is
        // set.
        s.checked[7004] = c.sortMode == 1;
        s.checked[7005] = c.sortMode != 1;
        enable({7002, 7003, 7004, 7005, 7008, 7010, 7101, 7107, 7108}, true);
        // Rename is ruled out for dBase and Excel, drop for Excel alone. A dbmsType of 0, no
        // connection, leaves both enabled.
        s.enabled[7103] = c.dbmsType != KQ_DB_DBASE && c.dbmsType != KQ_DB_EXCEL;
        s.enabled[7102] = c.dbmsType != KQ_DB_EXCEL;
        break;
    case KQ_OBJ_TABLE_OFF:
        // 7006 and 7007 are missing from this list on purpose of the result: a table that is off
        // can still be switched on from its menu. The check marks are left alone too.
        enable({7002, 7003, 7004, 7005, 7008, 7009, 7010, 7101, 7102, 7103, 7107, 7108}, false);
        break;
    case KQ_OBJ_VIEW:
        s.enabled[7009] = c.clipboardFilled;
        s.checked[7004] = c.sortMode == 1;
        s.checked[7005] = c.sortMode != 1;
        enable({7002, 7003, 7004, 7005, 7008, 7101, 7010}, true);
        break;
    case KQ_OBJ_VIEW_OFF:
        // As for a table that is off, 7011 and 7012 stay out of the list so that the view can be
        // switched on again.
        enable({7002, 7003, 7004, 7005, 7008, 7009, 7010, 7101}, false);
        break;
    case KQ_OBJ_FIELD:
    case KQ_OBJ_FIELD_OFF:
        // Fields of a table or view that is off cannot change state, the same rule that
        // KQNavFieldStateChangeable applies to the keys.
        enable({8001, 8002, 8003},
               c.parentKind != KQ_OBJ_TABLE_OFF && c.parentKind != KQ_OBJ_VIEW_OFF);
        break;
    default:
        break;
    }

    // No item does nothing: a command without a handler stays greyed.
    if (c.hasHandler)
        for (int id : KQNavMenuIds(s.menu))
            if (!c.hasHandler(id))
                s.enabled[id] = false;
    return s;
}

// ------------------------------------------------------------------------------------- keys

int KQNavNextFieldImage(int image, bool toOrderBy, int* kind)
{
    // Without toOrderBy the pictures run in a circle: 9 to 8, 8 to 10, 10 to 9. With it, 10 stays
    // 10, yet kind is still written, because that path does not take the early return. A picture
    // that is not a field's returns at once and leaves kind untouched.
    int next = image;
    if (toOrderBy && (image == KQ_IMG_FIELD || image == KQ_IMG_FIELD_OFF ||
                      image == KQ_IMG_FIELD_ORDERBY))
        next = KQ_IMG_FIELD_ORDERBY;
    else if (image == KQ_IMG_FIELD)
        next = KQ_IMG_FIELD_OFF;
    else if (image == KQ_IMG_FIELD_OFF)
        next = KQ_IMG_FIELD_ORDERBY;
    else if (image == KQ_IMG_FIELD_ORDERBY)
        next = KQ_IMG_FIELD;
    else
        return image;
    if (kind)
        *kind = KindOfImage(next);
    return next;
}

bool KQNavFieldStateChangeable(int parentKind)
{
    return parentKind != KQ_OBJ_VIRTUALTABLE && parentKind != KQ_OBJ_TABLE_OFF &&
           parentKind != KQ_OBJ_VIEW_OFF;
}

// Changes nothing itself; it fills a KQNavKeyStep for the caller to carry out. Members left at -1
// or false mean "no change".
KQNavKeyStep KQNavKeyTransition(KQNavKey key, bool ctrl, int kind, int image, int parentKind)
{
    KQNavKeyStep s;
    const bool field = IsFieldKind(kind);
    switch (key) {
    case KQNavKey::Enter:
        s.consumed = true;
        s.handled = true;
        // Kinds not named here, such as a view or a table that is off, still have the key consumed
        // and handled, but nothing else happens to them.
        switch (kind) {
        case KQ_OBJ_DSN:
            s.connect = true;
            s.toggle = true;
            break;
        case KQ_OBJ_ROOT:
        case KQ_OBJ_DATASOURCES:
        case KQ_OBJ_TABLES:
        case KQ_OBJ_VIEWS:
        case KQ_OBJ_PROCEDURES:
        case KQ_OBJ_VIRTUALTABLES:
            s.toggle = true;
            break;
        case KQ_OBJ_TABLE:
            s.toggle = true;
            s.recolour = true;
            break;
        default:
            if (field && parentKind != KQ_OBJ_VIRTUALTABLE) {
                s.recolour = true;
                if (KQNavFieldStateChangeable(parentKind)) {
                    s.fieldStep = true;
                    // Stays -1 when the picture is not a field's, which the result reads as "the
                    // kind before the key".
                    int newKind = -1;
                    s.image = KQNavNextFieldImage(image, false, &newKind);
                    if (s.image == image)
                        s.image = -1;
                    s.kind = newKind;
                }
            }
            break;
        }
        break;
    case KQNavKey::Space:
        s.consumed = true;
        s.handled = true;
        switch (kind) {
        case KQ_OBJ_TABLE:
        case KQ_OBJ_TABLE_OFF:
            // The picture decides, not the kind: 4 becomes 11, and anything else becomes 4. The
            // kind and the enabled flag are then worked out from the new picture after the switch.
            s.image = image == KQ_IMG_TABLE ? KQ_IMG_TABLE_OFF : KQ_IMG_TABLE;
            break;
        case KQ_OBJ_VIEW:
        case KQ_OBJ_VIEW_OFF:
            s.image = image == KQ_IMG_VIEW ? KQ_IMG_VIEW_OFF : KQ_IMG_VIEW;
            break;
        case KQ_OBJ_PROCEDURE:
        case KQ_OBJ_PROCEDURE_OFF:
            s.image = image == KQ_IMG_PROCEDURE ? KQ_IMG_PROCEDURE_OFF : KQ_IMG_PROCEDURE;
            break;
        default:
            if (field && parentKind != KQ_OBJ_VIRTUALTABLE) {
                s.recolour = true;
                if (KQNavFieldStateChangeable(parentKind)) {
                    s.fieldStep = true;
                    int newKind = -1;
                    // Ctrl puts the field into the ORDER BY list directly, whatever its state. On
                    // a field already there, image becomes -1 while kind is still set to
                    // KQ_OBJ_FIELD.
                    s.image = KQNavNextFieldImage(image, ctrl, &newKind);
                    if (s.image == image)
                        s.image = -1;
                    s.kind = newKind;
                }
            }
            // Must leave here: the lines after the switch are for tables, views and procedures,
            // and would set enabled to 0 for a field and give any other item a field's kind.
            return s;
        }
        // For a table going from 4 to 11 this gives KQ_OBJ_TABLE_OFF and enabled 0; going back
        // gives KQ_OBJ_TABLE and 1.
        s.kind = KindOfImage(s.image);
        s.enabled = (s.image == KQ_IMG_TABLE || s.image == KQ_IMG_VIEW ||
                     s.image == KQ_IMG_PROCEDURE)
                        ? 1
                        : 0;
        s.recolour = true;
        break;
    case KQNavKey::Right:
        // A table that is off does not match and falls to the last branch, where the key is not
        // consumed and chooseTable is set.
        if (kind == KQ_OBJ_TABLE) {
            s.collapse = true;
            s.consumed = true;
        } else if (field) {
            s.collapseParent = true;
            s.consumed = true;
        } else {
            s.chooseTable = true;
        }
        break;
    case KQNavKey::Up:
        // The key is not consumed, so the tree still sees it, also when the root is selected.
        s.focusForm = kind == KQ_OBJ_ROOT;
        break;
    case KQNavKey::Other:
        break;
    }
    return s;
}

// Does not ask KQNavFieldStateChangeable; KQNavKeyTransition does that before it sets fieldStep,
// and other callers need the same check.
int KQNavFieldStateStep(KQTreeModel* tree, KQTreeItem* field, bool toOrderBy,
                        KQTableInfo* selection, int previousKind)
{
    if (!tree || !field)
        return previousKind;
    const int image = tree->GetItemImage(field);
    int kind = previousKind;
    const int next = KQNavNextFieldImage(image, toOrderBy, &kind);
    // Has to come before the record is rebuilt, or the record would still hold the field's old
    // state.
    if (next != image)
        tree->SetItemImage(field, next, next);
    KQTreeItem* parent = tree->GetParentItem(field);
    // Runs even when the picture stayed the same, so the record is refreshed either way. Without a
    // selection record or a parent, just the tree changes.
    if (selection && parent) {
        KQTableInfoFromTreeItem(KQ_OBJ_TABLE, tree, parent, selection);
        // The mode is set before SortFields so that the record is sorted with the parent's mode
        // and not with the one it held before.
        selection->m_sortMode = static_cast<std::int32_t>(KQTreeGetSortMode(tree, parent));
        selection->SortFields();
    }
    return kind;
}

// ---------------------------------------------------------------------------- state commands

bool KQNavIsStateCommand(int id)
{
    // These are the ids that KQNavRunStateCommand has a case for. An id added to one switch has to
    // be added to the other.
    switch (id) {
    case 7002:
    case 7003:
    case 7004:
    case 7005:
    case 7006:
    case 7007:
    case 7011:
    case 7012:
    case 8001:
    case 8002:
    case 8003:
    case 9001:
    case 9002:
    case 9004:
    case 9005:
    case 9008:
    case 9009:
    case 9018:
    case 9019:
    case 9021:
    case 9022:
        return true;
    default:
        return false;
    }
}

// The result starts as "did not run" and is returned that way for a null tree or item, an unknown
// id, or an item of the wrong kind.
KQNavStateResult KQNavRunStateCommand(int id, KQTreeModel* tree, KQTreeItem* item,
                                      KQTableInfo* selection)
{
    KQNavStateResult r;
    if (!tree || !item)
        return r;
    const int kind = KQTreeGetItemKind(tree, item);
    auto is = [kind](std::initializer_list<int> kinds) {
        return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    };
    // An object switched on or off: its picture, the record's enabled flag and the new kind.
    auto object = [&](std::initializer_list<int> kinds, int image, int newKind, int enabled) {
        if (!is(kinds))
            return;
        tree->SetItemImage(item, image, image);
        r.ran = true;
        r.kind = newKind;
        r.enabled = enabled;
    };
    // Works on a group item and recolours its children. The selected item is the group itself, so
    // kind and enabled stay -1.
    auto children = [&](int groupKind, int image) {
        if (kind != groupKind)
            return;
        KQTreeSetChildrenImage(tree, item, image);
        r.ran = true;
    };
    // Each of these is a std::initializer_list, whose array lives as long as the variable, so
    // passing it to the lambda is valid until the function ends.
    const auto objects = {KQ_OBJ_TABLE, KQ_OBJ_TABLE_OFF, KQ_OBJ_VIEW, KQ_OBJ_VIEW_OFF};
    const auto fields = {KQ_OBJ_FIELD, KQ_OBJ_FIELD_OFF};

    switch (id) {
    case 7006:
        object({KQ_OBJ_TABLE, KQ_OBJ_TABLE_OFF}, KQ_IMG_TABLE, KQ_OBJ_TABLE, 1);
        break;
    case 7007:
        object({KQ_OBJ_TABLE, KQ_OBJ_TABLE_OFF}, KQ_IMG_TABLE_OFF, KQ_OBJ_TABLE_OFF, 0);
        break;
    case 7011:
        object({KQ_OBJ_VIEW, KQ_OBJ_VIEW_OFF}, KQ_IMG_VIEW, KQ_OBJ_VIEW, 1);
        break;
    case 7012:
        object({KQ_OBJ_VIEW, KQ_OBJ_VIEW_OFF}, KQ_IMG_VIEW_OFF, KQ_OBJ_VIEW_OFF, 0);
        break;
    case 9021:
        object({KQ_OBJ_PROCEDURE, KQ_OBJ_PROCEDURE_OFF}, KQ_IMG_PROCEDURE, KQ_OBJ_PROCEDURE, 1);
        break;
    case 9022:
        object({KQ_OBJ_PROCEDURE, KQ_OBJ_PROCEDURE_OFF}, KQ_IMG_PROCEDURE_OFF,
               KQ_OBJ_PROCEDURE_OFF, 0);
        break;
    case 8001:
    case 8002:
    case 8003:
        if (is(fields)) {
            const int image = id == 8001   ? KQ_IMG_FIELD
                              : id == 8002 ? KQ_IMG_FIELD_OFF
                                           : KQ_IMG_FIELD_ORDERBY;
            tree->SetItemImage(item, image, image);
            r.ran = true;
            r.kind = KQ_OBJ_FIELD;
        }
        break;
    case 9001:
        children(KQ_OBJ_TABLES, KQ_IMG_TABLE);
        break;
    case 9002:
        children(KQ_OBJ_TABLES, KQ_IMG_TABLE_OFF);
        break;
    case 9004:
        children(KQ_OBJ_VIEWS, KQ_IMG_VIEW);
        break;
    case 9005:
        children(KQ_OBJ_VIEWS, KQ_IMG_VIEW_OFF);
        break;
    case 9018:
        children(KQ_OBJ_PROCEDURES, KQ_IMG_PROCEDURE);
        break;
    case 9019:
        children(KQ_OBJ_PROCEDURES, KQ_IMG_PROCEDURE_OFF);
        break;
    case 7002:
    case 7003:
        if (is(objects)) {
            // The field pictures change first, since the record below is read from them. Objects
            // that are off are accepted as well; for those the menu greys the command.
            KQTreeSetChildrenImage(tree, item, id == 7002 ? KQ_IMG_FIELD : KQ_IMG_FIELD_OFF);
            if (selection) {
                KQTableInfoFromTreeItem(KQ_OBJ_TABLE, tree, item, selection);
                selection->m_sortMode = static_cast<std::int32_t>(KQTreeGetSortMode(tree, item));
                selection->SortFields();
            }
            r.ran = true;
        }
        break;
    case 7004:
    case 7005:
        if (is(objects)) {
            const int mode = id == 7004 ? 1 : 2;
            KQTableInfo scratch;
            // Without a selection record the re-sort still needs somewhere to hold the fields, so
            // a local one takes its place and is dropped at the end.
            KQTableInfo* record = selection ? selection : &scratch;
            // The fields must be read before KQTreeRemoveChildren, because the children are where
            // they come from. They are sorted in the record and then put back as new items, so
            // pointers to the old field items must not be used afterwards.
            KQTableInfoFromTreeItem(KQ_OBJ_TABLE, tree, item, record);
            if (mode == 1)
                record->SortFieldsByPosition();
            else
                record->SortFieldsByName();
            KQTreeRemoveChildren(tree, item);
            KQTreeInsertFieldItems(tree, item, record);
            // The mode is stored on the item as well as in the record, so that tree and record
            // agree on it.
            KQTreeSetItemData(tree, item, mode);
            record->m_sortMode = mode;
            r.ran = true;
            r.sortMode = mode;
        }
        break;
    case 9008:
    case 9009:
        if (kind == KQ_OBJ_TABLES || kind == KQ_OBJ_VIEWS) {
            KQTableInfo scratch;
            // The mode applies to the objects in the group, so the result's sortMode stays -1. A
            // selection record passed in is working space here, and its earlier contents should
            // not be relied on.
            KQTreeApplySortMode(tree, item, selection ? selection : &scratch,
                                id == 9008 ? 1 : 2);
            r.ran = true;
        }
        break;
    default:
        break;
    }
    return r;
}
