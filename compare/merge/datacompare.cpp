/*
 * Compares the rows of two tables by running a KQDataMerge, which reports each matched or
 * one-sided row to a sink. KeepRowsSink fills the result's twin lists for display;
 * FirstDifferenceSink only finds out whether the tables differ and ends the merge early. Both runs
 * call Prepare, Open, Run, Close and RestoreKinds in that order. The left and right lists grow
 * together, so row n of one belongs to row n of the other, and one list of difference rows serves
 * both.
 */
#include "compare/merge/datacompare.h"

#include "compare/merge/datamerge.h"
#include "compare/diffkind.h"
#include "compare/jobs/listrows.h"
#include "dbaccess/jobs/progress.h"
#include "compare/jobs/showservice.h"
#include "dbaccess/jobs/stop.h"
#include "core/appcontext.h"
#include "dbaccess/schema/tableinfo.h"

#include <algorithm>

namespace {

// Keeps the rows the options ask for in the result's twin lists.
class KeepRowsSink : public KQDataMergeSink
{
public:
    // The result and the options are held by reference and must outlive the sink.
    KeepRowsSink(KQDataCompareResult& result, const KQComparisonOptions& options, int leftCount,
                 int rightCount)
        : m_result(result), m_options(options)
    {
        // A placeholder is a row of empty cells.
        const int counts[2] = {std::max(leftCount, 1), std::max(rightCount, 1)};
        for (int s = 0; s < 2; ++s) {
            // Each side's placeholder is encoded once here and reused for every missing row. A
            // side with no value columns still gets one cell.
            KQCellRun::Begin(m_placeholder[s], counts[s]);
            for (int i = 0; i < counts[s]; ++i)
                KQCellRun::Add(m_placeholder[s], {});
        }
    }

    // The totals are counted before the options are asked, so they also cover rows that are not
    // kept.
    void Pair(int result, const KQMergeRow& left, const KQMergeRow& right,
              KQMergeStepReport& report) override
    {
        if (result == 2) {
            ++m_result.different;
            if (!m_options.nDataShowDifferent)
                return;
            Add(0, &left, KQ_MARK_DIFFERENT);
            Add(1, &right, KQ_MARK_DIFFERENT);
            // Must follow the two Add calls, because Record takes the index of the row just added.
            Record();
            report.differencesShown = 1;
        } else {
            ++m_result.identical;
            if (!m_options.nDataShowIdentical)
                return;
            // Identical rows enter the lists but not the difference rows, so a search for
            // differences passes over them.
            Add(0, &left, KQ_MARK_IDENTICAL);
            Add(1, &right, KQ_MARK_IDENTICAL);
        }
    }

    void LeftOnly(const KQMergeRow& left, const KQMergeRow*, KQMergeStepReport& report) override
    {
        ++m_result.leftOnly;
        if (!m_options.nDataShowMissing)
            return;
        Add(0, &left, KQ_MARK_THIS_SIDE_ONLY);
        // The empty partner row keeps both lists the same length; without it, all later pairs
        // would be shifted against each other.
        Add(1, nullptr, KQ_MARK_PLACEHOLDER);
        Record();
        report.missingShown = 1;
    }

    void RightOnly(const KQMergeRow& right, const KQMergeRow*,
                   KQMergeStepReport& report) override
    {
        ++m_result.rightOnly;
        if (!m_options.nDataShowMissing)
            return;
        Add(0, nullptr, KQ_MARK_PLACEHOLDER);
        Add(1, &right, KQ_MARK_THIS_SIDE_ONLY);
        Record();
        report.missingShown = 1;
    }

private:
    // A null row stands for the side that has no record and adds that side's placeholder, without
    // kinds or identifiers.
    void Add(int side, const KQMergeRow* row, KQRowMark mark)
    {
        KQGridData& list = side == 0 ? *m_result.left : *m_result.right;
        const int number = list.store.GetRowCount();
        if (!row) {
            list.store.AddEncodedRow(m_placeholder[side], {}, number, mark, 0);
            return;
        }
        // The reader made the row's cells in the store's form: keeping it is one copy, with
        // each cell's kind so that NULL and bytes stay apart from texts that read the same.
        m_kinds.clear();
        for (const KQCellKind tagged : row->kinds) {
            // A tagged kind carries both the cell's kind and a class: the kind is translated to
            // the store's own, the class is taken over unchanged. Kinds other than Null and Binary
            // become Text.
            const KQCellKind k = KQMergeKindOf(tagged);
            m_kinds.push_back(KQCellKindWithClass(k == KQCellKind::Null     ? KQRowCellKind::Null
                                                  : k == KQCellKind::Binary ? KQRowCellKind::Bytes
                                                                            : KQRowCellKind::Text,
                                                  KQMergeClassOf(tagged)));
        }
        list.store.AddEncodedRow(row->cells, m_kinds, row->identifiers, number, mark, 0);
    }

