#pragma once
// The catalog of SQLite, PostgreSQL and MariaDB read from the DBMS's own catalog (SQLite's
// sqlite_master and pragmas, PostgreSQL's pg_catalog, MariaDB's information_schema), one reader a
// DBMS beside its structure rules. Every name is bound as a parameter and compared exactly: no
// name is ever a LIKE pattern. The object tree, the properties tabs, the custom schema wizard
// and the structure comparison all read through here, so they never disagree; other DBMSs keep
// the ODBC catalog functions (KQCatalogReaderOf answers null for them).
//
// The schema argument of each read is the schema (PostgreSQL) or database (MariaDB) as the
// program names it; empty means the session's own (current_schema(), DATABASE()). SQLite has
// one schema and ignores it.
//
// Every read answers 1, or 0 with the driver's text in error; a read of a table that is not
// there answers 1 with nothing.

#include "kqdbaccess_export.h"

#include "dbaccess/schema/keyitems.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

class KQConnection;
class KQLoadStop;

// A table or view as the catalog lists it. kind is "TABLE", "VIEW" or "MATERIALIZED VIEW" (a
// materialized view is listed with the views).
struct KQDBACCESS_EXPORT KQCatalogObject
{
    QString schema;
    QString name;
    QString kind;
};

// A column of a table or view: its table and the column as the properties show it. The item's
// type facts (m_dataType, the sizes, m_sqlType, the default) are read from the DBMS's catalog and
// given as its ODBC driver's column catalog gives them, each DBMS's reader mapping its types to
// the driver's; its nullability and the attributes (m_nativeType, m_collation, ...) are as the
// DBMS declares them.
struct KQDBACCESS_EXPORT KQCatalogColumn
{
    QString table;
    KQColumnItem column;
};

// What a catalog run keeps of the moment of its first schema-wide read, to tell later which
// tables moved since (KQCatalogReader::ReadMovedTables).
struct KQCatalogMoment
{
    bool taken = false;
    QString stamp;                     // of the whole schema: SQLite's schema cookie, the
                                       // MariaDB server's time in seconds
    std::map<QString, QString> marks;  // each table's definition mark
};

class KQDBACCESS_EXPORT KQCatalogReader
{
public:
    explicit KQCatalogReader(int dbType) : m_dbType(dbType) {}
    virtual ~KQCatalogReader();
    KQCatalogReader(const KQCatalogReader&) = delete;
    KQCatalogReader& operator=(const KQCatalogReader&) = delete;

    int DbType() const { return m_dbType; }

    // The schemas the tree shows (PostgreSQL: every schema but the system's own, in name
    // order); nothing for a DBMS whose tree has no schema level.
    virtual bool HasSchemas() const { return false; }
    virtual int ReadSchemas(KQConnection* connection, QStringList* out, QString* error) const;

    // The schema's tables (tables true) or views and materialized views, in name order
    // (case-sensitive); the DBMS's own bookkeeping tables are left out. A stop's request ends
    // the read (0).
    virtual int ReadObjects(KQConnection* connection, const QString& schema, bool tables,
                            std::vector<KQCatalogObject>* out, QString* error,
                            KQLoadStop* stop = nullptr) const = 0;

    // The columns of one table or view, or (table empty) of every table and view of the schema
    // in one query: grouped by table in name order, each table's in column order.
    virtual int ReadColumns(KQConnection* connection, const QString& schema, const QString& table,
                            std::vector<KQCatalogColumn>* out, QString* error,
                            KQLoadStop* stop = nullptr) const = 0;

    // The column names of every table and view of the schema in one query, in ReadColumns's
    // order, each item holding only its name: what the tree shows, without the type facts and
    // attributes (some of which take the DBMS long to gather for a whole schema).
    virtual int ReadColumnNames(KQConnection* connection, const QString& schema,
                                std::vector<KQCatalogColumn>* out, QString* error,
                                KQLoadStop* stop = nullptr) const;

    // The table's primary key, one row a column in key order (KEY_SEQ 1, 2, ...); nothing for a
    // table without one.
    virtual int ReadPrimaryKey(KQConnection* connection, const QString& schema,
                               const QString& table, KQPrimaryKeyArray* out,
                               QString* error) const = 0;

    // The table's indexes, the key's own among them, one row a part in part order: its name,
    // owner (PostgreSQL), uniqueness, column (or the expression as the DBMS prints it),
    // descending order, condition, kind, prefix length (MariaDB) and whether it is an INCLUDE
    // column (PostgreSQL), which keys nothing.
    virtual int ReadIndexes(KQConnection* connection, const QString& schema, const QString& table,
                            KQIndexArray* out, QString* error) const = 0;

    // The table's foreign keys, one row a column pair in key order, with the referenced
    // table's schema (PostgreSQL) or database (MariaDB) and the rules.
    virtual int ReadForeignKeys(KQConnection* connection, const QString& schema,
                                const QString& table, KQForeignKeyArray* out,
                                QString* error) const = 0;

