// The slot's block: MIDI filter, controllers and programs, the input mix, the
// instance, output routing, level and pan; and the host callbacks of the instance.
#include "app/change_kinds.h"
#include "app/engine_feedback.h"
#include "core/plugins/block_loops.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_imp_still.h"
#include "core/plugins/slot_smoothing.h"

#include "core/engine/event_pool.h"
#include "core/plugins/plugin_audio_filter.h"
#include "core/plugins/plugin_audio_gain.h"
#include "core/plugins/plugin_interface.h"
#include "core/plugins/program_imp.h"
#include "platform/lock.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>

namespace tessaro
{

namespace
{

using slot_instrument_pass = void (*)(float*, float*, float*, float*, const float*, const float*, float,
                                      float, int, int);
// By bus kind (stereo, mono, two mono) and whether the pass stores into a blank sum; with_input
// false for an input of zeros, which the pass does not read.
template <bool with_input>
constexpr slot_instrument_pass slot_instrument_passes[3][2] = {
    {&block_loops::mix_pass_gain_pair<block_loops::instrument_buses::stereo, false, with_input>,
     &block_loops::mix_pass_gain_pair<block_loops::instrument_buses::stereo, true, with_input>},
    {&block_loops::mix_pass_gain_pair<block_loops::instrument_buses::mono, false, with_input>,
     &block_loops::mix_pass_gain_pair<block_loops::instrument_buses::mono, true, with_input>},
    {&block_loops::mix_pass_gain_pair<block_loops::instrument_buses::two_mono, false, with_input>,
     &block_loops::mix_pass_gain_pair<block_loops::instrument_buses::two_mono, true, with_input>}};

using slot_smoothing::holds;

// The controls a controller reset puts at rest on a channel, in the order it sends them; bit n of
// a channel's moved controls stands for entry n.
constexpr slot_event slot_rest_state[] = {
    {slot_event::pitch_wheel, 0, 0, 64}, {slot_event::channel_pressure, 0, 0, 0},
    {slot_event::controller, 0, 1, 0},   {slot_event::controller, 0, 11, 127},
    {slot_event::controller, 0, 64, 0},  {slot_event::controller, 0, 65, 0},
    {slot_event::controller, 0, 66, 0},  {slot_event::controller, 0, 67, 0},
    {slot_event::controller, 0, 68, 0},  {slot_event::controller, 0, 69, 0}};

// By controller number: the bit of the rest control it is, or 0.
constexpr std::array<std::uint16_t, 128> slot_rest_controllers = [] {
    std::array<std::uint16_t, 128> bits{};
    for (std::size_t n = 0; n < std::size(slot_rest_state); ++n)
        if (slot_rest_state[n].kind == slot_event::controller)
            bits[std::size_t(slot_rest_state[n].data1)] = std::uint16_t(1u << n);
    return bits;
}();

// The bit of the rest control an event for the instance moves, or 0 when it moves none.
std::uint16_t slot_rest_bit(const slot_event& e)
{
    switch (e.kind) {
    case slot_event::pitch_wheel:
        return 1u << 0;
    case slot_event::channel_pressure:
        return 1u << 1;
    case slot_event::controller:
        return slot_rest_controllers[std::size_t(e.data1 & 0x7F)];
    default:
        return 0;
    }
}

// The built-in gain and filter read each sample before they write it and write every output
// sample: they may run in place, on output buffers that were not zeroed.
bool builtin_in_place(plugin_interface* p)
{
    return dynamic_cast<plugin_audio_gain*>(p) || dynamic_cast<plugin_audio_filter*>(p);
}

} // namespace

void plugin_imp::free_buffers()
{
    input_buffers.clear();
    output_buffers.clear();
    input_pointers.clear();
    output_pointers.clear();
    mix_left.clear();
    mix_right.clear();
    output_bus_channels.clear();
    input_bus_count = output_bus_count = 0;
    total_input_channels = total_output_channels = 0;
    buffer_frames = 0;
    first_inputs[0] = first_inputs[1] = nullptr;
    first_outputs[0] = first_outputs[1] = nullptr;
    mix_pointers[0] = mix_pointers[1] = nullptr;
    in_place = false;
    first_bus_channels = 0;
    block_plugin = nullptr;
    // A bypassed slot drops the events that come to it: those held for its instance go too, or a
    // note on would reach it switched on again without its note off.
    held_events.clear();
    note_shared_change();
}

bool plugin_imp::buffers_fit(int frames) const
{
    if (input_pointers.empty() || buffer_frames != frames)
        return false;
    const int inputs = std::max(0, plugin->input_count());
    const int outputs = std::max(0, plugin->output_count());
    if (inputs != input_bus_count || outputs != output_bus_count)
        return false;
    int channels = 0;
    for (int b = 0; b < inputs; ++b)
        channels += std::max(0, plugin->input_channels(b));
    const bool builtin = plugin == block_plugin ? block_plugin_builtin : builtin_in_place(plugin);
    if (channels != total_input_channels || builtin != in_place)
        return false;
    for (int b = 0; b < outputs; ++b)
        if (std::max(0, plugin->output_channels(b)) != output_bus_channels[std::size_t(b)])
            return false;
    return true;
}

plugin_imp::buffer_set plugin_imp::make_buffers(plugin_interface& instance, int frames)
{
    buffer_set b;
    b.frames = frames;
    b.input_bus_count = std::max(0, instance.input_count());
    for (int n = 0; n < b.input_bus_count; ++n)
        b.total_input_channels += std::max(0, instance.input_channels(n));
    b.output_bus_count = std::max(0, instance.output_count());
    for (int n = 0; n < b.output_bus_count; ++n) {
        const int channels = std::max(0, instance.output_channels(n));
        b.output_bus_channels.push_back(channels);
        b.total_output_channels += channels;
    }
    b.inputs.assign(std::size_t(std::max(b.total_input_channels, 2)),
                    std::vector<float>(std::size_t(frames)));
    for (auto& c : b.inputs)
        b.input_pointers.push_back(c.data());
    // A built-in that allows it runs on its input buffers.
    b.in_place = builtin_in_place(&instance) && b.input_bus_count == 1 && b.total_input_channels == 2 &&
                 b.output_bus_count == 1 && b.total_output_channels == 2;
    if (b.in_place) {
        b.output_pointers = b.input_pointers;
    } else {
        b.outputs.assign(std::size_t(std::max(b.total_output_channels, 2)),
                         std::vector<float>(std::size_t(frames)));
        for (auto& c : b.outputs)
            b.output_pointers.push_back(c.data());
    }
    b.mix_left.assign(std::size_t(frames), 0.0f);
    b.mix_right.assign(std::size_t(frames), 0.0f);
    return b;
}

void plugin_imp::swap_buffers(buffer_set& set)
{
    input_buffers.swap(set.inputs);
    output_buffers.swap(set.outputs);
    input_pointers.swap(set.input_pointers);
    output_pointers.swap(set.output_pointers);
    mix_left.swap(set.mix_left);
    mix_right.swap(set.mix_right);
    output_bus_channels.swap(set.output_bus_channels);
    std::swap(buffer_frames, set.frames);
    std::swap(input_bus_count, set.input_bus_count);
    std::swap(output_bus_count, set.output_bus_count);
    std::swap(total_input_channels, set.total_input_channels);
    std::swap(total_output_channels, set.total_output_channels);
    std::swap(in_place, set.in_place);
    const bool made = !input_pointers.empty();
    first_inputs[0] = made ? input_buffers[0].data() : nullptr;
    first_inputs[1] = made ? input_buffers[1].data() : nullptr;
    zero_input_frames = 0;
    first_outputs[0] = made ? output_pointers[0] : nullptr;
    first_outputs[1] = made ? output_pointers[1] : nullptr;
    mix_pointers[0] = made ? mix_left.data() : nullptr;
    mix_pointers[1] = made ? mix_right.data() : nullptr;
    first_bus_channels = output_bus_count > 0 ? output_bus_channels[0] : 0;
}

bool plugin_imp::allocate_buffers(int frames)
{
    if (!plugin || !active) {
        // Freed once: an update under a track's hold passes every empty slot.
        if (block_plugin || !input_pointers.empty())
            free_buffers();
        return false;
    }
    frames = std::max(frames, 0);
    // A run-list rebuild under the project lock keeps buffers that already fit: the blocks of
    // every track wait for it. A load's buffers made before its hold are taken when they fit.
    if (!buffers_fit(frames) && ready_buffers) {
        swap_buffers(*ready_buffers);
        if (!buffers_fit(frames))
            swap_buffers(*ready_buffers);
    }
    if (!buffers_fit(frames)) {
        buffer_set made = make_buffers(*plugin, frames);
        swap_buffers(made);
    }
    if (block_plugin != plugin) {
        block_plugin_builtin = builtin_in_place(plugin);
        block_plugin_kind = dynamic_cast<plugin_audio_gain*>(plugin)     ? 1
                            : dynamic_cast<plugin_audio_filter*>(plugin) ? 2
                                                                         : 0;
    }
    block_plugin = plugin;
    // Room for the parameters' controllers, so that rebuilding the map in a block
    // never allocates.
    remote_map.reserve(parameters.size());
    return true;
}

void plugin_imp::rebuild_remote_map()
{
    remote_map.clear();
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].remote_controller >= 0)
            remote_map.push_back({parameters[i].remote_controller, int(i)});
    std::sort(remote_map.begin(), remote_map.end(), [](const remote_entry& a, const remote_entry& b) {
        return a.controller != b.controller ? a.controller < b.controller : a.parameter < b.parameter;
    });
    remote_stale.store(false, std::memory_order_release);
}

