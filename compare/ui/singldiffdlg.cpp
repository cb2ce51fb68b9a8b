#include "compare/ui/singldiffdlg.h"

#include "compare/compactpath.h"
#include "compare/reports/diffreport.h"
#include "compare/jobs/diffrules.h"
#include "compare/jobs/singldiffrules.h"
#include "compare/ui/comparedialogs.h"
#include "compare/ui/dialogunits.h"
#include "compare/ui/keytable.h"
#include "compare/ui/reportsave.h"
#include "compare/ui/sendmaildlg.h"
#include "controls/colorstatusbar.h"
#include "controls/elidedheader.h"
#include "controls/gridoptions.h"
#include "controls/imagelist.h"
#include "controls/listwidths.h"
#include "controls/recordlistctrl.h"
#include "controls/toolbarex.h"
#include "controls/windowplacement.h"
#include "core/appcontext.h"
#include "core/settings/settings.h"
#include "dbaccess/schema/datarowitem.h"
#include "dbaccess/schema/propertyitem.h"
#include "platform/widgets/boxplacement.h"
#include "platform/registry.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

const QString kViewOptions = QStringLiteral("ViewOptions");

// The navigator tree's pictures of a data source and of a table.
constexpr int kDataSourceImage = 2;
constexpr int kTableImage = 4;

// The dialog template's size in dialog units.
constexpr int kTemplateWidth = 186;
constexpr int kTemplateHeight = 94;

// What "LWS" keeps beyond the client width: records 30, the other kinds 11 pixels.
int StoredWidthOffset(int kind)
{
    return KQSingleDiffIsRecord(kind) ? 30 : 11;
}

// The differences dialog's pictures of Save to File and Send Email, for the same commands here.
QIcon DiffToolBarIcon(int id)
{
    const auto& load = KQGetCompareDialogPictures().toolBar;
    if (!load)
        return QIcon();
    KQDiffToolbarInput input;
    const std::vector<KQDiffToolbarButton> buttons = KQDiffToolbarButtons(input);
    int place = 0;
    while (place < static_cast<int>(buttons.size()) && buttons[static_cast<size_t>(place)].id != id)
        ++place;
    QIcon icon;
    for (int state = 0; state < 3; ++state) {
        KQImageList list(QSize(24, 24));
        load(list, state, input.kind);
        if (place >= list.GetImageCount())
            return QIcon();
        icon.addPixmap(list.Icon(place).pixmap(24, 24), state == 0   ? QIcon::Normal
                                                        : state == 1 ? QIcon::Active
                                                                     : QIcon::Disabled);
    }
    return icon;
}

// The names of the compared pair for its reports.
KQDiffReportNames ReportNames(const QString (&captions)[2], const QString (&objects)[2])
{
    KQDiffReportNames names;
    names.leftCaption = captions[0];
    names.rightCaption = captions[1];
    names.leftTable = objects[0];
    names.rightTable = objects[1];
    return names;
}

} // namespace

// ---------------------------------------------------------------------------------- the header

CSinglDiffHeaderCtrl::CSinglDiffHeaderCtrl(CRecordListCtrl* list, CSinglDiffDlg* owner)
    : QHeaderView(Qt::Horizontal, list), m_list(list), m_owner(owner)
{
    setHighlightSections(false);
    setMinimumSectionSize(10);
    setSectionResizeMode(QHeaderView::Interactive);
    KQElideHeaderTexts(this);
    setSectionsClickable(true);
    connect(this, &QHeaderView::sectionResized, this, [this] {
        if (m_owner)
            m_owner->RowSelItemMessageSindle();
    });
    connect(this, &QHeaderView::sectionClicked, this, [this](int section) {
        KQAutoSizeListColumn(m_list, section);
        if (m_owner)
            m_owner->RowSelItemMessageSindle();
    });
}

// ---------------------------------------------------------------------------------- the dialog

