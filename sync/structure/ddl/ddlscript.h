#pragma once
// The SQL that creates a table: its CREATE TABLE statement, primary key, indexes and foreign
// keys, as whole-table scripts built from the table's catalog, and single statements that add
// or drop one key, index or foreign key named by a row of the twin lists.
//
// Every identifier goes between the delimiters of the connection the statement is written
// for, the end delimiter doubled inside. A catalog read that fails, or a table that is no
// longer there, is an error (an empty result and the reason in the error out-parameter), never
// a text that looks like a script; a table without indexes or foreign keys gives an empty
// script without an error.
//
// The text builders (the KQBuild... functions and the column texts) read no database and take
// the catalog items and the names to write; the KQCreate... functions read the catalog of the
// table's own connection and print through them.

#include "dbaccess/connection.h"
#include "sync/structure/ddl/ddlcatalog.h"
#include "kqsync_export.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

class KQColumnArray;
class KQColumnItem;
class KQForeignKeyArray;
class KQIndexArray;
class KQPrimaryKeyArray;
class KQTableInfo;
struct KQComparisonOptions;
struct KQGridData;
struct KQOrigColumn;

// The names of the table's connection, or of the target's connection with the table named
// newName there (the table's own name when newName is empty). The table text is empty when
// the connection is missing or not open.
KQSYNC_EXPORT KQDdlNames KQDdlNamesOf(const KQTableInfo* table, const KQTableInfo* target = nullptr,
                                      const QString& newName = QString());

// While one lives, the whole-table scripts this thread writes without a target (KQCreateSqlScript...)
// are for whatever database the client runs them in: a MySQL/MariaDB table is named without its
// database, and so is a table its foreign keys reference in the same database (one in another
// database keeps its name there). Other DBMSs name tables as before.
class KQSYNC_EXPORT KQDdlForCurrentDatabase
{
public:
    KQDdlForCurrentDatabase();
    ~KQDdlForCurrentDatabase();
    KQDdlForCurrentDatabase(const KQDdlForCurrentDatabase&) = delete;
    KQDdlForCurrentDatabase& operator=(const KQDdlForCurrentDatabase&) = delete;

private:
    bool m_previous;
};

// ---- Column texts ---------------------------------------------------------------------------

// The column's type with its sizes by ODBC SQL type, for the DBMS of the table's connection
// (Access and Excel keep some types bare). Empty when a pointer is null.
KQSYNC_EXPORT QString KQGetColumnTypeText(const KQColumnItem* column, const KQOrigColumn* raw,
                                          const KQTableInfo* table);

// One column line: " " s name e "\t\t" type [" DEFAULT " value " "] and the nullability.
// s and e default to the source connection's delimiters. Empty when a pointer other than the
// target is null.
KQSYNC_EXPORT QString KQGetColumnDefinition(const KQColumnItem* column, const KQOrigColumn* raw,
                                            const KQTableInfo* source, const QString& startDelim,
                                            const QString& endDelim,
                                            const KQTableInfo* target = nullptr);

// The table name formed for the target's DBMS: a dBase file in its folder, a text file with
// ".txt", else the target's qualified name. The name itself when a descriptor is null.
KQSYNC_EXPORT QString KQGetTargetTableName(const QString& name, const KQTableInfo* source,
                                           const KQTableInfo* target);

// ---- Oracle storage clause ------------------------------------------------------------------

// The ten storage values of an Oracle table; a null text stands for a NULL in the dictionary.
struct KQSYNC_EXPORT KQTableStorageInfo
{
    QString tablespace;
    QString pctfree;
    QString pctused;
    QString initrans;
    QString maxtrans;
    QString initial;
    QString next;
    QString minextents;
    QString maxextents;
    QString pctincrease;
};

// The dictionary query of the storage values and its parameters (owner and table, bound).
KQSYNC_EXPORT QString KQStorageInfoQuery(const QString& owner, const QString& table,
                                         QStringList* params);
// The storage clause of the values; every value that is NULL or empty is left out, and the
// storage block goes out when none of its values is there.
KQSYNC_EXPORT QString KQBuildStorageClause(const KQTableStorageInfo& values);
// Reads the table's storage values and builds the clause; empty when the table is not on an
// open Oracle connection or the dictionary could not be read.
KQSYNC_EXPORT QString KQCreateSqlScriptAddTableInfo(const KQTableInfo* table,
                                                    KQTableStorageInfo* values);

// ---- Text builders from catalog items -------------------------------------------------------

// The ALTER TABLE that adds the primary key of the rows (in their order); *pkName receives the
// key name when it is empty. Empty without rows. A key without a name, and any key on
// MySQL/MariaDB (whose catalog names every key "PRIMARY"), is added without a name.
KQSYNC_EXPORT QString KQBuildPrimaryKeyScript(const KQDdlNames& names,
                                              const KQPrimaryKeyArray& rows, QString* pkName);
