// Trace lines per second, one writer and several: every comparison writes many of them.

#include "core/tracelog.h"
#include "platform/wintypes.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

KQTraceLog& sharedLog()
{
    static KQTraceLog log;
    // A function-local static is initialized once even when several benchmark threads arrive
    // together, so Begin runs a single time and the threads share one open log.
    static const bool begun = log.Begin(folder().filePath(QStringLiteral("bench_log.txt")), kq::OPEN_ALWAYS);
    (void)begun;
    return log;
}

void BM_TraceWrite(benchmark::State& state)
{
    KQTraceLog& log = sharedLog();
    int i = 0;
    for (auto _ : state)
        log.Write("~~~~~~Connection %s Error '%s' row %d\n", "KQ_PostgreSQL_Left", "none", ++i);
    // One iteration writes one line, so the reported items per second are trace lines per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TraceWrite)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

} // namespace
