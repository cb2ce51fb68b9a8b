/*
 * Exercises the settings store, which keeps values as rows of a SQLite file, through
 * KQSettingsStore and through the free functions for application and connection settings. A long
 * text is split over several numbered rows, so much of the testing is about keeping those rows
 * together: on rewriting, deleting, failing halfway, waiting for a lock and writing from several
 * threads. Scope 1 is the application table, 2 the WS_SETTINGS table and 3 the connection table.
 * Many tests read the tables directly with QueryFile, because a value that reads back correctly
 * does not prove that no extra rows were left behind.
 */
#include "settingstestutil.h"

#include "core/settings/settings.h"
#include "core/settings/settingsstore.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <chrono>
#include <climits>
#include <future>
#include <thread>
#include <vector>

namespace {

using kqtest::QueryFile;

// Values other than 1 and 2 fall through to the connection table; the callers pass 1, 2 and 3.
QString tableOf(int scope)
{
    return scope == 1 ? QStringLiteral("SETTINGS")
                      : scope == 2 ? QStringLiteral("WS_SETTINGS") : QStringLiteral("CON_SETTINGS");
}


// ---------------------------------------------------------------------------------------------
// Values round-trip in every scope and leave the other rows alone.

struct RoundTripCase
{
    const char* name;
    QString text;
    int rows;
};

// GoogleTest finds this overload by the argument's namespace and prints the case name in failure
// messages in place of the object's raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << c.name;
}

// A row holds up to 254 characters. 254 fits in one row, 255 needs two, 508 fills two exactly, and
// 600 takes three (254 + 254 + 92). An empty text still takes one row, which is how it differs
// from a missing value.
std::vector<RoundTripCase> roundTripCases()
{
    // This character lies outside the basic plane and takes two QChars. After 253 letters its
    // first half is the 254th, so the chunk limit falls inside the pair; the text must still come
    // back whole.
    const QString clef = QString::fromUtf8("𝄞");
    return {
        {"Empty", QString(QLatin1String("")), 1},
        {"Len253", QString(253, QLatin1Char('a')), 1},
        {"Len254", QString(254, QLatin1Char('b')), 1},
        {"Len255", QString(255, QLatin1Char('c')), 2},
        {"Len508", QString(508, QLatin1Char('d')), 2},
        {"Len600", QString(600, QLatin1Char('e')), 3},
        {"AccentAcrossBoundary", QString(253, QLatin1Char('x')) + QString::fromUtf8("éé") + QStringLiteral("y"), 2},
        {"NonBmpAcrossBoundary", QString(253, QLatin1Char('x')) + clef + clef + QStringLiteral("z"), 2},
        {"DoubleQuote", QStringLiteral("say \"hi\""), 1},
        {"SingleQuote", QStringLiteral("it's"), 1},
        {"Percent", QStringLiteral("100%"), 1},
        {"Underscore", QStringLiteral("a_b"), 1},
        {"Newline", QStringLiteral("line 1\nline 2"), 1},
        {"Injection", QStringLiteral("x\",\"1\"); DELETE FROM SETTINGS; --"), 1},
    };
}

class RoundTrip : public kqtest::SettingsFixture, public ::testing::WithParamInterface<RoundTripCase>
{};

