#pragma once
// The round-trip test's script road: the Script menu's script of a table (its CREATE TABLE,
// primary key and indexes, for the DBMS's own client) run by that client on the other data
// source; the client must then find the same columns there, and the table's own rows must go in.

#include "harness.h"

namespace kqroundtrip {

Outcome TableScript(const Table& t, const QString& sourceDsn, const QString& targetDsn);

// The columns of the table as the DBMS's own catalog holds them, one line each, for the query.
QString ColumnsQuery(const Table& t);

} // namespace kqroundtrip
