/*
 * Builds a menu from item records and reports choices by command id. Appending an item stores the
 * record and creates an action that carries the id; a triggered action goes through Issue, which
 * climbs the parent menus and emits the signal from the topmost one. TrackPopup sets a flag while
 * the menu is open, so that a choice is returned and not emitted. Lookups walk the actions, not
 * the records, and a side banner leaves a record without any action, so positions in the two lists
 * need not match.
 */
#include "controls/kqmenu.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace {

// Used by the constructors to fill the colour set only. The palette itself stays untouched until
// SetColours or SetBackgroundBitmap applies it, though the banner is painted from this set from
// the start.
CKQMenu::Colours SystemColours(const QPalette& palette)
{
    CKQMenu::Colours c;
    c.background = palette.color(QPalette::Window);
    c.highlight = palette.color(QPalette::Highlight);
    c.text = palette.color(QPalette::WindowText);
    c.highlightText = palette.color(QPalette::HighlightedText);
    c.greyText = palette.color(QPalette::Disabled, QPalette::WindowText);
    // The active caption's colour has no counterpart here: the highlight colour stands in.
    c.bannerStart = palette.color(QPalette::Highlight);
    c.bannerEnd = c.background;
    return c;
}

} // namespace

CKQMenu::CKQMenu(QWidget* parent) : QMenu(parent)
{
    m_colours = SystemColours(palette());
}

CKQMenu::CKQMenu(const QString& title, QWidget* parent) : QMenu(title, parent)
{
    m_colours = SystemColours(palette());
}

CKQMenu::~CKQMenu() = default;

