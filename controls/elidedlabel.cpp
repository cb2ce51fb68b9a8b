#include "controls/elidedlabel.h"

#include <QEvent>
#include <QPainter>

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

QString CElidedLabel::Shown() const
{
    return fontMetrics().elidedText(text(), m_elideMode, contentsRect().width());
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
    if (e->type() == QEvent::ToolTip)
        setToolTip(Shown() == text() ? QString() : text());
    return QLabel::event(e);
}
