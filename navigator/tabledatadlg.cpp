/*
 * Shows the rows of the form's selected table or view in a grid, reading a first portion on the
 * GUI thread and more by further portions or a background reader. ShowSelection copies the host's
 * selection into m_shown; m_loader then reads its rows, which AppendRows puts into the grid. The
 * reader gets m_loader and m_shown by pointer, so it must be joined before either is reset, which
 * Discard does first. A read locks the form's other tabs and commands, and the buttons follow the
 * state of m_shown, m_loader and m_reader. Discard drops the records pending in m_ledger, so
 * SelectTable and OnRefresh ask QueryRelease beforehand.
 */
#include "navigator/tabledatadlg.h"

#include "compare/reports/listexport.h"
#include "compare/ui/waitcursor.h"
#include "controls/imagelist.h"
#include "controls/listwidths.h"
#include "controls/recordgridmodel.h"
#include "controls/recordlistctrl.h"
#include "controls/rowstore.h"
#include "core/appcontext.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/connectionusers.h"
#include "dbaccess/names.h"
#include "dbaccess/rowid/uniqinfo.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/objectkinds.h"
#include "navigator/exportoptions.h"
#include "navigator/navigatorhost.h"
#include "navigator/navigatortreedlg.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "tools/brimlet.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The kinds the pane can show. For another kind ShowSelection empties the pane and EnableButtons
// keeps its buttons off.
bool IsDataKind(int kind)
{
    return kind == KQ_OBJ_TABLE || kind == KQ_OBJ_VIEW || kind == KQ_OBJ_VIRTUALTABLE;
}

} // namespace

