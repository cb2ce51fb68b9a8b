// The differences dialog's controls: toolbar, the twin lists (or the package tree lists) with
// the splitter between them, the record-details strip and the status bar, and their layout.

#include "compare/ui/diffdlg.h"

#include "compare/compactpath.h"
#include "compare/merge/comparevalues.h"
#include "compare/merge/datacompare.h"
#include "compare/diffkind.h"
#include "compare/jobs/diffrules.h"
#include "compare/ui/comparedialogs.h"
#include "compare/ui/dialogunits.h"
#include "compare/ui/difflistctrl.h"
#include "controls/colorstatusbar.h"
#include "controls/gridoptions.h"
#include "controls/imagelist.h"
#include "controls/listwidths.h"
#include "controls/splitterbar.h"
#include "controls/toolbarex.h"
#include "controls/treelistctrl.h"
#include "controls/twinviewsync.h"
#include "controls/windowplacement.h"
#include "core/appcontext.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/registry.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace {

const QString kComparProperties = QStringLiteral("ComparProperties");

bool IsAccess(const KQTableInfo* table)
{
    return table && table->m_connection && table->m_connection->m_dbType == KQ_DB_ACCESS;
}

// A missing table or connection counts as KQ_DB_OTHER, so the copy button rule gets a defined
// value for an empty side.
int DbType(const KQTableInfo* table)
{
    return table && table->m_connection ? table->m_connection->m_dbType : KQ_DB_OTHER;
}

int ObjectKind(const KQTableInfo* table)
{
    return table ? table->m_kind : KQ_OBJ_NONE;
}

// The strip shows its header and two rows.
void FitDetailsHeight(CRecordListCtrl* details)
{
    // A header that gives no usable height is estimated from the font, with 8 pixels of room
    // around the text.
    int header = details->horizontalHeader()->sizeHint().height();
    if (header <= 0)
        header = details->fontMetrics().height() + 8;
    const int rows = 2 * details->verticalHeader()->defaultSectionSize();
    // The scroll bar's height is always counted, which matches the strip's policy of showing it
    // permanently. With a header of 24, rows of 20, a bar of 16 and a frame of 1, the strip is 24
    // + 40 + 16 + 2 = 82 pixels high.
    const int bar = details->horizontalScrollBar()->sizeHint().height();
    details->setFixedHeight(header + rows + bar + 2 * details->frameWidth());
}

} // namespace

