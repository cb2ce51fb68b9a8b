#pragma once
// Saving a difference report or a list from the dialogs: the file picker with the report
// kind's formats, the format the chosen filter and name give, the save with its error box, and
// the long-operation jobs that write the data report (kind 7) and a list export (kinds 8 to 13)
// on the progress dialog's worker.

#include "compare/reports/diffreport.h"
#include "compare/reports/htmlreport.h"
#include "compare/reports/listexport.h"
#include "kqcompareui_export.h"
#include "sync/longoperation.h"

#include <QString>

#include <functional>

class QWidget;

inline constexpr int KQ_REPORT_FORMAT_NONE = 0;
inline constexpr int KQ_REPORT_FORMAT_HTML = 1;
inline constexpr int KQ_REPORT_FORMAT_TEXT = 2;

// Where and how a report is saved.
struct KQCOMPAREUI_EXPORT KQReportFileChoice
{
    QString path;                       // empty: nothing chosen
    int format = KQ_REPORT_FORMAT_NONE; // KQ_REPORT_FORMAT_*
};

// Whether the report kind has a text form (kinds 1 to 3 and 5).
KQCOMPAREUI_EXPORT bool KQReportHasText(int kind);
// The picker's filters for the kind: HTML, text where offered, and all files.
KQCOMPAREUI_EXPORT QString KQReportFileFilters(int kind);
// The file and format from the name typed and the filter chosen: the HTML filter gives HTML
// with ".htm" appended unless the name ends so (any case), the text filter text with ".txt";
// any other filter keeps the name and gives text for a name ending in ".txt" where text is
// offered, HTML otherwise. An empty name chooses nothing.
KQCOMPAREUI_EXPORT KQReportFileChoice KQResolveReportFile(int kind, const QString& path,
                                                          const QString& filter);
// Asks for the file with the desktop's save picker (it asks before replacing a file).
KQCOMPAREUI_EXPORT KQReportFileChoice KQAskReportFile(QWidget* owner, int kind);

// Writes the report in the chosen format to the chosen path (names->fileName becomes it): the
// path on success, else empty after the box "File access error %d" when the save failed.
KQCOMPAREUI_EXPORT QString KQWriteDifReportFile(QWidget* owner, const KQDiffReportLists& lists,
                                                KQDiffReportNames* names, int kind,
                                                const KQReportFileChoice& choice);
// Asks for the file and writes the report: the path written, or empty (cancelled, nothing to
// report, or the save failed and said so).
KQCOMPAREUI_EXPORT QString KQSaveSingleDifToFile(QWidget* owner, const KQDiffReportLists& lists,
                                                 KQDiffReportNames* names, int kind);

// The status bar's word on a file saved: "<what> saved to <path>" ("Report", "'orders'"), and
// for a run that Stop ended, how far it got ("..., stopped after 120 of 5000 rows").
KQCOMPAREUI_EXPORT QString KQSavedFileMessage(const QString& what, const QString& path,
                                              bool stopped = false, int done = 0, int total = 0);

// The worker body of the data report (kind 10) of the long-operation dialog's kind 7, into
// names->fileName (chosen before the dialog opened): a step per row, Stop ends the rows. 1 when
// the file is saved, 0 without lists or when the save failed (the error text is then "File
// access error %d").
KQCOMPAREUI_EXPORT int KQSaveDataDifToFile(const KQGridData* left, const KQGridData* right,
                                           KQDiffReportNames* names,
                                           KQLongOperationContext& context);

// Kind 7: the data report of the differences dialog's twin lists.
class KQCOMPAREUI_EXPORT KQDataDifToFileOperation : public KQLongOperation
{
public:
    KQDataDifToFileOperation(const KQGridData* left, const KQGridData* right,
                             KQDiffReportNames* names)
        : m_left(left), m_right(right), m_names(names)
    {
    }
    KQLongOperationStart prepare(KQLongOperationContext& context) override;
    int run(KQLongOperationContext& context) override;
    // Called on the worker after each row's step with the rows written so far (tests).
    void SetAfterRow(std::function<void(int rows)> hook) { m_afterRow = std::move(hook); }

private:
    const KQGridData* m_left;
    const KQGridData* m_right;
    KQDiffReportNames* m_names;
    std::function<void(int)> m_afterRow;
};

// Kinds 8 to 13: a list export; a failure's "Error of saving into file %s" becomes the error
// text the dialog shows.
class KQCOMPAREUI_EXPORT KQListExportOperation : public KQLongOperation
{
public:
    explicit KQListExportOperation(KQListExportInfo* info) : m_info(info) {}
    KQLongOperationStart prepare(KQLongOperationContext& context) override;
    int run(KQLongOperationContext& context) override;

private:
    KQListExportInfo* m_info;
};
