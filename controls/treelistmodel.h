#pragma once
// The rows of a tree list: a package comparison's table or procedure pairs, each with one child
// row per compared aspect (or deeper), all kept in tree order in one vector. A row's parent is
// the nearest earlier row with a smaller level, so every subtree is contiguous.
//
// KQTreeListData is filled anywhere (a comparison worker fills one of its own); the model shows
// one as a tree and adopts a filled one without a copy. Only the thread that owns the model (the
// user-interface thread once a view shows it) changes it.

#include "core/lists/itemlistmodel.h"
#include "core/lists/rowmark.h"
#include "kqrows_export.h"

#include <QAbstractItemModel>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

struct KQROWS_EXPORT KQTreeListRow
{
    std::int32_t level = 0;     // depth, 0 for a top row
    std::int32_t image = 0;     // the comparison state's picture, which gives the row's mark
    QStringList cells;          // one text per column; cell 0 is the row's text
    std::uint8_t collapsed = 0; // 1 while the children are not shown
    std::uint8_t hasChildren = 0;
};

// The mark a tree list row is drawn with, from its image: 0 present on one side only, 2, 5, 7,
// 9, 11 and 13 different, 3 the placeholder opposite; 0 (identical) for every other image.
KQROWS_EXPORT KQRowMark KQTreeListMark(int image);

class KQROWS_EXPORT KQTreeListData
{
public:
    // The header's columns.
    std::vector<KQItemListModel::Column> columns;

    int GetColumnCount() const { return static_cast<int>(columns.size()); }
    void InsertColumn(int index, const QString& caption, Qt::Alignment alignment = Qt::AlignLeft,
                      int widthHint = 80);

    // Appends a row whose cells are one empty text per column (at least one) with cell 0 = text;
    // a row with children starts collapsed. Returns the new row's index.
    int AddRow(const QString& text, int image, int level, bool hasChildren);
    // A cell of a row; false for a row or column outside it.
    bool SetCellText(int row, int column, const QString& text);
    void Clear();

    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    // Null outside the rows.
    const KQTreeListRow* GetRow(int row) const;
    KQTreeListRow* GetRow(int row);

    // The tree: the parent row (-1 for a top row), the rows under a row in order (row -1: the
    // top rows), a row's place among those, and the row after a row's subtree.
    int ParentOf(int row) const;
    const std::vector<int>& ChildrenOf(int row) const;
    int ChildPosition(int row) const;
    int SubtreeEnd(int row) const;
    // The parent a row of this level appended now would get.
    int ParentForNewRow(int level) const;

private:
    std::vector<KQTreeListRow> m_rows;
    std::vector<int> m_parent;
    std::vector<int> m_position;
    std::vector<std::vector<int>> m_children;
    std::vector<int> m_top;
    std::vector<int> m_open; // the last row of every smaller level: candidates for the parent
};

class KQROWS_EXPORT KQTreeListModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit KQTreeListModel(QObject* parent = nullptr);
    ~KQTreeListModel() override;

    const KQTreeListData& Data() const { return *m_data; }

    // ---- columns
    int InsertColumn(int index, const QString& caption, Qt::Alignment alignment = Qt::AlignLeft,
                     int widthHint = 80);
    bool DeleteColumn(int column);
    int GetColumnCount() const { return m_data->GetColumnCount(); }
    QString GetColumnCaption(int column) const;

    // ---- rows (by their index in the vector)
    int AddRow(const QString& text, int image, int level, bool hasChildren);
    // Rows filled elsewhere replace the shown ones (columns included), without a copy.
    void adoptData(std::unique_ptr<KQTreeListData> data);
    void DeleteAllRows();
    int GetRowCount() const { return m_data->GetRowCount(); }
    const KQTreeListRow* GetRow(int row) const { return m_data->GetRow(row); }
    // A cell of the row; false for a row or column outside it.
    bool SetCellText(int row, int column, const QString& text);
    bool SetRowImage(int row, int image);
    // The collapsed flag follows the view's expansion; no view is told.
    void SetRowCollapsed(int row, bool collapsed);

    QModelIndex IndexOfRow(int row, int column = 0) const;
    // The row of an index of this model, -1 for none.
    int RowOfIndex(const QModelIndex& index) const;

    // QAbstractItemModel
    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void AssertOwnerThread() const;

    std::unique_ptr<KQTreeListData> m_data;
};
