/*
 * Routes file dialogs, opening of URLs and tray icons through one installed services object, held
 * in an atomic pointer. The free functions load that pointer, forward the call and, when nothing
 * is installed, return an empty string, false or null. The base class's own dialog and tray
 * methods give the same empty answers. Callers therefore have to accept an empty result as a
 * normal one, equal to no choice made.
 */
#include "platform/desktopservices.h"

#include <QString>

#include <atomic>

KQDesktopServices::~KQDesktopServices() = default;

KQTrayIcon::KQTrayIcon(QObject* parent) : QObject(parent) {}

KQTrayIcon::~KQTrayIcon() = default;

std::unique_ptr<KQTrayIcon> KQDesktopServices::CreateTrayIcon(QObject*)
{
    return nullptr;
}

QString KQDesktopServices::GetSaveFileName(QObject*, const QString&, const QString&, const QString&,
                                           QString*)
{
    return {};
}

QString KQDesktopServices::GetSaveFileNameWithSuffix(QObject* owner, const QString& caption,
                                                     const QString& initialPath,
                                                     const QString& filters, const QString&,
                                                     QString* selectedFilter)
{
    // The default suffix is dropped here: this fallback shows the plain dialog, and a name typed
    // without an extension comes back without one.
    return GetSaveFileName(owner, caption, initialPath, filters, selectedFilter);
}

QString KQDesktopServices::GetOpenFileName(QObject*, const QString&, const QString&, const QString&)
{
    return {};
}

QString KQDesktopServices::GetExistingDirectory(QObject*, const QString&, const QString&)
{
    return {};
}

namespace {
std::atomic<KQDesktopServices*> g_services{nullptr};
} // namespace

KQDesktopServices* KQSetDesktopServices(KQDesktopServices* services)
{
    // Returns the object installed before, so that a caller can put it back later; null
    // uninstalls. Nothing is deleted here, so ownership stays with whoever installed the object,
    // who must keep it alive while it is in use.
    return g_services.exchange(services);
}

KQDesktopServices* KQGetDesktopServices()
{
    return g_services.load();
}

bool KQOpenUrl(const QUrl& url)
{
    // The pointer is loaded once, so the test and the call see the same object even if another is
    // installed in between.
    KQDesktopServices* services = g_services.load();
    return services && services->OpenUrl(url);
}

QString KQGetSaveFileName(QObject* owner, const QString& caption, const QString& initialPath,
                          const QString& filters, QString* selectedFilter,
                          const QString& defaultSuffix)
{
    KQDesktopServices* services = g_services.load();
    if (!services)
        return {};
    // Only a suffix that is not empty needs the variant that takes one.
    if (defaultSuffix.isEmpty())
        return services->GetSaveFileName(owner, caption, initialPath, filters, selectedFilter);
    return services->GetSaveFileNameWithSuffix(owner, caption, initialPath, filters, defaultSuffix,
                                               selectedFilter);
}

QString KQGetOpenFileName(QObject* owner, const QString& caption, const QString& initialPath,
                          const QString& filters)
{
    KQDesktopServices* services = g_services.load();
    return services ? services->GetOpenFileName(owner, caption, initialPath, filters) : QString();
}

QString KQGetExistingDirectory(QObject* owner, const QString& caption, const QString& startFolder)
{
    KQDesktopServices* services = g_services.load();
    return services ? services->GetExistingDirectory(owner, caption, startFolder) : QString();
}

std::unique_ptr<KQTrayIcon> KQCreateTrayIcon(QObject* owner)
{
    KQDesktopServices* services = g_services.load();
    return services ? services->CreateTrayIcon(owner) : nullptr;
}
