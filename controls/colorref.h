#pragma once
// Colours as the program stores them (settings, tree styles, pane and tab colours): 32-bit
// values with red in the low byte, green in the second and blue in the third.

#include "kqcontrols_export.h"

#include <QColor>

#include <cstdint>

KQCONTROLS_EXPORT QColor KQColorFromRef(std::uint32_t ref);
KQCONTROLS_EXPORT std::uint32_t KQColorToRef(const QColor& colour);
