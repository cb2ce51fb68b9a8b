/*
 * Answers from the installed function if there is one, else from the settings.
 */
#include "core/transactionoption.h"

#include "core/settings/settings.h"

#include <mutex>

namespace {

std::mutex g_lock;
std::function<int()> g_source;

} // namespace

int KQGetTransactionModeEnable()
{
    std::function<int()> source;
    {
        // Only the copy is made under the lock; the source runs outside it and may therefore call
        // KQSetTransactionModeSource without deadlock.
        std::lock_guard<std::mutex> lock(g_lock);
        source = g_source;
    }
    if (source)
        return source();
    return KQGetSettingInt(QStringLiteral("ComparProperties"), QStringLiteral("Transaction Mode Enable"), 1, 0);
}

void KQSetTransactionModeSource(std::function<int()> source)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_source = std::move(source);
}
