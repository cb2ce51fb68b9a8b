/*
 * Formats printf-style text in the "C" locale, so that a decimal point stays a point whatever the
 * user's locale.
 */
#include "core/clocale.h"

#include <cstdio>

locale_t KQCLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

int KQVsnprintfC(char* buffer, size_t size, const char* format, va_list args)
{
    // uselocale() switches the calling thread only, and its earlier locale is put back after the
    // call.
    const locale_t previous = uselocale(KQCLocale());
    const int n = std::vsnprintf(buffer, size, format, args);
    uselocale(previous);
    return n;
}

std::string KQFormatC(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The first pass uses up args; a second pass needs its own copy.
    va_list copy;
    va_copy(copy, args);
    char small[256];
    const int n = KQVsnprintfC(small, sizeof small, format, args);
    va_end(args);
    std::string out;
    if (n < 0) {
        va_end(copy);
        return out;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else {
        // One more for the terminating NUL, cut off again below: 300 characters need 301, then
        // 300.
        out.resize(static_cast<size_t>(n) + 1);
        KQVsnprintfC(out.data(), out.size(), format, copy);
        out.resize(static_cast<size_t>(n));
    }
    va_end(copy);
    return out;
}
