/*
 * Paints the splash, trademark and About pictures into pixmaps and builds the program icon from a
 * painted glyph. Each picture lays its background first and then its lines and text, because later
 * strokes cover earlier ones. Positions are fixed pixels chosen for the size constants in the
 * header, so a changed size means checking the coordinates too. Nothing is cached: every call
 * paints anew.
 */
#include "tools/ui/brandpictures.h"

#include "core/programinfo.h"
#include "tools/ui/iconpainter.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kDeepBlue(0x1c, 0x3f, 0x6e);
const QColor kBlue(0x34, 0x65, 0xa4);
const QColor kPale(0xee, 0xf3, 0xfa);
const QColor kOrange(0xf5, 0x79, 0x00);

// The size is in pixels, not points, so text keeps fitting the fixed rectangles whatever the
// screen's resolution.
QFont font(int pixelSize, bool bold, bool italic = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// Leaves its font and pen set in the painter, so a caller that draws more text afterwards sets its
// own first.
void drawMakerMark(QPainter& p, const QRectF& box, int pixelSize, const QColor& colour,
                   Qt::Alignment alignment)
{
    p.setFont(font(pixelSize, true, true));
    p.setPen(colour);
    p.drawText(box, alignment, KQMakerMark());
}

} // namespace

QString KQMakerMark()
{
    return QStringLiteral("zoTremont\u00AE");
}

QPixmap KQDrawSplashPicture()
{
    const QSize size = KQ_SPLASH_PICTURE_SIZE;
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // At a height of 335 the stops at 0.42 and 0.66 fall near y 141 and 221. The white title and
    // the orange line (y 112) thus lie on blue, and the dark maker's mark (y 291 to 321) on the
    // pale part.
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0.0, kDeepBlue);
    g.setColorAt(0.42, kBlue);
    g.setColorAt(0.66, kPale);
    g.setColorAt(1.0, Qt::white);
    p.fillRect(pixmap.rect(), g);
    KQIconPainter::PaintGlyph(p, QRectF(28, 36, 72, 72), KQGlyph::ProgramMark);
    p.setFont(font(30, true));
    p.setPen(Qt::white);
    p.drawText(QRectF(112, 40, 320, 40), Qt::AlignLeft | Qt::AlignVCenter, KQGetProductTitleText());
    p.setFont(font(13, false));
    p.setPen(QColor(0xdc, 0xe8, 0xf5));
    p.drawText(QRectF(114, 82, 320, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Database comparison and synchronization"));
    p.setPen(QPen(kOrange, 3));
    p.drawLine(QPointF(114, 112), QPointF(300, 112));
    drawMakerMark(p, QRectF(0, size.height() - 44, size.width() - 22, 30), 18, kDeepBlue,
                  Qt::AlignRight | Qt::AlignVCenter);
    return pixmap;
}

QPixmap KQDrawTrademarkPicture()
{
    const QSize size = KQ_TRADEMARK_PICTURE_SIZE;
    QPixmap pixmap(size);
    // The corners outside the rounded box keep this transparency.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, kBlue);
    g.setColorAt(1, kDeepBlue);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 8, 8);
    p.setPen(QPen(kOrange, 2));
    p.drawLine(QPointF(14, 38), QPointF(size.width() - 14, 38));
    drawMakerMark(p, QRectF(0, 8, size.width(), 26), 13, Qt::white, Qt::AlignCenter);
    p.setFont(font(9, false));
    p.setPen(QColor(0xdc, 0xe8, 0xf5));
    p.drawText(QRectF(0, 40, size.width(), 14), Qt::AlignCenter, QStringLiteral("VYM"));
    return pixmap;
}

QPixmap KQDrawAboutPicture()
{
    const QSize size = KQ_ABOUT_PICTURE_SIZE;
    QPixmap pixmap(size);
    // Must stay equal to KQ_ABOUT_COLOUR_KEY, which is written separately in the header; the
    // corners outside the outline keep this colour.
    pixmap.fill(QColor(0, 255, 0));
    QPainter p(&pixmap);
    // No antialiasing at the outline: a blended edge pixel would be neither the key colour nor
    // the box, and would show as a green seam.
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, size.width(), size.height()), 18, 18);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0.0, Qt::white);
    g.setColorAt(1.0, kPale);
    p.fillPath(outline, g);
    // Without the clip the square ends of the band would cover the key colour in the top corners.
    p.setClipPath(outline);
    QLinearGradient band(0, 0, size.width(), 0);
    band.setColorAt(0, kDeepBlue);
    band.setColorAt(1, kBlue);
    p.fillRect(QRect(0, 0, size.width(), 14), band);
    p.fillRect(QRect(0, 14, size.width(), 3), kOrange);
    // Smoothing is safe to use from here on, as the text lies well inside the outline.
    p.setRenderHint(QPainter::Antialiasing);
    drawMakerMark(p, QRectF(22, size.height() - 44, 200, 26), 16, kDeepBlue,
                  Qt::AlignLeft | Qt::AlignVCenter);
    return pixmap;
}

QIcon KQDrawProgramIcon()
{
    QIcon icon;
    // Each size is painted by itself rather than scaled from one picture.
    for (int s : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(KQIconPainter::Render(KQGlyph::ProgramMark, KQBadge::None, s));
    return icon;
}
