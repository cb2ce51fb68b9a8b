/*
 * Passes a comparison's progress on in two ways. One class keeps the latest numbers in atomics,
 * each group followed by a generation counter that a poll can watch for a change. The other turns
 * each call into a line of text, which it stores and hands to OnCall, and sums the reported steps
 * and amounts.
 */
#include "compare/progress.h"

void AtomicCompareProgress::SetPogressRange(std::int64_t left, std::int64_t right)
{
    leftRange.store(left, std::memory_order_relaxed);
    rightRange.store(right, std::memory_order_relaxed);
    // A new range starts both sides from zero, so steps counted against the former range are not
    // carried over.
    leftDone.store(0, std::memory_order_relaxed);
    rightDone.store(0, std::memory_order_relaxed);
    // Released after the values above: a poll that sees the new generation sees them too.
    rangeGeneration.fetch_add(1, std::memory_order_release);
}

void AtomicCompareProgress::CompletedFromPackage(std::int64_t done, std::int64_t total)
{
    packageDone.store(done, std::memory_order_relaxed);
    packageTotal.store(total, std::memory_order_relaxed);
    // The stores above are relaxed; this release makes them visible to a poll that reads the new
    // count with acquire, so it must stay last.
    packageGeneration.fetch_add(1, std::memory_order_release);
}

void RecordingCompareProgress::Record(const QString& line)
{
    // Stored first, so that OnCall finds the line already at the end of calls.
    calls.push_back(line);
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
    // Added before Record, so that OnCall sees a total that includes this step.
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
