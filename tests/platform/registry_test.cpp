/*
 * Checks that the registry functions and KQRegKey keep typed values in a per-user settings file,
 * with a system-wide file behind it for reads. Tests write and read through the KQ functions and,
 * where the stored form matters, also parse the file's raw text, so that two errors cancelling out
 * between write and read still show. The fixture deletes both files before a test, because the
 * tests share the same two paths. The later tests put the store under strain: a folder in the
 * file's place, a file that may not grow, and six processes writing at once.
 */
#include "platform/registry.h"
#include "support/filesizelimit.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <cstring>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>
#include <optional>
#include <ostream>
#include <vector>

#include <sys/stat.h>

namespace {

// The path is built from the environment at the time of the call, so it follows XDG_CONFIG_HOME as
// it stands when a test asks.
QString userFile()
{
    return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/zoTremont/VYM 4.0.conf");
}

// Lies under the test's temporary folder, apart from the per-user file, so that a test can fill
// one and leave the other missing.
QString systemFile()
{
    return QString::fromLocal8Bit(qgetenv("KQ_TEST_TMPDIR"))
        + QStringLiteral("/system-config/zoTremont/VYM 4.0.conf");
}

// Fixture that gives a test an empty store and a second way to look into it, past the functions
// under test.
class Registry : public testing::Test
{
protected:
    // QFile::remove does nothing harmful when a file is missing, but it does not remove a folder.
    // A test that puts a folder at one of these paths has to clear it away itself.
    void SetUp() override
    {
        QFile::remove(userFile());
        QFile::remove(systemFile());
    }
    // The text of a value as the settings file holds it, found by the file's own text: the
    // product key's section, then the key path below it with "\\" between its parts and names
    // %-escaped (QSettings' INI form). Nothing when the file has no such line.
    static std::optional<QString> fileValue(const QString& iniKey)
    {
        const QStringList lines = fileLines();
        // The equals sign belongs to the prefix, so that a search for Sec\Val does not also match
        // a line for Sec\Val2. What follows it may be empty, and that is a found value, unlike
        // nullopt.
        const QString prefix = iniKey + QLatin1Char('=');
        for (const QString& line : lines)
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        return std::nullopt;
    }
    // The lines of the product key's section.
    static QStringList fileLines()
    {
        QFile f(userFile());
        // A file that is missing or cannot be opened gives no lines, so a test sees "no value
        // stored" and not an error.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        bool inProduct = false;
        // A line starting with a bracket opens a new section and switches collecting on or off.
        // Lines before the first header or under another product's header are therefore left out,
        // as are blank lines.
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            // The blank in the product key's name stands in the header as %20, so the comparison
            // needs the escaped form.
            if (line.startsWith(QLatin1Char('[')))
                inProduct = line == QStringLiteral("[VYM%20Tidewell]");
            else if (inProduct && !line.isEmpty())
                lines << line;
        }
        return lines;
    }
};

// Three leading parts of the path are dropped when they name the product's own root, and the
// doubled backslash before the section counts as one separator.
TEST_F(Registry, GroupsFollowTheKeyPath)
{
    EXPECT_EQ(KQRegKey::GroupForPath(QStringLiteral("Software\\zoTremont\\VYM 4.0\\VYM Tidewell\\\\LogFile")),
              QStringLiteral("VYM Tidewell/LogFile"));
    EXPECT_EQ(KQRegKey::GroupForPath(QStringLiteral("Software\\zoTremont\\VYM 4.0\\VYM Tidewell\\\\ODBC\\Use Properties")),
              QStringLiteral("VYM Tidewell/ODBC/Use Properties"));
    // A path outside the product's root keeps its leading parts. The slash inside "a/b" becomes
    // %2F, because a plain slash would separate two groups in QSettings.
    EXPECT_EQ(KQRegKey::GroupForPath(QStringLiteral("Software\\Other\\a/b")),
              QStringLiteral("Software/Other/a%2Fb"));
}

// Typed reads, defaults and write-back, as a table.
struct ReadCase
{
    const char* name;
    std::function<void()> prepare;          // what the store holds before the read
    std::function<QString()> read;          // the read, its result as text
    QString expected;
    // nullopt means that the file must have no line for the value, while an empty string means a
    // line with nothing after the equals sign.
    std::optional<QString> storedAfter; // the file's text of Sec\Val afterwards, if any
};

// gtest finds this overload for its failure messages; without it the row would be printed as raw
// bytes.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class RegistryReads : public Registry, public testing::WithParamInterface<ReadCase>
{
};

