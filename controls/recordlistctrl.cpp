/*
 * Shows records in a table view fed by one of two models: a list model in mode 0, or a grid model
 * over a row store in mode 1. SetStorageMode picks the mode and AttachModel puts the matching
 * model in the view. Row and text calls then branch on m_storageMode, while column changes go to
 * both models. Keys, right clicks and outside edit calls meet in EditCell, which keeps the open
 * cell in m_editCell until closeEditor clears it and reports the end through cellEditEnded.
 * Painting adds a strip right of the last column and an optional watermark.
 */
#include "controls/recordlistctrl.h"

#include "controls/elidedheader.h"

#include "controls/engravedmark.h"
#include "controls/gridcelleditors.h"
#include "controls/recordgriddelegate.h"
#include "controls/recordgriddraw.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

namespace {

// Emptying a store this big takes long enough to show the wait cursor.
constexpr int WAIT_CURSOR_ROWS = 100000;

} // namespace

// Both models exist for the whole life of the control, as its children, so a change of mode only
// swaps which one the view shows.
CRecordListCtrl::CRecordListCtrl(QWidget* parent)
    : QTableView(parent), m_listModel(new KQItemListModel(this)),
      m_gridModel(new RecordGridModel(this)), m_delegate(new RecordGridDelegate(this))
{
    m_listModel->SetCellsEditable(true);
    setItemDelegate(m_delegate);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt opens no editor on its own; cells open through EditCell, which has to record the cell and
    // its writability first.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows share one fixed height, the font's height plus 4 pixels. GetCountPerPage divides by it
    // to find the size of a page.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(10);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    KQElideHeaderTexts(horizontalHeader());
    AttachModel();
}

CRecordListCtrl::~CRecordListCtrl()
{
    // Clearing the store here keeps the wait cursor up while a large one is freed. A store of
    // 100000 rows or fewer is left to go with the model, which is destroyed later as a child
    // object.
    if (m_gridModel->GetRowCount() > WAIT_CURSOR_ROWS) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_gridModel->Store().Clear();
        QGuiApplication::restoreOverrideCursor();
    }
}

// ------------------------------------------------------------------------------------- settings

void CRecordListCtrl::SetKind(int kind)
{
    // The kind is held twice: the control's copy decides whether paintEvent draws the fill strip
    // (kind 7 gets none), the model's copy travels with the grid data.
    m_kind = kind;
    m_gridModel->SetKind(kind);
    viewport()->update();
}

void CRecordListCtrl::SetSingleColour(bool on)
{
    m_singleColour = on;
    viewport()->update();
}

void CRecordListCtrl::SetWatermark(bool on)
{
    m_watermark = on;
    viewport()->update();
}

void CRecordListCtrl::SetCheckBoxes(bool on)
{
    m_checkBoxes = on;
    m_gridModel->SetCheckBoxes(on);
    viewport()->update();
}

void CRecordListCtrl::SetSmallImages(const QList<QIcon>& images)
{
    m_smallImages = images;
    viewport()->update();
}

QIcon CRecordListCtrl::GetSmallImage(int image) const
{
    // An index outside the list, such as -1 for a row without an image, gives an empty icon.
    return image >= 0 && image < m_smallImages.size() ? m_smallImages[image] : QIcon();
}

void CRecordListCtrl::SetViewOptions(const KQGridViewOptions* options)
{
    // Only the pointer is kept, so the options must outlive their use here. Null makes
    // GetViewOptions fall back to KQGetGridViewOptions.
    m_options = options;
    viewport()->update();
}

KQGridViewOptions CRecordListCtrl::GetViewOptions() const
{
    return m_options ? *m_options : KQGetGridViewOptions();
}

void CRecordListCtrl::SetRecordPair(const KQRow* a, const KQRow* b)
{
    // Both sides are emptied first, so passing null for one leaves that side without a record
    // instead of keeping the one from an earlier pair.
    m_recordA.reset();
    m_recordB.reset();
    if (a)
        m_recordA.emplace(*a);
    if (b)
        m_recordB.emplace(*b);
    viewport()->update();
}

// ------------------------------------------------------------------------------- storage, rows

QAbstractItemModel* CRecordListCtrl::CurrentModel() const
{
    return m_storageMode == 1 ? static_cast<QAbstractItemModel*>(m_gridModel)
                              : static_cast<QAbstractItemModel*>(m_listModel);
}

