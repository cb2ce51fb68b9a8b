/*
 * Keeps the set of settings files whose last noted write failed, by absolute path, so that a run
 * of failures is traced and passed to the listener once. One mutex guards the set and the
 * listener; the count of told-here holders is per thread and needs no lock.
 */
#include "platform/writefailure.h"

#include "platform/platformtrace.h"

#include <QFileInfo>

#include <mutex>
#include <set>

namespace {

std::mutex g_lock;
KQSettingsWriteListener g_listener;   // guarded by g_lock
std::set<QString> g_failing;          // files in a failure episode; guarded by g_lock
thread_local int t_toldHere = 0;

} // namespace

KQSettingsWriteListener KQSetSettingsWriteListener(KQSettingsWriteListener listener)
{
    std::lock_guard<std::mutex> lock(g_lock);
    KQSettingsWriteListener previous = std::move(g_listener);
    g_listener = std::move(listener);
    return previous;
}

void KQNoteSettingsWrite(const QString& file, bool ok, const QString& reason)
{
    if (file.isEmpty())
        return;
    const QString path = QFileInfo(file).absoluteFilePath();
    KQSettingsWriteListener listener;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (ok) {
            g_failing.erase(path);
            return;
        }
        if (!g_failing.insert(path).second)
            return;
        if (t_toldHere == 0)
            listener = g_listener;
    }
    // Runs after the lock is released, so the listener may itself note a write or install another
    // listener without a deadlock.
    KQPlatformTrace("Settings: a write of '%s' failed: %s\n", path.toUtf8().constData(),
            reason.toUtf8().constData());
    if (listener)
        listener(path, reason);
}

KQSettingsFailureToldHere::KQSettingsFailureToldHere()
{
    ++t_toldHere;
}

KQSettingsFailureToldHere::~KQSettingsFailureToldHere()
{
    --t_toldHere;
}
