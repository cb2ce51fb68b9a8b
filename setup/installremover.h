#pragma once
// Taking an installation off the machine again: one remover driven by the install manifest,
// behind one guard on the product folder. Nothing is deleted that the manifest does not list,
// nothing outside the product folder that is not a path derived here for this product and
// scope, and no symbolic link is ever followed.

#include "kqsetup_export.h"

#include "setup/installlocations.h"

#include <QString>
#include <QStringList>

#include <cstdint>

enum class KQFolderCheck
{
    Accepted, // a product folder of ours with its manifest
    Gone,     // passes the checks on the text and names nothing
    Refused   // must not be touched (*reason says why)
};

// The guard. Refuses, before anything is deleted: an empty or relative path or one with a control
// character; ".", ".." or a doubled "/"; a protected location or an ancestor of one (the system's
// standard folders, the temporary folders, every account's home, the desktop's standard folders,
// the program's data folder, the default install folders and their parents); a last component
// other than the product name; a path that differs from its canonical form (a link on the way);
// a folder without a readable manifest naming this product and this folder.
KQSETUP_EXPORT KQFolderCheck KQCheckProductFolder(const QString& path, const QString& productName,
                                                  const KQInstallLocations& locations,
                                                  QString* reason);
// The checks on the text alone: true when the path is or contains a protected location.
KQSETUP_EXPORT bool KQIsProtectedLocation(const QString& path, const KQInstallLocations& locations);

struct KQSETUP_EXPORT KQRemovalReport
{
    bool gone = false;        // the folder did not exist
    QString refusedWhole;     // the guard's reason when it refused the folder
    QStringList removed;
    QStringList keptUserData; // changed demo databases, files the manifest does not list
    QStringList refused;      // "<path>: <why>"
    QStringList failed;       // "<path>: <system's reason>"
    // Folders the installation made outside its product folder that still hold something of
    // another step (the shared file type, the uninstall entry): KQRemoveMadeFolders takes them
    // off once those are gone.
    QStringList madeFolders;

    bool Ok() const { return refusedWhole.isEmpty() && refused.isEmpty() && failed.isEmpty(); }
    QString Summary() const;
};

// Removes what the manifest of the product folder lists. removeUserData: also changed demo
// databases and files the manifest does not list (the uninstaller's choice; never a reinstall).
// onlyKinds: when not empty, only the outside entries of these kinds go and the product folder
// and the manifest stay. keepOutside: outside entries (by path) left where they are, for a
// caller that takes them off later by their derived names (the file type other products share).
KQSETUP_EXPORT KQRemovalReport KQRemoveInstall(const QString& productFolder,
                                               const QString& productName,
                                               const KQInstallLocations& locations,
                                               bool removeUserData,
                                               const QStringList& onlyKinds = QStringList(),
                                               const QStringList& keepOutside = QStringList());
// The same under the setup's names: 1 when the folder was gone or everything listed went.
KQSETUP_EXPORT int KQRemoveOldInstall(const QString& oldFolder, const QString& productName,
                                      const KQInstallLocations& locations,
                                      KQRemovalReport* report);
KQSETUP_EXPORT int KQDeleteFolderTree(const QString& folder, const QString& productName,
                                      const KQInstallLocations& locations, bool removeUserData,
                                      KQRemovalReport* report);
// The product's desktop entries and desktop shortcut that the manifest of the product folder
// records.
KQSETUP_EXPORT int KQDeleteShortcuts(const QString& productFolder, const QString& productName,
                                     const KQInstallLocations& locations, KQRemovalReport* report);
// The settings value the manifest records (Application\Path), while it still holds the recorded
// folder; the product's other settings stay.
KQSETUP_EXPORT int KQDeleteProductKey(const QString& productFolder, const QString& productName,
                                      const KQInstallLocations& locations, KQRemovalReport* report);
// Takes off the folders an installation made (deepest first) that hold nothing any more, and with
// them what the desktop's tools wrote into them for its entries alone: the MIME database's
// generated files in the data folder's "mime" once its "packages" is empty, "mimeinfo.cache" in
// the applications folder once it is the only file there. Nothing else is deleted, no folder is
// reached through a link. What stays remains in *folders.
KQSETUP_EXPORT void KQRemoveMadeFolders(QStringList* folders, const KQInstallLocations& locations,
                                        KQRemovalReport* report);
// Removes a key of a settings file with everything below it: 0, or 2 when it holds nothing.
KQSETUP_EXPORT std::int32_t KQDeleteRegTree(const QString& settingsFile, const QString& keyPath);
