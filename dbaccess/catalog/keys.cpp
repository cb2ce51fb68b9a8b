// Key readers: primary keys, indexes and foreign keys of a table.

#include "dbaccess/catalog/catalogutil.h"

#include "core/appcontext.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/catalogreader.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/sqlliteral.h"
#include "dbaccess/schema/value.h"

#include <algorithm>
#include <optional>

#include <vector>

using namespace kqcatalog;

namespace {

// Fetches rows into cleared copies of a scratch item until the result ends; false when a fetch
// failed. keep decides which fetched rows are collected.
template <typename Item, typename Fetch, typename Keep>
bool CollectRows(Fetch fetch, Keep keep, std::vector<Item>* rows)
{
    // One scratch item serves all rows. It is cleared before each fetch because a fetcher may
    // leave a field alone, as KQFetchForeignKeys does with a NULL rule, and the previous row's
    // value would otherwise carry over.
    Item item;
    for (;;) {
        item.Clear();
        const SQLRETURN rc = fetch(&item);
        // SQL_NO_DATA is the normal end. After another failure the rows read so far stay in the
        // vector, so the caller has to look at the result before using them.
        if (!odbc::Succeeded(rc))
            return rc == SQL_NO_DATA;
        // keep receives a pointer and may complete the item, for example with a missing name,
        // before the copy is stored.
        if (keep(&item))
            rows->push_back(item);
    }
}

// The answer of a catalog call that opens a result: an error is traced and shown; a warning
// (SQL_SUCCESS_WITH_INFO) is traced only, and the rows are read as usual.
void ReportSelect(SQLRETURN rc, odbc::Statement& statement, KQConnection* connection,
                  const char* prefix)
{
    if (rc == SQL_SUCCESS || rc == SQL_NO_DATA)
        return;
    const QString text = ErrorText(statement, connection);
    if (rc == SQL_SUCCESS_WITH_INFO) {
        KQTrace("%s WARNING: '%s'\n", prefix, U8(text).constData());
        return;
    }
    KQTrace("%s ERROR: '%s'\n", prefix, U8(text).constData());
    ShowError(text);
}

// A failed read's reason that no box showed, for the caller to show: the statement's text, or
// a plain one when the driver gave none.
void KeepUnshown(QString* error, const QString& text)
{
    // The first reason wins: text already in error is not overwritten by a later, more general
    // one. Callers may pass null when they want no reason.
    if (error && error->isEmpty())
        *error = text.isEmpty() ? QStringLiteral("The catalog could not be read") : text;
}

// After a failed catalog call: its box showed the driver's text, unless there was none.
void KeepIfNotShown(QString* error, const odbc::Statement& statement, KQConnection* connection)
{
    if (ErrorText(statement, connection).isEmpty())
        KeepUnshown(error, QString());
}

// These overloads give the three array types one common call, so that ReadFromCatalog can be
// written once for all of them.
void Append(KQPrimaryKeyArray* out, const KQPrimaryKeyItem* row)
{
    out->AddPrimaryKey(row);
}
void Append(KQIndexArray* out, const KQIndexItem* row)
{
    out->AddIndex(row);
}
void Append(KQForeignKeyArray* out, const KQForeignKeyItem* row)
{
    out->AddForeignKey(row);
}

// Reads through the DBMS's own catalog (read: the reader's call into a scratch array). -1 where
// the connection's DBMS has no reader; else 1, or 0 with the reason in error.
template <typename Array, typename Read>
int ReadFromCatalog(KQConnection* connection, const QString& table, Array* out, QString* error,
                    const char* prefix, Read read)
{
    // -1 sends the caller on to the ODBC catalog functions. 0 is a final failure, after which the
    // callers here don't try ODBC.
    const KQCatalogReader* reader = KQCatalogReaderOf(connection);
    if (!reader)
        return -1;
    // The reader fills a scratch array, so a read that fails halfway adds nothing to the caller's
    // array. Rows are appended to out, and what it held before stays.
    Array rows;
    QString text;
    if (!read(*reader, KQGetQualifier(connection), &rows, &text)) {
        KQTrace("%s ERROR: '%s'\n", prefix, U8(text).constData());
        KeepUnshown(error, text);
        return 0;
    }
    for (const auto& row : rows)
        Append(out, row.get());
    KQTrace("%s %d rows of '%s' from the DBMS's catalog\n", prefix, rows.GetSize(),
            U8(table).constData());
    return 1;
}

} // namespace

