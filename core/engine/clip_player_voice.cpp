// Live triggers and voices: notes and launches start, move and stop voices, and each
// voice plays its clip pass by pass against its own clock.
#include "core/engine/clip_player_voice.h"
#include "core/engine/clip_player_events.h"

#include "core/engine/event_pool.h"
#include "core/model/pattern_imp.h"

#include <algorithm>
#include <cmath>

namespace tessaro
{

void clip_player::voice::stop_now(double tick)
{
    if (!active)
        return;
    active = false;
    stop_tick = std::max(tick, 0.0);
}

// Returns the voice to its starting state while keeping the capacity of arp_keys; it leaves
// scheduled untouched, so the caller must already have emptied it.
void clip_player::voice::reset()
{
    serial = 0;
    next = nullptr;
    clip_index = 0;
    clip = nullptr;
    key = 0;
    velocity = 0;
    length = 1;
    clock = 0.0;
    pass_base = 0;
    stop_tick = -1.0;
    arp_step = -1;
    arp_cell = -1;
    keys_down = 0;
    active = true;
    release_pending = false;
    wrap_fmod = false;
    launched = false;
    due = 0;
    due_key = 0;
    due_known = false;
    cursor = {};
    cursor_tick = 0;
    cursor_base = 0;
    cursor_key = 0;
    cursor_known = false;
    arp_keys.clear();
}

// Updates the held-key set the arpeggiator and Legato read; keys outside 0..127 are ignored, and
// keys_down never drops below zero.
void clip_player::voice::key_on_off(int k, int v)
{
    if (k < 0 || k > 127)
        return;
    // Stored relative to the root: with root 60, key 64 is kept as 4.
    if (clip->remote_transpose)
        k -= clip->remote_root_key;
    // A new chord replaces the latched one.
    if (v > 0 && keys_down == 0 && clip->remote_hold)
        arp_keys.clear();
    keys_down = v > 0 ? keys_down + 1 : std::max(keys_down - 1, 0);
    auto it = std::find_if(arp_keys.begin(), arp_keys.end(), [k](const auto& e) { return e.first == k; });
    // A key already held only takes the new velocity; with hold on, its release leaves it latched
    // until the next chord clears the set.
    if (it != arp_keys.end()) {
        if (v > 0)
            it->second = v;
        else if (!clip->remote_hold)
            arp_keys.erase(it);
    } else {
        // The storage is fixed: a key past it pushes out the longest held.
        if (arp_keys.size() >= std::size_t(key_capacity))
            arp_keys.erase(arp_keys.begin());
        arp_keys.emplace_back(k, std::max(v, 0));
    }
}

void voice_list::push_back(voice* v)
{
    v->next = nullptr;
    (tail ? tail->next : head) = v;
    tail = v;
}

void voice_list::erase(voice* gone)
{
    // Does nothing when the voice is not in this list.
    remove_if([gone](voice* v) { return v == gone; });
}

// The first active voice in start order, or null when every voice has stopped.
clip_player::voice* clip_player::trigger_state::playing_voice()
{
    for (voice* v : voices)
        if (v->active)
            return v;
    return nullptr;
}

void clip_player::start_voice(trigger_state& t, const request& r, double tick, event_map& track_input)
{
    // take_voice may yield null, and then the note starts nothing.
    voice* v = take_voice(r.frame, t, track_input);
    if (!v)
        return;
    const clip_settings& clip = *t.clip;
    v->clip_index = t.clip_index;
    v->clip = &clip;
    v->key = r.key;
    v->velocity = r.velocity;
    v->length = std::max(clip.length, 1);
    v->wrap_fmod = clip.remote_sync > 0;
    v->launched = r.launch;
    if (v->wrap_fmod) {
        // In phase with the song: the clip runs as if it had started at position 0.
        v->clock = double(floor_div(block_start_tick, v->length) * -v->length + block_start_tick);
    } else {
        // The clip's first tick sounds at the note's time inside the block.
        v->clock = -tick;
    }
    v->key_on_off(r.key, r.velocity);
    t.voices.push_back(v);
}

void clip_player::note(trigger_state& t, const request& r, double tick, event_map& track_input)
{
    const clip_settings& clip = *t.clip;
    // Modes outside 0..3 act as 0, and mode 0 answers only launches, which it then plays as mode
    // 1.
    int mode = clip.remote_mode;
    if (mode < 0 || mode > 3)
        mode = 0;
    if (mode == 0) {
        if (!r.launch)
            return;
        mode = 1;
    }
    // In mode 1, every note-on starts its own voice, and a note-off stops each active voice of
    // that key; with hold on, such a voice instead finishes its current pass.
    if (mode == 1) {
        if (r.velocity > 0) {
            start_voice(t, r, tick, track_input);
            return;
        }
        for (voice* v : t.voices) {
            if (v->key != r.key || !v->active)
                continue;
            if (clip.remote_hold)
                v->release_pending = true;
            else
                v->stop_now(tick);
        }
        return;
    }

    // Legato and Arp: one voice follows the held keys.
    voice* v = t.playing_voice();
    if (r.velocity > 0) {
        // A key pressed again moves to the end, so held.back() is always the latest press.
        std::erase_if(t.held, [&](const auto& e) { return e.first == r.key; });
        if (t.held.size() >= std::size_t(key_capacity))
            t.held.erase(t.held.begin());
        t.held.emplace_back(r.key, r.velocity);
        if (v) {
            v->key_on_off(r.key, r.velocity);
            v->key = r.key;
            v->velocity = r.velocity;
            v->release_pending = false;
        } else {
            start_voice(t, r, tick, track_input);
        }
        return;
    }
    // Only releasing the latest key hands the voice to the key pressed before it; releasing an
    // earlier key leaves the voice's key and velocity as they were.
    const bool was_last = !t.held.empty() && t.held.back().first == r.key;
    std::erase_if(t.held, [&](const auto& e) { return e.first == r.key; });
    if (v)
        v->key_on_off(r.key, 0);
    if (t.held.empty()) {
        for (voice* each : t.voices) {
            if (clip.remote_hold)
                each->release_pending = true;
            else
                each->stop_now(0.0);
        }
    } else if (was_last && v) {
        v->key = t.held.back().first;
        v->velocity = t.held.back().second;
        v->release_pending = false;
    }
}

clip_player::params clip_player::voice_params(const voice& v)
{
    const clip_settings& clip = *v.clip;
    params p;
    p.clip = v.clip_index;
    p.key_offset = clip.remote_transpose ? std::clamp(v.key - clip.remote_root_key, -64, 64) : 0;
    // Velocity sensitivity blends the note velocity with 100: at a sensitivity of 50, velocity 80
    // gives 80 × 0.5 + 50 = 90 percent.
    const double sens = std::clamp(clip.remote_sens, 0, 100) / 100.0;
    int percent = int(v.velocity * sens + (1.0 - sens) * 100.0);
    // The rest percentage scales only voices that are not launched and belong to a clip other than
    // the current one.
    if (source.play_only_selected_clip() && v.clip_index != source.current_clip() && !v.launched)
        percent = percent * clip.remote_rest / 100;
    p.velocity_percent = std::clamp(percent, 0, 200);
    return p;
}

void clip_player::step_voice(voice& v, event_map& track_input)
{
    if (step_voice_quietly(v, false))
        return;
    v.due_known = false;
    const long long n = v.length;

    // The stretch of voice ticks this block covers: [first, last].
    const double block_clock = v.clock;
    // An active voice covers the whole block; a stopped one covers only the ticks left before its
    // stop.
    const double span = v.active ? block_ticks : std::max(v.stop_tick, 0.0);
    // The 1e-6 keeps a clock a hair under a whole tick from rounding down: with clock 58 and 10
    // block ticks, first is 58 and last is 67.
    const long long first = std::max(floor_of(block_clock + 1e-6), 0LL);
    const long long last = floor_of(block_clock + span + 1e-6) - 1;
    double stop_point = with_events(*v.clip, [&](const auto& clip) {
        return step_voice_passes(v, clip, first, last, block_clock + span);
    });

    // Due events go to the track input at their frames.
    event_pool& pool = event_pool::local();
    const int last_frame = std::max(time.frames - 1, 0);
    int latest = 0;
    const long long due_end = floor_of(stop_point + 1e-6) - 1;
    for (auto it = v.scheduled.begin(); it != v.scheduled.end() && it->first <= due_end;) {
        auto next = std::next(it);
        // Converts a voice tick back to a frame of this block, rounded to the nearest frame and
        // kept within the block.
        const int frame = std::clamp(int((it->first - block_clock) * frames_per_tick + 0.5), 0, last_frame);
        latest = std::max(latest, frame);
        pool.move(v.scheduled, it, track_input, frame);
        it = next;
    }

    if (v.active) {
        v.clock += block_ticks;
        // Advances pass_base once per whole pass crossed; a pending release ends the voice at the
        // end of the pass instead of starting the next one.
        while (v.clock - v.pass_base >= n) {
            if (v.release_pending) {
                v.active = false;
                stop_point = std::min(stop_point, double(v.pass_base + n));
                break;
            }
            v.pass_base += n;
        }
        if (v.active) {
            // Keeps the tick keys of long runs far from the end of their range.
            if (v.pass_base > (1LL << 30)) {
                const long long shift = v.pass_base;
                for (auto it = v.scheduled.begin(); it != v.scheduled.end();) {
                    auto next = std::next(it);
                    pool.move(v.scheduled, it, v.scheduled, int(it->first - shift));
                    it = next;
                }
                v.pass_base = 0;
                v.clock -= double(shift);
            }
            if (block_counting)
                settle_voice_due(v);
            return;
        }
    }

    // A stopped voice ends its sounding notes where it stopped, after every note it
    // played in this block; what it had not yet played is dropped.
    int stop_frame = std::clamp(int((stop_point - block_clock) * frames_per_tick + 0.5), 0, last_frame);
    // The note-offs never land before a note this voice already sent in the block.
    stop_frame = std::max(stop_frame, latest);
    for (auto it = v.scheduled.begin(); it != v.scheduled.end();) {
        auto next = std::next(it);
        if (it->second.is_note_off())
            pool.move(v.scheduled, it, track_input, stop_frame);
        else
            pool.recycle(v.scheduled, it, next);
        it = next;
    }
}

} // namespace tessaro