// Leaves at once when the right model is already shown, which keeps the selection and the column
// widths as they are.
void CRecordListCtrl::AttachModel()
{
    QAbstractItemModel* target = CurrentModel();
    if (model() == target)
        return;
    // setModel creates a new selection model and does not delete the one it replaces, so the old
    // one is deleted here. Its connection goes with it, which is why currentRowChanged is
    // connected again after each swap.
    QItemSelectionModel* old = selectionModel();
    setModel(target);
    delete old;
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &CRecordListCtrl::OnCurrentRowChanged);
    // The header's sections are rebuilt for the new model, so their widths are set again from the
    // model's width hints. A column without a valid hint keeps the header's default.
    const int columns = target->columnCount();
    for (int c = 0; c < columns; ++c) {
        const QVariant hint = target->headerData(c, Qt::Horizontal, KQ_ROLE_WIDTH_HINT);
        if (hint.isValid())
            setColumnWidth(c, hint.toInt());
    }
}

void CRecordListCtrl::SetStorageMode(int mode, bool apply)
{
    // Any value other than 1 counts as list mode.
    mode = mode == 1 ? 1 : 0;
    // Only an applied, real change empties the store and sets m_storeActive. Without apply the
    // mode and the shown model still change, but m_storeActive keeps its value, and while it is
    // false GetRowCount answers 0 in row-store mode.
    if (apply && mode != m_storageMode) {
        // A new store for row-store mode, none for list mode.
        m_gridModel->DeleteAllRows();
        m_storeActive = mode == 1;
    }
    m_storageMode = mode;
    AttachModel();
}

int CRecordListCtrl::AddRow(const QStringList* cells, int number, KQRowMark mark,
                            std::uint32_t state)
{
    // Without an active store nothing is added and the answer is 0.
    return RowStoreActive() ? m_gridModel->AddRow(cells, number, mark, state) : 0;
}

int CRecordListCtrl::AddRowW(const KQWStringList* cells, int number, KQRowMark mark,
                             std::uint32_t state)
{
    return RowStoreActive() ? m_gridModel->AddRowW(cells, number, mark, state) : 0;
}

int CRecordListCtrl::AddBlankRow(KQRowMark mark, std::uint32_t state)
{
    return RowStoreActive() ? m_gridModel->AddBlankRow(mark, state) : 0;
}

int CRecordListCtrl::GetRowCount() const
{
    // Counts the rows in the store, including those added since the last ResetItemCount that the
    // view does not show yet.
    if (m_storageMode == 1)
        return m_storeActive ? m_gridModel->GetRowCount() : 0;
    return m_listModel->GetItemCount();
}

void CRecordListCtrl::ResetItemCount()
{
    if (RowStoreActive())
        m_gridModel->ResetItemCount();
}

void CRecordListCtrl::DeleteAllRows()
{
    // Measured before anything is deleted, because the count is gone by the time the cursor has to
    // be restored.
    const bool wait = m_gridModel->GetRowCount() > WAIT_CURSOR_ROWS;
    if (wait)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // A list-mode control keeps its rows in the list model; its empty store is left alone
    // (emptying a store hands the heap back to the system, which the next rows pay for).
    if (m_storageMode == 1 || m_gridModel->GetRowCount() > 0)
        m_gridModel->DeleteAllRows();
    // The list model is emptied in both modes, so no rows from list mode wait behind the store.
    m_listModel->DeleteAllItems();
    if (wait)
        QGuiApplication::restoreOverrideCursor();
}

// Rows go before columns. The captions captured by LoadColumnNames are not touched, so
// GetSavedColumnName still answers after the columns are gone.
void CRecordListCtrl::DeleteAll()
{
    DeleteAllRows();
    m_listModel->DeleteAll();
    m_gridModel->DeleteAllColumns();
    m_gridModel->OwnerColumnNames().clear();
}

KQRow* CRecordListCtrl::GetRow(int row) const
{
    // List mode has no KQRow objects, so callers must expect null there as well as for a missing
    // row. After changing cells through the pointer, call RedrawItems, since the model does not
    // see such a change.
    return RowStoreActive() ? m_gridModel->GetRow(row) : nullptr;
}

KQRowMark CRecordListCtrl::GetItemData(int row) const
{
    if (m_storageMode == 1)
        return RowStoreActive() ? m_gridModel->GetItemData(row) : 0;
    return m_listModel->GetItemData(row);
}

int CRecordListCtrl::SetItemData(int row, KQRowMark mark)
{
    if (m_storageMode == 1)
        return RowStoreActive() && m_gridModel->SetItemData(row, mark) ? 1 : 0;
    return m_listModel->SetItemData(row, mark) ? 1 : 0;
}

