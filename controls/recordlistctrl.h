#pragma once
// The record grid: the list behind every data and result list of the program. Two storage
// modes: list mode shows a KQItemListModel (what the schema items fill), row-store mode a
// RecordGridModel over a KQRowStore of any size. Rows are coloured by their row mark, any cell
// opens in place (read-only unless the grid allows the change), and keyboard moves, tooltips
// and the selection callback work on absolute rows.

#include "controls/gridoptions.h"
#include "controls/recordgridmodel.h"
#include "core/lists/itemlistmodel.h"
#include "kqcontrols_export.h"

#include <QIcon>
#include <QList>
#include <QPersistentModelIndex>
#include <QTableView>

#include <functional>
#include <optional>

class CGridCellCombo;
class CGridCellEdit;
class QFontMetrics;
class QMenu;
class QPainter;
class QPen;
class RecordGridDelegate;

// List-item state bits the grid's callers pass to SetItemState.
inline constexpr unsigned KQ_LVIS_FOCUSED = 0x0001;
inline constexpr unsigned KQ_LVIS_SELECTED = 0x0002;
inline constexpr unsigned KQ_LVIS_STATEIMAGEMASK = 0xF000;
// The two automatic column widths of SetColumnWidth.
inline constexpr int KQ_LVSCW_AUTOSIZE = -1;
inline constexpr int KQ_LVSCW_AUTOSIZE_USEHEADER = -2;

class KQCONTROLS_EXPORT CRecordListCtrl : public QTableView
{
    Q_OBJECT
public:
    using SelectionCallback = std::function<void(int oldRow, int newRow, QWidget* parent)>;

    explicit CRecordListCtrl(QWidget* parent = nullptr);
    ~CRecordListCtrl() override;

    // ---- settings of the owner
    void SetKind(int kind);
    int GetKind() const { return m_kind; }
    void SetFillToWidth(bool on) { m_fillToWidth = on; }
    bool GetFillToWidth() const { return m_fillToWidth; }
    void SetTextInset(int inset) { m_textInset = inset; }
    int GetTextInset() const { return m_textInset; }
    void SetSingleColour(bool on);
    bool GetSingleColour() const { return m_singleColour; }
    void SetWatermark(bool on);
    bool GetWatermark() const { return m_watermark; }
    void SetPlainBackground(bool on) { m_plainBackground = on; }
    void SetGridLines(bool on) { setShowGrid(on); }
    void SetCheckBoxes(bool on);
    bool HasCheckBoxes() const { return m_checkBoxes; }
    // The small pictures that rows show in their first column by image index.
    void SetSmallImages(const QList<QIcon>& images);
    QIcon GetSmallImage(int image) const;
    // The colours and comparison flags; null uses the program-wide ones.
    void SetViewOptions(const KQGridViewOptions* options);
    KQGridViewOptions GetViewOptions() const;
    void SetSelectionCallback(SelectionCallback callback) { m_callback = std::move(callback); }
    // The column whose cells may be changed in place (-1 none).
    void SetEditableColumn(int column) { m_editableColumn = column; }
    int GetEditableColumn() const { return m_editableColumn; }
    // The two records a record details list compares (copies; null clears one).
    void SetRecordPair(const KQRow* a, const KQRow* b);
    const KQRow* GetRecordA() const { return m_recordA ? &*m_recordA : nullptr; }
    const KQRow* GetRecordB() const { return m_recordB ? &*m_recordB : nullptr; }

    // ---- storage and rows
    void SetStorageMode(int mode, bool apply);
    int GetStorageMode() const { return m_storageMode; }
    KQItemListModel* GetListModel() const { return m_listModel; }
    RecordGridModel* GetGridModel() const { return m_gridModel; }
    int AddRow(const QStringList* cells, int number, KQRowMark mark, std::uint32_t state);
    int AddRowW(const KQWStringList* cells, int number, KQRowMark mark, std::uint32_t state);
    int AddBlankRow(KQRowMark mark, std::uint32_t state);
    int GetRowCount() const;
    void ResetItemCount();
    void DeleteAllRows();
    void DeleteAll();
    KQRow* GetRow(int row) const;
    KQRowMark GetItemData(int row) const;
    int SetItemData(int row, KQRowMark mark);
    int SetRowData(int row, KQRowMark mark) { return SetItemData(row, mark); }
    int SetRowOriginalValues(const KQWStringList* values, int row);
    int SetRowOriginalValues(const QStringList* values, int row);
    int MarkEmptyCellsNull(int row);
    // The row's cells become the texts with their kinds (grid storage); 1, or 0 without the row.
    int SetRowCells(int row, const QStringList& texts, const std::vector<KQRowCellKind>& kinds);
    QStringList& OwnerColumnNames();

