#pragma once
// The key that orders a side's rows for a data comparison, and the key both sides share.

#include "dbaccess/rows/rowcompare.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/schema/tableinfo.h"
#include "kqdbaccess_export.h"

#include <QString>

// Fills the key list (emptied first):
// 1. the descriptor's own order-by fields;
// 2. otherwise, with automatic set, for a table (not a view, a view's field, a view group or a
//    virtual table): the primary key, all its columns in KEY_SEQ order, when every one is an
//    enabled field; else the first unique index (in the driver's order) whose columns are all
//    enabled fields and NOT NULL, all its columns in their index order;
// 3. otherwise, with automatic set, for a virtual table whose statement reads one table: that
//    table's primary key (else its first whole unique index of NOT NULL columns) when every
//    key column is selected as it is and shows as an enabled field (the field's name). The
//    statement's own ORDER BY is never taken: an order need not tell rows apart.
// Each key gets its place among the enabled fields as index. Nothing without both pointers.
// *readError (when given and still empty) says why a key or index could not be read from the
// catalog, so that keys that are not known are not taken for none.
KQDBACCESS_EXPORT void KQGetOrderFieldInfo(KQTableInfo* table, KQOrderByList* keys, int automatic,
                                           QString* readError = nullptr);

// The key both sides of a data comparison are read and merged by.
struct KQDBACCESS_EXPORT KQMergeKeys
{
    KQOrderByList left;
    KQOrderByList right;
    KQMergeOrder leftOrder; // for KQBuildTableSelect
    KQMergeOrder rightOrder;
    KQKeyClasses classes; // for the readers' guards and the comparisons
    // Both lists empty: why the rows pair as they come (empty when the keys are set).
    QString unkeyed;
    // Per side (left, right): a view whose key came from the other side, which its rows must
    // not repeat.
    bool keyUnproven[2] = {false, false};
};

// Chooses the shared key: both sides' own order-by fields paired by position (the same number
// on both sides); otherwise the automatic key of the left table, or of the right one when the
// left has none, its column names looked up (without case) among the other side's enabled
// fields; no key on either side leaves both lists empty (rows pair by position, unkeyed says
// why), as does a virtual table without key fields of its own whose carried key (step 3 of
// KQGetOrderFieldInfo) is not among the other side's key columns. 1 with the
// keys, 0 with the reason in *error when the sides cannot be ordered alike (a key column that
// is missing or switched off on the other side, lists of different lengths, key columns of
// incompatible types) or when no key was found and a key or index could not be read.
KQDBACCESS_EXPORT int KQChooseMergeKeys(KQTableInfo* left, KQTableInfo* right, int automatic,
                                        KQMergeKeys* out, QString* error);
