#pragma once
// The wait cursor of a main-window command.

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

// The wait cursor of a command, from its making to its end or until the command opens a modal
// window (the differences dialog, a progress dialog, a message box): the window shows its own
// cursors from then on.
class CommandWaitCursor : public QObject
{
public:
    CommandWaitCursor()
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        qApp->installEventFilter(this);
    }
    ~CommandWaitCursor() override
    {
        qApp->removeEventFilter(this);
        Lift();
    }
    CommandWaitCursor(const CommandWaitCursor&) = delete;
    CommandWaitCursor& operator=(const CommandWaitCursor&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_shown && event->type() == QEvent::Show && watched->isWidgetType()) {
            const auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow() && w->isModal())
                Lift();
        }
        return false;
    }

    // Lifts the cursor now (before a message box that may not be a window of its own).
    void Lift()
    {
        if (!m_shown)
            return;
        m_shown = false;
        QApplication::restoreOverrideCursor();
    }

private:
    bool m_shown = true;
};
