/*
 * Turns a loader's progress calls into signals and a step counter that can be polled. The range
 * setters differ only in the group they hand to NewRange, which starts a generation;
 * StepConProgress counts within it and ReadSteps unpacks the result. m_generation is a plain
 * member, so ranges and the end that reports it must come from one thread.
 */
#include "navigator/data/connectionprogress.h"

QString KQLoadGroupTextOf(KQLoadGroupText group, int count)
{
    switch (group) {
    case KQLoadGroupText::Tables:
        return QStringLiteral("Loading tables info (%1 tables)").arg(count);
    case KQLoadGroupText::Views:
        return QStringLiteral("Loading views info (%1 views)").arg(count);
    case KQLoadGroupText::Procedures:
        return QStringLiteral("Loading store procedures info");
    case KQLoadGroupText::None:
        break;
    }
    return {};
}

KQConnectionProgressRelay::KQConnectionProgressRelay(QObject* parent) : QObject(parent)
{
    // A queued signal can carry the enum only when its type is registered.
    qRegisterMetaType<KQLoadGroupText>();
}

KQConnectionProgressRelay::~KQConnectionProgressRelay() = default;

void KQConnectionProgressRelay::CommonConnectionInfo(QString text)
{
    emit statusText(std::move(text));
}

void KQConnectionProgressRelay::NewRange(int count, KQLoadGroupText group)
{
    ++m_generation;
    // One store switches the generation and clears the steps together: generation 3 is stored as 3
    // << 32. It precedes the signal, so a handler of rangeSet finds the counter already moved.
    m_steps.store(std::uint64_t(m_generation) << 32, std::memory_order_release);
    emit rangeSet(count, group, m_generation);
}

void KQConnectionProgressRelay::SetConProgressRange(int count)
{
    NewRange(count, KQLoadGroupText::None);
}

void KQConnectionProgressRelay::SetTablesCount(int count)
{
    NewRange(count, KQLoadGroupText::Tables);
}

void KQConnectionProgressRelay::SetViewsCount(int count)
{
    NewRange(count, KQLoadGroupText::Views);
}

void KQConnectionProgressRelay::SetStoreProcCount(int count)
{
    NewRange(count, KQLoadGroupText::Procedures);
}

void KQConnectionProgressRelay::StepConProgress()
{
    // Five steps in generation 3 make ReadSteps return {3, 5}.
    m_steps.fetch_add(1, std::memory_order_relaxed);
}

void KQConnectionProgressRelay::SetConProgressToEnd()
{
    emit progressToEnd(m_generation);
}

void KQConnectionProgressRelay::CompletedLoaded(int, int) {}

void KQConnectionProgressRelay::Finished() {}

KQLoadSteps KQConnectionProgressRelay::ReadSteps() const
{
    const std::uint64_t value = m_steps.load(std::memory_order_acquire);
    return {static_cast<std::uint32_t>(value >> 32), static_cast<std::uint32_t>(value)};
}
