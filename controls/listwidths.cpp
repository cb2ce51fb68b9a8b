#include "controls/listwidths.h"

#include "controls/recordlistctrl.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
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

namespace {

class PairListClicks : public QObject
{
public:
    PairListClicks(QTableView* list, std::function<void(int, int)> onClick)
        : QObject(list), m_list(list), m_onClick(std::move(onClick))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            KQLayoutPairListColumns(m_list);
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QPoint at = mouse->position().toPoint();
        const int row = m_list->rowAt(at.y());
        const int column = m_list->columnAt(at.x());
        if (row >= 0)
            m_list->selectRow(row);
        m_onClick(row, column);
        return true;
    }

private:
    QTableView* m_list;
    std::function<void(int, int)> m_onClick;
};

} // namespace

void KQWatchPairListClicks(QTableView* list, std::function<void(int row, int column)> onClick)
{
    list->viewport()->installEventFilter(new PairListClicks(list, std::move(onClick)));
}
