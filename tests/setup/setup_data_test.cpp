// The setup archive, the descriptor and the product table, desktop entries and the
// default-application list, the protected locations and the free-space check: no database, no
// installation.

#include "ziptestutil.h"

#include "platform/odbcinstaller.h"
#include "setup/desktopentry.h"
#include "setup/installactions.h"
#include "setup/installremover.h"
#include "setup/setuparchive.h"
#include "support/filesizelimit.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <functional>
#include <map>

using kqtest::ZipMember;

namespace {

// Runs the setup functions on small inputs built on the spot and compares the outcome with exact
// expected values. The archive tests turn ZipMember lists into a file with WriteZip, damage it
// with Flip where a case wants that, and take Listing snapshots around KQUnpackArchive to show
// what changed on disk. The desktop entry tests make a round trip: a path is quoted, formatted
// into an entry, pulled out by ExecOf and parsed back by ParseExec. The default-application tests
// likewise merge a line in and take it out again. Tests that write files do so in a QTemporaryDir
// of their own, so no test depends on another having run first.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Bytes that do not compress to nothing.
QByteArray Payload(int size, int seed)
{
    // The bytes depend only on size and seed, so a test can call this again to get the expected
    // content instead of keeping a copy. Two seeds give different bytes at the same size, which
    // lets a test tell an old member from a new one.
    QByteArray b(size, '\0');
    quint32 x = 2463534242u + quint32(seed);
    for (int i = 0; i < size; ++i) {
        // A 32-bit xorshift step. It would stay at zero for ever from a zero state, which is why
        // the seed is added to a large non-zero constant.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Each seventh byte, from index 0 on, is one of 26 small letters and the others are 'A' to
        // 'P' from the low four bits. Deflate can shrink this by only about half, so a compressed
        // 200000-byte member is still long enough to damage at offset 1000.
        b[i] = char(i % 7 == 0 ? 'a' + (x % 26) : (x & 0x0F) + 'A');
    }
    return b;
}

// Every path below a folder with its content, to see that nothing changed.
std::map<QString, QByteArray> Listing(const QString& folder)
{
    // Keys are relative to the folder, so the map can be compared with another snapshot or have
    // single entries erased by name. Times and permissions are not recorded, so a change in those
    // alone goes unseen.
    std::map<QString, QByteArray> out;
    // Hidden and System are needed so that a leftover temporary dot file or a dangling link shows
    // up as a difference.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QFileInfo info(p);
        // The link check has to come first, because isDir() follows a link and would report a
        // linked folder as a folder. A link's target is neither read nor entered.
        out[QDir(folder).relativeFilePath(p)] =
            info.isSymLink() ? "link" : info.isDir() ? "dir" : kqtest::ReadAll(p);
    }
    return out;
}

// The smallest set that satisfies kRequired: "vym" is deflated and the other two are stored, so
// both ways of holding a member are covered. Tests change members by index (0 is "vym", 2 is
// "libkqcore.so"), so the order must stay.
std::vector<ZipMember> GoodMembers()
{
    return {{"vym", Payload(200000, 1), true, 0},
            {"Data.vym", "VYT", false, 0},
            {"libkqcore.so", Payload(5000, 2), false, 0}};
}

// Passed to KQUnpackArchive as the members that must be present. It has to match the names in
// GoodMembers, or the success cases would fail.
const QStringList kRequired = {S("vym"), S("Data.vym"), S("libkqcore.so")};

// One row of the archive table: how to make the file, and what unpacking it must give.
struct ArchiveCase
{
    // Used as the test's name through KQ_PARAM_NAME, so it must be unique in the table and made of
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    // Makes the archive at the path; returns false when it cannot.
    std::function<bool(const QString&)> make;
    // The return value wanted from KQUnpackArchive: 1 for unpacked, 0 for refused.
    int expected;
    QStringList expectedFiles; // on success
};

// Damages one byte of a member's data as it lies in the archive, leaving the file's length and its
// headers alone. The offset counts stored bytes, compressed ones for a deflated member, and is
// checked only against the end of the whole file, so the caller must keep it inside the member.
bool Flip(const QString& path, const std::string& member, qsizetype offsetInData)
{
    QByteArray zip = kqtest::ReadAll(path);
    const qsizetype at = kqtest::MemberDataOffset(zip, member);
    if (at < 0 || at + offsetInData >= zip.size())
        return false;
    // XOR with a non-zero value changes the byte whatever it was, so the damage cannot turn out to
    // be no change.
    zip[at + offsetInData] = char(zip[at + offsetInData] ^ 0x5A);
    return kqtest::WriteAll(path, zip);
}

