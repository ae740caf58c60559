#pragma once
// A track's player of clips: playlist parts, clips switched on in CLIP mode and
// voices started live by notes or launches, through the groove, the drum map and
// the arpeggiator. Time inside the player is counted in ticks, 960 per quarter note.
#include "core/model/midi_event.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace tessaro
{

// Division rounding toward minus infinity, for tick positions before the song start.
inline long long floor_div(long long a, long long b)
{
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

class drummap;
class groove;
class lock;
class pattern_imp;
class playlist_imp;
class playpart;
struct clip_settings;
struct published_clips;

// What the player reads from its track and the project. The track implements it.
class clip_source
{
  public:
    virtual ~clip_source() = default;

    virtual lock& player_lock() = 0;
    // Clip n of the track, 0..127.
    virtual pattern_imp& clip_at(int n) = 0;
    // Writes the indices of the switched-on clips in ascending order, returns their count
    // (at most 128). The player asks every block; a source can answer in one tight pass.
    virtual int switched_on_clips(int* indices);
    virtual int current_clip() const = 0;
    virtual const playlist_imp& playlist() const = 0;
    virtual const groove& groove_values() const = 0;
    virtual const drummap& drum_map() const = 0;
    // -1 Automatic, 0 Standard, 1 Playlist, 2 Always.
    virtual int clip_mode() const = 0;
    virtual bool play_only_selected_clip() const = 0;
    // The project's "Clip On/Off".
    virtual bool clip_switch() const = 0;
    virtual bool recording() const = 0;
    // The track is the project's selected track.
    virtual bool selected_track() const = 0;
    // A source whose every change of clips, playlist or clip switches moves its edit count lets
    // the player skip the blocks in which nothing is due; the others play every block in full.
    virtual bool counts_edits() const { return false; }
    // Audio thread: a copy of the clips and the playlist as the last edit left them, for a block
    // that finds the player lock held, kept for it until release_published. Null when there is
    // none, or when it may be behind the clips (see clip_publisher).
    virtual const published_clips* acquire_published() { return nullptr; }
    virtual void release_published() {}
    // What decides which passes play, in one word (see pack_view); the edit count is 0 here.
    virtual std::uint64_t play_view() const;

    static constexpr std::uint64_t view_recording = 1;
    static std::uint64_t pack_view(unsigned edits, int current, int mode, bool clip_on, bool recording)
    {
        return std::uint64_t(edits) << 32 | std::uint64_t(std::uint32_t(current) & 0xFFFFFF) << 8 |
               std::uint64_t(std::uint32_t(mode + 1) & 0x3F) << 2 | std::uint64_t(clip_on) << 1 |
               std::uint64_t(recording);
    }
};

// The transport values of one block, as the player reads them.
struct block_time {
    // The flags last, so that the record fills one cache line.
    double sample_rate = 44100.0;
    double tempo = 120.0;
    double song_position = 0.0;
    double clip_position = 0.0;
    double loop_start = 0.0;
    double loop_length = 4.0;
    int frames = 0;
    bool playing = false;
    bool loop_on = false;

    // The block's advance in quarter notes; the engine moves the transport by exactly this.
    double advance() const;
    // Where the song position lands after this block while playing, with the loop wrap.
    // wrapped tells whether the loop end was crossed.
    double next_song_position(bool& wrapped) const;
    // The same with the block's advance already known.
    double next_song_position(double advance, bool& wrapped) const;
    // Whether a block at the given song position with the given advance crosses the loop end.
    bool wraps(double position, double advance) const
    {
        const double next = position + advance;
        const double e = loop_start + loop_length;
        return loop_on && loop_length > 0.0 && loop_start <= next && e <= next && next <= e + advance;
    }
};

class clip_player
{
  public:
    static constexpr int clip_count = 128;
    // Voices a track plays at once: one for every clip. A note or launch that needs one more
    // takes the voice that started first, whose sounding notes end where the new voice starts.
    static constexpr int voice_capacity = clip_count;
    // Keys a voice or trigger holds at once; a key past them pushes out the one held longest.
    static constexpr int key_capacity = 32;

    explicit clip_player(clip_source& source);
    ~clip_player();
    clip_player(const clip_player&) = delete;
    clip_player& operator=(const clip_player&) = delete;

    // Audio thread, first in every track step: the block's timing; the block starts without
    // requests.
    void begin_block(const block_time& t)
    {
        // The block the last one expected, with nothing due in it: nothing to set up.
        if (run.armed && run.matches(t)) {
            run.expect.clip_position = t.clip_position;
            run.pending = true;
            return;
        }
        begin_full_block(t);
    }
    // Audio thread, before process_block: a note (launch false) or a launch from the clips page.
    void trigger(bool launch, int frame, int clip, int key, int velocity);
    // Audio thread: adds the block's events to the track input, under the player lock; a block
    // that finds the lock held by an edit is owed to the next one (see owe_block).
    void process_block(event_map& track_input)
    {
        if (run.pending && !take_ended && play_run_block())
            return;
        process_full_block(track_input);
    }
    // Audio thread, before the track step: the transport stopped while recording. The notes the
    // track's clips still hold end where the last recorded block ended, before the player plays
    // anything after the stop under the lock (owed blocks from before it first).
    void end_take() { take_ended = true; }
    // Any thread: asks the next block to rebuild the playlist index and stop the live voices
    // before it plays. Note offs still pending are sent at its start.
    void refresh();
    void refresh_locked();

    // Clips that voices play live at the end of the last block.
    int live_clips() const;
    bool any_live_clip() const
    {
        for (const std::uint64_t bits : live_triggers)
            if (bits)
                return true;
        return false;
    }
    // Audio thread, after a block: the transport stood, and nothing is held, due, owed or asked
    // for: until the time moves or a request or an edit comes, a block would change nothing.
    bool at_rest() const
    {
        return !time.playing && !any_live_clip() && scheduled.empty() && flushed.empty() &&
               dropped.empty() && owed_count == 0 && requests.empty() && !take_ended;
    }
    // The clip ticks of each clip generated last, for the clip editors (any thread).
    std::pair<int, int> clip_range(int clip) const;
    // Blocks in which nothing is due (no request, no edit, no jump, no event or pass boundary
    // before the block's end) only move the clocks and the clip ranges, without the player
    // lock and without looking at a clip. On by default for a source that counts its edits;
    // off plays every block in full.
    void set_quiet_blocks(bool on);
    // Blocks played that way since the player was made.
    std::uint64_t quiet_block_count() const { return run.quiet_blocks; }
    // Blocks played from the source's published copy while an edit held the player lock, and
    // blocks owed to a later one (their events late) instead.
    std::uint64_t published_block_count() const { return published_blocks; }
    std::uint64_t owed_block_count() const { return owed_blocks; }
    // The random source of swing-free humanisation, padding and shuffles.
    static constexpr std::uint32_t first_random_state = 1;
    void seed(std::uint32_t value) { random_state = value; }

    // Tick grid of the arpeggiator's clip snap and of the swing step; 0 for swing off.
    static int snap_ticks(int index);
    static int swing_ticks(int index);

    struct voice;
    struct trigger_state;

  private:
    struct request {
        int frame;
        int clip;
        int key;
        int velocity;
        bool launch;
    };
    struct params {
        int clip = 0;
        int key_offset = 0;
        int velocity_percent = 100;
    };

    friend struct voice;
    friend struct trigger_state;

    // The blocks after a full or quiet one: while each comes at the time the last one expected,
    // with no request and the same view key, only the song side and the voices' clocks are
    // checked and moved on, from what the last full block left here. Touched by every track at
    // every block, so kept together.
    static constexpr int run_voice_capacity = 2;
    struct alignas(64) quiet_run {
        // The expected time; its clip position is not compared (a quiet block does not read
        // it) but taken from the block.
        block_time expect;
        // The view key of the last full block.
        std::uint64_t key = 0;
        // Copies of the rates of the last full block.
        double block_ticks = 0.0;
        double block_advance = 0.0;
        // A block whose last song tick is at or past this may have something due or a loop
        // wrap: it is left to the full checks.
        long long song_limit = 0;
        // The song tick the next played range is expected to start at; -1 none.
        long long next_tick = -1;
        // The live voices in the order a block steps them.
        voice* voices[run_voice_capacity] = {};
        // Refreshes are counted (they come from any thread under the lock).
        std::atomic<unsigned> refreshes{0};
        std::uint8_t voice_count = 0;
        bool armed = false;
        // begin_block took the block as expected; process_block plays it quietly if it can.
        bool pending = false;
        // song_marks holds passes whose ranges a quiet block notes: read here, on this line.
        bool marks = false;
        // Blocks played quietly since the player was made.
        std::uint64_t quiet_blocks = 0;

        static bool same(double a, double b)
        {
            return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
        }
        bool matches(const block_time& t) const
        {
            return t.frames == expect.frames && t.playing == expect.playing && t.loop_on == expect.loop_on &&
                   same(t.song_position, expect.song_position) && same(t.tempo, expect.tempo) &&
                   same(t.sample_rate, expect.sample_rate) && same(t.loop_start, expect.loop_start) &&
                   same(t.loop_length, expect.loop_length);
        }
    };
    static_assert(sizeof(block_time) == 56 && sizeof(quiet_run) == 128);

    // Blocks that came while an edit held the player lock: the player took nothing from them
    // then, and the next block that gets the lock plays them first, their events at its start in
    // their order, and records their input where it records. A block waits for the lock only
    // when this many are owed already.
    static constexpr int owed_capacity = 4;
    static constexpr std::size_t request_capacity = 256;
    struct owed_block {
        block_time time;
        int requests = 0;
        // The transport stopped while recording at this block's start.
        bool ends_take = false;
    };
    // Owes the current block, its requests and input kept; false when it must wait for the lock
    // instead.
    bool owe_block(const event_map& track_input);
    // The caller holds the player lock: plays the owed blocks into the track input's start.
    void play_owed_blocks(event_map& track_input);
    // The part of a full block that reads the clips, under the player lock or from the copy.
    void play_locked_block(event_map& track_input);
    // A block that found the lock held, played from the published copy; false when there is none
    // to play from.
    bool play_published_block(event_map& track_input);
    // The recorder writes the current clip of the selected track while the project records.
    bool track_records() const { return source.recording() && source.selected_track(); }
    // What a block reads: the source's clips, or the copy's while it plays from one. with_events
    // calls f with the clip whose settings_of these are (as the triggers and voices hold them),
    // as the source's clip or as its copy (see clip_player_events.h).
    template <class F> decltype(auto) with_events(const clip_settings& clip, F&& f);
    template <class Clip> using event_iterator = decltype(std::declval<const Clip&>().events.begin());
    const clip_settings& settings_of(int n);
    bool has_events(const clip_settings& clip);
    bool clip_switched_on(int n);
    const std::multimap<std::int32_t, playpart>& parts_of();
    int switched_clips(int* indices);
    // First in a block that reads the clips: a refresh asked for is carried out, and the playlist
    // index and the clips of triggers and voices are aimed at what this block reads.
    void settle_reading();
    void apply_refresh();
    void index_parts();
    void aim_triggers();
    static int start_tick_of(const block_time& t)
    {
        return whole(ticks_per_quarter_d * (t.playing ? t.song_position : t.clip_position));
    }

    void begin_full_block(const block_time& t);
    // A block begun as expected that cannot be played quietly after all: the set-up begin_block left out.
    void resume_block();
    // At the end of a full or quiet block: what the blocks after it need to be played quietly.
    void arm_quiet_run();
    // The block begun as expected, played as a quiet block would play it; false when it must be
    // played in full after all (nothing is changed then; it stays pending).
    bool play_run_block();
    void process_full_block(event_map& track_input);

    int random();
    // std::floor for the tick positions of a block, without the library call: the same value
    // for every finite x within the range of long long.
    static long long floor_of(double x)
    {
        const long long t = (long long)x;
        return double(t) > x ? t - 1 : t;
    }
    // Positions add up block by block, so a whole tick can arrive as 99.99999999; a
    // millionth of a tick is far below anything audible.
    static int whole(double x) { return int(floor_of(x + 1e-6)); }
    void play_song_range(int from, int to, long long loop_end, event_map& track_input);
    // While the transport stands: when the song stands elsewhere than the last range left it (a
    // rewind on stop, a position asked for), the clip ranges of the passes under its new position
    // are noted there, without playing them, so the clip editors show where the song now stands.
    void note_standing_song(event_map& track_input);
    // The playlist parts under the range; true when one of them plays the current clip.
    bool play_parts(int from, int to, int current, long long loop_end, event_map& track_input);
    void deliver_due(int from, int to, double block_offset, event_map& track_input);
    // One generated pass of a playlist part or a switched-on clip (p.clip): clip ticks [from, to]
    // placed at base; events of the range are scheduled into the given map.
    void generate(const clip_settings& clip, int from, int to, long long base, const params& p,
                  long long loop_end, event_map& target, const event_map& track_input);
    // The clip ticks a pass generated last, for clip_range.
    void note_range(int clip, int from, int to)
    {
        if (clip >= 0 && clip < clip_count)
            clip_ranges[clip].store(std::uint64_t(std::uint32_t(from)) << 32 | std::uint32_t(to),
                                    std::memory_order_relaxed);
    }
    // A song pass noted in the last range: its clip and the song tick of its clip tick 0.
    void mark_pass(int clip, long long base)
    {
        if (song_marks.size() < song_marks.capacity())
            song_marks.push_back({clip, base});
        else
            marks_complete = false;
    }
    // The source's view with the player's own refreshes added to its edit count.
    std::uint64_t view_key() const
    {
        return source.play_view() + (std::uint64_t(run.refreshes.load(std::memory_order_acquire)) << 32);
    }
    // The song side of a block when it can be skipped: last is the block's last song tick.
    bool song_quiet(const block_time& t, int start_tick, int& last) const
    {
        if (!t.playing)
            return !quiet.playing;
        if (!quiet.playing || start_tick != run.next_tick)
            return false;
        last = whole(ticks_per_quarter_d * (t.song_position + block_advance)) - 1;
        if (last >= quiet.song_due)
            return false;
        // No loop wrap in the block.
        return !t.wraps(t.song_position, block_advance);
    }
    static constexpr double ticks_per_quarter_d = 960.0;
    // A block with nothing due anywhere, played without the lock; false when it must run in full.
    bool play_quiet_block(int start_tick);
    void note_song_marks(int from, int to);
    // After a full song range [from, to]: the first song tick at which anything can happen.
    long long song_due_after(int from, int to);
    // A voice's next block has nothing due before this voice tick.
    void settle_voice_due(voice& v);
    // The voice's step when nothing is due in it; false when it must step in full.
    bool step_voice_quietly(voice& v, bool stamp_checked);
    // A voice's clock moved over a block with nothing due, its clip range noted up to last (the
    // block's last tick of the voice).
    void move_voice_quietly(voice& v, long long last, double ticks);
    // Schedules the events from it up to clip tick to; returns the first event past to.
    template <class Clip>
    event_iterator<Clip> schedule_events(const Clip& clip, event_iterator<Clip> it, int to, long long base,
                                         const params& p, voice* v, long long loop_end, event_map& target);
    void schedule_note(const clip_settings& clip, int tick, const midi_event& e, long long time,
                       int swing_step, const params& p, voice* v, long long loop_end, event_map& target);
    // The passes of a voice's clip over [first, last] of its block, their events scheduled;
    // returns where the voice stops within the block (stop_point when it plays on).
    template <class Clip>
    double step_voice_passes(voice& v, const Clip& clip, long long first, long long last, double stop_point);
    // The voice's next event at or after clip tick next of its pass, from its cursor when it is
    // still good; due is lowered to the event's voice tick.
    template <class Clip>
    void settle_voice_cursor(voice& v, const Clip& clip, long long next, long long& due);
    // The arpeggiator: replaces key and velocity; false silences the step.
    bool arpeggiate(voice& v, int tick, int& key, int& velocity, int& legato);
    void note(trigger_state& t, const request& r, double tick, event_map& track_input);
    void step_voice(voice& v, event_map& track_input);
    params voice_params(const voice& v);
    void start_voice(trigger_state& t, const request& r, double tick, event_map& track_input);
    // A voice from the pool; when none is left, the oldest voice ends its notes at frame and
    // is taken (its trigger is let go when that was its last voice and it is not keep).
    voice* take_voice(int frame, const trigger_state& keep, event_map& track_input);
    trigger_state& take_trigger(int clip);
    void release_trigger(int clip);
    void flush_stale(event_map& scheduled_map, int before, event_map& track_input);
    void remap_past_loop(int loop_last, int loop_first, int loop_ticks);

    clip_source& source;
    quiet_run run;
    block_time time;
    double ticks_per_second = 0.0;
    double ticks_per_frame = 0.0;
    double frames_per_tick = 0.0;
    double block_ticks = 0.0;
    int block_ticks_whole = 0;
    // time.advance() of the block.
    double block_advance = 0.0;
    // The frames, sample rate and tempo the values above were derived from.
    block_time timed;
    bool timing_known = false;
    int block_start_tick = 0;
    // The playlist parts in start order, each with the last tick it covers and the furthest
    // last tick of it and every part before it: parts under a range are found by a search
    // and a short walk back, and the index grows with the number of parts, not their length.
    struct indexed_part {
        long long start;
        const playpart* part;
        long long last;
        long long reach;
    };
    std::vector<indexed_part> part_index;
    static constexpr std::size_t part_room = 256;
    // The clip length each clip's parts were indexed with; 0 for clips without parts.
    int indexed_length[clip_count] = {};
    std::vector<int> indexed_clips;
    // Re-reads the lengths of the clips on the playlist; true when one changed.
    bool index_lengths_changed();
    void update_part_ends();
    event_map scheduled;
    // Note offs left by a refresh, sent at the start of the next block.
    event_map flushed;
    // What a refresh dropped: the next block takes the nodes back into the audio thread's pool,
    // which would otherwise allocate to replace them.
    event_map dropped;
    std::atomic<std::uint64_t> clip_ranges[clip_count] = {};
    std::vector<request> requests;
    // Triggers (one per clip) and voices live in storage made with the player: a block
    // allocates none.
    std::unique_ptr<voice[]> voice_store;
    std::unique_ptr<trigger_state[]> trigger_store;
    std::vector<voice*> free_voices;
    // Start order of the voices, for taking the oldest.
    std::uint64_t voice_serial = 0;
    // The live triggers; null for the others.
    trigger_state* triggers[clip_count] = {};
    // Bit i is set while triggers[i] is: the block visits the live triggers only.
    std::uint64_t live_triggers[clip_count / 64] = {};
    template <class F> void for_each_live_trigger(F&& f);
    bool recorded = false;
    // A take ended (end_take) that no locked block has closed yet.
    bool take_ended = false;
    // The caller holds the player lock: every clip's held notes end where the take ended.
    void close_take();
    // Set while note_standing_song looks for the passes: generate only notes their ranges.
    bool noting_only = false;

    // Quiet blocks: what the last full block saw is kept to tell whether the next one may be
    // skipped.
    bool quiet_enabled = true;
    bool timing_changed = true;
    // The view key of the current full block; voices' dues hold while it stays.
    std::uint64_t block_key = 0;
    bool block_counting = false;
    // Voices may start from their cursors: no edit is counted in this block (a recording
    // adds events to the clips as it goes).
    bool block_cursors = false;
    struct quiet_view {
        bool ready = false;
        bool counting = false;
        std::uint64_t key = 0;
        bool playing = false;
        // Nothing happens on the song side before this song tick; LLONG_MIN for unknown.
        long long song_due = 0;
    } quiet;
    struct pass_mark {
        int clip;
        long long base;
    };
    // The song passes the last range noted, in order; complete unless there were too many.
    std::vector<pass_mark> song_marks;
    bool marks_complete = true;
    std::uint32_t random_state = first_random_state;

    // Scratch of the arpeggiator and the playlist, kept to avoid allocating per block.
    std::vector<std::pair<int, int>> arp_keys_scratch;
    std::vector<std::pair<int, int>> arp_sequence;
    std::vector<std::size_t> parts_found;
    // (start, clip) of every part or clip pass generated in the current range.
    std::vector<std::pair<long long, int>> passes_played;
    bool pass_played(long long start, int clip);

    // The copy the current block plays from; null while it reads the source's clips.
    const published_clips* shadow = nullptr;
    // What the index and the triggers point into: 0 the source's clips, else the copy's serial.
    std::uint64_t aimed_at = 0;
    unsigned refreshes_done = 0;
    std::uint64_t published_blocks = 0;
    std::uint64_t owed_blocks = 0;

    owed_block owed[owed_capacity];
    int owed_count = 0;
    std::vector<request> owed_requests;
    // The current block's requests while the owed ones play.
    std::vector<request> requests_aside;
    // The input of each owed block, and the one an owed block records while it plays.
    event_map owed_input[owed_capacity];
    const event_map* record_input = nullptr;
    // An owed block's events, moved to the start of the block that plays it.
    event_map late;
    // The input of the block that plays owed blocks, as it came.
    event_map own_input;
};

} // namespace tessaro
