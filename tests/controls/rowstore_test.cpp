// The row store: cells keep their exact text and their place, rows survive what they should.

#include "controls/rowstore.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// An empty literal gives an empty QString that is not null. The tests rely on this, since the row
// store answers with a null string for a cell that does not exist.
QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Goes through one store from its first row to Clear, each block building on the rows before it.
// The return values follow one pattern: 1 when something was stored, 0 when it was refused.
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
    // QString compares null and empty as equal, so the two are told apart by isNull: cell 1 exists
    // and is empty, while cells 3 and -1 are outside the row.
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
    // This returns 1 although no cells are given, unlike AddRow, which refuses an empty list
    // because it would have to make a row.
    EXPECT_EQ(own.SetCells(nullptr, 0), 1);
    EXPECT_EQ(own.GetCellCount(), 0);

    // MarkNullCells
    KQRow nulls;
    const QStringList withEmpty{S(""), S("x"), S("")};
    // MarkNullCells works on a row that stands outside a store too, and replaces the empty cells
    // with a visible text while "x" stays.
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
    // The store has two rows at this point, so index 5 names none and nothing is stored.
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
    // Row 2 is the only row with a column 3, so its "12345" gives 5. Column 0 now holds "new", ""
    // and "a", which gives 3, and no row reaches column 9.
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

// Each case writes "Ωx" at column into the row "one", "", "three" and lists the whole row expected
// afterwards, so a neighbour that was damaged or shifted shows as well.
struct SetCellCase
{
    const char* name;
    int column;
    QStringList expected;
};

class RowSetCell : public testing::TestWithParam<SetCellCase>
{
};

// The new text takes three bytes, so depending on the column it replaces a cell of equal, smaller
// or greater byte length, and the cells behind it have to keep their values.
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

// Writing past the end fills the gap with empty cells: column 6 in a row of three adds empty cells
// 3, 4 and 5 before the new one, which makes seven cells.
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

// Padding works only towards higher columns. A negative column returns 0 and leaves the row as it
// was.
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
    // The sizes are in characters, and 'é' takes two bytes in UTF-8. So 42 of them are 84 bytes,
    // 128 are 256, and the last cell alone is 1,400,000 bytes.
    for (int n : {0, 1, 42, 43, 127, 128, 16383, 16384, 700000})
        cells << QString(n, QChar(u'é'));
    ASSERT_EQ(store.AddRow(&cells, 0, 0, 0), 1);
    QStringList back;
    store.GetRow(0)->GetCells(&back);
    EXPECT_EQ(back, cells);
    // Cell 2 grows from 42 characters to three million with six cells behind it. The check of cell
    // 8, the largest of them, shows that the rest of the row was carried along whole.
    store.GetRow(0)->SetCell(QString(3000000, QChar(u'z')), 2);
    EXPECT_EQ(store.GetRow(0)->GetCellLength(2), 3000000);
    EXPECT_EQ(store.GetRow(0)->GetCell(8), cells[8]);
}

