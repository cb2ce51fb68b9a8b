#pragma once
// The tools library (libbrimlet.so): the splash window, the pictures of every toolbar, menu,
// tree, status bar and tab of the program, and the dialogs that create a workspace, add and
// remove its data sources, ask for a backup and select schemas. The main program links it at
// load time and calls these C functions by name; nothing else of the library is visible.
//
// All calls belong on the user-interface thread. The loaders append to the caller's list (they
// never clear it) in the order of tools/data/pictureorder.h; a null list, or a process without
// a QGuiApplication, appends nothing.

#include "brimlet_export.h"

#include <QString>
#include <QStringList>

class KQImageList;
class KQWorkspace;
class QIcon;

class QWidget;

// What the Backup dialog asks for and hands back. The caller fills the table name, the
// proposed file name (workspace folder + "/" + table + "_Data.bsq") and the object kind; on OK
// the block holds the confirmed table name (at most kMaxTableName characters), the file name
// (whole) and the WHERE clause (at most kMaxWhereClause characters, "" for none).
struct KQBackupRequestInfo
{
    static constexpr int kMaxTableName = 128;
    static constexpr int kMaxWhereClause = 4095;

    QString tableName;
    QString fileName;
    QString whereClause;
    // The selected tree item's object kind; only KQ_OBJ_TABLE (7) offers the WHERE clause.
    int objectKind = 0;
    // The table as the user tells it apart ("schema.name" where two schemas hold the name),
    // named in the dialog's title when it differs from the table name; not handed back.
    QString shownName;
};

extern "C" {

// The splash window with a line of text over it (UTF-8, null for none; the first 127
// characters are kept). Any splash still open is closed first. Answers the window (as an
// integer), 0 when none was made.
BRIMLET_EXPORT long long VYM_ShowSplash(const char* text);
// 1 when a splash was open and is closed now, else 0.
BRIMLET_EXPORT int VYM_CloseSplash();
// The library's picture of an icon id, null when it has none. Owned by the library.
BRIMLET_EXPORT const QIcon* VYM_LoadIcon(unsigned id);

// The loaders; each answers the number of pictures appended.
// state: 0 normal, 1 hot, 2 disabled.
BRIMLET_EXPORT int VYM_LoadToolBarImageList(KQImageList* list, int state, int toolbarKind);
BRIMLET_EXPORT int VYM_LoadToolBarImageListDiffDlg(KQImageList* list, int state,
                                                   int comparisonKind);
BRIMLET_EXPORT int VYM_LoadToolBarImageListSinglDiffDlg(KQImageList* list, int state);
BRIMLET_EXPORT int VYM_LoadToolBarImageListPersonalSchemaDlg(KQImageList* list, int state);
BRIMLET_EXPORT int VYM_LoadToolBarImageListPersonalSchemaActDlg(KQImageList* list, int state);
BRIMLET_EXPORT int VYM_LoadMenuImageList(KQImageList* list);
BRIMLET_EXPORT int VYM_LoadTreeImageList(KQImageList* list);
BRIMLET_EXPORT int VYM_LoadStatusBarImageList(KQImageList* list);
BRIMLET_EXPORT void VYM_LoadTreeListImageList(KQImageList* list, int procedures);
BRIMLET_EXPORT int VYM_LoadTabPropertiesImageList(KQImageList* list);
BRIMLET_EXPORT int VYM_LoadZOTremontTMImageList(KQImageList* list);

// Create New Workspace: on 1 the buffer holds the new ".vym" file's full path as UTF-8 with its
// terminator (the caller passes PATH_MAX bytes); a path that would not fit is refused by the
// dialog before anything is made. 0 otherwise, the buffer untouched.
BRIMLET_EXPORT int VYM_CreateWorkSpace(char* buffer, int size);
// Add Data Source over the workspace: 1 when OK chose data sources (those the workspace did not
// list are added and the file is rewritten; a data source is in a workspace once), else 0 (also
// for a null workspace).
BRIMLET_EXPORT int VYM_AddDSNToWorkSpace(KQWorkspace* workspace);
// The same, with the chosen data sources (listed before or not) appended to chosen in list
// order when the answer is 1 (nothing for a null list).
BRIMLET_EXPORT int VYM_AddDSNToWorkSpaceList(KQWorkspace* workspace, QStringList* chosen);
// Delete Connection from Workspace for the data source (UTF-8): 1 confirmed (the connection is
// gone from the object, the file is not rewritten), 0 No or a null argument, 2 Escape.
BRIMLET_EXPORT int VYM_RemoveDSNFromWorkSpace(KQWorkspace* workspace, const char* dataSource);
// Backup: 1 on OK (the block then holds the confirmed values), else 0 (also for null).
BRIMLET_EXPORT int VYM_RequestBackupInfo(KQBackupRequestInfo* info);
// Select Schemas over the data source's schema names (in the loader's order), a dialog of
// parent: 1 on OK with the names the user unchecked appended to unchecked (in list order), else
// 0 with unchecked untouched (also for a null list). A list whose first name is empty shows no
// rows, and OK then skips nothing.
BRIMLET_EXPORT int VYM_SelectSchemasList(QWidget* parent, const QStringList* schemas,
                                         QStringList* unchecked);
// Empties the list (nothing for null).
BRIMLET_EXPORT void VYM_ClearIgnoreSchemasPos(QStringList* unchecked);

} // extern "C"
