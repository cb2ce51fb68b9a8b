/*
 * Edits the comparison switches, which are kept as one bit mask per tab, together with the XML
 * report choice and three value texts. The constructor only builds the controls; settings are read
 * and the controls filled on the first show. A single list serves all tabs: its check boxes are
 * filled from the current tab's mask and must be read back before the list is refilled or the
 * dialog is confirmed. The current tab index therefore has to name the mask the rows belong to. OK
 * unpacks the masks into the edited options and stores only the style sheet path.
 */
#include "compare/ui/comparisonoptionsdlg.h"

#include "compare/ui/dialogunits.h"
#include "compare/ui/waitcursor.h"
#include "controls/colortabctrl.h"
#include "controls/recordlistctrl.h"
#include "core/settings/settings.h"
#include "platform/writefailure.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStyleOptionTabWidgetFrame>

#include <algorithm>
#include <array>

namespace {

constexpr std::uint32_t kSelectedTabBlue = 0xFF0000; // RGB(0, 0, 255), red in the low byte
// On "Data Comparison" the list ends 47 pixels of the 8-point template font higher (29 vertical
// dialog units), and the three value groups stand below it.
constexpr int kValueRowPixels = 47;
constexpr int kValueRowUnits = 29;
constexpr int kListMargin = 5;

QString Section()
{
    return QString::fromLatin1(KQ_SETTINGS_COMPARE_SECTION);
}

// A rectangle of the dialog template in dialog units, in pixels of the font.
QRect Units(const QFont& font, int x, int y, int width, int height)
{
    const QSize at = KQDialogUnitsToPixels(font, x, y);
    const QSize size = KQDialogUnitsToPixels(font, width, height);
    return QRect(at.width(), at.height(), size.width(), size.height());
}

// The first entry that begins with the text, without regard to case; none: no selection.
void SelectByPrefix(QComboBox* list, const QString& text)
{
    // List order decides between entries that share a beginning: with "1", "T", ">0", "<>0",
    // "TRUE" the text "T" selects index 1, while "TRUE" selects index 4, because "T" does not
    // begin with "TRUE". An empty text matches the first entry.
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemText(i).startsWith(text, Qt::CaseInsensitive)) {
            list->setCurrentIndex(i);
            return;
        }
    }
    list->setCurrentIndex(-1);
}

// The tabs' display area: the frame a tab widget draws around its pages.
class TabPane : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QStyleOptionTabWidgetFrame frame;
        frame.initFrom(this);
        frame.rect = rect();
        // Tells the style that the tabs stand above the frame.
        frame.shape = QTabBar::RoundedNorth;
        style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
    }
};

} // namespace

CComparisonOptionsDlg::CComparisonOptionsDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Comparison options"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    // Gives the masks usable values until the first show replaces them with the stored ones.
    m_masks = KQDefaultComparisonMasks();
    BuildControls();
}

CComparisonOptionsDlg::~CComparisonOptionsDlg() = default;