void plugin_imp::handle_event(int offset, const midi_event& event)
{
    const int status = event.message & 0xFF;
    const int type = status & 0xF0;
    if (type > 0xE0 || type < 0x80)
        return;
    const int channel = status & 0x0F;
    const int wanted = midi_channel;
    if (wanted != -1 && wanted != channel)
        return;
    const int d1 = (event.message >> 8) & 0x7F;
    const int d2 = (event.message >> 16) & 0x7F;

    if (type == 0x80 || type == 0x90) {
        if (d1 < low_key || d1 > high_key)
            return;
        int key = transpose ? d1 + 60 - root_key : int(root_key);
        key = std::clamp(key, 0, 127);
        if (type == 0x90 && d2 > 0) {
            queue_for_instance(offset, {slot_event::note_on, channel, key, d2});
            std::atomic<std::uint8_t>& count = hanging[channel][key];
            if (const int n = count.load(std::memory_order_relaxed); n < 255)
                count.store(std::uint8_t(n + 1), std::memory_order_relaxed);
        } else {
            queue_for_instance(offset, {slot_event::note_off, channel, key, 0});
            std::atomic<std::uint8_t>& count = hanging[channel][key];
            if (const int n = count.load(std::memory_order_relaxed); n > 0)
                count.store(std::uint8_t(n - 1), std::memory_order_relaxed);
        }
        return;
    }
    if (type == 0xC0) {
        if (program_changes_thru)
            queue_for_instance(offset, {slot_event::program_change, channel, d1, 0});
        else
            select_program(d1, true);
        return;
    }
    int controller = 0, value = 0, kind = 0;
    switch (type) {
    case 0xB0:
        controller = d1;
        value = d2;
        kind = slot_event::controller;
        break;
    case 0xD0:
        controller = parainfo::channel_pressure;
        value = d1;
        kind = slot_event::channel_pressure;
        break;
    case 0xE0:
        controller = parainfo::pitch_wheel;
        value = d2;
        kind = slot_event::pitch_wheel;
        break;
    default: // polyphonic pressure
        return;
    }
    bool assigned = false;
    auto first = std::lower_bound(remote_map.begin(), remote_map.end(), controller,
                                  [](const remote_entry& e, int c) { return e.controller < c; });
    for (auto it = first; it != remote_map.end() && it->controller == controller; ++it) {
        const int p = it->parameter;
        if (p < 0 || std::size_t(p) >= parameters.size() ||
            parameters[std::size_t(p)].kind != parainfo::continuous)
            continue;
        const parainfo& info_p = parameters[std::size_t(p)];
        plugin->set_parameter(p, info_p.learned_minimum + (info_p.learned_maximum - info_p.learned_minimum) /
                                                              127.0f * float(value));
        if (services)
            services->flag_parameter_change();
        assigned = true;
    }
    if (!assigned)
        queue_for_instance(offset, {kind, channel, d1, d2});
}

