/*
 * Saves reports and list exports, either directly from a dialog or as long-running jobs. The
 * direct path goes from the file picker through KQResolveReportFile, which settles name and
 * format, to KQWriteDifReportFile, which picks the writer and shows a failure. The job classes
 * size the progress range in prepare and write in run, handing errors to the operation context
 * instead of opening a box. Both paths take the number of a file error from names->fileError.
 */
#include "compare/ui/reportsave.h"

#include "controls/recordgridmodel.h"
#include "core/documents/startfolder.h"
#include "core/lists/itemlistmodel.h"
#include "core/programinfo.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"

#include <QWidget>

namespace {

// KQResolveReportFile recognises the user's choice by comparing the picker's answer with these
// same texts, so the filters offered and the filters tested must stay identical.
const QString kHtmlFilter = QStringLiteral("HTML Files (*.htm)");
const QString kTextFilter = QStringLiteral("Text Files (*.txt)");
const QString kAllFilter = QStringLiteral("All Files (*)");

QString WithSuffix(const QString& path, QLatin1StringView suffix)
{
    // With ".htm", "orders" becomes "orders.htm", "orders.HTM" stays as it is and "orders.xml"
    // becomes "orders.xml.htm".
    return path.endsWith(suffix, Qt::CaseInsensitive) ? path : path + suffix;
}

int ListRows(const KQGridData* list)
{
    return list ? list->store.GetRowCount() : 0;
}

int ListRows(const KQListExportInfo& info)
{
    // The grid list wins when both sources are set; with neither the count is 0.
    if (info.list)
        return info.list->store.GetRowCount();
    return info.itemList ? info.itemList->GetItemCount() : 0;
}

} // namespace

bool KQReportHasText(int kind)
{
    return (kind >= 1 && kind <= 3) || kind == 5;
}

QString KQReportFileFilters(int kind)
{
    // Qt splits the filters at ";;". Kind 5 gives "HTML Files (*.htm);;Text Files (*.txt);;All
    // Files (*)", kind 6 the same without the text entry.
    QStringList filters{kHtmlFilter};
    if (KQReportHasText(kind))
        filters << kTextFilter;
    filters << kAllFilter;
    return filters.join(QStringLiteral(";;"));
}

KQReportFileChoice KQResolveReportFile(int kind, const QString& path, const QString& filter)
{
    KQReportFileChoice choice;
    if (path.isEmpty())
        return choice;
    // The text format is given only to kinds that have one. Under "All Files", "diff.txt" is
    // written as text for kind 2 but as HTML for kind 6, with the name unchanged in both cases.
    const bool text = KQReportHasText(kind);
    if (filter == kHtmlFilter) {
        choice.path = WithSuffix(path, QLatin1StringView(".htm"));
        choice.format = KQ_REPORT_FORMAT_HTML;
    } else if (text && filter == kTextFilter) {
        choice.path = WithSuffix(path, QLatin1StringView(".txt"));
        choice.format = KQ_REPORT_FORMAT_TEXT;
    } else {
        // "All Files" (or a filter the picker made up): the name decides, nothing is appended.
        choice.path = path;
        choice.format = text && path.endsWith(QLatin1StringView(".txt"), Qt::CaseInsensitive)
                            ? KQ_REPORT_FORMAT_TEXT
                            : KQ_REPORT_FORMAT_HTML;
    }
    return choice;
}

KQReportFileChoice KQAskReportFile(QWidget* owner, int kind)
{
    QString filter;
    // A cancelled picker gives an empty path, which KQResolveReportFile turns into a choice with
    // format KQ_REPORT_FORMAT_NONE.
    const QString path =
        KQGetSaveFileName(owner, QString(), KQSaveStartPath(), KQReportFileFilters(kind), &filter);
    KQRememberSaveFolder(path);
    return KQResolveReportFile(kind, path, filter);
}

