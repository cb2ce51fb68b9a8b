// The main window's command tables and command states without a window: which groups each
// selection of the two sides enables, the command lock, the tooltips and the pane widths.

#include "app/data/commandstates.h"
#include "app/data/commandtables.h"
#include "app/data/panelayout.h"
#include "dbaccess/schema/objectkinds.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The DBMS code that Side() gives a connected side unless a case asks for another, so most
// expectations below are those of a SQLite data source.
constexpr int kSqlite = 8;
// Used by one case, whose active table is in an Access source. Against the other table cases it
// loses the scripts of the primary and foreign key and also the comparisons of both keys, while
// the index script and the index comparison stay.
constexpr int kAccess = 3;

// The connection state of one side, which Side() splits into two flags: None gives neither flag,
// Closed gives hasConnection alone, Open gives hasConnection and connectionOpen.
enum class Conn
{
    None,
    Closed,
    Open
};

// Builds the inputs of one side. The defaults describe a connected SQLite object outside the SQL
// tab, so Side(KQ_OBJ_TABLE) is a table of an open data source. Arguments go by position: to set
// the SQL result columns a case has to spell out the connection, the DBMS and the tab before them.
KQSideInputs Side(int kind, int parentKind = 0, Conn conn = Conn::Open, int dbms = kSqlite,
                  int tab = 0, int sqlColumns = 0)
{
    KQSideInputs s;
    s.kind = kind;
    s.parentKind = parentKind;
    s.hasConnection = conn != Conn::None;
    s.connectionOpen = conn == Conn::Open;
    // A side without a connection gets KQ_STATE_DB_NONE whatever DBMS was passed, so such a case
    // cannot carry a DBMS by accident. A closed connection keeps its DBMS.
    s.dbms = conn == Conn::None ? KQ_STATE_DB_NONE : dbms;
    s.tab = tab;
    s.sqlResultColumns = sqlColumns;
    return s;
}

using Groups = std::set<int>;

// The union of two sets. The left operand comes by value and serves as the result, so the shared
// constants below stay unchanged, and a group named on both sides counts once. Groups is just a
// std::set<int>, so argument-dependent lookup looks in std alone; the operator has to stay visible
// where the cases use it.
Groups operator+(Groups a, const Groups& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// Turns a set into text so that a failed comparison prints group names and not numbers. A std::set
// iterates in ascending order, so equal sets give equal texts however they were put together. The
// reverse needs different names for different groups.
std::string Describe(const Groups& groups)
{
    std::string out;
    // The separator goes in once out holds text, so two groups give "a, b" without a leading
    // comma.
    for (int g : groups)
        out += std::string(out.empty() ? "" : ", ") + KQCommandGroupName(g);
    // An empty set comes out as a visible word; the "no workspace" case relies on it on both sides
    // of its comparison.
    return out.empty() ? "(none)" : out;
}

// Turns the state array, whose index is the group number, into a set. It walks the whole range up
// to KQ_GROUP_COUNT, so a group that is on without being expected lands in the set and fails the
// case, too.
Groups OnGroups(const KQCommandStates& states)
{
    Groups on;
    for (int g = 0; g < KQ_GROUP_COUNT; ++g)
        if (states[static_cast<std::size_t>(g)])
            on.insert(g);
    return on;
}

// The workspace commands, and those for an object of an open data source in the active pane.
const Groups kWorkspace = {KQ_GROUP_SAVE_WORKSPACE, KQ_GROUP_CLOSE_WORKSPACE,
                           KQ_GROUP_ADD_DATA_SOURCE};
// Built from kWorkspace, which must stay defined above it: objects at namespace scope are
// constructed in the order of their definitions. Deleting and connecting a data source are left
// out; the cases add the first where the active side is a data source under "Data Sources", and
// the second where that source also has no open connection.
const Groups kOpenObject =
    kWorkspace + Groups{KQ_GROUP_DATA_SOURCE_PROPERTIES, KQ_GROUP_DISCONNECT_DATA_SOURCE,
                        KQ_GROUP_CUSTOM_SCHEMA_WIZARD, KQ_GROUP_VIRTUAL_TABLE_WIZARD};
// Every script of a table in the active pane (a DBMS other than Access).
const Groups kTableScripts = {KQ_GROUP_SCRIPT_STRUCTURE,   KQ_GROUP_DATA_BACKUP,
                              KQ_GROUP_SCRIPT_PRIMARY_KEY, KQ_GROUP_SCRIPT_FOREIGN_KEY,
                              KQ_GROUP_SCRIPT_INDEXES,     KQ_GROUP_SCRIPT_AGGREGATE,
                              KQ_GROUP_DATA_RESTORE};
// Expected as a whole where a table in the active pane faces a table or a view. Other pairs get a
// part of it: a table facing a table group keeps all but KQ_GROUP_MIGRATE_DATA, and the field
// cases keep just the wizard.
const Groups kTableMigration = {KQ_GROUP_MIGRATE_STRUCTURE, KQ_GROUP_MIGRATE_DATA,
                                KQ_GROUP_MIGRATE_TABLE, KQ_GROUP_MIGRATION_WIZARD};

// One row of the state table: the workspace flag, the active pane, the selection of both panes and
// the complete set of groups that must be on.
struct StateCase
{
    const char* name;
    bool workspace;
    // 0 is the left pane and 1 the right, the same numbers that index KQCommandInputs::side.
    int active;
    KQSideInputs left;
    KQSideInputs right;
    Groups on; // every other group off
};

} // namespace

