// The per-data-source settings of the connection properties, without a window: what loading
// creates, that an untouched save gives back every stored value as it was, the schema mode
// bits, the command rows, the condition file, and that a save the file refuses (locked, or
// failing half-way) leaves every stored value as before.

#include "core/documents/workspace.h"
#include "core/settings/idbfile.h"
#include "core/settings/settings.h"
#include "core/settings/storecontext.h"
#include "core/sqlite/sqlitedb.h"
#include "navigator/data/connectionsettings.h"
#include "navigator/data/datasourcecommands.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

// Reads the bytes as UTF-8 whatever the locale. A null pointer gives a null string, which is why
// the condition-file test checks its pointer before storing.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// A workspace of its own in a temporary folder, current for the settings.
class Place
{
public:
    // The folder is made in the initialiser list and the workspace in the body, so the path is
    // there when the workspace is built, although workspace is declared above m_dir.
    Place()
        : m_dir(kqtest::ProcessTempDir() + S("/consettings-XXXXXX"))
    {
        workspace = std::make_unique<KQWorkspace>(m_dir.path(), S("W"));
        KQStoreContext c;
        c.productTitle = S("VYM: Tidewell 4.0");
        c.productVersion = S("4.0");
        c.build = S("4.0.27956");
        c.appSettingsFolder = m_dir.path() + S("/app/");
        KQWorkspace* ws = workspace.get();
        // The lambda holds a bare pointer, so the context must not outlive the workspace it
        // returns.
        c.currentWorkspace = [ws] { return ws; };
        // The settings calls in these tests name no workspace. They find it through this context,
        // so a Place has to exist before the first of them.
        m_scope = std::make_unique<KQStoreContextScope>(c);
    }
    QString SettingsFile() const
    {
        return KQMakeWorkspaceIdbPath(KQGetWorkspaceDirectory(workspace.get()),
                                      KQGetWorkspaceName(workspace.get()));
    }

    std::unique_ptr<KQWorkspace> workspace;

private:
    QTemporaryDir m_dir;
    // Declared last and so destroyed first: the context is gone before the folder and the
    // workspace it points to.
    std::unique_ptr<KQStoreContextScope> m_scope;
};

// Every stored connection setting: "section|name|type|value" in section, name order.
QStringList Dump(const Place& place)
{
    // Reads the file through a connection of its own, not through the settings object, so that a
    // comparison covers what is really stored.
    KQSqliteDb db(place.SettingsFile(), false);
    QList<KQSqlRow> rows;
    db.Exec(S("SELECT SECTION_NAME_S255, VALUE_NAME_S255, VALUE_TYPE_U4, VALUE_S255, CONTINUE_U4 "
              "FROM CON_SETTINGS ORDER BY SECTION_NAME_S255, VALUE_NAME_S255, CONTINUE_U4"),
            {}, &rows);
    QStringList out;
    for (const KQSqlRow& r : rows)
        out << r.join(S("|"));
    return out;
}

// A full set as a data source that has been connected and edited holds it.
void StoreFullSet(const QString& dsn, int flags, int useDb, int start, int end)
{
    // The key is spelled "UsegeFlags" wherever these tests store or read it. Another spelling
    // would be a different value.
    KQSetConSettingInt(dsn, S("UsegeFlags"), flags);
    KQSetConSettingInt(dsn, S("Timeout"), 30);
    KQSetConSettingString(dsn, S("Post Order Param"), S("DESC"));
    KQSetConSettingInt(dsn, S("AutoLoadPersonalSchema"), 1);
    // Personal schemas have a section of their own, named after the data source: "Pg Odd" gives
    // "Pg Odd_PersonalSchema_". Beta goes in before alpha, and the names differ in case, so a save
    // that sorted or folded them would show.
    KQSetConSettingString(dsn + S("_PersonalSchema_"), S("Beta"), S("/tmp/beta.xml"));
    KQSetConSettingString(dsn + S("_PersonalSchema_"), S("alpha"), S("/tmp/alpha.xml"));
    KQSetConSettingString(dsn, S("DefaultPersonalSchema"), S("Beta"));
    KQSetConSettingInt(dsn, S("Auto Save/Load Condition"), 1);
    KQSetConSettingString(dsn, S("Default Condition File"), S("/data/conditions/x.cst"));
    KQSetConSettingInt(dsn, S("UseDelimiters"), 1);
    KQSetConSettingInt(dsn, S("UseDbDelimiters"), useDb);
    KQSetConSettingInt(dsn, S("StartDelimiter"), start);
    KQSetConSettingInt(dsn, S("EndDelimiter"), end);
    KQSetConSettingInt(dsn, S("UseDbTransaction"), 0);
    const QString commands = dsn + S("_PostConnectCommand_");
    // The doubled quotes are part of the command and have to come back unchanged.
    KQSetConSettingString(commands, S("Command1"), S("SET search_path TO \"Odd\"\"Schema\""));
    KQSetConSettingString(commands, S("Command2"), S("SELECT 1"));
}

