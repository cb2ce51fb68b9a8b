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
#include "support/otheraccount.h"
#include "sync/scriptfile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// ---- links ---------------------------------------------------------------------------------

struct stat Lstat(const QString& path)
{
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// The writers that save to the path they are given.
std::vector<const Case*> PlainWriters()
{
    std::vector<const Case*> writers;
    for (const Case& c : kWriters)
        if (!c.prepare)
            writers.push_back(&c);
    return writers;
}

// A folder the program writes to, with a file of the user's own elsewhere (in a folder only the
// user reaches) that a link at the saved name points to.
struct LinkScene
{
    QTemporaryDir dir;
    QString folder, link, target;
    const QByteArray old = "the private text, 21b";

    explicit LinkScene(bool targetThere = true)
    {
        folder = dir.filePath(S("shared"));
        QDir().mkpath(folder);
        QDir().mkpath(dir.filePath(S("private")));
        QFile::setPermissions(dir.filePath(S("private")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner);
        target = dir.filePath(S("private/own.txt"));
        if (targetThere) {
            WriteAll(target, old);
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        link = folder + S("/report.xml");
        QFile::link(target, link);
    }
};

TEST(FileSaver, ALinkAnotherAccountCouldHavePlantedIsNotWrittenThrough)
{
    kqtest::Account other;
    if (!kqtest::OtherAccount(&other))
        GTEST_SKIP() << kqtest::kNeedsOtherAccount;
    struct Plant
    {
        const char* label;
        bool targetThere;
        bool linkIsOthers;   // else the folder holding it is
    };
    const Plant plants[] = {
        {"the link is another's", true, true},
        {"the folder is another's", true, false},
        {"another's link leads nowhere", false, true},
    };
    for (const Case* c : PlainWriters()) {
        for (const Plant& plant : plants) {
            SCOPED_TRACE(std::string(c->label) + ": " + plant.label);
            LinkScene scene(plant.targetThere);
            ASSERT_TRUE(kqtest::GiveTo(plant.linkIsOthers ? scene.link : scene.folder, other));
            QFile::setPermissions(scene.folder, QFileDevice::Permissions(0x7777));
            EXPECT_FALSE(c->write(scene.link, 5200));
            // The file the link names is as it was (or still not there); the link is left.
            if (plant.targetThere)
                EXPECT_EQ(ReadAll(scene.target), scene.old);
            else
                EXPECT_FALSE(QFileInfo::exists(scene.target));
            EXPECT_TRUE(QFileInfo(scene.link).isSymLink());
            EXPECT_EQ(QDir(scene.folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                                   QDir::NoDotAndDotDot),
                      QStringList{S("report.xml")});
        }
    }
    // The saver says why.
    LinkScene scene;
    ASSERT_TRUE(kqtest::GiveTo(scene.link, other));
    QString why;
    EXPECT_EQ(KQSaveFileBytes(scene.link, "x", &why), QFileDevice::OpenError);
    EXPECT_TRUE(why.contains(S("another account"))) << why.toStdString();
}

TEST(FileSaver, TheUsersOwnLinkIsFollowedAndWhatItNamesWrittenInPlace)
{
    kqtest::Account other;
    const bool root = kqtest::OtherAccount(&other);
    for (const Case* c : PlainWriters()) {
        SCOPED_TRACE(c->label);
        LinkScene scene;
        // Where this process may, the file the link names belongs to another account: it is
        // written in place, not replaced by a file of this one renamed beside it.
        if (root) {
            ASSERT_TRUE(kqtest::GiveTo(scene.target, other));
        }
        const struct stat before = Lstat(scene.target);
        EXPECT_TRUE(c->write(scene.link, 5200));
        EXPECT_GE(ReadAll(scene.target).size(), 5200 * 9 / 10);
        EXPECT_TRUE(QFileInfo(scene.link).isSymLink());
        const struct stat after = Lstat(scene.target);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(QDir(scene.dir.filePath(S("private"))).entryList(QDir::Files | QDir::Hidden),
                  QStringList{S("own.txt")});
        // Written again shorter, the file is cut to the new text.
        EXPECT_TRUE(c->write(scene.link, 100));
        EXPECT_LT(ReadAll(scene.target).size(), 1000);
    }
    // The user's own link that leads nowhere makes the file where it points.
    LinkScene nowhere(false);
    EXPECT_EQ(KQSaveFileBytes(nowhere.link, "made"), QFileDevice::NoError);
    EXPECT_EQ(ReadAll(nowhere.target), QByteArray("made"));
    // A full disk leaves what the link names whole.
    LinkScene full;
    const int saved = kqtest::RunWithFileSizeLimit(
        1000, [&] { return KQSaveFileBytes(full.link, Text(5200).toUtf8()) == QFileDevice::NoError; });
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(ReadAll(full.target), full.old);
    EXPECT_EQ(QDir(full.folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{S("report.xml")});
    // A link the program replaces (a file it writes by itself into a workspace folder).
    LinkScene replaced;
    EXPECT_EQ(KQSaveFileBytes(replaced.link, "new", nullptr, KQLinkRule::Replace),
              QFileDevice::NoError);
    EXPECT_FALSE(QFileInfo(replaced.link).isSymLink());
    EXPECT_EQ(ReadAll(replaced.link), QByteArray("new"));
    EXPECT_EQ(ReadAll(replaced.target), replaced.old);
}

// A name another run may have taken (a time-stamped report) is never replaced: the new file
// takes the next free number. A name held by another saver is left to it.
TEST(FileSaver, ATakenNameGetsANumber)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(S("batch_2026_10_25_020000.xml"));
    const auto save = [](const QString& name, KQNameRule rule, const QByteArray& bytes) {
        KQFileSaver saver(name, KQLinkRule::Follow, rule);
        EXPECT_TRUE(saver.Open() && saver.Write(bytes) && saver.Commit()) << saver.ErrorString().toStdString();
        return saver.Path();
    };
    EXPECT_EQ(save(path, KQNameRule::NumberWhenTaken, "first"), path);
    EXPECT_EQ(save(path, KQNameRule::NumberWhenTaken, "second"),
              dir.filePath(S("batch_2026_10_25_020000_2.xml")));
    EXPECT_EQ(save(path, KQNameRule::NumberWhenTaken, "third"),
              dir.filePath(S("batch_2026_10_25_020000_3.xml")));
    EXPECT_EQ(ReadAll(path), QByteArray("first"));
    EXPECT_EQ(ReadAll(dir.filePath(S("batch_2026_10_25_020000_2.xml"))), QByteArray("second"));
    // A link at a guessed name is not written through, whoever made it.
    LinkScene scene;
    EXPECT_EQ(save(scene.link, KQNameRule::NumberWhenTaken, "report"),
              scene.folder + S("/report_2.xml"));
    EXPECT_EQ(ReadAll(scene.target), scene.old);
    EXPECT_EQ(KQNumberedFileName(S("/a.b/report"), 4), S("/a.b/report_4"));

    // Held: a second saver of the name while the first one's handle is open takes a number;
    // once it is closed, the name is replaced again.
    const QString held = dir.filePath(S("VYMSynchroReport.html"));
    KQFileSaver first(held, KQLinkRule::Replace, KQNameRule::NumberWhenHeld);
    ASSERT_TRUE(first.Open() && first.Write("run one") && first.Commit());
    const int handle = first.TakeHandle();
    ASSERT_GE(handle, 0);
    EXPECT_EQ(save(held, KQNameRule::NumberWhenHeld, "run two"),
              dir.filePath(S("VYMSynchroReport_2.html")));
    EXPECT_EQ(ReadAll(held), QByteArray("run one"));
    ::close(handle);
    EXPECT_EQ(save(held, KQNameRule::NumberWhenHeld, "run three"), held);
    EXPECT_EQ(ReadAll(held), QByteArray("run three"));
}

// A saved file takes the umask's mode, and a replaced one keeps its own.
TEST(FileSaver, ModesFollowTheUmaskOrTheOldFile)
{
    QTemporaryDir dir;
    const mode_t mask = ::umask(077);
    const QString path = dir.filePath(S("new.txt"));
    EXPECT_EQ(KQSaveFileBytes(path, "x"), QFileDevice::NoError);
    EXPECT_EQ(Lstat(path).st_mode & 0777, 0600u);
    ::umask(022);
    ::chmod(QFile::encodeName(path).constData(), 0640);
    EXPECT_EQ(KQSaveFileBytes(path, "y"), QFileDevice::NoError);
    EXPECT_EQ(Lstat(path).st_mode & 0777, 0640u);
    const QString fresh = dir.filePath(S("fresh.txt"));
    EXPECT_EQ(KQSaveFileBytes(fresh, "z"), QFileDevice::NoError);
    EXPECT_EQ(Lstat(fresh).st_mode & 0777, 0644u);
    ::umask(mask);
}

} // namespace
