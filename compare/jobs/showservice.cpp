/*
 * Holds one process-wide pointer to the installed show service and forwards show requests to it.
 * The pointer is atomic, but the service must outlive any call still running through it.
 */
#include "compare/jobs/showservice.h"

#include <atomic>

KQCompareShowService::~KQCompareShowService() = default;

namespace {
std::atomic<KQCompareShowService*> g_service{nullptr};
}

KQCompareShowService* KQSetCompareShowService(KQCompareShowService* service)
{
    return g_service.exchange(service);
}

KQCompareShowService* KQGetCompareShowService()
{
    return g_service.load();
}

int KQCompareShow(int kind, KQTableInfo* left, KQTableInfo* right, KQTreeModel* leftTree,
                  KQTreeModel* rightTree)
{
    // Loaded once, so the null test and the call use the same service even if another is installed
    // meanwhile.
    KQCompareShowService* service = g_service.load();
    return service ? service->Show(kind, left, right, leftTree, rightTree) : 0;
}
