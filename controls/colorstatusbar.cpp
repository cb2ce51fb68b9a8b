#include "controls/colorstatusbar.h"

#include "controls/colorref.h"

#include <QHBoxLayout>
#include <QLabel>

// One pane: a picture (when set) and the text, left and top aligned with a 2-pixel margin.
struct CColorStatusBar::Pane : public QWidget
{
    explicit Pane(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(2, 0, 2, 0);
        layout->setSpacing(2);
        icon = new QLabel(this);
        icon->setFixedSize(16, 16);
        icon->hide();
        text = new QLabel(this);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        text->setTextFormat(Qt::PlainText);
        layout->addWidget(icon);
        layout->addWidget(text, 1);
    }

    QLabel* icon;
    QLabel* text;
};

CColorStatusBar::CColorStatusBar(QWidget* parent) : QStatusBar(parent) {}

CColorStatusBar::~CColorStatusBar() = default;

bool CColorStatusBar::SetIndicators(int count)
{
    if (count < 0 || count > kMaxPanes)
        return false;
    for (int i = 0; i < m_paneCount; ++i) {
        removeWidget(m_panes[static_cast<std::size_t>(i)]);
        delete m_panes[static_cast<std::size_t>(i)];
        m_panes[static_cast<std::size_t>(i)] = nullptr;
    }
    m_paneCount = count;
    for (int i = 0; i < count; ++i) {
        auto* pane = new Pane(this);
        m_panes[static_cast<std::size_t>(i)] = pane;
        addPermanentWidget(pane, i == 0 ? 1 : 0);
        ShowPane(i);
    }
    return true;
}

void CColorStatusBar::ShowPane(int pane)
{
    Pane* p = Valid(pane) ? m_panes[static_cast<std::size_t>(pane)] : nullptr;
    if (!p)
        return;
    const auto i = static_cast<std::size_t>(pane);
    QPalette palette = p->text->palette();
    palette.setColor(QPalette::WindowText, KQColorFromRef(m_colours[i]));
    p->text->setPalette(palette);
    p->text->setText(m_texts[i]);
    if (m_icons[i].isNull()) {
        p->icon->clear();
        p->icon->hide();
    } else {
        p->icon->setPixmap(m_icons[i].pixmap(16, 16));
        p->icon->show();
    }
}

void CColorStatusBar::SetPaneWidth(int pane, int width)
{
    QWidget* p = GetPane(pane);
    if (!p)
        return;
    if (width > 0) {
        p->setFixedWidth(width);
    } else {
        p->setMinimumWidth(0);
        p->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

int CColorStatusBar::SetPaneColor(int pane, std::uint32_t colour)
{
    if (Valid(pane)) {
        m_colours[static_cast<std::size_t>(pane)] = colour;
        ShowPane(pane);
    }
    return pane;
}

std::uint32_t CColorStatusBar::GetPaneColor(int pane) const
{
    return Valid(pane) ? m_colours[static_cast<std::size_t>(pane)] : 0;
}

void CColorStatusBar::SetPaneText(int pane, const QString& text)
{
    if (!Valid(pane))
        return;
    m_texts[static_cast<std::size_t>(pane)] = text;
    ShowPane(pane);
}

QString CColorStatusBar::GetPaneText(int pane) const
{
    return Valid(pane) ? m_texts[static_cast<std::size_t>(pane)] : QString();
}

void CColorStatusBar::SetPaneIcon(int pane, const QIcon& icon)
{
    if (!Valid(pane))
        return;
    m_icons[static_cast<std::size_t>(pane)] = icon;
    ShowPane(pane);
}

QWidget* CColorStatusBar::GetPane(int pane) const
{
    return pane >= 0 && pane < m_paneCount ? m_panes[static_cast<std::size_t>(pane)] : nullptr;
}

QLabel* CColorStatusBar::GetPaneLabel(int pane) const
{
    return pane >= 0 && pane < m_paneCount ? m_panes[static_cast<std::size_t>(pane)]->text
                                           : nullptr;
}
