// The object tree loaders against the real SQLite, PostgreSQL and MariaDB drivers: schema
// levels and the schema selection, the groups in order, tables and views with exactly their own
// fields, stored procedures without functions, virtual tables, progress and stop, the same tree
// staged and direct, and the custom schema wizard's list.

#include "../dbaccess/dbtestutil.h"
#include "../tree/tree_support.h"
#include "loading_support.h"

#include "core/documents/customschema.h"
#include "core/settings/settings.h"
#include "core/settings/sqltemplatestore.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/loading/loadprogress.h"
#include "dbaccess/loading/loadstop.h"
#include "dbaccess/loading/objecttree.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/texthelpers.h"

#include "support/recordingboxes.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

using namespace kqtest;
using namespace loadtest;

namespace {

const QString kTables = QStringLiteral("Tables");
const QString kViews = QStringLiteral("Views");
const QString kProcedures = QStringLiteral("Stored Procedures");
const QString kVirtualTables = QStringLiteral("Virtual Tables");

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

class LoadingTest : public testing::TestWithParam<TestDbms>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        dsn = QString::fromStdString(GetParam().leftDsn);
        ASSERT_EQ(conn.Open(dsn), 1) << boxes.texts.join(QLatin1Char('\n')).toStdString();
        conn.m_schemaSource = 2;
        root.SetVisitCallback(KQInsertNodeTreeItem);
    }
    void TearDown() override
    {
        for (auto it = drops.rbegin(); it != drops.rend(); ++it)
            Quiet(*it);
    }

    bool Is(const char* dbms) const { return GetParam().name == dbms; }
    QString Q(const QString& name) const { return DialectFor(GetParam().name).quote(name); }

    void Run(const QString& sql)
    {
        QString error;
        ASSERT_EQ(conn.ExecDirect(sql, &error), 1)
            << sql.toStdString() << ": " << error.toStdString();
    }
    void Quiet(const QString& sql)
    {
        if (!sql.isEmpty() && conn.IsOpen())
            conn.ExecDirect(sql);
    }
    // Creates an object (dropped again at the end, in reverse order).
    void Make(const QString& create, const QString& drop)
    {
        Quiet(drop);
        Run(create);
        drops.push_back(drop);
    }
    void Table(const QString& name, const QString& body)
    {
        Make(QStringLiteral("CREATE TABLE %1 (%2)").arg(Q(name), body),
             QStringLiteral("DROP TABLE IF EXISTS %1").arg(Q(name)));
    }
    void View(const QString& name, const QString& select)
    {
        Make(QStringLiteral("CREATE VIEW %1 AS %2").arg(Q(name), select),
             QStringLiteral("DROP VIEW IF EXISTS %1").arg(Q(name)));
    }
    // A procedure and a function (PostgreSQL and MariaDB).
    void Procedure(const QString& name)
    {
        if (Is("PostgreSQL"))
            Make(
                QStringLiteral("CREATE PROCEDURE %1() LANGUAGE SQL AS $$ SELECT 1 $$").arg(Q(name)),
                QStringLiteral("DROP PROCEDURE IF EXISTS %1").arg(Q(name)));
        else if (Is("MariaDB"))
            Make(QStringLiteral("CREATE PROCEDURE %1() BEGIN SELECT 1; END").arg(Q(name)),
                 QStringLiteral("DROP PROCEDURE IF EXISTS %1").arg(Q(name)));
    }
    void Function(const QString& name)
    {
        if (Is("PostgreSQL"))
            Make(QStringLiteral("CREATE FUNCTION %1() RETURNS INTEGER LANGUAGE SQL AS $$ SELECT 1 "
                                "$$")
                     .arg(Q(name)),
                 QStringLiteral("DROP FUNCTION IF EXISTS %1").arg(Q(name)));
        else if (Is("MariaDB"))
            Make(QStringLiteral("CREATE FUNCTION %1() RETURNS INTEGER RETURN 1").arg(Q(name)),
                 QStringLiteral("DROP FUNCTION IF EXISTS %1").arg(Q(name)));
    }
    // The two tables whose names match as patterns.
    void PatternTables()
    {
        Table(S("kq22_t_1"), S("a INTEGER, b INTEGER"));
        Table(S("kq22_t11"), S("x INTEGER, y INTEGER, z INTEGER, w INTEGER"));
    }

    // The group node of the staged tree (below the schema node on PostgreSQL).
    KQConditionNode* Group(const QString& name) const
    {
        const KQConditionNode* parent = Is("PostgreSQL") ? Child(&root, conn.m_owner) : &root;
        return Child(parent, name);
    }

    int LoadTree(KQConnectionLoadProgress* progress = nullptr, KQLoadStop* stop = nullptr,
                 const KQSchemaSelection& select = {})
    {
        return KQLoadSchemaTree(&root, &conn, progress, stop, select);
    }

    SettingsPlace place;
    RecordingBoxes boxes;
    QString dsn;
    KQConnection conn;
    KQConditionNode root;
    std::vector<QString> drops;
};

// ---- schemas and groups ---------------------------------------------------------------------

