#pragma once
// The benchmarks' clock and the figures they draw from repeated runs.

#include <algorithm>
#include <chrono>
#include <vector>

namespace kqbench {

using Clock = std::chrono::steady_clock;

// Seconds on the monotonic clock since the given moment.
inline double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The median of the runs (the upper one of an even count); 0 when there are none.
inline double Median(std::vector<double> runs)
{
    std::sort(runs.begin(), runs.end());
    return runs.empty() ? 0 : runs[runs.size() / 2];
}

// The run a quarter of the way up from the best (the lower quartile); 0 when there are none.
inline double LowerQuartile(std::vector<double> runs)
{
    std::sort(runs.begin(), runs.end());
    return runs.empty() ? 0 : runs[runs.size() / 4];
}

// The best (smallest) of the runs; 0 when there are none.
inline double Best(const std::vector<double>& runs)
{
    return runs.empty() ? 0 : *std::min_element(runs.begin(), runs.end());
}

} // namespace kqbench
