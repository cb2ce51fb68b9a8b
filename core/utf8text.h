#pragma once
// UTF-16 to UTF-8 without a QByteArray in between: for code that builds many small texts in a
// buffer of its own (row cells, encoded rows).

#include "kqcore_export.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <string>

// Writes the UTF-8 form of the text at d, which has room for 3 bytes per UTF-16 unit, and
// answers the end. A lone surrogate (not text) becomes U+FFFD.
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