CSinglDiffDlg::CSinglDiffDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CSinglDiffDlg"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setMinimumSize(150, 150);
    m_toolBar = new CToolBarEx(this);
    m_toolBar->setObjectName(QStringLiteral("singleDiffToolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(24, 24));
    m_list = new CRecordListCtrl(this);
    m_list->setObjectName(QStringLiteral("detailsList"));
    m_list->setHorizontalHeader(new CSinglDiffHeaderCtrl(m_list, this));
    // Columns wider than the dialog scroll sideways.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->viewport()->installEventFilter(this);
    m_statusBar = new CColorStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("singleDiffStatusBar"));
    m_statusBar->setSizeGripEnabled(false);
    // 19 pixels high along the bottom.
    m_statusBar->setFixedHeight(19);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_statusBar);
    connect(m_list, &CRecordListCtrl::currentRowChanged, this, [this](int, int row) {
        if (row == m_currentRow)
            return;
        m_currentRow = row;
        UpdateCopyButtons();
    });
    m_keyFilter = KQInstallKeyTable(this, [this](QObject* receiver, QKeyEvent* event) {
        return PreTranslateKey(receiver, event);
    });
}

CSinglDiffDlg::~CSinglDiffDlg() = default;

void CSinglDiffDlg::SetCaptions(const QString& left, const QString& right)
{
    m_captions[0] = left;
    m_captions[1] = right;
}

void CSinglDiffDlg::SetObjectNames(const QString& left, const QString& right)
{
    m_objectNames[0] = left;
    m_objectNames[1] = right;
}

void CSinglDiffDlg::SetItems(KQPropertyItem* left, KQPropertyItem* right)
{
    m_items[0] = left;
    m_items[1] = right;
}

int CSinglDiffDlg::exec()
{
    InitDialog();
    return QDialog::exec();
}

void CSinglDiffDlg::showEvent(QShowEvent* event)
{
    InitDialog();
    QDialog::showEvent(event);
    LayOut();
}

void CSinglDiffDlg::InitDialog()
{
    if (m_initialized)
        return;
    m_initialized = true;
    setWindowTitle(KQSingleDiffTitle(m_kind));
    BuildToolBar();
    BuildStatusBar();
    m_list->SetGridLines((KQGetSettingInt(kViewOptions, QStringLiteral("VIEW"), 0, 0) & 0x10) != 0);
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Base, KQGetGridViewOptions().listColour);
    m_list->setPalette(palette);
    FillList();
    if (m_kind == KQ_SINGLE_DIFF_DATA && m_editMode == 1) {
        for (int row = 0; row < m_list->GetRowCount(); ++row) {
            m_valuesAtOpening[0] << m_list->GetItemText(row, 1);
            m_valuesAtOpening[1] << m_list->GetItemText(row, 2);
        }
    }
    // The placement kept from the last close, then the size the rows ask for.
    QByteArray placement;
    if (KQGetRegBinary(QStringLiteral("Application"), QStringLiteral("WPS"), &placement))
        KQRestorePlacement(this, placement);
    SizeToRows();
    UpdateCopyButtons();
}