void CComparisonOptionsDlg::BuildControls()
{
    const QFont f = font();
    // The size is in dialog units, so it follows the dialog's font. Controls inside a group box
    // are placed relative to that box, not to the dialog.
    const QSize size = KQDialogUnitsToPixels(f, 376, 249);
    setFixedSize(size);

    // The lower part: the XML report, Set Default, OK and Cancel.
    m_xmlGroup = new QGroupBox(QStringLiteral("XML Profile"), this);
    m_xmlGroup->setGeometry(Units(f, 4, 187, 236, 58));
    m_saveToXml = new QCheckBox(QStringLiteral("Save to XML file"), m_xmlGroup);
    m_saveToXml->setObjectName(QStringLiteral("saveToXml"));
    m_saveToXml->setGeometry(Units(f, 8, 10, 120, 12));
    m_xslGroup = new QGroupBox(QStringLiteral("XSL File Path"), m_xmlGroup);
    m_xslGroup->setGeometry(Units(f, 6, 23, 224, 32));
    m_xslEdit = new QLineEdit(m_xslGroup);
    m_xslEdit->setObjectName(QStringLiteral("xslPath"));
    m_xslEdit->setGeometry(Units(f, 6, 12, 188, 14));
    m_browse = new QPushButton(QStringLiteral("..."), m_xslGroup);
    m_browse->setObjectName(QStringLiteral("browseXsl"));
    m_browse->setGeometry(Units(f, 198, 12, 20, 14));
    // Push buttons in a QDialog are auto-default, so Enter would press whichever has the focus.
    // Switching this off here and on the other buttons leaves Enter to OK.
    m_browse->setAutoDefault(false);

    m_defaultGroup = new QGroupBox(this);
    m_defaultGroup->setGeometry(Units(f, 246, 187, 126, 32));
    m_setDefault = new QPushButton(QStringLiteral("Set Default"), m_defaultGroup);
    m_setDefault->setObjectName(QStringLiteral("setDefault"));
    m_setDefault->setGeometry(Units(f, 23, 10, 80, 14));
    m_setDefault->setAutoDefault(false);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setGeometry(Units(f, 246, 231, 60, 14));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setGeometry(Units(f, 312, 231, 60, 14));
    m_cancel->setAutoDefault(false);

    m_tab = new CColorTabCtrl(this);
    m_tab->setObjectName(QStringLiteral("tabs"));
    // The pane below draws the frame, so the tab bar must not draw a base line of its own.
    m_tab->setDrawBase(false);
    m_tab->setExpanding(false);
    m_pane = new TabPane(this);
    // Kept under the tab bar in stacking order, so that the selected tab covers the strip where
    // LayOutTabs lets the two overlap.
    m_pane->lower();

    m_list = new CRecordListCtrl(m_pane);
    m_list->setObjectName(QStringLiteral("properties"));
    // Two filters are needed: key presses arrive at the list itself, mouse presses at its
    // viewport.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);

    const char* groupTitles[3] = {"Consider as TRUE value", "Consider as FALSE value",
                                  "Default for unvisual chars"};
    const char* listNames[3] = {"trueText", "falseText", "unmappableChar"};
    for (int i = 0; i < 3; ++i) {
        m_valueGroups[i] = new QGroupBox(QString::fromLatin1(groupTitles[i]), m_pane);
        m_valueLists[i] = new QComboBox(m_valueGroups[i]);
        m_valueLists[i]->setObjectName(QString::fromLatin1(listNames[i]));
        m_valueLists[i]->setEditable(false);
        // Hidden until FillList shows them for the data tab.
        m_valueGroups[i]->hide();
    }

    // The signal is clicked, not toggled, so setChecked from code does not fire it. Code that sets
    // the box has to call EnableXmlControls itself.
    connect(m_saveToXml, &QCheckBox::clicked, this, &CComparisonOptionsDlg::OnSaveToXmlClicked);
    connect(m_browse, &QPushButton::clicked, this, &CComparisonOptionsDlg::OnBrowseXsl);
    connect(m_setDefault, &QPushButton::clicked, this, &CComparisonOptionsDlg::OnSetDefault);
    connect(m_ok, &QPushButton::clicked, this, &CComparisonOptionsDlg::OnOK);
    connect(m_cancel, &QPushButton::clicked, this, &CComparisonOptionsDlg::reject);
}

void CComparisonOptionsDlg::LayOutTabs()
{
    // 2 pixels inside the left and right edges, 1 below the top, above the Set Default group;
    // the display area under the lowest row of tabs.
    const int top = 1;
    // Three dialog units stay free above the Set Default group.
    const int bottom =
        m_defaultGroup->geometry().top() - KQDialogUnitsToPixels(font(), 0, 3).height();
    const QRect area(2, top, width() - 4, bottom - top);
    const int rowHeight = m_tab->heightForWidth(area.width());
    m_tab->setGeometry(area.x(), area.y(), area.width(), rowHeight);
    // The pane moves up by the overlap and grows by as much, so its lower edge stays put. With 40
    // pixels of tabs and an overlap of 2, it starts 38 pixels below the area's top and still ends
    // at the area's bottom.
    const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, m_tab);
    m_pane->setGeometry(area.x(), area.y() + rowHeight - overlap, area.width(),
                        area.height() - rowHeight + overlap);
}

