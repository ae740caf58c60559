#pragma once
// The slot mixer's smoothing: each smoothed value (input levels, level, pan, Output B) steps
// once per frame toward its target, with an offset of alternating sign.
#include "core/plugins/block_loops.h"

#include <algorithm>
#include <cmath>

namespace tessaro::slot_smoothing
{

// A smoothed value this close to its target settles on it, so that unity gain is
// exact and a silenced slot is exactly silent; the step is far below hearing.
constexpr float settle_distance = 1.0f / 65536.0f;
constexpr float rate = 0.002f;
constexpr float keep = 0.998f;

[[gnu::always_inline]] inline float step(float value, float target, float offset)
{
    value = keep * value + rate * target + offset;
    return std::fabs(value - target) < settle_distance ? target : value;
}

// The value sits on its target and the next step keeps it there; the offset keeps its
// sign for a whole block, so it stays there for the rest of the block. With the smoothing
// offset of 2^-23, either sign, a step from any target within 4 of zero (every level, pan and
// input level a slot takes) returns it unchanged: checked over every such float.
[[gnu::always_inline]] inline bool holds(float value, float target, float offset)
{
    return block_loops::same_bits(value, target) &&
           (std::fabs(target) <= 4.0f || block_loops::same_bits(step(value, target, offset), value));
}

// Whether the value may be left where it is while its slot sits blocks out: on its target, or
// stalled beside it (a value the rounded steps no longer bring home alternates between two values
// a few steps from it), at most a hundredth of a decibel away.
constexpr float rest_distance = 1.0f / 8192.0f;
[[gnu::always_inline]] inline bool at_rest(float value, float target)
{
    return std::fabs(value - target) <= rest_distance * std::max(std::fabs(target), 1.0f);
}

} // namespace tessaro::slot_smoothing