std::vector<ArchiveCase> ArchiveCases()
{
    // Puts the extra members after the good ones. An unpacker that wrote members as it met them
    // would have written three files before reaching the bad one, and the listing would show it.
    auto with = [](std::vector<ZipMember> extra) {
        // The list is captured by value because the returned function runs later, inside the test,
        // when the argument of the outer lambda is gone.
        return [extra](const QString& p) {
            std::vector<ZipMember> m = GoodMembers();
            m.insert(m.end(), extra.begin(), extra.end());
            return kqtest::WriteZip(p, m);
        };
    };
    const QStringList good = {S("vym"), S("Data.vym"), S("libkqcore.so")};
    return {
        {"normal", with({}), 1, good},
        {"zero_size_member_makes_no_file", with({{"empty", QByteArray(), true, 0}}), 1, good},
        {"name_with_folder", with({{"sub/f", "x", true, 0}}), 0, {}},
        {"folder_entry", with({{"sub/", QByteArray(), false, 0}}), 0, {}},
        {"name_going_up", with({{"../x", "x", true, 0}}), 0, {}},
        {"absolute_name", with({{"/abs", "x", true, 0}}), 0, {}},
        {"dot_dot", with({{"..", "x", true, 0}}), 0, {}},
        {"backslash", with({{"a\\b", "x", true, 0}}), 0, {}},
        {"control_character", with({{"bad\nname", "x", true, 0}}), 0, {}},
        {"symbolic_link_member", with({{"link", "/etc/passwd", false, S_IFLNK | 0777}}), 0, {}},
        {"member_twice", with({{"vym", "again", true, 0}}), 0, {}},
        {"stored_member_with_flipped_byte",
         [](const QString& p) { return kqtest::WriteZip(p, GoodMembers()) && Flip(p, "libkqcore.so", 100); },
         0, {}},
        {"damaged_deflated_member",
         [](const QString& p) { return kqtest::WriteZip(p, GoodMembers()) && Flip(p, "vym", 1000); }, 0,
         {}},
        {"required_member_missing",
         [](const QString& p) {
             // "libkqcore.so" is left out. The archive itself is well formed, so only the check
             // against the required names can refuse it.
             return kqtest::WriteZip(p, {{"vym", "x", true, 0}, {"Data.vym", "VYT", false, 0}});
         },
         0, {}},
        {"truncated_archive",
         [](const QString& p) {
             if (!kqtest::WriteZip(p, GoodMembers()))
                 return false;
             // A zip file has its central directory at the end, so keeping the first half cuts the
             // directory off along with part of the data.
             const QByteArray all = kqtest::ReadAll(p);
             return kqtest::WriteAll(p, all.left(all.size() / 2));
         },
         0, {}},
        {"not_an_archive", [](const QString& p) { return kqtest::WriteAll(p, "just some text\n"); }, 0,
         {}},
        {"no_archive", [](const QString&) { return true; }, 0, {}},
    };
}

// Adds no state of its own; it only carries the table row to the test.
class SetupArchive : public testing::TestWithParam<ArchiveCase>
{
};

