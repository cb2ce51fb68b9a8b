#pragma once
// SQL script files: a script saved as UTF-8 with CR LF line ends, written to a temporary file and
// renamed over the old one, so that a failure leaves an existing file whole.

#include "kqsync_export.h"

#include <QFileDevice>
#include <QString>

// Writes the text (its line ends, LF or CR LF, as CR LF) to the file. QFileDevice::NoError when
// it was written, otherwise the error of the step that failed (the file is then as it was).
KQSYNC_EXPORT QFileDevice::FileError KQWriteScriptFile(const QString& path, const QString& text);
