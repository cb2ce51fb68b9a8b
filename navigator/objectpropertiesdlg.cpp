/*
 * Shows the catalog properties of one selected object and keeps its own copy of that selection in
 * m_descriptor, so a later show can tell whether anything has to be read again. A show runs
 * through ShowSelection, Load and AfterLoad. The combo, next, previous and refresh all meet in
 * SelectPosition, which moves the navigator first, takes the new selection back from the host and
 * then loads. Load also records the tab its rows belong to, and Save As and the column fitting
 * rely on that rather than on the form's current tab. When the connection goes, the descriptor is
 * reset, so the next show reads afresh.
 */
#include "navigator/objectpropertiesdlg.h"

#include "compare/reports/listexport.h"
#include "compare/ui/waitcursor.h"
#include "controls/imagelist.h"
#include "controls/kqmenu.h"
#include "controls/listwidths.h"
#include "controls/recordgridmodel.h"
#include "controls/recordlistctrl.h"
#include "core/documents/startfolder.h"
#include "dbaccess/connection.h"
#include "dbaccess/connectionusers.h"
#include "navigator/data/objectproperties.h"
#include "navigator/exportoptions.h"
#include "navigator/navigatorhost.h"
#include "navigator/navigatortreedlg.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "platform/wintypes.h"
#include "tools/brimlet.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

const char kTextFilter[] = "Text Files (*.txt)";
const char kHtmlFilter[] = "HTML Files (*.htm)";

// Whether the selection is another object than the one shown. The selected field name is left
// out: the panes write it themselves from their lists' current rows.
bool IsOtherObject(const KQTableInfo& shown, const KQTableInfo& selection)
{
    // The comparison works on a copy because the selection belongs to the host.
    // OnCurrentRowChanged sends a field name to the host as the user moves through the list, and
    // without this step that alone would count as another object and cause a reload.
    KQTableInfo probe(selection);
    probe.m_fieldName = shown.m_fieldName;
    return shown.Differs(probe) != 0;
}

} // namespace

CObjectPropertiesDlg::CObjectPropertiesDlg(KQNavigatorHost* host, int side, QWidget* parent)
    : QWidget(parent), m_host(host), m_side(side)
{
    KQImageList images(QSize(16, 16));
    VYM_LoadTabPropertiesImageList(&images);
    const auto button = [&](int id, int icon, const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::number(id));
        b->setText(text);
        // An icon number beyond the loaded images leaves the button without an icon, and a tool
        // button without an icon shows its text instead.
        if (icon < images.GetImageCount())
            b->setIcon(images.Icon(icon));
        // Tips are cut to 79 characters, here and in ApplyTabStyle.
        b->setToolTip(tip.left(79));
        b->setAutoRaise(true);
        return b;
    };
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QString::number(IdCombo));
    // The names never widen the pane.
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setMinimumContentsLength(4);
    m_previous = button(IdPrevious, 7, QStringLiteral("Prev"), QString());
    m_next = button(IdNext, 8, QStringLiteral("next"), QString());
    m_refresh = button(IdRefresh, 3, QStringLiteral("ref"), QStringLiteral("Refresh"));
    m_saveAs = button(IdSaveAs, 9, QStringLiteral("Save As"), QStringLiteral("Save As..."));
    m_options = button(IdOptions, 10, QStringLiteral("Options"), QString());
    // The export options shared with the data grid (the stored "Save As Profile").
    m_exportMenus = new CExportOptionsMenus(this);

    m_list = new CRecordListCtrl(this);
    m_list->setObjectName(QStringLiteral("1013"));
    m_list->SetStorageMode(1, true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list for the other form, as the form decides.
    m_list->setTabKeyNavigation(false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter lets eventFilter see the list's keys before the list does.
    m_list->installEventFilter(this);

    m_copyMenu = new CKQMenu(this);
    // These ids are the ones OnCopyMenuCommand tests, so a new entry needs a branch there too.
    for (const auto& [id, text] : {std::pair{int(IdSelectAll), "Select All"},
                                   std::pair{int(IdCopyRows), "Copy Selected Rows to Clipboard"}}) {
        CKQMenuItem item;
        item.commandId = id;
        item.text = QString::fromLatin1(text);
        m_copyMenu->AppendItem(kq::MF_STRING, item);
    }

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(2, 1, 0, 0);
    bar->setSpacing(1);
    bar->addWidget(m_combo, 1);
    for (QToolButton* b : {m_previous, m_next, m_refresh, m_saveAs, m_options})
        bar->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addLayout(bar);
    layout->addWidget(m_list, 1);

    // activated comes only from a choice by the user, not from setCurrentIndex. Filling the combo
    // in ShowSelection or moving it in SelectPosition therefore starts no second load.
    connect(m_combo, &QComboBox::activated, this, [this](int index) { SelectPosition(index); });
    connect(m_next, &QToolButton::clicked, this, &CObjectPropertiesDlg::OnNext);
    connect(m_previous, &QToolButton::clicked, this, &CObjectPropertiesDlg::OnPrevious);
    connect(m_refresh, &QToolButton::clicked, this, &CObjectPropertiesDlg::OnRefresh);
    connect(m_saveAs, &QToolButton::clicked, this, &CObjectPropertiesDlg::OnSaveAs);
    connect(m_options, &QToolButton::clicked, this, [this] { m_exportMenus->Popup(m_options); });
    connect(m_list, &CRecordListCtrl::currentRowChanged, this,
            [this](int, int row) { OnCurrentRowChanged(row); });
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { KQAutoSizeListColumn(m_list, column); });
    // The menu opens 5 pixels below the mouse pointer; the point carried by the signal is not
    // used.
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint&) { ShowContextMenu(QCursor::pos() + QPoint(0, 5)); });

    // Nothing can be used until ShowSelection finds an object to show.
    EnableControls(false);
    m_list->setEnabled(false);
    // The first lambda reads m_descriptor at the moment it is asked, so one registration stays
    // right while the pane moves from connection to connection.
    KQConnectionUsers::Watch(
        this, [this](const KQConnection* c) { return m_descriptor.m_connection == c; },
        [this](KQConnection*) { ForgetConnection(); });
}