// Builds the controls with everything disabled; nothing is read until showEvent calls
// ShowSelection.
CTableDataDlg::CTableDataDlg(KQNavigatorHost* host, int side, QWidget* parent)
    : QWidget(parent), m_host(host), m_side(side)
{
    setObjectName(QStringLiteral("DataPane"));
    KQImageList images(QSize(16, 16));
    VYM_LoadTabPropertiesImageList(&images);
    // Makes a tool button whose object name is its control id as a decimal number. An icon index
    // past the end of the image list leaves the button with its text alone.
    const auto button = [&](int id, const QString& text, int icon, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::number(id));
        b->setText(text);
        if (icon < images.GetImageCount())
            b->setIcon(images.Icon(icon));
        b->setToolTip(tip);
        b->setAutoRaise(true);
        return b;
    };
    m_readTen = button(IdReadTen, QStringLiteral("+10"), 0, QStringLiteral("Read 10 Rows"));
    m_readAll = button(IdReadAll, QStringLiteral("ALL"), 1, QStringLiteral("Read all Rows"));
    m_stop = button(IdStop, QStringLiteral("Stop"), 2, QStringLiteral("Stop Reading"));
    m_refresh = button(IdRefresh, QStringLiteral("Refresh"), 3, QStringLiteral("Refresh"));
    m_new = button(IdNew, QStringLiteral("New"), 4, QStringLiteral("Insert New Record"));
    m_commit = button(IdCommit, QStringLiteral("New"), 5, QStringLiteral("Commit Record"));
    m_delete = button(IdDelete, QStringLiteral("New"), 6, QStringLiteral("Delete Record"));
    m_previous =
        button(IdPrevious, QStringLiteral("<"), 7, QStringLiteral("Select previous Table/View"));
    m_next = button(IdNext, QStringLiteral(">"), 8, QStringLiteral("Select next Table/View"));
    m_saveAs = button(IdSaveAs, QString(), 9, QStringLiteral("Save As..."));
    m_options = button(IdOptions, QString(), 10, QString());
    m_options->setArrowType(Qt::DownArrow);
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QString::number(IdCombo));
    m_combo->setToolTip(QStringLiteral("Table/View list"));
    // The names keep the navigator's order: positions in the combo and in the names agree.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setMinimumContentsLength(8);
    m_status = new QLabel(this);
    m_status->setAlignment(Qt::AlignCenter);
    m_grid = new CRecordListCtrl(this);
    m_grid->SetStorageMode(1, true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_exportMenus = new CExportOptionsMenus(this);
    // The pane's keys are seen before its controls get them.
    for (QWidget* w : std::initializer_list<QWidget*>{m_grid, m_readTen, m_readAll, m_stop,
                                                      m_refresh, m_new, m_commit, m_delete, m_combo,
                                                      m_previous, m_next, m_saveAs, m_options})
        w->installEventFilter(this);

    auto* first = new QHBoxLayout;
    first->setContentsMargins(0, 0, 0, 0);
    first->setSpacing(1);
    for (QToolButton* b : {m_readTen, m_readAll, m_stop, m_refresh, m_new, m_commit, m_delete})
        first->addWidget(b);
    first->addWidget(m_combo, 1);
    first->addWidget(m_previous);
    first->addWidget(m_next);
    auto* second = new QHBoxLayout;
    second->setContentsMargins(0, 0, 0, 0);
    second->setSpacing(1);
    second->addWidget(m_status, 1);
    second->addWidget(m_saveAs);
    second->addWidget(m_options);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addLayout(first);
    layout->addLayout(second);
    layout->addWidget(m_grid, 1);

    connect(m_readTen, &QToolButton::clicked, this, &CTableDataDlg::OnReadTen);
    connect(m_readAll, &QToolButton::clicked, this, &CTableDataDlg::OnReadAll);
    connect(m_stop, &QToolButton::clicked, this, &CTableDataDlg::OnStop);
    connect(m_refresh, &QToolButton::clicked, this, &CTableDataDlg::OnRefresh);
    connect(m_new, &QToolButton::clicked, this, &CTableDataDlg::OnNew);
    connect(m_commit, &QToolButton::clicked, this, &CTableDataDlg::OnCommit);
    connect(m_delete, &QToolButton::clicked, this, &CTableDataDlg::OnDelete);
    connect(m_previous, &QToolButton::clicked, this, &CTableDataDlg::OnPrevious);
    connect(m_next, &QToolButton::clicked, this, &CTableDataDlg::OnNext);
    connect(m_saveAs, &QToolButton::clicked, this, &CTableDataDlg::OnSaveAs);
    connect(m_options, &QToolButton::clicked, this, &CTableDataDlg::OnExportOptions);
    // Reacts to the user's choice of an entry. m_filling is set while the code itself rebuilds the
    // combo or puts its index back, so that such a change doesn't start a new selection.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        if (!m_filling && index >= 0)
            SelectTable(m_combo->itemText(index));
    });
    // A click on a column's header sizes the column to its texts.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { KQAutoSizeListColumn(m_grid, column); });
    // Leaving a row hands the old and the new row to CommitRow, unless m_quietRowChange is set by
    // code that moves the current row itself. The mark is set before that call and the Commit
    // button is updated after it, so the button reflects the outcome.
    connect(m_grid, &CRecordListCtrl::currentRowChanged, this, [this](int oldRow, int newRow) {
        m_selectionMark = newRow;
        if (!m_quietRowChange)
            CommitRow(oldRow, newRow, 1);
        UpdateCommit();
    });
    EnableButtons(false);
    // EnableButtons leaves Stop and Commit alone, so both are switched off here: Stop follows the
    // reader and Commit follows UpdateCommit.
    m_stop->setEnabled(false);
    m_commit->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{m_combo, m_previous, m_next, m_saveAs,
                                                      m_options})
        w->setEnabled(false);
    // A connection that goes: the reader on it is joined and the pane emptied and disabled
    // (new records of a connection given up as lost are traced and dropped; the commands that
    // close a connection asked about them first).
    KQConnectionUsers::Watch(
        this, [this](const KQConnection* c) { return m_shown.m_connection == c; },
        [this](KQConnection* c) {
            // DiscardLost must come before Empty, which clears the ledger too: the other way round
            // there would be no records left to count in the trace.
            if (c->m_connectionLost)
                DiscardLost();
            Empty();
        });
}