void CSinglDiffDlg::BuildToolBar()
{
    KQImageList states[3] = {KQImageList(QSize(24, 24)), KQImageList(QSize(24, 24)),
                             KQImageList(QSize(24, 24))};
    if (const auto& load = KQGetCompareDialogPictures().recordDetailsToolBar)
        for (int s = 0; s < 3; ++s)
            load(states[s], s);
    struct Button
    {
        int id;
        const char* text;
    };
    // Toolbar 551: the field copy and its ending, shown for data records only.
    const Button buttons[] = {{KQ_ID_FIELD_COPY_TO_RIGHT, "Copy to Right"},
                              {KQ_ID_FIELD_COPY_TO_LEFT, "Copy to Left"},
                              {KQ_ID_ROLLBACK_AND_EXIT, "Rollback and Exit"},
                              {KQ_ID_COMMIT_AND_EXIT, "Commit and Exit"}};
    int picture = 0;
    for (const Button& b : buttons) {
        QAction* action = m_toolBar->addAction(QString::fromLatin1(b.text));
        action->setToolTip(QString::fromLatin1(b.text));
        action->setData(b.id);
        if (picture < states[0].GetImageCount()) {
            QIcon icon;
            icon.addPixmap(states[0].Icon(picture).pixmap(24, 24), QIcon::Normal);
            icon.addPixmap(states[1].Icon(picture).pixmap(24, 24), QIcon::Active);
            icon.addPixmap(states[2].Icon(picture).pixmap(24, 24), QIcon::Disabled);
            action->setIcon(icon);
        }
        ++picture;
        m_actions.insert(b.id, action);
    }
    // The field copy and its ending for data records only.
    for (QAction* action : m_toolBar->actions())
        action->setVisible(m_kind == KQ_SINGLE_DIFF_DATA);
    // Nothing to end before a value is copied (and nothing can be copied while reading only).
    m_actions.value(KQ_ID_ROLLBACK_AND_EXIT)->setEnabled(false);
    m_actions.value(KQ_ID_COMMIT_AND_EXIT)->setEnabled(false);
    // The report commands for every kind, on the toolbar and in the dialog's own menu (a right
    // click on its toolbar or status bar): the window manager's menu takes no items of ours.
    QAction* separator = m_toolBar->addSeparator();
    separator->setVisible(m_kind == KQ_SINGLE_DIFF_DATA);
    for (const Button& b : {Button{KQ_ID_SINGLE_SAVE_TO_FILE, "Save to File"},
                            Button{KQ_ID_SINGLE_SEND_EMAIL, "Send Email"}}) {
        auto* action = new QAction(QString::fromLatin1(b.text), this);
        action->setData(b.id);
        action->setToolTip(QString::fromLatin1(b.text));
        action->setIcon(DiffToolBarIcon(b.id == KQ_ID_SINGLE_SAVE_TO_FILE ? KQ_ID_SAVE_TO_FILE
                                                                          : KQ_ID_SEND_EMAIL));
        // Save to File always; mail needs a server and a sender.
        action->setEnabled(b.id == KQ_ID_SINGLE_SAVE_TO_FILE || KQMailConfigured());
        addAction(action);
        m_toolBar->addAction(action);
        m_actions.insert(b.id, action);
    }
    setContextMenuPolicy(Qt::ActionsContextMenu);
    m_toolBar->setToolButtonStyle(states[0].GetImageCount() > 0 ? Qt::ToolButtonIconOnly
                                                                : Qt::ToolButtonTextOnly);
    connect(m_actions.value(KQ_ID_FIELD_COPY_TO_RIGHT), &QAction::triggered, this,
            &CSinglDiffDlg::OnCopyToRight);
    connect(m_actions.value(KQ_ID_FIELD_COPY_TO_LEFT), &QAction::triggered, this,
            &CSinglDiffDlg::OnCopyToLeft);
    connect(m_actions.value(KQ_ID_ROLLBACK_AND_EXIT), &QAction::triggered, this,
            &CSinglDiffDlg::OnRollbackAndExit);
    connect(m_actions.value(KQ_ID_COMMIT_AND_EXIT), &QAction::triggered, this,
            &CSinglDiffDlg::OnCommitAndExit);
    connect(m_actions.value(KQ_ID_SINGLE_SAVE_TO_FILE), &QAction::triggered, this,
            &CSinglDiffDlg::OnSaveToFile);
    connect(m_actions.value(KQ_ID_SINGLE_SEND_EMAIL), &QAction::triggered, this,
            &CSinglDiffDlg::OnSendEmail);
}

void CSinglDiffDlg::OnSaveToFile()
{
    KQDiffReportNames names = ReportNames(m_captions, m_objectNames);
    KQDiffReportLists lists;
    lists.single = m_list->GetListModel();
    KQSaveSingleDifToFile(this, lists, &names, KQSingleDiffReportKind(m_kind));
}

void CSinglDiffDlg::OnSendEmail()
{
    const int reportKind = KQSingleDiffReportKind(m_kind);
    if (reportKind < 0)
        return;
    KQDiffReportLists lists;
    lists.single = m_list->GetListModel();
    CSendMailDlg dialog(this);
    dialog.SetReport(lists, ReportNames(m_captions, m_objectNames), reportKind);
    dialog.exec();
}

