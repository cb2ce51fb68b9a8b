// The export options' flags word: normalising, the check marks it gives the menus, the flags the
// checks give back, and the stored setting read, normalised and written back.

#include "core/documents/workspace.h"
#include "core/settings/settings.h"
#include "core/settings/storecontext.h"
#include "navigator/data/exportflags.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

QList<int> Sorted(const QSet<int>& set)
{
    QList<int> list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

TEST(ExportFlags, NormaliseKeepsOneQualifierAndOneDelimiter)
{
    const struct
    {
        int stored;
        int normalised;
    } cases[] = {
        {67, 67},          // titles, double quote, comma
        {0x63, 0x63},      // space is a delimiter of its own (both bits)
        {0x33, 0x43},      // tab and semicolon together: comma
        {0, 0x42},         // nothing: double quote and comma, no titles
        {0x7F, 0x43},      // every bit: titles kept, the defaults for the rest
        {0x06, 0x42},      // two qualifiers: double quote
        {0x0C, 0x42},      // apostrophe and none: double quote
        {0x08 | 0x10, 0x18},
        {0x04 | 0x20 | 0x01, 0x25},
        {0x100 | 0x44, 0x44}, // bits outside the word are dropped
    };
    for (const auto& c : cases)
        EXPECT_EQ(KQNormalizeExportFlags(c.stored), c.normalised) << "stored " << c.stored;
}

TEST(ExportFlags, ChecksOfTheFlagsAndFlagsOfTheChecks)
{
    const struct
    {
        int flags;
        QList<int> checked;
    } cases[] = {
        {67, {6201, 6202, 6207}},
        {0x63, {6201, 6202, 6208}},
        {0x14, {6203, 6205}},
        {0x28, {6204, 6206}},
        {0x49, {6201, 6204, 6207}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sorted(KQExportMenuChecks(c.flags)), c.checked) << "flags " << c.flags;
        QSet<int> checked(c.checked.begin(), c.checked.end());
        EXPECT_EQ(KQExportFlagsFromChecks(&checked), c.flags) << "flags " << c.flags;
        EXPECT_EQ(Sorted(checked), c.checked);
    }
}

TEST(ExportFlags, GroupWithoutACheckGetsItsDefaultBack)
{
    const struct
    {
        QList<int> checked;
        int flags;
        QList<int> after;
    } cases[] = {
        {{}, 0x42, {6202, 6207}},
        {{6201}, 0x43, {6201, 6202, 6207}},
        {{6204}, 0x48, {6204, 6207}},
        {{6206}, 0x22, {6202, 6206}},
        // Two checked in a group (not reachable through the menus): the first one counts.
        {{6203, 6204, 6205, 6208}, 0x14, {6203, 6204, 6205, 6208}},
    };
    for (const auto& c : cases) {
        QSet<int> checked(c.checked.begin(), c.checked.end());
        EXPECT_EQ(KQExportFlagsFromChecks(&checked), c.flags);
        EXPECT_EQ(Sorted(checked), c.after);
    }
}

TEST(ExportFlags, ChosenItemIsTheOnlyOneOfItsGroup)
{
    const struct
    {
        int command;
        QList<int> before;
        bool handled;
        QList<int> after;
    } cases[] = {
        {6208, {6201, 6202, 6207, 6208}, true, {6201, 6202, 6208}},
        {6204, {6202, 6204, 6205}, true, {6204, 6205}},
        {6203, {6203, 6206}, true, {6203, 6206}},
        {6205, {}, true, {6205}},
        {6201, {6202, 6207}, false, {6202, 6207}}, // toggles itself
        {6300, {6202, 6207}, false, {6202, 6207}},
    };
    for (const auto& c : cases) {
        QSet<int> checked(c.before.begin(), c.before.end());
        EXPECT_EQ(KQChooseExportItem(c.command, &checked), c.handled) << c.command;
        EXPECT_EQ(Sorted(checked), c.after) << c.command;
    }
}

TEST(ExportFlags, StoredSettingIsNormalisedAndWrittenBack)
{
    QTemporaryDir dir(kqtest::ProcessTempDir() + QStringLiteral("/exportflags-XXXXXX"));
    KQStoreContext context;
    context.productTitle = QStringLiteral("VYM: Tidewell 4.0");
    context.productVersion = QStringLiteral("4.0");
    context.appSettingsFolder = dir.path() + QStringLiteral("/");
    KQStoreContextScope scope(context);
    const QString section = QStringLiteral("ComparProperties");
    const QString name = QStringLiteral("Save As Profile");

    // Missing: the default, stored.
    EXPECT_EQ(KQReadExportFlagsSetting(), 67);
    EXPECT_EQ(KQGetSettingInt(section, name, -1, 0), 67);
    const struct
    {
        int stored;
        int read;
    } cases[] = {{0x63, 0x63}, {0x33, 0x43}, {0, 0x42}, {0x7F, 0x43}, {0x18, 0x18}};
    for (const auto& c : cases) {
        ASSERT_TRUE(KQSetSettingInt(section, name, c.stored));
        EXPECT_EQ(KQReadExportFlagsSetting(), c.read) << "stored " << c.stored;
        EXPECT_EQ(KQGetSettingInt(section, name, -1, 0), c.read) << "stored " << c.stored;
    }
    ASSERT_TRUE(KQWriteExportFlagsSetting(0x33));
    EXPECT_EQ(KQGetSettingInt(section, name, -1, 0), 0x43);
}

} // namespace