CTableDataDlg::~CTableDataDlg()
{
    // The form may be half gone (its children are deleted last): the reader is joined without
    // a word to it.
    m_host = nullptr;
    // With m_host null, ReaderEnded neither unlocks tabs nor tells the other pane. The pane's own
    // buttons and grid still exist here, as Qt deletes child widgets after this body has run, so
    // ReaderEnded may still use them.
    StopReaderThread();
}

QToolButton* CTableDataDlg::GetButton(int id) const
{
    switch (id) {
    case IdReadTen:
        return m_readTen;
    case IdReadAll:
        return m_readAll;
    case IdStop:
        return m_stop;
    case IdRefresh:
        return m_refresh;
    case IdNew:
        return m_new;
    case IdCommit:
        return m_commit;
    case IdDelete:
        return m_delete;
    case IdPrevious:
        return m_previous;
    case IdNext:
        return m_next;
    case IdSaveAs:
        return m_saveAs;
    case IdOptions:
        return m_options;
    default:
        return nullptr;
    }
}

QString CTableDataDlg::GetStatusText() const
{
    return m_status->text();
}

// The owner for message boxes: the host's choice, or the pane itself without a host or when the
// host names none.
QObject* CTableDataDlg::BoxOwner()
{
    QWidget* owner = m_host ? m_host->MessageOwner() : nullptr;
    return owner ? static_cast<QObject*>(owner) : this;
}

// Ends a running reader and waits for its thread, blocking the GUI thread meanwhile, hence the
// wait cursor. The end is then handled directly as a success with no error text, so no message box
// appears. Returns 1 whether or not a reader ran.
int CTableDataDlg::StopReaderThread()
{
    if (m_reader.IsStarted()) {
        KQWaitCursor wait;
        m_reader.Stop();
        m_reader.Join();
        // The rows go anyway: a batch that could not be appended is no longer a failure.
        m_appendFailure.clear();
        // The batches still queued to this pane find no reader; the locks go back.
        ReaderEnded(true, QString());
    }
    return 1;
}

// Drops the rows and what belongs to them, but keeps m_shown, the combo and the columns, so that
// OnRefresh can load the same object again. Pending records go without a question.
void CTableDataDlg::Discard()
{
    // First of all, because the reader's thread works on the loader that is reset below.
    StopReaderThread();
    // Takes the focus from an open cell editor while its row still exists. The ledger is cleared
    // afterwards, so an entry made by ending the edit is dropped as well.
    if (m_grid->IsEditing())
        m_grid->setFocus();
    m_ledger.Clear();
    m_loader.Reset();
    m_grid->DeleteAllRows();
    m_grid->ResetItemCount();
    m_grid->OwnerColumnNames().clear();
    m_status->clear();
    m_selectionMark = -1;
    m_appendFailure.clear();
    UpdateCommit();
}

// Goes further than Discard: the shown object, the names and the columns are forgotten too and the
// grid is disabled. ShowSelection enables it again for the next object it can show.
void CTableDataDlg::Empty()
{
    Discard();
    // Only after Discard, since a running reader was given the address of m_shown.
    m_shown = KQTableInfo();
    m_filling = true;
    m_names.clear();
    m_combo->clear();
    m_filling = false;
    while (m_grid->GetColumnCount() > 0)
        m_grid->DeleteColumn(0);
    m_grid->setEnabled(false);
    EnableButtons(false);
}

void CTableDataDlg::DiscardLost()
{
    if (!m_ledger.IsEmpty())
        KQTrace("Pending records discarded - connection lost - %d\n",
                static_cast<int>(m_ledger.Pending().size()));
    Discard();
}

