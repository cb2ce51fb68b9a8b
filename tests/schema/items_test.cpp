/*
 * Checks how column, primary key, index and foreign key items compare under a KQComparisonOptions
 * record, and how the arrays holding them add, find, sort and remove. Small builders make items
 * with fixed defaults, so a case names just what differs. A test sets flags in a fresh options
 * record and compares two items. Where a detail list is involved, FillCompareList writes one row
 * per property into a KQItemListModel, and the row data tells whether that property counts as
 * different. Text and mark are separate: a flag that is off clears the mark but leaves both values
 * on show.
 */
#include "dbaccess/schema/keyitems.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Precision and scale are fixed at "0", so rows 3 and 4 of a detail list stay unmarked for two
// items built here. The ordinal is not set; a test that depends on it assigns it afterwards.
KQColumnItem column(const char* name, const char* type, const char* length = "10",
                    const char* nulls = "Y", const QString& deflt = QString())
{
    KQColumnItem c;
    c.m_columnName = QString::fromLatin1(name);
    c.m_dataType = QString::fromLatin1(type);
    c.m_length = QString::fromLatin1(length);
    c.m_precision = QStringLiteral("0");
    c.m_scale = QStringLiteral("0");
    c.m_allowNulls = QString::fromLatin1(nulls);
    c.m_defaultValue = deflt;
    return c;
}

// The marks of a detail list, row by row.
std::vector<int> marks(const KQItemListModel& m)
{
    // Nonzero row data is folded to 1, so the expected lists do not depend on which value the item
    // stores for a difference.
    std::vector<int> out;
    for (int r = 0; r < m.GetItemCount(); ++r)
        out.push_back(m.GetItemData(r) ? 1 : 0);
    return out;
}

// The options function edits a default record, so a case states only the flags it changes. In
// detailMarks the index is the property: 0 name, 1 type, 2 length, 3 precision, 4 scale, 5
// nullable, 6 default value. Index 7 is the empty closing row and stays 0.
struct ColumnCase
{
    const char* name;
    std::function<void(KQComparisonOptions&)> options;
    KQColumnItem left, right;
    int equal;
    std::vector<int> detailMarks;   // 8 rows: 7 properties and the empty row
};

class ColumnItems : public testing::TestWithParam<ColumnCase>
{
};

// Runs the same pair through both paths, IsEqual and the detail list, so that the single verdict
// and the row marks cannot drift apart. The 0 passed to IsEqual leaves the ordinal out of the
// comparison.
TEST_P(ColumnItems, EqualityAndDetailRowsFollowTheFlags)
{
    KQComparisonOptions o;
    GetParam().options(o);
    const ColumnCase& c = GetParam();
    EXPECT_EQ(c.left.IsEqual(&c.right, 0, o), c.equal);
    KQItemListModel list;
    c.left.InsertCompareColumns(&list, QStringLiteral("L"), QStringLiteral("R"));
    c.left.FillCompareList(&list, &c.right, o);
    // Stops the test on a wrong count, because the checks below address rows 1 and 7 directly.
    ASSERT_EQ(list.GetItemCount(), 8);
    EXPECT_EQ(marks(list), c.detailMarks);
    EXPECT_EQ(list.GetColumnCaption(1), QStringLiteral(" 'L'"));
    // The values are shown whatever the flags.
    EXPECT_EQ(list.GetItemText(1, 1), c.left.m_dataType);
    EXPECT_EQ(list.GetItemText(1, 2), c.right.m_dataType);
    EXPECT_EQ(list.GetItemText(7, 0), QString());
}

// Two texts of 300 characters that agree in the first 299. A comparison that cut the default at
// 255 characters, for example, would call them equal.
const QString k300 = QString(299, QLatin1Char('x')) + QLatin1Char('a');
const QString k300b = QString(299, QLatin1Char('x')) + QLatin1Char('b');

