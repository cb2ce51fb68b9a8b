#pragma once
// A merge row's cells as one text for the tests that compare what the merge was handed.

#include "compare/merge/datamerge.h"

#include <QString>
#include <QStringList>

#include <string_view>
#include <vector>

namespace kqtest {

// "kind:text" per field, '|' between them (N null, T text, B bytes in hexadecimal); bytes that
// are no ASCII show as \xNN.
inline QString MergeCells(const KQMergeRow& row)
{
    std::vector<std::string_view> texts;
    KQCellRun::Split(row.cells, &texts);
    QStringList out;
    for (size_t i = 0; i < row.kinds.size(); ++i) {
        const char kind = row.kinds[i] == KQCellKind::Null   ? 'N'
                          : row.kinds[i] == KQCellKind::Text ? 'T'
                                                             : 'B';
        const std::string_view t = i < texts.size() ? texts[i] : std::string_view();
        QString shown;
        for (const char c : t)
            shown += static_cast<unsigned char>(c) < 0x80
                         ? QString(QLatin1Char(c))
                         : QStringLiteral("\\x%1").arg(static_cast<unsigned char>(c), 2, 16,
                                                       QLatin1Char('0'));
        out << QString(QLatin1Char(kind)) + QLatin1Char(':') + shown;
    }
    return out.join(QLatin1Char('|'));
}

} // namespace kqtest
