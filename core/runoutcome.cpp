/*
 * Puts the end of a run into words for display, with EndText giving the first word of the line
 * that Text builds.
 */
#include "core/runoutcome.h"

QString KQRunOutcome::EndText() const
{
    switch (end) {
    case End::Stopped:
        return QStringLiteral("stopped");
    case End::Failed:
        return QStringLiteral("failed");
    case End::Finished:
        break;
    }
    return QStringLiteral("finished");
}

QString KQRunOutcome::Text() const
{
    QString text = EndText() + QStringLiteral(": ");
    // Tested first, so that no count appears when standing cannot be relied on.
    if (!standingKnown) {
        text += QStringLiteral("whether the %1 that ran stand is not known").arg(unit);
    } else if (planned >= 0 && (end != End::Finished || standing != planned)) {
        // A finished run comes here only when the counts differ: 3 standing of 5 planned gives "3
        // of 5 rows stand".
        text += QStringLiteral("%1 of %2 %3 stand").arg(standing).arg(planned).arg(unit);
    } else {
        // "1 row stands", "2 rows stand".
        QString one = unit;
        if (standing == 1 && one.endsWith(QLatin1Char('s')))
            one.chop(1);
        text += QStringLiteral("%1 %2 %3")
                    .arg(standing)
                    .arg(one, standing == 1 ? QStringLiteral("stands") : QStringLiteral("stand"));
    }
    if (!holds.isEmpty())
        text += QStringLiteral("; ") + holds;
    return text;
}
