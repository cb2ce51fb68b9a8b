#pragma once
// Compare > SQL Query Results: the differences dialog of kind 6 for the result lists of the two
// SQL consoles.

#include "compare/schema/querycompare.h"
#include "kqcompareui_export.h"

class CRecordListCtrl;
class KQTableInfo;

// What the query comparison takes of a console's result list, on the user-interface thread:
// the column captions and every row's cells, a NULL or binary cell as such where the list keeps
// the cell's kind (a text otherwise). The list's key class is not known (texts).
KQCOMPAREUI_EXPORT KQQueryResultSide KQTakeQueryResult(const CRecordListCtrl* list);

// Runs the differences dialog of kind 6 modally, without parent, on the two descriptors (the
// panes' selections, named in the status panes) and the rows the two lists hold now. 1.
KQCOMPAREUI_EXPORT int KQCompareSqlQueryResults(KQTableInfo* left, KQTableInfo* right,
                                                const CRecordListCtrl* leftList,
                                                const CRecordListCtrl* rightList);