// ---- Primary keys -----------------------------------------------------------------------------

namespace {

// MariaDB Connector/ODBC answers SQLPrimaryKeys with KEY_SEQ numbered in the table's column
// order, whatever the key's order: each column's place in the key as the server keeps it.
void MySqlKeyOrder(KQConnection* connection, const QString& table,
                   std::vector<KQPrimaryKeyItem>* rows)
{
    // This is a refinement of rows that are already usable. When the query cannot be run, the
    // driver's numbering stays and the caller still reports success.
    try {
        odbc::Statement st(*connection->Database());
        // An empty qualifier turns into NULL and then into the session's current database. PRIMARY
        // is the fixed name the server gives to the index of a primary key.
        const QString sql = QStringLiteral(
            "SELECT COLUMN_NAME, SEQ_IN_INDEX FROM information_schema.STATISTICS WHERE "
            "TABLE_SCHEMA = COALESCE(NULLIF(?, ''), DATABASE()) AND TABLE_NAME = ? AND "
            "INDEX_NAME = 'PRIMARY'");
        // The bound values hold pointers to these two objects, so both must stay alive until the
        // statement has been executed.
        const KQValue schema = KQValue::Text(KQGetQualifier(connection));
        const KQValue name = KQValue::Text(table);
        std::vector<KQBoundValue> values(2);
        values[0].value = &schema;
        values[1].value = &name;
        KQBoundParameters parameters;
        if (!st.ok() || !odbc::Succeeded(st.prepare(sql)) ||
            !odbc::Succeeded(parameters.Bind(st, values)) || !odbc::Succeeded(st.execute()))
            return;
        while (odbc::Succeeded(st.fetch())) {
            std::optional<QString> column;
            std::optional<QString> seq;
            if (!odbc::Succeeded(st.getText(1, &column)) || !odbc::Succeeded(st.getText(2, &seq)) ||
                !column || !seq)
                continue;
            // Column names compare without regard to case on this server, so the driver's spelling
            // may differ from the catalog's.
            for (KQPrimaryKeyItem& item : *rows)
                if (item.m_columnName.compare(*column, Qt::CaseInsensitive) == 0)
                    item.m_keySeq = *seq;
        }
        // For a table (a, b) with the key (b, a) the driver gives a=1, b=2. The loop above changes
        // that to a=2, b=1, and the sort then puts b first. The numbers are kept as text, hence
        // toInt: as text, "10" would come before "2".
        std::stable_sort(rows->begin(), rows->end(),
                         [](const KQPrimaryKeyItem& a, const KQPrimaryKeyItem& b) {
                             return a.m_keySeq.toInt() < b.m_keySeq.toInt();
                         });
    } catch (const std::exception&) {
    }
}

} // namespace

SQLRETURN KQSelectPrimaryKeys(odbc::Statement* statement, KQConnection* connection,
                              const QString& table)
{
    if (!statement || !statement->ok() || Missing(connection) || table.isEmpty())
        return SQL_ERROR;
    try {
        // A driver without this function yields SQL_SUCCESS although no result is open. A caller
        // must ask HasFunction again before it fetches, as KQGetPrimaryKeyProperties does.
        if (!connection->HasFunction(SQL_API_SQLPRIMARYKEYS)) {
            KQTrace("Select PK Properties:Function 'SQLPRIMARYKEYS' is not exist in this ODBC "
                    "driver\n");
            return SQL_SUCCESS;
        }
        const SQLRETURN rc =
            statement->primaryKeys(CatalogOf(connection), SchemaOf(connection, table), table);
        // The driver's message is shown here, so callers should not show it a second time.
        // KeepIfNotShown covers the case where there was no text to show.
        ReportSelect(rc, *statement, connection, "Select PK Properties:");
        return rc;
    } catch (...) {
        KQTrace("Select PK Properties: Exeption\n");
        return SQL_ERROR;
    }
}