int CRecordListCtrl::SetRowOriginalValues(const KQWStringList* values, int row)
{
    return RowStoreActive() && m_gridModel->SetRowOriginalValues(values, row) ? 1 : 0;
}

int CRecordListCtrl::SetRowOriginalValues(const QStringList* values, int row)
{
    return RowStoreActive() && m_gridModel->SetRowOriginalValues(values, row) ? 1 : 0;
}

int CRecordListCtrl::MarkEmptyCellsNull(int row)
{
    return RowStoreActive() && m_gridModel->MarkEmptyCellsNull(row) ? 1 : 0;
}

int CRecordListCtrl::SetRowCells(int row, const QStringList& texts,
                                 const std::vector<KQRowCellKind>& kinds)
{
    return RowStoreActive() && m_gridModel->SetRowCells(row, texts, kinds) ? 1 : 0;
}

QStringList& CRecordListCtrl::OwnerColumnNames()
{
    // The names live in the grid model in both modes, and the reference lets the caller change
    // them in place.
    return m_gridModel->OwnerColumnNames();
}

// ---------------------------------------------------------------------------------------- texts

QString CRecordListCtrl::GetItemText(int row, int column) const
{
    if (m_storageMode == 1)
        return RowStoreActive() ? m_gridModel->GetItemText(row, column) : QString();
    return m_listModel->GetItemText(row, column);
}

QString CRecordListCtrl::GetItemDisplayText(int row, int column) const
{
    if (m_storageMode == 1)
        return RowStoreActive() ? m_gridModel->GetItemDisplayText(row, column) : QString();
    // List mode has no placeholder for long texts, so this is the same text GetItemText returns.
    return m_listModel->GetItemText(row, column);
}

QString CRecordListCtrl::GetItemTextPtr(int row, int column) const
{
    if (m_storageMode == 1) {
        const KQRow* r = GetRow(row);
        return r ? r->GetCell(column) : QString();
    }
    return m_listModel->GetItemText(row, column);
}

int CRecordListCtrl::GetItemTextLength(int row, int column) const
{
    if (m_storageMode == 1)
        return RowStoreActive() ? m_gridModel->GetItemTextLength(row, column) : 0;
    return static_cast<int>(m_listModel->GetItemText(row, column).size());
}

int CRecordListCtrl::SetItemText(int row, int column, const QString& text)
{
    // The column is checked against the model now shown, so a text cannot be written beyond the
    // visible columns in either mode.
    if (column < 0 || column >= GetColumnCount())
        return 0;
    if (m_storageMode == 1)
        return RowStoreActive() && m_gridModel->SetItemText(row, column, text) ? 1 : 0;
    return m_listModel->SetItemText(row, column, text) ? 1 : 0;
}

int CRecordListCtrl::SetRowCells(int row, const KQRow* cells)
{
    if (!cells)
        return 0;
    if (m_storageMode == 1)
        return RowStoreActive() && m_gridModel->SetRowCells(row, cells) ? 1 : 0;
    if (row < 0 || row >= m_listModel->GetItemCount())
        return 0;
    // Only cells that have a column are copied: a row of 5 cells in a grid of 3 columns writes 3.
    // A row of 2 cells writes 2 and leaves the third column's text as it was.
    const int n = std::min(cells->GetCellCount(), GetColumnCount());
    for (int c = 0; c < n; ++c)
        m_listModel->SetItemText(row, c, cells->GetCell(c));
    return 1;
}

int CRecordListCtrl::GetRowTexts(int row, QStringList* texts) const
{
    if (!texts)
        return 0;
    if (m_storageMode == 1)
        return RowStoreActive() && m_gridModel->GetRowTexts(row, texts) ? 1 : 0;
    // Cleared before the row is checked, so in list mode a row out of range leaves an empty list
    // along with the answer 0.
    texts->clear();
    if (row < 0 || row >= m_listModel->GetItemCount())
        return 0;
    for (int c = 0; c < GetColumnCount(); ++c)
        texts->append(m_listModel->GetItemText(row, c));
    return 1;
}

QString CRecordListCtrl::GetOriginalText(int row, int column) const
{
    if (m_storageMode == 1)
        return RowStoreActive() ? m_gridModel->GetOriginalText(row, column) : QString();
    // List mode keeps no separate original values, so the current text stands in for them.
    return m_listModel->GetItemText(row, column);
}