void CSinglDiffDlg::BuildStatusBar()
{
    const bool record = KQSingleDiffIsRecord(m_kind);
    m_statusBar->SetIndicators(record ? 4 : 3);
    m_statusIcons = std::make_unique<KQImageList>(QSize(16, 16));
    if (const auto& tree = KQGetCompareDialogPictures().tree)
        tree(*m_statusIcons);
    auto icon = [this](int image) {
        return image < m_statusIcons->GetImageCount() ? m_statusIcons->Icon(image) : QIcon();
    };
    if (record) {
        m_paneTexts[0] = m_captions[0];
        m_paneTexts[1] = m_objectNames[0];
        m_paneTexts[2] = m_objectNames[1];
        m_paneTexts[3] = m_captions[1];
        m_statusBar->SetPaneIcon(0, icon(kDataSourceImage));
        m_statusBar->SetPaneIcon(1, icon(kTableImage));
        m_statusBar->SetPaneIcon(2, icon(kTableImage));
        m_statusBar->SetPaneIcon(3, icon(kDataSourceImage));
    } else {
        m_paneTexts[1] = m_objectNames[0];
        m_paneTexts[2] = m_objectNames[1];
        // Pane 0 tells what is compared: a column, a key or an index.
        if (const auto& kindPicture = KQGetCompareDialogPictures().recordDetailsKind)
            m_statusBar->SetPaneIcon(0, kindPicture(m_kind));
        m_statusBar->SetPaneIcon(1, icon(kTableImage));
        m_statusBar->SetPaneIcon(2, icon(kTableImage));
    }
    // The texts at once (shortened once the panes lie under the columns), so the bar has its
    // height before the dialog is sized.
    for (int pane = 0; pane < m_statusBar->GetPaneCount(); ++pane)
        m_statusBar->SetPaneText(pane, m_paneTexts[pane]);
    // 19 pixels, or what the pictures and texts of the panes need where that is more.
    m_statusBar->setFixedHeight(std::max(19, m_statusBar->sizeHint().height()));
}

void CSinglDiffDlg::FillList()
{
    KQItemListModel* model = m_list->GetListModel();
    KQPropertyItem* left = m_items[0];
    if (!left)
        return;
    left->InsertCompareColumns(model, QString(), QString());
    left->FillCompareList(model, m_items[1], m_options);
    left->SetCompareCaptions(model, left, m_items[1]);
}

void CSinglDiffDlg::SizeToRows()
{
    const int rows = KQSingleDiffRowsShown(
        m_kind, m_list->GetRowCount(),
        KQSingleDiffIsRecord(m_kind) ? KQGetSettingInt(kViewOptions, QStringLiteral("LLCS"), 20, 1)
                                     : 0);
    const int listHeight = m_list->horizontalHeader()->sizeHint().height() +
                           rows * m_list->verticalHeader()->defaultSectionSize() +
                           2 * m_list->frameWidth();
    const int height = (m_toolBar->isVisibleTo(this) ? m_toolBar->sizeHint().height() : 0) +
                       listHeight + m_statusBar->sizeHint().height();
    // The width kept at the last close (it holds what the frame took beyond the client area).
    const auto lws =
        static_cast<std::uint32_t>(KQGetSettingInt(kViewOptions, QStringLiteral("LWS"), 0, 0));
    const int stored = KQSingleDiffStoredWidth(m_kind, lws);
    int width = stored - StoredWidthOffset(m_kind);
    if (stored <= 0) {
        // The template's width, or as wide as the columns' captions need where that is more.
        width = KQDialogUnitsToPixels(font(), kTemplateWidth, kTemplateHeight).width();
        int captions = 2 * m_list->frameWidth();
        for (int c = 0; c < m_list->GetColumnCount(); ++c)
            captions += m_list->horizontalHeader()->sectionSizeHint(c);
        // Beside the rows' scroll bar when not every row is shown.
        if (rows < m_list->GetRowCount())
            captions += m_list->verticalScrollBar()->sizeHint().width();
        width = std::max(width, captions);
    }
    // Wide enough for the values whole (the window's purpose), within the screen; a value wider
    // than that is reached with the list's horizontal scroll bar.
    int values = 2 * m_list->frameWidth();
    const QAbstractItemView* view = m_list;
    const std::vector<int> panes = PanesNeed();
    for (int c = 0; c < m_list->GetColumnCount(); ++c)
        values +=
            std::max({m_list->horizontalHeader()->sectionSizeHint(c),
                      std::min(view->sizeHintForColumn(c), ValueRoom()),
                      c < static_cast<int>(panes.size()) ? panes[static_cast<size_t>(c)] : 0});
    if (rows < m_list->GetRowCount())
        values += m_list->verticalScrollBar()->sizeHint().width();
    width = std::max(width, std::min(values, ValueRoom()));
    // Wide enough for the title in its title bar.
    width = std::max(width, std::min(KQTitleBarWidth(this), ValueRoom()));
    resize(std::max(width, minimumWidth()), std::max(height, minimumHeight()));
}

