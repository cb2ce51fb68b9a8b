/*
 * Compares the bodies of two stored procedures line by line, strictly by position, in two forms.
 * One fills a result with paired rows, marks, counts and text spans for display and saving, and
 * shows a message box when a body cannot be read. The other only answers 1 for identical, 0 for
 * different or -1 for not completed, and shows no box. Both get their lines from the same reader
 * and follow the same body and case options, so their line rules have to be changed together.
 */
#include "compare/schema/procedurecompare.h"

#include "compare/diffkind.h"
#include "compare/jobs/listrows.h"
#include "dbaccess/jobs/progress.h"
#include "compare/schema/schemareaders.h"
#include "compare/splittext.h"
#include "dbaccess/jobs/stop.h"
#include "controls/recordgridmodel.h"
#include "core/appcontext.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/schema/datarowitem.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"

#include <algorithm>

namespace {

const QString kLineEnds = QStringLiteral("\r\n");

// The body's lines; false with the reader's reason when it could not be read. The body and
// its lines' places too when asked for.
bool ReadLines(const KQTableInfo& table, QStringList* lines, QString* error,
               QString* body = nullptr, std::vector<KQTextSpan>* spans = nullptr)
{
    KQProcedureItem item;
    // On failure nothing but error is touched. On success lines are appended, not replaced, so
    // callers pass empty lists.
    if (KQGetProcedureProperties(table.m_connection, table.m_name, &item, error) != 1)
        return false;
    // Spans are positions in this very body. The text and the spans handed out must stay together,
    // or a span would cut the wrong characters.
    const std::vector<KQTextSpan> places = KQSplitTextSpans(item.m_body, kLineEnds);
    for (const KQTextSpan& span : places)
        lines->append(item.m_body.mid(span.start, span.length));
    if (spans)
        *spans = places;
    if (body)
        *body = item.m_body;
    return true;
}

} // namespace

void KQRunProcedureComparison(const KQTableInfo* left, const KQTableInfo* right,
                              const KQComparisonOptions& options, KQCompareProgress& progress,
                              KQCompareStop& stop, KQDataCompareResult& result)
{
    // Cleared before the null check, so a missing side leaves an empty result and not the rows of
    // an earlier run.
    result.Clear();
    if (!left || !right)
        return;
    KQTrace("<><><><><Store Procedures Compare START \n");
    KQInsertItemListColumns(KQProcedureItem(), result.left.get(), result.right.get(),
                            result.details.get());
    // The details list's mark column is 100 pixels wide.
    if (!result.details->columns.empty())
        result.details->columns.front().widthHint = 100;
    for (KQGridData* list : {result.left.get(), result.right.get(), result.details.get()})
        list->kind = KQ_DIFF_PROCEDURES;
    result.side[0].tableName = left->m_name;
    result.side[1].tableName = right->m_name;
    result.singleColour = true;

    // The columns, names and kinds are already set at this point, so the lists are ready for
    // display, only without rows.
    if (!options.nProcBody) {
        KQTrace("Compare Bodys of the Store Procedures is not selected\n");
        KQTrace("<><><><><Store Procedures Compare FINISH\n");
        return;
    }
    QStringList lines[2];
    QString errors[2];
    std::vector<KQTextSpan> spans[2];
    // Both sides are read even if the left one fails. When both fail, the left error is the one
    // reported.
    const bool read[2] = {
        ReadLines(*left, &lines[0], &errors[0], &result.side[0].text, &spans[0]),
        ReadLines(*right, &lines[1], &errors[1], &result.side[1].text, &spans[1])};
    if (!read[0] || !read[1]) {
        const int side = read[0] ? 1 : 0;
        const QString& text = errors[side];
        result.outcome = KQCompareOutcome::Failed;
        result.error = KQException(text, 1, side);
        // Needs result.error to be set already, since it works on the stored exception.
        KQMarkLostSession(*result.error, (side == 0 ? left : right)->m_connection);
        KQTrace("<><><><><!!!!!!!!!Error: '%s' \n", text.toUtf8().constData());
        KQMessageBox(nullptr, QStringLiteral("Database operation ERROR"), text, 0,
                     kq::MB_OK | kq::MB_ICONERROR);
        KQTrace("<><><><><Store Procedures Compare FINISH\n");
        return;
    }
    progress.SetPogressRange(lines[0].size(), lines[1].size());

    const Qt::CaseSensitivity cs =
        options.nProcCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // There is no realignment after an inserted line. Left A, B, C against right A, X, B, C gives
    // one identical row, two different ones (B with X, C with B) and one line only on the right.
    const qsizetype n = std::max(lines[0].size(), lines[1].size());
    // Must be called after the row has been added to the left list, because it takes the last
    // row's index from that list's count.
    auto record = [&result] {
        result.differenceRows.push_back(
            static_cast<std::uint32_t>(result.left->store.GetRowCount() - 1));
    };
    // Each row's line's place in its side's body, for a save that changes only copied lines.
    auto place = [&result, &spans](qsizetype i, bool leftHas, bool rightHas) {
        // A side without a line gets a default span, so rowSpans keeps one entry per row and can
        // be indexed by row number.
        result.side[0].rowSpans.push_back(leftHas ? spans[0][i] : KQTextSpan());
        result.side[1].rowSpans.push_back(rightHas ? spans[1][i] : KQTextSpan());
    };
    for (qsizetype i = 0; i < n; ++i) {
        const bool hasLeft = i < lines[0].size(), hasRight = i < lines[1].size();
        place(i, hasLeft, hasRight);
        if (!hasLeft) {
            ++result.rightOnly;
            // The placeholder keeps both lists at the same row count, so a row number means the
            // same line on either side.
            KQAddTextRowToList(result.left.get(), QString(), KQ_MARK_PLACEHOLDER);
            KQAddTextRowToList(result.right.get(), lines[1][i], KQ_MARK_THIS_SIDE_ONLY);
            record();
            progress.AddMissingAmount(1);
        } else if (!hasRight) {
            ++result.leftOnly;
            KQAddTextRowToList(result.left.get(), lines[0][i], KQ_MARK_THIS_SIDE_ONLY);
            KQAddTextRowToList(result.right.get(), QString(), KQ_MARK_PLACEHOLDER);
            record();
            progress.AddMissingAmount(1);
        } else if (lines[0][i].compare(lines[1][i], cs) == 0) {
            ++result.identical;
            KQAddTextRowToList(result.left.get(), lines[0][i], KQ_MARK_IDENTICAL);
            KQAddTextRowToList(result.right.get(), lines[1][i], KQ_MARK_IDENTICAL);
        } else {
            ++result.different;
            KQAddTextRowToList(result.left.get(), lines[0][i], KQ_MARK_DIFFERENT);
            KQAddTextRowToList(result.right.get(), lines[1][i], KQ_MARK_DIFFERENT);
            record();
            progress.AddDifferenceAmount(1);
        }
        if (stop.requested()) {
            // A request noticed on the last row changes nothing, as every line has been compared.
            // Earlier, the rows so far are kept and the outcome becomes Stopped.
            if (i + 1 < n)
                result.outcome = KQCompareOutcome::Stopped;
            break;
        }
    }
    KQTrace("<><><><><Store Procedures Compare FINISH\n");
}

