#pragma once
// The structure rules of each DBMS, one class a DBMS (one file each: sqliterules.cpp,
// postgresqlrules.cpp, mariadbrules.cpp, otherrules.cpp): the names it gives keys and their
// indexes, how its columns and indexes are read as it declares them (the ODBC catalog reports
// sizes, defaults and index parts that do not give the same object back when written as DDL),
// and the DDL it takes: what its ALTER TABLE can and cannot carry. The DDL writers, the
// structure executors and the comparison of keys and indexes ask here instead of switching on
// the DBMS, so that a rule is mended once for every caller.
//
// Text builders here read no database; the Read... functions read the DBMS's own catalog on the
// connection given (every name bound as a parameter).

#include "kqdbaccess_export.h"

#include <QString>
#include <QStringList>

#include <sql.h>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class KQConnection;
class KQIndexArray;
class KQPrimaryKeyArray;
namespace odbc {
class Statement;
}

// A session setting made for a while: the destructor puts the session's own back.
class KQDBACCESS_EXPORT KQSessionSetting
{
public:
    virtual ~KQSessionSetting();
};

// How names are written for one connection: its DBMS, delimiters, owner (the connection's
// qualifier, KQGetQualifier), the table as written (qualified and quoted) and its upper-case flag
// (Oracle connections with upper-case names).
struct KQDBACCESS_EXPORT KQDdlNames
{
    int dbType = 19; // KQ_DB_OTHER
    QString start;
    QString end;
    QString owner;
    QString table;
    int upperCase = 0;

    // The name between the delimiters, the end delimiter doubled inside.
    QString Quote(const QString& name) const;
};

// A column as its DBMS declares it: the declared type as the DBMS writes it, NOT NULL, the
// default as SQL text, the identity kind and (SQLite) the position in the primary key.
struct KQDBACCESS_EXPORT KQNativeColumn
{
    QString name;
    QString type;        // as declared; serial and identity columns carry their kind
    bool notNull = false;
    QString defaultText; // SQL text, empty for none
    int primaryKeyPosition = 0; // SQLite: 1-based place in the primary key, 0 outside it
    bool autoIncrement = false; // MySQL/MariaDB AUTO_INCREMENT
    // MySQL/MariaDB: what the column line carries after its type, as written for the same DBMS:
    // " CHARACTER SET cs COLLATE co", " GENERATED ALWAYS AS (expr) VIRTUAL|PERSISTENT" and
    // " COMMENT '...'" (the type itself stays bare for the other DBMSs' type mapping).
    // PostgreSQL: " COLLATE name" of a collation other than the type's own, and
    // " GENERATED ALWAYS AS (expr) STORED" of a generated column.
    QString attributes;
    bool generated = false; // a generated column: it takes no DEFAULT, NULL or NOT NULL
};

// What the ODBC catalog leaves out of an index's key part: the prefix length (MySQL/MariaDB
// SUB_PART) and the descending order (SQLite).
struct KQIndexPartDetail
{
    QString prefixLength;
    bool descending = false;
};
// By index name and column name.
using KQIndexPartDetails = std::map<std::pair<QString, QString>, KQIndexPartDetail>;

// A PostgreSQL index on expressions or with a predicate, as the DBMS prints its parts.
struct KQExpressionIndex
{
    QString name;
    bool unique = false;
    QStringList parts;     // each key part's column or expression, with " DESC" when descending
    QString predicate;     // the WHERE condition, empty for none
};

// One index as the structure executors make it: its name, the table's other name for it in the
// DBMS's catalog (an index listed under the name the program gives it), uniqueness, key parts,
// the condition of a partial index, and whether it is a UNIQUE constraint's (dropped with the
// constraint).
struct KQDBACCESS_EXPORT KQIndexDefinition
{
    struct Part
    {
        QString column;
        bool descending = false;
        QString prefixLength; // MySQL/MariaDB
        QString collation;    // not the default (PostgreSQL, SQLite)
        QString nulls;        // "NULLS FIRST" / "NULLS LAST" against the order's default
    };
    QString name;
    QString catalogName;
    QString owner;
    bool unique = false;
    std::vector<Part> parts;
    QString condition;
    bool ofConstraint = false;
    // The columns an index carries without keying on them (PostgreSQL's INCLUDE), which a DBMS
    // without them leaves out; and the index's method as its catalog names it, upper case
    // (empty: B-tree).
    QStringList included;
    QString kind;
    // PostgreSQL's NULLS NOT DISTINCT and its constraint's DEFERRABLE [INITIALLY DEFERRED];
    // MariaDB's IGNORED; the DBMS the index was read from (a collation is its DBMS's own).
    bool nullsNotDistinct = false;
    QString deferrable;
    bool ignored = false;
    int dbType = 0;
};