// Checks both outcomes with one snapshot: a refused archive must leave the case folder exactly as
// it was, and an accepted one may add only the expected files inside the target.
TEST_P(SetupArchive, UnpacksWholeOrWritesNothing)
{
    const ArchiveCase& c = GetParam();
    QTemporaryDir dir(kqtest::ProcessTempDir() + S("/archive-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    // A sentinel beside the target: nothing may appear outside the target.
    const QString caseFolder = dir.filePath(S("case"));
    // The target lies one level below the folder that is listed, so a member such as "../x" that
    // got out would land next to the sentinel and be noticed.
    const QString target = caseFolder + S("/target");
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_TRUE(kqtest::WriteAll(caseFolder + S("/sentinel"), "sentinel"));
    // The archive is kept outside the case folder, so it does not appear in the listings.
    const QString archive = dir.filePath(S("SETUPDATA.pxa"));
    ASSERT_TRUE(c.make(archive));
    // Must be taken after the target and the sentinel exist and before the unpacking, or they
    // would count as changes.
    const auto before = Listing(caseFolder);

    QString error;
    EXPECT_EQ(KQUnpackArchive(archive, target, kRequired, &error), c.expected) << error.toStdString();
    if (c.expected == 0) {
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(Listing(caseFolder), before);
        return;
    }
    // Hidden entries are included, so a temporary file left in the target after a success also
    // fails the comparison.
    QStringList files = QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    files.sort();
    QStringList expected = c.expectedFiles;
    expected.sort();
    EXPECT_EQ(files, expected);
    for (const ZipMember& m : GoodMembers())
        EXPECT_EQ(kqtest::ReadAll(QDir(target).filePath(QString::fromStdString(m.name))), m.data)
            << m.name;
    // With the expected files taken out, what remains must equal the earlier listing: the "target"
    // folder entry and the untouched sentinel.
    auto after = Listing(caseFolder);
    for (const QString& f : expected)
        after.erase(S("target/") + f);
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Archives, SetupArchive, testing::ValuesIn(ArchiveCases()),
                         KQ_PARAM_NAME(ArchiveCase, name));

// Unpacks three archives into the same target in turn: two whole ones, where the second must win,
// and a damaged one, which must change nothing.
TEST(SetupArchive, UnpackingAgainReplacesTheFilesAndAFailureKeepsThem)
{
    QTemporaryDir dir(kqtest::ProcessTempDir() + S("/again-XXXXXX"));
    const QString target = dir.filePath(S("t"));
    ASSERT_TRUE(QDir().mkpath(target));
    const QString first = dir.filePath(S("1.pxa")), second = dir.filePath(S("2.pxa")),
                  broken = dir.filePath(S("3.pxa"));
    std::vector<ZipMember> m = GoodMembers();
    ASSERT_TRUE(kqtest::WriteZip(first, m));
    // The new "vym" is shorter than the first (150000 against 200000 bytes), so writing over the
    // old file without cutting it would leave a tail and fail the comparison.
    m[0].data = Payload(150000, 9);
    ASSERT_TRUE(kqtest::WriteZip(second, m));
    std::vector<ZipMember> b = GoodMembers();
    // The broken archive differs from the unpacked state in two members: this one, and "vym",
    // which is back to its 200000-byte form. If the intact "vym" were put in place before the
    // damage in the third member was found, the listing would change.
    b[2].data = Payload(5000, 3);
    ASSERT_TRUE(kqtest::WriteZip(broken, b) && Flip(broken, "libkqcore.so", 10));

    QString error;
    ASSERT_EQ(KQUnpackArchive(first, target, kRequired, &error), 1) << error.toStdString();
    ASSERT_EQ(KQUnpackArchive(second, target, kRequired, &error), 1) << error.toStdString();
    EXPECT_EQ(kqtest::ReadAll(QDir(target).filePath(S("vym"))), m[0].data);
    const auto whole = Listing(target);
    // A damaged archive later leaves the earlier members as they were.
    EXPECT_EQ(KQUnpackArchive(broken, target, kRequired, &error), 0);
    EXPECT_EQ(Listing(target), whole);
}

// A folder bears the name of the last member. The two members before it could be moved without
// trouble, so an unchanged listing shows that the obstacle is found before the first move.
TEST(SetupArchive, AFolderInTheWayStopsTheUnpackingBeforeAnyMove)
{
    QTemporaryDir dir(kqtest::ProcessTempDir() + S("/inway-XXXXXX"));
    const QString target = dir.filePath(S("t"));
    ASSERT_TRUE(QDir().mkpath(target + S("/libkqcore.so")));
    const QString archive = dir.filePath(S("a.pxa"));
    ASSERT_TRUE(kqtest::WriteZip(archive, GoodMembers()));
    const auto before = Listing(target);
    QString error;
    EXPECT_EQ(KQUnpackArchive(archive, target, kRequired, &error), 0);
    EXPECT_TRUE(error.contains(S("in the way"))) << error.toStdString();
    EXPECT_EQ(Listing(target), before);
}

// A file size limit stands in for the full disk. Only "vym" with its 200000 bytes goes over the
// 50000 allowed; the other two members would fit.
TEST(SetupArchive, AFullDiskIsReportedAndLeavesNoMemberUnderItsName)
{
    QTemporaryDir dir(kqtest::ProcessTempDir() + S("/full-XXXXXX"));
    const QString target = dir.filePath(S("t"));
    ASSERT_TRUE(QDir().mkpath(target));
    const QString archive = dir.filePath(S("a.pxa"));
    ASSERT_TRUE(kqtest::WriteZip(archive, GoodMembers()));
    const int result = kqtest::RunWithFileSizeLimit(50000, [&] {
        QString error;
        const int r = KQUnpackArchive(archive, target, kRequired, &error);
        // Only a number leaves the lambda, so the error text is printed here when it is not the
        // expected one.
        if (!error.contains(S("File too large")))
            fprintf(stderr, "unpack: %s\n", qPrintable(error));
        // 7 means refused with the right message. Otherwise the result tells the return value: 100
        // for a refusal with another message, 101 for an unpacking that went through.
        return r == 0 && error.contains(S("File too large")) ? 7 : 100 + r;
    });
    EXPECT_EQ(result, 7);
    // The listing counts hidden files too, so partly written temporary files must be gone as well.
    EXPECT_TRUE(Listing(target).empty());
}

// The descriptor and the product table.
struct DescriptorCase
{
    const char* name;
    const char* bytes; // nullptr: no file
    // The length is given apart from the bytes so that a file of zero bytes and no file at all can
    // be two different cases.
    int size;
    // The return value wanted from KQReadSetupDescriptor: 0 when the header is accepted, -1
    // otherwise.
    int expected;
    const char* code;
    // Separate from the expected value, because a descriptor can be read well and still name no
    // product: "VYQ" gives the code "Q" but no row.
    bool hasRow;
};

class SetupDescriptor : public testing::TestWithParam<DescriptorCase>
{
};

// Runs the reader and the selection on the same folder, since a code that can be read is not yet a
// product that can be installed.
TEST_P(SetupDescriptor, ReadsTheCodeAndSelectsTheRow)
{
    const DescriptorCase& c = GetParam();
    QTemporaryDir dir(kqtest::ProcessTempDir() + S("/descriptor-XXXXXX"));
    if (c.bytes) {
        ASSERT_TRUE(kqtest::WriteAll(dir.filePath(S("Data.vym")), QByteArray(c.bytes, c.size)));
    }
    // A start value that no row expects, so a reader that returned 0 without setting the code
    // would be caught. For "VY" the code has to become empty.
    QString code = S("unchanged");
    EXPECT_EQ(KQReadSetupDescriptor(dir.path(), &code), c.expected);
    if (c.expected == 0) {
        EXPECT_EQ(code, S(c.code));
    }
    KQSetupProductInfo row;
    EXPECT_EQ(KQSelectSetupProduct(dir.path(), &row), c.hasRow ? 0 : -1);
    if (c.hasRow) {
        EXPECT_EQ(row.displayName, S("VYM Tidewell"));
        EXPECT_EQ(row.executableName, S("zendrel"));
        EXPECT_EQ(row.captionSuffix, S(" - VYM: Tidewell 4.0"));
    }
}

// "VY" is the header and the byte after it the code; further bytes are ignored, so "VYTxyz" gives
// "T" just as "VYT" does.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, SetupDescriptor,
    testing::Values(DescriptorCase{"ours", "VYT", 3, 0, "T", true},
                    DescriptorCase{"ours_with_more_bytes", "VYTxyz", 6, 0, "T", true},
                    DescriptorCase{"header_only_has_no_row", "VY", 2, 0, "", false},
                    DescriptorCase{"unknown_code_has_no_row", "VYQ", 3, 0, "Q", false},
                    DescriptorCase{"another_header", "XYT", 3, -1, "", false},
                    DescriptorCase{"empty_file", "", 0, -1, "", false},
                    DescriptorCase{"no_file", nullptr, 0, -1, "", false}),
    KQ_PARAM_NAME(DescriptorCase, name));

TEST(SetupProductTable, TheNamesFitFoldersEntriesAndDataSourceNames)
{
    // An assertion rather than an expectation, because front() on an empty table would be
    // undefined.
    ASSERT_EQ(KQSetupProducts().size(), 1u);
    const KQSetupProductInfo& row = KQSetupProducts().front();
    EXPECT_EQ(row.code, QLatin1Char('T'));
    // The limit comes from the data source name. KQDemoDataSourceName adds the 16 characters
    // "_DemoDB_SQLite_1", so a display name of 16 gives 32, the longest data source name ODBC
    // allows.
    EXPECT_LE(row.displayName.size(), 16);
    for (QChar c : row.displayName)
        EXPECT_TRUE((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                    || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(' '))
            << row.displayName.toStdString();
    // The product id is the display name in small letters with the blank turned into a hyphen; the
    // data source name keeps the case and uses underscores.
    EXPECT_EQ(KQProductId(row.displayName), S("vym-tidewell"));
    EXPECT_EQ(KQDemoDataSourceName(row.displayName, 1), S("VYM_Tidewell_DemoDB_SQLite_1"));
    EXPECT_EQ(KQDemoDataSourceName(S("A B C"), 2), S("A_B_C_DemoDB_SQLite_2"));
    for (int n = 1; n <= 2; ++n)
        EXPECT_TRUE(KQIsUsableDataSourceName(KQDemoDataSourceName(row.displayName, n)));
    // The longest display name allowed still gives usable names.
    EXPECT_TRUE(KQIsUsableDataSourceName(KQDemoDataSourceName(S("ABCDEFGHIJKLMNOP"), 2)));
    EXPECT_TRUE(KQRequiredArchiveMembers().contains(S("vym")));
    EXPECT_TRUE(KQRequiredArchiveMembers().contains(S("libkqcore.so")));
}

// Undoes the string escapes of a desktop entry value, then splits an Exec value into its
// arguments by the quoting rules of the desktop entry format.
QStringList ParseExec(const QString& value)
{
    // The escapes are undone in the reverse of the order they were written: first those of the
    // string value, then the Exec quoting. One backslash in a path is two inside the quotes and
    // four in the file; this pass makes four into two, the next makes two into one.
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            // Takes the character after the backslash and steps over it, so the second half of an
            // escaped backslash does not start another escape. A backslash at the very end has
            // nothing to escape and is kept.
            const QChar n = value[++i];
            unescaped += n == QLatin1Char('s') ? QLatin1Char(' ')
                         : n == QLatin1Char('n') ? QLatin1Char('\n')
                         : n == QLatin1Char('t') ? QLatin1Char('\t')
                         : n == QLatin1Char('r') ? QLatin1Char('\r')
                                                 : n;
        } else {
            unescaped += value[i];
        }
    }
    QStringList args;
    QString cur;
    // Tells whether an argument has begun, which the text alone cannot: "" in quotes is an
    // argument though it is empty, while a second blank in a row is none.
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < unescaped.size()) {
                // Inside quotes a backslash makes the next character plain, so an escaped double
                // quote does not end the argument.
                cur += unescaped[++i];
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('%') && i + 1 < unescaped.size() && unescaped[i + 1] == QLatin1Char('%')) {
                // A doubled percent sign stands for one, so "100%%f" in quotes comes back as
                // "100%f". Outside quotes nothing is changed, which leaves the field code %f for
                // the test to see.
                cur += c;
                ++i;
            } else {
                cur += c;
            }
        } else if (c == QLatin1Char(' ')) {
            if (any)
                args << cur;
            cur.clear();
            any = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else {
            cur += c;
            any = true;
        }
    }
    // The last argument has no blank after it, so it is added here.
    if (any)
        args << cur;
    return args;
}

