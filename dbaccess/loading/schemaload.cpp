// Schemas and groups of a connected data source: the schema names, the staged load of the whole
// tree and of one group, the direct load of one group, and the staging nodes into the tree.

#include "dbaccess/loading/loadutil.h"

#include "core/appcontext.h"
#include "core/statuspane.h"
#include "dbaccess/conditions/conditionnode.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/catalogreader.h"
#include "dbaccess/tree/treehelpers.h"

using namespace kqcatalog;
using namespace kqloading;

namespace {

// The DBMSs whose schema is the connection's owner.
bool OwnerIsSchema(int dbType)
{
    // KQLoadSchemaNames uses this for two choices: whether the owner may stand as the one schema
    // name, and whether the ODBC call asks for schemas at all.
    return dbType == KQ_DB_SQLSERVER || dbType == KQ_DB_ORACLE || dbType == KQ_DB_DB2 ||
           dbType == KQ_DB_POSTGRESQL || dbType == KQ_DB_SYBASE;
}

} // namespace

// Each group is added and fully loaded before the next one is begun, which gives the fixed order
// under parent. The first failure or stop returns 0 and leaves the nodes added so far in place.
int KQLoadSchemaGroupNodes(KQConditionNode* parent, KQConnection* connection, const QString& schema,
                           KQConnectionLoadProgress* progress, KQLoadStop* stop)
{
    if (!parent || !connection || !connection->IsOpen())
        return 0;
    struct Group
    {
        const char* name;
        int image;
        const QString& type;
        const char* trace; // the trace line before the quoted schema
        bool views;
        bool virtualTables;
    };
    const Group groups[] = {
        {"Tables", KQ_IMG_GROUP, KQ_GROUP_TABLE, "Fill group TABLE - SCHEMA - ", false, false},
        {"Views", KQ_IMG_GROUP, KQ_GROUP_VIEW, "Fill group VIEW - SCHEMA - ", true, false},
        {"Stored Procedures", KQ_IMG_PROCEDURES, KQ_GROUP_PROCEDURES,
         "Fill group STORE PROCEDURES - SCHEMA - ", false, false},
        {"Virtual Tables", KQ_IMG_GROUP, KQ_GROUP_VIRTUAL_TABLES,
         "Fill group VIRTUAL TABLES - for DSN - ", false, true},
    };
    for (const Group& g : groups) {
        // An Excel workbook has no views.
        if (g.views && connection->m_dbType == KQ_DB_EXCEL)
            continue;
        // Virtual tables belong to the data source, not to a schema. The name chosen here shows up
        // in the trace; the virtual table loader takes the data source name from the connection
        // itself.
        const QString& groupSchema = g.virtualTables ? connection->m_dataSourceName : schema;
        KQTrace("%s'%s'\n", g.trace, U8(groupSchema).constData());
        KQConditionNode* node =
            AddNode(parent, QString::fromLatin1(g.name), g.image, 0, kq::TVI_LAST);
        // The procedure loader may remove the node from parent when it has nothing to show, so
        // node must not be touched after this call.
        if (KQLoadGroupNodes(node, connection, g.type, groupSchema, progress, stop) != 1 ||
            Stopped(stop))
            return 0;
    }
    return 1;
}