// One column change as the structure executor reads it, for the target's DBMS to write.
struct KQDBACCESS_EXPORT KQColumnAlter
{
    QString table;        // the target table as written (qualified, quoted)
    QString column;       // the target column's name as written (quoted)
    QString type;         // the source column's type as written for the target
    QString line;         // the source column's whole line under the target column's name
    bool nullsDiffer = false;
    bool nullable = true; // the source column takes NULL
    bool defaultsDiffer = false;
    QString newDefault;   // the source column's default as SQL text, empty for none
    bool hadDefault = false; // the target column has a default
    QString targetType;      // the target column's own type as written (its generated clause too)
    QString sequence;        // a name for a sequence the column would own (qualified, quoted)
    bool doubleBackslashes = false; // the target's session reads '\' in a literal as an escape
    bool toEnum = false; // the new type is an enum type the old one is not (its labels checked)
};

// A CHECK constraint as its DBMS prints it: its name, "CHECK (...)", and whether it belongs to
// the column's own line (MariaDB's column-level CHECK, which a MODIFY without it takes away).
struct KQDBACCESS_EXPORT KQCheckConstraint
{
    QString name;
    QString definition;
    bool inColumnLine = false;

    bool operator==(const KQCheckConstraint& o) const
    {
        return name == o.name && definition == o.definition && inColumnLine == o.inColumnLine;
    }
};

// The column attributes a DBMS's catalog holds (KQColumnItem::m_collation ...), as bits.
enum KQColumnAttribute : unsigned
{
    KQ_ATTR_COLLATION = 1u << 0,
    KQ_ATTR_CHARACTER_SET = 1u << 1,
    KQ_ATTR_COMMENT = 1u << 2,
    KQ_ATTR_GENERATED = 1u << 3,
    KQ_ATTR_IDENTITY = 1u << 4,
    KQ_ATTR_ON_UPDATE = 1u << 5,
    KQ_ATTR_MEMBERS = 1u << 6,
    KQ_ATTR_TIME_PRECISION = 1u << 7,
    KQ_ATTR_CHECKS = 1u << 8,
    KQ_ATTR_DECLARED_TYPE = 1u << 9, // the type as the DBMS prints it (KQColumnItem::m_nativeType)
    KQ_ATTR_INVISIBLE = 1u << 10,
    KQ_ATTR_VERSIONING = 1u << 11,
};

class KQDBACCESS_EXPORT KQDbmsRules
{
public:
    explicit KQDbmsRules(int dbType) : m_dbType(dbType) {}
    virtual ~KQDbmsRules();
    KQDbmsRules(const KQDbmsRules&) = delete;
    KQDbmsRules& operator=(const KQDbmsRules&) = delete;

    int DbType() const { return m_dbType; }
    // The DBMS's name in texts ("MariaDB").
    virtual QString Name() const;

    // ---- Names and rules the DBMS fixes ------------------------------------------------------

    // Every primary key has the name the DBMS gives it (MariaDB's PRIMARY, SQLite's none): no
    // key name can be carried to it.
    virtual bool FixesKeyName() const { return false; }
    // The name the DBMS gives a table's primary key made without one (PostgreSQL's
    // "<table>_pkey"); empty where there is none.
    virtual QString OwnKeyName(const QString& table) const;
    // RESTRICT and NO ACTION mean the same for the DBMS's foreign keys (MariaDB).
    virtual bool RestrictIsNoAction() const { return false; }
    // An index has an owner (schema) of its own in the catalog (none on MariaDB and SQLite).
    virtual bool HasIndexOwners() const { return true; }
    // The column attributes its catalog reader reads (KQColumnAttribute bits); none elsewhere.
    virtual unsigned ColumnAttributes() const { return 0; }
    // Column names differ by letter case (PostgreSQL's quoted names).
    virtual bool ColumnNamesByCase() const { return false; }

    // ---- Reading as declared ------------------------------------------------------------------

