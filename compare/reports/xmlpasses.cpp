// The passes of the XML comparison report and the job that drives them.

#include "compare/reports/comparetofilejob.h"

#include "compare/merge/datamerge.h"
#include "compare/schema/itemmembers.h"
#include "dbaccess/jobs/progress.h"
#include "compare/schema/schemareaders.h"
#include "compare/splittext.h"
#include "dbaccess/jobs/stop.h"
#include "compare/reports/xmlreport.h"
#include "core/appcontext.h"
#include "core/settings/settings.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/catalogrun.h"
#include "dbaccess/rows/rowcompare.h"
#include "dbaccess/schema/datarowitem.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"

#include <algorithm>

using namespace kqitemwalk;

namespace {

// What the passes of one run share.
struct ReportRun
{
    // Held by reference: the setup, writer, progress and stop objects belong to the caller of
    // KQCompareToFile and outlive the run.
    const KQCompareToFileSetup& setup;
    KQXmlReportWriter& writer;
    KQCompareProgress& progress;
    KQCompareStop& stop;
    // Index 0 is the left side, 1 the right. NoteLost sets an entry and nothing here clears it
    // again, so a connection lost in one pair of a batch is still known when KQCompareToFile
    // copies both flags out.
    bool lost[2] = {false, false};
    // Inside a batch of table pairs (the data pass's order rule).
    bool package = false;
};

// The bytes live as long as the returned array. The passes therefore keep ln and rn in locals
// across the whole run, while a call written inside a KQTrace argument lasts until that statement
// ends.
QByteArray Utf8(const QString& s)
{
    return s.toUtf8();
}

// The text a failure is reported with: its text and the driver's.
QString FailureText(const KQException& e)
{
    return KQExceptionMessageText(e);
}

// Ends a block that did not finish: stopped, or failed with the text.
void EndIncomplete(ReportRun& run, const char* reason, const QString& text = {})
{
    KQWriteIncomplete(run.writer, reason, text);
    KQEndObjectPairs(run.writer);
}

// Records which side's session broke, judged by the side the exception carries: 1 is the right,
// and whatever else it holds is counted as the left.
void NoteLost(ReportRun& run, const KQException& e)
{
    if (e.IsConnectionLost())
        run.lost[e.GetSide() == 1 ? 1 : 0] = true;
}

// Runs a block's body: a failure ends the block as incomplete and goes on up; a stop (the body
// answers -1) ends it as stopped.
template <class Body> int RunBlock(ReportRun& run, int type, Body body)
{
    // The block is opened before the body runs, so the handlers below have something to close. A
    // body answers 1 for no difference, 0 for a difference and -1 for stopped; the number goes
    // back to the caller unchanged, and for a batch pair Verdict reads it.
    KQBeginObjectPairs(run.writer, type);
    int result;
    try {
        result = body();
    } catch (const KQException& e) {
        // The lost side is noted here because RunPairPasses swallows the exception later, and the
        // flags are then the one trace of the broken session that reaches the job.
        NoteLost(run, e);
        EndIncomplete(run, "error", FailureText(e));
        throw;
    } catch (const std::exception& e) {
        EndIncomplete(run, "error", QString::fromUtf8(e.what()));
        throw;
    }
    if (result < 0)
        EndIncomplete(run, "stopped");
    else
        KQEndObjectPairs(run.writer);
    return result;
}

// ---- Item passes (columns, primary keys, indexes, foreign keys) ----------------------------

template <class M> int ItemPass(ReportRun& run, const KQTableInfo& left, const KQTableInfo& right)
{
    using Item = typename M::Item;
    // Walks two item lists like the merge step of a merge sort: the heads are compared, the
    // smaller one is reported as missing on the other side, and equal names are compared in full.
    // M supplies the reading, sorting, ordering and equality for its kind of item, so the four
    // item reports share this loop.
    const QByteArray ln = Utf8(left.m_name), rn = Utf8(right.m_name);
    KQTrace(M::kReportStart, ln.constData(), rn.constData());
    const KQComparisonOptions& options = run.setup.options;
    const WalkFlags flags = M::Flags(options);
    const int result = RunBlock(run, M::kReportType, [&]() -> int {
        run.progress.PreparationCompar();
        typename M::Array items[2];
        M::ReadForReport(left, 0, &items[0]);
        M::ReadForReport(right, 1, &items[1]);
        const bool merge = M::MergesByName(left, right, options);
        const bool byCase = WalkNamesByCase<M>(left, right);
        // Both lists must be sorted by the same rule that WalkOrder later compares with. If the
        // two differed, the walk would pass over a name too early and report an item missing
        // although its partner comes further on.
        M::Sort(items[0], merge, flags.nameCase);
        M::Sort(items[1], merge, flags.nameCase);
        int counts[2] = {M::Count(left, items[0]), M::Count(right, items[1])};
        // Virtual tables list no fields: their columns as read.
        if (M::kReportType == KQ_REPORT_STRUCTURES) {
            if (KQIsVirtualKind(left.GetKind()))
                counts[0] = items[0].GetSize();
            if (KQIsVirtualKind(right.GetKind()))
                counts[1] = items[1].GetSize();
        }
        run.progress.SetPogressRange(counts[0], counts[1]);

        // Stands for the absent side of a missing item, as the pair writer takes two items in each
        // call.
        const Item empty;
        int answer = 1;
        // The answer drops to 0 before the include flag is looked at, so an item left out of the
        // report still makes the tables different. The progress counter, in contrast, follows what
        // is written.
        auto missing = [&](const Item& l, const Item& r) {
            answer = 0;
            if (!flags.missed)
                return;
            KQWriteObjectPair(run.writer, l, r, KQ_DIAGNOSIS_MISSING);
            run.progress.AddMissingAmount(1);
        };
        // The loop goes on while either index is below the longer count and relies on GetAt giving
        // null past the end. With 2 left and 3 right items whose first two match, li rests at 2
        // while ri goes to 3; one more turn finds both sides null and sets both indexes to n,
        // which ends the loop.
        const int n = std::max(counts[0], counts[1]);
        int li = 0, ri = 0;
        while (li < n || ri < n) {
            const Item* l = items[0].GetAt(li);
            const Item* r = items[1].GetAt(ri);
            // For members with this flag the steps come on top of those in the branches below,
            // once for each turn of the loop.
            if (M::kStepsAtPassStart) {
                run.progress.PogressStepLeft(1);
                run.progress.PogressStepRight(1);
            }
            if (l && r) {
                // Without merging the order is taken as 0, so items pair by position. Left A, B, C
                // against right A, C gives, when merged, A equal, B missing and C equal; by
                // position B is compared with C, and the left C is then missing.
                const int order =
                    merge ? WalkOrder<M>(items[0], li, items[1], ri, flags.nameCase, byCase) : 0;
                if (order < 0) {
                    missing(*l, empty);
                    ++li;
                } else if (order > 0) {
                    missing(empty, *r);
                    ++ri;
                } else {
                    // A matching name is not enough: Equal compares the items under the options
                    // and is given both tables as well. An identical pair leaves the answer alone
                    // and is written only on request.
                    if (M::Equal(*l, *r, options, left, right)) {
                        if (flags.identical)
                            KQWriteObjectPair(run.writer, *l, *r, KQ_DIAGNOSIS_EQUAL);
                    } else {
                        // Set ahead of the flag test for the same reason as in the missing lambda:
                        // hiding differences from the report must not turn the verdict into
                        // identical.
                        answer = 0;
                        if (flags.different) {
                            KQWriteObjectPair(run.writer, *l, *r, KQ_DIAGNOSIS_DIFFERENT);
                            run.progress.AddDifferenceAmount(1);
                        }
                    }
                    ++li;
                    ++ri;
                }
                run.progress.PogressStepLeft(1);
                run.progress.PogressStepRight(1);
            } else if (l) {
                missing(*l, empty);
                ++li;
                run.progress.PogressStepLeft(1);
            } else if (r) {
                missing(empty, *r);
                ++ri;
                run.progress.PogressStepRight(1);
            } else {
                li = ri = n;
            }
            // Looked at after the turn's item has been written. If no item is left on either side
            // the work is in fact complete, so the loop just ends and the real answer stands;
            // otherwise -1 marks the block as stopped.
            if (run.stop.requested()) {
                if (items[0].GetAt(li) || items[1].GetAt(ri))
                    return -1;
                break;
            }
        }
        return answer;
    });
    KQTrace(M::kReportFinish, ln.constData(), rn.constData());
    return result;
}

// ---- Data pass ------------------------------------------------------------------------------

// Writes the merge's pairs and one-sided rows as the include flags ask, and counts them all.
class XmlReportSink : public KQDataMergeSink
{
public:
    // The blank rows hold one empty value for each compared column of their side, so a missing row
    // is still written with the full number of values. The counts come from the merge, which
    // DataPass has opened by then.
    XmlReportSink(ReportRun& run, int leftValues, int rightValues) : m_run(run)
    {
        m_blank[0].assign(static_cast<std::size_t>(leftValues), std::string_view());
        m_blank[1].assign(static_cast<std::size_t>(rightValues), std::string_view());
    }

