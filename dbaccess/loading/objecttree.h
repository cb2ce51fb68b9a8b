#pragma once
// Loading a connected data source into the navigator tree: its schemas, the groups "Tables",
// "Views", "Stored Procedures" and "Virtual Tables", and the tables, views, procedures and
// virtual tables with their fields.
//
// Two ways of loading:
// - staged, on the worker of the connection loading dialog: the loaders add KQConditionNode
//   staging nodes (second attribute the image, third the place kq::TVI_SORT or TVI_LAST, fourth
//   the item data + 64; the name is the object name, whole) and never touch a tree; the
//   user-interface thread then adds the nodes to the tree (KQInsertStagedTree, or visiting them
//   with KQInsertNodeTreeItem);
// - direct, on the user-interface thread: the loaders insert tree items (KQTreeInsertItem) and
//   show their progress in the main window's status panes (KQSetStatusPaneText).
//
// Names are read whole, and catalog rows of another table (or schema, when one was given) are
// dropped. Failures of catalog calls are traced with the driver's text; some are shown in a
// message box (KQMessageBox, which a worker may call).
//
// Results: 1 success, 0 failure or stop, as each function says.

#include "controls/treemodel.h"
#include "kqdbaccess_export.h"

#include <QString>
#include <QStringList>

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class KQConditionNode;
class KQConnection;
class KQConnectionLoadProgress;
class KQLoadStop;

namespace odbc {
class Statement;
}

// A list of schema or object names, in name order (case-sensitive); each name once.
using KQNameSet = std::set<QString>;

// Asks the user which schemas to load: gets the schema names in the loader's order and answers
// the names to keep, or nothing when the user cancelled.
using KQSchemaSelection = std::function<std::optional<QStringList>(const QStringList& schemas)>;

// The group types (compared without regard to case).
inline const QString KQ_GROUP_TABLE = QStringLiteral("'TABLE'");
inline const QString KQ_GROUP_VIEW = QStringLiteral("'VIEW'");
inline const QString KQ_GROUP_PROCEDURES = QStringLiteral("'STORED PROCEDURES'");
inline const QString KQ_GROUP_VIRTUAL_TABLES = QStringLiteral("Virtual Tables");

// The placeholder a direct load of the virtual table group shows.
inline const QString KQ_VIRTUAL_TABLE_PLACEHOLDER = QStringLiteral("Quemba_Table");

// ---- schemas and groups ---------------------------------------------------------------------

// The schema names of a custom schema file. 1; 0 for an empty path, no output, a missing file
// or a file that could not be read as a custom schema document (traced).
KQDBACCESS_EXPORT int KQLoadCustomSchemaNames(const QString& path, KQNameSet* out);
// The schema names of the database: without UsegeFlags bit 0 only the owner (SQL Server,
// Oracle, DB2, PostgreSQL, Sybase) or the empty name; with it every schema of the catalog
// (a NULL schema counts as the empty name). PostgreSQL's schemas come from its own catalog and
// are always named: the owner, or every schema but the system's when asked for or when the
// session has no current schema. 0 for a missing or unopened connection or output, and when the
// catalog could not be read (the empty name is added then).
KQDBACCESS_EXPORT int KQLoadSchemaNames(KQConnection* connection, KQNameSet* out);
// Sets catalog to the data source's first catalog name when it is still empty (nothing is read
// for DBMS types 3-6, 8, 12, 15, 17-19). 1, also when the catalog could not be read (traced);
// 0 for a missing argument or a statement that could not be made.
KQDBACCESS_EXPORT int KQLoadCatalogName(KQConnection* connection, QString* catalog);

// The staged load of a connected data source below root: schema nodes (image 14, when the
// first schema has a name) and under each, or under root, the four groups with their objects.
// With more than one schema, select (when given) decides which are kept. Calls Finished() and
// answers 1 when everything was loaded; 0 for a missing or unopened connection or root, a
// custom schema file that could not be read, a cancelled selection, a group that failed and a
// stop.
KQDBACCESS_EXPORT int KQLoadSchemaTree(KQConditionNode* root, KQConnection* connection,
                                       KQConnectionLoadProgress* progress, KQLoadStop* stop,
                                       const KQSchemaSelection& select);