// The order of the steps matters. The three Build calls create the controls that the layout and
// the later steps use without null tests, and ShowListsForKind then decides which pair of lists
// goes into the splitter. The tables are kept as plain pointers and either may be null.
CDiffDlg::CDiffDlg(int kind, KQTableInfo* left, KQTableInfo* right, QWidget* parent)
    : QDialog(parent), m_kind(kind), m_left(left), m_right(right)
{
    setObjectName(QStringLiteral("CDiffDlg"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowTitle(KQDiffWindowTitle(kind));
    // Package kinds never show the strip, whatever the setting says; for the other kinds it is
    // shown unless the setting is 0. This must be known before BuildToolBar, which takes the
    // button's checked state from it.
    m_showRecordDetails =
        !KQIsPackageKind(kind) &&
        KQGetSettingInt(kComparProperties, QStringLiteral("Record Details"), 1, 1) != 0;

    BuildToolBar();
    BuildLists();
    BuildStatusBar();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_splitter, 1);
    layout->addWidget(m_details);
    layout->addWidget(m_statusBar);

    ShowListsForKind();
    ApplyViewSettings();
    InitStatusPanes();
    ApplyCopyButtonRule();
    // The template's size, as wide as the toolbar's buttons need (the template's width holds
    // them only in two rows, and the bar keeps one) within the screen.
    QSize size = KQDialogUnitsToPixels(font(), 440, 190);
    // With 770 pixels from the template, 900 for the toolbar and a screen 800 wide, the width
    // becomes 900 here and is then cut to 800.
    size.setWidth(std::max(size.width(), m_toolBar->sizeHint().width()));
    if (const QScreen* screen = this->screen())
        size.setWidth(std::min(size.width(), screen->availableGeometry().width()));
    resize(size);
    // The saved placement before the first show, so the window does not jump.
    ApplyPlacement();
    ConnectCommands();
    if (KQIsPackageKind(m_kind))
        InstallPackageClicks();
}

// Defined here, where KQImageList is a complete type, as the unique_ptr m_statusIcons needs in
// order to destroy it.
CDiffDlg::~CDiffDlg() = default;

// Both sorts of list exist for every kind, but only one is shown. Code that needs the visible one
// should ask here and not pick m_lists or m_treeLists itself. The casts give both branches one
// type.
QAbstractItemView* CDiffDlg::GetLeftList() const
{
    return KQIsPackageKind(m_kind) ? static_cast<QAbstractItemView*>(m_treeLists[0])
                                   : static_cast<QAbstractItemView*>(m_lists[0]);
}

QAbstractItemView* CDiffDlg::GetRightList() const
{
    return KQIsPackageKind(m_kind) ? static_cast<QAbstractItemView*>(m_treeLists[1])
                                   : static_cast<QAbstractItemView*>(m_lists[1]);
}

// ------------------------------------------------------------------------------------- toolbar

void CDiffDlg::BuildToolBar()
{
    m_toolBar = new CToolBarEx(this);
    m_toolBar->setObjectName(QStringLiteral("diffToolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(24, 24));

    KQDiffToolbarInput input;
    input.kind = m_kind;
    input.leftObjectKind = ObjectKind(m_left);
    input.rightObjectKind = ObjectKind(m_right);
    input.eitherAccess = IsAccess(m_left) || IsAccess(m_right);
    input.mailConfigured = KQMailConfigured();
    // The value name must keep this spelling, or the user's saved choice is no longer found.
    input.sqlOnlyChecked =
        KQGetSettingInt(kComparProperties, QStringLiteral("CopyPerview"), 0, 1) != 0;
    input.recordDetailsChecked = m_showRecordDetails;
    const std::vector<KQDiffToolbarButton> buttons = KQDiffToolbarButtons(input);

    // The pictures, one per toolbar place in each state (none for the record-details place of
    // kind 7).
    const KQCompareDialogPictures& pictures = KQGetCompareDialogPictures();
    // One list per button state, in the order the icons below use them: normal, active, disabled.
    KQImageList states[3] = {KQImageList(QSize(24, 24)), KQImageList(QSize(24, 24)),
                             KQImageList(QSize(24, 24))};
    if (pictures.toolBar)
        for (int s = 0; s < 3; ++s)
            pictures.toolBar(states[s], s, m_kind);
    // Without a picture hook, or if it adds nothing to the first list, the buttons show their
    // texts instead.
    const bool withPictures = states[0].GetImageCount() > 0;
    m_toolBar->setToolButtonStyle(withPictures ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);

    // Kind 7 has no picture for the record-details place; the places after it move up.
    int detailsPlace = 0;
    // If the record-details button is absent, the search ends at the number of buttons, and no
    // place is shifted below.
    while (detailsPlace < static_cast<int>(buttons.size()) &&
           buttons[static_cast<std::size_t>(detailsPlace)].id != KQ_ID_RECORD_DETAILS)
        ++detailsPlace;
    int place = -1;
    for (const KQDiffToolbarButton& b : buttons) {
        // Separators are counted as places too, so the picture lists must have an entry at their
        // positions.
        ++place;
        int picture = place;
        // With record details at place 5, place 4 takes picture 4, place 5 takes none and place 6
        // takes picture 5.
        if (m_kind == KQ_DIFF_PACKAGE && place >= detailsPlace)
            picture = place == detailsPlace ? -1 : place - 1;
        QAction* action = nullptr;
        if (b.separator) {
            action = m_toolBar->addSeparator();
        } else {
            action = m_toolBar->addAction(b.tooltip);
            action->setToolTip(b.tooltip);
            action->setCheckable(b.checkable);
            action->setChecked(b.checked);
            if (withPictures && picture >= 0) {
                QIcon icon;
                icon.addPixmap(states[0].Icon(picture).pixmap(24, 24), QIcon::Normal);
                icon.addPixmap(states[1].Icon(picture).pixmap(24, 24), QIcon::Active);
                icon.addPixmap(states[2].Icon(picture).pixmap(24, 24), QIcon::Disabled);
                action->setIcon(icon);
            }
        }
        action->setData(b.id);
        action->setVisible(b.visible);
        action->setEnabled(b.enabled);
        // Other methods find their buttons through this map. A later entry with the same id
        // replaces the earlier one, so a command needs an id of its own. The search entry must be
        // present for every kind, hidden where it is not wanted, because it is looked up below
        // without a null test.
        m_actions.insert(b.id, action);
    }

    // The search box over "Search for Text", with the find history.
    if (m_actions.value(KQ_ID_SEARCH_TEXT)->isVisible()) {
        m_searchBox = m_toolBar->InsertControl<QComboBox>(QString(), QRect(0, 0, 150, 120),
                                                          KQ_ID_SEARCH_TEXT);
        m_searchBox->setObjectName(QStringLiteral("searchBox"));
        m_searchBox->setEditable(true);
        m_searchBox->setToolTip(QStringLiteral("Search for Text"));
        // Up to six strings, numbered 0 to 5, are read. Empty ones are skipped, so an item's index
        // in the box need not equal its number in the registry.
        for (int i = 0; i <= 5; ++i) {
            const QString text = KQGetRegString(
                kComparProperties, QStringLiteral("LAST_FINDSTRING%1").arg(i), QString(), 0);
            if (!text.isEmpty())
                m_searchBox->addItem(text);
        }
        // An empty history leaves no item selected.
        m_searchBox->setCurrentIndex(m_searchBox->count() > 0 ? 0 : -1);
    }
}

// --------------------------------------------------------------------------------------- lists

void CDiffDlg::BuildLists()
{
    // Twin lists and tree lists are both created for each side, whatever the kind, so the members
    // are never null afterwards; ShowListsForKind hides the pair that is not used. Index 0 is the
    // left side and 1 the right, as in the record counts.
    m_splitter = new CSplitterBar(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("diffSplitter"));
    for (int side = 0; side < 2; ++side) {
        m_lists[side] = new CDiffListCtrl(this);
        m_lists[side]->setObjectName(side == 0 ? QStringLiteral("leftList")
                                               : QStringLiteral("rightList"));
        m_lists[side]->SetSide(side);
        m_lists[side]->SetOwner(this);
        m_lists[side]->SetKind(m_kind);
        m_treeLists[side] = new CTreeListCtrl(this);
        m_treeLists[side]->setObjectName(side == 0 ? QStringLiteral("leftTreeList")
                                                   : QStringLiteral("rightTreeList"));
        m_treeLists[side]->SetSide(side);
        QHeaderView* header = m_treeLists[side]->header();
        // The handler gets only the side and the column, since the signal's old and new sizes are
        // dropped. It must read the new width from the header itself.
        connect(header, &QHeaderView::sectionResized, this,
                [this, side](int section, int, int) { RowSelItemMessageMulti(side, section); });
    }

    m_details = new CRecordListCtrl(this);
    m_details->setObjectName(QStringLiteral("recordDetails"));
    m_details->SetStorageMode(1, true);
    m_details->SetKind(m_kind);
    // The horizontal bar is permanent, so the height set by FitDetailsHeight fits with or without
    // overflow. The vertical one is off because the strip is sized for exactly its two rows.
    m_details->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_details->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = m_details->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    m_details->setPalette(palette);
    FitDetailsHeight(m_details);
}

void CDiffDlg::ShowListsForKind()
{
    const bool package = KQIsPackageKind(m_kind);
    for (int side = 0; side < 2; ++side) {
        QWidget* shown = package ? static_cast<QWidget*>(m_treeLists[side])
                                 : static_cast<QWidget*>(m_lists[side]);
        QWidget* hidden = package ? static_cast<QWidget*>(m_lists[side])
                                  : static_cast<QWidget*>(m_treeLists[side]);
        // Adding the list to the splitter makes it the splitter's child. The other list stays a
        // hidden child of the dialog and takes no part in the layout.
        m_splitter->addWidget(shown);
        hidden->hide();
        // eventFilter watches for this list's resizing in order to fit the status panes under it.
        shown->installEventFilter(this);
    }
    // QSplitter shares out its real width in the proportion of these numbers, so equal values give
    // each list half.
    m_splitter->setSizes({1000, 1000});
    m_details->setVisible(m_showRecordDetails);

    // Created only now because it binds to the two visible views, which depend on the kind.
    m_sync = new KQTwinViewSync(GetLeftList(), GetRightList(), this);
    connect(m_sync, &KQTwinViewSync::commonRowChanged, this, &CDiffDlg::OnCommonRowChanged);
    // Each list takes the width of the other's column through the dialog.
    m_sync->SetMirrorColumnWidths(false);
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] { LayoutStatusPanes(); });
}

void CDiffDlg::ApplyViewSettings()
{
    // Grid lines hang on the single bit 0x10 of the view setting: 0x13 turns them on, 0x03 does
    // not. With no saved value the default of 0 means no grid.
    const bool grid =
        (KQGetSettingInt(QStringLiteral("ViewOptions"), QStringLiteral("VIEW"), 0, 0) & 0x10) != 0;
    if (!KQIsPackageKind(m_kind)) {
        m_lists[0]->SetGridLines(grid);
        m_lists[1]->SetGridLines(grid);
    }
    m_details->SetGridLines(grid);
    // The program's list colour behind the twin lists; behind the package tree lists only
    // while it is switched on.
    const KQGridViewOptions view = KQGetGridViewOptions();
    for (int side = 0; side < 2; ++side) {
        QWidget* list = KQIsPackageKind(m_kind) ? static_cast<QWidget*>(m_treeLists[side])
                                                : static_cast<QWidget*>(m_lists[side]);
        if (KQIsPackageKind(m_kind) && !view.listColourOn)
            continue;
        // The palette is copied, changed in one colour and set back, which keeps the list's other
        // colours.
        QPalette palette = list->palette();
        palette.setColor(QPalette::Base, view.listColour);
        list->setPalette(palette);
    }
}

void CDiffDlg::UpdateSplitterRange()
{
    if (KQIsPackageKind(m_kind)) {
        // The package lists do not move.
        m_splitter->SetRange(0, 0);
        return;
    }
    // Each list keeps about 50 pixels.
    const int half = m_splitter->width() / 2;
    // At a width of 900 the centre is 450 and the travel 400 to either side. Below 100 pixels the
    // difference would be negative, so it is held at 0 and the bar stays in the centre.
    m_splitter->SetRange(std::max(half - 50, 0), std::max(half - 50, 0), half);
}

void CDiffDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The splitter's range is derived from its width, so it has to be worked out again after every
    // resize.
    UpdateSplitterRange();
    FitColumnsToSize();
}