TEST_P(RegistryReads, GiveValueOrDefaultAndWriteOnlyWhenAsked)
{
    // The order matters: the file is looked at after the read, so that a default written by the
    // read, or wrongly written, is seen.
    GetParam().prepare();
    EXPECT_EQ(GetParam().read(), GetParam().expected);
    EXPECT_EQ(fileValue(QStringLiteral("Sec\\Val")), GetParam().storedAfter);
}

const auto nothing = [] {};
// At namespace scope, so that the lambdas in the table can use the names without capturing them.
const QString kSec = QStringLiteral("Sec");
const QString kVal = QStringLiteral("Val");

// The last argument of a read says whether a missing or unusable value is replaced by the default.
// With "abc" stored and default 9, a 0 leaves "abc" in the file and a 1 leaves "9". The range
// cases sit on the edges of 32 unsigned bits: 4294967295 is read back, while 4294967296 and -1
// give the default. An empty string counts as stored, so even a read with 1 returns it and not
// "dflt".
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryReads,
    testing::Values(ReadCase{"DwordMissingNoCreate", nothing,
                             [] { return QString::number(KQGetRegDword(kSec, kVal, 5, 0)); },
                             QStringLiteral("5"), std::nullopt},
                    ReadCase{"DwordMissingCreateWritesDefault", nothing,
                             [] { return QString::number(KQGetRegDword(kSec, kVal, 65537, 1)); },
                             QStringLiteral("65537"), QStringLiteral("65537")},
                    ReadCase{"DwordStored", [] { KQSetRegDword(kSec, kVal, 4294967295u); },
                             [] { return QString::number(KQGetRegDword(kSec, kVal, 1, 1)); },
                             QStringLiteral("4294967295"), QStringLiteral("4294967295")},
                    ReadCase{"DwordFromTextGivesDefault",
                             [] { KQSetRegString(kSec, kVal, QStringLiteral("abc")); },
                             [] { return QString::number(KQGetRegDword(kSec, kVal, 9, 0)); },
                             QStringLiteral("9"), QStringLiteral("abc")},
                    ReadCase{"DwordFromTextCreateReplacesIt",
                             [] { KQSetRegString(kSec, kVal, QStringLiteral("abc")); },
                             [] { return QString::number(KQGetRegDword(kSec, kVal, 9, 1)); },
                             QStringLiteral("9"), QStringLiteral("9")},
                    ReadCase{"DwordOutOfRangeGivesDefault",
                             [] { KQSetRegString(kSec, kVal, QStringLiteral("4294967296")); },
                             [] { return QString::number(KQGetRegDword(kSec, kVal, 3, 0)); },
                             QStringLiteral("3"), QStringLiteral("4294967296")},
                    ReadCase{"DwordNegativeGivesDefault",
                             [] { KQSetRegString(kSec, kVal, QStringLiteral("-1")); },
                             [] { return QString::number(KQGetRegDword(kSec, kVal, 3, 0)); },
                             QStringLiteral("3"), QStringLiteral("-1")},
                    ReadCase{"StringMissingNoCreateGivesDefault", nothing,
                             [] { return KQGetRegString(kSec, kVal, QStringLiteral("dflt"), 0); },
                             QStringLiteral("dflt"), std::nullopt},
                    ReadCase{"StringMissingCreateWritesDefault", nothing,
                             [] { return KQGetRegString(kSec, kVal, QStringLiteral("dflt"), 1); },
                             QStringLiteral("dflt"), QStringLiteral("dflt")},
                    ReadCase{"StringRoundTripsOddText",
                             [] {
                                 // The text mixes characters with a meaning in the INI form. In
                                 // the file the value stands in quotes, with its own quotes and
                                 // backslash escaped, while the accented letter and the emoji stay
                                 // as UTF-8.
                                 KQSetRegString(kSec, kVal,
                                                QStringLiteral("a, b; \"q\" \\ / % @x é😀"));
                             },
                             [] { return KQGetRegString(kSec, kVal, QString(), 0); },
                             QStringLiteral("a, b; \"q\" \\ / % @x é😀"),
                             QStringLiteral(R"("a, b; \"q\" \\ / % @x é😀")")},
                    ReadCase{"StringEmptyIsAValue", [] { KQSetRegString(kSec, kVal, QString()); },
                             [] { return KQGetRegString(kSec, kVal, QStringLiteral("dflt"), 1); },
                             QString(), QString()},
                    ReadCase{"StringFromBinaryGivesDefault",
                             [] { KQSetRegBinary(kSec, kVal, QByteArray("\x01\x02", 2)); },
                             [] { return KQGetRegString(kSec, kVal, QStringLiteral("d"), 0); },
                             QStringLiteral("d"), QStringLiteral(R"(@ByteArray(\x1\x2))")}),
    [](const testing::TestParamInfo<ReadCase>& tpi) { return std::string(tpi.param.name); });

