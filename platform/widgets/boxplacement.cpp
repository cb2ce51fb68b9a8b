/*
 * Picks a parent window for a box, centres a box over a window and estimates the width a title
 * needs, working from the live widgets and the application's current windows and font.
 */
#include "platform/widgets/boxplacement.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QWidget* KQBoxParentWindow(QObject* owner)
{
    QWidget* parent = qobject_cast<QWidget*>(owner);
    if (parent)
        parent = parent->window();
    if (!parent || !parent->isVisible())
        parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    return parent;
}

void KQCentreOverWindow(QWidget* box, QWidget* window)
{
    if (!box || !window || !window->isVisible())
        return;
    const QRect frame = window->frameGeometry();
    QRect placed(QPoint(), box->frameGeometry().size());
    placed.moveCenter(frame.center());
    if (const QScreen* screen = window->screen()) {
        const QRect room = screen->availableGeometry();
        // QRect::right() is the last column inside, hence the + 1: in a room from 0 to 1919, a box
        // 400 wide gets a left of at most 1520. The max comes last, so a box wider than the room
        // keeps its left edge in view.
        placed.moveLeft(
            std::max(room.left(), std::min(placed.left(), room.right() - placed.width() + 1)));
        placed.moveTop(
            std::max(room.top(), std::min(placed.top(), room.bottom() - placed.height() + 1)));
    }
    box->move(placed.topLeft());
}

int KQTitleBarWidth(const QWidget* window)
{
    if (!window)
        return 0;
    QFont font = QApplication::font();
    font.setBold(true);
    // The icon, the close, maximise and minimise buttons and their margins.
    constexpr int kBarRoom = 120;
    // "[*]" is Qt's placeholder for the modified mark, so it is taken out of the copied title
    // before measuring.
    return QFontMetrics(font).horizontalAdvance(window->windowTitle().remove(QStringLiteral("[*]"))) +
           kBarRoom;
}