QByteArray CRecordListCtrl::JoinColumnText(int column, const QString& separator) const
{
    if (m_storageMode == 1)
        return RowStoreActive() ? m_gridModel->JoinColumnText(column, separator) : QByteArray();
    QByteArray out;
    if (column < 0 || column >= GetColumnCount())
        return out;
    const QByteArray sep = separator.toUtf8();
    // The separator follows the last row too: "a" and "b" joined with "," give "a,b,".
    for (int r = 0; r < m_listModel->GetItemCount(); ++r)
        out += m_listModel->GetItemText(r, column).toUtf8() + sep;
    return out;
}

// ----------------------------------------------------------------------------- list-mode items

int CRecordListCtrl::InsertItem(int index, const QString& text, int image, KQRowMark mark)
{
    // -1 says that nothing was inserted, since 0 would be a valid row index. Row-store rows come
    // through the AddRow calls instead.
    if (m_storageMode == 1)
        return -1;
    return m_listModel->InsertItem(index, text, image, mark);
}

int CRecordListCtrl::DeleteItem(int row)
{
    if (m_storageMode == 1)
        return 0;
    return m_listModel->DeleteItem(row) ? 1 : 0;
}

int CRecordListCtrl::GetCheck(int row) const
{
    if (m_storageMode == 1)
        return RowStoreActive() && m_gridModel->GetCheck(row) ? 1 : 0;
    return m_listModel->GetCheck(row);
}

int CRecordListCtrl::SetCheck(int row, bool check)
{
    if (m_storageMode == 1)
        return RowStoreActive() && m_gridModel->SetCheck(row, check) ? 1 : 0;
    return m_listModel->SetCheck(row, check ? 1 : 0) ? 1 : 0;
}

// -------------------------------------------------------------------------------------- columns

int CRecordListCtrl::InsertColumn(int index, const QString& caption, Qt::Alignment alignment,
                                  int width)
{
    // Both modes keep the same columns, so a switch of mode keeps the header.
    const int at = m_listModel->InsertColumn(index, caption, alignment, width);
    // The position the list model returns is used here, not the index asked for, so that the
    // column lands in the same place in both models.
    m_gridModel->InsertColumn(at, caption, alignment, width);
    // Set after both inserts, because the header has a section for the column only once the shown
    // model contains it.
    setColumnWidth(at, width);
    return at;
}

int CRecordListCtrl::DeleteColumn(int column)
{
    if (column < 0 || column >= GetColumnCount())
        return 0;
    // The column leaves both models, which keeps their headers equal for a later change of mode.
    m_listModel->DeleteColumn(column);
    m_gridModel->DeleteColumn(column);
    return 1;
}

int CRecordListCtrl::GetColumnCount() const
{
    return CurrentModel()->columnCount();
}

