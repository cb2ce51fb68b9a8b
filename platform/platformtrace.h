#pragma once
// Lines the platform layer writes to the program's trace log. The trace log stands above this
// layer, so its writer is handed in: the core services hand it in when the library loads; until
// then a line goes nowhere, as it does while the program has no trace log.

#include "kqcore_export.h"

#include <cstdarg>

// Writes one printf-style line (format and its arguments) to the trace log.
using KQPlatformTraceWriter = void (*)(const char* format, va_list args);

// Installs the writer (null removes it).
KQCORE_EXPORT void KQSetPlatformTraceWriter(KQPlatformTraceWriter writer);

// Writes a printf-style line through the installed writer, if any.
KQCORE_EXPORT void KQPlatformTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
