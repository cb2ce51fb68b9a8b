/*
 * Works out which command groups of the main window are enabled from what the two panes show, and
 * keeps the tables that tie a group to its command ids and its name. KQComputeCommandStates starts
 * with everything off, lets the rules for the workspace, migration, scripts and comparisons switch
 * groups on, and ends with gates that switch off commands whose feature is absent. Its answer
 * depends on the inputs alone. KQCommandLock separately tracks which side is busy, and
 * KQGroupLocked tells which groups such a lock covers.
 */
#include "app/data/commandstates.h"

#include "dbaccess/schema/objectkinds.h"

#include <initializer_list>

namespace {

// The inputs parameters below are called in_ because a parameter named in would hide this
// function.
bool in(int kind, std::initializer_list<int> kinds)
{
    for (int k : kinds)
        if (k == kind)
            return true;
    return false;
}

// Groups, tables, views, virtual tables and their fields, switched on or off.
bool tableFamily(int k)
{
    return in(k, {KQ_OBJ_TABLES, KQ_OBJ_VIEWS, KQ_OBJ_TABLE, KQ_OBJ_VIEW, KQ_OBJ_FIELD,
                  KQ_OBJ_FIELD_OFF, KQ_OBJ_TABLE_OFF, KQ_OBJ_VIEW_OFF, KQ_OBJ_VIRTUALTABLES,
                  KQ_OBJ_VIRTUALTABLE, KQ_OBJ_VIRTUALFIELD});
}

bool procedureFamily(int k)
{
    // Wider than the stored procedure comparison, which wants a switched-on procedure in both
    // panes.
    return in(k, {KQ_OBJ_PROCEDURES, KQ_OBJ_PROCEDURE, KQ_OBJ_PROCEDURE_OFF});
}

bool fieldKind(int k)
{
    return in(k, {KQ_OBJ_FIELD, KQ_OBJ_FIELD_OFF, KQ_OBJ_VIRTUALFIELD});
}

// A table, view or virtual table.
bool objectKind(int k)
{
    // Switched-off tables and views are left out, so the comparison and migration rules that ask
    // this do not accept them, although tableFamily does.
    return in(k, {KQ_OBJ_TABLE, KQ_OBJ_VIEW, KQ_OBJ_VIRTUALTABLE});
}

// Collects the answer. The rules mostly add through on, so they may overlap freely; set can also
// take a group away, which makes its place in the order matter. Groups index the array without a
// check and must be valid group numbers.
struct Flags
{
    KQCommandStates s{};
    void on(std::initializer_list<int> groups)
    {
        for (int g : groups)
            s[static_cast<std::size_t>(g)] = true;
    }
    void set(int group, bool value) { s[static_cast<std::size_t>(group)] = value; }
};

void workspaceCommands(const KQCommandInputs& in_, Flags& f)
{
    if (!in_.workspaceOpen)
        return;
    f.on({KQ_GROUP_SAVE_WORKSPACE, KQ_GROUP_CLOSE_WORKSPACE, KQ_GROUP_ADD_DATA_SOURCE});
    // Any other value means no active pane. Returning here also keeps the index into side within
    // its two entries.
    if (in_.activeSide != 0 && in_.activeSide != 1)
        return;
    const KQSideInputs& p = in_.side[in_.activeSide];
    const bool open = p.hasConnection && p.connectionOpen;
    if (p.kind == KQ_OBJ_DSN) {
        f.on({KQ_GROUP_DELETE_DATA_SOURCE, KQ_GROUP_DATA_SOURCE_PROPERTIES});
        // A data source gets exactly one of the two: Disconnect while its connection is open,
        // Connect otherwise. Connect is offered on no other kind.
        f.on({open ? KQ_GROUP_DISCONNECT_DATA_SOURCE : KQ_GROUP_CONNECT_DATA_SOURCE});
    } else if (p.kind != KQ_OBJ_ROOT && p.kind != KQ_OBJ_DATASOURCES) {
        f.on({KQ_GROUP_DATA_SOURCE_PROPERTIES});
        if (open)
            f.on({KQ_GROUP_DISCONNECT_DATA_SOURCE});
    }
    f.on({KQ_GROUP_CUSTOM_SCHEMA_WIZARD});
    // The virtual table wizard is refused on a data source that is not open; the kinds below a
    // data source are not asked for an open connection.
    const bool closedSource = p.kind == KQ_OBJ_DSN && !open;
    if (!in(p.kind, {KQ_OBJ_NONE, KQ_OBJ_ROOT, KQ_OBJ_DATASOURCES}) && !closedSource)
        f.on({KQ_GROUP_VIRTUAL_TABLE_WIZARD});
}

// Tests one direction: a is what would be migrated and b must be a table, view or virtual table.
// The caller runs it both ways and the results add up. With a table group on the left and a table
// on the right, the first run enables structure and table, and the second adds nothing because a
// group fails as b; migrating data stays off.
void migration(int a, int b, Flags& f)
{
    if (!objectKind(b))
        return;
    if (a == KQ_OBJ_TABLE)
        f.on({KQ_GROUP_MIGRATE_STRUCTURE, KQ_GROUP_MIGRATE_DATA, KQ_GROUP_MIGRATE_TABLE});
    else if (a == KQ_OBJ_TABLES)
        f.on({KQ_GROUP_MIGRATE_STRUCTURE, KQ_GROUP_MIGRATE_TABLE});
    else if (a == KQ_OBJ_VIEW)
        f.on({KQ_GROUP_MIGRATE_DATA});
}

void scripts(const KQCommandInputs& in_, Flags& f)
{
    if (in_.activeSide != 0 && in_.activeSide != 1)
        return;
    const KQSideInputs& s = in_.side[in_.activeSide];
    // A connection must exist, but it need not be open.
    if (!s.hasConnection)
        return;
    const int k = s.kind;
    const bool virtualKind = k == KQ_OBJ_VIRTUALTABLE || k == KQ_OBJ_VIRTUALFIELD;
    // A selected field stands for its table, so a field whose parent is a view does not count.
    // Virtual fields are accepted whatever their parent.
    const bool tableLike =
        k == KQ_OBJ_TABLE ||
        ((k == KQ_OBJ_FIELD || k == KQ_OBJ_FIELD_OFF) && s.parentKind == KQ_OBJ_TABLE) ||
        virtualKind;
    if (tableLike) {
        f.on({KQ_GROUP_SCRIPT_STRUCTURE, KQ_GROUP_DATA_BACKUP});
        // An Access table thus gets structure, backup, indexes, aggregate and restore but no key
        // scripts; a virtual table gets structure and backup alone.
        if (s.dbms != KQ_STATE_DB_ACCESS && !virtualKind)
            f.on({KQ_GROUP_SCRIPT_PRIMARY_KEY, KQ_GROUP_SCRIPT_FOREIGN_KEY});
        if (!virtualKind)
            f.on({KQ_GROUP_SCRIPT_INDEXES, KQ_GROUP_SCRIPT_AGGREGATE, KQ_GROUP_DATA_RESTORE});
    }
    if (k == KQ_OBJ_TABLES)
        f.on({KQ_GROUP_SCRIPT_TABLE_GROUP});
}

// Keys: primary and foreign keys need a DBMS other than Access on both sides.
void keys(const KQSideInputs& l, const KQSideInputs& r, Flags& f)
{
    // Indexes have no DBMS condition. With Access on one side and another DBMS on the other, this
    // is the one group switched on here.
    f.on({KQ_GROUP_COMPARE_INDEXES});
    if (l.dbms != KQ_STATE_DB_ACCESS && r.dbms != KQ_STATE_DB_ACCESS)
        f.on({KQ_GROUP_COMPARE_PRIMARY_KEYS, KQ_GROUP_COMPARE_FOREIGN_KEYS});
}

// A field (of side a) against a table, view or virtual table (side b).
void fieldAgainstObject(const KQSideInputs& field, const KQSideInputs& object,
                        const KQSideInputs& l, const KQSideInputs& r, Flags& f)
{
    // The field and the object say which pane holds what; l and r are needed just for the DBMS
    // test in keys. A field of a view against a table stops at structure and data.
    if (!fieldKind(field.kind) || !objectKind(object.kind))
        return;
    f.on({KQ_GROUP_COMPARE_STRUCTURE, KQ_GROUP_COMPARE_DATA});
    if (object.kind == KQ_OBJ_TABLE && field.parentKind == KQ_OBJ_TABLE) {
        keys(l, r, f);
        f.on({KQ_GROUP_SYNC_TABLE_DATA, KQ_GROUP_SYNC_WIZARD});
    }
}

// Each block adds the groups for one kind of selection. The order counts for the synchronization
// wizard, which the package block may switch off and a later rule may switch on again.
void comparisons(const KQCommandInputs& in_, Flags& f)
{
    const KQSideInputs& l = in_.side[0];
    const KQSideInputs& r = in_.side[1];
    const int kL = l.kind;
    const int kR = r.kind;

    // Two fields.
    if (fieldKind(kL) && fieldKind(kR)) {
        f.on({KQ_GROUP_COMPARE_COLUMNS, KQ_GROUP_COMPARE_STRUCTURE});
        // Data belongs to the tables or views that own the fields, so both parents must be such
        // objects. Two virtual tables can be compared but not synchronized.
        if (objectKind(l.parentKind) && objectKind(r.parentKind)) {
            f.on({KQ_GROUP_COMPARE_DATA});
            if (!(l.parentKind == KQ_OBJ_VIRTUALTABLE && r.parentKind == KQ_OBJ_VIRTUALTABLE))
                f.on({KQ_GROUP_SYNC_TABLE_DATA, KQ_GROUP_SYNC_WIZARD});
        }
        if (l.parentKind == KQ_OBJ_TABLE && r.parentKind == KQ_OBJ_TABLE)
            keys(l, r, f);
    }

    // A field against an object, either way round.
    fieldAgainstObject(l, r, l, r, f);
    // At most one of the two calls has an effect, since no kind is both a field and an object.
    fieldAgainstObject(r, l, l, r, f);

    // Two objects, neither form on its SQL tab.
    if (l.tab != KQ_SQL_TAB && r.tab != KQ_SQL_TAB) {
        const auto tableOrVirtual = [](int k) {
            return k == KQ_OBJ_TABLE || k == KQ_OBJ_VIRTUALTABLE;
        };
        // At least one side must be a table or virtual table; two views have their own rule below.
        // A table against a virtual table gets structure, data and synchronization, but no keys.
        if ((tableOrVirtual(kL) && objectKind(kR)) || (tableOrVirtual(kR) && objectKind(kL))) {
            f.on({KQ_GROUP_COMPARE_STRUCTURE, KQ_GROUP_COMPARE_DATA});
            if (kL == KQ_OBJ_TABLE && kR == KQ_OBJ_TABLE)
                keys(l, r, f);
            if (!(kL == KQ_OBJ_VIRTUALTABLE && kR == KQ_OBJ_VIRTUALTABLE))
                f.on({KQ_GROUP_SYNC_TABLE_DATA, KQ_GROUP_SYNC_WIZARD});
        }
        if (kL == KQ_OBJ_VIEW && kR == KQ_OBJ_VIEW)
            f.on({KQ_GROUP_COMPARE_STRUCTURE, KQ_GROUP_COMPARE_DATA, KQ_GROUP_SYNC_TABLE_DATA,
                  KQ_GROUP_SYNC_WIZARD});
    }

    // The results of the two SQL consoles.
    if (l.tab == KQ_SQL_TAB && r.tab == KQ_SQL_TAB)
        f.set(KQ_GROUP_COMPARE_SQL, l.sqlResultColumns >= 1 && r.sqlResultColumns >= 1);

    // Packages.
    const auto tableFamilyNoVirtualField = [](int k) {
        // A virtual field belongs to the table family elsewhere, but cannot start a package
        // comparison.
        return tableFamily(k) && k != KQ_OBJ_VIRTUALFIELD;
    };
    if ((tableFamilyNoVirtualField(kL) && tableFamilyNoVirtualField(kR)) ||
        (procedureFamily(kL) && procedureFamily(kR))) {
        if (l.hasConnection && r.hasConnection && in_.comparisonWizard)
            f.on({KQ_GROUP_PACKAGE});
        // Matches a virtual table against another one or against their group. Two groups do not
        // match and fall through to the branch that switches the wizard on.
        const auto virtualPair = [](int a, int b) {
            return a == KQ_OBJ_VIRTUALTABLE &&
                   (b == KQ_OBJ_VIRTUALTABLE || b == KQ_OBJ_VIRTUALTABLES);
        };
        const auto fieldOf = [](int k) { return k == KQ_OBJ_FIELD || k == KQ_OBJ_FIELD_OFF; };
        // Two field rules meet here: with a field on either side the wizard keeps what the rules
        // above decided. A false set here lasts only while the workspace is closed or a pane has
        // no connection, because the next rule switches the wizard on regardless of the
        // selections.
        if (virtualPair(kL, kR) || virtualPair(kR, kL) || procedureFamily(kL) ||
            procedureFamily(kR))
            f.set(KQ_GROUP_SYNC_WIZARD, false);
        else if (!fieldOf(kL) && !fieldOf(kR))
            f.set(KQ_GROUP_SYNC_WIZARD, true);
    }

    // The wizard pairs the tables or views of a group in each pane: with a data source in each
    // pane it is offered whatever the selections, and says what to select where they give no
    // such group.
    if (in_.workspaceOpen && l.hasConnection && r.hasConnection)
        f.on({KQ_GROUP_SYNC_WIZARD});

    if (kL == KQ_OBJ_PROCEDURE && kR == KQ_OBJ_PROCEDURE)
        f.on({KQ_GROUP_COMPARE_PROCEDURES});
    // One pane on its SQL tab is enough to load or save, while comparing the results needs both.
    if (l.tab == KQ_SQL_TAB || r.tab == KQ_SQL_TAB)
        f.on({KQ_GROUP_LOAD_SQL, KQ_GROUP_SAVE_SQL});
}

} // namespace