// A null side answers 0. With the body option off nothing is read and the answer is 1.
int KQCompareStoreProceduresSilent(KQTableInfo* left, KQTableInfo* right,
                                   const KQComparisonOptions& options, KQCompareProgress* progress,
                                   KQCompareStop* stop, QString* error)
{
    if (!left || !right)
        return 0;
    KQTrace("<><><><><Store Procedures Compare START \n");
    int answer = 1;
    if (!options.nProcBody) {
        KQTrace("Compare Bodys of the Store Procedures is not selected\n");
    } else {
        QStringList lines[2];
        QString errors[2];
        const bool read[2] = {ReadLines(*left, &lines[0], &errors[0]),
                              ReadLines(*right, &lines[1], &errors[1])};
        if (!read[0] || !read[1]) {
            // A body that cannot be read says nothing about a difference.
            const QString& text = errors[read[0] ? 1 : 0];
            KQTrace("<><><><><!!!!!!!!! Error: '%s'\n", text.toUtf8().constData());
            if (error)
                *error = text;
            answer = -1;
        } else {
            if (progress)
                progress->SetPogressRange(lines[0].size(), lines[1].size());
            // Lines pair up by position, so bodies of 10 and 11 lines cannot be identical and no
            // line needs comparing.
            if (lines[0].size() != lines[1].size())
                return 0;
            const Qt::CaseSensitivity cs =
                options.nProcCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
            const qsizetype n = lines[0].size();
            for (qsizetype i = 0; i < n; ++i) {
                // Tested before the stop request, so a difference found on this line is still
                // answered with 0. One differing line settles the answer.
                if (lines[0][i].compare(lines[1][i], cs) != 0) {
                    answer = 0;
                    break;
                }
                if (stop && stop->requested()) {
                    // Lines not yet looked at could still differ, so an early stop answers -1 and
                    // not identical. On the last line the answer 1 stands.
                    if (i + 1 < n)
                        answer = -1;
                    break;
                }
            }
        }
    }
    KQTrace("<><><><><Store Procedures Compare FINISH\n");
    return answer;
}

int KQCompareStoreProceduresSilent(KQTableInfo* left, KQTableInfo* right,
                                   KQCompareProgress* progress, KQCompareStop* stop, QString* error)
{
    // Uses the comparison options current at the time of the call.
    return KQCompareStoreProceduresSilent(left, right, KQCurrentComparisonOptions(), progress, stop,
                                          error);
}
