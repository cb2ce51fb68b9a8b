#pragma once
// The catalog readers: what a data source says about a table, turned into schema items.
// Columns (as column items and as raw column records), primary keys, indexes, foreign keys, a
// stored procedure's text and row counts.
//
// Three layers: a query function that runs one catalog call on a given statement and returns
// its ODBC code, a fetch function that reads the next row into one item and returns the fetch's
// code, and a reader that owns its statement, fetches while rows come, appends copies of the
// items to an array and returns 1 or 0. Functions that return ODBC codes give -1 when their
// statement, connection or item is missing.
//
// Catalog and schema arguments are the connection's catalog and owner (each null when empty).
// Catalog calls that take patterns get them escaped; every reader also drops rows of another
// table (TABLE_NAME, and TABLE_SCHEM when an owner was passed, compared exactly). Every text is
// read whole. The readers never throw: errors are traced and turned into their results. A
// catalog call or fetch that fails makes the reader return 0 (or SQL_ERROR), never 1 with an
// empty or partial list.
//
// When the connection's current object kind is 17 to 19 (a virtual table is selected), the
// column readers read the columns of the virtual table's SELECT statement, stored in the
// connection settings section "CUSTOMTABLE_<data source name>".

#include "kqdbaccess_export.h"

#include <QString>
#include <QStringList>

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <vector>

class KQConnection;
class KQColumnArray;
class KQColumnItem;
struct KQOrigColumn;
class KQPrimaryKeyArray;
class KQPrimaryKeyItem;
class KQIndexArray;
class KQIndexItem;
class KQForeignKeyArray;
class KQForeignKeyItem;
class KQProcedureItem;
class KQTableInfo;

namespace odbc {
class Statement;
}

// The table (and schema, and column) a catalog result is read for: a fetch skips rows whose
// TABLE_NAME, TABLE_SCHEM or COLUMN_NAME differs exactly from a non-empty member.
struct KQDBACCESS_EXPORT KQCatalogTarget
{
    QString table;
    QString schema;
    QString column;
    // Where not empty, a column row of another TABLE_CAT is skipped too (MariaDB's driver takes
    // the database name for a pattern).
    QString catalog = QString();
};

// ---- Column properties ----------------------------------------------------------------------

// All columns of a table as column items, appended in catalog order. 1, 0 when the catalog
// could not be read, -1 for a missing connection, output or table. Kinds 17 to 19: the
// virtual table's columns. SQLite, PostgreSQL and MariaDB: everything comes from the DBMS's own
// catalog (KQCatalogReader), the type facts as the ODBC driver's column catalog gives them, the
// attributes (KQColumnItem::m_nativeType ...) and MariaDB's nullability as the DBMS declares
// them.
KQDBACCESS_EXPORT int KQGetColumnProperties(KQConnection* connection, const QString& table,
                                            KQColumnArray* out);
// The table's columns whose values the server computes (generated, VIRTUAL or STORED): a row
// written to the table leaves them out. Empty when there is none or the catalog could not be read.
KQDBACCESS_EXPORT QStringList KQGetGeneratedColumns(KQConnection* connection, const QString& table);
// The table's columns that the server sets on every UPDATE of a row (MariaDB's ON UPDATE
// CURRENT_TIMESTAMP): an UPDATE that should keep the row's value sets them explicitly. Empty when
// there is none or the catalog could not be read.
KQDBACCESS_EXPORT QStringList KQGetOnUpdateColumns(KQConnection* connection, const QString& table);
// One column into the item: 0 when it was found (exact name), SQL_NO_DATA with the item
// untouched when it was not, SQL_ERROR when the query failed, -1 for missing arguments.
KQDBACCESS_EXPORT SQLRETURN KQGetColumnPropertiesOne(KQConnection* connection, const QString& table,
                                                     const QString& column, KQColumnItem* out);
// The column properties of the descriptor's enabled fields (each paired with the column of the
// same name); every column for a virtual table. 1/0.
KQDBACCESS_EXPORT int KQGetTableColumnProperties(const KQTableInfo* table, KQColumnArray* out);
// The columns of a virtual table's definition. 1/0; the output is emptied on 0.
KQDBACCESS_EXPORT int KQGetVirtualColumnProperties(KQConnection* connection, const QString& name,
                                                   KQColumnArray* out);
// The column query (SQLColumns, or the data dictionary on Oracle) on the given statement;
// column empty for all columns.
KQDBACCESS_EXPORT SQLRETURN KQSelectColumnProperties(odbc::Statement* statement,
                                                     KQConnection* connection, const QString& table,
                                                     const QString& column);
// The next row of that query (of the target, when given) into the item.
KQDBACCESS_EXPORT SQLRETURN KQFetchColumnProperties(odbc::Statement* statement,
                                                    KQConnection* connection, KQColumnItem* item,
                                                    const KQCatalogTarget* target = nullptr);

// ---- Raw columns ----------------------------------------------------------------------------

// All columns of a table as raw records; results as KQGetColumnProperties.
KQDBACCESS_EXPORT int KQGetOrigColumns(KQConnection* connection, const QString& table,
                                       KQColumnArray* out);
