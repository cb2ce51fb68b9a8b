/*
 * Connects command ids with the actions that send them and the handler that runs them. Choosing a
 * menu item or button leads to Execute, which checks the enabled state and the handler, runs it
 * and then emits commandExecuted. An action is enabled only if its command is both enabled and
 * runnable, so each change to either goes through ShowState.
 */
#include "app/commandregistry.h"

#include <QAction>
#include <QPointer>

KQCommandRegistry::KQCommandRegistry(QObject* parent) : QObject(parent) {}

KQCommandRegistry::~KQCommandRegistry() = default;

void KQCommandRegistry::Add(int id, QAction* action)
{
    // An id enters the order once, however many actions it gets, and stays there after they are
    // destroyed.
    if (!m_actions.contains(id))
        m_order.append(id);
    m_actions[id].append(action);
    action->setEnabled(IsEnabled(id) && CanRun(id));
    // An action deleted with its menu or bar leaves the registry.
    connect(action, &QObject::destroyed, this, [this, id, action] {
        // The action is already being destroyed here, so its pointer is only compared, never
        // followed.
        auto it = m_actions.find(id);
        if (it != m_actions.end())
            it->removeAll(action);
    });
}

void KQCommandRegistry::AddMenuItem(int id, QAction* action)
{
    if (!action)
        return;
    Add(id, action);
    connect(action, &QAction::triggered, this, [this, id, action](bool checked) {
        // Qt has flipped the mark before triggered arrives, so setting the opposite restores it.
        if (action->isCheckable())
            action->setChecked(!checked);
        Execute(id);
    });
}

void KQCommandRegistry::AddButton(int id, QAction* action)
{
    if (!action)
        return;
    Add(id, action);
    // setChecked emits no triggered, so updating the other actions cannot run the command again.
    connect(action, &QAction::triggered, this, [this, id, action](bool checked) {
        // The command's other actions follow the button.
        if (action->isCheckable())
            for (QAction* a : m_actions.value(id))
                if (a != action && a->isCheckable())
                    a->setChecked(checked);
        Execute(id);
    });
}

void KQCommandRegistry::AddPassive(int id, QAction* action)
{
    if (!action)
        return;
    m_passive.insert(id);
    Add(id, action);
    ShowState(id);
}

void KQCommandRegistry::SetHandler(int id, Handler handler)
{
    if (handler)
        m_handlers.insert(id, std::move(handler));
    else
        m_handlers.remove(id);
    ShowState(id);
}

bool KQCommandRegistry::HasHandler(int id) const
{
    return m_handlers.contains(id);
}

bool KQCommandRegistry::CanRun(int id) const
{
    return m_handlers.contains(id) || m_passive.contains(id);
}

void KQCommandRegistry::ShowState(int id)
{
    const bool enabled = IsEnabled(id) && CanRun(id);
    for (QAction* a : m_actions.value(id))
        a->setEnabled(enabled);
}

bool KQCommandRegistry::Execute(int id)
{
    if (!IsEnabled(id))
        return false;
    const auto it = m_handlers.constFind(id);
    if (it == m_handlers.constEnd())
        return false;
    // A copy: the handler may replace itself.
    const Handler handler = it.value();
    // The handler may delete this registry; the guard is then null and no signal is sent, but the
    // result is still true.
    QPointer<KQCommandRegistry> guard(this);
    handler();
    if (guard)
        emit commandExecuted(id);
    return true;
}

void KQCommandRegistry::SetEnabled(int id, bool enabled)
{
    // Remembered even without a handler or action, and applied when one is added later.
    m_enabled.insert(id, enabled);
    ShowState(id);
}

bool KQCommandRegistry::IsEnabled(int id) const
{
    return m_enabled.value(id, true);
}

void KQCommandRegistry::SetChecked(int id, bool checked)
{
    for (QAction* a : m_actions.value(id)) {
        a->setCheckable(true);
        a->setChecked(checked);
    }
}

bool KQCommandRegistry::IsChecked(int id) const
{
    const QList<QAction*> actions = m_actions.value(id);
    // The first action speaks for all of them.
    return !actions.isEmpty() && actions.first()->isChecked();
}
