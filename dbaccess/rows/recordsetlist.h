#pragma once
// The header of a row model from an open recordset, the paired captions of the record details
// list, and a model's header text.

#include "kqdbaccess_export.h"

#include <QString>
#include <QStringList>

class KQItemListModel;
class KQRecordset;
class QAbstractItemModel;

// Deletes all rows and columns of the list, then adds one column (left-aligned, width 80) per
// field behind the identifier fields, named by the field. The recordset's field count; 0 with
// nothing done without a recordset or list.
KQDBACCESS_EXPORT int KQGetRecordsetColumns(const KQRecordset* recordset, KQItemListModel* list,
                                            const QStringList* identifierNames);
// The captions of the record details list's columns after its empty column 0: for every
// position up to the larger count "'left' | 'right'", each caption at most 255 characters and a
// missing or empty one "___".
KQDBACCESS_EXPORT QStringList KQColumnPairCaptions(const QStringList& left,
                                                   const QStringList& right);
// Empties the target, inserts an empty column 0, then the column pairs of the two lists'
// captions (KQColumnPairCaptions). Nothing without all three lists.
KQDBACCESS_EXPORT void KQListFillColumnPairs(const QAbstractItemModel* left,
                                             const QAbstractItemModel* right,
                                             KQItemListModel* target);
// The list's horizontal header text of the column, at most 255 characters; "" without a list or
// for a column outside the header.
KQDBACCESS_EXPORT QString KQGetListColumnName(const QAbstractItemModel* list, int column);
