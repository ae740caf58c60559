// A track's engine state: attaching it, what the clip player reads of the track, and the
// buffers audio sent between tracks goes through.
#include "core/engine/track_process.h"
#include "core/plugins/block_loops.h"

#include "core/model/drummap.h"
#include "core/model/groove.h"
#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"
#include "core/model/project_imp.h"
#include "core/model/track_imp.h"

#include <algorithm>
#include <cstring>

namespace tessaro
{

void track_process::attach(track_imp& track, track_input_block& block)
{
    auto state = std::make_unique<track_process>(track);
    track_process* raw = state.get();
    raw->input_block = &block;
    lock_scope guard(track.player_lock());
    track.engine.attach(std::move(state), raw);
    raw->player.refresh();
    track.publish_clips();
}

const published_clips* track_process::acquire_published()
{
    return track.clips_published.acquire(track.clip_switch_writes.load(std::memory_order_acquire));
}

void track_process::release_published()
{
    track.clips_published.release();
}

void track_process::refresh()
{
    player.refresh();
}

void track_process::restart_draws()
{
    player.seed(clip_player::first_random_state);
}

void track_process::publish_note_table()
{
    note_tables.publish(track);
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

std::uint64_t track_process::play_view() const
{
    // Both counts only grow: their sum changes whenever either does.
    const unsigned edits = track.player_edits.load(std::memory_order_acquire) +
                           track.clip_switch_writes.load(std::memory_order_acquire);
    const project_imp* p = track.project;
    return pack_view(edits, track.current_clip, track.clip_mode, !p || p->clip_switch, p && p->recording);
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
    // Acquired: the switch's reads of the clips come before anything recorded after it.
    return track.project && track.project->recording.load_acquire();
}

namespace
{

bool has_work(const track_imp& t, int frames)
{
    return t.active && int(t.work_in[0].size()) >= frames && int(t.work_in[1].size()) >= frames;
}

} // namespace

bool track_input_block::look_at_input(int channel)
{
    if (channel < 0 || !driver_inputs || !driver_inputs[channel] || frames <= 0)
        return false;
    const std::uint64_t bit = channel < 64 ? std::uint64_t(1) << channel : 0;
    // Any bit but a sign: a NaN sounds too.
    const float* in = driver_inputs[channel];
    block_loops::int4 lanes = {};
    int i = 0;
    for (; i + 4 <= frames; i += 4)
        lanes |= block_loops::int4(block_loops::load(in + i));
    std::uint32_t any = std::uint32_t(lanes[0] | lanes[1] | lanes[2] | lanes[3]);
    for (; i < frames; ++i) {
        std::uint32_t v;
        std::memcpy(&v, in + i, sizeof v);
        any |= v;
    }
    const bool sounds = (any & 0x7fffffffu) != 0;
    inputs_looked_at |= bit;
    if (sounds)
        inputs_sounding |= bit;
    return sounds;
}

audio_pair send_input(track_imp& target, int target_index, int sender_index, int frames)
{
    if (!has_work(target, frames))
        return {};
    track_process* state = target.engine.get();
    if (target_index > sender_index) {
        if (state) {
            state->prepare_inputs();
            state->take_input();
            state->input_zero = false;
            state->work_in_zero = 0;
            state->sent_to = true;
            return state->input();
        }
        return {target.work_in[0].data(), target.work_in[1].data()};
    }
    if (!state)
        return {};
    state->prepare(int(target.work_in[0].size()));
    state->carry_used = true;
    return {state->carry[0].data(), state->carry[1].data()};
}

} // namespace tessaro