QString KQWriteDifReportFile(QWidget* owner, const KQDiffReportLists& lists,
                             KQDiffReportNames* names, int kind, const KQReportFileChoice& choice)
{
    if (!names || choice.path.isEmpty() || choice.format == KQ_REPORT_FORMAT_NONE)
        return QString();
    names->fileName = choice.path;
    // Cleared first, because the names record can serve several saves and an old number would
    // otherwise be shown as this save's error.
    names->fileError = 0;
    int written = 0;
    if (choice.format == KQ_REPORT_FORMAT_TEXT) {
        // A text choice for a kind without a text form writes nothing: written stays 0 and the
        // answer is empty.
        if (kind >= 1 && kind <= 3)
            written = KQWriteTextPropertiesReport(lists.single, names, kind);
        else if (kind == 5)
            written = KQWriteTextRecordReport(lists.single, names);
    } else {
        written = KQWriteHtmlDifReport(lists, names, kind);
    }
    if (written == 1)
        return choice.path;
    // Without an error number the save ends with an empty path and no box.
    if (names->fileError != 0)
        KQMessageBox(owner, KQGetProductTitleText(),
                     QStringLiteral("File access error %1").arg(names->fileError),
                     kq::KQ_IDR_MAINFRAME, kq::MB_ICONERROR);
    return QString();
}

QString KQSaveSingleDifToFile(QWidget* owner, const KQDiffReportLists& lists,
                              KQDiffReportNames* names, int kind)
{
    // Which member holds the data depends on the kind: 1 to 5 use the single list, 11 the left
    // tree, the others the left list. The test comes before the picker, so nobody is asked for a
    // file name when there is nothing to write.
    const bool hasList = kind >= 1 && kind <= 5 ? lists.single != nullptr
                         : kind == 11           ? lists.leftTree != nullptr
                                                : lists.left != nullptr;
    if (!hasList || !names)
        return QString();
    const KQReportFileChoice choice = KQAskReportFile(owner, kind);
    return KQWriteDifReportFile(owner, lists, names, kind, choice);
}

QString KQSavedFileMessage(const QString& what, const QString& path, bool stopped, int done,
                           int total)
{
    // One arg call fills in both texts, so a "%2" inside the name is not taken for a place marker.
    QString text = QStringLiteral("%1 saved to %2").arg(what, path);
    if (stopped)
        text += QStringLiteral(", stopped after %1 of %2 rows").arg(done).arg(total);
    return text;
}

namespace {

int SaveDataDif(const KQGridData* left, const KQGridData* right, KQDiffReportNames* names,
                KQLongOperationContext& context, const std::function<void(int)>& afterRow)
{
    if (!left || !right || !names)
        return 0;
    KQDiffReportLists lists;
    lists.left = left;
    lists.right = right;
    KQReportProgress progress;
    int rows = 0;
    // The callback refers to local variables, so it may be used only while this function runs.
    // Rows are counted only for a hook: the first call passes 1.
    progress.step = [&] {
        context.step();
        if (afterRow)
            afterRow(++rows);
    };
    // The writer watches the context's own flag through this pointer, which is how Stop reaches a
    // save already under way.
    progress.stop = &context.stopFlag();
    if (KQWriteHtmlDifReport(lists, names, 10, progress) == 1)
        return 1;
    if (names->fileError != 0)
        context.setError(QStringLiteral("File access error %1").arg(names->fileError), QString());
    return 0;
}

} // namespace

int KQSaveDataDifToFile(const KQGridData* left, const KQGridData* right, KQDiffReportNames* names,
                        KQLongOperationContext& context)
{
    return SaveDataDif(left, right, names, context, {});
}

KQLongOperationStart KQDataDifToFileOperation::prepare(KQLongOperationContext& context)
{
    // Without either list the operation closes at once. With only one it still runs, but
    // SaveDataDif then answers 0.
    if (!m_left && !m_right)
        return KQLongOperationStart::Close;
    context.setRange(m_left ? ListRows(m_left) : ListRows(m_right));
    return KQLongOperationStart::Run;
}

int KQDataDifToFileOperation::run(KQLongOperationContext& context)
{
    return SaveDataDif(m_left, m_right, m_names, context, m_afterRow);
}

KQLongOperationStart KQListExportOperation::prepare(KQLongOperationContext& context)
{
    // With no source the range is left alone and the operation still runs.
    if (m_info && (m_info->list || m_info->itemList))
        context.setRange(ListRows(*m_info));
    return KQLongOperationStart::Run;
}

int KQListExportOperation::run(KQLongOperationContext& context)
{
    if (!m_info)
        return 0;
    // The info record belongs to the caller, while step and stop point into this run's context.
    // They are cleared straight after the save, so the record keeps no reference to a context that
    // may be gone.
    m_info->progress.step = [&context] { context.step(); };
    m_info->progress.stop = &context.stopFlag();
    QString error;
    const int result = KQSaveListToFile(m_info, &error);
    m_info->progress = {};
    // The save's own result is returned in every case; the text is passed on only when there is
    // one.
    if (result != 1 && !error.isEmpty())
        context.setError(error, QString());
    return result;
}