// An empty name in the set means that there is no schema level, and KQLoadSchemaTree then loads
// the groups straight under the root. A failed listing inserts that empty name as well and returns
// 0, so a caller that ignores the result still has something to work with. The early exits for a
// closed connection or a failed statement insert nothing.
int KQLoadSchemaNames(KQConnection* connection, KQNameSet* out)
{
    if (!connection || !connection->IsOpen() || !out)
        return 0;
    const int dbType = connection->m_dbType;
    const KQCatalogReader* reader = KQCatalogReaderOf(connection);
    if (reader && reader->HasSchemas()) {
        // Every schema is a level of its own: the owner's alone, or every schema when asked
        // for or when the session has no schema of its own (a search path of none that exist).
        if ((connection->m_usageFlags & 1) == 0 && !connection->m_owner.isEmpty()) {
            out->insert(connection->m_owner);
            return 1;
        }
        QStringList schemas;
        QString error;
        if (!reader->ReadSchemas(connection, &schemas, &error)) {
            KQTrace("ERROR Load Schemas ERROR - '%s'\n", U8(error).constData());
            out->insert(QString(QLatin1String("")));
            return 0;
        }
        for (const QString& schema : schemas) {
            out->insert(schema);
            KQTrace("Schema '%s' was found\n", U8(schema).constData());
        }
        return 1;
    }
    // With the lowest bit of m_usageFlags clear no query is made: the set gets one name, the owner
    // or, for the other DBMSs, the empty one.
    if ((connection->m_usageFlags & 1) == 0) {
        out->insert(OwnerIsSchema(dbType) ? connection->m_owner : QString(QLatin1String("")));
        return 1;
    }
    odbc::Statement statement(*connection->Database());
    if (!statement.ok())
        return 0;
    // The schema enumeration of ODBC (or, elsewhere, the table types, whose rows have no
    // schema): the arguments go as they are, not as escaped names.
    const QString empty(QLatin1String(""));
    const QString all = QStringLiteral("%");
    // The arguments are catalog, schema, table and type. PostgreSQL sends "%" as the schema and
    // leaves the rest empty, the other owner-is-schema DBMSs send "%" as both schema and type, and
    // the remaining ones send it as the type alone.
    SQLRETURN rc = statement.tablesAsGiven(empty, OwnerIsSchema(dbType) ? all : empty, empty,
                                           dbType == KQ_DB_POSTGRESQL ? empty : all);
    // One rc serves the execution and the fetches, so a failed execution skips the loop and
    // reaches the error trace. An unreadable row is turned into SQL_ERROR to keep it apart from
    // SQL_NO_DATA, the one result that counts as a complete list.
    while (odbc::Succeeded(rc)) {
        rc = statement.fetch();
        QString schema;
        if (odbc::Succeeded(rc) && !ReadTexts(statement, {2}, {&schema}))
            rc = SQL_ERROR;
        if (!odbc::Succeeded(rc))
            break;
        out->insert(schema);
        KQTrace("Schema '%s' was found\n", U8(schema).constData());
    }
    if (rc == SQL_NO_DATA)
        return 1;
    KQTrace("ERROR Load Schemas ERROR - '%s'\n", U8(ErrorText(statement, connection)).constData());
    out->insert(empty);
    return 0;
}

// Finding no catalog is not a failure: a query or fetch that goes wrong is traced and still gives
// 1, so the load of the tree goes on. 0 is left for missing arguments, a missing database or a
// statement that cannot be allocated.
int KQLoadCatalogName(KQConnection* connection, QString* catalog)
{
    KQTrace("GetCatalog Names\n");
    if (!connection || !catalog)
        return 0;
    // These types are answered without a query and leave the catalog as it is.
    switch (connection->m_dbType) {
    case KQ_DB_ACCESS:
    case KQ_DB_DBASE:
    case KQ_DB_EXCEL:
    case KQ_DB_FOXPRO:
    case KQ_DB_SQLITE:
    case KQ_DB_TEXT:
    case KQ_DB_INTERBASE:
    case KQ_DB_SQLBASE:
    case KQ_DB_ASA:
    case KQ_DB_OTHER:
        return 1;
    default:
        break;
    }
    if (!connection->Database())
        return 0;
    odbc::Statement statement(*connection->Database());
    if (!statement.ok())
        return 0;
    const SQLRETURN rc =
        statement.tablesAsGiven(QStringLiteral("%"), QString(), QString(), QString());
    if (!odbc::Succeeded(rc)) {
        KQTrace("ERROR get catalog name ERROR - '%s'\n",
                U8(ErrorText(statement, connection)).constData());
        return 1;
    }
    // Only the first row is fetched, and its first column is taken as the catalog name.
    const SQLRETURN frc = statement.fetch();
    QString name;
    if (frc == SQL_ERROR || (odbc::Succeeded(frc) && !ReadTexts(statement, {1}, {&name}))) {
        KQTrace("ERROR Fetch Catalog ERROR - '%s'\n",
                U8(ErrorText(statement, connection)).constData());
        return 1;
    }
    // A catalog that is already set wins over the one found. An empty result is neither an error
    // nor a success here and changes nothing.
    if (odbc::Succeeded(frc) && catalog->isEmpty())
        *catalog = name;
    return 1;
}

