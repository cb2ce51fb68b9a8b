#include "platform/desktopservices.h"

#include <atomic>

KQDesktopServices::~KQDesktopServices() = default;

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