    void Pair(int result, const KQMergeRow& left, const KQMergeRow& right,
              KQMergeStepReport& report) override
    {
        // The identifiers are saved before the include flags can return, since a later one-sided
        // row is written with the latest keys of both sides, even where the row they came from was
        // not itself written.
        m_keys[0].assign(left.identifiers);
        m_keys[1].assign(right.identifiers);
        const KQComparisonOptions& o = m_run.setup.options;
        // A result of 2 means the rows differ; other results are counted as identical.
        if (result == 2) {
            ++different;
            if (!o.nDataShowDifferent)
                return;
            Write(&left, &right, KQ_DIAGNOSIS_DIFFERENT);
            // Set only after the row was written, so that the step report speaks of rows shown,
            // while the sink's own counters cover the hidden ones too.
            report.differencesShown = 1;
        } else {
            ++identical;
            if (o.nDataShowIdentical)
                Write(&left, &right, KQ_DIAGNOSIS_EQUAL);
        }
    }

    // The right key is replaced only when there is a current right row. With left keys 1, 2, 3 and
    // a right side that ends after key 1, the rows for 2 and 3 are both written beside the right
    // key 1. Before a first right row has been seen, that key is still the empty string.
    void LeftOnly(const KQMergeRow& left, const KQMergeRow* rightCurrent,
                  KQMergeStepReport& report) override
    {
        ++missing;
        m_keys[0].assign(left.identifiers);
        if (rightCurrent)
            m_keys[1].assign(rightCurrent->identifiers);
        if (!m_run.setup.options.nDataShowMissing)
            return;
        Write(&left, nullptr, KQ_DIAGNOSIS_MISSING);
        report.missingShown = 1;
    }

    // The mirror of LeftOnly: the left key is kept as it was when no current left row is handed
    // in.
    void RightOnly(const KQMergeRow& right, const KQMergeRow* leftCurrent,
                   KQMergeStepReport& report) override
    {
        ++missing;
        m_keys[1].assign(right.identifiers);
        if (leftCurrent)
            m_keys[0].assign(leftCurrent->identifiers);
        if (!m_run.setup.options.nDataShowMissing)
            return;
        Write(nullptr, &right, KQ_DIAGNOSIS_MISSING);
        report.missingShown = 1;
    }