int plugin_imp::process_block(transport_state* transport, int meter, bool solo_active,
                              const audio_pair* source_track, plugin_imp* previous, audio_pair input_pair,
                              audio_pair output_pair, int frames, const event_map& events_in,
                              event_map& events_out, audio_pair scratch, bool blank_output)
{
    if (meter < 0 && events_in.empty() && !previous && !source_track) {
        const int written = process_still_block(
            {transport, input_pair, output_pair, scratch, frames, solo_active}, blank_output);
        if (written >= 0)
            return written;
    }
    return run_full_block(transport, meter, solo_active, source_track, previous, input_pair, output_pair,
                          frames, events_in, events_out, scratch, blank_output);
}

bool plugin_imp::at_rest(bool solo_active) const
{
    if (!in_place || !block_plugin || chained || !block_loops::same_bits(smooth_input_a, 1.0f) ||
        block_requests.load(std::memory_order_relaxed) || remote_stale.load(std::memory_order_acquire))
        return false;
    const float level_target = ((mute && !solo_active) || (solo_active && !solo)) ? 0.0f : float(level);
    if (!slot_smoothing::at_rest(smooth_level, level_target) || !slot_smoothing::at_rest(smooth_pan, pan) ||
        !slot_smoothing::holds(1.0f, input_a, smoothing_offset) ||
        !(output_routing.empty() || output_routing[0] < -1))
        return false;
    switch (block_plugin_kind) {
    case 1:
        return static_cast<const plugin_audio_gain*>(block_plugin)->at_rest();
    case 2:
        return static_cast<const plugin_audio_filter*>(block_plugin)->at_rest();
    default:
        return false;
    }
}