// Sets the buttons from the current state; enable set to false turns them off whatever that state
// is. For a table with 19 rows read and more to come, +10, ALL and Refresh are on while New and
// Delete are off; once the last row is read, +10 and ALL go off and New and Delete come on. Call
// it again after a change of m_shown, m_loader or m_reader, as nothing here updates by itself.
void CTableDataDlg::EnableButtons(bool enable)
{
    const bool shown = !m_shown.m_name.isEmpty() && IsDataKind(m_shown.GetKind());
    const bool reading = m_reader.IsStarted();
    // The other side's reader doesn't matter for +10; it holds back ALL alone, through
    // m_otherReading.
    m_readTen->setEnabled(enable && shown && !reading && !m_loader.AllRowsRead());
    m_readAll->setEnabled(enable && shown && !reading && !m_otherReading &&
                          (!m_loader.AllRowsRead() || m_loader.IsVirtual()));
    m_refresh->setEnabled(enable && shown && !reading);
    m_saveAs->setEnabled(enable && shown);
    m_options->setEnabled(enable && shown);
    m_combo->setEnabled(enable && shown);
    // New and Delete once every row is read, never for a virtual table.
    const bool edits = enable && shown && !reading && m_loader.AllRowsRead() &&
                       m_shown.GetKind() != KQ_OBJ_VIRTUALTABLE;
    m_new->setEnabled(edits);
    m_delete->setEnabled(edits);
    UpdateNavigation();
}

// Called on this pane by the one on the other side: false when its reader starts, true when it
// ends. If this pane has a reader of its own, just the flag is noted, and ReaderEnded brings the
// buttons up to date later.
void CTableDataDlg::EnableReadAllStop(bool enable)
{
    m_otherReading = !enable;
    if (!m_reader.IsStarted()) {
        EnableButtons(!m_shown.m_name.isEmpty());
        m_stop->setEnabled(false);
    }
}

// Needs the combo's enabled state to be set already, which is why EnableButtons calls it last.
// With 3 names and index 0, Next is on (1 < 3) and Previous off (-1). With no current entry (index
// -1), Next is on if there are names and leads to entry 0.
void CTableDataDlg::UpdateNavigation()
{
    const int at = m_combo->currentIndex();
    const bool on = m_combo->isEnabled();
    m_next->setEnabled(on && at + 1 < m_combo->count());
    m_previous->setEnabled(on && at - 1 >= 0);
}

void CTableDataDlg::UpdateStatus()
{
    m_status->setText(m_loader.StatusText(m_grid->GetRowCount()));
}

void CTableDataDlg::ShowError(const QString& text)
{
    KQMessageBox(BoxOwner(), QStringLiteral("VYM       SQL ERROR"), text, kq::KQ_IDR_MAINFRAME,
                 kq::MB_OK);
}

// Locks or unlocks the form around a read. Tab 2 is left out of the list and stays as it is.
// Unlocking asks the host which tabs suit the selected kind, rather than switching on the ones
// disabled before, so tabs the kind doesn't have stay off.
void CTableDataDlg::LockForRead(bool lock)
{
    if (!m_host)
        return;
    if (lock) {
        for (int tab : {0, 1, 3, 4, 5, 6, 7})
            m_host->EnableTab(tab, false);
        m_host->SetCommandLock(false);
    } else {
        m_host->EnableTabsForKind(m_host->Selection().GetKind());
        m_host->SetCommandLock(true);
    }
}

// Replaces the grid's columns. A virtual table takes them from the loader's result, so it needs a
// load to have run; other kinds take the enabled fields of m_shown and can be built before one.
// The width of 80 is a start that LoadRows adjusts after the first rows.
void CTableDataDlg::BuildColumns()
{
    while (m_grid->GetColumnCount() > 0)
        m_grid->DeleteColumn(0);
    if (m_shown.GetKind() == KQ_OBJ_VIRTUALTABLE) {
        for (const KQFieldInfo& c : m_loader.GetColumns())
            m_grid->InsertColumn(m_grid->GetColumnCount(), c.m_strName, Qt::AlignLeft, 80);
        return;
    }
    for (const KQTableField& f : m_shown.Fields())
        if (f.enabled)
            m_grid->InsertColumn(m_grid->GetColumnCount(), f.name, Qt::AlignLeft, 80);
}

