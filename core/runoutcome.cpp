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
    if (!standingKnown) {
        text += QStringLiteral("whether the %1 that ran stand is not known").arg(unit);
    } else if (planned >= 0 && (end != End::Finished || standing != planned)) {
        text += QStringLiteral("%1 of %2 %3 stand").arg(standing).arg(planned).arg(unit);
    } else {
        text += QStringLiteral("%1 %2 stand").arg(standing).arg(unit);
    }
    if (!holds.isEmpty())
        text += QStringLiteral("; ") + holds;
    return text;
}