// Runs the staged load from the top: collect the schema names, let select narrow them, then load
// the groups of each. It returns 0 when the choice is cancelled or when a load fails or is
// stopped, and Finished is reported only after a complete run.
int KQLoadSchemaTree(KQConditionNode* root, KQConnection* connection,
                     KQConnectionLoadProgress* progress, KQLoadStop* stop,
                     const KQSchemaSelection& select)
{
    if (!connection || !connection->IsOpen() || !root)
        return 0;
    KQTrace("Load Schemas\n");
    KQNameSet schemas;
    // Source 1 takes the names from the custom schema file and looks up the catalog too; source 2
    // asks the connection. Other values leave the set empty, which leads to the load directly
    // under the root.
    if (connection->m_schemaSource == 1) {
        if (KQLoadCustomSchemaNames(connection->m_customSchemaFile, &schemas) != 1 ||
            KQLoadCatalogName(connection, &connection->m_catalog) != 1)
            return 0;
    } else if (connection->m_schemaSource == 2) {
        KQLoadSchemaNames(connection, &schemas);
    }

    // The choice is offered only for two or more names and only when a callback was given. No
    // value cancels the load, whereas an empty list clears the set, so the groups are then loaded
    // under the root with the connection's owner.
    if (schemas.size() > 1 && select) {
        const std::optional<QStringList> kept = select(QStringList(schemas.begin(), schemas.end()));
        if (!kept)
            return 0;
        // erase returns the following element, so the iterator moves on exactly once in either
        // case. From A, B, C with A and C kept, B is dropped; a kept name that was not in the set
        // is not added.
        for (auto it = schemas.begin(); it != schemas.end();)
            it = kept->contains(*it) ? std::next(it) : schemas.erase(it);
    }

    // The first name decides the shape of the tree: a non-empty one gives every named schema a
    // node of its own, an empty one or an empty set puts the groups directly under the root.
    if (!schemas.empty() && !schemas.begin()->isEmpty()) {
        for (const QString& schema : schemas) {
            if (schema.isEmpty())
                continue;
            KQTrace("Add tree item schema '%s'\n", U8(schema).constData());
            KQConditionNode* node = AddNode(root, schema, KQ_IMG_SCHEMA, 0, kq::TVI_SORT);
            if (progress)
                progress->CommonConnectionInfo(
                    QStringLiteral("Loading the information about schema ") + schema);
            if (KQLoadSchemaGroupNodes(node, connection, schema, progress, stop) != 1)
                return 0;
        }
    } else if (KQLoadSchemaGroupNodes(root, connection, connection->m_owner, progress, stop) != 1) {
        return 0;
    }
    if (progress)
        progress->Finished();
    return 1;
}

// Tables and views share one path and differ by the flag 1 or 0 passed down. Field loading that
// does not succeed still returns 1 unless it was stopped; it merely leaves the progress short of
// its end. An unknown group type loads nothing and gives 1.
int KQLoadGroupNodes(KQConditionNode* group, KQConnection* connection, const QString& groupType,
                     const QString& schema, KQConnectionLoadProgress* progress, KQLoadStop* stop)
{
    if (!connection || !connection->IsOpen() || !group)
        return 0;
    const bool tables = IsGroup(groupType, KQ_GROUP_TABLE);
    if (tables || IsGroup(groupType, KQ_GROUP_VIEW)) {
        KQNameSet names;
        // The names are read ahead of the fields so that the progress can be told the real count
        // before the longer part starts.
        if (LoadGroupNames(connection, schema, tables ? 1 : 0, &names, stop) != 1 || Stopped(stop))
            return 0;
        if (progress) {
            const int count = static_cast<int>(names.size());
            if (tables)
                progress->SetTablesCount(count);
            else
                progress->SetViewsCount(count);
        }
        const int loaded = KQLoadsFieldsPerObject(connection->m_dbType, connection->m_schemaSource)
                               ? KQLoadFieldNodes(connection, &names, schema, group, tables ? 1 : 0,
                                                  progress, stop)
                               : KQLoadAllFieldNodes(connection, &names, schema, group,
                                                     tables ? 1 : 0, progress, stop);
        if (Stopped(stop))
            return 0;
        if (loaded == 1 && progress)
            progress->SetConProgressToEnd();
        return 1;
    }
    if (IsGroup(groupType, KQ_GROUP_PROCEDURES)) {
        const int loaded = KQLoadProcedureNodes(connection, group, schema, progress, stop);
        // KQLoadProcedureNodes can return 1 after an interrupted listing, so the stop is turned
        // into 0 here; otherwise KQLoadSchemaGroupNodes could not rely on the result.
        return Stopped(stop) ? 0 : loaded;
    }
    if (IsGroup(groupType, KQ_GROUP_VIRTUAL_TABLES)) {
        const int loaded = KQLoadVirtualTableNodes(connection, group);
        return Stopped(stop) ? 0 : loaded;
    }
    return 1;
}