// Returns the first Exec value still escaped, as ParseExec wants it. Without such a line the
// result is empty, ParseExec gives no arguments and the comparison in the test fails.
QString ExecOf(const QByteArray& entryText)
{
    for (const QByteArray& line : entryText.split('\n'))
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    return {};
}

// One folder whose name holds a character that is special in an Exec value; the test puts the
// program name after it.
struct ExecCase
{
    const char* name;
    const char* folder;
};

class SetupExec : public testing::TestWithParam<ExecCase>
{
};

// Checks the quoting twice: ParseExec must give back the exact path, and desktop-file-validate
// must accept the entry as a whole.
TEST_P(SetupExec, AProgramPathComesBackWholeAndTheEntryIsValid)
{
    const QString program = S(GetParam().folder) + S("/zendrel");
    QString quoted;
    // The flag tells that the argument is the program. The rules for it are stricter, as the test
    // of refused folders below shows.
    ASSERT_TRUE(KQQuoteExecArgument(program, true, &quoted));
    KQDesktopEntry entry;
    entry.name = S("VYM Tidewell");
    // The field code is added after the quoting. Passed through it, the percent sign would be
    // treated as text and the desktop would not put the file's path there.
    entry.exec = quoted + S(" %f");
    entry.mimeType = S("application/x-vym-workspace;");
    entry.categories = S("Development;Database;");
    QString error;
    const QByteArray text = KQFormatDesktopEntry(entry, &error);
    ASSERT_FALSE(text.isEmpty()) << error.toStdString();
    EXPECT_EQ(ParseExec(ExecOf(text)), (QStringList{program, S("%f")}));

    QTemporaryDir dir(kqtest::ProcessTempDir() + S("/entry-XXXXXX"));
    const QString file = dir.filePath(S("zotremont-vym-tidewell.desktop"));
    ASSERT_TRUE(kqtest::WriteAll(file, text));
    const QString validator = QStandardPaths::findExecutable(S("desktop-file-validate"));
    // A missing validator fails the test instead of skipping it, so the machine running the tests
    // needs the tool installed.
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate (desktop-file-utils) is missing";
    QProcess p;
    // Joins the tool's two output streams, so that the single readAll() in the failure message
    // shows all it said.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(validator, {file});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString() << text.toStdString();
}