// The row identity of the shown table, once per load: the key columns go to the list data only
// when every one of them is among the grid's columns (else a delete compares all columns).
void CTableDataDlg::TakeIdentity()
{
    // A reference into the grid's data, cleared at once so that keys of an earlier table can't
    // stay behind. With keys ID and LINE and the columns id and NAME, ID is found regardless of
    // case but LINE is missing, so the list stays empty.
    QStringList& owner = m_grid->OwnerColumnNames();
    owner.clear();
    if (m_shown.GetKind() != KQ_OBJ_TABLE || !m_shown.m_connection)
        return;
    QStringList keys;
    KQGetUniqInfo(&m_shown, &keys, 0);
    if (keys.isEmpty())
        return;
    QStringList shown;
    for (int c = 0; c < m_grid->GetColumnCount(); ++c)
        shown << m_grid->GetColumnName(c);
    for (const QString& key : keys)
        if (!shown.contains(key, Qt::CaseInsensitive))
            return;
    owner = keys;
}

// Reads a portion on the GUI thread and returns whether it succeeded. A failure leaves the grid
// without rows and columns, including those of earlier portions, and reports the error itself, so
// callers needn't.
bool CTableDataDlg::LoadRows(int count)
{
    KQWaitCursor wait;
    // Taken before Load, which can open the loader and so change the answer.
    const bool first = !m_loader.IsOpen() && m_grid->GetRowCount() == 0;
    QString error;
    LockForRead(true);
    bool outside = false;
    int ok = 0;
    try {
        KQRowStore rows;
        ok = m_loader.Load(m_shown, count, &rows, m_grid->GetRowCount(), &error);
        outside = !ok && m_loader.FailedOutsideDatabase();
        // A virtual table's columns are known only after Load, and they must be in place before
        // its rows are appended and the widths computed.
        if (first && m_shown.GetKind() == KQ_OBJ_VIRTUALTABLE)
            BuildColumns();
        if (ok)
            AppendRows(std::move(rows));
        // A table's first rows size its columns to their names and values, the pane's room
        // shared out; later loads keep the widths the user may have set.
        if (ok && first)
            KQListReadableColumnWidths(m_grid);
    } catch (...) {
        // The grid's own store could not take the rows.
        ok = 0;
        // An exception counts as a failure outside the database, so it ends with the connection
        // closed and not with a plain SQL error.
        outside = true;
        error = KQGridLoader::CurrentFailureText();
    }
    if (!ok) {
        m_loader.Reset();
        m_grid->DeleteAllRows();
        while (m_grid->GetColumnCount() > 0)
            m_grid->DeleteColumn(0);
        m_grid->ResetItemCount();
        m_status->clear();
        // Unlocked before the message box, as FailOutsideDatabase may switch the form to another
        // tab.
        LockForRead(false);
        if (outside)
            FailOutsideDatabase(error);
        else
            ShowError(error);
        return false;
    }
    LockForRead(false);
    return true;
}

// Handles a failure that wasn't a database error: the pane is emptied, the connection closed and
// the form sent to tab 0, and only then is the user told. The text must not be a reference to
// m_appendFailure, which Discard clears; ReaderEnded passes a copy for that reason.
void CTableDataDlg::FailOutsideDatabase(const QString& text)
{
    // Kept in a local because m_shown is reset further down, and closing the connection may empty
    // the pane earlier through the watcher set in the constructor.
    KQConnection* connection = m_shown.m_connection;
    KQTrace("~~~~~~Data grid '%s' - the connection is closed after a failure: %s\n",
            qUtf8Printable(m_shown.m_name), qUtf8Printable(text));
    Discard();
    while (m_grid->GetColumnCount() > 0)
        m_grid->DeleteColumn(0);
    // The connection's state after the failure is not known: it is closed (its side's, through
    // this form's navigator), and the form goes to its first tab.
    CNavigatorTreeDlg* navigator = m_host ? m_host->OwnNavigator() : nullptr;
    // The navigator closes a connection by its label, so the label is looked up by comparing
    // pointers. If the connection isn't in its list, nothing is closed here.
    if (navigator && connection) {
        QString label;
        for (const auto& entry : navigator->Connections())
            if (entry.second.get() == connection)
                label = entry.first;
        if (!label.isEmpty())
            navigator->CloseConnection(label, static_cast<KQTreeItem*>(connection->m_navigatorItem),
                                       0);
    }
    m_shown = KQTableInfo();
    m_filling = true;
    m_names.clear();
    m_combo->clear();
    m_filling = false;
    EnableButtons(false);
    if (m_host)
        m_host->JumpToTab(0);
    KQMessageBox(BoxOwner(), QStringLiteral("VYM       Attention"), text, kq::KQ_IDR_MAINFRAME,
                 kq::MB_OK);
}

