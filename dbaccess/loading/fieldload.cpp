// Tables and views with their fields: one catalog call per object or one column query for the
// schema, staged or straight into the tree, and the fields of one object item.

#include "dbaccess/loading/loadutil.h"

#include "core/appcontext.h"
#include "core/statuspane.h"
#include "dbaccess/conditions/conditionnode.h"
#include "dbaccess/dbms/catalogreader.h"
#include "dbaccess/dbms/dbmsrules.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/texthelpers.h"
#include "dbaccess/tree/treehelpers.h"

#include <QHash>

#include <utility>
#include <vector>

using namespace kqcatalog;

namespace kqloading {

// The call scope covers the fetch alone and has ended by the time the caller reads columns or
// error text. The tree loaders pass a null stop.
SQLRETURN Fetch(odbc::Statement& statement, KQLoadStop* stop)
{
    KQLoadCallScope scope(stop, &statement);
    return statement.fetch();
}

// Walks both lists in step, so `out` needs at least as many targets as there are columns. A NULL
// value becomes an empty string. On the first column that cannot be read it returns false, and the
// targets before it are already filled.
bool ReadTexts(odbc::Statement& statement, std::initializer_list<SQLUSMALLINT> columns,
               std::initializer_list<QString*> out)
{
    auto target = out.begin();
    for (const SQLUSMALLINT column : columns) {
        std::optional<QString> value;
        if (!odbc::Succeeded(statement.getText(column, &value, kNamePieceBytes)))
            return false;
        **target++ = value.value_or(QString());
    }
    return true;
}

// Adds KQ_TREE_DATA_OFFSET to the item data, so callers pass the plain number (1 for an object,
// the ordinal for a field). TreeSink adds the same offset itself, which gives staged nodes and
// direct tree items equal data.
KQConditionNode* AddNode(KQConditionNode* parent, const QString& name, int image, std::int64_t data,
                         std::int32_t place)
{
    return parent->AddChild(name, static_cast<std::int32_t>(data + KQ_TREE_DATA_OFFSET), image,
                            parent, place, KQInsertNodeTreeItem);
}

// Objects are sorted by name under the group, but fields are appended in the order given, since
// their order is the column order. Fields ID and NAME get the ordinals 1 and 2. Progress moves one
// step per object, not per field, and may be null.
void NodeSink::Add(const QString& name, int image, const QStringList& fields)
{
    KQConditionNode* object = AddNode(m_group, name, image, 1, kq::TVI_SORT);
    int ordinal = 0;
    for (const QString& field : fields)
        AddNode(object, field, KQ_IMG_FIELD, ++ordinal, kq::TVI_LAST);
    if (m_progress)
        m_progress->StepConProgress();
}

// Has to run before Reading and End, which write to the pane chosen here. Side 0 gives pane 1 and
// side 1 gives pane 3; a negative side stands for the active one.
void TreeSink::Begin()
{
    m_pane = 2 * (m_side < 0 ? KQGetActiveSide() : m_side) + 1;
    KQSetStatusPaneIcon(m_pane, KQ_OBJ_TABLE);
}

void TreeSink::Reading(const QString& name)
{
    KQSetStatusPaneText(m_pane, name);
}

// Builds the same layout as NodeSink::Add, directly in the tree: the object sorted into its group,
// its fields in column order with ordinals from 1.
void TreeSink::Add(const QString& name, int image, const QStringList& fields)
{
    KQTreeItem* object = KQTreeInsertItem(m_tree, name, 1 + KQ_TREE_DATA_OFFSET, image, image,
                                          m_group, kq::TVI_SORT);
    int ordinal = 0;
    for (const QString& field : fields)
        KQTreeInsertItem(m_tree, field, ++ordinal + KQ_TREE_DATA_OFFSET, KQ_IMG_FIELD, KQ_IMG_FIELD,
                         object, kq::TVI_LAST);
}

// Clears the last object name and changes the icon, so the loaders call it after a stop or a
// failed row as well.
void TreeSink::End()
{
    KQSetStatusPaneText(m_pane, QString());
    KQSetStatusPaneIcon(m_pane, KQ_OBJ_DSN);
}

// The fields of the named objects from one read of the schema's columns in the DBMS's own
// catalog.
int LoadFieldsFromReader(const KQCatalogReader& reader, KQConnection* connection,
                         const KQNameSet& names, const QString& schema, int tables,
                         ObjectSink& sink, KQLoadStop* stop)
{
    KQTrace("Load fields names of the schema from its catalog\n");
    // Nothing asked for is a success, decided before sink.Begin so that the status pane is not
    // touched.
    if (names.empty())
        return 1;
    std::vector<KQCatalogColumn> columns;
    QString error;
    // The schema's columns are read once; one table alone when only one is asked for.
    const QString only = names.size() == 1 ? *names.begin() : QString();
    const int read = only.isEmpty()
                         ? reader.ReadColumnNames(connection, schema, &columns, &error, stop)
                         : reader.ReadColumns(connection, schema, only, &columns, &error, stop);
    if (!read) {
        // A stop can itself make the read fail, so it is tested first and ends the load without an
        // error message.
        if (Stopped(stop))
            return 0;
        KQTrace("ERROR Load fields names. ERROR - '%s' \n", U8(error).constData());
        ShowError(error);
        return 0;
    }
    if (Stopped(stop))
        return 0;
    const int image = tables ? KQ_IMG_TABLE : KQ_IMG_VIEW;
    // One node a table, keyed by its exact name, whatever order the rows come in.
    std::vector<std::pair<QString, QStringList>> tablesRead;
    // Maps a table name to its position in tablesRead; a position stays valid when the vector
    // grows, a pointer to an element would not. Rows A.x, B.y, A.z put A at 0 and B at 1, and the
    // third row finds 0, which leaves A with x and z and B with y.
    QHash<QString, std::size_t> at;
    for (const KQCatalogColumn& column : columns) {
        if (names.count(column.table) == 0)
            continue;
        const auto found = at.constFind(column.table);
        if (found == at.constEnd()) {
            at.insert(column.table, tablesRead.size());
            tablesRead.push_back({column.table, {column.column.m_columnName}});
        } else {
            tablesRead[*found].second << column.column.m_columnName;
        }
    }
    // The sink sees nothing until the whole read has succeeded. A stop from here on keeps the
    // tables already added and still returns 0.
    sink.Begin();
    for (const auto& [table, fields] : tablesRead) {
        if (Stopped(stop)) {
            KQTrace("Loading fields names was stopped\n");
            sink.End();
            return 0;
        }
        sink.Reading(table);
        sink.Add(table, image, fields);
    }
    sink.End();
    return Stopped(stop) ? 0 : 1;
}

// Runs one catalog call per name on a single reused statement, unless the DBMS has its own catalog
// reader. An object that fails turns the result to 0 but the loop goes on with the next name; only
// a stop ends it early.
int LoadFieldsPerObject(KQConnection* connection, const KQNameSet& names, const QString& schema,
                        int tables, ObjectSink& sink, KQLoadStop* stop)
{
    if (const KQCatalogReader* reader = KQCatalogReaderOf(connection))
        return LoadFieldsFromReader(*reader, connection, names, schema, tables, sink, stop);
    KQTrace("Load fields names for every table\n");
    odbc::Statement statement(*connection->Database());
    if (!statement.ok())
        return 0;
    const int image = tables ? KQ_IMG_TABLE : KQ_IMG_VIEW;
    int result = 1;
    sink.Begin();
    for (const QString& name : names) {
        sink.Reading(name);
        SQLRETURN rc;
        {
            // The inner block ends the scope as soon as the call returns, before the error text is
            // read.
            KQLoadCallScope scope(stop, &statement);
            rc = statement.columns(connection->m_catalog, schema, name, QString());
        }
        if (!odbc::Succeeded(rc)) {
            KQTrace("ERROR Load fields names for every table. Error - '%s'\n",
                    U8(ErrorText(statement, connection)).constData());
            result = 0;
        } else {
            const KQCatalogTarget target{name, schema, QString()};
            QStringList fields;
            for (;;) {
                rc = Fetch(statement, stop);
                if (rc == SQL_NO_DATA)
                    break;
                // The row's schema matters only when one was asked for.
                QString rowSchema, rowTable, column;
                // Without a schema the row's schema is not read, and rowSchema reaches RowMatches
                // empty, just like the target's schema.
                const bool read =
                    odbc::Succeeded(rc) &&
                    (schema.isEmpty()
                         ? ReadTexts(statement, {3, 4}, {&rowTable, &column})
                         : ReadTexts(statement, {2, 3, 4}, {&rowSchema, &rowTable, &column}));
                if (!read) {
                    KQTrace("ERROR Fetch fields names for every table. Error - '%s'\n",
                            U8(ErrorText(statement, connection)).constData());
                    result = 0;
                    // Leaves only the row loop; the cursor is still closed below and the next
                    // object gets its turn.
                    break;
                }
                // ODBC takes the table name of a columns call as a search pattern in which "_"
                // stands for any character, so a request for A_B may also bring rows of AXB. Those
                // must not end up among this object's fields.
                if (RowMatches(&target, rowTable, rowSchema))
                    fields << column;
            }
            // An object whose columns cannot be read is not shown.
            if (!fields.isEmpty())
                sink.Add(name, image, fields);
        }
        // The next columns call on this statement would fail with an invalid cursor state if the
        // cursor stayed open, so it is closed after failures too.
        statement.freeStmt(SQL_CLOSE);
        // Tested after the object was handed to the sink, so a stopped load keeps what it has and
        // reports 0.
        if (Stopped(stop)) {
            KQTrace("Loading fields names was stoped\n");
            result = 0;
            break;
        }
    }
    sink.End();
    return result;
}

// Reads the columns of the whole schema with one query and picks out the wanted tables on the way.
// It holds the fields of one table at a time, which works only while the rows of a table follow
// one another. Unlike the load per object, a row that cannot be read ends the whole load.
int LoadFieldsOfSchema(KQConnection* connection, const KQNameSet& names, const QString& schema,
                       int tables, ObjectSink& sink, KQLoadStop* stop)
{
    if (const KQCatalogReader* reader = KQCatalogReaderOf(connection))
        return LoadFieldsFromReader(*reader, connection, names, schema, tables, sink, stop);
    KQTrace("Load fields names \n");
    if (names.empty())
        return 1;
    odbc::Statement statement(*connection->Database());
    if (!statement.ok())
        return 0;
    SQLRETURN rc;
    {
        KQLoadCallScope scope(stop, &statement);
        rc = KQSelectAllColumnNames(connection, &statement, connection->m_catalog, schema);
    }
    if (!odbc::Succeeded(rc)) {
        const QString error = ErrorText(statement, connection);
        KQTrace("ERROR Load fields names. ERROR - '%s' \n", U8(error).constData());
        ShowError(error);
        return 0;
    }
    KQTrace("Select fields names is successful\n");

    // The Oracle query filters by owner itself and returns no schema column, so its rows skip
    // RowMatches. It also delivers the column name before the table name, hence the swapped
    // targets further down.
    const bool oracle = connection->m_dbType == KQ_DB_ORACLE;
    // The table name is left empty because `names` decides which tables are wanted.
    const KQCatalogTarget target{QString(), schema, QString()};
    const int image = tables ? KQ_IMG_TABLE : KQ_IMG_VIEW;
    // The rows come grouped by table: an object is complete when the next table begins.
    QString current;
    QStringList fields;
    // The check for empty fields makes the first call harmless, when no table has been read yet.
    auto flush = [&] {
        if (!fields.isEmpty())
            sink.Add(current, image, fields);
        fields.clear();
    };
    int result = 1;
    sink.Begin();
    for (;;) {
        rc = Fetch(statement, stop);
        if (rc == SQL_NO_DATA)
            break;
        QString rowSchema, table, column;
        const bool read = odbc::Succeeded(rc) &&
                          (oracle ? ReadTexts(statement, {1, 2}, {&column, &table})
                                  : ReadTexts(statement, {2, 3, 4}, {&rowSchema, &table, &column}));
        if (!read) {
            KQTrace("ERROR Fetch fields names. ERROR - '%s' \n",
                    U8(ErrorText(statement, connection)).constData());
            result = 0;
            break;
        }
        if ((!oracle && !RowMatches(&target, table, rowSchema)) || names.count(table) == 0)
            continue;
        // Rows A.x, A.y, B.z: the first flushes nothing and makes A current, the second only
        // appends, the third hands over A with x and y and makes B current. B goes to the sink
        // after the loop.
        if (fields.isEmpty() || table != current) {
            flush();
            current = table;
            sink.Reading(table);
        }
        fields << column;
        if (Stopped(stop)) {
            KQTrace("Loading fields names was stopped\n");
            result = 0;
            break;
        }
    }
    // The last table has no following table to complete it, so it is handed over here, before End.
    flush();
    sink.End();
    if (result)
        KQTrace("End fetch fields names and insert into tree\n");
    return result;
}

} // namespace kqloading

