/*
 * Shows SQL scripts in text editors above a row of buttons and reports the user's decision as the
 * dialog's result. The base class sets the order: a constructor creates the controls, calls
 * FilterKeys and sets the size, then the first show runs Initialise, which takes the caller's
 * public members into the controls, and Layout. Layout computes positions from the client size and
 * font-based units and runs again on each resize. Key presses pass through the virtual KeyFilter
 * before the control sees them, and each override asks the base version first. Executing copies
 * the editor text back into the public members before the dialog ends.
 */
#include "sync/ui/scriptdialogs.h"

#include "controls/engravedmark.h"
#include "controls/sqleditctrl.h"
#include "core/documents/startfolder.h"
#include "core/programinfo.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/widgets/boxplacement.h"
#include "platform/wintypes.h"
#include "sync/scriptfile.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// Room a caption needs besides its text inside a push button.
constexpr int kCaptionPadding = 12;

bool IsEnter(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

// Drops flags such as the keypad one, so that callers can compare with == and still match exactly
// the Shift, Ctrl and Alt combination they mean.
Qt::KeyboardModifiers Mods(const QKeyEvent* e)
{
    return e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

} // namespace

// ------------------------------------------------------------------------------- base

CScriptDialogBase::CScriptDialogBase(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setSizeGripEnabled(false);
}

// QDialog sends both Escape and closing the window here. Its own version would end with 0, which
// is the result of the Close button in CSqlScriptDlg.
void CScriptDialogBase::reject()
{
    done(kq::IDCANCEL);
}

QPushButton* CScriptDialogBase::AddButton(const QString& text, const char* name)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(QLatin1String(name));
    // A push button inside a QDialog is auto-default unless told otherwise, and Enter could then
    // press a button that does not have the focus.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// Covers the dialog and the children that exist at this moment, nested ones included. Constructors
// therefore call it after creating their last control; a widget added later would bypass
// KeyFilter.
void CScriptDialogBase::FilterKeys()
{
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool CScriptDialogBase::eventFilter(QObject* watched, QEvent* event)
{
    // The event type is tested before the casts because the filter sees events of all kinds. A
    // press that neither KeyFilter nor the control accepts travels up to the parent widget and is
    // offered here again with that widget as the target.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        KeyFilter(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool CScriptDialogBase::KeyFilter(QWidget*, QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = Mods(event);
    // close() leads to reject(), so Alt+F4 ends the dialog with IDCANCEL.
    if (event->key() == Qt::Key_F4 && mods == Qt::AltModifier) {
        close();
        return true;
    }
    if (mods == Qt::ControlModifier && (event->key() == Qt::Key_F7 || event->key() == Qt::Key_F8)) {
        // The window system moves or sizes the window; where it refuses nothing happens.
        if (QWindow* window = windowHandle()) {
            if (event->key() == Qt::Key_F7)
                window->startSystemMove();
            else
                window->startSystemResize(Qt::RightEdge | Qt::BottomEdge);
        }
        // The key counts as handled even if there is no native window yet or the move is refused,
        // so it does not reach the editor.
        return true;
    }
    return false;
}

// A disabled button also yields true: the key is used up without a click.
bool CScriptDialogBase::PressButton(QWidget* target)
{
    auto* button = qobject_cast<QPushButton*>(target);
    if (!button)
        return false;
    if (button->isEnabled())
        button->click();
    return true;
}

int CScriptDialogBase::HeightUnit() const
{
    const QFontMetrics metrics(font());
    const int h = metrics.height() + 3 * metrics.leading();
    // A temporary button asks the current style for its height. With a font height of 16 and a
    // leading of 1 the sum is 19, so a style height of 24 would win.
    return std::max(h, QPushButton(QStringLiteral("X")).sizeHint().height());
}

int CScriptDialogBase::WidthUnit(const std::vector<std::pair<QPushButton*, int>>& buttons) const
{
    int unit = HeightUnit();
    for (const auto& [button, factor] : buttons) {
        const int needed =
            button->fontMetrics().horizontalAdvance(button->text()) + kCaptionPadding;
        // Rounded up so the caption still fits after multiplying back: a text of 150 needs 162,
        // and with factor 5 the unit becomes 33 (165 wide), while 32 would give just 160. Factors
        // must not be zero.
        unit = std::max(unit, static_cast<int>(std::ceil(double(needed) / factor)));
    }
    return unit;
}

// A horizontal unit is a quarter of the average character width, a vertical one an eighth of the
// font height. With 6 and 16 pixels, 237 x 126 units give 355 x 252, which a minimum of 380 x 150
// widens to 380 x 252. The minimum must be set before the call to count.
QSize CScriptDialogBase::DialogUnits(int width, int height) const
{
    const QFontMetrics metrics(font());
    const QSize size(width * metrics.averageCharWidth() / 4, height * metrics.height() / 8);
    return size.expandedTo(minimumSize());
}

void CScriptDialogBase::showEvent(QShowEvent* event)
{
    // Runs once, so the caller has until the first show to set the public members, and showing the
    // dialog again keeps what the editors hold.
    if (!m_initialised) {
        m_initialised = true;
        Initialise();
        Layout();
    }
    QDialog::showEvent(event);
}

// Qt can deliver the first resize before the first showEvent, so Layout may rely on what the
// constructor created but not on Initialise.
void CScriptDialogBase::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Layout();
}

int CScriptDialogBase::MarkRoom() const
{
    return KQMarkedBackgroundMarkWidth(font()) + 20;
}

void CScriptDialogBase::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    KQPaintMarkedBackground(painter, rect(), font(), palette());
}