// Takes over the rows of a portion or a reader's batch; an empty one still refreshes the item
// count and the status. It can throw when the grid's store can't take the rows, and both callers
// catch that.
void CTableDataDlg::AppendRows(KQRowStore&& rows)
{
    if (rows.GetRowCount() > 0)
        m_grid->GetGridModel()->appendBatch(std::move(rows));
    m_grid->ResetItemCount();
    // The status changes at most every 100 ms while a reader runs, and at its end.
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    // With the last update at 1000 ms, a batch at 1060 leaves the text alone and one at 1100
    // changes it. ReaderEnded sets the final count, so a skipped update isn't missed.
    if (!m_reader.IsStarted() || now - m_lastStatusMs >= 100) {
        m_lastStatusMs = now;
        UpdateStatus();
    }
}

// Loads an object into a pane that Discard has emptied. The row identity is taken after the rows,
// when the grid has its final columns to compare the keys with. The buttons are set after a
// failure too, so that Refresh can try again while an object is still shown.
void CTableDataDlg::LoadFirstRows()
{
    if (m_shown.GetKind() != KQ_OBJ_VIRTUALTABLE)
        BuildColumns();
    if (LoadRows(19))
        TakeIdentity();
    EnableButtons(true);
}

void CTableDataDlg::FillNames()
{
    m_filling = true;
    m_names.clear();
    m_combo->clear();
    if (CNavigatorTreeDlg* navigator = m_host ? m_host->OwnNavigator() : nullptr)
        navigator->GetSiblingObjectNames(&m_names);
    m_combo->addItems(m_names);
    // The first entry that begins with the shown name (without regard to case).
    int at = -1;
    for (int i = 0; i < m_names.size() && at < 0; ++i)
        if (m_names.at(i).startsWith(m_shown.m_name, Qt::CaseInsensitive))
            at = i;
    m_combo->setCurrentIndex(at);
    m_filling = false;
}

// Brings the pane in line with the form's selection, with three outcomes: empty for a kind it
// can't show or without a connection, unchanged for the object already loaded, or a fresh load. It
// doesn't ask about pending records; that is up to the caller.
void CTableDataDlg::ShowSelection()
{
    if (!m_host)
        return;
    const KQTableInfo& selection = m_host->Selection();
    if (!IsDataKind(selection.GetKind()) || !selection.m_connection) {
        Empty();
        return;
    }
    m_grid->setEnabled(true);
    // The object shown with its recordset open: nothing is read again.
    const QString qualifier = KQGetQualifier(selection.m_connection);
    // The qualifier is compared as well, since the same table name under another qualifier can
    // mean other rows. If the loader is neither open nor finished, as after a failed load, the
    // object is read again.
    if (!m_shown.Differs(selection) && m_shownQualifier == qualifier &&
        (m_loader.IsOpen() || m_loader.AllRowsRead())) {
        m_host->SetStatusPaneText(m_side * 2 + 1, m_shown.m_name);
        return;
    }
    // Before CopyFrom, because a reader still running would be using m_shown.
    Discard();
    // Grid lines as the view options say (bit 0x10).
    m_grid->SetGridLines((KQGetSettingInt(QStringLiteral("ViewOptions"), QStringLiteral("VIEW"),
                                          0, 0) &
                          0x10) != 0);
    m_shown.CopyFrom(selection);
    m_shownQualifier = qualifier;
    FillNames();
    LoadFirstRows();
    // Side 0 writes to status pane 1 and side 1 to pane 3.
    m_host->SetStatusPaneText(m_side * 2 + 1, m_shown.m_name);
}