using namespace kqloading;

// Schema source 1 gives true whatever the DBMS; otherwise the type decides, so KQ_DB_ORACLE with
// another source gives false.
bool KQLoadsFieldsPerObject(int dbType, int schemaSource)
{
    return schemaSource == 1 || dbType == KQ_DB_SQLITE || dbType == KQ_DB_MYSQL ||
           dbType == KQ_DB_POSTGRESQL || dbType == KQ_DB_OTHER;
}

// Stages the objects as condition nodes below `group`, one catalog call each. A missing argument
// or a closed connection gives 0 before anything is added; a null `progress` just means no steps
// are reported.
int KQLoadFieldNodes(KQConnection* connection, const KQNameSet* names, const QString& schema,
                     KQConditionNode* group, int tables, KQConnectionLoadProgress* progress,
                     KQLoadStop* stop)
{
    if (!connection || !connection->IsOpen() || !names || !group)
        return 0;
    NodeSink sink(group, progress);
    return LoadFieldsPerObject(connection, *names, schema, tables, sink, stop);
}

// Writes straight into the tree and takes no stop, so it runs through all names. A negative `side`
// shows the progress in the active pane.
int KQLoadFieldTreeItems(KQConnection* connection, const KQNameSet* names, const QString& schema,
                         KQTreeModel* tree, KQTreeItem* group, int tables, int side)
{
    if (!connection || !connection->IsOpen() || !names || !tree || !group)
        return 0;
    TreeSink sink(tree, group, side);
    return LoadFieldsPerObject(connection, *names, schema, tables, sink, nullptr);
}