// For each scope, writes neighbouring rows and an old value, replaces that value with the case
// text, then checks the value, the neighbours and the exact rows.
TEST_P(RoundTrip, ReadsBackIdenticalInEveryScope)
{
    const RoundTripCase& c = GetParam();
    for (int scope : {1, 2, 3}) {
        SCOPED_TRACE(scope);
        KQSettingsStore store(scope);
        ASSERT_TRUE(store.IsOpen()) << store.GetErrorText().toStdString();
        // With 300 characters this neighbour takes two rows, so damage to a continued value would
        // be noticed too.
        ASSERT_TRUE(store.SetString(QStringLiteral("Other"), QStringLiteral("A"), QString(300, QLatin1Char('o'))));
        ASSERT_TRUE(store.SetInt(QStringLiteral("Other"), QStringLiteral("B"), 42));
        ASSERT_TRUE(store.SetString(QStringLiteral("Kept"), QStringLiteral("Value"), QStringLiteral("old")));
        const QString others = QStringLiteral(
            "SELECT * FROM %1 WHERE NOT (SECTION_NAME_S255 = 'Kept' AND VALUE_NAME_S255 = 'Value') "
            "ORDER BY ROWID_U4").arg(tableOf(scope));
        // Taken after the setup but before the write under test. The whole rows are compared, so a
        // neighbour that was deleted and inserted again under a new ROWID_U4 would also fail.
        const QList<KQSqlRow> before = QueryFile(store.GetPath(), others);

        ASSERT_TRUE(store.SetString(QStringLiteral("Kept"), QStringLiteral("Value"), c.text))
            << store.GetErrorText().toStdString();
        EXPECT_EQ(store.GetString(QStringLiteral("Kept"), QStringLiteral("Value"), QString(), 0), c.text);
        EXPECT_EQ(QueryFile(store.GetPath(), others), before);
        const QList<KQSqlRow> rows = QueryFile(store.GetPath(), QStringLiteral(
            "SELECT VALUE_TYPE_U4, CONTINUE_U4 FROM %1 WHERE SECTION_NAME_S255 = 'Kept' ORDER BY ROWID_U4")
            .arg(tableOf(scope)));
        // The count includes leftovers: if the "old" row survived the rewrite, there would be one
        // row too many. The loop then expects type 0, which is text, and CONTINUE_U4 counting from
        // 1.
        ASSERT_EQ(rows.size(), c.rows);
        for (int i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i][0], QStringLiteral("0"));
            EXPECT_EQ(rows[i][1], QString::number(i + 1));
        }
    }
    // The free functions of the application and connection scopes see the same values.
    EXPECT_EQ(KQGetSettingString(QStringLiteral("Kept"), QStringLiteral("Value"), QString(), 0), c.text);
    EXPECT_EQ(KQGetConSettingString(QStringLiteral("Kept"), QStringLiteral("Value"), QString(), 0), c.text);
    ASSERT_TRUE(KQSetConSettingString(QStringLiteral("Free"), QStringLiteral("Value"), c.text));
    EXPECT_EQ(KQGetConSettingString(QStringLiteral("free"), QStringLiteral("VALUE"), QString(), 0), c.text);
}

INSTANTIATE_TEST_SUITE_P(Values, RoundTrip, ::testing::ValuesIn(roundTripCases()),
                         KQ_PARAM_NAME(RoundTripCase, name));

// ---------------------------------------------------------------------------------------------
// Names with wildcard characters, column names and other letter case.

using LookAlike = kqtest::SettingsFixture;

