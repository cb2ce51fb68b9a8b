#pragma once
// How the server lays a table out beyond its columns and keys: PostgreSQL's partitioning (the
// partition key, each partition with its bounds) and inheritance, MariaDB's PARTITION BY clause,
// SQLite's WITHOUT ROWID and STRICT. Read from each DBMS's own catalog, compared by the
// structure comparison and written by the CREATE TABLE scripts for the same DBMS.

#include "kqdbaccess_export.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

class KQConnection;

struct KQDBACCESS_EXPORT KQTablePartition
{
    QString name;        // the partition table's name (PostgreSQL)
    QString bound;       // "FOR VALUES FROM (1) TO (10)", "DEFAULT"
    QString partitionBy; // its own partition key when it is partitioned again
    std::vector<KQTablePartition> partitions;
    bool operator==(const KQTablePartition&) const = default;
};

struct KQDBACCESS_EXPORT KQTableLayout
{
    // PostgreSQL: "RANGE (id)" (pg_get_partkeydef) for a partitioned table; MariaDB: the whole
    // "PARTITION BY ..." clause as the server writes it. Empty for a table that is not partitioned.
    QString partitionBy;
    std::vector<KQTablePartition> partitions; // PostgreSQL
    // PostgreSQL: the table this one is a partition of, and its bound; the tables it inherits
    // from (not as a partition).
    QString partitionOf;
    QString bound;
    QStringList inherits;
    // SQLite.
    bool withoutRowId = false;
    bool strict = false;

    bool IsPartitioned() const { return !partitionBy.isEmpty(); }
    // The layout's texts one a line ("PARTITION BY RANGE (id)", "PARTITION p1 FOR VALUES ...",
    // "WITHOUT ROWID", "STRICT"); what the structure comparison sets side by side. Empty for a
    // plain table.
    QStringList Facts() const;
    bool operator==(const KQTableLayout&) const = default;
};

// The table's layout from the catalog of the connection's DBMS (SQLite, PostgreSQL, MariaDB;
// a plain layout for the others): true, or false with the driver's text in *error.
KQDBACCESS_EXPORT bool KQReadTableLayout(KQConnection* connection, const QString& table,
                                         KQTableLayout* layout, QString* error);

// The clause that follows the column list of a CREATE TABLE of the layout for the same DBMS
// (" PARTITION BY RANGE (id)", MariaDB's "\r\nPARTITION BY ...", SQLite's " WITHOUT ROWID, STRICT")
// and, for PostgreSQL, the statements that make each partition of the table named `table` (quoted
// and qualified as the script names it) with `qualify` making a partition's name from its bare
// name. Empty for a plain layout.
KQDBACCESS_EXPORT QString KQTableLayoutClause(int dbType, const KQTableLayout& layout);
KQDBACCESS_EXPORT QStringList KQPartitionStatements(const KQTableLayout& layout, const QString& table,
                                                    const std::function<QString(const QString&)>& qualify);

// What a table of the layout loses when it is made on another DBMS ("PARTITION BY RANGE (id)",
// "WITHOUT ROWID"...): empty when nothing.
KQDBACCESS_EXPORT QString KQLayoutLostText(int sourceDbType, int targetDbType,
                                           const KQTableLayout& layout);

// What the tree says of each PostgreSQL table of the connection's schema that has a place in a
// hierarchy, by table name: "Partition of 'p' FOR VALUES ...", "Inherits from 'p'",
// "Partitioned by RANGE (id)", "Parent of inheriting tables". Empty for other DBMSs and when
// the catalog cannot be read (traced).
KQDBACCESS_EXPORT std::map<QString, QString> KQReadTableRoles(KQConnection* connection);
// Whether a role of KQReadTableRoles is a partition's.
KQDBACCESS_EXPORT bool KQIsPartitionRole(const QString& role);
// The names of the list that are partitions of a table the list holds too (at any depth): a
// comparison or synchronization of the list reads their rows through that table already.
KQDBACCESS_EXPORT QStringList KQPartitionsOfListed(KQConnection* connection, const QStringList& names);
