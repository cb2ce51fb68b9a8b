// The key a data comparison orders its rows by, chosen from real tables on the three drivers.

#include "../dbaccess/dbtestutil.h"

#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/rows/orderfields.h"
#include "platform/messagebox.h"

#include <gtest/gtest.h>

using namespace kqtest;

namespace {

class KeyChoice : public testing::TestWithParam<TestDbms>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        dbms = GetParam().name;
        ASSERT_EQ(conn.Open(QString::fromStdString(GetParam().leftDsn)), 1);
        for (const char* t : {"kq9k_view", "kq9k_v2"})
            ExecQuiet(*conn.Database(), QStringLiteral("DROP VIEW %1").arg(QLatin1String(t)));
        for (const char* t : {"kq9k_pair", "kq9k_pk", "kq9k_nullable", "kq9k_other", "kq9k_plainpk",
                              "kq9k_part", "kq9k_partfull", "kq9k_expr"})
            ExecQuiet(*conn.Database(), QStringLiteral("DROP TABLE %1").arg(QLatin1String(t)));
    }
    void TearDown() override
    {
        for (const char* t : {"kq9k_view", "kq9k_v2"})
            ExecQuiet(*conn.Database(), QStringLiteral("DROP VIEW %1").arg(QLatin1String(t)));
        for (const char* t : {"kq9k_pair", "kq9k_pk", "kq9k_nullable", "kq9k_other", "kq9k_plainpk",
                              "kq9k_part", "kq9k_partfull", "kq9k_expr"})
            ExecQuiet(*conn.Database(), QStringLiteral("DROP TABLE %1").arg(QLatin1String(t)));
    }
    void Exec(const QString& sql) { kqtest::Exec(*conn.Database(), sql); }

    // A descriptor of the object with the fields enabled (a leading "-" switches one off).
    KQTableInfo Describe(const QString& name, int kind, const QStringList& fields)
    {
        KQTableInfo t;
        t.m_connection = &conn;
        t.m_name = name;
        t.m_kind = kind;
        std::int16_t ordinal = 1;
        for (const QString& f : fields) {
            KQTableField field;
            field.enabled = f.startsWith(QLatin1Char('-')) ? 0 : 1;
            field.name = field.enabled ? f : f.mid(1);
            field.ordinal = ordinal++;
            t.AddField(field);
        }
        return t;
    }

    static QString Keys(const KQOrderByList& keys)
    {
        QStringList parts;
        for (int k = 0; k < keys.GetCount(); ++k)
            parts << QStringLiteral("%1/%2").arg(keys.GetName(k)).arg(keys.GetIndex(k));
        return parts.join(QLatin1Char(','));
    }

    SettingsPlace place;
    std::string dbms;
    KQConnection conn;
};

TEST_P(KeyChoice, AutomaticKeys)
{
    Exec(QStringLiteral("CREATE TABLE kq9k_pair (x INTEGER, a INTEGER NOT NULL, b VARCHAR(10) NOT "
                        "NULL, UNIQUE (a, b))"));
    Exec(QStringLiteral("CREATE TABLE kq9k_pk (id INTEGER NOT NULL PRIMARY KEY, u INTEGER NOT NULL "
                        "UNIQUE, v INTEGER)"));
    Exec(QStringLiteral("CREATE TABLE kq9k_nullable (a INTEGER UNIQUE, v INTEGER)"));
    Exec(QStringLiteral("CREATE TABLE kq9k_plainpk (v INTEGER, id INTEGER PRIMARY KEY)"));
    Exec(QStringLiteral("CREATE VIEW kq9k_view AS SELECT id, v FROM kq9k_pk"));

    struct Case
    {
        const char* name;
        int kind;
        QStringList fields;
        const char* keys;
    };
    const Case cases[] = {
        {"kq9k_pair", 7, {"x", "a", "b"}, "a/1,b/2"},  // every column of the index
        {"kq9k_pair", 7, {"-x", "b", "a"}, "a/1,b/0"}, // positions among enabled fields
        {"kq9k_pair", 7, {"x", "a", "-b"}, ""},        // part of the index switched off
        {"kq9k_pk", 7, {"v", "u", "id"}, "id/2"},      // the primary key first
        {"kq9k_pk", 7, {"v", "u", "-id"}, "u/1"},      // then a NOT NULL unique index
        {"kq9k_nullable", 7, {"a", "v"}, ""},          // a nullable unique index is no key
        {"kq9k_plainpk", 7, {"v", "id"}, "id/1"},      // a declared key without NOT NULL
        {"kq9k_view", 8, {"id", "v"}, ""},             // views have none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.fields.join(',').toStdString());
        KQTableInfo t = Describe(QString::fromLatin1(c.name), c.kind, c.fields);
        KQOrderByList keys;
        KQGetOrderFieldInfo(&t, &keys, 1);
        EXPECT_EQ(Keys(keys), QString::fromLatin1(c.keys));
        KQGetOrderFieldInfo(&t, &keys, 0);
        EXPECT_EQ(Keys(keys), QString());
    }

    // The descriptor's own order wins.
    KQTableInfo own = Describe(QStringLiteral("kq9k_pk"), 7, {"v", "u", "id"});
    own.m_orderBy.Add(QStringLiteral("v"), 0);
    KQOrderByList keys;
    KQGetOrderFieldInfo(&own, &keys, 1);
    EXPECT_EQ(Keys(keys), QStringLiteral("v/0"));
}