    // Counted whatever the include flags say. DataPass takes its verdict from different and
    // missing, so a report that hides those rows still answers 0.
    std::int64_t identical = 0;
    std::int64_t different = 0;
    std::int64_t missing = 0;

private:
    // A null pointer means the side has no row: its values then stay the blank row and its kinds
    // an empty span. The split cells are views into the merge's row and are used up within this
    // call.
    void Write(const KQMergeRow* left, const KQMergeRow* right, int diagnosis)
    {
        const std::vector<std::string_view>* values[2] = {&m_blank[0], &m_blank[1]};
        std::span<const KQCellKind> kinds[2];
        if (left) {
            KQCellRun::Split(left->cells, &m_cells[0]);
            values[0] = &m_cells[0];
            kinds[0] = left->kinds;
        }
        if (right) {
            KQCellRun::Split(right->cells, &m_cells[1]);
            values[1] = &m_cells[1];
            kinds[1] = right->kinds;
        }
        // The record goes first and its unique keys follow, so both calls must stay together and
        // in this order for the keys to stand with their row.
        KQWriteRecordPairW(m_run.writer, *values[0], *values[1], diagnosis, kinds[0], kinds[1]);
        // The keys of each side's most recent row: beside a missing row, the other side's
        // current row (its last one once it has ended). Kept as the rows' own runs: a row's
        // views end with its step.
        for (int s = 0; s < 2; ++s)
            if (!KQCellRun::Split(m_keys[s], &m_keyTexts[s]))
                m_keyTexts[s].clear();
        KQWriteRecordUnique(m_run.writer, m_keyTexts[0], m_keyTexts[1]);
    }

