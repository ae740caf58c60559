/*
 * Plays a track's clips one audio block at a time. begin_block sets the block's timing, and
 * trigger queues note and launch requests in frame order. process_block then picks one way to play
 * the block: a quiet block that only moves clocks and clip ranges, a block under the player lock,
 * a block from the source's published copy, or a block owed to a later one. A block that reads the
 * clips first settles its reading (refresh, playlist index, trigger aims), then plays the song
 * range with any loop wrap, delivers due events into the track input, serves the requests and
 * steps each live voice. Each full block ends by storing what the next blocks need in order to be
 * skipped quietly.
 */
#include "core/engine/clip_player.h"

#include "core/engine/clip_player_events.h"
#include "core/engine/clip_player_voice.h"
#include "core/engine/event_pool.h"
#include "core/model/pattern_imp.h"
#include "core/model/playlist_imp.h"
#include "core/model/published_clips.h"
#include "platform/lock.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <optional>

namespace tessaro
{

namespace
{

// An int copy of the tick rate: a song or clip position in quarters times this, floored, gives its
// tick.
constexpr int ticks_per_quarter = pattern_imp::ticks_per_quarter;

} // namespace

// The edit count is packed as 0, so unless a source overrides this, the key changes only with the
// current clip, mode, clip switch, recording, or the refreshes that view_key adds.
std::uint64_t clip_source::play_view() const
{
    return pack_view(0, current_clip(), clip_mode(), clip_switch(), recording());
}

// indices needs room for clip_count entries; they come out ascending because i only rises.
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
    // The negated comparisons also turn NaN rates or tempo into no advance. Example: tempo 120,
    // 512 frames at 48000 Hz gives 2 * 512 / 48000, about 0.02133 quarters.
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
    wrapped = wraps(song_position, a);
    // The overshoot past the loop end folds back into the loop. Example: loop 4..8, position 7.9,
    // advance 0.2: next is 8.1, the overshoot is 0.1, and the result is 4.1.
    if (wrapped)
        next = loop_start + std::fmod(next - (loop_start + loop_length), loop_length);
    return next;
}

clip_player::clip_player(clip_source& source_) : source(source_)
{
    // The containers the audio thread fills are reserved here, so that blocks normally do not
    // allocate.
    song_marks.reserve(256);
    requests.reserve(request_capacity);
    owed_requests.reserve(request_capacity);
    requests_aside.reserve(request_capacity);
    arp_keys_scratch.reserve(256);
    arp_sequence.reserve(4096);
    passes_played.reserve(1024);
    indexed_clips.reserve(clip_count);
    // The blocks index the playlist: room for most playlists, so that indexing allocates only
    // when a playlist grows past every earlier one.
    part_index.reserve(part_room);
    parts_found.reserve(part_room);
    voice_store = std::make_unique<voice[]>(voice_capacity);
    free_voices.reserve(voice_capacity);
    // Voices are pushed in reverse, so back() hands out voice_store[0] first.
    for (int i = voice_capacity; i-- > 0;) {
        voice_store[i].arp_keys.reserve(key_capacity);
        free_voices.push_back(&voice_store[i]);
    }
    // One trigger per clip, indexed by clip number; take_trigger hands out trigger_store[clip]
    // directly.
    trigger_store = std::make_unique<trigger_state[]>(clip_count);
    for (int i = 0; i < clip_count; ++i)
        trigger_store[i].held.reserve(key_capacity);
}

clip_player::~clip_player() = default;

int clip_player::snap_ticks(int index)
{
    // The index is clamped to 0..15. Indices 0..7 halve 3840 at each step (0 gives 3840, 3 gives
    // 480), and 8..15 halve 2560 (8 gives 2560, 9 gives 1280).
    index = std::clamp(index, 0, 15);
    return index < 8 ? 3840 >> index : 2560 >> (index - 8);
}

int clip_player::swing_ticks(int index)
{
    // Swing is off outside 1..12. Indices 1..6 halve 960 (1 gives 960, 3 gives 240), and 7..12
    // halve 640 (7 gives 640, 8 gives 320).
    if (index < 1 || index > 12)
        return 0;
    return index <= 6 ? 960 >> (index - 1) : 640 >> (index - 7);
}

int clip_player::random()
{
    // A linear congruential step on the 32-bit state, wrapping mod 2^32; bits 16..30 give a value
    // in 0..32767, and the sequence is fixed by the seed.
    random_state = random_state * 1103515245u + 12345u;
    return int((random_state >> 16) & 0x7FFF);
}