QString CRecordListCtrl::GetColumnName(int column) const
{
    if (column < 0 || column >= GetColumnCount())
        return QString();
    return CurrentModel()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

int CRecordListCtrl::sizeHintForColumn(int column) const
{
    // A column holding very long texts is not sized to them: twice its caption instead, and
    // room for "[Too long data]" where a cell shows that.
    const int longest = RowStoreActive() ? m_gridModel->Store().GetMaxCellLength(column) : 0;
    if (longest > 256) {
        // With a caption 60 pixels wide, a longest text of 300 characters gives 120 pixels,
        // whatever the text measures. From 512 characters on, the result is the larger of 120 and
        // the placeholder's width. A caption of no width counts as 10 pixels. Up to 256 characters
        // Qt's own measuring is used.
        const int w = horizontalHeader()->fontMetrics().horizontalAdvance(GetColumnName(column));
        if (longest < KQ_TOO_LONG_LIMIT)
            return w ? 2 * w : 10;
        // The added margin is the one Qt's styles leave on each side of an item's text; without it
        // the placeholder would itself be cut short.
        const int shown =
            fontMetrics().horizontalAdvance(QLatin1String(KQ_GRID_TOO_LONG_TEXT)) +
            2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
        return std::max(w ? 2 * w : 10, shown);
    }
    return QTableView::sizeHintForColumn(column);
}

int CRecordListCtrl::SetColumnWidth(int column, int width)
{
    if (column < 0 || column >= GetColumnCount())
        return 0;
    if (width == KQ_LVSCW_AUTOSIZE || width == KQ_LVSCW_AUTOSIZE_USEHEADER) {
        int w = sizeHintForColumn(column);
        const bool longTexts =
            RowStoreActive() && m_gridModel->Store().GetMaxCellLength(column) > 256;
        // Sizing to the header takes the wider of contents and header. For long texts this step is
        // left out, as the hint was already worked out from the caption.
        if (width == KQ_LVSCW_AUTOSIZE_USEHEADER && !longTexts)
            w = std::max(w, horizontalHeader()->sectionSizeHint(column));
        width = w;
    }
    setColumnWidth(column, width);
    return 1;
}

void CRecordListCtrl::LoadColumnNames()
{
    // Takes a snapshot: captions changed later do not alter it, and clearing first keeps a second
    // call from appending the names twice.
    m_savedColumnNames.clear();
    for (int c = 0; c < GetColumnCount(); ++c)
        m_savedColumnNames << GetColumnName(c);
    m_gridModel->LoadColumnNames();
}

QString CRecordListCtrl::GetSavedColumnName(int column) const
{
    return column >= 0 && column < m_savedColumnNames.size() ? m_savedColumnNames[column]
                                                             : QString();
}

// ------------------------------------------------------------------------ selection, visibility

int CRecordListCtrl::SetItemState(int row, unsigned state, unsigned mask)
{
    QAbstractItemModel* m = CurrentModel();
    if (row < 0 || row >= m->rowCount())
        return 0;
    // The state image number sits from bit 12 up: 0x2000 shifted down gives 2, a checked box, and
    // 0x1000 gives 1, an unchecked one.
    if (mask & KQ_LVIS_STATEIMAGEMASK)
        SetCheck(row, ((state & KQ_LVIS_STATEIMAGEMASK) >> 12) == 2);
    if (mask & (KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED)) {
        // Keeps the column the cursor is in. Without a current cell the column is -1, which
        // becomes 0.
        const int column = std::max(currentIndex().column(), 0);
        // Selecting and focusing are one action here: making the row current also selects it,
        // since the view selects single whole rows. Clearing only the focus bit does nothing.
        // Clearing the selected bit deselects the row but leaves it current, after which
        // GetSelectedRow answers -1 for it.
        if (state & (KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED)) {
            setCurrentIndex(m->index(row, column));
            scrollTo(m->index(row, column));
        } else if (mask & KQ_LVIS_SELECTED) {
            selectionModel()->select(m->index(row, 0),
                                     QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        }
    }
    return 1;
}

int CRecordListCtrl::EnsureVisible(int row, bool partialOk)
{
    QAbstractItemModel* m = CurrentModel();
    if (row < 0 || row >= m->rowCount())
        return 0;
    const QModelIndex i = m->index(row, std::max(currentIndex().column(), 0));
    // With partialOk a cell that shows even in part counts as visible and the view stays put.
    if (partialOk && viewport()->rect().intersects(visualRect(i)))
        return 1;
    scrollTo(i, QAbstractItemView::EnsureVisible);
    return 1;
}

void CRecordListCtrl::RedrawItems(int first, int last)
{
    // The grid model can announce just the changed rows; in list mode the whole viewport is
    // repainted.
    if (m_storageMode == 1)
        m_gridModel->RedrawRows(first, last);
    else
        viewport()->update();
}

void CRecordListCtrl::RedrawSelectedItems()
{
    viewport()->update();
}

int CRecordListCtrl::GetSelectedRow() const
{
    // The focused row once it is selected (the view makes a row current on focus without
    // selecting it).
    const QModelIndex i = currentIndex();
    return i.isValid() && selectionModel()->isRowSelected(i.row(), QModelIndex()) ? i.row() : -1;
}

int CRecordListCtrl::GetCountPerPage() const
{
    // Rounds down to whole rows: 205 pixels of 20-pixel rows make 10. Both limits of 1 matter, the
    // first against dividing by zero, the second so that a page key still moves in a very low
    // view.
    const int h = std::max(verticalHeader()->defaultSectionSize(), 1);
    return std::max(viewport()->height() / h, 1);
}

void CRecordListCtrl::OnKeyDown(int qtKey)
{
    // The key goes straight to the handler without the event queue, so the control needs no focus
    // and the same notification rules apply as for a typed key.
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
    keyPressEvent(&press);
}

// Works out the target row for the row keys and leaves other moves, such as left and right, to Qt.
// The column is kept, so Home and End go to the first and last row rather than along the row.
QModelIndex CRecordListCtrl::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    QAbstractItemModel* m = model();
    const int n = m ? m->rowCount() : 0;
    const QModelIndex current = currentIndex();
    const int s = current.isValid() ? current.row() : -1;
    const int column = current.isValid() ? current.column() : 0;
    const int c = GetCountPerPage();
    int t;
    switch (action) {
    case MoveHome:
        t = 0;
        break;
    case MoveEnd:
        t = n - 1;
        break;
    case MoveDown:
        // With no current row s is -1, and Down leads to row 0. In an empty list it stays -1 and
        // is turned into an invalid index below.
        t = s < n - 1 ? s + 1 : s;
        break;
    case MoveUp:
        t = s > 0 ? s - 1 : std::max(s, 0);
        break;
    case MovePageDown:
        // With 100 rows and 10 to a page, row 50 goes to 60, while row 95 is not below 90 and goes
        // to the last row, 99. Page up from row 5 stops at 0 in the same way.
        t = s < n - c ? s + c : n - 1;
        break;
    case MovePageUp:
        t = s - c > 0 ? s - c : 0;
        break;
    default:
        return QTableView::moveCursor(action, modifiers);
    }
    if (n == 0 || t < 0)
        return QModelIndex();
    return m->index(t, column);
}

void CRecordListCtrl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F2) {
        if (GetSelectedRow() >= 0) {
            EditSelectedItem();
            event->accept();
        } else {
            // Ignoring the event lets the parent widget have F2 when no row is selected.
            event->ignore();
        }
        return;
    }
    // In row-store mode moving by key tells the owner only when it leaves a record under edit.
    const int s = GetSelectedRow();
    // Must be worked out before the base handler runs, which moves the selection and sends the row
    // change while it is still running. List mode notifies for each row change. The flag is
    // dropped right afterwards, so changes by mouse or by code are reported in both modes.
    m_notifyOff =
        m_storageMode == 1 &&
        (s < 0 || CurrentModel()->index(s, 0).data(KQ_ROLE_MARK).toInt() != KQ_MARK_EDITING);
    QTableView::keyPressEvent(event);
    m_notifyOff = false;
}

