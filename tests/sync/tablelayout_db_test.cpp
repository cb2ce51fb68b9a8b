// A table's layout beyond its columns travels within one DBMS and is compared: PostgreSQL's
// PARTITION BY with each partition and its bounds, MariaDB's PARTITION BY clause, SQLite's
// WITHOUT ROWID and STRICT. Each case makes the table, then (1) runs the Script menu's CREATE
// TABLE script after dropping it, (2) migrates it with its rows to the right database, and reads
// both results through the DBMS's own command-line client; (3) the structure comparison of the
// table against a plain twin finds the difference, and of the table against its migrated copy
// none. Between two DBMSs the migration's notes name what the target could not take.

#include "../compare/describe.h"
#include "../dbaccess/dbtestutil.h"

#include "compare/schema/aspectcompare.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "support/recordingboxes.h"
#include "support/serverclient.h"
#include "sync/structure/ddl/ddlscript.h"
#include "sync/longoperation.h"
#include "sync/migration/migration.h"

#include <gtest/gtest.h>

using namespace kqtest;

namespace {

// Decodes UTF-8 into a fresh string, so callers such as Sql() and Expected() can call replace() on
// the result without touching the literal.
QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// The PostgreSQL case spells this name out in its expected partition names, and Expected()
// searches for it there. Changing it here means changing those literals too.
const QString kTable = QStringLiteral("kq126_l");
const QString kPlain = QStringLiteral("kq126_plain");

// One parameter of the suite: how to make the table, how to ask for its layout and what the answer
// must be. The expected text is written for kTable; Expected() derives the text for another name.
struct LayoutCase
{
    // Becomes the suffix of the test's name, so it must be unique and hold nothing but what gtest
    // accepts there: letters, digits and underscores.
    const char* name;
    // The key for FindTestDbms() and ClientRows(). The fixture also compares it with "SQLite" and
    // "PostgreSQL" to choose its branches, so the spelling matters.
    const char* dbms;
    QStringList ddl; // {t} the table; its rows (1..20) are inserted after
    // What the DBMS's own client prints of the table's layout ({t} the table).
    const char* layoutQuery;
    const char* layout;
};

// gtest finds this by argument-dependent lookup and shows the case's name when a test fails;
// without it the parameter would be printed as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

// One line of text: the table's kind and partition key, its direct partitions with their bounds in
// name order, then each row's partition and id. A NULL makes a whole || chain NULL, hence COALESCE
// where a plain table or a leaf partition has no key. Deeper partitions show up only through their
// rows: kq126_l_b1 is missing from the partition list but holds ids 10 to 14.
const char* kPgLayout =
    "SELECT c.relkind::text || ' ' || COALESCE(pg_get_partkeydef(c.oid), '') || ' ' || "
    "COALESCE((SELECT string_agg(k.relname || ' ' || pg_get_expr(k.relpartbound, k.oid) || "
    "COALESCE(' ' || pg_get_partkeydef(k.oid), ''), '; ' ORDER BY k.relname) FROM pg_inherits i "
    "JOIN pg_class k ON k.oid = i.inhrelid WHERE i.inhparent = c.oid), '') || ' rows ' || "
    "(SELECT string_agg(tableoid::regclass::text || ':' || id, ',' ORDER BY id) FROM {t}) "
    "FROM pg_class c WHERE c.oid = '{t}'::regclass";

std::vector<LayoutCase> Cases()
{
    // The bounds are chosen to split ids 1 to 20, and an upper bound is exclusive. In PostgreSQL
    // ids 1 to 9 go to _a, 10 to 14 to _b and on into its default _b1, and 15 to 20 to _c. In
    // MariaDB LESS THAN (10) takes 9 rows and MAXVALUE the other 11. An off-by-one in a copied
    // bound therefore changes the expected text.
    return {
        {"PostgreSQLRange",
         "PostgreSQL",
         {L("CREATE TABLE {t} (id integer, v varchar(10), PRIMARY KEY (id)) PARTITION BY RANGE "
            "(id)"),
          L("CREATE TABLE {t}_a PARTITION OF {t} FOR VALUES FROM (MINVALUE) TO (10)"),
          L("CREATE TABLE {t}_b PARTITION OF {t} FOR VALUES FROM (10) TO (15) PARTITION BY RANGE "
            "(id)"),
          L("CREATE TABLE {t}_b1 PARTITION OF {t}_b DEFAULT"),
          L("CREATE TABLE {t}_c PARTITION OF {t} DEFAULT")},
         kPgLayout,
         "p RANGE (id) kq126_l_a FOR VALUES FROM (MINVALUE) TO (10); kq126_l_b FOR VALUES FROM "
         "(10) TO (15) RANGE (id); kq126_l_c DEFAULT rows "
         "kq126_l_a:1,kq126_l_a:2,kq126_l_a:3,kq126_l_a:4,kq126_l_a:5,kq126_l_a:6,kq126_l_a:7,"
         "kq126_l_a:8,kq126_l_a:9,kq126_l_b1:10,kq126_l_b1:11,kq126_l_b1:12,kq126_l_b1:13,"
         "kq126_l_b1:14,kq126_l_c:15,kq126_l_c:16,kq126_l_c:17,kq126_l_c:18,kq126_l_c:19,"
         "kq126_l_c:20"},
        {"MariaDBRange",
         "MariaDB",
         {L("CREATE TABLE {t} (id INT PRIMARY KEY, v VARCHAR(10)) PARTITION BY RANGE (id) "
            "(PARTITION p0 VALUES LESS THAN (10), PARTITION p1 VALUES LESS THAN MAXVALUE)")},
         "SELECT GROUP_CONCAT(CONCAT(PARTITION_NAME, ' ', PARTITION_METHOD, ' ', "
         "PARTITION_EXPRESSION, ' ', PARTITION_DESCRIPTION, ' ', TABLE_ROWS) ORDER BY "
         "PARTITION_ORDINAL_POSITION SEPARATOR '; ') FROM information_schema.PARTITIONS WHERE "
         "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '{t}'",
         "p0 RANGE `id` 10 9; p1 RANGE `id` MAXVALUE 11"},
        {"MariaDBHash",
         "MariaDB",
         {L("CREATE TABLE {t} (id INT PRIMARY KEY, v VARCHAR(10)) PARTITION BY HASH (id) "
            "PARTITIONS 3")},
         "SELECT GROUP_CONCAT(CONCAT(PARTITION_NAME, ' ', PARTITION_METHOD, ' ', "
         "PARTITION_EXPRESSION) ORDER BY PARTITION_ORDINAL_POSITION SEPARATOR '; ') FROM "
         "information_schema.PARTITIONS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '{t}'",
         "p0 HASH `id`; p1 HASH `id`; p2 HASH `id`"},
        {"MariaDBKey",
         "MariaDB",
         {L("CREATE TABLE {t} (id INT PRIMARY KEY, v VARCHAR(10)) PARTITION BY KEY (id) "
            "PARTITIONS 2")},
         "SELECT GROUP_CONCAT(CONCAT(PARTITION_NAME, ' ', PARTITION_METHOD, ' ', "
         "PARTITION_EXPRESSION) ORDER BY PARTITION_ORDINAL_POSITION SEPARATOR '; ') FROM "
         "information_schema.PARTITIONS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '{t}'",
         "p0 KEY `id`; p1 KEY `id`"},
        {"SQLiteWithoutRowIdStrict",
         "SQLite",
         {L("CREATE TABLE {t} (id INTEGER PRIMARY KEY, v TEXT) WITHOUT ROWID, STRICT")},
         "SELECT wr || ' ' || strict FROM pragma_table_list WHERE name = '{t}'", "1 1"},
        {"SQLiteStrict",
         "SQLite",
         {L("CREATE TABLE {t} (id INTEGER PRIMARY KEY, v TEXT) STRICT")},
         "SELECT wr || ' ' || strict FROM pragma_table_list WHERE name = '{t}'", "0 1"},
        {"SQLiteWithoutRowId",
         "SQLite",
         {L("CREATE TABLE {t} (id INTEGER PRIMARY KEY, v TEXT) WITHOUT ROWID")},
         "SELECT wr || ' ' || strict FROM pragma_table_list WHERE name = '{t}'", "1 0"},
    };
}

// Before each test the left side holds the case's table with 20 rows and an empty plain twin,
// while the right side has neither. Layouts are read by the DBMS's client through the DSN,
// independently of the ODBC connections that did the work.
class TableLayout : public testing::TestWithParam<LayoutCase>
{
public:
    // Replaces every {t}, also inside a longer name: {t}_a becomes kq126_l_a.
    QString Sql(const char* text, const QString& table) const
    {
        return L(text).replace(QStringLiteral("{t}"), table);
    }
    // A client failure comes back as text beginning with "<client:", so the caller's comparison
    // fails and prints the reason.
    QString Layout(const QString& dsn, const QString& table)
    {
        QString error;
        const auto rows = ClientRows(c().dbms, dsn, Sql(c().layoutQuery, table), &error);
        return rows ? rows->join(u'\n') : QStringLiteral("<client: %1>").arg(error);
    }
    // The layout a table of another name prints: the table's name in the partitions' names.
    QString Expected(const QString& table) const
    {
        // For kq126_l_m the expected kq126_l_a becomes kq126_l_m_a. The MariaDB and SQLite texts
        // contain no table name and stay as they are.
        return L(c().layout).replace(kTable, table);
    }
    static const LayoutCase& c() { return GetParam(); }
    // Describes the two columns and the key that every case shares. A case with other columns
    // would need this changed, and the INSERT statements with it.
    KQTableInfo Table(KQConnection* conn, const QString& name)
    {
        KQTableInfo t;
        DescribeTable(t, conn, name, {L("id"), L("v")}, L("id"));
        t.m_kind = KQ_OBJ_TABLE;
        return t;
    }
    // Runs the statements in the order listed, since a partition needs its parent first. The rows
    // come last because PostgreSQL refuses a row for which no partition exists yet.
    void Make(KQConnection& conn, const QString& table)
    {
        // replace() works in place and the case is const, so it is given a copy.
        for (const QString& sql : c().ddl)
            Exec(*conn.Database(), QString(sql).replace(QStringLiteral("{t}"), table));
        // arg() fills both places marked %2: for id 7 the values are (7, 'v7').
        for (int id = 1; id <= 20; ++id)
            Exec(*conn.Database(),
                 QStringLiteral("INSERT INTO %1 (id, v) VALUES (%2, 'v%2')").arg(table).arg(id));
    }
    // Covers all the names a test here can leave behind: the table, the twin and the migrated
    // copy. Dropping a partitioned PostgreSQL table takes its partitions along.
    void Drop(KQConnection& conn)
    {
        // TearDown() also runs after SetUp() stopped early, when a connection may never have been
        // opened.
        if (!conn.Database())
            return;
        for (const QString& t : {kTable, kPlain, kTable + L("_m")})
            ExecQuiet(*conn.Database(), QStringLiteral("DROP TABLE %1%2")
                                            .arg(std::string(c().dbms) == "SQLite"
                                                     ? QString()
                                                     : QStringLiteral("IF EXISTS "),
                                                 t));
    }