KQCommandStates KQComputeCommandStates(const KQCommandInputs& inputs)
{
    Flags f;
    workspaceCommands(inputs, f);

    const int kL = inputs.side[0].kind;
    const int kR = inputs.side[1].kind;
    migration(kL, kR, f);
    migration(kR, kL, f);
    if ((kL == KQ_OBJ_PROCEDURE && in(kR, {KQ_OBJ_PROCEDURES, KQ_OBJ_PROCEDURE})) ||
        (kR == KQ_OBJ_PROCEDURE && in(kL, {KQ_OBJ_PROCEDURES, KQ_OBJ_PROCEDURE})))
        f.on({KQ_GROUP_MIGRATE_PROCEDURE});
    // Both panes must show the same family: a table group against a view qualifies, a table
    // against a procedure does not. Switched-off items count, and no connection is asked for.
    if (!in(kL, {KQ_OBJ_NONE, KQ_OBJ_ROOT, KQ_OBJ_DATASOURCES, KQ_OBJ_DSN, KQ_OBJ_DSN_FLAGGED,
                 KQ_OBJ_SCHEMA}) &&
        !in(kR, {KQ_OBJ_NONE, KQ_OBJ_ROOT, KQ_OBJ_DSN, KQ_OBJ_DSN_FLAGGED, KQ_OBJ_SCHEMA}) &&
        ((procedureFamily(kL) && procedureFamily(kR)) || (tableFamily(kL) && tableFamily(kR))))
        f.on({KQ_GROUP_MIGRATION_WIZARD});

    scripts(inputs, f);
    comparisons(inputs, f);

    // Gates: the callee of each of these commands must exist.
    const auto gate = [&f](int group, bool present) {
        // A gate can only take away: a present feature does not enable a command that the
        // selection ruled out. It therefore has to run after the rules.
        if (!present)
            f.set(group, false);
    };
    gate(KQ_GROUP_LOAD_SQL, inputs.sqlConsole);
    gate(KQ_GROUP_SAVE_SQL, inputs.sqlConsole);
    gate(KQ_GROUP_CUSTOM_SCHEMA_WIZARD, inputs.customSchemaWizard);
    gate(KQ_GROUP_VIRTUAL_TABLE_WIZARD, inputs.virtualTableWizard);
    gate(KQ_GROUP_DATA_BACKUP, inputs.dataBackup);
    gate(KQ_GROUP_DATA_RESTORE, inputs.dataRestore);
    return f.s;
}