    // True where the columns are read from the DBMS's own catalog (ReadNativeColumns).
    virtual bool HasNativeColumns() const { return false; }
    // The table's columns in their order. 1, or 0 with the driver's text in error when the
    // catalog could not be read (an empty list without an error when the table is not there);
    // 0 without a text on a DBMS that has no such catalog.
    virtual int ReadNativeColumns(KQConnection* connection, const QString& table,
                                  std::vector<KQNativeColumn>* out, QString* error) const;
    // A declared default as a column item's default text: in one pair of parentheses, which
    // the column line takes off again.
    virtual QString ItemDefault(const QString& declared) const;
    // The details of the table's index key parts (nothing where the ODBC catalog has them all).
    // 1, or 0 with the driver's text in error.
    virtual int ReadIndexPartDetails(KQConnection* connection, const QString& table,
                                     KQIndexPartDetails* out, QString* error) const;
    // The table's indexes on expressions or with a predicate as the DBMS prints them (nothing
    // where they are not read so). 1, or 0 with the driver's text in error.
    virtual int ReadExpressionIndexes(KQConnection* connection, const QString& table,
                                      std::vector<KQExpressionIndex>* out, QString* error) const;
    // True where the primary key's column order comes from the declared columns rather than
    // the ODBC catalog.
    virtual bool KeyOrderFromNativeColumns() const { return false; }
    // Makes the primary key rows the ODBC catalog gave the key the DBMS declares (MariaDB's
    // driver reports a UNIQUE index on NOT NULL columns as the key of a table without one;
    // SQLite's gives the columns out of key order). 1, or 0 with the driver's text.
    virtual int ReadDeclaredKey(KQConnection* connection, const QString& table,
                                KQPrimaryKeyArray* rows, QString* error) const;
    // Makes the index rows the ODBC catalog gave the indexes the DBMS declares: the key's own
    // index and the indexes the DBMS made for foreign keys left out (they belong to the key and
    // to the foreign key), the condition of a partial index and descending parts read where the
    // ODBC catalog leaves them out, the DBMS's own indexes of UNIQUE constraints under the name
    // the program gives them. 1, or 0 with the driver's text.
    virtual int ReadDeclaredIndexes(KQConnection* connection, const QString& table,
                                    KQIndexArray* rows, QString* error) const;
    // The foreign keys of other tables that need the index (PostgreSQL's, which a key or index
    // cannot be dropped under): the statements that drop them and that make them again as they
    // are. 1, or 0 with the driver's text.
    virtual int ReadIndexDependents(KQConnection* connection, const QString& table,
                                    const QString& index, QStringList* drops, QStringList* adds,
                                    QString* error) const;

    // The other tables whose foreign keys refer to the table (as the statements name them:
    // schema-qualified where the schema is another), each once, by name. 1, 0 with the driver's
    // text, -1 where this DBMS has no rule.
    virtual int ReadReferringTables(KQConnection*, const QString&, QStringList*, QString*) const
    {
        return -1;
    }

    // ---- Names and column lines ---------------------------------------------------------------

    // The table's name in a CREATE TABLE written for this DBMS (file-based drivers name a file).
    virtual QString TargetTableName(const KQConnection& target, const QString& name) const;
    // The CREATE TABLE name of a table of this DBMS's own (no target given); empty: the
    // table's qualified name.
    virtual QString OwnTableName(const KQConnection& connection, const QString& name) const;
    // Decimal types are written without sizes: before the file-format letters are sized, and
    // after them.
    virtual bool KeepsDecimalsBare() const { return false; }
    virtual bool KeepsDecimalsBareAfterLetters() const { return false; }
    // A column line of this DBMS's that takes no DEFAULT and no nullability (a generated column
    // as MySQL/MariaDB declare it).
    virtual bool ColumnTakesNoDefault(const QString& dataType, int sqlType) const;
    // Every column of a table written for this DBMS takes NULL (text files).
    virtual bool ColumnsAllNullable() const { return false; }
    // A nullable column's line carries " NULL".
    virtual bool WritesNullKeyword() const { return true; }
    // The table's storage clause (Oracle) follows CREATE TABLE.
    virtual bool HasStorageClause() const { return false; }

    // ---- Keys and indexes ---------------------------------------------------------------------