    // Each named table's definition as a text that any DDL on it changes (a column, key, index,
    // foreign key or CHECK made, changed or dropped; the table made again), by name; a table that
    // is not there is left out. What tells whether a table held still across several reads. 0
    // with the driver's text in error (and for a DBMS that cannot tell).
    virtual int ReadDefinitions(KQConnection* connection, const QString& schema,
                                const QStringList& tables, std::map<QString, QString>* out,
                                QString* error) const;

    // Which of the tables moved (made, changed or dropped by DDL, or made again) since the
    // moment was taken, asked of the whole schema in one cheap question or two; the first call
    // (moment not yet taken) takes it and answers as moved the tables it cannot follow. The
    // moment is brought on. By default the tables' definitions (ReadDefinitions) are compared;
    // SQLite asks its schema cookie first, MariaDB the tables' change times. 0 with the driver's
    // text in error.
    virtual int ReadMovedTables(KQConnection* connection, const QString& schema,
                                const QStringList& tables, KQCatalogMoment* moment,
                                QSet<QString>* moved, QString* error) const;

    // Whether the DBMS keeps stored procedures (SQLite does not).
    virtual bool HasProcedures() const { return false; }
    // The schema's stored procedures in name order (PostgreSQL: procedures, not functions; two
    // of one name each as "name(argument types)"); nothing for a DBMS without them (SQLite).
    virtual int ReadProcedures(KQConnection* connection, const QString& schema, QStringList* out,
                               QString* error, KQLoadStop* stop = nullptr) const;

    // The text that makes the procedure (the name as ReadProcedures lists it), appended to out;
    // nothing for a procedure that is not there.
    virtual int ReadProcedureText(KQConnection* connection, const QString& schema,
                                  const QString& name, QString* out, QString* error) const;

private:
    int m_dbType;
};

// The reader of a DBMS type code (KQ_DB_*): SQLite, PostgreSQL and MySQL/MariaDB have one, every
// other DBMS none (null).
KQDBACCESS_EXPORT const KQCatalogReader* KQCatalogReaderOf(int dbType);

// The reader of the connection's DBMS, null for none or a missing connection.
KQDBACCESS_EXPORT const KQCatalogReader* KQCatalogReaderOf(const KQConnection* connection);

// What a SQLite CREATE TABLE text declares beyond its columns' names, types, defaults,
// nullability and keys: each column's COLLATE, CHECKs, AUTOINCREMENT and generation expression,
// the CHECKs of the table's own constraints with the columns each names, and when its foreign
// keys are checked. A CHECK is kept as written, with the
// CONSTRAINT name before it where it has one. Nothing for another text (a virtual table's).
struct KQDBACCESS_EXPORT KQSqliteDeclared
{
    struct Column
    {
        QString collation;  // upper case; BINARY, the default, is none
        QStringList checks; // the column's own
        bool autoincrement = false;
        QString generation; // a generated column's expression, as written
    };
    // A foreign key, in the order the text declares them (SQLite numbers them the other way
    // round): whether it is checked at COMMIT (DEFERRABLE INITIALLY DEFERRED; SQLite checks
    // every other key at each statement, and keeps no MATCH), and the name its CONSTRAINT
    // clause gives it (empty: none).
    struct ForeignKey
    {
        bool deferred = false;
        QString name;
    };
    struct TableCheck
    {
        QString text;
        QStringList columns; // those it names, lower case
    };
    std::map<QString, Column> columns; // by lower-case name
    QStringList columnOrder;           // their lower-case names in the text's order
    std::vector<TableCheck> tableChecks;
    std::vector<ForeignKey> foreignKeys;
};
// The name a SQLite foreign key that its CREATE text names not is known by: what it is, its
// table, columns, referenced table and referenced columns ("t_p_fk(a,b)(x,y)"), whatever its
// place among the table's keys. True where name is such a name of a key of table to parent, or
// the older name by the key's number ("t_p_fk1"): no name of the user's, so none written.
KQDBACCESS_EXPORT QString KQSqliteForeignKeyName(const QString& table, const QString& parent,
                                                 const QStringList& columns,
                                                 const QStringList& parentColumns);
KQDBACCESS_EXPORT bool KQSqliteForeignKeyNameMadeUp(const QString& name, const QString& table,
                                                    const QString& parent);
// The key parts of a SQLite CREATE INDEX text as written, each without its COLLATE and order
// (a column's name unquoted, an expression as it stands); nothing for another text.
KQDBACCESS_EXPORT QStringList KQSqliteIndexParts(const QString& createSql);
KQDBACCESS_EXPORT KQSqliteDeclared KQSqliteDeclaredOf(const QString& createSql);
// The declared clauses of the SQLite table on the connection. 1 (nothing for a table that is
// not there), or 0 with the driver's text in error.
KQDBACCESS_EXPORT int KQReadSqliteDeclared(KQConnection* connection, const QString& table,
                                           KQSqliteDeclared* out, QString* error);