// Moves the whole form to the named object, not just this pane. The navigator has to select it
// first, because ShowSelection reads the host's selection and takes no name.
void CTableDataDlg::SelectTable(const QString& name)
{
    if (name.isEmpty() || !m_host)
        return;
    if (!QueryRelease()) {
        // The combo shows the object still shown.
        m_filling = true;
        m_combo->setCurrentIndex(m_names.indexOf(m_shown.m_name));
        m_filling = false;
        UpdateNavigation();
        return;
    }
    if (CNavigatorTreeDlg* navigator = m_host->OwnNavigator())
        navigator->SelectSiblingObject(name);
    ShowSelection();
    UpdateNavigation();
}

void CTableDataDlg::OnPrevious()
{
    const int at = m_combo->currentIndex() - 1;
    if (at < 0 || at >= m_combo->count() || at >= m_names.size())
        return;
    SelectTable(m_names.at(at));
}

void CTableDataDlg::OnNext()
{
    const int at = m_combo->currentIndex() + 1;
    if (at < 0 || at >= m_combo->count() || at >= m_names.size())
        return;
    SelectTable(m_names.at(at));
}

void CTableDataDlg::OnReadTen()
{
    if (m_reader.IsStarted())
        return;
    m_grid->setFocus();
    EnableButtons(false);
    LoadRows(9);
    EnableButtons(true);
}

// Starts the background reader for the remaining rows and returns at once. The rows come as
// batches and the end as a last call, both queued to the GUI thread, since widgets may be used
// only there.
void CTableDataDlg::OnReadAll()
{
    m_grid->setFocus();
    // One reader at a time: ALL is disabled while one runs (on either side), and a second
    // press is ignored.
    if (m_reader.IsStarted() || m_otherReading || m_shown.m_name.isEmpty())
        return;
    if (m_loader.AllRowsRead())
        return;
    // A grid emptied by a failed load has lost its columns too, so they are built again before
    // rows arrive.
    if (!m_loader.IsOpen() && m_grid->GetRowCount() == 0)
        BuildColumns();
    QPointer<CTableDataDlg> self(this);
    const bool started = m_reader.Start(
        &m_loader, &m_shown, m_grid->GetRowCount(),
        [self](KQRowStore&& batch) {
            // Moved to the heap so that the queued call can carry the batch as a pointer. That
            // call takes ownership when it runs; if it couldn't be queued, the batch is deleted
            // here.
            auto* rows = new KQRowStore(std::move(batch));
            if (!QMetaObject::invokeMethod(
                    self.data(),
                    [self, rows] {
                        std::unique_ptr<KQRowStore> owned(rows);
                        if (!self)
                            return;
                        // After a failure the rest is dropped; the reader has been stopped.
                        if (self->m_appendFailure.isEmpty()) {
                            // Exceptions must not leave a call made from Qt's event loop. The
                            // failure text is stored instead and the reader asked to stop;
                            // ReaderEnded then finds the text and treats the run as failed, even
                            // if the reader itself reports success.
                            try {
                                self->AppendRows(std::move(*owned));
                            } catch (...) {
                                self->m_appendFailure = KQGridLoader::CurrentFailureText();
                                self->m_reader.Stop();
                            }
                        }
                        // Reported for a dropped batch as well as for an appended one.
                        self->m_reader.BatchTaken();
                    },
                    Qt::QueuedConnection))
                delete rows;
        },
        [self](bool ok, const QString& error) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, ok, error] {
                    // StopReaderThread may have handled the end already; without this check the
                    // unlocking and readerFinished would happen a second time.
                    if (self && self->m_reader.IsStarted())
                        self->ReaderEnded(ok, error);
                },
                Qt::QueuedConnection);
        });
    if (!started)
        return;
    // The queued calls can't run before control is back in the event loop, so the buttons and
    // locks are set before the first batch or the end is handled.
    EnableButtons(false);
    m_stop->setEnabled(true);
    LockForRead(true);
    if (CTableDataDlg* other = m_host ? m_host->OtherDataPane() : nullptr)
        other->EnableReadAllStop(false);
}

