#pragma once
// What the navigator pane's source files share: the names of the view settings it reads and
// the wait cursor (the per-data-source names are in dbaccess/connectionsettingnames.h).

#include "dbaccess/connectionsettingnames.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QSet>
#include <QString>
#include <QWidget>

namespace kqnav {

inline const QString kDataSources = QStringLiteral("Data Sources");
inline const QString kViewSection = QStringLiteral("ViewOptions");
inline const QString kViewKey = QStringLiteral("VIEW");

inline constexpr int kShowHiddenBit = 0x20; // ViewOptions\VIEW: hidden data sources are shown

// The wait cursor for a scope (or until End()).
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { End(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    void End()
    {
        if (m_on)
            QGuiApplication::restoreOverrideCursor();
        m_on = false;
    }

private:
    bool m_on = true;
};

// The wait cursor of a navigator command: on for the whole command, lifted while a modal window
// of the command is open (its dialog or question shows its own cursors) and set again when the
// last one closes.
class CommandWaitCursor : public QObject
{
public:
    CommandWaitCursor()
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        if (qApp)
            qApp->installEventFilter(this);
    }
    ~CommandWaitCursor() override
    {
        if (qApp)
            qApp->removeEventFilter(this);
        if (m_on)
            QGuiApplication::restoreOverrideCursor();
    }
    CommandWaitCursor(const CommandWaitCursor&) = delete;
    CommandWaitCursor& operator=(const CommandWaitCursor&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWidgetType())
            return false;
        const auto* w = static_cast<QWidget*>(watched);
        if (!w->isWindow() || !w->isModal())
            return false;
        if (type == QEvent::Show) {
            m_modal.insert(watched);
            if (m_on) {
                QGuiApplication::restoreOverrideCursor();
                m_on = false;
            }
        } else if (m_modal.remove(watched) && m_modal.isEmpty() && !m_on) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            m_on = true;
        }
        return false;
    }

private:
    QSet<QObject*> m_modal;
    bool m_on = true;
};

} // namespace kqnav
