#pragma once
// Where an installation puts things: the scope (per user, or system-wide when setup runs as
// root) decides every location, computed once from the environment and handed to every action.

#include "kqsetup_export.h"

#include "setup/setuparchive.h"

#include <QString>
#include <QStringList>

enum class KQInstallScope
{
    User,
    System
};

struct KQSETUP_EXPORT KQInstallLocations
{
    KQInstallScope scope = KQInstallScope::User;
    QString defaultInstallFolder; // ~/.local/opt/zoTremont/VYM 4.0 or /opt/zoTremont/VYM 4.0
    QString settingsFile;         // the one settings file of the scope
    QString dataFolder;           // holds applications/, icons/, mime/
    QString mimeAppsList;         // the default-application list
    QString desktopFolder;        // the user's desktop
    QString homeFolder;           // $HOME

    QString ApplicationsFolder() const;
    QString MimePackagesFolder() const;
    QString IconFolder(const QString& context) const; // icons/hicolor/48x48/<context>
};

// The data folder of a system-wide installation (the desktop reads it by default).
inline constexpr char KQ_SYSTEM_DATA_FOLDER[] = "/usr/local/share";

// A path with its longest existing part in canonical form (links resolved) and the rest as it
// is, cleaned; a relative path comes back as it is.
KQSETUP_EXPORT QString KQCanonicalLocation(const QString& path);

// Per user unless the process runs as root.
KQSETUP_EXPORT KQInstallScope KQCurrentInstallScope();
// The locations of a scope from this process's environment, their roots (home, data folder,
// desktop, settings folder) in canonical form.
KQSETUP_EXPORT KQInstallLocations KQMakeInstallLocations(KQInstallScope scope);
KQSETUP_EXPORT QString KQScopeName(KQInstallScope scope); // "user", "system"

// What one installation is about: the locations, the product row, the install folder chosen, and
// whether the program's entries show in the menus.
struct KQSETUP_EXPORT KQInstallTarget
{
    KQInstallLocations locations;
    KQSetupProductInfo product;
    QString installFolder;
    bool menuEntries = false;

    // <install folder>/<display name>, cleaned.
    QString ProductFolder() const;
    QString ProductId() const { return KQProductId(product.displayName); }
    QString ProgramPath() const;    // the installed main program
    QString UninstallerPath() const;

    // The paths of everything outside the product folder, derived from the locations and the
    // product alone (the remover compares a manifest's text with these).
    QString ProgramEntryPath() const;
    QString UninstallEntryPath() const;
    QString UserGuideEntryPath() const;
    QString DesktopShortcutPath() const;
    QString MimePackagePath() const;
    QString AppIconPath() const;
    QString MimeIconPath() const;
    QString ProgramEntryName() const; // zotremont-<id>.desktop
};

// The workspace file type.
inline constexpr char KQ_WORKSPACE_MIME_TYPE[] = "application/x-vym-workspace";
// The name of the uninstaller.
inline constexpr char KQ_UNINSTALLER_NAME[] = "kessock";
// The settings value that names the product folder.
inline constexpr char KQ_PATH_SECTION[] = "Application";
inline constexpr char KQ_PATH_VALUE[] = "Path";