// ---------------------------------------------------------------------------- CSyncScriptDlg

CSyncScriptDlg::CSyncScriptDlg(QWidget* parent)
    : CScriptDialogBase(parent, Qt::Dialog | Qt::CustomizeWindowHint)
{
    m_editor = new CSqlEditCtrl(this);
    m_editor->setObjectName(QStringLiteral("script"));
    m_execute = AddButton(QStringLiteral("Execute synchronization"), "execute");
    m_copy = AddButton(QStringLiteral("Copy to clipboard"), "copy");
    m_cancel = AddButton(QStringLiteral("Cancel"), "cancel");
    connect(m_execute, &QPushButton::clicked, this, &CSyncScriptDlg::Execute);
    connect(m_copy, &QPushButton::clicked, this, &CSyncScriptDlg::CopyToClipboard);
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(kq::IDCANCEL); });
    FilterKeys();
    setMinimumSize(380, 150);
    // 11 is the sum of the factors 5, 4 and 2, and 8 covers the margin and gaps that Layout puts
    // between the buttons. The height of 0 leaves the height to DialogUnits.
    resize(DialogUnits(237, 126).expandedTo(
        QSize(MarkRoom() + 11 * WidthUnit({{m_execute, 5}, {m_copy, 4}, {m_cancel, 2}}) + 8, 0)));
}

void CSyncScriptDlg::Initialise()
{
    // The list takes precedence over m_script and must stay alive until the first show. Statements
    // "A" and "B" become "A;\r\nB;\r\n".
    if (m_statements) {
        QString text;
        for (const QString& statement : *m_statements)
            text += statement + QStringLiteral(";\r\n");
        m_editor->SetColouring(false);
        m_editor->setPlainText(text);
    } else {
        m_editor->setPlainText(m_script);
        m_editor->HighlightAll();
    }
    // A script the user edited can be copied, but not executed from here.
    connect(m_editor, &CSqlEditCtrl::textChangedByUser, this,
            [this] { m_execute->setEnabled(false); });
}

void CSyncScriptDlg::Layout()
{
    const int h = HeightUnit();
    // The factors must match those in the constructor, or the opening width no longer fits the
    // row.
    const int u = WidthUnit({{m_execute, 5}, {m_copy, 4}, {m_cancel, 2}});
    const int w = width();
    // Leaves 3 pixels above and 3 below the buttons.
    const int editorBottom = height() - (h + 6);
    m_editor->setGeometry(1, 1, w - 2, std::max(0, editorBottom - 1));
    const int y = editorBottom + 3;
    // Placed from the right edge leftwards, which keeps the mark at the left free. With a width of
    // 400 and a unit of 33, Execute starts at 234, Copy at 99 and Cancel at 30.
    const int executeX = w - 1 - 5 * u;
    const int copyX = executeX - 3 - 4 * u;
    const int cancelX = copyX - 3 - 2 * u;
    m_execute->setGeometry(executeX, y, 5 * u, h);
    m_copy->setGeometry(copyX, y, 4 * u, h);
    m_cancel->setGeometry(cancelX, y, 2 * u, h);
    update();
}

