#pragma once
// What the fuzz targets share: the entry point libFuzzer calls, and a check that ends the run
// (a finding for libFuzzer, a failed test for the replay of the seed corpus).

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

[[noreturn]] inline void KQFuzzFail(const char* file, int line, const char* what,
                                    const QString& detail)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n%s\n", file, line, what,
                 detail.toUtf8().constData());
    std::abort();
}

// Ends the run with what failed and detail (a QString) when cond does not hold.
#define KQ_FUZZ_CHECK(cond, detail)                                                                \
    do {                                                                                           \
        if (!(cond))                                                                               \
            KQFuzzFail(__FILE__, __LINE__, #cond, (detail));                                       \
    } while (false)

// The input as bytes (not copied: valid during the call only).
inline QByteArray KQFuzzBytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                   static_cast<qsizetype>(size));
}