// The groups come in their order; PostgreSQL's owner makes one schema level. Stored procedures
// are listed without functions (psqlODBC reports PostgreSQL procedures as functions, so they are
// listed through the template); SQLite has none and so no group.
TEST_P(LoadingTest, GroupsInOrderAndProceduresWithoutFunctions)
{
    Table(S("kq22_g"), S("a INTEGER"));
    Procedure(S("kq22_p1"));
    Procedure(S("kq22_it's"));
    Function(S("kq22_f1"));

    RecordingConnectionLoadProgress progress;
    ASSERT_EQ(LoadTree(&progress), 1);
    EXPECT_EQ(progress.finished, 1);

    if (Is("PostgreSQL")) {
        EXPECT_EQ(Names(&root), QStringList{S("public")});
        EXPECT_EQ(root.GetChild(0)->m_second, KQ_IMG_SCHEMA);
        EXPECT_EQ(root.GetChild(0)->m_third, kq::TVI_SORT);
    }
    const KQConditionNode* parent = Is("PostgreSQL") ? Child(&root, S("public")) : &root;
    ASSERT_NE(parent, nullptr);
    const QStringList expected = Is("SQLite")
                                     ? QStringList{kTables, kViews, kVirtualTables}
                                     : QStringList{kTables, kViews, kProcedures, kVirtualTables};
    EXPECT_EQ(Names(parent), expected);
    for (const auto& g : parent->GetChildren()) {
        EXPECT_EQ(g->m_second, g->m_name == kProcedures ? KQ_IMG_PROCEDURES : KQ_IMG_GROUP);
        EXPECT_EQ(g->m_fourth, KQ_TREE_DATA_OFFSET);
        EXPECT_EQ(g->m_third, kq::TVI_LAST);
    }
    if (!Is("SQLite")) {
        const QStringList procedures = Names(Child(parent, kProcedures));
        EXPECT_TRUE(procedures.contains(S("kq22_p1"))) << procedures.join(',').toStdString();
        EXPECT_FALSE(procedures.contains(S("kq22_f1"))) << procedures.join(',').toStdString();
        EXPECT_TRUE(procedures.contains(S("kq22_it's"))) << procedures.join(',').toStdString();
        const KQConditionNode* p1 = Child(Child(parent, kProcedures), S("kq22_p1"));
        ASSERT_NE(p1, nullptr);
        EXPECT_EQ(p1->m_second, KQ_IMG_PROCEDURE);
        EXPECT_EQ(p1->m_fourth, KQ_TREE_DATA_OFFSET);
        EXPECT_EQ(p1->m_third, kq::TVI_SORT);
    }
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
}

// Without a stored procedure-list template (the user emptied it) the schema still shows its
// procedures, and no function. psqlODBC's
// SQLProcedures reports PostgreSQL procedures as functions, so PostgreSQL is listed with the
// program's own query; MariaDB's driver tells them apart.
TEST_P(LoadingTest, ProceduresWithoutAStoredTemplate)
{
    if (Is("SQLite"))
        GTEST_SKIP() << "SQLite has no stored procedures";
    Procedure(S("kq22_p1"));
    Function(S("kq22_f1"));
    {
        KQSqlTemplateStore store;
        store.Current().Reset();
        store.Current().dbType = conn.m_dbType;
        store.Current().objectType = S("SP_NAMES");
        store.Current().sql.clear();
        ASSERT_EQ(store.Insert(true), 1) << store.GetErrorText().toStdString();
    }
    ASSERT_TRUE(KQGetSqlTemplate(conn.m_dbType, S("SP_NAMES"), conn.m_catalog, conn.m_owner,
                                 QString())
                    .isEmpty());
    ASSERT_EQ(LoadTree(), 1);
    const KQConditionNode* group = Group(kProcedures);
    ASSERT_NE(group, nullptr) << "no Stored Procedures group";
    const QStringList procedures = Names(group);
    EXPECT_TRUE(procedures.contains(S("kq22_p1"))) << procedures.join(',').toStdString();
    EXPECT_FALSE(procedures.contains(S("kq22_f1"))) << procedures.join(',').toStdString();
}

