// The two-colour band fill of painted backgrounds: the start colour at the near edge, the end
// colour over the last two pixels, the colours in between in order, and the small areas.

#include "controls/gradientfill.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

namespace {

// A black picture with the area filled from red to blue.
QImage Filled(const QRect& area, bool horizontal)
{
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    KQGradientFill(painter, area, QColor(255, 0, 0), QColor(0, 0, 255), horizontal);
    return image;
}

TEST(GradientFill, RunsFromStartToEndOverTheAreaOnly)
{
    for (bool horizontal : {false, true}) {
        SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
        const QRect area(5, 6, 20, 12);
        const QImage image = Filled(area, horizontal);
        const int extent = horizontal ? area.width() : area.height();
        const auto at = [&](int n, int across) {
            return horizontal ? image.pixelColor(area.left() + n, area.top() + across)
                              : image.pixelColor(area.left() + across, area.top() + n);
        };
        // Nearly the start colour at the near edge, the end colour over the last two pixels.
        EXPECT_GE(at(0, 0).red(), 230);
        EXPECT_LE(at(0, 0).blue(), 25);
        EXPECT_EQ(at(extent - 1, 3), QColor(0, 0, 255));
        EXPECT_EQ(at(extent - 2, 3), QColor(0, 0, 255));
        // In between the red falls and the blue grows, the same across the area.
        for (int n = 1; n < extent; ++n) {
            EXPECT_LE(at(n, 0).red(), at(n - 1, 0).red()) << n;
            EXPECT_GE(at(n, 0).blue(), at(n - 1, 0).blue()) << n;
            EXPECT_EQ(at(n, 0), at(n, 4)) << n;
        }
        // Nothing outside the area.
        EXPECT_EQ(image.pixelColor(area.left() - 1, area.top()), QColor(Qt::black));
        EXPECT_EQ(image.pixelColor(area.right() + 1, area.bottom()), QColor(Qt::black));
        EXPECT_EQ(image.pixelColor(area.left(), area.bottom() + 1), QColor(Qt::black));
    }
}

TEST(GradientFill, AreasOfOneAndTwoPixels)
{
    struct Case
    {
        const char* label;
        QRect area;
        bool horizontal;
        QColor colour;
    };
    const Case cases[] = {
        {"two pixels high: the start colour", QRect(0, 0, 10, 2), false, QColor(255, 0, 0)},
        {"one pixel high: the end colour", QRect(0, 0, 10, 1), false, QColor(0, 0, 255)},
        {"two pixels wide: the start colour", QRect(0, 0, 2, 10), true, QColor(255, 0, 0)},
        {"one pixel wide: the end colour", QRect(0, 0, 1, 10), true, QColor(0, 0, 255)},
    };
    for (const Case& c : cases) {
        const QImage image = Filled(c.area, c.horizontal);
        for (int x = c.area.left(); x <= c.area.right(); ++x)
            for (int y = c.area.top(); y <= c.area.bottom(); ++y)
                EXPECT_EQ(image.pixelColor(x, y), c.colour) << c.label << " " << x << "," << y;
    }
    // An empty area paints nothing.
    EXPECT_EQ(Filled(QRect(3, 3, 0, 5), false).pixelColor(3, 3), QColor(Qt::black));
}

} // namespace
