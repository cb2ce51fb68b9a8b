/*
 * Replaces the base tab bar's geometry, hit testing, mouse handling and drawing with its own,
 * computed afresh from the tab size hints and the current index whenever it is needed. LayOut is
 * the centre: tabRect, tabAt, RowCount and paintEvent all take their rectangles from it, so what
 * is drawn and what is clicked agree. No layout is stored, so a change of width, tabs or current
 * tab needs only a repaint. The one state kept beside the base class's tabs is a list of enabled
 * flags, which the insert, remove and move hooks hold in step with the tab indexes.
 */
#include "controls/colortabctrl.h"

#include "controls/colorref.h"

#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>

#include <algorithm>

CColorTabCtrl::CColorTabCtrl(QWidget* parent) : QTabBar(parent)
{
    // The rows replace scrolling and shortened labels: every label is shown whole.
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
    setMovable(false);
    // Without tracking, move events would arrive only while a button is held, and the hover
    // highlight would not follow the mouse.
    setMouseTracking(true);
    // As tall as its rows: a height the layout may raise to the rows the width needs.
    QSizePolicy policy = sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A new current tab may turn the rows.
    connect(this, &QTabBar::currentChanged, this, [this] { update(); });
    // Dragging is off, but moveTab called from code still emits this signal, and the flag has to
    // travel with its tab.
    connect(this, &QTabBar::tabMoved, this, [this](int from, int to) {
        if (from >= 0 && from < m_enabled.size() && to >= 0 && to < m_enabled.size())
            m_enabled.move(from, to);
    });
}

CColorTabCtrl::~CColorTabCtrl() = default;

void CColorTabCtrl::SetSelectedTextColor(std::uint32_t colour)
{
    m_selectedColour = KQColorFromRef(colour);
    // A separate flag, because every COLORREF value, black included, is a colour the owner may
    // set.
    m_hasSelectedColour = true;
    update();
}

QColor CColorTabCtrl::GetSelectedTextColour() const
{
    return m_hasSelectedColour ? m_selectedColour : palette().color(QPalette::ButtonText);
}

int CColorTabCtrl::InsertItem(int index, const QString& text, const QIcon& icon)
{
    // The enabled flag is not set here: insertTab calls tabInserted, which adds it.
    return insertTab(index, icon, text);
}

void CColorTabCtrl::EnableItem(int index, bool enable)
{
    if (index < 0 || index >= m_enabled.size() || (m_enabled.at(index) != 0) == enable)
        return;
    m_enabled[index] = enable ? 1 : 0;
    // Enabling changes only the drawing, not the tab's size, so repainting its rectangle is enough
    // and no new layout is needed.
    update(tabRect(index));
}

int CColorTabCtrl::IsItemEnabled(int index) const
{
    return index >= 0 && index < m_enabled.size() ? m_enabled.at(index) : 0;
}

void CColorTabCtrl::tabInserted(int index)
{
    // Tabs added through the base class's addTab or insertTab pass through here too, so the list
    // has one flag per tab whichever way a tab came.
    m_enabled.insert(index, 1);
    QTabBar::tabInserted(index);
}

void CColorTabCtrl::tabRemoved(int index)
{
    if (index >= 0 && index < m_enabled.size())
        m_enabled.removeAt(index);
    QTabBar::tabRemoved(index);
}

QFont CColorTabCtrl::BoldFont() const
{
    QFont bold = font();
    bold.setBold(true);
    return bold;
}

// Room for the label drawn bold when the tab is selected.
QSize CColorTabCtrl::tabSizeHint(int index) const
{
    QSize size = QTabBar::tabSizeHint(index);
    const QString text = tabText(index);
    // The base hint measures the regular font, so the difference to bold is added: a label 40
    // pixels wide in regular and 46 in bold makes the tab 6 wider. All tabs get this room, so
    // selecting one does not shift the others.
    const int extra =
        QFontMetrics(BoldFont()).horizontalAdvance(text) - fontMetrics().horizontalAdvance(text);
    if (extra > 0)
        size.rwidth() += extra;
    return size;
}

// ------------------------------------------------------------------------------------ rows

int CColorTabCtrl::RowHeight() const
{
    int height = 0;
    for (int i = 0; i < count(); ++i)
        height = std::max(height, tabSizeHint(i).height());
    // One height serves all rows, that of the tallest tab; an empty bar has none to measure and
    // takes the base class's height.
    return height > 0 ? height : QTabBar::sizeHint().height();
}

