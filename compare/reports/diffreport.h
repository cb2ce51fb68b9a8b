#pragma once
// What a difference report of the differences dialog or the record details dialog is made
// from: the report kind by comparison kind and the names record the report writer and the mail
// dialog are handed.

#include "kqcompare_export.h"

#include <QString>

#include <atomic>
#include <functional>

class KQTableInfo;
class QIODevice;

struct KQCOMPARE_EXPORT KQDiffReportNames
{
    QString fileName; // empty: the writer asks for one and stores the path chosen here
    QString leftCaption;
    QString rightCaption;
    QString leftTable;
    QString rightTable;
    QIODevice* output = nullptr; // the file being written, null until then
    int written = 0;             // 1 once the report was written
    // The QFileDevice::FileError of a save that failed (0: none); a target that is not a
    // regular file is refused as an open error.
    int fileError = 0;
};

// What a report or list export written row by row reports and reads (on the long-operation
// worker): step after every row, and the stop flag (1: end the rows) read after it.
struct KQCOMPARE_EXPORT KQReportProgress
{
    std::function<void()> step;
    const std::atomic<int>* stop = nullptr;

    void Step() const
    {
        if (step)
            step();
    }
    bool Stopped() const { return stop && stop->load(std::memory_order_acquire) == 1; }
};

// The names of a comparison of two objects: each side's database caption (KQGetDatabaseCaption
// with the object name) and object name; no file yet.
KQCOMPARE_EXPORT KQDiffReportNames KQMakeDiffReportNames(const KQTableInfo* left,
                                                         const KQTableInfo* right);

// The differences dialog's report kind by comparison kind: 0 -> 6, 1 -> 7, 2 -> 8, 3 -> 9,
// 4 -> 10, 5 -> 12, 6 -> 10, 7 -> 11; -1 for any other (a package of stored procedures has none).
KQCOMPARE_EXPORT int KQDiffReportKind(int diffKind);
// The record details dialog's report kind by its kind: 0 -> 1, 1 -> 2, 2 -> 3, 3 -> 4, 4 and
// 6 -> 5; -1 for any other.
KQCOMPARE_EXPORT int KQSingleDiffReportKind(int kind);