void CSyncScriptDlg::Execute()
{
    // The button's enabled state doubles as the record that the user has not edited the text, so
    // it is tested here as well.
    if (!m_execute->isEnabled())
        return;
    m_script = m_editor->toPlainText();
    done(kq::IDOK);
}

// Copies the whole text whatever was selected, and leaves all of it selected.
void CSyncScriptDlg::CopyToClipboard()
{
    m_editor->selectAll();
    m_editor->copy();
}

bool CSyncScriptDlg::KeyFilter(QWidget* target, QKeyEvent* event)
{
    if (CScriptDialogBase::KeyFilter(target, event))
        return true;
    // Enter in the editor goes on to the editor. Elsewhere it is used up even if the target is no
    // button, so QDialog does not act on it.
    if (IsEnter(event) && target != m_editor) {
        PressButton(target); // Enter in any other control does nothing
        return true;
    }
    return false;
}

// ------------------------------------------------------------------------ CSyncScriptPairDlg

CSyncScriptPairDlg::CSyncScriptPairDlg(QWidget* parent)
    : CScriptDialogBase(parent, Qt::Dialog | Qt::CustomizeWindowHint)
{
    m_left = new CSqlEditCtrl(this);
    m_left->setObjectName(QStringLiteral("left"));
    m_right = new CSqlEditCtrl(this);
    m_right->setObjectName(QStringLiteral("right"));
    m_execute = AddButton(QStringLiteral("Execute synchronization"), "execute");
    m_cancel = AddButton(QStringLiteral("Cancel"), "cancel");
    // Both texts are read back before the dialog ends, edits included: unlike the single script,
    // an edited pair can still be executed.
    connect(m_execute, &QPushButton::clicked, this, [this] {
        m_leftScript = m_left->toPlainText();
        m_rightScript = m_right->toPlainText();
        done(kq::IDOK);
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(kq::IDCANCEL); });
    FilterKeys();
    setMinimumSize(320, 150);
    resize(DialogUnits(305, 126).expandedTo(
        QSize(MarkRoom() + 9 * WidthUnit({{m_execute, 6}, {m_cancel, 3}}) + 4, 0)));
}

void CSyncScriptPairDlg::Initialise()
{
    m_left->setPlainText(m_leftScript);
    m_left->HighlightAll();
    m_right->setPlainText(m_rightScript);
    m_right->HighlightAll();
}

void CSyncScriptPairDlg::Layout()
{
    const int h = HeightUnit();
    const int u = WidthUnit({{m_execute, 6}, {m_cancel, 3}});
    const int w = width();
    const int editorBottom = height() - (h + 6);
    // One pixel goes to the left margin, one between the editors and one to the right. A width of
    // 400 gives two editors of 198 at 1 and 200; the odd pixel stays at the right.
    const int half = (w - 3) / 2;
    m_left->setGeometry(1, 1, half, std::max(0, editorBottom - 1));
    m_right->setGeometry(2 + half, 1, half, std::max(0, editorBottom - 1));
    const int y = editorBottom + 3;
    // Works out as h + 1: with a height of 200 and h of 24, y is 173 and the buttons are 25 high.
    const int buttonHeight = std::max(0, height() - 2 - y);
    const int executeX = w - 1 - 6 * u;
    m_execute->setGeometry(executeX, y, 6 * u, buttonHeight);
    m_cancel->setGeometry(executeX - 3 - 3 * u, y, 3 * u, buttonHeight);
    update();
}

bool CSyncScriptPairDlg::KeyFilter(QWidget* target, QKeyEvent* event)
{
    if (CScriptDialogBase::KeyFilter(target, event))
        return true;
    if (IsEnter(event) && target != m_left && target != m_right) {
        PressButton(target);
        return true;
    }
    // Leads to Cancel from any control, so that an Enter pressed next cancels and does not run the
    // scripts.
    if (event->key() == Qt::Key_Tab && Mods(event) == Qt::ControlModifier) {
        m_cancel->setFocus(Qt::TabFocusReason);
        return true;
    }
    return false;
}

// ----------------------------------------------------------------------------- CSqlScriptDlg

