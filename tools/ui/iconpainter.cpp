/*
 * Draws small pictures with vector calls, so one description serves different pixel sizes.
 * PaintGlyph and PaintBadge map a 16 x 16 grid onto the target rectangle, and the helpers draw in
 * those units, y growing downwards, without knowing the final size. Render paints a glyph and then
 * its badge on a clear pixmap, AddBadge lays a badge over a copy of a picture, and Greyed makes a
 * pale, partly clear version. Helpers may leave their pen and brush on the painter, so a drawing
 * step sets its own; the two paint functions save and restore the caller's state.
 */
#include "tools/ui/iconpainter.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace {

// The palette of the drawn pictures (the Tango colours, so they sit well beside the theme's).
const QColor kBlue(0x34, 0x65, 0xa4);
const QColor kLightBlue(0x72, 0x9f, 0xcf);
const QColor kPaleBlue(0xdc, 0xe8, 0xf5);
const QColor kGreen(0x4e, 0x9a, 0x06);
const QColor kLightGreen(0x8a, 0xe2, 0x34);
const QColor kOrange(0xce, 0x5c, 0x00);
const QColor kLightOrange(0xfc, 0xaf, 0x3e);
const QColor kRed(0xcc, 0x00, 0x00);
const QColor kLightRed(0xef, 0x29, 0x29);
const QColor kYellow(0xfc, 0xe9, 0x4f);
const QColor kDarkYellow(0xc4, 0xa0, 0x00);
const QColor kTan(0xe9, 0xb9, 0x6e);
const QColor kDarkTan(0x8f, 0x59, 0x02);
const QColor kViolet(0x75, 0x50, 0x7b);
const QColor kLightViolet(0xad, 0x7f, 0xa8);
const QColor kDark(0x2e, 0x34, 0x36);
const QColor kGrey(0x88, 0x8a, 0x85);
const QColor kLightGrey(0xd3, 0xd7, 0xcf);
const QColor kWhite(0xff, 0xff, 0xff);

// The width is in grid units and scales with the painter, so 1.0 becomes two pixels in a 32 pixel
// icon. Round joins and caps keep sharp corners from growing spikes.
QPen pen(const QColor& c, qreal width = 1.0)
{
    QPen p(c, width);
    p.setJoinStyle(Qt::RoundJoin);
    p.setCapStyle(Qt::RoundCap);
    return p;
}

// A filled arrow from a to b with the head at b.
void arrow(QPainter& p, QPointF a, QPointF b, const QColor& colour, qreal width, qreal head)
{
    const QPointF d = b - a;
    const qreal len = std::hypot(d.x(), d.y());
    // Two equal points give no direction, and the division below would be by zero.
    if (len <= 0)
        return;
    // u is the unit vector along the arrow; n is u turned by a right angle and spans the width of
    // the head.
    const QPointF u = d / len;
    const QPointF n(-u.y(), u.x());
    // The shaft ends at the base of the head so that a thick line does not show beside the tip.
    // From (3.5, 8) to (13, 8) with head 3.5 the base is (9.5, 8), and the head's corners lie 3.5
    // * 0.75 = 2.625 above and below it.
    const QPointF base = b - u * head;
    p.setPen(pen(colour, width));
    p.drawLine(a, base);
    p.setPen(pen(colour.darker(130), 0.6));
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({b, base + n * head * 0.75, base - n * head * 0.75}));
}

// A sheet of paper with a folded corner over the rectangle.
void page(QPainter& p, const QRectF& r)
{
    // The fold measures the same across and down, taken from the width alone, so it keeps its
    // shape on a tall sheet: a width of 11 gives 3.85.
    const qreal fold = r.width() * 0.35;
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.setPen(pen(kGrey));
    p.setBrush(kWhite);
    p.drawPath(path);
    p.setBrush(kLightGrey);
    // The flap's long side lies on the cut corner, which makes the paper look turned over.
    p.drawPolygon(
        QPolygonF({QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold),
                   QPointF(r.right(), r.top() + fold)}));
}

