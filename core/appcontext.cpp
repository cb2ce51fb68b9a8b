/*
 * Holds the process-wide values: texts read once into function-local statics, and pointers and
 * flags in atomics that threads can set and read without a data race on them. Trace lines from
 * KQTrace and from the platform layer meet in TraceV.
 */
#include "core/appcontext.h"

#include "core/programinfo.h"
#include "core/tracehold.h"
#include "core/tracelog.h"
#include "platform/paths.h"
#include "platform/platformtrace.h"
#include "platform/registry.h"

#include <atomic>
#include <cstdarg>

namespace {
std::atomic<KQTraceLog*> g_traceLog{nullptr};
std::atomic<KQWorkspace* const*> g_workspaceHolder{nullptr};
std::atomic<bool> g_mailConfigured{false};
std::atomic<bool> g_appClosing{false};
} // namespace

const QString& KQAppDirectory()
{
    // Initialized once even when several threads make the first call; a later change in the
    // registry shows only after a restart.
    static const QString dir = KQGetRegString(QStringLiteral("Application"), QStringLiteral("Path"),
                                              KQGetAppDirectory(), 1);
    return dir;
}

const QString& KQProductVersion()
{
    static const QString v = KQGetProductVersion();
    return v;
}

const QString& KQSpecialBuild()
{
    static const QString v = KQGetSpecialBuild();
    return v;
}

// Keeps the bare pointer and takes no ownership, so null has to be set before the log is deleted.
void KQSetTraceLog(KQTraceLog* log)
{
    g_traceLog.store(log);
}

KQTraceLog* KQGetTraceLog()
{
    return g_traceLog.load();
}

namespace {
void TraceV(const char* format, va_list args)
{
    KQTraceLog* log = g_traceLog.load();
    if (!log)
        return;
    // A current hold takes the line instead of the log, but only while a log is set.
    if (KQTraceHold* hold = KQTraceHold::Current())
        hold->Write(format, args);
    else
        log->WriteV(format, args);
}

// The platform layer's lines (message boxes nobody answers, failed settings writes) go to the
// same trace log.
[[maybe_unused]] const bool g_platformTraceHandedIn = (KQSetPlatformTraceWriter(&TraceV), true);
} // namespace

void KQTrace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    TraceV(format, args);
    va_end(args);
}

// Keeps the address of the caller's pointer, so a workspace change shows without another call.
// That pointer must stay alive while it is registered.
void KQSetCurrentWorkspaceHolder(KQWorkspace* const* holder)
{
    g_workspaceHolder.store(holder);
}

KQWorkspace* KQCurrentWorkspace()
{
    KQWorkspace* const* holder = g_workspaceHolder.load();
    return holder ? *holder : nullptr;
}

bool KQMailConfigured()
{
    return g_mailConfigured.load();
}

void KQSetMailConfigured(bool configured)
{
    g_mailConfigured.store(configured);
}

bool KQAppClosing()
{
    return g_appClosing.load();
}

void KQSetAppClosing(bool closing)
{
    g_appClosing.store(closing);
}
