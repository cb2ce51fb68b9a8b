#pragma once
// The table-level layout of a pair of tables (partitioning, inheritance, SQLite's WITHOUT ROWID
// and STRICT) set side by side: part of the structure comparison.

#include "kqcompare_export.h"

#include <QString>
#include <QStringList>

class KQTableInfo;

struct KQCOMPARE_EXPORT KQLayoutDifference
{
    QStringList left;  // KQTableLayout::Facts of each side
    QStringList right;
    bool differs = false;
};

// The two tables' layouts where both are tables of one DBMS (between two DBMSs a layout is not
// the same text and a copy says what it cannot carry); a side that is not a table, or whose
// layout cannot be read (traced), compares alike.
KQCOMPARE_EXPORT KQLayoutDifference KQCompareTableLayouts(KQTableInfo& left, KQTableInfo& right);