int plugin_imp::process_still_block(const still_block& b, bool blank_output)
{
    float gain_left, gain_right;
    if (!b.usable() || !run_still_instance(b, b.scratch, gain_left, gain_right))
        return -1;
    const audio_pair output_pair = b.output_pair, scratch = b.scratch;
    if (!output_pair.left || !output_pair.right)
        return 0;
    if (blank_output)
        block_loops::store_gain_first_pair(output_pair.left, output_pair.right, scratch.left, scratch.right,
                                           gain_left, gain_right, true, 0, b.frames);
    else
        block_loops::add_gain_first_pair(output_pair.left, output_pair.right, scratch.left, scratch.right,
                                         gain_left, gain_right, true, 0, b.frames);
    return b.frames;
}

void plugin_imp::take_block_events(const event_map& events_in, int frames)
{
    to_instance.clear();
    from_instance.clear();
    reset_events = 0;
    current_offset = -1;
    read_position = 0;
    if (!block_plugin || buffer_frames <= 0 || !first_inputs[0])
        return;
    frames = std::clamp(frames, 0, buffer_frames);

    // A plain load first: the exchange is a locked write, and requests are rare.
    if (block_requests.load(std::memory_order_relaxed))
        serve_requests(block_requests.exchange(0, std::memory_order_acq_rel));
    if (remote_stale.load(std::memory_order_acquire))
        rebuild_remote_map();

    // While the instance is held elsewhere (its bank given, its programs switched through), its
    // events wait, so that no recall or learned controller meets what the holder does and no note
    // is lost; the instance's processing sits the block out as well.
    std::optional<lock_scope> reach;
    if (block_lock) {
        reach.emplace(*block_lock, std::try_to_lock);
        if (!reach->owns()) {
            for (const auto& entry : events_in)
                held_events.push_back(entry.second);
            return;
        }
    }
    if (held_recall >= 0)
        if (const int i = std::exchange(held_recall, -1); i == current_program_index.get())
            if (program_imp* p = programs.find(i))
                p->apply();
    for (const midi_event& event : held_events)
        handle_event(0, event);
    held_events.clear();
    // An offset outside the block would stall an instance that reads until
    // next_event returns null: event_offset must never be -1 for a real event.
    const int last_frame = std::max(frames - 1, 0);
    for (const auto& [offset, event] : events_in)
        handle_event(std::clamp(offset, 0, last_frame), event);
}

void plugin_imp::recall_in_block(int i)
{
    std::optional<lock_scope> reach;
    if (block_lock) {
        reach.emplace(*block_lock, std::try_to_lock);
        if (!reach->owns()) {
            held_recall = i;
            return;
        }
    }
    if (program_imp* p = programs.find(i))
        p->apply();
}

