// The one saver every file of the program goes through, and the writers routed through it, on a
// disk that fills up: a file size limit in a child process makes each write past it fail as a
// full disk does. A text shorter than Qt's write buffer is only written when the file is
// committed; that failure once went unseen, and the old file was replaced by a cut copy.

#include "app/data/consoletext.h"
#include "compare/comparisonstrategy.h"
#include "compare/reports/xmlreport.h"
#include "core/filesaver.h"
#include "dbaccess/conditions/conditionnode.h"
#include "support/filesizelimit.h"
#include "sync/scriptfile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A writer under test: saves a text of about the given size to the path; true when it says it
// saved.
using Writer = std::function<bool(const QString& path, int size)>;

struct Case
{
    const char* label;
    Writer write;
    // Made before the write, with room (null: nothing).
    std::function<void(const QString& path, int size)> prepare = {};
};

QString Text(int size)
{
    QString text;
    while (text.size() < size)
        text += S("INSERT INTO t VALUES (1, 'a row of the script');\n");
    return text.left(size);
}

const Case kWriters[] = {
    {"SaveFileBytes",
     [](const QString& path, int size) {
         return KQSaveFileBytes(path, Text(size).toUtf8()) == QFileDevice::NoError;
     }},
    {"FileSaverInPieces",
     [](const QString& path, int size) {
         KQFileSaver saver(path);
         const QByteArray bytes = Text(size).toUtf8();
         if (!saver.Open())
             return false;
         for (qsizetype at = 0; at < bytes.size(); at += 100)
             if (!saver.Write(QByteArrayView(bytes).sliced(at, qMin<qsizetype>(100, bytes.size() - at))))
                 return false;
         return saver.Commit();
     }},
    {"ScriptFile",
     [](const QString& path, int size) {
         return KQWriteScriptFile(path, Text(size)) == QFileDevice::NoError;
     }},
    {"ConsoleText",
     [](const QString& path, int size) {
         return KQWriteConsoleText(path, Text(size)) == QFileDevice::NoError;
     }},
    {"StrategyFile",
     [](const QString& path, int size) {
         QString error;
         return KQSaveStrategyFile(path, Text(size).toUtf8(), &error);
     }},
    {"ConditionFile",
     [](const QString& path, int size) {
         KQConditionNode root(S("root"), 0, 0, nullptr, 1);
         for (int written = 0; written < size; written += 60)
             root.AddChild(S("table_") + QString(30, QLatin1Char('x')), 0, 0, &root, 1);
         return root.SaveToFile(path) == 1;
     }},
};

// Sizes below Qt's write buffer (written only in the commit) and above it.
const int kSizes[] = {5200, 100000};

TEST(FileSaver, AFullDiskKeepsTheOldFileAndIsReported)
{
    for (const Case& c : kWriters) {
        for (const int size : kSizes) {
            SCOPED_TRACE(std::string(c.label) + " " + std::to_string(size));
            QTemporaryDir dir;
            const QString path = dir.filePath(S("saved.txt"));
            const QByteArray old("the old text, whole\n");
            WriteAll(path, old);
            if (c.prepare)
                c.prepare(path, size);
            // Room for 1,000 bytes.
            const int saved =
                kqtest::RunWithFileSizeLimit(1000, [&] { return c.write(path, size) ? 1 : 0; });
            EXPECT_EQ(saved, 0);
            EXPECT_EQ(ReadAll(path), old);
            // No temporary file is left behind.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                      QStringList{S("saved.txt")});
            // With room, the new file takes the old one's place whole.
            EXPECT_TRUE(c.write(path, size));
            EXPECT_GE(ReadAll(path).size(), size * 9 / 10);
        }
    }
}

TEST(FileSaver, FailuresSayWhichStep)
{
    QTemporaryDir dir;
    // A folder that is not there: the temporary file cannot be made.
    QString why;
    EXPECT_EQ(KQSaveFileBytes(dir.filePath(S("no/such/file.txt")), "x", &why),
              QFileDevice::OpenError);
    EXPECT_FALSE(why.isEmpty());
    // A saver dropped before its commit leaves the old file and nothing else.
    const QString path = dir.filePath(S("kept.txt"));
    WriteAll(path, "kept");
    {
        KQFileSaver saver(path);
        ASSERT_TRUE(saver.Open());
        ASSERT_TRUE(saver.Write("replaced"));
    }
    EXPECT_EQ(ReadAll(path), QByteArray("kept"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{S("kept.txt")});
    // The full disk's error is the write's.
    const int error = kqtest::RunWithFileSizeLimit(
        10, [&] { return static_cast<int>(KQSaveFileBytes(path, QByteArray(5200, 'z'))); });
    EXPECT_EQ(error, static_cast<int>(QFileDevice::WriteError));
    EXPECT_EQ(ReadAll(path), QByteArray("kept"));
}

} // namespace
