// The row store: cells keep their exact text and their place, rows survive what they should.

#include "controls/rowstore.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

namespace {

QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(RowStore, CellsOfRowsMadeFromLists)
{
    KQRowStore store;
    const QStringList three{S("abc"), S(""), S("de")};
    ASSERT_EQ(store.AddRow(&three, 7, KQ_MARK_DIFFERENT, 0), 1);
    const KQRow* r = store.GetRow(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetCellCount(), 3);
    EXPECT_EQ(r->GetCell(0), S("abc"));
    EXPECT_EQ(r->GetCellLength(0), 3);
    EXPECT_TRUE(r->GetCell(1).isEmpty());
    EXPECT_FALSE(r->GetCell(1).isNull());
    EXPECT_TRUE(r->GetCell(3).isNull());
    EXPECT_TRUE(r->GetCell(-1).isNull());
    EXPECT_EQ(r->GetCellLength(3), 0);
    EXPECT_EQ(r->GetNumber(), 7);
    EXPECT_EQ(r->GetData(), KQ_MARK_DIFFERENT);

    // Empty cells, the first one included, come back as cells.
    const QStringList twoEmpty{S(""), S("")};
    ASSERT_EQ(store.AddRow(&twoEmpty, 1, 0, 0), 1);
    QStringList back;
    store.GetRow(1)->GetCells(&back);
    EXPECT_EQ(back, twoEmpty);

    // Nothing to store: no row.
    const QStringList none;
    EXPECT_EQ(store.AddRow(&none, 2, 0, 0), 0);
    EXPECT_EQ(store.AddRow(nullptr, 2, 0, 0), 0);
    const KQWStringList noWide;
    EXPECT_EQ(store.AddRowW(&noWide, 2, 0, 0), 0);
    EXPECT_EQ(store.AddRowW(nullptr, 2, 0, 0), 0);
    EXPECT_EQ(store.GetRowCount(), 2);
    EXPECT_EQ(store.GetRow(2), nullptr);
    EXPECT_EQ(store.GetRow(-1), nullptr);

    // SetCells without cells leaves a row without cells.
    KQRow own;
    EXPECT_EQ(own.SetCells(nullptr, 0), 1);
    EXPECT_EQ(own.GetCellCount(), 0);

    // MarkNullCells
    KQRow nulls;
    const QStringList withEmpty{S(""), S("x"), S("")};
    ASSERT_EQ(nulls.InitFromStrings(&withEmpty, 0, 0, 0), 1);
    nulls.MarkNullCells();
    QStringList marked;
    nulls.GetCells(&marked);
    EXPECT_EQ(marked, (QStringList{S("[Null]"), S("x"), S("[Null]")}));

    // Original values
    EXPECT_TRUE(store.GetRow(0)->GetOriginalCell(0).isNull());
    const QStringList keys{S("k1"), S("")};
    EXPECT_EQ(store.SetOriginalValues(&keys, 0), 1);
    EXPECT_EQ(store.SetOriginalValues(&none, 0), 0);
    EXPECT_EQ(store.SetOriginalValues(&keys, 5), 0);
    EXPECT_EQ(store.GetRow(0)->GetOriginalCell(0), S("k1"));
    EXPECT_EQ(store.GetRow(0)->GetOriginalCell(1), S(""));
    EXPECT_TRUE(store.GetRow(0)->GetOriginalCell(2).isNull());
    // The cells are untouched by the original values and the original values by a cell change.
    EXPECT_EQ(store.GetRow(0)->GetCell(2), S("de"));
    store.GetRow(0)->SetCell(S("new"), 0);
    EXPECT_EQ(store.GetRow(0)->GetOriginalCell(0), S("k1"));
    EXPECT_EQ(store.GetRow(0)->GetCell(0), S("new"));

    // GetMaxCellLength counts rows without the column as 0.
    const QStringList longer{S("a"), S("b"), S("c"), S("12345")};
    store.AddRow(&longer, 3, 0, 0);
    EXPECT_EQ(store.GetMaxCellLength(3), 5);
    EXPECT_EQ(store.GetMaxCellLength(0), 3);
    EXPECT_EQ(store.GetMaxCellLength(9), 0);

    store.Clear();
    EXPECT_EQ(store.GetRowCount(), 0);
    EXPECT_EQ(store.GetRow(0), nullptr);
    EXPECT_EQ(store.GetMaxCellLength(0), 0);
    // The store works again after Clear.
    EXPECT_EQ(store.AddRow(&three, 0, 0, 0), 1);
    EXPECT_EQ(store.GetRow(0)->GetCell(2), S("de"));
}

struct SetCellCase
{
    const char* name;
    int column;
    QStringList expected;
};

class RowSetCell : public testing::TestWithParam<SetCellCase>
{
};

TEST_P(RowSetCell, ReplacesOneCellAndKeepsTheOthers)
{
    const QStringList cells{S("one"), S(""), S("three")};
    // A row of a store and a row of its own behave the same.
    KQRowStore store;
    ASSERT_EQ(store.AddRow(&cells, 0, 0, 0), 1);
    KQRow own;
    own.InitFromStrings(&cells, 0, 0, 0);
    for (KQRow* r : {store.GetRow(0), &own}) {
        EXPECT_EQ(r->SetCell(S("Ωx"), GetParam().column), 1);
        QStringList back;
        r->GetCells(&back);
        EXPECT_EQ(back, GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Columns, RowSetCell,
    testing::Values(SetCellCase{"first", 0, {S("Ωx"), S(""), S("three")}},
                    SetCellCase{"middle_empty", 1, {S("one"), S("Ωx"), S("three")}},
                    SetCellCase{"last", 2, {S("one"), S(""), S("Ωx")}},
                    SetCellCase{"one_past_end_pads", 3, {S("one"), S(""), S("three"), S("Ωx")}},
                    SetCellCase{"far_past_end_pads",
                                6,
                                {S("one"), S(""), S("three"), S(""), S(""), S(""), S("Ωx")}}),
    KQ_PARAM_NAME(SetCellCase, name));

TEST(RowStore, NegativeColumnIsRefused)
{
    KQRow r;
    const QStringList cells{S("a")};
    r.InitFromStrings(&cells, 0, 0, 0);
    EXPECT_EQ(r.SetCell(S("x"), -1), 0);
    EXPECT_EQ(r.GetCell(0), S("a"));
}

TEST(RowStore, LongCellsAndCellsOfEverySize)
{
    // Cells across the length-prefix sizes, and one too big for a shared block.
    KQRowStore store;
    QStringList cells;
    for (int n : {0, 1, 42, 43, 127, 128, 16383, 16384, 700000})
        cells << QString(n, QChar(u'é'));
    ASSERT_EQ(store.AddRow(&cells, 0, 0, 0), 1);
    QStringList back;
    store.GetRow(0)->GetCells(&back);
    EXPECT_EQ(back, cells);
    store.GetRow(0)->SetCell(QString(3000000, QChar(u'z')), 2);
    EXPECT_EQ(store.GetRow(0)->GetCellLength(2), 3000000);
    EXPECT_EQ(store.GetRow(0)->GetCell(8), cells[8]);
}

TEST(RowStore, EncodedRowsReadLikeRowsMadeFromTexts)
{
    // Runs built cell by cell (as a reader thread builds them) give the same row as the texts
    // through the store's own encoding, original values included, across the length-prefix
    // sizes and for cells opened and closed around appended bytes.
    struct Case
    {
        const char* name;
        QStringList cells;
        QStringList originals;
    };
    const Case cases[] = {
        {"one empty cell", {S("")}, {}},
        {"texts and originals", {S("1"), S("Zürich 😀"), S("")}, {S("1")}},
        {"prefix sizes", {QString(42, QChar(u'é')), QString(64, QChar(u'a')),
                          QString(127, QChar(u'b')), QString(128, QChar(u'c')),
                          QString(20000, QChar(u'ß'))}, {S("k"), S("")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string cells, originals;
        KQCellRun::Begin(cells, static_cast<int>(c.cells.size()));
        for (int i = 0; i < c.cells.size(); ++i) {
            const QByteArray utf8 = c.cells[i].toUtf8();
            if (i % 2) {
                KQCellRun::Add(cells, std::string_view(utf8.constData(), utf8.size()));
            } else {
                const std::size_t at = KQCellRun::Open(cells);
                cells.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
                KQCellRun::Close(cells, at);
            }
        }
        if (!c.originals.isEmpty()) {
            KQCellRun::Begin(originals, static_cast<int>(c.originals.size()));
            for (const QString& o : c.originals) {
                const QByteArray utf8 = o.toUtf8();
                KQCellRun::Add(originals, std::string_view(utf8.constData(), utf8.size()));
            }
        }
        std::vector<std::string_view> split;
        ASSERT_TRUE(KQCellRun::Split(cells, &split));
        ASSERT_EQ(split.size(), static_cast<size_t>(c.cells.size()));
        for (int i = 0; i < c.cells.size(); ++i)
            EXPECT_EQ(QString::fromUtf8(split[static_cast<size_t>(i)].data(),
                                        static_cast<qsizetype>(split[static_cast<size_t>(i)].size())),
                      c.cells[i]);

        KQRowStore encoded, plain;
        ASSERT_EQ(encoded.AddEncodedRow(cells, originals, 5, KQ_MARK_DIFFERENT, 0), 1);
        ASSERT_EQ(plain.AddRow(&c.cells, 5, KQ_MARK_DIFFERENT, 0), 1);
        if (!c.originals.isEmpty())
            plain.SetOriginalValues(&c.originals, 0);
        QStringList a, b;
        encoded.GetRow(0)->GetCells(&a);
        plain.GetRow(0)->GetCells(&b);
        EXPECT_EQ(a, c.cells);
        EXPECT_EQ(a, b);
        EXPECT_EQ(encoded.GetRow(0)->GetData(), KQ_MARK_DIFFERENT);
        EXPECT_EQ(encoded.GetRow(0)->GetNumber(), 5);
        EXPECT_EQ(encoded.GetRow(0)->GetOriginalCount(), plain.GetRow(0)->GetOriginalCount());
        for (int i = 0; i < c.originals.size(); ++i)
            EXPECT_EQ(encoded.GetRow(0)->GetOriginalCell(i), c.originals[i]);
        // A row changed later keeps its original values.
        encoded.GetRow(0)->SetCell(S("changed"), 0);
        EXPECT_EQ(encoded.GetRow(0)->GetCell(0), S("changed"));
        for (int i = 0; i < c.originals.size(); ++i)
            EXPECT_EQ(encoded.GetRow(0)->GetOriginalCell(i), c.originals[i]);
    }
}

TEST(RowStore, MalformedOrEmptyRunsAreRefused)
{
    struct Case
    {
        const char* name;
        std::string run;
    };
    const Case cases[] = {
        {"empty", std::string()},
        {"count without cells", std::string("\x02\x01" "a", 3)},
        {"length past the end", std::string("\x01\x05" "ab", 4)},
        {"bytes after the cells", std::string("\x01\x01" "ab", 4)},
        {"unfinished varint", std::string("\x81", 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string_view> cells;
        EXPECT_FALSE(KQCellRun::Split(c.run, &cells));
    }
    KQRowStore store;
    EXPECT_EQ(store.AddEncodedRow({}, {}, 0, 0, 0), 0);
    EXPECT_EQ(store.GetRowCount(), 0);
}

TEST(RowStore, OwnRowsSurviveTheStoreTheyCameFrom)
{
    auto store = std::make_unique<KQRowStore>();
    const QStringList cells{S("left"), S("ü")};
    store->AddRow(&cells, 4, KQ_MARK_RECORD_ROW, 0x2002);
    KQRow copy(*store->GetRow(0));
    KQRow assigned;
    assigned = *store->GetRow(0);
    KQRow moved(std::move(*store->GetRow(0)));
    store->Clear();
    store.reset();
    for (const KQRow* r : {&copy, &assigned, &moved}) {
        EXPECT_EQ(r->GetCell(1), S("ü"));
        EXPECT_EQ(r->GetNumber(), 4);
        EXPECT_EQ(r->GetData(), KQ_MARK_RECORD_ROW);
        EXPECT_EQ(r->GetState(), 0x2002u);
    }
    // CopyFrom into a row of another store keeps that row in its store.
    KQRowStore other;
    const QStringList one{S("x")};
    other.AddRow(&one, 0, 0, 0);
    other.GetRow(0)->CopyFrom(&copy);
    EXPECT_EQ(other.GetRow(0)->GetCell(0), S("left"));
    EXPECT_EQ(other.GetRow(0)->CopyCells(nullptr), 0);
    KQRow empty;
    EXPECT_EQ(other.GetRow(0)->CopyCells(&empty), 0);
}

TEST(RowStore, AppendTakesOverTheRowsOfABatch)
{
    KQRowStore store;
    const QStringList a{S("a")};
    store.AddRow(&a, 0, 0, 0);
    KQRowStore batch;
    for (int i = 0; i < 50000; ++i) {
        const QStringList cells{QString::number(i), S("batch")};
        batch.AddRow(&cells, i, 0, 0);
    }
    KQRow* moved = batch.GetRow(123);
    store.Append(std::move(batch));
    EXPECT_EQ(batch.GetRowCount(), 0);
    EXPECT_EQ(store.GetRowCount(), 50001);
    EXPECT_EQ(store.GetRow(124), moved);
    // The adopted rows grow in the store's arena now.
    store.GetRow(124)->SetCell(QString(100, QChar(u'q')), 1);
    EXPECT_EQ(store.GetRow(124)->GetCell(0), S("123"));
    EXPECT_EQ(store.GetRow(124)->GetCellLength(1), 100);
    EXPECT_EQ(KQRowArena::OwnerOf(store.GetRow(124)), KQRowArena::OwnerOf(store.GetRow(0)));
}

TEST(RowStore, AnsiFromWideIsUtf8)
{
    EXPECT_EQ(KQRow::AnsiFromWide(static_cast<const char16_t*>(nullptr)), QByteArray());
    EXPECT_EQ(KQRow::AnsiFromWide(u"Ω€ü\U0001F600"), QByteArray("Ω€ü\xF0\x9F\x98\x80"));
}

} // namespace