void plugin_imp::serve_requests(std::uint8_t requests)
{
    static_assert(std::size(slot_rest_state) == rest_control_count &&
                  slot_rest_state[0].kind == slot_event::pitch_wheel &&
                  slot_rest_state[1].kind == slot_event::channel_pressure);
    // Pedals up and the wheel centred before the notes end, as a Reset All Controllers before an
    // All Notes Off. The values themselves rather than that message: many instruments ignore it,
    // and some reset more with it (volume, pan). Only what moved: a control the instance was
    // never handed a change of may stand where its own patch put it.
    if (requests & controller_reset_bit) {
        for (int c = 0; c < 16; ++c) {
            const unsigned moved = moved_controls[std::size_t(c)];
            for (std::size_t n = 0; moved >> n; ++n) {
                if (!(moved & (1u << n)))
                    continue;
                slot_event e = slot_rest_state[n];
                e.channel = c;
                to_instance.push(0, e);
            }
        }
        reset_events = int(to_instance.size());
        moved_controls.fill(0);
    }
    if (requests & notes_off_bit) {
        // A note off for every key of every channel fits the room; a key struck again and again
        // without its note off may leave more, which the next block serves.
        std::size_t room = notes_off_room;
        bool left = false;
        for (int c = 0; c < 16 && !left; ++c)
            for (int k = 0; k < 128 && !left; ++k) {
                const int n = hanging[c][k].load(std::memory_order_relaxed);
                const int sent = int(std::min(std::size_t(n), room));
                for (int i = 0; i < sent; ++i)
                    to_instance.push(0, {slot_event::note_off, c, k, 0});
                room -= std::size_t(sent);
                hanging[c][k].store(std::uint8_t(n - sent), std::memory_order_relaxed);
                left = sent < n;
            }
        if (left)
            request_all_notes_off();
    }
}

void plugin_imp::queue_for_instance(int offset, const slot_event& event)
{
    to_instance.push(offset, event);
    moved_controls[std::size_t(event.channel & 15)] |= slot_rest_bit(event);
}

