#pragma once
// One comparison job as the progress dialog runs it on its worker thread: a differences
// dialog's comparison, an XML report, a single-pair synchronization. The job owns the one stop
// object that the dialog's Stop and Cancel set, and keeps the failure of a failed run.

#include "compare/merge/datacompare.h"
#include "compare/diffkind.h"
#include "dbaccess/jobs/exception.h"
#include "dbaccess/jobs/stop.h"
#include "kqcompare_export.h"

#include <QString>

#include <optional>

class KQCompareProgress;

class KQCOMPARE_EXPORT KQCompareJob
{
public:
    KQCompareJob() = default;
    virtual ~KQCompareJob();
    KQCompareJob(const KQCompareJob&) = delete;
    KQCompareJob& operator=(const KQCompareJob&) = delete;

    // The work, on the worker thread. Touches no widget. A failure throws KQException (or
    // keeps it with SetError and answers Failed).
    virtual KQCompareOutcome run(KQCompareProgress& progress, KQCompareStop& stop) = 0;
    // The differences dialog's kind of the job; KQ_DIFF_NONE for a job without one.
    virtual int kind() const { return KQ_DIFF_NONE; }
    // The caption of the box that shows a failed run ("Comparison Error"); empty: no box (also
    // for every unattended job).
    virtual QString errorCaption() const;

    // A job nobody watches (a scheduled run): every message box that the job or the layers
    // under it ask for on the worker thread is traced and answered with its default button, and
    // a failed run shows no box. Set before the run.
    void SetUnattended(bool on) { m_unattended = on; }
    bool unattended() const { return m_unattended; }

    // Runs the job on the calling thread: any exception that leaves run() ends it as Failed,
    // its failure kept (a KQException as it is, another with its text, code 0). An unattended
    // job's boxes are answered by a logging service of this thread for the run.
    KQCompareOutcome execute(KQCompareProgress& progress);

    KQCompareStop& stop() { return m_stop; }
    const std::optional<KQException>& error() const { return m_error; }
    void SetError(const KQException& error) { m_error = error; }

private:
    KQCompareStop m_stop;
    std::optional<KQException> m_error;
    bool m_unattended = false;
};

// The text a box shows for a failure: its text, then the driver's text with the SQLSTATE
// ("[SQLSTATE] message. Last command:'...'") when a driver failed.
KQCOMPARE_EXPORT QString KQExceptionMessageText(const KQException& error);