// Fits the columns by kind: package lists share out their width, data and query lists keep the
// widths they have, and the others stretch their first column. Except for packages, the
// record-details strip is fitted as well. Each path ends by selecting the current row in both
// lists again.
void CDiffDlg::FitColumnsToSize()
{
    if (KQIsPackageKind(m_kind)) {
        // The package lists' columns share each list's width.
        for (CTreeListCtrl* list : m_treeLists)
            KQSetListDatabaseColumn(nullptr, list);
        SelectCurrentRowInBoth();
        return;
    }
    if (m_kind != KQ_DIFF_DATA && m_kind != KQ_DIFF_QUERIES) {
        // The first column fills the lists, never narrower than the values in sight of either
        // (the lists mirror their widths): a wider value scrolls into sight.
        int values = 0;
        for (CDiffListCtrl* list : m_lists) {
            KQListFillLastColumn(list, 0);
            // Called through QAbstractItemView, where sizeHintForColumn is public; Qt's table
            // views redeclare it as protected.
            const QAbstractItemView* view = list;
            if (list->GetColumnCount() > 0)
                values = std::max(values, view->sizeHintForColumn(0));
        }
        // A second loop, because the widest value of both lists must be known first. If the fill
        // gives 300 and the widest values are 260 and 340, both columns become 340; with 250 as
        // the widest, both stay at 300.
        for (CDiffListCtrl* list : m_lists)
            if (list->GetColumnCount() > 0 && values > list->columnWidth(0))
                list->setColumnWidth(0, values);
        // The procedures kind is left out because its strip is fitted below by stretching column
        // 1. Without a screen the width passed is 0.
        if (m_kind != KQ_DIFF_PROCEDURES)
            KQListReadableColumnWidths(m_details, nullptr,
                                       screen() ? screen()->availableGeometry().width() : 0);
    }
    if (m_details->GetColumnCount() > 0)
        m_details->SetColumnWidth(0, KQ_LVSCW_AUTOSIZE_USEHEADER);
    // Column 1 takes what column 0 leaves, so this has to follow the autosizing above.
    if (m_kind == KQ_DIFF_PROCEDURES)
        KQListFillLastColumn(m_details, 1);
    SelectCurrentRowInBoth();
}