int plugin_imp::run_full_block(transport_state* transport, int meter, bool solo_active,
                               const audio_pair* source_track, plugin_imp* previous, audio_pair input_pair,
                               audio_pair output_pair, int frames, const event_map& events_in,
                               event_map& events_out, audio_pair scratch, bool blank_output,
                               bool events_taken, audio_pair* own_sum)
{
    if (!events_taken)
        take_block_events(events_in, frames);
    plugin_interface* const instance = block_plugin;
    if (!instance || buffer_frames <= 0 || !first_inputs[0])
        return 0;
    if (frames > buffer_frames)
        own_sum = nullptr;
    frames = std::clamp(frames, 0, buffer_frames);

    // Input mix. Sample by sample while a smoothed value moves (or the meters watch);
    // once every value in use holds still, the rest of the block is one weighted sum.
    engine_feedback* peaks = meter >= 0 && services ? services->feedback() : nullptr;
    const bool on_scratch = in_place && scratch.left && scratch.right;
    float* in_left = on_scratch ? scratch.left : first_inputs[0];
    float* in_right = on_scratch ? scratch.right : first_inputs[1];
    float* scratch_pointers[2] = {in_left, in_right};
    const float target_a = input_a, target_b = input_b;
    const bool has_input = input_pair.left && input_pair.right;
    const float* prev_left = previous ? previous->output_channel(0) : nullptr;
    const float* prev_right = previous ? previous->output_channel(1) : nullptr;
    const bool use_previous = previous && previous->buffer_frames >= frames && prev_left && prev_right;
    const bool use_source = !use_previous && source_track && source_track->left && source_track->right;
    const bool use_b = use_previous || use_source;
    const float previous_target = use_previous ? float(previous->output_b) : 0.0f;
    const float offset = smoothing_offset;
    const float previous_offset = use_previous ? previous->smoothing_offset : 0.0f;
    const float* b_source_left = use_previous ? prev_left : use_source ? source_track->left : nullptr;
    const float* b_source_right = use_previous ? prev_right : use_source ? source_track->right : nullptr;
    float a = smooth_input_a, b = smooth_input_b;
    float output_b = use_previous ? previous->smooth_output_b : 0.0f;
    const auto inputs_hold = [&] {
        return holds(a, target_a, offset) && (!use_b || holds(b, target_b, offset)) &&
               (!use_previous || holds(output_b, previous_target, previous_offset));
    };
    // A built-in on the shared pair that takes the input pair alone at unity reads it where it
    // is: 1 x x + 0 differs from x only in the sign of a zero, which the sums the slot's output
    // reaches (the level stage, the mix pair, routed inputs) never let through to what is heard.
    const bool read_in_place =
        on_scratch && has_input && !use_b && !peaks && block_loops::same_bits(a, 1.0f) && inputs_hold();

    // An instrument with one bus or two mono buses into its own mix while level and pan hold: its mix
    // pair (the input plus the buses), the buses plus the input for a next slot and the level stage
    // in one pass.
    const float level_target = ((mute && !solo_active) || (solo_active && !solo)) ? 0.0f : float(level);
    const float pan_target = pan;
    const bool two_mono = output_bus_count == 2 && first_bus_channels == 1 && output_bus_channels[1] == 1;
    const bool instrument_pass =
        input_bus_count == 0 && ((output_bus_count == 1 && first_bus_channels > 0) || two_mono) &&
        !on_scratch && !peaks && output_pair.left && output_pair.right && output_pointers.size() == 2 &&
        (output_routing.empty() || output_routing[0] < -1) &&
        (!two_mono || output_routing.size() < 2 || output_routing[1] < -1) &&
        holds(smooth_level, level_target, offset) && holds(smooth_pan, pan_target, offset);
    // Without a track input the input mix is zeros while its levels hold: the instance's input
    // pair is cleared and the pass leaves the input out.
    const bool quiet_input = instrument_pass && !has_input && !use_b && inputs_hold();
    if (quiet_input) {
        // An instrument pass's instance has no audio inputs: the zeros it was given stay.
        if (frames > zero_input_frames) {
            std::fill(in_left, in_left + frames, 0.0f);
            std::fill(in_right, in_right + frames, 0.0f);
            zero_input_frames = frames;
        }
    } else if (!on_scratch) {
        // The input mix below writes the pair.
        zero_input_frames = 0;
    }

    float* direct_inputs[2] = {input_pair.left, input_pair.right};
    int m = read_in_place || quiet_input ? frames : 0;
    for (; m < frames && (peaks || !inputs_hold()); ++m) {
        const float a_left = has_input ? a * input_pair.left[m] : 0.0f;
        const float a_right = has_input ? a * input_pair.right[m] : 0.0f;
        float b_left = 0.0f, b_right = 0.0f;
        if (use_previous) {
            b_left = b * output_b * prev_left[m];
            b_right = b * output_b * prev_right[m];
        } else if (use_source) {
            b_left = b * source_track->left[m];
            b_right = b * source_track->right[m];
        }
        in_left[m] = a_left + b_left;
        in_right[m] = a_right + b_right;
        if (peaks) {
            peaks->hold_output_peak(meter, 1, a_left, a_right);
            if (use_b)
                peaks->hold_output_peak(meter, 2, b_left, b_right);
        }
        a = slot_smoothing::step(a, target_a, offset);
        if (use_b)
            b = slot_smoothing::step(b, target_b, offset);
        if (use_previous)
            output_b = slot_smoothing::step(output_b, previous_target, previous_offset);
    }
    if (m < frames) {
        const float kb = use_previous ? b * output_b : b;
        block_loops::weighted_sum_pair(in_left, in_right, has_input ? input_pair.left : nullptr,
                                       has_input ? input_pair.right : nullptr, a, b_source_left,
                                       b_source_right, kb, m, frames);
    }
    smooth_input_a = a;
    smooth_input_b = b;
    if (use_previous)
        previous->smooth_output_b = output_b;

    // Two outputs, the usual case, through the kept pointers: the vector of buffers stays untouched.
    if (in_place) {
        // The instance overwrites the input pair.
    } else if (output_buffers.size() == 2) {
        std::fill(first_outputs[0], first_outputs[0] + frames, 0.0f);
        std::fill(first_outputs[1], first_outputs[1] + frames, 0.0f);
    } else {
        for (auto& buffer : output_buffers)
            std::fill(buffer.begin(), buffer.begin() + frames, 0.0f);
    }
    if (total_input_channels == 1)
        std::copy(in_left, in_left + frames, in_right);

    if (read_in_place)
        instance->process(transport, direct_inputs, scratch_pointers, frames);
    else if (on_scratch)
        instance->process(transport, scratch_pointers, scratch_pointers, frames);
    else
        instance->process(transport, input_pointers.data(), output_pointers.data(), frames);

    if (instrument_pass) {
        const float gain_left = (1.0f - smooth_pan) * smooth_level, gain_right = smooth_pan * smooth_level;
        const int kind = two_mono ? 2 : total_output_channels == 1 ? 1 : 0;
        // Its buses are its mix and the unity level stage stores 0 + x: the caller reads the bus
        // (a mono one on both sides).
        if (own_sum && blank_output && quiet_input && kind < 2 && gain_left == 1.0f && gain_right == 1.0f) {
            *own_sum = {first_outputs[0], first_outputs[kind == 0 ? 1 : 0]};
            smoothing_offset = -smoothing_offset;
            end_queues(events_out);
            return frames;
        }
        const auto& passes = quiet_input ? slot_instrument_passes<false> : slot_instrument_passes<true>;
        passes[kind][blank_output ? 1 : 0](output_pair.left, output_pair.right, first_outputs[0],
                                           first_outputs[1], in_left, in_right, gain_left, gain_right, 0,
                                           frames);
        smoothing_offset = -smoothing_offset;
        end_queues(events_out);
        return frames;
    }

    if (total_output_channels == 1)
        std::copy(first_outputs[0], first_outputs[0] + frames, first_outputs[1]);

    // An effect with one bus into its own mix: the mix pair would be that bus added to
    // zeros, so the level loop reads the bus itself and adds the zero there.
    const int bus_channels = output_bus_count == 1 ? first_bus_channels : 0;
    const bool direct = input_bus_count > 0 && (bus_channels == 1 || bus_channels == 2) &&
                        (output_routing.empty() || output_routing[0] < -1);
    if (direct) {
        // Nothing to fill or route.
    } else if (input_bus_count > 0) {
        std::fill(mix_pointers[0], mix_pointers[0] + frames, 0.0f);
        std::fill(mix_pointers[1], mix_pointers[1] + frames, 0.0f);
    } else {
        std::copy(in_left, in_left + frames, mix_pointers[0]);
        std::copy(in_right, in_right + frames, mix_pointers[1]);
    }

    // Output routing.
    float* const* outputs = on_scratch ? scratch_pointers : output_pointers.data();
    const int output_channels = on_scratch ? 2 : int(output_pointers.size());
    int c = 0;
    for (int bus = 0; bus < (direct ? 0 : output_bus_count); ++bus) {
        const int n = output_bus_channels[std::size_t(bus)];
        const int r = std::size_t(bus) < output_routing.size() ? output_routing[std::size_t(bus)] : -2;
        const int right_channel = n >= 2 ? c + 1 : c;
        if (r != -1 && n > 0 && right_channel < output_channels) {
            float* to_left = nullptr;
            float* to_right = nullptr;
            if (r < -1) {
                to_left = mix_pointers[0];
                to_right = mix_pointers[1];
            } else if (r <= max_track && services) {
                const audio_pair target = services->track_input(r);
                to_left = target.left;
                to_right = target.right;
            }
            if (to_left && to_right) {
                block_loops::add(to_left, outputs[c], 0, frames);
                block_loops::add(to_right, outputs[right_channel], 0, frames);
            }
        }
        c += n;
    }

    // An instrument passes what reaches it on to the next slot as well.
    float* out0 = on_scratch ? scratch.left : first_outputs[0];
    float* out1 = on_scratch ? scratch.right : first_outputs[1];
    if (input_bus_count == 0) {
        block_loops::add(out0, in_left, 0, frames);
        block_loops::add(out1, in_right, 0, frames);
    }

    // Level and pan into the track: sample by sample while they move, then constant gains.
    const bool add_to_track = output_pair.left && output_pair.right;
    const float* mixed_left = direct ? out0 : mix_pointers[0];
    const float* mixed_right = direct ? (bus_channels == 2 ? out1 : out0) : mix_pointers[1];
    float level_now = smooth_level, pan_now = smooth_pan;
    m = 0;
    for (; m < frames &&
           (peaks || !(holds(level_now, level_target, offset) && holds(pan_now, pan_target, offset)));
         ++m) {
        const float mix_l = direct ? 0.0f + mixed_left[m] : mixed_left[m];
        const float mix_r = direct ? 0.0f + mixed_right[m] : mixed_right[m];
        const float left = (1.0f - pan_now) * level_now * mix_l;
        const float right = pan_now * level_now * mix_r;
        if (peaks)
            peaks->hold_output_peak(meter, 0, left, right);
        if (add_to_track && blank_output) {
            output_pair.left[m] = 0.0f + left;
            output_pair.right[m] = 0.0f + right;
        } else if (add_to_track) {
            output_pair.left[m] += left;
            output_pair.right[m] += right;
        }
        level_now = slot_smoothing::step(level_now, level_target, offset);
        pan_now = slot_smoothing::step(pan_now, pan_target, offset);
    }
    if (m < frames && add_to_track) {
        const float gain_left = (1.0f - pan_now) * level_now, gain_right = pan_now * level_now;
        if (blank_output)
            block_loops::store_gain_first_pair(output_pair.left, output_pair.right, mixed_left, mixed_right,
                                               gain_left, gain_right, direct, m, frames);
        else
            block_loops::add_gain_first_pair(output_pair.left, output_pair.right, mixed_left, mixed_right,
                                             gain_left, gain_right, direct, m, frames);
    }
    smooth_level = level_now;
    smooth_pan = pan_now;
    smoothing_offset = -smoothing_offset;
    end_queues(events_out);
    return add_to_track ? frames : 0;
}

