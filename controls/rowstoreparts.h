#pragma once
// The encoded form of a row's cells and kinds as both the rows and the store read it (inside the
// library).

#include "core/wstringlist.h"

#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kqrowstore {

// --- the encoded form: a varint count, then per cell a varint length and the UTF-8 bytes ---

inline std::uint64_t GetVarint(const unsigned char*& p)
{
    std::uint64_t v = 0;
    int shift = 0;
    for (;;) {
        const unsigned char b = *p++;
        v |= std::uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            return v;
        shift += 7;
    }
}

// Walks an encoded run.
struct RunReader
{
    const unsigned char* p;
    std::uint64_t count;
    explicit RunReader(const unsigned char* start) : p(start), count(start ? GetVarint(p) : 0) {}
    std::string_view Next()
    {
        const std::uint64_t len = GetVarint(p);
        std::string_view v(reinterpret_cast<const char*>(p), len);
        p += len;
        return v;
    }
};

inline int Utf16Length(std::string_view bytes)
{
    int n = 0;
    for (unsigned char b : bytes) {
        if ((b & 0xC0) != 0x80)
            ++n;
        if (b >= 0xF0)
            ++n;
    }
    return n;
}

// --- cell kinds: four bits a cell, two cells a byte, 0 a text; the low two bits are the kind,
// the high two a SQLite storage class ---

inline std::size_t KindBytes(std::uint64_t count)
{
    return static_cast<std::size_t>((count + 1) / 2);
}

QStringList ItemsOf(const KQWStringList* list);

// The cells of a list as views.
void ViewsOf(const QStringList* list, std::vector<QStringView>& v);

} // namespace kqrowstore