CObjectPropertiesDlg::~CObjectPropertiesDlg() = default;

// Null for any other id, including those of the combo and the copy menu.
QToolButton* CObjectPropertiesDlg::GetButton(int id) const
{
    switch (id) {
    case IdNext:
        return m_next;
    case IdPrevious:
        return m_previous;
    case IdRefresh:
        return m_refresh;
    case IdSaveAs:
        return m_saveAs;
    case IdOptions:
        return m_options;
    default:
        return nullptr;
    }
}

int CObjectPropertiesDlg::Tab() const
{
    return m_host ? m_host->CurrentTab() : 0;
}

// Climbs the parent chain to the widget that is also the host. The cast has to be dynamic because
// a plain parent widget need not implement the host interface. If no ancestor matches, the direct
// parent is returned, which may be null, so callers check the result.
QWidget* CObjectPropertiesDlg::Form() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (dynamic_cast<KQNavigatorHost*>(w) == m_host)
            return w;
    return parentWidget();
}

void CObjectPropertiesDlg::SetNavigator(CNavigatorTreeDlg* navigator)
{
    // m_navigator is a QPointer and turns null when the navigator is destroyed, which is why it is
    // tested before each use.
    m_navigator = navigator;
}

void CObjectPropertiesDlg::SetGridLines(bool on)
{
    // The wish is stored even while a procedure body is shown without lines; ApplyTabStyle applies
    // it when another kind of tab comes up.
    m_gridLines = on;
    if (m_shownTab != KQ_TAB_PROCEDURE)
        m_list->SetGridLines(on);
}

// Switches next and previous on without looking at the position, so UpdateNextPrevious has to run
// after a call with true.
void CObjectPropertiesDlg::EnableControls(bool enable)
{
    m_combo->setEnabled(enable);
    for (QToolButton* b : {m_next, m_previous, m_refresh, m_saveAs, m_options})
        b->setEnabled(enable);
}

void CObjectPropertiesDlg::ApplyTabStyle()
{
    // Asks the form for its tab instead of using m_shownTab, because this runs before Load has
    // updated that field.
    const bool procedure = Tab() == KQ_TAB_PROCEDURE;
    m_list->SetGridLines(!procedure && m_gridLines);
    m_options->setVisible(!procedure);
    const QString what =
        procedure ? QStringLiteral("Store Procedure") : QStringLiteral("Table/View");
    m_combo->setToolTip(what + QStringLiteral(" list"));
    m_next->setToolTip((QStringLiteral("Select next ") + what).left(79));
    m_previous->setToolTip((QStringLiteral("Select previous ") + what).left(79));
}

void CObjectPropertiesDlg::Clear()
{
    // The selection is remembered although nothing of it is shown, so the same selection does not
    // count as another object later.
    m_descriptor = m_host->Selection();
    m_list->GetGridModel()->adoptData(nullptr);
    m_list->setEnabled(false);
    m_names.clear();
    m_combo->clear();
    EnableControls(false);
    // The list has just been disabled and cannot keep the keyboard, so the form takes it.
    if (QWidget* form = Form())
        form->setFocus(Qt::OtherFocusReason);
}

