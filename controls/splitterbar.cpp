/*
 * Provides a splitter whose bar shows a rubber band while it is dragged and moves the panes only
 * on release. The handle turns mouse events into a bar centre in the splitter's coordinates and
 * calls BeginDrag, TrackTo and EndDrag in that order; the bar clamps the centre and passes it to
 * Qt. Positions travel as centres, while Qt takes the leading edge, hence the half widths
 * subtracted. The free functions at the end resize or shift child widgets by a delta.
 */
#include "controls/splitterbar.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kBarThickness = 5;
} // namespace

CSplitterBar::CSplitterBar(QWidget* parent) : CSplitterBar(Qt::Horizontal, parent) {}

CSplitterBar::CSplitterBar(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent)
{
    setHandleWidth(kBarThickness);
    setOpaqueResize(false);
    setChildrenCollapsible(false);
}

CSplitterBar::~CSplitterBar() = default;

QSplitterHandle* CSplitterBar::createHandle()
{
    return new CSplitterBarHandle(orientation(), this);
}

int CSplitterBar::Across(const QPoint& point) const
{
    return orientation() == Qt::Horizontal ? point.x() : point.y();
}

int CSplitterBar::HandleCentre(const QSplitterHandle* handle) const
{
    const QRect g = handle->geometry();
    return orientation() == Qt::Horizontal ? g.left() + g.width() / 2 : g.top() + g.height() / 2;
}

int CSplitterBar::GetBarCentre() const
{
    // Starts at 1 because Qt keeps handle 0 hidden, before the first widget. With fewer than two
    // widgets the result is -1.
    for (int i = 1; i < count(); ++i)
        if (QSplitterHandle* h = handle(i))
            return HandleCentre(h);
    return -1;
}

// Sets the limits as fixed positions around a centre, a negative one meaning the bar's present
// place. Centre 200 with before 50 and after 80 allows 150 to 280, and these limits do not follow
// the bar later.
void CSplitterBar::SetRange(int before, int after, int centre)
{
    if (centre < 0)
        centre = GetBarCentre();
    m_minimum = centre - before;
    m_maximum = centre + after;
    m_rangeSet = true;
}

int CSplitterBar::Clamp(int centre) const
{
    if (!m_rangeSet)
        return m_startCentre; // no range yet: the bar stays where it is
    // The upper limit is raised to the lower if it lies below it, as qBound needs them in order.
    return qBound(m_minimum, centre, qMax(m_minimum, m_maximum));
}

void CSplitterBar::BeginDrag(QSplitterHandle* handle)
{
    m_startCentre = HandleCentre(handle);
    // A bar 5 wide centred at 100 has its edge at 98, the same rounding as in HandleCentre.
    setRubberBand(m_startCentre - handleWidth() / 2);
}

void CSplitterBar::TrackTo(QSplitterHandle*, int centre)
{
    setRubberBand(Clamp(centre) - handleWidth() / 2);
}

void CSplitterBar::EndDrag(QSplitterHandle* handle, int centre)
{
    // A negative position hides the rubber band.
    setRubberBand(-1);
    moveSplitter(Clamp(centre) - handleWidth() / 2, indexOf(handle));
    // The shift is measured after the move, since Qt may stop the bar earlier to respect the
    // panes' minimum sizes.
    emit moved(HandleCentre(handle) - m_startCentre);
    emit recalcLayout();
}

// --------------------------------------------------------------------------------- the handle

CSplitterBarHandle::CSplitterBarHandle(Qt::Orientation orientation, CSplitterBar* bar)
    : QSplitterHandle(orientation, bar), m_bar(bar)
{
}

void CSplitterBarHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = rect();
    // The raised border: light at the top and left, shadow at the bottom and right.
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
    // Inside it the wide grey frame and the dark middle.
    const QRect inner = r.adjusted(1, 1, -1, -1);
    painter.fillRect(inner, QColor(153, 153, 153));
    painter.fillRect(inner.adjusted(1, 1, -1, -1), QColor(50, 50, 50));
}

int CSplitterBarHandle::CentreFor(QMouseEvent* event) const
{
    // Taking off the press offset keeps the grabbed point under the mouse: pressed at 102 on a bar
    // centred at 100, a move to 130 gives 128.
    return m_bar->Across(mapToParent(event->position().toPoint())) - m_pressOffset;
}

void CSplitterBarHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QSplitterHandle::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_pressOffset =
        m_bar->Across(mapToParent(event->position().toPoint())) - m_bar->HandleCentre(this);
    m_bar->BeginDrag(this);
    event->accept();
}

void CSplitterBarHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        QSplitterHandle::mouseMoveEvent(event);
        return;
    }
    m_bar->TrackTo(this, CentreFor(event));
    event->accept();
}

void CSplitterBarHandle::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button during a drag does not end it.
    if (!m_dragging || event->button() != Qt::LeftButton) {
        QSplitterHandle::mouseReleaseEvent(event);
        return;
    }
    // Cleared before EndDrag, whose signals may run other code.
    m_dragging = false;
    m_bar->EndDrag(this, CentreFor(event));
    event->accept();
}

// ---------------------------------------------------------------------------- window helpers

namespace {
bool Movable(const QWidget* widget)
{
    // Only child widgets qualify: their geometry is relative to a parent.
    return widget && !widget->isWindow() && widget->parentWidget();
}
} // namespace

void KQChangeWindowWidth(QWidget* widget, int delta, int side)
{
    if (!Movable(widget))
        return;
    QRect g = widget->geometry();
    // A positive delta widens the widget on either side: 1 moves the right edge, 2 the left, and
    // another value changes nothing.
    if (side == 1)
        g.setRight(g.right() + delta);
    else if (side == 2)
        g.setLeft(g.left() - delta);
    widget->setGeometry(g);
}

void KQChangeWindowHeight(QWidget* widget, int delta, int side)
{
    if (!Movable(widget))
        return;
    QRect g = widget->geometry();
    if (side == 3)
        g.setBottom(g.bottom() + delta);
    else if (side == 4)
        g.setTop(g.top() - delta);
    widget->setGeometry(g);
}

void KQOffsetWindow(QWidget* widget, int left, int down)
{
    if (!Movable(widget))
        return;
    // A positive left moves towards the left: from (100, 40), left 10 and down 5 give (90, 45).
    widget->move(widget->pos() + QPoint(-left, down));
}
