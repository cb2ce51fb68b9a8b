/*
 * Turns column and primary-key descriptions into rows of text cells for two kinds of list. The
 * cells are built once per item type and the Append overload is chosen by the list type, so both
 * lists show the same cells in the same order.
 */
#include "dbaccess/tree/listrows.h"

#include "controls/recordgridmodel.h"
#include "core/lists/itemlistmodel.h"
#include "dbaccess/schema/keyitems.h"

namespace {

// The column's cells: precision before scale; the default only when there is one.
QStringList ColumnCells(const KQColumnItem& c)
{
    // Six cells without a default value, seven with one. The default has to stay last, so that
    // leaving it out shifts no other cell.
    QStringList cells{c.m_columnName, c.m_dataType, c.m_length,
                      c.m_precision,  c.m_scale,    c.m_allowNulls};
    if (!c.m_defaultValue.isEmpty())
        cells << c.m_defaultValue;
    return cells;
}

QStringList KeyCells(const KQPrimaryKeyItem& k)
{
    return {k.m_keySeq, k.m_pkName, k.m_columnName};
}

int Append(KQGridData* list, const QStringList& cells, KQRowMark mark)
{
    // The count before the append is the index of the new row, so it has to be read first.
    const int row = list->store.GetRowCount();
    list->store.AddRow(&cells, row, mark, 0);
    return row;
}

int Append(KQItemListModel* list, const QStringList& cells, KQRowMark mark)
{
    const int row = list->GetItemCount();
    list->AppendRow(cells, mark);
    return row;
}

} // namespace

int KQListAddColumnRow(KQGridData* list, const KQColumnItem* column, KQRowMark mark)
{
    return list && column ? Append(list, ColumnCells(*column), mark) : -1;
}

int KQListAddColumnRow(KQItemListModel* list, const KQColumnItem* column, KQRowMark mark)
{
    return list && column ? Append(list, ColumnCells(*column), mark) : -1;
}

int KQListAddPrimaryKeyRow(KQGridData* list, const KQPrimaryKeyItem* key, KQRowMark mark)
{
    return list && key ? Append(list, KeyCells(*key), mark) : -1;
}

int KQListAddPrimaryKeyRow(KQItemListModel* list, const KQPrimaryKeyItem* key, KQRowMark mark)
{
    return list && key ? Append(list, KeyCells(*key), mark) : -1;
}
