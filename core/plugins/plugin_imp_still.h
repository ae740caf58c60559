#pragma once
// The still block's instance run, inline in the track's walk over its slots, which calls it for
// nearly every slot of every block.
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_interface.h"
#include "core/plugins/slot_smoothing.h"

namespace tessaro
{

[[gnu::always_inline]] inline bool plugin_imp::run_still_instance(const still_block& b, audio_pair to,
                                                                  float& gain_left, float& gain_right)
{
    const audio_pair input_pair = b.input_pair;
    const int frames = b.frames;
    const bool solo_active = b.solo_active;
    // The usual block of a built-in on the shared pair: Input A alone at unity and holding, one
    // stereo bus into its own mix, level and pan holding. The instance reads the input pair where
    // it is and the level stage reads its output, as in the full block, without the full block's
    // set-up. The queues are empty already (a built-in sends no events). It reads the block line
    // and the mixer line only, in the order that fails soonest.
    if (!in_place || frames > buffer_frames || !block_loops::same_bits(smooth_input_a, 1.0f) ||
        block_requests.load(std::memory_order_relaxed) || remote_stale.load(std::memory_order_acquire) ||
        !block_plugin)
        return false;
    const float offset = smoothing_offset;
    const float level_target = ((mute && !solo_active) || (solo_active && !solo)) ? 0.0f : float(level);
    if (!slot_smoothing::holds(smooth_level, level_target, offset) ||
        !slot_smoothing::holds(smooth_pan, pan, offset) || !slot_smoothing::holds(1.0f, input_a, offset) ||
        !(output_routing.empty() || output_routing[0] < -1))
        return false;

    float* inputs[2] = {input_pair.left, input_pair.right};
    float* outputs[2] = {to.left, to.right};
    block_plugin->process(b.transport, inputs, outputs, frames);
    gain_left = (1.0f - smooth_pan) * smooth_level;
    gain_right = smooth_pan * smooth_level;
    smoothing_offset = -offset;
    return true;
}

} // namespace tessaro