    // ADD CONSTRAINT names the primary key (MySQL/MariaDB name every key PRIMARY).
    virtual bool NamesPrimaryKey() const { return true; }
    // CREATE TABLE written for this DBMS from a table of its own carries the primary key (with
    // an AUTO_INCREMENT column, when autoIncrement) and the foreign keys.
    virtual bool KeyInCreateTable(bool autoIncrement) const;
    virtual bool ForeignKeysInCreateTable() const { return false; }
    // A primary key and foreign keys are added to an existing table by ALTER TABLE.
    virtual bool AddsPrimaryKeyLater() const { return true; }
    virtual bool AddsForeignKeysLater() const { return true; }
    // A primary key of a table of this DBMS's own is written as a script of its own.
    virtual bool ScriptsOwnPrimaryKey() const { return true; }
    // A primary key or foreign key of an existing table is added or dropped only by making the
    // table again (SQLite's ALTER TABLE has no such clause): a new table of the new definition,
    // the rows copied, the old one dropped and the new one renamed.
    virtual bool RebuildsTableForKeys() const { return false; }
    // Indexes on expressions or with a predicate are written as the DBMS prints them.
    virtual bool WritesExpressionIndexes() const { return false; }
    // Takes an index with a WHERE condition, a prefix length of a key part.
    virtual bool HoldsPartialIndexes() const { return true; }
    virtual bool TakesIndexPrefixes() const { return false; }
    // The statements that make index `to` in place of index `from` on the table (from null:
    // create it; to null: drop it), in the order the DBMS runs them; empty with the reason in
    // error when the DBMS cannot.
    virtual QStringList RemakeIndexSql(const KQDdlNames& names, const KQIndexDefinition* from,
                                       const KQIndexDefinition* to, QString* error) const;
    // The statements that make the table's primary key the columns `to` (in key order) named
    // toName (empty: the DBMS's own name) in place of the key named fromName; no key before
    // when hadKey is false, none after when `to` is empty.
    virtual QStringList RemakeKeySql(const KQDdlNames& names, bool hadKey, const QString& fromName,
                                     const QStringList& to, const QString& toName) const;
    // The statement that drops the table's foreign key; ownIndex: the table has an index of the
    // key's name, which the DBMS made for the key.
    virtual QString DropForeignKeySql(const KQDdlNames& names, const QString& name,
                                      bool ownIndex) const;
    // The DBMS makes indexes of its own for its key and UNIQUE constraints, under names it
    // makes up.
    virtual bool HasOwnIndexes() const { return false; }
    // The indexes a whole-table script leaves out or names (SQLite's own indexes of its key and
    // UNIQUE constraints): keyColumns are the primary key's columns in key order.
    virtual void ScriptOwnIndexes(const QString& table, const QStringList& keyColumns,
                                  KQIndexArray* rows) const;
    // DROP INDEX of the index in this DBMS's dialect; where an index is named apart from its
    // table, qualified by indexOwner, or by the names' owner when that is empty.
    virtual QString DropIndexSql(const KQDdlNames& names, const QString& indexName,
                                 const QString& indexOwner) const;

    // ---- Columns ------------------------------------------------------------------------------

