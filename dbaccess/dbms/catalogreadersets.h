#pragma once
// The catalog readers of the DBMSs (inside kqdbaccess): one factory a DBMS, and what their files
// share.

#include "dbaccess/dbms/catalogreader.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class KQColumnItem;

namespace kqcatalogreader {

const KQCatalogReader& SqliteCatalog();
const KQCatalogReader& PostgreSqlCatalog();
const KQCatalogReader& MariaDbCatalog();

using Cells = std::vector<std::optional<QString>>;

// Runs the query with the texts bound and hands each row's first `columns` cells to row. 1, or
// 0 with the driver's text in error.
int Read(KQConnection* connection, const QString& sql, const QStringList& params, int columns,
         const std::function<void(const Cells&)>& row, QString* error,
         KQLoadStop* stop = nullptr);

// A read of one table that has a schema-wide twin (kqdbms::ReadTableRows): inside a catalog run
// the twin runs once and the table's rows come from memory.
int ReadTable(KQConnection* connection, const QString& sql, const QStringList& params,
              int tableParam, const QString& schemaSql, int tableCell, int columns,
              const std::function<void(const Cells&)>& row, QString* error,
              KQLoadStop* stop = nullptr);

// The cell's text; NULL reads as "".
inline QString Text(const Cells& cells, int index)
{
    return cells[static_cast<std::size_t>(index)].value_or(QString());
}

// A foreign key rule as SQL writes it ("SET NULL", any case) as the key items hold it ("Set
// Null"); empty for another text.
QString RuleText(const QString& rule);

// Gives the column the type facts its ODBC driver reports: the SQL type (the verbose type of a
// date or time type is SQL_DATETIME), the length, precision and scale.
void SetTypeFacts(KQColumnItem* c, std::int16_t sqlType, const QString& length,
                  const QString& precision, const QString& scale);

// m_identity of a PostgreSQL serial column (a default of a sequence the column owns).
inline const QString kSerial = QStringLiteral("SERIAL");


} // namespace kqcatalogreader
