#pragma once
// The rows of a comparison's list data as texts a test compares: "mark:cells".

#include "controls/recordgridmodel.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <string>
#include <vector>

namespace kqtest {

// "mark:" and the cells at the positions joined by "|" (all cells when none are given); a row
// whose cells are all empty is "mark:".
inline std::vector<std::string> ListRows(const KQGridData& list, const std::vector<int>& cells = {})
{
    std::vector<std::string> out;
    for (int r = 0; r < list.store.GetRowCount(); ++r) {
        const KQRow* row = list.store.GetRow(r);
        QStringList all;
        row->GetCells(&all);
        QStringList picked;
        if (cells.empty())
            picked = all;
        else
            for (int c : cells)
                picked << all.value(c);
        const bool empty =
            std::all_of(picked.begin(), picked.end(), [](const QString& s) { return s.isEmpty(); });
        out.push_back(std::to_string(row->GetData()) + ":" +
                      (empty ? std::string() : picked.join(QLatin1Char('|')).toStdString()));
    }
    return out;
}

} // namespace kqtest
