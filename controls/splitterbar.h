#pragma once
// The bar between the two panes of a dialog (the differences dialog's lists, the SQL console):
// a splitter whose 5-pixel handle is dragged with a tracking line, within a range the owner
// sets (until then it does not move). On every release it tells how far it moved and asks the
// owner to lay its window out again.
//
// Also the window helpers that move one edge of a child widget or shift it, for dialogs laid
// out by hand.

#include "kqcontrols_export.h"

#include <QSplitter>
#include <QSplitterHandle>

class KQCONTROLS_EXPORT CSplitterBar : public QSplitter
{
    Q_OBJECT
public:
    explicit CSplitterBar(QWidget* parent = nullptr);
    explicit CSplitterBar(Qt::Orientation orientation, QWidget* parent = nullptr);
    ~CSplitterBar() override;

    // The drag range of the bar's centre in the splitter's coordinates: before and after the
    // centre given, or the bar's centre now when it is negative.
    void SetRange(int before, int after, int centre = -1);
    int GetMinimum() const { return m_minimum; }
    int GetMaximum() const { return m_maximum; }
    // The centre of the (first) bar across it, in the splitter's coordinates.
    int GetBarCentre() const;

signals:
    // The bar was released: its new position minus its position at the press, in pixels
    // (positive: right or down).
    void moved(int delta);
    // The owner lays its window out again.
    void recalcLayout();

protected:
    QSplitterHandle* createHandle() override;

private:
    friend class CSplitterBarHandle;
    int Across(const QPoint& point) const;
    int HandleCentre(const QSplitterHandle* handle) const;
    int Clamp(int centre) const;
    void BeginDrag(QSplitterHandle* handle);
    void TrackTo(QSplitterHandle* handle, int centre);
    void EndDrag(QSplitterHandle* handle, int centre);

    int m_minimum = -1;
    int m_maximum = -1;
    bool m_rangeSet = false;
    int m_startCentre = 0;
};

// The bar's handle: a raised 3-D border, a grey frame and a dark middle.
class KQCONTROLS_EXPORT CSplitterBarHandle : public QSplitterHandle
{
    Q_OBJECT
public:
    CSplitterBarHandle(Qt::Orientation orientation, CSplitterBar* bar);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int CentreFor(QMouseEvent* event) const;

    CSplitterBar* m_bar;
    bool m_dragging = false;
    int m_pressOffset = 0; // the press's distance from the handle's centre
};

// Moves one edge of a child widget in its parent: side 1 the right edge by +delta, side 2 the
// left edge by -delta (KQChangeWindowWidth); side 3 the bottom edge by +delta, side 4 the top
// edge by -delta (KQChangeWindowHeight); other sides keep the size. KQOffsetWindow moves the
// widget left by left and down by down. Nothing happens to a widget without a parent.
KQCONTROLS_EXPORT void KQChangeWindowWidth(QWidget* widget, int delta, int side);
KQCONTROLS_EXPORT void KQChangeWindowHeight(QWidget* widget, int delta, int side);
KQCONTROLS_EXPORT void KQOffsetWindow(QWidget* widget, int left, int down);