void CComparisonOptionsDlg::showEvent(QShowEvent* event)
{
    // A dialog gets a show event each time it is shown. Without the flag a second show would
    // insert the tabs and the column again and connect the tab signal twice. Filling comes before
    // the base call, so the controls are ready when the window appears.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CComparisonOptionsDlg::OnInitDialog()
{
    const auto tabs = KQComparisonMaskTabs();
    // The eight masks, their defaults written back when missing.
    for (int t = 0; t < KQ_MASK_COUNT; ++t)
        m_masks[t] = static_cast<std::uint32_t>(
            KQGetSettingInt(Section(), QString::fromLatin1(tabs[t].settingKey),
                            static_cast<int>(tabs[t].defaultMask), 1));

    m_tab->SetSelectedTextColor(kSelectedTabBlue);
    for (int t = 0; t < KQ_MASK_COUNT; ++t)
        m_tab->InsertItem(t, QString::fromLatin1(tabs[t].caption));
    m_tab->setCurrentIndex(0);
    m_nCurrentTab = 0;
    // Connected only after the tabs are in place. Inserting the first tab already changes the
    // current index, and OnTabChanged would then read the still empty list into the first mask.
    connect(m_tab, &QTabBar::currentChanged, this, &CComparisonOptionsDlg::OnTabChanged);

    // The list is placed inside the pane, so the pane needs its geometry first.
    LayOutTabs();
    LayOutForTab(0);
    m_list->SetCheckBoxes(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->InsertColumn(0, QStringLiteral("Comparison Properties"), Qt::AlignHCenter);
    FillList(0);
    WidenColumn();

    // A copy is edited, so the caller's record stays untouched whatever the user does.
    if (m_pOptions)
        m_options = *m_pOptions;
    m_saveToXml->setChecked(m_options.nSaveReportToXml != 0);
    EnableXmlControls(m_saveToXml->isChecked());

    m_valueLists[0]->addItems({QStringLiteral("1"), QStringLiteral("T"), QStringLiteral(">0"),
                               QStringLiteral("<>0"), QStringLiteral("TRUE"), QStringLiteral("Y"),
                               QStringLiteral("YES")});
    m_valueLists[1]->addItems({QStringLiteral("0"), QStringLiteral("F"), QStringLiteral("<0"),
                               QStringLiteral("FALSE"), QStringLiteral("N"), QStringLiteral("NO")});
    m_valueLists[2]->addItems(
        {QStringLiteral("~"), QStringLiteral("|"), QStringLiteral("?"), QStringLiteral("^")});

    const char* keys[3] = {KQ_SETTING_TRUE_TEXT, KQ_SETTING_FALSE_TEXT, KQ_SETTING_UNMAPPABLE_CHAR};
    const char* defaults[3] = {"1", "0", "?"};
    for (int i = 0; i < 3; ++i) {
        // The text is kept besides the selection, because a stored text such as "ON" matches no
        // entry and leaves the box without a choice; OnOK then returns the kept text.
        m_storedTexts[i] = KQGetSettingString(Section(), QString::fromLatin1(keys[i]),
                                              QString::fromLatin1(defaults[i]), 1);
        SelectByPrefix(m_valueLists[i], m_storedTexts[i]);
    }
}

// ----------------------------------------------------------------------------------- the tabs

void CComparisonOptionsDlg::OnTabChanged(int tab)
{
    // What the list showed belongs to the tab left.
    ReadListIntoMask(m_nCurrentTab);
    // The tab bar reports -1 when it has no current tab; the list and the current index then stay
    // as they are.
    if (tab < 0 || tab >= KQ_MASK_COUNT)
        return;
    LayOutForTab(tab);
    FillList(tab);
    WidenColumn();
    // Set last, because until the old rows are read the index must still name the tab being left.
    m_nCurrentTab = tab;
}

void CComparisonOptionsDlg::LayOutForTab(int tab)
{
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, m_pane);
    // The style's frame width is taken off, so that the list does not cover the border the pane
    // paints.
    const QRect display = m_pane->rect().adjusted(frame, frame, -frame, -frame);
    QRect list = display.adjusted(kListMargin, kListMargin, -kListMargin, -kListMargin);
    const bool dataTab = tab == KQ_MASK_DATA;
    if (dataTab)
        list.setBottom(list.bottom() - ValueRowHeight());
    m_list->setGeometry(list);
    if (!dataTab)
        return;
    // The three value groups in a row under the list.
    const int top = list.bottom() + 1 + kListMargin;
    // QRect::bottom() is the last pixel inside, hence the added ones here and above. A value row
    // of 47 pixels gives groups 42 pixels high, the rest being the 5 pixel gap under the list.
    const int height = display.bottom() - kListMargin - top + 1;
    // Three groups with two gaps: a list 400 pixels wide gives (400 - 10) / 3 = 130, with the
    // groups at offsets 0, 135 and 270, ending level with the list.
    const int width = (list.width() - 2 * kListMargin) / 3;
    for (int i = 0; i < 3; ++i) {
        const QRect group(list.left() + i * (width + kListMargin), top, width, height);
        m_valueGroups[i]->setGeometry(group);
        const int boxHeight = m_valueLists[i]->sizeHint().height();
        // Measured from the group's bottom, which leaves the title its room: in a group 42 pixels
        // high a box of 22 starts at 42 - 22 - 5 = 15. Each side keeps 7 pixels free.
        m_valueLists[i]->setGeometry(kListMargin + 2, height - boxHeight - kListMargin,
                                     width - 2 * (kListMargin + 2), boxHeight);
    }
}

int CComparisonOptionsDlg::ValueRowHeight() const
{
    // A larger font raises the row through the dialog units; a smaller one cannot push it below 47
    // pixels.
    return std::max(kValueRowPixels, KQDialogUnitsToPixels(font(), 0, kValueRowUnits).height());
}

void CComparisonOptionsDlg::FillList(int tab)
{
    // The check marks shown so far are dropped here, so a caller that wants to keep them must call
    // ReadListIntoMask first.
    m_list->DeleteAllRows();
    const auto labels = KQComparisonMaskTabs()[tab].labels;
    for (int r = 0; r < static_cast<int>(labels.size()); ++r) {
        m_list->InsertItem(r, QString::fromLatin1(labels[r]));
        // Row and bit number need not agree; the mapping comes from KQComparisonMaskRowBit.
        m_list->SetCheck(r, (m_masks[tab] & KQComparisonMaskRowBit(tab, r)) != 0);
    }
    // Only shows or hides the groups; LayOutForTab must have placed them before.
    for (QGroupBox* group : m_valueGroups)
        group->setVisible(tab == KQ_MASK_DATA);
}

void CComparisonOptionsDlg::WidenColumn()
{
    // Runs after the list is filled, since a vertical scroll bar makes the viewport narrower.
    m_list->SetColumnWidth(0, m_list->viewport()->width());
    m_list->viewport()->update();
}

void CComparisonOptionsDlg::ReadListIntoMask(int tab)
{
    // A mask has 32 bits, so 32 entries are enough; rows beyond that would be ignored.
    std::array<bool, 32> checked{};
    const int rows = std::min(m_list->GetRowCount(), static_cast<int>(checked.size()));
    for (int r = 0; r < rows; ++r)
        checked[r] = m_list->GetCheck(r) != 0;
    KQReadComparisonMaskRows(tab, std::span<const bool>(checked.data(), rows), &m_masks);
}

// ------------------------------------------------------------------------------ check boxes

QRect CComparisonOptionsDlg::CheckBoxRect(int row) const
{
    // Where the grid draws the box: at the left of the first cell, as high as the font.
    const QModelIndex index = m_list->model()->index(row, 0);
    const QRect cell = m_list->visualRect(index);
    // A missing row or one without a visible area gives an empty rectangle, which a click cannot
    // hit.
    if (!index.isValid() || cell.isEmpty())
        return QRect();
    const int size = m_list->fontMetrics().height();
    return QRect(cell.left() + 2, cell.top() + (cell.height() - size) / 2, size, size);
}

void CComparisonOptionsDlg::ToggleRow(int row)
{
    // The view reports row -1 when no row is current or under the mouse, so Space then does
    // nothing.
    if (row < 0 || row >= m_list->GetRowCount())
        return;
    m_list->SetCheck(row, m_list->GetCheck(row) == 0);
}

bool CComparisonOptionsDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Qt delivers the second press of a quick pair as a double click instead of a press. Without
    // that type, two fast clicks would toggle the box only once.
    if (watched == m_list->viewport() && (event->type() == QEvent::MouseButtonPress ||
                                          event->type() == QEvent::MouseButtonDblClick)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const QPoint at = mouse->position().toPoint();
            const int row = m_list->indexAt(at).row();
            // The box is widened by one pixel on each side as the target. The event is not
            // consumed, so the list still selects the row.
            if (row >= 0 && CheckBoxRect(row).adjusted(-1, -1, 1, 1).contains(at))
                ToggleRow(row);
        }
    } else if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only plain Space toggles and is consumed; with Shift or Ctrl it goes on to the list's
        // own key handling.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            ToggleRow(m_list->currentIndex().row());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ------------------------------------------------------------------------- XML report, buttons

