#pragma once
// A track's note table: for every note, the track states whose remote note it is and the clips
// whose remote key range holds it, states first. It lives in fixed storage sized for the most it
// can hold; the editing threads build it and hand it to the audio thread (note_table_exchange).
#include <cstdint>

namespace tessaro
{

class track_imp;

class note_table
{
  public:
    static constexpr int note_count = 128;
    static constexpr int state_count = 128;
    static constexpr int clip_count = 128;
    // One entry per state, and per clip one for each note of the key range.
    static constexpr int capacity = state_count + clip_count * note_count;

    // An entry: a track state, or a clip triggered through the note the entry is listed under.
    struct entry {
        std::uint8_t value;
        bool is_state() const { return value & 0x80; }
        int index() const { return value & 0x7F; }
    };

    // What the table is built from: each state's note and each clip's key range.
    struct sources {
        // -1 for none.
        int state_note[state_count];
        // Empty (low > high) when the clip takes no notes: no events or remote mode off.
        int clip_low[clip_count];
        int clip_high[clip_count];

        // The caller holds the track's player lock, which guards the clips.
        void read(const track_imp& track);
        bool any() const;
    };

    void rebuild(const sources& from);
    // Reads and builds; the caller holds the track's player lock.
    void rebuild(const track_imp& track);

    bool used() const { return first[note_count] > 0; }
    const entry* begin(int note) const { return entries + first[note]; }
    const entry* end(int note) const { return entries + first[note + 1]; }

  private:
    entry entries[capacity] = {};
    // Entries of note n are [first[n], first[n + 1]).
    std::uint16_t first[note_count + 1] = {};
};

static_assert(note_table::capacity < 65536);

} // namespace tessaro