// ---------------------------------------------------------------------------------- status bar

void CDiffDlg::BuildStatusBar()
{
    m_statusBar = new CColorStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("diffStatusBar"));
    // Panes 0 and 1 belong to the left side, 2 and 3 to the right; the even one shows the data
    // source and the odd one the object or its record count.
    m_statusBar->SetIndicators(4);
    // The data source panes may show a file's path: shortened in its middle.
    m_statusBar->SetPaneElideMode(0, Qt::ElideMiddle);
    m_statusBar->SetPaneElideMode(2, Qt::ElideMiddle);
    // A message (the note after a copy) takes the whole bar while it is shown.
    connect(m_statusBar, &QStatusBar::messageChanged, this, [this](const QString& message) {
        // QStatusBar sends an empty message when a message is cleared or runs out, and that brings
        // the panes back.
        for (int pane = 0; pane < m_statusBar->GetPaneCount(); ++pane)
            if (QWidget* widget = m_statusBar->GetPane(pane))
                widget->setVisible(message.isEmpty());
    });
    // The list is created even if there is no hook to fill it, in which case it stays empty.
    m_statusIcons = std::make_unique<KQImageList>(QSize(16, 16));
    if (const auto& tree = KQGetCompareDialogPictures().tree)
        tree(*m_statusIcons);
}