// Finishes a read, called from the queued end or directly by StopReaderThread, which has joined
// the thread already. Joining comes first because EnableButtons and UpdateStatus should see no
// reader running. The form and the other pane are released before a message box opens, and
// readerFinished is sent after the box is closed.
void CTableDataDlg::ReaderEnded(bool ok, const QString& error)
{
    // Batches queued before the end have been appended (queued calls run in order).
    m_reader.Join();
    // A batch the grid couldn't take outweighs the reader's own result, and its text is shown
    // instead of the reader's.
    const bool outside = (!ok && m_reader.FailedOutsideDatabase()) || !m_appendFailure.isEmpty();
    const QString text = m_appendFailure.isEmpty() ? error : m_appendFailure;
    m_appendFailure.clear();
    m_stop->setEnabled(false);
    UpdateStatus();
    EnableButtons(true);
    LockForRead(false);
    if (CTableDataDlg* other = m_host ? m_host->OtherDataPane() : nullptr)
        other->EnableReadAllStop(true);
    if (outside)
        FailOutsideDatabase(text);
    else if (!ok)
        ShowError(error);
    emit readerFinished();
}

// Only asks for a stop and doesn't wait. Rows already read stay in the grid, and a running
// reader's end still arrives through ReaderEnded.
void CTableDataDlg::OnStop()
{
    m_grid->setFocus();
    if (m_reader.IsStarted())
        m_reader.Stop();
    else
        m_loader.Stop();
}

// Reads the shown object again from the start. If QueryRelease refuses, rows and pending records
// stay as they are.
void CTableDataDlg::OnRefresh()
{
    if (m_shown.m_name.isEmpty())
        return;
    m_grid->setFocus();
    if (!QueryRelease())
        return;
    Discard();
    LoadFirstRows();
}

int CTableDataDlg::GetExportFlags()
{
    return m_exportMenus->GetExportFlags();
}

void CTableDataDlg::OnExportOptions()
{
    m_grid->setFocus();
    m_exportMenus->Popup(m_options);
}

// Exports the rows now in the grid and doesn't read further ones first. An empty path means no
// file was chosen.
void CTableDataDlg::OnSaveAs()
{
    if (m_shown.m_name.isEmpty())
        return;
    const QString path = KQChooseTextExportFile(this, m_shown.m_name);
    if (path.isEmpty())
        return;
    // The result columns' SQL types decide which cells are qualified.
    KQColumnArray columns;
    // The export gets its own column descriptions, with names cut to 128 characters. They are
    // passed by address and live until the end of this method, so they outlast the export call.
    for (const KQFieldInfo& f : m_loader.GetColumns()) {
        KQOrigColumn c;
        c.columnName = f.m_strName.left(128);
        c.sqlType = f.m_nSQLType;
        c.sqlDataType = f.m_nSQLType;
        c.columnSize = static_cast<std::int32_t>(f.m_nPrecision);
        c.decimalDigits = f.m_nScale;
        columns.AddOrigColumn(c);
    }
    KQListExportInfo info;
    info.fileName = path;
    info.format = 0;
    info.list = &m_grid->GetGridModel()->Data();
    info.listKind = 12;
    info.title = m_shown.m_name;
    info.columns = &columns;
    info.flags = GetExportFlags();
    KQRunListExport(this, &info);
    m_grid->setFocus();
}

void CTableDataDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        const CTableDataDlg* other = m_host ? m_host->OtherDataPane() : nullptr;
        // Asked afresh at each such show and before ShowSelection, whose EnableButtons needs it to
        // decide on ALL.
        m_otherReading = other && other->IsReading();
        ShowSelection();
        UpdateCommit();
    }
}

void CTableDataDlg::focusInEvent(QFocusEvent* event)
{
    // The form gives the focus to the pane: the grid takes it while it can.
    QWidget::focusInEvent(event);
    if (m_grid->isEnabled() && m_grid->isVisible())
        m_grid->setFocus(event->reason());
}

void CTableDataDlg::hideEvent(QHideEvent* event)
{
    // Spontaneous hides (the window minimised) keep the rows. The pending records were asked
    // about by whoever hides the pane (the form's tab change asks QueryRelease first).
    if (!event->spontaneous()) {
        // Discard joins the reader before m_shown is cleared. With m_shown empty, the next show
        // finds a different object and loads the rows anew.
        Discard();
        m_shown = KQTableInfo();
        EnableButtons(false);
    }
    QWidget::hideEvent(event);
}
