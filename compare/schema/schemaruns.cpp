/*
 * Runs the structure, primary key, index and foreign key comparisons through one templated walk.
 * RunWalk clears and labels the result; ItemWalk then reads both sides, sorts their items and
 * moves two indexes over them, pairing items or leaving them one-sided. What differs between the
 * kinds, such as reading, sorting, equality and row layout, comes from the template argument M. A
 * failed read is stored in the result and also thrown on to the caller. Only the structure run
 * adds a step, comparing the table layouts after a complete walk.
 */
#include "compare/schema/schemaruns.h"

#include "compare/diffkind.h"
#include "compare/schema/itemmembers.h"
#include "compare/schema/layoutcompare.h"
#include "compare/jobs/listrows.h"
#include "dbaccess/jobs/progress.h"
#include "compare/schema/schemareaders.h"
#include "dbaccess/jobs/stop.h"
#include "controls/recordgridmodel.h"
#include "core/appcontext.h"
#include "dbaccess/dbms/catalogrun.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/listrows.h"

#include <algorithm>

namespace {

using namespace kqitemwalk;

// The side's items, read again while another session changes the table between the reads
// they take (a column list and its attributes, say); unreadable when it never holds still.
template <class M> void ReadAtOneMoment(const KQTableInfo& table, int side, typename M::Array* out)
{
    QString why;
    if (!KQCatalogRunScope::ReadAtOneMoment(
            {{table.m_connection, table.m_name}},
            [&] {
                // The read may be repeated, so each attempt starts from an empty array; otherwise
                // items of an earlier attempt would stay in it.
                out->DeleteAll();
                M::Read(table, side, out);
            },
            &why))
        throw KQException(why, 1, side);
}

// The walk of the two item arrays, shared by the four runs.
template <class M> class ItemWalk
{
public:
    using Item = typename M::Item;

    // Options, progress and result are kept by reference and must outlive the walk; RunWalk uses
    // it within a single statement.
    ItemWalk(const KQComparisonOptions& options, KQCompareProgress& progress,
             KQDataCompareResult& result)
        : m_options(options), m_flags(M::Flags(options)), m_progress(progress), m_result(result)
    {
    }

    void Run(const KQTableInfo& left, const KQTableInfo& right, KQCompareStop& stop)
    {
        m_tables[0] = &left;
        m_tables[1] = &right;
        typename M::Array items[2];
        try {
            // The left side is read first, so when neither can be read the error names the left.
            ReadAtOneMoment<M>(left, 0, &items[0]);
            ReadAtOneMoment<M>(right, 1, &items[1]);
        } catch (const KQException& e) {
            // The failure is stored before it is thrown on, so it reaches both those who catch it
            // and those who look only at the result.
            m_result.outcome = KQCompareOutcome::Failed;
            m_result.error = e;
            throw;
        }
        const bool merge = M::MergesByName(left, right, m_options);
        const bool byCase = WalkNamesByCase<M>(left, right);
        // Sort and WalkOrder must get the same merge and case settings, or the walk would miss
        // equal names.
        M::Sort(items[0], merge, m_flags.nameCase);
        M::Sort(items[1], merge, m_flags.nameCase);
        const int counts[2] = {M::Count(left, items[0]), M::Count(right, items[1])};
        m_progress.SetPogressRange(counts[0], counts[1]);

        const int n = std::max(counts[0], counts[1]);
        int li = 0, ri = 0;
        // Here n only bounds the indexes; whether a side still has an item is told by GetAt giving
        // null. In a merge the indexes move apart, so the loop goes on while either is below n.
        while (li < n || ri < n) {
            const Item* l = items[0].GetAt(li);
            const Item* r = items[1].GetAt(ri);
            if (M::kStepsAtPassStart) {
                m_progress.PogressStepLeft(1);
                m_progress.PogressStepRight(1);
            }
            if (l && r) {
                // Without a merge the order is 0, so items meet by place: first with first, second
                // with second.
                const int order =
                    merge ? WalkOrder<M>(items[0], li, items[1], ri, m_flags.nameCase, byCase) : 0;
                if (order < 0) {
                    LeftOnly(l);
                    ++li;
                } else if (order > 0) {
                    RightOnly(r);
                    ++ri;
                } else {
                    Pair(l, r);
                    ++li;
                    ++ri;
                }
                // Both sides step here even when only one item was used up.
                m_progress.PogressStepLeft(1);
                m_progress.PogressStepRight(1);
            } else if (l) {
                LeftOnly(l);
                ++li;
                m_progress.PogressStepLeft(1);
            } else if (r) {
                RightOnly(r);
                ++ri;
                m_progress.PogressStepRight(1);
            } else {
                // Both sides are used up but an index is still below n. With left A, C and right
                // B, n is 2: A, B and C are each one-sided, which leaves li at 2 and ri at 1, and
                // this pass ends the loop.
                li = ri = n;
            }
            // A stop ends the passes after this one; nothing is left out when none remains.
            if (stop.requested()) {
                if (items[0].GetAt(li) || items[1].GetAt(ri))
                    m_result.outcome = KQCompareOutcome::Stopped;
                break;
            }
        }
    }

private:
    // Both lists get a row on every call, the placeholder standing in for a missing item, so one
    // row number fits both lists.
    void Add(const Item* l, KQRowMark lm, const Item* r, KQRowMark rm)
    {
        M::AddRow(m_result.left.get(), l ? l : &m_placeholder, lm);
        M::AddRow(m_result.right.get(), r ? r : &m_placeholder, rm);
    }
    // Takes the last row of the left list, so it must follow Add.
    void Record()
    {
        m_result.differenceRows.push_back(
            static_cast<std::uint32_t>(m_result.left->store.GetRowCount() - 1));
    }
    void Pair(const Item* l, const Item* r)
    {
        // The pair is counted before its flag is looked at, so the totals include pairs that the
        // lists leave out; the one-sided items below work the same way.
        if (M::Equal(*l, *r, m_options, *m_tables[0], *m_tables[1])) {
            ++m_result.identical;
            if (m_flags.identical)
                Add(l, KQ_MARK_IDENTICAL, r, KQ_MARK_IDENTICAL);
            return;
        }
        ++m_result.different;
        if (!m_flags.different)
            return;
        Add(l, KQ_MARK_DIFFERENT, r, KQ_MARK_DIFFERENT);
        Record();
        m_progress.AddDifferenceAmount(1);
    }
    void LeftOnly(const Item* l)
    {
        ++m_result.leftOnly;
        if (!m_flags.missed)
            return;
        Add(l, KQ_MARK_THIS_SIDE_ONLY, nullptr, KQ_MARK_PLACEHOLDER);
        Record();
        m_progress.AddMissingAmount(1);
    }
    void RightOnly(const Item* r)
    {
        ++m_result.rightOnly;
        if (!m_flags.missed)
            return;
        Add(nullptr, KQ_MARK_PLACEHOLDER, r, KQ_MARK_THIS_SIDE_ONLY);
        Record();
        m_progress.AddMissingAmount(1);
    }

    const KQComparisonOptions& m_options;
    const KQTableInfo* m_tables[2] = {nullptr, nullptr}; // the two sides of the run
    const WalkFlags m_flags;
    KQCompareProgress& m_progress;
    KQDataCompareResult& m_result;
    const Item m_placeholder; // an item of empty texts
};

// The lists get their columns, kind and table names before anything is read, so a failed run still
// has them. An exception from the walk leaves before the finish trace.
template <class M>
void RunWalk(const KQTableInfo* left, const KQTableInfo* right, const KQComparisonOptions& options,
             KQCompareProgress& progress, KQCompareStop& stop, KQDataCompareResult& result)
{
    result.Clear();
    if (!left || !right)
        return;
    // The byte arrays need names because their data is used again by the trace at the end.
    const QByteArray ln = left->m_name.toUtf8(), rn = right->m_name.toUtf8();
    KQTrace(M::kStart, ln.constData(), rn.constData());
    progress.PreparationCompar();

    KQInsertItemListColumns(typename M::Item(), result.left.get(), result.right.get(),
                            result.details.get());
    for (KQGridData* list : {result.left.get(), result.right.get(), result.details.get()})
        list->kind = M::kKind;
    result.side[0].tableName = left->m_name;
    result.side[1].tableName = right->m_name;

    ItemWalk<M>(options, progress, result).Run(*left, *right, stop);
    KQTrace(M::kFinish, ln.constData(), rn.constData());
}

} // namespace

