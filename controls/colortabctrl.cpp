#include "controls/colortabctrl.h"

#include "controls/colorref.h"

#include <QStyleOptionTab>
#include <QStylePainter>

CColorTabCtrl::CColorTabCtrl(QWidget* parent) : QTabBar(parent)
{
    connect(this, &QTabBar::tabMoved, this, [this](int from, int to) {
        if (from >= 0 && from < m_enabled.size() && to >= 0 && to < m_enabled.size())
            m_enabled.move(from, to);
    });
}

CColorTabCtrl::~CColorTabCtrl() = default;

void CColorTabCtrl::SetSelectedTextColor(std::uint32_t colour)
{
    m_selectedColour = KQColorFromRef(colour);
    m_hasSelectedColour = true;
    update();
}

QColor CColorTabCtrl::GetSelectedTextColour() const
{
    return m_hasSelectedColour ? m_selectedColour : palette().color(QPalette::ButtonText);
}

int CColorTabCtrl::InsertItem(int index, const QString& text, const QIcon& icon)
{
    return insertTab(index, icon, text);
}

void CColorTabCtrl::EnableItem(int index, bool enable)
{
    if (index < 0 || index >= m_enabled.size() || (m_enabled.at(index) != 0) == enable)
        return;
    m_enabled[index] = enable ? 1 : 0;
    update(tabRect(index));
}

int CColorTabCtrl::IsItemEnabled(int index) const
{
    return index >= 0 && index < m_enabled.size() ? m_enabled.at(index) : 0;
}

void CColorTabCtrl::tabInserted(int index)
{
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
    const int extra =
        QFontMetrics(BoldFont()).horizontalAdvance(text) - fontMetrics().horizontalAdvance(text);
    if (extra > 0)
        size.rwidth() += extra;
    return size;
}

void CColorTabCtrl::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    const int current = currentIndex();
    const auto drawTab = [&](int i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        painter.drawControl(QStyle::CE_TabBarTabShape, option);

        QRect rect = option.rect;
        if (!option.icon.isNull()) {
            const QSize size = iconSize();
            const int left = rect.left() + fontMetrics().horizontalAdvance(QLatin1Char(' '));
            option.icon.paint(&painter,
                              QRect(QPoint(left, rect.center().y() - size.height() / 2), size));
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
