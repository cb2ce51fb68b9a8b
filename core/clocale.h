#pragma once
// The "C" locale for the program's fixed formats (trace lines, dates in file names, numbers
// in SQL and reports), whatever locale the user runs under: Qt switches the C library to the
// user's locale when the application object is made.

#include "kqcore_export.h"

#include <locale.h>

#include <cstdarg>
#include <string>

// The process's "C" locale object (made once, never freed).
KQCORE_EXPORT locale_t KQCLocale();

// vsnprintf/snprintf in the "C" locale.
KQCORE_EXPORT int KQVsnprintfC(char* buffer, size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
KQCORE_EXPORT std::string KQFormatC(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