// The length pair "10" and "20" appears twice: with the flag on it marks row 2 and makes the items
// unequal, with nColLength at 0 it does neither. The placeholder case compares against an item
// with empty name, type, length and nullable, which marks rows 0, 1, 2 and 5; precision and scale
// are "0" on both sides and the defaults are both unset.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnItems,
    testing::Values(
        ColumnCase{"Equal", [](KQComparisonOptions&) {}, column("id", "int"), column("id", "int"),
                   1, {0, 0, 0, 0, 0, 0, 0, 0}},
        ColumnCase{"TypeCaseIgnored", [](KQComparisonOptions&) {}, column("id", "int"),
                   column("id", "INT"), 1, {0, 0, 0, 0, 0, 0, 0, 0}},
        ColumnCase{"TypeCaseCounts", [](KQComparisonOptions& o) { o.nColCaseSensitive = 1; },
                   column("id", "int"), column("id", "INT"), 0, {0, 1, 0, 0, 0, 0, 0, 0}},
        ColumnCase{"LengthFlagOff", [](KQComparisonOptions& o) { o.nColLength = 0; },
                   column("id", "int", "10"), column("id", "int", "20"), 1,
                   {0, 0, 0, 0, 0, 0, 0, 0}},
        ColumnCase{"LengthDiffers", [](KQComparisonOptions&) {}, column("id", "int", "10"),
                   column("id", "int", "20"), 0, {0, 0, 1, 0, 0, 0, 0, 0}},
        ColumnCase{"PlaceholderShowsN", [](KQComparisonOptions&) {},
                   column("id", "int", "10", "Y"), column("", "", "", ""), 0,
                   {1, 1, 1, 0, 0, 1, 0, 0}},
        ColumnCase{"NullableFlagOff", [](KQComparisonOptions& o) { o.nColNullable = 0; },
                   column("id", "int", "10", "Y"), column("id", "int", "10", "N"), 1,
                   {0, 0, 0, 0, 0, 0, 0, 0}},
        // A long default is kept and compared whole.
        ColumnCase{"LongDefaultDiffersAtTheEnd", [](KQComparisonOptions&) {},
                   column("id", "int", "10", "Y", k300), column("id", "int", "10", "Y", k300b),
                   0, {0, 0, 0, 0, 0, 0, 1, 0}},
        ColumnCase{"AllFlagsOff",
                   [](KQComparisonOptions& o) {
                       // Name, type, length and nullable differ in this pair, yet with the seven
                       // flags at 0 the result is equal and no row is marked.
                       o.nColName = o.nColType = o.nColLength = o.nColPrecision = o.nColScale =
                           o.nColNullable = o.nColDefault = 0;
                   },
                   column("a", "int"), column("b", "text", "1", "N"), 1,
                   {0, 0, 0, 0, 0, 0, 0, 0}}),
    KQ_PARAM_NAME(ColumnCase, name));