// One raw column; results as KQGetColumnPropertiesOne.
KQDBACCESS_EXPORT SQLRETURN KQGetOrigColumnOne(KQConnection* connection, const QString& table,
                                               const QString& column, KQOrigColumn* out);
KQDBACCESS_EXPORT int KQGetVirtualOrigColumns(KQConnection* connection, const QString& name,
                                              KQColumnArray* out);
// The next row of an SQLColumns result (of the target, when given) into the record.
KQDBACCESS_EXPORT SQLRETURN KQFetchOrigColumns(odbc::Statement* statement, KQConnection* connection,
                                               KQOrigColumn* record,
                                               const KQCatalogTarget* target = nullptr);

// ---- Row adjustments (no driver needed) -----------------------------------------------------

// The adjustments of a fetched SQLColumns row of column properties. The item holds the row as
// read: data type = TYPE_NAME, length = BUFFER_LENGTH, scale = DECIMAL_DIGITS, precision =
// NUM_PREC_RADIX, default = COLUMN_DEF, SQL type = DATA_TYPE; columnSize is COLUMN_SIZE as
// text, nullable NULLABLE.
KQDBACCESS_EXPORT void KQAdjustColumnRow(int dbType, KQColumnItem* item, const QString& columnSize,
                                         int nullable);
// A SQLite column's sizes as its declared type gives them (the SQLite driver's SQLColumns
// answers are shifted: DECIMAL(12,2) comes back with COLUMN_SIZE 2, and DECIMAL_DIGITS and
// NUM_PREC_RADIX hold the radix and the nullability). "NAME(a)" or "NAME(a,b)": a character or
// binary type (CHAR, CLOB, TEXT, BLOB, BINARY in the name) has the length a; any other has the
// precision a and the scale b (0 when only a is given). Whatever the declaration does not give
// is empty (KQAdjustColumnRow then keeps the driver's BUFFER_LENGTH as the length).
KQDBACCESS_EXPORT void KQSqliteDeclaredSizes(const QString& declaredType, QString* length,
                                             QString* precision, QString* scale);
// The SQL type of an Oracle national type name (-8, -9, -10), 0 for other names.
KQDBACCESS_EXPORT int KQOracleNationalType(const QString& dataType);
// Oracle dictionary row: the length of a national type (-8, -9, -10) halved.
KQDBACCESS_EXPORT void KQAdjustOracleColumnRow(KQColumnItem* item);
// The adjustments of a raw record (Oracle national types, Access types, buffer length of the
// national types).
KQDBACCESS_EXPORT void KQAdjustOrigColumnRow(int dbType, KQOrigColumn* record);

// ---- Primary keys ---------------------------------------------------------------------------

// The key columns in the driver's order. 1 (also for a driver without SQLPrimaryKeys), 0 when
// the arguments are missing or the catalog could not be read. A failed catalog call shows the
// driver's text in a box; any other failure's reason goes to error (when given) instead, so a
// caller that shows error when it is not empty shows every failure once.
KQDBACCESS_EXPORT int KQGetPrimaryKeyProperties(KQConnection* connection, const QString& table,
                                                KQPrimaryKeyArray* out, QString* error = nullptr);
KQDBACCESS_EXPORT SQLRETURN KQSelectPrimaryKeys(odbc::Statement* statement,
                                                KQConnection* connection, const QString& table);
KQDBACCESS_EXPORT SQLRETURN KQFetchPrimaryKeys(odbc::Statement* statement, KQConnection* connection,
                                               KQPrimaryKeyItem* item,
                                               const KQCatalogTarget* target = nullptr);

// ---- Indexes --------------------------------------------------------------------------------

// One item per index column; only unique indexes with uniqueOnly. 1/0; error as for the
// primary keys.
KQDBACCESS_EXPORT int KQGetIndexProperties(KQConnection* connection, const QString& table,
                                           KQIndexArray* out, int uniqueOnly,
                                           QString* error = nullptr);
KQDBACCESS_EXPORT SQLRETURN KQSelectStatistics(odbc::Statement* statement, KQConnection* connection,
                                               const QString& table, int uniqueOnly);
KQDBACCESS_EXPORT SQLRETURN KQFetchStatistics(odbc::Statement* statement, KQConnection* connection,
                                              KQIndexItem* item,
                                              const KQCatalogTarget* target = nullptr);
// The names of the table's indexes that hold only where their predicate does (partial) or that
// index expressions: PostgreSQL (pg_index.indpred, indexprs) and SQLite (index_list's partial,
// index_xinfo's column -2); other DBMSs have none the catalog could tell. Such an index keys no
// rows. 1, 0 when they could not be read (the list is then emptied).
KQDBACCESS_EXPORT int KQGetConditionalIndexNames(KQConnection* connection, const QString& table,
                                                 QStringList* out);

// ---- Foreign keys ---------------------------------------------------------------------------

