/*
 * Keeps the last order-field answer in one atomic integer, so threads can share it without a lock.
 */
#include "compare/merge/comparevalues.h"

#include <atomic>

namespace {
std::atomic<int> g_orderFieldChoice{0};
} // namespace

int KQOrderFieldChoice()
{
    return g_orderFieldChoice.load();
}

void KQSetOrderFieldChoice(int choice)
{
    g_orderFieldChoice.store(choice);
}