// Covers what the flags do not govern: the ordinal, a null partner, property names outside the
// range, and the two lists a KQColumnArray keeps, one of items and one of raw columns.
TEST(ColumnItem, OrdinalNamesAndArrays)
{
    KQComparisonOptions o;
    o.nColName = o.nColType = o.nColLength = o.nColPrecision = o.nColScale = o.nColNullable =
        o.nColDefault = 0;
    KQColumnItem a = column("id", "int");
    KQColumnItem b = column("id", "int");
    a.m_ordinal = 1;
    b.m_ordinal = 2;
    // Ordinals 1 and 2 differ, but the second argument is 0, so they do not count.
    EXPECT_EQ(a.IsEqual(&b, 0, o), 1);
    EXPECT_EQ(a.IsEqual(&b, 1, o), 0);   // ordinal checked even with every flag off
    EXPECT_EQ(a.IsEqual(nullptr, 0, o), 0);
    // Valid property numbers run from 0 to 6. Number 7, the row after the last property, and -1
    // both give an empty name.
    EXPECT_EQ(a.GetPropertyName(7), QString());
    EXPECT_EQ(a.GetPropertyName(-1), QString());
    EXPECT_EQ(a.GetPropertyName(6), QStringLiteral("Default Value"));

    KQColumnArray arr;
    // The 9 is there to be overwritten: AddColumn numbers by position, so the first item reads
    // back as 1. The null that follows adds nothing and uses up no number.
    b.m_ordinal = 9;
    arr.AddColumn(&b);
    arr.AddColumn(nullptr);
    ASSERT_EQ(arr.GetSize(), 1);
    EXPECT_EQ(arr.GetAt(0)->m_ordinal, 1);
    EXPECT_EQ(arr.GetAt(-1), nullptr);
    EXPECT_EQ(arr.GetAt(1), nullptr);

    KQColumnArray raw;
    for (const char* n : {"a", "dup", "b", "dup"}) {
        KQOrigColumn c;
        c.columnName = QString::fromLatin1(n);
        // The same rule holds for raw columns. The 77 is replaced by 1, 2, 3 and 4 in the order of
        // adding.
        c.ordinal = 77;
        raw.AddOrigColumn(c);
    }
    EXPECT_EQ(raw.GetOrigAt(3)->ordinal, 4);
    EXPECT_EQ(raw.FindOrigColumn(QStringLiteral("dup"))->ordinal, 4);   // the last one
    EXPECT_EQ(raw.FindOrigColumn(QStringLiteral("DUP")), nullptr);
    raw.RemoveOrigColumn(QStringLiteral("dup"));                        // one goes
    EXPECT_EQ(raw.GetOrigCount(), 3);
    // The survivor has ordinal 2, so the removal took the later duplicate, the one at position 4
    // that the lookup had returned.
    EXPECT_EQ(raw.FindOrigColumn(QStringLiteral("dup"))->ordinal, 2);

    KQColumnArray named;
    // Each item is destroyed at the end of its own statement, so the reads below work only because
    // AddColumn keeps a copy.
    for (const char* n : {"Name", "b", "name"})
        named.AddColumn(std::make_unique<KQColumnItem>(column(n, "int")).get());
    // Mode 2 sorts by name without regard to case. Byte order would put "Name" ahead of "b", since
    // N is 78 and b is 98.
    named.SortColumns(2);
    EXPECT_EQ(named.GetAt(0)->m_columnName, QStringLiteral("b"));
    EXPECT_EQ(named.GetAt(1)->m_columnName, QStringLiteral("Name"));
    EXPECT_EQ(named.GetAt(2)->m_columnName, QStringLiteral("name"));
}

KQPrimaryKeyItem pk(const char* seq, const char* name, const char* col)
{
    KQPrimaryKeyItem p;
    p.m_keySeq = QString::fromLatin1(seq);
    p.m_pkName = QString::fromLatin1(name);
    p.m_columnName = QString::fromLatin1(col);
    p.m_tableName = QStringLiteral("t");
    return p;
}

// differs is the expected result of Differs; the test expects 1 minus it from IsEqual.
struct PkCase
{
    const char* name;
    int nameFlag, columnFlag;
    KQPrimaryKeyItem left, right;
    int differs;
};

class PrimaryKeyItems : public testing::TestWithParam<PkCase>
{
};

// Sets just the two primary key flags and checks that Differs and IsEqual stay exact opposites for
// the same arguments.
TEST_P(PrimaryKeyItems, DiffersByOrdinalAndFlags)
{
    KQComparisonOptions o;
    o.nPkName = GetParam().nameFlag;
    o.nPkColumn = GetParam().columnFlag;
    EXPECT_EQ(GetParam().left.Differs(&GetParam().right, o), GetParam().differs);
    EXPECT_EQ(GetParam().left.IsEqual(&GetParam().right, o), 1 - GetParam().differs);
}

