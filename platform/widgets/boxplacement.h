#pragma once
// Where a box (a message box, an error box) stands: over the window it belongs to, centred,
// within that window's screen; and how wide a window must be for its title bar.

#include "kqplatformui_export.h"

class QObject;
class QWidget;

// The window a box belongs to: the owner's window when it shows; without one (data code asks
// without an owner), the window the user works in (the active modal window, else the active
// one); null when there is none.
KQPLATFORMUI_EXPORT QWidget* KQBoxParentWindow(QObject* owner);

// Moves the box (once it has its size) so that its frame is centred over the window's frame,
// kept within the available area of the window's screen. Nothing without a window that shows.
KQPLATFORMUI_EXPORT void KQCentreOverWindow(QWidget* box, QWidget* window);

// The width a window needs to show its title whole in a window manager's title bar: the title in
// the bold form of the application's font, with room for the bar's icon and buttons.
KQPLATFORMUI_EXPORT int KQTitleBarWidth(const QWidget* window);