// In a LIKE pattern an underscore stands for one arbitrary character, so CUSTOMTABLE_DB_1 would
// match CUSTOMTABLE_DB21, and T_1 would match TX1. Reading, writing and deleting must each treat
// the names as plain text.
TEST_F(LookAlike, UnderscoreNamesStayApart)
{
    const QString s1 = QStringLiteral("CUSTOMTABLE_DB_1"), n1 = QStringLiteral("T_1");
    const QString s2 = QStringLiteral("CUSTOMTABLE_DB21"), n2 = QStringLiteral("TX1");
    // The look-alike is stored first on purpose. Writing a value removes its old rows, so a loose
    // match in the next write would delete this one.
    ASSERT_TRUE(KQSetConSettingString(s2, n2, QStringLiteral("second")));
    ASSERT_TRUE(KQSetConSettingString(s1, n1, QStringLiteral("first")));   // deletes nothing of s2
    EXPECT_EQ(KQGetConSettingString(s1, n1, QString(), 0), QStringLiteral("first"));
    EXPECT_EQ(KQGetConSettingString(s2, n2, QString(), 0), QStringLiteral("second"));

    ASSERT_TRUE(KQDeleteConSetting(s1, n1));
    EXPECT_EQ(KQGetConSettingString(s1, n1, QStringLiteral("gone"), 0), QStringLiteral("gone"));
    EXPECT_EQ(KQGetConSettingString(s2, n2, QString(), 0), QStringLiteral("second"));

    ASSERT_TRUE(KQSetConSettingString(s1, n1, QStringLiteral("first")));
    // Deletes again without a value name, because the section name alone must not act as a pattern
    // either.
    ASSERT_TRUE(KQDeleteConSetting(s1));
    EXPECT_EQ(KQGetConSettingString(s1, n1, QStringLiteral("gone"), 0), QStringLiteral("gone"));
    EXPECT_EQ(KQGetConSettingString(s2, n2, QString(), 0), QStringLiteral("second"));

    // The stored names consist of or contain a percent sign; a lookup for AB and x must not find
    // them.
    ASSERT_TRUE(KQSetConSettingString(QStringLiteral("A%"), QStringLiteral("%"), QStringLiteral("pct")));
    EXPECT_EQ(KQGetConSettingString(QStringLiteral("AB"), QStringLiteral("x"), QStringLiteral("none"), 0),
              QStringLiteral("none"));
}

// SQLite reads a double-quoted word as a column when a column of that name exists. The names here
// equal real columns, so they show whether names are passed as text.
TEST_F(LookAlike, SectionNamedLikeAColumnMatchesOnlyItself)
{
    KQSettingsStore store(3);
    // Section and value are the same word apart from case. A delete ignoring case that compared
    // the section with the VALUE_S255 column would remove this row as well, and the last check
    // would fail.
    ASSERT_TRUE(store.SetString(QStringLiteral("Other"), QStringLiteral("x"), QStringLiteral("other")));
    ASSERT_TRUE(store.SetString(QStringLiteral("VALUE_S255"), QStringLiteral("VALUE_NAME_S255"),
                                QStringLiteral("column")));
    EXPECT_EQ(store.GetString(QStringLiteral("VALUE_S255"), QStringLiteral("VALUE_NAME_S255"), QString(), 0),
              QStringLiteral("column"));
    EXPECT_EQ(store.Select(QStringLiteral("VALUE_S255"), QString(), QString()), 1);
    ASSERT_TRUE(store.Delete(QStringLiteral("VALUE_S255"), QString()));
    EXPECT_EQ(store.GetString(QStringLiteral("Other"), QStringLiteral("x"), QString(), 0), QStringLiteral("other"));
}

// Single reads and writes ignore case, while listing names needs the section's exact spelling.
TEST_F(LookAlike, LetterCaseFindsSingleValuesButNotTheExactList)
{
    ASSERT_TRUE(KQSetSettingInt(QStringLiteral("ViewOptions"), QStringLiteral("EvenBkColor"), 0xFFF9F2));
    EXPECT_EQ(KQGetSettingInt(QStringLiteral("viewoptions"), QStringLiteral("evenbkcolor"), 0, 0), 0xFFF9F2);

    ASSERT_TRUE(KQSetConSettingInt(QStringLiteral("ViewOptions"), QStringLiteral("A"), 1));
    ASSERT_TRUE(KQSetConSettingInt(QStringLiteral("ViewOptions"), QStringLiteral("B"), 2));
    QStringList names;
    EXPECT_EQ(KQListConSettingNames(QStringLiteral("viewoptions"), &names), 0);
    EXPECT_TRUE(names.isEmpty());
    // The list is not cleared by the call. The new names go after "kept", and the return value 2
    // counts only those added.
    names = {QStringLiteral("kept")};
    EXPECT_EQ(KQListConSettingNames(QStringLiteral("ViewOptions"), &names), 2);
    EXPECT_EQ(names, (QStringList{QStringLiteral("kept"), QStringLiteral("A"), QStringLiteral("B")}));
    // Rewriting under other letter case replaces the value, it does not add one.
    ASSERT_TRUE(KQSetConSettingInt(QStringLiteral("VIEWOPTIONS"), QStringLiteral("a"), 3));
    EXPECT_EQ(KQGetConSettingInt(QStringLiteral("ViewOptions"), QStringLiteral("A"), 0, 0), 3);
}