// One pair differing in both name and column runs through the four flag combinations: either flag
// alone is enough for a difference, and none gives 0. The last case has both flags off and equal
// texts, so its result of 1 comes from the key sequence, "1" against "2".
INSTANTIATE_TEST_SUITE_P(
    Cases, PrimaryKeyItems,
    testing::Values(PkCase{"BothFlagsBothDiffer", 1, 1, pk("1", "a", "x"), pk("1", "b", "y"), 1},
                    PkCase{"NameFlagOnly", 1, 0, pk("1", "a", "x"), pk("1", "b", "y"), 1},
                    PkCase{"ColumnFlagOnly", 0, 1, pk("1", "a", "x"), pk("1", "b", "y"), 1},
                    PkCase{"NoFlags", 0, 0, pk("1", "a", "x"), pk("1", "b", "y"), 0},
                    PkCase{"OrdinalAlways", 0, 0, pk("1", "a", "x"), pk("2", "a", "x"), 1}),
    KQ_PARAM_NAME(PkCase, name));

KQIndexItem index(const char* name, const char* col, const char* unique = "YES")
{
    KQIndexItem i;
    i.m_indexName = QString::fromLatin1(name);
    i.m_columnName = QString::fromLatin1(col);
    i.m_unique = QString::fromLatin1(unique);
    return i;
}