// Builds the same row twice, once from a run put together by hand and once from the texts, and
// compares what the two stores give back.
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
        {"prefix sizes",
         {QString(42, QChar(u'é')), QString(64, QChar(u'a')), QString(127, QChar(u'b')),
          QString(128, QChar(u'c')), QString(20000, QChar(u'ß'))},
         {S("k"), S("")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string cells, originals;
        // The number of cells goes in first, so it must be known before any cell is added and must
        // match what follows: Split refuses a run whose count and cells disagree.
        KQCellRun::Begin(cells, static_cast<int>(c.cells.size()));
        for (int i = 0; i < c.cells.size(); ++i) {
            const QByteArray utf8 = c.cells[i].toUtf8();
            // Odd cells are added in one call. Even cells are opened, appended to directly and
            // closed, which suits a writer that does not know the length beforehand; Close needs
            // the position that Open returned.
            if (i % 2) {
                KQCellRun::Add(cells, std::string_view(utf8.constData(), utf8.size()));
            } else {
                const std::size_t at = KQCellRun::Open(cells);
                cells.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
                KQCellRun::Close(cells, at);
            }
        }
        // A row without original values leaves this string empty instead of holding a run with a
        // count of zero.
        if (!c.originals.isEmpty()) {
            KQCellRun::Begin(originals, static_cast<int>(c.originals.size()));
            for (const QString& o : c.originals) {
                const QByteArray utf8 = o.toUtf8();
                KQCellRun::Add(originals, std::string_view(utf8.constData(), utf8.size()));
            }
        }
        // The split cells are views and own no bytes, so the run they were taken from has to stay
        // alive and unchanged while they are compared.
        std::vector<std::string_view> split;
        ASSERT_TRUE(KQCellRun::Split(cells, &split));
        ASSERT_EQ(split.size(), static_cast<size_t>(c.cells.size()));
        for (int i = 0; i < c.cells.size(); ++i)
            EXPECT_EQ(
                QString::fromUtf8(split[static_cast<size_t>(i)].data(),
                                  static_cast<qsizetype>(split[static_cast<size_t>(i)].size())),
                c.cells[i]);

        KQRowStore encoded, plain;
        ASSERT_EQ(encoded.AddEncodedRow(cells, originals, 5, KQ_MARK_DIFFERENT, 0), 1);
        ASSERT_EQ(plain.AddRow(&c.cells, 5, KQ_MARK_DIFFERENT, 0), 1);
        // The plain store takes the original values in a second step, while the encoded one got
        // them together with the row. Both ways must end in the same row.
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

// Split has to reject a run unless it is used up exactly: the count, each cell's length and its
// bytes must fit, with nothing left over.
TEST(RowStore, MalformedOrEmptyRunsAreRefused)
{
    struct Case
    {
        const char* name;
        std::string run;
    };
    // Read byte by byte: "\x02\x01a" promises two cells and holds one; "\x01\x05ab" promises five
    // bytes and holds two; "\x01\x01ab" leaves the 'b' unread; "\x81" says that another length
    // byte follows, and none does. The literals are split because a hex escape would otherwise
    // swallow the 'a' as one more digit.
    const Case cases[] = {
        {"empty", std::string()},
        {"count without cells", std::string("\x02\x01"
                                            "a",
                                            3)},
        {"length past the end", std::string("\x01\x05"
                                            "ab",
                                            4)},
        {"bytes after the cells", std::string("\x01\x01"
                                              "ab",
                                              4)},
        {"unfinished varint", std::string("\x81", 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string_view> cells;
        EXPECT_FALSE(KQCellRun::Split(c.run, &cells));
    }
    KQRowStore store;
    // An empty run is refused by the store as well, and the row count shows that no half-made row
    // stays behind.
    EXPECT_EQ(store.AddEncodedRow({}, {}, 0, 0, 0), 0);
    EXPECT_EQ(store.GetRowCount(), 0);
}

// Makes three rows from one row of a store by copying, assigning and moving, then destroys the
// store. They can be read afterwards only if they hold their bytes themselves.
TEST(RowStore, OwnRowsSurviveTheStoreTheyCameFrom)
{
    auto store = std::make_unique<KQRowStore>();
    const QStringList cells{S("left"), S("ü")};
    store->AddRow(&cells, 4, KQ_MARK_RECORD_ROW, 0x2002);
    KQRow copy(*store->GetRow(0));
    KQRow assigned;
    assigned = *store->GetRow(0);
    // The move comes last because its source need not keep its contents. The source is still a row
    // of the store, so the new row cannot simply go on using memory that the store will release.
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
    // A missing source and a source without cells are both answered with 0, so a caller can tell
    // that nothing was copied.
    EXPECT_EQ(other.GetRow(0)->CopyCells(nullptr), 0);
    KQRow empty;
    EXPECT_EQ(other.GetRow(0)->CopyCells(&empty), 0);
}

// Hands 50,000 rows from one store to another. Behind the one row already there, row i of the
// batch becomes row i + 1, so row 123 is looked up at 124.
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
    // Image and state are set on a single row before the append, so the checks below show that
    // they travel with their row and not just the texts.
    batch.GetRow(123)->SetImage(7);
    batch.GetRow(123)->SetState(0x2002);
    store.Append(std::move(batch));
    // The batch is looked at after the move on purpose: Append leaves it as a store without rows
    // and without mapped memory.
    EXPECT_EQ(batch.GetRowCount(), 0);
    EXPECT_EQ(batch.GetMappedBytes(), 0u);
    EXPECT_EQ(store.GetRowCount(), 50001);
    EXPECT_EQ(store.GetRow(124)->GetCell(0), S("123"));
    EXPECT_EQ(store.GetRow(124)->GetNumber(), 123);
    EXPECT_EQ(store.GetRow(124)->GetImage(), 7);
    EXPECT_EQ(store.GetRow(124)->GetState(), 0x2002u);
    // The appended rows live and grow in the store's arena now.
    store.GetRow(124)->SetCell(QString(100, QChar(u'q')), 1);
    EXPECT_EQ(store.GetRow(124)->GetCell(0), S("123"));
    EXPECT_EQ(store.GetRow(124)->GetCellLength(1), 100);
    // Both rows must name the same arena as owner, the one that was there before and the one that
    // came with the batch.
    EXPECT_EQ(KQRowArena::OwnerOf(store.GetRow(124)), KQRowArena::OwnerOf(store.GetRow(0)));
}

// Despite the name, the result is UTF-8 and no code page is involved, so the emoji's surrogate
// pair becomes one sequence of four bytes. A null pointer gives an empty array.
TEST(RowStore, AnsiFromWideIsUtf8)
{
    EXPECT_EQ(KQRow::AnsiFromWide(static_cast<const char16_t*>(nullptr)), QByteArray());
    EXPECT_EQ(KQRow::AnsiFromWide(u"Ω€ü\U0001F600"), QByteArray("Ω€ü\xF0\x9F\x98\x80"));
}

// ------------------------------------------------------------------------------------ kinds

using K = KQRowCellKind;

// A run of cells as a reader thread makes it.
std::string CellRunOf(const QStringList& cells)
{
    std::string run;
    KQCellRun::Begin(run, static_cast<int>(cells.size()));
    for (const QString& c : cells) {
        const QByteArray utf8 = c.toUtf8();
        KQCellRun::Add(run, std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    }
    return run;
}

// Reads the kinds cell by cell into a vector, so that a whole row can be compared in one EXPECT_EQ
// and a shifted kind shows beside its neighbours.
std::vector<K> KindsOf(const KQRow& r)
{
    std::vector<K> kinds;
    for (int c = 0; c < r.GetCellCount(); ++c)
        kinds.push_back(r.GetCellKind(c));
    return kinds;
}

// What a case keeps alive while its row is looked at.
struct Keep
{
    KQRowStore store;
    KQRowStore batch;
    // Holds a row that belongs to no store. A make function returns only a plain pointer, so the
    // row has to outlive that function, and Keep lives until the test ends.
    std::unique_ptr<KQRow> row;
};

// One way of getting a row from another. Both kinds and cells are given for the result, since a
// copy could keep the texts and still lose the kinds.
struct KindCase
{
    const char* name;
    // Makes the row to look at from the source row (a row of a store made from a run).
    std::function<const KQRow*(const KQRow& source, Keep& keep)> make;
    std::vector<K> kinds;
    QStringList cells;
};

// GoogleTest finds this function by its name and prints the case with it; otherwise a failure
// would show the raw bytes of the structure.
void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

class CellKinds : public testing::TestWithParam<KindCase>
{
};

// NULL, the text "[Null]", bytes shown as hexadecimal, an empty text and a value not read:
// pairs of cells that read the same stay apart through every copy.
const QStringList kKindTexts{S("[Null]"), S("[Null]"), S("41"), S(""), S("..."), S("41")};
const std::vector<K> kKinds{K::Null, K::Text, K::Bytes, K::Text, K::NotRead, K::Text};

// Compares kinds and texts, then clears the source and compares the kinds again, so a result that
// still pointed into the source's memory would have nothing valid to show.
TEST_P(CellKinds, TravelWithTheirCells)
{
    KQRowStore source;
    const QStringList keys{S("k1")};
    ASSERT_EQ(source.AddEncodedRow(CellRunOf(kKindTexts), kKinds, CellRunOf(keys), 3,
                                   KQ_MARK_DIFFERENT, 0),
              1);
    Keep keep;
    const KQRow* r = GetParam().make(*source.GetRow(0), keep);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(KindsOf(*r), GetParam().kinds);
    QStringList cells;
    r->GetCells(&cells);
    EXPECT_EQ(cells, GetParam().cells);
    source.Clear(); // nothing of the copies lives in the source's arena
    EXPECT_EQ(KindsOf(*r), GetParam().kinds);
}

// Adds a row of plain texts to the kept store and returns it as the last one. The cases use it as
// a target inside a store, whose old cells and kinds must give way.
KQRow* StoreRow(Keep& keep, const QStringList& cells)
{
    keep.store.AddRow(&cells, 0, 0, 0);
    return keep.store.GetRow(keep.store.GetRowCount() - 1);
}

// The cases fall into two groups. Most copy the source and expect all six cells unchanged; the
// last four change or replace cells and spell out the kinds they expect.
INSTANTIATE_TEST_SUITE_P(
    Copies, CellKinds,
    testing::Values(
        KindCase{"EncodedRun",
                 [](const KQRow& s, Keep& k) {
                     // a store's row made from the source's parts again
                     std::vector<K> kinds = KindsOf(s);
                     QStringList cells;
                     s.GetCells(&cells);
                     k.store.AddEncodedRow(CellRunOf(cells), kinds, {}, 0, 0, 0);
                     return k.store.GetRow(0);
                 },
                 kKinds, kKindTexts},
        KindCase{"CopyConstructed",
                 [](const KQRow& s, Keep& k) {
                     k.row = std::make_unique<KQRow>(s);
                     return k.row.get();
                 },
                 kKinds, kKindTexts},
        KindCase{"AssignedToARowOfItsOwn",
                 [](const KQRow& s, Keep& k) {
                     k.row = std::make_unique<KQRow>();
                     *k.row = s;
                     return k.row.get();
                 },
                 kKinds, kKindTexts},
        KindCase{"AssignedToARowOfAStore",
                 [](const KQRow& s, Keep& k) {
                     KQRow* r = StoreRow(k, {S("x")});
                     *r = s;
                     return static_cast<const KQRow*>(r);
                 },
                 kKinds, kKindTexts},
        KindCase{"MovedFromAStoreRow",
                 [](const KQRow& s, Keep& k) {
                     // The cast is valid because the row belongs to a store that is not const;
                     // only the reference handed to the lambda is. Nothing reads the source row
                     // after this, the test merely clears its store.
                     k.row = std::make_unique<KQRow>(std::move(const_cast<KQRow&>(s)));
                     return k.row.get();
                 },
                 kKinds, kKindTexts},
        KindCase{"CopyFromIntoARowOfItsOwn",
                 [](const KQRow& s, Keep& k) {
                     k.row = std::make_unique<KQRow>();
                     k.row->CopyFrom(&s);
                     return k.row.get();
                 },
                 kKinds, kKindTexts},
        KindCase{"CopyFromIntoARowOfAStore",
                 [](const KQRow& s, Keep& k) {
                     // CopyFrom returns the row it was called on, so its result serves directly as
                     // the row to look at.
                     return StoreRow(k, {S("x"), S("y")})->CopyFrom(&s);
                 },
                 kKinds, kKindTexts},
        KindCase{"CopyCellsIntoARowOfAStore",
                 [](const KQRow& s, Keep& k) {
                     KQRow* r = StoreRow(k, {S("x")});
                     r->CopyCells(&s);
                     return static_cast<const KQRow*>(r);
                 },
                 kKinds, kKindTexts},
        KindCase{"AppendedBatch",
                 [](const KQRow& s, Keep& k) {
                     // A row is put into the store first, so the batch's row arrives at index 1
                     // and its kinds have to stay with it at a new place.
                     StoreRow(k, {S("x")});
                     std::vector<K> kinds = KindsOf(s);
                     QStringList cells;
                     s.GetCells(&cells);
                     k.batch.AddEncodedRow(CellRunOf(cells), kinds, {}, 0, 0, 0);
                     k.store.Append(std::move(k.batch));
                     return k.store.GetRow(1);
                 },
                 kKinds, kKindTexts},
        KindCase{"OriginalValuesStoredAfter",
                 [](const KQRow& s, Keep& k) {
                     k.row = std::make_unique<KQRow>(s);
                     const QStringList keys{S("other"), S("keys")};
                     // Two new keys replace the one that the source carried. They are stored
                     // beside the cells, so neither the texts nor the kinds may change.
                     k.row->SetOriginalValues(&keys);
                     return k.row.get();
                 },
                 kKinds, kKindTexts},
        KindCase{"OneCellWrittenAsText",
                 [](const KQRow& s, Keep& k) {
                     k.row = std::make_unique<KQRow>(s);
                     // SetCell without a kind writes a text. Cell 0 therefore turns from Null to
                     // Text, while cell 1 keeps its "[Null]", which was a text all along.
                     k.row->SetCell(S("typed"), 0);
                     return k.row.get();
                 },
                 {K::Text, K::Text, K::Bytes, K::Text, K::NotRead, K::Text},
                 {S("typed"), S("[Null]"), S("41"), S(""), S("..."), S("41")}},
        KindCase{"OneCellWrittenAsNullPastTheEnd",
                 [](const KQRow& s, Keep& k) {
                     k.row = std::make_unique<KQRow>(s);
                     // The row has six cells, so writing column 7 first creates column 6 as an
                     // empty text and then the NULL behind it: eight cells and eight kinds.
                     k.row->SetCell(S("[Null]"), 7, K::Null);
                     return k.row.get();
                 },
                 {K::Null, K::Text, K::Bytes, K::Text, K::NotRead, K::Text, K::Text, K::Null},
                 {S("[Null]"), S("[Null]"), S("41"), S(""), S("..."), S("41"), S(""), S("[Null]")}},
        KindCase{"EmptyCellsMarkedNull",
                 [](const KQRow& s, Keep& k) {
                     // This case leaves the source aside and starts from plain texts, since the
                     // source has no empty cell but the fourth and the aim is to see empty cells
                     // change both text and kind.
                     KQRow* r = StoreRow(k, {S(""), S("x"), S("")});
                     r->MarkNullCells();
                     return static_cast<const KQRow*>(r);
                 },
                 {K::Null, K::Text, K::Null},
                 {S("[Null]"), S("x"), S("[Null]")}},
        KindCase{"CellsReplacedByTexts",
                 [](const KQRow& s, Keep& k) {
                     k.row = std::make_unique<KQRow>(s);
                     const QStringList texts{S("a"), S("b")};
                     // SetCells replaces the whole row, so the kinds of the six old cells must not
                     // cling to the two new texts, the first of which stands where a NULL was.
                     k.row->SetCells(&texts);
                     return k.row.get();
                 },
                 {K::Text, K::Text},
                 {S("a"), S("b")}}),
    KQ_PARAM_NAME(KindCase, name));

TEST(RowStore, KindsBeyondTheCellsAndTextOnlyRows)
{
    KQRowStore store;
    // Kinds for fewer cells than the run holds: the rest are texts; kinds past the cells go.
    const std::vector<K> one{K::Bytes};
    ASSERT_EQ(store.AddEncodedRow(CellRunOf({S("00"), S("b")}), one, {}, 0, 0, 0), 1);
    EXPECT_EQ(KindsOf(*store.GetRow(0)), (std::vector<K>{K::Bytes, K::Text}));
    // Five kinds for a run of one cell: only the first is used, and the row does not grow to five
    // cells.
    const std::vector<K> many{K::Null, K::Null, K::Null, K::Null, K::Null};
    ASSERT_EQ(store.AddEncodedRow(CellRunOf({S("[Null]")}), many, {}, 0, 0, 0), 1);
    EXPECT_EQ(KindsOf(*store.GetRow(1)), (std::vector<K>{K::Null}));
    // A row of texts costs nothing for its kinds; a missing cell is a text.
    const std::vector<K> texts{K::Text, K::Text};
    ASSERT_EQ(store.AddEncodedRow(CellRunOf({S("a"), S("b")}), texts, {}, 0, 0, 0), 1);
    KQRowStore plain;
    const QStringList ab{S("a"), S("b")};
    plain.AddRow(&ab, 0, 0, 0);
    // Equal sizes mean that a row given explicit Text kinds takes no more room than one that was
    // never given kinds.
    EXPECT_EQ(store.GetRow(2)->GetBufferSize(), plain.GetRow(0)->GetBufferSize());
    EXPECT_EQ(store.GetRow(2)->GetCellKind(9), K::Text);
    // A NULL written back as a text leaves a row of texts.
    store.GetRow(1)->SetCell(S("x"), 0);
    EXPECT_EQ(store.GetRow(1)->GetCellKind(0), K::Text);
    // Three bytes are what a run of the single cell "x" takes: the count, the length and the
    // character. Anything more would mean that the kinds were still stored after the last NULL had
    // gone.
    EXPECT_EQ(store.GetRow(1)->GetBufferSize(), 3u);
}

// A SQLite storage class rides beside each cell's kind: kept by a copy of the row and by the
// other cells' changes, gone with a new value of its own cell, never read as another kind.
TEST(RowStore, StorageClassesBesideTheKinds)
{
    using C = KQStorageClass;
    KQRowStore store;
    // Kind and class are independent of each other: a cell may be Bytes by kind and Text by class.
    // The NULL and the last cell carry no class and must report None.
    const std::vector<K> kinds{KQCellKindWithClass(K::Text, C::Integer), K::Null,
                               KQCellKindWithClass(K::Bytes, C::Text),
                               KQCellKindWithClass(K::Text, C::Real), K::Text};
    ASSERT_EQ(store.AddEncodedRow(CellRunOf({S("7"), S("[Null]"), S("74"), S("1.0"), S("")}),
                                  kinds, {}, 0, 0, 0),
              1);
    const auto classes = [](const KQRow& r) {
        std::vector<C> out;
        for (int i = 0; i < r.GetCellCount(); ++i)
            out.push_back(r.GetCellClass(i));
        return out;
    };
    KQRow* row = store.GetRow(0);
    EXPECT_EQ(KindsOf(*row), (std::vector<K>{K::Text, K::Null, K::Bytes, K::Text, K::Text}));
    EXPECT_EQ(classes(*row), (std::vector<C>{C::Integer, C::None, C::Text, C::Real, C::None}));
    // The copy is taken before the row is changed and serves again at the end as a source that
    // still has the first classes.
    KQRow copy(*row);
    EXPECT_EQ(classes(copy), classes(*row));
    row->MarkNullCells(); // the empty last cell becomes NULL
    // A new value without a class drops the old one, so cell 0 goes from Integer to None. Cell 3
    // names its class again and keeps Real, and cell 2 is not written and keeps Text.
    row->SetCell(S("8"), 0);
    row->SetCell(S("2.5"), 3, K::Text, C::Real);
    EXPECT_EQ(KindsOf(*row), (std::vector<K>{K::Text, K::Null, K::Bytes, K::Text, K::Null}));
    EXPECT_EQ(classes(*row), (std::vector<C>{C::None, C::None, C::Text, C::Real, C::None}));
    EXPECT_EQ(row->GetCellClass(9), C::None);
    KQRow other;
    // CopyCells carries the classes into an empty row. Integer in cell 0 also shows that the
    // changes to row did not reach its copy.
    other.CopyCells(&copy);
    EXPECT_EQ(classes(other), (std::vector<C>{C::Integer, C::None, C::Text, C::Real, C::None}));
}

// --------------------------------------------------------------------------- row assignment

struct KeysCase
{
    const char* name;
    // Gives target (first made as a copy of row 0, or a row of the store holding row 0) the
    // source row.
    std::function<void(KQRow& target, KQRow& source)> give;
    // Chooses the target: row 0 inside the store, or a separate copy of it. CopyFrom treats the
    // two differently where original values are concerned.
    bool targetInStore;
    const char* expectedKey; // null: no original values
    // When false, row 1 gets no original values, and the target's own "k0" must then go instead of
    // staying behind with another row's cells.
    bool sourceHasKeys;
};

void PrintTo(const KeysCase& c, std::ostream* os)
{
    *os << c.name;
}

class RowKeys : public testing::TestWithParam<KeysCase>
{
};

// Row i holds the cells "i" and "vi" and the key "ki". The target always starts out with "k0", so
// a key found afterwards shows which row it came from.
TEST_P(RowKeys, ComeFromTheRowGivenUnlessTheTargetIsAGridRow)
{
    const KeysCase& c = GetParam();
    KQRowStore store;
    for (int i = 0; i < 2; ++i) {
        const QStringList cells{QString::number(i), S("v%1").arg(i)};
        store.AddRow(&cells, i, i ? KQ_MARK_DIFFERENT : 0, 0);
        const QStringList keys{S("k%1").arg(i)};
        if (i == 0 || c.sourceHasKeys)
            store.SetOriginalValues(&keys, i);
    }
    KQRow held(*store.GetRow(0));
    KQRow& target = c.targetInStore ? *store.GetRow(0) : held;
    c.give(target, *store.GetRow(1));
    // Cells, data and number come from row 1 in each case; only the original values depend on the
    // way and on the target.
    EXPECT_EQ(target.GetCell(1), S("v1"));
    EXPECT_EQ(target.GetData(), KQ_MARK_DIFFERENT);
    EXPECT_EQ(target.GetNumber(), 1);
    if (c.expectedKey) {
        EXPECT_EQ(target.GetOriginalCount(), 1);
        EXPECT_EQ(target.GetOriginalCell(0), S(c.expectedKey));
    } else {
        // Both the count and the null answer are checked, since an empty key would be a stored
        // value and not the same as none.
        EXPECT_EQ(target.GetOriginalCount(), 0);
        EXPECT_TRUE(target.GetOriginalCell(0).isNull());
    }
}

// Assignment brings the source's keys along, or their absence, even into a row of a store.
// CopyFrom does the same for a row of its own, but leaves the keys of a store's row alone.
INSTANTIATE_TEST_SUITE_P(
    Ways, RowKeys,
    testing::Values(KeysCase{"Assignment", [](KQRow& t, KQRow& s) { t = s; }, false, "k1", true},
                    KeysCase{"AssignmentOfARowWithoutKeys", [](KQRow& t, KQRow& s) { t = s; },
                             false, nullptr, false},
                    KeysCase{"MoveAssignmentFromAStoreRow",
                             [](KQRow& t, KQRow& s) { t = std::move(s); }, false, "k1", true},
                    KeysCase{"MoveAssignmentOfARowOfItsOwn",
                             [](KQRow& t, KQRow& s) {
                                 // Moves from a row outside a store, which can hand over its own
                                 // memory, whereas the case before moves from a row whose memory
                                 // belongs to the store.
                                 KQRow own(s);
                                 t = std::move(own);
                             },
                             false, "k1", true},
                    KeysCase{"CopyFromIntoARowOfItsOwn", [](KQRow& t, KQRow& s) { t.CopyFrom(&s); },
                             false, "k1", true},
                    KeysCase{"CopyFromOfARowWithoutKeysIntoARowOfItsOwn",
                             [](KQRow& t, KQRow& s) { t.CopyFrom(&s); }, false, nullptr, false},
                    KeysCase{"AssignmentIntoAStoreRow", [](KQRow& t, KQRow& s) { t = s; }, true,
                             "k1", true},
                    // A grid row given new cells still finds its database row by its own key.
                    KeysCase{"CopyFromIntoAStoreRowKeepsItsKeys",
                             [](KQRow& t, KQRow& s) { t.CopyFrom(&s); }, true, "k0", true}),
    KQ_PARAM_NAME(KeysCase, name));

// ---------------------------------------------------------------------------- longest cells

// The longest cell of each column the slow way.
int Longest(const KQRowStore& store, int column)
{
    // Looks at each row afresh and remembers nothing, so it can serve as the measure for
    // GetMaxCellLength. Rows without the column add 0, and so does a store without rows.
    int longest = 0;
    for (int r = 0; r < store.GetRowCount(); ++r)
        longest = std::max(longest, store.GetRow(r)->GetCellLength(column));
    return longest;
}

// Runs the steps in order on one store, each starting from what the earlier ones left, and after
// each compares the store's answer for six columns with a full count. The order matters, as
// several steps undo the maximum set just before.
TEST(RowStore, LongestCellsFollowEveryChange)
{
    KQRowStore store;
    KQRow* loose = nullptr; // a row of the store's arena that is not one of its rows
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"rows from texts",
         [&] {
             for (int i = 0; i < 20; ++i) {
                 // Column 0 takes the lengths 0 to 6 in turn, so several rows share the longest
                 // length and taking one of them away must not lower it.
                 const QStringList cells{QString(i % 7, QChar(u'a')), S("bb"), S("")};
                 store.AddRow(&cells, i, 0, 0);
             }
         }},
        {"a run whose cell has more bytes than characters",
         [&] {
             // Ten 'é' are 10 characters but 20 bytes in UTF-8, so lengths counted in two
             // different measures would disagree here. The run becomes row 20 and is the longest
             // in column 0 for now.
             const std::vector<K> kinds{K::Text, K::Null};
             store.AddEncodedRow(CellRunOf({QString(10, QChar(u'é')), S("[Null]")}), kinds, {}, 0,
                                 0, 0);
         }},
        {"a cell made longer", [&] { store.GetRow(3)->SetCell(QString(40, QChar(u'z')), 2); }},
        {"the longest cell made shorter", [&] { store.GetRow(3)->SetCell(S("s"), 2); }},
        {"empty cells marked NULL", [&] { store.GetRow(0)->MarkNullCells(); }},
        {"cells copied from a long row",
         [&] {
             KQRow own;
             const QStringList cells{QString(55, QChar(u'c')), S("x")};
             own.InitFromStrings(&cells, 0, 0, 0);
             store.GetRow(5)->CopyCells(&own);
         }},
        {"a short row assigned over the longest",
         [&] {
             KQRow own;
             // Assigning this one short cell takes away the 55 characters that led column 0, whose
             // maximum falls back to the 10 of row 20.
             const QStringList cells{S("q")};
             own.InitFromStrings(&cells, 0, 0, 0);
             *store.GetRow(5) = own;
         }},
        {"a row freed", [&] { store.GetRow(20)->Free(); }},
        {"a cell far past the end", [&] { store.GetRow(7)->SetCell(S("late"), 4); }},
        {"rows taken out", [&] { ASSERT_TRUE(store.RemoveRows(6, 3)); }},
        {"a batch appended",
         [&] {
             // The batch exists only within this step, so the store must take over the length 33
             // for column 1 along with the row.
             KQRowStore batch;
             const QStringList cells{S("b"), QString(33, QChar(u'w'))};
             batch.AddRow(&cells, 0, 0, 0);
             store.Append(std::move(batch));
         }},
        {"a row that is not one of the rows",
         [&] {
             const QStringList cells{S("x")};
             // NewRow makes a row in the store's arena without adding it to the rows. Its 99
             // characters must not count, although they are written through the same SetCell as
             // above.
             loose = store.NewRow(&cells, 0, 0, 0);
             loose->SetCell(QString(99, QChar(u'n')), 0);
         }},
        {"every row cleared", [&] { store.Clear(); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        // Column 5 never gets a cell and must stay at 0 throughout.
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(store.GetMaxCellLength(c), Longest(store, c)) << "column " << c;
    }
    // The store is empty after the last step, so there is no row 0 to take out. A negative first
    // row is refused even when the count is 0.
    EXPECT_FALSE(store.RemoveRows(0, 1));
    EXPECT_FALSE(store.RemoveRows(-1, 0));
}

// A range of rows to take out, given by its first row and its length. The length may be 0.
struct EraseCase
{
    const char* name;
    int first;
    int count;
};

class RowIndexErase : public ::testing::TestWithParam<EraseCase>
{
};

// The row index keeps its rows in chunks of KQRowIndex::KQ_CHUNK_ROWS: rows taken out anywhere,
// across chunks too, leave the others in order, and rows added after go behind them.
TEST_P(RowIndexErase, RowsTakenOutLeaveTheOthersInOrder)
{
    const EraseCase& c = GetParam();
    // Three full chunks and a fourth holding only 17 rows, so the cases can cut at the start,
    // inside, on a border and in the part-filled end.
    constexpr int kRows = 3 * static_cast<int>(KQRowIndex::KQ_CHUNK_ROWS) + 17;
    KQRowStore store;
    // One run serves for all the rows, since their text does not matter here. Each row is known by
    // its number, which equals its first position.
    std::string run;
    KQCellRun::Begin(run, 1);
    KQCellRun::Add(run, "x");
    for (int r = 0; r < kRows; ++r)
        ASSERT_EQ(store.AddEncodedRow(run, {}, r, 0, 0), 1);
    ASSERT_TRUE(store.RemoveRows(c.first, c.count));
    // The expected order is worked out without the index: the numbers from 0 up with the range
    // left out, then those of the rows added later.
    std::vector<int> expected;
    for (int r = 0; r < kRows; ++r)
        if (r < c.first || r >= c.first + c.count)
            expected.push_back(r);
    // Adding after the removal shows that the index finds its end again, whichever chunk the
    // removal left short or took away.
    for (int r = kRows; r < kRows + 40000; ++r) {
        ASSERT_EQ(store.AddEncodedRow(run, {}, r, 0, 0), 1);
        expected.push_back(r);
    }
    ASSERT_EQ(store.GetRowCount(), static_cast<int>(expected.size()));
    for (int r = 0; r < store.GetRowCount(); ++r)
        ASSERT_EQ(store.GetRow(r)->GetNumber(), expected[static_cast<std::size_t>(r)]) << r;
    // One past the last row must answer null, so no position left over from the removed rows can
    // still be reached.
    EXPECT_EQ(store.GetRow(store.GetRowCount()), nullptr);
}

constexpr int kChunk = static_cast<int>(KQRowIndex::KQ_CHUNK_ROWS);

// The ranges are placed by chunk: kChunk - 5 with 20 rows takes 5 from the first chunk and 15 from
// the second, and kChunk / 2 with two chunks' worth cuts the first and third and empties the
// second. "Nothing" shows that a count of 0 inside the rows succeeds.
INSTANTIATE_TEST_SUITE_P(
    RowStore, RowIndexErase,
    ::testing::Values(EraseCase{"First", 0, 1}, EraseCase{"WithinTheFirstChunk", 10, 100},
                      EraseCase{"AcrossAChunkBorder", kChunk - 5, 20},
                      EraseCase{"AWholeChunk", kChunk, kChunk},
                      EraseCase{"MoreThanAChunkAcrossTwoBorders", kChunk / 2, 2 * kChunk},
                      EraseCase{"TheTail", 3 * kChunk, 17}, EraseCase{"Nothing", 7, 0}),
    KQ_PARAM_NAME(EraseCase, name));

// A row starts without an image, which reads as -1. The row also has a state, checked after the
// image is set, so that neither value disturbs the other.
TEST(RowStore, RowImages)
{
    KQRowStore store;
    const QStringList cells{S("a")};
    store.AddRow(&cells, 0, 0, 0x2002);
    KQRow* r = store.GetRow(0);
    EXPECT_EQ(r->GetImage(), -1);
    EXPECT_TRUE(r->SetImage(13));
    // One above the limit and one below -1 are both refused, and the 13 set before stays.
    EXPECT_FALSE(r->SetImage(KQRow::KQ_MAX_IMAGE + 1));
    EXPECT_FALSE(r->SetImage(-2));
    EXPECT_EQ(r->GetImage(), 13);
    EXPECT_EQ(r->GetState(), 0x2002u);
    KQRow copy(*r);
    EXPECT_EQ(copy.GetImage(), 13);
    // The longer text makes the row need more room, and the image must still be there afterwards.
    r->SetCell(S("longer text"), 0);
    EXPECT_EQ(r->GetImage(), 13);
    EXPECT_TRUE(r->SetImage(KQRow::KQ_MAX_IMAGE));
    EXPECT_EQ(r->GetImage(), KQRow::KQ_MAX_IMAGE);
    // Setting -1 is allowed and brings the row back to having no image, even from the highest
    // number.
    EXPECT_TRUE(r->SetImage(-1));
    EXPECT_EQ(r->GetImage(), -1);
}

} // namespace