    // Notes the last row of the left list, which is also the last of the right: with 5 rows after
    // the append it stores 4. As rows are only appended, the stored indexes ascend, which the
    // binary search in KQFindDifferenceRow needs.
    void Record()
    {
        m_result.differenceRows.push_back(
            static_cast<std::uint32_t>(m_result.left->store.GetRowCount() - 1));
    }

    KQDataCompareResult& m_result;
    const KQComparisonOptions& m_options;
    std::string m_placeholder[2];
    std::vector<KQRowCellKind> m_kinds; // room for a row's kinds
};

// Ends the merge at the first difference.
class FirstDifferenceSink : public KQDataMergeSink
{
public:
    void Pair(int result, const KQMergeRow&, const KQMergeRow&, KQMergeStepReport& report) override
    {
        if (result != 0) {
            // The flag tells the caller why the merge ended, since an end asked for here has to be
            // told apart from a stop.
            different = true;
            report.end = true;
        }
    }
    void LeftOnly(const KQMergeRow&, const KQMergeRow*, KQMergeStepReport& report) override
    {
        different = true;
        report.end = true;
    }
    void RightOnly(const KQMergeRow&, const KQMergeRow*, KQMergeStepReport& report) override
    {
        different = true;
        report.end = true;
    }
    bool different = false;
};

// Copies what the merge knows about each side into the result. It is called after the run, or on
// failure, so that rowsRead tells how far the reading came.
void FillSideResults(const KQDataMerge& merge, KQDataCompareResult& result)
{
    result.unkeyed = merge.Unkeyed();
    for (int s = 0; s < 2; ++s) {
        const KQMergeSideInfo& info = merge.Side(s);
        result.side[s].tableName = info.tableName;
        result.side[s].rowsRead = info.rowsRead;
        result.side[s].expected = info.expected;
        result.side[s].identifierNames = info.identifierNames;
    }
}

// Gives the lists their columns between Open and Run, so the columns stand before the first row is
// added.
void FillColumns(const KQDataMerge& merge, KQDataCompareResult& result)
{
    KQGridData* lists[2] = {result.left.get(), result.right.get()};
    for (int s = 0; s < 2; ++s) {
        lists[s]->columns.clear();
        for (const QString& name : merge.Side(s).valueNames)
            lists[s]->InsertColumn(-1, name, Qt::AlignLeft, 80);
        lists[s]->ownerColumnNames = merge.Side(s).identifierNames;
        const KQColumnArray& described = merge.Columns(s);
        result.columns[s].clear();
        for (int i = 0; i < described.GetOrigCount(); ++i)
            result.columns[s].push_back(*described.GetOrigAt(i));
    }
    KQFillColumnPairs(result.details.get(), merge.Side(0).valueNames, merge.Side(1).valueNames);
}

} // namespace

// The three lists are created here because Clear, FillColumns and KeepRowsSink use them without a
// null test.
KQDataCompareResult::KQDataCompareResult()
    : left(std::make_unique<KQGridData>()), right(std::make_unique<KQGridData>()),
      details(std::make_unique<KQGridData>())
{
}

