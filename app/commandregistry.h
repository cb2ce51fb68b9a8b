#pragma once
// The main window's commands: command id -> every QAction that sends it (menu item, toolbar
// button, drop-down item) and the one handler that runs it. Enabled and checked states are set
// per command id and apply to all of its actions.
//
// Check marks: a menu item never changes its own check mark. When a checkable menu item is
// chosen, its mark is put back before the handler runs, so the handler sees the state before
// the choice and sets the marks itself (SetChecked), as every menu command of this window
// does. A toolbar check box (5001, 5002, 32916) flips itself as it is clicked: its handler
// reads the new state.

#include "kqapp_export.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <functional>

class QAction;

class KQAPP_EXPORT KQCommandRegistry : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void()>;

    explicit KQCommandRegistry(QObject* parent = nullptr);
    ~KQCommandRegistry() override;

    // An action of a menu: choosing it runs the command.
    void AddMenuItem(int id, QAction* action);
    // A toolbar button: clicking it runs the command; a checkable one flips itself first.
    void AddButton(int id, QAction* action);
    // An action that does its own work (the navigation toolbar's show/hide toggle): the
    // command's enabled state applies to it, nothing is run when it is chosen.
    void AddPassive(int id, QAction* action);

    // The command's handler (replaces the one before; an empty function removes it). Its
    // actions follow: enabled only while the command has a handler (or works by itself).
    void SetHandler(int id, Handler handler);
    bool HasHandler(int id) const;
    // Whether choosing the command does something: it has a handler, or a passive action.
    bool CanRun(int id) const;
    // Runs the command as if it were chosen: nothing when it is disabled or has no handler.
    // Returns whether the handler ran. Commands without an action (the migration commands,
    // 5003, the tip of the day) are run this way.
    bool Execute(int id);

    // The command's state; its actions show it when the command can run.
    void SetEnabled(int id, bool enabled);
    // The state last set (enabled until set otherwise).
    bool IsEnabled(int id) const;
    // Sets the check mark of every checkable action of the command (a plain action is made
    // checkable first).
    void SetChecked(int id, bool checked);
    // The first action's check mark; false without an action.
    bool IsChecked(int id) const;

    QList<QAction*> Actions(int id) const { return m_actions.value(id); }
    // Every id with an action, in the order they were added.
    QList<int> Ids() const { return m_order; }

signals:
    // A command ran (after its handler).
    void commandExecuted(int id);

private:
    void Add(int id, QAction* action);
    // Every action of the command enabled by its state and whether it can run.
    void ShowState(int id);

    QHash<int, QList<QAction*>> m_actions;
    QHash<int, Handler> m_handlers;
    QHash<int, bool> m_enabled;
    QSet<int> m_passive;
    QList<int> m_order;
};
