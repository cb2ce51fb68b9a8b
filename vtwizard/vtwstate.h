#pragma once
// What the virtual table wizard library keeps between calls: the host's trace log and the
// application path, version and build the main program handed over. The settings files the
// wizard writes record that version and build under the wizard's own product title.

#include "kqvtwizard_export.h"

#include <QString>

class KQTraceLog;
struct KQVTWShowInfo;

struct KQVTWIZARD_EXPORT KQVTWLibraryState
{
    // The longest text kept, in characters.
    static constexpr int kMaxText = 1023;

    KQTraceLog* host = nullptr;
    QString applicationPath;
    QString productVersion;
    QString build;
};

// The library's one state (made by the first call).
KQVTWIZARD_EXPORT KQVTWLibraryState& KQVTWState();

// Runs the wizard dialog for the block under the store context already installed; 1 when it
// ended with OK after a successful save, else 0. Without a widget application (a program that
// made only a QCoreApplication) nothing is shown and the answer is 0.
KQVTWIZARD_EXPORT int KQRunVirtualTableWizard(const KQVTWShowInfo& info);