void CComparisonOptionsDlg::EnableXmlControls(bool enable)
{
    m_xslGroup->setEnabled(enable);
    m_xslEdit->setEnabled(enable);
    m_browse->setEnabled(enable);
    // The stored path is read again on each enabling, so a path typed but not yet confirmed with
    // OK does not come back after the box is unchecked and checked. Disabling empties the field.
    m_xslEdit->setText(enable ? KQGetSettingString(Section(),
                                                   QString::fromLatin1(KQ_SETTING_XSL_FILE_NAME),
                                                   QString(), 0)
                              : QString());
}

void CComparisonOptionsDlg::OnSaveToXmlClicked()
{
    EnableXmlControls(m_saveToXml->isChecked());
}

void CComparisonOptionsDlg::OnBrowseXsl()
{
    const QString path = KQGetOpenFileName(this, QString(), QString(),
                                           QStringLiteral("XSL Files (*.xsl);;All Files (*)"));
    // A cancelled dialog returns an empty path and leaves the field as it was.
    if (!path.isEmpty())
        m_xslEdit->setText(path);
}

void CComparisonOptionsDlg::OnSetDefault()
{
    // All tabs are reset, not just the one shown. Nothing is stored here, and Cancel still
    // discards the reset.
    m_masks = KQDefaultComparisonMasks();
    m_saveToXml->setChecked(false);
    EnableXmlControls(false);
    SelectByPrefix(m_valueLists[0], QStringLiteral("1"));
    SelectByPrefix(m_valueLists[1], QStringLiteral("0"));
    SelectByPrefix(m_valueLists[2], QStringLiteral("?"));
    // The visible rows must follow the new mask; otherwise the next ReadListIntoMask would put the
    // old check marks back.
    FillList(m_nCurrentTab);
}

