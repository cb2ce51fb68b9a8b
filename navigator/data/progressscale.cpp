/*
 * Maps a count of steps onto a bar with few positions. SetRange fixes the scale, Step and SetSteps
 * turn the steps into a position, and MoveTo accepts it only if it is higher.
 */
#include "navigator/data/progressscale.h"

#include <algorithm>

namespace {
constexpr std::int64_t kMaxPositions = 256;
} // namespace

KQProgressScale KQScaleProgress(std::int64_t count)
{
    KQProgressScale scale;
    if (count <= 0)
        return scale;
    // The smallest d with count / d <= 256 is the one with count / d < 257.
    const std::int64_t divisor = count > kMaxPositions ? count / (kMaxPositions + 1) + 1 : 1;
    // For 257 steps the divisor is 257 / 257 + 1 = 2 and the range 128.
    scale.divisor = static_cast<int>(std::min<std::int64_t>(divisor, INT32_MAX));
    scale.range = static_cast<int>(count / divisor);
    return scale;
}

void KQScaledProgress::SetRange(std::int64_t count)
{
    m_scale = KQScaleProgress(count);
    m_position = 0;
    m_steps = 0;
}

bool KQScaledProgress::Step()
{
    return SetSteps(m_steps + 1);
}

bool KQScaledProgress::SetSteps(std::int64_t steps)
{
    m_steps = std::max<std::int64_t>(steps, 0);
    const std::int64_t reached = std::min<std::int64_t>(m_steps / m_scale.divisor, m_scale.range);
    return MoveTo(static_cast<int>(reached));
}

bool KQScaledProgress::ToEnd()
{
    // With range 0 or 1 the target is -1 or 0, which MoveTo refuses.
    return MoveTo(m_scale.range - 1);
}

bool KQScaledProgress::MoveTo(int position)
{
    // The bar never moves back within a range.
    if (position <= m_position)
        return false;
    m_position = position;
    return true;
}