    ReportRun& m_run;
    std::vector<std::string_view> m_blank[2];
    // Members rather than locals, so that the vectors keep their storage from one row to the next.
    // Their views are stale once the row's step is over; Write fills a side's vector anew before
    // using it.
    std::vector<std::string_view> m_cells[2];
    std::string m_keys[2];
    // Views into m_keys. Assigning a new key invalidates them, which is harmless because Write
    // splits both keys afresh each time before it hands the texts on.
    std::vector<std::string_view> m_keyTexts[2];
};

// The header columns of a side: the compared fields with their catalog types, the row
// identifiers with the catalog type of a field of that name, else the cursor's.
void HeaderColumns(const KQDataMerge& merge, int side, std::vector<KQReportColumn>* values,
                   std::vector<KQReportColumn>* keys)
{
    // Values are matched to catalog columns by position, identifiers by name, since an identifier
    // need not be among the compared fields. Type 0 stands where no type is known.
    const KQMergeSideInfo& info = merge.Side(side);
    const KQColumnArray& columns = merge.Columns(side);
    for (int v = 0; v < info.valueNames.size(); ++v) {
        const KQOrigColumn* c = columns.GetOrigAt(v);
        values->push_back({info.valueNames[v], c ? c->sqlDataType : 0});
    }
    for (int k = 0; k < info.identifierNames.size(); ++k) {
        const QString& name = info.identifierNames[k];
        // The list of cursor types may be shorter than the list of names, hence the bounds test. A
        // catalog column of the same name overrides whatever was found here.
        int type = k < static_cast<int>(info.identifierTypes.size())
                       ? info.identifierTypes[static_cast<std::size_t>(k)]
                       : 0;
        if (const KQOrigColumn* c = columns.FindOrigColumn(name))
            type = c->sqlDataType;
        keys->push_back({name, type});
    }
}

int DataPass(ReportRun& run, KQTableInfo& left, KQTableInfo& right)
{
    // Compares the rows of two tables through KQDataMerge, which drives the reading and calls the
    // sink for each outcome. The tables are not const because the merge is given their addresses
    // to work on.
    const QByteArray ln = Utf8(left.m_name), rn = Utf8(right.m_name);
    KQTrace("<><><><><Data Compare to file START Left Table '%s' Right Table '%s'\n",
            ln.constData(), rn.constData());
    const KQComparisonOptions& options = run.setup.options;
    KQMergeSetup setup;
    setup.left = &left;
    setup.right = &right;
    setup.options = options;
    setup.rowIdentifiers = true;
    // The display run's rule for a single report; inside a batch the option alone.
    const bool bothOrdered = !left.m_orderBy.IsEmpty() && !right.m_orderBy.IsEmpty();
    // In a batch, or when both sides have an order of their own, nDataAutoSort alone decides.
    // Otherwise an orderFieldChoice of 0 turns automatic keys on as well. With nDataAutoSort 0,
    // orderFieldChoice 0 and an order on the left side only, a single report gets automatic keys,
    // while the same pair in a batch does not.
    setup.automaticKeys = run.package || bothOrdered
                              ? options.nDataAutoSort != 0
                              : (options.nDataAutoSort != 0 || run.setup.orderFieldChoice == 0);
    // Built outside the block so that Close and RestoreKinds can still be called on it after
    // RunBlock has ended the block.
    KQDataMerge merge(setup, &run.progress, &run.stop);
    const int result = RunBlock(run, KQ_REPORT_DATA, [&]() -> int {
        run.progress.PreparationCompar();
        // Prepare comes before the side infos are read, as the select texts and expected row
        // counts traced below are taken from them.
        merge.Prepare();
        const KQMergeSideInfo& l = merge.Side(0);
        const KQMergeSideInfo& r = merge.Side(1);
        KQTrace("<><><><><Data Compare to file: Select string for LEFT - '%s'\n",
                Utf8(l.select).constData());
        KQTrace("<><><><><Data Compare to file: Select string for Right - '%s'\n",
                Utf8(r.select).constData());
        KQTrace("<><><><><Data Compare to file: Row for LEFT - '%lld'\n",
                static_cast<long long>(l.expected));
        KQTrace("<><><><><Data Compare to file: Row for Right - '%lld'\n",
                static_cast<long long>(r.expected));
        KQTrace("<><><><><Data Compare to file get cursors START Left Table '%s' Right Table "
                "'%s'\n",
                ln.constData(), rn.constData());
        // A false answer is passed on as a stop, so the block ends as stopped and has no headers
        // or rows.
        if (!merge.Open())
            return -1;
        KQTrace("<><><><><Data Compare to file get cursors FINISH Left Table '%s' Right Table "
                "'%s'\n",
                ln.constData(), rn.constData());
        std::vector<KQReportColumn> values[2], keys[2];
        HeaderColumns(merge, 0, &values[0], &keys[0]);
        HeaderColumns(merge, 1, &values[1], &keys[1]);
        // The headers must precede the first record, so they are written before Run starts calling
        // the sink.
        KQWriteDataHeaders(run.writer, values, keys);
        XmlReportSink sink(run, merge.ValueCount(0), merge.ValueCount(1));
        // Rows written up to this point stay in the report. An end other than Complete makes the
        // block incomplete and the answer -1, even if differences were already counted.
        const KQMergeEnd end = merge.Run(sink);
        if (end != KQMergeEnd::Complete)
            return -1;
        return sink.different + sink.missing == 0 ? 1 : 0;
    });
    merge.Close();
    merge.RestoreKinds();
    KQTrace("<><><><><Data Compare to file FINISH Left Table '%s' Right Table '%s'\n",
            ln.constData(), rn.constData());
    return result;
}

// ---- Stored procedure pass ------------------------------------------------------------------

// A body's lines; a side without a name has none. Throws when a body cannot be read.
QStringList ProcedureLines(const KQTableInfo& table, int side)
{
    // An empty name is no error: it is the absent side of a one-sided pair, whose counterpart is
    // then reported line by line as missing.
    QStringList lines;
    if (table.m_name.isEmpty())
        return lines;
    KQProcedureItem item;
    QString error;
    if (KQGetProcedureProperties(table.m_connection, table.m_name, &item, &error) != 1) {
        // The driver's own text is preferred, and the general sentence is used only when there is
        // none. The side travels in the exception so that NoteLost can tell which connection
        // broke; KQMarkLostSession has to see the exception before it is thrown.
        KQException e(
            error.isEmpty()
                ? QStringLiteral("The stored procedure '%1' cannot be read.").arg(table.m_name)
                : error,
            1, side);
        KQMarkLostSession(e, table.m_connection);
        throw e;
    }
    KQSplitText(item.m_body, &lines, QStringLiteral("\r\n"));
    return lines;
}

int ProcedurePass(ReportRun& run, const KQTableInfo& left, const KQTableInfo& right)
{
    // Compares two bodies line by line by position and does not search for a line further on. Left
    // A, B, C against right A, X, B, C gives A equal, B against X and C against B different, and
    // the last C missing on the left.
    const QByteArray ln = Utf8(left.m_name), rn = Utf8(right.m_name);
    KQTrace("<><><><><Strore Procedure Compare to file START Left Store Procedure '%s' Right "
            "Store Procedure '%s'\n",
            ln.constData(), rn.constData());
    const KQComparisonOptions& options = run.setup.options;
    const int result = RunBlock(run, KQ_REPORT_PROCEDURES, [&]() -> int {
        run.progress.PreparationCompar();
        // With bodies not selected the block is opened and closed empty and the pair counts as
        // identical; neither body is read.
        if (!options.nProcBody) {
            KQTrace("Compare Bodys of the Store Procedures is not selected\n");
            return 1;
        }
        // The initializers run in order, so the left body is read first and its failure is the one
        // reported when neither can be read.
        const QStringList lines[2] = {ProcedureLines(left, 0), ProcedureLines(right, 1)};
        run.progress.SetPogressRange(lines[0].size(), lines[1].size());
        const Qt::CaseSensitivity cs =
            options.nProcCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        int answer = 1;
        // Position of the next unread line on each side. A side that has run out stops advancing
        // and supplies an empty line while the other goes on.
        qsizetype at[2] = {0, 0};
        while (true) {
            QString line[2];
            for (int s = 0; s < 2; ++s)
                if (at[s] < lines[s].size()) {
                    line[s] = lines[s][at[s]++];
                    if (s == 0)
                        run.progress.PogressStepLeft(1);
                    else
                        run.progress.PogressStepRight(1);
                }
            // Tells whether this turn used up both sides. A stop that arrives now is ignored: the
            // comparison is complete, and one more turn writes the closing empty pair and leaves
            // the loop.
            const bool done = at[0] >= lines[0].size() && at[1] >= lines[1].size();
            int diagnosis;
            // Exactly one empty line counts as missing, whether that side has run out or the line
            // itself is empty. Two texts that differ under the chosen case rule count as
            // different.
            if (line[0].isEmpty() != line[1].isEmpty()) {
                diagnosis = KQ_DIAGNOSIS_MISSING;
                answer = 0;
                run.progress.AddMissingAmount(1);
            } else if (line[0].compare(line[1], cs) != 0) {
                diagnosis = KQ_DIAGNOSIS_DIFFERENT;
                answer = 0;
                run.progress.AddDifferenceAmount(1);
            } else {
                diagnosis = KQ_DIAGNOSIS_EQUAL;
            }
            // Written for each diagnosis: the include flags that the other passes consult are not
            // asked here, so equal lines appear between the differing ones.
            KQWriteRecordPair(run.writer, {line[0]}, {line[1]}, diagnosis);
            // The pair that finds both sides used up is the last: two empty lines.
            if (line[0].isEmpty() && line[1].isEmpty())
                break;
            if (run.stop.requested() && !done)
                return -1;
        }
        return answer;
    });
    KQTrace("<><><><><Strore Procedure Compare to file FINISH Left Strore Procedure '%s' Right "
            "Strore Procedure '%s'\n",
            ln.constData(), rn.constData());
    return result;
}

// ---- SQL query pass -------------------------------------------------------------------------

QStringList RowTexts(const std::vector<KQValue>& row)
{
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(row.size()));
    for (const KQValue& v : row)
        texts << v.displayText();
    return texts;
}

