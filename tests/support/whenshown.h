#pragma once
// Acts on a modal dialog or a popup menu once it shows. The code under test runs its dialogs
// and popups in event loops of their own (exec), so the test queues its work before and the
// work runs inside that loop. A timer polls every 10 ms and gives up after 30 s.

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kqtest {

namespace detail {

inline void PollFor(const std::function<QWidget*()>& find, std::function<void(QWidget*)> f)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    int rounds = 0;
    QObject::connect(timer, &QTimer::timeout, [timer, find, f, rounds]() mutable {
        QWidget* w = find();
        if (!w && ++rounds < 3000)
            return;
        timer->stop();
        timer->deleteLater();
        if (w)
            f(w);
    });
    timer->start();
}

} // namespace detail

// Runs f on the modal dialog of that class once it is the active modal window.
template <class Dialog> void WhenShown(std::function<void(Dialog*)> f)
{
    detail::PollFor([] { return qobject_cast<Dialog*>(QApplication::activeModalWidget()); },
                    [f](QWidget* w) { f(static_cast<Dialog*>(w)); });
}

// Runs f on the popup menu of that class once it is open.
template <class Menu> void WhenPoppedUp(std::function<void(Menu*)> f)
{
    detail::PollFor([] { return qobject_cast<Menu*>(QApplication::activePopupWidget()); },
                    [f](QWidget* w) { f(static_cast<Menu*>(w)); });
}

} // namespace kqtest