// Same staging as KQLoadFieldNodes, but fed by a single column query for the schema.
int KQLoadAllFieldNodes(KQConnection* connection, const KQNameSet* names, const QString& schema,
                        KQConditionNode* group, int tables, KQConnectionLoadProgress* progress,
                        KQLoadStop* stop)
{
    if (!connection || !connection->IsOpen() || !names || !group)
        return 0;
    NodeSink sink(group, progress);
    return LoadFieldsOfSchema(connection, *names, schema, tables, sink, stop);
}

// The direct tree counterpart of KQLoadAllFieldNodes, again without a stop or progress steps.
int KQLoadAllFieldTreeItems(KQConnection* connection, const KQNameSet* names, const QString& schema,
                            KQTreeModel* tree, KQTreeItem* group, int tables, int side)
{
    if (!connection || !connection->IsOpen() || !names || !tree || !group)
        return 0;
    TreeSink sink(tree, group, side);
    return LoadFieldsOfSchema(connection, *names, schema, tables, sink, nullptr);
}

// The caller fetches from `statement` afterwards and must know the column layout: name and table
// for Oracle, the ODBC columns layout for the others. The -1 for bad arguments equals SQL_ERROR,
// so callers handle it like a failed query.
SQLRETURN KQSelectAllColumnNames(KQConnection* connection, odbc::Statement* statement,
                                 const QString& catalog, const QString& schema)
{
    if (!connection || !statement || !statement->ok())
        return -1;
    // LoadFieldsOfSchema depends on this ORDER BY: TABLE_NAME keeps each table's rows together,
    // and COLUMN_ID makes the ordinals follow the column order.
    if (connection->m_dbType == KQ_DB_ORACLE) {
        // The schema is bound: a name holding "'" can neither break nor change the statement.
        return KQExecWithTextParams(*statement,
                                  QStringLiteral("SELECT COLUMN_NAME, TABLE_NAME FROM "
                                                 "ALL_TAB_COLUMNS WHERE OWNER = ?  ORDER BY "
                                                 "TABLE_NAME, COLUMN_ID"),
                                  {schema});
    }
    // Empty table and column names ask for the whole schema. ODBC orders this result by table and
    // ordinal position, which gives the grouping that the Oracle query sorts for.
    return statement->columns(catalog, schema, QString(), QString());
}

