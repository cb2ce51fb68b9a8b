#pragma once
// Runs an XML report job the way the progress dialog does (execute on this thread) into a file
// of the test's own folder, and reads the report back.

#include "xmlreportdump.h"

#include "compare/reports/comparetofilejob.h"
#include "dbaccess/jobs/progress.h"

#include <QTemporaryDir>

#include <functional>
#include <optional>

namespace kqtest {

struct ReportRun
{
    KQCompareOutcome outcome = KQCompareOutcome::Complete;
    int result = -1;
    std::optional<KQException> error;
    bool lost[2] = {false, false};
    XmlReportDump dump;
    QByteArray bytes;
};

// A progress that runs a hook on every call (a test asks for a stop at some moment).
class HookedProgress : public RecordingCompareProgress
{
public:
    std::function<void(const QString&)> hook;
    void OnCall(const QString& line) override
    {
        if (hook)
            hook(line);
    }
};

inline ReportRun RunReport(KQCompareToFileSetup setup, const QTemporaryDir& dir,
                           const std::function<void(KQCompareStop&, const QString&)>& hook = {})
{
    if (setup.path.isEmpty())
        setup.path = dir.filePath(QStringLiteral("report.xml"));
    if (!setup.clock)
        setup.clock = [] { return QDateTime(QDate(2024, 1, 31), QTime(12, 0)); };
    KQCompareToFileJob job(setup);
    HookedProgress progress;
    if (hook)
        progress.hook = [&](const QString& line) { hook(job.stop(), line); };
    ReportRun run;
    run.outcome = job.execute(progress);
    run.result = job.Result();
    run.error = job.error();
    run.lost[0] = job.SideLost(0);
    run.lost[1] = job.SideLost(1);
    run.bytes = ReadWhole(setup.path);
    run.dump = DumpXmlReport(run.bytes);
    return run;
}

// The diagnoses of the block's pairs in order ("missing", ...), each followed, for data
// blocks, by its row keys: "missing 1|2".
inline QStringList PairList(const XmlReportDump& d)
{
    QStringList out;
    int side = 0;
    for (const QString& l : d.lines) {
        if (l.contains(QLatin1String("Pair@diagnosis="))) {
            out << l.mid(l.indexOf(QLatin1Char('=')) + 1);
        } else if (l.endsWith(QLatin1String("record_unique@pos=left"))) {
            side = 0;
            out.last() += QLatin1Char(' ');
        } else if (l.endsWith(QLatin1String("record_unique@pos=right"))) {
            side = 1;
            out.last() += QLatin1Char('|');
        } else if (l.contains(QLatin1String("record_unique/value=")) && !out.isEmpty()) {
            const QString v = l.mid(l.indexOf(QLatin1Char('=')) + 1);
            QString& last = out.last();
            if (!last.endsWith(QLatin1Char(' ')) && !last.endsWith(QLatin1Char('|')))
                last += QLatin1Char(',');
            last += v;
            (void)side;
        }
    }
    return out;
}

} // namespace kqtest
