/*
 * Turns the check state of a group box's caption into the enabled state of other widgets. A click
 * or a changed setChecked reaches Switch through toggled, and SetCheck calls Switch itself when
 * the state stays the same. QGroupBox switches its children on its own as well, so once controls
 * are listed, Switch and childEvent give the unlisted children their own state back.
 */
#include "controls/checkgroupbox.h"

#include <QChildEvent>
#include <QProxyStyle>
#include <QStyleOption>

namespace {

// The caption's check box starts 10 pixels right of the frame's left edge, its text after it;
// the style's frame leaves the gap where they now are.
class IndentedCaptionStyle : public QProxyStyle
{
public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl sub, const QWidget* widget) const override
    {
        QRect r = QProxyStyle::subControlRect(control, option, sub, widget);
        if (control != CC_GroupBox ||
            (sub != SC_GroupBoxCheckBox && sub != SC_GroupBoxLabel))
            return r;
        // Check box and label move by the same distance, which keeps the gap between them. With
        // the frame at 0 and the style's check box at 8, both move 0 + 10 - 8 = 2 pixels right.
        const QRect check =
            QProxyStyle::subControlRect(control, option, SC_GroupBoxCheckBox, widget);
        const QRect frame = QProxyStyle::subControlRect(control, option, SC_GroupBoxFrame, widget);
        r.translate(frame.left() + CCheckGroupBox::kCaptionIndent - check.left(), 0);
        return r;
    }
};

} // namespace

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
    auto* style = new IndentedCaptionStyle;
    // setStyle does not take ownership; as a child of the box the style is deleted with it.
    style->setParent(this);
    setStyle(style);
    setCheckable(true);
    // A click on the caption box, or setChecked with a new state.
    connect(this, &QGroupBox::toggled, this, &CCheckGroupBox::Switch);
}

QRect CCheckGroupBox::CaptionCheckRect() const
{
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox,
                                   this);
}

QRect CCheckGroupBox::FrameRect() const
{
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, this);
}

void CCheckGroupBox::Init()
{
    // A checkable group box starts checked, so this reaches Switch only if the box has been
    // unchecked before.
    setChecked(true);
}

int CCheckGroupBox::AddControl(QWidget* control)
{
    // Listing a control does not change its enabled state; the next Switch does. The count
    // includes repeated controls and those deleted since.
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
    // An explicit setEnabled(false) sets WA_ForceDisabled, while QGroupBox clears it after
    // disabling a child itself, so the attribute still tells what the owner wanted.
    child->setEnabled(!child->testAttribute(Qt::WA_ForceDisabled));
}

void CCheckGroupBox::Switch(bool on)
{
    // Direct children are enough, since deeper widgets follow their parent's enabled state.
    const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    if (m_controls.isEmpty()) {
        for (QWidget* child : children)
            if (!child->isWindow())
                child->setEnabled(on);
    } else {
        for (QWidget* child : children)
            if (!child->isWindow() && !IsListed(child))
                KeepOwnState(child);
        // The QPointer of a control deleted in the meantime is null.
        for (const auto& control : m_controls)
            if (control)
                control->setEnabled(on);
    }
    // Emitted last, so that a receiver finds the controls already switched.
    emit checkChanged(on ? 1 : 0);
}

void CCheckGroupBox::childEvent(QChildEvent* event)
{
    // QGroupBox disables a widget added to an unchecked box, so it goes first and the code below
    // can undo that.
    QGroupBox::childEvent(event);
    if (event->type() != QEvent::ChildAdded || m_controls.isEmpty())
        return;
    auto* child = qobject_cast<QWidget*>(event->child());
    if (child && !child->isWindow() && !IsListed(child))
        KeepOwnState(child);
}
