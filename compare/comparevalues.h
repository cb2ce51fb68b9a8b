#pragma once
// Process-wide values the main window keeps and the comparison reads at the moment of use:
// whether mail is configured, and the answer of the last order-field warning.

#include "kqcompare_export.h"

// 1 when both mail settings (registry EMail, "SMTPServerName" and "LocalEmailAddress") are not
// empty; 0 at start.
KQCOMPARE_EXPORT int KQMailConfigured();
KQCOMPARE_EXPORT void KQSetMailConfigured(int configured);
// Reads both mail settings (default empty, written when missing), sets KQMailConfigured from
// them and returns it.
KQCOMPARE_EXPORT int KQReadMailConfigured();

// The answer of the last order-field warning: 0 "Try to sort automatically", 1 "Continue
// without sorting", 2 "Cancel operation"; 0 at start.
KQCOMPARE_EXPORT int KQOrderFieldChoice();
KQCOMPARE_EXPORT void KQSetOrderFieldChoice(int choice);
