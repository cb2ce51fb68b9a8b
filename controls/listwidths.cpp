#include "controls/listwidths.h"

#include "controls/recordlistctrl.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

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

void KQLayoutPairListColumns(QTableView* list)
{
    if (!list || !list->model())
        return;
    QHeaderView* header = list->horizontalHeader();
    const int count = header->count();
    if (count < 1)
        return;
    header->resizeSection(0, 22);
    if (count < 3)
        return;
    const int width = (list->viewport()->width() - 22) / (count - 1);
    for (int c = 1; c < count; ++c)
        header->resizeSection(c, width);
}

int KQAutoSizeListColumn(QTableView* list, int column)
{
    if (!list || !list->model())
        return -1;
    QHeaderView* header = list->horizontalHeader();
    if (column < 0)
        column = header->count() - 1;
    if (column < 0 || column >= header->count())
        return -1;
    list->setUpdatesEnabled(false);
    if (auto* grid = qobject_cast<CRecordListCtrl*>(list))
        grid->SetColumnWidth(column, KQ_LVSCW_AUTOSIZE_USEHEADER);
    else
        list->resizeColumnToContents(column);
    if (header->sectionSize(column) < 10)
        header->resizeSection(column, 10);
    list->setUpdatesEnabled(true);
    list->viewport()->repaint();
    return -1;
}
