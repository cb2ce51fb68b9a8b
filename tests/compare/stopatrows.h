#pragma once
// A progress sink that asks the stop on the run's own thread once both sides have read a
// number of rows (at once for 0): a thread that watched the counts could come too late on a
// busy machine, after the last rows were read.

#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"

#include <algorithm>
#include <cstdint>

namespace kqtest {

class StopAtRows : public AtomicCompareProgress
{
public:
    StopAtRows(KQCompareStop& stop, std::int64_t rows) : m_stop(stop), m_rows(rows) { Check(); }
    void PogressStepLeft(std::int64_t rows) override
    {
        AtomicCompareProgress::PogressStepLeft(rows);
        Check();
    }
    void PogressStepRight(std::int64_t rows) override
    {
        AtomicCompareProgress::PogressStepRight(rows);
        Check();
    }

private:
    void Check()
    {
        if (std::min(leftDone.load(), rightDone.load()) >= m_rows)
            m_stop.request(KQCompareStop::Stop);
    }
    KQCompareStop& m_stop;
    std::int64_t m_rows;
};

} // namespace kqtest
