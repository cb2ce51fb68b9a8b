/*
 * Checks the trace log mostly by comparing whole files byte for byte, which works because the
 * fixture gives the log a fixed clock. A session runs from Begin, which writes an opening banner,
 * through Write calls to End, which writes the closing one; the expected text is put together from
 * the same pieces. Other tests cover which files the log refuses to open, the mode of its file,
 * and writers on several threads. The last test goes through the global KQTrace function and a
 * hold that delays the lines of its member threads.
 */
#include "core/appcontext.h"
#include "core/tracehold.h"
#include "core/tracelog.h"
#include "platform/wintypes.h"
#include "support/otheraccount.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The clock for the fixture's log. kPrefix and kTime spell out these same values, so the three
// must change together: minute 5 shows as 05 and millisecond 42 as 042.
KQTraceLog::LocalTime fixedTime()
{
    KQTraceLog::LocalTime t;
    t.tm.tm_year = 126;   // 2026
    t.tm.tm_mon = 11;     // December
    t.tm.tm_mday = 14;
    t.tm.tm_wday = 1;     // Monday
    t.tm.tm_hour = 9;
    t.tm.tm_min = 5;
    t.tm.tm_sec = 7;
    t.millisecond = 42;
    return t;
}

const std::string kPrefix = "09:05:07.042 | VYM |";
const std::string kTime = "Monday December 14 09:05:07 2026";

std::string readAll(const QString& path)
{
    QFile f(path);
    // The marker keeps a file that can't be opened apart from an empty one, which gives an empty
    // string.
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    const QByteArray b = f.readAll();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

class TraceLogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("2026_12_14_VYM_Log.txt"));
        // The clock must be set before Begin, because the opening banner already carries the time.
        log.SetClock(fixedTime);
    }
    std::string begin() const { return path.toStdString() + " - VYM BEGIN TRACE at: " + kTime + "\r\n"; }
    // Unlike the opening banner, the closing one is followed by an empty line, which separates
    // sessions appended to the same file.
    std::string end() const { return path.toStdString() + " - VYM END TRACE at: " + kTime + "\r\n\r\n"; }

    QTemporaryDir dir;
    QString path;
    // Declared after dir, so the log is destroyed before the temporary folder is removed.
    KQTraceLog log;
};

struct WriteCase
{
    const char* name;
    std::function<void(KQTraceLog&)> writes;
    std::string expectedBody;   // bytes between the opening banner and the closing one
};

// WithParamInterface adds just the parameter; TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class TraceLogWrites : public TraceLogTest, public testing::WithParamInterface<WriteCase>
{
};

TEST_P(TraceLogWrites, ProduceExactBytes)
{
    ASSERT_EQ(log.Begin(path, kq::OPEN_ALWAYS), 1);
    GetParam().writes(log);
    log.End();
    EXPECT_EQ(readAll(path), begin() + GetParam().expectedBody + end());
}

const std::string k3000(3000, 'x');

// The prefix is written when a line starts, not per call: "a" then "b\n" gives one prefix, while
// "one\ntwo" gives two and " more\n" continues the second line. A line feed gains a carriage
// return even after an existing one, so "x\r\n" ends in two. A text of 3000 characters is cut to
// 2047 and, having lost any line end, is followed directly by the closing banner.
INSTANTIATE_TEST_SUITE_P(
    Sequences, TraceLogWrites,
    testing::Values(
        WriteCase{"OneLine", [](KQTraceLog& l) { l.Write("a\n"); }, kPrefix + "a\r\n"},
        WriteCase{"TwoCallsOneLine",
                  [](KQTraceLog& l) { l.Write("a"); l.Write("b\n"); },
                  kPrefix + "ab\r\n"},
        WriteCase{"OnlyLineFeed", [](KQTraceLog& l) { l.Write("\n"); }, kPrefix + "\r\n"},
        WriteCase{"EmptyWritesNothing", [](KQTraceLog& l) { l.Write("%s", ""); }, ""},
        WriteCase{"LongTextCutAt2047",
                  [](KQTraceLog& l) { l.Write("%s", k3000.c_str()); },
                  kPrefix + std::string(2047, 'x')},
        WriteCase{"CarriageReturnKept", [](KQTraceLog& l) { l.Write("x\r\n"); },
                  kPrefix + "x\r\r\n"},
        WriteCase{"TwoLinesNoFinalFeed",
                  [](KQTraceLog& l) { l.Write("one\ntwo"); l.Write(" more\n"); },
                  kPrefix + "one\r\n" + kPrefix + "two more\r\n"},
        WriteCase{"FormatsArguments",
                  [](KQTraceLog& l) { l.Write("n=%d s='%s' f=%.2f\n", 7, "t", 1.5); },
                  kPrefix + "n=7 s='t' f=1.50\r\n"},
        // The closing banner continues a line that was not ended.
        WriteCase{"EndAfterPartialLine", [](KQTraceLog& l) { l.Write("partial"); },
                  kPrefix + "partial"}),
    [](const testing::TestParamInfo<WriteCase>& tpi) { return std::string(tpi.param.name); });

