#pragma once
// Which of the main window's commands are enabled, from what the two form panes have selected:
// one pure function over plain values (object kinds KQ_OBJ_* of dbaccess/schema/objectkinds.h,
// DBMS codes KQ_DB_* of dbaccess/connection.h), and the command lock that a pane's long read
// or statement run takes while it works.

#include "kqappdata_export.h"

#include <QList>

#include <array>

// The command groups; each enables the commands KQCommandGroupCommands lists.
enum KQCommandGroup : int
{
    KQ_GROUP_COMPARE_COLUMNS,
    KQ_GROUP_COMPARE_STRUCTURE,
    KQ_GROUP_COMPARE_PRIMARY_KEYS,
    KQ_GROUP_COMPARE_INDEXES,
    KQ_GROUP_COMPARE_FOREIGN_KEYS,
    KQ_GROUP_COMPARE_DATA,
    KQ_GROUP_COMPARE_SQL,
    KQ_GROUP_PACKAGE,
    KQ_GROUP_COMPARE_PROCEDURES,
    KQ_GROUP_SCRIPT_STRUCTURE,
    KQ_GROUP_SCRIPT_PRIMARY_KEY,
    KQ_GROUP_SCRIPT_INDEXES,
    KQ_GROUP_SCRIPT_FOREIGN_KEY,
    KQ_GROUP_SCRIPT_AGGREGATE,
    KQ_GROUP_SCRIPT_TABLE_GROUP,
    KQ_GROUP_LOAD_SQL,
    KQ_GROUP_SAVE_SQL,
    KQ_GROUP_MIGRATE_STRUCTURE,
    KQ_GROUP_MIGRATE_DATA,
    KQ_GROUP_MIGRATE_TABLE,
    KQ_GROUP_MIGRATE_PROCEDURE,
    KQ_GROUP_MIGRATION_WIZARD,
    KQ_GROUP_DATA_BACKUP,
    KQ_GROUP_DATA_RESTORE,
    KQ_GROUP_CUSTOM_SCHEMA_WIZARD,
    KQ_GROUP_SYNC_TABLE_DATA,
    KQ_GROUP_SYNC_WIZARD,
    KQ_GROUP_VIRTUAL_TABLE_WIZARD,
    KQ_GROUP_SAVE_WORKSPACE,
    KQ_GROUP_CLOSE_WORKSPACE,
    KQ_GROUP_ADD_DATA_SOURCE,
    KQ_GROUP_DELETE_DATA_SOURCE,
    KQ_GROUP_DATA_SOURCE_PROPERTIES,
    KQ_GROUP_CONNECT_DATA_SOURCE,
    KQ_GROUP_DISCONNECT_DATA_SOURCE,
    KQ_GROUP_COUNT
};

// The commands a group enables (32779 and 32787 for compare columns, ...).
KQAPPDATA_EXPORT QList<int> KQCommandGroupCommands(int group);
// The group's name for messages and test output ("compare columns").
KQAPPDATA_EXPORT const char* KQCommandGroupName(int group);
// The groups a command lock switches off: the nine compare groups, the six script groups, the
// five migration groups, data backup and restore, the custom schema wizard, the two
// synchronization groups and the virtual table wizard. Load and save SQL and the workspace and
// data-source groups stay as they are.
KQAPPDATA_EXPORT bool KQGroupLocked(int group);

// DBMS code of an Access data source (KQ_DB_ACCESS) and of a side without a connection
// (KQ_DB_OTHER).
inline constexpr int KQ_STATE_DB_ACCESS = 3;
inline constexpr int KQ_STATE_DB_NONE = 19;
// The SQL tab of a form.
inline constexpr int KQ_SQL_TAB = 7;

// What one side has selected.
struct KQAPPDATA_EXPORT KQSideInputs
{
    int kind = 1;                // the selection's object kind (KQ_OBJ_*)
    int parentKind = 0;          // its parent's kind
    bool hasConnection = false;  // the selection belongs to a connection
    bool connectionOpen = false; // ... which is open
    int dbms = KQ_STATE_DB_NONE; // that connection's DBMS code; 19 without one
    int tab = 0;                 // the tab the form shows (7 SQL)
    int sqlResultColumns = 0;    // columns of the SQL console's result list
};

struct KQAPPDATA_EXPORT KQCommandInputs
{
    bool workspaceOpen = false;
    int activeSide = 0; // the form pane the user last used: 0, 1, or -1 for none
    KQSideInputs side[2];
    // The batch comparison wizard exists (without it the package commands stay off).
    bool comparisonWizard = true;
    // What the commands call exists; a command whose callee is missing stays off whatever the
    // selection. The active form has an SQL console (Load and Save To File).
    bool sqlConsole = true;
    // The active form's navigator runs the command: custom schema wizard (6104), new and edit
    // virtual table (9030 and 9031), data backup (7107) and restore (7108).
    bool customSchemaWizard = true;
    bool virtualTableWizard = true;
    bool dataBackup = true;
    bool dataRestore = true;
};

using KQCommandStates = std::array<bool, KQ_GROUP_COUNT>;

// Every group's flag for the inputs.
KQAPPDATA_EXPORT KQCommandStates KQComputeCommandStates(const KQCommandInputs& inputs);

// The command lock: one busy flag per side, so that a side's commands come back only when no
// side's worker runs any more.
class KQAPPDATA_EXPORT KQCommandLock
{
public:
    // What a request did.
    enum Result
    {
        Unchanged, // nothing to do
        Taken,     // the lock became held: disable the Go to commands and the locked groups
        Released   // the lock became free: enable the Go to commands and recompute
    };

    // take (release false): the side's flag is set (again is harmless). release: the side's
    // flag is cleared; side 2 clears both. A side outside 0 to 2 changes nothing.
    Result Request(bool release, int side);
    bool IsLocked() const { return m_busy[0] || m_busy[1]; }
    bool IsBusy(int side) const { return side >= 0 && side < 2 && m_busy[side]; }
    // The side that holds the lock (the left one when both do), 2 when it is free.
    int Owner() const { return m_busy[0] ? 0 : (m_busy[1] ? 1 : 2); }

private:
    bool m_busy[2] = {false, false};
};