// The four groups staged below parent ("Tables", "Views" except for Excel, "Stored Procedures"
// and "Virtual Tables", each inserted last), each loaded with KQLoadGroupNodes for the schema
// (the virtual tables for the connection's data source), with a trace line each. 1; 0 for a
// missing or unopened connection or parent, at the first group that failed and after a stop.
KQDBACCESS_EXPORT int KQLoadSchemaGroupNodes(KQConditionNode* parent, KQConnection* connection,
                                             const QString& schema,
                                             KQConnectionLoadProgress* progress, KQLoadStop* stop);
// The staged contents of one group node (group type as above). 1 when loaded (also when the
// fields of a table could not be read); 0 for missing arguments, a name list that could not be
// read, an unknown schema source and a stop. The stored procedure group node is removed from
// its parent when it stays empty.
KQDBACCESS_EXPORT int KQLoadGroupNodes(KQConditionNode* group, KQConnection* connection,
                                       const QString& groupType, const QString& schema,
                                       KQConnectionLoadProgress* progress, KQLoadStop* stop);
// The contents of one group straight into the tree below the group item, with the progress in
// the status panes of side (the side whose tree it is; -1 the active side): "Connecting ...",
// then the connection's database name. 1; 0 for a missing argument or an unopened connection.
KQDBACCESS_EXPORT int KQLoadGroupTreeItems(KQTreeModel* tree, KQTreeItem* group,
                                           KQConnection* connection, const QString& groupType,
                                           const QString& schema, int side = -1);

// ---- staging nodes into the tree ------------------------------------------------------------

// The visit callback of the staging nodes (context: the KQTreeModel): inserts the node below
// its parent node's tree item (text, image as image and selected image, item data + 64, place)
// and keeps the new item in the node. A node whose parent has no item is skipped, and with it
// its subtree. The caller binds the root node to its item. 0.
KQDBACCESS_EXPORT int KQInsertNodeTreeItem(KQConditionNode* node, void* tree);
// The same items, order, images and item data as visiting root with KQInsertNodeTreeItem
// (whatever the nodes' callbacks), with one model insertion per parent: root is bound to
// rootItem and its subtree inserted below it. The number of items inserted; 0 without a tree,
// root or root item.
KQDBACCESS_EXPORT int KQInsertStagedTree(KQTreeModel* tree, KQTreeItem* rootItem,
                                         KQConditionNode* root);

// ---- table and view names -------------------------------------------------------------------

// The table (tables 1) or view (0) names of the schema from the catalog (all objects for
// Excel, where a name without "$" is skipped when its "$" form came first). SQLite, PostgreSQL
// and MariaDB answer from their own catalogs (KQCatalogReader: a materialized view is a view,
// SQLite's own tables are left out). An empty catalog
// or owner of the connection takes the first row's. With a progress sink: CompletedLoaded(0, 0)
// first and (n, 1) per name. 1; 0 for missing arguments, a failed catalog call (shown in a
// message box), a failed fetch and a stop.
KQDBACCESS_EXPORT int KQLoadTableNames(KQConnection* connection, KQNameSet* out,
                                       const QString& schema, int tables, KQLoadStop* stop,
                                       KQConnectionLoadProgress* progress);
// The Excel rule of KQLoadTableNames: true when name lacks a final "$" and names already holds
// its "$" form.
KQDBACCESS_EXPORT bool KQSkipExcelName(const KQNameSet& names, const QString& name);
// The table (1) or view (0) names of one schema of a custom schema file. 1; 0 for an empty
// path, no output, a missing file or one that could not be read.
KQDBACCESS_EXPORT int KQLoadCustomSchemaObjects(const QString& path, KQNameSet* out,
                                                const QString& schema, int tables);

// One row of the custom schema wizard's name list.
struct KQObjectNameRow
{
    QStringList cells; // "", the name, "TABLE" or "VIEW", the schema
    std::int64_t itemData = 0;
    bool checked = false;
};
// The wizard's rows for a group ("'TABLE'" or "'VIEW'") of a schema, from the custom schema
// file (source 1) or the catalog (2 or 3), sorted by name (case-sensitive), appended to rows;
// CompletedLoaded(n, 2) after each. A stop ends the list. 1; 1 and no rows for another group
// type; 0 for no output, another source or a missing file path or open connection.
KQDBACCESS_EXPORT int KQFillObjectNameList(std::vector<KQObjectNameRow>* rows,
                                           KQConnection* connection, const QString& groupType,
                                           const QString& schema, const QString& path, int source,
                                           KQLoadStop* stop, std::int64_t itemData,
                                           KQConnectionLoadProgress* progress);

// ---- objects with their fields --------------------------------------------------------------

