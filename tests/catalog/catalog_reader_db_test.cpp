// What the program reads of a schema against what the server's own client shows of it: schemas
// kept apart whatever the search path, names taken exactly (never as LIKE patterns), objects in
// their own groups, PostgreSQL columns that differ only in case, index facts (INCLUDE columns,
// kinds, prefixes, conditions, descending parts, key order) and the column attributes the
// structure comparison tells apart, on the real SQLite, PostgreSQL and MariaDB servers.

#include "../dbaccess/dbtestutil.h"
#include "../loading/loading_support.h"

#include "core/options/comparisonoptions.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/dbmsrules.h"
#include "dbaccess/loading/objecttree.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/datarowitem.h"
#include "dbaccess/schema/keyitems.h"

#include "support/recordingboxes.h"
#include "support/serverclient.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>

using namespace kqtest;
using namespace loadtest;

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

QStringList ColumnNames(const KQColumnArray& columns)
{
    QStringList names;
    for (const auto& c : columns)
        names << c->m_columnName;
    return names;
}

// One test DBMS's left data source, opened, with the objects a test makes dropped at its end.
class Side
{
public:
    explicit Side(const std::string& dbms) : m_dbms(dbms)
    {
        const TestDbms* d = FindTestDbms(dbms);
        if (d)
            dsn = QString::fromStdString(d->leftDsn);
    }
    ~Side()
    {
        if (conn.IsOpen())
            for (auto it = drops.rbegin(); it != drops.rend(); ++it)
                conn.ExecDirect(*it);
    }
    bool Open()
    {
        if (dsn.isEmpty() || conn.Open(dsn) != 1)
            return false;
        conn.m_schemaSource = 2;
        return true;
    }
    // Runs a statement; false (with the driver's text in error) when it fails.
    bool Run(const QString& sql)
    {
        error.clear();
        return conn.ExecDirect(sql, &error) == 1;
    }
    // Makes an object, after dropping what may be left, and drops it at the end.
    bool Make(const QString& create, const QString& drop)
    {
        conn.ExecDirect(drop);
        if (!Run(create))
            return false;
        drops.push_back(drop);
        return true;
    }
    QString Q(const QString& name) const { return DialectFor(m_dbms).quote(name); }
    bool Table(const QString& name, const QString& body)
    {
        return Make(QStringLiteral("CREATE TABLE %1 (%2)").arg(Q(name), body),
                    QStringLiteral("DROP TABLE IF EXISTS %1").arg(Q(name)));
    }
    // The rows the server's own client prints for the query.
    QStringList Client(const QString& query)
    {
        QString why;
        const std::optional<QStringList> rows = ClientRows(m_dbms, dsn, query, &why);
        EXPECT_TRUE(rows.has_value()) << query.toStdString() << ": " << why.toStdString();
        return rows.value_or(QStringList());
    }
    KQColumnArray Columns(const QString& table)
    {
        KQColumnArray columns;
        EXPECT_EQ(KQGetColumnProperties(&conn, table, &columns), 1) << table.toStdString();
        return columns;
    }

    RecordingBoxes boxes;
    QString dsn;
    QString error;
    KQConnection conn;
    std::vector<QString> drops;

private:
    std::string m_dbms;
};

#define OPEN_SIDE(side, dbms)                                                                  \
    Side side(dbms);                                                                           \
    if (!TestDatabasesConfigured() || side.dsn.isEmpty())                                      \
        GTEST_SKIP() << "no " dbms " test server";                                             \
    ASSERT_TRUE(side.Open()) << side.boxes.texts.join(QLatin1Char('\n')).toStdString()

// "table:col,col" of each object of a tree group node.
QStringList GroupPicture(const KQConditionNode* group, const QString& prefix)
{
    QStringList out;
    if (!group)
        return out;
    for (const auto& object : group->GetChildren())
        if (object->m_name.startsWith(prefix))
            out << object->m_name + QLatin1Char(':') + Names(object.get()).join(QLatin1Char(','));
    out.sort();
    return out;
}

// ---- 1. PostgreSQL schemas --------------------------------------------------------------------

// With a search path of no schema that exists, the tree still has its schema level: each schema's
// tables with their own columns, as the server's catalog lists them; the properties and the
// wizard keep the two same-named tables apart.
TEST(CatalogReader, PostgreSqlSchemasKeptApartWhateverTheSearchPath)
{
    Side setup("PostgreSQL");
    if (!TestDatabasesConfigured() || setup.dsn.isEmpty())
        GTEST_SKIP() << "no PostgreSQL test server";
    ASSERT_TRUE(setup.Open());
    const QString database = ServerDatabaseName(true);
    ASSERT_TRUE(setup.Make(S("CREATE SCHEMA kq110_s2"), S("DROP SCHEMA IF EXISTS kq110_s2")));
    ASSERT_TRUE(setup.Table(S("kq110_dup"), S("a INTEGER")));
    ASSERT_TRUE(setup.Make(S("CREATE TABLE kq110_s2.kq110_dup (b INTEGER, c INTEGER, a INTEGER)"),
                           S("DROP TABLE IF EXISTS kq110_s2.kq110_dup")));
    ASSERT_TRUE(setup.Table(S("kq110_only_public"), S("x INTEGER")));
    ASSERT_TRUE(setup.Make(QStringLiteral("ALTER DATABASE %1 SET search_path = '\"$user\"'")
                               .arg(setup.Q(database)),
                           QStringLiteral("ALTER DATABASE %1 RESET search_path")
                               .arg(setup.Q(database))))
        << setup.error.toStdString();

    // A session opened now has no current schema.
    Side side("PostgreSQL");
    ASSERT_TRUE(side.Open());
    ASSERT_TRUE(side.conn.m_owner.isEmpty());

    const QStringList server = side.Client(S(
        "SELECT n.nspname || '|' || c.relname || ':' || string_agg(a.attname, ',' ORDER BY "
        "a.attnum) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace JOIN "
        "pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 WHERE c.relname LIKE 'kq110%' "
        "AND c.relkind = 'r' GROUP BY n.nspname, c.relname ORDER BY 1"));
    ASSERT_EQ(server, QStringList({S("kq110_s2|kq110_dup:b,c,a"), S("public|kq110_dup:a"),
                                   S("public|kq110_only_public:x")}));

    KQConditionNode root;
    ASSERT_EQ(KQLoadSchemaTree(&root, &side.conn, nullptr, nullptr, {}), 1);
    QStringList tree;
    for (const QString& schema : {S("public"), S("kq110_s2")}) {
        const KQConditionNode* node = Child(&root, schema);
        ASSERT_NE(node, nullptr) << schema.toStdString() << "\n" << DumpNodes(&root);
        for (const QString& object : GroupPicture(Child(node, S("Tables")), S("kq110")))
            tree << schema + QLatin1Char('|') + object;
    }
    tree.sort();
    EXPECT_EQ(tree, server);

    // The properties of each table, with the owner its schema item gives.
    for (const auto& [schema, columns] :
         {std::pair{S("public"), QStringList{S("a")}},
          std::pair{S("kq110_s2"), QStringList{S("b"), S("c"), S("a")}}}) {
        side.conn.m_owner = schema;
        EXPECT_EQ(ColumnNames(side.Columns(S("kq110_dup"))), columns) << schema.toStdString();
    }

    // The wizard lists each schema's table under its own schema.
    side.conn.m_owner.clear();
    KQNameSet schemas;
    ASSERT_EQ(KQLoadSchemaNames(&side.conn, &schemas), 1);
    QStringList rows;
    for (const QString& schema : schemas) {
        std::vector<KQObjectNameRow> list;
        ASSERT_EQ(KQFillObjectNameList(&list, &side.conn, KQ_GROUP_TABLE, schema, QString(), 2,
                                       nullptr, 0, nullptr),
                  1);
        for (const KQObjectNameRow& row : list)
            if (row.cells[1].startsWith(S("kq110")))
                rows << row.cells[3] + QLatin1Char('|') + row.cells[1];
    }
    rows.sort();
    EXPECT_EQ(rows, QStringList({S("kq110_s2|kq110_dup"), S("public|kq110_dup"),
                                 S("public|kq110_only_public")}));
}

