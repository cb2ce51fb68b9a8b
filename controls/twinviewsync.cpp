/*
 * Mirrors scrolling, current row, expansion and column widths between two item views. Each view's
 * signals are connected with its side number, 0 or 1, and a handler applies the change to view 1 -
 * side. Applying it makes the partner emit the same kind of signal, so the handlers set m_busy
 * meanwhile and return at once when they find it set. Rows travel between the views as plain
 * numbers, a list index or a path of row numbers, because a QModelIndex is valid only for its own
 * model.
 */
#include "controls/twinviewsync.h"

#include "controls/treelistctrl.h"

#include <QHeaderView>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>

#include <vector>

namespace {

QScrollBar* Bar(const QAbstractItemView* view, Qt::Orientation orientation)
{
    return orientation == Qt::Vertical ? view->verticalScrollBar() : view->horizontalScrollBar();
}

// The rows from the top level down to the index.
std::vector<int> PathOf(QModelIndex index)
{
    // The walk goes upwards, so each row is put in front: the third child of the second top-level
    // row gives {1, 2}.
    std::vector<int> path;
    for (; index.isValid(); index = index.parent())
        path.insert(path.begin(), index.row());
    return path;
}

QModelIndex IndexOfPath(const QAbstractItemModel* model, const std::vector<int>& path)
{
    QModelIndex index;
    for (int row : path) {
        index = model->index(row, 0, index);
        // Stopping here matters: an invalid index means the top level to index(), so the next row
        // number would be looked up there and could match an unrelated row.
        if (!index.isValid())
            break;
    }
    return index;
}

} // namespace

KQTwinViewSync::KQTwinViewSync(QAbstractItemView* left, QAbstractItemView* right, QObject* parent)
    : QObject(parent)
{
    m_views[0] = left;
    m_views[1] = right;
    Rebind();
}

KQTwinViewSync::~KQTwinViewSync()
{
    // Cuts the connections while the members the handlers use still exist; QObject itself would do
    // it only after they are destroyed.
    for (const auto& c : m_connections)
        disconnect(c);
}

void KQTwinViewSync::Rebind()
{
    // The old connections go first, or a second call would make each signal run its handler twice.
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    if (!m_views[0] || !m_views[1])
        return;
    Bind(0);
    Bind(1);
}

void KQTwinViewSync::Bind(int side)
{
    QAbstractItemView* view = m_views[side];
    for (Qt::Orientation o : {Qt::Vertical, Qt::Horizontal}) {
        QScrollBar* bar = Bar(view, o);
        m_connections << connect(bar, &QScrollBar::valueChanged, this,
                                 [this, side, o](int value) { OnScroll(side, o, value); });
        m_connections << connect(bar, &QScrollBar::rangeChanged, this,
                                 [this, side, o] { OnRange(side, o); });
    }
    // A view without a model has no selection model, so its current row is followed only after a
    // later Rebind.
    if (QItemSelectionModel* selection = view->selectionModel())
        m_connections << connect(
            selection, &QItemSelectionModel::currentChanged, this,
            [this, side](const QModelIndex& current) { OnCurrent(side, current); });
    if (auto* tree = qobject_cast<QTreeView*>(view)) {
        m_connections << connect(tree, &QTreeView::expanded, this,
                                 [this, side](const QModelIndex& i) { OnExpanded(side, i, true); });
        m_connections << connect(
            tree, &QTreeView::collapsed, this,
            [this, side](const QModelIndex& i) { OnExpanded(side, i, false); });
    }
    if (QHeaderView* header = ColumnHeader(view))
        m_connections << connect(
            header, &QHeaderView::sectionResized, this,
            [this, side](int section, int, int size) { OnSectionResized(side, section, size); });
}

// ----------------------------------------------------------------------------- list indexes

int KQTwinViewSync::ListIndexOf(const QAbstractItemView* view, const QModelIndex& index)
{
    if (!view || !index.isValid())
        return -1;
    if (auto* list = qobject_cast<const CTreeListCtrl*>(view))
        return list->ListIndexOf(index);
    if (auto* tree = qobject_cast<const QTreeView*>(view)) {
        int count = 0;
        // Steps up through the shown rows, so children of collapsed rows don't count. With A
        // expanded over two children and B after it, B gives 3. The cost grows with the row's
        // place.
        for (QModelIndex i = tree->indexAbove(index); i.isValid(); i = tree->indexAbove(i))
            ++count;
        return count;
    }
    return index.row();
}

QModelIndex KQTwinViewSync::IndexOfListIndex(const QAbstractItemView* view, int listIndex,
                                             int column)
{
    if (!view || !view->model() || listIndex < 0)
        return QModelIndex();
    if (auto* list = qobject_cast<const CTreeListCtrl*>(view))
        return list->IndexOfListIndex(listIndex, column);
    QModelIndex index = view->model()->index(0, 0);
    if (auto* tree = qobject_cast<const QTreeView*>(view)) {
        // Going past the last shown row makes the index invalid, which ends the loop and is
        // returned as "no row".
        for (int i = 0; i < listIndex && index.isValid(); ++i)
            index = tree->indexBelow(index);
    } else {
        index = view->model()->index(listIndex, 0);
    }
    return index.isValid() ? index.sibling(index.row(), column) : index;
}