// Fixes the row order of the index detail list, the case flag, and how KQIndexArray finds and
// sorts names.
TEST(IndexItem, DetailRowsInPropertyOrderAndCaseRules)
{
    KQComparisonOptions o;
    KQIndexItem a = index("ix_a", "col1");
    a.m_indexOwner = QStringLiteral("own");
    KQIndexItem b = index("IX_A", "col2", "NO");
    KQItemListModel list;
    a.FillCompareList(&list, &b, o);
    ASSERT_EQ(list.GetItemCount(), 7);
    const QStringList names{QStringLiteral("Index Name"), QStringLiteral("Column Name"),
                            QStringLiteral("Index Owner"), QStringLiteral("Unique"),
                            QStringLiteral("Sort Type"), QStringLiteral("Condition"), QString()};
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(list.GetItemText(r, 0), names[r]);
    // "ix_a" and "IX_A" match because case is ignored by default. Marked are column (col1, col2),
    // owner (own, empty) and unique (YES, NO). Sort type and condition are unset on both sides.
    EXPECT_EQ(marks(list), (std::vector<int>{0, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(list.GetItemText(2, 1), QStringLiteral("own"));

    // The unique_ptr only supplies an address for the right-hand item; it lives until the end of
    // the statement, which covers the call.
    EXPECT_EQ(index("ix", "c").IsEqual(std::make_unique<KQIndexItem>(index("IX", "c")).get(), o), 1);
    o.IndexFlags.nCaseSensitive = 1;
    EXPECT_EQ(index("ix", "c").IsEqual(std::make_unique<KQIndexItem>(index("IX", "c")).get(), o), 0);

    KQIndexArray arr;
    for (const char* n : {"b", "A", "a"}) {
        const KQIndexItem i = index(n, "c");
        arr.AddIndex(&i);
    }
    arr.AddIndex(nullptr);
    EXPECT_EQ(arr.GetSize(), 3);
    // The lookup is compared by address with position 2, so it has to run before SortByName
    // rearranges the array.
    EXPECT_EQ(arr.FindByName(QStringLiteral("A")), arr.GetAt(2));   // the last, without case
    arr.SortByName();
    EXPECT_EQ(arr.GetAt(0)->m_indexName, QStringLiteral("A"));
    EXPECT_EQ(arr.GetAt(1)->m_indexName, QStringLiteral("a"));
    EXPECT_EQ(arr.GetAt(2)->m_indexName, QStringLiteral("b"));
}

KQForeignKeyItem fk(const char* name, const char* pkCol, const char* fkCol,
                    const char* update = "Cascade")
{
    KQForeignKeyItem f;
    f.m_fkName = QString::fromLatin1(name);
    f.m_pkTable = QStringLiteral("parent");
    f.m_pkColumn = QString::fromLatin1(pkCol);
    f.m_fkTable = QStringLiteral("child");
    f.m_fkColumn = QString::fromLatin1(fkCol);
    f.m_updateRule = QString::fromLatin1(update);
    return f;
}

// Switches one flag on a pair that differs only in its update rule. While the flag is 0 the items
// are equal and row 5 is unmarked, though it still shows both rules; with the flag at 1 the same
// pair is unequal.
TEST(ForeignKeyItem, UpdateRuleFlagAndMissingOther)
{
    KQComparisonOptions o;
    o.ForeignKeyFlags.nUpdateRule = 0;
    const KQForeignKeyItem a = fk("fk", "id", "pid", "Cascade");
    const KQForeignKeyItem b = fk("fk", "id", "pid", "No Action");
    EXPECT_EQ(a.IsEqual(&b, o), 1);
    EXPECT_EQ(a.IsEqual(nullptr, o), 0);
    KQItemListModel list;
    a.FillCompareList(&list, &b, o);
    ASSERT_EQ(list.GetItemCount(), 8);
    EXPECT_EQ(list.GetItemText(5, 0), QStringLiteral("Update Rule"));
    EXPECT_EQ(list.GetItemData(5), 0);
    EXPECT_EQ(list.GetItemText(5, 1), QStringLiteral("Cascade"));
    EXPECT_EQ(list.GetItemText(5, 2), QStringLiteral("No Action"));
    o.ForeignKeyFlags.nUpdateRule = 1;
    EXPECT_EQ(a.IsEqual(&b, o), 0);
}

// AddForeignKey takes no options, so its test for duplicates cannot depend on the flags. If it
// did, the second column pair would be dropped as equal to the first and a two-column key would
// lose half its definition.
TEST(ForeignKeyArray, KeepsEveryColumnPairOfACompositeKey)
{
    KQComparisonOptions o;
    // Column-name flags off: the two pairs of (a, b) -> (x, y) are equal under the options but
    // are different rows of the key.
    o.ForeignKeyFlags.nPrimaryColumn = 0;
    o.ForeignKeyFlags.nForeignColumn = 0;
    KQForeignKeyArray arr;
    const KQForeignKeyItem p1 = fk("fk_c", "x", "a");
    const KQForeignKeyItem p2 = fk("fk_c", "y", "b");
    arr.AddForeignKey(&p1);
    arr.AddForeignKey(&p2);
    arr.AddForeignKey(&p1);   // the same row twice: one item
    arr.AddForeignKey(nullptr);
    // The size is the real proof here. Contains for p2 could also be satisfied by p1, as the two
    // differ only in the columns whose flags are off.
    ASSERT_EQ(arr.GetSize(), 2);
    EXPECT_EQ(arr.Contains(&p2, o), 1);
    EXPECT_EQ(arr.Contains(nullptr, o), 0);
    const KQForeignKeyItem other = fk("fk_other", "x", "a");
    EXPECT_EQ(arr.Contains(&other, o), 0);

    KQForeignKeyArray names;
    for (const char* n : {"b", "B", "a"}) {
        const KQForeignKeyItem f = fk(n, "x", "a");
        names.AddForeignKey(&f);
    }
    names.SortByName();   // byte for byte: upper case first
    EXPECT_EQ(names.GetAt(0)->m_fkName, QStringLiteral("B"));
    EXPECT_EQ(names.GetAt(1)->m_fkName, QStringLiteral("a"));
    // Without case, "a" comes before both spellings of "b", so it moves from position 1 to
    // position 0.
    names.SortByName(false);
    EXPECT_EQ(names.GetAt(0)->m_fkName, QStringLiteral("a"));
}

} // namespace
