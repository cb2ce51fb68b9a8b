#pragma once
// Navigation in the differences dialog's twin lists without widgets: the row current in both
// lists, the rows that differ (ascending, as a comparison leaves them) with the place of the
// last one stepped to, and where Next Different Record, Previous Different Record and the
// navigation keys lead from there, with the enable states of Next and Previous afterwards. The
// dialog builds one over its own state for each step and applies the answer to both lists.

#include "kqcompare_export.h"

#include <cstdint>
#include <vector>

// The enable states of Next Different Record and Previous Different Record.
struct KQCOMPARE_EXPORT KQNavigationButtons
{
    bool next = false;
    bool previous = false;
    bool operator==(const KQNavigationButtons&) const = default;
};

// The keys that move the current row of both lists.
enum class KQNavigationKey
{
    PageUp,
    PageDown,
    Home,
    End,
    Up,
    Down
};

class KQCOMPARE_EXPORT KQDiffNavigator
{
public:
    KQDiffNavigator() = default;
    // differenceRows: ascending, not owned (null: none); currentRow -1 for none; rowCount the
    // rows of the left list; rowsPerPage the rows its page holds (at least 1 is used).
    KQDiffNavigator(const std::vector<std::uint32_t>* differenceRows, int currentRow, int position,
                    int rowCount, int rowsPerPage);

    int GetCurrentRow() const { return m_current; }
    // The place in the difference rows of the last difference stepped to.
    int GetPosition() const { return m_position; }
    int GetRowCount() const { return m_rowCount; }
    int GetRowsPerPage() const { return m_perPage; }
    bool HasDifferences() const { return m_rows && !m_rows->empty(); }

    // Next: the first difference row after the current row (the first one without a current
    // row); -1 without differences or when none lies after it.
    int NextTarget() const;
    // Previous: the last difference row before the current row; the first one when none lies
    // before it; -1 without differences.
    int PreviousTarget() const;
    // The row a key leads to (the current row when it does not move; -1 in an empty list).
    int KeyTarget(KQNavigationKey key) const;

    // Steps to the target and sets the buttons: Previous when the target lies after the first
    // difference, Next when it lies before the last one. Without differences nothing moves and
    // the buttons stay; with no difference after the current row Next moves nothing and the
    // buttons are those of UpdateNavigationButtons. True when the current row was set.
    bool Next(KQNavigationButtons* buttons);
    bool Previous(KQNavigationButtons* buttons);
    // Moves by the key and sets the buttons as UpdateNavigationButtons does, without its second
    // rule on the last row. True when the current row changed.
    bool MoveByKey(KQNavigationKey key, KQNavigationButtons* buttons);

    // The buttons after a click: first by the row's place in the list (the last row disables
    // Next, row 0 disables Previous, the other button follows whether anything differs; other
    // states are kept), then, unless firstRuleOnly, Previous when the current row lies after
    // the first difference and Next when it lies before the last one.
    KQNavigationButtons UpdateNavigationButtons(KQNavigationButtons buttons,
                                                bool firstRuleOnly = false) const;

private:
    int LastRow() const { return m_rowCount - 1; }
    void StepTo(int target);

    const std::vector<std::uint32_t>* m_rows = nullptr;
    int m_current = -1;
    int m_position = 0;
    int m_rowCount = 0;
    int m_perPage = 1;
};

// What the dialog does after its splitter bar moved by delta pixels.
enum class KQSplitterMoveAction
{
    None,          // too small a move, busy, or a package: only the bar is drawn again
    RepaintLists,  // data and query results (kinds 4 and 6)
    FitLastColumn, // the other kinds: the last column of each list fitted to its content
};
KQCOMPARE_EXPORT KQSplitterMoveAction KQSplitterMoved(int delta, bool busy, int kind);