TEST_F(TraceLogTest, WritesNothingWhileClosed)
{
    log.Write("before\n");
    ASSERT_EQ(log.Begin(path, kq::OPEN_ALWAYS), 1);
    log.End();
    log.Write("after\n");
    EXPECT_EQ(readAll(path), begin() + end());
}

TEST_F(TraceLogTest, BeginTwiceKeepsOneBannerAndTheFirstPath)
{
    ASSERT_EQ(log.Begin(path, kq::OPEN_ALWAYS), 1);
    // The second Begin returns 1 because the log is open, yet its path is ignored and no second
    // file is made.
    EXPECT_EQ(log.Begin(dir.filePath(QStringLiteral("other.txt")), kq::OPEN_ALWAYS), 1);
    log.Write("x\n");
    log.End();
    EXPECT_EQ(readAll(path), begin() + kPrefix + "x\r\n" + end());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("other.txt"))));
}

TEST_F(TraceLogTest, BeginOnExistingFileAppends)
{
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old content\r\n");
    }
    ASSERT_EQ(log.Begin(path, kq::OPEN_ALWAYS), 1);
    log.Write("new\n");
    log.End();
    EXPECT_EQ(readAll(path), "old content\r\n" + begin() + kPrefix + "new\r\n" + end());
}

// Whether a line is unfinished is remembered by the log object, not reset by the banners. "open"
// leaves the line unfinished, so " continued" gets no prefix, although it comes after two banners
// in the file.
TEST_F(TraceLogTest, LineStateSurvivesEndAndBegin)
{
    ASSERT_EQ(log.Begin(path, kq::OPEN_ALWAYS), 1);
    log.Write("open");
    log.End();
    ASSERT_EQ(log.Begin(path, kq::OPEN_ALWAYS), 1);
    log.Write(" continued\n");
    log.End();
    EXPECT_EQ(readAll(path),
              begin() + kPrefix + "open" + end() + begin() + " continued\r\n" + end());
}

TEST_F(TraceLogTest, FileThatCannotBeOpenedLeavesTheLogClosed)
{
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/log.txt"));
    EXPECT_EQ(log.Begin(missing, kq::OPEN_ALWAYS), 0);
    EXPECT_FALSE(log.IsOpen());
    log.Write("dropped\n");   // must not crash
    // The folder exists here, so it is the disposition that makes this fail: OPEN_EXISTING doesn't
    // create a file.
    EXPECT_EQ(log.Begin(dir.filePath(QStringLiteral("new.txt")), kq::OPEN_EXISTING), 0);
}

// The log's folder may be one others can write. What another account put at the log's name
// before it was opened gets nothing of the trace: a link is not followed (whoever made it: the
// program's own log is never a link), a file another account owns is not written.
TEST_F(TraceLogTest, ALinkOrAnotherAccountsFileAtTheNameIsNotWritten)
{
    kqtest::Account other;
    const bool root = kqtest::OtherAccount(&other);
    struct Plant
    {
        const char* label;
        bool link;          // else a file of the other account
        bool needsOther;
    };
    const Plant plants[] = {
        {"a link of the user's own", true, false},
        {"another's link", true, true},
        {"another's file", false, true},
    };
    const QByteArray old("root's private text");
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.label);
        // Rows are skipped one by one, so the user's own link is still checked where no other
        // account can be used.
        if (plant.needsOther && !root) {
            std::printf("skipped '%s': %s\n", plant.label, kqtest::kNeedsOtherAccount);
            continue;
        }
        QTemporaryDir here;
        const QString target = here.filePath(QStringLiteral("private.txt"));
        const QString name = here.filePath(QStringLiteral("2026_12_14_VYM_Log.txt"));
        // For a link the text goes into the file it points to; otherwise the file stands at the
        // log's name itself.
        QFile file(plant.link ? target : name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
        file.close();
        if (plant.link) {
            ASSERT_TRUE(QFile::link(target, name));
        }
        if (plant.needsOther) {
            ASSERT_TRUE(kqtest::GiveTo(name, other));
        }
        // CREATE_ALWAYS would empty an existing file, so the comparison below also shows that a
        // refused Begin doesn't truncate first.
        for (const std::uint32_t disposition : {std::uint32_t(kq::OPEN_ALWAYS),
                                                std::uint32_t(kq::CREATE_ALWAYS)}) {
            KQTraceLog planted;
            EXPECT_EQ(planted.Begin(name, disposition), 0);
            planted.Write("failed statement with its values\n");
            planted.End();
            EXPECT_FALSE(planted.IsOpen());
        }
        EXPECT_EQ(readAll(plant.link ? target : name), old.toStdString());
    }
}

