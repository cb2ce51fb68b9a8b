#include "controls/staticlink.h"

#include "controls/colorref.h"
#include "platform/desktopservices.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

CStaticLink::CStaticLink(QWidget* parent) : QLabel(parent)
{
    Init();
}

CStaticLink::CStaticLink(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    Init();
}

CStaticLink::~CStaticLink() = default;

void CStaticLink::Init()
{
    backgroundColor = KQColorToRef(palette().color(QPalette::Button));
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
}

void CStaticLink::SetLinkColor(std::uint32_t colour)
{
    linkColor = colour;
    update();
}

int CStaticLink::SetLinkText(const QString& text)
{
    if (text.isNull())
        return 0;
    if (ellipsis || imageIndex >= 0 || transparentText) {
        setText(QString());
        m_displayText = text;
    } else {
        setText(text);
        m_displayText.clear();
    }
    // The room the text asks for follows it (sizeHint), also when it is drawn by the link.
    updateGeometry();
    update();
    return 1;
}

int CStaticLink::GetFontHeight() const
{
    return QFontInfo(font()).pixelSize();
}

QColor CStaticLink::GetTextColour() const
{
    if (m_hovering)
        return KQColorFromRef(hoverColor);
    return KQColorFromRef(visited ? visitedColor : linkColor);
}

QUrl CStaticLink::OpenableUrl(const QString& target)
{
    const QUrl url(target.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return {};
    const QString scheme = url.scheme();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
        !url.host().isEmpty())
        return url;
    if (scheme == QLatin1String("mailto") && !url.path().isEmpty())
        return url;
    return {};
}

QFont CStaticLink::LinkFont(bool hovering) const
{
    QFont f = font();
    f.setUnderline(hovering || underline);
    if (bold)
        f.setBold(true);
    if (fontHeight != 0)
        f.setPixelSize(fontHeight < 0 ? -fontHeight : fontHeight);
    return f;
}

// ------------------------------------------------------------------------- mouse and click

void CStaticLink::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QLabel::enterEvent(event);
}

void CStaticLink::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QLabel::leaveEvent(event);
}

void CStaticLink::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void CStaticLink::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        event->accept();
        if (rect().contains(event->position().toPoint())) {
            emit clicked();
            OnClicked();
        }
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void CStaticLink::OnClicked()
{
    if (notify) {
        emit notifyClicked();
        return;
    }
    const QUrl url = OpenableUrl(target.isEmpty() ? text() : target);
    if (url.isEmpty() || !KQOpenUrl(url)) {
        Beep();
        return;
    }
    visited = true;
    update();
}

void CStaticLink::Beep()
{
    QApplication::beep();
}

// ---------------------------------------------------------------------------------- drawing

QRect CStaticLink::TextRect() const
{
    QRect textRect = rect();
    if (imageIndex >= 0 && imageList && rect().width() > 1 && imageAlignment != 1 &&
        !imageList->Icon(imageIndex).isNull())
        textRect.setLeft(textRect.left() + imageList->IconSize().width() + 5);
    return textRect;
}

QSize CStaticLink::sizeHint() const
{
    QSize hint = QLabel::sizeHint();
    if (m_displayText.isEmpty())
        return hint;
    // The text the link draws itself, whole, after its picture.
    const QFontMetrics metrics(LinkFont(false));
    int width = metrics.horizontalAdvance(m_displayText) + 2 * margin();
    if (imageIndex >= 0 && imageList && imageAlignment != 1)
        width += imageList->IconSize().width() + 5;
    hint.setWidth(std::max(hint.width(), width));
    hint.setHeight(std::max(hint.height(), metrics.height()));
    return hint;
}

QString CStaticLink::ShownText() const
{
    const QString whole = m_displayText.isEmpty() ? text() : m_displayText;
    if (!ellipsis ||
        (ellipsisFlags != kq::DT_PATH_ELLIPSIS && ellipsisFlags != kq::DT_END_ELLIPSIS))
        return whole;
    const Qt::TextElideMode mode =
        ellipsisFlags == kq::DT_PATH_ELLIPSIS ? Qt::ElideMiddle : Qt::ElideRight;
    return QFontMetrics(LinkFont(m_hovering && hoverFont))
        .elidedText(whole, mode, TextRect().width());
}

bool CStaticLink::event(QEvent* event)
{
    // A text shortened with "..." shows whole as the tooltip (unless the owner gave one).
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const QString whole = m_displayText.isEmpty() ? text() : m_displayText;
        if (ShownText() != whole) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), whole, this);
            return true;
        }
    }
    return QLabel::event(event);
}

void CStaticLink::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    if (backgroundMode == 2)
        painter.fillRect(client, KQColorFromRef(backgroundColor));

    if (imageIndex >= 0 && imageList && client.width() > 1) {
        const QIcon icon = imageList->Icon(imageIndex);
        const QSize size = imageList->IconSize();
        if (!icon.isNull()) {
            const bool centred = imageAlignment == 1;
            const int x = centred ? (client.width() - size.width()) / 2 + 2 : 0;
            const int y = (client.height() - size.height()) / 2 - 2;
            icon.paint(&painter, QRect(QPoint(x, y), size));
        }
    }

    painter.setFont(LinkFont(m_hovering && hoverFont));
    painter.setPen(GetTextColour());
    const Qt::Alignment align = (alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
    const QString shown = ShownText();
    painter.drawText(TextRect(),
                     static_cast<int>(align) | Qt::TextSingleLine |
                         (ellipsis ? 0 : static_cast<int>(Qt::TextDontClip)),
                     shown);
}
