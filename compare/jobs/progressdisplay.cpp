/*
 * Turns item counts and clock readings into the numbers and texts of the progress display, keeping
 * no state between calls. A scale made from the two sides' counts is the input for bar positions;
 * its range and a position feed the time estimate, and the estimated seconds become the
 * remaining-time text. The other functions pick or fill in fixed texts. An empty string means
 * there is no text for that input.
 */
#include "compare/jobs/progressdisplay.h"

#include "compare/diffkind.h"

#include <algorithm>

KQCompareBarScale KQScaleProgress(std::int64_t leftItems, std::int64_t rightItems)
{
    KQCompareBarScale scale;
    // Only two unknown counts make the bar busy; with one known side the scale rests on that side
    // alone.
    if (leftItems < 0 && rightItems < 0) {
        scale.busy = true;
        return scale;
    }
    const std::int64_t n =
        std::max<std::int64_t>(leftItems, 0) + std::max<std::int64_t>(rightItems, 0);
    // The smallest d that brings n / d to 256 or below.
    scale.stepsPerPosition = n <= 256 ? 1 : n / 257 + 1;
    // For n = 1000, d is 1000 / 257 + 1 = 4 and the range 1000 / 4 + 1 = 251; d = 3 would still
    // give 333.
    scale.range = n / scale.stepsPerPosition + 1;
    return scale;
}

std::int64_t KQProgressPosition(const KQCompareBarScale& scale, std::int64_t itemsDone)
{
    if (scale.busy || itemsDone <= 0)
        return 0;
    // With d = 4, 23 items done give 23 / 5 = position 4; the minimum keeps the bar within its
    // range.
    return std::min(scale.range, itemsDone / (scale.stepsPerPosition + 1));
}

std::int64_t KQEstimateSecondsLeft(std::int64_t lastMs, std::int64_t nowMs, std::int64_t range,
                                   std::int64_t position, std::int64_t advanced)
{
    if (advanced <= 0 || position >= range)
        return 0;
    // Milliseconds: the bar moves several times a second, and whole seconds of the two times
    // made a tenth of a second count as one (ten times the time left).
    const std::int64_t ms = nowMs - lastMs;
    // Two equal times, or a clock set back, give no estimate; KQRemainingTimeText turns the 0 into
    // an empty text.
    if (ms <= 0)
        return 0;
    // Multiplying first keeps the fraction: 200 ms for 2 positions with 200 left is 200 * 200 / 2
    // = 20000 ms, so 20 s. Adding 500 rounds to the nearest second.
    return (ms * (range - position) / advanced + 500) / 1000;
}

QString KQRemainingTimeText(std::int64_t s)
{
    if (s <= 0)
        return QString();
    // 3725 s reads "1 hours 2 minutes remaining"; the odd 5 seconds are dropped.
    if (s > 3600)
        return QStringLiteral("%1 hours %2 minutes remaining").arg(s / 3600).arg((s % 3600) / 60);
    if (s >= 61 && s <= 3599)
        return QStringLiteral("%1 minutes %2 seconds remaining").arg(s / 60).arg(s % 60);
    return QStringLiteral("%1 seconds remaining").arg(s);
}

QString KQCompletedFromText(std::int64_t items)
{
    return items < 0 ? QString() : QStringLiteral("is Completed from %1").arg(items);
}

QString KQComparedFromPackageText(std::int64_t done, std::int64_t total)
{
    return QStringLiteral("%1 is compared from %2").arg(done).arg(total);
}

QString KQProgressCaption(int diffKind)
{
    switch (diffKind) {
    case KQ_DIFF_STRUCTURE:
        return QStringLiteral("VYM is comparing the structures.");
    case KQ_DIFF_PRIMARY_KEY:
        return QStringLiteral("VYM is comparing the primary keys.");
    case KQ_DIFF_INDEXES:
        return QStringLiteral("VYM is comparing the indexes.");
    case KQ_DIFF_FOREIGN_KEYS:
        return QStringLiteral("VYM is comparing the foreign keys.");
    case KQ_DIFF_DATA:
        return QStringLiteral("VYM is comparing the data.");
    case KQ_DIFF_PROCEDURES:
        return QStringLiteral("VYM is comparing the store procedures.");
    case KQ_DIFF_QUERIES:
        return QStringLiteral("VYM is comparing the SQL queries.");
    case KQ_DIFF_PACKAGE:
        return QStringLiteral("VYM is comparing the packages.");
    case KQ_DIFF_NONE:
        return QStringLiteral("The comparison is in process ...");
    default:
        return QString();
    }
}

QString KQPreparationCaption()
{
    return QStringLiteral("Preparation for Comparison...");
}

QString KQPreparationClockText(const QString& timeText)
{
    return timeText + QStringLiteral(" Wait please");
}