// In "percent" the folder itself ends in what looks like a field code, so it tells whether the
// sign was doubled. In the non-ASCII path the letter e is written as \x65, because a plain e after
// \x9f would be read as another digit of that escape.
INSTANTIATE_TEST_SUITE_P(
    Folders, SetupExec,
    testing::Values(ExecCase{"blank", "/opt/zoTremont/VYM 4.0/VYM Tidewell"},
                    ExecCase{"double_quote", "/opt/a\"b"}, ExecCase{"backtick", "/opt/a`b"},
                    ExecCase{"dollar", "/opt/$HOME"}, ExecCase{"backslash", "/opt/a\\b\\\\c"},
                    ExecCase{"percent", "/opt/100%f"},
                    ExecCase{"non_ascii", "/opt/Gr\xc3\xbc\xc3\x9f\x65 \xe6\x97\xa5\xe6\x9c\xac"}),
    KQ_PARAM_NAME(ExecCase, name));

// The desktop entry format does not allow an equals sign in the program's path, so it is refused
// with the flag set and accepted for an ordinary argument. Control characters are refused in both:
// newline and tab for the program, \x01 for the argument.
TEST(SetupExec, AFolderThatCannotBeNamedIsRefused)
{
    QString out;
    EXPECT_FALSE(KQQuoteExecArgument(S("/opt/a=b/zendrel"), true, &out));
    EXPECT_FALSE(KQQuoteExecArgument(S("/opt/a\nb/zendrel"), true, &out));
    EXPECT_FALSE(KQQuoteExecArgument(S("/opt/a\tb/zendrel"), true, &out));
    EXPECT_TRUE(KQQuoteExecArgument(S("/opt/a=b/Help/VYMHelp.html"), false, &out));
    EXPECT_FALSE(KQQuoteExecArgument(S("/opt/a\x01.html"), false, &out));
}

