#pragma once
// The two-colour band fill of painted backgrounds (the start page).

#include "kqcontrols_export.h"

class QColor;
class QPainter;
class QRect;

// Fills the area with a linear gradient from the start colour at its top (left when horizontal)
// to the end colour, reached two pixels before the far edge; the last two pixels, and an area
// of one pixel, show the end colour. An area two pixels deep shows only the start colour.
KQCONTROLS_EXPORT void KQGradientFill(QPainter& painter, const QRect& area, const QColor& start,
                                      const QColor& end, bool horizontal = false);
