/*
 * Ties three forms of the comparison options together: the bit masks, the KQComparisonOptions
 * record they unpack into, and the rows of the application settings file. The first tests unpack
 * and pack masks in memory; the StoredOptions tests load and store through the file; the rest
 * cover the tab table, which links each mask to a caption, a settings key, a default and row
 * labels. The default values are stated in several places here, as constants, stored numbers and
 * tab entries, so changing a default means changing them together. The current options record and
 * the settings file outlive a single test, so tests that touch them put them back.
 */
#include "core/options/comparisonoptions.h"

#include <gtest/gtest.h>

namespace {

// The record the default masks give: the built-in values, then what the defaults change.
KQComparisonOptions DefaultsUnpacked()
{
    // Lists only where the masks and the constructor disagree. The profile 0x1700000 has bits 20,
    // 21, 22 and 24 set and bit 23 clear, hence nPkgForeignKey 0. The foreign key mask 2046 has
    // bits 1 to 10 set, hence both rule flags 1.
    KQComparisonOptions expected;
    expected.nPkgForeignKey = 0;
    expected.nDataIgnoreLeadingBlanks = 0;
    expected.nDataIgnoreTrailingBlanks = 0;
    expected.ForeignKeyFlags.nUpdateRule = 1;
    expected.ForeignKeyFlags.nDeleteRule = 1;
    return expected;
}

// Unpacks the eight default masks into one record and compares it whole, so a function that wrote
// into another kind's fields with a different value would show up here too.
TEST(ComparisonOptions, DefaultMasksUnpackAsDocumented)
{
    KQComparisonOptions o;
    KQUnpackFieldMask(KQ_DEFAULT_FIELD_MASK, &o);
    KQUnpackStructureMask(KQ_DEFAULT_STRUCTURE_MASK, &o);
    KQUnpackPrimaryKeyMask(KQ_DEFAULT_PRIMARY_KEY_MASK, &o);
    KQUnpackIndexMask(KQ_DEFAULT_INDEX_MASK, &o);
    KQUnpackForeignKeyMask(KQ_DEFAULT_FOREIGN_KEY_MASK, &o);
    KQUnpackDataMask(KQ_DEFAULT_DATA_MASK, &o);
    KQUnpackProcedureMask(KQ_DEFAULT_PROCEDURE_MASK, &o);
    KQUnpackProfile(KQ_DEFAULT_PROFILE, &o);
    const KQComparisonOptions expected = DefaultsUnpacked();
    EXPECT_TRUE(o == expected);
    EXPECT_EQ(o.nDataAutoSort, 1);
    EXPECT_EQ(o.nDataUseRowId, 1);
}

// Mask 0x2 sets bit 1 alone, and the result is identical rows shown and different rows hidden.
// Swapping the two bits would turn a stored report setting into its opposite.
TEST(ComparisonOptions, IncludeBitsTradePlaces)
{
    KQComparisonOptions o;
    KQUnpackFieldMask(0x2, &o);   // bit 1 set, bit 2 clear
    EXPECT_EQ(o.nColShowDifferent, 0);
    EXPECT_EQ(o.nColShowIdentical, 1);
    // 0x600 is 512 + 1024. Bit 8 is clear, so nDataNullIsEmpty ends at 0.
    KQUnpackDataMask(0x600, &o);  // bits 9 and 10
    EXPECT_EQ(o.nDataAutoSort, 1);
    EXPECT_EQ(o.nDataUseRowId, 1);
    EXPECT_EQ(o.nDataNullIsEmpty, 0);
}

// validBits are the bits that this kind of mask defines; packing must return those and no others.
struct MaskCase
{
    const char* name;
    void (*unpack)(std::uint32_t, KQComparisonOptions*);
    std::uint32_t (*pack)(const KQComparisonOptions&);
    std::uint32_t validBits;
};

class MaskRoundTrip : public testing::TestWithParam<MaskCase>
{
};

// Unpacks and packs each value from 0 to 0xFFF. The kinds listed use at most 11 bits, so bit 11 is
// a stray for each of them and must vanish: 0xFFF comes back as 0x3F for the primary key mask and
// as 0x7FF for the field mask.
TEST_P(MaskRoundTrip, EveryBitPatternSurvives)
{
    const MaskCase& c = GetParam();
    // The step is 1 for the masks listed. A kind with bits above 0xFFF would take the step 0x1000
    // and test only the value 0.
    for (std::uint32_t m = 0; m <= 0xFFF; m += (c.validBits > 0xFFF ? 0x1000 : 1)) {
        // A new record for each pattern keeps a bit that unpacking failed to write from being
        // filled by the pattern before.
        KQComparisonOptions o;
        c.unpack(m, &o);
        EXPECT_EQ(c.pack(o), m & c.validBits) << c.name << " mask " << m;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Masks, MaskRoundTrip,
    testing::Values(MaskCase{"Field", KQUnpackFieldMask, KQPackFieldMask, 0x7FF},
                    MaskCase{"Structure", KQUnpackStructureMask, KQPackStructureMask, 0x7FF},
                    MaskCase{"PrimaryKey", KQUnpackPrimaryKeyMask, KQPackPrimaryKeyMask, 0x3F},
                    MaskCase{"Index", KQUnpackIndexMask, KQPackIndexMask, 0x1FF},
                    MaskCase{"ForeignKey", KQUnpackForeignKeyMask, KQPackForeignKeyMask, 0x7FF},
                    MaskCase{"Data", KQUnpackDataMask, KQPackDataMask, 0x7FF},
                    MaskCase{"Procedure", KQUnpackProcedureMask, KQPackProcedureMask, 0x3}),
    [](const testing::TestParamInfo<MaskCase>& tpi) { return std::string(tpi.param.name); });

// The five profile bits 20 to 24 add up to 0x1F00000; the other 27 bits are dropped.
TEST(ComparisonOptions, ProfileKeepsOnlyBits20To24)
{
    KQComparisonOptions o;
    KQUnpackProfile(0xFFFFFFFF, &o);
    EXPECT_EQ(KQPackProfile(o), 0x1F00000u);
    // The same record is used again with its five flags set, so getting the default back also
    // shows that unpacking clears bit 23 rather than only setting bits.
    KQUnpackProfile(KQ_DEFAULT_PROFILE, &o);
    EXPECT_EQ(KQPackProfile(o), KQ_DEFAULT_PROFILE);
}

// Changing the record that was read must not reach the shared one; only
// KQSetCurrentComparisonOptions may do that.
TEST(ComparisonOptions, CurrentRecordIsACopy)
{
    KQComparisonOptions o;
    o.nColCaseSensitive = 1;
    KQSetCurrentComparisonOptions(o);
    KQComparisonOptions read = KQCurrentComparisonOptions();
    EXPECT_EQ(read.nColCaseSensitive, 1);
    read.nColCaseSensitive = 0;
    EXPECT_EQ(KQCurrentComparisonOptions().nColCaseSensitive, 1);
    // The current record is shared by the whole test program, so it goes back to the built-in
    // values for the tests that follow.
    KQSetCurrentComparisonOptions(KQComparisonOptions());
}

} // namespace

#include "core/settings/idbfile.h"
#include "core/settings/settings.h"

#include <QFile>

namespace {

// Removes the application settings file before and after each test. The removal before makes a
// fresh database certain even if an earlier test left a file; the one after keeps these values
// from other tests.
class StoredOptions : public testing::Test
{
protected:
    void SetUp() override { QFile::remove(KQGetAppIdbPath()); }
    void TearDown() override { QFile::remove(KQGetAppIdbPath()); }
    // The section name is part of the stored key, so its spelling has to stay exactly as it is.
    static QString section() { return QStringLiteral("ComparProperties"); }
};

// Loading from a file that does not exist yet also writes the defaults: ten numbers and two texts.
// The reads below pass 0 as the last argument, so they store nothing themselves and see only what
// the load wrote.
TEST_F(StoredOptions, FreshDatabaseGetsTheTwelveDefaults)
{
    KQComparisonOptions o;
    KQLoadComparisonOptions(&o);
    const struct
    {
        const char* name;
        int value;
    } ints[] = {{"Properties Profile", 0x1700000},    {"Compare Foreign Key Mask", 2046},
                {"Compare Field Mask", 2046},          {"Compare Table Structure Mask", 2046},
                {"Compare Primary Key Mask", 62},      {"Compare Index Mask", 510},
                {"Compare Store Procedure Mask", 2},   {"Compare Data Mask", 1550},
                {"Save report to XML", 0},             {"Transaction Mode Enable", 1}};
    // The fallback -12345 is none of the expected values, so a missing row cannot pass for a
    // stored one.
    for (const auto& i : ints)
        EXPECT_EQ(KQGetSettingInt(section(), QString::fromLatin1(i.name), -12345, 0), i.value)
            << i.name;
    EXPECT_EQ(KQGetSettingString(section(), QStringLiteral("Recognizing not boolean 'TRUE'"),
                                 QStringLiteral("missing"), 0),
              QStringLiteral("1"));
    EXPECT_EQ(KQGetSettingString(section(), QStringLiteral("Recognizing not boolean 'FALSE'"),
                                 QStringLiteral("missing"), 0),
              QStringLiteral("0"));
    // "Unmappable char" is read, not written.
    EXPECT_EQ(KQGetSettingString(section(), QStringLiteral("Unmappable char"),
                                 QStringLiteral("missing"), 0),
              QStringLiteral("missing"));

    // The loaded record is the unpacked defaults plus the two texts, which come from their own
    // rows and not from a mask.
    KQComparisonOptions expected = DefaultsUnpacked();
    expected.szTrueText = QStringLiteral("1");
    expected.szFalseText = QStringLiteral("0");
    EXPECT_TRUE(o == expected);
}

// Changes a character, a text, two mask bits and a plain number, so each way of storing an option
// is used at least once.
TEST_F(StoredOptions, StoredValuesComeBack)
{
    KQComparisonOptions o;
    KQLoadComparisonOptions(&o);
    o.chUnmappable = QLatin1Char('~');
    o.szTrueText = QString(40, QLatin1Char('T'));
    o.nColCaseSensitive = 1;
    o.nDataNullIsEmpty = 1;
    o.nSaveReportToXml = 1;
    ASSERT_TRUE(KQStoreComparisonOptions(o));
    // Loading goes into a new record with built-in values, so the changed values can only have
    // come from the file.
    KQComparisonOptions back;
    KQLoadComparisonOptions(&back);
    EXPECT_EQ(back.chUnmappable, QLatin1Char('~'));
    EXPECT_EQ(back.szTrueText, QString(40, QLatin1Char('T')));   // longer texts stay whole
    EXPECT_TRUE(back == o);
}

} // namespace

// ---- The masks as the options dialog shows them

namespace {

// The position in this table is the mask's index in KQComparisonMasks. The row counts agree with
// the mask widths: 11 rows for 0x7FF, 9 for 0x1FF, 6 for 0x3F, 2 for 0x3, and 5 for profile bits
// 20 to 24. The profile default 24117248 is 0x1700000 in decimal.
TEST(ComparisonMaskTabs, TabsInOrderWithTheirKeysDefaultsAndRows)
{
    const struct
    {
        const char* caption;
        const char* key;
        std::uint32_t defaultMask;
        int rows;
        const char* lastRow;
    } expected[] = {
        {"Columns Comparison", "Compare Field Mask", 2046, 11,
         "Compare tables/views columns's default value"},
        {"Structures Comparison", "Compare Table Structure Mask", 2046, 11,
         "Compare tables/views columns's default value"},
        {"Primary Keys Comparison", "Compare Primary Key Mask", 62, 6,
         "Compare primary key column name"},
        {"Indexes Comparison", "Compare Index Mask", 510, 9, "Compare index sort type"},
        {"Foreign Keys Comparison", "Compare Foreign Key Mask", 2046, 11,
         "Compare delete rule of Foreign Keys"},
        {"Data Comparison", "Compare Data Mask", 1550, 11, "Use ROWID for row identification"},
        {"Store Procedures Comparison", "Compare Store Procedure Mask", 2, 2,
         "Compare store procedure's body"},
        {"Packages Comparison", "Properties Profile", 24117248, 5, "Compare tables/views data"},
    };
    const auto tabs = KQComparisonMaskTabs();
    const KQComparisonMasks defaults = KQDefaultComparisonMasks();
    for (int t = 0; t < KQ_MASK_COUNT; ++t) {
        SCOPED_TRACE(expected[t].caption);
        EXPECT_STREQ(tabs[t].caption, expected[t].caption);
        EXPECT_STREQ(tabs[t].settingKey, expected[t].key);
        EXPECT_EQ(tabs[t].defaultMask, expected[t].defaultMask);
        EXPECT_EQ(defaults[t], expected[t].defaultMask);
        // Must stop the test on a mismatch, since back() on an empty label list is undefined.
        ASSERT_EQ(static_cast<int>(tabs[t].labels.size()), expected[t].rows);
        EXPECT_STREQ(tabs[t].labels.back(), expected[t].lastRow);
    }
    // Rows 0 to 3 of every kind with them, and the two single ones.
    EXPECT_STREQ(tabs[KQ_MASK_INDEX].labels[0], "Case sensitivity comparison");
    // Row 1 is identical and row 2 is different, the same order as bits 1 and 2 of the mask.
    EXPECT_STREQ(tabs[KQ_MASK_INDEX].labels[1], "Include identical rows into comparison report");
    EXPECT_STREQ(tabs[KQ_MASK_INDEX].labels[2], "Include different rows into comparison report");
    EXPECT_STREQ(tabs[KQ_MASK_DATA].labels[8],
                 "Ignore distinctions of the [Null] and EMPTY values during comparison");
    EXPECT_STREQ(tabs[KQ_MASK_PROFILE].labels[0], "Compare tables/views structures");
}

// A row's bit is 1 shifted by the row number, except on the profile tab, where it is shifted by 20
// more: row 4 there gives bit 24. A row past the tab's last one, a negative row or an unknown tab
// gives 0, which sets nothing when combined into a mask.
TEST(ComparisonMaskTabs, RowBits)
{
    const struct
    {
        int tab;
        int row;
        std::uint32_t bit;
    } cases[] = {
        {KQ_MASK_FIELD, 0, 1u},         {KQ_MASK_FIELD, 10, 1u << 10},
        {KQ_MASK_FIELD, 11, 0},         {KQ_MASK_PRIMARY_KEY, 6, 0},
        {KQ_MASK_PROCEDURE, 1, 2u},     {KQ_MASK_PROFILE, 0, 1u << 20},
        {KQ_MASK_PROFILE, 4, 1u << 24}, {KQ_MASK_PROFILE, 5, 0},
        {KQ_MASK_DATA, -1, 0},          {-1, 0, 0},
        {KQ_MASK_COUNT, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KQComparisonMaskRowBit(c.tab, c.row), c.bit) << c.tab << "/" << c.row;
}

// Reading a tab rebuilds its mask from the row states alone. For the field and structure tabs,
// bits 4 and up are then copied into the other of the two, since both describe the same column
// properties, while bits 0 to 3 of the other mask stay its own.
TEST(ComparisonMaskTabs, ReadingRowsRebuildsTheMaskAndMirrorsColumnProperties)
{
    const bool none[11] = {};
    bool caseOnly[11] = {};
    caseOnly[0] = true;
    bool scale[11] = {};
    // Row 8 gives bit 8, 0x100. Read on the columns tab with a structure mask of 0x0E, it leaves
    // the field mask at 0x100 and the structure mask at 0x10E.
    scale[8] = true;
    const bool all[11] = {true, true, true, true, true, true, true, true, true, true, true};
    const bool allFive[5] = {true, true, true, true, true};
    const struct
    {
        const char* name;
        int tab;
        // A span only refers to the arrays above, so they must outlive the case table. It also
        // carries its own length, which is why five states can be given to the two-row procedure
        // tab, with 3 as the result.
        std::span<const bool> rows;
        KQComparisonMasks before;
        KQComparisonMasks after;
    } cases[] = {
        // Case sensitivity stays on its own tab.
        {"columns case",
         KQ_MASK_FIELD,
         all,
         KQDefaultComparisonMasks(),
         {2047, 2046, 62, 510, 2046, 1550, 2, 0x1700000}},
        // Bits 4 up go across; bits 1 to 3 of the other mask stay.
        {"columns scale",
         KQ_MASK_FIELD,
         scale,
         {0, 0x0E, 0, 0, 0, 0, 0, 0},
         {1u << 8, 0x0E | 1u << 8, 0, 0, 0, 0, 0, 0}},
        {"structures scale",
         KQ_MASK_STRUCTURE,
         scale,
         {0x0F, 0x7FF, 0, 0, 0, 0, 0, 0},
         {0x0F | 1u << 8, 1u << 8, 0, 0, 0, 0, 0, 0}},
        {"structures none",
         KQ_MASK_STRUCTURE,
         none,
         {2046, 2046, 0, 0, 0, 0, 0, 0},
         {0x0E, 0, 0, 0, 0, 0, 0, 0}},
        // A stored mask's bits beyond the rows go.
        {"index extra bits",
         KQ_MASK_INDEX,
         caseOnly,
         {0, 0, 0, 0xFFFFFFFF, 0, 0, 0, 0},
         {0, 0, 0, 1, 0, 0, 0, 0}},
        // The profile keeps bits 20 to 24 only.
        {"profile",
         KQ_MASK_PROFILE,
         allFive,
         {0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFF},
         {0, 0, 0, 0, 0, 0, 0, 0x1F00000}},
        // More states than rows: the rest are ignored.
        {"procedures", KQ_MASK_PROCEDURE, allFive, {}, {0, 0, 0, 0, 0, 0, 3, 0}},
        {"tab outside", 8, allFive, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        // Works on a copy, as the case table is const and the call changes the masks in place.
        KQComparisonMasks masks = c.before;
        KQReadComparisonMaskRows(c.tab, c.rows, &masks);
        EXPECT_EQ(masks, c.after) << c.name;
    }
    KQReadComparisonMaskRows(KQ_MASK_FIELD, caseOnly, nullptr); // nothing happens
}

TEST(ComparisonMaskTabs, UnpackingTheEightMasks)
{
    KQComparisonOptions o;
    KQUnpackComparisonMasks(KQDefaultComparisonMasks(), &o);
    EXPECT_TRUE(o == DefaultsUnpacked());

    // The other masks are zero and the record still holds the defaults. nColName must therefore
    // drop to 0, which shows that unpacking overwrites old flags and does not add to them.
    KQComparisonMasks masks{};
    masks[KQ_MASK_STRUCTURE] = 0x2; // identical only
    // Bit 23 alone turns on nPkgForeignKey; bit 20 is clear, so nPkgStructure is 0.
    masks[KQ_MASK_PROFILE] = 1u << 23;
    KQUnpackComparisonMasks(masks, &o);
    EXPECT_EQ(o.nStructShowIdentical, 1);
    EXPECT_EQ(o.nStructShowDifferent, 0);
    EXPECT_EQ(o.nColName, 0);
    EXPECT_EQ(o.nPkgForeignKey, 1);
    EXPECT_EQ(o.nPkgStructure, 0);
    KQUnpackComparisonMasks(masks, nullptr); // nothing happens
}

// Bits from firstBit up come from the source and the lower ones stay with the target. From bit 4,
// source 0x1 and target 0x7FE give 0x00E: the source's bit 0 is not copied, and its clear bits 4
// to 10 clear those of the target. First bits 32 and -1 leave the target alone; as shift counts
// for a 32-bit value they would be undefined in C++.
TEST(CopyMaskBits, Cases)
{
    const struct
    {
        const char* name;
        std::uint32_t source;
        std::uint32_t target;
        int firstBit;
        std::uint32_t result;
    } cases[] = {
        {"from bit 0 copies all", 0xA5A5A5A5, 0x12345678, 0, 0xA5A5A5A5},
        {"from bit 4 keeps the low four", 0x000007F0, 0x0000000F, 4, 0x000007FF},
        {"from bit 4 clears", 0x00000001, 0x000007FE, 4, 0x0000000E},
        {"from bit 31 only the top bit", 0x80000000, 0x7FFFFFFF, 31, 0xFFFFFFFF},
        {"top bit cleared", 0x00000000, 0x80000001, 31, 0x00000001},
        {"source with bit 31 from bit 4", 0x80000100, 0x0000000F, 4, 0x8000010F},
        {"first bit 32 does nothing", 0xFFFFFFFF, 0, 32, 0},
        {"first bit -1 does nothing", 0xFFFFFFFF, 0, -1, 0},
        {"equal masks stay", 0x1234, 0x1234, 4, 0x1234},
    };
    for (const auto& c : cases) {
        std::uint32_t target = c.target;
        KQCopyMaskBits(&c.source, &target, c.firstBit);
        EXPECT_EQ(target, c.result) << c.name;
    }
    // A null on either side makes the call do nothing, so the 5 survives both calls.
    std::uint32_t target = 5;
    const std::uint32_t source = 0xF0;
    KQCopyMaskBits(nullptr, &target, 0);
    KQCopyMaskBits(&source, nullptr, 0);
    EXPECT_EQ(target, 5u);
}

} // namespace
