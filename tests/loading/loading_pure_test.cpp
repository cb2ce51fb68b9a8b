// The object tree loading without a database: the Excel name rule, the per-DBMS field rule,
// staging nodes into a tree (at once and node by node), custom schema files and the stop.

#include "../tree/tree_support.h"
#include "loading_support.h"

#include "core/documents/customschema.h"
#include "dbaccess/connection.h"
#include "dbaccess/loading/loadstop.h"
#include "dbaccess/loading/objecttree.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <chrono>

using namespace loadtest;

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// A sheet name ends in "$"; a range of the same name without it is skipped only when the
// sheet came first.
TEST(Loading, ExcelSheetNameRule)
{
    struct Case
    {
        QStringList fetched;
        QStringList kept;
    };
    const Case cases[] = {
        {{S("S$"), S("S")}, {S("S$")}},
        {{S("S"), S("S$")}, {S("S"), S("S$")}},
        {{S("A$"), S("B")}, {S("A$"), S("B")}},
        {{S("s$"), S("S")}, {S("S"), S("s$")}},
    };
    for (const Case& c : cases) {
        KQNameSet names;
        for (const QString& name : c.fetched)
            if (!KQSkipExcelName(names, name))
                names.insert(name);
        EXPECT_EQ(QStringList(names.begin(), names.end()), c.kept)
            << c.fetched.join(',').toStdString();
    }
}

// Table by table for SQLite, MySQL, PostgreSQL, other and every custom schema file; one column
// query per schema otherwise.
TEST(Loading, FieldsPerObjectOrPerSchema)
{
    for (int type = KQ_DB_SQLSERVER; type <= KQ_DB_OTHER; ++type) {
        const bool perObject = type == KQ_DB_SQLITE || type == KQ_DB_MYSQL ||
                               type == KQ_DB_POSTGRESQL || type == KQ_DB_OTHER;
        EXPECT_EQ(KQLoadsFieldsPerObject(type, 2), perObject) << type;
        EXPECT_TRUE(KQLoadsFieldsPerObject(type, 1)) << type;
    }
}

// A staging tree as the loaders make it: a schema level in sorted order, groups last, objects
// sorted (names differing in case, equal names), fields last.
void MakeStagedTree(KQConditionNode& root)
{
    auto add = [](KQConditionNode* parent, const char* name, int image, int data,
                  std::int32_t place) {
        return parent->AddChild(S(name), data + 64, image, parent, place, KQInsertNodeTreeItem);
    };
    for (const char* schema : {"zeta", "Alpha", "beta"}) {
        KQConditionNode* s = add(&root, schema, KQ_IMG_SCHEMA, 0, kq::TVI_SORT);
        KQConditionNode* tables = add(s, "Tables", KQ_IMG_GROUP, 0, kq::TVI_LAST);
        for (const char* table : {"orders", "Customers", "a[1]", "customers", "B", "orders"}) {
            KQConditionNode* t = add(tables, table, KQ_IMG_TABLE, 1, kq::TVI_SORT);
            int ordinal = 0;
            for (const char* field : {"id", "Name", "amount"})
                add(t, field, KQ_IMG_FIELD, ++ordinal, kq::TVI_LAST);
        }
        add(s, "Views", KQ_IMG_GROUP, 0, kq::TVI_LAST);
        KQConditionNode* procedures =
            add(s, "Stored Procedures", KQ_IMG_PROCEDURES, 0, kq::TVI_LAST);
        add(procedures, "p2", KQ_IMG_PROCEDURE, 0, kq::TVI_SORT);
        add(procedures, "P1", KQ_IMG_PROCEDURE, 0, kq::TVI_SORT);
        add(s, "Virtual Tables", KQ_IMG_GROUP, 0, kq::TVI_LAST);
    }
}

TEST(Loading, StagedTreeAtOnceLikeNodeByNode)
{
    KQConditionNode root;
    root.SetVisitCallback(KQInsertNodeTreeItem);
    MakeStagedTree(root);

    // Below a data source item without children, as a connect inserts them.
    treetest::Connection visited;
    root.m_treeItem = visited.tree.InsertItem(S("Target"), visited.sources);
    root.Visit(&visited.tree);

    treetest::Connection atOnce;
    KQTreeItem* target = atOnce.tree.InsertItem(S("Target"), atOnce.sources);
    QSignalSpy inserted(&atOnce.tree, &QAbstractItemModel::rowsInserted);
    const int count = KQInsertStagedTree(&atOnce.tree, target, &root);
    EXPECT_EQ(count, root.CountNodes() - 1);
    // One insertion per parent that got children.
    int parents = 0;
    std::function<void(const KQConditionNode*)> countParents = [&](const KQConditionNode* n) {
        if (n->GetChildCount() > 0)
            ++parents;
        for (const auto& c : n->GetChildren())
            countParents(c.get());
    };
    countParents(&root);
    EXPECT_EQ(inserted.count(), parents);
    EXPECT_EQ(treetest::Dump(atOnce.tree), treetest::Dump(visited.tree));
    // The nodes keep their items.
    const KQConditionNode* alpha = Child(&root, S("Alpha"));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(atOnce.tree.GetItemName(alpha->m_treeItem), S("Alpha"));
    EXPECT_EQ(atOnce.tree.GetItemData(alpha->m_treeItem), 0);
    const std::string dump = treetest::Dump(atOnce.tree, target);
    EXPECT_EQ(dump.rfind("Alpha 14/14 0\n  Tables 3/3 0\n    a[1] 4/4 1\n      id 9/9 1\n", 0), 0u)
        << dump;

    // Without a root item nothing is inserted, also node by node.
    treetest::Connection none;
    EXPECT_EQ(KQInsertStagedTree(&none.tree, nullptr, &root), 0);
    root.Visit(&none.tree);
    EXPECT_EQ(treetest::Dump(none.tree), treetest::Dump(treetest::Connection().tree));
}

