#include "controls/checkgroupbox.h"

#include <QChildEvent>

CCheckGroupBox::CCheckGroupBox(QWidget* parent) : QGroupBox(parent)
{
    Setup();
}

CCheckGroupBox::CCheckGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent)
{
    Setup();
}

CCheckGroupBox::~CCheckGroupBox() = default;

void CCheckGroupBox::Setup()
{
    setCheckable(true);
    // A click on the caption box, or setChecked with a new state.
    connect(this, &QGroupBox::toggled, this, &CCheckGroupBox::Switch);
}

void CCheckGroupBox::Init()
{
    setChecked(true);
}

int CCheckGroupBox::AddControl(QWidget* control)
{
    if (control)
        m_controls.append(control);
    return static_cast<int>(m_controls.size());
}

void CCheckGroupBox::SetCheck(int state)
{
    const bool on = state != 0;
    if (on != isChecked())
        setChecked(on); // switches through toggled
    else
        Switch(on);
}

bool CCheckGroupBox::IsListed(const QWidget* widget) const
{
    for (const auto& c : m_controls)
        if (c == widget)
            return true;
    return false;
}

// QGroupBox itself switches every child when its check changes; a child that is not listed
// goes back to the state the owner gave it.
void CCheckGroupBox::KeepOwnState(QWidget* child)
{
    child->setEnabled(!child->testAttribute(Qt::WA_ForceDisabled));
}

void CCheckGroupBox::Switch(bool on)
{
    const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    if (m_controls.isEmpty()) {
        for (QWidget* child : children)
            if (!child->isWindow())
                child->setEnabled(on);
    } else {
        for (QWidget* child : children)
            if (!child->isWindow() && !IsListed(child))
                KeepOwnState(child);
        for (const auto& control : m_controls)
            if (control)
                control->setEnabled(on);
    }
    emit checkChanged(on ? 1 : 0);
}

void CCheckGroupBox::childEvent(QChildEvent* event)
{
    QGroupBox::childEvent(event);
    if (event->type() != QEvent::ChildAdded || m_controls.isEmpty())
        return;
    auto* child = qobject_cast<QWidget*>(event->child());
    if (child && !child->isWindow() && !IsListed(child))
        KeepOwnState(child);
}
