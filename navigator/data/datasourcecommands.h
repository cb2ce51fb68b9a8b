#pragma once
// The data source commands of the navigator apart from any window: the schema mode arithmetic
// of "UsegeFlags", the data source item a command works on, the default condition file of a
// data source and the shortening of a long driver library path.

#include "controls/treemodel.h"
#include "kqnavdata_export.h"

#include <QString>

class KQWorkspace;

// "UsegeFlags" after All Database Schemas (6101) or Custom Schema (6103), with the menu item's
// check mark before the command: 6101 marked clears bit 1, unmarked sets bit 1 and clears bit
// 4; 6103 the mirror. Every other bit (the hidden bit 2 among them) is kept; another command
// leaves the flags as they are.
KQNAVDATA_EXPORT int KQNavSchemaModeFlags(int flags, int command, bool marked);

// The picture of a data source item by its "UsegeFlags" and whether hidden data sources are
// shown (view option 0x20): 2 for a data source that is not hidden, 13 for a hidden one while
// they are shown, -1 (no item) for a hidden one while they are not.
KQNAVDATA_EXPORT int KQNavDataSourceImage(int flags, bool showHidden);

// The data source item a data source command works on: the item itself for a data source
// (kind 3), its nearest data source ancestor for kinds 4 and above, none for kinds 0 to 2 or
// without a tree or an item.
KQNAVDATA_EXPORT KQTreeItem* KQNavDataSourceItem(const KQTreeModel* tree, KQTreeItem* item);

// The name a question or a dialog gives an object item (a table, view or stored procedure):
// its own name, or "schema.name" when another schema of its data source holds an object of
// that name in the same group, so the user can tell which one is meant. Empty without an item.
KQNAVDATA_EXPORT QString KQNavObjectDisplayName(const KQTreeModel* tree, KQTreeItem* item);

// Where a data source's condition is saved when no file is stored for it: the workspace
// folder, one "/", the data source name made safe for a file name, ".cst"; "" without a
// workspace.
KQNAVDATA_EXPORT QString KQDefaultConditionFilePath(const KQWorkspace* workspace,
                                                    const QString& dataSourceName);

// Whether a data source's automatic condition file ("Default Condition File", read when the
// connection opens and written when it closes) may be used. A workspace that came from
// elsewhere names any path in its settings: only a file inside the workspace folder (a relative
// path counts from there; links are followed to where they lead) is used, and only when it is
// a binary condition file (KQIsConditionFile) or is not there yet. Anything else is left whole.
struct KQAutoConditionFile
{
    enum class Use
    {
        Usable,       // path may be read (when it is there) and written
        Outside,      // outside the workspace folder, no workspace, or a link that leads nowhere
        NotACondition // inside, but something else than a condition file
    };
    Use use = Use::Outside;
    QString path; // absolute, as given (relative ones from the workspace folder)
};
KQNAVDATA_EXPORT KQAutoConditionFile KQCheckAutoConditionFile(const KQWorkspace* workspace,
                                                             const QString& path);
// Whether a write to a file the program names from a workspace (the condition file, Data
// Backup's "<table>_Data.bsq") lands inside the workspace folder, links followed to where they
// lead: false outside it, without a workspace, or for a link that leads nowhere. *absolute: the
// path, absolute (a relative one from the workspace folder).
KQNAVDATA_EXPORT bool KQLandsInWorkspaceFolder(const KQWorkspace* workspace, const QString& path,
                                               QString* absolute = nullptr);
// What the user is told about a file that is not used; "" for a usable one.
KQNAVDATA_EXPORT QString KQAutoConditionRefusalText(const KQAutoConditionFile& file,
                                                   const KQWorkspace* workspace);

// The file the condition commands' save and open dialogs start from: the connection's default
// condition file when it has one; else, with a workspace, the file KQDefaultConditionFilePath
// names for the connection's data source, or for "Conditions" without a connection; else "".
KQNAVDATA_EXPORT QString KQConditionDialogPath(bool hasConnection, const QString& defaultFile,
                                               const QString& dataSourceName,
                                               const KQWorkspace* workspace);

// A path no longer than maxLength characters: whole when it fits; else "..." with its last
// "/"-separated part after as many leading characters as still fit; without a "/" (or when
// that part leaves no room) "..." and the path's last characters; when the last part alone is
// too long, the first maxLength characters of "..." and that part.
KQNAVDATA_EXPORT QString KQShortenPath(const QString& path, int maxLength);
