#include "setup/installlocations.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <unistd.h>

namespace {

QString EnvFolder(const char* name, const QString& fallback)
{
    const QString v = QString::fromLocal8Bit(qgetenv(name));
    return v.startsWith(QLatin1Char('/')) ? QDir::cleanPath(v) : fallback;
}

QString FirstOfList(const char* name, const QString& fallback)
{
    for (const QString& part :
         QString::fromLocal8Bit(qgetenv(name)).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (part.startsWith(QLatin1Char('/')))
            return QDir::cleanPath(part);
    return fallback;
}

} // namespace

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
    loc.homeFolder = QDir::cleanPath(QDir::homePath());
    const QString configHome =
        EnvFolder("XDG_CONFIG_HOME", QDir(loc.homeFolder).filePath(QStringLiteral(".config")));
    const QString dataHome =
        EnvFolder("XDG_DATA_HOME", QDir(loc.homeFolder).filePath(QStringLiteral(".local/share")));
    loc.desktopFolder = QDir::cleanPath(
        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    if (scope == KQInstallScope::User) {
        loc.defaultInstallFolder =
            QDir(loc.homeFolder).filePath(QStringLiteral(".local/opt/zoTremont/VYM 4.0"));
        loc.settingsFile = QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                     QStringLiteral("zoTremont"), QStringLiteral("VYM 4.0"))
                               .fileName();
        loc.dataFolder = dataHome;
        loc.mimeAppsList = QDir(configHome).filePath(QStringLiteral("mimeapps.list"));
    } else {
        loc.defaultInstallFolder = QStringLiteral("/opt/zoTremont/VYM 4.0");
        loc.settingsFile = QSettings(QSettings::NativeFormat, QSettings::SystemScope,
                                     QStringLiteral("zoTremont"), QStringLiteral("VYM 4.0"))
                               .fileName();
        loc.dataFolder = FirstOfList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share"));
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

QString KQInstallTarget::MimePackagePath() const
{
    return QDir(locations.MimePackagesFolder()).filePath(QStringLiteral("zotremont-vym.xml"));
}

QString KQInstallTarget::AppIconPath() const
{
    return QDir(locations.IconFolder(QStringLiteral("apps")))
        .filePath(QStringLiteral("zotremont-") + ProductId() + QStringLiteral(".png"));
}

QString KQInstallTarget::MimeIconPath() const
{
    return QDir(locations.IconFolder(QStringLiteral("mimetypes")))
        .filePath(QStringLiteral("application-x-vym-workspace.png"));
}
