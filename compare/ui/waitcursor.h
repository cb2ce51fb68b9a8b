#pragma once
// The wait cursor over the whole program for as long as the object lives, and the normal cursor
// for questions and errors shown while a wait cursor is up.

#include "platform/messagebox.h"

#include <QApplication>
#include <QCursor>
#include <QThread>

#include <vector>

class KQWaitCursor
{
public:
    KQWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~KQWaitCursor() { QApplication::restoreOverrideCursor(); }
    KQWaitCursor(const KQWaitCursor&) = delete;
    KQWaitCursor& operator=(const KQWaitCursor&) = delete;
};

// The normal cursor for as long as the object lives: every override cursor (the wait cursors of
// the callers) is taken off, and put back in its order afterwards.
class KQNormalCursor
{
public:
    KQNormalCursor()
    {
        while (const QCursor* cursor = QApplication::overrideCursor()) {
            m_taken.push_back(*cursor);
            QApplication::restoreOverrideCursor();
        }
    }
    ~KQNormalCursor()
    {
        for (auto it = m_taken.rbegin(); it != m_taken.rend(); ++it)
            QApplication::setOverrideCursor(*it);
    }
    KQNormalCursor(const KQNormalCursor&) = delete;
    KQNormalCursor& operator=(const KQNormalCursor&) = delete;

private:
    std::vector<QCursor> m_taken;
};

// While it lives, the message boxes that data code asks on the application's thread under a wait
// cursor (the row change builders' questions) are shown with the normal cursor; the box service
// installed before shows them.
class KQBoxesWithNormalCursor : public KQMessageBoxService
{
public:
    KQBoxesWithNormalCursor() : m_previous(KQSetMessageBoxService(this)) {}
    ~KQBoxesWithNormalCursor() override { KQSetMessageBoxService(m_previous); }
    KQBoxesWithNormalCursor(const KQBoxesWithNormalCursor&) = delete;
    KQBoxesWithNormalCursor& operator=(const KQBoxesWithNormalCursor&) = delete;

    int Show(QObject* owner, const QString& caption, const QString& text, unsigned icon,
             unsigned style) override
    {
        if (!m_previous)
            return KQMessageBoxDefaultButton(style);
        if (QThread::currentThread() != QApplication::instance()->thread())
            return m_previous->Show(owner, caption, text, icon, style);
        KQNormalCursor normal;
        return m_previous->Show(owner, caption, text, icon, style);
    }

private:
    KQMessageBoxService* m_previous;
};