std::vector<int> CSinglDiffDlg::PanesNeed() const
{
    // A pane lies under its column, 6 pixels and its number narrower (AlignStatusPanes); it
    // holds its picture and text within 2-pixel margins.
    std::vector<int> needs;
    const QFontMetrics metrics = m_statusBar->fontMetrics();
    for (int pane = 0; pane < m_statusBar->GetPaneCount(); ++pane) {
        const QString& text = m_paneTexts[pane];
        const int picture = m_statusBar->GetPaneIcon(pane).isNull() ? 0 : 16 + 2;
        needs.push_back(
            text.isEmpty() ? 0 : metrics.horizontalAdvance(text) + picture + 2 * 2 + 6 + pane + 2);
    }
    return needs;
}

int CSinglDiffDlg::ValueRoom() const
{
    const QWidget* over = parentWidget() ? parentWidget()->window() : this;
    const QScreen* screen = over->screen();
    if (!screen)
        return 1024;
    // The window's frame takes a little of the screen's width.
    return std::max(screen->availableGeometry().width() - 16, 150);
}

void CSinglDiffDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (m_initialized)
        LayOut();
}

void CSinglDiffDlg::LayOut()
{
    if (QLayout* box = layout())
        box->activate();
    // Equal widths where the captions and values fit them; a value is counted whole up to the
    // screen's width (the list scrolls sideways beyond the window's).
    KQListReadableColumnWidths(m_list, nullptr, ValueRoom(), PanesNeed());
    AlignStatusPanes();
    SetCurrentRow(m_currentRow);
}

void CSinglDiffDlg::AlignStatusPanes()
{
    const int panes = m_statusBar->GetPaneCount();
    const int characterWidth = m_statusBar->fontMetrics().averageCharWidth();
    for (int pane = 0; pane < panes; ++pane) {
        int width = m_list->columnWidth(pane) - 6 - pane;
        if (pane == 0)
            ++width;
        width = std::max(width, 1);
        m_statusBar->SetPaneWidth(pane, width);
        m_statusBar->SetPaneText(pane, KQCompactPath(m_paneTexts[pane], characterWidth, width));
    }
}

void CSinglDiffDlg::RowSelItemMessageSindle()
{
    AlignStatusPanes();
    SetCurrentRow(m_currentRow);
    m_list->viewport()->update();
}

// --------------------------------------------------------------------------- current row, copy

void CSinglDiffDlg::SetCurrentRow(int row)
{
    const int rows = m_list->GetRowCount();
    if (row >= rows)
        row = rows - 1;
    if (row < 0 && m_currentRow < 0) {
        UpdateCopyButtons();
        return;
    }
    m_currentRow = std::max(row, 0);
    if (rows > 0)
        m_list->SetItemState(m_currentRow, KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED,
                             KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED);
    UpdateCopyButtons();
}

void CSinglDiffDlg::UpdateCopyButtons()
{
    const int row = m_currentRow;
    auto notRead = [&](int side) {
        const auto* item = dynamic_cast<const KQDataRowItem*>(m_items[side]);
        return item && item->IsNotRead(row);
    };
    const bool allowed =
        row >= 0 && row < m_list->GetRowCount() &&
        KQSingleDiffCopyAllowed(m_kind, m_editMode, m_list->GetItemData(row),
                                m_list->GetItemText(row, 0), m_list->GetItemText(row, 3),
                                notRead(0), notRead(1));
    for (int id : {KQ_ID_FIELD_COPY_TO_LEFT, KQ_ID_FIELD_COPY_TO_RIGHT})
        if (QAction* action = m_actions.value(id))
            action->setEnabled(allowed);
}

void CSinglDiffDlg::OnCopyToLeft()
{
    CopyField(0);
}

void CSinglDiffDlg::OnCopyToRight()
{
    CopyField(1);
}

