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

} // namespace kqdbms