// A folder over the box 1..15 x 2.5..13.5.
void folder(QPainter& p)
{
    QLinearGradient g(0, 3, 0, 14);
    g.setColorAt(0, kTan.lighter(115));
    g.setColorAt(1, kTan);
    p.setPen(pen(kDarkTan));
    // The back with its tab is painted first in a darker tan; the front panel at the end covers it
    // below y 6.5, so only the tab and a strip stay visible.
    p.setBrush(kTan.darker(105));
    QPainterPath back;
    // Coordinates ending in .5 centre a one unit line on a pixel row at 16 x 16, where a whole
    // number would blur it over two.
    back.moveTo(1.5, 13.5);
    back.lineTo(1.5, 3.0);
    back.lineTo(6.0, 3.0);
    back.lineTo(7.5, 4.5);
    back.lineTo(14.5, 4.5);
    back.lineTo(14.5, 13.5);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(g);
    p.drawRect(QRectF(1.5, 6.5, 13.0, 7.0));
}

// A database cylinder in the box.
void cylinder(QPainter& p, const QRectF& r, const QColor& body)
{
    // eh is the height of the flat ellipse at both ends, 3.64 for a height of 13. The straight
    // sides run between the centres of the two ellipses, half of eh in from top and bottom.
    const qreal eh = r.height() * 0.28;
    QLinearGradient g(r.left(), 0, r.right(), 0);
    g.setColorAt(0, body.lighter(140));
    g.setColorAt(0.5, body.lighter(115));
    g.setColorAt(1, body.darker(110));
    QPainterPath path;
    path.moveTo(r.left(), r.top() + eh / 2);
    path.lineTo(r.left(), r.bottom() - eh / 2);
    // Qt counts angles counter-clockwise from three o'clock, so 180 plus a sweep of 180 follows
    // the bottom rim from left to right.
    path.arcTo(QRectF(r.left(), r.bottom() - eh, r.width(), eh), 180, 180);
    path.lineTo(r.right(), r.top() + eh / 2);
    // The negative sweep returns from right to left along the front of the upper rim; the full
    // ellipse drawn later completes the lid.
    path.arcTo(QRectF(r.left(), r.top(), r.width(), eh), 0, -180);
    p.setPen(pen(body.darker(160), 0.8));
    p.setBrush(g);
    p.drawPath(path);
    p.setBrush(body.lighter(160));
    p.drawEllipse(QRectF(r.left(), r.top(), r.width(), eh));
    p.setPen(pen(body.darker(130), 0.6));
    p.setBrush(Qt::NoBrush);
    // A second rim, 45 percent of the way down the side, makes the body look like stacked discs.
    const qreal mid = r.top() + eh / 2 + (r.height() - eh) * 0.45;
    // drawArc takes sixteenths of a degree, unlike arcTo above, hence the factor 16.
    p.drawArc(QRectF(r.left(), mid - eh / 2, r.width(), eh), 180 * 16, 180 * 16);
}

// A table: frame, coloured header, grid.
void table(QPainter& p, const QRectF& r, const QColor& header, bool dashed, bool gridCols = true)
{
    QPen frame = pen(kDark.lighter(150));
    // Only the frame is dashed; the grid lines get their own solid pen further down.
    if (dashed)
        frame.setStyle(Qt::DashLine);
    p.setPen(frame);
    p.setBrush(kWhite);
    p.drawRect(r);
    // The header takes 27 percent of the height and three equal rows share the rest: a height of
    // 11 gives 2.97 for the header and about 2.68 for each row.
    const qreal hh = r.height() * 0.27;
    p.setPen(Qt::NoPen);
    p.setBrush(header);
    // Inset by half a unit, the inner half of the frame's line, so the fill does not cover the
    // frame.
    p.drawRect(QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 1.0, hh));
    p.setPen(pen(kGrey, 0.7));
    const qreal rows = (r.height() - hh) / 3;
    // Three rows need two lines between them; the frame closes the last one.
    for (int i = 1; i < 3; ++i)
        p.drawLine(QPointF(r.left() + 0.5, r.top() + hh + rows * i),
                   QPointF(r.right() - 0.5, r.top() + hh + rows * i));
    // Callers drawing small tables pass false, where the column lines would crowd the picture.
    if (gridCols) {
        p.drawLine(QPointF(r.left() + r.width() / 3, r.top() + hh),
                   QPointF(r.left() + r.width() / 3, r.bottom() - 0.5));
        p.drawLine(QPointF(r.left() + 2 * r.width() / 3, r.top() + hh),
                   QPointF(r.left() + 2 * r.width() / 3, r.bottom() - 0.5));
    }
}