// One CREATE [UNIQUE] INDEX per index of the rows (grouped by name in first-seen order, the
// columns in row order, DESC kept), each followed by "\r\n"; the index named skip is left out.
// Prefix lengths and descending parts the catalog rows lack come from details when given.
KQSYNC_EXPORT QString KQBuildIndexScript(const KQDdlNames& names, const KQIndexArray& rows,
                                         const QString& skip,
                                         const KQIndexPartDetails* details = nullptr);
// One ALTER TABLE ... ADD CONSTRAINT ... FOREIGN KEY per key of the rows (grouped by name in
// first-seen order), each followed by "\r\n", with the rules the options ask for. The
// referenced table goes under its schema as the catalog gives it, else under the names' owner.
// keySeqs, when given, holds each row's KEY_SEQ: a key's column pairs follow it.
KQSYNC_EXPORT QString KQBuildForeignKeyScript(const KQDdlNames& names, const KQForeignKeyArray& rows,
                                              const KQComparisonOptions& options,
                                              const std::vector<int>* keySeqs = nullptr);
// DROP INDEX of the index name in the names' dialect; where an index is named apart from its
// table, qualified by indexOwner, or by the names' owner when that is empty.
KQSYNC_EXPORT QString KQBuildDropIndexSql(const KQDdlNames& names, const QString& indexName,
                                          const QString& indexOwner);
// The CREATE [UNIQUE] INDEX of an index on expressions or with a predicate, ending ";\r\n".
KQSYNC_EXPORT QString KQBuildExpressionIndexSql(const KQDdlNames& names,
                                                const KQExpressionIndex& index);
// ALTER TABLE ... DROP CONSTRAINT of the name.
KQSYNC_EXPORT QString KQBuildDropConstraintSql(const KQDdlNames& names, const QString& name);
// The CREATE [UNIQUE] INDEX of the rows named name, ending ";\r\n"; empty when none matches.
KQSYNC_EXPORT QString KQBuildCreateIndexSql(const KQDdlNames& names, const KQIndexArray& rows,
                                            const QString& name,
                                            const KQIndexPartDetails* details = nullptr);
// The ALTER TABLE that adds the primary key of the rows named name; empty when none matches.
KQSYNC_EXPORT QString KQBuildAddPrimaryKeySql(const KQDdlNames& names,
                                              const KQPrimaryKeyArray& rows, const QString& name);
// The ALTER TABLE that adds the foreign key of the rows named name; the referenced table is
// qualified by the schema the key names for it, or by the names' owner where that is the
// schema of the key's own table (or none is named). Empty when none matches.
KQSYNC_EXPORT QString KQBuildAddForeignKeySql(const KQDdlNames& names, const KQForeignKeyArray& rows,
                                              const QString& name,
                                              const KQComparisonOptions& options);

// The CREATE TABLE text of the columns (column items and raw records, same order) up to its
// closing ")", without the ";": tableText as written, a column written when the table's field
// of the same name is enabled (every column for a virtual table or a table without fields).
// The constraint lines (a primary key, foreign keys) follow the columns; lineEnds holds, by
// column name, what a column's line carries after its nullability (SQLite's COLLATE, CHECK and
// PRIMARY KEY AUTOINCREMENT; a MariaDB column-level CHECK).
KQSYNC_EXPORT QString KQBuildCreateTableText(const KQTableInfo* table, const QString& tableText,
                                             const KQColumnArray& columns,
                                             const QString& startDelim, const QString& endDelim,
                                             const KQTableInfo* target,
                                             const QStringList& constraints = QStringList(),
                                             const QMap<QString, QString>& lineEnds = {});

// On SQLite, PostgreSQL and MySQL/MariaDB: gives the column items (read from the table's
// catalog, raw records beside them) the types, nullability and defaults the DBMS declares, so
// that KQGetColumnDefinition writes each column's whole line as the DBMS has it (a MariaDB
// MODIFY redefines the whole column). MySQL/MariaDB columns also get their character set,
// collation, generated expression and comment when the line is written for the same DBMS
// (writtenFor null or of the table's DBMS). 1 (nothing changed on other DBMSs), or 0 with the
// reason.
KQSYNC_EXPORT int KQApplyDeclaredColumns(const KQTableInfo* table, KQColumnArray* columns,
                                         QString* error, const KQTableInfo* writtenFor = nullptr);

// ---- Whole-table scripts from the catalog ---------------------------------------------------

// The CREATE TABLE statement of the table. startDelim/endDelim replace the connection's
// delimiters when not empty; newName names the table when not empty; with a target the name is
// formed for the target's DBMS and text-file targets get nullable columns. checkSetting 1 lets
// the setting "Special TableInfo Enable" switch off the Oracle storage clause. Empty when the
// table has no open connection or no name; empty with the reason in error when its columns
// could not be read or it has none. On SQLite, PostgreSQL and MySQL/MariaDB written for the
// same DBMS, each column is written with its declared type and default; when the script runs on
// SQLite it carries the primary key and the foreign keys, and on MySQL/MariaDB with an
// AUTO_INCREMENT column the primary key. A SQLite table's script for SQLite carries each
// column's COLLATE, CHECKs and AUTOINCREMENT (its key then in the column's line) and the
// table's own CHECK constraints (one that names a column left out of the script goes too).
KQSYNC_EXPORT QString KQCreateSqlScriptTable(const KQTableInfo* table, const QString& startDelim,
                                             const QString& endDelim, const QString& newName,
                                             const KQTableInfo* target, int checkSetting,
                                             QString* error = nullptr);
