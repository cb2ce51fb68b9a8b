/*
 * Checks the copying of differing rows between two databases by loading the target with an altered
 * version of the source. TargetVersion derives that version so that inserts, updates and deletes
 * are all needed when there are enough rows. CopyDifferences then compares the two tables, marks
 * the differences on the source's list, copies them and compares the target with the source's
 * first snapshot. The comparison has to complete before the marking, because the copy job borrows
 * its lists as well as both descriptors.
 */
#include "copyroad.h"

#include "backuproad.h"

#include "oracle.h"

#include "compare/merge/datacompare.h"
#include "controls/recordgridmodel.h"
#include "dbaccess/connection.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/rows/rowsync.h"
#include "tests/compare/describe.h"

namespace kqroundtrip {

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

Outcome Fail(const QString& message)
{
    return {Outcome::Kind::Fail, message};
}

Outcome Setup(const QString& message)
{
    return {Outcome::Kind::Setup, message};
}

bool HasKey(const Table& t)
{
    for (const Column& c : t.columns)
        if (c.key)
            return true;
    return false;
}

// The table as the comparison's descriptor names it: every column, ordered by the key.
void Describe(KQTableInfo& info, KQConnection* c, const Table& t)
{
    // The first key column goes to DescribeTable and further ones are appended with their catalog
    // position. With fields a, b, c and the key (b, c), b is passed as the first and c is added
    // with index 2. The contains() test matters because indexOf() gives -1 for an unknown name,
    // which would become a huge unsigned index.
    const QStringList fields = CatalogFields(c, t.name);
    QString first;
    for (const Column& col : t.columns)
        if (col.key) {
            first = col.name;
            break;
        }
    kqtest::DescribeTable(info, c, t.name, fields, first, 7, true);
    for (const Column& col : t.columns)
        if (col.key && col.name != first && fields.contains(col.name))
            info.m_orderBy.Add(col.name, static_cast<std::uint32_t>(fields.indexOf(col.name)));
}

} // namespace

Table TargetVersion(const Table& t)
{
    // Without a key, rows cannot be paired, and without rows there is nothing to vary, so the
    // table is returned unchanged.
    if (!HasKey(t) || t.rows.empty())
        return t;
    Table out = t;
    out.rows.clear();
    const size_t n = t.rows.size();
    // With four rows, 0 and 3 are left out, 1 takes the other values of row 2, and 2 stays as it
    // is. Key columns keep their values so that the row still pairs with its source. The modulo
    // lets a last row borrow from row 0.
    for (size_t r = 0; r < n; ++r) {
        if (r % 3 == 0)
            continue; // the target lacks it: an INSERT
        std::vector<Value> row = t.rows[r];
        if (r % 3 == 1)
            for (size_t c = 0; c < row.size(); ++c)
                if (!t.columns[c].key && t.columns[c].Written())
                    row[c] = t.rows[(r + 1) % n][c]; // other values: an UPDATE
        out.rows.push_back(row);
    }
    // A row the source lacks: a DELETE.
    std::vector<Value> extra = t.rows[0];
    // The added row is row 0 with each key column replaced, so the case's own rows must not use
    // the key 1000 or 'extra'.
    for (size_t c = 0; c < extra.size(); ++c)
        if (t.columns[c].key)
            extra[c] = t.columns[c].kind == L("int") ? Value{L("1000"), {}}
                                                      : Value{L("'extra'"), {}};
    out.rows.push_back(extra);
    return out;
}

Outcome CopyDifferences(const Table& t, const QString& leftDsn, const QString& rightDsn,
                        int direction)
{
    if (!HasKey(t))
        return {};
    // Direction 2 copies from left to right, and any other value from right to left.
    const QString sourceDsn = direction == 2 ? leftDsn : rightDsn;
    const QString targetDsn = direction == 2 ? rightDsn : leftDsn;
    const Table target = TargetVersion(t);
    QString error;
    const std::optional<QStringList> expected = MakeAndSnapshot(t, sourceDsn, &error);
    if (!expected || !RunClient(t.dbms, targetDsn, MakeScript(target), &error))
        return Setup(L("the script failed: ") + error);
    KQConnection left, right;
    if (left.Open(leftDsn) != 1 || right.Open(rightDsn) != 1)
        return Setup(L("no connection"));
    KQTableInfo lt, rt;
    Describe(lt, &left, t);
    Describe(rt, &right, t);
    KQDataCompareJob compare;
    compare.left = &lt;
    compare.right = &rt;
    RecordingCompareProgress progress;
    KQCompareStop stop;
    KQDataCompareResult result;
    KQRunDataComparison(compare, progress, stop, result);
    if (result.outcome != KQCompareOutcome::Complete)
        return Fail(L("the data comparison did not complete: ") +
                    (result.error ? result.error->GetText() : QString()));
    // Every difference marked on the source's list, as the user marks them all.
    KQGridData* marked = direction == 2 ? result.left.get() : result.right.get();
    std::vector<int> rows;
    for (int r = 0; marked && r < marked->store.GetRowCount(); ++r) {
        KQRow* row = marked->store.GetRow(r);
        // Only values above 1000 are taken, and dividing marks the row: 3000 becomes 3. The row's
        // index is collected in the same step, so the list and the job agree on what is marked.
        if (row->GetData() > 1000) {
            row->SetData(row->GetData() / 1000);
            rows.push_back(r);
        }
    }
    KQCopyRowsJob job;
    job.left = &lt;
    job.right = &rt;
    job.leftList = result.left.get();
    job.rightList = result.right.get();
    job.direction = direction;
    job.rows = rows;
    const KQCopyRowsResult copied = KQCopyMarkedRows(job);
    if (!copied.result)
        return Fail(L("the copy failed: %1\nthe statement: %2")
                        .arg(copied.errorText, copied.statement.left(400)));
    const std::optional<QStringList> after = Snapshot(t, targetDsn, &error);
    if (!after)
        return Setup(L("the client could not read the table: ") + error);
    const QString difference = Difference(t, *expected, *after);
    if (!difference.isEmpty())
        return Fail(L("the copy of %1 marked rows said done; the target differs from the "
                      "source:\n")
                        .arg(rows.size()) +
                    difference);
    // Every marked row stands.
    if (!copied.outcome.Finished() ||
        copied.outcome.standing != static_cast<std::int64_t>(rows.size()))
        return Fail(L("the copy of %1 marked rows says \"%2\"").arg(rows.size()).arg(copied.outcome.Text()));
    return {};
}

} // namespace kqroundtrip