// Moves to the next row that belongs to the target and copies it into item. The return value is
// that of the fetch, so SQL_NO_DATA marks the end and a success with a warning still delivers a
// row.
SQLRETURN KQFetchPrimaryKeys(odbc::Statement* statement, KQConnection* connection,
                             KQPrimaryKeyItem* item, const KQCatalogTarget* target)
{
    if (!statement || !statement->ok() || Missing(connection) || !item)
        return SQL_ERROR;
    const SQLSMALLINT count = ResultColumns(*statement, "Fetch PK Properties:ERROR:");
    for (;;) {
        const SQLRETURN rc = statement->fetch();
        if (!odbc::Succeeded(rc)) {
            // The end of the result also arrives here, and only a real error is worth a trace.
            if (rc == SQL_ERROR)
                KQTrace("Fetch PK Properties:ERROR: '%s'\n",
                        U8(ErrorText(*statement, connection)).constData());
            return rc;
        }
        RowReader r(*statement, count);
        // Values go into locals first, so item is not changed unless the whole row could be read.
        QString schema, table, column, keySeq, name;
        // Columns are read in ascending order, because ODBC drivers need not support going back to
        // an earlier one. Schema and table come first so that a row of another table is skipped
        // before the rest is read.
        bool ok = r.Text(2, &schema) && r.Text(3, &table);
        if (ok && !RowMatches(target, table, schema))
            continue;
        ok = ok && r.Text(4, &column) && r.Text(5, &keySeq) && r.Text(6, &name);
        if (!ok) {
            KQTrace("Fetch PK Properties:ERROR: '%s'\n",
                    U8(ErrorText(*statement, connection)).constData());
            return SQL_ERROR;
        }
        item->m_tableName = table;
        item->m_columnName = column;
        item->m_keySeq = keySeq;
        item->m_pkName = name;
        item->m_dbType = connection->m_dbType;
        return rc;
    }
}

// Returns 1 on success, also for a table without a primary key, and 0 on failure. Keys reach out
// only after the whole read has succeeded, so a failure leaves it as it was.
int KQGetPrimaryKeyProperties(KQConnection* connection, const QString& table,
                              KQPrimaryKeyArray* out, QString* error)
{
    if (Missing(connection) || table.isEmpty() || !out) {
        KeepUnshown(error, QString());
        return 0;
    }
    KQTrace("Select PK Properties:For Table - '%s'\n", U8(table).constData());
    // The DBMS's own catalog is asked first. A result of 0 or 1 is final, and only -1 leads to the
    // ODBC path below.
    const int native = ReadFromCatalog(
        connection, table, out, error, "Select PK Properties:",
        [&](const KQCatalogReader& reader, const QString& schema, KQPrimaryKeyArray* rows,
            QString* text) { return reader.ReadPrimaryKey(connection, schema, table, rows, text); });
    if (native >= 0)
        return native;
    bool ok = false;
    std::vector<KQPrimaryKeyItem> rows;
    try {
        odbc::Statement st(*connection->Database());
        if (!st.ok()) {
            // No statement handle exists at this point, so the reason is taken from the
            // connection.
            const QString text = KQGetOdbcErrorText(nullptr, connection);
            KQTrace("Select PK Properties:: Alloc Stmt ERROR: '%s'\n", U8(text).constData());
            KeepUnshown(error, text);
        } else {
            const SQLRETURN rc = KQSelectPrimaryKeys(&st, connection, table);
            // This test has to come before the general success branch: the same code is returned
            // when the driver lacks the function, and a fetch without an open result would fail.
            if (rc == SQL_SUCCESS && !connection->HasFunction(SQL_API_SQLPRIMARYKEYS)) {
                ok = true; // nothing ran: no keys to fetch
            } else if (odbc::Succeeded(rc)) {
                const KQCatalogTarget target = TargetOf(connection, table);
                ok = CollectRows<KQPrimaryKeyItem>(
                    [&](KQPrimaryKeyItem* item) {
                        return KQFetchPrimaryKeys(&st, connection, item, &target);
                    },
                    [&](KQPrimaryKeyItem* item) {
                        // A row without a table name is filled in with the name that was asked
                        // for, so that later users of the item can rely on it.
                        if (item->m_tableName.isEmpty())
                            item->m_tableName = table;
                        KQTrace("Select PK Properties: Is added PK Properties '%s'\n",
                                U8(item->m_pkName).constData());
                        return true;
                    },
                    &rows);
                // The fetch functions only trace their errors and show no box, so the text is
                // handed to the caller here.
                if (!ok)
                    KeepUnshown(error, ErrorText(st, connection));
            } else {
                KeepIfNotShown(error, st, connection);
            }
        }
    } catch (...) {
        KQTrace("Select PK Properties:Exception \n");
        ok = false;
        KeepUnshown(error, QString());
    }
    if (!ok)
        return 0;
    // A key of one column has no order to correct, which saves the extra query. The correction
    // must come before the rows are copied to out.
    if (connection->m_dbType == KQ_DB_MYSQL && rows.size() > 1)
        MySqlKeyOrder(connection, table, &rows);
    for (const KQPrimaryKeyItem& item : rows)
        out->AddPrimaryKey(&item);
    return 1;
}

