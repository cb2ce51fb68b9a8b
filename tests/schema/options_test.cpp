#include "core/options/comparisonoptions.h"

#include <gtest/gtest.h>

namespace {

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
    KQComparisonOptions expected;   // built-in values, then what the defaults change
    expected.nPkgForeignKey = 0;
    expected.nDataIgnoreLeadingBlanks = 0;
    expected.nDataIgnoreTrailingBlanks = 0;
    expected.ForeignKeyFlags.nUpdateRule = 1;
    expected.ForeignKeyFlags.nDeleteRule = 1;
    EXPECT_TRUE(o == expected);
    EXPECT_EQ(o.nDataAutoSort, 1);
    EXPECT_EQ(o.nDataUseRowId, 1);
}

TEST(ComparisonOptions, IncludeBitsTradePlaces)
{
    KQComparisonOptions o;
    KQUnpackFieldMask(0x2, &o);   // bit 1 set, bit 2 clear
    EXPECT_EQ(o.nColShowDifferent, 0);
    EXPECT_EQ(o.nColShowIdentical, 1);
    KQUnpackDataMask(0x600, &o);  // bits 9 and 10
    EXPECT_EQ(o.nDataAutoSort, 1);
    EXPECT_EQ(o.nDataUseRowId, 1);
    EXPECT_EQ(o.nDataNullIsEmpty, 0);
}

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

TEST_P(MaskRoundTrip, EveryBitPatternSurvives)
{
    const MaskCase& c = GetParam();
    for (std::uint32_t m = 0; m <= 0xFFF; m += (c.validBits > 0xFFF ? 0x1000 : 1)) {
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

TEST(ComparisonOptions, ProfileKeepsOnlyBits20To24)
{
    KQComparisonOptions o;
    KQUnpackProfile(0xFFFFFFFF, &o);
    EXPECT_EQ(KQPackProfile(o), 0x1F00000u);
    KQUnpackProfile(KQ_DEFAULT_PROFILE, &o);
    EXPECT_EQ(KQPackProfile(o), KQ_DEFAULT_PROFILE);
}

TEST(ComparisonOptions, CurrentRecordIsACopy)
{
    KQComparisonOptions o;
    o.nColCaseSensitive = 1;
    KQSetCurrentComparisonOptions(o);
    KQComparisonOptions read = KQCurrentComparisonOptions();
    EXPECT_EQ(read.nColCaseSensitive, 1);
    read.nColCaseSensitive = 0;
    EXPECT_EQ(KQCurrentComparisonOptions().nColCaseSensitive, 1);
    KQSetCurrentComparisonOptions(KQComparisonOptions());
}

} // namespace