    // ---- texts
    QString GetItemText(int row, int column) const;
    QString GetItemDisplayText(int row, int column) const;
    // The full text (never cut); null for a missing cell in row-store mode.
    QString GetItemTextPtr(int row, int column) const;
    int GetItemTextLength(int row, int column) const;
    int SetItemText(int row, int column, const QString& text);
    int SetRowCells(int row, const KQRow* cells);
    int GetRowTexts(int row, QStringList* texts) const;
    QString GetOriginalText(int row, int column) const;
    QByteArray JoinColumnText(int column, const QString& separator) const;

    // ---- list-mode items (the calls a report-view list offers)
    int InsertItem(int index, const QString& text, int image = -1, KQRowMark mark = 0);
    int DeleteItem(int row);
    void DeleteAllItems() { DeleteAllRows(); }
    int GetItemCount() const { return GetRowCount(); }
    int GetCheck(int row) const;
    int SetCheck(int row, bool check);

    // ---- columns
    int InsertColumn(int index, const QString& caption, Qt::Alignment alignment = Qt::AlignLeft,
                     int width = 80);
    int DeleteColumn(int column);
    int GetColumnCount() const;
    QString GetColumnName(int column) const;
    int SetColumnWidth(int column, int width);
    void LoadColumnNames();
    QString GetSavedColumnName(int column) const;

    // ---- selection and visibility (rows are absolute; the list index is the row)
    int SetItemState(int row, unsigned state, unsigned mask);
    int EnsureVisible(int row, bool partialOk);
    void RedrawItems(int first, int last);
    void RedrawSelectedItems();
    int GetAbsoluteRow(int listIndex) const { return listIndex < 0 ? -1 : listIndex; }
    int GetListIndex(int row) const { return row; }
    int GetSelectedRow() const;
    // Moves as the key does (End: the last row), as a key press on the grid would.
    void OnKeyDown(int qtKey);

    // ---- editing
    void EditSelectedItem();
    // Opens a cell in the editor (as a right click on it does); false when it cannot be edited.
    bool EditCell(const QModelIndex& index);
    using QTableView::edit;
    int ScrollToColumn(int column, bool partialOk);
    // A drop-down list of choices over the cell (with freeText also a text of the user's own);
    // null when the row cannot be shown.
    CGridCellCombo* ShowCellCombo(int row, int column, const QStringList* choices,
                                  bool freeText = false);
    // Writability of a cell edit, decided when the edit begins.
    static bool IsEditWritable(KQRowMark rowMark, int editableColumn, int editedColumn);
    bool IsEditing() const { return m_editCell.isValid(); }
    const QPersistentModelIndex& GetEditCell() const { return m_editCell; }
    int GetEditColumn() const { return m_editCell.isValid() ? m_editCell.column() : -1; }
    bool GetEditWritable() const { return m_editWritable; }
    CGridCellEdit* GetCellEditor() const;
    // Called by the editor's key handling: save the cell and move to the next column of the row.
    void MoveEditToNextColumn(QWidget* editor);
    // Called by the editor's key handling: save the cell and end the edit.
    void EndEdit(QWidget* editor);

    // ---- drawing helpers
    static QString FitTextToWidth(const QFontMetrics& metrics, const QString& text, int width);
    static void DrawStrikeLine(QPainter* painter, const QPen* pen, const QRect* rect);
    // The tooltip at a viewport point: the cell's whole text where the cell shows it shortened
    // (at most 4,096 characters), else "Record %d from %d"; empty off the rows.
    QString GetToolTipText(const QPoint& viewportPos) const;
    // The rows a page holds (Page Up / Page Down).
    int GetCountPerPage() const;

signals:
    // The current row changed (absolute rows; -1 for none).
    void currentRowChanged(int oldRow, int newRow);
    // A cell edit or choice ended in this cell (absolute row).
    void cellEditEnded(int row, int column);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    int sizeHintForColumn(int column) const override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void AttachModel();
    void OnCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous);
    void OnChoiceEnded(int row, int column, const QString& text, bool cancelled,
                       bool hadSelection);
    void PaintFillStrip(QPainter& painter);
    void PaintWatermark(QPainter& painter);
    QAbstractItemModel* CurrentModel() const;
    bool RowStoreActive() const { return m_storageMode == 1 && m_storeActive; }

    KQItemListModel* m_listModel;
    RecordGridModel* m_gridModel;
    RecordGridDelegate* m_delegate;
    int m_kind = 18;
    int m_storageMode = 0;
    bool m_storeActive = false;
    bool m_fillToWidth = true;
    int m_textInset = 1;
    bool m_singleColour = false;
    bool m_watermark = false;
    bool m_plainBackground = false;
    bool m_checkBoxes = false;
    QList<QIcon> m_smallImages;
    const KQGridViewOptions* m_options = nullptr;
    SelectionCallback m_callback;
    bool m_notifyOff = false;
    int m_editableColumn = -1;
    QPersistentModelIndex m_editCell;
    bool m_editWritable = false;
    bool m_movingEdit = false;
    std::optional<KQRow> m_recordA;
    std::optional<KQRow> m_recordB;
    QStringList m_savedColumnNames;
};
