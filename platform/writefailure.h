#pragma once
// Writes of settings that did not reach their file. The registry store and the settings files
// note every write here. The first failure of a file after its last good write starts a failure
// episode and goes to the listener the user interface installs; later failures of the episode
// do not, so a run of failed writes (a full disk under many windows) is told once. Data code
// never shows anything itself.
//
// A caller that tells the user about its own failed save in its own words holds a
// KQSettingsFailureToldHere while it writes: its failures start the episode as told.

#include "kqcore_export.h"

#include <QString>

#include <functional>

// file: the settings file; reason: why the write failed. Called on the writing thread.
using KQSettingsWriteListener = std::function<void(const QString& file, const QString& reason)>;

// Installs the listener (an empty one removes it) and returns the one installed before.
KQCORE_EXPORT KQSettingsWriteListener KQSetSettingsWriteListener(KQSettingsWriteListener listener);

// Notes one write of a settings file: a good one ends the file's episode, a failed one starts it.
KQCORE_EXPORT void KQNoteSettingsWrite(const QString& file, bool ok,
                                       const QString& reason = QString());

// For its lifetime, failed writes of the constructing thread are told by the caller.
class KQCORE_EXPORT KQSettingsFailureToldHere
{
public:
    KQSettingsFailureToldHere();
    ~KQSettingsFailureToldHere();
    KQSettingsFailureToldHere(const KQSettingsFailureToldHere&) = delete;
    KQSettingsFailureToldHere& operator=(const KQSettingsFailureToldHere&) = delete;
};
