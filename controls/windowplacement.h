#pragma once
// A window's stored placement (Qt geometry data), kept on the screen: a placement that is
// larger than the screen's available area, or lies outside it, is brought back onto it when it
// is restored and before it is stored, so that a window grown too wide once does not open too
// wide ever after.

#include "kqcontrols_export.h"

#include <QByteArray>

class QWidget;

// Brings the window (not maximized or full screen) inside the available area of its screen:
// first smaller where it is larger, then moved where it sticks out.
KQCONTROLS_EXPORT void KQClampToScreen(QWidget* window);
// Restores the placement (false and nothing changed for an empty or unreadable one) and clamps
// the window to its screen.
KQCONTROLS_EXPORT bool KQRestorePlacement(QWidget* window, const QByteArray& placement);
// The window's placement for storing, taken after the window is clamped to its screen.
KQCONTROLS_EXPORT QByteArray KQSavePlacement(QWidget* window);