// The default-application list: our line in, everything else byte for byte, and out again.
struct MimeAppsCase
{
    const char* name;
    const char* before;
    // The whole text after the merge. Taking our line out of it must give the text before, byte
    // for byte.
    const char* merged;
};

class SetupMimeApps : public testing::TestWithParam<MimeAppsCase>
{
};

// Goes there and back for one list, then checks that removal keeps its hands off a line that no
// longer names our entry.
TEST_P(SetupMimeApps, MergesOurLineAndTakesItOutAgain)
{
    const MimeAppsCase& c = GetParam();
    const QString type = S("application/x-vym-workspace"), entry = S("zotremont-vym-tidewell.desktop");
    // Filled by the merge and needed by the removal. The merged text alone does not tell which
    // program was named before or what had to be added around the line, so an uninstaller must
    // have kept both.
    QString previous, appended;
    const QByteArray merged = KQMergeDefaultApplication(c.before, type, entry, &previous, &appended);
    EXPECT_EQ(merged.toStdString(), std::string(c.merged));
    QByteArray back;
    ASSERT_TRUE(KQRemoveDefaultApplication(merged, type, entry, previous, appended, &back));
    EXPECT_EQ(back.toStdString(), std::string(c.before));
    // Changed by the user since: left alone.
    QByteArray changed = merged;
    // Only the value is changed and the key stays, so a removal that looked for the key alone
    // would wrongly delete the user's choice.
    changed.replace("=zotremont-vym-tidewell.desktop", "=someone-else.desktop");
    EXPECT_FALSE(KQRemoveDefaultApplication(changed, type, entry, previous, QString(), &back));
}

// Covers installing twice. The second merge finds our own line and must not report it as the
// earlier default, or the removal would put our entry back instead of taking it out.
TEST(SetupMimeAppsAgain, AnEarlierLineOfOursIsNotPutBack)
{
    const QString type = S("application/x-vym-workspace"), entry = S("zotremont-vym-tidewell.desktop");
    const QByteArray before = "[Default Applications]\ntext/html=firefox.desktop\n";
    QString previous, appended;
    const QByteArray once = KQMergeDefaultApplication(before, type, entry, &previous, &appended);
    const QByteArray twice = KQMergeDefaultApplication(once, type, entry, &previous, &appended);
    EXPECT_EQ(twice, once);
    EXPECT_TRUE(previous.isEmpty());
    QByteArray back;
    ASSERT_TRUE(KQRemoveDefaultApplication(twice, type, entry, previous, appended, &back));
    EXPECT_EQ(back, before);
}

