#pragma once
// The round-trip test's oracle: the DBMS's own client (sqlite3, psql, mariadb) runs the scripts
// that make the tables and reads what a table holds, value for value, type and bytes.

#include "model.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace kqroundtrip {

// Runs the script through the DBMS's own client on the data source's database; the lines it
// printed, or nullopt with the client's message in *error.
std::optional<QStringList> RunClient(const std::string& dbms, const QString& dsn,
                                     const QString& script, QString* error);

// The query that renders every row of the table as the client's exact text of its cells:
// SQLite typeof and hex (quote for reals, all their digits), PostgreSQL each value's text as
// hex, MariaDB HEX of its bytes; NULL apart from every value.
QString RenderQuery(const Table& t, const QString& tableName = {});

// The table's rows as RenderQuery renders them, sorted; nullopt with the reason in *error.
std::optional<QStringList> Snapshot(const Table& t, const QString& dsn, QString* error,
                                    const QString& tableName = {});

// Makes the table by its script and reads it back in one run of the client: its snapshot.
std::optional<QStringList> MakeAndSnapshot(const Table& t, const QString& dsn, QString* error);

// What differs between two snapshots of the table, cell by cell where rows pair by their key,
// in a few lines; empty when they are alike.
QString Difference(const Table& t, const QStringList& expected, const QStringList& got);

} // namespace kqroundtrip
