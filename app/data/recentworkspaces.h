#pragma once
// The four most recent workspaces: registry Application, "Recent Workspace 0" (the newest) to
// "Recent Workspace 3", each a descriptor path; an empty or missing value is an empty slot.
// Paths are compared exactly (file names are case-sensitive), once made absolute and clean.

#include "app/data/commandids.h"
#include "kqappdata_export.h"

#include <QString>

#include <array>

// The path of a slot as stored (read without writing a default back); "" for an empty slot or
// a slot outside 0 to 3.
KQAPPDATA_EXPORT QString KQGetRecentWorkspace(int slot);
// The four slots at once.
KQAPPDATA_EXPORT std::array<QString, KQ_RECENT_WORKSPACE_SLOTS> KQGetRecentWorkspaces();

// The path made absolute (against the current folder) with "." and ".." resolved; "" for "".
KQAPPDATA_EXPORT QString KQNormalizeWorkspacePath(const QString& path);

// The list after opening path (already normalized): a listed path keeps its slot and nothing
// moves; otherwise slot 3 takes slot 2, slot 2 slot 1 and slot 1 slot 0, each only when the
// slot copied is not empty, and slot 0 takes the path. An empty path changes nothing.
KQAPPDATA_EXPORT std::array<QString, KQ_RECENT_WORKSPACE_SLOTS>
KQAddToRecentList(const std::array<QString, KQ_RECENT_WORKSPACE_SLOTS>& list, const QString& path);

// Puts the opened workspace into the registry's list (KQAddToRecentList on the normalized
// path); only the slots that change are written.
KQAPPDATA_EXPORT void KQAddRecentWorkspace(const QString& path);
