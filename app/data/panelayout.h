#pragma once
// The widths the main window gives its two form panes and the four status bar panes under
// them.

#include "kqappdata_export.h"

#include <array>

// The two splitter columns for ArrangePanes(side, show, otherShown).
struct KQAPPDATA_EXPORT KQPaneArrangement
{
    // False when both panes would be hidden: nothing changes (the side's toolbar check box is
    // set again).
    bool change = true;
    std::array<int, 2> widths{};   // left, right
    std::array<int, 2> minimums{}; // left, right
};

// clientWidth W; startPage: either form shows its start page.
// - show, otherShown: W/2 each, or W/3 left and 2 x (W/3) right while a form shows its start
//   page; minimums 0.
// - show alone: side W - 2, the other 1; minimums 1.
// - hide side: the other W - 2, side 1; minimums 0.
// - hide side with the other hidden too: no change.
KQAPPDATA_EXPORT KQPaneArrangement KQArrangePanes(int clientWidth, int side, bool show,
                                                  bool otherShown, bool startPage);

// Status panes 0 to 3 over the left form (width WL) and the right form (WR):
// WL/2 - 4, WL/2 - 5, WR/2 - 4, WR/2 - 5, none below 0.
KQAPPDATA_EXPORT std::array<int, 4> KQStatusPaneWidths(int leftWidth, int rightWidth);
