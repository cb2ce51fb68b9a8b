#pragma once
// The synchronization wizard's schedule: armed with a next start, asked once a second whether
// the start has passed, and after each run either armed again for "now + period" or ended. The
// clock is injectable so that the decisions can be checked at any time of day.

#include "compare/comparisonstrategy.h"
#include "kqflows_export.h"

#include <QDateTime>
#include <QTime>

#include <functional>

class KQFLOWS_EXPORT KQSyncSchedule
{
public:
    using Clock = std::function<QDateTime()>;
    enum class Tick
    {
        Nothing,   // not armed
        KeepAlive, // before the start: keep both connections alive
        Start,     // now is strictly later than the next start
    };
    enum class After
    {
        Ended,   // a period of 00:00:00 (or none that can be read): back to the wizard
        Rearmed, // armed again at now + period
    };

    KQSyncSchedule();
    // null: the system's local time.
    void SetClock(Clock clock);
    QDateTime Now() const;

    // The start date and time of the pickers (local time).
    void Arm(const QDate& date, const QTime& time);
    void Arm(const QDateTime& nextStart);
    void Disarm();
    bool Armed() const;
    QDateTime NextStart() const;

    Tick OnTick() const;
    // After a run of an armed schedule: the period's seconds from now, or the end.
    After AfterRun(const QTime& period);

    // The period in seconds (h, m, s of the picker); -1 when it cannot be read.
    static int PeriodSeconds(const QTime& period);
    // " Next Date/Time Start" item text: "yyyy MM dd HH:mm:ss".
    QString NextStartText() const;

private:
    Clock m_clock;
    KQComparisonScheduler m_state;
};
