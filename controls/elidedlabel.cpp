/*
 * Paints the label's text shortened to the current contents width, computing it anew in Shown for
 * each paint and tooltip request, so a resize or new text needs no bookkeeping.
 */
#include "controls/elidedlabel.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

CElidedLabel::CElidedLabel(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
    setMinimumWidth(0);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    SetElideMode(Qt::ElideRight);
}

void CElidedLabel::SetElideMode(Qt::TextElideMode mode)
{
    m_elideMode = mode;
    setProperty("elideMode", static_cast<int>(mode));
}

void CElidedLabel::SetKeptTail(int characters)
{
    m_keptTail = std::max(characters, 0);
    update();
}

QString CElidedLabel::Shown() const
{
    const QFontMetrics metrics = fontMetrics();
    const QString whole = text();
    const int width = contentsRect().width();
    if (m_keptTail > 0 && m_keptTail < whole.size() && metrics.horizontalAdvance(whole) > width) {
        const QString tail = whole.right(m_keptTail);
        const int room = width - metrics.horizontalAdvance(tail);
        // The tail is kept only if more than the width of "..." remains before it; otherwise the
        // whole text is shortened as one and the tail may be cut.
        if (room > metrics.horizontalAdvance(QStringLiteral("...")))
            return metrics.elidedText(whole.left(whole.size() - m_keptTail), m_elideMode, room) +
                   tail;
    }
    return metrics.elidedText(whole, m_elideMode, width);
}

QSize CElidedLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

void CElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, Shown());
}

bool CElidedLabel::event(QEvent* e)
{
    // Set just before QLabel handles the event and shows the tooltip, so it matches the present
    // width; an empty one shows nothing when the text fits.
    if (e->type() == QEvent::ToolTip)
        setToolTip(Shown() == text() ? QString() : text());
    return QLabel::event(e);
}
