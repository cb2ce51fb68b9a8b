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
    return g_services.exchange(services);
}

KQDesktopServices* KQGetDesktopServices()
{
    return g_services.load();
}

bool KQOpenUrl(const QUrl& url)
{
    KQDesktopServices* services = g_services.load();
    return services && services->OpenUrl(url);
}

QString KQGetSaveFileName(QObject* owner, const QString& caption, const QString& initialPath,
                          const QString& filters, QString* selectedFilter)
{
    KQDesktopServices* services = g_services.load();
    return services
               ? services->GetSaveFileName(owner, caption, initialPath, filters, selectedFilter)
               : QString();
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
