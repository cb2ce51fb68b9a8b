/*
 * Checks which path each kind of settings file resolves to, and what reads and writes do when the
 * file at that path cannot be used. The first tests resolve paths, write through the free
 * functions and look at which files appear on disk. The later ones put something unsuitable at the
 * path and expect reads to give the caller's default, writes to answer false, one report to arrive
 * and the content to stay as it was. The free functions take their paths from the current store
 * context, so tests replace it with a KQStoreContextScope that lasts until the end of its block.
 */
#include "settingstestutil.h"

#include "core/settings/idbfile.h"
#include "core/settings/settings.h"
#include "core/settings/settingsstore.h"
#include "core/sqlite/sqlitedb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <random>

#include <sys/stat.h>

namespace {

using kqtest::QueryFile;

// A SQLite file made by the statements; false when one fails.
bool MakeDb(const QString& path, const QStringList& statements)
{
    KQSqliteDb db(path, true);
    // Stops at the first failing statement. Nothing here wraps the list in a transaction, so
    // earlier statements may already be in the file when false is returned.
    for (const QString& sql : statements)
        if (!db.Exec(sql))
            return false;
    return db.IsOpen();
}

// Searches all levels and includes hidden files, so a settings file made in an unexpected place
// still shows up. QDirIterator promises no order, so callers compare the result with an empty or
// one-element list.
QStringList idbFilesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.idb")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

// ---------------------------------------------------------------------------------------------
// Where the files are.

using IdbPaths = kqtest::SettingsFixture;

TEST_F(IdbPaths, ApplicationAndWorkspaceFiles)
{
    // These calls may only compute paths: the check after them fails if one of them already
    // creates the application folder.
    EXPECT_EQ(KQGetAppIdbPath(), AppIdb());
    EXPECT_EQ(KQGetWorkspaceIdbPath(), WorkspaceIdb());
    EXPECT_EQ(KQGetWorkspaceIdbPath(QStringLiteral("/elsewhere/x.idb")), QStringLiteral("/elsewhere/x.idb"));
    // Kind 1 ignores the explicit path, kind 3 falls back to the workspace file when the path is
    // empty, and kind 4 has no file, so its path is empty.
    EXPECT_EQ(KQResolveIdbPath(1, QStringLiteral("/ignored")), AppIdb());
    EXPECT_EQ(KQResolveIdbPath(3, QString()), WorkspaceIdb());
    EXPECT_TRUE(KQResolveIdbPath(4, QString()).isEmpty());

    // The first use makes the application folder.
    ASSERT_FALSE(QFileInfo::exists(Folder() + QStringLiteral("/app")));
    KQSetSettingInt(QStringLiteral("S"), QStringLiteral("N"), 1);
    EXPECT_TRUE(QFileInfo::exists(AppIdb()));
    KQSetWsSettingInt(QStringLiteral("Synchronize"), QStringLiteral("N"), 1);
    EXPECT_TRUE(QFileInfo::exists(WorkspaceIdb()));
    // Written as "Synchronize" and read as "synchronize": section names match without regard to
    // case.
    EXPECT_EQ(KQGetWsSettingInt(QStringLiteral("synchronize"), QStringLiteral("N"), 0, 0), 1);
    EXPECT_EQ(KQGetConSettingInt(QStringLiteral("Synchronize"), QStringLiteral("N"), 0, 0), 0);   // other table
}

TEST_F(IdbPaths, NoWorkspaceMeansNoFile)
{
    KQStoreContext context = MainContext();
    context.currentWorkspace = [] { return static_cast<KQWorkspace*>(nullptr); };
    KQStoreContextScope none(context);
    EXPECT_TRUE(KQGetWorkspaceIdbPath().isEmpty());
    // With no file to read, the getters hand back the caller's default, 7 here, and the setters
    // below answer false.
    EXPECT_EQ(KQGetWsSettingInt(QStringLiteral("S"), QStringLiteral("N"), 7, 1), 7);
    EXPECT_EQ(KQGetConSettingString(QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("d"), 1), QStringLiteral("d"));
    EXPECT_FALSE(KQSetWsSettingInt(QStringLiteral("S"), QStringLiteral("N"), 1));
    EXPECT_FALSE(KQSetConSettingString(QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("v")));
    KQSettingsStore store(3);
    EXPECT_FALSE(store.IsOpen());
    EXPECT_FALSE(store.GetErrorText().isEmpty());
    // An empty folder joined with "/Workspace.idb" would land in the file system root, and a
    // relative path in the current directory. Neither may happen.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/Workspace.idb")));
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + QStringLiteral("/Workspace.idb")));
    EXPECT_TRUE(idbFilesUnder(Folder()).isEmpty());
    // An explicit path still works.
    KQSettingsStore named(3, Folder() + QStringLiteral("/explicit.idb"));
    EXPECT_TRUE(named.SetInt(QStringLiteral("S"), QStringLiteral("N"), 3));
    // Comparing the whole list also shows that the explicit file is the only one the test made.
    EXPECT_EQ(idbFilesUnder(Folder()), QStringList{Folder() + QStringLiteral("/explicit.idb")});
}

