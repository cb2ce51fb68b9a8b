#pragma once
// The model of a record grid in row-store mode: the rows of a KQRowStore under captioned
// columns, answering the same roles as KQItemListModel (the list mode). Rows are added to the
// store and published to views by ResetItemCount; a reader thread hands over finished batches
// (appendBatch), a comparison hands over list data it filled on its own (adoptData). Only the
// thread that owns the model (the user-interface thread once a view shows it) touches it.

#include "controls/rowstore.h"
#include "core/lists/itemlistmodel.h"
#include "kqrows_export.h"

#include <QAbstractTableModel>
#include <QByteArray>

#include <memory>
#include <vector>

// Texts of 512 characters or more are shown as this.
inline constexpr int KQ_TOO_LONG_LIMIT = 512;
inline constexpr char KQ_GRID_TOO_LONG_TEXT[] = "[Too long data]";
// The placeholder as a QString.
KQROWS_EXPORT QString KQGridTooLongText();

// Everything a grid shows, filled anywhere (a worker may fill one of its own and hand it over).
struct KQROWS_EXPORT KQGridData
{
    std::vector<KQItemListModel::Column> columns;
    QStringList savedColumnNames; // header texts captured by LoadColumnNames
    QStringList ownerColumnNames; // names the grid's owners keep (the key columns of a run)
    int kind = 18;                // what the list shows (a comparison kind, 7 the tree list)
    int storageMode = 1;          // 1: the rows are in the store
    bool checkBoxes = false;      // the rows show a check box (state image 1 / 2)
    KQRowStore store;

    void InsertColumn(int index, const QString& caption, Qt::Alignment alignment = Qt::AlignLeft,
                      int widthHint = 80);
};

class KQROWS_EXPORT RecordGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit RecordGridModel(QObject* parent = nullptr);
    ~RecordGridModel() override;

    const KQGridData& Data() const { return *m_data; }
    KQRowStore& Store() { return m_data->store; }
    // The data to change in place (the caller redraws the rows it changed).
    KQGridData& DataForChange() { return *m_data; }
    void SetKind(int kind) { m_data->kind = kind; }
    int GetKind() const { return m_data->kind; }
    void SetCheckBoxes(bool on);
    QStringList& OwnerColumnNames() { return m_data->ownerColumnNames; }

    // Columns
    int InsertColumn(int index, const QString& caption, Qt::Alignment alignment = Qt::AlignLeft,
                     int widthHint = 80);
    bool DeleteColumn(int index);
    void DeleteAllColumns();
    int GetColumnCount() const { return static_cast<int>(m_data->columns.size()); }
    QString GetColumnCaption(int column) const;
    // The SQL type of a query's result column (0 unknown, also outside the columns).
    int GetColumnSqlType(int column) const;
    bool SetColumnSqlType(int column, int sqlType);
    bool SetColumnCaption(int column, const QString& caption);
    void LoadColumnNames();
    QString GetSavedColumnName(int column) const;

    // Rows. AddRow/AddRowW append to the store; ResetItemCount shows them.
    int AddRow(const QStringList* cells, int number, KQRowMark data, std::uint32_t state);
    int AddRowW(const KQWStringList* cells, int number, KQRowMark data, std::uint32_t state);
    // A row of empty cells, one per column, numbered with the row count; shown at once.
    int AddBlankRow(KQRowMark data, std::uint32_t state);
    void ResetItemCount();
    // Rows made elsewhere (a reader's batch), appended and shown in one insert.
    void appendBatch(KQRowStore&& batch);
    // List data filled elsewhere replaces the shown data (columns included), without a copy.
    void adoptData(std::unique_ptr<KQGridData> data);
    // Takes the data out (an empty one stays), for a caller that keeps it elsewhere.
    std::unique_ptr<KQGridData> takeData();
    void DeleteAllRows();
    // Rows in the store (shown or not yet).
    int GetRowCount() const { return m_data->store.GetRowCount(); }
    KQRow* GetRow(int row) const { return m_data->store.GetRow(row); }

    // Texts
    QString GetItemText(int row, int column) const;        // the full text, "" when missing
    QString GetItemDisplayText(int row, int column) const; // "[Too long data]" from 512 on
    KQRowCellKind GetItemKind(int row, int column) const;  // Text when missing
    // The cell as KQ_ROLE_VALUE answers it: a QString, a QByteArray (bytes), std::nullptr_t
    // (NULL), nothing for a missing cell or one not read.
    QVariant GetItemValue(int row, int column) const;
    int GetItemTextLength(int row, int column) const;
    // A new text for a cell; bytes stay bytes (their text is hexadecimal), any other cell
    // becomes a text.
    bool SetItemText(int row, int column, const QString& text);
    bool SetRowCells(int row, const KQRow* cells);
    bool GetRowTexts(int row, QStringList* texts) const;
    QString GetOriginalText(int row, int column) const;
    bool SetRowOriginalValues(const KQWStringList* values, int row);
    bool SetRowOriginalValues(const QStringList* values, int row);
    bool MarkEmptyCellsNull(int row);
    // The row's cells become the texts with their kinds (as a table's row is read); redrawn.
    bool SetRowCells(int row, const QStringList& texts, const std::vector<KQRowCellKind>& kinds);
    // Every row's cell of the column, each followed by the separator (UTF-8).
    QByteArray JoinColumnText(int column, const QString& separator) const;

    KQRowMark GetItemData(int row) const;
    bool SetItemData(int row, KQRowMark mark);
    int GetItemImage(int row) const; // -1 outside the rows
    bool SetItemImage(int row, int image);
    bool GetCheck(int row) const;
    bool SetCheck(int row, bool check);
    // Tells the views that these rows changed (marks, cells changed through a KQRow pointer).
    void RedrawRows(int first, int last);

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Shown rows leave the store's row index; columns leave the header (the rows keep their
    // cells, as DeleteColumn).
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeColumns(int column, int count, const QModelIndex& parent = QModelIndex()) override;

    // "Record %d from %d" for a row, cut to 80 characters.
    static QString RecordToolTip(int row, int count);

private:
    void AssertOwnerThread() const;

    std::unique_ptr<KQGridData> m_data;
    int m_published = 0;
};