// ---- 4. Names taken exactly -------------------------------------------------------------------

class ExactNames : public testing::TestWithParam<TestDbms>
{
};

// Names that LIKE would bend (an underscore, a percent sign, a backslash): each table is listed
// once with its own columns, as the server lists it.
TEST_P(ExactNames, TablesWithPatternCharactersKeepTheirOwnColumns)
{
    const std::string dbms = GetParam().name;
    Side side(dbms);
    ASSERT_TRUE(side.Open());
    struct Case
    {
        const char* table;
        const char* column;
    };
    const Case cases[] = {
        {"kq110_a_b", "c_under"},  {"kq110_axb", "c_x"},        {"kq110_p%q", "c_percent"},
        {"kq110_pzq", "c_z"},      {"kq110_back\\slash", "c_bs"}, {"kq110_back\\\\slash", "c_bs2"},
    };
    QStringList expected;
    for (const Case& c : cases) {
        ASSERT_TRUE(side.Table(S(c.table), side.Q(S(c.column)) + S(" INTEGER")))
            << c.table << ": " << side.error.toStdString();
        expected << S(c.table) + QLatin1Char(':') + S(c.column);
    }
    expected.sort();

    // The server's own catalog.
    QString query;
    if (dbms == "PostgreSQL")
        query = S("SELECT c.relname || ':' || a.attname FROM pg_class c JOIN pg_attribute a ON "
                  "a.attrelid = c.oid AND a.attnum > 0 WHERE c.relnamespace = "
                  "'public'::regnamespace AND left(c.relname, 6) = 'kq110_' ORDER BY 1");
    else if (dbms == "MariaDB")
        query = S("SELECT CONCAT(TABLE_NAME, ':', COLUMN_NAME) FROM information_schema.COLUMNS "
                  "WHERE TABLE_SCHEMA = DATABASE() AND LEFT(TABLE_NAME, 6) = 'kq110_' ORDER BY 1");
    else
        query = S("SELECT m.name || ':' || p.name FROM sqlite_master m, pragma_table_info(m.name) "
                  "p WHERE substr(m.name, 1, 6) = 'kq110_' ORDER BY 1");
    QStringList server = side.Client(query);
    // mariadb's batch mode writes a backslash doubled.
    if (dbms == "MariaDB")
        server.replaceInStrings(S("\\\\"), S("\\"));
    server.sort();
    ASSERT_EQ(server, expected);

    KQConditionNode root;
    ASSERT_EQ(KQLoadSchemaTree(&root, &side.conn, nullptr, nullptr, {}), 1);
    const KQConditionNode* parent = dbms == "PostgreSQL" ? Child(&root, S("public")) : &root;
    EXPECT_EQ(GroupPicture(Child(parent, S("Tables")), S("kq110_")), server) << DumpNodes(&root);

    // Each table's own column, with the driver's type facts for it.
    for (const Case& c : cases) {
        const KQColumnArray columns = side.Columns(S(c.table));
        EXPECT_EQ(ColumnNames(columns), QStringList{S(c.column)}) << c.table;
        if (columns.GetSize() == 1) {
            EXPECT_EQ(columns.GetAt(0)->m_sqlType, SQL_INTEGER) << c.table;
        }
        // The raw records a copy writes its columns from.
        KQColumnArray raw;
        ASSERT_EQ(KQGetOrigColumns(&side.conn, S(c.table), &raw), 1) << c.table;
        ASSERT_EQ(raw.GetOrigCount(), 1) << c.table;
        EXPECT_EQ(raw.GetOrigAt(0)->columnName, S(c.column)) << c.table;
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, ExactNames, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

// A PostgreSQL schema whose name holds a backslash: its tables have their columns.
TEST(CatalogReader, PostgreSqlSchemaWithBackslashHasItsColumns)
{
    OPEN_SIDE(side, "PostgreSQL");
    ASSERT_TRUE(side.Make(S("CREATE SCHEMA \"kq110_sch\\ema\""),
                          S("DROP SCHEMA IF EXISTS \"kq110_sch\\ema\" CASCADE")));
    ASSERT_TRUE(side.Run(S("CREATE TABLE \"kq110_sch\\ema\".t (y INTEGER, z INTEGER)")));
    ASSERT_EQ(side.Client(S("SELECT string_agg(column_name, ',' ORDER BY ordinal_position) FROM "
                            "information_schema.columns WHERE table_schema = 'kq110_sch\\ema'")),
              QStringList{S("y,z")});
    KQConditionNode group;
    ASSERT_EQ(KQLoadGroupNodes(&group, &side.conn, KQ_GROUP_TABLE, S("kq110_sch\\ema"), nullptr,
                               nullptr),
              1);
    EXPECT_EQ(GroupPicture(&group, QString()), QStringList{S("t:y,z")});
    side.conn.m_owner = S("kq110_sch\\ema");
    EXPECT_EQ(ColumnNames(side.Columns(S("t"))), QStringList({S("y"), S("z")}));
}

// MariaDB takes a database name for a LIKE pattern: a database whose name differs from this
// one's only where this one has "_" must not lend it its tables.
TEST(CatalogReader, MariaDbListsNoTableOfALookAlikeDatabase)
{
    OPEN_SIDE(side, "MariaDB");
    QString other = ServerDatabaseName(true);
    const qsizetype underscore = other.indexOf(QLatin1Char('_'));
    ASSERT_GE(underscore, 0);
    other[underscore] = QLatin1Char('x');
    ASSERT_TRUE(side.Make(QStringLiteral("CREATE DATABASE %1").arg(side.Q(other)),
                          QStringLiteral("DROP DATABASE IF EXISTS %1").arg(side.Q(other))))
        << side.error.toStdString();
    ASSERT_TRUE(side.Run(QStringLiteral("CREATE TABLE %1.kq110_elsewhere (e INTEGER)")
                             .arg(side.Q(other))));
    ASSERT_TRUE(side.Table(S("kq110_here"), S("h INTEGER")));
    ASSERT_EQ(side.Client(S("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                            "DATABASE() AND TABLE_NAME LIKE 'kq110%'")),
              QStringList{S("kq110_here")});

    std::vector<KQObjectNameRow> rows;
    ASSERT_EQ(KQFillObjectNameList(&rows, &side.conn, KQ_GROUP_TABLE, QString(), QString(), 2,
                                   nullptr, 0, nullptr),
              1);
    QStringList names;
    for (const KQObjectNameRow& row : rows)
        if (row.cells[1].startsWith(S("kq110")))
            names << row.cells[1];
    EXPECT_EQ(names, QStringList{S("kq110_here")});
}

// The procedures of this test that the tree lists for a schema, and the text the program reads
// of one of them.
QStringList ListedProcedures(KQConnection* connection, const QString& schema)
{
    KQConditionNode group;
    EXPECT_EQ(KQLoadGroupNodes(&group, connection, KQ_GROUP_PROCEDURES, schema, nullptr, nullptr),
              1);
    return Names(&group).filter(QRegularExpression(QStringLiteral("^kq110")));
}

QString ProcedureText(KQConnection* connection, const QString& name)
{
    KQProcedureItem item;
    QString error;
    EXPECT_EQ(KQGetProcedureProperties(connection, name, &item, &error), 1)
        << error.toStdString();
    return item.m_body;
}

// Stored procedures read by exact names: a MariaDB database whose name differs from this one's
// where this one has "_", or only in case, lends it neither its procedures nor their text (the
// server's information_schema compares names without regard to case); a PostgreSQL schema
// with upper case and a backslash in its name lists its procedure (not its function) and gives
// its text. Each list is the server's own.
TEST(CatalogReader, ProceduresOfTheExactSchemaOnly)
{
    struct Case
    {
        const char* dbms;
        const char* setup[4];   // run in order; %1 is the other schema or database, quoted
        const char* schema;     // the tree's schema and the connection's owner; "" for the own
        const char* client;     // the server's own list of the schema's procedures
        const char* listed;     // the names the tree shows, comma separated
        const char* textHolds;  // what the text of the first listed one holds
        const char* textLacks;  // and must not hold
        bool upperCase;         // MariaDB: the other database is this one's name in upper case
    };
    const Case cases[] = {
        {"MariaDB",
         {"CREATE PROCEDURE %1.kq110_elsewhere() SELECT 'there'",
          "CREATE PROCEDURE %1.kq110_both() SELECT 'there'",
          "CREATE PROCEDURE kq110_both() SELECT 'here'", nullptr},
         "",
         "SELECT ROUTINE_NAME FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() "
         "AND ROUTINE_TYPE = 'PROCEDURE' AND ROUTINE_NAME LIKE 'kq110%' ORDER BY 1",
         "kq110_both", "'here'", "'there'", false},
        {"MariaDB",
         {"CREATE PROCEDURE %1.kq110_elsewhere() SELECT 'there'",
          "CREATE PROCEDURE %1.kq110_both() SELECT 'there'",
          "CREATE PROCEDURE kq110_both() SELECT 'here'", nullptr},
         "",
         "SELECT ROUTINE_NAME FROM information_schema.ROUTINES WHERE BINARY ROUTINE_SCHEMA = "
         "DATABASE() AND ROUTINE_TYPE = 'PROCEDURE' AND ROUTINE_NAME LIKE 'kq110%' ORDER BY 1",
         "kq110_both", "'here'", "'there'", true},
        {"PostgreSQL",
         {"CREATE PROCEDURE %1.\"kq110_P\"() LANGUAGE sql AS $$ SELECT 'in schema' $$",
          "CREATE FUNCTION %1.kq110_f() RETURNS integer LANGUAGE sql AS $$ SELECT 1 $$",
          "CREATE PROCEDURE public.\"kq110_P\"() LANGUAGE sql AS $$ SELECT 'in public' $$",
          nullptr},
         "kq110_Sch\\ema",
         "SELECT p.proname FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE "
         "n.nspname = 'kq110_Sch\\ema' AND p.prokind = 'p' ORDER BY 1",
         "kq110_P", "'in schema'", "'in public'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dbms) + (c.upperCase ? " upper case" : ""));
        Side side(c.dbms);
        if (!TestDatabasesConfigured() || side.dsn.isEmpty())
            continue;
        ASSERT_TRUE(side.Open());
        QString other;
        if (c.dbms == std::string("MariaDB")) {
            other = ServerDatabaseName(true);
            const qsizetype underscore = other.indexOf(QLatin1Char('_'));
            ASSERT_GE(underscore, 0);
            if (c.upperCase)
                other = other.toUpper();
            else
                other[underscore] = QLatin1Char('x');
            ASSERT_NE(other, ServerDatabaseName(true));
            ASSERT_TRUE(side.Make(QStringLiteral("CREATE DATABASE %1").arg(side.Q(other)),
                                  QStringLiteral("DROP DATABASE IF EXISTS %1").arg(side.Q(other))))
                << side.error.toStdString();
            side.drops.push_back(S("DROP PROCEDURE IF EXISTS kq110_both"));
            side.conn.ExecDirect(side.drops.back());
        } else {
            other = S(c.schema);
            ASSERT_TRUE(side.Make(QStringLiteral("CREATE SCHEMA %1").arg(side.Q(other)),
                                  QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE")
                                      .arg(side.Q(other))));
            side.drops.push_back(S("DROP PROCEDURE IF EXISTS public.\"kq110_P\""));
            side.conn.ExecDirect(side.drops.back());
        }
        for (const char* sql : c.setup) {
            if (sql) {
                QString statement = QString::fromUtf8(sql);
                if (statement.contains(QLatin1String("%1")))
                    statement = statement.arg(side.Q(other));
                ASSERT_TRUE(side.Run(statement)) << sql << ": " << side.error.toStdString();
            }
        }
        const QStringList listed = QString::fromUtf8(c.listed).split(QLatin1Char(','));
        ASSERT_EQ(side.Client(S(c.client)), listed);

        side.conn.m_owner = S(c.schema);
        EXPECT_EQ(ListedProcedures(&side.conn, S(c.schema)), listed);
        const QString text = ProcedureText(&side.conn, listed.first());
        EXPECT_TRUE(text.contains(S(c.textHolds))) << text.toStdString();
        EXPECT_FALSE(text.contains(S(c.textLacks))) << text.toStdString();
    }
}

// ---- 5. Objects in their own groups -----------------------------------------------------------

TEST(CatalogReader, PostgreSqlMaterializedViewIsAView)
{
    OPEN_SIDE(side, "PostgreSQL");
    ASSERT_TRUE(side.Table(S("kq110_base"), S("a INTEGER")));
    ASSERT_TRUE(side.Make(S("CREATE MATERIALIZED VIEW kq110_mv AS SELECT a FROM kq110_base"),
                          S("DROP MATERIALIZED VIEW IF EXISTS kq110_mv")));
    ASSERT_EQ(side.Client(S("SELECT relkind FROM pg_class WHERE relname = 'kq110_mv'")),
              QStringList{S("m")});
    side.conn.m_owner = S("public");
    for (const auto& [group, kind, listed] :
         {std::tuple{KQ_GROUP_TABLE, S("TABLE"), false}, std::tuple{KQ_GROUP_VIEW, S("VIEW"), true}}) {
        std::vector<KQObjectNameRow> rows;
        ASSERT_EQ(KQFillObjectNameList(&rows, &side.conn, group, S("public"), QString(), 2,
                                       nullptr, 0, nullptr),
                  1);
        bool found = false;
        for (const KQObjectNameRow& row : rows)
            if (row.cells[1] == S("kq110_mv")) {
                found = true;
                EXPECT_EQ(row.cells[2], kind);
            }
        EXPECT_EQ(found, listed) << group.toStdString();
    }
}

TEST(CatalogReader, SqliteOwnTablesAreNotUserTables)
{
    OPEN_SIDE(side, "SQLite");
    ASSERT_TRUE(side.Table(S("kq110_auto"), S("id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT")));
    ASSERT_TRUE(side.Run(S("INSERT INTO kq110_auto (v) VALUES ('x')")));
    ASSERT_TRUE(side.Run(S("CREATE INDEX kq110_auto_v ON kq110_auto (v)")));
    ASSERT_TRUE(side.Run(S("ANALYZE")));
    const QStringList server = side.Client(
        S("SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('sqlite_sequence', "
          "'sqlite_stat1', 'kq110_auto') ORDER BY name"));
    ASSERT_EQ(server, QStringList({S("kq110_auto"), S("sqlite_sequence"), S("sqlite_stat1")}));
    KQNameSet names;
    ASSERT_EQ(KQLoadTableNames(&side.conn, &names, QString(), 1, nullptr, nullptr), 1);
    EXPECT_EQ(names.count(S("kq110_auto")), 1u);
    EXPECT_EQ(names.count(S("sqlite_sequence")), 0u);
    EXPECT_EQ(names.count(S("sqlite_stat1")), 0u);
}

// ---- 6. PostgreSQL columns that differ only in case ------------------------------------------

TEST(CatalogReader, PostgreSqlColumnsDifferingOnlyInCaseAreTwo)
{
    OPEN_SIDE(side, "PostgreSQL");
    ASSERT_TRUE(side.Table(S("kq110_both"), S("\"Name\" INTEGER, name TEXT")));
    ASSERT_TRUE(side.Table(S("kq110_upper"), S("\"Name\" INTEGER")));
    ASSERT_TRUE(side.Table(S("kq110_lower"), S("name INTEGER")));
    ASSERT_EQ(side.Client(S("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute "
                            "WHERE attrelid = 'kq110_both'::regclass AND attnum > 0")),
              QStringList{S("Name,name")});
    EXPECT_EQ(ColumnNames(side.Columns(S("kq110_both"))), QStringList({S("Name"), S("name")}));

    const KQComparisonOptions options; // the defaults: names compared without case
    ASSERT_EQ(options.nColCaseSensitive, 0);
    const KQColumnArray upper = side.Columns(S("kq110_upper"));
    const KQColumnArray lower = side.Columns(S("kq110_lower"));
    ASSERT_EQ(upper.GetSize(), 1);
    ASSERT_EQ(lower.GetSize(), 1);
    EXPECT_EQ(upper.GetAt(0)->IsEqual(lower.GetAt(0), 0, options), 0);
}

// ---- 3. Index facts ---------------------------------------------------------------------------

// "name:column:unique:sort:condition:kind:prefix:included" per index row of the table.
QStringList IndexPicture(const KQIndexArray& rows)
{
    QStringList out;
    for (const auto& r : rows)
        out << QStringList{r->m_indexName, r->m_columnName, r->m_unique, r->m_sortType,
                           r->m_condition, r->m_kind, r->m_prefixLength,
                           r->m_included ? S("INCLUDE") : QString()}
                   .join(QLatin1Char(':'));
    out.sort();
    return out;
}

TEST(CatalogReader, PostgreSqlIndexFacts)
{
    OPEN_SIDE(side, "PostgreSQL");
    side.conn.m_owner = S("public");
    ASSERT_TRUE(side.Table(S("kq110_ix"), S("v INTEGER, w INTEGER")));
    ASSERT_TRUE(side.Run(S("CREATE UNIQUE INDEX kq110_ix_inc ON kq110_ix (v) INCLUDE (w)")));
    ASSERT_TRUE(side.Run(S("CREATE INDEX kq110_ix_hash ON kq110_ix USING hash (w)")));
    ASSERT_TRUE(side.Run(S("CREATE INDEX kq110_ix_part ON kq110_ix (v DESC) WHERE v > 0")));
    const QStringList server = side.Client(
        S("SELECT indexdef FROM pg_indexes WHERE tablename = 'kq110_ix' ORDER BY indexname"));
    ASSERT_EQ(server.size(), 3);
    ASSERT_TRUE(server[0].contains(S("USING hash (w)")));
    ASSERT_TRUE(server[1].contains(S("(v) INCLUDE (w)")));
    ASSERT_TRUE(server[2].contains(S("(v DESC) WHERE (v > 0)")));

    // The Indexes tab.
    KQIndexArray rows;
    ASSERT_EQ(KQGetIndexProperties(&side.conn, S("kq110_ix"), &rows, 0), 1);
    EXPECT_EQ(IndexPicture(rows),
              QStringList({S("kq110_ix_hash:w:NO:ASC::HASH::"), S("kq110_ix_inc:v:YES:ASC::BTREE::"),
                           S("kq110_ix_inc:w:YES:::BTREE::INCLUDE"),
                           S("kq110_ix_part:v:NO:DESC:v > 0:BTREE::")}));

    // A copy keys the index on v alone and carries w.
    KQIndexArray declared;
    ASSERT_EQ(KQGetDeclaredIndexes(&side.conn, S("kq110_ix"), &declared), 1);
    for (const KQIndexDefinition& index : KQIndexDefinitions(declared))
        if (index.name == S("kq110_ix_inc")) {
            ASSERT_EQ(index.parts.size(), 1u);
            EXPECT_EQ(index.parts[0].column, S("v"));
            EXPECT_EQ(index.included, QStringList{S("w")});
        }

    // Against the same index with w a key column, the INCLUDE column differs.
    ASSERT_TRUE(side.Table(S("kq110_ix2"), S("v INTEGER, w INTEGER")));
    ASSERT_TRUE(side.Run(S("CREATE UNIQUE INDEX kq110_ix_inc2 ON kq110_ix2 (v, w)")));
    KQIndexArray other;
    ASSERT_EQ(KQGetIndexProperties(&side.conn, S("kq110_ix2"), &other, 0), 1);
    KQComparisonOptions options;
    options.IndexFlags.nName = 0;
    const KQIndexItem* carried = nullptr;
    const KQIndexItem* keyed = nullptr;
    for (const auto& r : rows)
        if (r->m_columnName == S("w") && r->m_indexName == S("kq110_ix_inc"))
            carried = r.get();
    for (const auto& r : other)
        if (r->m_columnName == S("w"))
            keyed = r.get();
    ASSERT_TRUE(carried && keyed);
    EXPECT_EQ(carried->IsEqual(keyed, options), 0);
}

TEST(CatalogReader, MariaDbIndexFacts)
{
    OPEN_SIDE(side, "MariaDB");
    ASSERT_TRUE(side.Table(S("kq110_parent"), S("id INTEGER PRIMARY KEY")));
    ASSERT_TRUE(side.Table(
        S("kq110_mx"),
        S("id INTEGER PRIMARY KEY, p INTEGER, c VARCHAR(40), t TEXT, FULLTEXT INDEX kq110_mx_ft "
          "(t), INDEX kq110_mx_p5 (c(5)), INDEX kq110_mx_pi (p), INDEX kq110_fk (c), "
          "CONSTRAINT kq110_fk FOREIGN KEY (p) REFERENCES kq110_parent (id)")))
        << side.error.toStdString();
    ASSERT_TRUE(side.Table(S("kq110_mx10"), S("c VARCHAR(40), INDEX kq110_mx_p5 (c(10))")));
    const QStringList server = side.Client(S(
        "SELECT CONCAT(INDEX_NAME, ':', COLUMN_NAME, ':', INDEX_TYPE, ':', IFNULL(SUB_PART, '')) "
        "FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
        "'kq110_mx' ORDER BY 1"));
    // The key uses the index on p; the index of the key's name is the user's, on c.
    ASSERT_TRUE(server.contains(S("kq110_fk:c:BTREE:"))) << server.join(S("\n")).toStdString();
    ASSERT_TRUE(server.contains(S("kq110_mx_ft:t:FULLTEXT:")));
    ASSERT_TRUE(server.contains(S("kq110_mx_p5:c:BTREE:5")));

    KQIndexArray declared;
    ASSERT_EQ(KQGetDeclaredIndexes(&side.conn, S("kq110_mx"), &declared), 1);
    const QStringList picture = IndexPicture(declared);
    EXPECT_TRUE(picture.contains(S("kq110_fk:c:NO:ASC::BTREE::"))) << picture.join(S("\n")).toStdString();
    EXPECT_TRUE(picture.contains(S("kq110_mx_ft:t:NO:::FULLTEXT::")));
    EXPECT_TRUE(picture.contains(S("kq110_mx_p5:c:NO:ASC::BTREE:5:")));

    KQIndexArray other;
    ASSERT_EQ(KQGetDeclaredIndexes(&side.conn, S("kq110_mx10"), &other), 1);
    const KQIndexItem* five = declared.FindByName(S("kq110_mx_p5"));
    ASSERT_TRUE(five && other.GetSize() == 1);
    EXPECT_EQ(five->IsEqual(other.GetAt(0), KQComparisonOptions()), 0);
}

TEST(CatalogReader, SqliteIndexFactsAndKeyOrder)
{
    OPEN_SIDE(side, "SQLite");
    ASSERT_TRUE(side.Table(S("kq110_sx"), S("a INTEGER, b INTEGER, PRIMARY KEY (b, a)")));
    ASSERT_TRUE(side.Run(S("CREATE INDEX kq110_sx_part ON kq110_sx (a DESC) WHERE a > 0")));
    const QStringList server =
        side.Client(S("SELECT sql FROM sqlite_master WHERE tbl_name = 'kq110_sx' AND sql IS NOT "
                      "NULL ORDER BY name"));
    ASSERT_EQ(server.size(), 2);
    ASSERT_TRUE(server[0].contains(S("PRIMARY KEY (b, a)")));
    ASSERT_TRUE(server[1].contains(S("(a DESC) WHERE a > 0")));

    KQPrimaryKeyArray key;
    ASSERT_EQ(KQGetPrimaryKeyProperties(&side.conn, S("kq110_sx"), &key), 1);
    QStringList columns;
    for (const auto& k : key)
        columns << k->m_keySeq + QLatin1Char(':') + k->m_columnName;
    EXPECT_EQ(columns, QStringList({S("1:b"), S("2:a")}));

    KQIndexArray rows;
    ASSERT_EQ(KQGetIndexProperties(&side.conn, S("kq110_sx"), &rows, 0), 1);
    EXPECT_TRUE(IndexPicture(rows).contains(S("kq110_sx_part:a:NO:DESC:a > 0:::")))
        << IndexPicture(rows).join(S("\n")).toStdString();
}

// ---- 2. Column attributes ---------------------------------------------------------------------

// The captions of the attributes in which the two columns differ.
QStringList DifferingAttributes(const KQColumnItem& left, const KQColumnItem& right)
{
    QStringList out;
    for (const KQColumnItem::AttributeRow& row : left.AttributeRows(right, KQComparisonOptions()))
        if (row.differs)
            out << row.caption;
    return out;
}

struct AttributeCase
{
    const char* dbms;
    const char* left;  // the column c's definition on the left table
    const char* right; // and on the right one
    const char* after; // a statement after both (%1 the left table), or null
    const char* differs; // the attribute caption that differs; null: the nullability
};

// Two tables that the server describes differently must compare different, naming the attribute.
TEST(CatalogReader, ColumnAttributesThatDifferAreShown)
{
    const AttributeCase cases[] = {
        {"MariaDB", "c TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP",
         "c TIMESTAMP NULL DEFAULT CURRENT_TIMESTAMP", nullptr, nullptr},
        {"MariaDB", "c ENUM('a','b','c')", "c ENUM('a','b')", nullptr, "Members"},
        {"MariaDB", "c SET('a','b','c')", "c SET('a','b')", nullptr, "Members"},
        {"MariaDB", "c VARCHAR(10) COLLATE utf8mb4_bin", "c VARCHAR(10) COLLATE utf8mb4_general_ci",
         nullptr, "Collation"},
        {"MariaDB", "c VARCHAR(10) CHARACTER SET latin1", "c VARCHAR(10) CHARACTER SET utf8mb4",
         nullptr, "Character Set"},
        {"MariaDB", "c INTEGER COMMENT 'why'", "c INTEGER", nullptr, "Comment"},
        {"MariaDB", "c INTEGER AS (1) VIRTUAL", "c INTEGER", nullptr, "Generated"},
        {"MariaDB", "c INTEGER AS (1) STORED", "c INTEGER AS (1) VIRTUAL", nullptr, "Generated"},
        {"MariaDB", "c TIMESTAMP NULL DEFAULT NULL ON UPDATE CURRENT_TIMESTAMP",
         "c TIMESTAMP NULL DEFAULT NULL", nullptr, "On Update"},
        {"MariaDB", "c INTEGER NOT NULL AUTO_INCREMENT PRIMARY KEY", "c INTEGER NOT NULL PRIMARY KEY",
         nullptr, "Identity"},
        {"MariaDB", "c DATETIME(0)", "c DATETIME(6)", nullptr, "Time Precision"},
        {"MariaDB", "c INTEGER CHECK (c > 0)", "c INTEGER", nullptr, "Check"},
        {"MariaDB", "c INTEGER, CONSTRAINT kq110_ck CHECK (c < 10)", "c INTEGER", nullptr, "Check"},
        {"PostgreSQL", "c INTEGER GENERATED ALWAYS AS IDENTITY", "c INTEGER NOT NULL", nullptr,
         "Identity"},
        {"PostgreSQL", "c INTEGER GENERATED ALWAYS AS (1) STORED", "c INTEGER", nullptr,
         "Generated"},
        {"PostgreSQL", "c TEXT COLLATE \"C\"", "c TEXT", nullptr, "Collation"},
        {"PostgreSQL", "c INTEGER", "c INTEGER", "COMMENT ON COLUMN %1.c IS 'why'", "Comment"},
        {"PostgreSQL", "c TIMESTAMP(0)", "c TIMESTAMP(6)", nullptr, "Time Precision"},
        {"PostgreSQL", "c INTEGER CHECK (c > 0)", "c INTEGER CHECK (c > 1)", nullptr, "Check"},
        {"SQLite", "c INTEGER GENERATED ALWAYS AS (1) VIRTUAL", "c INTEGER", nullptr, "Generated"},
        {"SQLite", "c TEXT COLLATE NOCASE", "c TEXT", nullptr, "Collation"},
        {"SQLite", "c TEXT COLLATE NOCASE", "c TEXT COLLATE RTRIM", nullptr, "Collation"},
        {"SQLite", "c INTEGER CHECK (c > 0)", "c INTEGER CHECK (c > 1)", nullptr, "Check"},
        {"SQLite", "c INTEGER, CONSTRAINT kq110_ck CHECK (c < 10)", "c INTEGER", nullptr,
         "Check"},
        {"SQLite", "c INTEGER PRIMARY KEY AUTOINCREMENT", "c INTEGER PRIMARY KEY", nullptr,
         "Identity"},
    };
    for (const AttributeCase& c : cases) {
        SCOPED_TRACE(std::string(c.dbms) + ": " + c.left + " / " + c.right);
        Side side(c.dbms);
        if (!TestDatabasesConfigured() || side.dsn.isEmpty())
            continue;
        ASSERT_TRUE(side.Open());
        side.conn.m_owner = c.dbms == std::string("PostgreSQL") ? S("public") : QString();
        // A plain column first: SQLite takes no table of generated columns alone.
        ASSERT_TRUE(side.Table(S("kq110_al"), S("k INTEGER, ") + S(c.left)))
            << side.error.toStdString();
        ASSERT_TRUE(side.Table(S("kq110_ar"), S("k INTEGER, ") + S(c.right)))
            << side.error.toStdString();
        if (c.after) {
            ASSERT_TRUE(side.Run(QString::fromUtf8(c.after).arg(S("kq110_al"))));
        }

        // The server describes the two tables differently.
        auto describe = [&](const QString& table) {
            QStringList rows;
            if (c.dbms == std::string("MariaDB"))
                rows = side.Client(QStringLiteral("SHOW CREATE TABLE %1").arg(table));
            else if (c.dbms == std::string("PostgreSQL"))
                rows = side.Client(QStringLiteral("\\d+ %1").arg(table)) +
                       side.Client(QStringLiteral("SELECT conname || ' ' || "
                                                  "pg_get_constraintdef(oid) FROM pg_constraint "
                                                  "WHERE conrelid = '%1'::regclass").arg(table));
            else
                rows = side.Client(
                    QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(table));
            return rows.join(QLatin1Char('\n')).replace(table, S("T"));
        };
        ASSERT_NE(describe(S("kq110_al")), describe(S("kq110_ar")));

        const KQColumnArray left = side.Columns(S("kq110_al"));
        const KQColumnArray right = side.Columns(S("kq110_ar"));
        ASSERT_EQ(left.GetSize(), 2);
        ASSERT_EQ(right.GetSize(), 2);
        EXPECT_EQ(left.GetAt(0)->IsEqual(right.GetAt(0), 0, KQComparisonOptions()), 1);
        EXPECT_EQ(left.GetAt(1)->IsEqual(right.GetAt(1), 0, KQComparisonOptions()), 0);
        const QStringList differing = DifferingAttributes(*left.GetAt(1), *right.GetAt(1));
        if (c.differs) {
            EXPECT_TRUE(differing.contains(S(c.differs))) << differing.join(S(", ")).toStdString();
        } else {
            EXPECT_NE(left.GetAt(1)->m_allowNulls, right.GetAt(1)->m_allowNulls);
        }
    }
}

// What a SQLite column's definition says beyond the pragmas, read from the table's CREATE text
// as SQLite reads it: quoted names, comments, texts and parentheses that hold the words do not
// lend them to a column; a table CHECK belongs to each column it names (one that names none to
// the first column); the clauses SQLite takes
// for the same (COLLATE nocase and NOCASE, COLLATE BINARY and none) read the same.
TEST(CatalogReader, SqliteColumnClausesFromTheTableText)
{
    struct Case
    {
        const char* name;
        const char* body;
        const char* column;
        const char* collation;
        const char* checks;
        const char* identity;
    };
    const Case cases[] = {
        {"collate in any case", "c TEXT COLLATE nocase", "c", "NOCASE", "", ""},
        {"binary is the default", "c TEXT COLLATE BINARY", "c", "", "", ""},
        {"quoted name with spaces", "\"my col\" TEXT COLLATE rtrim, d TEXT", "my col", "RTRIM",
         "", ""},
        {"bracketed name", "[b] TEXT COLLATE NOCASE CHECK (length(b) < 5)", "b", "NOCASE",
         "CHECK (length(b) < 5)", ""},
        {"words in a comment", "c TEXT /* COLLATE NOCASE CHECK (c) */ -- AUTOINCREMENT\n", "c",
         "", "", ""},
        {"words in a default text", "c TEXT DEFAULT 'COLLATE NOCASE CHECK (1)'", "c", "", "", ""},
        {"collate inside a default", "c TEXT DEFAULT ('x' COLLATE NOCASE)", "c", "", "", ""},
        {"nested parentheses", "c INTEGER CHECK ((c + 1) * 2 > (3))", "c",
         "", "CHECK ((c + 1) * 2 > (3))", ""},
        {"named column check", "c INTEGER CONSTRAINT kq110_ck CHECK (c <> 0)", "c", "",
         "CHECK (c <> 0)", ""},
        {"table check on two columns", "c INTEGER, d INTEGER, CHECK (c < d)", "d", "",
         "CHECK (c < d)", ""},
        {"table check names another column", "c INTEGER, d INTEGER, CHECK (c > 0)", "d", "",
         "", ""},
        {"table check with a text like the name", "c INTEGER, d TEXT, CHECK (c <> 'd')", "d", "",
         "", ""},
        {"own check first, then the table's", "c INTEGER CHECK (c > 0), CHECK (c < 9)", "c", "",
         "CHECK (c > 0) AND CHECK (c < 9)", ""},
        // A CHECK of no column is the table's: shown once, with the first column.
        {"table check of no column on the first", "c INTEGER, d INTEGER, CHECK (1 = 1)", "c", "",
         "CHECK (1 = 1)", ""},
        {"table check of no column not on the others", "c INTEGER, d INTEGER, CHECK (1 = 1)", "d",
         "", "", ""},
        {"autoincrement", "c INTEGER PRIMARY KEY AUTOINCREMENT", "c", "", "", "AUTOINCREMENT"},
        {"rowid key alone makes no identity", "c INTEGER PRIMARY KEY", "c", "", "", ""},
    };
    OPEN_SIDE(side, "SQLite");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(side.Table(S("kq110_cl"), S(c.body))) << side.error.toStdString();
        ASSERT_EQ(side.Client(S("SELECT count(*) FROM pragma_table_info('kq110_cl') WHERE name = "
                                "'") + S(c.column).replace(S("'"), S("''")) + S("'")),
                  QStringList{S("1")});
        const KQColumnArray columns = side.Columns(S("kq110_cl"));
        const KQColumnItem* found = nullptr;
        for (const auto& column : columns)
            if (column->m_columnName == S(c.column))
                found = column.get();
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->m_collation, S(c.collation));
        EXPECT_EQ(found->m_checks, S(c.checks));
        EXPECT_EQ(found->m_identity, S(c.identity));
        side.Run(S("DROP TABLE kq110_cl"));
        side.drops.pop_back();
    }
}

// What means the same in two DBMSs compares equal: a MariaDB AUTO_INCREMENT column, a
// PostgreSQL identity or serial column and a SQLite AUTOINCREMENT key, which make values where
// none is given.
TEST(CatalogReader, AttributesMeaningTheSameAcrossDbmsCompareEqual)
{
    OPEN_SIDE(maria, "MariaDB");
    OPEN_SIDE(pg, "PostgreSQL");
    pg.conn.m_owner = S("public");
    ASSERT_TRUE(maria.Table(S("kq110_ai"), S("c INTEGER NOT NULL AUTO_INCREMENT PRIMARY KEY")));
    const KQColumnArray left = maria.Columns(S("kq110_ai"));
    ASSERT_EQ(left.GetSize(), 1);
    for (const char* definition : {"c INTEGER GENERATED BY DEFAULT AS IDENTITY", "c SERIAL"}) {
        SCOPED_TRACE(definition);
        ASSERT_TRUE(pg.Table(S("kq110_ai"), S(definition)));
        const KQColumnArray right = pg.Columns(S("kq110_ai"));
        ASSERT_EQ(right.GetSize(), 1);
        EXPECT_FALSE(DifferingAttributes(*left.GetAt(0), *right.GetAt(0)).contains(S("Identity")));
    }
    Side lite("SQLite");
    if (lite.dsn.isEmpty())
        return;
    ASSERT_TRUE(lite.Open());
    ASSERT_TRUE(lite.Table(S("kq110_ai"), S("c INTEGER PRIMARY KEY AUTOINCREMENT")));
    const KQColumnArray sqlite = lite.Columns(S("kq110_ai"));
    ASSERT_EQ(sqlite.GetSize(), 1);
    EXPECT_FALSE(DifferingAttributes(*left.GetAt(0), *sqlite.GetAt(0)).contains(S("Identity")));
}

// A SQLite CHECK is kept as written: two that the server reads alike compare equal, with each
// other and with PostgreSQL's and MariaDB's printed forms (blanks, comments, letter case of
// keywords and names, outer parentheses, names quoted that need no quotes); a literal or an
// operator of another text is another check.
TEST(CatalogReader, ChecksCompareByMeaning)
{
    struct Case
    {
        const char* leftDbms;
        const char* left; // the definition of column c on the left table
        const char* rightDbms;
        const char* right;
        bool differs;
    };
    const Case cases[] = {
        {"SQLite", "c INTEGER CHECK (c>0)", "SQLite", "c INTEGER CHECK (c > 0)", false},
        {"SQLite", "c INTEGER CHECK (c > 0 and C < 9)", "SQLite",
         "c INTEGER CHECK (c > 0 AND c < 9)", false},
        {"SQLite", "c INTEGER CHECK ((c > 0))", "SQLite", "c INTEGER CHECK (c > 0)", false},
        {"SQLite", "c INTEGER CHECK (\"c\" > 0)", "SQLite", "c INTEGER CHECK ([c] > 0)", false},
        {"SQLite", "c INTEGER CHECK (c > /* at least */ 0)", "SQLite", "c INTEGER CHECK (c > 0)",
         false},
        {"SQLite", "c INTEGER CHECK (c > 0), CHECK (c < 9)", "SQLite",
         "c INTEGER CHECK (c < 9), CHECK (c > 0)", false},
        {"SQLite", "c TEXT CHECK (c <> 'a')", "SQLite", "c TEXT CHECK (c <> 'A')", true},
        {"SQLite", "c TEXT CHECK (c <> 'a b')", "SQLite", "c TEXT CHECK (c <> 'a  b')", true},
        {"SQLite", "c INTEGER CHECK (c > 0)", "SQLite", "c INTEGER CHECK (c > 0.0)", true},
        {"SQLite", "c INTEGER CHECK (c - -1 > 0)", "SQLite", "c INTEGER CHECK (c - 1 > 0)", true},
        {"SQLite", "c INTEGER CHECK (c>0)", "PostgreSQL", "c INTEGER CHECK (c > 0)", false},
        {"SQLite", "c INTEGER CHECK (\"c\" > 0 AND c IS NOT NULL)", "PostgreSQL",
         "c INTEGER CHECK (c > 0 AND c IS NOT NULL)", false},
        {"SQLite", "c VARCHAR(9) CHECK (c <> 'x')", "PostgreSQL", "c VARCHAR(9) CHECK (c <> 'x')",
         false},
        {"SQLite", "c INTEGER CHECK (c > 1)", "PostgreSQL", "c INTEGER CHECK (c > 0)", true},
        {"SQLite", "c INTEGER CHECK (c > 0)", "PostgreSQL", "c INTEGER", true},
        {"SQLite", "c INTEGER CHECK (c>0)", "MariaDB", "c INTEGER CHECK (c > 0)", false},
        {"SQLite", "c INTEGER CHECK (c > 0)", "MariaDB", "c INTEGER CHECK (c >= 0)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.leftDbms) + ": " + c.left + " / " + c.rightDbms + ": " +
                     c.right);
        Side left(c.leftDbms);
        Side right(c.rightDbms);
        if (!TestDatabasesConfigured() || left.dsn.isEmpty() || right.dsn.isEmpty())
            continue;
        ASSERT_TRUE(left.Open());
        ASSERT_TRUE(right.Open());
        for (Side* side : {&left, &right})
            side->conn.m_owner =
                side == &left
                    ? (c.leftDbms == std::string("PostgreSQL") ? S("public") : QString())
                    : (c.rightDbms == std::string("PostgreSQL") ? S("public") : QString());
        ASSERT_TRUE(left.Table(S("kq110_ckl"), S(c.left))) << left.error.toStdString();
        ASSERT_TRUE(right.Table(S("kq110_ckr"), S(c.right))) << right.error.toStdString();
        const KQColumnArray l = left.Columns(S("kq110_ckl"));
        const KQColumnArray r = right.Columns(S("kq110_ckr"));
        ASSERT_EQ(l.GetSize(), 1);
        ASSERT_EQ(r.GetSize(), 1);
        ASSERT_FALSE(l.GetAt(0)->m_checks.isEmpty());
        EXPECT_EQ(DifferingAttributes(*l.GetAt(0), *r.GetAt(0)).contains(S("Check")), c.differs)
            << l.GetAt(0)->m_checks.toStdString() << " / " << r.GetAt(0)->m_checks.toStdString();
        EXPECT_EQ(DifferingAttributes(*r.GetAt(0), *l.GetAt(0)).contains(S("Check")), c.differs);
    }
}

// A foreign key to a table of another schema is another key than one to the same-named table
// of the key's own schema.
TEST(CatalogReader, PostgreSqlForeignKeyReferencedSchemaCompared)
{
    OPEN_SIDE(side, "PostgreSQL");
    side.conn.m_owner = S("public");
    ASSERT_TRUE(side.Make(S("CREATE SCHEMA kq110_other"), S("DROP SCHEMA IF EXISTS kq110_other")));
    ASSERT_TRUE(side.Make(S("CREATE TABLE kq110_other.kq110_tp (id INTEGER PRIMARY KEY)"),
                          S("DROP TABLE IF EXISTS kq110_other.kq110_tp")));
    ASSERT_TRUE(side.Table(S("kq110_tp"), S("id INTEGER PRIMARY KEY")));
    ASSERT_TRUE(side.Table(S("kq110_fl"), S("f INTEGER CONSTRAINT kq110_fk REFERENCES "
                                            "kq110_other.kq110_tp (id)")));
    ASSERT_TRUE(side.Table(S("kq110_fr"), S("f INTEGER CONSTRAINT kq110_fk REFERENCES "
                                            "public.kq110_tp (id)")));
    ASSERT_EQ(side.Client(S("SELECT conrelid::regclass || '>' || confrelid::regclass FROM "
                            "pg_constraint WHERE conname = 'kq110_fk' ORDER BY 1")),
              QStringList({S("kq110_fl>kq110_other.kq110_tp"), S("kq110_fr>kq110_tp")}));
    KQForeignKeyArray left, right;
    ASSERT_EQ(KQGetForeignKeyProperties(&side.conn, S("kq110_fl"), &left), 1);
    ASSERT_EQ(KQGetForeignKeyProperties(&side.conn, S("kq110_fr"), &right), 1);
    ASSERT_EQ(left.GetSize(), 1);
    ASSERT_EQ(right.GetSize(), 1);
    KQComparisonOptions options;
    options.ForeignKeyFlags.nForeignTable = 0; // the keys' own tables differ by name
    EXPECT_EQ(left.GetAt(0)->IsEqual(right.GetAt(0), options), 0);
    EXPECT_EQ(left.GetAt(0)->ReferencedTableText(), S("kq110_other.kq110_tp"));
}

} // namespace