// The foreign keys defined on the table, one item per column pair, no equal rows twice. 1/0;
// error as for the primary keys.
KQDBACCESS_EXPORT int KQGetForeignKeyProperties(KQConnection* connection, const QString& table,
                                                KQForeignKeyArray* out, QString* error = nullptr);
KQDBACCESS_EXPORT int KQLoadForeignKeyProperties(KQConnection* connection, const QString& table,
                                                 KQForeignKeyArray* out, QString* error = nullptr);
// SQLForeignKeys; empty names are passed as null. 0 without running anything when the driver
// lacks the function.
KQDBACCESS_EXPORT SQLRETURN KQSelectForeignKeys(odbc::Statement* statement,
                                                KQConnection* connection, const QString& pkCatalog,
                                                const QString& pkSchema, const QString& pkTable,
                                                const QString& fkCatalog, const QString& fkSchema,
                                                const QString& fkTable);
// The next row (with the foreign table of the target, when given) into the item; keySeq (when
// given) receives KEY_SEQ.
KQDBACCESS_EXPORT SQLRETURN KQFetchForeignKeys(odbc::Statement* statement, KQConnection* connection,
                                               KQForeignKeyItem* item,
                                               const KQCatalogTarget* target = nullptr,
                                               int* keySeq = nullptr);
// The rule text of an SQLForeignKeys UPDATE_RULE / DELETE_RULE ("Cascade", "Set Null", "Set
// Default", "Restrict", "No Action"); "" for any other value.
KQDBACCESS_EXPORT QString KQForeignKeyRuleText(int rule);

// ---- Stored procedure text ------------------------------------------------------------------

// Appends the procedure's text to the item's body: from the DBMS's catalog reader where the
// DBMS keeps procedures (the procedure of the connection's qualifier, by its exact name), else
// every row of the DBMS's "SP_BODY" template joined. 1, or 0 with the reason in error (when given).
KQDBACCESS_EXPORT int KQGetProcedureProperties(KQConnection* connection, const QString& name,
                                               KQProcedureItem* item, QString* error);

// ---- Row counts -----------------------------------------------------------------------------

// How the row counts take a table text: one plain name, which gets the connection's delimiters
// (its end delimiter doubled inside), or a name quoted already (a qualified name from
// KQGetQualifiedName), written as it is. The caller knows which: a plain name may hold the
// delimiters itself.
// ---- Columns a statement returns ----------------------------------------------------------

// One result column of a statement as the driver describes its cursor.
struct KQDescribedColumn
{
    QString name;
    QString typeName;        // SQL_DESC_TYPE_NAME: the DBMS's name of the type
    std::int16_t sqlType = 0;  // concise type
    std::int16_t verboseType = 0;
    std::int64_t size = 0;    // column size
    std::int64_t octetLength = 0;
    std::int16_t digits = 0;
    std::int16_t radix = 0;
    std::int16_t nullable = SQL_NULLABLE_UNKNOWN;
};

// The columns the statement returns, as the driver describes the statement once prepared; it is
// never executed, so nothing it calls runs. False when it cannot be prepared or described.
KQDBACCESS_EXPORT bool KQDescribeStatement(KQConnection* connection, const QString& sql,
                                           std::vector<KQDescribedColumn>* out);
// A described column into a column item or a raw record, as the catalog would give them (no
// default; the sizes as the DBMS's catalog rows hold them).
KQDBACCESS_EXPORT void KQFillDescribedColumn(const KQDescribedColumn& column, int dbType,
                                             KQColumnItem* item);
KQDBACCESS_EXPORT void KQFillDescribedColumn(const KQDescribedColumn& column, int dbType,
                                             KQOrigColumn* record);

enum class KQTableText
{
    Plain,
    Quoted
};

// The rows of the table that satisfy the filter (a condition with or without the word WHERE);
// -1 when the count could not be read.
KQDBACCESS_EXPORT std::int64_t KQGetTableRecordCount(KQConnection* connection, const QString& table,
                                                     const QString& filter, KQTableText form);
// The first column of the first row of a counting statement; -1 when it could not be read.
KQDBACCESS_EXPORT std::int64_t KQGetRecordCountBySql(KQConnection* connection, const QString& sql);
// The statement that counts the rows of a virtual table's definition on the connection: the
// definition as written, read by the connection's dialect (KQBuildCountSql). On MySQL/MariaDB,
// which refuse a derived table with two columns of one name, such a definition (described,
// not run) is counted under names of the count's own.
KQDBACCESS_EXPORT QString KQBuildDefinitionCountSql(KQConnection* connection,
                                                    const QString& definition);
// The statement a virtual table's definition runs: its one statement without a closing ';' and
// what follows it (a driver may refuse both), or the definition as stored when it holds no
// single statement (the server then says what is wrong with it).
KQDBACCESS_EXPORT QString KQDefinitionStatement(const KQConnection* connection,
                                                const QString& definition);
// The counting statement KQGetTableRecordCount runs.
KQDBACCESS_EXPORT QString KQBuildRecordCountSql(const QString& table, const QString& filter,
                                                const QString& startDelimiter,
                                                const QString& endDelimiter, KQTableText form);
