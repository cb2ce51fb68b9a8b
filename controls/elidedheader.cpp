#include "controls/elidedheader.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QToolTip>

#include <algorithm>

namespace {

QString SectionText(const QHeaderView* header, int section)
{
    if (!header->model())
        return {};
    return header->model()->headerData(section, header->orientation(), Qt::DisplayRole).toString();
}

// The section's whole text as its tooltip while it is shortened.
class HeaderTips : public QObject
{
public:
    explicit HeaderTips(QHeaderView* header) : QObject(header), m_header(header)
    {
        setObjectName(QStringLiteral("kqHeaderTips"));
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return false;
        auto* help = static_cast<QHelpEvent*>(event);
        const int section = m_header->logicalIndexAt(help->pos());
        if (section < 0 || !KQHeaderTextElided(m_header, section))
            return false;
        QToolTip::showText(help->globalPos(), SectionText(m_header, section), m_header);
        return true;
    }

private:
    QHeaderView* m_header;
};

// Draws a header label that is wider than its room shortened with "..." (the styles clip it
// at both ends when it is centred).
class ElidingHeaderStyle : public QProxyStyle
{
public:
    // Over the application's own style.
    ElidingHeaderStyle() : QProxyStyle(QApplication::style()->name()) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
        if (element != CE_HeaderLabel || !header || header->text.isEmpty()) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QStyleOptionHeader shortened = *header;
        int room = header->rect.width();
        if (!header->icon.isNull())
            room -= pixelMetric(PM_SmallIconSize, option, widget) +
                    pixelMetric(PM_HeaderMargin, option, widget);
        const QFontMetrics metrics = widget ? widget->fontMetrics() : header->fontMetrics;
        shortened.text = metrics.elidedText(header->text, Qt::ElideRight, std::max(room, 0));
        QProxyStyle::drawControl(element, &shortened, painter, widget);
    }
};

// One such style for every header, alive as long as the application.
QStyle* HeaderStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new ElidingHeaderStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

} // namespace

void KQElideHeaderTexts(QHeaderView* header)
{
    if (!header ||
        header->findChild<QObject*>(QStringLiteral("kqHeaderTips"), Qt::FindDirectChildrenOnly))
        return;
    header->setTextElideMode(Qt::ElideRight);
    // The application's style, with the labels shortened.
    header->setStyle(HeaderStyle());
    header->viewport()->installEventFilter(new HeaderTips(header));
}

bool KQHeaderTextElided(const QHeaderView* header, int section)
{
    if (!header || section < 0)
        return false;
    const QString text = SectionText(header, section);
    if (text.isEmpty())
        return false;
    // The room the style leaves for the label: the section less its margins.
    QStyleOptionHeader option;
    option.initFrom(header);
    option.rect = QRect(0, 0, header->sectionSize(section), header->height());
    option.text = text;
    option.section = section;
    option.orientation = header->orientation();
    const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
    const int room = label.isValid() ? label.width() : option.rect.width();
    return header->fontMetrics().horizontalAdvance(text) > room;
}