// ---------------------------------------------------------------------------------------------
// Reading, defaults and the entry list.

using SettingsEdges = kqtest::SettingsFixture;

// A read can create things: with 1 as the last argument a missing value is stored from the
// default, and the file is made if needed. The version rows are written along with the new file.
TEST_F(SettingsEdges, FirstReadMakesTheFileAndStoresTheDefault)
{
    ASSERT_FALSE(QFileInfo::exists(AppIdb()));
    EXPECT_EQ(KQGetSettingInt(QStringLiteral("ComparProperties"), QStringLiteral("Mask"), 17, 1), 17);
    ASSERT_TRUE(QFileInfo::exists(AppIdb()));
    EXPECT_EQ(QueryFile(AppIdb(), QStringLiteral("SELECT DATA_NAME, DATA, MIN, MAX FROM DB_VERSION")),
              (QList<KQSqlRow>{{QStringLiteral("PRODUCT_NAME"), QStringLiteral("VYM: Tidewell 4.0"), QString(), QString()},
                               {QStringLiteral("VERSION"), QStringLiteral("4.0"), QString(), QString()},
                               {QStringLiteral("BUILD"), QStringLiteral("4.0.27956"), QString(), QString()}}));
    // A number is kept as text with type 1, and a value of a single row has CONTINUE_U4 1.
    EXPECT_EQ(QueryFile(AppIdb(), QStringLiteral("SELECT VALUE_TYPE_U4, SECTION_NAME_S255, VALUE_NAME_S255, "
                                                 "VALUE_S255, CONTINUE_U4 FROM SETTINGS")),
              (QList<KQSqlRow>{{QStringLiteral("1"), QStringLiteral("ComparProperties"), QStringLiteral("Mask"),
                                QStringLiteral("17"), QStringLiteral("1")}}));
    // Without create nothing more is stored.
    EXPECT_EQ(KQGetSettingInt(QStringLiteral("ComparProperties"), QStringLiteral("Other"), 5, 0), 5);
    EXPECT_EQ(QueryFile(AppIdb(), QStringLiteral("SELECT COUNT(*) FROM SETTINGS"))[0][0], QStringLiteral("1"));
}

// The stored type has to match the reader. The text "12" is not converted, so the integer read
// falls back to 9.
TEST_F(SettingsEdges, ValueOfTheOtherTypeReadsAsMissing)
{
    const QString s = QStringLiteral("Fonts"), n = QStringLiteral("Size");
    ASSERT_TRUE(KQSetSettingString(s, n, QStringLiteral("12")));
    EXPECT_EQ(KQGetSettingInt(s, n, 9, 0), 9);
    EXPECT_EQ(KQGetSettingString(s, n, QString(), 0), QStringLiteral("12"));
    EXPECT_EQ(KQGetSettingInt(s, n, 9, 1), 9);   // replaces the text
    EXPECT_EQ(KQGetSettingInt(s, n, 0, 0), 9);
    // The name now holds an integer, so the text read gets its default. One name has one value,
    // whichever type was written last.
    EXPECT_EQ(KQGetSettingString(s, n, QStringLiteral("dflt"), 0), QStringLiteral("dflt"));
    EXPECT_EQ(QueryFile(AppIdb(), QStringLiteral("SELECT VALUE_TYPE_U4, VALUE_S255 FROM SETTINGS")),
              (QList<KQSqlRow>{{QStringLiteral("1"), QStringLiteral("9")}}));
    // A null default answers "" and is not stored.
    EXPECT_EQ(KQGetSettingString(s, QStringLiteral("None"), QString(), 1), QString(QLatin1String("")));
    EXPECT_EQ(QueryFile(AppIdb(), QStringLiteral("SELECT COUNT(*) FROM SETTINGS"))[0][0], QStringLiteral("1"));
}

