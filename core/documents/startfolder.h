#pragma once
// Where the Open Workspace and New Workspace dialogs start: the open workspace's folder, else
// the folder of the workspace last opened (registry Application\"Last Workspace Folder"),
// else the user's documents folder, else the home folder. A folder that does not exist (any
// more) is passed over.

#include "kqcore_export.h"

#include <QString>

// The folder the dialogs start in, without a trailing "/" (but "/" itself).
KQCORE_EXPORT QString KQWorkspaceStartFolder();
// Keeps the folder of a workspace just opened for the next dialog.
KQCORE_EXPORT void KQRememberWorkspaceFolder(const QString& workspacePath);