QList<bool> RowNulls(const std::vector<KQValue>& row)
{
    // Runs parallel to RowTexts: the same order and length, so flag i belongs to text i. The
    // writer gets the flags separately because a plain text cannot carry whether its value was
    // NULL.
    QList<bool> nulls;
    nulls.reserve(static_cast<qsizetype>(row.size()));
    for (const KQValue& v : row)
        nulls << v.isNull();
    return nulls;
}

int QueryPass(ReportRun& run, const KQTableInfo& left, const KQTableInfo& right)
{
    const QByteArray ln = Utf8(left.m_name), rn = Utf8(right.m_name);
    // Tested before the block is opened, so no incomplete block is written for it; the exception
    // goes straight up to KQCompareToFile, which closes the document.
    if (!run.setup.queries) {
        KQTrace("<><><><><SQL Compare to file Uncorrect input data\n");
        throw KQException(QString::fromLatin1(KQ_REPORT_NO_QUERY_RESULTS), 0, 0);
    }
    KQTrace("<><><><><SQL Compare to file START Left Table '%s' Right Table '%s'\n", ln.constData(),
            rn.constData());
    const KQQueryCompareInput& input = *run.setup.queries;
    const KQComparisonOptions& options = run.setup.options;
    const int result = RunBlock(run, KQ_REPORT_QUERIES, [&]() -> int {
        const std::vector<std::vector<KQValue>>& rows0 = input.side[0].rows;
        const std::vector<std::vector<KQValue>>& rows1 = input.side[1].rows;
        run.progress.SetPogressRange(static_cast<std::int64_t>(rows0.size()),
                                     static_cast<std::int64_t>(rows1.size()));
        // As many empty texts as the side has captions, so that a one-sided row keeps its columns.
        // The captions are used instead of a row because a result may have no rows at all.
        const QStringList blank[2] = {QStringList(input.side[0].captions.size(), QString()),
                                      QStringList(input.side[1].captions.size(), QString())};
        KQWriteQueryHeaders(run.writer, input.side[0].captions, input.side[1].captions);
        // The whole pairing is worked out before the first record is written. Its pairs hold
        // indexes into rows0 and rows1, with kNone for an absent side, so the row vectors must not
        // change during the loop.
        const KQQueryMergeOrder merge = KQMakeQueryMergeOrder(input, options);
        int answer = 1;
        for (const KQQueryPair& p : merge.pairs) {
            // Asked at the head of a pair, so a request that comes during the last pair no longer
            // makes the answer -1.
            if (run.stop.requested())
                return -1;
            if (p.left != KQQueryPair::kNone)
                run.progress.PogressStepLeft(1);
            if (p.right != KQQueryPair::kNone)
                run.progress.PogressStepRight(1);
            // A step below 0 is a row found only on the left and 1 a row found only on the right;
            // 0 is an equal pair, and what remains is a differing pair. Just the index of the
            // present side may be used here, the other being kNone.
            if (p.step < 0 || p.step == 1) {
                // The answer ignores the include flag, while the missing counter below follows it,
                // as in the item passes.
                answer = 0;
                if (options.nDataShowMissing) {
                    if (p.step < 0)
                        KQWriteRecordPair(run.writer, RowTexts(rows0[p.left]), blank[1],
                                          KQ_DIAGNOSIS_MISSING, RowNulls(rows0[p.left]));
                    else
                        KQWriteRecordPair(run.writer, blank[0], RowTexts(rows1[p.right]),
                                          KQ_DIAGNOSIS_MISSING, {}, RowNulls(rows1[p.right]));
                    run.progress.AddMissingAmount(1);
                }
                continue;
            }
            if (p.step == 0) {
                if (options.nDataShowIdentical)
                    KQWriteRecordPair(run.writer, RowTexts(rows0[p.left]), RowTexts(rows1[p.right]),
                                      KQ_DIAGNOSIS_EQUAL, RowNulls(rows0[p.left]),
                                      RowNulls(rows1[p.right]));
            } else {
                answer = 0;
                if (options.nDataShowDifferent) {
                    KQWriteRecordPair(run.writer, RowTexts(rows0[p.left]), RowTexts(rows1[p.right]),
                                      KQ_DIAGNOSIS_DIFFERENT, RowNulls(rows0[p.left]),
                                      RowNulls(rows1[p.right]));
                    run.progress.AddDifferenceAmount(1);
                }
            }
        }
        return answer;
    });
    KQTrace("<><><><><SQL Compare to file FINISH Left Table '%s' Right Table '%s'\n",
            ln.constData(), rn.constData());
    return result;
}

// ---- Driver ---------------------------------------------------------------------------------

int SinglePass(ReportRun& run, int type, KQTableInfo& left, KQTableInfo& right)
{
    // Query reports are let through without connections because their rows come ready in the
    // setup. The other types read from the database, so both sides need one.
    if (type != KQ_REPORT_QUERIES && (!left.m_connection || !right.m_connection)) {
        static const char* const missing[] = {
            StructureMember::kReportMissingInput,
            PrimaryKeyMember::kReportMissingInput,
            IndexMember::kReportMissingInput,
            ForeignKeyMember::kReportMissingInput,
            "<><><><><Data Compare to file Uncorrect input data\n",
            "<><><><><Strore Procedure Compare to file Uncorrect input data\n"};
        // Indexed by the distance from the first report type, so the texts above must stay in the
        // numeric order of the types. Queries have no entry, as they do not get here.
        KQTrace("%s", missing[type - KQ_REPORT_STRUCTURES]);
        throw KQException(QStringLiteral("The objects to compare are missing."), 0, 0);
    }
    switch (type) {
    case KQ_REPORT_STRUCTURES:
        return ItemPass<StructureMember>(run, left, right);
    case KQ_REPORT_PRIMARY_KEYS:
        return ItemPass<PrimaryKeyMember>(run, left, right);
    case KQ_REPORT_INDEXES:
        return ItemPass<IndexMember>(run, left, right);
    case KQ_REPORT_FOREIGN_KEYS:
        return ItemPass<ForeignKeyMember>(run, left, right);
    case KQ_REPORT_DATA:
        return DataPass(run, left, right);
    case KQ_REPORT_PROCEDURES:
        return ProcedurePass(run, left, right);
    case KQ_REPORT_QUERIES:
        return QueryPass(run, left, right);
    default:
        return 1;
    }
}