// True when a schema's fields are read object by object (SQLite, MySQL, PostgreSQL, other, and
// every custom schema file); false when one column query reads the whole schema. Where the
// DBMS has a catalog reader (SQLite, PostgreSQL, MariaDB) both ways read the whole schema's
// columns in one query of its own catalog.
KQDBACCESS_EXPORT bool KQLoadsFieldsPerObject(int dbType, int schemaSource);

// One object node per name that has columns (image 4 tables, 5 views; item data 1; sorted) with
// one field node per column (image 9, item data 1, 2, ... in catalog order): one catalog call
// per object, StepConProgress() per object. 1; 0 for missing arguments, a failed catalog call
// or fetch (the other objects are still loaded) and a stop (the load ends).
KQDBACCESS_EXPORT int KQLoadFieldNodes(KQConnection* connection, const KQNameSet* names,
                                       const QString& schema, KQConditionNode* group, int tables,
                                       KQConnectionLoadProgress* progress, KQLoadStop* stop);
// The same into the tree (status pane 2 * side + 1: the table icon and each object's name; side
// is the side whose tree it is, -1 the active side).
KQDBACCESS_EXPORT int KQLoadFieldTreeItems(KQConnection* connection, const KQNameSet* names,
                                           const QString& schema, KQTreeModel* tree,
                                           KQTreeItem* group, int tables, int side = -1);
// The same nodes from one column query over the whole schema (rows of tables not in names are
// skipped). 1, also for no names; 0 for missing arguments, a failed query (shown in a message
// box) or fetch and a stop.
KQDBACCESS_EXPORT int KQLoadAllFieldNodes(KQConnection* connection, const KQNameSet* names,
                                          const QString& schema, KQConditionNode* group, int tables,
                                          KQConnectionLoadProgress* progress, KQLoadStop* stop);
KQDBACCESS_EXPORT int KQLoadAllFieldTreeItems(KQConnection* connection, const KQNameSet* names,
                                              const QString& schema, KQTreeModel* tree,
                                              KQTreeItem* group, int tables, int side = -1);
// The column query of a whole schema on the statement: the data dictionary on Oracle (the
// schema bound as a parameter), SQLColumns elsewhere. Its ODBC code; -1 for a missing argument.
KQDBACCESS_EXPORT SQLRETURN KQSelectAllColumnNames(KQConnection* connection,
                                                   odbc::Statement* statement,
                                                   const QString& catalog, const QString& schema);
// Replaces the object item's children by one field item per column of the object (image 9,
// item data 1, 2, ...). The object is looked up in the schema of its schema item, or in the
// connection's owner's. 1 (also when no statement could be made); 0 for missing arguments, an
// item without a name and a failed catalog call (shown in a message box) or fetch.
KQDBACCESS_EXPORT int KQLoadTableFieldItems(KQConnection* connection, KQTreeModel* tree,
                                            KQTreeItem* object);

// ---- stored procedures and virtual tables ---------------------------------------------------

// One node per stored procedure of the schema (image 6, item data 0, sorted): the DBMS's
// catalog reader where it has one, else the DBMS's "SP_NAMES" template when the store has one
// (every row counts, name in column 3), else SQLProcedures (procedures only; on InterBase also
// the unknown type). The group node is removed from its parent (or emptied, without one) when
// it got no node, after an error and after a stop. 1; 0 for missing arguments or a stop set before.
KQDBACCESS_EXPORT int KQLoadProcedureNodes(KQConnection* connection, KQConditionNode* group,
                                           const QString& schema,
                                           KQConnectionLoadProgress* progress, KQLoadStop* stop);
// The same into the tree; the group item is deleted when it got no item or after an error.
// 1; 0 for missing arguments and after an error.
KQDBACCESS_EXPORT int KQLoadProcedureTreeItems(KQConnection* connection, KQTreeModel* tree,
                                               KQTreeItem* group, const QString& schema);
// One node per stored virtual table of the data source whose statement has a select list
// (image 15, item data 0, sorted), with a field node per aliased column (image 9, item data 1,
// 2, ...). 1; 0 for a missing argument.
KQDBACCESS_EXPORT int KQLoadVirtualTableNodes(KQConnection* connection, KQConditionNode* group);
// Inserts "Quemba_Table" below the parent (image 15, item data 0, sorted). 1; 0 for a missing
// argument.
KQDBACCESS_EXPORT int KQAddPlaceholderTreeItem(KQConnection* connection, KQTreeModel* tree,
                                               KQTreeItem* parent);