// The first text needs three rows and the second two. If the old third row stayed, it would be
// joined to the new value as its tail.
TEST_F(SettingsEdges, WritingTwiceLeavesOneSetOfRows)
{
    ASSERT_TRUE(KQSetSettingString(QStringLiteral("ExportProperties"), QStringLiteral("Path"), QString(600, QLatin1Char('p'))));
    ASSERT_TRUE(KQSetSettingString(QStringLiteral("ExportProperties"), QStringLiteral("Path"), QString(300, QLatin1Char('q'))));
    EXPECT_EQ(QueryFile(AppIdb(), QStringLiteral("SELECT CONTINUE_U4 FROM SETTINGS ORDER BY ROWID_U4")),
              (QList<KQSqlRow>{{QStringLiteral("1")}, {QStringLiteral("2")}}));
    KQSettingsStore store(1);
    // Select counts values and not rows, so the two chunks give one entry.
    ASSERT_EQ(store.Select(QStringLiteral("ExportProperties"), QString(), QString()), 1);
    EXPECT_EQ(store.GetEntry(0)->GetValue(), QString(300, QLatin1Char('q')));
    EXPECT_EQ(store.GetEntry(0)->GetName(), QStringLiteral("Path"));
    EXPECT_EQ(store.GetEntry(1), nullptr);
}

// Without a value name the delete takes the text and the integer of DSN1. DSN2 has a value of the
// same name, A, and keeps it.
TEST_F(SettingsEdges, DeleteWithoutNameRemovesTheSection)
{
    ASSERT_TRUE(KQSetConSettingString(QStringLiteral("DSN1"), QStringLiteral("A"), QStringLiteral("1")));
    ASSERT_TRUE(KQSetConSettingInt(QStringLiteral("DSN1"), QStringLiteral("B"), 2));
    ASSERT_TRUE(KQSetConSettingInt(QStringLiteral("DSN2"), QStringLiteral("A"), 3));
    ASSERT_TRUE(KQDeleteConSetting(QStringLiteral("DSN1")));
    QStringList names;
    EXPECT_EQ(KQListConSettingNames(QStringLiteral("DSN1"), &names), 0);
    EXPECT_EQ(KQGetConSettingInt(QStringLiteral("DSN2"), QStringLiteral("A"), 0, 0), 3);
}

// The arguments of Select are section, name and value; a null one does not filter. Five rows make
// three entries here, since the text of 600 characters fills three rows. The entries come in the
// order of writing.
TEST_F(SettingsEdges, SelectJoinsTheChunksOfEachValue)
{
    KQSettingsStore store(3);
    ASSERT_TRUE(store.SetString(QStringLiteral("S"), QStringLiteral("long"), QString(600, QLatin1Char('l'))));
    ASSERT_TRUE(store.SetString(QStringLiteral("S"), QStringLiteral("short"), QStringLiteral("s")));
    ASSERT_TRUE(store.SetInt(QStringLiteral("S"), QStringLiteral("int"), -4));
    ASSERT_EQ(store.Select(QStringLiteral("S"), QString(), QString()), 3);
    EXPECT_EQ(store.GetEntry(0)->GetValue().size(), 600);
    EXPECT_EQ(store.GetEntry(1)->GetValue(), QStringLiteral("s"));
    EXPECT_EQ(store.GetEntry(2)->GetValue(), QStringLiteral("-4"));
    EXPECT_EQ(store.GetEntry(2)->GetValueType(), 1);
    EXPECT_EQ(store.Select(QStringLiteral("S"), QStringLiteral("short"), QString()), 1);
    // Filters by value: only "short" holds exactly "s".
    EXPECT_EQ(store.Select(QStringLiteral("S"), QString(), QStringLiteral("s")), 1);
    EXPECT_EQ(store.Select(QStringLiteral("s"), QString(), QString()), 0);
}