void CDiffDlg::InitStatusPanes()
{
    // The icons come from m_statusIcons, so BuildStatusBar must have run before.
    SetStatusPaneIcon(0, KQ_STATUS_ICON_DATA_SOURCE);
    SetStatusPaneIcon(2, KQ_STATUS_ICON_DATA_SOURCE);
    ShowDataSourceInPane(m_left, m_left ? m_left->m_name : QString(), 0);
    ShowDataSourceInPane(m_right, m_right ? m_right->m_name : QString(), 2);
    if (!KQIsPackageKind(m_kind)) {
        SetStatusPaneIcon(1, KQDiffStatusIcon(ObjectKind(m_left)));
        SetStatusPaneIcon(3, KQDiffStatusIcon(ObjectKind(m_right)));
        SetStatusPaneText(1, m_left ? m_left->m_name : QString());
        SetStatusPaneText(3, m_right ? m_right->m_name : QString());
        m_statusBar->SetPaneKeptTail(1, 0);
        m_statusBar->SetPaneKeptTail(3, 0);
        // The rest is for package kinds only: they leave panes 1 and 3 without text or icon here,
        // and their tree lists need images.
        return;
    }
    KQImageList images(QSize(16, 16));
    if (const auto& treeList = KQGetCompareDialogPictures().treeList)
        treeList(images, m_kind == KQ_DIFF_PROCEDURE_PACKAGE);
    m_treeLists[0]->SetImageList(images);
    m_treeLists[1]->SetImageList(images);
}

