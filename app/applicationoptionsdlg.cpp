/*
 * Edits a working copy of the application options, m_options, and leaves the caller to read it
 * after OK. The constructor builds the controls and then fills them from the copy. Button masks
 * and line colours are written into the copy as they are clicked or chosen, while the other values
 * stay in their controls until OnOk reads them. The two lists work as master and detail: the
 * current toolbar row decides which buttons are listed and which mask a click changes. Mouse
 * presses on both lists are caught by the event filter and passed to the click methods, which
 * alone change the checks.
 */
#include "app/applicationoptionsdlg.h"

#include "app/data/commandtables.h"
#include "controls/colorref.h"
#include "controls/listwidths.h"
#include "controls/recordlistctrl.h"
#include "core/lists/rowmark.h"
#include "platform/writefailure.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The toolbar list's rows and their toolbars.
struct ToolBarRow
{
    // Plain Latin-1 text, converted when the row is filled.
    const char* text;
    // Index into showToolBar, masks and m_images; it need not equal the row number.
    int toolbar;
};
// The order here is the order on screen. Code that goes from a row to a toolbar must look it up
// here or through ToolBarOfRow, never use the row as an index into the options.
constexpr ToolBarRow kRows[] = {
    {"Navigation", KQ_TOOLBAR_NAVIGATION},
    {"Comparison", KQ_TOOLBAR_COMPARISON},
    {"Scripting", KQ_TOOLBAR_SCRIPT},
    {"Synchronization", KQ_TOOLBAR_SYNC},
};
constexpr int kRowCount = static_cast<int>(std::size(kRows));

