#include "platform/widgets/widgetmessagebox.h"

#include "platform/widgets/boxplacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>

namespace {

QMessageBox::StandardButton standardButton(int id)
{
    switch (id) {
    case kq::IDOK: return QMessageBox::Ok;
    case kq::IDCANCEL: return QMessageBox::Cancel;
    case kq::IDABORT: return QMessageBox::Abort;
    case kq::IDRETRY: return QMessageBox::Retry;
    case kq::IDIGNORE: return QMessageBox::Ignore;
    case kq::IDYES: return QMessageBox::Yes;
    case kq::IDNO: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

QMessageBox::Icon standardIcon(unsigned style)
{
    switch (style & kq::MB_ICONMASK) {
    case kq::MB_ICONHAND: return QMessageBox::Critical;
    case kq::MB_ICONQUESTION: return QMessageBox::Question;
    case kq::MB_ICONEXCLAMATION: return QMessageBox::Warning;
    default: return QMessageBox::Information;
    }
}

// QMessageBox picks an escape button of its own when none is set (No on Yes/No, Abort on
// Abort/Retry/Ignore). A box without a way out keeps Escape and the close button from
// answering anything: only its buttons end it.
class KQMessageBoxWidget : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;
    bool hasWayOut = false;

protected:
    void showEvent(QShowEvent* e) override
    {
        QMessageBox::showEvent(e);
        // Once the box has its size (QMessageBox sets it as it shows): centred over the window
        // it belongs to, within that window's screen.
        KQCentreOverWindow(this, parentWidget() ? parentWidget()->window() : nullptr);
    }

    void keyPressEvent(QKeyEvent* e) override
    {
        if (!hasWayOut && e->matches(QKeySequence::Cancel)) {
            e->accept();
            return;
        }
        QMessageBox::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override
    {
        if (!hasWayOut) {
            e->ignore();
            return;
        }
        QMessageBox::closeEvent(e);
    }
};

// A text with a run no line can break at (a command, a path without spaces) wider than the box
// may grow: QMessageBox would cut it at its edge. Such a text is shown in a read-only text box in
// the label's place instead, wrapped anywhere within the box and scrolled beyond a third of the
// screen's height, to be read and selected whole.
void ShowUnbreakableTextWhole(QMessageBox& box, const QString& text)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!label || !grid || grid->indexOf(label) < 0)
        return;
    const QWidget* over = box.parentWidget();
    const QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
    const QRect screenRoom = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // As wide as QMessageBox lets its text grow, less the icon beside it and the margins.
    const int widest =
        screenRoom.width() <= 1024 ? screenRoom.width() : std::min(screenRoom.width() - 480, 1000);
    const int room = std::max(widest - 120, 200);
    const QFontMetrics metrics(label->font());
    int longest = 0;
    for (const QString& word :
         text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        longest = std::max(longest, metrics.horizontalAdvance(word));
    if (longest <= room)
        return;
    int row = 0;
    int column = 0;
    int rows = 1;
    int columns = 1;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
    const QString plain = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    auto* whole = new QPlainTextEdit(&box);
    whole->setObjectName(QStringLiteral("wholeText"));
    whole->setReadOnly(true);
    whole->setPlainText(plain);
    whole->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    whole->setFrameShape(QFrame::NoFrame);
    whole->setFont(label->font());
    QPalette palette = whole->palette();
    palette.setColor(QPalette::Base, box.palette().color(QPalette::Window));
    whole->setPalette(palette);
    // As tall as the text wrapped at that width, up to a third of the screen.
    const int margin = static_cast<int>(whole->document()->documentMargin());
    QTextDocument measure;
    measure.setDefaultFont(label->font());
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    measure.setDefaultTextOption(wrap);
    measure.setDocumentMargin(margin);
    measure.setPlainText(plain);
    measure.setTextWidth(room - 2 * whole->frameWidth());
    const int height = static_cast<int>(measure.size().height()) + 2 * whole->frameWidth() +
                       metrics.lineSpacing() / 2;
    whole->setMinimumSize(room, std::min(height, screenRoom.height() / 3));
    label->hide();
    grid->addWidget(whole, row, column, rows, columns);
}

} // namespace

int KQWidgetMessageBoxService::Show(QObject* owner, const QString& caption, const QString& text,
                                    unsigned iconResourceId, unsigned style)
{
    // The box belongs to the owner's window; without one that shows (data code asks without
    // an owner), to the window the user works in.
    KQMessageBoxWidget box(KQBoxParentWindow(owner));
    box.setWindowTitle(caption);
    box.setText(text);
    // The program's own icon stands in every box; before the program has one, the standard
    // icon of the style.
    const QIcon appIcon = QApplication::windowIcon();
    if (iconResourceId == kq::KQ_IDR_MAINFRAME && !appIcon.isNull())
        box.setIconPixmap(appIcon.pixmap(32, 32));
    else
        box.setIcon(standardIcon(style));

    const int count = KQMessageBoxButtonCount(style);
    const int defaultId = KQMessageBoxDefaultButton(style);
    QAbstractButton* escapeButton = nullptr;
    int escapeId = defaultId;
    for (int i = 0; i < count; ++i) {
        const int id = KQMessageBoxButtonAt(style, i);
        QPushButton* b = box.addButton(standardButton(id));
        if (id == defaultId)
            box.setDefaultButton(b);
        if (id == kq::IDCANCEL || (id == kq::IDOK && count == 1)) {
            escapeButton = b;
            escapeId = id;
        }
    }
    if (escapeButton)
        box.setEscapeButton(escapeButton);
    box.hasWayOut = escapeButton != nullptr;
    // Once the box's layout is final (setting its icon lays it out anew).
    ShowUnbreakableTextWhole(box, text);

    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (!clicked) // closed without a button
        return escapeId;
    const QMessageBox::StandardButton sb = box.standardButton(clicked);
    for (int i = 0; i < count; ++i) {
        const int id = KQMessageBoxButtonAt(style, i);
        if (standardButton(id) == sb)
            return id;
    }
    return defaultId;
}

void KQInstallWidgetMessageBox()
{
    static KQWidgetMessageBoxService service;
    KQSetMessageBoxService(&service);
}