// Runs each row through KQComputeCommandStates and compares the complete set of enabled groups, so
// a surplus group fails as surely as a missing one. The flags for missing callees keep the
// defaults of KQCommandInputs; the expectations need them on, since the wizards, the backup and
// the SQL file groups are listed here.
TEST(CommandStates, EachSelectionEnablesItsGroups)
{
    using G = KQCommandGroup;
    // Some rows are best read in pairs. Two tables on tab 7 with 3 and 0 result columns get no
    // KQ_GROUP_COMPARE_SQL, while 3 and 3 do. On that tab the comparisons of structure, data and
    // indexes are off as well, although two tables are selected. A data source whose connection is
    // closed expects the same groups as one that has no connection.
    const std::vector<StateCase> cases = {
        // The selections of the command-state rules, as written. The synchronization wizard
        // is offered wherever both panes hold a connection (it says what to select where the
        // selections give no group).
        {"table left, view right, both connected", true, 0, Side(KQ_OBJ_TABLE), Side(KQ_OBJ_VIEW),
         kOpenObject + kTableMigration + kTableScripts +
             Groups{G::KQ_GROUP_COMPARE_STRUCTURE, G::KQ_GROUP_COMPARE_DATA, G::KQ_GROUP_PACKAGE,
                    G::KQ_GROUP_SYNC_TABLE_DATA, G::KQ_GROUP_SYNC_WIZARD}},
        {"two tables, the left one in an Access data source", true, 0,
         Side(KQ_OBJ_TABLE, 0, Conn::Open, kAccess), Side(KQ_OBJ_TABLE),
         kOpenObject + kTableMigration +
             Groups{G::KQ_GROUP_SCRIPT_STRUCTURE, G::KQ_GROUP_DATA_BACKUP,
                    G::KQ_GROUP_SCRIPT_INDEXES, G::KQ_GROUP_SCRIPT_AGGREGATE,
                    G::KQ_GROUP_DATA_RESTORE, G::KQ_GROUP_COMPARE_STRUCTURE,
                    G::KQ_GROUP_COMPARE_DATA, G::KQ_GROUP_COMPARE_INDEXES, G::KQ_GROUP_PACKAGE,
                    G::KQ_GROUP_SYNC_TABLE_DATA, G::KQ_GROUP_SYNC_WIZARD}},
        {"two virtual tables", true, 0, Side(KQ_OBJ_VIRTUALTABLE), Side(KQ_OBJ_VIRTUALTABLE),
         kOpenObject + Groups{G::KQ_GROUP_MIGRATION_WIZARD, G::KQ_GROUP_SCRIPT_STRUCTURE,
                              G::KQ_GROUP_DATA_BACKUP, G::KQ_GROUP_COMPARE_STRUCTURE,
                              G::KQ_GROUP_COMPARE_DATA, G::KQ_GROUP_PACKAGE,
                              G::KQ_GROUP_SYNC_WIZARD}},
        {"table group left, stored procedure right", true, 0, Side(KQ_OBJ_TABLES),
         Side(KQ_OBJ_PROCEDURE),
         kOpenObject + Groups{G::KQ_GROUP_SCRIPT_TABLE_GROUP, G::KQ_GROUP_SYNC_WIZARD}},
        {"two stored procedures, both connected", true, 0, Side(KQ_OBJ_PROCEDURE),
         Side(KQ_OBJ_PROCEDURE),
         kOpenObject + Groups{G::KQ_GROUP_MIGRATE_PROCEDURE, G::KQ_GROUP_MIGRATION_WIZARD,
                              G::KQ_GROUP_PACKAGE, G::KQ_GROUP_COMPARE_PROCEDURES,
                              G::KQ_GROUP_SYNC_WIZARD}},
        {"both on the SQL tab, the right result list empty", true, 0,
         Side(KQ_OBJ_TABLE, 0, Conn::Open, kSqlite, 7, 3),
         Side(KQ_OBJ_TABLE, 0, Conn::Open, kSqlite, 7, 0),
         kOpenObject + kTableMigration + kTableScripts +
             Groups{G::KQ_GROUP_PACKAGE, G::KQ_GROUP_SYNC_WIZARD, G::KQ_GROUP_LOAD_SQL,
                    G::KQ_GROUP_SAVE_SQL}},
        {"both on the SQL tab with three result columns each", true, 0,
         Side(KQ_OBJ_TABLE, 0, Conn::Open, kSqlite, 7, 3),
         Side(KQ_OBJ_TABLE, 0, Conn::Open, kSqlite, 7, 3),
         kOpenObject + kTableMigration + kTableScripts +
             Groups{G::KQ_GROUP_PACKAGE, G::KQ_GROUP_SYNC_WIZARD, G::KQ_GROUP_LOAD_SQL,
                    G::KQ_GROUP_SAVE_SQL, G::KQ_GROUP_COMPARE_SQL}},
        {"only the right form on the SQL tab", true, 1, Side(KQ_OBJ_DSN),
         Side(KQ_OBJ_TABLE, 0, Conn::Open, kSqlite, 7, 3),
         kOpenObject + kTableScripts +
             Groups{G::KQ_GROUP_LOAD_SQL, G::KQ_GROUP_SAVE_SQL, G::KQ_GROUP_SYNC_WIZARD}},

        // Workspace and data sources.
        {"no workspace",
         false,
         0,
         Side(KQ_OBJ_ROOT, 0, Conn::None),
         Side(KQ_OBJ_ROOT, 0, Conn::None),
         {}},
        {"data source not connected", true, 0, Side(KQ_OBJ_DSN, KQ_OBJ_DATASOURCES, Conn::None),
         Side(KQ_OBJ_ROOT, 0, Conn::None),
         kWorkspace + Groups{G::KQ_GROUP_DELETE_DATA_SOURCE, G::KQ_GROUP_DATA_SOURCE_PROPERTIES,
                             G::KQ_GROUP_CONNECT_DATA_SOURCE, G::KQ_GROUP_CUSTOM_SCHEMA_WIZARD}},
        {"data source whose connection was closed", true, 0,
         Side(KQ_OBJ_DSN, KQ_OBJ_DATASOURCES, Conn::Closed), Side(KQ_OBJ_ROOT, 0, Conn::None),
         kWorkspace + Groups{G::KQ_GROUP_DELETE_DATA_SOURCE, G::KQ_GROUP_DATA_SOURCE_PROPERTIES,
                             G::KQ_GROUP_CONNECT_DATA_SOURCE, G::KQ_GROUP_CUSTOM_SCHEMA_WIZARD}},
        {"data source connected", true, 0, Side(KQ_OBJ_DSN, KQ_OBJ_DATASOURCES),
         Side(KQ_OBJ_ROOT, 0, Conn::None),
         kWorkspace + Groups{G::KQ_GROUP_DELETE_DATA_SOURCE, G::KQ_GROUP_DATA_SOURCE_PROPERTIES,
                             G::KQ_GROUP_DISCONNECT_DATA_SOURCE, G::KQ_GROUP_CUSTOM_SCHEMA_WIZARD,
                             G::KQ_GROUP_VIRTUAL_TABLE_WIZARD}},
        {"right pane active on a connected data source", true, 1,
         Side(KQ_OBJ_DSN, KQ_OBJ_DATASOURCES, Conn::None), Side(KQ_OBJ_DSN, KQ_OBJ_DATASOURCES),
         kWorkspace + Groups{G::KQ_GROUP_DELETE_DATA_SOURCE, G::KQ_GROUP_DATA_SOURCE_PROPERTIES,
                             G::KQ_GROUP_DISCONNECT_DATA_SOURCE, G::KQ_GROUP_CUSTOM_SCHEMA_WIZARD,
                             G::KQ_GROUP_VIRTUAL_TABLE_WIZARD}},
        {"workspace root", true, 0, Side(KQ_OBJ_ROOT, 0, Conn::None),
         Side(KQ_OBJ_ROOT, 0, Conn::None), kWorkspace + Groups{G::KQ_GROUP_CUSTOM_SCHEMA_WIZARD}},
        {"\"Data Sources\"", true, 0, Side(KQ_OBJ_DATASOURCES, KQ_OBJ_ROOT, Conn::None),
         Side(KQ_OBJ_ROOT, 0, Conn::None), kWorkspace + Groups{G::KQ_GROUP_CUSTOM_SCHEMA_WIZARD}},

        // Fields.
        {"two fields of tables", true, 0, Side(KQ_OBJ_FIELD, KQ_OBJ_TABLE),
         Side(KQ_OBJ_FIELD, KQ_OBJ_TABLE),
         kOpenObject + kTableScripts +
             Groups{G::KQ_GROUP_MIGRATION_WIZARD, G::KQ_GROUP_COMPARE_COLUMNS,
                    G::KQ_GROUP_COMPARE_STRUCTURE, G::KQ_GROUP_COMPARE_DATA,
                    G::KQ_GROUP_COMPARE_INDEXES, G::KQ_GROUP_COMPARE_PRIMARY_KEYS,
                    G::KQ_GROUP_COMPARE_FOREIGN_KEYS, G::KQ_GROUP_SYNC_TABLE_DATA,
                    G::KQ_GROUP_SYNC_WIZARD, G::KQ_GROUP_PACKAGE}},
        {"two fields of views", true, 0, Side(KQ_OBJ_FIELD, KQ_OBJ_VIEW),
         Side(KQ_OBJ_FIELD_OFF, KQ_OBJ_VIEW),
         kOpenObject + Groups{G::KQ_GROUP_MIGRATION_WIZARD, G::KQ_GROUP_COMPARE_COLUMNS,
                              G::KQ_GROUP_COMPARE_STRUCTURE, G::KQ_GROUP_COMPARE_DATA,
                              G::KQ_GROUP_SYNC_TABLE_DATA, G::KQ_GROUP_SYNC_WIZARD,
                              G::KQ_GROUP_PACKAGE}},
        {"two fields of virtual tables", true, 0, Side(KQ_OBJ_VIRTUALFIELD, KQ_OBJ_VIRTUALTABLE),
         Side(KQ_OBJ_VIRTUALFIELD, KQ_OBJ_VIRTUALTABLE),
         kOpenObject + Groups{G::KQ_GROUP_MIGRATION_WIZARD, G::KQ_GROUP_SCRIPT_STRUCTURE,
                              G::KQ_GROUP_DATA_BACKUP, G::KQ_GROUP_COMPARE_COLUMNS,
                              G::KQ_GROUP_COMPARE_STRUCTURE, G::KQ_GROUP_COMPARE_DATA,
                              G::KQ_GROUP_SYNC_WIZARD}},
        {"a field against a table", true, 1, Side(KQ_OBJ_FIELD, KQ_OBJ_TABLE), Side(KQ_OBJ_TABLE),
         kOpenObject + kTableScripts +
             Groups{G::KQ_GROUP_MIGRATION_WIZARD, G::KQ_GROUP_COMPARE_STRUCTURE,
                    G::KQ_GROUP_COMPARE_DATA, G::KQ_GROUP_COMPARE_INDEXES,
                    G::KQ_GROUP_COMPARE_PRIMARY_KEYS, G::KQ_GROUP_COMPARE_FOREIGN_KEYS,
                    G::KQ_GROUP_SYNC_TABLE_DATA, G::KQ_GROUP_SYNC_WIZARD, G::KQ_GROUP_PACKAGE}},
        {"a view against a field of a view", true, 0, Side(KQ_OBJ_VIEW),
         Side(KQ_OBJ_FIELD, KQ_OBJ_VIEW),
         kOpenObject + Groups{G::KQ_GROUP_MIGRATION_WIZARD, G::KQ_GROUP_COMPARE_STRUCTURE,
                              G::KQ_GROUP_COMPARE_DATA, G::KQ_GROUP_PACKAGE,
                              G::KQ_GROUP_SYNC_WIZARD}},

        // Procedures and groups.
        {"stored procedure group against a stored procedure", true, 0, Side(KQ_OBJ_PROCEDURES),
         Side(KQ_OBJ_PROCEDURE),
         kOpenObject + Groups{G::KQ_GROUP_MIGRATE_PROCEDURE, G::KQ_GROUP_MIGRATION_WIZARD,
                              G::KQ_GROUP_PACKAGE, G::KQ_GROUP_SYNC_WIZARD}},
        {"table group against a table, right pane active", true, 1, Side(KQ_OBJ_TABLES),
         Side(KQ_OBJ_TABLE),
         kOpenObject + kTableScripts +
             Groups{G::KQ_GROUP_MIGRATE_STRUCTURE, G::KQ_GROUP_MIGRATE_TABLE,
                    G::KQ_GROUP_MIGRATION_WIZARD, G::KQ_GROUP_PACKAGE, G::KQ_GROUP_SYNC_WIZARD}},
        {"a table without a connection on either side", false, 0, Side(KQ_OBJ_TABLE, 0, Conn::None),
         Side(KQ_OBJ_TABLE, 0, Conn::None),
         kTableMigration + Groups{G::KQ_GROUP_COMPARE_STRUCTURE, G::KQ_GROUP_COMPARE_DATA,
                                  G::KQ_GROUP_COMPARE_INDEXES, G::KQ_GROUP_COMPARE_PRIMARY_KEYS,
                                  G::KQ_GROUP_COMPARE_FOREIGN_KEYS, G::KQ_GROUP_SYNC_TABLE_DATA,
                                  G::KQ_GROUP_SYNC_WIZARD}},
    };
    // The last row has neither a workspace nor a connection and still expects migration,
    // comparison and synchronization groups. These must therefore not be made to depend on either;
    // the workspace, data source and script groups are the ones that go.
    for (const StateCase& c : cases) {
        // A new record for each row, so nothing set for one row reaches the next.
        KQCommandInputs inputs;
        inputs.workspaceOpen = c.workspace;
        inputs.activeSide = c.active;
        // Index 0 is the left pane whichever pane is active; activeSide alone says whose selection
        // drives the commands for one object. In "a field against a table" it is 1, so the scripts
        // are those of the table on the right.
        inputs.side[0] = c.left;
        inputs.side[1] = c.right;
        const Groups on = OnGroups(KQComputeCommandStates(inputs));
        // An EXPECT, so one wrong row is reported by its name and the remaining rows still run.
        EXPECT_EQ(Describe(on), Describe(c.on)) << c.name;
    }
}

