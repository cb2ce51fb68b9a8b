// A row store past its threshold: its rows live in a temporary file that nobody sees in the
// folder, read back exactly, and go with the store; a full disk is an error naming the folder.

#include "controls/rowstore.h"

#include "core/settings/settings.h"

#include "support/filesizelimit.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace {

constexpr std::size_t MB = std::size_t(1) << 20;

QString FreshFolder(const char* name)
{
    const QString folder = kqtest::ProcessTempDir() + QStringLiteral("/rowfile-") +
                           QString::fromLatin1(name);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

KQRowFileSettings Settings(std::size_t threshold, const QString& folder)
{
    KQRowFileSettings s;
    s.threshold = threshold;
    s.folder = folder;
    return s;
}

// The texts of row r: a short cell, one that grows with r, and every 500th row a cell too big
// for the arena's blocks (a mapping of its own).
QStringList RowTexts(int r)
{
    QStringList cells{QString::number(r), QString(r % 97, QChar(u'a' + r % 26)),
                      QStringLiteral("Zeile \u00e4\u00f6 %1").arg(r)};
    if (r % 500 == 0)
        cells.push_back(QString(300 * 1024 + r % 7, QChar(u'x')));
    return cells;
}

// The lines of this process's address map that are files of folder.
int MappingsOf(const QString& folder)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    int n = 0;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains(QFile::encodeName(folder)))
            ++n;
    return n;
}

// Open descriptors of this process on files of folder.
int DescriptorsOn(const QString& folder)
{
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget(fds.filePath(fd)).startsWith(folder))
            ++n;
    return n;
}

struct FillCase
{
    const char* name;
    std::size_t threshold;
    int rows;
    bool fileBacked;
};

class RowFileFill : public ::testing::TestWithParam<FillCase>
{
};

TEST_P(RowFileFill, RowsReadBackExactlyAndTheFileGoesWithTheStore)
{
    const FillCase& c = GetParam();
    const QString folder = FreshFolder(c.name);
    {
        KQRowStore store;
        store.SetFileSettings(Settings(c.threshold, folder));
        for (int r = 0; r < c.rows; ++r) {
            const QStringList cells = RowTexts(r);
            ASSERT_EQ(store.AddRow(&cells, r, KQ_MARK_DIFFERENT, 0), 1) << r;
        }
        EXPECT_EQ(store.IsFileBacked(), c.fileBacked);
        EXPECT_EQ(store.GetFileBytes() > 0, c.fileBacked);
        // Nothing is left in the folder to be found or to outlive a crash.
        EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

        // Every row, the last ones (in the file) and the first ones (in memory) alike.
        for (int r = 0; r < c.rows; ++r) {
            const KQRow* row = store.GetRow(r);
            ASSERT_NE(row, nullptr) << r;
            QStringList back;
            row->GetCells(&back);
            ASSERT_EQ(back, RowTexts(r)) << r;
            ASSERT_EQ(row->GetNumber(), r);
        }
        // A cell of a row in the file changes like any other, to a longer text too.
        const int last = c.rows - 1;
        ASSERT_EQ(store.GetRow(last)->SetCell(QString(5000, QChar(u'q')), 1), 1);
        EXPECT_EQ(store.GetRow(last)->GetCell(1), QString(5000, QChar(u'q')));
        EXPECT_EQ(store.GetRow(last)->GetCell(0), QString::number(last));

        // Moved into another store (a model takes its rows so) the rows stay and the file
        // keeps growing.
        KQRowStore moved(std::move(store));
        EXPECT_EQ(moved.IsFileBacked(), c.fileBacked);
        const QStringList more = RowTexts(c.rows);
        ASSERT_EQ(moved.AddRow(&more, c.rows, 0, 0), 1);
        EXPECT_EQ(moved.GetRow(c.rows)->GetCell(2), more[2]);
        EXPECT_EQ(moved.GetRow(0)->GetCell(2), RowTexts(0)[2]);

        moved.Clear();
        EXPECT_FALSE(moved.IsFileBacked());
        EXPECT_EQ(moved.GetFileBytes(), 0u);
        // Cleared, the store holds the file no more: its space is free at once.
        EXPECT_EQ(MappingsOf(folder), 0);
        EXPECT_EQ(DescriptorsOn(folder), 0);
        // And it fills again.
        const QStringList again = RowTexts(1);
        ASSERT_EQ(moved.AddRow(&again, 0, 0, 0), 1);
        EXPECT_EQ(moved.GetRow(0)->GetCell(2), again[2]);
    }
    EXPECT_EQ(MappingsOf(folder), 0);
    EXPECT_EQ(DescriptorsOn(folder), 0);
}

INSTANTIATE_TEST_SUITE_P(
    RowStore, RowFileFill,
    ::testing::Values(
        // Below the threshold the rows stay in memory as they always did.
        FillCase{"Small", 64 * MB, 3000, false},
        // Past it, new blocks and big cells come from the file.
        FillCase{"PastThreshold", 4 * MB, 20000, true},
        // A threshold of nothing puts even the first block in the file.
        FillCase{"FromTheFirstRow", 0, 1200, true}),
    KQ_PARAM_NAME(FillCase, name));

