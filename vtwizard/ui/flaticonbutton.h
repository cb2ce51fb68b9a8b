#pragma once
// The wizard's small picture buttons (Move Up, Move Down, Delete): flat until the pointer is
// over them, a raised edge while hovered, sunken while pressed, the picture greyed when
// disabled; no text. A double click counts as a second click, so quick clicks repeat the
// command.

#include "kqvtwizard_export.h"

#include <QToolButton>

class KQVTWIZARD_EXPORT CFlatIconButton : public QToolButton
{
    Q_OBJECT
public:
    CFlatIconButton(const QIcon& icon, const QString& toolTip, QWidget* parent = nullptr);

    // Whether the raised edge shows (the pointer over the enabled, unpressed button).
    bool IsRaised() const { return isEnabled() && underMouse() && !isDown(); }
};