void plugin_imp::end_queues(event_map& events_out)
{
    if (!from_instance.empty()) {
        if (!midi_thru)
            pass_instance_events(events_out);
        from_instance.clear();
    }
    to_instance.clear();
    reset_events = 0;
    current_offset = -1;
    read_position = 0;
}

void plugin_imp::pass_instance_events(event_map& events_out)
{
    // The MIDI status of each event kind, in slot_event order; a note off is a note on of
    // velocity 0.
    static constexpr int statuses[] = {0x90, 0x90, 0xE0, 0xC0, 0xD0, 0xB0};
    static_assert(slot_event::note_off == 0 && slot_event::note_on == 1 && slot_event::pitch_wheel == 2 &&
                  slot_event::program_change == 3 && slot_event::channel_pressure == 4 &&
                  slot_event::controller == int(std::size(statuses)) - 1);
    // An instance that hands the block's first events back as they came (a MIDI thru) echoes the
    // rest state first: that stays here, as every later slot puts its own channels at rest.
    std::size_t echo = 0;
    for (const auto& e : from_instance) {
        if (echo < std::size_t(reset_events) && e.offset == 0 && e.event == to_instance[echo].event) {
            ++echo;
            continue;
        }
        echo = std::size_t(reset_events);
        const int kind = e.event.kind;
        if (kind < 0 || kind >= int(std::size(statuses)))
            continue;
        const int d1 = e.event.data1 & 0x7F;
        const int d2 = kind == slot_event::note_off ? 0 : e.event.data2 & 0x7F;
        midi_event out;
        out.message = std::int32_t((statuses[kind] | (e.event.channel & 0x0F)) | (d1 << 8) | (d2 << 16));
        event_pool::local().add(events_out, e.offset, out);
    }
}