TEST(RowStore, AppendedFileBackedBatchKeepsItsRows)
{
    const QString folder = FreshFolder("append");
    KQRowStore target;
    target.SetFileSettings(Settings(0, folder));
    KQRowStore batch;
    batch.SetFileSettings(Settings(0, folder));
    for (int r = 0; r < 700; ++r) {
        const QStringList cells = RowTexts(r);
        ASSERT_EQ((r % 2 ? batch : target).AddRow(&cells, r, 0, 0), 1);
    }
    target.Append(std::move(batch));
    EXPECT_EQ(target.GetRowCount(), 700);
    EXPECT_EQ(batch.GetRowCount(), 0);
    for (int r = 0; r < 700; ++r) {
        QStringList back;
        target.GetRow(r)->GetCells(&back);
        const int from = r < 350 ? 2 * r : 2 * (r - 350) + 1;
        ASSERT_EQ(back, RowTexts(from)) << r;
    }
    target.Clear();
    EXPECT_EQ(MappingsOf(folder), 0);
    EXPECT_EQ(DescriptorsOn(folder), 0);
}

TEST(RowStore, AFolderThatCannotBeMadeIsAnErrorNamingIt)
{
    const QString base = FreshFolder("underfile");
    QFile plain(base + QStringLiteral("/plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString folder = base + QStringLiteral("/plain/rows");
    KQRowStore store;
    store.SetFileSettings(Settings(0, folder));
    const QStringList cells{QStringLiteral("a")};
    try {
        store.AddRow(&cells, 0, 0, 0);
        FAIL() << "no error for " << folder.toStdString();
    } catch (const KQRowFileError& e) {
        EXPECT_EQ(e.GetFolder(), folder);
        EXPECT_TRUE(e.GetText().contains(folder)) << e.GetText().toStdString();
    }
    EXPECT_EQ(store.GetRowCount(), 0);
    EXPECT_FALSE(store.IsFileBacked());
}

TEST(RowStore, AMissingFolderIsMadeForTheFile)
{
    const QString folder = FreshFolder("made") + QStringLiteral("/deeper/still");
    KQRowStore store;
    store.SetFileSettings(Settings(0, folder));
    const QStringList cells{QStringLiteral("a")};
    ASSERT_EQ(store.AddRow(&cells, 0, 0, 0), 1);
    EXPECT_TRUE(store.IsFileBacked());
    EXPECT_TRUE(QDir(folder).exists());
}

TEST(RowStore, AFullDiskEndsTheRowsWithAnErrorNamingTheFolderAndTheSpace)
{
    const QString folder = FreshFolder("full");
    // Exit codes of the child: 0 as expected, else the check that failed.
    const int answer = kqtest::RunWithFileSizeLimit(long(6 * MB), [&folder]() {
        KQRowStore store;
        store.SetFileSettings(Settings(0, folder));
        int added = 0;
        try {
            for (int r = 0; r < 1000000; ++r) {
                const QStringList cells = RowTexts(r);
                if (!store.AddRow(&cells, r, 0, 0))
                    return 2;
                ++added;
            }
            return 3; // never full
        } catch (const KQRowFileError& e) {
            if (e.GetFolder() != folder || !e.GetText().contains(folder))
                return 4;
            if (e.GetErrno() != EFBIG || e.GetNeeded() == 0)
                return 5;
            if (!e.GetText().contains(QStringLiteral("MB more are needed")))
                return 6;
        }
        // The rows kept before stay whole and readable; none is half there.
        if (store.GetRowCount() != added || added == 0)
            return 7;
        for (int r = 0; r < added; ++r) {
            QStringList back;
            store.GetRow(r)->GetCells(&back);
            if (back != RowTexts(r))
                return 8;
        }
        // The file never grew past what the limit let it have.
        if (store.GetFileBytes() > 6 * MB)
            return 9;
        store.Clear();
        return MappingsOf(folder) == 0 ? 0 : 10;
    });
    EXPECT_EQ(answer, 0);
}

struct SettingCase
{
    const char* name;
    int thresholdMb; // INT32_MIN: not stored
    const char* folder; // null: not stored
    std::size_t threshold;
    const char* expectedFolder;
};

class RowFileSettingsRead : public ::testing::TestWithParam<SettingCase>
{
};

TEST_P(RowFileSettingsRead, ThresholdAndFolderComeFromTheProgramSettings)
{
    const SettingCase& c = GetParam();
    const QString section = QStringLiteral("RowStore");
    ASSERT_TRUE(KQSetSettingInt(section, QStringLiteral("FileThresholdMB"),
                                c.thresholdMb == INT32_MIN ? 512 : c.thresholdMb));
    ASSERT_TRUE(KQSetSettingString(section, QStringLiteral("FileFolder"),
                                   QString::fromUtf8(c.folder ? c.folder : "")));
    const KQRowFileSettings s = KQRowFileSettings::Read();
    EXPECT_EQ(s.threshold, c.threshold);
    EXPECT_EQ(s.folder, QString::fromUtf8(c.expectedFolder));
}

INSTANTIATE_TEST_SUITE_P(
    RowStore, RowFileSettingsRead,
    ::testing::Values(SettingCase{"Default", INT32_MIN, nullptr, 512 * MB, ""},
                      SettingCase{"Zero", 0, nullptr, 0, ""},
                      SettingCase{"Large", 65536, nullptr, std::size_t(65536) * MB, ""},
                      SettingCase{"Negative", -3, nullptr, 512 * MB, ""},
                      SettingCase{"Folder", 100, "  /data/rows ", 100 * MB, "/data/rows"}),
    KQ_PARAM_NAME(SettingCase, name));

} // namespace
