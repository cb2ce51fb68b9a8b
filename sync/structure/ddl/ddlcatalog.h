#pragma once
// What SQLite, PostgreSQL and MySQL/MariaDB declare for a table's columns and indexes, read from
// their own catalogs through each DBMS's structure rules (dbaccess/dbms/dbmsrules.h): the
// declared type as the DBMS writes it, NOT NULL, the default as SQL text, the identity kind and
// (SQLite) the position in the primary key. The ODBC catalog reports sizes and defaults of these
// DBMSs that do not give the same column back when written as DDL.

#include "dbaccess/dbms/dbmsrules.h"
#include "kqsync_export.h"

#include <QString>
#include <QStringList>

#include <sql.h>

#include <vector>

class KQConnection;
namespace odbc {
class Statement;
}

// True for the DBMSs whose columns are read so.
KQSYNC_EXPORT bool KQHasNativeColumns(int dbType);

// The table's columns in their order. 1, or 0 with the driver's text in error when the catalog
// could not be read (an empty list without an error when the table is not there).
KQSYNC_EXPORT int KQReadNativeColumns(KQConnection* connection, const QString& table,
                                      std::vector<KQNativeColumn>* out, QString* error);

// Prepares the statement and runs it with the texts bound as its parameters, in order.
KQSYNC_EXPORT SQLRETURN KQDdlExecWithParams(odbc::Statement& statement, const QString& sql,
                                            QStringList params);

// The details of the table's index key parts on MySQL/MariaDB and SQLite (nothing elsewhere).
// 1, or 0 with the driver's text in error.
KQSYNC_EXPORT int KQReadIndexPartDetails(KQConnection* connection, const QString& table,
                                         KQIndexPartDetails* out, QString* error);

// The table's PostgreSQL indexes with expressions or a predicate (nothing on other DBMSs). 1, or
// 0 with the driver's text in error.
KQSYNC_EXPORT int KQReadExpressionIndexes(KQConnection* connection, const QString& table,
                                          std::vector<KQExpressionIndex>* out, QString* error);
