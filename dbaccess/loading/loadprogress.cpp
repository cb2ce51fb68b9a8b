/*
 * Turns each progress message of a load into one text line, the method name followed by its
 * arguments, and keeps the lines in arrival order. The overrides all end in Record, which stores
 * the line and then runs the optional hook on the same thread. No lock guards the list or the
 * counters.
 */
#include "dbaccess/loading/loadprogress.h"

void RecordingConnectionLoadProgress::Record(const QString& line)
{
    // Stored before the hook runs, so a hook that reads calls finds its own line last.
    calls.push_back(line);
    if (onCall)
        onCall(line);
}

void RecordingConnectionLoadProgress::CommonConnectionInfo(QString text)
{
    Record(QStringLiteral("CommonConnectionInfo ") + text);
}

void RecordingConnectionLoadProgress::SetConProgressRange(int count)
{
    Record(QStringLiteral("SetConProgressRange %1").arg(count));
}

void RecordingConnectionLoadProgress::SetTablesCount(int count)
{
    Record(QStringLiteral("SetTablesCount %1").arg(count));
}

void RecordingConnectionLoadProgress::SetViewsCount(int count)
{
    Record(QStringLiteral("SetViewsCount %1").arg(count));
}

void RecordingConnectionLoadProgress::SetStoreProcCount(int count)
{
    Record(QStringLiteral("SetStoreProcCount %1").arg(count));
}

void RecordingConnectionLoadProgress::StepConProgress()
{
    // Counted before Record, so the hook already sees the new number.
    ++steps;
    Record(QStringLiteral("StepConProgress"));
}

void RecordingConnectionLoadProgress::SetConProgressToEnd()
{
    Record(QStringLiteral("SetConProgressToEnd"));
}

void RecordingConnectionLoadProgress::CompletedLoaded(int w, int l)
{
    Record(QStringLiteral("CompletedLoaded %1 %2").arg(w).arg(l));
}

void RecordingConnectionLoadProgress::Finished()
{
    ++finished;
    Record(QStringLiteral("Finished"));
}

std::vector<QString> RecordingConnectionLoadProgress::CallsStartingWith(const QString& start) const
{
    std::vector<QString> out;
    for (const QString& c : calls)
        if (c.startsWith(start))
            out.push_back(c);
    return out;
}
