#pragma once
// The menu bar's action of a command (the id its action carries as data), searched through every
// menu and sub-menu; null when no menu holds it.

#include <QAction>
#include <QList>
#include <QMenu>
#include <QMenuBar>

#include <functional>

namespace kqtest {

inline QAction* MenuBarAction(QMenuBar* bar, int id)
{
    std::function<QAction*(const QList<QAction*>&)> find = [&](const QList<QAction*>& actions) {
        for (QAction* a : actions) {
            if (a->menu()) {
                if (QAction* found = find(a->menu()->actions()))
                    return found;
            } else if (!a->isSeparator() && a->data().toInt() == id) {
                return a;
            }
        }
        return static_cast<QAction*>(nullptr);
    };
    return find(bar->actions());
}

} // namespace kqtest