void clip_player::set_quiet_blocks(bool on)
{
    // A pending run block is first given the set-up it skipped. Disarming makes the next
    // begin_block take the full path.
    if (run.pending)
        resume_block();
    run.armed = false;
    quiet_enabled = on;
}

void clip_player::resume_block()
{
    // Completes what begin_block left out; the block's clip position was already copied into
    // run.expect there.
    run.pending = false;
    run.armed = false;
    // The block's time is the expected one, whose rates are known already.
    time = run.expect;
    // The previous block's requests must not carry into this one; trigger relies on this clear
    // happening before it inserts.
    requests.clear();
}

void clip_player::begin_full_block(const block_time& t)
{
    run.pending = false;
    run.armed = false;
    time = t;
    requests.clear();
    // The rates follow from frames, sample rate and tempo alone, which rarely change.
    if (timing_known && t.frames == timed.frames && t.sample_rate == timed.sample_rate &&
        t.tempo == timed.tempo)
        return;
    timing_known = true;
    timing_changed = true;
    timed = t;
    block_advance = t.advance();
    // Non-positive or NaN values give zero rates. Example: tempo 120, 48000 Hz and 512 frames give
    // 1920 ticks per second, 0.04 ticks per frame, 25 frames per tick and 20.48 block ticks (20
    // whole).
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
    // Resuming first matters: it clears requests, which would otherwise wipe this one.
    if (run.pending)
        resume_block();
    // The frame is clamped into the block: 600 in a 512-frame block becomes 511, and a negative
    // frame becomes 0.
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
    // note_range packs from into the high 32 bits and to into the low ones as one word, so both
    // halves come from the same store; the uint32 casts restore negative values.
    const std::uint64_t r = clip_ranges[clip].load(std::memory_order_relaxed);
    return {int(std::uint32_t(r >> 32)), int(std::uint32_t(r))};
}

// Each 64-bit word is copied before the walk, and bits &= bits - 1 clears the lowest set bit, so a
// trigger released inside f does not disturb the iteration.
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
    // The number of live triggers, never more than clip_count.
    for (const std::uint64_t bits : live_triggers)
        n += std::popcount(bits);
    return n;
}

void clip_player::refresh_locked()
{
    // The same count as refresh, raised while the source's player lock is held.
    lock_scope guard(source.player_lock());
    refresh();
}

void clip_player::refresh()
{
    // This only counts. The next block that reads the clips sees the count differ from
    // refreshes_done and carries the refresh out in settle_reading. The count also enters
    // view_key, so a refresh ends quiet blocks.
    run.refreshes.fetch_add(1, std::memory_order_release);
}

const clip_settings& clip_player::settings_of(int n)
{
    // While a published copy is in use, settings come from the copy; the pointers that triggers
    // and voices keep depend on which one the block reads (see aim_triggers).
    if (shadow)
        return *shadow->clips[std::size_t(n)];
    return source.clip_at(n);
}

bool clip_player::has_events(const clip_settings& clip)
{
    return with_events(clip, [](const auto& c) { return !c.events.empty(); });
}

bool clip_player::clip_switched_on(int n)
{
    return shadow ? shadow->switched[std::size_t(n)] : bool(source.clip_at(n).switched_on);
}

const playlist_imp::part_map& clip_player::parts_of()
{
    return shadow ? *shadow->parts : source.playlist().parts;
}

int clip_player::switched_clips(int* indices)
{
    // Without a copy the source answers; with one, the copy's flags are scanned in the same
    // ascending order.
    if (!shadow)
        return source.switched_on_clips(indices);
    int count = 0;
    for (int i = 0; i < clip_count; ++i)
        if (shadow->switched[std::size_t(i)])
            indices[count++] = i;
    return count;
}

void clip_player::settle_reading()
{
    const std::uint64_t reading = shadow ? shadow->serial : 0;
    const unsigned asked = run.refreshes.load(std::memory_order_acquire);
    // Nothing is done unless a refresh was asked for or the block reads from somewhere other than
    // what the index was built for (0 for the source, otherwise a copy's serial).
    if (asked == refreshes_done && reading == aimed_at)
        return;
    aimed_at = reading;
    // The index and the aims are redone before apply_refresh, so the refresh reads each voice's
    // current clip for remote_hold.
    index_parts();
    aim_triggers();
    if (asked != refreshes_done) {
        refreshes_done = asked;
        apply_refresh();
    }
}

