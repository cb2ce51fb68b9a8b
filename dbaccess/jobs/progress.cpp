/*
 * Passes on the progress calls of a comparison in three ways: as atomic values for a poll, held
 * back for later, or recorded as text. The atomic class stores its values first and then raises a
 * generation counter that publishes them. The holding class lists calls while m_holding is set;
 * Release ends that, replays the list in order into m_sink, and later calls go straight through.
 * The recording class adds up rows and pairs, and hands each line to OnCall.
 */
#include "dbaccess/jobs/progress.h"

void AtomicCompareProgress::SetPogressRange(std::int64_t left, std::int64_t right)
{
    leftRange.store(left, std::memory_order_relaxed);
    rightRange.store(right, std::memory_order_relaxed);
    // A new range starts both sides from zero, so steps counted under the previous range do not
    // carry over.
    leftDone.store(0, std::memory_order_relaxed);
    rightDone.store(0, std::memory_order_relaxed);
    // Released after the values above: a poll that sees the new generation sees them too.
    rangeGeneration.fetch_add(1, std::memory_order_release);
}

void AtomicCompareProgress::CompletedFromPackage(std::int64_t done, std::int64_t total)
{
    packageDone.store(done, std::memory_order_relaxed);
    packageTotal.store(total, std::memory_order_relaxed);
    // Release order again puts both values before the new generation. They are still two separate
    // atomics, so a poll during the next call can read a mixed pair.
    packageGeneration.fetch_add(1, std::memory_order_release);
}

void KQHeldCompareProgress::Keep(Call call, std::int64_t a, std::int64_t b)
{
    // These kinds carry amounts, so two calls can be merged into one. The others carry a state and
    // are appended even when the list is full.
    const bool adds = call == Call::StepLeft || call == Call::StepRight ||
                      call == Call::Differences || call == Call::Missing;
    if (adds && m_held.size() >= kMaxHeld) {
        // The last few calls hold one of each kind that adds up.
        for (std::size_t i = m_held.size(), seen = 0; i-- > 0 && seen < 8; ++seen)
            if (m_held[i].call == call) {
                // With the list full, a held StepLeft of 100 and a new one of 50 become one of
                // 150. The amount may move ahead of a few later calls, but the sum stays right.
                m_held[i].a += a;
                return;
            }
    }
    // A full list without this kind among its last eight calls grows by one entry, which the next
    // calls of the kind then find.
    m_held.push_back({call, a, b});
}

void KQHeldCompareProgress::Release(std::int64_t left, std::int64_t right)
{
    m_holding = false;
    std::vector<Held> held;
    // The list is taken out before the replay, so a call that comes back here from the sink cannot
    // change the vector being walked.
    held.swap(m_held);
    // Without a sink the held calls are dropped.
    if (!m_sink)
        return;
    for (const Held& h : held) {
        switch (h.call) {
        case Call::Preparation:
            m_sink->PreparationCompar();
            break;
        case Call::StopButton:
            m_sink->StopButtonEnable(h.a != 0);
            break;
        case Call::CancelButton:
            m_sink->CancelButtonEnable(h.a != 0);
            break;
        case Call::Range:
            // The range given to Release replaces the held one: held as 10 and 20, released with
            // 12 and 20, the sink gets 12 and 20. The position among the calls stays that of the
            // held call.
            m_sink->SetPogressRange(left, right);
            break;
        case Call::StepLeft:
            m_sink->PogressStepLeft(h.a);
            break;
        case Call::StepRight:
            m_sink->PogressStepRight(h.a);
            break;
        case Call::Differences:
            m_sink->AddDifferenceAmount(h.a);
            break;
        case Call::Missing:
            m_sink->AddMissingAmount(h.a);
            break;
        case Call::Package:
            m_sink->CompletedFromPackage(h.a, h.b);
            break;
        }
    }
}

