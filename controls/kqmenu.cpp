#include "controls/kqmenu.h"

CKQMenu::CKQMenu(QWidget* parent) : QMenu(parent) {}

CKQMenu::CKQMenu(const QString& title, QWidget* parent) : QMenu(title, parent) {}

CKQMenu::~CKQMenu() = default;

bool CKQMenu::AppendItem(unsigned flags, const CKQMenuItem& item)
{
    CKQMenuItem record = item;
    QAction* action = nullptr;
    if ((flags & kq::MF_SEPARATOR) || record.separator) {
        record.separator = 1;
        action = addSeparator();
    } else {
        action = addAction(record.icon, record.text);
        if (flags & kq::MF_CHECKED) {
            record.checkMark = 1;
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (flags & (kq::MF_GRAYED | kq::MF_DISABLED))
            action->setEnabled(false);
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

QList<CKQMenu*> CKQMenu::GetPopups() const
{
    QList<CKQMenu*> popups;
    const QList<QAction*> all = actions();
    for (QAction* a : all)
        if (auto* popup = qobject_cast<CKQMenu*>(a->menu()))
            popups << popup;
    return popups;
}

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
    if (check)
        action->setCheckable(true);
    action->setChecked(check);
    return before;
}

int CKQMenu::TrackPopup(const QPoint& position, unsigned flags)
{
    const bool returnCommand = flags & kq::TPM_RETURNCMD;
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