void CComparisonOptionsDlg::OnOK()
{
    KQWaitCursor wait;
    // The shown tab's changes exist only in the list until now, so they have to be read before the
    // masks are unpacked.
    ReadListIntoMask(m_nCurrentTab);
    KQUnpackComparisonMasks(m_masks, &m_options);
    m_options.nSaveReportToXml = m_saveToXml->isChecked() ? 1 : 0;
    // A stored text the list does not offer shows no choice; it stays as it is.
    const auto chosen = [this](int i) {
        return m_valueLists[i]->currentIndex() >= 0 ? m_valueLists[i]->currentText()
                                                    : m_storedTexts[i];
    };
    m_options.szTrueText = chosen(0);
    m_options.szFalseText = chosen(1);
    const QString unmappable = chosen(2);
    // Only the first character counts; the test keeps at(0) from being called on an empty text.
    m_options.chUnmappable = unmappable.isEmpty() ? QLatin1Char('?') : unmappable.at(0);
    KQSettingsFailureToldHere told;   // said here in the dialog's own words
    // The path is stored only while the box is checked. Unchecked, the field is empty, and storing
    // it would wipe the path kept for later.
    if (m_saveToXml->isChecked()
        && !KQSetSettingString(Section(), QString::fromLatin1(KQ_SETTING_XSL_FILE_NAME),
                               m_xslEdit->text())) {
        KQMessageBox(this, QStringLiteral("Comparison Options"),
                     QStringLiteral("The comparison options could not be saved."),
                     kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONEXCLAMATION);
        // The dialog stays open after a failed save, so the user can try again or cancel.
        return;
    }
    done(kq::IDOK);
}

void CComparisonOptionsDlg::reject()
{
    // QDialog sends Escape and the close box through reject() as well, and its own version would
    // return 0. Overriding it gives all three ways out the same IDCANCEL.
    done(kq::IDCANCEL);
}
