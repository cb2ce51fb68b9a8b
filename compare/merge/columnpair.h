#pragma once
// The two columns of a column-pair comparison, read from the catalog: each descriptor names a
// table (or view, or virtual table) and, as its selected field, one column. A virtual table's
// column is read from the table and column its SELECT gives for the alias; one whose alias the
// SELECT does not qualify keeps only the alias as its name, as the catalog keeps such columns.

#include "dbaccess/schema/columnitems.h"
#include "kqcompare_export.h"

#include <QString>

class KQTableInfo;

// Where one side's column is read from.
struct KQCOMPARE_EXPORT KQColumnSource
{
    QString table;    // the table read
    QString column;   // the column read
    bool read = true; // false: a virtual column without a real column behind it (not read)
    bool virtualSide = false;
};
// The table and column of the descriptor's selected field (virtual aliases resolved).
KQCOMPARE_EXPORT KQColumnSource KQGetColumnSource(const KQTableInfo* table);

enum class KQColumnReadState
{
    Found,    // read (or a virtual column that needs no read)
    NotFound, // the table has no such column (or no longer exists): the item stays empty
    Failed    // the catalog could not be read
};

struct KQCOMPARE_EXPORT KQColumnPairRead
{
    KQColumnItem items[2];
    KQColumnReadState state[2] = {KQColumnReadState::NotFound, KQColumnReadState::NotFound};
    KQColumnSource source[2];
};
// Reads both sides' columns (left, right may be null: that side is Failed). A virtual side's
// item carries the selected field's name (at most 129 characters), so names compare as the
// user sees them.
KQCOMPARE_EXPORT KQColumnPairRead KQReadColumnPair(const KQTableInfo* left,
                                                   const KQTableInfo* right);