    TestDbms dbms;
    // Kept beside the connections because the command-line client opens the database by its DSN.
    QString leftDsn, rightDsn;
    KQConnection left, right;
    RecordingBoxes boxes;

protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        const TestDbms* d = FindTestDbms(c().dbms);
        ASSERT_TRUE(d);
        leftDsn = QString::fromStdString(d->leftDsn);
        rightDsn = QString::fromStdString(d->rightDsn);
        ASSERT_EQ(left.Open(leftDsn), 1) << boxes.texts.join('\n').toStdString();
        ASSERT_EQ(right.Open(rightDsn), 1);
        // Tables left by an interrupted run would make the CREATE TABLE statements below fail, so
        // both sides are cleared first.
        Drop(left);
        Drop(right);
        Make(left, kTable);
        // The twin has the same columns, types and key, so the layout is what remains for the
        // comparison to find. SQLite gets TEXT because a STRICT table does not accept VARCHAR(10).
        Exec(*left.Database(), QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, v %2)")
                                   .arg(kPlain, std::string(c().dbms) == "SQLite"
                                                    ? QStringLiteral("TEXT")
                                                    : QStringLiteral("VARCHAR(10)")));
        // Checks the table before any test works on it, so that a later mismatch points to the
        // script or the migration and not to the setup.
        ASSERT_EQ(Layout(leftDsn, kTable), Expected(kTable)) << "the fixture's own layout";
    }
    void TearDown() override
    {
        Drop(left);
        Drop(right);
        // Settings are shared by the whole process, so what the migration test switched on goes
        // back to 0 before other tests run.
        for (const char* key :
             {KQ_MIGRATION_PRIMARY_KEY, KQ_MIGRATION_INDEXES, KQ_MIGRATION_FOREIGN_KEYS})
            KQSetSettingInt(QString::fromLatin1(KQ_MIGRATION_SECTION), QString::fromLatin1(key), 0);
    }
};

