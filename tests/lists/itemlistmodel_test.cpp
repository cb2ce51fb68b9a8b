/*
 * Checks a list model and the free functions that read, mark and clear it. The first test carries
 * one model through all its steps, so each check rests on the rows, marks and columns left by the
 * steps before it. The second hands the helpers a plain string list model instead.
 */
#include "core/lists/itemlistmodel.h"
#include "core/lists/listhelpers.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QStringListModel>

namespace {

TEST(ItemListModel, RowsColumnsMarksAndImagesUnderTheModelTester)
{
    KQItemListModel m;
    // Attached before the first insertion so that it watches every later change; in Fatal mode a
    // broken model rule aborts the test program at once.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.InsertColumn(0, QStringLiteral("Property"));
    m.InsertColumn(1, QStringLiteral("Value"), Qt::AlignRight, 120);
    EXPECT_EQ(m.InsertItem(0, QStringLiteral("Name"), 3, KQ_MARK_DIFFERENT), 0);
    EXPECT_EQ(m.AppendRow({QStringLiteral("Type"), QStringLiteral("INTEGER")}, 7), 1);
    EXPECT_TRUE(m.SetItemText(0, 1, QStringLiteral("id")));
    EXPECT_TRUE(m.SetItemText(1, 5, QStringLiteral("past the columns")));   // kept, not shown
    EXPECT_EQ(m.GetItemText(1, 5), QStringLiteral("past the columns"));
    EXPECT_EQ(m.data(m.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("id"));
    EXPECT_EQ(m.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Value"));

    EXPECT_EQ(KQListGetRowMark(&m, 0), KQ_MARK_DIFFERENT);
    // The mark is the row's item data: the 7 given to AppendRow comes back here.
    EXPECT_EQ(KQListGetRowMark(&m, 1), 7);
    EXPECT_EQ(KQListGetRowMark(&m, 2), 0);    // the row count itself
    EXPECT_EQ(KQListGetRowMark(&m, -1), 0);
    EXPECT_EQ(KQListGetRowMark(nullptr, 0), 0);
    EXPECT_TRUE(KQListSetRowMark(&m, 1, KQ_MARK_SYNCHRONIZED));
    EXPECT_EQ(m.GetItemData(1), KQ_MARK_SYNCHRONIZED);
    EXPECT_FALSE(KQListSetRowMark(&m, 2, 1));

    EXPECT_EQ(KQListGetItemImage(&m, 0), 3);
    // AppendRow was given no image, which reads as -1, just like a missing row or a null model.
    EXPECT_EQ(KQListGetItemImage(&m, 1), -1);
    EXPECT_EQ(KQListGetItemImage(&m, 2), -1);
    EXPECT_EQ(KQListGetItemImage(nullptr, 0), -1);

    // A column inserted in front shifts the cells of every row.
    m.InsertColumn(0, QStringLiteral("#"));
    EXPECT_EQ(m.GetItemText(0, 1), QStringLiteral("Name"));
    EXPECT_EQ(m.GetItemText(0, 0), QString());
    // Deleting the column moves "Name" back from cell 1 to cell 0.
    EXPECT_TRUE(m.DeleteColumn(0));
    EXPECT_EQ(m.GetItemText(0, 0), QStringLiteral("Name"));

    EXPECT_TRUE(m.DeleteItem(0));
    // The former row 1 has moved up to row 0.
    EXPECT_EQ(m.GetItemText(0, 1), QStringLiteral("INTEGER"));
    KQListDeleteAll(&m);
    EXPECT_EQ(m.rowCount(), 0);
    // Clearing this model removes its columns as well as its rows.
    EXPECT_EQ(m.columnCount(), 0);
}

TEST(ItemListModel, DeleteAllOnAnotherModel)
{
    QStringListModel other({QStringLiteral("a"), QStringLiteral("b")});
    KQListDeleteAll(&other);
    EXPECT_EQ(other.rowCount(), 0);
    // Row 0 no longer exists here, so the mark is 0.
    EXPECT_EQ(KQListGetRowMark(&other, 0), 0);
}

} // namespace
