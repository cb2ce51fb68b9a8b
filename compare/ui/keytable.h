#pragma once
// A dialog's key table: every key pressed anywhere in the program is offered to the dialog
// before the widget it is meant for sees it (a dialog's answer of true takes the key). The
// table takes only the keys of the dialog's own window; it ends with its owner.

#include <QObject>

#include <functional>

class QKeyEvent;
class QWidget;

// Installs the table on the application, owned by owner; returns it.
QObject* KQInstallKeyTable(QWidget* owner,
                           std::function<bool(QObject* receiver, QKeyEvent* event)> table);

// The widget the key is meant for when it lies in the window (not in a window opened over it,
// nor in a pop-up): the receiver, or the focused widget when the key passes from it to the
// receiver, one of its parents; null otherwise.
QWidget* KQKeyReceiverIn(const QWidget* window, QObject* receiver);

// Whether the widget edits text (a line, a text box, a spin box, an editable combo box): the
// keys that move its cursor or select its text belong to it, not to the dialog's commands.
bool KQIsTextField(const QWidget* widget);

// Maximized <-> restored.
void KQToggleMaximized(QWidget* window);
// The window keys of the comparison dialogs: F11, and F10 with Ctrl or Alt, toggle the window
// between maximized and restored; Ctrl+F7 starts the window manager's move, Ctrl+F8 its resize
// from the bottom right corner (nothing where the platform refuses). True when the key was one
// of these.
bool KQHandleWindowKey(QWidget* window, const QKeyEvent* event);
