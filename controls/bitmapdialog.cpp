/*
 * Paints a picture behind a dialog and, while a key colour is on, shapes the window so that pixels
 * of that colour are left out. UpdateMask renders the background off screen with the same
 * PaintBackground that paintEvent uses, so shape and picture agree; it has to run again whenever
 * the picture, mode, key or size changes. A left press moves the dialog, through the window system
 * or through the mouse handlers here.
 */
#include "controls/bitmapdialog.h"

#include "controls/colorref.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {
// Plain division truncates toward zero, so a negative value is negated, halved rounding up and
// negated back: -5 gives -((5 + 1) / 2) = -3, where -5 / 2 gives -2.
int FloorHalf(int value)
{
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}
} // namespace

CBitmapDialog::CBitmapDialog(QWidget* parent) : QDialog(parent) {}

CBitmapDialog::~CBitmapDialog() = default;

bool CBitmapDialog::SetBitmap(const QPixmap& bitmap)
{
    m_bitmap = bitmap;
    UpdateMask();
    update();
    return true;
}

bool CBitmapDialog::SetBitmap(const QString& path)
{
    QPixmap bitmap;
    const bool loaded = bitmap.load(path);
    SetBitmap(loaded ? bitmap : QPixmap());
    return loaded;
}

void CBitmapDialog::SetBitmapMode(int mode)
{
    m_mode = mode;
    if (mode == TopLeftSized && !m_bitmap.isNull())
        resize(m_bitmap.size());
    // Needed besides resizeEvent, which does not come at once for a hidden dialog, nor at all when
    // the size stays the same.
    UpdateMask();
    update();
}

bool CBitmapDialog::SetTransparentColor(std::uint32_t colourKey, bool enable)
{
    m_keyed = enable;
    m_colourKey = colourKey;
    UpdateMask();
    update();
    return true;
}

QPoint CBitmapDialog::CentredOrigin(QSize client, QSize bitmap)
{
    // A picture 105 wide in a client 100 wide starts at FloorHalf(-5) = -3: 3 pixels are cut at
    // the left, 2 at the right.
    return QPoint(FloorHalf(client.width() - bitmap.width()),
                  FloorHalf(client.height() - bitmap.height()));
}

void CBitmapDialog::PaintBackground(QPainter& painter, QSize client) const
{
    // A null picture has width and height 0, with which the tiling loops would never advance.
    if (m_bitmap.isNull())
        return;
    const int w = m_bitmap.width();
    const int h = m_bitmap.height();
    switch (m_mode) {
    case Tiled:
        for (int y = 0; y < client.height(); y += h)
            for (int x = 0; x < client.width(); x += w)
                painter.drawPixmap(x, y, m_bitmap);
        break;
    case Centred:
        painter.drawPixmap(CentredOrigin(client, m_bitmap.size()), m_bitmap);
        break;
    case Stretched:
        painter.drawPixmap(QRect(QPoint(0, 0), client), m_bitmap);
        break;
    // TopLeft, TopLeftSized and unknown mode values.
    default:
        painter.drawPixmap(0, 0, m_bitmap);
        break;
    }
}

void CBitmapDialog::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    PaintBackground(painter, size());
}

void CBitmapDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (!m_bitmap.isNull()) {
        UpdateMask();
        update();
    }
}

// The mask leaves out the background's pixels of the key colour.
void CBitmapDialog::UpdateMask()
{
    if (!m_keyed || m_bitmap.isNull() || size().isEmpty()) {
        clearMask();
        return;
    }
    const QColor key = KQColorFromRef(m_colourKey);
    // RGB32 pixels read back with alpha 255, as key.rgb() has, so the mask can compare whole
    // values.
    QImage background(size(), QImage::Format_RGB32);
    // What is not the picture is never the key colour.
    background.fill(key.rgb() ^ 0x00FFFFFFu);
    QPainter painter(&background);
    PaintBackground(painter, size());
    painter.end();
    // createMaskFromColor makes the key pixels white on black, and QBitmap takes black as the set
    // bits, so MaskInColor leaves the key pixels out of the window.
    setMask(QBitmap::fromImage(background.createMaskFromColor(key.rgb(), Qt::MaskInColor)));
}

// ------------------------------------------------------------------------------------ moving

void CBitmapDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_draggable) {
        // The window manager moves the window when it can; otherwise the dialog follows the
        // mouse itself until the button is released.
        if (windowHandle() && windowHandle()->startSystemMove()) {
            // m_dragging stays false here, so the move and release handlers leave a system move
            // alone.
            event->accept();
            return;
        }
        m_dragging = true;
        m_pressGlobal = event->globalPosition().toPoint();
        m_startPosition = pos();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void CBitmapDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        // Screen coordinates, because local ones shift as the dialog moves. Dialog at x 400,
        // pressed at 500, mouse now at 520: 400 + 520 - 500 = 420.
        move(m_startPosition + event->globalPosition().toPoint() - m_pressGlobal);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CBitmapDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        m_dragging = false;
        event->accept();
        return;
    }
    QDialog::mouseReleaseEvent(event);
}