QList<QRect> CColorTabCtrl::LayOut(int width, int* rowCount) const
{
    const int n = count();
    QList<QRect> rects;
    // Rows of tabs in their order, a new row where the next tab would not fit.
    QList<QList<int>> rows;
    QList<int> widths;
    int used = 0;
    for (int i = 0; i < n; ++i) {
        const int w = tabSizeHint(i).width();
        widths.append(w);
        // Rows fill greedily: widths 60, 50 and 40 at width 100 give the rows 60 and 50 + 40,
        // since 60 + 50 is too wide. A tab wider than the bar gets a row to itself and runs past
        // the edge.
        if (rows.isEmpty() || (used + w > width && !rows.last().isEmpty())) {
            rows.append(QList<int>());
            used = 0;
        }
        rows.last().append(i);
        used += w;
    }
    if (rowCount)
        *rowCount = std::max<int>(static_cast<int>(rows.size()), 1);
    rects.resize(n);
    if (rows.isEmpty())
        return rects;
    const int height = RowHeight();
    const int total = static_cast<int>(rows.size());
    // The current tab's row goes to the bottom; the others keep their turn above it.
    int currentRow = total - 1;
    // With no current tab (index -1) no row matches, the last row stays the lowest and the order
    // is unchanged.
    for (int r = 0; r < total; ++r)
        if (rows[r].contains(currentIndex()))
            currentRow = r;
    for (int r = 0; r < total; ++r) {
        // Rotates the rows. With three rows and the current tab in row 0, rows 0, 1 and 2 land at
        // places 2, 0 and 1. The added multiple of total keeps the left side of % from going
        // negative.
        const int place = (r - currentRow - 1 + 2 * total) % total;
        const int y = place * height;
        int rowWidth = 0;
        for (int i : rows[r])
            rowWidth += widths[i];
        // More than one row: each row fills the width, its tabs sharing what is left.
        const int spare = total > 1 ? std::max(width - rowWidth, 0) : 0;
        const int tabs = static_cast<int>(rows[r].size());
        int x = 0;
        for (int k = 0; k < tabs; ++k) {
            const int i = rows[r][k];
            // Differences of running shares lose no pixel to rounding: 10 spare pixels over three
            // tabs give 3, 3 and 4.
            const int extra = spare * (k + 1) / tabs - spare * k / tabs;
            rects[i] = QRect(x, y, widths[i] + extra, height);
            x += widths[i] + extra;
        }
    }
    return rects;
}

int CColorTabCtrl::RowCount(int width) const
{
    int rows = 1;
    LayOut(width, &rows);
    return rows;
}

QRect CColorTabCtrl::tabRect(int index) const
{
    if (index < 0 || index >= count())
        return QRect();
    // tabRect and tabAt are not virtual in QTabBar, so a call through a QTabBar pointer gets the
    // base class's layout instead of these rows.
    return LayOut(width()).value(index);
}

int CColorTabCtrl::tabAt(const QPoint& point) const
{
    // One layout serves the whole search; asking tabRect for each tab would lay out all tabs every
    // time.
    const QList<QRect> rects = LayOut(width());
    for (int i = 0; i < rects.size(); ++i)
        if (rects[i].contains(point))
            return i;
    return -1;
}

QSize CColorTabCtrl::sizeHint() const
{
    // All tabs in one row.
    int width = 0;
    for (int i = 0; i < count(); ++i)
        width += tabSizeHint(i).width();
    return QSize(width, RowHeight());
}

QSize CColorTabCtrl::minimumSizeHint() const
{
    // The widest tab; narrower owners get more rows.
    int width = 0;
    for (int i = 0; i < count(); ++i)
        width = std::max(width, tabSizeHint(i).width());
    // The height is that of a single row; the further rows a narrow bar needs come from
    // heightForWidth.
    return QSize(width, RowHeight());
}

int CColorTabCtrl::heightForWidth(int width) const
{
    return RowCount(width) * RowHeight();
}

// ------------------------------------------------------------------------------------ mouse

void CColorTabCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The press is not passed to the base class, which would look for the tab in its own geometry.
    const int index = tabAt(event->position().toPoint());
    if (index >= 0 && index != currentIndex()) {
        setCurrentIndex(index);
        // The rows may have turned: the current tab's row is the lowest.
        update();
    }
    event->accept();
}

