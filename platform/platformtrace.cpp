/*
 * Forwards printf-style trace lines to a writer held in one atomic pointer.
 */
#include "platform/platformtrace.h"

#include <atomic>

namespace {
std::atomic<KQPlatformTraceWriter> g_writer{nullptr};
} // namespace

void KQSetPlatformTraceWriter(KQPlatformTraceWriter writer)
{
    g_writer.store(writer);
}

void KQPlatformTrace(const char* format, ...)
{
    // Loaded once, so the null test and the call use the same writer.
    KQPlatformTraceWriter writer = g_writer.load();
    if (!writer)
        return;
    va_list args;
    va_start(args, format);
    writer(format, args);
    va_end(args);
}
