#pragma once
// What a comparison run tells its progress display, one method per message, in the order the
// run reaches them. Step and amount calls carry counts (one call per block of rows); their
// totals are exact. A null sink means nobody is watching.

#include "kqdbaccess_export.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class KQDBACCESS_EXPORT KQCompareProgress
{
public:
    virtual ~KQCompareProgress() = default;
    virtual void PreparationCompar() = 0;
    virtual void StopButtonEnable(bool enable) = 0;
    virtual void CancelButtonEnable(bool enable) = 0;
    // Expected rows per side; -1 when a side's count is unknown.
    virtual void SetPogressRange(std::int64_t left, std::int64_t right) = 0;
    virtual void PogressStepLeft(std::int64_t rows) = 0;
    virtual void PogressStepRight(std::int64_t rows) = 0;
    virtual void AddDifferenceAmount(std::int64_t pairs) = 0;
    virtual void AddMissingAmount(std::int64_t rows) = 0;
    // A package run: pairs done out of the pairs in the package. Runs of one pair never call it.
    virtual void CompletedFromPackage(std::int64_t done, std::int64_t total) {}
};

// Counters and flags that the progress dialog polls from its own thread (relaxed atomics: each
// value is read on its own, no consistency between them is promised). A new range zeroes both
// step counters and then moves rangeGeneration on, so a poll sees every new range, also one with
// the totals of the one before; packageGeneration moves on with every package report.
class KQDBACCESS_EXPORT AtomicCompareProgress : public KQCompareProgress
{
public:
    void PreparationCompar() override { preparing.store(true, std::memory_order_relaxed); }
    void StopButtonEnable(bool enable) override
    {
        stopEnabled.store(enable, std::memory_order_relaxed);
    }
    void CancelButtonEnable(bool enable) override
    {
        cancelEnabled.store(enable, std::memory_order_relaxed);
    }
    void SetPogressRange(std::int64_t left, std::int64_t right) override;
    void PogressStepLeft(std::int64_t rows) override
    {
        leftDone.fetch_add(rows, std::memory_order_relaxed);
    }
    void PogressStepRight(std::int64_t rows) override
    {
        rightDone.fetch_add(rows, std::memory_order_relaxed);
    }
    void AddDifferenceAmount(std::int64_t pairs) override
    {
        differences.fetch_add(pairs, std::memory_order_relaxed);
    }
    void AddMissingAmount(std::int64_t rows) override
    {
        missing.fetch_add(rows, std::memory_order_relaxed);
    }
    void CompletedFromPackage(std::int64_t done, std::int64_t total) override;

    std::atomic<bool> preparing{false};
    std::atomic<bool> stopEnabled{true};
    std::atomic<bool> cancelEnabled{true};
    std::atomic<std::int64_t> leftRange{-1};
    std::atomic<std::int64_t> rightRange{-1};
    std::atomic<std::int64_t> leftDone{0};
    std::atomic<std::int64_t> rightDone{0};
    std::atomic<std::int64_t> differences{0};
    std::atomic<std::int64_t> missing{0};
    std::atomic<std::int64_t> rangeGeneration{0};
    std::atomic<std::int64_t> packageDone{0};
    std::atomic<std::int64_t> packageTotal{0};
    std::atomic<std::int64_t> packageGeneration{0};
};

// Passes every call on to a sink, or while it holds keeps them and gives them later in their
// order: a run that goes on before the first thing its display shows is known (the counts that
// make the progress range) holds its calls meanwhile. A held range is given with the values
// Release brings. Past kMaxHeld held calls, a step or an amount is added to the last held call
// of its kind (the totals stay exact). One thread calls it.
class KQDBACCESS_EXPORT KQHeldCompareProgress : public KQCompareProgress
{
public:
    explicit KQHeldCompareProgress(KQCompareProgress* sink = nullptr) : m_sink(sink) {}
    void SetSink(KQCompareProgress* sink) { m_sink = sink; }
    void Hold() { m_holding = true; }
    bool Holding() const { return m_holding; }
    // Gives the held calls (a held range as SetPogressRange(left, right)) and passes every
    // later call straight on.
    void Release(std::int64_t left, std::int64_t right);

    void PreparationCompar() override;
    void StopButtonEnable(bool enable) override;
    void CancelButtonEnable(bool enable) override;
    void SetPogressRange(std::int64_t left, std::int64_t right) override;
    void PogressStepLeft(std::int64_t rows) override;
    void PogressStepRight(std::int64_t rows) override;
    void AddDifferenceAmount(std::int64_t pairs) override;
    void AddMissingAmount(std::int64_t rows) override;
    void CompletedFromPackage(std::int64_t done, std::int64_t total) override;

    static constexpr std::size_t kMaxHeld = 65536;

private:
    enum class Call : std::uint8_t
    {
        Preparation,
        StopButton,
        CancelButton,
        Range,
        StepLeft,
        StepRight,
        Differences,
        Missing,
        Package
    };
    struct Held
    {
        Call call;
        std::int64_t a;
        std::int64_t b;
    };
    void Keep(Call call, std::int64_t a, std::int64_t b = 0);

    KQCompareProgress* m_sink;
    bool m_holding = false;
    std::vector<Held> m_held;
};

// Keeps every call as a line ("StopButtonEnable 0", "PogressStepLeft 1000", ...) and the totals;
// a hook may act on each call (tests request a stop or change a table at a given moment).
class KQDBACCESS_EXPORT RecordingCompareProgress : public KQCompareProgress
{
public:
    void PreparationCompar() override { Record(QStringLiteral("PreparationCompar")); }
    void StopButtonEnable(bool enable) override;
    void CancelButtonEnable(bool enable) override;
    void SetPogressRange(std::int64_t left, std::int64_t right) override;
    void PogressStepLeft(std::int64_t rows) override;
    void PogressStepRight(std::int64_t rows) override;
    void AddDifferenceAmount(std::int64_t pairs) override;
    void AddMissingAmount(std::int64_t rows) override;
    void CompletedFromPackage(std::int64_t done, std::int64_t total) override;

    // Called after each recorded call with its line.
    virtual void OnCall(const QString& /*line*/) {}

    std::vector<QString> calls;
    std::int64_t leftSteps = 0;
    std::int64_t rightSteps = 0;
    std::int64_t differences = 0;
    std::int64_t missing = 0;

private:
    void Record(const QString& line);
};