TEST_F(IdbPaths, WorkspaceNamesStayInTheWorkspaceFolder)
{
    struct Case
    {
        const char* what;
        QString name;
        const char* file;
    };
    // Separators and the newline are each replaced by one underscore, so "../../up" becomes
    // ".._.._up" and can no longer climb. Dots inside a longer name stay, but a name that is just
    // "." or "..", or is empty, gives way to "Workspace".
    const std::vector<Case> cases = {
        {"slash", QStringLiteral("a/b"), "a_b.idb"},
        {"parent", QStringLiteral(".."), "Workspace.idb"},
        {"dot", QStringLiteral("."), "Workspace.idb"},
        {"newline", QStringLiteral("x\ny"), "x_y.idb"},
        {"backslash", QStringLiteral("..\\..\\up"), ".._.._up.idb"},
        {"climb", QStringLiteral("../../up"), ".._.._up.idb"},
        {"empty", QString(), "Workspace.idb"},
    };
    for (const Case& c : cases) {
        // Removed at the end of each round, so the search below finds only the file of the current
        // case.
        QTemporaryDir sub(Folder() + QStringLiteral("/ws-XXXXXX"));
        KQWorkspace ws(sub.path(), c.name);
        KQStoreContext context = MainContext();
        // The lambda holds a reference to ws. The scope is declared after ws and so is destroyed
        // first, which puts the old context back before ws goes away.
        context.currentWorkspace = [&ws] { return &ws; };
        KQStoreContextScope scope(context);
        const QString expected = sub.path() + QLatin1Char('/') + QLatin1String(c.file);
        EXPECT_EQ(KQGetWorkspaceIdbPath(), expected) << c.what;
        EXPECT_TRUE(KQSetConSettingInt(QStringLiteral("S"), QStringLiteral("N"), 1)) << c.what;
        // The search starts at Folder(), one level above the workspace folder, so a file made
        // beside that folder would be found too.
        EXPECT_EQ(idbFilesUnder(Folder()), QStringList{expected}) << c.what;
    }
}