void CRecordListCtrl::OnCurrentRowChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (m_notifyOff)
        return;
    // -1 stands for no row, as when the first row becomes current. The signal goes out before the
    // callback.
    const int oldRow = previous.isValid() ? previous.row() : -1;
    const int newRow = current.isValid() ? current.row() : -1;
    emit currentRowChanged(oldRow, newRow);
    if (m_callback)
        m_callback(oldRow, newRow, parentWidget());
}

void CRecordListCtrl::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first so that a right click has made the row current before its cell
    // opens for editing.
    QTableView::mousePressEvent(event);
    if (event->button() == Qt::RightButton) {
        const QModelIndex i = indexAt(event->position().toPoint());
        if (i.isValid())
            EditCell(i);
    }
}

namespace {
// The most of a cell's text a tooltip shows.
constexpr qsizetype kWholeTipCharacters = 4096;
} // namespace

QString CRecordListCtrl::GetToolTipText(const QPoint& viewportPos) const
{
    const QModelIndex i = indexAt(viewportPos);
    if (!i.isValid())
        return QString();
    // A text the cell shows shortened is shown whole (the room the cell draws its text in, as
    // the delegate leaves it beside the first column's box and icon).
    if (i.column() > 0) {
        // In a column 100 pixels wide the text has 88 to itself. One measuring 90 is shown in the
        // tip, up to 4096 characters; one of 88 fits, and the record's position is shown instead.
        // Column 0 gets the position in either case.
        const QString text = model()->data(i, Qt::DisplayRole).toString();
        const int room = visualRect(i).width() - 12;
        if (!text.isEmpty() && fontMetrics().horizontalAdvance(text) > room)
            return text.left(kWholeTipCharacters);
    }
    return RecordGridModel::RecordToolTip(i.row(), model()->rowCount());
}

bool CRecordListCtrl::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = GetToolTipText(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        // Answering true keeps Qt from showing a tooltip of its own for the item.
        return true;
    }
    return QTableView::viewportEvent(event);
}

// -------------------------------------------------------------------------------------- drawing

QString CRecordListCtrl::FitTextToWidth(const QFontMetrics& metrics, const QString& text, int width)
{
    return KQFitTextToWidth(metrics, text, width);
}

void CRecordListCtrl::DrawStrikeLine(QPainter* painter, const QPen* pen, const QRect* rect)
{
    KQDrawStrikeLine(painter, pen, rect);
}

void CRecordListCtrl::paintEvent(QPaintEvent* event)
{
    // The base class must finish first: its painter has to be closed before another opens on the
    // viewport, and the strip and watermark are drawn over what it painted.
    QTableView::paintEvent(event);
    QPainter painter(viewport());
    if (m_fillToWidth && m_kind != 7)
        PaintFillStrip(painter);
    if (m_watermark)
        PaintWatermark(painter);
}

