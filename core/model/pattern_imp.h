#pragma once
// A clip: one phrase of MIDI events that a track plays, with its remote settings,
// editor view values and undo history.
#include "core/model/clip_settings.h"
#include "core/model/held_note_table.h"
#include "core/model/midi_event.h"
#include "platform/archive.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tessaro
{

class instance;
class track_link;

// A clip's on-flag. Every write also counts in the owning track's counter, so that the
// engine looks at the flags of all clips again only after one of them was written.
class clip_switch
{
  public:
    clip_switch() = default;
    clip_switch(const clip_switch&) = delete;
    clip_switch& operator=(const clip_switch& other)
    {
        set(other.on.load(std::memory_order_relaxed));
        return *this;
    }
    clip_switch& operator=(bool v)
    {
        set(v);
        return *this;
    }
    // The engine reads the flag while a page writes it.
    operator bool() const { return on.load(std::memory_order_relaxed); }
    // The track's counter; null for a clip outside a track.
    void count_writes_in(std::atomic<unsigned>* counter) { writes = counter; }

  private:
    void set(bool v)
    {
        on.store(v, std::memory_order_relaxed);
        if (writes)
            writes->fetch_add(1, std::memory_order_release);
    }
    std::atomic<bool> on{false};
    std::atomic<unsigned>* writes = nullptr;
};

class pattern_imp : public clip_settings
{
  public:
    static constexpr int ticks_per_quarter = 960;
    static constexpr int ticks_per_bar = 3840;
    static_assert(default_length == ticks_per_bar);
    static constexpr int grid_count = 14;
    static constexpr int note_length_count = 17;
    static constexpr int lane_count = 132;

    instance* owner = nullptr;
    track_link* track = nullptr;

    std::wstring path;
    std::wstring name;
    std::wstring info;
    wide_set keywords;
    event_map events;
    int view_start = 0;
    int view_zoom = 64;
    int view_key = 60;
    int view_row_height = 7;
    int view_offset = 100;
    int channel = 0;
    int grid = 4;
    int note_length = 0;
    int lane = 0;
    int lane_view = 0;

    // The remote settings: how notes trigger the clip (the player's part of them in clip_settings).
    int remote_key_low = 0;
    int remote_key_high = 127;
    clip_switch switched_on;
    bool remote_thru = false;
    // While set, reset and archive loads leave the remote settings alone.
    bool keep_remote = false;

    std::vector<event_map> undo_steps;
    int undo_index = 0;
    // Notes being recorded, keyed channel x 256 + key: (start tick, velocity).
    held_note_table held_notes;

    pattern_imp(instance* owner_, track_link* track_);
    pattern_imp(const pattern_imp&) = delete;
    pattern_imp& operator=(const pattern_imp&) = delete;

    void reset();
    void set_name(const std::wstring& value);
    void set_info(const std::wstring& value);
    // Every change of the length goes through here: the length is set under the player lock,
    // the player is refreshed and the song end recomputed.
    void set_length(int value);
    // Whole bars that hold every event, note ends included (at least 1 tick).
    int length_for_content() const;
    void fit_length_to_bars();
    // Lengthens the clip to whole bars around its content; never shortens it.
    void lengthen_to_content();
    int content_end() const;

    // An answer to "Set Clip Length (Bars)": a finite number, truncated to whole bars.
    struct length_answer {
        enum kind { ignored, refused, taken } status = ignored;
        int length = 0;
    };
    static length_answer length_from_bars_text(const std::wstring& text);
    // The largest number of bars a clip can hold.
    static int max_bars();

    int grid_ticks() const { return grid_ticks(grid); }
    int note_length_ticks() const { return note_length_ticks(note_length, grid); }
    // Out-of-range indexes are clamped, so a step is never 0.
    static int grid_ticks(int index);
    static int note_length_ticks(int index, int grid_index);
    static std::wstring lane_name(int lane);
    std::set<int> used_lanes(int channel_) const;

    bool can_redo() const;
    bool has_events() const { return !events.empty(); }
    // At least the length of every event of the clip, so that a view finds the notes that reach
    // into it from before its left edge without walking the clip from its start. Raised by every
    // insertion and length change through the operations below, and measured again when the
    // events are replaced; code that writes the events directly keeps to lengths already there.
    int longest_length() const { return longest; }

    // Changes of the event multimap run under the player lock.
    void clear_events();
    void set_events(event_map value);
    event_map::iterator insert_event(int tick, const midi_event& event);
    void erase_events(event_map::iterator first, event_map::iterator last);
    void select_all(bool value);
    void delete_selected(bool notes_only);
    // A start rounded to the clip's end or past it comes to the clip's start while the project
    // records, and at the end of a take (take_ended), whose notes were played into the loop.
    void quantize_starts(bool take_ended = false);
    void quantize_lengths();

    // Editor commands on the selection (any channel unless named), each under the player lock.
    void quantize_selected_notes();
    void quantize_selected_lengths();
    // Every note, of any channel and selection, gets the length.
    void set_note_lengths(int ticks);
    // Of identical notes (tick, message, length) on the edit channel only the first stays.
    void delete_doubles();
    // Unselected notes that a selected note of the same key, channel and start lies on leave the
    // clip: the selected notes were drawn, moved or copied there and take their place.
    void drop_notes_under_selection();
    // Moves every event left by the tick of the first note, events before it to tick 0 in their
    // order, then fits the length to the content. False when there is nothing to move.
    bool trim_left();
    // Flips a flag bit of the selected notes on the edit channel.
    void toggle_selected_flag(int flag);
    // Inserts the events of another clip selected, on the edit channel, at tick; its notes are
    // transposed so that the lowest lands on key, and notes beyond 0..127 are dropped.
    void insert_clip_events(const event_map& source, int tick, int key);
    // Loads a clip file into a scratch clip and inserts it as above (one undo step); false, with
    // the clip unchanged, when the file cannot be loaded.
    bool insert_clip_file(const std::wstring& file, int tick, int key);

    // Called for every clip when recording is switched on or off; holds the player lock.
    void set_recording(bool recording);
    // Whether set_recording has anything to change: a selection or held notes. Reads the clip
    // without the player lock, so only while the recorder cannot write it.
    bool recording_change_needed() const;
    // Not on the audio thread: gives the recorder room for the events it is going to add,
    // so that recording allocates nothing. Called for the clip that records, again and
    // again while it records.
    void prepare_recording();
    // Audio thread, with the player lock held. New events take the nodes prepared for them.
    void record_event(int tick, const midi_event& event);
    // Audio thread, with the player lock held: the clip tick at which the block being recorded
    // ends, where the take ends when the transport stops before the next block.
    void note_take_end(long long tick) { take_end = tick; }
    // Audio thread, with the player lock held: the transport stopped. The notes still held end
    // where it stopped; their keys' releases come while nothing records.
    void end_held_notes();
    // Spare event nodes of the recorder.
    std::size_t record_nodes_left() const { return record_nodes.size(); }
    // The recorder's writes so far; read under the player lock.
    unsigned recorder_write_count() const { return recorder_writes; }

    // A copy of the events, taken under the player lock: what the GUI reads of a clip that
    // may be recording.
    event_map copy_events() const;

    void push_undo();
    void step_undo(int delta);
    void undo();
    void redo();

    void copy_from(const pattern_imp& other);

    write_result save_file(const std::wstring& file);
    // newer, when given, tells whether the file was refused as written by a newer version.
    bool load_file(const std::wstring& file, bool* newer = nullptr);
    // A file save that writes the clip (its own, its track's or its project's): while deferred,
    // writing the clip keeps its undo history and path, which go only once the file was written.
    void defer_forgetting();
    void end_deferred_forgetting(bool written);
    // Standard MIDI files; defined with the MIDI file codec in the engine layer.
    write_result export_midi_file(const std::wstring& file) const;
    // Files with more channel events than this are refused before anything is built.
    static constexpr std::size_t max_import_events = 1000000;
    // False when the file was refused; the clip is then unchanged and error, when given,
    // tells why.
    bool import_midi_file(const std::wstring& file, bool merge, std::wstring* error = nullptr);

    // True when the stored fields equal those of a freshly reset clip.
    bool is_reset_state() const;
    // Posts a change kind to the main window, when there is one.
    void post(int kind) const;

    void save(oarchive& ar, unsigned version) const;
    void load(iarchive& ar, unsigned version);
    BOOST_SERIALIZATION_SPLIT_MEMBER()

  private:
    // What the application object supplies: the settings' clip defaults, the clips
    // folder and the librarian.
    int default_clip_bars() const;
    int default_clip_grid() const;
    std::wstring clip_folder() const;
    void register_file() const;

    void reset_fields();
    void copy_remote_from(const pattern_imp& other);
    void read_body(iarchive& ar, unsigned version);
    void validate();
    void adopt(pattern_imp& scratch);
    // Refreshes the clip player; the caller holds the player lock.
    void refresh() const;
    void clips_changed() const;
    // Empties the undo history and the path, as a save does.
    void forget_history();
    // Inserts with a prepared node when one is left.
    event_map::iterator emplace_recorded(int tick, const midi_event& event);
    // The recorder: the held note of key (channel x 256 + note) ends at clip tick t; the last
    // release quantises the take.
    void release_held_note(int key, int t);
    // The recorder is about to write the events: counted, and the track's published copy falls
    // behind.
    void recorder_writing();
    // The recorder wrote events: tells the editors, and the track when the clip was empty.
    void recorded(bool was_empty);
    // Puts a note that a quantise moved back at its tick, where it becomes one note with the notes
    // of its key and channel starting there: the first selected of them stays, with its flags and
    // selection, and takes the longest length and the highest velocity of them all. The nodes of
    // the others go to spare; inserting a node allocates nothing.
    static void insert_merging(event_map& map, event_map::node_type note, event_map& spare);
    // Not on the audio thread: change(map) rewrites a copy of the events outside the player
    // lock, and the result takes their place in one swap under it, followed by settle() under
    // the same hold. When the recorder wrote the clip meanwhile, change runs on the events
    // themselves under the lock instead.
    template <class F, class G> void rewrite_events(F&& change, G&& settle);

    // Raises longest for an event of that length; the caller holds the player lock.
    void note_length_of(int event_length) { longest = std::max(longest, event_length); }
    static int longest_in(const event_map& map);

    std::vector<event_map::node_type> record_nodes;
    // Nodes of notes that the recorder's quantise merged away beyond the room of record_nodes:
    // linked here, which frees nothing on the audio thread, and reused or freed where the
    // recorder is prepared. Under the player lock.
    event_map spare_nodes;
    // Where the last recorded block ended (clip ticks, not yet wrapped at the length).
    long long take_end = 0;
    // Counts the recorder's writes to the events, under the player lock.
    unsigned recorder_writes = 0;
    int longest = 0;
    // While set, a save leaves the history alone and notes in history_saved that it was due.
    bool defer_forget = false;
    bool history_saved = false;
};

} // namespace tessaro

TESSARO_ARCHIVE_CLASS(tessaro::pattern_imp, 27)