void CSinglDiffDlg::CopyField(int toSide)
{
    const int row = m_currentRow;
    if (row < 0)
        return;
    const auto* source = dynamic_cast<const KQDataRowItem*>(m_items[1 - toSide]);
    auto* target = dynamic_cast<KQDataRowItem*>(m_items[toSide]);
    if (!source || !target)
        return;
    // The value whole, with its NULL and binary kind; the list shows its text.
    const KQValue* value = source->GetCell(row);
    if (!value || !target->SetCell(row, *value))
        return;
    const QString shown = value->displayText();
    m_list->SetItemText(row, toSide == 0 ? 1 : 2,
                        shown.size() >= 512 ? QString::fromLatin1(KQ_TOO_LONG_TEXT) : shown);
    m_list->SetItemData(row, KQ_MARK_IDENTICAL);
    m_actions.value(KQ_ID_ROLLBACK_AND_EXIT)->setEnabled(true);
    m_actions.value(KQ_ID_COMMIT_AND_EXIT)->setEnabled(true);
    ++m_copies[toSide];
    // The column takes the width of the value it now shows.
    LayOut();
    m_list->RedrawItems(row, row);
}

void CSinglDiffDlg::OnRollbackAndExit()
{
    m_copies[0] = m_copies[1] = 0;
    done(0);
}

void CSinglDiffDlg::OnCommitAndExit()
{
    m_committed = true;
    done(0);
}

// ---------------------------------------------------------------------------------- keys, mouse

void CSinglDiffDlg::ToggleMaximized()
{
    KQToggleMaximized(this);
    m_list->viewport()->update();
}

void CSinglDiffDlg::PostClose()
{
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
}

bool CSinglDiffDlg::PreTranslateKey(QObject* receiver, QKeyEvent* event)
{
    QWidget* widget = KQKeyReceiverIn(this, receiver);
    if (!widget)
        return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    if (KQHandleWindowKey(this, event)) {
        m_list->viewport()->update();
        return true;
    }
    // A cell open in the viewer keeps the keys of its text: Left and Right (with Ctrl too) move
    // its cursor and copy no field; Esc closes the viewer, not the window. Up and Down still
    // move the current field.
    if (KQIsTextField(widget)) {
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return false;
        default:
            break;
        }
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    case Qt::Key_Escape:
        PostClose();
        return true;
    case Qt::Key_F4:
        if (alt)
            PostClose();
        return true;
    case Qt::Key_Up:
        if (m_list->GetRowCount() > 0)
            SetCurrentRow(std::max(m_currentRow - 1, 0));
        return true;
    case Qt::Key_Down:
        if (m_list->GetRowCount() > 0)
            SetCurrentRow(std::min(m_currentRow + 1, m_list->GetRowCount() - 1));
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (!ctrl)
            return false;
        const bool left = event->key() == Qt::Key_Left;
        QAction* copy =
            m_actions.value(left ? KQ_ID_FIELD_COPY_TO_LEFT : KQ_ID_FIELD_COPY_TO_RIGHT);
        if (copy && copy->isEnabled())
            CopyField(left ? 0 : 1);
        return true;
    }
    default:
        return false;
    }
}

bool CSinglDiffDlg::eventFilter(QObject* watched, QEvent* event)
{
    // A right click in the list does nothing (the grid would open the cell).
    if (watched == m_list->viewport()) {
        const QEvent::Type type = event->type();
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
            return true;
        if (type == QEvent::ContextMenu)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------- close

int CSinglDiffDlg::LastRowAtBottom() const
{
    // The lowest row the list shows, at its left edge.
    for (int y = m_list->viewport()->height() - 1; y >= 0; --y) {
        const int row = m_list->rowAt(y);
        if (row >= 0)
            return row;
    }
    return -1;
}

void CSinglDiffDlg::StoreSizes()
{
    if (KQSingleDiffIsRecord(m_kind)) {
        const int row = LastRowAtBottom();
        if (row >= 0)
            KQSetSettingInt(kViewOptions, QStringLiteral("LLCS"), row + 1);
    }
    const auto lws =
        static_cast<std::uint32_t>(KQGetSettingInt(kViewOptions, QStringLiteral("LWS"), 0, 0));
    KQSetSettingInt(kViewOptions, QStringLiteral("LWS"),
                    static_cast<int>(KQSingleDiffStoreWidth(m_kind, lws, width())));
    KQSetRegBinary(QStringLiteral("Application"), QStringLiteral("WPS"), KQSavePlacement(this));
}

void CSinglDiffDlg::reject()
{
    if (isVisible())
        StoreSizes();
    QDialog::reject();
}