TEST_F(IdbPaths, EmptyFileIsCompletedLikeANewOne)
{
    {
        // The inner block closes the zero-byte file before the settings code opens it.
        QFile f(WorkspaceIdb());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(KQSetConSettingInt(QStringLiteral("S"), QStringLiteral("N"), 5));
    EXPECT_EQ(KQGetConSettingInt(QStringLiteral("S"), QStringLiteral("N"), 0, 0), 5);
    // A complete file has three DB_VERSION rows: PRODUCT_NAME, VERSION and BUILD. Finding them
    // shows that the version table was filled in as well as the settings table.
    EXPECT_EQ(QueryFile(WorkspaceIdb(), QStringLiteral("SELECT COUNT(*) FROM DB_VERSION"))[0][0], QStringLiteral("3"));
}

TEST_F(IdbPaths, WizardFileRecordsTheWizardTitle)
{
    {
        KQStoreContextScope wizard(WizardContext(QString(), QString()));
        EXPECT_EQ(KQGetProductTitle(), QStringLiteral("VYM: Larkspire 4.0"));
        // Declared after the context scope, so the store is closed while the wizard context is
        // still in force.
        KQSettingsStore store(3);
        ASSERT_TRUE(store.SetString(QStringLiteral("CUSTOMTABLE_X"), QStringLiteral("V"), QStringLiteral("SELECT 1")));
    }
    EXPECT_EQ(KQGetProductTitle(), QStringLiteral("VYM: Tidewell 4.0"));
    // The title was recorded while the wizard context was in force, so the file keeps it although
    // the current title is the main program's again.
    EXPECT_EQ(QueryFile(WorkspaceIdb(), QStringLiteral("SELECT DATA_NAME, DATA FROM DB_VERSION")),
              (QList<KQSqlRow>{{QStringLiteral("PRODUCT_NAME"), QStringLiteral("VYM: Larkspire 4.0")},
                               {QStringLiteral("VERSION"), QString(QLatin1String(""))},
                               {QStringLiteral("BUILD"), QString(QLatin1String(""))}}));
    // Both programs share one application file.
    KQStoreContextScope wizard(WizardContext(QStringLiteral("4.0"), QStringLiteral("4.0.27956")));
    EXPECT_EQ(KQGetAppIdbPath(), AppIdb());
}

TEST(StoreContext, WizardSharesTheApplicationFile)
{
    const KQStoreContext main = KQStoreContext::MainProgram();
    const KQStoreContext wizard = KQStoreContext::VirtualTableWizard(QString(), QString(), nullptr);
    EXPECT_EQ(wizard.productTitle, QStringLiteral("VYM: Larkspire 4.0"));
    EXPECT_EQ(wizard.appSettingsFolder, main.appSettingsFolder);
    // Passing nullptr as the last argument still leaves currentWorkspace callable; it then returns
    // null.
    EXPECT_EQ(wizard.currentWorkspace(), nullptr);
}

TEST(StoreContext, MainProgramDefaults)
{
    // No fixture or scope sets a context here, so this reads the process-wide default. It relies
    // on other tests putting back whatever they replaced.
    const KQStoreContext c = KQGetStoreContext();
    EXPECT_EQ(c.productTitle, QStringLiteral("VYM: Tidewell 4.0"));
    EXPECT_EQ(c.productVersion, QStringLiteral("4.0"));
    EXPECT_EQ(c.build, QStringLiteral("4.0.27956"));
    EXPECT_TRUE(c.appSettingsFolder.startsWith(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"))));
    EXPECT_TRUE(KQGetAppIdbPath().endsWith(QStringLiteral("/Vym.idb")));
    EXPECT_EQ(KQGetStoreWorkspace(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Files that are not settings files of this version.

class ForeignFiles : public kqtest::SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // The reporter captures this fixture, so it must not stay installed after the test;
        // TearDown puts the previous one back.
        m_previous = KQSetIdbProblemReporter([this](const QString& text) { m_reports.append(text); });
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order: the reporter goes first, then the base fixture is torn
        // down.
        KQSetIdbProblemReporter(m_previous);
        SettingsFixture::TearDown();
    }
    KQIdbProblemReporter m_previous;
    // Report texts in order of arrival. Tests with several cases clear it for each case so that
    // the count belongs to one file.
    QStringList m_reports;
};

TEST_F(ForeignFiles, AreReportedOnceAndLeftUnchanged)
{
    struct Case
    {
        const char* what;
        QByteArray bytes;
    };
    QByteArray oldFormat("** This file contains an SQLite 2.1 database **");
    // The text is 47 bytes long, so 977 zero bytes are added to reach 1024.
    oldFormat.append(QByteArray(1024 - oldFormat.size(), '\0'));
    QByteArray random(2048, '\0');
    // The fixed seed gives the same bytes on every run, since the standard defines the output of
    // mt19937.
    std::mt19937 gen(42);
    for (char& b : random)
        b = static_cast<char>(gen() & 0xff);
    // The six bytes of "short" are only the beginning of the 16-byte string that opens an SQLite 3
    // file, so this covers a file cut off inside its header.
    const std::vector<Case> cases = {{"old format", oldFormat}, {"random bytes", random}, {"short", "SQLite"}};

    for (const Case& c : cases) {
        m_reports.clear();
        const QString path = Folder() + QStringLiteral("/%1.idb").arg(QLatin1String(c.what));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        // The second round opens the same path with a new store. It must fail in the same way, yet
        // add no second report, so reporting is once per file and not once per store.
        for (int i = 0; i < 2; ++i) {
            KQSettingsStore store(3, path);
            EXPECT_FALSE(store.IsOpen()) << c.what;
            EXPECT_EQ(store.GetString(QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("d"), 1),
                      QStringLiteral("d")) << c.what;
            EXPECT_FALSE(store.SetInt(QStringLiteral("S"), QStringLiteral("N"), 1)) << c.what;
            EXPECT_EQ(store.GetErrorText(),
                      QStringLiteral("File (%1) is not a settings database of this version; it was left unchanged.").arg(path));
        }
        EXPECT_EQ(m_reports.size(), 1) << c.what;
        EXPECT_EQ(kqtest::FileBytes(path), c.bytes) << c.what;
        // A journal left beside the file would be a sign that a write had been started on it.
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-journal"))) << c.what;
    }
}

// A workspace's settings file that came with its folder is used only when it is a regular file
// holding nothing that runs while it is read: a link (to a missing file, to a SQLite database
// of the user's), a named pipe, a trigger that never ends and a view of huge values are
// reported and left as they are, and nothing is made where a link points.
TEST_F(ForeignFiles, WorkspaceFilesThatAreLinksOrRunSomethingAreLeftAlone)
{
    const QString folder = Folder();
    const QString usersDb = folder + QStringLiteral("/users.db");
    ASSERT_TRUE(MakeDb(usersDb, {QStringLiteral("CREATE TABLE mine (a)")}));
    // Taken before any link points at the database, so that a write through a link would show as a
    // difference.
    const QByteArray usersBytes = kqtest::FileBytes(usersDb);
    const QString settingsTable =
        QStringLiteral("CREATE TABLE CON_SETTINGS_T (ROWID_U4 INTEGER PRIMARY KEY, VALUE_TYPE_U4 "
                       "INTEGER, SECTION_NAME_S255 TEXT, VALUE_NAME_S255 TEXT, VALUE_S255 TEXT, "
                       "CONTINUE_U4 INTEGER)");
    struct Case
    {
        const char* what;
        std::function<bool(const QString& path)> make;
    };
    // Each maker puts one kind of unsuitable file at the path and answers whether that worked. The
    // named pipe matters because opening one for reading normally waits until a writer appears,
    // which would hang the test.
    const std::vector<Case> cases = {
        {"link to a missing file",
         [&](const QString& p) { return QFile::link(folder + QStringLiteral("/nowhere.db"), p); }},
        {"link to a user's database", [&](const QString& p) { return QFile::link(usersDb, p); }},
        {"named pipe", [](const QString& p) { return ::mkfifo(QFile::encodeName(p), 0600) == 0; }},
        {"endless trigger",
         [](const QString& p) {
             // Creating the trigger does not run it. The first insert into CON_SETTINGS would: the
             // recursive query has no end condition, so its count never finishes. The store must
             // therefore refuse the file before it writes a row.
             return MakeDb(
                 p, {QStringLiteral("CREATE TABLE CON_SETTINGS (ROWID_U4 INTEGER PRIMARY KEY, "
                                    "VALUE_TYPE_U4 INTEGER, SECTION_NAME_S255 TEXT, "
                                    "VALUE_NAME_S255 TEXT, VALUE_S255 TEXT, CONTINUE_U4 INTEGER)"),
                     QStringLiteral("CREATE TRIGGER t AFTER INSERT ON CON_SETTINGS BEGIN "
                                    "SELECT count(*) FROM (WITH RECURSIVE r(n) AS (SELECT 1 "
                                    "UNION ALL SELECT n + 1 FROM r) SELECT n FROM r); END")});
         }},
        {"view of huge values",
         [&](const QString& p) {
             // The view takes the name CON_SETTINGS and offers the same six columns, so a check of
             // names and columns alone would accept it as the settings table. The real table has
             // the suffix _T to leave that name free.
             return MakeDb(
                 p, {settingsTable,
                     QStringLiteral("CREATE VIEW CON_SETTINGS AS SELECT ROWID_U4, 1 AS "
                                    "VALUE_TYPE_U4, 'S' AS SECTION_NAME_S255, 'N' AS "
                                    "VALUE_NAME_S255, zeroblob(400000000) AS VALUE_S255, 0 AS "
                                    "CONTINUE_U4 FROM CON_SETTINGS_T")});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_reports.clear();
        const QString path = folder + QStringLiteral("/%1.idb").arg(QLatin1String(c.what));
        ASSERT_TRUE(c.make(path));
        const QFileInfo before(path);
        KQSettingsStore store(3, path);
        EXPECT_FALSE(store.IsOpen());
        EXPECT_EQ(store.GetString(QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("d"), 1),
                  QStringLiteral("d"));
        EXPECT_FALSE(store.SetInt(QStringLiteral("S"), QStringLiteral("N"), 1));
        EXPECT_EQ(m_reports.size(), 1);
        // Opening a database with permission to create it would follow the link and make its
        // target, so the missing file must still be missing.
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/nowhere.db")));
        EXPECT_EQ(kqtest::FileBytes(usersDb), usersBytes);
        EXPECT_EQ(QFileInfo(path).isSymLink(), before.isSymLink());
    }
}

// An application file that is a folder, or a settings file whose pages are broken: reported
// once, never replaced by a new file of defaults, and every write answers failure.
TEST_F(ForeignFiles, FolderOrDamagedApplicationFileIsReportedAndKept)
{
    const QString section = QStringLiteral("ViewOptions");
    const QString name = QStringLiteral("VIEW");
    struct Case
    {
        const char* what;
        // Returns void because ASSERT_TRUE needs that. A failed assertion leaves only the maker,
        // not the test that calls it.
        std::function<void(const QString&)> make;
    };
    const std::vector<Case> cases = {
        {"folder", [](const QString& path) { QDir().mkpath(path); }},
        {"damaged", [&](const QString& path) {
             // Makes a valid file with a stored value first. This goes through the current
             // context, so the scope must be in place before the maker is called.
             ASSERT_TRUE(KQSetSettingInt(section, name, 543));
             QFile f(path);
             // ReadWrite keeps the existing content, where WriteOnly alone would truncate the
             // file.
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // The SQLite header takes the first 100 bytes and stays intact, so the file still
             // looks like a database. Bytes 100 to 3999 are overwritten, which breaks the content
             // of the first page behind it.
             f.seek(100);
             f.write(QByteArray(3900, '\xff'));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = Folder() + QStringLiteral("/%1").arg(QLatin1String(c.what));
        // Each case has its own application folder and so its own path, which lets each one
        // produce its own report.
        KQStoreContext context = MainContext();
        context.appSettingsFolder = folder + QLatin1Char('/');
        KQStoreContextScope scope(context);
        QDir().mkpath(folder);
        c.make(folder + QStringLiteral("/Vym.idb"));
        // Stays empty for the folder case, which has no bytes to compare; the check at the end of
        // the loop is then skipped.
        const QByteArray before = QFileInfo(KQGetAppIdbPath()).isFile()
            ? kqtest::FileBytes(KQGetAppIdbPath()) : QByteArray();
        m_reports.clear();
        // The default 7 comes back, not the 543 stored before the damage. The read after the
        // failed write must give 7 again: a 9 would mean that a new file had taken the old one's
        // place.
        EXPECT_EQ(KQGetSettingInt(section, name, 7, 1), 7);
        EXPECT_FALSE(KQSetSettingInt(section, name, 9));
        EXPECT_EQ(KQGetSettingInt(section, name, 7, 1), 7);
        // An assertion that stops the test, because the next line reads the first element.
        ASSERT_EQ(m_reports.size(), 1);
        EXPECT_TRUE(m_reports[0].startsWith(QStringLiteral("File (%1)").arg(KQGetAppIdbPath())));
        // Wrapping the name in a QByteArray compares the text and not the pointers. The check
        // covers both cases: the folder is still a folder, and the damaged file is not one.
        EXPECT_EQ(QFileInfo(KQGetAppIdbPath()).isDir(), QByteArray(c.what) == "folder");
        if (!before.isEmpty()) {
            EXPECT_EQ(kqtest::FileBytes(KQGetAppIdbPath()), before);
        }
    }
}

TEST_F(ForeignFiles, OldApplicationFileGivesDefaults)
{
    // QFile does not create missing parent folders, and no setting has been used yet that would
    // have made this one.
    QDir().mkpath(Folder() + QStringLiteral("/app"));
    QByteArray oldFormat("** This file contains an SQLite 2.1 database **");
    {
        QFile f(AppIdb());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(oldFormat);
    }
    // Two different defaults show that each read returns its own caller's value. Both reads meet
    // the same unusable file, yet only one report is expected.
    EXPECT_EQ(KQGetSettingInt(QStringLiteral("ViewOptions"), QStringLiteral("EvenBkColor"), 0xFFF9F2, 1), 0xFFF9F2);
    EXPECT_EQ(KQGetSettingInt(QStringLiteral("ViewOptions"), QStringLiteral("NoEvenBkColor"), 0xFFFFFF, 1), 0xFFFFFF);
    EXPECT_EQ(m_reports.size(), 1);
    EXPECT_EQ(kqtest::FileBytes(AppIdb()), oldFormat);
}

} // namespace
