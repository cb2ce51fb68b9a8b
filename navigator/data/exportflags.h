#pragma once
// The text export's options as the export menus show them: the flags word (column titles, one
// qualifier, one delimiter; the KQ_EXPORT_* bits of the list export), its stored setting
// "ComparProperties"/"Save As Profile" shared by the data grid and the object properties pane,
// and the mapping between the flags and the menus' check marks (commands 6201 to 6208), as
// pure functions over the set of checked command ids.

#include "kqnavdata_export.h"

#include <QSet>

// The export menus' command ids.
inline constexpr int KQ_EXPORT_CMD_FIELD_NAMES = 6201;  // "Include Field Name"
inline constexpr int KQ_EXPORT_CMD_QUOTE = 6202;        // double quote
inline constexpr int KQ_EXPORT_CMD_APOSTROPHE = 6203;   // single quote
inline constexpr int KQ_EXPORT_CMD_NO_QUALIFIER = 6204; // "{none}"
inline constexpr int KQ_EXPORT_CMD_TAB = 6205;
inline constexpr int KQ_EXPORT_CMD_SEMICOLON = 6206;
inline constexpr int KQ_EXPORT_CMD_COMMA = 6207;
inline constexpr int KQ_EXPORT_CMD_SPACE = 6208;

// True for 6201 to 6208.
KQNAVDATA_EXPORT bool KQIsExportMenuCommand(int commandId);

// Keeps the titles bit; the qualifier is the one of 0x02, 0x04, 0x08 that is set alone, else
// 0x02; the delimiter is bits 0x70 when they are exactly 0x10, 0x20, 0x40 or 0x60, else 0x40.
KQNAVDATA_EXPORT int KQNormalizeExportFlags(int flags);

// The command ids checked for the flags: 6201 with the titles bit, the qualifier's item, and
// the item whose code equals bits 0x70.
KQNAVDATA_EXPORT QSet<int> KQExportMenuChecks(int flags);

// The flags the checked items give: the titles bit with 6201, the first checked qualifier and
// the first checked delimiter. A group without a checked item gets its default item checked
// again (6202, 6207) and its value used, so that the export does what the menu shows.
KQNAVDATA_EXPORT int KQExportFlagsFromChecks(QSet<int>* checked);

// A qualifier or delimiter item was chosen: it becomes the only checked item of its group (the
// item may have been checked before the group's others were cleared). 6201 toggles itself and
// is left as it is. False for an id outside the groups.
KQNAVDATA_EXPORT bool KQChooseExportItem(int commandId, QSet<int>* checked);

// The stored setting (application scope, default 67) normalised; written back when it was
// missing or normalising changed it.
KQNAVDATA_EXPORT int KQReadExportFlagsSetting();
// Stores the flags normalised.
KQNAVDATA_EXPORT bool KQWriteExportFlagsSetting(int flags);