    // A DDL statement takes part in the transaction around it (a rollback undoes it).
    virtual bool DdlIsTransactional() const { return false; }
    // A column of an existing table cannot be changed; the text says why (empty: it can).
    virtual QString ColumnsNotChangedText() const { return QString(); }
    // The statement that makes a column like the source's; empty with the reason in error when
    // it cannot be written.
    virtual QString AlterColumnSql(const KQColumnAlter& change, QString* error) const;
    // ADD of a column from a table of sourceDbType writes the source's whole column line.
    virtual bool AddsWholeColumnLine(int sourceDbType) const;
    // The default of an added column as ADD takes it.
    virtual QString AddedColumnDefault(const QString& itemDefault) const;
    // A NOT NULL column added without a default gets a value the DBMS makes up in each row
    // (MariaDB: 0, an empty text, a zero date) instead of a refusal.
    virtual bool FillsNotNullColumns() const { return false; }
    // Runs column changes under a session setting that refuses to cut or make up values
    // (MariaDB's strict mode), and puts the session's own back. Null where nothing is set.
    virtual std::unique_ptr<KQSessionSetting> StrictColumnChanges(KQConnection* connection) const;
    // The same for a restore of records a backup wrote, which keeps what the dump tools keep
    // (MariaDB: a 0 written into an AUTO_INCREMENT column stays 0).
    virtual std::unique_ptr<KQSessionSetting> RestoreWrites(KQConnection* connection) const
    {
        return StrictColumnChanges(connection);
    }
    // The query (one row, one count) of the values of the column that a change of its type from
    // oldType to newType (both as this DBMS writes them) would round, cut or otherwise change:
    // each value taken to the new type and back differs from itself. Empty where this DBMS
    // cannot tell.
    virtual QString ChangedValuesCountSql(const QString& table, const QString& column,
                                          const QString& oldType, const QString& newType) const;
    // The labels of the enum type a column is written with (type as this DBMS writes it; a type
    // of the database's own read on the connection), in their order; nullopt where the type is
    // no enum type or where this DBMS has none.
    virtual std::optional<QStringList> EnumLabels(KQConnection*, const QString&) const
    {
        return std::nullopt;
    }
    // The query (one row, one count) of the column's values that are not one of the labels
    // exactly, byte for byte: the values a change of the column to an enum of those labels would
    // refuse, empty or take as another label. Empty where this DBMS cannot tell.
    virtual QString ValuesOutsideLabelsCountSql(const QString&, const QString&, const QStringList&,
                                                bool) const
    {
        return {};
    }
    // The CHECK constraints of the table that name the column, in name order. 1, 0 with the
    // driver's text in error, -1 on a DBMS whose CHECKs are not read here.
    virtual int ReadColumnChecks(KQConnection*, const QString&, const QString&,
                                 std::vector<KQCheckConstraint>*, QString*) const
    {
        return -1;
    }
    // The CHECK constraints of the table that name no column (CHECK (1 = 1)), in name order; as
    // ReadColumnChecks.
    virtual int ReadTableChecks(KQConnection*, const QString&, std::vector<KQCheckConstraint>*,
                                QString*) const
    {
        return -1;
    }
    // The column change `columnSql` (a statement or several) with the ALTER TABLE clauses that
    // drop and add CHECK constraints of the table (table as written) run after it.
    virtual QString WithCheckClauses(const QString& columnSql, const QString& table,
                                     const QStringList& clauses) const;
    // The DBMS on the connection has a collation of that name: 1, 0 where it has none, -1 where
    // that cannot be told (the driver's text in error; nothing read on a DBMS without a rule).
    virtual int HasCollation(KQConnection*, const QString&, QString*) const { return -1; }
    // The longest name it keeps, in bytes of UTF-8 (a longer one is cut); 0 for no limit here.
    virtual int NameBytes() const { return 0; }
    // The statement that gives a column its comment (none for an empty one) where the comment
    // is no part of the column's line; empty where this DBMS writes it in the line or has none.
    virtual QString ColumnCommentSql(const QString&, const QString&, const QString&, bool) const
    {
        return {};
    }
    // The statements that give the target database the type of this name that a column copied
    // from the source database (both of this DBMS) is written with, to run before the column's
    // own; none where the target has it as the source has it or the type is no type of a
    // database's own. False with the reason where the target's type cannot become the source's
    // in place.
    virtual bool ColumnTypeSql(KQConnection*, KQConnection*, const QString&, QStringList*,
                               QString*) const
    {
        return true;
    }
    // The statement that, run ahead of a table's script on whichever database of this DBMS the
    // client is in, makes the type of the connection's database that a column is written with
    // where that database has no type of its name, and stops the script where it has one that is
    // not the same; empty where the type is no type of a database's own. *columnType: the
    // column's type text naming that type as the statement makes it (by its schema), so that
    // the column finds it whatever the client's search path; empty where the text stays.
    // *columnDefault, the column's default, gets the casts to the type named the same way.
    // False with the reason where the connection's type cannot be read.
    virtual bool OwnTypeScriptSql(KQConnection*, const QString&, QString*, QString*, QString*,
                                  QString*) const
    {
        return true;
    }
    // The table options the CREATE TABLE of this table is written with where a database of the
    // DBMS would otherwise give the table its own (MariaDB's default character set and
    // collation, which columns added later take); empty for none. False with the reason where
    // they cannot be read.
    virtual bool TableOptionsSql(KQConnection*, const QString&, QString*, QString*) const
    {
        return true;
    }

protected:
    // "ALTER COLUMN" or "MODIFY", as the generic column change writes it.
    virtual QString AlterColumnKeyword() const;

private:
    int m_dbType;
};

// Equal key names, by the rules of the two sides' DBMSs: where either side's DBMS fixes the
// key's name, or both are the names their DBMSs give their tables' keys, whatever the texts.
KQDBACCESS_EXPORT bool KQKeyNamesAlike(int dbTypeA, const QString& tableA, const QString& nameA,
                                       int dbTypeB, const QString& tableB, const QString& nameB,
                                       bool caseSensitive);
// Equal foreign key rules ("Restrict" and "No Action" where either side's DBMS treats them
// alike).
KQDBACCESS_EXPORT bool KQForeignKeyRulesAlike(int dbTypeA, const QString& ruleA, int dbTypeB,
                                              const QString& ruleB, bool caseSensitive);