void CDiffDlg::SetStatusPaneText(int pane, const QString& text)
{
    if (pane < 0 || pane > 3)
        return;
    // The full text is kept apart from the shortened one on display, so LayoutStatusPanes can show
    // more of it again when the pane grows. Shortening the displayed text repeatedly would lose
    // characters for good.
    m_paneTexts[pane] = text;
    QWidget* widget = m_statusBar->GetPane(pane);
    const int width = widget ? widget->width() : 0;
    const QString shown = KQCompactPath(text, m_statusBar->fontMetrics().averageCharWidth(), width);
    m_statusBar->SetPaneText(pane, shown);
    // Only a shortened text gets a tooltip with the whole of it; otherwise an empty string removes
    // the earlier tooltip.
    if (widget)
        widget->setToolTip(shown == text ? QString() : text);
}

void CDiffDlg::ShowRecordsInPane(int side)
{
    // Side 0 maps to pane 1 and side 1 to pane 3.
    const int pane = side * 2 + 1;
    const QString text = KQRecordsStatusText(m_recordTables[side], m_recordCounts[side]);
    // The count stays whole; a long name is shortened before it.
    m_statusBar->SetPaneKeptTail(pane, static_cast<int>(text.size() - m_recordTables[side].size()));
    SetStatusPaneText(pane, text);
}

void CDiffDlg::SetStatusPaneIcon(int pane, int image)
{
    m_statusBar->SetPaneIcon(pane, m_statusIcons ? m_statusIcons->Icon(image) : QIcon());
}

void CDiffDlg::ShowDataSourceInPane(const KQTableInfo* table, const QString& name, int pane)
{
    SetStatusPaneText(pane, KQGetDatabaseCaption(table, name));
}

void CDiffDlg::LayoutStatusPanes()
{
    // The widths follow the two visible lists, so the panes stay lined up with them as the
    // splitter or the window changes. A width of 0 is raised to 1 below.
    const KQDiffPaneWidths widths =
        KQDiffStatusPaneWidths(GetLeftList()->width(), GetRightList()->width());
    for (int pane = 0; pane < 4; ++pane)
        m_statusBar->SetPaneWidth(pane, std::max(widths.width[pane], 1));
    // The texts shortened again to the new widths.
    for (int pane = 0; pane < 4; ++pane)
        SetStatusPaneText(pane, m_paneTexts[pane]);
}

bool CDiffDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed: the base class's result is returned, so the list still handles
    // its own resize.
    if (event->type() == QEvent::Resize && (watched == GetLeftList() || watched == GetRightList()))
        LayoutStatusPanes();
    return QDialog::eventFilter(watched, event);
}

// -------------------------------------------------------------------------------- copy buttons

void CDiffDlg::ApplyCopyButtonRule()
{
    // Decided from the database type and object kind of both sides; a null table enters as
    // KQ_DB_OTHER and KQ_OBJ_NONE.
    const KQCopyButtonChanges changes = KQDiffCopyButtons(m_kind, DbType(m_left), DbType(m_right),
                                                          ObjectKind(m_left), ObjectKind(m_right));
    auto apply = [this](int id, KQButtonChange change) {
        QAction* action = m_actions.value(id);
        // Keep leaves the state BuildToolBar gave the button, so this rule has to run after it. An
        // id without a button is passed over.
        if (!action || change == KQButtonChange::Keep)
            return;
        action->setEnabled(change == KQButtonChange::Enable);
    };
    apply(KQ_ID_COPY_TO_RIGHT, changes.copyToRight);
    apply(KQ_ID_COPY_TO_LEFT, changes.copyToLeft);
}

void CDiffDlg::ApplyPlacement()
{
    QByteArray placement;
    // With no saved placement, the size set in the constructor stands.
    if (KQGetRegBinary(QStringLiteral("Application"), QStringLiteral("WPM"), &placement))
        KQRestorePlacement(this, placement);
}