// A new line goes to the end of its group but before the blank line that closes it, and after an
// indented comment. A line for our type naming another program is replaced where it stands. If the
// group is missing it is added after a blank line, once an unfinished last line has been ended.
INSTANTIATE_TEST_SUITE_P(
    Lists, SetupMimeApps,
    testing::Values(
        MimeAppsCase{"no_file", "",
                     "[Default Applications]\napplication/x-vym-workspace=zotremont-vym-tidewell.desktop\n"},
        MimeAppsCase{"other_groups_comments_and_keys",
                     "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
                     "text/html=firefox.desktop\n  # keep\n\n[Removed Associations]\nimage/png=x.desktop\n",
                     "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
                     "text/html=firefox.desktop\n  # keep\n"
                     "application/x-vym-workspace=zotremont-vym-tidewell.desktop\n\n[Removed Associations]\n"
                     "image/png=x.desktop\n"},
        MimeAppsCase{"another_program_named_for_our_type",
                     "[Default Applications]\napplication/x-vym-workspace=other.desktop\ntext/x-c=vim.desktop\n",
                     "[Default Applications]\napplication/x-vym-workspace=zotremont-vym-tidewell.desktop\n"
                     "text/x-c=vim.desktop\n"},
        MimeAppsCase{"no_group_and_no_last_line_end", "[Added Associations]\na/b=c.desktop",
                     "[Added Associations]\na/b=c.desktop\n\n[Default Applications]\n"
                     "application/x-vym-workspace=zotremont-vym-tidewell.desktop\n"}),
    KQ_PARAM_NAME(MimeAppsCase, name));

// Protected locations by their text alone (no files).
struct ProtectedCase
{
    const char* path;
    bool isProtected;
};

