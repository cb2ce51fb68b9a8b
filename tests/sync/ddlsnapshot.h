#pragma once
// What a table's structure is, read through its DBMS's own catalog, for tests that make tables
// from scripts: one line per column (declared type, NOT NULL, default), the primary key's
// columns in order, each index (uniqueness, parts with prefix and direction; the names the DBMS
// gives the key's index left out), each PostgreSQL index on expressions, and each foreign key
// (referenced table, rules, column pairs; SQLite's made-up names left out).

#include <QString>

#include <string>
#include <vector>

class KQConnection;

namespace kqtest {

std::vector<std::string> DdlSnapshot(KQConnection& connection, const QString& table);
// The lines, each ended by a line feed.
std::string JoinLines(const std::vector<std::string>& lines);

} // namespace kqtest