void clip_player::aim_triggers()
{
    for_each_live_trigger([&](int i) {
        trigger_state& t = *triggers[i];
        t.clip = &settings_of(i);
        for (voice* v : t.voices) {
            // The voice drops its cursor along with the old clip, since the cursor was found in
            // what it read before.
            v->clip = t.clip;
            v->cursor_known = false;
        }
    });
}

void clip_player::index_parts()
{
    // Parts are indexed in the map's start order; parts with a clip outside 0..127 are skipped.
    part_index.clear();
    indexed_clips.clear();
    std::fill(std::begin(indexed_length), std::end(indexed_length), 0);
    for (const auto& [start, part] : parts_of()) {
        if (part.clip < 0 || part.clip >= clip_count)
            continue;
        part_index.push_back({start, &part, start, start});
        if (indexed_length[part.clip] == 0) {
            // -1 marks the clip as collected once into indexed_clips; index_lengths_changed then
            // replaces it with the real length.
            indexed_length[part.clip] = -1;
            indexed_clips.push_back(part.clip);
        }
    }
    parts_found.clear();
    parts_found.reserve(part_index.size());
    index_lengths_changed();
    update_part_ends();
}

void clip_player::apply_refresh()
{
    for_each_live_trigger([&](int i) {
        for (voice* v : triggers[i]->voices) {
            // Voices of a clip held remotely are let go at their next step; all others stop at
            // once.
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
        // extract moves the node out of scheduled, so the next iterator is taken before it.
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
        // A clip length below 1 counts as 1, so a part covers at least its start tick.
        const int n = std::max(settings_of(c).length, 1);
        if (indexed_length[c] != n) {
            indexed_length[c] = n;
            changed = true;
        }
    }
    return changed;
}

void clip_player::update_part_ends()
{
    // reach is a running maximum of last in start order. Example: parts at 0 (length 3840) and 960
    // (length 480) give last 3839 and 1439, and reach 3839 for both.
    long long reach = LLONG_MIN;
    for (auto& p : part_index) {
        p.last = p.start + indexed_length[p.part->clip] - 1;
        reach = std::max(reach, p.last);
        p.reach = reach;
    }
}

void clip_player::flush_stale(event_map& map, int before, event_map& track_input)
{
    if (map.empty())
        return;
    event_pool& pool = event_pool::local();
    // Only entries below tick before are touched. Their note offs go to the track input at frame 0
    // so that sounding notes end; all other events return to the pool.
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
        // An event past the loop keeps its offset from loop_first, modulo the loop's length.
        // Example: with loop_last 7679, loop_first 3840 and loop_ticks 3840, an event at 7700 is
        // 20 past and moves to 3860.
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
        // block_offset counts the ticks this block played before from (the part before a wrap), so
        // events after the wrap land after it. Example: at 25 frames per tick, an event 3 ticks
        // past from with no offset lands on frame 75, rounded and clamped into the block.
        const double x = (it->first - from) + block_offset;
        const int frame = std::clamp(int(x * frames_per_tick + 0.5), 0, last_frame);
        pool.move(scheduled, it, track_input, frame);
        it = next;
    }
}

bool clip_player::play_quiet_block(int start_tick)
{
    // Any request, a timing change or a different view key means something may have changed since
    // the last full block.
    if (!requests.empty() || timing_changed || view_key() != quiet.key)
        return false;
    // A song that jumped while it stands is noted by a full block.
    if (!time.playing && whole(ticks_per_quarter_d * time.song_position) != run.next_tick)
        return false;
    int last = 0;
    // This also sets last, the block's last song tick.
    if (!song_quiet(time, start_tick, last))
        return false;
    // Every voice must be quiet before any moves.
    for (int w = 0; w < clip_count / 64; ++w)
        for (std::uint64_t bits = live_triggers[w]; bits; bits &= bits - 1)
            for (const voice* v : triggers[w * 64 + std::countr_zero(bits)]->voices)
                if (!v->due_known || floor_of(v->clock + block_ticks + 1e-6) - 1 >= v->due)
                    return false;
    // Nothing moves until every check has passed, so a false return leaves the player as the full
    // block will find it.
    block_start_tick = start_tick;
    if (time.playing) {
        note_song_marks(start_tick, last);
        run.next_tick = last + 1;
    }
    for_each_live_trigger([&](int i) {
        for (voice* v : triggers[i]->voices)
            step_voice_quietly(*v, true);
    });
    return true;
}

void clip_player::arm_quiet_run()
{
    run.armed = false;
    // Nothing to arm without a ready view from the last full block, with quiet blocks off, or with
    // an empty block.
    if (!quiet.ready || !quiet_enabled || !(block_ticks > 0.0))
        return;
    // The next block is expected with the same rates and flags; only its song position moves.
    run.expect = time;
    long long limit = LLONG_MAX;
    if (time.playing) {
        if (!quiet.playing)
            return;
        // The next block starts where this one ends, as the engine moves the song position.
        if (time.wraps(time.song_position, block_advance)) {
            bool wrapped = false;
            run.expect.song_position = time.next_song_position(block_advance, wrapped);
        } else {
            run.expect.song_position = time.song_position + block_advance;
        }
        // A wrap needs the block's end at or past both the loop start and the loop end; a
        // block that ends before ends on a tick before that point's.
        const double loop_end = time.loop_start + time.loop_length;
        const double wrap_point = ticks_per_quarter_d * std::max(loop_end, time.loop_start);
        // The 4e18 bounds keep floor_of within long long. Example: loop 4..8 quarters gives a wrap
        // point of 7680 and a limit of 7679, so a block whose last tick reaches 7679 is left to a
        // full block.
        if (time.loop_on && time.loop_length > 0.0 && wrap_point < 4e18)
            limit = wrap_point > -4e18 ? floor_of(wrap_point + 1e-6) - 1 : LLONG_MIN;
        // The song-side due from the last full block bounds it too.
        limit = std::min(limit, quiet.song_due);
        // Its first tick follows this block's last; a block starting anywhere else is a jump.
        if (whole(ticks_per_quarter_d * run.expect.song_position) != run.next_tick ||
            whole(ticks_per_quarter_d * (run.expect.song_position + block_advance)) - 1 >= limit)
            return;
    } else if (quiet.playing) {
        return;
    }
    // All live voices are counted, even past capacity, so that too many voices leave the run
    // unarmed.
    int count = 0;
    for_each_live_trigger([&](int i) {
        for (voice* v : triggers[i]->voices) {
            if (count < run_voice_capacity)
                run.voices[count] = v;
            ++count;
        }
    });
    if (count > run_voice_capacity)
        return;
    run.voice_count = std::uint8_t(count);
    run.key = quiet.key;
    run.block_ticks = block_ticks;
    run.block_advance = block_advance;
    run.song_limit = limit;
    run.marks = !song_marks.empty();
    run.armed = true;
}

bool clip_player::play_run_block()
{
    // The checks of a quiet block, on what the last full block left; the view key, the
    // costliest, last.
    const double bt = run.block_ticks;
    double next_position = 0.0;
    int last = 0;
    if (run.expect.playing) {
        next_position = run.expect.song_position + run.block_advance;
        // Example: expected position 1.0 plus advance 0.02133 gives floor(980.48) - 1 = 979.
        last = whole(ticks_per_quarter_d * next_position) - 1;
        if (last >= run.song_limit)
            return false;
    }
    // The voices' last ticks are computed once and reused when moving them, after every check has
    // passed.
    long long voice_last[run_voice_capacity];
    const int voices = run.voice_count;
    for (int i = 0; i < voices; ++i) {
        const voice& v = *run.voices[i];
        voice_last[i] = floor_of(v.clock + bt + 1e-6) - 1;
        if (!v.due_known || voice_last[i] >= v.due)
            return false;
    }
    if (view_key() != run.key)
        return false;
    if (run.expect.playing) {
        if (run.marks)
            note_song_marks(int(run.next_tick), last);
        run.next_tick = last + 1;
        // The expected position moves on by the advance, so the next begin_block can match it bit
        // for bit.
        run.expect.song_position = next_position;
    }
    for (int i = 0; i < voices; ++i)
        move_voice_quietly(*run.voices[i], voice_last[i], bt);
    ++run.quiet_blocks;
    run.pending = false;
    return true;
}

void clip_player::note_song_marks(int from, int to)
{
    // Song ticks become clip ticks by subtracting each pass's base.
    for (const pass_mark& m : song_marks)
        note_range(m.clip, int(from - m.base), int(to - m.base));
}

long long clip_player::song_due_after(int from, int to)
{
    const long long quarter = floor_div(to, ticks_per_quarter);
    // The passes a range plays are worked out per quarter note: a range over two of them
    // is followed by a full one.
    if (!marks_complete || floor_div(from, ticks_per_quarter) != quarter)
        return LLONG_MIN;
    // Example: for the range 1000..1019, both ends lie in quarter 1, so due starts at 1920. It
    // then drops to the first scheduled event, any pass end or next event of a pass, and the next
    // part start.
    long long due = (quarter + 1) * ticks_per_quarter;
    if (!scheduled.empty())
        due = std::min<long long>(due, scheduled.begin()->first);
    for (const pass_mark& m : song_marks) {
        with_events(settings_of(m.clip), [&](const auto& clip) {
            const long long n = std::max(clip.length, 1);
            // The pass ends, or its next event comes.
            due = std::min(due, m.base + n);
            // next is the clip tick after the range in this pass; only events before the clip's
            // length count.
            const long long next = to - m.base + 1;
            if (next < n) {
                const auto it = clip.events.lower_bound(int(next));
                if (it != clip.events.end() && it->first < n)
                    due = std::min(due, m.base + it->first);
            }
        });
    }
    // The next part starts.
    const auto after = std::upper_bound(part_index.begin(), part_index.end(), (long long)to,
                                        [](long long t, const indexed_part& p) { return t < p.start; });
    if (after != part_index.end())
        due = std::min(due, after->start);
    return due;
}

bool clip_player::step_voice_quietly(voice& v, bool stamp_checked)
{
    // The full block checks the voice's own stamp; a quiet block checked every voice already.
    if (!stamp_checked && (!block_counting || !v.active || !v.due_known || v.due_key != block_key))
        return false;
    // An event or pass end at or before the voice's last tick in this block means the voice must
    // step in full.
    const long long last = floor_of(v.clock + block_ticks + 1e-6) - 1;
    if (last >= v.due)
        return false;
    move_voice_quietly(v, last, block_ticks);
    return true;
}

void clip_player::move_voice_quietly(voice& v, long long last, double ticks)
{
    // Clip ticks before the voice's clock reaches 0 are not noted.
    const long long first = std::max(floor_of(v.clock + 1e-6), 0LL);
    if (first <= last)
        note_range(v.clip_index, int(first - v.pass_base), int(last - v.pass_base));
    v.clock += ticks;
}

void clip_player::settle_voice_due(voice& v)
{
    // Within the pass: its last tick, the first event still scheduled, the next clip event.
    const long long n = v.length;
    long long due = v.pass_base + n - 1;
    if (!v.scheduled.empty())
        due = std::min<long long>(due, v.scheduled.begin()->first);
    // The clip tick the voice reaches next within its pass, never below 0.
    const long long next = std::max(std::max(floor_of(v.clock + 1e-6), 0LL) - v.pass_base, 0LL);
    if (next < n)
        with_events(*v.clip, [&](const auto& clip) { settle_voice_cursor(v, clip, next, due); });
    v.due = due;
    // The due is stamped with the block's view key; step_voice_quietly trusts it only while the
    // key stays the same.
    v.due_key = block_key;
    v.due_known = true;
}

void clip_player::process_full_block(event_map& track_input)
{
    // A block begun as expected whose quick checks found something due is not checked again.
    bool try_quiet = quiet.ready && quiet_enabled && owed_count == 0 && !take_ended;
    if (run.pending) {
        resume_block();
        try_quiet = false;
    }
    const int start_tick = start_tick_of(time);
    if (try_quiet && play_quiet_block(start_tick)) {
        ++run.quiet_blocks;
        arm_quiet_run();
        return;
    }

    // try_to_lock never blocks the audio thread on an edit here.
    lock_scope tried(source.player_lock(), std::try_to_lock);
    if (!tried.owns() && (play_published_block(track_input) || owe_block(track_input)))
        return;
    std::optional<lock_scope> waited;
    // The block waits for the lock only when neither the copy nor owing took it, for example with
    // owed_capacity blocks already owed.
    if (!tried.owns())
        waited.emplace(source.player_lock());
    if (owed_count == 0) {
        play_locked_block(track_input);
        return;
    }
    // The owed blocks' events join the input at its start: this block records only its own.
    event_pool& pool = event_pool::local();
    // own_input keeps this block's input as it came, before owed blocks add their late events at
    // its start.
    pool.copy(track_input, own_input);
    play_owed_blocks(track_input);
    record_input = &own_input;
    play_locked_block(track_input);
    record_input = nullptr;
    pool.recycle(own_input);
}

bool clip_player::play_published_block(event_map& track_input)
{
    // The track that records writes its clip under the lock, and owed blocks come first.
    if (owed_count > 0 || track_records())
        return false;
    // The copy is held for exactly this block; meanwhile shadow points settings_of, parts_of and
    // the switch reads at it.
    shadow = source.acquire_published();
    if (!shadow)
        return false;
    play_locked_block(track_input);
    shadow = nullptr;
    source.release_published();
    ++published_blocks;
    return true;
}

bool clip_player::owe_block(const event_map& track_input)
{
    // Owing fails when owed_capacity blocks are already owed or when the saved requests would
    // outgrow the room reserved in owed_requests, so owing never allocates.
    if (owed_count == owed_capacity || owed_requests.size() + requests.size() > owed_requests.capacity())
        return false;
    event_pool::local().copy(track_input, owed_input[owed_count]);
    // take_ended moves with the block, so the owed block closes the take when it is played.
    owed[owed_count++] = {time, int(requests.size()), take_ended};
    take_ended = false;
    owed_requests.insert(owed_requests.end(), requests.begin(), requests.end());
    requests.clear();
    // The next block starts in full.
    run.armed = false;
    ++owed_blocks;
    return true;
}

void clip_player::play_owed_blocks(event_map& track_input)
{
    const block_time now = time;
    const bool now_ends_take = take_ended;
    // The current block's requests wait in requests_aside, and the buffers are swapped rather than
    // copied.
    requests.swap(requests_aside);
    event_pool& pool = event_pool::local();
    auto from = owed_requests.begin();
    for (int i = 0; i < owed_count; ++i) {
        // Each owed block gets its own time and rates back before it plays.
        begin_full_block(owed[i].time);
        requests.assign(from, from + owed[i].requests);
        from += owed[i].requests;
        record_input = &owed_input[i];
        take_ended = owed[i].ends_take;
        play_locked_block(late);
        record_input = nullptr;
        pool.recycle(owed_input[i]);
        // The owed block's events go to the front of track_input at frame 0, in order.
        while (!late.empty())
            pool.move(late, late.begin(), track_input, 0);
    }
    owed_count = 0;
    owed_requests.clear();
    take_ended = now_ends_take;
    // This clears requests again, and the swap then brings back the current block's requests.
    begin_full_block(now);
    requests.swap(requests_aside);
}

void clip_player::close_take()
{
    take_ended = false;
    // Runs under the lock: every clip ends its held notes.
    for (int i = 0; i < clip_count; ++i)
        source.clip_at(i).end_held_notes();
}

void clip_player::play_locked_block(event_map& track_input)
{
    // Only a block of the locked clips, not of the published copy, writes them.
    if (take_ended && !shadow)
        close_take();
    settle_reading();
    const double position = time.playing ? time.song_position : time.clip_position;
    const int start_tick = start_tick_of(time);
    event_pool& pool = event_pool::local();
    // Note offs left by a refresh go out first at frame 0; dropped nodes return to the pool.
    while (!flushed.empty())
        pool.move(flushed, flushed.begin(), track_input, 0);
    pool.recycle(dropped);

    // With quiet blocks off or a source that does not count edits, the key is 0 and nothing is
    // learnt for later blocks.
    const bool counting = quiet_enabled && source.counts_edits();
    const std::uint64_t key = counting ? view_key() : 0;
    const bool recording_now = (key & clip_source::view_recording) != 0;
    // What the last full block learnt still holds: no edit, no change of what plays.
    const bool same_view = counting && quiet.counting && quiet.key == key && !recording_now;
    block_key = key;
    block_counting = counting;
    block_cursors = counting && !recording_now;

    block_start_tick = start_tick;
    recorded = false;
    if (!time.playing)
        note_standing_song(track_input);

    // While stopped, the song side has nothing due.
    bool song_known = !time.playing;
    long long song_due = LLONG_MIN;
    int quiet_last = 0;
    if (same_view && time.playing && block_ticks > 0.0 && song_quiet(time, start_tick, quiet_last)) {
        // Nothing due on the song side: the passes only move on.
        note_song_marks(start_tick, quiet_last);
        run.next_tick = quiet_last + 1;
        song_known = true;
        song_due = quiet.song_due;
    } else if (time.playing && block_ticks > 0.0) {
        bool wrapped = false;
        const double next = time.next_song_position(block_advance, wrapped);
        // What a previous block scheduled before this block's start can no longer play.
        flush_stale(scheduled, block_start_tick, track_input);
        // loop_last is the last tick inside the loop; with looping off, loop_end passes 0 instead.
        const int loop_last = whole((time.loop_start + time.loop_length) * ticks_per_quarter) - 1;
        const long long loop_end = time.loop_on ? loop_last : 0;
        int from = block_start_tick, last = 0;
        if (!wrapped) {
            // Each block ends where the next one starts, so no tick falls between blocks.
            last = whole(ticks_per_quarter * (position + block_advance)) - 1;
            play_song_range(block_start_tick, last, loop_end, track_input);
            deliver_due(block_start_tick, last, 0.0, track_input);
            run.next_tick = last + 1;
        } else {
            const int loop_first = whole(time.loop_start * ticks_per_quarter);
            play_song_range(block_start_tick, loop_last, loop_end, track_input);
            deliver_due(block_start_tick, loop_last, 0.0, track_input);
            // Events delayed past the loop end are heard after the wrap.
            remap_past_loop(loop_last, loop_first, loop_last - loop_first + 1);
            flush_stale(scheduled, loop_first, track_input);
            // Example: loop 4..8, position 7.99, next 4.01: ticks 7670..7679 play, then
            // 3840..3848, with events after the wrap offset by 10 ticks.
            last = whole(ticks_per_quarter * next) - 1;
            from = loop_first;
            play_song_range(loop_first, last, loop_end, track_input);
            deliver_due(loop_first, last, double(loop_last + 1 - block_start_tick), track_input);
            run.next_tick = last + 1;
        }
        // The due is known only for a range that is not empty.
        if (counting && last >= from) {
            song_known = true;
            song_due = song_due_after(from, last);
        }
    }

    for (const request& r : requests) {
        trigger_state* t = triggers[r.clip];
        // A request of velocity 0 or below for a clip without a trigger starts nothing.
        if (!t) {
            if (r.velocity <= 0)
                continue;
            t = &take_trigger(r.clip);
        }
        // The request's frame becomes a tick offset within the block.
        note(*t, r, r.frame * ticks_per_frame, track_input);
        // A trigger lives only while it has voices (a note of a clip that only launches).
        if (t->voices.empty())
            release_trigger(r.clip);
    }

    bool voices_known = true;
    for_each_live_trigger([&](int i) {
        trigger_state& t = *triggers[i];
        for (voice* v : t.voices) {
            step_voice(*v, track_input);
            voices_known = voices_known && v->due_known;
        }
        // A voice with nothing active and nothing scheduled goes back to the free list.
        t.voices.remove_if([this](voice* v) {
            if (v->active || !v->scheduled.empty())
                return false;
            free_voices.push_back(v);
            return true;
        });
        if (t.voices.empty())
            release_trigger(i);
    });

    // What the next block may skip.
    quiet.ready = counting && song_known && voices_known && !recording_now && flushed.empty();
    quiet.key = key;
    quiet.counting = counting;
    quiet.playing = time.playing && block_ticks > 0.0;
    quiet.song_due = song_due;
    // The rates now match the ones the quiet state was learnt with.
    timing_changed = false;
    arm_quiet_run();
}

clip_player::trigger_state& clip_player::take_trigger(int clip)
{
    // Resets the clip's own slot and marks it live in both triggers and the bit mask.
    trigger_state& t = trigger_store[clip];
    t.clip_index = clip;
    t.clip = &settings_of(clip);
    t.held.clear();
    t.voices.clear();
    triggers[clip] = &t;
    live_triggers[clip / 64] |= std::uint64_t(1) << (clip % 64);
    return t;
}

void clip_player::release_trigger(int clip)
{
    trigger_state* t = triggers[clip];
    // Releasing a clip without a live trigger does nothing.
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
        // Without a free voice, the voice with the smallest serial, the earliest started, is taken
        // from any live trigger.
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
        // keep is the trigger asking for the voice, so it stays live even when left empty.
        if (owner->voices.empty() && owner != &keep)
            release_trigger(owner->clip_index);
    }
    v->reset();
    // The serial rises with each voice taken, which sets the order in which the oldest voice is
    // taken next.
    v->serial = ++voice_serial;
    return v;
}

} // namespace tessaro
