#pragma once
// The comparison of two stored procedures' bodies, line by line: shown (the differences
// dialog's kind 5) and silent (the packages of stored procedures). Bodies are read on the
// worker; a body is split into its lines at CR and LF, so blank lines and the style of the line
// ends do not count; lines compare byte for byte under the procedure case flag, else without
// case.

#include "compare/merge/datacompare.h"
#include "core/options/comparisonoptions.h"
#include "kqcompare_export.h"

#include <QString>

class KQCompareProgress;
class KQCompareStop;
class KQTableInfo;

// The run of kind 5 into the result: every line pair a row of one cell, 0 equal or 111000
// different (recorded); a line on one side only is marked 222000 opposite an empty 333000
// placeholder and recorded. Each side's body and its rows' line places are kept in
// result.side[] (text, rowSpans). The include flags do not apply. Without "Compare store procedure's body" the
// lists stay empty. A body that cannot be read ends the run as Failed with the reader's text
// (result.error, side of the first failing side), shown in the box "Database operation ERROR";
// the lists stay empty. The lists are drawn in one colour (result.singleColour). A stop ends it
// as Stopped with the lines so far.
KQCOMPARE_EXPORT void KQRunProcedureComparison(const KQTableInfo* left, const KQTableInfo* right,
                                               const KQComparisonOptions& options,
                                               KQCompareProgress& progress, KQCompareStop& stop,
                                               KQDataCompareResult& result);

// The silent comparison: 1 identical (also without the body option), 0 different (different
// line counts or a different line), -1 not completed (a body that cannot be read, its text
// traced and in *error; a stop before the first difference). Posts the range of the two line
// counts only. Null descriptor: 0.
KQCOMPARE_EXPORT int KQCompareStoreProceduresSilent(KQTableInfo* left, KQTableInfo* right,
                                                    const KQComparisonOptions& options,
                                                    KQCompareProgress* progress,
                                                    KQCompareStop* stop, QString* error);
// The same with the current comparison options.
KQCOMPARE_EXPORT int KQCompareStoreProceduresSilent(KQTableInfo* left, KQTableInfo* right,
                                                    KQCompareProgress* progress,
                                                    KQCompareStop* stop, QString* error);