// UsegeFlags bit 0 lists every schema of the catalog. PostgreSQL: the selection gets public and
// s2, and a schema left unchecked is not built; a cancelled selection builds nothing. SQLite and
// MariaDB report no schemas: no selection and no schema level.
TEST_P(LoadingTest, AllSchemasAndTheSelection)
{
    if (Is("PostgreSQL")) {
        Make(S("CREATE SCHEMA s2"), S("DROP SCHEMA IF EXISTS s2 CASCADE"));
        Run(S("CREATE TABLE s2.kq22_in_s2 (a INTEGER)"));
    }
    Table(S("kq22_in_public"), S("a INTEGER"));
    conn.m_usageFlags = 1;

    QStringList offered;
    int asked = 0;
    const KQSchemaSelection keepAllButS2 = [&](const QStringList& schemas) {
        ++asked;
        offered = schemas;
        QStringList kept = schemas;
        kept.removeAll(S("s2"));
        return std::optional<QStringList>(kept);
    };
    RecordingConnectionLoadProgress progress;
    ASSERT_EQ(LoadTree(&progress, nullptr, keepAllButS2), 1);
    if (!Is("PostgreSQL")) {
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(Child(Child(&root, kTables), S("kq22_in_public")));
        return;
    }
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(offered.contains(S("public"))) << offered.join(',').toStdString();
    EXPECT_TRUE(offered.contains(S("s2"))) << offered.join(',').toStdString();
    QStringList sorted = offered;
    sorted.sort();
    EXPECT_EQ(offered, sorted);
    EXPECT_TRUE(Child(&root, S("public")));
    EXPECT_FALSE(Child(&root, S("s2")));
    EXPECT_TRUE(Child(Child(Child(&root, S("public")), kTables), S("kq22_in_public")));
    // One status text per schema built.
    EXPECT_EQ(progress.CallsStartingWith(S("CommonConnectionInfo")).size(),
              static_cast<std::size_t>(root.GetChildCount()));
    EXPECT_EQ(progress.CallsStartingWith(S("CommonConnectionInfo")).front(),
              S("CommonConnectionInfo Loading the information about schema ") +
                  root.GetChild(0)->m_name);

    // Keeping only s2 builds s2 with its table.
    KQConditionNode onlyS2;
    ASSERT_EQ(KQLoadSchemaTree(&onlyS2, &conn, nullptr, nullptr,
                               [](const QStringList&) {
                                   return std::optional<QStringList>(QStringList{S("s2")});
                               }),
              1);
    EXPECT_EQ(Names(&onlyS2), QStringList{S("s2")});
    EXPECT_TRUE(Child(Child(Child(&onlyS2, S("s2")), kTables), S("kq22_in_s2")));

    KQConditionNode cancelled;
    RecordingConnectionLoadProgress cancelProgress;
    EXPECT_EQ(KQLoadSchemaTree(&cancelled, &conn, &cancelProgress, nullptr,
                               [](const QStringList&) { return std::optional<QStringList>(); }),
              0);
    EXPECT_EQ(cancelled.GetChildCount(), 0);
    EXPECT_EQ(cancelProgress.finished, 0);
}

// A custom schema file limits the tree to its schemas, tables and views: two schemas on
// PostgreSQL; on SQLite and MariaDB, which have none, the file's one schema has the empty name
// and the groups stand below the data source. A file that cannot be read ends the load with 0
// instead of an empty tree.
TEST_P(LoadingTest, CustomSchemaFile)
{
    const bool schemas = Is("PostgreSQL");
    const QString schemaA = schemas ? S("kq22_cs_a") : QString(QLatin1String(""));
    const QString schemaB = S("kq22_cs_b");
    if (schemas) {
        for (const QString& s : {schemaA, schemaB})
            Make(QStringLiteral("CREATE SCHEMA %1").arg(s),
                 QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(s));
        Run(S("CREATE TABLE kq22_cs_a.kq22_ta (a INTEGER, b INTEGER)"));
        Run(S("CREATE TABLE kq22_cs_a.kq22_unlisted (a INTEGER)"));
        Run(S("CREATE VIEW kq22_cs_a.kq22_va AS SELECT a FROM kq22_cs_a.kq22_ta"));
        Run(S("CREATE TABLE kq22_cs_b.kq22_tb (c INTEGER)"));
    } else {
        Table(S("kq22_ta"), S("a INTEGER, b INTEGER"));
        Table(S("kq22_unlisted"), S("a INTEGER"));
        View(S("kq22_va"), S("SELECT a FROM ") + Q(S("kq22_ta")));
    }
    KQCustomSchema document;
    document.AddTable(schemaA, S("kq22_ta"));
    document.AddView(schemaA, S("kq22_va"));
    if (schemas)
        document.AddTable(schemaB, S("kq22_tb"));
    const QString path = place.Folder() + S("/custom.xml");
    ASSERT_EQ(document.SaveToFile(path), 1);
    conn.m_schemaSource = 1;
    conn.m_customSchemaFile = path;

    ASSERT_EQ(LoadTree(), 1) << boxes.texts.join('\n').toStdString();
    const KQConditionNode* a = &root;
    if (schemas) {
        EXPECT_EQ(Names(&root), (QStringList{schemaA, schemaB}));
        a = Child(&root, schemaA);
        EXPECT_EQ(Names(Child(Child(&root, schemaB), kTables)), QStringList{S("kq22_tb")});
    }
    EXPECT_EQ(Names(Child(a, kTables)), QStringList{S("kq22_ta")});
    EXPECT_EQ(Fields(Child(Child(a, kTables), S("kq22_ta"))),
              (QStringList{S("a:9:1"), S("b:9:2")}));
    EXPECT_EQ(Names(Child(a, kViews)), QStringList{S("kq22_va")});

    QFile corrupt(place.Folder() + S("/corrupt.xml"));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    corrupt.write("<vschema><schema name=\"x\"><tables><table>t</tab");
    corrupt.close();
    conn.m_customSchemaFile = corrupt.fileName();
    KQConditionNode second;
    RecordingConnectionLoadProgress progress;
    EXPECT_EQ(KQLoadSchemaTree(&second, &conn, &progress, nullptr, {}), 0);
    EXPECT_EQ(second.GetChildCount(), 0);
    EXPECT_EQ(progress.finished, 0);
}