// The position in the table is the group number, so a new group needs its entry at the same place
// here and in the names below. Where a group has two ids, the toolbar button's comes first and the
// menu's second: 32779 and 32787 both compare columns.
QList<int> KQCommandGroupCommands(int group)
{
    // In the order of KQCommandGroup.
    static const QList<int> commands[KQ_GROUP_COUNT] = {
        {32779, 32787}, {32782, 32789}, {32780, 32790}, {32783, 32791}, {32920, 32921},
        {32800, 32801}, {32802, 32803}, {32807, 32809}, {32937, 32938}, {32849},
        {32851},        {32852},        {32923},        {32857},        {32893},
        {32855},        {32853},        {32904},        {32905},        {32906},
        {32965},        {32907},        {32966},        {32967},        {6103},
        {32962},        {32964},        {6300},         {32947},        {32949},
        {32951},        {32952},        {32960},        {32953},        {32954},
    };
    // An unknown group gives an empty list, so a caller looping over it does nothing.
    return group >= 0 && group < KQ_GROUP_COUNT ? commands[group] : QList<int>();
}

// The texts are literals and stay valid for the whole run. The array is sized by KQ_GROUP_COUNT,
// so a missing entry would compile and leave a null pointer at the end.
const char* KQCommandGroupName(int group)
{
    static const char* const names[KQ_GROUP_COUNT] = {
        "compare columns",
        "compare structure",
        "compare primary keys",
        "compare indexes",
        "compare foreign keys",
        "compare data",
        "compare SQL results",
        "package comparison",
        "compare stored procedures",
        "script table structure",
        "script primary key",
        "script indexes",
        "script foreign key",
        "aggregate table script",
        "script table group",
        "load SQL from file",
        "save SQL to file",
        "migrate structure",
        "migrate data",
        "migrate table",
        "migrate stored procedure",
        "migration wizard",
        "data backup",
        "data restore",
        "custom schema wizard",
        "synchronize table data",
        "synchronization wizard",
        "virtual table wizard",
        "save workspace",
        "close workspace",
        "add data source",
        "delete data source",
        "data source properties",
        "connect data source",
        "disconnect data source",
    };
    return group >= 0 && group < KQ_GROUP_COUNT ? names[group] : "";
}

