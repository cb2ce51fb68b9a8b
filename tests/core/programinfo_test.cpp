/*
 * Checks the texts and folders the program reports about itself, and the rule that turns free text
 * into a usable file name. Two table-driven suites pass literal rows through the version
 * shortening and the file name cleaning. The plain tests compare results with the running process:
 * its binary's folder, its XDG_DATA_HOME and errno. The build's version is written out in the
 * expected values, so a new version means changing them here.
 */
#include "core/appcontext.h"
#include "core/programinfo.h"
#include "platform/errortext.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include <cerrno>

namespace {

struct VersionCase
{
    const char* resource;
    const char* expected;
};

class ProductVersionRule : public testing::TestWithParam<VersionCase>
{
};

TEST_P(ProductVersionRule, ReplacesCommaBlankAndKeepsThreeCharacters)
{
    EXPECT_EQ(KQMakeProductVersion(QString::fromLatin1(GetParam().resource)),
              QString::fromLatin1(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, ProductVersionRule,
                         testing::Values(VersionCase{"4.0", "4.0"}, VersionCase{"4, 0, 1, 2", "4.0"},
                                         VersionCase{"4.0.27956", "4.0"}, VersionCase{"", ""},
                                         VersionCase{"12, 3", "12."}));

TEST(ProgramInfo, VersionTextsComeFromTheBuild)
{
    EXPECT_EQ(KQGetProductVersion(), QStringLiteral("4.0"));
    EXPECT_EQ(KQGetSpecialBuild(), QStringLiteral("4.0.27956"));
    EXPECT_EQ(KQProductVersion(), QStringLiteral("4.0"));
    EXPECT_EQ(KQSpecialBuild(), QStringLiteral("4.0.27956"));
}

TEST(ProgramInfo, AppDirectoryIsTheTestBinaryFolder)
{
    const QString dir = KQGetAppDirectory();
    ASSERT_TRUE(dir.endsWith(QLatin1Char('/')));
    // canonicalPath() drops the trailing slash and resolves links, so the two spellings can be
    // compared.
    EXPECT_EQ(QDir(dir).canonicalPath(),
              QDir(QCoreApplication::applicationDirPath()).canonicalPath());
}

TEST(ProgramInfo, UserDataDirectoryIsPrivateToTheTest)
{
    const QString dir = KQGetUserDataDirectory();
    EXPECT_TRUE(dir.endsWith(QStringLiteral("/zoTremont/VYM 4.0/")));
    EXPECT_TRUE(QDir(dir).exists());
    EXPECT_TRUE(dir.startsWith(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"))));
}

TEST(ProgramInfo, LastErrorText)
{
    // Set right before the call, as other calls may change errno.
    errno = ENOENT;
    EXPECT_EQ(KQGetLastErrorText(), QStringLiteral("No such file or directory"));
    // Zero and an unknown number both give an empty text.
    EXPECT_TRUE(KQGetErrorText(0).isEmpty());
    EXPECT_TRUE(KQGetErrorText(99999).isEmpty());
}

struct FileNameCase
{
    const char* in;
    const char* out;
};

class SafeFileName : public testing::TestWithParam<FileNameCase>
{
};

TEST_P(SafeFileName, ReplacesWhatCannotStandInAFileName)
{
    EXPECT_EQ(KQMakeFileNameSafe(QString::fromUtf8(GetParam().in)), QString::fromUtf8(GetParam().out));
}

// Each replaced character becomes one underscore, so ".." turns into two; blanks and non-ASCII
// letters stay.
INSTANTIATE_TEST_SUITE_P(Cases, SafeFileName,
                         testing::Values(FileNameCase{"plain", "plain"},
                                         FileNameCase{"a/b\\c", "a_b_c"},
                                         FileNameCase{"..", "__"},
                                         FileNameCase{"tab\there", "tab_here"},
                                         FileNameCase{"Größe 1", "Größe 1"}));

} // namespace
