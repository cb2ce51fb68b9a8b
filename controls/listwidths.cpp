/*
 * Sizes the columns of table views to the visible width of their viewport, by filling, equal
 * shares, content or a fixed first column. The sizing functions do nothing without a list and a
 * model. The pair list layout is also rerun from an event filter on the viewport, which repeats it
 * on each resize and turns left presses into row and column callbacks.
 */
#include "controls/listwidths.h"

#include "controls/recordlistctrl.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>

#include <algorithm>
#include <vector>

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
    // With a viewport of 500 and other columns taking 420, the column gets 80, or its caption's
    // width if that is larger. At 30 or less it keeps its present width.
    const int rest = list->viewport()->width() - others;
    // Never narrower than its caption: the others then scroll.
    if (rest > 30)
        header->resizeSection(column, std::max(rest, header->sectionSizeHint(column)));
}

void KQListEqualColumnWidths(QTableView* list)
{
    if (!list || !list->model())
        return;
    QHeaderView* header = list->horizontalHeader();
    const int count = header->count();
    // The first column gives up one pixel: 400 pixels over 4 columns makes 99, 100, 100, 100. The
    // count check avoids dividing by zero on a model without columns.
    const int width = list->viewport()->width() / (count > 0 ? count : 1);
    for (int c = count - 1; c >= 0; --c)
        header->resizeSection(c, c == 0 ? width - 1 : width);
}

namespace {

// What the cells of a column that the view shows need (public in the item view's interface).
int CellsNeed(const QAbstractItemView* view, int column)
{
    return view->sizeHintForColumn(column);
}

} // namespace

void KQListReadableColumnWidths(QTableView* list, QTableView* twin, int cellLimit,
                                const std::vector<int>& least)
{
    if (!list || !list->model())
        return;
    QHeaderView* header = list->horizontalHeader();
    QHeaderView* twinHeader = twin && twin->model() ? twin->horizontalHeader() : nullptr;
    // Both lists get the same widths, so the narrower viewport sets the room.
    int room = list->viewport()->width();
    if (twinHeader)
        room = std::min(room, twin->viewport()->width());
    struct Column
    {
        int section;
        int needs;
    };
    std::vector<Column> columns;
    // Caps what cell contents may claim, so one long value cannot take the whole list. Captions
    // and the least widths are not capped.
    const int cellRoom = cellLimit > 0 ? cellLimit : room / 2;
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        // The floor of 1 matters below: once the room is used up, the share is zero or less, so a
        // need always exceeds it and no column is given such a share.
        int needs =
            std::max({header->sectionSizeHint(c), std::min(CellsNeed(list, c), cellRoom), 1});
        if (twinHeader && c < twinHeader->count())
            needs = std::max(
                {needs, twinHeader->sectionSizeHint(c), std::min(CellsNeed(twin, c), cellRoom)});
        if (c < static_cast<int>(least.size()))
            needs = std::max(needs, least[static_cast<std::size_t>(c)]);
        columns.push_back({c, needs});
    }
    const auto resize = [&](int section, int width) {
        header->resizeSection(section, width);
        if (twinHeader && section < twinHeader->count())
            twinHeader->resizeSection(section, width);
    };
    // The widest needs first: each keeps its need while that is more than an equal share of
    // what is left; the others share the rest equally.
    std::sort(columns.begin(), columns.end(),
              [](const Column& a, const Column& b) { return a.needs > b.needs; });
    // With room 600 and needs 300, 100 and 80, the first exceeds 600 / 3 = 200 and keeps 300. The
    // next fits in 300 / 2 = 150, so both remaining columns get 150. If all needs exceed their
    // share, each is kept and the total may pass the room.
    int rest = room;
    std::size_t open = columns.size();
    std::size_t i = 0;
    for (; i < columns.size(); ++i, --open) {
        if (columns[i].needs <= rest / static_cast<int>(open))
            break;
        resize(columns[i].section, columns[i].needs);
        rest -= columns[i].needs;
    }
    for (; i < columns.size(); ++i)
        resize(columns[i].section, rest / static_cast<int>(open));
}

void KQLayoutPairListColumns(QTableView* list)
{
    if (!list || !list->model())
        return;
    QHeaderView* header = list->horizontalHeader();
    const int count = header->count();
    if (count < 1)
        return;
    // The first column is fixed at 22 pixels and the others split what is left: a viewport of 322
    // with three columns gives 22, 150, 150. With two columns the second keeps its width.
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
    // A negative column means the last one. On a header without sections it is still negative
    // afterwards and is turned away below.
    if (column < 0)
        column = header->count() - 1;
    if (column < 0 || column >= header->count())
        return -1;
    // Painting is held back so the width between the automatic sizing and the 10 pixel minimum
    // never shows.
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

// Parented to the list, so it is destroyed together with it.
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
        // The resize is only observed and passes on to the view, since the function returns false
        // for it.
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
        // Called for presses on empty space too, with -1 for a row or column that was not hit, so
        // the callback must check both.
        m_onClick(row, column);
        // Consumes the press, so the view's own selection and editing on a left press do not run;
        // selectRow above stands in for them.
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
