/*
 * Supplies what a report needs to know about a comparison: the names and captions of its two
 * sides, and two separate mappings from a dialog's comparison kind to the report kind that picks
 * title and layout, or -1 where there is none.
 */
#include "compare/reports/diffreport.h"

#include "compare/jobs/diffrules.h"
#include "dbaccess/schema/tableinfo.h"

KQDiffReportNames KQMakeDiffReportNames(const KQTableInfo* left, const KQTableInfo* right)
{
    KQDiffReportNames names;
    // A null side gives an empty name, which is still handed to the caption call.
    names.leftTable = left ? left->m_name : QString();
    names.rightTable = right ? right->m_name : QString();
    names.leftCaption = KQGetDatabaseCaption(left, names.leftTable);
    names.rightCaption = KQGetDatabaseCaption(right, names.rightTable);
    return names;
}

int KQDiffReportKind(int diffKind)
{
    switch (diffKind) {
    case 0:
        return 6;
    case 1:
        return 7;
    case 2:
        return 8;
    case 3:
        return 9;
    case 4:
    case 6:
        return 10;
    case 5:
        return 12;
    case 7:
    case 8:
        // Both packages: their pair rows are the report's pair rows.
        return 11;
    default:
        return -1;
    }
}

int KQSingleDiffReportKind(int kind)
{
    switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3:
        return kind + 1;
    case 4:
    case 6:
        return 5;
    default:
        return -1;
    }
}
