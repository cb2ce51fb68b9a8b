#pragma once
// Where a box (a message box, an error box) stands: over the window it belongs to, centred,
// within that window's screen.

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