// Called through the watch set up in the constructor. Unlike Clear it neither moves the focus nor
// asks the host for anything.
void CObjectPropertiesDlg::ForgetConnection()
{
    // The selection still names the connection while it goes: nothing of it is taken.
    m_descriptor = KQTableInfo();
    m_list->GetGridModel()->adoptData(nullptr);
    m_list->setEnabled(false);
    m_names.clear();
    m_combo->clear();
    EnableControls(false);
}

void CObjectPropertiesDlg::ShowSelection()
{
    if (!m_host)
        return;
    const KQTableInfo& selection = m_host->Selection();
    // A selection without a connection has nothing to read from and is treated like one that the
    // rule rejects.
    if (KQObjectPropertiesShowRule(selection.GetKind(), Tab()) == KQPropertiesShow::Clear ||
        !selection.m_connection) {
        Clear();
        return;
    }
    if (IsOtherObject(m_descriptor, selection)) {
        m_list->setEnabled(true);
        EnableControls(true);
        // m_names and the combo must hold the same names in the same order, because SelectPosition
        // uses a combo position as an index into m_names. Both are emptied and filled together.
        m_names.clear();
        m_combo->clear();
        ApplyTabStyle();
        // Has to be set before Load, which reads whatever object the descriptor names.
        m_descriptor = selection;
        if (m_navigator)
            m_navigator->GetSiblingObjectNames(&m_names);
        // The navigator's order (sorted without regard to case) is kept as it is.
        m_combo->addItems(m_names);
        // A name that is not found gives -1 and leaves the combo without a current entry; OnNext
        // then begins at the first name.
        m_combo->setCurrentIndex(
            m_combo->findText(m_descriptor.m_name, Qt::MatchStartsWith | Qt::MatchFixedString));
        UpdateNextPrevious();
        // A failed load can have closed the connection and reset the descriptor, and then there is
        // no name left to report. After a failure that kept the connection, the status pane still
        // gets the object's name below.
        if (!Load(true)) {
            if (!m_descriptor.m_connection)
                return; // the connection was closed
        } else {
            AfterLoad();
        }
    } else {
        m_list->setFocus(Qt::OtherFocusReason);
    }
    // Each side writes its own status pane: side 0 gives pane 1 and side 1 gives pane 3.
    m_host->SetStatusPaneText(m_side * 2 + 1, m_descriptor.m_name);
}

// ShowSelection passes true and SelectPosition false. A lost session closes the connection in both
// cases, while a merely broken one does so only on a show; stepping through the names reports the
// error and keeps the connection.
bool CObjectPropertiesDlg::Load(bool onShow)
{
    KQWaitCursor wait;
    ++m_loads;
    const int tab = Tab();
    // The read fills a new grid, which the list adopts whatever the result was. After a failure
    // the rows of the previous object are therefore gone and cannot be taken for those of the new
    // one.
    auto content = std::make_unique<KQGridData>();
    const KQPropertiesLoadResult result = KQLoadObjectProperties(m_descriptor, tab, content.get());
    // Tab and export kind are recorded together with the rows, so Save As and FitColumns treat the
    // content by what it is even if the form's tab has changed since.
    m_shownTab = tab;
    m_exportListKind = KQObjectPropertiesListKind(tab);
    m_list->GetGridModel()->adoptData(std::move(content));
    // 80 pixels at first, or what the caption needs where that is more.
    for (int c = 0; c < m_list->GetColumnCount(); ++c)
        m_list->SetColumnWidth(c, std::max(80, m_list->horizontalHeader()->sectionSizeHint(c)));
    if (result.status == KQPropertiesLoadResult::Loaded)
        return true;
    // The message comes before the connection is closed, because closing also sends the form to
    // another tab.
    if (!result.error.isEmpty())
        KQMessageBox(m_host->MessageOwner() ? static_cast<QObject*>(m_host->MessageOwner()) : this,
                     QStringLiteral("Database operation ERROR"), result.error, kq::KQ_IDR_MAINFRAME,
                     kq::MB_OK);
    if (result.status == KQPropertiesLoadResult::Lost ||
        (onShow && result.status == KQPropertiesLoadResult::Broken))
        CloseOwnConnection(result.status == KQPropertiesLoadResult::Lost);
    return false;
}

