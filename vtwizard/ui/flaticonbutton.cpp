#include "vtwizard/ui/flaticonbutton.h"

CFlatIconButton::CFlatIconButton(const QIcon& icon, const QString& toolTip, QWidget* parent)
    : QToolButton(parent)
{
    setIcon(icon);
    setIconSize(QSize(16, 16));
    setToolTip(toolTip);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFocusPolicy(Qt::NoFocus);
    // A double click reaches the button as a press (QWidget's default), so it clicks again.
}
