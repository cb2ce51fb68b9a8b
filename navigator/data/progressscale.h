#pragma once
// A progress bar over a count of steps with at most 256 positions: the form panes' bar in the
// status bar and the connection loading dialog's bar.

#include "kqnavdata_export.h"

#include <cstdint>

struct KQProgressScale
{
    int range = 0;   // bar positions
    int divisor = 1; // steps per position
};

// Up to 256 steps the range is the count and every step moves the bar; above, the divisor is
// the smallest d with count / d (integer division) at most 256 and the range is count / d. A
// count of 0 (or less) gives range 0.
KQNAVDATA_EXPORT KQProgressScale KQScaleProgress(std::int64_t count);

// The bar's position as steps come in: it moves one position every divisor steps, never past
// the range.
class KQNAVDATA_EXPORT KQScaledProgress
{
public:
    // A new range: position 0, no steps counted.
    void SetRange(std::int64_t count);
    // One step; true when the bar moved.
    bool Step();
    // The steps counted since the range, all at once (a dialog that polls a counter); true when
    // the bar moved.
    bool SetSteps(std::int64_t steps);
    // The bar one position below its range (a group is complete); true when it moved.
    bool ToEnd();

    int Range() const { return m_scale.range; }
    int Divisor() const { return m_scale.divisor; }
    int Position() const { return m_position; }
    std::int64_t Steps() const { return m_steps; }

private:
    bool MoveTo(int position);

    KQProgressScale m_scale;
    int m_position = 0;
    std::int64_t m_steps = 0;
};