// ---- objects and fields ---------------------------------------------------------------------

// t_1 matches t11 as a name pattern: every way of loading gives t_1 exactly its own fields, in
// catalog order with ordinals 1, 2, ...; views go to the Views group; a name with brackets
// stays whole.
TEST_P(LoadingTest, ObjectsHaveExactlyTheirOwnFields)
{
    PatternTables();
    View(S("kq22_v"), S("SELECT b, a FROM ") + Q(S("kq22_t_1")));
    Table(S("kq22_a[1]"), S("x INTEGER"));
    const QStringList own{S("a:9:1"), S("b:9:2")};

    // Staged.
    ASSERT_EQ(LoadTree(), 1);
    KQConditionNode* tables = Group(kTables);
    const KQConditionNode* t1 = Child(tables, S("kq22_t_1"));
    ASSERT_NE(t1, nullptr);
    EXPECT_EQ(Fields(t1), own);
    EXPECT_EQ(t1->m_second, KQ_IMG_TABLE);
    EXPECT_EQ(t1->m_fourth, 1 + KQ_TREE_DATA_OFFSET);
    EXPECT_EQ(t1->m_third, kq::TVI_SORT);
    EXPECT_EQ(t1->GetChild(0)->m_third, kq::TVI_LAST);
    EXPECT_EQ(Fields(Child(tables, S("kq22_t11"))).size(), 4);
    EXPECT_EQ(Fields(Child(tables, S("kq22_a[1]"))), QStringList{S("x:9:1")});
    EXPECT_EQ(Child(tables, S("kq22_v")), nullptr);
    const KQConditionNode* view = Child(Group(kViews), S("kq22_v"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->m_second, KQ_IMG_VIEW);
    EXPECT_EQ(Fields(view), (QStringList{S("b:9:1"), S("a:9:2")}));

    // One column query for the schema (the rule of the other DBMSs), on these drivers too.
    const KQNameSet names{S("kq22_t_1"), S("kq22_t11")};
    KQConditionNode all;
    ASSERT_EQ(KQLoadAllFieldNodes(&conn, &names, conn.m_owner, &all, 1, nullptr, nullptr), 1);
    QStringList allNames = Names(&all);
    allNames.sort();
    EXPECT_EQ(allNames, (QStringList{S("kq22_t11"), S("kq22_t_1")}));
    EXPECT_EQ(Fields(Child(&all, S("kq22_t_1"))), own);

    // Direct, into a tree, with the progress in the status panes of the active side.
    treetest::Connection c;
    RecordingPanes panes;
    ASSERT_EQ(KQLoadGroupTreeItems(&c.tree, c.tables, &conn, KQ_GROUP_TABLE, conn.m_owner), 1);
    ASSERT_GE(panes.calls.size(), 5);
    EXPECT_EQ(panes.calls.mid(0, 2), (QStringList{S("text 2 Connecting ..."), S("icon 3 7")}));
    EXPECT_TRUE(panes.calls.contains(S("text 3 kq22_t_1"))) << panes.calls.join('|').toStdString();
    EXPECT_EQ(panes.calls.mid(panes.calls.size() - 3),
              (QStringList{S("text 3 "), S("icon 3 3"), S("text 2 ") + conn.m_databaseName}));
    KQTreeItem* item = KQTreeFindChildByText(&c.tree, c.tables, S("kq22_t_1"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(treetest::Fields(c.tree, item), "a:9 b:9");
    EXPECT_EQ(c.tree.GetItemData(c.tree.GetChildItem(item)), 1);
    EXPECT_NE(KQTreeFindChildByText(&c.tree, c.tables, S("kq22_a[1]")), nullptr);
    KQTreeItem* all1 = c.tree.InsertItem(S("x"), c.dsn);
    ASSERT_EQ(KQLoadAllFieldTreeItems(&conn, &names, conn.m_owner, &c.tree, all1, 1), 1);
    EXPECT_EQ(treetest::Fields(c.tree, KQTreeFindChildByText(&c.tree, all1, S("kq22_t_1"))),
              "a:9 b:9");

    // The fields of one object item, which had others before.
    c.tree.InsertItem(S("stale"), item);
    ASSERT_EQ(KQLoadTableFieldItems(&conn, &c.tree, item), 1);
    EXPECT_EQ(treetest::Fields(c.tree, item), "a:9 b:9");
    EXPECT_EQ(c.tree.GetItemData(c.tree.GetChildItem(item)), 1);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
}

// A table without columns (PostgreSQL allows one) is not shown.
TEST_P(LoadingTest, TableWithoutColumnsIsNotShown)
{
    if (!Is("PostgreSQL"))
        GTEST_SKIP() << "only PostgreSQL makes a table without columns";
    Make(S("CREATE TABLE kq22_e ()"), S("DROP TABLE IF EXISTS kq22_e"));
    Table(S("kq22_full"), S("a INTEGER"));
    ASSERT_EQ(LoadTree(), 1);
    EXPECT_EQ(Child(Group(kTables), S("kq22_e")), nullptr);
    EXPECT_NE(Child(Group(kTables), S("kq22_full")), nullptr);
}

// MariaDB's catalog is the data source's database: a table of the same name with other columns
// and a table only in the right database never show under the left data source.
TEST_P(LoadingTest, OtherDatabaseStaysOut)
{
    if (!Is("MariaDB"))
        GTEST_SKIP() << "the catalog scope is MariaDB's";
    PatternTables();
    KQConnection right;
    ASSERT_EQ(right.Open(QString::fromStdString(GetParam().rightDsn)), 1);
    for (const char* sql : {"DROP TABLE IF EXISTS kq22_t_1", "DROP TABLE IF EXISTS kq22_only_right",
                            "CREATE TABLE kq22_t_1 (r1 INTEGER, r2 INTEGER, r3 INTEGER)",
                            "CREATE TABLE kq22_only_right (r INTEGER)"})
        ASSERT_EQ(right.ExecDirect(S(sql)), 1) << sql;
    ASSERT_EQ(LoadTree(), 1);
    right.ExecDirect(S("DROP TABLE kq22_t_1"));
    right.ExecDirect(S("DROP TABLE kq22_only_right"));
    EXPECT_EQ(Fields(Child(Group(kTables), S("kq22_t_1"))), (QStringList{S("a:9:1"), S("b:9:2")}));
    EXPECT_EQ(Child(Group(kTables), S("kq22_only_right")), nullptr);
}

// MariaDB's catalog holds k_Tw and k_tw, cafe and café as one name to its collation: each table
// is still one node with exactly its own fields, staged, direct and from the schema's columns.
TEST_P(LoadingTest, NamesAlikeToTheCollationAreTablesOfTheirOwn)
{
    if (!Is("MariaDB"))
        GTEST_SKIP() << "only MariaDB's catalog matches names by its collation";
    Table(S("kq125_Tw"), S("a INTEGER, b INTEGER"));
    Table(S("kq125_tw"), S("b VARCHAR(5), c INTEGER, d INTEGER"));
    Table(S("kq125_café"), S("e INTEGER, f INTEGER"));
    Table(S("kq125_cafe"), S("g INTEGER"));
    const std::vector<std::pair<QString, QStringList>> expected = {
        {S("kq125_Tw"), {S("a"), S("b")}},
        {S("kq125_tw"), {S("b"), S("c"), S("d")}},
        {S("kq125_café"), {S("e"), S("f")}},
        {S("kq125_cafe"), {S("g")}}};
    const auto names = [](const QStringList& fields) {
        QStringList out;
        for (const QString& f : fields)
            out << f.section(QLatin1Char(':'), 0, 0);
        return out;
    };

    ASSERT_EQ(LoadTree(), 1);
    const KQConditionNode* tables = Group(kTables);
    for (const auto& [table, fields] : expected) {
        EXPECT_EQ(Names(tables).count(table), 1) << table.toStdString();
        EXPECT_EQ(names(Fields(Child(tables, table))), fields) << table.toStdString();
    }

    KQNameSet all;
    for (const auto& [table, fields] : expected)
        all.insert(table);
    KQConditionNode read;
    ASSERT_EQ(KQLoadAllFieldNodes(&conn, &all, conn.m_owner, &read, 1, nullptr, nullptr), 1);
    EXPECT_EQ(Names(&read).size(), 4) << Names(&read).join(' ').toStdString();
    for (const auto& [table, fields] : expected)
        EXPECT_EQ(names(Fields(Child(&read, table))), fields) << table.toStdString();

    treetest::Connection c;
    ASSERT_EQ(KQLoadGroupTreeItems(&c.tree, c.tables, &conn, KQ_GROUP_TABLE, conn.m_owner), 1);
    for (const auto& [table, fields] : expected) {
        KQTreeItem* item = KQTreeFindChildByText(&c.tree, c.tables, table);
        ASSERT_NE(item, nullptr) << table.toStdString();
        EXPECT_EQ(QString::fromStdString(treetest::Fields(c.tree, item)).split(QLatin1Char(' ')),
                  [&] {
                      QStringList out;
                      for (const QString& f : fields)
                          out << f + S(":9");
                      return out;
                  }())
            << table.toStdString();
    }
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
}

// Another connection makes and drops tables while the tree loads and a table's columns are
// read: each load lists the table that stays (never an empty group answered as loaded), or
// fails with its message; each read of the columns gives them all.
TEST_P(LoadingTest, CatalogReadsUnderAnotherSessionsDdl)
{
    if (!Is("SQLite"))
        GTEST_SKIP() << "SQLite's statements fail when another connection changes the schema";
    Table(S("kq125_stays"), S("a INTEGER, b INTEGER"));
    std::atomic<bool> done{false};
    std::thread churn([&] {
        KQConnection other;
        if (other.Open(dsn) != 1)
            return;
        for (int i = 0; !done; ++i) {
            const QString name = QStringLiteral("kq125_churn_%1").arg(i % 7);
            other.ExecDirect(QStringLiteral("CREATE TABLE %1 (x INTEGER)").arg(name));
            other.ExecDirect(QStringLiteral("DROP TABLE %1").arg(name));
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int loads = 0, failed = 0;
    while (std::chrono::steady_clock::now() < end) {
        KQConditionNode tree;
        boxes.texts.clear();
        const int loaded = KQLoadSchemaTree(&tree, &conn, nullptr, nullptr, {});
        ++loads;
        if (loaded == 1) {
            EXPECT_EQ(Fields(Child(Child(&tree, kTables), S("kq125_stays"))),
                      (QStringList{S("a:9:1"), S("b:9:2")}));
        } else {
            ++failed;
            EXPECT_FALSE(boxes.texts.isEmpty()) << "a load failed without a word";
        }
        KQColumnArray columns;
        EXPECT_EQ(KQGetColumnProperties(&conn, S("kq125_stays"), &columns), 1);
        EXPECT_EQ(columns.GetSize(), 2);
        if (HasFailure())
            break;
    }
    done = true;
    churn.join();
    EXPECT_GT(loads, 0);
    EXPECT_LT(failed, loads) << "no load came through";
}

// A table loaded below a schema item refreshes its fields from that schema, not the owner's.
TEST_P(LoadingTest, FieldsOfAnObjectComeFromItsSchema)
{
    if (!Is("PostgreSQL"))
        GTEST_SKIP() << "only PostgreSQL has schemas here";
    Make(S("CREATE SCHEMA kq22_other"), S("DROP SCHEMA IF EXISTS kq22_other CASCADE"));
    Run(S("CREATE TABLE kq22_other.kq22_same (o1 INTEGER, o2 INTEGER)"));
    Table(S("kq22_same"), S("p INTEGER"));
    treetest::Connection c;
    KQTreeItem* schema = KQTreeInsertItem(&c.tree, S("kq22_other"), KQ_TREE_DATA_OFFSET,
                                          KQ_IMG_SCHEMA, KQ_IMG_SCHEMA, c.dsn, kq::TVI_SORT);
    KQTreeItem* group = treetest::Add(c.tree, schema, kTables, KQ_IMG_GROUP);
    KQTreeItem* other = treetest::Add(c.tree, group, S("kq22_same"), KQ_IMG_TABLE, 1);
    KQTreeItem* own = treetest::Add(c.tree, c.tables, S("kq22_same"), KQ_IMG_TABLE, 1);
    ASSERT_EQ(KQLoadTableFieldItems(&conn, &c.tree, other), 1);
    ASSERT_EQ(KQLoadTableFieldItems(&conn, &c.tree, own), 1);
    EXPECT_EQ(treetest::Fields(c.tree, other), "o1:9 o2:9");
    EXPECT_EQ(treetest::Fields(c.tree, own), "p:9");
}

// ---- virtual tables -------------------------------------------------------------------------

TEST_P(LoadingTest, VirtualTables)
{
    const QString section = S("CUSTOMTABLE_") + dsn;
    struct Case
    {
        const char* name;
        const char* statement;
        QStringList fields; // empty: no node
    };
    const Case cases[] = {
        {"kq22_vx", "SELECT A AS X, B FROM T", {S("X:9:1")}},
        {"kq22_empty", "", {}},
        {"v_1", "SELECT a AS p, b AS q FROM t", {S("p:9:1"), S("q:9:2")}},
        {"v11", "SELECT c AS r FROM u", {S("r:9:1")}},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(KQSetConSettingString(section, S(c.name), S(c.statement)));

    KQConditionNode group;
    ASSERT_EQ(KQLoadGroupNodes(&group, &conn, KQ_GROUP_VIRTUAL_TABLES, dsn, nullptr, nullptr), 1);
    for (const Case& c : cases) {
        const KQConditionNode* node = Child(&group, S(c.name));
        if (c.fields.isEmpty()) {
            EXPECT_EQ(node, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(node, nullptr) << c.name;
        EXPECT_EQ(node->m_second, KQ_IMG_VIRTUALTABLE);
        EXPECT_EQ(node->m_fourth, KQ_TREE_DATA_OFFSET);
        EXPECT_EQ(node->m_third, kq::TVI_SORT);
        EXPECT_EQ(Fields(node), c.fields) << c.name;
    }

    // The direct load shows the placeholder.
    treetest::Connection c;
    ASSERT_EQ(KQLoadGroupTreeItems(&c.tree, c.virtualTables, &conn, KQ_GROUP_VIRTUAL_TABLES, dsn),
              1);
    EXPECT_EQ(treetest::Dump(c.tree, c.virtualTables), "Quemba_Table 15/15 0\n");
}

// ---- progress and stop ----------------------------------------------------------------------

TEST_P(LoadingTest, ProgressCountsAndStop)
{
    for (int i = 0; i < 12; ++i)
        Table(QStringLiteral("kq22_s%1").arg(i, 2, 10, QLatin1Char('0')), S("a INTEGER"));
    View(S("kq22_sv"), S("SELECT a FROM ") + Q(S("kq22_s00")));

    RecordingConnectionLoadProgress progress;
    ASSERT_EQ(LoadTree(&progress), 1);
    KQNameSet tableNames, viewNames;
    ASSERT_EQ(KQLoadTableNames(&conn, &tableNames, conn.m_owner, 1, nullptr, nullptr), 1);
    ASSERT_EQ(KQLoadTableNames(&conn, &viewNames, conn.m_owner, 0, nullptr, nullptr), 1);
    EXPECT_EQ(progress.CallsStartingWith(S("SetTablesCount")),
              std::vector<QString>{QStringLiteral("SetTablesCount %1").arg(tableNames.size())});
    EXPECT_EQ(progress.CallsStartingWith(S("SetViewsCount")),
              std::vector<QString>{QStringLiteral("SetViewsCount %1").arg(viewNames.size())});
    const KQConditionNode* procedures = Group(kProcedures);
    const int objects = Group(kTables)->GetChildCount() + Group(kViews)->GetChildCount() +
                        (procedures ? procedures->GetChildCount() : 0);
    EXPECT_EQ(progress.steps, objects);
    EXPECT_EQ(progress.CallsStartingWith(S("CommonConnectionInfo")).size(),
              Is("PostgreSQL") ? 1u : 0u);
    EXPECT_EQ(progress.calls.back(), S("Finished"));

    // A stop at the 10th object: 0, no Finished(), nothing loaded after the next object.
    KQConditionNode stopped;
    KQLoadStop stop;
    RecordingConnectionLoadProgress stopping;
    stopping.onCall = [&](const QString& line) {
        if (line == QLatin1String("StepConProgress") && stopping.steps == 10)
            stop.request();
    };
    EXPECT_EQ(KQLoadSchemaTree(&stopped, &conn, &stopping, &stop, {}), 0);
    EXPECT_EQ(stopping.finished, 0);
    EXPECT_GE(stopping.steps, 10);
    EXPECT_LE(stopping.steps, 11);
}

// A request while a statement is inside a long driver call cancels it after a while where the
// driver survives that (psqlODBC); elsewhere it returns at once and the call runs on.
TEST_P(LoadingTest, StopCancelsALongCallWhereTheDriverAllows)
{
    if (Is("SQLite"))
        GTEST_SKIP() << "no slow statement to run";
    odbc::Statement statement(*conn.Database());
    ASSERT_TRUE(statement.ok());
    KQLoadStop stop;
    const QString sql = Is("PostgreSQL") ? S("SELECT pg_sleep(3)") : S("SELECT SLEEP(1)");
    std::atomic<SQLRETURN> rc{SQL_SUCCESS};
    KQConnection watcher;
    ASSERT_EQ(watcher.Open(dsn), 1);
    std::thread worker([&] {
        KQLoadCallScope scope(&stop, &statement);
        rc = statement.execDirect(sql);
    });
    // The statement is inside its driver call once the server runs it: a fixed pause can be too
    // short on a loaded machine.
    const QString running =
        Is("PostgreSQL")
            ? S("SELECT COUNT(*) FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND "
                "datname = current_database() AND state = 'active' AND query LIKE "
                "'%pg\\_sleep(3)%'")
            : S("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID <> "
                "CONNECTION_ID() AND DB = DATABASE() AND INFO LIKE '%SLEEP(1)%'");
    bool seen = false;
    for (int i = 0; i < 1000 && !seen; ++i) {
        odbc::Statement st(*watcher.Database());
        std::optional<QString> n;
        seen = odbc::Succeeded(KQQueryFirstText(st, running, &n)) && n && n->toInt() > 0;
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (Is("PostgreSQL")) {
        EXPECT_TRUE(seen);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    stop.request();
    const auto waited = std::chrono::steady_clock::now() - start;
    worker.join();
    const auto total = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(stop.requested());
    if (Is("PostgreSQL")) {
        EXPECT_GE(waited, std::chrono::milliseconds(150));
        EXPECT_LT(total, std::chrono::milliseconds(2500));
        EXPECT_EQ(rc.load(), SQL_ERROR);
    } else {
        EXPECT_LT(waited, std::chrono::milliseconds(100));
        EXPECT_TRUE(odbc::Succeeded(rc.load()));
    }
}

// ---- the same tree both ways ----------------------------------------------------------------

// For one schema the staged load, inserted at once or node by node, gives the same items as the
// direct loaders (the virtual table group differs by design: the direct load shows the
// placeholder).
TEST_P(LoadingTest, SameTreeStagedAndDirect)
{
    PatternTables();
    Table(S("kq22_B"), S("z INTEGER, y INTEGER"));
    Table(S("kq22_a"), S("q INTEGER"));
    View(S("kq22_v"), S("SELECT a FROM ") + Q(S("kq22_t_1")));
    Procedure(S("kq22_p1"));
    Procedure(S("kq22_p0"));

    ASSERT_EQ(LoadTree(), 1);
    KQConditionNode* groups = Is("PostgreSQL") ? Child(&root, conn.m_owner) : &root;
    ASSERT_NE(groups, nullptr);
    groups->RemoveChild(Child(groups, kVirtualTables));

    // Each tree below a data source item without children, as a connect has it.
    KQTreeModel staged, visited, direct;
    const auto target = [](KQTreeModel& tree) {
        return tree.InsertItem(S("D  (S.B.O)"), KQ_IMG_DSN, KQ_IMG_DSN, 0);
    };
    KQTreeItem* stagedTarget = target(staged);
    ASSERT_GT(KQInsertStagedTree(&staged, stagedTarget, &root), 0);
    root.m_treeItem = target(visited);
    root.Visit(&visited);
    const std::string dump = treetest::Dump(staged);
    EXPECT_EQ(dump, treetest::Dump(visited));

    KQTreeItem* parent = target(direct);
    if (Is("PostgreSQL"))
        parent = KQTreeInsertItem(&direct, conn.m_owner, KQ_TREE_DATA_OFFSET, KQ_IMG_SCHEMA,
                                  KQ_IMG_SCHEMA, parent, kq::TVI_SORT);
    const struct
    {
        const QString& name;
        int image;
        const QString& type;
    } groupsInOrder[] = {{kTables, KQ_IMG_GROUP, KQ_GROUP_TABLE},
                         {kViews, KQ_IMG_GROUP, KQ_GROUP_VIEW},
                         {kProcedures, KQ_IMG_PROCEDURES, KQ_GROUP_PROCEDURES}};
    for (const auto& g : groupsInOrder) {
        KQTreeItem* group = KQTreeInsertItem(&direct, g.name, KQ_TREE_DATA_OFFSET, g.image, g.image,
                                             parent, kq::TVI_LAST);
        ASSERT_EQ(KQLoadGroupTreeItems(&direct, group, &conn, g.type, conn.m_owner), 1);
    }
    EXPECT_EQ(dump, treetest::Dump(direct));
    EXPECT_NE(dump.find("kq22_t_1"), std::string::npos);
}

// ---- the custom schema wizard's list --------------------------------------------------------

TEST_P(LoadingTest, ObjectNameListForTheWizard)
{
    // In code-unit order "Z" sorts before "a"; without regard to case it would not.
    Table(S("kq22_aa"), S("a INTEGER"));
    Table(S("kq22_Zz"), S("a INTEGER"));

    std::vector<KQObjectNameRow> rows;
    RecordingConnectionLoadProgress progress;
    ASSERT_EQ(KQFillObjectNameList(&rows, &conn, KQ_GROUP_TABLE, conn.m_owner, QString(), 2,
                                   nullptr, 77, &progress),
              1);
    QStringList names;
    for (const KQObjectNameRow& row : rows) {
        ASSERT_EQ(row.cells.size(), 4);
        EXPECT_EQ(row.cells[0], QString());
        EXPECT_EQ(row.cells[2], S("TABLE"));
        EXPECT_EQ(row.cells[3], conn.m_owner);
        EXPECT_EQ(row.itemData, 77);
        EXPECT_FALSE(row.checked);
        names << row.cells[1];
    }
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);
    const qsizetype upper = names.indexOf(S("kq22_Zz"));
    const qsizetype lower = names.indexOf(S("kq22_aa"));
    ASSERT_GE(upper, 0);
    ASSERT_GE(lower, 0);
    EXPECT_LT(upper, lower);
    EXPECT_EQ(progress.CallsStartingWith(S("CompletedLoaded")).back(),
              QStringLiteral("CompletedLoaded %1 2").arg(rows.size()));
    EXPECT_EQ(progress.CallsStartingWith(S("CompletedLoaded")).front(), S("CompletedLoaded 0 0"));

    // From a custom schema file the rows are checked.
    KQCustomSchema document;
    document.AddView(S("s"), S("w2"));
    document.AddView(S("s"), S("W1"));
    const QString path = place.Folder() + S("/wizard.xml");
    ASSERT_EQ(document.SaveToFile(path), 1);
    std::vector<KQObjectNameRow> fileRows;
    RecordingConnectionLoadProgress fileProgress;
    ASSERT_EQ(KQFillObjectNameList(&fileRows, nullptr, S("'view'"), S("s"), path, 1, nullptr, 5,
                                   &fileProgress),
              1);
    ASSERT_EQ(fileRows.size(), 2u);
    EXPECT_EQ(fileRows[0].cells, (QStringList{QString(), S("W1"), S("VIEW"), S("s")}));
    EXPECT_EQ(fileRows[1].cells[1], S("w2"));
    EXPECT_TRUE(fileRows[0].checked);
    EXPECT_EQ(fileProgress.calls,
              (std::vector<QString>{S("CompletedLoaded 1 2"), S("CompletedLoaded 2 2")}));
}

INSTANTIATE_TEST_SUITE_P(Drivers, LoadingTest, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