void CRecordListCtrl::PaintFillStrip(QPainter& painter)
{
    // Row backgrounds reach the right edge when the columns end before it: a row's own shade
    // and its selection, never a mark's colour, which belongs to the cells it marks.
    QAbstractItemModel* m = model();
    const int last = m ? m->columnCount() - 1 : -1;
    if (last < 0 || m->rowCount() == 0)
        return;
    // Where the columns end at 300 in a viewport 500 wide, the strip starts at 300 and is 200
    // wide. Columns that reach the edge leave nothing to fill.
    const int right = columnViewportPosition(last) + columnWidth(last);
    const int width = viewport()->width();
    if (right >= width)
        return;
    const int first = rowAt(0);
    int bottom = rowAt(viewport()->height() - 1);
    // rowAt gives -1 when the rows end above the bottom edge, so the strip then stops at the last
    // row.
    if (bottom < 0)
        bottom = m->rowCount() - 1;
    const KQGridViewOptions options = GetViewOptions();
    for (int r = std::max(first, 0); r <= bottom; ++r) {
        const bool selected = selectionModel()->isRowSelected(r, QModelIndex());
        // The identical mark is passed whatever the row's real mark, which leaves just the
        // alternating shade or the selection colour.
        const KQMarkColours c = markColours(KQ_MARK_IDENTICAL, selected, r % 2 == 0, m_singleColour,
                                            !isEnabled(), options, palette());
        painter.fillRect(QRect(right, rowViewportPosition(r), width - right, rowHeight(r)),
                         c.background);
    }
}

void CRecordListCtrl::PaintWatermark(QPainter& painter)
{
    const QString text = KQMakerMarkText();
    QFont f = font();
    f.setPixelSize(18);
    const QFontMetrics metrics(f);
    const int w = metrics.horizontalAdvance(text);
    const int h = metrics.height();
    // Placed by the viewport's size, 10 pixels in from the right and at the bottom, so its
    // position does not depend on the records shown.
    const QRect r(viewport()->width() - 10 - w, viewport()->height() - h, w, h);
    painter.setFont(f);
    KQDrawEngravedText(painter, r, Qt::AlignBottom | Qt::TextSingleLine, text, palette());
}

// -------------------------------------------------------------------------------------- editing

bool CRecordListCtrl::IsEditWritable(KQRowMark rowMark, int editableColumn, int editedColumn)
{
    // A row marked as under edit is writable in all its columns. Otherwise only the editable
    // column is: with 3, column 3 can be written in any row, and with -1 there is no such column.
    return rowMark == KQ_MARK_EDITING || (editableColumn >= 0 && editableColumn == editedColumn);
}

CGridCellEdit* CRecordListCtrl::GetCellEditor() const
{
    // The index is persistent, so it follows its cell when rows are inserted above and turns
    // invalid when the row is removed. Null also covers an editor of another type.
    return m_editCell.isValid() ? qobject_cast<CGridCellEdit*>(indexWidget(m_editCell)) : nullptr;
}

// Opens a cell for editing. The index must belong to the model now shown, and the first column
// stays closed while the rows have check boxes.
bool CRecordListCtrl::EditCell(const QModelIndex& index)
{
    if (!index.isValid() || index.model() != model())
        return false;
    if (m_checkBoxes && index.column() == 0)
        return false;
    // One editor is open at a time: the old one is committed and closed, and its end reported,
    // before the new cell is recorded.
    if (CGridCellEdit* open = GetCellEditor())
        EndEdit(open);
    m_editWritable = IsEditWritable(index.sibling(index.row(), 0).data(KQ_ROLE_MARK).toInt(),
                                    m_editableColumn, index.column());
    // Recorded before edit() because the editor is created during that call. The call names
    // QTableView so that it goes to Qt directly, and a refusal clears the index again so that it
    // does not name a cell without an editor.
    m_editCell = QPersistentModelIndex(index);
    if (!QTableView::edit(index, AllEditTriggers, nullptr)) {
        m_editCell = QPersistentModelIndex();
        return false;
    }
    return true;
}

bool CRecordListCtrl::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // The grid opens cells itself (F2, right click, Tab); an outside call goes the same way.
    if (trigger == AllEditTriggers && !event && index != m_editCell)
        return EditCell(index);
    return QTableView::edit(index, trigger, event);
}

void CRecordListCtrl::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint)
{
    // Copied first, because the member is cleared before the signal. Clearing it first lets a slot
    // of cellEditEnded open another cell without finding the old one.
    const QPersistentModelIndex cell = m_editCell;
    // Never Qt's move to another item, never its revert: the grid's keys decide.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    // During a move to the next column the edit counts as going on: no end is reported, and
    // MoveEditToNextColumn clears the index itself.
    if (m_movingEdit)
        return;
    m_editCell = QPersistentModelIndex();
    if (cell.isValid())
        emit cellEditEnded(cell.row(), cell.column());
}

