// The track's block: note table, clip player, slot chain, MIDI output and the mix.
#include "core/engine/track_process.h"

#include "app/change_kinds.h"
#include "app/instance.h"
#include "app/instance_imp.h"
#include "core/engine/event_pool.h"
#include "core/engine/track_mix.h"
#include "core/engine/track_process_handle.h"
#include "core/engine/wav_writer.h"
#include "core/model/drummap.h"
#include "core/model/groove.h"
#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"
#include "core/model/project_imp.h"
#include "core/model/scene_imp.h"
#include "core/model/track_imp.h"
#include "core/plugins/block_loops.h"
#include "core/plugins/plugin_imp.h"

#include <algorithm>
#include <cmath>

namespace tessaro
{

static_assert(track_mix::send_count == track_imp::send_count);

track_process_handle::track_process_handle() = default;
track_process_handle::~track_process_handle() = default;

void track_process_handle::refresh(track_imp& track)
{
    if (!state)
        state = std::make_unique<track_process>(track);
    state->player.refresh();
}

track_process::track_process(track_imp& track_) : track(track_), player(*this) {}

track_process::~track_process() = default;

void track_process::prepare(int frames)
{
    const std::size_t n = std::size_t(std::max(frames, 0));
    for (auto& c : carry)
        if (c.size() != n)
            c.assign(n, 0.0f);
}

lock& track_process::player_lock()
{
    return track.player_lock();
}

pattern_imp& track_process::clip_at(int n)
{
    return track.clip(n);
}

int track_process::switched_on_clips(int* indices)
{
    // The flags sit in 128 separate objects: they are read again only after a write to one
    // of them (or a swap of clips) was counted, otherwise the last list stands.
    const unsigned writes = track.clip_switch_writes.load(std::memory_order_acquire);
    if (!switched_known || writes != switched_writes) {
        switched_writes = writes;
        switched_known = true;
        // Straight over the clip table: a loop without calls keeps many reads in flight.
        const auto& clips = track.clips;
        const int n = std::min(int(clips.size()), clip_player::clip_count);
        int count = 0;
        for (int i = 0; i < n; ++i)
            if (clips[std::size_t(i)]->switched_on)
                switched[count++] = i;
        switched_count = count;
    }
    std::copy(switched, switched + switched_count, indices);
    return switched_count;
}

int track_process::current_clip() const
{
    return track.current_clip;
}

const playlist_imp& track_process::playlist() const
{
    return *track.playlist;
}

const groove& track_process::groove_values() const
{
    return *track.groove;
}

const drummap& track_process::drum_map() const
{
    return *track.drum_map;
}

int track_process::clip_mode() const
{
    return track.clip_mode;
}

bool track_process::play_only_selected_clip() const
{
    return track.play_only_selected_clip;
}

bool track_process::clip_switch() const
{
    return !track.project || track.project->clip_switch;
}

bool track_process::recording() const
{
    return track.project && track.project->recording;
}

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

bool has_work(const track_imp& t, int frames)
{
    return t.active && int(t.work_in[0].size()) >= frames && int(t.work_in[1].size()) >= frames;
}

} // namespace

void track_imp::prepare_inputs(int frames, float** driver_inputs)
{
    if (!active || frames <= 0)
        return;
    const int n = std::min(frames, int(work_in[0].size()));
    track_process* state = engine.get();
    for (int c = 0; c < 2; ++c) {
        const int channel = c == 0 ? input_left : input_right;
        const float* in = driver_inputs && channel >= 0 ? driver_inputs[channel] : nullptr;
        float* w = work_in[c].data();
        if (in)
            std::copy(in, in + n, w);
        else
            std::fill(w, w + n, 0.0f);
        // What a later track sent here in the last block arrives now.
        if (state && state->carry_used && int(state->carry[c].size()) >= n) {
            float* k = state->carry[c].data();
            for (int i = 0; i < n; ++i) {
                w[i] += k[i];
                k[i] = 0.0f;
            }
        }
        std::fill(work_out[c].begin(), work_out[c].end(), 0.0f);
    }
    if (state)
        state->carry_used = false;
    if (project) {
        master_target_left = project->master_left;
        master_target_right = project->master_right;
    }
}