// Leading blanks and one sign are accepted and reading stops at the first character that is not a
// digit, so "0x10" gives 0 and " -7x" gives -7. Values out of range end at the nearest limit.
// "-2147483648" is valid even though its digits without the sign exceed INT_MAX by one.
TEST(SettingInt, ParsesLikeAtoiWithoutOverflow)
{
    struct Case
    {
        const char* text;
        int value;
    };
    const std::vector<Case> cases = {
        {"12", 12},      {" -7x", -7},          {"+5", 5},          {"abc", 0},
        {"", 0},         {"2147483647", INT_MAX}, {"99999999999", INT_MAX},
        {"-2147483648", INT_MIN}, {"-99999999999", INT_MIN},      {"0x10", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KQParseSettingInt(QString::fromLatin1(c.text)), c.value) << c.text;
}

// ---------------------------------------------------------------------------------------------
// A failed write leaves the old value.

using Transactions = kqtest::SettingsFixture;

// Makes a write fail halfway. 600 characters need three rows; the trigger lets the first in and
// refuses the second. By then the old row has been replaced, so only undoing the whole write
// brings "old" back.
TEST_F(Transactions, FailedSecondChunkKeepsTheOldValue)
{
    KQSettingsStore store(1);
    ASSERT_TRUE(store.SetString(QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("old")));
    // RAISE(ABORT) takes back the failing statement only, not earlier ones in the same
    // transaction, so the store has to roll back itself. The message becomes the error text
    // checked below.
    ASSERT_TRUE(store.ExecSql(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON SETTINGS WHEN NEW.CONTINUE_U4 = 2 "
        "BEGIN SELECT RAISE(ABORT, 'second chunk refused'); END")));
    EXPECT_FALSE(store.SetString(QStringLiteral("S"), QStringLiteral("N"), QString(600, QLatin1Char('n'))));
    EXPECT_EQ(store.GetErrorText(), QStringLiteral("second chunk refused"));
    EXPECT_EQ(store.GetString(QStringLiteral("S"), QStringLiteral("N"), QString(), 0), QStringLiteral("old"));
    // Reads once more through the free function, so the result does not rest on this store object
    // alone.
    EXPECT_EQ(KQGetSettingString(QStringLiteral("S"), QStringLiteral("N"), QString(), 0), QStringLiteral("old"));
    // A short value still goes in.
    EXPECT_TRUE(store.SetString(QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("new")));
}

// ---------------------------------------------------------------------------------------------
// Another connection holding the file.

class Locking : public kqtest::SettingsFixture
{
protected:
    // The base class prepares the settings before the timeout is lowered to one second. The
    // timeout is a shared default and not a member of the fixture, which is why TearDown restores
    // it, in reverse order.
    void SetUp() override
    {
        SettingsFixture::SetUp();
        KQSqliteDb::SetDefaultBusyTimeout(1000);
    }
    void TearDown() override
    {
        KQSqliteDb::SetDefaultBusyTimeout(KQSqliteDb::kDefaultBusyTimeout);
        SettingsFixture::TearDown();
    }

    // Holds an exclusive lock on the file for the time given, in a thread of its own.
    std::thread HoldLock(const QString& path, int milliseconds)
    {
        // The promise reports that the holder thread has tried to take the lock. Without that, the
        // caller could write before the lock exists and the test would pass or fail by chance.
        std::promise<void> locked;
        std::future<void> ready = locked.get_future();
        // A promise can only be moved, hence the init capture, and mutable is needed to call
        // set_value on it. The path is captured by value, so the thread does not depend on the
        // caller's string.
        std::thread holder([path, milliseconds, p = std::move(locked)]() mutable {
            KQSqliteDb db(path, false);
            const bool ok = db.Exec(QStringLiteral("BEGIN EXCLUSIVE"));
            // Signalled even when BEGIN EXCLUSIVE failed; otherwise the wait below would never
            // end.
            p.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            if (ok)
                db.Exec(QStringLiteral("COMMIT"));
        });
        ready.wait();
        // The caller must join the returned thread, because destroying a std::thread that is still
        // joinable ends the program.
        return holder;
    }
};

