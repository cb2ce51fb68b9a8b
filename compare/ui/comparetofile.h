#pragma once
// The XML comparison report job as the main window's comparison commands make it: one record
// per command, run under the comparison progress dialog. The report writer itself is a
// comparison job of its own (KQCompareJob) that the program registers as a factory; until one is
// registered no report can be written and the commands compare on screen instead.

#include "compare/jobs/comparejob.h"
#include "compare/reports/comparetofilejob.h"
#include "compare/diffkind.h"
#include "compare/reports/reporttypes.h"
#include "kqcompareui_export.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CRecordListCtrl;
class KQTableInfo;
class QWidget;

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
    // 1: the name remembered for the next report is secondFileName (the name as the user
    // entered it), not the path written.
    int rememberSecondName = 0;
    // A batch (types 16 and 17): its pairs, the objects of their names as found in the
    // navigator trees before the run, and where each pair's verdict goes.
    std::vector<KQComparePair> pairs;
    std::shared_ptr<const KQPairObjectResolver> resolver;
    KQPairStatusSink* pairStatus = nullptr;
    // A scheduled run nobody watches: the job's boxes are traced and answered with their default
    // button, and a failure shows no box (it is traced, and the report says what was not
    // compared).
    bool unattended = false;
    // A name another run may have taken (a repeating schedule's time-stamped name): a file of
    // that name is left as it is and the report takes the name with the next free number.
    bool keepTakenName = false;
    // After KQRunCompareToFile: the failure of a job that failed (empty otherwise).
    QString failure;
    // The report's path as the writer chose it; after KQRunCompareToFile the name the report
    // took, empty unless it was written (the run finished or was stopped).
    QString reportPath;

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
// result (1 finished or stopped, 2 cancelled or failed); 0 without a registered writer or when
// no job was made (the user cancelled the choice of the file). After the run, a side whose
// session the job found gone has its connection marked lost.
KQCOMPAREUI_EXPORT int KQRunCompareToFile(KQCompareToFileInfo& info, QWidget* parent = nullptr);

// Where a report name typed without a folder (or with a relative one) goes: into the open
// workspace's folder, without a workspace into the user's "XML Report Files" folder (made when
// missing). An absolute path or an empty name comes back as it is.
KQCOMPAREUI_EXPORT QString KQResolveComparisonReportPath(const QString& typed);

// The report file of a job, on the user-interface thread: the record's file name (resolved by
// KQResolveComparisonReportPath), else the one
// the user picks in the save dialog (proposed: the name remembered last time, else
// "ComparisonReport.xml" in the open workspace's folder), with ".xml" added when the name does
// not end so. Empty when the user cancelled.
KQCOMPAREUI_EXPORT QString KQChooseComparisonReportFile(QWidget* parent,
                                                        const KQCompareToFileInfo& info);
// The style sheet of a report, as an absolute path: the setting "XSL file name" when that file
// is there, else the program's own "XSL files/vym_xml2html.xsl" when that is there; empty when
// the setting is empty or neither file is there. The report names a copy beside it.
KQCOMPAREUI_EXPORT QString KQComparisonReportStyleSheet();
// The program's report writer: the job for the record, with the file chosen and everything the
// worker needs copied; null when the file choice was cancelled or the type is not a report's.
KQCOMPAREUI_EXPORT std::unique_ptr<KQCompareJob> KQMakeCompareToFileJob(KQCompareToFileInfo& info);
