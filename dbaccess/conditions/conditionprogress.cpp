/*
 * Records progress calls as text lines and gathers small progress amounts into fewer calls.
 * Amounts wait in a running sum until the interval has passed or the phase ends, so no amount is
 * lost.
 */
#include "dbaccess/conditions/conditionprogress.h"

namespace {

constexpr std::chrono::milliseconds kReportInterval{100};

} // namespace

void RecordingConditionProgress::SetProgRange(std::int64_t n)
{
    Record(QStringLiteral("SetProgRange %1").arg(n));
}

void RecordingConditionProgress::StepAutoCopyDiff(std::int64_t n)
{
    steps += n;
    Record(QStringLiteral("StepAutoCopyDiff %1").arg(n));
}

void RecordingConditionProgress::ReSetTitle(int title)
{
    Record(QStringLiteral("ReSetTitle %1").arg(title));
}

void RecordingConditionProgress::SetProgRangePercents(std::int64_t n)
{
    Record(QStringLiteral("SetProgRangePercents %1").arg(n));
}

void RecordingConditionProgress::StepAutoCopyPercents(std::int64_t n)
{
    bytes += n;
    Record(QStringLiteral("StepAutoCopyPercents %1").arg(n));
}

void RecordingConditionProgress::Record(const QString& line)
{
    calls.push_back(line);
    OnCall(line);
}

// The clock starts here, so the first report comes no sooner than one interval later.
KQConditionProgressSum::KQConditionProgressSum(KQConditionProgress* progress, Method method)
    : m_progress(progress), m_method(method), m_last(std::chrono::steady_clock::now())
{
}

void KQConditionProgressSum::Add(std::int64_t amount)
{
    if (!m_progress)
        return;
    m_pending += amount;
    const auto now = std::chrono::steady_clock::now();
    // Add(3) after 40 ms and Add(2) after 120 ms make one call with 5.
    if (now - m_last >= kReportInterval) {
        m_last = now;
        Flush();
    }
}

void KQConditionProgressSum::Flush()
{
    // A zero sum is not reported, so the destructor's Flush after an explicit one makes no second
    // call.
    if (m_progress && m_pending != 0)
        (m_progress->*m_method)(m_pending);
    m_pending = 0;
}
