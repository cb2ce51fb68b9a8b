#pragma once
// What the comparison progress dialog shows, worked out without a widget: the bar's scale for
// the items of both sides, the bar's position for the items done, the remaining-time estimate
// and the dialog's texts by comparison kind.

#include "kqcompare_export.h"

#include <QString>

#include <cstdint>

// The bar: at most 257 positions whatever the number of items; one position per d + 1 items
// done (d = stepsPerPosition). A side whose count is unknown (-1) adds nothing; with both
// unknown the bar is busy (no range, no estimate).
struct KQCOMPARE_EXPORT KQCompareBarScale
{
    std::int64_t range = 1;
    std::int64_t stepsPerPosition = 1;
    bool busy = false;
    bool operator==(const KQCompareBarScale&) const = default;
};

KQCOMPARE_EXPORT KQCompareBarScale KQScaleProgress(std::int64_t leftItems, std::int64_t rightItems);
// The bar's position for the items done on both sides: min(range, done / (d + 1)).
KQCOMPARE_EXPORT std::int64_t KQProgressPosition(const KQCompareBarScale& scale,
                                                 std::int64_t itemsDone);
// Seconds left when the bar moved by `advanced` positions to `position` between two times in
// milliseconds: the time between them times the positions left, divided by the advance, rounded
// to whole seconds.
KQCOMPARE_EXPORT std::int64_t KQEstimateSecondsLeft(std::int64_t lastMs, std::int64_t nowMs,
                                                    std::int64_t range, std::int64_t position,
                                                    std::int64_t advanced);
// "%d hours %d minutes remaining" above 3600 s, "%d minutes %d seconds remaining" from 61 to
// 3599 s, "%d seconds remaining" otherwise; empty for 0 or less (the status stays as it is).
KQCOMPARE_EXPORT QString KQRemainingTimeText(std::int64_t seconds);
// "is Completed from %d" with a side's item count; empty when the count is unknown (-1).
KQCOMPARE_EXPORT QString KQCompletedFromText(std::int64_t items);
// "%d is compared from %d": pairs done out of the pairs in a package.
KQCOMPARE_EXPORT QString KQComparedFromPackageText(std::int64_t done, std::int64_t total);
// The progress dialog's caption once the items are known, by the differences dialog's kind
// (KQ_DIFF_NONE: a job of its own, "The comparison is in process ..."; kind 8: empty).
KQCOMPARE_EXPORT QString KQProgressCaption(int diffKind);
// The caption of the preparation, before the items are known.
KQCOMPARE_EXPORT QString KQPreparationCaption();
// The clock of the preparation: the time as "HH:mm:ss" followed by " Wait please".
KQCOMPARE_EXPORT QString KQPreparationClockText(const QString& timeText);
