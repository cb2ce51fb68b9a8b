/*
 * Shows the rows of a KQTreeListModel as a tree with columns that can also be addressed like a
 * flat list. A row number counts all rows, while a list index counts only those not hidden below a
 * collapsed row; Visible() builds the table between the two and keeps it until expansion,
 * insertion, removal or a reset makes it stale. The model's collapsed flags are the lasting
 * record: the view's expansion is written to them, and it is set from them when rows arrive or the
 * model is reset, with m_applying telling the two directions apart. Cells are painted by a
 * delegate of its own in the colours of the row's mark.
 */
#include "controls/treelistctrl.h"

#include "controls/elidedheader.h"
#include "controls/recordgriddraw.h"
#include "controls/recordlistctrl.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

// ---------------------------------------------------------------------------------- drawing

// Draws a row's cells in the colours of its mark (the record grid's colours, rows alternating
// by their list index), with the row's picture before the text of the first column.
class TreeListDelegate : public QStyledItemDelegate
{
public:
    explicit TreeListDelegate(CTreeListCtrl* view) : QStyledItemDelegate(view), m_view(view) {}

    // Shared by the cells and by the strip that drawRow paints beside them, so the two match.
    // Alternation goes by list index: with rows 0, 1 and 5 showing, their indexes are 0, 1 and 2
    // and the stripes still alternate.
    KQMarkColours Colours(const QModelIndex& index, bool selected, bool disabled,
                          const QPalette& palette) const
    {
        return markColours(index.data(KQ_ROLE_MARK).toInt(), selected,
                           m_view->ListIndexOf(index) % 2 == 0, false, disabled,
                           KQGetGridViewOptions(), palette);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const KQMarkColours colours =
            Colours(index, option.state & QStyle::State_Selected,
                    !(option.state & QStyle::State_Enabled), option.palette);
        painter->save();
        painter->fillRect(option.rect, colours.background);
        QRect textRect = option.rect.adjusted(2, 0, -2, 0);
        if (index.column() == 0) {
            const QIcon icon = m_view->GetImageList().Icon(index.data(KQ_ROLE_IMAGE).toInt());
            if (!icon.isNull()) {
                // The picture is bounded by the cell, so a large one cannot run into the
                // neighbouring rows, and is then centred: 16 pixels in a row of 20 leave 2 above
                // and 2 below.
                const QSize size = m_view->GetImageList().IconSize().boundedTo(option.rect.size());
                const QRect at(textRect.left(),
                               option.rect.top() + (option.rect.height() - size.height()) / 2,
                               size.width(), size.height());
                icon.paint(painter, at);
                // QRect::right() is the last pixel inside the rectangle. A picture 16 wide at 2
                // ends at 17, so the text begins at 20 with two pixels between them.
                textRect.setLeft(at.right() + 3);
            }
        } else {
            textRect = option.rect.adjusted(6, 0, -6, 0);
        }
        Qt::Alignment align = Qt::AlignLeft;
        const QVariant a =
            index.model()->headerData(index.column(), Qt::Horizontal, Qt::TextAlignmentRole);
        // The first column stays left-aligned whatever its header says, because its text follows
        // the branches and the picture. From the others only the horizontal part is taken, as the
        // vertical one is fixed to the centre below.
        if (index.column() > 0 && a.isValid())
            align = a.value<Qt::Alignment>() & Qt::AlignHorizontal_Mask;
        painter->setFont(option.font);
        painter->setPen(colours.text);
        // The text is fitted to what the margins and the picture leave of the cell, not to the
        // column's whole width.
        painter->drawText(textRect, static_cast<int>(align | Qt::AlignVCenter) | Qt::TextSingleLine,
                          KQFitTextToWidth(option.fontMetrics,
                                           index.data(Qt::DisplayRole).toString(),
                                           textRect.width()));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int icon = m_view->GetImageList().IconSize().height();
        // The height depends on the font and the image list but not on the row's data, which
        // uniform row heights rely on. A font of 14 and pictures of 16 give max(16, 18) = 18.
        const int height = std::max(option.fontMetrics.height() + 2, icon + 2);
        const QString text = index.data(Qt::DisplayRole).toString();
        // The 12 are the two side margins of 6 that paint leaves in the columns after the first.
        int width = option.fontMetrics.horizontalAdvance(text) + 12;
        if (index.column() == 0)
            width += m_view->GetImageList().IconSize().width() + 3;
        return {width, height};
    }

private:
    CTreeListCtrl* m_view;
};

