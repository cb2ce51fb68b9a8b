#pragma once
// The SQL console's text saved to and loaded from a file (Script > Save To File, Load From
// File).

#include "kqappdata_export.h"

#include <QFileDevice>
#include <QString>

// Writes the text exactly as UTF-8, without a terminator, through a new file renamed over the
// old one: a failure leaves an older file whole. A path naming something other than a regular
// file is refused (OpenError). NoError when written.
KQAPPDATA_EXPORT QFileDevice::FileError KQWriteConsoleText(const QString& path,
                                                           const QString& text);
// Reads the whole file: its text ends at the first NUL byte, a UTF-8 byte order mark is
// skipped, and a file that is not valid UTF-8 is read as Latin-1 (no byte lost). *text is
// changed only when the read succeeds (NoError).
KQAPPDATA_EXPORT QFileDevice::FileError KQReadConsoleText(const QString& path, QString* text);