// Equal index owners: where either side's DBMS has none, whatever the texts.
KQDBACCESS_EXPORT bool KQIndexOwnersAlike(int dbTypeA, const QString& ownerA, int dbTypeB,
                                          const QString& ownerB, bool caseSensitive);
// The name as both DBMSs hold it: cut, at a character's end, to the shorter of their longest
// names (a 64-byte MariaDB name is a 63-byte one on PostgreSQL).
KQDBACCESS_EXPORT QString KQNameBothHold(int dbTypeA, int dbTypeB, const QString& name);
// Equal index conditions, as each DBMS prints them: without the parentheses that change nothing
// (around the whole, a comparison, an AND group inside an OR), blanks, comments and letter case
// outside quotes, names quoted where they need not be without their quotes, and PostgreSQL's
// casts to text; literals as written.
KQDBACCESS_EXPORT bool KQIndexConditionsAlike(const QString& a, const QString& b);
// Equal CHECK constraints of a column ("CHECK (...)" texts joined by " AND ", as each DBMS prints
// them): the same conditions by the rule of KQIndexConditionsAlike, each read as its own DBMS
// reads SQL, in any order.
KQDBACCESS_EXPORT bool KQCheckConstraintsAlike(int dbTypeA, const QString& a, int dbTypeB,
                                               const QString& b);
// Each "CHECK (...)" of a column's joined text, as written.
KQDBACCESS_EXPORT QStringList KQSplitCheckConstraints(int dbType, const QString& checks);
// A CHECK's condition (the text after the CHECK word, as fromDb prints it) written for another
// DBMS (toDb), where it uses only what means the same there: names of the table's columns
// (written as `columns` spells them, between start and end), literals (in one quote, a
// backslash doubled where doubleBackslashes says), comparisons, +, - and *, AND, OR, NOT, IN,
// BETWEEN, LIKE and IS [NOT] NULL. PostgreSQL's casts of a name or literal to a text type, and
// of a literal to a type that keeps its value ('-5'::integer, (10)::numeric), go. Empty where it
// uses anything else, with that in *unportable ("GLOB", "the function length"); *named receives
// the columns it names.
KQDBACCESS_EXPORT QString KQPortableCondition(int fromDb, int toDb, const QString& condition,
                                              const QStringList& columns, const QString& start,
                                              const QString& end, bool doubleBackslashes,
                                              QString* unportable, QStringList* named = nullptr);

// The table's primary key and indexes as its DBMS declares them (ReadDeclaredKey,
// ReadDeclaredIndexes over the ODBC catalog's rows). 1, or 0 (with a text when there is one).
KQDBACCESS_EXPORT int KQGetDeclaredPrimaryKey(KQConnection* connection, const QString& table,
                                              KQPrimaryKeyArray* out, QString* error = nullptr);
KQDBACCESS_EXPORT int KQGetDeclaredIndexes(KQConnection* connection, const QString& table,
                                           KQIndexArray* out, QString* error = nullptr);
// The indexes of the rows (as KQGetDeclaredIndexes gives them) by name, in first-seen order;
// INCLUDE columns go to `included`, not to the key parts.
KQDBACCESS_EXPORT std::vector<KQIndexDefinition> KQIndexDefinitions(const KQIndexArray& rows);

// " INCLUDE (a, b)" of the index's carried columns, written for a PostgreSQL target; empty for
// none and for a DBMS that has no such columns (they key nothing, so no value depends on them).
KQDBACCESS_EXPORT QString KQIndexIncludeClause(const KQDdlNames& names,
                                               const KQIndexDefinition& index);

// The rules of a DBMS type code (KQ_DB_*); any code without rules of its own gets the generic
// ones.
KQDBACCESS_EXPORT const KQDbmsRules& KQRulesOf(int dbType);

// Prepares the statement and runs it with the texts bound as its "?" parameters, in order (wide
// text). The ODBC code of the first step that failed, else of the execution.
KQDBACCESS_EXPORT SQLRETURN KQExecWithTextParams(odbc::Statement& statement, const QString& sql,
                                                 QStringList params);

// The default text without one outer pair of parentheses: only when the text starts with "("
// and that parenthesis closes at its last character ("((0))" -> "(0)", "(a)+(b)" unchanged).
KQDBACCESS_EXPORT QString KQStripDefaultParens(const QString& value);
