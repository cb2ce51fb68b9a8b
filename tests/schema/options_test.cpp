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

#include "core/settings/idbfile.h"
#include "core/settings/settings.h"

#include <QFile>

namespace {

class StoredOptions : public testing::Test
{
protected:
    void SetUp() override { QFile::remove(KQGetAppIdbPath()); }
    void TearDown() override { QFile::remove(KQGetAppIdbPath()); }
    static QString section() { return QStringLiteral("ComparProperties"); }
};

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

    KQComparisonOptions expected;
    expected.nPkgForeignKey = 0;
    expected.nDataIgnoreLeadingBlanks = 0;
    expected.nDataIgnoreTrailingBlanks = 0;
    expected.ForeignKeyFlags.nUpdateRule = 1;
    expected.ForeignKeyFlags.nDeleteRule = 1;
    expected.szTrueText = QStringLiteral("1");
    expected.szFalseText = QStringLiteral("0");
    EXPECT_TRUE(o == expected);
}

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
    KQComparisonOptions back;
    KQLoadComparisonOptions(&back);
    EXPECT_EQ(back.chUnmappable, QLatin1Char('~'));
    EXPECT_EQ(back.szTrueText, QString(40, QLatin1Char('T')));   // longer texts stay whole
    EXPECT_TRUE(back == o);
}

} // namespace
