#pragma once
// The pictures of the tools library that no icon theme has: the database objects of the
// navigator (workspace, data sources, schemas, groups, tables, views, fields, keys, indexes,
// stored procedures, virtual tables), the comparison, script, migration and synchronization
// pictures, with small badges over them. Drawn with QPainter in a 16 x 16 grid scaled to the
// size asked for, so every size is sharp.

#include "kqtoolsui_export.h"
#include "tools/data/picturesources.h"

#include <QPixmap>

class QPainter;
class QRectF;

class KQTOOLSUI_EXPORT KQIconPainter
{
public:
    // Draws the glyph into the rectangle (a square; the drawing keeps to it).
    static void PaintGlyph(QPainter& painter, const QRectF& rect, KQGlyph glyph);
    // Draws the badge into the bottom right quarter of the rectangle.
    static void PaintBadge(QPainter& painter, const QRectF& rect, KQBadge badge);
    // A transparent square pixmap of the size with the glyph and the badge.
    static QPixmap Render(KQGlyph glyph, KQBadge badge, int size);
    // The badge drawn over a copy of the picture.
    static QPixmap AddBadge(const QPixmap& picture, KQBadge badge);
    // The greyed rendering of a picture: grey tones, lighter and half see-through.
    static QPixmap Greyed(const QPixmap& picture);
};