void CColorTabCtrl::mouseMoveEvent(QMouseEvent* event)
{
    const int hover = tabAt(event->position().toPoint());
    if (hover != m_hover) {
        m_hover = hover;
        update();
    }
    event->accept();
}

void CColorTabCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class never saw the press, so it is not given the release either.
    event->accept();
}

void CColorTabCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of two quick clicks arrives as a double click; handled as a press, it still
    // selects the tab under it.
    mousePressEvent(event);
}

bool CColorTabCtrl::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Leave:
    case QEvent::HoverLeave:
        if (m_hover >= 0) {
            m_hover = -1;
            update();
        }
        break;
    case QEvent::HoverMove:
    case QEvent::HoverEnter:
        // The hover follows the rows drawn here, not the single row of the base class.
        return QWidget::event(event);
    default:
        break;
    }
    return QTabBar::event(event);
}

// ---------------------------------------------------------------------------------- drawing

void CColorTabCtrl::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    const int current = currentIndex();
    int rowCount = 1;
    const QList<QRect> rects = LayOut(width(), &rowCount);
    // The base line goes under the lowest row, overlapping it. Two rows of 24 pixels end at y 47;
    // with an overlap of 2 the line starts at 46 and is 2 high.
    if (drawBase() && current >= 0) {
        QStyleOptionTabBarBase base;
        base.initFrom(this);
        base.shape = shape();
        base.documentMode = documentMode();
        base.selectedTabRect = rects.value(current);
        base.tabBarRect = QRect(0, 0, width(), rowCount * RowHeight());
        const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
        base.rect = QRect(0, base.tabBarRect.bottom() + 1 - overlap, width(), overlap);
        painter.drawPrimitive(QStyle::PE_FrameTabBarBase, base);
    }
    const auto drawTab = [&](int i) {
        QStyleOptionTab option;
        // The base class fills in its own rectangle, hover state and possibly shortened text, so
        // these are replaced with the values of this layout.
        initStyleOption(&option, i);
        option.rect = rects.value(i);
        option.text = tabText(i);
        option.state &= ~QStyle::State_MouseOver;
        if (i == m_hover && underMouse())
            option.state |= QStyle::State_MouseOver;
        // Its place in its row, for the styles that draw the ends of a row differently.
        const bool first = option.rect.left() == 0;
        // The second test is for a single row, which is not stretched: its last tab can end well
        // before the bar's right edge.
        const bool last = option.rect.right() >= width() - 1 ||
                          std::none_of(rects.begin(), rects.end(), [&](const QRect& r) {
                              return r.top() == option.rect.top() && r.left() > option.rect.left();
                          });
        option.position = first && last ? QStyleOptionTab::OnlyOneTab
                          : first       ? QStyleOptionTab::Beginning
                          : last        ? QStyleOptionTab::End
                                        : QStyleOptionTab::Middle;
        // The style draws only the tab's shape. Icon and label are painted below, as the bold
        // font, own colour and embossing are not the style's.
        painter.drawControl(QStyle::CE_TabBarTabShape, option);

        QRect rect = option.rect;
        if (!option.icon.isNull()) {
            const QSize size = iconSize();
            const int left = rect.left() + fontMetrics().horizontalAdvance(QLatin1Char(' '));
            option.icon.paint(&painter,
                              QRect(QPoint(left, rect.center().y() - size.height() / 2), size));
            // The label is centred in what the icon leaves, not in the whole tab.
            rect.setLeft(left + size.width());
        }
        const int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
        const QString text = option.text;
        if (IsItemEnabled(i)) {
            const bool selected = i == current;
            painter.setFont(selected ? BoldFont() : font());
            painter.setPen(selected ? GetSelectedTextColour()
                                    : palette().color(QPalette::ButtonText));
            painter.drawText(rect, flags, text);
        } else {
            // Embossed: the light colour one pixel right and down, then the grey text.
            painter.setFont(font());
            painter.setPen(palette().color(QPalette::Light));
            painter.drawText(rect.translated(1, 1), flags, text);
            painter.setPen(palette().color(QPalette::Disabled, QPalette::ButtonText));
            painter.drawText(rect, flags, text);
        }
    };
    // The selected tab last, over its neighbours.
    for (int i = 0; i < count(); ++i)
        if (i != current)
            drawTab(i);
    if (current >= 0)
        drawTab(current);
}
