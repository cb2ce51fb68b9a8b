#pragma once
// A process-wide value the main window keeps and the comparison reads at the moment of use: the
// answer of the last order-field warning. (Whether mail is configured is KQMailConfigured of
// core/appcontext.h.)

#include "kqcompare_export.h"

// The answer of the last order-field warning: 0 "Try to sort automatically", 1 "Continue
// without sorting", 2 "Cancel operation"; 0 at start.
KQCOMPARE_EXPORT int KQOrderFieldChoice();
KQCOMPARE_EXPORT void KQSetOrderFieldChoice(int choice);