// Draws around an origin at the start of the shaft, so position and scale apply to all parts
// alike. The round end spans x -5 to 2 and the shaft reaches 8; at cx 4.5 and scale 0.85 that is
// 0.25 to 11.3 on the grid.
void key(QPainter& p, const QColor& metal, qreal cx, qreal cy, qreal scale = 1.0)
{
    p.save();
    p.translate(cx, cy);
    p.scale(scale, scale);
    p.setPen(pen(metal.darker(170), 0.8));
    p.setBrush(metal);
    QPainterPath shaft;
    shaft.addRect(QRectF(0, -1.0, 8.0, 2.0));
    shaft.addRect(QRectF(4.5, 0.5, 1.5, 2.5));
    shaft.addRect(QRectF(6.5, 0.5, 1.5, 3.0));
    // Merging the shaft and its two teeth into one outline keeps borders from showing where the
    // rectangles overlap.
    p.drawPath(shaft.simplified());
    p.drawEllipse(QPointF(-1.5, 0), 3.5, 3.5);
    // The hole is a white disc painted on top, not an opening that shows the background.
    p.setBrush(kWhite);
    p.drawEllipse(QPointF(-2.2, 0), 1.1, 1.1);
    p.restore();
}

void cog(QPainter& p, QPointF c, qreal radius, const QColor& colour)
{
    QPainterPath path;
    const int teeth = 8;
    // Sixteen steps of 22.5 degrees alternate between a tooth at the full radius and a gap at 0.72
    // of it. a is the middle of a step, a0 and a1 its edges 11.25 degrees to either side; joining
    // one step's end to the next one's start draws the flanks.
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal a = i * M_PI / teeth;
        const qreal r = (i % 2 == 0) ? radius : radius * 0.72;
        const qreal a0 = a - M_PI / teeth / 2;
        const qreal a1 = a + M_PI / teeth / 2;
        const QPointF p0 = c + QPointF(std::cos(a0) * r, std::sin(a0) * r);
        const QPointF p1 = c + QPointF(std::cos(a1) * r, std::sin(a1) * r);
        if (i == 0)
            path.moveTo(p0);
        else
            path.lineTo(p0);
        path.lineTo(p1);
    }
    path.closeSubpath();
    path.addEllipse(c, radius * 0.3, radius * 0.3);
    // Odd-even filling leaves out the circle inside the outline, so here the background does show
    // through the hub.
    path.setFillRule(Qt::OddEvenFill);
    p.setPen(pen(colour.darker(160), 0.7));
    p.setBrush(colour);
    p.drawPath(path);
}

// Strokes the same line twice: the dark one is a unit wider, so the light one on top keeps an
// outline of half a unit on each side.
void tick(QPainter& p, const QPolygonF& points, qreal width)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(kGreen.darker(130), width + 1.0));
    p.drawPolyline(points);
    p.setPen(pen(kLightGreen, width));
    p.drawPolyline(points);
}

