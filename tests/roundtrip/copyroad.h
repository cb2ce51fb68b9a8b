#pragma once
// The round-trip test's road of copies of differences: the table on both data sources of one
// DBMS, the target's rows changed (rows missing, rows of other values, a row the source lacks),
// compared by the data comparison and every difference copied (Copy to Right, or Copy to Left)
// as the differences dialog runs it.

#include "harness.h"

namespace kqroundtrip {

// The target's version of the table: every third row missing, every third of other values, and
// a row of a key the source lacks. Tables without a key are given back as they are.
Table TargetVersion(const Table& t);

// direction 2: the source is the left data source (Copy to Right); 1: the right (Copy to Left).
// Afterwards the client must read on the target what it reads on the source, and the copy must
// say as many rows as it changed.
Outcome CopyDifferences(const Table& t, const QString& leftDsn, const QString& rightDsn,
                        int direction);

} // namespace kqroundtrip