// A command whose callee is missing stays off whatever the selection; with the callee there,
// the selection decides as before. Each selection enables the gated group without its gate.
TEST(CommandStates, MissingCalleesKeepTheirCommandsOff)
{
    // One flag of KQCommandInputs with a group it switches off and a selection that turns this
    // group on while the flag is set.
    struct GateCase
    {
        const char* name;
        int group;
        // A pointer to the data member, so that one loop can clear a different flag for each row
        // through inputs.*c.gate.
        bool KQCommandInputs::*gate;
        KQSideInputs active;
    };
    // The result column count stays 0: loading and saving SQL need the SQL tab, not a result.
    const KQSideInputs onSqlTab = Side(KQ_OBJ_TABLE, 0, Conn::Open, kSqlite, KQ_SQL_TAB);
    // The first two rows share one flag, the others have their own. The custom schema row uses a
    // closed data source because that wizard does not need an open connection; the virtual table
    // wizard does, so its row has one.
    const std::vector<GateCase> cases = {
        {"load SQL without a console", KQ_GROUP_LOAD_SQL, &KQCommandInputs::sqlConsole, onSqlTab},
        {"save SQL without a console", KQ_GROUP_SAVE_SQL, &KQCommandInputs::sqlConsole, onSqlTab},
        {"custom schema wizard without the navigator's", KQ_GROUP_CUSTOM_SCHEMA_WIZARD,
         &KQCommandInputs::customSchemaWizard, Side(KQ_OBJ_DSN, 0, Conn::Closed)},
        {"virtual table wizard without the navigator's", KQ_GROUP_VIRTUAL_TABLE_WIZARD,
         &KQCommandInputs::virtualTableWizard, Side(KQ_OBJ_TABLE)},
        {"data backup without the navigator's", KQ_GROUP_DATA_BACKUP,
         &KQCommandInputs::dataBackup, Side(KQ_OBJ_TABLE)},
        {"data restore without the navigator's", KQ_GROUP_DATA_RESTORE,
         &KQCommandInputs::dataRestore, Side(KQ_OBJ_FIELD, KQ_OBJ_TABLE)},
    };
    for (const GateCase& c : cases) {
        // Each flag is tried with the left and then the right side active, which would show a rule
        // that looks at one fixed side. The inactive side holds a connected table.
        for (int active = 0; active < 2; ++active) {
            KQCommandInputs inputs;
            inputs.workspaceOpen = true;
            inputs.activeSide = active;
            inputs.side[active] = c.active;
            // 1 - active is the index of the other side: 0 gives 1, and 1 gives 0.
            inputs.side[1 - active] = Side(KQ_OBJ_TABLE);
            const KQCommandStates with = KQComputeCommandStates(inputs);
            // The control run. Without it a selection that leaves the group off anyway would let
            // the check below pass for the wrong reason.
            EXPECT_TRUE(with[static_cast<std::size_t>(c.group)]) << c.name;
            // The same inputs with this one flag cleared, so a difference between the two results
            // comes from the flag.
            inputs.*c.gate = false;
            const KQCommandStates without = KQComputeCommandStates(inputs);
            EXPECT_FALSE(without[static_cast<std::size_t>(c.group)]) << c.name;
            // Nothing else changes with the gate.
            KQCommandStates rest = with;
            // The expected result is the first run with the gated group taken out.
            rest[static_cast<std::size_t>(c.group)] = false;
            // The console flag covers two groups, so both leave the expectation. Otherwise the row
            // for loading would report saving as an unexpected change, and the other way round.
            if (c.gate == &KQCommandInputs::sqlConsole)
                rest[KQ_GROUP_LOAD_SQL] = rest[KQ_GROUP_SAVE_SQL] = false;
            EXPECT_EQ(OnGroups(without), OnGroups(rest)) << c.name;
        }
    }
}