void CRecordListCtrl::EndEdit(QWidget* editor)
{
    // The text has to be written to the model while the editor still exists, so the commit comes
    // before the close.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void CRecordListCtrl::MoveEditToNextColumn(QWidget* editor)
{
    if (!m_editCell.isValid())
        return;
    // Committed before the check for the last column, so the text is stored even when the editor
    // stays open there.
    commitData(editor);
    const int next = m_editCell.column() + 1;
    if (next >= model()->columnCount()) {
        // The last column: the editor stays where it is.
        if (auto* e = qobject_cast<CGridCellEdit*>(editor))
            e->setCursorPosition(0);
        return;
    }
    const QModelIndex target = model()->index(m_editCell.row(), next);
    m_movingEdit = true;
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    m_movingEdit = false;
    // closeEditor left this set because of the flag. It is cleared so that EditCell does not look
    // for an editor in the cell just left.
    m_editCell = QPersistentModelIndex();
    ScrollToColumn(next, true);
    EditCell(target);
}

void CRecordListCtrl::EditSelectedItem()
{
    const int row = GetSelectedRow();
    if (row < 0)
        return;
    ScrollToColumn(0, true);
    const QModelIndex target = model()->index(row, 0);
    if (EditCell(target))
        if (CGridCellEdit* e = GetCellEditor())
            e->setCursorPosition(0);
}

int CRecordListCtrl::ScrollToColumn(int column, bool partialOk)
{
    if (column < 0 || column >= GetColumnCount())
        return 1;
    const int left = columnViewportPosition(column);
    const int right = left + columnWidth(column);
    const int clientRight = viewport()->width();
    // A column from -50 to 30 still counts as visible, because some of it lies inside the
    // viewport.
    if (partialOk && left < clientRight && right > 0)
        return 1;
    QScrollBar* bar = horizontalScrollBar();
    if (columnWidth(column) > clientRight || left < 0)
        bar->setValue(bar->value() + left);
    else if (right > clientRight)
        bar->setValue(bar->value() + right - clientRight);
    viewport()->update();
    return 1;
}

CGridCellCombo* CRecordListCtrl::ShowCellCombo(int row, int column, const QStringList* choices,
                                               bool freeText)
{
    QAbstractItemModel* m = model();
    if (!m || row < 0 || row >= m->rowCount() || column < 0 || column >= m->columnCount())
        return nullptr;
    const QModelIndex index = m->index(row, column);
    // Read before the combo box exists, so the cell's present text can be preselected or offered
    // for editing.
    const QString current = index.data(Qt::EditRole).toString();
    scrollTo(index);
    QRect r = visualRect(index);
    // The cell was scrolled to first, so an empty rectangle means it takes up no room at all, for
    // instance in a hidden column.
    if (r.isEmpty())
        return nullptr;
    if (r.left() < 0 || r.left() > viewport()->width()) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + r.left());
        r = visualRect(index);
    }
    r.setRight(std::min(r.right(), viewport()->width() - 1));
    auto* combo = new CGridCellCombo(index, choices, viewport(), freeText);
    // The box starts at the cell's corner and is cut at the viewport's right edge, but may be
    // taller than the row, as a combo box often needs more height than a line of text.
    combo->setGeometry(r.x(), r.y(), r.width(), std::max(r.height(), combo->sizeHint().height()));
    // A text that is not among the choices gives -1, which leaves no entry selected.
    combo->setCurrentIndex(combo->findText(current, Qt::MatchExactly));
    if (freeText) {
        // Comes after setCurrentIndex, which replaces the text in the edit field. A present text
        // outside the choices is thus still offered, selected so that typing replaces it.
        combo->setEditText(current);
        combo->lineEdit()->selectAll();
    }
    connect(combo, &CGridCellCombo::choiceEnded, this, &CRecordListCtrl::OnChoiceEnded);
    combo->show();
    combo->setFocus();
    combo->showPopup();
    return combo;
}

void CRecordListCtrl::OnChoiceEnded(int row, int column, const QString& text, bool cancelled,
                                    bool hadSelection)
{
    // Without a selected entry, or with the cell gone, nothing is written and nobody is told.
    if (!hadSelection || row < 0)
        return;
    // The text is written before cellEditEnded goes out, so a listener reads the new value. A
    // cancelled choice skips only the write: focus returns to the grid and the end is still
    // reported.
    if (!cancelled)
        SetItemText(row, column, text);
    setFocus();
    emit cellEditEnded(row, column);
}