// Fills one group of the visible tree directly, without staging nodes. The results of the loaders
// are not passed on: 1 means that the arguments were usable. For procedures the group item may be
// deleted on the way, so the caller must not assume that it still exists.
int KQLoadGroupTreeItems(KQTreeModel* tree, KQTreeItem* group, KQConnection* connection,
                         const QString& groupType, const QString& schema, int side)
{
    if (!connection || !connection->IsOpen() || !tree || !group)
        return 0;
    if (IsGroup(groupType, KQ_GROUP_VIRTUAL_TABLES)) {
        KQAddPlaceholderTreeItem(connection, tree, group);
    } else if (IsGroup(groupType, KQ_GROUP_PROCEDURES)) {
        KQLoadProcedureTreeItems(connection, tree, group, schema);
    } else {
        const bool tables = IsGroup(groupType, KQ_GROUP_TABLE);
        if (tables || IsGroup(groupType, KQ_GROUP_VIEW)) {
            // The pane of the tree's own side; once loaded it names the connection's database,
            // as the navigator shows it for an open connection.
            const int pane = 2 * (side < 0 ? KQGetActiveSide() : side);
            KQSetStatusPaneText(pane, QStringLiteral("Connecting ..."));
            KQNameSet names;
            if (LoadGroupNames(connection, schema, tables ? 1 : 0, &names, nullptr) == 1) {
                const int loaded =
                    KQLoadsFieldsPerObject(connection->m_dbType, connection->m_schemaSource)
                        ? KQLoadFieldTreeItems(connection, &names, schema, tree, group,
                                               tables ? 1 : 0, side)
                        : KQLoadAllFieldTreeItems(connection, &names, schema, tree, group,
                                                  tables ? 1 : 0, side);
                if (loaded == 1)
                    KQSetStatusPaneText(pane, connection->m_databaseName);
            }
        }
    }
    return 1;
}

// Inserts one staged node under its parent's item, so parents have to be inserted before their
// children. The result is 0 in every case; a successful insertion shows in m_treeItem. The tree
// argument must really point to a KQTreeModel, since it is cast without a check.
int KQInsertNodeTreeItem(KQConditionNode* node, void* tree)
{
    KQConditionNode* parent = node ? node->GetParent() : nullptr;
    if (!tree || !parent || !parent->m_treeItem)
        return 0;
    node->m_treeItem = KQTreeInsertItem(static_cast<KQTreeModel*>(tree), node->m_name,
                                        node->m_fourth, node->m_second, node->m_second,
                                        parent->m_treeItem, KQTreeInsertAfter(node->m_third));
    return 0;
}

namespace {

// Inserts a whole level with one call and then goes down into each child, so node's own m_treeItem
// must be set beforehand. The result counts all items below node: two children, one of them with
// three of its own, give 5.
int InsertChildren(KQTreeModel* tree, KQConditionNode* node)
{
    const auto& children = node->GetChildren();
    if (children.empty())
        return 0;
    std::vector<KQTreeNewItem> items;
    // InsertItems is given the data without KQ_TREE_DATA_OFFSET, whereas KQInsertNodeTreeItem
    // hands m_fourth over whole. The subtraction keeps the two ways in step.
    items.reserve(children.size());
    for (const auto& c : children)
        items.push_back({c->m_name, c->m_second, c->m_second, c->m_fourth - KQ_TREE_DATA_OFFSET,
                         c->m_third, c->m_name});
    const std::vector<KQTreeItem*> made = tree->InsertItems(node->m_treeItem, std::move(items));
    int count = static_cast<int>(made.size());
    // Items and children are paired by index, so InsertItems has to return one item per entry in
    // the order given. The item is stored before the recursion because the next level uses it as
    // its parent.
    for (std::size_t i = 0; i < children.size(); ++i) {
        children[i]->m_treeItem = made[i];
        count += InsertChildren(tree, children[i].get());
    }
    return count;
}

} // namespace

// The root node is tied to an item that already exists and is neither inserted nor counted. A null
// rootItem still resets the root's link before 0 is returned.
int KQInsertStagedTree(KQTreeModel* tree, KQTreeItem* rootItem, KQConditionNode* root)
{
    if (!tree || !root)
        return 0;
    root->m_treeItem = rootItem;
    if (!rootItem)
        return 0;
    return InsertChildren(tree, root);
}