bool KQGroupLocked(int group)
{
    switch (group) {
    case KQ_GROUP_LOAD_SQL:
    case KQ_GROUP_SAVE_SQL:
    case KQ_GROUP_SAVE_WORKSPACE:
    case KQ_GROUP_CLOSE_WORKSPACE:
    case KQ_GROUP_ADD_DATA_SOURCE:
    case KQ_GROUP_DELETE_DATA_SOURCE:
    case KQ_GROUP_DATA_SOURCE_PROPERTIES:
    case KQ_GROUP_CONNECT_DATA_SOURCE:
    case KQ_GROUP_DISCONNECT_DATA_SOURCE:
        return false;
    default:
        // A group added later counts as locked until it is listed above; a number outside the
        // range does not.
        return group >= 0 && group < KQ_GROUP_COUNT;
    }
}

// Reports only the changes that matter to the caller. With IsLocked true while either side is
// busy, taking 0 and then 1 gives Taken and Unchanged, and releasing 0 and then 1 gives Unchanged
// and Released. The marks are flags, not counts: a side taken twice is free after one release.
KQCommandLock::Result KQCommandLock::Request(bool release, int side)
{
    if (side < 0 || side > 2)
        return Unchanged;
    // Must be read before the flags change, since both answers compare the state before with the
    // state after.
    const bool wasLocked = IsLocked();
    if (!release) {
        if (side == 2)
            return Unchanged; // a take names the side that works
        m_busy[side] = true;
        return wasLocked ? Unchanged : Taken;
    }
    // For a release, 2 means both sides at once.
    if (side == 2)
        m_busy[0] = m_busy[1] = false;
    else
        m_busy[side] = false;
    return wasLocked && !IsLocked() ? Released : Unchanged;
}
