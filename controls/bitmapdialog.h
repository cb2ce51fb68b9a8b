#pragma once
// A dialog with a picture as its background (the About box): drawn at the top left, tiled,
// centred or stretched over the client area, or at the top left with the dialog sized to it;
// dragged by a press anywhere on it; one colour of the picture can be made see-through.

#include "kqcontrols_export.h"

#include <QDialog>
#include <QPixmap>

#include <cstdint>

class KQCONTROLS_EXPORT CBitmapDialog : public QDialog
{
    Q_OBJECT
public:
    // Background modes.
    enum
    {
        TopLeft = 0,
        Tiled = 1,
        Centred = 2,
        Stretched = 3,
        TopLeftSized = 4 // top left, the dialog takes the picture's size when the mode is set
    };

    explicit CBitmapDialog(QWidget* parent = nullptr);
    ~CBitmapDialog() override;

    // Makes the picture the background (a null picture removes it) and repaints.
    bool SetBitmap(const QPixmap& bitmap);
    // Loads the picture from a file or resource path; false, and no picture, when it cannot.
    bool SetBitmap(const QString& path);
    const QPixmap& GetBitmap() const { return m_bitmap; }
    // Mode 4 with a picture sizes the dialog to it at once (a later picture does not).
    void SetBitmapMode(int mode);
    int GetBitmapMode() const { return m_mode; }
    void SetDraggable(bool draggable) { m_draggable = draggable; }
    bool IsDraggable() const { return m_draggable; }
    // Makes the pixels of the colour (COLORREF) in the background see-through, or shows the
    // whole dialog again.
    bool SetTransparentColor(std::uint32_t colourKey, bool enable);

    // Where the picture's top left corner goes for a centred picture: halves of the difference
    // rounded toward minus infinity.
    static QPoint CentredOrigin(QSize client, QSize bitmap);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void PaintBackground(QPainter& painter, QSize client) const;
    void UpdateMask();

    QPixmap m_bitmap;
    int m_mode = TopLeft;
    bool m_draggable = true;
    bool m_dragging = false;
    QPoint m_pressGlobal;
    QPoint m_startPosition;
    bool m_keyed = false;
    std::uint32_t m_colourKey = 0;
};
