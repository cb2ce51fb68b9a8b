#pragma once
// The round-trip test's structure road: a child table whose foreign keys differ between the two
// data sources of one DBMS (the left holds one or two more), the foreign key differences copied
// to the right one at a time as the differences dialog's Copy to Right runs them.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

namespace kqroundtrip {

// Two parent tables and a child; the child's foreign keys on each side.
struct ForeignKeyCase
{
    std::string dbms;
    QString parent1, parent2, child;
    QStringList columns; // the child's columns besides its key (a, b, c)
    // Per foreign key: "(column) REFERENCES parent (column) [ON DELETE ...]".
    QStringList left, right;
};

ForeignKeyCase GenerateForeignKeys(const std::string& dbms, std::uint64_t seed, int index);

// The scripts of both sides for the DBMS's own client.
QString ForeignKeyScript(const ForeignKeyCase& c, bool left);

// Copies the foreign key differences to the right; empty when the comparison then says identical
// and the client finds the same foreign keys on both sides, else what went wrong.
QString CopyForeignKeys(const ForeignKeyCase& c, const QString& leftDsn, const QString& rightDsn);

} // namespace kqroundtrip
