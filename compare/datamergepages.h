#pragma once
// What the merge's reading and its pages share (compare/datamerge.cpp, datamergepages.cpp).

#include "compare/datamerge.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

class KQValue;

namespace kqmerge {

// Rows of a page read before the next one is opened ahead: enough to size it by.
inline constexpr std::size_t kAheadAfterRows = 64;

QByteArray U8(const QString& text);
const char* SideName(int side);
// An integer key value as a number; false for NULL, bytes or a text that is no 64-bit number.
bool KeyNumber(const KQValue& v, std::int64_t* out);
KQMergeAheadHook AheadHook();
KQMergeCountHook CountHook();

} // namespace kqmerge
