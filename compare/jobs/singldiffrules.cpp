/*
 * Decides the record details dialog's title, copy permission, row count and stored width from its
 * kind and plain values, without any state. The width functions are a pair: one packs a width into
 * its word of the setting, the other unpacks it later.
 */
#include "compare/jobs/singldiffrules.h"

#include <algorithm>

QString KQSingleDiffTitle(int kind)
{
    switch (kind) {
    case KQ_SINGLE_DIFF_COLUMN:
        return QStringLiteral("Columns Property Differences");
    case KQ_SINGLE_DIFF_PRIMARY_KEY:
        return QStringLiteral("Primary Key Differences");
    case KQ_SINGLE_DIFF_INDEX:
        return QStringLiteral("Index Differences");
    case KQ_SINGLE_DIFF_FOREIGN_KEY:
        return QStringLiteral("Foreign Key Differences");
    case KQ_SINGLE_DIFF_DATA:
    case KQ_SINGLE_DIFF_QUERY:
        return QStringLiteral("Data Differences");
    default:
        return QString();
    }
}

bool KQSingleDiffCopyAllowed(int kind, int editMode, KQRowMark mark, const QString& leftField,
                             const QString& rightField, bool leftNotRead, bool rightNotRead)
{
    // The mark must be that of the row's own side: a placeholder or an identical row allows no
    // copy.
    return kind == KQ_SINGLE_DIFF_DATA && editMode == 1 && !leftNotRead && !rightNotRead &&
           (mark == KQ_MARK_DIFFERENT || mark == KQ_MARK_THIS_SIDE_ONLY) && !leftField.isEmpty() &&
           !rightField.isEmpty();
}

int KQSingleDiffRowsShown(int kind, int rowCount, int lastShown)
{
    return KQSingleDiffIsRecord(kind) ? std::min(rowCount, lastShown) : rowCount;
}

int KQSingleDiffStoredWidth(int kind, std::uint32_t lws)
{
    // A record width of 630 is stored as 0x0276 in the high word, and the shift by 16 brings back
    // 630.
    const int width = static_cast<int>(KQSingleDiffIsRecord(kind) ? lws >> 16 : lws & 0xFFFF);
    return width > 250 ? width : 0;
}

std::uint32_t KQSingleDiffStoreWidth(int kind, std::uint32_t lws, int clientWidth)
{
    if (KQSingleDiffIsRecord(kind)) {
        // Clamping to 16 bits keeps a negative or huge width from spilling into the other kinds'
        // word: 600 + 30 is stored as 630.
        const auto word = static_cast<std::uint32_t>(std::clamp(clientWidth + 30, 0, 0xFFFF));
        return (lws & 0xFFFF) | (word << 16);
    }
    const auto word = static_cast<std::uint32_t>(std::clamp(clientWidth + 11, 0, 0xFFFF));
    return (lws & 0xFFFF0000u) | word;
}
