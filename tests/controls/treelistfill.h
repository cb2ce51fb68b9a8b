#pragma once
// A package comparison as the tree lists show it: one row per table pair, one child row per
// compared aspect, one pair present on the left only and one aspect with rows of its own.

#include <QString>
#include <QStringList>

namespace kqtest {

inline const char* const kAspects[] = {"TABLE STRUCTURE", "TABLE PRIMARY KEY", "TABLE INDEXES",
                                       "TABLE FOREIGN KEY", "TABLE DATA"};

// Pictures of the comparison states: 1 identical, 2 different, 0 on this side only, 3 the empty
// place opposite, 4 an identical aspect, 5 a different one.
struct PackagePair
{
    const char* name;
    int image;
    bool leftOnly;
};
inline const PackagePair kPairs[] = {
    {"dbo.Customers", 1, false}, {"dbo.Orders", 2, false},  {"dbo.OrderLines", 2, false},
    {"dbo.Products", 2, false},  {"dbo.Invoices", 0, true}, {"dbo.Suppliers", 1, false},
};
// Pair 3's index aspect lists the indexes that differ.
inline constexpr int kPairWithIndexes = 3;
inline const char* const kIndexes[] = {"IX_Products_Name", "IX_Products_Supplier"};

// Fills a tree list (anything with AddRow and SetCellText) as one side of the comparison; the
// right side shows placeholders opposite the left-only pair. Row texts get the side's column 1
// ("rows" of the data aspect).
template <typename List> void FillPackage(List& list, bool right = false)
{
    int pairIndex = 0;
    for (const PackagePair& p : kPairs) {
        if (p.leftOnly) {
            const int row =
                list.AddRow(right ? QString() : QString::fromUtf8(p.name), right ? 3 : 0, 0, false);
            (void)row;
            ++pairIndex;
            continue;
        }
        list.AddRow(QString::fromUtf8(p.name), p.image, 0, true);
        int aspect = 0;
        for (const char* a : kAspects) {
            const bool differs = p.image == 2 && (aspect == 2 || aspect == 4);
            const bool indexes = pairIndex == kPairWithIndexes && aspect == 2;
            const int row = list.AddRow(QString::fromUtf8(a), differs ? 5 : 4, 1, indexes);
            if (aspect == 4)
                list.SetCellText(row, 1, QStringLiteral("%1 rows").arg(1200 + 37 * pairIndex));
            if (indexes)
                for (const char* ix : kIndexes)
                    list.AddRow(QString::fromUtf8(ix), 5, 2, false);
            ++aspect;
        }
        ++pairIndex;
    }
}

} // namespace kqtest
