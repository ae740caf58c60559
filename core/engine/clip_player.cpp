#include "core/engine/clip_player.h"

#include "core/engine/clip_player_voice.h"
#include "core/engine/event_pool.h"
#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"
#include "platform/lock.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

namespace tessaro
{

namespace
{

constexpr int ticks_per_quarter = 960;

long long floor_div(long long a, long long b)
{
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

int clip_source::switched_on_clips(int* indices)
{
    int count = 0;
    for (int i = 0; i < clip_player::clip_count; ++i)
        if (clip_at(i).switched_on)
            indices[count++] = i;
    return count;
}

double block_time::advance() const
{
    if (!(sample_rate > 0.0) || !(tempo > 0.0) || frames <= 0)
        return 0.0;
    return tempo / 60.0 * frames / sample_rate;
}

double block_time::next_song_position(bool& wrapped) const
{
    return next_song_position(advance(), wrapped);
}

double block_time::next_song_position(double a, bool& wrapped) const
{
    double next = song_position + a;
    wrapped = false;
    const double s = loop_start;
    const double length = loop_length;
    const double e = s + length;
    if (loop_on && length > 0.0 && s <= next && e <= next && next <= e + a) {
        next = s + std::fmod(next - e, length);
        wrapped = true;
    }
    return next;
}

clip_player::clip_player(clip_source& source_) : source(source_)
{
    clip_ranges.assign(clip_count, {0, 0});
    requests.reserve(256);
    arp_keys_scratch.reserve(256);
    arp_sequence.reserve(4096);
    passes_played.reserve(1024);
    indexed_clips.reserve(clip_count);
    voice_store = std::make_unique<voice[]>(voice_capacity);
    free_voices.reserve(voice_capacity);
    for (int i = voice_capacity; i-- > 0;) {
        voice_store[i].arp_keys.reserve(key_capacity);
        free_voices.push_back(&voice_store[i]);
    }
    trigger_store = std::make_unique<trigger_state[]>(clip_count);
    for (int i = 0; i < clip_count; ++i)
        trigger_store[i].held.reserve(key_capacity);
}

clip_player::~clip_player() = default;

int clip_player::snap_ticks(int index)
{
    index = std::clamp(index, 0, 15);
    return index < 8 ? 3840 >> index : 2560 >> (index - 8);
}

int clip_player::swing_ticks(int index)
{
    if (index < 1 || index > 12)
        return 0;
    return index <= 6 ? 960 >> (index - 1) : 640 >> (index - 7);
}

int clip_player::random()
{
    random_state = random_state * 1103515245u + 12345u;
    return int((random_state >> 16) & 0x7FFF);
}

void clip_player::begin_block(const block_time& t)
{
    time = t;
    requests.clear();
    // The rates follow from frames, sample rate and tempo alone, which rarely change.
    if (timing_known && t.frames == timed.frames && t.sample_rate == timed.sample_rate &&
        t.tempo == timed.tempo)
        return;
    timing_known = true;
    timed = t;
    block_advance = t.advance();
    const double rate = t.sample_rate > 0.0 ? t.sample_rate : 0.0;
    const double tempo = t.tempo > 0.0 ? t.tempo : 0.0;
    ticks_per_second = tempo * ticks_per_quarter / 60.0;
    ticks_per_frame = rate > 0.0 ? ticks_per_second / rate : 0.0;
    frames_per_tick = ticks_per_frame > 0.0 ? 1.0 / ticks_per_frame : 0.0;
    block_ticks = std::max(t.frames, 0) * ticks_per_frame;
    block_ticks_whole = int(block_ticks);
}

void clip_player::trigger(bool launch, int frame, int clip, int key, int velocity)
{
    if (clip < 0 || clip >= clip_count)
        return;
    const request r{std::clamp(frame, 0, std::max(time.frames - 1, 0)), clip, key, velocity, launch};
    // Requests are kept in frame order; equal frames keep their arrival order.
    auto at = std::upper_bound(requests.begin(), requests.end(), r.frame,
                               [](int f, const request& q) { return f < q.frame; });
    requests.insert(at, r);
}

std::pair<int, int> clip_player::clip_range(int clip) const
{
    if (clip < 0 || clip >= clip_count)
        return {0, 0};
    return clip_ranges[std::size_t(clip)];
}

template <class F> void clip_player::for_each_live_trigger(F&& f)
{
    // In index order; f may end the trigger it is given.
    for (int w = 0; w < clip_count / 64; ++w)
        for (std::uint64_t bits = live_triggers[w]; bits; bits &= bits - 1)
            f(w * 64 + std::countr_zero(bits));
}

int clip_player::live_clips() const
{
    int n = 0;
    for (const std::uint64_t bits : live_triggers)
        n += std::popcount(bits);
    return n;
}

void clip_player::refresh_locked()
{
    lock_scope guard(source.player_lock());
    refresh();
}

void clip_player::refresh()
{
    part_index.clear();
    indexed_clips.clear();
    std::fill(std::begin(indexed_length), std::end(indexed_length), 0);
    for (const auto& [start, part] : source.playlist().parts) {
        if (part.clip < 0 || part.clip >= clip_count)
            continue;
        part_index.push_back({start, &part, start, start});
        if (indexed_length[part.clip] == 0) {
            indexed_length[part.clip] = -1;
            indexed_clips.push_back(part.clip);
        }
    }
    parts_found.clear();
    parts_found.reserve(part_index.size());
    index_lengths_changed();
    update_part_ends();

    for_each_live_trigger([&](int i) {
        for (voice* v : triggers[i]->voices) {
            if (v->clip->remote_hold)
                v->release_pending = true;
            else
                v->stop_now(0.0);
        }
    });
    // What was generated from the old clips and playlist no longer plays. The note offs of
    // notes already sounding end them at the start of the next block, where they are: the
    // song position may jump, and they belong to no tick of the new one. A note off whose
    // note on never went out is dropped with it.
    int unsent[16][128] = {};
    for (auto it = scheduled.begin(); it != scheduled.end();) {
        auto next = std::next(it);
        const midi_event& e = it->second;
        const int ch = e.channel(), key = e.data1() & 0x7F;
        if (!e.is_note_off()) {
            if (e.is_note_on())
                ++unsent[ch][key];
            dropped.insert(scheduled.extract(it));
        } else if (unsent[ch][key] > 0) {
            --unsent[ch][key];
            dropped.insert(scheduled.extract(it));
        } else {
            flushed.insert(scheduled.extract(it));
        }
        it = next;
    }
}

bool clip_player::index_lengths_changed()
{
    bool changed = false;
    for (const int c : indexed_clips) {
        const int n = std::max(source.clip_at(c).length, 1);
        if (indexed_length[c] != n) {
            indexed_length[c] = n;
            changed = true;
        }
    }
    return changed;
}

void clip_player::update_part_ends()
{
    long long reach = LLONG_MIN;
    for (auto& p : part_index) {
        p.last = p.start + indexed_length[p.part->clip] - 1;
        reach = std::max(reach, p.last);
        p.reach = reach;
    }
}

bool clip_player::pass_played(long long start, int clip)
{
    // Marks the pass as played; true when it already was.
    for (const auto& k : passes_played)
        if (k.first == start && k.second == clip)
            return true;
    if (passes_played.size() < passes_played.capacity())
        passes_played.emplace_back(start, clip);
    return false;
}

void clip_player::flush_stale(event_map& map, int before, event_map& track_input)
{
    if (map.empty())
        return;
    event_pool& pool = event_pool::local();
    const auto end = map.lower_bound(before);
    for (auto it = map.begin(); it != end;) {
        auto next = std::next(it);
        if (it->second.is_note_off())
            pool.move(map, it, track_input, 0);
        else
            pool.recycle(map, it, next);
        it = next;
    }
}

void clip_player::remap_past_loop(int loop_last, int loop_first, int loop_ticks)
{
    if (loop_ticks < 1)
        return;
    event_pool& pool = event_pool::local();
    for (auto it = scheduled.upper_bound(loop_last); it != scheduled.end();) {
        auto next = std::next(it);
        const long long past = (long long)it->first - loop_last - 1;
        pool.move(scheduled, it, scheduled, int(loop_first + past % loop_ticks));
        it = next;
    }
}

void clip_player::deliver_due(int from, int to, double block_offset, event_map& track_input)
{
    if (scheduled.empty())
        return;
    event_pool& pool = event_pool::local();
    const int last_frame = std::max(time.frames - 1, 0);
    const auto end = scheduled.upper_bound(to);
    for (auto it = scheduled.lower_bound(from); it != end;) {
        auto next = std::next(it);
        const double x = (it->first - from) + block_offset;
        const int frame = std::clamp(int(x * frames_per_tick + 0.5), 0, last_frame);
        pool.move(scheduled, it, track_input, frame);
        it = next;
    }
}

void clip_player::process_block(event_map& track_input)
{
    lock_scope guard(source.player_lock());
    event_pool& pool = event_pool::local();
    while (!flushed.empty())
        pool.move(flushed, flushed.begin(), track_input, 0);
    pool.recycle(dropped);

    const double position = time.playing ? time.song_position : time.clip_position;
    block_start_tick = whole(ticks_per_quarter * position);
    recorded = false;

    if (time.playing && block_ticks > 0.0) {
        bool wrapped = false;
        const double next = time.next_song_position(block_advance, wrapped);
        // What a previous block scheduled before this block's start can no longer play.
        flush_stale(scheduled, block_start_tick, track_input);
        const int loop_last = whole((time.loop_start + time.loop_length) * ticks_per_quarter) - 1;
        const long long loop_end = time.loop_on ? loop_last : 0;
        if (!wrapped) {
            // Each block ends where the next one starts, so no tick falls between blocks.
            const int last = whole(ticks_per_quarter * (position + block_advance)) - 1;
            play_song_range(block_start_tick, last, loop_end, track_input);
            deliver_due(block_start_tick, last, 0.0, track_input);
            next_tick = last + 1;
        } else {
            const int loop_first = whole(time.loop_start * ticks_per_quarter);
            play_song_range(block_start_tick, loop_last, loop_end, track_input);
            deliver_due(block_start_tick, loop_last, 0.0, track_input);
            // Events delayed past the loop end are heard after the wrap.
            remap_past_loop(loop_last, loop_first, loop_last - loop_first + 1);
            flush_stale(scheduled, loop_first, track_input);
            const int last = whole(ticks_per_quarter * next) - 1;
            play_song_range(loop_first, last, loop_end, track_input);
            deliver_due(loop_first, last, double(loop_last + 1 - block_start_tick), track_input);
            next_tick = last + 1;
        }
    }

    for (const request& r : requests) {
        trigger_state* t = triggers[r.clip];
        if (!t) {
            if (r.velocity <= 0)
                continue;
            t = &take_trigger(r.clip);
        }
        note(*t, r, r.frame * ticks_per_frame, track_input);
        // A trigger lives only while it has voices (a note of a clip that only launches).
        if (t->voices.empty())
            release_trigger(r.clip);
    }

    for_each_live_trigger([&](int i) {
        trigger_state& t = *triggers[i];
        for (voice* v : t.voices)
            step_voice(*v, track_input);
        t.voices.remove_if([this](voice* v) {
            if (v->active || !v->scheduled.empty())
                return false;
            free_voices.push_back(v);
            return true;
        });
        if (t.voices.empty())
            release_trigger(i);
    });
}

clip_player::trigger_state& clip_player::take_trigger(int clip)
{
    trigger_state& t = trigger_store[clip];
    t.clip_index = clip;
    t.clip = &source.clip_at(clip);
    t.held.clear();
    t.voices.clear();
    triggers[clip] = &t;
    live_triggers[clip / 64] |= std::uint64_t(1) << (clip % 64);
    return t;
}

void clip_player::release_trigger(int clip)
{
    trigger_state* t = triggers[clip];
    if (!t)
        return;
    t->held.clear();
    t->voices.clear();
    triggers[clip] = nullptr;
    live_triggers[clip / 64] &= ~(std::uint64_t(1) << (clip % 64));
}

clip_player::voice* clip_player::take_voice(int frame, const trigger_state& keep, event_map& track_input)
{
    voice* v = nullptr;
    if (!free_voices.empty()) {
        v = free_voices.back();
        free_voices.pop_back();
    } else {
        trigger_state* owner = nullptr;
        for_each_live_trigger([&](int i) {
            for (voice* each : triggers[i]->voices)
                if (!v || each->serial < v->serial) {
                    v = each;
                    owner = triggers[i];
                }
        });
        if (!v)
            return nullptr;
        // The notes it sounds end where the new voice starts; what it had not played is dropped.
        event_pool& pool = event_pool::local();
        for (auto it = v->scheduled.begin(); it != v->scheduled.end();) {
            auto next = std::next(it);
            if (it->second.is_note_off())
                pool.move(v->scheduled, it, track_input, frame);
            else
                pool.recycle(v->scheduled, it, next);
            it = next;
        }
        owner->voices.erase(v);
        if (owner->voices.empty() && owner != &keep)
            release_trigger(owner->clip_index);
    }
    v->reset();
    v->serial = ++voice_serial;
    return v;
}

bool clip_player::play_parts(int from, int to, int current, long long loop_end, event_map& track_input)
{
    bool current_by_playlist = false;
    // Any change of a clip's length moves the ends of its parts; nothing is allocated here.
    if (index_lengths_changed())
        update_part_ends();
    const int first_quarter = int(floor_div(from, ticks_per_quarter));
    const int last_quarter = int(floor_div(to, ticks_per_quarter));
    // Every part that covers one of the range's quarter notes, in playlist order.
    const long long low = (long long)first_quarter * ticks_per_quarter;
    const long long high = (long long)last_quarter * ticks_per_quarter + ticks_per_quarter - 1;
    parts_found.clear();
    auto past = std::upper_bound(part_index.begin(), part_index.end(), high,
                                 [](long long h, const indexed_part& p) { return h < p.start; });
    for (auto i = past - part_index.begin(); i > 0 && part_index[std::size_t(i - 1)].reach >= low; --i)
        if (part_index[std::size_t(i - 1)].last >= low && parts_found.size() < parts_found.capacity())
            parts_found.push_back(std::size_t(i - 1));
    for (auto k = parts_found.size(); k > 0; --k) {
        const indexed_part& entry = part_index[parts_found[k - 1]];
        const long long start = entry.start;
        const playpart* part = entry.part;
        pattern_imp& clip = source.clip_at(part->clip);
        const long long n = std::max(clip.length, 1);
        const long long e = std::min((long long)to - start, n - 1);
        const long long s = std::max((long long)from - start, 0LL);
        if (e >= s) {
            // Each part plays (two parts at one start may differ in velocity and transpose);
            // a CLIP-mode pass of the same clip at the same start does not play it again.
            pass_played(start, part->clip);
            const params p{part->clip, part->transpose, part->velocity};
            generate(clip, int(s), int(e), start, p, loop_end, scheduled, track_input);
        }
        const long long first_covered =
            std::max<long long>(first_quarter, floor_div(start, ticks_per_quarter));
        if (part->clip == current &&
            (to < start + n || first_quarter == last_quarter || first_covered == last_quarter))
            current_by_playlist = true;
    }
    return current_by_playlist;
}

void clip_player::play_song_range(int from, int to, long long loop_end, event_map& track_input)
{
    if (to < from)
        return;
    const int mode = source.clip_mode();
    const bool clip_on = mode == 2 ? true : mode == 1 ? false : source.clip_switch();
    const int current = source.current_clip();

    passes_played.clear();
    // Without parts (the index is empty exactly when no part names a clip) there is no search.
    const bool current_by_playlist =
        !part_index.empty() && play_parts(from, to, current, loop_end, track_input);

    if (!clip_on)
        return;
    const bool recording = source.recording();
    // One look at every clip: the switched-on ones, in index order.
    int switched[clip_count];
    const int switched_count = source.switched_on_clips(switched);
    const bool any_on = switched_count > 0;
    pattern_imp* current_clip =
        current >= 0 && current < clip_count && !current_by_playlist ? &source.clip_at(current) : nullptr;
    const bool current_plays = current_clip && !current_clip->switched_on && !(any_on && !recording);
    // The current clip (never among them when it plays this way) joins them at its place.
    int pending_current = current_plays ? current : -1;
    for (int k = 0;;) {
        int i;
        if (pending_current >= 0 && (k >= switched_count || pending_current < switched[k])) {
            i = pending_current;
            pending_current = -1;
        } else if (k < switched_count) {
            i = switched[k++];
        } else {
            break;
        }
        pattern_imp& clip = i == current && current_clip ? *current_clip : source.clip_at(i);
        if (mode == -1 && clip.remote_mode != 0)
            continue;
        if (!clip.has_events() && !(i == current && recording))
            continue;
        // Every pass of the loop plays, whatever the clip length.
        const long long n = std::max(clip.length, 1);
        for (long long f = n * floor_div(from, n); f <= to; f += n) {
            const long long e = std::min((long long)to - f, n - 1);
            const long long s = std::max((long long)from - f, 0LL);
            if (e >= s && !pass_played(f, i))
                generate(clip, int(s), int(e), f, params{i, 0, 100}, loop_end, scheduled, track_input);
        }
    }
}

} // namespace tessaro
