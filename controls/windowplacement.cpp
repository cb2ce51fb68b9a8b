/*
 * Fits a window into the available area of its screen, both when a stored geometry is restored and
 * when one is taken for storing. A window restored while hidden has no frame to measure yet, so a
 * one-time event filter repeats the clamp after the first show.
 */
#include "controls/windowplacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// The screen under the window's centre comes first; window->screen() serves a centre that lies on
// no screen. The result can still be null when there is no primary screen.
QScreen* ScreenOf(const QWidget* window)
{
    if (QScreen* s = QGuiApplication::screenAt(window->geometry().center()))
        return s;
    if (QScreen* s = window->screen())
        return s;
    return QGuiApplication::primaryScreen();
}

} // namespace

void KQClampToScreen(QWidget* window)
{
    if (!window || window->isMaximized() || window->isFullScreen())
        return;
    const QScreen* screen = ScreenOf(window);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    if (area.isEmpty())
        return;
    // The frame the window manager adds (none before the first show).
    const QRect inner = window->geometry();
    const QRect outer = window->isVisible() ? window->frameGeometry() : inner;
    const int frameWidth = std::max(outer.width() - inner.width(), 0);
    const int frameHeight = std::max(outer.height() - inner.height(), 0);
    // The largest inner size that leaves room for the frame: an area 1920 wide and a frame adding
    // 16 give 1904. The floor of 1 keeps the size positive.
    const QSize largest(std::max(area.width() - frameWidth, 1),
                        std::max(area.height() - frameHeight, 1));
    const QSize size(std::min(inner.width(), largest.width()),
                     std::min(inner.height(), largest.height()));
    if (size != inner.size())
        window->resize(size.expandedTo(window->minimumSize()).boundedTo(largest));
    // The outer rectangle inside the area, its top left corner first.
    const QRect now = window->isVisible() ? window->frameGeometry() : window->geometry();
    // QRect::right() is the last column inside, hence the + 1: in an area from 0 to 1919, a window
    // 800 wide at x 1500 moves to 1120.
    int x = std::min(now.x(), area.right() + 1 - now.width());
    int y = std::min(now.y(), area.bottom() + 1 - now.height());
    // Comes after the right and bottom limits so that the top left corner wins: a window 2000 wide
    // would get -80 above and gets 0 here.
    x = std::max(x, area.x());
    y = std::max(y, area.y());
    if (x != now.x() || y != now.y())
        window->move(x, y);
}

namespace {

// Clamps the window once more when it first shows: only then is its frame known.
class ClampWhenShown : public QObject
{
public:
    explicit ClampWhenShown(QWidget* window) : QObject(window), m_window(window)
    {
        setObjectName(QStringLiteral("kqClampWhenShown"));
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            QWidget* window = m_window;
            // The filter runs before the window handles its Show event, so the clamp waits for the
            // event loop. With the window as context, the call is dropped if the window is
            // destroyed first.
            QTimer::singleShot(0, window, [window] { KQClampToScreen(window); });
            window->removeEventFilter(this);
            // The filter is still running its own method here, so it can't be deleted at once.
            deleteLater();
        }
        return false;
    }

private:
    QWidget* m_window;
};

} // namespace

bool KQRestorePlacement(QWidget* window, const QByteArray& placement)
{
    if (!window || placement.isEmpty() || !window->restoreGeometry(placement))
        return false;
    KQClampToScreen(window);
    // The search by object name keeps a second restore before the first show from adding another
    // filter.
    if (!window->isVisible() && !window->findChild<QObject*>(QStringLiteral("kqClampWhenShown"),
                                                             Qt::FindDirectChildrenOnly))
        window->installEventFilter(new ClampWhenShown(window));
    return true;
}

QByteArray KQSavePlacement(QWidget* window)
{
    if (!window)
        return {};
    KQClampToScreen(window);
    return window->saveGeometry();
}