TEST_F(Registry, UserDsnOnAFreshMachine)
{
    EXPECT_EQ(KQGetRegDword(QStringLiteral("ODBC"), QStringLiteral("UserDSN"), 65537, 1), 65537u);
    // Asks with default 0 and without creating, so 65537 can come only from what the first read
    // stored.
    EXPECT_EQ(KQGetRegDword(QStringLiteral("ODBC"), QStringLiteral("UserDSN"), 0, 0), 65537u);
}

// The settings file is made as the umask says (QSettings alone made it 0644 under 077); a file
// there keeps its own mode.
TEST_F(Registry, TheFileFollowsTheUmask)
{
    struct Case
    {
        // Bits that a newly made file must not get.
        mode_t umask;
        QFileDevice::Permissions expected;
    };
    // Qt reports the rights of the file's owner and those of the current user as separate flags.
    // The test's user owns the file, so both sets are expected.
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadUser | QFileDevice::WriteUser;
    // The expected modes are 0666 without the mask's bits: 077 leaves 0600, 027 leaves 0640 and
    // 022 leaves 0644.
    const Case cases[] = {{077, owner},
                          {027, owner | QFileDevice::ReadGroup},
                          {022, owner | QFileDevice::ReadGroup | QFileDevice::ReadOther}};
    for (const Case& c : cases) {
        // The trace shows the mask in decimal: 077 appears as 63, 027 as 23 and 022 as 18.
        SCOPED_TRACE(c.umask);
        // Without this the second case would find the first one's file, which keeps its mode, and
        // the new mask would not be tested.
        QFile::remove(userFile());
        // The umask belongs to the whole process, so the old one is kept here and put back at the
        // end of the round.
        const mode_t before = ::umask(c.umask);
        EXPECT_EQ(KQGetRegDword(QStringLiteral("Compare"), QStringLiteral("Made"), 7, 1), 7u);
        EXPECT_EQ(QFile::permissions(userFile()), c.expected);
        // Written again under another umask, the file keeps its mode.
        ::umask(0);
        // Another value name, so that the default is missing and really gets written. Under mask 0
        // a newly made file would come out as 0666, which is how a replaced file that lost its
        // mode would show.
        EXPECT_EQ(KQGetRegDword(QStringLiteral("Compare"), QStringLiteral("Again"), 8, 1), 8u);
        EXPECT_EQ(QFile::permissions(userFile()), c.expected);
        ::umask(before);
    }
}

TEST_F(Registry, ReadWithoutCreateOnEmptyStoreCreatesNothing)
{
    EXPECT_EQ(KQGetRegDword(QStringLiteral("LogFile"), QStringLiteral("ENABLE"), 0, 0), 0u);
    EXPECT_EQ(KQGetRegString(QStringLiteral("Application"), QStringLiteral("Path"), QString(), 0),
              QString());
    char buffer[4] = {'k', 'e', 'e', 'p'};
    EXPECT_EQ(KQGetRegBinary(QStringLiteral("Application"), QStringLiteral("WPM"), buffer, 4), 0);
    // Three reads of different types went by without the create flag, and none of them may leave
    // even an empty file behind.
    EXPECT_FALSE(QFile::exists(userFile()));
}