// --------------------------------------------------------------------------------- the view

CTreeListCtrl::CTreeListCtrl(QWidget* parent)
    : QTreeView(parent), m_model(new KQTreeListModel(this)), m_delegate(new TreeListDelegate(this))
{
    setUniformRowHeights(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setIndentation(16);
    setItemsExpandable(true);
    setExpandsOnDoubleClick(false);
    header()->setStretchLastSection(false);
    KQElideHeaderTexts(header());
    // The indentation left of a selected row keeps the list's background; the row's own colours
    // begin at its picture.
    QPalette p = palette();
    p.setColor(QPalette::Highlight, p.color(QPalette::Base));
    setPalette(p);
    setItemDelegate(m_delegate);
    // Set before the connections below: slots run in the order they were connected, so the view
    // has dealt with new rows or a reset before this class's handlers call setExpanded.
    setModel(m_model);

    connect(this, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { OnViewExpanded(index, true); });
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { OnViewExpanded(index, false); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &CTreeListCtrl::OnRowsInserted);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { Invalidate(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        Invalidate();
        // A reset makes the view forget which rows were expanded, so the flags are applied again
        // to the whole range.
        ApplyExpansion(0, m_model->GetRowCount());
    });
}

CTreeListCtrl::~CTreeListCtrl() = default;

void CTreeListCtrl::SetImageList(const KQImageList& images)
{
    m_images = images;
    setIconSize(images.IconSize());
    viewport()->update();
}

void CTreeListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    QTreeView::drawRow(painter, option, index);
    // Row backgrounds reach the right edge when the columns end before it.
    const int right = header()->length() - header()->offset();
    const int width = viewport()->width();
    if (right >= width)
        return;
    const bool selected = selectionModel()->isRowSelected(index.row(), index.parent());
    const KQMarkColours colours = m_delegate->Colours(index, selected, !isEnabled(), palette());
    painter->save();
    // The strip lies beyond the cells, so no clip set for them may hold it back; save and restore
    // keep the change from the rows painted next.
    painter->setClipping(false);
    painter->fillRect(QRect(right, option.rect.top(), width - right, option.rect.height()),
                      colours.background);
    painter->restore();
}

// ------------------------------------------------------------------ expansion in step

void CTreeListCtrl::OnViewExpanded(const QModelIndex& index, bool expanded)
{
    // Opening or closing a row shifts the list indexes of the rows after it, also when the change
    // came from the flags, so this is done in both cases.
    Invalidate();
    if (!m_applying)
        m_model->SetRowCollapsed(m_model->RowOfIndex(index), !expanded);
}

// Expands in the view the rows whose flags say they are expanded.
void CTreeListCtrl::ApplyExpansion(int firstRow, int endRow)
{
    m_applying = true;
    for (int row = firstRow; row < endRow; ++row) {
        const KQTreeListRow* r = m_model->GetRow(row);
        // Children that exist are tested for, not the hasChildren flag. A row that has none yet is
        // left alone here and opened by OnRowsInserted when its first child arrives.
        if (!r->collapsed && !m_model->Data().ChildrenOf(row).empty())
            setExpanded(m_model->IndexOfRow(row), true);
    }
    m_applying = false;
    // Done once more after the loop, so that a table built while the rows were being opened is not
    // kept.
    Invalidate();
}

void CTreeListCtrl::OnRowsInserted(const QModelIndex& parent, int, int)
{
    Invalidate();
    // The first child of a row that was never collapsed shows at once, as the flag says.
    const int row = m_model->RowOfIndex(parent);
    // The view does not open a parent by itself when children arrive. The range holds just that
    // parent: for row 3 it is 3 to 4, the end not included.
    if (row >= 0 && !isExpanded(parent) && !m_model->GetRow(row)->collapsed)
        ApplyExpansion(row, row + 1);
}

// ------------------------------------------------------------------------- list indexes

