#pragma once
// The XML comparison report job as the main window's comparison commands make it: one record
// per command, run under the comparison progress dialog. The report writer itself is a
// comparison job of its own (KQCompareJob) that the program registers as a factory; until one is
// registered no report can be written and the commands compare on screen instead.

#include "compare/comparejob.h"
#include "compare/diffkind.h"
#include "kqcompareui_export.h"

#include <QString>

#include <functional>
#include <memory>

class CRecordListCtrl;
class KQTableInfo;
class QWidget;

// The report types of the comparison commands.
inline constexpr int KQ_REPORT_STRUCTURES = 9;
inline constexpr int KQ_REPORT_PRIMARY_KEYS = 10;
inline constexpr int KQ_REPORT_INDEXES = 11;
inline constexpr int KQ_REPORT_FOREIGN_KEYS = 12;
inline constexpr int KQ_REPORT_DATA = 13;
inline constexpr int KQ_REPORT_PROCEDURES = 14;
inline constexpr int KQ_REPORT_QUERIES = 15;

// One report: the two objects (the caller's, alive while the job runs), for query results the
// two result lists, the type, and the files (empty: the writer asks for one).
struct KQCOMPAREUI_EXPORT KQCompareToFileInfo
{
    KQTableInfo* left = nullptr;
    KQTableInfo* right = nullptr;
    const CRecordListCtrl* leftList = nullptr;
    const CRecordListCtrl* rightList = nullptr;
    int type = KQ_DIFF_NONE;
    QString fileName;
    QString secondFileName;
    // Uncheck a pair's row once it is written.
    int uncheckPairRow = 1;

    // Everything cleared: no objects or lists, type 18 (none), no files, uncheck flag 1.
    void Clear() { *this = KQCompareToFileInfo(); }
};

// Makes the job that writes the report the record describes (the record outlives the job).
using KQCompareToFileJobFactory =
    std::function<std::unique_ptr<KQCompareJob>(KQCompareToFileInfo& info)>;

// Registers the report writer (an empty function removes it).
KQCOMPAREUI_EXPORT void KQSetCompareToFileJobFactory(KQCompareToFileJobFactory factory);
// Whether reports can be written: a writer is registered.
KQCOMPAREUI_EXPORT bool KQCanCompareToFile();

// Runs the report job under the comparison progress dialog, modally over parent. The dialog's
// result (1 finished or stopped, 2 cancelled or failed); 0 without a registered writer.
KQCOMPAREUI_EXPORT int KQRunCompareToFile(KQCompareToFileInfo& info, QWidget* parent = nullptr);