CSqlScriptDlg::CSqlScriptDlg(QWidget* parent)
    : CScriptDialogBase(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                    Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("SQL Script"));
    m_editor = new CSqlEditCtrl(this);
    m_editor->setObjectName(QStringLiteral("script"));
    m_close = AddButton(QStringLiteral("Close"), "close");
    m_save = AddButton(QStringLiteral("Save to File"), "save");
    connect(m_close, &QPushButton::clicked, this, [this] { done(0); });
    connect(m_save, &QPushButton::clicked, this, &CSqlScriptDlg::SaveToFile);
    FilterKeys();
    setMinimumSize(350, 250);
    resize(DialogUnits(186, 145));
}

void CSqlScriptDlg::Initialise()
{
    m_editor->SetColouring(false);
    m_editor->setPlainText(m_script);
    if (!m_caption.isEmpty())
        setWindowTitle(m_caption);
    // Wide enough for the caption in its title bar (a table's name makes it long), within the
    // screen.
    int wanted = KQTitleBarWidth(this);
    if (const QScreen* shown = screen())
        wanted = std::min(wanted, shown->availableGeometry().width());
    // Widens but never narrows. The resize brings a further Layout through resizeEvent.
    if (width() < wanted)
        resize(wanted, height());
}

void CSqlScriptDlg::Layout()
{
    const QFontMetrics metrics(font());
    // The internal leading: the room above the characters within the font's height.
    const int l = std::max(0, metrics.height() - QFontInfo(font()).pixelSize());
    const int h = HeightUnit();
    const int avg = metrics.averageCharWidth();
    // With an average character width of 7, "Close" at factor 2 gets 2 * (5 * 7 - 1) = 68 pixels,
    // unless its real text plus padding needs more. The name hides QWidget::width, hence
    // this->width() below.
    const auto width = [&](QPushButton* b, int factor) {
        const int part = factor * (static_cast<int>(b->text().size()) * avg - 1);
        return std::max(part, b->fontMetrics().horizontalAdvance(b->text()) + kCaptionPadding);
    };
    const int right = this->width();
    const int bottom = height();
    // Two leadings separate the editor from the buttons and one lies below them.
    const int editorBottom = bottom - 3 * l - h;
    m_editor->setGeometry(l, l, std::max(0, right - 2 * l), std::max(0, editorBottom - l));
    const int y = editorBottom + 2 * l;
    const int closeWidth = width(m_close, 2);
    const int closeX = right - l - closeWidth;
    m_close->setGeometry(closeX, y, closeWidth, h);
    const int saveWidth = width(m_save, 1);
    m_save->setGeometry(closeX - 5 - saveWidth, y, saveWidth, h);
    update();
}

bool CSqlScriptDlg::SaveToFile()
{
    const QString path =
        KQGetSaveFileName(this, QString(), KQSaveStartPath(QStringLiteral("TableStruct.sql")),
                          QStringLiteral("SQL script Files (*.sql);;All Files (*)"));
    if (path.isEmpty())
        return false;
    // Remembered before writing, so the folder is kept even when the write fails.
    KQRememberSaveFolder(path);
    // Takes the editor's current text, not m_script, so the user's edits are saved.
    const QFileDevice::FileError error = KQWriteScriptFile(path, m_editor->toPlainText());
    if (error == QFileDevice::NoError)
        return true;
    KQMessageBox(this, KQGetProductTitleText(),
                 QStringLiteral("File Access Error %1").arg(static_cast<int>(error)),
                 kq::KQ_IDR_MAINFRAME, kq::MB_ICONERROR);
    return false;
}

void CSqlScriptDlg::ToggleMaximized()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

// Enter on a target that is neither a button nor the editor stays unhandled here, unlike in the
// two synchronization dialogs.
bool CSqlScriptDlg::KeyFilter(QWidget* target, QKeyEvent* event)
{
    if (CScriptDialogBase::KeyFilter(target, event))
        return true;
    const Qt::KeyboardModifiers mods = Mods(event);
    const int key = event->key();
    if ((key == Qt::Key_S || key == Qt::Key_F4) && mods == Qt::ControlModifier) {
        SaveToFile();
        return true;
    }
    if ((key == Qt::Key_F11 && mods == Qt::NoModifier) ||
        (key == Qt::Key_F10 && (mods == Qt::ControlModifier || mods == Qt::AltModifier))) {
        ToggleMaximized();
        return true;
    }
    // Enter on a button presses it; in the editor it is a new line.
    if (IsEnter(event) && target != m_editor)
        return PressButton(target);
    return false;
}
