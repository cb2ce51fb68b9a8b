#pragma once
// SQL script files: a script saved as UTF-8, written to a temporary file and renamed over the
// old one, so that a failure leaves an existing file whole; and the frame of a script written
// for the DBMS's own client.

#include "kqsync_export.h"

#include <QFileDevice>
#include <QString>

// Writes the text to the file as it stands (its line ends too: a line end inside a quoted text
// is part of the value). QFileDevice::NoError when it was written, otherwise the error of the
// step that failed (the file is then as it was).
KQSYNC_EXPORT QFileDevice::FileError KQWriteScriptFile(const QString& path, const QString& text);

// A script saved for the user runs in the DBMS's own client (psql, mariadb, sqlite3), in a
// session whose rules are the user's. Its head sets the rules its literals are written for
// (KQLiteralFor::Client): PostgreSQL conforming strings, UTF8 and the zone UTC; MariaDB utf8mb4,
// backslash escapes, strict mode and the zone +00:00; and starts the one transaction the
// statements run in, so that a statement that fails leaves the target as it was (sqlite3 goes on
// after an error unless told to stop: its head says ".bail on", and the transaction it leaves
// open is rolled back). definitions: the statements are CREATE, ALTER or DROP; on MariaDB, which
// commits each of them at once, the head says so. Line ends CR LF. Empty for other DBMSs.
KQSYNC_EXPORT QString KQClientScriptHead(int dbType, bool definitions);
// The script's end: the COMMIT of its transaction (empty for other DBMSs).
KQSYNC_EXPORT QString KQClientScriptTail(int dbType);
// The statements (each ending in ";") between the head and the tail.
KQSYNC_EXPORT QString KQClientScript(int dbType, const QString& statements, bool definitions);
