#pragma once
// The differences dialog run on rows the test makes: kind 4 through the run's data result, the
// other kinds with the rows adopted by both lists once the run has ended (their runs come with
// other work). The check runs while the dialog is shown; the dialog is closed afterwards.

#include "compare/ui/diffdlg.h"
#include "compare/ui/difflistctrl.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/tableinfo.h"
#include "dialogdriver.h"
#include "diffdlgjob.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>
#include <set>
#include <vector>

namespace kqtest {

// Runs the differences dialog of the kind for the two descriptors on the rows (kind 4: the
// run's data result; other kinds: adopted by both lists once the run has ended) and the check
// once they are shown; the dialog is closed afterwards unless the check closed it. amend may
// change the data result before the dialog takes it.
inline void RunDiffDialog(int kind, KQTableInfo* left, KQTableInfo* right,
                          const QStringList& columns, const std::vector<RowPair>& rows,
                          const std::function<void(CDiffDlg&)>& check,
                          const KQComparisonOptions& options = KQComparisonOptions(),
                          const std::function<void(KQDataCompareResult&)>& amend = {})
{
    CDiffDlg dialog(kind, left, right);
    dialog.SetJobFactory(ScriptedJobs(
        [columns, rows, amend](ScriptedDiffJob& job, KQCompareProgress&, KQCompareStop&) {
            if (job.kind() == 4)
                FillPairs(job.DataResult(), columns, rows);
            if (job.kind() == 4 && amend)
                amend(job.DataResult());
            return KQCompareOutcome::Complete;
        },
        options));
    dialog.SetOfferResultsWhenIdentical(false);
    dialog.resize(900, 500);
    int runs = 0;
    QObject::connect(&dialog, &CDiffDlg::runFinished, [&runs] { ++runs; });
    Driver driver;
    driver.Then(
        QStringLiteral("shown"), [&] { return runs >= 1 && !dialog.IsRunInProgress(); },
        [&] {
            if (kind != 4) {
                dialog.GetLeftDiffList()->AdoptData(SideData(0, columns, rows));
                dialog.GetRightDiffList()->AdoptData(SideData(1, columns, rows));
            }
            check(dialog);
            if (dialog.isVisible())
                dialog.reject();
        });
    driver.Start();
    dialog.exec();
}

// A click on a row of a twin list, with the button and modifiers given.
inline void ClickRow(CDiffListCtrl* list, int row, Qt::MouseButton button = Qt::LeftButton,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QModelIndex index = list->model()->index(row, 1);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), button, modifiers, list->visualRect(index).center());
}

class DiffDialogFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int side = 0; side < 2; ++side) {
            connections[side].m_databaseName =
                side == 0 ? QStringLiteral("sales") : QStringLiteral("sales_copy");
            connections[side].m_owner = QStringLiteral("dbo");
            connections[side].m_dbType = KQ_DB_POSTGRESQL;
            tables[side].m_connection = &connections[side];
            tables[side].m_name = QStringLiteral("orders");
            tables[side].m_kind = 7;
        }
        const QString section = QStringLiteral("ComparProperties");
        KQSetSettingInt(section, QStringLiteral("Record Details"), 1);
        KQSetSettingInt(section, QStringLiteral("CopyPerview"), 0);
        KQSetSettingInt(QStringLiteral("ViewOptions"), QStringLiteral("VIEW"), 0);
        KQDeleteRegValue(QStringLiteral("Application"), QStringLiteral("WPM"));
        for (int i = 0; i < 6; ++i)
            KQDeleteRegValue(section, QStringLiteral("LAST_FINDSTRING%1").arg(i));
    }

    // Rows 0..n-1 of `columns` cells ("1000i" and "i-c"); the rows in `different` differ in
    // their last cell on the right and are marked 111000 on both sides.
    static std::vector<RowPair> Numbered(int n, const std::set<int>& different, int columns = 3)
    {
        std::vector<RowPair> rows;
        for (int i = 0; i < n; ++i) {
            RowPair r;
            const bool differs = different.count(i) > 0;
            for (int c = 0; c < columns; ++c) {
                const QString cell =
                    c == 0 ? QString::number(10000 + i) : QStringLiteral("%1-%2").arg(i).arg(c);
                r.left << cell;
                r.right << (differs && c == columns - 1 ? cell + QStringLiteral("*") : cell);
            }
            r.leftMark = r.rightMark = differs ? KQ_MARK_DIFFERENT : KQ_MARK_IDENTICAL;
            rows.push_back(r);
        }
        return rows;
    }

    static QStringList Columns(int n)
    {
        QStringList columns{QStringLiteral("OrderId")};
        for (int c = 1; c < n; ++c)
            columns << QStringLiteral("Field%1").arg(c);
        return columns;
    }

    // Runs the dialog of the kind on the rows and the check once they are shown.
    void Run(int kind, const QStringList& columns, const std::vector<RowPair>& rows,
             const std::function<void(CDiffDlg&)>& check,
             const KQComparisonOptions& options = KQComparisonOptions())
    {
        RunDiffDialog(kind, &tables[0], &tables[1], columns, rows, check, options);
    }

    KQConnection connections[2];
    KQTableInfo tables[2];
    ScriptedBoxes boxes;
    ScopedTestPictures pictures;
};

} // namespace kqtest