// host_interface.

int plugin_imp::sample_rate()
{
    return services ? services->sample_rate() : 0;
}

int plugin_imp::block_size()
{
    return services ? services->block_size() : 0;
}

bool plugin_imp::output_connected(int bus)
{
    if (bus >= 0 && std::size_t(bus) < output_routing.size())
        return output_routing[std::size_t(bus)] != -1;
    return true;
}

int plugin_imp::event_count()
{
    return int(to_instance.size());
}

const slot_event* plugin_imp::next_event()
{
    if (current_offset >= 0)
        ++read_position;
    if (read_position >= to_instance.size()) {
        current_offset = -1;
        read_position = to_instance.size();
        return nullptr;
    }
    const auto& e = to_instance[read_position];
    current_offset = e.offset;
    return &e.event;
}

int plugin_imp::event_offset()
{
    return current_offset;
}

void plugin_imp::send_event(int offset, const slot_event* event)
{
    if (event)
        from_instance.push(offset, *event);
}

void plugin_imp::request_all_notes_off()
{
    block_requests.fetch_or(notes_off_bit, std::memory_order_release);
    note_shared_change();
}

void plugin_imp::request_controller_reset()
{
    block_requests.fetch_or(controller_reset_bit, std::memory_order_release);
    note_shared_change();
}

void plugin_imp::program_changed() {}

void plugin_imp::update_display()
{
    display_dirty.store(true, std::memory_order_release);
    post(change_parameters);
}

void plugin_imp::parameter_changed(int n, float)
{
    touched_parameter.store(n, std::memory_order_release);
    post(change_parameters);
}

} // namespace tessaro