void KQRunStructureComparison(const KQTableInfo* left, const KQTableInfo* right,
                              const KQComparisonOptions& options, KQCompareProgress& progress,
                              KQCompareStop& stop, KQDataCompareResult& result)
{
    RunWalk<StructureMember>(left, right, options, progress, stop, result);
    // A stopped walk skips the layouts. A stop that came after the last item leaves the outcome
    // Complete, so the layouts are still compared.
    if (!left || !right || result.outcome != KQCompareOutcome::Complete)
        return;
    // The layout comparison works on copies, so the caller's const descriptors are not handed on.
    KQTableInfo sides[2] = {*left, *right};
    const KQLayoutDifference layout = KQCompareTableLayouts(sides[0], sides[1]);
    if (!layout.differs)
        return;
    // The layout counts as one more difference but gets no list row and no recorded place: two
    // different pairs and a different layout make 3.
    ++result.different;
    // The facts are joined by semicolons, and simplified turns line breaks and runs of blanks into
    // single spaces, which keeps the note on one line.
    const auto shown = [](const QStringList& facts) {
        return facts.isEmpty() ? QStringLiteral("a plain table")
                               : facts.join(QStringLiteral("; ")).simplified();
    };
    // Both texts go in through one arg call, so a %2 inside the left text is not taken for a place
    // to fill.
    result.layoutNote = QStringLiteral("The tables are laid out differently: left %1, right %2.")
                            .arg(shown(layout.left), shown(layout.right));
}

// This run and the two after it are the walk alone; an exception from a failed read passes through
// them to the caller.
void KQRunPrimaryKeyComparison(const KQTableInfo* left, const KQTableInfo* right,
                               const KQComparisonOptions& options, KQCompareProgress& progress,
                               KQCompareStop& stop, KQDataCompareResult& result)
{
    RunWalk<PrimaryKeyMember>(left, right, options, progress, stop, result);
}

void KQRunIndexComparison(const KQTableInfo* left, const KQTableInfo* right,
                          const KQComparisonOptions& options, KQCompareProgress& progress,
                          KQCompareStop& stop, KQDataCompareResult& result)
{
    RunWalk<IndexMember>(left, right, options, progress, stop, result);
}

void KQRunForeignKeyComparison(const KQTableInfo* left, const KQTableInfo* right,
                               const KQComparisonOptions& options, KQCompareProgress& progress,
                               KQCompareStop& stop, KQDataCompareResult& result)
{
    RunWalk<ForeignKeyMember>(left, right, options, progress, stop, result);
}