// Goes through the command ids of each group once, looking for ids listed twice and counting the
// groups that the lock disables.
TEST(CommandStates, GroupsNameTheirCommands)
{
    // Every command id belongs to one group only, and the lock leaves the workspace, data
    // source and SQL file groups alone.
    std::set<int> seen;
    int locked = 0;
    for (int g = 0; g < KQ_GROUP_COUNT; ++g) {
        // insert().second is false when the id was seen before, so a duplicate is reported by its
        // number.
        for (int id : KQCommandGroupCommands(g))
            EXPECT_TRUE(seen.insert(id).second) << id;
        locked += KQGroupLocked(g) ? 1 : 0;
    }
    // The number of different ids over the groups. Adding a command to a group or removing one
    // changes it, so this figure has to follow the table.
    EXPECT_EQ(seen.size(), 44u);
    // Counts groups, not commands: a group with two ids adds one.
    EXPECT_EQ(locked, 26);
    // QList equality includes the order, so 32779 has to stay in front of 32787.
    EXPECT_EQ(KQCommandGroupCommands(KQ_GROUP_COMPARE_COLUMNS), (QList<int>{32779, 32787}));
    EXPECT_EQ(KQCommandGroupCommands(KQ_GROUP_VIRTUAL_TABLE_WIZARD), (QList<int>{6300}));
    EXPECT_FALSE(KQGroupLocked(KQ_GROUP_LOAD_SQL));
    EXPECT_FALSE(KQGroupLocked(KQ_GROUP_CONNECT_DATA_SOURCE));
    EXPECT_TRUE(KQGroupLocked(KQ_GROUP_DATA_RESTORE));
}