// The lock lasts 300 ms and the busy timeout is 1000 ms, so the write waits and then succeeds.
TEST_F(Locking, ShortLockIsWaitedFor)
{
    KQSettingsStore store(1);
    ASSERT_TRUE(store.SetInt(QStringLiteral("S"), QStringLiteral("N"), 1));
    std::thread holder = HoldLock(store.GetPath(), 300);
    EXPECT_TRUE(store.SetInt(QStringLiteral("S"), QStringLiteral("N"), 2)) << store.GetErrorText().toStdString();
    holder.join();
    EXPECT_EQ(store.GetInt(QStringLiteral("S"), QStringLiteral("N"), 0, 0), 2);
}

// The lock lasts 2500 ms. The write gives up after about 1000 ms and the read after about another
// 1000, so both end while the lock is still held.
TEST_F(Locking, LongLockFailsAndTheReadStoresNothing)
{
    KQSettingsStore store(1);
    ASSERT_TRUE(store.SetInt(QStringLiteral("S"), QStringLiteral("N"), 1));
    std::thread holder = HoldLock(store.GetPath(), 2500);
    EXPECT_FALSE(store.SetInt(QStringLiteral("S"), QStringLiteral("N"), 2));
    EXPECT_EQ(store.GetErrorText(), QStringLiteral("The database file or table is locked"));
    // The read is allowed to store its default, but a locked file is not a missing value. It
    // answers 99 and must leave the stored 1 in place.
    EXPECT_EQ(store.GetInt(QStringLiteral("S"), QStringLiteral("N"), 99, 1), 99);
    EXPECT_EQ(store.GetErrorText(), QStringLiteral("The database file or table is locked"));
    // Waits until the lock is released, so the last read sees the file and not the lock.
    holder.join();
    EXPECT_EQ(store.GetInt(QStringLiteral("S"), QStringLiteral("N"), 0, 0), 1);
}

// ---------------------------------------------------------------------------------------------
// Threads.

using Concurrency = kqtest::SettingsFixture;

// Eight threads write 15 names each into both the connection and the application scope. The texts
// are over 300 characters and so take two rows, which would expose writes mixing their chunks.
TEST_F(Concurrency, EightWritersStoreEveryValue)
{
    // Captured by reference in the threads, so it has to live until they are joined.
    const KQStoreContext context = MainContext();
    constexpr int kThreads = 8, kValues = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &context] {
            // Each thread sets up its own scope from the shared context before it uses the free
            // functions.
            KQStoreContextScope scope(context);
            for (int i = 0; i < kValues; ++i) {
                const QString name = QStringLiteral("T%1_%2").arg(t).arg(i);
                EXPECT_TRUE(KQSetConSettingString(QStringLiteral("Threads"), name, name + QString(300, QLatin1Char('v'))));
                // With i below 15, t * 100 + i is different for each pair, so a value stored under
                // the wrong name is noticed.
                EXPECT_TRUE(KQSetSettingInt(QStringLiteral("Threads"), name, t * 100 + i));
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kValues; ++i) {
            const QString name = QStringLiteral("T%1_%2").arg(t).arg(i);
            EXPECT_EQ(KQGetConSettingString(QStringLiteral("Threads"), name, QString(), 0),
                      name + QString(300, QLatin1Char('v')));
            EXPECT_EQ(KQGetSettingInt(QStringLiteral("Threads"), name, -1, 0), t * 100 + i);
        }
    }
    // Three version rows mean the file was set up once; a second setup would have added three
    // more.
    EXPECT_EQ(QueryFile(AppIdb(), QStringLiteral("SELECT COUNT(*) FROM DB_VERSION"))[0][0], QStringLiteral("3"));
}

