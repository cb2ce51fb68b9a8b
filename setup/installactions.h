#pragma once
// The actions that put the program on a machine: files into the product folder, the settings
// value the program reads its folder from, desktop entries, the workspace file type, the demo
// data sources and the help, and the helpers the wizard asks (sizes, free space, an earlier
// installation). Each action records what it made in the install manifest and returns 1 on
// success, 0 on failure with the reason in *error; nothing is left half-written under a real
// name.

#include "kqsetup_export.h"

#include "setup/installlocations.h"
#include "setup/installmanifest.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// The product folder an earlier installation of the product recorded in the scope's settings
// file (Application\Path); empty when there is none.
KQSETUP_EXPORT QString KQFindPreviousInstall(const KQInstallLocations& locations,
                                             const QString& productName);

// Copies a file (to the destination file name) or a folder (its content into the destination
// folder, recursively). The destination lies in the manifest's product folder; missing folders
// are made; a file goes to "<name>.part" first and is renamed over the name. Programs and
// shared libraries (ELF files) get mode 0755, other files 0644, folders 0755. Every file and
// folder made is recorded.
KQSETUP_EXPORT int KQCopyFiles(const QString& source, const QString& destination,
                               KQInstallManifest* manifest, QString* error);
// Makes a folder (and its missing parents) in the product folder, recorded.
KQSETUP_EXPORT int KQMakeProductSubfolder(const QString& relativePath, KQInstallManifest* manifest,
                                          QString* error);

// Writes Application\Path = the product folder (its canonical form, as the manifest names it)
// into the scope's settings file.
KQSETUP_EXPORT int KQWriteInstallPath(const KQInstallTarget& target, KQInstallManifest* manifest,
                                      QString* error);

// Writes a desktop entry at linkPath (".desktop" appended unless it ends so in any case) with
// the program and its arguments (already quoted Exec text follows the program); folder != 0
// makes the folder linkPath instead. The entry's mode is 0644, on a desktop 0755.
KQSETUP_EXPORT int KQCreateShortcut(const QString& program, const QStringList& arguments,
                                    const QString& linkPath, int folder, QString* error);
// The program's entry on the user's desktop.
KQSETUP_EXPORT int KQCreateDesktopShortcut(const KQInstallTarget& target,
                                           KQInstallManifest* manifest, QString* error);
// The "Uninstall VYM" entry.
KQSETUP_EXPORT int KQWriteUninstallEntry(const KQInstallTarget& target,
                                         KQInstallManifest* manifest, QString* error);
// The workspace file type: the MIME package, the program's entry, the default-application line,
// the icons (from iconSource, the 48 x 48 program icon) and the updates of the MIME and desktop
// databases.
KQSETUP_EXPORT int KQRegisterFileType(const KQInstallTarget& target, const QString& iconSource,
                                      KQInstallManifest* manifest, QString* error);

// Copies "<setup folder>/DemoDB" into the product folder and defines the two demo data sources
// as user data sources. Returns 0 with *error when nothing was done (no DemoDB, the copy failed,
// the SQLite 3 driver is missing: then *error is the text for the user). A data source of that
// name that exists already is left as it was, with a warning in *warnings.
KQSETUP_EXPORT int KQCreateDemoDataSources(const KQInstallTarget& target,
                                           const QString& setupFolder, KQInstallManifest* manifest,
                                           QStringList* warnings, QString* error);
// One SQLite data source for a database file; 0 when the name is unusable or the file missing.
KQSETUP_EXPORT int KQAddSystemDsn(const QString& name, const QString& database,
                                  const QString& description, KQInstallManifest* manifest,
                                  QStringList* warnings, QString* error);
// Copies "<setup folder>/Help" and, with the menu option, writes the user-guide entry.
KQSETUP_EXPORT int KQInstallHelp(const KQInstallTarget& target, const QString& setupFolder,
                                 KQInstallManifest* manifest, QString* error);

// The path itself when it exists, else "".
KQSETUP_EXPORT QString KQGetShortPath(const QString& path);
KQSETUP_EXPORT int KQFileExists(const QString& path);
// A file's size, 0 when it cannot be read.
KQSETUP_EXPORT std::int64_t KQGetFileSize(const QString& path);
// The size of a file or of everything in a folder.
KQSETUP_EXPORT std::int64_t KQGetTreeSize(const QString& path);
// What an installation from this medium needs: the archive's members, "DemoDB" and "Help".
KQSETUP_EXPORT std::int64_t KQGetInstallSize(const QString& setupFolder);
// 1 when the file system of folder (its nearest existing ancestor) has more than one and a half
// times size free, 0 when not; 1 when it cannot tell.
KQSETUP_EXPORT int KQHasFreeSpace(const QString& folder, std::int64_t size);
// The nearest existing ancestor of a path (the path itself when it exists).
KQSETUP_EXPORT QString KQNearestExistingFolder(const QString& path);

// Runs a tool with an argument list (no shell): 1 when it ran and exited 0.
KQSETUP_EXPORT int KQRunTool(const QString& program, const QStringList& arguments, QString* error);

// The user's data source of that name as the file holds it now (names ignore case, the first
// section counts), read past unixODBC's cache of values: 1 found, 0 not, -1 when the file cannot
// be read (reason in *error).
KQSETUP_EXPORT int KQFindUserDataSource(const QString& name, QString* database, QString* error);

// Texts for the user.
KQSETUP_EXPORT QString KQNoSqliteDriverText();
KQSETUP_EXPORT QString KQDataSourceExistsText(const QString& name);
