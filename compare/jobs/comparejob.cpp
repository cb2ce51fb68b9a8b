/*
 * Turns whatever a run throws into a Failed outcome with the failure kept in the job, and builds
 * the text that reports such a failure.
 */
#include "compare/jobs/comparejob.h"

#include "platform/messagebox.h"

#include <exception>
#include <optional>

KQCompareJob::~KQCompareJob() = default;

QString KQCompareJob::errorCaption() const
{
    return m_unattended ? QString() : QStringLiteral("Comparison Error");
}

KQCompareOutcome KQCompareJob::execute(KQCompareProgress& progress)
{
    // Nobody is there to answer: the boxes of this run go to the trace log.
    KQLoggingMessageBoxService logging;
    // Declared after the service it points to, so it is destroyed first, and outside the try
    // block, so it still covers the handlers.
    std::optional<KQThreadMessageBoxScope> unattended;
    if (m_unattended)
        unattended.emplace(&logging);
    try {
        const KQCompareOutcome outcome = run(progress, m_stop);
        return outcome;
    } catch (const KQException& e) {
        m_error = e;
    } catch (const std::exception& e) {
        m_error = KQException(QString::fromUtf8(e.what()), 0, 0);
    } catch (...) {
        m_error = KQException(QStringLiteral("Unknown exception"), 0, 0);
    }
    return KQCompareOutcome::Failed;
}

QString KQExceptionMessageText(const KQException& error)
{
    QString text = error.GetText();
    // Without a detail the SQLSTATE is dropped too; text "A", state "42000" and detail "B" give
    // "A", a line break, then "[42000] B".
    if (!error.GetDetail().isEmpty()) {
        text += QLatin1Char('\n');
        if (!error.GetSqlState().isEmpty())
            text += QLatin1Char('[') + error.GetSqlState() + QStringLiteral("] ");
        text += error.GetDetail();
    }
    return text;
}
