/*
 * Fills a rectangle with a gradient along one axis, treating extents of one and two pixels apart
 * because they leave no distance for it.
 */
#include "controls/gradientfill.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QRect>

void KQGradientFill(QPainter& painter, const QRect& area, const QColor& start, const QColor& end,
                    bool horizontal)
{
    if (area.isEmpty())
        return;
    // The colour runs over the extent less the last two pixels, which keep the end colour.
    const int span = (horizontal ? area.width() : area.height()) - 2;
    if (span < 0) {
        painter.fillRect(area, end);
        return;
    }
    // Start and end point would coincide here, so a plain fill is used.
    if (span == 0) {
        painter.fillRect(area, start);
        return;
    }
    // At height 10 the span is 8: the end colour is reached at offset 8, and PadSpread carries it
    // over rows 8 and 9.
    const QPointF from = area.topLeft();
    const QPointF to = horizontal ? QPointF(area.left() + span, area.top())
                                  : QPointF(area.left(), area.top() + span);
    QLinearGradient gradient(from, to);
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, end);
    gradient.setSpread(QGradient::PadSpread);
    painter.fillRect(area, gradient);
}
