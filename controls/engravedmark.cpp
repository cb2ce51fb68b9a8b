/*
 * Paints text twice with a one-pixel offset so that it looks cut into the surface, and uses this
 * to put the mark on a filled dialog background.
 */
#include "controls/engravedmark.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QRect>

#include <algorithm>

QString KQMakerMarkText()
{
    return QStringLiteral("zoTremont\u00AE");
}

void KQDrawEngravedText(QPainter& painter, const QRect& rect, int flags, const QString& text,
                        const QPalette& palette)
{
    painter.save();
    painter.setPen(palette.color(QPalette::Light));
    painter.drawText(rect, flags, text);
    painter.setPen(palette.color(QPalette::Disabled, QPalette::Text));
    painter.drawText(rect.translated(-1, -1), flags, text);
    painter.restore();
}

namespace {

QFont MarkFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(18);
    font.setWeight(QFont::Weight(200));
    return font;
}

} // namespace

int KQMarkedBackgroundMarkWidth(const QFont& base)
{
    // Measures with the same MarkFont that the painting uses, so the two widths agree.
    return QFontMetrics(MarkFont(base)).horizontalAdvance(KQMakerMarkText());
}

void KQPaintMarkedBackground(QPainter& painter, const QRect& area, const QFont& base,
                             const QPalette& palette)
{
    painter.fillRect(area, palette.color(QPalette::Button));
    const QFont font = MarkFont(base);
    const QFontMetrics metrics(font);
    const QString text = KQMakerMarkText();
    const int bottom = area.bottom() - 5;
    // For an area 40 high from y 0, bottom() is 39 and bottom becomes 34: the rectangle is 35 high
    // and five rows stay free. In a very low area the height stops at 0.
    const QRect rect(area.left() + 10, area.top(), metrics.horizontalAdvance(text),
                     std::max(0, bottom - area.top() + 1));
    painter.save();
    painter.setFont(font);
    KQDrawEngravedText(painter, rect, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, text,
                       palette);
    painter.restore();
}