audio_pair send_input(track_imp& target, int target_index, int sender_index, int frames)
{
    if (!has_work(target, frames))
        return {};
    if (target_index > sender_index)
        return {target.work_in[0].data(), target.work_in[1].data()};
    track_process* state = target.engine.get();
    if (!state)
        return {};
    state->prepare(int(target.work_in[0].size()));
    state->carry_used = true;
    return {state->carry[0].data(), state->carry[1].data()};
}

void track_imp::process_block(transport_state* transport, int track_index, int first_visible, bool selected,
                              track_imp* chained, track_imp* partner, float** outputs, int frames,
                              std::multimap<int, midi_event>& input, std::multimap<int, midi_event>& output,
                              bool any_solo)
{
    track_process* state = engine.get();
    if (!state || !transport || frames <= 0)
        return;
    event_pool& pool = event_pool::local();
    clip_player& player = state->player;
    state->selected = selected;
    const bool playing = transport->playing;

    block_time time;
    time.frames = frames;
    time.sample_rate = transport->sample_rate;
    time.tempo = transport->tempo;
    time.playing = playing;
    time.song_position = transport->song_position;
    time.clip_position = transport->clip_position;
    time.loop_on = transport->loop_on;
    time.loop_start = transport->loop_start;
    time.loop_length = transport->loop_length;
    player.begin_block(time);

    // Note table: track states before clips in every note's list. A plain load before the
    // exchange, here and for the flush below: the exchange is a locked write, and both
    // requests are rare.
    if (note_table_dirty.load() && note_table_dirty.exchange(false)) {
        for (auto& list : note_table)
            list.clear();
        bool used = false;
        for (int s = 0; s < scene_count; ++s) {
            const int note = scenes[std::size_t(s)]->remote_note;
            if (note >= 0 && note < 128) {
                note_table[std::size_t(note)].push_back({1, s, note});
                used = true;
            }
        }
        for (int c = 0; c < clip_count; ++c) {
            const pattern_imp& p = *clips[std::size_t(c)];
            if (!p.has_events() || p.remote_mode == 0)
                continue;
            const int low = std::max(p.remote_key_low, 0);
            const int high = std::min(p.remote_key_high, 127);
            for (int k = low; k <= high; ++k) {
                note_table[std::size_t(k)].push_back({0, c, k});
                used = true;
            }
        }
        note_table_used = used;
    }

    event_map& track_input = state->track_input;
    pool.recycle(track_input);
    const int input_port = midi_input_port;
    const int recall = recall_channel;
    const int channel_in = input_channel;
    for (const auto& [frame, e] : input) {
        if (input_port == -2 || (input_port >= 0 && e.port != input_port))
            continue;
        const int kind = e.kind();
        if (note_table_used && (kind == 0x90 || kind == 0x80) &&
            channel_matches(recall, e.channel(), selected)) {
            const int key = e.data1() & 0x7F;
            const int velocity = e.is_note_off() ? 0 : e.data2();
            bool state_hit = false;
            bool consumed = false;
            for (const note_entry& entry : note_table[std::size_t(key)]) {
                if (entry.kind == 1) {
                    state_hit = true;
                    if (velocity > 0) {
                        current_scene = entry.index;
                        pending_scene = entry.index;
                        post(change_states);
                        consumed = true;
                    }
                } else if (!state_hit) {
                    player.trigger(false, frame, entry.index, entry.key, velocity);
                    if (!clips[std::size_t(entry.index)]->remote_thru)
                        consumed = true;
                }
            }
            if (consumed)
                continue;
        }
        if (channel_matches(channel_in, e.channel(), selected))
            pool.add(track_input, frame, e);
    }

    const int scene_index = pending_scene;
    if (scene_index >= 0 && scene_index < scene_count) {
        const int mode = scenes[std::size_t(scene_index)]->launch_mode;
        if (!playing || mode == 2 || (mode == 0 && transport->bar_ahead) ||
            (mode == 1 && transport->beat_ahead)) {
            scenes[std::size_t(scene_index)]->apply();
            clear_pending_scene(scene_index);
        }
    }

    const int launch = pending_launch;
    if (launch >= 0 && pending_launch.replace(launch, -1) && launch < clip_count) {
        const int velocity = pending_velocity;
        player.trigger(true, 0, launch, clips[std::size_t(launch)]->remote_root_key, velocity);
        last_launched = velocity >= 1 ? launch : -1;
    }

    {
        lock_scope guard(*live_lock);
        for (const midi_event& e : live_queue)
            pool.add(track_input, 0, e);
        live_queue.clear();
    }

    event_map& chain_input = state->chain_input;
    pool.copy(track_input, chain_input);
    player.process_block(track_input);

    // Slots.
    bool solo_active = false;
    for (const auto& [slot, index] : active_slots)
        solo_active = solo_active || slot->solo;
    event_map& slot_output = state->slot_output;
    pool.recycle(slot_output);
    const event_map* last_output = &track_input;
    plugin_imp* previous_chained = nullptr;
    audio_pair chained_pair;
    if (chained && chained->work_out[0].size() >= std::size_t(frames))
        chained_pair = {chained->work_out[0].data(), chained->work_out[1].data()};
    const bool work_ready = int(work_in[0].size()) >= frames && int(work_out[0].size()) >= frames;
    if (work_ready) {
        const audio_pair in_pair{work_in[0].data(), work_in[1].data()};
        const audio_pair out_pair{work_out[0].data(), work_out[1].data()};
        for (const auto& [slot, index] : active_slots) {
            (void)index;
            if (slot->midi_from_track)
                pool.copy(track_input, chain_input);
            pool.recycle(slot_output);
            slot->process_block(transport, -1, solo_active, chained_pair.left ? &chained_pair : nullptr,
                                previous_chained, in_pair, out_pair, frames, chain_input, slot_output);
            if (slot->midi_thru) {
                last_output = &slot_output;
            } else {
                std::swap(chain_input, slot_output);
                last_output = &chain_input;
            }
            if (slot->chained)
                previous_chained = slot;
        }
        if (active_slots.empty() && (fed || active)) {
            std::copy(work_in[0].begin(), work_in[0].begin() + frames, work_out[0].begin());
            std::copy(work_in[1].begin(), work_in[1].begin() + frames, work_out[1].begin());
        }
    }

    const bool audible = any_solo ? bool(solo) : !mute;

    // MIDI output.
    const int out_port = midi_output_port;
    if (flush_notes.load() && flush_notes.exchange(false)) {
        for (int c = 0; c < 16; ++c)
            for (int k = 0; k < 128; ++k) {
                for (int n = hanging_notes[c][k]; n > 0; --n) {
                    midi_event off(0x80 + c, k, 0);
                    off.port = out_port;
                    pool.add(output, 0, off);
                }
                hanging_notes[c][k] = 0;
            }
    }
    if (out_port >= 0) {
        const event_map& source = active_slots.empty() ? track_input : *last_output;
        for (const auto& [frame, e] : source) {
            const int c = e.channel();
            const int k = e.data1() & 0x7F;
            if (e.kind() == 0x90 && e.data2() > 0) {
                if (!audible)
                    continue;
                ++hanging_notes[c][k];
            } else if (e.is_note_off() && hanging_notes[c][k] >= 1) {
                --hanging_notes[c][k];
            }
            midi_event copy = e;
            copy.port = out_port;
            pool.add(output, frame, copy);
        }
    }

    if (!active || !work_ready)
        return;

    // Partner track.
    if (partner && partner != this) {
        const int partner_index = track_index + partner_offset;
        const audio_pair d = send_input(*partner, partner_index, track_index, frames);
        if (d.left) {
            block_loops::add(d.left, work_out[0].data(), 0, frames);
            block_loops::add(d.right, work_out[1].data(), 0, frames);
        }
    }

    // Sends, volume, pan, master level, outputs or the track's own render file.
    track_mix mix;
    mix.work_left = work_out[0].data();
    mix.work_right = work_out[1].data();
    for (int k = 0; k < send_count; ++k) {
        const int target = send_targets[std::size_t(k)];
        mix.send_levels[k] = send_levels[std::size_t(k)];
        if (!project || target < 0 || target >= project_imp::track_count)
            continue;
        mix.sends[k] = send_input(project->track_at(target), target, track_index, frames);
    }
    mix.sends_post = sends_post;
    mix.send_thru = send_thru;
    mix.coefficient = fade_coefficient;
    mix.keep = fade_keep;
    track_mix::levels now;
    now.volume = volume_now;
    now.pan = pan_now;
    now.master_left = master_now_left;
    now.master_right = master_now_right;
    for (int k = 0; k < send_count; ++k)
        now.sends[k] = sends_now[k];
    now.denormal = denormal;
    mix.pre_fader_sends(now, frames);

    const bool rendering = project && project->rendering;
    const bool own_file = render_file != nullptr;
    const bool meters = !rendering && track_index - first_visible >= 0 && track_index - first_visible <= 7;
    mix.volume_target = audible ? float(volume) : 0.0f;
    mix.pan_target = pan;
    mix.master_coefficient = own_file ? mix.coefficient : master_coefficient;
    mix.master_keep = own_file ? mix.keep : master_keep;
    mix.master_target_left = master_target_left;
    mix.master_target_right = master_target_right;
    const int outputs_available = state->output_count;
    mix.left_out =
        outputs && output_left >= 0 && output_left < outputs_available ? outputs[output_left] : nullptr;
    mix.right_out =
        outputs && output_right >= 0 && output_right < outputs_available ? outputs[output_right] : nullptr;
    int mix_frames = frames;
    if (own_file) {
        const std::uint64_t left =
            render_total_frames > render_frames_written ? render_total_frames - render_frames_written : 0;
        mix_frames = int(std::min<std::uint64_t>(left, std::uint64_t(frames)));
        mix_frames = std::min(mix_frames, render_block_frames);
        if (render_buffer.size() < std::size_t(mix_frames) * std::size_t(render_frame_bytes))
            mix_frames = int(render_buffer.size() / std::size_t(std::max(render_frame_bytes, 1)));
    }
    float peak_left = 0.0f, peak_right = 0.0f;
    if (own_file) {
        unsigned char* const bytes = render_buffer.data();
        const int format = render_format;
        const std::size_t frame_bytes = std::size_t(render_frame_bytes);
        mix.mix(now, mix_frames, peak_left, peak_right, [&](int i, float l, float r) {
            wav_writer::encode_frame(format, l, r, bytes + std::size_t(i) * frame_bytes);
        });
    } else {
        mix.mix(now, mix_frames, peak_left, peak_right);
    }
    volume_now = now.volume;
    pan_now = now.pan;
    master_now_left = now.master_left;
    master_now_right = now.master_right;
    for (int k = 0; k < send_count; ++k)
        sends_now[k] = now.sends[k];
    denormal = now.denormal;
    if (own_file && mix_frames > 0) {
        const std::size_t bytes = std::size_t(mix_frames) * std::size_t(render_frame_bytes);
        const std::size_t written = std::fwrite(render_buffer.data(), 1, bytes, render_file);
        // Only what reached the file is counted; the render run checks the stream for errors.
        render_bytes_written += written;
        render_frames_written += std::uint64_t(mix_frames);
    }
    if (meters && !own_file && app && app->imp)
        app->imp->feedback.hold_track_peak(track_index - first_visible, peak_left, peak_right);
}

} // namespace tessaro
