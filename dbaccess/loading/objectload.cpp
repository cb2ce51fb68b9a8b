// Table and view names: from the catalog, from a custom schema file, and the custom schema
// wizard's name list.

#include "dbaccess/loading/loadutil.h"

#include "core/appcontext.h"
#include "core/documents/customschema.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/catalogreader.h"

#include <QFileInfo>

#include <algorithm>
#include <functional>

using namespace kqcatalog;
using namespace kqloading;

namespace {

// Adds the names that list takes from the custom schema file to out: 1; 0 for an empty path, no
// output, a missing file or one that could not be read (traced).
int ReadCustomSchemaNames(const QString& path, KQNameSet* out,
                          const std::function<void(const KQCustomSchema&, QStringList*)>& list)
{
    // A missing file gives 0 without a trace; only one that exists but does not load is traced.
    if (path.isEmpty() || !out || !QFileInfo::exists(path))
        return 0;
    const KQCustomSchema document(path);
    if (!document.IsLoaded()) {
        KQTrace("ERROR Load custom schema file '%s' - the file could not be read\n",
                U8(path).constData());
        return 0;
    }
    // The list may hold repeats in any order; the set drops them and sorts. Names already in out
    // stay.
    QStringList names;
    list(document, &names);
    out->insert(names.begin(), names.end());
    return 1;
}

} // namespace

bool KQSkipExcelName(const KQNameSet& names, const QString& name)
{
    // With "Sheet1$" in names, "Sheet1" is skipped, while "Sheet1$" itself never is. A plain name
    // that arrives before its "$" form is kept, so the result depends on row order.
    return !name.endsWith(QLatin1Char('$')) && names.count(name + QLatin1Char('$')) != 0;
}

// Takes one of two routes: the DBMS's catalog reader, which delivers all objects at once, or an
// ODBC table query read row by row. Names go straight into out, so after a 0 it may hold part of
// the list.
int KQLoadTableNames(KQConnection* connection, KQNameSet* out, const QString& schema, int tables,
                     KQLoadStop* stop, KQConnectionLoadProgress* progress)
{
    KQTrace("Load tables names\n");
    if (!connection || !connection->IsOpen() || !out || Stopped(stop))
        return 0;
    if (const KQCatalogReader* reader = KQCatalogReaderOf(connection)) {
        if (progress)
            progress->CompletedLoaded(0, 0);
        std::vector<KQCatalogObject> objects;
        QString error;
        if (!reader->ReadObjects(connection, schema, tables != 0, &objects, &error, stop)) {
            // Tested before the error is reported, so a read that ended because of a stop shows no
            // message box.
            if (Stopped(stop))
                return 0;
            KQTrace("ERROR Load tables names ERROR - '%s'\n", U8(error).constData());
            ShowError(error);
            return 0;
        }
        int count = 0;
        for (const KQCatalogObject& object : objects) {
            out->insert(object.name);
            if (progress)
                progress->CompletedLoaded(++count, 1);
        }
        return Stopped(stop) ? 0 : 1;
    }
    odbc::Statement statement(*connection->Database());
    if (!statement.ok())
        return 0;
    const bool excel = connection->m_dbType == KQ_DB_EXCEL;
    // The group constants already carry the single quotes that ODBC accepts around a table type,
    // so they serve as the type filter too. Excel gets an empty type.
    const QString type = excel ? QString() : tables ? KQ_GROUP_TABLE : KQ_GROUP_VIEW;
    SQLRETURN rc;
    {
        // The block ends the bracket right after the call, so a stop request no longer sees this
        // statement as busy while an error message is open.
        KQLoadCallScope scope(stop, &statement);
        rc = statement.tables(connection->m_catalog, schema, QString(), type);
    }
    if (!odbc::Succeeded(rc)) {
        const QString error = ErrorText(statement, connection);
        KQTrace("ERROR Load tables names ERROR - '%s'\n", U8(error).constData());
        ShowError(error);
        return 0;
    }
    if (progress)
        progress->CompletedLoaded(0, 0);
    // SQLTables takes the schema as a pattern in which "_" matches any character, so asking for
    // "a_b" can also return rows of "axb". The target lets RowMatches drop them.
    const KQCatalogTarget target{QString(), schema, QString()};
    int count = 0;
    for (;;) {
        rc = Fetch(statement, stop);
        // The loop's only successful end; a result without rows also gives 1.
        if (rc == SQL_NO_DATA)
            return 1;
        QString catalog, rowSchema, name;
        // Columns 1 to 3 of an SQLTables row are catalog, schema and table name, listed in the
        // increasing order ReadTexts needs.
        if (!odbc::Succeeded(rc) ||
            !ReadTexts(statement, {1, 2, 3}, {&catalog, &rowSchema, &name})) {
            KQTrace("ERROR Fetch tables names ERROR - '%s'\n",
                    U8(ErrorText(statement, connection)).constData());
            return 0;
        }
        if (!RowMatches(&target, QString(), rowSchema))
            continue;
        // Placed after the schema test, so a dropped row cannot set the connection's catalog or
        // owner. A NULL reads as "", which leaves the field open for a later row.
        if (connection->m_catalog.isEmpty())
            connection->m_catalog = catalog;
        if (connection->m_owner.isEmpty())
            connection->m_owner = rowSchema;
        if (excel && KQSkipExcelName(*out, name))
            continue;
        out->insert(name);
        if (progress)
            progress->CompletedLoaded(++count, 1);
        if (Stopped(stop))
            return 0;
    }
}