TEST_F(Registry, BinaryValues)
{
    // Twelve bytes with zeros among them, so a store that stopped at the first zero would lose the
    // end.
    const QByteArray placement = QByteArray::fromHex("01d9d0cb0003000000000000");
    KQSetRegBinary(QStringLiteral("Application"), QStringLiteral("WPM"), placement);
    QByteArray back;
    ASSERT_EQ(KQGetRegBinary(QStringLiteral("Application"), QStringLiteral("WPM"), &back), 1);
    EXPECT_EQ(back, placement);

    // Into a caller's buffer: exact capacity works, a smaller one fails and keeps the buffer.
    char exact[12];
    EXPECT_EQ(KQGetRegBinary(QStringLiteral("Application"), QStringLiteral("WPM"), exact, 12), 1);
    // The length is given because the bytes hold zeros. It also shows that no terminator is added:
    // the buffer has room for the twelve bytes and nothing more.
    EXPECT_EQ(QByteArray(exact, 12), placement);
    char small[4] = {'k', 'e', 'e', 'p'};
    EXPECT_EQ(KQGetRegBinary(QStringLiteral("Application"), QStringLiteral("WPM"), small, 4), 0);
    EXPECT_EQ(std::memcmp(small, "keep", 4), 0);

    // Bytes that look like text and binary zeros survive.
    const QByteArray tricky("@ByteArray(x)\0\n\r,", 17);
    // The 17 bytes are the 13 of "@ByteArray(x)", which looks like QSettings' own mark for binary
    // values, then a zero, a line feed, a carriage return and a comma. The count is passed because
    // the constructor would otherwise stop at the zero.
    KQSetRegBinary(QStringLiteral("Application"), QStringLiteral("WPS"), tricky);
    ASSERT_EQ(KQGetRegBinary(QStringLiteral("Application"), QStringLiteral("WPS"), &back), 1);
    EXPECT_EQ(back, tricky);
    // A text value is not binary.
    KQSetRegString(QStringLiteral("Application"), QStringLiteral("Text"), QStringLiteral("abc"));
    // A stored text answers 0 here, just as a missing value does; it is not handed out as its
    // bytes.
    EXPECT_EQ(KQGetRegBinary(QStringLiteral("Application"), QStringLiteral("Text"), &back), 0);
}

TEST_F(Registry, NestedSectionsAreTheirOwnKeys)
{
    // The same value name is written in a section and in the section below it, with different
    // numbers. The reads use default 1, which is neither of them, so a mix-up or a missing value
    // would show.
    KQSetRegDword(QStringLiteral("Application\\VYMTip"), QStringLiteral("Tip_3Enabble"), 0);
    KQSetRegDword(QStringLiteral("Application"), QStringLiteral("Tip_3Enabble"), 7);
    EXPECT_EQ(KQGetRegDword(QStringLiteral("Application\\VYMTip"), QStringLiteral("Tip_3Enabble"), 1, 0), 0u);
    EXPECT_EQ(KQGetRegDword(QStringLiteral("Application"), QStringLiteral("Tip_3Enabble"), 1, 0), 7u);
    QStringList names;
    ASSERT_EQ(KQListRegValues(QStringLiteral("Application"), &names), 1);
    EXPECT_EQ(names, QStringList{QStringLiteral("Tip_3Enabble")});   // not the nested key's values
    EXPECT_EQ(fileValue(QStringLiteral("Application\\VYMTip\\Tip_3Enabble")), QStringLiteral("0"));
    EXPECT_EQ(fileValue(QStringLiteral("Application\\Tip_3Enabble")), QStringLiteral("7"));
}

// Names that a data source can carry must stay one value, never a group.
class RegistryNames : public Registry, public testing::WithParamInterface<const char*>
{
};

TEST_P(RegistryNames, RoundTripListAndDelete)
{
    const QString section = QStringLiteral("ODBC\\Use Properties");
    // The name goes in front of a fixed ending, as in "with/slash_UseFlags", so blanks at the end
    // of a parameter land in the middle of the value name.
    const QString name = QString::fromUtf8(GetParam()) + QStringLiteral("_UseFlags");
    KQSetRegDword(section, name, 4);
    // A plain neighbour, to show that listing and deleting the odd name leave other values alone.
    KQSetRegDword(section, QStringLiteral("other_UseFlags"), 1);
    // In the file: two values right in the section's group, neither a group of its own.
    const QString group = QStringLiteral("ODBC\\Use%20Properties\\");
    QStringList inGroup;
    // Takes the lines right from the file. Through the functions alone, a name split into a group
    // could still read back correctly and go unnoticed.
    for (const QString& line : fileLines())
        if (line.startsWith(group))
            inGroup << line.mid(group.size());
    ASSERT_EQ(inGroup.size(), 2) << inGroup.join(QLatin1Char('|')).toStdString();
    // The part before the first equals sign is the key. A backslash left in it would be the file's
    // group separator, so "with/slash" would have become a value inside a group "with".
    for (const QString& entry : inGroup)
        EXPECT_FALSE(entry.section(QLatin1Char('='), 0, 0).contains(QLatin1Char('\\')))
            << entry.toStdString();
    EXPECT_TRUE(inGroup.contains(QStringLiteral("other_UseFlags=1")));
    EXPECT_EQ(KQGetRegDword(section, name, 0, 0), 4u);
    QStringList names;
    ASSERT_EQ(KQListRegValues(section, &names), 1);
    EXPECT_TRUE(names.contains(name)) << names.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(names.size(), 2);
    ASSERT_EQ(KQDeleteRegValue(section, name), 1);
    // Default 99 differs from the stored 4, so the deleted value is known to be gone.
    EXPECT_EQ(KQGetRegDword(section, name, 99, 0), 99u);
    ASSERT_EQ(KQListRegValues(section, &names), 1);
    EXPECT_EQ(names, QStringList{QStringLiteral("other_UseFlags")});
}

