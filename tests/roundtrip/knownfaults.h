#pragma once
// Faults the round-trip test has found that are being mended elsewhere: a case that matches one
// prints its shrunk script and is reported as skipped, not failed; a case of that kind that now
// passes says so. Take an entry out once its fault is mended (the case then fails if it comes
// back).

#include "model.h"

#include <functional>
#include <string>
#include <vector>

namespace kqroundtrip {

struct KnownFault
{
    std::vector<std::string> roads; // the roads' names, or their starts ("backup" for every read)
    std::string dbms; // "" for every DBMS
    std::function<bool(const Table&)> matches; // the shrunk case is one of this fault's
    std::string where;                         // "issue 134 fault 1"
    std::string what;
    // Values of this tag are the fault's: the walk makes them NULL in the rest of the table
    // once the fault was seen (empty: the case's columns are taken out).
    QString tag = {};

    bool OnRoad(const std::string& road) const
    {
        for (const std::string& r : roads)
            if (road.rfind(r, 0) == 0)
                return true;
        return false;
    }
};

const std::vector<KnownFault>& KnownFaults();

// The known fault that the shrunk case of the road shows, or null.
const KnownFault* FindKnownFault(const std::string& road, const Table& shrunk);

// Whether a column's name holds one of the characters that some road loses.
bool OddName(const QString& name);

} // namespace kqroundtrip
