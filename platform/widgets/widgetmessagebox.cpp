#include "platform/widgets/widgetmessagebox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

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

} // namespace

int KQWidgetMessageBoxService::Show(QObject* owner, const QString& caption, const QString& text,
                                    unsigned iconResourceId, unsigned style)
{
    QWidget* parent = qobject_cast<QWidget*>(owner);
    KQMessageBoxWidget box(parent);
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
