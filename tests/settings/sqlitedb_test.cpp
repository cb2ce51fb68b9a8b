/*
 * Pins down how KQSqliteDb wraps SQLite and how KQSplitIdbChunks cuts long text. The database
 * tests share a fixture that gives each test an empty temporary folder; they run statements
 * through Exec and check rows, return values and the error code and text. One test calls the
 * SQLite library directly to see the mode the process started in. The chunk test needs no file.
 */
#include "core/settings/idbfile.h"
#include "core/sqlite/sqlitedb.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace {

class SqliteDbTest : public ::testing::Test
{
protected:
    QTemporaryDir dir{kqtest::ProcessTempDir() + QStringLiteral("/sqlite-XXXXXX")};
    QString File(const char* name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
};

TEST_F(SqliteDbTest, MissingFileOpensOnlyWithCreate)
{
    // Finding no file is not an error here: the object stays closed with code 0 and no text, so a
    // caller has to ask IsOpen() to notice.
    KQSqliteDb closed(File("a.db"), false);
    EXPECT_FALSE(closed.IsOpen());
    EXPECT_EQ(closed.GetErrorCode(), 0);
    EXPECT_TRUE(closed.GetErrorText().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(File("a.db")));
    EXPECT_FALSE(closed.Exec(QStringLiteral("SELECT 1")));

    KQSqliteDb made(File("a.db"), true);
    EXPECT_TRUE(made.IsOpen());
    EXPECT_TRUE(QFileInfo::exists(File("a.db")));
}

TEST_F(SqliteDbTest, FailedOpenReportsCodeOne)
{
    KQSqliteDb db(dir.path(), true);   // a folder
    EXPECT_FALSE(db.IsOpen());
    // The expected code is 1, not SQLite's own SQLITE_CANTOPEN (14).
    EXPECT_EQ(db.GetErrorCode(), 1);
    EXPECT_FALSE(db.GetErrorText().isEmpty());
}

TEST_F(SqliteDbTest, NullStaysApartFromEmptyText)
{
    KQSqliteDb db(File("b.db"), true);
    ASSERT_TRUE(db.Exec(QStringLiteral("CREATE TABLE t (a TEXT, b TEXT)")));
    ASSERT_TRUE(db.Exec(QStringLiteral("INSERT INTO t VALUES (?, ?)"),
                        {QString(), QString(QLatin1String(""))}));
    QList<KQSqlRow> rows;
    ASSERT_TRUE(db.Exec(QStringLiteral("SELECT a, b FROM t"), {}, &rows));
    ASSERT_EQ(rows.size(), 1);
    // isEmpty() is true for a null QString as well, so only isNull() tells a stored NULL from a
    // stored empty text.
    EXPECT_TRUE(rows[0][0].isNull());
    EXPECT_FALSE(rows[0][1].isNull());
    EXPECT_TRUE(rows[0][1].isEmpty());
}

TEST_F(SqliteDbTest, DoubleQuotedTextIsNoStringLiteral)
{
    KQSqliteDb db(File("c.db"), true);
    ASSERT_TRUE(db.Exec(QStringLiteral("CREATE TABLE t (a TEXT)")));
    // SQLite can be set to take a double-quoted word that names no column as text; here it has to
    // fail as an unknown identifier.
    EXPECT_FALSE(db.Exec(QStringLiteral("INSERT INTO t VALUES (\"text\")")));
    EXPECT_NE(db.GetErrorCode(), 0);
    EXPECT_FALSE(db.GetErrorText().isEmpty());
    EXPECT_TRUE(db.Exec(QStringLiteral("INSERT INTO t VALUES ('text')")));
    EXPECT_TRUE(db.GetErrorText().isEmpty());
}

TEST_F(SqliteDbTest, ParameterCountMustMatch)
{
    KQSqliteDb db(File("d.db"), true);
    // SQLite itself reads an unbound parameter as NULL and would run this; Exec refuses too few
    // values as well as too many.
    EXPECT_FALSE(db.Exec(QStringLiteral("SELECT ?"), {}));
    EXPECT_FALSE(db.Exec(QStringLiteral("SELECT 1"), {1}));
    EXPECT_TRUE(db.Exec(QStringLiteral("SELECT ?"), {1}));
}

TEST_F(SqliteDbTest, TableNamesAndExactTableCheck)
{
    KQSqliteDb db(File("e.db"), true);
    ASSERT_TRUE(db.Exec(QStringLiteral("CREATE TABLE SETTINGS (a); CREATE TABLE \"Other_1\" (b);")));
    EXPECT_EQ(db.GetTableNames(), (QStringList{QStringLiteral("SETTINGS"), QStringLiteral("Other_1")}));
    EXPECT_EQ(db.GetTableCount(), 2);
    EXPECT_EQ(db.HasTable(QStringLiteral("SETTINGS")), 1);
    EXPECT_EQ(db.HasTable(QStringLiteral("settings")), 0);
    // The check must not work as a LIKE pattern in either direction: Other% would match the stored
    // name, and OtherX1 would match if the stored Other_1 were taken as the pattern.
    EXPECT_EQ(db.HasTable(QStringLiteral("Other%")), 0);
    EXPECT_EQ(db.HasTable(QStringLiteral("OtherX1")), 0);
}

// The test main starts SQLite as every program does: in multi-thread mode, a connection opened
// without a threading flag (as the SQLite ODBC driver opens its own) has no mutex of its own.
TEST_F(SqliteDbTest, StartupLeavesConnectionsWithoutAMutex)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(File("f.db").toUtf8().constData(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_db_mutex(db), nullptr);
    sqlite3_close(db);
}

TEST(IdbChunks, CutAtCharacterBoundaries)
{
    struct Case
    {
        const char* what;
        QString text;
        std::vector<int> lengths;
    };
    const QString clef = QString::fromUtf8("𝄞");   // a surrogate pair
    // A chunk holds at most 254 UTF-16 units. With 253 letters before the clef, its first half
    // would be unit 254 and its second half unit 255, so the cut moves back to 253 and leaves 2 +
    // 1 = 3 units. With 252 letters the pair ends exactly at 254 and stays in the first chunk.
    const std::vector<Case> cases = {
        {"empty", QString(), {}},
        {"253", QString(253, QLatin1Char('a')), {253}},
        {"254", QString(254, QLatin1Char('a')), {254}},
        {"255", QString(255, QLatin1Char('a')), {254, 1}},
        {"508", QString(508, QLatin1Char('a')), {254, 254}},
        {"600", QString(600, QLatin1Char('a')), {254, 254, 92}},
        {"pair across the boundary", QString(253, QLatin1Char('a')) + clef + QStringLiteral("b"), {253, 3}},
        {"pair ending at the boundary", QString(252, QLatin1Char('a')) + clef + QStringLiteral("b"), {254, 1}},
    };
    for (const Case& c : cases) {
        const QStringList chunks = KQSplitIdbChunks(c.text);
        std::vector<int> lengths;
        for (const QString& chunk : chunks) {
            lengths.push_back(static_cast<int>(chunk.size()));
            EXPECT_FALSE(chunk.back().isHighSurrogate()) << c.what;
            EXPECT_FALSE(chunk.front().isLowSurrogate()) << c.what;
        }
        EXPECT_EQ(lengths, c.lengths) << c.what;
        EXPECT_EQ(chunks.join(QString()), c.text.isNull() ? QString() : c.text) << c.what;
    }
}

} // namespace