// ------------------------------------------------------------------------------ the lock

TEST(CommandLock, OneBusyFlagPerSide)
{
    // One call of KQCommandLock::Request. Sides 0 and 1 are the panes. Side 2 stands for no single
    // pane: as a release it clears both flags, as a take it changes nothing.
    struct Step
    {
        bool release;
        int side;
    };
    // A row replays the steps of before on a new lock, makes the request, and then checks the
    // flags of both sides, the lock as a whole and the Go to commands.
    struct LockCase
    {
        const char* name;
        std::vector<Step> before; // requests that set up the flags
        Step request;
        bool leftBusy;
        bool rightBusy;
        bool locked;
        bool goTo; // the Go to commands enabled afterwards
    };
    // A release counts just for its own side. With left and right busy, a release by the left
    // leaves the right one busy and the lock held; a second release, or one for side 2, is needed
    // to free it. A side out of range, such as 5, leaves the flags alone.
    const std::vector<LockCase> cases = {
        {"a free lock taken by the left side", {}, {false, 0}, true, false, true, false},
        {"the left holds and the right releases",
         {{false, 0}},
         {true, 1},
         true,
         false,
         true,
         false},
        {"the left holds and a release names side 2",
         {{false, 0}},
         {true, 2},
         false,
         false,
         false,
         true},
        {"the holder releases", {{false, 0}}, {true, 0}, false, false, false, true},
        {"both busy and the left releases",
         {{false, 0}, {false, 1}},
         {true, 0},
         false,
         true,
         true,
         false},
        {"both busy and side 2 releases",
         {{false, 0}, {false, 1}},
         {true, 2},
         false,
         false,
         false,
         true},
        {"the holder takes twice", {{false, 0}}, {false, 0}, true, false, true, false},
        {"a release while the lock is free", {}, {true, 0}, false, false, false, true},
        {"a take that names no side", {}, {false, 2}, false, false, false, true},
        {"a side out of range", {{false, 1}}, {true, 5}, false, true, true, false},
    };
    for (const LockCase& c : cases) {
        KQCommandLock lock;
        // Starts enabled, as the Go to commands are while the lock is free.
        bool goTo = true;
        // Acts on the answer as a caller does, so goTo shows whether Request returned the right
        // answer at each step and not merely whether the flags came out right.
        auto apply = [&](const Step& s) {
            switch (lock.Request(s.release, s.side)) {
            case KQCommandLock::Taken:
                goTo = false;
                break;
            case KQCommandLock::Released:
                goTo = true;
                break;
            // Must leave goTo alone. When one of two busy sides releases, the other still holds
            // the lock and the Go to commands have to stay off.
            case KQCommandLock::Unchanged:
                break;
            }
        };
        for (const Step& s : c.before)
            apply(s);
        // Goes through the same lambda as the steps before, so goTo holds the effect of the whole
        // sequence.
        apply(c.request);
        EXPECT_EQ(lock.IsBusy(0), c.leftBusy) << c.name;
        EXPECT_EQ(lock.IsBusy(1), c.rightBusy) << c.name;
        EXPECT_EQ(lock.IsLocked(), c.locked) << c.name;
        EXPECT_EQ(goTo, c.goTo) << c.name;
        // Owner() gives the busy side, or 2 when neither is. No row ends with both sides busy, so
        // the order of the two tests in this expression decides nothing here.
        EXPECT_EQ(lock.Owner(), c.leftBusy ? 0 : (c.rightBusy ? 1 : 2)) << c.name;
    }
}

