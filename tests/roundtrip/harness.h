#pragma once
// The round-trip test's walk of one generated table along one road: run it, and where it fails
// shrink it to the fewest columns and rows that still fail, print that as a script, set it
// beside the known faults, take its columns out and walk the rest again.

#include "model.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kqroundtrip {

struct Outcome
{
    enum class Kind
    {
        Pass,
        Fail,  // the road lost or changed something, or said what is not so
        Setup  // the case could not be made (its script failed): not the road's fault
    };
    Kind kind = Kind::Pass;
    QString message;
};

// A road that writes: runs the case on the data sources and says how it went.
using RoadRun = std::function<Outcome(const Table&)>;

struct Verdict
{
    std::vector<QString> newFaults;   // shrunk scripts of faults the table of known ones lacks
    std::vector<QString> knownFaults; // shrunk scripts of known faults, with their entry
    std::vector<QString> nowPassing;  // known faults whose kind of case passed
    QString setupError;               // the generated table could not be made
};

// Walks the table along the road. `describe` tells in comment lines how the case's road is run
// by hand (what the window does, and what else it needs).
Verdict Walk(const std::string& road, const Table& table, const RoadRun& run,
             const std::function<QString(const Table&)>& describe, const QString& dsn);

// The seeds and the tables per DBMS of a run: KQ_ROUNDTRIP_SEEDS (a count, or a list "3,7,9";
// seed 1 without it) and KQ_ROUNDTRIP_TABLES (3 without it).
std::vector<std::uint64_t> Seeds();
int TablesPerSeed();
// Whether known faults count as failures (KQ_ROUNDTRIP_KNOWN=0).
bool KnownFaultsSkip();

} // namespace kqroundtrip