// This and the forwarding methods below share one pattern: kept while holding, passed on
// afterwards, dropped without a sink.
void KQHeldCompareProgress::PreparationCompar()
{
    if (m_holding)
        Keep(Call::Preparation, 0);
    else if (m_sink)
        m_sink->PreparationCompar();
}

void KQHeldCompareProgress::StopButtonEnable(bool enable)
{
    if (m_holding)
        Keep(Call::StopButton, enable ? 1 : 0);
    else if (m_sink)
        m_sink->StopButtonEnable(enable);
}

void KQHeldCompareProgress::CancelButtonEnable(bool enable)
{
    if (m_holding)
        Keep(Call::CancelButton, enable ? 1 : 0);
    else if (m_sink)
        m_sink->CancelButtonEnable(enable);
}

void KQHeldCompareProgress::SetPogressRange(std::int64_t left, std::int64_t right)
{
    if (m_holding)
        Keep(Call::Range, left, right);
    else if (m_sink)
        m_sink->SetPogressRange(left, right);
}

void KQHeldCompareProgress::PogressStepLeft(std::int64_t rows)
{
    if (m_holding)
        Keep(Call::StepLeft, rows);
    else if (m_sink)
        m_sink->PogressStepLeft(rows);
}

void KQHeldCompareProgress::PogressStepRight(std::int64_t rows)
{
    if (m_holding)
        Keep(Call::StepRight, rows);
    else if (m_sink)
        m_sink->PogressStepRight(rows);
}

void KQHeldCompareProgress::AddDifferenceAmount(std::int64_t pairs)
{
    if (m_holding)
        Keep(Call::Differences, pairs);
    else if (m_sink)
        m_sink->AddDifferenceAmount(pairs);
}

void KQHeldCompareProgress::AddMissingAmount(std::int64_t rows)
{
    if (m_holding)
        Keep(Call::Missing, rows);
    else if (m_sink)
        m_sink->AddMissingAmount(rows);
}

void KQHeldCompareProgress::CompletedFromPackage(std::int64_t done, std::int64_t total)
{
    if (m_holding)
        Keep(Call::Package, done, total);
    else if (m_sink)
        m_sink->CompletedFromPackage(done, total);
}

void RecordingCompareProgress::Record(const QString& line)
{
    calls.push_back(line);
    // Called after the line is stored, so OnCall finds it as the last entry of calls.
    OnCall(line);
}

void RecordingCompareProgress::StopButtonEnable(bool enable)
{
    Record(QStringLiteral("StopButtonEnable %1").arg(enable ? 1 : 0));
}

void RecordingCompareProgress::CancelButtonEnable(bool enable)
{
    Record(QStringLiteral("CancelButtonEnable %1").arg(enable ? 1 : 0));
}

void RecordingCompareProgress::SetPogressRange(std::int64_t left, std::int64_t right)
{
    Record(QStringLiteral("SetPogressRange %1 %2").arg(left).arg(right));
}

void RecordingCompareProgress::PogressStepLeft(std::int64_t rows)
{
    // The sum is raised before Record, so OnCall already sees the new total; the other counting
    // methods keep this order.
    leftSteps += rows;
    Record(QStringLiteral("PogressStepLeft %1").arg(rows));
}

void RecordingCompareProgress::PogressStepRight(std::int64_t rows)
{
    rightSteps += rows;
    Record(QStringLiteral("PogressStepRight %1").arg(rows));
}

void RecordingCompareProgress::AddDifferenceAmount(std::int64_t pairs)
{
    differences += pairs;
    Record(QStringLiteral("AddDifferenceAmount %1").arg(pairs));
}

void RecordingCompareProgress::AddMissingAmount(std::int64_t rows)
{
    missing += rows;
    Record(QStringLiteral("AddMissingAmount %1").arg(rows));
}

void RecordingCompareProgress::CompletedFromPackage(std::int64_t done, std::int64_t total)
{
    Record(QStringLiteral("CompletedFromPackage %1 %2").arg(done).arg(total));
}
