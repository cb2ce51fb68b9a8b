#pragma once
// A list of rows of texts with a row mark and an image per row, under captioned columns: what
// the schema items, the comparison runs and the property panes fill and a list view shows.
// The operations keep the names a report-view list control offers, so code written against
// such lists reads the same.

#include "core/lists/rowmark.h"
#include "kqcore_export.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <vector>

class KQCORE_EXPORT KQItemListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Column
    {
        QString caption;
        Qt::Alignment alignment = Qt::AlignLeft;
        int widthHint = 80;
        // The column's SQL type when it holds a query's result column (0 unknown).
        int sqlType = 0;
    };
    struct Row
    {
        QStringList cells;
        KQRowMark mark = 0;
        int image = -1;
        int check = 0;
    };

    explicit KQItemListModel(QObject* parent = nullptr);

    // Columns
    int InsertColumn(int index, const QString& caption, Qt::Alignment alignment = Qt::AlignLeft,
                     int widthHint = 80);
    bool DeleteColumn(int index);
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    const Column* GetColumn(int index) const;
    QString GetColumnCaption(int index) const;
    bool SetColumnCaption(int index, const QString& caption);

    // Rows. InsertItem returns the new row's index (-1 on failure); index past the end appends.
    int InsertItem(int index, const QString& text, int image = -1, KQRowMark mark = 0);
    int AppendRow(const QStringList& cells, KQRowMark mark = 0, int image = -1);
    // Appends the rows as one insertion; answers the first new row's index.
    int AppendRows(std::vector<Row>&& rows);
    bool DeleteItem(int row);
    void DeleteAllItems();
    // Empties the list as DeleteAllItems does and hands its rows over, so that the caller
    // decides when their memory goes.
    std::vector<Row> TakeAllItems();
    // All rows and all columns.
    void DeleteAll();
    int GetItemCount() const { return static_cast<int>(m_rows.size()); }
    // Missing cells read as "".
    QString GetItemText(int row, int column) const;
    bool SetItemText(int row, int column, const QString& text);
    KQRowMark GetItemData(int row) const; // 0 outside the rows
    bool SetItemData(int row, KQRowMark mark);
    int GetItemImage(int row) const; // -1 outside the rows
    bool SetItemImage(int row, int image);
    int GetCheck(int row) const;
    bool SetCheck(int row, int check);
    // Sets the check state of every listed row (rows outside the list are skipped) with one
    // change notice over the rows they span.
    void SetChecks(const std::vector<int>& rows, int check);
    const Row* GetRow(int row) const;
    // Cells open in a view's cell editor (off by default; the record grid turns it on and
    // decides itself whether an edited text is written back).
    void SetCellsEditable(bool on) { m_cellsEditable = on; }
    bool GetCellsEditable() const { return m_cellsEditable; }

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The header roles of a column (caption, alignment, KQ_ROLE_WIDTH_HINT), for every model
    // that shows such columns.
    static QVariant ColumnHeaderData(const Column& column, int role);

private:
    void EmitRowChanged(int row);

    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    bool m_cellsEditable = false;
};
