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

// Where the save dialog of a report or an export starts (the differences report, a list or grid
// saved as text, a script): the folder a file was last saved to from one of them (registry
// Application\"Last Save Folder"), else the open workspace's folder, else the documents folder,
// else the home folder; with a name, that name in the folder.
KQCORE_EXPORT QString KQSaveStartPath(const QString& name = QString());
// Keeps the folder of a file just chosen for saving for the next such dialog.
KQCORE_EXPORT void KQRememberSaveFolder(const QString& filePath);

// Where a file name the user typed goes (a report, a backup, a script): a name without a folder,
// or with a relative one, lies in the open workspace's folder; without a workspace in
// folderWithoutWorkspace when one is given (made when missing), else in the documents folder,
// else the home folder; never in the folder the program was started from. An absolute path or
// an empty name comes back as it is.
KQCORE_EXPORT QString KQResolveTypedFilePath(const QString& typed,
                                             const QString& folderWithoutWorkspace = QString());