// Races two threads to create the same file. Ten rounds give the race several chances to show.
TEST_F(Concurrency, FirstUseFromTwoThreadsMakesOneFile)
{
    for (int round = 0; round < 10; ++round) {
        KQStoreContext context = MainContext();
        // A folder of its own for each round makes the file new each time.
        context.appSettingsFolder = Folder() + QStringLiteral("/round%1/").arg(round);
        std::promise<void> go;
        // Both threads wait on this future, so set_value releases them together and their first
        // reads overlap as closely as possible.
        std::shared_future<void> start = go.get_future().share();
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t) {
            threads.emplace_back([t, &context, start] {
                KQStoreContextScope scope(context);
                start.wait();
                // The last argument is 1, so each thread also stores its default under its own
                // name. That accounts for the two SETTINGS rows counted after the join.
                EXPECT_EQ(KQGetSettingInt(QStringLiteral("First"), QStringLiteral("T%1").arg(t), t + 10, 1), t + 10);
            });
        }
        go.set_value();
        for (std::thread& th : threads)
            th.join();
        const QString file = context.appSettingsFolder + QStringLiteral("Vym.idb");
        EXPECT_EQ(QueryFile(file, QStringLiteral("SELECT COUNT(*) FROM DB_VERSION"))[0][0], QStringLiteral("3"));
        EXPECT_EQ(QueryFile(file, QStringLiteral("SELECT COUNT(*) FROM SETTINGS"))[0][0], QStringLiteral("2"));
    }
}

// ---------------------------------------------------------------------------------------------
// Virtual tables written by the wizard, read by the main program.

using VirtualTables = kqtest::SettingsFixture;

// Writes under the wizard's context and reads under the main one, to show that both reach the same
// connection settings. The query text has quotes and letters outside ASCII.
TEST_F(VirtualTables, WizardDefinitionsReadBackInTheMainProgram)
{
    QString select = QString::fromUtf8("SELECT \"Kunde\".\"Straße\", \"Kunde\".\"Größe\" AS \"Größe_cm\" FROM \"public\".\"Kunde\" WHERE ");
    // Grows the text to at least 620 characters, which is more than two rows of 254 can hold.
    while (select.size() < 620)
        select += QString::fromUtf8("\"Kunde\".\"Ort\" <> 'Zürich' AND ");
    select += QStringLiteral("1 = 1");
    {
        // The wizard context applies until the end of this block. The store is declared after it
        // and so is destroyed first, while that context is still in force.
        KQStoreContextScope wizard(WizardContext(QStringLiteral("4.0"), QStringLiteral("4.0.27956")));
        KQSettingsStore store(3);
        ASSERT_TRUE(store.SetString(QStringLiteral("CUSTOMTABLE_Orders"), QStringLiteral("T_1"), select));
        ASSERT_TRUE(store.SetString(QStringLiteral("CUSTOMTABLE_Orders"), QStringLiteral("TX1"), QStringLiteral("SELECT 2")));
    }
    EXPECT_EQ(KQGetConSettingString(QStringLiteral("CUSTOMTABLE_Orders"), QStringLiteral("T_1"), QString(), 0), select);
    EXPECT_EQ(KQGetConSettingString(QStringLiteral("CUSTOMTABLE_Orders"), QStringLiteral("TX1"), QString(), 0),
              QStringLiteral("SELECT 2"));
    QStringList names;
    EXPECT_EQ(KQListConSettingNames(QStringLiteral("CUSTOMTABLE_Orders"), &names), 2);
    EXPECT_EQ(names, (QStringList{QStringLiteral("T_1"), QStringLiteral("TX1")}));
    // T_1 read as a pattern would also match TX1, so the second definition must survive this
    // delete.
    ASSERT_TRUE(KQDeleteConSetting(QStringLiteral("CUSTOMTABLE_Orders"), QStringLiteral("T_1")));
    EXPECT_EQ(KQGetConSettingString(QStringLiteral("CUSTOMTABLE_Orders"), QStringLiteral("TX1"), QString(), 0),
              QStringLiteral("SELECT 2"));
}

} // namespace
