// The result-list row functions on both kinds of list data, the stop object, and the result's
// difference index, without a database.

#include "compare/compactpath.h"
#include "compare/merge/datacompare.h"
#include "compare/merge/datamerge.h"
#include "compare/jobs/listrows.h"
#include "dbaccess/jobs/stop.h"
#include "core/lists/itemlistmodel.h"
#include "core/wstringlist.h"

#include <gtest/gtest.h>

namespace {

// Copies the texts in order, one wide entry per text, so that positions still match the list's
// columns.
KQWStringList Wide(const QStringList& texts)
{
    KQWStringList out;
    for (const QString& t : texts)
        out.Add(t);
    return out;
}

// A merge row as a reader makes it (shown texts and kinds), with the storage its views need.
struct OwnedRow
{
    // Holds the texts of all cells in one run. The row only views this string and the kinds
    // vector, so neither may change or go away while the row is in use.
    std::string cells;
    std::vector<KQCellKind> kinds;
    KQMergeRow row;
};

// Builds the row on the heap and hands over the owner. Returning the struct by value could move a
// short string to another address and leave the row's view on the old one.
std::unique_ptr<OwnedRow> MakeRow(const std::vector<std::pair<KQCellKind, const char*>>& cells)
{
    auto owned = std::make_unique<OwnedRow>();
    // The run is opened with the number of cells before the first text goes in, so the count must
    // match the Add calls that follow.
    KQCellRun::Begin(owned->cells, static_cast<int>(cells.size()));
    for (const auto& [kind, text] : cells) {
        KQCellRun::Add(owned->cells, text);
        owned->kinds.push_back(kind);
    }
    // The views are set only after the last cell is in: each Add or push_back may move the storage
    // and would leave an earlier view dangling.
    owned->row.cells = owned->cells;
    owned->row.kinds = owned->kinds;
    return owned;
}

TEST(MergeRow, ValuesAndSameCells)
{
    // Equal shown texts are equal rows only when the kinds agree too: NULL is not the text
    // "[Null]", bytes are not their hexadecimal text.
    using K = KQCellKind;
    struct Case
    {
        const char* name;
        std::vector<std::pair<K, const char*>> left, right;
        bool same;
    };
    const Case cases[] = {
        {"equal texts", {{K::Text, "a"}, {K::Text, "Zürich"}}, {{K::Text, "a"}, {K::Text, "Zürich"}}, true},
        {"text differs", {{K::Text, "a"}}, {{K::Text, "b"}}, false},
        {"NULL against the text [Null]", {{K::Null, "[Null]"}}, {{K::Text, "[Null]"}}, false},
        {"bytes against their hexadecimal text", {{K::Binary, "00AB"}}, {{K::Text, "00AB"}}, false},
        {"equal bytes", {{K::Binary, "00AB"}}, {{K::Binary, "00AB"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lo = MakeRow(c.left), ro = MakeRow(c.right);
        const KQMergeRow &l = lo->row, &r = ro->row;
        EXPECT_EQ(l.SameCells(r), c.same);
        // The second check goes through the values: two rows must have equal value vectors exactly
        // when SameCells says so, or the two ways of comparing a row would disagree.
        std::vector<KQValue> lv, rv;
        l.GetValues(&lv);
        r.GetValues(&rv);
        EXPECT_EQ(lv == rv, c.same);
    }

    std::vector<KQValue> values;
    // The temporary owner lives until the end of this statement, long enough for GetValues to read
    // its views. The values are checked after it is gone, so they must not refer to it.
    MakeRow({{K::Null, "[Null]"}, {K::Binary, "00AB"}, {K::Binary, ""}, {K::Text, ""}, {K::Text, "[Null]"}})
        ->row.GetValues(&values);
    ASSERT_EQ(values.size(), 5u);
    EXPECT_TRUE(values[0].isNull());
    EXPECT_TRUE(values[1].isBinary());
    // The length is given because the first byte is zero, which would otherwise end the literal at
    // once.
    EXPECT_EQ(values[1].bytes(), QByteArray("\x00\xAB", 2));
    // Bytes of length zero are still bytes: the value is binary, not NULL and not a text.
    EXPECT_TRUE(values[2].isBinary());
    EXPECT_FALSE(values[2].isNull());
    EXPECT_TRUE(values[2].bytes().isEmpty());
    EXPECT_FALSE(values[3].isNull());
    EXPECT_EQ(values[3].text(), QString());
    EXPECT_EQ(values[4].text(), QStringLiteral("[Null]"));
}

TEST(ListRows, GridData)
{
    // The cast says which kind of list is meant, as a bare nullptr would not. Appending to no list
    // gives -1, because 0 is a valid row index; setting keys gives 0 for nothing done.
    EXPECT_EQ(KQAppendListRow(static_cast<KQGridData*>(nullptr), nullptr, 0), -1);
    EXPECT_EQ(KQAppendListRowW(static_cast<KQGridData*>(nullptr), nullptr, 0), -1);
    EXPECT_EQ(KQSetListRowKeyValues(static_cast<KQGridData*>(nullptr), nullptr, 0), 0);

    KQGridData list;
    list.InsertColumn(0, QStringLiteral("a"));
    list.InsertColumn(1, QStringLiteral("b"));
    // The index returned is the prior row count; no texts give one empty row.
    const QStringList first{QStringLiteral("1"), QStringLiteral("x\u00e9")};
    EXPECT_EQ(KQAppendListRow(&list, &first, KQ_MARK_DIFFERENT), 0);
    EXPECT_EQ(KQAppendListRow(&list, nullptr, KQ_MARK_PLACEHOLDER), 1);
    // U+1F600 takes two UTF-16 units in a QString but a single wchar_t where that has 32 bits.
    // Reading row 2 back below shows that the conversion keeps it whole.
    const KQWStringList wide = Wide({QStringLiteral("2"), QStringLiteral("\U0001F600")});
    EXPECT_EQ(KQAppendListRowW(&list, &wide, KQ_MARK_THIS_SIDE_ONLY), 2);
    ASSERT_EQ(list.store.GetRowCount(), 3);
    EXPECT_EQ(list.store.GetRow(0)->GetData(), KQ_MARK_DIFFERENT);
    EXPECT_EQ(list.store.GetRow(1)->GetCellCount(), 1);
    EXPECT_EQ(list.store.GetRow(1)->GetCell(0), QString());

    QStringList texts{QStringLiteral("untouched")};
    // Row 3 is one past the last of the three rows. The call reports 0 and leaves the caller's
    // texts as they were, while a successful call replaces them instead of adding to them.
    EXPECT_EQ(KQGetListRowTexts(&texts, &list, 3), 0);
    EXPECT_EQ(texts, QStringList{QStringLiteral("untouched")});
    EXPECT_EQ(KQGetListRowTexts(&texts, &list, 2), 1);
    EXPECT_EQ(texts, (QStringList{QStringLiteral("2"), QStringLiteral("\U0001F600")}));

    const KQWStringList keys = Wide({QStringLiteral("7")});
    EXPECT_EQ(KQSetListRowKeyValues(&list, &keys, 5), 0);
    EXPECT_EQ(KQSetListRowKeyValues(&list, &keys, -1), 0);
    // The key is read back through GetOriginalCell as 7, although the text given for that cell was
    // 1.
    EXPECT_EQ(KQSetListRowKeyValues(&list, &keys, 0), 1);
    EXPECT_EQ(list.store.GetRow(0)->GetOriginalCell(0), QStringLiteral("7"));

    EXPECT_EQ(KQGetListColumnName(&list, 1), QStringLiteral("b"));
    EXPECT_EQ(KQGetListColumnName(&list, 2), QString());
    EXPECT_EQ(KQGetListColumnName(static_cast<const KQGridData*>(nullptr), 0), QString());
}

TEST(ListRows, PlainList)
{
    KQItemListModel list;
    list.InsertColumn(0, QStringLiteral("a"));
    list.InsertColumn(1, QStringLiteral("b"));
    const QStringList first{QStringLiteral("1"), QStringLiteral("x")};
    EXPECT_EQ(KQAppendListRow(&list, &first, KQ_MARK_DIFFERENT), 0);
    EXPECT_EQ(KQAppendListRow(&list, nullptr, KQ_MARK_DIFFERENT), 1);
    EXPECT_EQ(list.GetItemData(0), KQ_MARK_DIFFERENT);
    EXPECT_EQ(list.GetItemData(1), 0); // an empty row keeps no mark
    QStringList texts{QStringLiteral("untouched")};
    // The list has rows 0 and 1, so row 2 fails without touching the output, as it does with grid
    // data.
    EXPECT_EQ(KQGetListRowTexts(&texts, &list, 2), 0);
    EXPECT_EQ(texts.size(), 1);
    EXPECT_EQ(KQGetListRowTexts(&texts, &list, 0), 1);
    EXPECT_EQ(texts, first);
    const KQWStringList keys = Wide({QStringLiteral("7")});
    // A plain list takes no key values: even the valid row 0 gives 0, where grid data gives 1.
    EXPECT_EQ(KQSetListRowKeyValues(&list, &keys, 0), 0);
}

TEST(CompareStop, RequestWithdrawKind)
{
    KQCompareStop stop;
    EXPECT_FALSE(stop.requested());
    stop.request(KQCompareStop::Cancel);
    EXPECT_TRUE(stop.requested());
    EXPECT_EQ(stop.kind(), KQCompareStop::Cancel);
    // Withdrawing also resets the kind, so no trace of the earlier Cancel remains.
    stop.withdraw();
    EXPECT_FALSE(stop.requested());
    EXPECT_EQ(stop.kind(), KQCompareStop::None);
}

TEST(DataCompareResult, DifferenceIndexAndStatus)
{
    KQDataCompareResult r;
    // The row numbers are in ascending order, and the lookup returns a position in this list, not
    // a row: row 7 is found at position 2. Row 1 lies between two entries and row 8 after the
    // last, so both give -1.
    r.differenceRows = {0, 2, 7};
    EXPECT_EQ(r.FindDifference(0), 0);
    EXPECT_EQ(r.FindDifference(7), 2);
    EXPECT_EQ(r.FindDifference(1), -1);
    EXPECT_EQ(r.FindDifference(8), -1);
    r.side[0].tableName = QStringLiteral("t");
    r.side[0].rowsRead = 12;
    EXPECT_EQ(r.StatusText(0), QStringLiteral("t  - 12 records"));
}

} // namespace

namespace {
struct CompactCase
{
    const char* name;
    const char* text;
    int characterWidth;
    int maximumWidth;
    const char* expected;
};

class CompactPath : public testing::TestWithParam<CompactCase>
{
};

// Leading folders give way to "..." one after another. With room for 21, "abcdef/ghijk/c/d.txt"
// needs 27 and ".../ghijk/c/d.txt" still 24, so the result is ".../c/d.txt" with 18. The last part
// is never cut, so a result may be wider than the maximum.
TEST_P(CompactPath, ShortensLeadingFoldersUntilItFits)
{
    const CompactCase& c = GetParam();
    EXPECT_EQ(KQCompactPath(QString::fromUtf8(c.text), c.characterWidth, c.maximumWidth),
              QString::fromUtf8(c.expected));
}

// Width 1 per character plus 7: a text of n characters needs n + 7.
const CompactCase kCompactCases[] = {
    {"Fits", "a/b/c/d.txt", 1, 18, "a/b/c/d.txt"},
    {"OneFolder", "abcdef/b/c.txt", 1, 20, ".../b/c.txt"},
    {"EveryFolderInTurn", "abcdef/ghijk/c/d.txt", 1, 21, ".../c/d.txt"},
    {"ACutMayLengthenAShortFolder", "a/b/c/d.txt", 1, 17, ".../d.txt"},
    {"DownToTheLastPart", "a/b/c/d.txt", 1, 10, ".../d.txt"},
    {"NoSeparatorStaysWhole", "abcdefghij", 1, 5, "abcdefghij"},
    {"BackslashesToo", "C:\\data\\demo\\x.vym", 1, 21, "...\\demo\\x.vym"},
    {"LeadingSeparatorIsKept", "/home/user/x", 1, 10, ".../x"},
    {"NoRoomAtAll", "a/b", 10, 0, ".../b"},
    {"Empty", "", 1, 0, ""},
};

// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique
// within the suite.
std::string CompactName(const testing::TestParamInfo<CompactCase>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Paths, CompactPath, testing::ValuesIn(kCompactCases), CompactName);
} // namespace