void CObjectPropertiesDlg::AfterLoad()
{
    m_list->setFocus(Qt::OtherFocusReason);
    KQAutoSizeListColumn(m_list, 0);
    // Making the first row current also leads, through currentRowChanged, to its first column
    // being handed to the host as the field name. An empty list has no row to select.
    if (m_list->GetRowCount() > 0)
        m_list->setCurrentIndex(m_list->model()->index(0, 0));
}

void CObjectPropertiesDlg::CloseOwnConnection(bool lost)
{
    // The pointer is saved first because the next statement wipes it. With the descriptor already
    // empty, the watch no longer matches this connection while it is being closed.
    KQConnection* connection = m_descriptor.m_connection;
    // The object is read again when it is selected after a new connect.
    m_descriptor = KQTableInfo();
    m_list->GetGridModel()->adoptData(nullptr);
    if (m_navigator && connection) {
        QString label;
        // The navigator closes connections by label, so the label is looked up by comparing
        // pointers. If none is found nothing is closed, but the form still goes to tab 0.
        for (const auto& entry : m_navigator->Connections())
            if (entry.second.get() == connection)
                label = entry.first;
        if (!label.isEmpty())
            m_navigator->CloseConnection(
                label, static_cast<KQTreeItem*>(connection->m_navigatorItem), lost ? 1 : 0);
    }
    m_host->JumpToTab(0);
}

void CObjectPropertiesDlg::UpdateNextPrevious()
{
    // With three names and position 0, next is on (1 < 3) and previous off (-1). With no current
    // entry the position is -1, so next is on as long as there is a name and previous is off. An
    // empty combo turns both off.
    const int position = m_combo->currentIndex();
    m_next->setEnabled(position + 1 < m_combo->count());
    m_previous->setEnabled(position - 1 >= 0);
}

// The common path of the combo, next, previous and refresh. It reads the object even if it is the
// one already shown.
void CObjectPropertiesDlg::SelectPosition(int position)
{
    // The callers rely on this check: next on the last name passes the count, and refresh without
    // a current entry passes -1; both end here without effect.
    if (position < 0 || position >= m_combo->count() || position >= m_names.size())
        return;
    m_combo->setCurrentIndex(position);
    // A copy, so the name stays valid even if m_names is cleared during the calls below.
    const QString name = m_names.at(position);
    if (!name.isEmpty() && m_host) {
        if (m_navigator)
            m_navigator->SelectSiblingObject(name);
        // Read only after the navigator has moved, since the host's selection is what says which
        // object to load. Without a navigator the selection is unchanged and is simply read again.
        m_descriptor = m_host->Selection();
        if (Load(false))
            AfterLoad();
        // A session lost during the load has reset the descriptor, and then the status pane is
        // left alone.
        if (m_descriptor.m_connection)
            m_host->SetStatusPaneText(m_side * 2 + 1, m_descriptor.m_name);
    }
    UpdateNextPrevious();
}

void CObjectPropertiesDlg::OnNext()
{
    const int position = m_combo->currentIndex();
    // Without a current entry, next goes to the first name.
    SelectPosition(position < 0 ? 0 : position + 1);
}

void CObjectPropertiesDlg::OnPrevious()
{
    const int position = m_combo->currentIndex();
    // Position 0 has nothing before it. Position -1 passes -2, which SelectPosition refuses.
    if (position != 0)
        SelectPosition(position - 1);
}

void CObjectPropertiesDlg::OnRefresh()
{
    // Selecting the current position again is what forces the read; ShowSelection would only set
    // the focus for an unchanged object.
    SelectPosition(m_combo->currentIndex());
}

QString CObjectPropertiesDlg::GetSelectedFirstColumnText() const
{
    // selectedRows promises no order, so the smallest row number is searched for: with rows 7, 3
    // and 5 selected, the text of row 3 is returned.
    int first = -1;
    for (const QModelIndex& row : m_list->selectionModel()->selectedRows())
        if (first < 0 || row.row() < first)
            first = row.row();
    return first < 0 ? QString() : m_list->GetItemText(first, 0);
}

void CObjectPropertiesDlg::OnCurrentRowChanged(int row)
{
    // A negative row means that no row is current; the host then keeps the field name it has.
    if (!m_host || row < 0)
        return;
    m_host->RefreshCommandStates();
    m_host->SetSelectionFieldName(m_list->GetItemText(row, 0));
}

void CObjectPropertiesDlg::ShowContextMenu(const QPoint& globalPos)
{
    // TPM_RETURNCMD makes the call return the chosen id, with 0 for a menu closed without a
    // choice.
    const int command = m_copyMenu->TrackPopup(globalPos, kq::TPM_RETURNCMD);
    if (command != 0)
        OnCopyMenuCommand(command);
}

