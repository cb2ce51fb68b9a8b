#pragma once
// The tree list: rows of a KQTreeListModel in the columns of a list, coloured by the mark their
// image stands for. A row with children shows the view's branch indicator, collapsed or
// expanded; the view's own keys and clicks expand and collapse ('*' a whole subtree, Left and
// Right, a click on the indicator), and a row's collapsed flag follows the view both ways.
//
// A list index is a row's place among the rows shown, top to bottom, as the differences dialog
// counts its rows; a row index is the row's place in the model's vector of all rows.

#include "controls/imagelist.h"
#include "controls/treelistmodel.h"
#include "kqcontrols_export.h"

#include <QTreeView>

#include <memory>
#include <vector>

class TreeListDelegate;

class KQCONTROLS_EXPORT CTreeListCtrl : public QTreeView
{
    Q_OBJECT
public:
    explicit CTreeListCtrl(QWidget* parent = nullptr);
    ~CTreeListCtrl() override;

    KQTreeListModel* GetModel() const { return m_model; }
    // The pictures rows show by image index (the owner's; none until set).
    void SetImageList(const KQImageList& images);
    const KQImageList& GetImageList() const { return m_images; }
    // 0 the left list, 1 the right one (set by the owner).
    void SetSide(int side) { m_side = side; }
    int GetSide() const { return m_side; }

    // ---- rows (row indexes)
    // Appends a row (shown at once when its parent is expanded); returns its row index.
    int AddRow(const QString& text, int image, int level, bool hasChildren);
    // Rows filled elsewhere (a comparison worker) replace the shown ones, without a copy.
    void AdoptData(std::unique_ptr<KQTreeListData> rows);
    // The row's cell, wherever the row is shown; 0 for a row or column out of range.
    int SetCellText(int row, int column, const QString& text);
    // Cell 0 and the image of row base + offset (the second argument is not used).
    int SetRowText(int base, int unused, int offset, const QString& text);
    int SetRowImage(int base, int unused, int offset, int image);
    void DeleteAllRows();

    // ---- rows (list indexes; -1: the selected row)
    // The image of the row shown at the list index.
    int SetItemImage(int listIndex, int image);
    // A collapsed row shows its children (a collapsed child keeps its own hidden); on an
    // expanded row the selection moves to its first child. Rows without children are left alone.
    int Expand(int listIndex = -1);
    // An expanded row hides its subtree; on a collapsed row the selection moves to its parent.
    int Collapse(int listIndex = -1);
    // The height of a shown row (all rows are as high).
    int GetRowHeight() const;
    // Measures the row at the list index and keeps its height.
    void UpdateRowHeight(int listIndex);
    int GetStoredRowHeight() const { return m_rowHeight; }

    // ---- list indexes
    int VisibleRowCount() const;
    // -1 for a row that is not shown (an ancestor is collapsed) or does not exist.
    int ListIndexOfRow(int row) const;
    // -1 outside the shown rows.
    int RowOfListIndex(int listIndex) const;
    QModelIndex IndexOfListIndex(int listIndex, int column = 0) const;
    int ListIndexOf(const QModelIndex& index) const
    {
        return ListIndexOfRow(m_model->RowOfIndex(index));
    }

    // ---- the record grid's calls (list indexes)
    int InsertColumn(int index, const QString& caption, Qt::Alignment alignment = Qt::AlignLeft,
                     int width = 80);
    int DeleteColumn(int column);
    int GetColumnCount() const { return m_model->GetColumnCount(); }
    QString GetColumnName(int column) const { return m_model->GetColumnCaption(column); }
    // A width in pixels, or KQ_LVSCW_AUTOSIZE / KQ_LVSCW_AUTOSIZE_USEHEADER.
    int SetColumnWidth(int column, int width);
    // KQ_LVIS_SELECTED / KQ_LVIS_FOCUSED select and focus the row (or deselect it).
    int SetItemState(int listIndex, unsigned state, unsigned mask);
    int EnsureVisible(int listIndex, bool partialOk);
    int GetItemCount() const { return VisibleRowCount(); }
    // The list's rows are shown as they are added; nothing to publish.
    void ResetItemCount() {}

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

private:
    void OnViewExpanded(const QModelIndex& index, bool expanded);
    void OnRowsInserted(const QModelIndex& parent, int first, int last);
    void ApplyExpansion(int firstRow, int endRow);
    void Invalidate() { m_visibleDirty = true; }
    const std::vector<int>& Visible() const;
    int SelectedRow() const;

    KQTreeListModel* m_model;
    TreeListDelegate* m_delegate;
    KQImageList m_images;
    int m_side = 0;
    int m_rowHeight = 0;
    bool m_applying = false;
    mutable bool m_visibleDirty = true;
    mutable std::vector<int> m_visible; // the shown rows' row indexes, ascending
};
