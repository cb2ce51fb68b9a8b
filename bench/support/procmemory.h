#pragma once
// The benchmarks' memory figures of this process, from /proc/self/status.

#include <malloc.h>

#include <fstream>
#include <string>

namespace kqbench {

// A "kB" field of /proc/self/status (VmRSS, VmHWM, ...); -1 when it is missing.
inline long long StatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(key.size()));
    return -1;
}

// Resets the peak and answers the resident size in bytes.
inline long long StartMemory()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return StatusKb("VmRSS") * 1024;
}

// The peak resident size in bytes since the last StartMemory.
inline long long PeakMemory()
{
    return StatusKb("VmHWM") * 1024;
}

inline long long Resident()
{
    return StatusKb("VmRSS") * 1024;
}

} // namespace kqbench
