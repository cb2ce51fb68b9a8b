#pragma once
// Dialog units of the program's dialogs in pixels of a font: a horizontal unit is a quarter of
// the font's average character width, a vertical unit an eighth of its height.

#include <QFont>
#include <QSize>

QSize KQDialogUnitsToPixels(const QFont& font, int x, int y);
