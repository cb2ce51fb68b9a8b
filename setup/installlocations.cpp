/*
 * Works out the folders and file paths an installation uses, from its scope, the environment and
 * the product. KQMakeInstallLocations fills a KQInstallLocations once, with links taken out of its
 * roots by KQCanonicalLocation, and the path methods of KQInstallTarget then join fixed names and
 * the product's id to those roots. These path methods do not look at the disk, so setup and the
 * remover arrive at the same text for the same locations and product, which is what lets recorded
 * paths be compared as strings.
 */
#include "setup/installlocations.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <unistd.h>

namespace {

// An unset variable, an empty one and a relative value such as "data" give the fallback, since a
// relative folder would depend on the working directory of the process.
QString EnvFolder(const char* name, const QString& fallback)
{
    const QString v = QString::fromLocal8Bit(qgetenv(name));
    return v.startsWith(QLatin1Char('/')) ? QDir::cleanPath(v) : fallback;
}

} // namespace

// Climbs from the cleaned path to the nearest ancestor that exists, collecting the missing names
// in tail, then puts them back below that ancestor's canonical form. With /home/u a link to
// /data/u and nothing below it yet, /home/u/new/x ends with head /home/u and tail new/x, and comes
// back as /data/u/new/x. A dangling link counts as missing and keeps its name.
QString KQCanonicalLocation(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return path;
    QString head = QDir::cleanPath(path);
    QString tail;
    while (true) {
        const QString canonical = QFileInfo(head).canonicalFilePath();
        if (!canonical.isEmpty())
            return tail.isEmpty() ? canonical : QDir::cleanPath(canonical + QLatin1Char('/') + tail);
        const QString parent = QFileInfo(head).path();
        // The parent of "/" is "/" itself, so an equal parent means nothing is left to try and
        // ends the loop.
        if (parent == head)
            return QDir::cleanPath(path);
        const QString name = QFileInfo(head).fileName();
        tail = tail.isEmpty() ? name : name + QLatin1Char('/') + tail;
        head = parent;
    }
}

QString KQInstallLocations::ApplicationsFolder() const
{
    return QDir(dataFolder).filePath(QStringLiteral("applications"));
}

QString KQInstallLocations::MimePackagesFolder() const
{
    return QDir(dataFolder).filePath(QStringLiteral("mime/packages"));
}

QString KQInstallLocations::IconFolder(const QString& context) const
{
    return QDir(dataFolder).filePath(QStringLiteral("icons/hicolor/48x48/") + context);
}

KQInstallScope KQCurrentInstallScope()
{
    return ::geteuid() == 0 ? KQInstallScope::System : KQInstallScope::User;
}

QString KQScopeName(KQInstallScope scope)
{
    return scope == KQInstallScope::System ? QStringLiteral("system") : QStringLiteral("user");
}

KQInstallLocations KQMakeInstallLocations(KQInstallScope scope)
{
    KQInstallLocations loc;
    loc.scope = scope;
    // The roots are taken in their canonical form, once, here: a home reached through a link
    // (moved to another disk and linked back) names every place below it as the remover finds
    // it, and only a link below these roots is one the remover refuses.
    loc.homeFolder = KQCanonicalLocation(QDir::homePath());
    // The fallback hangs below a home that is canonical already, but .config can be a link of its
    // own, so the result is resolved once more. The same holds for .local/share.
    const QString configHome = KQCanonicalLocation(
        EnvFolder("XDG_CONFIG_HOME", QDir(loc.homeFolder).filePath(QStringLiteral(".config"))));
    const QString dataHome = KQCanonicalLocation(
        EnvFolder("XDG_DATA_HOME", QDir(loc.homeFolder).filePath(QStringLiteral(".local/share"))));
    loc.desktopFolder =
        KQCanonicalLocation(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    // Asks QSettings for the file it would use and makes just the folder canonical. The file's own
    // name stays unresolved, so a link standing in for the settings file can still be told from a
    // plain file.
    const auto settingsFile = [](QSettings::Scope settingsScope) {
        const QString file = QSettings(QSettings::NativeFormat, settingsScope, QStringLiteral("zoTremont"),
                                       QStringLiteral("VYM 4.0"))
                                 .fileName();
        return QDir(KQCanonicalLocation(QFileInfo(file).path())).filePath(QFileInfo(file).fileName());
    };
    if (scope == KQInstallScope::User) {
        loc.defaultInstallFolder =
            QDir(loc.homeFolder).filePath(QStringLiteral(".local/opt/zoTremont/VYM 4.0"));
        loc.settingsFile = settingsFile(QSettings::UserScope);
        loc.dataFolder = dataHome;
        loc.mimeAppsList = QDir(configHome).filePath(QStringLiteral("mimeapps.list"));
    } else {
        loc.defaultInstallFolder = QStringLiteral("/opt/zoTremont/VYM 4.0");
        loc.settingsFile = settingsFile(QSettings::SystemScope);
        // A fixed folder, whatever the caller's XDG_DATA_DIRS says: "su" keeps a desktop
        // session's list, whose first entry a login shell's uninstaller would not see again.
        loc.dataFolder = KQCanonicalLocation(QLatin1String(KQ_SYSTEM_DATA_FOLDER));
        loc.mimeAppsList = QDir(loc.dataFolder).filePath(QStringLiteral("applications/mimeapps.list"));
    }
    return loc;
}

QString KQInstallTarget::ProductFolder() const
{
    return QDir::cleanPath(QDir(installFolder).filePath(product.displayName));
}

QString KQInstallTarget::ProgramPath() const
{
    return QDir(ProductFolder()).filePath(product.executableName);
}

QString KQInstallTarget::UninstallerPath() const
{
    return QDir(ProductFolder()).filePath(QLatin1String(KQ_UNINSTALLER_NAME));
}

QString KQInstallTarget::ProgramEntryName() const
{
    return QStringLiteral("zotremont-") + ProductId() + QStringLiteral(".desktop");
}

QString KQInstallTarget::ProgramEntryPath() const
{
    return QDir(locations.ApplicationsFolder()).filePath(ProgramEntryName());
}

QString KQInstallTarget::UninstallEntryPath() const
{
    return QDir(locations.ApplicationsFolder())
        .filePath(QStringLiteral("zotremont-") + ProductId() + QStringLiteral("-uninstall.desktop"));
}

QString KQInstallTarget::UserGuideEntryPath() const
{
    return QDir(locations.ApplicationsFolder())
        .filePath(QStringLiteral("zotremont-") + ProductId() + QStringLiteral("-userguide.desktop"));
}

QString KQInstallTarget::DesktopShortcutPath() const
{
    return QDir(locations.desktopFolder).filePath(ProgramEntryName());
}

// The name holds no product id: products installed into the same data folder share this one file,
// and removing it for one removes it for the others.
QString KQInstallTarget::MimePackagePath() const
{
    return QDir(locations.MimePackagesFolder()).filePath(QStringLiteral("zotremont-vym.xml"));
}

QString KQInstallTarget::AppIconPath() const
{
    return QDir(locations.IconFolder(QStringLiteral("apps")))
        .filePath(QStringLiteral("zotremont-") + ProductId() + QStringLiteral(".png"));
}

// Named after KQ_WORKSPACE_MIME_TYPE with the slash turned into a dash, the form in which desktops
// look up the icon of a type. It is shared between products like the MIME package.
QString KQInstallTarget::MimeIconPath() const
{
    return QDir(locations.IconFolder(QStringLiteral("mimetypes")))
        .filePath(QStringLiteral("application-x-vym-workspace.png"));
}