TEST_P(TableLayout, ScriptOfTheTableRunAgainKeepsItsLayout)
{
    // The script is made from the live table, so this has to happen before the drop below.
    KQTableInfo t = Table(&left, kTable);
    QString error;
    const QString script = KQCreateSqlScriptTable(&t, QString(), QString(), QString(), nullptr, 0,
                                                  &error);
    ASSERT_FALSE(script.isEmpty()) << error.toStdString();
    // The script creates the table under its own name and would collide with the existing one.
    Drop(left);
    ASSERT_EQ(left.ExecDirect(script, &error), 1) << error.toStdString() << "\n"
                                                  << script.toStdString();
    // The script brings no rows, yet the PostgreSQL and MariaDBRange texts include them: the same
    // 20 ids show that the new bounds distribute them as before.
    for (int id = 1; id <= 20; ++id)
        Exec(*left.Database(),
             QStringLiteral("INSERT INTO %1 (id, v) VALUES (%2, 'v%2')").arg(kTable).arg(id));
    EXPECT_EQ(Layout(leftDsn, kTable), Expected(kTable)) << script.toStdString();
}

TEST_P(TableLayout, MigrationKeepsItsLayoutAndEachRowOnce)
{
    // The copy needs its primary key: SQLite refuses a WITHOUT ROWID table that has none.
    for (const char* key : {KQ_MIGRATION_PRIMARY_KEY, KQ_MIGRATION_INDEXES})
        KQSetSettingInt(QString::fromLatin1(KQ_MIGRATION_SECTION), QString::fromLatin1(key), 1);
    KQTableInfo s = Table(&left, kTable);
    // SetUp() dropped this name on the right and nothing makes it there; args.name below gives the
    // copy its own name, kq126_l_m.
    KQTableInfo t = Table(&right, kTable);
    KQLongOperationContext context;
    KQAutoCopyArgs args;
    args.firstTable = &s;
    args.secondTable = &t;
    args.structure = 1;
    args.data = 1;
    args.name = kTable + L("_m");
    args.context = &context;
    ASSERT_EQ(KQMigrateTable(args), 1) << context.errorText().toStdString() << " | "
                                       << context.errorStatement().toStdString();
    // In the PostgreSQL text a row copied twice would repeat its id, and one in the wrong
    // partition would carry another prefix. MariaDBRange shows the same through its counts, 9 and
    // 11.
    EXPECT_EQ(Layout(rightDsn, kTable + L("_m")), Expected(kTable + L("_m")));
    // The structure comparison finds the copy alike.
    KQTableInfo copy = Table(&right, kTable + L("_m"));
    KQTableInfo original = Table(&left, kTable);
    if (std::string(c().dbms) != "PostgreSQL") { // partitions of other names there
        // A result of 1 means alike, 0 different.
        EXPECT_EQ(KQCompareStructuresSilent(&original, &copy, KQComparisonOptions(), nullptr,
                                            nullptr),
                  1);
    }
}