const std::vector<int>& CTreeListCtrl::Visible() const
{
    // The table is built at the first question after a change, so adding many rows in turn does
    // not rebuild it for each one unless something asks in between.
    if (!m_visibleDirty)
        return m_visible;
    m_visible.clear();
    const KQTreeListData& rows = m_model->Data();
    const int count = rows.GetRowCount();
    for (int row = 0; row < count;) {
        m_visible.push_back(row);
        // A collapsed row is listed itself and only its subtree is jumped over. With levels 0, 1,
        // 1, 0 and row 0 collapsed, the table is 0 and 3. Row numbers always rise in it, which the
        // binary search in ListIndexOfRow needs.
        row = rows.GetRow(row)->collapsed ? rows.SubtreeEnd(row) : row + 1;
    }
    m_visibleDirty = false;
    return m_visible;
}

int CTreeListCtrl::VisibleRowCount() const
{
    return static_cast<int>(Visible().size());
}

int CTreeListCtrl::ListIndexOfRow(int row) const
{
    const std::vector<int>& visible = Visible();
    const auto it = std::lower_bound(visible.begin(), visible.end(), row);
    // lower_bound finds the first entry not below the row, which may be a later row: with a table
    // of 0 and 3, row 1 lands on 3. The comparison turns that into -1 for a hidden row.
    if (row < 0 || it == visible.end() || *it != row)
        return -1;
    return static_cast<int>(it - visible.begin());
}

int CTreeListCtrl::RowOfListIndex(int listIndex) const
{
    const std::vector<int>& visible = Visible();
    if (listIndex < 0 || listIndex >= static_cast<int>(visible.size()))
        return -1;
    return visible[static_cast<std::size_t>(listIndex)];
}

QModelIndex CTreeListCtrl::IndexOfListIndex(int listIndex, int column) const
{
    // A list index out of range reaches the model as row -1; the callers here check the result
    // with isValid before they use it.
    return m_model->IndexOfRow(RowOfListIndex(listIndex), column);
}

int CTreeListCtrl::SelectedRow() const
{
    const QModelIndex current = currentIndex();
    // The current index can outlast its selection, as after SetItemState has deselected the row,
    // so being current is not enough.
    if (!current.isValid() || !selectionModel()->isRowSelected(current.row(), current.parent()))
        return -1;
    return m_model->RowOfIndex(current);
}

// ------------------------------------------------------------------------------- rows

int CTreeListCtrl::AddRow(const QString& text, int image, int level, bool hasChildren)
{
    return m_model->AddRow(text, image, level, hasChildren);
}

void CTreeListCtrl::AdoptData(std::unique_ptr<KQTreeListData> rows)
{
    m_model->adoptData(std::move(rows));
    // The columns come with the adopted rows, but section widths belong to the view's header, so
    // each is copied over from the model's hint.
    for (int c = 0; c < m_model->GetColumnCount(); ++c)
        setColumnWidth(c, m_model->headerData(c, Qt::Horizontal, KQ_ROLE_WIDTH_HINT).toInt());
}

int CTreeListCtrl::SetCellText(int row, int column, const QString& text)
{
    return m_model->SetCellText(row, column, text) ? 1 : 0;
}

int CTreeListCtrl::SetRowText(int base, int, int offset, const QString& text)
{
    // The target is base plus offset as a row number, not a list index: base 10 and offset 2 write
    // to row 12, also when that row is hidden.
    return m_model->SetCellText(base + offset, 0, text) ? 1 : 0;
}

int CTreeListCtrl::SetRowImage(int base, int, int offset, int image)
{
    return m_model->SetRowImage(base + offset, image) ? 1 : 0;
}

void CTreeListCtrl::DeleteAllRows()
{
    m_model->DeleteAllRows();
}

int CTreeListCtrl::SetItemImage(int listIndex, int image)
{
    // Unlike SetRowImage, this takes a list index, so only a row that is not hidden below a
    // collapsed one can be reached.
    return m_model->SetRowImage(RowOfListIndex(listIndex), image) ? 1 : 0;
}

int CTreeListCtrl::Expand(int listIndex)
{
    // A negative index means the selected row. With nothing selected the row is -1, and the null
    // check below ends the call with 0.
    const int row = listIndex < 0 ? SelectedRow() : RowOfListIndex(listIndex);
    const KQTreeListRow* r = m_model->GetRow(row);
    if (!r || !r->hasChildren)
        return 0;
    if (r->collapsed) {
        // The flag is not written here: the view's expanded signal leads to OnViewExpanded, which
        // stores it in the model.
        setExpanded(m_model->IndexOfRow(row), true);
        return 1;
    }
    const KQTreeListRow* next = m_model->GetRow(row + 1);
    // On a row that is already open the call moves the selection to its first child, which is the
    // next row if its level is deeper. With levels 0 and 1, expanding row 0 a second time selects
    // row 1.
    if (next && next->level > r->level)
        SetItemState(ListIndexOfRow(row + 1), KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED,
                     KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED);
    return 1;
}