bool CObjectPropertiesDlg::OnCopyMenuCommand(int command)
{
    if (command == IdSelectAll) {
        m_list->selectAll();
        return true;
    }
    if (command != IdCopyRows)
        return false;
    QList<QModelIndex> rows = m_list->selectionModel()->selectedRows();
    // Still true, because the command was recognised; the clipboard keeps its old content.
    if (rows.isEmpty())
        return true;
    // Sorted so that the text follows the list from top to bottom and not the order in which the
    // rows were clicked.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QString text;
    // Every row ends with a line break, the last one too: rows "id" and "name" give
    // "id\r\nname\r\n".
    for (const QModelIndex& row : rows)
        text += m_list->GetItemText(row.row(), 0) + QStringLiteral("\r\n");
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    return true;
}

void CObjectPropertiesDlg::OnSaveAs()
{
    // The kind is 0 until something has been loaded, and without a kind there is nothing to
    // export.
    if (m_exportListKind == 0)
        return;
    const QString filters =
        QString::fromLatin1(kTextFilter) + QStringLiteral(";;") + QString::fromLatin1(kHtmlFilter);
    // Goes in as the preselected filter and comes back as the chosen one; the format below is
    // decided by comparing it with kHtmlFilter.
    QString filter = QString::fromLatin1(kTextFilter);
    // The picker adds the suffix of a name typed without one before its replace prompt; with
    // the proposal's ".txt" it switches the suffix with the filter.
    QString path = KQGetSaveFileName(
        this, QString(),
        KQSaveStartPath(KQMakeFileNameSafe(m_descriptor.m_name) + QStringLiteral(".txt")), filters,
        &filter, QStringLiteral("txt"));
    if (path.isEmpty()) {
        m_list->setFocus(Qt::OtherFocusReason);
        return;
    }
    KQRememberSaveFolder(path);
    const bool html = filter == QLatin1String(kHtmlFilter);
    const QString suffix = html ? QStringLiteral(".htm") : QStringLiteral(".txt");
    // The chosen filter wins over a typed suffix: "orders.txt" saved under the HTML filter becomes
    // "orders.txt.htm".
    if (!path.endsWith(suffix, Qt::CaseInsensitive)) {
        path += suffix;
        // A name the picker did not ask about is not replaced without a question.
        if (QFileInfo::exists(path) &&
            KQMessageBox(this, QStringLiteral("Save As"),
                         QStringLiteral("%1 already exists.\nDo you want to replace it?")
                             .arg(QFileInfo(path).fileName()),
                         kq::KQ_IDR_MAINFRAME,
                         kq::MB_YESNO | kq::MB_ICONEXCLAMATION) != kq::IDYES) {
            // A "No" gives up the whole save and does not go back to the picker.
            m_list->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    KQListExportInfo info;
    info.fileName = path;
    info.format = html ? 1 : 0;
    // Points at the list's own data, not at a copy, so the rows must stay in place until the
    // export has finished with them.
    info.list = &m_list->GetGridModel()->Data();
    info.listKind = m_exportListKind;
    info.title = m_descriptor.m_name;
    info.columns = nullptr;
    info.flags = m_exportMenus->GetExportFlags();
    KQRunListExport(this, &info);
    m_list->setFocus(Qt::OtherFocusReason);
}

void CObjectPropertiesDlg::FitColumns()
{
    // Resize events can arrive before the first load, when the list has no columns.
    if (m_list->GetColumnCount() == 0)
        return;
    if (m_shownTab == KQ_TAB_PROCEDURE)
        KQAutoSizeListColumn(m_list, 0);
    else
        KQListFillLastColumn(m_list, 0);
}

void CObjectPropertiesDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Hiding does nothing; a spontaneous show (the window restored) reads nothing either.
    if (!event->spontaneous())
        ShowSelection();
}

void CObjectPropertiesDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitColumns();
}

bool CObjectPropertiesDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        QWidget* form = Form();
        // Left and Right belong to the form. It gets the focus and a new key event, because the
        // original dies when its delivery ends and posting takes ownership of the event. Returning
        // true keeps the key from the list.
        if ((key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) && form) {
            form->setFocus(Qt::OtherFocusReason);
            QCoreApplication::postEvent(
                form, new QKeyEvent(key->type(), key->key(), key->modifiers(), key->text()));
            return true;
        }
        // Up on the first row hands the focus to the form, but unlike the side arrows the key is
        // not consumed and goes on to the base class.
        if (key->key() == Qt::Key_Up && form && m_list->currentIndex().row() == 0)
            form->setFocus(Qt::OtherFocusReason);
    }
    return QWidget::eventFilter(watched, event);
}