// ---- Indexes ----------------------------------------------------------------------------------

SQLRETURN KQSelectStatistics(odbc::Statement* statement, KQConnection* connection,
                             const QString& table, int uniqueOnly)
{
    if (!statement || !statement->ok() || Missing(connection) || table.isEmpty())
        return SQL_ERROR;
    // SQL_QUICK lets the driver leave out cardinality and page counts that are not at hand. Those
    // columns aren't read here, so nothing is lost by it.
    const SQLRETURN rc =
        statement->statistics(CatalogOf(connection), SchemaOf(connection, table), table,
                              uniqueOnly ? SQL_INDEX_UNIQUE : SQL_INDEX_ALL, SQL_QUICK);
    ReportSelect(rc, *statement, connection, "Select Index:");
    return rc;
}

// Delivers one item for each index column, so an index on two columns arrives as two items with
// the same name. Rows outside the target are passed over, and item is written only once the whole
// row has been read.
SQLRETURN KQFetchStatistics(odbc::Statement* statement, KQConnection* connection, KQIndexItem* item,
                            const KQCatalogTarget* target)
{
    if (!statement || !statement->ok() || Missing(connection) || !item)
        return SQL_ERROR;
    SQLSMALLINT count = -1;
    // A failed call resets the count to -1, so that RowReader never gets a value the driver may
    // have left half set.
    if (!odbc::Succeeded(statement->numResultCols(&count)))
        count = -1;
    for (;;) {
        const SQLRETURN rc = statement->fetch();
        if (!odbc::Succeeded(rc)) {
            if (rc == SQL_ERROR)
                KQTrace("Fetch Index Properties: Error '%s'\n",
                        U8(ErrorText(*statement, connection)).constData());
            return rc;
        }
        RowReader r(*statement, count);
        QString schema, table, nonUnique, owner, name, column, sort;
        bool ok = r.Text(2, &schema) && r.Text(3, &table);
        if (ok && !RowMatches(target, table, schema))
            continue;
        // Columns 7 and 8 are skipped, and column 8 is the position within the index. The order of
        // an index's columns is therefore carried by the order of the rows alone, which callers
        // must keep.
        ok = ok && r.Text(4, &nonUnique) && r.Text(5, &owner) && r.Text(6, &name) &&
             r.Text(9, &column) && r.Text(10, &sort);
        if (!ok) {
            KQTrace("Fetch Index Properties: Error '%s'\n",
                    U8(ErrorText(*statement, connection)).constData());
            return SQL_ERROR;
        }
        item->m_indexOwner = owner;
        item->m_indexName = name;
        item->m_columnName = column;
        // NON_UNIQUE is SQL_FALSE ("0") for an index that allows no duplicates.
        item->m_unique =
            nonUnique == QLatin1String("0") ? QStringLiteral("YES") : QStringLiteral("NO");
        // The one-letter codes become SQL keywords. Other text, such as the empty text of an index
        // without a sort order, passes through unchanged.
        if (sort == QLatin1String("A"))
            sort = QStringLiteral("ASC");
        else if (sort == QLatin1String("D"))
            sort = QStringLiteral("DESC");
        item->m_sortType = sort;
        item->m_dbType = connection->m_dbType;
        return rc;
    }
}

