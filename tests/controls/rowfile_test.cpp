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
#include <fstream>
#include <string>
#include <vector>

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

// This process's resident memory.
std::size_t ResidentBytes()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoull(line.substr(6)) * 1024;
    return 0;
}

// The encoded cells of row r as a reader makes them: short cells, and in every 700th row one
// too big for the arena's blocks.
std::string RunOf(int r)
{
    std::string run;
    const bool big = r % 700 == 350;
    KQCellRun::Begin(run, big ? 3 : 2);
    const std::string number = std::to_string(r);
    KQCellRun::Add(run, number);
    KQCellRun::Add(run, std::string(static_cast<std::size_t>(r % 61), char('a' + r % 26)));
    if (big)
        KQCellRun::Add(run, std::string(300 * 1024, 'z'));
    return run;
}

// What a row of RunOf(r) must read back as, with the kinds, keys, image and state given.
void ExpectRow(const KQRow* row, int r)
{
    ASSERT_NE(row, nullptr) << r;
    ASSERT_EQ(row->GetNumber(), r);
    ASSERT_EQ(row->GetCell(0), QString::number(r));
    std::string_view cell;
    ASSERT_TRUE(row->GetCellBytes(1, &cell));
    ASSERT_EQ(cell, std::string(static_cast<std::size_t>(r % 61), char('a' + r % 26))) << r;
    ASSERT_EQ(row->GetCellCount(), r % 700 == 350 ? 3 : 2) << r;
    if (r % 700 == 350) {
        ASSERT_EQ(row->GetCellLength(2), 300 * 1024);
    }
    ASSERT_EQ(row->GetCellKind(0), r % 3 ? KQRowCellKind::Text : KQRowCellKind::Null);
    ASSERT_EQ(row->GetOriginalCell(0), QStringLiteral("k%1").arg(r));
    ASSERT_EQ(row->GetData(), KQRowMark(r % 5));
}