int CTreeListCtrl::Collapse(int listIndex)
{
    const int row = listIndex < 0 ? SelectedRow() : RowOfListIndex(listIndex);
    const KQTreeListRow* r = m_model->GetRow(row);
    if (!r || !r->hasChildren)
        return 0;
    // The counterpart of Expand: an open row is closed, and a closed one passes the selection to
    // its parent. At the top level there is no parent, so the selection stays and the result is
    // still 1.
    if (!r->collapsed) {
        setExpanded(m_model->IndexOfRow(row), false);
        return 1;
    }
    const int parent = m_model->Data().ParentOf(row);
    if (parent >= 0)
        SetItemState(ListIndexOfRow(parent), KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED,
                     KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED);
    return 1;
}

int CTreeListCtrl::GetRowHeight() const
{
    const QModelIndex first = IndexOfListIndex(0);
    if (first.isValid())
        return rowHeight(first);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Without rows there is nothing to measure, so the delegate is asked with an invalid index;
    // its height needs only the font and the picture size.
    return m_delegate->sizeHint(option, QModelIndex()).height();
}

void CTreeListCtrl::UpdateRowHeight(int listIndex)
{
    const QModelIndex index = IndexOfListIndex(listIndex);
    // An index out of range keeps the height measured before.
    if (index.isValid())
        m_rowHeight = rowHeight(index);
}

// ------------------------------------------------------------------ the record grid's calls

int CTreeListCtrl::InsertColumn(int index, const QString& caption, Qt::Alignment alignment,
                                int width)
{
    const int at = m_model->InsertColumn(index, caption, alignment, width);
    // The width goes to the position the model reports, which need not be the index that was asked
    // for.
    setColumnWidth(at, width);
    return at;
}

int CTreeListCtrl::DeleteColumn(int column)
{
    return m_model->DeleteColumn(column) ? 1 : 0;
}

int CTreeListCtrl::SetColumnWidth(int column, int width)
{
    if (column < 0 || column >= GetColumnCount())
        return 0;
    if (width == KQ_LVSCW_AUTOSIZE || width == KQ_LVSCW_AUTOSIZE_USEHEADER) {
        // The two special values are replaced by a measured width. The plain one goes by the cells
        // alone, the other also by the caption: cells of 80 under a caption of 95 give 95.
        int w = sizeHintForColumn(column);
        if (width == KQ_LVSCW_AUTOSIZE_USEHEADER)
            w = std::max(w, header()->sectionSizeHint(column));
        width = w;
    }
    setColumnWidth(column, width);
    return 1;
}

int CTreeListCtrl::SetItemState(int listIndex, unsigned state, unsigned mask)
{
    // The current column is kept, so that a change of row does not scroll the list sideways.
    // Without a current index the column is -1, which max raises to 0.
    const QModelIndex at = IndexOfListIndex(listIndex, std::max(currentIndex().column(), 0));
    if (!at.isValid())
        return 0;
    if (mask & (KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED)) {
        // The mask says which bits may change and the state gives their new values. Either bit set
        // in the state makes the row both current and selected, since the two move together here.
        if (state & (KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED)) {
            selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
            scrollTo(at);
        } else if (mask & KQ_LVIS_SELECTED) {
            // Reached when the state has neither bit. The row loses its selection but stays
            // current; a mask with only the focus bit changes nothing.
            selectionModel()->select(at, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        }
    }
    return 1;
}

int CTreeListCtrl::EnsureVisible(int listIndex, bool partialOk)
{
    const QModelIndex at = IndexOfListIndex(listIndex, std::max(currentIndex().column(), 0));
    if (!at.isValid())
        return 0;
    // With partialOk a row that shows by a single pixel is enough; otherwise scrollTo brings a
    // cut-off row fully into view.
    if (partialOk && viewport()->rect().intersects(visualRect(at)))
        return 1;
    scrollTo(at, QAbstractItemView::EnsureVisible);
    return 1;
}