// filled picks the tinted pane, 0 for the left and 1 for the right; another value, such as the -1
// used for the Workspace glyph, leaves both white.
void windowFrame(QPainter& p, int filled)
{
    p.setPen(pen(kDark.lighter(140)));
    p.setBrush(kWhite);
    p.drawRoundedRect(QRectF(1.5, 2.5, 13.0, 11.0), 1.0, 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawRect(QRectF(2.0, 3.0, 12.0, 2.5));
    if (filled == 0 || filled == 1) {
        p.setBrush(kLightBlue);
        p.drawRect(filled == 0 ? QRectF(2.0, 5.5, 5.75, 7.5) : QRectF(8.25, 5.5, 5.75, 7.5));
    }
    p.setPen(pen(kDark.lighter(140)));
    // The divider follows the pane fill so that it stays on top of the colour.
    p.drawLine(QPointF(8.0, 5.5), QPointF(8.0, 13.5));
}

// All measures are shares of the rectangle, so glyph and badge use one shape. In a 14 unit box
// starting at 1 the bars are 10.64 wide and begin at y 4.92 and 8.84.
void equalSign(QPainter& p, const QRectF& r, const QColor& colour, bool crossed)
{
    const qreal w = r.width();
    const qreal h = r.height();
    p.setPen(pen(colour.darker(140), 0.6));
    p.setBrush(colour);
    p.drawRect(QRectF(r.left() + w * 0.12, r.top() + h * 0.28, w * 0.76, h * 0.16));
    p.drawRect(QRectF(r.left() + w * 0.12, r.top() + h * 0.56, w * 0.76, h * 0.16));
    if (crossed) {
        // The stroke runs from 10 to 90 percent of the height, past both bars, so it shows above
        // and below them.
        p.setPen(pen(colour, w * 0.12));
        p.drawLine(QPointF(r.left() + w * 0.68, r.top() + h * 0.1),
                   QPointF(r.left() + w * 0.32, r.bottom() - h * 0.1));
    }
}

void scriptLines(QPainter& p, const QRectF& r, const QColor& colour, int lines)
{
    p.setPen(pen(colour, 0.8));
    // Dividing by lines + 1 leaves the same gap above the first line and below the last: four
    // lines in a height of 9 are 1.8 apart.
    const qreal step = r.height() / (lines + 1);
    for (int i = 1; i <= lines; ++i) {
        const qreal y = r.top() + step * i;
        // Even lines stop 30 percent short, like uneven text; in a width of 8 they end 2.4 units
        // earlier.
        const qreal right = (i % 2) ? r.right() : r.right() - r.width() * 0.3;
        p.drawLine(QPointF(r.left(), y), QPointF(right, y));
    }
}

void paintProgramMark(QPainter& p)
{
    QLinearGradient g(0, 1, 0, 15);
    g.setColorAt(0, kLightBlue);
    g.setColorAt(1, kBlue.darker(120));
    p.setPen(pen(kBlue.darker(160), 0.8));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1.0, 1.0, 14.0, 14.0), 3.0, 3.0);
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawRect(QRectF(3.0, 4.0, 4.5, 8.0));
    p.drawRect(QRectF(8.5, 4.0, 4.5, 8.0));
    // Drawn last so that it crosses both white panels.
    arrow(p, QPointF(3.5, 8.0), QPointF(12.5, 8.0), kLightOrange, 1.2, 2.2);
}

} // namespace

