#pragma once
// The maker's mark "zoTremont®" engraved into a surface: the record grid's watermark and the
// background of the script and error dialogs.

#include "kqcontrols_export.h"

#include <QString>

class QFont;
class QPainter;
class QPalette;
class QRect;

// "zoTremont®".
KQCONTROLS_EXPORT QString KQMakerMarkText();

// Draws the text engraved: first in the palette's light colour, then once more one pixel up and
// to the left in the disabled text colour. rect and flags as for QPainter::drawText; the
// painter's font is used.
KQCONTROLS_EXPORT void KQDrawEngravedText(QPainter& painter, const QRect& rect, int flags,
                                          const QString& text, const QPalette& palette);

// The dialogs' background: the area filled with the palette's button colour and the mark in the
// base font at pixel size 18, extra-light (weight 200), single line, bottom-aligned in the
// rectangle that starts 10 pixels right of the area's left edge, is as wide as the text and ends
// 5 pixels above the area's bottom.
// The width of the mark KQPaintMarkedBackground draws with this base font.
KQCONTROLS_EXPORT int KQMarkedBackgroundMarkWidth(const QFont& base);
KQCONTROLS_EXPORT void KQPaintMarkedBackground(QPainter& painter, const QRect& area,
                                               const QFont& base, const QPalette& palette);
