#pragma once
// What SQLite, PostgreSQL and MySQL/MariaDB declare for a table's columns, read from their own
// catalogs: the declared type as the DBMS writes it, NOT NULL, the default as SQL text, the
// identity kind and (SQLite) the position in the primary key. The ODBC catalog reports sizes
// and defaults of these DBMSs that do not give the same column back when written as DDL.

#include "kqsync_export.h"

#include <QString>
#include <QStringList>

#include <sql.h>

#include <map>
#include <utility>
#include <vector>

class KQConnection;
namespace odbc {
class Statement;
}

struct KQSYNC_EXPORT KQNativeColumn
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
    QString attributes;
    bool generated = false; // a generated column: it takes no DEFAULT, NULL or NOT NULL
};

// True for the DBMSs whose columns are read so.
KQSYNC_EXPORT bool KQHasNativeColumns(int dbType);

// The table's columns in their order. 1, or 0 with the driver's text in error when the catalog
// could not be read (an empty list without an error when the table is not there).
KQSYNC_EXPORT int KQReadNativeColumns(KQConnection* connection, const QString& table,
                                      std::vector<KQNativeColumn>* out, QString* error);

// Prepares the statement and runs it with the texts bound as its parameters, in order.
KQSYNC_EXPORT SQLRETURN KQDdlExecWithParams(odbc::Statement& statement, const QString& sql,
                                            QStringList params);

// What the ODBC catalog leaves out of an index's key part: the prefix length (MySQL/MariaDB
// SUB_PART) and the descending order (SQLite).
struct KQIndexPartDetail
{
    QString prefixLength;
    bool descending = false;
};
// By index name and column name.
using KQIndexPartDetails = std::map<std::pair<QString, QString>, KQIndexPartDetail>;

// The details of the table's index key parts on MySQL/MariaDB and SQLite (nothing elsewhere).
// 1, or 0 with the driver's text in error.
KQSYNC_EXPORT int KQReadIndexPartDetails(KQConnection* connection, const QString& table,
                                         KQIndexPartDetails* out, QString* error);

// A PostgreSQL index on expressions or with a predicate, as the DBMS prints its parts.
struct KQExpressionIndex
{
    QString name;
    bool unique = false;
    QStringList parts;     // each key part's column or expression, with " DESC" when descending
    QString predicate;     // the WHERE condition, empty for none
};

// The table's PostgreSQL indexes with expressions or a predicate (nothing on other DBMSs). 1, or
// 0 with the driver's text in error.
KQSYNC_EXPORT int KQReadExpressionIndexes(KQConnection* connection, const QString& table,
                                          std::vector<KQExpressionIndex>* out, QString* error);