void KQIconPainter::PaintGlyph(QPainter& p, const QRectF& rect, KQGlyph glyph)
{
    // Paired with the restore at the end, which also undoes the scale, the font and the render
    // hint. A case must therefore leave the switch with break; a return would skip the restore.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(rect.topLeft());
    // From here on one unit is a sixteenth of each side: in a 32 x 32 rectangle the point (8, 8)
    // lands 16 pixels in. A rectangle that is not square stretches the picture.
    p.scale(rect.width() / 16.0, rect.height() / 16.0);
    // There is no default label, so a compiler can warn when a new glyph has no case here.
    switch (glyph) {
    case KQGlyph::None:
    case KQGlyph::Blank:
        break;
    case KQGlyph::ProgramMark:
        paintProgramMark(p);
        break;
    case KQGlyph::Workspace:
        windowFrame(p, -1);
        cylinder(p, QRectF(3.0, 7.0, 3.5, 5.0), kLightBlue);
        cylinder(p, QRectF(9.5, 7.0, 3.5, 5.0), kLightOrange);
        break;
    case KQGlyph::DataSourcesFolder:
        folder(p);
        cylinder(p, QRectF(7.5, 7.0, 6.0, 7.5), kLightBlue);
        break;
    case KQGlyph::DataSource:
        cylinder(p, QRectF(3.0, 1.5, 10.0, 13.0), kLightBlue);
        break;
    case KQGlyph::Schema:
        p.setPen(pen(kViolet.darker(150), 0.8));
        p.setBrush(kLightViolet);
        p.drawEllipse(QPointF(8.0, 5.0), 3.0, 3.0);
        p.setBrush(kViolet);
        // The box of the chord reaches down to y 20, but only its upper half is filled: shoulders
        // 5.5 units high with the flat side at y 14.5.
        p.drawChord(QRectF(2.5, 9.0, 11.0, 11.0), 0, 180 * 16);
        break;
    case KQGlyph::GroupFolder:
        folder(p);
        break;
    case KQGlyph::ProcedureFolder:
        folder(p);
        cog(p, QPointF(10.5, 10.5), 4.2, kLightOrange);
        break;
    case KQGlyph::Table:
        table(p, QRectF(1.5, 2.5, 13.0, 11.0), kBlue, false);
        break;
    case KQGlyph::View:
        table(p, QRectF(1.5, 2.5, 13.0, 11.0), kGreen, false);
        p.setPen(pen(kDark, 0.9));
        p.setBrush(kWhite);
        p.drawEllipse(QPointF(5.5, 10.0), 2.2, 2.2);
        p.drawEllipse(QPointF(10.5, 10.0), 2.2, 2.2);
        // The bridge spans exactly the gap between the lenses: 5.5 + 2.2 = 7.7 to 10.5 - 2.2 =
        // 8.3.
        p.drawLine(QPointF(7.7, 10.0), QPointF(8.3, 10.0));
        break;
    case KQGlyph::VirtualTable:
        table(p, QRectF(1.5, 2.5, 13.0, 11.0), kOrange, true);
        break;
    case KQGlyph::Field:
        p.setPen(pen(kBlue));
        p.setBrush(kPaleBlue);
        p.drawRect(QRectF(1.5, 5.5, 13.0, 5.0));
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRect(QRectF(2.0, 6.0, 3.5, 4.0));
        break;
    case KQGlyph::FieldOrderBy:
        p.setPen(pen(kBlue));
        p.setBrush(kPaleBlue);
        // Narrower than the box of the Field glyph, 8.5 instead of 13, to leave room for the arrow
        // on the right.
        p.drawRect(QRectF(1.5, 5.5, 8.5, 5.0));
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRect(QRectF(2.0, 6.0, 3.0, 4.0));
        arrow(p, QPointF(13.0, 2.0), QPointF(13.0, 14.5), kOrange, 1.3, 2.5);
        break;
    case KQGlyph::Procedure:
        cog(p, QPointF(8.0, 8.0), 6.8, kLightOrange);
        break;
    case KQGlyph::Columns:
        table(p, QRectF(1.5, 2.5, 13.0, 11.0), kBlue, false);
        p.setPen(Qt::NoPen);
        // An alpha of 170 out of 255 tints the middle column while the grid lines below still show
        // through.
        p.setBrush(QColor(kLightOrange.red(), kLightOrange.green(), kLightOrange.blue(), 170));
        p.drawRect(QRectF(6.0, 2.5, 4.0, 11.0));
        break;
    case KQGlyph::DataGrid:
        p.setPen(pen(kDark.lighter(150)));
        p.setBrush(kWhite);
        p.drawRect(QRectF(1.5, 2.5, 13.0, 11.0));
        p.setPen(Qt::NoPen);
        p.setBrush(kLightGrey);
        p.drawRect(QRectF(2.0, 3.0, 12.0, 2.0));
        p.setBrush(kPaleBlue);
        p.drawRect(QRectF(2.0, 7.0, 12.0, 2.0));
        p.drawRect(QRectF(2.0, 11.0, 12.0, 2.0));
        p.setPen(pen(kBlue, 0.9));
        // The data rows are 2 units high from y 5 to 13, alternately white and pale; these values
        // are their centres.
        for (qreal y : {6.0, 8.0, 10.0, 12.0}) {
            p.drawLine(QPointF(3.0, y), QPointF(6.0, y));
            p.drawLine(QPointF(8.0, y), QPointF(12.5, y));
        }
        break;
    case KQGlyph::PrimaryKey:
        key(p, kYellow, 4.5, 8.0);
        break;
    case KQGlyph::Index:
        p.setPen(pen(kBlue, 1.4));
        p.drawLine(QPointF(2.0, 4.0), QPointF(6.0, 4.0));
        p.drawLine(QPointF(2.0, 8.0), QPointF(8.0, 8.0));
        p.drawLine(QPointF(2.0, 12.0), QPointF(10.0, 12.0));
        arrow(p, QPointF(13.0, 2.0), QPointF(13.0, 14.5), kGreen, 1.4, 2.6);
        break;
    case KQGlyph::ForeignKey:
        // The same key as for PrimaryKey, but grey, smaller and higher up, which frees the lower
        // part for the arrow.
        key(p, kLightGrey.darker(110), 4.5, 6.0, 0.85);
        arrow(p, QPointF(14.0, 14.0), QPointF(5.5, 11.0), kBlue, 1.2, 2.4);
        break;
    // The braces confine the font to this case; without them the later labels would jump past its
    // initialisation, which C++ does not allow.
    case KQGlyph::Sql: {
        page(p, QRectF(2.5, 1.5, 11.0, 13.0));
        QFont f;
        f.setBold(true);
        // The pixel size is in grid units too, so the painter's scale enlarges the text along with
        // the page.
        f.setPixelSize(5);
        p.setFont(f);
        p.setPen(kBlue);
        p.drawText(QRectF(2.5, 5.0, 11.0, 7.0), Qt::AlignCenter, QStringLiteral("SQL"));
        break;
    }
    case KQGlyph::Package:
        // Painted back to front, each table 2.5 units right and 3 units below the one before, so
        // the last lies fully in view.
        table(p, QRectF(1.0, 1.0, 9.0, 7.5), kLightBlue, false, false);
        table(p, QRectF(3.5, 4.0, 9.0, 7.5), kBlue, false, false);
        table(p, QRectF(6.0, 7.0, 9.0, 7.5), kGreen, false, false);
        break;
    case KQGlyph::Tree:
        p.setPen(pen(kGrey, 1.0));
        // The connecting lines go first so that the cylinder covers the top of the trunk. The
        // branches at y 8.5 and 12.5 meet the middles of the two boxes.
        p.drawLine(QPointF(4.0, 5.0), QPointF(4.0, 12.5));
        p.drawLine(QPointF(4.0, 8.5), QPointF(8.0, 8.5));
        p.drawLine(QPointF(4.0, 12.5), QPointF(8.0, 12.5));
        cylinder(p, QRectF(1.5, 1.0, 5.0, 5.0), kLightBlue);
        p.setPen(pen(kBlue));
        p.setBrush(kPaleBlue);
        p.drawRect(QRectF(8.5, 6.5, 6.0, 4.0));
        p.drawRect(QRectF(8.5, 10.5, 6.0, 4.0));
        break;
    case KQGlyph::PaneLeft:
        windowFrame(p, 0);
        break;
    case KQGlyph::PaneRight:
        windowFrame(p, 1);
        break;
    case KQGlyph::ScriptPage:
        page(p, QRectF(2.5, 1.5, 11.0, 13.0));
        scriptLines(p, QRectF(4.0, 4.5, 8.0, 9.0), kBlue, 4);
        break;
    case KQGlyph::XmlReport:
    // Both report glyphs share this drawing, so they stay alike; the Off one only gains the red
    // stroke at the end.
    case KQGlyph::XmlReportOff: {
        page(p, QRectF(2.5, 1.5, 11.0, 13.0));
        p.setPen(pen(kOrange, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(6.5, 6.0), QPointF(4.5, 8.5), QPointF(6.5, 11.0)}));
        p.drawPolyline(QPolygonF({QPointF(9.5, 6.0), QPointF(11.5, 8.5), QPointF(9.5, 11.0)}));
        p.drawLine(QPointF(8.8, 5.5), QPointF(7.2, 11.5));
        if (glyph == KQGlyph::XmlReportOff) {
            p.setPen(pen(kRed, 1.6));
            p.drawLine(QPointF(2.0, 14.0), QPointF(14.0, 2.0));
        }
        break;
    }
    case KQGlyph::Wizard: {
        p.setPen(pen(kDark, 1.8));
        p.drawLine(QPointF(2.5, 13.5), QPointF(10.0, 6.0));
        // Redraws the last part of the wand in white and thinner, so it has to follow the dark
        // stroke.
        p.setPen(pen(kWhite, 1.0));
        p.drawLine(QPointF(8.6, 7.4), QPointF(10.0, 6.0));
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            // Ten points, 36 degrees apart, alternate between the radii 4.2 and 1.8. As y grows
            // downwards, starting at -90 degrees puts the first tip straight up, at (11.5, 0.3).
            const qreal a = -M_PI / 2 + i * M_PI / 5;
            const qreal r = (i % 2 == 0) ? 4.2 : 1.8;
            star << QPointF(11.5 + std::cos(a) * r, 4.5 + std::sin(a) * r);
        }
        p.setPen(pen(kDarkYellow, 0.7));
        p.setBrush(kYellow);
        p.drawPolygon(star);
        break;
    }
    case KQGlyph::CheckBox:
        p.setPen(pen(kDark.lighter(140)));
        p.setBrush(kWhite);
        p.drawRect(QRectF(2.5, 2.5, 11.0, 11.0));
        tick(p, QPolygonF({QPointF(4.5, 8.0), QPointF(7.0, 10.8), QPointF(11.8, 4.8)}), 1.6);
        break;
    case KQGlyph::Check:
        tick(p, QPolygonF({QPointF(2.5, 8.5), QPointF(6.0, 12.5), QPointF(13.5, 3.5)}), 2.2);
        break;
    case KQGlyph::Equal:
        equalSign(p, QRectF(1.0, 1.0, 14.0, 14.0), kLightGreen, false);
        break;
    case KQGlyph::NotEqual:
        equalSign(p, QRectF(1.0, 1.0, 14.0, 14.0), kLightRed, true);
        break;
    case KQGlyph::CopyRight:
        // The table stands at the end the arrow starts from; CopyLeft mirrors both.
        table(p, QRectF(1.0, 1.5, 6.0, 6.0), kBlue, false, false);
        arrow(p, QPointF(1.5, 11.0), QPointF(14.5, 11.0), kGreen, 2.2, 3.5);
        break;
    case KQGlyph::CopyLeft:
        table(p, QRectF(9.0, 1.5, 6.0, 6.0), kBlue, false, false);
        arrow(p, QPointF(14.5, 11.0), QPointF(1.5, 11.0), kGreen, 2.2, 3.5);
        break;
    case KQGlyph::DropDown:
        p.setPen(Qt::NoPen);
        p.setBrush(kDark);
        p.drawPolygon(QPolygonF({QPointF(4.0, 6.0), QPointF(12.0, 6.0), QPointF(8.0, 11.0)}));
        break;
    }
    p.restore();
}

