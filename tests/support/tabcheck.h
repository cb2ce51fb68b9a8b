#pragma once
// Whether every tab of a tab row is shown whole: inside the control, wide enough for its
// caption drawn bold (as the current tab is), overlapping no other tab.

#include "controls/colortabctrl.h"

#include <QFont>
#include <QFontMetrics>
#include <QStringList>

namespace kqtest {

// The tabs that are not shown whole, with the reason; empty when all are.
inline QStringList TabsNotShownWhole(const CColorTabCtrl* tabs)
{
    QStringList problems;
    QFont bold = tabs->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    for (int i = 0; i < tabs->count(); ++i) {
        const QRect r = tabs->tabRect(i);
        const QString name = tabs->tabText(i);
        if (!tabs->rect().contains(r))
            problems << name + QStringLiteral(": outside the control");
        if (r.width() < metrics.horizontalAdvance(name))
            problems << name + QStringLiteral(": narrower than its caption");
        for (int k = i + 1; k < tabs->count(); ++k)
            if (r.intersects(tabs->tabRect(k)))
                problems << name + QStringLiteral(": over ") + tabs->tabText(k);
    }
    return problems;
}

} // namespace kqtest
