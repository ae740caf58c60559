// The track's block, step by step: note table, input filters and remote notes, pending state
// and clip launch, live events, clip player, slot chain, MIDI output, partner audio and the mix.
#include "app/change_kinds.h"
#include "app/engine_feedback.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/engine/event_pool.h"
#include "core/engine/track_mix.h"
#include "core/engine/track_process.h"
#include "core/engine/wav_writer.h"
#include "core/model/pattern_imp.h"
#include "core/model/project_imp.h"
#include "core/model/scene_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/block_loops.h"
#include "core/plugins/plugin_imp.h"
#include "core/plugins/plugin_imp_still.h"
#include "core/plugins/shared_value.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <iterator>

namespace tessaro
{

static_assert(track_mix::send_count == track_imp::send_count);
static_assert(std::size(track_process::mix_targets{}.sends) == std::size_t(track_imp::send_count));

namespace
{

// Track channel values: -2 only while the track is selected, -1 every channel, 16 none.
bool channel_matches(int value, int channel, bool selected)
{
    if (value == -2)
        return selected;
    if (value == -1)
        return true;
    return value == channel;
}

// Level stages of still slots not applied to the sum yet: with first, the sum holds the first
// slot's instance output, whose stage is 0 + first gain x sum; with last, the last slot's output
// waits in last_raw, whose stage adds last gain x (0 + last_raw) to the sum.
struct pending_slot_levels {
    bool first = false, last = false;
    float first_left = 0.0f, first_right = 0.0f, last_left = 0.0f, last_right = 0.0f;
    audio_pair last_raw;