// Empties the lists but keeps the list objects, so pointers to them stay valid across runs.
void KQDataCompareResult::Clear()
{
    for (KQGridData* list : {left.get(), right.get(), details.get()}) {
        list->columns.clear();
        list->ownerColumnNames.clear();
        list->store.Clear();
        list->kind = KQ_DIFF_NONE;
    }
    differenceRows.clear();
    columns[0].clear();
    columns[1].clear();
    side[0] = side[1] = KQDataCompareSideResult();
    identical = different = leftOnly = rightOnly = 0;
    outcome = KQCompareOutcome::Complete;
    error.reset();
    singleColour = false;
    unkeyed.clear();
    layoutNote.clear();
}

int KQFindDifferenceRow(const std::vector<std::uint32_t>& rows, std::uint32_t row)
{
    // The rows must be in ascending order. In {2, 5, 9}, row 5 gives index 1; for row 6 the search
    // lands on 9, which is not equal, so the answer is -1.
    const auto it = std::lower_bound(rows.begin(), rows.end(), row);
    return it != rows.end() && *it == row ? static_cast<int>(it - rows.begin()) : -1;
}

int KQDataCompareResult::FindDifference(std::uint32_t row) const
{
    return KQFindDifferenceRow(differenceRows, row);
}

QString KQRecordsStatusText(const QString& tableName, std::int64_t rows)
{
    return QStringLiteral("%1  - %2 %3")
        .arg(tableName)
        .arg(rows)
        .arg(rows == 1 ? QStringLiteral("record") : QStringLiteral("records"));
}

QString KQDataCompareResult::StatusText(int s) const
{
    // Any number other than 0 means the right side, so the index cannot leave the array.
    const KQDataCompareSideResult& r = side[s == 0 ? 0 : 1];
    return KQRecordsStatusText(r.tableName, r.rowsRead);
}

void KQRunDataComparison(const KQDataCompareJob& job, KQCompareProgress& progress,
                         KQCompareStop& stop, KQDataCompareResult& result)
{
    // Done before the descriptors are tested: with one missing, the caller gets an empty result
    // with the outcome Complete, not the rows of an earlier run.
    result.Clear();
    if (!job.left || !job.right)
        return;
    KQMergeSetup setup;
    setup.left = job.left;
    setup.right = job.right;
    setup.options = job.options;
    setup.rowIdentifiers = true;
    setup.countsBesideRead = job.countsBesideRead;
    // When both sides have an order, only the option turns on automatic keys. When either lacks
    // one, the last warning's answer 0 does so too: option 0 with answer 0 gives true, with answer
    // 1 false.
    const bool bothOrdered = !job.left->m_orderBy.IsEmpty() && !job.right->m_orderBy.IsEmpty();
    setup.automaticKeys = bothOrdered
                              ? job.options.nDataAutoSort != 0
                              : (job.options.nDataAutoSort != 0 || job.lastOrderFieldAnswer == 0);
    // Declared outside the try block so that the handlers can still read its side information and
    // close it.
    KQDataMerge merge(setup, &progress, &stop);
    try {
        merge.Prepare();
        if (merge.Open()) {
            FillColumns(merge, result);
            KeepRowsSink sink(result, job.options, merge.ValueCount(0), merge.ValueCount(1));
            const KQMergeEnd end = merge.Run(sink);
            result.outcome = end == KQMergeEnd::Complete ? KQCompareOutcome::Complete
                                                         : KQCompareOutcome::Stopped;
        } else {
            // An Open that returns false counts as a stop, not a failure; real failures arrive as
            // exceptions.
            result.outcome = KQCompareOutcome::Stopped;
        }
    } catch (const KQException& e) {
        // Rows kept before the failure stay in the lists here, unlike in the handler for a full
        // disk below. The error is both stored in the result and thrown on.
        FillSideResults(merge, result);
        result.outcome = KQCompareOutcome::Failed;
        result.error = e;
        merge.Close();
        merge.RestoreKinds();
        throw;
    } catch (const KQRowFileError& e) {
        // The disk of the rows' file is full: the rows kept so far go at once (their file is
        // what filled it) and the run fails with the folder and the space it needed.
        FillSideResults(merge, result);
        for (KQGridData* list : {result.left.get(), result.right.get()})
            list->store.Clear();
        // These indexes point into the lists just emptied, so they have to go with them.
        result.differenceRows.clear();
        result.outcome = KQCompareOutcome::Failed;
        result.error = KQException(e.GetText(), 0, 0);
        merge.Close();
        merge.RestoreKinds();
        // Thrown as a KQException, so callers handle both failures as one type.
        throw KQException(*result.error);
    }
    FillSideResults(merge, result);
    merge.Close();
    merge.RestoreKinds();
    KQTrace("<><><><><Data Compare FINISH Left Table '%s' Right Table '%s'\n",
            result.side[0].tableName.toUtf8().constData(),
            result.side[1].tableName.toUtf8().constData());
}

