#pragma once
// UTF-16 to UTF-8 without a QByteArray in between: for code that builds many small texts in a
// buffer of its own (row cells, encoded rows).

#include "kqcore_export.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <string>

// Bytes of a text that is not UTF-8 (a SQLite text stored in another character set) travel
// inside a QString as lone low surrogates U+DC80..U+DCFF, one for each byte 0x80..0xFF that is
// no part of a valid sequence. Valid UTF-8 never gives such a unit, so a text keeps its bytes
// exactly from the read to the write, and two texts whose bytes differ never compare equal.
inline constexpr char16_t KQ_BYTE_ESCAPE_BASE = 0xDC00;
inline bool KQIsByteEscape(char16_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}
// The text of UTF-8 bytes, each byte of an invalid sequence as its escape.
KQCORE_EXPORT QString KQFromUtf8Bytes(const char* data, qsizetype bytes);
// True when the text holds an escaped byte.
KQCORE_EXPORT bool KQHasByteEscapes(QStringView text);
// The UTF-8 form with every escaped byte back as that byte (the inverse of KQFromUtf8Bytes).
KQCORE_EXPORT QByteArray KQToUtf8Bytes(QStringView text);

// Writes the UTF-8 form of the text at d, which has room for 3 bytes per UTF-16 unit, and
// answers the end. An escaped byte is written as that byte; any other lone surrogate (not
// text) becomes U+FFFD.
KQCORE_EXPORT char* KQWriteUtf8(char* d, QStringView text);
// Appends the UTF-8 form of the text.
KQCORE_EXPORT void KQAppendUtf8(std::string& out, QStringView text);
// The length of the UTF-8 form, as KQWriteUtf8 writes it.
KQCORE_EXPORT std::size_t KQUtf8Size(QStringView text);

// The first maxCharacters characters of the text (a surrogate pair counts as one character and
// is never split); the whole text when it is not longer.
KQCORE_EXPORT QString KQLeftCharacters(const QString& text, qsizetype maxCharacters);
// The same for UTF-8 bytes (null: an empty text); invalid sequences become U+FFFD first.
KQCORE_EXPORT QString KQLeftCharactersUtf8(const char* utf8, qsizetype maxCharacters);
