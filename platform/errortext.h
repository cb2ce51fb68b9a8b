#pragma once

#include "kqcore_export.h"

#include <QString>

// The system's text for the calling thread's last error (errno); empty when the system has no
// text for it.
KQCORE_EXPORT QString KQGetLastErrorText();
// The same for a given error number.
KQCORE_EXPORT QString KQGetErrorText(int error);
