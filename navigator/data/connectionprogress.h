#pragma once
// The progress sink of the connection loading dialog: the loaders' calls come from its worker
// and reach the dialog on the user-interface thread. Ranges, texts and the end of a group
// travel as queued signals (texts by value); the steps go into an atomic counter that the
// dialog reads on a timer, so a catalog of many thousand objects queues no event per object.
//
// Each range starts a new generation, kept with the step counter: the dialog counts the steps
// of the range whose signal it has applied, never those of a range still in the queue.

#include "dbaccess/loading/loadprogress.h"
#include "kqnavdata_export.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>

// What a range stands for, and the group text it brings.
enum class KQLoadGroupText
{
    None,       // the text stays (a range without a group: the workspace check)
    Tables,     // "Loading tables info (n tables)"
    Views,      // "Loading views info (n views)"
    Procedures, // "Loading store procedures info"
};
// The group text of a range of count objects ("" for None).
KQNAVDATA_EXPORT QString KQLoadGroupTextOf(KQLoadGroupText group, int count);

// A snapshot of the step counter.
struct KQLoadSteps
{
    std::uint32_t generation = 0;
    std::uint32_t steps = 0;
};

class KQNAVDATA_EXPORT KQConnectionProgressRelay : public QObject, public KQConnectionLoadProgress
{
    Q_OBJECT
public:
    explicit KQConnectionProgressRelay(QObject* parent = nullptr);
    ~KQConnectionProgressRelay() override;

    // The worker's side.
    void CommonConnectionInfo(QString text) override;
    void SetConProgressRange(int count) override;
    void SetTablesCount(int count) override;
    void SetViewsCount(int count) override;
    void SetStoreProcCount(int count) override;
    void StepConProgress() override;
    void SetConProgressToEnd() override;
    void CompletedLoaded(int w, int l) override;
    void Finished() override;

    // The dialog's side (any thread).
    KQLoadSteps ReadSteps() const;

signals:
    void statusText(QString text);
    // A new range of count steps (generation: the one its steps are counted under).
    void rangeSet(int count, KQLoadGroupText group, quint32 generation);
    // The group of that generation is complete.
    void progressToEnd(quint32 generation);

private:
    void NewRange(int count, KQLoadGroupText group);

    // High 32 bits the generation, low 32 bits the steps counted in it.
    std::atomic<std::uint64_t> m_steps{0};
    std::uint32_t m_generation = 0; // the worker's
};

Q_DECLARE_METATYPE(KQLoadGroupText)