// Returns 1 on success, also when no index is found, and 0 on failure with out left as it was. A
// nonzero uniqueOnly limits the list to unique indexes on both paths.
int KQGetIndexProperties(KQConnection* connection, const QString& table, KQIndexArray* out,
                         int uniqueOnly, QString* error)
{
    if (Missing(connection) || !out || table.isEmpty()) {
        KeepUnshown(error, QString());
        return 0;
    }
    KQTrace("Select Index Properties:For Table - '%s'\n", U8(table).constData());
    const int native = ReadFromCatalog(
        connection, table, out, error, "Select Index Properties:",
        [&](const KQCatalogReader& reader, const QString& schema, KQIndexArray* rows,
            QString* text) {
            if (!reader.ReadIndexes(connection, schema, table, rows, text))
                return 0;
            // Walking backwards keeps the removal correct: with items 0 to 2, removing 1 moves
            // item 2 into its place, and that one has already been tested. With uniqueOnly at 0
            // the loop does not run at all.
            for (int i = rows->GetSize() - 1; uniqueOnly && i >= 0; --i)
                if (rows->GetAt(i)->m_unique != QLatin1String("YES"))
                    rows->RemoveAt(i);
            return 1;
        });
    if (native >= 0)
        return native;
    bool ok = false;
    std::vector<KQIndexItem> rows;
    try {
        odbc::Statement st(*connection->Database());
        if (!st.ok()) {
            const QString text = KQGetOdbcErrorText(nullptr, connection);
            KQTrace("Select Index Properties: Alloc Stmt ERROR: '%s'\n", U8(text).constData());
            KeepUnshown(error, text);
        } else if (!odbc::Succeeded(KQSelectStatistics(&st, connection, table, uniqueOnly))) {
            // A failed call has normally shown its message in ReportSelect, so a reason is kept
            // only if there was no text.
            KeepIfNotShown(error, st, connection);
        } else {
            const KQCatalogTarget target = TargetOf(connection, table);
            // The fetcher skips rows of other tables, and the second function drops rows that are
            // not wanted as indexes. A false from it passes over that row but does not end the
            // loop.
            ok = CollectRows<KQIndexItem>(
                [&](KQIndexItem* item) {
                    return KQFetchStatistics(&st, connection, item, &target);
                },
                [&](KQIndexItem* item) {
                    // The table-statistics row has no index name; a driver that ignores the
                    // unique-only request still gives only unique indexes.
                    if (item->m_indexName.isEmpty() ||
                        (uniqueOnly && item->m_unique != QLatin1String("YES")))
                        return false;
                    KQTrace("Select Index Properties: Is added Index - '%s' for Column - '%s'\n",
                            U8(item->m_indexName).constData(), U8(item->m_columnName).constData());
                    return true;
                },
                &rows);
            if (!ok)
                KeepUnshown(error, ErrorText(st, connection));
        }
    } catch (...) {
        KQTrace("Select Index Properties: Exception\n");
        ok = false;
        KeepUnshown(error, QString());
    }
    if (!ok)
        return 0;
    for (const KQIndexItem& item : rows)
        out->AddIndex(&item);
    return 1;
}