// A custom schema file gives its schemas and each schema's tables or views; a file that cannot
// be read gives 0, as a missing one does.
TEST(Loading, CustomSchemaFiles)
{
    QTemporaryDir dir(kqtest::ProcessTempDir() + S("/custom-XXXXXX"));
    KQCustomSchema document;
    document.AddTable(S("s1"), S("t2"));
    document.AddTable(S("s1"), S("t1"));
    document.AddView(S("s1"), S("v1"));
    document.AddTable(S("S0"), S("u"));
    const QString good = dir.filePath(S("good.xml"));
    ASSERT_EQ(document.SaveToFile(good), 1);
    const QString corrupt = dir.filePath(S("corrupt.xml"));
    QFile f(corrupt);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<vschema><schema name=\"s1\"><tables><table>t1</table>");
    f.close();

    KQNameSet schemas;
    EXPECT_EQ(KQLoadCustomSchemaNames(good, &schemas), 1);
    EXPECT_EQ(QStringList(schemas.begin(), schemas.end()), (QStringList{S("S0"), S("s1")}));
    KQNameSet tables, views;
    EXPECT_EQ(KQLoadCustomSchemaObjects(good, &tables, S("s1"), 1), 1);
    EXPECT_EQ(QStringList(tables.begin(), tables.end()), (QStringList{S("t1"), S("t2")}));
    EXPECT_EQ(KQLoadCustomSchemaObjects(good, &views, S("s1"), 0), 1);
    EXPECT_EQ(QStringList(views.begin(), views.end()), QStringList{S("v1")});

    for (const QString& path : {corrupt, dir.filePath(S("missing.xml")), QString()}) {
        KQNameSet names;
        EXPECT_EQ(KQLoadCustomSchemaNames(path, &names), 0) << path.toStdString();
        EXPECT_EQ(KQLoadCustomSchemaObjects(path, &names, S("s1"), 1), 0) << path.toStdString();
        EXPECT_TRUE(names.empty());
    }
}

// Without a statement in a driver call a request only sets the flag.
TEST(Loading, StopWithoutARunningCall)
{
    KQLoadStop stop;
    EXPECT_FALSE(stop.requested());
    const auto start = std::chrono::steady_clock::now();
    stop.request();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_TRUE(stop.requested());
    EXPECT_EQ(stop.flag.load(), 1);
}

// Loaders given nothing to work on answer 0 and touch nothing.
TEST(Loading, MissingArguments)
{
    KQConnection closed;
    KQConditionNode node;
    KQNameSet names;
    KQTreeModel tree;
    KQTreeItem* item = tree.InsertItem(S("x"));
    EXPECT_EQ(KQLoadSchemaTree(&node, &closed, nullptr, nullptr, {}), 0);
    EXPECT_EQ(KQLoadSchemaTree(nullptr, nullptr, nullptr, nullptr, {}), 0);
    EXPECT_EQ(KQLoadGroupNodes(&node, &closed, KQ_GROUP_TABLE, QString(), nullptr, nullptr), 0);
    EXPECT_EQ(KQLoadGroupTreeItems(&tree, item, &closed, KQ_GROUP_TABLE, QString()), 0);
    EXPECT_EQ(KQLoadSchemaNames(&closed, &names), 0);
    EXPECT_EQ(KQLoadTableNames(&closed, &names, QString(), 1, nullptr, nullptr), 0);
    EXPECT_EQ(KQLoadFieldNodes(&closed, &names, QString(), &node, 1, nullptr, nullptr), 0);
    EXPECT_EQ(KQLoadAllFieldNodes(&closed, &names, QString(), &node, 1, nullptr, nullptr), 0);
    EXPECT_EQ(KQLoadTableFieldItems(&closed, &tree, item), 0);
    EXPECT_EQ(KQLoadVirtualTableNodes(nullptr, &node), 0);
    EXPECT_EQ(KQAddPlaceholderTreeItem(&closed, &tree, nullptr), 0);
    std::vector<KQObjectNameRow> rows;
    EXPECT_EQ(KQFillObjectNameList(&rows, &closed, KQ_GROUP_TABLE, QString(), QString(), 2, nullptr,
                                   0, nullptr),
              0);
    EXPECT_EQ(KQFillObjectNameList(&rows, nullptr, KQ_GROUP_TABLE, QString(), QString(), 4, nullptr,
                                   0, nullptr),
              0);
    EXPECT_EQ(node.GetChildCount(), 0);
    EXPECT_EQ(tree.GetCount(), 1);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(rows.empty());
}

} // namespace
