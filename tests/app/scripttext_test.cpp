// The Script menu's texts without a window: how the DDL statements of a table and of a table
// group are joined, and the SQL console's text written to and read from real files.

#include "app/data/consoletext.h"
#include "app/data/scriptjoin.h"

#include "support/filesizelimit.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

bool Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

TEST(ScriptJoin, AggregateAndGroupTexts)
{
    struct Case
    {
        const char* name;
        const char* t;
        const char* p;
        const char* i;
        const char* aggregate;
    };
    const std::vector<Case> cases = {
        {"table only", "CREATE TABLE a (x INT)", "", "", "CREATE TABLE a (x INT)\r\n"},
        {"table and key", "T", "P", "", "T\r\n\r\nP\r\n"},
        {"table and indexes", "T", "", "I1;\r\nI2;", "T\r\n\r\nI1;\r\nI2;"},
        {"all three", "T", "P", "I", "T\r\n\r\nP\r\n\r\nI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KQJoinAggregateScript(S(c.t), S(c.p), S(c.i)), S(c.aggregate));
        // A group's table is its aggregate followed by three line breaks, after what was there.
        EXPECT_EQ(KQAppendGroupScript(S("before"), S(c.t), S(c.p), S(c.i)),
                  S("before") + S(c.aggregate) + S("\r\n\r\n\r\n"));
    }
}

class ConsoleText : public testing::Test
{
protected:
    QString Path(const char* name) const { return QDir(dir.path()).filePath(S(name)); }
    QTemporaryDir dir{kqtest::ProcessTempDir() + S("/consoletext-XXXXXX")};
};

TEST_F(ConsoleText, ReadsWhatWasWrittenAndOtherFiles)
{
    // Written exactly: UTF-8, CR LF kept, no terminator.
    const QString text = S("SELECT '\xC3\x89\xE2\x82\xAC\xF0\x9F\x98\x80';\r\nSELECT 2;\n");
    ASSERT_EQ(KQWriteConsoleText(Path("round.sql"), text), QFileDevice::NoError);
    EXPECT_EQ(Contents(Path("round.sql")), text.toUtf8());

    struct Case
    {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    const std::vector<Case> cases = {
        {"the round trip", text.toUtf8(), text},
        {"Latin-1, not valid UTF-8", QByteArray("caf\xE9 \xA3\xFF"),
         QString::fromLatin1("caf\xE9 \xA3\xFF")},
        {"a byte order mark", QByteArray("\xEF\xBB\xBFSELECT 1"), S("SELECT 1")},
        {"a NUL byte ends the text", QByteArray("SELECT 1;\0DROP TABLE x", 22), S("SELECT 1;")},
        {"an empty file", QByteArray(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path("in.sql");
        ASSERT_TRUE(Write(path, c.bytes));
        QString read = S("unchanged");
        ASSERT_EQ(KQReadConsoleText(path, &read), QFileDevice::NoError);
        EXPECT_EQ(read, c.text);
    }
}

TEST_F(ConsoleText, FailuresKeepTheOlderFileAndTheText)
{
    ASSERT_TRUE(Write(Path("regular"), "a file"));
    // Writes that cannot happen: nothing is made.
    for (const char* target : {"missing/out.sql", "regular/out.sql"}) {
        SCOPED_TRACE(target);
        EXPECT_NE(KQWriteConsoleText(Path(target), S("SELECT 1")), QFileDevice::NoError);
        EXPECT_FALSE(QFile::exists(Path(target)));
    }
    // A folder is not replaced by the text.
    ASSERT_TRUE(QDir(dir.path()).mkdir(S("folder.sql")));
    EXPECT_EQ(KQWriteConsoleText(Path("folder.sql"), S("x")), QFileDevice::OpenError);
    EXPECT_TRUE(QFileInfo(Path("folder.sql")).isDir());

    // A full disk while replacing an older file: the older file stays whole.
    const QByteArray older(100, 'o');
    ASSERT_TRUE(Write(Path("older.sql"), older));
    const QString path = Path("older.sql");
    const int answer = kqtest::RunWithFileSizeLimit(4096, [&] {
        return static_cast<int>(KQWriteConsoleText(path, QString(20000, QLatin1Char('n'))));
    });
    EXPECT_NE(answer, static_cast<int>(QFileDevice::NoError));
    EXPECT_EQ(Contents(path), older);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(S(" ")).toStdString();

    // Reads that fail leave the text as it was.
    ASSERT_TRUE(Write(Path("unreadable.sql"), "SELECT 1"));
    ASSERT_TRUE(QFile::setPermissions(Path("unreadable.sql"), QFileDevice::WriteOwner));
    const bool root = QFile(Path("unreadable.sql")).open(QIODevice::ReadOnly);
    for (const char* source : {"missing.sql", "unreadable.sql", "folder.sql"}) {
        if (root && QByteArray(source) == "unreadable.sql")
            continue; // root reads it anyway
        SCOPED_TRACE(source);
        QString text = S("kept");
        EXPECT_NE(KQReadConsoleText(Path(source), &text), QFileDevice::NoError);
        EXPECT_EQ(text, S("kept"));
    }
}
