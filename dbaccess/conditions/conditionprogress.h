#pragma once
// What the text condition save and load tell the long-operation dialog, one method per message
// of the dialog. Steps and byte counts arrive summed (at most every 100 ms and at the end of
// each phase), never one call per line; their totals are exact. A null sink means nobody is
// watching.

#include "kqdbaccess_export.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <vector>

class KQDBACCESS_EXPORT KQConditionProgress
{
public:
    virtual ~KQConditionProgress() = default;
    // Step mode with this many steps.
    virtual void SetProgRange(std::int64_t steps) = 0;
    // steps more steps done.
    virtual void StepAutoCopyDiff(std::int64_t steps) = 0;
    // The dialog's title: 14 reading the file, 16 setting sort modes, 17 switching off what
    // the file does not name, 18 preparing.
    virtual void ReSetTitle(int title) = 0;
    // Percent mode over this many bytes.
    virtual void SetProgRangePercents(std::int64_t bytes) = 0;
    // bytes more bytes done.
    virtual void StepAutoCopyPercents(std::int64_t bytes) = 0;
};

// Keeps every call as a line ("SetProgRange 3", "ReSetTitle 14", ...) and the totals; a hook
// may act on each call (tests stop a run at a given moment).
class KQDBACCESS_EXPORT RecordingConditionProgress : public KQConditionProgress
{
public:
    void SetProgRange(std::int64_t steps) override;
    void StepAutoCopyDiff(std::int64_t steps) override;
    void ReSetTitle(int title) override;
    void SetProgRangePercents(std::int64_t bytes) override;
    void StepAutoCopyPercents(std::int64_t bytes) override;

    // Called after each recorded call with its line.
    virtual void OnCall(const QString& /*line*/) {}

    std::vector<QString> calls;
    std::int64_t steps = 0;
    std::int64_t bytes = 0;

private:
    void Record(const QString& line);
};

// Sums the steps (or bytes) of one phase and hands them on at most every 100 ms; Flush hands on
// the rest at the end of the phase.
class KQDBACCESS_EXPORT KQConditionProgressSum
{
public:
    using Method = void (KQConditionProgress::*)(std::int64_t);
    KQConditionProgressSum(KQConditionProgress* progress, Method method);
    ~KQConditionProgressSum() { Flush(); }
    KQConditionProgressSum(const KQConditionProgressSum&) = delete;
    KQConditionProgressSum& operator=(const KQConditionProgressSum&) = delete;

    void Add(std::int64_t amount);
    void Flush();

private:
    KQConditionProgress* m_progress;
    Method m_method;
    std::int64_t m_pending = 0;
    std::chrono::steady_clock::time_point m_last;
};