// Puts a group's kind back on its connection when the batch is over, on every path.
class GroupKindRestore
{
public:
    // Works on a copy of the descriptor, so the kind put back is the one the group had when the
    // batch began. The copy shares the connection, which is what the restoring is meant to reach.
    explicit GroupKindRestore(const KQTableInfo& group) : m_group(group) {}
    ~GroupKindRestore()
    {
        if (m_group.m_connection)
            m_group.SetKind(m_group.GetKind());
    }
    // Not copyable: a second object would restore the kind a second time, possibly while pairs are
    // still running.
    GroupKindRestore(const GroupKindRestore&) = delete;
    GroupKindRestore& operator=(const GroupKindRestore&) = delete;

private:
    KQTableInfo m_group;
};

// After a pair: Yes to the stop question ends the batch, No takes the request back.
bool AskStop(ReportRun& run)
{
    if (!run.stop.requested())
        return false;
    // A person pressed Stop or Cancel, so someone is there: the question reaches the screen
    // even in a run whose other boxes nobody answers.
    const KQThreadMessageBoxScope asked(nullptr);
    // The second button, No, is the default, so a stray Enter continues the batch.
    const int answer = KQMessageBox(nullptr, QStringLiteral("Comparison Wizard"),
                                    QStringLiteral("Do you want to stop the comparison process?"),
                                    128, kq::MB_YESNO | kq::MB_DEFBUTTON2);
    if (answer == kq::IDYES)
        return true;
    // Without this the passes of the next pair would find the old request and stop at once. The
    // pair that was interrupted is not run again and keeps its status of not compared.
    run.stop.withdraw();
    return false;
}

// One pair's verdict from its passes' answers.
QString Verdict(const std::vector<int>& results)
{
    // A stopped pass outranks a difference: {1, 0, -1} is not compared, {1, 0, 1} is different. An
    // empty list, when no pass applied to the pair, counts as identical.
    if (std::find(results.begin(), results.end(), -1) != results.end())
        return QString::fromLatin1(KQ_PAIR_NOT_COMPARED);
    if (std::find(results.begin(), results.end(), 0) != results.end())
        return QString::fromLatin1(KQ_PAIR_DIFFERENT);
    return QString::fromLatin1(KQ_PAIR_IDENTICAL);
}

// Runs a pair's passes: a failure ends that pass's block as incomplete and the pair as not
// compared; the next pair still runs.
QString RunPairPasses(ReportRun& run, const KQComparePair& pair, KQTableInfo& left,
                      KQTableInfo& right, bool procedures)
{
    const KQComparisonOptions& o = run.setup.options;
    std::vector<int> results;
    // One try covers all passes of the pair, so the first failure skips the remaining ones. A
    // stopped pass does not: it just adds -1, and the passes after it begin and meet the same
    // request.
    try {
        if (procedures) {
            results.push_back(ProcedurePass(run, left, right));
        } else {
            if (o.nPkgStructure || o.nPkgData) {
                const KQPairObjectResolver* resolver = run.setup.resolver.get();
                // Either side may be unknown to the resolver, and there may be no resolver; these
                // cases all end as null here.
                const KQTableInfo* found[2] = {resolver ? resolver->Find(0, pair.left) : nullptr,
                                               resolver ? resolver->Find(1, pair.right) : nullptr};
                if (found[0] && found[1]) {
                    // Replaces the name-only descriptor with one copied from the resolver's table,
                    // so the later passes get its details too. The kind is read from the old
                    // descriptor before the assignment.
                    left =
                        KQMakePairDescriptor(run.setup.left, left.GetKind(), pair.left, found[0]);
                    right = KQMakePairDescriptor(run.setup.right, right.GetKind(), pair.right,
                                                 found[1]);
                    if (o.nPkgStructure)
                        results.push_back(ItemPass<StructureMember>(run, left, right));
                } else {
                    // A table that was not found makes the pair different without a structure
                    // block. The passes below still run if selected, with the descriptors made
                    // from the names alone.
                    results.push_back(0);
                }
            }
            if (o.nPkgPrimaryKey &&
                KQPairHasPrimaryKeys(left.GetKind(), right.GetKind(),
                                     left.m_connection ? left.m_connection->m_dbType : 0,
                                     right.m_connection ? right.m_connection->m_dbType : 0))
                results.push_back(ItemPass<PrimaryKeyMember>(run, left, right));
            if (o.nPkgIndex && KQPairHasIndexes(left.GetKind(), right.GetKind()))
                results.push_back(ItemPass<IndexMember>(run, left, right));
            if (o.nPkgData)
                results.push_back(DataPass(run, left, right));
            if (o.nPkgForeignKey)
                results.push_back(ItemPass<ForeignKeyMember>(run, left, right));
        }
    } catch (const std::exception& e) {
        // Only a KQException carries the driver's text; other exceptions have just their what().
        const KQException* k = dynamic_cast<const KQException*>(&e);
        const QString text = k ? FailureText(*k) : QString::fromUtf8(e.what());
        KQTrace("<><><><><Compare to file: pair '%s' - '%s' not compared: '%s'\n",
                Utf8(pair.left).constData(), Utf8(pair.right).constData(), Utf8(text).constData());
        return QString::fromLatin1(KQ_PAIR_NOT_COMPARED);
    }
    return Verdict(results);
}