// A partial unique index holds only where its predicate does, and an index of expressions does
// not make the columns unique: neither is a key; a whole unique index behind them is. (MariaDB
// has neither kind of index.)
TEST_P(KeyChoice, PartialAndExpressionIndexesAreNoKeys)
{
    if (dbms == "MariaDB")
        GTEST_SKIP() << "no partial or expression indexes";
    Exec(QStringLiteral("CREATE TABLE kq9k_part (code VARCHAR(10) NOT NULL, active INTEGER NOT "
                        "NULL, v VARCHAR(10))"));
    Exec(QStringLiteral("CREATE UNIQUE INDEX kq9k_part_a ON kq9k_part (code) WHERE active = 1"));
    // The whole index made first: the SQLite driver lists the newest index first, PostgreSQL's
    // by name, so the partial one comes first on both.
    Exec(QStringLiteral("CREATE TABLE kq9k_partfull (code VARCHAR(10) NOT NULL, active INTEGER NOT "
                        "NULL, v VARCHAR(10) NOT NULL)"));
    Exec(QStringLiteral("CREATE UNIQUE INDEX kq9k_partfull_z ON kq9k_partfull (v)"));
    Exec(QStringLiteral(
        "CREATE UNIQUE INDEX kq9k_partfull_a ON kq9k_partfull (code) WHERE active = 1"));
    Exec(
        QStringLiteral("CREATE TABLE kq9k_expr (grp INTEGER NOT NULL, name VARCHAR(10) NOT NULL)"));
    Exec(QStringLiteral("CREATE UNIQUE INDEX kq9k_expr_a ON kq9k_expr (grp, lower(name))"));
    Exec(QStringLiteral("CREATE UNIQUE INDEX kq9k_expr_b ON kq9k_expr (grp, (name || 'x'))"));

    struct Case
    {
        const char* name;
        QStringList fields;
        const char* keys;
    };
    const Case cases[] = {
        {"kq9k_part", {"code", "active", "v"}, ""},
        {"kq9k_partfull", {"code", "active", "v"}, "v/2"},
        {"kq9k_expr", {"grp", "name"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KQTableInfo t = Describe(QString::fromLatin1(c.name), 7, c.fields);
        KQOrderByList keys;
        KQGetOrderFieldInfo(&t, &keys, 1);
        EXPECT_EQ(Keys(keys), QString::fromLatin1(c.keys));
    }
}

// A virtual table's key is the key of the one table it reads, where it selects every key column
// as it is; its own ORDER BY never is (an order need not tell rows apart).
TEST_P(KeyChoice, VirtualTableCarriesItsTablesKey)
{
    Exec(QStringLiteral("CREATE TABLE kq9k_pk (id INTEGER NOT NULL PRIMARY KEY, u INTEGER NOT NULL "
                        "UNIQUE, v INTEGER)"));
    Exec(QStringLiteral("CREATE TABLE kq9k_other (ID INTEGER, w VARCHAR(10))"));
    struct Case
    {
        const char* name;
        const char* select;
        QStringList fields;
        const char* keys;
    };
    const Case cases[] = {
        {"ordered by another column", "SELECT id, v FROM kq9k_pk ORDER BY v", {"id", "v"}, "id/0"},
        {"through aliases", "SELECT p.v AS v, p.id AS ident FROM kq9k_pk p ORDER BY p.v",
         {"v", "ident"}, "ident/1"},
        {"every column", "SELECT * FROM kq9k_pk ORDER BY v DESC", {"id", "u", "v"}, "id/0"},
        {"a unique column where the key is not selected", "SELECT v, u FROM kq9k_pk ORDER BY v",
         {"v", "u"}, "u/1"},
        {"the key computed", "SELECT id + 1 AS id, v FROM kq9k_pk ORDER BY v", {"id", "v"}, ""},
        {"the key field switched off", "SELECT id, v FROM kq9k_pk ORDER BY v", {"-id", "v"}, ""},
        {"two tables", "SELECT a.id AS id, b.w AS w FROM kq9k_pk a, kq9k_other b ORDER BY a.id",
         {"id", "w"}, ""},
        {"a union", "SELECT id, v FROM kq9k_pk UNION SELECT ID, 1 FROM kq9k_other", {"id", "v"},
         ""},
        {"a table without a key", "SELECT ID, w FROM kq9k_other ORDER BY ID", {"ID", "w"}, ""},
        {"quoted names on lines of their own",
         "SELECT \r\n\"kq9k_pk\".\"id\" AS \"id\"\r\n,\"kq9k_pk\".\"v\" AS \"v\"\r\n FROM "
         "\r\n\"kq9k_pk\"\r\n ORDER BY \r\n\"kq9k_pk\".\"v\"  DESC\r\n",
         {"id", "v"}, "id/0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KQSetConSettingString(QStringLiteral("CUSTOMTABLE_") + conn.m_dataSourceName,
                              QStringLiteral("kq9k_virtual"), QString::fromLatin1(c.select));
        KQTableInfo t = Describe(QStringLiteral("kq9k_virtual"), 18, c.fields);
        KQOrderByList keys;
        KQGetOrderFieldInfo(&t, &keys, 1);
        EXPECT_EQ(Keys(keys), QString::fromLatin1(c.keys));
        // Without an automatic key nothing is looked for.
        KQGetOrderFieldInfo(&t, &keys, 0);
        EXPECT_EQ(Keys(keys), QString());
    }
}

TEST_P(KeyChoice, VirtualTableAgainstItsTableSharesTheTablesKey)
{
    Exec(QStringLiteral("CREATE TABLE kq9k_pk (id INTEGER NOT NULL PRIMARY KEY, u INTEGER NOT NULL "
                        "UNIQUE, v INTEGER)"));
    // The aliased form leaves the virtual columns without catalog properties.
    KQSetConSettingString(QStringLiteral("CUSTOMTABLE_") + conn.m_dataSourceName,
                          QStringLiteral("kq9k_virtual"),
                          QStringLiteral("SELECT p.id AS id, p.v AS v FROM kq9k_pk p"));
    KQTableInfo virtualSide = Describe(QStringLiteral("kq9k_virtual"), 18, {"id", "v"});
    KQTableInfo table = Describe(QStringLiteral("kq9k_pk"), 7, {"id", "v"});
    // The connection's object kind as the descriptors left it: none told it, the table last, or
    // the virtual table last (as when both sides of a comparison share the connection). The
    // table's key is read from the catalog whatever the connection was told.
    const int kinds[] = {0, 7, 18};
    for (const int kind : kinds) {
        SCOPED_TRACE(kind);
        if (kind == 7)
            table.SetKind(7);
        else if (kind == 18)
            virtualSide.SetKind(18);
        KQMergeKeys keys;
        QString error;
        ASSERT_EQ(KQChooseMergeKeys(&virtualSide, &table, 1, &keys, &error), 1)
            << error.toStdString();
        EXPECT_EQ(Keys(keys.left), QStringLiteral("id/0"));
        EXPECT_EQ(Keys(keys.right), QStringLiteral("id/0"));
        ASSERT_EQ(keys.classes.left.size(), 1u);
        EXPECT_EQ(keys.classes.left[0], keys.classes.right[0]);
        EXPECT_EQ(keys.classes.right[0], KQGetValueClass(SQL_INTEGER));
        ASSERT_EQ(keys.rightOrder.keys.size(), 1u);
        EXPECT_FALSE(keys.rightOrder.keys[0].nullable);
        EXPECT_EQ(keys.leftOrder.keys[0].sqlType, keys.rightOrder.keys[0].sqlType);
        EXPECT_EQ(conn.m_currentObjectKind, kind);
    }
}

TEST_P(KeyChoice, BothSidesShareOneKey)
{
    Exec(QStringLiteral("CREATE TABLE kq9k_pk (id INTEGER NOT NULL PRIMARY KEY, u INTEGER NOT NULL "
                        "UNIQUE, v INTEGER)"));
    Exec(QStringLiteral("CREATE TABLE kq9k_other (ID INTEGER, w VARCHAR(10))"));
    Exec(QStringLiteral("CREATE VIEW kq9k_view AS SELECT id, v FROM kq9k_pk"));
    Exec(QStringLiteral("CREATE VIEW kq9k_v2 AS SELECT v FROM kq9k_pk"));

    // A table against a view without a key: the table's key on both sides.
    KQTableInfo table = Describe(QStringLiteral("kq9k_pk"), 7, {"id", "v"});
    KQTableInfo view = Describe(QStringLiteral("kq9k_view"), 8, {"v", "id"});
    KQMergeKeys keys;
    QString error;
    ASSERT_EQ(KQChooseMergeKeys(&view, &table, 1, &keys, &error), 1) << error.toStdString();
    EXPECT_EQ(Keys(keys.left), QStringLiteral("id/1"));
    EXPECT_EQ(Keys(keys.right), QStringLiteral("id/0"));
    ASSERT_EQ(keys.classes.left.size(), 1u);
    EXPECT_EQ(keys.classes.left[0], KQValueClass::Exact);
    EXPECT_FALSE(keys.rightOrder.keys.at(0).nullable);

    // Names are matched without case; the spelling of each side is kept.
    KQTableInfo other = Describe(QStringLiteral("kq9k_other"), 7, {"w", "ID"});
    ASSERT_EQ(KQChooseMergeKeys(&table, &other, 1, &keys, &error), 1) << error.toStdString();
    EXPECT_EQ(Keys(keys.right), QStringLiteral("ID/1"));

    // A key column the other side lacks stops the comparison before reading.
    KQTableInfo noKey = Describe(QStringLiteral("kq9k_v2"), 8, {"v"});
    EXPECT_EQ(KQChooseMergeKeys(&table, &noKey, 1, &keys, &error), 0);
    EXPECT_TRUE(error.contains(QStringLiteral("'id'"))) << error.toStdString();

    // Key columns of types that sort differently.
    KQTableInfo textKey = Describe(QStringLiteral("kq9k_other"), 7, {"w", "ID"});
    textKey.m_orderBy.Add(QStringLiteral("w"), 0);
    KQTableInfo numberKey = Describe(QStringLiteral("kq9k_pk"), 7, {"id", "v"});
    numberKey.m_orderBy.Add(QStringLiteral("id"), 0);
    EXPECT_EQ(KQChooseMergeKeys(&textKey, &numberKey, 1, &keys, &error), 0);
    numberKey.m_orderBy.Add(QStringLiteral("v"), 1);
    EXPECT_EQ(KQChooseMergeKeys(&textKey, &numberKey, 1, &keys, &error), 0);

    // No key anywhere: rows pair by position.
    KQTableInfo v2 = Describe(QStringLiteral("kq9k_v2"), 8, {"v"});
    ASSERT_EQ(KQChooseMergeKeys(&v2, &v2, 1, &keys, &error), 1);
    EXPECT_TRUE(keys.left.IsEmpty());
    EXPECT_TRUE(keys.right.IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Drivers, KeyChoice, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
