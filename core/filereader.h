#pragma once
// Reading a file that may have come from elsewhere (a workspace, its custom schema, a condition
// file): only a regular file (a link to one too) is opened, and never more than a bound is read.
// A named pipe would never end a read (nor its open), a device would never end, and a link to
// one looks like a file by its name.

#include "kqcore_export.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// Opens the file for reading when it is a regular file: checked before it is opened and again
// on what was opened (a pipe put in its place meanwhile is not waited for). False with the
// reason in *error ("it is not a regular file", or the system's text).
KQCORE_EXPORT bool KQOpenRegularFile(const QString& path, QFile* file, QString* error);

// The bytes of a regular file of at most maxBytes; false with the reason in *error for anything
// else (a larger file is not read at all).
KQCORE_EXPORT bool KQReadRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes,
                                     QString* error);