// ---------------------------------------------------------------------------- the tables

TEST(CommandTables, TooltipsOfTheButtonsAndCommands)
{
    // The texts are compared exactly, wording and trailing blanks included (two of them end in a
    // blank), so an edit of the table has to be repeated here.
    const std::vector<std::pair<int, const char*>> tips = {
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
        // Not listed: no tooltip.
        {32787, ""},
        {32792, ""},
        {32965, ""},
        {0, ""},
        {-1, ""},
    };
    // A null and an empty QString compare equal, so either is accepted for an id without a
    // tooltip.
    for (const auto& [id, text] : tips)
        EXPECT_EQ(KQToolTipText(id), QString::fromUtf8(text)) << id;
}

// Checks four small lookups: the setting name of a recent workspace slot, the tab of a Go to
// command, the mask bit of a drop-down item and the record of a drop-down button.
TEST(CommandTables, RecentSlotsGoToTabsAndDropDownBits)
{
    EXPECT_EQ(KQRecentWorkspaceValueName(0), QStringLiteral("Recent Workspace 0"));
    EXPECT_EQ(KQRecentWorkspaceValueName(3), QStringLiteral("Recent Workspace 3"));

    // -1 is the answer for a command that is not a Go to command, here 32813. The tab does not
    // follow from the id: 32823 leads to tab 2 but 32829 to tab 1, and no row leads to tab 6.
    const std::vector<std::pair<int, int>> tabs = {{32828, 0}, {32829, 1}, {32823, 2}, {32824, 3},
                                                   {32825, 4}, {32919, 5}, {32826, 7}, {32813, -1}};
    for (const auto& [id, tab] : tabs)
        EXPECT_EQ(KQGoToTab(id), tab) << id;

    // The bits are not one run either: 9504 gives 0x8 and the next item, 9505, gives 0x200. Ids
    // just past a range, 9206 and 9305, give 0, that is, no bit to flip.
    const std::vector<std::pair<int, std::uint32_t>> bits = {
        {9201, 0x100000}, {9205, 0x1000000}, {9301, 0x1},   {9304, 0x8}, {9501, 0x1},
        {9504, 0x8},      {9505, 0x200},     {9506, 0x400}, {9206, 0},   {9305, 0}};
    for (const auto& [id, bit] : bits)
        EXPECT_EQ(KQDropDownItemBit(id), bit) << id;

    // An ASSERT, because the next line dereferences the result; a null pointer would crash the run
    // and not just fail the test.
    ASSERT_NE(KQFindDropDownButton(32802), nullptr);
    EXPECT_STREQ(KQFindDropDownButton(32802)->settingKey, "Compare Data Mask");
    EXPECT_STREQ(KQFindDropDownButton(32782)->settingKey, "Compare Table Structure Mask");
    EXPECT_EQ(KQFindDropDownButton(32920)->menu, KQ_MENU_DROPDOWN_FOREIGN_KEY);
    // Comparison commands without a drop-down of their own give a null pointer, so a caller has to
    // check the result.
    EXPECT_EQ(KQFindDropDownButton(32937), nullptr);
    EXPECT_EQ(KQFindDropDownButton(32916), nullptr);
}