// Lists indexes that cover only some of the rows or that are built on expressions. It returns 0
// for bad arguments or a failed query, and otherwise 1, possibly with an empty list.
int KQGetConditionalIndexNames(KQConnection* connection, const QString& table, QStringList* out)
{
    if (Missing(connection) || !out || table.isEmpty())
        return 0;
    // Unlike the array readers in this file, which append, this replaces the list.
    out->clear();
    // Names from the catalog, written by the session's own literal rules.
    auto literal = [connection](const QString& text) {
        return KQSqlStringLiteral(*connection, text);
    };
    QString sql;
    if (connection->m_dbType == KQ_DB_POSTGRESQL) {
        // Without a schema the table is looked up as an unqualified name would be, through the
        // session's search path. With one, the name must match exactly.
        const QString schema = SchemaOf(connection, table);
        // indpred is set for a partial index and indexprs for one with an expression. Both texts
        // go into a single arg call, which replaces them in one pass, so a "%2" inside a table
        // name is not taken for a placeholder.
        sql = QStringLiteral("SELECT c.relname FROM pg_catalog.pg_index i "
                             "JOIN pg_catalog.pg_class c ON c.oid = i.indexrelid "
                             "JOIN pg_catalog.pg_class t ON t.oid = i.indrelid "
                             "JOIN pg_catalog.pg_namespace n ON n.oid = t.relnamespace "
                             "WHERE t.relname = %1 AND %2 "
                             "AND (i.indpred IS NOT NULL OR i.indexprs IS NOT NULL)")
                  .arg(literal(table), schema.isEmpty()
                                           ? QStringLiteral("pg_catalog.pg_table_is_visible(t.oid)")
                                           : QStringLiteral("n.nspname = ") + literal(schema));
    } else if (connection->m_dbType == KQ_DB_SQLITE) {
        // The list of the table's indexes feeds the inner query, which looks at each index's
        // columns. SQLite marks a column that is an expression with the cid -2, and a rowid column
        // with -1, so the test must be for -2 exactly.
        sql = QStringLiteral("SELECT l.name FROM pragma_index_list(%1) l WHERE l.partial "
                             "OR EXISTS (SELECT 1 FROM pragma_index_xinfo(l.name) x "
                             "WHERE x.cid = -2)")
                  .arg(literal(table));
    } else {
        // Other DBMSs are not queried. The answer is a success with no names, which a caller
        // cannot tell from a table that has no such index.
        return 1;
    }
    try {
        // Cursor counts columns from 0, while the row readers above count from 1. A NULL name is
        // skipped.
        odbc::Cursor cursor(*connection->Database(), sql);
        while (cursor.next())
            if (const std::optional<QString> name = cursor.text(0))
                out->append(*name);
    } catch (const odbc::DbError& e) {
        KQTrace("Select Index Properties: conditional indexes of '%s': %s\n", U8(table).constData(),
                U8(e.message()).constData());
        // Names read before the error are dropped, so a 0 never comes with a partial list.
        // Exceptions of other types pass on to the caller.
        out->clear();
        return 0;
    }
    return 1;
}

// ---- Foreign keys -----------------------------------------------------------------------------

QString KQForeignKeyRuleText(int rule)
{
    // An unknown rule gives an empty text, which KQFetchForeignKeys takes as the sign to leave the
    // item's rule alone.
    switch (rule) {
    case SQL_CASCADE:
        return QStringLiteral("Cascade");
    case SQL_NO_ACTION:
        return QStringLiteral("No Action");
    case SQL_SET_NULL:
        return QStringLiteral("Set Null");
    case SQL_SET_DEFAULT:
        return QStringLiteral("Set Default");
    case SQL_RESTRICT:
        return QStringLiteral("Restrict");
    default:
        return QString();
    }
}

