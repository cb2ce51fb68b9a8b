#pragma once
// Text condition files: a hand-editable form of a condition, one line "table,field,status,sort
// mode" per field of every switched-on table and view (status 0 on, 1 off, 2 in the ORDER BY
// list; sort mode 1 by position, 2 by name), a line with an object's name alone for an object
// without fields. Objects and fields a loaded file does not name end up switched off.
//
// Saving and loading run on the long-operation dialog's worker while only the user-interface
// thread touches the tree: the UI thread takes a snapshot of the groups' objects and fields
// (KQTakeTreeSnapshot), the worker writes it or works out from a file what changes
// (KQSaveConditionText, KQLoadConditionText), and the UI thread applies the changes in one go
// (KQApplyConditionChanges).

#include "controls/treemodel.h"
#include "kqdbaccess_export.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

class QIODevice;
class KQConditionProgress;
class KQTableInfo;

struct KQDBACCESS_EXPORT KQSnapshotField
{
    QString name;
    int image = 0;
    std::int64_t data = 0; // the ordinal position
};

struct KQDBACCESS_EXPORT KQSnapshotObject
{
    QString name;
    std::int32_t kind = 0;
    int image = 0;
    std::int64_t data = 0; // a table's or view's sort mode
    std::vector<KQSnapshotField> fields;
};

struct KQDBACCESS_EXPORT KQSnapshotGroup
{
    std::int32_t kind = 0; // 4 tables, 5 views, 6 stored procedures
    std::vector<KQSnapshotObject> objects;
};

struct KQDBACCESS_EXPORT KQTreeSnapshot
{
    bool valid = false; // a tree and an item were given
    std::vector<KQSnapshotGroup> groups;
    // The groups a save writes: the item (for a data source or schema with children, its first
    // child) and its following siblings as long as they are groups of kinds 4, 5 and 6.
    std::vector<int> saveGroups;
    // The groups a load maps: the item's first children of kinds 4, 5 and 6, in that order.
    std::vector<int> loadGroups;
};

// Copies the groups below the item, their objects and the objects' fields (names, kinds,
// images, item data). UI thread.
KQDBACCESS_EXPORT KQTreeSnapshot KQTakeTreeSnapshot(const KQTreeModel* tree, KQTreeItem* item);

// Writes the condition of the snapshot's groups: mode 0 the text form with its header comment,
// mode 2 the block form (any other mode writes nothing). Stops after the object during which
// stop became 1. The first failed write is shown once ("File access error %d", the write's
// errno) and ends the save. 1 when everything was written and the caller may commit its file;
// 0 for an invalid snapshot, a failed write or a stop (the old file must stay).
KQDBACCESS_EXPORT int KQSaveConditionText(const KQTreeSnapshot& snapshot, QIODevice& file, int mode,
                                          KQConditionProgress* progress,
                                          const std::atomic<int>* stop);

// One change a loaded file asks for, keyed by names: the new image of an object (field empty)
// or of one of its fields, or an object's new sort mode.
struct KQDBACCESS_EXPORT KQConditionImageChange
{
    std::int32_t groupKind = 0;
    QString object;
    QString field;
    int image = 0;
};

struct KQDBACCESS_EXPORT KQConditionSortChange
{
    std::int32_t groupKind = 0;
    QString object;
    std::int32_t sortMode = 1;
};

struct KQDBACCESS_EXPORT KQConditionChanges
{
    std::vector<KQConditionImageChange> images;
    std::vector<KQConditionSortChange> sortModes;
    bool stopped = false;
};

// Reads a text condition file (lines ended by CR LF or LF; names UTF-8, or Windows-1252 when
// not valid UTF-8) and works out the final image of every object and field of the snapshot's
// load groups and the new sort modes: what the file names is switched on (fields to their
// status), a table named with fields takes the sort mode of its first line, and what the file
// does not name is switched off. A stop ends the reading; the changes found up to it stay, and
// so does a line longer than 64 KiB or a file longer than 256 MiB (no condition file). 1 when
// the snapshot is valid, else 0 (also for a QFile whose name is not a regular file). Worker
// thread.
KQDBACCESS_EXPORT int KQLoadConditionText(const KQTreeSnapshot& snapshot, QIODevice& file,
                                          KQConditionChanges& changes,
                                          KQConditionProgress* progress,
                                          const std::atomic<int>* stop);

// Applies the changes below the item: every image first, then the re-sorts (so re-created field
// items carry their new states). scratch is the descriptor the re-sorts use. UI thread.
KQDBACCESS_EXPORT void KQApplyConditionChanges(KQTreeModel* tree, KQTreeItem* item,
                                               const KQConditionChanges& changes,
                                               KQTableInfo* scratch);

// One line of a text condition file as the loader reads it: the fields before a "#", blanks and
// tabs before a field and at the end of a field that a "," or "#" ends dropped, at most five
// fields. false for a line to skip (empty first field; empty second field with a third or
// fourth).
struct KQDBACCESS_EXPORT KQConditionLine
{
    QString object;
    QString field;             // empty: the line names the object alone
    std::int32_t status = 0;   // 0, 1 or 2
    std::int32_t sortMode = 1; // 1 or 2
};
KQDBACCESS_EXPORT bool KQParseConditionLine(const QString& line, KQConditionLine* parsed);