// ------------------------------------------------------------------------------ pane widths

TEST(PaneLayout, ColumnsForEachRequest)
{
    // The request (which side, show or hide, whether the other side is shown, whether a start page
    // is up) and the expected columns for a total width of 1000.
    struct ArrangeCase
    {
        const char* name;
        int side;
        bool show;
        bool otherShown;
        bool startPage;
        bool change;
        int left;
        int right;
        // One figure for both panes, as the rows expect equal minimums on the left and the right.
        int minimum;
    };
    // From 1000, two panes get 500 each, or 333 and 666 with a start page. A pane on its own gets
    // 998 and the other keeps 1. The minimum is 1 in the rows that show one side alone and 0 in
    // those that hide one.
    const std::vector<ArrangeCase> cases = {
        {"both shown in work mode", 0, true, true, false, true, 500, 500, 0},
        {"both shown, asked for the right side", 1, true, true, false, true, 500, 500, 0},
        {"both shown while a form shows its start page", 1, true, true, true, true, 333, 666, 0},
        {"the left side alone", 0, true, false, false, true, 998, 1, 1},
        {"the right side alone", 1, true, false, true, true, 1, 998, 1},
        {"the left side hidden", 0, false, true, false, true, 1, 998, 0},
        {"the right side hidden", 1, false, true, false, true, 998, 1, 0},
        {"both would be hidden", 0, false, false, false, false, 0, 0, 0},
    };
    for (const ArrangeCase& c : cases) {
        const KQPaneArrangement a = KQArrangePanes(1000, c.side, c.show, c.otherShown, c.startPage);
        EXPECT_EQ(a.change, c.change) << c.name;
        // Without a change the widths carry no meaning, and the zeros of that row are mere
        // fillers.
        if (!c.change)
            continue;
        EXPECT_EQ(a.widths[0], c.left) << c.name;
        EXPECT_EQ(a.widths[1], c.right) << c.name;
        EXPECT_EQ(a.minimums[0], c.minimum) << c.name;
        EXPECT_EQ(a.minimums[1], c.minimum) << c.name;
    }
}

// Each form's width is halved in whole pixels, then the first pane gives up 4 and the second 5.
TEST(PaneLayout, StatusPanesHalveEachForm)
{
    // 600 halves to 300, giving 296 and 295; 401 halves to 200, giving 196 and 195.
    EXPECT_EQ(KQStatusPaneWidths(600, 401), (std::array<int, 4>{296, 295, 196, 195}));
    EXPECT_EQ(KQStatusPaneWidths(1, 1000), (std::array<int, 4>{0, 0, 496, 495}));
    // Results below zero become 0: 9 halves to 4, which would give 0 and -1, while 10 halves to 5
    // and gives 1 and 0.
    EXPECT_EQ(KQStatusPaneWidths(9, 10), (std::array<int, 4>{0, 0, 1, 0}));
}