SQLRETURN KQSelectForeignKeys(odbc::Statement* statement, KQConnection* connection,
                              const QString& pkCatalog, const QString& pkSchema,
                              const QString& pkTable, const QString& fkCatalog,
                              const QString& fkSchema, const QString& fkTable)
{
    // Table names are not checked here, unlike in the primary key and index calls, because a
    // caller may fill in just one side of the relation and leave the other empty.
    if (!statement || !statement->ok() || Missing(connection))
        return SQL_ERROR;
    // As with primary keys, SQL_SUCCESS is returned although nothing ran, and the caller must ask
    // HasFunction before it fetches.
    if (!connection->HasFunction(SQL_API_SQLFOREIGNKEYS)) {
        KQTrace("Select Foreign Key Properties:Function 'SQLFOREIGNKEYS' is not exist in this "
                "ODBC driver\n");
        return SQL_SUCCESS;
    }
    const SQLRETURN rc =
        statement->foreignKeys(pkCatalog, pkSchema, pkTable, fkCatalog, fkSchema, fkTable);
    ReportSelect(rc, *statement, connection, "Select Foreign Key Properties:");
    return rc;
}

// Delivers one item for each column pair of a foreign key, so a key over two columns arrives as
// two items. The column's number within its key is not part of the item and goes to keySeq, if
// that is given.
SQLRETURN KQFetchForeignKeys(odbc::Statement* statement, KQConnection* connection,
                             KQForeignKeyItem* item, const KQCatalogTarget* target, int* keySeq)
{
    if (!statement || !statement->ok() || Missing(connection) || !item)
        return SQL_ERROR;
    SQLSMALLINT count = -1;
    if (!odbc::Succeeded(statement->numResultCols(&count)))
        count = -1;
    for (;;) {
        const SQLRETURN rc = statement->fetch();
        if (!odbc::Succeeded(rc)) {
            if (rc == SQL_ERROR)
                KQTrace("Fetch Index Properties: Error '%s'\n",
                        U8(ErrorText(*statement, connection)).constData());
            return rc;
        }
        RowReader r(*statement, count);
        QString pkSchema, pkTable, pkColumn, fkSchema, fkTable, fkColumn, name;
        std::int16_t seq = 0, updateRule = 0, deleteRule = 0;
        // Both flags start as true, so a rule counts only after the reader has reported a value
        // for it. Without them a NULL could pass for the rule whose code is 0.
        bool updateNull = true, deleteNull = true;
        bool ok = r.Text(2, &pkSchema) && r.Text(3, &pkTable) && r.Text(4, &pkColumn) &&
                  r.Text(6, &fkSchema) && r.Text(7, &fkTable);
        // The filter looks at the referencing table. The referenced one may be any table, since
        // finding it is the purpose of the read.
        if (ok && !RowMatches(target, fkTable, fkSchema))
            continue;
        ok = ok && r.Text(8, &fkColumn) && r.Int16(9, &seq) &&
             r.Int16(10, &updateRule, &updateNull) && r.Int16(11, &deleteRule, &deleteNull) &&
             r.Text(12, &name);
        if (!ok) {
            KQTrace("Fetch Index Properties: Error '%s'\n",
                    U8(ErrorText(*statement, connection)).constData());
            return SQL_ERROR;
        }
        item->m_pkSchema = pkSchema;
        item->m_pkTable = pkTable;
        item->m_pkColumn = pkColumn;
        item->m_fkSchema = fkSchema;
        item->m_fkTable = fkTable;
        item->m_fkColumn = fkColumn;
        item->m_fkName = name;
        item->m_dbType = connection->m_dbType;
        // A NULL rule and unknown rules leave the text as it was.
        if (!updateNull && !KQForeignKeyRuleText(updateRule).isEmpty())
            item->m_updateRule = KQForeignKeyRuleText(updateRule);
        if (!deleteNull && !KQForeignKeyRuleText(deleteRule).isEmpty())
            item->m_deleteRule = KQForeignKeyRuleText(deleteRule);
        if (keySeq)
            *keySeq = seq;
        return rc;
    }
}

