// The uninstaller on installations made in temporary prefixes: everything of ours goes and the
// prefix is as before; the user's data stays unless asked; a stored folder or a product folder
// that was tampered with deletes nothing it must not; the file type and the uninstall entries go
// only with the last product; and the window's states with their pictures.

#include "installtestutil.h"
#include "support/privateodbc.h"
#include "support/screenshot.h"
#include "support/scriptedboxes.h"
#include "support/testenv.h"

#include "platform/odbcinstaller.h"
#include "platform/registry.h"
#include "platform/wintypes.h"
#include "setup/installactions.h"
#include "setup/ui/uninstalldlg.h"
#include "setup/uninstaller.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

using kqtest::FileBytes;
using kqtest::InstallEverything;
using kqtest::InstallPrefix;
using kqtest::ListTree;
using kqtest::PutFile;

namespace {

// Shared by the whole program, so each fixture below resets it in SetUp. Without that, data
// sources from one test would show up in the next.
const kqtest::PrivateOdbcFiles g_files(true);

// The status line is compared with these texts as a whole, so a change of wording in the window
// must be made here too.
const char kFinished[] = "Uninstalling is finished. Click <Finish>";
const char kErrors[] = "Uninstalling ended with errors. Click <Finish>";

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Blank lines and outer spaces are dropped, so two results are equal when the entries are,
// whatever the spacing. UninstallOwnOdbcIni compares the raw bytes instead.
QStringList UserDataSources()
{
    QStringList lines;
    for (const QByteArray& line : FileBytes(KQUserOdbcIniPath()).split('\n'))
        if (!line.trimmed().isEmpty())
            lines << QString::fromUtf8(line.trimmed());
    return lines;
}

// The return code of the lookup is ignored: the tests read an empty result as "no such user data
// source".
QString Database(const QString& dsn)
{
    QString value;
    KQFindUserDataSource(dsn, &value, nullptr);
    return value;
}

// lstat looks at the entry itself and doesn't follow it, so a link to a folder or to nothing still
// counts as a link.
bool IsLink(const QString& path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Also true for a link whose target is gone, which QFileInfo::exists would report as absent. A
// leftover dangling link therefore can't pass for a removed file.
bool Exists(const QString& path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Overwrites the folder stored for a product in the settings file. The uninstaller is given only
// the locations, so this is how a test points it at a wrong folder.
void SetPath(const InstallPrefix& prefix, const QString& product, const QString& value)
{
    KQRegKey reg(prefix.locations.settingsFile);
    reg.WriteStringAt(QLatin1String(KQ_REG_BASE), S("VYM 4.0\\") + product + S("\\"), S("Application"),
                      S("Path"), value);
}

QString Joined(const KQRemovalReport& report)
{
    return KQRemovalReportLines(report).join(QLatin1Char('\n'));
}

// A second product row for the tests of several products.
KQSetupProductInfo SecondProduct()
{
    // Everything but the code and the display name stays as in the first row, so both products can
    // be installed from the same files into one prefix.
    KQSetupProductInfo row = KQSetupProducts().front();
    row.code = QLatin1Char('L');
    row.displayName = S("VYM Larkspire");
    return row;
}

// A copy of what the window showed after the click, since the dialog itself is gone when RunDialog
// returns.
struct DialogRun
{
    QString status;
    QString report;
    bool uninstallVisible = true;
    QString cancelText;
    QStringList questions;
};

// Runs the window: shows it, clears the check boxes of the products named, sets the data option,
// answers the question and presses Uninstall; pictures when states are given.
DialogRun RunDialog(const KQUninstaller& uninstaller, bool removeData, int answer,
                    const QStringList& unchecked = {}, const char* listingPicture = nullptr,
                    const char* endPicture = nullptr)
{
    // The scripted answer has to be in place before the click, because the question is asked while
    // the click is being handled.
    kqtest::ScriptedBoxes boxes;
    boxes.answer = [answer](const kqtest::ScriptedBoxes::Box&) { return answer; };
    CUninstallDlg dialog(uninstaller);
    dialog.show();
    QTreeWidget* list = dialog.ProductList();
    // Rows are matched by their display name in column 0. A name that isn't in the list changes
    // nothing.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (unchecked.contains(list->topLevelItem(i)->text(0)))
            list->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    dialog.RemoveDataCheck()->setChecked(removeData);
    if (listingPicture)
        kqtest::SaveScreenshot(&dialog, S(listingPicture));
    // The removal runs inside click(), so the picture and the values read below show the end state
    // without waiting for events.
    dialog.UninstallButton()->click();
    if (endPicture)
        kqtest::SaveScreenshot(&dialog, S(endPicture));
    DialogRun run;
    run.status = dialog.StatusLine()->text();
    run.report = dialog.ReportView()->toPlainText();
    // isVisible is true only for a widget in a shown window, which is why the dialog is shown
    // above and read before it goes out of scope.
    run.uninstallVisible = dialog.UninstallButton()->isVisible();
    run.cancelText = dialog.CancelButton()->text();
    run.questions = boxes.Texts();
    for (const auto& b : boxes.boxes)
        EXPECT_EQ(b.caption, S("Kessock"));
    return run;
}

// The type a new process gives "*.vym" with only the prefix's data folder to look in.
QString TypeInAChildProcess(const QString& dataFolder)
{
    // The child is this same test program, filtered to the one test that prints the type. The
    // changed data folders then apply to the child alone, and this process keeps its own
    // environment.
    QProcess child;
    QProcessEnvironment env = kqtest::ChildTestEnvironment();
    env.insert(S("KQ_UNINSTALL_MIME_CHILD_DATA"), dataFolder);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {S("--gtest_filter=UninstallMimeChild.*")});
    if (!child.waitForFinished(60000))
        return S("no answer");
    // The test framework writes its own lines to the same output, so the answer is picked out by
    // its "mime=" prefix, whose 5 characters are then cut off.
    for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
        if (line.startsWith("mime="))
            return QString::fromUtf8(line.mid(5));
    return S("no answer");
}

// Run by TypeInAChildProcess.
TEST(UninstallMimeChild, PrintsTheTypeOfAWorkspace)
{
    // The variable is set only by TypeInAChildProcess, so an ordinary run of the whole program
    // skips this test.
    const QByteArray data = qgetenv("KQ_UNINSTALL_MIME_CHILD_DATA");
    if (data.isEmpty())
        GTEST_SKIP() << "run by the round trip";
    // Both variables must be set before the MIME database is first used. Pointing both at the
    // prefix leaves out the types installed on the machine, which could otherwise supply the
    // answer.
    qputenv("XDG_DATA_HOME", data);
    qputenv("XDG_DATA_DIRS", data);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(S("a b.vym"), QMimeDatabase::MatchExtension);
    printf("mime=%s\n", qPrintable(type.name()));
}

class SetupUninstall : public testing::Test
{
protected:
    void SetUp() override { g_files.Reset(); }
};

// ---------------------------------------------------------------------------------------------
// Install, uninstall: the prefix as before, for both scopes and both option sets.

struct RoundTripCase
{
    // Becomes part of the test's name, so it must be unique within the suite and made of letters,
    // digits and underscores.
    const char* name;
    KQInstallScope scope;
    bool menuEntries;
    // True presses the button in the window; false calls the three removal steps of the
    // uninstaller directly.
    bool throughDialog;
};

class UninstallRoundTrip : public testing::TestWithParam<RoundTripCase>
{
protected:
    void SetUp() override { g_files.Reset(); }
};

TEST_P(UninstallRoundTrip, LeavesThePrefixAsItWas)
{
    const RoundTripCase& c = GetParam();
    InstallPrefix prefix(c.scope, true);
    ASSERT_TRUE(prefix.Valid()) << prefix.CheckLocations().toStdString();
    prefix.target.menuEntries = c.menuEntries;
    // Taken before the installation, so that the comparison at the end covers whatever setup
    // added, changed or left behind.
    const QStringList before = ListTree(prefix.Root());
    const QStringList sourcesBefore = UserDataSources();
    KQInstallManifest manifest;
    ASSERT_EQ(InstallEverything(prefix, &manifest), QString());
    const KQInstallTarget& t = prefix.target;
    ASSERT_TRUE(QFileInfo(t.UninstallerPath()).isFile());

    // Shows that the type really was registered. Without this the opposite check at the end would
    // prove nothing.
    EXPECT_EQ(TypeInAChildProcess(prefix.locations.dataFolder), S("application/x-vym-workspace"));

    const KQUninstaller uninstaller(prefix.locations);
    ASSERT_EQ(uninstaller.FillProductList(), QStringList{t.product.displayName});
    if (c.throughDialog) {
        const DialogRun run = RunDialog(uninstaller, false, kq::IDYES, {}, nullptr, "finished");
        EXPECT_EQ(run.status, S(kFinished)) << run.report.toStdString();
        EXPECT_FALSE(run.uninstallVisible);
        EXPECT_EQ(run.cancelText, S("Finish"));
        // One question covers the whole run, and it has to name the product folder so that the
        // user sees what will go.
        ASSERT_EQ(run.questions.size(), 1);
        EXPECT_TRUE(run.questions[0].startsWith(S("Remove the checked applications and their files from your computer?")));
        EXPECT_TRUE(run.questions[0].contains(t.ProductFolder()));
    } else {
        // These three calls do separately what the one click has to achieve: the product first,
        // then the file type, then the uninstall entry. Both branches are held to the same end
        // state below.
        const KQRemovalReport product = uninstaller.UninstallProduct(t.product.displayName, false);
        EXPECT_TRUE(product.Ok()) << Joined(product).toStdString();
        // Nothing was added or changed since the installation, so nothing may be taken for the
        // user's data.
        EXPECT_TRUE(product.keptUserData.isEmpty()) << Joined(product).toStdString();
        const KQRemovalReport type = uninstaller.UnregisterFileType();
        EXPECT_TRUE(type.Ok()) << Joined(type).toStdString();
        EXPECT_TRUE(type.removed.contains(t.MimePackagePath())) << Joined(type).toStdString();
        const KQRemovalReport entry = uninstaller.DeleteUninstallEntry();
        EXPECT_TRUE(entry.Ok()) << Joined(entry).toStdString();
    }
    // An empty difference means that nothing was left over and also that nothing which was there
    // before is missing or altered.
    EXPECT_EQ(kqtest::TreeDiff(before, ListTree(prefix.Root())), QStringList());
    EXPECT_EQ(UserDataSources(), sourcesBefore);
    EXPECT_TRUE(uninstaller.FillProductList().isEmpty());
    EXPECT_NE(TypeInAChildProcess(prefix.locations.dataFolder), S("application/x-vym-workspace"));
}

// Direct calls cover both scopes with and without menu entries. The window is run once for each
// scope, with menu entries for the user and without them for the system.
INSTANTIATE_TEST_SUITE_P(
    Scopes, UninstallRoundTrip,
    testing::Values(RoundTripCase{"user_menu", KQInstallScope::User, true, false},
                    RoundTripCase{"user_no_menu", KQInstallScope::User, false, false},
                    RoundTripCase{"system_menu", KQInstallScope::System, true, false},
                    RoundTripCase{"system_no_menu", KQInstallScope::System, false, false},
                    RoundTripCase{"user_dialog", KQInstallScope::User, true, true},
                    RoundTripCase{"system_dialog", KQInstallScope::System, false, true}),
    KQ_PARAM_NAME(RoundTripCase, name));

// Setup into a bare home (no desktop folders, no MIME database, no data-source file), then the
// uninstaller: the home is as it was, with the folders, the desktop's caches and the data-source
// file (and its lock) that the installation made. A file the user keeps in the product folder
// stays, and the manifest goes with the last installed file it lists. The same for a home
// reached through a link.
struct BareHomeCase
{
    const char* name;
    // Adds a file of the user's to the product folder after the installation, which must keep that
    // folder and its parents alive.
    bool userFile;
    bool linkedHome = false; // the home is reached through a link
};

class UninstallBareHome : public testing::TestWithParam<BareHomeCase>
{
protected:
    void SetUp() override { g_files.Reset(); }
};

TEST_P(UninstallBareHome, LeavesItAsItWas)
{
    const BareHomeCase& c = GetParam();
    InstallPrefix prefix(KQInstallScope::User, false, c.linkedHome);
    ASSERT_TRUE(prefix.Valid()) << prefix.CheckLocations().toStdString();
    const QString ini = KQUserOdbcIniPath();
    // Setup has to create the data-source file itself in this test, so the file and its lock are
    // cleared away before the first listing.
    QFile::remove(ini);
    QFile::remove(ini + S(".lock"));
    const QStringList before = ListTree(prefix.Root());
    KQInstallManifest manifest;
    ASSERT_EQ(InstallEverything(prefix, &manifest), QString());
    const KQInstallTarget& t = prefix.target;
    // Confirms that setup made the file, so that its absence after the uninstall is the
    // uninstaller's work.
    ASSERT_TRUE(QFileInfo::exists(ini));
    // The folder belongs to the product but this file isn't in the manifest, so the uninstaller
    // has to recognise it as not its own.
    const QString mine = QDir(t.ProductFolder()).filePath(S("XML Report Files/mine.xml"));
    if (c.userFile) {
        ASSERT_TRUE(PutFile(mine, "<report/>\n"));
    }

    const KQUninstaller uninstaller(prefix.locations);
    const KQRemovalReport product = uninstaller.UninstallProduct(t.product.displayName, false);
    EXPECT_TRUE(product.Ok()) << Joined(product).toStdString();
    const KQRemovalReport type = uninstaller.UnregisterFileType();
    EXPECT_TRUE(type.Ok()) << Joined(type).toStdString();
    const KQRemovalReport entry = uninstaller.DeleteUninstallEntry();
    EXPECT_TRUE(entry.Ok()) << Joined(entry).toStdString();

    // The file existed only because of the installation, so it must go completely and not stay
    // behind empty.
    EXPECT_FALSE(Exists(ini));
    EXPECT_FALSE(Exists(ini + S(".lock")));
    // Holds in the cases with a kept file too: the product folder stays then, but without its
    // manifest.
    EXPECT_FALSE(Exists(QDir(t.ProductFolder()).filePath(S("install-manifest.json"))));
    const QStringList diff = kqtest::TreeDiff(before, ListTree(prefix.Root()));
    if (!c.userFile) {
        EXPECT_EQ(diff, QStringList());
        return;
    }
    // The user's file with the folders that hold it, nothing else.
    EXPECT_TRUE(Exists(mine));
    const QString rel = QDir(prefix.Root()).relativeFilePath(mine);
    // An empty difference would let the loop below pass without checking a single line.
    EXPECT_FALSE(diff.isEmpty());
    for (const QString& line : diff) {
        // A line reads "+ path dir ..." or "+ path file ...". The last match is taken because a
        // path may contain such a word itself, and max picks the one found, as a missing one gives
        // -1. For "+ opt dir ..." the position is 5, and mid(2, 3) gives "opt".
        const qsizetype at = std::max(line.lastIndexOf(S(" dir ")), line.lastIndexOf(S(" file ")));
        const QString path = line.mid(2, at - 2);
        // Each leftover must be an addition and either the file itself or a folder above it. The
        // added slash keeps a sibling such as "a/b" from passing as the parent of "a/bc/x".
        EXPECT_TRUE(line.startsWith(S("+ ")) &&
                    (path == rel || rel.startsWith(path + QLatin1Char('/'))))
            << line.toStdString();
    }
}

// The linked cases repeat both outcomes with the home reached through a link, where the stored
// path and the real one differ.
INSTANTIATE_TEST_SUITE_P(Homes, UninstallBareHome,
                         testing::Values(BareHomeCase{"nothing_kept", false},
                                         BareHomeCase{"user_file_kept", true},
                                         BareHomeCase{"linked_home", false, true},
                                         BareHomeCase{"linked_home_user_file_kept", true, true}),
                         KQ_PARAM_NAME(BareHomeCase, name));

// An edited record naming the home as a folder setup made: the home stays, also once
// everything else is gone and it is empty.
struct EditedRecordCase
{
    const char* name;
    // The manifest kind under which the home is falsely recorded. Both kinds mark a folder as made
    // by setup.
    const char* kind;
};

class UninstallEditedRecord : public testing::TestWithParam<EditedRecordCase>
{
protected:
    void SetUp() override { g_files.Reset(); }
};

TEST_P(UninstallEditedRecord, NeverRemovesTheHome)
{
    InstallPrefix prefix(KQInstallScope::User, false);
    ASSERT_TRUE(prefix.Valid()) << prefix.CheckLocations().toStdString();
    const QString home = prefix.locations.homeFolder;
    // Installed straight into the home, so that the home lies above the product folder.
    prefix.target.installFolder = home;
    KQInstallManifest manifest;
    ASSERT_EQ(InstallEverything(prefix, &manifest), QString());
    // The uninstaller below gets no manifest object, only the locations, so the false entry
    // reaches it through the manifest that Add extends.
    KQManifestEntry e;
    e.kind = QLatin1String(GetParam().kind);
    e.path = home;
    ASSERT_TRUE(manifest.Add(e, nullptr));

    const KQUninstaller uninstaller(prefix.locations);
    const KQRemovalReport product = uninstaller.UninstallProduct(prefix.target.product.displayName, false);
    // Run for their effect alone: they take away what is left in the home besides the product, so
    // that the home isn't spared merely because something is still in it.
    const KQRemovalReport type = uninstaller.UnregisterFileType();
    const KQRemovalReport entry = uninstaller.DeleteUninstallEntry();
    EXPECT_TRUE(QFileInfo(home).isDir());
    // The home has to be refused by name and reported, not just passed over in silence.
    EXPECT_TRUE(product.Summary().contains(S("refused: ") + home)) << Joined(product).toStdString();
    // One refused entry must not stop the removal of the entries that really are the product's.
    EXPECT_FALSE(Exists(prefix.target.ProductFolder()));
    Q_UNUSED(type);
    Q_UNUSED(entry);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UninstallEditedRecord,
    testing::Values(EditedRecordCase{"made_folder", KQManifestKind::MadeFolder},
                    EditedRecordCase{"created_folder", KQManifestKind::CreatedFolder}),
    KQ_PARAM_NAME(EditedRecordCase, name));

// The user's data-source file after setup and the uninstaller: its own bytes, and no lock file
// beside it.
struct OwnOdbcIniCase
{
    const char* name;
    // The whole content of the file before setup runs, and again what must be there after the
    // uninstall.
    const char* text;
};

class UninstallOwnOdbcIni : public testing::TestWithParam<OwnOdbcIniCase>
{
protected:
    void SetUp() override { g_files.Reset(); }
};

TEST_P(UninstallOwnOdbcIni, ComesBackByteForByte)
{
    const QString ini = KQUserOdbcIniPath();
    const QByteArray text = GetParam().text;
    ASSERT_TRUE(PutFile(ini, text));
    // A lock file already there would make the later checks for its absence fail for the wrong
    // reason.
    QFile::remove(ini + S(".lock"));
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    KQInstallManifest manifest;
    ASSERT_EQ(InstallEverything(prefix, &manifest), QString());
    // Proves that setup did write its source into the user's file. Otherwise equal bytes at the
    // end could also mean that the file was never touched.
    ASSERT_EQ(KQFindUserDataSource(KQDemoDataSourceName(prefix.target.product.displayName, 1), nullptr,
                                   nullptr),
              1);
    // Setup must clear away its lock as well, not only the uninstaller.
    EXPECT_FALSE(Exists(ini + S(".lock")));
    const KQUninstaller uninstaller(prefix.locations);
    // This step alone has to restore the file, because the demo data sources go with the product
    // and not with the file type.
    const KQRemovalReport report = uninstaller.UninstallProduct(prefix.target.product.displayName, false);
    EXPECT_TRUE(report.Ok()) << Joined(report).toStdString();
    EXPECT_EQ(FileBytes(ini), text);
    EXPECT_FALSE(Exists(ini + S(".lock")));
}

// The cases differ in what a rewrite of the file would easily lose: the number of line ends at the
// end, comments, spaces around the equals sign and blank lines between sections.
INSTANTIATE_TEST_SUITE_P(
    Files, UninstallOwnOdbcIni,
    testing::Values(
        OwnOdbcIniCase{"no_blank_line_at_the_end", "[Mine]\nDriver=SQLite3\nDatabase=/srv/mine.db\n"},
        OwnOdbcIniCase{"a_blank_line_at_the_end", "[Mine]\nDriver=SQLite3\nDatabase=/srv/mine.db\n\n"},
        OwnOdbcIniCase{"comments_and_spacing",
                       "; my data sources\n[Mine]\nDriver = SQLite3\n# the old one\nDatabase = /srv/a.db\n"
                       "\n\n[Other]\nDriver=SQLite3\n"}),
    KQ_PARAM_NAME(OwnOdbcIniCase, name));

// The list depends on the scope the uninstaller is built for. The second check shows that the
// installation is there and is found with its own locations.
TEST_F(SetupUninstall, AUserRunListsNoSystemInstall)
{
    InstallPrefix prefix(KQInstallScope::System, true);
    ASSERT_TRUE(prefix.Valid());
    KQInstallManifest manifest;
    ASSERT_EQ(InstallEverything(prefix, &manifest), QString());
    EXPECT_TRUE(KQUninstaller(KQMakeInstallLocations(KQInstallScope::User)).FillProductList().isEmpty());
    EXPECT_EQ(KQUninstaller(prefix.locations).FillProductList(), QStringList{S("VYM Tidewell")});
}

// ---------------------------------------------------------------------------------------------
// The user's data: kept and reported, or removed when asked.

struct KeepCase
{
    const char* name;
    // Plants the user's data; returns the path that stands for it.
    std::function<QString(InstallPrefix&)> plant;
    // Whether the data is still there.
    std::function<bool(InstallPrefix&, const QString&)> present;
    // Selects the expected outcome: false keeps the planted data and reports it, true removes it.
    bool removeData;
};

class UninstallKeepsData : public testing::TestWithParam<KeepCase>
{
protected:
    void SetUp() override { g_files.Reset(); }
};

// Outside the install prefix, in the generic data folder of the test's environment. The files
// there aren't made by InstallEverything but planted by the test.
QString UserDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + S("/zoTremont/VYM 4.0");
}

// Like the other plant functions it returns an empty string when writing fails, which stops the
// test before the uninstall.
QString PlantReport(InstallPrefix& p)
{
    const QString f = QDir(p.target.ProductFolder()).filePath(S("XML Report Files/mine.xml"));
    return PutFile(f, "<report/>\n") ? f : QString();
}

// Appending changes the size and the checksum of a file that setup installed, so it no longer
// matches its manifest entry and counts as the user's.
QString PlantChangedDemo(InstallPrefix& p)
{
    const QString f = QDir(p.target.ProductFolder()).filePath(S("DemoDB/VYM_Demo_SQLite_1.db"));
    QFile file(f);
    return file.open(QIODevice::Append) && file.write("synchronised") > 0 ? f : QString();
}

// The data here is a value inside the settings file, so the file's path stands for it in the
// report.
QString PlantRecent(InstallPrefix& p)
{
    KQRegKey reg(p.locations.settingsFile);
    reg.WriteStringAt(QLatin1String(KQ_REG_BASE), S("VYM 4.0\\VYM Tidewell\\"), S("Application"),
                      S("Recent Workspace 0"), p.Path(S("home/user/work.vym")));
    return p.locations.settingsFile;
}

QString RecentNow(InstallPrefix& p)
{
    // The uninstaller may have deleted the settings file; that counts as no recent workspace.
    if (!QFileInfo(p.locations.settingsFile).isFile())
        return {};
    KQRegKey reg(p.locations.settingsFile);
    return reg.ReadStringAt(QLatin1String(KQ_REG_BASE), S("VYM 4.0\\VYM Tidewell\\"), S("Application"),
                            S("Recent Workspace 0"), QString(), 0);
}

// Plants four files but returns only the first. The other three, a log and a demo workspace with
// its settings, are checked by name in the test.
QString PlantIdb(InstallPrefix&)
{
    const QString f = UserDataFolder() + S("/Vym.idb");
    return PutFile(f, "settings database") && PutFile(UserDataFolder() + S("/2026_12_01_VYM_Log.txt"), "log")
                   && PutFile(UserDataFolder() + S("/DemoDB/VYM_Demo.vym"), "<workspace/>")
                   && PutFile(UserDataFolder() + S("/DemoDB/VYM_Demo.idb"), "workspace settings")
               ? f
               : QString();
}

TEST_P(UninstallKeepsData, KeepsAndReportsOrRemovesWhenAsked)
{
    const KeepCase& c = GetParam();
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    KQInstallManifest manifest;
    ASSERT_EQ(InstallEverything(prefix, &manifest), QString());
    const QString planted = c.plant(prefix);
    ASSERT_FALSE(planted.isEmpty());

    const KQUninstaller uninstaller(prefix.locations);
    const KQRemovalReport report = uninstaller.UninstallProduct(S("VYM Tidewell"), c.removeData);
    const QString text = Joined(report);
    EXPECT_TRUE(report.Ok()) << text.toStdString();
    // One comparison for both outcomes: the data must be there exactly when its removal wasn't
    // asked for.
    EXPECT_EQ(c.present(prefix, planted), !c.removeData) << text.toStdString();
    // The report has to name the same path under the matching heading, for example "kept as user
    // data: " followed by the path of mine.xml.
    const QString expected = (c.removeData ? S("removed: ") : S("kept as user data: ")) + planted;
    EXPECT_TRUE(text.contains(expected)) << text.toStdString();
    // The product is no longer listed either way; workspaces are never touched.
    EXPECT_TRUE(uninstaller.FillProductList().isEmpty());
    // The uninstaller's own program goes even when user data keeps the product folder in place.
    EXPECT_FALSE(Exists(prefix.target.UninstallerPath()));
    // These checks depend on the case name. A case that plants the same files needs a name
    // starting with "idb", or they are skipped.
    if (QString(c.name).startsWith(S("idb"))) {
        // The demo workspace and its settings stay with either option, while the log goes when the
        // data option is set.
        EXPECT_TRUE(QFileInfo::exists(UserDataFolder() + S("/DemoDB/VYM_Demo.vym")));
        EXPECT_TRUE(QFileInfo::exists(UserDataFolder() + S("/DemoDB/VYM_Demo.idb")));
        EXPECT_EQ(QFileInfo::exists(UserDataFolder() + S("/2026_12_01_VYM_Log.txt")), !c.removeData);
    }
}

// Serves the cases in which the planted path is itself the user's data. The others bring their own
// check.
const auto kFilePresent = [](InstallPrefix&, const QString& p) { return Exists(p); };

INSTANTIATE_TEST_SUITE_P(
    Data, UninstallKeepsData,
    testing::Values(
        KeepCase{"report_file_kept", PlantReport, kFilePresent, false},
        KeepCase{"report_file_removed", PlantReport, kFilePresent, true},
        KeepCase{"changed_demo_kept", PlantChangedDemo,
                 [](InstallPrefix& p, const QString& f) {
                     // The data source stays with its database.
                     const bool source = Database(S("VYM_Tidewell_DemoDB_SQLite_1")) == f;
                     // File and data source must share one fate: a source without its database, or
                     // a kept database without its source, fails here.
                     EXPECT_EQ(source, Exists(f));
                     // The second demo database wasn't changed, so its source goes even though the
                     // first one stays.
                     EXPECT_EQ(Database(S("VYM_Tidewell_DemoDB_SQLite_2")), QString());
                     (void)p;
                     return Exists(f);
                 },
                 false},
        KeepCase{"changed_demo_removed", PlantChangedDemo,
                 [](InstallPrefix&, const QString& f) {
                     // With the data option the source has to go along with the changed database.
                     EXPECT_EQ(Database(S("VYM_Tidewell_DemoDB_SQLite_1")), QString());
                     return Exists(f);
                 },
                 true},
        KeepCase{"recent_workspace_kept", PlantRecent,
                 [](InstallPrefix& p, const QString&) { return !RecentNow(p).isEmpty(); }, false},
        KeepCase{"recent_workspace_removed", PlantRecent,
                 [](InstallPrefix& p, const QString& f) {
                     EXPECT_FALSE(Exists(f)); // the settings file held nothing else
                     return !RecentNow(p).isEmpty();
                 },
                 true},
        KeepCase{"idb_kept", PlantIdb, kFilePresent, false},
        KeepCase{"idb_removed", PlantIdb, kFilePresent, true}),
    KQ_PARAM_NAME(KeepCase, name));

// ---------------------------------------------------------------------------------------------
// A stored folder that was tampered with: nothing deleted, the reason reported.

struct TamperedPathCase
{
    const char* name;
    std::function<QString(InstallPrefix&)> path; // the Path to store
    // Narrow enough in most cases to show that the intended check refused the path, and not some
    // other one that happened to come first.
    const char* reason;                          // part of the report
};

class UninstallRefusesPath : public testing::TestWithParam<TamperedPathCase>
{
protected:
    void SetUp() override { g_files.Reset(); }
};

// Copies the genuine manifest into a folder elsewhere, with a file beside it that must survive.
// Without a product name the copy still names the real product folder. With one, it names the new
// folder but another product. Each way leaves one mismatch for the uninstaller to find.
QString CopyManifestTo(InstallPrefix& p, const QString& folderName, const QString& productInManifest)
{
    const QString folder = p.Path(folderName) + S("/VYM Tidewell");
    QDir().mkpath(folder);
    QJsonObject root =
        QJsonDocument::fromJson(FileBytes(QDir(p.target.ProductFolder()).filePath(S("install-manifest.json"))))
            .object();
    if (!productInManifest.isEmpty()) {
        root[S("product")] = productInManifest;
        root[S("productFolder")] = folder;
    }
    PutFile(folder + S("/install-manifest.json"), QJsonDocument(root).toJson());
    PutFile(folder + S("/keep.txt"), "sentinel");
    return folder;
}

TEST_P(UninstallRefusesPath, DeletesNothing)
{
    const TamperedPathCase& c = GetParam();
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    KQInstallManifest manifest;
    ASSERT_EQ(InstallEverything(prefix, &manifest), QString());
    // These two files lie directly in the folders that some cases store as the product's path, so
    // a removal there would show at once.
    ASSERT_TRUE(PutFile(prefix.Path(S("home/user/sentinel.txt")), "home sentinel"));
    ASSERT_TRUE(PutFile(prefix.locations.dataFolder + S("/sentinel.txt"), "data sentinel"));
    // Comes before the listing below, because both the case's function and SetPath change files in
    // the prefix.
    SetPath(prefix, S("VYM Tidewell"), c.path(prefix));
    const QStringList before = ListTree(prefix.Root());
    const QStringList sources = UserDataSources();

    const KQUninstaller uninstaller(prefix.locations);
    const DialogRun run = RunDialog(uninstaller, false, kq::IDYES);
    EXPECT_EQ(run.status, S(kErrors));
    EXPECT_TRUE(run.report.contains(S("VYM Tidewell: not removed"))) << run.report.toStdString();
    EXPECT_TRUE(run.report.contains(S(c.reason))) << run.report.toStdString();
    // A refused product still counts as installed, so the run must not go on to remove the file
    // type.
    EXPECT_FALSE(run.report.contains(S("File type"))) << run.report.toStdString();
    // Covers the genuine installation as well: the uninstaller must not fall back to it when the
    // stored path is refused.
    EXPECT_EQ(kqtest::TreeDiff(before, ListTree(prefix.Root())), QStringList());
    EXPECT_EQ(UserDataSources(), sources);
    // The same with the data option: still nothing.
    RunDialog(uninstaller, true, kq::IDYES);
    EXPECT_EQ(kqtest::TreeDiff(before, ListTree(prefix.Root())), QStringList());
}

// The first cases are refused for the path itself; the later ones pass for a plausible product
// folder and are refused because of the manifest, or the lack of one.
INSTANTIATE_TEST_SUITE_P(
    Paths, UninstallRefusesPath,
    testing::Values(
        TamperedPathCase{"home", [](InstallPrefix& p) { return p.locations.homeFolder; },
                         "is or holds a folder of the system or the user"},
        TamperedPathCase{"xdg_data", [](InstallPrefix& p) { return p.locations.dataFolder; },
                         "is or holds a folder of the system or the user"},
        TamperedPathCase{"relative", [](InstallPrefix&) { return S("opt/VYM Tidewell"); },
                         "is not an absolute path"},
        TamperedPathCase{"dot_dot",
                         [](InstallPrefix& p) {
                             // Refused for its form alone, so it doesn't matter which folder it
                             // would resolve to.
                             return p.target.installFolder + S("/../VYM 4.0/VYM Tidewell");
                         },
                         "is not in its plain form"},
        TamperedPathCase{"link",
                         [](InstallPrefix& p) {
                             // The link leads to the genuine product folder with its genuine
                             // manifest, which leaves the link as the only ground for refusal.
                             QDir().mkpath(p.Path(S("links")));
                             QFile::link(p.target.ProductFolder(), p.Path(S("links/VYM Tidewell")));
                             return p.Path(S("links/VYM Tidewell"));
                         },
                         "is reached through a link"},
        TamperedPathCase{"no_manifest",
                         [](InstallPrefix& p) {
                             // The folder has the right name but no manifest, so nothing shows
                             // which of its files setup installed.
                             PutFile(p.Path(S("other/VYM Tidewell/keep.txt")), "sentinel");
                             return p.Path(S("other/VYM Tidewell"));
                         },
                         "refused: "},
        TamperedPathCase{"manifest_unreadable",
                         [](InstallPrefix& p) {
                             // A manifest that can't be parsed must count as no proof, and the
                             // file beside it must stay.
                             PutFile(p.Path(S("other4/VYM Tidewell/install-manifest.json")), "{ not json");
                             PutFile(p.Path(S("other4/VYM Tidewell/keep.txt")), "sentinel");
                             return p.Path(S("other4/VYM Tidewell"));
                         },
                         "refused: "},
        TamperedPathCase{"manifest_of_another_product",
                         [](InstallPrefix& p) { return CopyManifestTo(p, S("other2"), S("VYM Larkspire")); },
                         "names another product or folder"},
        TamperedPathCase{"manifest_of_another_folder",
                         [](InstallPrefix& p) { return CopyManifestTo(p, S("other3"), QString()); },
                         "names another product or folder"}),
    KQ_PARAM_NAME(TamperedPathCase, name));

// ---------------------------------------------------------------------------------------------
// A product folder that was tampered with: what lies outside and behind links stays.

struct TamperedFolderCase
{
    const char* name;
    // Changes the installation; returns the outside paths that must stay byte for byte and the
    // links that stay without the data option.
    std::function<void(InstallPrefix&, QStringList* sentinels, QStringList* links)> change;
    // With the data option even unknown files in the product folder go, so these runs show that
    // the option doesn't reach outside it or through a link.
    bool removeData;
};

class UninstallTamperedFolder : public testing::TestWithParam<TamperedFolderCase>
{
protected:
    void SetUp() override { g_files.Reset(); }
};

// Adds a file entry to the manifest on disk. The size and checksum are taken from the target and
// are right, so only the place the path leads to can be the reason to refuse it. The path is
// stored as given, which allows relative forms.
void AddManifestFile(InstallPrefix& p, const QString& path, const QString& target)
{
    const QString m = QDir(p.target.ProductFolder()).filePath(S("install-manifest.json"));
    QJsonObject root = QJsonDocument::fromJson(FileBytes(m)).object();
    QJsonArray entries = root[S("entries")].toArray();
    QJsonObject e;
    e[S("kind")] = S("file");
    e[S("path")] = path;
    // JSON numbers are doubles in Qt, hence the conversion.
    e[S("size")] = double(QFileInfo(target).size());
    e[S("sha256")] = QString::fromLatin1(KQInstallManifest::FileSha256(target));
    entries.append(e);
    root[S("entries")] = entries;
    PutFile(m, QJsonDocument(root).toJson());
}

void OutsideRelative(InstallPrefix& p, QStringList* sentinels, QStringList*)
{
    // Lies one level above the product folder, where "../outside.txt" leads when it is resolved
    // from there.
    const QString outside = p.target.installFolder + S("/outside.txt");
    PutFile(outside, "next to the product folder");
    AddManifestFile(p, S("../outside.txt"), outside);
    *sentinels << outside;
}

// Stores the full path of a file elsewhere in the prefix, so the uninstaller must not take an
// absolute entry at its word.
void OutsideAbsolute(InstallPrefix& p, QStringList* sentinels, QStringList*)
{
    const QString outside = p.Path(S("sentinels/absolute.txt"));
    PutFile(outside, "anywhere");
    AddManifestFile(p, outside, outside);
    *sentinels << outside;
}

// Puts a link where the manifest lists a plain file. Its target is a sentinel, so following the
// link on removal would show as a loss.
void FileToLink(InstallPrefix& p, QStringList* sentinels, QStringList* links)
{
    const QString target = p.Path(S("sentinels/target.xsl"));
    PutFile(target, "<xsl:stylesheet/>\n");
    const QString listed = QDir(p.target.ProductFolder()).filePath(S("XSL files/vym_xml2html.xsl"));
    QFile::remove(listed);
    // QFile::link doesn't replace an existing name, so the listed file has to be removed first.
    QFile::link(target, listed);
    *sentinels << target;
    *links << listed;
}

// Replaces a whole installed folder with a link. The folder behind it holds a file under an
// installed name, which the manifest's path would reach through the link, and one the manifest
// doesn't know.
void FolderToLink(InstallPrefix& p, QStringList* sentinels, QStringList* links)
{
    const QString outside = p.Path(S("sentinels/help"));
    PutFile(outside + S("/VYMHelp.html"), "<html><body>Help</body></html>\n");
    PutFile(outside + S("/mine.txt"), "mine");
    const QString listed = QDir(p.target.ProductFolder()).filePath(S("Help"));
    QDir(listed).removeRecursively();
    QFile::link(outside, listed);
    *sentinels << outside + S("/VYMHelp.html") << outside + S("/mine.txt");
    *links << listed;
}

// The listed path is now a folder. Removing it recursively in place of the file would take the
// user's file with it.
void FileToFolder(InstallPrefix& p, QStringList* sentinels, QStringList*)
{
    const QString listed = QDir(p.target.ProductFolder()).filePath(S("XSL files/vym_xml2html.xsl"));
    QFile::remove(listed);
    PutFile(listed + S("/mine.txt"), "the user's file where ours was");
    *sentinels << listed + S("/mine.txt");
}

TEST_P(UninstallTamperedFolder, KeepsWhatLiesOutsideAndBehindLinks)
{
    const TamperedFolderCase& c = GetParam();
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    KQInstallManifest manifest;
    ASSERT_EQ(InstallEverything(prefix, &manifest), QString());
    QStringList sentinels, links;
    c.change(prefix, &sentinels, &links);
    // Read after the change, since some sentinels exist only from then on.
    std::map<QString, QByteArray> bytes;
    for (const QString& s : sentinels)
        bytes[s] = FileBytes(s);

    const KQUninstaller uninstaller(prefix.locations);
    const DialogRun run = RunDialog(uninstaller, c.removeData, kq::IDYES);
    EXPECT_EQ(run.status, S(kErrors)) << run.report.toStdString();
    // One refused entry is enough for the product not to count as removed, although most of it is
    // gone by then.
    EXPECT_TRUE(run.report.contains(S("VYM Tidewell: not removed"))) << run.report.toStdString();
    EXPECT_TRUE(run.report.contains(S("refused: "))) << run.report.toStdString();
    EXPECT_FALSE(run.report.contains(S("File type"))) << run.report.toStdString();
    for (const QString& s : sentinels)
        EXPECT_EQ(FileBytes(s), bytes[s]) << s.toStdString();
    // The data option may delete the link itself, but not what it leads to; the sentinels checked
    // above cover that.
    for (const QString& l : links)
        EXPECT_EQ(IsLink(l), !c.removeData) << l.toStdString();
    // The rest of the product went.
    EXPECT_FALSE(Exists(prefix.target.ProgramPath()));
    // The desktop's menu entry lies outside the product folder and has to go as well.
    EXPECT_FALSE(Exists(prefix.target.ProgramEntryPath()));
    EXPECT_EQ(Database(S("VYM_Tidewell_DemoDB_SQLite_1")), QString());
    // Not counted: the file type stays.
    EXPECT_TRUE(Exists(prefix.target.MimePackagePath()));
}

// The last case runs only without the data option, because its sentinel lies inside the product
// folder, where that option removes the user's files too.
INSTANTIATE_TEST_SUITE_P(
    Folders, UninstallTamperedFolder,
    testing::Values(TamperedFolderCase{"relative_outside", OutsideRelative, false},
                    TamperedFolderCase{"relative_outside_data", OutsideRelative, true},
                    TamperedFolderCase{"absolute_outside", OutsideAbsolute, false},
                    TamperedFolderCase{"absolute_outside_data", OutsideAbsolute, true},
                    TamperedFolderCase{"file_to_link", FileToLink, false},
                    TamperedFolderCase{"file_to_link_data", FileToLink, true},
                    TamperedFolderCase{"folder_to_link", FolderToLink, false},
                    TamperedFolderCase{"folder_to_link_data", FolderToLink, true},
                    TamperedFolderCase{"file_to_folder", FileToFolder, false}),
    KQ_PARAM_NAME(TamperedFolderCase, name));

TEST_F(SetupUninstall, AFileThatCannotBeRemovedIsReportedWithTheSystemsReason)
{
    // Root isn't held back by the folder's mode, so the removal would succeed and there would be
    // no failure to report.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root removes from a read-only folder";
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    KQInstallManifest manifest;
    ASSERT_EQ(InstallEverything(prefix, &manifest), QString());
    const QString xsl = QDir(prefix.target.ProductFolder()).filePath(S("XSL files"));
    // Deleting a file needs write permission on its folder, not on the file. Mode 0555 takes that
    // away and still lets the uninstaller read the files.
    ASSERT_EQ(::chmod(QFile::encodeName(xsl).constData(), 0555), 0);
    const KQUninstaller uninstaller(prefix.locations);
    // The mode is set back directly after the run and before the checks, so the temporary prefix
    // can be cleared whatever they find.
    const DialogRun run = RunDialog(uninstaller, false, kq::IDYES);
    ::chmod(QFile::encodeName(xsl).constData(), 0755);
    EXPECT_EQ(run.status, S(kErrors));
    // The report has to carry the path of the file and the system's own text for the error, not
    // just a general message.
    EXPECT_TRUE(run.report.contains(S("failed: ") + xsl + S("/vym_xml2html.xsl: Permission denied")))
        << run.report.toStdString();
}

// ---------------------------------------------------------------------------------------------
// The demo data sources.

struct SourceCase
{
    const char* name;
    std::function<void(InstallPrefix&)> change;
    bool ourFirstGone;   // VYM_Tidewell_DemoDB_SQLite_1 no longer a user data source
    const char* inReport; // part of the report ("" for none)
};

class UninstallDataSources : public testing::TestWithParam<SourceCase>
{
protected:
    void SetUp() override { g_files.Reset(); }
};

// The system-wide file of the private set, so the tests never write to the machine's real one.
QString SystemOdbcIni()
{
    return QString::fromStdString(g_files.systemFolder) + S("/odbc.ini");
}

TEST_P(UninstallDataSources, RemovesOnlyOurs)
{
    const SourceCase& c = GetParam();
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    KQInstallManifest manifest;
    ASSERT_EQ(InstallEverything(prefix, &manifest), QString());
    c.change(prefix);
    // Read after the change, because one case writes this file itself.
    const QByteArray system = FileBytes(SystemOdbcIni());

    const KQRemovalReport report = KQUninstaller(prefix.locations).UninstallProduct(S("VYM Tidewell"), false);
    const QString text = Joined(report);
    // A source that was redefined or is already absent isn't an error; the uninstall still counts
    // as complete.
    EXPECT_TRUE(report.Ok()) << text.toStdString();
    EXPECT_EQ(Database(S("VYM_Tidewell_DemoDB_SQLite_1")).isEmpty(), c.ourFirstGone) << text.toStdString();
    // None of the cases touches the second source, so it goes in each of them.
    EXPECT_EQ(Database(S("VYM_Tidewell_DemoDB_SQLite_2")), QString());
    if (*c.inReport) {
        EXPECT_TRUE(text.contains(S(c.inReport))) << text.toStdString();
    }
    // The uninstaller may remove user data sources only, so the system file must keep its bytes
    // even if it holds the same name.
    EXPECT_EQ(FileBytes(SystemOdbcIni()), system);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, UninstallDataSources,
    testing::Values(
        SourceCase{"ours", [](InstallPrefix&) {}, true, "removed: VYM_Tidewell_DemoDB_SQLite_1"},
        SourceCase{"redefined",
                   [](InstallPrefix& p) {
                       // The name is still ours but the database isn't, so the source now counts
                       // as the user's and is kept with that reason.
                       EXPECT_TRUE(KQWriteDataSourceValue(KQDsnScope::User, S("VYM_Tidewell_DemoDB_SQLite_1"),
                                                          S("Database"), p.Path(S("mine.db"))));
                   },
                   false, "kept as user data: VYM_Tidewell_DemoDB_SQLite_1: points at another database"},
        SourceCase{"absent",
                   [](InstallPrefix&) {
                       // The user has already removed the source. The uninstaller must accept
                       // this, and the report text isn't checked.
                       EXPECT_TRUE(KQRemoveDataSource(KQDsnScope::User, S("VYM_Tidewell_DemoDB_SQLite_1")));
                   },
                   true, ""},
        SourceCase{"system_of_the_same_name",
                   [](InstallPrefix& p) {
                       // User and system sources can share a name. The one of the user's must go
                       // while this one stays.
                       EXPECT_TRUE(PutFile(SystemOdbcIni(),
                                           "[VYM_Tidewell_DemoDB_SQLite_1]\nDriver=SQLite3\nDatabase="
                                               + QFile::encodeName(p.Path(S("system.db"))) + "\n"));
                   },
                   true, "removed: VYM_Tidewell_DemoDB_SQLite_1"}),
    KQ_PARAM_NAME(SourceCase, name));

// ---------------------------------------------------------------------------------------------
// Counting products: the file type and the uninstall entries go with the last product only.

struct CountCase
{
    const char* name;
    int installed;                   // products installed (0, 1 or 2)
    std::function<void(InstallPrefix&)> change;
    // Display names whose check boxes are cleared before the button is pressed.
    QStringList unchecked;
    // Whether the file type is gone afterwards, which means that no product is left installed.
    bool fileTypeGone;
    const char* status;
    const char* listingPicture;
    const char* endPicture;
};

class UninstallCounting : public testing::TestWithParam<CountCase>
{
protected:
    void SetUp() override { g_files.Reset(); }
};

TEST_P(UninstallCounting, TheFileTypeGoesWithTheLastProduct)
{
    const CountCase& c = GetParam();
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    const KQSetupProductInfo first = prefix.target.product;
    const KQSetupProductInfo second = SecondProduct();
    // Both products go into the same prefix, and each gets a manifest of its own. With a count of
    // 0 the loop does nothing and the target keeps the first product.
    for (int i = 0; i < c.installed; ++i) {
        prefix.target.product = i == 0 ? first : second;
        KQInstallManifest manifest;
        ASSERT_EQ(InstallEverything(prefix, &manifest), QString());
    }
    // The loop leaves the last installed product in the prefix's target, so each product gets its
    // own copy for working out its paths.
    KQInstallTarget firstTarget = prefix.target, secondTarget = prefix.target;
    firstTarget.product = first;
    secondTarget.product = second;
    if (c.installed == 0) {
        // Leftovers of an installation whose settings are gone, under our fixed names.
        ASSERT_TRUE(PutFile(firstTarget.MimePackagePath(), "<mime-info/>\n"));
        ASSERT_TRUE(PutFile(firstTarget.UninstallEntryPath(), "[Desktop Entry]\n"));
    }
    c.change(prefix);

    // The second product isn't one of the setup's own rows, so both rows are passed in. With the
    // default list the uninstaller wouldn't know it.
    const KQUninstaller uninstaller(prefix.locations, {first, second});
    // Holds as well when the stored path is wrong or the folder was deleted by hand: a product
    // stays listed on the strength of its settings.
    EXPECT_EQ(uninstaller.FillProductList().size(), c.installed);
    const DialogRun run = RunDialog(uninstaller, false, kq::IDYES, c.unchecked, c.listingPicture, c.endPicture);
    EXPECT_EQ(run.status, S(c.status)) << run.report.toStdString();
    // With one product unchecked or refused the package must stay, since the remaining product
    // still needs the file type.
    EXPECT_EQ(!Exists(firstTarget.MimePackagePath()), c.fileTypeGone) << run.report.toStdString();
    EXPECT_EQ(!Exists(firstTarget.MimeIconPath()), c.fileTypeGone || c.installed == 0);
    // Holds in every case, with the planted leftover too: the first product's entry goes even
    // while the second product stays.
    EXPECT_FALSE(Exists(firstTarget.UninstallEntryPath())) << run.report.toStdString();
    if (c.installed == 2) {
        // The second product's entry stays as long as that product does, which in these cases is
        // the same as the file type staying.
        EXPECT_EQ(!Exists(secondTarget.UninstallEntryPath()), c.fileTypeGone);
    }
    // The first product is always gone, with its outside entries and its Path.
    EXPECT_FALSE(Exists(firstTarget.ProductFolder()));
    EXPECT_FALSE(Exists(firstTarget.ProgramEntryPath()));
    EXPECT_FALSE(Exists(firstTarget.DesktopShortcutPath()));
    EXPECT_EQ(Database(S("VYM_Tidewell_DemoDB_SQLite_1")), QString());
    // If its stored settings stayed behind, the product would be offered for removal again.
    EXPECT_FALSE(uninstaller.FillProductList().contains(first.displayName));
}

// In "one_refused" the second product's stored path is the home, so the first product goes while
// the file type stays. In "deleted_by_hand" the folder is already gone, and the uninstaller still
// has to clear the entries outside it and finish without errors.
INSTANTIATE_TEST_SUITE_P(
    Products, UninstallCounting,
    testing::Values(
        CountCase{"both_checked", 2, [](InstallPrefix&) {}, {}, true, kFinished, "listing", "finished"},
        CountCase{"one_unchecked", 2, [](InstallPrefix&) {}, {S("VYM Larkspire")}, false, kFinished, nullptr,
                  nullptr},
        CountCase{"one_refused", 2,
                  [](InstallPrefix& p) { SetPath(p, S("VYM Larkspire"), p.locations.homeFolder); }, {}, false,
                  kErrors, nullptr, "errors"},
        CountCase{"empty_list", 0, [](InstallPrefix&) {}, {}, true, kFinished, nullptr, nullptr},
        CountCase{"deleted_by_hand", 1,
                  [](InstallPrefix& p) { QDir(p.target.ProductFolder()).removeRecursively(); }, {}, true,
                  kFinished, nullptr, nullptr}),
    KQ_PARAM_NAME(CountCase, name));

TEST_F(SetupUninstall, AnswerNoChangesNothing)
{
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    KQInstallManifest manifest;
    ASSERT_EQ(InstallEverything(prefix, &manifest), QString());
    const QStringList before = ListTree(prefix.Root());
    const QStringList sources = UserDataSources();
    // The data option is set on purpose: the answer No must outweigh it.
    const DialogRun run = RunDialog(KQUninstaller(prefix.locations), true, kq::IDNO);
    EXPECT_EQ(run.questions.size(), 1);
    // The window has to stay ready for another try, with its button and the Cancel text unchanged.
    EXPECT_TRUE(run.uninstallVisible);
    EXPECT_EQ(run.cancelText, S("Cancel"));
    EXPECT_EQ(run.status, QString());
    EXPECT_EQ(kqtest::TreeDiff(before, ListTree(prefix.Root())), QStringList());
    EXPECT_EQ(UserDataSources(), sources);
}

TEST_F(SetupUninstall, TheWindowStartsWithEveryProductCheckedAndTheDataOptionCleared)
{
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    KQInstallManifest manifest;
    ASSERT_EQ(InstallEverything(prefix, &manifest), QString());
    const KQUninstaller uninstaller(prefix.locations);
    // The dialog is neither shown nor clicked, so these are the values its constructor sets.
    CUninstallDlg dialog(uninstaller);
    EXPECT_EQ(dialog.windowTitle(), S("Kessock"));
    EXPECT_EQ(dialog.ProductList()->headerItem()->text(0), S("Orvandel Applications"));
    ASSERT_EQ(dialog.ProductList()->topLevelItemCount(), 1);
    EXPECT_EQ(dialog.ProductList()->topLevelItem(0)->checkState(0), Qt::Checked);
    // Removing the user's data has to be a deliberate choice, so it must never be the starting
    // state.
    EXPECT_FALSE(dialog.RemoveDataCheck()->isChecked());
    EXPECT_EQ(dialog.UninstallButton()->text(), S("Uninstall"));
    EXPECT_EQ(dialog.CancelButton()->text(), S("Cancel"));
}

} // namespace
