/*
 * One atomic pointer holds the installed service, and the free functions below forward to it. Each
 * loads it once into a local, so a swap between the null test and the call cannot make the tested
 * pointer null.
 */
#include "core/statuspane.h"

#include <atomic>

KQStatusPaneService::~KQStatusPaneService() = default;

// Empty default, so a service without passing messages need not override it.
void KQStatusPaneService::ShowMessage(const QString&) {}

namespace {
std::atomic<KQStatusPaneService*> g_service{nullptr};
}

KQStatusPaneService* KQSetStatusPaneService(KQStatusPaneService* service)
{
    return g_service.exchange(service);
}

KQStatusPaneService* KQGetStatusPaneService()
{
    return g_service.load();
}

void KQSetStatusPaneText(int pane, const QString& text)
{
    if (KQStatusPaneService* service = g_service.load())
        service->SetPaneText(pane, text);
}

void KQSetStatusPaneIcon(int pane, int objectKind)
{
    if (KQStatusPaneService* service = g_service.load())
        service->SetPaneIcon(pane, objectKind);
}

int KQGetActiveSide()
{
    KQStatusPaneService* service = g_service.load();
    return service ? service->GetActiveSide() : 0;
}

void KQShowStatusMessage(const QString& text)
{
    if (KQStatusPaneService* service = g_service.load())
        service->ShowMessage(text);
}
