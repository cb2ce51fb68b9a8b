// The tree list's rows and model without a view: the tree a vector of levels makes, the model
// under QAbstractItemModelTester while a package comparison is filled, adopted and emptied,
// cells addressed by row index and the marks the pictures stand for.

#include "controls/treelistmodel.h"

#include "treelistfill.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

// The model as indented text: one line per row, two blanks per depth, the cells joined by "|"
// and the mark after "#".
void DumpRows(const QAbstractItemModel& model, const QModelIndex& parent, int depth, QString* out)
{
    for (int r = 0; r < model.rowCount(parent); ++r) {
        // Children are looked up under column 0, so this index serves both for the mark and as the
        // parent for the recursion.
        const QModelIndex index = model.index(r, 0, parent);
        QStringList cells;
        // A cell without text still counts, so a two-column row with an empty second cell is
        // dumped as "dbo.Customers| #0", while a one-column row has no bar.
        for (int c = 0; c < model.columnCount(parent); ++c)
            cells << model.index(r, c, parent).data().toString();
        *out += QString(depth * 2, QLatin1Char(' ')) + cells.join(QLatin1Char('|')) +
                QStringLiteral(" #") + index.data(KQ_ROLE_MARK).toString() + QLatin1Char('\n');
        DumpRows(model, index, depth + 1, out);
    }
}

QString Dump(const QAbstractItemModel& model)
{
    QString out;
    DumpRows(model, QModelIndex(), 0, &out);
    return out;
}

// What FillPackage makes, as Dump shows it.
const char* const kPackageDump = R"(dbo.Customers| #0
  TABLE STRUCTURE| #0
  TABLE PRIMARY KEY| #0
  TABLE INDEXES| #0
  TABLE FOREIGN KEY| #0
  TABLE DATA|1200 rows #0
dbo.Orders| #111000
  TABLE STRUCTURE| #0
  TABLE PRIMARY KEY| #0
  TABLE INDEXES| #111000
  TABLE FOREIGN KEY| #0
  TABLE DATA|1237 rows #111000
dbo.OrderLines| #111000
  TABLE STRUCTURE| #0
  TABLE PRIMARY KEY| #0
  TABLE INDEXES| #111000
  TABLE FOREIGN KEY| #0
  TABLE DATA|1274 rows #111000
dbo.Products| #111000
  TABLE STRUCTURE| #0
  TABLE PRIMARY KEY| #0
  TABLE INDEXES| #111000
    IX_Products_Name| #111000
    IX_Products_Supplier| #111000
  TABLE FOREIGN KEY| #0
  TABLE DATA|1311 rows #111000
dbo.Invoices| #222000
dbo.Suppliers| #0
  TABLE STRUCTURE| #0
  TABLE PRIMARY KEY| #0
  TABLE INDEXES| #0
  TABLE FOREIGN KEY| #0
  TABLE DATA|1385 rows #0
)";

// Has to run before rows are added, since later columns do not count for the cells a row is
// created with.
void AddColumns(KQTreeListModel& model)
{
    model.InsertColumn(0, QStringLiteral("Sales [dbo]"), Qt::AlignLeft, 220);
    model.InsertColumn(1, QStringLiteral("Details"), Qt::AlignRight, 90);
}

TEST(TreeListModel, TesterWatchesFillAdoptAndDelete)
{
    KQTreeListModel model;
    // The tester is attached while the model is empty so that it follows each insertion and reset.
    // In Fatal mode the first inconsistency ends the test program rather than just failing this
    // test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    AddColumns(model);

    // Rows added one by one to a shown model: each AddRow answers the new row's index.
    struct Recorder
    {
        // Offers the two calls FillPackage needs and passes them to the model, checking on the way
        // that AddRow answers 0, 1, 2 and so on without a gap.
        KQTreeListModel& model;
        int expected = 0;
        int AddRow(const QString& text, int image, int level, bool hasChildren)
        {
            const int row = model.AddRow(text, image, level, hasChildren);
            EXPECT_EQ(row, expected++);
            return row;
        }
        bool SetCellText(int row, int column, const QString& text)
        {
            return model.SetCellText(row, column, text);
        }
    } recorder{model};
    kqtest::FillPackage(recorder);
    // Six pairs, five aspects for each of the five pairs that have them, and two indexes: 6 + 25 +
    // 2 = 33.
    EXPECT_EQ(model.GetRowCount(), 33);
    EXPECT_EQ(Dump(model), QString::fromUtf8(kPackageDump));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Details"));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, KQ_ROLE_WIDTH_HINT).toInt(), 220);

    // A new row starts collapsed when it has children.
    EXPECT_EQ(model.GetRow(0)->collapsed, 1);
    EXPECT_EQ(model.GetRow(1)->collapsed, 0);
    // dbo.Products is row 18, followed by its five aspects and two indexes in rows 19 to 25, which
    // puts dbo.Invoices at row 26.
    EXPECT_EQ(model.GetRow(26)->hasChildren, 0); // the left-only pair

    // Data filled elsewhere replaces the rows and the columns.
    auto other = std::make_unique<KQTreeListData>();
    // This data has one column where the model has two, so the column count checked below shows
    // that the header is replaced along with the rows.
    other->InsertColumn(0, QStringLiteral("Archive [dbo]"));
    kqtest::FillPackage(*other, true);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Ownership passes to the model and the local pointer is empty afterwards. The spy was made
    // just before, so it counts this call alone: the swap must be announced as a single reset.
    model.adoptData(std::move(other));
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_EQ(model.GetRowCount(), 33);
    // The 4 is a position among the top-level rows, not a row index; the same pair has row index
    // 26.
    EXPECT_EQ(model.index(4, 0).data().toString(), QString()); // the placeholder
    EXPECT_EQ(model.index(4, 0).data(KQ_ROLE_MARK).toInt(), KQ_MARK_PLACEHOLDER);

    model.DeleteAllRows();
    EXPECT_EQ(model.rowCount(), 0);
    // Deleting the rows keeps the columns, so rows can be added again at once, numbered from 0.
    EXPECT_EQ(model.columnCount(), 1);
    EXPECT_EQ(model.AddRow(QStringLiteral("dbo.Customers"), 1, 0, true), 0);
    EXPECT_EQ(model.AddRow(QStringLiteral("TABLE DATA"), 4, 1, false), 1);
    EXPECT_EQ(model.rowCount(model.IndexOfRow(0)), 1);
}