TEST(ConnectionSettings, UntouchedSaveKeepsEveryStoredValue)
{
    struct Case
    {
        const char* name;
        int flags;
        int useDb;
        int start;
        int end;
    };
    // The delimiters are character codes: 34 is the double quote, 96 the backquote, 40 and 41 the
    // parentheses, 91 and 93 the square brackets, 60 and 62 the angle brackets.
    const Case cases[] = {
        {"double quotes of their own, hidden", 2, 0, 34, 34},
        {"backquotes, all schemas", 3, 0, 96, 96},
        {"hidden with a custom schema", 6, 0, 40, 41},
        {"custom schema and all schemas", 5, 1, 91, 93},
        {"codes stored as 0", 0, 0, 0, 0},
        {"a code outside the lists", 1, 0, 60, 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place place;
        StoreFullSet(S("Pg Odd"), c.flags, c.useDb, c.start, c.end);
        // Taken before Load, because Load itself writes rows. Save has to bring the file back to
        // the state before both.
        const QStringList before = Dump(place);
        KQConnectionSettings settings;
        ASSERT_TRUE(settings.Load(S("Pg Odd")));
        // (Loading creates the eight missing commands empty; saving keeps only the others.)
        ASSERT_TRUE(settings.Save()) << settings.ErrorText().toStdString();
        EXPECT_EQ(Dump(place), before);
    }
}

TEST(ConnectionSettings, SchemaModeShownAndStoredByItsBits)
{
    struct Case
    {
        int stored;
        int shown;
        int chosen;     // -1: the mode is left alone
        int expected;
    };
    // Bits 1 and 4 hold the mode, and bit 4 wins when both are set: 7 is shown as 4. Choosing a
    // mode clears both bits, sets the chosen one and keeps the rest: 7 with mode 0 gives 2, 6 with
    // mode 1 gives 3, and 10 with mode 4 gives 14.
    const Case cases[] = {
        {2, 0, 4, 6},  {6, 4, 1, 3},  {7, 4, 0, 2}, {0, 0, 1, 1},
        {3, 1, 4, 6},  {5, 4, -1, 5}, {2, 0, -1, 2}, {10, 0, 4, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.stored << " mode " << c.chosen);
        Place place;
        ASSERT_TRUE(KQSetConSettingInt(S("D"), S("UsegeFlags"), c.stored));
        KQConnectionSettings settings;
        ASSERT_TRUE(settings.Load(S("D")));
        EXPECT_EQ(settings.SchemaMode(), c.shown);
        // Not the same as choosing the mode already shown: 5 is shown as 4 and stays 5 when left
        // alone, while setting 4 would drop bit 1.
        if (c.chosen >= 0)
            settings.SetSchemaMode(c.chosen);
        ASSERT_TRUE(settings.Save());
        // The fallback of -1 equals none of the expected values, so a lost setting cannot pass for
        // a stored one.
        EXPECT_EQ(KQGetConSettingInt(S("D"), S("UsegeFlags"), -1, 0), c.expected);
    }
}

TEST(ConnectionSettings, NeverConnectedDataSource)
{
    Place place;
    KQConnectionSettings settings;
    // A name with nothing stored still loads, and the fields get their defaults.
    ASSERT_TRUE(settings.Load(S("Fresh")));
    EXPECT_EQ(settings.timeout, 600);
    EXPECT_EQ(settings.orderSuffix, S("ASC"));
    EXPECT_EQ(settings.startDelimiter, 0);
    EXPECT_EQ(settings.endDelimiter, 0);
    ASSERT_EQ(settings.commands.size(), 10);

    // Loading stores three switches as 1 and ten empty commands. The timeout, the order suffix and
    // the delimiter codes stay defaults in memory and get no row.
    QStringList expected;
    expected << S("Fresh|UseDbDelimiters|1|1|1") << S("Fresh|UseDbTransaction|1|1|1")
             << S("Fresh|UseDelimiters|1|1|1");
    // The dump sorts names as text, so Command10 comes right after Command1 and before Command2.
    for (int n : {1, 10, 2, 3, 4, 5, 6, 7, 8, 9})
        expected << QStringLiteral("Fresh_PostConnectCommand_|Command%1|0||1").arg(n);
    EXPECT_EQ(Dump(place), expected);
}

TEST(ConnectionSettings, CommandRowsStoredWithoutGapsAndTrimmed)
{
    struct Case
    {
        const char* name;
        QStringList rows;
        QStringList stored;
    };
    // Saving trims the ends of each command, drops those left empty and numbers the rest from 1.
    // Rows 2, 5 and 9 become Command1 to Command3, while the two blanks inside 'a  b' stay.
    const Case cases[] = {
        {"rows 2, 5 and 9",
         {S(""), S("SET a = 1"), S(""), S(""), S("SET b = 2"), S(""), S(""), S(""), S("SET c = 3"),
          S("")},
         {S("SET a = 1"), S("SET b = 2"), S("SET c = 3")}},
        {"outer blanks and blank rows",
         {S("  SET x = 'a  b'\t"), S("   "), S("\tSELECT 1 ")},
         {S("SET x = 'a  b'"), S("SELECT 1")}},
        {"all ten", {S("1"), S("2"), S("3"), S("4"), S("5"), S("6"), S("7"), S("8"), S("9"), S("10")},
         {S("1"), S("2"), S("3"), S("4"), S("5"), S("6"), S("7"), S("8"), S("9"), S("10")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place place;
        // A leftover at a high number: with three commands saved it has to disappear, and with ten
        // it has to be overwritten by "7".
        KQSetConSettingString(S("D_PostConnectCommand_"), S("Command7"), S("old seventh"));
        KQConnectionSettings settings;
        ASSERT_TRUE(settings.Load(S("D")));
        // The list may be shorter than ten, as in the second case with its three rows.
        settings.commands = c.rows;
        ASSERT_TRUE(settings.Save());
        QStringList stored;
        QStringList names;
        KQListConSettingNames(S("D_PostConnectCommand_"), &names);
        // Counts the stored names, so an empty command left behind as a row would fail here.
        EXPECT_EQ(names.size(), c.stored.size());
        for (int n = 1; n <= 10; ++n) {
            // "-" stands for a missing value, since no case stores it as a command.
            const QString v = KQGetConSettingString(S("D_PostConnectCommand_"),
                                                    QStringLiteral("Command%1").arg(n), S("-"), 0);
            if (v != S("-"))
                stored << v;
        }
        EXPECT_EQ(stored, c.stored);
        KQConnectionSettings again;
        ASSERT_TRUE(again.Load(S("D")));
        // Loading fills the list up to ten again, so only its front is compared.
        EXPECT_EQ(again.commands.mid(0, c.stored.size()), c.stored);
    }
}

TEST(ConnectionSettings, ConditionFileWhenChecked)
{
    struct Case
    {
        const char* dataSource;
        const char* stored;   // null: none stored
        bool storedWins;
    };
    // A stored path wins only if it is not empty; an empty one counts as none. The name "a/b:c"
    // holds characters that cannot go into a file name unchanged on every platform.
    const Case cases[] = {
        {"Plain", nullptr, false},
        {"a/b:c", nullptr, false},
        {"Plain", "", false},
        {"Plain", "/elsewhere/mine.cst", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataSource);
        Place place;
        if (c.stored)
            KQSetConSettingString(S(c.dataSource), S("Default Condition File"), S(c.stored));
        KQConnectionSettings settings;
        ASSERT_TRUE(settings.Load(S(c.dataSource)));
        const QString expected = c.storedWins ? S(c.stored)
                                              : KQDefaultConditionFilePath(place.workspace.get(),
                                                                           S(c.dataSource));
        const QString shown = settings.ConditionFileWhenChecked(place.workspace.get());
        EXPECT_EQ(shown, expected);
        if (!c.storedWins) {
            EXPECT_TRUE(shown.startsWith(KQGetWorkspaceDirectory(place.workspace.get()) + S("/")));
            EXPECT_TRUE(shown.endsWith(S(".cst")));
            // One slash more than the folder has: the file lies directly in the workspace folder,
            // so the slash in "a/b:c" must not open a subfolder.
            EXPECT_EQ(shown.count(S("/")),
                      KQGetWorkspaceDirectory(place.workspace.get()).count(S("/")) + 1);
        }
        // Unchecked: an empty file is stored.
        settings.autoCondition = 0;
        settings.conditionFile = QString();
        ASSERT_TRUE(settings.Save());
        // The fallback "-" tells a stored empty value from a missing one.
        EXPECT_EQ(KQGetConSettingString(S(c.dataSource), S("Default Condition File"), S("-"), 0),
                  S(""));
    }
}

TEST(ConnectionSettings, RefusedSaveKeepsEveryStoredValue)
{
    struct Case
    {
        const char* name;
        // Makes the file refuse the save; returns what has to live until the save is done.
        std::function<std::shared_ptr<void>(const Place&)> refuse;
    };
    const Case cases[] = {
        {"another connection holds the write lock",
         [](const Place& place) -> std::shared_ptr<void> {
             // The write lock lasts as long as this connection's transaction, so the connection is
             // handed to the caller instead of closing here.
             auto holder = std::make_shared<KQSqliteDb>(place.SettingsFile(), false);
             EXPECT_TRUE(holder->BeginImmediate());
             return holder;
         }},
        {"a write fails after most values were written",
         [](const Place& place) -> std::shared_ptr<void> {
             KQSqliteDb db(place.SettingsFile(), false);
             // The trigger is stored in the file and works after this connection closes, so
             // nothing has to be kept alive. It aborts the insert of one value, by which time
             // others have been written.
             EXPECT_TRUE(db.Exec(S("CREATE TRIGGER refuse BEFORE INSERT ON CON_SETTINGS WHEN "
                                   "NEW.VALUE_NAME_S255 = 'UseDbTransaction' BEGIN "
                                   "SELECT RAISE(ABORT, 'refused'); END")));
             return nullptr;
         }},
    };
    const int busy = KQSqliteDb::GetDefaultBusyTimeout();
    // The locked case waits this long before it gives up. The default is shared by later
    // connections, so the old value is put back at the end.
    KQSqliteDb::SetDefaultBusyTimeout(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place place;
        StoreFullSet(S("D"), 2, 0, 34, 34);
        KQConnectionSettings settings;
        ASSERT_TRUE(settings.Load(S("D")));
        // Taken after Load here, unlike in the untouched save: the empty commands Load added are
        // part of what a refused save must leave alone.
        const QStringList before = Dump(place);
        settings.SetSchemaMode(KQConnectionSettings::kAllSchemas);
        settings.timeout = 5;
        settings.orderSuffix = S("ASC NULLS FIRST");
        settings.commands = QStringList{S("SELECT 2")};
        settings.SetDelimiters('(', ')');
        // Stored as 0, so this is a real change to the very value the trigger refuses.
        settings.useDbTransaction = 1;
        {
            // Lives to the end of this block, so the lock is released before the trigger is
            // dropped and the file is read again.
            const std::shared_ptr<void> hold = c.refuse(place);
            EXPECT_FALSE(settings.Save());
            EXPECT_FALSE(settings.ErrorText().isEmpty());
        }
        KQSqliteDb db(place.SettingsFile(), false);
        // Only the second case creates the trigger, hence IF EXISTS.
        db.Exec(S("DROP TRIGGER IF EXISTS refuse"));
        EXPECT_EQ(Dump(place), before);
    }
    KQSqliteDb::SetDefaultBusyTimeout(busy);
}

TEST(ConnectionSettings, WithoutWorkspaceNothingLoadsOrSaves)
{
    KQStoreContext c;
    c.productTitle = S("VYM: Tidewell 4.0");
    QTemporaryDir dir(kqtest::ProcessTempDir() + S("/consettings-none-XXXXXX"));
    c.appSettingsFolder = dir.path() + S("/app/");
    // The cast gives the lambda its return type; a bare nullptr would not be a workspace pointer.
    c.currentWorkspace = [] { return static_cast<KQWorkspace*>(nullptr); };
    KQStoreContextScope scope(c);
    KQConnectionSettings settings;
    // Load reports failure and still leaves usable defaults: a timeout of 600 and ten command
    // rows.
    EXPECT_FALSE(settings.Load(S("D")));
    EXPECT_EQ(settings.timeout, 600);
    EXPECT_EQ(settings.commands.size(), 10);
    EXPECT_FALSE(settings.Save());
}

} // namespace