int KQLoadCustomSchemaObjects(const QString& path, KQNameSet* out, const QString& schema,
                              int tables)
{
    return ReadCustomSchemaNames(path, out, [&](const KQCustomSchema& d, QStringList* names) {
        d.GetObjectNames(schema, names, tables ? 1 : 0);
    });
}

int KQLoadCustomSchemaNames(const QString& path, KQNameSet* out)
{
    return ReadCustomSchemaNames(
        path, out, [](const KQCustomSchema& d, QStringList* names) { d.GetSchemaNames(names); });
}

namespace kqloading {

int LoadGroupNames(KQConnection* connection, const QString& schema, int tables, KQNameSet* names,
                   KQLoadStop* stop)
{
    // The file route takes no stop; a caller has to test it afterwards.
    if (connection->m_schemaSource == 1)
        return KQLoadCustomSchemaObjects(connection->m_customSchemaFile, names, schema, tables);
    if (connection->m_schemaSource == 2)
        return KQLoadTableNames(connection, names, schema, tables, stop, nullptr);
    // Differs from 0, so a caller can tell an unknown source from a failed load.
    return -1;
}

} // namespace kqloading

int KQFillObjectNameList(std::vector<KQObjectNameRow>* rows, KQConnection* connection,
                         const QString& groupType, const QString& schema, const QString& path,
                         int source, KQLoadStop* stop, std::int64_t itemData,
                         KQConnectionLoadProgress* progress)
{
    if (!rows)
        return 0;
    // The source is checked before the group type: an unknown source gives 0 even for a group that
    // would yield no rows.
    if (source == 1) {
        if (path.isEmpty())
            return 0;
    } else if (source == 2 || source == 3) {
        if (!connection || !connection->IsOpen())
            return 0;
    } else {
        return 0;
    }
    const bool tables = IsGroup(groupType, KQ_GROUP_TABLE);
    if (!tables && !IsGroup(groupType, KQ_GROUP_VIEW))
        return 1;
    KQNameSet names;
    const int loaded =
        source == 1 ? KQLoadCustomSchemaObjects(path, &names, schema, tables ? 1 : 0)
                    : KQLoadTableNames(connection, &names, schema, tables ? 1 : 0, stop, progress);
    // A failed or stopped name load also ends here with 1, and names read before it are dropped.
    // An empty name sorts first in the set, so looking at begin() is enough to find one.
    if (loaded != 1 || names.empty() || names.begin()->isEmpty())
        return 1;
    // The set keeps the names sorted case-sensitively.
    const QString kind = tables ? QStringLiteral("TABLE") : QStringLiteral("VIEW");
    // Room for the group at once (growing past it still doubles, so groups that follow are
    // not copied for every few rows).
    if (rows->capacity() < rows->size() + names.size())
        rows->reserve(std::max(rows->size() + names.size(), 2 * rows->capacity()));
    // Starts again with each call, so a second group appended to the same rows counts from 1.
    int number = 0;
    for (const QString& name : names) {
        // Rows made before the stop stay in the list and the result is still 1.
        if (Stopped(stop))
            break;
        if (name.isEmpty())
            continue;
        // Names from a custom schema file start checked, those from the catalog unchecked.
        rows->push_back({{QString(QLatin1String("")), name, kind, schema}, itemData, source == 1});
        if (progress)
            progress->CompletedLoaded(++number, 2);
    }
    return 1;
}
