// Installing into a temporary prefix and taking it off again: every action of the installation
// run for real (files, settings value, desktop entries, file type, demo data sources, help),
// the remover behind its guard, and the failures that must leave nothing half-done.

#include "installtestutil.h"
#include "support/filesizelimit.h"
#include "support/privateodbc.h"
#include "support/testenv.h"

#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"
#include "platform/odbcinstaller.h"
#include "platform/registry.h"
#include "setup/installactions.h"
#include "setup/installremover.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSettings>

#include <pwd.h>
#include <unistd.h>

#include <functional>

using kqtest::FileBytes;
using kqtest::InstallEverything;
using kqtest::InstallPrefix;
using kqtest::ListTree;
using kqtest::PutFile;

namespace {

// One object serves the whole test program and is built during static initialisation, before the
// first test runs. The fixtures call Reset on it in SetUp, and cases write to its userIni and
// systemFolder to stage what the ODBC code finds.
const kqtest::PrivateOdbcFiles g_files(true);

// Decodes as UTF-8 up to the first NUL, so a literal with an embedded NUL would be cut there.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// The user's data sources as text: every non-blank line of the user's odbc.ini.
QStringList UserDataSources()
{
    // Lines are trimmed and blank ones dropped, so two readings compare equal when just the
    // spacing or the blank lines differ. The order of the lines still counts.
    QStringList lines;
    for (const QByteArray& line : FileBytes(KQUserOdbcIniPath()).split('\n'))
        if (!line.trimmed().isEmpty())
            lines << QString::fromUtf8(line.trimmed());
    return lines;
}

// The Database value of a user data source as the file holds it ("" when it is not defined).
QString Database(const QString& dsn)
{
    // The result of the lookup is not looked at: a value left unset stays a null QString, which
    // compares equal to an empty one.
    QString value;
    KQFindUserDataSource(dsn, &value, nullptr);
    return value;
}

// Resetting before the test keeps data sources defined by an earlier test from counting as already
// there, which would change both the warnings and the number of sources made.
class SetupInstall : public testing::Test
{
protected:
    void SetUp() override { g_files.Reset(); }
};

// ---------------------------------------------------------------------------------------------
// Nothing left behind, for both scopes, from a desktop's standard folders and from a bare prefix.

struct RoundTripCase
{
    const char* name;
    KQInstallScope scope;
    // Selects the final check as well as the starting state: true demands a tree identical to the
    // one before, false allows a fixed list of leftovers.
    bool standardFolders;
};

class SetupRoundTrip : public testing::TestWithParam<RoundTripCase>
{
protected:
    void SetUp() override { g_files.Reset(); }
};

// Takes a snapshot of the tree and of the user's odbc.ini, installs, checks what an installation
// consists of, removes it, and compares both snapshots. The two listings must use the same root,
// since the lines are compared as text.
TEST_P(SetupRoundTrip, InstallThenRemoveLeavesThePrefixAsItWas)
{
    const RoundTripCase& c = GetParam();
    InstallPrefix prefix(c.scope, c.standardFolders);
    ASSERT_TRUE(prefix.Valid()) << prefix.CheckLocations().toStdString();
    // Taken after the prefix is built, so folders that its constructor makes belong to the
    // starting state and are not mistaken for leftovers.
    const QStringList before = ListTree(prefix.Root());
    const QStringList sourcesBefore = UserDataSources();

    KQInstallManifest manifest;
    QStringList warnings;
    // InstallEverything returns the error text, so an empty string means success and a failure
    // prints its own reason here.
    ASSERT_EQ(InstallEverything(prefix, &manifest, &warnings), QString());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(S("\n")).toStdString();
    const KQInstallTarget& t = prefix.target;

    // What an installation is.
    const QFileInfo program(t.ProgramPath());
    EXPECT_TRUE(program.isFile());
    // The program must be executable for other users, while the stylesheet checked next must not
    // be executable even for its owner. Together they show that permissions are set by kind of
    // file and not with one mode for everything.
    EXPECT_EQ(program.permissions() & QFileDevice::ExeOther, QFileDevice::ExeOther);
    EXPECT_EQ(QFileInfo(QDir(t.ProductFolder()).filePath(S("XSL files/vym_xml2html.xsl"))).permissions()
                  & QFileDevice::ExeOwner,
              0);
    EXPECT_TRUE(QFileInfo(QDir(t.ProductFolder()).filePath(S("XML Report Files"))).isDir());
    // This is how a later setup finds the installation again: from the locations and the display
    // name, without being told the folder.
    EXPECT_EQ(KQFindPreviousInstall(prefix.locations, t.product.displayName), t.ProductFolder());
    EXPECT_TRUE(QFileInfo(t.locations.settingsFile).isFile());
    for (const QString& p : {t.ProgramEntryPath(), t.UninstallEntryPath(), t.UserGuideEntryPath(),
                             t.DesktopShortcutPath(), t.MimePackagePath(), t.AppIconPath(), t.MimeIconPath()})
        EXPECT_TRUE(QFileInfo(p).isFile()) << p.toStdString();
    EXPECT_TRUE(QFileInfo(t.DesktopShortcutPath()).permissions() & QFileDevice::ExeOwner);
    EXPECT_TRUE(FileBytes(t.locations.mimeAppsList).contains("application/x-vym-workspace=zotremont-vym-tidewell.desktop"));
    // The data source has to name the installed copy of the database, because the medium it was
    // copied from may not be there later.
    EXPECT_EQ(Database(S("VYM_Tidewell_DemoDB_SQLite_1")),
              QDir(t.ProductFolder()).filePath(S("DemoDB/VYM_Demo_SQLite_1.db")));
    // Every entry written is valid.
    for (const QString& p : {t.ProgramEntryPath(), t.UninstallEntryPath(), t.UserGuideEntryPath(),
                             t.DesktopShortcutPath()}) {
        // Needs the desktop-file-validate tool on the machine; if it cannot be started,
        // waitForFinished returns false and the test fails. The channels are merged so that
        // readAll brings the tool's complaints into the failure message whichever stream they came
        // on.
        QProcess v;
        v.setProcessChannelMode(QProcess::MergedChannels);
        v.start(S("desktop-file-validate"), {p});
        ASSERT_TRUE(v.waitForFinished(30000));
        EXPECT_EQ(v.exitCode(), 0) << p.toStdString() << ": " << v.readAll().toStdString();
    }

    // The last argument says whether user data goes too. It is false here, and as nothing was
    // added or changed since the installation, the list of kept user data must still be empty.
    const KQRemovalReport report =
        KQRemoveInstall(t.ProductFolder(), t.product.displayName, prefix.locations, false);
    EXPECT_TRUE(report.Ok()) << report.Summary().toStdString();
    EXPECT_TRUE(report.keptUserData.isEmpty()) << report.Summary().toStdString();
    EXPECT_EQ(UserDataSources(), sourcesBefore);
    const QStringList after = ListTree(prefix.Root());
    if (c.standardFolders) {
        // With the standard folders there beforehand, the remover has no excuse for a difference,
        // so the strict comparison ends the test and the list of exceptions below is for the bare
        // prefix alone.
        EXPECT_EQ(kqtest::TreeDiff(before, after), QStringList());
        return;
    }
    // From a bare prefix only the desktop's standard folders stay, with the MIME database's
    // generated files and the desktop database's cache, and the configuration folder.
    const QString data = QDir(prefix.Root()).relativeFilePath(t.locations.dataFolder);
    // For the user scope this is the folder holding mimeapps.list. For the system scope it is two
    // levels above the settings file, so a settings file etc/a/b.conf gives etc and a leftover
    // etc/a is reported.
    const QString config = QDir(prefix.Root()).relativeFilePath(
        c.scope == KQInstallScope::User ? QFileInfo(t.locations.mimeAppsList).path()
                                        : QFileInfo(QFileInfo(t.locations.settingsFile).path()).path());
    const QString desktop = QDir(prefix.Root()).relativeFilePath(t.locations.desktopFolder);
    for (const QString& line : after) {
        if (before.contains(line))
            continue;
        // Takes the text before the first blank as the path. A path with a blank is cut short:
        // "x/VYM 4.0/y" becomes "x/VYM", which still fails because the condition below rejects
        // names containing VYM.
        const QString path = line.section(QLatin1Char(' '), 0, 0);
        // The slash added before startsWith makes it accept parent folders and not mere text
        // prefixes: for data "home/u/share", "home/u" passes and "home/u/sh" does not. Files under
        // mime are let through as generated ones, except inside mime/packages, where a leftover
        // would be an installed package. The two contains tests at the end overrule the whole
        // list, so a product file in a permitted place still fails.
        const bool standard =
            (data.startsWith(path + S("/")) || path == data || path == data + S("/applications")
             || path == data + S("/applications/mimeinfo.cache") || path == data + S("/mime")
             || (path.startsWith(data + S("/mime/")) && !path.startsWith(data + S("/mime/packages/")))
             || path == data + S("/mime/packages") || path == data + S("/icons")
             || path == data + S("/icons/hicolor") || path == data + S("/icons/hicolor/48x48")
             || path == data + S("/icons/hicolor/48x48/apps") || path == data + S("/icons/hicolor/48x48/mimetypes")
             || config.startsWith(path + S("/")) || path == config || path == desktop
             || desktop.startsWith(path + S("/")))
            && !path.contains(S("zotremont")) && !path.contains(S("VYM"));
        EXPECT_TRUE(standard) << line.toStdString();
    }
}

// Both scopes run with both starting states, since the scope decides where things are written and
// the starting state decides how strict the last comparison is.
INSTANTIATE_TEST_SUITE_P(
    Scopes, SetupRoundTrip,
    testing::Values(RoundTripCase{"user_on_a_desktop", KQInstallScope::User, true},
                    RoundTripCase{"system_on_a_desktop", KQInstallScope::System, true},
                    RoundTripCase{"user_bare", KQInstallScope::User, false},
                    RoundTripCase{"system_bare", KQInstallScope::System, false}),
    KQ_PARAM_NAME(RoundTripCase, name));

// ---------------------------------------------------------------------------------------------
// The file type as another process sees it.

TEST_F(SetupInstall, AnotherProcessSeesAWorkspaceAsOurType)
{
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    KQInstallManifest manifest;
    ASSERT_EQ(InstallEverything(prefix, &manifest), QString());
    QProcess child;
    // The data folder travels in a variable of its own, which doubles as the sign to the child
    // test that it was started from here. A separate process is used so that the answer comes from
    // the files on disk and not from a MIME database this process has already loaded.
    QProcessEnvironment env = kqtest::ChildTestEnvironment();
    env.insert(S("KQ_MIME_CHILD_DATA_HOME"), prefix.locations.dataFolder);
    child.setProcessEnvironment(env);
    // Runs this same test executable again, with a filter that leaves the one suite meant for the
    // child.
    child.start(QCoreApplication::applicationFilePath(), {S("--gtest_filter=SetupMimeChild.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    // Looks for the text anywhere in the output, because gtest prints its own progress lines to
    // the same stream.
    EXPECT_TRUE(child.readAllStandardOutput().contains("mime=application/x-vym-workspace"));
    const KQRemovalReport report =
        KQRemoveInstall(prefix.target.ProductFolder(), prefix.target.product.displayName, prefix.locations, false);
    EXPECT_TRUE(report.Ok()) << report.Summary().toStdString();
}

// Run by the test above in a child process.
TEST(SetupMimeChild, PrintsTheTypeOfAWorkspace)
{
    // In an ordinary run of the whole program the variable is not set, and the test skips itself
    // instead of reporting the type the machine happens to give.
    const QByteArray dataHome = qgetenv("KQ_MIME_CHILD_DATA_HOME");
    if (dataHome.isEmpty())
        GTEST_SKIP() << "run by AnotherProcessSeesAWorkspaceAsOurType";
    // Has to come before the QMimeDatabase is made, so that the lookup searches the prefix's data
    // folder.
    qputenv("XDG_DATA_HOME", dataHome);
    // MatchExtension goes by the name alone, so no such file has to exist.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(S("a b.vym"), QMimeDatabase::MatchExtension);
    printf("mime=%s\n", qPrintable(type.name()));
}

// ---------------------------------------------------------------------------------------------
// Demo data sources.

TEST_F(SetupInstall, DemoDataSourcesConnectAndDiffer)
{
    // Opens both demo sources through the product's own connection class, which exercises the
    // driver name, the database path and the copied file in one go.
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    KQInstallManifest manifest;
    ASSERT_EQ(InstallEverything(prefix, &manifest), QString());
    QStringList definitions;
    for (int n = 1; n <= 2; ++n) {
        // The statement is declared after the connection it works on, so at the end of the pass it
        // is destroyed first. Keep that order when changing the loop.
        KQConnection c;
        ASSERT_EQ(c.Open(KQDemoDataSourceName(prefix.target.product.displayName, n)), 1);
        EXPECT_EQ(c.m_dbType, KQ_DB_SQLITE);
        odbc::Statement st(*c.Database());
        std::optional<QString> sql;
        // SQLite keeps the CREATE text of a table in sqlite_master. Comparing that text tells the
        // two databases apart by their structure, whatever rows they hold.
        ASSERT_TRUE(odbc::Succeeded(
            KQQueryFirstText(st, S("SELECT sql FROM sqlite_master WHERE name = 'customers'"), &sql)));
        ASSERT_TRUE(sql.has_value());
        definitions << *sql;
    }
    EXPECT_NE(definitions[0], definitions[1]);
    // Tidies up; the report is not checked here because the round trip test covers removal.
    KQRemoveInstall(prefix.target.ProductFolder(), prefix.target.product.displayName, prefix.locations, false);
}

struct DemoCase
{
    const char* name;
    // Runs after the manifest is begun and before odbc.ini is read for comparison, so a definition
    // written here belongs to the state that must survive.
    std::function<void(InstallPrefix&)> prepare;
    int expected;
    const char* message;     // part of the error
    // Counts entries in the manifest, not sections in odbc.ini: a source the user had defined
    // already does not count, as the remover must not take it for its own.
    int dataSourcesMade;
    bool warned;
};

class SetupDemo : public testing::TestWithParam<DemoCase>
{
protected:
    void SetUp() override { g_files.Reset(); }
    // Reset here too, because a case may replace the list of drivers and not every later test has
    // a fixture that resets it first.
    void TearDown() override { g_files.Reset(); }
};

// Runs this one action without the rest of the installation, then compares the result, the error,
// the manifest and the warnings with the case. Since InstallEverything is not used, the manifest
// has to be begun by hand.
TEST_P(SetupDemo, MakesTheDataSourcesOrSaysWhyNot)
{
    const DemoCase& c = GetParam();
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    KQInstallManifest manifest;
    QString error;
    ASSERT_TRUE(manifest.Begin(prefix.target, &error)) << error.toStdString();
    c.prepare(prefix);
    const QByteArray iniBefore = FileBytes(KQUserOdbcIniPath());
    QStringList warnings;
    EXPECT_EQ(KQCreateDemoDataSources(prefix.target, prefix.medium, &manifest, &warnings, &error), c.expected);
    EXPECT_TRUE(error.contains(S(c.message))) << error.toStdString();
    int made = 0;
    // Adds the comparison as 0 or 1, so the sum is the number of data source entries.
    for (const KQManifestEntry& e : manifest.Entries())
        made += e.kind == QLatin1String(KQManifestKind::DataSource);
    EXPECT_EQ(made, c.dataSourcesMade);
    EXPECT_EQ(!warnings.isEmpty(), c.warned) << warnings.join(S("; ")).toStdString();
    // When no source is made, the user's odbc.ini must be the same byte for byte. A first source
    // written before the second failed would show up here.
    if (c.dataSourcesMade == 0) {
        EXPECT_EQ(FileBytes(KQUserOdbcIniPath()), iniBefore);
    }
    if (c.warned) {
        EXPECT_EQ(warnings.first(),
                  S("The data source VYM_Tidewell_DemoDB_SQLite_1 exists already and was left as it is."));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupDemo,
    testing::Values(
        DemoCase{"both_made", [](InstallPrefix&) {}, 1, "", 2, false},
        DemoCase{"no_sqlite_driver",
                 [](InstallPrefix&) {
                     // Replaces the system's list of drivers with one that knows PostgreSQL but
                     // has no SQLite 3 driver, so the action must stop with the name of the
                     // package to install.
                     PutFile(QString::fromStdString(g_files.systemFolder) + S("/odbcinst.ini"),
                             "[PostgreSQL Unicode]\nDriver=psqlodbcw.so\n");
                 },
                 0, "The SQLite 3 ODBC driver is not installed (Debian package libsqliteodbc).", 0, false},
        DemoCase{"database_files_missing",
                 [](InstallPrefix& p) {
                     // The DemoDB folder stays, with a readme in it, so the error is about the
                     // missing database files and not about a missing folder.
                     for (int n = 1; n <= 2; ++n)
                         QFile::remove(p.medium + S("/DemoDB/VYM_Demo_SQLite_%1.db").arg(n));
                     PutFile(p.medium + S("/DemoDB/readme.txt"), "nothing here\n");
                 },
                 0, "does not exist", 0, false},
        DemoCase{"defined_before_by_the_user",
                 [](InstallPrefix&) {
                     // Source 1 belongs to the user beforehand while source 2 is still free. The
                     // action succeeds with 1, records one entry in the manifest and warns about
                     // the other.
                     PutFile(QString::fromStdString(g_files.userIni),
                             "[VYM_Tidewell_DemoDB_SQLite_1]\nDriver=SQLite3\nDatabase=/home/me/mine.db\n");
                 },
                 1, "", 1, true}),
    KQ_PARAM_NAME(DemoCase, name));

// The conflict is on the second source here and goes through the full installation and removal.
// The source the installer made must go while the one with the user's path stays.
TEST_F(SetupInstall, AUserDefinitionMadeBeforeStaysByteForByte)
{
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    const QByteArray mine = "[VYM_Tidewell_DemoDB_SQLite_2]\nDriver=SQLite3\nDatabase=/home/me/mine.db\n";
    ASSERT_TRUE(PutFile(QString::fromStdString(g_files.userIni), mine));
    KQInstallManifest manifest;
    QStringList warnings;
    ASSERT_EQ(InstallEverything(prefix, &manifest, &warnings), QString());
    // Compares the whole list, so a further warning from another step of the installation would
    // fail as well.
    EXPECT_EQ(warnings, QStringList{KQDataSourceExistsText(S("VYM_Tidewell_DemoDB_SQLite_2"))});
    const KQRemovalReport report =
        KQRemoveInstall(prefix.target.ProductFolder(), prefix.target.product.displayName, prefix.locations, false);
    EXPECT_TRUE(report.Ok()) << report.Summary().toStdString();
    // unixODBC lays the file out anew when it writes another data source; the user's definition
    // keeps its keys and values.
    QStringList keys;
    // The keys are compared as a list: nothing may be added to the user's definition or taken from
    // it, and their order has to hold.
    ASSERT_TRUE(KQListDataSourceKeys(KQDsnScope::User, S("VYM_Tidewell_DemoDB_SQLite_2"), &keys));
    EXPECT_EQ(keys, (QStringList{S("Driver"), S("Database")}));
    EXPECT_EQ(Database(S("VYM_Tidewell_DemoDB_SQLite_2")), S("/home/me/mine.db"));
    EXPECT_EQ(Database(S("VYM_Tidewell_DemoDB_SQLite_1")), QString());
}

// ---------------------------------------------------------------------------------------------
// The guard.

struct GuardCase
{
    const char* name;
    // Returns the path to check, made in the prefix where it needs files.
    std::function<QString(InstallPrefix&)> make;
};

class SetupGuard : public testing::TestWithParam<GuardCase>
{
protected:
    void SetUp() override { g_files.Reset(); }
};

// Asks the password database instead of the HOME variable, which a test environment may have
// redirected. The guard has to refuse the true home as well as the one in the prefix.
QString RealHome()
{
    const passwd* pw = getpwuid(getuid());
    return pw ? QString::fromLocal8Bit(pw->pw_dir) : S("/root");
}

// A folder named after the product with a sentinel file and the given manifest text.
QString FakeProductFolder(InstallPrefix& p, const QString& parent, const QByteArray& manifest)
{
    // The folder carries the right name, so a refusal must come from the manifest. With empty
    // manifest text no manifest file is written at all, which is a case of its own.
    const QString folder = p.Path(parent) + S("/VYM Tidewell");
    PutFile(folder + S("/sentinel"), "keep me");
    if (!manifest.isEmpty())
        PutFile(folder + S("/install-manifest.json"), manifest);
    return folder;
}

// Checks the path with the guard alone, then runs the remover on it where that can do no harm, and
// finally confirms that the real installation beside it is still accepted.
TEST_P(SetupGuard, RefusesAndTouchesNothing)
{
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    KQInstallManifest manifest;
    ASSERT_EQ(InstallEverything(prefix, &manifest), QString());
    const QString path = GetParam().make(prefix);
    // Listed after the case has made its files, so they belong to the state that must stay
    // unchanged.
    const QStringList before = ListTree(prefix.Root());
    QString reason;
    EXPECT_EQ(KQCheckProductFolder(path, S("VYM Tidewell"), prefix.locations, &reason), KQFolderCheck::Refused)
        << path.toStdString();
    EXPECT_FALSE(reason.isEmpty());
    // Paths outside the prefix, such as /usr or the real home, stop at the check above: if the
    // guard ever let one through, the remover would delete real files. Inside the prefix it runs
    // with user data included, the setting that would delete the most.
    if (path.startsWith(prefix.Root() + S("/"))) {
        const KQRemovalReport report = KQRemoveInstall(path, S("VYM Tidewell"), prefix.locations, true);
        EXPECT_FALSE(report.refusedWhole.isEmpty());
        EXPECT_TRUE(report.removed.isEmpty());
        EXPECT_EQ(kqtest::TreeDiff(before, ListTree(prefix.Root())), QStringList());
    }
    // The real installation is still accepted and intact.
    EXPECT_EQ(KQCheckProductFolder(prefix.target.ProductFolder(), S("VYM Tidewell"), prefix.locations, &reason),
              KQFolderCheck::Accepted)
        << reason.toStdString();
    KQRemoveInstall(prefix.target.ProductFolder(), S("VYM Tidewell"), prefix.locations, false);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SetupGuard,
    testing::Values(
        GuardCase{"empty", [](InstallPrefix&) { return QString(); }},
        GuardCase{"relative", [](InstallPrefix&) { return S("opt/x"); }},
        GuardCase{"root", [](InstallPrefix&) { return S("/"); }},
        GuardCase{"usr", [](InstallPrefix&) { return S("/usr"); }},
        GuardCase{"usr_share", [](InstallPrefix&) { return S("/usr/share"); }},
        GuardCase{"real_home", [](InstallPrefix&) { return RealHome(); }},
        GuardCase{"test_home", [](InstallPrefix& p) { return p.locations.homeFolder; }},
        GuardCase{"xdg_data_home", [](InstallPrefix& p) { return p.locations.dataFolder; }},
        GuardCase{"dot_dot_to_a_product_folder",
                  [](InstallPrefix& p) {
                      // Once cleaned up, this is the very folder the guard accepts at the end of
                      // the test, so it is the spelling with ".." that has to be refused.
                      return p.target.installFolder + S("/XSL/../VYM Tidewell");
                  }},
        GuardCase{"doubled_slash_to_a_product_folder",
                  [](InstallPrefix& p) {
                      // Also names the accepted folder, differing from its plain spelling by one
                      // extra slash.
                      return p.target.installFolder + S("//VYM Tidewell");
                  }},
        GuardCase{"link_to_a_product_folder",
                  [](InstallPrefix& p) {
                      // The link has the product's name and leads to a valid installation with a
                      // matching manifest, so the link itself must be the reason for refusing.
                      QDir().mkpath(p.Path(S("elsewhere")));
                      QFile::link(p.target.ProductFolder(), p.Path(S("elsewhere/VYM Tidewell")));
                      return p.Path(S("elsewhere/VYM Tidewell"));
                  }},
        GuardCase{"no_manifest", [](InstallPrefix& p) { return FakeProductFolder(p, S("a"), QByteArray()); }},
        GuardCase{"manifest_of_another_product",
                  [](InstallPrefix& p) {
                      // The folder must exist before the manifest is finished, because its path is
                      // put in place of the real one. With that done the manifest fits its folder,
                      // and the product name is the one thing left that is wrong.
                      QByteArray m = FileBytes(p.target.ProductFolder() + S("/install-manifest.json"));
                      m.replace("\"product\": \"VYM Tidewell\"", "\"product\": \"Other\"");
                      const QString folder = FakeProductFolder(p, S("b"), QByteArray());
                      m.replace(QFile::encodeName(p.target.ProductFolder()), QFile::encodeName(folder));
                      PutFile(folder + S("/install-manifest.json"), m);
                      return folder;
                  }},
        GuardCase{"manifest_of_another_folder",
                  [](InstallPrefix& p) {
                      // The manifest is copied unchanged and so still names the real product
                      // folder. Product and folder name are right, and the mismatch of the two
                      // folders has to be noticed.
                      return FakeProductFolder(p, S("c"),
                                               FileBytes(p.target.ProductFolder() + S("/install-manifest.json")));
                  }},
        GuardCase{"not_named_after_the_product",
                  [](InstallPrefix& p) {
                      PutFile(p.Path(S("d/Other/sentinel")), "keep me");
                      return p.Path(S("d/Other"));
                  }}),
    KQ_PARAM_NAME(GuardCase, name));

// A link above the product folder is allowed, unlike a path that is itself a link. The
// installation resolves it, so that what is recorded passes the guard later.
TEST_F(SetupInstall, AnInstallThroughALinkedFolderIsFoundAndRemoved)
{
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    ASSERT_TRUE(QDir().mkpath(prefix.Path(S("real"))));
    ASSERT_TRUE(QFile::link(prefix.Path(S("real")), prefix.Path(S("linked"))));
    // Set before the tree is listed and anything is installed, since the later steps derive their
    // paths from the target.
    prefix.target.installFolder = prefix.Path(S("linked/VYM 4.0"));
    const QStringList before = ListTree(prefix.Root());
    KQInstallManifest manifest;
    ASSERT_EQ(InstallEverything(prefix, &manifest), QString());
    const QString previous = KQFindPreviousInstall(prefix.locations, S("VYM Tidewell"));
    // Asked for as linked/VYM 4.0 and recorded as real/VYM 4.0/VYM Tidewell. The data source below
    // must use the same resolved path, or removal would not recognise it as the one it made.
    EXPECT_EQ(previous, prefix.Path(S("real/VYM 4.0/VYM Tidewell")));
    EXPECT_EQ(Database(S("VYM_Tidewell_DemoDB_SQLite_1")), previous + S("/DemoDB/VYM_Demo_SQLite_1.db"));
    KQRemovalReport report;
    EXPECT_EQ(KQRemoveOldInstall(previous, S("VYM Tidewell"), prefix.locations, &report), 1)
        << report.Summary().toStdString();
    // The folder VYM 4.0 was made by the installation and has to go, while real and the link to it
    // were there before and stay.
    EXPECT_EQ(kqtest::TreeDiff(before, ListTree(prefix.Root())), QStringList());
    EXPECT_EQ(Database(S("VYM_Tidewell_DemoDB_SQLite_1")), QString());
}

// Nothing is installed, so the folder is missing from the start. The guard answers Gone rather
// than Refused, and removing an old installation counts that as success, with the flag in the
// report to tell the two outcomes apart.
TEST_F(SetupInstall, AFolderThatIsGoneIsReportedApart)
{
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    QString reason;
    EXPECT_EQ(KQCheckProductFolder(prefix.target.ProductFolder(), S("VYM Tidewell"), prefix.locations, &reason),
              KQFolderCheck::Gone);
    KQRemovalReport report;
    EXPECT_EQ(KQRemoveOldInstall(prefix.target.ProductFolder(), S("VYM Tidewell"), prefix.locations, &report), 1);
    EXPECT_TRUE(report.gone);
}

// ---------------------------------------------------------------------------------------------
// The remover on an installed folder that was changed since.

struct RemoverCase
{
    const char* name;
    // Changes the installation; returns the outside sentinel that must stay (or "").
    std::function<QString(InstallPrefix&, KQInstallManifest&)> change;
    bool removeUserData;
    bool ok;                   // nothing refused or failed
    // An empty list means more than nothing to check: the product folder itself must then be gone.
    QStringList keptInProduct; // relative paths still there afterwards
    std::function<bool(InstallPrefix&)> check; // more to hold afterwards
};

class SetupRemover : public testing::TestWithParam<RemoverCase>
{
protected:
    void SetUp() override { g_files.Reset(); }
};

// Installs, lets the case tamper with the result, removes, and compares. What is kept inside the
// product folder and what must survive outside it are checked separately, since a remover can get
// one right and the other wrong.
TEST_P(SetupRemover, RemovesWhatIsListedAndKeepsTheRest)
{
    const RemoverCase& c = GetParam();
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    KQInstallManifest manifest;
    ASSERT_EQ(InstallEverything(prefix, &manifest), QString());
    const QString sentinel = c.change(prefix, manifest);
    // Read after the change and before the removal, so it holds what the outside file must still
    // contain at the end.
    const QByteArray sentinelBytes = sentinel.isEmpty() ? QByteArray() : FileBytes(sentinel);

    const KQRemovalReport report =
        KQRemoveInstall(prefix.target.ProductFolder(), S("VYM Tidewell"), prefix.locations, c.removeUserData);
    EXPECT_EQ(report.Ok(), c.ok) << report.Summary().toStdString();
    const QDir product(prefix.target.ProductFolder());
    // The second test is needed for links: exists() follows a link and is false when its target is
    // missing, though the link itself is still there.
    for (const QString& rel : c.keptInProduct)
        EXPECT_TRUE(QFileInfo(product.filePath(rel)).exists() || QFileInfo(product.filePath(rel)).isSymLink())
            << rel.toStdString() << "\n" << report.Summary().toStdString();
    if (c.keptInProduct.isEmpty()) {
        EXPECT_FALSE(QFileInfo::exists(prefix.target.ProductFolder())) << report.Summary().toStdString();
    } else {
        // When something is kept, the ordinary installed files must still go. This one stands for
        // them, so that a remover which gave up altogether would not pass.
        EXPECT_FALSE(QFileInfo::exists(product.filePath(S("zendrel"))));
    }
    if (!sentinel.isEmpty()) {
        EXPECT_TRUE(QFileInfo(sentinel).isFile()) << sentinel.toStdString();
        EXPECT_EQ(FileBytes(sentinel), sentinelBytes);
    }
    // A case without further checks passes nullptr, which makes the function object false.
    if (c.check) {
        EXPECT_TRUE(c.check(prefix)) << report.Summary().toStdString();
    }
}

QString Nothing(InstallPrefix&, KQInstallManifest&)
{
    return {};
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SetupRemover,
    testing::Values(
        RemoverCase{"as_installed", Nothing, false, true, {}, nullptr},
        RemoverCase{"unlisted_user_file_is_kept",
                    [](InstallPrefix& p, KQInstallManifest&) {
                        // The folder is part of the installation but the file is in no manifest
                        // entry. It is kept without being counted as a failure, so ok stays true;
                        // the next case shows the same file going when user data is asked for.
                        PutFile(p.target.ProductFolder() + S("/XML Report Files/mine/report.xml"), "<r/>");
                        return QString();
                    },
                    false, true, {S("XML Report Files/mine/report.xml")}, nullptr},
        RemoverCase{"unlisted_user_file_goes_with_user_data",
                    [](InstallPrefix& p, KQInstallManifest&) {
                        PutFile(p.target.ProductFolder() + S("/XML Report Files/mine/report.xml"), "<r/>");
                        return QString();
                    },
                    true, true, {}, nullptr},
        RemoverCase{"changed_demo_database_is_kept",
                    [](InstallPrefix& p, KQInstallManifest&) {
                        // The database is listed in the manifest, but the seven bytes added mean
                        // it is no longer what was installed, so it is treated as the user's. The
                        // QFile closes when the lambda returns, which puts the bytes on disk
                        // before the remover reads the file.
                        QFile f(p.target.ProductFolder() + S("/DemoDB/VYM_Demo_SQLite_1.db"));
                        f.open(QIODevice::Append);
                        f.write("changed");
                        return QString();
                    },
                    false, true, {S("DemoDB/VYM_Demo_SQLite_1.db")}, nullptr},
        RemoverCase{"changed_demo_database_goes_with_user_data",
                    [](InstallPrefix& p, KQInstallManifest&) {
                        QFile f(p.target.ProductFolder() + S("/DemoDB/VYM_Demo_SQLite_1.db"));
                        f.open(QIODevice::Append);
                        f.write("changed");
                        return QString();
                    },
                    true, true, {}, nullptr},
        RemoverCase{"listed_file_replaced_by_a_link",
                    [](InstallPrefix& p, KQInstallManifest&) {
                        // The path is listed, but what is there now is a link. The remover must
                        // leave both the link and its target and report that it did not finish,
                        // hence ok is false.
                        const QString outside = p.Path(S("outside/secret"));
                        PutFile(outside, "secret");
                        const QString listed = p.target.ProductFolder() + S("/libkqcore.so");
                        QFile::remove(listed);
                        QFile::link(outside, listed);
                        return outside;
                    },
                    false, false, {S("libkqcore.so")}, nullptr},
        RemoverCase{"listed_folder_replaced_by_a_link",
                    [](InstallPrefix& p, KQInstallManifest&) {
                        // The file outside has the same name as an installed one, so following the
                        // link by the listed path would delete it. With user data included the
                        // product folder goes completely, link and all, yet the target must stay
                        // and the report must still say something was refused.
                        const QString outside = p.Path(S("outside/xsl/vym_xml2html.xsl"));
                        PutFile(outside, "theirs");
                        const QString listed = p.target.ProductFolder() + S("/XSL files");
                        QDir(listed).removeRecursively();
                        QFile::link(p.Path(S("outside/xsl")), listed);
                        return outside;
                    },
                    true, false, {}, nullptr},
        RemoverCase{"manifest_entry_going_up",
                    [](InstallPrefix& p, KQInstallManifest& m) {
                        // Relative to the product folder, "../outside" is the file outside right
                        // beside it. The entry must be refused, while the rest of the installation
                        // is removed as usual.
                        const QString outside = p.target.installFolder + S("/outside");
                        PutFile(outside, "outside");
                        KQManifestEntry e;
                        e.kind = S("file");
                        e.path = S("../outside");
                        m.Add(e, nullptr);
                        return outside;
                    },
                    false, false, {}, nullptr},
        RemoverCase{"manifest_entry_absolute",
                    [](InstallPrefix& p, KQInstallManifest& m) {
                        // The same absolute path is listed as a file and as a desktop entry, so
                        // that neither kind can lead the remover to a file that is not part of the
                        // installation.
                        const QString outside = p.Path(S("outside/absolute"));
                        PutFile(outside, "outside");
                        KQManifestEntry e;
                        e.kind = S("file");
                        e.path = outside;
                        m.Add(e, nullptr);
                        KQManifestEntry d;
                        d.kind = S("desktop-entry");
                        d.path = outside;
                        m.Add(d, nullptr);
                        return outside;
                    },
                    false, false, {}, nullptr},
        RemoverCase{"data_source_redefined",
                    [](InstallPrefix&, KQInstallManifest&) {
                        // The name is still the one the installer recorded but the database is
                        // another, so the definition now counts as the user's. Source 2 stays,
                        // source 1 goes, and the report is still ok.
                        KQWriteDataSourceValue(KQDsnScope::User, S("VYM_Tidewell_DemoDB_SQLite_2"),
                                               S("Database"), S("/home/me/other.db"));
                        return QString();
                    },
                    false, true, {},
                    [](InstallPrefix&) {
                        const QString two = Database(S("VYM_Tidewell_DemoDB_SQLite_2"));
                        const QString one = Database(S("VYM_Tidewell_DemoDB_SQLite_1"));
                        // These print the actual values when they differ; the returned bool on its
                        // own would tell the caller just that something was wrong.
                        EXPECT_EQ(two, S("/home/me/other.db"));
                        EXPECT_EQ(one, QString());
                        return two == S("/home/me/other.db") && one.isEmpty();
                    }},
        RemoverCase{"path_value_changed",
                    [](InstallPrefix& p, KQInstallManifest&) {
                        // Overwrites the value the installer recorded. The remover must notice
                        // that it no longer matches and leave it, so the lookup afterwards still
                        // finds /somewhere/else.
                        KQRegKey reg(p.locations.settingsFile);
                        reg.WriteStringAt(QLatin1String(KQ_REG_BASE), S("VYM 4.0\\VYM Tidewell\\"), S("Application"),
                                          S("Path"), S("/somewhere/else"));
                        return QString();
                    },
                    false, true, {},
                    [](InstallPrefix& p) {
                        return KQFindPreviousInstall(p.locations, S("VYM Tidewell")) == S("/somewhere/else");
                    }}),
    KQ_PARAM_NAME(RemoverCase, name));

// The product's other settings are the user's: only the recorded Path value goes, and the
// entries go alone when asked for alone.
TEST_F(SetupInstall, OnlyTheRecordedSettingAndTheEntriesGo)
{
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    KQInstallManifest manifest;
    ASSERT_EQ(InstallEverything(prefix, &manifest), QString());
    const KQInstallTarget& t = prefix.target;
    KQRegKey reg(t.locations.settingsFile);
    // Both values sit in the same group as the installer's Path, so deleting the group instead of
    // the one value would take them along.
    reg.WriteStringAt(QLatin1String(KQ_REG_BASE), S("VYM 4.0\\VYM Tidewell\\"), S("Application"), S("WP"), S("3"));
    reg.WriteStringAt(QLatin1String(KQ_REG_BASE), S("VYM 4.0\\VYM Tidewell\\"), S("Application"),
                      S("Recent Workspace 0"), S("/home/me/w.vym"));

    KQRemovalReport report;
    // First partial step: the four desktop entries go, while the file type and the program have to
    // stay.
    EXPECT_EQ(KQDeleteShortcuts(t.ProductFolder(), S("VYM Tidewell"), t.locations, &report), 1)
        << report.Summary().toStdString();
    for (const QString& p : {t.ProgramEntryPath(), t.UninstallEntryPath(), t.UserGuideEntryPath(),
                             t.DesktopShortcutPath()})
        EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
    EXPECT_TRUE(QFileInfo::exists(t.MimePackagePath()));
    EXPECT_TRUE(QFileInfo::exists(t.ProgramPath()));

    // Second partial step: the recorded path is taken out, after which the installation can no
    // longer be found through the settings.
    EXPECT_EQ(KQDeleteProductKey(t.ProductFolder(), S("VYM Tidewell"), t.locations, &report), 1)
        << report.Summary().toStdString();
    EXPECT_EQ(KQFindPreviousInstall(t.locations, S("VYM Tidewell")), QString());
    KQRegKey again(t.locations.settingsFile);
    EXPECT_EQ(again.ReadStringAt(QLatin1String(KQ_REG_BASE), S("VYM 4.0\\VYM Tidewell\\"), S("Application"),
                                 S("WP"), QString(), 0),
              S("3"));

    // The entries and the Path value are gone by now although the manifest was written when they
    // existed. Full removal must take missing items as done and not as failures.
    report = KQRemoveInstall(t.ProductFolder(), S("VYM Tidewell"), t.locations, false);
    EXPECT_TRUE(report.Ok()) << report.Summary().toStdString();
    EXPECT_FALSE(QFileInfo::exists(t.ProductFolder()));
    EXPECT_EQ(again.ReadStringAt(QLatin1String(KQ_REG_BASE), S("VYM 4.0\\VYM Tidewell\\"), S("Application"),
                                 S("Recent Workspace 0"), QString(), 0),
              S("/home/me/w.vym"));
}

// ---------------------------------------------------------------------------------------------
// Failures that must leave nothing half-done.

TEST_F(SetupInstall, AFullDiskLeavesTheEarlierInstallWhole)
{
    // Imitates a full disk with a limit on file size, then checks that the program, the manifest
    // and the later removal are as if the update had not been tried.
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    KQInstallManifest manifest;
    ASSERT_EQ(InstallEverything(prefix, &manifest), QString());
    const QString program = prefix.target.ProgramPath();
    const QByteArray old = FileBytes(program);
    const QString bigger = prefix.Path(S("bigger"));
    // The literal is split after \x7f because E is a hexadecimal digit and would otherwise be read
    // into the escape. The file comes to 4 + 200000 = 200004 bytes, about twice the limit of
    // 100000, so the copy fails part of the way through.
    ASSERT_TRUE(PutFile(bigger, QByteArray("\x7f" "ELF", 4) + QByteArray(200000, 'n')));
    const QByteArray manifestBefore = FileBytes(prefix.target.ProductFolder() + S("/install-manifest.json"));

    // The lambda reports by number: 2 when the manifest cannot be loaded, 7 for the expected
    // failure with the expected text, 3 for anything else, including a copy that succeeds.
    const int result = kqtest::RunWithFileSizeLimit(100000, [&] {
        KQInstallManifest m;
        QString error;
        if (!m.Load(prefix.target.ProductFolder(), &error))
            return 2;
        const int r = KQCopyFiles(bigger, program, &m, &error);
        return r == 0 && error.contains(S("File too large")) ? 7 : 3;
    });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(FileBytes(program), old);
    // The old program survives because the new bytes do not go straight into it; the partial file
    // used for them must not stay behind either.
    EXPECT_FALSE(QFileInfo::exists(program + S(".part")));
    EXPECT_EQ(FileBytes(prefix.target.ProductFolder() + S("/install-manifest.json")), manifestBefore);
    const KQRemovalReport report =
        KQRemoveInstall(prefix.target.ProductFolder(), S("VYM Tidewell"), prefix.locations, false);
    EXPECT_TRUE(report.Ok()) << report.Summary().toStdString();
}

TEST_F(SetupInstall, AFolderThatCannotBeMadeIsReported)
{
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    // A plain file stands where a parent of the install folder is needed, so creating the folder
    // cannot succeed, not even for root.
    ASSERT_TRUE(PutFile(prefix.Path(S("plain")), "a file where a folder should be"));
    prefix.target.installFolder = prefix.Path(S("plain/VYM 4.0"));
    const QStringList before = ListTree(prefix.Root());
    KQInstallManifest manifest;
    const QString error = InstallEverything(prefix, &manifest);
    // Two wordings are accepted, as the refusal may come from a check beforehand or from the
    // system call.
    EXPECT_TRUE(error.contains(S("is not a folder")) || error.contains(S("Not a directory")))
        << error.toStdString();
    // The comparison covers the whole prefix, so settings, entries and file type must not have
    // been written for a program that was not copied.
    EXPECT_EQ(kqtest::TreeDiff(before, ListTree(prefix.Root())), QStringList());
}

TEST_F(SetupInstall, AnInstallFolderThatAnEntryCannotNameIsRefused)
{
    // In a desktop entry a line break would end the value early, and the path of the program in
    // Exec may not contain an equals sign.
    for (const char* folder : {"opt/a=b", "opt/a\nb"}) {
        InstallPrefix prefix(KQInstallScope::User, true);
        ASSERT_TRUE(prefix.Valid());
        prefix.target.installFolder = prefix.Path(S(folder));
        KQInstallManifest manifest;
        QString error;
        // Beginning the manifest works even for such a folder. The refusal belongs to the
        // functions that write the entries, and they are called one by one so that each has to
        // refuse by itself.
        ASSERT_TRUE(manifest.Begin(prefix.target, &error)) << error.toStdString();
        EXPECT_EQ(KQRegisterFileType(prefix.target, prefix.unpacked + S("/vym.png"), &manifest, &error), 0);
        EXPECT_TRUE(error.contains(S("cannot be named"))) << error.toStdString();
        EXPECT_EQ(KQWriteUninstallEntry(prefix.target, &manifest, &error), 0);
        EXPECT_EQ(KQCreateDesktopShortcut(prefix.target, &manifest, &error), 0);
        EXPECT_FALSE(QFileInfo::exists(prefix.target.ProgramEntryPath()));
        EXPECT_FALSE(QFileInfo::exists(prefix.target.UninstallEntryPath()));
        EXPECT_FALSE(QFileInfo::exists(prefix.target.DesktopShortcutPath()));
        // The MIME package must be missing too: the name has to be checked before the first file
        // is written, or the type would be registered without a program to open it.
        EXPECT_FALSE(QFileInfo::exists(prefix.target.MimePackagePath()));
    }
}

TEST_F(SetupInstall, DeleteRegTreeRemovesAGroupAndSaysWhenItIsMissing)
{
    InstallPrefix prefix(KQInstallScope::System, true);
    ASSERT_TRUE(prefix.Valid());
    const QString file = prefix.locations.settingsFile;
    KQRegKey reg(file);
    // Other gets a nested group as well as a plain one, so deletion has to reach below the first
    // level; Keep is its neighbour under the same version and must be left alone.
    reg.WriteStringAt(QLatin1String(KQ_REG_BASE), S("VYM 4.0\\Other\\"), S("Application"), S("Path"), S("/x"));
    reg.WriteStringAt(QLatin1String(KQ_REG_BASE), S("VYM 4.0\\Other\\"), S("LogFile\\Deep"), S("A"), S("1"));
    reg.WriteStringAt(QLatin1String(KQ_REG_BASE), S("VYM 4.0\\Keep\\"), S("Application"), S("Path"), S("/y"));
    // The key is given with its full path here, while the writes above pass the base separately.
    // The first call deletes and returns 0, the second finds nothing and returns 2, so a caller
    // can tell the two apart.
    EXPECT_EQ(KQDeleteRegTree(file, S("Software\\zoTremont\\VYM 4.0\\Other")), 0);
    EXPECT_EQ(KQDeleteRegTree(file, S("Software\\zoTremont\\VYM 4.0\\Other")), 2);
    KQRegKey again(file);
    EXPECT_EQ(again.ReadStringAt(QLatin1String(KQ_REG_BASE), S("VYM 4.0\\Keep\\"), S("Application"), S("Path"),
                                 QString(), 0),
              S("/y"));
    // The store on one file never reads the user's file.
    EXPECT_EQ(KQFindPreviousInstall(prefix.locations, S("Keep")), S("/y"));
    EXPECT_EQ(KQFindPreviousInstall(KQMakeInstallLocations(KQInstallScope::User), S("Keep")), QString());
}

// The system scope's data folder is the same whatever the caller's environment says, so that
// an uninstall from a login shell finds what a setup from a desktop terminal wrote.
class SetupSystemDataFolder : public testing::TestWithParam<const char*>
{
};

TEST_P(SetupSystemDataFolder, IsFixed)
{
    InstallPrefix prefix(KQInstallScope::User, false);
    ASSERT_TRUE(prefix.Valid());
    // The prefix is used for its home folder, which stands in for "~" in the parameter; the system
    // locations are then made from scratch under the changed environment.
    const QString home = prefix.locations.homeFolder;
    const QByteArray dirs = QString::fromUtf8(GetParam()).replace(S("~"), home).toLocal8Bit();
    // An empty list is taken as the variable being absent, which is not the same as setting it to
    // an empty value.
    if (dirs.isEmpty())
        qunsetenv("XDG_DATA_DIRS");
    else
        qputenv("XDG_DATA_DIRS", dirs);
    const KQInstallLocations loc = KQMakeInstallLocations(KQInstallScope::System);
    // On some machines /usr/local/share may be a link, so the expected value goes through the same
    // resolution instead of being compared as literal text.
    const QString fixed = KQCanonicalLocation(S("/usr/local/share"));
    EXPECT_EQ(loc.dataFolder, fixed);
    EXPECT_EQ(loc.ApplicationsFolder(), fixed + S("/applications"));
    EXPECT_EQ(loc.mimeAppsList, fixed + S("/applications/mimeapps.list"));
}

// The lists differ in order, in trailing slashes and in whether /usr/local/share appears at all,
// so a data folder picked from the list would fail in at least one of them.
INSTANTIATE_TEST_SUITE_P(Environments, SetupSystemDataFolder,
                         testing::Values("/usr/share/gnome:/usr/local/share/:/usr/share/",
                                         "~/.local/share/flatpak/exports/share:/usr/share",
                                         "/usr/share", ""));

// A home reached through a link: every location root in its canonical form, the places below
// them named by it.
TEST(SetupLinkedHome, TheLocationRootsAreCanonical)
{
    InstallPrefix prefix(KQInstallScope::User, true, true);
    ASSERT_TRUE(prefix.Valid());
    // The true place of the home in this layout, resolved in full so that a link higher up, such
    // as in the temporary folder itself, does not spoil the comparison.
    const QString real = QFileInfo(prefix.Path(S("disk/home/user"))).canonicalFilePath();
    const KQInstallLocations& loc = prefix.locations;
    // The slash keeps a neighbour from passing: with a home of /t/user, /t/user/x is accepted and
    // /t/user2/x is not. The second half is for the home folder itself.
    for (const QString& p : {loc.homeFolder, loc.dataFolder, loc.desktopFolder, loc.settingsFile,
                             loc.mimeAppsList, loc.defaultInstallFolder})
        EXPECT_TRUE(p.startsWith(real + S("/")) || p == real) << p.toStdString();
    EXPECT_EQ(loc.homeFolder, real);
}

} // namespace
