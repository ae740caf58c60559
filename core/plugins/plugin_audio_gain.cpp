/*
 * Implements the Gainer effect: a stereo stage whose one parameter, gain (0 to 10, default 1), is
 * stored atomically by set_parameter and read once per block by process. process moves its own
 * smoothed copy toward that target one step per sample, and once a step no longer changes the
 * value, it hands the rest of the block to a constant-gain loop.
 */
#include "core/plugins/plugin_audio_gain.h"
#include "core/plugins/block_loops.h"
#include "core/plugins/builtin_editors.h"
#include "core/plugins/shared_value.h"

#include <cwchar>

namespace tessaro
{

plugin_audio_gain::plugin_audio_gain(host_interface* host, instance* application)
    : host(host), application(application)
{
}

plugin_audio_gain::~plugin_audio_gain() = default;

const wchar_t* plugin_audio_gain::id()
{
    return L"{1C404674-EB31-473a-ABE1-06846BFEC3CF}";
}
const wchar_t* plugin_audio_gain::name()
{
    return L"Gainer";
}

widget* plugin_audio_gain::create_editor()
{
    return builtin_editors::make_default(host, this);
}

const wchar_t* plugin_audio_gain::parameter_name(int n)
{
    return n == 0 ? L"Gain" : L"";
}

const wchar_t* plugin_audio_gain::parameter_display(int n)
{
    if (n == 0) {
        wchar_t text[64];
        // The text is kept in display_text, so the returned pointer stays valid until the next
        // call; a gain of 1.5 shows as 150.00%.
        std::swprintf(text, 64, L"%.2f%%", double(gain.load(std::memory_order_relaxed)) * 100.0);
        display_text = text;
    }
    return display_text.c_str();
}

float plugin_audio_gain::get_parameter(int n)
{
    return n == 0 ? gain.load(std::memory_order_relaxed) : 0.0f;
}

void plugin_audio_gain::set_parameter(int n, float value)
{
    if (n == 0) {
        gain.store(value, std::memory_order_relaxed);
        note_shared_change();
    }
}

float plugin_audio_gain::parameter_maximum(int n)
{
    return n == 0 ? 10.0f : 0.0f;
}
float plugin_audio_gain::parameter_default(int n)
{
    return n == 0 ? 1.0f : 0.0f;
}

void plugin_audio_gain::process(transport_state*, float** inputs, float** outputs, int frames)
{
    const float target = gain.load(std::memory_order_relaxed);
    float s = smoothed_gain;
    // Sample by sample while the smoothed gain moves. It comes to rest on a value the
    // step no longer changes; from there on the block is a constant gain.
    int i = 0;
    for (; i < frames; ++i) {
        // Each step covers 0.2% of the distance to the target. Going from 1 toward 0, the first
        // step gives about 0.998, and the offset keeps the value from shrinking into denormals.
        const float next = smoothing_rate * target + smoothing_keep * s + smoothing_offset;
        if (block_loops::same_bits(next, s))
            break;
        outputs[0][i] = inputs[0][i] * s;
        outputs[1][i] = inputs[1][i] * s;
        s = next;
    }
    // The frames from i to the end of the block all take the settled gain s.
    block_loops::scale(outputs[0], inputs[0], s, i, frames);
    block_loops::scale(outputs[1], inputs[1], s, i, frames);
    smoothed_gain = s;
}

} // namespace tessaro