// Works in the same steps as KQGetPrimaryKeyProperties: the DBMS's catalog first, then ODBC, with
// out filled only at the end. It returns 1 also for a table without foreign keys.
int KQLoadForeignKeyProperties(KQConnection* connection, const QString& table,
                               KQForeignKeyArray* out, QString* error)
{
    if (Missing(connection) || table.isEmpty() || !out) {
        KeepUnshown(error, QString());
        return 0;
    }
    KQTrace("Select Foreign Key Properties:For Table - '%s'\n", U8(table).constData());
    const int native = ReadFromCatalog(
        connection, table, out, error, "Select Foreign Key Properties:",
        [&](const KQCatalogReader& reader, const QString& schema, KQForeignKeyArray* rows,
            QString* text) { return reader.ReadForeignKeys(connection, schema, table, rows, text); });
    if (native >= 0)
        return native;
    bool ok = false;
    std::vector<KQForeignKeyItem> rows;
    try {
        odbc::Statement st(*connection->Database());
        if (!st.ok()) {
            const QString text = KQGetOdbcErrorText(nullptr, connection);
            KQTrace("Select Foreign Key Properties: Alloc Stmt ERROR: '%s'\n",
                    U8(text).constData());
            KeepUnshown(error, text);
        } else {
            // The referenced side stays empty and only the referencing side is given, which asks
            // for the keys this table holds. Filling the first three instead would ask which
            // tables refer to it.
            const SQLRETURN rc =
                KQSelectForeignKeys(&st, connection, QString(), QString(), QString(),
                                    CatalogOf(connection), SchemaOf(connection, table), table);
            // Has to be tested before the general success branch, for no result is open when the
            // driver lacks the function.
            if (rc == SQL_SUCCESS && !connection->HasFunction(SQL_API_SQLFOREIGNKEYS)) {
                ok = true; // nothing ran: no keys to fetch
            } else if (odbc::Succeeded(rc)) {
                const KQCatalogTarget target = TargetOf(connection, table);
                // A driver that reports no FK_NAME (SQLite) gets names made of the two tables
                // and the key's number on the table; a key starts where KEY_SEQ is 1.
                int keySeq = 0;
                // These variables live outside the two functions below because a made-up name has
                // to last over all rows of its key.
                int unnamedKeys = 0;
                QString unnamedName;
                ok = CollectRows<KQForeignKeyItem>(
                    [&](KQForeignKeyItem* item) {
                        // The fetch sets the number only when it delivers a row, so it is reset to
                        // keep the previous row's value from being used.
                        keySeq = 0;
                        return KQFetchForeignKeys(&st, connection, item, &target, &keySeq);
                    },
                    [&](KQForeignKeyItem* item) {
                        // Suppose table o has an unnamed two-column key to c and then a one-column
                        // key to p. The numbers 1, 2, 1 give o_c_fk1, o_c_fk1 and o_p_fk2. This
                        // relies on the rows of one key following each other. Keys that have a
                        // name don't raise the counter.
                        if (item->m_fkName.isEmpty()) {
                            // The second test covers a first unnamed row whose number is above 1:
                            // there is no earlier name to reuse, so one is made.
                            if (keySeq <= 1 || unnamedName.isEmpty())
                                unnamedName = QStringLiteral("%1_%2_fk%3")
                                                  .arg(item->m_fkTable, item->m_pkTable)
                                                  .arg(++unnamedKeys);
                            item->m_fkName = unnamedName;
                        }
                        KQTrace("Select Foreign Key Properties: Is added Foreign Key - '%s'\n",
                                U8(item->m_fkName).constData());
                        return true;
                    },
                    &rows);
                // The rows collected before a failed fetch are given up, and the reason goes to
                // the caller because no box has shown it.
                if (!ok)
                    KeepUnshown(error, ErrorText(st, connection));
            } else {
                KeepIfNotShown(error, st, connection);
            }
        }
    } catch (...) {
        KQTrace("Select Foreign Key Properties: Exception\n");
        ok = false;
        KeepUnshown(error, QString());
    }
    if (!ok)
        return 0;
    // Reached only after a complete read, so the caller sees either all keys or none of them.
    for (const KQForeignKeyItem& item : rows)
        out->AddForeignKey(&item);
    return 1;
}

int KQGetForeignKeyProperties(KQConnection* connection, const QString& table,
                              KQForeignKeyArray* out, QString* error)
{
    // A plain forward with the same results and the same rules for out and error.
    return KQLoadForeignKeyProperties(connection, table, out, error);
}