TEST_P(TableLayout, StructureComparisonFindsTheLayout)
{
    KQTableInfo l = Table(&left, kTable);
    KQTableInfo plain = Table(&left, kPlain);
    KQTableInfo same = Table(&left, kTable);
    const KQComparisonOptions options;
    EXPECT_EQ(KQCompareStructuresSilent(&l, &plain, options, nullptr, nullptr), 0);
    // The control for the line above: the same table described twice must be alike, so the 0 comes
    // from the layout and not from a comparison that always differs.
    EXPECT_EQ(KQCompareStructuresSilent(&l, &same, options, nullptr, nullptr), 1);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TableLayout, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                             // Names the tests after their case, as in
                             // Layouts/TableLayout.MigrationKeepsItsLayoutAndEachRowOnce/MariaDBHash.
                             return std::string(info.param.name);
                         });

// Between two DBMSs the partitioning cannot travel: the table is made plain, with every row, and
// the job's notes say what was left out.
TEST(TableLayoutAcross, MigrationNotesWhatTheTargetCannotHold)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    RecordingBoxes boxes;
    const TestDbms* pg = FindTestDbms("PostgreSQL");
    const TestDbms* sqlite = FindTestDbms("SQLite");
    ASSERT_TRUE(pg && sqlite);
    KQConnection s, t;
    ASSERT_EQ(s.Open(QString::fromStdString(pg->leftDsn)), 1);
    ASSERT_EQ(t.Open(QString::fromStdString(sqlite->rightDsn)), 1);
    // There is no fixture here to clear up, so tables from a run that stopped early are removed at
    // the start.
    ExecQuiet(*s.Database(), L("DROP TABLE IF EXISTS kq126_x"));
    ExecQuiet(*t.Database(), L("DROP TABLE kq126_x"));
    Exec(*s.Database(), L("CREATE TABLE kq126_x (id integer PRIMARY KEY, v varchar(10)) "
                          "PARTITION BY HASH (id)"));
    // Modulus 2 with remainders 0 and 1 covers every hash value, so each of the ten rows finds a
    // partition.
    Exec(*s.Database(), L("CREATE TABLE kq126_x0 PARTITION OF kq126_x FOR VALUES WITH (MODULUS "
                          "2, REMAINDER 0)"));
    Exec(*s.Database(), L("CREATE TABLE kq126_x1 PARTITION OF kq126_x FOR VALUES WITH (MODULUS "
                          "2, REMAINDER 1)"));
    Exec(*s.Database(), L("INSERT INTO kq126_x SELECT g, 'v' FROM generate_series(1, 10) g"));
    KQTableInfo st, tt;
    DescribeTable(st, &s, L("kq126_x"), {L("id"), L("v")}, L("id"));
    // args.name stays unset here, unlike in TableLayout; the copy is looked for under the name
    // given in this description.
    DescribeTable(tt, &t, L("kq126_x"), {L("id"), L("v")}, L("id"));
    KQLongOperationContext context;
    KQAutoCopyArgs args;
    args.firstTable = &st;
    args.secondTable = &tt;
    args.structure = 1;
    args.data = 1;
    args.context = &context;
    // EXPECT and not ASSERT, so that a failure still reaches the drops at the end.
    EXPECT_EQ(KQMigrateTable(args), 1) << context.errorText().toStdString();
    EXPECT_TRUE(context.notes().contains(L("PARTITION BY HASH (id)"))) << context.notes().toStdString();
    const auto rows = ServerClientRows("SQLite", QString::fromStdString(sqlite->rightDsn),
                                       L("SELECT COUNT(*) FROM kq126_x"));
    // If the client fails, value_or() gives an empty list, which differs from "10" and fails the
    // check without reading an empty optional.
    EXPECT_EQ(rows.value_or(QStringList()), QStringList{L("10")});
    ExecQuiet(*s.Database(), L("DROP TABLE IF EXISTS kq126_x"));
    ExecQuiet(*t.Database(), L("DROP TABLE kq126_x"));
}

} // namespace