// The levels skip steps on purpose. Row 1 jumps from level 0 to 2 and still belongs to row 0; row
// 3 at level 3 goes under row 2 at level 1; row 4 at level 1 passes over rows 3, 2 and 1 and comes
// back to row 0.
TEST(TreeListModel, ParentIsTheNearestEarlierRowWithASmallerLevel)
{
    KQTreeListData data;
    const int levels[] = {0, 2, 1, 3, 1, 0, 1};
    const int parents[] = {-1, 0, 0, 2, 0, -1, 5};
    const int positions[] = {0, 0, 1, 0, 2, 1, 0};
    // The end is one past the subtree, the first later row whose level is not deeper. Row 2 at
    // level 1 ends at 4, where level 1 returns; rows 5 and 6 find no such row and end at the row
    // count, 7.
    const int ends[] = {5, 2, 4, 4, 5, 7, 7};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(data.AddRow(QStringLiteral("r%1").arg(i), 1, levels[i], false), i);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(data.ParentOf(i), parents[i]);
        EXPECT_EQ(data.ChildPosition(i), positions[i]);
        EXPECT_EQ(data.SubtreeEnd(i), ends[i]);
    }
    // A parent of -1 stands for the top level, and an index past the last row simply has no
    // children.
    EXPECT_EQ(data.ChildrenOf(-1), (std::vector<int>{0, 5}));
    EXPECT_EQ(data.ChildrenOf(0), (std::vector<int>{1, 2, 4}));
    EXPECT_TRUE(data.ChildrenOf(7).empty());

    KQTreeListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto owned = std::make_unique<KQTreeListData>(std::move(data));
    // The rows were added before any column existed, yet each holds its text as its first cell, so
    // one column added now is enough to show them.
    owned->InsertColumn(0, QStringLiteral("Sales"));
    model.adoptData(std::move(owned));
    EXPECT_EQ(Dump(model), QStringLiteral("r0 #0\n  r1 #0\n  r2 #0\n    r3 #0\n  r4 #0\n"
                                          "r5 #0\n  r6 #0\n"));
}

TEST(TreeListModel, CellsAreAddressedByRowIndex)
{
    KQTreeListModel model;
    AddColumns(model);
    kqtest::FillPackage(model);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    struct Case
    {
        const char* label;
        int row, column;
        bool stored;
    };
    const Case cases[] = {
        {"a grandchild's second cell", 22, 1, true},    {"a top row's text", 27, 0, true},
        {"row before the first", -1, 0, false},         {"row after the last", 33, 0, false},
        {"column beyond the row's cells", 5, 2, false}, {"negative column", 5, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The spy is emptied for each case, so the count belongs to one call: one signal for a
        // stored text and none for a refused one.
        changed.clear();
        EXPECT_EQ(model.SetCellText(c.row, c.column, QStringLiteral("changed")), c.stored);
        EXPECT_EQ(changed.count(), c.stored ? 1 : 0);
        if (c.stored) {
            EXPECT_EQ(model.IndexOfRow(c.row, c.column).data().toString(),
                      QStringLiteral("changed"));
        }
    }
    // Writing to row 33, one past the last, must be refused and not append a row.
    EXPECT_EQ(model.GetRowCount(), 33);
    // The cells of a row are those of the header when the row was added.
    KQTreeListData bare;
    bare.AddRow(QStringLiteral("dbo.Customers"), 1, 0, false);
    EXPECT_EQ(bare.GetRow(0)->cells, QStringList{QStringLiteral("dbo.Customers")});
}

TEST(TreeListModel, MarksComeFromTheImage)
{
    struct Case
    {
        int image;
        KQRowMark mark;
    };
    // The samples 5 and 13 give the different mark and 14 falls back to 0, which fixes the upper
    // edge of that range. Images 0 and 3 have marks of their own.
    const Case cases[] = {{0, 222000}, {1, 0},       {2, 111000}, {3, 333000},
                          {5, 111000}, {13, 111000}, {14, 0}};
    KQTreeListModel model;
    model.InsertColumn(0, QStringLiteral("Sales"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        EXPECT_EQ(KQTreeListMark(c.image), c.mark);
        const int row = model.AddRow(QStringLiteral("dbo.Customers"), c.image, 0, false);
        EXPECT_EQ(model.IndexOfRow(row).data(KQ_ROLE_MARK).toInt(), c.mark);
        EXPECT_EQ(model.IndexOfRow(row).data(KQ_ROLE_IMAGE).toInt(), c.image);
    }
    // A changed image changes the mark.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Row 1 comes from the second case and has image 1 with mark 0, so image 7 has to turn it into
    // a different row. ASSERT stops the test here if the change is refused, as the checks below
    // would mean nothing.
    ASSERT_TRUE(model.SetRowImage(1, 7));
    EXPECT_EQ(model.IndexOfRow(1).data(KQ_ROLE_MARK).toInt(), KQ_MARK_DIFFERENT);
    EXPECT_EQ(changed.count(), 1);
}

} // namespace