// Types 16 and 17: every pair into one report. Answers 1 when every pair was identical.
int RunBatch(ReportRun& run, bool procedures)
{
    const KQCompareToFileSetup& setup = run.setup;
    // Declared ahead of the catalog scopes, so destroyed after them: the kinds are put back as the
    // last step, also when an exception leaves the loop.
    const GroupKindRestore restoreLeft(setup.left), restoreRight(setup.right);
    // Procedure pairs keep the kind of their group, while table and view groups are mapped to the
    // kind of a single member.
    const int memberKind[2] = {
        procedures ? setup.left.GetKind() : KQMemberKind(setup.left.GetKind()),
        procedures ? setup.right.GetKind() : KQMemberKind(setup.right.GetKind())};
    run.package = true;
    // Each side's catalog is read once for the batch (SQLite, PostgreSQL and MariaDB).
    const KQCatalogRunScope leftRun(procedures ? nullptr : setup.left.m_connection);
    const KQCatalogRunScope rightRun(procedures ? nullptr : setup.right.m_connection);
    int answer = 1;
    const std::int64_t total = static_cast<std::int64_t>(setup.pairs.size());
    std::int64_t done = 0;
    for (const KQComparePair& pair : setup.pairs) {
        if (setup.pairStatus)
            setup.pairStatus->ShowRow(pair.row);
        // Made anew for each pair, because RunPairPasses may overwrite both descriptors with the
        // resolver's tables.
        KQTableInfo left = KQMakePairDescriptor(setup.left, memberKind[0], pair.left, nullptr);
        KQTableInfo right = KQMakePairDescriptor(setup.right, memberKind[1], pair.right, nullptr);
        KQBeginDbObjectPair(run.writer, pair.left, pair.right);
        QString status;
        // An empty name means the pair has no object on that side. Table pairs of this sort are
        // settled without a pass; procedure pairs still run, so that the lines of the existing
        // body are written.
        const bool oneEmpty = pair.left.isEmpty() != pair.right.isEmpty();
        if (oneEmpty && !procedures)
            status = QString::fromLatin1(KQ_PAIR_MISSING);
        else if (pair.left.isEmpty() && pair.right.isEmpty() && !procedures)
            status = QString::fromLatin1(KQ_PAIR_DIFFERENT);
        else
            status = RunPairPasses(run, pair, left, right, procedures);
        // A one-sided procedure pair is missing, whatever its lines say (unless not compared).
        if (procedures && oneEmpty && status != QLatin1String(KQ_PAIR_NOT_COMPARED))
            status = QString::fromLatin1(KQ_PAIR_MISSING);
        KQEndDbObjectPair(run.writer);
        // A missing pair or one not compared counts against the batch just as a different one
        // does.
        if (status != QLatin1String(KQ_PAIR_IDENTICAL))
            answer = 0;
        if (setup.pairStatus) {
            // A pair that was not compared stays checked, ready for the next run.
            if (setup.uncheckPairRow == 1 && status != QLatin1String(KQ_PAIR_NOT_COMPARED))
                setup.pairStatus->UncheckRow(pair.row);
            // The row is shown again before its status is set, since the passes in between may
            // have taken long enough for the view to have moved.
            setup.pairStatus->ShowRow(pair.row);
            setup.pairStatus->SetStatus(pair.row, status);
        }
        run.progress.CompletedFromPackage(++done, total);
        // Once the writer has failed, further pairs would be compared for nothing. The failure is
        // raised later, when KQCompareToFile closes the report.
        if (run.writer.Failed())
            break;
        if (AskStop(run))
            break;
    }
    return answer;
}

} // namespace

// ---- Pieces shared with the callers ---------------------------------------------------------

void KQPairObjectResolver::Add(int side, const QString& name, std::optional<KQTableInfo> table)
{
    // Any side other than 0 is the right one. An empty optional can be stored too, for a name
    // without a table; adding the same name again replaces the earlier entry.
    m_found[side ? 1 : 0][name] = std::move(table);
}

const KQTableInfo* KQPairObjectResolver::Find(int side, const QString& name) const
{
    // A plain tally that orders no other memory access, so relaxed is enough; being atomic, it can
    // be raised from several threads.
    m_lookups.fetch_add(1, std::memory_order_relaxed);
    const auto& found = m_found[side ? 1 : 0];
    const auto it = found.find(name);
    // A name not added and a name stored without a table both give null. The pointer leads into
    // the resolver's own map, so copy the table before adding entries, as KQMakePairDescriptor
    // does.
    return it != found.end() && it->second ? &*it->second : nullptr;
}

KQPairStatusSink::~KQPairStatusSink() = default;

// Asks the same of the kinds as indexes do, and in addition neither side may be Access. A table
// against a view gives false whatever the database types are.
bool KQPairHasPrimaryKeys(int leftKind, int rightKind, int leftDbType, int rightDbType)
{
    return KQPairHasIndexes(leftKind, rightKind) && leftDbType != KQ_DB_ACCESS &&
           rightDbType != KQ_DB_ACCESS;
}

bool KQPairHasIndexes(int leftKind, int rightKind)
{
    return leftKind == KQ_OBJ_TABLE && rightKind == KQ_OBJ_TABLE;
}

// Maps a group kind to the kind of its members. A kind without a mapping comes back unchanged, so
// a kind that is already a member's can be passed in as well.
int KQMemberKind(int groupKind)
{
    switch (groupKind) {
    case KQ_OBJ_TABLES:
        return KQ_OBJ_TABLE;
    case KQ_OBJ_VIEWS:
        return KQ_OBJ_VIEW;
    case KQ_OBJ_VIRTUALTABLES:
        return KQ_OBJ_VIRTUALTABLE;
    default:
        return groupKind;
    }
}

// ---- The job ----------------------------------------------------------------------------------

KQCompareToFileJob::KQCompareToFileJob(KQCompareToFileSetup setup) : m_setup(std::move(setup)) {}

KQCompareToFileJob::~KQCompareToFileJob() = default;