// The names hold separators of QSettings keys and of key paths, text that already looks escaped,
// INI punctuation, blanks and letters outside ASCII. "%2F" and "with/slash" together demand that
// the percent sign is escaped too, or a literal %2F would come back as a slash.
INSTANTIATE_TEST_SUITE_P(Names, RegistryNames,
                         testing::Values("plain", "with/slash", "back\\slash", "per%25cent",
                                         "%2F", "with blanks  ", "Größe-データ", "[x]=y;#z",
                                         "a,b"));

TEST_F(Registry, ListingAMissingSectionIsEmpty)
{
    // Starts with an entry, so that a call which only appends, or returns early without clearing
    // the list, is caught.
    QStringList names{QStringLiteral("stale")};
    EXPECT_EQ(KQListRegValues(QStringLiteral("NoSuchSection"), &names), 1);
    EXPECT_TRUE(names.isEmpty());
    // Deleting what is not there counts as done and answers 1.
    EXPECT_EQ(KQDeleteRegValue(QStringLiteral("NoSuchSection"), QStringLiteral("x")), 1);
}

TEST_F(Registry, ReadsFallBackToTheSystemWideFile)
{
    // The folder is made first, since SetUp removes only the file in it and nothing else has to
    // have created it.
    QDir().mkpath(QFileInfo(systemFile()).path());
    {
        // Lives in a block of its own: QSettings writes pending changes at the latest when it is
        // destroyed, and the reads below need them on disk.
        QSettings sys(systemFile(), QSettings::NativeFormat);
        sys.setValue(QStringLiteral("VYM Tidewell/Application/Path"), QStringLiteral("/opt/vym/"));
        sys.setValue(QStringLiteral("VYM Tidewell/LogFile/ENABLE"), 1);
    }
    EXPECT_EQ(KQGetRegString(QStringLiteral("Application"), QStringLiteral("Path"), QString(), 0),
              QStringLiteral("/opt/vym/"));
    // The per-user file is still missing here, so 1 can come only from the system-wide one.
    EXPECT_EQ(KQGetRegDword(QStringLiteral("LogFile"), QStringLiteral("ENABLE"), 0, 0), 1u);
    // A per-user value wins.
    KQSetRegDword(QStringLiteral("LogFile"), QStringLiteral("ENABLE"), 0);
    // Three different numbers keep the sources apart: 0 from the user, 1 from the system-wide
    // file, 5 from the default.
    EXPECT_EQ(KQGetRegDword(QStringLiteral("LogFile"), QStringLiteral("ENABLE"), 5, 0), 0u);
}

TEST_F(Registry, KeyObjectReportsMissingKeyAndNullNames)
{
    KQRegKey key;
    // With create flag 0 a missing key is refused, and the object keeps the reason for
    // GetLastResult.
    EXPECT_EQ(key.Open(QStringLiteral("Software\\zoTremont\\VYM 4.0\\VYM Tidewell\\\\Nope"), 0), 0);
    EXPECT_EQ(key.GetLastResult(), KQ_REG_FILE_NOT_FOUND);
    std::uint32_t v = 1;
    // After the failed Open the read answers 0 and leaves v at 1. Neither the default 2 nor the
    // create flag has an effect.
    EXPECT_EQ(key.ReadDword(QStringLiteral("x"), &v, 2, 1), 0);   // no key open
    EXPECT_EQ(v, 1u);
    // With flag 1 the same path opens. The last check shows that opening a key for creation makes
    // no file by itself; that takes a value.
    ASSERT_EQ(key.Open(QStringLiteral("Software\\zoTremont\\VYM 4.0\\VYM Tidewell\\\\Nope"), 1), 1);
    EXPECT_EQ(key.ReadDword(QString(), &v, 2, 1), 0);             // null value name
    EXPECT_FALSE(QFile::exists(userFile()));
}

