#pragma once
// The HTML report of a data synchronization: one head per job record (creation time, the chosen
// actions, error handling, source and target databases), a table per table pair with its object
// rows, and the rows the steps of the synchronization add to it (differences found, errors,
// commands applied). Every text from a database, a driver or the user is escaped, and the file
// is a whole document after every write: each addition goes before the closing tags of the last
// table and the document. And the block copy that appends one command file to another.

#include "kqsync_export.h"

#include <QDateTime>
#include <QString>

#include <memory>

class QFile;
class KQTableInfo;
struct KQSyncOptions;

// The clock of the report's "Created on" time (tests fix it); null: the system's local time.
// Answers the clock set before.
using KQSyncReportClock = QDateTime (*)();
KQSYNC_EXPORT KQSyncReportClock KQSetSyncReportClock(KQSyncReportClock clock);

// Opens the report at options.reportPath for the pair: with reportStarted 0 the file is made
// anew (written whole to a temporary file and renamed over the old one; where another run has
// the old one open, or reportTakesNewName asks to keep it, under the name with the next free
// number, which reportPath then holds) with the head and the two database blocks, and kept
// open in reportHandle: every later call writes through that handle, never opening the name
// again; with objectRowWritten 0 the pair's table with its object rows follows (a
// later pair's table after the tables before it). Answers the file open for writing, or null
// when it cannot be written (then writeReport becomes 0). A write to the report that fails,
// here or later through the file answered, is noted in options.reportError.
KQSYNC_EXPORT std::unique_ptr<QFile> KQWriteSyncReportHead(KQSyncOptions& options,
                                                           const KQTableInfo& source,
                                                           const KQTableInfo& target);
// Adds HTML (rows of the last pair's table) to the report before its closing tags and flushes
// it; false when not all of it was written.
KQSYNC_EXPORT bool KQWriteSyncReportText(QFile& report, const QString& html);
// The "Is found of differences" row.
KQSYNC_EXPORT bool KQWriteSyncReportDifferences(QFile& report, int differences);
// The "Error" row with the (escaped) text.
KQSYNC_EXPORT bool KQWriteSyncReportError(QFile& report, const QString& text);
// The "Not run" row of a pair the run did not come to, with why.
KQSYNC_EXPORT bool KQWriteSyncReportNotRun(QFile& report, const QString& why);

// Appends the source file's bytes to the destination (made when missing), block by block of at
// most 4096 bytes, each written at the then current end in one step (O_APPEND). 1 when every
// block was written (an empty source too); 0 when a file cannot be opened or a read or write
// failed or was short, with the system's reason in *error.
KQSYNC_EXPORT int KQAppendFileToFile(const QString& destination, const QString& source,
                                     QString* error = nullptr);
// The same into a file already open for writing (its handle stays open): the bytes go where
// the handle writes, never through a name.
KQSYNC_EXPORT int KQAppendFileToHandle(int destination, const QString& source,
                                       QString* error = nullptr);
