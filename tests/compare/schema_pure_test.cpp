// The row adders and utilities of the schema comparisons without a database: index rows
// shaded by index, foreign key and text rows, captions copied onto a list, text split into
// lines, and the pair comparisons' rules that need no server.

#include "compare/schema/aspectcompare.h"
#include "compare/jobs/listrows.h"
#include "compare/splittext.h"
#include "controls/recordgridmodel.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/schema/tableinfo.h"

#include <gtest/gtest.h>

namespace {

// Checks the building blocks of the comparisons on data made in memory. Items are filled by hand
// and given to the row adders, and the cells and marks are then read back from the store of a
// KQGridData. The text splitter and the column copier are tested the same way, by what they leave
// in their target. The last test uses connections that are never opened, so it covers just the
// decisions taken before anything is read.
KQIndexItem Index(const QString& name, const QString& column)
{
    KQIndexItem item;
    item.m_indexName = name;
    item.m_columnName = column;
    item.m_unique = QStringLiteral("NO");
    return item;
}

// Reads the marks as stored in the rows, which may differ from those passed in: the index row
// adder replaces a mark of 0 with a shade.
std::vector<KQRowMark> Marks(const KQGridData& list)
{
    std::vector<KQRowMark> marks;
    for (int r = 0; r < list.store.GetRowCount(); ++r)
        marks.push_back(list.store.GetRow(r)->GetData());
    return marks;
}

// A mark of 0 asks for a shade that depends on the row before it. The same index keeps its shade,
// another index takes the other one, and after a row without a shade it starts at 444000. So a, a,
// b, c, c gives 444000 twice, 555000 once and 444000 twice.
TEST(IndexRows, ShadedByIndex)
{
    struct Row
    {
        QString index;
        KQRowMark mark;
    };
    struct Case
    {
        const char* name;
        std::vector<Row> rows;
        std::vector<KQRowMark> expected;
    };
    const Case cases[] = {
        {"first index 444000", {{"a", 0}}, {444000}},
        {"rows of one index share the shade; indexes alternate",
         {{"a", 0}, {"a", 0}, {"b", 0}, {"c", 0}, {"c", 0}},
         {444000, 444000, 555000, 444000, 444000}},
        {"a given mark stays",
         {{"a", 111000}, {"b", 222000}, {"", 333000}},
         {111000, 222000, 333000}},
        {"after a one-sided row the next index starts at 444000",
         {{"a", 0}, {"b", 222000}, {"c", 0}},
         {444000, 222000, 444000}},
        // A different row of the same index before an identical one lends it no mark.
        {"a different row of the index does not pass its mark on",
         {{"a", 111000}, {"a", 0}},
         {111000, 444000}},
        {"names compared exactly", {{"a", 0}, {"A", 0}}, {444000, 555000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new list for each case, since the shade of a row follows from the rows already in the
        // list.
        KQGridData list;
        for (const Row& r : c.rows) {
            // The column name is the same in all rows, so the index name alone decides the shade.
            const KQIndexItem item = Index(r.index, QStringLiteral("col"));
            KQAddIndexRowToList(&list, &item, r.mark);
        }
        EXPECT_EQ(Marks(list), c.expected);
    }
    // Six cells in property order, a partial index's condition last.
    KQGridData list;
    KQIndexItem item = Index(QStringLiteral("ix"), QStringLiteral("col"));
    item.m_indexOwner = QStringLiteral("owner");
    item.m_sortType = QStringLiteral("DESC");
    item.m_condition = QStringLiteral("(a > 0)");
    // Each property has a different value, so two swapped cells would show up in the comparison
    // below.
    KQAddIndexRowToList(&list, &item, 111000);
    QStringList cells;
    list.store.GetRow(0)->GetCells(&cells);
    EXPECT_EQ(cells, (QStringList{"ix", "col", "owner", "NO", "DESC", "(a > 0)"}));
    // Without a list or without an item nothing is added: the count stays at the one row from
    // before.
    KQAddIndexRowToList(nullptr, &item, 0);
    KQAddIndexRowToList(&list, nullptr, 0);
    EXPECT_EQ(list.store.GetRowCount(), 1);
}

TEST(SchemaRows, ForeignKeyAndTextRows)
{
    KQGridData list;
    KQForeignKeyItem fk;
    fk.m_fkName = QStringLiteral("fk");
    // Filled in to show that it stays out of the row: the seven expected cells go from the key
    // name straight to the parent table.
    fk.m_pkSchema = QStringLiteral("not shown");
    fk.m_pkTable = QStringLiteral("parent");
    fk.m_pkColumn = QStringLiteral("id");
    fk.m_fkTable = QStringLiteral("child");
    fk.m_fkColumn = QStringLiteral("pid");
    fk.m_updateRule = QStringLiteral("Cascade");
    fk.m_deleteRule = QStringLiteral("Set Null");
    KQAddForeignKeyRowToList(&list, &fk, 222000);
    KQAddTextRowToList(&list, QStringLiteral("SELECT 1;"), 333000);
    // An empty text must still give a row with one cell, because a blank line or a placeholder has
    // to hold its place opposite the other side.
    KQAddTextRowToList(&list, QString(), 222000);
    QStringList cells;
    list.store.GetRow(0)->GetCells(&cells);
    EXPECT_EQ(cells, (QStringList{"fk", "parent", "id", "child", "pid", "Cascade", "Set Null"}));
    cells.clear();
    list.store.GetRow(1)->GetCells(&cells);
    EXPECT_EQ(cells, QStringList{"SELECT 1;"});
    EXPECT_EQ(list.store.GetRow(2)->GetCellCount(), 1);
    EXPECT_EQ(Marks(list), (std::vector<KQRowMark>{222000, 333000, 222000}));
}

TEST(SchemaRows, CopyListColumns)
{
    KQGridData target;
    // The target starts with a right-aligned column 200 wide and one row, so the checks show that
    // the copy replaces the old columns and removes the rows instead of adding to them.
    target.InsertColumn(0, QStringLiteral("old"), Qt::AlignRight, 200);
    const QStringList row{QStringLiteral("x")};
    target.store.AddRow(&row, 0, 0, 0);
    const QString long300(300, QLatin1Char('c'));
    // The answer is the number of columns made. Of the 300 characters in the second caption, 255
    // are kept.
    EXPECT_EQ(KQCopyListColumns({QStringLiteral("id"), long300}, &target), 2);
    ASSERT_EQ(target.columns.size(), 2u);
    EXPECT_EQ(target.columns[0].caption, QStringLiteral("id"));
    EXPECT_EQ(target.columns[0].alignment, Qt::AlignLeft);
    EXPECT_EQ(target.columns[0].widthHint, 80);
    EXPECT_EQ(target.columns[1].caption.size(), 255);
    EXPECT_EQ(target.store.GetRowCount(), 0);
    EXPECT_EQ(KQCopyListColumns({}, &target), 0);
    EXPECT_EQ(KQCopyListColumns({QStringLiteral("id")}, nullptr), 0);
}

TEST(SplitText, PiecesBetweenSeparators)
{
    struct Case
    {
        QString text;
        QStringList pieces;
    };
    // Each character of the separator string separates on its own, and a run of them counts as
    // one. Separators at the start or end give no empty piece, so "\n\r" yields nothing, while
    // blanks inside a piece are kept.
    const Case cases[] = {
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"\r\n\r\na\r\n\r\n\n\nb\r\n", {"a", "b"}},
        {"", {}},
        {"\n\r", {}},
        {"  one line  ", {"  one line  "}},
    };
    for (const Case& c : cases) {
        // Starts with one entry to show that the pieces are appended and the list is not cleared.
        QStringList pieces{QStringLiteral("before")};
        KQSplitText(c.text, &pieces, QStringLiteral("\r\n"));
        EXPECT_EQ(pieces, QStringList{"before"} + c.pieces) << c.text.toStdString();
    }
    KQSplitText(QStringLiteral("a"), nullptr, QStringLiteral("\n"));
}

TEST(PairComparisons, RulesWithoutAServer)
{
    KQPairComparisonJob job;
    KQTableInfo t;
    // A missing descriptor or a missing job is refused with -3, whichever of the three it is.
    EXPECT_EQ(KQRunPairComparisons(nullptr, &t, &job, nullptr, nullptr), -3);
    EXPECT_EQ(KQRunPairComparisons(&t, nullptr, &job, nullptr, nullptr), -3);
    EXPECT_EQ(KQRunPairComparisons(&t, &t, nullptr, nullptr, nullptr), -3);
    // With an Access side the primary key comparison does not run (nothing is read here).
    for (int side = 0; side < 2; ++side) {
        KQConnection access, other;
        access.m_dbType = KQ_DB_ACCESS;
        KQTableInfo l, r;
        l.m_name = r.m_name = QStringLiteral("t");
        l.m_connection = side == 0 ? &access : &other;
        r.m_connection = side == 0 ? &other : &access;
        KQPairComparisonJob pk;
        pk.primaryKey = 1;
        // The 7 is a value set beforehand. Finding it unchanged shows that the comparison was
        // skipped and wrote no result, although the job asked for it and the call answers 0.
        pk.primaryKeyResult = 7;
        EXPECT_EQ(KQRunPairComparisons(&l, &r, &pk, nullptr, nullptr), 0);
        EXPECT_EQ(pk.primaryKeyResult, 7);
    }
    // Null descriptors: the openers answer 0.
    EXPECT_EQ(KQCompareStructures(nullptr, &t, 0, nullptr, nullptr), 0);
    EXPECT_EQ(KQComparePrimaryKeys(&t, nullptr, 0, nullptr), 0);
    EXPECT_EQ(KQCompareIndexes(nullptr, nullptr, 1, nullptr, nullptr), 0);
    EXPECT_EQ(KQCompareForeignKeys(nullptr, &t, 0, nullptr, nullptr), 0);
    EXPECT_EQ(KQCompareStoreProcedures(&t, nullptr, 0, nullptr, nullptr), 0);
}

} // namespace