// A SQLite table written again in place of itself with other keys: its name as written, the
// primary key's columns in key order (none: no key), the foreign keys (each key's rows together,
// keys in the order of the catalog's names) and constraint lines to add (" UNIQUE (...)").
struct KQSqliteTableKeys
{
    QString tableText;
    QStringList keyColumns;
    const KQForeignKeyArray& foreignKeys;
    QStringList constraints;
};
// The CREATE TABLE (without ";") of the SQLite table for SQLite as KQCreateSqlScriptTable writes
// it, named and keyed as keys say. Empty with the reason in error, also where an AUTOINCREMENT
// column would not be the whole key.
KQSYNC_EXPORT QString KQCreateSqliteTableWithKeys(const KQTableInfo* table,
                                                  const KQSqliteTableKeys& keys,
                                                  QString* error = nullptr);

// The name of an index or constraint of the table for a copy of the table named newName: the
// table's name in it (whole, between other characters than letters and digits) replaced by
// newName, else newName and "_" before it. The name itself when newName is the table's.
KQSYNC_EXPORT QString KQNameForTableCopy(const QString& name, const QString& table,
                                         const QString& newName);

// The three scripts below: given renamed, a copy under another newName gets its key, index and
// foreign key names by KQNameForTableCopy (indexes, keys and constraints are named per schema
// on some DBMSs, and the original's names are taken there), each appended to renamed as
// "old as new".

// The table's primary key; empty for Access and SQLite and for a table without a key, and for
// a MySQL/MariaDB table with an AUTO_INCREMENT column, whose CREATE TABLE carries its key.
// *pkName receives the key name (the table's own) when it is empty. With a target the
// statement names the target's table newName (the table's own name when empty) with the
// target's delimiters.
KQSYNC_EXPORT QString KQCreateSqlScriptPrimaryKey(const KQTableInfo* table, QString* pkName,
                                                  QString* error = nullptr,
                                                  const KQTableInfo* target = nullptr,
                                                  const QString& newName = QString(),
                                                  QStringList* renamed = nullptr);
// The table's indexes, the one named skipIndex left out. Indexes that cannot be written (on
// an expression or with a predicate) are left out and named in leftOut. SQLite's own indexes
// of UNIQUE constraints become unique indexes named <table>_<columns>_key; that of the
// primary key is left out.
KQSYNC_EXPORT QString KQCreateSqlScriptIndexes(const KQTableInfo* table, const QString& skipIndex,
                                               QString* error = nullptr,
                                               const KQTableInfo* target = nullptr,
                                               const QString& newName = QString(),
                                               QStringList* leftOut = nullptr,
                                               QStringList* renamed = nullptr);
// The table's foreign keys, with the rules the options ask for; empty on SQLite, which cannot
// add them to an existing table.
KQSYNC_EXPORT QString KQCreateSqlScriptForeignKey(const KQTableInfo* table,
                                                  const KQComparisonOptions& options,
                                                  QString* error = nullptr,
                                                  const KQTableInfo* target = nullptr,
                                                  const QString& newName = QString(),
                                                  QStringList* renamed = nullptr);

// ---- Single statements from the twin lists --------------------------------------------------

// The DROP of the primary key named in cell 1 of the target list's row.
KQSYNC_EXPORT QString KQCreateDropPrimaryKeySql(const KQTableInfo* target,
                                                const KQGridData* targetList, int row);
// The ADD of the primary key named in cell 1 of the source list's row, from the source catalog.
KQSYNC_EXPORT QString KQCreateAddPrimaryKeySql(const KQTableInfo* source, const KQTableInfo* target,
                                               const KQGridData* sourceList,
                                               const KQGridData* targetList, int row,
                                               QString* error = nullptr);
// The DROP INDEX of the index in cells 0 (name) and 2 (owner) of the target list's row.
KQSYNC_EXPORT QString KQCreateDropIndexSql(const KQTableInfo* target, const KQGridData* targetList,
                                           int row);
// The CREATE INDEX of the index named in cell 0 of the source list's row.
KQSYNC_EXPORT QString KQCreateIndexSql(const KQTableInfo* source, const KQTableInfo* target,
                                       const KQGridData* sourceList, const KQGridData* targetList,
                                       int row, QString* error = nullptr);
// The DROP of the foreign key named in cell 0 of the target list's row.
KQSYNC_EXPORT QString KQCreateDropForeignKeySql(const KQTableInfo* target,
                                                const KQGridData* targetList, int row);
// The ADD of the foreign key named in cell 0 of the source list's row.
KQSYNC_EXPORT QString KQCreateAddForeignKeySql(const KQTableInfo* source, const KQTableInfo* target,
                                               const KQGridData* sourceList,
                                               const KQGridData* targetList, int row,
                                               const KQComparisonOptions& options,
                                               QString* error = nullptr);