// Answers 1 for equal data, 0 for different data or a missing descriptor, and -1 when the run was
// stopped or failed before it could tell. A KQException is not passed on: its text goes to the
// trace and to error, if given.
int KQCompareDataSilent(KQTableInfo* left, KQTableInfo* right, const KQComparisonOptions& options,
                        KQCompareProgress* progress, KQCompareStop* stop, QString* error)
{
    if (!left || !right)
        return 0;
    KQMergeSetup setup;
    setup.left = left;
    setup.right = right;
    setup.options = options;
    // Only the option counts here; the last answer to the order-field warning is not consulted.
    setup.automaticKeys = options.nDataAutoSort != 0;
    setup.silentTraces = true;
    int answer = -1;
    KQDataMerge merge(setup, progress, stop);
    try {
        merge.Prepare();
        const std::int64_t lc = merge.Side(0).expected, rc = merge.Side(1).expected;
        // Two known, unequal counts, such as 120 and 121, settle the answer without opening the
        // rows. A negative count is unknown and proves nothing, so the rows are then read.
        if (lc >= 0 && rc >= 0 && lc != rc) {
            answer = 0;
        } else if (merge.Open()) {
            // Rows with different numbers of values cannot be equal, so no merge is run.
            if (merge.ValueCount(0) != merge.ValueCount(1)) {
                answer = 0;
            } else {
                FirstDifferenceSink sink;
                const KQMergeEnd end = merge.Run(sink);
                // The sink is asked first, because a difference also ends the merge early. Without
                // one, only a complete merge proves equality; a stopped one leaves -1.
                answer = sink.different ? 0 : end == KQMergeEnd::Complete ? 1 : -1;
            }
        }
    } catch (const KQException& e) {
        const QString text = e.GetDetail().isEmpty()
                                 ? e.GetText()
                                 : e.GetText() + QStringLiteral(": ") + e.GetDetail();
        KQTrace("KQException:: Error text -'%s'\n", text.toUtf8().constData());
        if (error)
            *error = text;
        answer = -1;
    }
    // Reached after success, a stop and a caught failure alike, so one clean-up serves all three.
    merge.Close();
    merge.RestoreKinds();
    KQTrace("<><><><><<><><><>Data Compare FINISH Left Table '%s' Right Table '%s'\n",
            merge.Side(0).tableName.toUtf8().constData(),
            merge.Side(1).tableName.toUtf8().constData());
    return answer;
}

int KQCompareDataSilent(KQTableInfo* left, KQTableInfo* right, KQCompareProgress* progress,
                        KQCompareStop* stop, QString* error)
{
    // Takes the comparison options in force at the moment of the call.
    return KQCompareDataSilent(left, right, KQCurrentComparisonOptions(), progress, stop, error);
}

// The meaning of the answer depends on show: with it, 1 or 0 tells whether the dialog ran; without
// it, the answer is that of KQCompareDataSilent, including -1. The trees matter only when the
// dialog is shown, and the progress and stop objects only when it is not.
int KQCompareData(KQTableInfo* left, KQTableInfo* right, int show, KQCompareProgress* progress,
                  KQCompareStop* stop, KQTreeModel* leftTree, KQTreeModel* rightTree)
{
    if (!left || !right)
        return 0;
    if (show)
        return KQCompareShow(KQ_DIFF_DATA, left, right, leftTree, rightTree);
    return KQCompareDataSilent(left, right, progress, stop, nullptr);
}