// Gives the widget its id in decimal as object name, so 1052 becomes "1052", and returns the same
// pointer so that the call can wrap a new expression.
template <class W> W* Named(W* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

// The button has no parent yet; it gets one when its layout is installed on a widget.
QPushButton* Button(const QString& text, int id)
{
    auto* b = Named(new QPushButton(text), id);
    // No default button: Enter presses only the button that has the focus.
    b->setAutoDefault(false);
    // Together with keyPressEvent this keeps Enter in a text field from closing the dialog.
    b->setDefault(false);
    return b;
}

// The last column takes the width the others leave, less 16 pixels.
void FillLastColumn(CRecordListCtrl* list, int column, int width)
{
    // The column restarts from its given width, so a list that has become narrower can shrink it
    // again. The 16 pixels come off only if the fill changed the width: a column going from 80 to
    // 200 ends at 184, and one that stays at 80 is left alone.
    list->setColumnWidth(column, width);
    KQListFillLastColumn(list, column);
    if (list->columnWidth(column) != width)
        list->setColumnWidth(column, list->columnWidth(column) - 16);
}

// Settings common to both lists: whole rows are selected, one at a time, and texts cannot be
// edited in place.
void SetupList(CRecordListCtrl* list)
{
    list->verticalHeader()->hide();
    list->SetCheckBoxes(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

} // namespace

// The options are copied, but images is kept as a reference, so the caller's array must outlive
// the dialog: FillButtonList reads it at each change of toolbar.
CApplicationOptionsDlg::CApplicationOptionsDlg(
    const KQApplicationOptions& options, const std::array<KQImageList, KQ_TOOLBAR_COUNT>& images,
    QWidget* parent)
    : QDialog(parent), m_options(options), m_images(images)
{
    setObjectName(QStringLiteral("236"));
    setWindowTitle(QStringLiteral("Application Options"));
    BuildControls();
    ShowValues();
    // The template's 325 x 263 dialog units, or what the controls need when that is more.
    const QFontMetrics fm(font());
    // A dialog unit is a quarter of the average character width across and an eighth of the font
    // height down. With a width of 7 and a height of 16 this gives 325 * 7 / 4 = 568 by 263 * 16 /
    // 8 = 526 pixels. expandedTo then takes the larger value in each direction separately.
    const QSize units(325 * fm.averageCharWidth() / 4, 263 * fm.height() / 8);
    resize(units.expandedTo(minimumSizeHint()));
}

// Returns -1 for a row outside the table, which callers take as "no toolbar". This covers the -1
// that m_nCurrentToolBarRow holds before the first fill.
int CApplicationOptionsDlg::ToolBarOfRow(int row)
{
    return row >= 0 && row < kRowCount ? kRows[row].toolbar : -1;
}

// Creates, lays out and connects the controls but puts no option values in them; ShowValues must
// follow. Most controls are made without a parent and get one through the layouts, which hang from
// the dialog.
void CApplicationOptionsDlg::BuildControls()
{
    auto* top = new QVBoxLayout(this);

    // Log file.
    auto* logBox = Named(new QGroupBox(QStringLiteral("Log File")), 1050);
    auto* logLayout = new QGridLayout(logBox);
    m_logFolder = Named(new QLineEdit, 1052);
    m_logBrowse = Button(QStringLiteral("..."), 1054);
    m_logEnabled = Named(new QCheckBox(QStringLiteral("Log file Enabled")), 1056);
    logLayout->addWidget(m_logFolder, 0, 0);
    logLayout->addWidget(m_logBrowse, 0, 1);
    logLayout->addWidget(m_logEnabled, 1, 0, 1, 2);
    top->addWidget(logBox);

    // View options: the toolbars and their buttons, the sides, grid lines, line colours.
    auto* viewBox = new QGroupBox(QStringLiteral("View Options"));
    auto* viewLayout = new QHBoxLayout(viewBox);
    // One group box title serves as the heading of both lists; the 97 spaces push the second word
    // over towards the buttons list.
    auto* barBox = Named(new QGroupBox(QStringLiteral("Toolbar") + QString(97, QLatin1Char(' ')) +
                                       QStringLiteral("Buttons   ")),
                         1263);
    auto* barLayout = new QHBoxLayout(barBox);
    m_toolBarList = Named(new CRecordListCtrl, 1008);
    m_buttonList = Named(new CRecordListCtrl, 1325);
    for (CRecordListCtrl* list : {m_toolBarList, m_buttonList}) {
        SetupList(list);
        // Mouse and resize events reach a list's viewport, while key presses reach the list
        // itself, so eventFilter has to be installed on both.
        list->viewport()->installEventFilter(this);
        list->installEventFilter(this);
        // The stretch factors share the width 2 to 3 in favour of the buttons list.
        barLayout->addWidget(list, list == m_buttonList ? 3 : 2);
    }
    m_toolBarList->InsertColumn(0, QString(), Qt::AlignHCenter, 20);
    m_toolBarList->InsertColumn(1, QString(), Qt::AlignLeft, 80);
    m_buttonList->InsertColumn(0, QStringLiteral("Button"), Qt::AlignHCenter, 45);
    m_toolBarList->horizontalHeader()->hide();
    viewLayout->addWidget(barBox, 1);

    auto* right = new QVBoxLayout;
    m_rightSide = Named(new QCheckBox(QStringLiteral("Right Side Enabled")), 1065);
    m_leftSide = Named(new QCheckBox(QStringLiteral("Left Side Enabled")), 1062);
    m_gridLines = Named(new QCheckBox(QStringLiteral("Grid Lines")), 1063);
    auto* sides = new QHBoxLayout;
    sides->addWidget(m_rightSide);
    sides->addWidget(m_leftSide);
    right->addLayout(sides);
    right->addWidget(m_gridLines);
    auto* colourBox = new QGroupBox(QStringLiteral("Lines Colors"));
    auto* colourLayout = new QGridLayout(colourBox);
    m_firstColour = Named(new QLineEdit(QStringLiteral("      First Lines      ")), 1074);
    m_secondColour = Named(new QLineEdit(QStringLiteral("    Second Lines     ")), 1078);
    m_firstBrowse = Button(QStringLiteral("..."), 1076);
    m_secondBrowse = Button(QStringLiteral("..."), 1080);
    m_linesColor = Named(new QCheckBox(QStringLiteral("Lines Color ")), 1082);
    // These two edits are only colour samples: their background shows the colour, and they take
    // neither typing nor focus.
    for (QLineEdit* edit : {m_firstColour, m_secondColour}) {
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
    }
    colourLayout->addWidget(m_firstColour, 0, 0);
    colourLayout->addWidget(m_firstBrowse, 0, 1);
    colourLayout->addWidget(m_secondColour, 1, 0);
    colourLayout->addWidget(m_secondBrowse, 1, 1);
    colourLayout->addWidget(m_linesColor, 2, 0, 1, 2);
    right->addWidget(colourBox);
    right->addStretch(1);
    viewLayout->addLayout(right);
    top->addWidget(viewBox, 1);

    // Mail.
    auto* mailBox = new QGroupBox(QStringLiteral("E-Mail Cofiguration"));
    auto* mailLayout = new QGridLayout(mailBox);
    m_smtpServer = Named(new QLineEdit, 1102);
    m_localAddress = Named(new QLineEdit, 1103);
    m_smtpPort = Named(new QSpinBox, 1104);
    // Port 0 is left out. The spin box also clamps what setValue gives it, so a stored value
    // outside the range shows as the nearest limit and OK then returns that limit.
    m_smtpPort->setRange(1, 65535);
    m_smtpSecurity = Named(new QComboBox, 1105);
    // The position of an item is the value kept in smtpSecurity, 0 to 2, so a new order here would
    // change the meaning of stored settings.
    m_smtpSecurity->addItems({QStringLiteral("STARTTLS when offered"),
                              QStringLiteral("STARTTLS required"),
                              QStringLiteral("TLS from the start")});
    m_smtpUserName = Named(new QLineEdit, 1106);
    mailLayout->addWidget(m_smtpServer, 0, 0);
    mailLayout->addWidget(m_localAddress, 0, 1);
    mailLayout->addWidget(new QLabel(QStringLiteral("SMTP Server Name")), 1, 0);
    mailLayout->addWidget(new QLabel(QStringLiteral("Local E-Mail Address")), 1, 1);
    auto* more = new QHBoxLayout;
    more->addWidget(new QLabel(QStringLiteral("Port")));
    more->addWidget(m_smtpPort);
    more->addWidget(new QLabel(QStringLiteral("Security")));
    more->addWidget(m_smtpSecurity, 1);
    more->addWidget(new QLabel(QStringLiteral("User Name")));
    more->addWidget(m_smtpUserName, 1);
    mailLayout->addLayout(more, 2, 0, 1, 2);
    top->addWidget(mailBox);

    auto* buttons = new QHBoxLayout;
    m_defaults = Button(QStringLiteral("Defaults"), 3);
    m_ok = Button(QStringLiteral("OK"), 1);
    m_cancel = Button(QStringLiteral("Cancel"), 2);
    buttons->addWidget(m_defaults);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    top->addLayout(buttons);

    // The check boxes are connected through clicked, which setChecked does not emit. ShowValues
    // and OnDefaults therefore have to enable or disable the dependent fields themselves.
    connect(m_logEnabled, &QCheckBox::clicked, this,
            [this] { m_logFolder->setEnabled(m_logEnabled->isChecked()); });
    connect(m_logBrowse, &QPushButton::clicked, this, [this] {
        const QString folder = KQGetExistingDirectory(
            this, QStringLiteral("Choosing Directory for log file"), m_logFolder->text());
        // A cancelled choice gives an empty name and leaves the folder as it was.
        if (!folder.isEmpty())
            m_logFolder->setText(folder);
    });
    // At least one side stays enabled.
    connect(m_leftSide, &QCheckBox::clicked, this, [this] {
        // With only the left side on, switching it off switches the right one on. As setChecked
        // emits no clicked, the two handlers cannot set each other off.
        if (!m_leftSide->isChecked() && !m_rightSide->isChecked())
            m_rightSide->setChecked(true);
    });
    connect(m_rightSide, &QCheckBox::clicked, this, [this] {
        if (!m_rightSide->isChecked() && !m_leftSide->isChecked())
            m_leftSide->setChecked(true);
    });
    connect(m_linesColor, &QCheckBox::clicked, this, [this] {
        m_firstColour->setEnabled(m_linesColor->isChecked());
        m_secondColour->setEnabled(m_linesColor->isChecked());
    });
    connect(m_firstBrowse, &QPushButton::clicked, this, [this] { ChooseColour(true); });
    connect(m_secondBrowse, &QPushButton::clicked, this, [this] { ChooseColour(false); });
    // Only the new row matters here. Selecting a toolbar from code also comes this way, which is
    // why callers check m_nCurrentToolBarRow before filling the list themselves.
    connect(m_toolBarList, &CRecordListCtrl::currentRowChanged, this,
            [this](int, int row) { FillButtonList(row); });
    connect(m_defaults, &QPushButton::clicked, this, &CApplicationOptionsDlg::OnDefaults);
    connect(m_ok, &QPushButton::clicked, this, &CApplicationOptionsDlg::OnOk);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Copies m_options into the controls. The toolbar rows are inserted without clearing the list
// first, so this is meant to run once, after BuildControls.
void CApplicationOptionsDlg::ShowValues()
{
    m_logEnabled->setChecked(m_options.logEnabled);
    m_logFolder->setText(m_options.logFolder);
    m_logFolder->setEnabled(m_options.logEnabled);
    m_leftSide->setChecked(m_options.leftSide);
    m_rightSide->setChecked(m_options.rightSide);
    m_gridLines->setChecked(m_options.gridLines);
    m_linesColor->setChecked(m_options.linesColor);
    m_firstColour->setEnabled(m_options.linesColor);
    m_secondColour->setEnabled(m_options.linesColor);
    ShowColour(m_firstColour, m_options.firstLines);
    ShowColour(m_secondColour, m_options.secondLines);
    m_smtpServer->setText(m_options.smtpServer);
    m_localAddress->setText(m_options.localAddress);
    m_smtpPort->setValue(m_options.smtpPort);
    m_smtpSecurity->setCurrentIndex(m_options.smtpSecurity);
    m_smtpUserName->setText(m_options.smtpUserName);

    for (int r = 0; r < kRowCount; ++r) {
        // The toolbar of a row is kept in kRows: a row mark would colour the row.
        const int row = m_toolBarList->InsertItem(r, QString(), -1, KQ_MARK_LIST_BACKGROUND);
        // Column 0 holds just the check box, so the name goes into column 1.
        m_toolBarList->SetItemText(row, 1, QString::fromLatin1(kRows[r].text));
        m_toolBarList->SetCheck(row, m_options.showToolBar[static_cast<std::size_t>(
                                         kRows[r].toolbar)]);
    }
    // This comes after the checks are set because FillButtonList reads the row's check to decide
    // whether the buttons list is enabled. Selecting normally fills that list through
    // currentRowChanged; the test below fills it directly if the signal did not do so.
    m_toolBarList->selectRow(0);
    if (m_nCurrentToolBarRow != 0)
        FillButtonList(0);
}

// Rebuilds the buttons list for one toolbar and makes that row the current one. A row without a
// toolbar changes nothing: the old buttons and the old current row stay.
void CApplicationOptionsDlg::FillButtonList(int row)
{
    const int toolbar = ToolBarOfRow(row);
    if (toolbar < 0)
        return;
    m_buttonList->DeleteAllRows();
    const KQToolBarDef& def = KQToolBar(toolbar);
    const KQImageList& images = m_images[static_cast<std::size_t>(toolbar)];
    // Pictures and buttons share one numbering: button i is inserted with image index i, so the
    // image list has to follow the order of def.buttons.
    QList<QIcon> icons;
    for (int i = 0; i < images.GetImageCount(); ++i)
        icons << images.Icon(i);
    m_buttonList->SetSmallImages(icons);
    // Bit i of the mask stands for def.buttons[i]. A mask of 5, binary 101, checks the first and
    // third buttons and leaves the others unchecked.
    const int mask = m_options.masks[static_cast<std::size_t>(toolbar)];
    for (int i = 0; i < def.buttons.size(); ++i) {
        const int r = m_buttonList->InsertItem(i, KQToolTipText(def.buttons[i]), i,
                                               KQ_MARK_LIST_BACKGROUND);
        m_buttonList->SetCheck(r, (mask & (1 << i)) != 0);
    }
    // From here on, clicks in the buttons list change this toolbar's mask, so the row must change
    // together with the list's contents.
    m_nCurrentToolBarRow = row;
    // The buttons of a toolbar that is not shown stay visible with their checks, but cannot be
    // changed.
    const bool checked = m_toolBarList->GetCheck(row) != 0;
    m_buttonList->setEnabled(checked);
    PaintButtonList(checked);
}

// Changes the background only; callers set the enabled state separately. The colours come from the
// dialog's own palette, not the list's, whose Base is overwritten here.
void CApplicationOptionsDlg::PaintButtonList(bool checked)
{
    QPalette p = m_buttonList->palette();
    p.setColor(QPalette::Base, palette().color(checked ? QPalette::Window : QPalette::Button));
    m_buttonList->setPalette(p);
    m_buttonList->viewport()->update();
}

// A press on a row that is not current only selects it, even on its check box; it takes a second
// press in column 0 to change the check. With row 0 current, pressing the box of row 2 lists that
// toolbar's buttons, and pressing it again shows or hides the toolbar.
void CApplicationOptionsDlg::OnToolBarListClick(int row, int column)
{
    if (row < 0 || row >= kRowCount)
        return;
    if (row != m_nCurrentToolBarRow) {
        // Another toolbar: selected (which refills the buttons list).
        m_toolBarList->selectRow(row);
        // Fills the list directly if selecting the row did not already do it through
        // currentRowChanged.
        if (m_nCurrentToolBarRow != row)
            FillButtonList(row);
        return;
    }
    // A press on the name of the current row leaves its check alone.
    if (column == 0)
        m_toolBarList->SetCheck(row, m_toolBarList->GetCheck(row) == 0);
    // Read back after the possible toggle, so the buttons list follows the new state at once.
    const bool checked = m_toolBarList->GetCheck(row) != 0;
    m_buttonList->setEnabled(checked);
    PaintButtonList(checked);
    m_toolBarList->viewport()->update();
}

// Toggles one button of the current toolbar. The change goes straight into the mask because the
// list is refilled when another toolbar is chosen; kept only in the list, it would be lost.
void CApplicationOptionsDlg::OnButtonListClick(int row, int column)
{
    const int toolbar = ToolBarOfRow(m_nCurrentToolBarRow);
    if (toolbar < 0 || column != 0 || row < 0 || row >= m_buttonList->GetRowCount())
        return;
    const bool checked = m_buttonList->GetCheck(row) == 0;
    m_buttonList->SetCheck(row, checked);
    int& mask = m_options.masks[static_cast<std::size_t>(toolbar)];
    // The row number is the bit number. From mask 5, checking row 1 gives 5 | 2 = 7, and then
    // unchecking row 0 gives 7 & ~1 = 6.
    mask = checked ? (mask | (1 << row)) : (mask & ~(1 << row));
    m_buttonList->viewport()->update();
}

// Sees the events of both lists before the lists do. Returning true keeps an event from the list,
// so its built-in mouse selection and check handling do not run for the presses caught here.
bool CApplicationOptionsDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The width is refitted and the event then goes on to the list, which still needs it for its
    // own layout.
    if (event->type() == QEvent::Resize) {
        if (m_toolBarList && watched == m_toolBarList->viewport())
            FillLastColumn(m_toolBarList, 1, 80);
        else if (m_buttonList && watched == m_buttonList->viewport())
            FillLastColumn(m_buttonList, 0, 45);
    }
    for (CRecordListCtrl* list : {m_toolBarList, m_buttonList}) {
        if (!list)
            continue;
        // The checks change only through the clicks below: no Space, no double-click toggle.
        if (watched == list && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
            return true;
        if (watched != list->viewport())
            continue;
        // Qt reports the second press of a double click as this event instead of a press, so a
        // fast double click counts as a single one.
        if (event->type() == QEvent::MouseButtonDblClick)
            return true;
        if (event->type() != QEvent::MouseButtonPress)
            continue;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Other buttons are swallowed too, so a right click cannot move the selection past
        // OnToolBarListClick.
        if (mouse->button() != Qt::LeftButton)
            return true;
        // The event comes from the viewport, and rowAt and columnAt expect viewport coordinates,
        // so no mapping is needed. Both give -1 outside the cells, which the click methods reject
        // or ignore.
        const QPoint at = mouse->position().toPoint();
        if (list == m_toolBarList)
            OnToolBarListClick(list->rowAt(at.y()), list->columnAt(at.x()));
        else if (list->isEnabled())
            OnButtonListClick(list->rowAt(at.y()), list->columnAt(at.x()));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The colour is given for the disabled state as well, so the sample still shows it while alternate
// line colours are off.
void CApplicationOptionsDlg::ShowColour(QLineEdit* edit, std::uint32_t colour)
{
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, KQColorFromRef(colour));
    p.setColor(QPalette::Disabled, QPalette::Base, KQColorFromRef(colour));
    edit->setPalette(p);
    edit->update();
}

// Edits the chosen colour in m_options through a reference, so OnOk has nothing to read back for
// it.
void CApplicationOptionsDlg::ChooseColour(bool first)
{
    std::uint32_t& colour = first ? m_options.firstLines : m_options.secondLines;
    const QColor current = KQColorFromRef(colour);
    // Puts the present colour in the first custom slot, where it can be picked again after trying
    // others.
    QColorDialog::setCustomColor(0, current);
    const QColor chosen = QColorDialog::getColor(current, this, QString());
    // Cancelling the colour dialog gives an invalid colour; the option and its sample then stay as
    // they are.
    if (!chosen.isValid())
        return;
    colour = KQColorToRef(chosen);
    ShowColour(first ? m_firstColour : m_secondColour, colour);
}

// Resets the working copy and updates controls from it, then stores defaults at once. Cancel
// afterwards drops the working copy but does not take back what was stored.
void CApplicationOptionsDlg::OnDefaults()
{
    m_options.SetDefaults();
    m_logEnabled->setChecked(false);
    // Set here because setChecked above does not run the clicked handler that normally does it.
    m_logFolder->setEnabled(false);
    m_leftSide->setChecked(true);
    m_rightSide->setChecked(true);
    m_linesColor->setChecked(true);
    m_firstColour->setEnabled(true);
    m_secondColour->setEnabled(true);
    ShowColour(m_firstColour, m_options.firstLines);
    ShowColour(m_secondColour, m_options.secondLines);
    m_smtpServer->setText(m_options.smtpServer);
    m_localAddress->setText(m_options.localAddress);
    m_smtpPort->setValue(m_options.smtpPort);
    m_smtpSecurity->setCurrentIndex(m_options.smtpSecurity);
    m_smtpUserName->setText(m_options.smtpUserName);
    // Declared before the store and alive to the end of the method, so it covers the whole call
    // below.
    KQSettingsFailureToldHere told;   // said here in the dialog's own words
    if (!KQApplicationOptions::StoreDefaults())
        KQMessageBox(this, QStringLiteral("Application Options"),
                     QStringLiteral("The default options could not be saved."),
                     kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONEXCLAMATION);
}

// Gathers what is still held only in the controls; masks and line colours are already in
// m_options. accept() comes last, so Options() is complete by the time the caller sees the dialog
// end.
void CApplicationOptionsDlg::OnOk()
{
    // Rows are translated through kRows, as showToolBar is indexed by toolbar and not by row.
    for (int r = 0; r < kRowCount; ++r)
        m_options.showToolBar[static_cast<std::size_t>(kRows[r].toolbar)] =
            m_toolBarList->GetCheck(r) != 0;
    m_options.logEnabled = m_logEnabled->isChecked();
    m_options.logFolder = m_logFolder->text();
    m_options.leftSide = m_leftSide->isChecked();
    m_options.rightSide = m_rightSide->isChecked();
    m_options.linesColor = m_linesColor->isChecked();
    m_options.gridLines = m_gridLines->isChecked();
    m_options.smtpServer = m_smtpServer->text();
    m_options.localAddress = m_localAddress->text();
    m_options.smtpPort = m_smtpPort->value();
    m_options.smtpSecurity = m_smtpSecurity->currentIndex();
    m_options.smtpUserName = m_smtpUserName->text();
    accept();
}

void CApplicationOptionsDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter presses the focused push button and nothing else; Escape cancels.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // With the focus in a text field, or nowhere, the cast gives null and Enter does nothing.
        // The event is accepted all the same, so it goes no further and QDialog does not act on
        // it.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
            if (button->isEnabled())
                button->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