// Replaces the fields below one object item. It works without a sink or a stop, and shows a
// message when the query itself fails.
int KQLoadTableFieldItems(KQConnection* connection, KQTreeModel* tree, KQTreeItem* object)
{
    if (!connection || !connection->IsOpen() || !tree || !object)
        return 0;
    const QString name = tree->GetItemName(object);
    if (name.isEmpty())
        return 0;
    // The old fields go before the new ones are read, so that a reload cannot double them; after a
    // failed query the object has no fields.
    KQTreeDeleteChildItems(object, tree);
    odbc::Statement statement(*connection->Database());
    if (!statement.ok())
        return 1;
    // The schema item the object lies below names its schema; without one the owner does.
    QString schema = KQTreeGetSchemaName(tree, object, KQTreeGetItemKind(tree, object));
    if (schema.isEmpty())
        schema = connection->m_owner;
    if (const KQCatalogReader* reader = KQCatalogReaderOf(connection)) {
        std::vector<KQCatalogColumn> columns;
        QString error;
        if (!reader->ReadColumns(connection, schema, name, &columns, &error)) {
            KQTrace("ERROR Load fields names of '%s'. Error - '%s'\n", U8(name).constData(),
                    U8(error).constData());
            ShowError(error);
            return 0;
        }
        // The reader delivers the complete list first, so here the items are inserted either all
        // together or not at all.
        int ordinal = 0;
        for (const KQCatalogColumn& column : columns)
            KQTreeInsertItem(tree, column.column.m_columnName, ++ordinal + KQ_TREE_DATA_OFFSET,
                             KQ_IMG_FIELD, KQ_IMG_FIELD, object, kq::TVI_LAST);
        return 1;
    }
    const SQLRETURN rc = statement.columns(connection->m_catalog, schema, name, QString());
    if (!odbc::Succeeded(rc)) {
        const QString error = ErrorText(statement, connection);
        KQTrace("ERROR Load fields names of '%s'. Error - '%s'\n", U8(name).constData(),
                U8(error).constData());
        ShowError(error);
        return 0;
    }
    const KQCatalogTarget target{name, schema, QString()};
    // Counts only the rows that match, so a skipped row of another table leaves no gap in the
    // ordinals.
    int ordinal = 0;
    for (;;) {
        const SQLRETURN frc = statement.fetch();
        // The end of the rows is the only successful way out of this loop. A failed row returns 0
        // and leaves the fields inserted so far in the tree.
        if (frc == SQL_NO_DATA)
            return 1;
        QString rowSchema, rowTable, column;
        if (!odbc::Succeeded(frc) ||
            !ReadTexts(statement, {2, 3, 4}, {&rowSchema, &rowTable, &column})) {
            KQTrace("ERROR Fetch fields names of '%s'. Error - '%s'\n", U8(name).constData(),
                    U8(ErrorText(statement, connection)).constData());
            return 0;
        }
        if (RowMatches(&target, rowTable, rowSchema))
            KQTreeInsertItem(tree, column, ++ordinal + KQ_TREE_DATA_OFFSET, KQ_IMG_FIELD,
                             KQ_IMG_FIELD, object, kq::TVI_LAST);
    }
}
