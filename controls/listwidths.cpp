#include "controls/listwidths.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>

void KQListFillLastColumn(QTableView* list, int column)
{
    if (!list || column < 0 || !list->model())
        return;
    QHeaderView* header = list->horizontalHeader();
    const int count = header->count();
    if (column >= count)
        return;
    int others = 0;
    for (int c = 0; c < count; ++c)
        if (c != column)
            others += header->sectionSize(c);
    const int rest = list->viewport()->width() - others;
    if (rest > 30)
        header->resizeSection(column, rest);
}

void KQListEqualColumnWidths(QTableView* list)
{
    if (!list || !list->model())
        return;
    QHeaderView* header = list->horizontalHeader();
    const int count = header->count();
    const int width = list->viewport()->width() / (count > 0 ? count : 1);
    for (int c = count - 1; c >= 0; --c)
        header->resizeSection(c, c == 0 ? width - 1 : width);
}
