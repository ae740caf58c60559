#pragma once
// The clip player's reading of clip events, for the source's clips (maps) and for their published
// copies (flat arrays) alike: the block reads one or the other (see with_events).
#include "core/engine/clip_player.h"
#include "core/engine/clip_player_voice.h"
#include "core/engine/event_pool.h"
#include "core/model/groove.h"
#include "core/model/pattern_imp.h"
#include "core/model/published_clips.h"

#include <algorithm>
#include <climits>

namespace tessaro
{

inline int clip_player_tick_key(long long t)
{
    return int(std::clamp<long long>(t, INT_MIN, INT_MAX));
}

template <class F> decltype(auto) clip_player::with_events(const clip_settings& clip, F&& f)
{
    if (shadow)
        return f(static_cast<const clip_copy&>(clip));
    return f(static_cast<const pattern_imp&>(clip));
}

template <class Clip>
clip_player::event_iterator<Clip>
clip_player::schedule_events(const Clip& clip, event_iterator<Clip> it, int to, long long base,
                             const params& p, voice* v, long long loop_end, event_map& target)
{
    const groove& g = source.groove_values();
    const int swing_step_ticks = swing_ticks(g.swing_quantize);
    event_pool& pool = event_pool::local();
    // The range ends at the first event past to.
    const auto end = clip.events.end();
    for (; it != end && it->first <= to; ++it) {
        const int t = it->first;
        const midi_event& e = it->second;
        // A muted event does not sound.
        if (e.muted())
            continue;
        long long delay = e.accented() ? g.accent_delay * 120 / 100 : 0;
        bool swing_step = false;
        if (swing_step_ticks > 0 && g.swing_interval >= 1) {
            const int u = t / swing_step_ticks;
            if ((u - g.swing_first + 1) % g.swing_interval == 0) {
                swing_step = true;
                delay += swing_step_ticks * g.swing_delay / 100;
            }
        }
        if (g.human_delay > 0)
            delay += (random() % g.human_delay) * 120 / 100;
        delay += g.out_delay * 960 / 100;
        const long long when = base + t + std::max(delay, 0LL);

        if (e.kind() != 0x90) {
            midi_event out;
            out.message = e.status() | (e.data1() & 0x7F) << 8 | (e.data2() & 0x7F) << 16;
            pool.add(target, clip_player_tick_key(when), out);
            continue;
        }
        schedule_note(clip, t, e, when, swing_step ? 1 : 0, p, v, loop_end, target);
    }
    return it;
}

template <class Clip>
double clip_player::step_voice_passes(voice& v, const Clip& clip, long long first, long long last,
                                      double stop_point)
{
    using iterator = event_iterator<Clip>;
    const long long n = v.length;
    // Key and velocity shaping, worked out at the first range that holds an event.
    params p;
    bool p_known = false;
    while (first <= last) {
        // Within the current pass (nearly every block) without the division.
        const long long into = first - v.pass_base;
        const long long base = into >= 0 && into < n ? v.pass_base : v.pass_base + n * floor_div(into, n);
        if (v.release_pending && base != v.pass_base) {
            // Hold released: the voice ends with its current pass.
            return std::min(stop_point, double(base));
        }
        const long long e = std::min(last, base + n - 1);
        // A voice records nothing: its passes only schedule their events.
        const int from = int(first - base), to = int(e - base);
        note_range(v.clip_index, from, to);
        // From the voice's cursor when it is still good, else one search.
        iterator& cursor = v.cursor_in<iterator>();
        const bool at_cursor = block_cursors && v.cursor_known && v.cursor_key == block_key &&
                               v.cursor_base == base && from >= v.cursor_tick;
        iterator it = at_cursor ? cursor : clip.events.lower_bound(from);
        if (it != clip.events.end() && it->first <= to) {
            if (!p_known) {
                p = voice_params(v);
                p_known = true;
            }
            it = schedule_events(clip, it, to, base, p, &v, base + n, v.scheduled);
        }
        cursor = it;
        v.cursor_tick = to + 1;
        v.cursor_base = base;
        v.cursor_key = block_key;
        v.cursor_known = block_cursors;
        first = e + 1;
    }
    return stop_point;
}

template <class Clip>
void clip_player::settle_voice_cursor(voice& v, const Clip& clip, long long next, long long& due)
{
    using iterator = event_iterator<Clip>;
    iterator& cursor = v.cursor_in<iterator>();
    // The step left its cursor where the next block starts, unless the pass turned.
    if (!block_cursors || !v.cursor_known || v.cursor_key != block_key || v.cursor_base != v.pass_base ||
        v.cursor_tick != next) {
        cursor = next == 0 ? clip.events.begin() : clip.events.lower_bound(int(next));
        v.cursor_tick = int(next);
        v.cursor_base = v.pass_base;
        v.cursor_key = block_key;
        v.cursor_known = block_cursors;
    }
    if (cursor != clip.events.end() && cursor->first < v.length)
        due = std::min(due, v.pass_base + cursor->first);
}

} // namespace tessaro
