#pragma once
// The test servers seen through their own command-line clients (psql, mariadb, sqlite3): what a
// table holds as the DBMS itself shows it, beside everything the program reads through ODBC.

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace kqtest {

// The attributes of a data source (upper-case keys) in the user odbc.ini this process uses.
QMap<QString, QString> DataSourceAttributes(const QString& dsn);

// The rows the DBMS's own client prints for the query on the data source's database: fields
// joined by '|', NULL shown as "NULL" (psql and sqlite3 by their null setting, mariadb by its
// own), a row a line; nullopt with the client's message in *error when it fails or is missing.
std::optional<QStringList> ClientRows(const std::string& dbms, const QString& dsn,
                                      const QString& query, QString* error = nullptr);

// Every line a command-line client printed for the input (or its arguments), with the
// environment given; nullopt when it could not run or failed.
std::optional<QStringList> ClientLines(const QString& program, const QStringList& arguments,
                                       const QMap<QString, QString>& environment,
                                       const QString& input);

// The rows of the query as the DBMS's own client prints them, fields joined by "|": psql in
// unaligned tuples mode, mariadb in batch mode without column names, sqlite3 in quote mode (its
// doubles with every digit). dbms is "SQLite", "PostgreSQL" or "MariaDB"; nullopt when the
// client is missing or fails.
std::optional<QStringList> ServerClientRows(const std::string& dbms, const QString& dsn,
                                            const QString& sql);

} // namespace kqtest
