/*
 * Lets a dialog see key presses before the widgets do, and gives its key table the helpers to
 * decide what to take. An application-wide event filter calls the table; the table can use
 * KQKeyReceiverIn to drop keys of other windows, KQIsTextField to leave editing keys alone and
 * KQHandleWindowKey for the window commands.
 */
#include "compare/ui/keytable.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

namespace {

class KeyTable : public QObject
{
public:
    // The owner becomes the QObject parent, so the filter is deleted with it and Qt then drops it
    // from the application's filters.
    KeyTable(QWidget* owner, std::function<bool(QObject*, QKeyEvent*)> table)
        : QObject(owner), m_table(std::move(table))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The type test comes first, which makes the cast valid. The table must not be empty, as
        // calling an empty std::function throws. One key press can arrive several times, for the
        // native window, the focused widget and then its parents, each time with another receiver.
        return event->type() == QEvent::KeyPress &&
               m_table(watched, static_cast<QKeyEvent*>(event));
    }

private:
    std::function<bool(QObject*, QKeyEvent*)> m_table;
};

} // namespace

QObject* KQInstallKeyTable(QWidget* owner,
                           std::function<bool(QObject* receiver, QKeyEvent* event)> table)
{
    auto* filter = new KeyTable(owner, std::move(table));
    qApp->installEventFilter(filter);
    return filter;
}

QWidget* KQKeyReceiverIn(const QWidget* window, QObject* receiver)
{
    auto* widget = qobject_cast<QWidget*>(receiver);
    // A native window object that receives the key first is no QWidget, so it ends here with null.
    if (!widget || !window || !window->isVisible() || widget->window() != window)
        return nullptr;
    // A key the focused widget left unused passes on to its parents: it is still the focused
    // widget's key (an arrow a text field ignores is not the list's around it).
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus != widget && focus->window() == window && widget->isAncestorOf(focus))
        return focus;
    return widget;
}

bool KQIsTextField(const QWidget* widget)
{
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
        qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    // A combo box that only offers a list is no text field. A null widget fails every cast and
    // gives false.
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo && combo->isEditable();
}

void KQToggleMaximized(QWidget* window)
{
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

bool KQHandleWindowKey(QWidget* window, const QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool alt = event->modifiers() & Qt::AltModifier;
    // Plain F10, F7 and F8 are left to the widgets, while F11 works with any modifiers.
    switch (event->key()) {
    case Qt::Key_F10:
        if (!ctrl && !alt)
            return false;
        KQToggleMaximized(window);
        return true;
    case Qt::Key_F11:
        KQToggleMaximized(window);
        return true;
    case Qt::Key_F7:
    case Qt::Key_F8:
        if (!ctrl)
            return false;
        // There is no native handle until the window has been created; the key still counts as
        // taken then.
        if (QWindow* handle = window->windowHandle()) {
            if (event->key() == Qt::Key_F7)
                handle->startSystemMove();
            else
                handle->startSystemResize(Qt::RightEdge | Qt::BottomEdge);
        }
        return true;
    default:
        return false;
    }
}