namespace {

KQReportHead MakeHead(const KQCompareToFileSetup& setup)
{
    KQReportHead head;
    head.styleSheet = KQEmbeddedStyleSheet(setup.styleSheet);
    // A caller can supply the time through the clock, which makes the head of a report
    // reproducible; without one the current local time is used.
    head.createdAt = setup.clock ? setup.clock() : QDateTime::currentDateTime();
    const KQTableInfo* tables[2] = {&setup.left, &setup.right};
    for (int s = 0; s < 2; ++s) {
        const KQConnection* c = tables[s]->m_connection;
        // A side without a connection, as a query report may have, leaves its head fields as they
        // were constructed.
        if (!c)
            continue;
        head.dbms[s] = c->m_dbmsName;
        head.dbname[s] = c->m_databaseName;
        head.dsn[s] = c->m_dataSourceName;
        head.schema[s] = c->m_owner;
    }
    return head;
}

// Carries side 0 although no database side is at fault; it is thrown outside RunBlock, so NoteLost
// does not take it for a lost left connection.
KQException WriterFailure(const KQXmlReportWriter& writer)
{
    return KQException(writer.Failure(), 0, 0);
}

} // namespace

int KQCompareToFile(const KQCompareToFileSetup& setup, KQCompareProgress& progress,
                    KQCompareStop& stop, bool lost[2], bool* stopped, QString* writtenPath)
{
    // The outputs are cleared before anything can throw, so the caller finds no values from an
    // earlier run in them.
    lost[0] = lost[1] = false;
    if (stopped)
        *stopped = false;
    const int type = setup.type;
    // A type outside the range answers 1 and creates no file; writtenPath is left as it was.
    if (type < KQ_REPORT_STRUCTURES || type > KQ_REPORT_PROCEDURE_PAIRS)
        return 1;
    KQXmlReportWriter writer;
    writer.SetNameRule(setup.keepTakenName ? KQNameRule::NumberWhenTaken : KQNameRule::Replace);
    if (KQOpenComparisonReport(writer, setup.path, MakeHead(setup)) != 1) {
        writer.Abandon();
        throw WriterFailure(writer);
    }
    // Stored only after the report could be opened, so a path that does not work is not remembered
    // for the next time.
    if (!setup.rememberName.isEmpty())
        KQSetSettingString(QString::fromLatin1(KQ_SETTINGS_COMPARE_SECTION),
                           QString::fromLatin1(KQ_SETTING_REPORT_FILE_NAME), setup.rememberName);
    ReportRun run{setup, writer, progress, stop};
    int result = 1;
    try {
        if (type == KQ_REPORT_TABLE_PAIRS || type == KQ_REPORT_PROCEDURE_PAIRS) {
            result = RunBatch(run, type == KQ_REPORT_PROCEDURE_PAIRS);
        } else {
            // Copies, because the setup is const and DataPass needs tables it can hand to the
            // merge for changing.
            KQTableInfo left(setup.left), right(setup.right);
            const bool query = type == KQ_REPORT_QUERIES;
            KQBeginDbObjectPair(writer, query ? QStringLiteral("SQL QUERY") : left.m_name,
                                query ? QStringLiteral("SQL QUERY") : right.m_name);
            result = SinglePass(run, type, left, right);
            KQEndDbObjectPair(writer);
        }
    } catch (...) {
        // Copied before anything below can throw again, so the caller learns of a lost connection
        // even when the report file fails as well.
        lost[0] = run.lost[0];
        lost[1] = run.lost[1];
        // The document is closed all the same; a file that cannot be written says so first.
        if (!KQCloseComparisonReport(writer))
            throw WriterFailure(writer);
        if (writtenPath)
            *writtenPath = writer.Path();
        throw;
    }
    lost[0] = run.lost[0];
    lost[1] = run.lost[1];
    if (!KQCloseComparisonReport(writer))
        throw WriterFailure(writer);
    // Asked of the writer and not taken from the setup, since the name rule set above can lead to
    // another name than the one requested.
    if (writtenPath)
        *writtenPath = writer.Path();
    if (writer.Replaced() > 0)
        KQTrace("<><><><><Compare to file FINISH: %d characters of names XML cannot hold "
                "written as U+FFFD\n",
                writer.Replaced());
    // A request also counts when it came too late to cut a pass short, so stopped can be true
    // beside a complete result.
    if (stopped)
        *stopped = result < 0 || stop.requested();
    // Folds stopped (-1) into 0, so a caller that must tell a difference from a stop has to look
    // at the stopped output.
    return result == 1 ? 1 : 0;
}

KQCompareOutcome KQCompareToFileJob::run(KQCompareProgress& progress, KQCompareStop& stop)
{
    // Reset first: if KQCompareToFile throws, the result stays 0 and not that of an earlier run.
    // The lost flags are written through m_lost on that path too.
    m_result = 0;
    bool stopped = false;
    m_result = KQCompareToFile(m_setup, progress, stop, m_lost, &stopped, &m_writtenPath);
    return stopped ? KQCompareOutcome::Stopped : KQCompareOutcome::Complete;
}

KQTableInfo KQMakePairDescriptor(const KQTableInfo& group, int memberKind, const QString& name,
                                 const KQTableInfo* found)
{
    KQTableInfo t;
    if (found) {
        t.CopyFrom(*found);
    } else {
        // The group's descriptor serves as the template for its settings. Its fields and order do
        // not belong to the member, so they are cleared before the name is set; otherwise one
        // table would be compared with another's columns.
        t.CopyFrom(group);
        t.ClearFields();
        t.m_orderBy.Clear();
        t.m_name = name;
    }
    // The group's connection is used even when the found table brought its own, so the pair runs
    // on the session of this report. It is set before SetKind, because the kind is also recorded
    // on the connection, which GroupKindRestore later puts right.
    t.m_connection = group.m_connection;
    t.SetKind(memberKind);
    return t;
}
