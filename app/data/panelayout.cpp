/*
 * Works out pane and status bar widths from plain numbers; the caller applies them.
 */
#include "app/data/panelayout.h"

#include <algorithm>

KQPaneArrangement KQArrangePanes(int clientWidth, int side, bool show, bool otherShown,
                                 bool startPage)
{
    KQPaneArrangement a;
    // Any side but 1 counts as the left one.
    const int s = side == 1 ? 1 : 0;
    const int other = 1 - s;
    const int w = std::max(clientWidth, 0);
    if (show && otherShown) {
        if (startPage) {
            // Dividing first keeps the ratio exact: 100 gives 33 and 66, one pixel unused.
            a.widths = {w / 3, 2 * (w / 3)};
        } else {
            a.widths = {w / 2, w / 2};
        }
        a.minimums = {0, 0};
    } else if (show) {
        // Width 1000 gives 998 and 1; the floor of 1 covers a tiny window.
        a.widths[s] = std::max(w - 2, 1);
        a.widths[other] = 1;
        a.minimums = {1, 1};
    } else if (otherShown) {
        a.widths[other] = std::max(w - 2, 1);
        a.widths[s] = 1;
        a.minimums = {0, 0};
    } else {
        a.change = false;
    }
    return a;
}

std::array<int, 4> KQStatusPaneWidths(int leftWidth, int rightWidth)
{
    return {std::max(leftWidth / 2 - 4, 0), std::max(leftWidth / 2 - 5, 0),
            std::max(rightWidth / 2 - 4, 0), std::max(rightWidth / 2 - 5, 0)};
}
