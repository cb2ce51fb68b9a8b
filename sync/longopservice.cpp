/*
 * Keeps the installed dialog service in one atomic process-wide pointer, swapped and read without
 * a lock; the installer must keep the object alive.
 */
#include "sync/longopservice.h"

#include <atomic>

namespace {
std::atomic<KQLongOperationDialogService*> g_service{nullptr};
}

KQLongOperationDialogService::~KQLongOperationDialogService() = default;

KQApplyProgress::~KQApplyProgress() = default;

KQLongOperationDialogService* KQSetLongOperationDialogService(KQLongOperationDialogService* service)
{
    return g_service.exchange(service);
}

KQLongOperationDialogService* KQGetLongOperationDialogService()
{
    return g_service.load();
}
