#pragma once
// Looking for drawn colours in a widget's picture.

#include <QColor>
#include <QImage>
#include <QRect>

namespace kqtest {

// True when some pixel of the rectangle (clipped to the image) has exactly this colour.
inline bool HasPixel(const QImage& image, const QRect& rect, const QColor& colour)
{
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                return true;
    return false;
}

// The leftmost column holding a pixel of this colour, -1 when there is none.
inline int FirstColumnWith(const QImage& image, const QColor& colour)
{
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                return x;
    return -1;
}

} // namespace kqtest
