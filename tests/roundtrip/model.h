#pragma once
// The tables of the round-trip test: a table as its DBMS's own client makes and fills it, from a
// seed, and the script that does so.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

namespace kqroundtrip {

// One value as the script writes it (an SQL expression of the target DBMS) and what kind of
// edge it is ("inf", "nul", "badutf8", "maxfloat", "zero", ...; empty for a random value).
struct Value
{
    QString sql;
    QString tag;
};

struct Column
{
    QString name;      // as the catalog holds it
    QString type;      // the declared type with its modifiers ("VARCHAR(20) COLLATE NOCASE")
    QString kind;      // the family of values it takes ("int", "real", "text", "any", ...)
    QString generated; // the clause of a generated column (its values are the server's)
    QString identity;  // "identity", "always", "serial", "autoinc" or empty
    bool key = false;
    bool notNull = false;
    // Whether the script gives the column a value.
    bool Written() const { return generated.isEmpty(); }
};

struct Table
{
    std::string dbms; // "SQLite", "PostgreSQL", "MariaDB"
    QString name;
    std::vector<Column> columns;
    QString layout;   // what follows the column list ("WITHOUT ROWID", "ENGINE=Aria", ...)
    QString partitions; // PostgreSQL: the partitions' statements ("%1" the table quoted)
    QStringList indexes; // CREATE INDEX statements ("%1" the table quoted)
    // Per row a value per column (generated columns hold an empty value).
    std::vector<std::vector<Value>> rows;
    // A note that the session needs before the rows (MariaDB NO_AUTO_VALUE_ON_ZERO).
    QString sessionHead;
};

// The name quoted for the DBMS (its quote character doubled inside).
QString Quote(const std::string& dbms, const QString& name);

// The whole script that makes the table again and fills it, for the DBMS's own client.
QString MakeScript(const Table& t);
// The script's session head and INSERT statements alone: the table's rows.
QString RowsScript(const Table& t);
// The DROP statement of the table.
QString DropScript(const Table& t);

// The table number `index` of the seed on the DBMS, with `rows` rows.
Table Generate(const std::string& dbms, std::uint64_t seed, int index, int rows);

// A string of the value's bytes for a message: printable ASCII as is, the rest as \xNN.
QString Printable(const QByteArray& bytes);

} // namespace kqroundtrip
