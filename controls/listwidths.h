#pragma once
// Column sizing of the result lists.

#include "kqcontrols_export.h"

#include <functional>

#include <vector>

class QTableView;

// Widens one column to the width the other columns leave in the view, when that rest is more
// than 30 pixels, but never below what its caption needs; a negative column or a view without
// model does nothing.
KQCONTROLS_EXPORT void KQListFillLastColumn(QTableView* list, int column);
// Every column gets the view's width divided by the column count (0 counts as 1); column 0 gets
// one pixel less.
KQCONTROLS_EXPORT void KQListEqualColumnWidths(QTableView* list);
// Every shown column at least as wide as its caption and the cells it shows (a cell counted up
// to half the view's width), and the width the view has left shared out so that the columns
// are as equal as they can be: equal widths (as KQListEqualColumnWidths) wherever the view is
// wide enough for them. Columns that need more than the view leave a horizontal scroll bar.
// With a twin (a list of the same columns beside it) both get the same widths, from the needs
// of both and the narrower view. cellLimit, where more than 0, counts a cell up to that width
// instead (a window whose purpose is to show the values whole); least gives columns a width they
// need beyond their caption and cells (by column; what lies under them).
KQCONTROLS_EXPORT void KQListReadableColumnWidths(QTableView* list, QTableView* twin = nullptr,
                                                  int cellLimit = 0,
                                                  const std::vector<int>& least = {});
// A pair list of the wizards: column 0 (the check boxes) 22 pixels; with at least 3 columns
// the others share the rest of the view's width.
KQCONTROLS_EXPORT void KQLayoutPairListColumns(QTableView* list);
// Sizes the column (-1: the last one) to the larger of its content and its caption, at least
// 10 pixels: a record grid as its SetColumnWidth with KQ_LVSCW_AUTOSIZE_USEHEADER measures it
// (a column of texts over 256 characters takes twice its caption), another view by the rows it
// shows. Repaints the list at once. Returns -1.
KQCONTROLS_EXPORT int KQAutoSizeListColumn(QTableView* list, int column);
// Watches a wizard's pair list: its columns follow its width, and a left click selects the row
// under it and goes to onClick (row -1 below the rows) instead of the list.
KQCONTROLS_EXPORT void KQWatchPairListClicks(QTableView* list,
                                             std::function<void(int row, int column)> onClick);