TEST_F(Registry, UnwritableStoreReportsFailure)
{
    // A folder where the file should be: every write fails, reads give defaults.
    QDir().mkpath(userFile());
    KQRegKey key;
    ASSERT_EQ(key.Open(QStringLiteral("Software\\zoTremont\\VYM 4.0\\VYM Tidewell\\\\S"), 1), 1);
    EXPECT_EQ(key.WriteDword(QStringLiteral("v"), 1), 0);
    EXPECT_NE(key.GetLastResult(), KQ_REG_SUCCESS);
    // The create flag asks for a write that cannot succeed, yet the caller still gets the default.
    EXPECT_EQ(KQGetRegDword(QStringLiteral("S"), QStringLiteral("v"), 42, 1), 42u);
    // SetUp cannot remove a folder, so leaving it here would block the store for the tests that
    // follow.
    QDir(userFile()).removeRecursively();
}

// A write that does not reach the disk answers failure, and the process goes on reading what
// the file holds (not the value that failed), as does the next start.
TEST_F(Registry, AFailedWriteLeavesTheFileAndWhatTheSessionReads)
{
    const QString section = QStringLiteral("EMail");
    const QString name = QStringLiteral("SMTPServerName");
    ASSERT_TRUE(KQSetRegString(section, name, QStringLiteral("old.example.org")));
    // The bytes are taken as they are for a later comparison. A file that cannot be opened gives
    // an empty array, which the next check stops at.
    const QByteArray before = [] {
        QFile f(userFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(before.isEmpty());
    // The file may not grow: the new, longer value cannot be written.
    const int answer = kqtest::RunWithFileSizeLimit(before.size(), [&] {
        // The new name has 20 characters and the old one 15, so the file would have to grow by
        // five bytes past the limit, which is its present size.
        const bool written = KQSetRegString(section, name, QStringLiteral("new.mail.example.org"));
        const QString read = KQGetRegString(section, name, QString(), 0);
        // Two answers packed into one number: 1 for a write that claims success, 2 for a read that
        // still gives the old name. Only 2 alone is right; 3 would be a false success and 0 a
        // session that lost the old value.
        return (written ? 1 : 0) | (read == QStringLiteral("old.example.org") ? 2 : 0);
    });
    EXPECT_EQ(answer, 2) << "1: the write answered success, 2: the session reads the file";
    QFile f(userFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Byte for byte the same, so the failed write left neither a shortened file nor a partly
    // changed one.
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(KQGetRegString(section, name, QString(), 0), QStringLiteral("old.example.org"));
}

// Several running copies write at the same moment: every write that answered success is in
// the file afterwards.
TEST_F(Registry, WritesOfSeveralProcessesAtOnceAreAllKept)
{
    // Six processes with 40 writes make 240 values, under names that do not overlap; a missing one
    // was therefore lost and not overwritten by a namesake.
    constexpr int kProcesses = 6;
    constexpr int kWrites = 40;
    // Serves as a starting gate. Nothing is written to it; the children wait for its end of file.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child closes its own copy of the write end first. As long as one copy is open
        // anywhere, the read below would not see the end of file, and the child would wait for
        // itself.
        if (pid == 0) {
            ::close(go[1]);
            char c;
            // Blocks until the parent and the other children have closed their write ends, then
            // read returns 0 and the loop ends.
            while (::read(go[0], &c, 1) > 0) {
            }
            int failed = 0;
            // The number tells who wrote it and when: process 5 stores 5039 as its last value,
            // under "p5-39".
            for (int i = 0; i < kWrites; ++i)
                if (!KQSetRegDword(QStringLiteral("Race"), QStringLiteral("p%1-%2").arg(p).arg(i),
                                   static_cast<std::uint32_t>(p * 1000 + i)))
                    ++failed;
            // _exit leaves without running exit handlers and static destructors, which belong to
            // the parent's test run. The exit code is the only report that gets back.
            _exit(failed == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);   // all start at once
    // Waits for the children before the file is read; a value still being written would otherwise
    // count as missing.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write answered failure";
    }
    int missing = 0;
    // The default 0xFFFFFFFF lies far above the highest number written, 5039, so a missing value
    // cannot pass for a stored one.
    for (int p = 0; p < kProcesses; ++p)
        for (int i = 0; i < kWrites; ++i)
            if (KQGetRegDword(QStringLiteral("Race"), QStringLiteral("p%1-%2").arg(p).arg(i),
                              0xFFFFFFFFu, 0)
                != static_cast<std::uint32_t>(p * 1000 + i))
                ++missing;
    EXPECT_EQ(missing, 0);
}

} // namespace