void AddRunRow(KQRowStore& store, int r)
{
    static const std::vector<KQRowCellKind> nullFirst{KQRowCellKind::Null};
    std::string keys;
    KQCellRun::Begin(keys, 1);
    KQCellRun::Add(keys, "k" + std::to_string(r));
    ASSERT_EQ(store.AddEncodedRow(RunOf(r), r % 3 ? std::span<const KQRowCellKind>() : nullFirst,
                                  keys, r, KQRowMark(r % 5), 0),
              1);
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

struct LeaveCase
{
    const char* name;
    int rows;
    std::size_t cellBytes;
};

class RowsInTheFile : public ::testing::TestWithParam<LeaveCase>
{
};

// Rows in the file leave memory: the blocks once full, the row index's chunks (eight bytes a
// row: 8 MB for the million small rows) and cells too big for a block (36 MB of them here), so
// that what stays resident does not grow with the rows.
TEST_P(RowsInTheFile, LeaveMemory)
{
    const LeaveCase& c = GetParam();
    const QString folder = FreshFolder(c.name);
    std::string run;
    KQCellRun::Begin(run, 1);
    KQCellRun::Add(run, std::string(c.cellBytes, 'r'));
    KQRowStore store;
    store.SetFileSettings(Settings(0, folder));
    ASSERT_EQ(store.AddEncodedRow(run, {}, 0, 0, 0), 1);
    const std::size_t before = ResidentBytes();
    for (int r = 1; r < c.rows; ++r)
        ASSERT_EQ(store.AddEncodedRow(run, {}, r, 0, 0), 1);
    const std::size_t grown = ResidentBytes() - std::min(before, ResidentBytes());
    // Under the address sanitizer every byte written has a shadow byte for eight in memory of
    // its own, whether the row stays or goes; rows kept in memory would add all of theirs.
#if defined(__SANITIZE_ADDRESS__)
    const std::size_t shadow = static_cast<std::size_t>(store.GetFileBytes() / 8);
#else
    const std::size_t shadow = 0;
#endif
    EXPECT_LT(grown, 4 * MB + shadow) << "resident memory grew by " << grown << " bytes";
    EXPECT_GT(store.GetFileBytes(),
              std::uint64_t(c.rows) * (sizeof(KQRow) + sizeof(KQRow*) + c.cellBytes));
    // Every row is found at its place, also across the index's chunks, and a row whose block
    // is in the file already changes in place.
    for (const int r : {0, 1, 32767, 32768, 32769, 65536, 500000, c.rows - 1}) {
        if (r >= c.rows)
            continue;
        ASSERT_EQ(store.GetRow(r)->GetNumber(), r) << r;
        ASSERT_EQ(store.GetRow(r)->GetCellLength(0), static_cast<int>(c.cellBytes)) << r;
        store.GetRow(r)->SetState(0x2000u + static_cast<std::uint32_t>(r % 1000));
    }
    for (int r = 0; r < c.rows; r += 997)
        ASSERT_EQ(store.GetRow(r)->GetNumber(), r) << r;
    for (const int r : {0, 1, 32767, 32768, 32769, 65536, 500000, c.rows - 1}) {
        if (r < c.rows) {
            EXPECT_EQ(store.GetRow(r)->GetState(), 0x2000u + static_cast<std::uint32_t>(r % 1000));
        }
    }
    store.Clear();
    EXPECT_EQ(MappingsOf(folder), 0);
}

INSTANTIATE_TEST_SUITE_P(RowStore, RowsInTheFile,
                         ::testing::Values(LeaveCase{"AMillionSmallRows", 1000000, 1},
                                           LeaveCase{"CellsBiggerThanABlock", 120, 300 * 1024}),
                         KQ_PARAM_NAME(LeaveCase, name));

struct BatchCase
{
    const char* name;
    std::size_t threshold;
    bool fileBacked;
};

class AppendedBatches : public ::testing::TestWithParam<BatchCase>
{
};

// The grid's reader hands its rows over in batches of a thousand, each with an arena of its own;
// appended, the rows move into the store's own blocks, so that the store's memory and count
// follow its rows, and past the threshold they go to its file like any other rows.
TEST_P(AppendedBatches, PackIntoTheStoresBlocksAndItsFile)
{
    const BatchCase& c = GetParam();
    const QString folder = FreshFolder(c.name);
    constexpr int kBatches = 60;
    constexpr int kBatchRows = 1000;
    KQRowStore store;
    store.SetFileSettings(Settings(c.threshold, folder));
    std::size_t rowBytes = 0;
    int r = 0;
    for (int b = 0; b < kBatches; ++b) {
        KQRowStore batch; // the program's settings: in memory
        for (int i = 0; i < kBatchRows; ++i, ++r) {
            AddRunRow(batch, r);
            rowBytes += sizeof(KQRow) + batch.GetRow(i)->GetBufferSize() + sizeof(KQRow*);
        }
        store.Append(std::move(batch));
        ASSERT_EQ(batch.GetRowCount(), 0);
        ASSERT_EQ(batch.GetMappedBytes(), 0u);
    }
    ASSERT_EQ(store.GetRowCount(), kBatches * kBatchRows);
    // The cost follows the rows (plus the block being filled), not one block a batch.
    const std::size_t bound = rowBytes + rowBytes / 4 + 2 * KQRowArena::KQ_ARENA_BLOCK;
    EXPECT_LE(store.GetKeptBytes(), bound) << "for " << rowBytes << " bytes of rows";
    EXPECT_EQ(store.IsFileBacked(), c.fileBacked);
    EXPECT_EQ(store.GetFileBytes() > 0, c.fileBacked);
    for (int i = 0; i < store.GetRowCount(); ++i)
        ExpectRow(store.GetRow(i), i);
    // An appended row is a row of this store: its cells change in the store's arena.
    ASSERT_EQ(store.GetRow(r - 1)->SetCell(QStringLiteral("changed"), 1), 1);
    EXPECT_EQ(store.GetRow(r - 1)->GetCell(1), QStringLiteral("changed"));
    EXPECT_EQ(store.GetMaxCellLength(1), 60);
    store.Clear();
    EXPECT_EQ(MappingsOf(folder), 0);
    EXPECT_EQ(DescriptorsOn(folder), 0);
}

INSTANTIATE_TEST_SUITE_P(RowStore, AppendedBatches,
                         ::testing::Values(BatchCase{"InMemory", 512 * MB, false},
                                           BatchCase{"PastThreshold", 4 * MB, true}),
                         KQ_PARAM_NAME(BatchCase, name));

TEST(RowStore, AnAppendThatFillsTheDiskLeavesBothStoresWhole)
{
    const QString folder = FreshFolder("appendfull");
    const int answer = kqtest::RunWithFileSizeLimit(long(4 * MB), [&folder]() {
        KQRowStore store;
        store.SetFileSettings(Settings(0, folder));
        for (int r = 0; r < 100; ++r)
            AddRunRow(store, r);
        KQRowStore batch; // in memory
        for (int r = 100; r < 60100; ++r)
            AddRunRow(batch, r);
        try {
            store.Append(std::move(batch));
            return 2; // never full
        } catch (const KQRowFileError& e) {
            if (e.GetErrno() != EFBIG || e.GetFolder() != folder)
                return 3;
        }
        // Nothing of the batch is half there; the batch still holds every row.
        if (store.GetRowCount() != 100 || batch.GetRowCount() != 60000)
            return 4;
        for (int r = 0; r < 100; ++r) {
            const KQRow* row = store.GetRow(r);
            if (row->GetNumber() != r || row->GetCell(0) != QString::number(r))
                return 5;
        }
        for (int r = 0; r < 60000; ++r)
            if (batch.GetRow(r)->GetNumber() != r + 100)
                return 6;
        return 0;
    });
    EXPECT_EQ(answer, 0);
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