// The trace holds failed statements with their values: its file is the user's alone, whatever
// the umask, and an older file of the day that others could read is made so.
TEST_F(TraceLogTest, TheFileIsReadableByTheUserAlone)
{
    // With no umask bits the mode seen below is the log's own doing. The umask belongs to the
    // whole process, so it is put back at the end.
    const mode_t mask = ::umask(0);
    ASSERT_EQ(log.Begin(path, kq::OPEN_ALWAYS), 1);
    log.End();
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The file now exists, so the mode given at creation has no effect; the second Begin must
    // narrow 0644 to 0600 itself.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    ASSERT_EQ(log.Begin(path, kq::OPEN_ALWAYS), 1);
    log.End();
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::umask(mask);
    EXPECT_EQ(readAll(path), begin() + end() + begin() + end());
}

TEST_F(TraceLogTest, PathLongerThan254IsKeptWhole)
{
    // Two folder names of 120 characters take the path past 254 while each name stays within the
    // usual limit of 255 for one name.
    const QString deep = dir.path() + QLatin1Char('/') + QString(120, QLatin1Char('d'))
        + QLatin1Char('/') + QString(120, QLatin1Char('e'));
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString longPath = deep + QStringLiteral("/2026_12_14_VYM_Log.txt");
    ASSERT_GT(longPath.size(), 254);
    ASSERT_EQ(log.Begin(longPath, kq::OPEN_ALWAYS), 1);
    EXPECT_EQ(log.GetPath(), longPath);
    log.End();
    // rfind with position 0 can match only at the start, so this asks whether the file begins with
    // the whole path.
    EXPECT_EQ(readAll(longPath).rfind(longPath.toStdString() + " - VYM BEGIN TRACE at: ", 0), 0u);
}

TEST_F(TraceLogTest, ConcurrentWritersGiveWholeLines)
{
    ASSERT_EQ(log.Begin(path, kq::OPEN_ALWAYS), 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 1000; ++i)
                log.Write("thread %d line %d with some text\n", t, i);
        });
    // Writers must finish before End, since lines written to a closed log are dropped and the
    // count would fall short.
    for (auto& th : threads)
        th.join();
    log.End();

    std::string content = readAll(path);
    ASSERT_EQ(content.rfind(begin(), 0), 0u);
    // Strips both banners, leaving just the threads' lines.
    content = content.substr(begin().size(), content.size() - begin().size() - end().size());
    std::set<std::string> seen;
    size_t pos = 0;
    int lines = 0;
    while (pos < content.size()) {
        const size_t eol = content.find("\r\n", pos);
        ASSERT_NE(eol, std::string::npos);
        const std::string line = content.substr(pos, eol - pos);
        ASSERT_EQ(line.rfind(kPrefix + "thread ", 0), 0u) << line;
        // Searching from 1 passes over the line's own prefix; a second one would mean that two
        // lines had run together.
        EXPECT_EQ(line.find(kPrefix, 1), std::string::npos) << line;
        seen.insert(line);
        ++lines;
        pos = eol + 2;
    }
    // 8 threads times 1000 lines. The count finds lost or extra lines, and the set finds repeated
    // ones, as thread and line number make each text unique.
    EXPECT_EQ(lines, 8000);
    EXPECT_EQ(seen.size(), 8000u);
}

// Lines of the hold's member threads wait until it lets go and then follow the lines it is
// given first, in their order; lines of other threads, and of members after the hold let go,
// go straight to the log; a null member scope leaves the thread in its hold.
TEST_F(TraceLogTest, HeldLinesComeAfterTheFirstLinesInTheirOrder)
{
    ASSERT_EQ(log.Begin(path, kq::CREATE_ALWAYS), 1);
    // KQTrace takes no log argument, so the fixture's log is made the global one for this test.
    KQSetTraceLog(&log);
    {
        KQTraceHold hold;
        hold.Hold();
        const KQTraceHold::Member member(&hold);
        KQTrace("held %d\n", 1);
        // Joined at once, so "held 2" is surely traced after "held 1" and the expected order is
        // fixed.
        std::thread([&] {
            const KQTraceHold::Member other(&hold);
            const KQTraceHold::Member none(nullptr);
            KQTrace("held %s\n", "2");
        }).join();
        // This thread has no Member, so its line is written immediately and comes first in the
        // file, although two lines were traced before it.
        std::thread([] { KQTrace("straight 1\n"); }).join();
        EXPECT_TRUE(hold.Holding());
        hold.LetGo({"first 1\n", "first 2\n"});
        EXPECT_FALSE(hold.Holding());
        KQTrace("straight 2\n");
        // A hold can be used again after letting go, and this thread's Member is still in scope,
        // so the next line is held.
        hold.Hold();
        KQTrace("held at the end\n"); // the hold lets go as it ends
    }
    KQTrace("straight 3\n");
    // The global pointer is cleared while the log still exists, so later KQTrace calls don't reach
    // a destroyed fixture.
    KQSetTraceLog(nullptr);
    log.End();
    std::string expected = begin();
    // The order in the file, not the order of the calls: "held 1" was traced first but comes
    // fourth, after the two lines passed to LetGo.
    for (const char* line : {"straight 1", "first 1", "first 2", "held 1", "held 2", "straight 2",
                             "held at the end", "straight 3"})
        expected += kPrefix + line + "\r\n";
    EXPECT_EQ(readAll(path), expected + end());
}

} // namespace
