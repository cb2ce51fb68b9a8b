#pragma once
// The rule sets of the DBMSs (inside kqdbaccess): one factory a DBMS, and what their files share.

#include "dbaccess/dbms/dbmsrules.h"

#include <functional>
#include <optional>

class KQLoadStop;

namespace kqdbms {

const KQDbmsRules& SqliteRules();
const KQDbmsRules& PostgreSqlRules();
const KQDbmsRules& MariaDbRules();
// The DBMSs without native catalog reads: SQL Server, Oracle, Access, dBase, FoxPro, Paradox,
// Excel, DB2, text files; null for any other code.
const KQDbmsRules* OtherRules(int dbType);
// The rules every other DBMS gets.
const KQDbmsRules& GenericRules();

// The WHERE condition of a SQLite CREATE INDEX text: what follows the parenthesis that closes
// the column list (quoted names and texts skipped); empty for none.
QString SqliteIndexCondition(const QString& sql);

// Runs the catalog query with the texts bound and hands each row's first `columns` cells to
// row (a NULL cell as nullopt). 1, or 0 with the driver's text in error. With a stop, each
// driver call is bracketed for it and a request ends the read (0) before the next row.
int ReadRows(KQConnection* connection, const QString& sql, const QStringList& params, int columns,
             const std::function<void(const std::vector<std::optional<QString>>&)>& row,
             QString* error, KQLoadStop* stop = nullptr);

// A catalog query of one table (its name the parameter at tableParam) with its schema-wide
// twin (schemaSql: the other parameters, at least the same columns, the table's name in cell
// tableCell). Inside a catalog run on the connection (KQCatalogRunScope) the twin runs once and
// the table's rows come from memory in the twin's order; otherwise as ReadRows.
int ReadTableRows(KQConnection* connection, const QString& sql, const QStringList& params,
                  int tableParam, const QString& schemaSql, int tableCell, int columns,
                  const std::function<void(const std::vector<std::optional<QString>>&)>& row,
                  QString* error, KQLoadStop* stop = nullptr);

// The schema-wide twin of a one-table query: the query without the table's filter, the table's
// name (tableColumn) as the last column, added before the query's own FROM (from).
QString SchemaTwin(const QString& sql, const QString& filter, const QString& from,
                   const QString& tableColumn);

} // namespace kqdbms