QHeaderView* KQTwinViewSync::ColumnHeader(const QAbstractItemView* view)
{
    if (auto* tree = qobject_cast<const QTreeView*>(view))
        return tree->header();
    if (auto* table = qobject_cast<const QTableView*>(view))
        return table->horizontalHeader();
    return nullptr;
}

// ---------------------------------------------------------------------------------- repeats

void KQTwinViewSync::OnScroll(int side, Qt::Orientation orientation, int value)
{
    if (m_busy || !m_views[1 - side])
        return;
    // The partner limits the value to its own range. If this side goes to 50 and the partner ends
    // at 30, the partner's signal carries 30, and without the guard this side would be pulled back
    // to 30.
    const QScopedValueRollback<bool> guard(m_busy, true);
    Bar(m_views[1 - side], orientation)->setValue(value);
}

// A list laid out after its partner scrolled (its range was still too small then) takes the
// partner's position now.
void KQTwinViewSync::OnRange(int side, Qt::Orientation orientation)
{
    if (m_busy || !m_views[0] || !m_views[1])
        return;
    QScrollBar* mine = Bar(m_views[side], orientation);
    const int wanted = Bar(m_views[1 - side], orientation)->value();
    // A position still out of reach is left for a later range change: with 40 wanted and a maximum
    // of 0 nothing happens, and once the maximum is 100 the bar moves to 40.
    if (mine->value() == wanted || wanted > mine->maximum())
        return;
    const QScopedValueRollback<bool> guard(m_busy, true);
    mine->setValue(wanted);
}

void KQTwinViewSync::OnCurrent(int side, const QModelIndex& current)
{
    if (m_busy || !m_views[1 - side])
        return;
    QAbstractItemView* from = m_views[side];
    QAbstractItemView* to = m_views[1 - side];
    const int listIndex = ListIndexOf(from, current);
    {
        const QScopedValueRollback<bool> guard(m_busy, true);
        // The partner first takes the same top row, so showing the row scrolls it no further.
        Bar(to, Qt::Vertical)->setValue(Bar(from, Qt::Vertical)->value());
        Bar(to, Qt::Horizontal)->setValue(Bar(from, Qt::Horizontal)->value());
        SetCurrent(to, listIndex, current.isValid() ? current.column() : 0);
    }
    // The guard has ended and the row is stored before the signal goes out, so a slot can read
    // GetCommonRow, and selections it makes are mirrored as usual.
    m_commonRow = listIndex;
    emit commonRowChanged(listIndex);
}

void KQTwinViewSync::SetCurrent(QAbstractItemView* view, int listIndex, int column)
{
    QItemSelectionModel* selection = view->selectionModel();
    if (!selection)
        return;
    const QModelIndex index = IndexOfListIndex(view, listIndex, column);
    if (!index.isValid()) {
        // No such row, which includes list index -1, leaves the view with neither selection nor
        // current row.
        selection->clearSelection();
        selection->clearCurrentIndex();
        return;
    }
    selection->setCurrentIndex(index,
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void KQTwinViewSync::SelectCommonRow(int listIndex)
{
    if (!m_views[0] || !m_views[1])
        return;
    {
        // Under the guard OnCurrent returns early, so this call emits no commonRowChanged and has
        // to store m_commonRow itself.
        const QScopedValueRollback<bool> guard(m_busy, true);
        for (QAbstractItemView* view : {m_views[0].data(), m_views[1].data()}) {
            // Each view keeps its own current column; without a current index the column is -1,
            // raised to 0 here.
            SetCurrent(view, listIndex, std::max(view->currentIndex().column(), 0));
            const QModelIndex index = view->currentIndex();
            if (index.isValid())
                view->scrollTo(index);
        }
        // Both show the left list's top row.
        Bar(m_views[1], Qt::Vertical)->setValue(Bar(m_views[0], Qt::Vertical)->value());
    }
    m_commonRow = listIndex;
}

void KQTwinViewSync::OnExpanded(int side, const QModelIndex& index, bool expanded)
{
    // The cast gives null both for a deleted partner and for one that is not a tree.
    auto* to = qobject_cast<QTreeView*>(m_views[1 - side].data());
    if (m_busy || !to || !to->model())
        return;
    const QModelIndex other = IndexOfPath(to->model(), PathOf(index));
    if (!other.isValid())
        return;
    const QScopedValueRollback<bool> guard(m_busy, true);
    to->setExpanded(other, expanded);
}

void KQTwinViewSync::OnSectionResized(int side, int section, int size)
{
    if (m_busy || !m_mirrorWidths || !m_views[1 - side])
        return;
    QHeaderView* to = ColumnHeader(m_views[1 - side]);
    // The partner may have fewer columns, so the section is checked against its own count.
    if (!to || section < 0 || section >= to->count())
        return;
    const QScopedValueRollback<bool> guard(m_busy, true);
    // A size of 0, which Qt also reports when a section is hidden, is passed on as 1 so that the
    // partner's column keeps a width.
    to->resizeSection(section, size > 0 ? size : 1);
}