bool CKQMenu::AppendItem(unsigned flags, const CKQMenuItem& item)
{
    CKQMenuItem record = item;
    QAction* action = nullptr;
    // A banner ignores the flags. A later banner replaces the text and width of an earlier one,
    // while both records stay in the list.
    if (record.sideBanner) {
        // No item of its own: a strip along the menu's left edge.
        m_bannerText = record.text;
        m_bannerWidth = std::max(record.size, 0);
        // The left margin moves the items aside so that the strip painted later does not cover
        // them.
        QMargins margins = contentsMargins();
        margins.setLeft(m_bannerWidth);
        setContentsMargins(margins);
        m_items.append(record);
        update();
        return true;
    }
    // Either the flag or the record can ask for a separator. The stored copy is marked in both
    // cases, because SetItemText skips records by that mark.
    if ((flags & kq::MF_SEPARATOR) || record.separator) {
        record.separator = 1;
        action = addSeparator();
    } else {
        action = addAction(record.icon, record.text);
        if (record.iconOnly) {
            // The icon alone; its text tells what it is when the pointer rests on it.
            action->setText(QString());
            // The tooltip takes only the part before the tab: "Copy\tCtrl+C" gives "Copy".
            action->setToolTip(record.text.section(QLatin1Char('\t'), 0, 0));
            action->setIconVisibleInMenu(true);
            setToolTipsVisible(true);
        }
        if (flags & kq::MF_CHECKED) {
            record.checkMark = 1;
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (flags & (kq::MF_GRAYED | kq::MF_DISABLED))
            action->setEnabled(false);
        // The id is copied into the lambda, since the record is a local that is gone by the time
        // the item is chosen.
        const int id = record.commandId;
        connect(action, &QAction::triggered, this, [this, id] { Issue(id); });
    }
    action->setData(record.commandId);
    m_items.append(record);
    return true;
}

bool CKQMenu::AppendPopup(unsigned flags, CKQMenu* popup, const CKQMenuItem& item)
{
    if (!popup || popup == this)
        return false;
    // Owned from here on; the window flags keep it a popup.
    popup->setParent(this, popup->windowFlags());
    popup->setTitle(item.text);
    popup->setIcon(item.icon);
    QAction* action = addMenu(popup);
    action->setData(item.commandId);
    if (flags & (kq::MF_GRAYED | kq::MF_DISABLED))
        action->setEnabled(false);
    m_items.append(item);
    return true;
}

// A popup has a single menu action, which every menu showing it shares. Title, icon and greying
// set here therefore change in all those menus, and the latest call decides the title and icon.
bool CKQMenu::AppendSharedPopup(unsigned flags, CKQMenu* popup, const CKQMenuItem& item)
{
    if (!popup || popup == this)
        return false;
    popup->setTitle(item.text);
    popup->setIcon(item.icon);
    QAction* action = popup->menuAction();
    addAction(action);
    if (flags & (kq::MF_GRAYED | kq::MF_DISABLED))
        action->setEnabled(false);
    m_items.append(item);
    return true;
}

QList<CKQMenu*> CKQMenu::GetPopups() const
{
    QList<CKQMenu*> popups;
    const QList<QAction*> all = actions();
    for (QAction* a : all)
        if (auto* popup = qobject_cast<CKQMenu*>(a->menu()))
            popups << popup;
    return popups;
}

// Searches depth first in display order. An action that opens a sub-menu is never a match itself,
// even when its data holds the id, so EnableItem and CheckItem cannot reach sub-menu entries.
QAction* CKQMenu::FindAction(int commandId) const
{
    const QList<QAction*> all = actions();
    for (QAction* a : all) {
        if (QMenu* sub = a->menu()) {
            if (auto* popup = qobject_cast<CKQMenu*>(sub))
                if (QAction* found = popup->FindAction(commandId))
                    return found;
            continue;
        }
        if (!a->isSeparator() && a->data().toInt() == commandId)
            return a;
    }
    return nullptr;
}

int CKQMenu::EnableItem(int commandId, bool enable)
{
    QAction* action = FindAction(commandId);
    if (!action)
        return -1;
    const int before =
        action->isEnabled() ? static_cast<int>(kq::MF_ENABLED) : static_cast<int>(kq::MF_GRAYED);
    action->setEnabled(enable);
    return before;
}

int CKQMenu::CheckItem(int commandId, bool check)
{
    QAction* action = FindAction(commandId);
    if (!action)
        return -1;
    const int before =
        action->isChecked() ? static_cast<int>(kq::MF_CHECKED) : static_cast<int>(kq::MF_UNCHECKED);
    // A mark shows only on a checkable action. Clearing leaves the action checkable, just
    // unmarked.
    if (check)
        action->setCheckable(true);
    action->setChecked(check);
    return before;
}

// Looks at this menu's own actions without descending into sub-menus, and updates the stored
// record too so that GetItems agrees with what is shown.
bool CKQMenu::SetItemText(int commandId, const QString& text)
{
    for (QAction* action : actions()) {
        if (action->menu() || action->isSeparator() || action->data().toInt() != commandId)
            continue;
        action->setText(text);
        for (CKQMenuItem& record : m_items)
            if (!record.separator && record.commandId == commandId)
                record.text = text;
        return true;
    }
    return false;
}

void CKQMenu::SetColours(const Colours& colours)
{
    m_colours = colours;
    ApplyColours();
}

void CKQMenu::SetBackgroundBitmap(const QPixmap& picture)
{
    m_background = picture;
    ApplyColours();
}

void CKQMenu::ApplyColours()
{
    QPalette p = palette();
    const QBrush background =
        m_background.isNull() ? QBrush(m_colours.background) : QBrush(m_background);
    p.setBrush(QPalette::Window, background);
    p.setBrush(QPalette::Base, background);
    p.setColor(QPalette::Highlight, m_colours.highlight);
    p.setColor(QPalette::WindowText, m_colours.text);
    p.setColor(QPalette::Text, m_colours.text);
    p.setColor(QPalette::ButtonText, m_colours.text);
    p.setColor(QPalette::HighlightedText, m_colours.highlightText);
    // The calls above without a colour group write all groups, the disabled one included. The grey
    // text must therefore be set after them or it would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::WindowText, m_colours.greyText);
    p.setColor(QPalette::Disabled, QPalette::Text, m_colours.greyText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, m_colours.greyText);
    setPalette(p);
    update();
}

void CKQMenu::paintEvent(QPaintEvent* event)
{
    QMenu::paintEvent(event);
    if (m_bannerWidth <= 0)
        return;
    // The banner: a gradient from the start colour at the bottom to the end colour at the top,
    // the text in white bold reading upwards from its bottom.
    QPainter painter(this);
    const QRect strip(0, 0, m_bannerWidth, height());
    QLinearGradient gradient(strip.bottomLeft(), strip.topLeft());
    gradient.setColorAt(0, m_colours.bannerStart);
    gradient.setColorAt(1, m_colours.bannerEnd);
    painter.fillRect(strip, gradient);
    QFont f(QStringLiteral("Arial"));
    // The text height follows the strip, between 1 and 16 pixels: a width of 12 gives 10, a width
    // of 30 gives 16.
    f.setPixelSize(std::min(16, std::max(m_bannerWidth - 2, 1)));
    f.setBold(true);
    painter.setFont(f);
    painter.setPen(Qt::white);
    // After the move and the turn, x runs up the strip and y runs to the right. Drawing at y =
    // ascent puts the top of the letters 2 pixels from the left edge.
    painter.translate(2, height() - 4);
    painter.rotate(-90);
    const QFontMetrics metrics(f);
    painter.drawText(QPoint(0, metrics.ascent()), m_bannerText);
}

int CKQMenu::TrackPopup(const QPoint& position, unsigned flags)
{
    const bool returnCommand = flags & kq::TPM_RETURNCMD;
    // Must be set before exec, because the action's trigger runs Issue while exec is still
    // blocking.
    m_returningCommand = returnCommand;
    QAction* chosen = exec(position);
    m_returningCommand = false;
    if (returnCommand)
        return chosen && !chosen->menu() ? chosen->data().toInt() : 0;
    return chosen ? 1 : 0;
}

// A choice goes to the top menu of the tree, unless a menu on the way is being tracked for its
// command.
void CKQMenu::Issue(int commandId)
{
    CKQMenu* top = this;
    for (CKQMenu* m = this; m; m = qobject_cast<CKQMenu*>(m->parentWidget())) {
        if (m->m_returningCommand)
            return;
        top = m;
    }
    emit top->commandIssued(commandId);
}
