#pragma once
// A differences dialog's job whose run the test writes, and list data as a data comparison
// leaves it, for the dialog tests without a database.

#include "compare/jobs/diffjob.h"
#include "compare/ui/diffdlg.h"
#include "core/lists/rowmark.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace kqtest {

class ScriptedDiffJob : public KQDiffJob
{
public:
    using Body =
        std::function<KQCompareOutcome(ScriptedDiffJob&, KQCompareProgress&, KQCompareStop&)>;
    ScriptedDiffJob(int kind, const KQTableInfo* left, const KQTableInfo* right, Body body,
                    const KQComparisonOptions& options = KQComparisonOptions())
        : KQDiffJob(kind, left, right, options, 0), m_body(std::move(body))
    {
    }

protected:
    KQCompareOutcome RunComparison(KQCompareProgress& progress, KQCompareStop& stop) override
    {
        return m_body(*this, progress, stop);
    }

private:
    Body m_body;
};

inline CDiffDlg::JobFactory ScriptedJobs(ScriptedDiffJob::Body body,
                                         const KQComparisonOptions& options = {})
{
    return [body, options](int kind, const KQTableInfo* left, const KQTableInfo* right) {
        return std::make_unique<ScriptedDiffJob>(kind, left, right, body, options);
    };
}

// A data comparison's result of `rows` row pairs: the left list has leftColumns columns, the
// right one rightColumns; every row whose number is in `different` differs (111000), the
// others are identical.
inline void FillDataResult(KQDataCompareResult& r, int rows, int leftColumns, int rightColumns,
                           const std::vector<std::uint32_t>& different)
{
    KQGridData* lists[2] = {r.left.get(), r.right.get()};
    const int columns[2] = {leftColumns, rightColumns};
    for (int side = 0; side < 2; ++side)
        for (int c = 0; c < columns[side]; ++c)
            lists[side]->InsertColumn(
                -1, c == 0 ? QStringLiteral("OrderId") : QStringLiteral("Field%1").arg(c),
                Qt::AlignLeft, 80);
    r.details->InsertColumn(0, QString());
    for (int c = 0; c < std::max(leftColumns, rightColumns); ++c)
        r.details->InsertColumn(-1, QStringLiteral("'Field%1' | 'Field%1'").arg(c));
    for (int i = 0; i < rows; ++i) {
        const bool differs = std::find(different.begin(), different.end(),
                                       static_cast<std::uint32_t>(i)) != different.end();
        for (int side = 0; side < 2; ++side) {
            QStringList cells;
            for (int c = 0; c < columns[side]; ++c)
                cells << (c == 0 ? QString::number(10000 + i)
                                 : QStringLiteral("%1-%2%3").arg(i).arg(c).arg(
                                       differs && side == 1 ? QStringLiteral("*") : QString()));
            lists[side]->store.AddRow(&cells, i, differs ? KQ_MARK_DIFFERENT : KQ_MARK_IDENTICAL,
                                      0);
        }
    }
    r.differenceRows = different;
    r.side[0].tableName = QStringLiteral("orders");
    r.side[1].tableName = QStringLiteral("orders");
    r.side[0].rowsRead = r.side[1].rowsRead = rows;
}

// One row pair of a result: each side's mark and cells.
struct RowPair
{
    KQRowMark leftMark = KQ_MARK_IDENTICAL;
    QStringList left;
    KQRowMark rightMark = KQ_MARK_IDENTICAL;
    QStringList right;
};

// List data of the given columns and rows for one side.
inline std::unique_ptr<KQGridData> SideData(int side, const QStringList& columns,
                                            const std::vector<RowPair>& rows)
{
    auto data = std::make_unique<KQGridData>();
    for (const QString& c : columns)
        data->InsertColumn(-1, c, Qt::AlignLeft, 80);
    int number = 0;
    for (const RowPair& r : rows) {
        data->store.AddRow(side == 0 ? &r.left : &r.right, number++,
                           side == 0 ? r.leftMark : r.rightMark, 0);
    }
    return data;
}

// A data comparison's result of those rows; every row with a mark on either side differs.
inline void FillPairs(KQDataCompareResult& r, const QStringList& columns,
                      const std::vector<RowPair>& rows)
{
    r.left = SideData(0, columns, rows);
    r.right = SideData(1, columns, rows);
    r.details->InsertColumn(0, QString());
    for (const QString& c : columns)
        r.details->InsertColumn(-1, QStringLiteral("'%1' | '%1'").arg(c));
    r.differenceRows.clear();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].leftMark != KQ_MARK_IDENTICAL || rows[i].rightMark != KQ_MARK_IDENTICAL)
            r.differenceRows.push_back(static_cast<std::uint32_t>(i));
    r.side[0].tableName = r.side[1].tableName = QStringLiteral("orders");
    r.side[0].rowsRead = r.side[1].rowsRead = static_cast<std::int64_t>(rows.size());
}

} // namespace kqtest
