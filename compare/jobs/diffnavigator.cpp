/*
 * Works out which row the twin lists move to and whether Next and Previous are enabled afterwards.
 * Steps between differences use binary search on the difference rows, while keys use arithmetic on
 * the row count and page size. Both store the new current row, but only a step to a difference
 * updates the position. The row list is borrowed, so it must stay alive and sorted while the
 * navigator is in use.
 */
#include "compare/jobs/diffnavigator.h"

#include "compare/diffkind.h"

#include <algorithm>

KQDiffNavigator::KQDiffNavigator(const std::vector<std::uint32_t>* differenceRows, int currentRow,
                                 int position, int rowCount, int rowsPerPage)
    : m_rows(differenceRows), m_current(currentRow), m_position(position),
      m_rowCount(std::max(rowCount, 0)), m_perPage(std::max(rowsPerPage, 1))
{
}

int KQDiffNavigator::NextTarget() const
{
    if (!HasDifferences())
        return -1;
    // Handled apart because the cast below would turn -1 into the largest unsigned value, and the
    // search would find nothing.
    if (m_current < 0)
        return static_cast<int>(m_rows->front());
    // Skips the current row itself: with differences 3, 7 and 12, row 7 leads to 12, and row 12
    // gives -1.
    const auto it =
        std::upper_bound(m_rows->begin(), m_rows->end(), static_cast<std::uint32_t>(m_current));
    return it == m_rows->end() ? -1 : static_cast<int>(*it);
}

int KQDiffNavigator::PreviousTarget() const
{
    if (!HasDifferences())
        return -1;
    if (m_current < 0)
        return static_cast<int>(m_rows->front());
    // Finds the first difference not below the current row, so the entry before it is strictly
    // smaller: with 3, 7 and 12, row 9 leads to 7 and row 7 to 3. Row 1 has none before it and
    // goes forward to 3.
    const auto it =
        std::lower_bound(m_rows->begin(), m_rows->end(), static_cast<std::uint32_t>(m_current));
    return static_cast<int>(it == m_rows->begin() ? m_rows->front() : *(it - 1));
}

int KQDiffNavigator::KeyTarget(KQNavigationKey key) const
{
    if (m_rowCount <= 0)
        return -1;
    const int last = LastRow();
    int target = m_current;
    switch (key) {
    case KQNavigationKey::PageUp:
        target = std::max(m_current - m_perPage, 0);
        break;
    case KQNavigationKey::PageDown:
        target = std::min(m_current + m_perPage, last);
        break;
    case KQNavigationKey::Home:
        target = 0;
        break;
    case KQNavigationKey::End:
        target = last;
        break;
    case KQNavigationKey::Up:
        // With no current row Up keeps -1, which MoveByKey treats as no move, whereas Down leads
        // from -1 to row 0.
        if (m_current >= 1)
            target = m_current - 1;
        break;
    case KQNavigationKey::Down:
        if (m_current < last)
            target = m_current + 1;
        break;
    }
    // A row left from a longer list is brought back into this one.
    return std::min(target, last);
}

void KQDiffNavigator::StepTo(int target)
{
    m_current = target;
    // The target is itself a difference row, so the search lands on its own index.
    const auto it =
        std::lower_bound(m_rows->begin(), m_rows->end(), static_cast<std::uint32_t>(target));
    m_position = static_cast<int>(it - m_rows->begin());
}

bool KQDiffNavigator::Next(KQNavigationButtons* buttons)
{
    if (!HasDifferences())
        return false;
    const int target = NextTarget();
    if (target < 0) {
        if (buttons)
            *buttons = UpdateNavigationButtons(*buttons);
        return false;
    }
    StepTo(target);
    if (buttons) {
        buttons->previous = target > static_cast<int>(m_rows->front());
        buttons->next = target < static_cast<int>(m_rows->back());
    }
    return true;
}

bool KQDiffNavigator::Previous(KQNavigationButtons* buttons)
{
    if (!HasDifferences())
        return false;
    const int target = PreviousTarget();
    StepTo(target);
    if (buttons) {
        buttons->previous = target > static_cast<int>(m_rows->front());
        buttons->next = target < static_cast<int>(m_rows->back());
    }
    return true;
}

bool KQDiffNavigator::MoveByKey(KQNavigationKey key, KQNavigationButtons* buttons)
{
    const int target = KeyTarget(key);
    if (target < 0)
        return false;
    const bool moved = target != m_current;
    m_current = target;
    if (buttons)
        *buttons = UpdateNavigationButtons(*buttons, m_current == LastRow());
    return moved;
}

KQNavigationButtons KQDiffNavigator::UpdateNavigationButtons(KQNavigationButtons buttons,
                                                             bool firstRuleOnly) const
{
    const bool any = HasDifferences();
    if (m_current != 0) {
        if (m_current == LastRow())
            buttons.next = false;
        buttons.previous = any;
    } else {
        buttons.previous = false;
        buttons.next = any;
    }
    if (firstRuleOnly)
        return buttons;
    // Both flags are set anew here, so the first rule's values reach the caller only when
    // firstRuleOnly is set.
    buttons.previous = any && m_current > static_cast<int>(m_rows->front());
    buttons.next = any && m_current < static_cast<int>(m_rows->back());
    return buttons;
}

KQSplitterMoveAction KQSplitterMoved(int delta, bool busy, int kind)
{
    // A shift of one pixel either way counts as no move; two pixels is the smallest that acts.
    if ((delta <= 1 && delta >= -1) || busy || KQIsPackageKind(kind))
        return KQSplitterMoveAction::None;
    if (kind == KQ_DIFF_DATA || kind == KQ_DIFF_QUERIES)
        return KQSplitterMoveAction::RepaintLists;
    return KQSplitterMoveAction::FitLastColumn;
}
