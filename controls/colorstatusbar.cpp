/*
 * Runs a status bar of coloured panes with pictures, and a message that takes their place for a
 * while. Texts, colours and pictures are stored apart from the pane widgets, and ShowPane carries
 * them into a pane after a setter or when SetIndicators rebuilds the panes. Width, elide mode and
 * kept tail live only in the widgets, so they must be set again after SetIndicators. ShowMessage
 * hides the panes; ClearMessage, called directly or by the timer, brings them back.
 */
#include "controls/colorstatusbar.h"

#include "controls/colorref.h"
#include "controls/elidedlabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include <algorithm>

// One pane: a picture (when set) and the text, left and top aligned with a 2-pixel margin.
struct CColorStatusBar::Pane : public QWidget
{
    explicit Pane(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(2, 0, 2, 0);
        layout->setSpacing(2);
        // The pane's width is its owner's, never its content's.
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        icon = new QLabel(this);
        icon->setFixedSize(16, 16);
        // A hidden label takes no room in the layout, so without a picture the text starts at the
        // margin.
        icon->hide();
        text = new CElidedLabel(this);
        layout->addWidget(icon);
        layout->addWidget(text, 1);
    }

    QSize sizeHint() const override
    {
        const QSize hint = QWidget::sizeHint();
        return preferredWidth > 0 ? QSize(preferredWidth, hint.height()) : hint;
    }
    // Width 0 lets the bar squeeze a pane below its preferred width; the height still follows the
    // contents.
    QSize minimumSizeHint() const override { return QSize(0, QWidget::minimumSizeHint().height()); }

    QLabel* icon;
    CElidedLabel* text;
    int preferredWidth = 0; // the owner's width, 0: what the text needs
};

CColorStatusBar::CColorStatusBar(QWidget* parent) : QStatusBar(parent)
{
    auto* message = new CElidedLabel(this);
    message->SetElideMode(Qt::ElideMiddle);
    message->setObjectName(QStringLiteral("StatusMessage"));
    // Whether this label is hidden also serves as the flag for a message being up, read by
    // SetIndicators and GetMessage.
    message->hide();
    m_message = message;
    addWidget(m_message, 1);
    m_messageTimer = new QTimer(this);
    m_messageTimer->setSingleShot(true);
    connect(m_messageTimer, &QTimer::timeout, this, &CColorStatusBar::ClearMessage);
}

CColorStatusBar::~CColorStatusBar() = default;

bool CColorStatusBar::SetIndicators(int count)
{
    // A refused count leaves the present panes untouched.
    if (count < 0 || count > kMaxPanes)
        return false;
    for (int i = 0; i < m_paneCount; ++i) {
        removeWidget(m_panes[static_cast<std::size_t>(i)]);
        // Deleted at once, so pointers got earlier from GetPane or GetPaneLabel are no longer
        // valid after this call.
        delete m_panes[static_cast<std::size_t>(i)];
        m_panes[static_cast<std::size_t>(i)] = nullptr;
    }
    m_paneCount = count;
    for (int i = 0; i < count; ++i) {
        auto* pane = new Pane(this);
        m_panes[static_cast<std::size_t>(i)] = pane;
        // Pane 0 stretches into the spare width, the others keep to what they ask for.
        addPermanentWidget(pane, i == 0 ? 1 : 0);
        // Panes made while a message is up stay hidden until ClearMessage shows them.
        pane->setVisible(m_message->isHidden());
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
    // isHidden tells whether the picture itself was hidden; isVisible would also be false for as
    // long as the bar is not shown.
    const bool hadIcon = !p->icon->isHidden();
    if (m_icons[i].isNull()) {
        p->icon->clear();
        p->icon->hide();
    } else {
        p->icon->setPixmap(m_icons[i].pixmap(16, 16));
        p->icon->show();
    }
    // A picture shown or hidden before the bar is shown changes the height the pane and the bar
    // ask for at once, not only at the next layout pass.
    if (hadIcon != !p->icon->isHidden()) {
        p->layout()->invalidate();
        reformat();
    }
}

// The width is what the pane asks for and the most it takes; it may get less when the bar is
// narrower than its panes, so that no pane width can make the bar (and its window) wider.
void CColorStatusBar::SetPaneWidth(int pane, int width)
{
    if (pane < 0 || pane >= m_paneCount)
        return;
    Pane* p = m_panes[static_cast<std::size_t>(pane)];
    // Width 120 gives a hint and a maximum of 120; 0 or less returns the pane to its content's
    // width with no upper limit.
    p->preferredWidth = std::max(width, 0);
    p->setMinimumWidth(0);
    p->setMaximumWidth(width > 0 ? width : QWIDGETSIZE_MAX);
    // The layout does not notice a changed preferredWidth by itself and has to be told to ask for
    // the hint again.
    p->updateGeometry();
}

void CColorStatusBar::SetPaneElideMode(int pane, Qt::TextElideMode mode)
{
    if (pane < 0 || pane >= m_paneCount)
        return;
    m_panes[static_cast<std::size_t>(pane)]->text->SetElideMode(mode);
    m_panes[static_cast<std::size_t>(pane)]->text->update();
}

void CColorStatusBar::SetPaneKeptTail(int pane, int characters)
{
    if (pane < 0 || pane >= m_paneCount)
        return;
    m_panes[static_cast<std::size_t>(pane)]->text->SetKeptTail(characters);
}

QString CColorStatusBar::GetShownPaneText(int pane) const
{
    // The text as the label displays it, where GetPaneText returns the stored text.
    return pane >= 0 && pane < m_paneCount ? m_panes[static_cast<std::size_t>(pane)]->text->Shown()
                                           : QString();
}

int CColorStatusBar::SetPaneColor(int pane, std::uint32_t colour)
{
    if (Valid(pane)) {
        m_colours[static_cast<std::size_t>(pane)] = colour;
        ShowPane(pane);
    }
    // The index comes back unchanged for an invalid pane too, so it does not show whether the
    // colour was set.
    return pane;
}

std::uint32_t CColorStatusBar::GetPaneColor(int pane) const
{
    // The 0 for an invalid pane is also the value of black.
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

void CColorStatusBar::ShowMessage(const QString& text, int timeoutMs)
{
    if (text.isEmpty()) {
        ClearMessage();
        return;
    }
    m_message->setText(text);
    // Hiding the panes gives their width to the message.
    for (int i = 0; i < m_paneCount; ++i)
        m_panes[static_cast<std::size_t>(i)]->hide();
    m_message->show();
    // Starting the timer again gives a new message its full time. Without a timeout the timer is
    // stopped, or one left from an earlier message would clear this one.
    if (timeoutMs > 0)
        m_messageTimer->start(timeoutMs);
    else
        m_messageTimer->stop();
}

void CColorStatusBar::ClearMessage()
{
    m_messageTimer->stop();
    m_message->clear();
    m_message->hide();
    for (int i = 0; i < m_paneCount; ++i)
        m_panes[static_cast<std::size_t>(i)]->show();
}

QString CColorStatusBar::GetMessage() const
{
    // As isHidden is asked, a message set while the bar itself is not visible is still returned.
    return m_message->isHidden() ? QString() : m_message->text();
}