    // A still slot's stage: the first slot's output is in the sum, a later one's in scratch.
    void hold(bool& blank, float left, float right, audio_pair scratch)
    {
        if (blank) {
            first = true;
            first_left = left;
            first_right = right;
            blank = false;
        } else {
            last = true;
            last_left = left;
            last_right = right;
            last_raw = scratch;
        }
    }
    // Level and pan at their defaults give gains of exactly 1, which change nothing but the sign
    // of a zero (0 + x for x = -0), which the mix and the sums after it never let through to what
    // is heard: what is left is then the sum itself, or the sum of the two.
    bool unity() const
    {
        return (!first || (first_left == 1.0f && first_right == 1.0f)) &&
               (!last || (last_left == 1.0f && last_right == 1.0f));
    }
    // Whether what is left is the last slot's output added to the sum as it is.
    bool plain_sum() const { return last && unity(); }
    void settle(audio_pair sum, int frames)
    {
        if (unity()) {
            if (last)
                block_loops::add_pair(sum.left, sum.right, last_raw.left, last_raw.right, 0, frames);
        } else if (first && last)
            block_loops::level_sum_pair(sum.left, sum.right, last_raw.left, last_raw.right, first_left,
                                        first_right, last_left, last_right, 0, frames);
        else if (first)
            block_loops::store_gain_first_pair(sum.left, sum.right, sum.left, sum.right, first_left,
                                               first_right, true, 0, frames);
        else if (last)
            block_loops::add_gain_first_pair(sum.left, sum.right, last_raw.left, last_raw.right, last_left,
                                             last_right, true, 0, frames);
        first = last = false;
    }
};

// The track's smoothed mix values, as the general mix takes them and leaves them.
track_mix::levels mix_levels(const track_imp& t)
{
    track_mix::levels now;
    now.volume = t.volume_now;
    now.pan = t.pan_now;
    now.master_left = t.master_now_left;
    now.master_right = t.master_now_right;
    for (int k = 0; k < track_imp::send_count; ++k)
        now.sends[k] = t.sends_now[k];
    now.denormal = t.denormal;
    return now;
}

void keep_mix_levels(track_imp& t, const track_mix::levels& now)
{
    t.volume_now = now.volume;
    t.pan_now = now.pan;
    t.master_now_left = now.master_left;
    t.master_now_right = now.master_right;
    for (int k = 0; k < track_imp::send_count; ++k)
        t.sends_now[k] = now.sends[k];
    t.denormal = now.denormal;
}

} // namespace

void track_process::prepare_block_inputs(const track_input_block& b)
{
    inputs_serial = b.serial;
    input_taken = true;
    input_zero = false;
    sent_to = carry_used;
    // The engine freed every shared pair at the start of the block.
    spare = -1;
    if (!track.active || b.frames <= 0)
        return;
    input_frames = std::min(b.frames, int(track.work_in[0].size()));
    for (int c = 0; c < 2; ++c) {
        const int channel = c == 0 ? track.input_left : track.input_right;
        input_source[c] = b.driver_inputs && channel >= 0 ? b.driver_inputs[channel] : nullptr;
    }
    input_taken = false;
    // What a later track sent here in the last block arrives now.
    if (carry_used)
        take_input();
    track.master_target_left = b.master_left;
    track.master_target_right = b.master_right;
}

void track_process::take_input()
{
    if (input_taken)
        return;
    input_taken = true;
    const int n = input_frames;
    input_zero = !input_source[0] && !input_source[1] && !carry_used;
    // Zeros are kept in the track's own buffers from the last block that filled them so.
    if (input_zero && n <= work_in_zero)
        return;
    float* into[2] = {track.work_in[0].data(), track.work_in[1].data()};
    if (!input_zero && input_block && input_block->spares_free) {
        const int k = std::countr_zero(input_block->spares_free);
        input_block->spares_free &= ~(1u << k);
        spare = std::int8_t(k);
        into[0] = input_block->spares[k].left;
        into[1] = input_block->spares[k].right;
    }
    // The own buffers hold zeros until something other than zeros is filled or added into them.
    if (spare < 0)
        work_in_zero = input_zero ? n : 0;
    for (int c = 0; c < 2; ++c) {
        const float* in = input_source[c];
        float* w = into[c];
        if (in)
            std::copy(in, in + n, w);
        else
            std::fill(w, w + n, 0.0f);
        if (carry_used && int(carry[c].size()) >= n) {
            float* k = carry[c].data();
            for (int i = 0; i < n; ++i) {
                w[i] += k[i];
                k[i] = 0.0f;
            }
        }
    }
    carry_used = false;
}

audio_pair track_process::taken_input()
{
    take_input();
    if (spare >= 0 && input_block)
        return input_block->spares[spare];
    return {track.work_in[0].data(), track.work_in[1].data()};
}

void track_process::silence_output(int frames)
{
    for (auto& c : track.work_out)
        std::fill(c.begin(), c.begin() + std::min(std::max(frames, 0), int(c.size())), 0.0f);
}

void track_process::settle_sum(int frames)
{
    if (!unsummed.left)
        return;
    block_loops::add_pair(out.left, out.right, unsummed.left, unsummed.right, 0, frames);
    unsummed = {};
}

// The audio end of the step: sends, volume, pan and master level into the driver outputs or the
// track's own render file, and the strip meter. Inline in the step, as the slots' walk is.
[[gnu::always_inline]] inline bool track_process::mix_into_outputs(const step_args& a, bool audible)
{
    track_imp& t = track;
    const int frames = a.frames;
    audio_pair sends[track_imp::send_count];
    int sends_used = 0, last_send = -1;
    // Usually no send names a track: one test of the three sign bits.
    if ((t.send_targets[0] & t.send_targets[1] & t.send_targets[2]) >= 0) {
        for (int k = 0; k < track_imp::send_count; ++k) {
            const int target = t.send_targets[std::size_t(k)];
            if (!t.project || target < 0 || target >= project_imp::track_count)
                continue;
            sends[k] = send_input(t.project->track_at(target), target, a.track_index, frames);
            if (sends[k].left) {
                ++sends_used;
                last_send = k;
            }
        }
    }
    const bool own_file = t.render_file != nullptr;
    float** outputs = a.outputs;
    float* const left_out =
        outputs && t.output_left >= 0 && t.output_left < output_count ? outputs[t.output_left] : nullptr;
    float* const right_out =
        outputs && t.output_right >= 0 && t.output_right < output_count ? outputs[t.output_right] : nullptr;
    bool store_left = false, store_right = false;
    if (a.fresh_outputs && *a.fresh_outputs) {
        // The first writer of a channel in the block: a mix over the whole block stores, one
        // over part of it (a render file's last block) writes into silence.
        const auto claim = [&](int channel, float* buffer, bool& store_into) {
            if (!buffer || channel < 0 || channel >= 64 || !(*a.fresh_outputs >> channel & 1))
                return;
            *a.fresh_outputs &= ~(std::uint64_t(1) << channel);
            if (own_file)
                std::fill(buffer, buffer + frames, 0.0f);
            else
                store_into = true;
        };
        claim(t.output_left, left_out, store_left);
        claim(t.output_right, right_out, store_right);
    }
    const int strip = a.track_index - a.first_visible;
    const bool meters = a.strip_meters && strip >= 0 && strip <= 7 && !(t.project && t.project->rendering);
    const bool sends_post = t.sends_post, send_thru = t.send_thru;

    // Settled values, the usual routing: straight to the periodic loop. Without a send it adds
    // what the sum still lacks as it reads the sum; with one, the sum is made first.
    const bool steady_route = !own_file && left_out && right_out && store_left == store_right &&
                              (sends_used == 0 || (sends_used == 1 && sends_post && send_thru));
    if (!steady_route || sends_used)
        settle_sum(frames);
    if (steady_route) {
        track_mix::steady s;
        s.work_left = out.left;
        s.work_right = out.right;
        s.extra_left = unsummed.left;
        s.extra_right = unsummed.right;
        s.left_out = left_out;
        s.right_out = right_out;
        s.store = store_left;
        s.peaks = meters;
        s.coefficient = t.fade_coefficient;
        s.keep = t.fade_keep;
        s.master_coefficient = t.master_coefficient;
        s.master_keep = t.master_keep;
        s.volume_target = audible ? float(t.volume) : 0.0f;
        s.pan_target = t.pan;
        s.master_target_left = t.master_target_left;
        s.master_target_right = t.master_target_right;
        track_mix::steady_levels now{t.volume_now,       t.pan_now, t.master_now_left,
                                     t.master_now_right, 0.0f,      t.denormal};
        if (sends_used) {
            s.send = sends[last_send];
            s.send_level = t.send_levels[std::size_t(last_send)];
            now.send = t.sends_now[last_send];
        }
        float peak_left = 0.0f, peak_right = 0.0f;
        if (track_mix::mix_steady(s, now, frames, peak_left, peak_right)) {
            t.volume_now = now.volume;
            t.pan_now = now.pan;
            t.master_now_left = now.master_left;
            t.master_now_right = now.master_right;
            if (sends_used)
                t.sends_now[last_send] = now.send;
            t.denormal = now.denormal;
            if (meters && t.app && t.app->imp)
                t.app->imp->feedback.hold_track_peak(strip, peak_left, peak_right);
            unsummed = {};
            return true;
        }
    }
    settle_sum(frames);

    track_mix mix;
    mix.work_left = out.left;
    mix.work_right = out.right;
    for (int k = 0; k < track_imp::send_count; ++k) {
        mix.send_levels[k] = t.send_levels[std::size_t(k)];
        mix.sends[k] = sends[k];
    }
    mix.sends_post = sends_post;
    mix.send_thru = send_thru;
    mix.coefficient = t.fade_coefficient;
    mix.keep = t.fade_keep;
    track_mix::levels now = mix_levels(t);
    mix.pre_fader_sends(now, frames);

    mix.volume_target = audible ? float(t.volume) : 0.0f;
    mix.pan_target = t.pan;
    mix.master_coefficient = own_file ? mix.coefficient : t.master_coefficient;
    mix.master_keep = own_file ? mix.keep : t.master_keep;
    mix.master_target_left = t.master_target_left;
    mix.master_target_right = t.master_target_right;
    mix.left_out = left_out;
    mix.right_out = right_out;
    mix.store_left = store_left;
    mix.store_right = store_right;
    mix.peaks = meters && !own_file;
    int mix_frames = frames;
    if (own_file) {
        const std::uint64_t left = t.render_total_frames > t.render_frames_written
                                       ? t.render_total_frames - t.render_frames_written
                                       : 0;
        mix_frames = int(std::min<std::uint64_t>(left, std::uint64_t(frames)));
        mix_frames = std::min(mix_frames, t.render_block_frames);
        if (t.render_buffer.size() < std::size_t(mix_frames) * std::size_t(t.render_frame_bytes))
            mix_frames = int(t.render_buffer.size() / std::size_t(std::max(t.render_frame_bytes, 1)));
    }
    float peak_left = 0.0f, peak_right = 0.0f;
    if (own_file) {
        unsigned char* const bytes = t.render_buffer.data();
        const int format = t.render_format;
        const std::size_t frame_bytes = std::size_t(t.render_frame_bytes);
        mix.mix(now, mix_frames, peak_left, peak_right, [&](int i, float l, float r) {
            wav_writer::encode_frame(format, l, r, bytes + std::size_t(i) * frame_bytes);
        });
    } else {
        mix.mix(now, mix_frames, peak_left, peak_right);
    }
    keep_mix_levels(t, now);
    if (own_file && mix_frames > 0) {
        const std::size_t bytes = std::size_t(mix_frames) * std::size_t(t.render_frame_bytes);
        const std::size_t written = std::fwrite(t.render_buffer.data(), 1, bytes, t.render_file);
        // Only what reached the file is counted; the render run checks the stream for errors.
        t.render_bytes_written += written;
        t.render_frames_written += std::uint64_t(mix_frames);
    }
    if (meters && !own_file && t.app && t.app->imp)
        t.app->imp->feedback.hold_track_peak(strip, peak_left, peak_right);
    return false;
}

void track_process::process_block(const step_args& a, const event_map& input, event_map& output)
{
    out = {};
    unsummed = {};
    resting = false;
    if (!a.transport || a.frames <= 0) {
        if (!a.out_scratch.left)
            silence_output(a.frames);
        return;
    }
    begin_player_block(a);
    take_note_table();
    // The steps below that usually have nothing to do are entered only when they have.
    if (!input.empty() || !track_input.empty())
        filter_input(a, input);
    if (track.pending_scene >= 0)
        recall_pending_scene(a);
    if (track.pending_launch >= 0)
        launch_pending_clip();
    if (track.live_waiting.load(std::memory_order_acquire))
        take_live_events();
    play_clips();
    const event_map& last_output = run_slots(a);
    const bool audible = a.any_solo ? bool(track.solo) : !track.mute;
    if (track.flush_notes)
        flush_hanging_notes(output);
    if (track.midi_output_port >= 0)
        write_midi_output(track.active_slots.empty() ? track_input : last_output, audible, output);
    if (!track.active || !out.left || int(track.work_in[0].size()) < a.frames ||
        int(track.work_out[0].size()) < a.frames) {
        resting = !track.active && !a.transport->playing && comes_to_rest(a, output, audible);
        return;
    }
    if (a.partner && a.partner != &track) {
        settle_sum(a.frames);
        send_to_partner(a);
    }
    // While the transport plays no track rests.
    resting = mix_into_outputs(a, audible) && !a.transport->playing && comes_to_rest(a, output, audible);
}

// Nothing of the block's MIDI is left anywhere, the clip player holds nothing and the slots
// (checked again before each block left out) hold still: with no event and no sound coming, the
// next block would change nothing but tiny values far below hearing.
bool track_process::comes_to_rest(const step_args& a, const event_map& output, bool audible)
{
    // Read before the slots: a change written while they are looked at is seen at the next block.
    const std::uint64_t changes = shared_value_changes.load(std::memory_order_acquire);
    if (a.transport->playing || a.chained || track.chain || track.render_file ||
        (track.project && track.project->rendering) || !output.empty() || !track_input.empty() ||
        !chain_input.empty() || !slot_output.empty() || track.flush_notes ||
        !player.at_rest() || (track.active && input_arrives()) || !slots_at_rest())
        return false;
    rest_targets = targets_now(audible);
    rest_changes = changes;
    return true;
}

bool track_process::input_arrives()
{
    return sent_to || !input_block || (input_source[0] && input_block->input_sounds(track.input_left)) ||
           (input_source[1] && input_block->input_sounds(track.input_right));
}

bool track_process::slots_at_rest() const
{
    bool solo_active = false;
    for (const auto& [slot, index] : track.active_slots)
        solo_active = solo_active || slot->solo;
    for (const auto& [slot, index] : track.active_slots)
        if (!slot->at_rest(solo_active))
            return false;
    return true;
}

track_process::mix_targets track_process::targets_now(bool audible) const
{
    const track_imp& t = track;
    mix_targets now;
    now.volume = audible ? float(t.volume) : 0.0f;
    now.pan = t.pan;
    now.master_left = t.master_target_left;
    now.master_right = t.master_target_right;
    for (int k = 0; k < track_imp::send_count; ++k)
        now.sends[k] = t.send_levels[std::size_t(k)];
    return now;
}

bool track_process::rest_holds(const step_args& a, const event_map& events)
{
    track_imp& t = track;
    if (!events.empty() || t.pending_scene >= 0 || t.pending_launch >= 0 ||
        t.live_waiting.load(std::memory_order_acquire) || t.flush_notes)
        return false;
    if (t.active) {
        if (input_arrives())
            return false;
        const bool audible = a.any_solo ? bool(t.solo) : !t.mute;
        if (!(targets_now(audible) == rest_targets))
            return false;
    }
    return slots_still_at_rest();
}

bool track_process::slots_still_at_rest()
{
    const std::uint64_t changes = shared_value_changes.load(std::memory_order_acquire);
    if (changes == rest_changes)
        return true;
    if (!slots_at_rest())
        return false;
    rest_changes = changes;
    return true;
}

block_time player_time(const transport_state& tr, int frames)
{
    block_time time;
    time.frames = frames;
    time.sample_rate = tr.sample_rate;
    time.tempo = tr.tempo;
    time.playing = tr.playing;
    time.song_position = tr.song_position;
    time.clip_position = tr.clip_position;
    time.loop_on = tr.loop_on;
    time.loop_start = tr.loop_start;
    time.loop_length = tr.loop_length;
    return time;
}

// The player's timing for this block; its trigger requests start empty.
void track_process::begin_player_block(const step_args& a)
{
    selected = a.selected;
    if (a.time)
        player.begin_block(*a.time);
    else
        player.begin_block(player_time(*a.transport, a.frames));
}

// The table the editing threads built after their last clip or state edit.
void track_process::take_note_table()
{
    // A table handed over is never changed while it is in use: what it holds is read once.
    const note_table* taken = note_tables.take();
    if (taken == notes)
        return;
    notes = taken;
    notes_used = notes && notes->used();
}

// The block input through the port filter, the remote notes and the channel filter into the
// track input.
void track_process::filter_input(const step_args& a, const event_map& input)
{
    event_pool& pool = event_pool::local();
    pool.recycle(track_input);
    if (input.empty())
        return;
    const int input_port = track.midi_input_port;
    const int recall = track.recall_channel;
    const int channel_in = track.input_channel;
    for (const auto& [frame, e] : input) {
        if (input_port == -2 || (input_port >= 0 && e.port != input_port))
            continue;
        const int kind = e.kind();
        if (notes_used && (kind == 0x90 || kind == 0x80) &&
            channel_matches(recall, e.channel(), a.selected) && recall_or_trigger(frame, e))
            continue;
        if (channel_matches(channel_in, e.channel(), a.selected))
            pool.add(track_input, frame, e);
    }
}

bool track_process::recall_or_trigger(int frame, const midi_event& e)
{
    const int key = e.data1() & 0x7F;
    const int velocity = e.is_note_off() ? 0 : e.data2();
    bool state_hit = false;
    bool consumed = false;
    for (const note_table::entry* it = notes->begin(key); it != notes->end(key); ++it) {
        if (it->is_state()) {
            state_hit = true;
            if (velocity > 0) {
                track.current_scene = it->index();
                track.pending_scene = it->index();
                if (track.app && track.app->imp)
                    track.app->imp->post_change(change_states);
                consumed = true;
            }
        } else if (!state_hit) {
            player.trigger(false, frame, it->index(), key, velocity);
            if (!track.clips[std::size_t(it->index())]->remote_thru)
                consumed = true;
        }
    }
    return consumed;
}

// A pending track state is recalled at its launch point, or at once while stopped.
void track_process::recall_pending_scene(const step_args& a)
{
    const int scene_index = track.pending_scene;
    if (scene_index < 0 || scene_index >= track_imp::scene_count)
        return;
    const transport_state& tr = *a.transport;
    // A state never made was never stored: it recalls nothing, at the launch point of a new one.
    scene_imp* s = track.scenes.find(scene_index);
    const int mode = s ? s->launch_mode : 0;
    if (!tr.playing || mode == 2 || (mode == 0 && tr.bar_ahead) || (mode == 1 && tr.beat_ahead)) {
        if (s)
            s->apply_in_block();
        track.clear_pending_scene(scene_index);
    }
}

// A clip started from the clips page.
void track_process::launch_pending_clip()
{
    const int launch = track.pending_launch;
    if (launch < 0 || !track.pending_launch.replace(launch, -1) || launch >= track_imp::clip_count)
        return;
    const int velocity = track.pending_velocity;
    player.trigger(true, 0, launch, track.clips[std::size_t(launch)]->remote_root_key, velocity);
    track.last_launched = velocity >= 1 ? launch : -1;
}

// Events played in the editors join the track input at frame 0; the lock is taken only when
// some wait.
void track_process::take_live_events()
{
    if (!track.live_waiting.load(std::memory_order_acquire))
        return;
    event_pool& pool = event_pool::local();
    lock_scope guard(*track.live_lock);
    for (const midi_event& e : track.live_queue)
        pool.add(track_input, 0, e);
    track.live_queue.clear();
    track.live_waiting.store(false, std::memory_order_relaxed);
}

// The slots' chain starts from the input as it came; the player's events join the track input.
void track_process::play_clips()
{
    // Both are empty in most blocks: nothing to copy then.
    if (!track_input.empty() || !chain_input.empty())
        event_pool::local().copy(track_input, chain_input);
    player.process_block(track_input);
}

// Each active slot in order, MIDI passing down the chain; without slots the audio passes through.
[[gnu::always_inline]] inline const event_map& track_process::run_slots(const step_args& a)
{
    event_pool& pool = event_pool::local();
    const int frames = a.frames;
    bool solo_active = false;
    for (const auto& [slot, index] : track.active_slots)
        solo_active = solo_active || slot->solo;
    pool.recycle(slot_output);
    const event_map* last_output = &track_input;
    if (int(track.work_in[0].size()) < frames || int(track.work_out[0].size()) < frames) {
        if (!a.out_scratch.left)
            silence_output(frames);
        return *last_output;
    }
    plugin_imp* previous_chained = nullptr;
    audio_pair chained_pair;
    if (a.chained && a.chained->work_out[0].size() >= std::size_t(frames))
        chained_pair = {a.chained->work_out[0].data(), a.chained->work_out[1].data()};
    // Read only: the slots never write the input pair, and other tracks add to the buffers.
    const audio_pair in_pair = input();
    out = a.out_scratch.left ? a.out_scratch : audio_pair{track.work_out[0].data(), track.work_out[1].data()};
    const audio_pair out_pair = out;
    // The sum holds nothing until the first slot stores into it.
    bool blank = true;
    const plugin_imp::still_block still{a.transport, in_pair, out_pair, a.slot_scratch, frames, solo_active};
    const bool still_usable = still.usable() && out_pair.left && out_pair.right;
    // A still slot's level stage waits until the next slot needs the sum or the scratch pair,
    // so that the usual two still slots make one pass: the first slot's output goes into the sum,
    // a later one's into the scratch pair.
    pending_slot_levels pending;
    // While no event reaches the chain and no meter or chained audio is read, a still slot does
    // nothing but run: its events, meters and routes are left out until a slot is not still.
    bool quiet =
        still_usable && !a.selected && !chained_pair.left && track_input.empty() && chain_input.empty();
    for (const auto& [slot, index] : track.active_slots) {
        if (quiet && !slot->chained) {
            if (pending.last)
                pending.settle(out_pair, frames);
            float gain_left, gain_right;
            if (slot->run_still_instance(still, blank ? out_pair : a.slot_scratch, gain_left, gain_right)) {
                pending.hold(blank, gain_left, gain_right, a.slot_scratch);
                last_output = slot->midi_thru ? &slot_output : &chain_input;
                continue;
            }
        }
        quiet = false;
        // The selected track's slots feed the slot mixer page's meters while it shows.
        const engine_feedback* peaks = a.selected && slot->services ? slot->services->feedback() : nullptr;
        const int meter = peaks && peaks->slot_meters_shown() ? index : -1;
        if (slot->midi_from_track)
            pool.copy(track_input, chain_input);
        pool.recycle(slot_output);
        // Read once: a slot that passes its output channels on keeps them in its own buffers.
        const bool chained = slot->chained;
        // A built-in that holds still on the shared pair takes the short call, with the block's
        // events or without; any other block runs in full, the still check made once.
        int written = -1;
        bool events_taken = false;
        if (still_usable && meter < 0 && !chained && !previous_chained && !chained_pair.left) {
            // The scratch pair is free again once the stage waiting on it is applied.
            if (pending.last)
                pending.settle(out_pair, frames);
            // Events reach a still run through the instance's queue, as they reach a full one.
            events_taken = !chain_input.empty();
            if (events_taken)
                slot->take_block_events(chain_input, frames);
            float gain_left, gain_right;
            if (slot->run_still_instance(still, blank ? out_pair : a.slot_scratch, gain_left, gain_right)) {
                if (events_taken)
                    slot->end_block_events(slot_output);
                pending.hold(blank, gain_left, gain_right, a.slot_scratch);
                written = 0;
            }
        }
        if (written < 0) {
            pending.settle(out_pair, frames);
            // The only slot's sum on the block's own scratch pair, which only this track reads:
            // an instrument at unity leaves it in its own buffers.
            audio_pair own_sum;
            const bool sum_offered = blank && !chained && a.out_scratch.left && track.active_slots.size() == 1;
            // An input of zeros reaches the slot as no input, which it need not read.
            written = slot->run_full_block(
                a.transport, meter, solo_active, chained_pair.left ? &chained_pair : nullptr,
                previous_chained, input_zero ? audio_pair{} : in_pair, out_pair, frames, chain_input,
                slot_output, chained ? audio_pair{} : a.slot_scratch, blank, events_taken,
                sum_offered ? &own_sum : nullptr);
            if (own_sum.left) {
                out = own_sum;
                blank = false;
            }
        }
        if (blank && written > 0) {
            std::fill(out_pair.left + written, out_pair.left + frames, 0.0f);
            std::fill(out_pair.right + written, out_pair.right + frames, 0.0f);
            blank = false;
        }
        if (slot->midi_thru) {
            last_output = &slot_output;
        } else {
            if (!chain_input.empty() || !slot_output.empty())
                chain_input.swap(slot_output);
            last_output = &chain_input;
        }
        if (chained)
            previous_chained = slot;
    }
    // On the block's own scratch pair, which only the mix reads, a last output added as it is
    // can be added by the mix as it reads the sum.
    if (a.out_scratch.left && pending.plain_sum())
        unsummed = pending.last_raw;
    else
        pending.settle(out_pair, frames);
    if (track.active_slots.empty() && (track.fed || track.active)) {
        std::copy(in_pair.left, in_pair.left + frames, out_pair.left);
        std::copy(in_pair.right, in_pair.right + frames, out_pair.right);
    } else if (blank) {
        std::fill(out_pair.left, out_pair.left + frames, 0.0f);
        std::fill(out_pair.right, out_pair.right + frames, 0.0f);
    }
    return *last_output;
}

// After all notes off: a note off for every note the MIDI output still holds.
void track_process::flush_hanging_notes(event_map& output)
{
    if (!track.flush_notes.get() || !track.flush_notes.exchange(false))
        return;
    event_pool& pool = event_pool::local();
    const int out_port = track.midi_output_port;
    for (int c = 0; c < 16; ++c)
        for (int k = 0; k < 128; ++k) {
            for (int n = track.hanging_notes[c][k]; n > 0; --n) {
                midi_event off(0x80 + c, k, 0);
                off.port = out_port;
                pool.add(output, 0, off);
            }
            track.hanging_notes[c][k] = 0;
        }
}

// The track's MIDI output on its port; an inaudible track drops its note ons, and the notes it
// passes are counted until they end.
void track_process::write_midi_output(const event_map& source, bool audible, event_map& output)
{
    event_pool& pool = event_pool::local();
    const int out_port = track.midi_output_port;
    for (const auto& [frame, e] : source) {
        const int c = e.channel();
        const int k = e.data1() & 0x7F;
        if (e.kind() == 0x90 && e.data2() > 0) {
            if (!audible)
                continue;
            ++track.hanging_notes[c][k];
        } else if (e.is_note_off() && track.hanging_notes[c][k] >= 1) {
            --track.hanging_notes[c][k];
        }
        midi_event copy = e;
        copy.port = out_port;
        pool.add(output, frame, copy);
    }
}

// The partner track hears this track's slot-chain audio in its input.
void track_process::send_to_partner(const step_args& a)
{
    if (!a.partner || a.partner == &track)
        return;
    const int partner_index = a.track_index + track.partner_offset;
    const audio_pair d = send_input(*a.partner, partner_index, a.track_index, a.frames);
    if (!d.left)
        return;
    block_loops::add(d.left, out.left, 0, a.frames);
    block_loops::add(d.right, out.right, 0, a.frames);
}

} // namespace tessaro
