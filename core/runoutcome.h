#pragma once
// How a run that writes ended, as every window, status line, list mark and report tells it.
//
// Every road that writes (copies of differences, the record pair, restore and apply, backup,
// migration, the synchronization wizard's pairs, the grid) fills one record where its run ends:
// whether it finished, was stopped or failed; how many of its commands or rows stand on the
// server (or in the file) at that point; and what the target holds. A caller shows this record,
// never the plan's or the file's count.

#include "kqcore_export.h"

#include <QString>

#include <cstdint>

struct KQCORE_EXPORT KQRunOutcome
{
    enum class End
    {
        Finished, // every command of the plan ran and stands
        Stopped,  // the user stopped the run; what ran before the stop stands as counted
        Failed    // an error ended the run
    };
    End end = End::Finished;
    // What the run was asked to do (a file's commands, the marked rows); -1 when not known.
    std::int64_t planned = -1;
    // What stands at the end: commands or rows the target keeps from this run.
    std::int64_t standing = 0;
    // False when what stands cannot be known (the session was lost during the COMMIT): then
    // nothing is shown as done.
    bool standingKnown = true;
    // "commands", "rows" or "records".
    QString unit = QStringLiteral("commands");
    // What the target holds now, in words ("the table 'x' is as it was", "the older file is left
    // whole"); may be empty.
    QString holds;

    bool Finished() const { return end == End::Finished; }
    bool Stopped() const { return end == End::Stopped; }
    bool Failed() const { return end == End::Failed; }
    // The count of what stands that may be marked done (0 when not known).
    std::int64_t Done() const { return standingKnown ? standing : 0; }

    // "finished", "stopped" or "failed".
    QString EndText() const;
    // One line for a status bar or report: "stopped: 4174 of 40000 commands stand; <holds>",
    // "finished: 40000 commands stand", "failed: whether any of 35000 commands stand is not
    // known".
    QString Text() const;
};
