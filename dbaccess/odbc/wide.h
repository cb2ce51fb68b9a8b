#pragma once
// UTF-16 text between QString and the ODBC wide (W) functions. QString holds UTF-16 already,
// so a QString's storage is handed to the driver as it is.

#include <QString>

#include <sql.h>
#include <sqlext.h>

namespace odbc {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC must use 16-bit SQLWCHAR");

// The text as an argument of a W function; valid while the QString lives and is not changed.
inline SQLWCHAR* Wide(const QString& text)
{
    return const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(text.utf16()));
}

// Null for an empty text: catalog arguments that are not given.
inline SQLWCHAR* WideOrNull(const QString& text)
{
    return text.isEmpty() ? nullptr : Wide(text);
}

// Length of a text argument in characters.
inline SQLSMALLINT WideLen(const QString& text)
{
    return text.isEmpty() ? 0 : static_cast<SQLSMALLINT>(text.size());
}

inline SQLINTEGER WideLen32(const QString& text)
{
    return static_cast<SQLINTEGER>(text.size());
}

// A text a driver wrote: count characters (not bytes) or, with -1, up to the terminator.
inline QString FromWide(const SQLWCHAR* text, qsizetype count = -1)
{
    if (!text)
        return {};
    if (count < 0) {
        count = 0;
        while (text[count])
            ++count;
    }
    return QString(reinterpret_cast<const QChar*>(text), count);
}

} // namespace odbc
