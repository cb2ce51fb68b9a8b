/*
 * Adapts the comparison's scheduler to the synchronization: the armed state and the next start
 * live in m_state, while this class supplies the time through Now() and translates the scheduler's
 * answers into its own Tick and After values.
 */
#include "flows/syncschedule.h"

KQSyncSchedule::KQSyncSchedule() = default;

void KQSyncSchedule::SetClock(Clock clock)
{
    m_clock = std::move(clock);
}

QDateTime KQSyncSchedule::Now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void KQSyncSchedule::Arm(const QDate& date, const QTime& time)
{
    m_state.arm(KQComparisonScheduler::localStart(date, time));
}

void KQSyncSchedule::Arm(const QDateTime& nextStart)
{
    m_state.arm(nextStart);
}

void KQSyncSchedule::Disarm()
{
    m_state.disarm();
}

bool KQSyncSchedule::Armed() const
{
    return m_state.armed();
}

QDateTime KQSyncSchedule::NextStart() const
{
    return m_state.nextStart();
}

KQSyncSchedule::Tick KQSyncSchedule::OnTick() const
{
    switch (m_state.tick(Now())) {
    case KQComparisonScheduler::Tick::Start: return Tick::Start;
    case KQComparisonScheduler::Tick::KeepAlive: return Tick::KeepAlive;
    // An answer other than Start or KeepAlive becomes Nothing, so no run begins on it.
    default: return Tick::Nothing;
    }
}

KQSyncSchedule::After KQSyncSchedule::AfterRun(const QTime& period)
{
    // The synchronization has no report condition: any readable, non-zero period re-arms.
    return m_state.afterRun(Now(), period, true) == KQComparisonScheduler::After::Rearmed
               ? After::Rearmed
               : After::Ended;
}

int KQSyncSchedule::PeriodSeconds(const QTime& period)
{
    return KQComparisonScheduler::frequencySeconds(period);
}

QString KQSyncSchedule::NextStartText() const
{
    // Case matters here: MM is the month, mm the minutes. An invalid next start gives an empty
    // text.
    return NextStart().toString(QStringLiteral("yyyy MM dd HH:mm:ss"));
}
