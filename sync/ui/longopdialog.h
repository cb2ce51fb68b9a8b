#pragma once
// The long-operation dialog as the data code's service: KQInstallLongOperationDialog makes the
// backup and the apply of command files run their jobs under CAutoCopyDlg.

#include "kqsyncui_export.h"

// Installs the service for the life of the process (idempotent).
KQSYNCUI_EXPORT void KQInstallLongOperationDialog();
