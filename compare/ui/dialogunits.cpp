/*
 * Scales dialog units by font metrics, multiplying before dividing so that truncation costs less.
 */
#include "compare/ui/dialogunits.h"

#include <QFontMetrics>

QSize KQDialogUnitsToPixels(const QFont& font, int x, int y)
{
    const QFontMetrics metrics(font);
    return QSize(x * metrics.averageCharWidth() / 4, y * metrics.height() / 8);
}