void KQIconPainter::PaintBadge(QPainter& p, const QRectF& rect, KQBadge badge)
{
    if (badge == KQBadge::None)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The badge's own 16 x 16 grid lies over the bottom right quarter and a little more.
    p.translate(rect.left() + rect.width() * 0.42, rect.top() + rect.height() * 0.42);
    // The offset of 0.42 and the size of 0.58 add up to 1, so the badge ends at the picture's far
    // edges. In a 32 pixel picture it starts at 13.44 and one badge unit is 1.16 pixels.
    p.scale(rect.width() * 0.58 / 16.0, rect.height() * 0.58 / 16.0);
    // The white ring sets the disc off from the glyph beneath. The white pen stays on the painter,
    // so a case that wants another one, or none, sets it afterwards.
    auto disc = [&](const QColor& fill) {
        p.setPen(pen(kWhite, 1.5));
        p.setBrush(fill);
        p.drawEllipse(QPointF(8.0, 8.0), 7.0, 7.0);
    };
    switch (badge) {
    case KQBadge::None:
        break;
    case KQBadge::Compare:
        p.setPen(Qt::NoPen);
        // The two arrows run almost the full width, so they get a plate instead of a disc; its
        // alpha of 210 lets a little of the glyph through.
        p.setBrush(QColor(255, 255, 255, 210));
        p.drawRoundedRect(QRectF(0.0, 0.5, 16.0, 15.0), 3.0, 3.0);
        arrow(p, QPointF(1.5, 4.5), QPointF(15.0, 4.5), kOrange, 2.0, 4.0);
        arrow(p, QPointF(14.5, 11.5), QPointF(1.0, 11.5), kBlue, 2.0, 4.0);
        break;
    case KQBadge::Script:
        page(p, QRectF(2.0, 0.5, 12.0, 15.0));
        scriptLines(p, QRectF(4.0, 4.0, 8.0, 10.0), kOrange, 3);
        break;
    case KQBadge::Sync:
        // Sync and Migrate share the same arrow, so the disc colour alone tells them apart.
        disc(kGreen);
        arrow(p, QPointF(3.5, 8.0), QPointF(13.0, 8.0), kWhite, 2.2, 3.5);
        break;
    case KQBadge::Migrate:
        disc(kViolet);
        arrow(p, QPointF(3.5, 8.0), QPointF(13.0, 8.0), kWhite, 2.2, 3.5);
        break;
    case KQBadge::Add:
        disc(kGreen);
        p.setPen(pen(kWhite, 2.4));
        p.drawLine(QPointF(8.0, 4.0), QPointF(8.0, 12.0));
        p.drawLine(QPointF(4.0, 8.0), QPointF(12.0, 8.0));
        break;
    case KQBadge::Remove:
        disc(kRed);
        p.setPen(pen(kWhite, 2.4));
        p.drawLine(QPointF(4.0, 8.0), QPointF(12.0, 8.0));
        break;
    case KQBadge::Cross:
        disc(kRed);
        p.setPen(pen(kWhite, 2.2));
        p.drawLine(QPointF(5.0, 5.0), QPointF(11.0, 11.0));
        p.drawLine(QPointF(11.0, 5.0), QPointF(5.0, 11.0));
        break;
    case KQBadge::Check:
        disc(kWhite);
        tick(p, QPolygonF({QPointF(3.5, 8.5), QPointF(7.0, 12.0), QPointF(12.5, 4.5)}), 2.0);
        break;
    case KQBadge::Connect:
        disc(kGreen);
        p.setPen(Qt::NoPen);
        p.setBrush(kWhite);
        // A triangle as on a play button, answered by the stop square of Disconnect.
        p.drawPolygon(QPolygonF({QPointF(5.5, 4.0), QPointF(12.5, 8.0), QPointF(5.5, 12.0)}));
        break;
    case KQBadge::Disconnect:
        disc(kRed);
        p.setPen(Qt::NoPen);
        p.setBrush(kWhite);
        p.drawRect(QRectF(5.0, 5.0, 6.0, 6.0));
        break;
    case KQBadge::Flag:
        // No disc here: the pole and its cloth lie straight on the glyph.
        p.setPen(pen(kDark, 1.2));
        p.drawLine(QPointF(4.0, 1.0), QPointF(4.0, 15.5));
        p.setPen(pen(kRed.darker(130), 0.8));
        p.setBrush(kLightRed);
        p.drawPolygon(QPolygonF({QPointF(4.5, 1.5), QPointF(15.0, 4.5), QPointF(4.5, 8.5)}));
        break;
    case KQBadge::ArrowLeft:
        disc(kBlue);
        arrow(p, QPointF(13.0, 8.0), QPointF(3.0, 8.0), kWhite, 2.2, 3.5);
        break;
    case KQBadge::ArrowRight:
        disc(kBlue);
        arrow(p, QPointF(3.0, 8.0), QPointF(13.0, 8.0), kWhite, 2.2, 3.5);
        break;
    case KQBadge::Equal:
        disc(kWhite);
        // Inset by 2 units on each side so that the bars stay within the disc's radius of 7.
        equalSign(p, QRectF(2.0, 2.0, 12.0, 12.0), kGreen, false);
        break;
    case KQBadge::NotEqual:
        disc(kWhite);
        equalSign(p, QRectF(2.0, 2.0, 12.0, 12.0), kRed, true);
        break;
    case KQBadge::Missing: {
        disc(kYellow.darker(105));
        QFont f;
        f.setBold(true);
        // In badge units, so on a 32 pixel picture 11 comes out at about 13 pixels.
        f.setPixelSize(11);
        p.setFont(f);
        p.setPen(kDark);
        p.drawText(QRectF(0.0, 0.0, 16.0, 16.0), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    }
    p.restore();
}

QPixmap KQIconPainter::Render(KQGlyph glyph, KQBadge badge, int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined contents, so it must be cleared before painting; the transparent
    // fill also gives it an alpha channel.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QRectF rect(0, 0, size, size);
    PaintGlyph(p, rect, glyph);
    PaintBadge(p, rect, badge);
    return pixmap;
}

QPixmap KQIconPainter::AddBadge(const QPixmap& picture, KQBadge badge)
{
    // A painter cannot draw on a null pixmap, and None would change nothing, so both cases hand
    // the picture back as it is.
    if (badge == KQBadge::None || picture.isNull())
        return picture;
    // Painting goes to a deep copy, so the caller's picture stays without the badge.
    QPixmap copy = picture.copy();
    QPainter p(&copy);
    PaintBadge(p, QRectF(QPointF(0, 0), QSizeF(copy.size())), badge);
    return copy;
}

QPixmap KQIconPainter::Greyed(const QPixmap& picture)
{
    // This format keeps colour and alpha unmultiplied, so each can be changed without the other,
    // and its 32 bit pixels match the QRgb cast below.
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            // Halving and adding 128 moves the grey into the upper half of the range: black
            // becomes 128, 100 becomes 178, and 255 becomes 128 + 127 = 255, so it cannot
            // overflow.
            const int grey = 128 + qGray(c) / 2;
            // Alpha falls to six tenths, 255 to 153, while fully clear pixels stay at 0.
            // Multiplying before dividing keeps the integer result from dropping to zero.
            line[x] = qRgba(grey, grey, grey, qAlpha(c) * 6 / 10);
        }
    }
    return QPixmap::fromImage(image);
}