// A system or shared folder is protected, but a folder of the product's own inside one is not:
// "/usr/share" is true and "/usr/share/VYM Tidewell" is false. The check must tell the two apart
// by the whole path, since a mere prefix match would refuse every usual installation folder.
TEST(SetupGuardText, ProtectedLocations)
{
    const KQInstallLocations loc = KQMakeInstallLocations(KQInstallScope::User);
    const std::vector<ProtectedCase> cases = {
        {"/", true},
        {"/usr", true},
        {"/usr/share", true},
        {"/usr/local/lib64", true},
        {"/lib32", true},
        {"/home", true},
        {"/etc", true},
        {"/var/tmp", true},
        {"/opt/zoTremont", true},
        {"/opt/zoTremont/VYM 4.0", true},
        {"/usr/VYM Tidewell", false},
        {"/VYM Tidewell", false},
        {"/opt/zoTremont/VYM 4.0/VYM Tidewell", false},
        {"/usr/share/VYM Tidewell", false},
    };
    for (const ProtectedCase& c : cases)
        EXPECT_EQ(KQIsProtectedLocation(S(c.path), loc), c.isProtected) << c.path;
    // These paths depend on the environment of the test run, so they are taken from it and not
    // written in the table.
    EXPECT_TRUE(KQIsProtectedLocation(QDir::tempPath(), loc));
    EXPECT_TRUE(KQIsProtectedLocation(QDir::homePath(), loc));
    EXPECT_TRUE(KQIsProtectedLocation(loc.ApplicationsFolder(), loc));
    EXPECT_TRUE(KQIsProtectedLocation(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")), loc));
    EXPECT_FALSE(KQIsProtectedLocation(QDir::tempPath() + S("/kq/VYM Tidewell"), loc));
}

TEST(SetupFreeSpace, TheNearestExistingFolderIsAskedAndTheNeedCountsEverything)
{
    QTemporaryDir dir(kqtest::ProcessTempDir() + S("/space-XXXXXX"));
    // Three levels are missing, so the search has to climb more than one step before it reaches
    // the temporary folder.
    const QString missing = dir.filePath(S("not/yet/there"));
    EXPECT_EQ(KQNearestExistingFolder(missing), dir.path());
    EXPECT_EQ(KQHasFreeSpace(missing, 1), 1);
    // 2 to the power of 60 bytes, more than a disk has. The cast comes before the shift because an
    // int is too narrow for it.
    EXPECT_EQ(KQHasFreeSpace(missing, std::int64_t(1) << 60), 0);

    // A medium: archive members of 1000 and 2000 bytes, DemoDB and Help.
    const QDir medium(dir.filePath(S("medium")));
    ASSERT_TRUE(QDir().mkpath(medium.filePath(S("Data"))) && QDir().mkpath(medium.filePath(S("DemoDB")))
                && QDir().mkpath(medium.filePath(S("Help/img"))));
    // The first member is deflated, so its size in the archive differs from the 1000 bytes it
    // needs once unpacked.
    ASSERT_TRUE(kqtest::WriteZip(medium.filePath(S("Data/SETUPDATA.pxa")),
                                 {{"a", Payload(1000, 1), true, 0}, {"b", Payload(2000, 2), false, 0}}));
    ASSERT_TRUE(kqtest::WriteAll(medium.filePath(S("DemoDB/x.db")), QByteArray(300, 'x')));
    ASSERT_TRUE(kqtest::WriteAll(medium.filePath(S("Help/VYMHelp.html")), QByteArray(40, 'h')));
    ASSERT_TRUE(kqtest::WriteAll(medium.filePath(S("Help/img/p.png")), QByteArray(60, 'p')));
    // 1000 + 2000 for the members unpacked, 300 for DemoDB, and 40 + 60 for Help with its
    // subfolder. Using the archive's own size or skipping subfolders would give another sum.
    EXPECT_EQ(KQGetInstallSize(medium.path()), 3400);
    EXPECT_EQ(KQGetFileSize(medium.filePath(S("DemoDB/x.db"))), 300);
    // A missing file counts as 0 bytes and has an empty short path; neither call reports an error.
    EXPECT_EQ(KQGetFileSize(medium.filePath(S("nothing"))), 0);
    EXPECT_EQ(KQGetShortPath(medium.filePath(S("nothing"))), QString());
    // A folder counts as existing too, not only a plain file.
    EXPECT_EQ(KQFileExists(medium.filePath(S("DemoDB"))), 1);
}

} // namespace

namespace {

// Desktop entries by name: ".desktop" is added unless the name ends so in any case; the folder
// flag makes a folder, and only a new one.
TEST(SetupShortcut, NamesAndFolders)
{
    QTemporaryDir dir(kqtest::ProcessTempDir() + S("/shortcut-XXXXXX"));
    const QDir d(dir.path());
    // The name asked for and the name the file must have on disk.
    struct Case
    {
        const char* link;
        const char* file;
    };
    // An ending in other letter case is kept as written and not doubled. "dotted.lnk" has an
    // ending, but not the right one, so it becomes "dotted.lnk.desktop".
    for (const Case& c : {Case{"Tool", "Tool.desktop"}, Case{"Upper.DESKTOP", "Upper.DESKTOP"},
                          Case{"Mixed.Desktop", "Mixed.Desktop"}, Case{"plain.desktop", "plain.desktop"},
                          Case{"dotted.lnk", "dotted.lnk.desktop"}}) {
        QString error;
        EXPECT_EQ(KQCreateShortcut(S("/opt/a b/zendrel"), {S("/w/x y.vym")}, d.filePath(S(c.link)), 0, &error), 1)
            << c.link << error.toStdString();
        const QByteArray text = kqtest::ReadAll(d.filePath(S(c.file)));
        // The program and its argument are quoted one by one. Each holds a blank, and with one
        // pair of quotes around both they would be read as a single path.
        EXPECT_TRUE(text.contains("Exec=\"/opt/a b/zendrel\" \"/w/x y.vym\"\n")) << c.link << text.toStdString();
    }
    QString error;
    EXPECT_EQ(KQCreateShortcut(QString(), {}, d.filePath(S("Folder")), 1, &error), 1);
    EXPECT_TRUE(QFileInfo(d.filePath(S("Folder"))).isDir());
    // The same call again gives 0, because the folder is already there; a caller must not take
    // that as proof that the folder is missing.
    EXPECT_EQ(KQCreateShortcut(QString(), {}, d.filePath(S("Folder")), 1, &error), 0);
    // The refused program path must stop the call before anything is written, so no half-made
    // entry may remain.
    EXPECT_EQ(KQCreateShortcut(S("/opt/a=b/zendrel"), {}, d.filePath(S("Bad")), 0, &error), 0);
    EXPECT_FALSE(QFileInfo::exists(d.filePath(S("Bad.desktop"))));
}

} // namespace
