// The setup medium the build makes: its archive unpacks with the setup's own unpacker, holds
// exactly the runtime members (nothing of the tests or benchmarks), names our product, and every
// program and library in it finds its libraries beside itself and nowhere else.

#include "setup/setuparchive.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

const QString kMedium = QStringLiteral(KQ_SETUP_MEDIUM_DIR);

// Returns at most n bytes from the start. A file that can't be opened gives an empty array, so the
// signature checks below fail on it, or pass over it in the ELF loop.
QByteArray Head(const QString& path, int n)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

class SetupMedium : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        // Each test unpacks the archive afresh into its own folder. A failed ASSERT here keeps the
        // test body from running on a half-filled folder.
        ASSERT_EQ(KQUnpackArchive(kMedium + S("/Data/SETUPDATA.pxa"), m_dir.path(), &error), 1)
            << error.toStdString();
    }
    QTemporaryDir m_dir{kqtest::ProcessTempDir() + S("/medium-XXXXXX")};
};

TEST_F(SetupMedium, HoldsExactlyTheRuntimeMembers)
{
    QStringList members = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
    QStringList expected = KQRequiredArchiveMembers();
    // This member is optional: it is accepted when the archive holds it, and its absence is no
    // failure.
    if (members.contains(S("kessock")))
        expected << S("kessock");
    // List equality depends on order, so both sides are sorted first.
    members.sort();
    expected.sort();
    EXPECT_EQ(members, expected);
    for (const QString& m : members) {
        EXPECT_FALSE(m.contains(S("test"), Qt::CaseInsensitive)) << m.toStdString();
        EXPECT_FALSE(m.contains(S("bench"), Qt::CaseInsensitive)) << m.toStdString();
        EXPECT_FALSE(m.contains(S("fuzz"), Qt::CaseInsensitive)) << m.toStdString();
    }
    KQSetupProductInfo row;
    ASSERT_EQ(KQSelectSetupProduct(m_dir.path(), &row), 0);
    EXPECT_EQ(row.executableName, S("zendrel"));
    // The icon: a PNG of 48 x 48.
    const QByteArray png = Head(m_dir.filePath(S("vym.png")), 24);
    ASSERT_EQ(png.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    // In a PNG the width and height follow the 8-byte signature, the 4-byte chunk length and the
    // 4-byte chunk type, hence offset 16. Both are big-endian, and 0x30 is 48. The explicit length
    // 8 keeps the zero bytes in the array.
    EXPECT_EQ(png.mid(16, 8), QByteArray("\0\0\0\x30\0\0\0\x30", 8));
}

TEST_F(SetupMedium, EveryProgramAndLibraryLooksBesideItselfOnly)
{
    int elfs = 0;
    for (const QString& m : QDir(m_dir.path()).entryList(QDir::Files)) {
        const QString path = m_dir.filePath(m);
        // The literal is split because a hex escape would otherwise take the E as another digit.
        if (Head(path, 4) != QByteArray("\x7f" "ELF", 4))
            continue;
        ++elfs;
        QProcess p;
        p.start(S("readelf"), {S("-d"), path});
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0);
        QStringList paths;
        for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
            if (line.contains("(RUNPATH)") || line.contains("(RPATH)"))
                paths << QString::fromUtf8(line.mid(line.indexOf("(R")).simplified());
        // Exactly one entry is accepted. An RPATH, a second entry or another folder beside $ORIGIN
        // makes the lists differ.
        EXPECT_EQ(paths, QStringList{S("(RUNPATH) Library runpath: [$ORIGIN]")}) << m.toStdString();
    }
    EXPECT_GE(elfs, 2);
}

TEST_F(SetupMedium, TheProgramFindsEveryLibraryOfOursInItsFolder)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With this variable set, the loader could find a library elsewhere and hide a wrong run path.
    env.remove(S("LD_LIBRARY_PATH"));
    p.setProcessEnvironment(env);
    p.start(S("ldd"), {m_dir.filePath(S("vym"))});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_FALSE(out.contains(S("not found"))) << out.toStdString();
    int ours = 0;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        // An ldd line reads "name => path (address)", so the first word is the library's name.
        const QString name = line.trimmed().section(QLatin1Char(' '), 0, 0);
        if (!KQRequiredArchiveMembers().contains(name))
            continue;
        ++ours;
        EXPECT_TRUE(line.contains(S("=> ") + m_dir.filePath(name))) << line.toStdString();
    }
    EXPECT_GE(ours, 3) << out.toStdString();
}

TEST(SetupMediumFolders, HoldLicenceHelpAndDemoDatabases)
{
    for (const char* f : {"Data/License.txt", "Help/VYMHelp.html", "Help/vt_wizard.htm"})
        EXPECT_GT(QFileInfo(kMedium + QLatin1Char('/') + S(f)).size(), 0) << f;
    // The SQLite header string is 16 bytes including its final zero, which the explicit length
    // keeps.
    for (int n = 1; n <= 2; ++n)
        EXPECT_EQ(Head(kMedium + S("/DemoDB/VYM_Demo_SQLite_%1.db").arg(n), 16),
                  QByteArray("SQLite format 3\0", 16));
}

} // namespace
